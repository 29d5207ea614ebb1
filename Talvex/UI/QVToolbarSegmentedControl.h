#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGSegmentedControl.h>

/// The window tool bar's segmented control: its segments are widened for
/// the control's rounded ends, and may carry a menu, opened by a press on
/// the segment's rightmost 14 points without firing the action; a press
/// elsewhere on the segment acts as on any segmented control.
class QV_EXPORT QVToolbarSegmentedControl : public WGSegmentedControl {
public:
    static constexpr double kMenuZoneWidth = 14;

    using WGSegmentedControl::WGSegmentedControl;

    /// The segment's own width widened for the control's rounded ends
    /// (QVToolbarSegmentedCell): the row, its drawing and its presses use it.
    double widthForSegment(int index) const override;

    /// Whether the press (window coordinates) falls in the menu zone of a
    /// segment that has a menu.
    bool p_shouldDisplayMenuForEvent(const ui::Event& e) const;
    void mouseDown(const ui::Event& e) override;

protected:
    bool opensMenuAt(int index, ui::Point p) const override;
};
