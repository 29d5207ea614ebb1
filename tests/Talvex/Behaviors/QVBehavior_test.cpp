// The behaviour base: when a behaviour acts, what its hashes and "behavior"
// element hold, where it may be added, the cycles between behaviours that
// refer to each other's nodes, and what dropping and copying hand over.

#include "BehaviorTestKit.h"

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Undo/QVPasteEntry.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannelRef.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>

#include <algorithm>
#include <sstream>

using namespace behtest;

namespace {

// Adds nothing to the fixture; the name only groups these tests. Googletest builds a new fixture
// object for each one, so members set up in one test are not handed to the next.
class QVBehaviorTest : public BehaviorFixture {};

} // namespace

// Checks when a behaviour counts as active from its own start and duration. In a scene the time is
// first floored to a whole frame and the last active frame begins one frame before the end.
// Without a scene there is no frame length to use, so the raw time is compared and the end itself
// still counts.
TEST_F(QVBehaviorTest, ActivityFollowsTheExtentInWholeFrames)
{
    struct Case {
        const char* what;
        bool inScene;
        double start;
        double duration;
        double time;
        bool expected;
    };
    // The in-scene numbers work out at 30 frames a second. A time of 11 29/30 + 0.02 s is frame
    // 359.6, which floors to 359, still the last frame of 10 s + 2 s. A time of 10.02 s is frame
    // 300.6, floored to 300 or 10 s, which lies before a start of 10.01 s. A zero duration means
    // no limit at either end, so 0 s and 1.0e6 s both count as active.
    const Case cases[] = {
        {"start", true, 10.0, 2.0, 10.0, true},
        {"last frame 11 29/30", true, 10.0, 2.0, 11.0 + 29.0 / 30.0, true},
        {"inside the last frame, floored", true, 10.0, 2.0, 11.0 + 29.0 / 30.0 + 0.02, true},
        {"end", true, 10.0, 2.0, 12.0, false},
        {"before", true, 10.0, 2.0, 9.99, false},
        {"10.02 s floors to 10 s, before a start of 10.01 s", true, 10.01, 2.0, 10.02, false},
        {"zero duration, early", true, 10.0, 0.0, 0.0, true},
        {"zero duration, late", true, 10.0, 0.0, 1.0e6, true},
        {"no scene: no frame taken off", false, 10.0, 2.0, 12.0, true},
        {"no scene: past the end", false, 10.0, 2.0, 12.001, false},
        {"no scene: not floored", false, 10.0, 2.0, 9.999, false},
    };
    for (const Case& c : cases) {
        AffineBehavior* behavior = makeAffine("Timed");
        // Owns the behaviour only when no layer takes it, and frees it at the end of each pass
        // through the loop.
        std::unique_ptr<AffineBehavior> loose;
        if (c.inScene)
            layer()->addBehavior(behavior, nullptr);
        else
            loose.reset(behavior);
        // The timing has to be set after addBehavior, because adding moves the behaviour to the
        // node's start and would undo a start set earlier. The zero offset keeps the extent's
        // numbers directly comparable with the times in the table.
        behavior->getRootChannel()->setTimeOffset(kCMTimeZero, true);
        behavior->getRootChannel()->setTimeExtent(KWTimeRange(seconds(c.start), seconds(c.duration)), true);
        EXPECT_EQ(behavior->isActiveAtTime(seconds(c.time), true, true, true), c.expected) << c.what;
        EXPECT_EQ(behavior->isActiveAtLocalTime(seconds(c.time)), c.expected) << c.what;
        if (c.inScene) {
            // Removing the behaviour leaves it alive and in the caller's hands, hence the delete
            // that follows. It also keeps one case's behaviour off the layer while the next case
            // runs.
            layer()->removeBehavior(behavior);
            delete behavior;
        }
    }
}

// Two switches can stop a behaviour: its own and the one on its node. The last argument of
// isActiveAtTime decides whether the behaviour's own switch is asked; the node's flag is obeyed
// either way, and it also holds back hasBegun.
TEST_F(QVBehaviorTest, SwitchesDecideWhetherABehaviourActs)
{
    AffineBehavior* behavior = makeAffine("Switch");
    layer()->addBehavior(behavior, nullptr);
    const CMTime t = seconds(0.5);
    EXPECT_TRUE(behavior->isActiveAtTime(t, true, true, true));
    behavior->disable(false);
    EXPECT_FALSE(behavior->isActiveAtTime(t, true, true, true));
    EXPECT_TRUE(behavior->isActiveAtTime(t, true, true, false)) << "own switch not asked";
    EXPECT_FALSE(behavior->isEnabledAndUseBehaviors());
    // Turned back on first, so that the false answers below can come only from the node's flag.
    behavior->enable(false);
    // Sets just this one bit and keeps the layer's other flags; the matching line below clears the
    // same bit alone.
    layer()->setFlags(layer()->getFlags() | kQVSceneNodeBehaviorsOff);
    EXPECT_FALSE(behavior->isActiveAtTime(t, true, true, false)) << "the node's switch always counts";
    EXPECT_FALSE(behavior->hasBegun(t));
    EXPECT_FALSE(behavior->isEnabledAndUseBehaviors());
    layer()->setFlags(layer()->getFlags() & ~kQVSceneNodeBehaviorsOff);
    EXPECT_TRUE(behavior->hasBegun(t));
    EXPECT_TRUE(behavior->isEnabledAndUseBehaviors());
}

// Adding rewrites the start but not a duration that is already set: 7 s + 2 s on a node at 3 s
// becomes 3 s + 2 s. A behaviour with zero duration takes the node's 20 s instead.
TEST_F(QVBehaviorTest, AddedBehaviourTakesTheNodeStartAndKeepsItsDuration)
{
    // The node's extent must be in place before addBehavior, since that call is what copies from
    // it.
    layer()->getRootChannel()->setTimeExtent(KWTimeRange(seconds(3.0), seconds(20.0)), true);
    AffineBehavior* own = makeAffine("Own");
    own->getRootChannel()->setTimeExtent(KWTimeRange(seconds(7.0), seconds(2.0)), true);
    layer()->addBehavior(own, nullptr);
    // CMTimeCompare gives 0 for equal times even when their timescales differ, which comparing the
    // fields would not.
    EXPECT_EQ(CMTimeCompare(own->getTimeExtent().start, seconds(3.0)), 0);
    EXPECT_EQ(CMTimeCompare(own->getTimeExtent().duration, seconds(2.0)), 0);
    AffineBehavior* none = makeAffine("None");
    none->getRootChannel()->setTimeExtent(KWTimeRange(seconds(7.0), kCMTimeZero), true);
    layer()->addBehavior(none, nullptr);
    EXPECT_EQ(CMTimeCompare(none->getTimeExtent().duration, seconds(20.0)), 0);
}

TEST_F(QVBehaviorTest, HeaderNamesTheFactoryOnlyOutsideHashStreams)
{
    AffineBehavior* behavior = makeAffine("Header");
    layer()->addBehavior(behavior, nullptr);
    const std::string text = save(*_document);
    const std::size_t at = text.find("<behavior name=\"Header\"");
    // Has to stop the test here: substr throws std::out_of_range when given npos as its start.
    ASSERT_NE(at, std::string::npos);
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_LT(line.find(" id=\""), line.find(" factoryID=\"")) << line;

    // Two hash streams of the same behaviour agree although file numbers
    // differ between files; the header carries no factory number.
    KWHashWriteStream first;
    behavior->writeHeader(first, false);
    // Any change of the number would do; it stands in for the same factory being numbered
    // differently in another file.
    affineFactory().setFileRefID(affineFactory().fileRefID() + 7);
    KWHashWriteStream second;
    behavior->writeHeader(second, false);
    EXPECT_EQ(first.getHash(), second.getHash());

    // The static hash follows the parameters.
    QVObjectList visited;
    KWHashWriteStream hashes;
    behavior->calcStaticHash(hashes, visited);
    const KWHash128 before = hashes.getHash();
    behavior->offset()->setValue(kCMTimeZero, 9.0);
    behavior->calcStaticHash(hashes, visited);
    EXPECT_NE(hashes.getHash(), before);
    std::ostringstream plain;
    KWXMLWriteStream xml(plain, 5, 10);
    // The static hash can be written only to a hash stream. A plain XML writer ends in
    // std::bad_cast, which is what a failed dynamic_cast to a reference throws.
    EXPECT_THROW(behavior->calcStaticHash(xml, visited), std::bad_cast);
}

// Whether a behaviour may be added depends on the node kind its factory accepts and on the group
// around the node. A 360 group turns away behaviours meant for transform nodes but lets through
// those for any node, while a behaviour for lights is refused on a layer even in a 2D group.
TEST_F(QVBehaviorTest, TransformBehavioursStayOutOf360Groups)
{
    auto* group =
        dynamic_cast<QVGroup*>(_app.createSceneNode(builtInClass("QVGroup_Factory"), KWString("Group"), 0));
    ASSERT_NE(group, nullptr);
    scene().addRootNodeBefore(group, nullptr);
    QVLayer* inner = makeLayer("Inner");
    // The layer being asked about sits inside the group, so the test covers a limit that comes
    // from the parent and not from the layer itself.
    group->addDescendantAfter(inner, nullptr);

    struct Case {
        const char* what;
        KWUUID appliesTo;
        int dimension;
        bool expected;
    };
    const KWUUID transform = builtInClass("QVTransformNode_Factory");
    const KWUUID light = builtInClass("QVLight_Factory");
    const Case cases[] = {
        {"any node, 2D group", KWUUID(), QVGroup::kDimension2D, true},
        {"any node, 360 group", KWUUID(), QVGroup::kDimension360, true},
        {"transform nodes, 2D group", transform, QVGroup::kDimension2D, true},
        {"transform nodes, 360 group", transform, QVGroup::kDimension360, false},
        {"lights only", light, QVGroup::kDimension2D, false},
    };
    std::uint32_t index = 0;
    for (const Case& c : cases) {
        // The last word runs from 1 to 5, giving each case an id of its own. Factories stay
        // registered, so a repeated id would clash with the entry of an earlier case.
        const KWUUID id{0x7E57B000u, 0x11E90000u, 0x80000000u, ++index};
        // Registered for the rest of the program (the registry keeps it).
        auto* factory = new RestrictedFactory(id, c.appliesTo);
        QVFactories::getInstance().addFactory(factory);
        group->setDimensionType(c.dimension, false);
        EXPECT_EQ(QVBehavior::CanAddToSceneNode(id, inner), c.expected) << c.what;
    }
}

// In the cyclic case the loop runs through both nodes: a moves A and reads B's transform, b moves
// B and reads A's transform, so A's position depends on itself. Pointing b at C or at nothing
// breaks that chain.
TEST_F(QVBehaviorTest, BehavioursReferringToEachOthersNodesAreCyclicAndTheWalkEnds)
{
    // a moves A and depends on B's transform; b moves B. Whether a loops
    // depends only on what b depends on.
    QVLayer* other = makeLayer("B");
    QVLayer* third = makeLayer("C");
    scene().addRootNodeBefore(other, nullptr);
    scene().addRootNodeBefore(third, nullptr);
    AffineBehavior* a = makeAffine("a", 2.0, 0.0);
    a->nodeRef()->setInitialValue(other->getInstanceID());
    a->addToChannel(positionX());
    AffineBehavior* b = makeAffine("b", 3.0, 0.0);
    b->addToChannel(positionX(other));

    struct Case {
        const char* what;
        QVLayer* bRefersTo;
        bool cyclic;
    };
    const Case cases[] = {
        {"b refers to a third layer", third, false},
        {"b refers back to A", layer(), true},
        {"b refers to nothing", nullptr, false},
    };
    for (const Case& c : cases) {
        // An id of 0 means the reference names no node.
        b->nodeRef()->setInitialValue(c.bRefersTo ? c.bRefersTo->getInstanceID() : 0u);
        // The cyclic answer is cached per behaviour. Both caches are cleared after the reference
        // changes, or isEvalCyclic below could repeat the previous case's result.
        a->dirtyIsEvalCyclicCache();
        b->dirtyIsEvalCyclicCache();
        QVManipulatorPath visited;
        EXPECT_EQ(a->isUltimatelyAffectedBy(static_cast<const QVChannelBase*>(positionX()), visited), c.cyclic)
            << c.what;
        // The path doubles as a trace of the walk: when a loop is found the behaviours on it stay
        // listed, and when none is found each one is taken off again, leaving the path empty.
        if (c.cyclic)
            EXPECT_NE(std::find(visited.begin(), visited.end(), a), visited.end()) << "stays on the path";
        else
            EXPECT_TRUE(visited.empty()) << c.what;
        EXPECT_EQ(a->isEvalCyclic(), c.cyclic) << c.what;
        EXPECT_EQ(b->isEvalCyclic(), c.cyclic) << c.what;
        // B's transform depends on A's position exactly through b's reference.
        QVManipulatorPath fresh;
        // Starts from an empty path of its own, because after a cyclic case the first path still
        // holds a, and behaviours on the path are skipped.
        EXPECT_EQ(QVBehavior::IsChanAAffectedByChanB(&other->getTransformFolder(), positionX(), fresh), c.cyclic)
            << c.what;
    }
    // A behaviour already on the path is not asked again.
    QVManipulatorPath onPath{a};
    EXPECT_FALSE(a->isUltimatelyAffectedBy(static_cast<const QVChannelBase*>(positionX()), onPath));
}

TEST_F(QVBehaviorTest, ANodeDroppedOnTheBehaviourFillsItsReference)
{
    // A window document: its notices and its undo manager.
    rt::ManualLoop loop;
    // Installed before the document is made, so that work the document queues waits until the test
    // runs this loop by hand.
    rt::MainLoop::install(&loop);
    auto windowDocument = std::make_unique<QVObjCDocument>();
    QVDocument& document = *windowDocument->getDocument();
    // This local hides the fixture's scene(), so the nodes below go into the window document and
    // not into the fixture's one.
    QVScene& scene = *document.getScene();
    scene.getSettings().setFrameRate(30, false);
    QVLayer* holder = makeLayer("Holder");
    QVLayer* dropped = makeLayer("Dropped");
    scene.addRootNodeBefore(holder, nullptr);
    scene.addRootNodeBefore(dropped, nullptr);
    AffineBehavior* behavior = makeAffine("Target");
    holder->addBehavior(behavior, nullptr);
    QVChannelBase* root = behavior->getRootChannel();

    struct Case {
        const char* what;
        QVChannelBase* target;
        std::uint32_t position;
        std::uint32_t count;
    };
    const Case cases[] = {
        {"onto the row: a link into the reference", root, 1, 1},
        {"onto a parameter: nothing", behavior->scale(), 1, 1},
        {"another position: the node answers", root, 3, 1},
        {"two nodes: the node answers", root, 1, 2},
    };
    for (const Case& c : cases) {
        // Starts at a value that none of the expected answers use, so an allowDrag that left it
        // unwritten would show up.
        std::uint32_t op = 77;
        std::uint32_t position = c.position;
        behavior->allowDrag(dropped, c.target, 0xFF, &op, &position, c.count);
        std::uint32_t nodeOp = 0;
        std::uint32_t nodePosition = c.position;
        // Builds the expected answer. One node at position 1 on the row gives 8, a parameter gives
        // 0, and any other drop on the row must match what the holder node itself answers for the
        // same arguments.
        if (c.target == root && (c.count != 1 || c.position != 1))
            holder->allowDrag(dropped, c.target, 0xFF, &nodeOp, &nodePosition, c.count);
        else if (c.target == root)
            nodeOp = 8;
        EXPECT_EQ(op, nodeOp) << c.what;
    }
    // A refused drop returns false and must leave the reference at 0, so the id found after the
    // next drop can only come from that drop.
    EXPECT_FALSE(behavior->performDragOperation(dropped, behavior->scale(), 8, 1, 1, 0, kCMTimeZero));
    EXPECT_EQ(behavior->nodeRef()->getObjectID(), 0u);

    QVNotificationManager* notices = document.getNotificationManager();
    ASSERT_NE(notices, nullptr);
    // Clears notices left over from building the scene, so the pending flag checked below is
    // raised by the drop.
    notices->processNotifications();
    ASSERT_TRUE(behavior->performDragOperation(dropped, root, 8, 1, 1, 0, kCMTimeZero));
    EXPECT_EQ(behavior->nodeRef()->getObjectID(), dropped->getInstanceID());
    EXPECT_TRUE(notices->getPendingFlags() & 8u);
    // The reference recorded its state: undo empties it again.
    rt::UndoManager* undo = document.getUndoManager();
    ASSERT_NE(undo, nullptr);
    // Lets the loop finish what the drop queued before undo is asked for; it is run again after
    // the undo for the same reason.
    loop.runUntilIdle();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    loop.runUntilIdle();
    EXPECT_EQ(behavior->nodeRef()->getObjectID(), 0u);
    // The document goes first, while its loop is still installed. The loop is then uninstalled
    // before it leaves scope, so no pointer to a dead local remains.
    windowDocument.reset();
    rt::MainLoop::install(nullptr);
}

// A paste entry always names the behaviour as its object, whichever channel was copied. What
// differs is the serializer: the root channel yields the behaviour's own, a parameter yields that
// channel's.
TEST_F(QVBehaviorTest, PasteEntriesNameTheBehaviourAndTheChannel)
{
    AffineBehavior* behavior = makeAffine("Copied");
    layer()->addBehavior(behavior, nullptr);
    struct Case {
        const char* what;
        QVChannelBase* channel;
        KWSerializer* serializer;
    };
    const Case cases[] = {
        {"the behaviour's row", behavior->getRootChannel(), behavior->getSerializer()},
        {"one parameter", behavior->offset(), behavior->offset()->getSerializer()},
    };
    for (const Case& c : cases) {
        // The caller owns the returned entry, so it is held in a unique_ptr and freed after each
        // case.
        std::unique_ptr<QVPasteEntry> entry(behavior->getPasteEntry(c.channel));
        ASSERT_NE(entry, nullptr) << c.what;
        EXPECT_EQ(entry->getObject(), static_cast<QVFactoryBase*>(behavior)) << c.what;
        EXPECT_EQ(entry->getSerializer(), c.serializer) << c.what;
        ASSERT_TRUE(entry->hasChannelRef()) << c.what;
        // The channel is recorded relative to the behaviour's root channel; for the row itself
        // both ends are the same channel.
        EXPECT_EQ(entry->getChannelRef(), QVChannelRef(c.channel, behavior->getRootChannel())) << c.what;
        EXPECT_EQ(entry->getFlags(), 0u) << c.what;
    }
}
