/*
 * Works out a camera's angle of view, and for a frame camera also its position, from a zoom amount
 * and an eased progress. addCurveNodesToChannels picks the camera and the driven channels; until
 * it has run, solveNode hands its input back. Each solve reads the four driven values afresh and
 * returns the one asked for by index.
 */
#include "QVZoomInOutBehavior.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

QVZoomInOutBehavior::QVZoomInOutBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVCameraBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _zoom = new QVChannelDouble(0.0, QVLocalizedString("Zoom In/Out Behavior Zoom"), root, kZoomID, 0);
    _zoom->setMin(-1);
    _zoom->setMax(1);
    _zoom->setSliderMin(-1);
    _zoom->setSliderMax(1);
    _speed = new QVChannelEnum(0, QVLocalizedString("Camera Behavior Speed Enum"),
                               QVLocalizedString("Camera Behavior Speed Label"), root, kSpeedID, 0);
    _speed->setTags(std::vector<std::int32_t>{0, 1, 2, 3, 4, 5});
}

QVZoomInOutBehavior::QVZoomInOutBehavior(const QVZoomInOutBehavior& source, std::uint32_t copyFlags)
    : QVCameraBehavior(source, copyFlags)
{
    // The channel members start null in a copy, so they are looked up by ID in this object's own
    // root folder; the source's pointers would lead to the source's channels.
    bindChannels();
}

QVZoomInOutBehavior::~QVZoomInOutBehavior() = default;

void QVZoomInOutBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _zoom = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kZoomID));
    _speed = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kSpeedID));
}

QVZoomInOutBehavior& QVZoomInOutBehavior::operator=(const QVBehavior& other)
{
    QVCameraBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVZoomInOutBehavior&>(other);
    _zoom->assign(source._zoom);
    _speed->assign(source._speed);
    return *this;
}

unsigned QVZoomInOutBehavior::addCurveNodesToChannels(QVSceneNode* node)
{
    const unsigned count = addTransRotCurveNodesToChannels(node, true, false);
    _camera = dynamic_cast<QVCamera*>(node);
    // The angle is added after the three position nodes, which is why solveNode finds it in v[3].
    if (_camera && count == 3)
        addDrivenChannel(&_camera->getAngleOfViewChannel(), kAngleOfViewIndex);
    return count;
}

double QVZoomInOutBehavior::solveNode(unsigned index, const CMTime& t, double, double input)
{
    if (!isActive() || !_camera || (index > 2 && index != kAngleOfViewIndex))
        return input;
    const Progress pr = getProgress(t);
    if (pr.p < 1e-7)
        return input;
    const double zoom = _zoom->getValueAsDouble(pr.sceneTime);
    if (zoom > -1e-7 && zoom < 1e-7)
        return input;
    std::vector<double> v(4);
    getCurrentValuesOfAffectedChannels(t, v);
    const double a = v[3];
    // Zoom is the share of the way to the limit. With a = 45, zoom 0.5 gives 0.5 * (5 - 45) = -20
    // and ends at 25; zoom -0.5 gives 65 and ends at 110.
    const double range = zoom > 1e-7 ? zoom * (5 - a) : -(zoom * (175 - a));
    // Progress at or past the end snaps to 1, so the full change is held afterwards.
    const double c = pr.p > 0.9999999 ? 1.0 : pr.p;
    const double e = calcEaseInEaseOut(intAtZero(_speed), c);
    const double a2 = a + range * e;
    KWPtr<QVSceneCamera> rc = _camera->cameraAtTime(pr.sceneTime);
    if (!rc)
        return input;
    switch (rc->getCameraModel()) {
    case kCameraModelViewpoint:
        return index == kAngleOfViewIndex ? a2 : input;
    case kCameraModelFrame: {
        if (index == kAngleOfViewIndex)
            return a2;
        const KWVector2<double> fb = rc->getFilmback();
        const double r = rc->getPixelAspectRatio();
        const double s = rc->getScale();
        const double f0 = VxCamera::computeFocalDistance(a, r, s, fb.x, fb.y);
        const double f1 = VxCamera::computeFocalDistance(a2, r, s, fb.x, fb.y);
        // The eye lies one focal distance from the position along the rotated Z axis. If the
        // distance grows from 1000 to 1500 with no rotation, m is (0, 0, 500) and Z drops by 500,
        // leaving the eye in place. The X part is also divided by the pixel aspect ratio.
        const KWVector3<double> m = rotate(getRotationBeforeThisAsQuat(_camera, t), KWVector3<double>(0, 0, f1 - f0));
        switch (index) {
        case 0:
            return v[0] - m.x / r;
        case 1:
            return v[1] - m.y;
        case 2:
            return v[2] - m.z;
        default:
            return input;
        }
    }
    default:
        return input;
    }
}
