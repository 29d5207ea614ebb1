// The drawing node on both renderers against one expectation each: the CPU
// replay (its tile path) and the GL replay (drawn into the page, never
// through the tile path unless the test says so).

#include <nimbrel/nodes/NBGLNode.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include "../gl/NBGLTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace nbglnode_test {

using nbtest::Image;

enum class Path { kCPU, kGL };

class NBGLNodeTest : public plexa::test::GLContextTest, public ::testing::WithParamInterface<Path> {
protected:
    /// Renders on the path under test; on GL also expects how many pages
    /// took the tile path (none unless said).
    Image draw(NBNode* node, NBRect rect, int tilePathPages = 0, int pageSide = 0)
    {
        if (GetParam() == Path::kCPU)
            return nbtest::render(node, rect);
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
        if (pageSide > 0)
            gl->SetOption(kNBOptionPageSize, pageSide);
        const Image out = nbtest::renderGL(node, rect, gl.get());
        EXPECT_EQ(gl->GetLastStats().tilePathPages, tilePathPages) << "pages through the tile path";
        return out;
    }
};

INSTANTIATE_TEST_SUITE_P(Renderers, NBGLNodeTest, ::testing::Values(Path::kCPU, Path::kGL),
                         [](const auto& info) { return info.param == Path::kCPU ? "CPU" : "GL"; });

using Contour = std::vector<std::pair<double, double>>;

// The test's own count: the winding number of the contour around the pixel
// centre moved right by a hair and down by a far smaller one, so that a
// centre exactly on an edge counts as inside for the edges on its left and
// above it, and outside for those on its right and below.
int windingAt(const Contour& c, int x, int y)
{
    const double px = x + 0.5 + 1e-4, py = y + 0.5 + 1e-8;
    int w = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const auto [ax, ay] = c[i];
        const auto [bx, by] = c[(i + 1) % c.size()];
        const double side = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        if (ay <= py && by > py && side > 0)
            ++w;
        else if (ay > py && by <= py && side < 0)
            --w;
    }
    return w;
}

NBRef<NBGLNode> polygon(const Contour& c, const NBVec4f& colour)
{
    NBRef<NBGLNode> g = NBMakeRef<NBGLNode>();
    g->nbglClear();
    g->nblColor4f(colour.x, colour.y, colour.z, colour.w);
    g->nblBegin(NBGLNode::kPolygon);
    for (const auto& [x, y] : c)
        g->nblVertex2f(static_cast<float>(x), static_cast<float>(y));
    g->nblEnd();
    return g;
}

TEST_P(NBGLNodeTest, QuadOfTwoTrianglesCoversEachPixelOnce)
{
    NBRef<NBGLNode> g = NBMakeRef<NBGLNode>();
    g->nbglClear();
    g->nblColor4f(0.5f, 0.25f, 0, 0.5f);
    const float quad[8] = {2, 3, 12, 3, 2, 13, 12, 13};
    g->nbglVertexArray(2, quad, 4);
    g->nbglDrawArrays(NBGLNode::kTriangleStrip, 0, 4);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    EXPECT_EQ(r->GetDOD(g.get()), NBRectMake4i(2, 3, 12, 13));
    const Image out = draw(g.get(), NBRectMake4i(0, 0, 16, 16));
    EXPECT_EQ(nbtest::maxError(out, [](int x, int y) {
                  return x >= 2 && x < 12 && y >= 3 && y < 13 ? NBVec4f{0.5f, 0.25f, 0, 0.5f} : NBVec4f{};
              }),
              0.0f);
}

TEST_P(NBGLNodeTest, TexturedTrianglesMapTheirInput)
{
    // Indexed triangles in rectangle coordinates map the texture 1:1
    // (nearest), and a quad in normalised coordinates spans the input's
    // domain (linear: texel centres fall on pixel centres).
    const Image tex = nbtest::randomImage(NBRectMake4i(0, 0, 8, 8), 61, 0);
    const float v[8] = {10, 10, 18, 10, 18, 18, 10, 18};
    const unsigned idx[6] = {0, 1, 2, 0, 2, 3};
    for (const bool rectangle : {true, false}) {
        SCOPED_TRACE(rectangle ? "rectangle coordinates" : "normalised coordinates");
        NBRef<NBGLNode> g = NBMakeRef<NBGLNode>();
        g->SetInput(0, nbtest::source(tex));
        g->nbglEnable(rectangle ? NBGLNode::kTextureRectangle : NBGLNode::kTexture);
        g->nbglTexParameteri(rectangle ? NBGLNode::kTextureRectangle : NBGLNode::kTexture, NBGLNode::kMinFilter,
                             rectangle ? NBGLNode::kNearest : NBGLNode::kLinear);
        const float n = rectangle ? 8.0f : 1.0f;
        const float t[8] = {0, 0, n, 0, n, n, 0, n};
        g->nbglVertexArray(2, v, 4);
        g->nbglTexCoordArray(2, t, 4);
        g->nbglDrawElements(NBGLNode::kTriangles, idx, 6);
        const Image out = draw(g.get(), NBRectMake4i(8, 8, 20, 20));
        EXPECT_LE(nbtest::maxError(out, [&](int x, int y) {
                      return x >= 10 && x < 18 && y >= 10 && y < 18 ? tex.at(x - 10, y - 10) : NBVec4f{};
                  }),
                  1e-6f);
    }
}

TEST_P(NBGLNodeTest, InPlaceBlendingOverAndMaximum)
{
    // A concave polygon (an L) over its input: premultiplied over, and with
    // blend mode 3 the larger value of each component.
    for (const int mode : {0, 3}) {
        SCOPED_TRACE(mode);
        NBRef<NBGLNode> p = NBMakeRef<NBGLNode>();
        p->SetInput(0, NBMakeRef<NBSolidColor>(0.1f, 0.2f, 0.3f, 0.4f));
        p->enableInplaceBlending();
        p->setBlendMode(mode);
        p->nblColor4f(0.2f, 0.1f, 0.05f, 0.5f);
        p->nblBegin(NBGLNode::kPolygon);
        for (auto [x, y] : {std::pair{0.f, 0.f}, {6.f, 0.f}, {6.f, 2.f}, {2.f, 2.f}, {2.f, 6.f}, {0.f, 6.f}})
            p->nblVertex2f(x, y);
        p->nblEnd();
        const Image l = draw(p.get(), NBRectMake4i(0, 0, 8, 8));
        const NBVec4f bg{0.1f, 0.2f, 0.3f, 0.4f};
        const NBVec4f in = mode == 3 ? NBVec4f{0.2f, 0.2f, 0.3f, 0.5f}
                                     : NBVec4f{0.2f + 0.05f, 0.1f + 0.1f, 0.05f + 0.15f, 0.5f + 0.2f};
        EXPECT_LE(nbtest::maxError(l, [&](int x, int y) {
                      return (x < 6 && y < 2) || (x < 2 && y < 6) ? in : bg;
                  }),
                  1e-6f);
    }
}

TEST_P(NBGLNodeTest, FragmentNodeFillsThePrimitives)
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
    const Image out = draw(g.get(), NBRectMake4i(0, 0, 4, 4));
    EXPECT_EQ(out.at(0, 0).y, 0.5f);
    EXPECT_EQ(out.at(0, 0).w, 0.5f);
    EXPECT_EQ(out.at(3, 3).w, 0.0f);
}

TEST_P(NBGLNodeTest, VertexColoursAreInterpolatedAtPixelCentres)
{
    const float xy[6] = {1, 1, 15, 2, 3, 14};
    const float rgba[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "drawn by indices" : "drawn from the arrays");
        NBRef<NBGLNode> g = NBMakeRef<NBGLNode>();
        g->nbglEnableClientState(NBGLNode::kVertexArray);
        g->nbglEnableClientState(NBGLNode::kColorArray);
        g->nbglVertexArray(2, xy, 3);
        g->nbglColorArray(rgba, 3);
        const unsigned indices[3] = {0, 1, 2};
        if (indexed)
            g->nbglDrawElements(NBGLNode::kTriangles, indices, 3);
        else
            g->nbglDrawArrays(NBGLNode::kTriangles, 0, 3);
        const Image out = draw(g.get(), NBRectMake4i(0, 0, 16, 16));
        const Contour tri{{1, 1}, {15, 2}, {3, 14}};
        const double area = (15.0 - 1) * (14 - 1) - (2.0 - 1) * (3 - 1);
        EXPECT_LE(nbtest::maxError(out, [&](int x, int y) {
                      if (windingAt(tri, x, y) == 0)
                          return NBVec4f{};
                      const double px = x + 0.5, py = y + 0.5;
                      const double b = ((px - 1) * (14 - 1) - (py - 1) * (3 - 1)) / area;
                      const double c = ((15.0 - 1) * (py - 1) - (2.0 - 1) * (px - 1)) / area;
                      return NBVec4f{static_cast<float>(1 - b - c), static_cast<float>(b), static_cast<float>(c), 1.0f};
                  }),
                  1e-5f);
    }
}

TEST_P(NBGLNodeTest, OverlappingTrianglesOfOnePrimitiveDrawTheFirstOnly)
{
    // One call, two overlapping half-transparent triangles: where both
    // cover a pixel only the first one is blended.
    const float xy[12] = {0, 0, 12, 0, 0, 12, 4, 4, 16, 4, 4, 16};
    const float rgba[24] = {0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0.5f,
                            0, 0.5f, 0, 0.5f, 0, 0.5f, 0, 0.5f, 0, 0.5f, 0, 0.5f};
    NBRef<NBGLNode> g = NBMakeRef<NBGLNode>();
    g->nbglVertexArray(2, xy, 6);
    g->nbglColorArray(rgba, 6);
    g->nbglDrawArrays(NBGLNode::kTriangles, 0, 6);
    const Image out = draw(g.get(), NBRectMake4i(0, 0, 16, 16));
    const Contour first{{0, 0}, {12, 0}, {0, 12}}, second{{4, 4}, {16, 4}, {4, 16}};
    EXPECT_EQ(nbtest::maxError(out, [&](int x, int y) {
                  if (windingAt(first, x, y) != 0)
                      return NBVec4f{0.5f, 0, 0, 0.5f};
                  return windingAt(second, x, y) != 0 ? NBVec4f{0, 0.5f, 0, 0.5f} : NBVec4f{};
              }),
              0.0f);
}

TEST_P(NBGLNodeTest, PolygonsCoverThePixelsTheirWindingCountGives)
{
    Contour star; // five points, concave between them
    for (int k = 0; k < 10; ++k) {
        const double a = k * std::numbers::pi / 5 - std::numbers::pi / 2;
        const double r = k % 2 ? 4.3 : 11.2;
        star.emplace_back(16.37 + r * std::cos(a), 15.81 + r * std::sin(a));
    }
    // A pentagram drawn in one stroke crosses itself: its centre is wound twice.
    Contour pentagram;
    for (int k = 0; k < 5; ++k) {
        const double a = k * 4 * std::numbers::pi / 5 - std::numbers::pi / 2 + 0.05;
        pentagram.emplace_back(15.9 + 12.6 * std::cos(a), 16.2 + 12.6 * std::sin(a));
    }
    // A contour that runs round a square twice, the second time larger, and
    // a loop that turns back on itself (winding -1 and +1 parts).
    const Contour twice{{4.2, 4.3}, {20.1, 4.3}, {20.1, 20.4}, {4.2, 20.4}, {4.2, 4.3},
                        {2.6, 2.7}, {27.3, 2.7}, {27.3, 27.1}, {2.6, 27.1}, {2.6, 2.7}};
    const Contour figureEight{{3.3, 3.1}, {28.7, 28.9}, {28.7, 3.1}, {3.3, 28.9}};
    // Edges through pixel centres: every vertex on a centre, the slopes 0,
    // infinite, 1 and 1/2.
    const Contour centres{{2.5, 2.5}, {26.5, 2.5}, {26.5, 14.5}, {14.5, 26.5}, {2.5, 26.5}, {14.5, 14.5}};
    const Contour triangle{{3.5, 3.5}, {27.5, 15.5}, {9.5, 27.5}};
    // Far larger than the largest viewport, so GL clips it: one edge crosses
    // the page (a fifth of a pixel or more from every centre; beyond the
    // largest viewport a centre exactly on an edge may go either way).
    const Contour huge{{-60000.5, -59997.7}, {60000.5, 60003.3}, {-60000.5, 60003.3}};
    for (const auto& [name, contour] : std::vector<std::pair<const char*, Contour>>{{"concave star", star},
                                                                              {"pentagram", pentagram},
                                                                              {"twice round", twice},
                                                                              {"figure of eight", figureEight},
                                                                              {"edges through centres", centres},
                                                                              {"triangle through centres", triangle},
                                                                              {"far larger than the page", huge}}) {
        SCOPED_TRACE(name);
        const Contour& c = contour;
        const NBVec4f colour{0.25f, 0.5f, 0.75f, 1.0f};
        NBRef<NBGLNode> g = polygon(c, colour);
        const Image out = draw(g.get(), NBRectMake4i(0, 0, 32, 32));
        int wrong = 0, covered = 0;
        std::string map;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const bool in = windingAt(c, x, y) != 0;
                const bool got = out.at(x, y).w > 0.5f;
                covered += in;
                wrong += in != got;
                map += in == got ? (in ? '#' : '.') : (got ? '+' : '-');
            }
            map += '\n';
        }
        EXPECT_GT(covered, 50);
        EXPECT_EQ(wrong, 0) << "+ drawn, - missing:\n" << map;
        EXPECT_LE(nbtest::maxError(out, [&](int x, int y) { return windingAt(c, x, y) ? colour : NBVec4f{}; }), 0.0f);
    }
}

TEST_P(NBGLNodeTest, TrianglesSharingEdgesThroughCentresDrawEachPixelOnce)
{
    // A fan and a separate triangle, all edges through pixel centres, each
    // blended over: a pixel drawn twice would show 0.4375 instead of 0.25.
    const std::array<Contour, 4> parts = {Contour{{4.5, 4.5}, {20.5, 4.5}, {12.5, 12.5}},
                                          Contour{{4.5, 4.5}, {12.5, 12.5}, {4.5, 20.5}},
                                          Contour{{20.5, 4.5}, {20.5, 20.5}, {12.5, 12.5}},
                                          Contour{{4.5, 20.5}, {12.5, 12.5}, {20.5, 20.5}}};
    NBRef<NBGLNode> g = NBMakeRef<NBGLNode>();
    g->SetInput(0, NBMakeRef<NBSolidColor>(0.0f, 0.0f, 0.0f, 0.0f));
    g->enableInplaceBlending();
    g->nblColor4f(0.25f, 0.25f, 0.25f, 0.25f);
    for (const Contour& c : parts) {
        g->nblBegin(NBGLNode::kTriangles);
        for (const auto& [x, y] : c)
            g->nblVertex2f(static_cast<float>(x), static_cast<float>(y));
        g->nblEnd();
    }
    const Image out = draw(g.get(), NBRectMake4i(0, 0, 24, 24));
    EXPECT_EQ(nbtest::maxError(out, [&](int x, int y) {
                  int n = 0;
                  for (const Contour& c : parts)
                      n += windingAt(c, x, y) != 0;
                  float v = 0.0f;
                  for (int k = 0; k < n; ++k)
                      v = 0.25f + v * 0.75f;
                  return NBVec4f{v, v, v, v};
              }),
              0.0f);
    int inside = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            inside += out.at(x, y).w == 0.25f;
    EXPECT_EQ(inside, 16 * 16) << "the square from 4.5 to 20.5 holds 16 x 16 centres, its edges counted once";
}

// A fragment program: the colour times input 1 at the coordinate set,
// bilinear, times parameter 0.
class Tint : public NBNode, public NBGLFragmentProgram {
public:
    explicit Tint(bool glsl) : NBNode(0, 1), _glsl(glsl) { InitParameter(0, 0.5f, 0, 0, 0); }
    NBVec4f Shade(const NBTile& tile, int, int, float s, float t, const NBVec4f& c) const override
    {
        // Bilinear between texel centres, transparent beyond the input.
        const double u = s - 0.5, v = t - 0.5;
        const int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
        const float fx = static_cast<float>(u - i), fy = static_cast<float>(v - j);
        NBVec4f acc{};
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const NBVec4f p = tile.InputPixel(1, i + dx, j + dy);
                const float w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
                acc = NBVec4f{acc.x + p.x * w, acc.y + p.y * w, acc.z + p.z * w, acc.w + p.w * w};
            }
        const float k = Param(0).x;
        return NBVec4f{c.x * acc.x * k, c.y * acc.y * k, c.z * acc.z * k, c.w * acc.w * k};
    }
    const char* ShadeGLSL() const override
    {
        return _glsl ? "vec4 nb_shade(vec2 pixel, vec2 st, vec4 colour)\n"
                       "{\n"
                       "    return colour * nb_bilinear(nb_Texture1, nb_Slot1, st) * nb_Param0.x;\n"
                       "}\n"
                     : nullptr;
    }
    int RenderTile(NBTile* tile) override
    {
        for (int y = tile->rect.y0; y < tile->rect.y1; ++y)
            std::fill(tile->OutputRow(y), tile->OutputRow(y) + tile->rect.Width(), NBVec4f{});
        return 0;
    }
    NBRect GetDOD(NBRenderer*, int, NBRect) override { return NBRectNull(); }
    NBRect GetROI(NBRenderer*, int, NBRect) override { return NBRectNull(); }
    const char* GetClassName() const override { return "NBGLNodeTestTint"; }

private:
    bool _glsl;
};

TEST_P(NBGLNodeTest, FragmentProgramsShadeInGLSLOrTakeTheTilePath)
{
    const Image tex = nbtest::randomImage(NBRectMake4i(3, 2, 13, 11), 7, 0);
    // The expectation: the program's own Shade, run in the test.
    NBTile tile;
    tile.numInputs = 2;
    tile.input[1] = tex.px.data();
    tile.inputStride[1] = tex.rect.Width();
    tile.inputRect[1] = tex.rect;
    tile.rect = tex.rect;
    const Tint reference(false);
    const Contour quad{{1, 1}, {15, 1}, {15, 13}, {1, 13}};
    for (const bool glsl : {true, false}) {
        SCOPED_TRACE(glsl ? "with GLSL" : "without GLSL");
        NBRef<NBGLNode> g = NBMakeRef<NBGLNode>();
        g->SetInput(1, nbtest::source(tex));
        g->addFragmentShader(NBMakeRef<Tint>(glsl).get());
        g->setActiveShaderParameter(0, 0.75f, 0, 0, 0);
        // Coordinates: the pixel position turned a little and moved.
        const float xy[8] = {1, 1, 15, 1, 15, 13, 1, 13};
        float st[8];
        for (int k = 0; k < 4; ++k) {
            st[2 * k] = 0.9f * xy[2 * k] + 0.2f * xy[2 * k + 1] + 0.3f;
            st[2 * k + 1] = -0.1f * xy[2 * k] + 0.8f * xy[2 * k + 1] + 1.1f;
        }
        g->nbglVertexArray(2, xy, 4);
        g->nbglTexCoordArray(2, st, 4);
        g->nbglDrawArrays(NBGLNode::kTriangleFan, 0, 4);
        const Image out = draw(g.get(), NBRectMake4i(0, 0, 16, 14), glsl ? 0 : 1);
        EXPECT_LE(nbtest::maxError(out, [&](int x, int y) {
                      if (windingAt(quad, x, y) == 0)
                          return NBVec4f{};
                      const float px = x + 0.5f, py = y + 0.5f;
                      const NBVec4f c = reference.Shade(tile, x, y, 0.9f * px + 0.2f * py + 0.3f,
                                                        -0.1f * px + 0.8f * py + 1.1f, NBVec4f{1, 1, 1, 1});
                      return NBVec4f{c.x * 1.5f, c.y * 1.5f, c.z * 1.5f, c.w * 1.5f};
                  }),
                  2e-5f);
    }
}

TEST_P(NBGLNodeTest, PagesSplitIntoTilesDrawTheSamePixels)
{
    // With pages of at most 64 pixels a side the primitives cross seams.
    Contour star;
    for (int k = 0; k < 14; ++k) {
        const double a = k * std::numbers::pi / 7;
        const double r = k % 2 ? 40.3 : 95.7;
        star.emplace_back(150.2 + r * std::cos(a), 100.4 + r * std::sin(a));
    }
    NBRef<NBGLNode> g = polygon(star, NBVec4f{0.5f, 0.25f, 0.125f, 0.5f});
    g->nblBegin(NBGLNode::kTriangles);
    g->nblColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    for (auto [x, y] : {std::pair{10.f, 190.f}, {290.f, 150.f}, {60.f, 20.f}})
        g->nblVertex2f(x, y);
    g->nblEnd();
    const Image out = draw(g.get(), NBRectMake4i(0, 0, 300, 200), 0, 64);
    const Image whole = nbtest::render(g.get(), NBRectMake4i(0, 0, 300, 200));
    EXPECT_LE(nbtest::maxError(out, whole), 1e-6f) << nbtest::worstPixel(out, whole);
    EXPECT_GT(out.at(150, 100).w, 0.5f);
}

// A fragment program writing its coordinate set as the colour.
class Coordinates : public NBNode, public NBGLFragmentProgram {
public:
    Coordinates() : NBNode(0, 1) {}
    NBVec4f Shade(const NBTile&, int, int, float s, float t, const NBVec4f&) const override
    {
        return NBVec4f{s, t, 0, 1};
    }
    const char* ShadeGLSL() const override
    {
        return "vec4 nb_shade(vec2 pixel, vec2 st, vec4 colour) { return vec4(st, 0.0, 1.0); }\n";
    }
    int RenderTile(NBTile* tile) override
    {
        for (int y = tile->rect.y0; y < tile->rect.y1; ++y)
            std::fill(tile->OutputRow(y), tile->OutputRow(y) + tile->rect.Width(), NBVec4f{});
        return 0;
    }
    NBRect GetDOD(NBRenderer*, int, NBRect) override { return NBRectNull(); }
    NBRect GetROI(NBRenderer*, int, NBRect) override { return NBRectNull(); }
    const char* GetClassName() const override { return "NBGLNodeTestCoordinates"; }
};

TEST_P(NBGLNodeTest, PerspectiveVerticesInterpolateInTheirOwnPlane)
{
    // A triangle (0, 0), (10, 0), (0, 10) with red, green and blue corners
    // under a modelview with perspective: x' = (20x + 3)/w, y' = (18y + 2)/w,
    // w = 1 + 0.05x + 0.02y. Each pixel centre is taken back into the
    // triangle's plane by solving that map, and its colour there is the
    // plane's own linear mix of the corners.
    const float m[16] = {20, 0, 0, 0.05f, 0, 18, 0, 0.02f, 0, 0, 1, 0, 3, 2, 0, 1};
    NBRef<NBGLNode> g = NBMakeRef<NBGLNode>();
    g->nbglMatrixMode(NBGLNode::kModelView);
    g->nbglLoadMatrixf(m);
    const float xyz[9] = {0, 0, 0, 10, 0, 0, 0, 10, 0};
    const float rgba[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    g->nbglVertexArray(3, xyz, 3);
    g->nbglColorArray(rgba, 3);
    g->nbglDrawArrays(NBGLNode::kTriangles, 0, 3);
    const Contour mapped{{3, 2}, {203.0 / 1.5, 2.0 / 1.5}, {3.0 / 1.2, 182.0 / 1.2}};
    const Image out = draw(g.get(), NBRectMake4i(0, 0, 140, 155));
    EXPECT_LE(nbtest::maxError(out, [&](int x, int y) {
                  if (windingAt(mapped, x, y) == 0)
                      return NBVec4f{};
                  const double px = x + 0.5, py = y + 0.5;
                  // (20 − 0.05 px) u − 0.02 px v = px − 3; −0.05 py u + (18 − 0.02 py) v = py − 2.
                  const double a = 20 - 0.05 * px, b = -0.02 * px, c = -0.05 * py, d = 18 - 0.02 * py;
                  const double det = a * d - b * c;
                  const double u = ((px - 3) * d - b * (py - 2)) / det, v = (a * (py - 2) - c * (px - 3)) / det;
                  return NBVec4f{static_cast<float>(1 - u / 10 - v / 10), static_cast<float>(u / 10),
                                 static_cast<float>(v / 10), 1.0f};
              }),
              2e-4f);
}

TEST_P(NBGLNodeTest, ProjectiveCoordinatesAreDividedByQAtEachPixel)
{
    // Four-component vertices (x·w, y·w, 0, w) land on (x, y); coordinates
    // (s·w, t·w, 0, w) weighed by 1/w and divided by their q come out as
    // the page's linear mix of (s, t), whatever the w of each corner.
    const float w[3] = {1, 2, 4};
    const float px[3][2] = {{2, 2}, {30, 4}, {6, 28}};
    const float st[3][2] = {{0.1f, 0.2f}, {0.9f, 0.3f}, {0.4f, 0.8f}};
    float xyzw[12], strq[12];
    for (int k = 0; k < 3; ++k) {
        const float v[4] = {px[k][0] * w[k], px[k][1] * w[k], 0, w[k]};
        const float c[4] = {st[k][0] * w[k], st[k][1] * w[k], 0, w[k]};
        std::copy(v, v + 4, xyzw + 4 * k);
        std::copy(c, c + 4, strq + 4 * k);
    }
    NBRef<NBGLNode> g = NBMakeRef<NBGLNode>();
    g->addFragmentShader(NBMakeRef<Coordinates>().get());
    g->nbglVertexArray(4, xyzw, 3);
    g->nbglTexCoordArray(4, strq, 3);
    g->nbglDrawArrays(NBGLNode::kTriangles, 0, 3);
    const Contour tri{{2, 2}, {30, 4}, {6, 28}};
    const double area = (30.0 - 2) * (28 - 2) - (4.0 - 2) * (6 - 2);
    const Image out = draw(g.get(), NBRectMake4i(0, 0, 32, 32));
    EXPECT_LE(nbtest::maxError(out, [&](int x, int y) {
                  if (windingAt(tri, x, y) == 0)
                      return NBVec4f{};
                  const double qx = x + 0.5, qy = y + 0.5;
                  const double b = ((qx - 2) * (28 - 2) - (qy - 2) * (6 - 2)) / area;
                  const double c = ((30.0 - 2) * (qy - 2) - (4.0 - 2) * (qx - 2)) / area;
                  const double a = 1 - b - c;
                  return NBVec4f{static_cast<float>(a * st[0][0] + b * st[1][0] + c * st[2][0]),
                                 static_cast<float>(a * st[0][1] + b * st[1][1] + c * st[2][1]), 0.0f, 1.0f};
              }),
              2e-5f);
}

// A fragment program writing sets 2 and 3 of its vertices: (set 2's x, set
// 2's y, set 3's z, set 3's w).
class FurtherSets : public NBNode, public NBGLFragmentProgram {
public:
    FurtherSets() : NBNode(0, 1) {}
    NBVec4f Shade(const NBTile&, int, int, float, float, const NBVec4f&) const override { return NBVec4f{}; }
    NBVec4f ShadeSets(const NBTile&, int, int, const NBVec4f* sets, int count, const NBVec4f&) const override
    {
        return count > 3 ? NBVec4f{sets[2].x, sets[2].y, sets[3].z, sets[3].w} : NBVec4f{};
    }
    const char* ShadeGLSL() const override
    {
        return "vec4 nb_shade(vec2 pixel, vec2 st, vec4 colour)\n"
               "{ return vec4(nb_TexCoord2.xy, nb_TexCoord3.zw); }\n";
    }
    int RenderTile(NBTile* tile) override
    {
        for (int y = tile->rect.y0; y < tile->rect.y1; ++y)
            std::fill(tile->OutputRow(y), tile->OutputRow(y) + tile->rect.Width(), NBVec4f{});
        return 0;
    }
    NBRect GetDOD(NBRenderer*, int, NBRect) override { return NBRectNull(); }
    NBRect GetROI(NBRenderer*, int, NBRect) override { return NBRectNull(); }
    const char* GetClassName() const override { return "NBGLNodeTestFurtherSets"; }
};

TEST_P(NBGLNodeTest, FurtherCoordinateSetsReachTheFragmentProgramInterpolated)
{
    // Two triangles of one primitive, the first constant in its sets, the
    // second with a set 2 that varies from corner to corner: a program sees
    // each set as the colour is interpolated, unit numbers given either way.
    NBRef<NBGLNode> g = NBMakeRef<NBGLNode>();
    g->addFragmentShader(NBMakeRef<FurtherSets>().get());
    g->nblBegin(NBGLNode::kTriangles);
    g->nblMultiTexCoord4f(3, 0.0f, 0.0f, 0.25f, 0.5f);
    for (auto [x, y] : {std::pair{2.f, 2.f}, {30.f, 2.f}, {2.f, 30.f}}) {
        g->nblMultiTexCoord4f(NBGLNode::kTexture0 + 2, 0.75f, 0.125f, 0.0f, 1.0f);
        g->nblVertex2f(x, y);
    }
    const float corner[3][2] = {{1, 0}, {0, 1}, {0, 0}};
    const float at[3][2] = {{40, 2}, {60, 2}, {40, 30}};
    for (int k = 0; k < 3; ++k) {
        g->nblMultiTexCoord4f(2, corner[k][0], corner[k][1], 0.0f, 1.0f);
        g->nblVertex2f(at[k][0], at[k][1]);
    }
    g->nblEnd();
    ASSERT_EQ(g->GetPrimitives().size(), 1u);
    EXPECT_EQ(g->GetPrimitives()[0].coordSets, 4);
    const Contour first{{2, 2}, {30, 2}, {2, 30}}, second{{40, 2}, {60, 2}, {40, 30}};
    const Image out = draw(g.get(), NBRectMake4i(0, 0, 64, 32));
    EXPECT_LE(nbtest::maxError(out, [&](int x, int y) {
                  if (windingAt(first, x, y) != 0)
                      return NBVec4f{0.75f, 0.125f, 0.25f, 0.5f};
                  if (windingAt(second, x, y) == 0)
                      return NBVec4f{};
                  // Barycentric weights of the corners (40, 2), (60, 2), (40, 30).
                  const double b = (x + 0.5 - 40) / 20.0, c = (y + 0.5 - 2) / 28.0, a = 1 - b - c;
                  return NBVec4f{static_cast<float>(a), static_cast<float>(b), 0.25f, 0.5f};
              }),
              2e-5f);
}

} // namespace nbglnode_test
