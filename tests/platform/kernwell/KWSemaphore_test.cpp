/*
 * Checks that a semaphore counts its units, that a timed wait gives up, and that a signal releases
 * a waiting thread.
 */
#include <kernwell/KWSemaphore.h>

#include <gtest/gtest.h>

#include <thread>

TEST(KWSemaphore, CountsUnits)
{
    KWSemaphore semaphore(2);
    EXPECT_TRUE(semaphore.tryWait());
    EXPECT_TRUE(semaphore.tryWait());
    EXPECT_FALSE(semaphore.tryWait());
    EXPECT_FALSE(semaphore.waitFor(0.01));
    semaphore.signal();
    EXPECT_TRUE(semaphore.waitFor(0.01));
}

TEST(KWSemaphore, SignalFromAnotherThreadEndsAWait)
{
    KWSemaphore ready;
    KWSemaphore done;
    std::thread worker([&] {
        ready.wait();
        done.signal();
    });
    ready.signal();
    done.wait();
    worker.join();
    // The wait used up the single unit, so none is left over.
    EXPECT_FALSE(done.tryWait());
}
