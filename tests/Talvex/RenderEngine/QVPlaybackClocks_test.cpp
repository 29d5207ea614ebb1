/*
 * Checks how playback time advances through a looping scene at one frame per second, so that whole
 * seconds read as frame numbers. The looped step is tested on its own first, then the clock that
 * visits frames one by one and the clock that follows an audio mixer, and last the strategies that
 * reset a time's epoch. In the expected times the epoch counts passes: a forward wrap adds one and
 * a backward wrap takes one away.
 */
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVEveryFramePlaybackClock.h>
#include <Talvex/RenderEngine/QVIncrementTimeLooped.h>
#include <Talvex/RenderEngine/QVSyncSoundPlaybackClock.h>
#include <Talvex/RenderEngine/QVTimeStrategy.h>

#include <cmtime/CMTimeHelpers.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

CMTime clkFrame(CMTimeValue n, CMTimeEpoch epoch = 0) { return CMTimeMakeWithEpoch(n, 1, epoch); }

/// A scene at one clkFrame per second: time range 0-49, play range 10-19.
class LoopScene : public ::testing::Test {
protected:
    LoopScene()
    {
        scene.getSettings().setFrameRate(1.0, false);
        scene.setTimeRange(KWTimeRange(clkFrame(0), clkFrame(50)));
        // The second argument is a duration, not an end: 10 plus a length of 10 gives the
        // exclusive end 20, so frame 19 is the last.
        scene.setPlayRange(KWTimeRange(clkFrame(10), clkFrame(10)));
    }

    QVScene scene{nullptr};
};

} // namespace

TEST_F(LoopScene, LoopedStepsWrapInsideTheRangeThatHoldsTheTime)
{
    struct Case {
        const char* name;
        CMTime from;
        CMTimeValue step;
        CMTime expected;
        bool wrapped;
    };
    // The loop depends on where the step starts: 10-19 from inside the play range, 0-19 from
    // before it, 10-49 from after it. So 45 + 6 = 51 loses the 40 frames of 10-49 and becomes 11,
    // while 5 - 7 = -2 gains the 20 frames of 0-19 and becomes 18. A long step wraps repeatedly:
    // 10 + 25 = 35, less 10 twice, is 15 in epoch 2.
    const Case cases[] = {
        {"last clkFrame forward", clkFrame(19), 1, clkFrame(10, 1), true},
        {"25 frames from 10", clkFrame(10), 25, clkFrame(15, 2), true},
        {"inside the range", clkFrame(12, 3), 1, clkFrame(13, 3), false},
        {"back from the first clkFrame", clkFrame(10), -1, clkFrame(19, -1), true},
        {"before the play range: from the scene start", clkFrame(5), -7, clkFrame(18, -1), true},
        {"after the play range: to the scene end", clkFrame(45), 6, clkFrame(11, 1), true},
        {"before the play range forward", clkFrame(5), 20, clkFrame(5, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVIncrementTimeLooped step(c.from, &scene);
        // Starts as the opposite of the expected flag, so a step that leaves it unwritten fails
        // the check.
        bool wrapped = !c.wrapped;
        EXPECT_EQ(step(c.from, clkFrame(c.step), &wrapped), c.expected);
        EXPECT_EQ(wrapped, c.wrapped);
    }
    EXPECT_EQ(QVIncrementTimeLooped(clkFrame(5), &scene).getLoopStart(), clkFrame(0));
    EXPECT_EQ(QVIncrementTimeLooped(clkFrame(5), &scene).getLoopEnd(), clkFrame(20));
    EXPECT_EQ(QVIncrementTimeLooped(clkFrame(30), &scene).getLoopEnd(), clkFrame(50));
    // The loop end is exclusive (50), while the end time is the last frame itself (49).
    EXPECT_EQ(QVIncrementTimeLooped::getEndTime(clkFrame(30), &scene), clkFrame(49));
}

TEST_F(LoopScene, AnEmptyLoopStopsTheStepInsteadOfSpinning)
{
    scene.setTimeRange(KWTimeRange(clkFrame(0), clkFrame(0)));
    scene.setPlayRange(KWTimeRange(clkFrame(0), clkFrame(0)));
    const QVIncrementTimeLooped step(clkFrame(0), &scene);
    bool wrapped = true;
    // With a loop of length zero there is nothing to wrap by, so the plain sum 0 + 1 comes back,
    // outside the range, and the flag is cleared.
    EXPECT_EQ(step(clkFrame(0), clkFrame(1), &wrapped), clkFrame(1));
    EXPECT_FALSE(wrapped);
}

TEST_F(LoopScene, LoopedStepsSaturate)
{
    const QVIncrementTimeLooped step(clkFrame(12), &scene);
    // 12 plus the largest value would overflow, so just the validity of the result is checked, not
    // its number.
    const CMTime huge = clkFrame(std::numeric_limits<CMTimeValue>::max());
    const CMTime r = step(clkFrame(12), huge);
    EXPECT_TRUE(CMTIME_IS_VALID(r));
}

TEST_F(LoopScene, EveryFrameClockReportsTheWrapWithTheTimeItReached)
{
    // The first call returns the start time itself; the clock steps afterwards.
    QVEveryFramePlaybackClock clock(&scene, clkFrame(18), true);
    const struct {
        CMTime time;
        bool wrapped;
    } expected[] = {{clkFrame(18), false}, {clkFrame(19), false}, {clkFrame(10, 1), true}, {clkFrame(11, 1), false}};
    for (const auto& e : expected) {
        bool wrapped = !e.wrapped;
        EXPECT_EQ(clock.nextFrameToRender(&wrapped), e.time);
        EXPECT_EQ(wrapped, e.wrapped);
    }
    // Display steps on its own.
    EXPECT_EQ(clock.nextFrameToDisplay(), clkFrame(18));
    clock.incrementDisplayTime();
    clock.incrementDisplayTime();
    EXPECT_EQ(clock.nextFrameToDisplay(), clkFrame(10, 1));

    // Going backward, the frame before 10 is the last of the previous pass. A null flag pointer is
    // accepted.
    QVEveryFramePlaybackClock backward(&scene, clkFrame(10), false);
    EXPECT_EQ(backward.nextFrameToRender(nullptr), clkFrame(10));
    EXPECT_EQ(backward.nextFrameToRender(nullptr), clkFrame(19, -1));
}

TEST_F(LoopScene, SoundClockNeverGoesBackAndFinishesThePassInPlayModeZero)
{
    QVAudioMixer mixer(&scene, 0);
    struct Step {
        CMTime mixer;
        CMTime expected;
        bool wrapped;
    };
    struct Case {
        const char* name;
        int playMode;
        CMTime start;
        std::vector<Step> steps;
    };
    // The steps of a case share one clock, so each builds on the frame before. A mixer at 16.5
    // gives 16, skipping 14 and 15. When the mixer wraps early, mode 0 first returns the last
    // frame, 19, and reports the wrap on the next call; mode 1 jumps to the new pass at once.
    const Case cases[] = {
        {"mixer behind the next clkFrame",
         0,
         clkFrame(12),
         {{clkFrame(11), clkFrame(12), false}, {clkFrame(12), clkFrame(13), false}, {CMTimeMakeWithEpoch(165, 10, 0), clkFrame(16), false}}},
        {"wrap before the last clkFrame, mode 0",
         0,
         clkFrame(17),
         {{clkFrame(17), clkFrame(17), false}, {clkFrame(11, 1), clkFrame(19), false}, {clkFrame(11, 1), clkFrame(11, 1), true}}},
        {"wrap before the last clkFrame, mode 1",
         1,
         clkFrame(17),
         {{clkFrame(17), clkFrame(17), false}, {clkFrame(11, 1), clkFrame(11, 1), true}, {clkFrame(11, 1), clkFrame(12, 1), false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVSyncSoundPlaybackClock clock(&scene, &mixer, c.start, c.playMode);
        for (const Step& s : c.steps) {
            mixer.setFrameTimeWithEpoch(s.mixer);
            bool wrapped = !s.wrapped;
            EXPECT_EQ(clock.nextFrameToRender(&wrapped), s.expected);
            EXPECT_EQ(wrapped, s.wrapped);
        }
    }
    mixer.setFrameTimeWithEpoch(CMTimeMakeWithEpoch(135, 10, 4));
    QVSyncSoundPlaybackClock clock(&scene, &mixer, clkFrame(10), 0);
    // Display follows the mixer, 13.5 floored to 13 with its epoch kept, and not the clock's start
    // of 10. Incrementing the display time leaves the floored mixer time where it was.
    EXPECT_EQ(clock.nextFrameToDisplay(), clkFrame(13, 4));
    clock.incrementDisplayTime();
    EXPECT_EQ(clock.getFlooredMixerTime(), clkFrame(13, 4));
}

TEST(QVTimeStrategy, BothStrategiesKeepValueAndTimescaleWithEpochZero)
{
    const QVIdentityTimeStrategy identity;
    const QVRemapTimeStrategy remap;
    // The casts give both pointers one type, which the braced list needs for its element type to
    // be deduced.
    for (const QVTimeStrategy* strategy : {static_cast<const QVTimeStrategy*>(&identity),
                                           static_cast<const QVTimeStrategy*>(&remap)}) {
        const CMTime r = (*strategy)(CMTimeMakeWithEpoch(7, 30, 5));
        EXPECT_EQ(r.value, 7);
        EXPECT_EQ(r.timescale, 30);
        EXPECT_EQ(r.epoch, 0);
        EXPECT_TRUE(CMTIME_IS_VALID(r));
    }
}
