/*
 * Checks how a target layer is sorted against, or cut by, the plane of a pivot layer. compute()
 * finds the target's side and, when it spans the plane, the cut line, the stretch of it where both
 * layers overlap and the two outlines left by the cut. store() acts on that result: it files the
 * target or its pieces in the positive, negative or coplanar list and can add a seam. compute()
 * must therefore run before each store(), and the lists keep growing over several targets until
 * clear().
 */
#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxPlaneSplit.h>
#include <Vantrix/VxSeam.h>

#include "VxGeometryTestSupport.h"

#include <kernwell/KWException.h>
#include <kernwell/KWPlane.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vxplanesplit_test {

using SV3 = KWVector3<double>;
using SV4 = KWVector4<double>;
using vxgeomtest::makePolygon;
using vxgeomtest::TestDrawer;

// Two layers crossing in an X along x = 5, z = 0: the pivot spans y 0 … 6
// (or the given range), the target y 2 … 8.
struct Crossing {
    // The pivot lies in z = x - 5 and the target in z = 5 - x, so they meet at x = 5, z = 0. With
    // the default range the overlap in y is 2 to 6, leaving 6 to 8 as a cut through the target
    // alone.
    explicit Crossing(double pivotY0 = 0, double pivotY1 = 6)
        : pivot(makePolygon({{0, pivotY0, -5}, {0, pivotY1, -5}, {10, pivotY1, 5}, {10, pivotY0, 5}}), "pivot"),
          target(makePolygon({{0, 2, 5}, {0, 8, 5}, {10, 8, -5}, {10, 2, -5}}), "target")
    {
        split.collector = &collector;
        split._pivot = &pivot;
        split._target = &target;
    }

    SV3 at(double t) const { return split.linePoint + split.lineDirection * t; }

    // Declared before the split, so it is destroyed after it: the split's lists point to pieces
    // that the collector owns.
    VxDrawerCollector collector;
    TestDrawer pivot;
    TestDrawer target;
    VxPlaneSplit split;
};

// Code 1 marks an edge on the seam, 2 an edge on the cut outside the pivot's extent; the target's
// own edges carry neither.
int countCode(const VxShard& s, int code) { return static_cast<int>(std::count(s.edgeCodes.begin(), s.edgeCodes.end(), code)); }

} // namespace vxplanesplit_test

using namespace vxplanesplit_test;

TEST(VxPlaneSplit, intervalClosest)
{
    const VxInterval<double> iv(0, 2);
    EXPECT_EQ(iv.closest(5), 2.0);
    EXPECT_EQ(iv.closest(-1), 0.0);
    EXPECT_EQ(iv.closest(1.5), 1.5);
    try {
        // A default interval is empty and has no closest point to return, so the call throws.
        VxInterval<double>().closest(0);
        ADD_FAILURE();
    } catch (const KWException& e) {
        EXPECT_EQ(e.message().toUTF8(), "empty interval");
    }
}

TEST(VxPlaneSplit, planeSides)
{
    VxPlaneSide a, b;
    a.add(1, 1);
    a.add(4, -1);
    a.add(4, 1);
    b.add(2, -1);
    b.add(4, 1);
    // A later side for the same plane replaces the earlier one, and a plane that was not added
    // reads 0.
    EXPECT_EQ(a[4], 1);
    EXPECT_EQ(a[3], 0);
    // Only a plane with opposite sides in the two sets separates them. Plane 4 has the same side
    // in both and plane 2 is known to b alone; adding plane 1 on the negative side gives the first
    // real conflict.
    EXPECT_FALSE(a.disjoint(b));
    b.add(1, -1);
    EXPECT_TRUE(a.disjoint(b));
    EXPECT_TRUE(b.disjoint(a));
}

TEST(VxPlaneSplit, planeTransforms)
{
    KWMatrix44Tmpl<double> shift;
    shift.rightTranslate(0, 0, 3);
    VxPlaneTransform t(shift, true);
    EXPECT_TRUE(t.isInvertible());
    SV4 out;
    ASSERT_TRUE(t(SV4(0, 0, 1, -5), out));
    // The plane z = 5 moves to z = 8, so d goes from -5 to -8.
    EXPECT_EQ(out, SV4(0, 0, 1, -8));
    KWPlane<double> p;
    ASSERT_TRUE(t(KWPlane<double>(SV3(0, 0, 5), SV3(0, 0, 1)), p));
    EXPECT_EQ(p.point, SV3(0, 0, 8));

    KWMatrix44Tmpl<double> flat;
    flat.rightScale(1, 1, 0);
    VxPlaneTransform f;
    // This matrix flattens space onto z = 0 and has no inverse. The transform still counts as
    // valid and answers with the plane z = 0 whatever plane goes in; handedness decides only which
    // way it faces.
    f = flat;
    EXPECT_FALSE(f.isInvertible());
    EXPECT_TRUE(f.isValid());
    ASSERT_TRUE(f(SV4(1, 2, 3, 4), out));
    EXPECT_EQ(out, SV4(0, 0, 1, 0));
    f.setRightHanded(false);
    ASSERT_TRUE(f(SV4(1, 0, 0, 0), out));
    EXPECT_EQ(out, SV4(-0.0, -0.0, -1, -0.0));
    EXPECT_TRUE(std::signbit(out.x));
    ASSERT_TRUE(f(KWPlane<double>(SV3(), SV3(1, 0, 0)), p));
    EXPECT_EQ(p.normal, SV3(0, 0, -1));

    VxPlaneTransform none;
    EXPECT_FALSE(none.isValid());
    EXPECT_FALSE(none(SV4(0, 0, 1, 0), out));

    // A plane sent to infinity: false and the output untouched.
    const KWMatrix44Tmpl<double> swapZW(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0);
    // The matrix swaps z and w, so a point (x, y, 0, 1) of the plane z = 0 becomes (x, y, 1, 0),
    // which has no finite position.
    VxPlaneTransform s(swapZW, true);
    KWPlane<double> kept(SV3(1, 2, 3), SV3(0, 1, 0));
    EXPECT_FALSE(s(KWPlane<double>(SV3(), SV3(0, 0, 1)), kept));
    EXPECT_EQ(kept, KWPlane<double>(SV3(1, 2, 3), SV3(0, 1, 0)));
}

TEST(VxPlaneSplit, crossingLayersGetASeamInTheirOverlap)
{
    Crossing x;
    x.split.compute();
    EXPECT_EQ(x.split._order, kVxSpanning);
    EXPECT_TRUE(x.split.splitValid);
    EXPECT_NEAR(x.split.lineDirection.length(), 1.0, 1e-12);
    const SV3 lo = x.at(x.split.interval.lo), hi = x.at(x.split.interval.hi);
    // The line may run either way along y, so lo and hi are compared by their smaller and larger
    // y.
    EXPECT_NEAR(std::min(lo.y, hi.y), 2.0, 1e-9);
    EXPECT_NEAR(std::max(lo.y, hi.y), 6.0, 1e-9);
    EXPECT_NEAR(lo.x, 5.0, 1e-9);
    EXPECT_NEAR(lo.z, 0.0, 1e-9);

    for (const VxShard& s : x.split.shards) {
        EXPECT_EQ(s.source, &x.target);
        // compute() only describes the pieces; result stays null until store() has run.
        EXPECT_EQ(s.result, nullptr);
        EXPECT_EQ(countCode(s, 1), 1);
        EXPECT_EQ(countCode(s, 2), 1);
        EXPECT_EQ(s.points.size(), s.edgeCodes.size());
        // The seam runs inside y 2 … 6; the cut beyond it up to y = 8.
        for (std::size_t i = 0; i < s.points.size(); ++i) {
            // Code i belongs to the edge from point i to the next one, and the last edge wraps
            // round to point 0.
            const SV3& a = s.points[i];
            const SV3& b = s.points[(i + 1) % s.points.size()];
            if (s.edgeCodes[i] == 1) {
                EXPECT_NEAR(std::min(a.y, b.y), 2.0, 1e-9);
                EXPECT_NEAR(std::max(a.y, b.y), 6.0, 1e-9);
                EXPECT_EQ(s.cutters[i], &x.pivot);
            } else if (s.edgeCodes[i] == 2) {
                EXPECT_NEAR(std::min(a.y, b.y), 6.0, 1e-9);
                EXPECT_NEAR(std::max(a.y, b.y), 8.0, 1e-9);
            } else {
                EXPECT_EQ(s.cutters[i], nullptr);
            }
        }
    }

    // Seams are made in store(), so the flag still takes effect after compute().
    x.split.makeSeams = true;
    x.split.store();
    ASSERT_EQ(x.split.seams.count(), 1);
    VxSeam* seam = x.split.seams[0];
    EXPECT_EQ(x.split.lastSeam, seam);
    EXPECT_EQ(x.split.positive.count(), 1);
    EXPECT_EQ(x.split.negative.count(), 1);
    // The seam is entered with both layers, not just with the one that was cut.
    EXPECT_EQ(x.pivot.getIntersections().count(), 1);
    EXPECT_EQ(x.target.getIntersections().count(), 1);
    EXPECT_EQ(std::min(seam->start().y, seam->end().y), 2.0 - 0.0);
    // The seam's layer A is the target, B the pivot.
    EXPECT_EQ(seam->a(), &x.target);
    EXPECT_EQ(seam->b(), &x.pivot);
    // Both pieces were held out along the seam, and the collector owns the
    // seam and the pieces.
    EXPECT_EQ(static_cast<TestDrawer*>(x.split.positive[0])->heldOut, 1);
    EXPECT_EQ(x.collector.count(), 3);
    EXPECT_EQ(x.split.positive[0]->parent(), &x.target);
}

TEST(VxPlaneSplit, planesCrossingOutsideBothLayersMakeNoSeam)
{
    Crossing x(20, 30);
    x.split.makeSeams = true;
    x.split.compute();
    EXPECT_EQ(x.split._order, kVxSpanning);
    // splitValid tells whether there is a stretch to seam, not whether the target was cut. The
    // pivot's y range of 20 to 30 misses the target's 2 to 8, yet the target is still cut in two,
    // and the whole cut has code 2.
    EXPECT_FALSE(x.split.splitValid);
    EXPECT_TRUE(x.split.interval.isEmpty());
    for (const VxShard& s : x.split.shards) {
        EXPECT_EQ(countCode(s, 1), 0);
        EXPECT_EQ(countCode(s, 2), 1);
    }
    x.split.store();
    EXPECT_EQ(x.split.lastSeam, nullptr);
    EXPECT_EQ(x.split.seams.count(), 0);
    EXPECT_EQ(x.split.positive.count(), 1);
    EXPECT_EQ(x.split.negative.count(), 1);
}

TEST(VxPlaneSplit, cutPiecesAreFiledLikeWholeTargetsOnTheirSide)
{
    for (bool flip : {false, true}) {
        Crossing x;
        x.split.flip = flip;
        const SV4 pivotEq = x.pivot.getPlane();
        // A whole target on the positive side of the pivot plane.
        TestDrawer whole(makePolygon({{1, 0, 4}, {1, 6, 4}, {2, 6, 4}, {2, 0, 4}}), "whole");
        // The pivot's plane has no y part, so y is left out of the sum.
        ASSERT_GT(pivotEq.x * 1 + pivotEq.z * 4 + pivotEq.w, 0.0);
        x.split._target = &whole;
        x.split.compute();
        x.split.store();
        x.split._target = &x.target;
        x.split.compute();
        x.split.store();
        // flip swaps the lists in which the sides are filed, not the sides themselves: target+ is
        // still the piece on the positive side of the pivot's plane, but with flip it goes into
        // negative.
        KWPtrArray<VxDrawer>& withWhole = flip ? x.split.negative : x.split.positive;
        KWPtrArray<VxDrawer>& other = flip ? x.split.positive : x.split.negative;
        ASSERT_EQ(withWhole.count(), 2) << flip;
        ASSERT_EQ(other.count(), 1) << flip;
        EXPECT_EQ(withWhole[0], &whole) << flip;
        EXPECT_EQ(withWhole[1]->name().str(), "target+") << flip;
        EXPECT_EQ(other[0]->name().str(), "target-") << flip;
        // The piece beside the whole target lies on the positive side too.
        VxPolygon* piece = withWhole[1]->getBounds();
        for (int i = 0; i < piece->size(); ++i) {
            const SV3& v = piece->pos()[i];
            // Corners made by the cut lie on the plane itself, so rounding may put them slightly
            // below zero.
            EXPECT_GE(pivotEq.x * v.x + pivotEq.y * v.y + pivotEq.z * v.z + pivotEq.w, -1e-9) << flip;
        }
    }
}

TEST(VxPlaneSplit, filingBySide)
{
    VxDrawerCollector collector;
    TestDrawer pivot(makePolygon({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}), "pivot");
    TestDrawer above(makePolygon({{0, 0, 5}, {0, 10, 5}, {10, 10, 5}, {10, 0, 5}}), "above");
    TestDrawer nearly(makePolygon({{0, 0, 0}, {0, 10, 5e-12}, {10, 10, 0}, {10, 0, 0}}), "nearly");
    TestDrawer same(makePolygon({{2, 2, 0}, {2, 3, 0}, {3, 3, 0}, {3, 2, 0}}), "same");
    // Without this check the tilted layer might count as coplanar because its plane is equal, and
    // the tolerance would go untested.
    ASSERT_NE(nearly.getPlane(), pivot.getPlane());

    VxPlaneSplit split;
    split.collector = &collector;
    split._pivot = &pivot;
    for (TestDrawer* d : {&above, &nearly, &same}) {
        split._target = d;
        split.compute();
        split.store();
    }
    EXPECT_EQ(split.positive.count(), 1);
    EXPECT_EQ(split.coplanar.count(), 2);
    EXPECT_EQ(split.coplanar[0], &nearly);

    // Clearing empties the lists but keeps the pivot, so only a new target is set here.
    split.clear();
    split.flip = true;
    split._target = &above;
    split.compute();
    // flip already acts in compute(): the order itself is turned round, and store() files by it.
    EXPECT_EQ(split._order, kVxNegativeSide);
    split.store();
    EXPECT_EQ(split.negative.count(), 1);
    EXPECT_EQ(split.positive.count(), 0);
}

TEST(VxPlaneSplit, computeChecksItsDrawers)
{
    TestDrawer planar(makePolygon({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}), "p");
    TestDrawer flat(makePolygon({{0, 0, 0}, {1, 1, 0}}), "line");
    struct Case {
        VxDrawer* pivot;
        VxDrawer* target;
        const char* message;
    } cases[] = {{nullptr, &planar, "_pivot"}, {&planar, nullptr, "_target"}, {&flat, &planar, "no pivot plane"}};
    // The message names the pointer that is null. A two-point outline passes that check but spans
    // no plane to cut with.
    for (const Case& c : cases) {
        VxPlaneSplit split;
        split._pivot = c.pivot;
        split._target = c.target;
        try {
            split.compute();
            ADD_FAILURE() << c.message;
        } catch (const KWIllegalArgumentException& e) {
            EXPECT_EQ(e.message().toUTF8(), c.message);
        }
    }
}

TEST(VxPlaneSplitDeathTest, storeBeforeComputeStops)
{
    // The block runs in a child process, which has to stop with this text on standard error.
    EXPECT_DEATH(
        {
            VxPlaneSplit split;
            split.store();
        },
        "File VxPlaneSplit, line 607 should not have been reached:\n\tunexpected _order");
}

namespace vxplanesplit_test {

// A pivot known only by its plane: no bounds of its own.
class PlaneOnlyDrawer : public TestDrawer {
public:
    // The base gets an empty outline, so nothing of the pivot can limit the length of a seam.
    explicit PlaneOnlyDrawer(const SV4& plane) : TestDrawer(VxImagePolygon(), "plane"), _plane(plane) {}
    bool isPlanar() override { return true; }
    KWVector4<double> getPlane() override { return _plane; }

private:
    SV4 _plane;
};

} // namespace vxplanesplit_test

TEST(VxPlaneSplit, pivotWithoutBoundsSeamsAlongTheWholeCut)
{
    PlaneOnlyDrawer pivot(SV4(1, 0, 0, -5)); // x = 5
    TestDrawer target(makePolygon({{0, 2, 5}, {0, 8, 5}, {10, 8, -5}, {10, 2, -5}}), "target");
    VxDrawerCollector collector;
    VxPlaneSplit split;
    split.collector = &collector;
    split._pivot = &pivot;
    split._target = &target;
    split.compute();
    EXPECT_EQ(split._order, kVxSpanning);
    EXPECT_TRUE(split.splitValid);
    // The cut runs from y = 2 to y = 8. The interval counts in steps of lineDirection, so its
    // length is 6 divided by the length of that vector.
    EXPECT_NEAR(split.interval.hi - split.interval.lo, 6.0 / split.lineDirection.length(), 1e-9);
    for (const VxShard& s : split.shards) {
        EXPECT_EQ(countCode(s, 1), 1);
        EXPECT_EQ(countCode(s, 2), 0);
    }
}

TEST(VxPlaneSplit, drawerDefaults)
{
    TestDrawer line(makePolygon({{0, 0, 0}, {1, 1, 0}}), "line");
    // Two points span no plane, and the answer is then all zeros rather than an error.
    EXPECT_EQ(line.getPlane(), SV4());
    const KWBox<double> none = TestDrawer(VxImagePolygon(), "none").getBox();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(line.farAway());
    EXPECT_EQ(line.parent(), nullptr);
    ::testing::internal::CaptureStderr();
    line.dump(VxString("* "));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "* line\n");
}

namespace vxplanesplit_test {

// A drawer whose bounds are its own but whose plane is given: a layer that
// reports a plane its outline does not lie in.
class GivenPlaneDrawer : public TestDrawer {
public:
    GivenPlaneDrawer(const VxImagePolygon& bounds, const SV4& plane) : TestDrawer(bounds, "given"), _plane(plane) {}
    KWVector4<double> getPlane() override { return _plane; }

private:
    SV4 _plane;
};

} // namespace vxplanesplit_test

TEST(VxPlaneSplit, spanningTargetOnAParallelPlaneIsNotCut)
{
    TestDrawer pivot(makePolygon({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}), "pivot");
    // The outline crosses z = 0; the plane it reports is z = 3, parallel to the pivot's.
    const VxImagePolygon bounds = makePolygon({{0, 2, 5}, {0, 8, 5}, {10, 8, -5}, {10, 2, -5}});
    // Both equations describe z = 3, the second with its normal reversed and doubled, so neither
    // facing nor length may hide that the planes are parallel.
    for (const SV4& plane : {SV4(0, 0, 1, -3), SV4(0, 0, -2, 6)}) {
        for (bool flip : {false, true}) {
            GivenPlaneDrawer target(bounds, plane);
            VxPlaneSplit split;
            split._pivot = &pivot;
            split._target = &target;
            split.flip = flip;
            split.compute();
            // The corners at z = 5 and z = -5 lie on both sides of the pivot, but parallel planes
            // share no line to cut along, so the target counts as coplanar and stays whole.
            EXPECT_EQ(split._order, kVxCoplanar) << plane.z << " " << flip;
            EXPECT_FALSE(split.splitValid) << plane.z << " " << flip;
        }
    }
}
