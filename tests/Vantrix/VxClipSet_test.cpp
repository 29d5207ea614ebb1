/*
 * Exercises a set of clip planes that is built plane by plane, then carried through matrices,
 * flattened, and used to test boxes and to cut polygons and regions. A plane (a, b, c, d) keeps
 * the points with ax + by + cz + d >= 0, and its integer kind is stored at the same index. Two
 * states are easy to confuse: a set with no planes keeps everything, while the single plane (0, 0,
 * 0, -1) keeps nothing. Planes are compared exactly and in order, so the inputs are numbers a
 * double holds without rounding.
 */
#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxRegion.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vxclipset_test {

using ClipV4 = KWVector4<double>;
using ClipM = KWMatrix44Tmpl<double>;

// An aggregate, so that a row can be written as {{a, b, c, d}, kind}.
struct Added {
    ClipV4 plane;
    int kind;
};

// Goes through add() for each plane, so the result can hold fewer planes than the list.
VxClipSet build(std::initializer_list<Added> planes)
{
    VxClipSet s;
    for (const Added& a : planes)
        s.add(a.plane, a.kind);
    return s;
}

std::vector<ClipV4> planesOf(const VxClipSet& s)
{
    std::vector<ClipV4> out;
    for (int i = 0; i < s.count(); ++i)
        out.push_back(s.plane(i));
    return out;
}

} // namespace vxclipset_test

using namespace vxclipset_test;

TEST(VxClipSet, addKeepsTheSetMinimal)
{
    // A weaker plane is redundant in either order: x >= 0 is left out when x >= 1 is present, and
    // removed when x >= 1 arrives later. With opposite normals the offsets decide: x >= 0 and x <=
    // -1 share no point and collapse to (0, 0, 0, -1), while x >= 0 and x <= 1 leave a slab and
    // both stay.
    struct Case {
        const char* name;
        VxClipSet set;
        std::vector<ClipV4> planes;
        bool empty;
    } cases[] = {
        {"x >= 0 then x <= -1: empty", build({{{1, 0, 0, 0}, 1}, {{-1, 0, 0, -1}, 1}}), {{0, 0, 0, -1}}, true},
        {"empty stays empty", build({{{1, 0, 0, 0}, 1}, {{-1, 0, 0, -1}, 1}, {{0, 1, 0, 0}, 1}}), {{0, 0, 0, -1}},
         true},
        {"twice the same plane", build({{{1, 0, 0, 0}, 1}, {{1, 0, 0, 0}, 0}}), {{1, 0, 0, 0}}, false},
        {"x >= 1 replaces x >= 0", build({{{1, 0, 0, 0}, 1}, {{1, 0, 0, -1}, 1}}), {{1, 0, 0, -1}}, false},
        {"x >= 0 is not added to x >= 1", build({{{1, 0, 0, -1}, 1}, {{1, 0, 0, 0}, 1}}), {{1, 0, 0, -1}}, false},
        {"crossing planes both stay", build({{{1, 0, 0, 0}, 1}, {{0, 1, 0, 0}, 0}}), {{1, 0, 0, 0}, {0, 1, 0, 0}},
         false},
        {"a slab keeps both", build({{{1, 0, 0, 0}, 1}, {{-1, 0, 0, 1}, 0}}), {{1, 0, 0, 0}, {-1, 0, 0, 1}}, false},
        {"a plane that keeps all is not compared with anything", build({{{0, 0, 0, 2}, 1}}), {{0, 0, 0, 2}}, false},
        {"a plane that keeps all adds nothing to planes", build({{{1, 0, 0, 0}, 1}, {{0, 0, 0, 2}, 1}}), {{1, 0, 0, 0}},
         false},
        {"a plane that keeps nothing empties", build({{{1, 0, 0, 0}, 1}, {{0, 0, 0, -3}, 1}}), {{0, 0, 0, -1}},
         true},
        {"a new plane drops two", build({{{1, 0, 0, 0}, 1}, {{0, 1, 0, 0}, 1}, {{1, 0, 0, -1}, 0}, {{0, 1, 0, -1}, 0}}),
         {{1, 0, 0, -1}, {0, 1, 0, -1}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(planesOf(c.set), c.planes) << c.name;
        EXPECT_EQ(c.set.isEmpty(), c.empty) << c.name;
        // Planes and kinds are parallel arrays; dropping a plane without its kind would shift the
        // kinds of the planes after it.
        EXPECT_EQ(c.set.planes().count(), c.set.kinds().count()) << c.name;
    }
}

TEST(VxClipSet, addByPointAndNormalAndBySet)
{
    VxClipSet s;
    // A zero normal gives no direction to clip along, so nothing is stored, even in a set without
    // planes.
    s.add(KWPlane<double>(KWVector3<double>(1, 2, 3), KWVector3<double>(0, 0, 0)), 1);
    EXPECT_EQ(s.count(), 0);
    // The offset is minus the dot product of point and normal: -(2 * 1) = -2, which means x >= 2.
    s.add(KWPlane<double>(KWVector3<double>(2, 0, 0), KWVector3<double>(1, 0, 0)), 1);
    EXPECT_EQ(planesOf(s), std::vector<ClipV4>({{1, 0, 0, -2}}));

    VxClipSet other = build({{{0, 1, 0, 0}, 0}, {{1, 0, 0, 0}, 0}});
    // Planes of the other set pass the same redundancy test: x >= 0 is implied by x >= 2 and left
    // out, while y >= 0 comes in with its own kind 0.
    s.add(other);
    EXPECT_EQ(planesOf(s), std::vector<ClipV4>({{1, 0, 0, -2}, {0, 1, 0, 0}}));
    EXPECT_EQ(s.kind(1), 0);
    s.add(s); // adding a set to itself changes nothing
    EXPECT_EQ(s.count(), 2);
}

TEST(VxClipSet, equalityComparesPlanesAndKinds)
{
    EXPECT_EQ(build({{{1, 0, 0, 0}, 1}}), build({{{1, 0, 0, 0}, 1}}));
    // Kinds count for equality, although add() takes the same plane with another kind as a
    // duplicate.
    EXPECT_NE(build({{{1, 0, 0, 0}, 1}}), build({{{1, 0, 0, 0}, 0}}));
    EXPECT_NE(build({{{1, 0, 0, 0}, 1}}), build({{{1, 0, 0, -1}, 1}}));
    EXPECT_NE(build({{{1, 0, 0, 0}, 1}}), VxClipSet());
    VxClipSet s = build({{{1, 0, 0, 0}, 1}, {{0, 1, 0, 0}, 0}});
    VxClipSet copy(s);
    EXPECT_EQ(copy, s);
    // The kind goes with its plane: the survivor brings its 0 to index 0, where a 1 stood before.
    copy.removeIndex(0);
    EXPECT_EQ(planesOf(copy), std::vector<ClipV4>({{0, 1, 0, 0}}));
    EXPECT_EQ(copy.kind(0), 0);
    copy.clear();
    EXPECT_EQ(copy.count(), 0);
    // isEmpty() speaks of the region, not of the list: without planes nothing is clipped, so the
    // region is all of space.
    EXPECT_FALSE(copy.isEmpty());
    copy.setEmpty();
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(copy.kind(0), 0);
}

TEST(VxClipSet, transformCarriesPlanesAndDropsOrEmpties)
{
    // A plane x >= 1 in the target space of a translation by 1 is x >= 0 in
    // its source space.
    VxClipSet s = build({{{1, 0, 0, -1}, 1}, {{0, 0, 1, 0}, 0}, {{0, 1, 0, 0}, 1}});
    // Each plane is multiplied as a row vector by the matrix: (1, 0, 0, -1) gets the offset 1 * 1
    // + -1 * 1 = 0, so no inverse is needed.
    transform(ClipM(1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), s);
    EXPECT_EQ(planesOf(s), std::vector<ClipV4>({{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}}));

    // Flattening z away turns z >= 0 into (0, 0, 0, 0), which keeps all: it
    // goes with its kind, the others keep theirs.
    transform(ClipM(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), s);
    EXPECT_EQ(planesOf(s), std::vector<ClipV4>({{1, 0, 0, 0}, {0, 1, 0, 0}}));
    EXPECT_EQ(s.kind(0), 1);
    // The dropped plane had kind 0, so a kind list left unshifted would show 0 here.
    EXPECT_EQ(s.kind(1), 1);

    // A plane that comes out keeping nothing empties the set.
    VxClipSet t = build({{{1, 0, 0, -1}, 1}, {{0, 1, 0, 0}, 1}});
    // The zero first row wipes out the x coefficient: (1, 0, 0, -1) becomes (0, 0, 0, -1), and y
    // >= 0 goes too, since nothing is left to clip.
    transform(ClipM(0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), t);
    EXPECT_TRUE(t.isEmpty());

    // The clip-everything set stays as it is, also under a projective matrix
    // or one with a negative weight.
    const ClipM projective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 0);
    const ClipM negative(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2);
    for (const ClipM& m : {projective, negative}) {
        VxClipSet e;
        e.setEmpty();
        // Plain multiplication would break the empty set: (0, 0, 0, -1) would become (0, 0, 1, 0)
        // under the first matrix, a real half space, and (0, 0, 0, 2) under the second, which
        // keeps everything.
        transform(m, e);
        EXPECT_TRUE(e.isEmpty());
        EXPECT_EQ(planesOf(e), std::vector<ClipV4>({{0, 0, 0, -1}}));
    }
}

TEST(VxClipSet, flattenProjectsAlongThePlaneNormal)
{
    // Onto z = 0 along z: the plane z >= 1 keeps nothing of the flat space.
    VxClipSet s = build({{{0, 0, 1, -1}, 1}});
    s.flatten(ClipV4(0, 0, 1, 0));
    EXPECT_TRUE(s.isEmpty());
    VxClipSet t = build({{{1, 0, 1, -1}, 1}});
    // Only the part of the plane along the normal goes: x + z >= 1 taken at z = 0 is x >= 1.
    t.flatten(ClipV4(0, 0, 1, 0));
    EXPECT_EQ(planesOf(t), std::vector<ClipV4>({{1, 0, 0, -1}}));
}

TEST(VxClipSet, containsBoxAnswersWhetherTheBoxMayReachTheRegion)
{
    const VxClipSet xPositive = build({{{1, 0, 0, 0}, 1}});
    VxClipSet empty;
    empty.setEmpty();
    const VxClipSet slab = build({{{1, 0, 0, 0}, 1}, {{-1, 0, 0, 1}, 1}});
    const ClipM identity;
    const ClipM shift(1, 0, 0, -5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    struct Case {
        const char* name;
        // The temporary in the first row lives as long as the array because brace initialization
        // of an aggregate binds it directly to this reference. A constructor for Case would end
        // that.
        const VxClipSet& set;
        KWBox<double> box;
        ClipM m;
        bool contains;
    } cases[] = {
        {"no planes", VxClipSet(), KWBox<double>(-3, -2, 0, 1, 0, 1), identity, true},
        {"straddling x = 0", xPositive, KWBox<double>(-1, 1, 0, 1, 0, 1), identity, true},
        {"inside x >= 0", xPositive, KWBox<double>(1, 2, 0, 1, 0, 1), identity, true},
        {"outside x >= 0", xPositive, KWBox<double>(-3, -2, 0, 1, 0, 1), identity, false},
        {"touching x = 0 from outside", xPositive, KWBox<double>(-3, 0, 0, 1, 0, 1), identity, true},
        {"moved out by the matrix", xPositive, KWBox<double>(1, 2, 0, 1, 0, 1), shift, false},
        {"beyond the slab's second plane", slab, KWBox<double>(2, 3, 0, 1, 0, 1), identity, false},
        {"inside the slab", slab, KWBox<double>(0.25, 0.5, 0, 1, 0, 1), identity, true},
        {"the empty set", empty, KWBox<double>(-1, 1, -1, 1, -1, 1), identity, false},
        {"the empty set under a projection", empty, KWBox<double>(-1, 1, -1, 1, -1, 1),
         ClipM(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 0), false},
    };
    // The matrix is applied to the box before the planes are tested: the shift by -5 takes x from
    // 1..2 to -4..-3, outside x >= 0. Touching counts as reaching, since the planes include their
    // boundary. One plane that excludes the whole box is enough for false, as the slab's x <= 1
    // does for x in 2..3.
    for (const Case& c : cases)
        EXPECT_EQ(c.set.containsBox(c.box, c.m), c.contains) << c.name;
}

TEST(VxClipSet, polygonsAndRegionsClipBySets)
{
    VxImagePolygon p;
    p.set(KWRect<double>(0, 0, 10, 10), VxImagePolygon::kSoftEdge);
    // The result tells whether clipping changed the polygon; without planes there is nothing to
    // cut.
    EXPECT_FALSE(p.clip(VxClipSet()));
    const VxClipSet s = build({{{1, 0, 0, -5}, 1}, {{0, -1, 0, 4}, 0}});
    EXPECT_TRUE(p.clip(s));
    // Clipping by a set must equal clipping by its planes one after another, each with its own
    // kind, down to the order of the vertices.
    VxImagePolygon expected;
    expected.set(KWRect<double>(0, 0, 10, 10), VxImagePolygon::kSoftEdge);
    expected.clip(ClipV4(1, 0, 0, -5), 1);
    expected.clip(ClipV4(0, -1, 0, 4), 0);
    EXPECT_EQ(p.size(), expected.size());
    for (int i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p.pos()[i], expected.pos()[i]) << i;
        EXPECT_EQ(p.edges()[i], expected.edges()[i]) << i;
    }

    VxRegion r(KWRect<int>(0, 0, 10, 10), 0);
    r.clipThis(s, 7);
    // The set keeps x >= 5 and y <= 4, so the 10 by 10 square shrinks to origin (5, 0), width 5
    // and height 4.
    EXPECT_EQ(r.rect(), KWRect<double>(5, 0, 5, 4));
    // The kind passed to the call marks the new edges, not the kinds in the set: the set's 1 does
    // not appear, and uncut edges keep their 0.
    for (int kind : r.edges())
        EXPECT_TRUE(kind == 0 || kind == 7) << kind;
    // clip() returns the clipped region, where clipThis() changes the region itself.
    const VxRegion copy = VxRegion(KWRect<int>(0, 0, 10, 10), 0).clip(s, 7);
    EXPECT_EQ(copy.rect(), r.rect());
}

TEST(VxClipSet, emptySetClipsEverything)
{
    VxClipSet e;
    e.setEmpty();
    VxImagePolygon p;
    p.set(KWRect<double>(0, 0, 10, 10), VxImagePolygon::kSoftEdge);
    // No special call is needed for the empty set: no vertex survives it.
    p.clip(e);
    EXPECT_EQ(p.size(), 0);
}
