// Roots of scalar Bézier curves in [0, 1] and crossings of line segments
// with plane quadratics and cubics.

#include <Vantrix/BezierRoots.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace bezierroots_test {

using V2 = KWVector2<double>;

ScalarBezier scalar(std::initializer_list<double> values)
{
    ScalarBezier b;
    b.c.resize(static_cast<int>(values.size()));
    int i = 0;
    for (double v : values)
        b.c[i++] = v;
    return b;
}

std::vector<double> solved(const ScalarBezier& curve)
{
    KWArray<double> roots;
    VxBezier::solve(curve, roots);
    return std::vector<double>(roots.begin(), roots.end());
}

TEST(BezierRoots, SolveTable)
{
    struct Case {
        const char* what;
        ScalarBezier curve;
        std::vector<double> roots;
    };
    const Case cases[] = {
        {"root at the start", scalar({0, 1}), {0}},
        {"line", scalar({1, -1}), {0.5}},
        {"zero quadratic", scalar({0, 0, 0}), {0, 1}},
        {"two roots", scalar({-1, 2, -1}), {0.21132486540518713, 0.7886751345948128}},
        {"no root", scalar({1, 2, 3}), {}},
        {"root at the end of a cubic", scalar({1, -1, 1, 0}), {1}},
        // Degree 6 goes through the numeric search: (t − 0.2)(t − 0.5)(t − 0.9)
        // times (t² + 1)·(t + 3), with end values far from zero.
        {"numeric, three roots", {}, {0.2, 0.5, 0.9}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ScalarBezier curve = k.curve;
        if (curve.count() == 0) {
            // Power form to Bernstein form: c_k = Σ_{j ≤ k} C(k, j)/C(n, j)·a_j.
            // (t−0.2)(t−0.5)(t−0.9) = t³ − 1.6t² + 0.73t − 0.09, times
            // (t² + 1)(t + 3) = t³ + 3t² + t + 3.
            const double p1[4] = {-0.09, 0.73, -1.6, 1}, p2[4] = {3, 1, 3, 1};
            double prod[7] = {};
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    prod[i + j] += p1[i] * p2[j];
            curve.c.resize(7);
            for (int kk = 0; kk <= 6; ++kk) {
                double sum = 0;
                for (int j = 0; j <= kk; ++j)
                    sum += static_cast<double>(KWBezier::Bezier_binomial(kk, j)) /
                           KWBezier::Bezier_binomial(6, j) * prod[j];
                curve.c[kk] = sum;
            }
        }
        const std::vector<double> got = solved(curve);
        ASSERT_EQ(got.size(), k.roots.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], k.roots[i], 1e-6);
    }
    EXPECT_DOUBLE_EQ(solved(scalar({-1, 2, -1}))[0], 0.21132486540518713);
    EXPECT_DOUBLE_EQ(solved(scalar({-1, 2, -1}))[1], 0.7886751345948128);
}

TEST(BezierRoots, AnalyticKeepsExactlyOneAndDropsJustAbove)
{
    // The line through 0 at t = 1.0000001 and the line with its root at 1.
    KWArray<double> roots;
    EXPECT_TRUE(VxBezier::solveAnalytic(scalar({1, 1 - 1 / 1.0000001}), roots));
    EXPECT_EQ(roots.count(), 0);
    EXPECT_TRUE(VxBezier::solveAnalytic(scalar({-1, 0}), roots));
    ASSERT_EQ(roots.count(), 1);
    EXPECT_EQ(roots[0], 1);
    EXPECT_FALSE(VxBezier::solveAnalytic(scalar({1, 2, 3, 4, 5, 6}), roots));
    EXPECT_EQ(roots.count(), 1);
}

TEST(BezierRoots, ZeroCrossingsAndFindOneRoot)
{
    EXPECT_EQ(VxBezier::zeroCrossings(scalar({1, 0, 1})), 2);
    EXPECT_EQ(VxBezier::zeroCrossings(scalar({0, 1})), 1);
    EXPECT_EQ(VxBezier::zeroCrossings(scalar({1, -2, 3})), 2);
    EXPECT_EQ(VxBezier::zeroCrossings(scalar({1, 1, 1})), 0);
    EXPECT_EQ(VxBezier::zeroCrossings(scalar({5})), 0);

    double width = 1, root = -1, next = 0;
    EXPECT_FALSE(VxBezier::findOneRoot(scalar({1, 2, 3}), width, root, next));
    EXPECT_EQ(next, 1);

    // One sign change but equal ends within 1e-7: the search gives up on the
    // rest rather than stalling at 0.
    next = 0;
    EXPECT_FALSE(VxBezier::findOneRoot(scalar({-1e-8, 1, 2e-8}), width, root, next));
    EXPECT_EQ(next, 1);
}

TEST(BezierRoots, DeflationKeepsTheOtherRoots)
{
    // 3t(1 − t)(2t − 1): roots 0, 0.5, 1.
    const ScalarBezier curve = scalar({0, -1, 1, 0});
    const std::vector<double> roots = solved(curve);
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0], 0);
    EXPECT_NEAR(roots[1], 0.5, 1e-12);
    EXPECT_EQ(roots[2], 1);
}

// Deflation divides by (1 − t) or by t and scales the quotient by
// (N + 1)/N: d_i = c_i·(N + 1)/(N − i), or d_(i−1) = c_i·(N + 1)/i.
TEST(BezierRoots, DeflationCoefficients)
{
    const ScalarBezier byOneMinusT = VxBezier::deflate1(scalar({1, 2, 3, 0}));
    ASSERT_EQ(byOneMinusT.count(), 3);
    EXPECT_DOUBLE_EQ(byOneMinusT.c[0], 4.0 / 3);
    EXPECT_DOUBLE_EQ(byOneMinusT.c[1], 4.0);
    EXPECT_DOUBLE_EQ(byOneMinusT.c[2], 12.0);
    const ScalarBezier byT = VxBezier::deflate0(scalar({0, 2, 3, 4}));
    ASSERT_EQ(byT.count(), 3);
    EXPECT_DOUBLE_EQ(byT.c[0], 8.0);
    EXPECT_DOUBLE_EQ(byT.c[1], 6.0);
    EXPECT_DOUBLE_EQ(byT.c[2], 16.0 / 3);
    // A curve of one zero coefficient is zero at both ends.
    EXPECT_EQ(solved(scalar({0})), (std::vector<double>{0, 1}));
}

TEST(BezierRoots, LineCrossings)
{
    QuadBezier arch;
    arch.c[0] = {0, 0};
    arch.c[1] = {1, 2};
    arch.c[2] = {2, 0};
    const V2 across[2] = {{-1, 0.5}, {3, 0.5}};
    std::vector<double> out = {7};
    EXPECT_EQ(VxBezier::intersectLineAndBezier(across, arch, out), 3);
    ASSERT_EQ(out.size(), 3u);
    // y = 4t(1 − t) = 0.5 at x = 2t = 1 ± √0.5, line positions (x + 1)/4.
    EXPECT_NEAR(out[1], (2 - std::sqrt(0.5)) / 4, 1e-12);
    EXPECT_NEAR(out[2], (2 + std::sqrt(0.5)) / 4, 1e-12);
    // The count is the running total of the vector.
    EXPECT_EQ(VxBezier::intersectLineAndBezier(across, arch, out), 5);

    const V2 point[2] = {{1, 1}, {1, 1}};
    EXPECT_EQ(VxBezier::intersectLineAndBezier(point, arch, out), 0);
    EXPECT_EQ(out.size(), 5u);

    const V2 tooShort[2] = {{0.9, 0.5}, {1.1, 0.5}};
    std::vector<double> partial;
    try {
        VxBezier::intersectLineAndBezier(tooShort, arch, partial);
        ADD_FAILURE();
    } catch (const KWAssertionException& e) {
        EXPECT_EQ(e.message(), KWString("bad intersect -- sweep line is too short"));
    }

    CubicBezier s;
    s.c[0] = {0, -1};
    s.c[1] = {1, 3};
    s.c[2] = {2, -3};
    s.c[3] = {3, 1};
    const V2 axis[2] = {{0, 0}, {3, 0}};
    double roots[3];
    std::vector<double> hits;
    EXPECT_EQ(VxBezier::intersectLineAndBezier(axis, s, hits), 3);
    EXPECT_EQ(VxBezier::findBezierRoots(s, roots), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(s(roots[i]).y, 0, 1e-7);
    EXPECT_LT(roots[0], roots[1]);
    EXPECT_LT(roots[1], roots[2]);
}

} // namespace bezierroots_test
