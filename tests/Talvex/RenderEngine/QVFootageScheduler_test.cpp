/*
 * Follows the tokens a footage scheduler holds for upcoming frames as playback starts, moves on,
 * wraps and stops. The scheduler records what its latest call asked of the scene, so the tests
 * read that record right after each step. In these tests the lookahead is 30 frames, of which the
 * nearest 10 are hinted and the nearest 3 requested at the start. Frames found in the image cache
 * are held as preloads and get no token.
 */
#include "Talvex/RenderEngine/ImageCacheTestKit.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVFootageScheduler.h>
#include <Talvex/RenderEngine/QVRAMCacheKey.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVTimeStrategy.h>

#include <kernwell/KWBitmap.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The timescale is 1, so n is both the frame number and the second; the epoch counts the passes
// through the play range.
CMTime fsFrame(CMTimeValue n, CMTimeEpoch epoch = 0) { return CMTimeMakeWithEpoch(n, 1, epoch); }

std::vector<CMTime> fsFrames(CMTimeValue first, CMTimeValue count)
{
    std::vector<CMTime> out;
    for (CMTimeValue n = first; n < first + count; ++n)
        out.push_back(fsFrame(n));
    return out;
}

// Takes the times out of a token list and checks on the way that each entry holds exactly one
// media item, even though the scene has no media.
std::vector<CMTime> fsTimesOf(const QVFootageScheduler::TokenList& list)
{
    std::vector<CMTime> out;
    for (const auto& [time, media] : list) {
        EXPECT_EQ(media.size(), 1u);
        out.push_back(time);
    }
    return out;
}

/// A scene without media at one fsFrame per second: time range 0-199, play
/// range 0-99.
class FootageSchedulerTest : public ::testing::Test {
protected:
    FootageSchedulerTest()
    {
        scene.getSettings().setFrameRate(1.0, false);
        scene.setTimeRange(KWTimeRange(fsFrame(0), fsFrame(200)));
        // The play range ends well before the time range, so the wrap test shows which of the two
        // bounds the lookahead.
        scene.setPlayRange(KWTimeRange(fsFrame(0), fsFrame(100)));
    }

    // First made, last gone: the cache the scheduler consults is the
    // application's own.
    qvtest::OwnImageCache ownCache;
    QVScene scene{nullptr};
    QVFootageScheduler scheduler{std::make_shared<QVIdentityTimeStrategy>(), nullptr};
};

} // namespace

TEST_F(FootageSchedulerTest, StartScheduleUnscheduleAndStopMoveTheTokens)
{
    scheduler.start(fsFrame(0), &scene);
    auto calls = scheduler.getLastSceneCalls();
    EXPECT_EQ(fsTimesOf(calls.all), fsFrames(0, 30));
    EXPECT_EQ(fsTimesOf(calls.willImage), fsFrames(0, 10));
    EXPECT_EQ(fsTimesOf(calls.getImage), fsFrames(0, 3));
    EXPECT_EQ(calls.prerolls, 1);

    // The start at frame 0 already covered this window, so nothing new is asked.
    scheduler.schedule(fsFrame(0));
    calls = scheduler.getLastSceneCalls();
    EXPECT_TRUE(calls.all.empty());
    EXPECT_TRUE(calls.willImage.empty());

    // The window moves from 0-29 to 1-30 and the hints from 0-9 to 1-10, so just the far end of
    // each is new.
    scheduler.schedule(fsFrame(1));
    calls = scheduler.getLastSceneCalls();
    EXPECT_EQ(fsTimesOf(calls.all), std::vector<CMTime>{fsFrame(30)});
    EXPECT_EQ(fsTimesOf(calls.willImage), std::vector<CMTime>{fsFrame(10)});

    // Frame 1 arrives first: fsFrame 0 is still scheduled and stays.
    scheduler.unschedule(fsFrame(1));
    EXPECT_EQ(scheduler.getLastSceneCalls().pruned, std::vector<CMTime>{fsFrame(1)});
    scheduler.unschedule(fsFrame(0));
    EXPECT_EQ(scheduler.getLastSceneCalls().pruned, std::vector<CMTime>{fsFrame(0)});
    // The hints were 0 to 10; without 0 and 1, the nine from 2 to 10 remain.
    EXPECT_EQ(scheduler.getHintedTimes(), fsFrames(2, 9));
    // Never scheduled: only a preload would go.
    scheduler.unschedule(fsFrame(5));
    EXPECT_TRUE(scheduler.getLastSceneCalls().pruned.empty());

    scheduler.stop(&scene);
    // Stopping prunes all the remaining tokens, 2 to 30. Frame 5 is among them because
    // unscheduling it above removed nothing.
    EXPECT_EQ(scheduler.getLastSceneCalls().pruned, fsFrames(2, 29));
    EXPECT_TRUE(scheduler.getTokenTimes().empty());
    EXPECT_TRUE(scheduler.getHintedTimes().empty());
    EXPECT_TRUE(scheduler.getScheduledTimes().empty());
}

TEST_F(FootageSchedulerTest, TheLookaheadWrapsIntoTheNextPass)
{
    // Five frames, 95 to 99, are left in this pass; the other 25 tokens are frames 0 to 24 with
    // epoch 1, which keeps them later than frame 99.
    scheduler.start(fsFrame(95), &scene);
    const auto tokens = scheduler.getTokenTimes();
    ASSERT_EQ(tokens.size(), 30u);
    EXPECT_EQ(tokens.front(), fsFrame(95));
    EXPECT_EQ(tokens[4], fsFrame(99));
    EXPECT_EQ(tokens[5], fsFrame(0, 1));
    EXPECT_EQ(tokens.back(), fsFrame(24, 1));
}

TEST_F(FootageSchedulerTest, CachedFramesArePinnedInsteadOfScheduled)
{
    QVCacheManager* cache = QVCacheManager::Instance();
    cache->setImageCache(std::uint64_t(16) << 20);
    // Without a client every time asks the same parameters, so one cached
    // fsFrame stands for all thirty.
    const KWHash128 key = QVGetRAMCacheKey(QVRenderParams(), &scene);
    // The reference that addImage returns is dropped at the end of its block, so the entry must
    // stay in the cache without it for the scheduler to find it.
    auto bitmap = std::make_shared<KWBitmap>(16, 1, KWPixelFormat::kGray8, KWColorSpaceHandle());
    { KWNSRef added = cache->addImage(bitmap, key, 200); }
    scheduler.start(fsFrame(0), &scene);
    EXPECT_TRUE(scheduler.getLastSceneCalls().all.empty());
    EXPECT_EQ(scheduler.getLastSceneCalls().prerolls, 1);
    // All thirty times share one cached image, yet each has its own preload, so unscheduling a
    // frame gives up just one of them.
    EXPECT_EQ(scheduler.getPreloadTimes(), fsFrames(0, 30));
    scheduler.unschedule(fsFrame(0));
    EXPECT_EQ(scheduler.getPreloadTimes().size(), 29u);
    scheduler.stop(&scene);
    // No token was ever made, so stopping has nothing to prune and only releases the preloads.
    EXPECT_TRUE(scheduler.getLastSceneCalls().pruned.empty());
    EXPECT_TRUE(scheduler.getPreloadTimes().empty());
    cache->removeImage(key);
}
