// Edge lines: normalisation and quadrants, crossings, dilation.

#include <Vantrix/HLine.h>

#include <nimbrel/core/NBVec.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

HLine hlineOf(float a, float b, float c)
{
    HLine l;
    l.setLine(NBVec3f{a, b, c});
    return l;
}

TEST(HLine, NormalisesAndClassifiesTheNormal)
{
    struct Case {
        float a, b;
        // Normals with both parts nonzero give 0 to 3, adding 1 for a positive a and 2 for a
        // positive b. A zero part goes with the sign of the other one, so (2, 0) is 3 and (−1, 0)
        // is 0.
        int quadrant;
    } cases[] = {{-1, 0, 0}, {0, -2, 0}, {-3, -4, 0}, {3, -4, 1}, {-3, 4, 2}, {3, 4, 3}, {2, 0, 3}, {0, 5, 3}};
    for (const Case& c : cases) {
        const HLine l = hlineOf(c.a, c.b, 10.0f);
        EXPECT_EQ(l.quadrant, c.quadrant) << c.a << "," << c.b;
        EXPECT_NEAR(std::hypot(l.a, l.b), 1.0, 1e-6);
        // The constant is divided by the same length as the normal: (3, 4, 10) has length 5 and
        // stores c = 2.
        EXPECT_NEAR(l.c * std::hypot(c.a, c.b), 10.0, 1e-4);
    }
}

TEST(HLine, ZeroLengthNormalConstrainsNothing)
{
    const HLine l = hlineOf(0.0f, 0.0f, 3.0f);
    EXPECT_FALSE(std::isnan(l.a) || std::isnan(l.b) || std::isnan(l.c));
    // Points inside give a positive value, so a very large one at (100, −100) means the line
    // excludes nothing there.
    EXPECT_GT(l.a * 100.0f + l.b * -100.0f + l.c, 1e6f); // inside everywhere
}

TEST(HLine, IntersectsUnlessParallel)
{
    NBVec2f p{-7.0f, -7.0f};
    EXPECT_TRUE(hlineOf(1, 0, -1).intersect(hlineOf(0, 1, -2), p));
    EXPECT_NEAR(p.x, 1.0f, 1e-6);
    EXPECT_NEAR(p.y, 2.0f, 1e-6);
    // The value −7 is a marker: for parallel lines, even with opposite normals, the output point
    // must stay untouched.
    NBVec2f q{-7.0f, -7.0f};
    EXPECT_FALSE(hlineOf(1, 1, 0).intersect(hlineOf(-2, -2, 5), q));
    EXPECT_EQ(q.x, -7.0f);
    EXPECT_EQ(q.y, -7.0f);
}

TEST(HLine, DilatesOutwardByTheDistance)
{
    // Axis lines change only c; every line grows its inside by d.
    struct Case {
        float a, b, c;
        double d;
    } cases[] = {{1, 0, -5, 2},  {-1, 0, 5, 2},  {0, 1, -5, 1.5}, {0, -1, 5, 1.5},
                 {3, 4, 1, 1},   {-3, -4, 1, 1}, {3, -4, 2, 0.5}, {-3, 4, 2, 0.5}, {3, 4, 1, 0}};
    for (const Case& c : cases) {
        const HLine l = hlineOf(c.a, c.b, c.c);
        const HLine g = l.dilate(c.d);
        EXPECT_EQ(g.quadrant, 0);
        // The dilated line need not have a unit normal, so its coefficients are divided by n
        // before c is compared. For (1, 0, −5) and d = 2, c becomes −3 and the boundary moves from
        // x = 5 to x = 3.
        const double n = std::hypot(g.a, g.b);
        EXPECT_NEAR(g.a / n, l.a, 1e-6);
        EXPECT_NEAR(g.b / n, l.b, 1e-6);
        EXPECT_NEAR(g.c / n, l.c + c.d, 1e-5) << c.a << "," << c.b << " by " << c.d;
        if (c.a == 0 || c.b == 0) {
            EXPECT_EQ(g.a, l.a);
            EXPECT_EQ(g.b, l.b);
        }
    }
}

} // namespace
