#pragma once

// GL numbers and a point helper the tracking canvas controls share.

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

namespace qvtrackinggl {

inline constexpr unsigned kLines = 0x0001;
inline constexpr unsigned kLineLoop = 0x0002;
inline constexpr unsigned kQuads = 0x0007;
inline constexpr unsigned kBlend = 0x0BE2;
inline constexpr unsigned kOne = 1;
inline constexpr unsigned kOneMinusSrcAlpha = 0x0303;
inline constexpr unsigned kSelect = 0x1C02;
inline constexpr unsigned kRender = 0x1C00;
inline constexpr unsigned kViewport = 0x0BA2;
inline constexpr unsigned kModelview = 0x1700;
inline constexpr unsigned kProjection = 0x1701;
inline constexpr unsigned kCurrentColor = 0x0B00;
inline constexpr unsigned kLineWidth = 0x0B21;
inline constexpr unsigned kLineStipple = 0x0B24;
inline constexpr unsigned kTexture2D = 0x0DE1;
inline constexpr unsigned kTextureRectangle = 0x84F5;
inline constexpr unsigned kDepthTest = 0x0B71;
inline constexpr unsigned kLighting = 0x0B50;
inline constexpr unsigned kCurrentBit = 0x00000001;
inline constexpr unsigned kLineBit = 0x00000004;
inline constexpr unsigned kEnableBit = 0x00002000;
inline constexpr unsigned kColorBufferBit = 0x00004000;

/// The state the controls' flat marks draw with: no texturing, lighting or
/// depth test left on by what the canvas drew before (inside a saved
/// enable state).
template <class GL>
void plainDrawingState(GL& gl)
{
    gl.disable(kTexture2D);
    gl.disable(kTextureRectangle);
    gl.disable(kDepthTest);
    gl.disable(kLighting);
    gl.disable(0x0B44); // cull face
    gl.disable(0x0BC0); // alpha test
    gl.disable(0x0B90); // stencil test
    gl.useProgram(0);
}

/// Runs body with the projection set to the view's pixels (0..w, 0..h)
/// and an identity model-view, whatever the canvas had set; both restored.
template <class GL, class Body>
void inViewPixels(GL& gl, int w, int h, Body body)
{
    gl.matrixMode(kProjection);
    gl.pushMatrix();
    gl.loadIdentity();
    gl.ortho(0.0, w > 0 ? w : 1, 0.0, h > 0 ? h : 1, -1000.0, 1000.0);
    gl.matrixMode(kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    body();
    gl.matrixMode(kProjection);
    gl.popMatrix();
    gl.matrixMode(kModelview);
    gl.popMatrix();
}

/// (x, y, 0) through m, divided by its fourth component.
inline KWVector2<double> through(const KWMatrix44Tmpl<double>& m, double x, double y)
{
    const KWVector3<double> p = m.transform(KWVector3<double>(x, y, 0.0));
    return KWVector2<double>(p.x, p.y);
}

/// The point of the plane z = 0 that m takes to (fx, fy): m restricted to
/// that plane is a plane projective map (its columns x, y and w), inverted
/// here. False when the map is singular or the point lies at infinity.
inline bool fromPlane(const KWMatrix44Tmpl<double>& m, double fx, double fy, double& x, double& y)
{
    const double a = m(0, 0), b = m(0, 1), c = m(0, 3);
    const double d = m(1, 0), e = m(1, 1), f = m(1, 3);
    const double g = m(3, 0), h = m(3, 1), i = m(3, 3);
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (!(det > 1e-12 || det < -1e-12))
        return false;
    const double px = (e * i - f * h) * fx + (c * h - b * i) * fy + (b * f - c * e);
    const double py = (f * g - d * i) * fx + (a * i - c * g) * fy + (c * d - a * f);
    const double pw = (d * h - e * g) * fx + (b * g - a * h) * fy + (a * e - b * d);
    if (!(pw > 1e-12 || pw < -1e-12))
        return false;
    x = px / pw;
    y = py / pw;
    return x - x == 0.0 && y - y == 0.0;
}

} // namespace qvtrackinggl
