/*
 * Feeds the motion of an animated object into its simulation as force and torque. Adding the
 * behaviour to a transform node makes a simulator and hangs curve nodes bound to it on the
 * position, rotation and velocity channels. Initial values come from one or two animation samples,
 * forces from the second difference of three. Both rest on a snapshot that updateCache publishes
 * atomically, while the sample ring and the resting pose are guarded by _cacheLock. The curve
 * nodes hold a raw pointer to the simulator, so they must leave their channels before it is
 * destroyed.
 */
#include <Talvex/Behaviors/QVMotionToForcesBehavior.h>

#include <Talvex/Behaviors/QVObjectSimulator.h>
#include <Talvex/Behaviors/QVSimulationCurveNode.h>
#include <Talvex/Behaviors/QVSimulationState.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>

#include <mutex>
#include <typeinfo>

namespace {

/// Copy flag: the copy takes a built-in ID of its own.
constexpr std::uint32_t kMtfCopyNewBuiltInID = 0x20;
/// Root-channel bits of the behaviour: hidden, and not saved (every
/// transform node makes its own; the reader still adopts the element that
/// older files hold).
constexpr std::uint64_t kMtfRootFlags = kQVChannelFlagHidden | kQVChannelFlagNotSaved;

/// The channel of node for curve-node slot i (table order: position X, Y,
/// Z, rotation X, Y, Z, velocity X, Y, Z, rotational velocity X, Y, Z).
QVChannel* mtfChannel(QVTransformNode* node, int i)
{
    QVChannelFolder* folders[] = {&node->getPositionChannel(), &node->getRotationChannel(),
                                  &node->getVelocityChannel(), &node->getRotationalVelocityChannel()};
    // Slot 7, for example, gives folder 2 (velocity) and child 1 (Y). The cast gives null for a
    // child that is not a plain channel, so callers test the result.
    return dynamic_cast<QVChannel*>(folders[i / 3]->getChild(std::size_t(i % 3)));
}

// Property number handed to the curve node of each slot, in the slot order of mtfChannel. It is
// not simply the slot plus one: rotation (slots 3 to 5) takes 7 to 9 and velocity (slots 6 to 8)
// takes 4 to 6.
constexpr std::uint32_t kMtfProperties[12] = {1, 2, 3, 7, 8, 9, 4, 5, 6, 10, 11, 12};

KWQuat<double> mtfEuler(double x, double y, double z)
{
    KWQuat<double> q;
    q.setEulerAngles(x, y, z, kRotationOrderZXY);
    return q;
}

/// ω: the vector part of q̇ ⊗ conj(q).
KWVector3<double> mtfOmega(const KWQuat<double>& q, const KWQuat<double>& d)
{
    // With q the identity this is just the vector part of d. The factor 2 of ω = 2·q̇·conj(q) is
    // not applied here; callers put it into the rate.
    return KWVector3<double>(q.w * d.x - d.w * q.x + q.y * d.z - q.z * d.y,
                             q.w * d.y - d.w * q.y + q.z * d.x - q.x * d.z,
                             q.w * d.z - d.w * q.z + q.x * d.y - q.y * d.x);
}

// Component-wise difference quotient from a to b, not normalised. Callers pass k = 2 × frame rate:
// a turn of 0.1 rad about Z from the identity in one frame at 30 fps gives sin(0.05) × 60 ≈ 3
// rad/s.
KWQuat<double> mtfRate(const KWQuat<double>& a, const KWQuat<double>& b, double k)
{
    return KWQuat<double>((b.w - a.w) * k, (b.x - a.x) * k, (b.y - a.y) * k, (b.z - a.z) * k);
}

// Searches folders recursively and stops at the first channel with two or more keys; a single key
// is a constant, not motion. Null gives false.
bool mtfMoreThanOneKey(const QVChannelBase* channel)
{
    if (auto* plain = dynamic_cast<const QVChannel*>(channel))
        return plain->getNumberOfKeyframes() > 1;
    if (channel && channel->isFolder())
        for (QVChannelBase* child : static_cast<const QVChannelFolder*>(channel)->getChildren())
            if (mtfMoreThanOneKey(child))
                return true;
    return false;
}

// Gives a step that is above zero, 1/30 s if the behaviour reports none, because the callers floor
// times to multiples of it.
CMTime mtfFrame(const QVBehavior& behavior)
{
    const CMTime frame = behavior.getFrameDuration();
    return CMTimeCompare(frame, kCMTimeZero) > 0 ? frame : CMTimeMake(1, 30);
}

} // namespace

QVGetStateBehaviorIF::~QVGetStateBehaviorIF() = default;

QVMotionToForcesBehavior::QVMotionToForcesBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSimulationBehavior(factory, name, objectID)
{
    // An empty snapshot is stored at once so that cachedValues() has something to return before
    // the first updateCache; accumForces dereferences it without a test.
    _cached.store(std::make_shared<const CachedValues>());
    getRootChannel()->setFlag(kMtfRootFlags);
}

// The copy takes over neither the simulator nor the curve nodes nor the snapshot of the source;
// didAddToNode builds its own once the copy is put on a node.
QVMotionToForcesBehavior::QVMotionToForcesBehavior(QVMotionToForcesBehavior& source, std::uint32_t copyFlags)
    : QVSimulationBehavior(source, copyFlags)
{
    _cached.store(std::make_shared<const CachedValues>());
    if (copyFlags & kMtfCopyNewBuiltInID) {
        getRootChannel()->setID(takeBuiltInID());
        _tookBuiltInIDWhenCopied = true;
    }
    getRootChannel()->setFlag(kQVChannelFlagHidden);
}

QVMotionToForcesBehavior::~QVMotionToForcesBehavior()
{
    // Must happen in the body, since the simulator member is destroyed after it. After willRemove
    // the slots are already null and this does nothing.
    removeCurveNodes();
}

std::shared_ptr<const QVMotionToForcesBehavior::CachedValues> QVMotionToForcesBehavior::cachedValues() const
{
    // Pairs with the release store in updateCache. The returned pointer keeps its snapshot alive
    // while a newer one is published, so a caller should fetch it once and take flags, rate and
    // matrix from that one copy.
    return _cached.load(std::memory_order_acquire);
}

// Takes nothing from the argument; it just sends the simulator the same notification as the end of
// loading does.
QVBehavior& QVMotionToForcesBehavior::operator=(const QVBehavior&)
{
    if (_simulator)
        _simulator->notify(0x10);
    return *this;
}

void QVMotionToForcesBehavior::didAddToNode(QVSceneNode* node)
{
    QVSimulationBehavior::didAddToNode(node);
    if (!node)
        return;
    if (QVChannelObjectRoot* root = node->getRootChannel())
        root->addBehavior(this);
    auto* transform = dynamic_cast<QVTransformNode*>(node);
    if (!transform)
        return;
    // Has to exist before the curve nodes below, which are given its raw pointer.
    if (!_simulator)
        _simulator = std::make_unique<QVObjectSimulator>(transform);
    // Clears what an earlier call left, so that a channel never carries two of this behaviour's
    // nodes. It also nulls the slots, and a slot whose channel is missing then stays null.
    removeCurveNodes();
    for (int i = 0; i < 12; ++i) {
        QVChannel* channel = mtfChannel(transform, i);
        if (!channel)
            continue;
        _curveNodes[std::size_t(i)] = new QVSimulationCurveNode(_simulator.get(), kMtfProperties[i]);
        channel->appendCurveProcessingNode(_curveNodes[std::size_t(i)]);
    }
    // The node may not be in a scene yet; in that case didAddSceneNodeToScene passes the scene on
    // later.
    if (QVScene* scene = getOwnerScene())
        _simulator->didAddToScene(scene);
}

void QVMotionToForcesBehavior::removeCurveNodes()
{
    // The channels are reached through the owner, so this has to run while the behaviour is still
    // attached to its node. A curve node is deleted only when its channel confirms the removal, as
    // a chain still holding it would be left with a dangling pointer.
    auto* transform = dynamic_cast<QVTransformNode*>(getOwner());
    for (int i = 0; i < 12; ++i) {
        QVSimulationCurveNode*& node = _curveNodes[std::size_t(i)];
        if (!node)
            continue;
        // Taken out with a wait for the chain's readers, so that no reader
        // reaches the simulator through it afterwards.
        if (QVChannel* channel = transform ? mtfChannel(transform, i) : nullptr)
            if (channel->removeCurveProcessingNode(node))
                delete node;
        // Cleared whatever the outcome, which makes a second call harmless.
        node = nullptr;
    }
}

void QVMotionToForcesBehavior::willRemove()
{
    // Comes first, while getOwner() still answers the node and before the simulator is told that
    // it leaves the scene. The simulator object itself is kept.
    removeCurveNodes();
    if (QVSceneNode* owner = getOwner())
        if (QVChannelObjectRoot* root = owner->getRootChannel())
            root->removeBehavior(this);
    if (_simulator)
        _simulator->willRemoveFromScene(getOwnerScene());
    QVSimulationBehavior::willRemove();
}

void QVMotionToForcesBehavior::sceneNodeDidLoad()
{
    QVSimulationBehavior::sceneNodeDidLoad();
    if (_simulator)
        _simulator->notify(0x10);
}

void QVMotionToForcesBehavior::didFinishLoadingIntoScene()
{
    QVSimulationBehavior::didFinishLoadingIntoScene();
    // A node's behaviours are told it loaded when its own element ends,
    // before its parents have read their channels (a layer's keys follow its
    // objects in the file): the cached answers to "is the owner or a parent
    // animated" and the parents' matrix taken then can be wrong. Until the
    // document's change notification came round to flush them, a render of
    // that time (the canvas's first frame) simulated without the parents'
    // motion, and the picture it cached stayed in the image cache under the
    // same hash. Once the scene is whole they are taken again, before anything
    // renders.
    if (_simulator)
        _simulator->notify(0x10);
}

void QVMotionToForcesBehavior::didFinishLoadingIntoPlexaEffect()
{
    if (_simulator)
        _simulator->notify(0x10);
}

void QVMotionToForcesBehavior::didAddSceneNodeToScene(QVScene* scene)
{
    if (_simulator)
        _simulator->didAddToScene(scene);
}

void QVMotionToForcesBehavior::willRemoveSceneNodeFromScene(QVScene* scene)
{
    if (_simulator)
        _simulator->willRemoveFromScene(scene);
}

void QVMotionToForcesBehavior::willBake()
{
    KWTimeRange range;
    // Names QVBehavior's version directly and so bypasses the one of the immediate base class. The
    // range is a local that is dropped afterwards.
    QVBehavior::willBake(range);
    if (_simulator)
        _simulator->willBake();
}

void QVMotionToForcesBehavior::didBake()
{
    QVBehavior::didBake();
    if (_simulator)
        _simulator->didBake();
}

void QVMotionToForcesBehavior::ignoreTransitiveBehaviorsBeforeNow() {}

void QVMotionToForcesBehavior::dirty()
{
    QVSimulationBehavior::dirty();
    if (_simulator)
        _simulator->dirty();
}

void QVMotionToForcesBehavior::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited)
{
    // The reference cast throws std::bad_cast for any stream that is not a hash stream.
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    QVSimulationBehavior::calcStaticHash(stream, visited);
    // The simulator's share is hashed from a reset stream and then added to the hash so far.
    // Leaving out the final setHash would lose everything written before the reset.
    const KWHash128 h = hashStream.getHash();
    hashStream.reset();
    if (_simulator)
        _simulator->calcStaticHash(stream, visited);
    hashStream.setHash(h + hashStream.getHash());
}

void QVMotionToForcesBehavior::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                                QVObjectList&)
{
    // A running simulation makes the result depend on the time, so the time goes into the hash and
    // frames get separate entries. With nothing to simulate it is left out, and this behaviour
    // does not make the hashes of still frames differ.
    if (_simulator && _simulator->hasAnythingToSimulate() && !_simulator->isDisabledDueToInfiniteRecursion())
        stream.writeValue(params.getTime());
}

bool QVMotionToForcesBehavior::canAddToSceneNode(QVSceneNode* node)
{
    if (QVSimulationBehavior::canAddToSceneNode(node))
        return true;
    // Widens the base rule: a transform node the base refuses is still accepted inside a 360
    // group.
    return dynamic_cast<QVTransformNode*>(node) && node->isDescendantOf360Group();
}

bool QVMotionToForcesBehavior::affectsRot() const { return true; }

void QVMotionToForcesBehavior::getSimState(const CMTime& t, QVSimulationState* state)
{
    if (_simulator)
        _simulator->getState(t, state);
}

// ---- Animation tests -----------------------------------------------------------------------

bool QVMotionToForcesBehavior::isSceneNodeAnimated(QVSceneNode* node)
{
    auto* transform = dynamic_cast<QVTransformNode*>(node);
    if (!transform)
        return false;
    if (mtfMoreThanOneKey(&transform->getPositionChannel()) || mtfMoreThanOneKey(&transform->getRotationChannel().getZ()) ||
        mtfMoreThanOneKey(&transform->getScaleChannel()) || mtfMoreThanOneKey(&transform->getShearChannel()))
        return true;
    // Behaviours can move a channel that has no keys, so the key counts above do not prove that
    // the node rests. This slower test runs only when they found nothing.
    const QVChannelBase* affected[] = {
        transform->getPositionChannel().getChild(0), transform->getPositionChannel().getChild(1),
        &transform->getRotationChannel().getZ(),     transform->getScaleChannel().getChild(0),
        transform->getScaleChannel().getChild(1),    transform->getScaleChannel().getChild(2),
        transform->getShearChannel().getChild(0),    transform->getShearChannel().getChild(1)};
    for (const QVChannelBase* channel : affected)
        if (channel && QVBehavior::IsChannelAffectedByBehaviors(channel, true))
            return true;
    return false;
}

bool QVMotionToForcesBehavior::areOwnersAnimated(QVSceneNode* node)
{
    // Starts at the parent; the node itself is not tested. A null node has no owners and gives
    // false.
    for (QVSceneNode* up = node ? node->getParent() : nullptr; up; up = up->getParent())
        if (isSceneNodeAnimated(up))
            return true;
    return false;
}

bool QVMotionToForcesBehavior::isOnlySimulationBehavior()
{
    QVSceneNode* owner = getOwner();
    if (!owner)
        return true;
    // Looks for another simulation behaviour on the same owner; without an owner the answer is
    // true.
    for (QVBehavior* behavior : owner->getBehaviors())
        if (behavior != this && dynamic_cast<QVSimulationBehavior*>(behavior))
            return false;
    return true;
}

void QVMotionToForcesBehavior::updateCache()
{
    // Filled privately and published as const, so readers never see it half written. The two
    // animation flags are cleared only where the tests below find no motion.
    auto values = std::make_shared<CachedValues>();
    QVScene* scene = getOwnerScene();
    auto* node = getTransformNode();
    if (scene) {
        values->frameRate = getSceneFrameRate();
        if (node) {
            // A rig moves its channels without keys: that is animation too.
            QVChannelBase* position = &node->getPositionChannel();
            QVChannelBase* rotation = &node->getRotationChannel();
            if (!mtfMoreThanOneKey(position) && !mtfMoreThanOneKey(rotation) &&
                !QVRigWidget::IsChannelRigged(position) && !QVRigWidget::IsChannelRigged(rotation))
                values->ownTransformAnimated = false;
            if (!areOwnersAnimated(node)) {
                values->parentsAnimated = false;
                if (auto* parent = dynamic_cast<QVTransformNode*>(node->getParent())) {
                    // A state without a time will do, because no ancestor is animated and the
                    // matrix holds for every frame. accumForces then uses it in place of a parent
                    // evaluation per sample.
                    QVRenderState state;
                    parent->getTransformMatrix(&values->parentMatrix, state);
                }
            }
        }
    } else if (const auto previous = cachedValues()) {
        // Without a scene there is no rate to ask for, so the last known one is carried over.
        values->frameRate = previous->frameRate;
    }
    _cached.store(std::shared_ptr<const CachedValues>(std::move(values)), std::memory_order_release);
    std::lock_guard lock(_cacheLock);
    for (Sample& sample : _sampleCache)
        sample.valid = false;
    _nextCacheSlot = 0;
    // accumForces compares this with the number it noted before sampling and drops its samples if
    // the two differ.
    ++_sampleGeneration;
}

// ---- Samples ---------------------------------------------------------------------------------

void QVMotionToForcesBehavior::readSamples(QVTransformNode* node, const CMTime& start, const CMTime& frame,
                                           int count, KWVector3<double>* positions, KWQuat<double>* orientations)
{
    // One row per channel (position X, Y, Z, rotation X, Y, Z) and one column per sample, so count
    // must not exceed 3. A missing channel reads as 0.
    double values[6][3] = {};
    for (int c = 0; c < 6; ++c)
        if (QVChannel* channel = mtfChannel(node, c))
            channel->getSamples(_curveNodes[std::size_t(c)], start, frame, std::uint32_t(count), nullptr, values[c]);
    for (int i = 0; i < count; ++i) {
        positions[i] = KWVector3<double>(values[0][i], values[1][i], values[2][i]);
        orientations[i] = mtfEuler(values[3][i], values[4][i], values[5][i]);
    }
}

// Fills the entries of a window of count frames from start that the ring holds, and marks them in
// found. Misses are not written, so found must come in all false. True means at least one hit, not
// a full window.
bool QVMotionToForcesBehavior::findCachedValues(KWVector3<double>* positions, KWQuat<double>* orientations,
                                                bool* found, int count, const CMTime& start, const CMTime& frame)
{
    std::lock_guard lock(_cacheLock);
    bool any = false;
    for (const Sample& sample : _sampleCache) {
        if (!sample.valid || sample.time < start)
            continue;
        // Index of the sample within the window: with frames of 1/30 s and a start of 10/30, a
        // sample at 12/30 goes to entry 2.
        const std::int64_t k = KW_CMTimeGetSampleNumber(start, sample.time, frame);
        if (k < 0 || k >= count)
            continue;
        positions[k] = sample.position;
        orientations[k] = sample.orientation;
        found[k] = true;
        any = true;
    }
    return any;
}

void QVMotionToForcesBehavior::accumInitialValuesHelper(QVSimulationState* state, QVTransformNode* node,
                                                        bool twoSamples)
{
    if (!node)
        return;
    const int n = twoSamples ? 2 : 1;
    const CMTime frame = mtfFrame(*this);
    const CMTime offset = node->getRootChannel() ? node->getRootChannel()->getTimeOffset() : kCMTimeZero;
    // The node's channels run on its own time, so the offset is taken off before flooring to a
    // frame. With a scene time of 1.05 s, an offset of 0.5 s and 1/30 s frames, 0.55 s floors to
    // frame 16.
    const CMTime t0 = KW_CMTimeFloorToSampleDuration(KW_CMTimeSaferSubtract(state->time, offset), frame);
    KWVector3<double> p[2];
    KWQuat<double> q[2];
    readSamples(node, t0, frame, n, p, q);
    const auto values = cachedValues();
    // Kept in the node's own space, before the parent's transform below. accumForces reads this
    // pose when the object itself does not move and applies the parent there, so initial values
    // must have been taken first.
    if (!values->ownTransformAnimated) {
        std::lock_guard lock(_cacheLock);
        _staticPosition = p[0];
        _staticOrientation = q[0];
    }
    if (auto* parent = dynamic_cast<QVTransformNode*>(node->getParent()))
        for (int i = 0; i < n; ++i) {
            // The parent is evaluated in scene time, hence the offset is added back. Positions
            // alone are transformed; orientations stay as read.
            QVRenderState rs(KW_CMTimeSaferAdd(KW_CMTimeSaferAdd(t0, CMTimeMultiply(frame, i)), offset));
            parent->transform(p[i], rs);
        }
    const double f = getOwnerScene() ? getSceneFrameRate() : 30.0;
    state->position = p[0];
    state->orientation = q[0];
    if (twoSamples) {
        // Position and orientation are set, but velocities are added to what the state already
        // holds. A step of 2 units in one frame at 30 fps adds 60 units per second.
        state->velocity += (p[1] - p[0]) * f;
        const KWVector3<double> w = mtfOmega(q[0], mtfRate(q[0], q[1], 2 * f));
        state->rotationalVelocity += w;
        state->angularVelocity += w;
    }
}

void QVMotionToForcesBehavior::accumInitialValues(QVSimulationState* state, QVTransformNode* node)
{
    accumInitialValuesHelper(state, node, true);
}

void QVMotionToForcesBehavior::getInitialPosition(QVSimulationState* state, QVTransformNode* node)
{
    // One sample gives no difference to take, so the velocities in the state stay untouched.
    accumInitialValuesHelper(state, node, false);
}

std::optional<CMTime> QVMotionToForcesBehavior::initialTime(const CMTime& at)
{
    // Absolute distance between two times, whichever comes first.
    auto distance = [&](const CMTime& t) {
        return at < t ? KW_CMTimeSaferSubtract(t, at) : KW_CMTimeSaferSubtract(at, t);
    };
    std::optional<CMTime> best;
    if (_simulator)
        best = _simulator->firstSimTime();
    const KWTimeRange extent = getTimeExtent();
    // The nearer candidate wins, and a tie keeps the simulator's time. For a time of 5 s, a first
    // simulation time of 0 s and an extent starting at 4 s, the answer is 4 s. An empty extent is
    // not considered.
    if (CMTimeCompare(extent.duration, kCMTimeZero) > 0 && (!best || distance(extent.start) < distance(*best)))
        best = extent.start;
    return best;
}

void QVMotionToForcesBehavior::accumForces(QVSimulationState* state, QVTransformNode* node)
{
    if (!node)
        return;
    const CMTime frame = mtfFrame(*this);
    const CMTime T = state->time;
    // No force where initial values are given: the velocities given there
    // already carry the animation's motion.
    if (const std::optional<CMTime> initial = initialTime(T)) {
        const CMTime d =
            T < *initial ? KW_CMTimeSaferSubtract(*initial, T) : KW_CMTimeSaferSubtract(T, *initial);
        // Slightly more than half a frame, so that a time exactly half a frame away still counts
        // despite rounding. At 1/30 s frames the window is about 0.0167 s on either side.
        if (d < CMTimeMultiplyByFloat64(frame, 0.5001))
            return;
    }
    const auto values = cachedValues();
    // Neither the object nor a parent moves, so the second difference would be zero; the sampling
    // is saved.
    if (!values->ownTransformAnimated && !values->parentsAnimated)
        return;

    const CMTime offset = node->getRootChannel() ? node->getRootChannel()->getTimeOffset() : kCMTimeZero;
    // Starts one frame early so that the three samples surround the current frame: a local time of
    // 10.4 frames reads frames 9, 10 and 11.
    const CMTime t0 = KW_CMTimeSaferSubtract(
        KW_CMTimeFloorToSampleDuration(KW_CMTimeSaferSubtract(T, offset), frame), frame);
    KWVector3<double> p[3];
    KWQuat<double> q[3];
    bool found[3] = {false, false, false};
    std::uint64_t generation;
    {
        std::lock_guard lock(_cacheLock);
        // Noted before any channel is read, since the lock is not held during sampling and
        // updateCache may reset the ring meanwhile.
        generation = _sampleGeneration;
    }
    if (values->ownTransformAnimated) {
        if (!findCachedValues(p, q, found, 3, t0, frame)) {
            readSamples(node, t0, frame, 3, p, q);
        } else {
            // Part of the window was cached, as when time advances by one frame and two samples
            // overlap; just the gaps are read.
            for (int i = 0; i < 3; ++i)
                if (!found[i])
                    readSamples(node, KW_CMTimeSaferAdd(t0, CMTimeMultiply(frame, i)), frame, 1, &p[i], &q[i]);
        }
    } else {
        // Only the parents move here, so the same resting pose serves all three frames. The found
        // flags stay false, and each copy gets the parent's transform of its own frame.
        std::lock_guard lock(_cacheLock);
        for (int i = 0; i < 3; ++i) {
            p[i] = _staticPosition;
            q[i] = _staticOrientation;
        }
    }
    if (auto* parent = dynamic_cast<QVTransformNode*>(node->getParent())) {
        const KWMatrix44Tmpl<double>& m = values->parentMatrix;
        for (int i = 0; i < 3; ++i) {
            // Cached positions were stored after this step; transforming them again would apply
            // the parent twice.
            if (found[i])
                continue;
            if (values->parentsAnimated) {
                QVRenderState rs(KW_CMTimeSaferAdd(KW_CMTimeSaferAdd(t0, CMTimeMultiply(frame, i)), offset));
                parent->transform(p[i], rs);
            } else {
                // The point is copied first because p[i] is overwritten while all three rows still
                // need the old values. Dividing by w carries any perspective in the matrix.
                const KWVector3<double> v = p[i];
                const double w = m(3, 0) * v.x + m(3, 1) * v.y + m(3, 2) * v.z + m(3, 3);
                p[i] = KWVector3<double>((m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z + m(0, 3)) / w,
                                         (m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z + m(1, 3)) / w,
                                         (m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z + m(2, 3)) / w);
            }
        }
    }
    if (values->ownTransformAnimated) {
        std::lock_guard lock(_cacheLock);
        // A reset since this read began: its samples belong to the old state.
        if (generation == _sampleGeneration)
            for (int i = 0; i < 3; ++i) {
                if (found[i])
                    continue;
                Sample& slot = _sampleCache[std::size_t(_nextCacheSlot)];
                // Node time without the offset, the same base as the start that findCachedValues
                // compares against.
                slot.time = KW_CMTimeSaferAdd(t0, CMTimeMultiply(frame, i));
                slot.position = p[i];
                slot.orientation = q[i];
                slot.valid = true;
                // Six slots hold two windows of three; after that the oldest entry is overwritten.
                _nextCacheSlot = (_nextCacheSlot + 1) % 6;
            }
    }
    const double f = values->frameRate;
    // Difference of two successive velocities times the rate, an acceleration with no mass
    // applied. Positions 0, 1 and 3 at 30 fps give (60 − 30) × 30 = 900.
    state->force += ((p[2] - p[1]) * f - (p[1] - p[0]) * f) * f;
    // Angular velocity over the first and the second frame step; their difference times the rate
    // is the angular acceleration, about zero for a steady spin.
    const KWVector3<double> w0 = mtfOmega(q[0], mtfRate(q[0], q[1], 2 * f));
    const KWVector3<double> w1 = mtfOmega(q[1], mtfRate(q[1], q[2], 2 * f));
    state->torque += (w1 - w0) * f;
}
