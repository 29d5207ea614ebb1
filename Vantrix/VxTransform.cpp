/*
 * Composes a base matrix with translation, rotation and scale, and builds the inverse from the
 * inverted parts rather than by inverting the product.
 */
#include <Vantrix/VxTransform.h>

#include <kernwell/KWException.h>
#include <kernwell/KWPrint.h>

#include <cmath>
#include <iostream>
#include <mutex>

namespace {

// The single-precision 0.001, widened.
constexpr double kVerifyTolerance = static_cast<double>(0.001f);

} // namespace

void VxTransform::getMatrix(KWMatrix44Tmpl<double>& out) const
{
    // Right-hand factors reach a point first: with identity matrix and rotation, translation 5 and
    // scale 2 in x, x = 1 becomes 2, then 7.
    out = matrix;
    out.rightTranslate(translation.x, translation.y, translation.z);
    out.rightRotate(rotation);
    out.rightScale(scale.x, scale.y, scale.z);
}

void VxTransform::getInvMatrix(KWMatrix44Tmpl<double>& out) const
{
    KWMatrix44Tmpl<double> result;
    result.invert(matrix, 0);
    result.leftTranslate(-translation.x, -translation.y, -translation.z);
    // The conjugate inverts a rotation just for a unit quaternion, and the divisions below need
    // non-zero scales.
    result.leftRotate(rotation.conjugate());
    KWMatrix44Tmpl<double> s;
    s(0, 0) = 1 / scale.x;
    s(1, 1) = 1 / scale.y;
    s(2, 2) = 1 / scale.z;
    result.leftMult(s);
    out = result;
}

void VxTransform::setMatrix(const KWMatrix44Tmpl<float>& m)
{
    for (int i = 0; i < 16; ++i)
        matrix.data()[i] = static_cast<double>(m.data()[i]);
    translation = KWVector3<double>(0, 0, 0);
    scale = KWVector3<double>(1, 1, 1);
}

void VxTransform::setMatrix(const KWMatrix44Tmpl<double>& m)
{
    matrix = m;
    // The rotation still applies afterwards: getMatrix gives m times that rotation, which is m
    // itself when the rotation is the identity.
    translation = KWVector3<double>(0, 0, 0);
    scale = KWVector3<double>(1, 1, 1);
}

void VxTransform::verifyMatrix(const KWMatrix44Tmpl<double>& m) const
{
    KWMatrix44Tmpl<double> computed;
    getMatrix(computed);
    for (int i = 0; i < 16; ++i) {
        // A NaN difference fails this test as well and so counts as a mismatch.
        if (std::fabs(m.data()[i] - computed.data()[i]) < kVerifyTolerance)
            continue;
        {
            std::lock_guard<std::recursive_mutex> lock(KWConsoleLock());
            std::cerr << "VxTransform::setMatrix failed:\n";
            m.print(std::cerr, 2);
            std::cerr << '\n';
            computed.print(std::cerr, 2);
            std::cerr << '\n';
            std::cerr.flush();
        }
        throw KWAssertionException("VxTransform::setMatrix failed", "VxTransform", __LINE__);
    }
}
