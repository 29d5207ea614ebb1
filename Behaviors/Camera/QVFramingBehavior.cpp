/*
 * Animates a node so that it ends up squarely facing one side of a target, at a distance that
 * makes the face fill a camera's view. The channels made by the constructor are the inputs;
 * solveNode turns them into six position and rotation values and caches them per progress. On the
 * editing side, notify and performDragOperation measure the target into _targetBox, from which
 * calculateFraming derives distances and calculateFramingOffset writes them to the offset channel
 * that solveNode reads. The node pointers are set by addCurveNodesToChannels, and until then
 * solveNode returns its input unchanged. Origins and frame-to-frame displacements of the target
 * sit in maps guarded by _originLock, with a flush count that keeps results from before a flush
 * out of them.
 */
#include "QVFramingBehavior.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr std::uint64_t kFramingFlagOff = 0x10;
constexpr std::uint64_t kFramingHidden = 2;

struct FaceFrame {
    KWVector3<double> x, y, normal, up;
};

// Indexed by the target face channel: +X, -X, +Y, -Y, +Z, -Z by normal. In each row x cross y
// gives the normal. The order is relied on elsewhere: calculateFraming picks the box extents by
// face number, and the switch in solveNode spells out x and y for the same numbering.
const FaceFrame kFaces[6] = {
    {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, -1}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, 1}},
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}},    {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 1, 0}},
};

// Up vector choices 1 to 6 use these in order and 7 to 12 use them again, so choices 3 and 9 both
// give +Y. The first group is later turned with the target, the second is taken in world space.
const KWVector3<double> kDirections[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// Tags run from 0 to tags - 1, so an item's tag is its index, and the code compares channel values
// with those plain numbers.
QVChannelEnum* makeEnum(int value, const char* items, const char* label, QVChannelFolder* root, std::uint32_t id,
                        int tags)
{
    auto* e = new QVChannelEnum(value, QVLocalizedString(items), QVLocalizedString(label), root, id, 0);
    std::vector<std::int32_t> list;
    for (int i = 0; i < tags; ++i)
        list.push_back(i);
    e->setTags(list);
    return e;
}

// Uses the upper-left 3x3 part only, so translation doesn't affect a direction. The result keeps
// any scale in the matrix and is not normalised.
KWVector3<double> applyDirection(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& v)
{
    return {m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
            m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z};
}

KWVector3<double> offsetOf(const QVChannelPosition3D* p, const CMTime& t)
{
    return {p->getX().getValueAsDouble(t), p->getY().getValueAsDouble(t), p->getZ().getValueAsDouble(t)};
}

} // namespace

QVFramingBehavior::QVFramingBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVCameraBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _target = new QVChanTransformNodeRef(QVLocalizedString("Framing Behavior Target"), root, kTargetID, 0);
    _face = makeEnum(4, "Framing Behavior Target Face Enum", "Framing Behavior Target Face Label", root, kTargetFaceID, 6);
    _up = makeEnum(0, "Framing Behavior Up Vector Enum", "Framing Behavior Up Vector Label", root, kUpVectorID, 13);
    _framing = makeEnum(2, "Framing Behavior Framing Enum", "Framing Behavior Framing Label", root, kFramingID, 5);
    _framingOffset =
        new QVChannelPosition3D(QVLocalizedString("Framing Behavior Framing Offset"), root, kFramingOffsetID, 0);
    _pathApex = new QVChannelDouble(0.5, QVLocalizedString("Framing Behavior Path Apex"), root, kPathApexID, 0);
    // solveNode divides by the apex and by one minus the apex, and its two branches assume a value
    // from 0 to 1.
    _pathApex->setMin(0);
    _pathApex->setMax(1);
    _pathApex->setSliderMin(0);
    _pathApex->setSliderMax(1);
    _pathOffset = new QVChannelPosition3D(QVLocalizedString("Framing Behavior Path Offset"), root, kPathOffsetID, 0);
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(_framingOffset), static_cast<QVChannelBase*>(_pathApex),
                             static_cast<QVChannelBase*>(_pathOffset)}) {
        // The flag is cleared before the state is saved, so the saved default is taken with it
        // cleared.
        c->resetFlag(kFramingFlagOff, false);
        c->saveStateAsDefault();
    }
    // The offsets are not paths of their own on the canvas.
    _framingOffset->setShowsMotionPath(false);
    _pathOffset->setShowsMotionPath(false);
    _orientation = makeEnum(0, "Framing Behavior Orientation Enum", "Framing Behavior Orientation Label", root,
                            kOrientationID, 2);
    _positionTransition = new QVChannelPercent(0.5, QVLocalizedString("Framing Behavior Position Transition"), root,
                                               kPositionTransitionID, 0);
    _rotationTransition = new QVChannelPercent(0.5, QVLocalizedString("Framing Behavior Rotation Transition"), root,
                                               kRotationTransitionID, 0);
    _speed = makeEnum(0, "Camera Behavior Speed Enum", "Framing Behavior Speed Label", root, kSpeedID, 6);
    _easeOutTime =
        new QVChannelPercent(1.0, QVLocalizedString("Framing Behavior Ease Out Time"), root, kEaseOutTimeID, 0);
    _easeOutCurve =
        new QVChannelDouble(10.0, QVLocalizedString("Framing Behavior Ease Out Curve"), root, kEaseOutCurveID, 0);
}

// The base copies the channels, and the pointers are then looked up in the copy's own root folder.
// The node pointers, the target box and the caches are not taken over: they start empty, so the
// copy needs its own addCurveNodesToChannels call before it has any effect.
QVFramingBehavior::QVFramingBehavior(const QVFramingBehavior& source, std::uint32_t copyFlags)
    : QVCameraBehavior(source, copyFlags)
{
    bindChannels();
}

QVFramingBehavior::~QVFramingBehavior() = default;

// Lookup by ID ties the members to the channels under this object's root, so the IDs and types
// here must match those in the constructor. A mismatch leaves a null pointer, and apart from the
// test of _target in getTargetObject the channel pointers are used without a null check.
void QVFramingBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _target = dynamic_cast<QVChanTransformNodeRef*>(root->getChildWithID(kTargetID));
    _face = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kTargetFaceID));
    _up = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kUpVectorID));
    _framing = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kFramingID));
    _framingOffset = dynamic_cast<QVChannelPosition3D*>(root->getChildWithID(kFramingOffsetID));
    _pathApex = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kPathApexID));
    _pathOffset = dynamic_cast<QVChannelPosition3D*>(root->getChildWithID(kPathOffsetID));
    _orientation = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kOrientationID));
    _positionTransition = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kPositionTransitionID));
    _rotationTransition = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kRotationTransitionID));
    _speed = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kSpeedID));
    _easeOutTime = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kEaseOutTimeID));
    _easeOutCurve = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEaseOutCurveID));
}

// Assigns channel by channel into the existing objects, so the pointers held here stay valid. The
// attached node and the measured box are left as they were.
QVFramingBehavior& QVFramingBehavior::operator=(const QVBehavior& other)
{
    QVCameraBehavior::operator=(other);
    const auto& s = dynamic_cast<const QVFramingBehavior&>(other);
    _target->assign(s._target);
    _face->assign(s._face);
    _up->assign(s._up);
    _framing->assign(s._framing);
    _framingOffset->assign(s._framingOffset);
    _pathApex->assign(s._pathApex);
    _pathOffset->assign(s._pathOffset);
    _orientation->assign(s._orientation);
    _positionTransition->assign(s._positionTransition);
    _rotationTransition->assign(s._rotationTransition);
    _speed->assign(s._speed);
    _easeOutTime->assign(s._easeOutTime);
    _easeOutCurve->assign(s._easeOutCurve);
    return *this;
}

unsigned QVFramingBehavior::addCurveNodesToChannels(QVSceneNode* node)
{
    const unsigned count = addTransRotCurveNodesToChannels(node, true, true);
    _camera = dynamic_cast<QVCamera*>(node);
    _node = dynamic_cast<QVTransformNode*>(node);
    // Framing distances exist only for a camera (calculateFraming gives zeros otherwise), so the
    // call on the framing channel depends on whether the node is one.
    if (_node)
        _framing->setFlag(kFramingHidden, !_camera);
    return count;
}

// Drops the poses only. The target's origins and displacements have their own flushes, in notify
// and followEditsLocked.
void QVFramingBehavior::flushCache()
{
    _cache.flush();
    QVCameraBehavior::flushCache();
}

std::size_t QVFramingBehavior::getOriginCacheSize() const
{
    std::lock_guard<KWMutex> lock(_originLock);
    followEditsLocked();
    return _origins.size();
}

// Must run under the lock before either map is read or written, as the methods here do; otherwise
// a lookup could return a value from before an edit. Raising _originFlushes also tells a
// computation already under way in originAt or accumTargetVelocity that its result must not be
// stored.
void QVFramingBehavior::followEditsLocked() const
{
    const std::uint64_t generation = QVChannel::valueGeneration();
    if (generation == _originGeneration)
        return;
    _originGeneration = generation;
    _origins.clear();
    _velocities.clear();
    ++_originFlushes;
}

// On a miss, `out` is left untouched.
bool QVFramingBehavior::velocityCached(const CMTime& t, KWVector3<double>& out) const
{
    std::lock_guard<KWMutex> lock(_originLock);
    followEditsLocked();
    auto it = _velocities.find(t);
    if (it == _velocities.end())
        return false;
    out = it->second;
    return true;
}

// Stores without the flush count test that accumTargetVelocity makes, so the caller must pass a
// displacement measured from current values.
void QVFramingBehavior::cacheVelocity(const CMTime& t, const KWVector3<double>& v)
{
    std::lock_guard<KWMutex> lock(_originLock);
    followEditsLocked();
    _velocities[t] = v;
}

QVTransformNode* QVFramingBehavior::getTargetObject() const { return _target ? _target->getTransformNode() : nullptr; }

// --- The target ------------------------------------------------------------------------------

void QVFramingBehavior::getTargetTransform(KWMatrix44Tmpl<double>* out, const QVRenderState& state) const
{
    QVTransformNode* target = getTargetObject();
    if (!target)
        return;
    target->getTransformMatrix(out, state);
    // The shift to the centre comes before the columns are normalised, while the matrix still
    // carries the target's scale. Bounds with x = 100 and width = 200 give cx = 200.
    if (auto* element = dynamic_cast<QVElement*>(target)) {
        KWRect<double> r(0, 0, -1, -1);
        element->getBounds(&r, state);
        const double cx = r.x + r.width * 0.5, cy = r.y + r.height * 0.5;
        if (cx != 0 || cy != 0)
            out->rightTranslate(cx, cy, 0);
    }
    KWMatrix44Tmpl<double>& m = *out;
    // Gram-Schmidt over the columns strips scale and shear, so distances along the face normal are
    // not multiplied by the target's scale. The X axis keeps its direction and the others are
    // squared up to it: columns (2, 0, 0) and (1, 3, 0) become (1, 0, 0) and (0, 1, 0).
    KWVector3<double> cols[3];
    for (int c = 0; c < 3; ++c) {
        KWVector3<double> v(m(0, c), m(1, c), m(2, c));
        for (int k = 0; k < c; ++k)
            v = v - cols[k] * v.dot(cols[k]);
        const double len = v.length();
        // A column of nearly zero length, as from a zero scale, is left alone to avoid dividing by
        // zero.
        if (len < -1e-7 || len > 1e-7)
            v = v / len;
        cols[c] = v;
        for (int r = 0; r < 3; ++r)
            m(r, c) = v[r];
    }
    m(3, 0) = m(3, 1) = m(3, 2) = 0;
}

KWBox<double> QVFramingBehavior::calcTargetSize() const
{
    QVTransformNode* target = getTargetObject();
    // Returning the stored box makes targetSizeHasChanged report no change while there is no
    // target.
    if (!target)
        return _targetBox;
    const KWTimeRange extent = getTimeExtent();
    const double share = std::max(_positionTransition->getValueAsDouble(kCMTimeZero),
                                  _rotationTransition->getValueAsDouble(kCMTimeZero));
    // The last frame starts one frame before the end, so the share applies to duration minus one
    // frame. For 101 frames and transitions of 0.5 and 0.3, the target is measured 50 frames after
    // the start.
    const CMTime T = KW_CMTimeSaferAdd(
        extent.start, CMTimeMultiplyByFloat64(KW_CMTimeSaferSubtract(extent.duration, getFrameDuration()), share));
    QVRenderState state(T);
    KWBox<double> box;
    target->getLocalVolume(box, state);
    KWVector3<double> s(1, 1, 1);
    target->getScale(s, state, false);
    // A negative scale swaps minimum and maximum here. calculateFraming therefore takes absolute
    // extents.
    KWBox<double> out(box.minX * s.x, box.maxX * s.x, box.minY * s.y, box.maxY * s.y, box.minZ * s.z, box.maxZ * s.z);
    return out;
}

bool QVFramingBehavior::targetSizeHasChanged()
{
    const KWBox<double> box = calcTargetSize();
    const KWBox<double>& o = _targetBox;
    if (box.minX == o.minX && box.maxX == o.maxX && box.minY == o.minY && box.maxY == o.maxY && box.minZ == o.minZ &&
        box.maxZ == o.maxZ)
        return false;
    _targetBox = box;
    return true;
}

// Works from the stored _targetBox, so the target must have been measured first. The results stay
// zero without a target, a camera, a scene camera at t or a focal distance.
void QVFramingBehavior::calculateFraming(const CMTime& t, double& width, double& height, double& fit) const
{
    width = height = fit = 0;
    if (!getTargetObject() || !_camera)
        return;
    const KWBox<double>& b = _targetBox;
    const double sx = b.maxX - b.minX, sy = b.maxY - b.minY, sz = b.maxZ - b.minZ;
    const int face = std::clamp(_face->getValueAsInt(kCMTimeZero), 0, 5);
    // The X faces span Z by Y, the Y faces X by Z, and the Z faces X by Y.
    const double w = face < 2 ? std::fabs(sz) : std::fabs(sx);
    const double h = face >= 2 && face < 4 ? std::fabs(sz) : std::fabs(sy);
    KWPtr<QVSceneCamera> rc = _camera->cameraAtTime(t);
    if (!rc)
        return;
    const KWVector2<double> fb = rc->getFilmback();
    const double a = rc->getPixelAspectRatio();
    const double f = getFocalDistance(const_cast<QVFramingBehavior*>(this), _camera, t);
    if (f == 0)
        return;
    // Similar triangles: half the face over the tangent of half the view angle gives the eye
    // distance, less f because solveNode adds it back. With w = 400, filmback x = 200, f = 500 and
    // a = 1: 200 / (100 / 500) - 500 = 500.
    width = (w * 0.5) / (a * (fb.x * 0.5) / f) - f;
    height = (h * 0.5) / ((fb.y * 0.5) / f) - f;
    // The larger distance is the one from which both dimensions fit.
    fit = height < width ? width : height;
}

void QVFramingBehavior::calculateFramingOffset()
{
    QVScene* scene = getOwnerScene();
    if (!scene)
        return;
    const CMTime now = scene->getCurrentTime();
    const int m = _framing->getValueAsInt(now);
    // Choice 4 is the custom offset and must not be overwritten; choice 3 goes on and writes zero.
    if (m < 0 || m > 3)
        return;
    double width = 0, height = 0, fit = 0;
    if (m < 3)
        calculateFraming(now, width, height, fit);
    const double z = m == 0 ? width : m == 1 ? height : m == 2 ? fit : 0.0;
    // Only changes are written: every write posts a pass of its own, which
    // comes back here.
    const bool outer = !_updatingOffset;
    _updatingOffset = true;
    auto write = [&](QVChannel& c, double v) {
        if (c.getValueAsDouble(now) != v)
            c.setValue(now, v);
    };
    write(_framingOffset->getX(), 0.0);
    write(_framingOffset->getY(), 0.0);
    write(_framingOffset->getZ(), z);
    if (outer)
        _updatingOffset = false;
}

// Inverse of calculateFramingOffset. Exact comparison works because that method writes the very
// value calculateFraming returns. Any sideways offset means custom (4), and a choice that is
// already 4 stays 4, since its match is always true.
int QVFramingBehavior::checkFit(int m) const
{
    QVScene* scene = getOwnerScene();
    if (!scene)
        return m;
    const CMTime now = scene->getCurrentTime();
    const KWVector3<double> o = offsetOf(_framingOffset, now);
    if (o.x != 0 || o.y != 0)
        return 4;
    double width, height, fit;
    calculateFraming(now, width, height, fit);
    auto matches = [&](int c) {
        switch (c) {
        case 0:
            return o.z == width;
        case 1:
            return o.z == height;
        case 2:
            return o.z == fit;
        case 3:
            return o.z == 0;
        default:
            return true;
        }
    };
    // The present choice is tried first because several can match at once: fit always equals width
    // or height.
    if (matches(m))
        return m;
    // The order settles ties. With width 500, height 0 and fit 500, an offset of 0 set while the
    // choice was 0 gives 1 (height), not 3.
    for (int c : {2, 0, 1, 3})
        if (matches(c))
            return c;
    return 4;
}

void QVFramingBehavior::notify(unsigned int flags)
{
    QVScene* scene = getOwnerScene();
    // _updatingOffset keeps the behaviour's own offset writes from being taken for a user's edit,
    // which would change the framing choice halfway through.
    if ((flags & 0xC) && scene && !_updatingOffset) {
        QVDocument* document = scene->getDocument();
        QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
        const CMTime now = scene->getCurrentTime();
        // Renders under way show the old offset: they are dropped before it
        // changes.
        auto abortRenders = [scene] {
            if (QVRenderManager* renders = scene->getRenderManager())
                renders->abort(true);
        };
        bool recompute = false;
        // The angle of view changes the focal distance, and with it the framing distances,
        // although the target's box stays the same.
        if (_camera && manager && manager->wasChannelModified(&_camera->getAngleOfViewChannel())) {
            abortRenders();
            calculateFramingOffset();
        }
        // This call also stores the new box, which calculateFramingOffset needs, so it has to come
        // first. A changed size takes precedence over an edited offset in the same pass.
        if (targetSizeHasChanged()) {
            recompute = true;
        } else if (manager) {
            if (manager->wasChannelModified(_framing) || manager->wasChannelModified(_target)) {
                // Here the dependency runs the other way: the offset was edited, so the choice
                // follows it. If that write leads to another pass, the choice already matches the
                // offset, so the recomputation has nothing to write.
                recompute = true;
            } else if (manager->wasChannelModified(&_framingOffset->getX()) ||
                       manager->wasChannelModified(&_framingOffset->getY()) ||
                       manager->wasChannelModified(&_framingOffset->getZ())) {
                abortRenders();
                _framing->setValue(now, checkFit(_framing->getValueAsInt(now)));
            }
        }
        if (recompute) {
            abortRenders();
            calculateFramingOffset();
        }
    }
    // Independent of the block above: the origins are dropped even without a scene or during an
    // offset write. The count is raised along with the clearing so that an evaluation in progress
    // can't put an old origin back.
    if (flags & 0x981C) {
        std::lock_guard<KWMutex> lock(_originLock);
        _origins.clear();
        _velocities.clear();
        ++_originFlushes;
    }
    QVCameraBehavior::notify(flags);
}

bool QVFramingBehavior::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op,
                                             std::uint32_t position, std::uint32_t count, std::uint32_t flags,
                                             const CMTime& t)
{
    const bool done = QVCameraBehavior::performDragOperation(source, target, op, position, count, flags, t);
    // The box must be stored before the offset is computed, because calculateFraming reads it. The
    // base ran first, so a newly dropped target is the one measured.
    _targetBox = calcTargetSize();
    calculateFramingOffset();
    return done;
}

// --- Evaluation ------------------------------------------------------------------------------

KWQuat<double> QVFramingBehavior::shortest_slerp(const KWQuat<double>& a, KWQuat<double> b, double t)
{
    // A quaternion and its negative are the same rotation, so b is negated when that lies nearer
    // to a. For a = (1, 0, 0, 0) and b = (-0.8, 0.6, 0, 0), minus is 3.6 and plus is 0.4, so b
    // becomes (0.8, -0.6, 0, 0).
    const double minus = (a.w - b.w) * (a.w - b.w) + (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                         (a.z - b.z) * (a.z - b.z);
    const double plus = (a.w + b.w) * (a.w + b.w) + (a.x + b.x) * (a.x + b.x) + (a.y + b.y) * (a.y + b.y) +
                        (a.z + b.z) * (a.z + b.z);
    if (minus > plus)
        b = KWQuat<double>(-b.w, -b.x, -b.y, -b.z);
    return slerp(a, b, t);
}

// Built from two turns: q takes the forward axis onto the line of sight, then q2, applied first in
// the product, takes local Y onto the up vector as seen from inside q. When up is at right angles
// to the line of sight, q2 turns about the forward axis and the view direction is kept.
KWQuat<double> QVFramingBehavior::calcRotation(const KWVector3<double>& eye, const KWVector3<double>& lookAt,
                                               const KWVector3<double>& up, const KWVector3<double>& forward,
                                               double pixelAspect)
{
    KWVector3<double> d(pixelAspect * (lookAt.x - eye.x), lookAt.y - eye.y, lookAt.z - eye.z);
    auto tiny = [](double v) { return v > -1e-7 && v < 1e-7; };
    // With eye and look point together there is no direction; using forward makes q the identity,
    // so only the up vector acts.
    if (tiny(d.x) && tiny(d.y) && tiny(d.z))
        d = forward;
    KWQuat<double> q;
    q.setRotation(forward, d);
    KWVector3<double> u(pixelAspect * up.x, up.y, up.z);
    const double n = q.norm2();
    if (n != 0) {
        // Conjugate over squared norm is the inverse even when q is not of unit length.
        const KWQuat<double> inverse(q.w / n, -q.x / n, -q.y / n, -q.z / n);
        u = rotate(inverse, u);
    }
    KWQuat<double> q2;
    q2.setRotation(KWVector3<double>(0, 1, 0), u);
    return q * q2;
}

// The lock is released while the target is evaluated, so a flush can happen in between. The count
// taken before the evaluation shows this: the origin is then still returned, but not stored.
KWVector3<double> QVFramingBehavior::originAt(QVTransformNode* target, const CMTime& t)
{
    std::uint64_t flushes;
    {
        std::lock_guard<KWMutex> lock(_originLock);
        followEditsLocked();
        auto it = _origins.find(t);
        if (it != _origins.end())
            return it->second;
        flushes = _originFlushes;
    }
    QVRenderState state(t);
    KWMatrix44Tmpl<double> m;
    target->getTransformMatrix(&m, state);
    const KWVector3<double> origin = applyPoint(m, KWVector3<double>(0, 0, 0));
    std::lock_guard<KWMutex> lock(_originLock);
    followEditsLocked();
    if (flushes == _originFlushes)
        _origins[t] = origin;
    return origin;
}

// Sums the target's displacement per frame from s0 to t, each weighted by 1 - r^power, where r
// runs from 0 at s0 to 1 at the last frame. With 50 frames from s0 to the last, power 1 and a
// steady 4 units per frame, the total is about 102 of the 204 units travelled.
KWVector3<double> QVFramingBehavior::accumTargetVelocity(double easeStart, double curve, const CMTime& t,
                                                         QVTransformNode* target)
{
    const KWTimeRange extent = getTimeExtent();
    const CMTime F = getFrameDuration();
    const CMTime span = KW_CMTimeSaferSubtract(extent.duration, F);
    const double frameSeconds = CMTimeGetSeconds(F);
    KWVector3<double> acc(0, 0, 0);
    if (!(frameSeconds > 0) || !target)
        return acc;
    // Rounds down to a whole frame. solveNode repeats this formula to find the pose the sum is
    // added to, so the two must stay in step.
    const double frames = std::floor(easeStart * CMTimeGetSeconds(span) / frameSeconds);
    const CMTime s0 = KW_CMTimeSaferAdd(extent.start, CMTimeMultiply(F, std::int32_t(std::max(frames, 0.0))));
    const CMTime last = KW_CMTimeSaferAdd(extent.start, span);
    // Curve 10 gives power 1, a linear fall. Smaller values raise the power up to 10, so the
    // weight stays near 1 until late; larger ones lower it to 0.1, so it drops early.
    const float power = curve * 0.1 < 0.1 ? 10.0f : float(1.0 / std::min(10.0, curve * 0.1));
    const double range = CMTimeGetSeconds(KW_CMTimeSaferSubtract(last, s0));
    // The first displacement runs from the frame before s0 to s0, hence the extra origin.
    KWVector3<double> prev = originAt(target, KW_CMTimeSaferSubtract(s0, F));
    std::uint64_t flushes;
    {
        std::lock_guard<KWMutex> lock(_originLock);
        followEditsLocked();
        flushes = _originFlushes;
    }
    for (CMTime s = s0; CMTimeCompare(s, t) <= 0; s = KW_CMTimeSaferAdd(s, F)) {
        KWVector3<double> v;
        if (velocityCached(s, v)) {
            // prev must advance on a hit too, or the next miss would measure a displacement over
            // several frames.
            prev = prev + v;
        } else {
            const KWVector3<double> P = originAt(target, s);
            v = P - prev;
            prev = P;
            // Only a displacement measured wholly since the last flush is kept.
            std::lock_guard<KWMutex> lock(_originLock);
            followEditsLocked();
            if (flushes == _originFlushes)
                _velocities[s] = v;
        }
        // A span that ends where the ease-out begins carries no weight.
        const double r = range > 0 ? CMTimeGetSeconds(KW_CMTimeSaferSubtract(s, s0)) / range : 1.0;
        acc = acc + v * double(1.0f - std::pow(float(r), power));
    }
    return acc;
}

// The first of the six indices solved at a given progress computes the whole pose, and the others
// read it from the cache. Where no pose can be computed, the input comes back unchanged.
double QVFramingBehavior::solveNode(unsigned index, const CMTime& t, double, double input)
{
    if (index > 5 || !isActive() || !_node)
        return input;
    QVTransformNode* target = getTargetObject();
    if (!target)
        return input;
    if (_camera && isInFlatGroupTree(target))
        return input;
    const Progress pr = getProgress(t);
    const KWTimeRange extent = getTimeExtent();
    const CMTime reference = pr.reference;
    // The held pose (key 1) is read wholly at the last frame.
    const double key = std::min(pr.p, 1.0);
    const CMTime T = key == 1 ? reference : pr.sceneTime;
    const CMTime local = key == 1 ? toLocal(reference) : t;
    if (pr.p < 0)
        return input;
    // At progress 0 with both transitions above zero the blend is still entirely the input pose. A
    // transition of zero length is complete at once, so that case must go through the full
    // computation.
    if (pr.p == 0 && _positionTransition->getValueAsDouble(T) > 0 && _rotationTransition->getValueAsDouble(T) > 0)
        return input;
    // Kept out of the cached item: all times after the end share key 1 but may differ in their
    // delta.
    const double delta = pr.p > 1 ? getInputDelta(int(index), reference, input) : 0.0;
    QVFramingCacheItem item;
    if (_cache.find(key, item))
        return delta + item.values[index];
    // Taken before the transition channels are read for this pose, so that _cache.add can refuse
    // it if a flush came in the meantime.
    const std::uint64_t flushes = _cache.getFlushCount();
    const double pt = _positionTransition->getValueAsDouble(T);
    const double rt = _rotationTransition->getValueAsDouble(T);

    const int o = intAtZero(_orientation);
    const int speed = intAtZero(_speed);
    const double et = _easeOutTime->getValueAsDouble(T);
    const double ec = _easeOutCurve->getValueAsDouble(T);
    // Share of a transition that is done: key 0.25 of 0.5 gives 0.5, key 0.8 is clamped to 1, and
    // a zero transition gives 1 instead of a division by zero.
    auto frac = [](double k, double tr) { return (tr > -1e-7 && tr < 1e-7) ? 1.0 : std::clamp(k / tr, 0.0, 1.0); };
    const double pe = calcEaseInEaseOut(speed, frac(key, pt));
    const double re = calcEaseInEaseOut(o != 0 ? speed : 0, frac(key, rt));
    std::vector<double> in(6);
    getCurrentValuesOfAffectedChannels(local, in);
    KWVector3<double> P0(in[0], in[1], in[2]);
    const KWVector3<double> R0(in[3], in[4], in[5]);
    KWQuat<double> q0;
    q0.setEulerAngles(R0.x, R0.y, R0.z, kRotationOrderZXY);
    const CMTime tt = T;
    // Orientation 0 follows the target as it is now and looks at it from the moving position.
    // Otherwise the target's frame is taken at the reference time, and the rotation aims for the
    // final view with the speed easing applied.
    const QVRenderState stateA(o != 0 ? reference : tt);
    const QVRenderState stateB(T);

    double a = _node->getPixelAspectRatio();
    double f = 0;
    bool frameModel = false;
    if (_camera) {
        KWPtr<QVSceneCamera> rc = _camera->cameraAtTime(T);
        if (!rc)
            return input;
        a = rc->getPixelAspectRatio();
        f = getFocalDistance(this, _camera, T);
        frameModel = rc->getCameraModel() == kCameraModelFrame;
    }
    const int face = std::clamp(_face->getValueAsInt(kCMTimeZero), 0, 5);
    const KWVector3<double> n = kFaces[face].normal;
    KWVector3<double> u = kFaces[face].up;
    auto* targetCamera = dynamic_cast<QVCamera*>(target);
    if (targetCamera && dynamic_cast<QVElement*>(_node) && (face == 2 || face == 3))
        u = -u;
    const int upChoice = std::clamp(_up->getValueAsInt(kCMTimeZero), 0, 12);
    if (upChoice >= 1)
        u = kDirections[(upChoice - 1) % 6];
    if (frameModel) {
        // In this camera model the eye lies f along local +Z from the node's position. The path is
        // computed for the eye, so the start is moved there, and the end of the method moves back
        // using the final rotation.
        const KWVector3<double> back = rotate(q0, KWVector3<double>(0, 0, f));
        P0 = P0 + KWVector3<double>(back.x / a, back.y, back.z);
    }
    const KWVector3<double> fo = offsetOf(_framingOffset, T);
    KWVector3<double> O;
    // Lays the offset's X and Y along the face's own x and y axes. O goes into both the eye and
    // the look point, so a sideways offset slides the view without tilting it.
    switch (face) {
    case 0:
        O = {0, fo.y, -fo.x};
        break;
    case 1:
        O = {0, fo.y, fo.x};
        break;
    case 2:
        O = {fo.x, 0, -fo.y};
        break;
    case 3:
        O = {fo.x, 0, fo.y};
        break;
    case 4:
        O = {fo.x, fo.y, 0};
        break;
    default:
        O = {-fo.x, fo.y, 0};
        break;
    }
    if (targetCamera) {
        KWPtr<QVSceneCamera> trc = targetCamera->cameraAtTime(stateA.getTime());
        if (trc && trc->getCameraModel() == kCameraModelViewpoint)
            O.z -= getFocalDistance(this, targetCamera, tt);
    }
    // Adds back the focal distance that calculateFraming subtracted: an offset of 500 with f = 500
    // puts the eye 1000 from the face.
    double w = fo.z + f;
    // At distance zero, eye and look point would coincide and leave no direction. One unit behind
    // the face suits an element, whose forward axis is +Z: on face 4 it then looks along the
    // target's +Z and takes on its orientation.
    if (w > -1e-7 && w < 1e-7)
        w = -1;
    KWVector3<double> Pd = n * w + O;
    KWVector3<double> Pl = O;
    KWMatrix44Tmpl<double> Mt;
    getTargetTransform(&Mt, stateA);
    const double later = std::max(pt, rt);
    // Easing out can't begin before both transitions are over: 0.3 with a later transition of 0.5
    // becomes 0.5, while 0.8 stays.
    const double E = et < later ? later : std::min(et, 1.0);
    if (key < E || std::fabs(E - 1) < 1e-7) {
        Pd = applyPoint(Mt, Pd);
        Pl = applyPoint(Mt, Pl);
    } else {
        const CMTime D = KW_CMTimeSaferSubtract(extent.duration, getFrameDuration());
        const CMTime ta = CMTimeCompare(T, reference) < 0 ? T : reference;
        const KWVector3<double> v = accumTargetVelocity(E, ec, ta, target);
        const CMTime F = getFrameDuration();
        const double frames = std::floor(E * CMTimeGetSeconds(D) / CMTimeGetSeconds(F));
        const CMTime s0 = KW_CMTimeSaferAdd(extent.start, CMTimeMultiply(F, std::int32_t(std::max(frames, 0.0))));
        QVRenderState early(stateA);
        early.setTime(KW_CMTimeSaferSubtract(s0, F));
        KWMatrix44Tmpl<double> M3;
        getTargetTransform(&M3, early);
        // The pose is frozen in the target's frame one frame before s0, and v adds the weighted
        // travel since then. The first displacement in v starts at that same frame, so none is
        // lost or counted twice.
        Pd = applyPoint(M3, Pd) + v;
        Pl = applyPoint(M3, Pl) + v;
    }
    // Choices 0 to 6 are directions of the target; 7 and above are already in world space.
    if (upChoice < 7)
        u = applyDirection(Mt, u);
    // The channels hold values relative to the parent, so eye, look point and up are brought from
    // world space into its space. A parent matrix that can't be inverted gives the input back.
    KWMatrix44Tmpl<double> Mp;
    if (auto* parent = dynamic_cast<QVTransformNode*>(_node->getParent()))
        parent->getTransformMatrix(&Mp, stateB);
    else
        Mp(0, 0) = a;
    KWMatrix44Tmpl<double> N;
    if (!N.invert(Mp, 0.0))
        return input;
    Pd = applyPoint(N, Pd);
    Pl = applyPoint(N, Pl);
    u = applyDirection(N, u);
    KWVector3<double> P(P0.x + pe * (Pd.x - P0.x), P0.y + pe * (Pd.y - P0.y),
                        pe == 1 ? Pd.z + 3e-12 : P0.z + pe * (Pd.z - P0.z));
    KWVector3<double> k(0, 0, -1);
    if (dynamic_cast<QVElement*>(_node) && (!targetCamera || face == 4 || face == 5))
        k = KWVector3<double>(0, 0, 1);
    // Keeps pe / h defined when the apex is at the very start.
    double h = _pathApex->getValueAsDouble(T);
    if (h == 0)
        h = 1e-5;
    // Weight of the path offset: 0 at the start, 1 at the apex and 0 again at the end. With h =
    // 0.5, both pe = 0.25 and pe = 0.75 give 0.875. With h = 1 only the first branch runs, and the
    // full offset remains at the end.
    const double g = pe <= h ? 1 - std::pow(1 - pe / h, 3) : 1 - std::pow((pe - h) / (1 - h), 3);
    // The path offset is given in the axes of the view, so a first rotation is needed to place it.
    // Since that moves P, the rotation is computed again from the bent position.
    const KWQuat<double> q1 = calcRotation(o == 0 ? P : Pd, Pl, u, k, a);
    P = P + rotate(q1, offsetOf(_pathOffset, T)) * g;
    const KWQuat<double> q2 = calcRotation(o == 0 ? P : Pd, Pl, u, k, a);
    const KWQuat<double> qR = shortest_slerp(q0, q2, re);
    KWMatrix44Tmpl<double> rm;
    const double n2 = qR.norm2();
    {
        // Dividing by the squared norm makes unit length unnecessary, and a zero quaternion yields
        // the identity.
        const double s = n2 > 0 ? 2 / n2 : 0;
        const double wx = s * qR.w * qR.x, wy = s * qR.w * qR.y, wz = s * qR.w * qR.z;
        const double xx = s * qR.x * qR.x, xy = s * qR.x * qR.y, xz = s * qR.x * qR.z;
        const double yy = s * qR.y * qR.y, yz = s * qR.y * qR.z, zz = s * qR.z * qR.z;
        rm(0, 0) = 1 - (yy + zz);
        rm(0, 1) = xy - wz;
        rm(0, 2) = xz + wy;
        rm(1, 0) = xy + wz;
        rm(1, 1) = 1 - (xx + zz);
        rm(1, 2) = yz - wx;
        rm(2, 0) = xz - wy;
        rm(2, 1) = yz + wx;
        rm(2, 2) = 1 - (xx + yy);
    }
    KWMatrix44Parameters<double> params;
    // Must be the order q0 was built with, or the angles would not belong to the same channels.
    params.rotationOrder = kRotationOrderZXY;
    rm.getTransformation(params);
    double angles[3] = {params.rotationX, params.rotationY, params.rotationZ};
    if (frameModel) {
        const KWVector3<double> back = rotate(qR, KWVector3<double>(0, 0, f));
        P = P - KWVector3<double>(back.x / a, back.y, back.z);
    }
    for (int i = 0; i < 3; ++i) {
        angles[i] = nearestTurn(angles[i], R0[i]);
        // A NaN angle or a non-finite position ends the solve before anything is cached.
        if (std::isnan(angles[i]) || !std::isfinite(P[i]))
            return input;
    }
    item.key = key;
    // Same layout as the input values: position in 0 to 2, rotation in 3 to 5, addressed directly
    // by the node index.
    for (int i = 0; i < 3; ++i) {
        item.values[i] = P[i];
        item.values[3 + i] = angles[i];
    }
    _cache.add(item, flushes);
    return delta + item.values[index];
}
