/*
 * Holds the drawing and pointer conversion shared by the gizmos. The shape helpers send vertices
 * in whatever space is current, while filmPointOfEvent and filmPerPixel use a space's film-to-view
 * matrix to relate pixels to film units. Colour and blending are skipped in selection passes.
 */
#include "HKGizmoDrawing.h"

#include <handlewick/HKOnScreenControl.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <cmath>
#include <numbers>

namespace HKGizmo {

namespace GLenums = Rasterine::GLenums;

const float kAxisColours[3][4] = {{0.9f, 0.25f, 0.25f, 1.0f}, {0.3f, 0.85f, 0.3f, 1.0f}, {0.3f, 0.5f, 1.0f, 1.0f}};

void colour(const float c[4], bool active)
{
    if (HKIsSelecting())
        return;
    Rasterine::GL gl;
    if (active)
        gl.color4f(1.0f, 0.85f, 0.2f, 1.0f);
    else
        gl.color4f(c[0], c[1], c[2], c[3]);
}

SeeThroughParts::SeeThroughParts()
{
    if (HKIsSelecting())
        return;
    Rasterine::GL gl;
    gl.pushAttrib(GLenums::kColorBufferBit);
    gl.enable(GLenums::kBlend);
    gl.blendFunc(GLenums::kSrcAlpha, GLenums::kOneMinusSrcAlpha);
    _saved = true;
}

SeeThroughParts::~SeeThroughParts()
{
    // Pops only if the constructor pushed, which keeps the attribute stack balanced even when the
    // selection state changes in between.
    if (_saved)
        Rasterine::GL().popAttrib();
}

void viewCircle(double x, double y, double radius, bool filled, int steps)
{
    Rasterine::GL gl;
    gl.begin(filled ? GLenums::kPolygon : GLenums::kLineLoop);
    for (int i = 0; i < steps; ++i) {
        // The last step stops short of a full turn, since the primitive closes itself.
        const double a = 2 * std::numbers::pi * i / steps;
        gl.vertex2d(x + radius * std::cos(a), y + radius * std::sin(a));
    }
    gl.end();
}

void worldRing(const HKTransformFrame& info, const KWVector3<double>& u, const KWVector3<double>& w, double radius,
               int steps)
{
    Rasterine::GL gl;
    KWVector2<double> centre;
    info.toView(info.centre, centre);
    gl.begin(GLenums::kLineLoop);
    for (int i = 0; i < steps; ++i) {
        const double a = 2 * std::numbers::pi * i / steps;
        const KWVector3<double> p = info.centre + (u * std::cos(a) + w * std::sin(a)) * radius;
        KWVector2<double> v;
        // A point that cannot be projected is replaced by the projected centre, so the loop keeps
        // its vertex count.
        if (!info.toView(p, v))
            v = centre;
        gl.vertex2d(v.x, v.y);
    }
    gl.end();
}

bool filmPointOfEvent(HKDrawingSpace* space, const ui::Event& e, double& x, double& y)
{
    if (!space)
        return false;
    double m[16];
    space->filmToViewGLMatrix(m);
    double vx = 0, vy = 0;
    space->eventToViewPixels(e, vx, vy);
    // The film plane's affine part (column-major): v = A·f + t.
    const double a = m[0], b = m[4], c = m[1], d = m[5], det = a * d - b * c;
    // A determinant near zero means the film plane is seen edge-on or collapsed, and no single
    // film point matches the pointer.
    if (std::abs(det) < 1e-12)
        return false;
    const double rx = vx - m[12], ry = vy - m[13];
    // Solves the 2x2 system by Cramer's rule. With scale 2 and offset (10, 20), view point (30,
    // 60) gives rx 20, ry 40 and det 4, hence film point (10, 20).
    x = (d * rx - b * ry) / det;
    y = (a * ry - c * rx) / det;
    return true;
}

double filmPerPixel(HKDrawingSpace* space)
{
    if (!space)
        return 1.0;
    double m[16];
    space->filmToViewGLMatrix(m);
    // Length in pixels of one film unit along x, so rotation does not matter; a length of 2 gives
    // 0.5 film units per pixel.
    const double s = std::hypot(m[0], m[1]);
    return s > 1e-12 ? 1.0 / s : 1.0;
}

void square(double x, double y, double half)
{
    Rasterine::GL gl;
    gl.begin(GLenums::kQuads);
    gl.vertex2d(x - half, y - half);
    gl.vertex2d(x + half, y - half);
    gl.vertex2d(x + half, y + half);
    gl.vertex2d(x - half, y + half);
    gl.end();
}

KWVector3<double> unit(const KWVector3<double>& v)
{
    // Near-zero vectors give zero instead of a division that would blow up.
    const double l = v.length();
    return l > 1e-12 ? v / l : KWVector3<double>();
}

} // namespace HKGizmo
