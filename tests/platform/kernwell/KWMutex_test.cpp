/*
 * Checks recursion, exclusion and lock guard support of the mutex types. A recursive mutex lets
 * its holder in again, so the holding thread cannot find out by trying whether the mutex is free.
 * The tests therefore ask otherThreadCanLock, which tries from a short-lived thread and undoes a
 * success, leaving the lock state as it was.
 */
#include <kernwell/KWMutex.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

// Whether another thread can take the mutex right now (released again at once).
bool otherThreadCanLock(KWMutex& mutex)
{
    // Written by the other thread and read after join, which orders the two accesses, so a plain
    // bool is enough.
    bool locked = false;
    std::thread other([&] {
        locked = mutex.tryLock();
        if (locked)
            mutex.unlock();
    });
    other.join();
    return locked;
}

} // namespace

TEST(KWMutex, RecursiveMutexCanBeTakenTwiceByItsHolder)
{
    KWRecursiveMutex mutex;
    EXPECT_TRUE(mutex.isRecursive());
    mutex.lock();
    mutex.lock();
    // This is the third level; the two unlocks that follow leave one, and the mutex must stay
    // closed to others until that is gone too.
    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
    mutex.unlock();
    EXPECT_FALSE(otherThreadCanLock(mutex)); // still held once
    mutex.unlock();
    EXPECT_TRUE(otherThreadCanLock(mutex));
}

TEST(KWMutex, RecursiveFlagOfTheBaseConstructor)
{
    KWMutex recursive(true);
    EXPECT_TRUE(recursive.isRecursive());
    recursive.lock();
    recursive.lock();
    recursive.unlock();
    recursive.unlock();
    EXPECT_TRUE(otherThreadCanLock(recursive));
    EXPECT_FALSE(KWMutex().isRecursive());
}

TEST(KWMutex, TryLockFromAnotherThreadFailsWhileHeld)
{
    KWMutex mutex;
    mutex.lock();
    EXPECT_FALSE(otherThreadCanLock(mutex));
    mutex.unlock();
    EXPECT_TRUE(otherThreadCanLock(mutex));
}

TEST(KWMutex, WorksWithStandardAndOwnLockGuards)
{
    KWMutex mutex;
    {
        std::lock_guard<KWMutex> guard(mutex);
        EXPECT_FALSE(otherThreadCanLock(mutex));
    }
    EXPECT_TRUE(otherThreadCanLock(mutex));
    {
        // With try_to_lock the standard guard calls try_lock, so the mutex needs that name besides
        // its own tryLock.
        std::unique_lock<KWMutex> lock(mutex, std::try_to_lock);
        EXPECT_TRUE(lock.owns_lock());
        EXPECT_FALSE(otherThreadCanLock(mutex));
    }
    {
        KWLockGuard<KWMutex> guard(mutex);
        EXPECT_FALSE(otherThreadCanLock(mutex));
    }
    EXPECT_TRUE(otherThreadCanLock(mutex));
}

TEST(KWMutex, ExcludesConcurrentIncrements)
{
    KWMutex mutex;
    // A plain long, so only the mutex keeps increments from being lost; two threads of 20000
    // rounds must give exactly 40000.
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            std::lock_guard<KWMutex> guard(mutex);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
}
