/*
 * Checks how a transform composes its matrix, translation, rotation and scale into one matrix,
 * inverts it, takes over a given matrix and compares itself with another. Each test builds its own
 * transform from the same fixed affine matrix, and computed matrices are compared element by
 * element with a tolerance chosen per check.
 */
#include <Vantrix/VxTransform.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vxtransform_test {

KWMatrix44Tmpl<double> someMatrix()
{
    // Values go row by row, so the fourth column (1, 2, -1) is the translation.
    return KWMatrix44Tmpl<double>(2, 0.5, 0, 1, -0.25, 1.5, 0.3, 2, 0.1, 0, 3, -1, 0, 0, 0, 1);
}

bool nearTransform(const KWMatrix44Tmpl<double>& a, const KWMatrix44Tmpl<double>& b, double tol)
{
    // The negated <= also rejects NaN, which a plain > test would let through.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.data()[i] - b.data()[i]) <= tol))
            return false;
    return true;
}

} // namespace vxtransform_test

using namespace vxtransform_test;

TEST(VxTransform, getMatrixComposesMatrixTranslationRotationScale)
{
    VxTransform t;
    t.matrix = someMatrix();
    t.translation = KWVector3<double>(1, -2, 3);
    t.rotation.setEulerAngles(0.3, -0.2, 0.7, kRotationOrderZXY);
    t.scale = KWVector3<double>(2, 0.5, -3);
    KWMatrix44Tmpl<double> expected = someMatrix();
    expected.rightTranslate(1, -2, 3);
    expected.rightRotate(t.rotation);
    expected.rightScale(2, 0.5, -3);
    KWMatrix44Tmpl<double> m;
    t.getMatrix(m);
    // Zero tolerance: the result must match this order of right-multiplications to the last bit.
    EXPECT_TRUE(nearTransform(m, expected, 0));

    KWMatrix44Tmpl<double> inv;
    t.getInvMatrix(inv);
    EXPECT_TRUE(nearTransform(inv * m, KWMatrix44Tmpl<double>(), 1e-12));
    EXPECT_TRUE(nearTransform(m * inv, KWMatrix44Tmpl<double>(), 1e-12));
}

TEST(VxTransform, setMatrixKeepsTheRotation)
{
    VxTransform t;
    t.translation = KWVector3<double>(5, 5, 5);
    t.scale = KWVector3<double>(2, 2, 2);
    t.rotation.setEulerAngles(0, 0, 0.5, kRotationOrderZXY);
    t.setMatrix(someMatrix());
    EXPECT_EQ(t.translation, KWVector3<double>(0, 0, 0));
    EXPECT_EQ(t.scale, KWVector3<double>(1, 1, 1));
    KWMatrix44Tmpl<double> rotation;
    t.rotation.getRotationMatrix(rotation);
    KWMatrix44Tmpl<double> m;
    t.getMatrix(m);
    // Translation and scale are reset but the rotation still applies, so getMatrix does not return
    // the bare argument here.
    EXPECT_TRUE(nearTransform(m, someMatrix() * rotation, 1e-15));

    KWMatrix44Tmpl<float> f;
    f(0, 3) = 0.1f;
    t.setMatrix(f);
    // Widening 0.1f is exact but differs from the double 0.1, hence the cast.
    EXPECT_EQ(t.matrix(0, 3), static_cast<double>(0.1f));
}

TEST(VxTransform, verifyMatrixAcceptsSmallDifferencesAndReportsLargeOnes)
{
    VxTransform t;
    t.setMatrix(someMatrix());
    KWMatrix44Tmpl<double> close = someMatrix();
    close(1, 2) += 0.0009;
    // 0.0009 passes and 0.002 below fails, so the tolerance lies between them.
    EXPECT_NO_THROW(t.verifyMatrix(close));

    KWMatrix44Tmpl<double> off = someMatrix();
    off(2, 3) += 0.002;
    testing::internal::CaptureStderr();
    try {
        t.verifyMatrix(off);
        ADD_FAILURE() << "no exception";
    } catch (const KWAssertionException& e) {
        EXPECT_EQ(e.file().toUTF8(), "VxTransform");
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind from position 0 matches only at the start, making this a prefix test.
    EXPECT_EQ(err.rfind("VxTransform::setMatrix failed:\n    [2, 0.5, 0, 1]\n", 0), 0u) << err;
    // The argument's row: -1 + 0.002 prints as -0.998; the transform's own row keeps -1.
    EXPECT_NE(err.find("    [0.1, 0, 3, -0.998]\n"), std::string::npos) << err;
    EXPECT_NE(err.find("    [0.1, 0, 3, -1]\n    [0, 0, 0, 1]\n"), std::string::npos) << err;
}
