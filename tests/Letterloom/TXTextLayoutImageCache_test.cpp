// Which glyph images a text layer may cache (the size rule), the pixel
// rectangles it remembers for them, newest first and bounded, and the
// look-up and store of glyph images: this build's list first, then the
// render cache when the rectangle is remembered, on the processor and GL.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <pictora/RSNimbrel.h>

#include <rasterine/Context.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace txtextlayoutimagecache_test {

// Builds a key from one small number, so different numbers give different hashes. The tests below
// take theirs from separate ranges (0 upwards, 5000, 7000 to 7002, 100000 upwards) so that a later
// batch does not renew an entry of an earlier one.
KWHash128 hashOf(std::uint32_t n) { return KWHash128(0, 0, 0, n); }

TEST(TXTextLayoutImageCache, TheSizeRule)
{
    struct Case {
        double width, height;
        int depth;
        bool cached;
    };
    // The expected sizes follow from width x height x 4 channels x depth / 8. For example 1024 x
    // 1025 at 8 bits is 4,198,400 bytes and 513 x 512 at 32 bits is 4,202,496, both just over the
    // limit of 4,194,304, which itself still passes. The 1 x 20000 case needs only 80,000 bytes,
    // so it is the long side alone that refuses it. An empty rectangle is accepted.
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
    // Fills the list exactly to its limit without evicting anything, which leaves hash 0 the
    // oldest. Each rectangle's x repeats its number, so a rectangle read back shows which store it
    // came from.
    for (std::uint32_t i = 0; i < TXTextLayout::kRectCacheSize; ++i)
        layer->addToRectCache(hashOf(i), KWRect<double>(i, 0, 1, 1));
    KWRect<double> r;
    ASSERT_TRUE(layer->getCachedRect(hashOf(0), r));
    // Stored again with a new rectangle: the newest, not evicted next.
    layer->addToRectCache(hashOf(0), KWRect<double>(-5, 0, 2, 2));
    // The list is full, so this store has to push one entry out. Hash 0 has just moved to the
    // front, which makes hash 1 the oldest.
    layer->addToRectCache(hashOf(5000), KWRect<double>(5000, 0, 1, 1));
    EXPECT_TRUE(layer->getCachedRect(hashOf(0), r));
    EXPECT_EQ(r.x, -5.0);
    EXPECT_FALSE(layer->getCachedRect(hashOf(1), r)) << "the oldest goes";
    EXPECT_TRUE(layer->getCachedRect(hashOf(2), r));
    // The order is read after hashes 0 and 2 were looked up, so it also shows that a look-up does
    // not renew an entry: 5000 is still ahead of 0, and 2 is still last.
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
    // The last round is 4999, and 4999 % 3 is 1, so hash 7001 is in front. Hash 7000 was last
    // stored in round 4998, which is the x expected of it below: storing again replaces the
    // rectangle as well as the position.
    EXPECT_EQ(order[0], hashOf(7000 + 4999 % 3));
    ASSERT_TRUE(layer->getCachedRect(hashOf(7000), r));
    EXPECT_EQ(r.x, 4998.0);
}

// Gives each test a newly laid out layer holding the single letter "e" and that letter's text
// object, with helpers to set render parameters, build a known picture and read pixels back.
class TXTextLayoutGlyphImageCacheTest : public txtest::TextLayerFixture {
protected:
    void SetUp() override
    {
        layer = laidOutLayer(u"e", "DejaVuSans", 48.0);
        glyph = layer->getTextObjects().front();
    }
    static QVRenderParams paramsFor(int quality, bool cpu)
    {
        QVRenderParams params;
        params.setTextRenderQuality(quality);
        // This is a local copy, so the processor flag takes effect only once the copy is handed
        // back to the parameters below.
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(cpu);
        params.setRenderingTechnology(technology);
        return params;
    }
    // A failed ASSERT here leaves only this helper. The calling test is marked as failed but
    // carries on.
    void setGlowColorSource(double source)
    {
        auto* folder = layer->getStyleList().front()->getAttributeFolder(TXTextStyle::kGlow);
        ASSERT_NE(folder, nullptr);
        auto* channel = dynamic_cast<QVChannel*>(folder->getChildWithID(TXTextStyle::kGlowColorSourceID));
        ASSERT_NE(channel, nullptr);
        channel->setValue(kCMTimeZero, source);
    }
    /// A picture that tells its rows and columns apart: red rising to the
    /// right, green rising downwards, alpha 1, its top-left pixel at (x, y).
    static NBRef<NBNode> gradientNode(int x, int y, int w, int h)
    {
        // The bounds are left, top, right and bottom, so the picture's position travels with the
        // bitmap: (5, -7) at 20 x 10 becomes {5, -7, 25, 3}.
        NBRef<NBBitmap> pixels = NBMakeRef<NBBitmap>(NBRect{x, y, x + w, y + h}, kNBFormatRGBAFloat);
        auto* data = static_cast<float*>(pixels->GetData());
        // Rows may be padded, so the step from one row to the next comes from the row bytes and
        // not from 4 * w.
        const std::size_t stride = pixels->GetRowBytes() / sizeof(float);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                float* p = data + r * stride + 4 * c;
                // Adding 1 keeps the first column and row above zero. For w = 20 red runs from
                // 0.05 to 1.0, so no value leaves the range that 8-bit channels can hold.
                p[0] = (c + 1.0f) / w, p[1] = (r + 1.0f) / h, p[2] = 0.25f, p[3] = 1.0f;
            }
        return NBRef<NBNode>(new NBBitmapLoader(pixels.get(), false));
    }
    // Renders the given rectangle of a node and returns it as packed RGBA floats, row by row from
    // the top: index i is channel i % 4 of pixel i / 4. It returns a value, so it cannot use
    // ASSERT; on failure it records the error and returns an empty vector.
    static std::vector<float> pixelsOf(NBNode* node, const KWRect<int>& rect, bool cpu)
    {
        NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(cpu);
        EXPECT_TRUE(renderer);
        std::vector<float> out;
        if (!renderer)
            return out;
        const NBRect r{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
        std::shared_ptr<KWBitmap> bitmap = RSNimbrel::renderNodeToBitmap(
            renderer.get(), node, r, KWPixelFormat::kRGBAFloat, KWColorSpaceCache::linearRec709(), 32);
        EXPECT_TRUE(bitmap);
        if (!bitmap)
            return out;
        for (int y = 0; y < bitmap->getHeight(); ++y) {
            const float* row = reinterpret_cast<const float*>(bitmap->getRowAddress(y));
            // Copies just the pixels of the row, leaving out any padding after them.
            out.insert(out.end(), row, row + 4 * bitmap->getWidth());
        }
        return out;
    }

    std::unique_ptr<TXTextLayout> layer;
    std::shared_ptr<TXTextObject> glyph;
};

TEST_F(TXTextLayoutGlyphImageCacheTest, WhichAttributesConsultTheCache)
{
    struct Case {
        double version, glowSource;
        int quality;
        unsigned attribute;
        bool consulted;
    };
    // Neighbouring cases differ in few values to isolate each rule. Attribute 2 is refused at
    // version 3 with glow source 1, but consulted once the version is 5 or the source is 0;
    // attributes 0 and 3 are unaffected by that pair. Quality 6 refuses every attribute tried with
    // it, including the last case, which is consulted at quality 2.
    const Case cases[] = {
        {5, 0, 2, 0, true},  {5, 1, 2, 2, true},  {3, 1, 2, 2, false}, {3, 0, 2, 2, true},
        {3, 1, 2, 0, true},  {3, 1, 2, 3, true},  {5, 0, 6, 0, false}, {5, 0, 6, 2, false},
        {5, 0, 0, 1, true},  {3, 0, 6, 2, false},
    };
    for (const Case& c : cases) {
        // The layer is shared by all the cases, so both channels are set each time to overwrite
        // what the previous case left.
        layer->getVersionChannel().setValue(kCMTimeZero, c.version);
        setGlowColorSource(c.glowSource);
        QVRenderParams params = paramsFor(c.quality, true);
        EXPECT_EQ(layer->shouldCheckTextureCache(glyph.get(), params, c.attribute), c.consulted)
            << "version " << c.version << ", glow source " << c.glowSource << ", quality " << c.quality
            << ", attribute " << c.attribute;
    }
}

TEST_F(TXTextLayoutGlyphImageCacheTest, AStoredImageIsFoundInTheBuildThenInTheRenderCacheWhileItsRectangleIsKept)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context for cached glyph textures: " << why;
    Rasterine::PerThreadContextSentry current;
    const KWMatrix44Tmpl<double> identity;
    for (const bool cpu : {true, false}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        // The render caches are shared by the whole process. Without emptying them, an image from
        // an earlier pass or test could turn the first look-up into a hit.
        QVCacheManager::Instance()->clearImageCache();
        QVCacheManager::Instance()->clearTextureCache();
        std::unique_ptr<TXTextLayout> fresh = laidOutLayer(u"e", "DejaVuSans", 48.0);
        std::shared_ptr<TXTextObject> g = fresh->getTextObjects().front();
        QVRenderParams params = paramsFor(2, cpu);
        NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(cpu);
        ASSERT_TRUE(renderer);
        VxRenderParameters parameters;
        parameters.setNimbrelRenderer(renderer.get());
        VxAgent agent(parameters, true);

        TXTextLayout::CachedGlyphImage image;
        KWHash128 hash;
        double sx = 0.0, sy = 0.0;
        KWRect<int> rect(0, 0, -1, -1);
        // The miss also fills in the hash, which cacheImage needs below as the key to store under,
        // so this look-up has to come first.
        EXPECT_FALSE(fresh->getCachedImage(g.get(), params, 0, false, identity, identity, image, hash, sx, sy, rect));
        EXPECT_GT(sx, 0.0) << "a miss still tells the cache scale";
        EXPECT_GT(sy, 0.0);
        EXPECT_TRUE(image.empty());

        // Stored: the node becomes one of the stored image, with the same
        // pixels where the old one stood (kept in the render's 8-bit
        // channels: within half a step).
        KWRect<int> stored(5, -7, 20, 10);
        NBRef<NBNode> node = gradientNode(5, -7, 20, 10);
        const std::vector<float> before = pixelsOf(node.get(), stored, cpu);
        // Kept only as an address to compare with; it is not dereferenced after the node is
        // replaced.
        const NBNode* old = node.get();
        fresh->cacheImage(params, agent, &node, stored, image, hash);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(static_cast<bool>(image.bitmap), cpu);
        EXPECT_EQ(static_cast<bool>(image.texture), !cpu);
        ASSERT_TRUE(node);
        EXPECT_NE(node.get(), old);
        const std::vector<float> after = pixelsOf(node.get(), stored, cpu);
        ASSERT_EQ(after.size(), before.size());
        // Blue shows the rounding: 0.25 is 63.75 steps of 255, kept as 64, which reads back as
        // about 0.25098. The extra 1e-6 allows for float arithmetic.
        for (std::size_t i = 0; i < after.size(); ++i)
            ASSERT_NEAR(after[i], before[i], 0.5 / 255.0 + 1e-6) << "lane " << i;
        ASSERT_EQ(fresh->getNodeCache().size(), 1u);

        // Found in this build's list, then (list emptied) in the render cache.
        for (const bool inBuild : {true, false}) {
            SCOPED_TRACE(inBuild ? "this build" : "the render cache");
            if (!inBuild)
                fresh->clearNodeCache();
            TXTextLayout::CachedGlyphImage found;
            KWHash128 again;
            // Starts with an impossible size, so the position and size checked below can only come
            // from the look-up.
            KWRect<int> where(0, 0, -1, -1);
            ASSERT_TRUE(fresh->getCachedImage(g.get(), params, 0, false, identity, identity, found, again, sx, sy, where));
            EXPECT_EQ(again, hash);
            EXPECT_EQ(where.x, 5);
            EXPECT_EQ(where.y, -7);
            EXPECT_EQ(where.width, 20);
            EXPECT_EQ(where.height, 10);
            // The image is placed by the rectangle just found, so a wrong position would shift the
            // gradient and fail the comparison.
            NBRef<NBNode> back = fresh->makeNBTextureOrBitmapNode(found, params, where, agent);
            ASSERT_TRUE(back);
            const std::vector<float> read = pixelsOf(back.get(), stored, cpu);
            ASSERT_EQ(read.size(), before.size());
            for (std::size_t i = 0; i < read.size(); ++i)
                ASSERT_NEAR(read[i], before[i], 0.5 / 255.0 + 1e-6) << "lane " << i;
        }
        // Another kind of pixels is another image.
        QVRenderParams other = paramsFor(2, !cpu);
        TXTextLayout::CachedGlyphImage none;
        KWHash128 otherHash;
        KWRect<int> otherRect;
        EXPECT_FALSE(fresh->getCachedImage(g.get(), other, 0, false, identity, identity, none, otherHash, sx, sy,
                                           otherRect));

        // Its rectangle evicted, the image in the render cache is not used.
        for (std::uint32_t i = 0; i < TXTextLayout::kRectCacheSize; ++i)
            fresh->addToRectCache(hashOf(100000 + i), KWRect<double>(0, 0, 1, 1));
        TXTextLayout::CachedGlyphImage gone;
        EXPECT_FALSE(fresh->getCachedImage(g.get(), params, 0, false, identity, identity, gone, hash, sx, sy, rect));
        EXPECT_TRUE(gone.empty());
        EXPECT_TRUE(fresh->makeNBTextureOrBitmapNode(gone, params, rect, agent) == NBRef<NBNode>())
            << "no node of an empty image";
    }
}

// A renderer that asks what it rendered not to be kept.
class DecliningRenderer : public NBCPURenderer {
public:
    // Only property 13 is answered differently. Everything else goes to the processor renderer, so
    // pictures still render normally.
    int GetProperty(int property) const override { return property == 13 ? 1 : NBCPURenderer::GetProperty(property); }
};

TEST_F(TXTextLayoutGlyphImageCacheTest, ARendererThatDeclinesLeavesTheCachesUntouched)
{
    QVCacheManager::Instance()->clearImageCache();
    QVRenderParams params = paramsFor(2, true);
    NBRef<DecliningRenderer> renderer = NBMakeRef<DecliningRenderer>();
    VxRenderParameters parameters;
    // cacheImage receives this renderer through the agent; the render parameters carry only the
    // quality and the processor flag set above.
    parameters.setNimbrelRenderer(renderer.get());
    VxAgent agent(parameters, true);
    const KWMatrix44Tmpl<double> identity;
    TXTextLayout::CachedGlyphImage image;
    KWHash128 hash;
    double sx = 1.0, sy = 1.0;
    KWRect<int> rect(0, 0, 8, 8);
    // The miss supplies the hash under which the image would be stored, so the last check asks the
    // render cache about the right key.
    EXPECT_FALSE(layer->getCachedImage(glyph.get(), params, 1, false, identity, identity, image, hash, sx, sy, rect));
    NBRef<NBNode> node = gradientNode(0, 0, 8, 8);
    const NBNode* old = node.get();
    layer->cacheImage(params, agent, &node, rect, image, hash);
    EXPECT_NE(node.get(), old) << "the node is replaced by its rendered image all the same";
    // These three checks cover each place a stored image leaves a trace: the build's list, the
    // remembered rectangles and the render cache. The layer is new from SetUp, so its own two
    // lists began empty.
    EXPECT_TRUE(layer->getNodeCache().empty());
    EXPECT_TRUE(layer->getRectCacheOrder().empty());
    EXPECT_FALSE(QVCacheManager::Instance()->isImageCachedForKey(hash));
}

} // namespace txtextlayoutimagecache_test
