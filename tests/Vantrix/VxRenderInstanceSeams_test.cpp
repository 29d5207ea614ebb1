// Seams of a render: two cards crossing at 90 degrees along the view's
// vertical axis, one of them seen from its back. The depth sort puts the
// red card in front left of the crossing (its near half lies there) and the
// blue one right of it;
// anti-aliased intersections keep that order on both sides and mix both
// orders across the line instead of cutting sharply.

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <gtest/gtest.h>

#include <support/GLTestContext.h>
#include <support/GoldenImage.h>
#include <support/SeamsWorld.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vxrenderinstanceseams_test {

using Matrix = KWMatrix44Tmpl<double>;

using Focus = plexa::test::SeamsFocus;
constexpr int kSize = plexa::test::kSeamsSize;

std::vector<NBVec4f> render(bool antialiased, NBRenderer* nb, Focus focus = Focus::kNone)
{
    std::vector<NBVec4f> out = plexa::test::renderSeamsWorld(antialiased, nb, focus);
    EXPECT_EQ(out.size(), std::size_t(kSize) * kSize) << "the world renders";
    out.resize(std::size_t(kSize) * kSize);
    return out;
}

const NBVec4f& at(const std::vector<NBVec4f>& img, int x, int y)
{
    return img[static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)];
}

void checkSeam(NBRenderer* nb)
{
    const std::vector<NBVec4f> sharp = render(false, nb);
    const std::vector<NBVec4f> mixed = render(true, nb);
    // The crossing projects onto the line between pixel columns 39 and 40.
    for (int y : {30, 40, 50}) {
        for (int x : {30, 36, 38}) {
            EXPECT_NEAR(at(mixed, x, y).x, 1, 1e-3) << "red in front left of the crossing, at " << x << "," << y;
            EXPECT_NEAR(at(mixed, x, y).z, 0, 1e-3);
            EXPECT_NEAR(at(sharp, x, y).x, at(mixed, x, y).x, 1e-3) << "as without anti-aliasing";
        }
        for (int x : {41, 43, 48}) {
            EXPECT_NEAR(at(mixed, x, y).z, 1, 1e-3) << "blue in front right of the crossing, at " << x << "," << y;
            EXPECT_NEAR(at(mixed, x, y).x, 0, 1e-3);
            EXPECT_NEAR(at(sharp, x, y).z, at(mixed, x, y).z, 1e-3) << "as without anti-aliasing";
        }
        // The two pixels beside the line mix both orders, symmetrically;
        // without anti-aliasing they are cut sharply.
        const NBVec4f& l = at(mixed, 39, y);
        const NBVec4f& r = at(mixed, 40, y);
        EXPECT_GT(l.z, 0.03f) << y;
        EXPECT_GT(r.x, 0.03f) << y;
        EXPECT_NEAR(l.z, r.x, 0.01) << y;
        EXPECT_NEAR(l.x + l.z, 1, 0.01) << y;
        // Each side of the line keeps more of the layer in front there.
        EXPECT_GT(l.x, l.z) << "mostly red left of the line, row " << y;
        EXPECT_GT(r.z, r.x) << "mostly blue right of the line, row " << y;
        EXPECT_EQ(at(sharp, 39, y).z, 0.0f) << y;
    }
}

std::shared_ptr<KWBitmap> eightBit(const std::vector<NBVec4f>& img)
{
    auto b = std::make_shared<KWBitmap>(kSize, kSize, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    auto* data = static_cast<unsigned char*>(b->getData());
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const NBVec4f& p = img[static_cast<std::size_t>(y) * kSize + x];
            const float c[4] = {p.x, p.y, p.z, p.w};
            for (int k = 0; k < 4; ++k)
                data[y * b->getBytesPerRow() + 4 * x + k] =
                    static_cast<unsigned char>(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    return b;
}

TEST(VxRenderInstanceSeams, BothOrdersMixAcrossTheCrossing)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    checkSeam(cpu.get());
    plexa::test::expectGoldenImage(eightBit(render(true, cpu.get())),
                                   std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/seams.png"), "seams");
}

/// With depth of field reaching the seam, the mix across the crossing
/// widens by the crossing's circle of confusion ((40 − 20) · 8 / 40 = 4
/// pixels); away from it the layers are as when only they are blurred.
void checkDefocusedSeam(NBRenderer* nb)
{
    const std::vector<NBVec4f> layers = render(true, nb, Focus::kLayers);
    const std::vector<NBVec4f> seams = render(true, nb, Focus::kLayersAndSeams);
    for (int y : {36, 40, 44}) {
        for (int x : {24, 56}) {
            EXPECT_NEAR(at(layers, x, y).x, at(seams, x, y).x, 1e-3) << "far from the crossing, at " << x << "," << y;
            EXPECT_NEAR(at(layers, x, y).z, at(seams, x, y).z, 1e-3) << "far from the crossing, at " << x << "," << y;
        }
        // Two pixels left of the line the sharp mix shows red alone; the
        // defocused one already lets blue through.
        EXPECT_LT(at(layers, 37, y).z, 0.02f) << y;
        EXPECT_GT(at(seams, 37, y).z, 0.05f) << y;
        EXPECT_LT(at(layers, 42, y).x, 0.02f) << y;
        EXPECT_GT(at(seams, 42, y).x, 0.05f) << y;
    }
}

TEST(VxRenderInstanceSeams, DepthOfFieldReachesTheSeamWhenAsked)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    checkDefocusedSeam(cpu.get());
}

class VxRenderInstanceSeamsGL : public plexa::test::GLContextTest {};

TEST_F(VxRenderInstanceSeamsGL, DepthOfFieldReachesTheSeamWhenAsked)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    checkDefocusedSeam(gl.get());
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "every page drawn by GL";
}

TEST_F(VxRenderInstanceSeamsGL, BothOrdersMixAcrossTheCrossing)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    checkSeam(gl.get());
    plexa::test::expectGoldenImage(eightBit(render(true, gl.get())),
                                   std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/seams.png"), "seams");
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "every page drawn by GL";
}

} // namespace vxrenderinstanceseams_test
