/*
 * Runs a condition variable against real threads, with a plain bool or counter guarded by one
 * mutex as the state that is waited for. Waiters test that state under the lock, wakers change it
 * under the same lock before they signal or broadcast, and the results are compared after the
 * joins or on the waiting thread itself.
 */
#include <kernwell/KWConditionVariable.h>

#include <kernwell/KWMutex.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(KWConditionVariable, SignalWakesAWaiterThatHoldsTheMutexAgain)
{
    KWMutex mutex;
    KWConditionVariable condition;
    bool ready = false;
    int seen = 0;
    std::thread consumer([&] {
        KWLockGuard<KWMutex> guard(mutex);
        // The predicate makes the start order of the threads irrelevant: a signal sent before this
        // wait is not remembered, but ready is.
        condition.wait(mutex, [&] { return ready; });
        seen = 42;
    });
    {
        KWLockGuard<KWMutex> guard(mutex);
        ready = true;
        condition.signal();
    }
    consumer.join();
    EXPECT_EQ(seen, 42);
}

TEST(KWConditionVariable, BroadcastWakesEveryWaiter)
{
    KWMutex mutex;
    KWConditionVariable condition;
    bool go = false;
    int waiting = 0;
    int woken = 0;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            KWLockGuard<KWMutex> guard(mutex);
            ++waiting;
            while (!go)
                condition.wait(mutex);
            ++woken;
        });
    // Each pass drops the lock again so that the waiters can get in. Reading 3 under the lock
    // means that all of them have released it inside wait, so the broadcast reaches them.
    for (;;) {
        KWLockGuard<KWMutex> guard(mutex);
        if (waiting == 3) {
            go = true;
            condition.broadcast();
            break;
        }
    }
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken, 3);
}

TEST(KWConditionVariable, WaitWithTimeoutReportsTheTimeout)
{
    KWMutex mutex;
    KWConditionVariable condition;
    KWLockGuard<KWMutex> guard(mutex);
    EXPECT_FALSE(condition.waitFor(mutex, 0.01, [] { return false; }));
    EXPECT_TRUE(condition.waitFor(mutex, 0.01, [] { return true; }));
    EXPECT_FALSE(condition.waitFor(mutex, 0.0));
    EXPECT_FALSE(condition.waitFor(mutex, -1.0));
    EXPECT_FALSE(mutex.tryLock()); // still held after waiting
}

TEST(KWConditionVariable, WaitWithTimeoutReturnsWhenSignalled)
{
    KWMutex mutex;
    KWConditionVariable condition;
    bool ready = false;
    std::thread producer([&] {
        KWLockGuard<KWMutex> guard(mutex);
        ready = true;
        condition.signal();
    });
    {
        KWLockGuard<KWMutex> guard(mutex);
        EXPECT_TRUE(condition.waitFor(mutex, 1e12, [&] { return ready; })); // huge timeouts are fine
    }
    producer.join();
}
