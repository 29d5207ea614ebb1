// The outline filter: its radii (at least a pixel, following the
// resolution), its pixel transform by text quality, its cache key and
// clone, and its band (the glyph grown less the glyph shrunk) on the
// processor and GL against the same band computed here from the glyph's
// own image.

#include "NodeRenderSupport.h"
#include "TextLayerFixture.h"

#include <Letterloom/TXCachedGlyphRender.h>
#include <Letterloom/TXOutlineFilter.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <pictora/RSNimbrel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace txoutlinefilter_test {

// Returns row after row, so pixel (x, y) is at y * width + x. Each row's address is asked for, as
// rows may be padded. A failed render gives an empty vector, which callers catch by checking the
// size.
std::vector<float> alphaOf(NBNode* node, NBRect rect, bool cpu)
{
    std::vector<float> out;
    const std::shared_ptr<KWBitmap> bitmap = txtest::renderLinearFloat(node, rect, cpu);
    if (!bitmap)
        return out;
    for (int y = 0; y < bitmap->getHeight(); ++y)
        for (int x = 0; x < bitmap->getWidth(); ++x)
            out.push_back(reinterpret_cast<const float*>(bitmap->getRowAddress(y))[4 * x + 3]);
    return out;
}

class TXOutlineFilterTest : public txtest::TextLayerFixture {
protected:
    void SetUp() override
    {
        layer = laidOutLayer(u"e", "DejaVuSans", 48.0);
        // The text is a single letter, so the first object is the whole layer's ink. An e also has
        // an enclosed hole, which gives the outline an inner edge.
        glyph = layer->getTextObjects().front();
    }

    std::unique_ptr<TXTextLayout> layer;
    std::shared_ptr<TXTextObject> glyph;
    // Filters keep a reference to this flag and do not copy its value, so it lives in the fixture,
    // which outlasts the filters made in a test.
    bool flag = false;
};

TEST_F(TXOutlineFilterTest, RadiiAreAtLeastOnePixelAndFollowTheResolution)
{
    struct Case {
        double width, scale, resX, resY;
        float rx, ry;
    };
    // Each radius is width * scale * resolution on its own axis, raised to 1 if smaller. 4 * 2 *
    // 0.5 gives 4, while 1 * 1 * 0.25 gives 0.25 and becomes 1; a width of 0 still gives a
    // one-pixel radius.
    for (const Case& c : {Case{0.0, 1.0, 1.0, 1.0, 1.0f, 1.0f}, Case{4.0, 1.0, 0.5, 0.5, 2.0f, 2.0f},
                          Case{4.0, 2.0, 1.0, 0.5, 8.0f, 4.0f}, Case{1.0, 1.0, 0.25, 1.0, 1.0f, 1.0f}}) {
        float rx = 0.0f, ry = 0.0f;
        TXOutlineFilter::radiiFor(c.width, c.scale, c.resX, c.resY, rx, ry);
        EXPECT_EQ(rx, c.rx) << "width " << c.width << " scale " << c.scale;
        EXPECT_EQ(ry, c.ry) << "width " << c.width << " scale " << c.scale;
    }
}

TEST_F(TXOutlineFilterTest, ThePixelTransformByQualityTheKeyAndTheClone)
{
    KWMatrix44Tmpl<double> turned;
    turned(0, 1) = -3.0;
    turned(1, 0) = 3.0;
    turned(0, 3) = 40.0;
    VxRenderParameters parameters;
    for (const int quality : {1, 2}) {
        QVRenderParams params;
        params.setTextRenderQuality(quality);
        TXOutlineFilter filter(glyph, params, flag);
        VxAgent agent(parameters, &turned, true);
        // A fresh copy for each quality, as fixPixelTransform may change it in place and turned is
        // needed again.
        KWMatrix44Tmpl<double> m = turned;
        filter.fixPixelTransform(agent, &m, parameters);
        if (quality == 1) {
            EXPECT_EQ(m(0, 1), -3.0) << "quality 1 leaves the transform";
            EXPECT_EQ(m(0, 3), 40.0);
        } else {
            EXPECT_EQ(m(0, 1), 0.0) << "quality 2 makes a pure scale";
            EXPECT_EQ(m(0, 3), 0.0);
            EXPECT_EQ(m(0, 0), 1.0);
            EXPECT_EQ(m(1, 1), 1.0);
        }
    }
    QVRenderParams params;
    TXOutlineFilter filter(glyph, params, flag);
    EXPECT_EQ(filter.pixelTransformSupport(parameters), 0);
    // Until cacheKey is set the result stays zero for whatever transform is asked, so the scale is
    // not mixed into an unset key and taken for a real one.
    EXPECT_TRUE(filter.getCacheHash(turned, KWRect<int>(0, 0, 8, 8)).isZero());
    EXPECT_TRUE(filter.getCacheHash(KWMatrix44Tmpl<double>(), KWRect<int>(0, 0, 8, 8)).isZero());

    // Every field gets a value other than its default, so that the checks on the clone can tell a
    // copied field from a fresh one.
    filter.cacheKey = KWHash128(1, 2, 3, 4);
    filter.outlineWidth = 3.5;
    filter.layoutFlag = true;
    KWPtr<VxImageSource> input(new TXCachedGlyphRender(layer.get(), glyph, params, 0));
    filter.setInput(input.get());
    const KWPtr<VxImageSource> copy = filter.clone();
    auto* again = dynamic_cast<TXOutlineFilter*>(copy.get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->cacheKey, filter.cacheKey);
    EXPECT_EQ(again->outlineWidth, 3.5);
    // The clone points to the same input and does not clone it in turn.
    EXPECT_EQ(again->getInput(), input.get());
    // The layout flag is the one setting that starts afresh in the clone, while the reference to
    // the caller's flag is passed on.
    EXPECT_FALSE(again->layoutFlag);
    EXPECT_EQ(&again->callerFlag, &flag);
    // A seeded key moves with the scale it is asked for.
    const KWHash128 first = again->getCacheHash(turned, KWRect<int>(0, 0, 8, 8));
    EXPECT_FALSE(first.isZero());
    EXPECT_NE(first, filter.cacheKey);
    // Asking leaves the stored key alone: the same transform always gets
    // the same key.
    EXPECT_EQ(again->cacheKey, filter.cacheKey);
    EXPECT_EQ(again->getCacheHash(turned, KWRect<int>(0, 0, 8, 8)), first);
    EXPECT_EQ(again->getCacheHash(turned, KWRect<int>(0, 0, 8, 8)), first);
}

TEST_F(TXOutlineFilterTest, TheBandIsTheGlyphGrownLessTheGlyphShrunkOnBothRenderers)
{
    QVRenderParams params;
    KWMatrix44Tmpl<double> m;
    // Moves the glyph away from the corner of the 64 × 64 area, leaving room for the grown edge.
    m(0, 3) = 10.0;
    m(1, 3) = 12.0;
    VxRenderParameters parameters;
    TXCachedGlyphRender face(layer.get(), glyph, params, 0);
    VxAgent direct(parameters, &m, true);
    NBRef<NBNode> plain = face.getNimbrel(direct);
    ASSERT_TRUE(plain);

    TXOutlineFilter filter(glyph, params, flag);
    // At scale 1 and full resolution this is a radius of 2 pixels, which matches the -2 to 2
    // window of the comparison below.
    filter.outlineWidth = 2.0;
    KWPtr<VxImageSource> input(new TXCachedGlyphRender(layer.get(), glyph, params, 0));
    filter.setInput(input.get());
    VxAgent agent(parameters, &m, true);
    NBRef<NBNode> band = filter.getNimbrel(agent);
    ASSERT_TRUE(band);

    const NBRect rect{0, 0, 64, 64};
    const int w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    for (const bool cpu : {true, false}) {
        const std::vector<float> a = alphaOf(plain.get(), rect, cpu);
        const std::vector<float> b = alphaOf(band.get(), rect, cpu);
        ASSERT_EQ(a.size(), static_cast<std::size_t>(w * h));
        ASSERT_EQ(b.size(), a.size());
        double ink = 0.0, worst = 0.0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Start values at the opposite ends of the alpha range, so the first sample
                // replaces both. The window is a 5 × 5 square, not a disc.
                float hi = 0.0f, lo = 1.0f;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int u = x + dx, v = y + dy;
                        // Samples beyond the image count as empty, so near the border the shrunk
                        // glyph falls to 0.
                        const float s = (u < 0 || v < 0 || u >= w || v >= h) ? 0.0f : a[v * w + u];
                        hi = std::max(hi, s), lo = std::min(lo, s);
                    }
                // Deep inside the glyph this is 1 - 1 = 0 and far outside 0 - 0 = 0; only where
                // the window meets both ink and empty space does a band remain.
                const double expected = hi - lo;
                ink += expected;
                worst = std::max(worst, std::abs(expected - b[y * w + x]));
            }
        // Two blank images would agree perfectly, so this makes sure there was something to
        // compare.
        EXPECT_GT(ink, 100.0) << "the band holds ink";
        EXPECT_LT(worst, 1e-3) << (cpu ? "processor" : "GL");
    }
}

} // namespace txoutlinefilter_test
