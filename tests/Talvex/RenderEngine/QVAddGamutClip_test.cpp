// Limiting an image to a smaller gamut: colours the gamut holds pass, others
// are clamped to its edge and come back in the working space.

#include <Talvex/RenderEngine/QVAddGamutClip.h>

#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWRect.h>

#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <pictora/RSNimbrel.h>

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace qvaddgamutcliptest {

using Color = std::array<float, 4>;

/// The premultiplied pixel the gamut-clipped solid colour renders to on the
/// processor, in 32-bit float.
Color clipped(const Color& in, const KWColorSpaceHandle& working, const KWColorSpaceHandle& gamut)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    VxRenderingTechnology technology;
    technology.setBitDepth(KWBitDepth::k32Bit);
    NBRef<NBNode> solid(new NBSolidColor(in[0], in[1], in[2], in[3]));
    NBRef<NBNode> node = QVAddGamutClip(solid, working, gamut);
    std::shared_ptr<KWBitmap> bitmap = VxNimbrel::renderNodeToBitmap(
        cpu.get(), node, KWRect<int>(0, 0, 2, 2), KWPixelFormat::kRGBAFloat, KWColorSpaceHandle(), technology);
    Color out{-1, -1, -1, -1};
    if (bitmap)
        std::memcpy(out.data(), bitmap->getRowAddress(1), sizeof out);
    return out;
}

TEST(QVAddGamutClip, ClampsToTheGamutAndReturnsToTheWorkingSpace)
{
    const KWColorSpaceHandle rec2020 = KWColorSpaceCache::linearRec2020();
    const KWColorSpaceHandle rec709 = KWColorSpaceCache::linearRec709();
    // Linear Rec. 2020 to linear Rec. 709 and back (ITU-R BT.2087):
    //   to 709:  [ 1.6605 -0.5876 -0.0728; -0.1246 1.1329 -0.0083; -0.0182 -0.1006 1.1187 ]
    //   to 2020: [ 0.6274  0.3293  0.0433;  0.0691 0.9195  0.0114;  0.0164  0.0880 0.8956 ]
    // Pure 2020 green is (-0.5876, 1.1329, -0.1006) in 709, clamped to
    // (0, 1, 0), which is the second column of the way back. Pure 2020 red
    // is (1.6605, -0.1246, -0.0182), clamped to (1, 0, 0): the first column.
    // Grey lies inside both gamuts and passes unchanged.
    struct Case {
        const char* name;
        Color in;
        Color expected;
    };
    const Case cases[] = {
        {"2020 green", {0, 1, 0, 1}, {0.3293f, 0.9195f, 0.0880f, 1}},
        {"2020 red", {1, 0, 0, 1}, {0.6274f, 0.0691f, 0.0164f, 1}},
        {"grey", {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}},
        {"transparent", {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Color out = clipped(c.in, rec2020, rec709);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 2e-3) << c.name << " channel " << i;
    }
}

TEST(QVAddGamutClip, ClampsToTheEncodedGamutSpaceOfColourGamutZero)
{
    // The gamut space of colour gamut 0 is Rec. 709 with its curve (cache
    // space 4), not linear: the clip converts into it, clamps and converts
    // back. The curve maps 0 to 0 and 1 to 1, so pure 2020 green comes back
    // as linear 709 green in 2020 (the BT.2087 column above).
    const KWColorSpaceHandle gamut = KWGetGamutColorSpace(0);
    ASSERT_EQ(KWColorSpaceCache::identifyColorSpace(gamut), KWColorSpaceCache::kRec709);
    const Color out = clipped({0, 1, 0, 1}, KWColorSpaceCache::linearRec2020(), gamut);
    EXPECT_NEAR(out[0], 0.3293f, 2e-4);
    EXPECT_NEAR(out[1], 0.9195f, 2e-4);
    EXPECT_NEAR(out[2], 0.0880f, 2e-4);
    EXPECT_NEAR(out[3], 1.0f, 1e-6);
    // Inside the gamut a colour passes.
    const Color grey = clipped({0.25f, 0.25f, 0.25f, 1}, KWColorSpaceCache::linearRec2020(), gamut);
    EXPECT_NEAR(grey[0], 0.25f, 1e-5);
    EXPECT_NEAR(grey[2], 0.25f, 1e-5);
}

TEST(QVAddGamutClip, ClampsEvenWhenTheSpacesAreEqual)
{
    const KWColorSpaceHandle rec709 = KWColorSpaceCache::linearRec709();
    // Over-range colour and colour above alpha are both clamped.
    const Color bright = clipped({1.5f, -0.25f, 0.5f, 1}, rec709, rec709);
    EXPECT_NEAR(bright[0], 1.0f, 1e-6);
    EXPECT_NEAR(bright[1], 0.0f, 1e-6);
    EXPECT_NEAR(bright[2], 0.5f, 1e-6);
    const Color aboveAlpha = clipped({0.75f, 0.25f, 0.25f, 0.5f}, rec709, rec709);
    EXPECT_NEAR(aboveAlpha[0], 0.5f, 1e-6);
    EXPECT_NEAR(aboveAlpha[3], 0.5f, 1e-6);

    NBRef<NBNode> solid(new NBSolidColor(0.5f, 0.5f, 0.5f, 1));
    NBRef<NBNode> node = QVAddGamutClip(solid, rec709, rec709);
    ASSERT_TRUE(node);
    EXPECT_STREQ(node->GetClassName(), "NBColorClamp");
}

TEST(QVAddGamutClip, GoldenRec2020ColoursIntoRec709OnBothRenderers)
{
    // Hand-computed with the BT.2087 matrices above. (0.2, 0.8, 0.9) in 2020
    // is (-0.2035, 0.8739, 0.9227) in 709, clamped to (0, 0.8739, 0.9227),
    // back in 2020 (0.3277, 0.8141, 0.9033).
    struct Case {
        const char* name;
        Color in;
        Color expected;
    };
    const Case cases[] = {
        {"2020 green", {0, 1, 0, 1}, {0.3293f, 0.9195f, 0.0880f, 1}},
        {"2020 red", {1, 0, 0, 1}, {0.6274f, 0.0691f, 0.0164f, 1}},
        {"cyan-ish", {0.2f, 0.8f, 0.9f, 1}, {0.3277f, 0.8141f, 0.9033f, 1}},
        {"grey", {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}},
    };
    const KWColorSpaceHandle rec2020 = KWColorSpaceCache::linearRec2020();
    const KWColorSpaceHandle rec709 = KWColorSpaceCache::linearRec709();
    for (bool cpu : {true, false}) {
        NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(cpu);
        ASSERT_TRUE(renderer) << (cpu ? "no processor renderer"
                                      : "no GL renderer: an OpenGL context (Mesa llvmpipe through EGL) is needed");
        VxRenderingTechnology technology;
        technology.setIsCPU(cpu);
        technology.setBitDepth(KWBitDepth::k32Bit);
        for (const Case& c : cases) {
            const std::string what = std::string(c.name) + (cpu ? " processor" : " GL");
            NBRef<NBNode> solid(new NBSolidColor(c.in[0], c.in[1], c.in[2], c.in[3]));
            std::shared_ptr<KWBitmap> bitmap =
                VxNimbrel::renderNodeToBitmap(renderer.get(), QVAddGamutClip(solid, rec2020, rec709),
                                              KWRect<int>(0, 0, 4, 4), KWPixelFormat::kRGBAFloat, KWColorSpaceHandle(),
                                              technology);
            ASSERT_TRUE(bitmap) << what;
            Color out;
            std::memcpy(out.data(), bitmap->getRowAddress(2), sizeof out);
            for (int i = 0; i < 4; ++i) {
                const long got = std::lround(255.0 * out[static_cast<std::size_t>(i)]);
                const long want = std::lround(255.0 * c.expected[static_cast<std::size_t>(i)]);
                EXPECT_LE(std::labs(got - want), 2) << what << " channel " << i << ": " << out[i];
            }
        }
    }
}

TEST(QVAddGamutClip, TranslucentColoursKeepTheirColourOnBothRenderers)
{
    // The clip works on premultiplied pictures: a colour the gamut holds
    // passes at any strength, one it cannot hold is clamped to the gamut's
    // edge and keeps its alpha. The gamut space of colour gamut 0 is Rec. 709
    // with its curve, so a premultiplied colour compared there as if it were
    // straight would lose its highlights (full red at half cover, 0.5, is
    // 0.73 after the curve and would be cut to the 0.5 alpha: 0.22 back in
    // linear light).
    const KWColorSpaceHandle gamut = KWGetGamutColorSpace(0);
    const KWColorSpaceHandle rec709 = KWColorSpaceCache::linearRec709();
    const KWColorSpaceHandle rec2020 = KWColorSpaceCache::linearRec2020();
    struct Case {
        const char* name;
        const KWColorSpaceHandle* working;
        Color straight; ///< straight colour in the working space (alpha unused)
        Color expected; ///< straight colour expected back
    };
    // Linear Rec. 709 colours in Rec. 2020 by the BT.2087 matrix above:
    // red (0.6274, 0.0691, 0.0164); (0.8, 0.3, 0.1) is (0.6050, 0.3323, 0.1291).
    // Pure 2020 green lies outside Rec. 709 and is clamped to 709 green.
    const Case cases[] = {
        {"709 red in 709", &rec709, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"709 orange in 709", &rec709, {0.8f, 0.3f, 0.1f, 0}, {0.8f, 0.3f, 0.1f, 0}},
        {"709 red in 2020", &rec2020, {0.6274f, 0.0691f, 0.0164f, 0}, {0.6274f, 0.0691f, 0.0164f, 0}},
        {"709 orange in 2020", &rec2020, {0.6050f, 0.3323f, 0.1291f, 0}, {0.6050f, 0.3323f, 0.1291f, 0}},
        {"grey in 2020", &rec2020, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}},
        {"2020 green", &rec2020, {0, 1, 0, 0}, {0.3293f, 0.9195f, 0.0880f, 0}},
    };
    for (bool cpu : {true, false}) {
        NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(cpu);
        ASSERT_TRUE(renderer) << (cpu ? "no processor renderer"
                                      : "no GL renderer: an OpenGL context (Mesa llvmpipe through EGL) is needed");
        VxRenderingTechnology technology;
        technology.setIsCPU(cpu);
        technology.setBitDepth(KWBitDepth::k32Bit);
        for (const Case& c : cases) {
            const bool outside = std::string(c.name) == "2020 green";
            for (float alpha : {1.0f, 0.5f, 0.125f, 0.0f}) {
                if (outside && alpha < 0.5f)
                    continue;
                SCOPED_TRACE(::testing::Message() << c.name << " at alpha " << alpha << (cpu ? " processor" : " GL"));
                NBRef<NBNode> solid(new NBSolidColor(c.straight[0] * alpha, c.straight[1] * alpha,
                                                     c.straight[2] * alpha, alpha));
                std::shared_ptr<KWBitmap> bitmap = VxNimbrel::renderNodeToBitmap(
                    renderer.get(), QVAddGamutClip(solid, *c.working, gamut), KWRect<int>(0, 0, 4, 4),
                    KWPixelFormat::kRGBAFloat, KWColorSpaceHandle(), technology);
                ASSERT_TRUE(bitmap);
                Color out;
                std::memcpy(out.data(), bitmap->getRowAddress(2), sizeof out);
                EXPECT_NEAR(out[3], alpha, 1e-6);
                for (int i = 0; i < 3; ++i) {
                    if (alpha == 0.0f)
                        EXPECT_EQ(out[i], 0.0f) << "channel " << i;
                    else
                        EXPECT_NEAR(out[i] / alpha, c.expected[i], 1.0 / 255) << "channel " << i << ": " << out[i];
                }
            }
        }
    }
}

} // namespace qvaddgamutcliptest
