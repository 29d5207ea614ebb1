/*
 * Checks the overlay drawing functions through the GL calls they make, not through pixels. A
 * GLRecorder has to exist before the function under test runs; afterwards the tests read the
 * recorded primitives, look up calls by name or walk the raw call sequence. Most drawing tests
 * also assert that the recording is balanced before they look at vertices. The viewport mapping
 * works the other way round: the recorder is first given the state that the function will query.
 * The signed angle is plain arithmetic and needs no recorder.
 */
#include <Vantrix/VxOverlayDrawing.h>

#include "support/GLRecorder.h"

#include <kernwell/KWArray.h>
#include <kernwell/KWManagedColorTemplate.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector4.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using plexa::test::GLRecorder;
namespace GLe = Rasterine::GLenums;

TEST(VxOverlayDrawing, BoxFacesComeInTheFixedOrderScaledByTheHalfExtents)
{
    GLRecorder gl;
    // The arguments are half extents: 10, 20 and 30 give a box from (-10, -20, -30) to (10, 20,
    // 30).
    vxDrawOutlineBox(10, 20, 30);
    ASSERT_TRUE(gl.balanced());
    const auto loops = gl.primitives();
    ASSERT_EQ(loops.size(), 6u);
    // the first corner of each face, scaled
    const double first[6][3] = {{-10, -20, 30}, {10, -20, -30}, {-10, -20, -30},
                                {10, -20, 30},  {-10, 20, 30},  {-10, -20, 30}};
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(loops[f].mode, GLe::kLineLoop);
        ASSERT_EQ(loops[f].vertices.size(), 4u);
        // Only the first corner of each loop is compared, which ties down the face order and the
        // scaling. Faces 0 and 5 both begin at (-10, -20, 30).
        EXPECT_DOUBLE_EQ(loops[f].vertices[0].x, first[f][0]);
        EXPECT_DOUBLE_EQ(loops[f].vertices[0].y, first[f][1]);
        EXPECT_DOUBLE_EQ(loops[f].vertices[0].z, first[f][2]);
    }
}

TEST(VxOverlayDrawing, FilledBoxNormalsDivideByTheHalfExtentAndAZeroCountsAsOne)
{
    GLRecorder gl;
    vxDrawFilledBox(2, 0, 4);
    ASSERT_TRUE(gl.balanced());
    const auto quads = gl.primitives();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].mode, GLe::kQuads);
    // All six faces go into one batch of quads, 6 × 4 = 24 vertices, with one normal call per
    // face.
    EXPECT_EQ(quads[0].vertices.size(), 24u);
    const auto normals = gl.named("normal3d");
    ASSERT_EQ(normals.size(), 6u);
    // Each unit normal is divided by the half extent of its axis: 1/4 = 0.25 along z and 1/2 = 0.5
    // along x. The y extent is 0 and counts as 1, which avoids a division by zero. The normals are
    // therefore not of unit length in general.
    const double expected[6][3] = {{0, 0, 0.25}, {0, 0, -0.25}, {-0.5, 0, 0}, {0.5, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(normals[f].args[i], expected[f][i]) << f << " " << i;
    // the flat axis still draws
    EXPECT_DOUBLE_EQ(quads[0].vertices[0].y, 0.0);
}

TEST(VxOverlayDrawing, FrustumRectanglesOpenAlongMinusZ)
{
    struct Case {
        bool filled;
        std::size_t primitives;
    };
    // The outline takes three primitives, while the filled form puts everything into one.
    for (Case c : {Case{false, 3}, Case{true, 1}}) {
        GLRecorder gl;
        // 90° gives half-width = distance
        if (c.filled)
            vxDrawFilledFrustum(90, 2, 30, 100);
        else
            vxDrawOutlineFrustum(90, 2, 30, 100);
        ASSERT_TRUE(gl.balanced());
        const auto p = gl.primitives();
        ASSERT_EQ(p.size(), c.primitives);
        const auto& far = p[0].vertices[0];
        // At 90° the half width at distance 100 is 100 · tan 45° = 100. The aspect ratio of 2
        // halves that to a half height of 50. The first vertex is the lower left corner of the far
        // rectangle, which lies at z = -100 because the view looks along minus z.
        EXPECT_NEAR(far.x, -100, 1e-9);
        EXPECT_NEAR(far.y, -50, 1e-9);
        EXPECT_NEAR(far.z, -100, 1e-9);
        // The start values lie outside the expected range of -100 to -30, so the first vertex
        // replaces both.
        double minZ = 0, maxZ = -1e9;
        for (const auto& prim : p)
            for (const auto& v : prim.vertices)
                minZ = std::min(minZ, v.z), maxZ = std::max(maxZ, v.z);
        EXPECT_DOUBLE_EQ(minZ, -100);
        // The largest z is the near distance negated: nothing is drawn between the eye and the
        // near rectangle.
        EXPECT_DOUBLE_EQ(maxZ, -30);
    }
}

TEST(VxOverlayDrawing, CircleVertexCountFollowsTheDetail)
{
    struct Case {
        double detail;
        std::size_t vertices;
    };
    // With detail 0 a line loop is still begun and ended, but it holds no vertices, so the vertex
    // checks below are skipped for that case.
    for (Case c : {Case{1, 7}, Case{0.5, 4}, Case{0, 0}}) {
        GLRecorder gl;
        vxStrokeCircle(KWVector2<double>(5, 5), 2, c.detail);
        const auto p = gl.primitives();
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].mode, GLe::kLineLoop);
        ASSERT_EQ(p[0].vertices.size(), c.vertices) << c.detail;
        if (c.vertices) {
            // starts at the top, runs counter-clockwise
            EXPECT_DOUBLE_EQ(p[0].vertices[0].x, 5);
            EXPECT_DOUBLE_EQ(p[0].vertices[0].y, 7);
            // From the top of the circle, a second vertex further left means a counter-clockwise
            // run.
            EXPECT_LT(p[0].vertices[1].x, 5);
        }
    }
    GLRecorder gl;
    vxFillCircle(KWVector2<double>(0, 0), 1, 1);
    // Filling differs from stroking in the primitive, a polygon instead of a line loop.
    EXPECT_EQ(gl.primitives().at(0).mode, GLe::kPolygon);
}

TEST(VxOverlayDrawing, LocalToDeviceMapsTheViewport)
{
    GLRecorder gl;
    gl.answer(GLe::kViewport, {0, 0, 800, 600});
    // With the projection and modelview both identity, the result shows the viewport step alone.
    gl.answer(GLe::kProjectionMatrix, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    gl.answer(GLe::kModelviewMatrix, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    KWMatrix44Tmpl<double> m;
    vxLocalToDevice(m);
    // Applies the matrix as m(row, column) to a column vector with w = 1. The bottom row is
    // ignored, which is enough for an affine mapping.
    auto apply = [&](double x, double y, double z) {
        double out[3];
        for (int r = 0; r < 3; ++r)
            out[r] = m(r, 0) * x + m(r, 1) * y + m(r, 2) * z + m(r, 3);
        return std::vector<double>{out[0], out[1], out[2]};
    };
    // The centre of the -1 to 1 range lands in the middle of the 800 × 600 viewport, and (1, 1)
    // lands on its far corner. For z = 0 the device z is 5 at both points.
    EXPECT_EQ(apply(0, 0, 0), (std::vector<double>{400, 300, 5}));
    EXPECT_EQ(apply(1, 1, 0), (std::vector<double>{800, 600, 5}));
}

TEST(VxOverlayDrawing, SignedAngleIsNegativeForACounterClockwiseTurn)
{
    using V = KWVector4<double>;
    // Turning from x to y is counter-clockwise and gives -π/2, the opposite of the usual
    // mathematical sign. Code that picks the outer side of a corner depends on this.
    EXPECT_DOUBLE_EQ(signedAngle(V(1, 0, 0, 0), V(0, 1, 0, 0)), -std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(signedAngle(V(0, 1, 0, 0), V(1, 0, 0, 0)), std::numbers::pi / 2);
    // A zero vector has no direction; the cosine then counts as 0 and the angle comes out as +π/2,
    // not as NaN.
    EXPECT_DOUBLE_EQ(signedAngle(V(0, 0, 0, 0), V(1, 0, 0, 0)), std::acos(0.0));
}

TEST(VxOverlayDrawing, HighlightOfASquareDrawsAStripPerEdgeAndAJoinPerCorner)
{
    struct Case {
        bool clockwise;
        std::size_t fanVertices; // centre + m + 1 directions
    };
    // θ = +π/2 at each corner gives 16 segments outside; −π/2 gives 3 inside
    for (Case c : {Case{true, 18}, Case{false, 5}}) {
        KWArray<KWVector4<double>> square(4, 4);
        const double xs[4] = {0, 10, 10, 0}, ys[4] = {0, 0, 10, 10};
        for (int i = 0; i < 4; ++i) {
            // Reading the corners backwards, 3, 2, 1, 0, gives the same square with the opposite
            // orientation, so only the sign of the turn differs between the cases.
            const int k = c.clockwise ? 3 - i : i;
            square[i] = KWVector4<double>(xs[k], ys[k], 0, 1);
        }
        GLRecorder gl;
        vxHighlightOutline(square, KWManagedColorTemplate<0>(1, 0, 0, 1));
        ASSERT_TRUE(gl.balanced());
        std::size_t strips = 0, fans = 0;
        for (const auto& p : gl.primitives()) {
            if (p.mode == GLe::kTriangleFan) {
                ++fans;
                // The fan is one centre plus m + 1 directions: 16 segments give 18 vertices and 3
                // segments give 5.
                EXPECT_EQ(p.vertices.size(), c.fanVertices);
            } else if (p.mode == GLe::kQuadStrip) {
                ++strips;
            }
        }
        EXPECT_EQ(fans, 4u);
        EXPECT_EQ(strips, 8u); // one per edge, one per join
        // Blending has to be the first state enabled, since the faded rims rely on alpha.
        EXPECT_EQ(gl.named("enable").at(0).args.at(0), GLe::kBlend);
    }
    // An outline without points must return without drawing, as there is no first or last corner
    // to connect.
    KWArray<KWVector4<double>> empty;
    GLRecorder gl;
    vxHighlightOutline(empty, KWManagedColorTemplate<0>(1, 1, 1, 1));
    EXPECT_TRUE(gl.primitives().empty());
}

TEST(VxOverlayDrawing, HighlightOfDegenerateOutlinesGivesFiniteVerticesOnly)
{
    struct Case {
        const char* name;
        std::vector<KWVector4<double>> points;
    };
    const Case cases[] = {
        // The middle corner lies on the line through its neighbours: its two
        // edge directions are parallel, and rounding can push their cosine
        // past 1.
        {"collinear corner", {{0, 0, 0, 1}, {0.1, 0.3, 0, 1}, {0.3, 0.9, 0, 1}, {-5, 7, 0, 1}}},
        {"collinear run", {{0, 0, 0, 1}, {1.0 / 3, 1.0 / 7, 0, 1}, {2.0 / 3, 2.0 / 7, 0, 1}, {1, 3.0 / 7, 0, 1}}},
        // Two points: every corner is a hairpin whose edges run back on
        // themselves, so the bisector of their normals is zero.
        {"two-point outline", {{3, 4, 0, 1}, {50, 20, 0, 1}}},
    };
    for (const Case& c : cases) {
        KWArray<KWVector4<double>> outline(int(c.points.size()), int(c.points.size()));
        for (std::size_t i = 0; i < c.points.size(); ++i)
            outline[int(i)] = c.points[i];
        GLRecorder gl;
        vxHighlightOutline(outline, KWManagedColorTemplate<0>(1, 1, 0, 1));
        ASSERT_TRUE(gl.balanced()) << c.name;
        std::size_t vertices = 0;
        for (const auto& p : gl.primitives())
            for (const auto& v : p.vertices) {
                ++vertices;
                // A cosine slightly above 1 makes acos return NaN, and normalising a zero bisector
                // divides by zero. Either would reach the vertices and show up here.
                EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
                    << c.name << ": (" << v.x << ", " << v.y << ", " << v.z << ")";
            }
        // Without this, a function that drew nothing for a degenerate outline would pass the loop
        // above unnoticed.
        EXPECT_GT(vertices, 0u) << c.name;
    }
}

// The strip across the first edge of a counter-clockwise 10 x 10 square: the
// corners turn by −π/2, so the outer offsets are the corner bisectors and the
// inner ones the edge's own normal (0, 1); the pairs lie 10.5 and 0.5 out,
// on the edge, and 0.5 and 2.5 in, faded at both rims.
TEST(VxOverlayDrawing, HighlightStripPairsLieAtTheirPixelOffsetsWithFadedRims)
{
    // With w = 2 the corner at x = 10 is drawn at x = 5, so the expected coordinates below belong
    // to a square of side 5.
    KWArray<KWVector4<double>> square(4, 4);
    const double xs[4] = {0, 10, 10, 0}, ys[4] = {0, 0, 10, 10};
    for (int i = 0; i < 4; ++i)
        square[i] = KWVector4<double>(xs[i], ys[i], 0, 2); // offsets scale with w
    GLRecorder gl;
    vxHighlightOutline(square, KWManagedColorTemplate<0>(0.25f, 0.5f, 0.75f, 0.8f));
    struct Vertex {
        double x, y, alpha;
    };
    std::vector<Vertex> strip;
    double alpha = -1;
    bool open = false, done = false;
    // The raw calls are walked in order because the alpha of a vertex is whatever the last color4f
    // before it set.
    for (const auto& c : gl.calls()) {
        if (done)
            break;
        if (c.name == "begin") {
            open = c.args.at(0) == GLe::kQuadStrip;
        } else if (c.name == "end") {
            // Only the end of a quad strip finishes the search. Other primitives drawn before it
            // are passed over, and later strips are not collected.
            done = open;
        } else if (c.name == "color4f") {
            EXPECT_FLOAT_EQ(c.args.at(0), 0.25f);
            EXPECT_FLOAT_EQ(c.args.at(2), 0.75f);
            alpha = c.args.at(3);
        } else if (open && c.name.rfind("vertex", 0) == 0) {
            // Matching the prefix accepts any vertex call, whatever its suffix.
            strip.push_back({c.x, c.y, alpha});
        }
    }
    // A corner bisector points at 45°, so an offset of 10.5 has the components 10.5/√2 ≈ 7.42, and
    // 0.5 gives about 0.35.
    const double b = 10.5 / std::sqrt(2.0), s = 0.5 / std::sqrt(2.0);
    // The points lie at (0, 0) and (5, 0) after the division by w; the
    // offsets measure window pixels there.
    const Vertex want[] = {
        {b, b, 0},       {5 - b, b, 0},       // 10.5 out along the bisectors
        {s, s, 0.8},     {5 - s, s, 0.8},     // 0.5 out
        {0, 0, 0.8},     {5, 0, 0.8},         // the edge itself
        {0, -0.5, 0.8},  {5, -0.5, 0.8},      // 0.5 in along (0, 1)
        {0, -2.5, 0},    {5, -2.5, 0},        // 2.5 in
    };
    ASSERT_EQ(strip.size(), std::size(want));
    for (std::size_t i = 0; i < strip.size(); ++i) {
        EXPECT_NEAR(strip[i].x, want[i].x, 1e-12) << i;
        EXPECT_NEAR(strip[i].y, want[i].y, 1e-12) << i;
        // Alpha passes through a float, and 0.8f is not exactly 0.8, hence the wider tolerance
        // than for the positions.
        EXPECT_NEAR(strip[i].alpha, want[i].alpha, 1e-6) << i;
    }
}
