// Full-height field combining: rows alternate between the inputs at the
// same position, whatever row a tile starts on; GL against the tile path.

#include "../../../Vantrix/VxNodeTestSupport.h"

#include <Talvex/RenderEngine/Nodes/NbcCombineFullHeightFields.h>

#include <support/GLTestContext.h>

namespace {

using namespace vxnodetest;

TEST(NbcCombineFullHeightFields, OddRowsFromInputZeroEvenRowsFromInputOne)
{
    // Both inputs have the full output height, and different seeds make a row taken from the wrong
    // one visible.
    Pixels a = randomPixels(NBRectMake4i(0, 0, 5, 7), 1);
    Pixels b = randomPixels(NBRectMake4i(0, 0, 5, 7), 2);
    NBRef<NbcCombineFullHeightFields> n = NBMakeRef<NbcCombineFullHeightFields>();
    n->SetInput(0, sourceOf(a));
    n->SetInput(1, sourceOf(b));
    // Rectangles starting on an even and on an odd row.
    for (const NBRect r : {NBRectMake4i(0, 0, 5, 7), NBRectMake4i(1, 1, 4, 6)}) {
        const Pixels out = renderPixelsCPU(n.get(), r);
        // y is the absolute row. The second rectangle starts at y = 1, which must come from input
        // 0; a parity counted from the rectangle's own first row would take it from input 1.
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                ASSERT_EQ(px(out.at(x, y)), px(y % 2 == 1 ? a.at(x, y) : b.at(x, y))) << x << ", " << y;
    }
    float out[4];
    // There is nothing to set on this node, so even index 0 is refused.
    EXPECT_EQ(n->SetParameter(0, 1, 1, 1, 1), -1);
    EXPECT_EQ(n->GetParameter(0, out), -1);
    // Rows keep their positions, so an input's rectangle passes through unchanged, without the
    // doubling that half-height fields need.
    EXPECT_EQ(n->GetDOD(nullptr, 1, NBRectMake4i(0, 0, 3, 3)), NBRectMake4i(0, 0, 3, 3));
    EXPECT_EQ(n->GetROI(nullptr, 2, NBRectMake4i(0, 0, 3, 3)), NBRectNull());
    expectProgramText(*n);
}

class NbcCombineFullHeightFieldsGL : public plexa::test::GLContextTest {};

TEST_F(NbcCombineFullHeightFieldsGL, ProgramMatchesTheTilePath)
{
    Pixels a = randomPixels(NBRectMake4i(0, 0, 40, 30), 5);
    Pixels b = randomPixels(NBRectMake4i(0, 0, 40, 30), 6);
    NBRef<NbcCombineFullHeightFields> n = NBMakeRef<NbcCombineFullHeightFields>();
    n->SetInput(0, sourceOf(a));
    n->SetInput(1, sourceOf(b));
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    // The second rectangle starts on odd row 3 and trims every side, so the program has to keep
    // the parity away from the origin as well.
    for (const NBRect r : {NBRectMake4i(0, 0, 40, 30), NBRectMake4i(2, 3, 37, 28)}) {
        EXPECT_LE(maxDifference(renderPixels(gl.get(), n.get(), r), renderPixelsCPU(n.get(), r)), 1e-3f);
        // Confirms that the GL render just compared went through a program.
        EXPECT_GE(gl->GetLastStats().programPages, 1);
    }
}

} // namespace
