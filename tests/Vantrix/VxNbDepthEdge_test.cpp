// The depth-writing coverage node: its regions against its inputs' domains,
// its parameters, its tile path (colour and depth) against the formula, and
// its GL program against the tile path.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxNbDepthEdge.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBTile.h>

#include <support/GLTestContext.h>

namespace {

using namespace vxnodetest;

// Two inputs that overlap in (5, 5, 10, 10). The seeds are fixed, so each test gets the same
// pixels. The rows are 10 and 15 pixels wide, which the hand-built tile below relies on for its
// strides.
struct DeInputs {
    Pixels a = randomPixels(NBRectMake4i(0, 0, 10, 10), 1);
    Pixels b = randomPixels(NBRectMake4i(5, 5, 20, 20), 2);
};

TEST(VxNbDepthEdge, RegionsAreWhereBothInputsAreDefined)
{
    DeInputs in;
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    NBRef<VxNbDepthEdge> node = NBMakeRef<VxNbDepthEdge>();
    node->SetInput(0, sourceOf(in.a));
    node->SetInput(1, sourceOf(in.b));
    const NBRect both = NBRectMake4i(5, 5, 10, 10);
    struct Case {
        const char* what;
        bool dod;
        int input;
        NBRect rect, want;
    } cases[] = {
        {"DOD of input 0", true, 0, in.a.rect, both},
        {"DOD of input 1", true, 1, in.b.rect, both},
        {"DOD, the queried rectangle stands for the input", true, 0, NBRectMake4i(8, 8, 30, 30),
         NBRectMake4i(8, 8, 20, 20)},
        {"DOD of input 2", true, 2, in.a.rect, NBRectNull()},
        {"DOD of input -1", true, -1, in.a.rect, NBRectNull()},
        {"ROI of input 0 within input 1", false, 0, NBRectMake4i(0, 0, 8, 8), NBRectMake4i(5, 5, 8, 8)},
        {"ROI of input 1 within input 0", false, 1, NBRectMake4i(6, 6, 30, 30), NBRectMake4i(6, 6, 10, 10)},
        {"ROI of input 2", false, 2, NBRectMake4i(0, 0, 8, 8), NBRectNull()},
    };
    // Each input is cut by the other's domain, as a product needs both. The query (8, 8, 30, 30)
    // for input 0 is cut by input 1 to (8, 8, 20, 20), past input 0's real edge at 10: the
    // rectangle passed in is used, not the input's own domain.
    for (const Case& c : cases)
        EXPECT_EQ(c.dod ? node->GetDOD(r.get(), c.input, c.rect) : node->GetROI(r.get(), c.input, c.rect), c.want)
            << c.what;
    EXPECT_EQ(r->GetDOD(node.get()), both);
    // Without its second input nothing is defined.
    NBRef<VxNbDepthEdge> alone = NBMakeRef<VxNbDepthEdge>();
    // A missing input counts as an empty domain, and an intersection with it is empty.
    alone->SetInput(0, sourceOf(in.a));
    EXPECT_TRUE(NBRectIsNull(alone->GetDOD(r.get(), 0, in.a.rect)));
}

TEST(VxNbDepthEdge, ParametersAndProperties)
{
    NBRef<VxNbDepthEdge> node = NBMakeRef<VxNbDepthEdge>();
    EXPECT_EQ(node->GetProperty(kNBNodePropertyWritesDepth), 1u);
    EXPECT_EQ(node->SetParameter(0, 0.5f, 0.1f, 0.2f, 0.3f), 1);
    // Stored as (x, x, x, x): a change in the other lanes changes nothing.
    EXPECT_EQ(node->SetParameter(0, 0.5f, 0.9f, 0.9f, 0.9f), 0);
    // The program slot holds the spread value, so w is 0.5 although 0.3 and then 0.9 were passed
    // in that lane.
    EXPECT_EQ(node->ProgramSlot(0).w, 0.5f);
    float v[4] = {};
    EXPECT_EQ(node->GetParameter(0, v), 0);
    // GetParameter gives back the lanes as passed, not the spread ones. It is still 0.1 from the
    // first call, so the second, which answered 0, did not store its 0.9.
    EXPECT_EQ(v[1], 0.1f);
    EXPECT_EQ(node->SetParameter(3, 1, 1, 1, 1), -1);
    expectProgramText(*node);
    EXPECT_NE(std::string(node->GetProgram(nullptr)).find("gl_FragDepth"), std::string::npos);
}

TEST(VxNbDepthEdge, TilePathMultipliesAndWritesTheDepthPlane)
{
    DeInputs in;
    NBRef<VxNbDepthEdge> node = NBMakeRef<VxNbDepthEdge>();
    node->SetInput(0, sourceOf(in.a));
    node->SetInput(1, sourceOf(in.b));
    node->SetParameter(0, 0.75f, 0, 0, 0);
    node->SetParameter(1, 0.5f, -0.25f, 0.0f, 3.0f);
    node->SetParameter(2, 0.0f, 0.125f, 0.0f, 2.0f);
    const NBRect r = NBRectMake4i(5, 5, 10, 10);
    const Pixels out = renderPixelsCPU(node.get(), r);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const NBVec4f p = in.a.at(x, y), q = in.b.at(x, y), o = out.at(x, y);
            ASSERT_NEAR(o.x, p.x * q.x * 0.75f, 1e-6f);
            ASSERT_NEAR(o.w, p.w * q.w * 0.75f, 1e-6f);
        }
    // A tile with a depth output gets (0.5 x − 0.25 y + 3) / (0.125 y + 2).
    std::vector<NBVec4f> colour(25);
    // Filled with -1, which the formula cannot give here since both its parts are positive over
    // this rectangle; a pixel left unwritten therefore fails the check.
    std::vector<float> depth(25, -1.0f);
    NBTile tile;
    tile.rect = r;
    tile.output = colour.data();
    // Strides count pixels, not bytes.
    tile.outputStride = 5;
    tile.depth = depth.data();
    tile.depthStride = 5;
    tile.numInputs = 2;
    // Input pointers must point at the tile's first pixel, (5, 5). Input 0 starts at (0, 0) with
    // rows of 10, so that is element 55; input 1 starts at (5, 5) itself, so it is element 0.
    tile.input[0] = &in.a.v[std::size_t(5 * 10 + 5)];
    tile.inputStride[0] = 10;
    tile.input[1] = &in.b.v[0];
    tile.inputStride[1] = 15;
    ASSERT_EQ(node->RenderTile(&tile), 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            // Depth is taken at pixel centres in image coordinates, not from the tile's corner.
            // The first pixel is (5.5, 5.5), giving 4.375 / 2.6875, about 1.628.
            const double px = 5 + x + 0.5, py = 5 + y + 0.5;
            const double want = (0.5 * px - 0.25 * py + 3.0) / (0.125 * py + 2.0);
            ASSERT_NEAR(depth[std::size_t(y * 5 + x)], want, 1e-5 * std::fabs(want)) << x << ", " << y;
        }
    // The same call must fill the colour as well as the depth; this checks the y lane, where the
    // loop above looked at x and w.
    EXPECT_NEAR(colour[0].y, in.a.at(5, 5).y * in.b.at(5, 5).y * 0.75f, 1e-6f);
}

class VxNbDepthEdgeGL : public plexa::test::GLContextTest {};

TEST_F(VxNbDepthEdgeGL, ProgramMatchesTheTilePath)
{
    Pixels a = randomPixels(NBRectMake4i(0, 0, 48, 40), 3);
    Pixels b = randomPixels(NBRectMake4i(0, 0, 48, 40), 4);
    NBRef<VxNbDepthEdge> node = NBMakeRef<VxNbDepthEdge>();
    node->SetInput(0, sourceOf(a));
    node->SetInput(1, sourceOf(b));
    node->SetParameter(0, 0.6f, 0, 0, 0);
    // A constant denominator of 1 makes the depth a plane that stays between 0 and 1 across the 48
    // by 40 pixels, so no fragment depends on depth clamping.
    node->SetParameter(1, 0.001f, 0.002f, 0.0f, 0.1f);
    node->SetParameter(2, 0.0f, 0.0f, 0.0f, 1.0f);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    const Pixels gpu = renderPixels(gl.get(), node.get(), a.rect);
    const Pixels cpu = renderPixelsCPU(node.get(), a.rect);
    EXPECT_LT(maxDifference(gpu, cpu), 2e-3f);
}

} // namespace
