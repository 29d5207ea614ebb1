/*
 * Checks a rectangle held as position and size, where a negative width or height means empty and a
 * zero size is still a point or a line. Subtraction, union, intersection, the overlap test and
 * line clipping all have to respect that difference. Edges belong to the rectangle, so touching
 * counts as meeting. Most tests change a rectangle or a pair of points in place and then compare
 * every coordinate with a hand-worked result.
 */
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

using Rect = KWRect<double>;


} // namespace

// Found by argument-dependent lookup, so it sits in the global namespace.
static std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

TEST(KWRect, emptinessIsANegativeExtent)
{
    EXPECT_TRUE(Rect().isEmpty());
    EXPECT_EQ(Rect(), Rect(0, 0, -1, -1));
    EXPECT_FALSE(Rect(0, 0, 0, 0).isEmpty());
    EXPECT_TRUE(Rect(0, 0, -0.5, 3).isEmpty());
    EXPECT_TRUE(Rect(0, 0, 3, -0.5).isEmpty());
    Rect r(4, 5, 6, 7);
    // Emptying resets only the size; the position (4, 5) stays.
    r.setEmpty();
    EXPECT_EQ(r, Rect(4, 5, -1, -1));
}

TEST(KWRect, subtractCases)
{
    const Rect a(0, 0, 10, 10);
    // The result must again be one rectangle, so a cut happens only when the other rectangle spans
    // the full width or height and reaches past one edge. With y from 5 to 11 it leaves y from 0
    // to 5. A middle band, a corner or an inner hole would leave another shape, so nothing
    // changes. Being flush with an edge is not reaching past it, yet an exact cover still empties
    // the rectangle.
    struct Case {
        const char* name;
        Rect a;
        Rect other;
        Rect result;
    } cases[] = {
        {"cuts off the top", a, {-1, 5, 12, 6}, {0, 0, 10, 5}},
        {"cuts off the bottom", a, {-1, -2, 12, 6}, {0, 4, 10, 6}},
        {"cuts off the left", a, {-1, -1, 4, 12}, {3, 0, 7, 10}},
        {"cuts off the right", a, {6, -1, 4.5, 12}, {0, 0, 6, 10}},
        {"flush with the bottom moves nothing", a, {0, 0, 10, 5}, {0, 0, 10, 10}},
        {"flush with the left moves nothing", a, {0, 0, 5, 10}, {0, 0, 10, 10}},
        {"covers all", a, {-1, -1, 12, 12}, {0, 0, -1, -1}},
        {"covers exactly", a, {0, 0, 10, 10}, {0, 0, -1, -1}},
        {"inside", a, {2, 2, 3, 3}, {0, 0, 10, 10}},
        {"band across the middle", a, {-1, 4, 12, 2}, {0, 0, 10, 10}},
        {"overlaps a corner", a, {5, 5, 10, 10}, {0, 0, 10, 10}},
        {"disjoint", a, {20, 20, 1, 1}, {0, 0, 10, 10}},
        {"other empty", a, {-1, -1, 12, -1}, {0, 0, 10, 10}},
        {"this empty", {3, 4, -1, -1}, {-10, -10, 100, 100}, {3, 4, -1, -1}},
        {"zero size inside a cover", {2, 2, 0, 0}, {0, 0, 5, 5}, {2, 2, -1, -1}},
    };
    for (const Case& c : cases) {
        // subtract changes its object, so each case works on a copy, and the returned reference
        // must be that same copy.
        Rect r = c.a;
        Rect& ref = r.subtract(c.other);
        EXPECT_EQ(&ref, &r);
        EXPECT_EQ(r, c.result) << c.name << ": " << r;
    }
}

TEST(KWRect, floatSubtract)
{
    KWRect<float> r(0, 0, 10, 10);
    r.subtract(KWRect<float>(-1, 5, 12, 6));
    EXPECT_EQ(r, KWRect<float>(0, 0, 10, 5));
}

TEST(KWRect, unionWithPointsAndRectangles)
{
    using P = KWVector2<double>;
    Rect r;
    // An empty rectangle takes the point as its position with size zero. Its old position at (0,
    // 0) must not be drawn into the union.
    r |= P(2, 3);
    EXPECT_EQ(r, Rect(2, 3, 0, 0));
    // x now runs from -1 to 2 and y from 3 to 5, hence the size 3 by 2.
    r |= P(-1, 5);
    EXPECT_EQ(r, Rect(-1, 3, 3, 2));
    r |= P(0, 4);
    EXPECT_EQ(r, Rect(-1, 3, 3, 2));
    // Points off the finite plane add nothing, to an empty rectangle either.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    for (const P& bad : {P(inf, 0), P(0, -inf), P(nan, 1), P(1, nan)}) {
        r |= bad;
        EXPECT_EQ(r, Rect(-1, 3, 3, 2));
        Rect none;
        none |= bad;
        EXPECT_TRUE(none.isEmpty());
    }

    Rect u(0, 0, 1, 1);
    // x spans 0 to 4 and y spans -2 to 1, which gives (0, -2, 4, 3). The gap between the two
    // rectangles is included.
    u |= Rect(3, -2, 1, 1);
    EXPECT_EQ(u, Rect(0, -2, 4, 3));
    // An empty operand adds nothing on either side of the union; its (0, 0) position is ignored.
    u |= Rect();
    EXPECT_EQ(u, Rect(0, -2, 4, 3));
    Rect e;
    e |= Rect(1, 2, 3, 4);
    EXPECT_EQ(e, Rect(1, 2, 3, 4));

    Rect i(0, 0, 4, 4);
    // x overlaps from 2 to 4 and y from 1 to 2, giving (2, 1, 2, 1). Intersecting with something
    // disjoint afterwards leaves a rectangle that reports itself empty.
    i &= Rect(2, 1, 5, 1);
    EXPECT_EQ(i, Rect(2, 1, 2, 1));
    i &= Rect(10, 10, 1, 1);
    EXPECT_TRUE(i.isEmpty());
}

TEST(KWRect, intersectsCases)
{
    const Rect a(0, 0, 10, 10);
    struct Case {
        const char* name;
        Rect b;
        bool meets;
    } cases[] = {
        {"overlap", {5, 5, 10, 10}, true},
        {"inside", {2, 2, 1, 1}, true},
        {"touching edge", {10, 0, 5, 5}, true},
        {"zero-size point on the corner", {10, 10, 0, 0}, true},
        {"apart in x", {10.5, 0, 5, 5}, false},
        {"apart in y", {0, -3, 5, 2}, false},
        {"empty", {1, 1, -1, -1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(a.intersects(c.b), c.meets) << c.name;
        // The same answer is expected with the operands swapped, including for an empty one.
        EXPECT_EQ(c.b.intersects(a), c.meets) << c.name;
    }
}

TEST(KWRect, clipLineCases)
{
    using P = KWVector2<double>;
    const Rect box(0, 0, 10, 10);
    // ca and cb are the end points expected afterwards. The line x + y = 20 meets the box only at
    // (10, 10), so both ends collapse there. The line x + y = 21 is at y = 11 when x = 10, a miss,
    // and a miss leaves both points as given.
    struct Case {
        const char* name;
        P a, b;
        bool hit;
        P ca, cb;
    } cases[] = {
        {"inside stays", {1, 1}, {9, 2}, true, {1, 1}, {9, 2}},
        {"crosses horizontally", {-5, 5}, {15, 5}, true, {0, 5}, {10, 5}},
        {"enters from below", {5, -5}, {5, 5}, true, {5, 0}, {5, 5}},
        {"diagonal through corners", {-1, -1}, {11, 11}, true, {0, 0}, {10, 10}},
        {"runs along an edge", {-2, 10}, {12, 10}, true, {0, 10}, {10, 10}},
        {"touches a corner", {8, 12}, {12, 8}, true, {10, 10}, {10, 10}},
        {"misses past a corner", {9, 12}, {12, 9}, false, {9, 12}, {12, 9}},
        {"outside parallel", {-1, -5}, {-1, 15}, false, {-1, -5}, {-1, 15}},
        {"a point inside", {3, 3}, {3, 3}, true, {3, 3}, {3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P a = c.a, b = c.b;
        EXPECT_EQ(box.clipLine(a, b), c.hit);
        EXPECT_EQ(a, c.ca);
        EXPECT_EQ(b, c.cb);
    }
    P a(1, 1), b(2, 2);
    EXPECT_FALSE(Rect().clipLine(a, b));
}
