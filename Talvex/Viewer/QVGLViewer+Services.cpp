/*
 * Answers the questions and requests of onscreen controls, tools and overlays by passing them to
 * the object that holds the state: the document for notifications and undo, the scene for sizes
 * and colour, the camera for rays and planes, the canvas module for the info bar. Most calls look
 * their target up afresh and do nothing, or return a neutral value, when it is absent. Two parts
 * do more: updateDisplayAtCurrentFrame renders and shows a frame within the call, and the create
 * functions tie a new control to the object delegate it needs. Begin and end calls must be paired
 * by the caller.
 */
#include <Talvex/Viewer/QVGLViewer.h>

#include <Talvex/Viewer/QVCanvasView.h>
#include <Talvex/Viewer/QVViewerDelegate.h>
#include <Talvex/Viewer/QVRulersOverlay.h>
#include <Talvex/Viewer/QVViewerSnaps.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/RenderEngine/QVTextureImage.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/Viewer/QVInfoBarStatusText.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <handlewick/HKScale3D.h>
#include <paneline/QVUIComponents.h>
#include <kernwell/KWBitmap.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRenderModel.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include <cmath>
#include <deque>
#include <mutex>

// The services the viewer gives its onscreen controls, tools and overlays.

QVScene* QVGLViewer::getScene() const
{
    // Null without a document, so callers test the result before they use it.
    QVDocument* document = getDocument();
    return document ? document->getScene() : nullptr;
}

// ---- host services ----

// Where the pointer is now, in the window's coordinates (below its menu
// bar, wherever the window has moved); the last move seen over the view
// when there is no window to place it in.
ui::Point QVGLViewer::pointerLocationInWindow() const
{
    if (const ui::Window* w = window())
        return w->application().backend().pointerLocationInWindow(*w);
    return _lastMouseLocationInWindow;
}

KWVector2<float> QVGLViewer::viewCoords2DForEvent(const ui::Event* e)
{
    ui::Point inWindow;
    // Key events, and a null event, are placed by where the pointer is now; other events use the
    // location they carry, which may be older than the pointer's present place.
    const bool keyLike = !e || e->type == ui::EventType::keyDown || e->type == ui::EventType::keyUp ||
                         e->type == ui::EventType::flagsChanged;
    if (keyLike)
        inWindow = pointerLocationInWindow();
    else
        inWindow = e->locationInWindow;
    // GL pixels of the view: backing pixels with y up from the view's
    // bottom edge (the view itself measures y down from its top).
    const ui::Point inView = convertFromWindow(inWindow);
    const ui::Rect b = bounds();
    const double scale = ui::View::backingScale();
    // In a view 600 points high at scale 2, a point 100 below the top gives y = (600 - 100) × 2 =
    // 1000. The bounds' origin is taken off first, so the result counts from the view's own
    // corner.
    const double x = inView.x - b.minX();
    const double y = b.height() - (inView.y - b.minY());
    return KWVector2<float>(static_cast<float>(x * scale), static_cast<float>(y * scale));
}

KWVector2<float> QVGLViewer::filmCoords2DForEvent(const ui::Event* e)
{
    return viewToFilmCoords(viewCoords2DForEvent(e));
}

// The 3D forms put the point on the plane z = 0 and carry no more than float precision, since they
// widen the 2D result.
KWVector3<double> QVGLViewer::viewCoords3DForEvent(const ui::Event* e)
{
    const KWVector2<float> p = viewCoords2DForEvent(e);
    return KWVector3<double>(p.x, p.y, 0.0);
}

KWVector3<double> QVGLViewer::filmCoords3DForEvent(const ui::Event* e)
{
    const KWVector2<float> p = filmCoords2DForEvent(e);
    return KWVector3<double>(p.x, p.y, 0.0);
}

QVRenderState* QVGLViewer::renderState() { return getRenderState(); }
// Comes from this viewer's render state, while scenePixelAspectRatio reads the scene's settings.
double QVGLViewer::pixelAspectRatio() { return _renderState.pixelAspectRatio; }

double QVGLViewer::getSceneWidth() const
{
    QVScene* scene = getScene();
    // Rounded to float before it is widened again. Without a scene the size is 0, so a caller that
    // divides by it must check first; the pixel aspect ratio falls back to 1 instead.
    return scene ? static_cast<double>(static_cast<float>(scene->getSettings().width)) : 0.0;
}

double QVGLViewer::getSceneHeight() const
{
    QVScene* scene = getScene();
    return scene ? static_cast<double>(static_cast<float>(scene->getSettings().height)) : 0.0;
}

double QVGLViewer::scenePixelAspectRatio() const
{
    QVScene* scene = getScene();
    return scene ? scene->getSettings().pixelAspectRatio : 1.0;
}

bool QVGLViewer::has3DObjects() const
{
    QVScene* scene = getScene();
    return scene && scene->has3DObjects(false);
}

bool QVGLViewer::applyFlatten() { return _renderState.applyFlattenTransform; }

KWColorSpaceHandle QVGLViewer::workingColorSpace() const
{
    QVScene* scene = getScene();
    // Without a scene, the working space of the default render model.
    return scene ? scene->getWorkingColorSpace() : KWGetDefaultRenderModel().getWorkingColorSpace();
}

double QVGLViewer::blendingGamma() const
{
    QVScene* scene = getScene();
    return scene ? scene->getBlendingGamma() : KWRenderModel::getDefaultBlendingGamma();
}

void QVGLViewer::postNotification(std::uint32_t flags)
{
    // The flags are bits and may be combined; without a document the notification is dropped.
    if (QVDocument* document = getDocument())
        document->postNotification(flags);
}

// The bits posted here and by notifyChangeDone, 4 and 8, make up the mask 0xC that channelChanged
// tests, and notifySceneChange's 16 is the 0x10 of sceneListChanged. A change to one side needs
// the same change to the other.
void QVGLViewer::notifyChangeDelta() { postNotification(4); }
void QVGLViewer::notifyChangeDone() { postNotification(8); }
void QVGLViewer::notifyObjectChange(bool updateTool)
{
    // Through the canvas module, which brings the tool up to date with a new
    // selection when asked.
    QVGLViewerOSC::postNotification(32, updateTool);
}
void QVGLViewer::notifySceneChange() { postNotification(16); }
void QVGLViewer::notifyInspectorContentsChanged() { postNotification(0x80000); }
// Path and shape changes post the same bit, so an observer cannot tell them apart by the flags.
void QVGLViewer::notifyPathChanged() { postNotification(0x1000000); }
void QVGLViewer::notifyShapeChanged() { postNotification(0x1000000); }
bool QVGLViewer::channelChanged(std::uint32_t flags) const { return (flags & 0xC) != 0; }
bool QVGLViewer::sceneListChanged(std::uint32_t flags) const { return (flags & 0x10) != 0; }
bool QVGLViewer::timeRangeChanged(std::uint32_t) const { return false; }
bool QVGLViewer::objectEnableChanged(std::uint32_t) const { return false; }

void QVGLViewer::ignoreObserverOnce(void* observer, std::uint32_t flags)
{
    if (QVDocument* document = getDocument())
        document->ignoreObserverOnce(observer, flags);
}

void QVGLViewer::addObserver(void* observer)
{
    if (QVDocument* document = getDocument())
        document->addObjCObserver(observer, 0);
}

void QVGLViewer::removeObserver(void* observer)
{
    if (QVDocument* document = getDocument())
        document->removeObjCObserver(observer);
}

// To be called before the channel gets its new value, so that the undo record holds the old one.
// The order is record, stop the render under way, then mark the owning object dirty.
void QVGLViewer::aboutToChangeChannel(QVChannelBase* channel)
{
    if (!channel)
        return;
    // A value channel is recorded so that the control's edit can be undone;
    // a folder has no state of its own to record.
    if (!channel->isFolder())
        if (QVChannelObjectRootBase* root = channel->getChannelRoot())
            root->addToUndo(channel, KWString());
    // A channel without an owning object ends here, with its undo record already made.
    QVObjectManipulator* object = channel->getObjectManipulator();
    if (!object)
        return;
    // The render stopped is that of the object's own scene, not of getScene(). False is the wait
    // argument, as in abort below, so the control is not held up while it is being dragged. The
    // object is marked dirty even when there is no scene or render manager.
    if (auto* scene = dynamic_cast<QVScene*>(object->getScene()))
        if (QVRenderManager* manager = scene->getRenderManager())
            manager->abort(false);
    object->dirty();
}

void QVGLViewer::abort(bool wait)
{
    if (QVScene* scene = getScene())
        if (QVRenderManager* manager = scene->getRenderManager())
            manager->abort(wait);
}

void QVGLViewer::setAnimateFlag(bool on)
{
    if (QVScene* scene = getScene())
        scene->getSettings().setAnimateFlag(on);
}

void QVGLViewer::startCaptureModifiedChannels(const KWString& name)
{
    // Each start needs its end on the same document, which is looked up again at every call; the
    // viewer keeps no record of an open capture or undo group.
    if (QVDocument* document = getDocument())
        document->startCaptureModifiedChannels(name);
}

void QVGLViewer::endCaptureModifiedChannels()
{
    if (QVDocument* document = getDocument())
        document->endCaptureModifiedChannels();
}

void QVGLViewer::beginUndoGroup(const KWString& name)
{
    if (QVDocument* document = getDocument())
        document->beginUndoGroup(name);
}

void QVGLViewer::endUndoGroup()
{
    if (QVDocument* document = getDocument())
        document->endUndoGroup();
}

void QVGLViewer::clearTemporaryUndoItems()
{
    if (QVDocument* document = getDocument())
        document->clearTemporaryUndoItems();
}

void QVGLViewer::beginTemporaryUndo()
{
    // The viewer keeps no count of these calls; the state lives in the document, and
    // isInTemporaryUndo reads it back from there, giving false without one.
    if (QVDocument* document = getDocument())
        document->setTemporaryUndo(true);
}

void QVGLViewer::endTemporaryUndo()
{
    if (QVDocument* document = getDocument())
        document->setTemporaryUndo(false);
}

bool QVGLViewer::isInTemporaryUndo() const
{
    QVDocument* document = getDocument();
    return document && document->isInTemporaryUndo();
}

bool QVGLViewer::showToolTips() const { return QVPreferenceManager::Instance()->getShowToolTips(); }

// A control that registers through its host goes to the first onscreen-
// control component of its class identifier, with this viewer.
void QVGLViewer::registerOSC(HKOnScreenControl* control, const KWUUID& classID)
{
    // An identifier that matches no component leaves the control unregistered, with no sign to the
    // caller. Deregistering must use the same identifier to find the same component.
    if (auto* component = QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(classID))
        component->registerOSC(control, this);
}

void QVGLViewer::deregisterOSC(HKOnScreenControl* control, const KWUUID& classID)
{
    if (auto* component = QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(classID))
        component->deregisterOSC(control);
}

void QVGLViewer::getActiveOSCsWithID(const KWUUID& classID, std::vector<HKOnScreenControl*>& list)
{
    // With no matching component the list stays as the caller passed it, earlier entries included.
    if (auto* component = QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(classID))
        component->getActiveControllers(this, list);
}

// ---- view services ----

double QVGLViewer::backingScaleFactor() const { return ui::View::backingScale(); }

CMTime QVGLViewer::getFrameDuration() const
{
    QVScene* scene = getScene();
    return scene ? scene->getSettings().getFrameDuration() : kCMTimeZero;
}

void QVGLViewer::incProxyRend()
{
    // Calls nest, and only the one that raises the count from 0 turns the override on: after two
    // calls here, the first decProxyRend leaves it on and the second turns it off.
    if (_proxyRendCount++ == 0) {
        std::lock_guard<KWMutex> lock(_proxyScrubLock);
        _proxyScrub.setOverride(true);
    }
}

void QVGLViewer::decProxyRend()
{
    // The earlier count decides, so the override is lifted when the count goes from 1 to 0; a
    // further call keeps the count at 0 rather than letting it turn negative.
    const int before = _proxyRendCount;
    if (_proxyRendCount > 0)
        --_proxyRendCount;
    if (before <= 1) {
        {
            // This inner scope gives the lock up before the notification below, so whatever the
            // notification sets off does not run with it held.
            std::lock_guard<KWMutex> lock(_proxyScrubLock);
            _proxyScrub.setOverride(false);
        }
        postNotification(2);
    }
}

void QVGLViewer::jogFrameBy(int frames)
{
    if (QVCanvasModule* module = canvasModule())
        module->jogFrameBy(frames);
}

void QVGLViewer::getWorldToFilm(KWMatrix44Tmpl<double>& out) { getWorldToFilmTransform(out); }
void QVGLViewer::getFilmToView(KWMatrix44Tmpl<double>& out) { getFilmToViewTransform(out); }
void QVGLViewer::getWorldToView(KWMatrix44Tmpl<double>& out) { getWorldToViewTransform(out); }

void QVGLViewer::getWorldToViewWithPAR(KWMatrix44Tmpl<double>& out)
{
    QVViewerState* state = getViewerState();
    if (!state) {
        getWorldToViewTransform(out);
        return;
    }
    // The flag is switched on only for this one computation and then put back, so a state that
    // already had it on keeps it. Without a viewer state the plain transform is returned.
    const bool was = state->getCompensateAspectRatio();
    state->setCompensateAspectRatio(true);
    getWorldToViewTransform(out);
    state->setCompensateAspectRatio(was);
}

void QVGLViewer::getEyeToWorld(KWMatrix44Tmpl<double>& out)
{
    // Without a camera the matrix is left as the caller passed it, here and in getWorldToEye, so
    // it should hold a usable value beforehand.
    const KWPtr<VxCamera> camera = QVGLViewerBase::getCamera();
    if (camera)
        out = camera->localToWorldMatrix();
}

void QVGLViewer::getWorldToEye(KWMatrix44Tmpl<double>& out)
{
    const KWPtr<VxCamera> camera = QVGLViewerBase::getCamera();
    if (camera)
        out = camera->worldToLocalMatrix();
}

// Only x and y of the film point are used. Without a camera the ray comes back as HKRay's
// constructor made it.
HKRay QVGLViewer::computeRay(const KWVector3<double>& filmPoint)
{
    HKRay ray;
    const KWPtr<VxCamera> camera = QVGLViewerBase::getCamera();
    if (camera) {
        KWRay3<double> r;
        camera->ray(KWVector2<double>(filmPoint.x, filmPoint.y), r);
        ray.origin = r.origin;
        ray.direction = r.direction;
    }
    return ray;
}

bool QVGLViewer::getNearClip(HKPlane& plane)
{
    const KWPtr<VxCamera> camera = QVGLViewerBase::getCamera();
    if (!camera)
        return false;
    KWPlane<double> nearClip;
    if (!camera->getNearClip(&nearClip))
        return false;
    // The plane's four equation coefficients are copied in order, a to d; on the false returns
    // above, plane is not written.
    const KWVector4<double> e = nearClip.getEquation();
    plane.a = e.x;
    plane.b = e.y;
    plane.c = e.z;
    plane.d = e.w;
    return true;
}

bool QVGLViewer::viewIsOrthographic()
{
    const KWPtr<VxCamera> camera = QVGLViewerBase::getCamera();
    if (!camera)
        return false;
    // An angle of view within 0.0000001 of zero counts as orthographic, since a computed zero may
    // be slightly off. No camera gives false, the same answer as a perspective one.
    const double angle = camera->getAngleOfView();
    return angle > -0.0000001 && angle < 0.0000001;
}

KWVector3<double> QVGLViewer::getWorldSpaceEyePosition()
{
    const KWPtr<VxCamera> camera = QVGLViewerBase::getCamera();
    if (!camera)
        return KWVector3<double>(0, 0, 0);
    // The centre is carried through the parent's transform as the homogeneous point (x, y, z, 1).
    // A parent that only moves by 10 in x takes (1, 0, 0) to (11, 0, 0) with w = 1; a zero w skips
    // the division. Without a camera the origin is returned.
    const KWVector3<double> c = camera->getCenterOfProjection();
    const KWMatrix44Tmpl<double> P = camera->getParentTransform();
    const double x = P(0, 0) * c.x + P(0, 1) * c.y + P(0, 2) * c.z + P(0, 3);
    const double y = P(1, 0) * c.x + P(1, 1) * c.y + P(1, 2) * c.z + P(1, 3);
    const double z = P(2, 0) * c.x + P(2, 1) * c.y + P(2, 2) * c.z + P(2, 3);
    const double w = P(3, 0) * c.x + P(3, 1) * c.y + P(3, 2) * c.z + P(3, 3);
    return w != 0.0 ? KWVector3<double>(x / w, y / w, z / w) : KWVector3<double>(x, y, z);
}

void QVGLViewer::updateInfoBarObjectStatus(const char* status)
{
    // A null status becomes an empty text, since a string cannot be built from a null pointer.
    updateInfoBarObjectStatusText(QVInfoBarStatusText(status ? status : ""));
}

void QVGLViewer::updateInfoBarObjectStatusText(const QVInfoBarStatusText& status)
{
    // A control's status shows only from the active view, at rest, and
    // while the tool information is on.
    QVCanvasModule* module = canvasModule();
    if (module && !isPlaying() && module->activeView() == this && showToolInfo())
        module->updateInfoBarObjectStatus(status);
}

void QVGLViewer::hideInfoBarObjectStatus()
{
    // Asks for none of the conditions that showing a status needs, so a text put up earlier can
    // still be taken down once playback starts or another view becomes active.
    if (QVCanvasModule* module = canvasModule())
        module->hideInfoBarObjectStatus();
}

// Snapping goes to the viewer's engine; a session starts over its overlay list.
bool QVGLViewer::isSnapping() { return _pSnaps->isSnapping(); }
void QVGLViewer::startSnappingWithSelectedOnly(bool selectedOnly) { _pSnaps->startSnapping(overlays(), selectedOnly); }
void QVGLViewer::checkSnapsFor(double x, double y, double width, double height, double& dx, double& dy, bool exact)
{
    _pSnaps->checkSnapsFor(x, y, width, height, dx, dy, exact);
}
void QVGLViewer::checkSnapsForX(double x, double y, double& dx, double& dy, bool exact)
{
    _pSnaps->checkSnapsForX(x, y, dx, dy, exact);
}
void QVGLViewer::dismissSnaps() { _pSnaps->dismissSnaps(); }
void QVGLViewer::endSnapping() { _pSnaps->endSnapping(); }

KWRect<double> QVGLViewer::availableBounds()
{
    const QVRulerGeometry::Rect r = QVRulersOverlay::availableBoundsOf(this);
    return KWRect<double>(r.x, r.y, r.width, r.height);
}

// ---- other services ----

bool QVGLViewer::updateDisplayAtCurrentFrame()
{
    QVScene* scene = getScene();
    if (!scene)
        return false;
    // The render manager may not exist yet at the first call; if there is still none, or it has no
    // GL renderer, nothing is shown.
    if (!_pRenderManager)
        updateRenderManager();
    GLRenderer* renderer = _pRenderManager ? _pRenderManager->getGLRenderer() : nullptr;
    if (!renderer)
        return false;
    // Set before the parameters are filled in, because getCurrentTime() supplies the time for them
    // and for the result.
    setCurrentTime(scene->getCurrentTime());
    // The parameters a queued request of this view would carry (a texture
    // unless the processor renders, the texture cap, the object's own space,
    // the quality cap while the camera moves).
    setupRenderableArea();
    publishRenderInputs();
    QVRenderParams params;
    if (!fillRequestParams(params, getCurrentTime(), false))
        return false;
    // Renders within this call instead of through the queue. On failure the function leaves before
    // the serial, the queue and the displayed picture are touched.
    if (renderer->render(scene, params) != GLRenderer::kSucceeded)
        return false;
    QVRenderResult result;
    result.image = params.getRenderedImage();
    result.time = getCurrentTime();
    result.roi = params.getROI();
    result.pixelTransform = params.getPixelTransform();
    result.renderBounds = params.getRenderBounds();
    result.renderGate = params.getRenderGate();
    // Declared outside the lock's scope so that the swapped-out results are let go after the lock
    // is released.
    std::deque<std::shared_ptr<QVRenderResult>> older;
    {
        // Results of requests posted before this render are older than it.
        std::lock_guard<KWMutex> lock(_displayQueueLock);
        // If the last request had serial 7, this render takes 8 and 8 becomes the accepted serial,
        // which places requests up to 7 behind it.
        _acceptedSerial = ++_requestSerial;
        older.swap(_displayQueue);
    }
    // The result has to be adopted before display(), which would otherwise draw the previous
    // picture. The frame count and the hook follow the drawing, so the hook hears of a frame
    // already shown.
    adoptResult(result);
    _pRenderReady.store(true);
    display();
    ++_displayedFrames;
    if (_frameDisplayedHook)
        _frameDisplayedHook(result.time);
    return _pRender != nullptr;
}

// The delegate is the canvas view's, and only its active viewer has it. A
// viewer outside a canvas view keeps one of its own.
QVViewerDelegate* QVGLViewer::viewerDelegate() const
{
    // An inactive viewer answers null even if it still holds a delegate of its own. The pointer
    // returned is borrowed: the canvas view or this viewer keeps the ownership.
    if (!isActiveView())
        return nullptr;
    if (const auto* canvas = dynamic_cast<const QVCanvasView*>(superview()))
        return canvas->viewerDelegate().get();
    return _viewerDelegate.get();
}

void QVGLViewer::setViewerDelegate(std::shared_ptr<QVViewerDelegate> delegate)
{
    // On an inactive viewer the delegate passed in is dropped and nothing changes.
    if (!isActiveView())
        return;
    if (auto* canvas = dynamic_cast<QVCanvasView*>(superview())) {
        canvas->setViewerDelegate(std::move(delegate));
        return;
    }
    _viewerDelegate = std::move(delegate);
}

KWColor QVGLViewer::correctColorForDisplay(const KWColor& color) const
{
    // The colour is returned as it is when either space is unknown, since there is nothing to
    // convert between; otherwise the result is tagged with the window's space.
    const KWColorSpaceHandle display = windowColorSpace();
    if (!display || !color.getColorSpace())
        return color;
    float r = 0, g = 0, b = 0, a = 0;
    color.getRGBA(display, r, g, b, a);
    return KWColor(r, g, b, a, display);
}

std::unique_ptr<HKScale3D> QVGLViewer::createScaleOSCWithHostDelegate(HKHostDelegate* host, HKViewDelegate* view,
                                                                      HKObjectDelegate* object, QVChannelBase* channel)
{
    // The kit's 3D scale control scales and does nothing else.
    return std::make_unique<HKScale3D>(host, view, object, channel);
}

namespace {

// The control made by a component's create, with the object delegate it
// keeps from then on; null when the component makes no control.
template <class Component>
std::unique_ptr<HKOnScreenControl> createWithDelegate(Component* component, QVGLViewer* viewer,
                                                      QVChannelBase* delegateChannel, QVChannelBase* controlChannel)
{
    if (!component)
        return nullptr;
    // Made first because create takes it as a bare pointer. Being declared before made, it is also
    // destroyed after it, so on an early return the object goes before the delegate it was given.
    auto delegate = std::make_unique<QVOSCObjectDelegate>(delegateChannel, viewer, viewer);
    std::unique_ptr<QVUIObject> made = component->create(viewer, controlChannel, viewer, viewer, delegate.get());
    // The cast gives null both for a null result and for an object of another kind; the latter is
    // still owned by made and freed on return.
    auto* control = dynamic_cast<HKOnScreenControl*>(made.get());
    if (!control)
        return nullptr;
    // Ownership passes from made to owned, which point to the same object under different types;
    // without the release it would be deleted twice.
    made.release();
    std::unique_ptr<HKOnScreenControl> owned(control);
    // The control now owns the delegate, so the bare pointer given to create stays valid after
    // this function returns.
    owned->retainObject(std::move(delegate));
    return owned;
}

} // namespace

std::unique_ptr<HKOnScreenControl> QVGLViewer::createOSCWithComponent(QVOnScreenControlComponent* component,
                                                                      QVChannelBase* channel)
{
    // The same channel serves the object delegate and the control itself.
    return createWithDelegate(component, this, channel, channel);
}

std::unique_ptr<HKOnScreenControl> QVGLViewer::createToolWithComponent(QVToolComponent* component,
                                                                       QVChannelBase* channel)
{
    // A tool works on the channel through its object delegate only.
    return createWithDelegate(component, this, channel, nullptr);
}

std::unique_ptr<HKOnScreenControl> QVGLViewer::createOverlayWithComponent(QVOverlayComponent* component)
{
    // An overlay is bound to no channel, so its delegate and its control both get null.
    return createWithDelegate(component, this, nullptr, nullptr);
}

std::unique_ptr<HKOnScreenControl> QVGLViewer::createOverlayWithComponent(QVDefaultOverlayComponent* component)
{
    return createWithDelegate(component, this, nullptr, nullptr);
}

KWMatrix44Tmpl<double> QVGLViewer::viewTransformation()
{
    KWMatrix44Tmpl<double> m;
    getWorldToViewTransform(m);
    return m;
}

// Translation, in the last column of m, ends up in out[12] to out[14]: for r = 0 and c = 3 the
// index is 4 × 3 + 0 = 12. Swapping r and c would hand GL the transpose.
void QVGLViewer::filmToViewGLMatrix(double out[16])
{
    KWMatrix44Tmpl<double> m;
    getFilmToViewTransform(m);
    // GL takes the matrix column by column.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * c + r] = m(r, c);
}

int QVGLViewer::drawingPixelWidth() { return _backgroundWidth; }
int QVGLViewer::drawingPixelHeight() { return _backgroundHeight; }

void QVGLViewer::eventToViewPixels(const ui::Event& e, double& x, double& y)
{
    // Same pixels as viewCoords2DForEvent: y up from the bottom edge, with the backing scale
    // applied.
    const KWVector2<float> p = viewCoords2DForEvent(&e);
    x = p.x;
    y = p.y;
}
