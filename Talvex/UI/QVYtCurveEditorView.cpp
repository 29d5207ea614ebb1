/*
 * Draws an audio waveform, markers and range edges behind editable curves, and keeps the view's
 * time range in step with a timing coordinator when there is one. Scrolling, framing and origin
 * changes are sent to the coordinator as time steps, and the view then shows the range the
 * coordinator settled on; without one, the library base class does the work. The waveform object
 * pulls its scene, range and scale through a small source object that is cut off from the view
 * before the view dies. Gestures, edit commands and keys go to the owning module or controller
 * first, where there is one, and drops of channels or folders end up in the selected curve set.
 */
#include <Talvex/UI/QVYtCurveEditorView.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Audio/QVAudioWaveform.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVYtCurveEditorAudioDelegate.h>
#include <Talvex/UI/QVYtCurveEditorChannelList.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVCurveEditorValueController.h>
#include <Talvex/UI/QVTimingMarkerColors.h>
#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/UI/QVYtTimingMoveController.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <runtime/UserDefaults.h>
#include <runtime/MainLoop.h>
#include <splinery/QVCurveEditorFolderItem.h>
#include <splinery/QVCurveSet.h>

#include <runtime/Pasteboard.h>
#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Event.h>
#include <ui/Painter.h>
#include <ui/Window.h>

#include <algorithm>
#include <chrono>
#include <cmath>

/// What the waveform asks of the view. It outlives the view (a job still
/// running asks it the time and posts through it); once the view has gone
/// it answers as an empty view and redraws nothing. Everything but `now`
/// and `postToMainThread` is asked on the main thread.
class QVYtCurveEditorView::WaveformSource : public QVAudioWaveformView {
public:
    explicit WaveformSource(QVYtCurveEditorView* view) : _view(view) {}
    void detach() { _view = nullptr; }

    QVScene* getScene() override { return _view ? _view->waveformScene() : nullptr; }
    std::uint32_t getMasterTrackID() override
    {
        QVYtCurveEditorAudioDelegate* audio = delegate();
        return audio ? audio->getMasterTrackID() : 0;
    }
    QVAudioTrack* getCurrTrack() override
    {
        QVYtCurveEditorAudioDelegate* audio = delegate();
        return audio ? audio->getCurrTrack() : nullptr;
    }
    bool hasCurrAudioNode() override
    {
        QVYtCurveEditorAudioDelegate* audio = delegate();
        return audio && audio->getCurrAudioNode();
    }
    // The coordinator's range wins over the view's own, so the waveform is laid out on the shared
    // time axis even before the view has caught up with it.
    KWTimeRange getDisplayRange() override
    {
        if (!_view)
            return KWTimeRange();
        if (QVTimingCoordinator* c = _view->timingCoordinator())
            return c->getDisplayRange();
        return _view->displayRange();
    }
    CMTime getCurrentTime() override
    {
        if (!_view)
            return kCMTimeZero;
        if (QVTimingCoordinator* c = _view->timingCoordinator())
            return c->getCurrentTime();
        // The qualified call skips the view's override, which can hand the question straight back
        // to the waveform that is asking here.
        return _view->QVCurveEditorViewBase::getCurrentTime();
    }
    // Without a coordinator the scale is the view's width over its duration: 800 wide over 10 s
    // gives 80. An empty duration gives 0, which callers must treat as no scale, as drawEndpoints
    // does.
    double getPixelsPerSecond() override
    {
        if (!_view)
            return 0;
        if (QVTimingCoordinator* c = _view->timingCoordinator())
            return c->getPixelsPerSecond();
        const double seconds = CMTimeGetSeconds(_view->displayRange().duration);
        return seconds > 0 ? _view->bounds().width() / seconds : 0;
    }
    double getBoundsWidth() override { return _view ? _view->bounds().width() : 0; }
    double getBackingScale() override { return _view ? _view->backingScale() : 1; }
    double now() override
    {
        // The steady clock does not jump when the wall clock is set. Its zero point is arbitrary,
        // so the value is useful for differences between two calls and not as a date.
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    // With no main loop the work runs at once, on the calling thread and before this returns, so
    // callers must not hold anything the work needs to take.
    void postToMainThread(std::function<void()> work) override
    {
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->post(std::move(work));
        else
            work();
    }
    void redisplay() override
    {
        if (_view)
            _view->setNeedsDisplay();
    }

private:
    // The view is tested on each call because detach can clear it between two questions; the raw
    // pointer must not be kept elsewhere in this class.
    QVYtCurveEditorAudioDelegate* delegate() const { return _view ? _view->audioDelegate() : nullptr; }
    QVYtCurveEditorView* _view;
};

// The waveform's initializer reads _source, and members are initialized in the order the class
// declares them, so _source has to stay declared ahead of _waveform. The source holds a raw
// pointer back to this view, which is why the destructor has to detach it.
QVYtCurveEditorView::QVYtCurveEditorView(const ui::Rect& frame)
    : QVCurveEditorViewBase(frame), _source(std::make_shared<WaveformSource>(this)),
      _waveform(QVAudioWaveform::create(std::static_pointer_cast<QVAudioWaveformView>(_source)))
{
    if (const QVPreferenceManager* preferences = QVPreferenceManager::Instance())
        setLockKeyframesInU(preferences->getLockKeyframesInTime());
}

// Keyframes stick to whole frames unless the preference explicitly allows subframe times; with no
// preference manager the answer is true.
bool QVYtCurveEditorView::shouldConstrainToFrames() const
{
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    return !(preferences && preferences->getAllowSubframeKeyframing());
}

// Null when there is no controller or when it is of another kind, so callers need a path without
// it. The lookup is repeated on each call and nothing is cached.
QVYtCurveEditorCtrl* QVYtCurveEditorView::getYtCurveEditorCtrl() const
{
    return dynamic_cast<QVYtCurveEditorCtrl*>(controller());
}

// With a coordinator, y is stored directly while x is turned into a relative step for the
// coordinator, since time belongs to it. The controller's coordinator is preferred and the view's
// own is the fallback.
void QVYtCurveEditorView::setOrigin(double x, double y)
{
    QVTimingCoordinator* coordinator = nullptr;
    QVYtCurveEditorCtrl* ctrl = getYtCurveEditorCtrl();
    if (ctrl)
        coordinator = ctrl->timingCoordinator();
    if (!coordinator)
        coordinator = _timingCoordinator;
    if (!coordinator) {
        QVCurveEditorViewBase::setOrigin(x, y);
    } else {
        // A y that is not finite leaves everything untouched, before any notification is posted or
        // curve marked dirty.
        if (!std::isfinite(y))
            return;
        _volume.top = y;
        if (x > 0 && std::isfinite(x)) {
            // The step is relative to the present origin: with _volume.x at 4 and x at 6, the
            // coordinator is asked to move by 2 seconds, not to 6.
            const double dx = x - _volume.x;
            if (ctrl)
                ctrl->didSetViewContentsHorizontalOffset(dx);
            else
                coordinator->horizontalOffset(CMTimeMakeWithSeconds(dx, 262144));
            // The coordinator decides where the view starts.
            _volume.x = CMTimeGetSeconds(coordinator->getDisplayRange().start);
        }
        if (_controller)
            _controller->currentViewVolumeChangedTo(_volume);
    }
    if (QVCurveEditorAppDelegate* delegate = appDelegate())
        delegate->postNotification(0x1800);
    setAllOriginalCurveDirty(true);
}

// The base class fits _volume to the curves first. With toCoordinator set, that fit is then pushed
// to the coordinator; otherwise the coordinator, the controller and the delegate hear nothing from
// this override.
void QVYtCurveEditorView::frameAll(bool toCoordinator)
{
    QVCurveEditorViewBase::frameAll();
    if (!toCoordinator)
        return;
    QVYtCurveEditorCtrl* ctrl = getYtCurveEditorCtrl();
    QVTimingCoordinator* coordinator = ctrl ? ctrl->timingCoordinator() : _timingCoordinator;
    if (coordinator) {
        // Times are built as whole counts of 1/262144 s, so 1.5 s becomes 393216.
        const CMTime start = CMTimeMakeWithSeconds(_volume.x, 262144);
        coordinator->horizontalScale(start, CMTimeMakeWithSeconds(_volume.width, 262144));
        // The offset is measured after the scale, because scaling may itself move the start. If
        // the wanted start is 2 s and the scaled range begins at 1.5 s, the step is 0.5 s. Taking
        // the difference before scaling would apply a stale step.
        coordinator->horizontalOffset(KW_CMTimeSaferSubtract(start, coordinator->getDisplayRange().start));
        setDisplayRange(coordinator->getDisplayRange());
    }
    if (_controller)
        _controller->currentViewVolumeChangedTo(_volume);
    if (QVCurveEditorAppDelegate* delegate = appDelegate())
        delegate->postNotification(0x1800);
    setAllOriginalCurveDirty(true);
}

QVYtCurveEditorView::~QVYtCurveEditorView()
{
    // The coordinator is told to drop this view while the object is still whole, so it is not left
    // with a pointer to a destroyed view.
    if (_timingCoordinator)
        _timingCoordinator->removeView(this);
    // Detaching comes before the waveform is touched below, so whatever it asks or redraws from
    // here on meets the empty answers of the source.
    _source->detach();
    // A running chain stops after its block; what it reports goes nowhere.
    if (_waveform->getWaveBuffer() || _waveform->currentFold())
        _waveform->timeDisplayRangeModifiedKeepWaveform();
}

// --- The waveform ---------------------------------------------------------------------------------

void QVYtCurveEditorView::setShowAudio(bool show)
{
    // The waveform is refreshed on the change from hidden to shown; showing it again while it is
    // visible costs just a redraw.
    if (show && !_showAudio)
        refreshWaveform();
    _showAudio = show;
    setNeedsDisplay();
}

// The flag is set before the refresh because getCurveEditorDisplayRange, which the refresh
// reaches, picks its range by it.
void QVYtCurveEditorView::setShowInCurveEditor(bool on)
{
    _waveform->setShowInCurveEditor(on);
    refreshWaveform();
}

bool QVYtCurveEditorView::showInCurveEditor() const { return _waveform->getShowInCurveEditor(); }

// Outside the curve editor mode the waveform supplies the time, so the playhead uses the same time
// base as the range from getCurveEditorDisplayRange.
CMTime QVYtCurveEditorView::getCurrentTime() const
{
    return showInCurveEditor() ? QVCurveEditorViewBase::getCurrentTime() : _waveform->getCurveEditorCurrentTime();
}

QVYtCurveEditorAudioDelegate* QVYtCurveEditorView::audioDelegate() const
{
    auto* ctrl = dynamic_cast<QVYtCurveEditorCtrl*>(controller());
    return ctrl ? ctrl->audioDelegate() : nullptr;
}

// A scene without a render manager counts as no scene. Callers use a null result to leave the
// waveform's mixer and rebuild work alone.
QVScene* QVYtCurveEditorView::waveformScene() const
{
    auto* delegate = dynamic_cast<QVYtCurveEditorAppDelegate*>(appDelegate());
    QVDocument* document = delegate ? delegate->document() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    return scene && scene->getRenderManager() ? scene : nullptr;
}

// The selection is reset first so that the range update that follows works with the current scene
// and tracks. Without a scene, the range is still brought up to date.
void QVYtCurveEditorView::refreshWaveform()
{
    // The mixer is made for the scene and its tracks: only with a scene.
    if (waveformScene())
        _waveform->resetSelection();
    timeDisplayRangeModified();
}

KWTimeRange QVYtCurveEditorView::getCurveEditorDisplayRange() const
{
    // The audio editor shows the current track in the track's own time:
    // the coordinator's range moved by the track's offset.
    if (!showInCurveEditor())
        return _waveform->getCurveEditorDisplayRange();
    // The view's own coordinator comes first here, then the controller's, and last the view's own
    // range.
    QVTimingCoordinator* coordinator = _timingCoordinator;
    if (!coordinator)
        if (QVYtCurveEditorCtrl* ctrl = getYtCurveEditorCtrl())
            coordinator = ctrl->timingCoordinator();
    return coordinator ? coordinator->getDisplayRange() : displayRange();
}

void QVYtCurveEditorView::renewGState()
{
    // The curves are drawn again from scratch: the window shows nothing of
    // it until its next flush.
    if (ui::Window* w = window())
        w->disableScreenUpdatesUntilFlush();
    QVCurveEditorViewBase::renewGState();
}

// The module gets the gesture if there is one, else the controller. False means neither exists, so
// the caller can tell that the event was not taken.
bool QVYtCurveEditorView::magnifyWithEvent(const ui::Event& e)
{
    if (QVCurveEditorModule* module = editModule())
        module->magnifyWithEvent(e);
    else if (QVYtCurveEditorCtrl* ctrl = getYtCurveEditorCtrl())
        ctrl->magnifyGestureWithEvent(e, e.magnification);
    else
        return false;
    return true;
}

bool QVYtCurveEditorView::rotateWithEvent(const ui::Event& e)
{
    if (QVCurveEditorModule* module = editModule())
        module->rotateWithEvent(e);
    else if (QVYtCurveEditorCtrl* ctrl = getYtCurveEditorCtrl())
        ctrl->rotateWithEvent(e);
    else
        return false;
    return true;
}

// The pointer is not owned. Passing null also clears the application delegate's coordinator, but
// only if it is the same one this view held; a delegate that has already moved on to another
// coordinator keeps it.
void QVYtCurveEditorView::setTimingCoordinator(QVTimingCoordinator* coordinator)
{
    QVTimingCoordinator* before = _timingCoordinator;
    _timingCoordinator = coordinator;
    // Let go of by the coordinator it answered for: the application
    // delegate no longer asks it either.
    if (!coordinator && before)
        if (auto* delegate = dynamic_cast<QVYtCurveEditorAppDelegate*>(appDelegate());
            delegate && delegate->timingCoordinator() == before)
            delegate->setTimingCoordinator(nullptr);
}

// The coordinator is notified after the base class has handled the new frame, so anything it reads
// back from the view reflects the new size.
void QVYtCurveEditorView::frameDidChange(const ui::Rect& old)
{
    QVCurveEditorViewBase::frameDidChange(old);
    if (_timingCoordinator)
        _timingCoordinator->masterViewNotify(this);
}

// Brings the view's range in line first and the waveform second, so that a waveform update
// computes against the range now shown.
void QVYtCurveEditorView::timeDisplayRangeModified()
{
    // The library takes the range the coordinator shows now.
    const KWTimeRange range = getCurveEditorDisplayRange();
    const KWTimeRange shown = displayRange();
    // Empty ranges are ignored. The comparison is in seconds, so 1/2 and 2/4 count as the same
    // time and do not cause a needless update.
    if (CMTimeGetSeconds(range.duration) > 0 &&
        (CMTimeGetSeconds(range.start) != CMTimeGetSeconds(shown.start) ||
         CMTimeGetSeconds(range.duration) != CMTimeGetSeconds(shown.duration)))
        displayRangeModified(range);
    if (waveformScene())
        _waveform->timeDisplayRangeModified();
    else
        setNeedsDisplay();
}

void QVYtCurveEditorView::drawBackground(ui::Painter& painter)
{
    QVCurveEditorViewBase::drawBackground(painter);
    if (_showAudio)
        drawCurveEditor(painter);
}

// On the pass that starts a rebuild no waveform is drawn, but the endpoints, markers and play
// range still are, since they do not depend on the waveform's buffer.
void QVYtCurveEditorView::drawCurveEditor(ui::Painter& painter)
{
    QVProfiler::start("drawAudioWaveform");
    // A build due starts now and is drawn once its blocks report.
    if (_waveform->isRebuildDue())
        _waveform->rebuildWaveform();
    else
        drawWaveform(painter);
    drawEndpoints(painter);
    // The name has to match the one given to start, and no return may slip in between the two
    // calls, or the measurement would stay open.
    QVProfiler::stop("drawAudioWaveform");
}

namespace {

/// The picture's 0 … 256 runs from the bottom of the view to its top.
double pictureY(const ui::Rect& b, double v) { return b.maxY() - v * b.height() / 256.0; }

} // namespace

void QVYtCurveEditorView::drawWaveform(ui::Painter& painter)
{
    const ui::Rect b = bounds();
    if (!_waveform->getWaveBuffer() || b.width() <= 0 || b.height() <= 0)
        return;
    painter.save();
    // One device pixel: a backing scale of 2 gives a width of 0.5. The lower bound prevents a
    // division by zero.
    painter.setLineWidth(1.0 / std::max(backingScale(), 1e-9));
    painter.setAntialiased(false);
    drawDividerLine(painter, b);
    // At most two channels are drawn, whatever the buffer holds; mono gives one pass.
    const std::uint32_t channels = std::min<std::uint32_t>(_waveform->getWaveBuffer()->channels, 2);
    for (std::uint32_t c = 0; c < channels; ++c)
        drawChannel(painter, b, c);
    painter.restore();
}

void QVYtCurveEditorView::drawDividerLine(ui::Painter& painter, const ui::Rect& b)
{
    painter.setStrokeColor(ContextSpecificAdditions::qvAudioWaveformDividerColor());
    // 128 is the middle of the 0 to 256 picture. In a view 200 high starting at 0, pictureY gives
    // 100, and the line lands on 100.5, the centre of a pixel row.
    const double y = std::floor(pictureY(b, 128)) + 0.5;
    painter.strokeLine({b.minX(), y}, {b.maxX(), y});
}

void QVYtCurveEditorView::drawChannel(ui::Painter& painter, const ui::Rect& b, std::uint32_t channel)
{
    painter.setStrokeColor(ContextSpecificAdditions::qvTimelineAudioWaveformChannel());
    // Each line is a vertical stroke at one x, from y1 to y2 in picture units. Its x counts from
    // the left edge of the bounds, so minX is added here.
    for (const QVAudioWaveform::Line& line : _waveform->channelLines(b.width(), channel))
        painter.strokeLine({b.minX() + line.x, pictureY(b, line.y1)}, {b.minX() + line.x, pictureY(b, line.y2)});
}

void QVYtCurveEditorView::drawEndpoints(ui::Painter& painter)
{
    const ui::Rect b = bounds();
    const KWTimeRange range = _source->getDisplayRange();
    const double pps = _source->getPixelsPerSecond();
    // Written as a negated comparison so that a NaN scale is turned away along with zero and
    // negative ones; the play range below divides by it.
    if (b.width() <= 0 || !(pps > 0))
        return;
    const double left = CMTimeGetSeconds(range.start);
    // Maps seconds to view x. With the range starting at 10 s, 80 pixels per second and minX 0,
    // 12.5 s falls at 200.
    const auto xOf = [&](double seconds) { return b.minX() + (seconds - left) * pps; };

    // The objects of the selected channels, or the one folder of the set.
    std::vector<KWTimeRange> extents;
    if (QVCurveEditorCtrlBase* editor = controller()) {
        for (QVChannel* channel : editor->selectedListChannels())
            if (const QVChannelObjectRootBase* root = channel ? channel->getChannelRoot() : nullptr)
                extents.push_back(root->getTimeExtent());
        // The fallback applies only if no selected channel gave an extent, and only for a set with
        // exactly one root item that has a channel.
        if (extents.empty())
            if (const std::shared_ptr<QVCurveSet>& set = editor->selectedCurveSet();
                set && set->rootItems().size() == 1 && set->rootItems().front()->channel())
                if (const QVChannelObjectRootBase* root = set->rootItems().front()->channel()->getChannelRoot())
                    extents.push_back(root->getTimeExtent());
    }
    QVCurveEditorAppDelegate* delegate = appDelegate();
    const CMTime fd = delegate ? delegate->getFrameDuration() : kCMTimeZero;
    painter.save();
    painter.setAntialiased(false);
    painter.setLineWidth(1);
    const ui::Color border = ContextSpecificAdditions::qvAudioWaveformRangeBorderColor();
    painter.setStrokeColor(ui::Color::rgb(border.red, border.green, border.blue, 0.5));
    for (double t : QVAudioWaveform::endpointPositions(extents, fd)) {
        // Rounds to the nearest whole x and then moves to the pixel centre: 200.3 becomes 200.5
        // and 200.6 becomes 201.5. Positions outside the bounds are skipped after rounding.
        const double x = std::floor(xOf(t) + 0.5) + 0.5;
        if (x >= b.minX() && x <= b.maxX())
            painter.strokeLine({x, b.minY()}, {x, b.maxY()});
    }
    // The scene's markers, blended in the light variant of their colours.
    for (const QVAudioWaveform::MarkerLine& marker : QVAudioWaveform::markerLines(waveformScene())) {
        // A colour index without a light variant yields no value, and that marker is left out
        // rather than drawn in some default colour.
        const std::optional<ui::Color> colour = QVTimingMarkerColors::light(marker.colorIndex);
        const double x = std::floor(xOf(marker.x) + 0.5) + 0.5;
        if (!colour || x < b.minX() || x > b.maxX())
            continue;
        painter.setStrokeColor(*colour);
        painter.strokeLine({x, b.minY()}, {x, b.maxY()});
    }
    // Outside the play range, over the full height.
    painter.setFillColor(ContextSpecificAdditions::qvTimelinePlayRangeOutsideAreasColor());
    for (const QVAudioWaveform::Span& span :
         QVAudioWaveform::outsidePlayRange(waveformScene(), left, left + b.width() / pps)) {
        // This fill comes last so that it also covers the border and marker lines outside the play
        // range. Spans of no width are dropped.
        const double x0 = xOf(span.from), x1 = xOf(span.to);
        if (x1 > x0)
            painter.fillRect(ui::Rect(x0, b.minY(), x1 - x0, b.height()));
    }
    painter.restore();
}

double QVYtCurveEditorView::scrollWheelMultiplier()
{
    const double m = rt::UserDefaults::standard().doubleForKey("NSScrollWheelMultiplier");
    // Zero, negative and non-finite settings fall back to 1, so a bad value can neither stop
    // scrolling nor reverse it.
    return (m <= 0 || !std::isfinite(m)) ? 1.0 : m;
}

// The value editor wants screen coordinates, so the window's origin is added: a point at (30, 20)
// in a window at (100, 50) becomes (130, 70). Without a window the point is passed on unchanged.
bool QVYtCurveEditorView::openValueEditor(ui::Point locationInWindow, double& value)
{
    ui::Point screen = locationInWindow;
    if (ui::Window* w = window()) {
        screen.x += w->frame().minX();
        screen.y += w->frame().minY();
    }
    return QVCurveEditorValueController::openWithLocation(screen, value);
}

// This removes the queued events from the backend, so a caller that ignores the sum has still
// consumed them. Non-finite steps are left out, since one NaN would spoil the whole sum.
double QVYtCurveEditorView::takeQueuedWheelDeltaX()
{
    double dx = 0;
    if (ui::Window* w = window())
        for (const ui::Event& queued : w->application().backend().takeQueuedScrollWheelEvents(*w))
            if (std::isfinite(queued.deltaX))
                dx += queued.deltaX;
    return dx;
}

void QVYtCurveEditorView::scrollWheel(const ui::Event& first)
{
    // The wheel events queued behind this one join its sideways step (their
    // vertical parts are dropped): a fast gesture is one coordinator step.
    ui::Event e = first;
    // Whether the gesture is sideways is judged from the first event alone, before the queue is
    // added, so queued sideways steps cannot turn a vertical scroll into a time scroll.
    const bool firstSideways = std::isfinite(first.deltaX) && std::fabs(first.deltaX) > kScrollDeadZone;
    const double queuedX = takeQueuedWheelDeltaX();
    // For example, a first step of -3 with -2 and -1 queued gives a single step of -6.
    if (firstSideways)
        e.deltaX = first.deltaX + queuedX;
    const double m = scrollWheelMultiplier();
    const bool vertical = std::isfinite(e.deltaY) && std::fabs(e.deltaY) > kScrollDeadZone;
    const bool sideways = firstSideways && std::isfinite(e.deltaX);
    QVYtCurveEditorCtrl* ctrl = getYtCurveEditorCtrl();
    QVTimingCoordinator* coordinator = ctrl ? ctrl->timingCoordinator() : _timingCoordinator;
    if (!coordinator) {
        // The view's own time: both ways through the library.
        ui::Event scaled = e;
        // An axis within the dead zone is passed as exactly 0, so slight drift on one axis does
        // not move the view while the other one scrolls.
        scaled.deltaX = sideways ? e.deltaX * m : 0;
        scaled.deltaY = vertical ? e.deltaY * m : 0;
        if (vertical || sideways)
            QVCurveEditorViewBase::scrollWheel(scaled);
        return;
    }
    // Up and down pans the values; sideways scrolls the coordinator's time.
    if (vertical) {
        ui::Event up = e;
        // The sideways part is cleared because the base class would otherwise pan the time as
        // well, on top of the coordinator's step below.
        up.deltaX = 0;
        up.deltaY = e.deltaY * m;
        QVCurveEditorViewBase::scrollWheel(up);
    }
    if (!sideways)
        return;
    // The coordinator's seconds per pixel turn the wheel distance into time, so the same gesture
    // covers more time when zoomed out. A zero or non-finite scale ends the scroll here, after any
    // vertical pan has been done.
    const double s = CMTimeGetSeconds(coordinator->getSecondsPerPixel());
    if (!std::isfinite(s) || s <= 0)
        return;
    const double seconds = s * (m * kHorizontalScrollFactor * e.deltaX);
    if (ctrl)
        ctrl->didSetViewContentsHorizontalOffset(seconds);
    else {
        coordinator->horizontalOffset(CMTimeMakeWithSeconds(seconds, 262144));
        // With no controller to pass the new range on, the view reads it back from the coordinator
        // itself.
        setDisplayRange(coordinator->getDisplayRange());
    }
    if (QVCurveEditorAppDelegate* delegate = appDelegate())
        delegate->postNotification(0x1800);
}

// Edit commands are claimed only while there is a module to carry them out. perform and validate
// make the same test, so the three must be changed together, or a command could be offered and
// then go elsewhere.
bool QVYtCurveEditorView::respondsToCommand(const std::string& name) const
{
    return (editModule() && QVCurveEditorModule::isEditCommand(name)) || QVCurveEditorViewBase::respondsToCommand(name);
}

bool QVYtCurveEditorView::perform(const std::string& name, void* sender)
{
    if (QVCurveEditorModule* module = editModule(); module && QVCurveEditorModule::isEditCommand(name))
        return module->performEditCommand(name);
    return QVCurveEditorViewBase::perform(name, sender);
}

bool QVYtCurveEditorView::validate(const std::string& name, ui::MenuItem* item)
{
    if (QVCurveEditorModule* module = editModule(); module && QVCurveEditorModule::isEditCommand(name))
        return module->validateMenuItem(name, item);
    return QVCurveEditorViewBase::validate(name, item);
}

// Null unless the controller is the expected kind and has an owner module; callers then fall back
// to the controller or the base class.
QVCurveEditorModule* QVYtCurveEditorView::editModule() const
{
    QVYtCurveEditorCtrl* ctrl = getYtCurveEditorCtrl();
    return ctrl ? ctrl->getOwnerModule() : nullptr;
}

void QVYtCurveEditorView::mouseDownEdit(const ui::Event& e) { QVCurveEditorViewBase::mouseDownEdit(e); }

// The controller gets the key first, and the base class sees it only if handleKey returns false.
void QVYtCurveEditorView::keyDown(const ui::Event& e)
{
    if (auto* ctrl = dynamic_cast<QVYtCurveEditorCtrl*>(controller()))
        if (ctrl->handleKey(e.charactersIgnoringModifiers, e.modifierFlags))
            return;
    QVCurveEditorViewBase::keyDown(e);
}

void QVYtCurveEditorView::drawMarkers(ui::Painter& painter)
{
    QVYtCurveEditorCtrl* ctrl = getYtCurveEditorCtrl();
    const QVTimeMarkerSet* markers = ctrl ? ctrl->getTimeMarkersForScene() : nullptr;
    if (!markers)
        return;
    const ui::Rect b = bounds();
    painter.setLineWidth(1);
    // The colour index is folded into 0 to 8 even for negative values: 10 becomes 1, while -1
    // becomes 8, because % keeps the sign in C++ and the added 9 corrects that.
    for (const QVTimeMarker& marker : *markers) {
        const double x = std::floor(getPointScreen(CMTimeGetSeconds(marker.range.start), 0).x) + 0.5;
        if (x < b.minX() || x > b.maxX())
            continue;
        // The light variant of the marker's colour, as the rulers' snap lines.
        if (std::optional<ui::Color> c = QVTimingMarkerColors::light(((marker.color % 9) + 9) % 9)) {
            painter.setStrokeColor(*c);
            painter.strokeLine({x, b.minY()}, {x, b.maxY()});
        }
    }
}

// Pulls the cursor in x toward nearby markers, extent edges and the current time, then returns
// world coordinates. Comparison is in screen units, so the pull feels the same at each zoom level;
// y is not snapped.
std::pair<double, double> QVYtCurveEditorView::snapCursorTo(ui::Point p)
{
    double x = p.x;
    QVCurveEditorAppDelegate* delegate = appDelegate();
    const CMTime fd = delegate ? delegate->getFrameDuration() : kCMTimeZero;
    const auto screenX = [&](const CMTime& t) { return getPointScreen(CMTimeGetSeconds(KW_CMTimeSaferAdd(t, fd)), 0).x; };
    // Moves x when the place is strictly closer than the snap distance. Later calls measure from
    // the x already moved, so their order matters: the last place within reach wins.
    const auto reach = [&](double place) {
        if (std::fabs(x - place) < kCursorSnapDistance) {
            x = place;
            return true;
        }
        return false;
    };
    QVYtCurveEditorCtrl* ctrl = getYtCurveEditorCtrl();
    // The first marker within reach ends the marker search, but the extents and the current time
    // are still tried afterwards.
    if (const QVTimeMarkerSet* markers = ctrl ? ctrl->getTimeMarkersForScene() : nullptr)
        for (const QVTimeMarker& marker : *markers)
            if (reach(screenX(marker.range.start)))
                break;
    if (QVCurveEditorCtrlBase* editor = controller())
        if (const std::shared_ptr<QVCurveSet>& set = editor->selectedCurveSet())
            for (QVChannel* channel : set->channels())
                if (const QVChannelObjectRootBase* root = channel ? channel->getChannelRoot() : nullptr) {
                    const KWTimeRange extent = root->getTimeExtent();
                    reach(screenX(extent.start));
                    // screenX adds one frame, so one is taken off first and the snap lands on the
                    // extent's end itself: with 1 s frames and an end at 10 s, 9 s goes in and 10
                    // s comes out.
                    reach(screenX(KW_CMTimeSaferSubtract(extent.getEnd(), fd)));
                }
    reach(screenX(getCurrentTime()));
    return getPointWorld({x, p.y});
}

// --- Drops ---------------------------------------------------------------------------------------

std::vector<std::string> QVYtCurveEditorView::registeredDraggedTypes() const { return {QVPasteList::kPasteboardType}; }

ui::DragOperation QVYtCurveEditorView::draggingEntered(const ui::DraggingInfo& info)
{
    // The audio editor's waveform takes no drops.
    if (!showInCurveEditor())
        return ui::kDragOperationNone;
    // The drag must carry a paste list and its source must permit linking, since a link is the one
    // operation this view offers.
    if (!info.pasteboard || !info.pasteboard->hasType(QVPasteList::kPasteboardType) ||
        !(info.sourceOperationMask & ui::kDragOperationLink))
        return ui::kDragOperationNone;
    QVCurveEditorCtrlBase* editor = controller();
    // The selected set has to be of the mutable kind; otherwise the cast gives null and the drag
    // is refused on entry.
    if (!editor || !dynamic_cast<QVCurveSetMutable*>(editor->selectedCurveSet().get()))
        return ui::kDragOperationNone;
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(*info.pasteboard);
    if (!list || list->empty() || !list->at(0))
        return ui::kDragOperationNone;
    // The first entry is classified already at this point, so the cursor shows a link only for
    // something the classifier knows.
    return QVClassifyCurveEditorDrop(*list->at(0)).known ? ui::kDragOperationLink : ui::kDragOperationNone;
}

// The pasteboard is read afresh and checked again, since nothing is kept from draggingEntered. The
// list must hold exactly one entry.
bool QVYtCurveEditorView::performDragOperation(const ui::DraggingInfo& info)
{
    QVCurveEditorCtrlBase* editor = controller();
    if (!info.pasteboard || !editor || !showInCurveEditor())
        return false;
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(*info.pasteboard);
    if (!list || list->size() != 1 || !list->at(0))
        return false;
    const QVCurveEditorDroppedItem dropped = QVClassifyCurveEditorDrop(*list->at(0));
    // A channel takes precedence over a folder if both are set. With neither, the drop is reported
    // as failed and no notification is posted.
    if (dropped.channel)
        editor->appendChannelToCurveSet(dropped.channel);
    else if (dropped.folder)
        editor->appendFolderToCurveSet(dropped.folder);
    else
        return false;
    if (QVCurveEditorAppDelegate* delegate = appDelegate())
        delegate->postNotification(0x8);
    return true;
}

// The document is passed as null when the application delegate is of another kind or missing. The
// two out pointers go straight to the controller and are not read here.
bool QVYtCurveEditorView::openTimingMoveWithEvent(const ui::Event& event, const ui::Rect& parentRect,
                                                  double* timeValue, bool* timeIsDelta)
{
    auto* delegate = dynamic_cast<QVYtCurveEditorAppDelegate*>(appDelegate());
    return QVYtTimingMoveController::openWithEvent(event, parentRect, delegate ? delegate->document() : nullptr,
                                                   timeValue, timeIsDelta);
}
