/*
 * Offers small immediate-mode drawing helpers: colour, box, arc and a polyline path. They draw
 * with the current GL state and, apart from HKLoadColor, set no colour themselves.
 */
#include <handlewick/HKDrawing.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <cmath>

void HKLoadColor(const HKColor& color)
{
    // An unset colour leaves the current GL colour in force.
    if (!color.set)
        return;
    Rasterine::GL gl;
    gl.color4f(color.r, color.g, color.b, color.a);
}

void HKGLBox(double x1, double y1, double x2, double y2, bool filled)
{
    Rasterine::GL gl;
    gl.begin(filled ? Rasterine::GLenums::kQuads : Rasterine::GLenums::kLineLoop);
    gl.vertex2d(x1, y1);
    gl.vertex2d(x2, y1);
    gl.vertex2d(x2, y2);
    gl.vertex2d(x1, y2);
    gl.end();
}

void HKGLArcf(float x, float y, float rx, float ry, float start, float end, bool filled)
{
    constexpr double kTurn = 6.283185307179586;
    const double sweep = static_cast<double>(end) - start;
    // The segment count grows with the sweep, at 36 per full turn: 3 radians gives 17.19, rounded
    // up to 18. The minimum of 1 keeps the division below valid for an empty sweep.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / kTurn * 36)));
    Rasterine::GL gl;
    gl.begin(filled ? Rasterine::GLenums::kTriangleFan : Rasterine::GLenums::kLineStrip);
    // A filled arc starts its fan at the centre, which makes it a pie slice.
    if (filled)
        gl.vertex2d(x, y);
    for (int i = 0; i <= segments; ++i) {
        const double a = start + sweep * i / segments;
        gl.vertex2d(x + rx * std::cos(a), y + ry * std::sin(a));
    }
    gl.end();
}

void HKPath::moveTo(double x, double y)
{
    // A path holds a single run of points, so moving discards whatever was there, including the
    // closed flag.
    _points.clear();
    _closed = false;
    _points.push_back(Point{x, y});
}

void HKPath::lineTo(double x, double y) { _points.push_back(Point{x, y}); }

void HKPath::draw() const
{
    if (_points.size() < 2)
        return;
    Rasterine::GL gl;
    gl.begin(_closed ? Rasterine::GLenums::kLineLoop : Rasterine::GLenums::kLineStrip);
    for (const Point& p : _points)
        gl.vertex2d(p.x, p.y);
    gl.end();
}
