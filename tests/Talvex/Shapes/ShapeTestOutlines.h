#pragma once

// Outlines built by hand for the tessellator's tests: closed paths of
// straight and quadratic segments.

#include <Talvex/Shapes/QVQuadraticPath.h>

#include <initializer_list>
#include <vector>

namespace shapetest {

using V2 = KWVector2<float>;

/// One outline step: to `to`, through `control` when `curve` is set.
struct Step {
    V2 to;
    bool curve = false;
    V2 control;
};

inline Step lineTo(float x, float y)
{
    return Step{V2(x, y), false, V2()};
}
inline Step quadTo(float cx, float cy, float x, float y)
{
    return Step{V2(x, y), true, V2(cx, cy)};
}

/// A closed path from `start` through the steps; a closing line is added
/// when the last step does not end at the start.
inline QVQuadraticPath* makePath(V2 start, std::initializer_list<Step> steps)
{
    auto* path = new QVQuadraticPath();
    V2 at = start;
    for (const Step& s : steps) {
        path->append(s.curve ? QVQuadraticSegment::quadratic(at, s.control, s.to) : QVQuadraticSegment::line(at, s.to));
        at = s.to;
    }
    if (at != start)
        path->append(QVQuadraticSegment::line(at, start));
    return path;
}

/// The axis-aligned square from (x, y) to (x + size, y + size).
inline QVQuadraticPath* square(float x, float y, float size)
{
    return makePath({x, y}, {lineTo(x + size, y), lineTo(x + size, y + size), lineTo(x, y + size)});
}

} // namespace shapetest

#include <Talvex/Shapes/QVVectorShape.h>

#include <cmath>

namespace shapetest {

/// A closed ring of 8 quadratics through the points at every 45° of the
/// circle of radius r about (cx, cy), the controls where the tangents meet;
/// every coordinate on the 1/64 grid of font outlines.
inline QVQuadraticPath* ring(float cx, float cy, float r)
{
    auto grid = [](double v) { return static_cast<float>(std::round(v * 64) / 64); };
    auto at = [&](double radius, double angle) {
        return V2(grid(cx + radius * std::cos(angle)), grid(cy + radius * std::sin(angle)));
    };
    auto* path = new QVQuadraticPath();
    const double step = M_PI / 4;
    const double reach = r / std::cos(step / 2);
    for (int k = 0; k < 8; ++k)
        path->append(QVQuadraticSegment::quadratic(at(r, k * step), at(reach, (k + 0.5) * step), at(r, (k + 1) % 8 * step)));
    return path;
}

/// A glyph-like "O": an outer ring and a hole.
inline void addO(QVVectorShape& shape, float cx = 0, float cy = 0, float scale = 1)
{
    shape.addPath(ring(cx, cy, 10 * scale));
    shape.addPath(ring(cx + 0.5f * scale, cy, 6 * scale));
}

/// A glyph-like "S" of quadratics and two straight cuts.
inline void addS(QVVectorShape& shape, float ox = 0, float oy = 0, float scale = 1)
{
    auto p = [&](float x, float y) { return V2(ox + x * scale, oy + y * scale); };
    auto q = [&](float cx, float cy, float x, float y) {
        const V2 c = p(cx, cy), e = p(x, y);
        return quadTo(c.x, c.y, e.x, e.y);
    };
    auto l = [&](float x, float y) {
        const V2 e = p(x, y);
        return lineTo(e.x, e.y);
    };
    shape.addPath(makePath(p(1, 3), {q(5, -1, 9, 3), q(11, 7, 6, 10.5f), q(3, 11.5f, 3, 14), q(3, 16, 6, 16),
                                     q(8, 16, 9, 14.5f), l(10.5f, 15.5f), q(9, 19, 6, 19), q(1, 19, 1, 14.5f),
                                     q(1, 10, 5.5f, 8.5f), q(8, 7.5f, 8, 5), q(8, 2, 5, 2), q(3, 2, 2, 4),
                                     l(1, 3)}));
}

/// A loop that crosses itself: two straight strokes crossing at (10, 5),
/// closed by two curves into a figure of eight.
inline void addLoop(QVVectorShape& shape, float ox = 0, float oy = 0)
{
    shape.addPath(makePath({ox, oy}, {lineTo(ox + 20, oy + 10), quadTo(ox + 26, oy + 5, ox + 20, oy),
                                      lineTo(ox, oy + 10), quadTo(ox - 6, oy + 5, ox, oy)}));
}

} // namespace shapetest
