// Drawing outlines: the display list of the filled outline (holes left
// out, curved edges sampled) and of its line loops, on GL and as recorded
// calls, and the bevel band with its corner pieces and mitres.

#include <Vantrix/VxOutline.h>

#include "support/GLRecorder.h"
#include "support/GLTestContext.h"

#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace vxoutlinedrawing_test {

using plexa::test::GLRecorder;
using V2 = KWVector2<double>;
namespace GLe = Rasterine::GLenums;

void addPolygon(VxOutline& o, const std::vector<V2>& pts, bool closed = true)
{
    const int first = o.numPoints();
    for (const V2& p : pts)
        o.addPoint(p);
    const int n = static_cast<int>(pts.size());
    for (int i = 0; i + (closed ? 0 : 1) < n; ++i)
        o.addLine(first + i, first + (i + 1) % n);
}

// Clockwise with y up.
std::vector<V2> square(double x0, double y0, double size)
{
    return {{x0, y0}, {x0, y0 + size}, {x0 + size, y0 + size}, {x0 + size, y0}};
}

TEST(VxOutlineDrawing, LineLoopsCarryFourSamplesPerCurvedEdge)
{
    VxOutline o;
    o.roundedRectangle(4, 2, 0.5);
    addPolygon(o, {{5, 0}, {6, 0}, {6, 1}}, false); // an open chain
    ASSERT_EQ(o.numLoops(), 2);
    GLRecorder gl;
    o.tessellate();
    ASSERT_TRUE(gl.balanced());
    ASSERT_EQ(gl.calls().front().name, "genLists");
    EXPECT_EQ(gl.calls()[1].name, "newList");
    EXPECT_EQ(gl.calls()[1].args[1], double(GLe::kCompile));
    EXPECT_EQ(gl.calls().back().name, "endList");
    const auto loops = gl.primitives();
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[0].mode, GLe::kLineLoop);
    // Four quads of five vertices and four lines of one.
    ASSERT_EQ(loops[0].vertices.size(), 24u);
    EXPECT_DOUBLE_EQ(loops[0].vertices[0].x, -2);
    EXPECT_DOUBLE_EQ(loops[0].vertices[0].y, 0.5);
    // The quad's point at t = 0.2 follows its start.
    EXPECT_NEAR(loops[0].vertices[1].x, 0.64 * -2 + 0.32 * -2 + 0.04 * -1.5, 1e-12);
    EXPECT_NEAR(loops[0].vertices[1].y, 0.64 * 0.5 + 0.32 * 1 + 0.04 * 1, 1e-12);
    // The open chain: its two edges' starts.
    ASSERT_EQ(loops[1].vertices.size(), 2u);
    EXPECT_DOUBLE_EQ(loops[1].vertices[0].x, 5);
}

double area(const GLRecorder::Call& a, const GLRecorder::Call& b, const GLRecorder::Call& c)
{
    return std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2.0;
}

TEST(VxOutlineDrawing, FilledOutlineLeavesItsHolesOut)
{
    VxOutline o;
    addPolygon(o, square(0, 0, 10));
    addPolygon(o, square(3, 3, 4));
    addPolygon(o, {{20, 0}, {21, 0}, {21, 1}}, false); // open loops are not filled
    o.fill = true;
    GLRecorder gl;
    o.tessellate();
    ASSERT_TRUE(gl.balanced());
    double total = 0;
    for (const auto& p : gl.primitives()) {
        ASSERT_EQ(p.mode, GLe::kTriangles);
        for (std::size_t i = 0; i + 2 < p.vertices.size(); i += 3)
            total += area(p.vertices[i], p.vertices[i + 1], p.vertices[i + 2]);
        for (const auto& v : p.vertices)
            EXPECT_LT(v.x, 11);
    }
    EXPECT_NEAR(total, 100 - 16, 1e-9);
}

class VxOutlineDrawingGL : public plexa::test::GLContextTest {};

TEST_F(VxOutlineDrawingGL, DisplayListFillsTheRingOnGL)
{
    Rasterine::GL gl;
    plexa::test::OffscreenTarget target(gl, 20, 20);
    target.bind(gl);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(GLe::kColorBufferBit);
    gl.matrixMode(GLe::kProjection);
    gl.loadIdentity();
    gl.ortho(0, 20, 0, 20, -1, 1);
    gl.matrixMode(GLe::kModelview);
    gl.loadIdentity();
    VxOutline o;
    addPolygon(o, square(2, 2, 16));
    addPolygon(o, square(8, 8, 4));
    o.fill = true;
    gl.color4f(1, 1, 1, 1);
    const unsigned list = o.tessellate();
    ASSERT_NE(list, 0u);
    gl.callList(list);
    gl.deleteLists(list, 1);
    const std::vector<float> px = target.readRGBA(gl);
    EXPECT_EQ(gl.getError(), 0u);
    auto alpha = [&](int x, int y) { return px[(std::size_t(y) * 20 + std::size_t(x)) * 4 + 3]; };
    const struct {
        int x, y;
        float want;
    } probes[] = {{0, 0, 0}, {4, 4, 1}, {10, 10, 0}, {15, 9, 1}, {19, 19, 0}, {9, 16, 1}};
    for (const auto& p : probes)
        EXPECT_EQ(alpha(p.x, p.y), p.want) << p.x << ", " << p.y;
}

TEST(VxOutlineDrawing, BevelBandsWithCornerPiecesAndMitres)
{
    // A clockwise square turns right by 90 degrees at every corner: a
    // corner piece at each, and a band per edge.
    VxOutline o;
    addPolygon(o, square(0, 0, 10));
    o.fill = true;
    GLRecorder gl;
    o.bevel(V2(0, 0), V2(1, -2), -1);
    ASSERT_TRUE(gl.balanced());
    const auto prims = gl.primitives();
    ASSERT_EQ(prims.size(), 9u); // the first joint is met twice
    for (const auto& p : prims) {
        EXPECT_EQ(p.mode, GLe::kQuadStrip);
        ASSERT_EQ(p.vertices.size(), 4u);
        // a at depth 0, b at depth −2, each a pair behind the other.
        EXPECT_DOUBLE_EQ(p.vertices[0].z, 0);
        EXPECT_DOUBLE_EQ(p.vertices[1].z, -2);
    }
    // Corner, then band, per visit; the first edge's band comes last: from
    // (0, 0) up to (0, 10), b one unit out (to the left, −x), squared off
    // at both corners.
    const auto& band = prims[8];
    EXPECT_DOUBLE_EQ(band.vertices[1].x, -1);
    EXPECT_DOUBLE_EQ(band.vertices[1].y, -1);
    EXPECT_DOUBLE_EQ(band.vertices[3].x, -1);
    EXPECT_DOUBLE_EQ(band.vertices[3].y, 11);
    EXPECT_EQ(gl.named("normal3d").size(), 36u);

    // An open chain turning left by 90 degrees: a mitre, and only its
    // middle edge gets a band.
    VxOutline chain;
    addPolygon(chain, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false);
    chain.fill = false;
    GLRecorder lines;
    chain.bevel(V2(0, 0), V2(1, 0), -1);
    const auto strips = lines.primitives();
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0].mode, GLe::kLineStrip);
    ASSERT_EQ(strips[0].vertices.size(), 4u);
    EXPECT_NEAR(strips[0].vertices[1].x, 10 - 1, 1e-12);
    EXPECT_NEAR(strips[0].vertices[1].y, 1, 1e-12);
    EXPECT_NEAR(strips[0].vertices[3].x, 9, 1e-12);
    EXPECT_NEAR(strips[0].vertices[3].y, 9, 1e-12);
}

// The normals of a band: with the profile normal n and the unit tangent T
// of the place, T × (n.x·Z − n.y·L(T)), L(T) = (−T.y, T.x, 0).
TEST(VxOutlineDrawing, BevelNormalsFollowTheTangentAndTheProfileNormal)
{
    VxOutline o;
    addPolygon(o, square(0, 0, 10));
    o.fill = true;
    GLRecorder gl;
    o.bevel(V2(0, 0), V2(1, -2), -1); // profile normal (2, 1)
    const auto normals = gl.named("normal3d");
    ASSERT_EQ(normals.size(), 36u);
    // The last four belong to the first edge's band, up x = 0: T = (0, 1),
    // L(T) = (−1, 0), so (0, 1, 0) × (1, 0, 2) = (2, 0, −1).
    for (std::size_t i = 32; i < 36; ++i) {
        EXPECT_DOUBLE_EQ(normals[i].args.at(0), 2) << i;
        EXPECT_DOUBLE_EQ(normals[i].args.at(1), 0) << i;
        EXPECT_DOUBLE_EQ(normals[i].args.at(2), -1) << i;
    }
    // The first corner piece, at (0, 10) after the first edge: tangent
    // T0 = (0, 1) with X the unit vector along T0 + L(T0) = (−1, 1):
    // (0, 1, 0) × (√½, −√½, 2) = (2, 0, −√½).
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(normals[i].args.at(0), 2, 1e-15) << i;
        EXPECT_NEAR(normals[i].args.at(1), 0, 1e-15) << i;
        EXPECT_NEAR(normals[i].args.at(2), -std::sqrt(0.5), 1e-15) << i;
    }
}

// A curved edge's band samples it at t = 0.2 … 0.8; each profile point's
// offset p.x·L(T) is cut where it crosses the joints' offset lines.
TEST(VxOutlineDrawing, BevelCutsCurveSamplesAtTheJointOffsets)
{
    // A clockwise square whose top edge is a quad bending into it: the
    // corners at (0, 10) and (10, 10) are corner pieces whose offsets run
    // straight up, along x = 0 and x = 10.
    VxOutline o;
    for (const V2& p : {V2(0, 0), V2(0, 10), V2(5, 5), V2(10, 10), V2(10, 0)})
        o.addPoint(p);
    o.addLine(0, 1);
    o.addQuad(1, 2, 3);
    o.addLine(3, 4);
    o.addLine(4, 0);
    o.fill = true;
    GLRecorder gl;
    o.bevel(V2(0, 0), V2(20, 0), -1); // b 20 units out, both at depth 0
    const auto prims = gl.primitives();
    ASSERT_GE(prims.size(), 3u);
    // Corner at (0, 10), then the corner at (10, 10) and the quad's band.
    const auto& band = prims[2];
    ASSERT_EQ(band.vertices.size(), 12u);
    const VxEdge* quad = o.edge(1);
    for (int k = 1; k <= 4; ++k) {
        const double t = 0.2 * k;
        const V2 P = quad->interpolate(t);
        const V2 T = quad->tangent(t);
        V2 v = V2(-T.y, T.x) * 20.0;
        // Cut where the offset crosses x = 0 or x = 10 above y = 10.
        for (double wall : {0.0, 10.0}) {
            const double u = v.x != 0 ? (wall - P.x) / v.x : -1;
            if (u > 0 && u < 1 && P.y + u * v.y > 10)
                v = v * u;
        }
        const auto& a = band.vertices[static_cast<std::size_t>(2 * k)];
        const auto& b = band.vertices[static_cast<std::size_t>(2 * k + 1)];
        EXPECT_NEAR(a.x, P.x, 1e-12) << t;
        EXPECT_NEAR(a.y, P.y, 1e-12) << t;
        EXPECT_NEAR(b.x, P.x + v.x, 1e-9) << t;
        EXPECT_NEAR(b.y, P.y + v.y, 1e-9) << t;
    }
    // The samples at 0.2 and 0.8 reach past the corners' offsets and end on them.
    EXPECT_NEAR(band.vertices[3].x, 10, 1e-9);
    EXPECT_NEAR(band.vertices[9].x, 0, 1e-9);
    EXPECT_GT(band.vertices[5].x, 0);
    EXPECT_LT(band.vertices[5].x, 10);
}

// The joint's details go to the standard error stream when the edge's end
// is the debug point.
TEST(VxOutlineDrawing, BevelDebugTextNamesTheJoint)
{
    {
        VxOutline o;
        addPolygon(o, square(0, 0, 10));
        o.fill = true;
        GLRecorder gl;
        ::testing::internal::CaptureStderr();
        o.bevel(V2(0, 0), V2(1, -2), 1); // the first edge ends at point 1, (0, 10)
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "dot 0 z 1\n"
                                                            " p0 [0,0,0] c0 [-1,-1,0] n0 [2,0,-1]\n"
                                                            " p1 [0,10,0] c1 [-1,1,0] n1 [2,0,-1]\n"
                                                            " p1 [0,10,0] nc0 [-1,1,0] nn0 [0,-2,-1]\n"
                                                            " ua [0,0,0] norma [2,1]\n"
                                                            " ub [-1,-1,-2] normb [2,1]\n");
    }
    {
        // A mitred joint (a left turn of 90 degrees): its angle and scale.
        VxOutline chain;
        addPolygon(chain, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false);
        GLRecorder gl;
        ::testing::internal::CaptureStderr();
        chain.bevel(V2(0, 0), V2(1, 0), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "theta 1.5708 nsc 1.41421\n");
    }
}

// A curved edge ending at the debug point writes one line per curve
// sample after the joint's lines: the previous joint, its offset end, the
// sample and its a vertex, then the two cut parameters.
TEST(VxOutlineDrawing, BevelDebugTextListsEachCurveSample)
{
    VxOutline o;
    for (const V2& p : {V2(0, 0), V2(0, 10), V2(5, 5), V2(10, 10), V2(10, 0)})
        o.addPoint(p);
    o.addLine(0, 1);
    o.addQuad(1, 2, 3);
    o.addLine(3, 4);
    o.addLine(4, 0);
    o.fill = true;
    GLRecorder gl;
    ::testing::internal::CaptureStderr();
    o.bevel(V2(0, 0), V2(20, 0), 3); // the quad ends at point 3
    const std::string text = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The corner at (10, 10) writes no angle; the band writes six lines, then
    // one per sample at t = 0.2, 0.4, 0.6, 0.8.
    ASSERT_EQ(lines.size(), 10u) << text;
    EXPECT_EQ(lines[0].rfind("dot ", 0), 0u) << lines[0];
    const char* samples[] = {" p [2,8.4,0] p+ [2,8.4,0]", " p [4,7.6,0] p+ [4,7.6,0]", " p [6,7.6,0] p+ [6,7.6,0]",
                             " p [8,8.4,0] p+ [8,8.4,0]"};
    for (std::size_t k = 0; k < 4; ++k) {
        const std::string& line = lines[6 + k];
        // The previous joint is the corner at (0, 10); its offset there runs
        // along L(T1) − T1 = (0, √2).
        EXPECT_EQ(line.rfind("      p1 [0,10,0] p1+c1 [0,11.4142,0]", 0), 0u) << line;
        EXPECT_NE(line.find(samples[k]), std::string::npos) << line;
        EXPECT_NE(line.find(" at "), std::string::npos) << line;
        EXPECT_NE(line.find(" bt "), std::string::npos) << line;
    }
}

} // namespace vxoutlinedrawing_test
