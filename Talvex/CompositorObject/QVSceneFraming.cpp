// Fitting a camera to the scene or the selection, placing dropped objects on
// a camera's focal plane, and framing and focusing on the selected object.

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVNodeCamera.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/CompositorObject/QVTransformMath.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxPlaneIntersection.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

/// Fit flags.
constexpr std::uint32_t frFitSelection = 1;
// Widens a fit from elements to every transform node. It governs the whole-scene pass; the
// selection pass takes all transform nodes whether or not this bit is set.
constexpr std::uint32_t frFitTransformNodes = 8;

constexpr double frZero = 1e-7;
constexpr double frNormalTolerance = 1.0000000116860974e-7;
constexpr double frDefaultFocalDistance = 500.0;
constexpr double frTwoPi = 6.283185307179586;

bool frIsZero(double v) { return v > -frZero && v < frZero; }

// The division by w matters when the matrix has a projective part; for an affine matrix w is 1 and
// changes nothing.
KWVector3<double> frTransformPoint(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& p)
{
    const KWVector4<double> v = m.transform(KWVector4<double>(p.x, p.y, p.z, 1));
    return KWVector3<double>(v.x / v.w, v.y / v.w, v.z / v.w);
}

// Uses just the upper 3x3 part, so translation has no effect on a direction. The result is not
// normalised and keeps the scale in the matrix.
KWVector3<double> frTransformVector(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& v)
{
    return KWVector3<double>(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z,
                             m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                             m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

KWVector3<double> frRotate(const KWQuat<double>& q, const KWVector3<double>& v)
{
    KWMatrix44Tmpl<double> r;
    q.getRotationMatrix(r);
    return frTransformVector(r, v);
}

/// Whether a node takes part in a fit: elements (with transformNodes, every
/// transform node) other than root-level 2D groups and 360 groups.
bool frIsFitEligible(QVSceneNode* node, bool transformNodes)
{
    // A null node fails here too, because either cast then gives null.
    if (transformNodes ? dynamic_cast<QVTransformNode*>(node) == nullptr : dynamic_cast<QVElement*>(node) == nullptr)
        return false;
    if (const auto* group = dynamic_cast<const QVGroup*>(node)) {
        const int type = group->getDimensionType();
        if (type == QVGroup::kDimension360)
            return false;
        // A 2D group nested inside another node stays eligible; it is left out just when it has no
        // parent.
        if (type == QVGroup::kDimension2D && group->getParent() == nullptr)
            return false;
    }
    return true;
}

/// The fit-eligible nodes of the scene in depth-first order (the contents of
/// a group that is left out are still visited).
std::vector<QVTransformNode*> frFitNodes(QVScene& scene, bool transformNodes, bool selectedOnly)
{
    std::vector<QVTransformNode*> nodes;
    for (auto it = scene.begin(); it != scene.end(); ++it) {
        QVSceneNode* node = *it;
        if (!node || (selectedOnly && !node->isSelected()) || !frIsFitEligible(node, transformNodes))
            continue;
        // The cast cannot give null: an eligible node is either a QVTransformNode already or a
        // QVElement, which derives from it.
        nodes.push_back(static_cast<QVTransformNode*>(dynamic_cast<QVTransformNode*>(node)));
    }
    return nodes;
}

/// Moves the planes until every corner of the local volumes of the nodes
/// lies on their positive side: the first corner found puts every plane
/// through it, later corners push only the planes they lie behind. True
/// when any corner was found.
bool findBounds(const std::vector<QVTransformNode*>& nodes, const QVTransformNode* excluded,
                const QVRenderState& state, std::vector<KWPlane<double>>& planes, bool skipGroups)
{
    // With unit normals, the dot product below is a true distance, and moving a plane by normal *
    // d puts it exactly through the corner. Normals of almost no length are left alone, which
    // avoids dividing by nearly zero.
    for (KWPlane<double>& plane : planes) {
        const double length = plane.normal.length();
        if (length <= -frNormalTolerance || length >= frNormalTolerance)
            plane.normal = plane.normal / length;
    }
    // Shared by all nodes, not reset for each: the very first corner places the planes, and
    // corners of later nodes can just push them further out.
    bool found = false;
    for (QVTransformNode* node : nodes) {
        if (!node || node == excluded || (skipGroups && dynamic_cast<QVGroup*>(node)))
            continue;
        KWMatrix44Tmpl<double> m;
        node->getTransformMatrix(&m, state);
        KWBox<double> box;
        node->getLocalVolume(box, state);
        if (box.isEmpty())
            continue;
        // The bits of i choose the corner: i = 5 has bits 0 and 2 set and so takes maxX, minY,
        // maxZ.
        for (int i = 0; i < 8; ++i) {
            const KWVector3<double> corner = frTransformPoint(
                m, KWVector3<double>((i & 1) ? box.maxX : box.minX, (i & 2) ? box.maxY : box.minY,
                                     (i & 4) ? box.maxZ : box.minZ));
            for (KWPlane<double>& plane : planes) {
                // Signed distance of the corner from the plane. For a plane at x = 0 with normal
                // (1, 0, 0), a first corner at x = 4 moves it to 4; a corner at x = 1 then gives d
                // = -3 and moves it to 1; a corner at x = 6 gives d = 5 and leaves it there.
                const double d = plane.normal.dot(corner - plane.point);
                if (!found || d < 0)
                    plane.point += plane.normal * d;
            }
            // Set after the loop over the planes, so that the first corner places every plane and
            // not just the first one. With an empty plane list the function is a plain test for
            // whether anything has a volume.
            found = true;
        }
    }
    return found;
}

/// The inverse of m; its pseudo-inverse when m is singular.
KWMatrix44Tmpl<double> frInvertOrPseudoInvert(const KWMatrix44Tmpl<double>& m)
{
    KWMatrix44Tmpl<double> inverse;
    if (!inverse.invert(m, 0.0)) {
        // svdInvert works in place, so it has to start from a copy of m.
        inverse = m;
        svdInvert(inverse);
    }
    return inverse;
}

/// The matrix that scales x by the pixel aspect ratio (identity for 1).
KWVector3<double> frScaleX(const KWVector3<double>& v, double pixelAspect)
{
    // Scales x alone: (2, 3, 4) with a ratio of 1.5 becomes (3, 3, 4). Passing the reciprocal of
    // the ratio undoes it.
    return pixelAspect != 1 ? KWVector3<double>(v.x * pixelAspect, v.y, v.z) : v;
}

} // namespace

// --- The rotation that looks at a target ---------------------------------------------------------------------

KWQuat<double> calcFramingRotation(const KWVector3<double>& eye, const KWVector3<double>& target,
                                   const KWVector3<double>& up, double pixelAspect)
{
    // Builds the rotation in two steps: q1 turns the camera's -z axis to the target, then q2
    // corrects the roll. Both vectors get the same x scaling first, so the angles are measured in
    // unstretched space. The up vector should be perpendicular to the view direction; a part along
    // the view would make q2 tilt the aim as well.
    const KWVector3<double> direction = frScaleX(target - eye, pixelAspect);
    KWQuat<double> q1;
    q1.setRotation(KWVector3<double>(0, 0, -1), direction);
    // The up vector in the frame q1 turns to; the conjugate rotates by the
    // inverse for any non-zero length (a zero q1 converts to the identity).
    const KWVector3<double> localUp = frRotate(q1.conjugate(), frScaleX(up, pixelAspect));
    KWQuat<double> q2;
    q2.setRotation(KWVector3<double>(0, 1, 0), localUp);
    // q2 acts first, in the camera's own frame: it takes +y to localUp, and q1 then takes localUp
    // to the direction of up.
    return q1 * q2;
}

// --- Fit to view --------------------------------------------------------------------------------------------------

bool QVScene::findFitBounds(VxCamera* camera, std::vector<KWPlane<double>>& planes, const QVRenderState& state,
                            std::uint32_t flags)
{
    // The element a node camera shows: its isolated group, or the element
    // rendered in its own space.
    QVTransformNode* isolated = state.flattenGroup;
    // flattenGroup takes precedence; ownSpaceNode counts just when it is an element.
    if (!isolated)
        isolated = dynamic_cast<QVElement*>(const_cast<QVTransformNode*>(state.ownSpaceNode));
    // An isolated node is measured alone: flags, selection and camera are not looked at, and
    // groups are not skipped because the node itself may be one.
    if (isolated)
        return findBounds(std::vector<QVTransformNode*>{isolated}, nullptr, state, planes, false);
    // The camera's own node must not count towards its own fit, or its volume would pull the
    // planes towards the camera's present place. If the ID does not lead to a QVCamera, this stays
    // null and excludes nothing.
    const QVTransformNode* excluded = nullptr;
    if (const auto* sceneCamera = dynamic_cast<const QVSceneCamera*>(camera))
        excluded = dynamic_cast<QVCamera*>(getNode(sceneCamera->getNodeID()));

    if (auto* nodeCamera = dynamic_cast<QVNodeCamera*>(camera)) {
        QVSceneNode* viewed = nodeCamera->getNode();
        const std::vector<QVTransformNode*> selected = frFitNodes(*this, false, true);
        // When the node this camera views is itself selected, the camera goes back to its neutral
        // pose instead of being fitted. The false result makes fitToView stop, so this reset is
        // the whole effect.
        if (viewed && std::find(selected.begin(), selected.end(), viewed) != selected.end()) {
            nodeCamera->setRotation(KWQuat<double>());
            nodeCamera->setTranslation(KWVector3<double>(0, 0, 0));
            nodeCamera->setScale(1);
            return false;
        }
    }
    if (flags & frFitSelection) {
        // If no selected node has a volume, no plane has moved yet, and the fit falls through to
        // the whole scene.
        if (findBounds(frFitNodes(*this, true, true), excluded, state, planes, false))
            return true;
    }
    const bool transformNodes = (flags & frFitTransformNodes) != 0;
    // Groups are skipped here because their contents are already in the list as nodes of their
    // own.
    return findBounds(frFitNodes(*this, transformNodes, false), excluded, state, planes, true);
}

bool QVScene::fitToView(VxCamera* camera, const QVRenderState& state, std::uint32_t flags, double /*factor*/,
                        std::uint32_t width, std::uint32_t height)
{
    if (!camera)
        return false;
    try {
        const KWVector2<double> filmback = camera->getFilmback();
        // A zero size falls back to the film size with its fraction cut off. The frustum rectangle
        // below is centred on the origin: 1920 by 1080 starts at (-960, -540).
        const double fitWidth = width != 0 ? static_cast<double>(width) : std::trunc(filmback.x);
        const double fitHeight = height != 0 ? static_cast<double>(height) : std::trunc(filmback.y);
        VxFrustum frustum;
        camera->getFrustum(frustum, KWRect<double>(-fitWidth / 2, -fitHeight / 2, fitWidth, fitHeight), true);

        // A first pass without planes asks whether there is anything to fit. As the transform-node
        // flag is masked out, the whole-scene part of this test counts elements alone: a scene
        // with no measurable element is not fitted, even if other transform nodes have volumes.
        std::vector<KWPlane<double>> none;
        if (!findFitBounds(camera, none, state, flags & ~frFitTransformNodes))
            return false;
        // The order must match the copy back into the frustum below. The near plane is not passed
        // on, so its normal can serve as the view direction.
        std::vector<KWPlane<double>> planes{frustum.leftPlane, frustum.rightPlane, frustum.bottomPlane,
                                            frustum.topPlane};
        if (!findFitBounds(camera, planes, state, flags))
            return false;
        frustum.leftPlane = planes[0];
        frustum.rightPlane = planes[1];
        frustum.bottomPlane = planes[2];
        frustum.topPlane = planes[3];

        // The planes are in world space, while the camera's translation is relative to its parent.
        const KWMatrix44Tmpl<double> parentInverse = frInvertOrPseudoInvert(camera->getParentTransform());
        const KWVector3<double>& view = frustum.nearPlane.normal;
        const double aov = camera->getAngleOfView();

        if (frIsZero(aov)) {
            // Orthographic: centre the content along the view, keep the
            // camera's depth, and scale the film to the larger extent.
            const KWVector3<double> midLR = (frustum.leftPlane.point + frustum.rightPlane.point) * 0.5;
            const KWVector3<double> midBT = (frustum.bottomPlane.point + frustum.topPlane.point) * 0.5;
            KWVector3<double> linePoint, lineDirection;
            KWVector3<double> centre(0, 0, 0);
            // One plane halfway between left and right and one halfway between bottom and top meet
            // in a line through the middle of the content. If they do not meet, centre stays at
            // the origin.
            if (planeIntersection(midLR, frustum.leftPlane.normal, midBT, frustum.bottomPlane.normal, linePoint,
                                  lineDirection)) {
                const double denominator = view.dot(lineDirection);
                if (denominator != 0) {
                    // Picks the point on that line which has the same depth along the view as the
                    // camera's present position.
                    const double t = view.dot(camera->getPosition() - linePoint) / denominator;
                    centre = linePoint + lineDirection * t;
                }
            }
            const double neededWidth =
                std::fabs(frustum.leftPlane.normal.dot(frustum.rightPlane.point - frustum.leftPlane.point));
            const double neededHeight =
                std::fabs(frustum.bottomPlane.normal.dot(frustum.topPlane.point - frustum.bottomPlane.point));
            const double scale = camera->getScale();
            // Dividing by the current scale gives the film size at scale 1. With eye.x = 200 at
            // scale 2 that is 100, so a needed width of 300 asks for scale 3. The larger of the
            // two ratios wins, so that both extents fit.
            const KWVector2<double> eye = camera->getEyeFilmback();
            camera->setScale(std::max(neededWidth / (eye.x / scale), neededHeight / (eye.y / scale)));
            camera->setTranslation(frTransformPoint(parentInverse, centre));
            return true;
        }

        // Perspective: the eye from which both pairs of planes are seen.
        KWVector3<double> pointA, directionA, pointB, directionB;
        // An eye on the line where the left and right planes meet has the content exactly between
        // them; the bottom and top planes give a second such line. Parallel planes have no such
        // line, and the fit fails before the camera is changed.
        if (!planeIntersection(frustum.leftPlane.point, frustum.leftPlane.normal, frustum.rightPlane.point,
                               frustum.rightPlane.normal, pointA, directionA))
            return false;
        if (!planeIntersection(frustum.bottomPlane.point, frustum.bottomPlane.normal, frustum.topPlane.point,
                               frustum.topPlane.normal, pointB, directionB))
            return false;
        // The two lines generally do not cross, so the closest point on each is found: qA on the
        // first, qB on the second. A zero cross product means that the lines are parallel and have
        // no single closest pair.
        const KWVector3<double> c = directionA.cross(directionB);
        const double c2 = c.length2();
        if (c2 == 0)
            return false;
        const KWVector3<double> w = pointB - pointA;
        const double tA = w.cross(directionB).dot(c) / c2;
        const double tB = w.cross(directionA).dot(c) / c2;
        const KWVector3<double> qA = pointA + directionA * tA;
        const KWVector3<double> qB = pointB + directionB * tB;
        // Takes the point further back along the view, since the nearer one would cut off the
        // other pair's content. Looking along -z with qA at z = 10 and qB at z = 14, the dot
        // products are -10 and -14, so qB is chosen.
        KWVector3<double> eye = view.dot(qB) < view.dot(qA) ? qB : qA;
        eye = frTransformPoint(parentInverse, eye);
        KWQuat<double> rotation;
        camera->getRotation(&rotation);
        // The eye found so far is a viewpoint; this changes it in place to the translation that
        // the camera's own model needs, so it must come before setTranslation.
        VxCamera::adjustTranslationForModel(kCameraModelViewpoint, camera->getCameraModel(), aov,
                                            camera->getPixelAspectRatio(), camera->getScale(), filmback.x,
                                            filmback.y, rotation, eye);
        camera->setTranslation(eye);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// --- Camera-space helpers -------------------------------------------------------------------------------------------

KWMatrix44Tmpl<double> QVScene::calcWorldToFilmSpaceMatrixForCamera(const VxCamera* camera) const
{
    // A scene camera whose node is gone measures like the scene's default
    // camera.
    if (const auto* sceneCamera = dynamic_cast<const QVSceneCamera*>(camera))
        if (!sceneCamera->isValid())
            camera = nullptr;
    KWRect<double> frame;
    getSceneBounds(&frame);
    return qvWorldToFilmSpaceMatrix(camera, frame.width, frame.height, getPixelAspectRatio());
}

void QVScene::getAlignToCameraTransform(const VxCamera* camera, const KWVector3<double>& point,
                                        KWVector3<double>* position, KWVector3<double>* rotation) const
{
    VxSimpleCamera standIn;
    if (!camera) {
        standIn.setFilmback(KWVector2<double>(_settings->width, _settings->height));
        camera = &standIn;
    }
    const KWRay3<double> ray = camera->ray(point);
    const double aov = camera->getAngleOfView();
    // An orthographic camera uses the plane at distance 0, a perspective one its focal plane.
    const KWPlane<double> plane = camera->getPlaneAtDistance(frIsZero(aov) ? 0.0 : camera->getFocalDistance());
    KWVector3<double> hit(0, 0, 0);
    // If the ray misses the plane, position keeps the caller's value, while rotation is still
    // filled in. Either pointer may be null.
    if (position && KWIntersectRayWithPlane(ray, plane, hit))
        *position = hit;
    if (rotation)
        *rotation = camera->getEulerRotation();
}

// --- Framing and focus -------------------------------------------------------------------------------------------------

double QVScene::calculateFramingOffset(const VxCamera* camera, QVTransformNode* node, const QVRenderState& state,
                                       KWBox<double>& box)
{
    // Without a node, the box handed in by the caller is measured as it stands.
    if (node)
        node->getLocalVolume(box, state);
    double filmWidth, filmHeight, d0;
    if (camera) {
        const KWVector2<double> film = camera->getFilmback();
        filmWidth = film.x;
        filmHeight = film.y;
        d0 = camera->getFocalDistance();
        // A focal distance of zero would be divided by below.
        if (frIsZero(d0))
            return 1;
    } else {
        filmWidth = _settings->width;
        filmHeight = _settings->height;
        d0 = frDefaultFocalDistance;
    }
    const double hx = std::fabs(box.maxX - box.minX) / 2;
    const double hy = std::fabs(box.maxY - box.minY) / 2;
    // Similar triangles give the distance at which each half extent fills the film, less the focal
    // distance. With a film width of 1920 and d0 = 500 the slope is 1.92, so hx = 1920 needs 1000
    // and yields 500. Small targets give negative values, which bring the eye closer than d0.
    const double distance = std::max(hx / (filmWidth / 2 / d0) - d0, hy / (filmHeight / 2 / d0) - d0);
    return frIsZero(distance) ? 1 : distance;
}

bool QVScene::computeFraming(VxCamera* camera, QVTransformNode* cameraNode, QVTransformNode* target,
                             const QVRenderState& state)
{
    // The pose goes to camera if there is one, otherwise to cameraNode. With neither, the result
    // is still true but nothing moves.
    if (!target)
        return false;
    const CMTime& time = state.getTime();

    // The pose's focal distance and pixel aspect ratio (its translation
    // and rotation give way to the framing's).
    double focal = frDefaultFocalDistance;
    double pixelAspect = 1;
    if (camera) {
        focal = camera->getFocalDistance();
        pixelAspect = camera->getPixelAspectRatio();
    } else if (cameraNode) {
        pixelAspect = cameraNode->getPixelAspectRatio();
    }
    // A node whose ratio was never set holds 0: it shows unstretched.
    if (!(pixelAspect > 0) || !std::isfinite(pixelAspect))
        pixelAspect = 1;

    // 3-4. The target measured without its groups' flatten transforms.
    QVRenderState flat = state;
    flat.setIncludeFlattenTransform(false);
    KWBox<double> box;
    const double distance = calculateFramingOffset(camera, target, flat, box);
    const double d0 = focal;
    // The box's depth is ignored: the aim is at local z = 0, in the middle of its width and
    // height.
    KWVector3<double> centre((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2, 0);
    if (const auto* targetCamera = dynamic_cast<const QVCamera*>(target)) {
        const KWPtr<QVSceneCamera> adaptor = targetCamera->cameraAtTime(time);
        // For a target camera of the frame model, the aim point moves along local z by that
        // camera's focal distance.
        if (adaptor && adaptor->getCameraModel() == kCameraModelFrame)
            centre.z += adaptor->getFocalDistance();
    }

    // Look at the target's front along its local z axis.
    KWMatrix44Tmpl<double> m;
    target->getTransformMatrix(&m, flat);
    KWVector3<double> lookAt = frTransformPoint(m, centre);
    KWVector3<double> up = frTransformVector(m, KWVector3<double>(0, 1, 0));
    // distance is measured beyond the focal distance, so adding d0 gives the full distance from
    // the local z = 0 plane.
    KWVector3<double> eye = frTransformPoint(m, KWVector3<double>(centre.x, centre.y, distance + d0));

    // Into the space of the pose's parent.
    KWMatrix44Tmpl<double> parent;
    // Without a parent transform, the pixel aspect ratio alone stands in as an x scale. Its
    // inverse divides x by the ratio, and calcFramingRotation multiplies it back before measuring
    // angles.
    auto* parentNode = cameraNode ? dynamic_cast<QVTransformNode*>(cameraNode->getParent()) : nullptr;
    if (parentNode)
        parentNode->getTransformMatrix(&parent, flat);
    else
        parent(0, 0) = pixelAspect;
    KWMatrix44Tmpl<double> parentInverse;
    // A parent that cannot be inverted ends the framing before any pose is written.
    if (!parentInverse.invert(parent, 0.0))
        return false;
    eye = frTransformPoint(parentInverse, eye);
    lookAt = frTransformPoint(parentInverse, lookAt);
    up = frTransformVector(parentInverse, up);

    // 7-8. Turn and move.
    const KWQuat<double> framing = calcFramingRotation(eye, lookAt, up, pixelAspect);
    if (camera) {
        // The frame model places its translation on the focal plane, not at the eye. Since the
        // view runs along -z, subtracting the rotated (0, 0, focal) moves forward by that
        // distance; the reciprocal ratio takes the offset into the parent's stretched space.
        if (camera->getCameraModel() == kCameraModelFrame)
            eye -= frScaleX(frRotate(framing, KWVector3<double>(0, 0, focal)), 1 / pixelAspect);
        camera->setTranslation(eye);
        camera->setRotation(framing);
    } else if (cameraNode) {
        double angles[3];
        framing.getEulerAngles(&angles[0], &angles[1], &angles[2], kRotationOrderZXY);
        KWVector3<double> current;
        cameraNode->getRotation(&current, time);
        for (int i = 0; i < 3; ++i) {
            // Adds whole turns to bring each angle closest to the node's current one, so an
            // animated rotation does not spin round needlessly. For angle 0.1 and current 6.3 the
            // floor gives 1, and the result is about 6.38. Where this yields no number, the
            // current angle is kept.
            const double nearest = angles[i] + frTwoPi * std::floor((current[i] - angles[i]) / frTwoPi + 0.5 + 1e-7);
            angles[i] = std::isnan(nearest) ? current[i] : nearest;
        }
        cameraNode->setTranslation(eye.x, eye.y, eye.z, time);
        cameraNode->setRotation(angles[0], angles[1], angles[2], time);
    }
    return true;
}

bool QVScene::frameObject(VxCamera* camera, const QVRenderState& state)
{
    const std::vector<QVTransformNode*> selected = frFitNodes(*this, true, true);
    // The list follows scene order, so the earlier node is the one turned and moved to face the
    // later. The result is false even when that succeeds: true is returned just when the camera
    // itself was framed.
    if (selected.size() == 2 &&
        (dynamic_cast<QVLight*>(selected[0]) != nullptr || dynamic_cast<QVLight*>(selected[1]) != nullptr)) {
        computeFraming(nullptr, selected[0], selected[1], state);
        return false;
    }
    if (selected.size() == 1 && camera)
        return computeFraming(camera, nullptr, selected[0], state);
    return false;
}

bool QVScene::focusOnObject(VxCamera* camera, const QVRenderState& state)
{
    if (!camera)
        return false;
    const std::vector<QVTransformNode*> selected = frFitNodes(*this, true, true);
    if (selected.size() != 1)
        return false;
    QVTransformNode* node = selected[0];
    // A node that is not an element is focused at its local origin, an element at the centre of
    // its bounds.
    KWVector3<double> p(0, 0, 0);
    if (auto* element = dynamic_cast<QVElement*>(node)) {
        KWRect<double> bounds;
        static_cast<QVRenderNode*>(element)->getBounds(&bounds, state);
        p = KWVector3<double>(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2, 0);
    }
    node->transform(p, state);
    // node->transform has changed p in place, so the point must pass through it before it goes to
    // eye space.
    const KWVector3<double> inEye = frTransformPoint(camera->worldToEyeMatrix(), p);
    // Uses the straight-line distance from the eye, not the depth along the view. With a focal
    // distance of 500, an object 620 away gives an offset of 120, and one 450 away gives -50.
    camera->setDOFOffset(inEye.length() - camera->getFocalDistance());
    return false;
}
