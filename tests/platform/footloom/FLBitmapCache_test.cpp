/*
 * Checks a bitmap cache that is limited by bytes and drops the entries used longest ago. Adding or
 * locking a bitmap returns a handle, and while a handle or a copy of it lives, its entry is pinned
 * and cannot be dropped. Most tests use a cache of their own, while the last one goes through the
 * free functions to the shared one.
 */
#include <footloom/FLBitmapCache.h>

#include <kernwell/KWBitmap.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace flbitmapcache_test {

KWHash128 keyOf(std::uint32_t id) { return KWHash128(0, id, 0, 0); }

// A grey bitmap of exactly bytes bytes (one row).
std::shared_ptr<KWBitmap> bitmapOf(int bytes)
{
    // One byte per pixel and a single row, so the width is also the size that the cache counts.
    return std::make_shared<KWBitmap>(bytes, 1, KWPixelFormat::kGray8, KWColorSpaceHandle());
}

// The ids 1..9 the cache holds, as a string ("124").
std::string held(const FLBitmapCache& cache)
{
    std::string ids;
    // Stops at 9 because each id is written as a single digit.
    for (std::uint32_t id = 1; id <= 9; ++id)
        if (cache.contains(keyOf(id)))
            ids += char('0' + id);
    return ids;
}

struct Step {
    char op; // 'a' add (handle dropped), 'p' add and keep the handle, 'g' get, 'l' lock and keep
    // Only the adding steps use bytes; a get or a lock passes 0.
    std::uint32_t id;
    int bytes;
};

struct Scenario {
    const char* name;
    std::uint64_t limit;
    std::vector<Step> steps;
    const char* expected;
};

TEST(FLBitmapCacheTest, EvictsTheLeastRecentlyUsedUnpinnedBitmapsFirst)
{
    // In "a get refreshes", 50 and 40 bytes fit into 100. The get makes 1 the newer of the two, so
    // when 20 more bytes bring the total to 110, bitmap 2 goes and 1 and 3 remain with 70.
    const Scenario scenarios[] = {
        {"exactly at the limit all stay", 100, {{'a', 1, 50}, {'a', 2, 50}}, "12"},
        {"the oldest goes first", 100, {{'a', 1, 50}, {'a', 2, 50}, {'a', 3, 10}}, "23"},
        {"a get refreshes", 100, {{'a', 1, 50}, {'a', 2, 40}, {'g', 1, 0}, {'a', 3, 20}}, "13"},
        {"a pinned oldest is passed over", 100, {{'p', 1, 50}, {'a', 2, 40}, {'a', 3, 20}}, "13"},
        {"a lock pins too", 100, {{'a', 1, 50}, {'l', 1, 0}, {'a', 2, 40}, {'a', 3, 20}}, "13"},
        {"all pinned: over the limit for a while", 100, {{'p', 1, 60}, {'p', 2, 60}}, "12"},
        {"larger than the limit: not stored", 100, {{'a', 1, 10}, {'a', 2, 101}}, "1"},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        FLBitmapCache cache(scenario.limit);
        // Keeps the pins alive until the result has been checked. Declared after the cache, so the
        // handles are released before it is destroyed.
        std::vector<KWNSRef> handles;
        for (const Step& step : scenario.steps) {
            switch (step.op) {
            case 'a':
                // The returned handle dies at the end of the statement, which leaves the entry
                // unpinned and free to be evicted.
                cache.cacheBitmap(keyOf(step.id), bitmapOf(step.bytes), 200);
                break;
            case 'p':
                handles.push_back(cache.cacheBitmap(keyOf(step.id), bitmapOf(step.bytes), 200));
                EXPECT_FALSE(handles.back().isNull());
                break;
            case 'g':
                EXPECT_NE(cache.getBitmap(keyOf(step.id)), nullptr);
                break;
            case 'l':
                handles.push_back(cache.lock(keyOf(step.id)));
                EXPECT_FALSE(handles.back().isNull());
                break;
            }
        }
        EXPECT_EQ(held(cache), scenario.expected);
    }
}

TEST(FLBitmapCacheTest, PinnedEntriesSurviveRemovalClearingAndShrinkingUntilTheLastHandleGoes)
{
    FLBitmapCache cache(1000);
    KWNSRef pin = cache.cacheBitmap(keyOf(1), bitmapOf(100), 200);
    cache.cacheBitmap(keyOf(2), bitmapOf(100), 200);
    KWNSRef copy = pin; // copies pin the same entry
    // Only the first handle goes; the copy still holds the pin.
    pin.reset();
    EXPECT_TRUE(cache.isPinned(keyOf(1)));
    EXPECT_FALSE(cache.isPinned(keyOf(2)));

    cache.remove(keyOf(1));
    cache.remove(keyOf(2));
    EXPECT_EQ(held(cache), "1");

    cache.cacheBitmap(keyOf(3), bitmapOf(100), 200);
    cache.clear();
    EXPECT_EQ(held(cache), "1");

    // Even a limit of 0 does not force a pinned entry out, so its 100 bytes stay counted above the
    // limit.
    cache.setLimit(0);
    EXPECT_EQ(held(cache), "1");
    EXPECT_EQ(cache.getBytes(), 100u);

    copy.reset();
    EXPECT_FALSE(cache.isPinned(keyOf(1)));
    // The limit is already 0, but setting it again still trims, and now nothing protects the
    // entry.
    cache.setLimit(0); // the next trim lets it go
    EXPECT_EQ(held(cache), "");
    EXPECT_EQ(cache.getBytes(), 0u);
}

TEST(FLBitmapCacheTest, TheFirstBitmapUnderAKeyStaysAndLocksNeedAnEntry)
{
    FLBitmapCache cache(1000);
    const auto first = bitmapOf(10);
    cache.cacheBitmap(keyOf(1), first, 200);
    // The key is taken, so the new 20-byte bitmap is ignored and the handle pins the bitmap
    // already there. The count stays at 10 bytes.
    KWNSRef again = cache.cacheBitmap(keyOf(1), bitmapOf(20), 100);
    EXPECT_FALSE(again.isNull());
    EXPECT_EQ(cache.getBitmap(keyOf(1)), first);
    EXPECT_EQ(cache.getBytes(), 10u);
    EXPECT_EQ(cache.getCount(), 1u);

    EXPECT_TRUE(cache.lock(keyOf(2)).isNull());
    EXPECT_EQ(cache.getBitmap(keyOf(2)), nullptr);
    EXPECT_TRUE(cache.cacheBitmap(keyOf(3), nullptr, 1).isNull());
    // Two locks on one entry hold the same pin.
    EXPECT_EQ(cache.lock(keyOf(1)), cache.lock(keyOf(1)));
}

TEST(FLBitmapCacheTest, TheSharedCacheFunctionsWorkOnTheSharedCache)
{
    // The shared cache outlives this test, so its limit is saved here and restored at the end.
    const std::uint64_t oldLimit = FLGetBitmapCacheSize();
    FLSetBitmapCacheSize(1000);
    EXPECT_EQ(FLBitmapCache::shared().getLimit(), 1000u);
    const auto bitmap = bitmapOf(10);
    KWNSRef handle = FLCacheBitmap(keyOf(7), bitmap, 1);
    EXPECT_TRUE(FLIsBitmapInCache(keyOf(7)));
    EXPECT_EQ(FLGetCachedBitmap(keyOf(7)), bitmap);
    EXPECT_FALSE(FLLockImageInCache(keyOf(7)).isNull());
    FLClearBitmapCache();
    // The handle from FLCacheBitmap is what keeps the entry through the clearing. It has to be
    // reset before the removal below can work.
    EXPECT_TRUE(FLIsBitmapInCache(keyOf(7)));
    handle.reset();
    FLRemoveBitmapFromCache(keyOf(7));
    EXPECT_FALSE(FLIsBitmapInCache(keyOf(7)));
    FLSetBitmapCacheSize(oldLimit);
}

} // namespace flbitmapcache_test
