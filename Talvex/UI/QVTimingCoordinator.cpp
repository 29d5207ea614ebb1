#include <Talvex/UI/QVTimingCoordinator.h>

#include <Talvex/UI/QVTimingView.h>

#include <algorithm>

QVTimingCoordinator::QVTimingCoordinator() : QVTimingCoordinator(nullptr) {}
QVTimingCoordinator::QVTimingCoordinator(QVDocument* document) : _document(document) {}
QVTimingCoordinator::~QVTimingCoordinator()
{
    for (QVTimingView* view : _views)
        view->setTimingCoordinator(nullptr);
}
void QVTimingCoordinator::setFrameChangedDelta(std::uint32_t delta, std::uint32_t done)
{
    _frameChangedDelta = delta;
    _frameChangedDone = done;
}
void QVTimingCoordinator::addView(QVTimingView* view)
{
    if (!view)
        return;
    _views.push_back(view);
    view->setTimingCoordinator(this);
}
void QVTimingCoordinator::removeView(QVTimingView* view)
{
    auto it = std::find(_views.begin(), _views.end(), view);
    if (it == _views.end())
        return;
    view->setTimingCoordinator(nullptr);
    _views.erase(it);
}
QVTimingView* QVTimingCoordinator::masterView() const { return _views.empty() ? nullptr : _views.front(); }
void QVTimingCoordinator::setMasterView(QVTimingView*) {}
void QVTimingCoordinator::setHorizontalZoomScroller(std::shared_ptr<WGZoomScroller> scroller)
{
    _horizontalZoomScroller = std::move(scroller);
}
void QVTimingCoordinator::setHorizontalZoomSlider(std::shared_ptr<WGSlider> slider)
{
    _horizontalZoomSlider = std::move(slider);
}
void QVTimingCoordinator::setCurrentFrameField(std::shared_ptr<QVTimingFrameField> field)
{
    _currentFrameField = std::move(field);
}
std::optional<KWTimeRange> QVTimingCoordinator::getActiveRange() { return std::nullopt; }
std::optional<KWTimeRange> QVTimingCoordinator::getTotalRange() { return std::nullopt; }
std::optional<KWTimeRange> QVTimingCoordinator::getPlayRange() { return std::nullopt; }
void QVTimingCoordinator::setPlayRange(const KWTimeRange&) {}
void QVTimingCoordinator::addPlayRangeToUndo(const KWString&) {}
CMTime QVTimingCoordinator::getCurrentTime() { return kCMTimeZero; }
void QVTimingCoordinator::setCurrentTime(const CMTime&) {}
double QVTimingCoordinator::getMaximumPixelsPerSecond() { return 1200.0; }
bool QVTimingCoordinator::isPlaying() { return false; }
void QVTimingCoordinator::play() {}
void QVTimingCoordinator::pause() {}
void QVTimingCoordinator::setDisplayRange(const KWTimeRange& range) { _displayRange = range; }
void QVTimingCoordinator::horizontalOffset(const CMTime&) {}
void QVTimingCoordinator::horizontalScale(const CMTime&, const CMTime&) {}
void QVTimingCoordinator::resetDisplayRangeToggle() {}
void QVTimingCoordinator::resetDisplayRangeToPlayRange() {}
void QVTimingCoordinator::resetDisplayRangeToProjectDuration() {}
CMTime QVTimingCoordinator::getSecondsPerTextStep() { return kCMTimeZero; }
CMTime QVTimingCoordinator::getSecondsPerBigStep() { return kCMTimeZero; }
CMTime QVTimingCoordinator::getSecondsPerPage() { return kCMTimeZero; }
void QVTimingCoordinator::computePixelsAndFrames(const KWTimeRange&) {}
CMTime QVTimingCoordinator::frameDuration() const { return CMTimeMake(1, 30); }
int QVTimingCoordinator::framesPerSecond() const { return 30; }
double QVTimingCoordinator::getZoom() { return 1.0; }
void QVTimingCoordinator::setZoom(double) {}
void QVTimingCoordinator::zoomIn() {}
void QVTimingCoordinator::zoomOut() {}
double QVTimingCoordinator::getZoomFactor() const { return 1.0; }
void QVTimingCoordinator::setZoomFactor(double) {}
void QVTimingCoordinator::setZoom(double, double) {}
void QVTimingCoordinator::horizontalZoomScroll(WGZoomScroller*) {}
void QVTimingCoordinator::horizontalZoomSlider(WGSlider*) {}
void QVTimingCoordinator::startZoomScrollerAction(WGZoomScroller*, int) {}
void QVTimingCoordinator::endZoomScrollerAction(WGZoomScroller*, int) {}
void QVTimingCoordinator::endScrollerAction(WGZoomScroller*) {}
void QVTimingCoordinator::endSliderAction(WGSlider*) {}
void QVTimingCoordinator::updateHorizontalZoomScroller() {}
void QVTimingCoordinator::updateHorizontalZoomSlider() {}
void QVTimingCoordinator::horizontalAutoscroll(double) {}
void QVTimingCoordinator::horizontalAutoscrollUpdate() {}
void QVTimingCoordinator::checkCurrentTimeScroll() {}
void QVTimingCoordinator::currentFrameAction() {}
void QVTimingCoordinator::updateCurrentFrameField() {}
void QVTimingCoordinator::notify(std::uint32_t) {}
void QVTimingCoordinator::update() {}
void QVTimingCoordinator::updateState()
{
    for (QVTimingView* view : _views)
        view->timeDisplayRangeModified();
    if (_delegate)
        _delegate->timeDisplayRangeModified();
}
void QVTimingCoordinator::endStateChange() {}
void QVTimingCoordinator::masterViewNotify(const QVTimingView*) {}
void QVTimingCoordinator::validateDisplayDuration(KWTimeRange&, bool) {}
void QVTimingCoordinator::validateDisplayOffset(KWTimeRange&) {}
void QVTimingCoordinator::validateDisplayOffsetNoEnd(KWTimeRange&) {}
void QVTimingCoordinator::checkCurrentTimePage() {}
void QVTimingCoordinator::checkCurrentTimeScrollMode() {}
double QVTimingCoordinator::masterViewWidth() const { return 0.0; }
double QVTimingCoordinator::masterViewBoundsWidth() const { return 0.0; }
double QVTimingCoordinator::framesOf(const CMTime&) const { return 0.0; }
void QVTimingCoordinator::updateCurrentFrameFieldMaximum() {}
void QVTimingCoordinator::registerCommands() {}
double QVTimingCoordinator::frameRate() const { return 30.0; }
double QVTimingCoordinator::sliderMinimum() { return 1.0; }
void QVTimingCoordinator::zoomBy(double) {}
