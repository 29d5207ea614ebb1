/*
 * Moves and turns the view's camera from mouse drags and, for walking, from held arrow keys. The
 * base class brackets a drag: mouseDown() hides the cursor and opens the undo step, mouseUp()
 * closes it and gives the cursor back. The four tools supply the drag action, and three of them a
 * reset as well, which reset() wraps in undo of its own. The camera is looked up anew for each
 * action and may be null. Moves are worked out in the camera's own frame and rotated into the
 * world before they are added to its translation.
 */
#include <Talvex/Viewer/Tools/QVCameraTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVOrthoCamera.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxSimpleCamera.h>

#include <runtime/MainLoop.h>
#include <ui/Event.h>

#include <cmath>
#include <numbers>
#include <string>

QV_REGISTER_CANVAS_CLASS(QVOrbitCameraTool);
QV_REGISTER_CANVAS_CLASS(QVDollyCameraTool);
QV_REGISTER_CANVAS_CLASS(QVPanCameraTool);
QV_REGISTER_CANVAS_CLASS(QVWalkCameraTool);

namespace {

bool isRightDrag(const ui::Event& e) { return e.type == ui::EventType::rightMouseDragged; }

// Rotating there and back leaves rounding noise, which would otherwise show up as tiny
// translations instead of 0.
double clearTiny(double v) { return std::abs(v) < QVCameraTool::kResetThreshold ? 0.0 : v; }

} // namespace

// ---- QVCameraTool ----

QVCameraTool::QVCameraTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                           QVChannelBase* channel)
    : QVTool(host, view, object, channel)
{
}

QVCameraTool::~QVCameraTool() = default;

KWUUID QVCameraTool::getClassID() const { return KWUUID(); }
const char* QVCameraTool::toolUndoString() const { return "No Name Action"; }
void QVCameraTool::performReset() {}

// Computes q · v · conjugate(q) divided by the squared norm, so q need not have unit length: q =
// (2, 0, 0, 0) gives 4v / 4 = v. A zero quaternion would divide by zero, so v comes back
// unchanged.
KWVector3<double> QVCameraTool::rotate(const KWQuat<double>& q, const KWVector3<double>& v)
{
    const double n = q.norm2();
    if (n == 0.0)
        return v;
    const KWQuat<double> r = q * KWQuat<double>(0.0, v.x, v.y, v.z) * q.conjugate();
    return KWVector3<double>(r.x / n, r.y / n, r.z / n);
}

// Option is tested first and so wins over Shift. In a right-button drag Option is ignored, and the
// factor is the coarse one with Shift or 1 without.
double QVCameraTool::speedFactor(const ui::Event& e)
{
    if ((e.modifierFlags & ui::kOptionKeyMask) && !isRightDrag(e))
        return kFineFactor;
    if (e.modifierFlags & ui::kShiftKeyMask)
        return kCoarseFactor;
    return 1.0;
}

VxCamera* QVCameraTool::camera() const
{
    // The view's camera now: a scene camera follows the scene's active
    // camera at the current time. The viewer state holds it.
    QVGLViewer* v = viewer();
    // The qualified call goes straight to the base viewer's getCamera() without virtual dispatch.
    // Only a plain pointer is handed out, so callers should ask again for each action and not
    // store it.
    return v ? v->QVGLViewerBase::getCamera().get() : nullptr;
}

bool QVCameraTool::isSimpleCamera() const { return dynamic_cast<VxSimpleCamera*>(camera()) != nullptr; }

// There are two ways to undo. A VxSimpleCamera is handled by the viewer, which needs a document
// and a viewer state; for other cameras the host captures the channels modified until stopUndo().
void QVCameraTool::startUndo()
{
    QVGLViewer* v = viewer();
    if (!v)
        return;
    const KWString name = QVLocalizedString(KWString(toolUndoString()));
    if (isSimpleCamera()) {
        if (v->getDocument() && v->getViewerState())
            v->beginCameraAction(name);
    } else if (_delegate) {
        _delegate->startCaptureModifiedChannels(name);
    }
}

// Only the capture route has an end to match; the viewer's camera action gets no closing call.
void QVCameraTool::stopUndo()
{
    if (!isSimpleCamera() && _delegate)
        _delegate->endCaptureModifiedChannels();
}

void QVCameraTool::mouseDown(const ui::Event& e)
{
    // The pointer stands still while the mouse turns the camera.
    if (QVGLViewer* v = viewer())
        v->hideAndDetachCursor();
    // Undo must be opened before the first drag changes the camera, or the old position would not
    // be part of it.
    startUndo();
    if (VxCamera* c = camera()) {
        KWVector3<double> t;
        c->getTranslation(&t);
        _startCameraX = t.x;
        _startCameraY = t.y;
        _startCameraZ = t.z;
    }
    QVTool::mouseDown(e);
}

void QVCameraTool::mouseUp(const ui::Event& e)
{
    // Closed before the base class handles the release; the cursor returns last, undoing
    // mouseDown() in reverse.
    stopUndo();
    QVTool::mouseUp(e);
    if (QVGLViewer* v = viewer())
        v->showAndReattachCursor();
}

// Unlike startUndo(), this opens the host's capture for every kind of camera, and a simple camera
// gets the viewer's action on top. Both are open before performReset() changes anything, and the
// host hears of the finished change only after the capture is closed.
void QVCameraTool::reset()
{
    const KWString name = QVLocalizedString(KWString(toolUndoString()));
    if (_delegate)
        _delegate->startCaptureModifiedChannels(name);
    if (QVGLViewer* v = viewer()) {
        // A viewer camera is put back under a snapshot of its own.
        if (isSimpleCamera() && v->getDocument() && v->getViewerState())
            v->beginCameraAction(name);
        performReset();
        v->postRedisplay(true);
    }
    if (_delegate) {
        _delegate->endCaptureModifiedChannels();
        _delegate->notifyChangeDone();
    }
}

// Clears chosen components of the translation along the camera's axes rather than the world's. For
// a camera turned 90° about y at (5, 0, 3), the own-frame translation is (-3, 0, 5); dropping z
// leaves (-3, 0, 0), which is (0, 0, 3) in the world.
void QVCameraTool::resetTranslationKeeping(bool keepX, bool keepY, bool keepZ)
{
    VxCamera* c = camera();
    if (!c)
        return;
    KWVector3<double> t;
    c->getTranslation(&t);
    KWQuat<double> q;
    c->getRotation(&q);
    // The translation in the camera's own frame (the inverse rotation),
    // cut, and back into the world.
    KWVector3<double> u = rotate(q.conjugate(), t);
    if (!keepX)
        u.x = 0.0;
    if (!keepY)
        u.y = 0.0;
    if (!keepZ)
        u.z = 0.0;
    const KWVector3<double> back = rotate(q, u);
    c->setTranslation(KWVector3<double>(clearTiny(back.x), clearTiny(back.y), clearTiny(back.z)));
}

// ---- orbit ----

QVOrbitCameraTool::~QVOrbitCameraTool() = default;
KWUUID QVOrbitCameraTool::getClassID() const { return QVToolClassID("QVOrbitCameraTool"); }
std::string QVOrbitCameraTool::getName() const { return QVLocalizedString(KWString("Orbit Camera Tool Name")).toUTF8(); }
std::string QVOrbitCameraTool::getTooltip() const
{
    return QVLocalizedString(KWString("Orbit Camera Tool Tooltip")).toUTF8();
}
const char* QVOrbitCameraTool::toolUndoString() const { return "On Screen Control Camera Orbit"; }

bool QVOrbitCameraTool::rotationFor(const ui::Event& e, KWVector3<double>& rotation)
{
    VxCamera* c = camera();
    if (!c)
        return false;
    // A scene camera never counts as orthographic here, even at an angle of view of 0.
    const bool orthographic = !dynamic_cast<QVSceneCamera*>(c) && c->getAngleOfView() == 0.0;
    if (orthographic) {
        const double dx = std::trunc(getDeltaX(e)), dy = std::trunc(getDeltaY(e));
        // A flat view can only roll, so the larger of the two whole-number deltas drives it: -7.6
        // and 3.2 become -7 and 3, and the roll follows -7. On a tie the vertical delta is used.
        const double roll = (std::abs(dx) > std::abs(dy) ? dx : dy) * kAnglePerUnit;
        rotation = KWVector3<double>(0.0, 0.0, roll);
    } else {
        // Vertical movement turns about x and horizontal movement, negated, about y.
        rotation = KWVector3<double>(getDeltaY(e) * kAnglePerUnit, -getDeltaX(e) * kAnglePerUnit, 0.0);
    }
    rotation *= speedFactor(e);
    return true;
}

bool QVOrbitCameraTool::performMouseDragAction(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    KWVector3<double> rotation;
    if (!v || !rotationFor(e, rotation))
        return false;
    // Called before the camera changes, since renders under way still use the old view.
    v->abortRenders();
    QVRenderState* state = v->renderState();
    v->orbit(rotation, state ? *state : QVRenderState());
    return true;
}

void QVOrbitCameraTool::performReset()
{
    VxCamera* c = camera();
    if (!c)
        return;
    // An orthographic view has a rotation of its own to return to, which need not be zero.
    if (auto* ortho = dynamic_cast<QVOrthoCamera*>(c))
        ortho->resetRotation();
    else
        c->setEulerRotation(KWVector3<double>(0.0, 0.0, 0.0));
}

// ---- dolly ----

QVDollyCameraTool::~QVDollyCameraTool() = default;
KWUUID QVDollyCameraTool::getClassID() const { return QVToolClassID("QVDollyCameraTool"); }
std::string QVDollyCameraTool::getName() const { return QVLocalizedString(KWString("Dolly Camera Tool Name")).toUTF8(); }
std::string QVDollyCameraTool::getTooltip() const { return QVLocalizedString(KWString("Dolly Camera Tooltip")).toUTF8(); }
const char* QVDollyCameraTool::toolUndoString() const { return "On Screen Control Camera Dolly"; }

// With perspective the camera travels along its own z axis. With an angle of view of 0 travelling
// would not change the size of the picture, so the scale changes instead: an amount of 100 doubles
// it, -100 halves it, and equal opposite drags cancel out.
void QVDollyCameraTool::qvDolly(VxCamera& camera, double amount)
{
    if (camera.getAngleOfView() > 0.0) {
        KWVector3<double> t;
        camera.getTranslation(&t);
        KWQuat<double> q;
        camera.getRotation(&q);
        camera.setTranslation(t + rotate(q, KWVector3<double>(0.0, 0.0, amount)));
    } else {
        camera.setScale(camera.getScale() * std::pow(2.0, amount * 0.01));
    }
}

bool QVDollyCameraTool::performMouseDragAction(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    VxCamera* c = camera();
    if (!v || !c)
        return false;
    v->abortRenders();
    // Both directions add up, so a drag of 10 across and -10 down leaves the camera where it is.
    qvDolly(*c, (getDeltaX(e) + getDeltaY(e)) * speedFactor(e));
    v->postRedisplay(true);
    return true;
}

void QVDollyCameraTool::performReset()
{
    VxCamera* c = camera();
    if (!c)
        return;
    // Splits the cases as qvDolly() does, so a reset undoes the quantity that a drag changes.
    if (!(c->getAngleOfView() > 0.0)) {
        c->setScale(1.0);
        return;
    }
    resetTranslationKeeping(true, true, false);
}

// ---- pan ----

QVPanCameraTool::~QVPanCameraTool() = default;
KWUUID QVPanCameraTool::getClassID() const { return QVToolClassID("QVPanCameraTool"); }
std::string QVPanCameraTool::getName() const { return QVLocalizedString(KWString("Pan Camera Tool Name")).toUTF8(); }
std::string QVPanCameraTool::getTooltip() const { return QVLocalizedString(KWString("Pan Camera Tooltip")).toUTF8(); }
const char* QVPanCameraTool::toolUndoString() const { return "On Screen Control Camera Pan"; }

bool QVPanCameraTool::performMouseDragAction(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    VxCamera* c = camera();
    if (!v || !c)
        return false;
    v->abortRenders();
    QVViewerState* state = v->getViewerState();
    const double zoom = state ? state->getPanZoomSettings(state->getCameraType()).zoom : 1.0;
    const double width = v->getSceneWidth();
    // Turns viewer units into film units: a filmback 1920 wide over a scene width of 1920 at zoom
    // 2 gives 0.5, so a drag of 10 moves the camera by 5. Without a positive width and zoom the
    // factor is 1.
    const double s = (width > 0.0 && zoom > 0.0) ? c->getFilmback().x / (width * zoom) : 1.0;
    const double k = speedFactor(e);
    // The camera moves against the drag, so the picture goes along with the pointer.
    const KWVector3<double> local(-k * getDeltaX(e) * s, -k * getDeltaY(e) * s, 0.0);
    KWVector3<double> t;
    c->getTranslation(&t);
    KWQuat<double> q;
    c->getRotation(&q);
    c->setTranslation(t + rotate(q, local));
    v->postRedisplay(true);
    return true;
}

// Clears the sideways and vertical parts and keeps the depth, the counterpart of the dolly reset.
void QVPanCameraTool::performReset() { resetTranslationKeeping(false, false, true); }

// ---- walk ----

QVWalkCameraTool::~QVWalkCameraTool() { killTimer(); }
KWUUID QVWalkCameraTool::getClassID() const { return QVToolClassID("QVWalkCameraTool"); }
std::string QVWalkCameraTool::getName() const { return QVLocalizedString(KWString("Walk Camera Tool Name")).toUTF8(); }
std::string QVWalkCameraTool::getTooltip() const
{
    return QVLocalizedString(KWString("Walk Camera Tool Tooltip")).toUTF8();
}
const char* QVWalkCameraTool::toolUndoString() const { return "On Screen Control Camera Walkthrough"; }

// Both amounts are along the camera's own axes: walkAmount along z, pan along x.
bool QVWalkCameraTool::walk(double walkAmount, double pan)
{
    VxCamera* c = camera();
    if (!c)
        return false;
    KWVector3<double> t;
    c->getTranslation(&t);
    KWQuat<double> q;
    c->getRotation(&q);
    c->setTranslation(t + rotate(q, KWVector3<double>(pan, 0.0, walkAmount)));
    if (QVGLViewer* v = viewer())
        v->postRedisplay(true);
    return true;
}

namespace {

/// Each step is a completed change.
bool stepDone(HKHostDelegate* host, bool moved)
{
    if (moved && host)
        host->notifyChangeDone();
    return moved;
}

} // namespace

// Positive z is walkForward() and positive x is walkLeft(); the arrow table in keyDownOSC() relies
// on these signs, so change them together.
bool QVWalkCameraTool::walkForward() { return stepDone(_delegate, walk(_walkShift, 0.0)); }
bool QVWalkCameraTool::walkBackward() { return stepDone(_delegate, walk(-_walkShift, 0.0)); }
bool QVWalkCameraTool::walkLeft() { return stepDone(_delegate, walk(0.0, _walkShift)); }
bool QVWalkCameraTool::walkRight() { return stepDone(_delegate, walk(0.0, -_walkShift)); }

bool QVWalkCameraTool::startTimer(bool (QVWalkCameraTool::*step)())
{
    // Ends any earlier walk first, so at most one timer runs.
    killTimer();
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return false;
    // The repeating timer calls back through a plain this, so it must be invalidated before the
    // tool goes away; the destructor does that through killTimer().
    _pWalkTimer = rt::RunLoopTimer::create(kInterval, true, [this, step](rt::RunLoopTimer&) { (this->*step)(); });
    loop->addTimer(_pWalkTimer, rt::kCommonModes);
    return true;
}

// The answer tells whether a walk was running, which lets key release and loss of focus close its
// undo step just once.
bool QVWalkCameraTool::killTimer()
{
    if (!_pWalkTimer)
        return false;
    _pWalkTimer->invalidate();
    _pWalkTimer.reset();
    return true;
}

bool QVWalkCameraTool::keyDownOSC(const ui::Event& e)
{
    const char32_t c = firstCharacterOf(e);
    bool (QVWalkCameraTool::*step)() = nullptr;
    switch (c) {
    // Up moves along the camera's negative z and Down along positive z; Left goes to negative x
    // and Right to positive x.
    case ui::kUpArrowKey: step = &QVWalkCameraTool::walkBackward; break;
    case ui::kDownArrowKey: step = &QVWalkCameraTool::walkForward; break;
    case ui::kLeftArrowKey: step = &QVWalkCameraTool::walkRight; break;
    case ui::kRightArrowKey: step = &QVWalkCameraTool::walkLeft; break;
    default: return false;
    }
    // Set on every key event, even during a walk, so a repeat with Option held changes the step
    // size at once.
    _walkShift = (e.modifierFlags & ui::kOptionKeyMask) ? kFineStep : kStep;
    // Key repeats find the timer running and open no second undo step. The direction is fixed when
    // the timer starts, so another arrow pressed meanwhile doesn't change it.
    if (!_pWalkTimer && startTimer(step))
        startUndo();
    return true;
}

// The event isn't looked at: the release of any key ends a running walk.
bool QVWalkCameraTool::keyUpOSC(const ui::Event&)
{
    if (!killTimer())
        return false;
    stopUndo();
    return true;
}

// The key release may go elsewhere once focus is lost, so the walk and its undo step end here.
void QVWalkCameraTool::focusLost()
{
    if (killTimer())
        stopUndo();
}

bool QVWalkCameraTool::performMouseDragAction(const ui::Event& e)
{
    VxCamera* c = camera();
    if (!c)
        return false;
    const KWVector3<double> r = c->getEulerRotation();
    const KWVector3<double> turned(r.x + getDeltaY(e) * kAnglePerUnit, r.y - getDeltaX(e) * kAnglePerUnit, r.z);
    // Pitch must stay strictly between -90° and 90°. A drag step that would reach either limit is
    // dropped whole, its sideways turn included.
    if (!(turned.x > -std::numbers::pi / 2 && turned.x < std::numbers::pi / 2))
        return false;
    c->setEulerRotation(turned, c->getCenterOfProjection());
    if (QVGLViewer* v = viewer())
        v->postRedisplay(true);
    return true;
}
