/*
 * Checks what scene objects have in common, through a small box-shaped subclass: the running
 * composite order, default values, copying, printing and bounds. Numbering uses one counter shared
 * by all objects, so tests either set the order by hand, compare it relatively or mask it in the
 * output. For bounds, boundingBox uses exactly the matrix it is given and findBounds applies the
 * object's own transform. The widening tests follow a flag that says whether the planes already
 * hold a bound.
 */
#include <Vantrix/VxSceneObject.h>

#include "VxSceneTestSupport.h"

#include <kernwell/KWBlendOptions.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace vxscene_test;

TEST(VxSceneObject, compositeOrderComesFromTheCounterIncrementedFirst)
{
    // The counter is shared by every scene object, so its value is put back once the two objects
    // exist and before any check runs. Starting from 0, the first object gets 1 because the
    // increment comes before the read.
    const std::int32_t saved = VxSceneObject::serial_compositeOrder.load();
    VxSceneObject::serial_compositeOrder.store(0);
    BoxObject first;
    BoxObject second;
    VxSceneObject::serial_compositeOrder.store(saved);
    EXPECT_EQ(first.compositeOrder, 1);
    EXPECT_EQ(second.compositeOrder, 2);

    BoxObject third;
    BoxObject fourth;
    // Only the difference is checked, since the absolute numbers depend on how many objects were
    // created earlier.
    EXPECT_EQ(fourth.compositeOrder, third.compositeOrder + 1);
}

TEST(VxSceneObject, defaultsAndSetters)
{
    BoxObject o;
    EXPECT_EQ(o.blendMode(), 0);
    // Optional values carry a separate flag, so a value that equals its default can still be told
    // apart from one never set.
    EXPECT_FALSE(o.blendOptions());
    EXPECT_FALSE(o.index().isSet);
    EXPECT_FALSE(o.placementTransformSet);
    EXPECT_FALSE(o.placementJitterX.isSet);
    EXPECT_EQ(o.opacity, 1.0);
    EXPECT_TRUE(o.doesReflect);
    EXPECT_TRUE(o.visibleOutsideReflection);
    EXPECT_FALSE(o.preserveOpacity());
    EXPECT_FALSE(o.placementBoundsTransformSet);
    EXPECT_FALSE(o.placementJitterY.isSet);
    EXPECT_FALSE(o.placementJitterZ.isSet);
    EXPECT_EQ(o.placementTransform, KWMatrix44Tmpl<double>());
    EXPECT_EQ(o.placementBoundsTransform, KWMatrix44Tmpl<double>());
    EXPECT_EQ(o.transform, KWMatrix44Tmpl<double>());
    EXPECT_STREQ(o.name.c_str(), "");
    EXPECT_EQ(o.elementID[0], 0u);
    EXPECT_EQ(o.elementID[1], 0u);
    EXPECT_EQ(o.compositeOrder2, 0);
    EXPECT_EQ(o.compositeOrder3, 0);
    EXPECT_FALSE(o.reverseCompositeOrder2);
    EXPECT_FALSE(o.farAway);
    EXPECT_FALSE(o.blurWithDepthOfField);
    EXPECT_FALSE(o.uniformDepthBlur);
    EXPECT_FALSE(o.flipped);

    o.setIndex(7);
    o.setPlacementJitterY(KWVector2<double>(1, 2));
    o.setPlacementBoundsTransform(translation(1, 0, 0));
    EXPECT_TRUE(o.index().isSet);
    EXPECT_EQ(o.index().value, 7u);
    EXPECT_TRUE(o.placementJitterY.isSet);
    EXPECT_EQ(o.placementJitterY.value, KWVector2<double>(1, 2));
    // Setting one jitter axis, or the bounds transform, must not mark its neighbours as set.
    EXPECT_FALSE(o.placementJitterZ.isSet);
    EXPECT_TRUE(o.placementBoundsTransformSet);
    EXPECT_FALSE(o.placementTransformSet);
}

TEST(VxSceneObject, copiesShareTheNameAndTheBlendOptions)
{
    BoxObject o;
    o.name = "layer";
    o.setBlendMode(35, KWPtr<KWBlendOptions>(new KWBlendOptions(35)));
    o.compositeOrder2 = 4;
    o.setTransform(translation(1, 2, 3));
    BoxObject copy(o);
    // Compares addresses, not text: the copy points at the same characters.
    EXPECT_EQ(copy.name.c_str(), o.name.c_str()); // the same characters, not a duplicate
    // One reference each for the original and the copy. The check has to come before the
    // assignment below, which shares the same characters again.
    EXPECT_EQ(o.name.refCount(), 2);
    EXPECT_EQ(copy.blendOptions().get(), o.blendOptions().get());
    EXPECT_EQ(copy.blendMode(), 35);
    // A copy takes over the order of its source and doesn't keep a fresh number from the counter.
    EXPECT_EQ(copy.compositeOrder, o.compositeOrder);
    EXPECT_EQ(copy.compositeOrder2, 4);
    EXPECT_EQ(copy.transform, translation(1, 2, 3));

    BoxObject assigned;
    assigned = o;
    EXPECT_EQ(assigned.name.c_str(), o.name.c_str());
    // The target got its own number when it was constructed; assignment replaces it.
    EXPECT_EQ(assigned.compositeOrder, o.compositeOrder);
}

TEST(VxSceneObject, printCases)
{
    // NaN compares unequal to everything, 1.0 included, so it is printed like any other opacity
    // that isn't the default.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The second key is printed when it or the third is nonzero, since the third needs it as a
    // placeholder: 12/0(r)/5. The reversed mark belongs to the second key, so the flag alone
    // leaves no trace.
    struct Case {
        const char* name;
        int order2;
        int order3;
        bool reverse;
        bool reflect;
        bool visible;
        double opacity;
        const char* expected;
    } cases[] = {
        {"defaults", 0, 0, false, true, true, 1.0, "VxSceneObject(\"n\", compositeOrder=12)\n"},
        {"third key only, reversed", 0, 5, true, true, true, 1.0, "VxSceneObject(\"n\", compositeOrder=12/0(r)/5)\n"},
        {"second key", 3, 0, false, true, true, 1.0, "VxSceneObject(\"n\", compositeOrder=12/3)\n"},
        {"reverse flag alone prints nothing", 0, 0, true, true, true, 1.0,
         "VxSceneObject(\"n\", compositeOrder=12)\n"},
        {"flags and opacity", 0, 0, false, false, false, 0.5,
         "VxSceneObject(\"n\", compositeOrder=12, doesReflect=false, visibleOutsideReflection=false, opacity=0.5)\n"},
        {"opacity not a number", 0, 0, false, true, true, nan, "VxSceneObject(\"n\", compositeOrder=12, opacity=nan)\n"},
    };
    for (const Case& c : cases) {
        BoxObject o;
        o.name = "n";
        // Overwrites the number from the counter so that the expected text is fixed.
        o.compositeOrder = 12;
        o.compositeOrder2 = c.order2;
        o.compositeOrder3 = c.order3;
        o.reverseCompositeOrder2 = c.reverse;
        o.doesReflect = c.reflect;
        o.visibleOutsideReflection = c.visible;
        o.opacity = c.opacity;
        std::ostringstream out;
        // The qualified name calls the base version directly, whatever the subclass overrides.
        o.VxSceneObject::print(out, 0);
        EXPECT_EQ(out.str(), c.expected) << c.name;
    }
}

TEST(VxSceneObject, printIndentsAndAddsTheTransform)
{
    BoxObject o;
    o.name = "moved";
    o.setTransform(translation(1, 2, 3));
    std::ostringstream out;
    o.VxSceneObject::print(out, 1);
    // The order number varies with the counter, so it is masked as #. At indent 1 the header is
    // moved in by two spaces and the matrix rows by six; an identity transform, as in the cases
    // above, prints no rows.
    EXPECT_EQ(masked(out.str()), "  VxSceneObject(\"moved\", compositeOrder=#)\n"
                                 "      [1, 0, 0, 1]\n"
                                 "      [0, 1, 0, 2]\n"
                                 "      [0, 0, 1, 3]\n"
                                 "      [0, 0, 0, 1]\n");
}

TEST(VxSceneObject, boundingBoxTransformsTheLocalBox)
{
    BoxObject o(KWBox<double>(0, 1, 0, 2, 0, 3));
    o.setTransform(translation(100, 0, 0)); // not applied: the caller passes the full matrix
    KWBox<double> b;
    // The local box moves by (1, 1, 1) only: x 0..1 becomes 1..2, y 0..2 becomes 1..3 and z 0..3
    // becomes 1..4.
    o.boundingBox(b, translation(1, 1, 1));
    EXPECT_EQ(b, KWBox<double>(1, 2, 1, 3, 1, 4));
}

TEST(VxSceneObject, findBoundsMovesPlanesOntoTheBox)
{
    BoxObject o(KWBox<double>(-1, 2, -3, 4, 0, 1));
    o.setTransform(translation(10, 0, 0));
    // Each normal points into the box, so a plane comes to rest where the box reaches least far
    // along that normal.
    KWArray<KWPlane<double>> planes(4, 4);
    planes[0] = KWPlane<double>(KWVector3<double>(0, 0, 0), KWVector3<double>(2, 0, 0)); // left, not of unit length
    planes[1] = KWPlane<double>(KWVector3<double>(0, 0, 0), KWVector3<double>(-1, 0, 0)); // right
    planes[2] = KWPlane<double>(KWVector3<double>(0, 0, 0), KWVector3<double>(0, 1, 0)); // bottom
    planes[3] = KWPlane<double>(KWVector3<double>(5, 5, 5), KWVector3<double>(0, -1, 0)); // top
    EXPECT_TRUE(o.findBounds(planes, false));
    EXPECT_EQ(planes[0].normal, KWVector3<double>(1, 0, 0));
    // Here the object's own offset of 10 does count: x -1..2 becomes 9..12, which puts the left
    // plane at 9 and the right one at 12.
    EXPECT_DOUBLE_EQ(planes[0].point.x, 9);
    EXPECT_DOUBLE_EQ(planes[1].point.x, 12);
    EXPECT_DOUBLE_EQ(planes[2].point.y, -3);
    EXPECT_DOUBLE_EQ(planes[3].point.y, 4);
    EXPECT_DOUBLE_EQ(planes[3].point.x, 5); // moved along the normal only
}

// A box is empty when a minimum exceeds its maximum, even on one axis, as with z 2..1; the
// degenerate flag doesn't rescue it. A point box has equal limits and counts only when that flag
// is set.
TEST(VxSceneObject, widenBoundsSkipsEmptyAndDegenerateBoxes)
{
    const KWPlane<double> start(KWVector3<double>(7, 7, 7), KWVector3<double>(1, 0, 0));
    struct Case {
        const char* name;
        KWBox<double> box;
        bool includeDegenerate;
        bool widened;
    } cases[] = {
        {"empty box", KWBox<double>(), true, false},
        {"empty on one axis", KWBox<double>(0, 1, 0, 1, 2, 1), true, false},
        {"point box without degenerate", KWBox<double>(1, 1, 2, 2, 3, 3), false, false},
        {"point box with degenerate", KWBox<double>(1, 1, 2, 2, 3, 3), true, true},
    };
    for (const Case& c : cases) {
        BoxObject o(c.box);
        KWArray<KWPlane<double>> planes(1, 1);
        planes[0] = start;
        bool initialised = false;
        o.widenBounds(planes, KWMatrix44Tmpl<double>(), initialised, c.includeDegenerate);
        EXPECT_EQ(initialised, c.widened) << c.name;
        // The start plane lies at x = 7 and the point box at x = 1, so a box that is taken into
        // account must move the plane. A skipped box leaves both plane and flag untouched, so the
        // next box can still be the first.
        EXPECT_EQ(planes[0] == start, !c.widened) << c.name;
    }
}

TEST(VxSceneObject, widenBoundsOnlyWidensOnceInitialised)
{
    // Initialised planes move only outward: a box inside them changes nothing.
    BoxObject o(KWBox<double>(0, 1, 0, 1, 0, 1));
    KWArray<KWPlane<double>> planes(1, 1);
    // The plane faces +x from x = -5, so outward means towards smaller x, and the box at 0..1 is
    // already inside.
    planes[0] = KWPlane<double>(KWVector3<double>(-5, 0, 0), KWVector3<double>(1, 0, 0));
    bool initialised = true;
    o.widenBounds(planes, KWMatrix44Tmpl<double>(), initialised, false);
    EXPECT_DOUBLE_EQ(planes[0].point.x, -5);
    // Not yet initialised: the first corner (the maxima) places the plane,
    // the others push it out to the minimum.
    initialised = false;
    // With the flag cleared, the old position of -5 is discarded: the plane is placed at x = 1 and
    // then pushed out to 0. Had the flag stayed set, it would have remained at -5.
    o.widenBounds(planes, KWMatrix44Tmpl<double>(), initialised, false);
    EXPECT_TRUE(initialised);
    EXPECT_DOUBLE_EQ(planes[0].point.x, 0);
}
