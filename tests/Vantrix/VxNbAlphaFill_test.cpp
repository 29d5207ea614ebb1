// The alpha-fill and constant-colour nodes: their tile paths against the
// formulas, the GL programs against the tile paths, domains and parameters.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxNbAlphaFill.h>
#include <Vantrix/VxNbBackgroundGenerator.h>

#include <nimbrel/nodes/NBSolidColor.h>

#include <support/GLTestContext.h>

namespace {

using namespace vxnodetest;

TEST(VxNbAlphaFill, FillsCoverageWithTheColour)
{
    // Colour (0, 0, 0, 0.6) over alpha 0.5 gives (0, 0, 0, 0.3).
    NBRef<VxNbAlphaFill> fill = NBMakeRef<VxNbAlphaFill>();
    // The input's colour is not black, so the zero found in x below shows that just its alpha is
    // used.
    fill->SetInput(0, NBRef<NBNode>(new NBSolidColor(0.2f, 0.1f, 0.0f, 0.5f)));
    EXPECT_EQ(fill->SetParameter(0, 0.0f, 0.0f, 0.0f, 0.6f), 1);
    EXPECT_EQ(fill->SetParameter(1, 1.0f, 0.0f, 0.0f, 0.0f), 1);
    // SetParameter answers 1 when the stored value changes, 0 when the same value is set again and
    // -1 for an index the node does not have.
    EXPECT_EQ(fill->SetParameter(1, 1.0f, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(fill->SetParameter(2, 1.0f, 0.0f, 0.0f, 0.0f), -1);
    const Pixels out = renderPixelsCPU(fill.get(), NBRectMake4i(0, 0, 4, 4));
    EXPECT_NEAR(out.at(1, 1).w, 0.3f, 1e-6f) << px(out.at(1, 1));
    EXPECT_EQ(out.at(1, 1).x, 0.0f);

    // Coverage factor 4 clamps the coverage to 1.
    fill->SetParameter(1, 4.0f, 0.0f, 0.0f, 0.0f);
    // 0.5 × 4 is 2, clamped to 1, so the alpha is 0.6; without the clamp it would be 1.2.
    EXPECT_NEAR(renderPixelsCPU(fill.get(), NBRectMake4i(0, 0, 1, 1)).at(0, 0).w, 0.6f, 1e-6f);
    expectProgramText(*fill);
    EXPECT_EQ(fill->GetDOD(nullptr, 0, NBRectMake4i(1, 2, 3, 4)), NBRectMake4i(1, 2, 3, 4));
    EXPECT_EQ(fill->GetDOD(nullptr, 1, NBRectMake4i(1, 2, 3, 4)), NBRectNull());
    EXPECT_EQ(fill->GetROI(nullptr, 1, NBRectMake4i(1, 2, 3, 4)), NBRectNull());
}

TEST(VxNbAlphaFill, TilePathFollowsTheFormula)
{
    // The rectangle starts at (-3, 5), so a tile path that took its origin to be (0, 0) would read
    // the wrong pixels.
    Pixels in = randomPixels(NBRectMake4i(-3, 5, 61, 45), 7);
    NBRef<VxNbAlphaFill> fill = NBMakeRef<VxNbAlphaFill>();
    fill->SetInput(0, sourceOf(in));
    fill->SetParameter(0, 0.1f, 0.2f, 0.3f, 0.4f);
    fill->SetParameter(1, 1.7f, 0.0f, 0.0f, 0.0f);
    const Pixels out = renderPixelsCPU(fill.get(), in.rect);
    for (int y = in.rect.y0; y < in.rect.y1; ++y)
        for (int x = in.rect.x0; x < in.rect.x1; ++x) {
            // An alpha of 0.5 gives a coverage of 0.85, hence 0.255 in z and 0.34 in w; from about
            // 0.588 upwards the clamp holds the coverage at 1.
            const float c = std::clamp(in.at(x, y).w * 1.7f, 0.0f, 1.0f);
            ASSERT_NEAR(out.at(x, y).z, 0.3f * c, 1e-6f) << x << ", " << y;
            ASSERT_NEAR(out.at(x, y).w, 0.4f * c, 1e-6f) << x << ", " << y;
        }
}

TEST(VxNbBackgroundGenerator, WritesItsColourEverywhere)
{
    NBRef<VxNbBackgroundGenerator> g = NBMakeRef<VxNbBackgroundGenerator>();
    g->SetParameter(0, 0.5f, 0.0f, 0.0f, 0.5f);
    const Pixels out = renderPixelsCPU(g.get(), NBRectMake4i(-10, -10, 10, 10));
    for (const NBVec4f& v : out.v)
        ASSERT_EQ(px(v), "(0.5000, 0.0000, 0.0000, 0.5000)");
    // The colour has no edge, so the domain is infinite even when the queried rectangle is null;
    // and as the node reads no input, its region of interest is null.
    EXPECT_EQ(g->GetDOD(nullptr, 0, NBRectNull()), NBRectInfinite());
    EXPECT_EQ(g->GetDOD(nullptr, 1, NBRectNull()), NBRectNull());
    EXPECT_EQ(g->GetROI(nullptr, 0, NBRectMake4i(0, 0, 1, 1)), NBRectNull());
    NBHandler* none = nullptr;
    EXPECT_EQ(g->BindTexture(none, 0), -1);
    expectProgramText(*g);
}

// A suite name of its own is needed, since GoogleTest does not let TEST and TEST_F share one.
class VxNbAlphaFillGL : public plexa::test::GLContextTest {};

TEST_F(VxNbAlphaFillGL, ProgramsMatchTheTilePaths)
{
    Pixels in = randomPixels(NBRectMake4i(0, 0, 48, 40), 11);
    NBRef<VxNbAlphaFill> fill = NBMakeRef<VxNbAlphaFill>();
    fill->SetInput(0, sourceOf(in));
    fill->SetParameter(0, 0.1f, 0.2f, 0.3f, 0.4f);
    fill->SetParameter(1, 1.7f, 0.0f, 0.0f, 0.0f);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    const Pixels gpu = renderPixels(gl.get(), fill.get(), in.rect);
    // The tolerance is wider than the 1e-6 of the tile tests, because GPU arithmetic need not
    // round as the processor does.
    EXPECT_LE(maxDifference(gpu, renderPixelsCPU(fill.get(), in.rect)), 1e-3f);
    // Matching pixels alone would not show that a program drew them, so the renderer's count of
    // program pages is checked too.
    EXPECT_GE(gl->GetLastStats().programPages, 1);

    NBRef<VxNbBackgroundGenerator> g = NBMakeRef<VxNbBackgroundGenerator>();
    g->SetParameter(0, 0.25f, 0.5f, 0.0f, 0.75f);
    const NBRect r = NBRectMake4i(-8, -8, 8, 8);
    EXPECT_LE(maxDifference(renderPixels(gl.get(), g.get(), r), renderPixelsCPU(g.get(), r)), 1e-3f);
}

} // namespace
