// Geometry of outline edges: curvature and its peaks, nearest points,
// circle tests, bends at joints, smooth connection and control-point moves.

#include <Vantrix/VxOutline.h>

#include "support/GLRecorder.h"

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace vxedgegeometry_test {

using V2 = KWVector2<double>;

::testing::AssertionResult boxIs(const VxEdgeInterval2& box, double x0, double x1, double y0, double y1)
{
    if (std::abs(box.x.lower() - x0) <= 1e-12 && std::abs(box.x.upper() - x1) <= 1e-12 &&
        std::abs(box.y.lower() - y0) <= 1e-12 && std::abs(box.y.upper() - y1) <= 1e-12)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "x [" << box.x.lower() << ", " << box.x.upper() << "], y ["
                                         << box.y.lower() << ", " << box.y.upper() << "]";
}

TEST(VxEdgeGeometry, IntervalEvaluationBoxesTheEdgeOverItsParameters)
{
    VxOutline o;
    o.addPoint(V2(0, 0));
    o.addPoint(V2(4, 2));
    o.addPoint(V2(0, 0));
    o.addPoint(V2(1, 1));
    o.addPoint(V2(2, 0));
    o.addLine(1, 0);
    o.addQuad(2, 3, 4);
    const VxEdge* line = o.edge(0);
    const VxEdge* quad = o.edge(1);
    struct Case {
        const char* name;
        const VxEdge* edge;
        double a, b;
        double x0, x1, y0, y1;
    } cases[] = {
        // A line: the hull of its two end points, whichever way it runs.
        {"line middle half", line, 0.25, 0.75, 1, 3, 0.5, 1.5},
        {"line at one parameter", line, 0.5, 0.5, 2, 2, 1, 1},
        // The quad's y peaks at u = 0.5 (y = 0.5); its x has no extremum
        // (S − 2C + E is 0 in x).
        {"quad whole", quad, 0, 1, 0, 2, 0, 0.5},
        {"quad around the peak", quad, 0.25, 0.75, 0.5, 1.5, 0.375, 0.5},
        {"quad past the peak", quad, 0.6, 1, 1.2, 2, 0, 0.48},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(boxIs(c.edge->interpolate(VxEdgeInterval(c.a, c.b)), c.x0, c.x1, c.y0, c.y1)) << c.name;

    const VxEdgeInterval2 h =
        VxEdge::hull({VxEdgeInterval(0, 1), VxEdgeInterval(2, 3)}, {VxEdgeInterval(-1, 0.5), VxEdgeInterval(4, 5)});
    EXPECT_TRUE(boxIs(h, -1, 1, 2, 5));
}

TEST(VxEdgeGeometry, QuadCurvature)
{
    VxOutline o;
    o.addPoint(V2(0, 0));
    o.addPoint(V2(1, 1));
    o.addPoint(V2(2, 0));
    o.addQuad(0, 1, 2);
    const VxEdge* q = o.edge(0);
    EXPECT_GT(q->curvature(0.5), 0); // turns clockwise
    // y = x − x²/2 at its vertex: curvature 1 (the sign says clockwise).
    EXPECT_NEAR(q->curvature(0.5), 1, 1e-12);
    KWArray<double> peaks;
    q->findMaxCurvature(peaks);
    ASSERT_EQ(peaks.count(), 1);
    EXPECT_EQ(peaks[0], 0.5);
    EXPECT_NEAR(q->dcurvature(0.5), 0, 1e-12);
    // The tangent's derivative agrees with a difference quotient.
    const V2 dt = q->dtangent(0.3);
    const V2 fd = (q->tangent(0.3 + 1e-6) - q->tangent(0.3 - 1e-6)) / 2e-6;
    EXPECT_NEAR(dt.x, fd.x, 1e-6);
    EXPECT_NEAR(dt.y, fd.y, 1e-6);
    EXPECT_EQ(q->normal(0.5), V2(0, -1));

    // Control point on the chord's middle: straight, no peak.
    VxOutline flat;
    flat.addPoint(V2(0, 0));
    flat.addPoint(V2(1, 1));
    flat.addPoint(V2(2, 2));
    flat.addQuad(0, 1, 2);
    EXPECT_EQ(flat.edge(0)->curvature(0.3), 0);
    flat.edge(0)->findMaxCurvature(peaks);
    EXPECT_EQ(peaks.count(), 0);
}

// A quad whose curvature is largest at one end keeps that end as a peak only
// where it joins its neighbour smoothly and turns harder than the neighbour
// does there.
TEST(VxEdgeGeometry, QuadPeaksAtItsEnds)
{
    struct Case {
        const char* name;
        std::vector<V2> neighbour; // none, a line (2 points) or a quad (3 points)
        int peaks;
    };
    // Edges joined at a point share its index.
    auto build = [](VxOutline& o, std::vector<std::pair<V2, int>>& known, const std::vector<V2>& pts) {
        std::vector<int> ids;
        for (const V2& p : pts) {
            int id = -1;
            for (const auto& k : known)
                if (k.first == p)
                    id = k.second;
            if (id < 0) {
                id = o.addPoint(p);
                known.emplace_back(p, id);
            }
            ids.push_back(id);
        }
        if (ids.size() == 2)
            o.addLine(ids[0], ids[1]);
        else if (ids.size() == 3)
            o.addQuad(ids[0], ids[1], ids[2]);
    };
    // Curvature 0.5 at its start, turning clockwise; its slowest point lies before the start (u = -0.5).
    const std::vector<V2> startPeak = {V2(0, 0), V2(1, 0), V2(3, -1)};
    const Case before[] = {
        {"no previous edge", {}, 0},
        {"straight on", {V2(-1, 0), V2(0, 0)}, 1},
        {"bend", {V2(-1, -1), V2(0, 0)}, 0},
        {"quad turning less (0.25)", {V2(-2, -0.5), V2(-1, 0), V2(0, 0)}, 1},
        {"quad turning as much (0.5)", {V2(-2, -1), V2(-1, 0), V2(0, 0)}, 0},
        {"quad turning more (1)", {V2(-2, -2), V2(-1, 0), V2(0, 0)}, 0},
    };
    for (const Case& c : before) {
        VxOutline o;
        std::vector<std::pair<V2, int>> known;
        build(o, known, c.neighbour);
        build(o, known, startPeak);
        const VxEdge* q = o.edge(o.numEdges() - 1);
        ASSERT_NEAR(q->curvature(0), 0.5, 1e-12) << c.name;
        KWArray<double> peaks;
        q->findMaxCurvature(peaks);
        ASSERT_EQ(peaks.count(), c.peaks) << c.name;
        if (c.peaks) {
            EXPECT_EQ(peaks[0], 0.0) << c.name;
        }
    }
    // The mirror image: curvature 0.5 at its end, slowest past the end (u = 1.5).
    const std::vector<V2> endPeak = {V2(-3, -1), V2(-1, 0), V2(0, 0)};
    const Case after[] = {
        {"no next edge", {}, 0},
        {"straight on", {V2(0, 0), V2(1, 0)}, 1},
        {"bend", {V2(0, 0), V2(1, -1)}, 0},
        {"quad turning less (0.25)", {V2(0, 0), V2(1, 0), V2(2, -0.5)}, 1},
        {"quad turning as much (0.5)", {V2(0, 0), V2(1, 0), V2(2, -1)}, 0},
        {"quad turning more (1)", {V2(0, 0), V2(1, 0), V2(2, -2)}, 0},
    };
    for (const Case& c : after) {
        VxOutline o;
        std::vector<std::pair<V2, int>> known;
        build(o, known, endPeak);
        build(o, known, c.neighbour);
        const VxEdge* q = o.edge(0);
        ASSERT_NEAR(q->curvature(1), 0.5, 1e-12) << c.name;
        KWArray<double> peaks;
        q->findMaxCurvature(peaks);
        ASSERT_EQ(peaks.count(), c.peaks) << c.name;
        if (c.peaks) {
            EXPECT_EQ(peaks[0], 1.0) << c.name;
        }
    }
}

TEST(VxEdgeGeometry, Distances)
{
    VxOutline o;
    o.addPoint(V2(0, 0));
    o.addPoint(V2(4, 0));
    o.addPoint(V2(2, 2));
    o.addLine(0, 1);
    o.addQuad(1, 2, 0);
    const VxEdge* line = o.edge(0);
    double t = -1;
    EXPECT_DOUBLE_EQ(line->distanceToPoint(V2(7, 4), t), 5);
    EXPECT_EQ(t, 1);
    EXPECT_DOUBLE_EQ(line->distanceToPoint(V2(1, -2), t), 2);
    EXPECT_EQ(t, 0.25);
    V2 foot;
    EXPECT_FALSE(line->foot(V2(6, 1), 0, 1, foot, t));
    EXPECT_EQ(foot, V2(6, 0));
    // Beside the segment the test is a signed distance: below the line
    // (right of its direction) it measures, above it always passes.
    EXPECT_TRUE(line->intersectsCircle(V2(2, -0.5), 0.6));
    EXPECT_FALSE(line->intersectsCircle(V2(2, -0.5), 0.4));
    EXPECT_TRUE(line->intersectsCircle(V2(2, 5), 0.1));
    // Beyond the ends it is the distance to the end point.
    EXPECT_TRUE(line->intersectsCircle(V2(-0.3, 0.4), 0.5));
    EXPECT_FALSE(line->intersectsCircle(V2(-0.3, 0.4), 0.49));

    const auto* quad = static_cast<const VxQuadEdge*>(o.edge(1));
    // The quad from (4,0) over (2,2) to (0,0): its top (2, 1) at t = 0.5.
    EXPECT_NEAR(quad->distanceToPoint(V2(2, 3), t), 2, 1e-12);
    EXPECT_NEAR(t, 0.5, 1e-12);
    EXPECT_TRUE(quad->intersectsCircle(V2(2, 3), 2.0001));
    t = 42;
    EXPECT_TRUE(std::isnan(quad->distanceToPoint(V2(2, 3), t, 0.2, 0.3, false)));
    EXPECT_EQ(t, 42);
    EXPECT_TRUE(quad->foot(V2(2, 3), 0, 1, foot, t));
    EXPECT_NEAR(foot.y, 1, 1e-12);
}

TEST(VxEdgeGeometry, BendsAndSmoothConnection)
{
    struct Case {
        V2 c;
        int bend;
    };
    // From (0,0) to (1,0), then on to c.
    const Case cases[] = {{{2, 0}, 0}, {{1, 1}, -1}, {{1, -1}, 1}};
    for (const Case& k : cases) {
        VxOutline o;
        o.addPoint(V2(0, 0));
        o.addPoint(V2(1, 0));
        o.addPoint(k.c);
        o.addLine(0, 1);
        o.addLine(1, 2);
        EXPECT_EQ(o.edge(0)->endBend(1e-5f), k.bend);
        EXPECT_EQ(o.edge(1)->startBend(1e-5f), k.bend);
        EXPECT_EQ(o.edge(1)->endBend(1e-5f), 2);
        EXPECT_EQ(o.edge(0)->startBend(1e-5f), 2);
        EXPECT_EQ(o.edge(0)->continuousWith(VxEdgePtr(o.edge(1))), k.bend == 0);
        EXPECT_EQ(o.edge(1)->continuousWith(VxEdgePtr(o.edge(0))), k.bend == 0);
    }
    VxOutline nan;
    nan.addPoint(V2(0, 0));
    nan.addPoint(V2(NAN, 0));
    nan.addPoint(V2(2, 0));
    nan.addLine(0, 1);
    nan.addLine(1, 2);
    try {
        (void)nan.edge(0)->endBend(1e-5f);
        ADD_FAILURE();
    } catch (const KWIllegalArgumentException& e) {
        EXPECT_EQ(e.message(), KWString("NaN"));
    }
}

// A derivative shorter than the single-precision 1e-7
// (1.0000000116860974e-7) is its own tangent: a line 1e-7 long keeps
// (1e-7, 0), one 2e-7 long is normalised. A line has no curvature, no
// tangent change and no peaks.
TEST(VxEdgeGeometry, ShortDerivativesStayUnnormalisedAndLinesDoNotCurve)
{
    const struct {
        double length;
        V2 tangent;
    } cases[] = {{0, V2(0, 0)}, {1e-7, V2(1e-7, 0)}, {2e-7, V2(1, 0)}, {3, V2(1, 0)}};
    for (const auto& c : cases) {
        VxOutline o;
        o.addPoint(V2(0, 0));
        o.addPoint(V2(c.length, 0));
        o.addLine(0, 1);
        const VxEdge* line = o.edge(0);
        EXPECT_EQ(line->tangent(0.5), c.tangent) << c.length;
        EXPECT_EQ(line->normal(0.5), V2(c.tangent.y, -c.tangent.x)) << c.length;
        EXPECT_EQ(line->dtangent(0.5), V2(0, 0));
        EXPECT_EQ(line->dnormal(0.5), V2(0, 0));
        EXPECT_EQ(line->curvature(0.5), 0);
        EXPECT_EQ(line->dcurvature(0.5), 0);
        KWArray<double> peaks;
        peaks.resize(1, 1);
        peaks[0] = 0.5;
        line->findMaxCurvature(peaks);
        EXPECT_EQ(peaks.count(), 0);
    }
}

TEST(VxEdgeGeometry, MovingTheControlPoint)
{
    VxOutline o;
    o.addPoint(V2(0, 0));
    o.addPoint(V2(1, 1));
    o.addPoint(V2(2, 0));
    o.addQuad(0, 1, 2);
    VxEdge* q = o.edge(0);
    q->setStartDeriv(V2(1, 2)); // start tangent along (1, 2), end keeps (1, −1)
    EXPECT_NEAR(o.points[1].x, 2.0 / 3, 1e-12);
    EXPECT_NEAR(o.points[1].y, 4.0 / 3, 1e-12);
    const V2 before = o.points[1];
    q->setStartDeriv(o.points[1] - o.points[2]); // parallel to C − E: unchanged
    EXPECT_EQ(o.points[1], before);
    q->setEndDeriv(V2(1, -1));
    EXPECT_NEAR((q->tangent(1) - V2(1, -1) / std::sqrt(2.0)).length(), 0, 1e-12);

    VxOutline l;
    l.addPoint(V2(0, 0));
    l.addPoint(V2(1, 0));
    l.addLine(0, 1);
    EXPECT_THROW(l.edge(0)->setStartDeriv(V2(1, 0)), KWUnsupportedOperationException);
    EXPECT_TRUE(l.edge(0)->isLinear());
}

// A line sends its two ends; a quad 41 points at t = 0, 0.025, ..., 1.
TEST(VxEdgeGeometry, EdgesDrawTheirVertices)
{
    VxOutline o;
    o.addPoint(V2(0, 0));
    o.addPoint(V2(1, 1));
    o.addPoint(V2(2, 0));
    o.addPoint(V2(5, 3));
    const VxEdge* quad = o.edge(o.addQuad(0, 1, 2));
    const VxEdge* line = o.edge(o.addLine(2, 3));
    struct Case {
        const VxEdge* edge;
        std::size_t count;
    };
    for (const Case& c : {Case{line, 2}, Case{quad, 41}}) {
        plexa::test::GLRecorder gl;
        c.edge->draw();
        const auto vertices = gl.named("vertex2d");
        ASSERT_EQ(vertices.size(), c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            const V2 expected = c.edge->interpolate(double(i) / double(c.count - 1));
            EXPECT_NEAR(vertices[i].args.at(0), expected.x, 1e-12) << i;
            EXPECT_NEAR(vertices[i].args.at(1), expected.y, 1e-12) << i;
        }
    }
}

} // namespace vxedgegeometry_test
