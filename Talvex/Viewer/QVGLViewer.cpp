#include <Talvex/Viewer/QVGLViewer.h>

#include <Talvex/Viewer/QVGLViewerRenderClient.h>
#include <Talvex/Viewer/detail/QVGLViewerRenderInputs.h>

#include <Talvex/RenderEngine/QVDisplayCallback.h>
#include <Talvex/RenderEngine/QVNimbrelViewPainter.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

// The camera commands of this class live in QVGLViewer+Cameras.cpp.

QVGLViewer::QVGLViewer(const ui::Rect& frame) : QVGLViewerOSC(frame)
{
    _renderClient = KWPtr<QVGLViewerRenderClient>(new QVGLViewerRenderClient(this));
}

QVGLViewer::~QVGLViewer()
{
    if (_renderClient)
        _renderClient->detach();
}

void QVGLViewer::viewDidMoveToWindow() { QVGLViewerOSC::viewDidMoveToWindow(); }
void QVGLViewer::viewWillMoveToWindow(ui::Window* newWindow) { QVGLViewerOSC::viewWillMoveToWindow(newWindow); }
void QVGLViewer::prepareGL() {}
void QVGLViewer::reshape(int pixelWidth, int pixelHeight) { QVGLViewerOSC::reshape(pixelWidth, pixelHeight); }
void QVGLViewer::drawGL() {}
void QVGLViewer::initOpenGL() {}
void QVGLViewer::initializeOpenGL() {}
bool QVGLViewer::isIgnoreNextDisplay() { return false; }
void QVGLViewer::setupRenderableArea() {}
void QVGLViewer::updateViewport() {}
void QVGLViewer::updatePanZoom() {}
void QVGLViewer::windowDidResize() {}
void QVGLViewer::adjustProjectView(bool) {}
void QVGLViewer::setMaximumWindowSize() {}
void QVGLViewer::setUnrestrictedWindowSize() {}
void QVGLViewer::markNeedingDisplay() { setNeedsDisplay(); }
void QVGLViewer::drawVideoOutput() {}
bool QVGLViewer::displayQueueEmpty() const { return true; }
QVRenderState* QVGLViewer::getRenderState() { return &_renderState; }
void QVGLViewer::setIgnoreTransformationsForElement(QVTransformNode*) {}
std::uint32_t QVGLViewer::getResolutionMode() const { return 0; }
void QVGLViewer::setResolutionMode(std::uint32_t) {}
bool QVGLViewer::isDynamicResolutionEnabled() const { return false; }
void QVGLViewer::setDynamicResolutionMode(bool) {}
bool QVGLViewer::isActiveView() const { return false; }
bool QVGLViewer::fullView() const { return false; }
bool QVGLViewer::fullViewAtTime(const CMTime&) const { return false; }
KWRect<double> QVGLViewer::getViewGate() const { return {}; }
KWRect<double> QVGLViewer::getViewGateAtTime(const CMTime&) const { return {}; }
bool QVGLViewer::vsyncDisabledByEnvironment() { return false; }

void QVGLViewer::postRenderInstruction() {}
void QVGLViewer::postRenderInstructionForViewer() {}
void QVGLViewer::postRenderInstructionForHMD() {}
void QVGLViewer::postRenderInstructionForVideoOutput() {}
void QVGLViewer::postEvalInstruction() {}
void QVGLViewer::postAudioPrefetchInstruction(const CMTime&) {}
void QVGLViewer::postPrefetchInstruction(const CMTime&) {}
void QVGLViewer::getRenderParams(QVRenderParams&, bool, bool, const CMTime&, bool, bool, bool) {}
void QVGLViewer::getRenderParams(QVRenderParams&, bool, const CMTime&, bool, bool, bool) {}
void QVGLViewer::getRenderParams(QVRenderParams&, bool, const CMTime&) {}
bool QVGLViewer::getRenderRequestRenderParams(QVRenderParams&, const CMTime&) { return false; }
bool QVGLViewer::getHMDRequestRenderParams(QVRenderParams&, const CMTime&) { return false; }
KWRect<int> QVGLViewer::anticipateROI(const KWRect<int>& roi, const KWMatrix44Tmpl<double>&) { return roi; }
void QVGLViewer::setROIChangedClock(Clock clock) { _roiChangedTimer.clock = std::move(clock); }
bool QVGLViewer::proxyScrub() const { return false; }
QVQuality QVGLViewer::getScrubQuality(QVQuality quality) const { return quality; }
QVTextQuality QVGLViewer::getScrubTextQuality(QVTextQuality quality) const { return quality; }
bool QVGLViewer::getScrubHighQualityResampling(bool on) const { return on; }
bool QVGLViewer::getScrubShapeAntialiasing(bool on) const { return on; }
bool QVGLViewer::get3DIntersectionAntialiasing(bool on) const { return on; }
void QVGLViewer::publishRenderInputs() {}
std::shared_ptr<const QVGLViewer::RenderInputs> QVGLViewer::renderInputs() const { return _renderInputs.load(); }
void QVGLViewer::renderNodeFinished(const std::shared_ptr<QVRenderResult>&) {}
void QVGLViewer::renderNodeCancelled(const CMTime*, void*) {}
void QVGLViewer::renderJobFinished(const std::shared_ptr<QVRenderResult>&) {}
void QVGLViewer::fillRenderParams(const RenderInputs&, QVRenderParams&, bool, bool, const CMTime&, bool, bool, bool) {}

void QVGLViewer::addRender(const std::shared_ptr<QVRenderResult>&) {}
void QVGLViewer::updateDisplayFromMainThread() {}
void QVGLViewer::updateDisplayFromDisplayLink(QVRenderResult*) {}
double QVGLViewer::frameDuration() const { return 0.0; }
void QVGLViewer::resumePlaybackAfterAbort() {}
void QVGLViewer::clearDisplayQueue() {}
void QVGLViewer::invalidatePendingRenders() {}
void QVGLViewer::addVideoOutputRender(std::unique_ptr<QVRenderResult>) {}
void QVGLViewer::requestNewRender() {}
void QVGLViewer::startDisplayTimer() {}
void QVGLViewer::stopDisplayTimer() {}
void QVGLViewer::updateDisplayFromTimer() {}
void QVGLViewer::updateDisplay() {}
void QVGLViewer::updateViewerFPS() {}
double QVGLViewer::getPlaybackFrameRate() const { return 0.0; }
void QVGLViewer::lockFrameRate(bool) {}
void QVGLViewer::setVSync() {}
void QVGLViewer::postRedisplay(bool) { QVGLView::postRedisplay(); }
void QVGLViewer::abortRenders() {}
void QVGLViewer::setFrameDisplayedHook(std::function<void(const CMTime&)> hook) { _frameDisplayedHook = std::move(hook); }
void QVGLViewer::drawPaneBorder() {}
void QVGLViewer::adoptResult(const QVRenderResult&) {}

CMTime QVGLViewer::getCurrentTime() const { return kCMTimeZero; }
CMTime QVGLViewer::getTime() const { return getCurrentTime(); }
void QVGLViewer::setCurrentTime(const CMTime&) {}
void QVGLViewer::updateRenderManager() {}
void QVGLViewer::setUpPlayback() {}

void QVGLViewer::notify(std::uint32_t) {}

QVSceneNode* QVGLViewer::getIsolatedNode() const { return nullptr; }
QVSceneNode* QVGLViewer::getIsolatedIncludeAnimating() const { return nullptr; }

KWColorSpaceHandle QVGLViewer::windowColorSpace() const { return {}; }
KWQuat<double> QVGLViewer::getHMDDefaultRotation() const { return KWQuat<double>(0, 0, 0, 0); }
KWQuat<double> QVGLViewer::getCurrentHMDRotation() const { return KWQuat<double>(0, 0, 0, 0); }
const VxCamera* QVGLViewer::getCamera() const { return nullptr; }
void QVGLViewer::getImageToViewTransform(KWMatrix44Tmpl<double>&) const {}

KWVector2<float> QVGLViewer::viewCoords2DForEvent(const ui::Event*) { return {}; }
KWVector2<float> QVGLViewer::filmCoords2DForEvent(const ui::Event*) { return {}; }
KWVector3<double> QVGLViewer::viewCoords3DForEvent(const ui::Event*) { return {}; }
KWVector3<double> QVGLViewer::filmCoords3DForEvent(const ui::Event*) { return {}; }
QVRenderState* QVGLViewer::renderState() { return getRenderState(); }
double QVGLViewer::pixelAspectRatio() { return 1.0; }
double QVGLViewer::getSceneWidth() const { return 0.0; }
double QVGLViewer::getSceneHeight() const { return 0.0; }
double QVGLViewer::scenePixelAspectRatio() const { return 1.0; }
bool QVGLViewer::has3DObjects() const { return false; }
bool QVGLViewer::applyFlatten() { return false; }
KWColorSpaceHandle QVGLViewer::workingColorSpace() const { return {}; }
double QVGLViewer::blendingGamma() const { return 1.0; }
void QVGLViewer::postNotification(std::uint32_t) {}
void QVGLViewer::notifyChangeDelta() {}
void QVGLViewer::notifyChangeDone() {}
void QVGLViewer::notifyObjectChange(bool) {}
void QVGLViewer::notifySceneChange() {}
void QVGLViewer::notifyInspectorContentsChanged() {}
void QVGLViewer::notifyPathChanged() {}
void QVGLViewer::notifyShapeChanged() {}
bool QVGLViewer::channelChanged(std::uint32_t flags) const { return (flags & 0xC) != 0; }
bool QVGLViewer::sceneListChanged(std::uint32_t flags) const { return (flags & 0x10) != 0; }
bool QVGLViewer::timeRangeChanged(std::uint32_t) const { return false; }
bool QVGLViewer::objectEnableChanged(std::uint32_t) const { return false; }
void QVGLViewer::ignoreObserverOnce(void*, std::uint32_t) {}
void QVGLViewer::addObserver(void*) {}
void QVGLViewer::removeObserver(void*) {}
void QVGLViewer::aboutToChangeChannel(QVChannelBase*) {}
void QVGLViewer::abort(bool) {}
void QVGLViewer::setAnimateFlag(bool) {}
void QVGLViewer::startCaptureModifiedChannels(const KWString&) {}
void QVGLViewer::endCaptureModifiedChannels() {}
void QVGLViewer::beginUndoGroup(const KWString&) {}
void QVGLViewer::endUndoGroup() {}
void QVGLViewer::clearTemporaryUndoItems() {}
void QVGLViewer::beginTemporaryUndo() {}
void QVGLViewer::endTemporaryUndo() {}
bool QVGLViewer::isInTemporaryUndo() const { return false; }
bool QVGLViewer::showToolTips() const { return false; }
void QVGLViewer::registerOSC(HKOnScreenControl*, const KWUUID&) {}
void QVGLViewer::deregisterOSC(HKOnScreenControl*, const KWUUID&) {}
void QVGLViewer::getActiveOSCsWithID(const KWUUID&, std::vector<HKOnScreenControl*>&) {}

double QVGLViewer::backingScaleFactor() const { return backingScale(); }
CMTime QVGLViewer::getFrameDuration() const { return kCMTimeZero; }
void QVGLViewer::incProxyRend() {}
void QVGLViewer::decProxyRend() {}
void QVGLViewer::jogFrameBy(int) {}
void QVGLViewer::getWorldToFilm(KWMatrix44Tmpl<double>&) {}
void QVGLViewer::getFilmToView(KWMatrix44Tmpl<double>&) {}
void QVGLViewer::getWorldToView(KWMatrix44Tmpl<double>&) {}
void QVGLViewer::getWorldToViewWithPAR(KWMatrix44Tmpl<double>&) {}
void QVGLViewer::getEyeToWorld(KWMatrix44Tmpl<double>&) {}
void QVGLViewer::getWorldToEye(KWMatrix44Tmpl<double>&) {}
HKRay QVGLViewer::computeRay(const KWVector3<double>&) { return {}; }
bool QVGLViewer::getNearClip(HKPlane&) { return false; }
bool QVGLViewer::viewIsOrthographic() { return false; }
KWVector3<double> QVGLViewer::getWorldSpaceEyePosition() { return {}; }
void QVGLViewer::updateInfoBarObjectStatus(const char*) {}
void QVGLViewer::hideInfoBarObjectStatus() {}

bool QVGLViewer::updateDisplayAtCurrentFrame() { return false; }
QVViewerDelegate* QVGLViewer::viewerDelegate() const { return _viewerDelegate; }
void QVGLViewer::setViewerDelegate(QVViewerDelegate* delegate) { _viewerDelegate = delegate; }
KWColor QVGLViewer::correctColorForDisplay(const KWColor& color) const { return color; }
HKOnScreenControl* QVGLViewer::createOSCWithComponent(QVOnScreenControlComponent*, QVChannelBase*) { return nullptr; }
HKOnScreenControl* QVGLViewer::createToolWithComponent(QVToolComponent*, QVChannelBase*) { return nullptr; }
HKOnScreenControl* QVGLViewer::createOverlayWithComponent(QVOverlayComponent*) { return nullptr; }
KWMatrix44Tmpl<double> QVGLViewer::viewTransformation() { return {}; }
QVScene* QVGLViewer::getScene() const { return nullptr; }
