/*
 * Drives NBRenderQueue with real worker threads and checks in which order jobs run and which
 * states jobs and render nodes report. A job's notify function doubles as its body: whatever it
 * does in the executing call occupies a worker, and a later call brings the terminal state. Tests
 * that need a fixed interleaving park a worker on a Gate, set up the situation, open the gate and
 * wait for the queue to go idle. Log gathers the states as they arrive, and the test compares them
 * with an expected sequence afterwards. Whatever a notify function captures by reference has to
 * outlive the last notification, so several tests confine the queue to an inner block.
 */
#include <nimbrel/queue/NBRenderQueue.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/gl/NBRenderLock.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <rasterine/Context.h>

#include <kernwell/KWException.h>
#include <kernwell/KWInfo.h>

#include "../NBTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

/// A gate a test opens once: jobs wait on it to hold a worker busy.
class Gate {
public:
    // There is no way to close the gate again, so one call releases present and future waiters
    // alike, and a second call changes nothing.
    void open()
    {
        std::lock_guard lock(_m);
        _open = true;
        _cv.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(_m);
        // The predicate is tested before sleeping, so a wait that starts after open() returns at
        // once, and a spurious wakeup goes back to sleep.
        _cv.wait(lock, [this] { return _open; });
    }

private:
    std::mutex _m;
    std::condition_variable _cv;
    bool _open = false;
};

/// Every notification, in order, by object.
class Log {
public:
    // Notifications can arrive from several workers at once, hence the lock. The key is the bare
    // address: the object has to stay alive while the log is in use, or a new object at the same
    // address would continue the old one's history.
    void add(const void* who, int state)
    {
        std::lock_guard lock(_m);
        _states[who].push_back(state);
        _order.push_back(who);
    }
    std::vector<int> states(const void* who)
    {
        std::lock_guard lock(_m);
        // Hands out a copy made under the lock, so the caller can compare it while notifications
        // still arrive. An object that was never notified gets an empty vector here, which lets a
        // test assert that nothing has been told yet.
        return _states[who];
    }

private:
    std::mutex _m;
    std::map<const void*, std::vector<int>> _states;
    std::vector<const void*> _order;
};

/// A node over (0, 0, 4, 4) whose tiles either throw or wait for an abort
/// of their renderer.
class QueueTestNode : public NBNode {
public:
    enum Mode { kThrow, kWaitForAbort };
    explicit QueueTestNode(Mode mode) : _mode(mode) {}
    // In kThrow mode the exception leaves through the renderer. In kWaitForAbort mode the call
    // announces itself and then spins until the renderer's abort flag is up, so a test using it
    // has to cancel the running job or the worker stays occupied for good.
    int RenderTile(NBTile* tile) override
    {
        if (_mode == kThrow)
            throw std::runtime_error("tile failed");
        {
            // The inner scope ends the lock before the spin below. Holding it there would leave
            // waitStarted() stuck on the mutex, and the test could not go on to request the abort.
            std::lock_guard lock(_m);
            _started = true;
            _cv.notify_all();
        }
        while (!tile->Renderer()->AbortRequested())
            std::this_thread::yield();
        return 0;
    }
    NBRect GetDOD(NBRenderer*, int, NBRect) override { return NBRect{0, 0, 4, 4}; }
    NBRect GetROI(NBRenderer*, int, NBRect) override { return NBRectNull(); }
    const char* GetClassName() const override { return "QueueTestNode"; }
    // Returns once a tile of this node has begun to render, which proves that the job owning it is
    // running and no longer queued. The flag is not reset, so it answers for the first render
    // alone.
    void waitStarted()
    {
        std::unique_lock lock(_m);
        _cv.wait(lock, [this] { return _started; });
    }

private:
    Mode _mode;
    std::mutex _m;
    std::condition_variable _cv;
    bool _started = false;
};

// Builds a 4 by 4 float node that reports its states to the log. The notify function keeps a
// reference to the log, so the log must outlive the last notification. The region equals the one
// QueueTestNode reports in GetDOD. A test that sets its own notify function afterwards has to call
// log.add itself.
NBRef<NBRenderNode> makeRenderNode(Log& log, NBNode* node, int destination = NBRenderNode::kDestinationBitmap)
{
    NBRef<NBRenderNode> rn = NBMakeRef<NBRenderNode>();
    rn->SetNode(node);
    rn->SetFormat(kNBFormatRGBAFloat);
    rn->SetDestination(destination);
    rn->SetROI(NBRectMake4i(0, 0, 4, 4), true);
    rn->SetNotifyFunc([&log](NBRenderNode* n) { log.add(n, n->GetState()); });
    return rn;
}

// Counterpart of makeRenderNode for jobs, with the same demand on the log's lifetime. The renderer
// may be null: the terminal state test uses that to get a job that cannot draw.
NBRef<NBRenderJob> makeRenderJob(Log& log, NBRenderer* renderer, std::uint64_t tag, int priority = 0)
{
    NBRef<NBRenderJob> job = NBMakeRef<NBRenderJob>();
    job->SetRenderer(renderer);
    job->SetUserTag(tag);
    job->SetPriority(priority);
    job->SetNotifyFunc([&log](NBRenderJob* j) { log.add(j, j->GetState()); });
    return job;
}

NBRef<NBCPURenderer> cpuRenderer()
{
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    // Limits the renderer to one core, leaving the queue's own workers as the concurrency under
    // test.
    r->SetOption(kNBOptionCores, 1);
    return r;
}

/// A user job on queue 1 holding the queue's only worker until the gate opens.
NBRef<NBUserJob> blocker(Gate& gate, int priority = 100)
{
    NBRef<NBUserJob> job = NBMakeRef<NBUserJob>();
    // The ID must not stay at its default, since a user job without one is refused by
    // EnqueueUserJob. Tests that cancel user jobs by queue use other IDs, so this job is not
    // caught by them.
    job->SetQueueID(1);
    // The default of 100 is above the priorities the tests give to their other jobs. The blocker
    // is therefore picked first even if the worker wakes up only after the others are queued.
    job->SetPriority(priority);
    // Blocking happens in the executing call alone. The terminal notification passes straight
    // through.
    job->SetNotifyFunc([&gate](NBUserJob* j) {
        if (j->GetState() == NBUserJob::kStateExecuting)
            gate.wait();
    });
    return job;
}

// Expected histories. A job cancelled while queued has no executing entry, which tells it apart
// from one cancelled while running. Nodes report a single terminal state and no executing state.
const std::vector<int> kRenderFinished{NBRenderJob::kStateExecuting, NBRenderJob::kStateFinished};
const std::vector<int> kRenderCancelledQueued{NBRenderJob::kStateCancelled};
const std::vector<int> kRenderCancelledRunning{NBRenderJob::kStateExecuting, NBRenderJob::kStateCancelled};
const std::vector<int> kNodeFinished{NBRenderNode::kStateFinished};
const std::vector<int> kNodeCancelled{NBRenderNode::kStateCancelled};

} // namespace

// With one worker held by the blocker, all six jobs are queued before the first is picked, so the
// order depends on priority and arrival alone. Priority 10 comes first, then the three fives as
// enqueued (render5a, render5b, prefetch5), then the zeros (eval0, render0). User and render jobs
// compete in one order, and the queue ID plays no part in it.
TEST(NBRenderQueue, HigherPriorityRunsFirstAcrossQueuesAndEqualOnesInOrder)
{
    NBRenderQueue queue(1);
    Gate gate;
    std::mutex m;
    std::vector<std::string> order;
    auto record = [&](std::string name) {
        std::lock_guard lock(m);
        order.push_back(std::move(name));
    };
    NBRef<NBUserJob> hold = blocker(gate);
    ASSERT_EQ(queue.EnqueueUserJob(hold.get()), 0);

    struct Case {
        const char* name;
        bool user;
        std::uint32_t queueID;
        int priority;
    };
    const Case cases[] = {{"eval0", true, 1, 0},   {"render5a", false, 0, 5}, {"audio10", true, 2, 10},
                          {"render5b", false, 0, 5}, {"render0", false, 0, 0}, {"prefetch5", true, 3, 5}};
    for (const Case& c : cases) {
        // Copied into each lambda by value, because the function runs long after this iteration
        // has ended. The local job reference ends with the iteration too, so the job lives on
        // through the queue's own reference.
        const std::string name = c.name;
        if (c.user) {
            NBRef<NBUserJob> job = NBMakeRef<NBUserJob>();
            job->SetQueueID(c.queueID);
            job->SetPriority(c.priority);
            job->SetNotifyFunc([&, name](NBUserJob* j) {
                if (j->GetState() == NBUserJob::kStateExecuting)
                    record(name);
            });
            ASSERT_EQ(queue.EnqueueUserJob(job.get()), 0);
        } else {
            NBRef<NBRenderJob> job = NBMakeRef<NBRenderJob>();
            job->SetPriority(c.priority);
            job->SetNotifyFunc([&, name](NBRenderJob* j) {
                if (j->GetState() == NBRenderJob::kStateExecuting)
                    record(name);
            });
            ASSERT_EQ(queue.EnqueueRenderJob(job.get()), 0);
        }
    }
    gate.open();
    queue.WaitUntilIdle();
    // Read without the mutex: the idle wait has returned, so no recorded job is still running.
    EXPECT_EQ(order, (std::vector<std::string>{"audio10", "render5a", "render5b", "prefetch5", "eval0", "render0"}));
}

TEST(NBRenderQueue, RefusesNullRepeatedAndRenderQueueUserJobs)
{
    NBRenderQueue queue(1);
    EXPECT_EQ(queue.EnqueueRenderJob(nullptr), -1);
    EXPECT_EQ(queue.EnqueueUserJob(nullptr), -1);
    NBRef<NBUserJob> onZero = NBMakeRef<NBUserJob>();
    // This job never had a queue ID set, and the default is refused.
    EXPECT_EQ(queue.EnqueueUserJob(onZero.get()), -1);
    NBRef<NBRenderJob> job = NBMakeRef<NBRenderJob>();
    EXPECT_EQ(queue.EnqueueRenderJob(job.get()), 0);
    // The worker may or may not have finished the job by now. The second enqueue is refused in
    // both cases, so a job object serves for one enqueue.
    EXPECT_EQ(queue.EnqueueRenderJob(job.get()), -1);
    queue.WaitUntilIdle();
    EXPECT_EQ(job->GetState(), NBRenderJob::kStateFinished);
    // The job still names its queue after it has finished.
    EXPECT_EQ(job->GetQueue(), &queue);
}

// Jobs a and c carry tag 7 and b carries tag 8, all waiting behind the blocker. Cancelling tag 7
// has to take two jobs out from both sides of b and leave b to render normally.
TEST(NBRenderQueue, CancelsQueuedJobsByTagOnly)
{
    Log log;
    NBRef<NBCPURenderer> renderer = cpuRenderer();
    NBRef<NBSolidColor> red = NBMakeRef<NBSolidColor>(1.0f, 0.0f, 0.0f, 1.0f);
    NBRenderQueue queue(1);
    Gate gate;
    NBRef<NBUserJob> hold = blocker(gate);
    ASSERT_EQ(queue.EnqueueUserJob(hold.get()), 0);

    NBRef<NBRenderJob> a = makeRenderJob(log, renderer.get(), 7);
    NBRef<NBRenderJob> b = makeRenderJob(log, renderer.get(), 8);
    NBRef<NBRenderJob> c = makeRenderJob(log, renderer.get(), 7);
    NBRef<NBRenderNode> an = makeRenderNode(log, red.get());
    NBRef<NBRenderNode> bn = makeRenderNode(log, red.get());
    NBRef<NBRenderNode> cn = makeRenderNode(log, red.get());
    a->AddRenderNode(an.get());
    b->AddRenderNode(bn.get());
    c->AddRenderNode(cn.get());
    for (NBRenderJob* j : {a.get(), b.get(), c.get()})
        ASSERT_EQ(queue.EnqueueRenderJob(j), 0);

    // Must happen before the gate opens. Afterwards the worker could already have picked up a job,
    // and the count of 2 would depend on timing.
    EXPECT_EQ(queue.CancelQueuedRenderJobsWithTag(7), 2);
    EXPECT_EQ(queue.CancelQueuedRenderJobsWithTag(99), 0);
    gate.open();
    queue.WaitUntilIdle();

    EXPECT_EQ(log.states(a.get()), kRenderCancelledQueued);
    EXPECT_EQ(log.states(c.get()), kRenderCancelledQueued);
    EXPECT_EQ(log.states(an.get()), kNodeCancelled);
    EXPECT_EQ(log.states(cn.get()), kNodeCancelled);
    EXPECT_EQ(log.states(b.get()), kRenderFinished);
    EXPECT_EQ(log.states(bn.get()), kNodeFinished);
    ASSERT_NE(bn->GetNBBitmap(), nullptr);
    NBVec4f px{};
    // Reads from the finished bitmap to prove that b really rendered: the red source has 1 in both
    // x and w, while the buffer starts at zero.
    bn->GetNBBitmap()->ReadTile(NBRect{1, 1, 2, 2}, &px, 1);
    EXPECT_FLOAT_EQ(px.x, 1.0f);
    EXPECT_FLOAT_EQ(px.w, 1.0f);
}

// A running job cannot be pulled out of the queue, so cancelling it has to raise the renderer's
// abort flag, which is what the slow node polls. The first node is interrupted in mid tile and the
// second is still ahead of it, yet both have to report one cancelled state.
TEST(NBRenderQueue, CancelsRunningJobThroughTheRendererAbort)
{
    Log log;
    NBRef<NBCPURenderer> renderer = cpuRenderer();
    NBRef<QueueTestNode> slow = NBMakeRef<QueueTestNode>(QueueTestNode::kWaitForAbort);
    NBRenderQueue queue(2);
    NBRef<NBRenderJob> job = makeRenderJob(log, renderer.get(), 3);
    NBRef<NBRenderNode> first = makeRenderNode(log, slow.get());
    NBRef<NBRenderNode> second = makeRenderNode(log, slow.get());
    job->AddRenderNode(first.get());
    job->AddRenderNode(second.get());
    ASSERT_EQ(queue.EnqueueRenderJob(job.get()), 0);
    // Without this the cancel calls below might find the job still queued, and the first one would
    // return 1 in place of 0.
    slow->waitStarted();

    // Only waiting jobs: the running one goes on.
    EXPECT_EQ(queue.CancelQueuedRenderJobsWithTag(3), 0);
    EXPECT_EQ(job->GetState(), NBRenderJob::kStateExecuting);
    // Passing true extends the cancel to running jobs. The call returns the number of jobs
    // affected, here the one.
    EXPECT_EQ(queue.CancelRenderJobsWithTag(3, true), 1);
    queue.WaitUntilIdle();

    EXPECT_EQ(log.states(job.get()), kRenderCancelledRunning);
    EXPECT_EQ(job->GetFailure(), NBRenderJob::kFailureCancelled);
    EXPECT_EQ(log.states(first.get()), kNodeCancelled);
    EXPECT_EQ(log.states(second.get()), kNodeCancelled);
    EXPECT_EQ(first->GetStatus(), NBRenderNode::kStatusAborted);
    EXPECT_EQ(first->GetBitmap(), nullptr);
    // The abort was taken back: the renderer renders the next job.
    EXPECT_EQ(renderer->GetOption(kNBOptionStatus), 0);
    // Uses the same renderer and the same tag 3 as the cancelled job, so a leftover abort or a tag
    // that stayed cancelled would show up as a node that does not finish.
    NBRef<NBRenderJob> next = makeRenderJob(log, renderer.get(), 3);
    NBRef<NBSolidColor> red = NBMakeRef<NBSolidColor>(1.0f, 0.0f, 0.0f, 1.0f);
    NBRef<NBRenderNode> nextNode = makeRenderNode(log, red.get());
    next->AddRenderNode(nextNode.get());
    ASSERT_EQ(queue.EnqueueRenderJob(next.get()), 0);
    queue.WaitUntilIdle();
    EXPECT_EQ(log.states(nextNode.get()), kNodeFinished);
}

// Enqueues a second job from the first one's executing call. The queue must not hold a lock that
// EnqueueRenderJob needs while it notifies, and the idle wait has to cover the job that was added
// midway.
TEST(NBRenderQueue, JobEnqueuesAFollowUpJobFromInsideItself)
{
    Log log;
    NBRef<NBCPURenderer> renderer = cpuRenderer();
    NBRef<NBSolidColor> green = NBMakeRef<NBSolidColor>(0.0f, 1.0f, 0.0f, 1.0f);
    NBRenderQueue queue(2);
    NBRef<NBRenderNode> followNode = makeRenderNode(log, green.get());
    NBRef<NBRenderJob> follow = makeRenderJob(log, renderer.get(), 1);
    follow->AddRenderNode(followNode.get());

    NBRef<NBRenderJob> builder = NBMakeRef<NBRenderJob>();
    builder->SetType(NBRenderJob::kTypeBuilder);
    // A value the enqueue does not return in these tests (0 or -1), so a builder that never
    // reached the call is told apart from a refused one.
    int enqueued = -2;
    builder->SetNotifyFunc([&](NBRenderJob* j) {
        log.add(j, j->GetState());
        if (j->GetState() == NBRenderJob::kStateExecuting)
            enqueued = j->GetQueue()->EnqueueRenderJob(follow.get());
    });
    ASSERT_EQ(queue.EnqueueRenderJob(builder.get()), 0);
    // The follow-up is queued while the builder is still executing, so the queue has no idle
    // moment between them and one wait covers both.
    queue.WaitUntilIdle();
    EXPECT_EQ(enqueued, 0);
    EXPECT_EQ(log.states(builder.get()), kRenderFinished);
    EXPECT_EQ(log.states(follow.get()), kRenderFinished);
    EXPECT_EQ(log.states(followNode.get()), kNodeFinished);
}

// Runs one job with one node through five endings. A node failure does not fail its job: when the
// tile throws or the renderer is missing, the job still ends finished, while the node reports
// cancelled and its status gives the cause. Only a throw from the executing call or the shutdown
// cancels the job itself.
TEST(NBRenderQueue, EveryRenderJobAndNodeIsToldOnceInEveryTerminalState)
{
    struct Case {
        const char* name;
        std::vector<int> job;
        std::vector<int> node;
        int nodeStatus;
    };
    // Built per case below: a plain render, a node that throws, an
    // executing call that throws, no renderer, shut down while waiting.
    const Case cases[] = {
        {"finished", kRenderFinished, kNodeFinished, NBRenderNode::kStatusOK},
        {"node throws", kRenderFinished, kNodeCancelled, NBRenderNode::kStatusFailed},
        {"executing throws", kRenderCancelledRunning, kNodeCancelled, NBRenderNode::kStatusAborted},
        {"no renderer", kRenderFinished, kNodeCancelled, NBRenderNode::kStatusNoRenderer},
        {"shut down while waiting", kRenderCancelledQueued, kNodeCancelled, NBRenderNode::kStatusAborted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A std::string, so that the comparisons below go by content and not by pointer.
        const std::string name = c.name;
        Log log;
        NBRef<NBCPURenderer> renderer = cpuRenderer();
        NBRef<NBNode> node = name == "node throws" ? NBRef<NBNode>(NBMakeRef<QueueTestNode>(QueueTestNode::kThrow))
                                                   : NBRef<NBNode>(NBMakeRef<NBSolidColor>(0.5f, 0.5f, 0.5f, 1.0f));
        NBRef<NBRenderJob> job = makeRenderJob(log, name == "no renderer" ? nullptr : renderer.get(), 1);
        // Takes the place of the function set by makeRenderJob. It logs before throwing, so the
        // executing state is on record, and the expected history is executing followed by
        // cancelled.
        if (name == "executing throws")
            job->SetNotifyFunc([&log](NBRenderJob* j) {
                log.add(j, j->GetState());
                if (j->GetState() == NBRenderJob::kStateExecuting)
                    throw std::runtime_error("builder failed");
            });
        NBRef<NBRenderNode> rn = makeRenderNode(log, node.get());
        job->AddRenderNode(rn.get());
        // Gate and opener live outside the block because the queue's destructor, which runs at the
        // end of it, still depends on both in the shutdown case.
        Gate gate;
        std::thread opener;
        {
            NBRenderQueue queue(1);
            NBRef<NBUserJob> hold = blocker(gate);
            ASSERT_EQ(queue.EnqueueUserJob(hold.get()), 0);
            ASSERT_EQ(queue.EnqueueRenderJob(job.get()), 0);
            if (name != "shut down while waiting") {
                gate.open();
                queue.WaitUntilIdle();
            } else {
                // The destructor cancels the waiting job and reports it once
                // the worker is free: the gate opens when the cancel is in.
                opener = std::thread([&gate, &job] {
                    // Polls the job because the test thread is inside the destructor at that time
                    // and cannot open the gate itself. Opening it earlier would let the worker run
                    // the job before the shutdown cancels it.
                    while (!job->IsCancelRequested())
                        std::this_thread::yield();
                    gate.open();
                });
            }
        }
        // The thread exists in the shutdown case alone. Destroying it while still joinable would
        // terminate the process.
        if (opener.joinable())
            opener.join();
        EXPECT_EQ(log.states(job.get()), c.job);
        EXPECT_EQ(log.states(rn.get()), c.node);
        EXPECT_EQ(rn->GetStatus(), c.nodeStatus);
        // The queue is gone by now, so the one reference left is the local variable. A higher
        // count would mean a leaked reference.
        EXPECT_EQ(job->GetRetainCount(), 1) << "the queue let go of the job";
    }
}

// The same check for user jobs, whose endings are read from the notify function and the cancel
// calls. A job cancelled while running ends as cancelled even though its function returns
// normally.
TEST(NBRenderQueue, EveryUserJobIsToldOnceInEveryTerminalState)
{
    constexpr int X = NBUserJob::kStateExecuting;
    constexpr int C = NBUserJob::kStateCancelled;
    constexpr int F = NBUserJob::kStateFinished;
    struct Case {
        const char* name;
        std::vector<int> states;
    };
    const Case cases[] = {
        {"finished", {X, F}},
        {"executing throws", {X, C}},
        {"cancelled while waiting", {C}},
        {"cancelled while running", {X, C}},
        {"shut down while waiting", {C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        Log log;
        Gate running;
        Gate release;
        int stateSeenInside = 0;
        bool cancelSeenInside = false;
        NBRef<NBUserJob> job = NBMakeRef<NBUserJob>();
        job->SetQueueID(2);
        // One function serves all five cases. The return for other states keeps the throw and the
        // handshake within the executing call, so the terminal notification is merely logged.
        job->SetNotifyFunc([&](NBUserJob* j) {
            log.add(j, j->GetState());
            if (j->GetState() != NBUserJob::kStateExecuting)
                return;
            if (name == "executing throws")
                throw std::runtime_error("no audio");
            if (name == "cancelled while running") {
                // Two-way handshake: running tells the test that the job is executing, and release
                // keeps it there until the cancel calls are done. The values read next therefore
                // show the job after the cancel but before its function returns.
                running.open();
                release.wait();
                stateSeenInside = j->GetState();
                cancelSeenInside = j->IsCancelled();
            }
        });
        Gate gate;
        std::thread opener;
        {
            NBRenderQueue queue(1);
            NBRef<NBUserJob> hold = blocker(gate);
            ASSERT_EQ(queue.EnqueueUserJob(hold.get()), 0);
            ASSERT_EQ(queue.EnqueueUserJob(job.get()), 0);
            if (name == "cancelled while waiting") {
                // The job still waits behind the blocker, so a cancel without running jobs finds
                // it. The blocker sits on queue 1 and is not counted.
                EXPECT_EQ(queue.CancelUserJobs(2, false), 1);
            }
            if (name == "shut down while waiting") {
                // The gate opens once the destructor has cancelled the job.
                opener = std::thread([&gate, &job] {
                    while (!job->IsCancelled())
                        std::this_thread::yield();
                    gate.open();
                });
            } else {
                gate.open();
                if (name == "cancelled while running") {
                    running.wait();
                    // The job is running, so the first call, limited to waiting jobs, finds none.
                    // The second includes running jobs and finds one. Reversing the two would
                    // leave the first count untested.
                    EXPECT_EQ(queue.CancelUserJobs(2, false), 0);
                    EXPECT_EQ(queue.CancelUserJobs(2, true), 1);
                    release.open();
                }
                queue.WaitUntilIdle();
            }
        }
        if (opener.joinable())
            opener.join();
        EXPECT_EQ(log.states(job.get()), c.states);
        if (name == "cancelled while running") {
            EXPECT_EQ(stateSeenInside, NBUserJob::kStateExecuting) << "still executing while the call runs";
            EXPECT_TRUE(cancelSeenInside);
        }
        // Tells an exception apart from an ordinary cancel, since both end in the cancelled state.
        EXPECT_EQ(job->Threw(), name == "executing throws");
        EXPECT_EQ(job->GetRetainCount(), 1);
    }
}

// Runs a job without enqueuing it: the call returns its terminal state, and the node's
// notification arrives on the calling thread before that.
TEST(NBRenderQueue, ExecutesARenderJobOnTheCallingThread)
{
    Log log;
    NBRef<NBCPURenderer> renderer = cpuRenderer();
    NBRef<NBSolidColor> blue = NBMakeRef<NBSolidColor>(0.0f, 0.0f, 1.0f, 1.0f);
    NBRenderQueue queue(1);
    NBRef<NBRenderJob> job = makeRenderJob(log, renderer.get(), 1);
    NBRef<NBRenderNode> rn = makeRenderNode(log, blue.get());
    job->AddRenderNode(rn.get());
    // A default id matches no running thread, so the comparison below also fails if the
    // notification never came.
    std::thread::id ranOn;
    rn->SetNotifyFunc([&](NBRenderNode* n) {
        ranOn = std::this_thread::get_id();
        log.add(n, n->GetState());
    });
    EXPECT_EQ(queue.ExecuteRenderJob(job.get()), NBRenderJob::kStateFinished);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(log.states(rn.get()), kNodeFinished);
}

// Spreads twelve GL renders over three workers and checks from inside the node notifications that
// each thread stays with one context and that no two threads share one. How many workers get a
// share of the jobs is left open.
TEST(NBRenderQueue, EveryWorkerRendersInItsOwnContext)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context for the render queue's workers: " << why;
    EXPECT_EQ(NBRenderQueue::GetWorkerContext(), nullptr) << "not a worker";

    Log log;
    NBRef<NBGLRenderer> renderer = NBMakeRef<NBGLRenderer>();
    NBRef<NBSolidColor> grey = NBMakeRef<NBSolidColor>(0.25f, 0.25f, 0.25f, 1.0f);
    std::mutex m;
    // Each notification adds both the current context and the one the queue reports for the
    // worker. The set stays at one entry only if the two agree every time: a worker that ran four
    // jobs inserts eight times and still holds one pointer.
    std::map<std::thread::id, std::set<Rasterine::Context*>> byThread;
    std::vector<NBRef<NBRenderNode>> nodes;
    {
        NBRenderQueue queue(3);
        for (int i = 0; i < 12; ++i) {
            NBRef<NBRenderJob> job = makeRenderJob(log, renderer.get(), 1);
            NBRef<NBRenderNode> rn = makeRenderNode(log, grey.get(), NBRenderNode::kDestinationTexture);
            rn->SetNotifyFunc([&](NBRenderNode* n) {
                std::lock_guard lock(m);
                byThread[std::this_thread::get_id()].insert(Rasterine::currentContext());
                byThread[std::this_thread::get_id()].insert(NBRenderQueue::GetWorkerContext());
                log.add(n, n->GetState());
            });
            job->AddRenderNode(rn.get());
            // Keeps the nodes past the queue's end, since their textures are examined afterwards.
            nodes.push_back(rn);
            ASSERT_EQ(queue.EnqueueRenderJob(job.get()), 0);
        }
        queue.WaitUntilIdle();
    }
    std::set<Rasterine::Context*> seen;
    for (const auto& [thread, contexts] : byThread) {
        ASSERT_EQ(contexts.size(), 1u) << "a worker rendered in one context, its own";
        Rasterine::Context* ctx = *contexts.begin();
        EXPECT_NE(ctx, nullptr);
        // The insert reports false when an earlier thread already brought the same context.
        EXPECT_TRUE(seen.insert(ctx).second) << "two workers shared a context";
    }
    for (const NBRef<NBRenderNode>& rn : nodes) {
        EXPECT_EQ(log.states(rn.get()), kNodeFinished);
        ASSERT_NE(rn->GetTexture(), nullptr);
        EXPECT_NE(rn->GetTexture()->name, 0u);
        EXPECT_EQ(renderer->GetOwnership(rn->GetTexture()), 0);
    }
}

TEST(NBRenderQueue, ConcurrentEnqueuesAndCancelsTellEveryJobOnce)
{
    // Producers enqueue render and user jobs from several threads while
    // another cancels by tag and by queue; every job and node must hear
    // exactly one terminal state.
    constexpr int kProducers = 3;
    constexpr int kJobsEach = 60;
    std::mutex m;
    std::map<const void*, int> terminals;
    auto count = [&](const void* who) {
        std::lock_guard lock(m);
        ++terminals[who];
    };
    std::vector<NBRef<NBRenderJob>> renderJobs;
    std::vector<NBRef<NBRenderNode>> renderNodes;
    std::vector<NBRef<NBUserJob>> userJobs;
    // Creates 180 render jobs and 180 user jobs before any thread starts. Tags run from 0 to 3 and
    // user queues are 1 and 2, matching what the canceller cycles through.
    for (int i = 0; i < kProducers * kJobsEach; ++i) {
        NBRef<NBRenderJob> job = NBMakeRef<NBRenderJob>();
        job->SetUserTag(static_cast<std::uint64_t>(i % 4));
        job->SetPriority(i % 3);
        job->SetNotifyFunc([&](NBRenderJob* j) {
            if (j->GetState() != NBRenderJob::kStateExecuting)
                count(j);
        });
        // No renderer or source is set, so nothing is drawn and the test is about bookkeeping. The
        // node still has to report its end.
        NBRef<NBRenderNode> node = NBMakeRef<NBRenderNode>();
        node->SetNotifyFunc([&](NBRenderNode* n) { count(n); });
        job->AddRenderNode(node.get());
        NBRef<NBUserJob> user = NBMakeRef<NBUserJob>();
        user->SetQueueID(1 + static_cast<std::uint32_t>(i % 2));
        user->SetNotifyFunc([&](NBUserJob* j) {
            if (j->GetState() == NBUserJob::kStateExecuting)
                std::this_thread::yield();
            else
                count(j);
        });
        // These vectors keep the objects alive to the end, so the addresses used as keys in
        // terminals stay unique.
        renderJobs.push_back(job);
        renderNodes.push_back(node);
        userJobs.push_back(user);
    }
    {
        NBRenderQueue queue(3);
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&, p] {
                for (int k = 0; k < kJobsEach; ++k) {
                    // Gives each producer its own range, so the vectors are read without a lock:
                    // producer 2 at step 5 takes index 125, and its range is 120 to 179.
                    const std::size_t i = static_cast<std::size_t>(p * kJobsEach + k);
                    EXPECT_EQ(queue.EnqueueRenderJob(renderJobs[i].get()), 0);
                    EXPECT_EQ(queue.EnqueueUserJob(userJobs[i].get()), 0);
                }
            });
        std::thread canceller([&] {
            for (int round = 0; round < 40; ++round) {
                // Return values are ignored because they depend on timing. Since the tag is round
                // % 4 and running jobs are included on even rounds, tags 0 and 2 are cancelled
                // even while running, tags 1 and 3 only while waiting.
                queue.CancelRenderJobsWithTag(static_cast<std::uint64_t>(round % 4), round % 2 == 0);
                queue.CancelUserJobs(1 + static_cast<std::uint32_t>(round % 2), round % 3 == 0);
                std::this_thread::yield();
            }
        });
        // Joined before the idle wait. Otherwise the queue could be idle for a moment while a
        // producer still has jobs to add.
        for (std::thread& t : producers)
            t.join();
        canceller.join();
        queue.WaitUntilIdle();
    }
    for (const NBRef<NBRenderJob>& j : renderJobs) {
        // A job that was never told gets a zero entry from the lookup and fails just as one told
        // twice does.
        EXPECT_EQ(terminals[j.get()], 1);
        EXPECT_TRUE(j->GetState() == NBRenderJob::kStateFinished || j->GetState() == NBRenderJob::kStateCancelled);
    }
    for (const NBRef<NBRenderNode>& n : renderNodes)
        EXPECT_EQ(terminals[n.get()], 1);
    for (const NBRef<NBUserJob>& j : userJobs)
        EXPECT_EQ(terminals[j.get()], 1);
}

// A worker that waits for its own queue to go idle waits for the job it is running, which cannot
// end. The call has to throw, both from a user job's executing call and from a render job's
// terminal notification.
TEST(NBRenderQueue, WaitingForItselfFromAWorkerIsAnError)
{
    NBRenderQueue queue(2);
    NBRenderQueue other(1);
    EXPECT_FALSE(queue.IsWorkerThread());
    std::promise<std::string> fromJob;
    std::promise<std::string> fromNotify;
    std::promise<bool> otherQueueWaited;

    NBRef<NBUserJob> user = NBMakeRef<NBUserJob>();
    user->SetQueueID(1);
    user->SetNotifyFunc([&](NBUserJob* j) {
        // Limits the body to the executing call. A promise accepts one value, so running it again
        // for the terminal state would throw.
        if (j->GetState() != NBUserJob::kStateExecuting)
            return;
        EXPECT_TRUE(queue.IsWorkerThread());
        EXPECT_FALSE(other.IsWorkerThread());
        other.WaitUntilIdle(); // another queue may be waited for
        otherQueueWaited.set_value(true);
        try {
            queue.WaitUntilIdle();
            // If the wait came back without an error, this text would reach the test and fail the
            // search for the message below.
            fromJob.set_value("returned");
        } catch (const KWUnsupportedOperationException& e) {
            fromJob.set_value(e.what());
        }
    });
    NBRef<NBRenderJob> job = NBMakeRef<NBRenderJob>();
    job->SetNotifyFunc([&](NBRenderJob* j) {
        if (j->GetState() == NBRenderJob::kStateExecuting)
            return;
        try {
            queue.WaitUntilIdle();
            fromNotify.set_value("returned");
        } catch (const KWUnsupportedOperationException& e) {
            fromNotify.set_value(e.what());
        }
    });
    ASSERT_EQ(queue.EnqueueUserJob(user.get()), 0);
    ASSERT_EQ(queue.EnqueueRenderJob(job.get()), 0);
    auto jobResult = fromJob.get_future();
    auto notifyResult = fromNotify.get_future();
    // A job or notification that waited for itself would hang here.
    jobResult.wait();
    notifyResult.wait();
    EXPECT_TRUE(otherQueueWaited.get_future().get());
    EXPECT_NE(jobResult.get().find("WaitUntilIdle"), std::string::npos);
    EXPECT_NE(notifyResult.get().find("own worker"), std::string::npos);
    // Allowed here, because the test thread is not a worker of this queue. It also makes sure the
    // user job has reached its final state before that is read.
    queue.WaitUntilIdle();
    EXPECT_EQ(user->GetState(), NBUserJob::kStateFinished) << "the job went on after the error";
}

TEST(NBRenderQueue, DestroyingFromAWorkerReturnsAndStillTellsEveryJob)
{
    // On the heap, because the job itself deletes it from the worker thread.
    auto* queue = new NBRenderQueue(1);
    Gate gate;
    std::promise<std::string> thrown;
    std::promise<int> waitingEnd;
    std::promise<int> killerEnd;

    NBRef<NBUserJob> killer = NBMakeRef<NBUserJob>();
    killer->SetQueueID(1);
    killer->SetPriority(5);
    killer->SetNotifyFunc([&](NBUserJob* j) {
        if (j->GetState() != NBUserJob::kStateExecuting) {
            killerEnd.set_value(j->GetState());
            return;
        }
        gate.wait();
        try {
            // Runs inside the executing call, so the destructor cannot wait for this job to end.
            // It has to return here and leave the worker to deliver the job's terminal
            // notification later.
            delete queue;
            thrown.set_value("deleted");
        } catch (const KWUnsupportedOperationException& e) {
            thrown.set_value(e.what());
        }
    });
    NBRef<NBUserJob> waiting = NBMakeRef<NBUserJob>();
    waiting->SetQueueID(1);
    waiting->SetNotifyFunc([&](NBUserJob* j) {
        if (j->GetState() != NBUserJob::kStateExecuting)
            waitingEnd.set_value(j->GetState());
    });
    ASSERT_EQ(queue->EnqueueUserJob(killer.get()), 0);
    ASSERT_EQ(queue->EnqueueUserJob(waiting.get()), 0);
    // Once the gate is open the killer may delete the queue at any moment, so the test thread does
    // not touch the queue again and learns the outcome through the promises.
    gate.open();
    auto message = thrown.get_future();
    EXPECT_EQ(message.get(), "deleted"); // destroying the queue from its worker would hang here
    auto killerState = killerEnd.get_future();
    auto waitingState = waitingEnd.get_future();
    // The killer's own terminal state arrives after the queue object is gone. Waiting for both
    // futures also keeps the captured locals alive until the two jobs have been told.
    EXPECT_EQ(killerState.get(), NBUserJob::kStateFinished);
    EXPECT_EQ(waitingState.get(), NBUserJob::kStateCancelled);
}

// Holds the lock of screen 0 from the test thread while a GL job for the primary GPU is running.
// The job may report executing, but its node must not finish until the lock is given back.
TEST(NBRenderQueue, GLRendersWaitForTheScreensRenderLock)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context for the render queue's workers: " << why;
    Log log;
    NBRef<NBGLRenderer> renderer = NBMakeRef<NBGLRenderer>();
    NBRef<NBSolidColor> grey = NBMakeRef<NBSolidColor>(0.25f, 0.25f, 0.25f, 1.0f);
    NBRenderQueue queue(2);
    const std::uint64_t token = NBRenderQueue::LockRender(0);
    ASSERT_NE(token, 0u);
    std::promise<void> executing;
    NBRef<NBRenderJob> job = makeRenderJob(log, renderer.get(), 1);
    job->SetVirtualScreen(NBRenderJob::kPrimaryGPU);
    // Replaces the logging function with one that also signals the start, so the log entry has to
    // be made here.
    job->SetNotifyFunc([&](NBRenderJob* j) {
        log.add(j, j->GetState());
        if (j->GetState() == NBRenderJob::kStateExecuting)
            executing.set_value();
    });
    NBRef<NBRenderNode> rn = makeRenderNode(log, grey.get(), NBRenderNode::kDestinationTexture);
    job->AddRenderNode(rn.get());
    ASSERT_EQ(queue.EnqueueRenderJob(job.get()), 0);
    // Relies on the executing state being told before the worker asks for the screen. If it were
    // told afterwards, this wait would never end, as the unlock comes later.
    executing.get_future().wait();
    // Only widens the window in which a render that ignored the lock shows.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(log.states(rn.get()).empty()) << "the render went ahead while the screen was held";
    // The unlock takes the token handed out by LockRender.
    EXPECT_TRUE(NBRenderQueue::UnlockRender(0, token));
    queue.WaitUntilIdle();
    EXPECT_EQ(log.states(rn.get()), kNodeFinished);
    EXPECT_FALSE(NBRenderLock::IsLocked(0)) << "the queue gave the screen back";
}

TEST(NBRenderQueue, WorkersFollowTheAffinityMaskAndAreAtLeastTwo)
{
    // Removes the variable from the environment so that a value set outside the test run cannot
    // influence the counts.
    unsetenv(KWInfo::kThreadsEnvironmentVariable);
    // Between 1 and 3, depending on the machine. With one usable CPU the expectation below is
    // max(1, 2) = 2, with two it is 2, and with three or more it is 3.
    const int some = std::min(KWInfo::getUsableCPU(), 3);
    // Builds the queue on the pinned thread, so the count is worked out under that thread's
    // affinity mask.
    auto workers = [] { return NBRenderQueue().GetWorkerCount(); };
    EXPECT_EQ(nbtest::onThreadPinnedTo(1, workers), 2);
    EXPECT_EQ(nbtest::onThreadPinnedTo(some, workers), std::max(some, 2));
    KWInfo::setWorkerCount(5);
    // An explicit count wins over the mask: five workers on a thread pinned to one CPU.
    EXPECT_EQ(nbtest::onThreadPinnedTo(1, workers), 5);
    // The setting outlives this queue, so the 5 must not be left behind for later tests in the
    // same process.
    KWInfo::setWorkerCount(0);
    EXPECT_EQ(NBRenderQueue(3).GetWorkerCount(), 3);
}

namespace {

// A job with tag 7 is held in its executing call. Waiting for tag 8 has to return while it is
// held, and waiting for tag 7 may return only after the terminal notification has run.
TEST(NBRenderQueue, WaitingForATagReturnsOnceItsJobsEndedAndIgnoresOtherTags)
{
    NBRenderQueue queue(2);
    Gate started;
    Gate release;
    std::atomic<bool> ended{false};
    NBRef<NBRenderJob> job = NBMakeRef<NBRenderJob>();
    job->SetUserTag(7);
    job->SetNotifyFunc([&](NBRenderJob* j) {
        if (j->GetState() == NBRenderJob::kStateExecuting) {
            started.open();
            release.wait();
        } else {
            // Set from the terminal notification, not at the end of the executing call, so the
            // flag proves that the last notification has been made.
            ended.store(true);
        }
    });
    ASSERT_EQ(queue.EnqueueRenderJob(job.get()), 0);
    started.wait();
    // Another tag's jobs are not waited for (a wrong wait would hang here).
    queue.WaitForRenderJobsWithTag(8);
    EXPECT_FALSE(ended.load());
    bool sawEnded = false;
    // Waits on a second thread because the test thread has to open the gate. The waiter may get
    // there before or after the job ends, and it must see the flag set in both orders.
    std::thread waiter([&] {
        queue.WaitForRenderJobsWithTag(7);
        sawEnded = ended.load();
    });
    release.open();
    waiter.join();
    // A plain bool is enough: the join orders the waiter's write before this read.
    EXPECT_TRUE(sawEnded) << "the wait returned before the job's last notification";
    queue.WaitUntilIdle();
}

// The same promise for user queues, with a job cancelled while waiting added. Both workers are
// needed: one holds the running job and the other is available for the holder.
TEST(NBRenderQueue, WaitingForAUserQueueReturnsOnceItsJobsEndedAndIgnoresOtherQueues)
{
    NBRenderQueue queue(2);
    Gate started;
    Gate release;
    std::atomic<bool> ended{false};
    std::atomic<bool> cancelledTold{false};
    NBRef<NBUserJob> running = NBMakeRef<NBUserJob>();
    running->SetQueueID(2);
    running->SetNotifyFunc([&](NBUserJob* j) {
        if (j->GetState() == NBUserJob::kStateExecuting) {
            started.open();
            release.wait();
        } else {
            ended.store(true);
        }
    });
    ASSERT_EQ(queue.EnqueueUserJob(running.get()), 0);
    started.wait();
    // Another queue's jobs are not waited for (a wrong wait would hang here).
    queue.WaitForUserJobs(3);
    EXPECT_FALSE(ended.load());
    // A job of the queue cancelled while it waits is told before the wait
    // returns.
    NBRef<NBUserJob> waiting = NBMakeRef<NBUserJob>();
    waiting->SetQueueID(2);
    waiting->SetNotifyFunc([&](NBUserJob* j) {
        if (j->GetState() == NBUserJob::kStateCancelled)
            cancelledTold.store(true);
    });
    // Stands in the queue ahead of the waiting job and takes the second worker, so the waiting job
    // cannot start before release opens.
    NBRef<NBUserJob> holder = NBMakeRef<NBUserJob>();
    holder->SetQueueID(2);
    holder->SetNotifyFunc([&](NBUserJob* j) {
        if (j->GetState() == NBUserJob::kStateExecuting)
            release.wait();
    });
    ASSERT_EQ(queue.EnqueueUserJob(holder.get()), 0);
    ASSERT_EQ(queue.EnqueueUserJob(waiting.get()), 0);
    bool sawEnded = false;
    bool sawCancelled = false;
    std::thread waiter([&] {
        queue.WaitForUserJobs(2);
        sawEnded = ended.load();
        sawCancelled = cancelledTold.load();
    });
    // Has to come before the release, while the waiting job is sure to be queued. If no worker has
    // picked up the holder yet, it is cancelled as well, which does no harm: its function blocks
    // only when executing.
    queue.CancelUserJobs(2, false);
    release.open();
    waiter.join();
    EXPECT_TRUE(sawEnded) << "the wait returned before the running job's last notification";
    EXPECT_TRUE(sawCancelled) << "the wait returned before the cancelled job was told";
    queue.WaitUntilIdle();
}

} // namespace
