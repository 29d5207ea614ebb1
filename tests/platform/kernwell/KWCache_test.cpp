/*
 * Exercises KWCache, which evicts the least recently used entries when a cost or count limit is
 * exceeded, and the KWEvictionHeap ordering by use stamp. Most cache tests store Counted values,
 * so a leaked or doubly destroyed value upsets the live count that the fixture checks after each
 * test. Finding or re-adding a key makes it the newest, and the tests rely on that to decide which
 * entry goes next. Small scripted cases fix the limits and edge rules, a random run compares the
 * cache with a simple model, and a threaded run uses the mutex policy.
 */
#include <kernwell/KWCache.h>
#include <kernwell/KWEvictionHeap.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMutex.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// A value that counts how many of its kind are alive.
struct Counted {
    static int alive;
    int id = 0;
    Counted() { ++alive; }
    explicit Counted(int i) : id(i) { ++alive; }
    // Copies count as live objects too. Declaring this constructor also suppresses the implicit
    // move, so a moved value is counted as a copy, and assignment leaves the count alone because
    // it creates no object.
    Counted(const Counted& other) : id(other.id) { ++alive; }
    Counted& operator=(const Counted& other) = default;
    ~Counted() { --alive; }
};
int Counted::alive = 0;

using Cache = KWCache<std::string, Counted, KWNoLock>;

class KWCacheTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::alive = 0; }
    // Runs after the test body has returned and its local cache is gone, so anything still alive
    // here was leaked.
    void TearDown() override { EXPECT_EQ(Counted::alive, 0); }

    // The id found under key, or -1 on a miss.
    static int idOf(const Cache& cache, const std::string& key)
    {
        bool found = false;
        const Counted value = cache.findValue(key, found);
        return found ? value.id : -1;
    }
};

TEST_F(KWCacheTest, missReturnsDefaultAndChangesNothing)
{
    Cache cache;
    cache.addValue("a", Counted(1), 5);
    // Starts as true so that the miss has to clear it.
    bool found = true;
    const Counted value = cache.findValue("b", found);
    EXPECT_FALSE(found);
    EXPECT_EQ(value.id, 0);
    EXPECT_EQ(cache.getCount(), 1u);
    EXPECT_EQ(cache.getTotalCost(), 5u);
    EXPECT_TRUE(cache.isConsistent());
}

TEST_F(KWCacheTest, hitProtectsEntryFromCountEviction)
{
    Cache cache;
    cache.setMaxCount(2);
    cache.addValue("A", Counted(1), 0);
    cache.addValue("B", Counted(2), 0);
    // This lookup makes B the oldest entry; without it the third add would push out A.
    EXPECT_EQ(idOf(cache, "A"), 1);
    cache.addValue("C", Counted(3), 0);

    EXPECT_FALSE(cache.containsKey("B"));
    EXPECT_EQ(idOf(cache, "A"), 1);
    EXPECT_EQ(idOf(cache, "C"), 3);
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_TRUE(cache.isConsistent());
}

TEST_F(KWCacheTest, costExactlyAtLimitStaysAndOneMoreEvictsOldest)
{
    Cache cache(100);
    cache.addValue("x", Counted(1), 60);
    cache.addValue("y", Counted(2), 40);
    // The limit is inclusive: 60 + 40 = 100 still fits. Adding 1 makes 101, and dropping x brings
    // the total to 41.
    EXPECT_EQ(cache.getCount(), 2u);
    EXPECT_EQ(cache.getTotalCost(), 100u);

    cache.addValue("z", Counted(3), 1);
    EXPECT_FALSE(cache.containsKey("x"));
    EXPECT_TRUE(cache.containsKey("y"));
    EXPECT_TRUE(cache.containsKey("z"));
    EXPECT_EQ(cache.getTotalCost(), 41u);
    EXPECT_TRUE(cache.isConsistent());
}

TEST_F(KWCacheTest, costAboveMaximumStoresAndEvictsNothing)
{
    Cache cache(100);
    cache.addValue("x", Counted(1), 60);
    // A value dearer than the whole limit could not fit even in an empty cache, so it is turned
    // away before x is sacrificed for it.
    cache.addValue("big", Counted(2), 101);
    EXPECT_FALSE(cache.containsKey("big"));
    EXPECT_TRUE(cache.containsKey("x"));
    EXPECT_EQ(cache.getTotalCost(), 60u);
    EXPECT_EQ(Counted::alive, 1);
}

TEST_F(KWCacheTest, reAddKeepsFirstValueRefreshesRecencyAndTakesNewCost)
{
    Cache cache(100, 2);
    cache.addValue("A", Counted(1), 10);
    cache.addValue("B", Counted(2), 10);
    // The second value, 9, is discarded, but its cost replaces the old one: 30 + 10 = 40.
    cache.addValue("A", Counted(9), 30);
    EXPECT_EQ(cache.getTotalCost(), 40u);

    // The re-add made A newer than B, so B goes first.
    cache.addValue("C", Counted(3), 0);
    EXPECT_FALSE(cache.containsKey("B"));
    EXPECT_EQ(idOf(cache, "A"), 1);
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_TRUE(cache.isConsistent());
}

TEST_F(KWCacheTest, reAddWithHigherCostEvictsOthersNotItself)
{
    Cache cache(100);
    cache.addValue("A", Counted(1), 50);
    cache.addValue("B", Counted(2), 50);
    // The total becomes 90 + 50 = 140, over the limit. A must count as newest before eviction
    // starts, or it would be the oldest and remove itself.
    cache.addValue("A", Counted(1), 90);
    EXPECT_FALSE(cache.containsKey("B"));
    EXPECT_TRUE(cache.containsKey("A"));
    EXPECT_EQ(cache.getTotalCost(), 90u);
}

TEST_F(KWCacheTest, loweringLimitsEvictsOldestAtOnce)
{
    Cache cache;
    for (int i = 0; i < 5; ++i)
        cache.addValue(std::to_string(i), Counted(i), 10);
    EXPECT_EQ(idOf(cache, "0"), 0); // 0 becomes the newest

    // The order is now 1, 2, 3, 4, 0, so 1 and 2 leave.
    cache.setMaxCount(3);
    EXPECT_EQ(cache.getCount(), 3u);
    EXPECT_TRUE(cache.containsKey("0"));
    EXPECT_TRUE(cache.containsKey("3"));
    EXPECT_TRUE(cache.containsKey("4"));

    // The total of 30 has to fall to 15 or less, so 3 and then 4 go and only 0 stays, at cost 10.
    // That 0 survives also shows that containsKey does not refresh an entry, since 3 and 4 were
    // queried after it.
    cache.setMaxCost(15);
    EXPECT_EQ(cache.getCount(), 1u);
    EXPECT_TRUE(cache.containsKey("0"));
    EXPECT_EQ(Counted::alive, 1);
    EXPECT_TRUE(cache.isConsistent());
}

TEST_F(KWCacheTest, defaultLimitsNeverEvict)
{
    Cache cache;
    EXPECT_EQ(cache.getMaxCost(), UINT64_MAX);
    EXPECT_EQ(cache.getMaxCount(), UINT64_MAX);
    for (int i = 0; i < 300; ++i)
        cache.addValue(std::to_string(i), Counted(i), 0);
    EXPECT_EQ(cache.getCount(), 300u);
    EXPECT_EQ(Counted::alive, 300);
}

TEST_F(KWCacheTest, evictionSwitchedOffKeepsEverything)
{
    // With the last argument false the limits are not enforced at all: each cost of 50 exceeds the
    // maximum of 10, and even a count limit of 0 removes nothing.
    Cache cache(10, 1, false);
    cache.addValue("a", Counted(1), 50);
    cache.addValue("b", Counted(2), 50);
    cache.setMaxCount(0);
    EXPECT_EQ(cache.getCount(), 2u);
    EXPECT_EQ(cache.getTotalCost(), 100u);
}

TEST_F(KWCacheTest, destructionDestroysEveryValue)
{
    {
        Cache cache;
        for (int i = 0; i < 10; ++i)
            cache.addValue(std::to_string(i), Counted(i), 1);
        EXPECT_EQ(Counted::alive, 10);
    }
    EXPECT_EQ(Counted::alive, 0);
}

// Random adds and finds against a plain model of least-recently-used order.
TEST_F(KWCacheTest, evictionOrderMatchesModelUnderRandomUse)
{
    Cache cache(UINT64_MAX, 8);
    std::vector<std::string> order; // least recently used first
    // A fixed seed makes a failure repeatable. Twenty keys compete for eight places, so hits,
    // misses and evictions all occur.
    std::mt19937 random(7);
    for (int step = 0; step < 2000; ++step) {
        const std::string key = std::to_string(random() % 20);
        // Taken before the cache call, so it tells whether the key should be present. It stays
        // valid until order is changed below.
        const auto it = std::find(order.begin(), order.end(), key);
        if (random() % 2 == 0) {
            bool found = false;
            cache.findValue(key, found);
            EXPECT_EQ(found, it != order.end());
            if (it != order.end()) {
                order.erase(it);
                order.push_back(key);
            }
        } else {
            cache.addValue(key, Counted(step), 0);
            if (it != order.end())
                order.erase(it);
            order.push_back(key);
            // Only a new key can bring the model to nine entries; the front is the oldest and
            // leaves, just as the cache should evict it.
            if (order.size() > 8)
                order.erase(order.begin());
        }
        // Equal counts together with the presence of every model key mean that both hold the same
        // set.
        ASSERT_EQ(cache.getCount(), order.size());
        for (const auto& k : order)
            ASSERT_TRUE(cache.containsKey(k)) << "step " << step << " key " << k;
        ASSERT_TRUE(cache.isConsistent());
    }
}

TEST(KWCache, hashKeysWithMutexPolicyUnderConcurrentUse)
{
    KWCache<KWHash128, int, KWMutex> cache(UINT64_MAX, 50);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, t] {
            for (std::uint32_t i = 0; i < 2000; ++i) {
                const KWHash128 key(0, 0, 0, i % 97);
                bool found = false;
                // Another thread may add the key between this call and the next, which is harmless
                // because adding an existing key is allowed.
                cache.findValue(key, found);
                cache.addValue(key, t, 0);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Each thread goes through all 97 keys, more than the limit of 50, so the cache must end full.
    // The stored values depend on timing and are not checked.
    EXPECT_EQ(cache.getCount(), 50u);
    EXPECT_TRUE(cache.isConsistent());
}

// The entry carries its own stamp and position, and the heap is handed pointers to it. The test
// sets only the stamp.
struct HeapEntry {
    std::uint64_t lastUse = 0;
    std::uint64_t heapPosition = 0;
};

TEST(KWEvictionHeap, popsInStampOrderAfterUpdatesAndRemovals)
{
    // Sized once and never grown, because the heap keeps pointers into it.
    std::vector<HeapEntry> entries(100);
    std::vector<std::uint64_t> stamps(100);
    std::iota(stamps.begin(), stamps.end(), 1);
    std::mt19937 random(3);
    std::shuffle(stamps.begin(), stamps.end(), random);

    KWEvictionHeap<HeapEntry> heap;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].lastUse = stamps[i];
        heap.push(&entries[i]);
    }
    ASSERT_TRUE(heap.isConsistent());

    // Give every tenth entry a new, largest stamp; remove every seventh.
    std::uint64_t clock = 100;
    for (std::size_t i = 0; i < entries.size(); i += 10) {
        // The stamp changes first, then update lets the heap move the entry to its new place.
        entries[i].lastUse = ++clock;
        heap.update(&entries[i]);
    }
    for (std::size_t i = 3; i < entries.size(); i += 7)
        heap.remove(&entries[i]);
    ASSERT_TRUE(heap.isConsistent());

    std::uint64_t previous = 0;
    std::size_t popped = 0;
    while (!heap.empty()) {
        HeapEntry* top = heap.top();
        // Strictly greater is right because the stamps are unique: 1 to 100 shuffled, then 101 to
        // 110 for the updated entries.
        EXPECT_GT(top->lastUse, previous);
        previous = top->lastUse;
        heap.remove(top);
        ASSERT_TRUE(heap.isConsistent());
        ++popped;
    }
    // Indices 3, 10, ... 94 make 14 removals. Entries 10 and 80 were also given new stamps, so
    // removal after an update is covered.
    EXPECT_EQ(popped, 100u - 14u);
}

} // namespace
