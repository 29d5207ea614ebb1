/*
 * Checks a scene instance, which is a path of objects from a root down to the object it stands
 * for. Pushing builds the path; the matrix and box queries multiply the transforms along it, and
 * the setters write back into the last object's own transform. Most tests share a fixture whose
 * three translations act on different axes, so a factor left out of a product shows up as a zero
 * in one coordinate.
 */
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxSceneInstance.h>

#include "VxSceneTestSupport.h"

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace vxscene_test;

namespace vxsceneinstance_test {

// Compares element by element with an absolute tolerance. A tolerance of 0 demands equal values.
bool nearMatrix(const KWMatrix44Tmpl<double>& a, const KWMatrix44Tmpl<double>& b, double tol = 1e-12)
{
    // The comparison is negated so that a NaN in either matrix counts as a difference; testing for
    // "greater than" would let it pass.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.data()[i] - b.data()[i]) <= tol))
            return false;
    return true;
}

// The objects are never added to one another as children: the path exists only in the instance.
// The pointers stay accessible so that a test can change an object and see the effect through the
// instance, or the reverse.
struct InstancePath {
    KWPtr<VxSceneObject> root{new VxGroup()};
    KWPtr<VxSceneObject> group{new VxGroup()};
    KWPtr<VxSceneObject> object{new BoxObject(KWBox<double>(0, 1, 0, 2, 0, 3))};
    VxSceneInstance instance;

    InstancePath()
    {
        root->setTransform(translation(1, 0, 0));
        group->setTransform(translation(0, 2, 0));
        object->setTransform(translation(0, 0, 3));
        // Push order is path order, outermost first. The last object pushed is the one the
        // instance stands for.
        instance.push(root);
        instance.push(group);
        instance.push(object);
    }
};

} // namespace vxsceneinstance_test

using namespace vxsceneinstance_test;

TEST(VxSceneInstance, worldAndParentMatricesMultiplyThePath)
{
    InstancePath p;
    KWMatrix44Tmpl<double> m;
    p.instance.worldMatrix(m);
    EXPECT_TRUE(nearMatrix(m, translation(1, 2, 3)));
    // The parent matrix stops before the last object, so its z offset of 3 is absent.
    p.instance.parentToWorldMatrix(m);
    EXPECT_TRUE(nearMatrix(m, translation(1, 2, 0)));
    p.instance.localMatrix(m);
    EXPECT_TRUE(nearMatrix(m, translation(0, 0, 3)));
    EXPECT_EQ(p.instance.getObject().get(), p.object.get());

    KWBox<double> b;
    // The world box is the local one moved by (1, 2, 3): x 0..1 becomes 1..2, y 0..2 becomes 2..4
    // and z 0..3 becomes 3..6.
    p.instance.worldBoundingBox(b);
    EXPECT_EQ(b, KWBox<double>(1, 2, 2, 4, 3, 6));
    p.instance.localBoundingBox(b);
    EXPECT_EQ(b, KWBox<double>(0, 1, 0, 2, 0, 3));

    p.instance.worldInvTransposeMatrix(m);
    // The inverse of a pure translation is the opposite translation; transposing it moves the
    // offsets from the last column to the last row.
    KWMatrix44Tmpl<double> expected = translation(-1, -2, -3);
    expected.transpose();
    EXPECT_TRUE(nearMatrix(m, expected));

    VxSceneInstance single;
    single.push(p.object);
    // With one object on the path there is nothing above it, so the result is the identity and not
    // the object's own offset.
    single.parentToWorldMatrix(m);
    EXPECT_TRUE(nearMatrix(m, KWMatrix44Tmpl<double>()));
}

TEST(VxSceneInstance, emptyPathsAndElements)
{
    VxSceneInstance empty;
    // Starting from a matrix that isn't the identity proves that an empty path overwrites the
    // output instead of leaving it as it was.
    KWMatrix44Tmpl<double> m = translation(5, 5, 5);
    empty.worldMatrix(m);
    EXPECT_TRUE(nearMatrix(m, KWMatrix44Tmpl<double>()));
    try {
        empty.getObject();
        ADD_FAILURE() << "no exception";
    } catch (const KWException& e) {
        EXPECT_EQ(e.message().toUTF8(), "no path");
    }
    EXPECT_THROW(empty.getTranslation(), KWException);
    EXPECT_THROW(empty.setScale(KWVector3<double>(1, 1, 1)), KWException);
    EXPECT_THROW(empty.push(KWPtr<VxSceneObject>()), KWNullPointerException);
    empty.pop(); // nothing to take off
    // Neither the rejected null push nor the pop on an empty path changed the count.
    EXPECT_EQ(empty.path().count(), 0);
}

TEST(VxSceneInstance, castIsNotImplemented)
{
    InstancePath p;
    VxRayHit hit;
    try {
        p.instance.cast(KWRay3<double>(), hit);
        ADD_FAILURE() << "no exception";
    } catch (const KWUnsupportedOperationException& e) {
        EXPECT_EQ(e.message().toUTF8(), "not implemented yet");
        EXPECT_EQ(e.file().toUTF8(), "VxSceneInstance");
        EXPECT_EQ(e.line(), 64);
    }
}

TEST(VxSceneInstance, equalityAndCopies)
{
    InstancePath p;
    VxSceneInstance copy(p.instance);
    EXPECT_EQ(copy, p.instance);
    // Popping the copy leaves the original path at full length, so the two compare unequal: copies
    // don't share one path.
    copy.pop();
    EXPECT_NE(copy, p.instance);
    // Both paths have three entries again but differ in the last object, so equal length isn't
    // enough for equality.
    copy.push(KWPtr<VxSceneObject>(new BoxObject()));
    EXPECT_NE(copy, p.instance);
    copy = p.instance;
    EXPECT_EQ(copy, p.instance);
}

TEST(VxSceneInstance, settersReplaceOnePartOfTheDecomposition)
{
    InstancePath p;
    KWMatrix44Tmpl<double> m;
    KWQuat<double> rotation;
    rotation.setEulerAngles(0.2, -0.4, 0.9, kRotationOrderZXY);
    m.setTransformation(1, 2, 3, rotation, 2, 2, 2, 0, 0, 0, 0, 0, 1, kScaleRotateTranslate);
    p.object->setTransform(m);

    p.instance.setTranslation(KWVector3<double>(-4, 5, 6));
    const KWVector3<double> t = p.instance.getTranslation();
    EXPECT_NEAR(t.x, -4, 1e-12);
    EXPECT_NEAR(t.y, 5, 1e-12);
    EXPECT_NEAR(t.z, 6, 1e-12);
    const KWVector3<double> s = p.instance.getScale();
    EXPECT_NEAR(s.x, 2, 1e-12);
    EXPECT_NEAR(s.y, 2, 1e-12);
    EXPECT_NEAR(s.z, 2, 1e-12);
    KWMatrix44Tmpl<double> expected;
    expected.setTransformation(-4, 5, 6, rotation, 2, 2, 2, 0, 0, 0, 0, 0, 1, kScaleRotateTranslate);
    // Read from the object itself, which shows that the setter changed the shared object and not a
    // matrix kept in the instance.
    EXPECT_TRUE(nearMatrix(p.object->transform, expected));

    // Uniform: the decomposition factors scale·shear·rotation, the rebuild
    // composes rotation·scale, so only uniform scales come back unchanged.
    p.instance.setScale(KWVector3<double>(3, 3, 3));
    const KWVector3<double> s2 = p.instance.getScale();
    EXPECT_NEAR(s2.y, 3, 1e-12);
    const KWQuat<double> q = p.instance.getRotation();
    // A quaternion and its negative describe the same rotation, so the dot product may be 1 or -1;
    // the absolute value accepts both.
    EXPECT_NEAR(std::fabs(q.w * rotation.w + q.x * rotation.x + q.y * rotation.y + q.z * rotation.z), 1, 1e-12);

    KWQuat<double> other;
    other.setEulerAngles(0, 0, 1, kRotationOrderZXY);
    p.instance.setRotation(other);
    const KWVector3<double> t2 = p.instance.getTranslation();
    EXPECT_NEAR(t2.x, -4, 1e-12);
}

TEST(VxSceneInstance, settersLeaveASingularTransformAlone)
{
    InstancePath p;
    // The third group of four is all zero, so the determinant is zero and the matrix can't be
    // split into translation, rotation and scale.
    const KWMatrix44Tmpl<double> flat(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1);
    p.object->setTransform(flat);
    p.instance.setTranslation(KWVector3<double>(9, 9, 9));
    p.instance.setRotation(KWQuat<double>(0, 1, 0, 0));
    p.instance.setScale(KWVector3<double>(2, 2, 2));
    EXPECT_TRUE(nearMatrix(p.object->transform, flat, 0));
}
