// Radial gradients: the generator's centre and radius under the pixel
// aspect ratio, refills once per change, the switches in the hash and the
// samples.

#include <Contourkit/QVGradientRadial.h>

#include <paramlink/QVChannelGradient.h>

#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBGradient.h>

#include <gtest/gtest.h>

#include <array>

namespace qvgradientradial_test {

KWColorSpaceHandle linear() { return KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709); }

// The grey level of a 0 → 1 gradient at a pixel.
float renderAt(NBNode* node, int x, int y)
{
    NBVec4f px{};
    NBRendererOutput out;
    out.node = node;
    out.rect = NBRectMake4i(x, y, x + 1, y + 1);
    out.format = kNBFormatRGBAFloat;
    out.bitmap = NBMakeRef<NBBitmap>(&px, sizeof(NBVec4f), out.rect, kNBFormatRGBAFloat);
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    EXPECT_EQ(renderer->RenderNode(out), 0);
    return px.x;
}

TEST(QVGradientRadial, RadiusAndCentreFollowTheAspectRatio)
{
    QVChannelGradient channel("G", nullptr, 1, 0);
    channel.setColorStops({{0.0, 0, 0, 0}, {1.0, 1, 1, 1}});
    struct Case {
        double aspect;
        std::array<double, 4> vector; // start x, y, end x, y
        float radius;
        std::array<float, 2> centre;   // parameter 1
    };
    const Case cases[] = {
        {1.0, {0, 0, 0, 100}, 100.0f, {0, 0}},
        {2.0, {0, 0, 50, 0}, 100.0f, {0, 0}},
        {2.0, {30, 40, 30, 10}, 30.0f, {60, 40}},
        {0.5, {-20, 0, 20, 0}, 20.0f, {-10, 0}},
    };
    for (const Case& c : cases) {
        QVGradientRadial g(channel, 16, linear());
        NBRef<NBNode> node = g.getNimbrelGradientTexture(
            KWMatrix44Tmpl<double>(), c.aspect, KWVector2<double>(c.vector[0], c.vector[1]),
            KWVector2<double>(c.vector[2], c.vector[3]), linear());
        auto* gradient = dynamic_cast<NBGradient*>(node.get());
        ASSERT_NE(gradient, nullptr);
        EXPECT_EQ(gradient->GetMode(), 1);
        float v[4];
        ASSERT_EQ(gradient->GetParameter(2, v), 0);
        EXPECT_FLOAT_EQ(v[0], c.radius) << "aspect " << c.aspect;
        ASSERT_EQ(gradient->GetParameter(1, v), 0);
        EXPECT_FLOAT_EQ(v[0], c.centre[0]);
        EXPECT_FLOAT_EQ(v[1], c.centre[1]);
        // Rendered: 0 at the start point, 1 at the end point (pixel centres
        // at the points, so the pixel is the point less a half).
        EXPECT_NEAR(gradient->ParameterAt(c.vector[0], c.vector[1]), 0.0, 1e-5) << "aspect " << c.aspect;
        EXPECT_NEAR(gradient->ParameterAt(c.vector[2], c.vector[3]), 1.0, 1e-5) << "aspect " << c.aspect;
    }
    // At aspect 2 the rendered picture reads 0 at the start and 1 at the end.
    QVGradientRadial g(channel, 256, linear());
    NBRef<NBNode> node = g.getNimbrelGradientTexture(KWMatrix44Tmpl<double>(), 2.0, KWVector2<double>(20.5, 10.5),
                                                     KWVector2<double>(70.5, 10.5), linear());
    EXPECT_NEAR(renderAt(node.get(), 20, 10), 0.0f, 1e-3f);
    EXPECT_NEAR(renderAt(node.get(), 70, 10), 1.0f, 1e-3f);
    EXPECT_NEAR(renderAt(node.get(), 20, 110), 1.0f, 1e-3f) << "100 pixels up is the same radius";
    EXPECT_NEAR(renderAt(node.get(), 20, 60), 0.5f, 2e-2f);
}

TEST(QVGradientRadial, RefillsOncePerChangeAndHashesItsSwitches)
{
    QVChannelGradient channel("G", nullptr, 1, 0);
    channel.setColorStops({{0.0, 1, 0, 0}, {1.0, 0, 0, 1}});
    QVGradientRadial g(channel, 8, linear());
    EXPECT_TRUE(g.update(kCMTimeZero)) << "the first update always fills";
    EXPECT_FALSE(g.update(kCMTimeZero));
    const KWHash128 plain = g.getHash(kCMTimeZero);
    g.setRedOnly(true);
    EXPECT_NE(g.getHash(kCMTimeZero), plain);
    EXPECT_TRUE(g.update(kCMTimeZero));
    const float* s = g.getSamples();
    EXPECT_EQ(s[0], 1.0f) << "red kept";
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(s[4 * i + 1], 1.0f);
        EXPECT_EQ(s[4 * i + 2], 1.0f);
        EXPECT_EQ(s[4 * i + 3], 1.0f);
    }
    g.setRedOnly(false);
    g.setReplaceLast(true);
    g.setLastColor(KWColor(0.0f, 1.0f, 0.0f, 1.0f, linear()));
    EXPECT_TRUE(g.update(kCMTimeZero));
    EXPECT_EQ(s[4 * 7 + 0], 0.0f);
    EXPECT_EQ(s[4 * 7 + 1], 1.0f);
    EXPECT_EQ(s[0], 1.0f);
    EXPECT_EQ(s[1], 0.0f) << "the others as the channel wrote them";
    // The copy keeps the switches.
    QVGradientRadial copy(g);
    EXPECT_TRUE(copy.isReplaceLast());
    EXPECT_FALSE(copy.isRedOnly());
    // A change of a stop changes the hash and refills.
    channel.setColorStops({{0.0, 0, 1, 0}, {1.0, 0, 0, 1}});
    EXPECT_TRUE(g.update(kCMTimeZero));
    EXPECT_FALSE(g.update(kCMTimeZero));
}

} // namespace qvgradientradial_test
