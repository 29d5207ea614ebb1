#pragma once

#include <kernwell/KWPlane.h>
#include <kernwell/KWVector3.h>

#include <cmath>

/// The line where the planes (point p, normal u) and (point q, normal v)
/// meet: dir = u × v, normalised (tolerance 1.0000000116860974e-7). The
/// point is the one of the line whose coordinate along dir's largest
/// component is 0 (x wins ties with y; z only when strictly larger than
/// both). Returns false, leaving both outputs unwritten, when that component
/// is exactly 0 (the planes are parallel).
template <class T>
bool planeIntersection(const KWVector3<T>& p, const KWVector3<T>& u, const KWVector3<T>& q, const KWVector3<T>& v,
                       KWVector3<T>& point, KWVector3<T>& dir)
{
    KWVector3<T> d = u.cross(v);
    const T ax = std::abs(d.x), ay = std::abs(d.y), az = std::abs(d.z);
    const T e = -u.dot(p), f = -v.dot(q);
    KWVector3<T> x;
    if (az > ax && az > ay) {
        if (d.z == 0)
            return false;
        x = KWVector3<T>((u.y * f - v.y * e) / d.z, (v.x * e - u.x * f) / d.z, 0);
    } else if (ay > ax) {
        if (d.y == 0)
            return false;
        x = KWVector3<T>((v.z * e - u.z * f) / d.y, 0, (u.x * f - v.x * e) / d.y);
    } else {
        if (d.x == 0)
            return false;
        x = KWVector3<T>(0, (u.z * f - v.z * e) / d.x, (v.y * e - u.y * f) / d.x);
    }
    d.normalize(static_cast<T>(1.0000000116860974e-7));
    point = x;
    dir = d;
    return true;
}

/// The point common to the planes a, b and c: the line of a and b
/// (planeIntersection) crossed with c. Returns false, leaving x unwritten,
/// when a and b are parallel or the line runs parallel to c (c.normal · dir
/// exactly 0).
template <class T>
bool intersection(const KWPlane<T>& a, const KWPlane<T>& b, const KWPlane<T>& c, KWVector3<T>& x)
{
    KWVector3<T> point, dir;
    if (!planeIntersection(a.point, a.normal, b.point, b.normal, point, dir))
        return false;
    const T e = c.normal.dot(dir);
    if (e == 0)
        return false;
    x = point + dir * (c.normal.dot(c.point - point) / e);
    return true;
}
