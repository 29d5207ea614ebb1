// Auto Pan and the audio Fade In/Fade Out on an audio track and on the
// master track of a 30 fps scene: the pan sweeps (forward, ping-pong, both
// directions, loops, offsets, a late start), the five level shapes with both
// ways of applying them, the fade on a track at level 1 and at level 0, and
// nothing on an image layer.

#include "../Parameter/ParameterTestKit.h"

#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>

#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelUint32.h>

#include <cmath>
#include <typeinfo>

namespace bhaudiotest {
namespace {

using bhparamtest::frame;

// Gives each test a fresh audio track and the scene's master track, both 300 frames long, so the
// 101-frame behaviours end well inside them and the time after can be checked too.
class AudioBehaviorTest : public bhparamtest::ParameterFixture {
protected:
    void SetUp() override
    {
        track = dynamic_cast<QVAudioTrack*>(
            _app.createSceneNode(behtest::builtInClass("QVAudioTrack_Factory"), KWString("Sound"), 0));
        ASSERT_NE(track, nullptr);
        scene().addNode(track, KWString(), 0, true, nullptr);
        track->setTimeExtent(KWTimeRange(frame(0), frame(300)));
        // The master track is looked up rather than created, since the scene already has one.
        for (auto it = scene().begin_t<QVAudioMasterTrack>(); it != scene().end_t<QVAudioMasterTrack>(); ++it)
            master = *it;
        ASSERT_NE(master, nullptr);
        master->setTimeExtent(KWTimeRange(frame(0), frame(300)));
    }
    /// An auto-pan on `node` (the track when null) over frames
    /// [start, start + 101): its last frame is start + 100.
    QVAudioAutoPanBehavior* autoPan(QVSceneNode* node = nullptr, double start = 0)
    {
        auto* factory = QVAudioAutoPanBehavior_Factory::_instance;
        auto* b = dynamic_cast<QVAudioAutoPanBehavior*>(factory->createBehavior(factory->description(), 0));
        EXPECT_NE(b, nullptr);
        (node ? node : track)->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(start), frame(101)), true);
        return b;
    }
    // Covers frames 0 to 100, with the behaviour's default fade lengths.
    QVAudioFadeInOutBehavior* fade(QVSceneNode* node)
    {
        auto* factory = QVAudioFadeInOutBehavior_Factory::_instance;
        auto* b = dynamic_cast<QVAudioFadeInOutBehavior*>(factory->createBehavior(factory->description(), 0));
        EXPECT_NE(b, nullptr);
        node->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(101)), true);
        return b;
    }
    // Both helpers read the channel's value at a frame, with the effect of the behaviours on it
    // included.
    double pan(double f) { return track->getPanChannel().getValueAsDouble(frame(f)); }
    double level(double f) { return track->getLevelChannel().getValueAsDouble(frame(f)); }

    QVAudioTrack* track = nullptr;
    QVAudioMasterTrack* master = nullptr;
};

TEST_F(AudioBehaviorTest, TheDefaultsSweepThePanFromLeftToRight)
{
    autoPan();
    EXPECT_EQ(track->getLevelChannel().getValueAsDouble(kCMTimeZero), 1.0);
    // The sweep goes from -100 to 100 over 100 frames, two units each: frame 25 gives -50 and
    // frame 99 gives 98.
    for (double f : {0.0, 25.0, 50.0, 99.0, 100.0})
        EXPECT_NEAR(pan(f), -100 + 2 * f, 1e-9) << f;
    EXPECT_NEAR(pan(140), 0, 1e-12) << "after the extent: the track's own pan";
    EXPECT_NEAR(level(50), 1, 1e-12) << "volume type 0 without gain";
}

// Two loops make two sweeps of 50 frames. Frame 60 is a fifth into the second one, which under
// ping-pong runs back from 100, so the pan is 100 - 0.2 * 200 = 60. At frame 50 a forward loop has
// already jumped back to -100.
TEST_F(AudioBehaviorTest, LoopsRunForwardOrPingPong)
{
    struct Case {
        int endCondition;
        double frame, want;
    };
    const Case cases[] = {
        {0, 25, 0},    {0, 50, -100}, {0, 75, 0},   {0, 100, 100}, // two sweeps, a jump back
        {1, 25, 0},    {1, 60, 60},   {1, 75, 0},   {1, 100, -100}, // the second runs back
    };
    for (const Case& c : cases) {
        QVAudioAutoPanBehavior* b = autoPan();
        b->getLoopsChannel()->setValue(kCMTimeZero, 2.0);
        b->getEndConditionChannel()->setValue(kCMTimeZero, c.endCondition);
        EXPECT_NEAR(pan(c.frame), c.want, 1e-9) << c.endCondition << " at " << c.frame;
        // Taken off and deleted in each round; left on, it would act on the pan together with the
        // next one.
        track->removeBehavior(b);
        delete b;
    }
}

TEST_F(AudioBehaviorTest, DirectionOffsetsAndALateStart)
{
    QVAudioAutoPanBehavior* b = autoPan();
    // The mirror image of the default sweep: the pan is now 100 - 2 * frame.
    b->getDirectionChannel()->setValue(kCMTimeZero, 0);
    b->getPanPositionChannel()->setValue(kCMTimeZero, 100);
    EXPECT_NEAR(pan(0), 100, 1e-9);
    EXPECT_NEAR(pan(50), 0, 1e-9);
    EXPECT_NEAR(pan(100), -100, 1e-9);
    b->getDirectionChannel()->setValue(kCMTimeZero, 5, false);
    EXPECT_NEAR(pan(50), 0, 1e-12) << "an unknown direction leaves the pan";
    track->removeBehavior(b);
    delete b;

    b = autoPan();
    // The sweep is squeezed into the 90 frames after the offset, so its middle is at 10 + 45 = 55.
    b->getStartOffsetChannel()->setValue(kCMTimeZero, 10);
    for (double f : {0.0, 5.0, 10.0})
        EXPECT_NEAR(pan(f), -100, 1e-9) << "held through the start offset, frame " << f;
    EXPECT_NEAR(pan(55), 0, 1e-9);
    track->removeBehavior(b);
    delete b;

    // With a start at frame 30 the same sweep is shifted as a whole: its middle is at 80 and its
    // last frame at 130.
    autoPan(nullptr, 30);
    EXPECT_NEAR(pan(20), 0, 1e-12) << "before the extent";
    EXPECT_NEAR(pan(30), -100, 1e-9);
    EXPECT_NEAR(pan(80), 0, 1e-9);
    EXPECT_NEAR(pan(130), 100, 1e-9);
}

// Each row sets up a new behaviour and reads the level at one frame. With applyVolume 1 the shape
// spans the whole extent whatever the loops, so frame 50 of a rise gives 0.5. With 0 it restarts
// in each loop: four loops are 25 frames each, so frame 5 gives 5 / 25 = 0.2, and frame 30, five
// frames into loop 1, gives 0.2 forward and 0.8 under ping-pong.
TEST_F(AudioBehaviorTest, LevelShapes)
{
    struct Case {
        const char* what;
        int type, applyVolume, endCondition;
        double loops, gain, startOffset, frame, want;
    };
    // The dip follows 1 - 2 * sqrt(t - t * t). At frame 1, t is 0.01 and the level about 0.801; at
    // the middle, t is 0.5 and the level 0. Inside the start offset the table expects 0 as well.
    const double dip1 = 1 - 2 * std::sqrt(0.01 - 0.0001);
    const Case cases[] = {
        {"constant with gain inside", 0, 0, 0, 1, 0.5, 0, 50, 1.5},
        {"constant with gain at the start", 0, 0, 0, 1, 0.5, 0, 0, 1.0},
        {"rise once over three loops", 1, 1, 0, 3, 0, 0, 50, 0.5},
        {"rise once, at the end", 1, 1, 0, 3, 0, 0, 100, 1.0},
        {"rise per loop, loop 0", 1, 0, 1, 4, 0, 0, 5, 0.2},
        {"ping-pong loop 1 falls", 1, 0, 1, 4, 0, 0, 30, 0.8},
        {"rise per loop, loop 2", 1, 0, 1, 4, 0, 0, 55, 0.2},
        {"forward loop 1 rises", 1, 0, 0, 4, 0, 0, 30, 0.2},
        {"fall", 2, 1, 0, 1, 0, 0, 25, 0.75},
        {"swell at the start", 3, 0, 0, 1, 0, 0, 0, 0},
        {"swell at the middle", 3, 0, 0, 1, 0, 0, 50, 1},
        {"swell at the end", 3, 0, 0, 1, 0, 0, 100, 0},
        {"dip just after the start", 4, 0, 0, 1, 0, 0, 1, dip1},
        {"dip at the middle", 4, 0, 0, 1, 0, 0, 50, 0},
        {"dip inside the start offset", 4, 0, 0, 1, 0, 10, 5, 0},
        {"an unknown type", 7, 0, 0, 1, 0, 0, 50, 1},
    };
    for (const Case& c : cases) {
        QVAudioAutoPanBehavior* b = autoPan();
        b->getVolumeTypeChannel()->setValue(kCMTimeZero, c.type, false);
        b->getApplyVolumeChannel()->setValue(kCMTimeZero, c.applyVolume);
        b->getEndConditionChannel()->setValue(kCMTimeZero, c.endCondition);
        b->getLoopsChannel()->setValue(kCMTimeZero, c.loops);
        // A gain of 0.5 lifts the constant level from 1 to 1.5 inside the extent, but the table
        // expects plain 1 at frame 0.
        b->getGainChannel()->setValue(kCMTimeZero, c.gain);
        b->getStartOffsetChannel()->setValue(kCMTimeZero, c.startOffset);
        EXPECT_NEAR(level(c.frame), c.want, 1e-9) << c.what;
        track->removeBehavior(b);
        delete b;
    }
}

TEST_F(AudioBehaviorTest, TheMasterTrackPansAndShapesTheSameWay)
{
    QVAudioAutoPanBehavior* b = autoPan(master);
    // The swell peaks at the middle of the extent, hence level 1 at frame 50, while the pan keeps
    // its default sweep and is at -100 + 2 * 25 = -50.
    b->getVolumeTypeChannel()->setValue(kCMTimeZero, 3);
    EXPECT_NEAR(master->getPanChannel().getValueAsDouble(frame(25)), -50, 1e-9);
    EXPECT_NEAR(master->getLevelChannel().getValueAsDouble(frame(50)), 1, 1e-9);
    EXPECT_NEAR(pan(25), 0, 1e-12) << "the track is left alone";
    EXPECT_EQ(b->getAffectedChannels().size(), 2u);
}

TEST_F(AudioBehaviorTest, AssigningAnotherKindThrowsAfterTheBasePart)
{
    QVAudioAutoPanBehavior* a = autoPan();
    QVAudioAutoPanBehavior* other = autoPan(master);
    other->getDepthChannel()->setValue(kCMTimeZero, 50);
    // Assigning through the base reference makes the call go by the object's real type. The depth
    // of 50 arriving in the first behaviour shows that the derived part is copied too, not just
    // the base.
    QVBehavior& asA = *a;
    asA = static_cast<QVBehavior&>(*other);
    EXPECT_EQ(a->getDepthChannel()->getValueAsDouble(kCMTimeZero), 50.0);
    QVAudioFadeInOutBehavior* f = fade(track);
    // A fade has no auto-pan part to copy from, so the assignment must throw.
    EXPECT_THROW(asA = static_cast<QVBehavior&>(*f), std::bad_cast);
}

TEST_F(AudioBehaviorTest, TheFadeScalesTheLevel)
{
    fade(track);
    // Fade in and out over 20 frames each of a 101-frame span.
    EXPECT_NEAR(level(0), 0, 1e-9);
    // Ten of 20 frames in gives 0.5; frame 90 mirrors it, ten frames before the end at 100.
    EXPECT_NEAR(level(10), 0.5, 1e-9);
    EXPECT_NEAR(level(50), 1, 1e-9);
    EXPECT_NEAR(level(90), 0.5, 1e-9);
    EXPECT_NEAR(level(100), 0, 1e-9);
    EXPECT_NEAR(level(150), 1, 1e-12) << "outside the extent";
    // Scaling a level of 0 would give 0 at every frame, so these values hold only if the fade
    // takes 1 in its place.
    track->getLevelChannel().setValue(kCMTimeZero, 0.0);
    EXPECT_NEAR(level(50), 1, 1e-9) << "a silent track fades as if at level 1";
    EXPECT_NEAR(level(10), 0.5, 1e-9);

    fade(master);
    EXPECT_NEAR(master->getLevelChannel().getValueAsDouble(frame(10)), 0.5, 1e-9);
    EXPECT_NEAR(master->getLevelChannel().getValueAsDouble(frame(50)), 1, 1e-9);
}

TEST_F(AudioBehaviorTest, NothingHappensOnAnImageLayer)
{
    // Read at frame 0, where a fade that did act would bring the value down to 0 and so show up
    // most clearly.
    const double before = layer()->getOpacityChannel().getValueAsDouble(frame(0));
    QVAudioFadeInOutBehavior* f = fade(layer());
    EXPECT_TRUE(f->getAffectedChannels().empty());
    EXPECT_EQ(layer()->getOpacityChannel().getValueAsDouble(frame(0)), before);
    QVAudioAutoPanBehavior* p = autoPan(layer());
    EXPECT_TRUE(p->getAffectedChannels().empty());
    // A layer has no pan to drive, so the behaviour finds no channel and returns null here.
    EXPECT_EQ(p->getPanChannel(), nullptr);
}

} // namespace
} // namespace bhaudiotest
