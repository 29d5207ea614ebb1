/*
 * Sets up and maintains the channels that describe a path for an object to follow: the shape, the
 * keyed open and closed paths, the wave, the speed and the end condition. When the behaviour joins
 * a transform node it hangs one curve node on each position axis, and those nodes lead back to it.
 * In the two keyed paths a key's time is a position along the path, not a moment in the scene.
 * Default paths need a scene for their size, and loading brings older or incomplete channel data
 * into the present form. An outline lying inside the moved group would depend on itself, so that
 * case is detected and the reference dropped.
 */
#include <Talvex/Behaviors/QVMotionPathBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVMotionPathCurveNode.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveData.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurveInt.h>
#include <paramlink/QVCurvePercent.h>
#include <paramlink/QVKeyframe.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSingleton.h>

#include <cmtime/CMTimeHelpers.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>
#include <vector>

namespace {

constexpr double kDoubleMax = std::numeric_limits<double>::max();
constexpr double kEpsilon = 1e-7;
// Ticks per unit of path parameter. Whole parameters such as the control points 0 to 3 fall on
// exact ticks, 3 being 786432.
constexpr CMTimeScale kParameterScale = 262144;
// Flag words and bits of the channel library the behaviour sets.
constexpr std::uint64_t kPathFlags = 0x28210002;
// kPathFlags with kPathComponentFlag added: 0x28210002 | 0x20000.
constexpr std::uint64_t kSetPathFlags = 0x28230002;
constexpr std::uint64_t kPathComponentFlag = 0x20000;
constexpr std::uint64_t kHiddenFlag = 0x2;
constexpr std::uint64_t kCustomSpeedHiddenFlag = 0x10000;
// Contains kHiddenFlag (0x2), so the end offset starts hidden.
constexpr std::uint64_t kEndOffsetFlags = 0xa;
constexpr std::uint64_t kEndOffsetClearedFlag = 0x10;
constexpr std::uint64_t kWaveStartFlags = 0x10002;
constexpr std::uint32_t kInterpolationBezier = 4;
constexpr std::uint32_t kInterpolationBSpline = 12;
// Tags are not positions: 4 is left out and 8 comes before 7, so an index into this list must not
// be used as a speed value.
constexpr std::int32_t kSpeedTags[] = {0, 1, 2, 3, 5, 6, 8, 7};

// The records of the behaviour's channels: one of each, made on first use
// and kept until the process ends.

class QVMotionPathBehavior_doubleImpl : public QVChannelImpl, public KWSingleton {
public:
    QVMotionPathBehavior_doubleImpl(QVCurve* curve, double defaultValue, double hardMin, double hardMax)
        : QVChannelImpl(curve, defaultValue, 1, true, hardMin, hardMax), KWSingleton(50)
    {
    }
};

class QVMotionPathBehavior_info : public QVChannelInfo, public KWSingleton {
public:
    QVMotionPathBehavior_info(double sliderMin, double sliderMax, double coarse, double fine, double scale,
                              const KWString& suffix)
        : QVChannelInfo(sliderMin, sliderMax, coarse, fine, scale, suffix), KWSingleton(100)
    {
    }
};

// The limits go to the curve and to the record alike, so the two agree. The class given for Curve
// sets the kind of value, such as whole numbers or percentages.
template <class Curve>
const QVChannelImpl* makeImpl(double defaultValue, double hardMin, double hardMax)
{
    auto* curve = new Curve(defaultValue);
    curve->setLimits(hardMin, hardMax);
    return new QVMotionPathBehavior_doubleImpl(curve, defaultValue, hardMin, hardMax);
}

// The Impl members carry a default and hard limits, the Info members the slider ends, steps,
// display scale and unit suffix. A slider of 0 to 500 can therefore sit on a channel whose hard
// limits are practically endless.
struct Records {
    const QVChannelImpl* waveAmplitudeImpl = makeImpl<QVCurveDouble>(100, -kDoubleMax, kDoubleMax);
    const QVChannelImpl* waveFrequencyImpl = makeImpl<QVCurveDouble>(1, -kDoubleMax, kDoubleMax);
    const QVChannelImpl* waveDampingImpl = makeImpl<QVCurveDouble>(0, -20, 20);
    const QVChannelImpl* frequencyImpl = makeImpl<QVCurveInt>(1, 0, 4294967295.0);
    const QVChannelImpl* endTimeOffsetChanImpl = makeImpl<QVCurveDouble>(0, -kDoubleMax, kDoubleMax);
    const QVChannelImpl* offsetImpl = makeImpl<QVCurvePercent>(0, 0, 4294967295.0);
    const QVChannelImpl* radiusImpl = makeImpl<QVCurveDouble>(200, -kDoubleMax, kDoubleMax);
    const QVChannelImpl* rectSizeImpl = makeImpl<QVCurveDouble>(400, -kDoubleMax, kDoubleMax);

    const QVChannelInfo* frequencyInfo = new QVMotionPathBehavior_info(0, 5, 1, 1, 1, KWString(""));
    // The value is in radians, and the scale of 180/π shows it in degrees. The slider covers -360
    // to 360 degrees, with steps of 1 and 0.01 degree.
    const QVChannelInfo* wavePhaseInfo =
        new QVMotionPathBehavior_info(-6.283185307179586, 6.283185307179586, 0.017453292519943295,
                                      0.00017453292519943296, 57.29577951308232, KWString("°"));
    const QVChannelInfo* waveFrequencyInfo = new QVMotionPathBehavior_info(0, 10, 1, 0.01, 1, KWString(""));
    const QVChannelInfo* waveDampingInfo = new QVMotionPathBehavior_info(-20, 20, 1, 0.01, 1, KWString(""));
    const QVChannelInfo* waveAmplitudeInfo = new QVMotionPathBehavior_info(0, 500, 1, 0.01, 1, KWString(""));
    const QVChannelInfo* rectSizeInfo = new QVMotionPathBehavior_info(0, 500, 1, 0.01, 1, KWString(""));
    const QVChannelInfo* radiusInfo = new QVMotionPathBehavior_info(0, 500, 1, 0.01, 1, KWString(""));
};

const Records& records()
{
    // Initialised once even when threads arrive together, and never deleted, so channels destroyed
    // late can still refer to the records.
    static const Records* shared = new Records();
    return *shared;
}

KWString text(const char* key) { return QVLocalizedString(KWString(key)); }

// p is a path parameter, not a scene time: 1 becomes 262144 ticks.
CMTime parameterTime(double p) { return CMTimeMakeWithSeconds(p, kParameterScale); }

void setSpeedTags(QVChannelEnum& speed) { speed.setTags(kSpeedTags, std::size(kSpeedTags)); }

void forEachComponent(QVChannelPosition3D& path, auto&& f)
{
    f(path.getX());
    f(path.getY());
    f(path.getZ());
}

/// X, Y and Z made splines, not discrete, and parametric (new keys are
/// Bezier keys; the keys a path has keep their interpolation).
void makeParametricSpline(QVChannelPosition3D& path)
{
    forEachComponent(path, [](QVChannelDouble& c) {
        c.setIsSpline(true);
        c.setDiscrete(false);
        c.setParametric(true);
    });
}

void setKey(QVChannelDouble& channel, double parameter, double value)
{
    channel.getCurve()->setKeyframe(parameterTime(parameter), value);
}

void setTangents(QVChannelDouble& channel, double parameter, double in, double out)
{
    // Both time parts are 0; in and out give the value parts. Callers have set the key at this
    // parameter beforehand.
    channel.getCurve()->setKeyframeTangentsAt(parameterTime(parameter), 0, in, 0, out);
}

// The copied root without the clones of the behaviour's own channels (the
// copy adds its members instead).
QVChannelFolder* motionPathRootWithoutClones(QVChannelFolder* root)
{
    // Relies on the channel IDs forming one run from kOpenPathID to kLegacyEasingID. A channel
    // given an ID outside it would keep its clone beside the copied member.
    for (std::uint32_t id = QVMotionPathBehavior::kOpenPathID; id <= QVMotionPathBehavior::kLegacyEasingID; ++id) {
        while (QVChannelBase* clone = root->getChildWithID(id)) {
            root->deleteDescendant(clone);
        }
    }
    return root;
}

} // namespace

// --- Construction -----------------------------------------------------------------------

QVMotionPathBehavior::QVMotionPathBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID),
      _pathShape(0, text("Motion Path Parameter Path Shape"), text("Motion Path Behavior Path Shape"),
                 getRootChannel(), kPathShapeID, 0),
      _openPath(text("Channel Position"), getRootChannel(), kOpenPathID, kPathFlags),
      _closedPath(text("Channel Position"), getRootChannel(), kClosedPathID, kPathFlags),
      _pathType(0, text("Motion Path Parameter Path Type"), text("Motion Path Behavior Path Type"), getRootChannel(),
                kPathTypeID, 0),
      _circleRadius(text("Motion Path Behavior Circle Radius"), getRootChannel(), kCircleRadiusID, 0, 2,
                    records().radiusImpl, records().radiusInfo),
      _rectSize(text("Motion Path Behavior Rect Size"), getRootChannel(), kRectSizeID, 0, 2, records().rectSizeImpl,
                records().rectSizeInfo),
      _waveStart(text("Motion Path Behavior Wave Start Point"), getRootChannel(), kWaveStartID, kWaveStartFlags),
      _waveEnd(text("Motion Path Behavior Wave End Point"), getRootChannel(), kWaveEndID, 0),
      _waveAmplitude(100.0, text("Motion Path Behavior Wave Amplitude"), getRootChannel(), kWaveAmplitudeID, 0,
                     records().waveAmplitudeImpl, records().waveAmplitudeInfo),
      _waveFrequency(1.0, text("Motion Path Behavior Wave Frequency"), getRootChannel(), kWaveFrequencyID, 0,
                     records().waveFrequencyImpl, records().waveFrequencyInfo),
      _wavePhase(0.0, text("Motion Path Behavior Wave Phase"), getRootChannel(), kWavePhaseID, 0, nullptr,
                 records().wavePhaseInfo),
      _waveDamping(0.0, text("Motion Path Behavior Wave Damping"), getRootChannel(), kWaveDampingID, 0,
                   records().waveDampingImpl, records().waveDampingInfo),
      _shapeRef(text("Emitter Geometry Node Ref"), getRootChannel(), kShapeRefID, 0),
      _offset(0.0, text("Motion Path Behavior Offset"), getRootChannel(), kOffsetID, 0, records().offsetImpl),
      _transform(true, text("Motion Path Behavior Transform"), getRootChannel(), kTransformID, 0),
      _pathDirection(0, text("Motion Path Parameter Path Direction"), text("Motion Path Behavior Path Direction"),
                     getRootChannel(), kPathDirectionID, 0),
      _speed(0, text("Motion Path Parameter Speed"), text("Motion Path Behavior Speed"), getRootChannel(),
             kSpeedTypeID, 0),
      _customSpeed(0.0, text("Motion Path Behavior Velocity"), getRootChannel(), kCustomSpeedID, 0),
      _frequencyMode(0, text("Motion Path Parameter Frequency Mode"), text("Motion Path Behavior Frequency Mode"),
                     getRootChannel(), kFrequencyModeID, 0),
      _frequency(1, text("Motion Path Behavior Frequency"), getRootChannel(), kFrequencyID, 0,
                 records().frequencyImpl, records().frequencyInfo),
      _endCondition(0, text("Motion Path Parameter Path End Condition"),
                    text("Motion Path Behavior Path End Condition"), getRootChannel(), kEndConditionID, 0),
      _endFrameOffset(0.0, text("Motion Path Behavior End Frame Offset"), getRootChannel(), kEndFrameOffsetID,
                      kEndOffsetFlags, records().endTimeOffsetChanImpl),
      _legacyEasing(false, KWString(""), getRootChannel(), kLegacyEasingID, kHiddenFlag)
{
    setUpChannels();
    // The default is stored before the channel is disabled. updateHiddenFlags enables it when
    // custom speed is chosen.
    _customSpeed.saveStateAsDefault();
    _customSpeed.enable(false, false);
}

// The base copy may already have put clones of the child channels below the new root. The first
// initialiser clears them out before the members attach themselves there. C++ initialises members
// in declaration order, so this holds just as long as _pathShape is declared ahead of the other
// channels.
QVMotionPathBehavior::QVMotionPathBehavior(const QVMotionPathBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags),
      _pathShape(source._pathShape, motionPathRootWithoutClones(getRootChannel())),
      _openPath(source._openPath, getRootChannel()),
      _closedPath(source._closedPath, getRootChannel()),
      _pathType(source._pathType, getRootChannel()),
      _circleRadius(source._circleRadius, getRootChannel()),
      _rectSize(source._rectSize, getRootChannel()),
      _waveStart(source._waveStart, getRootChannel()),
      _waveEnd(source._waveEnd, getRootChannel()),
      _waveAmplitude(source._waveAmplitude, getRootChannel()),
      _waveFrequency(source._waveFrequency, getRootChannel()),
      _wavePhase(source._wavePhase, getRootChannel()),
      _waveDamping(source._waveDamping, getRootChannel()),
      _shapeRef(source._shapeRef, getRootChannel()),
      _offset(source._offset, getRootChannel()),
      _transform(source._transform, getRootChannel()),
      _pathDirection(source._pathDirection, getRootChannel()),
      _speed(source._speed, getRootChannel()),
      _customSpeed(source._customSpeed, getRootChannel()),
      _frequencyMode(source._frequencyMode, getRootChannel()),
      _frequency(source._frequency, getRootChannel()),
      _endCondition(source._endCondition, getRootChannel()),
      _endFrameOffset(source._endFrameOffset, getRootChannel()),
      _legacyEasing(source._legacyEasing, getRootChannel()),
      _shapeLastSeen(source._shapeLastSeen.load())
{
    setSpeedTags(_speed);
    _endFrameOffset.resetFlag(kEndOffsetClearedFlag);
    _endFrameOffset.saveStateAsDefault();
    // False leaves the copied flag and default state alone; the curve settings are renewed.
    setUpCustomSpeed(false);
    _pathType.resetFlag(kHiddenFlag);
    _pathType.saveStateAsDefault();
}

QVMotionPathBehavior::~QVMotionPathBehavior() = default;

void QVMotionPathBehavior::setUpChannels()
{
    setSpeedTags(_speed);
    for (QVChannelPosition3D* path : {&_openPath, &_closedPath}) {
        forEachComponent(*path, [](QVChannelDouble& c) {
            c.setFlag(kPathComponentFlag);
            c.saveStateAsDefault();
        });
    }
    _endFrameOffset.resetFlag(kEndOffsetClearedFlag);
    _endFrameOffset.saveStateAsDefault();
    setUpCustomSpeed(true);
}

void QVMotionPathBehavior::setUpCustomSpeed(bool saveDefault)
{
    _customSpeed.setIsSpline(true);
    // Runs for a new behaviour, not for a copy: hides the channel and makes that part of its
    // default state.
    if (saveDefault) {
        _customSpeed.setFlag(kCustomSpeedHiddenFlag);
        _customSpeed.saveStateAsDefault();
    }
    _customSpeed.setExtrapolation(0, 0);
    _customSpeed.setExtrapolation(0, 1);
    _customSpeed.setInterpolation(kInterpolationBezier);
}

QVMotionPathBehavior& QVMotionPathBehavior::operator=(const QVBehavior& other)
{
    QVChannelBehavior::operator=(other);
    // Throws std::bad_cast when other is not a motion path behaviour; by then the base part has
    // been assigned.
    const auto& o = dynamic_cast<const QVMotionPathBehavior&>(other);
    if (&o == this) {
        return *this;
    }
    _openPath.assign(&o._openPath);
    _closedPath.assign(&o._closedPath);
    _pathShape.assign(&o._pathShape);
    _shapeRef.assign(&o._shapeRef);
    _circleRadius.assign(&o._circleRadius);
    _circleRadius.getX().assign(&o._circleRadius.getX());
    _circleRadius.getY().assign(&o._circleRadius.getY());
    _rectSize.assign(&o._rectSize);
    _rectSize.getX().assign(&o._rectSize.getX());
    _rectSize.getY().assign(&o._rectSize.getY());
    _waveStart.assign(&o._waveStart);
    _waveEnd.assign(&o._waveEnd);
    _waveAmplitude.assign(&o._waveAmplitude);
    _waveFrequency.assign(&o._waveFrequency);
    _wavePhase.assign(&o._wavePhase);
    _waveDamping.assign(&o._waveDamping);
    _offset.assign(&o._offset);
    _transform.assign(&o._transform);
    _pathDirection.assign(&o._pathDirection);
    _endCondition.assign(&o._endCondition);
    _pathType.assign(&o._pathType);
    _customSpeed.assign(&o._customSpeed);
    _frequency.assign(&o._frequency);
    _frequencyMode.assign(&o._frequencyMode);
    _speed.assign(&o._speed);
    _endFrameOffset.assign(&o._endFrameOffset);
    _legacyEasing.assign(&o._legacyEasing);
    // An atomic cannot be copied directly, hence the load and store.
    _shapeLastSeen.store(o._shapeLastSeen.load());
    _pathType.resetFlag(kHiddenFlag);
    return *this;
}

// --- Paths --------------------------------------------------------------------------------

QVChannelPosition3D* QVMotionPathBehavior::getPositionChannel()
{
    // Every shape but the open spline gets the closed path, the wave and the outline included, so
    // a caller must check the shape before treating the result as the path in use.
    return _pathShape.getValueAsInt(kCMTimeZero) != kShapeOpenSpline ? &_closedPath : &_openPath;
}

const QVChannelPosition3D* QVMotionPathBehavior::getPositionChannel() const
{
    return _pathShape.getValueAsInt(kCMTimeZero) != kShapeOpenSpline ? &_closedPath : &_openPath;
}

void QVMotionPathBehavior::initializePaths()
{
    QVScene* scene = getOwnerScene();
    if (!scene) {
        return;
    }
    const double width = static_cast<double>(static_cast<float>(scene->getSettings().width));
    const double height = static_cast<double>(static_cast<float>(scene->getSettings().height));
    const double aspect = scene->getPixelAspectRatio();
    const std::uint32_t interpolation =
        _pathType.getValueAsInt(kCMTimeZero) == 1 ? kInterpolationBSpline : kInterpolationBezier;

    // Keys on X stand for the whole path: a path that has them is left alone, so repeated calls do
    // not overwrite an edited one.
    if (_openPath.getX().getNumberOfKeyframes() == 0) {
        _openPath.willBeModified(1);
        makeParametricSpline(_openPath);
        forEachComponent(_openPath, [&](QVChannelDouble& c) {
            c.setInterpolation(interpolation);
            setKey(c, 0, 0);
        });
        // At a scene width of 1920 the second point lies 1536 to the right; Y and Z stay 0.
        setKey(_openPath.getX(), 1, 0.8 * width);
        setKey(_openPath.getY(), 1, 0);
        setKey(_openPath.getZ(), 1, 0);
    }

    if (_closedPath.getX().getNumberOfKeyframes() == 0) {
        // For 1920 by 1080 the smaller side decides: 0.75 × 1080 is 810, so r is 405.
        const double r = 0.5 * std::min(0.75 * width, 0.75 * height);
        // X distances are divided by the pixel aspect ratio so that the circle looks round with
        // non-square pixels; a ratio of 0 counts as 1.
        const double a = aspect != 0 ? 1 / aspect : 1;
        // Handle length as a share of the radius: about 221 for r 405. With it four Bezier arcs
        // come close to a circle.
        const double k = 0.54676190217;
        QVChannelDouble& x = _closedPath.getX();
        QVChannelDouble& y = _closedPath.getY();
        QVChannelDouble& z = _closedPath.getZ();
        _closedPath.willBeModified(1);
        makeParametricSpline(_closedPath);
        forEachComponent(_closedPath, [&](QVChannelDouble& c) { c.setInterpolation(interpolation); });
        // With r 405 and square pixels the four points are (0,0), (405,405), (810,0) and
        // (405,-405). The path thus starts at zero offset, and its centre lies to the right of
        // that.
        setKey(x, 0, 0);
        setKey(y, 0, 0);
        setKey(z, 0, 0);
        setKey(x, 1, a * r);
        setKey(y, 1, r);
        // At the top the curve runs towards growing x, so x has the handles and y has none; at
        // keys 0 and 2 it is the other way round.
        setTangents(x, 1, -a * k * r, a * k * r);
        setTangents(y, 1, 0, 0);
        setKey(z, 1, 0);
        setKey(x, 2, 2 * a * r);
        setKey(y, 2, 0);
        setTangents(x, 2, 0, 0);
        setTangents(y, 2, k * r, -k * r);
        setKey(z, 2, 0);
        setKey(x, 3, a * r);
        setKey(y, 3, -r);
        setTangents(x, 3, a * k * r, -a * k * r);
        setTangents(y, 3, 0, 0);
        setKey(z, 3, 0);
        setTangents(x, 0, 0, 0);
        setTangents(y, 0, -k * r, k * r);
        // Comes last, as closing joins the final key to the first and needs all four in place.
        _closedPath.closeParametricCurve();
    }
}

void QVMotionPathBehavior::setShape()
{
    if (_pathShape.getValueAsInt(kCMTimeZero) != kShapeWave) {
        return;
    }
    double sx = 0;
    double sy = 0;
    double ex = 0;
    double ey = 0;
    sx = _waveStart.getX().getValueAsDouble(kCMTimeZero);
    sy = _waveStart.getY().getValueAsDouble(kCMTimeZero);
    ex = _waveEnd.getX().getValueAsDouble(kCMTimeZero);
    ey = _waveEnd.getY().getValueAsDouble(kCMTimeZero);
    // A wave whose ends coincide has no length or direction, so it gets a default run of 400 along
    // X, divided by the pixel aspect: a ratio of 2 gives 200. Ends that already differ are kept.
    if (std::fabs(sx - ex) < kEpsilon && std::fabs(sy - ey) < kEpsilon) {
        const QVScene* scene = getOwnerScene();
        const double aspect = scene ? scene->getPixelAspectRatio() : 1.0;
        _waveStart.setPosition(kCMTimeZero, 0, 0);
        _waveEnd.setPosition(kCMTimeZero, 400 / (aspect != 0 ? aspect : 1.0), 0);
    }
}

void QVMotionPathBehavior::setInterpolation()
{
    // Both paths take the change whatever the shape, so a later switch between them finds the same
    // interpolation.
    _openPath.willBeModified(1);
    _closedPath.willBeModified(1);
    const std::int32_t type = _pathType.getValueAsInt(kCMTimeZero);
    std::uint32_t code = 0;
    if (type == 0) {
        code = kInterpolationBezier;
    } else if (type == 1) {
        code = kInterpolationBSpline;
    } else {
        return;
    }
    for (QVChannelPosition3D* path : {&_openPath, &_closedPath}) {
        forEachComponent(*path, [&](QVChannelDouble& c) {
            c.setInterpolation(code);
            // Existing keys take the code too.
            for (const QVKeyframe& key : c.getCurve()->getKeyframes()) {
                c.getCurve()->setKeyframeInterpolation(key.handle, code);
            }
        });
    }
}

void QVMotionPathBehavior::enableCustomSpeed(bool on)
{
    // A curve with two or more keys is left as it is; with fewer it gets the default ramp.
    if (!on || _customSpeed.getNumberOfKeyframes() >= 2) {
        return;
    }
    const KWTimeRange extent = getTimeExtent();
    const CMTime fd = getFrameDuration();
    _customSpeed.setInterpolation(kInterpolationBezier);
    _customSpeed.getCurve()->setKeyframe(extent.start, 0);
    // The ramp ends on the last frame, not at the exclusive end: an extent of 300 frames starting
    // at frame 0 has its keys at frames 0 and 299.
    _customSpeed.getCurve()->setKeyframe(
        KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), fd), 1.0);
}

void QVMotionPathBehavior::getInitialTranslation(const CMTime& t, double* x, double* y, double* z)
{
    const std::int32_t shape = _pathShape.getValueAsInt(kCMTimeZero);
    const bool transformOn = _transform.getValueAsInt(kCMTimeZero) != 0;
    // Time zero fixes one starting point for the whole run; a transformed outline takes the
    // position at t instead.
    const CMTime when = (shape == kShapeOutline && transformOn) ? t : kCMTimeZero;
    // These cases read the object's position ahead of this behaviour in the curve chain, while the
    // others take the node's own translation. They are a custom speed that is not 0 at time zero,
    // an open spline or wave with direction 1, and a transformed outline.
    const bool fromChains =
        (_speed.getValueAsInt(kCMTimeZero) == static_cast<std::int32_t>(kSpeedCustom) &&
         std::fabs(_customSpeed.getValueAsDouble(kCMTimeZero)) >= kEpsilon) ||
        ((shape == kShapeOpenSpline || shape == kShapeWave) && _pathDirection.getValueAsInt(kCMTimeZero) == 1) ||
        (shape == kShapeOutline && transformOn);
    double v[3] = {0, 0, 0};
    auto* node = dynamic_cast<QVTransformNode*>(getOwner());
    if (node) {
        if (fromChains) {
            QVChannelDouble* axes[3] = {&node->getPositionChannel().getX(), &node->getPositionChannel().getY(),
                                        &node->getPositionChannel().getZ()};
            for (int i = 0; i < 3; ++i) {
                const std::vector<QVCurveNode*> nodes = axes[i]->enumerateCurveProcessingNodes();
                // Searches from the back of the chain for the curve node that belongs to this
                // behaviour. Stopping at its predecessor keeps the behaviour from feeding on its
                // own result. Without a match the axis stays 0.
                for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
                    auto* mp = dynamic_cast<QVMotionPathCurveNode*>(*it);
                    if (mp && mp->getBehavior() == this) {
                        const QVCurveNode* previous = axes[i]->getPreviousProcessingNode(mp);
                        // At t itself: where the object would be now without
                        // this behaviour and those after it.
                        v[i] = axes[i]->getCurveValueForNode(KW_CMTimeSaferSubtract(t, axes[i]->getTimeOffset()),
                                                            previous);
                        break;
                    }
                }
            }
        } else {
            node->getTranslation(&v[0], &v[1], &v[2], when);
        }
    }
    if (x) {
        *x = v[0];
    }
    if (y) {
        *y = v[1];
    }
    if (z) {
        *z = v[2];
    }
}

void QVMotionPathBehavior::setPathChannel(QVChannelPosition3D* channel)
{
    if (!channel) {
        return;
    }
    _openPath.willBeModified(1);
    _openPath.assign(channel);
    // Flags and ID are set after the assignment, so the channel keeps its place as the open path
    // whatever the source carried.
    _openPath.setFlags(kSetPathFlags);
    _openPath.setID(kOpenPathID);
    makeParametricSpline(_openPath);
}

QVRotoshape* QVMotionPathBehavior::getReferencedShape() const { return dynamic_cast<QVRotoshape*>(_shapeRef.getNode()); }

bool QVMotionPathBehavior::isGeometryRecursive() const
{
    // An outline is recursive when it lies inside the group being moved: moving the group would
    // move the path that moves it. Other shapes do not use the reference, so a leftover one is
    // ignored.
    if (_pathShape.getValueAsInt(kCMTimeZero) != kShapeOutline) {
        return false;
    }
    const auto* group = dynamic_cast<const QVGroup*>(getOwner());
    if (!group) {
        return false;
    }
    const QVRotoshape* shape = getReferencedShape();
    return shape && shape->isDescendantOf(group);
}

// --- Overrides -----------------------------------------------------------------------------

void QVMotionPathBehavior::didAddToNode(QVSceneNode* node)
{
    QVChannelBehavior::didAddToNode(node);
    _customSpeed.getCurve()->setStepped(false);
    _openPath.reparametrizeChannel();
    QVScene* scene = getOwnerScene();
    // During loading the default keys are held back, so they cannot take the place of path data
    // still being read.
    if (scene && !scene->isLoading()) {
        initializePaths();
    }
    auto* transformNode = dynamic_cast<QVTransformNode*>(node);
    if (!transformNode) {
        return;
    }
    QVChannelPosition3D& position = transformNode->getPositionChannel();
    for (QVChannelDouble* axis : {&position.getX(), &position.getY(), &position.getZ()}) {
        // One curve node per axis, appended to the chain; getInitialTranslation later recognises
        // it by its behaviour.
        auto* curveNode = new QVMotionPathCurveNode(this, axis);
        axis->appendCurveProcessingNode(curveNode);
        didAddCurveNode(curveNode);
    }
    setAffectedChannel(&position);
}

void QVMotionPathBehavior::sceneNodeDidLoad()
{
    QVChannelBehavior::sceneNodeDidLoad();
    for (QVChannelPosition3D* path : {&_openPath, &_closedPath}) {
        path->reparametrizeChannel();
        // Z needs a key wherever X has one. A path with none on Z takes its constant value: X keys
        // at 0, 1 and 2 and a Z of 5 give three Z keys of 5. The value is read before the first
        // key is added.
        if (path->getZ().getNumberOfKeyframes() == 0) {
            const double z = path->getZ().getCurveValue(kCMTimeZero);
            for (const QVKeyframe& key : path->getX().getCurve()->getKeyframes()) {
                path->getZ().getCurve()->setKeyframe(key.time, z);
            }
        }
    }
    _pathType.resetFlag(kHiddenFlag);
    // An end offset in use has to be visible, so one that differs from its default loses the
    // hidden flag.
    if (std::fabs(_endFrameOffset.getValueAsDouble(kCMTimeZero) - _endFrameOffset.getDefaultValue()) >= kEpsilon) {
        _endFrameOffset.resetFlag(kHiddenFlag);
    }
}

// The speed choice decides whether the custom speed curve shows, so changing it calls for a
// rebuilt interface.
bool QVMotionPathBehavior::isRebuildUIChannel(QVChannelBase* channel) { return channel == &_speed; }

void QVMotionPathBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    const std::int32_t mine = _speed.getValueAsInt(kCMTimeZero);
    bool same = true;
    for (QVBehavior* b : behaviors) {
        auto* mp = dynamic_cast<QVMotionPathBehavior*>(b);
        if (mp && mp->_speed.getValueAsInt(kCMTimeZero) != mine) {
            same = false;
        }
    }
    // When the speeds in the list differ, one of them may be custom, so the curve is shown for
    // each motion path behaviour in it. Other kinds of behaviour are skipped.
    const bool custom = !same || mine == static_cast<std::int32_t>(kSpeedCustom);
    for (QVBehavior* b : behaviors) {
        auto* mp = dynamic_cast<QVMotionPathBehavior*>(b);
        if (!mp) {
            continue;
        }
        if (custom) {
            mp->_customSpeed.enable(true, false);
            mp->_customSpeed.resetFlag(kCustomSpeedHiddenFlag, true);
            // In a mixed list this also gives a ramp to a behaviour whose own speed is not custom,
            // if its curve has fewer than two keys.
            mp->enableCustomSpeed(true);
        } else {
            mp->_customSpeed.enable(false, false);
            mp->_customSpeed.setFlag(kCustomSpeedHiddenFlag, true);
        }
    }
}

// Fills in just a path without X keys; a path that still has them is not changed.
void QVMotionPathBehavior::reset() { initializePaths(); }

void QVMotionPathBehavior::getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                                                 QVConstChannelList& channels) const
{
    if (!object || ref != &_shapeRef || _pathShape.getValueAsInt(kCMTimeZero) != kShapeOutline) {
        return;
    }
    auto* manipulator = const_cast<QVObjectManipulator*>(object);
    // Moving an ancestor moves the outline as well, so the walk goes from the shape's node up to
    // the top and collects the folder of each transform node on the way.
    for (QVSceneNode* node = manipulator->getSceneNode(); node; node = node->getParent()) {
        if (auto* transformNode = dynamic_cast<QVTransformNode*>(node)) {
            channels.push_back(&transformNode->getTransformFolder());
        }
    }
}

bool QVMotionPathBehavior::parseBegin(KWSerializerReadStream& stream)
{
    // Clears the keys already held so they do not mix with those about to be read.
    _openPath.reset();
    _closedPath.reset();
    const int major = stream.getMajorVersion();
    // Major versions 1 to 4 turn on the legacy easing; 0 does not.
    if (major > 0 && major <= 4) {
        _legacyEasing.setValue(kCMTimeZero, 1.0);
    }
    return QVChannelBehavior::parseBegin(stream);
}

bool QVMotionPathBehavior::parseEnd(KWSerializerReadStream& stream)
{
    // Waits for the end of parsing, when the stored speed is known. The retired speed becomes
    // constant speed with end condition 1 and frequency 2, before the base class finishes.
    if (_speed.getValueAsInt(kCMTimeZero) == static_cast<std::int32_t>(kSpeedRetired)) {
        _speed.setValue(kCMTimeZero, kSpeedConstant);
        _endCondition.setValue(kCMTimeZero, 1);
        _frequency.setValue(kCMTimeZero, 2);
    }
    return QVChannelBehavior::parseEnd(stream);
}

bool QVMotionPathBehavior::isEvalCyclic()
{
    if (isGeometryRecursive()) {
        return true;
    }
    // Evaluation threads come here: the shape is remembered atomically. The
    // outline's dependencies exist only for the outline shape, so a new
    // shape makes the cached answer stale (no notification tells of it).
    const std::int32_t shape = _pathShape.getValueAsInt(kCMTimeZero);
    // exchange stores the new shape and returns the old one in a single step, so after a change
    // just the first thread to arrive clears the cache.
    if (_shapeLastSeen.exchange(shape) != shape) {
        dirtyIsEvalCyclicCache();
    }
    return QVChannelBehavior::isEvalCyclic();
}

QVBehaviorCurveNode* QVMotionPathBehavior::createCurveNode(QVChannel* channel)
{
    // The same node class as didAddToNode makes, and the one getInitialTranslation looks for.
    return new QVMotionPathCurveNode(this, channel);
}

void QVMotionPathBehavior::sceneDidChange()
{
    QVChannelBehavior::sceneDidChange();
    // A scene change can place the referenced shape inside the moved group. Dropping the reference
    // breaks the loop, and the cached cyclic answer is cleared afterwards because it rested on
    // that reference.
    if (isGeometryRecursive()) {
        _shapeRef.setNode(nullptr);
        dirtyIsEvalCyclicCache();
    }
}
