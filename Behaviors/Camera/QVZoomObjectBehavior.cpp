/*
 * Computes a camera pose that travels to an object's anchor point and then changes the angle of
 * view. One solve yields position and angle together and caches them under the progress, so that
 * requests for the other indices at that progress can reuse the pose. Positions are blended in
 * world space and returned in the camera's parent space. The camera is set by
 * addCurveNodesToChannels, without which solveNode passes its input through.
 */
#include "QVZoomObjectBehavior.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

#include <algorithm>

QVZoomObjectBehavior::QVZoomObjectBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVCameraBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _object = new QVChanTransformNodeRef(QVLocalizedString("Zoom Object Behavior Object"), root, kObjectID, 0);
    _object->setAllowsCyclicDependencies(false);
    _transition =
        new QVChannelPercent(0.5, QVLocalizedString("Zoom Object Behavior Transition"), root, kTransitionID, 0);
    _speed = new QVChannelEnum(0, QVLocalizedString("Camera Behavior Speed Enum"),
                               QVLocalizedString("Camera Behavior Speed Label"), root, kSpeedID, 0);
    _speed->setTags(std::vector<std::int32_t>{0, 1, 2, 3, 4, 5});
    _zoom = new QVChannelDouble(0.0, QVLocalizedString("Zoom Object Behavior Zoom"), root, kZoomID, 0);
    _zoom->setMin(-1);
    _zoom->setMax(1);
    _zoom->setSliderMin(-1);
    _zoom->setSliderMax(1);
}

QVZoomObjectBehavior::QVZoomObjectBehavior(const QVZoomObjectBehavior& source, std::uint32_t copyFlags)
    : QVCameraBehavior(source, copyFlags)
{
    // _camera and _cache are not taken from the source: the copy starts with no camera and an
    // empty cache.
    bindChannels();
}

QVZoomObjectBehavior::~QVZoomObjectBehavior() = default;

void QVZoomObjectBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _object = dynamic_cast<QVChanTransformNodeRef*>(root->getChildWithID(kObjectID));
    _transition = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kTransitionID));
    _speed = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kSpeedID));
    _zoom = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kZoomID));
}

QVZoomObjectBehavior& QVZoomObjectBehavior::operator=(const QVBehavior& other)
{
    QVCameraBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVZoomObjectBehavior&>(other);
    _object->assign(source._object);
    _transition->assign(source._transition);
    _speed->assign(source._speed);
    _zoom->assign(source._zoom);
    return *this;
}

unsigned QVZoomObjectBehavior::addCurveNodesToChannels(QVSceneNode* node)
{
    const unsigned count = addTransRotCurveNodesToChannels(node, true, false);
    _camera = dynamic_cast<QVCamera*>(node);
    if (_camera && count == 3)
        addDrivenChannel(&_camera->getAngleOfViewChannel(), kAngleOfViewIndex);
    return count;
}

void QVZoomObjectBehavior::flushCache()
{
    _cache.flush();
    QVCameraBehavior::flushCache();
}

namespace {

// Any index above 2 means the angle; solveNode has already turned away the others.
double pick(const QVZoomObjectCacheItem& item, unsigned index)
{
    switch (index) {
    case 0:
        return item.x;
    case 1:
        return item.y;
    case 2:
        return item.z;
    default:
        return item.angle;
    }
}

} // namespace

double QVZoomObjectBehavior::solveNode(unsigned index, const CMTime& t, double, double input)
{
    if (!isActive() || !_camera || (index > 2 && index != kAngleOfViewIndex))
        return input;
    QVTransformNode* object = _object->getTransformNode();
    if (!object)
        return input;
    const Progress pr = getProgress(t);
    if (pr.p < 0)
        return input;
    // The delta depends on the index and input of this request, so it is added on return and kept
    // out of the cached pose. The angle uses slot 3 here, not its node index of 100.
    double delta = 0;
    if (pr.p > 1)
        delta = getInputDelta(index == kAngleOfViewIndex ? 3 : int(index), pr.reference, input);
    // Times past the end share the key 1, so they all find the one held pose.
    const double u = std::min(pr.p, 1.0);
    QVZoomObjectCacheItem item;
    if (_cache.find(u, item))
        return delta + pick(item, index);
    // Taken before any channel is read, so that add can tell whether a flush came during the
    // computation.
    const std::uint64_t flushes = _cache.getFlushCount();

    // The held pose (u = 1) is read wholly at the last frame, so that it is
    // the same whichever time asks for it first.
    const CMTime T = u == 1 ? pr.reference : pr.sceneTime;
    const CMTime local = u == 1 ? toLocal(pr.reference) : t;
    const double zoom = _zoom->getValueAsDouble(T);
    const double tr = _transition->getValueAsDouble(T);
    // Share of the flight done: with tr = 0.5, u = 0.25 gives 0.5. A transition near zero counts
    // as finished at once, which also avoids the division.
    const double f = (tr > -1e-7 && tr < 1e-7) ? 1.0 : std::clamp(u / tr, 0.0, 1.0);
    const double e = calcEaseInEaseOut(intAtZero(_speed), f);
    std::vector<double> v(4);
    getCurrentValuesOfAffectedChannels(local, v);
    const double a = v[3];
    double a2 = a;
    if (e >= 1) {
        // Zooming waits until the flight is complete. Here a positive Zoom widens towards 175 and
        // a negative one narrows towards 5: from a = 45, 0.5 gives +65 and -0.5 gives -20.
        const double range = zoom >= 0 ? zoom * (175 - a) : zoom * (a - 5);
        // Share of the remaining span: with tr = 0.5, u = 0.75 gives 0.5. A transition of 1 leaves
        // no remainder and would divide by zero.
        const double g = tr == 1 ? 0.0 : (u - tr) / (1 - tr);
        a2 = a + range * g;
    }
    QVRenderState state(T);
    state.setIgnorePixelAspect(true);
    KWMatrix44Tmpl<double> Mo;
    object->getTransformMatrix(&Mo, state);
    KWVector3<double> pivot;
    object->getPivot(&pivot, object->getPositionChannel().getX().globalToLocalTime(T));
    // The pivot is in the object's own space, so the object's matrix takes it to world space.
    const KWVector3<double> W = applyPoint(Mo, pivot);
    const KWMatrix44Tmpl<double> Mp = getParentMatrix(_camera, T);
    KWPtr<QVSceneCamera> rc = _camera->cameraAtTime(T);
    if (!rc)
        return input;
    KWVector3<double> dest = W;
    if (rc->getCameraModel() == kCameraModelViewpoint) {
        const KWVector2<double> fb = rc->getFilmback();
        const double fd = VxCamera::computeFocalDistance(a2, rc->getPixelAspectRatio(), rc->getScale(), fb.x, fb.y);
        // Backs the camera off from the anchor by the focal distance of the new angle, so the
        // stand-off follows the zoom.
        const KWVector3<double> back = rotate(getRotationBeforeThisAsQuat(_camera, local), KWVector3<double>(0, 0, fd));
        // Only the 3 × 3 part of the parent matrix is applied, since this is an offset and must
        // not pick up the parent's translation.
        for (int r = 0; r < 3; ++r)
            dest[r] += Mp(r, 0) * back.x + Mp(r, 1) * back.y + Mp(r, 2) * back.z;
    }
    // The camera's position goes to world space to be blended with dest, then back through the
    // inverse, because the driven channels hold parent-space values.
    const KWVector3<double> C = applyPoint(Mp, KWVector3<double>(v[0], v[1], v[2]));
    const KWVector3<double> B = C + (dest - C) * e;
    const KWVector3<double> P = applyPoint(inverseOrSame(Mp), B);
    item.key = u;
    item.x = P.x;
    item.y = P.y;
    item.z = P.z;
    item.angle = a2;
    _cache.add(item, flushes);
    // Answered from the local item, so the result stands whether or not the cache kept it.
    return delta + pick(item, index);
}
