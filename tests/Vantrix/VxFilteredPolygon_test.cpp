// Filtered polygons: orientation, band geometry (inset, miter, cap, a soft
// edge meeting a hard one), and the edge nodes they set up.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxFilteredPolygon.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxNbEdge.h>
#include <Vantrix/VxNbEdgeMask.h>

#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxCropToPolygon.h>
#include <Vantrix/VxEdgeTexture.h>

#include <kernwell/KWException.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBGLNode.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <rasterine/GLConstants.h>
#include <rasterine/VertexAttributeHandle.h>

#include <support/GLRecorder.h>
#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace vxnodetest;
using Vec3 = KWVector3<double>;

// Checks VxFilteredPolygon at several levels: the arrays that makeGeometry fills, the mask and
// edge nodes rendered on the CPU, the GL calls a GLRecorder captures from drawPolygon and
// drawRect, and pixels from a real context. The second namespace models corners in double
// precision: cpuCover multiplies line profiles, glCover interpolates the triangles of
// makeGeometry, and cornerErrors measures both against idealCover. Outlines reach makeGeometry
// clockwise, which here means a positive signed_area; lists written the other way go through
// make_clockwise first.
constexpr double kInner = 64 - 0.501;
// Texture coordinates are in texels of the 64-texel falloff: 0.501 on the outer border of a band
// and 63.499 on the inner one. Both lie 0.001 inside the centres of the end texels, at 0.5 and
// 63.5.
constexpr double kOuter = 0.501;

std::vector<Vec3> fpPoints(std::initializer_list<std::pair<double, double>> p)
{
    std::vector<Vec3> v;
    for (auto [x, y] : p)
        v.emplace_back(x, y, 0.0);
    return v;
}

struct FpVertex {
    double x, y, s, t;
};

// Unpacks the flat arrays, three numbers for a position and two for a texture coordinate, and
// drops z, which is 0 in these outlines.
std::vector<FpVertex> fpVertices(const VxFilteredPolygon_Geometry& g)
{
    std::vector<FpVertex> v;
    for (int i = 0; i < g.vertexCount(); ++i)
        v.push_back({g.positions[3 * i], g.positions[3 * i + 1], g.texCoords[2 * i], g.texCoords[2 * i + 1]});
    return v;
}

// The tolerance is below 0.001, so a texture coordinate of 0.501 is still told apart from 0.5.
bool fpNear(double a, double b) { return std::fabs(a - b) < 1e-4; }

TEST(VxFilteredPolygon, ClockwiseKeepsEveryEdgeItsKind)
{
    std::vector<Vec3> v = fpPoints({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // A kind belongs to the edge from its vertex to the next one. Reversing the vertices therefore
    // reverses the first three kinds, 0, 1, 2 to 2, 1, 0, while the closing edge stays last.
    std::vector<int32_t> k{0, 1, 2, 0};
    EXPECT_LT(VxFilteredPolygon::signed_area(v), 0.0);
    VxFilteredPolygon::make_clockwise(v, k);
    EXPECT_NEAR(VxFilteredPolygon::signed_area(v), 100.0, 1e-9);
    EXPECT_EQ(v[0].y, 10.0); // reversed
    EXPECT_EQ(k, (std::vector<int32_t>{2, 1, 0, 0}));
    // The edge (10,0)-(10,10) had kind 1: it now runs from vertex 1 to 2.
    EXPECT_EQ(v[1].x, 10.0);
    EXPECT_EQ(v[2].x, 10.0);
}

TEST(VxFilteredPolygon, SquareBandsInsetByHalfTheWidthWithMiters)
{
    VxFilteredPolygon fp;
    VxFilteredPolygon_Geometry g;
    fp.makeGeometry(g, fpPoints({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), {0, 0, 0, 0}, false, false);
    // The bands are 1.7 wide and centred on the edges, 0.85 to either side. The inset square thus
    // runs from 0.85 to 9.15 and the miter points lie at -0.85 and 10.85.
    int inner = 0, miter = 0;
    for (const FpVertex& v : fpVertices(g)) {
        if (fpNear(v.s, kInner) && fpNear(v.t, kInner)) {
            ++inner;
            // On the inset square's border.
            const bool onX = fpNear(v.x, 0.85) || fpNear(v.x, 9.15), onY = fpNear(v.y, 0.85) || fpNear(v.y, 9.15);
            EXPECT_TRUE((onX && v.y > 0.85 - 1e-4 && v.y < 9.15 + 1e-4) || (onY && v.x > 0.85 - 1e-4 && v.x < 9.15 + 1e-4))
                << v.x << ", " << v.y;
        }
        if (fpNear(v.s, kOuter) && fpNear(v.t, kOuter)) {
            ++miter;
            EXPECT_TRUE(fpNear(v.x, -0.85) || fpNear(v.x, 10.85)) << v.x;
            EXPECT_TRUE(fpNear(v.y, -0.85) || fpNear(v.y, 10.85)) << v.y;
        }
    }
    EXPECT_GE(inner, 5 + 4); // one per step, and where each band is split
    EXPECT_EQ(miter, 4);     // one miter point per right-angle corner
    // Two halves of two triangles per band, two per corner, the inner fan.
    EXPECT_EQ(g.indices.GetCount(), 3u * (4 * 4 + 4 * 2 + 6));
}

TEST(VxFilteredPolygon, SharpCornersReachToWhereTheOuterBordersMeetAndTakeTheCornerLine)
{
    VxFilteredPolygon fp;
    // A kite with an 80-degree corner at the origin (no corner line) and a
    // 40-degree one at (30, 0) (a corner line).
    const double t = std::tan(40.0 * M_PI / 180);
    // With t about 0.839, yb is about 8.39 and xr about 10 + 8.39 / 0.364 = 33.05. Half the corner
    // angle at (xr, 0) is 20 degrees, which is where the second tangent comes from.
    const double yb = 10 * t;
    const double xr = 10 + yb / std::tan(20.0 * M_PI / 180);
    VxFilteredPolygon_Geometry g;
    std::vector<Vec3> pos = fpPoints({{0, 0}, {10, -yb}, {xr, 0}, {10, yb}});
    std::vector<int32_t> k = {0, 0, 0, 0};
    VxFilteredPolygon::make_clockwise(pos, k);
    fp.makeGeometry(g, pos, k, false, false);
    // Two borders at distance 0.85 from their edges meet at 0.85 / sin(half the angle) from the
    // corner, here about 1.32 to the left of the origin.
    const double reach = 0.85 / std::sin(40.0 * M_PI / 180); // where the outer borders meet
    bool meeting = false;
    for (const FpVertex& v : fpVertices(g))
        meeting = meeting || (fpNear(v.x, -reach) && fpNear(v.y, 0) && fpNear(v.s, kOuter) && fpNear(v.t, kOuter));
    EXPECT_TRUE(meeting);
    // Nothing is drawn beyond the corner line's band past (xr, 0), and the
    // vertices across it carry its ramp.
    bool ramp = false;
    // Goes through the indices instead of the vertex array, so vertices that no triangle uses are
    // not checked.
    for (std::size_t i = 0; i + 2 < g.indices.GetCount(); i += 3)
        for (int c = 0; c < 3; ++c) {
            const int v = g.indices[i + c];
            // A triangle with three equal indices draws nothing, so its position and factor do not
            // matter.
            if (g.indices[i] == g.indices[i + 1] && g.indices[i] == g.indices[i + 2])
                continue;
            // Without the corner line the outer borders would meet at 0.85 / sin(20 degrees),
            // about 2.49 past the corner; the line's band ends at 0.85.
            EXPECT_LE(g.positions[3 * v], xr + 0.85 + 1e-4);
            const float f = g.factors[v];
            EXPECT_TRUE(f >= 0.0f && f <= 1.0f);
            ramp = ramp || (f > 0.01f && f < 0.99f);
            // Further inside than the corner line's band the factor has to be exactly 1, or it
            // would darken the rest of the polygon.
            if (g.positions[3 * v] < xr - 0.85 - 1e-4) {
                EXPECT_EQ(f, 1.0f);
            }
        }
    EXPECT_TRUE(ramp);
}

TEST(VxFilteredPolygon, SoftBandStopsCleanlyAtAHardEdge)
{
    VxFilteredPolygon fp;
    VxFilteredPolygon_Geometry g;
    // The last edge (10,0)-(0,0) is hard.
    fp.makeGeometry(g, fpPoints({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), {0, 0, 0, 2}, false, false);
    bool left = false, right = false;
    for (const FpVertex& v : fpVertices(g)) {
        // A soft band with a miter would reach down to y = -0.85 here; the hard edge has to cut it
        // at y = 0.
        EXPECT_GE(v.y, -1e-4) << "band crosses the hard edge at " << v.x;
        // The inner borders of the left and right bands run straight on to the hard edge, so they
        // end at (0.85, 0) and (9.15, 0) with full coverage.
        if (fpNear(v.y, 0.0) && fpNear(v.s, kInner) && fpNear(v.t, kInner)) {
            left = left || fpNear(v.x, 0.85);
            right = right || fpNear(v.x, 9.15);
        }
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
}

TEST(VxFilteredPolygon, UnfilteredIsAFanAndBadKindsThrow)
{
    VxFilteredPolygon fp;
    VxFilteredPolygon_Geometry g;
    fp.filter = false;
    // Without filtering the empty list of kinds is accepted, and a fan over five vertices gives
    // three triangles, hence nine indices.
    fp.makeGeometry(g, fpPoints({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, -3}}), {}, false, false);
    EXPECT_EQ(g.vertexCount(), 5);
    EXPECT_EQ(g.indices.GetCount(), 9u);
    fp.filter = true;
    VxFilteredPolygon_Geometry h;
    // The kind 5 is refused once filtering is on.
    EXPECT_THROW(fp.makeGeometry(h, fpPoints({{0, 0}, {0, 10}, {10, 0}}), {0, 5, 0}, false, false), KWException);
}

VxImagePolygon fpPolygon(std::vector<std::pair<double, double>> points, int kind)
{
    VxImagePolygon p;
    for (auto [x, y] : points)
        p.append(KWVector3<double>(x, y, 0.0), kind);
    return p;
}

// A pixel has unit area, so the sum of the alphas is the covered area: a 20 by 20 square gives
// about 400 even with soft edges, because what a band loses inside the outline it gains outside.
float fpAlphaSum(const Pixels& p)
{
    float s = 0.0f;
    for (const NBVec4f& v : p.v)
        s += v.w;
    return s;
}

TEST(VxFilteredPolygon, EdgeNodesCoverThePolygon)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> points;
        int kind;
        int lines;
        float area;
    } cases[] = {
        {"soft square, either winding", {{4, 4}, {4, 24}, {24, 24}, {24, 4}}, 0, 4, 400.0f},
        {"counter-clockwise", {{4, 4}, {24, 4}, {24, 24}, {4, 24}}, 0, 4, 400.0f},
        {"hard square", {{4, 4}, {24, 4}, {24, 24}, {4, 24}}, 2, 4, 400.0f},
        {"zero-length edge skipped", {{4, 4}, {24, 4}, {24, 4}, {24, 24}, {4, 24}}, 2, 4, 400.0f},
        {"zero area covers nothing", {{4, 4}, {14, 4}, {24, 4}}, 0, 3, 0.0f},
    };
    // The line counts show what becomes of an edge: the repeated point yields no line, so five
    // points give four, while the outline without area keeps its three lines and still covers
    // nothing. Right angles add no corner line.
    for (const Case& c : cases) {
        const VxFilteredPolygon fp(fpPolygon(c.points, c.kind));
        NBRef<VxNbEdgeMask> m = fp.makeEdgeMask();
        EXPECT_EQ(m->lineCount(), c.lines) << c.name;
        // The rectangle leaves at least four pixels around the shapes, so a soft band is not cut
        // off and the alpha sum is complete.
        const Pixels mask = renderPixelsCPU(m.get(), NBRectMake4i(0, 0, 32, 32));
        EXPECT_NEAR(fpAlphaSum(mask), c.area, 1.0f) << c.name;
        Pixels in;
        in.rect = NBRectMake4i(0, 0, 32, 32);
        // With an input of opaque white the edge node's output is the coverage itself and can be
        // compared with the mask directly.
        in.v.assign(32 * 32, NBVec4f{1, 1, 1, 1});
        NBRef<VxNbEdge> e = fp.makeEdge();
        e->SetInput(0, sourceOf(in));
        const Pixels out = renderPixelsCPU(e.get(), in.rect);
        EXPECT_LT(maxDifference(out, mask), 1e-6f) << c.name;
        // NaN is looked for separately, because a maximum found by comparisons can pass over it:
        // comparisons with NaN are false. Normalising an edge of length zero is one way to get it.
        for (const NBVec4f& p : out.v)
            ASSERT_FALSE(std::isnan(p.w)) << c.name;
    }
}

// ---- Drawing into the current framebuffer ----

using plexa::test::GLRecorder;
namespace gle = Rasterine::GLenums;

/// Column-major orthographic projection of (0, w) × (0, h) and the identity.
std::vector<double> fpOrtho(double w, double h)
{
    // The translation sits in elements 12 and 13, so x goes to 2x / w - 1: with w = 100, 0 gives
    // -1, 50 gives 0 and 100 gives 1.
    return {2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
}
const std::vector<double> kFpIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The box starts inside out, so the first point sets all four sides; if nothing was drawn it stays
// that way.
struct FpBounds {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
};
FpBounds fpDrawn(const GLRecorder& gl)
{
    FpBounds b;
    for (const GLRecorder::Elements& e : gl.elements())
        for (const auto& p : e.positions) {
            b.x0 = std::min(b.x0, p[0]);
            b.y0 = std::min(b.y0, p[1]);
            b.x1 = std::max(b.x1, p[0]);
            b.y1 = std::max(b.y1, p[1]);
        }
    return b;
}
// Counts the recorded calls of one name by their first argument, usually the GL enum; calls
// recorded without arguments are not counted.
int fpCount(const GLRecorder& gl, const std::string& name, double firstArg)
{
    int n = 0;
    for (const GLRecorder::Call& c : gl.named(name))
        n += !c.args.empty() && c.args[0] == firstArg;
    return n;
}

// The corners are listed clockwise for x0 < x1 and y0 < y1, and all four edges are soft, so what
// is drawn reaches 0.85 beyond the square.
VxFilteredPolygon fpSquare(double x0, double y0, double x1, double y1)
{
    VxFilteredPolygon fp;
    fp.positions = fpPoints({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
    fp.kinds = {0, 0, 0, 0};
    return fp;
}

TEST(VxFilteredPolygon, DrawingAnEmptyPolygonThrows)
{
    GLRecorder gl;
    VxFilteredPolygon fp;
    try {
        fp.drawPolygon();
        // FAIL returns from the test, so a draw that does not throw ends here. The more derived
        // exception has to be caught first below, since handlers are tried in order and the base
        // class would take it too.
        FAIL() << "no exception";
    } catch (const KWIllegalArgumentException&) {
        FAIL() << "the drawing error is the plain exception";
    } catch (const KWException& e) {
        EXPECT_NE(std::string(e.what()).find("empty vertex channel"), std::string::npos) << e.what();
    }
}

TEST(VxFilteredPolygon, PixelSpaceDrawsTheBandsFromClientArrays)
{
    const Rasterine::VertexAttributeHandle tex = Rasterine::VertexAttributeHandle::textureCoordinates(1);
    const Rasterine::VertexAttributeHandle origin = Rasterine::VertexAttributeHandle::generic(3);
    const Rasterine::VertexAttributeHandle scale = Rasterine::VertexAttributeHandle::generic(4);
    const Rasterine::VertexAttributeHandle offset = Rasterine::VertexAttributeHandle::generic(5);
    struct Case {
        const char* what;
        double filterWidth;
        bool generics;
        int attributes; // generic arrays enabled
    } cases[] = {
        {"filter rectangle and all three handles", 100, true, 3},
        {"no filter rectangle", -1, true, 0},
        {"a handle missing", 100, false, 0},
    };
    for (const Case& c : cases) {
        GLRecorder gl;
        VxFilteredPolygon fp = fpSquare(10, 10, 20, 20);
        fp.pixelSpace = true;
        fp.texCoordHandle = &tex;
        fp.originHandle = &origin;
        fp.scaleHandle = &scale;
        // The three generic arrays are used together or not at all: one null handle, or a negative
        // filter size, leaves them all off.
        fp.offsetHandle = c.generics ? &offset : nullptr;
        fp.filterWidth = fp.filterHeight = c.filterWidth;
        fp.drawPolygon();
        // Positions in pixel space need no window transform, so the matrices are not queried.
        EXPECT_TRUE(gl.named("getDoublev").empty()) << c.what;
        ASSERT_EQ(gl.elements().size(), 1u) << c.what;
        EXPECT_EQ(gl.elements()[0].mode, gle::kTriangles) << c.what;
        const FpBounds b = fpDrawn(gl);
        EXPECT_NEAR(b.x0, 9.15, 1e-4) << c.what;
        EXPECT_NEAR(b.x1, 20.85, 1e-4) << c.what;
        EXPECT_NEAR(b.y0, 9.15, 1e-4) << c.what;
        EXPECT_NEAR(b.y1, 20.85, 1e-4) << c.what;
        EXPECT_EQ(int(gl.named("enableVertexAttribArray").size()), c.attributes) << c.what;
        EXPECT_EQ(int(gl.named("disableVertexAttribArray").size()), c.attributes) << c.what;
        // The texture coordinates go to unit 1 and every array is disabled again.
        EXPECT_EQ(fpCount(gl, "clientActiveTexture", gle::kTexture0 + 1), 2) << c.what;
        EXPECT_EQ(fpCount(gl, "enableClientState", gle::kTextureCoordArray), 1) << c.what;
        EXPECT_EQ(fpCount(gl, "disableClientState", gle::kTextureCoordArray), 1) << c.what;
        EXPECT_EQ(fpCount(gl, "disableClientState", gle::kVertexArray), 1) << c.what;
        EXPECT_TRUE(gl.balanced()) << c.what;
    }
}

TEST(VxFilteredPolygon, WindowTransformReplacesTheMatricesForTheDraw)
{
    for (bool textureTransform : {true, false}) {
        GLRecorder gl;
        gl.answer(gle::kViewport, {0, 0, 100, 50});
        // With identity matrices and a 100 by 50 viewport, a point lands at x' = 50(x + 1) and y'
        // = 25(y + 1), so -0.5 goes to 25 and 12.5.
        gl.answer(gle::kProjectionMatrix, kFpIdentity);
        gl.answer(gle::kModelviewMatrix, kFpIdentity);
        VxFilteredPolygon fp = fpSquare(-0.5, -0.5, 0.5, 0.5);
        fp.textureTransform = textureTransform;
        fp.drawPolygon();
        // (-0.5, 0.5) lands on (25, 75) × (12.5, 37.5); the bands reach 0.85 out.
        const FpBounds b = fpDrawn(gl);
        EXPECT_NEAR(b.x0, 24.15, 1e-4);
        EXPECT_NEAR(b.x1, 75.85, 1e-4);
        EXPECT_NEAR(b.y0, 11.65, 1e-4);
        EXPECT_NEAR(b.y1, 38.35, 1e-4);
        ASSERT_EQ(gl.named("ortho").size(), 1u);
        // The positions are already in window coordinates, so the projection is replaced by one
        // that takes one unit as one pixel.
        EXPECT_EQ(gl.named("ortho")[0].args, (std::vector<double>{0, 100, 0, 50, -1, 1}));
        const auto mult = gl.named("multMatrixd");
        ASSERT_EQ(mult.size(), textureTransform ? 1u : 0u);
        if (textureTransform) {
            // The inverse window transform: x / 50 - 1, y / 25 - 1.
            EXPECT_NEAR(mult[0].args[0], 1.0 / 50, 1e-12);
            // Going back through the inverse, a window x of 75 gives 75 / 50 - 1 = 0.5, the
            // polygon's own coordinate.
            EXPECT_NEAR(mult[0].args[5], 1.0 / 25, 1e-12);
            EXPECT_NEAR(mult[0].args[12], -1.0, 1e-12);
            EXPECT_NEAR(mult[0].args[13], -1.0, 1e-12);
        }
        // Projection and model-view are saved in either case; the texture matrix adds a third push
        // when it is changed.
        EXPECT_EQ(gl.named("pushMatrix").size(), textureTransform ? 3u : 2u);
        EXPECT_TRUE(gl.balanced());
        // The model-view matrix is current again afterwards.
        EXPECT_EQ(gl.named("matrixMode").back().args[0], gle::kModelview);
    }
}

TEST(VxFilteredPolygon, DrawRectMapsTheSourceOntoTheDestinationWithinTheClipPlanes)
{
    struct Case {
        const char* what;
        std::vector<KWVector4<double>> planes;
        bool drawn;
        float x0;
    } cases[] = {
        {"no planes", {}, true, 10},
        {"x >= 30 keeps the right half", {KWVector4<double>(1, 0, 0, -30)}, true, 30},
        {"x >= 0 keeps everything", {KWVector4<double>(1, 0, 0, 0)}, true, 10},
        {"x >= 100 keeps nothing", {KWVector4<double>(1, 0, 0, -100)}, false, 0},
    };
    for (const Case& c : cases) {
        GLRecorder gl;
        // Viewport and projection have the same size, so window and polygon coordinates agree and
        // the drawn bounds compare directly with the destination rectangle.
        gl.answer(gle::kViewport, {0, 0, 100, 100});
        gl.answer(gle::kProjectionMatrix, fpOrtho(100, 100));
        gl.answer(gle::kModelviewMatrix, kFpIdentity);
        VxClipSet clips;
        // A plane (a, b, c, d) keeps the points with a x + b y + c z + d >= 0, and the 2 makes the
        // cut a hard edge.
        for (const KWVector4<double>& p : c.planes)
            clips.add(p, 2);
        VxFilteredPolygon fp;
        // Set beforehand because drawRect works on untransformed coordinates and has to clear the
        // flag, as checked right after the call.
        fp.pixelSpace = true;
        fp.drawRect(KWRect<double>(10, 20, 40, 20), KWRect<double>(0, 0, 1, 1), KWMatrix44Tmpl<double>(), clips, true);
        EXPECT_FALSE(fp.pixelSpace) << c.what;
        ASSERT_EQ(gl.elements().size(), c.drawn ? 1u : 0u) << c.what;
        if (!c.drawn) {
            // If the planes leave nothing, the method returns before its first GL call, queries
            // included.
            EXPECT_TRUE(gl.calls().empty()) << c.what;
            continue;
        }
        const FpBounds b = fpDrawn(gl);
        EXPECT_NEAR(b.x0, c.x0, 1e-4) << c.what;
        EXPECT_NEAR(b.x1, 50, 1e-4) << c.what;
        EXPECT_NEAR(b.y0, 20, 1e-4) << c.what;
        EXPECT_NEAR(b.y1, 40, 1e-4) << c.what;
        // Texture matrix: scale 1/40, 1/20, then move the source corner to 0.
        const auto load = gl.named("loadMatrixd");
        ASSERT_FALSE(load.empty()) << c.what;
        EXPECT_NEAR(load[0].args[0], 1.0 / 40, 1e-12) << c.what;
        EXPECT_NEAR(load[0].args[5], 1.0 / 20, 1e-12) << c.what;
        // With these values x = 10 gives 10 / 40 - 0.25 = 0 and x = 50 gives 1; y = 20 gives 20 /
        // 20 - 1 = 0 and y = 40 gives 1.
        EXPECT_NEAR(load[0].args[12], -0.25, 1e-12) << c.what;
        EXPECT_NEAR(load[0].args[13], -1.0, 1e-12) << c.what;
        // Object-linear generation of s and t on for the draw, off after it.
        EXPECT_EQ(fpCount(gl, "texGeni", gle::kS), 1) << c.what;
        EXPECT_EQ(fpCount(gl, "texGeni", gle::kT), 1) << c.what;
        // Object-linear generation derives s and t from the vertex position, so a vertex added by
        // clipping gets the right image coordinate without one of its own.
        EXPECT_EQ(gl.named("texGeni")[0].args[2], gle::kObjectLinear) << c.what;
        EXPECT_EQ(fpCount(gl, "enable", gle::kTextureGenS), 1) << c.what;
        EXPECT_EQ(fpCount(gl, "disable", gle::kTextureGenS), 1) << c.what;
        EXPECT_EQ(fpCount(gl, "disable", gle::kTextureGenT), 1) << c.what;
        EXPECT_EQ(gl.named("loadIdentity").size() >= 1u, true) << c.what;
        EXPECT_TRUE(gl.balanced()) << c.what;
    }
}

class VxFilteredPolygonGL : public plexa::test::GLContextTest {};

/// The 64 × 64 edge-falloff image of kernel 3 as a one-channel 2-D texture.
unsigned fpEdgeTexture(Rasterine::GL& gl)
{
    const int n = 64;
    // Divides the range 0 to 2 over 61 steps: column 62 is evaluated at 0, the inner end, and
    // column 1 at 2, the outer end, with one texel beyond at either side.
    const double s = 2.0 / (n - 3);
    std::vector<unsigned char> texels(n * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            // The texture is the product of the same profile across columns and rows, so one
            // lookup gives the falloff of two edges that meet.
            const double v = VxEdgeTexture::eval((n - 2 - c) * s, 2.0, 3) * VxEdgeTexture::eval((n - 2 - r) * s, 2.0, 3);
            texels[std::size_t(r * n + c)] = static_cast<unsigned char>(std::clamp(std::floor(v * 255 + 0.5), 0.0, 255.0));
        }
    unsigned name = 0;
    gl.genTextures(1, &name);
    gl.bindTexture(gle::kTexture2D, name);
    gl.pixelStorei(gle::kUnpackAlignment, 1);
    gl.texImage2D(gle::kTexture2D, 0, gle::kLuminance, n, n, 0, gle::kLuminance, gle::kUnsignedByte, texels.data());
    // The default minifying filter reads mipmaps, and with level 0 alone the texture would be
    // incomplete and not applied.
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kLinear));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kLinear));
    gl.texParameteri(gle::kTexture2D, gle::kTextureWrapS, int(gle::kClampToEdge));
    gl.texParameteri(gle::kTexture2D, gle::kTextureWrapT, int(gle::kClampToEdge));
    return name;
}

TEST_F(VxFilteredPolygonGL, DrawRectCoversTheRectangleWithSoftOrHardEdges)
{
    Rasterine::GL gl;
    plexa::test::OffscreenTarget target(gl, 64, 64, gle::kRGBA32F);
    // Unit 0: a 1 × 1 image of colour (0.5, 1, 0.25, 1); unit 1: the edge falloff.
    unsigned image = 0;
    const float colour[4] = {0.5f, 1.0f, 0.25f, 1.0f};
    gl.genTextures(1, &image);
    gl.activeTexture(gle::kTexture0);
    gl.bindTexture(gle::kTexture2D, image);
    // A single texel gives the same colour at any coordinate, so the checks below depend on
    // coverage alone.
    gl.texImage2D(gle::kTexture2D, 0, gle::kRGBA32F, 1, 1, 0, gle::kRGBA, gle::kFloat, colour);
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
    gl.enable(gle::kTexture2D);
    gl.activeTexture(gle::kTexture0 + 1);
    const unsigned edge = fpEdgeTexture(gl);
    gl.enable(gle::kTexture2D);
    gl.activeTexture(gle::kTexture0);
    // Without a program the fixed-function pipeline draws, and by default it multiplies the colour
    // by the textures of both units.
    gl.useProgram(0);
    // Blending and the depth test are off, so a pixel holds exactly the product that was drawn
    // into it.
    gl.disable(gle::kBlend);
    gl.disable(gle::kDepthTest);
    gl.matrixMode(gle::kProjection);
    gl.loadIdentity();
    gl.ortho(0, 64, 0, 64, -1, 1);
    gl.matrixMode(gle::kModelview);
    gl.loadIdentity();
    gl.color4f(1, 1, 1, 1);
    const Rasterine::VertexAttributeHandle tex = Rasterine::VertexAttributeHandle::textureCoordinates(1);

    struct Case {
        const char* what;
        bool hard;
        std::vector<KWVector4<double>> planes;
    } cases[] = {
        {"soft edges", false, {}},
        {"hard edges", true, {}},
        {"a hard cut at x = 32", false, {KWVector4<double>(1, 0, 0, -32)}},
    };
    for (const Case& c : cases) {
        target.bind(gl);
        gl.clearColor(0, 0, 0, 0);
        gl.clear(gle::kColorBufferBit);
        VxClipSet clips;
        for (const KWVector4<double>& p : c.planes)
            clips.add(p, 2);
        VxFilteredPolygon fp;
        fp.texCoordHandle = &tex;
        fp.drawRect(KWRect<double>(8, 8, 48, 48), KWRect<double>(0, 0, 1, 1), KWMatrix44Tmpl<double>(), clips, c.hard);
        const std::vector<float> px = target.readRGBA(gl);
        auto at = [&](int x, int y, int ch) { return px[std::size_t((y * 64 + x) * 4 + ch)]; };
        ASSERT_EQ(gl.getError(), gle::kNoError) << c.what;
        // Well inside: the image; well outside: nothing.
        EXPECT_NEAR(at(44, 32, 0), 0.5f, 0.01f) << c.what;
        EXPECT_NEAR(at(44, 32, 1), 1.0f, 0.01f) << c.what;
        EXPECT_NEAR(at(44, 32, 2), 0.25f, 0.01f) << c.what;
        EXPECT_NEAR(at(3, 32, 1), 0.0f, 1e-6f) << c.what;
        // The top edge at y = 56: pixel rows 55 (inside) and 56 (outside).
        // The falloff texture has luminance only: it scales the colour.
        const float in = at(44, 55, 1), out = at(44, 56, 1);
        if (c.hard) {
            EXPECT_NEAR(in, 1.0f, 0.01f) << c.what;
            EXPECT_NEAR(out, 0.0f, 0.01f) << c.what;
        } else {
            // The centre of the outer pixel is 0.5 from the edge and the band reaches 0.85, so a
            // soft edge must leave some colour there.
            EXPECT_GT(out, 0.02f) << c.what;
            EXPECT_LT(out, 0.5f) << c.what;
            // The two pixel centres lie half a pixel to either side of the edge. The falloff is
            // symmetric about its middle, so the two values add up to about 1.
            EXPECT_NEAR(in + out, 1.0f, 0.08f) << c.what;
        }
        if (!c.planes.empty()) {
            // The clip plane gives a hard edge although the rectangle's own edges are soft:
            // coverage goes from 0 to 1 between neighbouring columns, with no band on either side.
            EXPECT_NEAR(at(31, 32, 1), 0.0f, 0.01f) << c.what;
            EXPECT_NEAR(at(32, 32, 1), 1.0f, 0.01f) << c.what;
            EXPECT_NEAR(at(20, 32, 1), 0.0f, 0.01f) << c.what;
        } else {
            EXPECT_NEAR(at(20, 32, 1), 1.0f, 0.01f) << c.what;
        }
    }
    Rasterine::Framebuffer::unbind(gl);
    gl.activeTexture(gle::kTexture0 + 1);
    gl.disable(gle::kTexture2D);
    gl.activeTexture(gle::kTexture0);
    gl.disable(gle::kTexture2D);
    gl.deleteTextures(1, &edge);
    gl.deleteTextures(1, &image);
}

} // namespace

// Corners of soft edges: the band geometry and the edge nodes modelled in
// double precision, against the ideal coverage (the outline filtered by the
// round kernel whose fall across a straight edge is the band's profile).
namespace vxfilteredpolygon_corners {

using Vec3 = KWVector3<double>;

struct Model {
    std::vector<double> f; // the 64-sample profile, outside to inside
    Model()
    {
        // Sample i is the profile at (62 - i) * 2 / 61, the same spacing as the texture columns of
        // fpEdgeTexture, but without rounding to bytes.
        for (int i = 0; i < 64; ++i)
            f.push_back(VxEdgeTexture::eval((62 - i) * 2.0 / 61, 2.0, VxEdgeTexture::erfc_filter));
    }
    // Linear interpolation at a sample position, clamped to the ends.
    double lin(double p) const
    {
        p = std::clamp(p, 0.0, 63.0);
        // The index stops at 62 so that f[k + 1] exists; p = 63 is then read as f[62] plus the
        // whole step to f[63].
        const int k = std::min(int(p), 62);
        return f[k] + (p - k) * (f[k + 1] - f[k]);
    }
};

// A line a x + b y + c with a unit normal, so the expression is the signed distance, positive
// inside. The band is th wide and centred on the line; 0 makes the edge hard.
struct L {
    double a, b, c, th;
};

// CPU: product of line profiles.
double cpuCover(const Model& m, const std::vector<L>& lines, double x, double y)
{
    double v = 1;
    for (const L& l : lines) {
        // Beyond the half width t the point is either fully inside this line, which leaves the
        // product as it is, or fully outside, which makes it 0.
        const double d = l.a * x + l.b * y + l.c, t = l.th / 2;
        if (d > t)
            continue;
        if (d < -t)
            return 0;
        // A hard line gets here when the point lies exactly on it. It counts as outside, and the
        // division by th below is avoided.
        if (l.th == 0)
            return 0;
        // Maps the distances -t to t onto the samples 0 to 63, so a point on the edge itself reads
        // position 31.5.
        v *= m.lin((d + t) * 63 / l.th);
    }
    return v;
}

std::vector<L> cpuLines(const std::vector<Vec3>& p, const std::vector<int>& kinds, double W, double cornerDot)
{
    // Clockwise in the sense of signed_area > 0.
    std::vector<L> out;
    const size_t n = p.size();
    double area = VxFilteredPolygon::signed_area(p);
    // The sign turns the normals inwards for either winding, so callers need not order the points.
    const double s = area > 0 ? 1 : -1;
    for (size_t i = 0; i < n; ++i) {
        size_t j = (i + 1) % n;
        // For the clockwise edge (0, 0) to (0, 10) this gives a = 10 and b = 0, after normalising
        // the line x >= 0. Consecutive points must differ, since the length divides.
        double a = s * (p[j].y - p[i].y), b = s * (p[i].x - p[j].x);
        double len = std::hypot(a, b);
        double c = s * -(p[i].y * (p[i].x - p[j].x) + p[i].x * (p[j].y - p[i].y));
        out.push_back({a / len, b / len, c / len, kinds[i] == 0 ? W : 0});
        if (kinds[i] == 0 && kinds[j] == 0) {
            const Vec3& pk = p[(j + 1) % n];
            double d1x = p[j].x - p[i].x, d1y = p[j].y - p[i].y, d2x = p[j].x - pk.x, d2y = p[j].y - pk.y;
            double l1 = std::hypot(d1x, d1y), l2 = std::hypot(d2x, d2y);
            d1x /= l1, d1y /= l1, d2x /= l2, d2y /= l2;
            // Both directions point towards the corner, so the dot product is the cosine of its
            // angle: 0 at 90 degrees, 0.5 at 60. Above cornerDot the sharp corner gets a line of
            // its own.
            if (d1x * d2x + d1y * d2y > cornerDot) {
                // The normal is the negated sum of the two directions, so it points into the
                // polygon along the bisector, and the line passes through the corner point.
                double ca = -(d1x + d2x), cb = -(d1y + d2y), cl = std::hypot(ca, cb);
                out.push_back({ca / cl, cb / cl, -(ca * p[j].x + cb * p[j].y) / cl, W});
            }
        }
    }
    return out;
}

struct Tri {
    double x[3], y[3], s[3], t[3], f[3];
};

// Outline and kinds are taken by value because make_clockwise may reverse them, and the callers
// use theirs again.
std::vector<Tri> glTris(const VxFilteredPolygon& fp, std::vector<Vec3> pos, std::vector<int32_t> k)
{
    VxFilteredPolygon::make_clockwise(pos, k);
    VxFilteredPolygon_Geometry g;
    fp.makeGeometry(g, pos, k, false, false);
    std::vector<Tri> out;
    for (size_t i = 0; i + 2 < g.indices.GetCount(); i += 3) {
        Tri t;
        for (int c = 0; c < 3; ++c) {
            int v = g.indices[i + c];
            t.x[c] = g.positions[3 * v];
            t.y[c] = g.positions[3 * v + 1];
            t.s[c] = g.texCoords[2 * v];
            t.t[c] = g.texCoords[2 * v + 1];
            t.f[c] = g.factors[v];
        }
        out.push_back(t);
    }
    return out;
}

double glCover(const Model& m, const std::vector<Tri>& tris, double x, double y)
{
    for (const Tri& t : tris) {
        // This is twice the signed area of the triangle. One without area contains no sample point
        // of its own and would divide by zero below.
        double d = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.x[2] - t.x[0]) * (t.y[1] - t.y[0]);
        if (std::fabs(d) < 1e-12)
            continue;
        double l1 = ((x - t.x[0]) * (t.y[2] - t.y[0]) - (t.x[2] - t.x[0]) * (y - t.y[0])) / d;
        double l2 = ((t.x[1] - t.x[0]) * (y - t.y[0]) - (x - t.x[0]) * (t.y[1] - t.y[0])) / d;
        double l0 = 1 - l1 - l2;
        // The small tolerance keeps a point on a shared border from being missed by both
        // triangles.
        if (l0 < -1e-12 || l1 < -1e-12 || l2 < -1e-12)
            continue;
        double s = l0 * t.s[0] + l1 * t.s[1] + l2 * t.s[2];
        double tt = l0 * t.t[0] + l1 * t.t[1] + l2 * t.t[2];
        const double f = l0 * t.f[0] + l1 * t.f[1] + l2 * t.f[2];
        // Texel centres lie at half-integers, hence the 0.5 taken off to get a sample position.
        // The first triangle that holds the point decides, so the model counts one layer of
        // triangles at any place.
        return m.lin(s - 0.5) * m.lin(tt - 0.5) * f;
    }
    return 0;
}

// The isotropic kernel whose half-plane response is the band's profile: the
// profile falls as a Gaussian truncated to the band, of density
// exp(-a x^2) on |x| < h; its inverse Abel transform is
// k(r) = sqrt(pi a) exp(-a r^2) erf(sqrt(a (h^2 - r^2))) + exp(-a h^2) / sqrt(h^2 - r^2).
// G(r) is the kernel's mass within radius r, per radian, normalised.
struct Kernel {
    double h, a;
    std::vector<double> G;
    static constexpr int N = 20000;
    // Half the band is h, and a puts the exponent at the band's border at -2.25: for W = 1.7, h is
    // 0.85 and a about 3.11.
    explicit Kernel(double W) : h(W / 2), a(2.25 / (h * h))
    {
        G.assign(N + 1, 0.0);
        // The first term by the midpoint rule; the second in closed form.
        double acc = 0;
        const double dr = h / N;
        for (int i = 0; i < N; ++i) {
            const double r = (i + 0.5) * dr;
            acc += std::sqrt(M_PI * a) * std::exp(-a * r * r) * std::erf(std::sqrt(a * (h * h - r * r))) * r * dr;
            const double r1 = (i + 1) * dr;
            // The second term grows without bound towards r = h, where sampling is poor, but times
            // r its integral is h - sqrt(h^2 - r^2). The maximum with 0 covers rounding in the
            // last step, where r1 may slightly exceed h.
            G[i + 1] = acc + std::exp(-a * h * h) * (h - std::sqrt(std::max(0.0, h * h - r1 * r1)));
        }
        // After the division G[N] is 1 / (2 pi), so the whole kernel summed over the full circle
        // has mass 1.
        const double total = G[N];
        for (double& g : G)
            g /= total * 2 * M_PI;
    }
    double mass(double r) const
    {
        if (r <= 0)
            return 0;
        if (r >= h)
            return G[N];
        const double p = r / h * N;
        const int i = std::min(int(p), N - 1);
        return G[i] + (p - i) * (G[i + 1] - G[i]);
    }
};

// The ideal coverage of a convex outline (clockwise lines a x + b y + c >= 0
// inside, unit normals) at (x, y): the kernel's mass inside it.
double idealCover(const Kernel& k, const std::vector<L>& edges, double x, double y)
{
    // Sends 7200 rays from the point and adds the kernel's mass on the stretch of each that lies
    // inside. The outline must be convex, so that a ray meets it in a single interval from r0 to
    // r1.
    const int M = 7200;
    double sum = 0;
    for (int i = 0; i < M; ++i) {
        const double phi = (i + 0.5) * 2 * M_PI / M, dx = std::cos(phi), dy = std::sin(phi);
        double r0 = 0, r1 = k.h;
        for (const L& l : edges) {
            const double d = l.a * x + l.b * y + l.c, s = l.a * dx + l.b * dy;
            // d + r s >= 0
            if (std::fabs(s) < 1e-15) {
                // A ray parallel to a line is either wholly inside it or wholly outside; the
                // negative end makes the interval empty.
                if (d < 0)
                    r1 = -1;
                continue;
            }
            const double r = -d / s;
            // A ray running inwards enters the half-plane at r and one running outwards leaves it
            // there, so the first raises the start and the second lowers the end.
            if (s > 0)
                r0 = std::max(r0, r);
            else
                r1 = std::min(r1, r);
        }
        if (r1 > r0)
            sum += k.mass(r1) - k.mass(r0);
    }
    return sum * 2 * M_PI / M;
}


/// A wedge of the given angle with its apex at (10.3, 10.4), opening to +x.
std::vector<Vec3> wedge(double degrees)
{
    // The sides are 40 long, so even at 150 degrees the far edge is at x = 20.65, beyond the reach
    // of the points sampled near the apex.
    const double a = degrees * M_PI / 180 / 2, r = 40;
    return {Vec3(10.3, 10.4, 0), Vec3(10.3 + r * std::cos(a), 10.4 - r * std::sin(a), 0),
            Vec3(10.3 + r * std::cos(a), 10.4 + r * std::sin(a), 0)};
}

struct CornerErrors {
    double cpu = 0, gl = 0, apart = 0; // largest differences, in 1/255
};

/// Both constructions and the ideal at sample points around the apex.
CornerErrors cornerErrors(double degrees)
{
    const Model m;
    const double W = 1.7;
    const std::vector<Vec3> p = wedge(degrees);
    const std::vector<int> kinds = {0, 0, 0};
    const VxFilteredPolygon fp;
    // The first set has the corner lines of the edge nodes. For the second the limit is 2, which a
    // dot product of unit vectors cannot exceed, so the ideal sees the plain outline.
    const std::vector<L> lines = cpuLines(p, kinds, W, 0.2), edges = cpuLines(p, kinds, W, 2.0);
    const std::vector<Tri> tris = glTris(fp, p, {0, 0, 0});
    const Kernel kern(W);
    CornerErrors e;
    for (int iy = 0; iy < 12; ++iy)
        for (int ix = 0; ix < 16; ++ix) {
            // The grid covers x from 7.013 to 12.563 and y from 8.017 to 12.527, on both sides of
            // the apex, and no point falls on the apex or on the wedge's axis.
            const double x = 7 + ix * 0.37 + 0.013, y = 8 + iy * 0.41 + 0.017;
            const double I = idealCover(kern, edges, x, y), c = cpuCover(m, lines, x, y), g = glCover(m, tris, x, y);
            e.cpu = std::max(e.cpu, 255 * std::fabs(c - I));
            e.gl = std::max(e.gl, 255 * std::fabs(g - I));
            e.apart = std::max(e.apart, 255 * std::fabs(c - g));
        }
    return e;
}

TEST(VxFilteredPolygonCorners, TheIdealKernelFallsAcrossAnEdgeAsTheProfile)
{
    const Model m;
    const Kernel kern(1.7);
    const std::vector<L> half = {{1, 0, 0, 1.7}};
    // Runs from -1 to 1, beyond the band at 0.85 on both sides, so the flat ends are compared
    // along with the fall.
    for (double d = -1; d <= 1; d += 0.01)
        EXPECT_NEAR(idealCover(kern, half, d, 0), cpuCover(m, half, d, 0), 2.1 / 255) << d;
}

TEST(VxFilteredPolygonCorners, BandsAndEdgeNodesCoverCornersAlike)
{
    // Corners with and without the edge nodes' corner line (directions' dot
    // product above 0.2, below about 78 degrees): the product of the edges'
    // profiles and the line's ramp. Against the ideal, the corner line
    // halves the error of the plain product at 30 degrees (41/255); blunt
    // corners come out darker than the ideal near the corner, where both
    // profiles fall (the miter the band geometry had was within 16/255 at
    // 150 degrees).
    struct Case {
        double degrees, ideal; // the largest difference from the ideal, in 1/255
    };
    // The angles lie on both sides of the corner line's limit: cos 70 = 0.34 is above 0.2 and gets
    // the line, cos 79 = 0.19 does not.
    for (const Case& k : {Case{30, 24}, Case{55, 10}, Case{70, 18}, Case{79, 8}, Case{81.7, 7}, Case{90, 4.5},
                          Case{120, 21}, Case{150, 42}}) {
        const CornerErrors e = cornerErrors(k.degrees);
        // The two constructions may differ by 0.1/255 at most, so checking one of them against the
        // ideal below bounds the other as well.
        EXPECT_LT(e.apart, 0.1) << k.degrees;
        EXPECT_LT(e.cpu, k.ideal) << k.degrees;
    }
}

TEST(VxFilteredPolygonCorners, ABluntCornerBetweenShortEdgesKeepsTheMiter)
{
    // Turned by 10 degrees between edges 4 pixels long: the outgoing edge's
    // ramp is not full at the middle of the incoming band, so the corner
    // keeps the miter of texture corners (o, o) of the other corners' kind.
    VxFilteredPolygon fp;
    VxFilteredPolygon_Geometry g;
    const double c = std::cos(10.0 * M_PI / 180), s = std::sin(10.0 * M_PI / 180);
    std::vector<Vec3> pos = fpPoints({{0, 0}, {4, 0}, {4 + 4 * c, 4 * s}, {4 + 4 * c, 30}, {0, 30}});
    std::vector<int32_t> k(5, 0);
    VxFilteredPolygon::make_clockwise(pos, k);
    fp.makeGeometry(g, pos, k, false, false);
    const double px = 4, py = 0;
    int miters = 0;
    // The miter point is 0.85 / sin(85 degrees), about 0.853, from the corner, and the next corner
    // is 4 away, so a radius of 1 picks out this corner alone.
    for (const FpVertex& v : fpVertices(g))
        if (fpNear(v.s, kOuter) && fpNear(v.t, kOuter) && std::hypot(v.x - px, v.y - py) < 1.0)
            ++miters;
    EXPECT_EQ(miters, 1);
}

class VxFilteredPolygonCornersGL : public plexa::test::GLContextTest {};

TEST_F(VxFilteredPolygonCornersGL, CropsOfSharpCornersMatchOnBothRenderers)
{
    // A white input makes the crop's pixels equal to its coverage, so the two renderers are
    // compared on the edges alone.
    NBRef<NBNode> white(new NBSolidColor(1.0f, 1.0f, 1.0f, 1.0f));
    const NBRect rect = NBRectMake4i(4, 0, 24, 22);
    for (double deg : {30.0, 55.0, 79.0, 81.7, 90.0}) {
        SCOPED_TRACE(deg);
        VxImagePolygon shape;
        for (const Vec3& v : wedge(deg))
            shape.append(v, 0);
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        // Float intermediates keep 8-bit rounding from using up the tolerance of half a step
        // below.
        gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
        NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
        NBRef<NBNode> onGL = cropToPolygon(gl.get(), white, shape, true, false, false);
        NBRef<NBNode> onCPU = cropToPolygon(cpu.get(), white, shape, true, false, false);
        // Makes sure that the two renderers were given different nodes; if both took the same
        // path, equal pixels would prove nothing.
        ASSERT_NE(dynamic_cast<NBGLNode*>(onGL.get()), nullptr);
        ASSERT_EQ(std::string(onCPU->GetClassName()), "VxNbEdge");
        const vxnodetest::Pixels g = vxnodetest::renderPixels(gl.get(), onGL.get(), rect);
        const vxnodetest::Pixels c = vxnodetest::renderPixels(cpu.get(), onCPU.get(), rect);
        EXPECT_LT(vxnodetest::maxDifference(g, c), 0.5f / 255);
    }
}

} // namespace vxfilteredpolygon_corners
