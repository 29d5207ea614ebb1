#pragma once

#include <roofline/RooflineExport.h>
#include <roofline/Vector.h>

namespace roofline {

/// An axis-aligned rectangle, bounds included.
struct RL_EXPORT Rect {
    double xmin = 0;
    double xmax = 0;
    double ymin = 0;
    double ymax = 0;

    Rect() = default;
    Rect(double xmin_, double xmax_, double ymin_, double ymax_) : xmin(xmin_), xmax(xmax_), ymin(ymin_), ymax(ymax_) {}

    /// The square of half-side `radius` around `center`.
    static Rect fromCenter(const Vector& center, double radius)
    {
        return {center.x - radius, center.x + radius, center.y - radius, center.y + radius};
    }

    double width() const { return xmax - xmin; }
    double height() const { return ymax - ymin; }

    bool doesContain(const Vector& p) const { return p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax; }

    /// Grows the rectangle about its centre: each side by `factor` times its
    /// extent (0.1 adds a tenth on every side).
    void enlargeFactor(double factor)
    {
        const double dx = width() * factor, dy = height() * factor;
        xmin -= dx;
        xmax += dx;
        ymin -= dy;
        ymax += dy;
    }
};

} // namespace roofline
