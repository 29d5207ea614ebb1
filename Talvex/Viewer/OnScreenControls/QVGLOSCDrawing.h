#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>

#include <optional>
#include <utility>
#include <vector>

/// An RGBA colour for canvas lines.
struct QVOSCColor {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

/// The onscreen controls' default line colour (white) and shadow colour
/// (opaque black), the widget kit's shared canvas colours.
QV_EXPORT QVOSCColor QVOSCDefaultLineColor();
QV_EXPORT QVOSCColor QVOSCShadowColor();

/// One line segment of an outline.
using QVOSCSegment = std::pair<KWVector2<double>, KWVector2<double>>;

/// The outline of the rectangle with corners (x1, y1) and (x2, y2) as one
/// closed line strip at the scaled line width (no colour is set).
QV_EXPORT void QVGLLineRect(double x1, double y1, double x2, double y2);

/// Smooth blended segments at the current line width times the backing
/// scale: first in the shadow colour offset by (+1.5, −1.5), then in color
/// (none: the default line colour) offset by (+0.5, −0.5).
QV_EXPORT void QVGLOSCLines(const std::vector<QVOSCSegment>& segments, const std::optional<QVOSCColor>& color);

/// One anti-aliased line from (x0, y0) to (x1, y1) in color (none: the
/// default line colour), at the current line width times the backing scale;
/// the GL state is restored afterwards. The two trailing numbers are taken
/// and ignored.
QV_EXPORT void QVGLSmoothLine(double x0, double y0, double x1, double y1, const std::optional<QVOSCColor>& color,
                              double ignored1 = 1.0, double ignored2 = 1.0);

/// Multiplies the current line width, read as a whole number, by the
/// backing scale. It pushes nothing, so calls compound: use it inside a
/// push of the line attributes.
QV_EXPORT void scaleLineWidthByBackingScale();

/// The points of an arc about (x, y) with radii rx, ry from start to end
/// (radians; an end before the start goes round once more): one every 0.1
/// radian while below the end, then the end. Angles and their cosines and
/// sines are taken in single precision.
QV_EXPORT std::vector<KWVector2<double>> QVGLArcPoints(double x, double y, double rx, double ry, double start,
                                                       double end);
/// The 63 points of a full ellipse, one every 0.1 radian from 0.
QV_EXPORT std::vector<KWVector2<double>> QVGLCirclePoints(double x, double y, double rx, double ry);

/// An ellipse outline (one line loop of 63 points).
QV_EXPORT void QVGLCircle(double x, double y, double rx, double ry);
/// An arc as one line strip.
QV_EXPORT void QVGLArc(double x, double y, double rx, double ry, double start, double end);
/// A filled sector: a triangle fan from the centre through the arc.
QV_EXPORT void QVGLArcf(double x, double y, double rx, double ry, double start, double end);
/// An arc as a chain of smooth lines.
QV_EXPORT void QVGLSmoothArc(double x, double y, double rx, double ry, double start, double end,
                             const std::optional<QVOSCColor>& color);
/// An arc mapped through matrix (with the homogeneous divide) and shifted
/// by (ox, oy), as one batch of smooth lines at the current width.
QV_EXPORT void QVGLTransformedSmoothArc(const KWMatrix44Tmpl<double>& matrix, double x, double y, double ox,
                                        double oy, double rx, double ry, double start, double end,
                                        const std::optional<QVOSCColor>& color);
/// A closed chain of smooth lines round the ellipse.
QV_EXPORT void QVGLSmoothCircle(double x, double y, double rx, double ry, const std::optional<QVOSCColor>& color);
/// One canvas line: its shadow offset by (+1.5, −1.5), then the line offset
/// by (+0.5, −0.5). Null colours take the defaults.
QV_EXPORT void QVGLOSCLine(double x1, double y1, double x2, double y2, const std::optional<QVOSCColor>& color,
                           const std::optional<QVOSCColor>& shadow);

/// floor(v + 0.5 + 1e-7): the whole pixel a canvas outline corner goes to.
QV_EXPORT double QVOSCRoundToPixel(double v);
