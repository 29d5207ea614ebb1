/*
 * Builds the strip of transport, time, share and timeline controls, forwards their clicks to
 * neighbouring modules and redraws them from the resulting state. makeView creates the controls
 * and runs viewDidLoad to wire them; installed later fills in what depends on the document and
 * starts watching pane visibility. Neighbours are looked up through the window controller at the
 * time of use and may be null. Button updates touch the partner toolbar through its local methods,
 * so they do not bounce back. The time display hangs on one flag, current time or duration, which
 * decides the formatter's mode, its bounds and how an entered value is applied.
 */
#include <Talvex/UI/QVToolbarModule.h>

#include <Talvex/UI/QVTimeDisplaySegmentedScrubber.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVModuleFillView.h>
#include <Talvex/UI/QVProTCSegmentedControl.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVTimeDurationSwitchSegmentedControl.h>
#include <Talvex/UI/QVToolbarSegmentedControl.h>
#include <Talvex/Transcode/QVShareManager.h>

#include <cmtime/CMTimeHelpers.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UserDefaults.h>
#include <ui/Application.h>
#include <ui/Menu.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSegmentedControl.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

/// A timecode on the scene's grid.
WGVideoTimecode timecodeOf(const QVScene& scene, const CMTime& time, bool dropFrame)
{
    // The time is stored as passed, without rounding to a frame; the frame duration travels beside
    // it so that a formatter can work out the frame number.
    WGVideoTimecode t;
    t.time = time;
    t.frameDuration = scene.getFrameDuration();
    t.dropFrame = dropFrame;
    return t;
}

/// The Share button: its menu's items are validated along the responder
/// chain before the menu goes up, so a destination that cannot be used now
/// shows disabled.
class QVToolbarShareControl : public WGSegmentedControl {
public:
    using WGSegmentedControl::WGSegmentedControl;
    void mouseDown(const ui::Event& e) override
    {
        // The menu is looked up at press time, so a menu set after construction is covered. With
        // no menu or no application the press goes straight to the base class.
        if (ui::Menu* menu = menuForSegment(0))
            if (ui::Application* app = ui::Application::shared())
                app->validateMenu(*menu);
        WGSegmentedControl::mouseDown(e);
    }
};

/// A choice in the share menu or its destinations submenu sends the item's
/// command along the responder chain (the document key responder's).
void sendChosenShareItems(ui::Menu& menu)
{
    // A null item means that nothing was chosen, and no command is sent.
    menu.setChooseHandler([](ui::Menu&, ui::MenuItem* item) {
        if (item)
            WGPopUpButton::sendItemCommand(*item);
    });
    // The handler belongs to a single menu object, so the function calls itself for submenus at
    // any depth. It sees the items present now, which is why the menu has to be filled before this
    // call.
    for (const std::shared_ptr<ui::MenuItem>& item : menu.items())
        if (item->submenu())
            sendChosenShareItems(*item->submenu());
}

} // namespace

QVToolbarModule::QVToolbarModule(std::string identifier) : QVProViewModule(std::move(identifier), "Toolbar") {}

// The pane observer's callback captures this object, so it has to be unregistered before the
// object goes away.
QVToolbarModule::~QVToolbarModule() { stopObservingPanes(); }

// The order matters: the controls are created, then added, then _view is set, and only then does
// viewDidLoad run, which dereferences the controls without null checks. The caller receives the
// owning pointer; _view is a plain pointer to the same view.
std::shared_ptr<ui::View> QVToolbarModule::makeView()
{
    auto view = std::make_shared<QVModuleFillView>(ui::Color::rgb(60 / 255.0, 60 / 255.0, 60 / 255.0));
    _timelineControls = std::make_shared<WGSegmentedControl>(3, ui::Rect(8, 3, 72, 24));
    // The transport buttons, side by side in their group.
    _transportControls = std::make_shared<ui::View>(ui::Rect(96, 3, 5 * 26, 24));
    // Slots are 26 points apart and buttons 24 wide, leaving 2 points between them: start at 0,
    // play at 26, loop at 52, mute at 78, record at 104. The group's width of 5 * 26 = 130 matches
    // this, so another button needs a wider group.
    int slot = 0;
    for (std::shared_ptr<WGSegmentedControl>* control :
         {&_startControl, &_playControl, &_loopControl, &_muteControl, &_recordControl}) {
        const ui::Rect frame(26.0 * slot++, 0, 24, 24);
        // A double click on the record button opens the recording options.
        *control = control == &_recordControl ? std::make_shared<QVProTCSegmentedControl>(1, frame)
                                              : std::make_shared<WGSegmentedControl>(1, frame);
        _transportControls->addSubview(*control);
    }
    // The x positions from here to the time display's menu button set only the spacing inside the
    // group. layoutControls later shifts the whole group by one offset and keeps these distances.
    _currentTimeDurationSwitch = std::make_shared<QVTimeDurationSwitchSegmentedControl>(ui::Rect(242, 7, 16, 16));
    _timeScrubber = std::make_shared<QVTimeDisplaySegmentedScrubber>(ui::Rect(264, 1, 140, 28));
    _timeScrubber->segment(0).width = 140;
    // The time display's menu button: a plain control, so a press anywhere
    // on it opens the menu and it keeps its own width.
    _timeDisplaySwitch = std::make_shared<WGSegmentedControl>(1, ui::Rect(406, 5, 24, 20));
    _shareControl = std::make_shared<QVToolbarShareControl>(1, ui::Rect(0, 3, kShareWidth, 24));
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             _timelineControls, _transportControls, _currentTimeDurationSwitch, _timeScrubber, _timeDisplaySwitch,
             _shareControl})
        view->addSubview(v);
    _view = view.get();
    view->layout = [this] { layoutControls(); };
    viewDidLoad();
    return view;
}

// May be called repeatedly and from either side. If the view or the canvas does not exist yet it
// does nothing, and a later call completes the work. The secondary toolbar does not take the
// tools.
void QVToolbarModule::installToolControls()
{
    QVCanvasModule* canvas = qv_canvasModule();
    if (!_view || !canvas || isSecondaryToolbar())
        return;
    // The canvas keeps the tools; its two controls are shown here, at the
    // left end of the strip.
    for (const std::shared_ptr<QVToolbarSegmentedControl>& control : canvas->toolControls()) {
        // A control that already sits in this strip is left alone, which makes a second call
        // harmless.
        if (!control || control->superview() == _view)
            continue;
        // The control leaves its former parent before it joins this one. The canvas's shared
        // pointer keeps it alive while it has no parent.
        if (control->superview())
            control->removeFromSuperview();
        _view->addSubview(control);
    }
    layoutControls();
}

// Places things in order of dependence: tools from the left, timeline buttons from the right,
// Share beside them, and last the middle group in what remains. Sizes are kept; only positions
// change, apart from the tools, which are also centred vertically.
void QVToolbarModule::layoutControls()
{
    if (!_view)
        return;
    const double w = _view->frame().width();
    double x = 8;
    // The tools at the left.
    if (QVCanvasModule* canvas = qv_canvasModule(); canvas && !isSecondaryToolbar())
        for (QVToolbarSegmentedControl* control : {canvas->viewToolControl(), canvas->shapeToolControl()})
            if (control && control->superview() == _view) {
                // x moves on only past tools that are shown in this strip, so it ends at the first
                // free position: 8 when there are none.
                const ui::Size size = control->frame().size;
                control->setFrame(ui::Rect(x, std::floor((kHeight - size.height) / 2), size.width, size.height));
                x += size.width + kToolGap;
            }
    // The timeline buttons at the right end, the transport and the time
    // display in the middle (beside the tools when the strip is narrow).
    const ui::Rect timeline = _timelineControls->frame();
    const ui::Rect share = _shareControl->frame();
    // The timeline buttons end 8 points from the right edge, but do not move so far left that
    // Share would cover the tools. With no tools and a width of 1000: max(8 + 64 + 10, 1000 - 8 -
    // 72) = 920, which puts Share at 920 - 10 - 64 = 846.
    const double timelineX = std::max(x + share.width() + kToolGap, w - 8 - timeline.width());
    _timelineControls->setFrame(ui::Rect(timelineX, timeline.minY(), timeline.width(), timeline.height()));
    // Share just left of the timeline buttons.
    const double shareX = timelineX - kToolGap - share.width();
    _shareControl->setFrame(ui::Rect(shareX, share.minY(), share.width(), share.height()));
    // The group runs from the transport buttons to the right edge of the time display's menu
    // button, with the initial frames 430 - 96 = 334 points.
    const double groupLeft = _transportControls->frame().minX();
    const double groupWidth = _timeDisplaySwitch->frame().maxX() - groupLeft;
    // The group is centred in the strip, pushed left if it would reach Share, and held right of
    // the tools, which win if both limits clash. With no tools, width 1000 gives min(333, 502) =
    // 333; width 540 gives min(103, 42) = 42.
    const double centred = std::floor((w - groupWidth) / 2);
    const double start =
        std::max(x, std::min(centred, shareX - kToolGap - groupWidth));
    // The shift is measured from the group's present place, so a second pass at the same width
    // yields 0 and nothing drifts.
    const double dx = start - groupLeft;
    for (ui::View* v : std::initializer_list<ui::View*>{_transportControls.get(), _currentTimeDurationSwitch.get(),
                                                        _timeScrubber.get(), _timeDisplaySwitch.get()}) {
        const ui::Rect f = v->frame();
        v->setFrame(ui::Rect(f.minX() + dx, f.minY(), f.width(), f.height()));
    }
}

// Wires images, tooltips and actions, and gives the time display its first value when a scene is
// already there. Without a document that part is skipped and installed supplies the value later.
void QVToolbarModule::viewDidLoad()
{
    _qv_viewOrderedBelow = true;
    const auto button = [this](WGSegmentedControl& control, const char* image, const char* tip) {
        // setSegmentImage replaces the image and sets its template flag, so the flag already on
        // the segment is read first and passed through. The loop button relies on this: it is
        // marked as a template before this helper runs.
        setSegmentImage(control, 0, image, control.segment(0).image.isTemplate());
        WGSegmentedControl::Segment& s = control.segment(0);
        s.imageScaling = 0;
        if (tip)
            s.toolTip = QVLocalizedUTF8(tip);
        control.setBordered(false);
    };
    button(*_muteControl, _muteButtonImages[0], "Toolbar Mute tooltip");
    _muteControl->setAction([this](WGSegmentedControl& c) { mute(&c); });
    // Replaces the image at index 0 set just above with the one that fits the master track, if
    // there is a track by now.
    updateMuteButton();
    _loopControl->segment(0).image.setTemplate(true);
    button(*_loopControl, "M_TransportControls_Loop", "Toolbar Loop tooltip");
    _loopControl->setAction([this](WGSegmentedControl& c) { loop(&c); });
    updateLoopButton();
    button(*_recordControl, _recordButtonImages[0], "Toolbar Record tooltip");
    _recordControl->setAction([this](WGSegmentedControl& c) { record(&c); });
    button(*_startControl, "M_TransportControls_GoToStart", "Toolbar Go To Start tooltip");
    _startControl->setAction([this](WGSegmentedControl& c) {
        // A momentary button: it never stays pressed.
        c.setSelected(false, 0);
        goToStartControlAction(&c);
    });
    button(*_playControl, _playButtonImages[0], "Toolbar Play tooltip");
    _playControl->setAction([this](WGSegmentedControl& c) { playPause(&c, c.actionModifierFlags()); });

    const char* images[] = {"M_Toolbar_VideoTimeline", "M_Toolbar_AudioTimeline", "M_Toolbar_KeyframeEditor"};
    const char* tips[] = {"Toolbar Show Timeline tooltip", "Toolbar Show Audio tooltip",
                          "Toolbar Show Keyframe Editor tooltip"};
    for (int i = 0; i < 3; ++i) {
        setSegmentImage(*_timelineControls, i, images[i]);
        WGSegmentedControl::Segment& s = _timelineControls->segment(i);
        s.imageScaling = 0;
        s.toolTip = QVLocalizedUTF8(tips[i]);
    }
    _timelineControls->setAction([this](WGSegmentedControl& c) { timelineControls(c); });
    _timelineControls->setBordered(false);

    // The share destinations, as the window toolbar's Share menu lists them.
    _shareMenu = std::make_shared<ui::Menu>(QVLocalizedUTF8("Toolbar Share"));
    // The menu has to be filled before the handlers are attached, because sendChosenShareItems
    // walks the items that exist when it is called.
    QVShareManager::initializeShareSubmenuInToolbarOverflowMenu(*_shareMenu);
    sendChosenShareItems(*_shareMenu);
    {
        WGSegmentedControl::Segment& s = _shareControl->segment(0);
        s.label = QVLocalizedUTF8("Toolbar Share");
        s.width = kShareWidth;
        s.toolTip = QVLocalizedUTF8("Toolbar Share tooltip");
        s.showsMenuIndicator = true;
        _shareControl->setMenu(_shareMenu, 0);
        // A momentary button: the menu is its answer.
        _shareControl->setAction([](WGSegmentedControl& c) { c.setSelected(false, 0); });
    }

    _durationFormatter.setMinimumDigits(6);
    // The toolbar owns the formatter and hands over its address, so later changes of mode, bounds
    // and document are made on this one object.
    _timeScrubber->setFormatter(&_durationFormatter);
    _timeScrubber->setStyle(1);
    _timeScrubber->setSensitivities(10, 1, 0.1);
    _timeScrubber->setAction([this](WGSegmentedControl&) { currentFrameAction(_timeScrubber.get()); });
    if (QVDocument* doc = document(); doc && doc->getScene()) {
        const QVScene& scene = *doc->getScene();
        const WGVideoTimecode now = timecodeOf(scene, scene.getCurrentTime(), scene.getSettings().ntsc);
        _durationFormatter.setDefaultObjectPrototype(now);
        _durationFormatter.setCurrentTimecode(now);
        _timeScrubber->setObjectValue(std::nullopt);
        _timeScrubber->setObjectValue(now);
    }
    _timeScrubber->setScalesTextToFit(false);
    _timeScrubber->setDrawsBackground(false);
    // Set before the menu is updated, since the menu's check marks are read from this flag.
    _isDisplayingCurrentTime = true;
    updateTimeDisplaySwitchMenu();
    // The switch is as large as its current-time image; a click released
    // over it toggles the display.
    _currentTimeDurationSwitch->setToolbarModule(this);
    _currentTimeDurationSwitch->initializeStateImages();
    _currentTimeDurationSwitch->setBordered(false);
    _currentTimeDurationSwitch->segment(0).toolTip = QVLocalizedUTF8("Toolbar Time Duration Switch tooltip");
    _timeScrubber->segment(0).toolTip = QVLocalizedUTF8("Toolbar Time Display tooltip");
    _timeDisplaySwitch->setBordered(false);
    _timeDisplaySwitch->segment(0).toolTip = QVLocalizedUTF8("Toolbar Time Display Menu tooltip");
    // On the second screen only while the timing is there too.
    showTimelineControls(isSecondaryToolbar() == isTimingOnSecondScreen());
}

// Looks the name up in this toolbar's cache and loads the image on a miss. The template flag is
// set anew after each assignment, because assigning the cached image replaces the one that carried
// it; callers that leave the argument out get false.
void QVToolbarModule::setSegmentImage(WGSegmentedControl& control, int index, const char* name, bool isTemplate)
{
    auto found = _images.find(name);
    if (found == _images.end())
        found = _images.emplace(name, KWImageForResource(name)).first;
    WGSegmentedControl::Segment& s = control.segment(index);
    s.imageName = name;
    s.image = found->second;
    s.image.setTemplate(isTemplate);
    control.setNeedsDisplay();
}

// The cast gives null both when there is no controller and when it is of another type, so callers
// have to handle null. The two toolbar lookups below work the same way.
QVCanvasModule* QVToolbarModule::qv_canvasModule() const
{
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    return controller ? controller->mainCanvasModule() : nullptr;
}

QVToolbarModule* QVToolbarModule::qv_toolbarModule() const
{
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    return controller ? controller->mainToolbarModule() : nullptr;
}

QVToolbarModule* QVToolbarModule::qv_secondaryToolbarModule() const
{
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    return controller ? controller->secondaryToolbarModule() : nullptr;
}

// The role is fixed by the identifier given at construction, not by the window the toolbar
// currently sits in.
bool QVToolbarModule::isSecondaryToolbar() const { return identifier() == QVSecondaryToolbarModuleID; }

namespace {

/// The other toolbar of the window (the main one for the second screen's),
/// or null.
QVToolbarModule* partnerOf(const QVToolbarModule& toolbar)
{
    QVToolbarModule* partner =
        toolbar.isSecondaryToolbar() ? toolbar.qv_toolbarModule() : toolbar.qv_secondaryToolbarModule();
    // If the lookup leads back to the same toolbar it counts as having no partner, so a button is
    // not updated twice.
    return partner == &toolbar ? nullptr : partner;
}

} // namespace

void QVToolbarModule::goToStartControlAction(void* sender)
{
    if (QVCanvasModule* canvas = qv_canvasModule())
        canvas->goToStartControlAction(sender);
}

// The branch is chosen from the canvas's state, not from the button's, which the click may already
// have flipped.
void QVToolbarModule::playPause(void* sender, std::uint32_t modifierFlags)
{
    QVCanvasModule* canvas = qv_canvasModule();
    if (!canvas || !_playControl)
        return;
    if (canvas->isPlaying()) {
        _playControl->setSelected(false, 0);
        _recordControl->setEnabled(true, 0);
        canvas->pause(sender);
    } else {
        _playControl->setSelected(true, 0);
        QVDocument* doc = document();
        // Recording stays available during playback only if a scene exists and has flag 0x1 set.
        // With no document or no scene the button is disabled as well.
        if (!doc || !doc->getScene() || !doc->getScene()->testFlag(0x1))
            _recordControl->setEnabled(false, 0);
        if (modifierFlags & kOptionKeyMask)
            canvas->playFromStart(sender);
        else
            canvas->play(sender);
    }
    // The selection made above is provisional. This asks the canvas again, so if playback did not
    // start the button goes back to Play, and the partner follows.
    updatePlayButton();
}

// The canvas acts first; the button is then set from the stored play mode, so it shows the outcome
// instead of the click.
void QVToolbarModule::loop(void* sender)
{
    if (QVCanvasModule* canvas = qv_canvasModule())
        canvas->loopSegmentedControlAction(sender);
    updateLoopButton();
}

void QVToolbarModule::mute(void* sender)
{
    if (QVCanvasModule* canvas = qv_canvasModule())
        canvas->muteSegmentedControlAction(sender);
    updateMuteButton();
}

// The button's look is not touched here. It follows the scene's animate flag whenever
// updateRecordButton runs, for instance from notify.
void QVToolbarModule::record(void* sender)
{
    if (QVCanvasModule* canvas = qv_canvasModule())
        canvas->recordControlAction(sender);
}

// The control has already changed its segments when this runs, so the code looks at the new
// selection and may undo it before the timeline module is told.
void QVToolbarModule::timelineControls(WGSegmentedControl& sender)
{
    const int s = sender.clickedSegment();
    bool none = true;
    // none stays true only if the first three segments are all off, that is, the click switched
    // the last visible pane off.
    for (int i = 0; i < sender.segmentCount() && i < 3; ++i)
        none = none && !sender.isSelectedForSegment(i);
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    QVMainTimingModule* timing = controller ? controller->mainTimingModule() : nullptr;
    bool handle = true;
    if (isSecondaryToolbar()) {
        // The second screen's toolbar falls back to segment 0, the video timeline, and still
        // passes the change on.
        if (none)
            sender.setSelected(true, 0);
    } else if (none && timing && !timing->canBeCollapsed(this)) {
        // When the timing area cannot be collapsed, the clicked segment is switched back on and
        // the timeline module is not called. If only audio was on and is clicked, s is 1, segment
        // 1 is selected again and the usage log records a 1. Without a clicked segment there is
        // nothing to restore.
        if (s < 0)
            return;
        sender.setSelected(true, s);
        handle = false;
    }
    if (handle) {
        if (QVTimelineModule* timeline = controller ? controller->mainTimelineModule() : nullptr)
            timeline->timelineContentsTargetAction(sender);
        if (s < 0)
            return;
    }
    static const char* const labels[] = {"Show Video Timeline", "Show Audio Timeline", "Show Keyframe Editor"};
    if (s >= 0 && s < 3)
        QVMsgTracerLogUIUsage(labels[s], "Timeline", std::to_string(sender.isSelectedForSegment(s) ? 1 : 0).c_str());
}

void QVToolbarModule::updateLoopButton()
{
    if (QVToolbarModule* partner = partnerOf(*this))
        partner->localUpdateLoopButton();
    localUpdateLoopButton();
}

void QVToolbarModule::updatePlayButton()
{
    if (QVToolbarModule* partner = partnerOf(*this))
        partner->localUpdatePlayButton();
    localUpdatePlayButton();
}

// This toolbar's control is handed to the partner, so that both show the same state even when
// there is no master track to read.
void QVToolbarModule::updateMuteButton()
{
    if (!_muteControl)
        return;
    if (QVToolbarModule* partner = partnerOf(*this))
        partner->localUpdateMuteButton(*_muteControl);
    localUpdateMuteButton(*_muteControl);
}

void QVToolbarModule::updateRecordButton()
{
    if (QVToolbarModule* partner = partnerOf(*this))
        partner->localUpdateRecordButton();
    localUpdateRecordButton();
}

// Any play mode other than 0 counts as looping.
void QVToolbarModule::localUpdateLoopButton()
{
    if (_loopControl)
        _loopControl->setSelected(QVPreferenceManager::Instance()->getPlayMode() != 0, 0);
}

void QVToolbarModule::localUpdatePlayButton()
{
    if (!_playControl)
        return;
    QVCanvasModule* canvas = qv_canvasModule();
    // No canvas counts as not playing, which shows the Play image at index 0.
    const bool playing = canvas && canvas->isPlaying();
    _playControl->setSelected(playing, 0);
    setSegmentImage(*_playControl, 0, _playButtonImages[playing ? 1 : 0]);
}

void QVToolbarModule::localUpdateMuteButton(const WGSegmentedControl& control)
{
    if (!_muteControl)
        return;
    // First step: copy the given control. This result stands only when there is no canvas or no
    // master track.
    const bool on = control.isSelectedForSegment(0);
    _muteControl->setSelected(on, 0);
    setSegmentImage(*_muteControl, 0, _muteButtonImages[on ? 1 : 0]);
    QVCanvasModule* canvas = qv_canvasModule();
    if (QVAudioMasterTrack* track = canvas ? canvas->masterAudioTrack() : nullptr) {
        // Second step: the track overrides the copy. The button is selected while sound is
        // audible, so a muted track gives active = false, an unselected segment and the muted
        // image at index 0.
        const bool active = !QVCanvasModule::isMuted(*track);
        _muteControl->setSelected(active, 0);
        setSegmentImage(*_muteControl, 0, _muteButtonImages[active ? 1 : 0]);
        _muteControl->setEnabled(!track->isLocked(), 0);
    }
}

// Without a scene the button keeps its present look.
void QVToolbarModule::localUpdateRecordButton()
{
    QVDocument* doc = document();
    if (!doc || !doc->getScene())
        return;
    setRecordButtonSelectState(doc->getScene()->getSettings().getAnimateFlag());
}

void QVToolbarModule::setRecordButtonSelectState(bool selected)
{
    if (!_recordControl)
        return;
    _recordControl->setSelected(selected, 0);
    // The index runs the other way from the play and mute buttons: the selected image is at 0 and
    // the plain one at 1.
    setSegmentImage(*_recordControl, 0, _recordButtonImages[selected ? 0 : 1]);
}

// Reads visibility from the modules themselves, and a missing module counts as hidden. It
// overwrites the three segments, whatever was clicked before.
void QVToolbarModule::qv_paneVisibilityChanged()
{
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    QVTimelineModule* timeline = controller ? controller->mainTimelineModule() : nullptr;
    QVCurveEditorModule* curves = controller ? controller->mainCurveEditorModule() : nullptr;
    const bool keyframes = curves && curves->isVisible();
    updateTimelineControlsWithTimeline(timeline && timeline->imageTimelineVisible(),
                                       timeline && timeline->audioTimelineVisible(), keyframes);
}

// Pulls the main toolbar's selection into the secondary one. It does nothing on the main toolbar
// or when no separate main toolbar is found.
void QVToolbarModule::setupSecondScreenTimelineControls()
{
    QVToolbarModule* main = qv_toolbarModule();
    if (!isSecondaryToolbar() || !main || main == this || !main->timelineControls())
        return;
    updateTimelineControlsWithControlsFrom(*main->timelineControls());
}

void QVToolbarModule::updateTimelineControlsWithControls(const WGSegmentedControl& control)
{
    // Pushed updates are for the main toolbar; the secondary one copies the main one's state
    // through setupSecondScreenTimelineControls.
    if (isSecondaryToolbar())
        return;
    updateTimelineControlsWithControlsFrom(control);
}

void QVToolbarModule::updateTimelineControlsWithControlsFrom(const WGSegmentedControl& control)
{
    // A control with fewer than three segments is ignored, since segments 0 to 2 are read below.
    if (control.segmentCount() < 3)
        return;
    updateTimelineControlsWithTimeline(control.isSelectedForSegment(0), control.isSelectedForSegment(1),
                                       control.isSelectedForSegment(2));
}

void QVToolbarModule::updateTimelineControlsWithTimeline(bool timeline, bool audio, bool keyframes)
{
    if (!_timelineControls)
        return;
    _timelineControls->setSelected(timeline, 0);
    _timelineControls->setSelected(audio, 1);
    _timelineControls->setSelected(keyframes, 2);
}

void QVToolbarModule::showTimelineControls(bool show)
{
    if (_timelineControls)
        _timelineControls->setHidden(!show);
}

bool QVToolbarModule::isTimingOnSecondScreen() const
{
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    // With no controller or no timing module the answer is true, so code that shows the timeline
    // buttons by this result has them hidden on a main toolbar.
    if (!controller)
        return true;
    QVMainTimingModule* timing = controller->mainTimingModule();
    if (!timing)
        return true;
    WGViewModule* second = controller->secondaryWindowModule();
    return second && second->isAncestorOfModule(timing);
}

// True only while the timing area is visible and, if there is a second window, neither the timing
// area nor this toolbar is in it. Without a timing area it is false.
bool QVToolbarModule::isBackgroundGrabbable() const
{
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    QVMainTimingModule* timing = controller ? controller->mainTimingModule() : nullptr;
    if (!timing)
        return false;
    WGViewModule* second = controller->secondaryWindowModule();
    if (!second)
        return timing->isVisible();
    return !second->isAncestorOfModule(timing) && !second->isAncestorOfModule(this) && timing->isVisible();
}

void QVToolbarModule::toggleTimeDisplay()
{
    if (_isDisplayingCurrentTime)
        showDuration(_currentTimeDurationSwitch.get());
    else
        showCurrentTime(_currentTimeDurationSwitch.get());
}

void QVToolbarModule::showCurrentTime(void* sender)
{
    _isDisplayingCurrentTime = true;
    doDisplaySwitch(sender);
}

void QVToolbarModule::showDuration(void* sender)
{
    _isDisplayingCurrentTime = false;
    doDisplaySwitch(sender);
}

// The preference is stored before the display is rebuilt, so the redraw and the check marks see
// the new format. The posted 0x20 is also one of the bits on which notify refreshes the menu.
void QVToolbarModule::showFrames(void* sender)
{
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    prefs->setDisplayTimecode(false);
    prefs->userDefaults().synchronize();
    prefs->postNotification(0x20);
    doDisplaySwitch(sender);
}

void QVToolbarModule::showTimecode(void* sender)
{
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    prefs->setDisplayTimecode(true);
    prefs->userDefaults().synchronize();
    prefs->postNotification(0x20);
    doDisplaySwitch(sender);
}

// The order is mode, then bounds, then value: the formatter has to know whether it handles a
// position or a length before limits and a new value reach it. Negative values are allowed only
// for the current time. The sender is not used.
void QVToolbarModule::doDisplaySwitch(void*)
{
    _durationFormatter.setIsDuration(!_isDisplayingCurrentTime);
    _durationFormatter.setAllowsNegative(_isDisplayingCurrentTime);
    if (_timeScrubber)
        _timeScrubber->invalidateLayout();
    setTimeScrubberMaxAndMin();
    QVDocument* doc = document();
    if (_isDisplayingCurrentTime) {
        if (doc && doc->getScene()) {
            const QVScene& scene = *doc->getScene();
            // Time is turned into a frame number by division: 2 s at 1/24 s per frame gives 48.
            // The text field method turns it back into a time.
            updateCurrentFrameTextField(CMTimeGetSeconds(scene.getCurrentTime()) /
                                        CMTimeGetSeconds(scene.getFrameDuration()));
        }
    } else {
        updateProjectDurationTextField();
    }
    if (_currentTimeDurationSwitch)
        _currentTimeDurationSwitch->updateStateImage();
    updateTimeDisplaySwitchMenu();
}

void QVToolbarModule::setTimeScrubberMaxAndMin()
{
    QVDocument* doc = document();
    if (!doc || !doc->getScene())
        return;
    const QVScene& scene = *doc->getScene();
    const CMTime fd = scene.getFrameDuration();
    if (_isDisplayingCurrentTime) {
        // Frames count from 0, so the last one is the count minus 1: 10 s at 24 frames per second
        // is 240 frames, with bounds 0 and 239.
        const double frames = CMTimeGetSeconds(scene.getTimeRange().duration) / CMTimeGetSeconds(fd);
        _durationFormatter.setMaximum(timecodeOf(scene, scene.getTimeForFrame(frames - 1), false));
        _durationFormatter.setMinimum(timecodeOf(scene, kCMTimeZero, false));
    } else {
        _durationFormatter.setMaximum(
            timecodeOf(scene, scene.getTimeForFrame(QVSceneSettings::kMaximumSceneDuration), false));
        // A project lasts at least one frame, so the lower bound is the frame duration and not
        // zero.
        _durationFormatter.setMinimum(timecodeOf(scene, fd, false));
    }
}

// Does nothing while the duration is shown, and updateProjectDurationTextField does nothing while
// the current time is shown. Callers can therefore report a change without checking the mode.
void QVToolbarModule::updateCurrentFrameTextField(double frame)
{
    QVDocument* doc = document();
    if (!_isDisplayingCurrentTime || !doc || !doc->getScene() || !_timeScrubber)
        return;
    const QVScene& scene = *doc->getScene();
    const WGVideoTimecode t = timecodeOf(scene, scene.getTimeForFrame(frame), scene.getSettings().ntsc);
    _timeScrubber->setObjectValue(t);
    _durationFormatter.setCurrentTimecode(t);
}

void QVToolbarModule::updateProjectDurationTextField()
{
    QVDocument* doc = document();
    if (_isDisplayingCurrentTime || !doc || !doc->getScene() || !_timeScrubber)
        return;
    const QVScene& scene = *doc->getScene();
    const WGVideoTimecode t = timecodeOf(scene, scene.getTimeRange().duration, scene.getSettings().ntsc);
    _timeScrubber->setObjectValue(t);
    _durationFormatter.setCurrentTimecode(t);
}

void QVToolbarModule::updateTimeDisplaySwitchMenu()
{
    // Built once; later calls only refresh the check marks. The handler compares the command
    // strings by content, so the commands in this table and those in the handler have to stay in
    // step.
    if (!_timeDisplaySwitchMenu) {
        _timeDisplaySwitchMenu = std::make_shared<ui::Menu>();
        const std::pair<const char*, const char*> items[] = {
            {"Toolbar Time Display Menu Show Frames", kShowFramesCommand},
            {"Toolbar Time Display Menu Show Timecode", kShowTimecodeCommand},
            {nullptr, nullptr},
            {"Toolbar Time Display Menu Show Current Time", kShowCurrentTimeCommand},
            {"Toolbar Time Display Menu Show Duration", kShowDurationCommand}};
        for (const auto& [key, command] : items) {
            // A null key stands for a separator between the two pairs of choices.
            if (!key) {
                _timeDisplaySwitchMenu->addItem(ui::MenuItem::separator());
                continue;
            }
            _timeDisplaySwitchMenu->addItem(QVLocalizedUTF8(key), command);
        }
        // A choice in the pop-up goes to the toolbar itself.
        _timeDisplaySwitchMenu->setChooseHandler([this](ui::Menu&, ui::MenuItem* item) {
            if (!item)
                return;
            const std::string& command = item->command();
            if (command == kShowFramesCommand)
                showFrames(item);
            else if (command == kShowTimecodeCommand)
                showTimecode(item);
            else if (command == kShowCurrentTimeCommand)
                showCurrentTime(item);
            else if (command == kShowDurationCommand)
                showDuration(item);
        });
        if (_timeDisplaySwitch) {
            _timeDisplaySwitch->setMenu(_timeDisplaySwitchMenu, 0);
            _timeDisplaySwitch->segment(0).showsMenuIndicator = true;
        }
    }
    const bool timecode = QVPreferenceManager::Instance()->getDisplayTimecode();
    const auto check = [](ui::MenuItem* item, bool on) {
        if (item)
            item->setState(on ? ui::ControlState::on : ui::ControlState::off);
    };
    // The four marks form two independent pairs, frames or timecode and current time or duration,
    // with one item of each pair checked.
    check(_timeDisplaySwitchMenu->itemWithCommand(kShowFramesCommand), !timecode);
    check(_timeDisplaySwitchMenu->itemWithCommand(kShowTimecodeCommand), timecode);
    check(_timeDisplaySwitchMenu->itemWithCommand(kShowCurrentTimeCommand), _isDisplayingCurrentTime);
    check(_timeDisplaySwitchMenu->itemWithCommand(kShowDurationCommand), !_isDisplayingCurrentTime);
}

// Reads the value from the scrubber and not from the sender. What the value means depends on the
// display mode: a position in the first branch, a length after it.
void QVToolbarModule::currentFrameAction(void*)
{
    if (QVCanvasModule* canvas = qv_canvasModule())
        canvas->stopPause();
    QVDocument* doc = document();
    if (!doc || !doc->getScene())
        return;
    QVScene& scene = *doc->getScene();
    const CMTime entered =
        _timeScrubber && _timeScrubber->objectValue() ? _timeScrubber->objectValue()->time : kCMTimeZero;
    if (_isDisplayingCurrentTime) {
        // Entering the time already shown changes nothing and posts no notification.
        if (CMTimeCompare(entered, scene.getCurrentTime()) == 0)
            return;
        scene.setCurrentTime(entered);
        doc->postNotification(0x2);
        return;
    }
    const CMTime fd = scene.getFrameDuration();
    // The length is expressed in frames and multiplied by the frame duration again; f is not
    // rounded. The range keeps its start, so only its end moves.
    const double f = CMTimeGetSeconds(entered) / CMTimeGetSeconds(fd);
    const KWTimeRange oldRange = scene.getTimeRange();
    const CMTime duration = CMTimeMultiplyByFloat64(fd, f);
    scene.setTimeRange(KWTimeRange(oldRange.start, duration));
    const KWTimeRange range = scene.getTimeRange();
    // The comparison uses the start of the last frame, not the end of the range, hence the
    // subtraction of one frame. The range is read back after it was set, so the start is the one
    // the scene now holds.
    const CMTime last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range.start, duration), fd);
    const KWTimeRange play = scene.getPlayRange();
    const CMTime ps = play.start;
    const CMTime pl = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(ps, play.duration), fd);
    // The play range ends after the project: its end is cut and its start kept. With both starts
    // at 0, a new length of 100 frames and a play range of 120, last is frame 99 and pl is 119, so
    // the play range becomes 99 - 0 + 1 = 100 frames. The added frame turns the last frame's start
    // back into a length.
    if (CMTimeCompare(last, pl) < 0) {
        scene.setPlayRange(KWTimeRange(ps, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(last, ps), fd)));
        doc->postNotification(0x3);
    } else if (CMTimeCompare(range.start, ps) > 0) {
        // Here the end fits but the play range starts too early: its start moves up to the
        // project's and its last frame stays.
        scene.setPlayRange(KWTimeRange(range.start, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(pl, range.start), fd)));
        doc->postNotification(0x3);
    }
    // Posted last, when both ranges are set, so that receivers do not see a new duration with the
    // old play range.
    doc->postNotification(0x1000);
}

// Also called for other modules, whose arrival can change which panes are visible. The full setup
// runs only when the toolbar itself was installed; the pane state is read in either case.
void QVToolbarModule::moduleViewWasInstalled(WGViewModule& module)
{
    QVProViewModule::moduleViewWasInstalled(module);
    if (&module == this)
        installed();
    qv_paneVisibilityChanged();
}

// The formatter gets its document and mode before bounds and values are worked out from the scene.
void QVToolbarModule::installed()
{
    _durationFormatter.setDocument(document());
    _durationFormatter.setIsDuration(!_isDisplayingCurrentTime);
    _durationFormatter.setAllowsNegative(_isDisplayingCurrentTime);
    setTimeScrubberMaxAndMin();
    doDisplaySwitch(_timeDisplaySwitch.get());
    // The record button shows the scene's record switch from the start.
    updateRecordButton();
    installToolControls();
    // The id is 0 while nothing is registered, so installing the view again does not add a second
    // observer.
    if (!_paneObserver)
        _paneObserver = rt::NotificationCenter::defaultCenter().addObserver(
            kNtfyPaneVisibilityChanged, nullptr, [this](const rt::Notification&) { qv_paneVisibilityChanged(); });
}

void QVToolbarModule::moduleViewWillBeRemoved(WGViewModule& module)
{
    WGWindowController* controller = windowController();
    // Only the removal of the window's root module triggers the clean-up; removing another module
    // leaves the observer in place. The base class is told last, after the clean-up.
    if (controller && &module == controller->rootModule()) {
        // The window is closing: what the toolbar holds goes with it.
        if (!submodules().empty())
            detachSubmodule(*submodules().front());
        stopObservingPanes();
    }
    QVProViewModule::moduleViewWillBeRemoved(module);
}

// Can be called more than once, as happens when the window closes and the destructor follows.
// Resetting the id to 0 also lets installed register again.
void QVToolbarModule::stopObservingPanes()
{
    if (_paneObserver)
        rt::NotificationCenter::defaultCenter().removeObserver(_paneObserver);
    _paneObserver = 0;
}

// The masks overlap, so the tests are separate and not alternatives. Bit 0x1000 is in all three
// and refreshes everything here, while 0x20 alone reaches only the menu.
void QVToolbarModule::notify(std::uint32_t flags)
{
    QVProViewModule::notify(flags);
    if (flags & kMuteRecordFlags) {
        updateMuteButton();
        updateRecordButton();
    }
    if (flags & kDurationFlags) {
        setTimeScrubberMaxAndMin();
        // Has an effect only while the duration is shown; the current time's text is not refreshed
        // from here.
        updateProjectDurationTextField();
    }
    if (flags & kTimeDisplayMenuFlags)
        updateTimeDisplaySwitchMenu();
}
