/*
 * Feeds polygons to the tessellator and checks the triangles by count, total area and edge flags
 * instead of by exact vertices, because the same polygon can be split in several ways. Vertices
 * travel as indices into a points vector, and the callbacks hand those indices back. Callbacks are
 * set before beginPolygon, and the error code is read after endPolygon.
 */
#include <rasterine/RSTesselator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

struct Point {
    double x;
    double y;
};

// Tessellates the contours and returns the triangles as index triples.
std::vector<std::array<int, 3>> tessellate(RSTesselator& tess, const std::vector<std::vector<Point>>& contours,
                                           std::vector<Point>& points)
{
    std::vector<int> indices;
    std::vector<unsigned> primitives;
    // These callbacks refer to local variables of this function, so tess needs new ones before it
    // is given another polygon after the return.
    tess.setBeginCallback([&](unsigned primitive) { primitives.push_back(primitive); });
    tess.setVertexCallback([&](int index) { indices.push_back(index); });
    points.clear();
    tess.beginPolygon();
    for (const auto& contour : contours) {
        tess.beginContour();
        for (const Point& p : contour) {
            // Indices run on across contours: with two squares the first gets 0 to 3 and the
            // second 4 to 7.
            points.push_back(p);
            tess.addVertex(p.x, p.y, 0.0, static_cast<int>(points.size() - 1));
        }
        tess.endContour();
    }
    tess.endPolygon();
    for (unsigned primitive : primitives)
        EXPECT_EQ(primitive, 4u) << "separate triangles only";
    std::vector<std::array<int, 3>> triangles;
    EXPECT_EQ(indices.size() % 3, 0u);
    // A failed EXPECT does not stop the function, so the bound also keeps an incomplete last
    // triple from being read.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
        triangles.push_back({indices[i], indices[i + 1], indices[i + 2]});
    return triangles;
}

// Adds up half the absolute cross product of each triangle, so orientation does not matter and
// overlapping triangles count twice. For (0,0), (4,0), (4,4) that is |4 * 4 - 4 * 0| / 2 = 8.
double area(const std::vector<std::array<int, 3>>& triangles, const std::vector<Point>& points)
{
    double total = 0;
    for (const auto& t : triangles) {
        const Point& a = points[static_cast<std::size_t>(t[0])];
        const Point& b = points[static_cast<std::size_t>(t[1])];
        const Point& c = points[static_cast<std::size_t>(t[2])];
        total += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
    }
    return total;
}

} // namespace

TEST(RSTesselatorTest, PolygonWithAHoleCoversItsArea)
{
    RSTesselator tess;
    std::vector<Point> points;
    const std::vector<std::vector<Point>> contours = {
        {{0, 0}, {4, 0}, {4, 4}, {0, 4}},          // outline, 16
        {{1, 1}, {1, 3}, {3, 3}, {3, 1}},          // hole, 4
    };
    const auto triangles = tessellate(tess, contours, points);
    EXPECT_EQ(tess.error(), 0u);
    // A polygon with n vertices and h holes splits into n + 2h - 2 triangles, here 8 + 2 - 2 = 8.
    EXPECT_EQ(triangles.size(), 8u);
    EXPECT_NEAR(area(triangles, points), 12.0, 1e-9);
}

TEST(RSTesselatorTest, WindingRuleDecidesWhatIsInside)
{
    RSTesselator tess;
    tess.setWindingRule(100131); // nonzero: a same-direction inner square fills
    std::vector<Point> points;
    const std::vector<std::vector<Point>> contours = {
        {{0, 0}, {4, 0}, {4, 4}, {0, 4}},
        {{1, 1}, {3, 1}, {3, 3}, {1, 3}},
    };
    // The inner square has winding number 2, which is non-zero and therefore filled. The odd rule
    // would leave it out and give 16 - 4 = 12.
    EXPECT_NEAR(area(tessellate(tess, contours, points), points), 16.0, 1e-9);
}

TEST(RSTesselatorTest, SelfIntersectingPolygonFailsWithoutTriangles)
{
    RSTesselator tess;
    std::vector<Point> points;
    // The edges (0,0)-(2,2) and (2,0)-(0,2) cross at (1,1), where no input vertex exists. Without
    // a combine callback there is no index for that point, so the whole polygon fails.
    const auto triangles = tessellate(tess, {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, points); // a bow tie
    EXPECT_EQ(tess.error(), 100156u); // GLU_TESS_NEED_COMBINE_CALLBACK
    EXPECT_TRUE(triangles.empty());
}

TEST(RSTesselatorTest, CombineCallbackLetsCrossingContoursFill)
{
    // The bow tie again, with new vertices where its edges cross: both
    // lobes (area 1 each) fill under the non-zero rule, and the one new
    // vertex sits at the crossing (1, 1).
    struct Row {
        unsigned rule;
        double area;
    };
    for (const Row& r : {Row{100130, 2.0}, Row{100131, 2.0}}) {
        SCOPED_TRACE(r.rule);
        RSTesselator tess;
        tess.setWindingRule(r.rule);
        std::vector<Point> points;
        std::vector<Point> made;
        // The callback must append to the same vector that tessellate fills, because the returned
        // index is looked up there by area. The crossing needs all four corners, so the new point
        // gets index 4.
        tess.setCombineCallback([&](double x, double y, double) {
            made.push_back({x, y});
            points.push_back({x, y});
            return static_cast<int>(points.size() - 1);
        });
        const auto triangles = tessellate(tess, {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, points);
        EXPECT_EQ(tess.error(), 0u);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_NEAR(made[0].x, 1.0, 1e-12);
        EXPECT_NEAR(made[0].y, 1.0, 1e-12);
        EXPECT_NEAR(area(triangles, points), r.area, 1e-9);
    }
}

TEST(RSTesselatorTest, EdgeFlagsTellTheBoundaryEdgesFromTheInnerOnes)
{
    // The flag before each vertex holds for the edge from it to the next
    // vertex of its triangle. A convex polygon of n sides splits into n − 2
    // triangles: its n sides are boundary edges, each of its n − 3
    // diagonals an inner edge of two triangles. A square with a square hole
    // has the eight sides of both contours on its boundary.
    struct Case {
        const char* what;
        std::vector<std::vector<Point>> contours;
        std::size_t innerEdges;
    };
    const Case cases[] = {
        {"triangle", {{{0, 0}, {4, 0}, {0, 4}}}, 0},
        {"square", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}, 2},
        {"pentagon", {{{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}}}, 4},
        {"square with a hole", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 3}, {3, 7}, {7, 7}, {7, 3}}}, 16},
    };
    for (const Case& c : cases) {
        RSTesselator tess;
        // With this setting off, separate triangles can only be the result of the edge-flag
        // callback.
        tess.setTrianglesOnly(false);
        std::vector<int> indices;
        std::vector<bool> flags;
        bool flag = true;
        // The flag is kept until the callback changes it, and each vertex stores the value in
        // force when it arrives.
        tess.setEdgeFlagCallback([&](bool boundary) { flag = boundary; });
        tess.setVertexCallback([&](int index) {
            indices.push_back(index);
            flags.push_back(flag);
        });
        std::vector<unsigned> primitives;
        tess.setBeginCallback([&](unsigned primitive) { primitives.push_back(primitive); });
        std::vector<Point> points;
        std::vector<std::pair<int, int>> sides;
        tess.beginPolygon();
        for (const auto& contour : c.contours) {
            tess.beginContour();
            const int first = static_cast<int>(points.size());
            for (std::size_t i = 0; i < contour.size(); ++i) {
                points.push_back(contour[i]);
                const int index = static_cast<int>(points.size() - 1);
                tess.addVertex(contour[i].x, contour[i].y, 0.0, index);
                // The last vertex of a contour connects back to its first: in the hole with
                // indices 4 to 7, the closing side is 7 to 4. Storing the smaller index first
                // makes the side comparable whichever way a triangle runs along it.
                const int next = i + 1 < contour.size() ? index + 1 : first;
                sides.emplace_back(std::min(index, next), std::max(index, next));
            }
            tess.endContour();
        }
        tess.endPolygon();
        ASSERT_EQ(tess.error(), 0u) << c.what;
        for (unsigned primitive : primitives)
            EXPECT_EQ(primitive, 4u) << c.what << ": an edge-flag callback asks for separate triangles";
        ASSERT_EQ(indices.size() % 3, 0u) << c.what;
        std::vector<std::pair<int, int>> boundary;
        std::size_t inner = 0;
        for (std::size_t t = 0; t < indices.size(); t += 3)
            for (std::size_t k = 0; k < 3; ++k) {
                // The modulo closes the triangle, so the third vertex pairs with the first.
                const int a = indices[t + k], b = indices[t + (k + 1) % 3];
                if (flags[t + k])
                    boundary.emplace_back(std::min(a, b), std::max(a, b));
                else
                    ++inner;
            }
        std::sort(boundary.begin(), boundary.end());
        std::sort(sides.begin(), sides.end());
        // Both lists are sorted because triangles come out in no set order. Comparing whole lists
        // also catches a side that is missing or reported twice.
        EXPECT_EQ(boundary, sides) << c.what;
        EXPECT_EQ(inner, c.innerEdges) << c.what;
    }
}
