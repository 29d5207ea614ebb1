/*
 * Builds and runs the timeline pane: layer lists on the left, video and audio timelines on the
 * right, with ruler, marker strip and buttons above. Display flags in a QVTimelineState, the
 * document's or a fallback of the module's own, decide which timelines exist; setTimeline() turns
 * them into views through addTimeline() and removeTimeline(), but only once installation has made
 * the QVTimingCoordinator. In the paired arrays slot 0 is video and slot 1 audio. Document changes
 * enter through notify(), which queues them while the module is hidden. Stack divider moves are
 * copied across, keeping a list level with its timeline.
 */
#include <Talvex/UI/QVTimelineModule.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVUtilities.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/RenderEngine/QVNBAudioPrefetchJob.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVCurrentFrameField.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVModuleFillView.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVProScroller.h>
#include <Talvex/UI/QVTimelineContainerView.h>
#include <Talvex/UI/QVTimelineCurveEditorModule.h>
#include <Talvex/UI/QVTimelinePasteSpecialPanel.h>
#include <Talvex/UI/QVTimelineLayerList.h>
#include <Talvex/UI/QVTimelineLayerScroll.h>
#include <Talvex/UI/QVTimelineAudioLayerCoordinator.h>
#include <Talvex/UI/QVTimelineViewAudio.h>
#include <Talvex/UI/QVTimelineViewImage.h>
#include <Talvex/UI/QVTimelineViewMulti.h>
#include <Talvex/UI/QVTimingControlModule.h>
#include <Talvex/UI/QVTimingMarkers.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/QVTimingMarkerColors.h>
#include <Talvex/UI/QVTimingVerticalSplitView.h>
#include <Talvex/UI/QVYtTimingMoveController.h>

#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>
#include <ui/Menu.h>
#include <ui/Window.h>
#include <widgetry/WGCommandsController.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSplitView.h>
#include <widgetry/WGZoomScroller.h>

#include <cmtime/CMTimeHelpers.h>
#include <nimbrel/core/NBRef.h>
#include <pictora/RSNBRenderQueue.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Sets name and picture together so that the two can't disagree, then asks for a redraw, since
// writing into the segment struct does not pass through a setter of the control.
void setButtonImage(WGSegmentedControl& control, int index, const char* name)
{
    WGSegmentedControl::Segment& s = control.segment(index);
    s.imageName = name;
    s.image = KWImageForResource(name);
    s.imageScaling = 0;
    control.setNeedsDisplay();
}

// Makes a borderless control with one segment. The select-any tracking suits on/off buttons; a
// button that performs a one-time action has its tracking mode changed by the caller afterwards.
std::shared_ptr<WGSegmentedControl> oneButton(const char* image, double width = 24)
{
    auto control = std::make_shared<WGSegmentedControl>(1);
    control->setTrackingMode(WGSegmentedControl::kSelectAny);
    control->setBordered(false);
    control->segment(0).width = width;
    setButtonImage(*control, 0, image);
    return control;
}

/// The items of the timelines' context menus, by the titles the main menu
/// gives their commands where it has them; the commands go along the
/// responder chain from the timeline (or layer list) clicked, which answers
/// the edit commands itself and passes the rest on. A null title is a
/// separator.
struct TimelineMenuEntry {
    // Looked up as a localization key, not shown as it stands. Null marks a separator, and command
    // is then not read.
    const char* titleKey;
    const char* command;
};

// Over empty time: what can be put there, the selection, time inserted at
// the range, a project marker.
const TimelineMenuEntry kGutterMenuItems[] = {
    {"Main Menu Paste", "paste:"},
    {"Main Menu Paste Special", "pasteSpecial:"},
    {nullptr, nullptr},
    {"Main Menu Select All", "selectAll:"},
    {"Main Menu Deselect All", "selectNone:"},
    {nullptr, nullptr},
    {"Timeline Menu Insert Time", "insertTime:"},
    {"Main Menu Render Selection", "renderSelectedRange:"},
    {nullptr, nullptr},
    {"Main Menu Add Marker", "createMarker:"},
};

// Over an object's bar: the clipboard, the timeline's own edits, the
// object's switches and grouping; the blend modes follow as a submenu.
const TimelineMenuEntry kObjectMenuItems[] = {
    {"Main Menu Cut", "cut:"},
    {"Main Menu Copy", "copy:"},
    {"Main Menu Paste", "paste:"},
    {"Main Menu Delete", "delete:"},
    {"Timeline Menu Ripple Delete", "rippleDelete:"},
    {"Main Menu Duplicate", "duplicate:"},
    {nullptr, nullptr},
    {"Timeline Menu Split", "splitLayers:"},
    {nullptr, nullptr},
    {"Main Menu Active", "enableObjects:"},
    {"Main Menu Solo", "soloObjects:"},
    {"Main Menu Lock", "lockObjects:"},
    {nullptr, nullptr},
    {"Main Menu Group", "group:"},
    {"Main Menu Ungroup", "ungroup:"},
};

// The audio timeline's empty space.
const TimelineMenuEntry kAudioMenuItems[] = {
    {"Main Menu Paste", "paste:"},
    {nullptr, nullptr},
    {"Main Menu Select All", "selectAll:"},
    {"Main Menu Deselect All", "selectNone:"},
};

// Over a sound's bar: the clipboard and edits, and the switches a track
// has (muting in place of blending).
const TimelineMenuEntry kAudioObjectMenuItems[] = {
    {"Main Menu Cut", "cut:"},
    {"Main Menu Copy", "copy:"},
    {"Main Menu Paste", "paste:"},
    {"Main Menu Delete", "delete:"},
    {"Timeline Menu Ripple Delete", "rippleDelete:"},
    {nullptr, nullptr},
    {"Timeline Menu Split", "splitLayers:"},
    {nullptr, nullptr},
    {"Main Menu Active", "enableObjects:"},
    {"Main Menu Solo", "soloObjects:"},
    {"Main Menu Mute", "muteObjects:"},
    {"Main Menu Lock", "lockObjects:"},
};

// N is deduced from the array itself, so a table needs no count or end marker, but it must be
// passed as an array and not as a pointer. Titles are localized once, while the menu is built.
template <std::size_t N>
std::shared_ptr<ui::Menu> timelineMenu(const TimelineMenuEntry (&entries)[N])
{
    auto menu = std::make_shared<ui::Menu>();
    for (const TimelineMenuEntry& e : entries) {
        if (!e.titleKey)
            menu->addItem(ui::MenuItem::separator());
        else
            menu->addItem(QVLocalizedString(e.titleKey).toUTF8(), e.command);
    }
    return menu;
}

// Gives "1" or "0", the form in which the usage log calls below record a switch.
std::string formatFlag(bool on)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d", on ? 1 : 0);
    return text;
}
} // namespace

// The fallback state is made here so that timelineState() can return a reference even before a
// document has supplied its own.
QVTimelineModule::QVTimelineModule()
    : QVProViewModule("QVTimeline", QVLocalizedString(KWString("Timeline Title")).toUTF8()),
      _ownState(std::make_unique<QVTimelineState>())
{
}

QVTimelineModule::~QVTimelineModule()
{
    // The coordinator is normally gone by now through moduleViewWillBeRemoved(). If it isn't, its
    // delegate is cleared first, so that nothing it does while being destroyed calls back into
    // this half-destroyed module.
    if (_timingCoordinator) {
        _timingCoordinator->setDelegate(nullptr);
        _timingCoordinator.reset();
    }
}

// Don't keep the reference across installing or removing the view: _timelineState is switched
// there, and the reference would go on naming the earlier object.
QVTimelineState& QVTimelineModule::timelineState() const { return _timelineState ? *_timelineState : *_ownState; }

// --- The module's view -----------------------------------------------------

std::shared_ptr<ui::View> QVTimelineModule::makeView()
{
    auto view = std::make_shared<QVTimelineModuleView>();
    // The callback holds a bare this, so the view's layout must not run after the module has been
    // destroyed.
    view->layout = [this] { layoutSubmodules(); };

    _timelineButtonView = std::make_shared<QVModuleFillView>(ui::Color::rgb(51 / 255.0, 51 / 255.0, 51 / 255.0));
    _rightSplitHeader = std::make_shared<QVModuleFillView>(ui::Color::rgb(51 / 255.0, 51 / 255.0, 51 / 255.0));
    view->addSubview(_timelineButtonView);
    view->addSubview(_rightSplitHeader);

    // The button row: layer-list filters, fit, snapping, keyframes.
    _layerListTools = std::make_shared<WGSegmentedControl>(3);
    _layerListTools->setTrackingMode(WGSegmentedControl::kSelectAny);
    _layerListTools->setBordered(false);
    // The order fixes the segment numbers: 0 masks, 1 behaviors, 2 filters.
    // modifierTypesTargetAction() and updateLayerListTools() use the same numbers, so a change
    // here has to be made in both of them.
    const char* filters[3] = {"M_General_ShowMasks", "M_General_ShowBehaviors", "M_General_ShowFilters"};
    for (int i = 0; i < 3; ++i) {
        _layerListTools->segment(i).width = 24;
        setButtonImage(*_layerListTools, i, filters[i]);
    }
    _layerListTools->setAction([this](WGSegmentedControl& c) { modifierTypesTargetAction(c); });
    _resetRangeButton = oneButton("M_Timeline_FitTimelineHorizontally");
    // Fitting the range is an action without an on state, so this button leaves the select-any
    // mode that oneButton() gave it.
    _resetRangeButton->setTrackingMode(WGSegmentedControl::kSelectOne);
    _snappingControl = oneButton("M_Timeline_Snapping");
    _snappingControl->setAction([this](WGSegmentedControl&) { toggleSnapping(); });
    _showKeyframes = oneButton("M_Timeline_ShowTimelineKeyframes");
    _showKeyframes->setAction([this](WGSegmentedControl&) { toggleShowKeyframes(); });
    _resetRangeButton->setAction([this](WGSegmentedControl&) { resetDisplayRangeToProjectDuration(); });
    for (const auto& c : {_layerListTools, _resetRangeButton, _snappingControl, _showKeyframes})
        _timelineButtonView->addSubview(c);
    _currentFrameField = std::make_shared<QVCurrentFrameField>();
    _currentFrameField->setMinimumValue(0);
    _timelineButtonView->addSubview(_currentFrameField);

    // The ruler: scroll by whole pixels, markers drawn, its selections,
    // frame changes and snaps come here.
    _timeAxis = std::make_shared<QVTimeAxis>();
    _timeAxis->setUseScrollRect(true);
    _timeAxis->setDrawMarkers(true);
    _timeAxis->setRangeSelectionTarget(this);
    _timeAxis->setFrameChangedTarget(this);
    _timeAxis->setSnapsDelegate(this);
    _timeAxis->setMenu(QVTimeAxis::makeRulerMenu());
    _timingMarkers = std::make_shared<QVTimingMarkers>();

    // Layer lists | timelines, each side a stack of two.
    auto verticalSplit = std::make_shared<QVTimelineVerticalSplitView>();
    // The split view and the ruler below get bare pointers to this module as controller, target or
    // delegate; they call back into it as the user works.
    verticalSplit->setTimelineController(this);
    _verticalSplit = verticalSplit;
    _leftSplit = std::make_shared<WGSplitView>(ui::Rect(), false);
    _rightSplit = std::make_shared<WGSplitView>(ui::Rect(), false);
    _leftSplit->setDividerStyle(2);
    _rightSplit->setDividerStyle(2);
    _verticalSplit->addSubview(_leftSplit);
    _verticalSplit->addSubview(_rightSplit);
    _verticalSplit->setDelegate(this);
    _leftSplit->setDelegate(this);
    _rightSplit->setDelegate(this);
    // Gives the left column a width before the first layout: layoutSubmodules() reads the column's
    // width from this frame and does not choose one itself.
    _leftSplit->setFrame(ui::Rect(0, 0, kMinimumPaneWidth, 0));
    view->addSubview(_verticalSplit);
    view->addSubview(_timeAxis);
    view->addSubview(_timingMarkers);
    // The project markers' strip: presses on its empty space go to the ruler
    // (after addSubview, which makes the superview the next responder).
    _timingMarkers->setNextResponder(_timeAxis.get());
    // Shows the flags of whatever state is current at this point; moduleViewWasInstalled() repeats
    // the call once the document's state has been taken over.
    updateLayerListTools();
    makeMenus();
    return view;
}

void QVTimelineModule::makeMenus()
{
    // The menus are built once with the view and shared. addTimeline() hands the same objects to a
    // timeline and to its layer list, so both sides open identical menus.
    _menu = timelineMenu(kGutterMenuItems);
    _objectMenu = timelineMenu(kObjectMenuItems);
    // The selection's blend modes, filled in each time the object menu opens.
    _objectBlendMenu = std::make_shared<ui::Menu>(QVLocalizedString("Layer Menu Blend Mode").toUTF8());
    _objectMenu->addItem(ui::MenuItem::separator());
    // The item has no command of its own because it only opens the submenu. The submenu is also
    // kept in _objectBlendMenu, since addTimeline() passes it on separately.
    _objectMenu->addItem(_objectBlendMenu->title(), "").setSubmenu(_objectBlendMenu);
    _audioMenu = timelineMenu(kAudioMenuItems);
    _audioObjectMenu = timelineMenu(kAudioObjectMenuItems);
    // The four menus take the key equivalents of the user's command set;
    // the blend modes have none.
    WGCommandsController& commands = WGCommandsController::sharedController();
    for (const auto& menu : {_menu, _objectMenu, _audioMenu, _audioObjectMenu})
        commands.setMenuDelegateForCommandEditor(menu.get());
}

ui::Menu* QVTimelineModule::gutterMenu(int index) const
{
    // Index 0 is the video timeline and 1 the audio timeline; other values give null.
    return index == 0 ? _menu.get() : index == 1 ? _audioMenu.get() : nullptr;
}

ui::Menu* QVTimelineModule::objectMenu(int index) const
{
    // Numbered as in gutterMenu(), with null for an index that names no timeline.
    return index == 0 ? _objectMenu.get() : index == 1 ? _audioObjectMenu.get() : nullptr;
}

void QVTimelineModule::layoutSubmodules()
{
    // Split view callbacks and divider calls also lead here, so the method has to do nothing while
    // there is no view.
    if (!hasView())
        return;
    const ui::Rect b = view()->bounds();
    // The left split's current width is the master measure: the button row ends there and the
    // header of the right side starts one divider thickness later.
    const double d = _leftSplit->frame().width();
    const double top = kButtonRowHeight;
    _timelineButtonView->setFrame(ui::Rect(0, 0, d, top));
    _rightSplitHeader->setFrame(ui::Rect(d + dividerThickness(), 0, std::max(0.0, b.width() - d - dividerThickness()),
                                         top));
    _currentFrameField->setFrame(ui::Rect(4, 2, 76, top - 4));
    // Buttons start 6 points after the frame field, which ends at 4 + 76 = 80. With segments 24
    // wide, the three filters take 86 to 158, and the single buttons follow at 164, 194 and 224.
    double x = 86;
    for (WGSegmentedControl* c :
         {_layerListTools.get(), _resetRangeButton.get(), _snappingControl.get(), _showKeyframes.get()}) {
        double w = 0;
        for (int i = 0; i < c->segmentCount(); ++i)
            w += c->widthForSegment(i);
        c->setFrame(ui::Rect(x, 1, w, top - 2));
        x += w + 6;
    }
    // The maximum with zero keeps the height from going negative when the module is lower than its
    // button row.
    _verticalSplit->setFrame(ui::Rect(0, top, b.width(), std::max(0.0, b.height() - top)));
    // The ruler lies over the top of the upper timeline, left of its
    // scroller.
    const ui::Rect r = _rightSplit->frame();
    _timeAxis->setFrame(ui::Rect(r.minX(), top, std::max(0.0, r.width() - kScrollerWidth), kTimeAxisHeight));
    // The marker strip lies right above the ruler, as wide as it, at the
    // bottom of the button row.
    const double strip = std::min(top, QVCurveEditorModule::kMarkerStripHeight);
    _timingMarkers->setFrame(ui::Rect(r.minX(), top - strip, std::max(0.0, r.width() - kScrollerWidth), strip));
    // The strip maps times to pixels over its own width, so it is told to work out its positions
    // again after the new frame.
    _timingMarkers->timeDisplayRangeModified();
}

// --- Installing and hiding -------------------------------------------------

bool QVTimelineModule::isSelfOrAbove(const WGViewModule& module) const
{
    // True for this module, its direct supermodule and the window's root module. Removing one of
    // these takes the timeline's view away too, which is why moduleViewWillBeRemoved() asks.
    if (&module == this || &module == supermodule())
        return true;
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    return controller && &module == controller->rootModule();
}

void QVTimelineModule::moduleViewWasInstalled(WGViewModule& module)
{
    // The base class hears about each module; the setup below runs for this module's own view and
    // ignores the rest.
    QVProViewModule::moduleViewWasInstalled(module);
    if (&module != this)
        return;
    // A module installed while hidden starts out holding notifications back, as if moduleDidHide()
    // had been called.
    if (!isVisible())
        _queueNotifications = true;
    QVDocument* document = qv_currentQVDocument();
    // Must exist before the setTimeline() calls below. Without it they would record the flags and
    // build no views.
    _timingCoordinator = std::make_unique<QVTimingCoordinator>(document);
    _timingCoordinator->setDelegate(this);
    _timingCoordinator->setHasPlayRangeGutter(false);
    // From here on the display flags live in the document's state. Without a document the pointer
    // is null and timelineState() falls back to the module's own.
    _timelineState = document ? document->getTimelineState() : nullptr;
    QVTimelineState& state = timelineState();
    _showKeyframes->setSelected(state.getDisplayKeyframes(), 0);
    updateLayerListTools();
    // With both flags off the pane would come up empty, so video is switched on. This state does
    // arise: setVisibilityOfImageTimeline() clears both flags when it hides the module.
    if (!state.getDisplayVideo() && !state.getDisplayAudio())
        state.setDisplayVideo(true);
    // The ruler marks the frames the window's canvas holds in the RAM cache.
    if (auto* controller = dynamic_cast<QVProjectWindowController*>(windowController()))
        if (QVCanvasModule* canvas = controller->mainCanvasModule())
            _timeAxis->setCacheDisplayManager(canvas->cacheDisplayManager());
    // Passing each flag back to the method that stores it looks redundant, but the call builds the
    // missing views to match the flag.
    setTimeline(0, state.getDisplayVideo());
    setTimeline(1, state.getDisplayAudio());
    _timingCoordinator->setCurrentFrameField(_currentFrameField);
    _timingCoordinator->addView(_timeAxis.get());
    _timingMarkers->setWindowDocument(qv_currentDocument());
    _timingCoordinator->addView(_timingMarkers.get());
    // Runs after the field, the ruler and the marker strip have been connected, so that one update
    // reaches all of them.
    _timingCoordinator->update();
    // Tab from the marker strip goes on to the ruler below it.
    _timingMarkers->setNextKeyView(_timeAxis.get());
    _isSnapped = QVPreferenceManager::Instance()->getTimelineSnapping();
    _snappingControl->setSelected(_isSnapped, 0);
    // Goes straight to the coordinator. The module's method of the same name would also log a
    // press of the fit button, which has not happened here.
    _timingCoordinator->resetDisplayRangeToProjectDuration();
}

void QVTimelineModule::moduleViewWillBeRemoved(WGViewModule& module)
{
    // The coordinator doubles as the mark that the teardown is still to be done. If removal is
    // reported for this module and again for one above it, the second call finds no coordinator
    // and goes straight to the base class.
    if (isSelfOrAbove(module) && _timingCoordinator) {
        // The timelines go first, while the coordinator still exists, because removeTimeline()
        // takes their views out of it. The markers and the ruler follow for the same reason, and
        // the coordinator goes last.
        removeTimeline(0);
        removeTimeline(1);
        _timingCoordinator->removeView(_timingMarkers.get());
        _timingMarkers->setWindowDocument(nullptr);
        _timingCoordinator->removeView(_timeAxis.get());
        // The cache manager belongs to the window's canvas, so the ruler must let go of it before
        // the two can be separated.
        _timeAxis->setCacheDisplayManager(nullptr);
        _timingCoordinator->setDelegate(nullptr);
        _timingCoordinator.reset();
        // The snapping preference is written here and not in toggleSnapping(), so a change reaches
        // the preferences when the view is taken away.
        QVPreferenceManager::Instance()->setTimelineSnapping(_isSnapped);
        // Later calls to timelineState() get the module's own state instead of a pointer into a
        // document that may close.
        _timelineState = nullptr;
    }
    QVProViewModule::moduleViewWillBeRemoved(module);
}

void QVTimelineModule::hide(WGViewModule* sender)
{
    QVProViewModule::hide(sender);
    moduleDidHide();
}

void QVTimelineModule::show(WGViewModule* sender)
{
    QVProViewModule::show(sender);
    moduleDidUnhide();
}

void QVTimelineModule::unhide(WGViewModule* sender)
{
    QVProViewModule::unhide(sender);
    moduleDidUnhide();
}

// From now on notify() collects flags instead of passing them on; the views keep what they last
// showed until the module is shown again.
void QVTimelineModule::moduleDidHide() { _queueNotifications = true; }

void QVTimelineModule::moduleDidUnhide() { replayQueuedNotifications(); }

void QVTimelineModule::notify(std::uint32_t flags)
{
    // Held flags are merged with OR, so 0x1 followed by 0x1000 is kept as 0x1001. Repeats collapse
    // into one, and the order and number of the notifications are lost.
    if (_queueNotifications) {
        _queuedNotificationFlags |= flags;
        return;
    }
    // An optional hook that hears delivered flags and not those being queued.
    if (notificationDelivered)
        notificationDelivered(flags);
    // The display flag for audio may have changed with the scene. The check is posted rather than
    // made here, so that with a main loop running no timeline is built or torn down in the middle
    // of this delivery.
    if (flags & kQVNotifySceneChange)
        postFollowAudioLayer();
    if (_timingCoordinator)
        _timingCoordinator->notify(flags);
    if (_timingMarkers)
        _timingMarkers->notify(flags);
    // The layer lists hear the document through the module: once, after the
    // ruler and the markers, and not while the module holds the words back.
    // A list may be taken down under the loop (a word that hides a
    // timeline), so each is held while it hears the word.
    for (std::size_t i = 0; i < 2; ++i)
        if (const std::shared_ptr<QVTimelineLayerCoordinator> list = _layerCoordinators[i])
            list->notify(flags);
    // The current time moved: while the ruler scrubs with Option the sound
    // follows it.
    if (flags & 0x3)
        scrubAudio();
}

bool QVTimelineModule::isNudgeCommand(const std::string& command)
{
    // Includes the up and down names, for which performNudgeCommand() has no movement.
    static const char* const names[] = {"nudgeLeft:",    "nudgeRight:",  "nudgeLeftBig:", "nudgeRightBig:",
                                        "nudgeUp:",      "nudgeDown:",   "nudgeUpBig:",   "nudgeDownBig:"};
    return std::find(std::begin(names), std::end(names), command) != std::end(names);
}

bool QVTimelineModule::performNudgeCommand(const std::string& command)
{
    // The four up and down commands reach the last test, match there and return true without
    // moving anything, so the caller sees them as handled. False means that the command is no
    // nudge at all.
    if (command == "nudgeLeft:")
        nudgeLeft();
    else if (command == "nudgeRight:")
        nudgeRight();
    else if (command == "nudgeLeftBig:")
        nudgeLeftBig();
    else if (command == "nudgeRightBig:")
        nudgeRightBig();
    else if (!isNudgeCommand(command))
        return false;
    return true;
}

void QVTimelineModule::nudgeFrames(int frames)
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    // A negative count moves objects earlier. CMTimeMultiply works in whole numbers on the frame
    // duration's own timescale: at 1/30 s, -10 frames give exactly -10/30 s, with no rounding.
    const CMTime delta = CMTimeMultiply(scene->getFrameDuration(), frames);
    for (const auto& timeline : _timelineViews)
        if (timeline)
            timeline->nudgeBy(delta);
}

void QVTimelineModule::scrubAudio()
{
    // Called from notify() when the time has moved. It starts a scrub, moves a running one, or
    // ends it, depending on whether the ruler asks for sound and whether the mixer is already
    // scrubbing.
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (_timeAxis && _timeAxis->scrubbingAudio() && scene) {
        const CMTime t = scene->getCurrentTime();
        // The mixer is made for the first scrub, so a session without one doesn't pay for it.
        if (!_audioMixer)
            _audioMixer = std::make_unique<QVAudioMixer>(document, 0.0);
        // A scrub in progress is just moved to the new time. Starting it over for each frame
        // change would repeat the prefetch and the setup below.
        if (_audioMixer->isScrubbing()) {
            _audioMixer->resetScrubTime(t);
        } else {
            // The samples around the starting time are requested before the scrub begins, to give
            // the prefetch queue a head start.
            postAudioPrefetchInstruction(t);
            const KWTimeRange play = scene->getPlayRange();
            // The end passed on is the start of the play range's last frame, not the range's end.
            // For a range from 0 to 10 s at 30 frames a second that is 299/30 s.
            const CMTime last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(play.start, play.duration),
                                                       scene->getFrameDuration());
            _audioMixer->scrub(t, last, true, 1, nullptr, 5.0);
        }
    } else if (_audioMixer && _audioMixer->isScrubbing()) {
        _audioMixer->stopScrub(true, true);
    }
}

void QVTimelineModule::postAudioPrefetchInstruction(const CMTime& time)
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    // The time comes in on the frame grid and is converted to the scene's audio sample rate,
    // because the job is given a position in samples' time.
    const CMTime at = QVAudioSampleTimeFromFrameTime(time, static_cast<float>(scene->getSettings().audioSampleRate));
    NBRef<QVNBAudioPrefetchJob> job(new QVNBAudioPrefetchJob(at, scene, 0));
    RSNBRenderQueue::EnqueueUserJob(job.get(), RSNBRenderQueue::_prefetchQueueID);
}

// --- What is shown -----------------------------------------------------------

bool QVTimelineModule::imageTimelineVisible() const { return timelineState().getDisplayVideo() && isVisible(); }

bool QVTimelineModule::audioTimelineVisible() const { return timelineState().getDisplayAudio() && isVisible(); }

void QVTimelineModule::timelineContentsTargetAction(const WGSegmentedControl& control)
{
    // Segments are video, audio and curve editor in that order. A control with fewer than three
    // can't answer all of them and is ignored.
    if (control.segmentCount() < 3)
        return;
    setVisibilityOfImageTimeline(control.isSelectedForSegment(0), control.isSelectedForSegment(1),
                             control.isSelectedForSegment(2));
    // Posted whether or not the change was accepted, since the call above may refuse to hide the
    // last pane. Listeners can then bring their controls back to what is really shown.
    rt::NotificationCenter::defaultCenter().post(kNtfyPaneVisibilityChanged, this);
}

void QVTimelineModule::setVisibilityOfImageTimeline(bool video, bool audio, bool curveEditor)
{
    // The three arguments are the complete wanted state, not changes. Parts that already match are
    // left alone, as toggling them would reverse them.
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    WGViewModule* curves = controller ? controller->mainCurveEditorModule() : nullptr;
    if (controller && curves && curveEditor != curves->isVisible())
        controller->toggleMainTimingModuleWhenTogglingModule(curves);
    QVTimelineState& state = timelineState();
    if (video || audio) {
        // Both old values are read before either is changed. Going from video to audio alone then
        // becomes two steps: setTimeline(0, false) and setTimeline(1, true).
        const bool wasVideo = state.getDisplayVideo(), wasAudio = state.getDisplayAudio();
        if (video != wasVideo)
            setTimeline(0, video);
        if (audio != wasAudio)
            setTimeline(1, audio);
        // The module is shown after its timelines have been set, so it doesn't appear with the
        // former ones.
        if (!isVisible()) {
            if (controller)
                controller->toggleMainTimingModuleWhenTogglingModule(this);
            else
                show(nullptr);
        }
        return;
    }
    QVMainTimingModule* timing = controller ? controller->mainTimingModule() : nullptr;
    // With the curve editor off as well, hiding this module would leave the timing area empty, so
    // the timing module is asked first. A refusal leaves the timeline flags untouched.
    if (!curveEditor && timing && !timing->canBeCollapsed(this))
        return;
    // Must come before the flags are cleared below; saved afterwards, the state would read as if
    // no timeline had been shown.
    if (timing)
        timing->saveViewVisibilityState();
    setTimeline(0, false);
    setTimeline(1, false);
    if (isVisible()) {
        if (controller)
            controller->toggleMainTimingModuleWhenTogglingModule(this);
        else
            hide(nullptr);
    }
}

void QVTimelineModule::setTimeline(int index, bool displayed)
{
    // The flag is stored whether or not views can be built. Before installation that is all that
    // happens, and moduleViewWasInstalled() creates the views from it later.
    QVTimelineState& state = timelineState();
    if (index == 0)
        state.setDisplayVideo(displayed);
    else if (index == 1)
        state.setDisplayAudio(displayed);
    else
        return;
    if (hasView() && _timingCoordinator) {
        // Comparing the flag with the existing view makes repeated calls harmless: asking for a
        // timeline that is already there builds no second one.
        if (displayed && !_timelineViews[index])
            addTimeline(index);
        else if (!displayed && _timelineViews[index])
            removeTimeline(index);
    }
    // Runs on each change, because showing or hiding the video timeline also changes whether the
    // audio timeline is the upper one.
    placeHeaderOnUpperTimeline();
}

void QVTimelineModule::placeHeaderOnUpperTimeline()
{
    // The header and the ruler's place go to the upper timeline shown.
    const bool video = timelineState().getDisplayVideo();
    // The video flag alone decides. With video shown, slot 0 gets the header and slot 1 loses it;
    // with video hidden, the audio timeline takes it over.
    for (int i = 0; i < 2; ++i) {
        const bool upper = i == 0 ? video : !video;
        if (_layerCoordinators[i])
            _layerCoordinators[i]->setContainsHeaderView(upper);
        if (_timelineViews[i])
            _timelineViews[i]->setShowTimeAxis(upper);
    }
    // A separate pass, so that header and ruler space are settled for both timelines before either
    // works out its rectangle.
    for (const auto& coordinator : _layerCoordinators)
        if (coordinator)
            coordinator->updateTimelineRect();
    updateVerticalZoomPopUp();
}

void QVTimelineModule::postFollowAudioLayer()
{
    // At most one check is pending. Several scene changes before the main loop gets to it lead to
    // a single followAudioLayer(), which reads the state as it is by then.
    if (_followAudioLayerPosted || !hasView() || !_timingCoordinator)
        return;
    _followAudioLayerPosted = true;
    // The block may run after the module has been destroyed. It tests this weak pointer before
    // touching a member, and expiry means that the module is gone.
    std::weak_ptr<int> alive = _alive;
    const bool posted = rt::MainLoop::postToMain([this, alive] {
        if (alive.expired())
            return;
        // Cleared before the work, so that a scene change caused by followAudioLayer() can post
        // another check.
        _followAudioLayerPosted = false;
        followAudioLayer();
    });
    if (!posted) {
        // Without a main loop (a tool run): at once.
        _followAudioLayerPosted = false;
        followAudioLayer();
    }
}

void QVTimelineModule::followAudioLayer()
{
    // Also needed at this late point, because the view may have been removed between posting and
    // running. Without a document's state there is nothing to follow.
    if (!hasView() || !_timingCoordinator || !_timelineState)
        return;
    // The state has already changed and the views have not, so this adds or removes the view
    // directly and doesn't write the flag again through setTimeline().
    const bool shown = timelineState().getDisplayAudio();
    if (shown == (_timelineViews[1] != nullptr))
        return;
    if (shown)
        addTimeline(1);
    else
        removeTimeline(1);
    placeHeaderOnUpperTimeline();
}

void QVTimelineModule::addTimeline(int index)
{
    // The video timeline (0) shows pictures, the audio timeline (1) waveforms.
    if (index < 0 || index > 1 || _timelineViews[static_cast<std::size_t>(index)] || !hasView() ||
        !_timingCoordinator)
        return;
    const auto i = static_cast<std::size_t>(index);
    // References into the arrays, so the assignments below fill the module's slots directly. An
    // occupied slot was turned away above.
    std::shared_ptr<QVTimelineViewMulti>& timeline = _timelineViews[i];
    std::shared_ptr<QVTimelineLayerCoordinator>& coordinator = _layerCoordinators[i];
    const ui::Rect rs = _rightSplit->frame();
    // The height is kept at 1 or more, as the right split may not have been laid out yet and could
    // still be empty.
    const double w = rs.width(), h = std::max(1.0, rs.height());
    const ui::Rect viewFrame(0, 0, std::max(0.0, w - kScrollerWidth), h);
    // The video timeline has the blend modes under its object menu; the
    // audio one has its own two menus.
    std::shared_ptr<ui::Menu> gutter = index == 0 ? _menu : _audioMenu;
    std::shared_ptr<ui::Menu> object = index == 0 ? _objectMenu : _audioObjectMenu;
    // Null for audio, because its object menu has no blend submenu.
    std::shared_ptr<ui::Menu> blend = index == 0 ? _objectBlendMenu : nullptr;
    if (index == 0) {
        timeline = std::make_shared<QVTimelineViewImage>(viewFrame);
        timeline->setGutterMenu(gutter, object, blend);
        // The coordinator is given a bare pointer to the timeline, so the timeline has to outlive
        // it. removeTimeline() resets them in that order.
        coordinator = std::make_shared<QVTimelineImageLayerCoordinator>(timeline.get(), this);
    } else {
        timeline = std::make_shared<QVTimelineViewAudio>(viewFrame);
        timeline->setGutterMenu(gutter, object, blend);
        coordinator = std::make_shared<QVTimelineAudioLayerCoordinator>(timeline.get(), this);
    }
    coordinator->setNSDocument(qv_currentDocument());
    // The module passes the document's words on to its layer lists.
    coordinator->setObservesDocument(false);
    appendSubmodule(coordinator);
    const ui::Rect ls = _leftSplit->frame();
    coordinator->view()->setFrame(ui::Rect(0, 0, ls.width(), ls.height()));
    coordinator->installView(*_leftSplit);
    // A bare pointer to a view that the coordinator owns. removeTimeline() sets it to null when
    // the coordinator goes.
    _leftViews[i] = coordinator->view().get();
    coordinator->setContextMenu(gutter, object, blend);
    _leftSplit->adjustSubviews();
    timeline->setWindowDocument(qv_currentDocument());
    timeline->setTimeAxis(_timeAxis.get());
    timeline->setTimelineModule(this);
    // The container spans the pane's full width and holds the scroller and the timeline side by
    // side; the timeline is kScrollerWidth narrower.
    auto container = std::make_shared<QVTimelineContainerView>(ui::Rect(0, 0, w, h));
    _rightViews[i] = container;
    container->setTimelineModule(this);
    _rightSplit->addSubview(container);
    auto scroller = std::make_shared<QVProScroller>(ui::Rect(std::max(0.0, w - kScrollerWidth), 0, kScrollerWidth, h));
    _scrollers[i] = scroller;
    scroller->setEnabled(true);
    scroller->setDoubleValue(0);
    scroller->setKnobProportion(0);
    container->addSubview(scroller);
    container->addSubview(timeline);
    // The video timeline and its list are always the upper ones: one shown
    // again while the audio timeline stays goes back above it.
    if (index == 0 && _rightViews[1]) {
        // Adding a view that is already a subview moves it to the end of the split's order. That
        // puts the audio pane below again, and the same is done on the left to keep both stacks in
        // step.
        _rightSplit->addSubview(_rightViews[1]);
        if (_layerCoordinators[1] && _layerCoordinators[1]->view())
            _leftSplit->addSubview(_layerCoordinators[1]->view());
        _leftSplit->adjustSubviews();
    }
    _rightSplit->adjustSubviews();
    _timingCoordinator->addView(timeline.get());
    // The timeline added last becomes the coordinator's master view; removeTimeline() passes the
    // role to the one that stays.
    _timingCoordinator->setMasterView(timeline.get());
    timeline->setLayerCoordinator(coordinator.get());
    // The scroller stands in the right pane but scrolls the layer list on the left, so it is
    // connected as an external scroller. removeTimeline() has to undo this before the scroller is
    // dropped.
    if (QVTimelineLayerScroll* scroll = coordinator->layerScroll()) {
        scroll->setTimelineLayerCoordinator(coordinator.get());
        scroll->setExternalVerticalScroller(scroller.get());
    }
    // A new layer list starts with its own defaults, so the stored zoom and filter flags are
    // passed to it here. A timeline hidden and shown again comes back as it was.
    const QVTimelineState& state = timelineState();
    coordinator->setZoomValue(index == 0 ? state.getVideoVerticalZoom() : state.getAudioVerticalZoom());
    coordinator->setShowKeyframes(state.getDisplayKeyframes());
    coordinator->setShowMasks(state.getDisplayMasks());
    coordinator->setShowBehaviors(state.getDisplayBehaviors());
    coordinator->setShowEffects(state.getDisplayEffects());
    timeline->setSnapping(_isSnapped);
    _timingCoordinator->updateState();
    // Called after updateState(), so that the timeline lays itself out for the coordinator's
    // current range.
    timeline->timeDisplayRangeModified();
    // The pane's arrival can change the frame that the ruler and the marker strip are placed by.
    layoutSubmodules();
}

void QVTimelineModule::removeTimeline(int index)
{
    // An empty slot is ignored, so the teardown may ask for both timelines without knowing which
    // are shown.
    if (index < 0 || index > 1 || !_timelineViews[static_cast<std::size_t>(index)])
        return;
    const auto i = static_cast<std::size_t>(index);
    QVTimelineViewMulti& timeline = *_timelineViews[i];
    QVTimelineLayerCoordinator& coordinator = *_layerCoordinators[i];
    // Timers stop first, so that none fires into a timeline that is partly taken apart. The lines
    // after it break the bare pointers between timeline, coordinator and scroller while all of
    // them still exist.
    timeline.stopTimers();
    timeline.setLayerCoordinator(nullptr);
    if (QVTimelineLayerScroll* scroll = coordinator.layerScroll())
        scroll->setExternalVerticalScroller(nullptr);
    // The list's view leaves the split before the coordinator is detached, and the coordinator
    // object itself lives until its slot is reset below.
    coordinator.removeView();
    detachSubmodule(coordinator);
    if (_timingCoordinator) {
        _timingCoordinator->removeView(&timeline);
        // 1 - i is the other slot: 1 for video, 0 for audio.
        if (const auto& other = _timelineViews[1 - i])
            _timingCoordinator->setMasterView(other.get());
    }
    _rightViews[i]->removeFromSuperview();
    // The coordinator goes before the timeline it points to. The references taken above are
    // invalid once these resets have run.
    _layerCoordinators[i].reset();
    _leftViews[i] = nullptr;
    _rightViews[i].reset();
    _scrollers[i].reset();
    _timelineViews[i].reset();
    // The timeline that stays, and its list, take the room back.
    _leftSplit->adjustSubviews();
    _rightSplit->adjustSubviews();
}

QVTimelineViewMulti* QVTimelineModule::timelineView(int index) const
{
    // Null for an index other than 0 and 1, and also while that timeline isn't shown.
    return index == 0 || index == 1 ? _timelineViews[static_cast<std::size_t>(index)].get() : nullptr;
}

QVTimelineLayerCoordinator* QVTimelineModule::layerCoordinator(int index) const
{
    return index == 0 || index == 1 ? _layerCoordinators[static_cast<std::size_t>(index)].get() : nullptr;
}

QVTimelineViewMulti* QVTimelineModule::upperTimelineView() const
{
    // Goes by the views that exist, not by the flags; null when neither has been built.
    return _timelineViews[0] ? _timelineViews[0].get() : _timelineViews[1].get();
}

ui::View* QVTimelineModule::getTimelineView() const
{
    // The second subview is the right pane with the stacked timelines; makeView() adds the left
    // one first.
    if (!_verticalSplit || _verticalSplit->subviews().size() < 2)
        return nullptr;
    return _verticalSplit->subviews()[1].get();
}

void QVTimelineModule::setDirtyEntireLayerListView(bool entire)
{
    // Concerns the video list alone; the audio list isn't told.
    if (_layerCoordinators[0])
        if (QVTimelineLayerList* list = _layerCoordinators[0]->layerList())
            list->setDrawEntireFrame(entire);
}

void QVTimelineModule::didToggleTimeline(bool flag)
{
    // Switching on needs no work here. Switching off clears both flags and takes down both
    // timelines.
    if (flag)
        return;
    setTimeline(0, false);
    setTimeline(1, false);
}

void QVTimelineModule::setShowKeyframes(bool on)
{
    // The button is set here as well as the lists, so it also follows when the change comes from
    // somewhere other than a press on it.
    timelineState().setDisplayKeyframes(on);
    for (const auto& coordinator : _layerCoordinators)
        if (coordinator)
            coordinator->setShowKeyframes(on);
    if (_showKeyframes)
        _showKeyframes->setSelected(on, 0);
}

void QVTimelineModule::toggleShowKeyframes()
{
    setShowKeyframes(!isShowingKeyframes());
    // The value is read after the toggle, so the log holds the new setting.
    QVMsgTracerLogUIUsage("Toggle Show Keyframes Button", "Timeline", formatFlag(isShowingKeyframes()).c_str());
}

void QVTimelineModule::modifierTypesTargetAction(const WGSegmentedControl& sender)
{
    if (sender.segmentCount() < 3)
        return;
    // The three flags are read from the sender and stored, and the lists are then set from the
    // state. Lists that are not shown now pick up the same flags in addTimeline().
    QVTimelineState& state = timelineState();
    state.setDisplayBehaviors(sender.isSelectedForSegment(1));
    state.setDisplayEffects(sender.isSelectedForSegment(2));
    state.setDisplayMasks(sender.isSelectedForSegment(0));
    for (const auto& coordinator : _layerCoordinators)
        if (coordinator) {
            coordinator->setShowBehaviors(state.getDisplayBehaviors());
            coordinator->setShowEffects(state.getDisplayEffects());
            coordinator->setShowMasks(state.getDisplayMasks());
        }
    // The sender need not be the button row's own control, so that one is brought in line too.
    updateLayerListTools();
    static const char* const features[3] = {"Show Masks", "Show Behaviors", "Show Effects"};
    // The range test leaves the log alone when no single segment was pressed, while the flags
    // above have still been applied.
    const int s = sender.clickedSegment();
    if (s >= 0 && s < 3)
        QVMsgTracerLogUIUsage(features[s], "Timeline", formatFlag(sender.isSelectedForSegment(s)).c_str());
}

void QVTimelineModule::updateLayerListTools()
{
    // A change of state can arrive before makeView() has made the buttons.
    if (!_layerListTools)
        return;
    const QVTimelineState& state = timelineState();
    _layerListTools->setSelected(state.getDisplayMasks(), 0);
    _layerListTools->setSelected(state.getDisplayBehaviors(), 1);
    _layerListTools->setSelected(state.getDisplayEffects(), 2);
}

// --- Vertical zoom -----------------------------------------------------------

double QVTimelineModule::verticalZoom() const
{
    // A live list is asked first, since its zoom may be newer than the stored one; without a video
    // list the stored value is used.
    return _layerCoordinators[0] ? _layerCoordinators[0]->zoomValue() : timelineState().getVideoVerticalZoom();
}

void QVTimelineModule::updateVerticalZoom(double zoom)
{
    QVTimelineState& state = timelineState();
    // One zoom serves both timelines. Storing it for both lets a hidden timeline come back at the
    // same row height as the other.
    state.setVideoVerticalZoom(zoom);
    state.setAudioVerticalZoom(zoom);
    for (const auto& coordinator : _layerCoordinators)
        if (coordinator)
            coordinator->setZoomValue(zoom);
    updateVerticalZoomPopUp();
}

int QVTimelineModule::verticalZoomPopUpItem(double zoom)
{
    // Items 1 to 4 stand for the fixed factors and 5 for everything else, including the negative
    // value that means no zoom is known. The tolerance of 0.01 absorbs rounding: a zoom 0.005 away
    // from factor 2 still gives item 3 if no earlier factor matches.
    if (zoom < 0)
        return 5;
    for (int i = 0; i < 4; ++i)
        if (std::fabs(zoom - QVTimelineLayerCoordinator::zoomFactor(i)) < 0.01)
            return i + 1;
    return 5;
}

// Besides choosing the item, this copies the lists' live zoom back into the state. The video list
// leads: with both shown, its zoom is stored for audio too.
void QVTimelineModule::updateVerticalZoomPopUp()
{
    QVTimelineState& state = timelineState();
    double z = -1;
    if (_layerCoordinators[0]) {
        z = _layerCoordinators[0]->zoomValue();
        state.setVideoVerticalZoom(z);
        if (_layerCoordinators[1])
            state.setAudioVerticalZoom(z);
    } else if (_layerCoordinators[1]) {
        z = _layerCoordinators[1]->zoomValue();
        state.setAudioVerticalZoom(z);
    } else if (!_timingCoordinator) {
        // Not shown yet: what the state will give the timelines.
        if (state.getDisplayVideo())
            z = state.getVideoVerticalZoom();
        else if (state.getDisplayAudio())
            z = state.getAudioVerticalZoom();
    }
    if (_timingControlModule)
        _timingControlModule->updateVerticalZoomPopUp(static_cast<double>(verticalZoomPopUpItem(z)));
}

// --- Dividers ----------------------------------------------------------------

double QVTimelineModule::dividerThickness() const
{
    // The value 1 stands in until the split view has been made.
    return _verticalSplit ? _verticalSplit->dividerThickness() : 1;
}

double QVTimelineModule::dividerPosition() const
{
    if (!_verticalSplit || _verticalSplit->subviews().size() < 2)
        return kMinimumPaneWidth;
    // The divider lies just before the right pane: with that pane at x 301 and a divider 1 thick,
    // the position is 300.
    return _verticalSplit->subviews()[1]->frame().minX() - dividerThickness();
}

void QVTimelineModule::setDividerPosition(double position)
{
    if (!_verticalSplit)
        view();
    _verticalSplit->setPositionOfDivider(position, 0);
    _leftSplit->setNeedsDisplay();
    _rightSplit->setNeedsDisplay();
    _verticalSplit->setNeedsDisplay();
    layoutSubmodules();
}

void QVTimelineModule::copyVerticalLayoutFrom(const std::array<ui::View*, 2>& from, const std::array<ui::View*, 2>& to)
{
    for (std::size_t i = 0; i < 2; ++i) {
        if (!from[i] || !to[i])
            continue;
        const ui::Rect s = from[i]->frame(), t = to[i]->frame();
        // Only y and height are copied; x and width belong to the column the view is in. Pairs
        // with a missing view are skipped.
        to[i]->setFrame(ui::Rect(t.minX(), s.minY(), t.width(), s.height()));
    }
}

void QVTimelineModule::splitViewWillResizeSubviews(WGSplitView& split)
{
    // The lists and timelines move together: the window shows them once,
    // at its next flush, and never half laid out.
    if (ui::Window* window = split.window())
        window->disableScreenUpdatesUntilFlush();
}

void QVTimelineModule::splitViewResizeSubviewsWithOldSize(WGSplitView& split, ui::Size)
{
    // Only the vertical split has a width dictated from outside. The two stacks, and a vertical
    // split without both panes, share out their room in the usual way.
    if (&split != _verticalSplit.get() || split.subviews().size() < 2) {
        split.adjustSubviews();
        return;
    }
    // While this is set, splitViewDidResizeSubviews() does not report the position to the
    // container. The width is being taken from the timing module here, and reporting it back would
    // send the module's own value round in a circle.
    _externalModuleIsSettingDividerPosition = true;
    const ui::Rect f = split.frame();
    ui::View& left = *split.subviews()[0];
    ui::View& right = *split.subviews()[1];
    const ui::Rect l = left.frame(), r = right.frame();
    double d = l.width();
    // The timing module is looked for two levels up. If it isn't there, the left pane keeps its
    // width and the right one takes up the change.
    if (auto* timing = dynamic_cast<QVMainTimingModule*>(supermodule() ? supermodule()->supermodule() : nullptr))
        d = timing->getSplitViewDividerPosition();
    const double t = split.dividerThickness();
    left.setFrame(ui::Rect(l.minX(), l.minY(), d, f.height()));
    // In a split 1000 wide, starting at 0 with d = 300 and a divider of 1, the right pane starts
    // at 301 and is 699 wide. If the left pane takes more than there is, the right one gets width
    // 0.
    const double x = l.minX() + d + t;
    right.setFrame(ui::Rect(x, r.minY(), std::max(0.0, f.width() - x), f.height()));
    _externalModuleIsSettingDividerPosition = false;
    split.setNeedsDisplay();
}

void QVTimelineModule::splitViewDidResizeSubviews(WGSplitView& split)
{
    if (&split == _verticalSplit.get()) {
        // A move made by the user is passed to the container so that the curve editor's divider
        // can follow; moves that came from outside are not.
        if (!_externalModuleIsSettingDividerPosition)
            if (auto* container = dynamic_cast<QVTimelineCurveEditorModule*>(supermodule()))
                container->viewWasResized(dividerPosition());
        layoutSubmodules();
        return;
    }
    // Gives the first two panes and leaves null where a pane is missing, which
    // copyVerticalLayoutFrom() skips.
    const auto pair = [](const WGSplitView& s) {
        std::array<ui::View*, 2> views{nullptr, nullptr};
        for (std::size_t i = 0; i < 2 && i < s.subviews().size(); ++i)
            views[i] = s.subviews()[i].get();
        return views;
    };
    // With one timeline shown there is no stack divider to keep level. This also covers the moment
    // in addTimeline() when the left side has its second pane and the right side doesn't yet.
    if (_leftSplit->subviews().size() < 2 || _rightSplit->subviews().size() < 2)
        return;
    if (&split == _leftSplit.get()) {
        // The pane that moved is the source and the other side is changed, so dragging either
        // divider moves both. The frames are written directly, without going through the other
        // divider's own movement.
        copyVerticalLayoutFrom(pair(*_leftSplit), pair(*_rightSplit));
        _rightSplit->setNeedsDisplay();
    } else if (&split == _rightSplit.get()) {
        copyVerticalLayoutFrom(pair(*_rightSplit), pair(*_leftSplit));
        _leftSplit->setNeedsDisplay();
    }
}

double QVTimelineModule::splitViewConstrainMinCoordinate(WGSplitView& split, double proposed, int divider)
{
    // Limits are compared in single precision, here and in the method for the maximum.
    const float p = static_cast<float>(proposed);
    if (&split == _verticalSplit.get())
        return divider == 0 ? std::max(static_cast<float>(kMinimumPaneWidth), p) : p;
    // Keeps a stacked pane from being dragged lower than kMinimumStackedHeight, on the list side
    // and the timeline side alike, since the two mirror each other.
    if (&split == _leftSplit.get() || &split == _rightSplit.get())
        return p < static_cast<float>(kMinimumStackedHeight) ? kMinimumStackedHeight : p;
    return proposed;
}

double QVTimelineModule::splitViewConstrainMaxCoordinate(WGSplitView& split, double proposed, int divider)
{
    if (&split == _verticalSplit.get() && divider == 0) {
        const ui::Rect b = split.bounds();
        // Leaves kMinimumPaneWidth for the right pane. With bounds from 0 to 1000 the divider can
        // go no further than 1000 - kMinimumPaneWidth.
        const float limit = static_cast<float>(b.minX() + b.width() - kMinimumPaneWidth);
        return std::min(static_cast<float>(proposed), limit);
    }
    return proposed;
}

// --- Time ----------------------------------------------------------------------

KWTimeRange QVTimelineModule::widenedRange(const KWTimeRange& scene, const CMTime& pad, const CMTime& fd)
{
    // Adds pad on both sides, first at the end and then at the start. A scene starting at 0 and
    // lasting 300 frames, with a pad of 10, has duration 310 after the first step and ends as
    // start -10, duration 320.
    KWTimeRange r = scene;
    // Through the last frame, so the end is carried on the scene's grid.
    r.duration = KW_CMTimeSaferAdd(
        KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(scene.start, scene.duration), fd),
                                                 pad),
                               scene.start),
        fd);
    const CMTime oldStart = r.start;
    // Moving the start alone would shift the end as well, so the duration is computed again from
    // the old end.
    r.start = KW_CMTimeSaferSubtract(oldStart, pad);
    r.duration = KW_CMTimeSaferAdd(
        KW_CMTimeSaferSubtract(KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(oldStart, r.duration), fd), r.start), fd);
    return r;
}

std::optional<KWTimeRange> QVTimelineModule::getTotalRange()
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return std::nullopt;
    // The margin is fixed in pixels and turned into time by the current scale, so it looks the
    // same at each zoom and covers more time when zoomed out. Without a coordinator there is no
    // scale and no margin.
    const CMTime pad = _timingCoordinator
                           ? CMTimeMultiplyByFloat64(_timingCoordinator->getSecondsPerPixel(), kTotalRangeMarginPixels)
                           : kCMTimeZero;
    _totalRange = widenedRange(scene->getTimeRange(), pad, scene->getFrameDuration());
    return _totalRange;
}

void QVTimelineModule::timeDisplayRangeModified()
{
    if (!_timingCoordinator)
        return;
    const KWTimeRange& range = _timingCoordinator->getDisplayRange();
    // Stored as start and end, not as start and duration, and kept in the state so that the
    // visible range stays with the document.
    timelineState().setDisplayRange(range.start, range.getEnd());
}

void QVTimelineModule::timeRangeSelection(const KWTimeRange* range, bool done)
{
    // The ruler's own report of a selection. The range is copied, so the pointer need not stay
    // valid; null means that the selection was cleared. It isn't sent back to the ruler, unlike in
    // setTimeRangeSelection().
    if (range)
        _rangeSelect = *range;
    else
        _rangeSelect.reset();
    for (const auto& timeline : _timelineViews)
        if (timeline)
            timeline->globalTimeRangeSelectionDone(done);
}

void QVTimelineModule::currentFrameChanged()
{
    for (const auto& timeline : _timelineViews)
        if (timeline)
            timeline->currentFrameChanged();
}

void QVTimelineModule::findSnaps(std::vector<QVTimeSnap>& snaps, bool forceAllVisible)
{
    // Passes on to the pointer form, which does the work.
    findSnaps(&snaps, forceAllVisible);
}

void QVTimelineModule::findSnaps(std::vector<QVTimeSnap>* snaps, bool forceAllVisible)
{
    // Targets are appended; what the caller already has in the list stays.
    if (!snaps)
        return;
    // The project markers first: each one's start (drawn only when every
    // target is to be seen), and the last frame of an ordinary marker with a
    // duration (always drawn); then the timelines' own targets.
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    const QVTimeMarkerSet* markers =
        scene && scene->getRootChannel() ? scene->getRootChannel()->getTimeMarkers() : nullptr;
    if (markers) {
        const CMTime fd = scene->getFrameDuration();
        for (const QVTimeMarker& marker : *markers) {
            // In C++ the remainder of a negative number is negative, so 9 is added and the
            // remainder taken again: -1 gives 8 and 10 gives 1. The index is therefore within 0 to
            // 8.
            const std::optional<ui::Color> c = QVTimingMarkerColors::light(((marker.color % 9) + 9) % 9);
            snaps->emplace_back(forceAllVisible ? c : std::nullopt, QVTimeSnap::kPoint, marker.range.start);
            // The snap goes to the marker's last frame and not to the frame after it: a start at
            // frame 10 with 5 frames gives 14. A marker with zero duration has just its start.
            if (marker.type == kQVMarkerStandard && CMTimeCompare(marker.range.duration, kCMTimeZero) > 0)
                snaps->emplace_back(c, QVTimeSnap::kPoint,
                                    KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(marker.range.start, marker.range.duration), fd));
        }
    }
    for (const auto& coordinator : _layerCoordinators)
        if (coordinator)
            coordinator->findSnaps(snaps, forceAllVisible);
}

void QVTimelineModule::clearGlobalTimeRangeSelection()
{
    if (_timeAxis)
        _timeAxis->setRangeSelection(nullptr);
}

std::optional<CMTime> QVTimelineModule::currentTimeShown() const
{
    if (_timeAxis)
        if (const CMTime* dragged = _timeAxis->getDraggingTime())
            return *dragged;
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return std::nullopt;
    return scene->getCurrentTime();
}

bool QVTimelineModule::scrubbing() const { return _timeAxis && _timeAxis->scrubbing(); }

void QVTimelineModule::resetDisplayRangeToggle()
{
    if (_timingCoordinator)
        _timingCoordinator->resetDisplayRangeToggle();
}

void QVTimelineModule::update()
{
    QVProViewModule::update();
    // The coordinator comes before the lists, so that they update against its current range.
    if (_timingCoordinator)
        _timingCoordinator->update();
    for (const auto& coordinator : _layerCoordinators)
        if (coordinator)
            coordinator->update();
}

void QVTimelineModule::resetDisplayRangeToPlayRange()
{
    if (_timingCoordinator)
        _timingCoordinator->resetDisplayRangeToPlayRange();
}

void QVTimelineModule::resetDisplayRangeToProjectDuration()
{
    if (_timingCoordinator)
        _timingCoordinator->resetDisplayRangeToProjectDuration();
    QVMsgTracerLogUIUsage("Reset Display Range Button", "Timeline", "");
}

void QVTimelineModule::magnifyWithEvent(double magnification)
{
    // Half of the gesture's amount is taken off the factor: a magnification of 0.2 lowers it by
    // 0.1, and a negative one raises it.
    if (_timingCoordinator)
        _timingCoordinator->setZoomFactor(_timingCoordinator->getZoomFactor() - 0.5 * magnification);
}

void QVTimelineModule::setHorizontalZoomScroller(std::shared_ptr<WGZoomScroller> scroller)
{
    // Without a coordinator the scroller is dropped, so it has to be set after the view has been
    // installed.
    if (_timingCoordinator)
        _timingCoordinator->setHorizontalZoomScroller(std::move(scroller));
}

void QVTimelineModule::setTimeRangeSelection(const KWTimeRange* range)
{
    // Stored before the ruler and the timelines are told: timeRangeSelectionUpdated() carries no
    // range, so a timeline that wants it must find the new one already in place.
    if (range)
        _rangeSelect = *range;
    else
        _rangeSelect.reset();
    if (_timeAxis)
        _timeAxis->setRangeSelection(range);
    for (const auto& timeline : _timelineViews)
        if (timeline)
            timeline->timeRangeSelectionUpdated();
}

void QVTimelineModule::toggleSnapping()
{
    // Timelines and button are set from the module's flag, so they agree even if the button's own
    // press already changed its look.
    _isSnapped = !_isSnapped;
    for (const auto& timeline : _timelineViews)
        if (timeline)
            timeline->setSnapping(_isSnapped);
    if (_snappingControl)
        _snappingControl->setSelected(_isSnapped, 0);
    QVMsgTracerLogUIUsage("Toggle Snapping Button", "Timeline", formatFlag(_isSnapped).c_str());
}

// --- Typed times ------------------------------------------------------------------------------

bool QVTimelineModule::typeTimeForSelection(const ui::Event& e)
{
    // False hands the key back to the caller and true means it was used up. An empty string
    // becomes a null character, which fails the test; "+12" and "7" pass it, "a" doesn't.
    const char first = e.characters.empty() ? '\0' : e.characters[0];
    if (!(first == '+' || first == '-' || (first >= '0' && first <= '9')))
        return false;
    QVDocument* document = qv_currentQVDocument();
    // With nothing to move a typed digit is still swallowed, whereas an empty selection, tested
    // below, lets it go on.
    if (!document || !document->getScene())
        return true;
    QVScene* scene = document->getScene();
    // Equal iterators mean that nothing is selected.
    if (scene->begin_all_sel() == scene->end_all_sel())
        return false;
    ui::Rect parent;
    // Works out the right pane's rectangle on the screen for placing the entry panel. A frame is
    // given in its superview's coordinates, so the superview converts the corner to the window,
    // and the window's origin is then added. Without a split the rectangle stays empty.
    if (WGSplitView* split = rightSplit()) {
        const ui::Rect frame = split->frame();
        ui::Point corner = frame.origin;
        if (ui::View* super = split->superview())
            corner = super->convertToWindow(corner);
        if (ui::Window* window = split->window()) {
            corner.x += window->frame().origin.x;
            corner.y += window->frame().origin.y;
        }
        parent = ui::Rect(corner.x, corner.y, frame.size.width, frame.size.height);
    }
    double frames = 0;
    bool relative = false;
    // When no time was entered nothing is moved, but the key that opened the panel still counts as
    // used.
    if (!QVYtTimingMoveController::openWithEvent(e, parent, document, &frames, &relative))
        return true;
    // The count is a double, so fractions of a frame are possible. At 1/30 s a frame, a relative
    // 15 moves the selection half a second later, while an absolute 15 moves it to that time.
    const CMTime t = CMTimeMultiplyByFloat64(scene->getFrameDuration(), frames);
    if (relative)
        scene->timeOffsetSelectedObjectsBy(t);
    else
        scene->moveTimeOfSelectedObjectsTo(t);
    // Posted after the objects have moved, so that listeners read the new times.
    document->postNotification(0x1000);
    return true;
}
