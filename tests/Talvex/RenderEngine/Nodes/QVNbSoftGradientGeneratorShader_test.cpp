// Soft spot through a projective map: parameters keep what was set and use
// their program form, the tile path follows colour · smoothstep(1 − k·d) and
// the GL program draws the same picture.

#include "../../../Vantrix/VxNodeTestSupport.h"

#include <Talvex/RenderEngine/Nodes/QVNbSoftGradientGeneratorShader.h>

#include <support/GLTestContext.h>

#include <cmath>

namespace {

using namespace vxnodetest;

// The weight of a point at distance d from the centre for fall-off rate k.
float expectedWeight(float d, float k)
{
    // The clamp sets both ends of the fall-off. With k = 0.1 a point at d = 5 gives t = 0.5 and
    // weight 0.25 · 2 = 0.5, a point at d = 10 or more gives 0, and k = 0 gives weight 1 at every
    // distance.
    const float t = std::fmin(std::fmax(1.0f - k * d, 0.0f), 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// One spot as the node takes it. The third lane of each row plays no part in the expected picture,
// and the spot ends at distance 1 / rate in its plane, not in pixels.
struct SpotCase {
    float rows[3][4]; // (a, b, ·, c) as set
    float rate;
    NBVec4f color;
    const char* what;
};

// Rows map the pixel centre (x, y) to the spot's plane.
const SpotCase kSpots[] = {
    {{{1, 0, 0, -16}, {0, 1, 0, -12}, {0, 0, 0, 1}}, 0.1f, {1, 1, 1, 1}, "identity map, radius 10"},
    {{{0.5f, 0, 0, -8}, {0, 0.5f, 0, -6}, {0, 0, 0, 1}}, 0.2f, {0.2f, 0.4f, 0.6f, 0.8f}, "scaled map, radius 5"},
    {{{1, 0, 0, -16}, {0, 1, 0, -12}, {0.004f, 0.002f, 0, 1}}, 0.08f, {0.5f, 0.25f, 1, 1}, "perspective map"},
    {{{1, 0, 0, -16}, {0, 1, 0, -12}, {0, 0, 0, 1}}, 0.0f, {0.3f, 0.3f, 0.3f, 0.5f}, "rate 0 fills the plane"},
};

// Sets the parameters in the order the node numbers them: 0 to 2 are the rows of the map, 3 the
// colour, and 4 the rate in its first lane.
NBRef<QVNbSoftGradientGeneratorShader> spotNode(const SpotCase& c)
{
    NBRef<QVNbSoftGradientGeneratorShader> n = NBMakeRef<QVNbSoftGradientGeneratorShader>();
    for (int i = 0; i < 3; ++i)
        n->SetParameter(i, c.rows[i][0], c.rows[i][1], c.rows[i][2], c.rows[i][3]);
    n->SetParameter(3, c.color.x, c.color.y, c.color.z, c.color.w);
    n->SetParameter(4, c.rate, 0, 0, 0);
    return n;
}

TEST(QVNbSoftGradientGeneratorShader, TilePathFollowsTheFormula)
{
    // The rectangle starts at negative coordinates and reaches well past the spots centred near
    // (16, 12), so pixels inside, on the slope and outside are all compared.
    const NBRect rect = NBRectMake4i(-3, -2, 37, 29);
    for (const SpotCase& c : kSpots) {
        NBRef<QVNbSoftGradientGeneratorShader> n = spotNode(c);
        const Pixels out = renderPixelsCPU(n.get(), rect);
        for (int y = rect.y0; y < rect.y1; ++y)
            for (int x = rect.x0; x < rect.x1; ++x) {
                // Maps are evaluated at pixel centres; without the half pixel the expected spot
                // would sit half a pixel off.
                const float px0 = x + 0.5f, py0 = y + 0.5f;
                const float hx = c.rows[0][0] * px0 + c.rows[0][1] * py0 + c.rows[0][3];
                const float hy = c.rows[1][0] * px0 + c.rows[1][1] * py0 + c.rows[1][3];
                // The divisor is 1 for the affine cases. For the perspective map it runs from
                // 0.987 at pixel (-3, -2) to 1.203 at (36, 28), so the division below never meets
                // zero.
                const float hw = c.rows[2][0] * px0 + c.rows[2][1] * py0 + c.rows[2][3];
                const float u = hx / hw, v = hy / hw;
                // Distance is measured after the map: the scaled case has radius 5 in its plane,
                // which its factor of 0.5 turns into 10 pixels.
                const float w = expectedWeight(std::sqrt(u * u + v * v), c.rate);
                const NBVec4f o = out.at(x, y);
                // Alpha is scaled by the same weight as the colour, so the spot fades out as a
                // whole.
                ASSERT_NEAR(o.x, c.color.x * w, 2e-3f) << c.what << " at " << x << ", " << y;
                ASSERT_NEAR(o.y, c.color.y * w, 2e-3f) << c.what;
                ASSERT_NEAR(o.z, c.color.z * w, 2e-3f) << c.what;
                ASSERT_NEAR(o.w, c.color.w * w, 2e-3f) << c.what;
            }
    }
}

TEST(QVNbSoftGradientGeneratorShader, HalfWeightHalfWayAndNothingBeyondTheRadius)
{
    // Identity map with the centre at the origin: radius 10 pixels.
    NBRef<QVNbSoftGradientGeneratorShader> n = NBMakeRef<QVNbSoftGradientGeneratorShader>();
    n->SetParameter(0, 1, 0, 0, 0);
    n->SetParameter(1, 0, 1, 0, 0);
    n->SetParameter(2, 0, 0, 0, 1);
    n->SetParameter(3, 1, 1, 1, 1);
    n->SetParameter(4, 0.1f, 0, 0, 0);
    const Pixels out = renderPixelsCPU(n.get(), NBRectMake4i(-20, -20, 20, 20));
    // Pixel (4, -1) has its centre at (4.5, -0.5): distance ≈ 4.53.
    EXPECT_NEAR(out.at(0, 0).w, expectedWeight(std::sqrt(0.5f), 0.1f), 1e-3f);
    EXPECT_NEAR(out.at(4, 2).w, expectedWeight(std::hypot(4.5f, 2.5f), 0.1f), 1e-3f);
    // Centre at distance 5: t = 0.5, weight 0.5.
    n->SetParameter(0, 1, 0, 0, -0.5f);
    // The offsets of -0.5 cancel the pixel centre's half, so pixel (x, y) now maps exactly to (x,
    // y) and whole-pixel distances can be checked. The node has already been rendered once, so
    // this also needs the new rows to take effect.
    n->SetParameter(1, 0, 1, 0, -0.5f);
    const Pixels shifted = renderPixelsCPU(n.get(), NBRectMake4i(-20, -20, 20, 20));
    EXPECT_NEAR(shifted.at(0, 0).w, 1.0f, 1e-3f) << "the centre is the colour itself";
    EXPECT_NEAR(shifted.at(5, 0).w, 0.5f, 1e-3f);
    EXPECT_NEAR(shifted.at(0, -5).x, 0.5f, 1e-3f);
    // Distance 10 is the very edge, where 1 − 0.1 · 10 may leave a rounding trace, hence the
    // tolerance. Pixel (-9, -9) lies about 12.7 away, where the clamp gives an exact zero.
    EXPECT_NEAR(shifted.at(10, 0).w, 0.0f, 1e-6f);
    EXPECT_EQ(shifted.at(-9, -9).w, 0.0f);
}

TEST(QVNbSoftGradientGeneratorShader, ParametersKeepWhatWasSet)
{
    NBRef<QVNbSoftGradientGeneratorShader> n = NBMakeRef<QVNbSoftGradientGeneratorShader>();
    EXPECT_EQ(n->GetParameterCount(), 5);
    // SetParameter answers 1 for a change, 0 when nothing that counts has changed and -1 for an
    // index past the last parameter.
    EXPECT_EQ(n->SetParameter(0, 1, 2, 3, 4), 1);
    EXPECT_EQ(n->SetParameter(4, 0.25f, 7, 8, 9), 1);
    float out[4];
    ASSERT_EQ(n->GetParameter(0, out), 0);
    EXPECT_EQ(px(NBVec4f{out[0], out[1], out[2], out[3]}), "(1.0000, 2.0000, 3.0000, 4.0000)");
    ASSERT_EQ(n->GetParameter(4, out), 0);
    EXPECT_EQ(px(NBVec4f{out[0], out[1], out[2], out[3]}), "(0.2500, 7.0000, 8.0000, 9.0000)");
    // The program form differs from the stored one: a row loses its unused third lane and closes
    // up to (a, b, c, 0), while the rate is negated and repeated in all four lanes, so that 1 +
    // slot · d equals 1 − k · d.
    EXPECT_EQ(px(n->ProgramSlot(0)), "(1.0000, 2.0000, 4.0000, 0.0000)");
    EXPECT_EQ(px(n->ProgramSlot(4)), "(-0.2500, -0.2500, -0.2500, -0.2500)");
    // Only the used lanes count: a change of an unused one changes nothing.
    const auto generation = n->GetGeneration();
    EXPECT_EQ(n->SetParameter(0, 1, 2, 99, 4), 0);
    EXPECT_EQ(n->SetParameter(4, 0.25f, 0, 0, 0), 0);
    EXPECT_EQ(n->GetGeneration(), generation);
    EXPECT_EQ(n->SetParameter(5, 0, 0, 0, 0), -1);
    // The output has no bounds, as a rate of 0 would need, and the node has no inputs: other
    // domains and regions are null and a texture cannot be bound.
    EXPECT_EQ(n->GetDOD(nullptr, 0, NBRectMake4i(0, 0, 1, 1)), NBRectInfinite());
    EXPECT_EQ(n->GetDOD(nullptr, 1, NBRectMake4i(0, 0, 1, 1)), NBRectNull());
    EXPECT_EQ(n->GetROI(nullptr, 0, NBRectMake4i(0, 0, 1, 1)), NBRectNull());
    EXPECT_EQ(n->BindTexture(nullptr, 0), -1);
    expectProgramText(*n);
}

class QVNbSoftGradientGeneratorShaderGL : public plexa::test::GLContextTest {};

TEST_F(QVNbSoftGradientGeneratorShaderGL, ProgramDrawsWhatTheTilePathDraws)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    const NBRect rect = NBRectMake4i(0, 0, 41, 33);
    for (const SpotCase& c : kSpots) {
        NBRef<QVNbSoftGradientGeneratorShader> n = spotNode(c);
        const Pixels gpu = renderPixels(gl.get(), n.get(), rect);
        EXPECT_LE(maxDifference(gpu, renderPixelsCPU(n.get(), rect)), 2e-3f) << c.what;
        // At least one program page shows that the GL program itself drew the picture. The count
        // belongs to this renderer's last render, so it is read before the next case is drawn.
        EXPECT_GE(gl->GetLastStats().programPages, 1) << c.what;
    }
}

} // namespace
