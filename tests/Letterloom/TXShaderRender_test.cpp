// The curve shader's glyph source: the values each kind of triangle is drawn
// with, the one-pixel coverage ramp of its function on both renderers, the
// choice between outline and texture (512 pixels, the forcing entry, 360°
// renders, colour glyphs), the supersampling of oblique views with its
// edge-on and millidegree ends, and a 600-pixel title drawn from its
// outlines against FreeType's own rasterisation of the same outlines.

#include "NodeRenderSupport.h"
#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"
#include "support/GoldenUpdate.h"

#include <Letterloom/Nodes/NbcTXCurveRender.h>
#include <Letterloom/TXCoreTextFont.h>
#include <Letterloom/TXCoreTextGlyph.h>
#include <Letterloom/TXGlyphRequest.h>
#include <Letterloom/TXShaderNBNode.h>
#include <Letterloom/TXShaderRender.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Shapes/PTTriangle.h>
#include <Talvex/Shapes/QVQuadraticPath.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>

#include <nimbrel/nodes/NBGLNode.h>

#include <pictora/RSNimbrel.h>

#include <rasterine/Context.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <thread>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace txshaderrender_test {

using Matrix = KWMatrix44Tmpl<double>;

/// Alpha of a node over a rectangle, row by row from y0 (y up).
struct Alpha {
    NBRect rect{};
    std::vector<float> a;
    float at(int x, int y) const
    {
        return a[static_cast<std::size_t>(y - rect.y0) * (rect.x1 - rect.x0) + (x - rect.x0)];
    }
};

Alpha renderAlpha(NBNode* node, NBRect rect, bool cpu)
{
    Alpha out;
    out.rect = rect;
    const std::shared_ptr<KWBitmap> bitmap = txtest::renderLinearFloat(node, rect, cpu);
    if (!bitmap)
        return out;
    for (int y = 0; y < bitmap->getHeight(); ++y)
        for (int x = 0; x < bitmap->getWidth(); ++x)
            out.a.push_back(reinterpret_cast<const float*>(bitmap->getRowAddress(y))[4 * x + 3]);
    return out;
}

QVRenderParams bestQuality(bool cpu)
{
    QVRenderParams params;
    params.setTextRenderQuality(6);
    VxRenderingTechnology technology = params.getRenderingTechnology();
    technology.setSharpText(true);
    technology.setIsCPU(cpu);
    params.setRenderingTechnology(technology);
    return params;
}

Matrix scaleAndMove(double k, double tx = 0.0, double ty = 0.0)
{
    Matrix m;
    m(0, 0) = m(1, 1) = k;
    m(0, 3) = tx;
    m(1, 3) = ty;
    return m;
}

/// k times a map whose projected x and y axes are `angle` radians apart.
Matrix axesApart(double angle, double k)
{
    Matrix m;
    m(0, 0) = k;
    m(0, 1) = k * std::cos(angle);
    m(1, 1) = k * std::sin(angle);
    return m;
}

// --- The values of each triangle ------------------------------------------------------------------

TEST(TXShaderRenderShading, EachKindAndEdgeModeOfTriangle)
{
    struct Case {
        int kind, edgeMode;
        bool neighbourAA;
        bool drawn;
        float curve, sign, aa;
    };
    const Case cases[] = {
        {0, 3, true, true, 1, -1, 0},  // inside: solid
        {0, 4, true, true, 0, -1, 1},  // inside along a straight edge
        {1, 4, true, true, 0, 1, 1},   // a curve triangle on a straight edge
        {1, 3, true, true, 1, -1, 1},  // a curve triangle, control point inside
        {2, 3, true, true, 1, 1, 1},   // a curve triangle, control point outside
        {1, 2, false, true, 1, -1, 1}, // a neighbour's function only with the switch
        {1, 2, true, true, 1, 1, 1},
        {3, 2, true, true, 1, 1, 1},  // outside, carrying a neighbouring curve
        {3, 1, true, true, 1, -1, 1},
        {3, 4, true, true, 0, 1, 1},  // outside along a straight edge
        {3, 3, true, false, 0, 0, 0}, // outside, nothing to carry
        {3, 2, false, false, 0, 0, 0},
        {0, 1, false, true, 1, -1, 0},
    };
    for (const Case& c : cases) {
        const TXShaderRender::Shading s = TXShaderRender::shadingOf(c.kind, c.edgeMode, c.neighbourAA);
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " edge mode " << c.edgeMode << " neighbours "
                                          << c.neighbourAA);
        EXPECT_EQ(s.drawn, c.drawn);
        if (!c.drawn)
            continue;
        EXPECT_EQ(s.curve, c.curve);
        EXPECT_EQ(s.sign, c.sign);
        EXPECT_EQ(s.aa, c.aa);
    }
}

// --- The coverage ramp of drawn triangles -----------------------------------------------------------

class TXShaderRenderCoverage : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Renderers, TXShaderRenderCoverage, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "CPU" : "GL"); });

TEST_P(TXShaderRenderCoverage, HalfOnTheCurveWholeHalfAPixelInsideNoneHalfAPixelOutside)
{
    // One drawn triangle a case over a column of pixels, carrying the sets
    // the curve source gives a vertex. The curve space is scaled by 1/20
    // and moved so that at the column's centre x = 10.5 the curve (the
    // parabola's vertex, or the straight edge) crosses at y = offset: the
    // filled side is below. Pixel centres sit at the offset, half a pixel
    // below and half a pixel above it, and between.
    struct Row {
        float curve;
        double offset; // where the function is 0 on the column
        int y;
        float coverage;
    };
    const Row rows[] = {
        {1, 20.5, 20, 0.5f}, {1, 21.0, 20, 1.0f}, {1, 20.0, 20, 0.0f}, {1, 20.75, 20, 0.75f},
        {0, 20.5, 20, 0.5f}, {0, 21.0, 20, 1.0f}, {0, 20.0, 20, 0.0f}, {0, 20.25, 20, 0.25f},
    };
    for (const Row& r : rows) {
        // u = (x − 10.5)/20 for the curve (0 for the edge), v = (y −
        // offset)/20; with the sign −1, f = (y − offset)/20 along the column
        // for both (u² and u vanish there): one pixel for 1/20, filled below.
        const float k = 1.0f / 20.0f;
        const NBVec4f invx = r.curve > 0 ? NBVec4f{k, 0, 0, -10.5f * k} : NBVec4f{0, 0, 0, 0};
        const NBVec4f invy = NBVec4f{0, k, 0, static_cast<float>(-r.offset) * k};
        const NBVec4f invw{0, 0, 0, 1};
        const float sign = -1.0f;
        NBRef<NBGLNode> node = NBMakeRef<NBGLNode>();
        node->addFragmentShader(NBMakeRef<NbcTXCurveRender>().get());
        node->nbglClear();
        node->nblColor4f(1, 1, 1, 1);
        node->nblBegin(NBGLNode::kTriangles);
        for (auto [x, y] : {std::pair{0.f, 0.f}, {40.f, 0.f}, {10.f, 40.f}}) {
            node->nblMultiTexCoord4f(0, 0, 0, 0, 1);
            node->nblMultiTexCoord4f(1, x, y, 0, 1);
            node->nblMultiTexCoord4f(2, r.curve, sign, 1, 0);
            node->nblMultiTexCoord4f(3, invx.x, invx.y, invx.z, invx.w);
            node->nblMultiTexCoord4f(4, invy.x, invy.y, invy.z, invy.w);
            node->nblMultiTexCoord4f(5, invw.x, invw.y, invw.z, invw.w);
            node->nblVertex2f(x, y);
        }
        node->nblEnd();
        const Alpha a = renderAlpha(node.get(), NBRectMake4i(0, 0, 40, 40), GetParam());
        ASSERT_FALSE(a.a.empty());
        EXPECT_NEAR(a.at(10, r.y), r.coverage, 2e-4f)
            << (r.curve > 0 ? "curve" : "edge") << " crossing at " << r.offset;
    }
}

// --- Oblique views --------------------------------------------------------------------------------

TEST(TXShaderRenderSupersampling, FactorsOfObliqueViews)
{
    const double degree = std::numbers::pi / 180.0;
    struct Case {
        const char* what;
        Matrix m;
        double side;
        int factor;
    };
    Matrix flat; // both axes onto one line: edge-on
    flat(0, 0) = 3;
    flat(0, 1) = 2;
    flat(1, 1) = 0;
    Matrix gone; // the y axis projects onto the origin
    gone(0, 1) = 0;
    gone(1, 1) = 0;
    Matrix behind; // w = 0 at the origin
    behind(3, 3) = 0;
    const Case cases[] = {
        {"a front view", scaleAndMove(2.0, 40, 7), 600, 1},
        {"axes 10 degrees apart", axesApart(10 * degree, 3.0), 600, 2},
        {"axes 170 degrees apart", axesApart(170 * degree, 3.0), 600, 2},
        {"axes 0.1 radians from parallel", axesApart(0.1, 1.0), 600, 5},
        {"axes 0.25 radians apart", axesApart(0.25, 1.0), 600, 2},
        {"axes 0.26 radians apart", axesApart(0.26, 1.0), 600, 1},
        {"a millidegree, capped by the largest side", axesApart(0.001 * degree, 1.0), 600, 27},
        {"a millidegree without a side", axesApart(0.001 * degree, 1.0), 0, 28647},
        {"edge-on", flat, 600, 0},
        {"an axis projected to nothing", gone, 600, 0},
        {"a projection through the eye", behind, 600, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXShaderRender::obliqueSupersampling(c.m, c.side, 16384.0), c.factor) << c.what;
}

// --- The glyph source -----------------------------------------------------------------------------

class TXShaderRenderTest : public txtest::TextLayerFixture {
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context (EGL surfaceless on llvmpipe): " << why;
        layer = laidOutLayer(u"S", "DejaVuSans", 48.0);
        glyph = layer->getTextObjects().front();
    }
    /// The scale under which the glyph's texture is `side` pixels on its
    /// larger side.
    double scaleForSide(TXShaderRender& render, int side)
    {
        auto sideAt = [&](double k) {
            Matrix m = scaleAndMove(k);
            const KWRect<double> b = glyph->getTextureBounds(render.params, false, 1.0, m, false, false);
            return std::max(b.width, b.height);
        };
        double lo = 0.5, hi = 200.0;
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            const double s = sideAt(mid);
            if (s == side)
                return mid;
            (s < side ? lo : hi) = mid;
        }
        ADD_FAILURE() << "no scale gives " << side << " pixels";
        return lo;
    }
    NBRef<NBNode> pull(TXShaderRender& render, const Matrix& m)
    {
        VxRenderParameters parameters;
        VxAgent agent(parameters, &m, true);
        return render.getNimbrel(agent);
    }
    static bool drawnFromOutline(const NBRef<NBNode>& node)
    {
        return node && dynamic_cast<NBGLNode*>(node.get()) &&
               dynamic_cast<NbcTXCurveRender*>(static_cast<NBGLNode*>(node.get())->GetFragment());
    }

    std::unique_ptr<TXTextLayout> layer;
    std::shared_ptr<TXTextObject> glyph;
};

TEST_F(TXShaderRenderTest, TheOutlineDrawsGlyphsOver512Pixels)
{
    TXShaderRender render(glyph, bestQuality(false));
    EXPECT_EQ(render.pixelTransformSupport(VxRenderParameters()), 6);
    const double k511 = scaleForSide(render, 511), k513 = scaleForSide(render, 513);
    EXPECT_FALSE(drawnFromOutline(pull(render, scaleAndMove(k511))));
    EXPECT_TRUE(drawnFromOutline(pull(render, scaleAndMove(k513))));
    EXPECT_NE(render.curveGlyph, nullptr);

    // The forcing entry takes a small glyph down the curve path, whatever
    // its value (here none).
    {
        QVRenderParams params = bestQuality(false);
        params.setParameter(TXShaderRender::kForceCurvePathKey, nullptr);
        TXShaderRender forced(glyph, params);
        EXPECT_TRUE(drawnFromOutline(pull(forced, scaleAndMove(1.0))));
        QVRenderState state = params.getRenderState();
        state.set360(true);
        params.setState(state);
        TXShaderRender forced360(glyph, params);
        EXPECT_TRUE(drawnFromOutline(pull(forced360, scaleAndMove(1.0))));
    }
    // A 360° render, a colour glyph and a stroked outline never take it.
    {
        QVRenderParams params = bestQuality(false);
        QVRenderState state = params.getRenderState();
        state.set360(true);
        params.setState(state);
        TXShaderRender wide(glyph, params);
        EXPECT_FALSE(drawnFromOutline(pull(wide, scaleAndMove(k513))));
        TXShaderRender colour(glyph, bestQuality(false));
        colour.colorGlyph = true;
        EXPECT_FALSE(drawnFromOutline(pull(colour, scaleAndMove(k513))));
        TXShaderRender stroked(glyph, bestQuality(false));
        stroked.strokeOutline = true;
        EXPECT_FALSE(drawnFromOutline(pull(stroked, scaleAndMove(k513))));
    }
}

TEST_F(TXShaderRenderTest, TrianglesArePaintedInTheColourOnlyWhenTheSourceColours)
{
    // As the standard source: its colour (alpha made 1) when it colours the
    // glyph, white under a fill otherwise.
    for (const bool colorize : {true, false}) {
        TXShaderRender render(glyph, bestQuality(false));
        render.color = KWColor(0.25f, 0.5f, 0.75f, 0.5f, KWColorSpaceCache::linearRec709());
        render.colorize = colorize;
        const NBRef<NBNode> node = pull(render, scaleAndMove(scaleForSide(render, 600)));
        ASSERT_TRUE(drawnFromOutline(node));
        const auto& primitives = static_cast<NBGLNode*>(node.get())->GetPrimitives();
        ASSERT_EQ(primitives.size(), 1u);
        EXPECT_EQ(primitives[0].coordSets, 6);
        const NBVec4f c = primitives[0].vertices.front().color;
        const NBVec4f want = colorize ? NBVec4f{0.25f, 0.5f, 0.75f, 1.0f} : NBVec4f{1, 1, 1, 1};
        EXPECT_EQ(c.x, want.x);
        EXPECT_EQ(c.y, want.y);
        EXPECT_EQ(c.z, want.z);
        EXPECT_EQ(c.w, want.w);
    }
}

TEST_F(TXShaderRenderTest, AGlyphWhoseOutlineFailedIsDrawnFromItsTexture)
{
    // The font's glyph for 'Ж', given two paths that defeat the
    // tessellator before anything builds its outline: the large glyph
    // says so once and is drawn from its texture instead.
    std::unique_ptr<TXTextLayout> words = laidOutLayer(u"Ж", "DejaVuSans", 48.0);
    const std::shared_ptr<TXTextObject> zhe = words->getTextObjects().front();
    TXGlyphRequest request;
    TXCoreTextGlyph* g = zhe->getSystemGlyph(kCMTimeZero, &request);
    ASSERT_NE(g, nullptr);
    ASSERT_FALSE(g->isInitialized()) << "no other test of this process draws the glyph";
    auto path = [](std::initializer_list<QVQuadraticSegment> segments) {
        auto* p = new QVQuadraticPath();
        for (const QVQuadraticSegment& s : segments)
            p->append(s);
        return p;
    };
    const KWVector2<float> A(0, 0), B(8.25f, 8), C(-23.9999981f, 24.75f);
    g->addPath(path({QVQuadraticSegment::line(A, B), QVQuadraticSegment::line(B, C), QVQuadraticSegment::line(C, A)}));
    g->addPath(path({QVQuadraticSegment::quadratic({40, 40}, {45, 35}, {50, 40}),
                     QVQuadraticSegment::line({50, 40}, {45, 45}), QVQuadraticSegment::line({45, 45}, {40, 40})}));
    TXShaderRender render(zhe, bestQuality(false));
    const Matrix m = scaleAndMove(20.0);
    VxRenderParameters parameters;
    VxAgent agent(parameters, &m, true);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(render.takesCurvePath(agent));
    const NBRef<NBNode> node = render.getNimbrel(agent);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(node) << "drawn all the same";
    EXPECT_FALSE(drawnFromOutline(node));
    EXPECT_FALSE(g->pathValid.load());
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_NE(printed.find("tesselation an exception; glyph path invalid: "), std::string::npos) << printed;
    EXPECT_FALSE(render.getNimbrelShader(agent)) << "no node from an invalid outline";
}

TEST_F(TXShaderRenderTest, ANodeWithoutTrianglesOnlyClears)
{
    TXShaderRender render(glyph, bestQuality(false));
    render.drawTriangles = false;
    const NBRef<NBNode> node = pull(render, scaleAndMove(scaleForSide(render, 600)));
    ASSERT_TRUE(drawnFromOutline(node));
    EXPECT_TRUE(static_cast<NBGLNode*>(node.get())->ClearsFirst());
    EXPECT_TRUE(static_cast<NBGLNode*>(node.get())->GetPrimitives().empty());
}

TEST_F(TXShaderRenderTest, EachVertexCarriesItsCurvePointItsPixelAndTheWayBackToTheCurve)
{
    // A front view and one whose perspective puts the glyph's right part
    // behind the eye (w = 1 − 0.05 x, x in points): each vertex carries its
    // pixel as set 1 (w 1), its shading as set 2, and rows 0, 1 and 3 of the
    // map from pixels to curve space as sets 3 to 5, which take that pixel
    // back to the vertex's own curve point (set 0). A triangle with a vertex
    // behind the eye is left out, the rest of the glyph drawn.
    Matrix front = scaleAndMove(14.0, 30, 40);
    Matrix behind = front;
    behind(3, 0) = -0.05;
    QVRenderParams params = bestQuality(false);
    params.setParameter(TXShaderRender::kForceCurvePathKey, nullptr);
    for (const bool perspective : {false, true}) {
        SCOPED_TRACE(perspective ? "part behind the eye" : "front view");
        const Matrix& m = perspective ? behind : front;
        TXShaderRender render(glyph, params);
        const NBRef<NBNode> node = pull(render, m);
        ASSERT_TRUE(drawnFromOutline(node));
        ASSERT_NE(render.curveGlyph, nullptr);
        const double c = 48.0 / 1000.0; // the glyph scale: points per path unit
        std::size_t shaded = 0, inFront = 0;
        for (const PTTriangle* t : render.curveGlyph->triangles()) {
            if (!TXShaderRender::shadingOf(t->kind, t->shadingKind, true).drawn)
                continue;
            ++shaded;
            bool visible = true;
            for (const auto& v : t->v)
                visible = visible && m(3, 0) * c * v.x + m(3, 1) * c * v.y + m(3, 3) > 0.0;
            inFront += visible;
        }
        const auto& primitives = static_cast<NBGLNode*>(node.get())->GetPrimitives();
        ASSERT_EQ(primitives.size(), 1u);
        const NBGLNode::Primitive& p = primitives[0];
        ASSERT_EQ(p.coordSets, 6);
        EXPECT_EQ(p.vertices.size(), 3 * inFront);
        if (perspective) {
            EXPECT_GT(inFront, 0u);
            EXPECT_LT(inFront, shaded) << "the glyph reaches behind the eye";
        } else {
            EXPECT_EQ(inFront, shaded);
        }
        ASSERT_EQ(p.sets.size(), 5 * p.vertices.size());
        int wrong = 0;
        for (std::size_t i = 0; i < p.vertices.size(); ++i) {
            const NBGLNode::Vertex& v = p.vertices[i];
            const NBVec4f* s = &p.sets[5 * i]; // sets 1 to 5
            const NBVec4f pixel = s[0];
            wrong += pixel.x != v.x || pixel.y != v.y || pixel.w != 1.0f;
            wrong += (s[1].x != 0 && s[1].x != 1) || std::fabs(s[1].y) != 1 || (s[1].z != 0 && s[1].z != 1) ||
                     s[1].w != 0;
            auto dot = [&](const NBVec4f& r) {
                return double(r.x) * pixel.x + double(r.y) * pixel.y + double(r.z) * pixel.z + double(r.w) * pixel.w;
            };
            const double w = dot(s[4]);
            const double u = dot(s[2]) / w, vv = dot(s[3]) / w;
            const double u0 = v.s / v.q, v0 = v.t / v.q;
            wrong += std::fabs(u - u0) > 1e-3 * std::max(1.0, std::fabs(u0)) ||
                     std::fabs(vv - v0) > 1e-3 * std::max(1.0, std::fabs(v0));
        }
        EXPECT_EQ(wrong, 0) << "of " << p.vertices.size() << " vertices";
    }
}

TEST_F(TXShaderRenderTest, ObliqueViewsAreDrawnFinerAndEdgeOnNotAtAll)
{
    TXShaderRender render(glyph, bestQuality(false));
    VxRenderParameters parameters;
    const double k = scaleForSide(render, 700);
    struct Case {
        const char* what;
        Matrix m;
        int factor;
    };
    const Case cases[] = {
        {"a front view", scaleAndMove(k, 30, 40), 1},
        {"axes 0.1 radians from parallel", axesApart(0.1, k), 5},
        {"axes 10 degrees apart", axesApart(10 * std::numbers::pi / 180, k), 2},
    };
    for (const Case& c : cases) {
        Matrix m = c.m;
        VxAgent agent(parameters, &c.m, true);
        render.fixPixelTransform(agent, &m, parameters);
        Matrix want;
        want(0, 0) = want(1, 1) = c.factor;
        want = want * c.m;
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_NEAR(m(r, col), want(r, col), 1e-9) << c.what << " at " << r << ", " << col;
    }
    // Edge-on: the transform is left, and the pull draws nothing.
    Matrix flat = scaleAndMove(k);
    flat(1, 1) = 0.0;
    flat(0, 1) = k;
    QVRenderParams forcedParams = bestQuality(false);
    forcedParams.setParameter(TXShaderRender::kForceCurvePathKey, nullptr);
    TXShaderRender forced(glyph, forcedParams);
    EXPECT_FALSE(pull(forced, flat)) << "a glyph seen edge-on draws nothing";
}

// --- A 600-pixel title ----------------------------------------------------------------------------

constexpr int kTitleWidth = 1100;
constexpr int kTitleHeight = 760;
constexpr double kTitleSize = 760.0;

struct Placed {
    char16_t character;
    int x, y; // the glyph origin in the frame's pixels, y up
};
const Placed kTitle[] = {{u'S', 40, 170}, {u'g', 560, 170}};

/// FreeType's coverage (0–255) of DejaVu Sans glyphs at a size over a
/// frame, y up.
struct Frame {
    int width, height;
};
std::vector<int> freeTypeGlyphs(TXCoreTextFont& font, const std::vector<Placed>& placed, double size, Frame frame)
{
    std::vector<int> coverage(static_cast<std::size_t>(frame.width) * frame.height, 0);
    const auto [file, index] = textreference::fontFile("DejaVuSans");
    FT_Library library = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    if (file.empty() || FT_New_Face(library, file.c_str(), index, &face) != 0) {
        ADD_FAILURE() << "FreeType cannot read DejaVu Sans";
        FT_Done_FreeType(library);
        return coverage;
    }
    EXPECT_EQ(FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64), 72, 72), 0);
    struct Target {
        std::vector<int>* coverage;
        Frame frame;
    } target{&coverage, frame};
    for (const Placed& p : placed) {
        EXPECT_EQ(FT_Load_Glyph(face, font.getGlyphForCharacter(p.character), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP),
                  0);
        FT_Outline_Translate(&face->glyph->outline, p.x * 64, p.y * 64);
        FT_Raster_Params params{};
        params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
        params.clip_box = {0, 0, frame.width, frame.height};
        params.user = &target;
        params.gray_spans = [](int y, int count, const FT_Span* spans, void* user) {
            auto& t = *static_cast<Target*>(user);
            for (int i = 0; i < count; ++i)
                for (int x = spans[i].x; x < spans[i].x + spans[i].len; ++x)
                    if (x >= 0 && x < t.frame.width && y >= 0 && y < t.frame.height) {
                        int& v = (*t.coverage)[static_cast<std::size_t>(y) * t.frame.width + x];
                        v = std::min(255, v + spans[i].coverage); // the glyphs do not meet
                    }
        };
        EXPECT_EQ(FT_Outline_Render(library, &face->glyph->outline, &params), 0);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return coverage;
}

/// Coverage (0–255) drawn by the curve source, each glyph over the frame.
std::vector<int> title(const std::vector<std::shared_ptr<TXTextObject>>& glyphs, bool cpu,
                       std::vector<NBRef<NBNode>>* nodes = nullptr)
{
    std::vector<double> sum(static_cast<std::size_t>(kTitleWidth) * kTitleHeight, 0.0);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        TXShaderRender render(glyphs[i], bestQuality(cpu));
        const Matrix m = scaleAndMove(1.0, kTitle[i].x, kTitle[i].y);
        VxRenderParameters parameters;
        VxAgent agent(parameters, &m, true);
        EXPECT_TRUE(render.takesCurvePath(agent)) << "glyph " << i << " is over 512 pixels";
        NBRef<NBNode> node = render.getNimbrel(agent);
        EXPECT_TRUE(node);
        if (!node)
            continue;
        if (nodes)
            nodes->push_back(node);
        const Alpha a = renderAlpha(node.get(), NBRectMake4i(0, 0, kTitleWidth, kTitleHeight), cpu);
        for (std::size_t k = 0; k < a.a.size(); ++k)
            sum[k] += a.a[k];
    }
    std::vector<int> out(sum.size());
    for (std::size_t k = 0; k < sum.size(); ++k)
        out[k] = static_cast<int>(std::lround(std::clamp(sum[k], 0.0, 1.0) * 255.0));
    return out;
}

/// Whether a picture matches FreeType's: every pixel off the one-pixel
/// band around FreeType's edge within 2/255; the band's pixels are FreeType's
/// partly covered ones and their eight neighbours.
::testing::AssertionResult matchesFreeType(const std::vector<int>& got, const std::vector<int>& reference,
                                           Frame frame = {kTitleWidth, kTitleHeight}, int fills = 50000)
{
    const int kTitleWidth = frame.width, kTitleHeight = frame.height; // NOLINT: the frame's
    int worst = 0, worstX = 0, worstY = 0, band = 0, inside = 0;
    auto partial = [&](int x, int y) {
        const int v = reference[static_cast<std::size_t>(y) * kTitleWidth + x];
        return v > 0 && v < 255;
    };
    for (int y = 0; y < kTitleHeight; ++y)
        for (int x = 0; x < kTitleWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kTitleWidth + x;
            inside += reference[i] == 255;
            bool onBand = false;
            for (int dy = -1; dy <= 1 && !onBand; ++dy)
                for (int dx = -1; dx <= 1 && !onBand; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    onBand = nx >= 0 && ny >= 0 && nx < kTitleWidth && ny < kTitleHeight && partial(nx, ny);
                }
            if (onBand) {
                ++band;
                continue;
            }
            const int d = std::abs(got[i] - reference[i]);
            if (d > worst) {
                worst = d;
                worstX = x;
                worstY = y;
            }
        }
    if (inside < fills)
        return ::testing::AssertionFailure() << "FreeType fills only " << inside << " pixels";
    if (worst <= 2)
        return ::testing::AssertionSuccess() << band << " pixels on the band";
    return ::testing::AssertionFailure() << "off the edge band " << worst << "/255 apart at (" << worstX << ", "
                                         << worstY << "), FreeType " << reference[worstY * kTitleWidth + worstX]
                                         << ", drawn " << got[worstY * kTitleWidth + worstX];
}

/// The text-rendering tolerances between GL and the processor: every pixel
/// within 2/255 except at most 0.2 % of them, which stay within 16/255.
::testing::AssertionResult renderersAgree(const std::vector<int>& gl, const std::vector<int>& cpu)
{
    int worst = 0;
    std::size_t far = 0;
    for (std::size_t i = 0; i < gl.size(); ++i) {
        const int d = std::abs(gl[i] - cpu[i]);
        worst = std::max(worst, d);
        far += d > 2;
    }
    if (worst <= 16 && far * 500 <= gl.size())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "largest difference " << worst << "/255, " << far << " pixels beyond 2/255";
}

/// The picture as an 8-bit grey RGBA bitmap, top row first (the frame is y
/// up), white on black.
std::shared_ptr<KWBitmap> asBitmap(const std::vector<int>& coverage)
{
    std::shared_ptr<KWBitmap> bitmap =
        KWCreateBitmap(kTitleWidth, kTitleHeight, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
    for (int row = 0; row < kTitleHeight; ++row) {
        unsigned char* out = bitmap->getRowAddress(row);
        const int y = kTitleHeight - 1 - row;
        for (int x = 0; x < kTitleWidth; ++x) {
            const int v = coverage[static_cast<std::size_t>(y) * kTitleWidth + x];
            out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = static_cast<unsigned char>(v);
            out[4 * x + 3] = 255;
        }
    }
    return bitmap;
}

std::vector<int> fromBitmap(const KWBitmap& bitmap)
{
    std::vector<int> coverage(static_cast<std::size_t>(kTitleWidth) * kTitleHeight, 0);
    if (bitmap.getWidth() != kTitleWidth || bitmap.getHeight() != kTitleHeight)
        return coverage;
    const int channels = bitmap.getBytesPerRow() / kTitleWidth >= 4 ? 4 : 3;
    for (int row = 0; row < kTitleHeight; ++row)
        for (int x = 0; x < kTitleWidth; ++x)
            coverage[static_cast<std::size_t>(kTitleHeight - 1 - row) * kTitleWidth + x] =
                bitmap.getRowAddress(row)[channels * x];
    return coverage;
}

TEST_F(TXShaderRenderTest, A600PixelTitleDrawnFromItsOutlinesIsFreeTypesOwn)
{
    std::unique_ptr<TXTextLayout> words = laidOutLayer(u"Sg", "DejaVuSans", kTitleSize);
    std::vector<std::shared_ptr<TXTextObject>> glyphs = words->getTextObjects();
    ASSERT_EQ(glyphs.size(), 2u);
    TXCoreTextFont font(31, "DejaVuSans");
    const std::vector<int> reference =
        freeTypeGlyphs(font, std::vector<Placed>(std::begin(kTitle), std::end(kTitle)), kTitleSize,
                       Frame{kTitleWidth, kTitleHeight});

    std::vector<NBRef<NBNode>> nodes;
    const std::vector<int> gl = title(glyphs, false, &nodes);
    const std::vector<int> cpu = title(glyphs, true);
    EXPECT_TRUE(matchesFreeType(gl, reference)) << "GL";
    EXPECT_TRUE(matchesFreeType(cpu, reference)) << "CPU";
    EXPECT_TRUE(renderersAgree(gl, cpu));

    // The check has teeth: the same triangles filled whole (no coverage
    // ramp), and the glyphs' boxes, fail it.
    {
        std::vector<double> whole(gl.size(), 0.0);
        for (const NBRef<NBNode>& n : nodes) {
            NBRef<NBGLNode> solid = NBMakeRef<NBGLNode>();
            solid->nbglClear();
            solid->nblColor4f(1, 1, 1, 1);
            solid->nblBegin(NBGLNode::kTriangles);
            for (const NBGLNode::Primitive& p : static_cast<NBGLNode*>(n.get())->GetPrimitives())
                for (const NBGLNode::Vertex& v : p.vertices)
                    solid->nblVertex2f(v.x, v.y);
            solid->nblEnd();
            const Alpha a = renderAlpha(solid.get(), NBRectMake4i(0, 0, kTitleWidth, kTitleHeight), true);
            for (std::size_t k = 0; k < a.a.size(); ++k)
                whole[k] += a.a[k];
        }
        std::vector<int> filled(whole.size());
        for (std::size_t k = 0; k < whole.size(); ++k)
            filled[k] = static_cast<int>(std::lround(std::min(whole[k], 1.0) * 255));
        EXPECT_FALSE(matchesFreeType(filled, reference)) << "whole triangles";
        std::vector<int> boxes(gl.size(), 0);
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const KWRect<double> b =
                font.getBoundingRectForGlyph(font.getGlyphForCharacter(kTitle[i].character), kTitleSize);
            for (int y = static_cast<int>(kTitle[i].y + b.y); y < kTitle[i].y + b.y + b.height; ++y)
                for (int x = static_cast<int>(kTitle[i].x + b.x); x < kTitle[i].x + b.x + b.width; ++x)
                    if (x >= 0 && y >= 0 && x < kTitleWidth && y < kTitleHeight)
                        boxes[static_cast<std::size_t>(y) * kTitleWidth + x] = 255;
        }
        EXPECT_FALSE(matchesFreeType(boxes, reference)) << "bounding boxes";
    }

    // The golden image: the GL render, held to FreeType above before it is
    // written (tests/data/Letterloom/curve-title.md says how it was made).
    const std::string path = std::string(PLEXA_TEST_DATA_DIR "/Letterloom/curve-title.png");
    if (plexa::test::updatingGoldenImages()) {
        if (matchesFreeType(gl, reference) && renderersAgree(gl, cpu))
            KWImageIO::writePNG(*asBitmap(gl), KWURL(KWString(path)));
        return;
    }
    const std::shared_ptr<KWBitmap> golden = KWImageIO::readPNG(KWURL(KWString(path)));
    ASSERT_TRUE(golden) << path << " is missing: make it with PLEXA_UPDATE_GOLDEN=1";
    const std::vector<int> committed = fromBitmap(*golden);
    EXPECT_TRUE(renderersAgree(gl, committed)) << "GL against the golden";
    EXPECT_TRUE(renderersAgree(cpu, committed)) << "CPU against the golden";
}

TEST_F(TXShaderRenderTest, RenderThreadsPullOneGlyphAtOnce)
{
    // Four threads start together on sources of one glyph: each builds the
    // same drawing node, whichever of them builds and tessellates the
    // glyph's outline.
    std::unique_ptr<TXTextLayout> words = laidOutLayer(u"&", "DejaVuSans", 700.0);
    const std::shared_ptr<TXTextObject> amp = words->getTextObjects().front();
    constexpr int kThreads = 4;
    std::barrier start(kThreads);
    std::vector<std::size_t> vertices(kThreads, 0);
    std::vector<TXCoreTextGlyph*> glyphs(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            TXShaderRender render(amp, bestQuality(true));
            const Matrix m = scaleAndMove(1.0, 20, 20);
            VxRenderParameters parameters;
            VxAgent agent(parameters, &m, true);
            start.arrive_and_wait();
            const NBRef<NBNode> node = render.getNimbrel(agent);
            if (auto* g = dynamic_cast<NBGLNode*>(node.get()))
                for (const NBGLNode::Primitive& p : g->GetPrimitives())
                    vertices[i] += p.vertices.size();
            glyphs[i] = render.curveGlyph;
        });
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(glyphs[0], nullptr);
    EXPECT_GT(vertices[0], 100u);
    for (int i = 1; i < kThreads; ++i) {
        EXPECT_EQ(glyphs[i], glyphs[0]);
        EXPECT_EQ(vertices[i], vertices[0]) << "thread " << i;
    }
}

TEST_F(TXShaderRenderTest, AGlyphInPerspectiveKeepsItsOutline)
{
    // 'S' at 48 points under a projective map about 15 times larger: each
    // pixel centre is taken back into the glyph's plane here, by solving
    // the map, and looked up in FreeType's rendering of the glyph at 1000
    // pixels an em. Where FreeType's pixels all round that point are full,
    // the curve source covers the pixel; where they are all empty, it
    // leaves it clear; on both renderers.
    Matrix m;
    m(0, 0) = 15.0, m(0, 1) = 3.0, m(0, 3) = 60.0;
    m(1, 0) = 1.5, m(1, 1) = 15.0, m(1, 3) = 80.0;
    m(3, 0) = 0.012, m(3, 1) = 0.006, m(3, 3) = 1.0;
    TXCoreTextFont font(33, "DejaVuSans");
    const std::uint16_t id = font.getGlyphForCharacter(u'S');
    const KWRect<double> box = font.getBoundingRectForGlyph(id, 1000.0);
    const int fx0 = static_cast<int>(std::floor(box.x)) - 8, fy0 = static_cast<int>(std::floor(box.y)) - 8;
    const Frame big{static_cast<int>(std::ceil(box.width)) + 16, static_cast<int>(std::ceil(box.height)) + 16};
    std::vector<int> truth = freeTypeGlyphs(font, {{u'S', -fx0, -fy0}}, 1000.0, big);
    auto fullOrEmpty = [&](double ux, double uy, int& state) {
        // state: 1 all full, 0 all empty, −1 mixed, within 4 units.
        int full = 0, empty = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const int x = static_cast<int>(std::floor(ux)) - fx0 + dx, y = static_cast<int>(std::floor(uy)) - fy0 + dy;
                const int v = x >= 0 && y >= 0 && x < big.width && y < big.height
                                  ? truth[static_cast<std::size_t>(y) * big.width + x]
                                  : 0;
                full += v == 255;
                empty += v == 0;
            }
        state = full == 81 ? 1 : empty == 81 ? 0 : -1;
    };
    for (const bool cpu : {true, false}) {
        TXShaderRender render(glyph, bestQuality(cpu));
        VxRenderParameters parameters;
        VxAgent agent(parameters, &m, true);
        ASSERT_TRUE(render.takesCurvePath(agent));
        const NBRef<NBNode> node = render.getNimbrel(agent);
        ASSERT_TRUE(drawnFromOutline(node));
        const NBRect rect = NBRectMake4i(0, 0, 700, 700);
        const Alpha a = renderAlpha(node.get(), rect, cpu);
        ASSERT_FALSE(a.a.empty());
        int inside = 0, outside = 0, wrong = 0;
        for (int y = 0; y < 700; ++y)
            for (int x = 0; x < 700; ++x) {
                // Solve m for the plane point (gx, gy) in points at the centre.
                const double px = x + 0.5, py = y + 0.5;
                const double a00 = m(0, 0) - px * m(3, 0), a01 = m(0, 1) - px * m(3, 1), b0 = px * m(3, 3) - m(0, 3);
                const double a10 = m(1, 0) - py * m(3, 0), a11 = m(1, 1) - py * m(3, 1), b1 = py * m(3, 3) - m(1, 3);
                const double det = a00 * a11 - a01 * a10;
                const double gx = (b0 * a11 - a01 * b1) / det, gy = (a00 * b1 - b0 * a10) / det;
                int state = -1;
                fullOrEmpty(gx * 1000.0 / 48.0, gy * 1000.0 / 48.0, state);
                if (state < 0)
                    continue;
                const float v = a.at(x, y);
                if (state == 1) {
                    ++inside;
                    wrong += v < 253.0f / 255.0f;
                } else {
                    ++outside;
                    wrong += v > 2.0f / 255.0f;
                }
            }
        EXPECT_GT(inside, 20000) << (cpu ? "CPU" : "GL");
        EXPECT_GT(outside, 20000) << (cpu ? "CPU" : "GL");
        EXPECT_EQ(wrong, 0) << (cpu ? "CPU" : "GL");
    }
}

// --- The diagnostic node -------------------------------------------------------------------------

TEST_F(TXShaderRenderTest, TheDiagnosticNodeDrawsTheGlyphAndItsTriangulationOnGL)
{
    // 'e' at 600 points, its origin at (1000, 450): the probe pixel (1158,
    // 659) lies in its bowl's frame.
    TXCoreTextFont font(32, "DejaVuSans");
    std::unique_ptr<TXCoreTextGlyph> e(
        static_cast<TXCoreTextGlyph*>(font.createGlyph(font.getGlyphForCharacter(u'e'), u'e')));
    e->init(0);
    const Frame frame{1400, 900};
    const NBRect rect = NBRectMake4i(0, 0, frame.width, frame.height);
    NBRef<TXShaderNBNode> node = NBMakeRef<TXShaderNBNode>(e.get());
    node->pixelTransform = scaleAndMove(1.0, 1000, 450);
    node->inversePixelTransform = scaleAndMove(1.0, -1000, -450);
    node->glyphScale = 0.6f;
    node->SetDOD(rect);
    EXPECT_EQ(node->GetDOD(nullptr, 0, NBRectNull()), rect);
    EXPECT_EQ(node->SetParameter(3, 1, 2, 3, 4), 0);

    // The tessellation's frame in pixels, two pixels wider on every side:
    // nothing is drawn beyond it.
    const double x0 = 1000 + 0.6 * e->boundsX() - 2, y0 = 450 + 0.6 * e->boundsY() - 2;
    const double x1 = 1000 + 0.6 * (e->boundsX() + e->boundsWidth()) + 2;
    const double y1 = 450 + 0.6 * (e->boundsY() + e->boundsHeight()) + 2;
    auto outsideFrame = [&](int x, int y) { return x < x0 || x > x1 || y < y0 || y > y1; };

    // The glyph: opaque where FreeType covers the pixel and its neighbours
    // fully (the program's ramp spreads a pixel and a half either way).
    node->showTriangulation = false;
    const Alpha glyph = renderAlpha(node.get(), rect, false);
    ASSERT_EQ(glyph.a.size(), static_cast<std::size_t>(frame.width) * frame.height);
    const std::vector<int> reference = freeTypeGlyphs(font, {{u'e', 1000, 450}}, 600.0, frame);
    int opaque = 0, notOpaque = 0, stray = 0;
    for (int y = 2; y < frame.height - 2; ++y)
        for (int x = 2; x < frame.width - 2; ++x) {
            bool full = true;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    full = full && reference[static_cast<std::size_t>(y + dy) * frame.width + x + dx] == 255;
            if (full) {
                ++opaque;
                notOpaque += glyph.at(x, y) < 254.0f / 255.0f;
            }
            stray += outsideFrame(x, y) && glyph.at(x, y) > 0.0f;
        }
    EXPECT_GT(opaque, 20000);
    EXPECT_EQ(notOpaque, 0);
    EXPECT_EQ(stray, 0);

    // The triangulation: faint lines within the frame only, and the
    // triangles under the probe pixel on standard error.
    node->showTriangulation = true;
    node->SetDOD(NBRectMake4i(0, 0, frame.width, frame.height - 1)); // rendered anew
    ::testing::internal::CaptureStderr();
    const Alpha lines = renderAlpha(node.get(), NBRectMake4i(0, 0, frame.width, frame.height - 1), false);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(lines.a.empty());
    int drawn = 0;
    stray = 0;
    for (int y = 0; y < frame.height - 1; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (lines.at(x, y) > 0.0f) {
                ++drawn;
                stray += outsideFrame(x, y);
            }
    EXPECT_GT(drawn, 1000);
    EXPECT_EQ(stray, 0);
    EXPECT_NE(printed.find(": [["), std::string::npos) << printed;
}

} // namespace txshaderrender_test
