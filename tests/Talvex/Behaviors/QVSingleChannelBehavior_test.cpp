// Parameter behaviours changing real channels of a layer: activity, the
// order of several behaviours on one channel, cycles, and the project file.

#include "BehaviorTestKit.h"

#include <Talvex/Behaviors/QVSingleChanCurveNode.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>

#include <algorithm>
#include <sstream>

using namespace behtest;

namespace {

class QVSingleChannelBehaviorTest : public BehaviorFixture {};

std::vector<std::string> namesOf(const QVBehaviorList& list)
{
    std::vector<std::string> names;
    for (QVBehavior* behavior : list)
        names.push_back(behavior->getName().toUTF8());
    return names;
}

// Looks at root nodes only, not inside groups. The result is null when no node has the name, and
// also when the first one that has it is not a layer.
QVLayer* layerNamed(QVScene& scene, const char* name)
{
    for (QVSceneNode* node : scene.getRootNodes())
        if (node->getName().toUTF8() == name)
            return dynamic_cast<QVLayer*>(node);
    return nullptr;
}

/// Empty when equal; else the lines around the first difference.
std::string firstDifference(const std::string& a, const std::string& b)
{
    if (a == b)
        return {};
    // Finds the first position where the texts differ. The size checks stop the walk at the end of
    // the shorter text, so a text that is a prefix of the other differs at its own length.
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const std::size_t from = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
    return "first:  " + a.substr(from, 200) + "\nsecond: " + b.substr(from, 200);
}

} // namespace

TEST_F(QVSingleChannelBehaviorTest, ValueChangesOnlyWhileTheBehaviourActs)
{
    QVChannel* x = positionX();
    x->setValue(kCMTimeZero, 10.0);
    // The behaviour computes value × scale + offset, here 10 × 2 + 1 = 21 while it acts.
    AffineBehavior* behavior = makeAffine("Double", 2.0, 1.0);
    // Adding it to a channel also puts it on the node that holds the channel, which the owner
    // check below relies on; no addBehavior call is needed.
    behavior->addToChannel(x);
    ASSERT_EQ(behavior->getOwner(), layer());
    // Frames 60 to 89 at 30 fps.
    behavior->getRootChannel()->setTimeExtent(KWTimeRange(seconds(2.0), seconds(1.0)), true);

    struct Case {
        const char* what;
        double time;
        bool enabled;
        bool nodeBehaviorsOff;
        double expected;
    };
    // The extent is half open, from 2 s up to but not including 3 s. Half a frame into the last
    // frame (2 + 29.5 / 30) is still inside, while exactly 3 s is outside and gives the keyframed
    // 10 again.
    const Case cases[] = {
        {"before the extent", 1.99, true, false, 10.0},
        {"first frame", 2.0, true, false, 21.0},
        {"last frame", 2.0 + 29.0 / 30.0, true, false, 21.0},
        {"inside the last frame", 2.0 + 29.5 / 30.0, true, false, 21.0},
        {"one frame past", 3.0, true, false, 10.0},
        {"disabled", 2.5, false, false, 10.0},
        {"node's behaviours switched off", 2.5, true, true, 10.0},
    };
    // The cases share one behaviour and one layer, so each pass sets both switches anew and takes
    // nothing over from the pass before.
    for (const Case& c : cases) {
        if (c.enabled)
            behavior->enable(false);
        else
            behavior->disable(false);
        // Sets or clears the one bit and keeps the layer's other flags as they are.
        const std::uint32_t flags = layer()->getFlags();
        layer()->setFlags(c.nodeBehaviorsOff ? flags | kQVSceneNodeBehaviorsOff : flags & ~kQVSceneNodeBehaviorsOff);
        EXPECT_DOUBLE_EQ(x->getValueAsDouble(seconds(c.time)), c.expected) << c.what;
        // The value asked for at the last node of the chain has to match the channel's own value,
        // both when the behaviour acts and when it passes the value through.
        EXPECT_DOUBLE_EQ(x->getCurveValueForNode(seconds(c.time), x->enumerateCurveProcessingNodes().back()),
                         c.expected)
            << c.what;
    }
}

TEST_F(QVSingleChannelBehaviorTest, ACyclicBehaviourPassesValuesThrough)
{
    QVChannel* x = positionX();
    x->setValue(kCMTimeZero, 5.0);
    // Acting would turn 5 into 5 × 3 = 15, so reading 5 proves that the value was passed through.
    AffineBehavior* behavior = makeAffine("Loop", 3.0, 0.0);
    // It depends on its own layer's transform, which it changes.
    behavior->nodeRef()->setInitialValue(layer()->getInstanceID());
    // The reference is set before the behaviour joins the channel, so the cycle already exists
    // when the layer first evaluates it.
    behavior->addToChannel(x);
    EXPECT_TRUE(behavior->isEvalCyclic());
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(seconds(0.5)), 5.0);

    // Pointed elsewhere (and told the structure changed) it acts.
    QVLayer* other = makeLayer("Other");
    scene().addRootNodeBefore(other, nullptr);
    // The other layer does not depend on this one's position, so this breaks the cycle. The
    // notification has to follow, since the behaviour keeps its cyclic answer between evaluations.
    behavior->nodeRef()->setInitialValue(other->getInstanceID());
    behavior->notify(0x10);
    EXPECT_FALSE(behavior->isEvalCyclic());
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(seconds(0.5)), 15.0);
}

TEST_F(QVSingleChannelBehaviorTest, BehavioursActInTheOrderTheyWereAdded)
{
    QVChannel* x = positionX();
    x->setValue(kCMTimeZero, 1.0);
    // The three are chosen so that order shows in the result: A and C multiply and B adds, and
    // moving B relative to either gives another number.
    AffineBehavior* a = makeAffine("A", 2.0, 0.0);
    AffineBehavior* b = makeAffine("B", 1.0, 3.0);
    AffineBehavior* c = makeAffine("C", 5.0, 0.0);
    for (AffineBehavior* behavior : {a, b, c})
        behavior->addToChannel(x);
    // The list runs opposite to the evaluation: the newest behaviour is at the front and acts
    // last. At least three names are asked for, and just the first three compared, because the
    // built-in behaviour is in the list too.
    const std::vector<std::string> listed = namesOf(layer()->getBehaviors());
    ASSERT_GE(listed.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 3), (std::vector<std::string>{"C", "B", "A"}));
    // ((1 × 2) + 3) × 5
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(seconds(0.25)), 25.0);
    // Each sees what the ones before it made of the keyframed value.
    EXPECT_DOUBLE_EQ(b->getChannelValueBeforeThis(x, seconds(0.25)), 2.0);
    // A acts first of the three, so it sees the keyframed 1 itself.
    EXPECT_DOUBLE_EQ(a->getChannelValueBeforeThis(x, seconds(0.25)), 1.0);

    // C to the end of the list: it acts first, (1 × 5) × 2 + 3.
    layer()->insertBehaviorBefore(c, nullptr);
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(seconds(0.25)), 13.0);
    // And back to the front: last again.
    layer()->insertBehaviorAfter(c, nullptr);
    // A null neighbour means the end of the list for insertBehaviorBefore and the front for
    // insertBehaviorAfter, so this call undoes the move above.
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(seconds(0.25)), 25.0);

    // Removing the middle one leaves the others in order: (1 × 2) × 5.
    layer()->removeBehavior(b);
    // Removal takes the behaviour off the layer without destroying it, so the caller has to delete
    // it.
    delete b;
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(seconds(0.25)), 10.0);
}

TEST_F(QVSingleChannelBehaviorTest, ValuesAndOrderSurviveSavingAndOpening)
{
    QVChannel* x = positionX();
    x->setValue(kCMTimeZero, 1.0);
    x->setValue(seconds(1.0), 4.0); // animated: a key at 0 and at 1 s
    // The first entry spells out the tuple type so that the others can be plain braces. Adding A,
    // B and C in this order gives the list C, B, A that is expected after reading.
    for (auto [name, scale, offset] : {std::tuple{"A", 2.0, 0.0}, {"B", 1.0, 3.0}, {"C", 5.0, 0.0}})
        makeAffine(name, scale, offset)->addToChannel(x);
    const std::string text = save(*_document);
    // The target has to be in the file together with the behaviour; without it the read behaviour
    // would have no channel to act on.
    EXPECT_NE(text.find("<channelBehavior"), std::string::npos);
    EXPECT_NE(text.find("affectingChannel=\""), std::string::npos);

    QVDocument& reopened = read(text);
    QVLayer* read = layerNamed(*reopened.getScene(), "Layer");
    ASSERT_NE(read, nullptr);
    const std::vector<std::string> names = namesOf(read->getBehaviors());
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), (std::vector<std::string>{"C", "B", "A"}))
        << "read behaviours keep their written order";
    // The channel is looked up on the layer that was read, so both documents stay open and can be
    // compared at the same times.
    QVChannel* readX = positionX(read);
    // Samples lie on both keys, between them and past the last one. On the keys the chain gives (1
    // × 2 + 3) × 5 = 25 and (4 × 2 + 3) × 5 = 55.
    for (double t : {0.0, 0.25, 0.5, 1.0, 3.0})
        EXPECT_DOUBLE_EQ(readX->getValueAsDouble(seconds(t)), x->getValueAsDouble(seconds(t))) << t;
    // Saved again, the same layer element.
    const auto layerOf = [](const std::string& file) {
        // Cuts from the first layer tag to the first closing tag after it, so differences
        // elsewhere in the two files do not matter.
        const std::size_t from = file.find("<layer ");
        return file.substr(from, file.find("</layer>", from) - from);
    };
    // Comparing the difference with an empty string makes a failure print the lines that differ
    // and not two whole layers.
    EXPECT_EQ(firstDifference(layerOf(text), layerOf(save(reopened))), "");
}

TEST_F(QVSingleChannelBehaviorTest, ExcludeFlagsOfOldFilesAreTheDefaults)
{
    // A behaviour on the 3D rotation folder, saved with exclude flags 0.
    auto& rotation = layer()->getRotationChannel();
    AffineBehavior* behavior = makeAffine("Spin", 1.0, 1.0);
    behavior->addToChannel(&rotation);
    const std::string text = save(*_document);

    struct Case {
        const char* version;
        std::uint32_t flags;
        std::size_t nodes;
    };
    // For the older version the stored 0 is replaced by the rotation folder's default of 3, which
    // drops the first two children and leaves one node. For the newer version the stored 0 is kept
    // and all three children get a node.
    for (const Case& c : {Case{"2.0", 3u, 1u}, Case{"5.10", 0u, 3u}}) {
        // Each pass edits a fresh copy of the saved text, so the versions do not build on one
        // another.
        std::string old = text;
        const std::size_t at = old.find("<qvml version=\"");
        ASSERT_NE(at, std::string::npos);
        // The searched text is 15 characters long, so at + 15 is the first character of the
        // version. The next quote ends it, and end - at - 15 is the length of the version being
        // replaced.
        const std::size_t end = old.find('"', at + 15);
        old.replace(at + 15, end - at - 15, c.version);
        QVDocument& reopened = read(old);
        QVLayer* read = layerNamed(*reopened.getScene(), "Layer");
        ASSERT_NE(read, nullptr);
        // The saved behaviour is at the front of the list, ahead of the built-in one. The cast
        // also checks that it was read back as its own class.
        auto* spin = dynamic_cast<AffineBehavior*>(read->getBehaviors().front());
        ASSERT_NE(spin, nullptr) << c.version;
        EXPECT_EQ(spin->getExcludeFlags(), c.flags) << c.version;
        EXPECT_EQ(spin->getCurveNodes().size(), c.nodes) << c.version;
        EXPECT_EQ(spin->getChanBase(), &read->getRotationChannel()) << c.version;
    }
}

TEST_F(QVSingleChannelBehaviorTest, WithoutATargetNoChannelBehaviorElement)
{
    AffineBehavior* behavior = makeAffine("Loose");
    // Goes through addBehavior and not addToChannel, so the behaviour belongs to the layer but has
    // no target channel.
    layer()->addBehavior(behavior, nullptr);
    const std::string text = save(*_document);
    EXPECT_EQ(text.find("<channelBehavior"), std::string::npos);
    // The behaviour itself must still be written; what is left out is the element that describes
    // its target.
    EXPECT_NE(text.find("name=\"Loose\""), std::string::npos);
    QVDocument& reopened = read(text);
    auto* loose = dynamic_cast<AffineBehavior*>(layerNamed(*reopened.getScene(), "Layer")->getBehaviors().front());
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->getChanBase(), nullptr);
    EXPECT_TRUE(loose->getCurveNodes().empty());
}

TEST_F(QVSingleChannelBehaviorTest, FolderTargetsGetOneNodePerEligibleChild)
{
    struct Case {
        std::uint32_t exclude;
        std::vector<std::size_t> children;
    };
    auto& position = layer()->getPositionChannel();
    // Bit i of the exclude flags leaves out child i: 4 is bit 2 and drops the third child, while 3
    // is bits 0 and 1 and leaves just the third.
    for (const Case& c : {Case{0u, {0, 1, 2}}, Case{4u, {0, 1}}, Case{3u, {2}}}) {
        AffineBehavior* behavior = makeAffine("Folder");
        // Set before addToChannel, because the bits are consulted while the folder is walked and
        // the nodes are made.
        behavior->setExcludeFlags(c.exclude);
        behavior->addToChannel(&position);
        EXPECT_EQ(behavior->getChanBase(), &position);
        for (std::size_t child = 0; child < 3; ++child) {
            auto* channel = dynamic_cast<QVChannel*>(position.getChild(child));
            const bool expected = std::find(c.children.begin(), c.children.end(), child) != c.children.end();
            // Besides the simulation node every transform channel carries.
            EXPECT_EQ(channel->getNumberOfCurveProcessingNodes(), expected ? 2u : 1u)
                << "exclude " << c.exclude << " child " << child;
        }
        // Taking the behaviour off must also take its nodes out of the channels. The loop below
        // checks that each is back to one node, which the next case counts on.
        layer()->removeBehavior(behavior);
        delete behavior;
        for (std::size_t child = 0; child < 3; ++child)
            EXPECT_EQ(dynamic_cast<QVChannel*>(position.getChild(child))->getNumberOfCurveProcessingNodes(), 1u);
    }
    // The defaults use the same bits: 4 keeps the first two children of the position, 3 keeps the
    // third child of the rotation, and a null channel gives 0.
    EXPECT_EQ(QVSingleChannelBehavior::GetDefaultExcludeFlagsForChan(&position), 4u);
    EXPECT_EQ(QVSingleChannelBehavior::GetDefaultExcludeFlagsForChan(&layer()->getRotationChannel()), 3u);
    EXPECT_EQ(QVSingleChannelBehavior::GetDefaultExcludeFlagsForChan(nullptr), 0u);
}

TEST_F(QVSingleChannelBehaviorTest, QueriesFindTheBehavioursOfAChannel)
{
    auto& position = layer()->getPositionChannel();
    AffineBehavior* folderWide = makeAffine("All");
    // Put on the folder, this behaviour gets nodes in several child channels, which is what could
    // make it turn up more than once in the query below.
    folderWide->addToChannel(&position);
    AffineBehavior* xOnly = makeAffine("X");
    xOnly->addToChannel(positionX());

    QVBehaviorPtrList found;
    QVBehavior::GetBehaviorsAffectingChannel(&position, found, false);
    // The built-in motion-to-forces behaviour drives the simulation node
    // that comes first in each transform channel.
    QVBehavior* builtIn = layer()->getBehaviors().back();
    // The folder's answer joins those of its children without repeats. The built-in behaviour
    // comes first, then the two others in the order they were added.
    EXPECT_EQ(found, (QVBehaviorPtrList{builtIn, folderWide, xOnly})) << "each once, in chain order";
    EXPECT_TRUE(QVBehavior::IsChannelAffectedByBehaviors(&position, false));
    folderWide->disable(false);
    xOnly->disable(false);
    // The built-in behaviour still drives these channels, but the second argument leaves
    // simulations out, so with the other two disabled nothing counts.
    EXPECT_FALSE(QVBehavior::IsChannelAffectedByBehaviors(&position, false));
    EXPECT_EQ(QVChannelBehavior::GetSceneNodeFromChan(positionX()), layer());
    // A channel without a parent leads to no scene node, and the lookup answers with null.
    QVChannelDouble loose(0.0, KWString("loose"), nullptr, 1, 0);
    EXPECT_EQ(QVChannelBehavior::GetSceneNodeFromChan(&loose), nullptr);
}

TEST_F(QVSingleChannelBehaviorTest, DeletingANodeDetachesBehavioursFromItsMemberChannels)
{
    // Behaviours on channels that the node's classes own as members (the
    // element's opacity, the transform's position): the destructors let them
    // go while those channels still live.
    QVLayer* faded = makeLayer("Faded");
    // This layer is separate from the fixture's own, so it can be deleted while the scene and the
    // other layer stay in use.
    scene().addRootNode(faded);
    auto& opacity = faded->getOpacityChannel();
    AffineBehavior* half = makeAffine("Half", 0.5, 0.0);
    half->addToChannel(&opacity);
    AffineBehavior* moved = makeAffine("Moved", 1.0, 5.0);
    moved->addToChannel(positionX(faded));
    // Both behaviours must be acting before the deletion, or there would be nothing to detach: the
    // opacity gives 1 × 0.5 and the position 0 × 1 + 5.
    EXPECT_DOUBLE_EQ(opacity.getValueAsDouble(kCMTimeZero), 0.5);
    EXPECT_DOUBLE_EQ(positionX(faded)->getValueAsDouble(kCMTimeZero), 5.0);
    // Removing the node from the scene does not destroy it, so it is deleted by hand afterwards.
    // The test does not touch half or moved after that.
    scene().removeRootNode(faded);
    delete faded;
    // The scene and the other layer go on working.
    EXPECT_EQ(scene().getNode(layer()->getInstanceID()), layer());
}

namespace {

/// Writes down the channels it was not applied to.
class SkipRecordingBehavior : public AffineBehavior {
public:
    using AffineBehavior::AffineBehavior;
    // Collects the channels in the order they are reported, so the test can compare the whole list
    // and also see a channel reported twice.
    void didSkipApplyingToNonkeyframableChannel(QVChannel* channel) override { skipped.push_back(channel); }
    std::vector<QVChannel*> skipped;
};

} // namespace

TEST_F(QVSingleChannelBehaviorTest, ExcludeBitsCountThePlainChildrenOfEachFolder)
{
    // Folder: [Sub: s0 s1 s2] a b c; a sub-folder is walked with its own bits
    // and uses none of its parent's.
    QVChannelFolder folder(nullptr, KWString("Folder"), 100);
    // Passing the parent to the constructor hangs a channel in its folder, and the exclude bits
    // count in that order. The sub-folder is created first on purpose: if it used up a bit, the
    // bits of its three later siblings would all shift by one.
    auto* sub = new QVChannelFolder(nullptr, KWString("Sub"), &folder, 101, 0);
    std::vector<QVChannelDouble*> s, top;
    for (std::uint32_t i = 0; i < 3; ++i)
        s.push_back(new QVChannelDouble(0.0, KWString("s"), sub, 110 + i, 0));
    for (std::uint32_t i = 0; i < 3; ++i)
        top.push_back(new QVChannelDouble(0.0, KWString("t"), &folder, 120 + i, 0));

    // The keyframable switch applies to the second plain child of the outer folder, the one
    // channel that the cases vary.
    struct Case {
        const char* what;
        std::uint32_t exclude;
        bool bKeyframable;
        std::vector<QVChannelDouble*> withNode;
        std::vector<QVChannel*> skipped;
    };
    // In the last case the third child of the outer folder is shut out by its bit and is not
    // reported; just the second, which its bit would have let through, is recorded as skipped.
    const Case cases[] = {
        {"no bits", 0u, true, {s[0], s[1], s[2], top[0], top[1], top[2]}, {}},
        {"bit 4: the third of each folder", 4u, true, {s[0], s[1], top[0], top[1]}, {}},
        {"bits 1 and 2", 3u, true, {s[2], top[2]}, {}},
        {"a child that takes no keys is told", 4u, false, {s[0], s[1], top[0]}, {top[1]}},
    };
    for (const Case& c : cases) {
        // The channels outlive the passes, so the switch is set again for every case.
        top[1]->setKeyframable(c.bKeyframable);
        // Both behaviours live for one pass while the channels are shared by all, so the nodes of
        // both are taken off before the pass ends.
        SkipRecordingBehavior behavior(&affineFactory(), KWString("Walk"), 0);
        AffineBehavior other(&affineFactory(), KWString("Other"), 0);
        behavior.setExcludeFlags(c.exclude);
        EXPECT_TRUE(behavior.addToChannelHelper(&folder, &folder, false)) << c.what;
        other.addToChannelHelper(&folder, &folder, false);
        EXPECT_EQ(behavior.getChanBase(), &folder) << c.what;
        EXPECT_EQ(behavior.skipped, c.skipped) << c.what;
        for (QVChannelDouble* channel : {s[0], s[1], s[2], top[0], top[1], top[2]}) {
            const bool expected = std::find(c.withNode.begin(), c.withNode.end(), channel) != c.withNode.end();
            QVBehaviorPtrList on;
            // Asks channel by channel, which shows exactly where the walk placed a node and not
            // just how many it made.
            QVBehavior::GetBehaviorsAffectingChannel(channel, on, false);
            EXPECT_EQ(std::find(on.begin(), on.end(), &behavior) != on.end(), expected) << c.what;
        }
        // Taking this behaviour's nodes off the folder leaves the other's.
        behavior.removeNodesFromChan(&folder);
        EXPECT_TRUE(behavior.getCurveNodes().empty()) << c.what;
        QVBehaviorPtrList left;
        QVBehavior::GetBehaviorsAffectingChannel(&folder, left, false);
        // The other behaviour still has nodes in several channels under the folder and is still
        // reported once.
        EXPECT_EQ(left, QVBehaviorPtrList{&other}) << c.what << ": listed once";
        other.removeNodesFromChan(&folder);
    }
}

TEST_F(QVSingleChannelBehaviorTest, APastedCyclicBehaviourPassesValuesThroughOnceItsIdentifiersAreRenumbered)
{
    // Pasting reads a behaviour, adds it while its load is pending, and
    // resolves its target when the identifiers are renumbered.
    QVChannel* x = positionX();
    x->setValue(kCMTimeZero, 5.0);
    AffineBehavior* source = makeAffine("Source", 3.0, 0.0);
    source->nodeRef()->setInitialValue(layer()->getInstanceID());
    source->addToChannel(x);
    // Makes sure that the text written below describes a behaviour that really was cyclic;
    // otherwise the final check would say nothing about pasting.
    ASSERT_TRUE(source->isEvalCyclic());
    std::ostringstream out;
    {
        KWXMLWriteStream stream(out, 5, 10);
        source->writeHeader(stream, false);
        source->writeBody(stream, false, true, true);
        // Ends the element that the header began, then the stream is closed, so the string taken
        // after the block is complete.
        stream.endElement();
        stream.close();
    }
    // The source leaves the channel before the pasted one arrives, so the final value depends on
    // the pasted behaviour alone.
    layer()->removeBehavior(source);
    delete source;
    const std::string text = out.str();

    AffineBehavior* pasted = makeAffine("Pasted");
    // A minimal root handler: it accepts everything and hands the behaviour's element over to the
    // behaviour's own serializer.
    struct Reader : KWSerializer {
        QVBehavior* target = nullptr;
        void writeHeader(KWSerializerWriteStream&, bool) override {}
        void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
        void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
        bool parseBegin(KWSerializerReadStream&) override { return true; }
        bool parseEnd(KWSerializerReadStream&) override { return true; }
        bool parseElement(KWSerializerReadStream& stream, KWStreamElement&) override
        {
            // The target is cleared once its serializer has been pushed, so elements that reach
            // this handler later do not start a second read into the same behaviour.
            if (target)
                stream.pushHandler(target->getSerializer());
            target = nullptr;
            return true;
        }
    } reader;
    // Must be set before parsing, because a reader without a target passes nothing on and the
    // behaviour would stay unread.
    reader.target = pasted;
    KWXMLReadStream stream(text.data(), text.size());
    stream.pushHandler(&reader);
    ASSERT_TRUE(stream.parse()) << text;
    ASSERT_TRUE(pasted->isPendingLoad());
    // At this point the load is still pending, so joining the layer must not look up the target
    // yet.
    layer()->addBehavior(pasted, nullptr);
    EXPECT_EQ(pasted->getChanBase(), nullptr) << "waits for the renumbering";

    // The map is empty, so no identifier changes and the target is the original channel. The call
    // is still needed, as it is what ends the wait and resolves the target.
    pasted->updateReferenceIDs({});
    EXPECT_EQ(pasted->getChanBase(), x);
    // Reads the stored answer, which shows that the cycle was found as part of resolving the
    // target. A behaviour that acted would give 5 × 3 = 15.
    EXPECT_TRUE(pasted->getCachedEvalCyclic());
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(seconds(0.5)), 5.0) << "cyclic: the value passes through";
}

TEST_F(QVSingleChannelBehaviorTest, ACopyFindsTheEffectOfItsKindByTheStoredName)
{
    // Two keyers on each layer; the behaviour acts on a parameter of the
    // second keyer of the first layer.
    auto keyersOn = [&](QVLayer* on, const char* first, const char* second) {
        std::vector<QVEffect*> made;
        for (const char* name : {first, second}) {
            QVEffect* effect = _app.createEffect(builtInClass("QVPrimatteRT_Factory"), KWString(name), 0);
            EXPECT_NE(effect, nullptr) << name;
            // The internal name (a copied effect carries its source's).
            effect->getRootChannel()->setName(KWString(name));
            // The first effect is added with no neighbour and the second next to the first, so the
            // positions in the returned vector match the order on the layer.
            on->addEffect(effect, made.empty() ? nullptr : made.back());
            made.push_back(effect);
        }
        return made;
    };
    // Returns the first parameter that takes keys, or null. Effects of one kind have the same
    // parameters in the same order, so the result can be compared between two effects of that
    // kind.
    auto parameterOf = [](QVEffect* effect) -> QVChannel* {
        for (QVChannelBase* channel : effect->getRootChannel()->getAllDescendantsFlattened())
            if (auto* value = dynamic_cast<QVChannel*>(channel); value && value->isKeyframable())
                return value;
        return nullptr;
    };
    const std::vector<QVEffect*> source = keyersOn(layer(), "Key A", "Key B");
    ASSERT_EQ(source.size(), 2u);
    // The second effect is used deliberately: taking the first of the kind by mistake would then
    // give a different channel.
    QVChannel* target = parameterOf(source[1]);
    ASSERT_NE(target, nullptr);
    AffineBehavior* original = makeAffine("On B");
    original->addToChannel(target);
    ASSERT_EQ(original->getChanBase(), target);

    struct Case {
        const char* what;
        const char* first;
        const char* second;
        // Index into the two effects made on the new layer.
        std::size_t expectedEffect;
    };
    const Case cases[] = {
        {"same names, other identifiers: the second", "Key A", "Key B", 1},
        {"no effect of the stored name: the first of the kind", "Other", "Another", 0},
    };
    for (const Case& c : cases) {
        QVLayer* other = makeLayer(c.what);
        scene().addRootNodeBefore(other, nullptr);
        const std::vector<QVEffect*> there = keyersOn(other, c.first, c.second);
        ASSERT_EQ(there.size(), 2u);
        // The identifiers have to differ, so that a match can only come from the stored name and
        // the kind of effect.
        ASSERT_NE(there[1]->getInstanceID(), source[1]->getInstanceID());
        auto* copy = dynamic_cast<AffineBehavior*>(affineFactory().createBehaviorCopy(original, 2));
        ASSERT_NE(copy, nullptr);
        // The copy carries the name of the effect that its original acts on, which is what it
        // searches by on another layer.
        EXPECT_EQ(copy->getStoredName().toUTF8(), "Key B") << c.what;
        // Joining the layer makes the copy look for its target there; the checks below expect it
        // to be settled at once, with no reference left pending.
        other->addBehavior(copy, nullptr);
        EXPECT_EQ(copy->getChanBase(), parameterOf(there[c.expectedEffect])) << c.what;
        EXPECT_EQ(copy->getPendingReference(), nullptr) << c.what;
    }
}

TEST_F(QVSingleChannelBehaviorTest, UndoingTheDeletionOfTheTargetsEffectRestoresTheNodesInListOrder)
{
    // The loop is installed before the document is made, and work put on it runs when the test
    // calls runUntilIdle, so the test decides when deferred steps happen.
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    auto windowDocument = std::make_unique<QVObjCDocument>();
    QVDocument& document = *windowDocument->getDocument();
    // Undo records act on the application's current document.
    _app.setCurrentDoc(&document);
    QVScene& scene = *document.getScene();
    scene.getSettings().setFrameRate(30, false);
    QVLayer* holder = makeLayer("Holder");
    scene.addRootNodeBefore(holder, nullptr);
    QVEffect* keyer = _app.createEffect(builtInClass("QVPrimatteRT_Factory"), KWString("Key"), 0);
    ASSERT_NE(keyer, nullptr);
    holder->addEffect(keyer, nullptr);
    // Kept because the effect is about to be deleted; the restored one is found again by this
    // identifier and not by the old pointer.
    const std::uint32_t keyerID = keyer->getInstanceID();
    auto parameterOf = [](QVEffect* effect) -> QVChannel* {
        for (QVChannelBase* channel : effect->getRootChannel()->getAllDescendantsFlattened())
            if (auto* value = dynamic_cast<QVChannel*>(channel); value && value->isKeyframable())
                return value;
        return nullptr;
    };
    QVChannel* target = parameterOf(keyer);
    ASSERT_NE(target, nullptr);
    target->setValue(kCMTimeZero, 1.0);
    // Added first, so acting first: (1 × 2) + 3.
    AffineBehavior* doubled = makeAffine("Doubled", 2.0, 0.0);
    AffineBehavior* raised = makeAffine("Raised", 1.0, 3.0);
    doubled->addToChannel(target);
    raised->addToChannel(target);
    const double before = target->getValueAsDouble(kCMTimeZero);
    // Fixes the order before the deletion: the other way round the result would be (1 + 3) × 2 =
    // 8.
    ASSERT_DOUBLE_EQ(before, 5.0);

    // The undo record is made while the effect still exists; once it is deleted there would be
    // nothing left to record.
    keyer->addToUndo(KWString("Undo Delete Filter"), kQVUndoDeletion);
    holder->deleteThis(keyer->getRootChannel());
    // The deletion is finished on the loop, so the layer is checked after the loop has run dry.
    loop.runUntilIdle();
    ASSERT_EQ(holder->getEffect(keyerID), nullptr);
    // The behaviours sit on the layer and not on the effect, so they outlive it. They lose their
    // channel but keep a pending reference, from which the target can be found again.
    for (AffineBehavior* behavior : {doubled, raised}) {
        EXPECT_EQ(behavior->getChanBase(), nullptr) << behavior->getName().toUTF8();
        EXPECT_NE(behavior->getPendingReference(), nullptr) << behavior->getName().toUTF8();
    }

    document.getUndoManager()->undo();
    loop.runUntilIdle();
    QVEffect* restored = holder->getEffect(keyerID);
    ASSERT_NE(restored, nullptr);
    // Looked up afresh on the restored effect, since the channel pointer from before the deletion
    // must not be used any more.
    QVChannel* again = parameterOf(restored);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(doubled->getChanBase(), again);
    EXPECT_EQ(raised->getChanBase(), again);
    // Both behaviours are reattached after the undo, and 5 rather than 8 shows that doubling still
    // comes before adding.
    EXPECT_DOUBLE_EQ(again->getValueAsDouble(kCMTimeZero), before) << "the same order as before";
    // The application lets go of the document before it is destroyed, and the loop stays installed
    // until the document is gone.
    _app.setCurrentDoc(nullptr);
    windowDocument.reset();
    rt::MainLoop::install(nullptr);
}

TEST_F(QVSingleChannelBehaviorTest, ABehaviourOnAnotherBehavioursParameterAffectsIt)
{
    // moved acts on the layer; scaling on moved's Scale; outer on scaling's
    // Offset.
    AffineBehavior* moved = makeAffine("Moved");
    moved->addToChannel(positionX());
    AffineBehavior* scaling = makeAffine("Scaling");
    // A behaviour's parameters are channels themselves, so another behaviour can act on them just
    // as on a layer's position.
    scaling->addToChannel(moved->scale());
    AffineBehavior* outer = makeAffine("Outer");
    outer->addToChannel(scaling->offset());
    struct Case {
        const char* what;
        AffineBehavior* asked;
        AffineBehavior* about;
        bool expected;
    };
    // The relation follows the chain outwards to inwards: outer acts on scaling and scaling on
    // moved, so outer affects moved too. It does not hold backwards, nor between a behaviour and
    // itself.
    const Case cases[] = {
        {"directly", scaling, moved, true},
        {"through the behaviour it acts on", outer, moved, true},
        {"directly, one step", outer, scaling, true},
        {"not the other way", moved, scaling, false},
        {"not itself", moved, moved, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.asked->affectsBehavior(c.about), c.expected) << c.what;
}

TEST_F(QVSingleChannelBehaviorTest, DefaultExcludeFlagsAndCompoundKindsOfTheChannelKinds)
{
    // Needed for its Scale parameter, a plain number channel to ask about. It is not added to a
    // layer, so the test deletes it at the end.
    AffineBehavior* behavior = makeAffine("Parameters");
    struct Case {
        const char* what;
        const QVChannelBase* channel;
        std::uint32_t excludeFlags;
        bool compound;
    };
    // The two answers are independent: the scale folder is a compound but leaves out no child, and
    // a single coordinate of a compound is not one itself. A null channel is allowed and gives 0
    // and false.
    const Case cases[] = {
        {"3D position", &layer()->getPositionChannel(), 4, true},
        {"3D anchor point", &layer()->getAnchorPointChannel(), 4, true},
        {"3D rotation", &layer()->getRotationChannel(), 3, true},
        {"3D scale", &layer()->getScaleChannel(), 0, true},
        {"one coordinate of a 3D position", positionX(), 0, false},
        {"shear, a two-value folder", &layer()->getShearChannel(), 0, false},
        {"a number", behavior->scale(), 0, false},
        {"null", nullptr, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QVSingleChannelBehavior::GetDefaultExcludeFlagsForChan(c.channel), c.excludeFlags) << c.what;
        EXPECT_EQ(QVSingleChannelBehavior::Is3DCompoundChannel(c.channel), c.compound) << c.what;
    }
    delete behavior;
}
