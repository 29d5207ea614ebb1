#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Image.h>
#include <widgetry/WGSegmentedControl.h>

class QVToolbarModule;

/// The small switch beside the toolbar's time display: it shows whether the
/// display shows the current time or the project's duration, and a click
/// released over it switches between the two. While the pointer is over it
/// `_mouseIn` is set (its tracking area covers its bounds).
class QV_EXPORT QVTimeDurationSwitchSegmentedControl : public WGSegmentedControl {
public:
    static constexpr const char* kCurrentTimeStateImage = "M_Toolbar_DisplayCurrentTime_Normal";
    static constexpr const char* kDurationStateImage = "M_Toolbar_DisplayDuration_Normal";

    explicit QVTimeDurationSwitchSegmentedControl(const ui::Rect& frame = ui::Rect());

    QVToolbarModule* toolbarModule() const { return _toolbarModule; }
    void setToolbarModule(QVToolbarModule* module) { _toolbarModule = module; }
    bool isMouseIn() const { return _mouseIn; }

    /// Loads the two state images; the switch is as large as the current-time
    /// one, and its tracking area follows.
    void initializeStateImages();
    const ui::Image& currentTimeStateImage() const { return _currentTimeStateImage; }
    const ui::Image& durationStateImage() const { return _durationStateImage; }
    /// The image for the toolbar's state: the current-time image while it
    /// shows the current time (or without a toolbar), else the duration one.
    const ui::Image& stateImage() const;
    /// Shows the state image as the switch's one segment.
    void updateStateImage();

    void mouseEntered(const ui::Event& e) override;
    void mouseExited(const ui::Event& e) override;
    /// Only redraws: the switch acts when the click is released.
    void mouseDown(const ui::Event& e) override;
    /// Over the switch: the toolbar toggles its time display. Redraws.
    void mouseUp(const ui::Event& e) override;

private:
    bool _mouseIn = false;
    QVToolbarModule* _toolbarModule = nullptr;
    ui::Image _currentTimeStateImage;
    ui::Image _durationStateImage;
    int _trackingTag = 0;
};
