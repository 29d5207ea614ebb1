/*
 * Lets the user move, turn and scale 3-D nodes by dragging on small buttons. The button base class
 * handles the mouse: it reads the modifier keys, measures the pointer's move from a start point
 * and hands it to the dragged override, which converts points to channel steps and writes to the
 * controller's nodes. The return value of dragged decides whether the start point follows the
 * pointer, and so whether a button works with increments or totals. The controller builds the
 * view, supplies the axes and the viewer's camera, and enables the buttons from the channel flags.
 */
#include <Talvex/UI/QVTransform3DHUDController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxCamera.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale3D.h>

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <runtime/NotificationCenter.h>

#include <ui/Event.h>
#include <ui/View.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

/// The fine step and the normal step of a channel, from the fourth and
/// fifth numbers of its information record: the fine step as it stands, and
/// one displayed unit (the fifth number is the display scale: a degree of a
/// rotation kept in radians, a percent of a scale).
void stepsOf(const QVChannel& channel, double& fourth, double& fifth)
{
    const QVChannelInfo* info = channel.getInfo();
    // Without an information record the steps are 0.1 and 1. The second result is the reciprocal
    // of the display scale: a scale of 100 gives 0.01, and a zero scale gives 1 instead of a
    // division by zero.
    fourth = info ? info->getFineStep() : 0.1;
    const double scale = info ? info->getDisplayScale() : 1;
    fifth = scale != 0 ? 1 / scale : 1;
}

} // namespace

// --- The arithmetic --------------------------------------------------------------------------

KWVector3<double> QVTransform3DHUDMath::rotateVector(const KWQuat<double>& q, const KWVector3<double>& v)
{
    // For a quarter turn about Z, w and z are both √½: the first two terms vanish for (1, 0, 0)
    // and the cross product gives (0, 1, 0). A zero quaternion leaves the vector as it is.
    const KWVector3<double> u(q.x, q.y, q.z);
    const double n = q.norm2();
    const KWVector3<double> r = v * (2 * q.w * q.w - 1) + u * (2 * u.dot(v)) + u.cross(v) * (2 * q.w);
    return n == 0 ? v : r / n;
}

KWQuat<double> QVTransform3DHUDMath::inverse(const KWQuat<double>& q)
{
    const double n = q.norm2();
    if (n == 0)
        return q;
    const KWQuat<double> c = q.conjugate();
    return KWQuat<double>(c.w / n, c.x / n, c.y / n, c.z / n);
}

// Turns a two-way drag into one signed distance. The first move past 5 points on either axis
// settles which axis gives the sign, x on a tie. That choice is kept in the two flags, so the
// caller must clear started at each press.
int QVTransform3DHUDMath::zDragDistance(double dx, double dy, bool& started, bool& signFollowsY)
{
    if (!started) {
        if (std::fabs(dx) <= 5 && std::fabs(dy) <= 5)
            return 0;
        started = true;
        signFollowsY = std::fabs(dy) > std::fabs(dx);
    }
    // The length is rounded to whole points and the sign added after: (6, 8) gives 10, and (8,
    // -6), led by x to the right, gives -10.
    int d = static_cast<int>(std::floor(std::sqrt(dx * dx + dy * dy) + 0.5 + 1e-7));
    if ((signFollowsY && dy < 0) || (!signFollowsY && dx > 0))
        d = -d;
    return d;
}

void QVTransform3DHUDMath::constrain(double& a, double& b, std::uint32_t& axis, std::uint32_t firstAxis,
                                     std::uint32_t secondAxis)
{
    // The first unequal pair fixes the axis, which holds until the caller puts 0 back, so a drag
    // cannot hop between axes. With (6, -2) and axes 1 and 3, axis becomes 1 and b is zeroed; with
    // (4, 4) nothing is chosen and both values pass.
    if (axis == 0 && std::fabs(a) != std::fabs(b))
        axis = std::fabs(a) > std::fabs(b) ? firstAxis : secondAxis;
    if (axis == firstAxis)
        b = 0;
    else if (axis == secondAxis)
        a = 0;
}

KWQuat<double> QVTransform3DHUDMath::rotate(int axes, const KWQuat<double>& T, const KWQuat<double>& P,
                                            const KWQuat<double>& q, const KWQuat<double>& camera)
{
    // T is the whole turn since the press and P the whole turn at the previous event. Taking P out
    // before putting T in applies just the difference: totals of 10 and then 15 degrees about one
    // axis add 5. While the axes stay the same the steps cancel, leaving the rotation at the press
    // combined with the last T.
    const KWQuat<double> Pinv = inverse(P);
    switch (axes) {
    case 0: return T * Pinv * q;
    case 1: return q * Pinv * T;
    default: return q * (camera * Pinv * T * inverse(camera));
    }
}

bool QVTransform3DHUDMath::dolly(const KWVector3<double>& P, const KWVector3<double>& D,
                                 const QVTransform3DHUDCamera& camera, double& ratio, KWVector3<double>& newPosition)
{
    const KWQuat<double> cinv = inverse(camera.rotation);
    // e is the node seen from the camera, in the camera's own axes, so e.z is its depth; e2 is the
    // same after the move.
    const KWVector3<double> e = rotateVector(cinv, P - camera.centreOfProjection);
    const KWVector3<double> e2 = e + rotateVector(cinv, D);
    // A node in the camera's plane, or a move through the camera, has no
    // scale that keeps its size: the move is a plain one then.
    if (std::fabs(e.z) <= 1e-7 || std::fabs(e2.z) <= 1e-7 || (e.z > 0) != (e2.z > 0))
        return false;
    // Apparent size goes with scale over depth, so scaling by the ratio of depths keeps it: from
    // -100 to -80 the ratio is 0.8. On a false return neither output is written.
    ratio = e2.z / e.z;
    newPosition = camera.centreOfProjection + rotateVector(camera.rotation, e2);
    return true;
}

// --- The buttons -----------------------------------------------------------------------------

QVTransform3DHUDButton::QVTransform3DHUDButton(const ui::Rect& frame) : WGButton(frame) { setBordered(false); }

QVTransform3DHUDButton::~QVTransform3DHUDButton() = default;

void QVTransform3DHUDButton::setDefaultImage(const std::string& name)
{
    _defaultImage = name;
    _shownImage = name;
    setImage(KWImageForResource(name));
}

void QVTransform3DHUDButton::swapImages()
{
    // The state is told by image name alone. A button whose alternate image has the default's name
    // is never seen as swapped, so each call takes the second branch and clears the constraint
    // again.
    if (_shownImage != _defaultImage) {
        _shownImage = _defaultImage;
        _shownPressedImage = _pressedImage;
    } else {
        _shownImage = _altImage;
        _shownPressedImage = _altPressedImage;
        _constrainAxis = 0;
        _setConstrain = false;
    }
    setImage(KWImageForResource(_shownImage));
}

void QVTransform3DHUDButton::checkModifiers(const ui::Event& e)
{
    // Read on the press and again while dragging, so keys may change in mid-drag. Shift and Option
    // together cancel everything, the command key's constraint included, and the drag runs at the
    // normal step.
    _setFine = (e.modifierFlags & ui::kOptionKeyMask) != 0;
    _setConstrain = (e.modifierFlags & ui::kCommandKeyMask) != 0;
    _setCoarse = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    if (_setCoarse && _setFine) {
        _setFine = _setConstrain = _setCoarse = false;
        _constrainAxis = 0;
    }
}

void QVTransform3DHUDButton::mouseDown(const ui::Event& e)
{
    if (!isEnabled())
        return;
    if (QVHUDManager* manager = QVHUDManager::instance())
        manager->setIsMouseDown(true);
    _startPoint = convertFromWindow(e.locationInWindow);
    checkModifiers(e);
    _isSettingTransform = true;
    _constrainAxis = 0;
    if (_controller && !_controller->nodeList().empty())
        if (QVDocument* document = _controller->document())
            document->startCaptureModifiedChannels(KWString(QVLocalizedUTF8("Transform 3D HUD Undo Change")));
    setState(1);
    pressed();
}

void QVTransform3DHUDButton::mouseDragged(const ui::Event& e)
{
    if (!isEnabled())
        return;
    if (!_isSettingTransform) {
        WGButton::mouseDragged(e);
        return;
    }
    checkModifiers(e);
    const ui::Point p = convertFromWindow(e.locationInWindow);
    // A true result moves the start point, so the next call gets just the new part of the move;
    // false keeps it, and the next call gets the whole distance. Moves of 3 and then 4 points
    // arrive as 3 and 4, or as 3 and 7.
    if (dragged(p.x - _startPoint.x, p.y - _startPoint.y))
        _startPoint = p;
    if (_controller && _controller->document())
        _controller->document()->postNotification(4);
}

void QVTransform3DHUDButton::mouseUp(const ui::Event& e)
{
    if (!isEnabled())
        return;
    if (QVHUDManager* manager = QVHUDManager::instance())
        manager->setIsMouseDown(false);
    if (!_isSettingTransform) {
        WGButton::mouseUp(e);
        return;
    }
    _isSettingTransform = false;
    _setCoarse = _setFine = _setConstrain = false;
    _constrainAxis = 0;
    if (_controller)
        if (QVDocument* document = _controller->document()) {
            document->endCaptureModifiedChannels();
            document->postNotification(8);
        }
    setState(0);
    // The hook runs after the capture has ended, so channel changes made in it would fall outside
    // that capture.
    released();
}

namespace {

/// The move step of the first node's Z position channel.
double moveStep(QVTransformNode* node, bool fine, bool coarse)
{
    // Callers pass the first node, which sets the step for the whole selection. With a fine step
    // of 0.1 and a display scale of 1, a point is worth 0.5 fine, 1 normal and 4 coarse.
    double fourth = 0, fifth = 0;
    stepsOf(node->getPositionChannel().getZ(), fourth, fifth);
    if (fine)
        return 5 * fourth;
    return coarse ? 4 * fifth : fifth;
}

/// D in the axes chosen; false when the view's axes have no camera.
bool inAxes(QVTransform3DHUDController& controller, QVTransformNode* node, const KWVector3<double>& d,
            const CMTime& t, KWVector3<double>& out)
{
    (void)t;
    switch (controller.getAxes()) {
    case 0:
        out = QVTransform3DHUDMath::rotateVector(node->getRotationChannel().getValueAsQuatd(CMTime{}), d);
        return true;
    case 2: {
        QVTransform3DHUDCamera camera;
        // out stays unwritten here, so callers must test the result and leave the node where it
        // is.
        if (!controller.viewerCamera(camera))
            return false;
        out = QVTransform3DHUDMath::rotateVector(camera.rotation, d);
        return true;
    }
    default: out = d; return true;
    }
}

CMTime timeOf(QVTransformNode* node)
{
    QVScene* scene = node->getScene();
    return scene ? scene->getCurrentTime() : CMTime{};
}

void moveBy(QVTransform3DHUDController& controller, const KWVector3<double>& offset)
{
    // The offset is turned separately for each node, so in local axes nodes with different
    // rotations move in different directions.
    for (QVTransformNode* node : controller.nodeList()) {
        const CMTime t = timeOf(node);
        KWVector3<double> d;
        if (inAxes(controller, node, offset, t, d))
            node->offsetTranslation(d.x, d.y, d.z, t, true);
    }
}

} // namespace

bool QVXYTranslate3DHUDButton::dragged(double dx, double dy)
{
    if (!_controller || _controller->nodeList().empty())
        return true;
    // View y grows downward, so dy is negated to make an upward drag raise Y. Because true is
    // returned below, u and v are the move since the last event.
    double u = dx, v = -dy;
    if (_setConstrain)
        QVTransform3DHUDMath::constrain(u, v, _constrainAxis, 1, 2);
    const double s = moveStep(_controller->nodeList().front(), _setFine, _setCoarse);
    moveBy(*_controller, KWVector3<double>(u * s, v * s, 0));
    return true;
}

bool QVXZTranslate3DHUDButton::dragged(double dx, double dy)
{
    if (!_controller || _controller->nodeList().empty())
        return true;
    // Here dy keeps its sign, so a downward drag increases Z. Axis numbers 1 and 3 stand for X and
    // Z.
    double u = dx, w = dy;
    if (_setConstrain)
        QVTransform3DHUDMath::constrain(u, w, _constrainAxis, 1, 3);
    const double s = moveStep(_controller->nodeList().front(), _setFine, _setCoarse);
    moveBy(*_controller, KWVector3<double>(u * s, 0, w * s));
    return true;
}

void QVZTranslate3DHUDButton::pressed()
{
    _draggingSignFollowsY = false;
    _startedDragging = false;
}

bool QVZTranslate3DHUDButton::dragged(double dx, double dy)
{
    if (!_controller || _controller->nodeList().empty())
        return true;
    const bool wasStarted = _startedDragging;
    const int d = QVTransform3DHUDMath::zDragDistance(dx, dy, _startedDragging, _draggingSignFollowsY);
    // Small moves add up from the press: totals of 3 and then 6 points leave the zone on the
    // second event, with the full 6 counted.
    if (!wasStarted && !_startedDragging)
        return false; // the dead zone: the start point stays
    const double delta = d * moveStep(_controller->nodeList().front(), _setFine, _setCoarse);
    QVTransform3DHUDCamera camera;
    const bool haveCamera = _controller->viewerCamera(camera);
    // The scale is compensated only with the command key, a viewer camera and an angle of view
    // that is not practically zero; otherwise the drag is a plain move along Z.
    const bool dollyMode = _setConstrain && haveCamera && std::fabs(camera.angleOfView) >= 1e-7;
    for (QVTransformNode* node : _controller->nodeList()) {
        const CMTime t = timeOf(node);
        KWVector3<double> D;
        if (!inAxes(*_controller, node, KWVector3<double>(0, 0, delta), t, D))
            continue;
        double ratio = 1;
        KWVector3<double> moved;
        const KWVector3<double> P(node->getPositionChannel().getX().getValueAsDouble(t),
                                  node->getPositionChannel().getY().getValueAsDouble(t),
                                  node->getPositionChannel().getZ().getValueAsDouble(t));
        // Both branches move the node by D; this one also multiplies its scale by the depth ratio.
        // When dolly refuses, the plain move still takes place.
        if (dollyMode && QVTransform3DHUDMath::dolly(P, D, camera, ratio, moved)) {
            KWVector3<double> scale;
            node->getScale(scale, QVRenderState(), false);
            node->setScale(scale.x * ratio, scale.y * ratio, scale.z * ratio, t);
            node->getPositionChannel().getX().setValue(t, moved.x, true);
            node->getPositionChannel().getY().setValue(t, moved.y, true);
            node->getPositionChannel().getZ().setValue(t, moved.z, true);
        } else {
            node->offsetTranslation(D.x, D.y, D.z, t, true);
        }
    }
    return true;
}

// _storedRot holds the angles applied up to the previous event. Starting at zero makes P a null
// turn on the first drag, so nothing from an earlier press is undone.
void QVRotate3DHUDButton::pressed() { _storedRot.assign(3, 0.0); }

void QVRotate3DHUDButton::released() { _storedRot.clear(); }

bool QVRotate3DHUDButton::dragged(double dx, double dy)
{
    if (!_controller || _controller->nodeList().empty())
        return false;
    // Vertical movement turns about X and horizontal about Y. With the command key only Z turns,
    // by the larger movement, up and right being positive: (3, -8) gives 8, and a tie takes dx.
    double ax = dy, ay = dx, az = 0;
    if (_setConstrain) {
        ax = ay = 0;
        az = std::fabs(dx) < std::fabs(dy) ? -dy : dx;
    }
    double fourth = 0, fifth = 0;
    stepsOf(_controller->nodeList().front()->getRotationChannel().getX(), fourth, fifth);
    // The step multiplies the total since the press, not the last increment. Pressing Shift in
    // mid-drag therefore turns a 20 degree total into 200 at the next event, and letting go takes
    // it back.
    const double s = _setFine ? fourth : (_setCoarse ? 10 * fifth : fifth);
    ax *= s;
    ay *= s;
    az *= s;
    if (_storedRot.size() != 3)
        _storedRot.assign(3, 0.0);
    KWQuat<double> T, P;
    // Both turns must use the same rotation order, or P would not match the T of the event before.
    T.setEulerAngles(ax, ay, az, static_cast<RotationOrder>(4));
    P.setEulerAngles(_storedRot[0], _storedRot[1], _storedRot[2], static_cast<RotationOrder>(4));
    KWQuat<double> camera;
    QVTransform3DHUDCamera viewer;
    const int axes = _controller->getAxes();
    const bool haveCamera = _controller->viewerCamera(viewer);
    if (haveCamera)
        camera = viewer.rotation;
    for (QVTransformNode* node : _controller->nodeList()) {
        if (axes == 2 && !haveCamera)
            continue;
        const CMTime t = timeOf(node);
        const KWQuat<double> q = node->getRotationChannel().getValueAsQuatd(t);
        node->getRotationChannel().setValueAsQuatd(t, QVTransform3DHUDMath::rotate(axes, T, P, q, camera), true);
    }
    // Stored after the loop, since the nodes all need the same previous angles.
    _storedRot = {ax, ay, az};
    return false; // the rotation works with totals since the press
}

bool QVScale3DHUDButton::dragged(double dx, double dy)
{
    if (!_controller || _controller->nodeList().empty())
        return true;
    double u = dx, v = -dy;
    if (_setConstrain)
        QVTransform3DHUDMath::constrain(u, v, _constrainAxis, 1, 2);
    else
        _constrainAxis = 0;
    // Ten points make one step. Without a constraint the larger movement drives all three scales:
    // 30 right and 10 up gives 3 steps, which adds 0.03 to each when a step is 0.01. The amounts
    // are added, not multiplied, so unequal scales do not keep their proportions.
    const double a = u / 10, b = v / 10;
    double cx, cy, cz;
    if (!_setConstrain) {
        cx = cy = cz = std::fabs(a) < std::fabs(b) ? b : a;
    } else {
        cx = a;
        cy = b;
        cz = 0;
    }
    double fourth = 0, fifth = 0;
    stepsOf(_controller->nodeList().front()->getScaleChannel().getZ(), fourth, fifth);
    const double s = _setFine ? 5 * fourth : (_setCoarse ? 10 * fifth : fifth);
    for (QVTransformNode* node : _controller->nodeList()) {
        const CMTime t = timeOf(node);
        QVChannelScale3D& scale = node->getScaleChannel();
        node->setScale(scale.getX().getValueAsDouble(t) + cx * s, scale.getY().getValueAsDouble(t) + cy * s,
                       scale.getZ().getValueAsDouble(t) + cz * s, t);
    }
    return true;
}

// --- The controller --------------------------------------------------------------------------

QVTransform3DHUDController::QVTransform3DHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVHUDController(objects)
{
    // The cast yields null for other kinds of object, which are left out. The list may end up
    // empty, and the buttons test for that.
    for (QVObjectManipulator* object : objects)
        if (auto* node = dynamic_cast<QVTransformNode*>(object))
            _pTNodes.push_back(node);
    // The callback holds this, so the token is kept and the observer removed in the destructor;
    // otherwise a later notification would reach a dead controller.
    _oscToken = rt::NotificationCenter::defaultCenter().addObserver(
        kTransformOSCFlagsChangedNotification, nullptr, [this](const rt::Notification&) { transformOSCFlagsChanged(); });
    // The document is observed while the view is installed (the base).
}

QVTransform3DHUDController::~QVTransform3DHUDController()
{
    rt::NotificationCenter::defaultCenter().removeObserver(_oscToken);
}

std::shared_ptr<ui::View> QVTransform3DHUDController::loadView()
{
    // Five buttons of 36 × 36 points in three groups, their labels above,
    // the axes pop-up and the two instruction lines under them.
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 260, 96));
    auto label = [&](double x, double w, const char* text) {
        auto field = std::make_shared<WGTextField>(ui::Rect(x, 0, w, 14));
        field->setEditable(false);
        field->setStringValue(text);
        view->addSubview(field);
        return field;
    };
    _positionText = label(4, 116, QVLocalizedUTF8("Transform 3D HUD Position").c_str());
    _rotationText = label(124, 60, QVLocalizedUTF8("Transform 3D HUD Rotation").c_str());
    _scaleText = label(196, 60, QVLocalizedUTF8("Transform 3D HUD Scale").c_str());
    struct Images {
        const char *normal, *alt, *pressed, *altPressed;
    };
    auto place = [&](QVTransform3DHUDButton& button, double x, const Images& images) {
        button.setFrame(ui::Rect(x, 16, 36, 36));
        button.setController(this);
        button.setDefaultImage(images.normal);
        button.setPressedImage(images.pressed);
        button.setAltActionImage(images.alt);
        button.setAltPressedImage(images.altPressed);
    };
    _xyTransButton = std::make_shared<QVXYTranslate3DHUDButton>();
    _xzTransButton = std::make_shared<QVXZTranslate3DHUDButton>();
    _zTransButton = std::make_shared<QVZTranslate3DHUDButton>();
    _rotButton = std::make_shared<QVRotate3DHUDButton>();
    _scaleButton = std::make_shared<QVScale3DHUDButton>();
    // The two plane moves and the scale use one picture for both states, so a swap shows no
    // change. Z and rotation have a second one, because the command key gives them a different
    // task.
    place(*_xyTransButton, 4,
          {"M_HUD_3DTransformScrubber-MoveXY_Normal", "M_HUD_3DTransformScrubber-MoveXY_Normal",
           "M_HUD_3DTransformScrubber-MoveXY_Pressed", "M_HUD_3DTransformScrubber-MoveXY_Pressed"});
    place(*_xzTransButton, 44,
          {"M_HUD_3DTransformScrubber-MoveXZ_Normal", "M_HUD_3DTransformScrubber-MoveXZ_Normal",
           "M_HUD_3DTransformScrubber-MoveXZ_Pressed", "M_HUD_3DTransformScrubber-MoveXZ_Pressed"});
    place(*_zTransButton, 84,
          {"M_HUD_3DTransformScrubber-MoveZ_Normal", "M_HUD_3DTransformScrubber-MoveZAndScale_Normal",
           "M_HUD_3DTransformScrubber-MoveZ_Pressed", "M_HUD_3DTransformScrubber-MoveZAndScale_Pressed"});
    place(*_rotButton, 136,
          {"M_HUD_3DTransformScrubber-RotateXY_Normal", "M_HUD_3DTransformScrubber-RotateZ_Normal",
           "M_HUD_3DTransformScrubber-RotateXY_Pressed", "M_HUD_3DTransformScrubber-RotateZ_Pressed"});
    place(*_scaleButton, 208,
          {"M_HUD_3DTransformScrubber-ScaleXY_Normal", "M_HUD_3DTransformScrubber-ScaleXY_Normal",
           "M_HUD_3DTransformScrubber-ScaleXY_Pressed", "M_HUD_3DTransformScrubber-ScaleXY_Pressed"});
    for (const std::shared_ptr<ui::View>& b : std::vector<std::shared_ptr<ui::View>>{
             _xyTransButton, _xzTransButton, _zTransButton, _rotButton, _scaleButton})
        view->addSubview(b);
    _axesPopUp = std::make_shared<WGPopUpButton>(ui::Rect(4, 54, 140, 18));
    // The order of the items is the number getAxes returns and changeAxes stores: 0 local, 1
    // world, 2 view.
    _axesPopUp->addItemWithTitle(QVLocalizedUTF8("Transform 3D HUD Axes Local"));
    _axesPopUp->addItemWithTitle(QVLocalizedUTF8("Transform 3D HUD Axes World"));
    _axesPopUp->addItemWithTitle(QVLocalizedUTF8("Transform 3D HUD Axes View"));
    // Selected before the action is set, so showing the stored choice cannot write it back.
    _axesPopUp->selectItemAtIndex(getAxes());
    _axesPopUp->setAction([this](WGPopUpButton& sender) { changeAxes(sender.indexOfSelectedItem()); });
    view->addSubview(_axesPopUp);
    _instr1Text = label(4, 252, "");
    _instr1Text->setFrame(ui::Rect(4, 74, 252, 11));
    _instr1Text->setStringValue(QVLocalizedUTF8("Transform 3D HUD Instructions 1"));
    _instr2Text = label(4, 252, "");
    _instr2Text->setFrame(ui::Rect(4, 85, 252, 11));
    _instr2Text->setStringValue(QVLocalizedUTF8("Transform 3D HUD Instructions 2"));
    encloseInCenteringView();
    updateEnableState();
    return view;
}

bool QVTransform3DHUDController::anyHiddenOrDisabled(int which) const
{
    for (QVTransformNode* node : _pTNodes) {
        const QVChannelBase* channel = nullptr;
        switch (which) {
        case 0: channel = &node->getTransformFolder(); break;
        case 1: channel = &node->getPositionChannel(); break;
        case 2: channel = &node->getRotationChannel(); break;
        default: channel = &node->getScaleChannel(); break;
        }
        // Either bit on a single node is enough, so one such node turns the control off for the
        // whole selection. An empty list gives false.
        if (channel->getFlags() & (0x2 | 0x8000))
            return true;
    }
    return false;
}

bool QVTransform3DHUDController::isTransformationHiddenOrDisabled() const { return anyHiddenOrDisabled(0); }
bool QVTransform3DHUDController::isTranslateHiddenOrDisabled() const { return anyHiddenOrDisabled(1); }
bool QVTransform3DHUDController::isRotateHiddenOrDisabled() const { return anyHiddenOrDisabled(2); }
bool QVTransform3DHUDController::isScaleHiddenOrDisabled() const { return anyHiddenOrDisabled(3); }

void QVTransform3DHUDController::updateEnableState()
{
    // Before loadView has run there are no buttons; it makes them together, so testing one is
    // enough.
    if (!_xyTransButton)
        return;
    // The folder's flags override the three channels. With just one node's rotation channel
    // disabled, the rotation button and label go off while move and scale stay on.
    const bool transform = !isTransformationHiddenOrDisabled();
    const bool move = transform && !isTranslateHiddenOrDisabled();
    const bool turn = transform && !isRotateHiddenOrDisabled();
    const bool scale = transform && !isScaleHiddenOrDisabled();
    _xyTransButton->setEnabled(move);
    _xzTransButton->setEnabled(move);
    _zTransButton->setEnabled(move);
    _positionText->setEnabled(move);
    _rotButton->setEnabled(turn);
    _rotationText->setEnabled(turn);
    _scaleButton->setEnabled(scale);
    _scaleText->setEnabled(scale);
}

void QVTransform3DHUDController::notify(std::uint32_t flags)
{
    if ((flags & 0x8088) && _pDocument && _pDocument->getNotificationManager()) {
        QVNotificationManager& manager = *_pDocument->getNotificationManager();
        bool modified = false;
        for (QVTransformNode* node : _pTNodes)
            modified = modified || manager.wasChannelModified(&node->getTransformFolder()) ||
                       manager.wasChannelModified(&node->getPositionChannel()) ||
                       manager.wasChannelModified(&node->getRotationChannel()) ||
                       manager.wasChannelModified(&node->getScaleChannel());
        if (modified)
            updateEnableState();
    }
    QVHUDController::notify(flags);
}

int QVTransform3DHUDController::getAxes() const
{
    // Read from the preferences on each call, so a change takes effect at the next drag event.
    // Without a preference manager the axes are local.
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    return preferences ? static_cast<int>(preferences->getTransformScope()) : 0;
}

void QVTransform3DHUDController::changeAxes(int index)
{
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
        preferences->setTransformScope(static_cast<unsigned>(index));
    // One document is told, that of the first node; with no nodes, scene or document the
    // preference is still stored.
    if (!_pTNodes.empty())
        if (QVScene* scene = _pTNodes.front()->getScene(); scene && scene->getDocument())
            scene->getDocument()->postNotification(4);
}

void QVTransform3DHUDController::transformOSCFlagsChanged()
{
    // Swapping is a toggle, so the picture depends on one call for each change of state. The
    // pointers are null until loadView has made the buttons.
    for (QVTransform3DHUDButton* button : std::vector<QVTransform3DHUDButton*>{
             _zTransButton.get(), _xyTransButton.get(), _xzTransButton.get(), _rotButton.get(), _scaleButton.get()})
        if (button)
            button->swapImages();
}

bool QVTransform3DHUDController::viewerCamera(QVTransform3DHUDCamera& camera) const
{
    // A provider that is set has the final word: its false is returned without trying the windows.
    if (_cameraProvider)
        return _cameraProvider(camera);
    QVObjCDocument* objc = _pDocument ? _pDocument->getObjCDocument() : nullptr;
    if (!objc)
        return false;
    // The first window with an active view that has a camera wins. If none has one, camera is left
    // as the caller passed it.
    for (QVProjectWindowController* controller : QVProjectWindowController::controllersOfDocument(objc)) {
        QVCanvasModule* canvas = controller->mainCanvasModule();
        QVGLViewer* viewer = canvas ? canvas->activeView() : nullptr;
        const VxCamera* vx = viewer ? viewer->getCamera() : nullptr;
        if (!vx)
            continue;
        camera.centreOfProjection = vx->getCenterOfProjection();
        vx->getRotation(&camera.rotation);
        camera.angleOfView = vx->getAngleOfView();
        return true;
    }
    return false;
}
