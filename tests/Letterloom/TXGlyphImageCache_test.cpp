// The process's glyph images: most recently used first, bounded by entries
// and bytes, a re-stored key moved to the front, keys that name what
// changes the image and nothing else.

#include <Letterloom/TXGlyphImageCache.h>

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace txglyphimagecache_test {

TXGlyphImageCache::Key keyOf(std::uint16_t glyph)
{
    TXGlyphImageCache::Key key;
    key.file = "face.ttf";
    key.glyph = glyph;
    key.size = 72.0;
    key.matrix[0][0] = key.matrix[1][1] = 1.0;
    return key;
}

std::shared_ptr<const TSGlyphImage> imageOf(int bytes)
{
    auto image = std::make_shared<TSGlyphImage>();
    image->width = bytes;
    image->height = 1;
    image->pixels.assign(static_cast<std::size_t>(bytes), 0);
    return image;
}

TEST(TXGlyphImageCache, EvictsTheLeastRecentlyUsedAndMovesAReStoredKeyToTheFront)
{
    struct Step {
        char op; // 's' store, 'f' find
        std::uint16_t glyph;
        std::list<std::uint16_t> order; // after the step, front first
    };
    const std::vector<Step> steps = {
        {'s', 1, {1}},       {'s', 2, {2, 1}},    {'s', 3, {3, 2, 1}},
        {'f', 1, {1, 3, 2}}, {'s', 4, {4, 1, 3}}, // 2 was the oldest
        {'s', 3, {3, 4, 1}}, // stored again: to the front, not twice
        {'s', 5, {5, 3, 4}}, {'f', 9, {5, 3, 4}},
    };
    TXGlyphImageCache cache(3, 1u << 20);
    for (const Step& step : steps) {
        if (step.op == 's')
            cache.store(keyOf(step.glyph), imageOf(10));
        else
            cache.find(keyOf(step.glyph));
        EXPECT_EQ(cache.orderOfGlyphs(), step.order) << step.op << " " << step.glyph;
    }
    EXPECT_EQ(cache.entries(), 3u);
}

TEST(TXGlyphImageCache, StaysWithinItsBytesAndKeepsImagesItHandedOut)
{
    TXGlyphImageCache cache(100, 3 * (1000 + sizeof(TSGlyphImage)));
    const std::shared_ptr<const TSGlyphImage> first = imageOf(1000);
    cache.store(keyOf(1), first);
    for (std::uint16_t g = 2; g <= 10; ++g)
        cache.store(keyOf(g), imageOf(1000));
    EXPECT_EQ(cache.entries(), 3u);
    EXPECT_LE(cache.bytes(), 3 * (1000 + sizeof(TSGlyphImage)));
    EXPECT_EQ(cache.find(keyOf(1)), nullptr);
    EXPECT_EQ(first->pixels.size(), 1000u); // still readable by whoever holds it
}

TEST(TXGlyphImageCache, KeysNameTheFractionOfAPixelAndLeaveWholePixelsOut)
{
    struct Case {
        double tx, ty;
        int fractionX, fractionY, wholeX, wholeY;
    };
    const Case cases[] = {
        {10.0, 20.0, 0, 0, 10, 20},
        {10.5, 20.25, 32, 16, 10, 20},
        {-0.25, -1.0, 48, 0, -1, -1},
        {3.999, 0.0, 0, 0, 4, 0}, // 1/64 rounding carries into the whole pixel
    };
    for (const Case& c : cases) {
        TSRasterRequest request;
        request.tx = c.tx;
        request.ty = c.ty;
        int wholeX = 0, wholeY = 0;
        const TXGlyphImageCache::Key key = TXGlyphImageCache::keyFor("face.ttf", 0, 7, request, wholeX, wholeY);
        EXPECT_EQ(key.fractionX, c.fractionX) << c.tx;
        EXPECT_EQ(key.fractionY, c.fractionY) << c.ty;
        EXPECT_EQ(wholeX, c.wholeX) << c.tx;
        EXPECT_EQ(wholeY, c.wholeY) << c.ty;
        EXPECT_DOUBLE_EQ(request.tx + wholeX, std::round(c.tx * 64) / 64);
    }
    // What changes the image changes the key.
    const TXGlyphImageCache::Key base = keyOf(1);
    TXGlyphImageCache::Key other = base;
    EXPECT_TRUE(other == base);
    other.glyph = 2;
    EXPECT_FALSE(other == base);
    other = base;
    other.strokeWidth = 1.44;
    EXPECT_FALSE(other == base);
    other = base;
    other.matrix[0][1] = 0.1;
    EXPECT_FALSE(other == base);
    other = base;
    other.faceIndex = 1;
    EXPECT_FALSE(other == base);
}

} // namespace txglyphimagecache_test
