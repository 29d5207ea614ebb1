#include <kernwell/KWRect.h>

#include <gtest/gtest.h>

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
    r.setEmpty();
    EXPECT_EQ(r, Rect(4, 5, -1, -1));
}

TEST(KWRect, subtractCases)
{
    const Rect a(0, 0, 10, 10);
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
