// Conversion of cubic segments into quadratics.

#include <Vantrix/CubicToQuads.h>

#include <gtest/gtest.h>

#include <vector>

namespace cubictoquads_test {

using V2 = KWVector2<double>;

TEST(CubicToQuads, DegenerateAndStraight)
{
    // Three elements are put in beforehand, so finding the vector empty proves that the call
    // clears old content even when it produces no quadratics.
    std::vector<QuadBezier> quads(3);
    EXPECT_EQ(ConvertCubicToQuads({1, 1}, {2, 3}, {2, 3}, {1, 1}, quads), 0);
    EXPECT_TRUE(quads.empty());
    EXPECT_EQ(ConvertCubicToQuads({1, 1}, {1, 1}, {4, 3}, {1, 1}, quads), 0);
    // Collinear control points return 1, again with no quadratics, so the return value is what
    // tells a straight segment from a degenerate one, which returns 0.
    EXPECT_EQ(ConvertCubicToQuads({0, 0}, {1, 1}, {3, 3}, {4, 4}, quads), 1);
    EXPECT_TRUE(quads.empty());
}

TEST(CubicToQuads, RaisedQuadratic)
{
    const V2 P0(0, 0), Q(3, 6), P3(6, 0);
    std::vector<QuadBezier> quads;
    // Raising the quadratic gives inner points (2, 4) and (4, 4). The conversion must recover the
    // one quadratic instead of splitting, with its end points copied exactly.
    EXPECT_EQ(ConvertCubicToQuads(P0, (P0 + Q * 2.0) / 3.0, (Q * 2.0 + P3) / 3.0, P3, quads), 2);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].c[0], P0);
    EXPECT_NEAR(quads[0].c[1].x, Q.x, 1e-12);
    EXPECT_NEAR(quads[0].c[1].y, Q.y, 1e-12);
    EXPECT_EQ(quads[0].c[2], P3);
}

TEST(CubicToQuads, OneInflectionAtTheMiddle)
{
    double t1 = -1, t2 = -1;
    EXPECT_EQ(GetRootsForCubic({0, 0}, {1, 1}, {2, -1}, {3, 0}, t1, t2), 1);
    EXPECT_EQ(t1, 0.5);
    std::vector<QuadBezier> quads;
    ASSERT_EQ(ConvertCubicToQuads({0, 0}, {1, 1}, {2, -1}, {3, 0}, quads), 2);
    ASSERT_EQ(quads.size(), 4u);
    // Each half around the inflection gives two quadratics. A control point lies where the end
    // tangents of its piece meet: slope 1 from (0, 0) and slope −0.25 through (0.75, 0.28125)
    // cross at (0.375, 0.375).
    const V2 controls[4] = {{0.375, 0.375}, {1.125, 0.1875}, {1.875, -0.1875}, {2.625, -0.375}};
    const V2 ends[4] = {{0.75, 0.28125}, {1.5, 0}, {2.25, -0.28125}, {3, 0}};
    V2 start(0, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quads[i].c[0], start) << i;
        EXPECT_EQ(quads[i].c[1], controls[i]) << i;
        EXPECT_EQ(quads[i].c[2], ends[i]) << i;
        start = ends[i];
    }
}

TEST(CubicToQuads, TwoInflections)
{
    // This cubic turns one way, the other and back: inflections at
    // t = (3 ± √3)/6.
    const V2 P0(0, 0), P1(-2, -3), P2(-3, -3), P3(3, 0);
    double t1 = 0, t2 = 0;
    const int n = GetRootsForCubic(P0, P1, P2, P3, t1, t2);
    ASSERT_EQ(n, 2);
    // The order in which the two roots are reported is not relied on, hence min and max.
    EXPECT_NEAR(std::min(t1, t2), 0.21132486540518713, 1e-12);
    EXPECT_NEAR(std::max(t1, t2), 0.7886751345948129, 1e-12);
    const double lo = std::min(t1, t2), hi = std::max(t1, t2);
    std::vector<QuadBezier> quads;
    ASSERT_EQ(ConvertCubicToQuads(P0, P1, P2, P3, quads), 2);
    ASSERT_EQ(quads.size(), 6u);
    auto cubic = [&](double t) {
        const double s = 1 - t;
        return P0 * (s * s * s) + P1 * (3 * t * s * s) + P2 * (3 * t * t * s) + P3 * (t * t * t);
    };
    // Two cuts make three pieces of two quadratics each, so the inflections must fall on the ends
    // of quads[1] and quads[3].
    const V2 a = cubic(lo), b = cubic(hi);
    EXPECT_NEAR(quads[1].c[2].x, a.x, 1e-12);
    EXPECT_NEAR(quads[1].c[2].y, a.y, 1e-12);
    EXPECT_NEAR(quads[3].c[2].x, b.x, 1e-12);
    EXPECT_NEAR(quads[3].c[2].y, b.y, 1e-12);
    EXPECT_EQ(quads[5].c[2], P3);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(quads[i].c[0], quads[i - 1].c[2]);
}

TEST(CubicToQuads, InflectionAtAnEndDoesNotCount)
{
    // x = t, y = t³ (scaled): the inflection sits at t = 0.
    double t1 = -1, t2 = -1;
    // Here y″ = 6t, which is zero only at the start; cutting there would split off an empty piece.
    EXPECT_EQ(GetRootsForCubic({0, 0}, {1.0 / 3, 0}, {2.0 / 3, 0}, {1, 1}, t1, t2), 0);
    // x = t, y = (1 − t)³: at t = 1.
    EXPECT_EQ(GetRootsForCubic({0, 1}, {1.0 / 3, 0}, {2.0 / 3, 0}, {1, 0}, t1, t2), 0);
}

} // namespace cubictoquads_test
