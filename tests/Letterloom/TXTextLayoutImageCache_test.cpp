// Which glyph images a text layer may cache (the size rule) and the pixel
// rectangles it remembers for them, newest first and bounded.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextLayout.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace txtextlayoutimagecache_test {

KWHash128 hashOf(std::uint32_t n) { return KWHash128(0, 0, 0, n); }

TEST(TXTextLayoutImageCache, TheSizeRule)
{
    struct Case {
        double width, height;
        int depth;
        bool cached;
    };
    const Case cases[] = {
        {1024, 1024, 8, true},   // 4,194,304 bytes exactly
        {1024, 1025, 8, false},  // one row more
        {512, 512, 32, true},    // 4,194,304 bytes in floats
        {513, 512, 32, false},
        {2048, 512, 8, true},
        {1, 20000, 8, false},    // a side past the largest texture
        {0, 0, 8, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXTextLayout::shouldCacheTexture(KWRect<double>(0, 0, c.width, c.height), c.depth, 0), c.cached)
            << c.width << " x " << c.height << " at " << c.depth << " bits";
}

class TXTextLayoutRectCacheTest : public txtest::TextLayerFixture {};

TEST_F(TXTextLayoutRectCacheTest, RectanglesAreEvictedOldestFirstAndAStoredAgainHashMovesToTheFront)
{
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    for (std::uint32_t i = 0; i < TXTextLayout::kRectCacheSize; ++i)
        layer->addToRectCache(hashOf(i), KWRect<double>(i, 0, 1, 1));
    KWRect<double> r;
    ASSERT_TRUE(layer->getCachedRect(hashOf(0), r));
    // Stored again with a new rectangle: the newest, not evicted next.
    layer->addToRectCache(hashOf(0), KWRect<double>(-5, 0, 2, 2));
    layer->addToRectCache(hashOf(5000), KWRect<double>(5000, 0, 1, 1));
    EXPECT_TRUE(layer->getCachedRect(hashOf(0), r));
    EXPECT_EQ(r.x, -5.0);
    EXPECT_FALSE(layer->getCachedRect(hashOf(1), r)) << "the oldest goes";
    EXPECT_TRUE(layer->getCachedRect(hashOf(2), r));
    std::vector<KWHash128> order = layer->getRectCacheOrder();
    ASSERT_EQ(order.size(), TXTextLayout::kRectCacheSize);
    EXPECT_EQ(order[0], hashOf(5000));
    EXPECT_EQ(order[1], hashOf(0));
    EXPECT_EQ(order.back(), hashOf(2));

    // A long render storing a few hashes over and over keeps one entry each.
    for (int round = 0; round < 5000; ++round)
        layer->addToRectCache(hashOf(7000 + round % 3), KWRect<double>(round, 0, 1, 1));
    order = layer->getRectCacheOrder();
    EXPECT_EQ(order.size(), TXTextLayout::kRectCacheSize);
    EXPECT_EQ(order[0], hashOf(7000 + 4999 % 3));
    ASSERT_TRUE(layer->getCachedRect(hashOf(7000), r));
    EXPECT_EQ(r.x, 4998.0);
}

} // namespace txtextlayoutimagecache_test
