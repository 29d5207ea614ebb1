/*
 * Implements the copying of a shape's evaluated channel values. Both the selective constructor and
 * the assignment run copyValues for the plain fields, then treat the matrix, contours and rebuild
 * flags each in their own way. Neither touches the drawn-part or polygon lists.
 */
#include <Contourkit/QVShapeRenderParams.h>

QVShapeRenderParams::QVShapeRenderParams() = default;

QVShapeRenderParams::QVShapeRenderParams(const QVShapeRenderParams& other, bool copyContours)
{
    copyValues(other);
    matrix = other.matrix;
    if (copyContours) {
        renderContour = other.renderContour;
        reparametrizedContour = other.reparametrizedContour;
        roundedContour = other.roundedContour;
    }
    // Raised even when the contours were copied, so the new set counts as needing a rebuild. The
    // other two rebuild flags are true as well: copyValues leaves them out, so they keep their
    // initial value.
    contourDirty = true;
}

QVShapeRenderParams& QVShapeRenderParams::operator=(const QVShapeRenderParams& other)
{
    if (this == &other)
        return *this;
    copyValues(other);
    // Taken from the source together with the contours below, so each flag still describes the
    // outline it arrives with.
    contourDirty = other.contourDirty;
    reparametrizedDirty = other.reparametrizedDirty;
    roundedDirty = other.roundedDirty;
    matrix = other.matrix;
    renderContour = other.renderContour;
    reparametrizedContour = other.reparametrizedContour;
    roundedContour = other.roundedContour;
    return *this;
}

QVShapeRenderParams::~QVShapeRenderParams() = default;

// Holds the one list of plain fields for both callers. A new value field must be added here, or
// they silently drop it, while the defaulted copy constructor still copies it.
void QVShapeRenderParams::copyValues(const QVShapeRenderParams& o)
{
    drawOutline = o.drawOutline;
    brushStroke = o.brushStroke;
    transformStroke = o.transformStroke;
    strokeWidth = o.strokeWidth;
    jointType = o.jointType;
    leftCap = o.leftCap;
    rightCap = o.rightCap;
    strokeMode = o.strokeMode;
    for (int i = 0; i < 3; ++i) {
        strokeColor[i] = o.strokeColor[i];
        fillColor[i] = o.fillColor[i];
    }
    strokeOpacity = o.strokeOpacity;
    strokeIn = o.strokeIn;
    strokeOut = o.strokeOut;
    strokeOffset = o.strokeOffset;
    arrowLength = o.arrowLength;
    arrowWidth = o.arrowWidth;
    strokeNatural = o.strokeNatural;
    shapeType = o.shapeType;
    fillEnabled = o.fillEnabled;
    fillMode = o.fillMode;
    fillOpacity = o.fillOpacity;
    subclassValue = o.subclassValue;
    closed = o.closed;
    interpolation = o.interpolation;
    antialias = o.antialias;
    roundness = o.roundness;
    roundnessDetail = o.roundnessDetail;
    ellipseCurvature = o.ellipseCurvature;
    ellipseRadiusX = o.ellipseRadiusX;
    ellipseRadiusY = o.ellipseRadiusY;
    preserveScale = o.preserveScale;
    softEdgeRadius = o.softEdgeRadius;
    softEdgeChanged = o.softEdgeChanged;
    fourCornerPinned = o.fourCornerPinned;
    isRect = o.isRect;
    scaleX = o.scaleX;
    scaleY = o.scaleY;
    shearX = o.shearX;
    shearY = o.shearY;
    animationHash = o.animationHash;
    time = o.time;
    timeOffset = o.timeOffset;
}
