// The viewer's cameras: the camera of each kind, switching between them with
// a short animated transition, resetting and framing, the camera's name and
// the camera menu items.

#include <Talvex/Viewer/QVGLViewer.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QV360Camera.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVNodeCamera.h>
#include <Talvex/CompositorObject/QVOrthoCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVHMDRender.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <Vantrix/VxAnimCamera.h>
#include <Vantrix/VxSimpleCamera.h>
#include <kernwell/KWQuat.h>
#include <ui/Menu.h>

#include <algorithm>
#include <cmath>

namespace {

QVScene* sceneOf(const QVDocument* document)
{
    return document ? document->getScene() : nullptr;
}

// The filmback is the scene's size in its own units, so a camera given it has the proportions of
// the scene.
KWVector2<double> sceneFilmback(const QVScene& scene)
{
    return {static_cast<double>(scene.getSettings().width), static_cast<double>(scene.getSettings().height)};
}

// The display name of a camera type.
KWString cameraTypeName(int type, QVScene* scene)
{
    // Indexed by camera type, so the order must stay that of getCamera and of the shortcuts below:
    // 2 left, 3 right, 4 top, 5 bottom, 6 front, 7 back.
    static const char* const keys[] = {"Active Camera Name", "Perspective Camera Name", "Left Camera Name",
                                       "Right Camera Name",  "Top Camera Name",         "Bottom Camera Name",
                                       "Front Camera Name",  "Back Camera Name"};
    if (type >= 0 && type <= 7)
        return QVLocalizedString(keys[type]);
    if (type == 9)
        return QVLocalizedString("360 Camera Name");
    if (type == 10)
        return QVLocalizedString("360 Freelook Camera Name");
    // A type that is none of the built-in ones is a node id; an id without a node falls through to
    // the active camera's name.
    if (QVSceneNode* node = scene ? scene->getNode(static_cast<std::uint32_t>(type)) : nullptr)
        return node->getName();
    return QVLocalizedString("Active Camera Name");
}

// The scene node a node camera looks at, as a transform node.
QVTransformNode* nodeOf(const VxCamera* camera)
{
    // Null stands for several cases alike: no camera, a camera that is not a node camera, and a
    // node that is not a transform node.
    const auto* nodeCamera = dynamic_cast<const QVNodeCamera*>(camera);
    return nodeCamera ? dynamic_cast<QVTransformNode*>(nodeCamera->getNode()) : nullptr;
}

} // namespace

// Turns a camera type into a camera. Built-in types and node ids share one number range: 0 to 7, 9
// and 10 are handled by the switch and other values are looked up as ids. Perspective and
// orthographic cameras come from the viewer state when there is one, otherwise a new one is made.
// The result is empty only without a scene for the new-made kinds, so callers check the scene
// first.
KWPtr<VxCamera> QVGLViewer::getCamera(int type, QVScene* scene, const CMTime& time, QVViewerState* state)
{
    if (!scene)
        return {};
    switch (type) {
    case 0:
    case 9: return KWMakePtr<QVSceneCamera>(scene, scene->getActiveCamera(time));
    case 1: {
        if (state) {
            KWPtr<VxSimpleCamera> camera = state->getPerspectiveCamera();
            // A 360 project forces the angle back to 90 each time the perspective camera is asked
            // for, whatever angle it had. The filmback is renewed as well, so it follows a changed
            // scene size.
            if (scene->getSettings().is360Project())
                camera->setAngleOfView(90);
            camera->setFilmback(sceneFilmback(*scene));
            return camera;
        }
        KWPtr<VxSimpleCamera> camera = KWMakePtr<VxSimpleCamera>();
        camera->setTranslation(KWVector3<double>(0, 0, 1600));
        camera->setCameraModel(kCameraModelFrame);
        camera->setAngleOfView(45);
        camera->setFilmback(sceneFilmback(*scene));
        return camera;
    }
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        if (state)
            if (KWPtr<VxSimpleCamera> camera = state->getOrthoCamera(static_cast<QVViewCameraType>(type), scene))
                return camera;
        // Reached without a state, or when the state has no camera for this side.
        return KWMakePtr<QVOrthoCamera>(type, sceneFilmback(*scene));
    case 10: {
        KWPtr<QV360Camera> camera = KWMakePtr<QV360Camera>(scene);
        camera->setFilmback(sceneFilmback(*scene));
        return camera;
    }
    default: break;
    }
    const auto id = static_cast<std::uint32_t>(type);
    // A camera node is looked through, while another node is looked at by a node camera. An id
    // that finds no node also ends in the node camera, which is why nodeOf's result is tested for
    // null.
    if (dynamic_cast<QVCamera*>(scene->getNode(id)))
        return KWMakePtr<QVSceneCamera>(scene, id);
    return KWMakePtr<QVNodeCamera>(scene, id, state);
}

// Switches the viewer to the camera of the given type. When animated, a transition from the old
// camera to the new one becomes the current camera and animateCamera advances it and finally puts
// the new camera in its place; otherwise the new camera is installed at once. In both cases the
// state's type and name are already those of the destination when this returns.
void QVGLViewer::selectCamera(int type, bool animate)
{
    QVDocument* document = getDocument();
    QVViewerState* state = getViewerState();
    QVScene* scene = sceneOf(document);
    if (!document || !state || !scene)
        return;
    // Read before the state changes, because the transition starts from it. During a running
    // transition this is the transition itself.
    const KWPtr<VxCamera> previous = state->getCurrentCamera();
    const bool previousIsNodeCamera = dynamic_cast<QVNodeCamera*>(previous.get()) != nullptr;
    QVTransformNode* previousNode = nodeOf(previous.get());

    const CMTime now = getCurrentTime();
    const KWPtr<VxCamera> camera = getCamera(type, scene, now, state);
    const KWString name = cameraTypeName(type, scene);
    auto* nodeCamera = dynamic_cast<QVNodeCamera*>(camera.get());
    // No transition into or out of the 360 camera.
    if (state->getCameraType() == 9 || type == 9)
        animate = false;
    bool refreshPanZoom = true;
    if (nodeCamera) {
        QVTransformNode* node = nodeOf(camera.get());
        // A node camera animates only if the nodes at both ends lie in the root world; an end that
        // has no node does not prevent it.
        animate = animate && (!previousNode || previousNode->isInRootWorld()) && (!node || node->isInRootWorld());
        nodeCamera->setIsAnimating(animate);
        // Fitted to the view less its rulers.
        const KWRect<double> available = availableBounds();
        // Rulers larger than the view could make the size negative, and converting a negative
        // double to an unsigned integer is undefined, hence the clamp to 0.
        nodeCamera->fitToView(static_cast<std::uint32_t>(std::max(0.0, available.width)),
                              static_cast<std::uint32_t>(std::max(0.0, available.height)));
    } else if (previousNode && !previousNode->isInRootWorld()) {
        // Leaving an object inside a group: switch at once, pan and zoom
        // as they are.
        updateZoomPopup();
        animate = false;
        refreshPanZoom = false;
    }

    if (animate) {
        KWPtr<VxAnimCamera> transition = KWMakePtr<VxAnimCamera>(previous.get(), camera.get(), kCameraAnimationDuration);
        state->setCurrentCamera(transition);
        state->setShownInViewer(true);
        transition->update();
        // Taken before the camera type changes: the zoom is looked up by type, so a later read
        // would give the new camera's zoom as the start.
        _animStartPan = state->getPan();
        _animStartZoom = state->getPanZoomSettings(state->getCameraType()).zoom;
        // A node camera is not recorded as the previous type, so that entry keeps the last view
        // that was not a node camera. It has to be stored before setCameraType overwrites the
        // current type.
        if (!previousIsNodeCamera)
            state->setPreviousCameraType(state->getCameraType());
        state->setCameraType(static_cast<QVViewCameraType>(type));
        state->setCameraTypeLoaded(true);
        state->setCameraName(name);
        if (!nodeCamera)
            updatePanZoom();
        // The pan and zoom now belong to the destination. They are kept as the end values, then
        // the start values are put back so that the first frame does not jump; animateCamera moves
        // between the two.
        _animEndPan = state->getPan();
        _animEndZoom = state->getPanZoomSettings(state->getCameraType()).zoom;
        state->setPan(_animStartPan.x, _animStartPan.y);
        state->setZoom(_animStartZoom);
        // A switch made during a transition takes over the count that the transition already
        // holds. Counting again would leave one too many, since animateCamera releases it once at
        // the end.
        if (!_pIsAnimatingCamera.load())
            incProxyRend();
        _pIsAnimatingCamera.store(true);
        postRenderInstruction();
    } else {
        if (!previousIsNodeCamera)
            state->setPreviousCameraType(state->getCameraType());
        state->setCurrentCamera(camera);
        state->setShownInViewer(true);
        state->setCameraType(static_cast<QVViewCameraType>(type));
        state->setCameraTypeLoaded(true);
        state->setCameraName(name);
        // A node camera has been fitted to the view above, and leaving an object inside a group
        // keeps pan and zoom, so neither refreshes them here.
        if (!nodeCamera && refreshPanZoom)
            updatePanZoom();
        if (nodeCamera)
            nodeCamera->setIsAnimating(false);
        updateZoomPopup();
        // An animated switch leaves this clean-up to animateCamera, which does it once the
        // destination is installed.
        state->cleanUp(scene);
        postNotification(0x8);
    }

    // The headset mirror follows the viewer's camera no more: its refresh
    // timer stops with it.
    disableMirrorHMD();
    // Posted when a node camera is entered or left, on the animated path too, where 0x8 is not
    // posted.
    if (previousIsNodeCamera || nodeCamera)
        postNotification(0x30);
    if (QVCanvasModule* module = canvasModule())
        module->updateToolbarState();
}

void QVGLViewer::activeCamera() { selectCamera(0, true); }
void QVGLViewer::perspectiveCamera() { selectCamera(1, true); }
void QVGLViewer::frontCamera() { selectCamera(6, true); }
void QVGLViewer::backCamera() { selectCamera(7, true); }
void QVGLViewer::leftCamera() { selectCamera(2, true); }
void QVGLViewer::rightCamera() { selectCamera(3, true); }
void QVGLViewer::topCamera() { selectCamera(4, true); }
void QVGLViewer::bottomCamera() { selectCamera(5, true); }

// Advances a running transition by one step and finishes it when its replacement camera is
// available. Does nothing when the current camera is not a transition, so it may be called at any
// frame.
void QVGLViewer::animateCamera()
{
    QVViewerState* state = getViewerState();
    if (!state)
        return;
    auto* transition = dynamic_cast<VxAnimCamera*>(state->getCurrentCamera().get());
    if (!transition)
        return;
    transition->update();
    // Capped at 1 so that a late frame cannot carry pan and zoom past their end values.
    const double t = std::min(transition->getTime(), 1.0);
    // With a start pan of 100, an end pan of 300 and t = 0.25 the pan is 100 + 200 × 0.25 = 150.
    state->setPan(_animStartPan.x + (_animEndPan.x - _animStartPan.x) * t,
                  _animStartPan.y + (_animEndPan.y - _animStartPan.y) * t);
    state->setZoom(_animStartZoom + t * (_animEndZoom - _animStartZoom));
    if (KWPtr<VxCamera> destination = transition->replacement()) {
        if (auto* nodeCamera = dynamic_cast<QVNodeCamera*>(destination.get())) {
            postNotification(0x20);
            // Undoes the setIsAnimating(true) that selectCamera gave the node camera at the start.
            nodeCamera->setIsAnimating(false);
        }
        // The transition ends here; destination keeps the camera alive.
        state->setCurrentCamera(destination);
        state->setShownInViewer(true);
        updateZoomPopup();
        postRenderInstruction();
        // The flag and the proxy count are given back together, as they were taken in selectCamera
        // and handleCameraCommand; a path that ends a transition must do both.
        _pIsAnimatingCamera.store(false);
        decProxyRend();
        state->cleanUp(sceneOf(getDocument()));
    } else if (!isPlaying()) {
        // Asks for the frame that carries the transition on; during playback no extra frame is
        // requested here.
        postRenderInstruction();
    }
}

// Steps through the scene's camera nodes in scene order and wraps to the first after the last.
// Does nothing when the scene has no camera node.
void QVGLViewer::selectNextCamera()
{
    QVViewerState* state = getViewerState();
    QVScene* scene = sceneOf(getDocument());
    if (!state || !scene)
        return;
    std::uint32_t id = state->getCameraType();
    // Type 0 names no particular node, so the step starts from the camera active at the current
    // time.
    if (id == 0)
        id = scene->getActiveCamera(getCurrentTime());
    std::vector<std::uint32_t> cameras;
    for (auto it = scene->begin_t<QVCamera>(); it != scene->end_t<QVCamera>(); ++it)
        if (*it)
            cameras.push_back((*it)->getInstanceID());
    if (cameras.empty())
        return;
    std::uint32_t next = cameras.front();
    // Ids below 11 are built-in types and go to the first camera. With cameras 20, 35 and 50, id
    // 35 leads to 50, while 50, a perspective view or an id no longer in the scene leads to 20.
    if (id >= 11) {
        const auto found = std::find(cameras.begin(), cameras.end(), id);
        if (found != cameras.end() && found + 1 != cameras.end())
            next = *(found + 1);
    }
    selectCamera(static_cast<int>(next), true);
}

// Makes the node behind the current view the scene's current object: the node a node camera looks
// at, or the camera node a scene camera looks through. Views without such a node leave the
// selection as it is.
void QVGLViewer::selectCurrentCamera()
{
    QVViewerState* state = getViewerState();
    QVScene* scene = sceneOf(getDocument());
    if (!state || !scene)
        return;
    const VxCamera* camera = state->getCurrentCamera().get();
    QVSceneNode* node = nullptr;
    if (const auto* nodeCamera = dynamic_cast<const QVNodeCamera*>(camera))
        node = nodeCamera->getNode();
    else if (const auto* sceneCamera = dynamic_cast<const QVSceneCamera*>(camera))
        node = scene->getNode(sceneCamera->getNodeID());
    if (!node)
        return;
    scene->setCurrentObject(node);
    postNotification(0x20);
}

// Puts the current camera back to its starting placement as one named camera action. A missing
// scene does not stop it; only the filmback is then left alone.
void QVGLViewer::resetCamera()
{
    QVViewerState* state = getViewerState();
    QVScene* scene = sceneOf(getDocument());
    if (!state)
        return;
    // While the canvas mirrors the headset the command recentres the
    // headset's view, not the viewer's camera.
    if (hmdIsMirroring()) {
        if (QVHMDRender* hmd = QVHMDRender::instance())
            hmd->resetHMDRotation();
        return;
    }
    const KWPtr<VxCamera> camera = QVGLViewerBase::getCamera();
    if (!camera)
        return;
    // The capture is ended by what was started, whatever camera is current
    // afterwards.
    const bool capturing = !dynamic_cast<VxSimpleCamera*>(camera.get());
    beginCameraAction(QVLocalizedString("Camera Reset Undo"));
    // These two kinds have a reset of their own and must be tested before the general branch,
    // which writes the placement directly.
    if (auto* ortho = dynamic_cast<QVOrthoCamera*>(camera.get())) {
        ortho->reset();
    } else if (auto* look = dynamic_cast<QV360Camera*>(camera.get())) {
        look->reset();
    } else {
        // The camera is held in the frame model while rotation and translation are zeroed, so the
        // zeros are set under the same model whatever the camera used before; its own model is
        // restored last.
        const VxCameraModel model = camera->getCameraModel();
        camera->setCameraModel(kCameraModelFrame);
        camera->setEulerRotation(KWVector3<double>(0, 0, 0));
        camera->setTranslation(KWVector3<double>(0, 0, 0));
        if (scene)
            camera->setFilmback(sceneFilmback(*scene));
        camera->setCameraModel(model);
    }
    if (capturing && getDocument())
        getDocument()->endCaptureModifiedChannels();
    postNotification(0x8);
}

void QVGLViewer::frameAll() { handleCameraCommand(0); }
void QVGLViewer::frameObject() { handleCameraCommand(1); }
void QVGLViewer::focusOnObject() { handleCameraCommand(2); }

// Runs one framing command: 0 fits everything, 1 frames the object, 2 focuses on it. The scene
// moves the camera itself straight to its goal, and a copy taken beforehand serves as the start of
// the transition shown to the user. An unknown command changes nothing.
void QVGLViewer::handleCameraCommand(int command)
{
    QVViewerState* state = getViewerState();
    QVScene* scene = sceneOf(getDocument());
    if (!state || !scene)
        return;
    const KWPtr<VxCamera> camera = QVGLViewerBase::getCamera();
    if (!camera)
        return;
    // The transition below becomes the current camera: the capture is ended
    // by what was started, not by the camera current then.
    const bool capturing = !dynamic_cast<VxSimpleCamera*>(camera.get());
    beginCameraAction(QVLocalizedString("Camera Frame All Undo"));
    const std::uint32_t flags = capturing ? 1 : 9;
    KWPtr<VxSimpleCamera> before = KWMakePtr<VxSimpleCamera>();
    // Must precede the switch below, which alters the camera; afterwards the starting placement
    // would be lost.
    before->copy(*camera);
    const QVRenderState* current = getRenderState();
    // Without a render state in the viewer, one made for the current time is used.
    const QVRenderState renderState = current ? *current : QVRenderState(getCurrentTime());
    bool changed = false;
    switch (command) {
    case 0: changed = scene->fitToView(camera.get(), renderState, flags, 1.0, 0, 0); break;
    case 1: changed = scene->frameObject(camera.get(), renderState); break;
    case 2: changed = scene->focusOnObject(camera.get(), renderState); break;
    default: break;
    }
    // If a transition is already running no second one is started; the camera keeps the placement
    // the command gave it.
    if (changed && !_pIsAnimatingCamera.load()) {
        before->setAperture(0);
        KWPtr<VxAnimCamera> transition = KWMakePtr<VxAnimCamera>(before.get(), camera.get(), kCameraAnimationDuration);
        state->setCurrentCamera(transition);
        state->setShownInViewer(true);
        transition->update();
        // The view itself does not move.
        _animStartPan = _animEndPan = state->getPan();
        _animStartZoom = _animEndZoom = state->getPanZoomSettings(state->getCameraType()).zoom;
        _pIsAnimatingCamera.store(true);
        // Needs no test of its own, unlike in selectCamera: the condition above has ruled out a
        // running transition that already holds a count.
        incProxyRend();
        postRenderInstruction();
    }
    if (capturing && getDocument())
        getDocument()->endCaptureModifiedChannels();
    postNotification(0x8);
}

KWString QVGLViewer::getCameraName() const
{
    const QVViewerState* state = getViewerState();
    if (!state)
        return {};
    KWString name = state->getCameraName();
    // The star marks an orthographic view changed from its standard placement. It goes on the
    // returned name and not on the one stored in the state.
    if (const auto* ortho = dynamic_cast<const QVOrthoCamera*>(state->getCurrentCamera().get()))
        if (ortho->isModified())
            name = name + KWString("*");
    return name;
}

// Answers whether a menu item is enabled and sets the tick of the mirror item. The item may be
// null, in which case only the answer is given.
bool QVGLViewer::validateMenuItem(const std::string& action, ui::MenuItem* item)
{
    if (action == "mirrorHMD:") {
        QVScene* scene = sceneOf(getDocument());
        // Mirroring is refused in a project that is not 360; with no scene at all the headset test
        // below decides.
        if (scene && !scene->getSettings().is360Project())
            return false;
        if (!QVHMDRender::isRenderingToHMD()) {
            // The tick is cleared as well as the item disabled, so a mirror setting left on in the
            // state does not show while nothing is rendered to the headset.
            if (item)
                item->setState(ui::ControlState::off);
            return false;
        }
        const QVViewerState* state = getViewerState();
        if (item)
            item->setState(state && state->getMirrorHMD() ? ui::ControlState::on : ui::ControlState::off);
        return true;
    }
    static const char* const canvasActions[] = {"selectCamera:",        "toggleSnapping:", "resetCamera:",
                                                "selectNextCamera:",    "selectCurrentCamera:", "frameAll:",
                                                "frameObject:",         "focusOnObject:"};
    // The canvas module decides on these; a viewer without a module leaves them enabled.
    for (const char* canvasAction : canvasActions)
        if (action == canvasAction)
            return canvasModule() ? canvasModule()->validateMenuItem(action, item) : true;
    // The edit items are the event layer's to answer; everything else is enabled.
    static const char* const editActions[] = {"cut:",      "copy:",   "paste:", "pasteAsPlainText:",
                                              "duplicate:", "delete:", "undo:",  "redo:"};
    for (const char* editAction : editActions)
        if (action == editAction)
            return validateEditMenuItem(action, item);
    return true;
}

// Gives c = cos(-rz) and s = sin(-rz), with exact 0 and ±1 at the listed quarter turns. The
// library functions leave a tiny remainder there, about 6e-17 for cos(π/2), which would leak part
// of a turn into the other axis.
void QVGLViewerBase::orbitRollCorrection(double rz, double& c, double& s)
{
    constexpr double kPi = 3.14159265358979323846;
    auto near = [rz](double v) { return std::fabs(rz - v) < 1e-7; };
    if (rz == 0.0) {
        c = 1.0, s = 0.0;
    } else if (near(-kPi / 2) || near(3 * kPi / 2)) {
        c = 0.0, s = 1.0;
    } else if (near(kPi / 2) || near(-3 * kPi / 2)) {
        c = 0.0, s = -1.0;
    } else if (near(-kPi) || near(kPi)) {
        c = -1.0, s = 0.0;
    } else {
        c = std::cos(-rz);
        s = std::sin(-rz);
    }
}

// Uses the viewer's render state when it has one, otherwise a default one.
void QVGLViewerBase::orbit(const KWVector3<double>& d)
{
    QVRenderState* state = getRenderState();
    orbit(d, state ? *state : QVRenderState());
}

// Turns the camera by d, in radians, about a pivot. In a 360 project that is the camera's own
// position; otherwise it is the mean origin of the selected transform nodes, then the isolated
// element, then the camera's focal point.
void QVGLViewerBase::orbit(const KWVector3<double>& d, const QVRenderState& state)
{
    QVScene* scene = sceneOf(getDocument());
    const KWPtr<VxCamera> camera = getCamera();
    if (!scene || !camera)
        return;
    const bool is360 = QVSceneSettings(scene->getSettings()).is360Project();
    const KWVector3<double> r = camera->getEulerRotation();
    double c = 1.0, s = 0.0;
    orbitRollCorrection(r.z, c, s);
    // Turns the drag back by the camera's roll so that it follows the screen's axes. With a roll
    // of π/2, c = 0 and s = -1, so d = (0.1, 0) becomes dx = 0 and dy = 0.1.
    const double dx = c * d.x + s * d.y;
    double dy = c * d.y - s * d.x;
    // The cosine is negative once the camera is tipped past the vertical, for instance at r.x = 2,
    // and the view is upside down; the sign change keeps the turn in the direction of the drag.
    if (std::cos(r.x) < 0.0)
        dy = -dy;
    const KWVector3<double> turned(r.x + dx, r.y + dy, r.z + d.z);

    auto* sceneCamera = dynamic_cast<QVSceneCamera*>(camera.get());
    // A scene camera's own points are taken through its parent's transform before they serve as
    // pivot; other cameras' points are used as they are.
    auto throughParent = [&](const KWVector3<double>& p) {
        if (!sceneCamera)
            return p;
        return camera->getParentTransform().transform(p);
    };
    KWVector3<double> pivot;
    if (is360) {
        pivot = throughParent(camera->getPosition());
    } else {
        KWVector3<double> sum(0.0, 0.0, 0.0);
        int count = 0;
        auto add = [&](QVTransformNode* node) {
            KWVector3<double> origin(0.0, 0.0, 0.0);
            // The node's local origin is transformed in place with the given render state, so the
            // pivot is where the node stands in that state.
            node->transform(origin, state);
            sum = sum + origin;
            ++count;
        };
        bool anySelected = false;
        for (auto it = scene->begin(); it != scene->end(); ++it) {
            QVSceneNode* node = *it;
            auto* transformNode = dynamic_cast<QVTransformNode*>(node);
            if (!transformNode || !node->isSelected())
                continue;
            // Set before the skip below. If the only selected node is the camera being looked
            // through, the isolated element is not used and the pivot is the focal point.
            anySelected = true;
            // The camera looked through is left out of the mean, since its own position would pull
            // the pivot towards the viewer.
            if (sceneCamera && sceneCamera->getCameraNode() &&
                static_cast<QVSceneNode*>(sceneCamera->getCameraNode()) == node)
                continue;
            add(transformNode);
        }
        if (!anySelected)
            if (auto* isolated = dynamic_cast<QVElement*>(getIsolatedNode()))
                add(isolated);
        // Origins (0, 0, 0) and (100, 50, 0) give the pivot (50, 25, 0). The case of no nodes is
        // kept apart, so there is no division by zero.
        if (count >= 2)
            pivot = KWVector3<double>(sum.x / count, sum.y / count, sum.z / count);
        else if (count == 1)
            pivot = sum;
        else
            pivot = throughParent(camera->getFocalPoint());
    }
    camera->setEulerRotation(turned, pivot);
    postRedisplay(true);
}
