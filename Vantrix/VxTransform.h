#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWVector3.h>

/// A base matrix composed with a translation, a rotation and a scale:
/// matrix · T(translation) · R(rotation) · S(scale). A plain value type; the
/// simple camera keeps its pose in one.
class VX_EXPORT VxTransform {
public:
    KWVector3<double> translation{0, 0, 0};
    KWVector3<double> scale{1, 1, 1};
    KWQuat<double> rotation;
    KWMatrix44Tmpl<double> matrix;

    VxTransform() = default;
    VxTransform(const VxTransform&) = default;
    VxTransform& operator=(const VxTransform&) = default;

    /// out ← matrix · T(translation) · R(rotation) · S(scale).
    void getMatrix(KWMatrix44Tmpl<double>& out) const;
    /// out ← the inverse of getMatrix: S(1/scale) · R⁻¹ · T(−translation) ·
    /// matrix⁻¹ (matrix inverted with tolerance 0; a singular matrix counts
    /// as the identity).
    void getInvMatrix(KWMatrix44Tmpl<double>& out) const;
    /// matrix ← m; translation 0, scale 1; the rotation stays.
    void setMatrix(const KWMatrix44Tmpl<float>& m);
    void setMatrix(const KWMatrix44Tmpl<double>& m);
    /// Compares m with getMatrix element by element (differences below the
    /// single-precision 0.001 agree). On the first mismatch writes
    /// "VxTransform::setMatrix failed:" with both matrices to standard error
    /// and throws KWAssertionException.
    void verifyMatrix(const KWMatrix44Tmpl<double>& m) const;
};
