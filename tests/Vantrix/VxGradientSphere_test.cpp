// The gradient sphere: directions, radial and linear set-up, the node's
// gradient parameter and its tile path, and the GL program.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxGradientSphere.h>
#include <Vantrix/VxNbGradientSphere.h>

#include <support/GLTestContext.h>

namespace {

using namespace vxnodetest;

constexpr double kPi = 3.14159265358979323846;

TEST(VxGradientSphere, RadialAndLinearSetUp)
{
    VxGradientSphere sphere{NBRef<NBNode>()};
    sphere.setRadial(KWVector2<double>(0.0, 0.0), kPi / 2);
    EXPECT_NEAR(sphere.axis.z, -1.0, 1e-12);
    NBRef<VxNbGradientSphere> node = NBMakeRef<VxNbGradientSphere>();
    node->SetParameter(3, 0.0f, 0.0f, -1.0f, 0.0f);
    node->SetParameter(4, 0.0f, static_cast<float>(kPi / 2), 0.0f, 0.0f);
    EXPECT_NEAR(node->GradientParameter(0, 0, -1), 0.0f, 1e-4f); // the view ray itself
    EXPECT_NEAR(node->GradientParameter(1, 0, 0), 1.0f, 1e-4f);  // perpendicular rays
    EXPECT_NEAR(node->GradientParameter(0, -1, 0), 1.0f, 1e-4f);

    // Longitude turns about y: (π/2, 0) looks along −x.
    const KWVector3<double> d = VxGradientSphere::sphereDirection(KWVector2<double>(kPi / 2, 0.0));
    EXPECT_NEAR(d.x, -1.0, 1e-12);

    // Two identical points: a zero axis, both angles π/2, and the gradient
    // starts everywhere.
    sphere.setLinear(KWVector2<double>(0.3, 0.2), KWVector2<double>(0.3, 0.2));
    EXPECT_EQ(sphere.axis.x, 0.0);
    EXPECT_EQ(sphere.axis.y, 0.0);
    EXPECT_EQ(sphere.axis.z, 0.0);
    EXPECT_NEAR(sphere.startAngle, kPi / 2, 1e-12);
    EXPECT_NEAR(sphere.endAngle, kPi / 2, 1e-12);
    node->SetParameter(3, 0.0f, 0.0f, 0.0f, 0.0f);
    node->SetParameter(4, static_cast<float>(kPi / 2), static_cast<float>(kPi / 2), 0.0f, 0.0f);
    EXPECT_EQ(node->GradientParameter(0.6f, 0.0f, 0.8f), 0.0f);
}

TEST(VxNbGradientSphere, KeepsRowsWithoutTheirZColumn)
{
    NBRef<VxNbGradientSphere> node = NBMakeRef<VxNbGradientSphere>();
    node->SetParameter(0, 1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(px(node->ProgramSlot(0)), "(1.0000, 2.0000, 4.0000, 0.0000)");
    float back[4];
    ASSERT_EQ(node->GetParameter(0, back), 0);
    EXPECT_EQ(back[2], 3.0f); // the caller's values come back
    EXPECT_EQ(node->SetParameter(0, 1.0f, 2.0f, 9.0f, 4.0f), 0); // only the dropped lane differs
    EXPECT_EQ(node->SetParameter(5, 0, 0, 0, 0), -1);
    expectProgramText(*node);
}

// A ramp of 64 texels, red rising and alpha 1, and a node looking straight
// down the axis over a 64 × 48 view.
struct Scene {
    Pixels ramp;
    NBRef<VxNbGradientSphere> node;
    Scene()
    {
        ramp.rect = NBRectMake4i(0, 0, 64, 1);
        for (int i = 0; i < 64; ++i)
            ramp.v.push_back(NBVec4f{i / 63.0f, 0.5f, 1.0f - i / 63.0f, 1.0f});
        node = NBMakeRef<VxNbGradientSphere>();
        // Pixel (x, y) looks along ((x − 32) / 40, (y − 24) / 40, −1).
        node->SetParameter(0, 1.0f / 40, 0.0f, 0.0f, -32.0f / 40);
        node->SetParameter(1, 0.0f, 1.0f / 40, 0.0f, -24.0f / 40);
        node->SetParameter(2, 0.0f, 0.0f, 0.0f, -1.0f);
        node->SetParameter(3, 0.0f, 0.0f, -1.0f, 0.0f);
        node->SetParameter(4, 0.0f, 1.0f, 0.0f, 0.0f);
        node->SetInput(0, sourceOf(ramp));
        node->SetFilter(0);
    }
};

TEST(VxNbGradientSphere, TilePathReadsTheRampAtTheAngle)
{
    Scene s;
    const Pixels out = renderPixelsCPU(s.node.get(), NBRectMake4i(0, 0, 64, 48));
    for (int y = 0; y < 48; y += 7)
        for (int x = 0; x < 64; x += 5) {
            double dx = (x + 0.5 - 32) / 40, dy = (y + 0.5 - 24) / 40, dz = -1;
            const double n = std::sqrt(dx * dx + dy * dy + dz * dz);
            const double u = std::acos(-dz / n); // end angle 1
            const double texel = std::clamp(std::floor(u * 64), 0.0, 63.0);
            EXPECT_NEAR(out.at(x, y).x, texel / 63.0, 1.0 / 63 + 1e-3) << x << ", " << y;
            EXPECT_EQ(out.at(x, y).w, 1.0f);
        }
}

class VxNbGradientSphereGL : public plexa::test::GLContextTest {};

TEST_F(VxNbGradientSphereGL, ProgramMatchesTheTilePath)
{
    Scene s;
    s.node->SetFilter(1);
    const NBRect r = NBRectMake4i(0, 0, 64, 48);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    EXPECT_LE(maxDifference(renderPixels(gl.get(), s.node.get(), r), renderPixelsCPU(s.node.get(), r)), 1e-3f);
    EXPECT_GE(gl->GetLastStats().programPages, 1);
}

} // namespace
