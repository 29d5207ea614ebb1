#pragma once

#include <roofline/RooflineExport.h>
#include <roofline/Vector.h>

namespace roofline {

/// A point moving in a straight line: where it is at time 0 and how far it
/// goes per unit of time.
struct RL_EXPORT Ray {
    Vector origin;
    Vector direction;

    Ray() = default;
    Ray(const Vector& o, const Vector& d) : origin(o), direction(d) {}

    /// The position at time `t`.
    Vector at(double t) const { return origin + direction * t; }
};

/// The scalar product of a vector with a ray's direction.
inline double operator*(const Vector& v, const Ray& r) { return v * r.direction; }
inline double operator*(const Ray& r, const Vector& v) { return r.direction * v; }

} // namespace roofline
