#pragma once

#include <nimbrel/NimbrelExport.h>

/// An integer pixel rectangle: x0 <= x < x1, y0 <= y < y1. A rectangle with
/// x0 >= x1 or y0 >= y1 is null (empty). Every edge is kept within
/// ±kNBRectLimit; an edge at the limit stands for "unbounded", so the
/// infinite rectangle is the rectangle at the limits on all four sides and
/// stays infinite under growing and moving.
struct NBRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;

    constexpr int Width() const { return x1 - x0; }
    constexpr int Height() const { return y1 - y0; }
    friend constexpr bool operator==(const NBRect&, const NBRect&) = default;
};

inline constexpr int kNBRectLimit = 1073741823;

NB_EXPORT NBRect NBRectMake4i(int x0, int y0, int x1, int y1);
/// The canonical null rectangle (0, 0, 0, 0).
NB_EXPORT NBRect NBRectNull();
/// The rectangle that covers every pixel.
NB_EXPORT NBRect NBRectInfinite();
NB_EXPORT bool NBRectIsNull(const NBRect& r);
NB_EXPORT bool NBRectIsInfinite(const NBRect& r);
/// Whether some edge lies at the limit (the rectangle is unbounded there).
NB_EXPORT bool NBRectIsUnbounded(const NBRect& r);
/// Moves each edge by the matching edge of d: (x0 + d.x0, y0 + d.y0,
/// x1 + d.x1, y1 + d.y1); growing by one pixel all round is d = (-1, -1, 1, 1).
/// A null rectangle stays null, an edge at the limit stays there, a rectangle
/// shrunk to nothing becomes the null rectangle.
NB_EXPORT NBRect NBRectGrow(const NBRect& r, const NBRect& d);
/// The smallest rectangle holding both; null with null gives the other.
NB_EXPORT NBRect NBRectUnion(const NBRect& a, const NBRect& b);
/// The common part; the null rectangle when they do not meet.
NB_EXPORT NBRect NBRectIntersection(const NBRect& a, const NBRect& b);
/// Moves the rectangle by (dx, dy); unbounded edges stay unbounded.
NB_EXPORT NBRect NBRectOffset(const NBRect& r, int dx, int dy);
NB_EXPORT bool NBRectContains(const NBRect& outer, const NBRect& inner);
/// The rectangle in canonical form: edges clamped into the limits, any empty
/// rectangle as the null rectangle.
NB_EXPORT NBRect NBRectCanonical(const NBRect& r);
/// Pixel count (0 for null); only meaningful for bounded rectangles.
NB_EXPORT long long NBRectArea(const NBRect& r);
