#pragma once

#include <Contourkit/ContourkitExport.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector4.h>

/// The quadrilateral that outlines, soft edges and anti-aliasing borders are
/// made of: an inner edge p0 → p1 and an outer edge p3 → p2, in homogeneous
/// points (the drawn position is x/w, y/w).
class CK_EXPORT QVShapeEdgePolygon {
public:
    /// Replaces each point by matrix · point.
    void transformPoints(const KWMatrix44Tmpl<double>& matrix);
    /// False exactly when p2 equals p3 and p0 equals p1 (all four
    /// components within 1e-7).
    bool isValid() const;
    /// Whether the loop p0, p1, p2, p3 runs counter-clockwise (positive
    /// signed area after the divide); true when a point has w ≤ 0.
    bool checkWindingOrder() const;

    KWVector4<double> p0;
    KWVector4<double> p1;
    KWVector4<double> p2;
    KWVector4<double> p3;
    bool connected = false;
    bool negativeSide = false;
    bool roundConnection = false;
    bool endFringe = false;
    bool sharpInnerTurn = false;
};
