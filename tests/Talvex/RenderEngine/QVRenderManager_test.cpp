// A scene's render manager: job tags, the render client during aborts, and
// which render jobs an abort reaches.

#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <pictora/RSNBRenderQueue.h>

#include <nimbrel/queue/NBRenderJob.h>
#include <nimbrel/queue/NBRenderQueue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// Counts pauses and, through a counter owned by the test, its living instances, so the tests can
// see exactly when the last reference is dropped. That counter must outlive each client.
class RecordingClient : public QVRenderClient {
public:
    explicit RecordingClient(bool playing, int* alive) : playing(playing), alive(alive) { ++*alive; }
    ~RecordingClient() override { --*alive; }
    void renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>*) override {}
    void renderNodeCancelled(const CMTime*, void*) override {}
    std::optional<bool> isPlaying() const override { return playing; }
    void pausePlaybackDuringAbort() override { ++pauses; }

    bool playing;
    int pauses = 0;
    int* alive;
};

} // namespace

TEST(QVRenderManager, ManagersTakeConsecutiveTagsAndOwnARenderer)
{
    // Read before the managers are built; the expected tags hold as long as nothing else creates a
    // manager in between.
    const std::uint32_t next = QVRenderManager::_nextUniqueID.load();
    EXPECT_GE(next, 1u) << "tags start at 1";
    QVRenderManager first;
    QVRenderManager second;
    EXPECT_EQ(first.getJobTag(), next);
    EXPECT_EQ(second.getJobTag(), next + 1);
    EXPECT_NE(first.getGLRenderer(), nullptr);
    EXPECT_NE(first.getGLRenderer(), second.getGLRenderer());
}

TEST(QVRenderManager, TheClientIsHeldAndPausedOnlyWhilePlaying)
{
    int alive = 0;
    {
        QVRenderManager manager;
        KWPtr<RecordingClient> stopped(new RecordingClient(false, &alive));
        manager.setRenderClient(stopped);
        // The playing state is asked at abort time, and a client that reports false gets no pause.
        manager.abort(false);
        EXPECT_EQ(stopped->pauses, 0) << "a viewer that is not playing is not touched";

        KWPtr<RecordingClient> playing(new RecordingClient(true, &alive));
        manager.setRenderClient(playing);
        // Drops the test's own reference. The manager gave up its one when the new client was set,
        // so the first client dies here.
        stopped.reset();
        EXPECT_EQ(alive, 1) << "the old client is let go";
        // The pause does not depend on whether running jobs are included, so the two calls give
        // two pauses.
        manager.abort(true);
        manager.abort(false);
        EXPECT_EQ(playing->pauses, 2);
        playing.reset();
        EXPECT_EQ(alive, 1) << "the manager holds its client";
    }
    EXPECT_EQ(alive, 0) << "and lets it go with itself";
}

TEST(QVRenderManager, AbortReachesRunningJobsOnlyWhenAskedAndThenWaitsForThem)
{
    QVRenderManager manager;
    QVRenderManager other;
    std::promise<void> started;
    std::atomic<bool> ended{false};
    NBRef<NBRenderJob> running = NBMakeRef<NBRenderJob>();
    running->SetUserTag(manager.getJobTag());
    // Called for the job's state changes and captures locals by reference, so the job must be
    // finished with them before this test returns.
    running->SetNotifyFunc([&](NBRenderJob* job) {
        if (job->GetState() == NBRenderJob::kStateExecuting) {
            // Blocking inside the executing notification keeps the job running for as long as the
            // test needs. The promise can be set just once, which fits a single executing
            // notification.
            started.set_value();
            // Runs until its own scene's renders are aborted.
            while (job->GetFailure() != NBRenderJob::kFailureCancelled)
                std::this_thread::yield();
        } else {
            ended.store(true);
        }
    });
    ASSERT_EQ(RSNBRenderQueue::EnqueueRenderJob(running.get()), 0);
    // Without this wait the job might still be queued, and the first abort, which takes queued
    // jobs, could cancel it.
    started.get_future().wait();

    manager.abort(false);
    EXPECT_EQ(running->GetFailure(), NBRenderJob::kFailureNone) << "queued jobs only";
    other.abort(true);
    EXPECT_EQ(running->GetFailure(), NBRenderJob::kFailureNone) << "another scene's tag";
    EXPECT_FALSE(ended.load()) << "another scene's abort does not wait for this job";
    // Sets the cancelled failure, which releases the loop in the notification, and then waits for
    // the end; the flag can therefore be checked without further waiting.
    manager.abort(true);
    EXPECT_EQ(running->GetFailure(), NBRenderJob::kFailureCancelled);
    EXPECT_TRUE(ended.load()) << "an abort of running renders returns once they have ended";

    // Lets the queue finish with the job while the captured locals still exist, then takes the
    // shared queue down.
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    RSNBRenderQueue::shutdown();
}

TEST(QVRenderManager, RenderSizeFollowsTheDevicesTextureLimit)
{
    QVRenderManager manager;
    // An empty size passes whatever the device's limit is.
    EXPECT_TRUE(manager.canRenderThisSize(0, 0, 0));
    EXPECT_FALSE(manager.canRenderThisSize(1 << 20, 16, 0)) << "no device has textures a million pixels wide";
}
