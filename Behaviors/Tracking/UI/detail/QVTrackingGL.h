#pragma once

// GL numbers and a point helper the tracking canvas controls share.

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <rasterine/GLConstants.h>

namespace qvtrackinggl {

inline constexpr unsigned kLines = Rasterine::GLenums::kLines;
inline constexpr unsigned kLineLoop = Rasterine::GLenums::kLineLoop;
inline constexpr unsigned kQuads = Rasterine::GLenums::kQuads;
inline constexpr unsigned kBlend = Rasterine::GLenums::kBlend;
inline constexpr unsigned kOne = Rasterine::GLenums::kOne;
inline constexpr unsigned kOneMinusSrcAlpha = Rasterine::GLenums::kOneMinusSrcAlpha;
inline constexpr unsigned kSelect = Rasterine::GLenums::kSelect;
inline constexpr unsigned kRender = Rasterine::GLenums::kRender;
inline constexpr unsigned kViewport = Rasterine::GLenums::kViewport;
inline constexpr unsigned kModelview = Rasterine::GLenums::kModelview;
inline constexpr unsigned kProjection = Rasterine::GLenums::kProjection;
inline constexpr unsigned kCurrentColor = Rasterine::GLenums::kCurrentColor;
inline constexpr unsigned kLineWidth = Rasterine::GLenums::kLineWidth;
inline constexpr unsigned kLineStipple = Rasterine::GLenums::kLineStipple;
inline constexpr unsigned kTexture2D = Rasterine::GLenums::kTexture2D;
inline constexpr unsigned kTextureRectangle = Rasterine::GLenums::kTextureRectangle;
inline constexpr unsigned kDepthTest = Rasterine::GLenums::kDepthTest;
inline constexpr unsigned kLighting = Rasterine::GLenums::kLighting;
inline constexpr unsigned kCurrentBit = Rasterine::GLenums::kCurrentBit;
inline constexpr unsigned kLineBit = Rasterine::GLenums::kLineBit;
inline constexpr unsigned kEnableBit = Rasterine::GLenums::kEnableBit;
inline constexpr unsigned kColorBufferBit = Rasterine::GLenums::kColorBufferBit;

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
    gl.disable(Rasterine::GLenums::kCullFace);
    gl.disable(Rasterine::GLenums::kAlphaTest);
    gl.disable(Rasterine::GLenums::kStencilTest);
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
