// Builder jobs on a real render queue with fake clients: the RAM-cache short
// cut, the build path into bitmaps and textures, the image cache, the
// combined headset render, and one answer per client on every way a request
// can end.

#include "RenderJobTestKit.h"

#include <Talvex/RenderEngine/QVBitmapPool.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVNBHMDRenderJob.h>
#include <Talvex/RenderEngine/QVNBRenderNode.h>
#include <Talvex/RenderEngine/QVRenderMetric.h>
#include <Talvex/RenderEngine/QVTextureImage.h>

#include <kernwell/KWBitmap.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <nimbrel/queue/NBUserJob.h>
#include <pictora/RSNBRenderQueue.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/Context.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <map>

#include <Talvex/Document/QVDocument.h>

namespace builderjob_test {

using namespace renderjobtest;

/// Holds a queue's only worker until released, so that what is enqueued
/// after it waits.
class BlockerJob : public NBUserJob {
public:
    // The future is shared because the callback keeps its own copy, and a plain std::future cannot
    // be copied.
    explicit BlockerJob(std::shared_future<void> release)
    {
        SetQueueID(9);
        SetPriority(100);
        // The callback runs on the worker, so waiting inside it keeps that worker busy. Only the
        // executing state waits, and the other notifications pass straight through.
        SetNotifyFunc([release](NBUserJob* job) {
            if (job->GetState() == NBUserJob::kStateExecuting)
                release.wait();
        });
    }
};

std::shared_ptr<KWBitmap> filledBitmap(int w, int h, unsigned char value)
{
    auto bitmap = std::make_shared<KWBitmap>(w, h, KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), true);
    // All getSize() bytes are filled, so a later memcmp over the same size compares no unset
    // memory.
    std::memset(bitmap->getData(), value, bitmap->getSize());
    return bitmap;
}

class QVNBBuilderJobTest : public RenderJobFixture {
protected:
    // The cast comes before the shift, so 64 × 2^20 = 67,108,864 is computed in 64 bits. The cache
    // manager is shared by the whole process, which is why the tests remove the images they leave
    // in it.
    QVNBBuilderJobTest() { QVCacheManager::Instance()->setImageCache(std::uint64_t(64) << 20); }

    /// On the process's queue.
    void run(QVNBBuilderJob* job)
    {
        // Holds the job until the queue has taken it, then lets go before waiting. Unless the
        // caller keeps a reference of its own, the job may be gone when run returns, so a test
        // that reads the job afterwards must hold one first.
        NBRef<QVNBBuilderJob> held(job);
        NBRenderQueue* queue = RSNBRenderQueue::getQueue();
        // A failed ASSERT leaves only this helper, not the test that called it. The checks on the
        // number of answers then catch the missing ones.
        ASSERT_EQ(queue->EnqueueRenderJob(job), 0);
        held.reset();
        // Answers are logged from the queue's work, so the log is complete only once the queue is
        // idle.
        queue->WaitUntilIdle();
    }

    std::uint32_t tag() { return scene().getRenderManager()->getJobTag(); }
};

// The proof that the frame came from the cache is threefold: the pixels equal the cached ones, the
// build metric gained no sample, and each of the two clients got just one answer.
TEST_F(QVNBBuilderJobTest, ACachedFrameGoesStraightToEachClientOnce)
{
    const KWHash128 key(0, 0, 46, 1);
    std::shared_ptr<KWBitmap> cached = filledBitmap(kWidth, kHeight, 77);
    (void)QVCacheManager::Instance()->addImage(cached, key, 200.0);
    // Taken before the run, because the metric belongs to the process and may already hold samples
    // from other tests.
    const std::uint64_t builds = QVRenderMetric::build().getSampleCount();

    auto* job = new QVNBBuilderJob(frameParams(), &scene(), kCMTimeZero, QVNBBuilderJob::kDontCare, tag(), key, true,
                                   client("first"), client("second"));
    // Only the address matters, as a mark that must come back unchanged with every answer.
    int tagValue = 0;
    job->userData = &tagValue;
    run(job);

    const std::vector<Answer> answers = log->take();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].client, "first");
    EXPECT_EQ(answers[1].client, "second");
    for (const Answer& a : answers) {
        ASSERT_TRUE(a.result);
        EXPECT_GT(a.record->renderRate, 0.0);
        EXPECT_EQ(a.record->cacheKey, key);
        EXPECT_EQ(a.userData, &tagValue);
        auto bitmap = std::dynamic_pointer_cast<KWBitmap>(a.record->image);
        ASSERT_TRUE(bitmap);
        EXPECT_NE(bitmap.get(), cached.get()) << "a pooled copy, not the cached bitmap";
        EXPECT_EQ(std::memcmp(bitmap->getData(), cached->getData(), cached->getSize()), 0);
    }
    EXPECT_EQ(QVRenderMetric::build().getSampleCount(), builds) << "no graph was built";
    // The cache outlives the test, so the entry is taken out again.
    QVCacheManager::Instance()->removeImage(key);
}

// The frame is in the cache and could be sent at once, so the two cancellations show that the
// abort is honoured ahead of the short cut.
TEST_F(QVNBBuilderJobTest, AnAbortedJobSendsNothingFromTheCacheButOneCancellationEach)
{
    const KWHash128 key(0, 0, 46, 2);
    (void)QVCacheManager::Instance()->addImage(filledBitmap(kWidth, kHeight, 5), key, 200.0);
    auto* job = new QVNBBuilderJob(frameParams(), &scene(), kCMTimeZero, QVNBBuilderJob::kDontCare, tag(), key, false,
                                   client("first"), client("second"));
    // A handler that returns 1 makes the job count as aborted. It is set before the job is queued,
    // so it already holds when the job starts.
    job->getProcessControl().setProgressHandler([]() -> int { return 1; });
    run(job);
    const std::vector<Answer> answers = log->take();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0].result);
    EXPECT_FALSE(answers[1].result);
    EXPECT_EQ(answers[0].client, "first");
    QVCacheManager::Instance()->removeImage(key);
}

TEST_F(QVNBBuilderJobTest, ABuiltFrameArrivesAsABitmapAndOnlyCachedOrdersAreStored)
{
    struct Case {
        KWPixelFormat::ChannelOrder order;
        bool stored;
    };
    for (const Case c : {Case{KWPixelFormat::kARGB8, true}, Case{KWPixelFormat::kRGBA8, false}}) {
        SCOPED_TRACE(c.order);
        log->take();
        // The same frame is asked for in both orders, so the channel order is the only difference
        // between the passes.
        const QVRenderParams params = frameParams(true, 3, c.order);
        auto* job = new QVNBBuilderJob(params, &scene(), params.state.time, QVNBBuilderJob::kDontCare, tag(),
                                       client("first"));
        // run drops its own reference, and the job is still needed afterwards for getCacheKey().
        // No key is passed in here, so the job is the one to ask.
        NBRef<QVNBBuilderJob> held(job);
        run(job);
        const std::vector<Answer> answers = log->answers;
        log->answers.clear();
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_TRUE(answers[0].result);
        auto bitmap = std::dynamic_pointer_cast<KWBitmap>(answers[0].record->image);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->getChannelOrder(), c.order);
        EXPECT_EQ(bitmap->getWidth(), kWidth);
        EXPECT_EQ(bitmap->getHeight(), kHeight);
        // The red element covers the frame: red and alpha full, green none.
        const auto* p = static_cast<const unsigned char*>(bitmap->getData()) + 5 * bitmap->getBytesPerRow() + 4 * 7;
        // The sampled pixel is the eighth of the sixth row. In ARGB its bytes begin alpha, red,
        // green, so 255, 255, 0. In RGBA red comes first, green second and alpha last, so bytes 0,
        // 1 and 3 are checked.
        if (c.order == KWPixelFormat::kARGB8) {
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[1], 255);
            EXPECT_EQ(p[2], 0);
        } else {
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[3], 255);
        }
        EXPECT_GT(answers[0].record->renderRate, 0.0);
        EXPECT_EQ(QVCacheManager::Instance()->isImageCachedForKey(job->getCacheKey()), c.stored);
        // Called in both passes. Only the ARGB frame was stored, and it must not stay behind in
        // the shared cache.
        QVCacheManager::Instance()->removeImage(job->getCacheKey());
    }
}

TEST_F(QVNBBuilderJobTest, ATextureRequestArrivesAsATexture)
{
    // Without a renderer the test fails here with a plain reason, instead of later on a missing
    // texture.
    ASSERT_TRUE(RSNimbrel::Instance().acquireRenderer(false)) << "no GL renderer (EGL surfaceless llvmpipe is needed)";
    QVRenderParams params = frameParams(false);
    params.setImageType(KWImageAttributes::kImageTypeTexture);
    run(new QVNBBuilderJob(params, &scene(), kCMTimeZero, QVNBBuilderJob::kDontCare, tag(), client("first")));
    const std::vector<Answer> answers = log->take();
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].result);
    // The type of the image tells which path the job took: a bitmap here would make the cast give
    // null.
    auto texture = std::dynamic_pointer_cast<QVTextureImage>(answers[0].record->image);
    ASSERT_TRUE(texture) << "a texture image";
    EXPECT_EQ(texture->getWidth(), kWidth);
    EXPECT_EQ(texture->getHeight(), kHeight);
}

// The clients are passed as canvas, then headset, yet the answers must come the other way round.
// Elsewhere the first client is answered first, so this order belongs to the combined render.
TEST_F(QVNBBuilderJobTest, ACombinedHeadsetRenderSendsTheHeadsetFirstThenTheCanvas)
{
    ASSERT_TRUE(RSNimbrel::Instance().acquireRenderer(false)) << "no GL renderer (EGL surfaceless llvmpipe is needed)";
    QVRenderParams params = frameParams(false);
    params.setImageType(KWImageAttributes::kImageTypeTexture);
    // This flag, with two clients and a texture request, selects the combined render.
    params.setFlag4(true);
    run(new QVNBBuilderJob(params, &scene(), kCMTimeZero, QVNBBuilderJob::kDontCare, tag(), client("canvas"),
                           client("headset")));
    const std::vector<Answer> answers = log->take();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].client, "headset");
    EXPECT_EQ(answers[1].client, "canvas");
    EXPECT_TRUE(answers[0].result);
    EXPECT_TRUE(answers[1].result);
}

// Both passes give the job two clients. When the document is not the current one, the second gets
// no answer at all, not even a cancellation, hence one answer instead of two.
TEST_F(QVNBBuilderJobTest, ARenderOfAnotherDocumentGoesToTheFirstClientOnly)
{
    for (const bool current : {false, true}) {
        SCOPED_TRACE(current);
        QVRenderParams params = frameParams();
        params.setIsCurrentDocument(current);
        run(new QVNBBuilderJob(params, &scene(), kCMTimeZero, QVNBBuilderJob::kDontCare, tag(), KWHash128(), false,
                               client("first"), client("second")));
        const std::vector<Answer> answers = log->answers;
        log->answers.clear();
        ASSERT_EQ(answers.size(), current ? 2u : 1u);
        EXPECT_EQ(answers[0].client, "first");
        EXPECT_TRUE(answers[0].result);
    }
}

TEST_F(QVNBBuilderJobTest, ACancelledJobTellsBothClientsFirstFirst)
{
    // A queue of one worker held busy, so the job is cancelled while it
    // waits; nothing renders with GL on it.
    NBRenderQueue single(1);
    // Declared after the queue, so it is destroyed first. Should a check end the test early, a
    // promise destroyed unset still wakes those waiting on it, and the queue's worker is not left
    // blocked while the queue is torn down.
    std::promise<void> release;
    NBRef<BlockerJob> blocker(new BlockerJob(release.get_future().share()));
    ASSERT_EQ(single.EnqueueUserJob(blocker.get()), 0);
    int tagValue = 0;
    // A time that is not zero, so the comparison below shows that a cancellation carries the job's
    // own time and not a default.
    const CMTime time = CMTimeMake(7, 30);
    NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(frameParams(), &scene(), time, QVNBBuilderJob::kDontCare, tag(),
                                                 client("first"), client("second")));
    job->userData = &tagValue;
    ASSERT_EQ(single.EnqueueRenderJob(job.get()), 0);
    // The count is 1 because only the render job bears this tag. The blocker is not cancelled
    // along with it.
    EXPECT_EQ(single.CancelRenderJobsWithTag(tag(), true), 1);
    // Released only after the cancellation. The other way round the worker could pick the job up
    // and render it.
    release.set_value();
    single.WaitUntilIdle();
    const std::vector<Answer> answers = log->take();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].client, "first");
    EXPECT_EQ(answers[1].client, "second");
    for (const Answer& a : answers) {
        EXPECT_FALSE(a.result);
        EXPECT_EQ(CMTimeCompare(a.time, time), 0);
        EXPECT_EQ(a.userData, &tagValue);
    }
}

// Each failure stops the job at a different point, and the outcome must be the same: two answers,
// first client first, neither with a result. A client left without an answer would wait for ever,
// and one answered twice would count a request too many.
TEST_F(QVNBBuilderJobTest, EveryWayABuildFailsEndsInOneCancellationPerClient)
{
    enum class Failure { previewsDisabled, noScene, noRenderManager, abortedWhileExecuting, graphNotBuilt };
    for (const Failure failure : {Failure::previewsDisabled, Failure::noScene, Failure::noRenderManager,
                                  Failure::abortedWhileExecuting, Failure::graphNotBuilt}) {
        // The trace shows the position in the enum, from 0 for previewsDisabled to 4 for
        // graphNotBuilt.
        SCOPED_TRACE(static_cast<int>(failure));
        QVRenderParams params = frameParams();
        // Declared outside the switch and before the job, so the element is still there while the
        // job runs and is destroyed after it.
        std::unique_ptr<SolidElement> loose;
        NBRef<QVNBBuilderJob> job;
        switch (failure) {
        case Failure::previewsDisabled: {
            VxRenderingTechnology technology = params.getRenderingTechnology();
            technology.setFlagAtIndex(VxRenderingTechnology::kFlagDisablePreviews, true);
            params.setRenderingTechnology(technology);
            params.state.useNodeBounds = true;
            job = new QVNBBuilderJob(params, &scene(), kCMTimeZero, QVNBBuilderJob::kDontCare, tag(),
                                     client("first"), client("second"));
            break;
        }
        case Failure::noScene:
            // This element is never added to a scene, so the job has none to find through it.
            loose = std::make_unique<SolidElement>();
            job = new QVNBBuilderJob(params, loose.get(), kCMTimeZero, QVNBBuilderJob::kDontCare, tag(),
                                     client("first"), client("second"));
            break;
        case Failure::noRenderManager:
            scene().setRenderManager(nullptr);
            // The tag is a literal 0 here because tag() goes through the render manager that was
            // just taken away.
            job = new QVNBBuilderJob(params, &scene(), kCMTimeZero, QVNBBuilderJob::kDontCare, 0, client("first"),
                                     client("second"));
            break;
        case Failure::abortedWhileExecuting:
            job = new QVNBBuilderJob(params, &scene(), kCMTimeZero, QVNBBuilderJob::kDontCare, tag(),
                                     client("first"), client("second"));
            job->getProcessControl().setProgressHandler([]() -> int { return 1; });
            break;
        case Failure::graphNotBuilt:
            element->fails = true;
            job = new QVNBBuilderJob(params, &scene(), kCMTimeZero, QVNBBuilderJob::kDontCare, tag(),
                                     client("first"), client("second"));
            break;
        }
        run(job.get());
        const std::vector<Answer> answers = log->answers;
        log->answers.clear();
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_EQ(answers[0].client, "first");
        EXPECT_EQ(answers[1].client, "second");
        EXPECT_FALSE(answers[0].result);
        EXPECT_FALSE(answers[1].result);
        // The cases that follow call tag() again, so the scene needs a render manager before the
        // next pass.
        if (failure == Failure::noRenderManager)
            scene().setRenderManager(new QVRenderManager(&scene()));
        // Reset in every pass, though only the last case sets it.
        element->fails = false;
    }
}

TEST_F(QVNBBuilderJobTest, CancellingOneScenesJobsByTagLeavesTheOthersAndAnswersEveryRequestOnce)
{
    QVDocument other(false);
    QVScene& second = *other.getScene();
    setUpScene(second);
    const std::uint32_t firstTag = tag();
    const std::uint32_t secondTag = second.getRenderManager()->getJobTag();
    // Jobs are cancelled by tag, so with equal tags the second scene would lose its frames too.
    ASSERT_NE(firstTag, secondTag);
    constexpr int kFrames = 12;
    NBRenderQueue* queue = RSNBRenderQueue::getQueue();
    for (int f = 0; f < kFrames; ++f) {
        for (QVScene* s : {&scene(), &second}) {
            QVRenderParams params = frameParams(true, f);
            NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(params, s, params.state.time, QVNBBuilderJob::kDontCare,
                                                         s->getRenderManager()->getJobTag(), KWHash128(), false,
                                                         client(s == &second ? "second" : "first")));
            // The frame number travels as the pointer value and is never dereferenced. Together
            // with the client's name it identifies one request.
            job->userData = reinterpret_cast<void*>(static_cast<std::uintptr_t>(f));
            ASSERT_EQ(queue->EnqueueRenderJob(job.get()), 0);
        }
        // At f = 6 both scenes have frames 0 to 6 queued. The abort hits the first scene's seven
        // while later frames are still to come, and the call after the loop takes care of those.
        if (f == kFrames / 2)
            scene().abortRenders(true);
    }
    scene().abortRenders(true);
    // The jobs refer to the second scene, so they must all be done before `other` is destroyed at
    // the end of the test.
    queue->WaitUntilIdle();
    std::map<std::pair<std::string, std::uintptr_t>, int> answers;
    int secondResults = 0;
    for (const Answer& a : log->take()) {
        ++answers[{a.client, reinterpret_cast<std::uintptr_t>(a.userData)}];
        if (a.client == "second" && a.result)
            ++secondResults;
    }
    // 24 different requests, each counted once below, leave room for neither a lost answer nor a
    // double one. How many of the first scene's frames were rendered before the abort depends on
    // timing, so that number is not checked.
    EXPECT_EQ(answers.size(), 2u * kFrames);
    for (const auto& [request, count] : answers)
        EXPECT_EQ(count, 1) << request.first << " " << request.second;
    EXPECT_EQ(secondResults, kFrames) << "the other scene's frames all render";
}

TEST(QVNBRenderNode, NoResultFollowsACancellationInsideTheGracePeriod)
{
    auto log = std::make_shared<AnswerLog>();
    QVRenderParams params;
    NBRef<QVNBRenderNode> node(new QVNBRenderNode(params, kCMTimeZero, KWHash128(), false, false,
                                                  QVNBRenderNode::hostTicks(),
                                                  KWPtr<QVRenderClient>(new FakeClient("first", log)),
                                                  KWPtr<QVRenderClient>(new FakeClient("second", log))));
    // Called right after construction. Both clients are told of the cancellation although the node
    // does not yet report itself aborted, so finished() can still arrive and must not send a
    // second answer.
    node->canceled();
    EXPECT_FALSE(node->isAborted()) << "the abort fell inside the control's grace period";
    node->finished();
    const std::vector<Answer> answers = log->take();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0].result);
    EXPECT_FALSE(answers[1].result);
}

TEST(QVNBBuilderJob, AFrameNameTruncatesTheFrameNumber)
{
    struct Case {
        CMTime time;
        const char* name;
    };
    const CMTime frame = CMTimeMake(1, 30);
    // At 1/30 s per frame, 29/3000 s is 0.29 frames and gives 0, 87/900 s is 2.9 and gives 2, and
    // 299/100 s is 89.7 and gives 89, so nothing is rounded up. 1/10 s is exactly frame 3 in
    // another timescale and must not slip to 2.
    for (const Case& c : {Case{CMTimeMake(29, 3000), "0"}, Case{CMTimeMake(87, 900), "2"}, Case{CMTimeMake(3, 30), "3"},
                          Case{CMTimeMake(1, 10), "3"}, Case{CMTimeMake(299, 100), "89"}}) {
        EXPECT_EQ(QVNBBuilderJob::frameName(c.time, frame), c.name) << c.time.value << "/" << c.time.timescale;
    }
}

TEST(QVRenderMetric, TheBuildMetricSpansTwentyMillisecondsInOpaqueRed)
{
    QVRenderMetric& metric = QVRenderMetric::build();
    EXPECT_EQ(metric.getName(), "build");
    EXPECT_DOUBLE_EQ(metric.getMinimum(), 0.0);
    // In seconds, so 0.02 is the twenty milliseconds of the test's name.
    EXPECT_DOUBLE_EQ(metric.getMaximum(), 0.02);
    EXPECT_EQ(metric.getColor(), 0xff0000ffu);
    // The addresses are compared: looking the metric up by name must give the same object, or
    // samples would be split between two.
    EXPECT_EQ(&QVRenderMetric::named("build"), &metric);
}

} // namespace builderjob_test

namespace builderjob_test {

TEST_F(QVNBBuilderJobTest, GLFramesRenderOnAfterAPrivateQueueAndItsWorkersAreGone)
{
    // Each private queue's worker makes its own GL context and takes it
    // away when the queue is destroyed; the shared GL renderer must not
    // draw in (or ask the screen of) a context whose worker has ended.
    ASSERT_TRUE(RSNimbrel::Instance().acquireRenderer(false)) << "no GL renderer (EGL surfaceless llvmpipe is needed)";
    struct Case {
        const char* queue;
        int workers;
    };
    // Private queues come and go before the process queue takes its turn, so every case after the
    // first renders when at least one worker's context is already gone.
    const Case cases[] = {{"private, one worker", 1}, {"another private, two workers", 2},
                          {"a third private, one worker", 1}, {"the process queue", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue);
        const QVRenderParams params = frameParams(false, 0, KWPixelFormat::kARGB8);
        // Held outside the block with the private queue, so the job can still be asked for its
        // cache key when that queue is gone.
        NBRef<QVNBBuilderJob> job(
            new QVNBBuilderJob(params, &scene(), kCMTimeZero, QVNBBuilderJob::kDontCare, tag(), client("first")));
        if (c.workers > 0) {
            // Lives only to the end of this block. Its workers and their contexts are gone before
            // the answer is checked and the next case begins.
            NBRenderQueue queue(c.workers);
            ASSERT_EQ(queue.EnqueueRenderJob(job.get()), 0);
            queue.WaitUntilIdle();
        } else {
            run(job.get());
        }
        const std::vector<Answer> answers = log->take();
        log->answers.clear();
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_TRUE(answers[0].result);
        auto bitmap = std::dynamic_pointer_cast<KWBitmap>(answers[0].record->image);
        ASSERT_TRUE(bitmap);
        ASSERT_EQ(bitmap->getWidth(), kWidth);
        const auto* p = static_cast<const unsigned char*>(bitmap->getData()) + 5 * bitmap->getBytesPerRow() + 4 * 7;
        EXPECT_EQ(p[0], 255) << "alpha";
        EXPECT_EQ(p[1], 255) << "red";
        EXPECT_EQ(p[2], 0) << "green";
        // ARGB frames are stored in the image cache, and all cases ask for the same frame. Left
        // there, it could answer the next case without any GL rendering.
        QVCacheManager::Instance()->removeImage(job->getCacheKey());
    }
}

} // namespace builderjob_test
