#pragma once

#include <kernwell/KWVector3.h>
#include <kernwell/KernwellExport.h>
#include <kernwell/KernwellFwd.h>

/// A ray of T: an origin and a direction. A plain value; instantiated for
/// double and float.
template <class T>
class KWRay3 {
public:
    KWVector3<T> origin;
    KWVector3<T> direction;

    constexpr KWRay3() = default;
    constexpr KWRay3(const KWVector3<T>& origin_, const KWVector3<T>& direction_)
        : origin(origin_), direction(direction_)
    {
    }

    /// Transforms the ray in place through m: the origin and the end point
    /// origin + direction are projected (with the division by w, not tested);
    /// the new direction runs from the one to the other and is normalised
    /// unless its length is below the single-precision 1e-7.
    void transform(const KWMatrix44Tmpl<T>& m);
};

extern template class KW_EXPORT KWRay3<double>;
extern template class KW_EXPORT KWRay3<float>;

/// The point where the ray (parameters t ≥ 0) meets the plane. Returns false,
/// leaving hit unwritten, when the ray runs parallel to the plane
/// (normal · direction exactly 0) or the plane lies behind the origin.
template <class T>
KW_EXPORT bool KWIntersectRayWithPlane(const KWRay3<T>& ray, const KWPlane<T>& plane, KWVector3<T>& hit);

/// The first point at t ≥ 0 where the ray meets the sphere of the given
/// centre and radius (the exit point when the origin is inside): its ray
/// parameter t (in units of the direction) and the point. Returns false,
/// leaving both unwritten, when the ray misses the sphere, the sphere lies
/// behind the origin, or the direction is zero.
template <class T>
KW_EXPORT bool KWIntersectRayWithSphere(const KWRay3<T>& ray, const KWVector3<T>& centre, T radius, T& t,
                                        KWVector3<T>& hit);

/// Whether the ray (t ≥ 0) meets the box (faces included); hit receives the
/// first point of the box along the ray (the origin when it is inside).
/// An empty box is never met; hit is left unwritten on a miss.
template <class T>
KW_EXPORT bool KWRayIntersectsBox(const KWRay3<T>& ray, const KWBox<T>& box, KWVector3<T>& hit);
