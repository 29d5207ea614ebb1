/*
 * Plays a render node's preview by asking an image preview for one frame after another. A
 * repeating timer calls playCB, which moves the play time on and requests a frame once
 * renderComplete has reported the last one. If a frame is late, playCB stops the timer and
 * renderComplete takes over the next request. Both share their flags with togglePlay under one
 * recursive lock. The base class supplies the time range, the frame step and the timer interval,
 * and on request deletes the document with itself.
 */
#include <Talvex/UI/QVLibraryPreviewCtrl.h>

#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <cmtime/CMTimeHelpers.h>
#include <runtime/MainLoop.h>

#include <cmath>

namespace {

// A static inside the function is made on first use, so a deleter can be set during static
// initialisation too. It is shared by all previews.
std::function<void(QVScene&)>& documentDeleter()
{
    static std::function<void(QVScene&)> deleter;
    return deleter;
}

} // namespace

// --- QVLibraryPreviewCtrl ------------------------------------------------------------------------

QVLibraryPreviewCtrl::QVLibraryPreviewCtrl(QVRenderNode* renderNode, QVScene* scene)
    : WGViewModule("QVLibraryPreviewCtrl"), _pSceneNode(dynamic_cast<QVSceneNode*>(renderNode)), _pScene(scene)
{
    // A render node that is not a QVSceneNode leaves the pointer null and the range unset until
    // setTimeRange is called.
    if (_pSceneNode) {
        const KWTimeRange extent = _pSceneNode->getTimeExtent();
        _timeStart = extent.start;
        _duration = extent.duration;
    }
}

QVLibraryPreviewCtrl::~QVLibraryPreviewCtrl()
{
    // For a node preview, the derived destructor has already stopped the timer and detached the
    // view, so no new frame is requested while the document goes.
    if (!_shouldDeleteDoc || !_pScene || !_pScene->getDocument())
        return;
    QVDocument* document = _pScene->getDocument();
    // Every render of the scene, running ones too, ends before the document goes.
    if (QVScene* docScene = document->getScene())
        if (QVRenderManager* renders = docScene->getRenderManager())
            renders->abort(true);
    // A deleter that was set does the whole job: it receives the scene, and the plain delete is
    // skipped.
    if (documentDeleter())
        documentDeleter()(*_pScene);
    else
        delete document;
}

void QVLibraryPreviewCtrl::setDocumentDeleter(std::function<void(QVScene&)> deleter)
{
    // Setting an empty function brings back the plain delete.
    documentDeleter() = std::move(deleter);
}

void QVLibraryPreviewCtrl::setTimeRange(const KWTimeRange& range)
{
    _timeStart = range.start;
    _duration = range.duration;
}

// Steps one frame and wraps after the last frame that fits the range. With start 0, a duration of
// 1 s and frames of 1/30 s, the last is 29/30: 28/30 steps to 29/30, and 29/30 wraps to 0. A
// result before the start becomes the start. Without a scene the time does not move.
CMTime QVLibraryPreviewCtrl::nextPlayTime(const CMTime& t) const
{
    if (!_pScene)
        return t;
    const CMTime f = _pScene->getSettings().getFrameDuration();
    const CMTime n = CMTimeAdd(t, f);
    if (CMTimeCompare(_timeStart, n) > 0)
        return _timeStart;
    const CMTime last = CMTimeSubtract(CMTimeAdd(_timeStart, _duration), f);
    if (CMTimeCompare(n, last) > 0)
        return _timeStart;
    return n;
}

double QVLibraryPreviewCtrl::frameInterval() const
{
    if (!_pScene)
        return 1.0 / 30.0;
    const double rate = _pScene->getSettings().getDisplayFrameRate();
    // A preview file may carry no usable rate: the timer would never fire.
    if (!std::isfinite(rate) || rate <= 0)
        return 1.0 / 30.0;
    // A rate of 25 gives 0.04 s between ticks. This sets only the pace; the step in time comes
    // from the frame duration in nextPlayTime.
    return 1.0 / rate;
}

// --- QVLibraryNodePreviewCtrl --------------------------------------------------------------------

QVLibraryNodePreviewCtrl::QVLibraryNodePreviewCtrl(QVRenderNode* renderNode, QVScene* scene)
    : QVLibraryPreviewCtrl(renderNode, scene), _pRenderNode(renderNode),
      _pRenderLock(std::make_unique<std::recursive_mutex>())
{
}

QVLibraryNodePreviewCtrl::~QVLibraryNodePreviewCtrl()
{
    if (_isPlaying)
        togglePlay(nullptr);
    stopTimer();
    // The view may live on after this controller, so its way back here is cut. A view whose
    // delegate is now another object is left alone.
    if (_imagePreviewView && _imagePreviewView->renderDelegate() == this) {
        _imagePreviewView->setRenderDelegate(nullptr);
        _imagePreviewView->setSizeChangedHandler(nullptr);
    }
    _pImagePreview = {};
}

void QVLibraryNodePreviewCtrl::setImagePreview(const std::shared_ptr<QVImagePreview>& preview)
{
    if (_imagePreviewView && _imagePreviewView->renderDelegate() == this) {
        _imagePreviewView->setRenderDelegate(nullptr);
        _imagePreviewView->setSizeChangedHandler(nullptr);
    }
    _imagePreviewView = preview;
    if (!preview) {
        // Empty functions mean there is no view; the callers test them before use.
        _pImagePreview = {};
        return;
    }
    preview->setRenderDelegate(this);
    // A resized well shows its picture rendered anew, paused or not.
    preview->setSizeChangedHandler([this] { previewDidResize(); });
    // The closures hold bare pointers and keep neither view nor node alive, so they are replaced
    // or cleared together with _imagePreviewView.
    QVImagePreview* well = preview.get();
    QVRenderNode* node = _pRenderNode;
    _pImagePreview.display = [well, node] { well->display(node); };
    _pImagePreview.displayForTime = [well, node](const CMTime& time) { well->display(node, &time); };
}

std::shared_ptr<ui::View> QVLibraryNodePreviewCtrl::makeView()
{
    auto preview = std::make_shared<QVImagePreview>(ui::Rect(0, 0, 288, 210));
    setImagePreview(preview);
    return preview;
}

std::unique_ptr<QVLibraryNodePreviewCtrl> QVLibraryNodePreviewCtrl::create(QVRenderNode* renderNode, QVScene* scene)
{
    return std::make_unique<QVLibraryNodePreviewCtrl>(renderNode, scene);
}

std::unique_ptr<QVUIObject> QVLibraryNodePreviewCtrl_UIComponent::create(QVRenderNode* node, QVScene* scene)
{
    return QVLibraryNodePreviewCtrl::create(node, scene);
}

void QVLibraryNodePreviewCtrl::previewDidResize()
{
    if (_pImagePreview.display)
        _pImagePreview.display();
}

void QVLibraryNodePreviewCtrl::update(void*)
{
    // During play the timer brings the frames, so an update from outside is dropped.
    if (!_isPlaying)
        previewDidResize();
}

void QVLibraryNodePreviewCtrl::updateAtTime(const CMTime& time)
{
    if (_isPlaying)
        return;
    // Shows the given time without touching _playTime, so later play goes on from where it was.
    if (_pImagePreview.displayForTime)
        _pImagePreview.displayForTime(time);
    else
        previewDidResize();
}

void QVLibraryNodePreviewCtrl::togglePlay(void*)
{
    std::lock_guard<std::recursive_mutex> lock(*_pRenderLock);
    togglePlayNoLock();
}

// The caller must hold _pRenderLock.
void QVLibraryNodePreviewCtrl::togglePlayNoLock()
{
    if (_isPlaying) {
        stopTimer();
        _isPlaying = false;
        return;
    }
    // The flags are reset before the request, not after: a display that completes within the call
    // enters renderComplete through the recursive lock, and the flag it sets must survive.
    _isRenderComplete = false;
    _shouldRerender = false;
    _playTime = nextPlayTime(_playTime);
    startTimer();
    requestFrame();
    _isPlaying = true;
}

void QVLibraryNodePreviewCtrl::stopPlaying()
{
    if (_isPlaying)
        togglePlay(nullptr);
}

void QVLibraryNodePreviewCtrl::startTimer()
{
    // An earlier timer goes first, so two never tick together.
    stopTimer();
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    _pPlayingTimer = rt::RunLoopTimer::create(frameInterval(), true, [this](rt::RunLoopTimer&) { playCB(); });
    // Also while a control is dragged.
    loop->addTimer(_pPlayingTimer, rt::kDefaultMode | rt::kEventTrackingMode);
}

void QVLibraryNodePreviewCtrl::stopTimer()
{
    // The loop was given the timer as well, so dropping this pointer alone might not stop it.
    if (_pPlayingTimer)
        _pPlayingTimer->invalidate();
    _pPlayingTimer.reset();
}

void QVLibraryNodePreviewCtrl::requestFrame()
{
    // The node is looked for in the controller's own scene: previews made
    // from a factory live in a document of their own.
    if (_pSceneNodeID != 0 && (!_pScene || !_pScene->getNode(_pSceneNodeID)))
        return;
    // The request is aligned to a frame: with frames of 1/30 s, a play time of 0.05 s asks for
    // 1/30. _playTime itself keeps its value.
    CMTime time = _playTime;
    if (_pScene)
        time = KW_CMTimeFloorToSampleDuration(_playTime, _pScene->getSettings().getFrameDuration());
    if (_pImagePreview.displayForTime)
        _pImagePreview.displayForTime(time);
}

void QVLibraryNodePreviewCtrl::playCB()
{
    std::lock_guard<std::recursive_mutex> lock(*_pRenderLock);
    if (_isRenderComplete) {
        _isRenderComplete = false;
        _playTime = nextPlayTime(_playTime);
        requestFrame();
        return;
    }
    // A frame is still being rendered: wait for it instead of queueing.
    stopTimer();
    // With ticks every 40 ms and a render of 60 ms, the tick at 40 stops the timer, and
    // renderComplete at 60 starts it again and asks for the next frame.
    _shouldRerender = true;
}

void QVLibraryNodePreviewCtrl::renderComplete()
{
    std::lock_guard<std::recursive_mutex> lock(*_pRenderLock);
    // No tick is waiting, so the frame is only noted as done; the next tick requests the following
    // one, which keeps the timer's pace.
    if (!_shouldRerender) {
        _isRenderComplete = true;
        return;
    }
    _shouldRerender = false;
    _isRenderComplete = false;
    // If play was stopped meanwhile, neither timer nor play time moves, and the frame at the
    // current play time is requested once more.
    if (_isPlaying) {
        startTimer();
        _playTime = nextPlayTime(_playTime);
    }
    requestFrame();
}
