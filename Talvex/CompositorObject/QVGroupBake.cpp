/*
 * Rewrites a node's position, scale and rotation channels by a group's transform or its inverse,
 * so that the node's own animation carries what the group added, or gives it up. Both directions
 * run through one routine and differ by a flag that picks the matrix. That routine first gathers
 * new values per key, with one render state passed along and its time moved to each key, and only
 * then writes them to the channels. Dissolving the group uses both directions: children are baked
 * out of this group and, where the parent is itself a group, into that one.
 */
#include <Talvex/CompositorObject/QVGroup.h>

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxGeometryUtil.h>

#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVCurve.h>

#include <cmath>
#include <iostream>
#include <set>

namespace {

using Matrix = KWMatrix44Tmpl<double>;

// Sine and cosine, exact at 0 and at multiples of a quarter turn up to
// three quarters (within 1e-7).
void exactSinCos(double a, double& s, double& c)
{
    if (a == 0) {
        s = 0;
        c = 1;
        return;
    }
    constexpr double kQuarter = M_PI / 2;
    // Without the snap, std::cos(M_PI / 2) gives about 6e-17 instead of 0, and that residue would
    // leak into the rotated vectors. The double modulo keeps the table index in 0 to 3 for
    // negative k: k = -3 gives (-3 + 4) % 4 = 1, so sine 1 and cosine 0, as for a quarter turn.
    for (int k = -3; k <= 3; ++k) {
        if (k == 0)
            continue;
        if (std::fabs(a - k * kQuarter) < 1e-7) {
            const int m = ((k % 4) + 4) % 4;
            static constexpr double kSin[4] = {0, 1, 0, -1};
            static constexpr double kCos[4] = {1, 0, -1, 0};
            s = kSin[m];
            c = kCos[m];
            return;
        }
    }
    s = std::sin(a);
    c = std::cos(a);
}

// R(a) · v with R = Ry(a.y) · Rx(a.x) · Rz(a.z) (rotation order ZXY).
KWVector3<double> rotateZXY(const KWVector3<double>& a, const KWVector3<double>& v)
{
    double sx, cx, sy, cy, sz, cz;
    exactSinCos(a.x, sx, cx);
    exactSinCos(a.y, sy, cy);
    exactSinCos(a.z, sz, cz);
    // Rz
    KWVector3<double> p(cz * v.x - sz * v.y, sz * v.x + cz * v.y, v.z);
    // Rx
    p = KWVector3<double>(p.x, cx * p.y - sx * p.z, sx * p.y + cx * p.z);
    // Ry
    return KWVector3<double>(cy * p.x + sy * p.z, p.y, -sy * p.x + cy * p.z);
}

void checkDecomposition(bool ok, const char* where)
{
    // A matrix that does not decompose goes on with what the record holds.
    if (!ok)
        std::cerr << "QVGroup: transform does not decompose (" << where << ")" << std::endl;
}

// The baking render state: time zero, the scene's pixel aspect ratio, the
// group's matrices without the flatten transform.
QVRenderState bakingState(const QVGroup& group)
{
    QVRenderState state;
    state.time = kCMTimeZero;
    QVScene* scene = group.getScene();
    // A group outside any scene has no settings to read, so square pixels are assumed.
    state.pixelAspectRatio = scene ? scene->getSettings().pixelAspectRatio : 1.0;
    state.applyFlattenTransform = false;
    state.ignorePixelAspectRatio = false;
    return state;
}

// Union of the key times of the three axes, ascending and without duplicates, because a rotation
// is converted as a whole and not axis by axis. Keys at 0 and 2 on X and at 1 and 2 on Y give 0,
// 1, 2.
std::vector<CMTime> rotationKeypointTimes(QVChannelRotation3D& rotation)
{
    std::set<CMTime> times;
    for (QVChannel* axis : {static_cast<QVChannel*>(&rotation.getX()), static_cast<QVChannel*>(&rotation.getY()),
                            static_cast<QVChannel*>(&rotation.getZ())})
        if (QVCurve* curve = axis->getCurve())
            for (const QVKeyframe& key : curve->getKeyframes())
                times.insert(key.time);
    return std::vector<CMTime>(times.begin(), times.end());
}

// Appends one converted rotation for time t. The caller must have set state.time to t already: the
// group matrix is taken from the state, while the channel and the spin are read at t.
void rotationValue(QVGroup& group, QVChannelRotation3D& rotation, std::vector<QVGroupKeyframe>& records,
                   QVRenderState& state, bool& changed, const CMTime& t, bool toLocal)
{
    const KWQuat<double> q1 = rotation.getValueAsQuatd(t, 0);
    KWQuat<double> qg;
    KWMatrix44Parameters<double> params;
    params.rotationOrder = kRotationOrderZXY;
    Matrix m;
    if (toLocal)
        group.getInvTransformMatrix(&m, state);
    else
        group.getTransformMatrix(&m, state);
    checkDecomposition(vxSafeGetTransformation(m, params, qg), "rotation");
    // The group's rotation goes on the left, so it acts after the node's own.
    const KWQuat<double> q = qg * q1;
    const KWVector3<double> e = rotation.getValueAsEulerAngles(t, 0);
    // A quaternion does not tell which of many equal Euler triples is meant, so a reference triple
    // is built from the node's current angles and the group's spin. Going local with spin (0, 0,
    // pi/2) and angles (0.2, 0, 0), the rotated vector is (0, 0.2, 0) and the reference (0, 0.2,
    // -pi/2).
    const KWVector3<double> spin = group.computeSpin(t);
    KWVector3<double> reference;
    if (toLocal) {
        const KWVector3<double> r = rotateZXY(spin, e);
        reference = KWVector3<double>(r.x - spin.x, r.y - spin.y, r.z - spin.z);
    } else {
        const KWVector3<double> r = rotateZXY(KWVector3<double>(-spin.x, -spin.y, -spin.z), e);
        reference = KWVector3<double>(r.x + spin.x, r.y + spin.y, r.z + spin.z);
    }
    double ax = reference.x, ay = reference.y, az = reference.z;
    // The three variables go in holding the reference and come out holding the angles that are
    // recorded.
    q.getIncrementalEulerAngles(&ax, &ay, &az, kRotationOrderZXY);
    // The flag is only ever raised, so one moved key marks the whole channel. The record is stored
    // even when nothing moved, which keeps the list complete if a later key does change.
    if (std::fabs(ax - e.x) >= 1e-7 || std::fabs(ay - e.y) >= 1e-7 || std::fabs(az - e.z) >= 1e-7)
        changed = true;
    records.push_back(QVGroupKeyframe{t, KWVector3<double>(ax, ay, az)});
}

// Appends the new values of one axis, in key order, or a single value when that axis has no keys.
// The group matrix can mix axes, so a full point is converted each time though just one component
// is kept.
void translation(QVGroup& group, QVChannelPosition3D& position, int axis, std::vector<double>& values,
                 QVRenderState& state, bool toLocal)
{
    QVChannel* channels[3] = {&position.getX(), &position.getY(), &position.getZ()};
    QVChannel& c = *channels[axis];
    auto convert = [&](KWVector3<double> p, const CMTime& t) {
        state.time = t;
        if (toLocal)
            group.invTransform(p, state);
        else
            group.transform(p, state);
        values.push_back(axis == 0 ? p.x : axis == 1 ? p.y : p.z);
    };
    QVCurve* curve = c.getCurve();
    if (curve && curve->getNumberOfKeyframes() > 0) {
        for (const QVKeyframe& key : curve->getKeyframes()) {
            // The other two axes may have no key at this time, so their curves are evaluated
            // there; the converted axis then takes its exact key value.
            KWVector3<double> p(channels[0]->getCurveValue(key.time, true), channels[1]->getCurveValue(key.time, true),
                                channels[2]->getCurveValue(key.time, true));
            (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = key.value;
            convert(p, key.time);
        }
        return;
    }
    convert(KWVector3<double>(channels[0]->getInitialValue(), channels[1]->getInitialValue(),
                              channels[2]->getInitialValue()),
            kCMTimeZero);
}

// Multiplies each key by the group's scale factor on the same axis, taken from the decomposed
// matrix at the key's time. With a group scaled by 2, a value of 50 becomes 100 going global, and
// 100 becomes 50 going local through the inverse.
void scale(QVGroup& group, QVChannel& c, int axis, std::vector<double>& values, QVRenderState& state, bool toLocal)
{
    auto convert = [&](double v, const CMTime& t) {
        KWMatrix44Parameters<double> params;
        params.rotationOrder = kRotationOrderZXY;
        // Gives the factors a defined value before the decomposition fills them in.
        params.scaleX = params.scaleY = params.scaleZ = 0;
        state.time = t;
        Matrix m;
        if (toLocal)
            group.getInvTransformMatrix(&m, state);
        else
            group.getTransformMatrix(&m, state);
        checkDecomposition(vxSafeGetTransformation(m, params), "scale");
        values.push_back(v * (axis == 0 ? params.scaleX : axis == 1 ? params.scaleY : params.scaleZ));
    };
    QVCurve* curve = c.getCurve();
    if (curve && curve->getNumberOfKeyframes() > 0) {
        for (const QVKeyframe& key : curve->getKeyframes())
            convert(key.value, key.time);
        return;
    }
    convert(c.getInitialValue(), kCMTimeZero);
}

} // namespace

void QVGroup::transformToLocal(QVTransformNode* node) { bakeNode(node, true); }

void QVGroup::transformToGlobal(QVTransformNode* node) { bakeNode(node, false); }

// A null node is accepted and ignored, which lets callers pass the result of a failed cast.
void QVGroup::bakeNode(QVTransformNode* node, bool toLocal)
{
    if (!node)
        return;
    QVRenderState state = bakingState(*this);
    // All results are collected before the first write below. Converting X reads the Y and Z
    // channels as well, so writing one axis early would feed converted values into the next.
    QVChannelPosition3D& position = node->getPositionChannel();
    std::vector<double> p[3];
    for (int axis = 0; axis < 3; ++axis)
        translation(*this, position, axis, p[axis], state, toLocal);
    // Positions are converted with the pixel aspect ratio in effect; scale and rotation from here
    // on are not, so this line has to stay between them.
    state.ignorePixelAspectRatio = true;
    // Cameras keep their scale channel as it is, and the scale lists stay empty for them.
    const bool isCamera = dynamic_cast<QVCamera*>(node) != nullptr;
    QVChannelScale3D& scaleChannel = node->getScaleChannel();
    QVChannel* scaleAxes[3] = {&scaleChannel.getX(), &scaleChannel.getY(), &scaleChannel.getZ()};
    std::vector<double> s[3];
    if (!isCamera)
        for (int axis = 0; axis < 3; ++axis)
            scale(*this, *scaleAxes[axis], axis, s[axis], state, toLocal);
    QVChannelRotation3D& rotation = node->getRotationChannel();
    std::vector<QVGroupKeyframe> records;
    bool changed = false;
    if (toLocal)
        computeLocalRotation(node, rotation, records, state, changed);
    else
        computeGlobalRotation(node, rotation, records, state, changed);

    setKeypoints(position.getX(), p[0]);
    setKeypoints(position.getY(), p[1]);
    setKeypoints(position.getZ(), p[2]);
    if (!isCamera)
        for (int axis = 0; axis < 3; ++axis)
            setKeypoints(*scaleAxes[axis], s[axis]);
    // Rotation is left untouched unless some angle moved, which spares the channel from gaining
    // keys on axes for no effect.
    if (!changed || records.empty())
        return;
    if (rotation.hasKeypoints()) {
        setKeypoints(rotation, records);
    } else {
        // Without keys there is exactly one record, computed at time zero.
        const KWVector3<double>& a = records.front().angles;
        rotation.getX().setValue(kCMTimeZero, a.x, false);
        rotation.getY().setValue(kCMTimeZero, a.y, false);
        rotation.getZ().setValue(kCMTimeZero, a.z, false);
    }
}

// Leaves state.time at the last converted key, and adds to the list without clearing it, so
// callers pass an empty one per axis.
void QVGroup::computeLocalTranslation(QVChannelPosition3D& position, int axis, std::vector<double>& values,
                                      QVRenderState& state)
{
    translation(*this, position, axis, values, state, true);
}

void QVGroup::computeGlobalTranslation(QVChannelPosition3D& position, int axis, std::vector<double>& values,
                                       QVRenderState& state)
{
    translation(*this, position, axis, values, state, false);
}

void QVGroup::computeLocalScale(QVTransformNode*, QVChannel& scaleAxis, int axis, std::vector<double>& values,
                                QVRenderState& state)
{
    scale(*this, scaleAxis, axis, values, state, true);
}

void QVGroup::computeGlobalScale(QVTransformNode*, QVChannel& scaleAxis, int axis, std::vector<double>& values,
                                 QVRenderState& state)
{
    scale(*this, scaleAxis, axis, values, state, false);
}

namespace {

// The time in the state is set before each conversion, as rotationValue relies on it.
void rotationLoop(QVGroup& group, QVChannelRotation3D& rotation, std::vector<QVGroupKeyframe>& records,
                  QVRenderState& state, bool& changed, bool toLocal)
{
    if (rotation.hasKeypoints()) {
        for (const CMTime& t : rotationKeypointTimes(rotation)) {
            state.time = t;
            rotationValue(group, rotation, records, state, changed, t, toLocal);
        }
        return;
    }
    state.time = kCMTimeZero;
    rotationValue(group, rotation, records, state, changed, kCMTimeZero, toLocal);
}

} // namespace

void QVGroup::computeLocalRotation(QVTransformNode*, QVChannelRotation3D& rotation,
                                   std::vector<QVGroupKeyframe>& records, QVRenderState& state, bool& changed)
{
    rotationLoop(*this, rotation, records, state, changed, true);
}

void QVGroup::computeGlobalRotation(QVTransformNode*, QVChannelRotation3D& rotation,
                                    std::vector<QVGroupKeyframe>& records, QVRenderState& state, bool& changed)
{
    rotationLoop(*this, rotation, records, state, changed, false);
}

// Expects values in the order of the curve's keys, as translation and scale produce them. A curve
// without keys takes the first value as its initial value, and an empty list then changes nothing.
void QVGroup::setKeypoints(QVChannel& axis, const std::vector<double>& values)
{
    QVCurve* curve = axis.getCurve();
    const std::size_t n = curve ? curve->getNumberOfKeyframes() : 0;
    if (n == 0) {
        if (!values.empty())
            axis.setInitialValue(values[0], false);
        return;
    }
    // One edit for all keys (times, order and settings kept): key by key
    // would publish the curve once per key.
    std::vector<QVKeyframe> keys = curve->getKeyframes();
    // Bounded by both sizes, so keys beyond the end of a shorter list keep their old values.
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i)
        keys[i].value = values[i];
    axis.willBeModified(0);
    curve->setKeyframes(std::move(keys));
}

// Writes all three angles at each record time, even where an axis had no key before, since the
// angles of one record describe the rotation only together.
void QVGroup::setKeypoints(QVChannelRotation3D& rotation, const std::vector<QVGroupKeyframe>& records)
{
    rotation.getX().setIsSpline(true);
    rotation.getY().setIsSpline(true);
    rotation.getZ().setIsSpline(true);
    for (const QVGroupKeyframe& record : records) {
        rotation.addKeypointAt(record.time);
        rotation.getX().setValue(record.time, record.angles.x, false);
        rotation.getY().setValue(record.time, record.angles.y, false);
        rotation.getZ().setValue(record.time, record.angles.z, false);
    }
}

// Empties the group, moving its children to the parent or to the scene root. Each is inserted
// before this group, taken from the front, so children A and B end up as A, B, group, in their old
// order.
void QVGroup::ungroupDescendants(bool transform)
{
    QVSceneNode* owner = getParent();
    QVScene* scene = getScene();
    while (!_descendants.empty()) {
        QVSceneNode* child = _descendants.front();
        // Detaching comes first: it is what shortens the list and lets the loop end, also for a
        // null entry.
        removeDescendant(child);
        if (!child)
            continue;
        auto* node = dynamic_cast<QVTransformNode*>(child);
        // A child that is not a transform node gives null here, which the bake ignores, and it is
        // still moved below.
        if (transform)
            transformToGlobal(node);
        if (owner) {
            owner->addDescendantBefore(child, this);
            // Second half of the conversion: the values just made global are now expressed
            // relative to the parent group.
            if (auto* group = dynamic_cast<QVGroup*>(owner); group && transform)
                group->transformToLocal(node);
        } else if (scene) {
            scene->addRootNodeBefore(child, this);
        } else {
            // With neither a parent nor a scene nothing takes over the detached child, so it is
            // destroyed here.
            delete child;
        }
    }
}
