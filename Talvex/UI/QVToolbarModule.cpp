#include <Talvex/UI/QVToolbarModule.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVModuleFillView.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarSegmentedControl.h>

#include <cmtime/CMTimeHelpers.h>
#include <runtime/UserDefaults.h>
#include <ui/Menu.h>
#include <widgetry/WGSegmentedControl.h>

namespace {

std::string localized(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

/// A timecode on the scene's grid.
WGVideoTimecode timecodeOf(const QVScene& scene, const CMTime& time, bool dropFrame)
{
    WGVideoTimecode t;
    t.time = time;
    t.frameDuration = scene.getFrameDuration();
    t.dropFrame = dropFrame;
    return t;
}

} // namespace

QVToolbarModule::QVToolbarModule(std::string identifier) : QVProViewModule(std::move(identifier), "Toolbar") {}

QVToolbarModule::~QVToolbarModule() = default;

std::shared_ptr<ui::View> QVToolbarModule::makeView()
{
    auto view = std::make_shared<QVModuleFillView>(ui::Color::rgb(60 / 255.0, 60 / 255.0, 60 / 255.0));
    _timelineControls = std::make_shared<WGSegmentedControl>(3, ui::Rect(8, 3, 72, 24));
    _currentTimeDurationSwitch = std::make_shared<WGSegmentedControl>(1, ui::Rect(200, 5, 20, 20));
    _timeScrubber = std::make_shared<WGSegmentedScrubber>(ui::Rect(224, 1, 140, 28));
    _timeScrubber->segment(0).width = 140;
    _timeDisplaySwitch = std::make_shared<QVToolbarSegmentedControl>(1, ui::Rect(366, 5, 24, 20));
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             _timelineControls, _currentTimeDurationSwitch, _timeScrubber, _timeDisplaySwitch})
        view->addSubview(v);
    viewDidLoad();
    return view;
}

void QVToolbarModule::viewDidLoad()
{
    _qv_viewOrderedBelow = true;
    const char* images[] = {"M_Toolbar_VideoTimeline", "M_Toolbar_AudioTimeline", "M_Toolbar_KeyframeEditor"};
    const char* tips[] = {"Toolbar Show Timeline tooltip", "Toolbar Show Audio tooltip",
                          "Toolbar Show Keyframe Editor tooltip"};
    for (int i = 0; i < 3; ++i) {
        WGSegmentedControl::Segment& s = _timelineControls->segment(i);
        s.imageName = images[i];
        s.imageScaling = 0;
        s.toolTip = localized(tips[i]);
    }
    _timelineControls->setBordered(false);

    _durationFormatter.setMinimumDigits(6);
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
    _isDisplayingCurrentTime = true;
    updateTimeDisplaySwitchMenu();
    _currentTimeDurationSwitch->segment(0).imageName = "M_Toolbar_DisplayCurrentTime_Normal";
    _currentTimeDurationSwitch->setAction([this](WGSegmentedControl&) { toggleTimeDisplay(); });
    _currentTimeDurationSwitch->setBordered(false);
    _timeDisplaySwitch->setBordered(false);
}

QVCanvasModule* QVToolbarModule::canvasModule() const
{
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    return controller ? controller->mainCanvasModule() : nullptr;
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
            updateCurrentFrameTextField(CMTimeGetSeconds(scene.getCurrentTime()) /
                                        CMTimeGetSeconds(scene.getFrameDuration()));
        }
    } else {
        updateProjectDurationTextField();
    }
    if (_currentTimeDurationSwitch) {
        _currentTimeDurationSwitch->segment(0).imageName =
            _isDisplayingCurrentTime ? "M_Toolbar_DisplayCurrentTime_Normal" : "M_Toolbar_DisplayDuration_Normal";
        _currentTimeDurationSwitch->setNeedsDisplay();
    }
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
        const double frames = CMTimeGetSeconds(scene.getTimeRange().duration) / CMTimeGetSeconds(fd);
        _durationFormatter.setMaximum(timecodeOf(scene, scene.getTimeForFrame(frames - 1), false));
        _durationFormatter.setMinimum(timecodeOf(scene, kCMTimeZero, false));
    } else {
        _durationFormatter.setMaximum(
            timecodeOf(scene, scene.getTimeForFrame(QVSceneSettings::kMaximumSceneDuration), false));
        _durationFormatter.setMinimum(timecodeOf(scene, fd, false));
    }
}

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
    if (!_timeDisplaySwitchMenu) {
        _timeDisplaySwitchMenu = std::make_shared<ui::Menu>();
        const std::pair<const char*, const char*> items[] = {
            {"Toolbar Time Display Menu Show Frames", kShowFramesCommand},
            {"Toolbar Time Display Menu Show Timecode", kShowTimecodeCommand},
            {nullptr, nullptr},
            {"Toolbar Time Display Menu Show Current Time", kShowCurrentTimeCommand},
            {"Toolbar Time Display Menu Show Duration", kShowDurationCommand}};
        for (const auto& [key, command] : items) {
            if (!key) {
                _timeDisplaySwitchMenu->addItem(ui::MenuItem::separator());
                continue;
            }
            _timeDisplaySwitchMenu->addItem(localized(key), command);
        }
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
    check(_timeDisplaySwitchMenu->itemWithCommand(kShowFramesCommand), !timecode);
    check(_timeDisplaySwitchMenu->itemWithCommand(kShowTimecodeCommand), timecode);
    check(_timeDisplaySwitchMenu->itemWithCommand(kShowCurrentTimeCommand), _isDisplayingCurrentTime);
    check(_timeDisplaySwitchMenu->itemWithCommand(kShowDurationCommand), !_isDisplayingCurrentTime);
}

void QVToolbarModule::currentFrameAction(void*)
{
    if (QVCanvasModule* canvas = canvasModule())
        canvas->stopPause();
    QVDocument* doc = document();
    if (!doc || !doc->getScene())
        return;
    QVScene& scene = *doc->getScene();
    const CMTime entered =
        _timeScrubber && _timeScrubber->objectValue() ? _timeScrubber->objectValue()->time : kCMTimeZero;
    if (_isDisplayingCurrentTime) {
        if (CMTimeCompare(entered, scene.getCurrentTime()) == 0)
            return;
        scene.setCurrentTime(entered);
        doc->postNotification(0x2);
        return;
    }
    const CMTime fd = scene.getFrameDuration();
    const double f = CMTimeGetSeconds(entered) / CMTimeGetSeconds(fd);
    const KWTimeRange oldRange = scene.getTimeRange();
    const CMTime duration = CMTimeMultiplyByFloat64(fd, f);
    scene.setTimeRange(KWTimeRange(oldRange.start, duration));
    const KWTimeRange range = scene.getTimeRange();
    const CMTime last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range.start, duration), fd);
    const KWTimeRange play = scene.getPlayRange();
    const CMTime ps = play.start;
    const CMTime pl = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(ps, play.duration), fd);
    if (CMTimeCompare(last, pl) < 0) {
        scene.setPlayRange(KWTimeRange(ps, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(last, ps), fd)));
        doc->postNotification(0x3);
    } else if (CMTimeCompare(range.start, ps) > 0) {
        scene.setPlayRange(KWTimeRange(range.start, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(pl, range.start), fd)));
        doc->postNotification(0x3);
    }
    doc->postNotification(0x1000);
}

void QVToolbarModule::moduleViewWasInstalled(WGViewModule& module)
{
    QVProViewModule::moduleViewWasInstalled(module);
    if (&module != this)
        return;
    _durationFormatter.setDocument(document());
    _durationFormatter.setIsDuration(!_isDisplayingCurrentTime);
    _durationFormatter.setAllowsNegative(_isDisplayingCurrentTime);
    setTimeScrubberMaxAndMin();
    doDisplaySwitch(_timeDisplaySwitch.get());
}

void QVToolbarModule::notify(std::uint32_t flags)
{
    QVProViewModule::notify(flags);
    if (flags & kDurationFlags) {
        setTimeScrubberMaxAndMin();
        updateProjectDurationTextField();
    }
    if (flags & kTimeDisplayMenuFlags)
        updateTimeDisplaySwitchMenu();
}
