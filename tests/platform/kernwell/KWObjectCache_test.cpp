/*
 * Exercises a cache of shared items bounded by their total size in bytes. SizedItem reports
 * whatever size a test picks and counts live instances in gAlive, so the tests can see both the
 * byte accounting and the lifetime of evicted items. Table scenarios cover the eviction order,
 * single calls cover refusals and limit changes, and a threaded test checks that the bound holds
 * under load. After each test the fixture expects that no item is left alive.
 */
#include <kernwell/KWCacheItem.h>
#include <kernwell/KWObjectCache.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kwobjectcache_test {

// Atomic because the threaded test creates and destroys items on several threads at once.
std::atomic<int> gAlive{0};

// An item of a chosen size that counts how many items are alive.
class SizedItem : public KWCacheItem {
public:
    SizedItem(std::uint32_t id, std::uint64_t size) : KWCacheItem(KWHash128(id, 0, 0, 0), 7), _size(size)
    {
        ++gAlive;
    }
    ~SizedItem() override { --gAlive; }
    std::uint64_t getSize() const override { return _size; }

private:
    std::uint64_t _size;
};

// Must build the same hash as the SizedItem constructor, or lookups by id would miss.
KWHash128 keyOf(std::uint32_t id) { return KWHash128(id, 0, 0, 0); }

// The ids 1..9 the cache holds, as a string ("124").
std::string held(const KWObjectCache& cache)
{
    // Ids come out in ascending order whatever their recency, and one digit per id is why the
    // range ends at 9.
    std::string ids;
    for (std::uint32_t id = 1; id <= 9; ++id)
        if (cache.contains(keyOf(id)))
            ids += char('0' + id);
    return ids;
}

class KWObjectCacheTest : public ::testing::Test {
protected:
    // Runs after the test body has destroyed its local caches and pointers, so a count other than
    // zero means an item was leaked or destroyed twice.
    void TearDown() override { EXPECT_EQ(gAlive.load(), 0); }
};

// One step of a scenario: add id with size, or find id (size 0).
struct Step {
    // 'a' adds; any other value is run as a find that must succeed.
    char op;
    std::uint32_t id;
    std::uint64_t size;
};

struct Scenario {
    const char* name;
    std::uint64_t limit;
    std::vector<Step> steps;
    // The ids still held, in the format of held(); its length also gives the expected item count.
    const char* expected;
    std::uint64_t bytes;
};

TEST_F(KWObjectCacheTest, EvictsLeastRecentlyUsedBytesFirst)
{
    // In the find case 40 + 30 + 30 fills the limit and finding 1 leaves 2 as the oldest, so
    // adding 30 more drops 2 and ends at 100 again. In the last case the second add of 1 does not
    // change its size of 50 but makes it newer than 2, so 3 pushes out 2.
    const Scenario scenarios[] = {
        {"all fit, exactly at the limit", 100, {{'a', 1, 40}, {'a', 2, 60}}, "12", 100},
        {"one byte over drops the oldest", 100, {{'a', 1, 40}, {'a', 2, 60}, {'a', 3, 1}}, "23", 61},
        {"a find makes the oldest the newest", 100, {{'a', 1, 40}, {'a', 2, 30}, {'a', 3, 30}, {'f', 1, 0}, {'a', 4, 30}},
         "134", 100},
        {"several leave for one large item", 100, {{'a', 1, 30}, {'a', 2, 30}, {'a', 3, 30}, {'a', 4, 90}}, "4", 90},
        {"an item larger than the limit is refused", 100, {{'a', 1, 30}, {'a', 2, 101}}, "1", 30},
        {"a taken key keeps the first item but refreshes it", 100,
         {{'a', 1, 50}, {'a', 2, 50}, {'a', 1, 10}, {'a', 3, 50}}, "13", 100},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        KWObjectCache cache(scenario.limit);
        for (const Step& step : scenario.steps) {
            if (step.op == 'a')
                cache.add(std::make_shared<SizedItem>(step.id, step.size));
            else
                EXPECT_NE(cache.find(keyOf(step.id)), nullptr);
        }
        EXPECT_EQ(held(cache), scenario.expected);
        EXPECT_EQ(cache.getBytes(), scenario.bytes);
        EXPECT_EQ(cache.getCount(), std::string(scenario.expected).size());
    }
}

TEST_F(KWObjectCacheTest, AddReportsWhetherTheItemWasStored)
{
    KWObjectCache cache(100);
    auto first = std::make_shared<SizedItem>(1, 10);
    EXPECT_TRUE(cache.add(first));
    EXPECT_FALSE(cache.add(std::make_shared<SizedItem>(1, 10)));
    EXPECT_EQ(cache.find(keyOf(1)), first);
    // One byte above the limit can never fit, so the add is refused; a taken key and a null
    // pointer are refused with false as well.
    EXPECT_FALSE(cache.add(std::make_shared<SizedItem>(2, 101)));
    EXPECT_FALSE(cache.add(nullptr));
    EXPECT_EQ(cache.find(keyOf(9)), nullptr);
}

TEST_F(KWObjectCacheTest, LimitZeroEmptiesAndAHeldItemOutlivesItsEviction)
{
    KWObjectCache cache(100);
    cache.add(std::make_shared<SizedItem>(1, 10));
    cache.add(std::make_shared<SizedItem>(2, 10));
    // This second owner keeps item 1 alive when the cache lets go of it.
    std::shared_ptr<KWCacheItem> held = cache.find(keyOf(1));

    cache.setMaxBytes(0);
    EXPECT_EQ(cache.getCount(), 0u);
    EXPECT_EQ(cache.getBytes(), 0u);
    EXPECT_EQ(gAlive.load(), 1); // only the one still held
    EXPECT_EQ(held->getKey(), keyOf(1));

    cache.setMaxBytes(100);
    cache.add(std::make_shared<SizedItem>(3, 10));
    // Emptying the cache must leave the limit itself at 100.
    cache.removeAll();
    EXPECT_EQ(cache.getCount(), 0u);
    EXPECT_EQ(cache.getMaxBytes(), 100u);
}

TEST_F(KWObjectCacheTest, ConcurrentAddFindAndLimitChangesKeepTheBound)
{
    KWObjectCache cache(1000);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, since the loop variable changes and ends while the threads run.
        threads.emplace_back([&cache, t] {
            for (std::uint32_t i = 0; i < 4000; ++i) {
                // Ids run from 1 to 300 with sizes from 10 to 29, 5850 bytes in all, so the limit
                // of 1000 forces constant eviction.
                const std::uint32_t id = (i * 7 + std::uint32_t(t)) % 300 + 1;
                if (i % 3 == 0) {
                    // The returned shared pointer keeps the item usable even if another thread
                    // evicts it right after the find.
                    if (auto item = cache.find(keyOf(id))) {
                        EXPECT_EQ(item->getKey(), keyOf(id));
                    }
                } else {
                    cache.add(std::make_shared<SizedItem>(id, 10 + id % 20));
                }
            }
        });
    }
    threads.emplace_back([&cache, &stop] {
        while (!stop.load()) {
            cache.setMaxBytes(0);
            cache.setMaxBytes(1000);
            // The limit is never above 1000, so this must hold at whatever moment it is read.
            EXPECT_LE(cache.getBytes(), 1000u);
            std::this_thread::yield();
        }
    });
    for (int t = 0; t < 4; ++t)
        threads[std::size_t(t)].join();
    // The limit thread loops until this is set, so it runs as long as the workers do, and joining
    // it before would wait forever.
    stop = true;
    threads.back().join();
    EXPECT_LE(cache.getBytes(), 1000u);
    cache.removeAll();
}

} // namespace kwobjectcache_test
