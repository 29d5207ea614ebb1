// Clone layers: their channels in project files, the source time they show,
// the documents in which they are not retimed, and the sources they refuse.

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Channels/QVChanElementOrFootageRef.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVCloneGenerator.h>
#include <paramlink/QVFactories.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxEmptyImage.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxPadImage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWRect.h>
#include <Talvex/Channels/QVChannelEnumRetime.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVChannelRetiming.h>
#include <footloom/FLFrameRequest.h>

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace qvclonegenerator_test {

// Searches the built-in factory table by name and returns the class ID of the first row that
// matches. The names are compared as std::string, by content rather than by pointer, so a literal
// in a test matches the table's own text.
KWUUID factoryClass(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    // ADD_FAILURE records the failure but does not leave the function, so a value must still be
    // returned. A misspelt factory name therefore shows up here by name, before the caller goes on
    // with a default KWUUID.
    ADD_FAILURE() << "no built-in factory " << factoryName;
    return KWUUID();
}

/// The first line where the texts differ ("" when equal).
std::string cloneFileDifference(const std::string& a, const std::string& b)
{
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        // Both streams are read before either result is tested. Joining the two reads in one &&
        // condition would skip the second read once the first failed, and the end of the shorter
        // text could not be told from the end of both.
        const bool ga = static_cast<bool>(std::getline(sa, la));
        const bool gb = static_cast<bool>(std::getline(sb, lb));
        if (!ga && !gb)
            return "";
        // Comparing the lines alone is not enough. With "x\n" against "x\n\n" the second round
        // leaves both strings empty, yet one read failed and the other found an empty line; the ga
        // != gb part reports that extra line.
        if (la != lb || ga != gb)
            return "line " + std::to_string(line) + ":\n  " + la + "\n  " + lb;
    }
}

/// The scene's nodes of a saved file (a new document's settings differ from
/// those of one that was read).
std::string nodesOf(const std::string& text)
{
    // Cuts the text from the first scene node to its end, so whatever follows the nodes is
    // compared too. The space in the search text keeps longer tag names with the same beginning
    // from matching. A text without a node comes back whole, so a save that lost its nodes still
    // differs from one that has them.
    const auto at = text.find("<scenenode ");
    return at == std::string::npos ? text : text.substr(at);
}

// A frame number as a time of n/25 seconds, matching the frame rate of 25 that the fixture gives
// its scene: frames(50) is two seconds. A negative n gives a time before zero. The tests compare
// such times with CMTimeCompare, which compares the moments even where the timescales differ.
CMTime frames(std::int64_t n)
{
    return CMTimeMake(n, 25);
}

/// An image layer that records what reaches its media operations.
class MediaSpy : public QVImageElement {
public:
    // Built directly with a null factory rather than through createSceneNode, so a test adds the
    // spy to the scene itself before naming it as a source.
    MediaSpy() : QVImageElement(nullptr, KWString("Spy"), 0) {}

    // The value operations answer with different numbers, 11 to 18. When a clone hands one back,
    // the test can tell that it came from this very operation and not from a neighbouring one or
    // from the clone's own 0.
    long eval(const QVRenderParams& params) override { return note("eval", params.getTime(), 11); }
    // This operation is given no time, so kCMTimeInvalid is noted in its place. The test's
    // comparison recognises that value and leaves the time out of the check.
    std::int64_t openMedia() override { return note("open", kCMTimeInvalid, 12); }
    std::int64_t prerollBegin(const QVRenderParams& params, FLFrameRequest&, double rate, RBPrerollSync*) override
    {
        // Call has no field for a rate, so prerollBegin and setRate add theirs to one shared list,
        // in the order of the calls.
        rates.push_back(rate);
        return note("prerollBegin", params.getTime(), 13);
    }
    std::int64_t prerollEnd(const QVRenderParams& params, FLFrameRequest&) override
    {
        return note("prerollEnd", params.getTime(), 14);
    }
    std::int64_t setRate(const QVRenderParams& params, FLFrameRequest&, double rate) override
    {
        rates.push_back(rate);
        return note("setRate", params.getTime(), 15);
    }
    std::int64_t scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests, FLFrameRequest&,
                                QVScheduleTokenList*) override
    {
        // push_back stores the spy's own copy of the list, so the test can look at it after the
        // call has ended, even if the clone passed a temporary. The three token operations share
        // the list `received` in the order they are called.
        received.push_back(requests);
        return note("schedule", params.getTime(), 16);
    }
    std::int64_t hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                     FLFrameRequest&) override
    {
        received.push_back(requests);
        return note("hint", params.getTime(), 17);
    }
    std::int64_t getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                FLFrameRequest&) override
    {
        received.push_back(requests);
        return note("image", params.getTime(), 18);
    }
    // The pruning operations return nothing, so the 0 given to note() is discarded; what counts is
    // the time and the reason that get recorded.
    void pruneTokensAtTime(const CMTime& time, const char* reason) override { note("pruneAt", time, 0, reason); }
    void pruneTokensExceptAtTime(const CMTime& time, const char* reason) override
    {
        note("pruneExcept", time, 0, reason);
    }
    void pruneAllTokens(const char* reason) override { note("pruneAll", kCMTimeInvalid, 0, reason); }

    // One recorded operation. The reason is kept as a std::string rather than as the caller's
    // pointer, so it can still be read once the caller's text is gone.
    struct Call {
        std::string what;
        CMTime time;
        std::string reason;
    };
    std::vector<Call> calls;
    std::vector<QVTokenRequestList> received;
    std::vector<double> rates;

private:
    // Records the operation and returns `result` unchanged, which lets an override note the call
    // and answer it in one statement. A null reason is stored as "" because a std::string must not
    // be built from a null pointer.
    long note(const char* what, const CMTime& time, long result, const char* reason = "")
    {
        calls.push_back({what, time, reason ? reason : ""});
        return result;
    }
};

class QVCloneGeneratorTest : public doctest::ProjectFileFixture {
protected:
    /// Sets the clone's speed as the timeline sets it.
    static void setSpeed(QVCloneGenerator& c, double scale)
    {
        // Works in two steps: the service first collects into `set` the roots that a speed change
        // concerns, then applies the speed to that set. This differs from setValue on the time
        // scale channel, which some tests use to write just that one channel. The dynamic_cast is
        // needed because getRootChannel returns a more general type than the service takes.
        QVRetimingUtil::RootSet set;
        QVRetimingUtil::GetRootSetForSetTimeScale({dynamic_cast<QVChannelObjectRoot*>(c.getRootChannel())}, set);
        QVRetimingUtil::SetTimeScale(set, scale);
    }
    // The body runs after _document is constructed, so the scene is there to take the frame rate.
    // A test that makes a document of its own has to set the rate on it as well, or frames() would
    // not fall on that scene's frames.
    QVCloneGeneratorTest() : ProjectFileFixture("qvclone")
    {
        scene().getSettings().setFrameRate(25, false);
    }

    QVScene& scene() { return *_document.getScene(); }

    // Creates a node through the application and casts it to T, which defaults to the plain node
    // type that suffices for masks and cameras. A failed cast is recorded with the factory name
    // and null is returned, as EXPECT_NE does not stop the test. The node is not in the scene yet:
    // the caller adds it as a root, a descendant or a mask.
    template <class T = QVSceneNode> T* make(const char* factoryName, const char* name)
    {
        auto* typed = dynamic_cast<T*>(_app.createSceneNode(factoryClass(factoryName), KWString(name), 0));
        EXPECT_NE(typed, nullptr) << factoryName;
        return typed;
    }
    // Creates a clone and puts it into the scene at once, as a descendant of `into` or, when that
    // is null, as a root node. No source is set, so a test sees the state before setSourceNode as
    // well.
    QVCloneGenerator* clone(const char* name, QVGroup* into = nullptr)
    {
        auto* node = QVCloneGenerator::createClone(KWString(name), 0);
        EXPECT_NE(node, nullptr);
        if (into)
            into->addDescendantAfter(node, nullptr);
        else
            scene().addRootNodeBefore(node, nullptr);
        return node;
    }
    /// An image layer from frame `start`, `length` frames long.
    QVElement* layer(const char* name, std::int64_t start, std::int64_t length)
    {
        // Offset and extent start at the same frame, so the layer's own first frame falls on
        // `start`. The last frame is start + length - 1: layer("Source", 50, 250) covers frames 50
        // to 299. The tests' expected end frames come from this sum.
        auto* element = make<QVElement>("QVImageElement_Factory", name);
        scene().addRootNodeBefore(element, nullptr);
        element->setTimeOffset(frames(start));
        element->setTimeExtent(KWTimeRange(frames(start), frames(length)));
        return element;
    }

    // Declared here so that it is constructed after the ProjectFileFixture base and before the
    // fixture's constructor body, which already uses its scene, and destroyed before that base.
    QVDocument _document{false};
};

} // namespace qvclonegenerator_test

using namespace qvclonegenerator_test;

// Clones are copies of their factory's prototype, which the first clone of
// the process names: each later clone's folder still takes its own name.
TEST_F(QVCloneGeneratorTest, EachCloneNamesItsFolderAfterItselfWhateverTheFirstWasNamed)
{
    // The prototype lives as long as the process, so another test may have made the first clone
    // already. With three clones in one test, at least the second and the third are later copies
    // whatever ran before.
    for (const char* name : {"First Clone", "Second Clone", "Clone"}) {
        QVCloneGenerator* c = clone(name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getName().toUTF8(), name);
        EXPECT_EQ(c->getCloneFolder().getName().toUTF8(), name);
    }
}

// Checks a clone straight after creation, with no source: its channels must already hang in their
// folders with their IDs, defaults and keyframe rules, because both the project file and the
// retiming service rely on them.
TEST_F(QVCloneGeneratorTest, CreatedWithItsChannelsInPlace)
{
    QVCloneGenerator* c = clone("Clone");
    EXPECT_EQ(c->getCloneFolder().getID(), 1u);
    EXPECT_EQ(c->getCloneFolder().getName().toUTF8(), "Clone");
    // This ID is part of the file format: the round trip test below finds the source channel in
    // the saved text by id="300". Another number here would leave saved projects naming a channel
    // that the clone does not have.
    EXPECT_EQ(c->getSourceChannel().getID(), 300u);
    EXPECT_EQ(c->getSourceChannel().getParent(), &c->getCloneFolder());
    ASSERT_NE(c->getTimeScale(), nullptr);
    EXPECT_EQ(c->getTimeScale()->getValueAsDouble(kCMTimeZero), 1.0);
    // The speed itself takes no keyframes while the retime frame does, so a speed that varies over
    // time has to live in the curve of the retime frame.
    EXPECT_FALSE(c->getTimeScale()->isKeyframable());
    EXPECT_TRUE(c->getRetimeFrame()->isKeyframable());
    EXPECT_EQ(c->getLoopDuration()->getMax(), 3.4028234663852886e38);
    EXPECT_EQ(c->getNaturalDurationFlags(), 6u);
    // The folder's name is a second copy of the clone's name, so a later rename has to reach it
    // too, not just the name given at creation.
    c->setName(KWString("Renamed"), false);
    EXPECT_EQ(c->getCloneFolder().getName().toUTF8(), "Renamed");
    // the retiming service finds the clone's channels through its examiner
    auto* root = dynamic_cast<QVChannelObjectRoot*>(c->getRootChannel());
    // The service is handed nothing but the root channel and must arrive at the very channel
    // objects that the clone's own accessors return, hence the comparison of pointers rather than
    // values.
    EXPECT_EQ(QVRetimingUtil::GetTimeScaleChannel(root), c->getTimeScale());
    EXPECT_EQ(QVRetimingUtil::GetTimingGroupChannel(root), &c->getTimingFolder());
    EXPECT_TRUE(QVRetimingUtil::CanRetimeFull(root));
}

TEST_F(QVCloneGeneratorTest, ShowsTheSourceFramesHeldToTheSourcesFirstAndLast)
{
    QVElement* source = layer("Source", 50, 250); // two seconds in, ten seconds long
    QVCloneGenerator* c = clone("Clone");
    c->setSourceNode(source);
    EXPECT_EQ(c->getSourceNode(), source);
    // The test sets no timing on the clone. The start at 50 and the length of 250 checked here
    // were taken over from the source by setSourceNode.
    EXPECT_EQ(CMTimeCompare(c->getTimeExtent().start, frames(50)), 0);
    EXPECT_EQ(CMTimeCompare(c->getNaturalDuration(), frames(250)), 0);
    // Clone and layer both start at frame 50, so frame 60 is 10 frames into the clone and shows 50
    // + 10 = 60. The layer's last frame is 50 + 250 - 1 = 299, not 300, and that is where frame
    // 400 is held.
    struct Case {
        std::int64_t cloneFrame, sourceFrame;
    } cases[] = {
        {50, 50},    // the first frame of both
        {60, 60},    // the same offset into the layer
        {0, 50},     // before the clone's start: the layer's first frame
        {299, 299},  // the clone's last frame: the layer's last frame
        {400, 299},  // past the layer's end: its last frame
    };
    for (const Case& k : cases)
        EXPECT_EQ(CMTimeCompare(c->getTimeRemappedFrame(frames(k.cloneFrame)), frames(k.sourceFrame)), 0)
            << k.cloneFrame;
}

TEST_F(QVCloneGeneratorTest, ANullSourceKeepsTheSourceAndPutsOnlyTheRetimingBack)
{
    QVElement* source = layer("Source", 50, 250);
    QVCloneGenerator* c = clone("Clone");
    c->setSourceNode(source);
    // Three retiming channels are moved off their defaults first, so that the values found after
    // the null source can only come from a reset. They are written directly, without the retiming
    // service.
    c->getTimeScale()->setValue(kCMTimeZero, 2.0, false);
    c->getTimeReverse()->setValue(kCMTimeZero, 1.0, false);
    c->getTimeRemap()->setValue(kCMTimeZero, 1.0, false);
    // The clone refers to its source by object ID. The number is remembered here because the test
    // must show that the null source leaves that stored reference as it was.
    const std::uint32_t id = c->getSourceID();
    ASSERT_EQ(id, source->getObjectID());

    c->setSourceNode(nullptr);

    // the source, its ID and the time taken from it stay
    EXPECT_EQ(c->getSourceID(), id);
    EXPECT_EQ(c->getSourceNode(), source);
    EXPECT_EQ(CMTimeCompare(c->getTimeExtent().start, frames(50)), 0);
    EXPECT_EQ(CMTimeCompare(c->getTimeExtent().duration, frames(250)), 0);
    // the retiming is back at its defaults: normal speed, forwards, no remap
    EXPECT_EQ(c->getTimeScale()->getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_EQ(c->getTimeReverse()->getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_EQ(c->getTimeRemap()->getValueAsDouble(kCMTimeZero), 0.0);
    // The frame shown is checked as well as the channel values: 10 frames into the clone is again
    // 10 frames into the source. A speed, reversal or remap still in force would lead to another
    // frame.
    EXPECT_EQ(CMTimeCompare(c->getTimeRemappedFrame(frames(60)), frames(60)), 0);
}

TEST_F(QVCloneGeneratorTest, WithoutASourceNothingShowsAndTimeStaysAtZero)
{
    QVCloneGenerator* c = clone("Clone");
    // Writes the ID straight into the channel, past setSourceNode, which produces a reference that
    // leads nowhere. getSourceID answers with the stored number even so, while getSourceNode has
    // to look the node up and finds none.
    c->getSourceChannel().setValue(kCMTimeZero, 4242.0, false); // names no node
    EXPECT_EQ(c->getSourceNode(), nullptr);
    EXPECT_EQ(c->getSourceID(), 4242u);
    // Starts with a real size of 5 by 5, so the -1 by -1 that stands for "nothing to show" must
    // have been written by the call.
    KWRect<double> bounds(0, 0, 5, 5);
    c->getImageBounds(&bounds, QVRenderState());
    EXPECT_EQ(bounds.width, -1);
    EXPECT_EQ(bounds.height, -1);
    EXPECT_EQ(CMTimeCompare(c->getNaturalDuration(), kCMTimeZero), 0);
    // natural duration 0 less one frame would be before the first frame
    EXPECT_EQ(CMTimeCompare(c->getTimeRemappedFrame(frames(10)), kCMTimeZero), 0);
    // A time before zero is raised to zero as well, so the answer without a source does not depend
    // on which side of the start the clone is asked about.
    EXPECT_EQ(CMTimeCompare(c->getTimeRemappedFrame(frames(-10)), kCMTimeZero), 0);
}

TEST_F(QVCloneGeneratorTest, NotRetimedInTransitionEffectAndTitleDocuments)
{
    QVElement* source = layer("Source", 0, 100);
    QVCloneGenerator* c = clone("Clone");
    c->setSourceNode(source);
    auto* root = dynamic_cast<QVChannelObjectRoot*>(c->getRootChannel());
    struct Case {
        QVDocumentType type;
        bool retimed;
    } cases[] = {
        {kQVDocumentTypeComposition, true}, {kQVDocumentTypeGenerator, true}, {kQVDocumentTypeTransition, false},
        {kQVDocumentTypeEffect, false},     {kQVDocumentTypeTitle, false},
    };
    // The same clone is asked again after each change of type, so its answers must follow the
    // document's present type and not the type at the time of its creation.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        _document.setDocumentType(k.type);
        // Where clones are not retimed the accessors answer null, though the channels themselves
        // stay. Code that uses them must check for null, or fetch the channel while the document
        // still allows retiming, as a later test does.
        EXPECT_EQ(c->getTimeScale() != nullptr, k.retimed);
        EXPECT_EQ(c->getTimeRemap() != nullptr, k.retimed);
        EXPECT_EQ(c->getDurationCache() != nullptr, k.retimed);
        EXPECT_EQ(QVRetimingUtil::CanRetimeSimple(root), k.retimed);
        // the timing group answers in every document
        EXPECT_EQ(QVRetimingUtil::GetTimingGroupChannel(root), &c->getTimingFolder());
        // the clone time less its offset
        EXPECT_EQ(CMTimeCompare(c->getTimeRemappedFrame(frames(30)), frames(30)), 0);
    }
}

TEST_F(QVCloneGeneratorTest, EverySourceThatShowsTheCloneAgainIsRefused)
{
    // All nodes are created and placed before any source is set, since the cases point at one
    // another in both directions.
    QVElement* plain = layer("Plain", 0, 100);
    auto* group = make<QVLayer>("QVLayer_Factory", "Group");
    scene().addRootNodeBefore(group, nullptr);
    QVCloneGenerator* inGroup = clone("In group", group);
    QVCloneGenerator* self = clone("Self");
    QVCloneGenerator* a = clone("A");
    QVCloneGenerator* b = clone("B");
    QVCloneGenerator* viaGroup = clone("Via group");
    auto* holder = make<QVLayer>("QVLayer_Factory", "Holder");
    scene().addRootNodeBefore(holder, nullptr);
    QVCloneGenerator* held = clone("Held", holder);
    QVCloneGenerator* chain = clone("Chain");
    QVCloneGenerator* chainEnd = clone("Chain end");

    self->setSourceNode(self);
    inGroup->setSourceNode(group);
    // When this line runs, `b` has no source yet and nothing is circular; the next line closes the
    // ring. `a` must nevertheless answer null afterwards, so refusing a source when it is set
    // would not be enough: the check has to take in the state at the time of asking.
    a->setSourceNode(b);
    b->setSourceNode(a);
    viaGroup->setSourceNode(holder); // the holder shows `held`, which shows viaGroup
    held->setSourceNode(viaGroup);
    // The counterexample: a clone of a clone that ends at a plain layer is no cycle and must still
    // be shown. Refusing clones as sources altogether would fail this case.
    chain->setSourceNode(chainEnd);
    chainEnd->setSourceNode(plain);

    // `stored` is the node whose ID the channel keeps and `shown` the one that getSourceNode may
    // hand out. They differ for a refused source, where `shown` is null.
    struct Case {
        QVCloneGenerator* clone;
        QVSceneNode* stored;
        QVSceneNode* shown;
    } cases[] = {
        {self, self, nullptr},         {inGroup, group, nullptr}, {a, b, nullptr},         {b, a, nullptr},
        {viaGroup, holder, nullptr},   {held, viaGroup, nullptr}, {chain, chainEnd, chainEnd},
        {chainEnd, plain, plain},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.clone->getName().toUTF8());
        EXPECT_EQ(k.clone->getSourceID(), k.stored->getObjectID()) << "the stored ID stays";
        EXPECT_EQ(k.clone->getSourceNode(), k.shown);
        KWRect<double> bounds;
        k.clone->getImageBounds(&bounds, QVRenderState()); // returns, whatever the source
        // The size is fixed only for a refused source, which must look the same as having none: a
        // width of -1. For the two accepted chains it is enough that the call returns.
        if (!k.shown) {
            EXPECT_EQ(bounds.width, -1);
        }
    }
    // the scene's clone bookkeeping ends
    std::set<std::uint32_t> clones;
    // `a` is half of a ring of two clones. A walk that simply followed the stored IDs would go
    // round without end, so this call must stop by itself, and it must gather nothing.
    scene().getCloneNodes(a->getInstanceID(), &clones);
    EXPECT_TRUE(clones.empty());
}

TEST_F(QVCloneGeneratorTest, FilesRoundTripAlsoWithACycleInThem)
{
    QVElement* source = layer("Source", 25, 100);
    QVCloneGenerator* c = clone("Clone");
    c->setSourceNode(source);
    // At double speed, set as the timeline sets it (a loaded clone's curve
    // is rebuilt at its speed, so the file holds a consistent state).
    setSpeed(*c, 2.0);
    const std::string first = save(_document);
    QVDocument& again = read(first);
    // Nodes of the loaded document are new objects. They are matched to the original ones by
    // instance ID, and the source is compared with the loaded document's own node rather than with
    // the pointer `source`.
    auto* readClone = dynamic_cast<QVCloneGenerator*>(again.getScene()->getNode(c->getInstanceID()));
    ASSERT_NE(readClone, nullptr);
    EXPECT_EQ(readClone->getSourceNode(), again.getScene()->getNode(source->getInstanceID()));
    EXPECT_EQ(readClone->getTimeScale()->getValueAsDouble(kCMTimeZero), 2.0);
    EXPECT_NE(readClone->getRetimeFrame()->getFlags() & 0x20000, 0u);
    // Saving the loaded document must give the same node text as the first save. Whatever reading
    // dropped, added or rounded would appear here as the first line that differs.
    EXPECT_EQ(cloneFileDifference(nodesOf(save(again)), nodesOf(first)), "");

    // A crafted file whose clone names itself as its source.
    const std::string sourceID = "value=\"" + std::to_string(source->getObjectID()) + "\"";
    // The channel holds the object ID, whereas getNode is asked with the instance ID. The
    // replacement text must therefore be built from getObjectID for the clone to name itself.
    const std::string selfID = "value=\"" + std::to_string(c->getObjectID()) + "\"";
    std::string crafted = first;
    // The search begins at the source channel's ID, because the same value text could occur
    // earlier in the file for an unrelated channel. The first match after this point is the one
    // replaced.
    const auto at = crafted.find("id=\"300\"");
    ASSERT_NE(at, std::string::npos);
    const auto value = crafted.find(sourceID, at);
    ASSERT_NE(value, std::string::npos);
    crafted.replace(value, sourceID.size(), selfID);
    QVDocument& cyclic = read(crafted);
    auto* cyclicClone = dynamic_cast<QVCloneGenerator*>(cyclic.getScene()->getNode(c->getInstanceID()));
    ASSERT_NE(cyclicClone, nullptr);
    // The loaded cycle is treated like one made by hand: no source is handed out, but the stored
    // ID remains. That is why the save below can reproduce the crafted text unchanged.
    EXPECT_EQ(cyclicClone->getSourceNode(), nullptr);
    EXPECT_EQ(cyclicClone->getSourceID(), c->getObjectID());
    KWRect<double> bounds;
    cyclicClone->getBounds(&bounds, QVRenderState());
    EXPECT_EQ(cloneFileDifference(nodesOf(save(cyclic)), nodesOf(crafted)), "");
}

TEST_F(QVCloneGeneratorTest, CopiesKeepTheSource)
{
    QVElement* source = layer("Source", 0, 50);
    QVCloneGenerator* c = clone("Clone");
    c->setSourceNode(source);
    // The copy is not added to the scene, so the test owns it and deletes it. What is checked is
    // therefore the stored source ID, not the node it leads to.
    auto* copy = new QVCloneGenerator(*c, 0);
    EXPECT_EQ(copy->getSourceID(), source->getObjectID());
    // The copied channels must hang in the copy's own folders. A parent still pointing into the
    // original would tie the copy to an object with a life of its own.
    EXPECT_EQ(copy->getSourceChannel().getParent(), &copy->getCloneFolder());
    EXPECT_EQ(copy->getTimeScale()->getParent(), &copy->getPropertiesFolder());
    delete copy;
}

TEST_F(QVCloneGeneratorTest, WithoutRetimingTheSourceFramesFollowTheCloneHeldToTheSourcesFirstAndLast)
{
    QVElement* source = layer("Source", 20, 60); // frames 20 … 79
    QVCloneGenerator* c = clone("Clone");
    c->setSourceNode(source);
    // Set after setSourceNode, because that call takes over the source's timing. From here on the
    // clone starts at frame 10 and the source at frame 20, so their frame numbers differ and a
    // mix-up of the two shows.
    c->setTimeOffset(frames(10));
    c->setTimeExtent(KWTimeRange(frames(10), frames(100)));
    // A stored speed that documents without retiming must not apply.
    c->getTimeScale()->setValue(kCMTimeZero, 2.0, false);
    // The source frame is the clone frame less 10 plus 20, held to the range 20 to 79. Frame 11
    // gives 21; the stored double speed would have given 22. Frame 70 would give 80 and is held at
    // 79, and frame 0 would give 10 and is raised to 20.
    struct Case {
        std::int64_t cloneFrame, sourceFrame;
    } cases[] = {
        {10, 20},  // the clone's first frame shows the layer's first
        {11, 21},  // one frame later, not two
        {69, 79},  // the layer's last frame
        {70, 79},  // held there past its end
        {0, 20},   // before the clone's start: held at the first
    };
    for (QVDocumentType type : {kQVDocumentTypeTransition, kQVDocumentTypeEffect, kQVDocumentTypeTitle}) {
        SCOPED_TRACE(type);
        _document.setDocumentType(type);
        for (const Case& k : cases) {
            EXPECT_EQ(CMTimeCompare(c->getTimeRemappedFrame(frames(k.cloneFrame)), frames(k.sourceFrame)), 0)
                << k.cloneFrame;
            // The remapped time is asked for in two ways, as a plain time and inside render
            // parameters. Both must give the same frame, or the image and the clone's reported
            // timing would drift apart.
            QVRenderParams params;
            params.setTime(frames(k.cloneFrame));
            EXPECT_EQ(CMTimeCompare(c->getTimeRemappedParams(params).getTime(), frames(k.sourceFrame)), 0)
                << "the source is asked for the remapped frame at " << k.cloneFrame;
        }
    }
}

TEST_F(QVCloneGeneratorTest, FilesRoundTripInEffectAndTitleDocuments)
{
    for (QVDocumentType type : {kQVDocumentTypeEffect, kQVDocumentTypeTitle}) {
        SCOPED_TRACE(type);
        // Each type gets a document of its own, so the nodes of one round do not turn up in the
        // next. The type is set before the clone is created, so creation, saving and loading all
        // happen where the retiming accessors answer null.
        QVDocument document(false);
        document.setDocumentType(type);
        QVScene& s = *document.getScene();
        s.getSettings().setFrameRate(25, false);
        auto* source = dynamic_cast<QVElement*>(
            _app.createSceneNode(factoryClass("QVImageElement_Factory"), KWString("Source"), 0));
        ASSERT_NE(source, nullptr);
        s.addRootNodeBefore(source, nullptr);
        auto* c = QVCloneGenerator::createClone(KWString("Clone"), 0);
        s.addRootNodeBefore(c, nullptr);
        c->setSourceNode(source);
        const std::string first = save(document);
        QVDocument& again = read(first);
        auto* readClone = dynamic_cast<QVCloneGenerator*>(again.getScene()->getNode(c->getInstanceID()));
        ASSERT_NE(readClone, nullptr);
        EXPECT_EQ(readClone->getSourceNode(), again.getScene()->getNode(source->getInstanceID()));
        EXPECT_EQ(cloneFileDifference(nodesOf(save(again)), nodesOf(first)), "");
    }
}

namespace qvclonegenerator_test {

/// An effect that renders in screen space.
class ScreenSpaceEffect : public QVEffect {
public:
    // Made directly with a null factory. The test hands a new instance to each node, one to the
    // clone and one to the plain layer.
    ScreenSpaceEffect() : QVEffect(nullptr, KWString("Screen"), 0) {}
    bool doesTransformFromLocalToScreenSpace() override { return true; }
};

/// An effect answering fixed bounds and noting the state it was asked with.
class BoundsEffect : public QVEffect {
public:
    // Stands in for a real effect so that a test can see how the clone passes the question on. The
    // answer is always (1, 2, 3, 4), so the test can recognise where the bounds came from.
    BoundsEffect() : QVEffect(nullptr, KWString("Bounds"), 0) {}
    void getImageBounds(KWRect<double>* rect, const QVRenderState& state) override
    {
        times.push_back(state.getTime());
        crops.push_back(state.includeCropInBounds);
        pins.push_back(state.includeFourCornerInBounds);
        *rect = KWRect<double>(1, 2, 3, 4);
    }
    // One entry per question in each of the three lists, at the same index. A test clears all
    // three together before it asks again.
    std::vector<CMTime> times;
    std::vector<bool> crops, pins;
};

// Used for failure messages alone, so that a wrong rectangle is printed with its four numbers.
std::string rectText(const KWRect<double>& r)
{
    std::ostringstream out;
    out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
    return out.str();
}

} // namespace qvclonegenerator_test

// The clone wraps the texture of an image element or an image generator
// without enabled masks; any other source, or none, is not wrapped.
TEST_F(QVCloneGeneratorTest, WrapsTheTextureOfAnUnmaskedImageElementOrImageGenerator)
{
    QVElement* layerSource = layer("Layer", 0, 250);
    auto* generator = make<QVElement>("QVImageGenerator_Factory", "Generator");
    scene().addRootNodeBefore(generator, nullptr);
    auto* group = make<QVGroup>("QVGroup_Factory", "Group");
    scene().addRootNodeBefore(group, nullptr);
    QVCloneGenerator* c = clone("Clone");
    EXPECT_FALSE(c->shouldWrapTexture()) << "no source";
    struct Case {
        const char* what;
        QVElement* source;
        bool wrapped;
    };
    for (const Case& k : {Case{"image element", layerSource, true}, Case{"image generator", generator, true},
                          Case{"group", group, false}}) {
        // One clone is pointed at each source in turn, so its answer must follow the source it has
        // now and carry nothing over from the one before.
        c->setSourceNode(k.source);
        EXPECT_EQ(c->shouldWrapTexture(), k.wrapped) << k.what;
        if (!k.wrapped)
            continue;
        // The mask is added to the source and not to the clone. The assertion after it makes sure
        // that the mask counts as enabled, since without that the next check would say nothing
        // about masks.
        auto* mask = make("QVRotoMask_Factory", "Mask");
        k.source->addMaskAfter(mask, nullptr);
        ASSERT_TRUE(k.source->hasEnabledMasks()) << k.what;
        EXPECT_FALSE(c->shouldWrapTexture()) << k.what << " with an enabled mask";
        // The call disables the mask; the `false` is a separate argument and does not mean "not
        // disabled". With the mask off the texture is wrapped again, so it is enabled masks that
        // count and not the mere presence of one.
        mask->disable(false);
        EXPECT_TRUE(c->shouldWrapTexture()) << k.what << " with its mask switched off";
    }
}

// The clone's masks are its source's first, then its own; either makes the
// clone masked.
TEST_F(QVCloneGeneratorTest, MasksAreTheSourcesFirstThenItsOwn)
{
    QVElement* source = layer("Source", 0, 250);
    auto* first = make("QVRotoMask_Factory", "Source Mask 1");
    auto* second = make("QVRotoMask_Factory", "Source Mask 2");
    source->addMaskAfter(first, nullptr);
    // Placed after `first`, which fixes the order within the source's own masks. The expected list
    // below depends on it.
    source->addMaskAfter(second, first);
    QVCloneGenerator* c = clone("Clone");
    EXPECT_FALSE(c->hasEnabledMasks());
    c->setSourceNode(source);
    EXPECT_TRUE(c->hasEnabledMasks()) << "the source's masks count";
    auto* own = make("QVRotoMask_Factory", "Clone Mask");
    c->addMaskAfter(own, nullptr);
    std::vector<QVSceneNode*> masks;
    c->getMasks(masks);
    EXPECT_EQ(masks, (std::vector<QVSceneNode*>{first, second, own}));

    // The masks are switched off in two stages. With both source masks off, the clone's own mask
    // alone must keep the answer true; only when that one is off too may it turn false.
    first->disable(false);
    second->disable(false);
    EXPECT_TRUE(c->hasEnabledMasks()) << "its own mask";
    own->disable(false);
    EXPECT_FALSE(c->hasEnabledMasks());
}

// The clone shows its source's finished image in its own plane: even a
// screen-space effect of its own does not move it to screen space, where the
// same effect does move a plain layer.
TEST_F(QVCloneGeneratorTest, NeverTransformsToScreenSpaceWhateverItsEffects)
{
    QVElement* source = layer("Source", 0, 250);
    QVElement* plain = layer("Plain", 0, 250);
    QVCloneGenerator* c = clone("Clone");
    c->setTimeExtent(KWTimeRange(kCMTimeZero, frames(250)));
    c->setSourceNode(source);
    c->addEffect(new ScreenSpaceEffect(), nullptr);
    plain->addEffect(new ScreenSpaceEffect(), nullptr);
    QVRenderParams params;
    params.setTime(frames(10));
    // This is the control: the same kind of effect does move the plain layer at frame 10. If it
    // did not, the false answers for the clone would prove nothing.
    ASSERT_TRUE(plain->doesTransformFromLocalToScreenSpace(params)) << "the effect works on a plain layer";
    EXPECT_FALSE(c->doesTransformFromLocalToScreenSpace(params));
    EXPECT_FALSE(c->doesTransformFromLocalToScreenSpace(QVRenderParams()));
}

// A cropped or four-corner-pinned source is shown uncropped and unpinned; the
// clone's own crop applies.
TEST_F(QVCloneGeneratorTest, ACroppedOrPinnedSourceIsShownUncroppedAndUnpinned)
{
    scene().getSettings().width = 200;
    scene().getSettings().height = 100;
    auto* source = make<QVElement>("QVImageGenerator_Factory", "Plate");
    scene().addRootNodeBefore(source, nullptr);
    source->setTimeExtent(KWTimeRange(kCMTimeZero, frames(250)));
    QVCloneGenerator* c = clone("Clone");
    c->setTimeExtent(KWTimeRange(kCMTimeZero, frames(250)));
    c->setSourceNode(source);
    QVRenderState state;
    KWRect<double> whole;
    // The source's bounds before any crop or pin serve as the reference for the rest of the test.
    // They must have a real size, because an empty rectangle would match an empty answer and hide
    // a failure.
    source->getBounds(&whole, state);
    ASSERT_GT(whole.width, 0) << rectText(whole);
    ASSERT_GT(whole.height, 0) << rectText(whole);
    KWRect<double> shown;
    c->getImageBounds(&shown, state);
    EXPECT_EQ(shown, whole) << rectText(shown);

    struct Case {
        const char* what;
        bool crop;
        bool pin;
    };
    for (const Case& k : {Case{"cropped", true, false}, Case{"pinned", false, true}, Case{"both", true, true}}) {
        source->setCrop(k.crop);
        // The crop values and the moved corner are written in every round. What changes between
        // the cases is whether crop and pin are switched on.
        source->getCropChannel().setValue(kCMTimeZero, 20, 10, 5, 15);
        source->setFourCorner(k.pin);
        source->getFourCornerChannel().setCorner(QVChannelQuad::kTopRight, kCMTimeZero, 60, 40);
        KWRect<double> sourceNow;
        source->getBounds(&sourceNow, state);
        // Confirms that the crop or pin really alters the source's own bounds. The clone's
        // unchanged bounds below mean something only because of this.
        EXPECT_NE(sourceNow, whole) << k.what << ": the source's own bounds change " << rectText(sourceNow);
        c->getImageBounds(&shown, state);
        EXPECT_EQ(shown, whole) << k.what << ": " << rectText(shown);
        KWRect<double> cloneBounds;
        c->getBounds(&cloneBounds, state);
        EXPECT_EQ(cloneBounds, whole) << k.what << ": the clone's bounds " << rectText(cloneBounds);
    }

    // The clone's own crop narrows what it shows.
    source->setCrop(false);
    source->setFourCorner(false);
    c->setCrop(true);
    // The four values are left, right, bottom and top. The expected rectangle moves by 20 and 5
    // and loses 20 + 10 = 30 in width and 5 + 15 = 20 in height, so a whole of 200 by 100 would
    // leave 170 by 80.
    c->getCropChannel().setValue(kCMTimeZero, 20, 10, 5, 15);
    KWRect<double> cropped;
    c->getBounds(&cropped, state);
    EXPECT_EQ(cropped, KWRect<double>(whole.x + 20, whole.y + 5, whole.width - 30, whole.height - 20))
        << rectText(cropped);
}

namespace qvclonegenerator_test {

/// An image generator that notes what the clone asks its complete render
/// with.
class RenderProbe : public QVImageGenerator {
public:
    // Unlike the other test nodes this one is given a real factory, looked up by the tests under
    // the name of the image generator's factory.
    explicit RenderProbe(QVFactory* factory) : QVImageGenerator(factory, KWString("Probe"), 0) {}
    // Copies the few values that matter at the moment of the call, since the state belongs to the
    // caller and may change or vanish afterwards. An empty image is returned, so nothing is really
    // drawn.
    KWPtr<VxImageSource> makeRender(const QVRenderParams& params, QVRenderGraphState& state, bool flag) override
    {
        ++calls;
        time = params.getTime();
        includeFourCorner = params.getRenderState().includeFourCornerInBounds;
        lights = state.shadowLights.count();
        cropSources = state.cropSources;
        separateRenderer = state.separateRenderer;
        complete = flag;
        return KWPtr<VxImageSource>(new VxEmptyImage);
    }
    // The first values are chosen so that a field left unwritten cannot pass: no count gives -1
    // lights, and `complete` and `separateRenderer` start as the opposite of what the test
    // expects.
    int calls = 0;
    CMTime time = kCMTimeZero;
    bool includeFourCorner = true;
    int lights = -1;
    bool cropSources = true;
    bool separateRenderer = false;
    bool complete = false;
};

} // namespace qvclonegenerator_test

// The clone's image is its source rendered completely, at the clone's
// remapped time, in a renderer of its own without the lights gathered so far,
// and without the source's crop and four-corner pin.
TEST_F(QVCloneGeneratorTest, TheImageIsTheSourceRenderedCompletelyWithoutItsCropPinOrTheLightsAround)
{
    QVCloneGenerator* c = clone("Clone");
    c->setTimeExtent(KWTimeRange(kCMTimeZero, frames(250)));
    QVRenderParams params;
    params.setTime(frames(10));
    // Switched on by the caller, so when the probe sees it off for a pinned source, the clone must
    // have turned it off. The light added below serves the same purpose for the list of lights.
    params.getRenderState().includeFourCornerInBounds = true;
    QVRenderGraphState state;
    state.shadowLights.add(VxLight());
    KWPtr<VxImageSource> none = c->makeRenderImageSource(params, state, false);
    EXPECT_NE(dynamic_cast<VxEmptyImage*>(none.get()), nullptr) << "without a source: an empty image";

    auto* probe = new RenderProbe(QVFactories::getInstance().findFactory(factoryClass("QVImageGenerator_Factory")));
    scene().addRootNodeBefore(probe, nullptr);
    // The source starts at frame 5, not 0, so that source time and clone time are not tied
    // together by a common start. The expected time is asked of the clone itself rather than
    // written out.
    probe->setTimeOffset(frames(5));
    probe->setTimeExtent(KWTimeRange(frames(5), frames(200)));
    c->setSourceNode(probe);
    struct Case {
        const char* what;
        bool cropped;
        bool pinned;
    };
    for (const Case& k : {Case{"plain", false, false}, Case{"cropped", true, false}, Case{"pinned", false, true}}) {
        SCOPED_TRACE(k.what);
        probe->setCrop(k.cropped);
        probe->setFourCorner(k.pinned);
        probe->calls = 0;
        c->makeRenderImageSource(params, state, false);
        // The probe keeps just the values of its latest render, so there must be exactly one for
        // the checks below to describe it.
        ASSERT_EQ(probe->calls, 1);
        EXPECT_EQ(CMTimeCompare(probe->time, c->getTimeRemappedFrame(frames(10))), 0);
        EXPECT_TRUE(probe->complete) << "effects and masks included";
        EXPECT_TRUE(probe->separateRenderer);
        EXPECT_EQ(probe->lights, 0) << "the lights gathered so far stay out";
        EXPECT_EQ(probe->cropSources, !k.cropped);
        EXPECT_EQ(probe->includeFourCorner, !k.pinned);
    }
    // The state is passed by a reference that can be changed. The clone must make its alterations
    // on a state of its own, or the light would be missing for everything the caller builds after
    // it.
    EXPECT_EQ(state.shadowLights.count(), 1) << "the caller's graph state is left alone";
    EXPECT_TRUE(state.cropSources);
    EXPECT_FALSE(state.separateRenderer);
}

namespace qvclonegenerator_test {

/// A clone that notes the graph state its image is asked for with.
class ProbedClone : public QVCloneGenerator {
public:
    using QVCloneGenerator::QVCloneGenerator;
    // Notes the state first and then runs the clone's real method, so the graph build goes on as
    // it would without the probe.
    KWPtr<VxImageSource> makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                               bool flag) override
    {
        ++calls;
        transform = state.transform;
        cropSources = state.cropSources;
        return QVCloneGenerator::makeRenderImageSource(params, state, flag);
    }
    int calls = 0;
    KWMatrix44Tmpl<double> transform;
    bool cropSources = true;
};

using KWMath::translation;

} // namespace qvclonegenerator_test

// The clone's graph: nothing for a source that is no image node; else the
// element's own build, with the graph state's transform the builder's
// current one times the clone's own, and with sources left uncropped for a
// cropped background drop zone.
TEST_F(QVCloneGeneratorTest, TheGraphCarriesTheClonesPlaceAndUncropsABackgroundDropZone)
{
    QVFactory* factory = QVFactories::getInstance().findFactory(factoryClass("QVCloneGenerator_Factory"));
    ASSERT_NE(factory, nullptr);
    // The clone sits in a group of its own, far to the right: the graph
    // state takes the clone's own transform only, the builder brings the
    // rest.
    auto* holder = make<QVGroup>("QVGroup_Factory", "Holder");
    scene().addRootNodeBefore(holder, nullptr);
    holder->getPositionChannel().setValue(kCMTimeZero, 1000, 0, 0);
    // Constructed directly from the clone's factory because createClone would return an ordinary
    // clone. The probe is then placed in the holder group by hand.
    auto* c = new ProbedClone(factory, KWString("Clone"), 0);
    holder->addDescendantAfter(c, nullptr);
    c->setTimeExtent(KWTimeRange(kCMTimeZero, frames(250)));
    c->getPositionChannel().setValue(kCMTimeZero, 30, 40, 0);
    // Points the clone at `source`, builds its graph with a new builder below a turned and moved
    // group, and returns how many children that group received. The probe's counter is reset on
    // each run, so the callers can tell whether the image was asked for in this build.
    auto build = [&](QVSceneNode* source) {
        c->setSourceNode(source);
        c->calls = 0;
        KWPtr<VxGroup> root(new VxGroup());
        VxGraphBuilder builder(root, VxAASettings());
        KWPtr<VxGroup> moved(new VxGroup());
        // A quarter turn about z, then a move: the order of the two
        // products shows.
        moved->transform = translation(100, -20, 5);
        // These four entries turn (x, y) into (-y, x), while translation stays in column 3. The
        // clone's position (30, 40, 0) becomes (-40, 30, 0), and adding the group's (100, -20, 5)
        // gives (60, 10, 5).
        moved->transform(0, 0) = 0;
        moved->transform(0, 1) = -1;
        moved->transform(1, 0) = 1;
        moved->transform(1, 1) = 0;
        root->addChild(KWPtr<VxSceneObject>(moved));
        // Makes the turned group the builder's current one. Its transform is what the clone has to
        // combine with its own, and the children it adds land in this group and can be counted
        // there.
        builder.startInsertingIntoGroup(moved);
        QVRenderParams params;
        params.setTime(frames(10));
        QVRenderGraphState state;
        // A transform that belongs to neither the group nor the clone. It must be replaced in what
        // the clone passes on, giving 60 and not 67 in x, and must still be 7 in the caller's
        // state afterwards.
        state.transform = translation(7, 7, 7);
        c->buildRenderGraph(params, builder, state);
        EXPECT_EQ(state.transform(0, 3), 7) << "the caller's state is left alone";
        EXPECT_TRUE(state.cropSources);
        return moved->numChildren();
    };

    QVSceneNode* camera = make("QVCamera_Factory", "Camera");
    scene().addRootNodeBefore(camera, nullptr);
    // With a source that is no image node the build stops early: no child is added and, as the
    // counter shows, the image is not even requested.
    EXPECT_EQ(build(camera), 0) << "a camera is no image node: nothing is built";
    EXPECT_EQ(c->calls, 0);

    auto* probe = new RenderProbe(QVFactories::getInstance().findFactory(factoryClass("QVImageGenerator_Factory")));
    scene().addRootNodeBefore(probe, nullptr);
    probe->setTimeExtent(KWTimeRange(kCMTimeZero, frames(250)));
    probe->setCrop(true);
    build(probe);
    ASSERT_EQ(c->calls, 1) << "the element's build asks for the clone's image";
    // (100, -20, 5) + the quarter turn of (30, 40, 0); the other order would
    // give (130, 20, 5), the group's place counted too (1060, ...).
    EXPECT_NEAR(c->transform(0, 3), 60, 1e-9) << "the builder's place, then the clone's own";
    EXPECT_NEAR(c->transform(1, 3), 10, 1e-9);
    EXPECT_NEAR(c->transform(2, 3), 5, 1e-9);
    EXPECT_NEAR(c->transform(0, 1), -1, 1e-9) << "the builder's turn is kept";
    EXPECT_TRUE(c->cropSources) << "a cropped generator is no drop zone";

    struct Case {
        const char* what;
        bool cropped;
        bool dropZone;
        int zoneType;
        bool cropSources;
    };
    // One image layer is used for all four cases; its crop, its drop zone flag and its zone type
    // are set anew in each round.
    auto* image = make<QVImageElement>("QVImageElement_Factory", "Zone");
    scene().addRootNodeBefore(image, nullptr);
    image->setTimeExtent(KWTimeRange(kCMTimeZero, frames(250)));
    const int plain = QVImageElement::kDropZonePlain;
    // Three conditions must hold together for sources to be left uncropped: a crop, a drop zone
    // and the plain zone type. The first case has all of them, and each of the others drops
    // exactly one.
    for (const Case& k : {Case{"cropped background drop zone", true, true, plain, false},
                          Case{"uncropped drop zone", false, true, plain, true},
                          Case{"cropped drop zone of another kind", true, true, QVImageElement::kDropZoneTransitionA, true},
                          Case{"cropped image, no drop zone", true, false, plain, true}}) {
        image->setCrop(k.cropped);
        image->setIsDropZone(k.dropZone ? 1 : 0);
        image->setDropZoneType(k.zoneType);
        build(image);
        ASSERT_EQ(c->calls, 1) << k.what;
        EXPECT_EQ(c->cropSources, k.cropSources) << k.what;
    }
    c->setSourceNode(nullptr);
}

// Inside a 360 group the clone's image is padded to the clone's original
// bounds; elsewhere it is the source's image as it comes.
TEST_F(QVCloneGeneratorTest, InsideA360GroupTheImageIsPaddedToTheClonesOriginalBounds)
{
    auto* probe = new RenderProbe(QVFactories::getInstance().findFactory(factoryClass("QVImageGenerator_Factory")));
    scene().addRootNodeBefore(probe, nullptr);
    probe->setTimeExtent(KWTimeRange(kCMTimeZero, frames(250)));
    auto* group = make<QVGroup>("QVGroup_Factory", "Sphere");
    scene().addRootNodeBefore(group, nullptr);
    QVRenderParams params;
    params.setTime(frames(10));
    QVRenderGraphState state;
    for (const bool in360 : {false, true}) {
        SCOPED_TRACE(in360 ? "in a 360 group" : "in a flat group");
        // The dimension type is set before the clone is created in the group. Both rounds use the
        // same group and the same source, so the type is the one difference that can explain the
        // padding.
        group->setDimensionType(in360 ? QVGroup::kDimension360 : QVGroup::kDimension2D, false);
        QVCloneGenerator* c = clone(in360 ? "Clone 360" : "Clone", group);
        c->setTimeExtent(KWTimeRange(kCMTimeZero, frames(250)));
        c->setSourceNode(probe);
        ASSERT_EQ(c->isOwner360(), in360);
        KWPtr<VxImageSource> image = c->makeRenderImageSource(params, state, false);
        // The cast gives null when the image is of another kind. That is the expected result in
        // the flat round, where the probe's empty image comes through without a wrapper.
        auto* pad = dynamic_cast<VxPadImage*>(image.get());
        if (!in360) {
            EXPECT_EQ(pad, nullptr);
            EXPECT_NE(dynamic_cast<VxEmptyImage*>(image.get()), nullptr) << "the source's own image";
            continue;
        }
        ASSERT_NE(pad, nullptr) << "a 360 clone pads its image";
        EXPECT_NE(dynamic_cast<VxEmptyImage*>(pad->getInput()), nullptr) << "around the source's image";
        KWRect<double> bounds(0, 0, -1, -1);
        // The original bounds are asked with the remapped render state, the one for the source's
        // time, because the padded image is made for that time. The clone's unmapped state could
        // give other bounds for a source that changes over time.
        QVRenderParams remapped = c->getTimeRemappedParams(params);
        c->getOriginalBounds(bounds, remapped.getRenderState());
        EXPECT_EQ(pad->dod.x, bounds.x);
        EXPECT_EQ(pad->dod.y, bounds.y);
        EXPECT_EQ(pad->dod.width, bounds.width);
        EXPECT_EQ(pad->dod.height, bounds.height);
    }
}

// Assignment from another clone carries the source and every timing channel;
// from another kind of node it is a failed cast.
TEST_F(QVCloneGeneratorTest, AssignmentCarriesEveryCloneChannelAndRefusesAnotherKind)
{
    QVElement* source = layer("Source", 0, 50);
    QVCloneGenerator* from = clone("From");
    from->setSourceNode(source);
    QVCloneGenerator* to = clone("To");
    struct Pair {
        const char* what;
        QVChannel* from;
        QVChannel* to;
        double value;
    };
    // Each row holds the same channel of both clones and a value to copy. The pointers are fetched
    // once, while the document allows retiming, and stay good because assignment copies values and
    // leaves each clone its own channels.
    const Pair pairs[] = {
        {"time scale", from->getTimeScale(), to->getTimeScale(), 2.5},
        {"time reverse", from->getTimeReverse(), to->getTimeReverse(), 1},
        {"time remap", from->getTimeRemap(), to->getTimeRemap(), 1},
        {"retime frame", from->getRetimeFrame(), to->getRetimeFrame(), 17},
        {"retime frame cache", from->getRetimeFrameCache(), to->getRetimeFrameCache(), 9},
        {"retime sampling", from->getRetimeSampling(), to->getRetimeSampling(), 1},
        {"end condition", from->getEndCondition(), to->getEndCondition(), 1},
        {"loop duration", from->getLoopDuration(), to->getLoopDuration(), 3},
        {"duration cache", from->getDurationCache(), to->getDurationCache(), 42},
    };
    for (const Pair& p : pairs) {
        ASSERT_NE(p.from, nullptr) << p.what;
        ASSERT_NE(p.to, nullptr) << p.what;
        // A value the target does not hold already (an enumeration's default
        // may be the item asked for).
        const double value = p.to->getValueAsDouble(kCMTimeZero) == p.value ? 0.0 : p.value;
        p.from->setValue(kCMTimeZero, value, false);
        ASSERT_NE(p.from->getValueAsDouble(kCMTimeZero), p.to->getValueAsDouble(kCMTimeZero))
            << p.what << ": the case must tell a copied value from the default";
    }
    ASSERT_EQ(to->getSourceID(), 0u);

    *to = static_cast<const QVSceneNode&>(*from);
    // The assignment above goes through a plain node reference, so the clone has to find out for
    // itself what kind of node it is given. That is also why the other kind can be refused only at
    // run time, by an exception.
    EXPECT_EQ(to->getSourceID(), source->getObjectID());
    EXPECT_EQ(to->getSourceNode(), source);
    for (const Pair& p : pairs)
        EXPECT_EQ(p.to->getValueAsDouble(kCMTimeZero), p.from->getValueAsDouble(kCMTimeZero)) << p.what;
    // Each kept its own channels.
    EXPECT_NE(to->getTimeScale(), from->getTimeScale());
    EXPECT_EQ(to->getSourceChannel().getParent(), &to->getCloneFolder());

    // The argument is a valid node but not a clone. It is cast to the same base type as before, so
    // this reaches the same assignment operator and not another overload.
    EXPECT_THROW(*to = static_cast<const QVSceneNode&>(*source), std::bad_cast);
}

// Every media operation reaches the source at the source time the clone shows
// (its own timing here: the clone's offset, held to the source's frames), the
// token lists with each wanted time remapped; pruning passes the caller's
// time and reason unchanged.
TEST_F(QVCloneGeneratorTest, MediaReachesTheSourceAtTheRemappedTimeAndPruningAtTheCallersTime)
{
    _document.setDocumentType(kQVDocumentTypeTitle); // not retimed: clone time less its offset
    auto* spy = new MediaSpy;
    scene().addRootNodeBefore(spy, nullptr);
    spy->setTimeOffset(frames(20));
    spy->setTimeExtent(KWTimeRange(frames(20), frames(60))); // frames 20 … 79
    QVCloneGenerator* c = clone("Clone");
    c->setSourceNode(spy);
    c->setTimeOffset(frames(10));
    c->setTimeExtent(KWTimeRange(frames(10), frames(100)));
    ASSERT_EQ(c->getSourceNode(), spy);

    // remapTokens: each time of the list becomes the source frame shown.
    struct Case {
        std::int64_t cloneFrame, sourceFrame;
    };
    // The source frame is the clone frame less 10 plus 20: 30 gives 40 and 69 gives 79. Frame 5
    // would give 15 and is raised to the first frame, 20; frame 200 would give 210 and is lowered
    // to the last, 79.
    const Case cases[] = {{30, 40}, {10, 20}, {5, 20}, {69, 79}, {200, 79}};
    std::vector<CMTime> times;
    for (const Case& k : cases)
        times.push_back(frames(k.cloneFrame));
    // The list is changed in place and keeps its length and order, which the comparison by index
    // below depends on. The return value 0 is the same for times that had to be held.
    EXPECT_EQ(c->remapTokens(times), 0);
    ASSERT_EQ(times.size(), std::size(cases));
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ(CMTimeCompare(times[i], frames(cases[i].sourceFrame)), 0) << cases[i].cloneFrame;

    QVRenderParams params;
    params.setTime(frames(30));
    FLFrameRequest request;
    // Emptied just before the calls under test, so that anything the spy noted while the scene was
    // being set up does not shift the expected positions.
    spy->calls.clear();
    spy->received.clear();
    spy->rates.clear();
    // Each entry pairs a request time with the times wanted for it. After remapping, the wanted
    // times 30 and 200 become 40 and 79, and 5 becomes 20, while the request times 30 and 31 stay
    // as they are.
    const QVTokenRequestList requests = {{frames(30), {frames(30), frames(200)}}, {frames(31), {frames(5)}}};
    EXPECT_EQ(c->eval(params), 11);
    EXPECT_EQ(c->openMedia(), 12);
    EXPECT_EQ(c->prerollBegin(params, request, 0.5, nullptr), 13);
    EXPECT_EQ(c->prerollEnd(params, request), 14);
    EXPECT_EQ(c->setRate(params, request, -1.0), 15);
    EXPECT_EQ(c->scheduleTokens(params, requests, request, nullptr), 16);
    EXPECT_EQ(c->hintTokensWillImage(params, requests, request), 17);
    EXPECT_EQ(c->getTokensImage(params, requests, request), 18);
    c->pruneTokensAtTime(frames(30), "scrubbed");
    c->pruneTokensExceptAtTime(frames(31), "kept");
    c->pruneAllTokens("closed");

    struct Seen {
        const char* what;
        CMTime time;
        const char* reason;
    };
    // One row per call, in the order made above. Operations that take render parameters must
    // arrive at frame 40, the source frame for clone frame 30; the pruning calls must arrive at 30
    // and 31, just as given.
    const Seen expected[] = {
        {"eval", frames(40), ""},           {"open", kCMTimeInvalid, ""},      {"prerollBegin", frames(40), ""},
        {"prerollEnd", frames(40), ""},     {"setRate", frames(40), ""},       {"schedule", frames(40), ""},
        {"hint", frames(40), ""},           {"image", frames(40), ""},         {"pruneAt", frames(30), "scrubbed"},
        {"pruneExcept", frames(31), "kept"}, {"pruneAll", kCMTimeInvalid, "closed"},
    };
    // An assertion rather than an expectation, because the loop below indexes both lists and must
    // not run past the end of a shorter one.
    ASSERT_EQ(spy->calls.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const MediaSpy::Call& got = spy->calls[i];
        EXPECT_EQ(got.what, expected[i].what) << i;
        // openMedia and pruneAllTokens carry no time and are noted with kCMTimeInvalid, so for
        // them the comparison is skipped and just the name and the reason are checked.
        if (CMTIME_IS_NUMERIC(expected[i].time)) {
            EXPECT_EQ(CMTimeCompare(got.time, expected[i].time), 0) << got.what;
        }
        EXPECT_EQ(got.reason, expected[i].reason) << got.what;
    }
    EXPECT_EQ(spy->rates, (std::vector<double>{0.5, -1.0}));

    // The three token lists: the request times kept, the wanted times remapped,
    // the caller's list untouched.
    ASSERT_EQ(spy->received.size(), 3u);
    for (const QVTokenRequestList& got : spy->received) {
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(CMTimeCompare(got[0].first, frames(30)), 0);
        EXPECT_EQ(CMTimeCompare(got[1].first, frames(31)), 0);
        ASSERT_EQ(got[0].second.size(), 2u);
        EXPECT_EQ(CMTimeCompare(got[0].second[0], frames(40)), 0);
        EXPECT_EQ(CMTimeCompare(got[0].second[1], frames(79)), 0);
        ASSERT_EQ(got[1].second.size(), 1u);
        EXPECT_EQ(CMTimeCompare(got[1].second[0], frames(20)), 0);
    }
    // The clone must remap a copy of the list. Were the caller's list altered, a second operation
    // with the same list would have its times remapped twice.
    EXPECT_EQ(CMTimeCompare(requests[0].second[1], frames(200)), 0);

    // Without a source nothing is forwarded and the answers are 0.
    spy->calls.clear();
    // The spy stays in the scene, but the clone's stored ID now leads to no node. The calls must
    // end in the clone, and the spy's list must remain empty.
    c->getSourceChannel().setValue(kCMTimeZero, 4242.0, false);
    ASSERT_EQ(c->getSourceNode(), nullptr);
    EXPECT_EQ(c->eval(params), 0);
    EXPECT_EQ(c->openMedia(), 0);
    EXPECT_EQ(c->prerollBegin(params, request, 1.0, nullptr), 0);
    EXPECT_EQ(c->scheduleTokens(params, requests, request, nullptr), 0);
    EXPECT_EQ(c->getTokensImage(params, requests, request), 0);
    c->pruneAllTokens("closed");
    EXPECT_TRUE(spy->calls.empty());
}

// Reading a clone marks both retime frame channels again, and once the
// project is loaded the clone's retiming is repaired: its keyed speed curve
// extrapolates as a retiming curve whatever the file said.
TEST_F(QVCloneGeneratorTest, ReadingMarksTheRetimeFramesAgainAndRepairsTheRetiming)
{
    QVElement* source = layer("Source", 25, 100);
    QVCloneGenerator* c = clone("Clone");
    c->setSourceNode(source);
    setSpeed(*c, 2.0);
    // The marks and the extrapolation setting are taken away before saving, so finding them on the
    // loaded clone means that loading restored them and did not merely read them back.
    c->getRetimeFrame()->setFlag(0x20000, false);
    c->getRetimeFrameCache()->setFlag(0x20000, false);
    Paramlink::setUseRetimingExtrapolation(*c->getRetimeFrame(), false);

    QVDocument& again = read(save(_document));
    auto* readClone = dynamic_cast<QVCloneGenerator*>(again.getScene()->getNode(c->getInstanceID()));
    ASSERT_NE(readClone, nullptr);
    EXPECT_NE(readClone->getRetimeFrame()->getFlags() & 0x20000, 0u);
    EXPECT_NE(readClone->getRetimeFrameCache()->getFlags() & 0x20000, 0u);
    ASSERT_NE(readClone->getRetimeFrame()->getCurve(), nullptr);
    // A curve with at least one keyframe must have survived the round trip, since the
    // extrapolation checked below is a property of that curve. The keys are there because the
    // speed was set through the retiming service.
    ASSERT_GT(readClone->getRetimeFrame()->getCurve()->getNumberOfKeyframes(), 0u);
    EXPECT_TRUE(Paramlink::useRetimingExtrapolation(*readClone->getRetimeFrame()));
}

// The retiming service finds all eight timing channels of a clone through
// the clone's examiner, and none in documents where clones are not retimed;
// retime sampling is not one of them.
TEST_F(QVCloneGeneratorTest, TheRetimingServiceFindsTheClonesTimingChannels)
{
    QVElement* source = layer("Source", 0, 100);
    QVCloneGenerator* c = clone("Clone");
    c->setSourceNode(source);
    auto* root = dynamic_cast<QVChannelObjectRoot*>(c->getRootChannel());
    using Util = QVRetimingUtil;
    for (QVDocumentType type : {kQVDocumentTypeComposition, kQVDocumentTypeTitle}) {
        SCOPED_TRACE(type);
        _document.setDocumentType(type);
        const bool retimed = type == kQVDocumentTypeComposition;
        struct Row {
            const char* what;
            QVChannel* found;
            QVChannel* own;
        };
        // Built anew in each round, after the document type is set, because both the service and
        // the accessors answer according to the present type.
        const Row rows[] = {
            {"time scale", Util::GetTimeScaleChannel(root), c->getTimeScale()},
            {"time reverse", Util::GetTimeReverseChannel(root), c->getTimeReverse()},
            {"time remap", Util::GetTimeRemapChannel(root), c->getTimeRemap()},
            {"retime frame", Util::GetRetimeFrameChannel(root), c->getRetimeFrame()},
            {"retime frame cache", Util::GetRetimeFrameCacheChannel(root), c->getRetimeFrameCache()},
            {"end condition", Util::GetEndConditionChannel(root), c->getEndCondition()},
            {"loop duration", Util::GetLoopDurationChannel(root), c->getLoopDuration()},
            {"duration cache", Util::GetDurationCacheChannel(root), c->getDurationCache()},
        };
        for (const Row& r : rows) {
            EXPECT_EQ(r.found, r.own) << r.what;
            // In the title document both sides of the first check are null and therefore equal.
            // This second check makes sure that null appears there and nowhere else.
            EXPECT_EQ(r.found != nullptr, retimed) << r.what;
        }
        EXPECT_EQ(Util::GetTimingGroupChannel(root), &c->getTimingFolder());
        EXPECT_EQ(Util::CanRetimeFull(root), retimed);
    }
}

// The small answers: no descendants, no input, its own manipulator; the
// source's pixel aspect ratio, screen-space answer and dimensions, and 1,
// false and 0 by 0 without a source.
TEST_F(QVCloneGeneratorTest, TheSmallAnswersFollowTheSource)
{
    QVElement* source = layer("Source", 0, 100);
    QVCloneGenerator* c = clone("Clone");
    EXPECT_FALSE(c->canHaveDescendants());
    EXPECT_FALSE(c->hasDescendants());
    EXPECT_EQ(c->numberOfDescendants(), 0u);
    EXPECT_EQ(c->getInput(), nullptr);
    // The clone is its own manipulator. The cast turns its pointer into the manipulator base type,
    // so that two pointers of the same type are compared.
    EXPECT_EQ(c->getObjectManipulator(), static_cast<QVObjectManipulator*>(c));
    EXPECT_EQ(c->getPixelAspectRatio(), 1.0);
    EXPECT_EQ(c->getPixelAspectRatioRN(), 1.0);
    EXPECT_FALSE(c->areEffectsAppliedInScreenSpace());
    // Starts at 5 by 5 so that the zeros expected without a source must have been written by the
    // call.
    float width = 5, height = 5;
    c->getDimensions(&width, &height, QVRenderState());
    EXPECT_EQ(width, 0.0f);
    EXPECT_EQ(height, 0.0f);

    c->setSourceNode(source);
    EXPECT_EQ(c->getPixelAspectRatio(), source->getPixelAspectRatio());
    EXPECT_EQ(c->getPixelAspectRatioRN(), source->getPixelAspectRatio());
    // The source is held as a QVElement pointer and the question is put through its image node
    // interface, hence the cast.
    EXPECT_EQ(c->areEffectsAppliedInScreenSpace(),
              dynamic_cast<QVImageNode*>(source)->areEffectsAppliedInScreenSpace());
    float sw = -1, sh = -1;
    source->getDimensions(&sw, &sh, QVRenderState());
    c->getDimensions(&width, &height, QVRenderState());
    EXPECT_EQ(width, sw);
    EXPECT_EQ(height, sh);
}

// With effects the bounds are the first effect's, asked at the source time
// the clone shows; only a group source has its crop and pin left out of that
// question. Without effects they are the clone's image bounds.
TEST_F(QVCloneGeneratorTest, BoundsWithEffectsAreTheFirstEffectsAtTheRemappedTime)
{
    _document.setDocumentType(kQVDocumentTypeTitle); // not retimed: clone time less its offset
    QVElement* source = layer("Source", 20, 60);
    QVCloneGenerator* c = clone("Clone");
    c->setSourceNode(source);
    c->setTimeOffset(frames(10));
    c->setTimeExtent(KWTimeRange(frames(10), frames(100)));
    QVRenderState state;
    // Clone frame 30 is 20 frames into the clone, so the effect must be asked at source frame 20 +
    // 20 = 40.
    state.setTime(frames(30));
    KWRect<double> plain, withEffects;
    c->getImageBounds(&plain, state);
    c->getImageBoundsWithEffects(&withEffects, state);
    EXPECT_EQ(withEffects, plain) << rectText(withEffects);

    auto* effect = new BoundsEffect();
    c->addEffect(effect, nullptr);
    ASSERT_TRUE(c->hasEnabledEffects());
    // The layer is cropped and pinned on purpose: the flags must still reach the effect switched
    // on, which sets this case apart from the group below.
    source->setCrop(true);
    source->setFourCorner(true);
    c->getImageBoundsWithEffects(&withEffects, state);
    EXPECT_EQ(withEffects, KWRect<double>(1, 2, 3, 4)) << rectText(withEffects);
    ASSERT_EQ(effect->times.size(), 1u);
    EXPECT_EQ(CMTimeCompare(effect->times[0], frames(40)), 0);
    EXPECT_TRUE(effect->crops[0]) << "a cropped layer source leaves the flag as asked";
    EXPECT_TRUE(effect->pins[0]);

    auto* group = make<QVGroup>("QVGroup_Factory", "Group");
    scene().addRootNodeBefore(group, nullptr);
    group->setTimeOffset(frames(20));
    group->setTimeExtent(KWTimeRange(frames(20), frames(60)));
    c->setSourceNode(group);
    // The timing is set once more because naming a new source takes over that source's timing.
    // With the offset at 10 again, the expected frame stays 40.
    c->setTimeOffset(frames(10));
    c->setTimeExtent(KWTimeRange(frames(10), frames(100)));
    struct Case {
        bool crop, pin;
    };
    // The four combinations show that the two flags are independent: a crop switches off only the
    // crop flag and a pin only the pin flag.
    for (const Case& k : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        group->setCrop(k.crop);
        group->setFourCorner(k.pin);
        effect->times.clear();
        effect->crops.clear();
        effect->pins.clear();
        c->getImageBoundsWithEffects(&withEffects, state);
        ASSERT_EQ(effect->times.size(), 1u);
        EXPECT_EQ(CMTimeCompare(effect->times[0], frames(40)), 0);
        EXPECT_EQ(effect->crops[0], !k.crop) << "crop " << k.crop << " pin " << k.pin;
        EXPECT_EQ(effect->pins[0], !k.pin) << "crop " << k.crop << " pin " << k.pin;
    }
}
