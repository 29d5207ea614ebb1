/*
 * Exercises the shared render queue through its static functions: which queue ids take jobs, how
 * jobs run and chain, what cancelling returns and how shutdown behaves. A notify function is
 * called for more than one state, so the callbacks test the state before they act. Final job
 * states are read only after the queue is idle, and the tests that enqueue jobs shut the queue
 * down at the end.
 */
#include <pictora/RSNBRenderQueue.h>

#include <nimbrel/queue/NBRenderQueue.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <cstdint>
#include <vector>

namespace {

/// One frame of a chained analysis: each job enqueues the next until the
/// count is reached, like the audio analysis does.
NBRef<NBUserJob> chainLink(std::atomic<int>& ran, int left)
{
    NBRef<NBUserJob> job = NBMakeRef<NBUserJob>();
    job->SetPriority(0);
    // `left` is copied into each job, while `ran` refers to the caller's counter and must outlive
    // the last job of the chain.
    job->SetNotifyFunc([&ran, left](NBUserJob* j) {
        if (j->GetState() != NBUserJob::kStateExecuting)
            return;
        ++ran;
        // Started with 5, the links see 5, 4, 3, 2 and 1, and the last enqueues nothing, which
        // gives five runs.
        if (left > 1) {
            // The next job is enqueued while this one is still executing, so the queue has no idle
            // gap between links. The local reference ends with the block, so the queue must hold
            // its own.
            NBRef<NBUserJob> next = chainLink(ran, left - 1);
            EXPECT_EQ(RSNBRenderQueue::EnqueueUserJob(next.get(), RSNBRenderQueue::_audioQueueID), 0);
        }
    });
    return job;
}

} // namespace

TEST(RSNBRenderQueue, OneDeviceOnScreenZero)
{
    EXPECT_EQ(RSNBRenderQueue::getNumGPUs(), 1);
    EXPECT_EQ(RSNBRenderQueue::getPrimaryVirtualScreen(), 0);
}

TEST(RSNBRenderQueue, CancellingWithoutAQueueDoesNothing)
{
    // Drops any queue left by an earlier test, so the cancel calls below find none and return 0.
    RSNBRenderQueue::shutdown();
    EXPECT_EQ(RSNBRenderQueue::CancelUserJobs(RSNBRenderQueue::_evalQueueID, true), 0);
    EXPECT_EQ(RSNBRenderQueue::CancelRenderJobsWithTag(5, true), 0);
    EXPECT_EQ(RSNBRenderQueue::CancelQueuedRenderJobsWithTag(5), 0);
}

TEST(RSNBRenderQueue, UserJobsGoOnlyToTheNamedQueues)
{
    // The count is set before the shutdown because the queue that getQueue() makes afterwards is
    // the one that starts with two workers.
    RSNBRenderQueue::setWorkerCount(2);
    RSNBRenderQueue::shutdown();
    ASSERT_EQ(RSNBRenderQueue::getQueue()->GetWorkerCount(), 2);
    const std::uint32_t named[] = {RSNBRenderQueue::_evalQueueID, RSNBRenderQueue::_audioQueueID,
                                   RSNBRenderQueue::_prefetchQueueID, RSNBRenderQueue::_opticalFlowQueueID};
    std::vector<NBRef<NBUserJob>> jobs;
    for (std::uint32_t id : named) {
        NBRef<NBUserJob> job = NBMakeRef<NBUserJob>();
        EXPECT_EQ(RSNBRenderQueue::EnqueueUserJob(job.get(), id), 0) << id;
        EXPECT_EQ(job->GetQueueID(), id);
        jobs.push_back(job);
    }
    // Ids other than the four named ones are refused with a non-zero result, as is a null job
    // below.
    for (std::uint32_t id : {0u, 5u, 99u}) {
        NBRef<NBUserJob> job = NBMakeRef<NBUserJob>();
        EXPECT_NE(RSNBRenderQueue::EnqueueUserJob(job.get(), id), 0) << id;
    }
    EXPECT_NE(RSNBRenderQueue::EnqueueUserJob(nullptr, RSNBRenderQueue::_evalQueueID), 0);
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    for (const NBRef<NBUserJob>& job : jobs)
        EXPECT_EQ(job->GetState(), NBUserJob::kStateFinished);
    RSNBRenderQueue::shutdown();
    RSNBRenderQueue::setWorkerCount(0);
}

TEST(RSNBRenderQueue, AChainOfJobsEnqueuesItself)
{
    std::atomic<int> ran{0};
    NBRef<NBUserJob> first = chainLink(ran, 5);
    ASSERT_EQ(RSNBRenderQueue::EnqueueUserJob(first.get(), RSNBRenderQueue::_audioQueueID), 0);
    // Gives up the test's own reference while the job may still be waiting, so its life depends on
    // the queue alone.
    first.reset();
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    EXPECT_EQ(ran.load(), 5);
    RSNBRenderQueue::shutdown();
}

TEST(RSNBRenderQueue, RenderJobsRunAndCancelByTag)
{
    NBRef<NBRenderJob> job = NBMakeRef<NBRenderJob>();
    job->SetUserTag(42);
    std::atomic<int> terminal{0};
    // The executing state is skipped, so `terminal` ends with the last other state that was
    // reported.
    job->SetNotifyFunc([&](NBRenderJob* j) {
        if (j->GetState() != NBRenderJob::kStateExecuting)
            terminal = j->GetState();
    });
    ASSERT_EQ(RSNBRenderQueue::EnqueueRenderJob(job.get()), 0);
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    EXPECT_EQ(terminal.load(), NBRenderJob::kStateFinished);
    EXPECT_EQ(RSNBRenderQueue::CancelRenderJobsWithTag(42, true), 0) << "nothing left with the tag";
    RSNBRenderQueue::shutdown();
}

TEST(RSNBRenderQueue, ShutdownFromAWorkerIsRefusedAndTheQueueRuns)
{
    NBRenderQueue* before = RSNBRenderQueue::getQueue();
    std::promise<std::string> result;
    NBRef<NBUserJob> job = NBMakeRef<NBUserJob>();
    job->SetNotifyFunc([&](NBUserJob* j) {
        if (j->GetState() != NBUserJob::kStateExecuting)
            return;
        // Both outcomes set the promise, so the get() on the test thread always receives a
        // message. The exception has to be caught here, on the worker that raised it.
        try {
            RSNBRenderQueue::shutdown();
            result.set_value("shut down");
        } catch (const KWUnsupportedOperationException& e) {
            result.set_value(e.what());
        }
    });
    ASSERT_EQ(RSNBRenderQueue::EnqueueUserJob(job.get(), RSNBRenderQueue::_evalQueueID), 0);
    auto message = result.get_future();
    EXPECT_NE(message.get().find("shutdown"), std::string::npos); // a shutdown from the job would hang here
    EXPECT_EQ(RSNBRenderQueue::getQueue(), before) << "the refused shutdown left the queue in place";
    before->WaitUntilIdle();
    EXPECT_EQ(job->GetState(), NBUserJob::kStateFinished);
    RSNBRenderQueue::shutdown(); // from outside, as it should be
}
