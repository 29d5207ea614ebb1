#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/UI/QVTimeDurationSwitchCell.h>

#include <ui/Image.h>
#include <widgetry/WGSegmentedControl.h>

class QVToolbarModule;

/// The small switch beside the toolbar's time display: it shows whether the
/// display shows the current time or the project's duration, and a click
/// released over it switches between the two. While the pointer is over it
/// `_mouseIn` is set (its tracking area covers its bounds).
class QV_EXPORT QVTimeDurationSwitchSegmentedControl : public WGSegmentedControl {
public:
    static constexpr const char* kCurrentTimeStateImage = QVTimeDurationSwitchCell::kCurrentTimeStateImage;
    static constexpr const char* kDurationStateImage = QVTimeDurationSwitchCell::kDurationStateImage;

    explicit QVTimeDurationSwitchSegmentedControl(const ui::Rect& frame = ui::Rect());

    QVToolbarModule* toolbarModule() const { return _toolbarModule; }
    /// The switch and its cell show this toolbar's state.
    void setToolbarModule(QVToolbarModule* module);
    bool isMouseIn() const { return _mouseIn; }

    /// The switch's cell (a QVTimeDurationSwitchCell for this class; a
    /// subclass keeps the kit's cell unless it makes its own), or null.
    QVTimeDurationSwitchCell* switchCell();
    /// Its cell loads the two state images; the switch is as large as the
    /// cell (the current-time image), and its tracking area follows.
    void initializeStateImages();
    const ui::Image& currentTimeStateImage();
    const ui::Image& durationStateImage();
    /// The image for the toolbar's state: the current-time image while it
    /// shows the current time (or without a toolbar), else the duration one.
    const ui::Image& stateImage();
    /// Shows the state image as the switch's one segment.
    void updateStateImage();

    void mouseEntered(const ui::Event& e) override;
    void mouseExited(const ui::Event& e) override;
    /// Only redraws: the switch acts when the click is released.
    void mouseDown(const ui::Event& e) override;
    /// Over the switch: the toolbar toggles its time display. Redraws.
    void mouseUp(const ui::Event& e) override;

protected:
    std::shared_ptr<WGSegmentedCell> makeCell() const override;

private:
    bool _mouseIn = false;
    QVToolbarModule* _toolbarModule = nullptr;
    int _trackingTag = 0;
};
