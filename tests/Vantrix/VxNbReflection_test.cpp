// The reflection, limit and soft-clip nodes: tile paths against their
// formulas, domains and regions, and the GL programs against the tile paths.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxNbLimit.h>
#include <Vantrix/VxNbReflection.h>
#include <Vantrix/VxNbSoftClip.h>

#include <nimbrel/nodes/NBSolidColor.h>

#include <support/GLTestContext.h>

namespace {

using namespace vxnodetest;

NBRef<NBNode> solid(float r, float g, float b, float a)
{
    return NBRef<NBNode>(new NBSolidColor(r, g, b, a));
}

TEST(VxNbReflection, MixesTheReflectionInsideTheLayer)
{
    NBRef<VxNbReflection> node = NBMakeRef<VxNbReflection>();
    node->SetParameter(0, 1.0f, 0.5f, 0.0f, 0.0f);
    node->SetInput(0, solid(0, 0, 0, 1));
    node->SetInput(1, solid(1, 1, 1, 1));
    EXPECT_EQ(px(renderPixelsCPU(node.get(), NBRectMake4i(0, 0, 2, 2)).at(0, 0)), "(0.5000, 0.5000, 0.5000, 1.0000)");
    // Only input 0 changes; the reflection is still opaque white, so the zeros must come from the
    // layer's alpha.
    node->SetInput(0, solid(0, 0, 0, 0)); // a transparent layer shows nothing
    EXPECT_EQ(px(renderPixelsCPU(node.get(), NBRectMake4i(0, 0, 2, 2)).at(0, 0)), "(0.0000, 0.0000, 0.0000, 0.0000)");
    // Slot 0 is the node's only parameter here, and a further index is refused with −1.
    EXPECT_EQ(node->SetParameter(1, 0, 0, 0, 0), -1);
    expectProgramText(*node);
}

TEST(VxNbReflection, ConfinedToTheLayersDomain)
{
    Pixels layer = randomPixels(NBRectMake4i(10, 10, 30, 20), 3);
    NBRef<VxNbReflection> node = NBMakeRef<VxNbReflection>();
    node->SetInput(0, sourceOf(layer));
    node->SetInput(1, solid(1, 1, 1, 1));
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    // Even an unbounded reflection is cut to the layer's rectangle, so the solid colour in input 1
    // can't make the output infinite.
    EXPECT_EQ(node->GetDOD(r.get(), 1, NBRectInfinite()), layer.rect);
    EXPECT_EQ(node->GetDOD(r.get(), 0, layer.rect), layer.rect);
    EXPECT_EQ(node->GetDOD(r.get(), 2, layer.rect), NBRectNull());
    // Rectangles are given by their corners, not by sizes. The request (0, 0)–(15, 15) meets the
    // layer (10, 10)–(30, 20) in (10, 10)–(15, 15). An index past the two inputs gives the null
    // rectangle.
    EXPECT_EQ(node->GetROI(r.get(), 1, NBRectMake4i(0, 0, 15, 15)), NBRectMake4i(10, 10, 15, 15));
    EXPECT_EQ(node->GetROI(r.get(), 2, NBRectMake4i(0, 0, 15, 15)), NBRectNull());
}

TEST(VxNbLimit, KeepsTheReferenceCoverage)
{
    Pixels a = randomPixels(NBRectMake4i(0, 0, 17, 9), 5);
    Pixels b = randomPixels(NBRectMake4i(0, 0, 17, 9), 6);
    NBRef<VxNbLimit> limit = NBMakeRef<VxNbLimit>();
    limit->SetInput(0, sourceOf(a));
    limit->SetInput(1, sourceOf(b));
    EXPECT_EQ(limit->SetParameter(0, 1, 1, 1, 1), -1);
    const Pixels out = renderPixelsCPU(limit.get(), a.rect);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x) {
            // The second input is scaled to the first one's alpha: alphas of 0.25 and 0.5 give k ≈
            // 0.5, so a colour of 0.4 becomes 0.2. The small term keeps the quotient finite at
            // zero alpha, and two zero alphas give k = 1.
            const float k = (a.at(x, y).w + 1e-7f) / (b.at(x, y).w + 1e-7f);
            ASSERT_NEAR(out.at(x, y).x, b.at(x, y).x * k, 1e-5f);
            ASSERT_NEAR(out.at(x, y).w, a.at(x, y).w, 1e-5f);
        }
    expectProgramText(*limit);
}

// The soft clip's fade at pixel centre p, from the formula.
float fade(const float P[4][4], float x, float y)
{
    // The third coefficient is left out because pixels have no z of their own.
    auto dot = [&](int i) { return P[i][0] * x + P[i][1] * y + P[i][3]; };
    float w = dot(2);
    // Keeps the divisor away from zero while preserving its sign; exactly zero becomes +1e-5.
    if (std::fabs(w) < 1e-5f)
        w = w < 0 ? -1e-5f : 1e-5f;
    const float t1 = dot(0) / w;
    const float t2 = std::clamp(dot(1), 0.0f, 1.0f);
    const float e = std::clamp(t1, 0.0f, 1.0f);
    // Takes the ramp nearer its middle, judging t1 before it is clamped. With kClip at (40.5,
    // 10.5), t1 ≈ 0.660 and t2 = 0.505, so t2 wins; at (30.5, 10.5), t1 ≈ 0.461 beats t2 = 0.405.
    const float c = std::fabs(t2 - 0.5f) < std::fabs(t1 - 0.5f) ? t2 : e;
    // P[3][0] blends between the two results: 0 gives the first ramp alone, 1 the chosen one.
    return e + (c - e) * P[3][0];
}

// The third row makes the divisor grow from about 1 to 1.008 over 80 pixels, so the perspective
// division has an effect. The last row's 1 selects the chosen ramp in full.
const float kClip[4][4] = {
    {0.02f, 0.005f, 0.0f, -0.2f}, {0.01f, 0.0f, 0.0f, 0.1f}, {0.0001f, 0.0f, 0.0f, 1.0f}, {1, 1, 1, 1}};

NBRef<VxNbSoftClip> softClip(Pixels& in)
{
    NBRef<VxNbSoftClip> node = NBMakeRef<VxNbSoftClip>();
    for (int i = 0; i < 4; ++i)
        node->SetParameter(i, kClip[i][0], kClip[i][1], kClip[i][2], kClip[i][3]);
    node->SetInput(0, sourceOf(in));
    return node;
}

TEST(VxNbSoftClip, TilePathFollowsTheFormula)
{
    Pixels in = randomPixels(NBRectMake4i(0, 0, 80, 20), 9);
    NBRef<VxNbSoftClip> node = softClip(in);
    const Pixels out = renderPixelsCPU(node.get(), in.rect);
    // The formula is evaluated at pixel centres, hence the added halves; without them the ramps
    // would be off by half a pixel, far more than 1e-5.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_NEAR(out.at(x, y).w, in.at(x, y).w * fade(kClip, x + 0.5f, y + 0.5f), 1e-5f) << x << ", " << y;
    expectProgramText(*node);
}

class VxNbReflectionGL : public plexa::test::GLContextTest {};

TEST_F(VxNbReflectionGL, ProgramsMatchTheTilePaths)
{
    Pixels a = randomPixels(NBRectMake4i(0, 0, 40, 30), 12);
    Pixels b = randomPixels(NBRectMake4i(0, 0, 40, 30), 13);
    NBRef<VxNbReflection> reflection = NBMakeRef<VxNbReflection>();
    reflection->SetParameter(0, 0.9f, 0.6f, 0.0f, 0.0f);
    reflection->SetInput(0, sourceOf(a));
    reflection->SetInput(1, sourceOf(b));
    NBRef<VxNbLimit> limit = NBMakeRef<VxNbLimit>();
    limit->SetInput(0, sourceOf(a));
    limit->SetInput(1, sourceOf(b));
    NBRef<VxNbSoftClip> clip = softClip(a);
    // The casts give the braced list a single element type, which the loop needs because the three
    // nodes have different classes.
    for (NBNode* node : {static_cast<NBNode*>(reflection.get()), static_cast<NBNode*>(limit.get()),
                         static_cast<NBNode*>(clip.get())}) {
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        EXPECT_LE(maxDifference(renderPixels(gl.get(), node, a.rect), renderPixelsCPU(node, a.rect)), 1e-3f)
            << node->GetClassName();
        // Proves that a GL program drew at least one page, so agreement with the tile path means
        // something.
        EXPECT_GE(gl->GetLastStats().programPages, 1) << node->GetClassName();
    }
}

} // namespace
