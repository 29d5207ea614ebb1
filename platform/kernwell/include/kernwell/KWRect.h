#pragma once

#include <kernwell/KernwellExport.h>
#include <kernwell/KernwellFwd.h>

/// An axis-aligned rectangle of T: x is the left edge (smallest x), y the
/// bottom edge (smallest y). Empty when width < 0 or height < 0; a width or
/// height of exactly 0 is not empty. Operations that produce an empty
/// rectangle set width = height = −1 and keep x and y. A plain value;
/// instantiated for double and float.
template <class T>
class KWRect {
public:
    T x = 0;
    T y = 0;
    T width = -1;
    T height = -1;

    /// The empty rectangle (0, 0, −1, −1).
    constexpr KWRect() = default;
    constexpr KWRect(T x_, T y_, T width_, T height_) : x(x_), y(y_), width(width_), height(height_) {}

    bool isEmpty() const { return width < 0 || height < 0; }
    /// Sets width = height = −1; x and y stay.
    void setEmpty()
    {
        width = -1;
        height = -1;
    }

    /// Exact comparison of the four fields.
    bool operator==(const KWRect& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    bool operator!=(const KWRect& r) const { return !(*this == r); }

    /// this ← a bounding rectangle of this minus `other`. Only when `other`
    /// spans this completely along one axis does an edge move, and only an
    /// edge that `other` strictly crosses; when `other` covers this on both
    /// axes the result is empty. Otherwise (either empty, or `other` inside
    /// along both axes) this is unchanged: the bounding rectangle of what
    /// remains is this itself.
    KWRect& subtract(const KWRect& other);

    /// Unites this with the point: an empty rectangle becomes the point with
    /// zero width and height.
    KWRect& operator|=(const KWVector2<T>& p);
    /// Unites this with another rectangle; an empty one adds nothing.
    KWRect& operator|=(const KWRect& r);
    /// this ← the common part of this and r; empty (width = height = −1,
    /// x and y kept) when they do not meet.
    KWRect& operator&=(const KWRect& r);

    /// Whether the two rectangles have a common point (edges included);
    /// an empty rectangle meets nothing.
    bool intersects(const KWRect& r) const;

    /// Shortens the segment a→b to its part inside the rectangle (edges
    /// included) and returns true; returns false, leaving a and b, when no
    /// part of it is inside (always for an empty rectangle).
    bool clipLine(KWVector2<T>& a, KWVector2<T>& b) const;
};

extern template class KW_EXPORT KWRect<double>;
extern template class KW_EXPORT KWRect<float>;
