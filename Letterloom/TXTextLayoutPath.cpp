// Text on a path: the default spline paths, the path's length, and the
// placement of every glyph on an open or closed spline, an ellipse, a
// rectangle, a damped sine wave or a shape layer's outline.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextObject.h>

#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWEvaluator.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVSplinePath.h>
#include <runtime/MainLoop.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

using TxLock = std::lock_guard<QVLockingGroupMutex>;

constexpr double kLayoutPathPi = 3.14159265358979323846;
// Lengths, vector norms and distances below this count as zero, so the divisions guarded by it
// take a fixed fallback instead of producing infinities or NaN.
constexpr double kTiny = 1e-7;
/// Curve parameters of a path channel are times of this scale.
constexpr CMTimeScale kParameterScale = 262144;
/// The tangent of a Bézier circle's quarter, as a share of its radius.
constexpr double kCircleTangent = 0.54676190217;

// The shape channel stores these numbers as doubles and the code casts them straight back, so the
// values have to stay in step with that channel. Each switch on the shape has a default branch,
// because the cast does not check the range.
enum PathShape : int {
    kOpenSpline = 0,
    kClosedSpline = 1,
    kEllipse = 2,
    kRectangle = 3,
    kWave = 4,
    kGeometry = 5,
};

// Keys, tangents and orientation queries on the path channels share this conversion. A key set at
// parameter 1 and a tangent set at parameter 1 therefore give the same time, which is what lets
// setTangents address the key that setKey made.
CMTime parameterTime(double p) { return CMTimeMakeWithSeconds(p, kParameterScale); }

// Also true when no main loop exists at all, so a process running without one takes the
// main-thread branches.
bool onMainThread() { return rt::MainLoop::isMainThread() || !rt::MainLoop::main(); }

template <class F>
void forEachComponent(QVChannelPosition3D& path, F&& f)
{
    f(path.getX());
    f(path.getY());
    f(path.getZ());
}

/// A path's components made continuous and parametric: one smooth curve
/// through the control points at the parameters 0, 1, 2, ...
void makeParametricSpline(QVChannelPosition3D& path)
{
    forEachComponent(path, [](QVChannelDouble& c) {
        c.setDiscrete(false);
        c.setParametric(true);
    });
}

// The value goes straight into the channel's curve. Callers that edit an existing path call
// willBeModified and reparametrizeChannel around a whole batch of keys, not for each key.
void setKey(QVChannelDouble& channel, double parameter, double value)
{
    channel.getCurve()->setKeyframe(parameterTime(parameter), value);
}

/// A key's tangents as value offsets a third of a parameter step away (a
/// tangent of no time would be taken for none, and the curve's default
/// slope used instead of a flat one).
void setTangents(QVChannelDouble& channel, double parameter, double in, double out)
{
    // The key must already exist at this parameter, so setKey comes first. in and out are relative
    // to the key's value: in = -k with out = k gives a component that rises smoothly through the
    // key.
    channel.getCurve()->setKeyframeTangentsAt(parameterTime(parameter), -1.0 / 3.0, in, 1.0 / 3.0, out);
}

/// The rotation about z that turns the x axis onto (tx, ty).
double angleOf(double tx, double ty) { return std::atan2(ty, tx); }


// Null when the id is absent or names something that is not a channel, so callers test the result
// or fall back to a default.
QVChannel* channelWithID(TXTextLayout& layer, std::uint32_t id)
{
    return dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(id));
}

template <class T>
T* compoundWithID(TXTextLayout& layer, std::uint32_t id)
{
    // The dynamic cast also yields null when the id exists but holds another channel type, and
    // callers treat that like a missing channel.
    return dynamic_cast<T*>(layer.getObjectFolder().getDescendant(id));
}

/// The shape's transform and, from its decomposition, the same transform
/// with its tilt (the x and y rotations) taken out, and the tilt alone.
void get3DTransformationMatrices(QVElement* element, const QVRenderState& state, KWMatrix44Tmpl<double>* full,
                                 KWMatrix44Tmpl<double>* withoutTilt, KWMatrix44Tmpl<double>* tiltOnly)
{
    if (!element || !full)
        return;
    // A copy of the state is changed, because the caller goes on using its own state. With the
    // flatten transform left out, the matrix keeps the depth and tilt of the element.
    QVRenderState unflattened(state);
    unflattened.setIncludeFlattenTransform(false);
    element->getTransformMatrix(full, unflattened);
    KWMatrix44Parameters<double> params;
    params.rotationOrder = kRotationOrderZXY;
    // When the decomposition fails, only full has been written. withoutTilt and tiltOnly keep what
    // the caller put in them, so callers pass freshly constructed matrices.
    if (!_kwCheckGetTransformation(full->getTransformation(params), "TXTextLayout", 14089))
        return;
    // An exact comparison is enough: it only picks the shortcut of copying full, and a minute tilt
    // still goes through the general branch with a nearly identical result.
    const bool tilted = params.rotationX != 0.0 || params.rotationY != 0.0;
    if (withoutTilt) {
        if (!tilted) {
            *withoutTilt = *full;
        } else {
            // full = A·Rot with A the scale, the shears and the pixel aspect:
            // replacing Rot by its z turn alone keeps all of A. The anchor's
            // image is then put back where full puts it, which keeps the
            // translation.
            KWMatrix44Parameters<double> partial;
            KWMatrix44Tmpl<double> rot;
            if (!full->getPartialTransformation(partial, rot))
                return;
            KWMatrix44Tmpl<double> turnZ;
            turnZ.rightRotate(0.0, 0.0, params.rotationZ, kRotationOrderZXY);
            KWMatrix44Tmpl<double> untilt;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    double v = 0;
                    // The index order rot(k, r) reads the rotation transposed, which is its
                    // inverse. untilt is thus the inverse of Rot times the z turn, and full times
                    // untilt = A·Rot·Rot⁻¹·Z = A·Z.
                    for (int k = 0; k < 3; ++k)
                        v += rot(k, r) * turnZ(k, c);
                    untilt(r, c) = v;
                }
            KWMatrix44Tmpl<double> m = *full;
            m.rightMult(untilt);
            // The anchor is the point the element turns about. Changing the rotation moves its
            // image from a to b, and adding a - b on the left brings it back without touching the
            // linear part. It is read at the state's time because it may be animated.
            const KWVector3<double> anchor{element->getAnchorPointChannel().getX().getValueAsDouble(state.getTime()),
                                           element->getAnchorPointChannel().getY().getValueAsDouble(state.getTime()),
                                           element->getAnchorPointChannel().getZ().getValueAsDouble(state.getTime())};
            const KWVector3<double> a = full->transform(anchor);
            const KWVector3<double> b = m.transform(anchor);
            m.leftTranslate(a.x - b.x, a.y - b.y, a.z - b.z);
            *withoutTilt = m;
        }
    }
    if (tiltOnly) {
        tiltOnly->setIdentity();
        if (tilted)
            tiltOnly->rightRotate(params.rotationX, params.rotationY, 0.0, kRotationOrderZXY);
    }
}

// A vector of nearly no length comes back unchanged, so callers may get a result that is not of
// unit length but never a division by zero.
KWVector3<double> normalised(const KWVector3<double>& v)
{
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (std::fabs(n) <= kTiny)
        return v;
    return {v.x / n, v.y / n, v.z / n};
}

// Applies the linear part alone. Normals and tangents are directions, and a full transform would
// add the translation to them.
KWVector3<double> upper3x3(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& v)
{
    return {m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
            m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z};
}

} // namespace

// --- Paths -------------------------------------------------------------------------------------------

bool TXTextLayout::isPathInitialized() const
{
    // Every shape other than the open spline looks at the loop path here, including those that use
    // neither path. Only the x curve is tested, since initializePaths writes the keys of all three
    // components together.
    const bool open = static_cast<int>(layerValue(kPathShapeID, kCMTimeZero)) == kOpenSpline;
    return (open ? _linePath : _loopPath)->getX().getCurve()->hasKeypoints();
}

// Fills whichever of the two paths has no keys and leaves a path with keys as it is, so it can run
// again without undoing edits. It takes no lock itself; getPathNumberOfVertices and
// performLayoutWithPath hold the group lock when they call it.
void TXTextLayout::initializePaths(const KWRect<double>& bounds)
{
    const bool vertical = isVerticalLayout();
    double d = vertical ? bounds.height : bounds.width;
    // The test is written as a negated >= so that a NaN extent also falls back to 300, as an empty
    // text does.
    if (!(std::fabs(d) >= kTiny))
        d = 300.0;
    const int alignment = _paragraphStyles.empty() ? 0 : _paragraphStyles.front()->getAlignment();
    // The group decides where the origin lies on the default line: at its start for 0, its middle
    // for 1 and its end for 2. With d = 600 the line runs from 0 to 600, from -300 to 300, or from
    // -600 to 0.
    const int group = (alignment == 0 || alignment == 3 || alignment == 6) ? 0 : (alignment == 1 || alignment == 4) ? 1 : 2;
    const bool main = onMainThread();

    if (!_linePath->getX().getCurve()->hasKeypoints()) {
        if (main) {
            _linePath->willBeModified(1);
            forEachComponent(*_linePath, [](QVChannelDouble& c) { c.setIsSpline(true); });
        }
        makeParametricSpline(*_linePath);
        // A straight line of length d: its ends at parameters 0 and 2, then
        // its middle put on it as a Bezier point at 1.
        double from = 0.0, to = d;
        if (group == 1)
            from = -d / 2, to = d / 2;
        else if (group == 2)
            from = -d, to = 0.0;
        const double ends[2] = {from, to};
        for (int i = 0; i < 2; ++i) {
            // Vertical text advances towards negative y, so the ends change sign and the line runs
            // downwards: 0 to 600 becomes y = 0 to y = -600.
            const double along = vertical ? -ends[i] : ends[i];
            setKey(_linePath->getX(), 2 * i, vertical ? 0.0 : along);
            setKey(_linePath->getY(), 2 * i, vertical ? along : 0.0);
            setKey(_linePath->getZ(), 2 * i, 0.0);
        }
        const double middle = vertical ? -(from + to) / 2 : (from + to) / 2;
        // The point goes in after both ends have keys, so it splits an existing segment. The path
        // then has three keypoints at the parameters 0, 1 and 2, and reparametrizing follows once
        // they are all there.
        _linePath->insertBezierPoint(parameterTime(1), vertical ? 0.0 : middle, vertical ? middle : 0.0, 0.0);
        _linePath->reparametrizeChannel();
    }

    if (!_loopPath->getX().getCurve()->hasKeypoints()) {
        // Used as it stands when the layer is in no scene.
        KWRect<double> frame{0, 0, 640, 480};
        if (QVScene* scene = getScene())
            scene->getSceneBounds(&frame);
        // The circle's diameter is three quarters of the smaller side of the frame: for 640 by
        // 480, 0.75 * 480 = 360, so r = 180.
        const double r = std::min(0.75 * frame.width, 0.75 * frame.height) * 0.5;
        const double k = kCircleTangent * r;
        QVChannelDouble& x = _loopPath->getX();
        QVChannelDouble& y = _loopPath->getY();
        QVChannelDouble& z = _loopPath->getZ();
        _loopPath->willBeModified(1);
        makeParametricSpline(*_loopPath);
        // Left, top, right and bottom, in clockwise order with y up. The first point is the
        // layer's origin and the centre is at (r, 0); with r = 180 the points are (0, 0), (180,
        // 180), (360, 0) and (180, -180).
        const double px[4] = {0.0, r, 2 * r, r};
        const double py[4] = {0.0, r, 0.0, -r};
        for (int i = 0; i < 4; ++i) {
            setKey(x, i, px[i]);
            setKey(y, i, py[i]);
            setKey(z, i, 0.0);
        }
        // Each quarter a cubic Bezier: the tangents a third of a step
        // long in the parameter, the component moving across flat.
        setTangents(x, 1, -k, k);
        setTangents(y, 1, 0, 0);
        setTangents(x, 2, 0, 0);
        setTangents(y, 2, k, -k);
        setTangents(x, 3, k, -k);
        setTangents(y, 3, 0, 0);
        setTangents(x, 0, 0, 0);
        setTangents(y, 0, -k, k);
        // Closing joins parameter 3 back to the start and comes after all tangents are set. The
        // last quarter uses the out tangent of key 3 and the in tangent of key 0.
        _loopPath->closeParametricCurve();
        _loopPath->reparametrizeChannel();
    }

    // Runs for both paths on each call, including a path that already had its keys.
    initializeNormalsForPath(*_linePath);
    initializeNormalsForPath(*_loopPath);
    if (main)
        if (QVScene* scene = getScene())
            if (QVDocument* document = scene->getDocument())
                document->postNotification(8);
}

unsigned TXTextLayout::getPathNumberOfVertices()
{
    // The lock spans the check, the building of the default paths and the count, so another holder
    // of the group lock cannot change the keys in between.
    TxLock lock(getGroupMutex());
    if (!isPathInitialized()) {
        KWRect<double> r;
        getTypographicBounds(&r, QVRenderState(kCMTimeZero), true, false);
        initializePaths(r);
    }
    // Counts the x keys only, which stand for the whole path because each control point has a key
    // in x, y and z. Shapes without a spline of their own report the loop path's count.
    const bool open = static_cast<int>(layerValue(kPathShapeID, kCMTimeZero)) == kOpenSpline;
    return static_cast<unsigned>((open ? _linePath : _loopPath)->getX().getNumberOfKeyframes());
}

// The interpolation is set on both paths, not just the one in use, so it carries over when the
// shape is switched between open and closed. Running renders are aborted first, before the curves
// they may be reading change.
void TXTextLayout::setPathType(unsigned type)
{
    if (QVScene* scene = getScene())
        if (QVRenderManager* renders = scene->getRenderManager())
            renders->abort(true);
    _linePath->willBeModified(1);
    _loopPath->willBeModified(1);
    for (QVChannelPosition3D* path : {_loopPath, _linePath}) {
        forEachComponent(*path, [&](QVChannelDouble& c) { c.setInterpolation(type); });
        // Interpolation alters the curve between the keys and with it the arc lengths, so each
        // path is reparametrized once all three of its components have the new type.
        path->reparametrizeChannel();
    }
    if (rt::MainLoop::isMainThread())
        if (QVScene* scene = getScene())
            if (QVDocument* document = scene->getDocument())
                document->postNotification(8);
}

void TXTextLayout::setPathShape(unsigned shape)
{
    if (QVScene* scene = getScene())
        if (QVRenderManager* renders = scene->getRenderManager())
            renders->abort(true);
    _linePath->willBeModified(1);
    _loopPath->willBeModified(1);
    // The value is written at time zero, where all readers of the shape in this code look it up,
    // so the shape does not vary over time.
    if (QVChannel* channel = channelWithID(*this, kPathShapeID))
        channel->setValueAndIgnoreRecordOption(kCMTimeZero, static_cast<double>(shape));
    if (rt::MainLoop::isMainThread())
        if (QVScene* scene = getScene())
            if (QVDocument* document = scene->getDocument())
                document->postNotification(8);
}

void TXTextLayout::deletePathKeypoints()
{
    _linePath->getX().getCurve()->deleteAllKeyframes();
    _linePath->reparametrizeChannel();
}

// The length is in the units of the glyph distances and turns the path offset, a share of the
// path, into a distance. Splines are measured at time zero, the other shapes at the given time. An
// unknown shape, a missing wave end or a missing shape layer gives 0.
double TXTextLayout::getPathLength(const CMTime& time)
{
    const KWEvaluator evaluator;
    switch (static_cast<int>(layerValue(kPathShapeID, kCMTimeZero))) {
    case kOpenSpline: return _linePath->getLength(kCMTimeZero);
    case kClosedSpline: return _loopPath->getLength(kCMTimeZero);
    case kEllipse: {
        auto* radius = compoundWithID<QVChannel2D>(*this, kCircleRadiusID);
        // A negative radius mirrors the ellipse in placeGlyph and does not change its length,
        // hence the absolute value. The floor of 0.001 keeps a collapsed ellipse from having no
        // length.
        const double rx = std::max(0.001, std::fabs(radius ? radius->getX().getValueAsDouble(time) : 200.0));
        const double ry = std::max(0.001, std::fabs(radius ? radius->getY().getValueAsDouble(time) : 200.0));
        return evaluator.findLengthOfEllipse(rx, ry, 0.0, 0.0);
    }
    case kRectangle: {
        auto* size = compoundWithID<QVChannel2D>(*this, kRectSizeID);
        const double w = std::fabs(size ? size->getX().getValueAsDouble(time) : 400.0);
        const double h = std::fabs(size ? size->getY().getValueAsDouble(time) : 400.0);
        // With the default 400 by 400 this is 1600, the same perimeter that placeGlyph walks.
        return 2 * std::max(w, 0.001) + 2 * std::max(h, 0.001);
    }
    case kWave: {
        auto* start = compoundWithID<QVChannel2D>(*this, kWaveStartID);
        auto* end = compoundWithID<QVChannel2D>(*this, kWaveEndID);
        if (!start || !end)
            return 0.0;
        const double bx = end->getX().getValueAsDouble(time) - start->getX().getValueAsDouble(time);
        const double by = end->getY().getValueAsDouble(time) - start->getY().getValueAsDouble(time);
        return evaluator.findLengthOfSineWave(layerValue(kWaveAmplitudeID, time), layerValue(kWaveFrequencyID, time),
                                              layerValue(kWavePhaseID, time), layerValue(kWaveDampingID, time), bx,
                                              by);
    }
    case kGeometry: {
        auto* ref = compoundWithID<QVChanObjectRefWithPicker>(*this, kShapeRefID);
        auto* shape = ref ? dynamic_cast<QVRotoshape*>(ref->getNode()) : nullptr;
        if (!shape)
            return 0.0;
        const QVRenderState state(time);
        (void)shape->getContourLength(time); // brings the shape's outline settings up to date
        // The length has to be measured under the same matrix that getPathPositionOnGeometry uses
        // for its contour queries, since a glyph's place there is a share of this length. Both
        // choose the matrix by this setting.
        if (layerValue(kPathAlignToShapeID, kCMTimeZero) != 0.0) {
            KWMatrix44Tmpl<double> full, withoutTilt;
            get3DTransformationMatrices(shape, state, &full, &withoutTilt, nullptr);
            return shape->getReparametrizedContourLength(state, true, &withoutTilt);
        }
        KWMatrix44Tmpl<double> m;
        m(0, 0) = shape->getPixelAspectRatioRN();
        return shape->getReparametrizedContourLength(state, true, &m);
    }
    default: return 0.0;
    }
}

// --- One glyph on the path ---------------------------------------------------------------------------

namespace {

// The fallback covers only a missing channel; a channel that exists and holds 0 returns 0.
double valueOf(TXTextLayout& layer, std::uint32_t id, const CMTime& time, double fallback)
{
    QVChannel* channel = channelWithID(layer, id);
    return channel ? channel->getValueAsDouble(time) : fallback;
}

/// What the placement of every glyph reads of the layer at one time, read
/// once per layout.
struct PathSettings {
    int shape = 0;
    bool vertical = false;
    bool faceCamera = false; // and a layer of version 4 or later
    bool align = true;
    QVChannelPosition3D* linePath = nullptr;
    QVChannelPosition3D* loopPath = nullptr;
    std::shared_ptr<const QVSplinePath> spline;
    double radiusX = 200.0, radiusY = 200.0;
    double width = 400.0, height = 400.0;
    double startX = 0.0, startY = 0.0, baseX = 400.0, baseY = 0.0;
    double amplitude = 100.0, frequency = 1.0, phase = 0.0, damping = 0.0, waveLength = 0.0;
    QVRotoshape* shapeLayer = nullptr;
};

PathSettings readPathSettings(TXTextLayout& layer, QVChannelPosition3D* linePath, QVChannelPosition3D* loopPath,
                              const CMTime& time)
{
    PathSettings p;
    // Switches such as shape, alignment and camera facing are read at time zero, while measures
    // such as radii, size and wave values are read at the layout's time and can animate.
    p.shape = static_cast<int>(valueOf(layer, TXTextLayout::kPathShapeID, kCMTimeZero, 0.0));
    p.vertical = layer.isVerticalLayout();
    p.faceCamera = layer.getVersionChannel().getValueAsDouble(kCMTimeZero) >= 4.0 &&
                   valueOf(layer, TXTextLayout::kFaceCameraID, kCMTimeZero, 0.0) != 0.0;
    p.align = valueOf(layer, TXTextLayout::kPathAlignToPathID, kCMTimeZero, 1.0) != 0.0;
    p.linePath = linePath;
    p.loopPath = loopPath;
    switch (p.shape) {
    case kOpenSpline: p.spline = linePath->getSplinePath(); break;
    case kClosedSpline: p.spline = loopPath->getSplinePath(); break;
    case kEllipse:
        if (auto* radius = compoundWithID<QVChannel2D>(layer, TXTextLayout::kCircleRadiusID))
            p.radiusX = radius->getX().getValueAsDouble(time), p.radiusY = radius->getY().getValueAsDouble(time);
        break;
    case kRectangle:
        if (auto* size = compoundWithID<QVChannel2D>(layer, TXTextLayout::kRectSizeID))
            p.width = size->getX().getValueAsDouble(time), p.height = size->getY().getValueAsDouble(time);
        break;
    case kWave: {
        if (auto* start = compoundWithID<QVChannel2D>(layer, TXTextLayout::kWaveStartID))
            p.startX = start->getX().getValueAsDouble(time), p.startY = start->getY().getValueAsDouble(time);
        double endX = 400.0, endY = 0.0;
        if (auto* end = compoundWithID<QVChannel2D>(layer, TXTextLayout::kWaveEndID))
            endX = end->getX().getValueAsDouble(time), endY = end->getY().getValueAsDouble(time);
        // The base is the vector from the wave's start to its end, so a layer lacking both
        // channels gets a horizontal base of 400.
        p.baseX = endX - p.startX, p.baseY = endY - p.startY;
        p.amplitude = valueOf(layer, TXTextLayout::kWaveAmplitudeID, time, 100.0);
        p.frequency = valueOf(layer, TXTextLayout::kWaveFrequencyID, time, 1.0);
        p.phase = valueOf(layer, TXTextLayout::kWavePhaseID, time, 0.0);
        p.damping = valueOf(layer, TXTextLayout::kWaveDampingID, time, 0.0);
        p.waveLength = KWEvaluator().findLengthOfSineWave(p.amplitude, p.frequency, p.phase, p.damping, p.baseX,
                                                          p.baseY);
        break;
    }
    case kGeometry:
        if (auto* ref = compoundWithID<QVChanObjectRefWithPicker>(layer, TXTextLayout::kShapeRefID))
            p.shapeLayer = dynamic_cast<QVRotoshape*>(ref->getNode());
        break;
    default: break;
    }
    return p;
}

/// The point of a spline at an arc length (clamped to the path), its curve
/// parameter and the path's direction there ((0, 0, 0) where the path has
/// none to give); false for a path of fewer than two points.
bool splinePoint(const QVSplinePath& spline, double distance, KWVector3<double>& point, double& parameter,
                 KWVector3<double>& direction)
{
    // On false none of the output arguments is written, so the caller leaves the glyph at the
    // values it passed in.
    if (!(spline.getEndParameter() > spline.getStartParameter()))
        return false;
    double at[3] = {0, 0, 0}, along[3] = {0, 0, 0};
    spline.getPointAtLength(distance, parameter, at, along);
    point = {at[0], at[1], at[2]};
    direction = {along[0], along[1], along[2]};
    return true;
}

// d is the distance of the glyph's leading edge along the path and w its width. Outputs are
// written only where the shape yields something, so the caller initialises position and angles
// first. up is passed in and out because getOrientations may carry it on from one call to the
// next.
void placeGlyph(TXTextLayout& layer, const PathSettings& p, double d, double w, const CMTime& time, bool inside,
                KWVector3<double>& position, double& rx, double& ry, double& rz, bool alignToText,
                KWVector3<double>& up)
{
    const double h = 0.5 * w;
    // The step from leading edge to glyph centre. It is 0 when the glyph does not turn with the
    // path; its own place on the path then serves directly.
    const double s = p.align && !p.faceCamera ? h : 0.0;
    const KWEvaluator evaluator;
    double tx = 0.0, ty = 0.0;

    switch (p.shape) {
    case kOpenSpline: {
        // The point at the glyph's centre, moved back along the tangent
        // there by half the advance: the leading edge on the tangent line.
        KWVector3<double> point, direction;
        double parameter = 0.0;
        if (!p.spline || !splinePoint(*p.spline, d + h, point, parameter, direction))
            return;
        position = point;
        if (p.align && !p.faceCamera) {
            // Starts as the x axis, so that a tangent left unset still moves the glyph back along
            // x by half its width.
            KWVector3<double> tangent{1.0, 0.0, 0.0};
            p.linePath->getOrientations(parameterTime(parameter), d + h, alignToText, up, inside, rx, ry, rz,
                                        &tangent);
            if (p.vertical)
                rz += kLayoutPathPi / 2;
            position = {point.x - h * tangent.x, point.y - h * tangent.y, point.z - h * tangent.z};
        }
        return;
    }
    case kClosedSpline: {
        // Aligned, the leading edge sits on the path; the turn is the
        // tangent's at the glyph's centre.
        const double s1 = p.faceCamera ? h : (p.align ? 0.0 : h);
        KWVector3<double> point, centre, direction, centreDirection;
        double parameter = 0.0, centreParameter = 0.0;
        if (!p.spline || !splinePoint(*p.spline, d + s1, point, parameter, direction))
            return;
        position = point;
        // s1 is either a copy of h or 0, so the exact comparison is reliable. For a glyph of no
        // width both are 0 and the two points coincide, which makes the second lookup needless.
        if (s1 == h)
            centreParameter = parameter, centre = point, centreDirection = direction;
        else
            splinePoint(*p.spline, d + h, centre, centreParameter, centreDirection);
        p.loopPath->getOrientations(parameterTime(centreParameter), d + h, alignToText, up, inside, rx, ry, rz);
        if (p.vertical)
            rz += kLayoutPathPi / 2;
        return;
    }
    case kEllipse: {
        const double ax = std::max(0.001, std::fabs(p.radiusX)), ay = std::max(0.001, std::fabs(p.radiusY));
        // The circumference comes from the root mean square of the radii, exact for a circle: both
        // radii 200 give 2π * 200, about 1256.6. Dividing by it turns the centre's distance into a
        // share of the turn.
        const double c = std::sqrt((ax * ax + ay * ay) / 2) * 2 * kLayoutPathPi;
        double u = std::fabs(c) >= kTiny ? ((inside ? -s : s) + d) / c : 0.0;
        // Brings the share back into one turn: -0.25 becomes 0.75 and 1.25 becomes 0.25. Exactly 1
        // is left alone.
        if (u < 0.0 || u > 1.0)
            u -= std::floor(u);
        double px = 0, py = 0, mx = 0, my = 0, qx = 0, qy = 0;
        evaluator.findPointOnEllipse(u, ax, ay, 0.0, 0.0, px, py);
        evaluator.findPointOnEllipse(u - 0.01, ax, ay, 0.0, 0.0, mx, my);
        evaluator.findPointOnEllipse(u + 0.01, ax, ay, 0.0, 0.0, qx, qy);
        px += ax;
        // The tangent is the chord between the points a hundredth of a turn before and after. When
        // they coincide, the x axis stands in for it.
        const double dx = qx - mx, dy = qy - my;
        const double n = std::sqrt(dx * dx + dy * dy);
        tx = n > 0 ? dx / n : 1.0;
        ty = n > 0 ? dy / n : 0.0;
        // Mirroring in x alone would negate tx. Negating ty instead gives the mirrored tangent
        // reversed, so a tangent (0, 1) becomes (0, -1). The y case below works the same way with
        // tx.
        if (p.radiusX < 0)
            px = -px, ty = -ty;
        if (p.radiusY < 0)
            py = -py, tx = -tx;
        const double k = (inside ? -1.0 : 1.0) * s;
        // Steps from the centre back to the leading edge. Inside the path the tangent is reversed
        // after the switch, so the step changes sign here to match that later direction.
        position = {px - k * tx, py - k * ty, 0.0};
        break;
    }
    case kRectangle: {
        // The walk starts at the middle of the left side, at (0, 0), and goes up, along the top,
        // down the right side, back along the bottom and up to the start.
        const double W = std::fabs(p.width), H = std::fabs(p.height);
        const double P = 2 * H + 2 * W;
        double dd = 0.0;
        if (!(P < kTiny)) {
            dd = d;
            if (dd < 0.0 || dd > P)
                dd = (dd / P - std::floor(dd / P)) * P;
        }
        // The side is chosen by the glyph's centre but the position is taken from its leading
        // edge, so a glyph near a corner overhangs the side it belongs to. With W = H = 400, dd =
        // 190 and w = 40, c = 210 picks the top side and the glyph starts at x = -10, y = 200.
        const double c = dd + (inside ? -s : s);
        double x = 0.0, y = 0.0;
        if (c <= H / 2) {
            x = 0.0, y = dd, tx = 0.0, ty = 1.0;
        } else if (c <= W + H / 2) {
            x = dd - H / 2, y = H / 2, tx = 1.0, ty = 0.0;
        } else if (c <= W + 1.5 * H) {
            x = W, y = H / 2 - (dd - W - H / 2), tx = 0.0, ty = -1.0;
        } else if (c <= 2 * W + 1.5 * H) {
            x = W - (dd - W - 1.5 * H), y = -H / 2, tx = -1.0, ty = 0.0;
        } else {
            x = 0.0, y = dd - (2 * W + 1.5 * H) - H / 2, tx = 0.0, ty = 1.0;
        }
        // One mirrored dimension reverses the tangent, so the glyph extends the other way from its
        // edge. Moving by the full width along the unmirrored tangent first makes it cover the
        // same stretch. With both dimensions negative the two reversals cancel and no move is
        // needed.
        if ((p.width < 0) != (p.height < 0)) {
            const double e = p.align && !p.faceCamera ? (inside ? -w : w) : 0.0;
            x += e * tx, y += e * ty;
        }
        if (p.width < 0)
            x = -x, ty = -ty;
        if (p.height < 0)
            y = -y, tx = -tx;
        position = {x, y, 0.0};
        break;
    }
    case kWave: {
        // A wave of no length (its ends together, no amplitude) puts every
        // glyph at its start rather than at an infinite share.
        double u = std::fabs(p.waveLength) >= kTiny ? (s + d) / p.waveLength : 0.0;
        double k = 0.0;
        // Beyond its ends the wave repeats along its base. A share of 2.25 becomes k = 2 and u =
        // 0.25, and two whole base vectors are added to the point further down.
        if (u < 0.0 || u > 1.0) {
            k = std::floor(u);
            u -= k;
        }
        const double b = std::sqrt(p.baseX * p.baseX + p.baseY * p.baseY);
        // The unit normal is the base turned a quarter to the left. A base of no length gets a
        // zero normal instead of a division by zero.
        const double nx = b > 0 ? -p.baseY / b : 0.0, ny = b > 0 ? p.baseX / b : 0.0;
        auto pointAt = [&](double v, double& x, double& y) {
            double along = 0, across = 0;
            evaluator.findPointOnSineWave(v, p.amplitude, p.frequency, p.phase, p.damping, p.baseX, p.baseY, 0, along,
                                          across);
            // along is a share of the base vector, whereas across is a distance, hence one is
            // multiplied by the full base and the other by the unit normal.
            x = along * p.baseX + across * nx;
            y = along * p.baseY + across * ny;
        };
        double px = 0, py = 0, mx = 0, my = 0, qx = 0, qy = 0;
        pointAt(u, px, py);
        pointAt(u - 0.0025, mx, my);
        pointAt(u + 0.0025, qx, qy);
        // The start and the repeats are added to the point only. The two neighbours serve just for
        // their difference, in which a common shift would cancel.
        px += p.startX + k * p.baseX, py += p.startY + k * p.baseY;
        const double dx = qx - mx, dy = qy - my;
        const double n = std::sqrt(dx * dx + dy * dy);
        tx = n > 0 ? dx / n : 1.0;
        ty = n > 0 ? dy / n : 0.0;
        position = {px - s * tx, py - s * ty, 0.0};
        break;
    }
    case kGeometry:
        if (p.shapeLayer)
            layer.getPathPositionOnGeometry(p.shapeLayer, d, w, time, inside, position, rx, ry, rz);
        return;
    default: return;
    }
    // Ellipse, rectangle and wave: the glyph turns about z onto the tangent.
    if (inside)
        tx = -tx, ty = -ty;
    rx = ry = 0.0;
    rz = angleOf(tx, ty);
    // A column runs along -y in its upright state. A path going straight down has the angle -π/2,
    // and the quarter turn added here brings that to 0, leaving the glyphs upright.
    if (p.vertical)
        rz += kLayoutPathPi / 2;
}

} // namespace

// Reads all settings anew for this one glyph. performLayoutWithPath reads them once and calls
// placeGlyph directly for the whole text.
void TXTextLayout::getPathPosition(double d, double w, const CMTime& time, bool inside, KWVector3<double>& position,
                                   double& rx, double& ry, double& rz, bool alignToText, KWVector3<double>& up)
{
    placeGlyph(*this, readPathSettings(*this, _linePath, _loopPath, time), d, w, time, inside, position, rx, ry, rz,
               alignToText, up);
}

void TXTextLayout::getPathPositionOnGeometry(QVRotoshape* shape, double d, double w, const CMTime& time, bool inside,
                                             KWVector3<double>& position, double& rx, double& ry, double& rz)
{
    if (!shape)
        return;
    const bool modern = _version->getValueAsDouble(kCMTimeZero) >= 4.0;
    const bool faceCamera = modern && layerValue(kFaceCameraID, kCMTimeZero) != 0.0;
    const bool align = layerValue(kPathAlignToPathID, kCMTimeZero) != 0.0;
    const double s = align && !faceCamera ? 0.5 * w : 0.0;
    const QVRenderState state(time);
    // The outline's settings (closed, interpolation) as the shape holds them
    // now: the contour queries below read them as last brought up to date.
    (void)shape->getContourLength(time);
    KWVector3<double> point, tangent, normal, third{0.0, 0.0, 1.0};

    if (layerValue(kPathAlignToShapeID, kCMTimeZero) == 0.0) {
        // The outline is followed in the shape's own space with only its pixel aspect applied; its
        // position, rotation and scale in the scene play no part in this branch.
        KWMatrix44Tmpl<double> m;
        m(0, 0) = shape->getPixelAspectRatioRN();
        const double length = shape->getReparametrizedContourLength(state, true, &m);
        // fmod keeps the sign and leaves shares below 100 as they are, so a value such as 1.25 or
        // -0.25 reaches the contour query unwrapped.
        const double u = std::fabs(length) >= kTiny ? std::fmod((d + s) / length, 100.0) : 0.0;
        // u is a fraction of the whole loop's length, so a closed outline's
        // closing sample (its first point again) is dropped: kept, it would
        // add a segment that walks the first one again and stretch every
        // distance by n / (n - 1) for a walk of n samples.
        double x0 = 0, y0 = 0, x = 0, y = 0, nx = 0, ny = 1;
        double n0x = 0, n0y = 1;
        shape->getReparametrizedPointOnContour(state, 0.0, &x0, &y0, &n0x, &n0y, true, &m, false);
        shape->getReparametrizedPointOnContour(state, u, &x, &y, &nx, &ny, true, &m, false);
        const KWVector3<double> p0 = m.transform(KWVector3<double>{x0, y0, 0.0});
        const KWVector3<double> p = m.transform(KWVector3<double>{x, y, 0.0});
        // Taken relative to the outline's first point, so the path starts at the layer's origin
        // wherever the shape was drawn.
        point = {p.x - p0.x, p.y - p0.y, 0.0};
        normal = normalised({nx, ny, 0.0});
        // The normal turned a quarter clockwise: a normal of (0, 1) gives the tangent (1, 0).
        tangent = {normal.y, -normal.x, 0.0};
    } else {
        QVRenderState unflattened(state);
        unflattened.setIncludeFlattenTransform(false);
        KWMatrix44Tmpl<double> inverse, full, withoutTilt, tilt;
        // The inverse is this layer's own transform undone. The shape's full transform followed by
        // it carries a contour point into the layer's space, so the text stays on the outline when
        // either of them moves.
        getInvTransformMatrix(&inverse, unflattened);
        get3DTransformationMatrices(shape, state, &full, &withoutTilt, &tilt);
        const double length = shape->getReparametrizedContourLength(state, true, &withoutTilt);
        const double u = std::fabs(length) >= kTiny ? std::fmod(((inside ? -s : s) + d) / length, 100.0) : 0.0;
        double x = 0, y = 0, nx = 0, ny = 1;
        shape->getReparametrizedPointOnContour(state, u, &x, &y, &nx, &ny, true, &withoutTilt, false);
        point = inverse.transform(full.transform(KWVector3<double>{x, y, 0.0}));
        const KWVector3<double> n = normalised({nx, ny, 0.0});
        const KWVector3<double> t{n.y, -n.x, 0.0};
        // The directions are measured on the outline without its tilt, so the tilt is applied to
        // them first and the layer's inverse second. Swapping the two would give other axes
        // whenever the layer itself is rotated.
        normal = normalised(upper3x3(inverse, upper3x3(tilt, n)));
        tangent = normalised(upper3x3(inverse, upper3x3(tilt, t)));
        // The cross product of tangent and normal, normalised, is the third axis that the angles
        // are derived from.
        third = normalised({tangent.y * normal.z - tangent.z * normal.y, tangent.z * normal.x - tangent.x * normal.z,
                            tangent.x * normal.y - tangent.y * normal.x});
    }
    // Negating two of the three axes is a half turn about the third, so the frame keeps its
    // handedness and still describes a rotation.
    if (inside) {
        tangent = {-tangent.x, -tangent.y, -tangent.z};
        normal = {-normal.x, -normal.y, -normal.z};
    }
    // Comes after the reversal for inside text, so the step back to the leading edge follows the
    // glyph's final reading direction.
    position = {point.x - s * tangent.x, point.y - s * tangent.y, point.z - s * tangent.z};
    QVChannelPosition3D::rotationsOfAxes(tangent, normal, third, rx, ry, rz);
}

// --- The path layout ---------------------------------------------------------------------------------

void TXTextLayout::performLayoutWithPath(const CMTime& time)
{
    TxLock lock(getGroupMutex());
    if (getLayoutMethod() != kLayoutPath)
        return;
    // Comes before the length is taken, since a spline without keys has no default line or loop to
    // measure yet.
    if (!isPathInitialized()) {
        KWRect<double> r;
        getTypographicBounds(&r, QVRenderState(time), true, false);
        initializePaths(r);
    }
    const int shape = static_cast<int>(layerValue(kPathShapeID, kCMTimeZero));
    const double L = getPathLength(time);
    // The inside setting has no effect on the open spline and the wave, which enclose nothing.
    const bool inside = layerValue(kPathInsidePathID, kCMTimeZero) != 0.0 && shape != kOpenSpline && shape != kWave;
    // The channel holds a share of the path: 0.25 on a path of 1600 moves the text by 400.
    const double offset = layerValue(kPathOffsetID, time) * L;
    const bool flattened = isFlattened();
    const bool vertical = isVerticalLayout();
    QVChannel* wrapChannel = channelWithID(*this, kPathWrapAroundID);
    // A wrap channel that is disabled counts as off whatever its value.
    const bool wrap = wrapChannel && wrapChannel->isEnabled() && wrapChannel->getValueAsDouble(kCMTimeZero) != 0.0;
    const bool alignToText = layerValue(kAlignToTextID, kCMTimeZero) != 0.0;
    const bool modern = _version->getValueAsDouble(kCMTimeZero) >= 4.0;
    const bool faceCamera = layerValue(kFaceCameraID, kCMTimeZero) != 0.0;
    const bool turn = (!modern || !faceCamera) && layerValue(kPathAlignToPathID, kCMTimeZero) != 0.0;
    const PathSettings settings = readPathSettings(*this, _linePath, _loopPath, time);

    if (_textObjects.empty())
        return;
    // The glyphs' places at this time, written in place.
    TXTimeGlyphPropertiesMap::GlyphMap& glyphs = timeGlyphPropertiesMap()->glyphPropertiesMap(time);

    for (const std::shared_ptr<TXTextObject>& glyph : _textObjects) {
        TXTimeGlyphPropertiesMap::GlyphProperties& properties = glyphs[glyph->index];
        // Copied before anything is written. On entry the map holds the glyph's place in the
        // straight line layout, and the same field receives the place on the path below, so that
        // layout has to have filled the map for this time beforehand.
        const KWVector3<double> P = properties.position;
        KWVector3<double> position;
        double rx = 0.0, ry = 0.0, rz = 0.0;
        KWVector3<double> up = vertical ? KWVector3<double>{1.0, 0.0, 0.0} : KWVector3<double>{0.0, 1.0, 0.0};
        // The distance along the line becomes a distance along the path. Columns advance towards
        // negative y, so y is subtracted: an offset of 100 and P.y = -50 give 150.
        double d = vertical ? offset - P.y : offset + P.x;
        if (inside)
            d = L - d;
        // With L = 1000, d = -50 becomes 950, 1200 becomes 200 and d = L becomes 0. Without
        // wrapping d goes on as it is, and each shape in placeGlyph deals with distances beyond
        // its ends in its own way.
        if (wrap && std::fabs(L) >= kTiny && (d <= 0.0 || d >= L))
            d = (d / L - std::floor(d / L)) * L;
        // The glyph's own width (its padded bitmap's, scaled by the format
        // and margin scales where scale affects layout), not its line
        // advance: kerning and tracking space glyphs apart on the line but
        // do not widen them, so they neither move a glyph's centre nor its
        // turn on the path.
        const double w = glyph->getAdvanceWidth(time);
        placeGlyph(*this, settings, d, w, time, inside, position, rx, ry, rz, alignToText, up);
        // Across the path by the line offset (none on a first line).
        double x = position.x, y = position.y;
        // The coordinate that does not run along the path, such as the drop of a second line,
        // becomes an offset at right angles to it. For rz = 0 a horizontal glyph moves by P.y in y
        // and a vertical one by P.x in x, as in the straight layout.
        const double across = vertical ? P.x : P.y;
        if (across != 0.0) {
            const double sin = std::sin(rz), cos = std::cos(rz);
            x += vertical ? across * cos : -across * sin;
            y += vertical ? across * sin : across * cos;
        }
        const double z = flattened ? 0.0 : position.z;
        // When glyphs are not to turn, the stored rotation is cleared even if placeGlyph reported
        // angles. Those angles have by then already served for the offset across the path.
        properties.pathRotation = turn ? KWVector3<double>{rx, ry, rz} : KWVector3<double>{};
        properties.position = {x, y, z};
        glyph->basePosition = {x, y, z};
    }
}
