/*
 * Derives the look-around view from the scene's active camera, which is looked up again on each
 * query, and from one rotation stored in the base class. getRotation multiplies the two and
 * setRotation divides the active part out, so both must keep the same factor order. Since the
 * active part is not cached, the combined rotation can change with the scene's time while the
 * stored one stays.
 */
#include <Talvex/CompositorObject/QV360Camera.h>

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>

#include <kernwell/KWQuat.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

namespace {

// A view point whose weight lies this close to 0 is a direction, not a
// place.
constexpr double k360WeightTolerance = 1e-7;

} // namespace

QV360Camera::QV360Camera(QVScene* scene) : _scene(scene)
{
    setCameraModel(kCameraModelViewpoint);
}

QV360Camera::~QV360Camera() = default;

QVCamera* QV360Camera::getActiveCamera(const CMTime& time) const
{
    if (!_scene)
        return nullptr;
    // An id of 0 stands for no active camera.
    const std::uint32_t id = _scene->getActiveCamera(time);
    return id != 0 ? dynamic_cast<QVCamera*>(_scene->getNode(id)) : nullptr;
}

void QV360Camera::reset()
{
    // The base setter is named because the override would multiply in the inverse of the active
    // rotation.
    VxSimpleCamera::setRotation(KWQuat<double>(1, 0, 0, 0));
}

KWQuat<double> QV360Camera::ownRotation() const
{
    KWQuat<double> own(1, 0, 0, 0);
    // The base getter is named because the override calls this function and would recurse.
    VxSimpleCamera::getRotation(&own);
    return own;
}

KWQuat<double> QV360Camera::activeRotation(bool& found) const
{
    found = false;
    if (!_scene)
        return KWQuat<double>(1, 0, 0, 0);
    QVCamera* camera = getActiveCamera(_scene->getCurrentTime());
    if (!camera)
        return KWQuat<double>(1, 0, 0, 0);
    found = true;
    return camera->getRotationChannel().getValueAsQuatd(_scene->getCurrentTime());
}

void QV360Camera::getTranslation(KWVector3<double>* t) const
{
    if (!t)
        return;
    *t = KWVector3<double>(0, 0, 0);
    QVCamera* camera = _scene ? getActiveCamera(_scene->getCurrentTime()) : nullptr;
    if (!camera)
        return;
    // The view point is homogeneous: (2, 4, 6) with weight 2 is the place (1, 2, 3).
    const KWVector4<double> point = camera->cameraAtTime(_scene->getCurrentTime())->getViewPoint();
    // An angle of view of 0 gives a viewing direction of weight 0: no eye
    // point to stand on.
    if (point.w > -k360WeightTolerance && point.w < k360WeightTolerance)
        return;
    *t = KWVector3<double>(point.x / point.w, point.y / point.w, point.z / point.w);
}

void QV360Camera::getRotation(KWQuat<double>* q) const
{
    if (!q)
        return;
    bool found = false;
    const KWQuat<double> active = activeRotation(found);
    *q = found ? active * ownRotation() : ownRotation();
}

void QV360Camera::setRotation(const KWQuat<double>& q)
{
    bool found = false;
    const KWQuat<double> active = activeRotation(found);
    // For a unit quaternion the conjugate is the inverse, so active * (conjugate * q) gives back
    // q.
    VxSimpleCamera::setRotation(found ? active.conjugate() * q : q);
}

double QV360Camera::getAngleOfView() const
{
    QVCamera* camera = _scene ? getActiveCamera(_scene->getCurrentTime()) : nullptr;
    return camera ? camera->getAngleOfViewChannel().getValueAsDouble(_scene->getCurrentTime()) : 90.0;
}

bool QV360Camera::getCrop() const
{
    return true;
}
