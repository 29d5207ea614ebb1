// Retime blend: A·(1 − w.a) + B·w on the tile path, the same on GL (the
// weight reaches the program as a parameter), parameters and properties.

#include "../../../Vantrix/VxNodeTestSupport.h"

#include <Talvex/RenderEngine/Nodes/NbcRetimeBlend.h>

#include <support/GLTestContext.h>

#include <limits>

namespace {

using namespace vxnodetest;

struct BlendCase {
    // The alpha lane scales A down in all four lanes, while each lane of the weight scales the
    // same lane of B.
    NBVec4f w;
    const char* what;
};

// With weight (0.2, 0.4, 0.6, 0.5) the red result is 0.5·A + 0.2·B, so the factors need not add up
// to 1. With (0, 0, 0, 1) the colours become 0 and alpha is B's.
const BlendCase kBlendCases[] = {
    {{0, 0, 0, 0}, "zero weight gives A"},
    {{1, 1, 1, 1}, "unit weight gives B"},
    {{0.25f, 0.25f, 0.25f, 0.25f}, "a quarter of the way"},
    {{0.2f, 0.4f, 0.6f, 0.5f}, "alpha weight differs from the colour lanes"},
    {{0.0f, 0.0f, 0.0f, 1.0f}, "alpha 1 drops A in every lane"},
};

TEST(NbcRetimeBlend, TilePathFollowsTheFormula)
{
    Pixels a = randomPixels(NBRectMake4i(-2, 3, 30, 20), 21);
    Pixels b = randomPixels(NBRectMake4i(-2, 3, 30, 20), 22);
    // One node serves all the cases, so each new weight has to replace the one before it in the
    // next render.
    NBRef<NbcRetimeBlend> n = NBMakeRef<NbcRetimeBlend>();
    n->SetInput(0, sourceOf(a));
    n->SetInput(1, sourceOf(b));
    for (const BlendCase& c : kBlendCases) {
        n->SetParameter(0, c.w.x, c.w.y, c.w.z, c.w.w);
        const Pixels out = renderPixelsCPU(n.get(), a.rect);
        for (int y = a.rect.y0; y < a.rect.y1; ++y)
            for (int x = a.rect.x0; x < a.rect.x1; ++x) {
                const NBVec4f p = a.at(x, y), q = b.at(x, y), o = out.at(x, y);
                // A's factor comes from the weight's alpha even in the colour lanes; using the
                // lane's own weight would fail the last two cases.
                const float k = 1.0f - c.w.w;
                ASSERT_NEAR(o.x, p.x * k + q.x * c.w.x, 1e-6f) << c.what;
                ASSERT_NEAR(o.y, p.y * k + q.y * c.w.y, 1e-6f) << c.what;
                ASSERT_NEAR(o.z, p.z * k + q.z * c.w.z, 1e-6f) << c.what;
                ASSERT_NEAR(o.w, p.w * k + q.w * c.w.w, 1e-6f) << c.what;
            }
    }
    // The end points are the frames themselves.
    n->SetParameter(0, 0, 0, 0, 0);
    // Checked at one pixel inside the rectangle, through the printed form of its values.
    EXPECT_EQ(px(renderPixelsCPU(n.get(), a.rect).at(4, 7)), px(a.at(4, 7)));
    n->SetParameter(0, 1, 1, 1, 1);
    EXPECT_EQ(px(renderPixelsCPU(n.get(), a.rect).at(4, 7)), px(b.at(4, 7)));
}

TEST(NbcRetimeBlend, ParametersAndProperties)
{
    NBRef<NbcRetimeBlend> n = NBMakeRef<NbcRetimeBlend>();
    float out[4];
    ASSERT_EQ(n->GetParameter(0, out), 0);
    // The weight starts at 1 in every lane, so a node whose weight was never set shows B.
    EXPECT_EQ(px(NBVec4f{out[0], out[1], out[2], out[3]}), "(1.0000, 1.0000, 1.0000, 1.0000)");
    // Taken before any change: setting an equal weight must keep this number, and a different
    // weight must move it.
    const auto generation = n->GetGeneration();
    EXPECT_EQ(n->SetParameter(0, 1, 1, 1, 1), 0);
    EXPECT_EQ(n->GetGeneration(), generation);
    EXPECT_EQ(n->SetParameter(0, 1, 1, 1, 0.5f), 1);
    EXPECT_NE(n->GetGeneration(), generation);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN never compares equal to itself, so setting the same NaN weight twice counts as a change
    // both times.
    EXPECT_EQ(n->SetParameter(0, nan, 1, 1, 0.5f), 1);
    EXPECT_EQ(n->SetParameter(0, nan, 1, 1, 0.5f), 1);
    EXPECT_EQ(n->SetParameter(1, 0, 0, 0, 0), -1);
    EXPECT_EQ(n->GetParameter(1, out), -1);
    EXPECT_EQ(n->GetProperty(20), 0u);
    // Of the masked bits, the three in 0x0E00 must be set and bit 0 must be clear.
    EXPECT_EQ(n->GetFlags(-1) & 0x0E01u, 0x0E00u);
    // A blended pixel needs just the pixel at the same position in each input, so the region
    // passes through unchanged.
    EXPECT_EQ(n->GetROI(nullptr, 1, NBRectMake4i(1, 2, 3, 4)), NBRectMake4i(1, 2, 3, 4));
    EXPECT_EQ(n->GetROI(nullptr, 2, NBRectMake4i(1, 2, 3, 4)), NBRectNull());
    expectProgramText(*n);
}

class NbcRetimeBlendGL : public plexa::test::GLContextTest {};

TEST_F(NbcRetimeBlendGL, ProgramBlendsByTheWeightLikeTheTilePath)
{
    Pixels a = randomPixels(NBRectMake4i(0, 0, 33, 21), 23);
    Pixels b = randomPixels(NBRectMake4i(0, 0, 33, 21), 24);
    NBRef<NbcRetimeBlend> n = NBMakeRef<NbcRetimeBlend>();
    n->SetInput(0, sourceOf(a));
    n->SetInput(1, sourceOf(b));
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    // Node and renderer are both kept while the weight changes. A weight fixed into the program at
    // the first render would fail from the second case on.
    for (const BlendCase& c : kBlendCases) {
        n->SetParameter(0, c.w.x, c.w.y, c.w.z, c.w.w);
        const Pixels gpu = renderPixels(gl.get(), n.get(), a.rect);
        EXPECT_LE(maxDifference(gpu, renderPixelsCPU(n.get(), a.rect)), 1e-3f) << c.what;
        EXPECT_GE(gl->GetLastStats().programPages, 1);
    }
}

} // namespace
