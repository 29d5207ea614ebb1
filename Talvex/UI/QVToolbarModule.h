#pragma once

#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVProViewModule.h>
#include <Talvex/UI/QVYtTimecodeFormatter.h>

#include <cstdint>

#include <ui/Image.h>
#include <map>
#include <memory>
#include <string>

class QVCanvasModule;
class QVTimeDurationSwitchSegmentedControl;
class QVToolbarSegmentedControl;
class WGSegmentedControl;
class WGSegmentedScrubber;

namespace ui {
class Menu;
}

/// The strip across the top of the project window: the transport buttons
/// (go to start, play/pause, loop, mute, record; the canvas module performs
/// them), the time display (an editable, scrubbable field showing the
/// current time or the project's duration, as frames or timecode), its
/// switch and menu, and the timeline buttons. 30 points high.
///
/// A window may carry a second toolbar ("QVSecondaryToolbar") on its
/// second-screen window; the two keep their buttons in step.
class QV_EXPORT QVToolbarModule : public QVProViewModule {
public:
    /// The notification bits the toolbar answers.
    static constexpr std::uint32_t kMuteRecordFlags = 0x9018;
    static constexpr std::uint32_t kDurationFlags = 0x1000;
    static constexpr std::uint32_t kTimeDisplayMenuFlags = 0x1020;
    /// Menu item commands of the time display menu.
    static constexpr const char* kShowFramesCommand = "showFrames:";
    static constexpr const char* kShowTimecodeCommand = "showTimecode:";
    static constexpr const char* kShowCurrentTimeCommand = "showCurrentTime:";
    static constexpr const char* kShowDurationCommand = "showDuration:";

    explicit QVToolbarModule(std::string identifier = QVToolbarModuleID);
    ~QVToolbarModule() override;
    const char* moduleClassName() const override { return "QVToolbarModule"; }

    ui::Size viewMinSize() const override { return {540, 30}; }
    ui::Size viewMaxSize() const override { return {2147483647.0, 30}; }
    /// The strip has no header bar, takes no keyboard focus for itself and
    /// is not ordered below its neighbours.
    bool wantsHeaderBar() const { return false; }
    bool wantsFirstResponder() const { return false; }
    bool acceptsFirstResponder() const { return false; }
    bool isViewOrderedBelow() const { return false; }

    /// The Option key: playing starts from the play range's start.
    static constexpr std::uint32_t kOptionKeyMask = 0x80000;
    /// The images of the mute, play and record buttons, index 0 then 1.
    static constexpr const char* _muteButtonImages[2] = {"M_TransportControls_AudioMuted",
                                                         "M_TransportControls_AudioActive"};
    static constexpr const char* _playButtonImages[2] = {"M_TransportControls_Play", "M_TransportControls_Pause"};
    static constexpr const char* _recordButtonImages[2] = {"M_TransportControls_Record_Selected",
                                                           "M_TransportControls_Record"};

    WGSegmentedScrubber* timeScrubber() const { return _timeScrubber.get(); }
    WGSegmentedControl* recordControl() const { return _recordControl.get(); }
    WGSegmentedControl* loopControl() const { return _loopControl.get(); }
    WGSegmentedControl* muteControl() const { return _muteControl.get(); }
    WGSegmentedControl* startControl() const { return _startControl.get(); }
    WGSegmentedControl* playControl() const { return _playControl.get(); }
    ui::View* transportControls() const { return _transportControls.get(); }
    WGSegmentedControl* timelineControls() const { return _timelineControls.get(); }
    QVTimeDurationSwitchSegmentedControl* currentTimeDurationSwitch() const { return _currentTimeDurationSwitch.get(); }
    WGSegmentedControl* timeDisplaySwitch() const { return _timeDisplaySwitch.get(); }
    /// The Share button beside the timeline buttons: it pops the share
    /// destinations up (the window toolbar's Share menu).
    WGSegmentedControl* shareControl() const { return _shareControl.get(); }
    /// The menu the Share button shows (built with the button).
    ui::Menu* shareMenu() const { return _shareMenu.get(); }
    /// Width of the Share button.
    static constexpr double kShareWidth = 64;
    QVYtTimecodeFormatter& durationFormatter() { return _durationFormatter; }
    /// The time display menu (built on first use).
    ui::Menu* timeDisplaySwitchMenu() const { return _timeDisplaySwitchMenu.get(); }
    bool isDisplayingCurrentTime() const { return _isDisplayingCurrentTime; }
    bool qv_viewOrderedBelow() const { return _qv_viewOrderedBelow; }
    void setQv_viewOrderedBelow(bool below) { _qv_viewOrderedBelow = below; }

    // Neighbours through the window controller.
    QVCanvasModule* qv_canvasModule() const;
    QVToolbarModule* qv_toolbarModule() const;
    QVToolbarModule* qv_secondaryToolbarModule() const;
    bool isSecondaryToolbar() const;

    // The transport buttons' actions (the sender is passed on).
    void goToStartControlAction(void* sender);
    /// Pauses when the canvas plays, else plays (from the play range's start
    /// with Option held); the record button is off while playing unless the
    /// scene lets the record state change during playback (scene flag 1).
    void playPause(void* sender, std::uint32_t modifierFlags = 0);
    void loop(void* sender);
    void mute(void* sender);
    void record(void* sender);
    /// The three timeline buttons: show or hide the video timeline, the audio
    /// timeline and the keyframe editor; never all three off.
    void timelineControls(WGSegmentedControl& sender);

    // Button states: each update goes to the partner toolbar, then here.
    void updateLoopButton();
    void updatePlayButton();
    void updateMuteButton();
    void updateRecordButton();
    void localUpdateLoopButton();
    void localUpdatePlayButton();
    /// Mirrors `control` (the calling toolbar's mute button), then the
    /// master track: selected while not muted, enabled while not locked.
    void localUpdateMuteButton(const WGSegmentedControl& control);
    void localUpdateRecordButton();
    void setRecordButtonSelectState(bool selected);

    // The timeline buttons mirrored.
    void qv_paneVisibilityChanged();
    void setupSecondScreenTimelineControls();
    void updateTimelineControlsWithControls(const WGSegmentedControl& control);
    void updateTimelineControlsWithTimeline(bool timeline, bool audio, bool keyframes);
    void showTimelineControls(bool show);

    /// Whether the timing area sits on the second-screen window (or there
    /// is none).
    bool isTimingOnSecondScreen() const;
    bool isBackgroundGrabbable() const;

    // The time display.
    void toggleTimeDisplay();
    void showCurrentTime(void* sender);
    void showDuration(void* sender);
    void showFrames(void* sender);
    void showTimecode(void* sender);
    void doDisplaySwitch(void* sender);
    void setTimeScrubberMaxAndMin();
    void updateCurrentFrameTextField(double frame);
    void updateProjectDurationTextField();
    void updateTimeDisplaySwitchMenu();
    /// Applies the time display's value: a new current time, or a new
    /// project duration (cutting the play range to it).
    void currentFrameAction(void* sender);

    /// Shows the canvas's two tool controls (the edit modes, 3D transform
    /// and navigation; the shape, paint, text and mask tools) at the left
    /// end of the main toolbar; the canvas calls it once it has built them,
    /// the toolbar once it is installed.
    void installToolControls();
    /// The strip's height, and the gap between its groups.
    static constexpr double kHeight = 30;
    static constexpr double kToolGap = 10;

    void moduleViewWasInstalled(WGViewModule& module) override;
    void moduleViewWillBeRemoved(WGViewModule& module) override;
    void notify(std::uint32_t flags) override;
    /// Whether the toolbar follows "QVObserver::PaneVisibilityChanged".
    bool isObservingPanes() const { return _paneObserver != 0; }

protected:
    std::shared_ptr<ui::View> makeView() override;

private:
    QVDocument* document() const { return qv_currentQVDocument(); }
    void viewDidLoad();

    void installed();
    /// The tools at the left, the transport and the time display in the
    /// middle, the timeline buttons at the right end.
    void layoutControls();
    /// Shows the named image on a segment (each image read once per toolbar).
    void setSegmentImage(WGSegmentedControl& control, int index, const char* name, bool isTemplate = false);
    void stopObservingPanes();
    void updateTimelineControlsWithControlsFrom(const WGSegmentedControl& control);

    std::shared_ptr<WGSegmentedControl> _recordControl;
    std::shared_ptr<WGSegmentedControl> _loopControl;
    std::shared_ptr<WGSegmentedControl> _muteControl;
    std::shared_ptr<WGSegmentedControl> _startControl;
    std::shared_ptr<WGSegmentedControl> _playControl;
    std::shared_ptr<ui::View> _transportControls;
    std::shared_ptr<WGSegmentedControl> _timelineControls;
    std::shared_ptr<QVTimeDurationSwitchSegmentedControl> _currentTimeDurationSwitch;
    std::shared_ptr<WGSegmentedScrubber> _timeScrubber;
    std::shared_ptr<WGSegmentedControl> _timeDisplaySwitch;
    QVYtTimecodeFormatter _durationFormatter;
    std::shared_ptr<ui::Menu> _timeDisplaySwitchMenu;
    std::shared_ptr<WGSegmentedControl> _shareControl;
    std::shared_ptr<ui::Menu> _shareMenu;
    bool _isDisplayingCurrentTime = true;
    bool _qv_viewOrderedBelow = false;
    std::uint64_t _paneObserver = 0;
    std::map<std::string, ui::Image> _images;
    ui::View* _view = nullptr;
};
