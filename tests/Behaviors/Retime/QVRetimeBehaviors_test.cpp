// The retime behaviours on an image element showing a 300-frame test movie
// in a 30 fps scene: which media frame the element's retime-frame channel
// gives at each local frame, through the channel's own sample path and
// through the behaviours' batch requests, with defaults, the enabled rule,
// Hold Frame's clipped queries, the large-request limits, removal and
// concurrent evaluation.

#include "../BasicMotion/BasicMotionTestKit.h"

#include <Behaviors/Retime/QVFlashFrameRetimeBehavior.h>
#include <Behaviors/Retime/QVHoldFrameBehavior.h>
#include <Behaviors/Retime/QVLoopRetimeBehavior.h>
#include <Behaviors/Retime/QVPingPongRetimeBehavior.h>
#include <Behaviors/Retime/QVReplayRetimeBehavior.h>
#include <Behaviors/Retime/QVReverseLoopRetimeBehavior.h>
#include <Behaviors/Retime/QVReverseRetimeBehavior.h>
#include <Behaviors/Retime/QVScrubRetimeBehavior.h>
#include <Behaviors/Retime/QVSetSpeedRetimeBehavior.h>
#include <Behaviors/Retime/QVStrobeRetimeBehavior.h>
#include <Behaviors/Retime/QVStutterRetimeBehavior.h>

#include <Talvex/Application/Factories/QVRetimingBehavior_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <chronalg/Chronalg.h>
#include <footloom/FLTestClip.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveNodeParam.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace bhretimetest {
namespace {

using namespace bhmotiontest;

// One frame of both the scene and the movie. Times built as whole multiples of it are exact
// fractions, so frame numbers carry no rounding.
const CMTime kFrame = CMTimeMake(1, 30);

// Scene, footage and image element shared by the tests below. Without a behaviour local frame f
// shows media frame f + 1, which is the baseline each test measures against.
class RetimeFixture : public BasicMotionFixture {
public:
    // The clip goes to the footage before the footage goes to the element, and the element has its
    // place in time before its default retiming state is set, so each step finds what it builds on
    // already there.
    RetimeFixture()
    {
        _footage = new QVFootage(nullptr, "movie", 7001);
        scene().addRootNodeBefore(_footage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/retime.mov")));
        // 300 frames, the same length as the element's extent set below; the removal test relies
        // on the two being equal.
        clip->setVideo(64, 48, 300, kFrame);
        _footage->setClip(clip);
        _element = dynamic_cast<QVImageElement*>(
            _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("element"), 0));
        scene().addRootNodeBefore(_element, nullptr);
        _element->setFootage(_footage, false, 0);
        // With no offset, scene time and the element's local time agree, so a behaviour applied at
        // frame 10 also starts at local frame 10. The Set Speed test changes this on purpose.
        root()->setTimeOffset(kCMTimeZero, true);
        root()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMultiply(kFrame, 300)), true);
        QVRetimingUtil::SetDefaultRetimingState(root());
        settle();
    }
    QVChannelObjectRoot* root() const { return dynamic_cast<QVChannelObjectRoot*>(_element->getRootChannel()); }
    // The channel the behaviours act on; reading it goes through whatever retiming behaviours the
    // element has.
    QVChannelDouble* retimeFrame() const { return _element->getRetimeFrame(); }
    /// The retime frame (media frames counted from 1) at local frame f.
    double shown(double f) const { return retimeFrame()->getValueAsDouble(CMTimeMultiplyByFloat64(kFrame, f)); }
    /// A behaviour of `factory` on the element over frames [10, 30).
    template <class B> B* retime(QVBehaviorFactory* factory, double start = 10, double frames = 20)
    {
        // The arguments are a start and a length: the defaults give first frame 10 and last frame
        // 29.
        return apply<B>(factory, start, frames, _element);
    }
    /// A batch request of `count` samples from local frame `first` one
    /// frame apart, through getNeededRange, with the input filled from the
    /// default curve (frame + 1), then solveNode.
    std::vector<double> batch(QVRetimingBehavior* b, double first, std::uint32_t count, CMTime step = kFrame)
    {
        // Filled with -1, which no expected result equals, as media frames count from 1: a sample
        // that solveNode leaves unwritten shows up at once.
        std::vector<double> out(count, -1.0);
        QVCurveNodeParam p;
        // The first sample may lie between two frames, hence the multiplication by a double.
        p.outputStart = CMTimeMultiplyByFloat64(kFrame, first);
        p.outputStep = step;
        p.outputCount = count;
        p.output = out.data();
        QVSingleChanBehaviorIF::setInPlaceRange(&p);
        // Turns the output request into the input the behaviour needs. It may put a buffer of its
        // own in p.input, and then sets ownsInput to hand that buffer to the caller.
        b->getNeededRange(0, &p);
        // Taken over before solveNode, which still reads from it, and freed on return.
        std::unique_ptr<double[]> owned(p.ownsInput ? p.input : nullptr);
        // Stands in for the curve below the behaviour: an input run starting at frame 14 with a
        // step of one frame is filled with 15, 16, 17 and so on. If input and output are the same
        // array nothing is filled, and the -1 entries stay for solveNode to overwrite.
        if (p.input != p.output)
            for (std::uint32_t i = 0; i < p.inputCount; ++i)
                p.input[i] = Chronalg::timeToFrames(p.inputStart, kFrame) +
                             i * Chronalg::timeToFrames(p.inputStep, kFrame) + 1;
        b->solveNode(0, p);
        return out;
    }

    // Raw pointers to nodes placed in the scene; the tests never delete them.
    QVFootage* _footage = nullptr;
    QVImageElement* _element = nullptr;
};

// One behaviour with its settings, paired with the mapping it has to produce. Both are functions,
// so that a case is built just when the test reaches it.
struct MappingCase {
    const char* name;
    // Adds the behaviour to the fixture's element and hands it back; the caller removes and
    // deletes it.
    std::function<QVRetimingBehavior*(RetimeFixture&)> make;
    std::function<double(double)> map; // local frame → media frame from 0
};

// Adds nothing; it gives the mapping test a suite name of its own.
class RetimeMappings : public RetimeFixture {};

// First and last frame of the default extent, both inclusive: 10 + 20 - 1 = 29. Passing 30 as the
// end would shift each mapping that counts from the end.
constexpr double kO = 10, kE = 29;

// The expected values come from Chronalg's own functions, so the test proves that the behaviours
// pass the right extent and settings to these mappings, not that the mappings themselves are
// right.
std::vector<MappingCase> mappingCases()
{
    using namespace Chronalg;
    return {
        {"hold 4",
         [](RetimeFixture& f) {
             // Worked through: each frame of the extent shows 10 + 4 = 14 counted from 0, so the
             // channel gives 15.
             auto* b = f.retime<QVHoldFrameBehavior>(QVHoldFrameBehavior_Factory::_instance);
             b->getHoldOffsetChannel()->setValue(kCMTimeZero, 4);
             return b;
         },
         [](double l) { return hold(l, kO, kE, 4); }},
        {"loop 6",
         [](RetimeFixture& f) {
             // 20 frames hold three runs of 6 and two frames more, so the extent ends in the
             // middle of a run.
             auto* b = f.retime<QVLoopRetimeBehavior>(QVLoopRetimeBehavior_Factory::_instance);
             b->getLoopDurationChannel()->setValue(kCMTimeZero, 6);
             return b;
         },
         [](double l) { return loop(l, kO, kE, 6); }},
        {"reverse loop 6",
         [](RetimeFixture& f) {
             auto* b = f.retime<QVReverseLoopRetimeBehavior>(QVReverseLoopRetimeBehavior_Factory::_instance);
             b->getLoopDurationChannel()->setValue(kCMTimeZero, 6);
             return b;
         },
         [](double l) { return reverseLoop(l, kO, kE, 6); }},
        {"ping pong 5",
         [](RetimeFixture& f) {
             // 5 divides the 20 frames evenly, so here the extent ends together with a run.
             auto* b = f.retime<QVPingPongRetimeBehavior>(QVPingPongRetimeBehavior_Factory::_instance);
             b->getDurationChannel()->setValue(kCMTimeZero, 5);
             return b;
         },
         [](double l) { return pingPong(l, kO, kE, 5); }},
        {"strobe 4",
         [](RetimeFixture& f) {
             auto* b = f.retime<QVStrobeRetimeBehavior>(QVStrobeRetimeBehavior_Factory::_instance);
             b->getDurationChannel()->setValue(kCMTimeZero, 4);
             return b;
         },
         [](double l) { return strobe(l, kO, kE, 4); }},
        {"reverse",
         [](RetimeFixture& f) { return f.retime<QVReverseRetimeBehavior>(QVReverseRetimeBehavior_Factory::_instance); },
         [](double l) { return reverse(l, kO, kE); }},
        {"replay item 0",
         [](RetimeFixture& f) {
             // A start time of 3 lies before the behaviour's first frame, 10, so a mix-up of the
             // two would show.
             auto* b = f.retime<QVReplayRetimeBehavior>(QVReplayRetimeBehavior_Factory::_instance);
             b->getStartTimeChannel()->setValue(kCMTimeZero, 3);
             return b;
         },
         [](double l) { return replay(l, kO, StartFrom::kStartTime, 3); }},
        {"replay item 1",
         [](RetimeFixture& f) {
             auto* b = f.retime<QVReplayRetimeBehavior>(QVReplayRetimeBehavior_Factory::_instance);
             b->getStartTimeChannel()->setValue(kCMTimeZero, 3);
             // The same start time as the case before; just the meaning of the setting changes.
             b->getStartFromChannel()->setValue(kCMTimeZero, 1);
             return b;
         },
         [](double l) { return replay(l, kO, StartFrom::kBeforeStartTime, 3); }},
        {"replay item 2 counts as 0",
         [](RetimeFixture& f) {
             auto* b = f.retime<QVReplayRetimeBehavior>(QVReplayRetimeBehavior_Factory::_instance);
             b->getStartTimeChannel()->setValue(kCMTimeZero, 3);
             // A value past the two known items must not reach the mapping as it is: the expected
             // result is that of item 0.
             b->getStartFromChannel()->setValue(kCMTimeZero, 2);
             return b;
         },
         [](double l) { return replay(l, kO, StartFrom::kStartTime, 3); }},
        {"scrub item 1, keyed offset",
         [](RetimeFixture& f) {
             auto* b = f.retime<QVScrubRetimeBehavior>(QVScrubRetimeBehavior_Factory::_instance);
             // The keys reach 40, past the last frame 29, to show where the offset is read: at
             // local frame 35 the expected offset is 29, its value at the last frame, not 35.
             linearKeys(b->getOffsetChannel(), {{0, 0}, {40, 40}}); // offset(l) = l
             b->getOffsetFromChannel()->setValue(kCMTimeZero, 1);
             return b;
         },
         [](double l) { return scrub(l, kO, kE, l > kE ? kE : l, OffsetFrom::kCurrentFrame); }},
        {"scrub item 0",
         [](RetimeFixture& f) {
             auto* b = f.retime<QVScrubRetimeBehavior>(QVScrubRetimeBehavior_Factory::_instance);
             // A negative constant, so the result also has to be right for frames before the
             // starting point.
             b->getOffsetChannel()->setValue(kCMTimeZero, -5);
             return b;
         },
         [](double l) { return scrub(l, kO, kE, -5, OffsetFrom::kStart); }},
    };
}

TEST_F(RetimeMappings, TheRetimeFrameFollowsEachMappingOnBothPaths)
{
    // The cases share one element, which is why each one ends by removing its behaviour and
    // checking that the element is back to normal.
    for (const MappingCase& c : mappingCases()) {
        SCOPED_TRACE(c.name);
        QVRetimingBehavior* b = c.make(*this);
        ASSERT_TRUE(b->isRetimingNodeAdded());
        ASSERT_EQ(b->getRetimeFrameChannel(), retimeFrame());
        // The end is the last frame inside the extent, 29, not the frame after it.
        EXPECT_EQ(b->getOffsetFrames(), kO);
        EXPECT_EQ(b->getEndFrames(), kE);
        // Sixty frames from 0 cover the ten before the behaviour, its own twenty and thirty after
        // it.
        const std::vector<double> batched = batch(b, 0, 60);
        for (int f = 0; f < 60; ++f) {
            // The mappings count media frames from 0 and the channel from 1, hence the added 1.
            // The first wrong frame ends the test instead of repeating the same fault sixty times.
            ASSERT_DOUBLE_EQ(shown(f), c.map(f) + 1) << "sample path at " << f;
            ASSERT_DOUBLE_EQ(batched[f], c.map(f) + 1) << "batch at " << f;
        }
        // Between two frames just the sample path is asked, as the batch above steps in whole
        // frames.
        EXPECT_DOUBLE_EQ(shown(12.5), c.map(12.5) + 1);
        // Removing hands the behaviour back without deleting it, so the test deletes it itself,
        // and in that order.
        _element->removeBehavior(b);
        delete b;
        settle();
        // 15 + 1: nothing of the removed behaviour is left for the next case.
        EXPECT_DOUBLE_EQ(shown(15), 16.0);
    }
}

TEST_F(RetimeFixture, ARetimeBehaviourOfTheBundleRetimesTheElementForItsTracks)
{
    // The bundle's factories are tied to the retiming behaviours' kind by
    // their parent identifier only.
    ASSERT_EQ(dynamic_cast<QVRetimingBehavior_Factory*>(QVHoldFrameBehavior_Factory::_instance), nullptr);
    // The kind has to be found through the identifier, since the cast above proves that the C++
    // type can't tell.
    ASSERT_TRUE(QVHoldFrameBehavior_Factory::_instance->isKindOfClass(kQVRetimingBehaviorClassID));
    // Makes the present hash the reference that hasBeenRetimedFromLastHash compares with.
    _element->resetRetimingHashToCurrent();
    ASSERT_FALSE(_element->hasBeenRetimedFromLastHash());
    // Kept for the last line of the test, which expects exactly this value again.
    const KWHash128 plain = _element->getRetimingHash();

    auto* hold = retime<QVHoldFrameBehavior>(QVHoldFrameBehavior_Factory::_instance);
    EXPECT_NE(_element->getRetimingHash(), plain) << "adding Hold Frame retimes the clip";
    EXPECT_TRUE(_element->hasBeenRetimedFromLastHash());

    // Moves the reference to the state with Hold Frame in place, so the next difference can come
    // from the changed setting alone.
    _element->resetRetimingHashToCurrent();
    const KWHash128 held = _element->getRetimingHash();
    hold->getHoldOffsetChannel()->setValue(kCMTimeZero, 7);
    EXPECT_NE(_element->getRetimingHash(), held) << "the behaviour's settings enter the hash";
    EXPECT_TRUE(_element->hasBeenRetimedFromLastHash());

    _element->removeBehavior(hold);
    delete hold;
    // The hash depends on what retimes the element now, not on what was done to it before.
    EXPECT_EQ(_element->getRetimingHash(), plain);
}

TEST_F(RetimeFixture, DisabledBehavioursPassThrough)
{
    auto* b = retime<QVHoldFrameBehavior>(QVHoldFrameBehavior_Factory::_instance);
    b->getHoldOffsetChannel()->setValue(kCMTimeZero, 4);
    b->disable(false);
    // The output is loaded with values that no mapping would give, so their survival proves that
    // nothing was written.
    std::vector<double> out{7, 8, 9};
    QVCurveNodeParam p;
    p.outputStart = CMTimeMultiply(kFrame, 12);
    p.outputStep = kFrame;
    p.outputCount = 3;
    p.output = out.data();
    // A disabled behaviour asks for exactly what was requested, in the caller's own array: no
    // buffer to free, the same count, start and step.
    b->getNeededRange(0, &p);
    EXPECT_EQ(p.input, p.output);
    EXPECT_FALSE(p.ownsInput);
    EXPECT_EQ(p.inputCount, 3u);
    EXPECT_EQ(CMTimeCompare(p.inputStart, p.outputStart), 0);
    EXPECT_EQ(CMTimeCompare(p.inputStep, p.outputStep), 0);
    b->solveNode(0, p);
    EXPECT_EQ(out, (std::vector<double>{7, 8, 9}));
    // The single-time query has to agree with the batch: frame 15 needs frame 15.
    EXPECT_EQ(CMTimeCompare(b->getNeededTime(CMTimeMultiply(kFrame, 15)), CMTimeMultiply(kFrame, 15)), 0);
    EXPECT_DOUBLE_EQ(shown(15), 16.0);
    b->enable(false);
    // Enabled again, it holds 10 + 4 = 14, which the channel gives as 15; the 16 above was the
    // untouched frame. The setting survived being disabled.
    EXPECT_DOUBLE_EQ(shown(15), 15.0);
}

TEST_F(RetimeFixture, NewBehavioursHaveTheirDefaultsAndIdentifiers)
{
    // One row per setting, so a behaviour with several settings has several rows; the factory says
    // which behaviour to make.
    struct Row {
        QVBehaviorFactory* factory;
        std::uint32_t id;
        const char* key; ///< the name's key in the string table
        double value;
        bool hud;
        bool keyframable;
        // Limits and slider range; NaN for an enumeration.
        double min = NAN, max = NAN, sliderMin = NAN, sliderMax = NAN;
    };
    // The largest finite float held in a double; channels without a real limit are expected to
    // report it with either sign.
    const double big = 3.4028234663852886e38; // an unbounded limit
    // Enumerations end after the keyframe column and have no range to check. Flash Frame's Frame
    // Range and Duration have a slider from 0 though their minimum is 1, so limits and slider need
    // separate columns.
    const Row rows[] = {
        {QVHoldFrameBehavior_Factory::_instance, 200, "Hold Frame Offset", 0, true, false, -big, big, -100, 100},
        {QVLoopRetimeBehavior_Factory::_instance, 200, "Loop Retime Loop Duration", 30, true, false, 1, big, 1, 100},
        {QVReverseLoopRetimeBehavior_Factory::_instance, 200, "Reverse Loop Retime Loop Duration", 30, true, false, 1, big, 1, 100},
        {QVPingPongRetimeBehavior_Factory::_instance, 200, "Ping Pong Retime Duration", 30, true, false, 1, big, 1, 100},
        {QVStrobeRetimeBehavior_Factory::_instance, 200, "Strobe Retime Strobe Duration", 5, true, false, 1, big, 1, 100},
        {QVReplayRetimeBehavior_Factory::_instance, 200, "Replay Retime Start From", 0, true, false},
        {QVReplayRetimeBehavior_Factory::_instance, 201, "Replay Retime Start Time", 1, true, false, -big, big, -100, 100},
        {QVScrubRetimeBehavior_Factory::_instance, 200, "Scrub Retime Frame Offset", 0, true, true, -big, big, -100, 100},
        {QVScrubRetimeBehavior_Factory::_instance, 201, "Scrub Retime Offset From", 0, true, false},
        {QVSetSpeedRetimeBehavior_Factory::_instance, 200, "Set Speed Retime Speed", 50, false, true, 0, big, 0, 700},
        {QVSetSpeedRetimeBehavior_Factory::_instance, 201, "Set Speed Retime Ease In Time", 20, false, false, 0, big, 0, 100},
        {QVSetSpeedRetimeBehavior_Factory::_instance, 202, "Set Speed Retime Ease In Curve", 50, false, false, 0, 100, 0, 100},
        {QVSetSpeedRetimeBehavior_Factory::_instance, 203, "Set Speed Retime Ease Out Time", 20, false, false, 0, big, 0, 100},
        {QVSetSpeedRetimeBehavior_Factory::_instance, 204, "Set Speed Retime Ease Out Curve", 50, false, false, 0, 100, 0, 100},
        {QVStutterRetimeBehavior_Factory::_instance, 200, "Stutter Retime Stutter Amount", 10, true, false, 0, 100, 0, 100},
        {QVStutterRetimeBehavior_Factory::_instance, 201, "Stutter Retime Duration Range", 3, true, false, 1, big, 1, 100},
        {QVFlashFrameRetimeBehavior_Factory::_instance, 200, "Flash Frame Retime Random Frames", 10, true, false, 0, 100, 0, 100},
        {QVFlashFrameRetimeBehavior_Factory::_instance, 201, "Flash Frame Retime Frame Range", 10, true, false, 1, big, 0, 100},
        {QVFlashFrameRetimeBehavior_Factory::_instance, 202, "Flash Frame Retime Duration", 1, true, false, 1, big, 0, 100},
    };
    // Each row makes a new behaviour, so the reset at the end of one row can't affect the next.
    for (const Row& r : rows) {
        std::unique_ptr<QVBehavior> b(r.factory->createBehavior(KWString("Fresh"), 0));
        auto* c = dynamic_cast<QVChannel*>(b->getRootChannel()->getChildWithID(r.id));
        ASSERT_NE(c, nullptr) << r.id;
        EXPECT_EQ(c->getName().toUTF8(), QVLocalizedString(KWString(r.key)).toUTF8()) << r.id;
        EXPECT_EQ(c->getValueAsDouble(kCMTimeZero), r.value) << r.id;
        EXPECT_EQ((c->getFlags() & 16) != 0, r.hud) << r.id;
        EXPECT_EQ(c->isKeyframable(), r.keyframable) << r.id;
        // The minimum decides for all four: a row gives the whole range or none of it.
        if (!std::isnan(r.min)) {
            EXPECT_DOUBLE_EQ(c->getMin(), r.min) << r.id;
            EXPECT_DOUBLE_EQ(c->getMax(), r.max) << r.id;
            EXPECT_DOUBLE_EQ(c->getSliderMin(), r.sliderMin) << r.id;
            EXPECT_DOUBLE_EQ(c->getSliderMax(), r.sliderMax) << r.id;
        }
        // Both directions at once: Hold Frame has to answer true, and each other behaviour in the
        // table false.
        EXPECT_EQ(b->defaultDropAtSpecifiedTime(), r.factory == QVHoldFrameBehavior_Factory::_instance);
        // The state is the default one: a reset keeps the HUD flag.
        c->resetToDefault();
        EXPECT_EQ((c->getFlags() & 16) != 0, r.hud) << r.id << " after a reset";
    }
    std::unique_ptr<QVBehavior> reverse(QVReverseRetimeBehavior_Factory::_instance->createBehavior(KWString("R"), 0));
    // Reverse has no setting, so the ID at which the others begin must be free.
    EXPECT_EQ(reverse->getRootChannel()->getChildWithID(200), nullptr);
    // Seeds: each new one its own identifier, a copy its source's.
    std::unique_ptr<QVBehavior> s1(QVStutterRetimeBehavior_Factory::_instance->createBehavior(KWString("S"), 0));
    // The same name as the first one, so the different seeds can't come from the name.
    std::unique_ptr<QVBehavior> s2(QVStutterRetimeBehavior_Factory::_instance->createBehavior(KWString("S"), 0));
    auto* a = dynamic_cast<QVStutterRetimeBehavior*>(s1.get());
    auto* c = dynamic_cast<QVStutterRetimeBehavior*>(s2.get());
    // The cast brings the seed to the unsigned form of the ID, so a value above the signed range
    // compares equal too.
    EXPECT_EQ(std::uint32_t(a->getRandomSeedValue()), a->getRootChannel()->getID());
    EXPECT_NE(a->getRandomSeedValue(), c->getRandomSeedValue());
    std::unique_ptr<QVBehavior> copy(QVStutterRetimeBehavior_Factory::_instance->createBehaviorCopy(a, 0));
    // A copy with a seed of its own would stutter differently from its source.
    EXPECT_EQ(dynamic_cast<QVStutterRetimeBehavior*>(copy.get())->getRandomSeedValue(), a->getRandomSeedValue());
    // A copy and an assignment carry a Hold Frame's offset over.
    std::unique_ptr<QVBehavior> h1(QVHoldFrameBehavior_Factory::_instance->createBehavior(KWString("H"), 0));
    // Both are held as QVBehavior, so the assignment is made through the base type, and Hold
    // Frame's offset still has to arrive.
    std::unique_ptr<QVBehavior> h2(QVHoldFrameBehavior_Factory::_instance->createBehavior(KWString("H"), 0));
    dynamic_cast<QVHoldFrameBehavior*>(h1.get())->getHoldOffsetChannel()->setValue(kCMTimeZero, 7);
    *h2 = *h1;
    EXPECT_EQ(dynamic_cast<QVHoldFrameBehavior*>(h2.get())->getOffsetValue(), 7);
    std::unique_ptr<QVBehavior> h3(QVHoldFrameBehavior_Factory::_instance->createBehaviorCopy(h1.get(), 0));
    EXPECT_EQ(dynamic_cast<QVHoldFrameBehavior*>(h3.get())->getOffsetValue(), 7);
}

TEST_F(RetimeFixture, HoldFramesClippedQueriesFallBackToIdentityOnOneFrame)
{
    auto* b = retime<QVHoldFrameBehavior>(QVHoldFrameBehavior_Factory::_instance, 10, 20);
    b->getHoldOffsetChannel()->setValue(kCMTimeZero, 4);
    Chronalg::IntervalSet<double> in, out;
    // Wider than the behaviour on both sides, so the answer has to join the untouched frames with
    // the held one.
    in.insert({0, 40});
    b->getOutputValues(in, out);
    Chronalg::IntervalSet<double> expected;
    // The expected set uses the same inclusive extent, 10 to 29, and the offset of 4.
    Chronalg::getHoldOutputValues(in, 10, 29, 4, expected);
    EXPECT_EQ(out, expected);
    // Frame 15 lies in the extent and needs 10 + 4 = 14.
    EXPECT_DOUBLE_EQ(Chronalg::timeToFrames(b->getNeededTime(CMTimeMultiply(kFrame, 15)), kFrame), 14.0);
    // The element ends at frame 11: the overlap is one frame.
    root()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMultiply(kFrame, 11)), true);
    // Emptied so that the comparison sees the second answer alone.
    out.clear();
    b->getOutputValues(in, out);
    EXPECT_EQ(out, in);
    // The single query falls back in the same way: 15 instead of the 14 it gave before.
    EXPECT_EQ(CMTimeCompare(b->getNeededTime(CMTimeMultiply(kFrame, 15)), CMTimeMultiply(kFrame, 15)), 0);
}

TEST_F(RetimeFixture, LargeRequestsNeitherAllocateNorHang)
{
    auto* hold = retime<QVHoldFrameBehavior>(QVHoldFrameBehavior_Factory::_instance);
    // Held frames now lie near 10^12 while frames outside the behaviour stay below 60. One gapless
    // input run covering both would need about 10^12 doubles, some 8 terabytes.
    hold->getHoldOffsetChannel()->setValue(kCMTimeZero, 1e12);
    // 60 samples whose images span 10^12 frames: the output run stays the
    // input, each input read directly.
    const auto far = batch(hold, 0, 60);
    // Before the behaviour: 5 + 1.
    EXPECT_DOUBLE_EQ(far[5], 6.0);
    // The expected value lies far past the movie's 300 frames, so nothing limits it on the way. A
    // double still holds this whole number exactly.
    EXPECT_DOUBLE_EQ(far[15], 10 + 1e12 + 1);
    // One sample with a step of no length.
    const auto one = batch(hold, 15, 1, kCMTimeZero);
    EXPECT_DOUBLE_EQ(one[0], 10 + 1e12 + 1);
    // Four samples at the same time: a span of zero length must not be used as a divisor for the
    // sample positions.
    const auto still = batch(hold, 15, 4, kCMTimeZero);
    EXPECT_DOUBLE_EQ(still[3], 10 + 1e12 + 1);
    // Removed before the next behaviour comes, since otherwise its huge offset would still act on
    // the frames read below.
    _element->removeBehavior(hold);
    delete hold;
    // Extents of 10^9 frames.
    auto* speed = retime<QVSetSpeedRetimeBehavior>(QVSetSpeedRetimeBehavior_Factory::_instance, 10, 1e9);
    // At the default speed of 50 the movie can fall behind but not run ahead, so f + 1 is an upper
    // bound; the small margin allows for rounding.
    for (int f = 0; f < 60; ++f)
        ASSERT_LE(shown(f), f + 1.0 + 1e-9);
    // After reading up to frame 59 the table holds at most 64 entries. A table as long as the
    // extent would need 10^9.
    EXPECT_LE(speed->getFunctor().tableSize(), 64u);
    _element->removeBehavior(speed);
    delete speed;
    retime<QVStutterRetimeBehavior>(QVStutterRetimeBehavior_Factory::_instance, 10, 1e9);
    // The same bound for Stutter: it may show an earlier frame, not a later one.
    for (int f = 0; f < 60; ++f)
        ASSERT_LE(shown(f), f + 1.0 + 1e-9);
}

TEST_F(RetimeFixture, SetSpeedLoadsItsFunctor)
{
    // Moves the element 45 frames along, so the behaviour placed at scene frame 105 begins at
    // local frame 105 - 45 = 60.
    root()->setTimeOffset(CMTimeMultiply(kFrame, 45), true);
    auto* b = retime<QVSetSpeedRetimeBehavior>(QVSetSpeedRetimeBehavior_Factory::_instance, 105, 60);
    EXPECT_TRUE(b->getSpeedChannel()->testFlag(0x10000));
    EXPECT_EQ(b->getSpeedChannel()->getInterpolation(), 1u);
    {
        // The lock covers the rebuild and the reads of the functor; the block ends before the
        // settings below are changed.
        std::lock_guard<KWMutex> hold(b->getLock());
        b->rebuildSpeedCache();
        // The default of 20 frames at 30 per second is 2/3 of a second.
        EXPECT_EQ(CMTimeCompare(b->getFunctor().getEaseInTime(), CMTimeMake(2, 3)), 0);
        // The setting is a percentage, 50, while the functor takes a fraction.
        EXPECT_EQ(b->getFunctor().getEaseInCurve(), 0.5);
        // Local frame 60 is 2 seconds, so the functor gets local time, not the scene time of frame
        // 105.
        EXPECT_EQ(CMTimeCompare(b->getFunctor().getBegin(), CMTimeMake(2, 1)), 0);
    }
    // At full speed the easing has nothing to change, so frames before and inside the behaviour
    // play as usual, right up to its last local frame, 119.
    b->getSpeedChannel()->setValue(kCMTimeZero, 100);
    for (int f = 0; f < 120; ++f)
        ASSERT_DOUBLE_EQ(shown(f), f + 1.0) << f;
    b->getSpeedChannel()->setValue(kCMTimeZero, 50);
    // Without easing the speed is 50 throughout, which makes the result easy to follow: ten frames
    // in, the movie has advanced five, giving 60 + 5, and 1 for the counting.
    b->getEaseInTimeChannel()->setValue(kCMTimeZero, 0);
    b->getEaseOutTimeChannel()->setValue(kCMTimeZero, 0);
    EXPECT_DOUBLE_EQ(shown(60 + 10), 60 + 5 + 1.0);
}

TEST_F(RetimeFixture, ABehaviourWithoutARetimeFrameChannelChangesNothing)
{
    // Placed on a layer even though canAddToSceneNode refuses one, as the end of the test shows;
    // in that place it has to stay harmless.
    auto* onLayer = apply<QVHoldFrameBehavior>(QVHoldFrameBehavior_Factory::_instance, 0, 20, layer());
    EXPECT_EQ(onLayer->getRetimeFrameChannel(), nullptr);
    // A duration with value 0 is how the behaviour reports that it has no frames to count in.
    EXPECT_EQ(onLayer->getFrameDuration().value, 0);
    EXPECT_DOUBLE_EQ(shown(15), 16.0);
    std::unique_ptr<QVBehavior> fresh(QVHoldFrameBehavior_Factory::_instance->createBehavior(KWString("H"), 0));
    // Asked of a behaviour not yet on any node, so the answer depends on the node alone.
    EXPECT_FALSE(fresh->canAddToSceneNode(layer()));
    EXPECT_TRUE(fresh->canAddToSceneNode(_element));
}

TEST_F(RetimeFixture, RemovingOneRepairsTheObjectsTiming)
{
    // The starting value, which has to come back once the behaviour is gone.
    EXPECT_EQ(QVRetimingUtil::GetRetimeNaturalDurationFlags(root()), 0u);
    auto* b = retime<QVLoopRetimeBehavior>(QVLoopRetimeBehavior_Factory::_instance);
    EXPECT_EQ(QVRetimingUtil::GetRetimeNaturalDurationFlags(root()), 6u);
    // Longer than the movie's 300 frames, so the removal has something to put right.
    root()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMultiply(kFrame, 500)), true);
    _element->removeBehavior(b);
    delete b;
    EXPECT_EQ(QVRetimingUtil::GetRetimeNaturalDurationFlags(root()), 0u);
    // Back to the movie's own length, not left at 500.
    EXPECT_EQ(CMTimeCompare(root()->getTimeExtent().duration, CMTimeMultiply(kFrame, 300)), 0);
}

TEST_F(RetimeFixture, ShownFramesChainFromTheLastBehaviourToTheFirst)
{
    // Frame 10 + 2 = 12 is held over 10 to 29, while Reverse covers 0 to 39, so the two overlap
    // completely.
    auto* hold = retime<QVHoldFrameBehavior>(QVHoldFrameBehavior_Factory::_instance, 10, 20);
    hold->getHoldOffsetChannel()->setValue(kCMTimeZero, 2);
    auto* reverse = retime<QVReverseRetimeBehavior>(QVReverseRetimeBehavior_Factory::_instance, 0, 40);
    // In this test the name shown is the result set and hides the fixture's method of that name.
    Chronalg::IntervalSet<double> in, shown, step, expected;
    in.insert({12, 14});
    // A behaviour added without a place goes before the others, so Hold
    // stands after Reverse and acts first: [12, 14) → frame 12; then
    // Reverse shows 39 − 12.
    const auto& list = _element->getBehaviors();
    // The expected frames below hold for this order alone; with the two exchanged they would
    // differ, so the test stops here if it is wrong.
    ASSERT_GT(std::distance(list.begin(), std::find(list.begin(), list.end(), hold)),
              std::distance(list.begin(), std::find(list.begin(), list.end(), reverse)));
    // Hold's result is the input to Reverse, the same chaining that GetShownSourceFrames has to
    // do.
    Chronalg::getHoldOutputValues(in, 10, 29, 2, step);
    Chronalg::getReverseOutputValues(step, 0, 39, expected);
    // Checks the helpers' answer against the worked number: 39 - 12 = 27.
    EXPECT_TRUE(expected.contains(27));
    QVRetimingUtil::GetShownSourceFrames(root(), in, shown);
    EXPECT_EQ(shown, expected);
    // A disabled behaviour drops out of the chain, leaving Hold's frames alone.
    reverse->disable(false);
    expected.clear();
    Chronalg::getHoldOutputValues(in, 10, 29, 2, expected);
    // The set still holds the first answer, so the comparison holds just if the call replaces what
    // it is given.
    QVRetimingUtil::GetShownSourceFrames(root(), in, shown);
    EXPECT_EQ(shown, expected);
}

TEST_F(RetimeFixture, RenderThreadsEvaluateWhileSettingsChange)
{
    auto* speed = retime<QVSetSpeedRetimeBehavior>(QVSetSpeedRetimeBehavior_Factory::_instance, 10, 100);
    auto* stutter = retime<QVStutterRetimeBehavior>(QVStutterRetimeBehavior_Factory::_instance, 20, 100);
    // Atomic, because the main thread writes it while both readers poll it.
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    // Each reader runs over the same 120 frames until told to stop, so the two often evaluate one
    // behaviour at the same moment.
    auto reader = [&] {
        while (!stop.load()) {
            for (int f = 0; f < 120; ++f) {
                const double v = shown(f);
                // Written as a negation so that NaN, which fails both comparisons, is reported as
                // well.
                if (!(v >= 0 && v <= 200))
                    ADD_FAILURE() << v;
            }
            rounds.fetch_add(1);
        }
    };
    std::thread a(reader), b(reader);
    // Runs for at least 40 edits and until the readers have finished four passes together, so
    // edits and reads overlap even if the threads start late.
    for (int i = 0; i < 40 || rounds.load() < 4; ++i) {
        // The speeds run from 20 to 69, so each edit gives the cached data a reason to be rebuilt.
        speed->getSpeedChannel()->setValue(kCMTimeZero, 20 + i % 50);
        stutter->getStutterAmountChannel()->setValue(kCMTimeZero, i % 100);
        std::this_thread::yield();
    }
    // Set before the joins: the readers end just on this flag, and a join before it would never
    // return.
    stop = true;
    a.join();
    b.join();
    // Equal settings give equal frames, however the threads ran.
    const double expected = shown(70);
    // With the settings at rest two reads of one frame have to agree; frame 70 lies inside both
    // behaviours.
    EXPECT_DOUBLE_EQ(shown(70), expected);
}

// Stutter: one seed, one sequence (a second behaviour given the first's seed
// and extent stutters alike, another seed otherwise); its shown frames of a
// local interval run from the frame at its start to just above the frame
// just inside its end.
TEST_F(RetimeFixture, StutterFollowsItsSeedAndShowsTheImageOfEachInterval)
{
    // Both are on the same element over the same 40 frames, so the seed is all that sets them
    // apart.
    auto* a = retime<QVStutterRetimeBehavior>(QVStutterRetimeBehavior_Factory::_instance, 10, 40);
    auto* b = retime<QVStutterRetimeBehavior>(QVStutterRetimeBehavior_Factory::_instance, 10, 40);
    for (QVStutterRetimeBehavior* s : {a, b})
        s->getStutterAmountChannel()->setValue(kCMTimeZero, 60);
    // Asks each behaviour directly instead of the element's channel, which would give the result
    // of both together.
    auto frames = [](QVStutterRetimeBehavior* s) {
        std::vector<double> out;
        std::lock_guard<KWMutex> hold(s->getLock());
        // Called under the lock and before the reads, so that the sequence follows the seed and
        // amount set just before.
        s->rebuildStutterEffect();
        for (double l = 10; l < 50; l += 1)
            out.push_back(s->stutter(l));
        return out;
    };
    // Equal seeds would make the following inequality meaningless, so the test ends here in that
    // case.
    ASSERT_NE(a->getRandomSeedValue(), b->getRandomSeedValue());
    const std::vector<double> first = frames(a);
    EXPECT_NE(frames(b), first) << "another seed, another sequence";
    // Goes through the unsigned type first: a seed of 3000000000 held as a signed number is
    // -1294967296 and would be written as a negative value.
    b->getRandomSeedChannel()->setValue(kCMTimeZero, double(std::uint32_t(a->getRandomSeedValue())));
    EXPECT_EQ(frames(b), first) << "the same seed, the same frames";

    Chronalg::IntervalSet<double> in, out, expected;
    in.insert({12, 22});
    // Asked before the lock is taken below, so the test doesn't hold it during the call.
    a->getOutputValues(in, out);
    {
        std::lock_guard<KWMutex> hold(a->getLock());
        a->rebuildStutterEffect();
        const double lo = a->stutter(12);
        // The interval leaves out 22 itself, so the last moment inside it is the largest double
        // below 22.
        const double hi = a->stutter(std::nextafter(22.0, 0.0));
        // The end of an interval doesn't belong to it, so it is put one step above the last shown
        // frame. Otherwise that frame would be missing, and a single shown frame would give an
        // empty interval.
        expected.insert({lo, std::nextafter(hi, 1e300)});
    }
    EXPECT_EQ(out, expected);
}

// Flash Frame's sequence is as long as its Duration setting, or as the
// behaviour when that is shorter: any Duration past the behaviour's 20
// frames flashes as 20 does, a shorter one otherwise.
TEST_F(RetimeFixture, FlashFramesSequenceIsNeverLongerThanTheBehaviour)
{
    auto* f = retime<QVFlashFrameRetimeBehavior>(QVFlashFrameRetimeBehavior_Factory::_instance, 10, 20);
    // A share of 50 makes flashes frequent enough for two different sequences to differ somewhere
    // in 20 frames.
    f->getRandomFramesChannel()->setValue(kCMTimeZero, 50);
    // Reads through the channel, so each change of Duration has to be noticed by the evaluation
    // itself.
    auto frames = [&] {
        std::vector<double> out;
        for (int l = 10; l < 30; ++l)
            out.push_back(shown(l));
        return out;
    };
    // Exactly the behaviour's length, the largest value that is used unshortened; it serves as the
    // reference.
    f->getDurationChannel()->setValue(kCMTimeZero, 20);
    const std::vector<double> asLong = frames();
    // Just past the length, and then far past it: both have to be cut to 20.
    f->getDurationChannel()->setValue(kCMTimeZero, 25);
    EXPECT_EQ(frames(), asLong);
    f->getDurationChannel()->setValue(kCMTimeZero, 500);
    EXPECT_EQ(frames(), asLong);
    // A shorter one is passed as it is.
    f->getDurationChannel()->setValue(kCMTimeZero, 3);
    EXPECT_NE(frames(), asLong);
}

// A seed is an unsigned 32-bit number: seeds above the largest signed one
// reach the functor as they are, so two of them give two sequences.
TEST_F(RetimeFixture, SeedsAboveTheSignedRangeStayApart)
{
    // Both are above 2147483647, the largest signed 32-bit number. Cut to that limit they would
    // become one seed and give the same sequence.
    const std::uint32_t seeds[] = {3000000000u, 4000000000u};
    auto* s = retime<QVStutterRetimeBehavior>(QVStutterRetimeBehavior_Factory::_instance, 10, 40);
    s->getStutterAmountChannel()->setValue(kCMTimeZero, 60);
    std::vector<double> stuttered[2];
    for (int i = 0; i < 2; ++i) {
        // A double holds each 32-bit whole number exactly, so the seed is not rounded on its way
        // through the channel.
        s->getRandomSeedChannel()->setValue(kCMTimeZero, double(seeds[i]));
        EXPECT_EQ(std::uint32_t(s->getRandomSeedValue()), seeds[i]);
        // Taken after the seed is set and released at the end of each round, so the next seed is
        // set without the lock held.
        std::lock_guard<KWMutex> hold(s->getLock());
        s->rebuildStutterEffect();
        for (double l = 10; l < 50; l += 1)
            stuttered[i].push_back(s->stutter(l));
    }
    EXPECT_NE(stuttered[0], stuttered[1]) << "Stutter";
    s->enable(false); // the Flash Frame alone retimes the element

    auto* f = retime<QVFlashFrameRetimeBehavior>(QVFlashFrameRetimeBehavior_Factory::_instance, 10, 40);
    f->getRandomFramesChannel()->setValue(kCMTimeZero, 50);
    std::vector<double> flashed[2];
    for (int i = 0; i < 2; ++i) {
        // There is no explicit rebuild in this loop: the new seed has to take effect through the
        // reads that follow.
        f->getRandomSeedChannel()->setValue(kCMTimeZero, double(seeds[i]));
        EXPECT_EQ(std::uint32_t(f->getRandomSeedValue()), seeds[i]);
        for (int l = 10; l < 50; ++l)
            flashed[i].push_back(shown(l));
    }
    EXPECT_NE(flashed[0], flashed[1]) << "Flash Frame";
}

} // namespace
} // namespace bhretimetest
