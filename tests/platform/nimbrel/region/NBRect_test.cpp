/*
 * Checks the integer rectangle functions against results worked out by hand, with two tables of
 * cases for growing, union and intersection. Rectangles are written as {x0, y0, x1, y1} and
 * compared by value. Two special ones recur in every test: the null rectangle of four zeros, and
 * the infinite one, whose edges lie at plus and minus the limit. Making a rectangle clamps its
 * edges and turns an empty one into null, so the tables use plain braces to pass in raw values
 * such as {7, 1, 3, 9}.
 */
#include <nimbrel/region/NBRect.h>

#include <gtest/gtest.h>

namespace nbrect_test {

constexpr int L = kNBRectLimit;
const NBRect kInf{-L, -L, L, L};
const NBRect kNull{0, 0, 0, 0};

TEST(NBRect, MakeNullInfinite)
{
    EXPECT_EQ(NBRectNull(), kNull);
    EXPECT_EQ(NBRectInfinite(), kInf);
    EXPECT_TRUE(NBRectIsNull(NBRectMake4i(3, 3, 3, 9)));
    EXPECT_EQ(NBRectMake4i(5, 1, 2, 9), kNull);                               // empty -> canonical null
    EXPECT_EQ(NBRectMake4i(-2000000000, 0, 2000000000, 1), (NBRect{-L, 0, L, 1})); // clamps
    EXPECT_TRUE(NBRectIsInfinite(NBRectMake4i(-2147483647, -2147483647, 2147483647, 2147483647)));
    EXPECT_FALSE(NBRectIsUnbounded(NBRectMake4i(0, 0, 10, 10)));
    // One edge at the limit is enough to count as unbounded.
    EXPECT_TRUE(NBRectIsUnbounded(NBRectMake4i(0, 0, L, 10)));
}

struct GrowCase {
    NBRect r, d, expected;
};

TEST(NBRect, GrowTable)
{
    // The second rectangle is added edge by edge, so {-1, -1, 1, 1} grows and {2, 3, -2, -3}
    // shrinks. Edges move independently: where y0 is -L it stays put while the other three shift
    // by 3.
    const GrowCase cases[] = {
        {{0, 0, 10, 10}, {-1, -1, 1, 1}, {-1, -1, 11, 11}},
        {{0, 0, 10, 10}, {2, 3, -2, -3}, {2, 3, 8, 7}},
        {{0, 0, 10, 10}, {5, 0, -5, 0}, kNull},        // shrunk to nothing
        {kNull, {-1, -1, 1, 1}, kNull},                // null stays null
        {kInf, {-1, -1, 1, 1}, kInf},                  // infinite stays infinite
        {kInf, {5, 5, -5, -5}, kInf},                  // unbounded edges do not move
        {{0, -L, 10, 4}, {-3, -3, 3, 3}, {-3, -L, 13, 7}},
        {{L - 5, 0, L - 1, 1}, {0, 0, 100, 0}, {L - 5, 0, L, 1}}, // saturates at the limit
    };
    for (const GrowCase& c : cases)
        EXPECT_EQ(NBRectGrow(c.r, c.d), c.expected)
            << c.r.x0 << "," << c.r.y0 << "," << c.r.x1 << "," << c.r.y1;
}

struct PairCase {
    NBRect a, b, unite, meet;
};

TEST(NBRect, UnionAndIntersectionTable)
{
    const PairCase cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {0, 0, 20, 20}, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 20, 10}, kNull}, // touching edges do not meet
        {{0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}, {2, 2, 3, 3}},
        {kNull, {2, 2, 3, 3}, {2, 2, 3, 3}, kNull},
        {{2, 2, 3, 3}, kNull, {2, 2, 3, 3}, kNull},
        {kNull, kNull, kNull, kNull},
        {kInf, {2, 2, 3, 3}, kInf, {2, 2, 3, 3}},
        {kInf, kNull, kInf, kNull},
        {{-5, -5, -1, -1}, {1, 1, 5, 5}, {-5, -5, 5, 5}, kNull},
        {{7, 1, 3, 9}, {0, 0, 2, 2}, {0, 0, 2, 2}, kNull}, // an empty operand counts as null
    };
    // Neither result may depend on the order of the operands, so each row is tried both ways.
    for (const PairCase& c : cases) {
        EXPECT_EQ(NBRectUnion(c.a, c.b), c.unite);
        EXPECT_EQ(NBRectUnion(c.b, c.a), c.unite);
        EXPECT_EQ(NBRectIntersection(c.a, c.b), c.meet);
        EXPECT_EQ(NBRectIntersection(c.b, c.a), c.meet);
    }
}

TEST(NBRect, OffsetContainsArea)
{
    EXPECT_EQ(NBRectOffset(NBRect{0, 0, 4, 4}, 3, -2), (NBRect{3, -2, 7, 2}));
    EXPECT_EQ(NBRectOffset(kInf, 3, -2), kInf);
    EXPECT_TRUE(NBRectContains(NBRect{0, 0, 4, 4}, NBRect{1, 1, 2, 2}));
    EXPECT_TRUE(NBRectContains(NBRect{0, 0, 4, 4}, kNull));
    EXPECT_FALSE(NBRectContains(kNull, NBRect{1, 1, 2, 2}));
    EXPECT_FALSE(NBRectContains(NBRect{0, 0, 4, 4}, NBRect{1, 1, 5, 2}));
    EXPECT_EQ(NBRectArea(NBRect{0, 0, 1920, 1080}), 1920LL * 1080);
    EXPECT_EQ(NBRectArea(kNull), 0);
}

} // namespace nbrect_test
