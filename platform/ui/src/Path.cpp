/*
 * Builds outlines as a list of move, line, curve and close elements, turning arcs and rounded
 * corners into cubic curves. _open tells whether a subpath is under way, and the methods that add
 * elements consult or update it. Most return the path itself, so calls can be chained.
 */
#include <ui/Path.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

namespace {
// The control-point distance of a cubic quarter circle of radius 1.
constexpr double kKappa = 0.5522847498307936;
constexpr double kPi = 3.14159265358979323846;
} // namespace

Path Path::rect(const Rect& r)
{
    Path p;
    p.moveTo(r.origin)
        .lineTo({r.maxX(), r.minY()})
        .lineTo({r.maxX(), r.maxY()})
        .lineTo({r.minX(), r.maxY()})
        .close();
    return p;
}

// With radii of half each side, the straight edges shrink to nothing.
Path Path::oval(const Rect& r) { return roundedRect(r, r.width() / 2, r.height() / 2); }

Path Path::roundedRect(const Rect& r, double rx, double ry)
{
    // Corners may not overlap: in a 100 by 40 rectangle, radii of 30 and 30 become 30 and 20. If
    // either radius ends up zero, the result is a plain rectangle.
    rx = std::clamp(rx, 0.0, r.width() / 2);
    ry = std::clamp(ry, 0.0, r.height() / 2);
    if (rx <= 0 || ry <= 0)
        return rect(r);
    const double kx = rx * kKappa, ky = ry * kKappa;
    const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    Path p;
    p.moveTo({x0 + rx, y0});
    p.lineTo({x1 - rx, y0});
    p.curveTo({x1 - rx + kx, y0}, {x1, y0 + ry - ky}, {x1, y0 + ry});
    p.lineTo({x1, y1 - ry});
    p.curveTo({x1, y1 - ry + ky}, {x1 - rx + kx, y1}, {x1 - rx, y1});
    p.lineTo({x0 + rx, y1});
    p.curveTo({x0 + rx - kx, y1}, {x0, y1 - ry + ky}, {x0, y1 - ry});
    p.lineTo({x0, y0 + ry});
    p.curveTo({x0, y0 + ry - ky}, {x0 + rx - kx, y0}, {x0 + rx, y0});
    p.close();
    return p;
}

Path& Path::moveTo(Point p)
{
    _elements.push_back({Op::move, {p, {}, {}}});
    _open = true;
    return *this;
}

Path& Path::lineTo(Point p)
{
    // With no subpath under way, for instance after close(), the point starts a new one and no
    // line is drawn.
    if (!_open)
        return moveTo(p);
    _elements.push_back({Op::line, {p, {}, {}}});
    return *this;
}

Path& Path::curveTo(Point c1, Point c2, Point end)
{
    // There is no current point to curve from, so the first control point serves as the start.
    if (!_open)
        moveTo(c1);
    _elements.push_back({Op::curve, {c1, c2, end}});
    return *this;
}

Path& Path::arc(Point c, double radius, double a0, double a1, bool clockwise)
{
    // Sweep in the asked direction, at most one full turn.
    double sweep = a1 - a0;
    // Angles are in radians. From 0 to -pi/2, not clockwise, the sweep becomes 3 pi/2; clockwise
    // it stays -pi/2.
    if (!clockwise) {
        while (sweep < 0)
            sweep += 2 * kPi;
    } else {
        while (sweep > 0)
            sweep -= 2 * kPi;
    }
    sweep = std::clamp(sweep, -2 * kPi, 2 * kPi);
    const Point start{c.x + radius * std::cos(a0), c.y + radius * std::sin(a0)};
    // Joins the arc to an open subpath with a straight line.
    if (_open)
        lineTo(start);
    else
        moveTo(start);
    // One curve covers at most a quarter turn. The small subtraction keeps a rounding error from
    // adding a piece, so 3 pi/2 gives three, and the minimum of one avoids dividing by zero.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
    const double step = sweep / pieces;
    // For a quarter turn this is 4/3 tan(pi/8), about 0.5523, the same as kKappa.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = a0;
    for (int i = 0; i < pieces; ++i) {
        const double b = a + step;
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        curveTo({c.x + radius * (ca - k * sa), c.y + radius * (sa + k * ca)},
                {c.x + radius * (cb + k * sb), c.y + radius * (sb - k * cb)}, {c.x + radius * cb, c.y + radius * sb});
        a = b;
    }
    return *this;
}

Path& Path::close()
{
    if (_open) {
        _elements.push_back({Op::close, {}});
        _open = false;
    }
    return *this;
}

Path& Path::append(const Path& other)
{
    _elements.insert(_elements.end(), other._elements.begin(), other._elements.end());
    // Later calls continue from the appended path's last subpath, so its state is taken over.
    _open = other._open;
    return *this;
}

// Bounds the control points too, so the result encloses the curves but can be larger than the
// drawn shape.
Rect Path::controlBounds() const
{
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const Element& e : _elements) {
        // A close has no points; counting its zeros would stretch the bounds to the origin.
        const int n = e.op == Op::curve ? 3 : e.op == Op::close ? 0 : 1;
        for (int i = 0; i < n; ++i) {
            x0 = std::min(x0, e.p[i].x);
            y0 = std::min(y0, e.p[i].y);
            x1 = std::max(x1, e.p[i].x);
            y1 = std::max(y1, e.p[i].y);
        }
    }
    // Still inverted from the infinite starting values, so no point was seen.
    if (x1 < x0)
        return Rect();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Path Path::transformed(const AffineTransform& t) const
{
    Path out = *this;
    for (Element& e : out._elements)
        for (Point& p : e.p)
            p = t.apply(p);
    return out;
}

} // namespace ui
