#include <nimbrel/nodes/NBGLNode.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include "../NBTestSupport.h"

namespace nbglnode_test {

using nbtest::Image;

TEST(NBGLNode, QuadOfTwoTrianglesCoversEachPixelOnce)
{
    NBRef<NBGLNode> g = NBMakeRef<NBGLNode>();
    g->nbglClear();
    g->nblColor4f(0.5f, 0.25f, 0, 0.5f);
    const float quad[8] = {2, 3, 12, 3, 2, 13, 12, 13};
    g->nbglVertexArray(2, quad, 4);
    g->nbglDrawArrays(NBGLNode::kTriangleStrip, 0, 4);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    EXPECT_EQ(r->GetDOD(g.get()), NBRectMake4i(2, 3, 12, 13));
    const Image out = nbtest::render(g.get(), NBRectMake4i(0, 0, 16, 16));
    EXPECT_EQ(nbtest::maxError(out, [](int x, int y) {
                  return x >= 2 && x < 12 && y >= 3 && y < 13 ? NBVec4f{0.5f, 0.25f, 0, 0.5f} : NBVec4f{};
              }),
              0.0f);
}

TEST(NBGLNode, TexturedTrianglesAndPolygons)
{
    // A textured quad drawn with indexed triangles maps the texture 1:1.
    const Image tex = nbtest::randomImage(NBRectMake4i(0, 0, 8, 8), 61, 0);
    NBRef<NBGLNode> g = NBMakeRef<NBGLNode>();
    g->SetInput(0, nbtest::source(tex));
    g->nbglEnable(NBGLNode::kTextureRectangle);
    g->nbglTexParameteri(NBGLNode::kTextureRectangle, NBGLNode::kMinFilter, NBGLNode::kNearest);
    const float v[8] = {10, 10, 18, 10, 18, 18, 10, 18};
    const float t[8] = {0, 0, 8, 0, 8, 8, 0, 8};
    g->nbglVertexArray(2, v, 4);
    g->nbglTexCoordArray(2, t, 4);
    const unsigned idx[6] = {0, 1, 2, 0, 2, 3};
    g->nbglDrawElements(NBGLNode::kTriangles, idx, 6);
    const Image out = nbtest::render(g.get(), NBRectMake4i(8, 8, 20, 20));
    EXPECT_LE(nbtest::maxError(out, [&](int x, int y) {
                  return x >= 10 && x < 18 && y >= 10 && y < 18 ? tex.at(x - 10, y - 10) : NBVec4f{};
              }),
              1e-6f);

    // A concave polygon (an L) by non-zero winding, additively over its input.
    NBRef<NBGLNode> p = NBMakeRef<NBGLNode>();
    p->SetInput(0, NBMakeRef<NBSolidColor>(0.1f, 0.1f, 0.1f, 0.1f));
    p->enableInplaceBlending();
    p->setBlendMode(3);
    p->nblColor4f(0.2f, 0.2f, 0.2f, 0.2f);
    p->nblBegin(NBGLNode::kPolygon);
    for (auto [x, y] : {std::pair{0.f, 0.f}, {6.f, 0.f}, {6.f, 2.f}, {2.f, 2.f}, {2.f, 6.f}, {0.f, 6.f}})
        p->nblVertex2f(x, y);
    p->nblEnd();
    const Image l = nbtest::render(p.get(), NBRectMake4i(0, 0, 8, 8));
    EXPECT_LE(nbtest::maxError(l, [](int x, int y) {
                  const bool in = (x < 6 && y < 2) || (x < 2 && y < 6);
                  const float v = in ? 0.3f : 0.1f;
                  return NBVec4f{v, v, v, v};
              }),
              1e-6f);
}

TEST(NBGLNode, FragmentNodeFillsThePrimitives)
{
    NBRef<NBGLNode> g = NBMakeRef<NBGLNode>();
    NBRef<NBNode> fill = NBMakeRef<NBSolidColor>(0.0f, 1.0f, 0.0f, 1.0f);
    g->addFragmentShader(fill.get());
    EXPECT_EQ(g->setActiveShaderParameter(0, 0.0f, 0.5f, 0.0f, 0.5f), 1);
    g->nblBegin(NBGLNode::kTriangles);
    g->nblVertex2f(0, 0);
    g->nblVertex2f(4, 0);
    g->nblVertex2f(0, 4);
    g->nblEnd();
    const Image out = nbtest::render(g.get(), NBRectMake4i(0, 0, 4, 4));
    EXPECT_EQ(out.at(0, 0).y, 0.5f);
    EXPECT_EQ(out.at(3, 3).w, 0.0f);
}

} // namespace nbglnode_test
