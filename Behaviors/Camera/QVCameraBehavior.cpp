/*
 * Hooks a curve node into the position and rotation channels of its owner and answers for those
 * nodes through solveNode(), which here passes the input on unchanged. Attaching waits until the
 * owner is in a scene and happens once; removal resets the records so that it can happen again.
 * The driven channels' values ahead of this behaviour's own node are cached under two locks, with
 * flush counters that keep a value computed during a flush from being stored. The remaining
 * functions compute progress, easing, rotations, focal distance and matrices.
 */
#include "QVCameraBehavior.h"

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>
#include <Talvex/Behaviors/QVSingleChanCurveNode.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWSerializerReadStream.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVCurveNodeParam.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <set>

namespace {

constexpr double kCamPi = 3.141592653589793;
constexpr double kCamHalfPi = 1.5707963267948966;

} // namespace

QVCameraBehavior::QVCameraBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID)
{
}

// The locking base is built anew, not copied. The members not listed here take their defaults, so
// the copy has no channels or nodes recorded until it is attached itself.
QVCameraBehavior::QVCameraBehavior(const QVCameraBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags), QVSingleChanBehaviorIF(), QVLocking()
{
}

QVCameraBehavior::~QVCameraBehavior() = default;

// --- Single-channel service ---------------------------------------------------------------

double QVCameraBehavior::solveNode(unsigned, const CMTime&, double, double input) { return input; }

// Runs the single-value form on each sample, with the time built up by repeated addition: sample i
// lies at outputStart plus i steps.
void QVCameraBehavior::solveNode(unsigned index, QVCurveNodeParam& param)
{
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        param.output[i] = solveNode(index, t, 0, param.input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

bool QVCameraBehavior::scbIsEvalCyclic() { return isEvalCyclic(); }

// --- Caches --------------------------------------------------------------------------------

void QVCameraBehavior::flushCache()
{
    {
        // The two locks are taken one after the other and not nested, so no order between them has
        // to be kept.
        std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
        _valuesValid = false;
        _cachedTime = kCMTimeInvalid;
        // Raised even when nothing is cached: an evaluation under way compares it and learns that
        // its result is out of date.
        ++_valueFlushes;
    }
    std::lock_guard<KWMutex> lock(_inputLock);
    _inputValues.clear();
    ++_inputFlushes;
}

void QVCameraBehavior::notify(unsigned int flags)
{
    QVChannelBehavior::notify(flags);
    if (flags & kFlushMask)
        flushCache();
}

// The caller chooses the number of values by the size of the vector. A longer cached list serves a
// shorter request: six values cached for the same time also answer for the first three.
void QVCameraBehavior::getCurrentValuesOfAffectedChannels(const CMTime& t, std::vector<double>& values)
{
    std::uint64_t flushes;
    {
        std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
        if (_valuesValid && CMTimeCompare(_cachedTime, t) == 0 && _cachedValues.size() >= values.size()) {
            std::copy(_cachedValues.begin(), _cachedValues.begin() + std::ptrdiff_t(values.size()), values.begin());
            return;
        }
        // Read under the same lock as the cache miss, so that a flush from here on can be noticed
        // before storing.
        flushes = _valueFlushes;
    }
    // The channels are evaluated without the lock: they may reach other
    // behaviours' locks.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = getValueOfAffectedChannel(t, int(i));
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    // A flush came in during the evaluation. The caller still gets the values, but they are not
    // cached.
    if (flushes != _valueFlushes)
        return;
    _cachedValues = values;
    _cachedTime = t;
    _valuesValid = true;
}

double QVCameraBehavior::getValueOfAffectedChannel(const CMTime& t, int index)
{
    if (index < 0 || std::size_t(index) >= _drivenChannels.size())
        return 0.0;
    QVChannel* channel = _drivenChannels[std::size_t(index)];
    // Evaluating only as far as the node ahead of this behaviour's own leaves its effect out and
    // keeps the call from coming back into solveNode().
    const QVCurveNode* previous = channel->getPreviousProcessingNode(_nodes[std::size_t(index)]);
    return channel->getCurveValueForNode(t, previous, 0);
}

// How far input lies from the channel's value at the reference time: with 10 there and an input of
// 12.5 the result is 2.5. The value is stored by index alone, so between two flushes the calls for
// one index have to pass the same reference.
double QVCameraBehavior::getInputDelta(int index, const CMTime& reference, double input)
{
    // Objects read from a stream of version 3.0 or lower get no delta.
    if (_version <= 3.0)
        return 0.0;
    std::uint64_t flushes;
    {
        std::lock_guard<KWMutex> lock(_inputLock);
        auto it = _inputValues.find(index);
        if (it != _inputValues.end())
            return input - it->second;
        flushes = _inputFlushes;
    }
    // The reference is a scene time, while the channel is evaluated in its local time. As above,
    // no lock is held meanwhile.
    const double value = getValueOfAffectedChannel(toLocal(reference), index);
    std::lock_guard<KWMutex> lock(_inputLock);
    // If another thread has stored this index in the meantime, emplace leaves that entry in place.
    if (flushes == _inputFlushes)
        _inputValues.emplace(index, value);
    return input - value;
}

// --- Locking -----------------------------------------------------------------------------

std::uint32_t QVCameraBehavior::getLockingID() const { return getObjectID(); }

QVLockingGroupList* QVCameraBehavior::getLockingGroups()
{
    QVScene* scene = getOwnerScene();
    return scene ? &scene->getLockingGroupList() : nullptr;
}

// Depth-first walk that records an edge from source to this behaviour and goes on to the
// behaviours it takes input from. The path holds the chain being walked; meeting a member again
// ends the walk there, which keeps a cycle from recursing for ever.
void QVCameraBehavior::getLockDependencies(QVLocking* source, Graph& graph, PathSet& path)
{
    if (path.count(this))
        return;
    path.insert(this);
    addLockDependency(graph, source, this);
    std::set<QVLocking*> met;
    for (std::size_t i = 0; i < _drivenChannels.size(); ++i) {
        // Only nodes ahead of this behaviour's own feed its input, so the search of a channel
        // stops at that node.
        for (QVCurveNode* node : _drivenChannels[i]->enumerateCurveProcessingNodes()) {
            if (node == _nodes[i])
                break;
            auto* behaviorNode = dynamic_cast<QVBehaviorCurveNode*>(node);
            auto* locking = behaviorNode ? dynamic_cast<QVLocking*>(behaviorNode->getBehavior()) : nullptr;
            // A behaviour with nodes on several of the channels is followed once from here.
            if (locking && locking != this && met.insert(locking).second)
                locking->getLockDependencies(this, graph, path);
        }
    }
    // Taken off again so that another branch can reach this behaviour and record its own edge.
    path.erase(this);
}

// --- Attaching ---------------------------------------------------------------------------

unsigned QVCameraBehavior::addCurveNodesToChannels(QVSceneNode* node)
{
    return addTransRotCurveNodesToChannels(node, true, true);
}

// Forgets the channels and nodes; it neither takes the nodes off the channels nor deletes them.
void QVCameraBehavior::resetLists()
{
    _timeChannel.store(nullptr);
    _drivenChannels.clear();
    _nodes.clear();
}

// Numbers the channels X, Y, Z of the position, then of the rotation. The indices depend on the
// flags: rotation Y is 4 with both parts and 1 with rotation alone. A node that is not a transform
// node gives 0 and leaves the lists empty.
unsigned QVCameraBehavior::addTransRotCurveNodesToChannels(QVSceneNode* node, bool position, bool rotation)
{
    resetLists();
    auto* transform = dynamic_cast<QVTransformNode*>(node);
    if (!transform)
        return 0;
    std::vector<QVChannel*> channels;
    if (position) {
        QVChannelPosition3D& p = transform->getPositionChannel();
        channels.insert(channels.end(), {&p.getX(), &p.getY(), &p.getZ()});
    }
    if (rotation) {
        QVChannelRotation3D& r = transform->getRotationChannel();
        channels.insert(channels.end(), {&r.getX(), &r.getY(), &r.getZ()});
    }
    // The first channel also converts between scene time and local time; without one, toGlobal()
    // and toLocal() return the time unchanged.
    if (!channels.empty())
        _timeChannel.store(channels.front());
    // Both lists grow in step, so entry i of one belongs to entry i of the other.
    // getValueOfAffectedChannel() and getLockDependencies() rely on that.
    for (unsigned i = 0; i < channels.size(); ++i) {
        auto* curveNode = new QVSingleChanCurveNode(this, channels[i], i);
        channels[i]->appendCurveProcessingNode(curveNode);
        didAddCurveNode(curveNode);
        _drivenChannels.push_back(channels[i]);
        _nodes.push_back(curveNode);
    }
    {
        std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
        _cachedValues.assign(channels.size(), 0.0);
    }
    flushCache();
    if (position)
        setAffectedChannel(&transform->getPositionChannel());
    if (rotation) {
        if (position)
            addAffectedChannel(&transform->getRotationChannel());
        else
            setAffectedChannel(&transform->getRotationChannel());
    }
    return unsigned(channels.size());
}

// The index goes to the curve node, while getValueOfAffectedChannel() goes by the place in the
// list. The two agree when index equals the list's length before the call. The time channel is
// left as it was.
void QVCameraBehavior::addDrivenChannel(QVChannel* channel, unsigned index)
{
    auto* curveNode = new QVSingleChanCurveNode(this, channel, index);
    channel->appendCurveProcessingNode(curveNode);
    didAddCurveNode(curveNode);
    _drivenChannels.push_back(channel);
    _nodes.push_back(curveNode);
    addAffectedChannel(channel);
    flushCache();
}

// Reached from didAddToNode() when the node already has a scene, and from didAddSceneNodeToScene()
// when the scene comes later. The flag makes a second call do nothing; without it the channels
// would get a second set of nodes.
void QVCameraBehavior::attach(QVSceneNode* node)
{
    if (_curveNodesAdded || !node)
        return;
    addCurveNodesToChannels(node);
    _curveNodesAdded = true;
}

void QVCameraBehavior::didAddToNode(QVSceneNode* node)
{
    QVChannelBehavior::didAddToNode(node);
    if (node && node->getScene())
        attach(node);
}

void QVCameraBehavior::didAddSceneNodeToScene(QVScene* scene)
{
    QVChannelBehavior::didAddSceneNodeToScene(scene);
    attach(getOwner());
}

void QVCameraBehavior::willRemove()
{
    QVChannelBehavior::willRemove();
    // Lets attach() hook up new nodes if the behaviour is added to a node again.
    _curveNodesAdded = false;
    resetLists();
    flushCache();
}

void QVCameraBehavior::willRemoveSceneNodeFromScene(QVScene* scene)
{
    QVChannelBehavior::willRemoveSceneNodeFromScene(scene);
    getGroupMutex().removeFromLockingGroup();
}

// The cached values may no longer fit after an assignment, so they are dropped. Version 5.0 turns
// the deltas of getInputDelta() on, whatever version was held before.
QVCameraBehavior& QVCameraBehavior::operator=(const QVBehavior& other)
{
    QVChannelBehavior::operator=(other);
    flushCache();
    _version = 5.0;
    return *this;
}

bool QVCameraBehavior::parseBegin(KWSerializerReadStream& stream)
{
    QVChannelBehavior::parseBegin(stream);
    const int minor = stream.getMinorVersion();
    // The minor number becomes the decimals, divided by the power of ten just above it: 5 and 12
    // give 5 + 12 / 100 = 5.12, 5 and 3 give 5.3. Zero is kept apart because its logarithm is not
    // finite.
    _version = double(stream.getMajorVersion()) + (minor > 0 ? minor / std::pow(10.0, std::floor(std::log10(minor)) + 1) : 0);
    return true;
}

bool QVCameraBehavior::parseEnd(KWSerializerReadStream& stream)
{
    QVChannelBehavior::parseEnd(stream);
    return true;
}

bool QVCameraBehavior::isActive()
{
    QVSceneNode* node = getOwner();
    return node && isEnabledAndUseBehaviors();
}

// --- Helpers -----------------------------------------------------------------------------

CMTime QVCameraBehavior::toGlobal(const CMTime& t) const
{
    const QVChannel* channel = _timeChannel.load();
    return channel ? channel->localToGlobalTime(t) : t;
}

CMTime QVCameraBehavior::toLocal(const CMTime& t) const
{
    const QVChannel* channel = _timeChannel.load();
    return channel ? channel->globalToLocalTime(t) : t;
}

int QVCameraBehavior::intAtZero(const QVChannel* channel) { return channel ? channel->getValueAsInt(kCMTimeZero) : 0; }

// Progress is 0 at the start of the extent and 1 on its last frame, hence the duration less one
// frame: in 100 frames, frame 99 gives 99 / 99. If what remains is no longer than a frame, one
// frame is the divisor instead. The result is not clamped, so times outside the extent fall below
// 0 or above 1.
QVCameraBehavior::Progress QVCameraBehavior::getProgress(const CMTime& t) const
{
    Progress out;
    out.sceneTime = toGlobal(t);
    const CMTime F = getFrameDuration();
    const KWTimeRange extent = getTimeExtent();
    const CMTime D = KW_CMTimeSaferSubtract(extent.duration, F);
    const CMTime divisor = CMTimeCompare(F, D) < 0 ? D : F;
    const double d = CMTimeGetSeconds(divisor);
    out.p = d > 0 ? CMTimeGetSeconds(KW_CMTimeSaferSubtract(out.sceneTime, extent.start)) / d : 0.0;
    out.reference = KW_CMTimeSaferAdd(extent.start, D);
    return out;
}

KWVector3<double> QVCameraBehavior::getPositionBeforeThis(QVTransformNode* node, const CMTime& t)
{
    QVChannelPosition3D& p = node->getPositionChannel();
    return {getChannelValueBeforeThis(&p.getX(), t), getChannelValueBeforeThis(&p.getY(), t),
            getChannelValueBeforeThis(&p.getZ(), t)};
}

KWVector3<double> QVCameraBehavior::getRotationBeforeThis(QVTransformNode* node, const CMTime& t)
{
    QVChannelRotation3D& r = node->getRotationChannel();
    return {getChannelValueBeforeThis(&r.getX(), t), getChannelValueBeforeThis(&r.getY(), t),
            getChannelValueBeforeThis(&r.getZ(), t)};
}

KWQuat<double> QVCameraBehavior::getRotationBeforeThisAsQuat(QVTransformNode* node, const CMTime& t)
{
    const KWVector3<double> r = getRotationBeforeThis(node, t);
    KWQuat<double> q;
    q.setEulerAngles(r.x, r.y, r.z, kRotationOrderZXY);
    return q;
}

double QVCameraBehavior::calcEaseInEaseOut(int speed, double t)
{
    switch (speed) {
    case 1:
        return 1.0 - std::cos(t * kCamPi * 0.5) + 0.0;
    case 2:
        return std::sin(t * kCamPi * 0.5) + 0.0;
    case 3:
        return std::sin(t * kCamPi - kCamHalfPi) * 0.5 + 0.5 + 0.0;
    case 4:
        return t * t;
    case 5:
        return 1.0 - (1.0 - t) * (1.0 - t);
    default:
        return t;
    }
}

// Expects a unit quaternion, for which 2 * w * w - 1 equals w * w less the squared length of u.
// With w = z = sqrt(0.5), the vector (1, 0, 0) turns into (0, 1, 0). A zero quaternion returns v
// unchanged.
KWVector3<double> QVCameraBehavior::rotate(const KWQuat<double>& q, const KWVector3<double>& v)
{
    const KWVector3<double> u(q.x, q.y, q.z);
    const double w = q.w;
    const double n = q.norm2();
    const KWVector3<double> r = v * (2 * w * w - 1) + u * (2 * u.dot(v)) + u.cross(v) * (2 * w);
    return n > 0 ? r / n : v;
}

// Takes t as scene time: the two channels are read at the matching local time, the scene camera at
// t itself. An angle of view within 1e-7 of zero gives 0, as does a missing scene camera.
double QVCameraBehavior::getFocalDistance(QVChannelBehavior* behavior, QVCamera* camera, const CMTime& t)
{
    QVChannel* aovChannel = &camera->getAngleOfViewChannel();
    QVChannel* scaleZ = &camera->getScaleChannel().getZ();
    const CMTime local = aovChannel->globalToLocalTime(t);
    const double a = behavior->getChannelValueBeforeThis(aovChannel, local);
    const double s = behavior->getChannelValueBeforeThis(scaleZ, local);
    if (a > -1e-7 && a < 1e-7)
        return 0.0;
    KWPtr<QVSceneCamera> rc = camera->cameraAtTime(t);
    if (!rc)
        return 0.0;
    const KWVector2<double> fb = rc->getFilmback();
    return VxCamera::computeFocalDistance(a, rc->getPixelAspectRatio(), s, fb.x, fb.y);
}

// Adds whole turns until the angle lies within half a turn of near: 0.1 with near = 6.2 becomes
// about 6.38. The 1e-7 makes a gap of exactly half a turn settle on the higher angle despite
// rounding.
double QVCameraBehavior::nearestTurn(double angle, double near)
{
    const double turn = 2 * kCamPi;
    return angle + turn * std::floor((near - angle) / turn + 0.5 + 1e-7);
}

KWMatrix44Tmpl<double> QVCameraBehavior::getParentMatrix(QVTransformNode* node, const CMTime& t)
{
    KWMatrix44Tmpl<double> m;
    auto* parent = node ? dynamic_cast<QVTransformNode*>(node->getParent()) : nullptr;
    if (!parent)
        return m;
    QVRenderState state(t);
    state.setIncludeFlattenTransform(false);
    state.setIgnorePixelAspect(true);
    parent->getTransformMatrix(&m, state);
    return m;
}

// Extends v by a fourth component of 1 and divides by the resulting one, so perspective matrices
// work too. That component must not come out as zero.
KWVector3<double> QVCameraBehavior::applyPoint(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& v)
{
    double r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = m(i, 0) * v.x + m(i, 1) * v.y + m(i, 2) * v.z + m(i, 3);
    return {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
}

// A matrix that cannot be inverted comes back as it is, so the result is not an inverse in that
// case.
KWMatrix44Tmpl<double> QVCameraBehavior::inverseOrSame(const KWMatrix44Tmpl<double>& m)
{
    KWMatrix44Tmpl<double> n;
    if (!n.invert(m, 0.0))
        return m;
    return n;
}

// Climbs as long as the parents are groups. The outermost one reached decides, whatever the inner
// ones are; without a group as direct parent the answer is false.
bool QVCameraBehavior::isInFlatGroupTree(const QVSceneNode* target)
{
    const QVGroup* top = nullptr;
    for (const QVSceneNode* n = target ? target->getParent() : nullptr; n; n = n->getParent()) {
        const auto* g = dynamic_cast<const QVGroup*>(n);
        if (!g)
            break;
        top = g;
    }
    return top && top->getDimensionType() == 0;
}

// Appends from the object's own node upwards and stops at the first ancestor that is not a
// transform node.
void QVCameraBehavior::addTransformFolders(const QVObjectManipulator* object, QVConstChannelList& channels)
{
    QVSceneNode* node = object ? const_cast<QVObjectManipulator*>(object)->getSceneNode() : nullptr;
    for (auto* t = dynamic_cast<QVTransformNode*>(node); t; t = dynamic_cast<QVTransformNode*>(t->getParent()))
        channels.push_back(&t->getTransformFolder());
}

KWQuat<double> QVCameraBehavior::slerp(const KWQuat<double>& a, const KWQuat<double>& b, double t)
{
    const double c = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    // Also catches a dot product that rounding has pushed above 1, which would make the square
    // root below negative.
    if (c >= 1)
        return a;
    const double s = std::sqrt(1 - c * c);
    auto mix = [](const KWQuat<double>& p, double u, const KWQuat<double>& q, double v) {
        return KWQuat<double>(p.w * u + q.w * v, p.x * u + q.x * v, p.y * u + q.y * v, p.z * u + q.z * v);
    };
    // Asks whether 1 / s stays finite. For perpendicular quaternions, c = 0 and s = 1, so halfway
    // both weights are sin(45 degrees), about 0.707.
    if (s * std::numeric_limits<double>::max() > 1) {
        const double theta = std::acos(c);
        return mix(a, std::sin((1 - t) * theta) / s, b, std::sin(t * theta) / s);
    }
    if (c > 0)
        return mix(a, 1 - t, b, t);
    // Opposite quaternions leave the arc undefined, so it is led through p, which is perpendicular
    // to a. The weights give a at t = 0, p at 0.5 and -a, which equals b, at 1.
    const KWQuat<double> p(a.z, -a.y, a.x, -a.w);
    return mix(a, std::sin((0.5 - t) * kCamPi), p, std::sin(t * kCamPi));
}
