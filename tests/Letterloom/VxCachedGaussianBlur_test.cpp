// The glyph blur's radii by amount, text quality and pixel scale, the cap
// that keeps a huge amount finite, its cache key, and the glow filter's
// strength and colour over the blur.

#include "TextLayerFixture.h"

#include <Letterloom/TXCachedGlyphRender.h>
#include <Letterloom/TXGlowFilter.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/VxCachedGaussianBlur.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/nodes/NBBlur.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace vxcachedgaussianblur_test {

// Reads a glyph blur's radii, bounds and cache key from the node graph rather than from rendered
// pixels. SetUp lays out a single letter, and blurNode wraps it in a glyph render, makes that the
// blur's input and asks the blur for its node through an agent. The layer, the glyph and the input
// are members, so they outlive the blur that each test builds on its stack. The glow test builds
// its own chain and goes through the mix node to reach the blur below it.
class VxCachedGaussianBlurTest : public txtest::TextLayerFixture {
protected:
    void SetUp() override
    {
        layer = laidOutLayer(u"e", "DejaVuSans", 48.0);
        glyph = layer->getTextObjects().front();
    }

    /// The radii of the blur's node for an amount at a quality, pulled by
    /// an agent whose pixel transform scales by `scale`.
    NBBlur* blurNode(VxCachedGaussianBlur& blur, int quality, double scale, NBRef<NBNode>& keep)
    {
        // The same quality goes to the blur and to the glyph render below it, so the two agree on
        // the scale the letter is drawn at.
        QVRenderParams params;
        params.setTextRenderQuality(quality);
        blur.params = params;
        // The render is held by the fixture and not by this method, because the caller reads the
        // node after the method has returned. Another call replaces it.
        input = KWPtr<VxImageSource>(new TXCachedGlyphRender(layer.get(), glyph, params, 0));
        blur.setInput(input.get());
        KWMatrix44Tmpl<double> m;
        m(0, 0) = scale;
        m(1, 1) = scale;
        VxRenderParameters parameters;
        VxAgent agent(parameters, &m, true);
        // The caller's reference keeps the node alive. The returned pointer is only a view of it,
        // valid while keep is unchanged, and null when the node is not a blur.
        keep = blur.getNimbrel(agent);
        return dynamic_cast<NBBlur*>(keep.get());
    }

    std::unique_ptr<TXTextLayout> layer;
    std::shared_ptr<TXTextObject> glyph;
    KWPtr<VxImageSource> input;
};

TEST_F(VxCachedGaussianBlurTest, RadiiByAmountQualityAndScale)
{
    double sx = 1.0, sy = 1.0, sz = 1.0;
    glyph->getScale(QVRenderParams(), sx, sy, sz, true, true);
    // The expected radii below have no factor for the glyph's own scale, so they hold only while
    // it is 1.
    ASSERT_EQ(sx, 1.0);
    // 575 (amount / 1675)^0.65: at quality 2 the blur is drawn at the
    // glyph's own scale and the agent scales the result; at quality 6 it is
    // drawn at the pixel scale, so the radius grows with it.
    const auto curve = [](double amount) { return 575.0 * std::pow(amount / 1675.0, 0.65); };
    // An amount of 10 gives 575 * (10 / 1675)^0.65, about 20.6. At quality 6 and scale 2 that
    // becomes about 41.2, and at quality 2 it stays 20.6.
    for (const double amount : {0.0, 1.0, 10.0, 1675.0})
        for (const int quality : {2, 6})
            for (const double scale : {1.0, 2.0}) {
                VxCachedGaussianBlur blur(glyph, QVRenderParams());
                blur.blurX = amount;
                // The halved amount gives y a radius of its own, about 13.1 beside 20.6 for an
                // amount of 10, so swapped axes would show.
                blur.blurY = amount / 2.0;
                NBRef<NBNode> keep;
                NBBlur* node = blurNode(blur, quality, scale, keep);
                ASSERT_NE(node, nullptr) << "amount " << amount;
                const double grow = quality == 6 ? scale : 1.0;
                const double rx = curve(amount) * grow, ry = curve(amount / 2.0) * grow;
                // The tolerance grows with the radius, about 0.001 at 575. The small constant
                // leaves some room at amount 0, where the relative part vanishes.
                EXPECT_NEAR(node->GetRadiusX(), rx, rx * 2e-6 + 1e-9)
                    << "amount " << amount << " quality " << quality << " scale " << scale;
                EXPECT_NEAR(node->GetRadiusY(), ry, ry * 2e-6 + 1e-9)
                    << "amount " << amount << " quality " << quality << " scale " << scale;
                if (amount == 1675.0 && scale == 1.0) {
                    // A literal number pins the top of the curve without going through the lambda.
                    EXPECT_NEAR(node->GetRadiusX(), 575.0, 1e-3);
                }
            }
}

TEST_F(VxCachedGaussianBlurTest, AHugeAmountIsCappedAtTheTextureSideAndKeepsItsBoundsFinite)
{
    const double limit = VxCachedGaussianBlur::radiusLimit();
    EXPECT_GE(limit, 1024.0);
    for (const double amount : {1e300, std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(VxCachedGaussianBlur::radiusFor(amount, 1.0, 1.0), limit) << amount;
    // NaN compares false with every number, so a simple comparison with the limit would not settle
    // it. It has to give no blur at all.
    EXPECT_EQ(VxCachedGaussianBlur::radiusFor(std::numeric_limits<double>::quiet_NaN(), 1.0, 1.0), 0.0);

    VxCachedGaussianBlur blur(glyph, QVRenderParams());
    blur.blurX = 1e300;
    blur.blurY = 1e300;
    NBRef<NBNode> keep;
    // At quality 6 the radius grows with the pixel scale, so a scale of 4 checks that the cap
    // still holds after scaling.
    NBBlur* node = blurNode(blur, 6, 4.0, keep);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetRadiusX(), static_cast<float>(limit));
    const NBRect dod = node->GetDOD(nullptr, 0, NBRect{0, 0, 10, 10});
    // The blur may reach three radii past each side, rounded up. With a limit of 1024 a width of
    // 10 could become at most 10 + 2 * 3072 = 6154.
    EXPECT_LE(dod.x1 - dod.x0, 10 + 2 * static_cast<int>(std::ceil(3.0 * limit)));
    // A width that overflowed to a negative number would pass the upper bound, so the result must
    // also be wider than the input.
    EXPECT_GT(dod.x1 - dod.x0, 10);
}

TEST_F(VxCachedGaussianBlurTest, TheKeyIsZeroWithoutASeedAndStableWithOne)
{
    VxCachedGaussianBlur blur(glyph, QVRenderParams());
    KWMatrix44Tmpl<double> m;
    m(0, 0) = 3.0;
    EXPECT_TRUE(blur.getCacheHash(m, KWRect<int>(0, 0, 8, 8)).isZero());
    blur.seedKey = KWHash128(5, 6, 7, 8);
    const KWHash128 first = blur.getCacheHash(m, KWRect<int>(0, 0, 8, 8));
    EXPECT_FALSE(first.isZero());
    // The key mixes the scale into the seed instead of handing the seed back.
    EXPECT_NE(first, blur.seedKey);
    EXPECT_EQ(blur.getCacheHash(m, KWRect<int>(0, 0, 8, 8)), first) << "asking again gives the same key";
    EXPECT_EQ(blur.seedKey, KWHash128(5, 6, 7, 8)) << "the seed stays";
    m(1, 1) = 2.0;
    EXPECT_NE(blur.getCacheHash(m, KWRect<int>(0, 0, 8, 8)), first) << "another scale, another key";
    // The offset is tried on the matrix that already has both scales, 3 and 2, so the two keys
    // compared next differ in nothing but the translation.
    m(0, 3) = 40.0;
    const KWHash128 moved = blur.getCacheHash(m, KWRect<int>(0, 0, 8, 8));
    m(0, 3) = 0.0;
    EXPECT_EQ(blur.getCacheHash(m, KWRect<int>(0, 0, 8, 8)), moved) << "translation is not part of the key";
}

TEST_F(VxCachedGaussianBlurTest, TheGlowStrengthAndColourSitOverTheBlur)
{
    struct Case {
        double radius;
        float strength;
    };
    // The rows lie on 1 + radius / 10 for the blur amount of 10 used here: a radius of 5 gives
    // 1.5.
    for (const Case& k : {Case{0.0, 1.0f}, Case{10.0, 2.0f}, Case{5.0, 1.5f}}) {
        TXGlowFilter glow(glyph, QVRenderParams());
        glow.blurX = 10.0;
        glow.blurY = 10.0;
        glow.glowRadius = k.radius;
        // Four different components make a swapped channel visible.
        glow.glowColor = KWWorkingColorVector(0.25f, 0.5f, 0.75f, 1.0f);
        QVRenderParams params;
        glow.params = params;
        KWPtr<VxImageSource> source(new TXCachedGlyphRender(layer.get(), glyph, params, 0));
        glow.setInput(source.get());
        KWMatrix44Tmpl<double> m;
        VxRenderParameters parameters;
        VxAgent agent(parameters, &m, true);
        NBRef<NBNode> mix = glow.getNimbrel(agent);
        ASSERT_TRUE(mix) << k.radius;
        EXPECT_STREQ(mix->GetClassName(), "NbcTXGlowMix");
        float strength[4] = {}, color[4] = {};
        // GetParameter returns 0 on success. Four floats are provided for each parameter, though
        // the strength is read from the first alone.
        ASSERT_EQ(mix->GetParameter(0, strength), 0);
        ASSERT_EQ(mix->GetParameter(1, color), 0);
        EXPECT_FLOAT_EQ(strength[0], k.strength) << k.radius;
        EXPECT_FLOAT_EQ(color[0], 0.25f);
        EXPECT_FLOAT_EQ(color[1], 0.5f);
        EXPECT_FLOAT_EQ(color[2], 0.75f);
        EXPECT_FLOAT_EQ(color[3], 1.0f);
        auto* blur = dynamic_cast<NBBlur*>(mix->GetInput(0));
        ASSERT_NE(blur, nullptr);
        // The blur's radius follows from its amount of 10 and is about 20.6 in each row, whatever
        // the glow's strength.
        EXPECT_NEAR(blur->GetRadiusX(), 575.0 * std::pow(10.0 / 1675.0, 0.65), 1e-3);
    }
}

} // namespace vxcachedgaussianblur_test
