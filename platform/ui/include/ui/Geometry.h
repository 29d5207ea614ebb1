#pragma once

#include <ui/UiExport.h>

#include <cmath>

namespace ui {

/// A point in some view's or window's coordinates, in points.
struct Point {
    double x = 0;
    double y = 0;
    constexpr bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    constexpr bool operator==(const Size&) const = default;
};

/// A rectangle by its origin (the corner with the smallest coordinates) and
/// its size. In a flipped view the origin is the top-left corner.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    constexpr double minX() const { return origin.x; }
    constexpr double minY() const { return origin.y; }
    constexpr double maxX() const { return origin.x + size.width; }
    constexpr double maxY() const { return origin.y + size.height; }
    constexpr double width() const { return size.width; }
    constexpr double height() const { return size.height; }
    constexpr bool isEmpty() const { return !(size.width > 0) || !(size.height > 0); }
    /// Whether p lies inside: edges at the origin belong to the rectangle,
    /// the far edges do not.
    constexpr bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    constexpr bool operator==(const Rect&) const = default;

    /// The common part; an empty rectangle at the origin when none.
    Rect intersection(const Rect& r) const
    {
        double x0 = std::fmax(minX(), r.minX()), y0 = std::fmax(minY(), r.minY());
        double x1 = std::fmin(maxX(), r.maxX()), y1 = std::fmin(maxY(), r.maxY());
        if (x1 <= x0 || y1 <= y0)
            return Rect();
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    /// The smallest rectangle holding both; an empty one adds nothing.
    Rect united(const Rect& r) const
    {
        if (r.isEmpty())
            return *this;
        if (isEmpty())
            return r;
        double x0 = std::fmin(minX(), r.minX()), y0 = std::fmin(minY(), r.minY());
        double x1 = std::fmax(maxX(), r.maxX()), y1 = std::fmax(maxY(), r.maxY());
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    bool intersects(const Rect& r) const { return !intersection(r).isEmpty(); }
    constexpr Rect offsetBy(double dx, double dy) const { return Rect(origin.x + dx, origin.y + dy, size.width, size.height); }
    constexpr Rect insetBy(double dx, double dy) const
    {
        return Rect(origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy);
    }
};

/// A 2-D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians)
    {
        double s = std::sin(radians), co = std::cos(radians);
        return {co, s, -s, co, 0, 0};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// this then `next`: the point goes through this first.
    AffineTransform then(const AffineTransform& n) const
    {
        return {a * n.a + b * n.c, a * n.b + b * n.d, c * n.a + d * n.c, c * n.b + d * n.d, tx * n.a + ty * n.c + n.tx,
                tx * n.b + ty * n.d + n.ty};
    }
    constexpr bool operator==(const AffineTransform&) const = default;
};

/// The centre of the device pixel that holds coordinate v at 1x: lines one
/// point wide drawn there cover whole pixels. The small bias keeps values
/// that arrive a rounding error below an integer on that integer.
inline double alignToPixelCentre(double v) { return std::floor(v + 1.0000000116860974e-7) + 0.5; }

} // namespace ui
