// The standard glyph source: what part of the pixel transform it takes at
// each text quality, its image against the glyph drawn straight from the
// outline (processor and GL), the colour it paints, and the mipmap road of
// best quality (built once, reused smaller, rebuilt larger, never for an
// emoji).

#include "NodeRenderSupport.h"
#include "TextLayerFixture.h"

#include <Letterloom/TXCachedGlyphRender.h>
#include <Letterloom/TXCachedMipmap.h>
#include <Letterloom/TXCachedMipmapLevel.h>
#include <Letterloom/TXMipmapCache.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextObjectRender.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImageFilter.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/cpu/NBCPURenderer.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelQuad.h>

#include <pictora/RSNimbrel.h>

#include <rasterine/Context.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>
#include <memory>
#include <vector>

namespace txtextobjectrender_test {

/// Alpha of a node over a rectangle, row by row.
struct Alpha {
    NBRect rect{};
    std::vector<float> a;
    double sum() const
    {
        double s = 0.0;
        for (float v : a)
            s += v;
        return s;
    }
};

Alpha renderAlpha(NBNode* node, NBRect rect, bool cpu, std::vector<float>* rgb = nullptr)
{
    Alpha out;
    out.rect = rect;
    const std::shared_ptr<KWBitmap> bitmap = txtest::renderLinearFloat(node, rect, cpu);
    if (!bitmap)
        return out;
    for (int y = 0; y < bitmap->getHeight(); ++y)
        for (int x = 0; x < bitmap->getWidth(); ++x) {
            const float* p = reinterpret_cast<const float*>(bitmap->getRowAddress(y)) + 4 * x;
            out.a.push_back(p[3]);
            if (rgb)
                rgb->insert(rgb->end(), p, p + 3);
        }
    return out;
}

double maxDifference(const Alpha& a, const Alpha& b)
{
    double d = a.a.size() == b.a.size() ? 0.0 : 1e9;
    for (std::size_t i = 0; i < a.a.size() && i < b.a.size(); ++i)
        d = std::max(d, static_cast<double>(std::abs(a.a[i] - b.a[i])));
    return d;
}

class TXTextObjectRenderTest : public txtest::TextLayerFixture {
protected:
    void SetUp() override
    {
        layer = laidOutLayer(u"e", "DejaVuSans", 48.0);
        glyph = layer->getTextObjects().front();
    }
    static QVRenderParams paramsFor(int quality, bool sharp, bool cpu)
    {
        QVRenderParams params;
        params.setTextRenderQuality(quality);
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setSharpText(sharp);
        technology.setIsCPU(cpu);
        params.setRenderingTechnology(technology);
        return params;
    }
    static KWMatrix44Tmpl<double> scale(double sx, double sy)
    {
        KWMatrix44Tmpl<double> m;
        m(0, 0) = sx;
        m(1, 1) = sy;
        return m;
    }
    /// k times a turn of 0.3 radians: the mipmap road's kind of transform
    /// (an upright glyph at one scale is drawn at its pixels instead).
    static KWMatrix44Tmpl<double> turned(double k)
    {
        KWMatrix44Tmpl<double> m;
        m(0, 0) = k * std::cos(0.3);
        m(0, 1) = -k * std::sin(0.3);
        m(1, 0) = k * std::sin(0.3);
        m(1, 1) = k * std::cos(0.3);
        return m;
    }
    /// The glyph drawn straight from its outline under m, white.
    NBRef<NBNode> reference(const KWMatrix44Tmpl<double>& m)
    {
        TXCachedGlyphRender direct(layer.get(), glyph, QVRenderParams(), 0);
        VxRenderParameters parameters;
        VxAgent agent(parameters, &m, true);
        return direct.drawFromOutline(agent);
    }
    NBRef<NBNode> pull(TXTextObjectRender& render, const KWMatrix44Tmpl<double>& m)
    {
        VxRenderParameters parameters;
        VxAgent agent(parameters, &m, true);
        return render.getNimbrel(agent);
    }

    std::unique_ptr<TXTextLayout> layer;
    std::shared_ptr<TXTextObject> glyph;
};

TEST_F(TXTextObjectRenderTest, PixelTransformSupportByQuality)
{
    struct Case {
        int quality;
        bool sharp, disableBest, fixed;
        int expected;
    };
    const Case cases[] = {
        {6, true, false, false, 6}, {6, true, true, false, 1}, {6, false, false, false, 1},
        {2, true, false, false, 1}, {0, true, false, false, 0}, {3, true, false, false, 0},
        {6, true, false, true, 0},  {2, true, false, true, 0},
    };
    for (const Case& c : cases) {
        TXTextObjectRender render(glyph, paramsFor(c.quality, c.sharp, false));
        render.disableBestMode = c.disableBest;
        VxRenderParameters parameters;
        parameters.fixedScale = c.fixed;
        EXPECT_EQ(render.pixelTransformSupport(parameters), c.expected)
            << "quality " << c.quality << " sharp " << c.sharp << " best off " << c.disableBest << " fixed "
            << c.fixed;
    }

    // What each quality keeps of a pixel transform that scales by 3 × 2 and
    // moves.
    KWMatrix44Tmpl<double> P = scale(3.0, 2.0);
    P(0, 3) = 40.0;
    VxRenderParameters parameters;
    VxAgent agent(parameters, &P, true);
    {
        TXTextObjectRender best(glyph, paramsFor(6, true, false));
        KWMatrix44Tmpl<double> m = P;
        best.fixPixelTransform(agent, &m, parameters);
        EXPECT_EQ(m(0, 3), 40.0) << "the mipmap road takes the whole transform";
    }
    {
        TXTextObjectRender draft(glyph, paramsFor(0, true, false));
        KWMatrix44Tmpl<double> m = P;
        draft.fixPixelTransform(agent, &m, parameters);
        EXPECT_TRUE(m.isIdentity());
    }
    {
        TXTextObjectRender normal(glyph, paramsFor(2, true, false));
        KWMatrix44Tmpl<double> m = P;
        normal.fixPixelTransform(agent, &m, parameters);
        EXPECT_EQ(m(0, 3), 0.0) << "scale only";
        EXPECT_DOUBLE_EQ(m(0, 0), 1.0) << "the layer's own scale, not the view's";
    }
    {
        TXTextObjectRender sharpOff(glyph, paramsFor(6, false, false));
        KWMatrix44Tmpl<double> m = P;
        sharpOff.fixPixelTransform(agent, &m, parameters);
        EXPECT_EQ(m(0, 3), 0.0);
        EXPECT_NEAR(m(0, 0), 3.0, 1e-9);
        EXPECT_NEAR(m(1, 1), 2.0, 1e-9);
    }
}

// A source that takes the scale of the pixel transform keeps the fraction
// of a pixel where the glyph lands (in 64ths): the glyph is drawn there and
// the agent has only whole pixels left to move it by. A projective transform
// keeps none.
TEST_F(TXTextObjectRenderTest, TheScaleASourceTakesKeepsTheFractionOfAPixelTheGlyphLandsAt)
{
    KWMatrix44Tmpl<double> P = scale(3.0, 2.0);
    P(0, 3) = 40.25;
    P(1, 3) = 60.5;
    KWMatrix44Tmpl<double> projective = P;
    projective(3, 0) = 0.001;
    struct Case {
        int quality;
        const KWMatrix44Tmpl<double>* m;
        double sx, sy, tx, ty;
        const char* what;
    };
    const Case cases[] = {
        {2, &P, 1.0, 1.0, 0.25, 0.5, "normal quality: the layer's scale and the fraction"},
        {6, &P, 3.0, 2.0, 0.25, 0.5, "best quality without sharp text: the texture's scale and the fraction"},
        {2, &projective, 1.0, 1.0, 0.0, 0.0, "a projective transform keeps no fraction"},
    };
    VxRenderParameters parameters;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VxAgent agent(parameters, c.m, true);
        TXTextObjectRender render(glyph, paramsFor(c.quality, false, false));
        KWMatrix44Tmpl<double> m = *c.m;
        render.fixPixelTransform(agent, &m, parameters);
        EXPECT_NEAR(m(0, 0), c.sx, 1e-9);
        EXPECT_NEAR(m(1, 1), c.sy, 1e-9);
        EXPECT_EQ(m(0, 3), c.tx);
        EXPECT_EQ(m(1, 3), c.ty);
        EXPECT_EQ(m(0, 1), 0.0);
        EXPECT_EQ(m(1, 0), 0.0);
        EXPECT_EQ(m(3, 0), 0.0);
    }
    const KWVector2<double> fraction = TXTextObjectRender::subpixelPhase(P);
    EXPECT_EQ(fraction.x, 0.25);
    EXPECT_EQ(fraction.y, 0.5);
    KWMatrix44Tmpl<double> nearlyWhole = P;
    nearlyWhole(0, 3) = 40.999;
    nearlyWhole(1, 3) = -3.6;
    EXPECT_EQ(TXTextObjectRender::subpixelPhase(nearlyWhole).x, 0.0) << "a 64th from the next pixel is on it";
    EXPECT_EQ(TXTextObjectRender::subpixelPhase(nearlyWhole).y, 26.0 / 64.0);
}

// At normal quality a source renders the glyph at the layer's scale, and the
// drop shadow's at its shadow scale besides: the agent then has nothing left
// to enlarge. The face source does not take the shadow's scale.
TEST_F(TXTextObjectRenderTest, AtNormalQualityTheDropShadowTakesItsScaleAndTheFaceDoesNot)
{
    TXTextStyle& style = *layer->getStyleList().front();
    auto* shadowFolder =
        dynamic_cast<QVChannelFolder*>(style.getRootChannel()->getChildWithID(TXTextStyle::kDropShadowFolderID));
    ASSERT_NE(shadowFolder, nullptr);
    shadowFolder->enable(true, false);
    auto* shadowScale = dynamic_cast<QVChannelFolder*>(shadowFolder->getChildWithID(TXTextStyle::kDropShadowScaleID));
    ASSERT_NE(shadowScale, nullptr);
    dynamic_cast<QVChannel*>(shadowScale->getChild(0))->setValue(kCMTimeZero, 2.0);
    dynamic_cast<QVChannel*>(shadowScale->getChild(1))->setValue(kCMTimeZero, 3.0);
    auto* layerScale = dynamic_cast<QVChannelFolder*>(&layer->getScaleChannel());
    ASSERT_NE(layerScale, nullptr);
    dynamic_cast<QVChannel*>(layerScale->getChild(0))->setValue(kCMTimeZero, 4.0);

    // The render object under a source's filters and transforms.
    const auto renderOf = [](const KWPtr<VxImageSource>& source) {
        VxImageSource* s = source.get();
        while (s && !dynamic_cast<TXTextObjectRender*>(s)) {
            auto* filter = dynamic_cast<VxImageFilter*>(s);
            s = filter ? filter->getInput() : nullptr;
        }
        return dynamic_cast<TXTextObjectRender*>(s);
    };
    QVRenderParams params = paramsFor(2, true, false);
    bool ok = false;
    const KWColor black(0.0f, 0.0f, 0.0f, KWColorSpaceCache::linearRec709());
    const KWPtr<VxImageSource> face = layer->getVxImageSourceForFace(params, glyph, black, &ok, true);
    const KWPtr<VxImageSource> shadow = layer->getVxImageSourceForDropShadow(params, glyph, black, &ok, true);
    struct Case {
        const char* what;
        TXTextObjectRender* render;
        double sx, sy;
    };
    const Case cases[] = {
        {"face: the layer's scale", renderOf(face), 4.0, 1.0},
        {"drop shadow: the layer's and the shadow's scales", renderOf(shadow), 8.0, 3.0},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.render, nullptr) << c.what;
        KWMatrix44Tmpl<double> m = scale(4.0 * 2.0, 3.0);
        VxRenderParameters parameters;
        VxAgent agent(parameters, &m, true);
        c.render->fixPixelTransform(agent, &m, parameters);
        EXPECT_NEAR(m(0, 0), c.sx, 1e-9) << c.what;
        EXPECT_NEAR(m(1, 1), c.sy, 1e-9) << c.what;
        EXPECT_EQ(m(0, 3), 0.0) << c.what;
    }
}

// A render object's colour starts as white in the render's working space.
TEST_F(TXTextObjectRenderTest, TheColourStartsWhiteInTheWorkingSpace)
{
    QVRenderParams params = paramsFor(2, true, false);
    params.setWorkingColorSpace(KWColorSpaceCache::linearRec2020());
    const TXTextObjectRender render(glyph, params);
    EXPECT_EQ(render.color.getColorSpace().getColorSpaceID(), KWColorSpaceCache::linearRec2020().getColorSpaceID());
    EXPECT_EQ(render.color.getRed(), 1.0f);
    EXPECT_EQ(render.color.getGreen(), 1.0f);
    EXPECT_EQ(render.color.getBlue(), 1.0f);
}

TEST_F(TXTextObjectRenderTest, TheImageIsTheGlyphDrawnFromItsOutlineOnBothRenderers)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context for glyph textures: " << why;
    const KWMatrix44Tmpl<double> m = scale(2.0, 2.0);
    NBRef<NBNode> expected = reference(m);
    ASSERT_TRUE(expected);
    const NBRect rect = NBRectMake4i(-10, -40, 90, 110);
    const Alpha want = renderAlpha(expected.get(), rect, true);
    ASSERT_GT(want.sum(), 200.0) << "the reference glyph has ink";
    for (const bool cpu : {true, false}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        TXTextObjectRender render(glyph, paramsFor(2, true, cpu));
        render.colorize = true;
        render.color = KWColor(1.0f, 0.5f, 0.25f, KWColorSpaceCache::linearRec709());
        Rasterine::PerThreadContextSentry current;
        NBRef<NBNode> node = pull(render, m);
        ASSERT_TRUE(node);
        std::vector<float> rgb;
        const Alpha got = renderAlpha(node.get(), rect, cpu, &rgb);
        EXPECT_LE(maxDifference(got, want), 2.0 / 255.0) << "the same pixels as the outline drawn directly";
        // Painted: colour lanes are the colour times coverage.
        for (std::size_t i = 0; i < got.a.size(); ++i) {
            ASSERT_NEAR(rgb[3 * i], got.a[i], 1e-4);
            ASSERT_NEAR(rgb[3 * i + 1], 0.5 * got.a[i], 1e-4);
            ASSERT_NEAR(rgb[3 * i + 2], 0.25 * got.a[i], 1e-4);
        }
    }
}

TEST_F(TXTextObjectRenderTest, BestQualityBuildsOneMipmapAndSamplesIt)
{
    TXMipmapCache::shared().clear();
    const QVRenderParams params = paramsFor(6, true, true);
    const unsigned before = TXTextObjectRender::mipmapBuilds();
    TXTextObjectRender render(glyph, params);
    render.colorize = true;
    ASSERT_TRUE(render.usesBestMode());
    const KWMatrix44Tmpl<double> m = turned(1.0);
    NBRef<NBNode> node = pull(render, m);
    ASSERT_TRUE(node);
    EXPECT_EQ(TXTextObjectRender::mipmapBuilds(), before + 1);
    EXPECT_EQ(TXMipmapCache::shared().entries(), 1u);

    // The sampled glyph carries the glyph's ink where the outline puts it.
    const NBRect rect = NBRectMake4i(-10, -40, 50, 20);
    const Alpha want = renderAlpha(reference(m).get(), rect, true);
    const Alpha got = renderAlpha(node.get(), rect, true);
    ASSERT_GT(want.sum(), 50.0);
    EXPECT_NEAR(got.sum() / want.sum(), 1.0, 0.05) << "the same ink";
    auto centroid = [&](const Alpha& a) {
        double cx = 0.0, cy = 0.0, s = 0.0;
        for (int y = rect.y0; y < rect.y1; ++y)
            for (int x = rect.x0; x < rect.x1; ++x) {
                const double v = a.a[static_cast<std::size_t>((y - rect.y0) * (rect.x1 - rect.x0) + (x - rect.x0))];
                cx += v * x, cy += v * y, s += v;
            }
        return std::pair(cx / s, cy / s);
    };
    EXPECT_NEAR(centroid(got).first, centroid(want).first, 0.5);
    EXPECT_NEAR(centroid(got).second, centroid(want).second, 0.5);

    // Smaller reuses the chain; so does another source of the same glyph.
    pull(render, turned(0.5));
    TXTextObjectRender again(glyph, params);
    pull(again, m);
    EXPECT_EQ(TXTextObjectRender::mipmapBuilds(), before + 1);

    // An emoji never takes the mipmap road; nor does a source whose best
    // mode is off.
    glyph->setIsEmoji(true);
    TXTextObjectRender emoji(glyph, params);
    EXPECT_FALSE(emoji.usesBestMode());
    glyph->setIsEmoji(false);
    TXTextObjectRender blurred(glyph, params);
    blurred.disableBestMode = true;
    EXPECT_FALSE(blurred.usesBestMode());
    EXPECT_TRUE(pull(blurred, m));
    EXPECT_EQ(TXTextObjectRender::mipmapBuilds(), before + 1);

    // GL samples the same chain.
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context for the mipmap levels: " << why;
    NBRef<NBNode> again2 = pull(render, m);
    const Alpha gl = renderAlpha(again2.get(), rect, false);
    EXPECT_LE(maxDifference(gl, got), 2.0 / 255.0) << "GL and the processor sample one chain alike";
}

// Each level of a chain is the glyph drawn at half the scale of the level
// before, over its own rectangle rounded outward to whole pixels. A level's
// pixels meet level 0's by the ratio of the two scales (a power of two) and
// the two rectangles' corners: the glyph sampled from the chain keeps its
// ink and stands where its outline does, turned or upright, on the
// processor and GL. Mapped by the ratio of the rounded sizes instead, the
// glyph shrank towards its image's corner (1.5 % of its ink and a fifth of
// a pixel off).
TEST_F(TXTextObjectRenderTest, TheMipmapLevelsMeetLevelZeroByTheirScalesAndCorners)
{
    TXMipmapCache::shared().clear();
    const QVRenderParams params = paramsFor(6, true, true);
    TXTextObjectRender render(glyph, params);
    ASSERT_TRUE(pull(render, turned(1.0)));
    TXMipmapCache::Info info;
    std::shared_ptr<TXCachedMipmap> chain =
        TXMipmapCache::shared().find(glyph->getMipmapCacheHash(params, false, 1.0), &info);
    ASSERT_TRUE(chain);
    ASSERT_GT(chain->getNumMips(), 9);
    const KWRect<int> zero = chain->levels[0]->getSrcRect();
    EXPECT_TRUE(TXTextObjectRender::levelToLevelZero(*chain, 0, info.rect).isIdentity());
    for (const int n : {1, 4, 8, 9}) {
        SCOPED_TRACE(testing::Message() << "level " << n);
        const KWRect<int> r = chain->levels[static_cast<std::size_t>(n)]->getSrcRect();
        const KWMatrix44Tmpl<double> L = TXTextObjectRender::levelToLevelZero(*chain, n, info.rect);
        EXPECT_DOUBLE_EQ(L(0, 0), std::ldexp(1.0, n));
        EXPECT_DOUBLE_EQ(L(1, 1), std::ldexp(1.0, n));
        EXPECT_DOUBLE_EQ(L(0, 3), r.x * std::ldexp(1.0, n) - zero.x);
        EXPECT_DOUBLE_EQ(L(1, 3), (zero.y + zero.height) - (r.y + r.height) * std::ldexp(1.0, n));
        EXPECT_EQ(L(0, 1), 0.0);
        EXPECT_EQ(L(1, 0), 0.0);
    }
    EXPECT_NE(chain->getScale(8).first, 256.0f) << "the rounded sizes are no power of two apart";

    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context for the mipmap levels: " << why;
    KWMatrix44Tmpl<double> upright;
    upright(0, 3) = 40.25;
    upright(1, 3) = 60.5;
    KWMatrix44Tmpl<double> turnedAndMoved = turned(1.0);
    turnedAndMoved(0, 3) = 40.0;
    turnedAndMoved(1, 3) = 60.0;
    const NBRect rect = NBRectMake4i(0, 10, 110, 120);
    for (const KWMatrix44Tmpl<double>& m : {upright, turnedAndMoved}) {
        const Alpha want = renderAlpha(reference(m).get(), rect, true);
        ASSERT_GT(want.sum(), 200.0);
        const auto centroid = [&](const Alpha& a) {
            double cx = 0.0, cy = 0.0, s = 0.0;
            for (int y = rect.y0; y < rect.y1; ++y)
                for (int x = rect.x0; x < rect.x1; ++x) {
                    const double v =
                        a.a[static_cast<std::size_t>((y - rect.y0) * (rect.x1 - rect.x0) + (x - rect.x0))];
                    cx += v * x, cy += v * y, s += v;
                }
            return std::pair(cx / s, cy / s);
        };
        for (const bool cpu : {true, false}) {
            SCOPED_TRACE(testing::Message() << (cpu ? "processor" : "GL") << (m(0, 1) != 0.0 ? ", turned" : ""));
            VxRenderParameters parameters;
            VxAgent agent(parameters, &m, true);
            const Alpha got = renderAlpha(render.getNimbrelBestMode(agent).get(), rect, cpu);
            ASSERT_EQ(got.a.size(), want.a.size());
            EXPECT_NEAR(got.sum() / want.sum(), 1.0, 0.005) << "the glyph's ink";
            EXPECT_NEAR(centroid(got).first, centroid(want).first, 0.08) << "where the outline puts it";
            EXPECT_NEAR(centroid(got).second, centroid(want).second, 0.08) << "where the outline puts it";
        }
    }
}

TEST_F(TXTextObjectRenderTest, AnUprightGlyphAtBestQualityIsDrawnAtItsPixels)
{
    TXMipmapCache::shared().clear();
    const unsigned before = TXTextObjectRender::mipmapBuilds();
    TXTextObjectRender render(glyph, paramsFor(6, true, true));
    ASSERT_TRUE(render.usesBestMode());
    for (const KWMatrix44Tmpl<double>& m : {scale(1.0, 1.0), scale(2.5, 2.5)}) {
        KWMatrix44Tmpl<double> moved = m;
        moved(0, 3) = 30.3;
        moved(1, 3) = 52.7;
        NBRef<NBNode> node = pull(render, moved);
        ASSERT_TRUE(node);
        const NBRect rect = NBRectMake4i(0, 0, 180, 200);
        EXPECT_LE(maxDifference(renderAlpha(node.get(), rect, true), renderAlpha(reference(moved).get(), rect, true)),
                  2.0 / 255.0);
    }
    EXPECT_EQ(TXTextObjectRender::mipmapBuilds(), before) << "no chain for upright glyphs";
    struct Case {
        KWMatrix44Tmpl<double> m;
        bool upright;
    };
    KWMatrix44Tmpl<double> mirrored = scale(1.0, -1.0), projected = scale(1.0, 1.0);
    projected(3, 0) = 0.001;
    const Case cases[] = {{scale(2.0, 2.0), true}, {scale(2.0, 1.0), false}, {turned(1.0), false},
                          {mirrored, false}, {projected, false}, {scale(0.0, 0.0), false}};
    for (const Case& c : cases)
        EXPECT_EQ(TXTextObjectRender::isUprightAtOneScale(c.m), c.upright);
}

TEST_F(TXTextObjectRenderTest, BestQualityRebuildsOnlyForALargerScaleThatCanBeDrawn)
{
    TXMipmapCache::shared().clear();
    const QVRenderParams params = paramsFor(6, true, true);
    TXTextObjectRender render(glyph, params);
    ASSERT_TRUE(pull(render, turned(1.0)));
    const KWHash128 key = glyph->getMipmapCacheHash(params, false, 1.0);
    TXMipmapCache::Info info;
    std::shared_ptr<TXCachedMipmap> chain = TXMipmapCache::shared().find(key, &info);
    ASSERT_TRUE(chain) << "the chain is cached under the glyph's mipmap key";
    EXPECT_GT(info.scaleX, 100.0) << "level 0 as large as the glyph may be drawn";

    struct Case {
        double cachedScale;
        bool clamped;
        double pullScale;
        bool rebuilt;
        const char* what;
    };
    const Case cases[] = {
        {1.0, false, 1.5, true, "1.5 times a chain built at scale 1"},
        {1.0, false, 0.25, false, "smaller than the chain"},
        {1.0, true, 1.5, false, "a clamped chain is never rebuilt"},
        {1.0, true, 40.0, false, "not even far larger"},
    };
    for (const Case& c : cases) {
        TXMipmapCache::Info stored = info;
        stored.scaleX = stored.scaleY = c.cachedScale;
        stored.clamped = c.clamped;
        TXMipmapCache::shared().store(key, chain, stored);
        const unsigned before = TXTextObjectRender::mipmapBuilds();
        EXPECT_TRUE(pull(render, turned(c.pullScale))) << c.what;
        EXPECT_EQ(TXTextObjectRender::mipmapBuilds() - before, c.rebuilt ? 1u : 0u) << c.what;
    }
}

TEST_F(TXTextObjectRenderTest, APinnedGlyphTakesTheSamplingScaleInItsUnwarpedPlane)
{
    // A keystone pin: one edge of the face's box drawn far wider than the
    // other, so the pinning is a true projection whose local scale varies
    // over the glyph.
    TXMipmapCache::shared().clear();
    const QVRenderParams params = paramsFor(6, true, true);
    TXTextStyle& style = *layer->getStyleList().front();
    const double offsets[4][2] = {{-20.0, 0.0}, {20.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
    for (std::uint32_t i = 0; i < 4; ++i)
        style.getFourCornerChannel(TXTextStyle::kFace).setCorner(i, kCMTimeZero, offsets[i][0], offsets[i][1]);
    KWMatrix44Tmpl<double> F;
    ASSERT_TRUE(glyph->getFourCornerMatrixForAttribute(&F, QVRenderState(kCMTimeZero), 0));
    ASSERT_TRUE(F(3, 0) != 0.0 || F(3, 1) != 0.0) << "the pin projects";

    // The glyph pinned, then turned on the canvas. Doubling the glyph in
    // its unwarped plane doubles what lands on the pixels; doubling the
    // pinned plane's coordinates instead samples the projection elsewhere.
    const KWMatrix44Tmpl<double> A = turned(1.0) * F;
    TXTextObjectRender render(glyph, params);
    ASSERT_TRUE(pull(render, A)) << "the mipmap road draws the pinned glyph";
    const KWHash128 key = glyph->getMipmapCacheHash(params, false, 1.0);
    TXMipmapCache::Info info;
    std::shared_ptr<TXCachedMipmap> chain = TXMipmapCache::shared().find(key, &info);
    ASSERT_TRUE(chain);
    const KWRect<double> none(0, 0, -1, -1);
    const double unwarped = glyph->getRenderedGlyphTransform(params, scale(2.0, 2.0) * A, none, 0.0, 0.0)(0, 0);
    const double warped = glyph->getRenderedGlyphTransform(params, A * scale(2.0, 2.0), none, 0.0, 0.0)(0, 0);
    ASSERT_GT(std::abs(unwarped - warped), 0.05 * unwarped) << "the two planes differ for this pin";
    const double lo = std::min(unwarped, warped), hi = std::max(unwarped, warped);

    struct Case {
        double cachedScale;
        bool rebuilt;
        const char* what;
    };
    const Case cases[] = {
        {hi * 1.01, false, "a chain larger than either"},
        {(lo + hi) / 2.0, unwarped > warped, "between the two: only the unwarped scale decides"},
        {lo * 0.99, true, "a chain smaller than either"},
    };
    for (const Case& c : cases) {
        TXMipmapCache::Info stored = info;
        stored.scaleX = stored.scaleY = c.cachedScale;
        stored.clamped = false;
        TXMipmapCache::shared().store(key, chain, stored);
        const unsigned before = TXTextObjectRender::mipmapBuilds();
        EXPECT_TRUE(pull(render, A)) << c.what;
        EXPECT_EQ(TXTextObjectRender::mipmapBuilds() - before, c.rebuilt ? 1u : 0u) << c.what;
    }

    // The sampled pinned glyph carries the ink the outline puts there.
    TXMipmapCache::shared().clear();
    NBRef<NBNode> node = pull(render, A);
    ASSERT_TRUE(node);
    const NBRect rect = NBRectMake4i(-60, -60, 80, 80);
    const Alpha want = renderAlpha(reference(A).get(), rect, true);
    const Alpha got = renderAlpha(node.get(), rect, true);
    ASSERT_GT(want.sum(), 50.0);
    EXPECT_NEAR(got.sum() / want.sum(), 1.0, 0.06);
}

TEST_F(TXTextObjectRenderTest, PullsHoldingTheLayerLockAndPullsWithoutItNeverWaitOnEachOther)
{
    // A graph build pulls while holding the layer's lock; a render thread
    // pulls without it. Both take the layer lock before the mipmap lock, so
    // neither can hold one while waiting for the other (ThreadSanitizer
    // reports any inversion of the two, whatever the interleaving).
    TXMipmapCache::shared().clear();
    const QVRenderParams params = paramsFor(6, true, true);
    std::atomic<int> nodes{0};
    auto pulls = [&](bool holdLayer, double base) {
        for (int i = 0; i < 12; ++i) {
            TXTextObjectRender render(glyph, params);
            std::optional<std::lock_guard<QVLockingGroupMutex>> lock;
            if (holdLayer)
                lock.emplace(layer->getGroupMutex());
            // Growing scales make some pulls rebuild the chain.
            if (pull(render, turned(base * (1 << (i % 4)))))
                ++nodes;
        }
    };
    std::thread building(pulls, true, 0.5);
    std::thread rendering(pulls, false, 0.75);
    building.join();
    rendering.join();
    EXPECT_EQ(nodes.load(), 24);
}

TEST_F(TXTextObjectRenderTest, CurveShaderOnlyForLargeFilledGlyphsAtBestQuality)
{
    TXTextObjectRender render(glyph, paramsFor(6, true, false));
    const bool allowed = glyph->useCurveShader();
    EXPECT_FALSE(render.useCurveShader(scale(1.0, 1.0))) << "a 48 pt glyph is far below 512 pixels";
    EXPECT_EQ(render.useCurveShader(scale(40.0, 40.0)), allowed);
    render.strokeOutline = true;
    EXPECT_FALSE(render.useCurveShader(scale(40.0, 40.0)));
    TXTextObjectRender normal(glyph, paramsFor(2, true, false));
    EXPECT_FALSE(normal.useCurveShader(scale(40.0, 40.0)));
    TXTextObjectRender emoji(glyph, paramsFor(6, true, false));
    emoji.colorGlyph = true;
    EXPECT_FALSE(emoji.useCurveShader(scale(40.0, 40.0)));
}

} // namespace txtextobjectrender_test
