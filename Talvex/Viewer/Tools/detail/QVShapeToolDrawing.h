#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWVector2.h>
#include <ui/Color.h>

#include <vector>

class QVShapeTool;

/// The rubber bands the box-drawing shape tools draw over the canvas (in
/// film space, or in the target's plane for local-space boxes).
namespace QVShapeToolDrawing {

/// The points of the superellipse band about centre with radii (rx, ry):
/// from angle 2π down in one-degree steps while the angle is not negative,
/// in single precision.
QV_EXPORT std::vector<KWVector2<float>> ellipseBandPoints(const KWVector2<double>& centre, double rx, double ry,
                                                double curvature);

/// The rectangle band: the fill (shapes only, when the fill preference is
/// on) of the rounded polygon or of the box, the polygon's outline, then
/// the box's four edges, in colour.
void drawRectangleBand(QVShapeTool& tool, double left, double top, double right, double bottom,
                       const std::vector<KWVector2<double>>& polygon, const ui::Color& colour);

/// The ellipse band over the box of the two corners: the box's edges, the
/// fill (shapes only, fill preference on) and the outline of the points.
void drawEllipseBand(QVShapeTool& tool, const KWVector2<double>& topLeft, const KWVector2<double>& bottomRight,
                     double curvature, const ui::Color& colour);

} // namespace QVShapeToolDrawing
