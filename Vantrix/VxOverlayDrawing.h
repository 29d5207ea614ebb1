#pragma once

// Immediate-mode drawing of interface overlays: object highlights, boxes,
// camera frustums and circles, and the matrix from local coordinates to
// window pixels.
//
// Every function draws into the calling thread's current context through
// Rasterine::GL, with the matrices, colour and pick names that are current;
// none keeps state. Main thread, inside the canvas's context.

#include <Vantrix/VantrixExport.h>

#include <kernwell/KernwellFwd.h>

/// A soft highlight along a closed outline of homogeneous window points
/// (x, y, z, w): a one-pixel line of `color` with a glow fading over ten
/// pixels outside and two inside. Leaves blending enabled with (source alpha,
/// one minus source alpha). An empty outline draws nothing.
VX_EXPORT void vxHighlightOutline(const KWArray<KWVector4<double>, KWArray_Traits<KWVector4<double>>>& points,
                                  const KWManagedColorTemplate<0>& color);

/// The edges of the box of half-extents (x, y, z) around the current origin,
/// each face a line loop (faces in the order +z, −z, −x, +x, +y, −y).
VX_EXPORT void vxDrawOutlineBox(double x, double y, double z);
/// The same box as one run of quads with a normal for each face (divided by
/// the half-extent of its axis; a half-extent of 0 counts as 1 there).
VX_EXPORT void vxDrawFilledBox(double x, double y, double z);

/// The frustum that opens along −z from `nearDistance` to `farDistance`:
/// half-width tan(angleOfView / 2) · distance, half-height that / aspect
/// (angle in degrees). Its two rectangles as line loops and the four lines
/// joining their corners.
VX_EXPORT void vxDrawOutlineFrustum(double angleOfView, double aspect, double nearDistance, double farDistance);
/// The same frustum as one run of six quads, without normals.
VX_EXPORT void vxDrawFilledFrustum(double angleOfView, double aspect, double nearDistance, double farDistance);

/// A circle of ceil(2π · detail) vertices starting at the top and running
/// counter-clockwise: filled as one polygon, stroked as one line loop.
VX_EXPORT void vxFillCircle(const KWVector2<double>& center, double radius, double detail);
VX_EXPORT void vxStrokeCircle(const KWVector2<double>& center, double radius, double detail);

/// The matrix from the current local coordinates to window pixels:
/// viewport · projection · model-view.
VX_EXPORT void vxLocalToDevice(KWMatrix44Tmpl<double>& out);

/// The angle between two vectors over all four components, negative when
/// the two-dimensional cross product a.x·b.y − a.y·b.x is positive.
VX_EXPORT double signedAngle(const KWVector4<double>& a, const KWVector4<double>& b);
