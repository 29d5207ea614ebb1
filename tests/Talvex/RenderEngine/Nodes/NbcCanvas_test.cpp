// The canvas node: its checkerboard, the outside treatment and the soft
// edge on the tile path, the stored forms of its parameters, and the
// program against the tile path.

#include "../../../Vantrix/VxNodeTestSupport.h"

#include <Talvex/RenderEngine/Nodes/NbcCanvas.h>

#include <support/GLTestContext.h>

namespace nbccanvastest {

using namespace vxnodetest;

const NBVec4f kC0{0.2f, 0.2f, 0.2f, 1};
const NBVec4f kC1{0.8f, 0.8f, 0.8f, 1};

Pixels flat(NBRect rect, NBVec4f v)
{
    Pixels p;
    p.rect = rect;
    p.v.assign(static_cast<std::size_t>(rect.Width() * rect.Height()), v);
    return p;
}

/// A canvas over `picture` with the rectangle (0, 0, 40, 30), outside colour
/// (0.1, 0.3, 0.5, k), edge strength `e` and outside opacity `o`.
Pixels canvas(Pixels& picture, NBRect out, float size, float e, float o, float k, NBRenderer* renderer = nullptr)
{
    NBRef<NBNode> source = sourceOf(picture);
    NBRef<NBNode> node = NBMakeRef<NbcCanvas>();
    node->SetParameter(0, kC0.x, kC0.y, kC0.z, kC0.w);
    node->SetParameter(1, kC1.x, kC1.y, kC1.z, kC1.w);
    node->SetParameter(2, 0.1f, 0.3f, 0.5f, k);
    node->SetParameter(3, size, 0, 0, 0);
    node->SetParameter(4, 0, 0, 40, 30);
    node->SetParameter(5, e, 0, 0, 0);
    node->SetParameter(6, o, 0, 0, 0);
    node->SetInput(0, source.get());
    return renderer ? renderPixels(renderer, node.get(), out) : renderPixelsCPU(node.get(), out);
}


TEST(NbcCanvas, SquaresOfHalfThePeriodFromTheRectanglesCorner)
{
    const NBRect out = NBRectMake4i(0, 0, 40, 30);
    Pixels clear = flat(out, NBVec4f{});
    const Pixels c = canvas(clear, out, 20, 1, 1, 0);
    struct Case {
        int x, y;
        NBVec4f expected;
    };
    const Case cases[] = {{1, 1, kC1}, {9, 9, kC1},  {10, 1, kC0}, {19, 1, kC0}, {20, 1, kC1},
                          {1, 10, kC0}, {10, 10, kC1}, {25, 15, kC0}, {35, 25, kC0}};
    for (const Case& k : cases) {
        EXPECT_NEAR(c.at(k.x, k.y).x, k.expected.x, 1e-5) << k.x << "," << k.y;
        EXPECT_EQ(c.at(k.x, k.y).w, 1.0f) << k.x << "," << k.y;
    }
}

TEST(NbcCanvas, OutsideTheRectangleAndOnItsEdge)
{
    const NBRect out = NBRectMake4i(-3, 10, 44, 11);
    Pixels picture = flat(out, NBVec4f{0.25f, 0.25f, 0, 0.5f});
    // o = 0, k = 0: outside is the solid outside colour.
    const Pixels solid = canvas(picture, out, 20, 1, 0, 0);
    for (int x : {-3, -1, 40, 43}) {
        EXPECT_NEAR(solid.at(x, 10).x, 0.1f, 1e-6) << x;
        EXPECT_NEAR(solid.at(x, 10).y, 0.3f, 1e-6) << x;
        EXPECT_NEAR(solid.at(x, 10).z, 0.5f, 1e-6) << x;
        EXPECT_EQ(solid.at(x, 10).w, 1.0f) << x;
    }
    // Inside: the picture over the checker C0 at (1, 10).
    EXPECT_NEAR(solid.at(1, 10).x, 0.25f + 0.2f * 0.5f, 1e-6);
    EXPECT_NEAR(solid.at(1, 10).w, 1.0f, 1e-6);
    // o = 1, k = 0.5: the picture over the colour, pulled halfway to it.
    const Pixels dimmed = canvas(picture, out, 20, 1, 1, 0.5f);
    const float o1 = 0.25f + 0.1f * 0.5f;
    EXPECT_NEAR(dimmed.at(-2, 10).x, o1 + 0.5f * (0.1f - o1), 1e-6);
    // e = 0: the checkerboard carries on outside (C1 in the square left of
    // the corner's C0 neighbour).
    const Pixels off = canvas(picture, out, 20, 0, 0, 0);
    EXPECT_NEAR(off.at(-1, 10).x, 0.25f + 0.8f * 0.5f, 1e-6);
    EXPECT_NEAR(off.at(42, 10).x, 0.25f + 0.2f * 0.5f, 1e-6);

    // A rectangle edge through a pixel centre blends halfway.
    Pixels clear = flat(NBRectMake4i(0, 0, 3, 1), NBVec4f{});
    NBRef<NBNode> source = sourceOf(clear);
    NBRef<NBNode> node = NBMakeRef<NbcCanvas>();
    node->SetParameter(1, 1, 1, 1, 1);
    node->SetParameter(3, 100, 0, 0, 0);
    node->SetParameter(4, 0, -10, 1.5f, 10);
    node->SetParameter(5, 1, 0, 0, 0);
    node->SetInput(0, source.get());
    const Pixels edge = renderPixelsCPU(node.get(), NBRectMake4i(0, 0, 3, 1));
    EXPECT_NEAR(edge.at(0, 0).x, 1.0f, 1e-6) << "a pixel inside";
    EXPECT_NEAR(edge.at(1, 0).x, 0.5f, 1e-6) << "the edge pixel";
    EXPECT_NEAR(edge.at(2, 0).x, 0.0f, 1e-6) << "a pixel outside";
}

TEST(NbcCanvas, SizeAndOpacityKeepTheirValuesAsSet)
{
    NbcCanvas node;
    EXPECT_EQ(node.SetParameter(3, 16, 2, 3, 4), 1);
    EXPECT_EQ(node.ProgramSlot(3).y, 16.0f);
    EXPECT_EQ(node.ProgramSlot(3).z, 0.0f);
    EXPECT_EQ(node.SetParameter(3, 16, 9, 9, 9), 0);
    float raw[4] = {};
    node.GetParameter(3, raw);
    EXPECT_EQ(raw[1], 2.0f);
    EXPECT_EQ(node.SetParameter(6, 0.5f, 0, 0, 0), 1);
    EXPECT_EQ(node.ProgramSlot(6).w, 0.5f);
    EXPECT_EQ(node.SetParameter(7, 0, 0, 0, 0), -1);
    EXPECT_TRUE(NBRectIsNull(node.GetDOD(nullptr, 1, NBRectMake4i(0, 0, 1, 1))));
}

class NbcCanvasGL : public plexa::test::GLContextTest {};

TEST_F(NbcCanvasGL, ProgramMatchesTheTilePath)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    const NBRect out = NBRectMake4i(-5, -4, 47, 35);
    Pixels picture = randomPixels(out, 76);
    NbcCanvas probe;
    expectProgramText(probe);
    for (float e : {0.0f, 1.0f})
        EXPECT_LE(maxDifference(canvas(picture, out, 16, e, 0.4f, 0.3f, gl.get()),
                                canvas(picture, out, 16, e, 0.4f, 0.3f)),
                  1e-3f)
            << "edge " << e;
}

} // namespace nbccanvastest
