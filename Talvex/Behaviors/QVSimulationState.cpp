/*
 * Integrates the state of one simulated body and answers geometric questions about nodes for the
 * behaviours. A simulation clears a state with initializeState, lets behaviours add to its force
 * and torque, and advances it with stepFrom. The static helpers find a node's position one frame
 * back and carry it into world space, while getTransformedCorners places an element's bounds as if
 * it sat at the state's position and orientation.
 */
#include <Talvex/Behaviors/QVSimulationState.h>

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <cmath>

void QVSimulationState::initializeState(const CMTime& t)
{
    position = KWVector3<double>();
    orientation = KWQuat<double>();
    velocity = KWVector3<double>();
    rotationalVelocity = KWVector3<double>();
    angularVelocity = KWVector3<double>();
    force = KWVector3<double>();
    torque = KWVector3<double>();
    time = t;
}

// Advances from by s along the rates held in derivative; dt moves only the time stamp. Force and
// torque act directly as accelerations, with no mass involved.
void QVSimulationState::stepFrom(const QVSimulationState* from, const QVSimulationState* derivative,
                                 const CMTime& dt, double s)
{
    // Read everything first: this may alias from or derivative.
    const KWVector3<double> p0 = from->position;
    const KWVector3<double> v0 = from->velocity;
    const KWVector3<double> av0 = from->angularVelocity;
    const KWQuat<double> q0 = from->orientation;
    const CMTime t0 = from->time;
    const KWVector3<double> dv = derivative->velocity;
    const KWVector3<double> df = derivative->force;
    const KWVector3<double> dw = derivative->rotationalVelocity;
    const KWVector3<double> dtq = derivative->torque;

    // Position uses the derivative's velocity, not the one computed on the next line. With p0 = 0,
    // v0 = dv = 10, df = 2 and s = 0.5, position becomes 5 and velocity 11.
    position = p0 + dv * s;
    velocity = v0 + df * s;

    KWQuat<double> q = q0;
    // The quaternion changes at half the angular velocity times itself, and the step is split into
    // eight equal parts to limit the error of fast spins: for s = 0.04, h is 0.0025.
    const double h = s * 0.5 * 0.125;
    for (int i = 0; i < 8; ++i) {
        const double w = q.w - h * (dw.x * q.x + dw.y * q.y + dw.z * q.z);
        const double x = q.x + h * (dw.x * q.w + dw.y * q.z - dw.z * q.y);
        const double y = q.y + h * (dw.y * q.w + dw.z * q.x - dw.x * q.z);
        const double z = q.z + h * (dw.z * q.w + dw.x * q.y - dw.y * q.x);
        // Each part lengthens the quaternion slightly, so it is scaled back to unit length before
        // the next one; a zero length falls back to the default quaternion instead of dividing by
        // zero.
        const double n = std::sqrt(w * w + x * x + y * y + z * z);
        if (n == 0.0)
            q = KWQuat<double>();
        else
            q = KWQuat<double>(w / n, x / n, y / n, z / n);
    }
    orientation = q;

    angularVelocity = av0 + dtq * s;
    // Orientation is driven by rotationalVelocity while torque changes angularVelocity; without
    // this copy the torque of this step would not reach the rotation of a later one.
    rotationalVelocity = angularVelocity;
    // The derivative's force and torque are kept, not cleared, so whatever is accumulated on this
    // state next adds to them.
    force = df;
    torque = dtq;
    time = KW_CMTimeSaferAdd(t0, dt);
}

void QVSimulationState::stepFrom(const QVSimulationState* from, const CMTime& dt, double s)
{
    // Using from as its own derivative makes this a single explicit Euler step.
    stepFrom(from, from, dt, s);
}

void QVSimulationState::copyFrom(const QVSimulationState& source)
{
    if (&source == this)
        return;
    *this = source;
}

void QVSimulationState::getNodePosition(const CMTime& t, QVTransformNode* node, QVTransformNode* reference,
                                        KWVector3<double>* out) const
{
    GetNodePosition(t, node, reference, out);
}

QVTransformNode* QVSimulationState::GetCommonGroup(QVTransformNode* a, QVTransformNode* b)
{
    if (!a || !b)
        return nullptr;
    return dynamic_cast<QVTransformNode*>(a->getCommonAncestor(b, true));
}

void QVSimulationState::TransformToWorld(const CMTime& t, QVTransformNode* node, QVTransformNode* reference,
                                         KWVector3<double>* point)
{
    if (!node || !point)
        return;
    // The point is in the space of the node's parent, so without a parent group it is left as it
    // is.
    auto* parent = dynamic_cast<QVGroup*>(node->getParent());
    if (!parent)
        return;
    QVRenderState state(t);
    QVTransformNode* common =
        reference ? dynamic_cast<QVTransformNode*>(reference->getCommonAncestor(node, true)) : nullptr;
    if (!common) {
        parent->transform(*point, state);
        return;
    }
    // With a reference, the point goes up the chain only to the group the
    // two nodes share, which counts as the identity (its flattening too:
    // both are in its space), one level at a time; that group's own
    // transform, unflattened, then carries it on into world space.
    QVRenderState level(t);
    level.setLocalOnly(true);
    for (QVTransformNode* n = parent; n && n != common; n = dynamic_cast<QVTransformNode*>(n->getParent()))
        n->transform(*point, level);
    state.setIncludeFlattenTransform(false);
    common->transform(*point, state);
}

void QVSimulationState::GetNodePosition(const CMTime& t, QVTransformNode* node, QVTransformNode* reference,
                                        KWVector3<double>* out)
{
    if (!node || !out)
        return;
    // Without a scene, or with a frame duration that is not positive, the position is read at t
    // itself.
    CMTime frame = kCMTimeZero;
    if (QVScene* scene = node->getScene())
        frame = scene->getSettings().getFrameDuration();
    CMTime previous = t;
    // Floors to the frame grid, then goes back one whole frame, so the time read lies before t
    // even when t is on a frame. With frames of 1/30 s, both 10/30 and 10.5/30 give 9/30.
    if (CMTimeCompare(frame, kCMTimeZero) > 0)
        previous = KW_CMTimeSaferSubtract(KW_CMTimeFloorToSampleDuration(t, frame), frame);
    // The translation is relative to the parent; the next call converts it in place.
    node->getTranslation(out, previous);
    TransformToWorld(previous, node, reference, out);
}

void QVSimulationState::getTransformedCorners(QVElement* element, KWVector3<double>* c0, KWVector3<double>* c1,
                                              KWVector3<double>* c2, KWVector3<double>* c3) const
{
    if (!element)
        return;
    QVRenderState state(time);
    state.setIncludeFlattenTransform(false);
    double sx = 1, sy = 1, sz = 1;
    element->getScale(&sx, &sy, &sz, state, false);
    double shearX = 0, shearY = 0;
    element->getShear(&shearX, &shearY, time);
    double px = 0, py = 0, pz = 0;
    element->getPivot(&px, &py, &pz, time);

    auto* group = dynamic_cast<QVGroup*>(element->getParent());
    double r = 1.0;
    if (group)
        r = group->getPixelAspectRatio();
    else if (QVScene* scene = element->getScene())
        r = scene->getSettings().pixelAspectRatio;
    // r divides the element's own ratio below, so it must not be zero.
    if (r == 0.0)
        r = 1.0;
    // An element that never took a ratio (0: not yet set, as before it
    // joins a scene) draws at the reference ratio, as its own matrices do,
    // rather than collapsing to no width.
    double own = element->getPixelAspectRatio();
    if (own == 0.0)
        own = r;
    // Widens or narrows the element by its ratio relative to its surroundings: an own ratio of 2
    // in a group of ratio 1 doubles the x scale, and equal ratios leave it alone.
    sx *= own / r;
    // The group's matrices are taken against the scene's ratio, as for a
    // node drawn at the top level.
    if (QVScene* scene = group ? element->getScene() : nullptr) {
        const double sceneRatio = scene->getSettings().pixelAspectRatio;
        state.setPixelAspectRatio(sceneRatio != 0.0 ? sceneRatio : 1.0);
    }

    KWMatrix44Tmpl<double> final;
    if (group) {
        // The state's position is outside the group's space, whereas scale, shear and pivot apply
        // inside it. The position therefore goes through the group's inverse, the local matrix is
        // built there, and the group's matrix brings the result back out. For a group that only
        // shifts x by 10, position x = 12 becomes tx = 2 and ends at 12 again.
        KWMatrix44Tmpl<double> inv;
        group->getInvTransformMatrix(&inv, state);
        const double tx = inv(0, 0) * position.x + inv(0, 1) * position.y + inv(0, 2) * position.z + inv(0, 3);
        const double ty = inv(1, 0) * position.x + inv(1, 1) * position.y + inv(1, 2) * position.z + inv(1, 3);
        const double tz = inv(2, 0) * position.x + inv(2, 1) * position.y + inv(2, 2) * position.z + inv(2, 3);
        KWMatrix44Tmpl<double> local;
        local.setTransformation(tx, ty, tz, orientation, sx, sy, sz, shearX, shearY, px, py, pz, r,
                                static_cast<TransformOrder>(0));
        // Uses the same state as the inverse above; with different settings the two matrices would
        // not cancel and the corners would drift from the position.
        KWMatrix44Tmpl<double> groupMatrix;
        group->getTransformMatrix(&groupMatrix, state);
        final = groupMatrix * local;
    } else {
        final.setTransformation(position.x, position.y, position.z, orientation, sx, sy, sz, shearX, shearY, px, py,
                                pz, r, static_cast<TransformOrder>(0));
    }

    KWRect<double> bounds(0, 0, -1, -1);
    element->getBounds(&bounds, state);
    // Corners lie in the element's z = 0 plane, so the third matrix column is left out. A null
    // output pointer skips that corner.
    auto apply = [&final](double x, double y, KWVector3<double>* out) {
        if (!out)
            return;
        out->x = final(0, 0) * x + final(0, 1) * y + final(0, 3);
        out->y = final(1, 0) * x + final(1, 1) * y + final(1, 3);
        out->z = final(2, 0) * x + final(2, 1) * y + final(2, 3);
    };
    // The corners run around the rectangle from the one at x, y + h. Bounds at 0, 0 with width 4
    // and height 2 give (0, 2), (4, 2), (4, 0) and (0, 0) before the matrix is applied.
    const double x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    apply(x, y + h, c0);
    apply(x + w, y + h, c1);
    apply(x + w, y, c2);
    apply(x, y, c3);
}
