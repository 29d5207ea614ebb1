// The canvas module's operations that go to the active viewer or to every
// viewer of the split canvas, the commands performed on them, and the small
// operations of the module's own buttons and notifications.
#include <Talvex/UI/QVCanvasModule.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVOpticalFlowProgressController.h>
#include <Talvex/Viewer/QVCanvasView.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <handlewick/HKOnScreenControl.h>
#include <ui/Event.h>
#include <ui/Geometry.h>

// A request for the active viewer is dropped silently when there is none, as before the viewers
// exist or with no active one. The same null test guards the other forwards to the active viewer.
void QVCanvasModule::focusOnObject(void*)
{
    if (_activeView)
        _activeView->focusOnObject();
}
void QVCanvasModule::zoomToFullScreen()
{
    if (_activeView)
        _activeView->zoomToFullScreen();
}
void QVCanvasModule::zoomFitToFill(const ui::Rect& screenRect)
{
    if (_activeView)
        _activeView->zoomFitToFill(screenRect);
}
void QVCanvasModule::zoomCenteredWithRect(const ui::Rect& screenRect, bool zoomIn)
{
    if (_activeView)
        _activeView->zoomCenteredWithRect(screenRect, zoomIn);
}

// The result is true when an active viewer exists and reports that it took the nudge. Without a
// viewer it is false, so a caller cannot tell that case from a viewer that declined.
bool QVCanvasModule::nudgeUp(void* sender) { return _activeView && _activeView->nudgeUp(sender); }
bool QVCanvasModule::nudgeDown(void* sender) { return _activeView && _activeView->nudgeDown(sender); }
bool QVCanvasModule::nudgeLeft(void* sender) { return _activeView && _activeView->nudgeLeft(sender); }
bool QVCanvasModule::nudgeRight(void* sender) { return _activeView && _activeView->nudgeRight(sender); }
bool QVCanvasModule::nudgeUpBig(void* sender) { return _activeView && _activeView->nudgeUpBig(sender); }
bool QVCanvasModule::nudgeDownBig(void* sender) { return _activeView && _activeView->nudgeDownBig(sender); }
bool QVCanvasModule::nudgeLeftBig(void* sender) { return _activeView && _activeView->nudgeLeftBig(sender); }
bool QVCanvasModule::nudgeRightBig(void* sender) { return _activeView && _activeView->nudgeRightBig(sender); }

void QVCanvasModule::toggleSnapping(void*)
{
    if (_activeView)
        _activeView->toggleSnapping();
}
void QVCanvasModule::cycleOSCsForward(void*)
{
    if (_activeView)
        _activeView->cycleOSCsForward();
}
void QVCanvasModule::cycleOSCsBackward(void*)
{
    if (_activeView)
        _activeView->cycleOSCsBackward();
}
// Without an active viewer the list is left as it came. Callers here pass an empty vector and read
// an empty result as no common controls, so it should be empty on entry.
void QVCanvasModule::commonOnScreenControls(std::vector<QVOnScreenControlComponent*>& list)
{
    if (_activeView)
        _activeView->commonOnScreenControls(list);
}
// False tells the caller that the key was not taken, which is also the answer without an active
// viewer.
bool QVCanvasModule::customKeyEquivalent(const ui::Event& e)
{
    return _activeView && _activeView->customKeyEquivalent(e);
}

void QVCanvasModule::enableExposeForDrop(rt::Pasteboard* board, QVDropTargetInfo* info)
{
    if (_activeView)
        _activeView->enableExposeForDrop(board, info);
}
bool QVCanvasModule::isExposeEnabled() const { return _activeView && _activeView->isExposeEnabled(); }
// Callers must expect null here, as from the other getters that return a pointer: it is what they
// give without an active viewer.
QVOverlay* QVCanvasModule::getExposeOverlay() const { return _activeView ? _activeView->getExposeOverlay() : nullptr; }
void QVCanvasModule::disableExpose()
{
    if (_activeView)
        _activeView->disableExpose();
}
QVOverlay* QVCanvasModule::getObjectHighlightOverlay() const
{
    return _activeView ? _activeView->getObjectHighlightOverlay() : nullptr;
}
void QVCanvasModule::enableObjectHighlight()
{
    if (_activeView)
        _activeView->enableObjectHighlight();
}
void QVCanvasModule::disableObjectHighlight()
{
    if (_activeView)
        _activeView->disableObjectHighlight();
}

QVRenderState* QVCanvasModule::getRenderState() { return _activeView ? _activeView->getRenderState() : nullptr; }
// With no active viewer, params keeps the values the caller gave it, and nothing is returned to
// show that it was not filled.
void QVCanvasModule::getRenderParams(QVRenderParams& params, bool forTexture, const CMTime& time)
{
    if (_activeView)
        _activeView->getRenderParams(params, forTexture, time);
}
std::shared_ptr<KWBitmap> QVCanvasModule::createRenderedImage()
{
    return _activeView ? _activeView->createRenderedImage() : nullptr;
}
const VxCamera* QVCanvasModule::getCamera() const { return _activeView ? _activeView->getCamera() : nullptr; }
QVSceneNode* QVCanvasModule::getIsolatedNode() const { return _activeView ? _activeView->getIsolatedNode() : nullptr; }
QVSceneNode* QVCanvasModule::getIsolatedIncludeAnimating() const
{
    return _activeView ? _activeView->getIsolatedIncludeAnimating() : nullptr;
}
void QVCanvasModule::setIgnoreTransformationsForElement(QVTransformNode* element)
{
    if (_activeView)
        _activeView->setIgnoreTransformationsForElement(element);
}
void QVCanvasModule::transformPointsWithTime(const CMTime& time)
{
    if (_activeView)
        _activeView->transformPointsWithTime(time);
}
// The time comes from the current document's scene, not from the active viewer, which is used
// afterwards by transformPointsWithTime. Without a document or a scene nothing is transformed.
void QVCanvasModule::transformPoints(void*)
{
    QVDocument* document = qv_currentQVDocument();
    if (QVScene* s = document ? document->getScene() : nullptr)
        transformPointsWithTime(s->getCurrentTime());
}
QVAudioMixer* QVCanvasModule::getAudioMixer() const { return _activeView ? _activeView->getAudioMixer() : nullptr; }
bool QVCanvasModule::isVideoOutputEnabled() const { return _activeView && _activeView->isVideoOutputEnabled(); }
bool QVCanvasModule::didPreroll() const { return _activeView && _activeView->didPreroll(); }

// This and the next three operations visit every entry of viewers() and not just the active one,
// so each pane of a split canvas follows.
void QVCanvasModule::updateOnScreenControls()
{
    for (QVGLViewer* viewer : viewers())
        viewer->updateOnScreenControls();
}
void QVCanvasModule::postRenderInstruction()
{
    for (QVGLViewer* viewer : viewers())
        viewer->postRenderInstruction();
}
// No target state is passed: each viewer is asked to toggle for itself, not to match the others.
void QVCanvasModule::toggleVideoOutput()
{
    for (QVGLViewer* viewer : viewers())
        viewer->toggleVideoOutput();
}
void QVCanvasModule::doResignKeyWindow()
{
    for (QVGLViewer* viewer : viewers())
        viewer->doResignKeyWindow();
}

// True needs both an active viewer and a command that its perform accepted.
bool QVCanvasModule::activeViewPerformSelector(const std::string& command, void* object)
{
    return _activeView && _activeView->perform(command, object);
}
// This walks the canvas view's own subviews and not viewers(), so it works on whatever the canvas
// view holds at the time of the call.
void QVCanvasModule::allViewsPerformSelector(const std::string& command, void* object)
{
    if (!_canvasView)
        return;
    // A copy: a command may change the layout.
    const auto subviews = _canvasView->subviews();
    // Empty entries are skipped and the results of perform are dropped, so one view that does not
    // take the command does not keep it from the views after it.
    for (const auto& sub : subviews)
        if (sub)
            sub->perform(command, object);
}
// Commands that depend on time go to all views, whichever is active, and the module adds no time
// of its own.
void QVCanvasModule::performTimebasedSelector(const std::string& command, void* object)
{
    allViewsPerformSelector(command, object);
}
// The event goes straight to the given control. No viewer is consulted, so this works without an
// active one.
std::int32_t QVCanvasModule::performHitCheckForEvent(const ui::Event& e, HKOnScreenControl& osc)
{
    return osc.hitCheck(e);
}
void QVCanvasModule::performSelectForEvent(const ui::Event& e, HKOnScreenControl& osc) { osc.select(e); }

// The manager's instance may be null, in which case the command does nothing.
void QVCanvasModule::toggleMiniInspector(void*)
{
    if (QVHUDManager* hud = QVHUDManager::instance())
        hud->toggleHUD(nullptr);
}
void QVCanvasModule::progressClicked(void*) { QVOpticalFlowProgressController::toggleProgressWindow(); }
// The full-screen control's state depends on the panes, so it is set again when their visibility
// changes.
void QVCanvasModule::qv_paneVisibilityChanged() { setFullScreenControlState(); }
