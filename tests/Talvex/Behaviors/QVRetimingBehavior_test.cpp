// The retiming behaviour base on an image element: attaching its one curve
// node, the copy rules, where it may go, and its start and end in the
// retime-frame channel's local time.

#include "BehaviorTestKit.h"

#include <Talvex/Behaviors/QVRetimingBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLTestClip.h>
#include <paramlink/QVChannel.h>
#include <kernwell/IntervalSet.h>
#include <paramlink/QVCurveNodeParam.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qvretimingbehaviortest {

// One frame at the document's 30 fps. The tests build their times from it through frames(), so
// frames(30) is one second.
const CMTime kFrame = CMTimeMake(1, 30);

// Takes fractions and negatives as well as whole counts: frames(0.5) is a sixtieth of a second and
// frames(-60) is two seconds before zero.
CMTime frames(double n)
{
    return CMTimeMultiplyByFloat64(kFrame, n);
}

/// An image element over 300 frames of footage in a 30 fps document.
class QVRetimingBehaviorBase : public behtest::BehaviorFixture {
protected:
    // Builds the element in the order the tests rely on: footage in the scene, clip on the
    // footage, element in the scene, footage on the element, then its timing and default retiming
    // state. The element is therefore already in a scene when a test adds a behaviour, and
    // attachment can happen at once.
    QVRetimingBehaviorBase()
    {
        auto* footage = new QVFootage(nullptr, "movie", 0);
        scene().addRootNodeBefore(footage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/base.mov")));
        // 300 frames of one thirtieth of a second: ten seconds of media, the same length as the
        // extent given to the element below.
        clip->setVideo(64, 48, 300, kFrame);
        footage->setClip(clip);
        element = dynamic_cast<QVImageElement*>(
            _app.createSceneNode(behtest::builtInClass("QVImageElement_Factory"), KWString("element"), 0));
        scene().addRootNodeBefore(element, nullptr);
        element->setFootage(footage, false, 0);
        QVChannelObjectRoot* root = element->getRootChannel();
        root->setTimeOffset(frames(-60), true);
        // The extent is in scene time and covers scene frames -60 to 239. With the offset of -60
        // those are local frames 0 to 299.
        root->setTimeExtent(KWTimeRange(frames(-60), frames(300)), true);
        QVRetimingUtil::SetDefaultRetimingState(root);
    }
    QVChannel* retimeFrame() const { return QVRetimingUtil::GetRetimeFrameChannel(element->getRootChannel()); }
    // The caller owns the result until addBehavior takes it over. Tests that never attach it hold
    // it in a unique_ptr, and one that removes it again deletes it by hand.
    QVRetimingBehavior* make()
    {
        return dynamic_cast<QVRetimingBehavior*>(
            _app.createBehavior(behtest::builtInClass("QVRetimingBehavior_Factory")));
    }

    QVImageElement* element = nullptr;
};

TEST_F(QVRetimingBehaviorBase, AttachesOneNodeOnceAndCopiesStartUnattached)
{
    QVRetimingBehavior* behavior = make();
    ASSERT_NE(behavior, nullptr);
    ASSERT_TRUE(behavior->canAddToSceneNode(element));
    element->addBehavior(behavior, nullptr);
    EXPECT_TRUE(behavior->isRetimingNodeAdded());
    // The duration comes from the clip's frames. It reads kCMTimeZero for as long as nothing is
    // attached, so it doubles as a check of the attachment.
    EXPECT_EQ(behavior->getFrameDuration(), kFrame);
    EXPECT_EQ(retimeFrame()->getNumberOfCurveProcessingNodes(), 1u);
    // Added again: still one node.
    behavior->didAddToNode(element);
    // The two notices are separate routes to attaching: being added to a node, and that node
    // entering a scene. Both may arrive for one behaviour, and a second curve node would apply the
    // retiming twice.
    behavior->didAddSceneNodeToScene(&scene());
    EXPECT_EQ(retimeFrame()->getNumberOfCurveProcessingNodes(), 1u);

    // The curve node in the channel belongs to the original. A copy that took over the flag would
    // claim a node that was never put there for it.
    QVRetimingBehavior copy(*behavior, 0);
    EXPECT_FALSE(copy.isRetimingNodeAdded());
    EXPECT_EQ(copy.getFrameDuration(), kCMTimeZero);
    // Assignment leaves the attachment as it is.
    static_cast<QVBehavior&>(copy) = *behavior;
    EXPECT_FALSE(copy.isRetimingNodeAdded());
    // The other direction matters as much: assigning from an unattached behaviour must not clear
    // the flag or the frame duration while the node is still in the channel.
    static_cast<QVBehavior&>(*behavior) = copy;
    EXPECT_TRUE(behavior->isRetimingNodeAdded());
    EXPECT_EQ(behavior->getFrameDuration(), kFrame);
}

TEST_F(QVRetimingBehaviorBase, OffsetAndEndInTheRetimeFramesLocalTime)
{
    QVRetimingBehavior* behavior = make();
    ASSERT_NE(behavior, nullptr);
    element->addBehavior(behavior, nullptr);
    // The offset is start + 60, and the end is the last frame covered, not the one after it: start
    // + 60 + duration - 1. Start 0 with 30 frames gives 60 and 60 + 30 - 1 = 89; a single frame at
    // 10 gives 70 for both.
    struct Case {
        double start, duration; // scene frames
        double offsetFrames, endFrames;
    };
    // The element's time offset is −60 frames: scene frame 0 is local 60.
    const Case cases[] = {{0, 30, 60, 89}, {10, 1, 70, 70}, {-60, 300, 0, 299}};
    for (const Case& c : cases) {
        behavior->getRootChannel()->setTimeExtent(KWTimeRange(frames(c.start), frames(c.duration)), true);
        EXPECT_EQ(behavior->getOffsetTime(), frames(c.offsetFrames)) << c.start;
        EXPECT_EQ(behavior->getEndTime(), frames(c.endFrames)) << c.start;
        EXPECT_DOUBLE_EQ(behavior->getOffsetFrames(), c.offsetFrames) << c.start;
        EXPECT_DOUBLE_EQ(behavior->getEndFrames(), c.endFrames) << c.start;
    }
}

TEST_F(QVRetimingBehaviorBase, AnAttachedBehaviourFreesTheObjectsLength)
{
    QVChannelObjectRoot* root = element->getRootChannel();
    EXPECT_EQ(QVRetimingUtil::GetRetimeNaturalDurationFlags(root), 0u);
    element->addBehavior(make(), nullptr);
    // The 6 contains the 4 that the end condition gives by itself further down, so the attached
    // behaviour accounts for that bit as well as for the 2.
    EXPECT_EQ(QVRetimingUtil::GetRetimeNaturalDurationFlags(root), 6u);
    // With the node's behaviours switched off, only the end condition counts.
    element->setFlags(element->getFlags() | kQVSceneNodeBehaviorsOff);
    EXPECT_EQ(QVRetimingUtil::GetRetimeNaturalDurationFlags(root), 0u);
    // With the behaviours still off, the bit that comes back can only be due to the end condition
    // channel.
    QVRetimingUtil::GetEndConditionChannel(root)->setValue(kCMTimeZero, 1.0, false);
    EXPECT_EQ(QVRetimingUtil::GetRetimeNaturalDurationFlags(root), 4u);
}

TEST_F(QVRetimingBehaviorBase, NeedsEveryChannelOfFullRetiming)
{
    // The behaviour is only asked and never added, so the unique_ptr keeps ownership throughout.
    std::unique_ptr<QVRetimingBehavior> behavior(make());
    ASSERT_NE(behavior, nullptr);
    EXPECT_TRUE(behavior->canAddToSceneNode(element));
    // A layer has no retiming channels at all.
    EXPECT_FALSE(behavior->canAddToSceneNode(layer()));
}

/// Records what the batch solve hands each sample and doubles the value.
class RecordingRetime : public QVRetimingBehavior {
public:
    RecordingRetime() : QVRetimingBehavior(nullptr, KWString("recording"), 0) {}
    using QVRetimingBehavior::solveNode;
    // Declaring this overload hides the base class's batch solveNode by name. The using
    // declaration above brings it back, and recording.solveNode(5, param) needs it to compile.
    double solveNode(unsigned index, const CMTime& t, double extra, double value) override
    {
        calls.push_back(Call{index, t, extra, value});
        // Doubling marks the values that really passed through this override; a batch solve that
        // merely copied its input would fail the comparison.
        return 2 * value;
    }
    struct Call {
        unsigned index;
        CMTime time;
        double extra;
        double value;
    };
    std::vector<Call> calls;
};

TEST_F(QVRetimingBehaviorBase, TheBatchSolveWalksTheSamplesThroughThePerSampleSolve)
{
    std::unique_ptr<QVRetimingBehavior> plain(make());
    ASSERT_NE(plain, nullptr);
    // The plain class lets every value through, in place or not.
    std::vector<double> in{3.0, 4.5, -1.0, 12.0};
    // -99 occurs nowhere in the input, so a sample that was not written shows up in the
    // comparison.
    std::vector<double> out(4, -99.0);
    QVCurveNodeParam param;
    param.outputStart = frames(10);
    param.outputStep = frames(1);
    param.outputCount = 4;
    param.output = out.data();
    param.input = in.data();
    param.evalArg = 7;
    plain->solveNode(0, param);
    EXPECT_EQ(out, in);
    // A count of 0 writes nothing.
    std::fill(out.begin(), out.end(), -99.0);
    param.outputCount = 0;
    plain->solveNode(0, param);
    EXPECT_EQ(out, std::vector<double>(4, -99.0));

    // A subclass's own per-sample solve is called for each sample, at the
    // output start plus i steps, with 0.0 as its first value.
    RecordingRetime recording;
    // The rest of param carries over, including the separate input and output arrays. Three of the
    // four samples are solved this time, two frames apart: at frames 10, 12 and 14.
    param.outputCount = 3;
    param.outputStart = frames(10);
    param.outputStep = frames(2);
    recording.solveNode(5, param);
    ASSERT_EQ(recording.calls.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recording.calls[i].index, 5u);
        EXPECT_EQ(recording.calls[i].time, frames(10.0 + 2.0 * double(i))) << i;
        EXPECT_EQ(recording.calls[i].extra, 0.0) << i;
        EXPECT_EQ(recording.calls[i].value, in[i]) << i;
        EXPECT_EQ(out[i], 2 * in[i]) << i;
    }
}

TEST_F(QVRetimingBehaviorBase, TheNeededInputIsTheOutputRunAndTheQueriesAreTheIdentity)
{
    std::unique_ptr<QVRetimingBehavior> behavior(make());
    ASSERT_NE(behavior, nullptr);
    std::vector<double> out(6, 0.0);
    QVCurveNodeParam param;
    param.outputStart = frames(3);
    param.outputStep = frames(0.5);
    param.outputCount = 6;
    param.output = out.data();
    // Only the output half of param has been filled in. The call derives the input half from it:
    // same start, step and count, and the same array.
    behavior->getNeededRange(0, &param);
    EXPECT_EQ(param.inputStart, frames(3));
    EXPECT_EQ(param.inputStep, frames(0.5));
    EXPECT_EQ(param.inputCount, 6u);
    EXPECT_EQ(param.input, out.data()) << "one array: the solve reads and writes in place";
    EXPECT_FALSE(param.inputOnOutputTimes) << "the needed run's flag is cleared";

    EXPECT_EQ(behavior->getNeededTime(frames(17)), frames(17));
    EXPECT_TRUE(behavior->isPointToPoint());
    EXPECT_FALSE(behavior->isRemappingTime());
    EXPECT_EQ(behavior->getBehavior(), behavior.get());
    // The value comes back unchanged whatever the time, which is why the needed input can be
    // exactly the output run.
    EXPECT_EQ(behavior->solveNode(0, frames(4), 0.0, 41.5), 41.5);

    // The plain class maps no frame positions.
    Chronalg::IntervalSet<double> in;
    in.insert(Chronalg::IntervalSet<double>::Interval{1.0, 25.0});
    Chronalg::IntervalSet<double> shown;
    behavior->getOutputValues(in, shown);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(QVRetimingBehaviorBase, AttachesWhenItsNodeEntersASceneAndLetsGoWhenRemoved)
{
    auto* footage = new QVFootage(nullptr, "later", 0);
    scene().addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/later.mov")));
    clip->setVideo(64, 48, 100, kFrame);
    footage->setClip(clip);
    // Created but deliberately not added to the scene, so that adding the behaviour and entering
    // the scene can be observed as two steps.
    auto* outside = dynamic_cast<QVImageElement*>(
        _app.createSceneNode(behtest::builtInClass("QVImageElement_Factory"), KWString("outside"), 0));
    ASSERT_NE(outside, nullptr);
    outside->setFootage(footage, false, 0);
    QVRetimingBehavior* behavior = make();
    ASSERT_NE(behavior, nullptr);
    // Not in a scene yet: nothing attached.
    outside->addBehavior(behavior, nullptr);
    EXPECT_FALSE(behavior->isRetimingNodeAdded());
    EXPECT_EQ(behavior->getFrameDuration(), kCMTimeZero);
    // In the scene: the node joins the retime-frame channel.
    scene().addRootNodeBefore(outside, nullptr);
    EXPECT_TRUE(behavior->isRetimingNodeAdded());
    EXPECT_EQ(behavior->getFrameDuration(), kFrame);
    // Fetched before the removal, so the count afterwards is read from the very channel the node
    // had joined.
    QVChannel* frame = QVRetimingUtil::GetRetimeFrameChannel(outside->getRootChannel());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getNumberOfCurveProcessingNodes(), 1u);

    // Removed: the flag is down and the channel has no node left.
    outside->removeBehavior(behavior);
    EXPECT_FALSE(behavior->isRetimingNodeAdded());
    EXPECT_EQ(frame->getNumberOfCurveProcessingNodes(), 0u);
    // Removal hands the behaviour back to the caller, so the test has to delete it.
    delete behavior;
}

} // namespace qvretimingbehaviortest
