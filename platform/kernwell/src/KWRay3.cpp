#include <kernwell/KWRay3.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

template <class T>
void KWRay3<T>::transform(const KWMatrix44Tmpl<T>& m)
{
    const KWVector3<T> end = origin + direction;
    const KWVector3<T> o = m.transform(origin);
    const KWVector3<T> e = m.transform(end);
    origin = o;
    direction = e - o;
    // A degenerate direction is kept as it is rather than blown up.
    direction.normalize(static_cast<T>(1.0000000116860974e-7));
}

template class KWRay3<double>;
template class KWRay3<float>;

template <class T>
bool KWIntersectRayWithPlane(const KWRay3<T>& ray, const KWPlane<T>& plane, KWVector3<T>& hit)
{
    const T den = plane.normal.dot(ray.direction);
    if (den == 0)
        return false;
    const T t = plane.normal.dot(plane.point - ray.origin) / den;
    if (!(t >= 0))
        return false;
    hit = ray.origin + ray.direction * t;
    return true;
}

template <class T>
bool KWIntersectRayWithSphere(const KWRay3<T>& ray, const KWVector3<T>& centre, T radius, T& t, KWVector3<T>& hit)
{
    // |o + t d − c|² = r²: a t² + 2 b t + c = 0.
    const KWVector3<T> oc = ray.origin - centre;
    const T a = ray.direction.length2();
    if (!(a > 0))
        return false;
    const T b = oc.dot(ray.direction);
    const T c = oc.length2() - radius * radius;
    const T disc = b * b - a * c;
    if (!(disc >= 0))
        return false;
    const T s = std::sqrt(disc);
    T root = (-b - s) / a;
    if (root < 0)
        root = (-b + s) / a;
    if (!(root >= 0))
        return false;
    t = root;
    hit = ray.origin + ray.direction * root;
    return true;
}

template <class T>
bool KWRayIntersectsBox(const KWRay3<T>& ray, const KWBox<T>& box, KWVector3<T>& hit)
{
    if (box.isEmpty())
        return false;
    const T lo[3] = {box.minX, box.minY, box.minZ};
    const T hi[3] = {box.maxX, box.maxY, box.maxZ};
    T t0 = 0, t1 = std::numeric_limits<T>::infinity();
    for (int k = 0; k < 3; ++k) {
        const T o = ray.origin[k], d = ray.direction[k];
        if (d == 0) {
            if (o < lo[k] || o > hi[k])
                return false;
            continue;
        }
        T ta = (lo[k] - o) / d, tb = (hi[k] - o) / d;
        if (ta > tb)
            std::swap(ta, tb);
        if (ta > t0)
            t0 = ta;
        if (tb < t1)
            t1 = tb;
        if (t0 > t1)
            return false;
    }
    KWVector3<T> p = ray.origin + ray.direction * t0;
    // Rounding must not put the entry point outside the face it lies on.
    for (int k = 0; k < 3; ++k)
        p[k] = std::min(std::max(p[k], lo[k]), hi[k]);
    hit = p;
    return true;
}

#define KW_RAY_FUNCTIONS(T)                                                                                   \
    template KW_EXPORT bool KWIntersectRayWithPlane<T>(const KWRay3<T>&, const KWPlane<T>&, KWVector3<T>&);  \
    template KW_EXPORT bool KWIntersectRayWithSphere<T>(const KWRay3<T>&, const KWVector3<T>&, T, T&,        \
                                                        KWVector3<T>&);                                      \
    template KW_EXPORT bool KWRayIntersectsBox<T>(const KWRay3<T>&, const KWBox<T>&, KWVector3<T>&);

KW_RAY_FUNCTIONS(double)
KW_RAY_FUNCTIONS(float)
