#pragma once

#include <kernwell/KWRect.h>

#include <cstdint>

/// A bounding rectangle with a byte of flags beside it. The flags are the
/// filler's to set; filling the rectangle from a polygon's vertices clears
/// them.
template <class T>
class VxBoundingRectangle : public KWRect<T> {
public:
    uint8_t flags = 0;

    constexpr VxBoundingRectangle() = default;
    constexpr VxBoundingRectangle(T x_, T y_, T width_, T height_, uint8_t flags_ = 0)
        : KWRect<T>(x_, y_, width_, height_), flags(flags_)
    {
    }
};
