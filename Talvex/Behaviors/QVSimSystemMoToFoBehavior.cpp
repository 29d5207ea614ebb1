/*
 * Turns the motion of a parent transform node into starting velocities and forces for the bodies
 * of a simulation. accumInitialValues differences the parent's pose over two frames, and
 * accumForces does so over three to get accelerations. Both read the parent's channels through
 * readSamples and bring positions through the ancestors with toWorld. updateCache decides what is
 * animated and resets the ancestor matrix and the sample cache that later calls rely on. For a
 * parent that is not animated, calcParentsInitialValues has to run before calcParentsDerivatives,
 * which reuses the pose stored there.
 */
#include <Talvex/Behaviors/QVSimSystemMoToFoBehavior.h>

#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimulationState.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <paramlink/QVChannel.h>

#include <cmath>

namespace {

/// Root-channel bits: hidden (0x2) and not saved (0x8).
constexpr std::uint64_t kSmRootFlags = 0xA;
/// Bodies nearer the parent than this get its linear motion only.
constexpr double kSmNearDistance = 0.1;
/// The single-precision bound below which a length counts as zero.
constexpr double kSmTiny = double(1e-7f);

// Indices 0 to 2 pick the position children and 3 to 5 the rotation children, so 4 gives rotation
// child 1. The result is null when that child is not a plain channel, and callers must test for
// it.
QVChannel* smChannel(QVTransformNode* node, int i)
{
    QVChannelFolder* folder =
        i < 3 ? static_cast<QVChannelFolder*>(&node->getPositionChannel()) : &node->getRotationChannel();
    return dynamic_cast<QVChannel*>(folder->getChild(std::size_t(i % 3)));
}

// Searches folders recursively and stops at the first channel with two or more keys. A single key
// is a constant and does not count; a null channel gives false.
bool smMoreThanOneKey(const QVChannelBase* channel)
{
    if (auto* plain = dynamic_cast<const QVChannel*>(channel))
        return plain->getNumberOfKeyframes() > 1;
    if (channel && channel->isFolder())
        for (QVChannelBase* child : static_cast<const QVChannelFolder*>(channel)->getChildren())
            if (smMoreThanOneKey(child))
                return true;
    return false;
}

KWQuat<double> smEuler(double x, double y, double z)
{
    KWQuat<double> q;
    q.setEulerAngles(x, y, z, kRotationOrderZXY);
    return q;
}

/// The vector part of ((b − a) × k) ⊗ conj(a).
KWVector3<double> smOmega(const KWQuat<double>& a, const KWQuat<double>& b, double k)
{
    // With k = 2 × frame rate this is the angular velocity ω = 2·q̇·conj(q), taken from a finite
    // difference. From identity to a turn of 0.1 rad about z at 30 frames per second, dz is
    // sin(0.05) × 60 ≈ 2.999, close to the exact 3 rad/s.
    const double dw = (b.w - a.w) * k, dx = (b.x - a.x) * k, dy = (b.y - a.y) * k, dz = (b.z - a.z) * k;
    return KWVector3<double>(a.w * dx - dw * a.x + a.y * dz - a.z * dy, a.w * dy - dw * a.y + a.z * dx - a.x * dz,
                             a.w * dz - dw * a.z + a.x * dy - a.y * dx);
}

KWVector3<double> smCross(const KWVector3<double>& a, const KWVector3<double>& b)
{
    return KWVector3<double>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double smLength(const KWVector3<double>& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

CMTime smTimeOffset(QVTransformNode* node)
{
    QVChannelObjectRoot* root = node->getRootChannel();
    return root ? root->getTimeOffset() : kCMTimeZero;
}

CMTime smFrame(QVTransformNode* node)
{
    if (QVScene* scene = node->getScene()) {
        const CMTime frame = scene->getSettings().getFrameDuration();
        // A zero or negative duration is refused because the result is used as the sampling step;
        // 1/30 s stands in for it, as it does when there is no scene.
        if (CMTimeCompare(frame, kCMTimeZero) > 0)
            return frame;
    }
    return CMTimeMake(1, 30);
}

} // namespace

QVSimSystemMoToFoBehavior::QVSimSystemMoToFoBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSimulationBehavior(factory, name, objectID)
{
    getRootChannel()->setFlag(kSmRootFlags, true);
}

QVSimSystemMoToFoBehavior::QVSimSystemMoToFoBehavior(QVSimSystemMoToFoBehavior& source, std::uint32_t copyFlags)
    : QVSimulationBehavior(source, copyFlags)
{
    getRootChannel()->setFlag(kSmRootFlags, true);
}

QVSimSystemMoToFoBehavior::~QVSimSystemMoToFoBehavior() { leaveObjectRoot(); }

void QVSimSystemMoToFoBehavior::leaveObjectRoot()
{
    // Reached from both willRemove and the destructor; without an owner or a root it does nothing.
    if (QVSceneNode* node = getOwner())
        if (QVChannelObjectRoot* root = node->getRootChannel())
            root->removeBehavior(this);
}

QVBehavior& QVSimSystemMoToFoBehavior::operator=(const QVBehavior& other)
{
    QVSimulationBehavior::operator=(other);
    // The node found for the old state may not fit the new one. Null makes the next accumulation
    // call updateCache, which looks the parent up again.
    _parentNode = nullptr;
    return *this;
}

void QVSimSystemMoToFoBehavior::didAddToNode(QVSceneNode* node)
{
    QVSimulationBehavior::didAddToNode(node);
    if (node)
        if (QVChannelObjectRoot* root = node->getRootChannel())
            root->addBehavior(this);
    _parentNode = getParentTransformNode();
}

void QVSimSystemMoToFoBehavior::willRemove()
{
    // The root is reached through getOwner(), so this comes before the base class handles the
    // removal.
    leaveObjectRoot();
    _parentNode = nullptr;
    QVSimulationBehavior::willRemove();
}

void QVSimSystemMoToFoBehavior::calcHashForState(KWSerializerWriteStream&, const QVRenderParams&, QVObjectList&) {}

bool QVSimSystemMoToFoBehavior::affectsSelf() const { return false; }

QVTransformNode* QVSimSystemMoToFoBehavior::getParentTransformNode() { return getTransformNode(); }

// Both accumulation methods scale what they add by this fraction and skip their work when its size
// is below kSmTiny.
double QVSimSystemMoToFoBehavior::getAttachToParentFraction(const CMTime&) { return 1.0; }

bool QVSimSystemMoToFoBehavior::getIncludeParentsRotation() { return true; }

void QVSimSystemMoToFoBehavior::updateTransformNode(QVTransformNode* node)
{
    _parentNode = node;
    updateCache();
}

bool QVSimSystemMoToFoBehavior::isSceneNodeAnimated(QVSceneNode* node)
{
    auto* transform = dynamic_cast<QVTransformNode*>(node);
    if (!transform)
        return false;
    if (smMoreThanOneKey(&transform->getPositionChannel()) || smMoreThanOneKey(&transform->getRotationChannel()))
        return true;
    // A channel with one key or none can still move when behaviours act on it, so all six are
    // checked. Only position and rotation decide the answer.
    for (int i = 0; i < 6; ++i)
        if (QVChannel* channel = smChannel(transform, i))
            if (QVBehavior::IsChannelAffectedByBehaviors(channel, true))
                return true;
    return false;
}

bool QVSimSystemMoToFoBehavior::areOwnersAnimated(QVSceneNode* node)
{
    // Starts at the node's parent: the node's own motion is tracked separately in _parentAnimated.
    // Ancestors that are not transform nodes count as still.
    for (QVSceneNode* p = node ? node->getParent() : nullptr; p; p = p->getParent())
        if (isSceneNodeAnimated(p))
            return true;
    return false;
}

void QVSimSystemMoToFoBehavior::updateCache()
{
    // Assume motion until shown otherwise, so that leaving early without a scene or parent never
    // selects the stored matrix or the static pose.
    _parentAnimated = true;
    _ancestorsAnimated = true;
    QVScene* scene = getOwnerScene();
    if (!scene)
        return;
    _frameRate = getSceneFrameRate();
    if (!_parentNode)
        _parentNode = getParentTransformNode();
    if (!_parentNode)
        return;
    _parentAnimated = isSceneNodeAnimated(_parentNode);
    _ancestorsAnimated = areOwnersAnimated(_parentNode);
    // Still ancestors have the same matrix at every time, so one evaluation with a default render
    // state serves all later samples. Without a transform grandparent it stays identity.
    if (!_ancestorsAnimated) {
        _ancestorsMatrix.setIdentity();
        if (auto* grand = dynamic_cast<QVTransformNode*>(_parentNode->getParent())) {
            QVRenderState state;
            grand->getTransformMatrix(&_ancestorsMatrix, state);
        }
    }
    // Cached positions already include the ancestors' transform, so they go stale when that or the
    // parent changes.
    for (Sample& s : _sampleCache)
        s.valid = false;
    _nextSampleSlot = 0;
}

// ---- Parent samples ----------------------------------------------------------------------------

void QVSimSystemMoToFoBehavior::readSamples(const CMTime& start, const CMTime& step, int count,
                                            KWVector3<double>* positions, KWQuat<double>* orientations)
{
    // There is room for three samples per channel, so count must not exceed 3. A missing channel
    // leaves its values at zero.
    double values[6][3] = {};
    for (int c = 0; c < 6; ++c)
        if (QVChannel* channel = smChannel(_parentNode, c)) {
            channel->getSamples(nullptr, start, step, std::uint32_t(count), nullptr, values[c]);
            ++_channelReads;
        }
    for (int i = 0; i < count; ++i) {
        positions[i] = KWVector3<double>(values[0][i], values[1][i], values[2][i]);
        orientations[i] = smEuler(values[3][i], values[4][i], values[5][i]);
    }
}

void QVSimSystemMoToFoBehavior::toWorld(KWVector3<double>* positions, const bool* skip, int count,
                                        const CMTime& start, const CMTime& step, bool byMatrix)
{
    auto* grand = dynamic_cast<QVTransformNode*>(_parentNode->getParent());
    // With no transform node above the parent, its local positions are already the final ones.
    if (!grand)
        return;
    const CMTime offset = smTimeOffset(_parentNode);
    const KWMatrix44Tmpl<double>& m = _ancestorsMatrix;
    for (int i = 0; i < count; ++i) {
        // Samples from the cache were transformed before they were stored; doing it again would
        // displace them.
        if (skip && skip[i])
            continue;
        if (byMatrix) {
            const KWVector3<double> v = positions[i];
            // Homogeneous divide: an affine matrix with bottom row 0, 0, 0, 1 gives w = 1 and
            // leaves the result unchanged.
            const double w = m(3, 0) * v.x + m(3, 1) * v.y + m(3, 2) * v.z + m(3, 3);
            positions[i] = KWVector3<double>((m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z + m(0, 3)) / w,
                                             (m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z + m(1, 3)) / w,
                                             (m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z + m(2, 3)) / w);
        } else {
            // start is in the parent's local time, so the offset the callers subtracted is added
            // back before the ancestors are evaluated. With start at frame 9 and an offset of 5
            // frames, sample 0 is taken at frame 14.
            QVRenderState rs(KW_CMTimeSaferAdd(KW_CMTimeSaferAdd(start, CMTimeMultiply(step, i)), offset));
            grand->transform(positions[i], rs);
        }
    }
}

bool QVSimSystemMoToFoBehavior::findCachedValues(double* positions[3], KWQuat<double>* orientations, bool* found,
                                                 int count, const CMTime& start, const CMTime& step)
{
    bool any = false;
    for (const Sample& s : _sampleCache) {
        if (!s.valid || s.time < start)
            continue;
        // Maps a cached time to its place in the request. With start at frame 9, a sample from
        // frame 10 fills index 1, and one from frame 12 gives 3 and is rejected when count is 3.
        const std::int64_t i = KW_CMTimeGetSampleNumber(start, s.time, step);
        if (i < 0 || i >= count)
            continue;
        positions[0][i] = s.position.x;
        positions[1][i] = s.position.y;
        positions[2][i] = s.position.z;
        orientations[i] = s.orientation;
        found[i] = true;
        any = true;
    }
    return any;
}

void QVSimSystemMoToFoBehavior::calcParentsDerivatives(QVSimulationState* state)
{
    state->force = KWVector3<double>();
    state->torque = KWVector3<double>();
    if (!_parentNode)
        return;
    const CMTime step = smFrame(_parentNode);
    const CMTime local = KW_CMTimeSaferSubtract(state->time, smTimeOffset(_parentNode));
    // Sampling begins one frame before the frame that contains the time. At local frame 10.4 the
    // floor is 10 and start is 9, so the three samples fall on frames 9, 10 and 11.
    const CMTime start = KW_CMTimeSaferSubtract(KW_CMTimeFloorToSampleDuration(local, step), step);

    KWVector3<double> p[3];
    KWQuat<double> q[3];
    bool found[3] = {false, false, false};
    if (_parentAnimated) {
        double xs[3] = {}, ys[3] = {}, zs[3] = {};
        double* rows[3] = {xs, ys, zs};
        // Successive frames overlap: after frames 9 to 11, a request for 10 to 12 reads only frame
        // 12. Gaps are read one by one, while a complete miss reads all three samples with one
        // call per channel.
        if (findCachedValues(rows, q, found, 3, start, step)) {
            for (int i = 0; i < 3; ++i)
                if (found[i])
                    p[i] = KWVector3<double>(xs[i], ys[i], zs[i]);
                else
                    readSamples(KW_CMTimeSaferAdd(start, CMTimeMultiply(step, i)), step, 1, &p[i], &q[i]);
        } else {
            readSamples(start, step, 3, p, q);
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            // The stored pose is in the parent's own space, so it still passes through toWorld
            // below and follows ancestors that move.
            p[i] = _staticParentPosition;
            q[i] = _staticParentOrientation;
        }
    }
    if (_ancestorsAnimated)
        toWorld(p, found, 3, start, step, false);
    else
        toWorld(p, found, 3, start, step, true);
    for (int i = 0; i < 3; ++i) {
        if (found[i])
            continue;
        // Only samples that were not found are stored, in a ring of six slots that overwrites the
        // oldest first. That holds two full requests of three.
        Sample& slot = _sampleCache[std::size_t(_nextSampleSlot)];
        slot.time = KW_CMTimeSaferAdd(start, CMTimeMultiply(step, i));
        slot.position = p[i];
        slot.orientation = q[i];
        slot.valid = true;
        _nextSampleSlot = (_nextSampleSlot + 1) % 6;
    }
    const double r = _frameRate;
    state->position = p[0];
    state->velocity = (p[1] - p[0]) * r;
    // The second difference of position, an acceleration. For x = 0, 1, 3 at 30 frames per second
    // the two velocities are 30 and 60, which gives (60 − 30) × 30 = 900.
    state->force += ((p[2] - p[1]) * r - (p[1] - p[0]) * r) * r;
    const KWVector3<double> w0 = smOmega(q[0], q[1], 2 * r);
    const KWVector3<double> w1 = smOmega(q[1], q[2], 2 * r);
    state->orientation = q[0];
    state->rotationalVelocity = w0;
    state->angularVelocity = w0;
    state->torque += (w1 - w0) * r;
}

void QVSimSystemMoToFoBehavior::calcParentsInitialValues(QVSimulationState* state)
{
    state->force = KWVector3<double>();
    state->torque = KWVector3<double>();
    if (!_parentNode)
        return;
    const CMTime step = smFrame(_parentNode);
    const CMTime local = KW_CMTimeSaferSubtract(state->time, smTimeOffset(_parentNode));
    const CMTime start = KW_CMTimeSaferSubtract(KW_CMTimeFloorToSampleDuration(local, step), step);
    KWVector3<double> p[2];
    KWQuat<double> q[2];
    readSamples(start, step, 2, p, q);
    if (!_parentAnimated) {
        // Saved before toWorld overwrites p, because calcParentsDerivatives applies the ancestors
        // itself; a converted pose would be transformed twice.
        _staticParentPosition = p[0];
        _staticParentOrientation = q[0];
    }
    toWorld(p, nullptr, 2, start, step, false);
    const double r = getOwnerScene() ? getSceneFrameRate() : _frameRate;
    // Position and orientation are replaced, but the velocities are added to what the state
    // already holds, so the caller passes in a fresh state.
    state->position = p[0];
    state->velocity += (p[1] - p[0]) * r;
    state->orientation = q[0];
    const KWVector3<double> w = smOmega(q[0], q[1], 2 * r);
    state->rotationalVelocity += w;
    state->angularVelocity += w;
}

// ---- The bodies --------------------------------------------------------------------------------

void QVSimSystemMoToFoBehavior::accumForces(QVSimStateArray* array, QVTransformNode*)
{
    // Once a parent is set, the flags and samples are used as they stand. A changed parent or
    // animation therefore has to come in through updateTransformNode or updateCache.
    if (!_parentNode)
        updateCache();
    // If neither the parent nor its ancestors move, there is no acceleration to pass on.
    if (!_parentNode || (!_parentAnimated && !_ancestorsAnimated))
        return;
    const double f = getAttachToParentFraction(array->time);
    if (std::abs(f) < kSmTiny)
        return;
    QVSimulationState s;
    s.time = array->time;
    calcParentsDerivatives(&s);
    const KWVector3<double> a = s.force, w = s.rotationalVelocity, alpha = s.torque, P = s.position;
    const bool rotation = getIncludeParentsRotation();
    for (QVSimStateElement& e : array->elements) {
        const KWVector3<double> d = e.position - P;
        const double l = smLength(d);
        KWVector3<double> acc = a;
        if (l > kSmNearDistance) {
            KWVector3<double> n = smCross(alpha, d);
            const double nl = smLength(n);
            // A vanishing cross product, as when d lies along alpha, has no direction, and
            // normalising it would divide by zero.
            if (!(nl > -kSmTiny && nl < kSmTiny))
                n = n * (1.0 / nl);
            acc = a + smCross(w, d) +
                  KWVector3<double>(alpha.x * n.x / l, alpha.y * n.y / l, alpha.z * n.z / l);
        }
        // The acceleration goes in without a mass factor, matching QVSimStateElement::stepFrom,
        // which multiplies force by time alone to change velocity.
        e.force += acc * f;
        if (rotation)
            e.torque += alpha * f;
    }
}

void QVSimSystemMoToFoBehavior::accumInitialValues(QVSimStateArray* array, int count, QVTransformNode*)
{
    if (!_parentNode)
        updateCache();
    if (!_parentNode)
        return;
    const double f = getAttachToParentFraction(array->time);
    if (std::abs(f) < kSmTiny)
        return;
    QVSimulationState s;
    s.time = array->time;
    calcParentsInitialValues(&s);
    // Tested only after calcParentsInitialValues, so the static pose is recorded even when there
    // are no bodies to start.
    if (count < 1)
        return;
    const KWVector3<double> v = s.velocity, w = s.rotationalVelocity, P = s.position;
    const bool rotation = getIncludeParentsRotation();
    const std::size_t size = array->elements.size();
    for (std::size_t k = 0; k < std::size_t(count) && k < size; ++k) {
        // Counts back from the end, where the newest bodies are, so older ones keep their
        // velocities. With 5 elements and count 2, indices 4 and 3 are changed; a count above the
        // size stops at the first element.
        QVSimStateElement& e = array->elements[size - 1 - k];
        const KWVector3<double> d = e.position - P;
        // A body away from the centre also gets the speed of the turn, w × d: with w = (0, 0, 2)
        // and d = (1, 0, 0) that adds (0, 2, 0).
        if (smLength(d) > kSmNearDistance)
            e.velocity += (v + smCross(w, d)) * f;
        else
            e.velocity += v * f;
        if (rotation) {
            e.rotationalVelocity += s.rotationalVelocity * f;
            e.angularVelocity += s.angularVelocity * f;
        }
    }
}
