#pragma once

#include <Contourkit/ContourkitExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>

#include <vector>

/// One sampled outline of a shape, in the shape's own space.
///
/// `params`, `xs` and `ys` have one entry per sample, in outline order; a
/// sample's parameter is the index of the control point it follows plus the
/// fraction towards the next (or, for rounded outlines, its arc length). A
/// closed outline does not repeat its first sample. `bounds` covers the
/// samples; `points` is the control polygon (each enabled control point
/// with its tangent ends), which the convexity and self-intersection tests
/// read. `matrix` is the matrix the contour was built under (it sets the
/// sampling density only).
class CK_EXPORT QVShapeContour {
public:
    QVShapeContour();
    explicit QVShapeContour(const CMTime& t);
    QVShapeContour(const QVShapeContour& other);
    QVShapeContour& operator=(const QVShapeContour& other);
    virtual ~QVShapeContour();

    std::size_t size() const { return xs.size(); }
    /// Empties the bounds and grows them by every sample in order.
    void recomputeBounds();
    void append(double parameter, double x, double y);

    CMTime time = kCMTimeZero;
    KWRect<double> bounds;
    KWMatrix44Tmpl<double> matrix;
    /// The render state's alternate-set flag when the contour was built.
    bool paramSetSelector = false;
    bool convex = false;
    bool selfIntersecting = false;
    /// True unless the outline's signed area is positive.
    bool counterClockwise = true;
    std::vector<double> params;
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<KWVector2<double>> points;
};
