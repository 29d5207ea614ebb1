#pragma once

#include <Contourkit/ContourkitExport.h>
#include <Contourkit/QVShapeContour.h>
#include <Contourkit/QVShapeOnScreenSelection.h>
#include <Contourkit/QVShapeRenderParams.h>
#include <Contourkit/QVShapeRenderState.h>
#include <Contourkit/QVShapeReparametrizedContour.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class KWSerializerWriteStream;
class QVChannel;
class QVChannel2D;
class QVChannel2DOverRange;
class QVChannelBase;
class QVChannelBool;
class QVChannelButton;
class QVChannelColorNoAlpha;
class QVChannelDiscreteColor;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelFolder;
class QVChannelGradientPositioned;
class QVGradientGroupShader;
class QVChannelPercent;
class QVChannelPercentOverRange;
class QVChannelPosition;
class QVChannelShape;
class QVChannelText;
class QVChannelUint32;
class NBGLNode;
class NBNode;
class NBRenderer;
template <class T>
class NBRef;
class QVShapeEdgePolygon;
struct QVShapeVertexArrayData;
namespace Rasterine {
class GL;
}

/// A shape: a closed or open outline of animatable control points, drawn
/// with a fill, an outline (stroke) and a soft edge, or used as a mask.
///
/// The shape is not a scene node: it owns a folder of channels ("Shape
/// Root", channel 155) that it hangs under a folder its owner gives, and its
/// owner (the core's shape object) derives from it and overrides its hooks.
///
/// Outlines. The shape keeps three caches of sampled outlines, most recently
/// used first: contours (20 entries, keyed by time, matrix and parameter
/// set), re-parametrised contours (20, keyed by time and parameter set) and
/// roundness contours (10, keyed by time, matrix and parameter set). Each
/// render-parameter set carries three rebuild flags; a raised flag empties
/// its cache at the next lookup. Render threads draw one shape at several
/// times at once, so they share these entries: a caller holds the shape's
/// lock for as long as it reads a returned contour. Samples are always in
/// the shape's own space; a matrix sets only the density and the lengths.
///
/// Threads. Edits run on the main thread; structural edits (adding and
/// deleting points, reversing) and every contour build hold the shape's
/// recursive lock, and so does channel validation, so render threads may
/// validate and query a shape while the main thread edits it. Only the main
/// thread keeps the curve channel's own open or closed state in step with
/// "Shape Closed" (closeCurve, openCurve, syncCurveClosed); outline builders
/// take the closed flag from the parameter set.
class CK_EXPORT QVShape {
public:
    // Channel identifiers within the shape's tree.
    static constexpr std::uint32_t kRootID = 155;
    static constexpr std::uint32_t kCurveID = 117;
    static constexpr std::uint32_t kInterpolationID = 100;
    static constexpr std::uint32_t kClosedID = 116;
    static constexpr std::uint32_t kRoundnessID = 144;
    static constexpr std::uint32_t kPreserveScaleID = 152;
    static constexpr std::uint32_t kInitialPositionID = 129;
    static constexpr std::uint32_t kPixelAspectRatioID = 153;
    static constexpr std::uint32_t kFillFolderID = 113;
    static constexpr std::uint32_t kFillModeID = 114;
    static constexpr std::uint32_t kFillColorID = 111;
    static constexpr std::uint32_t kFillOpacityID = 141;
    static constexpr std::uint32_t kGradientID = 104;
    static constexpr std::uint32_t kStrokeFolderID = 108;
    static constexpr std::uint32_t kStrokeModeID = 139;
    static constexpr std::uint32_t kStrokeColorID = 107;
    static constexpr std::uint32_t kStrokeOpacityID = 142;
    static constexpr std::uint32_t kStrokeWidthID = 105;
    static constexpr std::uint32_t kTransformStrokeID = 123;
    static constexpr std::uint32_t kStrokeJointID = 112;
    static constexpr std::uint32_t kLeftCapID = 119;
    static constexpr std::uint32_t kRightCapID = 134;
    static constexpr std::uint32_t kArrowLengthID = 132;
    static constexpr std::uint32_t kArrowWidthID = 133;
    static constexpr std::uint32_t kShapeTypeID = 106;
    static constexpr std::uint32_t kStrokeInID = 126;
    static constexpr std::uint32_t kStrokeOutID = 127;
    static constexpr std::uint32_t kStrokeCompletionID = 135;
    static constexpr std::uint32_t kStrokeNaturalID = 128;
    static constexpr std::uint32_t kStrokeOffsetID = 131;
    static constexpr std::uint32_t kPressureID = 136;
    static constexpr std::uint32_t kTiltID = 137;
    static constexpr std::uint32_t kPenSpeedID = 138;
    static constexpr std::uint32_t kSoftEdgeRadiusID = 102;
    static constexpr std::uint32_t kSoftEdgeFalloffID = 158;
    static constexpr std::uint32_t kSoftEdgeKernelID = 162;
    static constexpr std::uint32_t kEllipseCurvatureID = 159;
    static constexpr std::uint32_t kEllipseRadiusID = 160;
    static constexpr std::uint32_t kConvertToBezierID = 161;
    static constexpr std::uint32_t kIsMaskID = 154;
    static constexpr std::uint32_t kMaskBlendModeID = 103;
    static constexpr std::uint32_t kInvertMaskID = 115;
    static constexpr std::uint32_t kInitialScaleXID = 120;
    static constexpr std::uint32_t kInitialScaleYID = 121;
    static constexpr std::uint32_t kUseOldBSplineID = 130;
    static constexpr std::uint32_t kUseOldAntialiasingID = 145;
    static constexpr std::uint32_t kMaskColorID = 143;
    static constexpr std::uint32_t kDrawingCompletedID = 157;
    static constexpr std::uint32_t kIdentifierID = 163;
    static constexpr std::uint32_t kDisableAntialiasingID = 164;
    static constexpr std::uint32_t kBoxTopLeftID = 146;
    static constexpr std::uint32_t kBoxTopRightID = 147;
    static constexpr std::uint32_t kBoxBottomLeftID = 148;
    static constexpr std::uint32_t kBoxBottomRightID = 149;
    static constexpr std::uint32_t kBoxRotationID = 150;
    static constexpr std::uint32_t kBoxPivotID = 151;

    // Values of "Shape Interpolation Mode".
    static constexpr std::int32_t kLinear = 0;
    static constexpr std::int32_t kBezier = 1;
    static constexpr std::int32_t kBSpline = 2;
    static constexpr std::int32_t kEllipse = 4;
    static constexpr std::int32_t kRectangle = 5;

    // Cache limits.
    static constexpr std::size_t kContourCacheSize = 20;
    static constexpr std::size_t kReparametrizedCacheSize = 20;
    static constexpr std::size_t kRoundnessCacheSize = 10;
    /// Sample budget of every outline (a larger scale raises the step).
    static constexpr std::size_t kMaxSamples = std::size_t(1) << 20;
    /// κ of the four-point Bézier ellipse.
    static constexpr double kKappa = 0.5522847496666666;

    /// The shape's channels under `parent` (none when null).
    explicit QVShape(QVChannelFolder* parent);
    /// A copy of `source` whose channels hang under `parent`.
    QVShape(const QVShape& source, QVChannelFolder* parent);
    QVShape& operator=(const QVShape& other);
    virtual ~QVShape();

    /// A new shape copied from this one into no folder.
    virtual QVShape* clone() const;

    KWRecursiveMutex& getLock() const { return _lock; }

    // --- Channels ----------------------------------------------------------------

    QVChannelFolder* getRootFolder() const { return _root; }
    QVChannelShape* getCurve() const { return _curve; }
    QVChannelEnum* getInterpolationChannel() const { return _interpolation; }
    QVChannelBool* getClosedChannel() const { return _closed; }
    QVChannelUint32* getRoundnessChannel() const { return _roundness; }
    QVChannelFolder* getFillFolder() const { return _fillFolder; }
    QVChannelFolder* getStrokeFolder() const { return _strokeFolder; }
    QVChannelEnum* getStrokeModeChannel() const { return _strokeMode; }
    QVChannelUint32* getStrokeWidthChannel() const { return _strokeWidth; }
    QVChannelPercent* getStrokeInChannel() const { return _strokeIn; }
    QVChannelPercent* getStrokeOutChannel() const { return _strokeOut; }
    QVChannelBool* getStrokeNaturalChannel() const { return _strokeNatural; }
    QVChannelDouble* getStrokeOffsetChannel() const { return _strokeOffset; }
    QVChannelPercentOverRange* getStrokeCompletionChannel() const { return _strokeCompletion; }
    QVChannelDouble* getSoftEdgeRadiusChannel() const { return _softEdgeRadius; }
    QVChannelPercent* getEllipseCurvatureChannel() const { return _ellipseCurvature; }
    QVChannel2D* getEllipseRadiusChannel() const { return _ellipseRadius; }
    QVChannelBool* getIsMaskChannel() const { return _isMask; }
    QVChannelEnum* getMaskBlendModeChannel() const { return _maskBlendMode; }
    QVChannelBool* getInvertMaskChannel() const { return _invertMask; }
    QVChannelBool* getDrawingCompletedChannel() const { return _drawingCompleted; }
    QVChannelColorNoAlpha* getFillColorChannel() const { return _fillColor; }
    QVChannelPercent* getFillOpacityChannel() const { return _fillOpacity; }
    QVChannelEnum* getFillModeChannel() const { return _fillMode; }
    QVChannelGradientPositioned* getGradientChannel() const { return _gradient; }
    QVChannelColorNoAlpha* getStrokeColorChannel() const { return _strokeColor; }
    QVChannelPercent* getStrokeOpacityChannel() const { return _strokeOpacity; }
    QVChannelBool* getUseOldBSplineChannel() const { return _useOldBSpline; }
    QVChannelPosition* getBoxChannel(std::uint32_t id) const;
    QVChannelDouble* getBoxRotationChannel() const { return _boxRotation; }
    /// The channel of the tree with that identifier (any depth), or null.
    QVChannelBase* getChannel(std::uint32_t id) const;

    // --- Render parameters -----------------------------------------------------------

    QVShapeRenderParams& getAlternateRenderParams() const { return *_alternateParams; }
    QVShapeRenderParams& getMainRenderParams() const { return *_mainParams; }
    /// The alternate set for a state whose alternate-set flag is on, else
    /// the main one.
    QVShapeRenderParams& getCurrentRenderParams(const QVShapeRenderState& state) const;

    /// Compares the channels at the state's time with the set, stores what
    /// changed when `store`, raises the set's rebuild flags and rebuilds the
    /// contour when its flag is up. Takes the shape's lock.
    virtual void validateChannels(const QVShapeRenderState& state, QVShapeRenderParams& params, bool update,
                                  bool store);
    /// Sets all three rebuild flags of both sets to `dirty` (under the lock
    /// when `lock`).
    void setDirty(bool dirty, bool lock);

    // --- Owner hooks -------------------------------------------------------------------

    virtual void didAddVertex(const QVVertex2D& vertex);
    virtual void didDeleteSelected(const std::vector<QVShapeOnScreenSelection>& selection);
    virtual void didDeleteAll();
    virtual void updateBehaviorsForVertex(const QVVertex2D& vertex);
    virtual bool hasShapeBehaviors() const;
    virtual bool hasWriteOnBehavior() const;
    virtual double getPixelAspectRatio() const;
    virtual void getScale(const QVShapeRenderState& state, double& x, double& y) const;
    virtual void getShear(const QVShapeRenderState& state, double& x, double& y) const;
    virtual void setShapeTranslation(const CMTime& t, double x, double y);
    virtual bool usesIntrinsicTransforms() const;
    virtual KWMatrix44Tmpl<double> getIntrinsicTransform(const CMTime& t) const;
    /// The owner's own position and rotation, for shapes whose owner moves
    /// them (nothing, zero or false here).
    virtual void offsetIntrinsicPosition(const CMTime& t, double dx, double dy);
    /// Writes the position to each non-null output.
    virtual void getIntrinsicPosition(const CMTime& t, double* x, double* y) const;
    virtual void setIntrinsicRotation(const CMTime& t, double angle);
    /// Writes the rotation to the output when there is one to tell.
    virtual void getIntrinsicRotation(const CMTime& t, double* angle) const;
    virtual bool intrinsicRotationHasKeypoints() const;
    virtual bool intrinsicTranslationHasKeypoints() const;

    // --- Mask switch -----------------------------------------------------------------------

    void setIsMask();
    void clearIsMask();
    bool isMask() const;

    // --- Queries -----------------------------------------------------------------------

    /// The interpolation at time zero is 4 (ellipse) or 5 (rectangle).
    bool isGeometricShape() const;
    /// The interpolation at time zero is not 2 (B-spline).
    bool useTangents() const;
    bool useControlPolygon(const QVShapeRenderParams& params) const { return params.interpolation == kBSpline; }
    /// Four points, no tangents, an axis-aligned rectangle at the state's
    /// time (either orientation).
    bool isRect(const QVShapeRenderState& state) const;
    /// Whether the outline moves over time (keys on its channels, or shape
    /// behaviours).
    bool isShapeContourAnimated() const;
    /// The curve kind of the paramlink curve for the interpolation at time 0.
    std::uint32_t getCurveKind() const;
    std::int32_t getInterpolation() const;

    // --- Editing (main thread) --------------------------------------------------------------

    QVVertex2D addVertex(const CMTime& t, double x, double y);
    /// Appends the points in order (no per-point hook).
    void addVertices(const CMTime& t, const std::vector<KWVector2<double>>& points);
    QVVertex2D insertVertex(std::size_t index, const CMTime& t, double x, double y);
    /// Inserts a point at (x, y) into the piece of the outline parameter
    /// (QVChannelCurve::insertVertexAtParameter); didAddVertex is called.
    QVVertex2D insertVertex(const CMTime& t, double x, double y, double parameter);
    void deleteVertex(const QVVertex2D& vertex);
    /// `userEdit`: the user moved the point (QVChannelCurve::setVertexValue).
    void setVertexValue(const QVVertex2D& vertex, const CMTime& t, double x, double y, bool userEdit = false);
    void setVertexValueX(const QVVertex2D& vertex, const CMTime& t, double x);
    void setVertexValueY(const QVVertex2D& vertex, const CMTime& t, double y);
    void setInputTangents(const QVVertex2D& vertex, const CMTime& t, double dx, double dy);
    void setOutputTangents(const QVVertex2D& vertex, const CMTime& t, double dx, double dy);
    bool isValidVertex(const QVVertex2D& vertex) const;
    /// Opens the curve (at a point when an item is given); "Shape Closed"
    /// becomes 0.
    void openCurve(const QVShapeOnScreenSelection* item = nullptr);
    /// Closes the curve, making its winding negative when it has at least
    /// three points; "Shape Closed" becomes 1.
    void closeCurve(const CMTime& t);
    /// Makes the curve channel's own open or closed state follow "Shape
    /// Closed" (after loading, or after an edit of that channel).
    void syncCurveClosed();
    void continueCurve();
    void completeCurve();
    void deleteAll();
    void resetGeometry();
    virtual void finishCurve(const CMTime& t, bool recentre);
    void setInterpolation(std::int32_t value);
    virtual void didSetInterpolation();
    void offsetSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t, double dx, double dy);
    void deleteSelected(const std::vector<QVShapeOnScreenSelection>& list);
    void lockSelected(const std::vector<QVShapeOnScreenSelection>& list, bool lock);
    void enableSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t, bool enable);
    void flattenSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t);
    void validateSelection(std::vector<QVShapeOnScreenSelection>& list, const CMTime& t) const;
    void selectAllControlPoints(std::vector<QVShapeOnScreenSelection>& list) const;
    /// Sets the item's kind to 3 (output tangent) or 2 (input tangent) from
    /// a drag towards (x, y); answers the drag's dot product with the
    /// outline's direction at the point (0 for a point that is gone).
    double setTangentFlag(QVShapeOnScreenSelection& item, const CMTime& t, double x, double y) const;

    // Tangents of one item's point. An item whose point is gone does
    // nothing (callers run validateSelection first).

    /// Sets the input (true) or output handle's end to (x, y); a joined
    /// partner tangent follows (QVChannelCurve::setTangentHandle).
    /// `userEdit`: the user dragged the handle.
    void setTangents(const QVShapeOnScreenSelection& item, const CMTime& t, double x, double y, bool input,
                     bool userEdit = false);
    /// The handle end snapped to angle steps when `constrain`
    /// (QVChannelCurve::setTangents45).
    void setTangents45(const QVShapeOnScreenSelection& item, const CMTime& t, double x, double y, bool constrain,
                       bool input, double stepDegrees);
    void breakTangents(const QVShapeOnScreenSelection& item, bool broken);
    /// Aligns the other tangent to the dragged one: the input tangent for an
    /// item of kind 2, else the output tangent.
    void alignTangents(const QVShapeOnScreenSelection& item, const CMTime& t);
    void weightTangents(const QVShapeOnScreenSelection& item, bool weighted);
    void saveTangents(const QVShapeOnScreenSelection& item, const CMTime& t);
    /// The outline parameter nearest the item's pick position (u, vertex
    /// index + fraction) and the pick's distance from the outline (v); both
    /// 0 without points.
    void getParameterU(const QVShapeOnScreenSelection& item, const CMTime& t, double* u, double* v) const;

    void biasSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t, double bias);
    void offsetBiasSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t, double offset);
    void breakTangentsSelected(const std::vector<QVShapeOnScreenSelection>& list, bool broken);
    void alignTangentsSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t);
    void weightTangentsSelected(const std::vector<QVShapeOnScreenSelection>& list, bool weighted);
    /// Sets the first item's handle to (x, y) and moves the same handle of
    /// every other selected point by as much.
    void setTangentsSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t, double x, double y,
                             bool input);
    void offsetTangentsSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t, double dx,
                                double dy, bool input);
    /// Sets the first item's handle in angle steps; every other selected
    /// point's handle takes the resulting tangent's direction and length.
    void setTangents45Selected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t, double x,
                               double y, bool constrain, bool input, double stepDegrees);
    /// Adds the first item's tangent to (x, y), projects it to the nearest
    /// angle step, writes the handle end back into x and y and sets it as
    /// setTangents45Selected does. False for an empty list.
    bool offsetTangents45Selected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t, double& x,
                                  double& y, bool constrain, bool input, double stepDegrees);
    virtual void transformShape(const CMTime& t, const KWMatrix44Tmpl<double>& matrix,
                                const KWVector2<double>& pivot);

    // --- Transform box (main thread) ---------------------------------------------------------

    /// Handles of updateTransformBox.
    enum BoxHandle : int {
        kTopLeft = 10, kTop = 11, kTopRight = 12, kRight = 13, kBottomRight = 14, kBottom = 15,
        kBottomLeft = 16, kLeft = 17, kRotation = 18, kPivot = 19, kWholeBox = 30
    };
    /// The box around the kind-1 items' points at t (top is the larger y).
    void computeTransformBox(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t);
    void resetTransformBox();
    bool canUseCurrentBox(const CMTime& t) const;
    /// The axis-aligned bounds of four corners; each output may be null.
    static void getBoxLimits(const KWVector2<double> corners[4], double* width, double* height, double* centreX,
                             double* centreY);
    /// One drag step of a handle from `previous` to `current`.
    void updateTransformBox(const KWVector2<double>& current, const KWVector2<double>& previous, int handle,
                            bool aspect, bool centre, bool cornerOnly);
    /// Computes the box and records each kind-1 point and its handle ends
    /// normalised to it.
    void setupDeformationSelected(const std::vector<QVShapeOnScreenSelection>& list, const CMTime& t);
    /// Maps the recorded points through the box's bilinear map.
    void deformVertices(const CMTime& t);
    /// The corners at time zero: top left, top right, bottom left, bottom
    /// right; and the pivot and rotation.
    void getBoxCorners(KWVector2<double> corners[4]) const;
    KWVector2<double> getBoxPivot() const;
    double getBoxRotation() const;
    double getBoxAspectRatio() const { return _aspectRatio; }
    virtual void offsetShape(const CMTime& t, double dx, double dy);

    // --- Geometry ------------------------------------------------------------------------

    /// The contour of the state, built when missing (never null). Lock held.
    const QVShapeContour* getContour(const QVShapeRenderState& state, QVShapeRenderParams& params);
    const QVShapeContour* getRenderContour(const QVShapeRenderState& state, QVShapeRenderParams& params,
                                           const KWMatrix44Tmpl<double>* matrix);
    const QVShapeContour* getOSCContour(const QVShapeRenderState& state, QVShapeRenderParams& params,
                                        const KWMatrix44Tmpl<double>* matrix);
    /// The cached contour or null; empties the cache when the contour flag
    /// is up. The caller holds the lock.
    const QVShapeContour* getCachedContour(const QVShapeRenderState& state, QVShapeRenderParams& params,
                                           const KWMatrix44Tmpl<double>* matrix);
    const QVShapeContour* updateContour(const QVShapeRenderState& state, QVShapeRenderParams& params,
                                        const KWMatrix44Tmpl<double>* matrix);
    const QVShapeReparametrizedContour* getReparametrizedContour(const QVShapeRenderState& state,
                                                                 QVShapeRenderParams& params,
                                                                 const KWMatrix44Tmpl<double>* matrix = nullptr);
    void updateReparametrizedContour(const QVShapeRenderState& state, QVShapeRenderParams& params,
                                     const KWMatrix44Tmpl<double>* matrix);
    const QVShapeReparametrizedContour* getReparametrizedContourForOutlines(const QVShapeRenderState& state,
                                                                            QVShapeRenderParams& params,
                                                                            double* length, bool lock,
                                                                            const KWMatrix44Tmpl<double>* matrix);
    double getReparametrizedContourLength(const QVShapeRenderState& state, bool lock,
                                          const KWMatrix44Tmpl<double>* matrix);
    /// The point at share u of the re-parametrised outline, with its unit
    /// normal (left unwritten on a segment shorter than 1e-7).
    void getReparametrizedPointOnContour(const QVShapeRenderState& state, double u, double* x, double* y,
                                         double* normalX, double* normalY, bool lock,
                                         const KWMatrix44Tmpl<double>* matrix, bool keepClosingSample);
    const QVShapeContour* getRenderContourWithRoundness(const QVShapeRenderState& state,
                                                        QVShapeRenderParams& params,
                                                        const KWMatrix44Tmpl<double>* matrix);
    QVShapeReparametrizedContour& getRectangleReparametrizedContour(const QVShapeRenderState& state,
                                                                    QVShapeRenderParams& params,
                                                                    QVShapeReparametrizedContour& contour,
                                                                    double step,
                                                                    const KWMatrix44Tmpl<double>& sampling,
                                                                    const KWMatrix44Tmpl<double>* matrix);
    QVShapeReparametrizedContour& getRectangleFromCircleReparametrizedContour(
        const QVShapeRenderState& state, QVShapeRenderParams& params, QVShapeReparametrizedContour& contour,
        double step, const KWMatrix44Tmpl<double>& sampling, const KWMatrix44Tmpl<double>* matrix);
    /// Signed area of the outline's corner points (1 when a perspective
    /// matrix puts one at w ≤ 0). The caller holds the lock.
    double calculatePolygonArea(const QVShapeRenderState& state, const QVShapeRenderParams& params,
                                const KWMatrix44Tmpl<double>* matrix) const;
    bool checkWindingOrder(const QVShapeRenderState& state, const QVShapeRenderParams& params,
                           const KWMatrix44Tmpl<double>* matrix, bool reverse);
    bool checkConvexity(const QVShapeRenderState& state, const QVShapeRenderParams& params,
                        QVShapeContour& contour) const;
    bool checkSelfIntersection(const QVShapeRenderState& state, const QVShapeRenderParams& params,
                               QVShapeContour& contour) const;
    // --- Geometric shapes and samples -------------------------------------------------

    /// The outline's samples for the state (the rounded contour when the
    /// set has a roundness and the shape is no ellipse).
    void getSamples(const QVShapeRenderState& state, std::vector<double>& xs, std::vector<double>& ys);
    /// The same samples mapped by the matrix as points (x, y, 0).
    void getTransformedSamples(const QVShapeRenderState& state, std::vector<double>& xs, std::vector<double>& ys,
                               std::vector<double>& zs, KWMatrix44Tmpl<double> matrix);
    /// Turns an ellipse into a Bézier outline and a rectangle into a polygon
    /// of its corners, closed and finished. Free outlines stay as they are.
    void convertGeometricShapeToBezier(const QVShapeRenderState& state);
    void setGeometricShapeRadius(const CMTime& t, double x, double y);
    void setEllipseCurvature(const CMTime& t, double curvature);
    void setRectangleRoundness(const CMTime& t, double roundness);

    /// Records the data's primitives into the node: its texture coordinates
    /// and vertices as the node's arrays, then every element in order.
    static void drawVertexArrayList(NBGLNode* node, const QVShapeVertexArrayData& data);

    // --- Drawing (QVShapeRender.cpp, QVShapeOutline.cpp) ----------------------------------

    /// Edge-ramp kernels of the drawing code's edge textures.
    enum EdgeTextureKernel {
        kKernelLinear = 0,
        kKernelGaussian = 1,
        kKernelSine = 2,
        kKernelErfcFilter = 3,
        kKernelInverseSine = 4,
        kKernelInverseSineMirrored = 5,
        kKernelSmoothStep = 6,
    };

    /// The shape's image-graph node for the state: fill, outline and
    /// anti-aliased borders composed into one node, cropped to ±1,000,000
    /// pixels; empty when nothing is drawn. The geometry matrix maps the
    /// shape's space into output pixels. Holds the shape's lock.
    virtual NBRef<NBNode> getNimbrel(const QVShapeRenderState& state, KWMatrix44Tmpl<double>& geometryMatrix,
                                     KWMatrix44Tmpl<double>& gradientMatrix, bool antialias);
    /// The edge texture node of a kernel for the renderer: the renderer's
    /// cached node of QVShapeEdgeTexture here; the core answers its own.
    virtual NBRef<NBNode> getEdgeTextureNimbrelNode(NBRenderer* renderer, EdgeTextureKernel kernel);
    /// The kernel of the edge textures: with "Shape Use Old Antialiasing
    /// Method" on, 4 for a positive feather and 5 otherwise; else 6 when
    /// "Shape Soft Edge Kernel" is 2, and 3 otherwise (time zero).
    EdgeTextureKernel getEdgeTextureKernelType(bool unused, double feather) const;

    /// Whether the strokes are drawn as particles at the state's time: the
    /// stroke folder on and "Shape Stroke Mode" 1 or 2. The particles are the
    /// paint emitter's; the passes here leave such a stroke out.
    bool shouldDrawParticles(const QVShapeRenderState& state = QVShapeRenderState(kCMTimeZero)) const;
    /// Particles with the fill folder off: nothing but particles.
    bool shouldDrawOnlyParticles(const QVShapeRenderState& state = QVShapeRenderState(kCMTimeZero)) const;
    /// Particles with the fill folder on.
    bool shouldDrawFillAndParticles(const QVShapeRenderState& state = QVShapeRenderState(kCMTimeZero)) const;

    /// Whether the fill's edge gets a treatment (feather or antialiased
    /// border), and whether that is the antialiased border; a partly drawn
    /// outline (isWriteOnEffectEnabled) counts as not covering the edge.
    bool shouldDrawSoftEdges(const QVShapeRenderParams* params) const;
    bool shouldDrawAntialiasingOnFill(const QVShapeRenderParams* params) const;
    static bool shouldDrawSecondPassOutline(const QVShapeRenderParams* params) { return params->drawOutline == 1; }
    static bool shouldRenderInPlace(const QVShapeRenderParams*) { return false; }

    /// The fill pass (with the soft-edge falloff's alpha bias).
    NBRef<NBNode> drawToNimbrelNode(const QVShapeRenderState& state, const KWMatrix44Tmpl<double>& geometryMatrix,
                                    const KWMatrix44Tmpl<double>& gradientMatrix, QVShapeRenderParams* params);
    /// The fill drawing: the filled contour and its anti-aliased border.
    NBRef<NBNode> drawCurveToNimbrelNode(const QVShapeRenderState& state, QVShapeRenderParams* params,
                                           const KWMatrix44Tmpl<double>& geometryMatrix,
                                           const KWMatrix44Tmpl<double>& gradientMatrix, unsigned outlineOnly);
    /// The outline pass.
    NBRef<NBNode> getOutlineNimbrelNode(const QVShapeRenderState& state, const KWMatrix44Tmpl<double>& geometryMatrix,
                                        const KWMatrix44Tmpl<double>& gradientMatrix, QVShapeRenderParams* params);
    /// Whether the gradient pass draws the shape: fill mode 1, the fill on,
    /// and the outline on or soft edges drawn.
    bool shouldDrawSecondPassGradientInNimbrel(const QVShapeRenderState& state, const QVShapeRenderParams* params) const;
    /// The gradient pass: the white fill times the gradient (its domain the
    /// fill's), stacked with the outline by the shape type.
    NBRef<NBNode> getSecondPassGradientToNimbrelNode(const QVShapeRenderState& state,
                                                     const KWMatrix44Tmpl<double>& geometryMatrix,
                                                     const KWMatrix44Tmpl<double>& gradientMatrix,
                                                     QVShapeRenderParams* params);
    /// The shape's gradient group shader over "Shape Gradient", made on first
    /// use in `space` (kept afterwards; later spaces convert its lookup row).
    /// Call under the shape's lock.
    QVGradientGroupShader* getGradientShader(const KWColorSpaceHandle& space);
    /// Fill and outline stacked by the shape type (type 1 puts the fill on
    /// top).
    NBRef<NBNode> getSecondPassOutlineNimbrelNode(const QVShapeRenderState& state,
                                                  const KWMatrix44Tmpl<double>& geometryMatrix,
                                                  const KWMatrix44Tmpl<double>& gradientMatrix,
                                                  QVShapeRenderParams* params);

    /// The fill pass under its second name.
    NBRef<NBNode> getShapeNimbrelNode(const QVShapeRenderState& state, const KWMatrix44Tmpl<double>& geometryMatrix,
                                      const KWMatrix44Tmpl<double>& gradientMatrix, QVShapeRenderParams* params);
    /// The outline geometry into the outline pass's node G: the closed
    /// outline, or the open stroke with its caps (also for a written-on
    /// closed shape), drawn when the stroke has a width and the outline is
    /// on; G itself otherwise.
    NBRef<NBNode> drawShapeOutlineToNimbrelNode(const QVShapeRenderState& state, QVShapeRenderParams* params,
                                                KWMatrix44Tmpl<double> matrix, NBRef<NBGLNode>& glNode);
    /// The computed outline polygons, solid, and their fringe drawn into G.
    NBRef<NBNode> drawOutlineToNimbrelNode(const QVShapeRenderState& state, QVShapeRenderParams* params,
                                           bool complexContour, NBRef<NBGLNode>& glNode);
    /// The fill's anti-aliasing band into the fill's vertex data.
    NBRef<NBNode> drawAntialiasedBordersToNimbrelNode(const QVShapeRenderState& state, QVShapeRenderParams* params,
                                                      bool complexContour, NBRef<NBGLNode>& glNode,
                                                      QVShapeVertexArrayData& data);
    /// The feathered edge (the soft-edge polygons, the feather wide) into
    /// the fill; an inward feather composes a node of its own with it.
    NBRef<NBNode> drawSoftEdgesToNimbrelNode(const QVShapeRenderState& state, QVShapeRenderParams* params,
                                             bool complexContour, NBRef<NBGLNode>& glNode,
                                             NBRef<NBNode>& edgeTexture, const KWMatrix44Tmpl<double>& matrix,
                                             QVShapeVertexArrayData& data);
    /// A band of quads into a drawing node. A stroke goes in solid with the
    /// anti-aliasing fringe, blended; a fill's band fades outwards (blended
    /// when `blend`), mapped by the matrix. A negative width (an inward
    /// feather) draws the band into a node of its own over `input` (the
    /// edge texture) and answers its composition with G: the fill less the
    /// band.
    NBRef<NBNode> drawOutlinePolygonsToNimbrelNode(const std::vector<QVShapeEdgePolygon>& quads, double width,
                                                   const QVShapeRenderState& state, QVShapeRenderParams* params,
                                                   bool isStroke, bool projective, bool blend, NBRef<NBGLNode>& glNode,
                                                   NBRef<NBNode>& input, const KWMatrix44Tmpl<double>* matrix,
                                                   QVShapeVertexArrayData& data);

    // The immediate-mode tessellation of the hit tests, on the thread of the
    // current GL context only. Vertices made where edges cross live in one
    // list of the class until the primitive ends.

    /// Combine: keeps a vertex at (x, y, z) and answers its number for the
    /// vertex callback (negative: −1 for the first kept).
    static int shapeTesselationCallback(double x, double y, double z);
    /// A kept vertex by its number; the origin for a number not kept.
    static KWVector3<double> shapeTesselationVertex(int data);
    /// Edge flag: draws every edge of the triangles as an inner one
    /// (glEdgeFlag false), whatever the tessellator says of it, so that an
    /// outline drawing mode shows no triangle edges.
    static void shapeTesselationEdgeCallback(Rasterine::GL& gl, bool boundary);
    /// End: ends the primitive and frees the kept vertices.
    static void shapeTesselationEndCallback(Rasterine::GL& gl);
    /// How many vertices are kept.
    static std::size_t shapeTesselationVertexCount();

    // Outline polygons. All run under the shape's lock, taken by the caller.

    /// The quads of a band along one side of the contour (see the drawing
    /// notes in QVShapeOutline.cpp).
    void computeOutlinePolygons(std::vector<QVShapeEdgePolygon>& out, const QVShapeContour* contour,
                                const QVShapeRenderState& state, QVShapeRenderParams* params,
                                KWMatrix44Tmpl<double>& matrix, unsigned jointType, double width, bool buildLocal,
                                bool clearFirst, int side, bool isStroke);
    /// A closed outline of the given width into outlinePolygons (both sides).
    void computeOutline(const QVShapeRenderState& state, QVShapeRenderParams* params, const QVShapeContour* contour,
                        KWMatrix44Tmpl<double>& matrix, unsigned jointType, double width, bool buildLocal);
    /// An open stroke into outlinePolygons: both sides, the end caps
    /// ("Shape Stroke Left Cap" at the start, right at the end) and, with
    /// anti-aliasing, the fading fringe around the whole stroke.
    void computeOpenStroke(const QVShapeRenderState& state, QVShapeRenderParams* params,
                           const QVShapeContour* contour, KWMatrix44Tmpl<double>& matrix, unsigned jointType,
                           double width, bool buildLocal);
    // The end caps of an open stroke. Each closes one end (the start when
    // atStart, else the end) of both sides, the outer side built with side
    // +1 and the inner with −1, from copies of the sides' end quads taken
    // before any cap; h is the stroke's inner half-width. Pieces are
    // appended at the end and go reversed in front at the start.

    /// A quarter-disc fan per side from its corner to the tip h beyond the
    /// end (the tip's x offset divided by the pixel aspect ratio).
    void computeRoundCaps(std::vector<QVShapeEdgePolygon>& outer, std::vector<QVShapeEdgePolygon>& inner, double h,
                          const QVShapeRenderState& state, QVShapeRenderParams* params,
                          const QVShapeEdgePolygon& firstOuter, const QVShapeEdgePolygon& lastOuter,
                          const QVShapeEdgePolygon& firstInner, const QVShapeEdgePolygon& lastInner,
                          KWMatrix44Tmpl<double>& finalMatrix, bool atStart);
    /// A triangle per side meeting on the centre line h beyond the end.
    void computeBevelCaps(std::vector<QVShapeEdgePolygon>& outer, std::vector<QVShapeEdgePolygon>& inner, double h,
                          const QVShapeRenderState& state, const QVShapeEdgePolygon& firstOuter,
                          const QVShapeEdgePolygon& lastOuter, const QVShapeEdgePolygon& firstInner,
                          const QVShapeEdgePolygon& lastInner, bool atStart);
    /// An arrow head: its tip (arrowLength + 1)·h beyond the end, its base
    /// (1 + arrowWidth) half-widths out on each side (a triangle of height
    /// (arrowLength + 1)·h for a zero width).
    void computeArrowCaps(std::vector<QVShapeEdgePolygon>& outer, std::vector<QVShapeEdgePolygon>& inner, double h,
                          const QVShapeRenderState& state, QVShapeRenderParams* params,
                          const QVShapeEdgePolygon& firstOuter, const QVShapeEdgePolygon& lastOuter,
                          const QVShapeEdgePolygon& firstInner, const QVShapeEdgePolygon& lastInner,
                          bool atStart);
    /// A square end `extension` beyond the end (h for a square cap, 0.05
    /// for a plain one); with markEndFringe the 40 quads nearest the end of
    /// each side are marked for the end fringe first.
    void computeNormalCaps(std::vector<QVShapeEdgePolygon>& outer, std::vector<QVShapeEdgePolygon>& inner,
                           double extension, const QVShapeRenderState& state, const QVShapeEdgePolygon& firstOuter,
                           const QVShapeEdgePolygon& lastOuter, const QVShapeEdgePolygon& firstInner,
                           const QVShapeEdgePolygon& lastInner, bool atStart, bool markEndFringe);
    /// The fill's anti-aliasing band into antialiasBorderPolygons.
    void computeAntialiasedBorders(const QVShapeRenderState& state, QVShapeRenderParams* params,
                                   const QVShapeContour* contour, KWMatrix44Tmpl<double>& matrix, unsigned jointType,
                                   double width, bool clearFirst, int side);
    /// The soft (feathered) edge of the given radius into softEdgePolygons,
    /// built with rounded joints (inside the contour for a negative radius).
    void computeSoftEdges(const QVShapeRenderState& state, QVShapeRenderParams* params, const QVShapeContour* contour,
                          double radius, bool buildLocal, bool clearFirst, int side);
    /// Fills the gap a band leaves on the outside of a turn with a rounded
    /// fan, a mitre or a bevel; passes the wedge through on the inner side.
    void subdivideTriangle(double width, unsigned jointType, const QVShapeRenderState& state,
                           QVShapeRenderParams* params, std::vector<QVShapeEdgePolygon>& out,
                           QVShapeEdgePolygon& wedge, QVShapeEdgePolygon& previous, QVShapeEdgePolygon& next,
                           KWMatrix44Tmpl<double>& matrix, bool sidePositive, bool prepend, bool isStroke);
    /// The soft edge that fades an outlined shape in from its outline: for
    /// each sample k the point Q_k (the sample mapped by the matrix) and the
    /// inner point I_k, `distance` in from Q_k along the normal of the
    /// tangent Q_(k+1) − Q_(k−1) (wrapping round); quads (I_k, I_(k+1),
    /// Q_(k+1), Q_k), their inner points swapped where the offset curve
    /// folds over, one more closing a closed curve. The whole list is then
    /// chained: each quad starts where the one before it ends.
    void computeInsideFeatheringPolygons(std::vector<QVShapeEdgePolygon>& out, const QVShapeContour* contour,
                                         const QVShapeRenderState& state, QVShapeRenderParams* params,
                                         const KWMatrix44Tmpl<double>& matrix, double distance);
    static void transformOutlinePolygonList(std::vector<QVShapeEdgePolygon>& list, std::size_t first,
                                            const KWMatrix44Tmpl<double>& matrix);
    /// Strips of a quad list with their edge-ramp coordinates (63 inside; 0
    /// outside unless solid), quads with a non-finite coordinate skipped.
    static void fillEdgeVertexArray(const std::vector<QVShapeEdgePolygon>& quads,
                                    const KWMatrix44Tmpl<double>* matrix, QVShapeVertexArrayData& data, bool solid,
                                    bool projective);
    /// The fill and stroke widths of a stroke's half width e: inner
    /// 0.4375·e + 0.25 and fringe 0.25·e + 1 up to 4, else e − 2 and 2.
    static void strokeWidths(double halfWidth, double& inner, double& fringe);

    // --- Hit tests and pick drawing (on the thread of the current GL context) ----

    /// Whether (x, y), in the contour's space, hits the shape: on the
    /// stroke for an open stroked shape, else inside it.
    virtual bool hitCheck(const QVShapeRenderState& state, double x, double y);
    /// Within stroke width / 2 + 2 of a segment of the contour (the closing
    /// segment not tested), and strictly inside the bounds grown by 2.
    bool pointOnStroke(const QVShapeRenderState& state, double x, double y);
    /// Inside the contour scaled about its centre to the drawn bounds
    /// (non-zero winding); inside the bounds for a contour collapsed to a
    /// line.
    bool pointInShape(const QVShapeRenderState& state, double x, double y);
    /// Draws each segment of the onscreen contour as a line under the names
    /// (end parameter · 2^24, start parameter · 2^24, 4), the closing
    /// segment too on a closed shape. The parameter names keep the low 32
    /// bits of the 64-bit product, so they repeat beyond 256 vertices.
    void drawCurvePick(const QVShapeRenderState& state, const KWMatrix44Tmpl<double>& matrix, unsigned unused);
    /// The pick name of a curve parameter: trunc(t · 2^24), low 32 bits.
    static unsigned pickName(double t);
    /// Draws the onscreen curve as lines in the current GL context: each
    /// segment of the onscreen contour (the closing one on a closed shape)
    /// from point to point mapped through the matrix as a 2-D projective
    /// map, in the colour `rgba` (four doubles), blended. The current and
    /// colour-buffer attributes and the model-view matrix are as before
    /// afterwards. The unsigned and bool arguments are not read.
    virtual void drawCurveOSC(const QVShapeRenderState& state, const KWMatrix44Tmpl<double>& matrix, unsigned unused,
                              const double* rgba, bool unusedFlag);

    // --- Bounds, border size and state hash ------------------------------------

    /// The drawn bounds of the shape for the state: the contour's bounds
    /// grown by the outline (with arrow heads and corner points), the
    /// feather or the anti-aliasing margin. Validates the channels into
    /// `params`; takes no lock of its own.
    virtual void getShapeBounds(KWRect<double>* out, const QVShapeRenderState& state, QVShapeRenderParams* params);
    /// The border the renderer must allow around the shape: 0 with a wide
    /// outline or a feather, 2 for a plain fill or a thin outline, else the
    /// values as the caller set them. Null pointers are skipped.
    virtual void getBorderSize(const QVShapeRenderState& state, double* x, double* y);
    /// Validates the channels into the state's parameter set, under the lock.
    virtual void prepareForRender(const QVShapeRenderState& state);
    /// Lets go of what the shape keeps for drawing, to be made again on the
    /// next draw: the sampled outlines and the gradient shader, both
    /// parameter sets marked for rebuilding. Called when the renderer frees
    /// memory; takes the lock.
    virtual void reloadResources();
    /// Whether the gradient shader has been made (tests, memory accounting).
    bool hasGradientShader() const;
    /// Writes the state of the channels that change the drawing at `time`.
    virtual void calcHashForState(KWSerializerWriteStream& stream, const CMTime& time);
    /// Grows `rect` by the outline's corner points at curve parameter u for
    /// the half width w: mitre points or bevel corners at a joint (joint
    /// types 0 and 2), square or bevel cap corners at the ends of an open
    /// curve. Directions shorter than 1e-7 add nothing.
    void calcIntersectionForOutlineAtPoint(const QVShapeRenderState& state, QVShapeRenderParams* params, double u,
                                           double w, KWRect<double>* rect);

    /// Bounds of the state's contour (its set's contour flag cleared).
    KWRect<double> calculateBounds(const QVShapeRenderState& state);
    /// The contour of the state under the lock.
    void update(const QVShapeRenderState& state, QVShapeRenderParams& params, bool flag);

    // --- Write-on ---------------------------------------------------------------------

    /// Whether the outline is drawn only in part ("Shape Stroke In", "Out"
    /// and "Offset").
    bool isWriteOnEffectEnabled(const QVShapeRenderParams* params) const;
    /// The drawn part of the outline into the set's writeOnParams, writeOnX
    /// and writeOnY (in drawing order); the start index becomes 0 and the
    /// last the number of drawn samples minus 1. Each output may be null.
    /// The caller holds the lock; the matrix is not used.
    void getWriteOnEffect(const QVShapeRenderState& state, QVShapeRenderParams& params,
                          const KWMatrix44Tmpl<double>* matrix, int* startIndex, int* lastIndex,
                          std::vector<double>** xs, std::vector<double>** ys, std::vector<double>** parameters);

    /// Sampling step and matrix of a parameter set (for callers that sample
    /// in the same density).
    double getSamplingStep(const QVShapeRenderParams& params) const;
    KWMatrix44Tmpl<double> getSamplingMatrix(const QVShapeRenderParams& params,
                                             const KWMatrix44Tmpl<double>* matrix) const;

    /// Numbers of entries in the three caches (tests, memory accounting).
    std::size_t getContourCacheSize() const;
    std::size_t getReparametrizedCacheSize() const;
    std::size_t getRoundnessCacheSize() const;

    // Placement state written by finishCurve.
    bool isRecentred() const { return _recentred; }
    KWVector2<double> getRecentringTranslation() const { return {_recentreX, _recentreY}; }
    /// The origin of a geometric shape (its centre), which finishCurve makes
    /// the shape's translation.
    void setOrigin(double x, double y)
    {
        _recentreX = x;
        _recentreY = y;
        _recentred = true;
    }

protected:
    /// Lets go of the gradient shader, to be made again from the gradient on
    /// the next draw. The caller holds the lock.
    void deleteGradientShader();
    /// The control polygon of the curve at the state's time.
    std::vector<KWVector2<double>> controlPolygon(const QVShapeRenderState& state,
                                                  const QVShapeRenderParams& params) const;

private:
    void buildChannels(QVChannelFolder* parent);
    /// "Shape Initial Scale X" (or Y) at time zero.
    double initialScale(bool y) const;
    void bindChannels();
    void adjustChannels();
    void clearCaches();
    void buildEllipseContour(const QVShapeRenderState& state, const QVShapeRenderParams& params,
                             QVShapeContour& contour, const KWMatrix44Tmpl<double>* matrix);
    void setKappaCurve(QVChannelShape& curve, const CMTime& t, double rx, double ry) const;
    /// Appends the fitted Bézier outline through the samples (the samples
    /// themselves when fewer than 5).
    static void appendFittedCurve(QVChannelCurve& curve, const CMTime& t, std::vector<KWVector2<double>> points);
    void roundContour(const QVShapeRenderParams& params, QVShapeReparametrizedContour& contour, double step) const;
    void buildNaturalTable(QVShapeReparametrizedContour& contour) const;
    void snapToControlPoints(const QVShapeRenderState& state, const QVShapeRenderParams& params,
                             QVShapeReparametrizedContour& contour) const;
    bool timeMatches(const QVShapeContour& contour, const QVShapeRenderState& state, bool animated) const;
    void scaleShearMatrix(const QVShapeRenderParams& params, bool replaceTiny, KWMatrix44Tmpl<double>& m) const;

    mutable KWRecursiveMutex _lock;

    QVChannelFolder* _root = nullptr;
    QVChannelShape* _curve = nullptr;
    QVChannelEnum* _interpolation = nullptr;
    QVChannelBool* _closed = nullptr;
    QVChannelUint32* _roundness = nullptr;
    QVChannelBool* _preserveScale = nullptr;
    QVChannelPosition* _initialPosition = nullptr;
    QVChannelDouble* _pixelAspectRatio = nullptr;
    QVChannelFolder* _fillFolder = nullptr;
    QVChannelEnum* _fillMode = nullptr;
    QVChannelColorNoAlpha* _fillColor = nullptr;
    QVChannelPercent* _fillOpacity = nullptr;
    QVChannelGradientPositioned* _gradient = nullptr;
    QVChannelFolder* _strokeFolder = nullptr;
    QVChannelEnum* _strokeMode = nullptr;
    QVChannelColorNoAlpha* _strokeColor = nullptr;
    QVChannelPercent* _strokeOpacity = nullptr;
    QVChannelUint32* _strokeWidth = nullptr;
    QVChannelBool* _transformStroke = nullptr;
    QVChannelEnum* _strokeJoint = nullptr;
    QVChannelEnum* _leftCap = nullptr;
    QVChannelEnum* _rightCap = nullptr;
    QVChannelDouble* _arrowLength = nullptr;
    QVChannelDouble* _arrowWidth = nullptr;
    QVChannelEnum* _shapeType = nullptr;
    QVChannelPercent* _strokeIn = nullptr;
    QVChannelPercent* _strokeOut = nullptr;
    QVChannelPercentOverRange* _strokeCompletion = nullptr;
    QVChannelBool* _strokeNatural = nullptr;
    QVChannelDouble* _strokeOffset = nullptr;
    QVChannelPercentOverRange* _pressure = nullptr;
    QVChannel2DOverRange* _tilt = nullptr;
    QVChannelPercentOverRange* _penSpeed = nullptr;
    QVChannelDouble* _softEdgeRadius = nullptr;
    QVChannelDouble* _softEdgeFalloff = nullptr;
    QVChannelEnum* _softEdgeKernel = nullptr;
    QVChannelPercent* _ellipseCurvature = nullptr;
    QVChannel2D* _ellipseRadius = nullptr;
    QVChannelButton* _convertToBezier = nullptr;
    QVChannelBool* _isMask = nullptr;
    QVChannelEnum* _maskBlendMode = nullptr;
    QVChannelBool* _invertMask = nullptr;
    QVChannelDouble* _initialScaleX = nullptr;
    QVChannelDouble* _initialScaleY = nullptr;
    QVChannelBool* _useOldBSpline = nullptr;
    QVChannelBool* _useOldAntialiasing = nullptr;
    QVChannelDiscreteColor* _maskColor = nullptr;
    QVChannelBool* _drawingCompleted = nullptr;
    QVChannelText* _identifier = nullptr;
    QVChannelBool* _disableAntialiasing = nullptr;
    QVChannelPosition* _boxCorners[4] = {nullptr, nullptr, nullptr, nullptr};
    QVChannelDouble* _boxRotation = nullptr;
    QVChannelPosition* _boxPivot = nullptr;

    bool _recentred = false;
    double _recentreX = 0;
    double _recentreY = 0;

    std::unique_ptr<QVShapeRenderParams> _alternateParams;
    std::unique_ptr<QVShapeRenderParams> _mainParams;

    std::list<std::unique_ptr<QVShapeContour>> _contours;
    std::list<std::unique_ptr<QVShapeReparametrizedContour>> _reparametrized;
    std::list<std::unique_ptr<QVShapeContour>> _rounded;
    std::unique_ptr<QVChannelShape> _auxiliaryCurve;

    /// A point of the deformation base: its place and its handles' ends
    /// normalised to the box, and its index on the curve.
    struct QRTVertexData {
        QVVertex2D vertex;
        KWVector2<double> point, in, out;
        std::uint32_t index = 0;
    };
    void setBoxCorners(const KWVector2<double> corners[4], const KWVector2<double>& pivot);

    CMTime _boxTime = kCMTimeNegativeInfinity;
    double _aspectRatio = 1;
    bool _aspectLock = false;
    double _lockFactors[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    double _boxCentreX = 0;
    double _boxCentreY = 0;
    std::vector<QRTVertexData> _deformationBase;
    /// Made on first use by getGradientShader and kept until the shape
    /// dies (or takes another shape's channels).
    std::unique_ptr<QVGradientGroupShader> _gradientShader;
};
