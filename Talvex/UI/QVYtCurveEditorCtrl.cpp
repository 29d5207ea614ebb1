/*
 * Runs the curve editor within a document window: it joins curve view and ruler to a timing
 * coordinator, works the toolbar, feeds the audio waveform, and stores settings and curve sets
 * with the document. Time changes go to the coordinator first, and the view then takes the range
 * the coordinator reports. Settings live in the view or base class and in the document's state,
 * which wins when there is one. beginLoading marks a restore as pending and the first resize with
 * a real area carries it out; until then, guards keep the editor's own reports from replacing the
 * saved values.
 */
#include <Talvex/UI/QVYtCurveEditorCtrl.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimelineViewMulti.h>
#include <Talvex/UI/QVTimingMarkers.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVTimingMarkerColors.h>
#include <Talvex/UI/QVTimingMarkersBase.h>
#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>
#include <Talvex/UI/QVYtCurveEditorAudioDelegate.h>
#include <Talvex/UI/QVYtCurveEditorView.h>
#include <Talvex/UI/QVYtCurveSets.h>
#include <Talvex/UI/state/QVCurveEditorState.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <splinery/QVCurveSet.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveSetListSerializer.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <runtime/Pasteboard.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSegmentedControl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

QVYtCurveEditorCtrl::QVYtCurveEditorCtrl(QVCurveEditorAppDelegate* delegate) : QVCurveEditorCtrl(delegate)
{
    auto* yt = dynamic_cast<QVYtCurveEditorAppDelegate*>(delegate);
    // Made in any case, with a null document if need be, because audioDelegate() dereferences it
    // without a test.
    _pAudioDelegate = std::make_unique<QVYtCurveEditorAudioDelegate>(yt ? yt->document() : nullptr, this);
}

QVYtCurveEditorCtrl::~QVYtCurveEditorCtrl()
{
    // The coordinator outlives the editor in a window: it forgets the curves.
    if (QVYtCurveEditorView* view = getYtCurveEditorView())
        if (QVTimingCoordinator* coordinator = view->timingCoordinator())
            coordinator->removeView(view);
}

// --- The document and the coordinator --------------------------------------------------------

QVYtCurveEditorView* QVYtCurveEditorCtrl::getYtCurveEditorView() const
{
    // Null for a view of another class as well as for none; callers then fall back to what the
    // base view offers.
    return dynamic_cast<QVYtCurveEditorView*>(_oglView);
}

QVDocument* QVYtCurveEditorCtrl::getQVDocument() const
{
    auto* yt = dynamic_cast<QVYtCurveEditorAppDelegate*>(appDelegate());
    return yt ? yt->document() : nullptr;
}

const QVTimeMarkerSet* QVYtCurveEditorCtrl::getTimeMarkersForScene() const
{
    QVDocument* document = getQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    // Document, scene and root channel may each be absent, and a gap at any of them gives null.
    return scene && scene->getRootChannel() ? scene->getRootChannel()->getTimeMarkers() : nullptr;
}

QVTimingCoordinator* QVYtCurveEditorCtrl::timingCoordinator() const
{
    // A coordinator that goes away takes itself off its views: the view's
    // answer is the one still alive.
    QVYtCurveEditorView* view = getYtCurveEditorView();
    // The stored pointer answers only while no view of this kind is set.
    return view ? view->timingCoordinator() : _timingCoordinator;
}

// The coordinator is fetched before the base class swaps the view, because timingCoordinator()
// asks the current view and the new one may not have joined any. The old view leaves first, and
// the new one is joined at the end.
void QVYtCurveEditorCtrl::setView(QVCurveEditorViewBase* view)
{
    QVTimingCoordinator* coordinator = timingCoordinator();
    QVYtCurveEditorView* before = getYtCurveEditorView();
    // Setting the same view again keeps it registered.
    if (before && coordinator && before != view)
        coordinator->removeView(before);
    QVCurveEditorCtrl::setView(view);
    setTimingCoordinator(coordinator);
}

void QVYtCurveEditorCtrl::setTimingCoordinator(QVTimingCoordinator* coordinator)
{
    QVYtCurveEditorView* view = getYtCurveEditorView();
    // Read before the member is overwritten, since without a view that member is the only record
    // of the former coordinator.
    QVTimingCoordinator* before = view ? view->timingCoordinator() : _timingCoordinator;
    _timingCoordinator = coordinator;
    if (auto* yt = dynamic_cast<QVYtCurveEditorAppDelegate*>(appDelegate()))
        yt->setTimingCoordinator(coordinator);
    // With no view the coordinator is only remembered, and setView joins the view later. With the
    // same coordinator the view is already joined and must not be added twice.
    if (!view || before == coordinator)
        return;
    if (before)
        before->removeView(view);
    if (coordinator) {
        coordinator->addView(view);
        coordinator->updateState();
    }
}

void QVYtCurveEditorCtrl::magnifyGestureWithEvent(const ui::Event& /*event*/, double factor)
{
    if (QVTimingCoordinator* coordinator = timingCoordinator(); coordinator && std::isfinite(factor))
        coordinator->setZoomFactor(coordinator->getZoomFactor() + factor * -0.5);
}

void QVYtCurveEditorCtrl::didSetViewContentsHorizontalOffset(double seconds)
{
    QVTimingCoordinator* coordinator = timingCoordinator();
    if (!coordinator || !std::isfinite(seconds))
        return;
    // Seconds become a time with 262144 units to the second, so 1.5 seconds is 393216 units.
    coordinator->horizontalOffset(CMTimeMakeWithSeconds(seconds, 262144));
    // The view takes the range the coordinator reports after the move, not one worked out from the
    // offset here.
    if (_oglView)
        _oglView->setDisplayRange(coordinator->getDisplayRange());
}

// --- The module's layout ----------------------------------------------------------------

void QVYtCurveEditorCtrl::splitViewResizeSubviewsWithOldSize(WGSplitView& split, ui::Size /*oldSize*/)
{
    // Split views other than the module's own, and a split with fewer than two panes, get the
    // standard layout.
    if (!_pOwner || &split != _pOwner->pSplitView() || split.subviews().size() < 2) {
        split.adjustSubviews();
        return;
    }
    // Setting the frames can come back through splitViewDidResizeSubviews. While this is true,
    // that method does not report the layout as a divider the user moved.
    _externalModuleIsSettingDividerPosition = true;
    const ui::Rect f = split.frame();
    const double t = split.dividerThickness();
    // The list is as wide as the timing area's lists (the timeline's divider).
    double d = _pOwner->dividerPosition() > 0 ? _pOwner->dividerPosition() : 300.0;
    // Keeps the list inside a narrow split. In one 250 wide with a divider of 1, the default 300
    // becomes 249, and the right pane, starting at 250 when the left one starts at 0, gets width
    // 0.
    d = std::clamp(d, 0.0, std::max(0.0, f.width() - t));
    ui::View& left = *split.subviews()[0];
    ui::View& right = *split.subviews()[1];
    const ui::Rect l = left.frame(), r = right.frame();
    left.setFrame(ui::Rect(l.minX(), l.minY(), d, f.height()));
    const double x = l.minX() + d + t;
    right.setFrame(ui::Rect(x, r.minY(), std::max(0.0, f.width() - x), f.height()));
    _externalModuleIsSettingDividerPosition = false;
    split.setNeedsDisplay();
}

double QVYtCurveEditorCtrl::splitViewConstrainMinCoordinate(WGSplitView& split, double proposed, int divider)
{
    if (!_pOwner || &split != _pOwner->pSplitView() || divider != 0)
        return proposed;
    const float p = static_cast<float>(proposed);
    // Only the first divider of the module's split is held to this lower limit; the early return
    // passes other proposals through unchanged.
    return p >= static_cast<float>(kMinimumPaneWidth) ? p : kMinimumPaneWidth;
}

double QVYtCurveEditorCtrl::splitViewConstrainMaxCoordinate(WGSplitView& split, double proposed, int divider)
{
    if (!_pOwner || &split != _pOwner->pSplitView() || divider != 0)
        return proposed;
    const ui::Rect b = split.bounds();
    // The upper limit is measured back from the right edge of the bounds, so the divider stops one
    // minimum pane width short of it.
    const float limit = static_cast<float>(b.minX() + b.width() - kMinimumPaneWidth);
    return std::min(static_cast<float>(proposed), limit);
}

void QVYtCurveEditorCtrl::splitViewDidResizeSubviews(WGSplitView& split)
{
    if (!_pOwner || &split != _pOwner->pSplitView())
        return;
    // Only a divider the user moved is told on: the module's own layout and
    // the timing area keeping the dividers in step are not.
    if (!_externalModuleIsSettingDividerPosition && !_pOwner->externalModuleIsSettingDividerPosition())
        _pOwner->dividerWasMoved(dividerPosition());
}

// The width of the first pane serves as the divider's position, and 0 stands for no split or no
// panes.
double QVYtCurveEditorCtrl::dividerPosition() const
{
    WGSplitView* split = _pOwner ? _pOwner->pSplitView() : nullptr;
    return split && !split->subviews().empty() ? split->subviews()[0]->frame().width() : 0;
}

void QVYtCurveEditorCtrl::showHideTimeAxis(bool show)
{
    // Leaves when the ruler is already in the wanted state: for show true, isHidden() false equals
    // !show. This keeps the ruler from being added to or removed from the coordinator twice.
    if (!_timeAxis || _timeAxis->isHidden() == !show)
        return;
    QVTimingCoordinator* coordinator = timingCoordinator();
    _timeAxis->setHidden(!show);
    if (show) {
        // The ruler joins the timeline's views while the timeline is away,
        // and marks the frames the window's canvas holds in the RAM cache.
        if (coordinator)
            coordinator->addView(_timeAxis);
        _timeAxis->setSnapsDelegate(this);
        auto* window = _pOwner ? dynamic_cast<QVProjectWindowController*>(_pOwner->windowController()) : nullptr;
        QVCanvasModule* canvas = window ? window->mainCanvasModule() : nullptr;
        _timeAxis->setCacheDisplayManager(canvas ? canvas->cacheDisplayManager() : nullptr);
    } else {
        if (coordinator)
            coordinator->removeView(_timeAxis);
        _timeAxis->setCacheDisplayManager(nullptr);
    }
    // The curves end where the ruler begins, or take its place.
    if (ui::View* side = _timeAxis->superview())
        side->frameDidChange(side->frame());
    if (coordinator) {
        // With the timeline away the curves' width sets the scale; back, the
        // timeline's does again.
        QVYtCurveEditorView* curves = getYtCurveEditorView();
        // On hiding, the timeline becomes master again only if the curves held that place, so a
        // master chosen elsewhere is left alone.
        QVTimelineModule* timeline = _pOwner ? _pOwner->timelineModule() : nullptr;
        if (show && curves)
            coordinator->setMasterView(curves);
        else if (!show && timeline && timeline->upperTimelineView() && coordinator->masterView() == curves)
            coordinator->setMasterView(timeline->upperTimelineView());
        // Comes after the master view is settled, so that the state is worked out with the right
        // one.
        coordinator->updateState();
    }
    if (_oglView)
        _oglView->setNeedsDisplay();
}

void QVYtCurveEditorCtrl::moduleViewWasInstalled()
{
    // Goes straight to the base setter, because this class's setAutoZoom takes no value and flips
    // the setting.
    if (const QVCurveEditorState* state = documentState())
        QVCurveEditorCtrlBase::setAutoZoom(state->getAutoZoom());
    if (_timeAxis) {
        QVTimingCoordinator* coordinator = timingCoordinator();
        // A hidden ruler stays off the coordinator until showHideTimeAxis shows it, and one that
        // has already joined is not added again.
        if (coordinator && !_timeAxis->isHidden() && _timeAxis->timingCoordinator() != coordinator)
            coordinator->addView(_timeAxis);
        _timeAxis->setSnapsDelegate(this);
        // Markers are left to the separate marker view, which is told to draw them just below, so
        // they do not appear in both.
        _timeAxis->setDrawMarkers(false);
    }
    if (_timingMarkers) {
        _timingMarkers->setDrawBackgroundFromSuperclass(false);
        _timingMarkers->setDrawMarkers(true);
    }
    updateUI();
}

void QVYtCurveEditorCtrl::moduleViewWillBeRemoved()
{
    QVTimingCoordinator* coordinator = timingCoordinator();
    // The ruler is removed only from the coordinator it belongs to, so a hidden ruler that never
    // joined is passed over.
    if (coordinator && _timeAxis && _timeAxis->timingCoordinator() == coordinator)
        coordinator->removeView(_timeAxis);
}

// --- Toolbar ---------------------------------------------------------------------------------------

void QVYtCurveEditorCtrl::setAutoPan()
{
    // Works as a switch: each call turns the view's present setting over, and the document's state
    // is not touched.
    if (_oglView)
        _oglView->setAutoPan(!_oglView->autoPan());
}

bool QVYtCurveEditorCtrl::snapshotChannelsShown() const
{
    const QVCurveEditorState* state = documentState();
    // Without a document state, the selected set answers by whether it holds a snapshot.
    return state ? state->getSnapshotChannels() : _selected && _selected->hasSnapshot();
}

void QVYtCurveEditorCtrl::snapshotChannels()
{
    // Read before the state is written, since snapshotChannelsShown() takes its answer from that
    // state.
    const bool on = !snapshotChannelsShown();
    if (QVCurveEditorState* state = documentState())
        state->setSnapshotChannels(on);
    // Switching off, or having no selected set, hands over an empty list and so drops the channels
    // kept before.
    setSnapshotChannels(on && _selected ? _selected->channels() : std::vector<QVChannel*>());
    if (_selected)
        _selected->takeSnapshot(on);
    if (_oglView)
        _oglView->setNeedsDisplay();
    updateUI();
}

void QVYtCurveEditorCtrl::frameAll()
{
    // With no enabled channel there is nothing to frame, and the view keeps the volume it has.
    if (_oglView && numberOfEnabledChannels() != 0) {
        if (QVYtCurveEditorView* view = getYtCurveEditorView())
            view->frameAll(true);
        else
            _oglView->frameAll();
    }
}

bool QVYtCurveEditorCtrl::snapToTime() const
{
    const QVCurveEditorState* state = documentState();
    // The document's setting comes before the editor's own, which counts only without a state.
    return state ? state->getSnapping() : snapping();
}

void QVYtCurveEditorCtrl::setSnapToTime()
{
    // The view's switch is the one the drags read; the project keeps it.
    const bool on = _oglView ? !_oglView->snapCursor() : !snapToTime();
    if (_oglView)
        _oglView->setSnapCursor(on);
    // updateUI reads the value back from the state and pushes it to the base class and the view,
    // so a change must reach the state as well or the next refresh would undo it.
    QVCurveEditorCtrlBase::setSnapping(on);
    if (QVCurveEditorState* state = documentState())
        state->setSnapping(on);
}

void QVYtCurveEditorCtrl::updateUI()
{
    QVCurveEditorCtrlBase::updateUI();
    const bool on = snapToTime();
    QVCurveEditorCtrlBase::setSnapping(on);
    // The view gets the same value as the base class, so a setting that arrived with a document
    // also governs the drags.
    if (_oglView)
        _oglView->setSnapCursor(on);
    // Segments 0 to 3 are addressed below, so a control with another number of segments is left
    // alone.
    if (_curveControls && _curveControls->segmentCount() == 4) {
        _curveControls->setEnabled(_clearListEnabled, 0);
        // Clear and fit act once, so their segments are put back after a click; the other two
        // mirror the settings they switch.
        _curveControls->setSelected(false, 0);
        _curveControls->setSelected(false, 1);
        _curveControls->setSelected(snapshotChannelsShown(), 2);
        _curveControls->setSelected(on, 3);
        _curveControls->setNeedsDisplay();
    }
}

void QVYtCurveEditorCtrl::setCurveControls(std::shared_ptr<WGSegmentedControl> controls)
{
    // The old control may live on elsewhere, and its action holds this editor's pointer, so the
    // action is taken off before the control is let go.
    if (_curveControls)
        _curveControls->setAction({});
    _curveControls = std::move(controls);
    if (!_curveControls)
        return;
    // Snapshot and snapping are independent, so both segments must be able to stay selected
    // together.
    _curveControls->setTrackingMode(WGSegmentedControl::kSelectAny);
    _curveControls->setBordered(false);
    if (_curveControls->segmentCount() != 4)
        _curveControls->setSegmentCount(4);
    for (int i = 0; i < 4; ++i) {
        WGSegmentedControl::Segment& segment = _curveControls->segment(i);
        segment.width = 20;
        segment.imageName = kCurveControlImages[i];
        segment.image = KWImageForResource(kCurveControlImages[i]);
        segment.imageScaling = 0;
    }
    // The action captures this editor and does not keep it alive.
    _curveControls->setAction([this](WGSegmentedControl& control) {
        curveControl(control.clickedSegment());
        // The switches show what they hold; fit and clear are not switches.
        updateUI();
    });
    // Gives a new control its enabled and selected segments at once instead of at the next change.
    updateUI();
}

void QVYtCurveEditorCtrl::setAutoZoom()
{
    // Takes the opposite of the present setting, then stores it in the base class and, if there is
    // one, the document's state.
    const bool on = !autoZoom();
    QVCurveEditorCtrlBase::setAutoZoom(on);
    if (QVCurveEditorState* state = documentState())
        state->setAutoZoom(on);
    updateUI();
}

void QVYtCurveEditorCtrl::curveControl(int segment)
{
    // These numbers follow the segment order that updateUI and the image list use; changing one
    // means changing all three. Other values do nothing.
    switch (segment) {
    case 0: clearCustomCurveSet(); break;
    case 1: frameAll(); break;
    case 2: snapshotChannels(); break;
    case 3: setSnapToTime(); break;
    default: break;
    }
}

void QVYtCurveEditorCtrl::refreshClearListButton()
{
    // The answer is kept in a member because updateUI enables the clear segment from it and does
    // not ask the set itself.
    _clearListEnabled = canClearSelectedSet();
    updateUI();
}

void QVYtCurveEditorCtrl::setSelectedCurveSet(const std::shared_ptr<QVCurveSet>& set)
{
    // The base class changes the selection first, because both buttons are worked out from the set
    // selected afterwards.
    QVCurveEditorCtrlBase::setSelectedCurveSet(set);
    refreshClearListButton();
    refreshFitButton();
}

void QVYtCurveEditorCtrl::update()
{
    // The selected set is brought up to date before the view is asked to draw, so the drawing uses
    // its present channels.
    refreshSelectedCurveSet();
    if (QVTimingCoordinator* coordinator = timingCoordinator())
        coordinator->update();
    if (_oglView)
        _oglView->setNeedsDisplay();
    refreshAudio();
}

void QVYtCurveEditorCtrl::clearCustomCurveSet()
{
    // Also makes sure that a set is selected, which the dereference below relies on.
    if (!canClearSelectedSet())
        return;
    // The record keeps the contents before the clear (undo restores them).
    if (_pAppDelegate)
        _pAppDelegate->addCurveSetUndo(*_selected, 0, "Curve Editor Undo Clear Curve Set");
    // Follows the undo record, which must still see the channels that this call takes away.
    clearSelectedCurveSet();
    if (_pAppDelegate)
        _pAppDelegate->postNotification(0x20000);
    updateUI();
}

void QVYtCurveEditorCtrl::removeCurveSet(const std::shared_ptr<QVCurveSet>& set)
{
    QVCurveEditorCtrlBase::removeCurveSet(set);
    // The selection moves to the all set whichever set was removed, even when another one was
    // selected.
    if (std::shared_ptr<QVCurveSet> all = getCurveSetById(kAllSetId))
        setSelectedCurveSet(all);
}

void QVYtCurveEditorCtrl::setDisplayRange(const KWTimeRange& range)
{
    if (QVTimingCoordinator* coordinator = timingCoordinator()) {
        coordinator->setDisplayRange(range);
        // The coordinator may settle on a range other than the one asked for, so its answer is
        // what the view shows.
        if (_oglView)
            _oglView->setDisplayRange(coordinator->getDisplayRange());
    } else if (_oglView) {
        _oglView->setDisplayRange(range);
    }
}

// Adds a full update to setDisplayRange, which by itself refreshes neither the selected set nor
// the audio.
void QVYtCurveEditorCtrl::setKWDisplayRange(const KWTimeRange& range)
{
    setDisplayRange(range);
    update();
}

void QVYtCurveEditorCtrl::resetDisplayRangeToPlayRange()
{
    // The play range is known only through the coordinator, so without one the call does nothing.
    if (QVTimingCoordinator* coordinator = timingCoordinator()) {
        coordinator->resetDisplayRangeToPlayRange();
        if (_oglView)
            _oglView->setDisplayRange(coordinator->getDisplayRange());
    }
}

void QVYtCurveEditorCtrl::resetDisplayRangeToProjectDuration()
{
    if (QVTimingCoordinator* coordinator = timingCoordinator()) {
        coordinator->resetDisplayRangeToProjectDuration();
        if (_oglView)
            _oglView->setDisplayRange(coordinator->getDisplayRange());
    }
}

void QVYtCurveEditorCtrl::setTimeWindowOrigin(const CMTime& origin, const CMTime& duration)
{
    if (QVTimingCoordinator* coordinator = timingCoordinator()) {
        coordinator->horizontalScale(origin, duration);
        if (_oglView)
            _oglView->setDisplayRange(coordinator->getDisplayRange());
    }
}

void QVYtCurveEditorCtrl::displayRangeChangedTo(const KWTimeRange& range)
{
    // Under a module, the range the project saved is kept until the editor
    // has shown it: the editor reports ranges while hidden too, before it
    // read the saved one (it reads it when first shown), and while that one
    // waits for the view's resize.
    QVCurveEditorState* state = documentState();
    // Without _loadsSavedRange, reports are stored straight away. With it, one is stored only
    // after beginLoading has read this same state and no range is still waiting in
    // _loadedDisplayRange.
    if (!state || (_loadsSavedRange && (state != _rangeReadFrom || _loadedDisplayRange)))
        return;
    state->setDisplayRange(range);
}

bool QVYtCurveEditorCtrl::scrubbing() const { return _timeAxis && _timeAxis->scrubbing(); }

void QVYtCurveEditorCtrl::beginLoading(bool shown)
{
    // Tells the next resize with a real area to restore. Nothing is applied here, because the view
    // may not have its size yet.
    _isLoading = true;
    _loadsSavedRange = true;
    // The view volume the project saved waits for the view's first resize.
    const QVCurveEditorState* saved = documentState();
    _loadedViewVolume = saved ? saved->getCurrentViewVolume() : std::nullopt;
    // The time range only for a document shown first: shown again, the
    // editor keeps the time the timeline shows now. A range read and not
    // yet shown waits (the module may attach the same document twice
    // before the view's next resize).
    const QVCurveEditorState* state = documentState();
    // A range left waiting from another document must not be applied to this one.
    if (state != _rangeReadFrom)
        _loadedDisplayRange.reset();
    // For a hidden editor _rangeReadFrom is not moved on, so displayRangeChangedTo goes on
    // protecting a new document's saved range until the editor is shown.
    if (!shown || state == _rangeReadFrom)
        return;
    _rangeReadFrom = state;
    if (!state || !state->getDisplayRange())
        return;
    const KWTimeRange& range = *state->getDisplayRange();
    const double start = CMTimeGetSeconds(range.start);
    const double duration = CMTimeGetSeconds(range.duration);
    // An infinite, invalid or empty range is dropped. The state already counts as read by then, so
    // the editor's own ranges are stored from here on.
    if (std::isfinite(start) && std::isfinite(duration) && duration > 0)
        _loadedDisplayRange = range;
}

void QVYtCurveEditorCtrl::viewDidResize() { viewDidResizeAndRestore(); }

// Returns true only for the resize that carried out the pending restore.
bool QVYtCurveEditorCtrl::viewDidResizeAndRestore()
{
    QVCurveEditorCtrlBase::viewDidResize();
    // A view still without width or height leaves the restore pending for a later resize.
    if (!_isLoading || !_oglView || _oglView->bounds().width() <= 0 || _oglView->bounds().height() <= 0)
        return false;
    // Cleared before anything is applied, so a resize set off by the restore does not start it
    // again.
    _isLoading = false;
    applySavedViewVolume();
    // The exchange empties the member before setDisplayRange runs. displayRangeChangedTo refuses
    // reports while a range waits there, so the report of this very range can be stored.
    if (const std::optional<KWTimeRange> range = std::exchange(_loadedDisplayRange, std::nullopt))
        setDisplayRange(*range);
    return true;
}

void QVYtCurveEditorCtrl::setTimeWindowOffset(const CMTime& offset)
{
    if (QVTimingCoordinator* coordinator = timingCoordinator()) {
        coordinator->horizontalOffset(offset);
        if (_oglView)
            _oglView->setDisplayRange(coordinator->getDisplayRange());
    }
}

// --- Audio --------------------------------------------------------------------------------

QVYtCurveEditorAudioDelegate* QVYtCurveEditorCtrl::audioDelegate() const
{
    // The module gives the application delegate another document when the
    // window's document changes; the audio follows it.
    auto* yt = dynamic_cast<QVYtCurveEditorAppDelegate*>(appDelegate());
    _pAudioDelegate->setDocument(yt ? yt->document() : nullptr);
    return _pAudioDelegate.get();
}

bool QVYtCurveEditorCtrl::displayAudioWaveform() const
{
    const QVCurveEditorState* state = documentState();
    // The document's setting decides; the base class's value is used only without a state.
    return state ? state->getDisplayAudioWaveform() : QVCurveEditorCtrlBase::displayAudioWaveform();
}

void QVYtCurveEditorCtrl::setDisplayAudioWaveform(bool on)
{
    QVCurveEditorCtrlBase::setDisplayAudioWaveform(on);
    if (QVCurveEditorState* state = documentState())
        state->setDisplayAudioWaveform(on);
}

// Takes the wanted value and refreshes either way, so that on hiding the pop-up also moves to the
// no-audio entry.
void QVYtCurveEditorCtrl::showHideAudio(bool show)
{
    if (auto* view = dynamic_cast<QVYtCurveEditorView*>(_oglView))
        view->setShowAudio(show);
    setDisplayAudioWaveform(show);
    refreshAudio();
}

void QVYtCurveEditorCtrl::setShowAudio()
{
    auto* view = dynamic_cast<QVYtCurveEditorView*>(_oglView);
    // What the view shows decides which way the switch goes, and the stored setting stands in only
    // when there is no such view.
    const bool show = view ? !view->showAudio() : !displayAudioWaveform();
    if (view)
        view->setShowAudio(show);
    setDisplayAudioWaveform(show);
    if (show)
        refreshAudio();
}

void QVYtCurveEditorCtrl::refreshAudio()
{
    QVYtCurveEditorAudioDelegate* audio = audioDelegate();
    // A master identifier of 0 counts as none, so a current track is looked for before the menu is
    // built from it.
    if (audio->getMasterTrackID() == 0)
        audio->resetCurrAudioTrack(true);
    refreshAudioPopUp();
    // The waveform is built only with a document state, the display switched on and a master
    // track. The pop-up above is refreshed regardless.
    if (documentState() && displayAudioWaveform() && audio->getMasterTrackID() != 0) {
        ++_audioRefreshes;
        if (auto* view = dynamic_cast<QVYtCurveEditorView*>(_oglView))
            view->refreshWaveform();
        else if (_oglView)
            _oglView->setNeedsDisplay();
    }
}

void QVYtCurveEditorCtrl::refreshAudioPopUp()
{
    QVYtCurveEditorAudioDelegate* audio = audioDelegate();
    // The shown master is on as well (its item carries its identifier).
    const std::uint32_t t = audio->getCurrAudioTrackID();
    // The menu is built before the search, so the item remembered below belongs to the new menu.
    // It is a plain pointer and is good only as long as that menu keeps the item.
    ui::Menu* menu = audio->buildAudioTrackMenu();
    // With the waveform off, the entry tagged for no audio is looked for instead of the track.
    const long wanted = displayAudioWaveform() ? static_cast<long>(t) : QVYtCurveEditorAudioDelegate::kNoAudioTag;
    _selectedAudioItem = nullptr;
    int selectedIndex = -1;
    int index = 0;
    for (const std::shared_ptr<ui::MenuItem>& item : menu->items()) {
        if (!item->isSeparator() && !item->command().empty() && item->tag() == wanted) {
            item->setState(ui::ControlState::on);
            _selectedAudioItem = item.get();
            selectedIndex = index;
            break;
        }
        // Separators and items without a command cannot match but are still counted, because the
        // button selects by position. With a separator at 1 and the match at 2, the index must be
        // 2.
        ++index;
    }
    if (_waveformListButton) {
        _waveformListButton->setMenu(audio->audioTrackMenu());
        if (selectedIndex >= 0)
            _waveformListButton->selectItemAtIndex(selectedIndex);
        _waveformListButton->setNeedsDisplay();
    }
}

void QVYtCurveEditorCtrl::setWaveformListButton(std::shared_ptr<WGPopUpButton> button)
{
    // The old button's action holds this editor's pointer, so it is removed before the button is
    // replaced.
    if (_waveformListButton)
        _waveformListButton->setAction({});
    _waveformListButton = std::move(button);
    if (!_waveformListButton)
        return;
    _waveformListButton->setAction([this](WGPopUpButton& sender) {
        // The chosen item's action; the menu is built again afterwards.
        if (ui::MenuItem* item = sender.itemAtIndex(sender.indexOfSelectedItem()))
            audioDelegate()->performMenuItem(item);
    });
    // Fills the new button with the menu and selects the entry for the present track.
    refreshAudioPopUp();
}

void QVYtCurveEditorCtrl::menuSetTrackID(ui::MenuItem* item)
{
    // The item's tag carries the track identifier, the same value refreshAudioPopUp searches for.
    if (item)
        setTrackID(static_cast<std::uint32_t>(item->tag()));
}

void QVYtCurveEditorCtrl::setTrackID(std::uint32_t id)
{
    QVYtCurveEditorAudioDelegate* audio = audioDelegate();
    // Choosing the present track again does not rebuild the waveform.
    if (id == audio->getCurrTrackID())
        return;
    audio->setCurrTrackID(id);
    updateUI();
    refreshAudio();
}

// Several bits may come together and each block tests its own, so one call can run more than one
// of them. Flags of 0x3, for example, update the curves and then handle scrubbing and the current
// frame.
void QVYtCurveEditorCtrl::notify(std::uint32_t flags)
{
    QVYtCurveEditorAudioDelegate* audio = audioDelegate();
    if (flags & (0x8u | 0x10u | 0x8000u)) {
        // Of the three bits let in, this one also resets the current track and rebuilds the
        // pop-up, before the change tests look at that track.
        if (flags & 0x10u) {
            audio->resetCurrAudioTrack(true);
            refreshAudioPopUp();
        }
        // The master and layer are examined only when there is no current track, and the waveform
        // is refreshed only if something did change.
        if (audio->getCurrTrack()) {
            if (audio->trackHasChanged())
                refreshAudio();
        } else if (audio->getCurrMaster()) {
            if (audio->audioMasterHasChanged() || audio->audioLayerHasChanged())
                refreshAudio();
        }
    }
    if ((flags & (0x800u | 0x1000u)) && audio->getMasterTrackID() != 0 && _oglView) {
        // The range moved: the waveform is built again for it.
        if (auto* view = dynamic_cast<QVYtCurveEditorView*>(_oglView); view && view->showAudio())
            view->timeDisplayRangeModified();
        else
            _oglView->setNeedsDisplay();
    }
    // Channels changed: the curves they (or the behaviours on them) draw.
    if (flags & 0x1u)
        updateIfModifiedByBehaviors();
    if (flags & (0x1u | 0x2u)) {
        // Scrubbing needs the callback to be set and to answer true; otherwise any scrub in
        // progress is stopped.
        if (_scrubbingAudio && _scrubbingAudio())
            audio->scrub();
        else
            audio->stopScrub();
        if (_oglView)
            _oglView->currentFrameChanged();
    }
}

// Marks as dirty the enabled curves of the selected set that were changed directly, or whose
// behaviours had a channel changed. The other curves keep what they have.
void QVYtCurveEditorCtrl::updateIfModifiedByBehaviors()
{
    auto* delegate = dynamic_cast<QVYtCurveEditorAppDelegate*>(appDelegate());
    QVCurveSet* set = _selected.get();
    if (!delegate || !set || !_oglView)
        return;
    const std::vector<QVChannelRef> modified = delegate->modifiedChannels();
    QVChannelObjectRootBase* sceneRoot = delegate->sceneChannelRoot();
    for (std::size_t i = 0; i < set->numberOfChannelItems(); ++i) {
        QVChannel* item = set->channeItemAtIndex(i);
        if (!item || !set->isEnabledItem(item))
            continue;
        // A channel changed directly needs its curve read again whatever its behaviours did, so
        // they are not looked at.
        if (delegate->wasChannelModified(item)) {
            _oglView->setOriginalCurveDirty(item, true);
            refreshViewAndBrowserWithoutTitleForItem(item);
            continue;
        }
        // Asked first so that channels without behaviours skip building the list below.
        if (!QVBehavior::IsChannelAffectedByBehaviors(item, false))
            continue;
        QVBehaviorPtrList behaviors;
        QVBehavior::GetBehaviorsAffectingChannel(item, behaviors, false);
        for (const QVChannelRef& ref : modified) {
            QVChannelBase* changed = sceneRoot ? ref.getChannel(sceneRoot) : nullptr;
            // The changed channel leads to the object that owns it, which matters here only if it
            // is a behaviour acting on this item.
            auto* owner = changed ? dynamic_cast<QVBehavior*>(changed->getObjectManipulator()) : nullptr;
            if (!owner || std::find(behaviors.begin(), behaviors.end(), owner) == behaviors.end())
                continue;
            // A rig changes the curve itself; other behaviours its processed form.
            if (dynamic_cast<QVRigBehavior*>(owner))
                _oglView->setOriginalCurveDirty(item, true);
            else
                _oglView->setProcessedCurveDirty(item, true);
            refreshViewAndBrowserWithoutTitleForItem(item);
            break;
        }
    }
}

// The stored form keeps the lower edge where the volume keeps the top: top 10 and height 4 are
// stored as 6 and 4. volumeFromStored adds them to get 10 again, so the two must change together.
QVYtCurveEditorCtrl::StoredVolume QVYtCurveEditorCtrl::storedFromVolume(const QVCurveViewVolume& v)
{
    return {v.x, v.top - v.height, v.width, v.height};
}

QVCurveViewVolume QVYtCurveEditorCtrl::volumeFromStored(const StoredVolume& s)
{
    return QVCurveViewVolume{s[0], s[1] + s[3], s[2], s[3]};
}

void QVYtCurveEditorCtrl::currentViewVolumeChangedTo(const QVCurveViewVolume& volume)
{
    // An invalid volume is neither remembered nor written to the project.
    if (!volume.isValid())
        return;
    // Kept even without a document state.
    _saved = storedFromVolume(volume);
    // The document keeps it with the project; a volume the project brought
    // along is kept until it has been shown (framing on set-up comes first).
    QVCurveEditorState* state = documentState();
    if (!state)
        return;
    // Looked up once, before the first write below; afterwards the editor's own volume could not
    // be told from one the project brought along.
    if (!_stateLookedAt) {
        _stateLookedAt = true;
        _projectHadVolume = state->getCurrentViewVolume().has_value();
    }
    // Holds until applySavedViewVolume has shown the project's volume, so the framing done on
    // set-up does not replace it.
    if (_projectHadVolume && !_savedVolumeShown)
        return;
    state->setCurrentViewVolume(*_saved);
}

// Null without a delegate of the right class or without a document; callers then use the values
// held by the editor or its base class.
QVCurveEditorState* QVYtCurveEditorCtrl::documentState() const
{
    auto* delegate = dynamic_cast<QVYtCurveEditorAppDelegate*>(appDelegate());
    QVDocument* document = delegate ? delegate->document() : nullptr;
    return document ? document->getCurveEditorState() : nullptr;
}

bool QVYtCurveEditorCtrl::applySavedViewVolume()
{
    QVCurveEditorState* state = documentState();
    // The volume read as the document came, else the one the document keeps now.
    std::optional<StoredVolume> volume = std::exchange(_loadedViewVolume, std::nullopt);
    if (!volume && state)
        volume = state->getCurrentViewVolume();
    if (!_oglView || !state || !volume)
        return false;
    // Both marks are set before the volume is restored, so the change the view reports for it
    // passes the guard in currentViewVolumeChangedTo.
    _stateLookedAt = true;
    _savedVolumeShown = true;
    restoreViewVolume(*volume);
    return true;
}

void QVYtCurveEditorCtrl::restoreViewVolume(const StoredVolume& stored)
{
    const QVCurveViewVolume volume = volumeFromStored(stored);
    if (!_oglView)
        return;
    // A volume without width or height (a damaged project) would make the
    // mapping divide by zero: the view frames its curves instead.
    if (volume.isValid())
        _oglView->setViewVolume(volume);
    else
        _oglView->frameAll();
}

// Automatic sets cannot be cleared by the user, and neither can a missing selection.
bool QVYtCurveEditorCtrl::canClearSelectedSet() const { return _selected && !_selected->isAutomatic(); }

// Returns true when the key was used here and false when it is left to others.
bool QVYtCurveEditorCtrl::handleKey(const std::string& characters, std::uint32_t modifiers)
{
    if (characters.size() != 1)
        return false;
    const bool shift = (modifiers & ui::kShiftKeyMask) != 0;
    char c = characters[0];
    // Set letters are lower case, so Shift with C, arriving as a capital, is looked up as c. The
    // Shift itself is remembered above and decides between adding and selecting.
    if (shift && c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    const bool digit = c >= '0' && c <= '9';
    if (digit && (modifiers & ui::kControlKeyMask)) {
        // Control-digit: the nth set; with Shift its channels join the shown ones.
        const int n = c - '0';
        // The digits count from 1: with three sets, Control-3 picks the last one, while Control-0
        // and Control-4 are refused.
        if (n < 1 || static_cast<std::size_t>(n) > _sets.size())
            return false;
        const std::shared_ptr<QVCurveSet>& set = _sets[static_cast<std::size_t>(n - 1)];
        if (shift)
            addCurveSetToCurrent(set);
        else
            setSelectedCurveSet(set);
        return true;
    }
    if (digit || c == '+' || c == '-') {
        // With no keypoint selected (nothing, or whole curves only) the
        // current-frame field takes the key; keypoints take it themselves.
        if (_oglView && !_oglView->selection().hasKeypoints() && _frameField) {
            _frameField(std::string(1, c));
            return true;
        }
        return false;
    }
    // A set's letter; Command and Control keys are the menus'.
    if (modifiers & (ui::kCommandKeyMask | ui::kControlKeyMask | ui::kOptionKeyMask))
        return false;
    const std::shared_ptr<QVCurveSet> target = curveSetForShortcut(c);
    if (!target)
        return false;
    if (shift)
        addCurveSetToCurrent(target);
    else
        setSelectedCurveSet(target);
    return true;
}

void QVYtCurveEditorCtrl::createAutomaticCurveSets()
{
    QVCurveEditorCtrlBase::createAutomaticCurveSets();
    for (std::shared_ptr<QVCurveSet>& set : _sets) {
        if (!set)
            continue;
        // Read before the slot may get a new object, which is built from identifier and name
        // alone, and set on whatever the slot holds afterwards. The loop works by reference, so
        // the replacement lands in _sets and the order that Control-digit uses stays as it was.
        const char letter = set->shortcut();
        if (set->curveSetId() == kAnimatedSetId)
            set = std::make_shared<QVYtCurveSetAnimated>(set->curveSetId(), set->name());
        else if (set->curveSetId() == kModifiedSetId)
            set = std::make_shared<QVYtCurveSetModified>(set->curveSetId(), set->name());
        set->setShortcut(letter);
    }
}

// --- Snap targets ------------------------------------------------------------------------

void QVYtCurveEditorCtrl::findSnaps(std::vector<QVTimeSnap>& snaps, bool forceAllVisible)
{
    // Adds the markers first, then the time extents, then the keyframes, behind whatever the list
    // already holds. Targets without a colour are still added, and forceAllVisible gives them one.
    auto* delegate = dynamic_cast<QVYtCurveEditorAppDelegate*>(appDelegate());
    QVDocument* document = delegate ? delegate->document() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    // The frame duration used for the end targets comes from the scene, so without one there are
    // no targets, not even keyframes.
    if (!scene)
        return;
    const CMTime fd = scene->getFrameDuration();
    if (const QVTimeMarkerSet* markers = getTimeMarkersForScene())
        for (const QVTimeMarker& marker : *markers) {
            // Brings any number into 0 to 8, negative ones included: 10 becomes 1 and -1 becomes
            // 8.
            const std::optional<ui::Color> m = QVTimingMarkerColors::light(((marker.color % 9) + 9) % 9);
            snaps.emplace_back(forceAllVisible ? m : std::nullopt, QVTimeSnap::kPoint, marker.range.start);
            // The target is the last frame inside the marker rather than its end. A marker from 2
            // s lasting 1 s, at 25 frames a second, gives 2.96 s. This target keeps its colour
            // whatever forceAllVisible says.
            if (marker.type == kQVMarkerStandard && CMTimeCompare(marker.range.duration, kCMTimeZero) > 0)
                snaps.emplace_back(m, QVTimeSnap::kPoint, KW_CMTimeSaferSubtract(marker.range.getEnd(), fd));
        }
    const std::shared_ptr<QVCurveSet>& set = selectedCurveSet();
    if (!set)
        return;
    const std::optional<ui::Color> visible =
        forceAllVisible ? std::optional<ui::Color>(ContextSpecificAdditions::qvCurveEditorVisableColor()) : std::nullopt;
    for (QVChannel* channel : set->channels()) {
        if (!channel)
            continue;
        if (const QVChannelObjectRootBase* root = channel->getChannelRoot()) {
            const KWTimeRange extent = root->getTimeExtent();
            snaps.emplace_back(visible, QVTimeSnap::kPoint, extent.start);
            // As with markers, the extent's end is taken back by one frame to reach the last frame
            // inside it.
            snaps.emplace_back(visible, QVTimeSnap::kPoint, KW_CMTimeSaferSubtract(extent.getEnd(), fd));
        }
    }
    // The keyframes of the shown channels, found one after another.
    for (QVChannel* channel : set->channels()) {
        const QVCurve* curve = channel ? channel->getCurve() : nullptr;
        if (!curve)
            continue;
        // Starting before all times makes the first call find the first keyframe. Each call moves
        // t to the next one, and the loop ends when there is none.
        CMTime t = kCMTimeNegativeInfinity;
        while (curve->nextKeypoint(t))
            snaps.emplace_back(visible, QVTimeSnap::kPoint, t);
    }
}

// --- Curve sets kept with the project -------------------------------------------------------

namespace {

// Saving writes these names and loading compares with them, so changing one makes earlier lists
// unreadable.
constexpr const char* kCurveSetElement = "set";
constexpr const char* kCurveElement = "curve";

// The pointer leads into the element and is good only while that element is kept unchanged.
const std::string* attributeOf(const QVCurveSetListSerializer::Element& element, std::string_view name)
{
    for (const auto& [key, value] : element.attributes)
        if (key == name)
            return &value;
    return nullptr;
}

// The whole text must be a decimal number that fits 32 bits: "12" gives 12, while "12a", "-1",
// "4294967296" and an empty text give nothing.
std::optional<std::uint32_t> unsignedOf(const std::string* text)
{
    std::uint32_t value = 0;
    if (!text || text->empty())
        return std::nullopt;
    const char* end = text->data() + text->size();
    const auto [at, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

/// The root a saved "object" names: an object of the scene, or the scene's own root.
QVChannelBase* curveSetRootOf(QVScene& scene, std::uint32_t id)
{
    if (scene.getRootChannel() && scene.getRootChannel()->getID() == id)
        return scene.getRootChannel();
    QVObjectManipulator* object = scene.getObject(id);
    return object ? object->getRootChannel() : nullptr;
}

} // namespace

void QVYtCurveEditorCtrl::saveCurveSets(QVCurveSetListSerializer& list) const
{
    using Element = QVCurveSetListSerializer::Element;
    std::vector<Element> elements;
    for (const std::shared_ptr<QVCurveSet>& set : _sets) {
        // Automatic sets are left out, since createAutomaticCurveSets makes them anew.
        if (!set || set->isAutomatic())
            continue;
        Element e{kCurveSetElement, {}, {}, {}};
        e.attributes.emplace_back("id", std::to_string(set->curveSetId()));
        e.attributes.emplace_back("name", set->name().toUTF8());
        if (set->shortcut())
            e.attributes.emplace_back("shortcut", std::string(1, set->shortcut()));
        for (QVChannel* channel : set->channels()) {
            QVChannelObjectRootBase* root = channel ? channel->getChannelRoot() : nullptr;
            const QVChannelRef ref(channel, root);
            // A channel that cannot be named by root and path is dropped, while its set is still
            // saved, even if it ends up empty.
            if (!root || !ref.isValid())
                continue;
            e.children.push_back(
                Element{kCurveElement, {{"object", std::to_string(root->getID())}, {"channel", ref.toString()}}, {}, {}});
        }
        elements.push_back(std::move(e));
    }
    // Elements of other kinds are carried over behind the sets, so saving does not lose them. This
    // has to happen before setElements replaces the list.
    for (const Element& kept : list.getElements())
        if (kept.name != kCurveSetElement)
            elements.push_back(kept);
    list.setElements(std::move(elements));
    // This may name an automatic set, though such a set has no element of its own; 0 stands for no
    // selection.
    list.setSelectedCurveSet(_selected ? _selected->curveSetId() : 0);
}

void QVYtCurveEditorCtrl::loadCurveSets(const QVCurveSetListSerializer& list)
{
    QVDocument* document = getQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    // The automatic sets must exist first, because the fallback to the all set and the test for
    // taken identifiers depend on them.
    if (_sets.empty())
        setUp();
    // The sets the editor holds give way to those of the list.
    const std::vector<std::shared_ptr<QVCurveSet>> before = _sets;
    // A copy of the list is walked because removal changes _sets. The base class's method is used
    // because this class's own would also select the all set after each removal.
    for (const std::shared_ptr<QVCurveSet>& set : before)
        if (set && !set->isAutomatic())
            QVCurveEditorCtrlBase::removeCurveSet(set);
    for (const QVCurveSetListSerializer::Element& e : list.getElements()) {
        if (e.name != kCurveSetElement)
            continue;
        std::uint32_t id = unsignedOf(attributeOf(e, "id")).value_or(0);
        // An unreadable identifier counts as 0. That, any identifier up to kPivotSetId and one
        // already in use are replaced by a new one, so getCurveSetById stays unambiguous.
        if (id <= kPivotSetId || getCurveSetById(id))
            id = nextCurveSetId();
        const std::string* name = attributeOf(e, "name");
        auto set = std::make_shared<QVCurveSetMutable>(id, KWString(name ? *name : std::string()));
        // A set's letter is one lower-case letter; anything else is none.
        if (const std::string* letter = attributeOf(e, "shortcut"); letter && letter->size() == 1) {
            const char c = (*letter)[0];
            if (c >= 'a' && c <= 'z')
                set->setShortcut(c);
        }
        for (const QVCurveSetListSerializer::Element& curve : e.children) {
            const std::optional<std::uint32_t> object = unsignedOf(attributeOf(curve, "object"));
            const std::string* path = attributeOf(curve, "channel");
            // Without a scene, with an unreadable object or for another kind of element there is
            // no root, and the curve is skipped while the rest of the set still loads.
            QVChannelBase* root = scene && object && curve.name == kCurveElement ? curveSetRootOf(*scene, *object) : nullptr;
            if (auto* channel = root && path ? dynamic_cast<QVChannel*>(QVChannelRef::fromString(*path).getChannel(root))
                                             : nullptr)
                set->addChannel(channel);
        }
        addCurveSet(set);
    }
    // The saved choice comes first. Failing that, the present selection stays if it is still among
    // the sets, and otherwise the all set is selected.
    if (std::shared_ptr<QVCurveSet> chosen = list.getSelectedCurveSet() ? getCurveSetById(list.getSelectedCurveSet())
                                                                         : nullptr)
        setSelectedCurveSet(chosen);
    else if (!_selected || std::find(_sets.begin(), _sets.end(), _selected) == _sets.end())
        setSelectedCurveSet(getCurveSetById(kAllSetId));
    else
        refreshClearListButton();
}

void QVYtCurveEditorCtrl::loadDocumentCurveSets()
{
    auto* delegate = dynamic_cast<QVYtCurveEditorAppDelegate*>(appDelegate());
    QVCurveSetListSerializer* list = delegate ? delegate->getCurveSetListSerializer() : nullptr;
    // A list already read is not read again, so sets changed since then are not replaced by the
    // saved ones.
    if (!list || list == _curveSetsReadFrom)
        return;
    // Noted before loading, so a call that comes back here during the load returns at the test
    // above.
    _curveSetsReadFrom = list;
    loadCurveSets(*list);
}
