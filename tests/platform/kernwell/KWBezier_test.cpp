// Binomial table, chord deviation and adaptive sampling of Bézier curves.

#include <kernwell/KWBezier.h>
#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kwbezier_test {

using V2 = KWVector2<double>;

TEST(KWBezier, Binomial)
{
    struct { int n, k, value; } cases[] = {
        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {3, 1, 3}, {3, 2, 3}, {4, 2, 6},
        {10, 3, 120}, {30, 15, 155117520}, {33, 16, 1166803110}, {5, -1, 0}, {5, 6, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KWBezier::Bezier_binomial(c.n, c.k), c.value) << c.n << " " << c.k;
}

TEST(KWBezier, MaxDeviationOfOpenAndClosedCurves)
{
    // The arch (0,0) (1,2) (2,0): y = 4t(1 − t), largest at t = 1/2, y = 1.
    const V2 arch[3] = {{0, 0}, {1, 2}, {2, 0}};
    double dist = -1, t = -1;
    KWBezier::maxDeviation(arch, 3, dist, t);
    EXPECT_DOUBLE_EQ(dist, 1);
    EXPECT_DOUBLE_EQ(t, 0.5);

    // The cubic (0,0) (0,1) (1,1) (1,0) has y = 3t(1 − t): 0.75 at t = 1/2.
    const V2 flatTop[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    KWBezier::maxDeviation(flatTop, 4, dist, t);
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_DOUBLE_EQ(dist, 0.75);

    // A closed cubic measures from its start rather than reporting zero.
    const V2 loop[4] = {{0, 0}, {2, 2}, {-2, 2}, {0, 0}};
    KWBezier::maxDeviation(loop, 4, dist, t);
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_DOUBLE_EQ(dist, KWBezier::evaluate(loop, 4, 0.5).length());
    EXPECT_GT(dist, 1);

    // Every sample on the chord: zero, parameter untouched.
    const V2 straight[3] = {{0, 0}, {1, 0}, {2, 0}};
    t = 42;
    KWBezier::maxDeviation(straight, 3, dist, t);
    EXPECT_EQ(dist, 0);
    EXPECT_EQ(t, 42);
}

TEST(KWBezier, SampledContourKeepsEndsAndTolerance)
{
    const KWBezier::SampledContour contour(2, 0.125);
    const V2 arc[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    std::vector<V2> pts;
    std::vector<double> params;
    const int n = contour.sample(arc, 4, &pts, &params);
    ASSERT_EQ(n, static_cast<int>(pts.size()));
    ASSERT_EQ(pts.size(), params.size());
    ASSERT_GE(n, 3);
    EXPECT_EQ(pts.front(), arc[0]);
    EXPECT_EQ(pts.back(), arc[3]);
    EXPECT_EQ(params.front(), 0);
    EXPECT_EQ(params.back(), 1);
    for (size_t i = 0; i < pts.size(); ++i) {
        const V2 on = KWBezier::evaluate(arc, 4, params[i]);
        EXPECT_NEAR((on - pts[i]).length(), 0, 1e-12);
        if (i == 0)
            continue;
        EXPECT_LT(params[i - 1], params[i]);
        // The curve between two samples stays near their chord.
        const V2 mid = KWBezier::evaluate(arc, 4, (params[i - 1] + params[i]) / 2);
        const V2 a = pts[i - 1], d = (pts[i] - a) / (pts[i] - a).length();
        const V2 v = mid - a;
        EXPECT_LE((v - d * v.dot(d)).length(), 0.125 + 1e-9);
    }

    // A line gives its two ends; a single point nothing.
    pts.clear();
    params.clear();
    EXPECT_EQ(contour.sample(arc, 2, &pts, &params), 2);
    EXPECT_EQ(pts[1], arc[1]);
    EXPECT_EQ(contour.sample(arc, 1, &pts, nullptr), 0);

    EXPECT_THROW(KWBezier::SampledContour(1, 0.125), KWUnsupportedOperationException);
    EXPECT_THROW(KWBezier::SampledContour(2, 0), KWIllegalArgumentException);
}

} // namespace kwbezier_test
