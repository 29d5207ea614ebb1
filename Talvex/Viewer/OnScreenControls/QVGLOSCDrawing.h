#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWVector2.h>

#include <optional>
#include <utility>
#include <vector>

/// An RGBA colour for canvas lines.
struct QVOSCColor {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

/// The onscreen controls' default line colour (white) and shadow colour
/// (black at half opacity).
QV_EXPORT QVOSCColor QVOSCDefaultLineColor();
QV_EXPORT QVOSCColor QVOSCShadowColor();

/// One line segment of an outline.
using QVOSCSegment = std::pair<KWVector2<double>, KWVector2<double>>;

/// The outline of the rectangle with corners (x1, y1) and (x2, y2) as one
/// closed line strip; the line width is multiplied by the backing scale
/// for the call.
QV_EXPORT void QVGLLineRect(double x1, double y1, double x2, double y2);

/// Smooth blended segments at the current line width times the backing
/// scale: first in the shadow colour offset by (+1.5, −1.5), then in color
/// (none: the default line colour) offset by (+0.5, −0.5).
QV_EXPORT void QVGLOSCLines(const std::vector<QVOSCSegment>& segments, const std::optional<QVOSCColor>& color);

/// One anti-aliased line from (x0, y0) to (x1, y1) in color (none: the
/// default line colour), at the current line width times the backing scale
/// (and the two width factors); the GL state is restored afterwards.
QV_EXPORT void QVGLSmoothLine(double x0, double y0, double x1, double y1, const std::optional<QVOSCColor>& color,
                              double widthScale1 = 1.0, double widthScale2 = 1.0);

/// floor(v + 0.5 + 1e-7): the whole pixel a canvas outline corner goes to.
QV_EXPORT double QVOSCRoundToPixel(double v);
