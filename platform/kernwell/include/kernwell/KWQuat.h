#pragma once

#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KernwellExport.h>
#include <kernwell/KernwellFwd.h>

/// A quaternion of T in the order w, x, y, z. The rotation by angle θ about
/// the unit axis a is (cos θ/2, sin θ/2·a).
///
/// A quaternion need not have unit length: the conversion to a matrix divides
/// by the squared length, so any positive multiple of q, and −q, describe the
/// same rotation, and the all-zero quaternion converts to the identity.
/// Angles are in radians; rotation orders are those of the 4x4 matrix. A
/// plain value; instantiated for double and float.
template <class T>
class KWQuat {
public:
    T w = 1;
    T x = 0;
    T y = 0;
    T z = 0;

    /// The identity rotation (1, 0, 0, 0).
    constexpr KWQuat() = default;
    constexpr KWQuat(T w_, T x_, T y_, T z_) : w(w_), x(x_), y(y_), z(z_) {}

    /// The Hamilton product this·q; R(this·q) = R(this)·R(q).
    KWQuat operator*(const KWQuat& q) const;
    /// (w, −x, −y, −z).
    KWQuat conjugate() const { return KWQuat(w, -x, -y, -z); }
    /// w² + x² + y² + z².
    T norm2() const { return w * w + x * x + y * y + z * z; }

    /// Sets `m` to the 4x4 rotation matrix R(this) (the identity for the
    /// all-zero quaternion).
    void getRotationMatrix(KWMatrix44Tmpl<T>& m) const;

    /// this ← the quaternion of the Euler rotation (ax, ay, az) in `order`;
    /// R(this) equals the matrix that KWMatrix44Tmpl::rightRotate applies with
    /// the same angles and order. The sign of w is not normalised. An order
    /// outside 0..5 leaves this unchanged.
    KWQuat& setEulerAngles(T ax, T ay, T az, RotationOrder order);

    /// The Euler angles of this rotation in `order` (middle angle in
    /// [−π/2, π/2], the others in (−π, π]), found by decomposing R(this).
    /// Throws KWAssertionException ("bad rotOrder") for an order outside 0..5.
    void getEulerAngles(T* ax, T* ay, T* az, RotationOrder order) const;

    /// The Euler angles of this rotation nearest to the previous angles that
    /// *ax, *ay, *az hold on entry: each angle is moved by whole turns towards
    /// its previous value, and of the two Euler triples that describe the
    /// rotation the one closer to the previous angles is chosen. Keeps
    /// animated angles continuous. Throws as getEulerAngles.
    void getIncrementalEulerAngles(T* ax, T* ay, T* az, RotationOrder order) const;

    /// this ← the rotation that turns the direction of `from` into the
    /// direction of `to` (the identity when they are within about 0.26 degrees
    /// of each other, a half turn about an axis perpendicular to `from` when
    /// they are about opposite). Both vectors must have non-zero length; for a
    /// zero vector the result is NaN.
    KWQuat& setRotation(const KWVector3<T>& from, const KWVector3<T>& to);
};

extern template class KW_EXPORT KWQuat<double>;
extern template class KW_EXPORT KWQuat<float>;
