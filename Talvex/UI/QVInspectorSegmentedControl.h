#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVInspectorSegmentedCell.h>

#include <widgetry/WGSegmentedControl.h>

#include <vector>

/// The inspector's segmented control: its segments share its width, the
/// widths kept until the segment count or a label changes. With its cell in
/// use (the inspector's tab bar) the cell (QVInspectorSegmentedCell) fixes
/// the metrics and draws the bar: each segment's share of the width gains
/// the cell's few points (4 first, 1 middle, 3 last), the shares shrunk so
/// that the bar fills the width. Without it (the panes' tab headers) the
/// kit draws the equal shares.
class QV_EXPORT QVInspectorSegmentedControl : public WGSegmentedControl {
public:
    using WGSegmentedControl::WGSegmentedControl;

    void setSegmentCount(int count) override;
    /// Sets the label and lays the segments out again.
    void setLabelForSegment(const std::string& label, int index);
    /// Whether the widths were worked out since the last change.
    bool hasCachedWidths() const { return _widthsValid; }
    /// Works the widths out when they are not kept (laying out, drawing).
    void updateSegmentWidths();
    /// The segments' own widths (without the cell's border points) for a
    /// bar `width` wide whose labels need `minimums`: equal whole shares of
    /// what the separators and border leave, the last taking the
    /// remainder; when a label needs more than a share, each its minimum
    /// plus an equal whole part of the rest, the last again the remainder.
    static std::vector<double> contentWidths(double width, const std::vector<double>& minimums);
    /// Each segment's minimum width, its label measured by the back-end's
    /// painter.
    std::vector<double> minimumWidths() const;
    /// Selects the segment tagged `tag` alone; false when none has it.
    bool selectSegmentWithTag(int tag);

    /// Whether the cell sizes and draws the bar (off until set).
    bool usesCell() const { return _usesCell; }
    void setUsesCell(bool on);
    QVInspectorSegmentedCell& cell() { return _cell; }
    const QVInspectorSegmentedCell& cell() const { return _cell; }
    /// The cell's minimum width of the bar, the labels measured by the
    /// back-end's painter (0 without one).
    double minimumWidth() const;

    /// 1: right to left (position i shows segment n − 1 − i).
    int userInterfaceLayoutDirection() const { return _layoutDirection; }
    void setUserInterfaceLayoutDirection(int direction);

    void frameDidChange(const ui::Rect& old) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// Tracks the pressed position (the cell draws it) until the release.
    void mouseDown(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

private:
    QVInspectorSegmentedCell _cell;
    bool _usesCell = false;
    bool _widthsValid = false;
    int _layoutDirection = 0;
};
