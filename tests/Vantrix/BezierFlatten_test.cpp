// Adaptive flattening of curves, the curvature test and the segment
// crossing test.

#include <Vantrix/BezierFlatten.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace bezierflatten_test {

using V2 = KWVector2<double>;

QuadBezier quad(V2 a, V2 b, V2 c)
{
    QuadBezier q;
    q.c[0] = a;
    q.c[1] = b;
    q.c[2] = c;
    return q;
}

TEST(BezierFlatten, QuadraticFlattener)
{
    std::vector<V2> pts;
    for (int maxDepth : {-1, 0, 5, 30}) {
        pts.clear();
        VxBezier::flattenBezier(0, maxDepth, quad({0, 0}, {1, 1}, {3, 3}), pts);
        ASSERT_EQ(pts.size(), 1u) << maxDepth;
        EXPECT_EQ(pts[0], V2(0, 0));
    }
    const QuadBezier arch = quad({0, 0}, {1, 2}, {2, 0});
    pts.clear();
    VxBezier::flattenBezier(0, -1, arch, pts);
    EXPECT_EQ(pts.size(), 1u);
    pts.clear();
    VxBezier::flattenBezier(0, 0, arch, pts);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0], V2(0, 0));
    EXPECT_EQ(pts[1], arch(0.5));

    // Unbounded depth: the pieces end once flat; the end point is not listed
    // and every point lies on the curve in order.
    pts.clear();
    VxBezier::flattenBezier(0, 100, arch, pts);
    EXPECT_GT(pts.size(), 8u);
    for (size_t i = 1; i < pts.size(); ++i)
        EXPECT_LT(pts[i - 1].x, pts[i].x);
    EXPECT_LT(pts.back().x, 2);
}

TEST(BezierFlatten, AnyDegreeFlattenerReportsParameters)
{
    PlaneBezier loop;
    loop.c.resize(4);
    loop.c[0] = {0, 0};
    loop.c[1] = {4, 4};
    loop.c[2] = {-4, 4};
    loop.c[3] = {0, 0};
    std::vector<V2> pts;
    std::vector<double> params;
    VxBezier::flattenBezier(0, loop, 0, 1, params, pts);
    ASSERT_EQ(pts.size(), params.size());
    EXPECT_GE(pts.size(), 1u);
    EXPECT_LE(pts.size(), 2048u);
    EXPECT_EQ(params.front(), 0);
    for (size_t i = 0; i < pts.size(); ++i) {
        const V2 on = loop(params[i]);
        EXPECT_NEAR(on.x, pts[i].x, 1e-9);
        EXPECT_NEAR(on.y, pts[i].y, 1e-9);
        if (i) {
            EXPECT_LT(params[i - 1], params[i]);
        }
    }

    PlaneBezier line;
    line.c.resize(2);
    line.c[0] = {0, 0};
    line.c[1] = {5, 0};
    pts.clear();
    params.clear();
    VxBezier::flattenBezier(0, line, 0, 1, params, pts);
    EXPECT_EQ(pts.size(), 1u);
}

TEST(BezierFlatten, CurvatureLimit)
{
    // y = x² from (−1, 1) to (1, 1): curvature 2 at its vertex.
    const QuadBezier parabola = quad({-1, 1}, {0, -1}, {1, 1});
    EXPECT_TRUE(VxBezier::doesCurvatureExceed_Static(parabola, 2));
    EXPECT_FALSE(VxBezier::doesCurvatureExceed_Static(parabola, 4));
    // No speed at the start exceeds every limit.
    EXPECT_TRUE(VxBezier::doesCurvatureExceed_Static(quad({0, 0}, {0, 0}, {1, 1}), 1e9));
    // A wide arc stays below a generous limit.
    EXPECT_FALSE(VxBezier::doesCurvatureExceed_Static(quad({0, 0}, {50, 10}, {100, 0}), 1));
}

TEST(BezierFlatten, SegmentCrossings)
{
    struct Case {
        V2 a1, a2, b1, b2;
        bool crosses;
    };
    const Case cases[] = {
        {{0, 0}, {1, 0}, {1, -1}, {1, 1}, false},    // at the first segment's end
        {{0, 0}, {1, 0}, {0.5, -1}, {0.5, 1}, true},  // inside both
        {{0, 0}, {1, 0}, {0.5, 0}, {0.5, 1}, true},   // at the second's end
        {{0, 0}, {1, 0}, {0, 1}, {1, 1}, false},      // parallel
        {{0, 0}, {1, 0}, {0.5, 0.1}, {0.5, 1}, false}, // short of the line
        {{0, 0}, {1, 0}, {5e-6, -1}, {5e-6, 1}, false}, // within 1e-5 of the start
    };
    for (const Case& c : cases)
        EXPECT_EQ(VxBezier::lineSegmentsIntersect(c.a1, c.a2, c.b1, c.b2), c.crosses)
            << c.b1.x << "," << c.b1.y;
}

} // namespace bezierflatten_test
