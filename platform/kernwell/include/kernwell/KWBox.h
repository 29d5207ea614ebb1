#pragma once

#include <kernwell/KernwellExport.h>
#include <kernwell/KernwellFwd.h>

/// An axis-aligned box of T. A box with a minimum greater than its maximum
/// on some axis is empty; a new box is (1, −1) on every axis. A plain value;
/// instantiated for double and float.
template <class T>
class KWBox {
public:
    T minX = 1;
    T maxX = -1;
    T minY = 1;
    T maxY = -1;
    T minZ = 1;
    T maxZ = -1;

    /// The empty box, (1, −1) on every axis.
    constexpr KWBox() = default;
    constexpr KWBox(T minX_, T maxX_, T minY_, T maxY_, T minZ_, T maxZ_)
        : minX(minX_), maxX(maxX_), minY(minY_), maxY(maxY_), minZ(minZ_), maxZ(maxZ_)
    {
    }

    bool isEmpty() const { return minX > maxX || minY > maxY || minZ > maxZ; }

    /// Exact comparison of the six fields.
    bool operator==(const KWBox& b) const
    {
        return minX == b.minX && maxX == b.maxX && minY == b.minY && maxY == b.maxY && minZ == b.minZ &&
               maxZ == b.maxZ;
    }
    bool operator!=(const KWBox& b) const { return !(*this == b); }

    /// The bounding box of the eight corners projected through m (with the
    /// division by w, which is not tested: a zero w yields infinities or NaN).
    /// The corners are taken from the stored minima and maxima as they are,
    /// without testing this box for emptiness.
    KWBox transformedBox(const KWMatrix44Tmpl<T>& m) const;

    /// The minimum and maximum on axis 0 (x), 1 (y) or 2 (z).
    /// Throws KWIllegalArgumentException ("axis out of range") for any other
    /// axis, without writing the outputs.
    void getDimension(int axis, T* min, T* max) const;

    /// Evaluates the plane equation (a, b, c, d) at the eight corners (w = 1):
    /// *below is set when some corner gives a value < 0, *onOrAbove when some
    /// corner gives a value ≥ 0; both start false. The corners are taken as
    /// stored, without testing the box for emptiness.
    void intersectsWithPlane(const KWVector4<T>& plane, bool* below, bool* onOrAbove) const;
};

extern template class KW_EXPORT KWBox<double>;
extern template class KW_EXPORT KWBox<float>;
