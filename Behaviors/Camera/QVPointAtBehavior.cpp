/*
 * Computes a rotation that aims a chosen local axis of a node at a target and then rolls the node
 * upright about that axis. solveNode is called for one angle at a time, but works out all three
 * and caches them under the clamped progress, so the calls for the other two axes can reuse the
 * pose. The target is brought into the node's own frame, the turn is eased in as a quaternion, and
 * the result is converted back to Euler angles close to the incoming ones. Matrix and quaternion
 * code must agree on one rotation order for this to hold.
 */
#include "QVPointAtBehavior.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWMatrix44Parameters.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPointPi = 3.141592653589793;
constexpr int kRollSteps = 2880;

/// sin and cos, exact at the quarter turns (within 1e-7).
void sinCos(double a, double& s, double& c)
{
    // The library's cosine of pi / 2 is a tiny non-zero number, which would leave stray terms in
    // the matrices. Zero needs no entry, since sin(0) and cos(0) are exact. For a = -pi / 2 the
    // match is sign -1, i = 0, giving s = -1 and c = 0: sine changes with the sign, cosine does
    // not.
    const double quarters[] = {kPointPi / 2, kPointPi, 3 * kPointPi / 2};
    for (int sign : {1, -1}) {
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(a - sign * quarters[i]) < 1e-7) {
                static const double sines[] = {1, 0, -1}, cosines[] = {0, -1, 0};
                s = sign * sines[i];
                c = cosines[i];
                return;
            }
        }
    }
    s = std::sin(a);
    c = std::cos(a);
}

// For column vectors the Z turn acts first, then X, then Y, the same order as kRotationOrderZXY in
// solveNode. Only the entries that differ from the identity are written, so this relies on a new
// matrix being the identity.
KWMatrix44Tmpl<double> rotationYXZ(const KWVector3<double>& r)
{
    double sx, cx, sy, cy, sz, cz;
    sinCos(r.x, sx, cx);
    sinCos(r.y, sy, cy);
    sinCos(r.z, sz, cz);
    KWMatrix44Tmpl<double> ry, rx, rz;
    ry(0, 0) = cy;
    ry(0, 2) = sy;
    ry(2, 0) = -sy;
    ry(2, 2) = cy;
    rx(1, 1) = cx;
    rx(1, 2) = -sx;
    rx(2, 1) = sx;
    rx(2, 2) = cx;
    rz(0, 0) = cz;
    rz(0, 1) = -sz;
    rz(1, 0) = sz;
    rz(1, 1) = cz;
    return ry * rx * rz;
}

} // namespace

QVPointAtBehavior::QVPointAtBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVCameraBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _target = new QVChanTransformNodeRef(QVLocalizedString("Point At Behavior Object"), root, kTargetID, 0);
    _target->setAllowsCyclicDependencies(true);
    _transition = new QVChannelPercent(0.5, QVLocalizedString("Point At Behavior Transition"), root, kTransitionID, 0);
    _speed = new QVChannelEnum(0, QVLocalizedString("Camera Behavior Speed Enum"),
                               QVLocalizedString("Camera Behavior Speed Label"), root, kSpeedID, 0);
    _speed->setTags(std::vector<std::int32_t>{0, 1, 2, 3, 4, 5});
    _axis = new QVChannelEnum(2, QVLocalizedString("Point At Behavior Axis Enum"),
                              QVLocalizedString("Point At Behavior Axis Label"), root, kAxisID, 0);
    _invert = new QVChannelBool(true, QVLocalizedString("Point At Behavior Invert Axis"), root, kInvertAxisID, 0);
}

// _attachedOnce is copied so that attaching the copy does not reset the axis and invert settings
// it took over.
QVPointAtBehavior::QVPointAtBehavior(const QVPointAtBehavior& source, std::uint32_t copyFlags)
    : QVCameraBehavior(source, copyFlags), _attachedOnce(source._attachedOnce)
{
    bindChannels();
}

QVPointAtBehavior::~QVPointAtBehavior() = default;

void QVPointAtBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _target = dynamic_cast<QVChanTransformNodeRef*>(root->getChildWithID(kTargetID));
    _transition = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kTransitionID));
    _speed = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kSpeedID));
    _axis = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kAxisID));
    _invert = dynamic_cast<QVChannelBool*>(root->getChildWithID(kInvertAxisID));
}

QVPointAtBehavior& QVPointAtBehavior::operator=(const QVBehavior& other)
{
    QVCameraBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVPointAtBehavior&>(other);
    _target->assign(source._target);
    _transition->assign(source._transition);
    _speed->assign(source._speed);
    _axis->assign(source._axis);
    _invert->assign(source._invert);
    _attachedOnce = source._attachedOnce;
    return *this;
}

unsigned QVPointAtBehavior::addCurveNodesToChannels(QVSceneNode* node)
{
    const unsigned count = addTransRotCurveNodesToChannels(node, false, true);
    auto* transform = dynamic_cast<QVTransformNode*>(node);
    // Attaching the same node again must not touch the settings.
    if (transform && transform == _node)
        return count;
    if (!_attachedOnce && transform) {
        _axis->setValue(kCMTimeZero, 2);
        const bool invert = dynamic_cast<QVCamera*>(node) || dynamic_cast<QVLight*>(node);
        _invert->setValue(kCMTimeZero, invert ? 1.0 : 0.0);
        // The default follows the kind of node too, so resetting the switch gives the value that
        // suits this node.
        _invert->setDefaultValue(invert ? 1.0 : 0.0);
    }
    _node = transform;
    if (transform)
        _attachedOnce = true;
    return count;
}

// The pose depends on the target's world matrix, so the transform folders of the referenced object
// are added to whatever the base class reports.
void QVPointAtBehavior::getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                                              QVConstChannelList& channels) const
{
    QVCameraBehavior::getEvalDepChansForRef(ref, object, channels);
    addTransformFolders(object, channels);
}

void QVPointAtBehavior::flushCache()
{
    _cache.flush();
    QVCameraBehavior::flushCache();
}

double QVPointAtBehavior::solveNode(unsigned index, const CMTime& t, double, double input)
{
    if (index > 2 || !isActive() || !_node)
        return input;
    QVTransformNode* target = _target->getTransformNode();
    if (!target)
        return input;
    auto* cameraNode = dynamic_cast<QVCamera*>(_node);
    // Only a camera is held back by this test; other nodes may aim at a target in such a tree.
    if (cameraNode && isInFlatGroupTree(target))
        return input;
    const Progress pr = getProgress(t);
    if (pr.p < 0)
        return input;
    // The delta depends on the input and the axis, so it is added on return and kept out of the
    // cached pose. All times past the end share the key 1.
    const double delta = pr.p > 1 ? getInputDelta(int(index), pr.reference, input) : 0.0;
    const double key = std::min(pr.p, 1.0);
    QVPointAtCacheItem item;
    if (_cache.find(key, item))
        return delta + (index == 0 ? item.x : index == 1 ? item.y : item.z);
    // Read before any value of the pose, and handed to add with the finished item, so that a flush
    // during the computation shows as a changed count.
    const std::uint64_t flushes = _cache.getFlushCount();

    // The held pose (key 1) is read wholly at the last frame.
    const CMTime T = key == 1 ? pr.reference : pr.sceneTime;
    const CMTime local = key == 1 ? toLocal(pr.reference) : t;
    const double tr = _transition->getValueAsDouble(T);
    // A transition of about 0 means pointing fully from the start and avoids the division. With tr
    // = 0.5, key 0.25 gives f = 0.5, and from key 0.5 onwards f stays 1.
    const double f = (tr > -1e-7 && tr < 1e-7) ? 1.0 : std::clamp(key / tr, 0.0, 1.0);
    const double e = calcEaseInEaseOut(intAtZero(_speed), f);
    KWVector3<double> pos = getPositionBeforeThis(_node, local);
    std::vector<double> incoming(3);
    getCurrentValuesOfAffectedChannels(local, incoming);
    const KWVector3<double> rot(incoming[0], incoming[1], incoming[2]);

    // The point aimed at, in world space.
    double focal = 0;
    // A target camera of the frame model is aimed at where its focal distance places the point on
    // its local Z axis. For other targets focal stays 0 and the point is their origin.
    if (auto* targetCamera = dynamic_cast<QVCamera*>(target)) {
        KWPtr<QVSceneCamera> rc = targetCamera->cameraAtTime(T);
        if (rc && rc->getCameraModel() == kCameraModelFrame)
            focal = getFocalDistance(this, targetCamera, T);
    }
    QVRenderState state(T);
    KWMatrix44Tmpl<double> Mt;
    target->getTransformMatrix(&Mt, state);
    const KWVector3<double> P = applyPoint(Mt, KWVector3<double>(0, 0, focal));

    // The node's own frame.
    KWMatrix44Tmpl<double> Mp;
    if (auto* parent = dynamic_cast<QVTransformNode*>(_node->getParent()))
        parent->getTransformMatrix(&Mp, state);
    else
        pos.x *= _node->getPixelAspectRatio();
    KWMatrix44Tmpl<double> translation;
    translation(0, 3) = pos.x;
    translation(1, 3) = pos.y;
    translation(2, 3) = pos.z;
    const KWMatrix44Tmpl<double> Mn = Mp * translation * rotationYXZ(rot);
    // The target as seen from the node with its incoming rotation applied, so the turn found below
    // is relative to that rotation. The squared limit of 0.001 is a distance of about 0.03.
    KWVector3<double> D = applyPoint(inverseOrSame(Mn), P);
    const double d2 = D.length2();
    // No direction to the target: pass the incoming rotation through.
    if (d2 < 0.001)
        return input;
    const double len = D.length();
    if (len < -1e-7 || len > 1e-7)
        D = D / len;
    // The space in which upright is judged: the world for a camera, the target's own frame for any
    // other node.
    const KWMatrix44Tmpl<double> U = cameraNode ? Mn : inverseOrSame(Mt) * Mn;

    const int axis = std::clamp(_axis->getValueAsInt(T), 0, 2);
    KWVector3<double> A(axis == 0 ? 1 : 0, axis == 1 ? 1 : 0, axis == 2 ? 1 : 0);
    if (_invert->getValueAsDouble(T) != 0)
        A = -A;
    KWQuat<double> qT;
    qT.setRotation(A, D);
    // The aim is eased from no turn at all to the full turn that takes A to D.
    const KWQuat<double> qB = slerp(KWQuat<double>(), qT, e);

    // The roll about the axis that keeps the node upright.
    const KWVector3<double> up = axis == 2 ? KWVector3<double>(0, 1, 0) : KWVector3<double>(0, 0, 1);
    const int c = axis == 2 ? 1 : 2;
    double best = -3.4028234663852886e38, bestAngle = 0;
    // Tries rolls from -180 degrees up to, but not including, 180 in steps of 0.125; i = 1440 is
    // no roll. On equal scores the first one stays.
    for (int i = 0; i < kRollSteps; ++i) {
        const double a = (2.0 * i / kRollSteps - 1) * kPointPi;
        const double s = std::sin(a / 2);
        // The roll stands on the right, so it acts before the aim. Turning about A leaves A in
        // place, so no roll can disturb the pointing direction.
        const KWQuat<double> q = qB * KWQuat<double>(std::cos(a / 2), s * A.x, s * A.y, s * A.z);
        const KWVector3<double> r = rotate(q, up);
        // Component c of the rolled direction in the reference space. The translation column is
        // left out because this is a direction, not a point.
        const double v = U(c, 0) * r.x + U(c, 1) * r.y + U(c, 2) * r.z;
        if (v > best) {
            best = v;
            bestAngle = a;
        }
    }
    const double s = std::sin(bestAngle / 2);
    const KWQuat<double> qF = qB * KWQuat<double>(std::cos(bestAngle / 2), s * A.x, s * A.y, s * A.z);
    KWQuat<double> qO;
    qO.setEulerAngles(rot.x, rot.y, rot.z, kRotationOrderZXY);
    // qF was found in the node's local frame, so it goes to the right of the incoming rotation.
    KWQuat<double> qR = qO * qF;
    const double n = std::sqrt(qR.norm2());
    // A length of zero, or one that is NaN, fails the test and gives the identity.
    qR = n > 0 ? KWQuat<double>(qR.w / n, qR.x / n, qR.y / n, qR.z / n) : KWQuat<double>();
    double angles[3];
    qR.getEulerAngles(&angles[0], &angles[1], &angles[2], kRotationOrderZXY);
    for (int i = 0; i < 3; ++i) {
        // Euler angles repeat every full turn, so the one nearest the incoming angle is taken to
        // keep the channel from jumping. A NaN ends the call before anything is cached.
        angles[i] = nearestTurn(angles[i], rot[i]);
        if (std::isnan(angles[i]))
            return input;
    }
    // Removes the small remainder the stepped roll search can leave: one step is about 0.0022
    // radians, the limit here 0.01.
    if (angles[axis] > -0.01 && angles[axis] < 0.01)
        angles[axis] = 0;
    item.key = key;
    item.x = angles[0];
    item.y = angles[1];
    item.z = angles[2];
    _cache.add(item, flushes);
    return delta + angles[index];
}
