/*
 * Checks a convex planar region that can be empty, finite or unbounded, and that is described both
 * by its vertices and by its sides. A side (a, b, c) keeps the points with a·x + b·y + c ≥ 0, and
 * side i runs from vertex i to vertex i + 1. Each side also carries an integer kind, either one
 * value for the whole region or a list. The tests build regions from rectangles or points, then
 * clip, intersect, transform and dilate them, and compare both descriptions afterwards. The last
 * tests turn a region into a polygon and replace a perspective matrix by an affine one.
 */
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxRegion.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>

#include <gtest/gtest.h>

#include <vector>

namespace vxregion_test {

using RP = VxRegion::Point;
using RS = VxRegion::Side;
using RRect = KWRect<double>;
using RMatrix = KWMatrix44Tmpl<double>;

} // namespace vxregion_test

using namespace vxregion_test;

TEST(VxRegion, statesAndRectangles)
{
    VxRegion empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isInfinite());
    EXPECT_EQ(empty.rect(), RRect(0, 0, -1, -1));

    // Position (1, 2) and size 3 x 4 span x 1 … 4 and y 2 … 6. The vertices start at (1, 2) and go
    // on to (1, 6), so the first side is x − 1 ≥ 0 and the second 6 − y ≥ 0.
    VxRegion r(KWRect<int>(1, 2, 3, 4), 5);
    EXPECT_TRUE(r.isFinite());
    EXPECT_EQ(r.numVertices(), 4);
    EXPECT_EQ(r.vertices()[1], RP(1, 6));
    EXPECT_EQ(r.sides(), (std::vector<RS>{RS(1, 0, -1), RS(0, -1, 6), RS(-1, 0, 4), RS(0, 1, -2)}));
    EXPECT_EQ(r.edge(), 5);
    EXPECT_EQ(r.rect(), RRect(1, 2, 3, 4));
    EXPECT_EQ(VxRegion(KWRect<float>(0.5f, 0, 1, 1), 0).rect(), RRect(0.5, 0, 1, 1));
    // One negative extent is enough to make the region empty.
    EXPECT_TRUE(VxRegion(RRect(0, 0, -1, 2), 0).isEmpty());

    VxRegion all;
    all.setAll();
    EXPECT_TRUE(all.isAll());
    EXPECT_EQ(all.numVertices(), 0);
    // The message is checked too, hence the explicit try; ADD_FAILURE reports a call that returns
    // instead of throwing.
    try {
        all.rect();
        ADD_FAILURE();
    } catch (const KWException& e) {
        EXPECT_EQ(e.message().toUTF8(), "VxRegion::rect(): unbounded region");
    }
    try {
        all.vertices();
        ADD_FAILURE();
    } catch (const KWException& e) {
        EXPECT_EQ(e.message().toUTF8(), "vertices not available");
    }
    try {
        all.clipThis(RS(1, 0, 0), 0);
        ADD_FAILURE();
    } catch (const KWUnsupportedOperationException& e) {
        EXPECT_EQ(e.message().toUTF8(), "not implemented yet");
        EXPECT_EQ(e.file().toUTF8(), "VxRegion");
        EXPECT_EQ(e.line(), 316);
    }

    // Points: sides on demand, in the same orientation as a rectangle's.
    VxRegion pts(VxChannelT<RP>{RP(0, 0), RP(0, 10), RP(10, 10), RP(10, 0)}, 0);
    // Sides made from points are not normalised: the edge from (0, 0) to (0, 10) gives a factor of
    // 10, where a rectangle would give (1, 0, 0).
    EXPECT_EQ(pts.sides()[0], RS(10, 0, 0));
    EXPECT_FALSE(VxRegion(VxChannelT<RP>{}, 0).isFinite());

    // Assigning a rectangle or points sets them with kind 0.
    VxRegion assigned(RRect(0, 0, 1, 1), 4);
    assigned = RRect(1, 1, 2, 3);
    EXPECT_EQ(assigned.rect(), RRect(1, 1, 2, 3));
    EXPECT_EQ(assigned.edge(), 0);
    assigned.clipThis(RS(1, 0, -2), 6); // listed kinds, not uniform
    assigned = VxChannelT<RP>{RP(0, 0), RP(0, 2), RP(2, 0)};
    EXPECT_FALSE(assigned.hasDifferentEdges());
    EXPECT_EQ(assigned.edge(), 0);
    EXPECT_EQ(assigned.numVertices(), 3);
}

TEST(VxRegion, clipByALine)
{
    VxRegion r(RRect(0, 0, 10, 10), 0);
    // Keeps x ≤ 5. The vertex list now begins at the cut point (5, 0), so the sides begin with the
    // bottom one, y ≥ 0, and the new side comes last.
    r.clipThis(RS(-1, 0, 5), 0);
    EXPECT_EQ(r.vertices(), (std::vector<RP>{RP(5, 0), RP(0, 0), RP(0, 10), RP(5, 10)}));
    EXPECT_EQ(r.rect(), RRect(0, 0, 5, 10));
    EXPECT_EQ(r.sides(), (std::vector<RS>{RS(0, 1, 0), RS(1, 0, 0), RS(0, -1, 10), RS(-1, 0, 5)}));
    EXPECT_FALSE(r.hasDifferentEdges());

    // A corner cut with another kind lists the kinds.
    VxRegion c(RRect(0, 0, 10, 10), 0);
    // Keeps x + y ≤ 15, which replaces the corner (10, 10) by (5, 10) and (10, 5). The edge
    // between them is number 2, the only one of kind 1, so no single kind can be returned.
    c.clipThis(RS(-1, -1, 15), 1);
    EXPECT_EQ(c.vertices(), (std::vector<RP>{RP(0, 0), RP(0, 10), RP(5, 10), RP(10, 5), RP(10, 0)}));
    EXPECT_TRUE(c.hasDifferentEdges());
    EXPECT_EQ(c.edges(), (std::vector<int>{0, 0, 1, 0, 0}));
    EXPECT_THROW(c.edge(), KWException);

    // Nothing outside: unchanged; everything outside: empty with the kind.
    VxRegion same(RRect(0, 0, 10, 10), 0);
    same.clipThis(RS(1, 0, 1), 3);
    EXPECT_EQ(same.numVertices(), 4);
    same.clipThis(RS(1, 0, -20), 3);
    EXPECT_TRUE(same.isEmpty());
    EXPECT_EQ(same.edge(), 3);

    const VxRegion clipped = VxRegion(RRect(0, 0, 10, 10), 0).clip(RRect(2, 3, 4, 5), 0);
    EXPECT_EQ(clipped.rect(), RRect(2, 3, 4, 5));
}

// Four clips of kind 2 replace all four original sides. hasDifferentEdges() is still true then, so
// it does not prove that the kinds differ; edge() returns the kind on which the list agrees.
TEST(VxRegion, listedKindsThatAgreeBecomeUniform)
{
    VxRegion r(RRect(0, 0, 10, 10), 0);
    r.clipThis(RS(1, 0, -1), 2);
    r.clipThis(RS(-1, 0, 9), 2);
    r.clipThis(RS(0, 1, -1), 2);
    r.clipThis(RS(0, -1, 9), 2);
    EXPECT_TRUE(r.hasDifferentEdges());
    EXPECT_EQ(r.edge(), 2);
    EXPECT_EQ(r.rect(), RRect(1, 1, 8, 8));
}

TEST(VxRegion, containment)
{
    // The cases below hold references, so these regions have to outlive the table.
    const VxRegion empty, big(RRect(0, 0, 10, 10), 0), small(RRect(2, 2, 1, 1), 0);
    VxRegion all;
    all.setAll();
    struct Case {
        const char* name;
        const VxRegion& outer;
        const VxRegion& inner;
        bool contains;
    } cases[] = {
        {"empty in anything", big, empty, true},   {"anything in empty", empty, big, false},
        {"empty in empty", empty, empty, true},    {"all contains all", all, big, true},
        {"big does not contain all", big, all, false}, {"small in big", big, small, true},
        {"big not in small", small, big, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.outer.contains(c.inner), c.contains) << c.name;

    VxRegion a(RRect(0, 0, 4, 4), 0);
    // x 0 … 4 meets 2 … 12 and y 0 … 4 meets 1 … 3, leaving a 2 x 2 square at (2, 1).
    a &= VxRegion(RRect(2, 1, 10, 2), 1);
    EXPECT_EQ(a.rect(), RRect(2, 1, 2, 2));
    VxRegion b(RRect(0, 0, 4, 4), 0);
    b &= small;
    EXPECT_EQ(b.rect(), RRect(2, 2, 1, 1));
    EXPECT_EQ((big & small).rect(), RRect(2, 2, 1, 1));
}

TEST(VxRegion, transforms)
{
    VxRegion r(RRect(0, 0, 10, 10), 0);
    RMatrix m;
    // The scale, appended last, acts on the points first: x' = 2x + 5 takes 0 … 10 to 5 … 25. The
    // side x ≥ 0 becomes 0.5x' − 2.5 ≥ 0.
    m.rightTranslate(5, 0, 0);
    m.rightScale(2, 1, 1);
    r.transformThis(m);
    EXPECT_EQ(r.rect(), RRect(5, 0, 20, 10));
    EXPECT_EQ(r.sides()[0], RS(0.5, 0, -2.5));
    r.transformInvThis(m);
    EXPECT_EQ(r.rect(), RRect(0, 0, 10, 10));

    VxRegion behind(RRect(0, 0, 10, 10), 0);
    // W is −1 for every point, so nothing lies in front of the camera.
    behind.transformThis(RMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1));
    EXPECT_TRUE(behind.isEmpty());

    // Across the camera plane: the vertices go, sides come from the
    // homogeneous points; the edge wholly behind is dropped.
    VxRegion across(VxChannelT<RP>{RP(0, 0), RP(0, 10), RP(10, 10), RP(10, 0)}, 0);
    const RMatrix crossing(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, -5);
    across.transformThis(crossing);
    EXPECT_EQ(across.numSides(), 3);
    // W = x − 5: (0, 0) and (0, 10) lie behind, (10, 10) and (10, 0) in
    // front. Each side is (W_p·Y_q − W_q·Y_p, X_p·W_q − X_q·W_p) with
    // c = −(a·X + b·Y)/W at the endpoint of larger |W|, negated when an
    // endpoint lies behind.
    EXPECT_EQ(across.sides(), (std::vector<RS>{RS(100, -50, -100), RS(-50, 0, 100), RS(0, 50, 0)}));
    // The three side lines meet pairwise at (2, 2), (2, 0) and (1, 0).
    EXPECT_EQ(across.numVertices(), 3);

    // Built from a rectangle instead of points, the region keeps four sides under the same matrix.
    VxRegion both(RRect(0, 0, 10, 10), 0);
    both.transformThis(crossing);
    EXPECT_EQ(both.numSides(), 4);
}

TEST(VxRegion, dilateAndRebuildVertices)
{
    VxRegion r(RRect(0, 0, 10, 10), 0);
    r.dilate(1);
    EXPECT_EQ(r.vertices(), (std::vector<RP>{RP(-1, -1), RP(-1, 11), RP(11, 11), RP(11, -1)}));
    VxRegion other(RRect(0, 0, 10, 10), 0);
    // With two arguments the first selects the kind and the second is the distance. No side here
    // has kind 1, so nothing moves.
    other.dilate(1, 1);
    EXPECT_EQ(other.rect(), RRect(0, 0, 10, 10));

    VxRegion listed(RRect(0, 0, 10, 10), 0);
    listed.clipThis(RS(-1, 0, 5), 1); // right side kind 1
    // Only the cut side has kind 1; it moves out by 2, from x = 5 to x = 7.
    listed.dilate(1, 2);
    EXPECT_EQ(listed.rect(), RRect(0, 0, 7, 10));
}

TEST(VxRegion, convertToPolygon)
{
    VxRegion r(RRect(0, 0, 2, 3), 1);
    VxImagePolygon p;
    r.convertToPolygon(p);
    ASSERT_EQ(p.size(), 4);
    EXPECT_EQ(p.pos()[2], KWVector3<double>(2, 3, 0));
    EXPECT_EQ(p.edges()[3], 1);

    // A point and a normal: (x − 1) + z = 0, so z runs from 1 at x = 0 to −1 at x = 2.
    const KWPlane<double> slope(KWVector3<double>(1, 0, 0), KWVector3<double>(1, 0, 1));
    r.convertToPolygon(p, slope);
    for (int i = 0; i < p.size(); ++i)
        EXPECT_DOUBLE_EQ(p.pos()[i].z, 1 - p.pos()[i].x);
    EXPECT_EQ(p.getPlane(), slope);
}

TEST(VxRegion, perspectiveToAffine)
{
    RMatrix affine;
    affine.rightTranslate(1, 2, 0);
    affine.rightScale(3, 3, 1);
    // Starts with zeros instead of the identity, so equality shows that the affine input was
    // written through.
    RMatrix out(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    vxPerspectiveToAffinePre(affine, out, VxChannelT<KWVector2<double>>{{1, 1}, {5, 5}});
    EXPECT_TRUE(out == affine);

    // The point with the smallest measure wins: here the most magnified one.
    const RMatrix persp(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1, 0, 0, 1);
    // W = 0.1x + 1 is 1.5, 1 and 0.5 at these points, so the last one is magnified most and the
    // expected matrix is taken there.
    VxChannelT<KWVector3<double>> pts{{5, 0, 0}, {0, 0, 0}, {-5, 0, 0}};
    vxPerspectiveToAffinePre(persp, out, pts);
    RMatrix expected;
    perspectiveToAffine(persp, KWVector3<double>(-5, 0, 0), expected);
    EXPECT_TRUE(out == expected);

    // Post: points of the output space are mapped back first.
    VxChannelT<KWVector3<double>> images;
    for (const KWVector3<double>& p : pts)
        images.push_back(persp.transform(p));
    RMatrix post;
    vxPerspectiveToAffinePost(persp, post, images);
    EXPECT_TRUE(post == expected);

    // The unary plus turns each lambda into a plain function pointer, giving the list the single
    // element type it needs. Negative widths make the rectangles empty, which counts as having no
    // points.
    for (auto call : {+[](RMatrix& o) { vxPerspectiveToAffinePre(RMatrix(), o, VxChannelT<KWVector3<double>>()); },
                      +[](RMatrix& o) { vxPerspectiveToAffinePre(RMatrix(), o, RRect(0, 0, -1, 1)); },
                      +[](RMatrix& o) { vxPerspectiveToAffinePost(RMatrix(), o, RRect(0, 0, -1, 1)); }}) {
        try {
            call(out);
            ADD_FAILURE();
        } catch (const KWIllegalArgumentException& e) {
            EXPECT_EQ(e.message().toUTF8(), "no points specified");
        }
    }
}
