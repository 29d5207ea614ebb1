#pragma once

#include <kernwell/KernwellExport.h>
#include <kernwell/KernwellFwd.h>

#include <cmath>

/// A three-component vector of T: a point or a direction. A plain value.
template <class T>
class KWVector3 {
public:
    T x = 0;
    T y = 0;
    T z = 0;

    /// The single-precision 1e-7 that lengths are compared against before a
    /// division, widened to T.
    static constexpr T kDefaultTolerance = static_cast<T>(1.0000000116860974e-7);

    constexpr KWVector3() = default;
    constexpr KWVector3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    const T& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    KWVector3 operator+(const KWVector3& v) const { return KWVector3(x + v.x, y + v.y, z + v.z); }
    KWVector3 operator-(const KWVector3& v) const { return KWVector3(x - v.x, y - v.y, z - v.z); }
    KWVector3 operator-() const { return KWVector3(-x, -y, -z); }
    KWVector3 operator*(T s) const { return KWVector3(x * s, y * s, z * s); }
    KWVector3 operator/(T s) const { return KWVector3(x / s, y / s, z / s); }
    KWVector3& operator+=(const KWVector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    KWVector3& operator-=(const KWVector3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    KWVector3& operator*=(T s) { x *= s; y *= s; z *= s; return *this; }
    KWVector3& operator/=(T s) { x /= s; y /= s; z /= s; return *this; }

    /// Exact comparison of the three components.
    bool operator==(const KWVector3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const KWVector3& v) const { return !(*this == v); }

    T dot(const KWVector3& v) const { return x * v.x + y * v.y + z * v.z; }
    /// this × v (right-handed).
    KWVector3 cross(const KWVector3& v) const
    {
        return KWVector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    T length2() const { return x * x + y * y + z * z; }
    T length() const { return std::sqrt(length2()); }

    /// Divides by the length unless the length lies strictly between
    /// -tolerance and tolerance, in which case the vector stays as it is.
    /// Returns the length before the division.
    T normalize(T tolerance = kDefaultTolerance)
    {
        T len = length();
        if (!(-tolerance < len && len < tolerance))
            *this /= len;
        return len;
    }
};

template <class T>
KWVector3<T> operator*(T s, const KWVector3<T>& v)
{
    return v * s;
}

/// The rotation that turns the direction of `a` into that of `b`: `axis` is
/// a × b (not normalised; zero when the two are parallel or one is zero) and
/// `angle` the angle between them in radians, in [0, π]; a zero vector counts
/// as lying along the other.
template <class T>
void KWCalcAxisAngle(const KWVector3<T>& a, const KWVector3<T>& b, KWVector3<T>& axis, T& angle)
{
    axis = a.cross(b);
    const T la = a.length(), lb = b.length();
    const T c = (la > 0 && lb > 0) ? a.dot(b) / (la * lb) : T(1);
    angle = std::acos(c < T(-1) ? T(-1) : (c > T(1) ? T(1) : c));
}

extern template class KW_EXPORT KWVector3<double>;
extern template class KW_EXPORT KWVector3<float>;
