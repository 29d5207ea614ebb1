// Extrusion profiles: the shapes that build makes for the bevel types, the
// bevel and wall helpers, tessellation with normals, and ordering.

#include <Vantrix/VxExtrudeProfile.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <vector>

namespace vxextrudeprofile_test {

using V2 = KWVector2<double>;
constexpr double kInf = VxExtrudeProfile::kWholeInterior;

// The profile as one chain of points: each segment's start, then the last end.
std::vector<V2> chain(const VxExtrudeProfile& p)
{
    std::vector<V2> pts;
    for (const VxProfileSegment& s : p.segments) {
        if (pts.empty() || !(pts.back() == s.curve.c[0]))
            pts.push_back(s.curve.c[0]);
        pts.push_back(s.curve.c[s.curve.count() - 1]);
    }
    return pts;
}

std::vector<int> facets(const VxExtrudeProfile& p)
{
    std::vector<int> f;
    for (const VxProfileSegment& s : p.segments)
        f.push_back(s.facet);
    return f;
}

TEST(VxExtrudeProfile, BevelOnBothSides)
{
    // W = 2, D = 10, front (depth 1, width 0.5), back (depth 3, width 0.25).
    VxExtrudeProfile p;
    p.build(1, 3, 0.5, 0.25, kVxExtrusionBevel, kVxExtrusionBevel, 10, 2);
    EXPECT_EQ(p.weight, 2);
    const std::vector<V2> want = {{kInf, -13}, {0.25 - 2, -13}, {-2, -10}, {-2, 0}, {0.5 - 2, 1}, {kInf, 1}};
    EXPECT_EQ(chain(p), want);
    EXPECT_EQ(facets(p), (std::vector<int>{4, 3, 2, 1, 0}));
}

TEST(VxExtrudeProfile, SquareAndZeroSizes)
{
    for (int type : {0, 1, 2, 5}) {
        SCOPED_TRACE(type);
        VxExtrudeProfile p;
        // Type 0, or sizes of zero, give the square edge.
        p.build(type ? 0 : 4, type ? 0 : 4, 0, 0, type, type, 5, 1);
        ASSERT_EQ(p.segments.count(), 3);
        EXPECT_EQ(chain(p), (std::vector<V2>{{kInf, -5}, {-1, -5}, {-1, 0}, {kInf, 0}}));
        EXPECT_EQ(facets(p), (std::vector<int>{4, 2, 0}));
    }
    // A side depth of 0 or less becomes 0.001.
    VxExtrudeProfile p;
    p.build(0, 0, 0, 0, 0, 0, -3, 1);
    EXPECT_EQ(p.segments[1].curve.c[0], V2(-1, -0.001));
}

TEST(VxExtrudeProfile, WallMovesOutForDoubleRoundAndRings)
{
    struct Case {
        int type;
        double wallX;
    };
    // W = 1, width 0.5.
    const Case cases[] = {{kVxExtrusionDoubleRound, -2}, {kVxExtrusionBevelRing, -1.5},
                          {kVxExtrusionRoundRing, -1.5}, {kVxExtrusionSquareRing, -1}, {kVxExtrusionRound, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        VxExtrudeProfile p;
        p.build(0.5, 0, 0.5, 0, c.type, 0, 4, 1);
        bool found = false;
        for (const VxProfileSegment& s : p.segments)
            if (s.facet == 2 && s.curve.c[0].y == -4 && s.curve.c[s.curve.count() - 1].y == 0) {
                EXPECT_EQ(s.curve.c[0].x, c.wallX);
                found = true;
            }
        EXPECT_TRUE(found);
    }
    // Ring types keep their shape with zero sizes: no face reaches across.
    VxExtrudeProfile ring;
    ring.build(0, 0, 0, 0, kVxExtrusionSquareRing, kVxExtrusionSquareRing, 4, 1);
    for (const VxProfileSegment& s : ring.segments)
        for (int i = 0; i < s.curve.count(); ++i)
            EXPECT_LT(s.curve.c[i].x, kInf);
    EXPECT_FALSE(VxExtrudeProfile::hasFace(kVxExtrusionSquareRing));
    EXPECT_FALSE(VxExtrudeProfile::hasFace(kVxExtrusionRoundRing));
    EXPECT_TRUE(VxExtrudeProfile::hasFace(kVxExtrusionOutline));
}

TEST(VxExtrudeProfile, BevelShapesAndErrors)
{
    struct Case {
        int type;
        std::vector<V2> points;
        int segments;
    };
    // From (0, 0) at the wall to face level 1 over width 2.
    const Case cases[] = {
        {0, {}, 0},
        {1, {{0, 0}, {2, 1}}, 1},
        {2, {{0, 0}, {2, 1}}, 1},
        {4, {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {2, 0}, {2, 1}}, 5},
        {5, {{0, 0}, {0, 2}, {2, 2}, {2, 1}}, 3},
        {6, {{-4, 0}, {-2, 1}, {0, 0}, {2, 1}}, 3},
        {10, {{0, 0}, {0, 1}, {2, 1}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        VxExtrudeProfile p;
        p.addBevel(1, c.type, 2, 0, 1, 0);
        EXPECT_EQ(p.segments.count(), c.segments);
        EXPECT_EQ(chain(p), c.points);
    }
    VxExtrudeProfile round;
    round.addBevel(1, 2, 2, 0, 1, 0);
    EXPECT_EQ(round.segments[0].curve.c[1], V2(0, 1));
    VxExtrudeProfile concave;
    concave.addBevel(1, 3, 2, 0, 1, 0);
    EXPECT_EQ(concave.segments[0].curve.c[1], V2(2, 0));
    VxExtrudeProfile doubleRound;
    doubleRound.addBevel(3, 6, 2, 0, 1, 0);
    EXPECT_EQ(facets(doubleRound), (std::vector<int>{3, 3, 4}));

    for (int type : {7, 8, 9, 11, 12, -1}) {
        VxExtrudeProfile p;
        try {
            p.addBevel(1, type, 1, 0, 1, 0);
            ADD_FAILURE() << type;
        } catch (const KWUnsupportedOperationException& e) {
            EXPECT_EQ(e.message(), KWString("not implemented yet"));
            EXPECT_EQ(e.file(), KWString("VxExtrudeProfile"));
            EXPECT_EQ(e.line(), 408);
        }
    }
}

TEST(VxExtrudeProfile, SideWallTangents)
{
    VxExtrudeProfile p;
    p.addSide(2, 2, 0, 0, 0, 0); // a point: nothing
    p.addSide(2, 2, 0, 0, 0, 4); // vertical: a line
    p.addSide(2, 2, 0, 0, 1, 4); // both curved: cubic
    p.addSide(0, 2, 0, 0, 1, 4); // end curved: quadratic at the end's x
    p.addSide(9, 1, 0, 0, 1, 4); // start curved
    p.addSide(1, 1, 0, 0, 1, 4); // neither
    ASSERT_EQ(p.segments.count(), 5);
    EXPECT_EQ(p.segments[0].curve.count(), 2);
    EXPECT_EQ(p.segments[1].curve.count(), 4);
    EXPECT_EQ(p.segments[1].curve.c[1], V2(0, 2));
    EXPECT_EQ(p.segments[1].curve.c[2], V2(1, 2));
    EXPECT_EQ(p.segments[2].curve.c[1], V2(1, 2));
    EXPECT_EQ(p.segments[3].curve.c[1], V2(0, 2));
    EXPECT_EQ(p.segments[4].curve.count(), 2);
    for (const VxProfileSegment& s : p.segments)
        EXPECT_EQ(s.facet, 2);
}

TEST(VxExtrudeProfile, TessellateNormalsAndContinuity)
{
    VxExtrudeProfile p;
    p.build(1, 1, 1, 1, kVxExtrusionRound, kVxExtrusionBevel, 4, 1);
    VxExtrudeTessProfile tess;
    p.tessellate(tess);
    ASSERT_GT(tess.segments.count(), 5);
    const VxTessProfileSegment& first = tess.segments[0];
    EXPECT_EQ(first.continuity, -1);
    EXPECT_EQ(first.start, V2(kInf, -5));
    // The back face runs toward the wall (−x): its normal points to −y, out
    // of the solid.
    EXPECT_EQ(first.startNormal, V2(0, -1));
    int curvedPieces = 0;
    for (int i = 1; i < tess.segments.count(); ++i) {
        const VxTessProfileSegment& s = tess.segments[i];
        const VxTessProfileSegment& prev = tess.segments[i - 1];
        EXPECT_EQ(s.start, prev.end) << i;
        EXPECT_EQ(s.continuity, s.startNormal == prev.endNormal ? 1 : 0) << i;
        EXPECT_NEAR(s.startNormal.length(), 1, 1e-12);
        if (s.facet == 1)
            ++curvedPieces;
    }
    EXPECT_GT(curvedPieces, 1); // the round front edge is sampled
    EXPECT_EQ(tess.segments[tess.segments.count() - 1].end, V2(kInf, 1));
}

// The ring types as build lays them out, W = 1, D = 4, front depth 1 and
// width 0.5, back depth 0.5 and width 0.25: a hollow back behind a bevelled
// front, a round-ring front over a bevelled back, and a square ring on both
// sides (an open tube: no face at all).
TEST(VxExtrudeProfile, RingProfiles)
{
    struct Case {
        const char* what;
        int front, back;
        std::vector<V2> points;
        std::vector<int> facets;
    };
    const Case cases[] = {
        {"bevel front, bevel-ring back",
         kVxExtrusionBevel,
         kVxExtrusionBevelRing,
         {{kInf, 0}, {-0.25, 0}, {-0.5, -0.5}, {-0.5, -4}, {-0.75, -4.5}, {-1, -4}, {-1, 0}, {-0.5, 1}, {kInf, 1}},
         {4, 4, 2, 3, 3, 2, 1, 0}},
        {"round-ring front, bevel back",
         kVxExtrusionRoundRing,
         kVxExtrusionBevel,
         {{kInf, -4.5}, {-1.25, -4.5}, {-1.5, -4}, {-1.5, 0}, {-1, 1}, {-0.5, 0}, {-0.5, -3}, {0, -4}, {kInf, -4}},
         {4, 3, 2, 1, 1, 2, 0, 0}},
        {"square rings",
         kVxExtrusionSquareRing,
         kVxExtrusionSquareRing,
         {{-0.75, -4}, {-1, -4}, {-1, 0}, {-0.5, 0}, {-0.75, -4}},
         {3, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VxExtrudeProfile p;
        p.build(1, 0.5, 0.5, 0.25, c.front, c.back, 4, 1);
        EXPECT_EQ(chain(p), c.points);
        EXPECT_EQ(facets(p), c.facets);
    }
    // The round ring's curves: its front edge bulges to the face level and
    // its inner floor rounds into the hollow.
    VxExtrudeProfile round;
    round.build(1, 0.5, 0.5, 0.25, kVxExtrusionRoundRing, kVxExtrusionBevel, 4, 1);
    ASSERT_EQ(round.segments.count(), 8);
    EXPECT_EQ(round.segments[3].curve.c[1], V2(-1.5, 1));
    EXPECT_EQ(round.segments[4].curve.c[1], V2(-0.5, 1));
    EXPECT_EQ(round.segments[6].curve.c[1], V2(-0.5, -4));
}

TEST(VxExtrudeProfile, CompareIgnoresWeightOnly)
{
    VxExtrudeProfile a, b;
    a.build(1, 1, 1, 1, 1, 1, 4, 1);
    b = a;
    b.weight = 7;
    EXPECT_EQ(VxExtrudeProfile::compare(a, b), 0);
    b.segments[2].curve.c[1].y += 1;
    EXPECT_NE(VxExtrudeProfile::compare(a, b), 0);
    VxExtrudeProfile shorter;
    shorter.build(0, 0, 0, 0, 0, 0, 4, 1);
    EXPECT_EQ(VxExtrudeProfile::compare(shorter, a), -1);
    VxProfileSegment s1, s2;
    s1.facet = 0;
    s2.facet = 1;
    EXPECT_EQ(VxExtrudeProfile::compare(s1, s2), -1);
}

TEST(VxExtrudeProfile, ReverseTurnsSegmentsAndPoints)
{
    VxExtrudeProfile p;
    p.addLine(1, 0, 0, 1, 0);
    p.addQuad(2, 1, 0, 2, 1, 3, 0);
    p.reverse(0, 1);
    EXPECT_EQ(p.segments[0].facet, 2);
    EXPECT_EQ(p.segments[0].curve.c[0], V2(3, 0));
    EXPECT_EQ(p.segments[1].curve.c[1], V2(0, 0));
}

} // namespace vxextrudeprofile_test
