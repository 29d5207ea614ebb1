/*
 * Builds, copies and validates the channel tree that describes a drawn shape. One root folder owns
 * the channels, and the shape keeps plain pointers into it: a new shape gets them while building
 * the tree, a copy by looking up the same ids in a cloned tree. Two parameter sets remember the
 * channel values last seen, and validation compares the channels with one set, marks what has to
 * be rebuilt and then updates the contour. A recursive lock guards those sets and the contour
 * caches, and masks are ordinary shapes whose folders and parameters are overridden.
 */
#include <Contourkit/QVShape.h>

#include <Contourkit/QVChannelShape.h>
#include <Contourkit/detail/QVShapeStrings.h>

#include <kernwell/KWColor.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannel2DOverRange.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDiscreteColor.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <Contourkit/QVGradientGroupShader.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPercentOverRange.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveBool.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurveEnum.h>
#include <paramlink/QVCurveInt.h>
#include <paramlink/QVCurvePercent.h>

#include <cfloat>
#include <cmath>
#include <mutex>

namespace {

// These bits are combined by hand further down: the 0x12 given to the mask blend mode, mask
// inversion and mask colour is kHidden plus kInHUD, so the three start hidden and setIsMask only
// has to clear kHidden to show them.
constexpr std::uint64_t kHidden = 0x2;
constexpr std::uint64_t kInHUD = 0x10;
constexpr std::uint32_t kFoldEnableCheckBox = 0x20000;
constexpr std::uint32_t kFoldKeepLabel = 0x800000;
constexpr std::uint64_t kButtonFlags = 0x3000000000ULL;

// The shared implementation and information records of the shape's
// channels: made once, on first use, and kept for the life of the process.
struct ShapeRecords {
    const QVChannelImpl* interpolationMode;
    const QVChannelImpl* pixelAspectRatio;
    const QVChannelImpl* closed;
    const QVChannelImpl* initialPosition;
    const QVChannelImpl* strokeWidth;
    const QVChannelImpl* strokeJoint;
    const QVChannelImpl* strokeLeftCap;
    const QVChannelImpl* strokeRightCap;
    const QVChannelImpl* strokeCapArrowLength;
    const QVChannelImpl* strokeCapArrowWidth;
    const QVChannelImpl* roundness;
    const QVChannelImpl* softEdgeRadius;
    const QVChannelImpl* softEdgeFalloff;
    const QVChannelImpl* softEdgeKernel;
    const QVChannelImpl* shapeRadius;
    const QVChannelImpl* ellipseCurvature;
    const QVChannelImpl* initialScale;
    const QVChannelImpl* box;
    const QVChannelImpl* disableAntialiasingiOS;
    const QVChannelInfo* softEdgeRadiusInfo;
    const QVChannelInfo* softEdgeFalloffInfo;
    const QVChannelInfo* roundnessInfo;
    const QVChannelInfo* strokeWidthInfo;
    const QVChannelInfo* strokeCapArrowLengthInfo;
    const QVChannelInfo* strokeCapArrowWidthInfo;
    const QVChannelInfo* shapeRadiusInfo;
};

// The function-local static is initialised by a single thread even when several shapes are made at
// once, and the others wait for it. The records are handed out as pointers to const and shared by
// the channels of each shape, so a change here reaches all shapes in the process.
const ShapeRecords& shapeRecords()
{
    static const ShapeRecords records = [] {
        constexpr double kMax = DBL_MAX;
        constexpr double kUintMax = 4294967295.0;
        ShapeRecords r{};
        // The number inside the curve and the one after it are the same in each record, so both
        // have to be edited together. buildChannels passes a starting value of its own to many of
        // these channels, such as 2 for the stroke width, which is a third place to keep in step.
        r.interpolationMode = new QVChannelImpl(new QVCurveEnum(1), 1, 0, true, 0, kUintMax);
        r.pixelAspectRatio = new QVChannelImpl(new QVCurveDouble(1.0), 1.0, 0, true, -kMax, kMax);
        r.closed = new QVChannelImpl(new QVCurveBool(0), 0, 0, true, 0, kMax);
        r.initialPosition = new QVChannelImpl(new QVCurveDouble(0), 0, 0, true, -kMax, kMax);
        r.strokeWidth = new QVChannelImpl(new QVCurveInt(2), 2, 1, true, 0, kUintMax);
        r.strokeJoint = new QVChannelImpl(new QVCurveEnum(1), 1, 0, true, 0, kUintMax);
        r.strokeLeftCap = new QVChannelImpl(new QVCurveEnum(1), 1, 0, true, 0, kUintMax);
        r.strokeRightCap = new QVChannelImpl(new QVCurveEnum(1), 1, 0, true, 0, kUintMax);
        r.strokeCapArrowLength = new QVChannelImpl(new QVCurveDouble(3.0), 3.0, 1, true, 0, kMax);
        r.strokeCapArrowWidth = new QVChannelImpl(new QVCurveDouble(3.0), 3.0, 1, true, 0, kMax);
        r.roundness = new QVChannelImpl(new QVCurveDouble(0), 0, 1, true, 0, 1000);
        r.softEdgeRadius = new QVChannelImpl(new QVCurveDouble(0), 0, 1, true, -kMax, kMax);
        r.softEdgeFalloff = new QVChannelImpl(new QVCurveDouble(0), 0, 1, true, -kMax, kMax);
        r.softEdgeKernel = new QVChannelImpl(new QVCurveEnum(3), 3, 0, true, 0, kUintMax);
        r.shapeRadius = new QVChannelImpl(new QVCurveDouble(0), 0, 1, true, 0, kMax);
        r.ellipseCurvature = new QVChannelImpl(new QVCurvePercent(0.5), 0.5, 1, true, 0, 1);
        r.initialScale = new QVChannelImpl(new QVCurveDouble(1.0), 1.0, 0, true, -kMax, kMax);
        r.box = new QVChannelImpl(new QVCurveDouble(0), 0, 0, true, -kMax, kMax);
        r.disableAntialiasingiOS = new QVChannelImpl(new QVCurveBool(0), 0, 0, true, 0, kMax);
        r.softEdgeRadiusInfo = new QVChannelInfo(-100, 100, 1, 0.001, 1, "");
        r.softEdgeFalloffInfo = new QVChannelInfo(-100, 100, 1, 0.001, 1, "");
        r.roundnessInfo = new QVChannelInfo(0, 50, 1, 1, 1, "");
        r.strokeWidthInfo = new QVChannelInfo(1, 100, 1, 1, 1, "");
        r.strokeCapArrowLengthInfo = new QVChannelInfo(0, 3, 0.01, 0.0001, 100, "%");
        r.strokeCapArrowWidthInfo = new QVChannelInfo(0, 3, 0.01, 0.0001, 100, "%");
        r.shapeRadiusInfo = new QVChannelInfo(0, 1000, 1, 0.01, 1, "");
        return r;
    }();
    return records;
}

// The test is written as a negated less-than so that a NaN on either side counts as changed:
// comparisons with NaN are false, and the negation makes them true. With the tolerance of 1e-7,
// 1.0 against 1.00000005 is unchanged, while 1.0 against 1.000001 is changed.
bool changed(double a, double b) { return !(std::fabs(a - b) < 1e-7); }

KWString key(const char* text) { return KWString(text); }

QVChannelEnum* makeEnum(int value, const char* items, const char* name, QVChannelFolder* parent, std::uint32_t id,
                        std::uint64_t flags, const QVChannelImpl* impl = nullptr)
{
    return new QVChannelEnum(value, QVShapeLocalizedString(items), key(name), parent, id, flags, impl);
}

void whiten(QVChannelColorNoAlpha& color)
{
    for (QVChannelDouble* c : {&color.getRed(), &color.getGreen(), &color.getBlue()}) {
        c->setDefaultValue(1.0);
        c->setInitialValue(1.0, false);
    }
}

// Searches the subtree by id. The result is null when the id is absent and also when the channel
// found has another type, so a wrong type argument shows up as a null pointer in bindChannels. The
// folder passed in is dereferenced and must not be null.
template <class T>
T* find(QVChannelFolder* root, std::uint32_t id)
{
    return dynamic_cast<T*>(root->getDescendant(id));
}

} // namespace

// ---- Construction, copying, destruction ----------------------------------------------------

QVShape::QVShape(QVChannelFolder* parent)
{
    // Building comes first because adjustChannels uses the channel pointers without testing them.
    buildChannels(parent);
    adjustChannels();
}

QVShape::QVShape(const QVShape& source, QVChannelFolder* parent)
{
    // The clone is a separate tree, so none of the source's channel pointers may be copied;
    // bindChannels finds the counterparts by id. With a null parent, as clone() passes, the root
    // stays unattached and this shape deletes it itself in its destructor.
    _root = static_cast<QVChannelFolder*>(source._root->clone());
    if (parent)
        parent->push_back(_root);
    bindChannels();
    _recentred = source._recentred;
    _recentreX = source._recentreX;
    _recentreY = source._recentreY;
    _boxTime = source._boxTime;
    _alternateParams = std::make_unique<QVShapeRenderParams>();
    _mainParams = std::make_unique<QVShapeRenderParams>();
    {
        // Only the source can be in use elsewhere: the shape being made is
        // not yet seen by another thread, so it takes no lock of its own (and
        // adds no lock order that an assignment could cross).
        std::lock_guard<KWRecursiveMutex> sourceLock(source._lock);
        *_alternateParams = QVShapeRenderParams(*source._alternateParams, true);
        *_mainParams = QVShapeRenderParams(*source._mainParams, true);
    }
    // setIsMask marks both parameter sets dirty, so it can run only after they have been created,
    // and it uses the channel pointers bound above.
    if (source.isMask())
        setIsMask();
    for (QVChannelPercentOverRange* c : {_pressure, _penSpeed})
        c->setRangeName(QVShapeLocalizedString("Shape Stroke Range"));
    _tilt->setRangeName(QVShapeLocalizedString("Shape Stroke Range"));
    _gradientShader.reset();
    _auxiliaryCurve.reset();
    // The copied parameters may describe contours the source has already built, but its contour
    // caches are not copied, so both sets are marked dirty to have them built here.
    setDirty(true, true);
}

QVShape& QVShape::operator=(const QVShape& other)
{
    if (this == &other)
        return *this;
    {
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        _gradientShader.reset();
        clearCaches();
        _auxiliaryCurve.reset();
    }
    // The values are assigned into the existing tree and no bindChannels follows, so this relies
    // on the channel objects staying the same ones. The copy constructor differs: it gets a new
    // tree and has to look the pointers up.
    _root->assign(other._root);
    // The curve keeps its own object; its owner is this shape.
    _curve->setShape(this);
    _recentred = other._recentred;
    _recentreX = other._recentreX;
    _recentreY = other._recentreY;
    _boxTime = other._boxTime;
    {
        std::lock_guard<KWRecursiveMutex> otherLock(other._lock);
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        *_alternateParams = *other._alternateParams;
        *_mainParams = *other._mainParams;
    }
    // The mask channel has just taken the other's value. This shape may have been a mask or not
    // before, so the folder and control flags are set in either direction; the copy constructor,
    // starting from a clone, handles only the mask case. Both calls also mark the parameter sets
    // dirty.
    if (isMask())
        setIsMask();
    else
        clearIsMask();
    _gradientShader.reset();
    return *this;
}

QVShape::~QVShape()
{
    {
        // The inner block releases the lock before the mutex itself is destroyed with the members.
        // The gradient shader goes before the channel tree because it keeps a plain pointer to its
        // channel.
        std::lock_guard<KWRecursiveMutex> lock(_lock);
        _alternateParams.reset();
        _mainParams.reset();
        _auxiliaryCurve.reset();
        _gradientShader.reset();
        clearCaches();
    }
    // A root inside another folder is deleted through that folder, which would otherwise keep a
    // pointer to a dead child; an unattached root belongs to this shape alone.
    if (_root) {
        if (QVChannelFolder* parent = _root->getParent())
            parent->deleteDescendant(_root);
        else
            delete _root;
    }
}

QVShape* QVShape::clone() const { return new QVShape(*this, nullptr); }

void QVShape::clearCaches()
{
    // Takes no lock: both callers, the assignment and the destructor, already hold it.
    _contours.clear();
    _reparametrized.clear();
    _rounded.clear();
}

void QVShape::buildChannels(QVChannelFolder* parent)
{
    // Each channel receives its folder on construction, and the members keep only plain pointers,
    // as the destructor frees nothing but the root. The ids used here are the ones bindChannels
    // looks up, so a channel added here needs its line there too, or its pointer is not set in
    // copies.
    const ShapeRecords& r = shapeRecords();
    _root = new QVChannelFolder(nullptr, key("Shape Root"), parent, kRootID, 0);
    QVChannelFolder* root = _root;
    _curve = new QVChannelShape(this, key("Shape Animation"), root, kCurveID, 0);
    _interpolation = makeEnum(1, "Shape Interpolation Mode Parameter", "Shape Interpolation Mode", root,
                              kInterpolationID, kInHUD, r.interpolationMode);
    _interpolation->setTags(std::vector<std::int32_t>{0, 1, 2, 3, kEllipse, kRectangle});
    _closed = new QVChannelBool(false, key("Shape Closed"), root, kClosedID, 0x10000, r.closed);
    _roundness = new QVChannelUint32(std::uint32_t(0), key("Shape Roundness"), root, kRoundnessID, 0, r.roundness,
                                     r.roundnessInfo);
    _roundness->setMax(1000);
    _preserveScale = new QVChannelBool(true, key("Shape Preserve Scale"), root, kPreserveScaleID, 0);
    _initialPosition = new QVChannelPosition(key("Shape Initial Position"), root, kInitialPositionID, kHidden, 2,
                                             r.initialPosition);
    _pixelAspectRatio =
        new QVChannelDouble(1.0, key("Shape Pixel Aspect Ratio"), root, kPixelAspectRatioID, kHidden, r.pixelAspectRatio);

    _fillFolder = new QVChannelFolder(nullptr, key("Shape Filled Shape"), root, kFillFolderID, 0);
    _fillMode = makeEnum(0, "Shape Fill Mode Parameter", "Shape Fill Mode", _fillFolder, kFillModeID, 0);
    _fillColor = new QVChannelColorNoAlpha(key("Shape Fill Color"), _fillFolder, kFillColorID, 0, 5);
    _fillOpacity = new QVChannelPercent(1.0, key("Shape Fill Opacity"), _fillFolder, kFillOpacityID, 0);
    whiten(*_fillColor);
    _gradient = new QVChannelGradientPositioned(key("Shape Gradient"), _fillFolder, kGradientID, kHidden);

    _strokeFolder = new QVChannelFolder(nullptr, key("Shape Stroked Shape"), root, kStrokeFolderID, 0);
    QVChannelFolder* s = _strokeFolder;
    _strokeMode = makeEnum(0, "Shape Stroke Mode Parameter", "Shape Stroke Mode", s, kStrokeModeID, 0);
    _strokeColor = new QVChannelColorNoAlpha(key("Shape Stroke Color"), s, kStrokeColorID, 0, 5);
    _strokeOpacity = new QVChannelPercent(1.0, key("Shape Stroke Opacity"), s, kStrokeOpacityID, 0);
    whiten(*_strokeColor);
    _strokeWidth = new QVChannelUint32(std::uint32_t(2), key("Shape Stroke Width"), s, kStrokeWidthID, 0,
                                       r.strokeWidth, r.strokeWidthInfo);
    _transformStroke = new QVChannelBool(false, key("Shape Transform Stroke"), s, kTransformStrokeID, 0);
    _strokeJoint =
        makeEnum(1, "Shape Stroke Joint Parameter", "Shape Stroke Joint", s, kStrokeJointID, 0, r.strokeJoint);
    _leftCap = makeEnum(1, "Shape Stroke Cap Parameter", "Shape Stroke Left Cap", s, kLeftCapID, 0, r.strokeLeftCap);
    _rightCap =
        makeEnum(1, "Shape Stroke Cap Parameter", "Shape Stroke Right Cap", s, kRightCapID, 0, r.strokeRightCap);
    _arrowLength = new QVChannelDouble(3.0, key("Shape Stroke Arrow Length"), s, kArrowLengthID, 0,
                                       r.strokeCapArrowLength, r.strokeCapArrowLengthInfo);
    _arrowWidth = new QVChannelDouble(3.0, key("Shape Stroke Arrow Width"), s, kArrowWidthID, 0,
                                      r.strokeCapArrowWidth, r.strokeCapArrowWidthInfo);
    _arrowLength->setMin(0);
    _arrowWidth->setMin(0);
    _shapeType = makeEnum(0, "Shape Type Parameter", "Shape Type", s, kShapeTypeID, 0);
    _strokeIn = new QVChannelPercent(0.0, key("Shape Stroke In"), s, kStrokeInID, 0);
    _strokeOut = new QVChannelPercent(1.0, key("Shape Stroke Out"), s, kStrokeOutID, 0);
    // A plain name, not a key.
    _strokeCompletion =
        new QVChannelPercentOverRange(1.0, KWString("Hidden Stroke Completion"), s, kStrokeCompletionID, kHidden);
    _strokeNatural = new QVChannelBool(false, key("Shape Stroke Natural"), s, kStrokeNaturalID, kHidden);
    _strokeOffset = new QVChannelDouble(0.0, key("Shape Stroke Offset"), s, kStrokeOffsetID, kHidden);
    _pressure = new QVChannelPercentOverRange(1.0, key("Shape Pressure Over Stroke"), s, kPressureID, kHidden);
    _tilt = new QVChannel2DOverRange(0.0, 0.0, key("Shape Tilt Over Stroke"), s, kTiltID, kHidden);
    _penSpeed = new QVChannelPercentOverRange(1.0, key("Shape Pen Speed Over Stroke"), s, kPenSpeedID, kHidden);

    _softEdgeRadius = new QVChannelDouble(0.0, key("Shape Soft Edge Radius"), root, kSoftEdgeRadiusID, 0,
                                          r.softEdgeRadius, r.softEdgeRadiusInfo);
    _softEdgeFalloff = new QVChannelDouble(0.0, key("Shape Soft Edge Falloff"), root, kSoftEdgeFalloffID, 0,
                                           r.softEdgeFalloff, r.softEdgeFalloffInfo);
    _softEdgeKernel = makeEnum(3, "Shape Soft Edge Kernel Parameter", "Shape Soft Edge Kernel", root,
                               kSoftEdgeKernelID, kHidden, r.softEdgeKernel);
    _ellipseCurvature = new QVChannelPercent(0.35, key("Shape Ellipse Curvature"), root, kEllipseCurvatureID, kHidden,
                                             r.ellipseCurvature);
    // The shared record carries 0.5, so default and initial value are set again to agree with the
    // 0.35 passed to the constructor.
    _ellipseCurvature->setDefaultValue(0.35);
    _ellipseCurvature->setInitialValue(0.35, false);
    _ellipseRadius = new QVChannel2D(key("Shape Ellipse Radius"), root, kEllipseRadiusID, kHidden, 2, r.shapeRadius,
                                     r.shapeRadiusInfo);
    // The shared record for both radii starts at 0, which would give an ellipse or rectangle
    // without size; the default and initial values make it 400 by 250.
    _ellipseRadius->setDefaultValue(400, 250);
    _ellipseRadius->getX().setMin(0);
    _ellipseRadius->getY().setMin(0);
    _ellipseRadius->getX().setInitialValue(400, false);
    _ellipseRadius->getY().setInitialValue(250, false);
    _convertToBezier = new QVChannelButton(key("Shape Convert To Bezier"), root, kConvertToBezierID, 0xA);
    _isMask = new QVChannelBool(false, key("Shape Is Mask"), root, kIsMaskID, kHidden);
    _maskBlendMode =
        makeEnum(0, "Shape Mask Blend Mode Enum", "Shape Blending Mode", root, kMaskBlendModeID, 0x12);
    _invertMask = new QVChannelBool(false, key("Shape Invert Mask"), root, kInvertMaskID, 0x12);
    _initialScaleX =
        new QVChannelDouble(1.0, key("Shape Initial Scale X"), root, kInitialScaleXID, kHidden, r.initialScale);
    _initialScaleY =
        new QVChannelDouble(1.0, key("Shape Initial Scale Y"), root, kInitialScaleYID, kHidden, r.initialScale);
    _useOldBSpline = new QVChannelBool(false, key("Shape Use OldBSpline Model"), root, kUseOldBSplineID, kHidden);
    _useOldAntialiasing =
        new QVChannelBool(false, key("Shape Use Old Antialiasing Method"), root, kUseOldAntialiasingID, kHidden);
    _maskColor = new QVChannelDiscreteColor(0, key("Shape Mask Color"), root, kMaskColorID, 0x12);
    _drawingCompleted = new QVChannelBool(false, key("Shape Drawing Completed"), root, kDrawingCompletedID, kHidden);
    _identifier = new QVChannelText(KWString(""), key("Shape Identifier String"), root, kIdentifierID, 0x1000A);
    _disableAntialiasing = new QVChannelBool(false, key("Shape Disable Antialiasing iOS"), root,
                                             kDisableAntialiasingID, kHidden, r.disableAntialiasingiOS);
    // The order must follow the ids, since the index is added to kBoxTopLeftID: index 2 is the
    // bottom left corner. bindChannels and getBoxChannel count the same way.
    const char* corners[4] = {"Shape Box Transform Top Left", "Shape Box Transform Top Right",
                              "Shape Box Transform Bottom Left", "Shape Box Transform Bottom Right"};
    for (std::uint32_t i = 0; i < 4; ++i)
        _boxCorners[i] = new QVChannelPosition(key(corners[i]), root, kBoxTopLeftID + i, 0x1000A, 2, r.box);
    _boxRotation = new QVChannelDouble(0.0, key("Shape Box Transform Rotation"), root, kBoxRotationID, 0x1000A, r.box);
    _boxPivot = new QVChannelPosition(key("Shape Box Transform Pivot"), root, kBoxPivotID, 0x1000A, 2, r.box);
}

void QVShape::bindChannels()
{
    QVChannelFolder* root = _root;
    _curve = dynamic_cast<QVChannelShape*>(root->getChildWithID(kCurveID));
    if (_curve)
        _curve->setShape(this);
    _interpolation = find<QVChannelEnum>(root, kInterpolationID);
    _closed = find<QVChannelBool>(root, kClosedID);
    _roundness = find<QVChannelUint32>(root, kRoundnessID);
    _preserveScale = find<QVChannelBool>(root, kPreserveScaleID);
    _initialPosition = find<QVChannelPosition>(root, kInitialPositionID);
    _pixelAspectRatio = find<QVChannelDouble>(root, kPixelAspectRatioID);
    // The two folders are found before their contents because the searches for fill and stroke
    // channels start at them and dereference them.
    _fillFolder = dynamic_cast<QVChannelFolder*>(root->getChildWithID(kFillFolderID));
    _fillMode = find<QVChannelEnum>(_fillFolder, kFillModeID);
    _fillColor = find<QVChannelColorNoAlpha>(_fillFolder, kFillColorID);
    _fillOpacity = find<QVChannelPercent>(_fillFolder, kFillOpacityID);
    _gradient = find<QVChannelGradientPositioned>(_fillFolder, kGradientID);
    _strokeFolder = dynamic_cast<QVChannelFolder*>(root->getChildWithID(kStrokeFolderID));
    QVChannelFolder* s = _strokeFolder;
    _strokeMode = find<QVChannelEnum>(s, kStrokeModeID);
    _strokeColor = find<QVChannelColorNoAlpha>(s, kStrokeColorID);
    _strokeOpacity = find<QVChannelPercent>(s, kStrokeOpacityID);
    _strokeWidth = find<QVChannelUint32>(s, kStrokeWidthID);
    _transformStroke = find<QVChannelBool>(s, kTransformStrokeID);
    _strokeJoint = find<QVChannelEnum>(s, kStrokeJointID);
    _leftCap = find<QVChannelEnum>(s, kLeftCapID);
    _rightCap = find<QVChannelEnum>(s, kRightCapID);
    _arrowLength = find<QVChannelDouble>(s, kArrowLengthID);
    _arrowWidth = find<QVChannelDouble>(s, kArrowWidthID);
    _shapeType = find<QVChannelEnum>(s, kShapeTypeID);
    _strokeIn = find<QVChannelPercent>(s, kStrokeInID);
    _strokeOut = find<QVChannelPercent>(s, kStrokeOutID);
    _strokeCompletion = find<QVChannelPercentOverRange>(s, kStrokeCompletionID);
    _strokeNatural = find<QVChannelBool>(s, kStrokeNaturalID);
    _strokeOffset = find<QVChannelDouble>(s, kStrokeOffsetID);
    _pressure = find<QVChannelPercentOverRange>(s, kPressureID);
    _tilt = find<QVChannel2DOverRange>(s, kTiltID);
    _penSpeed = find<QVChannelPercentOverRange>(s, kPenSpeedID);
    _softEdgeRadius = find<QVChannelDouble>(root, kSoftEdgeRadiusID);
    _softEdgeFalloff = find<QVChannelDouble>(root, kSoftEdgeFalloffID);
    _softEdgeKernel = find<QVChannelEnum>(root, kSoftEdgeKernelID);
    _ellipseCurvature = find<QVChannelPercent>(root, kEllipseCurvatureID);
    _ellipseRadius = dynamic_cast<QVChannel2D*>(root->getChildWithID(kEllipseRadiusID));
    _convertToBezier = find<QVChannelButton>(root, kConvertToBezierID);
    _isMask = find<QVChannelBool>(root, kIsMaskID);
    _maskBlendMode = find<QVChannelEnum>(root, kMaskBlendModeID);
    _invertMask = find<QVChannelBool>(root, kInvertMaskID);
    _initialScaleX = find<QVChannelDouble>(root, kInitialScaleXID);
    _initialScaleY = find<QVChannelDouble>(root, kInitialScaleYID);
    _useOldBSpline = find<QVChannelBool>(root, kUseOldBSplineID);
    _useOldAntialiasing = find<QVChannelBool>(root, kUseOldAntialiasingID);
    _maskColor = find<QVChannelDiscreteColor>(root, kMaskColorID);
    _drawingCompleted = find<QVChannelBool>(root, kDrawingCompletedID);
    _identifier = find<QVChannelText>(root, kIdentifierID);
    _disableAntialiasing = find<QVChannelBool>(root, kDisableAntialiasingID);
    for (std::uint32_t i = 0; i < 4; ++i)
        _boxCorners[i] = dynamic_cast<QVChannelPosition*>(root->getChildWithID(kBoxTopLeftID + i));
    _boxRotation = find<QVChannelDouble>(root, kBoxRotationID);
    _boxPivot = dynamic_cast<QVChannelPosition*>(root->getChildWithID(kBoxPivotID));
}

void QVShape::adjustChannels()
{
    _strokeFolder->disable(false);
    _strokeFolder->setFoldFlag(kFoldEnableCheckBox);
    const std::vector<std::int32_t> capTags{4, 0, 1, 2, 3};
    _leftCap->setTags(capTags);
    _rightCap->setTags(capTags);
    _fillFolder->enable(true, false);
    _fillFolder->setFoldFlag(kFoldEnableCheckBox);
    _gradientShader.reset();
    // setDirty and validateChannels dereference both sets, so they have to exist before either is
    // called.
    _alternateParams = std::make_unique<QVShapeRenderParams>();
    _mainParams = std::make_unique<QVShapeRenderParams>();
    const KWString range = QVShapeLocalizedString("Shape Stroke Range");
    _strokeCompletion->setRangeName(range);
    _pressure->setRangeName(range);
    _tilt->setRangeName(range);
    _penSpeed->setRangeName(range);
    _pressure->setKeyframable(true);
    _tilt->setKeyframable(true);
    _penSpeed->setKeyframable(true);
    _maskColor->setKeyframable(false);
    _strokeCompletion->getCurve()->deleteAllKeyframes();
    // Negative infinity lies before every numeric time, so the stored box time cannot be taken for
    // a real one.
    _boxTime = kCMTimeNegativeInfinity;
    _ellipseRadius->setFoldFlag(kFoldKeepLabel);
    _convertToBezier->setTitle(QVShapeLocalizedString("Shape Convert To Bezier Button"));
    _convertToBezier->setFlag(kButtonFlags);
    _auxiliaryCurve.reset();
}

// ---- Channels and parameter sets -------------------------------------------------------------

QVChannelPosition* QVShape::getBoxChannel(std::uint32_t id) const
{
    // The range test keeps the array index within 0 to 3, given that the four corner ids are
    // consecutive. Every other id except the pivot gives null, so the rotation, which is not a
    // position, cannot be had from here.
    if (id >= kBoxTopLeftID && id <= kBoxBottomRightID)
        return _boxCorners[id - kBoxTopLeftID];
    return id == kBoxPivotID ? _boxPivot : nullptr;
}

QVChannelBase* QVShape::getChannel(std::uint32_t id) const
{
    if (id == kRootID)
        return _root;
    return _root->getDescendant(id);
}

QVShapeRenderParams& QVShape::getCurrentRenderParams(const QVShapeRenderState& state) const
{
    // The reference points into an object that lives as long as the shape, since assignment copies
    // into the existing set and does not replace it. No lock is taken here, so a caller sharing
    // the shape between threads has to hold it.
    return state.alternateSet ? *_alternateParams : *_mainParams;
}

void QVShape::setDirty(bool dirty, bool lock)
{
    // Without the lock flag the caller must hold _lock already, as both sets are written together.
    if (lock) {
        std::lock_guard<KWRecursiveMutex> guard(_lock);
        _alternateParams->setDirty(dirty);
        _mainParams->setDirty(dirty);
    } else {
        _alternateParams->setDirty(dirty);
        _mainParams->setDirty(dirty);
    }
}

// ---- Hooks -------------------------------------------------------------------------------------

void QVShape::didAddVertex(const QVVertex2D& vertex) { updateBehaviorsForVertex(vertex); }
// The plain shape has no behaviours and no transform of its own, so the hooks from here on do
// nothing, answer false or return a default matrix.
void QVShape::didDeleteSelected(const std::vector<QVShapeOnScreenSelection>&) {}
void QVShape::didDeleteAll() {}
void QVShape::updateBehaviorsForVertex(const QVVertex2D&) {}
bool QVShape::hasShapeBehaviors() const { return false; }
bool QVShape::hasWriteOnBehavior() const { return false; }
double QVShape::getPixelAspectRatio() const { return _pixelAspectRatio->getValueAsDouble(kCMTimeZero); }
// The arguments are left as they came in, so a caller has to initialise them; validateChannels
// starts scale and shear at 0 for this reason and compares those zeros.
void QVShape::getScale(const QVShapeRenderState&, double&, double&) const {}
void QVShape::getShear(const QVShapeRenderState&, double&, double&) const {}
void QVShape::setShapeTranslation(const CMTime&, double, double) {}
bool QVShape::usesIntrinsicTransforms() const { return false; }
KWMatrix44Tmpl<double> QVShape::getIntrinsicTransform(const CMTime&) const { return {}; }
void QVShape::offsetIntrinsicPosition(const CMTime&, double, double) {}
void QVShape::getIntrinsicPosition(const CMTime&, double* x, double* y) const
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
}
void QVShape::setIntrinsicRotation(const CMTime&, double) {}
void QVShape::getIntrinsicRotation(const CMTime&, double*) const {}
bool QVShape::intrinsicRotationHasKeypoints() const { return false; }
bool QVShape::intrinsicTranslationHasKeypoints() const { return false; }

// ---- Mask switch --------------------------------------------------------------------------------

void QVShape::setIsMask()
{
    _fillFolder->setFlag(kHidden, true);
    _strokeFolder->setFlag(kHidden, true);
    // The element type is spelled out because the three pointers have different types, from which
    // a braced list could not deduce one.
    for (QVChannelBase* c : std::initializer_list<QVChannelBase*>{_maskBlendMode, _invertMask, _maskColor})
        c->resetFlag(kHidden);
    // A mask needs its area and soft edge but no outline, so fill and soft edge are switched on
    // and the stroke off, whatever they were before. validateChannels forces the same choice on
    // the parameters.
    _fillFolder->enable(true, false);
    _strokeFolder->enable(false, false);
    _softEdgeRadius->enable(true, false);
    _softEdgeFalloff->enable(true, false);
    _isMask->setValue(kCMTimeZero, 1.0, false);
    setDirty(true, true);
}

void QVShape::clearIsMask()
{
    // Only visibility is put back. The enabled states that setIsMask gave the fill, the stroke and
    // the soft edge stay, so a stroke it turned off remains off until enabled again.
    _fillFolder->resetFlag(kHidden);
    _strokeFolder->resetFlag(kHidden);
    for (QVChannelBase* c : std::initializer_list<QVChannelBase*>{_maskBlendMode, _invertMask, _maskColor})
        c->setFlag(kHidden, true);
    _isMask->setValue(kCMTimeZero, 0.0, false);
    setDirty(true, true);
}

bool QVShape::isMask() const { return _isMask->getValueAsInt(kCMTimeZero) != 0; }

std::int32_t QVShape::getInterpolation() const { return _interpolation->getValueAsInt(kCMTimeZero); }

bool QVShape::isGeometricShape() const
{
    // Ellipses and rectangles get special treatment elsewhere: validateChannels takes them as
    // closed whatever the closed channel says, and isShapeContourAnimated looks at their radii and
    // not at the vertices.
    const std::int32_t v = getInterpolation();
    return v == kEllipse || v == kRectangle;
}

bool QVShape::useTangents() const { return getInterpolation() != kBSpline; }

std::uint32_t QVShape::getCurveKind() const
{
    // A B-spline splits in two by the old-model switch, read at time zero. Ellipse, rectangle and
    // unknown values pass through the default case as the shape's own numbers, so the result is
    // not limited to the named kinds.
    switch (getInterpolation()) {
    case kLinear:
        return QVChannelCurve::kKindLinear;
    case kBezier:
        return QVChannelCurve::kKindBezier;
    case kBSpline:
        return _useOldBSpline->getValueAsInt(kCMTimeZero) != 0 ? QVChannelCurve::kKindOldBSpline
                                                               : QVChannelCurve::kKindBSpline;
    default:
        return static_cast<std::uint32_t>(getInterpolation());
    }
}

bool QVShape::isRect(const QVShapeRenderState& state) const
{
    // A rectangle here has exactly four vertices, all of them flattened at the state's time, and
    // sides parallel to the axes. The lock is already held when validateChannels calls, which
    // works because it is recursive.
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    if (_curve->getNumberOfVertices() != 4)
        return false;
    double x[4], y[4];
    for (std::size_t i = 0; i < 4; ++i) {
        if (!_curve->isVertexFlattened(i, state.time))
            return false;
        _curve->getVertexValue(i, state.time, x[i], y[i]);
    }
    auto eq = [](double a, double b) { return std::fabs(a - b) < 1e-7; };
    // A first side that is vertical must be followed by a horizontal one;
    // otherwise the first side must be horizontal.
    if (eq(x[0], x[1]))
        return eq(x[2], x[3]) && eq(y[1], y[2]) && eq(y[0], y[3]);
    // For (0, 0), (4, 0), (4, 3), (0, 3) the first side is horizontal: x[0] and x[3] are 0, x[1]
    // and x[2] are 4, y[0] and y[1] are 0, y[2] and y[3] are 3, so the answer is true. A square
    // turned by 45 degrees fails, since none of its neighbouring corners share a coordinate.
    return eq(x[0], x[3]) && eq(x[1], x[2]) && eq(y[0], y[1]) && eq(y[2], y[3]);
}

bool QVShape::isShapeContourAnimated() const
{
    // A single keyframe holds one value at all times, so animation starts at two. Which channels
    // count depends on the kind: the ellipse adds its curvature to the radii, the rectangle its
    // roundness, and other shapes look at the vertices and at behaviours.
    const std::int32_t v = getInterpolation();
    auto radiusAnimated = [this] {
        return _ellipseRadius->getX().getNumberOfKeyframes() > 1 || _ellipseRadius->getY().getNumberOfKeyframes() > 1;
    };
    if (v == kEllipse)
        return _ellipseCurvature->getNumberOfKeyframes() > 1 || radiusAnimated();
    if (v == kRectangle)
        return _roundness->getNumberOfKeyframes() > 1 || radiusAnimated();
    return _curve->hasMoreThanOneKeypoint() || hasShapeBehaviors();
}

// ---- Validation ------------------------------------------------------------------------------------

void QVShape::validateChannels(const QVShapeRenderState& state, QVShapeRenderParams& p, bool update, bool store)
{
    // The checks compare the channels at the state's time with p and collect dirty flags; the
    // contour update at the end acts on them. With store false the compared values are left alone
    // in p, apart from the animation hash, the natural stroke, the mask override, the time and the
    // offset, which are written either way. The bool parameter update hides the member function of
    // that name, which is why the call uses this->.
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    const CMTime& t = state.time;

    // 1, 2: scale and shear (not counted for the alternate set).
    double sx = 0, sy = 0;
    getScale(state, sx, sy);
    // A new scale or shear calls for new reparametrized and rounded outlines only; the contour
    // flag stays as it is. For the alternate set a different scale neither raises a flag nor is
    // stored.
    if ((changed(sx, p.scaleX) || changed(sy, p.scaleY)) && !state.alternateSet) {
        if (store) {
            p.scaleX = sx;
            p.scaleY = sy;
        }
        p.reparametrizedDirty = true;
        p.roundedDirty = true;
    }
    double hx = 0, hy = 0;
    getShear(state, hx, hy);
    if ((changed(hx, p.shearX) || changed(hy, p.shearY)) && !state.alternateSet) {
        if (store) {
            p.shearX = hx;
            p.shearY = hy;
        }
        p.reparametrizedDirty = true;
        p.roundedDirty = true;
    }
    auto all = [&p] { p.setDirty(true); };

    // The curve's animation.
    const KWHash128 hash = _curve->getAnimationHash();
    if (!(hash == p.animationHash)) {
        p.contourDirty = true;
        p.animationHash = hash;
    }
    // The time offset of an animated outline.
    const CMTime offset = _root->getTimeOffset();
    // The offset shifts time, so it matters only where the outline moves: with at most one
    // keyframe and no behaviours the contour is the same at any offset. The old offset in p is
    // replaced at the very end, after this comparison.
    if (!(offset == p.timeOffset) && (_curve->getNumberOfKeyframes() > 1 || hasShapeBehaviors()))
        p.contourDirty = true;
    // The natural stroke.
    const bool natural = _strokeNatural->getValueAsInt(kCMTimeZero) != 0;
    if (natural != p.strokeNatural) {
        p.strokeNatural = natural;
        all();
    }
    // 6, 7: the ellipse.
    const double curvature = _ellipseCurvature->getValueAsDouble(t);
    if (changed(curvature, p.ellipseCurvature)) {
        if (store)
            p.ellipseCurvature = curvature;
        all();
    }
    double rx = 0, ry = 0;
    _ellipseRadius->getValue(t, rx, ry);
    if (changed(rx, p.ellipseRadiusX) || changed(ry, p.ellipseRadiusY)) {
        if (store) {
            p.ellipseRadiusX = rx;
            p.ellipseRadiusY = ry;
        }
        all();
    }
    // The interpolation (only known values are kept).
    const std::int32_t interpolation = _interpolation->getValueAsInt(t);
    if (interpolation != p.interpolation) {
        if (store && (interpolation == 0 || interpolation == 1 || interpolation == 2 || interpolation == 4 ||
                      interpolation == 5))
            p.interpolation = interpolation;
        all();
    }
    // The soft edge.
    const double softEdge = _softEdgeRadius->getValueAsDouble(t);
    const std::int32_t fillEnabled = _fillFolder->isEnabled() ? 1 : 0;
    // The soft edge follows the outline, so a contour marked dirty by the checks above counts as a
    // change here as well; this is why those checks come first.
    if (changed(softEdge, p.softEdgeRadius) || fillEnabled != p.fillEnabled || p.contourDirty) {
        if (store) {
            p.softEdgeRadius = softEdge;
            p.fillEnabled = fillEnabled;
        }
        p.softEdgeChanged = true;
    }
    // The outline kind.
    const bool strokeOn = _strokeFolder->isEnabled();
    const std::int32_t mode = _strokeMode->getValueAsInt(t);
    // At most one of the two is on: a stroke in mode 0 gives outlineOn 1, modes 1 and 2 give
    // particles, and a disabled stroke folder gives neither whatever the mode.
    const std::int32_t outlineOn = strokeOn && mode == 0 ? 1 : 0;
    const bool particles = strokeOn && (mode == 1 || mode == 2);
    // Only the mode is stored here. brushStroke is stored in the stroke block further down, where
    // the same difference makes recache true.
    if (particles != p.brushStroke || mode != p.strokeMode) {
        if (store)
            p.strokeMode = mode;
        all();
    }
    // The stroke values (no rebuild of their own).
    const double width = _strokeWidth->getValueAsDouble(t);
    const double strokeIn = _strokeIn->getValueAsDouble(t);
    const double strokeOut = _strokeOut->getValueAsDouble(t);
    const double strokeOffset = _strokeOffset->getValueAsDouble(t);
    const double arrowWidth = _arrowWidth->getValueAsDouble(t);
    const double arrowLength = _arrowLength->getValueAsDouble(t);
    const std::int32_t joint = _strokeJoint->getValueAsInt(t);
    const std::int32_t left = _leftCap->getValueAsInt(t);
    const std::int32_t right = _rightCap->getValueAsInt(t);
    const std::int32_t shapeType = _shapeType->getValueAsInt(t);
    const bool transformStroke = _transformStroke->getValueAsInt(t) != 0;
    bool recache = false;
    // When the kind of stroke has changed, the values are stored without being compared. Otherwise
    // a single difference, or a dirty contour, is enough to store the whole group together.
    if (outlineOn == p.drawOutline && particles == p.brushStroke) {
        const bool differs = changed(width, p.strokeWidth) || changed(strokeIn, p.strokeIn) ||
                             changed(strokeOut, p.strokeOut) || changed(strokeOffset, p.strokeOffset) ||
                             changed(arrowWidth, p.arrowWidth) || changed(arrowLength, p.arrowLength) ||
                             joint != p.jointType || left != p.leftCap || right != p.rightCap ||
                             shapeType != p.shapeType || transformStroke != p.transformStroke;
        recache = differs || p.contourDirty;
    } else {
        recache = true;
    }
    if (recache && store) {
        p.drawOutline = outlineOn;
        p.brushStroke = particles;
        // Widths between 0 and 1 are raised to 1, while 0 stays 0: 0.4 is stored as 1 and 2.5 as
        // 2.5. The comparison above uses the raw width, so 0.4 counts as changed again at the next
        // call.
        p.strokeWidth = width > 0 && width < 1 ? 1.0 : width;
        p.strokeIn = strokeIn;
        p.strokeOut = strokeOut;
        p.strokeOffset = strokeOffset;
        p.jointType = joint;
        p.leftCap = left;
        p.rightCap = right;
        p.arrowLength = arrowLength;
        p.arrowWidth = arrowWidth;
        p.shapeType = shapeType;
        p.transformStroke = transformStroke;
    }
    // Closed. The curve channel's own state is kept by the main thread.
    const std::int32_t closed = (_closed->getValueAsInt(t) != 0 || isGeometricShape()) ? 1 : 0;
    if (closed != p.closed) {
        if (store)
            p.closed = closed;
        all();
    }
    // 13, 14: colours and fill mode.
    if (store) {
        // In the space the shape is drawn in, as the gradient is.
        auto rgbIn = [&state, &t](const QVChannelColorNoAlpha& channel, double* rgb) {
            const KWColor c = state.colorSpace ? channel.getColorInColorSpace(t, state.colorSpace) : channel.getColor(t);
            rgb[0] = c.getRed();
            rgb[1] = c.getGreen();
            rgb[2] = c.getBlue();
        };
        rgbIn(*_fillColor, p.fillColor);
        rgbIn(*_strokeColor, p.strokeColor);
        // Colours, opacities and the fill mode are stored without raising a dirty flag, since they
        // change how the area is painted and not its outline.
        p.fillOpacity = _fillOpacity->getValueAsDouble(t);
        p.strokeOpacity = _strokeOpacity->getValueAsDouble(t);
        const std::int32_t fillMode = _fillMode->getValueAsInt(t);
        if (fillMode != p.fillMode)
            p.fillMode = fillMode;
    }
    // Roundness.
    const std::uint32_t roundness = _roundness->getValueAsUint(t);
    // An unrounded shape always gets detail 2, so a change of the state's quality does not disturb
    // it: with roundness 0, going from quality 1 to 3 compares 2 with 2 and rebuilds nothing,
    // while with roundness 10 the same step marks everything dirty.
    const std::int32_t quality = roundness == 0 ? 2 : state.roundnessQuality;
    const bool preserve = _preserveScale->getValueAsInt(t) != 0;
    if (roundness != p.roundness || quality != p.roundnessDetail || preserve != p.preserveScale) {
        if (store) {
            p.roundness = roundness;
            p.roundnessDetail = quality;
            p.preserveScale = preserve;
        }
        all();
    }
    // The rectangle flag.
    if (store)
        p.isRect = isRect(state);
    // The mask override.
    if (isMask()) {
        // These come after the normal stores so that they win, and they do not depend on store.
        // The result is a plain white, fully opaque area without outline. setIsMask has switched
        // the folders to match, so the enabled states compared above agree with these values at
        // the next call.
        p.drawOutline = 0;
        p.fillEnabled = 1;
        p.fillMode = 0;
        p.fillColor[0] = p.fillColor[1] = p.fillColor[2] = 1;
        p.fillOpacity = 1;
    }
    // The contour at once.
    if (p.contourDirty)
        this->update(state, p, update);
    // The parameters remember the time and offset they were taken at.
    p.time = t;
    p.timeOffset = offset;
}
