// The simple texture caches: the smallest key gives way, empty textures
// remove, and the array grows only on look-ups.

#include <Talvex/RenderEngine/QVSimpleCacheArray.h>
#include <Talvex/RenderEngine/QVSimpleImageCache.h>

#include <rasterine/RSTexture.h>
#include <rasterine/TextureHandle.h>

#include <gtest/gtest.h>

namespace simplecache_test {

/// A texture object over no GL texture: enough to tell entries apart.
std::shared_ptr<RSTexture> texture()
{
    return RSTexture::make(Rasterine::TextureHandle());
}

KWHash128 key(std::uint32_t n)
{
    // The number goes in the last word and the others stay zero, so keys sort in the order of n.
    return KWHash128(0, 0, 0, n);
}

TEST(QVSimpleImageCache, AFullCacheGivesUpItsSmallestKey)
{
    struct Case {
        std::uint32_t stored;
        std::vector<std::uint32_t> left;
    };
    // With 5 and 9 held, storing 7 drops 5 and leaves 7 and 9. Storing 9 drops 5 as well, although
    // 9 is already there and needs no room. Storing 1 leaves 1 and 9, which shows that the
    // smallest key is dropped before the new one goes in; otherwise 1 itself would be lost.
    for (const Case& c : {Case{7, {7, 9}}, Case{9, {9}}, Case{1, {1, 9}}}) {
        SCOPED_TRACE(c.stored);
        QVSimpleImageCache cache(2);
        cache.storeTexture(key(5), texture());
        cache.storeTexture(key(9), texture());
        cache.storeTexture(key(c.stored), texture());
        EXPECT_EQ(cache.size(), c.left.size());
        for (std::uint32_t k : c.left)
            EXPECT_TRUE(cache.findTexture(key(k))) << k;
    }
}

TEST(QVSimpleImageCache, WordsCompareAsUnsignedFirstWordFirst)
{
    // Unbounded, so no entry is dropped and the first texture depends on key order alone.
    QVSimpleImageCache cache(QVSimpleImageCache::kUnbounded);
    auto low = texture();
    cache.storeTexture(KWHash128(0x80000000u, 0, 0, 0), texture());
    cache.storeTexture(KWHash128(1, 0xffffffffu, 0, 0), low);
    cache.storeTexture(KWHash128(1, 0xffffffffu, 0, 1), texture());
    // As signed numbers 0x80000000 would be negative and come first. Among the two keys starting
    // with 1, the last word decides, 0 before 1.
    EXPECT_EQ(cache.firstTexture(), low);
}

TEST(QVSimpleImageCache, AnEmptyTextureRemovesOnlyItsKey)
{
    QVSimpleImageCache cache(3);
    cache.storeTexture(key(1), texture());
    // An empty texture under an absent key must neither add an entry nor disturb key 1.
    cache.storeTexture(key(2), {});
    EXPECT_EQ(cache.size(), 1u);
    cache.storeTexture(key(1), {});
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.firstTexture());
}

TEST(QVSimpleCacheArray, ALookUpGrowsTheArrayAStoreDoesNot)
{
    QVSimpleCacheArray array;
    // Even a miss grows the array: asking for slot 3 creates slots 0 to 3, hence four.
    EXPECT_FALSE(array.findTexture(3, key(1)));
    EXPECT_EQ(array.getSlotCount(), 4u);
    // Slot 5 lies past the four slots, so this store is dropped without an error. Callers must
    // look a slot up before they store into it.
    array.storeTexture(5, key(1), texture());
    EXPECT_EQ(array.getSlotCount(), 4u);
    array.storeTexture(3, key(1), texture());
    EXPECT_TRUE(array.findTexture(3, key(1)));
    array.clear(3);
    EXPECT_FALSE(array.findTexture(3, key(1)));
    array.clear();
    EXPECT_EQ(array.getSlotCount(), 0u);
    // Growing to slot + 1 would wrap round to 0 for this index, so it has to be answered as a miss
    // without touching any slot.
    EXPECT_FALSE(array.findTexture(~std::uint64_t(0), key(1))) << "a slot past any size is a miss";
}


TEST(QVSimpleRBImageCache, HostImagesFollowTheTextureCachesRulesWithoutBeingOwned)
{
    // Plain objects stand in for host images: the cache only keeps their
    // addresses, so they stay where the test puts them.
    alignas(8) static char images[4][8];
    // The made-up pointers are compared but never dereferenced, since no real host image lies
    // behind them.
    auto image = [](int i) { return reinterpret_cast<RBImage*>(&images[i][0]); };
    struct Case {
        const char* what;
        std::uint64_t capacity;
        std::vector<std::pair<std::uint32_t, int>> stores; // key, image (-1: none)
        std::vector<std::pair<std::uint32_t, int>> held;   // key, image (-1: absent)
        int first;                                          // image of the smallest key (-1: none)
    };
    // In the first row, 5 and 9 fill the cache and storing 7 drops 5, so the smallest key left is
    // 7 with image 2. In the capacity-one row, 3 replaces 5 although 3 is smaller, because the
    // drop comes before the insert.
    const Case cases[] = {
        {"a new key in a full cache drops the smallest", 2, {{5, 0}, {9, 1}, {7, 2}}, {{5, -1}, {7, 2}, {9, 1}}, 2},
        {"a held key in a full cache still drops the smallest", 2, {{5, 0}, {9, 1}, {9, 3}}, {{5, -1}, {9, 3}}, 3},
        {"none under an absent key changes nothing", 2, {{5, 0}, {6, -1}}, {{5, 0}, {6, -1}}, 0},
        {"none under a held key removes it", 3, {{5, 0}, {6, 1}, {5, -1}}, {{5, -1}, {6, 1}}, 1},
        {"the default capacity holds one", 1, {{5, 0}, {3, 1}}, {{5, -1}, {3, 1}}, 1},
        {"unbounded keeps all", QVSimpleRBImageCache::kUnbounded, {{5, 0}, {3, 1}, {8, 2}}, {{3, 1}, {5, 0}, {8, 2}}, 1},
        {"an emptied cache has no first image", 1, {{5, 0}, {5, -1}}, {{5, -1}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVSimpleRBImageCache cache(c.capacity);
        // The stores run in the listed order, which decides what each full cache drops.
        for (auto [k, i] : c.stores)
            cache.storeTexture(key(k), i < 0 ? nullptr : image(i));
        for (auto [k, i] : c.held)
            EXPECT_EQ(cache.findTexture(key(k)), i < 0 ? nullptr : image(i)) << k;
        EXPECT_EQ(cache.firstTexture(), c.first < 0 ? nullptr : image(c.first));
    }
    // Checks the default that the capacity-one row above passes explicitly.
    EXPECT_EQ(QVSimpleRBImageCache().getCapacity(), 1u);
}

TEST(QVSimpleRBCacheArray, ALookUpGrowsTheArrayAStoreDoesNotAndClearingDropsOnlyPointers)
{
    alignas(8) static char images[2][8];
    RBImage* a = reinterpret_cast<RBImage*>(&images[0][0]);
    RBImage* b = reinterpret_cast<RBImage*>(&images[1][0]);
    QVSimpleRBCacheArray array;
    EXPECT_EQ(array.findTexture(3, key(1)), nullptr);
    EXPECT_EQ(array.getSlotCount(), 4u);
    array.storeTexture(5, key(1), a);
    EXPECT_EQ(array.getSlotCount(), 4u);
    // A miss here shows that the store to slot 5 was discarded, not kept until the array grew.
    EXPECT_EQ(array.findTexture(5, key(1)), nullptr);
    array.storeTexture(3, key(1), a);
    // The same key with another image in a neighbouring slot: the slots must not see each other's
    // entries.
    array.storeTexture(2, key(1), b);
    EXPECT_EQ(array.findTexture(3, key(1)), a);
    EXPECT_EQ(array.findTexture(2, key(1)), b);
    // A slot has room for one image, so key 2 pushes out key 1.
    array.storeTexture(3, key(2), b);
    EXPECT_EQ(array.findTexture(3, key(1)), nullptr) << "each slot holds one image";
    EXPECT_EQ(array.findTexture(3, key(2)), b);
    array.clear(3);
    EXPECT_EQ(array.findTexture(3, key(2)), nullptr);
    // Clearing slot 3 must leave slot 2 as it was.
    EXPECT_EQ(array.findTexture(2, key(1)), b);
    array.clear();
    EXPECT_EQ(array.getSlotCount(), 0u);
    EXPECT_EQ(array.findTexture(~std::uint64_t(0), key(1)), nullptr);
}

TEST(CompareHash, WordsCompareAsUnsignedFirstWordFirst)
{
    const CompareHash less;
    struct Case {
        KWHash128 a, b;
        bool aFirst;
    };
    // The second row shows that an earlier word outweighs a later one, however large. In the
    // third, a signed comparison would wrongly put 0x80000000 first. Equal keys must give false,
    // as an ordered container takes two keys as the same when neither is less.
    const Case cases[] = {
        {KWHash128(1, 0xffffffffu, 0, 0), KWHash128(0x80000000u, 0, 0, 0), true},
        {KWHash128(0, 0, 0, 0xffffffffu), KWHash128(0, 0, 1, 0), true},
        {KWHash128(0, 0, 0, 0x80000000u), KWHash128(0, 0, 0, 0x7fffffffu), false},
        {KWHash128(2, 2, 2, 2), KWHash128(2, 2, 2, 2), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(less(c.a, c.b), c.aFirst);
        // Where a comes first, the reverse must be false too, or the order would contradict
        // itself.
        if (c.aFirst) {
            EXPECT_FALSE(less(c.b, c.a));
        }
    }
}

} // namespace simplecache_test
