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
