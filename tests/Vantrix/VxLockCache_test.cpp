// The per-key lock cache and the load lock cache: one key's holders take
// turns, locks of released keys go, and the singleton is one object.

#include <Vantrix/LoadLockCache.h>
#include <Vantrix/VxLockCache.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWMutex.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(VxLockCache, OneKeyIsHeldByOneThreadAtATime)
{
    VxLockCache<int, KWMutex> cache;
    int inside = 0;
    int most = 0;
    int total = 0; // a plain int: the key's lock is what guards it
    auto worker = [&] {
        for (int i = 0; i < 200; ++i) {
            auto sentry = cache.getLock(7);
            ++inside;
            most = std::max(most, inside);
            ++total;
            std::this_thread::yield();
            --inside;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(worker);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(total, 800);
    EXPECT_EQ(most, 1);
}

TEST(VxLockCache, ReleasedKeysAreDropped)
{
    VxLockCache<int, KWMutex> cache;
    {
        auto a = cache.getLock(1);
        auto b = cache.getLock(2); // another key: no wait
        EXPECT_EQ(cache.size(), 2u);
    }
    auto again = cache.getLock(1); // the expired entry is replaced
    EXPECT_EQ(cache.size(), 2u);
}

TEST(LoadLockCache, OneInstanceAcrossThreads)
{
    VxLockCache<KWHash128, KWMutex>* seen[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&seen, t] { seen[t] = &LoadLockCache::instance(); });
    for (auto& t : threads)
        t.join();
    for (auto* s : seen)
        EXPECT_EQ(s, &LoadLockCache::instance());
}

} // namespace
