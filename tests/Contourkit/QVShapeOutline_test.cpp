// Outline bands: stroke widths, joint wedges, strips of edge quads, the
// pass choices and the edge-texture kernel.

#include "ShapeTestSupport.h"

#include <Contourkit/QVShapeEdgePolygon.h>
#include <Contourkit/QVShapeVertexArrayData.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVCurve.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace qvshapeoutline_test {

using Matrix = KWMatrix44Tmpl<double>;
using V4 = KWVector4<double>;

QVShapeEdgePolygon quad(V4 p0, V4 p1, V4 p2, V4 p3)
{
    QVShapeEdgePolygon q;
    q.p0 = p0;
    q.p1 = p1;
    q.p2 = p2;
    q.p3 = p3;
    q.connected = true;
    return q;
}

V4 pt(double x, double y) { return V4(x, y, 0, 1); }

TEST(QVShapeOutline, strokeWidthsSplitIntoInnerBandAndFringe)
{
    struct Row {
        double half, inner, fringe;
    };
    for (const Row& r : {Row{1, 0.6875, 1.25}, Row{4, 2, 2}, Row{10, 8, 2}}) {
        double inner = 0, fringe = 0;
        QVShape::strokeWidths(r.half, inner, fringe);
        EXPECT_DOUBLE_EQ(inner, r.inner) << r.half;
        EXPECT_DOUBLE_EQ(fringe, r.fringe) << r.half;
    }
}

// The wedge at the origin between a segment running along +x and one
// turning by `turn` radians to the left, on the right-hand side of the
// curve (the outside of the turn), of width w.
struct Joint {
    std::vector<QVShapeEdgePolygon> pieces;
    QVShapeEdgePolygon wedge;
};

Joint joint(double w, double turn, unsigned type, const Matrix& matrix = Matrix())
{
    shapetest::OwnedShape shape;
    QVShapeRenderParams params;
    QVShapeRenderState state;
    const double c = std::cos(turn), s = std::sin(turn);
    // Right-hand normals: (0, −w) for the incoming, (s·w, −c·w) outgoing.
    const V4 P = pt(0, 0), A = pt(0, -w), B = pt(s * w, -c * w);
    Joint j;
    j.wedge = quad(P, P, B, A);
    QVShapeEdgePolygon previous = quad(pt(-10, 0), P, A, pt(-10, -w));
    QVShapeEdgePolygon next = quad(P, pt(10 * c, 10 * s), pt(10 * c + s * w, 10 * s - c * w), B);
    Matrix m = matrix;
    shape.subdivideTriangle(w, type, state, &params, j.pieces, j.wedge, previous, next, m, false, false, true);
    return j;
}

// A transformed stroke is built in the space of the shape's own scale and
// shear (angles, as the shape samples under) and mapped back: its band
// follows that distortion. The left side of the square runs from (0, 100)
// down to (0, 0); a stroke 10 wide has the inner half width 3. Its first
// quad's outer point at (0, 0) is the band's offset mapped back.
TEST(QVShapeOutline, aTransformedStrokeFollowsTheShapesOwnScaleAndShearAngles)
{
    struct Row {
        const char* what;
        bool transform;
        double scaleX, shearX;
        double x, y;
    };
    const double r = 3 / std::sqrt(2.0);
    const std::vector<Row> rows = {
        {"not transformed", false, 2, 0, 3, 0},
        {"scaled twice across: the band half as wide", true, 2, 0, 1.5, 0},
        // K = [[1, tan 45°], [0, 1]]: the side maps to the diagonal from
        // (100, 100) to (0, 0); the offset 3 across it, mapped back by K⁻¹.
        {"sheared by 45 degrees", true, 1, std::numbers::pi / 4, 2 * r, -r},
    };
    for (const bool closed : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (closed ? ", closed" : ", open"));
            shapetest::OwnedShape shape;
            QVShapeRenderState state;
            QVShapeRenderParams params;
            params.closed = closed ? 1 : 0;
            params.drawOutline = 1;
            params.strokeWidth = 10;
            params.transformStroke = row.transform;
            params.scaleX = row.scaleX;
            params.shearX = row.shearX;
            QVShapeContour contour;
            if (closed) {
                // The closed band's first quad is the closing side, from the
                // last sample (0, 100) to the first (0, 0).
                contour.append(0, 0, 0);
                contour.append(1, 100, 0);
                contour.append(2, 100, 100);
                contour.append(3, 0, 100);
            } else {
                contour.append(0, 0, 100);
                contour.append(1, 0, 0);
                contour.append(2, 100, 0);
            }
            Matrix m;
            if (closed) {
                shape.computeOutline(state, &params, &contour, m, 1, 10, false);
            } else {
                shape.computeOpenStroke(state, &params, &contour, m, 1, 10, false);
            }
            ASSERT_FALSE(params.outlinePolygons.empty());
            const QVShapeEdgePolygon& q = params.outlinePolygons.front();
            EXPECT_NEAR(q.p1.x / q.p1.w, 0, 1e-9) << "on the curve";
            EXPECT_NEAR(q.p1.y / q.p1.w, 0, 1e-9) << "on the curve";
            EXPECT_NEAR(q.p2.x / q.p2.w, row.x, 1e-9);
            EXPECT_NEAR(q.p2.y / q.p2.w, row.y, 1e-9);
        }
    }
}

TEST(QVShapeOutline, roundedJointsStepByAtMostTenDegreesAndEndOnTheOffsetPoint)
{
    struct Row {
        double width, turn;
        Matrix matrix;
        std::size_t pieces;
        const char* what;
    };
    Matrix small;
    small[0][0] = small[1][1] = 0.1;
    const std::vector<Row> rows = {
        {10, std::numbers::pi / 2, Matrix(), 9, "width 10: steps of 10 degrees"},
        {100, std::numbers::pi / 2, Matrix(), 39, "width 100: steps of 4/100 radians"},
        {10, 0.05, Matrix(), 1, "a turn below the step passes the wedge through"},
        {10, 0.0, Matrix(), 0, "collinear segments make no joint"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Joint j = joint(r.width, r.turn, 1, r.matrix);
        ASSERT_EQ(j.pieces.size(), r.pieces);
        if (r.pieces == 0)
            continue;
        // The fan runs from A to B without gaps, every point at distance w.
        EXPECT_EQ(j.pieces.front().p3, j.wedge.p3);
        EXPECT_EQ(j.pieces.back().p2, j.wedge.p2);
        for (std::size_t k = 0; k < j.pieces.size(); ++k) {
            const QVShapeEdgePolygon& q = j.pieces[k];
            EXPECT_TRUE(q.connected);
            EXPECT_NEAR(std::hypot(q.p2.x, q.p2.y), r.width, 1e-9) << k;
            if (k > 0) {
                EXPECT_EQ(q.p3, j.pieces[k - 1].p2) << k;
            }
        }
    }
    // Mapped 10 times smaller, chords under a pixel merge: fewer pieces,
    // still joined, each reaching at least one mapped unit but the last.
    const Joint merged = joint(100, std::numbers::pi / 2, 1, small);
    EXPECT_LT(merged.pieces.size(), 39u);
    EXPECT_GE(merged.pieces.size(), 10u);
    for (std::size_t k = 1; k < merged.pieces.size(); ++k)
        EXPECT_EQ(merged.pieces[k].p3, merged.pieces[k - 1].p2) << k;
}

TEST(QVShapeOutline, aHugeWidthKeepsTheFanSmall)
{
    // A width a file may hold: the step never drops below π/1024, so a
    // quarter turn gives at most 512 pieces.
    const Joint j = joint(4e9, std::numbers::pi / 2, 1);
    EXPECT_GT(j.pieces.size(), 100u);
    EXPECT_LE(j.pieces.size(), 512u);
}

TEST(QVShapeOutline, mitreAndBevelCorners)
{
    // At a right angle the mitre is the corner of the two outer edges,
    // (w, −w); the bevel cuts it at distance w along the diagonal.
    const double w = 10;
    const Joint mitre = joint(w, std::numbers::pi / 2, 0);
    ASSERT_EQ(mitre.pieces.size(), 2u);
    EXPECT_NEAR(mitre.pieces[0].p2.x, w, 1e-9);
    EXPECT_NEAR(mitre.pieces[0].p2.y, -w, 1e-9);
    const Joint bevel = joint(w, std::numbers::pi / 2, 2);
    ASSERT_EQ(bevel.pieces.size(), 4u);
    EXPECT_NEAR(std::hypot(bevel.pieces[1].p2.x, bevel.pieces[1].p2.y), w, 1e-9); // the cut point R
}

TEST(QVShapeOutline, edgeQuadsBecomeStripsWithRampCoordinates)
{
    const double inf = std::numeric_limits<double>::infinity();
    const QVShapeEdgePolygon a = quad(pt(0, 0), pt(10, 0), pt(10, 2), pt(0, 2));
    const QVShapeEdgePolygon b = quad(pt(10, 0), pt(20, 0), pt(20, 2), pt(10, 2));
    const QVShapeEdgePolygon apart = quad(pt(30, 0), pt(40, 0), pt(40, 2), pt(30, 2));
    const QVShapeEdgePolygon broken = quad(pt(10, 0), pt(inf, 0), pt(20, 2), pt(10, 2));
    struct Row {
        std::vector<QVShapeEdgePolygon> quads;
        std::vector<int> counts;
        const char* what;
    };
    const std::vector<Row> rows = {
        {{a, b}, {6}, "two quads sharing an edge make one strip"},
        {{a, apart}, {4, 4}, "a gap starts a new strip"},
        {{a, broken, b}, {6}, "an infinite quad is skipped and keeps the continuity"},
        {{broken}, {}, "nothing finite, no strip"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QVShapeVertexArrayData d;
        QVShape::fillEdgeVertexArray(r.quads, nullptr, d, false, false);
        ASSERT_EQ(d.elements.size(), r.counts.size());
        for (std::size_t k = 0; k < r.counts.size(); ++k) {
            EXPECT_EQ(d.elements[k].mode, 5u);
            EXPECT_EQ(d.elements[k].count, r.counts[k]);
        }
    }
    // Strip order p0, p3, p1, p2: inner points 63, outer 0 unless solid;
    // projective coordinates carry w.
    QVShapeVertexArrayData fading, solid, projective;
    QVShape::fillEdgeVertexArray({a}, nullptr, fading, false, false);
    QVShape::fillEdgeVertexArray({a}, nullptr, solid, true, false);
    QVShapeEdgePolygon far = a;
    far.p0.w = far.p1.w = far.p2.w = far.p3.w = 2;
    QVShape::fillEdgeVertexArray({far}, nullptr, projective, false, true);
    const float t[4] = {63, 0, 63, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(fading.texCoords[i].x, 63.0f);
        EXPECT_EQ(fading.texCoords[i].y, t[i]) << i;
        EXPECT_EQ(solid.texCoords[i].y, 63.0f) << i;
        EXPECT_EQ(projective.texCoords[i].y, 2 * t[i]) << i;
        EXPECT_EQ(projective.texCoords[i].w, 2.0f) << i;
    }
    EXPECT_EQ(fading.vertices[1].y, 2.0f); // p3 second
}

TEST(QVShapeOutline, repeatedSamplesLeaveNoNotch)
{
    // A closed square whose walk repeats its first sample at the end and
    // doubles a corner gives the same band as the clean square, every
    // coordinate finite.
    shapetest::OwnedShape shape;
    QVShapeRenderState state;
    auto band = [&](const std::vector<std::pair<double, double>>& samples) {
        QVShapeRenderParams params;
        params.closed = 1;
        params.drawOutline = 1;
        params.strokeWidth = 10;
        params.antialias = true;
        QVShapeContour contour;
        for (std::size_t i = 0; i < samples.size(); ++i)
            contour.append(double(i), samples[i].first, samples[i].second);
        Matrix m;
        shape.computeOutline(state, &params, &contour, m, 1, 10, false);
        return params;
    };
    const QVShapeRenderParams clean = band({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    const QVShapeRenderParams repeated = band({{0, 0}, {100, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
    ASSERT_EQ(repeated.outlinePolygons.size(), clean.outlinePolygons.size());
    ASSERT_EQ(repeated.antialiasFringePolygons.size(), clean.antialiasFringePolygons.size());
    for (std::size_t k = 0; k < clean.outlinePolygons.size(); ++k) {
        const QVShapeEdgePolygon& q = repeated.outlinePolygons[k];
        for (const V4& p : {q.p0, q.p1, q.p2, q.p3})
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << k;
        EXPECT_EQ(q.p2, clean.outlinePolygons[k].p2) << k;
    }
    // Per side 4 segments and 4 corners: fans outside, wedges inside.
    EXPECT_GT(clean.outlinePolygons.size(), 16u);
}

TEST(QVShapeOutline, anInsideFeatherOfAnOutlinedShapeFadesInFromTheOutline)
{
    // A closed triangle whose inside is on the right of its walk, feathered
    // by 4 inwards with its outline drawn: the inner point of each sample
    // lies 4 in along the normal of the tangent through its neighbours. The
    // first step runs straight up while its inner edge leans left: not a
    // fold, its inner points stay in order.
    shapetest::OwnedShape shape;
    QVShapeRenderState state;
    const double r = 4.0 / std::sqrt(2.0);
    struct Case {
        const char* what;
        int closed;
        std::size_t quads;
    };
    for (const Case& c : {Case{"closed: three quads, the last closing", 1, 3}, Case{"open: two quads", 0, 2}}) {
        QVShapeRenderParams params;
        params.closed = c.closed;
        params.drawOutline = 1;
        params.softEdgeRadius = -4;
        QVShapeContour contour;
        contour.append(0, 0, 0);
        contour.append(1, 0, 30);
        contour.append(2, 30, 0);
        shape.computeSoftEdges(state, &params, &contour, -4, false, true, 1);
        const std::vector<QVShapeEdgePolygon>& q = params.softEdgePolygons;
        ASSERT_EQ(q.size(), c.quads) << c.what;
        const V4 Q[3] = {pt(0, 0), pt(0, 30), pt(30, 0)};
        const V4 I[3] = {pt(r, r), pt(0, 26), pt(26, 0)};
        for (std::size_t k = 0; k < q.size(); ++k) {
            const std::size_t j = (k + 1) % 3;
            for (const auto& [got, want] : {std::pair{q[k].p0, I[k]}, std::pair{q[k].p1, I[j]},
                                            std::pair{q[k].p2, Q[j]}, std::pair{q[k].p3, Q[k]}}) {
                EXPECT_NEAR(got.x, want.x, 1e-9) << c.what << ", quad " << k;
                EXPECT_NEAR(got.y, want.y, 1e-9) << c.what << ", quad " << k;
                EXPECT_EQ(got.w, 1.0) << c.what;
            }
            EXPECT_TRUE(q[k].connected);
        }
        // Chained, the quads draw as one strip: opaque inside, clear on the
        // outline.
        QVShapeVertexArrayData d;
        QVShape::fillEdgeVertexArray(q, nullptr, d, false, false);
        ASSERT_EQ(d.elements.size(), 1u) << c.what;
        EXPECT_EQ(d.elements[0].count, static_cast<int>(2 + 2 * c.quads)) << c.what;
        EXPECT_EQ(d.texCoords[0].y, QVShapeVertexArrayData::kInsideTexCoord) << c.what;
        EXPECT_EQ(d.texCoords[1].y, 0.0f) << c.what;
    }
}

TEST(QVShapeOutline, endCapsReachWhereTheirShapeSays)
{
    // A straight open stroke from (0, 0) to (100, 0), 20 wide: half width
    // 10, inner width h = 8. The right cap decides how far past x = 100
    // the stroke reaches and how far off the centre line.
    struct Row {
        int cap;
        double length, width;
        double reach, side;
        const char* what;
    };
    const std::vector<Row> rows = {
        {1, 0, 0, 108, 8, "rounded: a quarter disc of radius h per side"},
        {2, 0, 0, 108, 8, "bevel: a point h beyond the end"},
        {3, 0, 0, 108, 8, "arrow 0/0: a triangle of height h"},
        {3, 1, 1, 116, 16, "arrow 1/1: the tip 2h beyond, the base 2h off the centre"},
        {0, 0, 0, 108, 8, "square: h beyond"},
        {4, 0, 0, 100.05, 8, "plain: 0.05 beyond"},
    };
    shapetest::OwnedShape shape;
    QVShapeRenderState state;
    QVShapeContour contour;
    contour.append(0, 0, 0);
    contour.append(1, 100, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QVShapeRenderParams p;
        p.closed = 0;
        p.drawOutline = 1;
        p.strokeWidth = 20;
        p.antialias = false;
        p.leftCap = 4;
        p.rightCap = r.cap;
        p.arrowLength = r.length;
        p.arrowWidth = r.width;
        Matrix m;
        shape.computeOpenStroke(state, &p, &contour, m, 1, 20, false);
        double reach = -1e9, side = 0;
        for (const QVShapeEdgePolygon& q : p.outlinePolygons)
            for (const V4& v : {q.p0, q.p1, q.p2, q.p3}) {
                reach = std::max(reach, v.x);
                side = std::max(side, std::fabs(v.y));
            }
        EXPECT_NEAR(reach, r.reach, 1e-9);
        EXPECT_NEAR(side, r.side, 1e-9);
    }
    // A single sample gives no quads and no caps.
    QVShapeContour one;
    one.append(0, 5, 5);
    QVShapeRenderParams p;
    p.drawOutline = 1;
    p.strokeWidth = 20;
    Matrix m;
    shape.computeOpenStroke(state, &p, &one, m, 1, 20, false);
    EXPECT_TRUE(p.outlinePolygons.empty());
}

TEST(QVShapeOutline, plainCapsFringeTheEndEdgesOfTheirLastFortyQuads)
{
    // A straight open stroke along x, 20 wide (fringe f = 2), anti-aliased.
    // Square and plain caps add the same pieces; a plain end marks the 40
    // quads nearest it on each side (all of them on a shorter side, the
    // other end's cap pieces included), and every marked quad gets one
    // fringe quad for each plain end, left end first. With 60 quads a side
    // and both ends plain the two marks overlap: 60 marked a side, twice.
    struct Row {
        int samples, left, right;
        std::size_t extra;
    };
    const std::vector<Row> rows = {{61, 0, 4, 80}, {61, 4, 0, 80}, {61, 4, 4, 240}, {11, 4, 4, 48}, {11, 0, 4, 24}};
    shapetest::OwnedShape shape;
    QVShapeRenderState state;
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.samples << " samples, caps " << r.left << "/" << r.right);
        QVShapeContour contour;
        for (int i = 0; i < r.samples; ++i)
            contour.append(i, 2.0 * i, 0);
        auto stroke = [&](int left, int right) {
            QVShapeRenderParams p;
            p.closed = 0;
            p.drawOutline = 1;
            p.strokeWidth = 20;
            p.antialias = true;
            p.leftCap = left;
            p.rightCap = right;
            Matrix m;
            shape.computeOpenStroke(state, &p, &contour, m, 1, 20, false);
            return p;
        };
        const QVShapeRenderParams square = stroke(0, 0);
        const QVShapeRenderParams plain = stroke(r.left, r.right);
        ASSERT_EQ(plain.outlinePolygons.size(), square.outlinePolygons.size());
        ASSERT_EQ(plain.antialiasFringePolygons.size(), square.antialiasFringePolygons.size() + r.extra);
        // The added quads: a marked quad's end edge, moved 2 along the
        // edge's normal.
        for (std::size_t k = square.antialiasFringePolygons.size(); k < plain.antialiasFringePolygons.size(); ++k) {
            const QVShapeEdgePolygon& F = plain.antialiasFringePolygons[k];
            const double ex = F.p1.x - F.p0.x, ey = F.p1.y - F.p0.y;
            EXPECT_NEAR(std::hypot(F.p2.x - F.p1.x, F.p2.y - F.p1.y), 2.0, 1e-9) << k;
            EXPECT_NEAR((F.p2.x - F.p1.x) * ex + (F.p2.y - F.p1.y) * ey, 0.0, 1e-9) << k;
            EXPECT_NEAR(F.p3.x - F.p0.x, F.p2.x - F.p1.x, 1e-9) << k;
            EXPECT_NEAR(F.p3.y - F.p0.y, F.p2.y - F.p1.y, 1e-9) << k;
            EXPECT_TRUE(F.connected);
        }
    }
    // The last segment's quad on one side fringes its end edge outwards:
    // from x = 120 to 122.
    QVShapeContour line;
    for (int i = 0; i < 61; ++i)
        line.append(i, 2.0 * i, 0);
    QVShapeRenderParams p;
    p.closed = 0;
    p.drawOutline = 1;
    p.strokeWidth = 20;
    p.antialias = true;
    p.leftCap = 0;
    p.rightCap = 4;
    Matrix m;
    shape.computeOpenStroke(state, &p, &line, m, 1, 20, false);
    bool outwards = false;
    for (const QVShapeEdgePolygon& F : p.antialiasFringePolygons)
        outwards = outwards || (std::fabs(F.p0.x - 120) < 1e-9 && std::fabs(F.p2.x - 122) < 1e-9 &&
                                std::fabs(F.p3.x - 122) < 1e-9);
    EXPECT_TRUE(outwards);
}

TEST(QVShapeOutline, passChoicesByShapeTypeWidthOpacityAndClosing)
{
    struct Row {
        int outline, fill, shapeType, closed;
        double width, opacity, feather;
        bool softEdges, antialiasOnFill;
        const char* what;
    };
    const std::vector<Row> rows = {
        {0, 1, 0, 1, 0, 1, 0, true, true, "fill only"},
        {0, 1, 0, 1, 0, 1, 5, true, false, "a feathered fill has no border"},
        {1, 1, 0, 1, 10, 1, 0, false, false, "a thick opaque outline hides the closed fill's edge"},
        {1, 1, 0, 0, 10, 1, 0, true, true, "an open filled shape keeps its edge"},
        {1, 1, 0, 1, 1, 1, 0, true, true, "a thin outline"},
        {1, 1, 0, 1, 10, 0.5, 0, true, true, "a translucent outline"},
        {1, 1, 1, 1, 10, 1, 0, true, true, "shape type 1 puts the fill on top"},
        {1, 1, 2, 1, 10, 1, 0, false, false, "another shape type"},
        {1, 0, 0, 1, 1, 1, 0, true, false, "outline without fill"},
    };
    shapetest::OwnedShape shape;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QVShapeRenderParams p;
        p.drawOutline = r.outline;
        p.fillEnabled = r.fill;
        p.shapeType = r.shapeType;
        p.closed = r.closed;
        p.strokeWidth = r.width;
        p.strokeOpacity = r.opacity;
        p.softEdgeRadius = r.feather;
        EXPECT_EQ(shape.shouldDrawSoftEdges(&p), r.softEdges);
        EXPECT_EQ(shape.shouldDrawAntialiasingOnFill(&p), r.antialiasOnFill);
    }
}

// A thick opaque outline covers the fill's edge only while it is drawn
// whole: a part of it (write-on) uncovers the edge, an offset loop of full
// length does not, and keys on the drawn part's channels keep an animated
// write-on of an open outline on its path at its end values.
TEST(QVShapeOutline, aPartlyDrawnOutlineUncoversTheFillsEdge)
{
    struct Row {
        int closed, fill;
        double in, out, offset;
        bool keyed, writeOn, softEdges, antialiasOnFill;
        const char* what;
    };
    const Row rows[] = {
        {1, 1, 0, 1, 0, false, false, false, false, "the whole loop"},
        {1, 1, 0, 1, 0.3, false, false, false, false, "the whole loop, shifted"},
        {1, 1, 0.2, 1, 0, false, true, true, true, "a part of the loop"},
        {1, 1, 0, 0.5, 0.25, false, true, true, true, "a shifted part"},
        {1, 1, 0, 1, 0, true, false, false, false, "a keyed loop at its end values is whole"},
        {0, 0, 0, 1, 0, false, false, false, false, "an open outline without fill"},
        {0, 0, 0, 1, 0, true, true, true, false, "an open outline keyed at its end values"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        shapetest::OwnedShape shape;
        if (r.keyed) {
            shape.getStrokeInChannel()->getCurve()->setKeyframe(kCMTimeZero, 0.5);
            shape.getStrokeInChannel()->getCurve()->setKeyframe(CMTimeMake(1, 1), 0.0);
        }
        QVShapeRenderParams p;
        p.drawOutline = 1;
        p.fillEnabled = r.fill;
        p.shapeType = 0;
        p.closed = r.closed;
        p.strokeWidth = 10;
        p.strokeOpacity = 1;
        p.strokeIn = r.in;
        p.strokeOut = r.out;
        p.strokeOffset = r.offset;
        EXPECT_EQ(shape.isWriteOnEffectEnabled(&p), r.writeOn);
        EXPECT_EQ(shape.shouldDrawSoftEdges(&p), r.softEdges);
        EXPECT_EQ(shape.shouldDrawAntialiasingOnFill(&p), r.antialiasOnFill);
    }
}

TEST(QVShapeOutline, edgeTextureKernelChoice)
{
    shapetest::OwnedShape shape;
    auto* kernel = dynamic_cast<QVChannel*>(shape.getChannel(QVShape::kSoftEdgeKernelID));
    auto* old = dynamic_cast<QVChannel*>(shape.getChannel(QVShape::kUseOldAntialiasingID));
    ASSERT_TRUE(kernel && old);
    EXPECT_EQ(shape.getEdgeTextureKernelType(false, 0), QVShape::kKernelErfcFilter);
    kernel->setValue(kCMTimeZero, 2);
    EXPECT_EQ(shape.getEdgeTextureKernelType(false, 0), QVShape::kKernelSmoothStep);
    old->setValue(kCMTimeZero, 1);
    EXPECT_EQ(shape.getEdgeTextureKernelType(false, 5), QVShape::kKernelInverseSine);
    EXPECT_EQ(shape.getEdgeTextureKernelType(false, 0), QVShape::kKernelInverseSineMirrored);
}

} // namespace qvshapeoutline_test

namespace qvshapeoutline_test {

TEST(QVShapeOutline, aStrokeDrawnInPartCoversOnlyItsPart)
{
    // A line 198 long (100 samples 2 apart) drawn from a quarter to three
    // quarters, 20 wide with plain caps: the band runs from x = 50 to 150
    // (plus the plain caps' 0.05).
    struct Row {
        double in, out;
        double from, to; // reach of the band along x; from > to: nothing
    };
    for (const Row& r : {Row{0.25, 0.75, 49.95, 150.05}, Row{0, 0.5, -0.05, 100.05}, Row{0.4, 0.4, 1, 0}}) {
        SCOPED_TRACE(std::to_string(r.in) + " to " + std::to_string(r.out));
        shapetest::OwnedShape line;
        shapetest::addPoints(line, {{0, 0}, {198, 0}});
        line.setInterpolation(QVShape::kLinear);
        line.getStrokeFolder()->enable(true, false);
        line.getStrokeInChannel()->setValue(kCMTimeZero, r.in);
        line.getStrokeOutChannel()->setValue(kCMTimeZero, r.out);
        const QVShapeRenderState state;
        std::lock_guard<KWRecursiveMutex> lock(line.getLock());
        QVShapeRenderParams& p = line.getCurrentRenderParams(state);
        line.validateChannels(state, p, false, true);
        p.leftCap = p.rightCap = 4;
        p.antialias = false;
        Matrix m;
        line.computeOpenStroke(state, &p, line.getRenderContour(state, p, nullptr), m, 1, 20, false);
        if (r.from > r.to) {
            EXPECT_TRUE(p.outlinePolygons.empty());
            continue;
        }
        double lo = 1e9, hi = -1e9;
        for (const QVShapeEdgePolygon& q : p.outlinePolygons)
            for (const V4& v : {q.p0, q.p1, q.p2, q.p3}) {
                lo = std::min(lo, v.x);
                hi = std::max(hi, v.x);
            }
        EXPECT_NEAR(lo, r.from, 1e-6);
        EXPECT_NEAR(hi, r.to, 1e-6);
    }
    // A closed square drawn half way is an open band: no quad comes near
    // the far corner the loop would pass later.
    shapetest::OwnedShape square;
    shapetest::addPoints(square, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    square.setInterpolation(QVShape::kLinear);
    square.getClosedChannel()->setValue(kCMTimeZero, 1);
    square.getStrokeFolder()->enable(true, false);
    square.getStrokeOutChannel()->setValue(kCMTimeZero, 0.5);
    const QVShapeRenderState state;
    std::lock_guard<KWRecursiveMutex> lock(square.getLock());
    QVShapeRenderParams& p = square.getCurrentRenderParams(state);
    square.validateChannels(state, p, false, true);
    ASSERT_TRUE(square.isWriteOnEffectEnabled(&p));
    p.antialias = false;
    Matrix m;
    square.computeOutlinePolygons(p.outlinePolygons, square.getRenderContour(state, p, nullptr), state, &p, m, 1, 10,
                                  false, true, 1, true);
    ASSERT_FALSE(p.outlinePolygons.empty());
    for (const QVShapeEdgePolygon& q : p.outlinePolygons)
        for (const V4& v : {q.p0, q.p1, q.p2, q.p3})
            EXPECT_FALSE(v.x > 60 && v.y < 40) << "a point near (100, 0): " << v.x << ", " << v.y;
}

} // namespace qvshapeoutline_test

namespace qvshapeoutline_test {

TEST(QVShapeOutline, eachCapRoutineClosesOneEndOfBothSides)
{
    // One quad a side of a straight stroke from (0, 0) to (100, 0): the outer
    // side reaches y = 8, the inner side y = −8 (h = 8). Each routine closes
    // the end (x = 100) or the start (x = 0) of both sides; at the start the
    // pieces are reversed and go in front, so the side's own quad ends up
    // last. `reach` is how far beyond the end the pieces go, `side` how far
    // off the centre line.
    enum Routine { kRound, kBevel, kArrow, kSquare, kPlain };
    struct Row {
        Routine routine;
        double length, width;
        bool atStart;
        std::size_t pieces; // 0: a fan, at least three
        double reach, side;
        bool attachedMarked, fringeMarked;
        const char* what;
    };
    const std::vector<Row> rows = {
        {kRound, 0, 0, false, 0, 8, 8, false, false, "rounded end"},
        {kRound, 0, 0, true, 0, 8, 8, false, false, "rounded start"},
        {kBevel, 0, 0, false, 1, 8, 8, true, false, "bevel end"},
        {kBevel, 0, 0, true, 1, 8, 8, true, false, "bevel start"},
        {kArrow, 0, 0, false, 1, 8, 8, true, false, "arrow 0/0: a triangle of height h"},
        {kArrow, 1, 1, false, 2, 16, 16, false, false, "arrow 1/1: the tip 2h beyond, the base 2h out"},
        {kArrow, 1, 1, true, 2, 16, 16, false, false, "arrow 1/1 at the start"},
        {kArrow, 2, 0.5, false, 2, 24, 12, false, false, "arrow 2/0.5"},
        {kSquare, 0, 0, false, 2, 8, 8, true, false, "square end"},
        {kSquare, 0, 0, true, 2, 8, 8, true, false, "square start"},
        {kPlain, 0, 0, false, 2, 0.05, 8, true, true, "plain end"},
        {kPlain, 0, 0, true, 2, 0.05, 8, true, true, "plain start"},
    };
    shapetest::OwnedShape shape;
    QVShapeRenderState state;
    const double h = 8;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QVShapeEdgePolygon outerQuad = quad(pt(0, 0), pt(100, 0), pt(100, 8), pt(0, 8));
        QVShapeEdgePolygon innerQuad = quad(pt(0, 0), pt(100, 0), pt(100, -8), pt(0, -8));
        innerQuad.negativeSide = true;
        std::vector<QVShapeEdgePolygon> outer{outerQuad}, inner{innerQuad};
        QVShapeRenderParams p;
        p.arrowLength = r.length;
        p.arrowWidth = r.width;
        Matrix m;
        switch (r.routine) {
        case kRound:
            shape.computeRoundCaps(outer, inner, h, state, &p, outerQuad, outerQuad, innerQuad, innerQuad, m,
                                   r.atStart);
            break;
        case kBevel:
            shape.computeBevelCaps(outer, inner, h, state, outerQuad, outerQuad, innerQuad, innerQuad, r.atStart);
            break;
        case kArrow:
            shape.computeArrowCaps(outer, inner, h, state, &p, outerQuad, outerQuad, innerQuad, innerQuad,
                                   r.atStart);
            break;
        case kSquare:
            shape.computeNormalCaps(outer, inner, h, state, outerQuad, outerQuad, innerQuad, innerQuad, r.atStart,
                                    false);
            break;
        case kPlain:
            shape.computeNormalCaps(outer, inner, 0.05, state, outerQuad, outerQuad, innerQuad, innerQuad, r.atStart,
                                    true);
            break;
        }
        ASSERT_EQ(outer.size(), inner.size());
        const std::size_t added = outer.size() - 1;
        if (r.pieces == 0)
            EXPECT_GE(added, 3u);
        else
            EXPECT_EQ(added, r.pieces);
        for (const std::vector<QVShapeEdgePolygon>* list : {&outer, &inner}) {
            const bool negative = list == &inner;
            // The side's own quad: first at the end, last at the start.
            const QVShapeEdgePolygon& own = r.atStart ? list->back() : list->front();
            EXPECT_NEAR(own.p1.x, 100, 1e-12);
            EXPECT_EQ(own.roundConnection, r.attachedMarked);
            EXPECT_EQ(own.endFringe, r.fringeMarked);
            double reach = 0, side = 0;
            for (std::size_t k = 0; k < added; ++k) {
                const QVShapeEdgePolygon& piece = (*list)[r.atStart ? k : k + 1];
                EXPECT_TRUE(piece.roundConnection) << k;
                EXPECT_EQ(piece.negativeSide, negative) << k;
                for (const V4& v : {piece.p0, piece.p1, piece.p2, piece.p3}) {
                    reach = std::max(reach, r.atStart ? -v.x : v.x - 100);
                    side = std::max(side, negative ? -v.y : v.y);
                    EXPECT_GE(negative ? -v.y : v.y, -1e-9) << "stays on its side";
                }
            }
            EXPECT_NEAR(reach, r.reach, 1e-9) << (negative ? "inner" : "outer");
            EXPECT_NEAR(side, r.side, 1e-9) << (negative ? "inner" : "outer");
        }
        // Pieces that are not a fan: the first keeps the end point E on its
        // first edge (its p1 once reversed at the start), and the band runs
        // on without a break, each quad's (p1, p2) the next one's (p0, p3).
        if (r.pieces != 0) {
            const QVShapeEdgePolygon& first = r.atStart ? outer[added - 1] : outer[1];
            EXPECT_NEAR(r.atStart ? first.p1.x : first.p0.x, r.atStart ? 0 : 100, 1e-12);
            for (const std::vector<QVShapeEdgePolygon>* list : {&outer, &inner})
                for (std::size_t k = 0; k + 1 < list->size(); ++k) {
                    const QVShapeEdgePolygon &a = (*list)[k], &b = (*list)[k + 1];
                    EXPECT_NEAR(a.p1.x, b.p0.x, 1e-12) << k;
                    EXPECT_NEAR(a.p1.y, b.p0.y, 1e-12) << k;
                    EXPECT_NEAR(a.p2.x, b.p3.x, 1e-12) << k;
                    EXPECT_NEAR(a.p2.y, b.p3.y, 1e-12) << k;
                }
        }
    }
}

TEST(QVShapeOutline, leftAndRightCapsAreIndependent)
{
    // Left rounded and right arrow: a fan at the first vertex reaching h
    // before it, an arrow at the last reaching (1 + 1)·h beyond it.
    shapetest::OwnedShape shape;
    QVShapeRenderState state;
    QVShapeContour contour;
    contour.append(0, 0, 0);
    contour.append(1, 100, 0);
    QVShapeRenderParams p;
    p.closed = 0;
    p.drawOutline = 1;
    p.strokeWidth = 20;
    p.antialias = false;
    p.leftCap = 1;
    p.rightCap = 3;
    p.arrowLength = 1;
    p.arrowWidth = 0;
    Matrix m;
    shape.computeOpenStroke(state, &p, &contour, m, 1, 20, false);
    double lowest = 1e9, highest = -1e9;
    for (const QVShapeEdgePolygon& q : p.outlinePolygons)
        for (const V4& v : {q.p0, q.p1, q.p2, q.p3}) {
            lowest = std::min(lowest, v.x);
            highest = std::max(highest, v.x);
        }
    EXPECT_NEAR(lowest, -8, 1e-9);
    EXPECT_NEAR(highest, 116, 1e-9);
}

} // namespace qvshapeoutline_test
