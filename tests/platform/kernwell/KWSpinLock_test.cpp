/*
 * Checks that the spin lock shuts out its own holder as well as other threads, and that it works
 * under std::lock_guard.
 */
#include <kernwell/KWSpinLock.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

TEST(KWSpinLock, TryLockFailsWhileHeld)
{
    KWSpinLock lock;
    EXPECT_TRUE(lock.tryLock());
    bool otherGotIt = true;
    // The join comes before otherGotIt is read, so a plain bool is enough here.
    std::thread([&] { otherGotIt = lock.tryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
    EXPECT_FALSE(lock.tryLock()); // not recursive
    lock.unlock();
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(KWSpinLock, ExcludesOtherThreads)
{
    KWSpinLock lock;
    long counter = 0; // plain: only the lock protects it
    constexpr int threads = 4;
    constexpr int rounds = 50000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                std::lock_guard<KWSpinLock> guard(lock);
                ++counter;
            }
        });
    for (auto& worker : workers)
        worker.join();
    // 4 threads of 50000 rounds make 200000; one lost increment would leave the count short.
    EXPECT_EQ(counter, long(threads) * rounds);
}
