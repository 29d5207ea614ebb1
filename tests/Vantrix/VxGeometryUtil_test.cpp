/*
 * Checks the free geometry functions against small inputs whose answers can be worked out by hand.
 * The cases go from 2-D outlines (winding, convexity, intersection) to splitting and clipping
 * polygons by a plane, then to measuring and matrix helpers. Planes are written as (a, b, c, d)
 * with a*x + b*y + c*z + d as the side value, and clipping keeps the positive side. The tests
 * share no state; two small builders at the top supply outlines and soft-edged squares.
 */
#include <Vantrix/VxGeometryUtil.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRect.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace vxgeometryutil_test {

using GT2 = KWVector2<double>;
using GT3 = KWVector3<double>;
using GT4 = KWVector4<double>;
using GTMat = KWMatrix44Tmpl<double>;

VxOutline2D outline(std::initializer_list<GT2> pts) { return VxOutline2D(pts); }

VxImagePolygon squarePolygon(double x, double y, double size)
{
    VxImagePolygon p;
    p.set(KWRect<double>(x, y, size, size), VxImagePolygon::kSoftEdge);
    p.computePlane();
    return p;
}

} // namespace vxgeometryutil_test

using namespace vxgeometryutil_test;

TEST(VxGeometryUtil, orientationOfOutlines)
{
    VxOutline2D o = outline({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    // The points go up, right, then down, which is clockwise with y upwards, and the area comes
    // out positive. The usual shoelace sum has the opposite sign and would give -1 here.
    EXPECT_EQ(signed_area(o), 1.0);
    EXPECT_TRUE(is_clockwise(o));
    VxOutline2D r = o;
    reverse(r);
    EXPECT_EQ(r[0], GT2(1, 0));
    EXPECT_FALSE(is_clockwise(r));
    make_clockwise(r);
    EXPECT_EQ(r, o);
    VxOutline2D one = outline({{3, 4}});
    reverse(one);
    EXPECT_EQ(one[0], GT2(3, 4));
}

TEST(VxGeometryUtil, convexityCases)
{
    const double pi = std::numbers::pi;
    VxOutline2D star;
    // Each step is 4*pi/5, or 144 degrees, so five steps turn through 720 degrees. All corners
    // bend the same way, and a check of turn directions alone would take the star for convex; the
    // two full turns give it away.
    for (int k = 0; k < 5; ++k)
        star.emplace_back(std::cos(pi / 2 + k * 4 * pi / 5), std::sin(pi / 2 + k * 4 * pi / 5));
    struct Case {
        const char* name;
        VxOutline2D o;
        bool convex;
    } cases[] = {
        {"square", outline({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), true},
        {"square the other way", outline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), true},
        {"L shape", outline({{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}}), false},
        {"pentagram winds twice", star, false},
        {"empty", VxOutline2D(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vxIsConvex(c.o), c.convex) << c.name;
    // The repeated first point makes an edge of zero length, which has no direction to measure a
    // turn from. The answer is an assertion and not false. The expected text, file tag and line
    // number tie this test to the place of that assertion.
    try {
        vxIsConvex(outline({{0, 0}, {0, 0}, {1, 1}, {1, 0}}));
        ADD_FAILURE() << "no assertion for a repeated point";
    } catch (const KWAssertionException& e) {
        EXPECT_EQ(e.message().toUTF8(), "fabs(omega - wind*M_2PI) < 0.01");
        EXPECT_EQ(e.file().toUTF8(), "VxGeometryUtil");
        EXPECT_EQ(e.line(), 79);
    }
}

TEST(VxGeometryUtil, convexIntersection)
{
    const VxOutline2D a = outline({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
    VxOutline2D result;
    ASSERT_TRUE(vxPolygonIntersect(a, outline({{1, 1}, {1, 3}, {3, 3}, {3, 1}}), result));
    ASSERT_EQ(result.size(), 4u);
    for (const GT2& p : result) {
        EXPECT_TRUE(p.x == 1 || p.x == 2);
        EXPECT_TRUE(p.y == 1 || p.y == 2);
    }
    // Either winding of the clipper.
    ASSERT_TRUE(vxPolygonIntersect(outline({{0, 0}, {2, 0}, {2, 2}, {0, 2}}),
                                   outline({{1, 1}, {1, 3}, {3, 3}, {3, 1}}), result));
    EXPECT_EQ(result.size(), 4u);
    // The squares share just the edge x = 2, which has no area, so the answer is false. result
    // still held four points from the call before and has to come back empty.
    EXPECT_FALSE(vxPolygonIntersect(a, outline({{2, 0}, {2, 2}, {4, 2}, {4, 0}}), result));
    EXPECT_TRUE(result.empty());
    EXPECT_FALSE(vxPolygonIntersect(a, outline({{5, 5}}), result));
    EXPECT_TRUE(vxDoPolygonsOverlap(a, outline({{1, 1}, {1, 3}, {3, 3}})));
    EXPECT_FALSE(vxDoPolygonsOverlap(a, outline({{5, 5}, {5, 6}, {6, 6}})));
}

TEST(VxGeometryUtil, zeroWindingThrowsButDoesNotOverlap)
{
    // Three points on the line y = x enclose no area, so the outline has no winding, although the
    // line runs straight through the square.
    const VxOutline2D sliver = outline({{0, 0}, {1, 1}, {2, 2}});
    const VxOutline2D square = outline({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
    VxOutline2D result;
    ::testing::internal::CaptureStderr();
    try {
        vxPolygonIntersect(sliver, square, result);
        ADD_FAILURE() << "no exception";
    } catch (const KWException& e) {
        EXPECT_EQ(e.message().toUTF8(), "zero winding number");
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "VxGeometryUtil vxPolyonIntersect error: cw == 0\nVxChannel([0,0], [1,1], [2,2])\n");

    ::testing::internal::CaptureStderr();
    // The yes-or-no form answers false for the same input and lets no exception out, though it
    // still leaves one line on stderr.
    EXPECT_FALSE(vxDoPolygonsOverlap(sliver, square));
    const std::string line = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

TEST(VxGeometryUtil, imagePolygonsOverlapWithTolerance)
{
    const VxImagePolygon p = squarePolygon(0, 0, 2);
    struct Case {
        const char* name;
        VxImagePolygon q;
        double tol;
        bool overlap;
    } cases[] = {
        {"overlapping", squarePolygon(1, 1, 2), 0, true},
        {"apart", squarePolygon(5, 5, 1), 0, false},
        {"overlapping by 0.2 with a tolerance", squarePolygon(1.8, 0, 2), 0.3, true},
        {"touching", squarePolygon(2, 0, 2), 0, false},
        {"apart by more than the grown bounds", squarePolygon(3, 0, 2), 0.1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vxImagePolygonsOverlap(p, c.q, c.tol), c.overlap) << c.name;
    // Hard edges gain nothing from the tolerance.
    VxImagePolygon hard = squarePolygon(2.1, 0, 2);
    for (int i = 0; i < 4; ++i)
        hard.edges()[i] = 1;
    VxImagePolygon hardP = p;
    hardP.computePlane();
    for (int i = 0; i < 4; ++i)
        hardP.edges()[i] = 1;
    EXPECT_FALSE(vxImagePolygonsOverlap(hardP, hard, 0.3));
}

TEST(VxGeometryUtil, planeSplitLists)
{
    // A square split through two opposite corners: two triangles, no markers.
    VxPolygon sq;
    for (GT3 v : {GT3(0, 0, 0), GT3(1, 0, 0), GT3(1, 1, 0), GT3(0, 1, 0)})
        sq.append(v);
    GT3 s1, s2;
    VxChannelT<int> neg, pos;
    VxPolyOrder order = kVxCoplanar;
    // The side values x - y are 0, 1, 0 and -1. Corners 0 and 2 lie on the plane and go into both
    // rings. They are also the split points: s1 where the outline leaves the positive side, s2
    // where it comes back.
    EXPECT_TRUE(vxPolygonPlaneSplit(sq.pos(), GT4(1, -1, 0, 0), s1, s2, neg, pos, false, order, 0.1));
    EXPECT_EQ(order, kVxSpanning);
    EXPECT_EQ(neg, (VxChannelT<int>{2, 3, 0}));
    EXPECT_EQ(pos, (VxChannelT<int>{0, 1, 2}));
    EXPECT_EQ(s1, GT3(1, 1, 0));
    EXPECT_EQ(s2, GT3(0, 0, 0));

    // A corner cut: markers stand for the crossings.
    VxPolygon big;
    big.set(KWRect<double>(0, 0, 2, 2));
    // With x + y - 3 the corners give -3, -1, 1 and -1, so corner 2 is cut off alone. Marker -2
    // sits between corners 1 and 2 and stands for s2; -1 sits between 2 and 3 and stands for s1.
    // Real indices start at 0, so the two cannot be confused.
    EXPECT_TRUE(vxPolygonPlaneSplit(big.pos(), GT4(1, 1, 0, -3), s1, s2, neg, pos, false, order, 0.1));
    EXPECT_EQ(neg, (VxChannelT<int>{-1, 3, 0, 1, -2}));
    EXPECT_EQ(pos, (VxChannelT<int>{-2, 2, -1}));
    EXPECT_EQ(s1, GT3(2, 1, 0));
    EXPECT_EQ(s2, GT3(1, 2, 0));

    // Not spanning and not forced: lists untouched.
    neg = {7};
    pos = {8};
    EXPECT_FALSE(vxPolygonPlaneSplit(big.pos(), GT4(1, 0, 0, 5), s1, s2, neg, pos, false, order, 0.1));
    EXPECT_EQ(order, kVxPositiveSide);
    EXPECT_EQ(neg, VxChannelT<int>{7});
    EXPECT_FALSE(vxPolygonPlaneSplit(big.pos(), GT4(1, 0, 0, -5), s1, s2, neg, pos, false, order, 0.1));
    EXPECT_EQ(order, kVxNegativeSide);
    // All corners have z = 0, so none lies on either side. The forced call empties both lists
    // here, while a forced call on a polygon lying on one side fills that side's list.
    EXPECT_FALSE(vxPolygonPlaneSplit(big.pos(), GT4(0, 0, 1, 0), s1, s2, neg, pos, true, order, 0.1));
    EXPECT_EQ(order, kVxCoplanar);
    EXPECT_TRUE(neg.empty());
    EXPECT_TRUE(pos.empty());
}

// These splits used to walk round a ring for ever: a regression hangs here.
TEST(VxGeometryUtil, forcedSplitOfAPolygonOnOneSideReturns)
{
    VxPolygon big;
    big.set(KWRect<double>(0, 0, 2, 2));
    GT3 s1, s2;
    VxChannelT<int> neg, pos;
    VxPolyOrder order = kVxCoplanar;
    EXPECT_FALSE(vxPolygonPlaneSplit(big.pos(), GT4(1, 0, 0, 5), s1, s2, neg, pos, true, order, 0.1));
    EXPECT_EQ(order, kVxPositiveSide);
    EXPECT_TRUE(neg.empty());
    EXPECT_EQ(pos, (VxChannelT<int>{0, 1, 2, 3}));

    // vxPolygonPlaneClip answers whether it changed the polygon. Wholly in front gives false and
    // four corners; wholly behind gives true and an empty polygon.
    VxImagePolygon inside;
    inside.set(KWRect<double>(0, 0, 2, 2), VxImagePolygon::kSoftEdge);
    EXPECT_FALSE(vxPolygonPlaneClip(inside.pos(), inside.edges(), GT4(1, 0, 0, 5), 1));
    EXPECT_EQ(inside.size(), 4);
    VxImagePolygon outside;
    outside.set(KWRect<double>(0, 0, 2, 2), VxImagePolygon::kSoftEdge);
    EXPECT_TRUE(vxPolygonPlaneClip(outside.pos(), outside.edges(), GT4(1, 0, 0, -5), 1));
    EXPECT_EQ(outside.size(), 0);
}

TEST(VxGeometryUtil, planeClipWithKinds)
{
    VxImagePolygon p;
    p.set(KWRect<double>(0, 0, 2, 2), VxImagePolygon::kSoftEdge);
    for (int i = 0; i < 4; ++i)
        p.edges()[i] = 10 + i;
    // Only corner 2 at (2, 2) is in front. The new ring starts where the outline enters, at (1,
    // 2), and ends where it leaves, at (2, 1), so the closing edge is the cut and takes kind 5.
    // The others keep the kind of the old edge they lie on.
    EXPECT_TRUE(vxPolygonPlaneClip(p.pos(), p.edges(), GT4(1, 1, 0, -3), 5));
    ASSERT_EQ(p.size(), 3);
    EXPECT_EQ(p.pos()[0], GT3(1, 2, 0));
    EXPECT_EQ(p.pos()[1], GT3(2, 2, 0));
    EXPECT_EQ(p.pos()[2], GT3(2, 1, 0));
    EXPECT_EQ(p.edges()[0], 11); // on the edge that ran into vertex 2
    EXPECT_EQ(p.edges()[1], 12);
    EXPECT_EQ(p.edges()[2], 5); // along the plane

    // A vertex within 0.1 of the cut gives way to the split point.
    VxImagePolygon q;
    for (GT3 v : {GT3(0, 0, 0), GT3(0, 2, 0), GT3(2, 2, 0), GT3(2, 1.05, 0), GT3(2, 0, 0)})
        q.append(v, 0);
    // y - 1 is 0.05 at (2, 1.05), so that vertex is in front but 0.05 from the split point (2, 1).
    // It goes, and four points remain instead of five.
    EXPECT_TRUE(vxPolygonPlaneClip(q.pos(), q.edges(), GT4(0, 1, 0, -1), 1));
    ASSERT_EQ(q.size(), 4);
    EXPECT_EQ(q.pos()[0], GT3(0, 1, 0));
    EXPECT_EQ(q.pos()[3], GT3(2, 1, 0));
    EXPECT_EQ(q.edges()[3], 1);

    // A band thinner than the tolerance vanishes.
    VxImagePolygon thin;
    thin.set(KWRect<double>(0, 0, 2, 2), VxImagePolygon::kSoftEdge);
    // What lies above y = 1.95 is 0.05 high. The corners in front are within the tolerance of the
    // split points, so nothing with an area is left; the answer is true because the polygon
    // changed.
    EXPECT_TRUE(vxPolygonPlaneClip(thin.pos(), thin.edges(), GT4(0, 1, 0, -1.95), 1));
    EXPECT_EQ(thin.size(), 0);

    // The split through two corners: the cut edge takes the given kind.
    VxImagePolygon diag;
    for (GT3 v : {GT3(0, 0, 0), GT3(1, 0, 0), GT3(1, 1, 0), GT3(0, 1, 0)})
        diag.append(v, 0);
    EXPECT_TRUE(vxPolygonPlaneClip(diag.pos(), diag.edges(), GT4(1, -1, 0, 0), 7));
    ASSERT_EQ(diag.size(), 3);
    EXPECT_EQ(diag.edges()[2], 7);

    // A cut shorter than the tolerance merges the two split points; the
    // vertex left last keeps the kind of its own edge.
    VxImagePolygon sliver;
    sliver.append(GT3(0.03, 4, 0), 10);
    sliver.append(GT3(-0.03, 3, 0), 11);
    sliver.append(GT3(-0.03, 6, 0), 12);
    sliver.append(GT3(0.03, 7, 0), 13);
    // 5 - y is 1, 2, -1 and -2, so the first two vertices stay. The outline is cut at (-0.03, 5)
    // and (0.03, 5), 0.06 apart and under the tolerance of 0.1, so (0.03, 5) stands for both. No
    // edge runs along the plane any more, and kind 5 does not appear.
    EXPECT_TRUE(vxPolygonPlaneClip(sliver.pos(), sliver.edges(), GT4(0, -1, 0, 5), 5));
    ASSERT_EQ(sliver.size(), 3);
    EXPECT_NEAR(sliver.pos()[0].x, 0.03, 1e-15);
    EXPECT_NEAR(sliver.pos()[0].y, 5, 1e-15);
    EXPECT_EQ(sliver.pos()[2], GT3(-0.03, 3, 0));
    EXPECT_EQ(sliver.edges()[0], 13); // on the edge that ran into vertex 0
    EXPECT_EQ(sliver.edges()[1], 10);
    EXPECT_EQ(sliver.edges()[2], 11);
}

TEST(VxGeometryUtil, removeDuplicatePointsKeepsSplitPoints)
{
    VxPolygon p;
    for (GT3 v : {GT3(0, 0, 0), GT3(0, 0.05, 0), GT3(5, 5, 0)})
        p.append(v);
    VxChannelT<int> list{0, 1, -1, 2};
    // Vertex 1 is 0.05 from vertex 0 and about 0.054 from the split point (0.02, 0.1), both below
    // 0.1. The vertex is dropped and the marker stays. Vertex 0 is about 0.102 from that split
    // point, just far enough to survive.
    removeDuplicatePoints(list, p.pos(), GT3(0.02, 0.1, 0), GT3(9, 9, 9), 0.1);
    EXPECT_EQ(list, (VxChannelT<int>{0, -1, 2}));
}

TEST(VxGeometryUtil, measuring)
{
    VxPolygon r;
    r.set(KWRect<double>(0, 0, 4, 1));
    GT2 centre, axis;
    double length = 0, width = 0;
    vxPolygonDimensions(r, centre, axis, length, width);
    EXPECT_EQ(centre, GT2(2, 0.5));
    EXPECT_EQ(axis, GT2(1, 0));
    EXPECT_EQ(length, 4.0);
    EXPECT_EQ(width, 1.0);
    VxPolygon none;
    vxPolygonDimensions(none, centre, axis, length, width);
    EXPECT_EQ(centre, GT2());
    EXPECT_EQ(length, 0.0);

    VxPolygon tri;
    for (GT3 v : {GT3(0, 0, 0), GT3(4, 0, 0), GT3(0, 4, 0)})
        tri.append(v);
    KWRay3<double> ray(GT3(-1, 1, 0), GT3(1, 0, 0));
    double t0 = -1, t1 = -1;
    // At y = 1 the ray meets the sloping side at x = 3 and the side x = 0, at distances 4 and 1
    // from its origin. The hits come in the order of the polygon's edges, so a caller that needs
    // near and far has to sort them.
    EXPECT_EQ(vxClipLineToPolygon(ray, tri.pos(), t0, t1), 2);
    EXPECT_DOUBLE_EQ(t0, 4.0);
    EXPECT_DOUBLE_EQ(t1, 1.0);
    KWRay3<double> far(GT3(-1, 10, 0), GT3(1, 0, 0));
    // A miss still writes the outputs, as 0 and 1, so the returned count is what tells it from a
    // hit.
    EXPECT_EQ(vxClipLineToPolygon(far, tri.pos(), t0, t1), 0);
    EXPECT_EQ(t0, 0.0);
    EXPECT_EQ(t1, 1.0);

    // The normal is brought to unit length first: (0, 0, 2) becomes (0, 0, 1), and d is minus its
    // dot product with the point, -5.
    EXPECT_EQ(VxPlaneEquation(GT3(0, 0, 2), GT3(1, 1, 5)), GT4(0, 0, 1, -5));
    GT4 plane(9, 9, 9, 9);
    GTMat flatZ;
    flatZ.rightScale(1, 1, 0);
    // A scale of 0 along z flattens space onto z = 0, and that plane is the answer. The all-zero
    // scale further down leaves a single point, which fixes no plane.
    EXPECT_TRUE(vxFindMatrixPlane(flatZ, plane));
    EXPECT_EQ(plane, GT4(0, 0, 1, 0));
    GTMat flatX;
    flatX.rightScale(0, 1, 1);
    flatX.rightTranslate(0, 0, 0);
    EXPECT_TRUE(vxFindMatrixPlane(flatX, plane));
    EXPECT_EQ(plane, GT4(1, 0, 0, 0));
    const GTMat zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_FALSE(vxFindMatrixPlane(zero, plane));
}

TEST(VxGeometryUtil, matrices)
{
    GTMat scale;
    scale.rightScale(2, 4, 5);
    // (1, 1, 1) is brought to unit length, then each component is divided by the scale of its
    // axis, so x is 0.577 / 2, about 0.289.
    const GT3 s = vxCalcUnitScaleForProjection(GT3(1, 1, 1), scale, GTMat());
    EXPECT_DOUBLE_EQ(s.x, 1 / std::sqrt(3.0) / 2);
    EXPECT_DOUBLE_EQ(s.y, 1 / std::sqrt(3.0) / 4);
    EXPECT_DOUBLE_EQ(s.z, 1 / std::sqrt(3.0) / 5);

    VxImagePolygon p;
    p.set(KWRect<double>(-5, -5, 20, 20), VxImagePolygon::kHardEdge);
    // The polygon forms return true when something was cut off, as here, and false for the square
    // wholly inside. The rectangle form below answers the other way round: true when the rectangle
    // was left whole.
    EXPECT_TRUE(vxTransformAndClip(KWRect<double>(0, 0, 10, 10), GTMat(), p));
    KWRect<double> b;
    bounds(p.pos(), b);
    EXPECT_EQ(b, KWRect<double>(0, 0, 10, 10));
    EXPECT_EQ(p.edges()[0], 0);
    VxPolygon plain;
    plain.set(KWRect<double>(2, 2, 3, 3));
    EXPECT_FALSE(vxTransformAndClip(KWRect<double>(0, 0, 10, 10), GTMat(), plain));

    KWRect<double> big(-5, -5, 20, 20);
    EXPECT_FALSE(vxTransformAndClip(KWRect<double>(0, 0, 10, 10), GTMat(), big));
    EXPECT_EQ(big, KWRect<double>(0, 0, 10, 10));
    KWRect<double> small(2, 2, 3, 3);
    EXPECT_TRUE(vxTransformAndClip(KWRect<double>(0, 0, 10, 10), GTMat(), small));
    EXPECT_EQ(small, KWRect<double>(2, 2, 3, 3));

    GTMat m;
    m.rightTranslate(3, 4, 0);
    m.rightScale(2, 2, 1);
    m(2, 0) = 5; // ignored by the 2-D inverse
    GTMat inv;
    double det = 0;
    ASSERT_TRUE(inverse2D(inv, m, &det));
    EXPECT_EQ(det, m.determinant());
    // m maps (2, 2) to (2*2 + 3, 2*2 + 4) = (7, 8), so the inverse has to lead back there. The z
    // of 3 is dropped and comes out as 0.
    const GT3 back = inv.transform(GT3(7, 8, 3));
    EXPECT_DOUBLE_EQ(back.x, 2.0);
    EXPECT_DOUBLE_EQ(back.y, 2.0);
    EXPECT_DOUBLE_EQ(back.z, 0.0);

    GTMat untouched;
    untouched.rightTranslate(1, 1, 1);
    const GTMat copy = untouched;
    GTMat singular;
    singular.rightScale(1, 0, 1);
    EXPECT_FALSE(planarInverse(untouched, GT4(0, 0, 1, 0), singular, GT3(0, 0, 1)));
    EXPECT_TRUE(untouched == copy);
    // The direction (1, 0, 0) runs inside the plane z = 0, so projecting along it cannot reach the
    // plane.
    EXPECT_FALSE(planarInverse(untouched, GT4(0, 0, 1, 0), GTMat(), GT3(1, 0, 0)));

    // A plane without a normal has no projection: the answer is false and the
    // result is the bare inverse.
    GTMat shifted;
    shifted.rightTranslate(1, 2, 3);
    GTMat bare;
    EXPECT_FALSE(planarInverse(bare, GT4(0, 0, 0, 1), shifted, GT3(0, 0, 1)));
    GTMat expected;
    ASSERT_TRUE(expected.invert(shifted, 0));
    EXPECT_TRUE(bare == expected);
}

TEST(VxGeometryUtil, facetHelpers)
{
    VxImagePolygon p;
    p.set(KWRect<double>(0, 0, 2, 2), VxImagePolygon::kHardEdge);
    VxOutline2D flat;
    // elim drops the given coordinate: corner 1 is (0, 2, 0), and without x it is (2, 0). The
    // corners made by set run upwards in y first.
    elim(p.pos(), flat, 0);
    EXPECT_EQ(flat[1], GT2(2, 0));
    elim(p.pos(), flat, 1);
    EXPECT_EQ(flat[2], GT2(2, 0));
    // Sizes are compared without sign, and a tie goes to the lower axis: in (1, -2, 2), y wins
    // over z.
    EXPECT_EQ(vxDominantAxis(GT3(1, 1, 0.5)), 0);
    EXPECT_EQ(vxDominantAxis(GT3(1, -2, 2)), 1);
    EXPECT_EQ(vxDominantAxis(GT3(0, 0, -1)), 2);

    GTMat proj(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2);
    VxChannelT<GT4> h;
    transform(proj, p.pos(), h);
    GT4 lo, hi;
    ASSERT_TRUE(minmax(h, lo, hi));
    EXPECT_EQ(lo, GT4(0, 0, 0, 2));
    EXPECT_EQ(hi, GT4(2, 2, 0, 2));
    EXPECT_FALSE(minmax(VxChannelT<GT4>(), lo, hi));
    // w is 2 for every point, so the divide halves the coordinates: (2, 2, 0, 2) becomes (1, 1,
    // 0). The edge kinds are left as they were.
    perspectiveDivide(h, p.pos());
    EXPECT_EQ(p.pos()[2], GT3(1, 1, 0));
    EXPECT_EQ(p.edges()[2], 1);

    VxImagePolygon dst;
    transform(GTMat(), p.pos(), dst.pos());
    EXPECT_EQ(dst.size(), 4);
    copy(VxChannelT<int>{3, 4, 5}, dst.edges());
    EXPECT_EQ(dst.size(), 3);
    EXPECT_EQ(dst.edges()[2], 5);
}

TEST(VxGeometryUtil, diagnosticIntersectionPrints)
{
    ::testing::internal::CaptureStderr();
    testPolygonIntersect();
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(out.rfind("true\nVxChannel(", 0) == 0 || out.rfind("false\nVxChannel(", 0) == 0) << out;
}

TEST(VxGeometryUtil, safeGetTransformationCases)
{
    using M = KWMatrix44Tmpl<double>;
    M composed;
    composed.setTransformation(1, 2, 3, 0.1, 0.2, 0.3, 2, 2, 2, 0, 0, 0, 0, 0, 1, kScaleRotateTranslate,
                               kRotationOrderZXY);
    // Entry (2, 2) is the z scale and (0, 3) the x translation. A scale of 0 leaves the z axis
    // without a direction, and the call is expected to report 1 for it.
    M zeroZ;
    zeroZ(2, 2) = 0;
    zeroZ(0, 3) = 5;
    M zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    struct Case {
        const char* name;
        M m;
        double tx, sx, sy, sz, rx, ry, rz;
    } cases[] = {
        {"composed", composed, 1, 2, 2, 2, 0.1, 0.2, 0.3},
        {"zero z scale", zeroZ, 5, 1, 1, 1, 0, 0, 0},
        {"all zero becomes the identity", zero, 0, 1, 1, 1, 0, 0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        KWMatrix44Parameters<double> p;
        // The angles are read in this order, so it has to be set before the call and match the
        // order the matrix was built with.
        p.rotationOrder = kRotationOrderZXY;
        ASSERT_TRUE(vxSafeGetTransformation(c.m, p));
        EXPECT_NEAR(p.translationX, c.tx, 1e-9);
        EXPECT_NEAR(p.scaleX, c.sx, 1e-9);
        EXPECT_NEAR(p.scaleY, c.sy, 1e-9);
        EXPECT_NEAR(p.scaleZ, c.sz, 1e-9);
        EXPECT_NEAR(p.rotationX, c.rx, 1e-9);
        EXPECT_NEAR(p.rotationY, c.ry, 1e-9);
        EXPECT_NEAR(p.rotationZ, c.rz, 1e-9);
    }
}

TEST(VxGeometryUtil, safeGetTransformationGivesTheQuaternion)
{
    KWMatrix44Tmpl<double> m;
    m.setTransformation(0, 0, 0, 0, 0, 1.2, 1, 1, 0, 0, 0, 0, 0, 0, 1, kScaleRotateTranslate, kRotationOrderZXY);
    KWMatrix44Parameters<double> p;
    p.rotationOrder = kRotationOrderZXY;
    // All zeros is no valid rotation, so the angle check below can pass only on a quaternion the
    // call has written.
    KWQuat<double> q(0, 0, 0, 0);
    ASSERT_TRUE(vxSafeGetTransformation(m, p, q));
    double x, y, z;
    q.getEulerAngles(&x, &y, &z, kRotationOrderZXY);
    EXPECT_NEAR(z, 1.2, 1e-9);
    EXPECT_NEAR(p.scaleZ, 1, 1e-9); // the flat z axis was repaired
}
