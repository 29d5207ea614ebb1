#pragma once

#include <roofline/RooflineExport.h>

#include <cmath>
#include <iosfwd>

namespace roofline {

/// A point or direction in the plane.
struct RL_EXPORT Vector {
    double x = 0;
    double y = 0;

    Vector() = default;
    Vector(double x_, double y_) : x(x_), y(y_) {}

    Vector operator+(const Vector& v) const { return {x + v.x, y + v.y}; }
    Vector operator-(const Vector& v) const { return {x - v.x, y - v.y}; }
    Vector operator*(double s) const { return {x * s, y * s}; }
    /// The scalar product.
    double operator*(const Vector& v) const { return x * v.x + y * v.y; }
    bool operator==(const Vector& v) const { return x == v.x && y == v.y; }

    double lensq() const { return x * x + y * y; }
    double len() const { return std::sqrt(lensq()); }

    /// Twice the signed area of the triangle a, b, c (positive
    /// counter-clockwise).
    static double det3(const Vector& a, const Vector& b, const Vector& c)
    {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    }
};

/// Writes "(x, y)".
RL_EXPORT std::ostream& operator<<(std::ostream& out, const Vector& v);

} // namespace roofline
