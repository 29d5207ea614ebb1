#include <roofline/PolygonSimplify.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using roofline::IntPoint;
using roofline::IntPolygon;

/// Twice the signed area (counter-clockwise positive).
long long twiceArea(const IntPolygon& p)
{
    long long sum = 0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        const IntPoint& a = p[k];
        const IntPoint& b = p[(k + 1) % p.size()];
        sum += a.X * b.Y - b.X * a.Y;
    }
    return sum;
}

IntPolygon square(std::int64_t x, std::int64_t y, std::int64_t side)
{
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

long long totalArea(const std::vector<IntPolygon>& polygons)
{
    long long sum = 0;
    for (const IntPolygon& p : polygons)
        sum += twiceArea(p);
    return sum;
}

// Overlapping squares become their union; a bow tie that crosses itself
// becomes its two triangles; a square inside a square turned the other way
// is a hole (the windings sum to zero there); turned the same way it adds
// nothing (non-zero fill).
TEST(PolygonSimplify, TheNonZeroUnionAsSimplePolygons)
{
    const IntPolygon inner = square(250, 250, 500);
    const IntPolygon reversedInner(inner.rbegin(), inner.rend());
    const struct {
        const char* what;
        std::vector<IntPolygon> in;
        std::size_t polygons;
        long long twiceArea;
    } cases[] = {
        {"two overlapping squares", {square(0, 0, 1000), square(500, 500, 1000)}, 1, 2 * (2000000 - 250000)},
        {"a bow tie", {{{0, 0}, {1000, 1000}, {1000, 0}, {0, 1000}}}, 2, 0},
        {"a square with a hole", {square(0, 0, 1000), reversedInner}, 2, 2 * (1000000 - 250000)},
        {"a square inside one turned the same way", {square(0, 0, 1000), inner}, 1, 2 * 1000000},
        {"nothing", {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<IntPolygon> out = roofline::simplifyPolygons(c.in);
        ASSERT_EQ(out.size(), c.polygons);
        if (std::string(c.what) == "a bow tie") {
            // Two triangles of a quarter of the square each, turning opposite ways.
            for (const IntPolygon& p : out) {
                EXPECT_EQ(p.size(), 3u);
                EXPECT_EQ(std::llabs(twiceArea(p)), 2 * 250000);
            }
        } else {
            EXPECT_EQ(std::llabs(totalArea(out)), c.twiceArea);
        }
    }
}

} // namespace
