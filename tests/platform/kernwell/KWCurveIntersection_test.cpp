// Crossings of a line with a quadratic curve and of two quadratics, and the
// real roots of a quadratic equation.

#include <kernwell/KWCurveIntersection.h>
#include <kernwell/KWMath.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using V2 = KWVector2<float>;

struct LineQuadCase {
    const char* what;
    V2 p0, p1, q0, q1, q2;
    int count;
    float curve[2];
    float line[2];
};

// The arch (0,0) (1,2) (2,0) is y = 4t − 4t², x = 2t, its top (1, 1) at t 1/2.
// The curve (0,0) (1,0) (1,1) is x = 2t − t², y = t²: its axis runs along
// (−1, 1), so a line of that direction combines to a′ = 0.
const LineQuadCase kLineQuadCases[] = {
    {"horizontal tangent at the top", {-1, 1}, {3, 1}, {0, 0}, {1, 2}, {2, 0}, 1, {0.5f}, {0.5f}},
    {"oblique tangent at t 1/4", {-1, -0.75f}, {3, 3.25f}, {0, 0}, {1, 2}, {2, 0}, 0, {}, {}},
    {"horizontal line through both sides", {0, 0.5f}, {2, 0.5f}, {0, 0}, {1, 2}, {2, 0}, 2,
     {0.14644661f, 0.85355339f}, {0.14644661f, 0.85355339f}},
    {"vertical line: x solved, linear", {1, -1}, {1, 3}, {0, 0}, {1, 2}, {2, 0}, 1, {0.5f}, {0.5f}},
    {"line above the arch", {-1, 2}, {3, 2}, {0, 0}, {1, 2}, {2, 0}, 0, {}, {}},
    {"line parallel to the axis", {1.5f, -0.5f}, {-0.5f, 1.5f}, {0, 0}, {1, 0}, {1, 1}, 1, {0.5f}, {0.375f}},
    {"crossing beyond the line's end keeps its parameter", {1.5f, -0.5f}, {1.3f, -0.3f}, {0, 0}, {1, 0}, {1, 1}, 1,
     {0.5f}, {3.75f}},
    // Shorter in x than the tolerance, it is solved as a vertical line, but
    // with no extent in y its position is measured along x, not divided by 0.
    {"a flat line shorter than the tolerance", {0, 0}, {1e-6f, 0}, {-1, -1}, {0, 0}, {1, 1}, 1, {0.5f}, {0}},
};

TEST(KWLineQuadIntersection, CasesTable)
{
    for (const LineQuadCase& c : kLineQuadCases) {
        SCOPED_TRACE(c.what);
        float curve[2] = {-1, -1}, line[2] = {-1, -1};
        const int n = KWLineQuadIntersection(c.p0, c.p1, c.q0, c.q1, c.q2, curve, line);
        ASSERT_EQ(n, c.count);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(curve[i], c.curve[i], 1e-6);
            EXPECT_NEAR(line[i], c.line[i], 1e-5);
        }
        // The count does not depend on the outputs being asked for.
        EXPECT_EQ(KWLineQuadIntersection(c.p0, c.p1, c.q0, c.q1, c.q2, nullptr, nullptr), c.count);
    }
}

TEST(KWLineQuadIntersection, DoublePrecisionAgrees)
{
    double curve[2], line[2];
    const int n = KWLineQuadIntersection(KWVector2<double>(1.5, -0.5), KWVector2<double>(-0.5, 1.5),
                                         KWVector2<double>(0, 0), KWVector2<double>(1, 0), KWVector2<double>(1, 1),
                                         curve, line);
    ASSERT_EQ(n, 1);
    EXPECT_DOUBLE_EQ(curve[0], 0.5);
    EXPECT_DOUBLE_EQ(line[0], 0.375);
}

struct QuadraticCase {
    double a, b, c;
    int count;
    double t1, t2;
};

TEST(KWMathQuadratic, Roots)
{
    const QuadraticCase cases[] = {
        {1, -3, 2, 2, 1, 2},   {-2, 6, -4, 2, 1, 2}, {0, 2, -1, 1, 0.5, 0}, {1, 2, 1, 1, -1, 0},
        {1, 0, 1, 0, 0, 0},    {0, 0, 1, 0, 0, 0},   {1e-9, 1, -1, 2, -1e9 - 1, 1},
    };
    for (const QuadraticCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        double t1 = -7, t2 = -7;
        ASSERT_EQ(KWMath::quadratic(c.a, c.b, c.c, &t1, &t2, 0), c.count);
        if (c.count >= 1) {
            EXPECT_NEAR(t1, c.t1, 1e-9 * std::fmax(1.0, std::fabs(c.t1)));
        }
        if (c.count == 2) {
            EXPECT_NEAR(t2, c.t2, 1e-6 * std::fmax(1.0, std::fabs(c.t2)));
        }
    }
    // Within the tolerance the equation is linear.
    double t = 0;
    ASSERT_EQ(KWMath::quadratic(1e-9, 1, -1, &t, nullptr, 1e-6), 1);
    EXPECT_DOUBLE_EQ(t, 1);
}

TEST(KWQuadQuadIntersection, CrossingsAndTheSharedStart)
{
    using D2 = KWVector2<double>;
    // y = 4t − 4t² and y = 1 − 4t + 4t² over x = 2t meet where 8t² − 8t + 1 = 0.
    const D2 arch[3] = {{0, 0}, {1, 2}, {2, 0}};
    const D2 bowl[3] = {{0, 1}, {1, -1}, {2, 1}};
    std::vector<D2> params;
    ASSERT_EQ(KWQuadQuadIntersection(arch, bowl, &params, false), 2);
    const double r = std::sqrt(2.0) / 4;
    EXPECT_NEAR(params[0].x, 0.5 - r, 1e-9);
    EXPECT_NEAR(params[0].y, 0.5 - r, 1e-9);
    EXPECT_NEAR(params[1].x, 0.5 + r, 1e-9);

    // Two curves from one start to one end: the flag leaves the start out.
    const D2 up[3] = {{0, 0}, {1, 1}, {2, 0}};
    const D2 down[3] = {{0, 0}, {1, -1}, {2, 0}};
    EXPECT_EQ(KWQuadQuadIntersection(up, down, nullptr, false), 2);
    params.clear();
    ASSERT_EQ(KWQuadQuadIntersection(up, down, &params, true), 1);
    EXPECT_NEAR(params[0].x, 1, 1e-9);
    EXPECT_NEAR(params[0].y, 1, 1e-9);

    const D2 far[3] = {{0, 5}, {1, 6}, {2, 5}};
    EXPECT_EQ(KWQuadQuadIntersection(arch, far, nullptr, false), 0);
}

} // namespace
