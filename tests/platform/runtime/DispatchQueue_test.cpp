/*
 * Drives work queues from the test thread and checks the order and thread of their work, and what
 * waiting, exceptions, cancelling and destruction do to it. The later tests follow work from a
 * queue to the main loop, where it runs on the thread that runs the loop and can end a modal run.
 * mainAsync needs an installed loop and throws without one, so those tests install a loop first
 * and remove it before it is destroyed. Promises hold threads at known points where a test depends
 * on what is running at that moment.
 */
#include <runtime/DispatchQueue.h>
#include <runtime/ManualLoop.h>
#include <runtime/PollLoop.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace rt;

namespace {

// Installs a loop as the process's main loop for one test.
template <class Loop>
struct QueueTestMainLoop {
    // The loop member is already constructed when the constructor body runs, so a complete object
    // is installed.
    QueueTestMainLoop() { MainLoop::install(&loop); }
    // The destructor body runs before the members are destroyed, so the main loop is removed while
    // the loop still exists. A queue declared after this object is destroyed earlier still, and
    // its last work finds the loop in place.
    ~QueueTestMainLoop() { MainLoop::install(nullptr); }
    Loop loop;
};

} // namespace

TEST(DispatchQueue, RunsWorkInOrderOnOneThreadOfItsOwn)
{
    DispatchQueue queue("test queue");
    EXPECT_EQ(queue.name(), "test queue");
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::mutex mutex;
    // i is captured by value because the work runs later, when the loop variable has moved on.
    for (int i = 0; i < 200; ++i)
        queue.async([&, i] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            EXPECT_TRUE(queue.isCurrent());
            EXPECT_EQ(DispatchQueue::current(), &queue);
        });
    queue.waitUntilIdle();
    EXPECT_TRUE(queue.isIdle());
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[std::size_t(i)], i);
    // Equal ids show a single worker thread, and the second check shows that async did not run the
    // work on the caller's thread.
    for (std::thread::id id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_EQ(DispatchQueue::current(), nullptr);
}

TEST(DispatchQueue, SyncWaitsAndPassesExceptionsWhileAsyncOnesAreLoggedAndSkipped)
{
    DispatchQueue queue("sync");
    std::atomic<int> ran{0};
    queue.async([] { throw std::runtime_error("lost in the queue"); });
    queue.async([&] { ++ran; });
    int value = 0;
    // The throwing item must not stop the worker: the next one raises ran to 1, and 1 + 41 gives
    // 42. A skipped increment would give 41. value needs no lock because sync returns only after
    // the work has ended.
    queue.sync([&] { value = ran.load() + 41; });
    EXPECT_EQ(value, 42) << "sync runs after the work before it, which survived a throwing item";
    // The exception crosses from the queue's thread to the caller with its type kept.
    EXPECT_THROW(queue.sync([] { throw KWIllegalArgumentException("bad"); }), KWIllegalArgumentException);

    // Waiting for itself would never end.
    std::atomic<bool> refused{false};
    // The outer sync puts this code on the queue's own thread, where the inner sync is refused by
    // an exception. It is caught inside the work, since the outer sync would otherwise pass it on
    // to the test.
    queue.sync([&] {
        try {
            queue.sync([] {});
        } catch (const KWUnsupportedOperationException&) {
            refused = true;
        }
    });
    EXPECT_TRUE(refused.load());
    EXPECT_THROW(queue.async({}), KWIllegalArgumentException);
}

TEST(DispatchQueue, CancelPendingDropsWhatHasNotStartedAndReleasesSyncWaiters)
{
    DispatchQueue queue("cancel");
    std::promise<void> started;
    std::promise<void> release;
    // A shared future can be copied along with the lambda that captures it; a plain future can
    // only be moved.
    auto releaseFuture = release.get_future().share();
    std::atomic<int> ran{0};
    queue.async([&, releaseFuture] {
        started.set_value();
        releaseFuture.wait();
        ++ran;
    });
    // Without this wait the first item might not have started, and cancelPending could drop it as
    // well and return 6.
    started.get_future().wait();
    for (int i = 0; i < 5; ++i)
        queue.async([&] { ran += 100; });
    // The running item is neither counted nor stopped, which is why the queue is not idle
    // afterwards.
    EXPECT_EQ(queue.cancelPending(), 5u);
    EXPECT_FALSE(queue.isIdle());

    // A sync caller queued behind the running item is released, its work not run.
    std::atomic<bool> syncReturned{false};
    std::thread waiter([&] {
        queue.sync([&] { ran += 1000; });
        syncReturned = true;
    });
    // The waiter thread may not have queued its work yet, so cancelling is repeated until
    // something is dropped.
    while (queue.cancelPending() == 0)
        std::this_thread::yield();
    waiter.join();
    EXPECT_TRUE(syncReturned.load());
    // The running item is let go only after the waiter was joined, so sync must have returned
    // while the worker was still blocked. The amounts 1, 100 and 1000 make ran show which kind of
    // item was executed.
    release.set_value();
    queue.waitUntilIdle();
    EXPECT_EQ(ran.load(), 1) << "only the item that had started ran";
}

TEST(DispatchQueue, DestructionRunsTheQueuedWorkFirst)
{
    // The counter is declared outside the block because the queue's destructor still runs work
    // that uses it.
    std::atomic<int> ran{0};
    {
        DispatchQueue queue("teardown");
        for (int i = 0; i < 50; ++i)
            queue.async([&] {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                ++ran;
            });
    }
    EXPECT_EQ(ran.load(), 50);
}

TEST(DispatchQueue, MainAsyncPostsToTheMainLoopInEveryCommonMode)
{
    EXPECT_THROW(DispatchQueue::mainAsync([] {}), KWUnsupportedOperationException) << "no main loop installed";
    QueueTestMainLoop<ManualLoop> installed;
    ManualLoop& loop = installed.loop;
    // No lock is needed: the queue only posts, and the posted work that fills this list runs on
    // the test's thread inside the loop.
    std::vector<std::string> seen;
    DispatchQueue queue("poster");
    // When sync returns, the work has been posted but not run; it waits for runUntilIdle.
    queue.sync([&] { DispatchQueue::mainAsync([&] { seen.push_back("default"); }); });
    loop.runUntilIdle();
    // Inside a modal run the main queue still runs: a post from the queue
    // thread ends the run.
    queue.async([&] {
        DispatchQueue::mainAsync([&] {
            seen.push_back(loop.currentMode() == kModalPanelMode ? "modal" : "other");
            loop.abortModal();
        });
    });
    EXPECT_EQ(loop.runModal(kModalPanelMode), kModalResponseAbort);
    EXPECT_EQ(seen, (std::vector<std::string>{"default", "modal"}));
}

// A post from another thread that is under way when the main loop is
// removed (as a loop does before it is torn down) is finished first: the
// removal waits for it, and afterwards nothing is posted at all.
TEST(DispatchQueue, RemovingTheMainLoopWaitsForAPostUnderWay)
{
    // A manual loop whose posts wait at a gate.
    struct GatedLoop : MainLoop {
        // The calls are passed on to this loop; post alone is held up on the way.
        ManualLoop inner;
        std::promise<void> entered;
        std::promise<void> release;
        std::atomic<bool> posted{false};
        void post(std::function<void()> work, RunLoopModes modes) override
        {
            // Tells the test that the post is under way. A promise can be set only once, so this
            // loop can take a single post.
            entered.set_value();
            release.get_future().wait();
            inner.post(std::move(work), modes);
            posted = true;
        }
        double now() const override { return inner.now(); }
        RunLoopModes currentMode() const override { return inner.currentMode(); }
        void postAndWait(std::function<void()> work) override { inner.postAndWait(std::move(work)); }
        PerformId performAfter(double delay, std::function<void()> work, RunLoopModes modes) override
        {
            return inner.performAfter(delay, std::move(work), modes);
        }
        bool cancelPerform(PerformId id) override { return inner.cancelPerform(id); }
        PerformId postWhenIdle(const std::string& name, std::function<void()> work, bool coalesce,
                               RunLoopModes modes) override
        {
            return inner.postWhenIdle(name, std::move(work), coalesce, modes);
        }
        void addObserver(const std::shared_ptr<RunLoopObserver>& o, RunLoopModes modes) override
        {
            inner.addObserver(o, modes);
        }
        void removeObserver(const std::shared_ptr<RunLoopObserver>& o, RunLoopModes modes) override
        {
            inner.removeObserver(o, modes);
        }
        void addTimer(const std::shared_ptr<RunLoopTimer>& t, RunLoopModes modes) override { inner.addTimer(t, modes); }
        int runModal(RunLoopModes mode) override { return inner.runModal(mode); }
        void stopModal(int code) override { inner.stopModal(code); }
        void timerChanged(RunLoopTimer& timer) override { inner.timerChanged(timer); }
    };
    GatedLoop loop;
    MainLoop::install(&loop);
    bool ran = false;
    std::thread poster([&] { EXPECT_TRUE(MainLoop::postToMain([&] { ran = true; })); });
    // The removal must not begin before the post is inside the loop, or there would be nothing for
    // it to wait for.
    loop.entered.get_future().wait();
    std::atomic<bool> postedWhenRemoved{false};
    std::thread remover([&] {
        MainLoop::install(nullptr);
        // Read directly after install returns, so it records whether the post had finished by
        // then.
        postedWhenRemoved = loop.posted.load();
    });
    // The removal cannot end while the post is held; let it try a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    loop.release.set_value();
    poster.join();
    remover.join();
    EXPECT_TRUE(postedWhenRemoved) << "the loop was removed under a post";
    EXPECT_EQ(MainLoop::main(), nullptr);
    // With no loop installed, postToMain reports false while mainAsync throws.
    EXPECT_FALSE(MainLoop::postToMain([] {}));
    EXPECT_THROW(DispatchQueue::mainAsync([] {}), KWUnsupportedOperationException);
    // The finished post left its work in the inner loop, where it can still run after the removal.
    loop.inner.runUntilIdle();
    EXPECT_TRUE(ran);
}

// A modal run of either loop ends from work the queue posts to the main loop,
// also when the work arrives while the loop sleeps, and default-mode timers
// wait for the end of the run.
template <class Loop>
void checkModalRunEndedFromTheQueue()
{
    QueueTestMainLoop<Loop> installed;
    Loop& loop = installed.loop;
    DispatchQueue queue("modal ender");
    std::atomic<int> defaultTimerFired{0};
    auto timer = RunLoopTimer::create(0.0, true, [&](RunLoopTimer&) { ++defaultTimerFired; });
    loop.addTimer(timer, kDefaultMode);
    // abortModal gives a fixed code while stopModal passes on its argument, here 5. The second
    // round also shows that a loop can run modally again after an abort.
    for (int code : {kModalResponseAbort, 5}) {
        queue.async([code] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            DispatchQueue::mainAsync([code] {
                if (code == kModalResponseAbort)
                    MainLoop::main()->abortModal();
                else
                    MainLoop::main()->stopModal(code);
            });
        });
        EXPECT_EQ(loop.runModal(kModalPanelMode), code);
    }
    EXPECT_EQ(defaultTimerFired.load(), 0) << "a default-mode timer fired inside the modal run";
    // The callback refers to defaultTimerFired, which is destroyed before the loop, so the timer
    // is retired first.
    timer->invalidate();
}

TEST(DispatchQueue, ModalRunOfTheManualLoopEndsFromTheQueue)
{
    checkModalRunEndedFromTheQueue<ManualLoop>();
}

TEST(DispatchQueue, ModalRunOfThePollLoopEndsFromTheQueue)
{
    checkModalRunEndedFromTheQueue<PollLoop>();
}

TEST(DispatchQueue, ConcurrentPostsFromTheQueueAllReachTheMainLoop)
{
    QueueTestMainLoop<PollLoop> installed;
    PollLoop& loop = installed.loop;
    DispatchQueue queue("concurrent poster");
    constexpr int kPosts = 2000;
    int received = 0; // main thread only
    std::atomic<int> posted{0};
    for (int i = 0; i < kPosts; ++i)
        queue.async([&] {
            ++posted;
            DispatchQueue::mainAsync([&] {
                // The run ends on post number 2000. One lost post would leave received at 1999,
                // and runModal would not return.
                if (++received == kPosts)
                    MainLoop::main()->abortModal();
            });
        });
    EXPECT_EQ(loop.runModal(kModalPanelMode), kModalResponseAbort);
    EXPECT_EQ(received, kPosts);
    EXPECT_EQ(posted.load(), kPosts);
}
