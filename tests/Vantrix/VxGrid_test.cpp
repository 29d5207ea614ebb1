// The grid source and its node: lines, axis colours and fading at known
// pixels, the GL program against the tile path, a singular transform.

#include "VxAgentTestSupport.h"
#include "VxNodeTestSupport.h"

#include <Vantrix/VxGrid.h>
#include <Vantrix/VxNbGrid.h>

#include <support/GLTestContext.h>

namespace {

using namespace vxnodetest;
using vxagenttest::Matrix;

NBRef<NBNode> gridAt(const Matrix& pixel, int plane = 1)
{
    VxRenderParameters p;
    VxAgent agent(p, &pixel, false);
    VxGrid grid;
    grid.setPlane(plane);
    return grid.getNimbrel(agent);
}

TEST(VxGrid, LinesAtTheIdentity)
{
    NBRef<NBNode> node = gridAt(Matrix());
    ASSERT_TRUE(node);
    const Pixels out = renderPixelsCPU(node.get(), NBRectMake4i(-2, -2, 600, 120));
    struct Case {
        int x, y;
        const char* want;
    } cases[] = {
        {0, 50, "(0.0123, 0.0306, 0.3063, 0.1225)"},   // the line u = 0: blue at half coverage
        {-1, 50, "(0.0123, 0.0306, 0.3063, 0.1225)"},  // its other half
        {100, 50, "(0.1020, 0.1020, 0.1020, 0.2549)"}, // a minor line
        {500, 50, "(0.1500, 0.1500, 0.1500, 0.2500)"}, // a major line
        {250, 0, "(0.2450, 0.0147, 0.0086, 0.1225)"},  // the line v = 0: red
        {50, 50, "(0.0000, 0.0000, 0.0000, 0.0000)"},  // between lines
    };
    for (const Case& c : cases)
        EXPECT_EQ(px(out.at(c.x, c.y)), c.want) << c.x << ", " << c.y;
    expectProgramText(*node);
    EXPECT_EQ(node->GetDOD(nullptr, 0, NBRectNull()), NBRectInfinite());
}

TEST(VxGrid, MinorLinesDimWhenZoomedOut)
{
    // Each pixel covers 20 plane units: the minor lines (100 apart) keep 0.15
    // × 100 / 20 = 0.75 of their strength; the majors keep theirs.
    NBRef<NBNode> node = gridAt(vxagenttest::scaling(1.0 / 20.0, 1.0 / 20.0));
    ASSERT_TRUE(node);
    const Pixels out = renderPixelsCPU(node.get(), NBRectMake4i(0, 0, 30, 10));
    EXPECT_LT(out.at(5, 5).w, 0.5f);
    EXPECT_GT(out.at(5, 5).w, 0.2f);
}

TEST(VxGrid, SingularTransformGivesNothing)
{
    EXPECT_FALSE(gridAt(vxagenttest::scaling(0.0, 1.0)));
    VxGrid grid;
    EXPECT_TRUE(grid.filteredEdges());
    grid.setGeom(50, 10);
    EXPECT_EQ(grid.majorSpacing, 50);
    EXPECT_EQ(grid.minorSpacing, 10);
}

class VxGridGL : public plexa::test::GLContextTest {};

TEST_F(VxGridGL, ProgramMatchesTheTilePath)
{
    Matrix pixel = vxagenttest::translation(40, 30) * vxagenttest::rotationZ(20) * vxagenttest::scaling(0.3, 0.3);
    pixel[3][0] = 0.0005; // some perspective
    for (int plane = 0; plane < 3; ++plane) {
        NBRef<NBNode> node = gridAt(pixel, plane);
        ASSERT_TRUE(node);
        const NBRect r = NBRectMake4i(-20, -20, 140, 100);
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        EXPECT_LE(maxDifference(renderPixels(gl.get(), node.get(), r), renderPixelsCPU(node.get(), r)), 1e-3f) << plane;
        EXPECT_GE(gl->GetLastStats().programPages, 1);
    }
}

} // namespace
