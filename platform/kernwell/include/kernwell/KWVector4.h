#pragma once

#include <kernwell/KernwellExport.h>
#include <kernwell/KernwellFwd.h>

#include <cmath>

/// A four-component vector of T, typically a homogeneous point (x, y, z, w).
/// A plain value.
template <class T>
class KWVector4 {
public:
    T x = 0;
    T y = 0;
    T z = 0;
    T w = 0;

    static constexpr T kDefaultTolerance = static_cast<T>(1.0000000116860974e-7);

    constexpr KWVector4() = default;
    constexpr KWVector4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}

    T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    const T& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    KWVector4 operator+(const KWVector4& v) const { return KWVector4(x + v.x, y + v.y, z + v.z, w + v.w); }
    KWVector4 operator-(const KWVector4& v) const { return KWVector4(x - v.x, y - v.y, z - v.z, w - v.w); }
    KWVector4 operator-() const { return KWVector4(-x, -y, -z, -w); }
    KWVector4 operator*(T s) const { return KWVector4(x * s, y * s, z * s, w * s); }
    KWVector4 operator/(T s) const { return KWVector4(x / s, y / s, z / s, w / s); }
    KWVector4& operator+=(const KWVector4& v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
    KWVector4& operator-=(const KWVector4& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
    KWVector4& operator*=(T s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    KWVector4& operator/=(T s) { x /= s; y /= s; z /= s; w /= s; return *this; }

    /// Exact comparison of the four components.
    bool operator==(const KWVector4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const KWVector4& v) const { return !(*this == v); }

    T dot(const KWVector4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
    T length2() const { return x * x + y * y + z * z + w * w; }
    T length() const { return std::sqrt(length2()); }

    /// Divides all four components by the length of the 4-vector. Does
    /// nothing and returns false when the length lies strictly between
    /// -tolerance and tolerance (or is not a number); true otherwise.
    bool normalize(T tolerance = kDefaultTolerance)
    {
        const T len = length();
        if (!(len >= tolerance))
            return false;
        *this /= len;
        return true;
    }
};

template <class T>
KWVector4<T> operator*(T s, const KWVector4<T>& v)
{
    return v * s;
}

extern template class KW_EXPORT KWVector4<double>;
extern template class KW_EXPORT KWVector4<float>;
