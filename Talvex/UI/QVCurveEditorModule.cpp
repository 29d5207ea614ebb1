/*
 * Hosts the curve editor as a module of the project window. makeView builds the pane of channel
 * list, marker strip, ruler and curves and connects the parts to one QVYtCurveEditorCtrl, which
 * does the editing. Becoming visible makes this module the one the global lookup answers with,
 * attaches the current document and delivers held notifications; while hidden, notify only
 * collects flags. When a timeline is connected its time range rules: followTimeline copies it onto
 * the curves after attaching, notifications, magnifying and some resizes.
 */
#include <Talvex/UI/QVCurveEditorModule.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCurrentFrameField.h>
#include <Talvex/UI/QVModuleFillView.h>
#include <Talvex/UI/QVProScroller.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/QVTimelineCurveEditorModule.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimingVerticalSplitView.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVTimingMarkers.h>
#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>
#include <Talvex/UI/QVYtCurveEditorChannelList.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/UI/QVYtMiniCurveEditorCtrl.h>
#include <Talvex/UI/QVYtCurveEditorView.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSegmentedControl.h>
#include <Talvex/Undo/ui/QVCurveEditorUndo.h>

#include <splinery/QVCurveEditorChannelList.h>
#include <splinery/QVCurveSet.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <runtime/Pasteboard.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/Window.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// The module that became visible last. Hiding does not clear it; only another module's showing or
// its own destruction changes it, so the lookup can answer with a hidden editor.
QVCurveEditorModule* gShownEditor = nullptr;
/// Every curve-editor module alive (one per project window), for the
/// saving of a document's curve sets.
std::vector<QVCurveEditorModule*> gModules;

/// As a project is written, the editor of its window puts its curve sets
/// into the scene's list (the first window of the document; none: the list
/// stays as read).
void installCurveSetSaving()
{
    // A hook already in place is kept, which also makes the call from each module's constructor
    // harmless after the first.
    if (QVObjCDocument::interfaceHooks().saveCurveSets)
        return;
    // The present hooks are copied, one is filled in and the whole set is put back, so hooks
    // installed by others survive.
    QVDocumentInterfaceHooks hooks = QVObjCDocument::interfaceHooks();
    hooks.saveCurveSets = [](QVObjCDocument& document, QVCurveSetListSerializer& list) {
        for (QVCurveEditorModule* module : gModules)
            if (module->curveEditor()->getQVDocument() == document.getDocument()) {
                // Modules are searched in the order they were made, and the search ends at the
                // first match, so two windows on one document do not both write their sets.
                module->curveEditor()->saveCurveSets(list);
                return;
            }
    };
    QVObjCDocument::setInterfaceHooks(hooks);
}

/// The marker strip over the curves: its time axis is the curve view's.
class CurveMarkerStrip : public QVTimingMarkers {
public:
    explicit CurveMarkerStrip(QVYtCurveEditorView* curves) : _curves(curves) {}
    KWTimeRange getDisplayRange() const override { return _curves->displayRange(); }
    double getPixelsPerSecond() const override
    {
        // The view volume's width is the visible time in seconds: 800 pixels over 4 seconds give
        // 200 pixels per second. The fallback of 1.0 avoids a division by zero while the volume
        // has no width.
        const double width = _curves->viewVolume().width;
        return width > 0 ? _curves->bounds().width() / width : 1.0;
    }
    CMTime getSecondsPerPixel() const override
    {
        const double pps = getPixelsPerSecond();
        // At 200 pixels per second one pixel is 0.005 seconds, held as 3000/600000.
        return CMTimeMakeWithSeconds(pps > 0 ? 1.0 / pps : 0.0, 600000);
    }
    CMTime getCurrentTime() const override { return _curves->getCurrentTime(); }
    void setCurrentTime(const CMTime& time) override { _curves->setCurrentTime(time); }

private:
    // Not owned. The strip reads its range, scale and current time from this view on each call, so
    // the view must live as long as the strip is used.
    QVYtCurveEditorView* _curves;
};

/// The header boxes' fill while the timeline shows above the editor.
constexpr ui::Color kTimelineShownHeader = ui::Color::rgb(0.2, 0.2, 0.2);

/// One side of the module's split: its views laid out whenever its size
/// changes.
class CurveEditorSide : public ui::View {
public:
    explicit CurveEditorSide(std::function<void(CurveEditorSide&)> layout) : _layout(std::move(layout)) {}
    void frameDidChange(const ui::Rect& /*old*/) override { _layout(*this); }
    // Lays the side out at an unchanged size, for changes that frameDidChange does not report,
    // such as the ruler being shown or hidden.
    void layout() { _layout(*this); }

private:
    std::function<void(CurveEditorSide&)> _layout;
};

/// The module's view: its split view with the audio pop-up over the channel
/// list on the left (as wide as the timeline's layer list) and, on the
/// right, the marker strip, the editor's own time ruler (shown only while
/// the timeline is hidden) and the curves, with the scroll bar column
/// beside them as the timeline keeps one beside its tracks, so that a time
/// lies at the same x in both.
class CurveEditorPane : public ui::View {
public:
    CurveEditorPane(QVCurveEditorModule& module, std::shared_ptr<QVCurveEditorChannelList> list,
                    std::shared_ptr<QVTimingMarkers> markers, std::shared_ptr<QVYtCurveEditorView> curves,
                    std::shared_ptr<WGPopUpButton> audio, std::shared_ptr<WGSegmentedControl> controls)
        : _module(module), _list(std::move(list)), _markers(std::move(markers)), _curves(std::move(curves)),
          _audio(std::move(audio)), _controls(std::move(controls)), _axis(std::make_shared<QVTimeAxis>()),
          _scroller(std::make_shared<QVProScroller>(ui::Rect(0, 0, QVTimelineModule::kScrollerWidth, 0))),
          _split(std::make_shared<QVTimingVerticalSplitView>())
    {
        // Hidden until showHideTimeAxis decides; layoutCurves gives the ruler no room while it is
        // hidden.
        _axis->setHidden(true);
        _axis->setDrawMarkers(false);
        _axis->setUseScrollRect(true);
        _scroller->setEnabled(true);
        _scroller->setDoubleValue(0);
        _scroller->setKnobProportion(0);
        // Both callbacks capture the pane by plain pointer, so neither side may be laid out once
        // the pane is gone.
        _left = std::make_shared<CurveEditorSide>([this](CurveEditorSide& side) { layoutList(side); });
        _right = std::make_shared<CurveEditorSide>([this](CurveEditorSide& side) { layoutCurves(side); });
        // The header boxes go in before the other views so that they lie behind them.
        _left->addSubview(_pLeftHeaderView);
        _right->addSubview(_pRightHeaderView);
        _left->addSubview(_audio);
        _left->addSubview(_controls);
        _left->addSubview(_list);
        _right->addSubview(_markers);
        _right->addSubview(_axis);
        _right->addSubview(_curves);
        _right->addSubview(_scroller);
        _split->addSubview(_left);
        _split->addSubview(_right);
        addSubview(_split);
    }
    bool isOpaque() const override { return true; }
    void draw(ui::Painter& painter, const ui::Rect& /*dirty*/) override
    {
        painter.setFillColor(ui::Color::rgb(0.2, 0.2, 0.2));
        painter.fillRect(bounds());
    }
    void frameDidChange(const ui::Rect& /*old*/) override { layout(); }
    void layout()
    {
        const ui::Rect f = frame();
        const ui::Rect old = _split->frame();
        _split->setFrame(ui::Rect(0, 0, f.width(), f.height()));
        // A changed divider position does not alter the split's own size, so the delegate is asked
        // directly to place the two sides again. The old size passed here equals the new one. The
        // delegate is null until makeView sets it.
        if (old.width() == f.width() && old.height() == f.height() && _split->delegate())
            _split->delegate()->splitViewResizeSubviewsWithOldSize(*_split, old.size);
        // Both sides are laid out even if their frames did not change, because the segment widths
        // or the ruler's visibility may have.
        _left->layout();
        _right->layout();
        // Called last, when the curves have their final frame, since the module passes the new
        // size on to the editor from here.
        _module.curveViewWasResized();
    }
    WGSplitView* split() const { return _split.get(); }
    QVTimeAxis* axis() const { return _axis.get(); }
    QVModuleFillView* leftHeader() const { return _pLeftHeaderView.get(); }
    QVModuleFillView* rightHeader() const { return _pRightHeaderView.get(); }
    ui::View* scroller() const { return _scroller.get(); }

private:
    void layoutList(CurveEditorSide& side)
    {
        const ui::Rect b = side.bounds();
        const double strip = QVCurveEditorModule::kMarkerStripHeight;
        // The toolbar's segments at the right end of the row, the audio
        // pop-up left of them.
        double controlsWidth = 0;
        for (int i = 0; i < _controls->segmentCount(); ++i)
            controlsWidth += _controls->widthForSegment(i);
        // In a side 300 wide with 100 of segments the controls start at 196 and the pop-up gets
        // its full 160. At 120 wide they start at 16 and the pop-up shrinks to 4. The pop-up
        // starts at 4, so subtracting 12 leaves a gap of at least 8 between them; in a very narrow
        // side its width stops at 0.
        const double controlsX = std::max(4.0, b.width() - 4 - controlsWidth);
        _pLeftHeaderView->setFrame(ui::Rect(0, 0, b.width(), strip));
        _controls->setFrame(ui::Rect(controlsX, 0, controlsWidth, strip));
        _audio->setFrame(ui::Rect(4, 0, std::clamp(controlsX - 12, 0.0, 160.0), strip));
        _list->setFrame(ui::Rect(0, strip, b.width(), std::max(0.0, b.height() - strip)));
    }
    void layoutCurves(CurveEditorSide& side)
    {
        const ui::Rect b = side.bounds();
        const double strip = QVCurveEditorModule::kMarkerStripHeight;
        // The scroll bar column is taken off the width of the markers, the ruler and the curves
        // alike, so the three share one time scale. The header box alone spans the full width.
        const double w = std::max(0.0, b.width() - QVTimelineModule::kScrollerWidth);
        _pRightHeaderView->setFrame(ui::Rect(0, 0, b.width(), strip));
        _markers->setFrame(ui::Rect(0, 0, w, strip));
        double top = strip;
        // The ruler takes its row only while shown; otherwise the curves move up to the marker
        // strip.
        if (!_axis->isHidden()) {
            _axis->setFrame(ui::Rect(0, top, w, QVTimelineModule::kTimeAxisHeight));
            top += QVTimelineModule::kTimeAxisHeight;
        }
        _curves->setFrame(ui::Rect(0, top, w, std::max(0.0, b.height() - top)));
        _scroller->setFrame(ui::Rect(w, strip, b.width() - w, std::max(0.0, b.height() - strip)));
        // The strip works out its scale from the width of the curves, so it is told only after
        // their frame has been set.
        _markers->timeDisplayRangeModified();
    }

    // Held by reference and called from layout(), so the module has to outlive the pane.
    QVCurveEditorModule& _module;
    std::shared_ptr<QVCurveEditorChannelList> _list;
    std::shared_ptr<QVTimingMarkers> _markers;
    std::shared_ptr<QVYtCurveEditorView> _curves;
    std::shared_ptr<WGPopUpButton> _audio;
    std::shared_ptr<WGSegmentedControl> _controls;
    std::shared_ptr<QVTimeAxis> _axis;
    std::shared_ptr<QVProScroller> _scroller;
    std::shared_ptr<QVTimingVerticalSplitView> _split;
    /// The header boxes behind the top row of each side (the audio pop-up
    /// and the toolbar; the marker strip).
    std::shared_ptr<QVModuleFillView> _pLeftHeaderView = std::make_shared<QVModuleFillView>(kTimelineShownHeader);
    std::shared_ptr<QVModuleFillView> _pRightHeaderView = std::make_shared<QVModuleFillView>(kTimelineShownHeader);
    std::shared_ptr<CurveEditorSide> _left;
    std::shared_ptr<CurveEditorSide> _right;
};

} // namespace

QVCurveEditorModule::QVCurveEditorModule()
    : QVProViewModule("QVCurveEditor", QVLocalizedString("Curve Editor Title").toUTF8()), _delegate(std::make_unique<QVYtCurveEditorAppDelegate>()),
      _pCurveEditor(std::make_unique<QVYtCurveEditorCtrl>(_delegate.get()))
{
    // Small curve editors made from now on answer for their channel's document.
    QVYtMiniCurveEditorCtrl::install();
    installCurveSetSaving();
    gModules.push_back(this);
    // Starting hidden turns on the queueing of notifications, so flags that arrive before the
    // first show are held and not lost.
    hide(nullptr);
}

QVCurveEditorModule::~QVCurveEditorModule()
{
    // Taken off the list first, as the saving hook calls into every module it compares there.
    std::erase(gModules, this);
    // The lookup is withdrawn only if it answers with this module; another window's editor keeps
    // its place.
    if (gShownEditor == this) {
        gShownEditor = nullptr;
        QVSetCurveEditorLookup(nullptr);
    }
    if (_pCurveEditor) {
        // The editor controller drops its view and controls here, while the module's members still
        // exist.
        _pCurveEditor->setView(nullptr);
        _pCurveEditor->setWaveformListButton(nullptr);
        _pCurveEditor->setCurveControls(nullptr);
    }
}

std::shared_ptr<ui::View> QVCurveEditorModule::makeView()
{
    _curveView = std::make_shared<QVYtCurveEditorView>();
    // The strip keeps a plain pointer to the curve view, so the view has to be made first.
    _markers = std::make_shared<CurveMarkerStrip>(_curveView.get());
    _markers->setDrawBackgroundFromSuperclass(false);
    _markers->setDrawMarkers(true);
    _channelList = std::make_shared<QVYtCurveEditorChannelList>();
    _channelList->setCurveView(_curveView.get());
    _channelsList = std::make_unique<QVYtCurveEditorListController>(_channelList.get(), _pCurveEditor.get());
    // Called by hand because the list is built in code and no interface file does it.
    _channelsList->awakeFromNib();
    _pCurveEditor->setView(_curveView.get());
    _curveView->setCanPanVertically(true);
    _curveView->setCanPanHorizontally(true);
    // Needs the curve view and the markers, which are in place by now. _pane is set further down,
    // so on the first build timeAxis() and pSplitView() still answer null during this call.
    attachDocument();
    auto audio = std::make_shared<WGPopUpButton>();
    _pCurveEditor->setWaveformListButton(audio);
    auto controls = std::make_shared<WGSegmentedControl>(4);
    _pCurveEditor->setCurveControls(controls);
    auto pane = std::make_shared<CurveEditorPane>(*this, _channelList, _markers, _curveView, audio, controls);
    // A plain pointer: the returned shared pointer owns the pane. The accessors below cast it back
    // to the pane type, which is known only inside this source.
    _pane = pane.get();
    _pCurveEditor->setOwnerModule(this);
    // Digits typed over the curves with no key selected go to the window's
    // current-frame field, the timeline's.
    _pCurveEditor->setFrameFieldTarget([this](const std::string& typed) {
        // The timeline is looked up each time digits are typed, so one connected after the view
        // was built is found as well.
        QVCurrentFrameField* field = _pTimelineModule ? _pTimelineModule->currentFrameField() : nullptr;
        ui::Window* w = field ? field->window() : nullptr;
        // Focus moves first and the entry starts only if the window granted it; the digits that
        // follow then reach the field directly.
        if (w && w->makeFirstResponder(field))
            field->startEditing(typed);
    });
    _pCurveEditor->setTimingMarkers(_markers.get());
    pane->axis()->setMenu(QVTimeAxis::makeRulerMenu());
    _pCurveEditor->setTimeAxis(pane->axis());
    // Set after the pane is built, which is why layout() checks for a delegate. From now on the
    // controller places the two sides.
    pane->split()->setDelegate(_pCurveEditor.get());
    return pane;
}

WGSplitView* QVCurveEditorModule::pSplitView() const
{
    // Null until makeView has run, as are the ruler, the scroll bar column and the header boxes.
    return _pane ? static_cast<CurveEditorPane*>(_pane)->split() : nullptr;
}

QVTimeAxis* QVCurveEditorModule::timeAxis() const
{
    return _pane ? static_cast<CurveEditorPane*>(_pane)->axis() : nullptr;
}

ui::View* QVCurveEditorModule::curveEditorScrollbarView() const
{
    return _pane ? static_cast<CurveEditorPane*>(_pane)->scroller() : nullptr;
}

void QVCurveEditorModule::didToggleTimeline(bool timelineShown)
{
    const ui::Color header = timelineShown ? kTimelineShownHeader : ui::SystemColor::windowBackgroundColor();
    for (QVModuleFillView* box : {leftHeaderView(), rightHeaderView()})
        if (box)
            box->setFillColor(header);
    // The editor shows its own ruler exactly when the timeline, which has one, is away.
    _pCurveEditor->showHideTimeAxis(!timelineShown);
}

bool QVCurveEditorModule::scrubbing() const { return _pCurveEditor->scrubbing(); }

QVModuleFillView* QVCurveEditorModule::leftHeaderView() const
{
    return _pane ? static_cast<CurveEditorPane*>(_pane)->leftHeader() : nullptr;
}

QVModuleFillView* QVCurveEditorModule::rightHeaderView() const
{
    return _pane ? static_cast<CurveEditorPane*>(_pane)->rightHeader() : nullptr;
}

void QVCurveEditorModule::didToggleCurveEditor()
{
    // The switch is over, so the flag is dropped before the ruler and the divider are matched to
    // the timeline.
    _togglingCurveEditor = false;
    const bool timelineShown = _pTimelineModule && _pTimelineModule->isVisible();
    _pCurveEditor->showHideTimeAxis(!timelineShown);
    // Takes over the timeline's divider so that the channel list is as wide as the layer list and
    // times line up.
    if (timelineShown)
        setDividerPosition(_pTimelineModule->dividerPosition());
}

void QVCurveEditorModule::dividerWasMoved(double position)
{
    // Reports a move outwards: the position is kept and the container, if there is one, is told.
    // setDividerPosition is the opposite direction; it lays out this pane and does not itself tell
    // the container.
    _dividerPosition = position;
    if (auto* container = dynamic_cast<QVTimelineCurveEditorModule*>(supermodule()))
        container->viewWasResized(position);
}

bool QVCurveEditorModule::isEditCommand(const std::string& command)
{
    return command == "copy:" || command == "cut:" || command == "paste:";
}

// Handles the same three commands that isEditCommand accepts, so a new command has to be added to
// both. Any other answers false and leaves the pasteboard alone.
bool QVCurveEditorModule::performEditCommand(const std::string& command)
{
    rt::Pasteboard& board = rt::Pasteboard::general();
    if (command == "copy:")
        _pCurveEditor->copy(board);
    else if (command == "cut:")
        _pCurveEditor->cut(board);
    else if (command == "paste:")
        // The list's rows are channels, never objects: the board's entries
        // go to the selected channels in order.
        _pCurveEditor->paste(board, {});
    else
        return false;
    return true;
}

bool QVCurveEditorModule::validateMenuItem(const std::string& command, ui::MenuItem* item) const
{
    // The controller is always given an item to validate; when the caller has none, a temporary
    // one made from the command is used for the length of the call.
    ui::MenuItem stand(command, command);
    return _pCurveEditor->validateMenuItem(item ? item : &stand, rt::Pasteboard::general());
}

void QVCurveEditorModule::attachDocument()
{
    // Runs from makeView and again each time the module becomes visible, so everything here must
    // bear repeating for the same document. Without a current window document the delegate is
    // given null.
    QVObjCDocument* window = qv_currentDocument();
    _delegate->setDocument(window ? window->getDocument() : nullptr);
    // What the project saved of the view is shown at the next resize (its
    // time range once the editor is on screen).
    _pCurveEditor->beginLoading(isVisible());
    if (_markers)
        _markers->setWindowDocument(window);
    _pCurveEditor->setUp();
    // The user's curve sets the project kept.
    _pCurveEditor->loadDocumentCurveSets();
    // The waveform behind the curves as the project keeps its switch.
    if (_curveView && _pCurveEditor->displayAudioWaveform() != _curveView->showAudio())
        _pCurveEditor->showHideAudio(_pCurveEditor->displayAudioWaveform());
    else
        _pCurveEditor->refreshAudioPopUp();
    // Comes last, so that a connected timeline's range wins over the range the steps above left on
    // the curves.
    followTimeline();
}

void QVCurveEditorModule::followTimeline()
{
    // The curves span the time the timeline shows.
    QVTimingCoordinator* coordinator = _pTimelineModule ? _pTimelineModule->timingCoordinator() : nullptr;
    // The wheel, a pinch and framing move the timeline's time with the curves'.
    _pCurveEditor->setTimingCoordinator(coordinator);
    // A range without length is ignored; the curves then keep the time they show.
    if (_curveView && coordinator && CMTimeGetSeconds(coordinator->getDisplayRange().duration) > 0) {
        const KWTimeRange range = coordinator->getDisplayRange();
        const KWTimeRange shown = _curveView->displayRange();
        // The range is applied only if its start or duration differs, as this runs after every
        // delivered notification. With 0 to 10 s shown and 2 to 12 s on the timeline it is applied
        // once; the next call finds both equal and does nothing.
        if (CMTimeGetSeconds(range.start) != CMTimeGetSeconds(shown.start) ||
            CMTimeGetSeconds(range.duration) != CMTimeGetSeconds(shown.duration))
            _curveView->displayRangeModified(range);
    }
    // The strip takes its range from the curves, so it is refreshed after they have been updated.
    if (_markers)
        _markers->timeDisplayRangeModified();
    if (_channelList)
        _channelList->setNeedsDisplay();
}

void QVCurveEditorModule::curveViewWasResized() { viewDidResize(); }

void QVCurveEditorModule::viewDidResize()
{
    // The timeline's range is put back only when the controller answers true; otherwise the curves
    // keep theirs.
    if (_pCurveEditor->viewDidResizeAndRestore())
        followTimeline();
}

void QVCurveEditorModule::magnifyWithEvent(const ui::Event& e)
{
    // The controller zooms first, and the curves are then matched to whatever range the timeline
    // has afterwards.
    _pCurveEditor->magnifyGestureWithEvent(e, e.magnification);
    followTimeline();
}

void QVCurveEditorModule::rotateWithEvent(const ui::Event& e) { _pCurveEditor->rotateWithEvent(e); }

void QVCurveEditorModule::setDividerPosition(double position)
{
    // Kept even when there is no pane yet, so a position set early is not lost.
    _dividerPosition = position;
    if (!_pane)
        return;
    auto* pane = static_cast<CurveEditorPane*>(_pane);
    // The earlier value is restored, not simply cleared, so a nested call does not end the mark of
    // the outer one. While the flag is set, the layout counts as coming from another module and
    // not from a drag in this one.
    const bool wasSetting = _externalModuleIsSettingDividerPosition;
    _externalModuleIsSettingDividerPosition = true;
    pane->layout();
    _externalModuleIsSettingDividerPosition = wasSetting;
    pane->split()->setNeedsDisplay();
    if (_channelList)
        _channelList->setNeedsDisplay();
}

void QVCurveEditorModule::moduleViewWasInstalled(WGViewModule& module)
{
    QVProViewModule::moduleViewWasInstalled(module);
    // The call can also concern other modules; only this module's own view sets up queueing and
    // informs the editor.
    if (&module != this)
        return;
    _queueNotifications = !isVisible();
    _pCurveEditor->moduleViewWasInstalled();
}

void QVCurveEditorModule::moduleViewWillBeRemoved(WGViewModule& module)
{
    WGWindowController* controller = windowController();
    // The curves leave the window when this module, its container or the window's root module is
    // removed, so each of the three informs the editor. The window controller may be null. The
    // base class is called afterwards.
    if (&module == this || &module == supermodule() || (controller && &module == controller->rootModule()))
        _pCurveEditor->moduleViewWillBeRemoved();
    QVProViewModule::moduleViewWillBeRemoved(module);
}

void QVCurveEditorModule::moduleDidHide() { _queueNotifications = true; }

void QVCurveEditorModule::moduleDidUnhide()
{
    _queueNotifications = false;
    // Queueing is switched off and the held flags are copied and cleared before notify runs. With
    // queueing still on, notify would only store them again. If the module is not visible after
    // all, notify puts them back in the queue.
    const std::uint32_t held = _queuedNotificationFlags;
    _queuedNotificationFlags = 0;
    if (held) {
        _pCurveEditor->refreshSelectedCurveSet();
        notify(held);
    }
}

void QVCurveEditorModule::notify(std::uint32_t flags)
{
    if (_queueNotifications || !isVisible()) {
        // Flags are merged, not listed: 0x20 followed by 0x8 is held as 0x28 and delivered in one
        // call, so order and repeats are not kept.
        _queuedNotificationFlags |= flags;
        return;
    }
    if (_markers)
        _markers->notify(flags);
    // The controller hears the flags before updateUI brings the curve sets up to date.
    _pCurveEditor->notify(flags);
    // Selection (0x20), scene (0x4) and channel changes bring the sets up to date.
    if (flags & (0x20u | 0x4u | 0x1u | 0x8u | 0x20020u))
        _pCurveEditor->updateUI();
    followTimeline();
    if (_curveView)
        _curveView->setNeedsDisplay();
    QVProViewModule::notify(flags);
}

void QVCurveEditorModule::show(WGViewModule* sender)
{
    QVProViewModule::show(sender);
    // show and unhide both end in didBecomeVisible, as either one can bring the module on screen.
    didBecomeVisible();
}

void QVCurveEditorModule::unhide(WGViewModule* sender)
{
    QVProViewModule::unhide(sender);
    didBecomeVisible();
}

void QVCurveEditorModule::didBecomeVisible()
{
    // Showing a module does not always put it on screen; in that case neither the lookup nor the
    // document is touched.
    if (!isVisible())
        return;
    gShownEditor = this;
    // The lookup reads the global each time it is called, so it stays right when another window's
    // editor is shown later.
    QVSetCurveEditorLookup([]() -> QVCurveEditor* { return gShownEditor ? gShownEditor->curveEditor() : nullptr; });
    // The document is attached before held flags are delivered, so that they refresh the data of
    // the document now current.
    attachDocument();
    moduleDidUnhide();
}

void QVCurveEditorModule::hide(WGViewModule* sender)
{
    QVProViewModule::hide(sender);
    moduleDidHide();
}

void QVCurveEditorModule::showChannelInCurveEditor(QVChannelBase* channel)
{
    // A curve channel, or the curve channels of a folder, join the current
    // set; anything else adds nothing. The editor is told in every case.
    std::vector<QVChannel*> current = _delegate->currentChannels();
    std::vector<QVChannel*> added;
    if (auto* leaf = dynamic_cast<QVChannel*>(channel); leaf && leaf->isSpline() && leaf->getCurve())
        added.push_back(leaf);
    else if (dynamic_cast<QVChannelFolder*>(channel))
        for (QVChannel* c : QVYtCurveEditorAppDelegate::animatableChannelsBelow(channel))
            added.push_back(c);
    // Channels already in the set are not added twice and the order is kept: A, B with B, C added
    // becomes A, B, C.
    for (QVChannel* c : added)
        if (std::find(current.begin(), current.end(), c) == current.end())
            current.push_back(c);
    _delegate->setCurrentChannels(current);
    // Tests what was found, not what was new, so asking for a channel already in the set still
    // brings the current set to the front.
    if (!added.empty())
        selectCurveSetNamed("current");
    _delegate->postNotification(0x8);
}

bool QVCurveEditorModule::appendChannelToCurveSet(QVChannel* channel, QVCurveSet* set)
{
    // A null set answers false without reaching the controller.
    return set && _pCurveEditor->appendChannelToCurveSet(channel, set);
}

bool QVCurveEditorModule::appendFolderToCurveSet(const std::vector<QVChannel*>& channels, QVCurveSet* set)
{
    return set && _pCurveEditor->appendChannelsToCurveSet(channels, set);
}

bool QVCurveEditorModule::selectCurveSetNamed(const std::string& name)
{
    // The four names are fixed keys, so a curve set the user made cannot be selected this way. An
    // unknown name answers false and leaves the selection as it is.
    std::uint32_t id = 0;
    if (name == "all")
        id = QVCurveEditorCtrlBase::kAllSetId;
    else if (name == "animated")
        id = QVCurveEditorCtrlBase::kAnimatedSetId;
    else if (name == "modified")
        id = QVCurveEditorCtrlBase::kModifiedSetId;
    else if (name == "current")
        id = QVCurveEditorCtrlBase::kCurrentSetId;
    else
        return false;
    // The sets may not have been built yet, and looking one up by its ID needs them.
    if (_pCurveEditor->curveSets().empty())
        _pCurveEditor->setUp();
    _pCurveEditor->setSelectedCurveSet(_pCurveEditor->getCurveSetById(id));
    return true;
}
