// Depth of field of a render: a grey floor on the focus plane and a white
// card nearer the camera, drawn whole through the layer renderer; the floor
// stays sharp and the card's edges spread by its circle of confusion.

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
#include <support/DofWorld.h>
#include <support/GoldenImage.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vxrenderinstancedof_test {

using Matrix = KWMatrix44Tmpl<double>;

using plexa::test::DofWorld;
using World = DofWorld;
constexpr int kSize = plexa::test::kDofSize;
constexpr float kFloor = plexa::test::kDofFloor;
constexpr double kCardZ = plexa::test::kDofCardZ;

std::vector<NBVec4f> render(const World& w, NBRenderer* nb)
{
    KWPtr<VxRenderer> renderer = plexa::test::makeDofWorld(w);
    std::vector<NBVec4f> out = plexa::test::pullCardWorld(*renderer, nb, kSize, [](VxRenderParameters&) {});
    EXPECT_EQ(out.size(), std::size_t(kSize) * kSize) << "the world renders";
    out.resize(std::size_t(kSize) * kSize);
    return out;
}

float at(const std::vector<NBVec4f>& img, int x, int y) { return img[static_cast<std::size_t>(y) * kSize + x].x; }

/// The spread of an edge along the middle row, left of the card: the
/// standard deviation of the profile's slope over pixels 4 … 36.
double slopeDeviation(const std::vector<NBVec4f>& img)
{
    const int y = kSize / 2;
    double sum = 0, mean = 0, second = 0;
    for (int x = 4; x < 36; ++x) {
        const double d = at(img, x + 1, y) - at(img, x, y);
        sum += d;
        mean += d * (x + 0.5);
    }
    mean /= sum;
    for (int x = 4; x < 36; ++x) {
        const double d = at(img, x + 1, y) - at(img, x, y);
        second += d * (x + 0.5 - mean) * (x + 0.5 - mean);
    }
    return std::sqrt(second / sum);
}

/// The card's blur radius in pixels: (focus − depth) · aperture / depth.
double circleOfConfusion(double aperture) { return (40.0 - (40.0 - kCardZ)) * aperture / (40.0 - kCardZ); }

void checkDepthOfField(NBRenderer* nb)
{
    const std::vector<NBVec4f> sharp = render(World{false}, nb);
    const double sharpSpread = slopeDeviation(sharp);
    struct Case {
        const char* what;
        World world;
    };
    // Both kernels have a slope of standard deviation r/2: the disk's line
    // spread function (2/πr²)·√(r² − x²) exactly, the eight separable passes
    // r·√159.75/24.
    const Case cases[] = {
        {"polygonal aperture, 100 sides", World{true, 12, 1, 1, 100}},
        {"lens defocus", World{true, 12, 1, 0, 100}},
        {"separable blur", World{true, 12, 0, 0, 100}},
        {"separable blur, small aperture", World{true, 6, 0, 0, 100}},
    };
    for (const Case& c : cases) {
        const std::vector<NBVec4f> img = render(c.world, nb);
        // The floor lies on the focus plane facing the camera: untouched.
        for (const auto& p : {std::pair{2, 2}, std::pair{70, 10}, std::pair{5, 75}})
            EXPECT_NEAR(at(img, p.first, p.second), at(sharp, p.first, p.second), 1e-4) << c.what;
        EXPECT_NEAR(at(img, 40, 40), 1.0, 2e-3) << c.what << ": the card's middle stays white";
        const double s = slopeDeviation(img);
        const double radius = 2.0 * std::sqrt(std::max(s * s - sharpSpread * sharpSpread, 0.0));
        EXPECT_NEAR(radius, circleOfConfusion(c.world.aperture), 1.0) << c.what;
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

/// One golden image per kind of blur for both renderers (tests/data/Vantrix/golden).
void checkGoldens(NBRenderer* nb)
{
    const struct {
        World world;
        const char* name;
    } cases[] = {
        {World{true, 12, 0, 0, 100}, "dof_gaussian"},
        {World{true, 12, 1, 1, 6}, "dof_sixsided"},
    };
    for (const auto& c : cases)
        plexa::test::expectGoldenImage(eightBit(render(c.world, nb)),
                                       std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/").append(c.name).append(".png"), c.name);
}

TEST(VxRenderInstanceDof, TheCardSpreadsByItsCircleOfConfusionAndTheFloorStaysSharp)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    checkDepthOfField(cpu.get());
}

TEST(VxRenderInstanceDof, Goldens)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    checkGoldens(cpu.get());
}

class VxRenderInstanceDofGL : public plexa::test::GLContextTest {};

TEST_F(VxRenderInstanceDofGL, TheCardSpreadsByItsCircleOfConfusionAndTheFloorStaysSharp)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    checkDepthOfField(gl.get());
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "every page drawn by GL";
}

TEST_F(VxRenderInstanceDofGL, Goldens)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    checkGoldens(gl.get());
}

} // namespace vxrenderinstancedof_test
