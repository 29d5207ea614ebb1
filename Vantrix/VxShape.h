#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWVector2.h>
#include <kernwell/KWWorkingColorVector.h>

#include <vector>

class NBGLNode;

/// A path of straight segments in output pixels, filled as one polygon
/// (non-zero winding) into a drawing node. Only what flat polygons need.
class VX_EXPORT VxShape {
public:
    /// Starts a new contour at p.
    void moveTo(const KWVector2<double>& p);
    /// Continues the current contour to p (a first point without a moveTo
    /// starts the contour).
    void lineTo(const KWVector2<double>& p);
    bool isEmpty() const { return _points.empty(); }
    const std::vector<KWVector2<double>>& points() const { return _points; }

    /// Draws the path as one polygon in `color` (straight alpha; drawn
    /// premultiplied) into `node`. Nothing for fewer than three points.
    void fill(NBGLNode& node, const KWWorkingColorVector& color) const;

private:
    std::vector<KWVector2<double>> _points;
};
