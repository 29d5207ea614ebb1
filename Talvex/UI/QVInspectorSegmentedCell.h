#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Color.h>
#include <ui/Geometry.h>
#include <ui/TextStyle.h>

#include <functional>
#include <string>

namespace ui {
class Painter;
}
class WGSegmentedControl;

/// A segmented control's cell that records, while a press is tracked, the
/// position of the pressed segment (−1 when none).
class QV_EXPORT QVTrackingSegmentedCell {
public:
    virtual ~QVTrackingSegmentedCell();

    int highlightedSegmentIndex() const { return _highlightedSegmentIndex; }
    void setHighlightedSegmentIndex(int index) { _highlightedSegmentIndex = index; }
    /// Whether a press is being tracked.
    bool isHighlighted() const { return _highlighted; }
    void setHighlighted(bool highlighted) { _highlighted = highlighted; }
    /// A press at p (the control's coordinates) starts being tracked: the
    /// segments' row, cellHeight high, starts at the top, or in a flipped
    /// control at its bounds height less cellHeight; the first segment
    /// whose rectangle holds p is the highlighted one. A segment of width 0
    /// is never hit (the next one starts at the same x).
    void startTrackingAt(ui::Point p, const WGSegmentedControl& control, double cellHeight);
    /// The press ended: no segment is highlighted.
    void stopTracking();

private:
    int _highlightedSegmentIndex = -1;
    bool _highlighted = false;
};

/// The cell of the inspector's tab bar: its metrics and the drawing of the
/// whole bar (flat segments on the window background, a dark selected
/// segment, thin dividers and a baseline, centred labels, a pressed state,
/// mirrored for right-to-left layouts). The control owns the segments; the
/// cell reads them from the control it is given.
class QV_EXPORT QVInspectorSegmentedCell : public QVTrackingSegmentedCell {
public:
    static constexpr double kHeight = 30;

    /// Measures a label with the given attributes (the width is what counts).
    using Measure = std::function<double(const std::string& label, const ui::TextAttributes& attributes)>;

    /// The label's width with the normal attributes plus 4, rounded up.
    static double minimumWidthForSegment(const WGSegmentedControl& control, int index, const Measure& measure);
    /// The sum of the segments' minimum widths (0 with none).
    static double minimumWidth(const WGSegmentedControl& control, const Measure& measure);
    /// The base's width with the bar's height.
    static ui::Size cellSize(const ui::Size& base) { return {base.width, kHeight}; }
    /// The base width plus 4 for the first segment (when it is not also the
    /// last), 1 for a middle one and 3 for the last (also an only one).
    static double widthForSegment(double baseWidth, int index, int segmentCount);
    /// What the segments' widths gain in all.
    static double extraWidth(int segmentCount);

    /// Draws the bar of control into frame. rightToLeft shows position i
    /// with segment n − 1 − i; the widths still come position by position.
    void drawWithFrame(ui::Painter& painter, const ui::Rect& frame, const WGSegmentedControl& control,
                       bool rightToLeft) const;

    /// Lines of the bar, 1 point wide: along the bottom (or top) of rect,
    /// and down its left (or right) edge.
    static void p_strokeHorizontalBorderLineInRect(ui::Painter& painter, const ui::Rect& rect, bool forTopLine);
    static void p_strokeVerticalEdgeLineInRect(ui::Painter& painter, const ui::Rect& rect, bool forLeftEdge);
    static void p_drawHighlightInRect(ui::Painter& painter, const ui::Rect& rect, int position);
    static void p_drawSelectionBackgroundFillInRect(ui::Painter& painter, const ui::Rect& rect, int position,
                                                    int positionCount, bool highlight);

    /// Built once for the process.
    static const ui::TextAttributes& p_textAttributes();
    static const ui::TextAttributes& p_selectedTextAttributes();
    static ui::Color p_backgroundColor();
    static ui::Color p_baselineColor();
    static ui::Color p_dividerColor();
    static ui::Color p_selectedBaselineColor();
    static ui::Color p_selectedDividerColor();
    static ui::Color p_selectedCellHighlightColor();
    static ui::Color p_cellHighlightColor();
};
