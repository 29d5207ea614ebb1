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
