// The depth-writing mix node: its regions against its inputs' domains, its
// tile path (colour and depth) against the formula, and its GL program
// against the tile path.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxNbDepthEdgeMix.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBTile.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <support/GLTestContext.h>

namespace {

using namespace vxnodetest;

TEST(VxNbDepthEdgeMix, RegionsFollowTheBackgroundAndTheCoveredForeground)
{
    // Foreground and coverage overlap only for x from 5 to 10, and the background touches neither.
    // The union is a bounding rectangle, so it also takes in the gap from 15 to 20 where no input
    // is defined.
    Pixels fg = randomPixels(NBRectMake4i(0, 0, 10, 10), 1);
    Pixels bg = randomPixels(NBRectMake4i(20, 0, 30, 10), 2);
    Pixels cover = randomPixels(NBRectMake4i(5, 0, 15, 10), 3);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    NBRef<VxNbDepthEdgeMix> node = NBMakeRef<VxNbDepthEdgeMix>();
    node->SetInput(0, sourceOf(fg));
    node->SetInput(1, sourceOf(bg));
    node->SetInput(2, sourceOf(cover));
    // D1 ∪ (D0 ∩ D2): (20, 0, 30, 10) ∪ (5, 0, 10, 10).
    const NBRect all = NBRectMake4i(5, 0, 30, 10);
    // Wider than all three domains in x but narrower in y, so a region of interest has to be cut
    // by a domain in one direction and by R in the other.
    const NBRect R = NBRectMake4i(-5, 2, 40, 8);
    struct Case {
        const char* what;
        bool dod;
        int input;
        NBRect rect, want;
    } cases[] = {
        {"DOD of input 0", true, 0, fg.rect, all},
        {"DOD of input 1", true, 1, bg.rect, all},
        {"DOD of input 2", true, 2, cover.rect, all},
        {"DOD, the queried rectangle stands for the foreground", true, 0, NBRectMake4i(0, 0, 7, 10),
         NBRectMake4i(5, 0, 30, 10)},
        {"DOD of input 3", true, 3, fg.rect, NBRectNull()},
        {"ROI of input 0 within the coverage", false, 0, R, NBRectMake4i(5, 2, 15, 8)},
        {"ROI of input 1 is the rectangle", false, 1, R, R},
        {"ROI of input 2 within the foreground", false, 2, R, NBRectMake4i(0, 2, 10, 8)},
        {"ROI of input 3", false, 3, R, NBRectNull()},
    };
    // Input 0 is cut by the coverage alone: R with (5, 0, 15, 10) gives (5, 2, 15, 8), which runs
    // past the foreground's own edge at 10. Input 2 is cut by the foreground in the same way. The
    // background shows wherever the coverage is absent, so its region is R uncut.
    for (const Case& c : cases)
        EXPECT_EQ(c.dod ? node->GetDOD(r.get(), c.input, c.rect) : node->GetROI(r.get(), c.input, c.rect), c.want)
            << c.what;
    // Here the renderer gathers the input domains itself and must reach the same rectangle as the
    // direct queries.
    EXPECT_EQ(r->GetDOD(node.get()), all);
    EXPECT_EQ(node->GetProperty(kNBNodePropertyWritesDepth), 1u);
    expectProgramText(*node);
}

TEST(VxNbDepthEdgeMix, ACoverageWithoutDomainLeavesTheBackgroundsDomain)
{
    Pixels fg = randomPixels(NBRectMake4i(0, 0, 10, 10), 1);
    Pixels bg = randomPixels(NBRectMake4i(20, 0, 30, 10), 2);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    NBRef<VxNbDepthEdgeMix> node = NBMakeRef<VxNbDepthEdgeMix>();
    node->SetInput(0, sourceOf(fg));
    node->SetInput(1, sourceOf(bg));
    // With input 2 unset, the covered foreground is empty and adds nothing to the union; the
    // foreground's domain must not leak in and stretch the result to x = 0.
    EXPECT_EQ(node->GetDOD(r.get(), 1, bg.rect), bg.rect);
}

TEST(VxNbDepthEdgeMix, TilePathMixesAndWritesTheDepthPlane)
{
    const NBRect rect = NBRectMake4i(0, 0, 12, 9);
    Pixels fg = randomPixels(rect, 5), bg = randomPixels(rect, 6), cover = randomPixels(rect, 7);
    NBRef<VxNbDepthEdgeMix> node = NBMakeRef<VxNbDepthEdgeMix>();
    node->SetInput(0, sourceOf(fg));
    node->SetInput(1, sourceOf(bg));
    node->SetInput(2, sourceOf(cover));
    node->SetParameter(0, 0.8f, 0, 0, 0);
    // Parameters 1 and 2 are the numerator and denominator of the depth: their first two lanes
    // scale x and y, and the last is the constant.
    node->SetParameter(1, 1.0f, 2.0f, 0.0f, 1.0f);
    node->SetParameter(2, 0.5f, 0.0f, 0.0f, 4.0f);
    const Pixels out = renderPixelsCPU(node.get(), rect);
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x) {
            // The weight is the coverage's x lane times parameter 0: a coverage of 0.5 gives 0.4,
            // so the result lies 40% of the way from background to foreground.
            const float w = cover.at(x, y).x * 0.8f;
            const NBVec4f a = fg.at(x, y), b = bg.at(x, y), o = out.at(x, y);
            ASSERT_NEAR(o.x, b.x + (a.x - b.x) * w, 1e-6f) << x << ", " << y;
            ASSERT_NEAR(o.w, b.w + (a.w - b.w) * w, 1e-6f) << x << ", " << y;
        }
    // These are pixel centres. At (0.5, 0.5) the depth is 2.5 / 4.25, about 0.588; at (7.5, 3.5)
    // it is 15.5 / 7.75 = 2, so depthAt must not clamp to 1.
    for (float x : {0.5f, 7.5f})
        for (float y : {0.5f, 3.5f}) {
            const double want = (x + 2.0 * y + 1.0) / (0.5 * x + 4.0);
            EXPECT_NEAR(node->depthAt(x, y), want, 1e-5 * want);
        }
}

class VxNbDepthEdgeMixGL : public plexa::test::GLContextTest {};

TEST_F(VxNbDepthEdgeMixGL, ProgramMatchesTheTilePath)
{
    const NBRect rect = NBRectMake4i(0, 0, 48, 40);
    Pixels fg = randomPixels(rect, 8), bg = randomPixels(rect, 9), cover = randomPixels(rect, 10);
    NBRef<VxNbDepthEdgeMix> node = NBMakeRef<VxNbDepthEdgeMix>();
    node->SetInput(0, sourceOf(fg));
    node->SetInput(1, sourceOf(bg));
    node->SetInput(2, sourceOf(cover));
    node->SetParameter(0, 0.7f, 0, 0, 0);
    // With a denominator of 1 the depth runs from about 0.10 to 0.23 over this rectangle, inside
    // the 0 to 1 range of a GL depth buffer.
    node->SetParameter(1, 0.001f, 0.002f, 0.0f, 0.1f);
    node->SetParameter(2, 0.0f, 0.0f, 0.0f, 1.0f);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    const Pixels gpu = renderPixels(gl.get(), node.get(), rect);
    const Pixels cpu = renderPixelsCPU(node.get(), rect);
    EXPECT_LT(maxDifference(gpu, cpu), 2e-3f);
}

} // namespace
