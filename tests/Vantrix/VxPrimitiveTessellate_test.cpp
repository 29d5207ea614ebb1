// Tessellation of the unit square and triangle: counts, shared seams, a
// covering without gaps or overlaps (the triangle areas add up), and the
// closed innermost ring of odd triangle counts.

#include <Vantrix/VxPrimitiveTessellate.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace vxprimitivetessellate_test {

using P = KWArray<KWVector2<float>>;
using T = KWArray<KWVector3<int>>;

// Signed areas: all positive (one orientation) and summing to the domain's.
double checkCover(const P& points, const T& tris)
{
    double total = 0;
    for (const KWVector3<int>& t : tris) {
        const KWVector2<float> a = points[t.x], b = points[t.y], c = points[t.z];
        const double area = 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        EXPECT_GT(std::fabs(area), 1e-9);
        total += std::fabs(area);
    }
    return total;
}

TEST(VxPrimitiveTessellate, QuadWithoutInterior)
{
    const int inner[2] = {1, 1}, outer[4] = {1, 1, 1, 1};
    P points;
    T tris;
    KWArray<int> sides[4];
    TessellateQuad(inner, outer, points, sides, tris);
    EXPECT_EQ(points.count(), 4);
    EXPECT_EQ(tris.count(), 2);
    EXPECT_NEAR(checkCover(points, tris), 1, 1e-6);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(sides[i].count(), 2);
        EXPECT_EQ(sides[i][1], sides[(i + 1) % 4][0]); // shared corners
    }
}

TEST(VxPrimitiveTessellate, QuadGrids)
{
    struct Case {
        int inner[2];
        int outer[4];
    };
    const Case cases[] = {{{2, 2}, {1, 1, 1, 1}}, {{2, 2}, {3, 2, 1, 4}}, {{4, 3}, {4, 3, 4, 3}}, {{5, 6}, {2, 7, 1, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inner[0] * 10 + c.inner[1]);
        P points;
        T tris;
        KWArray<int> sides[4];
        TessellateQuad(c.inner, c.outer, points, sides, tris);
        const int boundary = c.outer[0] + c.outer[1] + c.outer[2] + c.outer[3];
        const int interior = (c.inner[0] - 1) * (c.inner[1] - 1);
        EXPECT_EQ(points.count(), boundary + interior);
        EXPECT_NEAR(checkCover(points, tris), 1, 1e-5);
        // Euler: a disc of V points with B on its boundary has 2V − B − 2 triangles.
        EXPECT_EQ(tris.count(), 2 * (boundary + interior) - boundary - 2);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(sides[i].count(), c.outer[i] + 1);
            EXPECT_EQ(sides[i][sides[i].count() - 1], sides[(i + 1) % 4][0]);
        }
    }
    // (2, 2): one interior point at the centre.
    const int inner[2] = {2, 2}, outer[4] = {1, 1, 1, 1};
    P points;
    T tris;
    KWArray<int> sides[4];
    TessellateQuad(inner, outer, points, sides, tris);
    EXPECT_EQ(points[4].x, 0.5f);
    EXPECT_EQ(points[4].y, 0.5f);
    EXPECT_EQ(tris.count(), 4);
}

TEST(VxPrimitiveTessellate, Triangles)
{
    for (int inner = 1; inner <= 7; ++inner) {
        SCOPED_TRACE(inner);
        const int outer[3] = {inner, inner + 1, 2};
        P points;
        T tris;
        KWArray<int> sides[3];
        TessellateTri(inner, outer, points, sides, tris);
        EXPECT_NEAR(checkCover(points, tris), 0.5, 1e-5);
        const int boundary = outer[0] + outer[1] + outer[2];
        EXPECT_EQ(tris.count(), 2 * points.count() - boundary - 2);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sides[i][sides[i].count() - 1], sides[(i + 1) % 3][0]);
        std::set<int> used;
        for (const KWVector3<int>& t : tris)
            used.insert({t.x, t.y, t.z});
        EXPECT_EQ(static_cast<int>(used.size()), points.count()); // no point left out
    }
    // Inner count 1: a fan around (1/3, 1/3).
    const int outer[3] = {1, 1, 1};
    P points;
    T tris;
    KWArray<int> sides[3];
    TessellateTri(1, outer, points, sides, tris);
    EXPECT_EQ(points.count(), 4);
    EXPECT_EQ(tris.count(), 3);
    EXPECT_EQ(points[3].x, 0.33333334f);
}

TEST(VxPrimitiveTessellate, BrokenCountsAreRefused)
{
    const int inner[2] = {1, 3}, outer[4] = {1, 1, 1, 1};
    P points;
    T tris;
    KWArray<int> sides[4];
    EXPECT_THROW(TessellateQuad(inner, outer, points, sides, tris), KWAssertionException);
    const int flat[2] = {1, 1}, wide[4] = {2, 1, 1, 1};
    EXPECT_THROW(TessellateQuad(flat, wide, points, sides, tris), KWAssertionException);
    const int zero[4] = {0, 1, 1, 1};
    const int two[2] = {2, 2};
    try {
        TessellateQuad(two, zero, points, sides, tris);
        ADD_FAILURE();
    } catch (const KWAssertionException& e) {
        EXPECT_EQ(e.message(), KWString("numSubSegments > 0"));
        EXPECT_EQ(e.file(), KWString("VxPrimitiveTessellate"));
    }
}

// The interior grid of the square spans [1/(u + 1), 1 − 1/(u + 1)] in x and
// the same for v in y; the triangle's first inner ring stands at the corners
// its formulas give for the inner count 4.
TEST(VxPrimitiveTessellate, InteriorPointsStandWhereTheirFormulasPutThem)
{
    const int inner[2] = {4, 3}, outer[4] = {1, 1, 1, 1};
    P points;
    T tris;
    KWArray<int> sides[4];
    TessellateQuad(inner, outer, points, sides, tris);
    // Four corners, then three columns (x = 0.2, 0.5, 0.8) in two rows
    // (y = 0.25, 0.75), bottom row first, left to right.
    ASSERT_EQ(points.count(), 4 + 3 * 2);
    const float xs[3] = {0.2f, 0.5f, 0.8f}, ys[2] = {0.25f, 0.75f};
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 3; ++k) {
            const KWVector2<float>& p = points[4 + 3 * j + k];
            EXPECT_FLOAT_EQ(p.x, xs[k]) << j << "," << k;
            EXPECT_FLOAT_EQ(p.y, ys[j]) << j << "," << k;
        }

    const int tri[3] = {1, 1, 1};
    P tp;
    T tt;
    KWArray<int> tsides[3];
    TessellateTri(4, tri, tp, tsides, tt);
    // The three outer corners, then the ring of two pieces per side (corner
    // and midpoint), then the centre.
    ASSERT_EQ(tp.count(), 3 + 6 + 1);
    const double o = 0.25, r3 = 1.7320508075688772;
    const double corners[3][2] = {{1 - o - o / (2 * r3), o / r3},
                                  {(o / 2) * 1.154700517654419, 1 - 1.1547005 * o},
                                  {o - o / (2 * r3), o / r3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(tp[3 + 2 * i].x, corners[i][0], 1e-6) << i;
        EXPECT_NEAR(tp[3 + 2 * i].y, corners[i][1], 1e-6) << i;
        const int n = (i + 1) % 3;
        EXPECT_NEAR(tp[4 + 2 * i].x, (corners[i][0] + corners[n][0]) / 2, 1e-6) << i;
        EXPECT_NEAR(tp[4 + 2 * i].y, (corners[i][1] + corners[n][1]) / 2, 1e-6) << i;
    }
    EXPECT_EQ(tp[9].x, 0.33333334f);
    EXPECT_EQ(tp[9].y, 0.33333334f);
}

// The square without interior is the triangles (2, 1, 0) and (3, 2, 0) of
// its corners; with an interior grid each cell, g its lower-left point,
// gives (g, above-right, g + 1) and (g, above, above-right), before the
// sides are zipped to the grid.
TEST(VxPrimitiveTessellate, CornerAndGridTrianglesComeInTheirIndexOrder)
{
    struct Case {
        const char* what;
        int inner[2];
        std::vector<KWVector3<int>> first;
    };
    const Case cases[] = {{"no interior", {1, 1}, {{2, 1, 0}, {3, 2, 0}}},
                          // Corners 0-3; a 2 x 2 grid 4, 5 (bottom), 6, 7 (top).
                          {"one cell", {3, 3}, {{4, 7, 5}, {4, 6, 7}}},
                          // A 3 x 2 grid: 4, 5, 6 then 7, 8, 9; two cells.
                          {"two cells", {4, 3}, {{4, 8, 5}, {4, 7, 8}, {5, 9, 6}, {5, 8, 9}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int outer[4] = {1, 1, 1, 1};
        P points;
        T tris;
        KWArray<int> sides[4];
        TessellateQuad(c.inner, outer, points, sides, tris);
        ASSERT_GE(tris.count(), static_cast<int>(c.first.size()));
        for (std::size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_EQ(tris[static_cast<int>(i)], c.first[i]) << i;
        }
    }
}

} // namespace vxprimitivetessellate_test
