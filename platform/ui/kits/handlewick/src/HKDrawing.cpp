#include <handlewick/HKDrawing.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

void HKLoadColor(const HKColor& color)
{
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

void HKPath::moveTo(double x, double y)
{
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
