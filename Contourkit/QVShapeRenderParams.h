#pragma once

#include <Contourkit/ContourkitExport.h>
#include <Contourkit/QVShapeContour.h>
#include <Contourkit/QVShapeEdgePolygon.h>
#include <Contourkit/QVShapeReparametrizedContour.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <cstdint>
#include <vector>

/// The channel values of one shape evaluated for one render state, and the
/// flags saying which of the shape's cached outlines must be rebuilt.
///
/// A shape owns two sets (the alternate one, then the main one); channel
/// validation fills them and raises the flags, the geometry reads them and
/// lowers the flags as it rebuilds. The sentinels (−1, −1000) make the first
/// validation see a change. The three contour fields are filled only in the
/// working copy of one render: the outlines themselves live in the shape's
/// caches, which render threads share at several times at once.
///
/// Not locked by itself: readers and writers hold the owning shape's lock.
class CK_EXPORT QVShapeRenderParams {
public:
    QVShapeRenderParams();
    /// Copies everything: the value fields, the flags, the matrix, the
    /// contours, the drawn-part lists and the polygon lists.
    QVShapeRenderParams(const QVShapeRenderParams& other) = default;
    /// Copies every value field and the matrix; the contours too when
    /// `copyContours`. The drawn-part lists and polygon lists start empty.
    /// The contour flag is raised either way.
    QVShapeRenderParams(const QVShapeRenderParams& other, bool copyContours);
    /// Copies every value field (the flags included), the matrix and the
    /// three contours; the drawn-part lists and polygon lists stay.
    QVShapeRenderParams& operator=(const QVShapeRenderParams& other);
    virtual ~QVShapeRenderParams();

    /// Raises or lowers the three rebuild flags.
    void setDirty(bool dirty)
    {
        contourDirty = dirty;
        reparametrizedDirty = dirty;
        roundedDirty = dirty;
    }

    std::int32_t drawOutline = -1;
    bool brushStroke = false;
    bool transformStroke = false;
    double strokeWidth = -1000;
    std::int32_t jointType = -1;
    std::int32_t leftCap = -1;
    std::int32_t rightCap = -1;
    std::int32_t strokeMode = -1;
    double strokeColor[3] = {1, 1, 1};
    double strokeOpacity = 1;
    double strokeIn = 0;
    double strokeOut = 1;
    double strokeOffset = 0;
    double arrowLength = -1;
    double arrowWidth = -1;
    bool strokeNatural = false;
    std::int32_t shapeType = -1;
    std::int32_t fillEnabled = -1;
    std::int32_t fillMode = -1;
    double fillColor[3] = {1, 1, 1};
    double fillOpacity = 1;
    double subclassValue = 1;
    std::int32_t closed = 0;
    std::int32_t interpolation = -1;
    bool antialias = true;
    std::uint32_t roundness = 0;
    /// The roundness quality: the render state's while roundness is not 0,
    /// else 2.
    std::int32_t roundnessDetail = 1;
    double ellipseCurvature = 0;
    double ellipseRadiusX = 0;
    double ellipseRadiusY = 0;
    bool preserveScale = false;
    double softEdgeRadius = -1000;
    bool softEdgeChanged = true;
    bool fourCornerPinned = false;
    bool isRect = false;
    double scaleX = 1;
    double scaleY = 1;
    double shearX = 0;
    double shearY = 0;
    KWHash128 animationHash;
    std::vector<double> writeOnParams;
    std::vector<double> writeOnX;
    std::vector<double> writeOnY;
    QVShapeContour renderContour;
    QVShapeReparametrizedContour reparametrizedContour;
    QVShapeContour roundedContour;
    CMTime time = kCMTimeNegativeInfinity;
    CMTime timeOffset = kCMTimeNegativeInfinity;
    std::vector<QVShapeEdgePolygon> softEdgePolygons;
    std::vector<QVShapeEdgePolygon> outlinePolygons;
    std::vector<QVShapeEdgePolygon> antialiasBorderPolygons;
    std::vector<QVShapeEdgePolygon> antialiasFringePolygons;
    bool contourDirty = true;
    bool reparametrizedDirty = true;
    bool roundedDirty = true;
    KWMatrix44Tmpl<double> matrix;

private:
    void copyValues(const QVShapeRenderParams& other);
};
