#pragma once

#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVProViewModule.h>
#include <Talvex/UI/QVYtTimecodeFormatter.h>

#include <cstdint>
#include <memory>

class QVCanvasModule;
class QVToolbarSegmentedControl;
class WGSegmentedControl;
class WGSegmentedScrubber;

namespace ui {
class Menu;
}

/// The strip across the top of the project window: the time display (an
/// editable, scrubbable field showing the current time or the project's
/// duration, as frames or timecode), its switch and menu, and the timeline
/// buttons. 30 points high.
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

    ui::Size viewMinSize() const override { return {540, 30}; }
    ui::Size viewMaxSize() const override { return {2147483647.0, 30}; }

    WGSegmentedScrubber* timeScrubber() const { return _timeScrubber.get(); }
    WGSegmentedControl* timelineControls() const { return _timelineControls.get(); }
    WGSegmentedControl* currentTimeDurationSwitch() const { return _currentTimeDurationSwitch.get(); }
    QVToolbarSegmentedControl* timeDisplaySwitch() const { return _timeDisplaySwitch.get(); }
    QVYtTimecodeFormatter& durationFormatter() { return _durationFormatter; }
    /// The time display menu (built on first use).
    ui::Menu* timeDisplaySwitchMenu() const { return _timeDisplaySwitchMenu.get(); }
    bool isDisplayingCurrentTime() const { return _isDisplayingCurrentTime; }
    bool qv_viewOrderedBelow() const { return _qv_viewOrderedBelow; }
    void setQv_viewOrderedBelow(bool below) { _qv_viewOrderedBelow = below; }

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

    void moduleViewWasInstalled(WGViewModule& module) override;
    void notify(std::uint32_t flags) override;

protected:
    std::shared_ptr<ui::View> makeView() override;

private:
    QVDocument* document() const { return qv_currentQVDocument(); }
    QVCanvasModule* canvasModule() const;
    void viewDidLoad();

    std::shared_ptr<WGSegmentedControl> _timelineControls;
    std::shared_ptr<WGSegmentedControl> _currentTimeDurationSwitch;
    std::shared_ptr<WGSegmentedScrubber> _timeScrubber;
    std::shared_ptr<QVToolbarSegmentedControl> _timeDisplaySwitch;
    QVYtTimecodeFormatter _durationFormatter;
    std::shared_ptr<ui::Menu> _timeDisplaySwitchMenu;
    bool _isDisplayingCurrentTime = true;
    bool _qv_viewOrderedBelow = false;
};
