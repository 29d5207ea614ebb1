#include <kernwell/KWQuat.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kPi = std::numbers::pi;
constexpr double kLengthTolerance = 1.0000000116860974e-7;

// The whole number of turns n that brings `a` nearest to `previous`, as a
// 32-bit count. Counts beyond the 32-bit range saturate (and NaN gives 0)
// instead of overflowing the conversion.
int32_t turnsTowards(double previous, double a)
{
    const double n = std::floor((previous - a) / kTwoPi + 0.5 + 1e-7);
    if (!(n == n))
        return 0;
    if (n >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (n <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(n);
}

double moveTowards(double previous, double a)
{
    return a + kTwoPi * turnsTowards(previous, a);
}

template <class T>
void sinCos(T angle, T& s, T& c)
{
    // One combined evaluation on glibc (sincos / sincosf).
    s = std::sin(angle);
    c = std::cos(angle);
}

} // namespace

template <class T>
KWQuat<T> KWQuat<T>::operator*(const KWQuat& q) const
{
    return KWQuat(w * q.w - x * q.x - y * q.y - z * q.z,
                  w * q.x + x * q.w + y * q.z - z * q.y,
                  w * q.y - x * q.z + y * q.w + z * q.x,
                  w * q.z + x * q.y - y * q.x + z * q.w);
}

template <class T>
void KWQuat<T>::getRotationMatrix(KWMatrix44Tmpl<T>& m) const
{
    const T n = norm2();
    const T s = n > 0 ? T(2) / n : T(0);
    m.setIdentity();
    m(0, 0) = 1 - s * (y * y + z * z);
    m(0, 1) = s * (x * y - w * z);
    m(0, 2) = s * (x * z + w * y);
    m(1, 0) = s * (x * y + w * z);
    m(1, 1) = 1 - s * (x * x + z * z);
    m(1, 2) = s * (y * z - w * x);
    m(2, 0) = s * (x * z - w * y);
    m(2, 1) = s * (y * z + w * x);
    m(2, 2) = 1 - s * (x * x + y * y);
}

template <class T>
KWQuat<T>& KWQuat<T>::setEulerAngles(T ax, T ay, T az, RotationOrder order)
{
    if (order < 0 || order > 5)
        return *this;
    T sx, cx, sy, cy, sz, cz;
    sinCos(ax / 2, sx, cx);
    sinCos(ay / 2, sy, cy);
    sinCos(az / 2, sz, cz);
    const KWQuat qx(cx, sx, 0, 0);
    const KWQuat qy(cy, 0, sy, 0);
    const KWQuat qz(cz, 0, 0, sz);
    // The same sequence as the matrices of the composite rotation.
    switch (order) {
    case kRotationOrderXYZ: *this = qz * qy * qx; break;
    case kRotationOrderXZY: *this = qy * qz * qx; break;
    case kRotationOrderYXZ: *this = qz * qx * qy; break;
    case kRotationOrderYZX: *this = qx * qz * qy; break;
    case kRotationOrderZXY: *this = qy * qx * qz; break;
    case kRotationOrderZYX: *this = qx * qy * qz; break;
    }
    return *this;
}

template <class T>
void KWQuat<T>::getEulerAngles(T* ax, T* ay, T* az, RotationOrder order) const
{
    KWMatrix44Tmpl<T> m;
    getRotationMatrix(m);
    KWMatrix44Parameters<T> params;
    params.rotationOrder = order;
    params.rotationX = params.rotationY = params.rotationZ = 0;
    m.getTransformation(params);
    *ax = params.rotationX;
    *ay = params.rotationY;
    *az = params.rotationZ;
}

template <class T>
void KWQuat<T>::getIncrementalEulerAngles(T* ax, T* ay, T* az, RotationOrder order) const
{
    const double px = *ax, py = *ay, pz = *az;
    T fx, fy, fz;
    getEulerAngles(&fx, &fy, &fz, order);

    const double x = moveTowards(px, fx);
    const double y = moveTowards(py, fy);
    const double z = moveTowards(pz, fz);
    *ax = T(x);
    *ay = T(y);
    *az = T(z);

    // The other Euler triple of the same rotation: the middle angle reflected
    // about π/2, the outer two turned by half a turn.
    double ox, oy, oz;
    switch (order) {
    case kRotationOrderXYZ:
    case kRotationOrderZYX:
        ox = x + kPi; oy = kPi - y; oz = z + kPi;
        break;
    case kRotationOrderXZY:
    case kRotationOrderYZX:
        ox = x + kPi; oy = y + kPi; oz = kPi - z;
        break;
    case kRotationOrderYXZ:
    case kRotationOrderZXY:
        ox = kPi - x; oy = y + kPi; oz = z + kPi;
        break;
    default:
        ox = x + kPi; oy = y + kPi; oz = z + kPi;
        break;
    }
    ox = moveTowards(px, ox);
    oy = moveTowards(py, oy);
    oz = moveTowards(pz, oz);

    const double first = std::abs(x - px) + std::abs(y - py) + std::abs(z - pz);
    const double other = std::abs(ox - px) + std::abs(oy - py) + std::abs(oz - pz);
    if (first > other) {
        *ax = T(ox);
        *ay = T(oy);
        *az = T(oz);
    }
}

template <class T>
KWQuat<T>& KWQuat<T>::setRotation(const KWVector3<T>& from, const KWVector3<T>& to)
{
    const T c = from.dot(to) / std::sqrt(from.length2() * to.length2());
    if (c > T(0.99999)) {
        *this = KWQuat(1, 0, 0, 0);
    } else if (c < T(-0.99999)) {
        // Opposite directions: a half turn about any axis perpendicular to
        // from; u × X, or u × Y when from lies along X.
        T r = from.length();
        if (-T(kLengthTolerance) < r && r < T(kLengthTolerance))
            r = 1;
        const KWVector3<T> u = from / r;
        KWVector3<T> a(0, u.z, -u.y);
        if (a.length() < T(1e-5))
            a = KWVector3<T>(-u.z, 0, u.x);
        a.normalize(T(kLengthTolerance));
        *this = KWQuat(0, a.x, a.y, a.z);
    } else {
        const KWVector3<T> v = from.cross(to);
        const T k = std::sqrt(((1 - c) / 2) / v.length2());
        *this = KWQuat(std::sqrt((1 + c) / 2), v.x * k, v.y * k, v.z * k);
    }
    return *this;
}

template class KWQuat<double>;
template class KWQuat<float>;
