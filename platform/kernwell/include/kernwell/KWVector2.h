#pragma once

#include <kernwell/KernwellExport.h>
#include <kernwell/KernwellFwd.h>

#include <cmath>

/// A two-component vector of T: a point or a direction in the plane. A plain
/// value.
template <class T>
class KWVector2 {
public:
    T x = 0;
    T y = 0;

    static constexpr T kDefaultTolerance = static_cast<T>(1.0000000116860974e-7);

    constexpr KWVector2() = default;
    constexpr KWVector2(T x_, T y_) : x(x_), y(y_) {}

    T& operator[](int i) { return i == 0 ? x : y; }
    const T& operator[](int i) const { return i == 0 ? x : y; }

    KWVector2 operator+(const KWVector2& v) const { return KWVector2(x + v.x, y + v.y); }
    KWVector2 operator-(const KWVector2& v) const { return KWVector2(x - v.x, y - v.y); }
    KWVector2 operator-() const { return KWVector2(-x, -y); }
    KWVector2 operator*(T s) const { return KWVector2(x * s, y * s); }
    KWVector2 operator/(T s) const { return KWVector2(x / s, y / s); }
    KWVector2& operator+=(const KWVector2& v) { x += v.x; y += v.y; return *this; }
    KWVector2& operator-=(const KWVector2& v) { x -= v.x; y -= v.y; return *this; }
    KWVector2& operator*=(T s) { x *= s; y *= s; return *this; }
    KWVector2& operator/=(T s) { x /= s; y /= s; return *this; }

    /// Exact comparison of the two components.
    bool operator==(const KWVector2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const KWVector2& v) const { return !(*this == v); }

    T dot(const KWVector2& v) const { return x * v.x + y * v.y; }
    /// The z component of the 3D cross product (x, y, 0) × (v.x, v.y, 0).
    T cross(const KWVector2& v) const { return x * v.y - y * v.x; }
    T length2() const { return x * x + y * y; }
    T length() const { return std::sqrt(length2()); }

    /// Divides by the length unless the length lies strictly between
    /// -tolerance and tolerance. Returns the length before the division.
    T normalize(T tolerance = kDefaultTolerance)
    {
        T len = length();
        if (!(-tolerance < len && len < tolerance))
            *this /= len;
        return len;
    }
};

template <class T>
KWVector2<T> operator*(T s, const KWVector2<T>& v)
{
    return v * s;
}

extern template class KW_EXPORT KWVector2<double>;
extern template class KW_EXPORT KWVector2<float>;
