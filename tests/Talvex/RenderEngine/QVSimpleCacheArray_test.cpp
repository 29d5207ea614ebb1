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
    return KWHash128(0, 0, 0, n);
}

TEST(QVSimpleImageCache, AFullCacheGivesUpItsSmallestKey)
{
    struct Case {
        std::uint32_t stored;
        std::vector<std::uint32_t> left;
    };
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
    QVSimpleImageCache cache(QVSimpleImageCache::kUnbounded);
    auto low = texture();
    cache.storeTexture(KWHash128(0x80000000u, 0, 0, 0), texture());
    cache.storeTexture(KWHash128(1, 0xffffffffu, 0, 0), low);
    cache.storeTexture(KWHash128(1, 0xffffffffu, 0, 1), texture());
    EXPECT_EQ(cache.firstTexture(), low);
}

TEST(QVSimpleImageCache, AnEmptyTextureRemovesOnlyItsKey)
{
    QVSimpleImageCache cache(3);
    cache.storeTexture(key(1), texture());
    cache.storeTexture(key(2), {});
    EXPECT_EQ(cache.size(), 1u);
    cache.storeTexture(key(1), {});
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.firstTexture());
}

TEST(QVSimpleCacheArray, ALookUpGrowsTheArrayAStoreDoesNot)
{
    QVSimpleCacheArray array;
    EXPECT_FALSE(array.findTexture(3, key(1)));
    EXPECT_EQ(array.getSlotCount(), 4u);
    array.storeTexture(5, key(1), texture());
    EXPECT_EQ(array.getSlotCount(), 4u);
    array.storeTexture(3, key(1), texture());
    EXPECT_TRUE(array.findTexture(3, key(1)));
    array.clear(3);
    EXPECT_FALSE(array.findTexture(3, key(1)));
    array.clear();
    EXPECT_EQ(array.getSlotCount(), 0u);
    EXPECT_FALSE(array.findTexture(~std::uint64_t(0), key(1))) << "a slot past any size is a miss";
}

} // namespace simplecache_test
