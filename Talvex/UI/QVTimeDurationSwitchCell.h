#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Image.h>
#include <widgetry/WGSegmentedControl.h>

class QVToolbarModule;

/// The cell of the toolbar's current-time/duration switch: it keeps the two
/// state images (copied along with the cell) and the toolbar whose state it
/// shows, and is as large as the current-time image.
class QV_EXPORT QVTimeDurationSwitchCell : public WGSegmentedCell {
public:
    static constexpr const char* kCurrentTimeStateImage = "M_Toolbar_DisplayCurrentTime_Normal";
    static constexpr const char* kDurationStateImage = "M_Toolbar_DisplayDuration_Normal";

    std::shared_ptr<WGCell> copy() const override { return std::make_shared<QVTimeDurationSwitchCell>(*this); }

    /// Loads the two state images.
    void initializeStateImages();
    const ui::Image& currentTimeStateImage() const { return _currentTimeStateImage; }
    const ui::Image& durationStateImage() const { return _durationStateImage; }
    /// The current-time image while the toolbar shows the current time (or
    /// without a toolbar), else the duration one.
    const ui::Image& stateImage() const;
    bool showsCurrentTime() const;

    QVToolbarModule* toolbarModule() const { return _toolbarModule; }
    void setToolbarModule(QVToolbarModule* module) { _toolbarModule = module; }

    /// The size of the current-time image.
    ui::Size cellSize() const { return _currentTimeStateImage.size(); }
    ui::Size cellSizeForBounds(const ui::Rect&) const override { return cellSize(); }

private:
    ui::Image _currentTimeStateImage;
    ui::Image _durationStateImage;
    QVToolbarModule* _toolbarModule = nullptr;
};
