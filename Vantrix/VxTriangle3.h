#pragma once

#include <kernwell/KWRay3.h>
#include <kernwell/KWVector3.h>

/// A triangle over three points held elsewhere.
template <class T> class VxTriangle3 {
public:
    VxTriangle3(const KWVector3<T>* a, const KWVector3<T>* b, const KWVector3<T>* c) : _a(a), _b(b), _c(c) {}

    /// The Möller–Trumbore test: no hit for a determinant strictly between
    /// −1e-7 and 1e-7, or barycentric coordinates u outside [0, 1], v below 0
    /// or u + v above 1. Otherwise `t` and `point` (origin + t · direction)
    /// are written, and the answer is whether t exceeds −1e-5, so that hits
    /// a little behind the origin still count.
    bool intersects(const KWRay3<T>& ray, KWVector3<T>& point, T& t) const
    {
        const KWVector3<T> e1 = *_b - *_a;
        const KWVector3<T> e2 = *_c - *_a;
        const KWVector3<T> p = ray.direction.cross(e2);
        const T determinant = e1.dot(p);
        if (determinant > static_cast<T>(-1e-7f) && determinant < static_cast<T>(1e-7f))
            return false;
        const T inverse = static_cast<T>(1) / determinant;
        const KWVector3<T> s = ray.origin - *_a;
        const T u = s.dot(p) * inverse;
        if (u < 0 || u > 1)
            return false;
        const KWVector3<T> q = s.cross(e1);
        const T v = ray.direction.dot(q) * inverse;
        if (v < 0 || u + v > 1)
            return false;
        t = e2.dot(q) * inverse;
        point = ray.origin + ray.direction * t;
        return t > static_cast<T>(-1e-5f);
    }

private:
    const KWVector3<T>* _a;
    const KWVector3<T>* _b;
    const KWVector3<T>* _c;
};
