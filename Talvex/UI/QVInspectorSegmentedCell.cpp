/*
 * Sizes, hit-tests and paints a row of tab segments whose count, widths, labels, enabled state and
 * selection are read from the control passed to each call. startTrackingAt stores the position
 * under a press, drawWithFrame reads it for the pressed look, and stopTracking clears it. The
 * metrics and the stroke and fill helpers are static and use no cell state. Positions count from
 * the left, segments by their index in the control; the two differ in right-to-left drawing, where
 * the press stays a position and the selection a segment.
 */
#include <Talvex/UI/QVInspectorSegmentedCell.h>

#include <widgetry/WGSegmentedControl.h>

#include <ui/Painter.h>

#include <cmath>

QVTrackingSegmentedCell::~QVTrackingSegmentedCell() = default;

void QVTrackingSegmentedCell::startTrackingAt(ui::Point p, const WGSegmentedControl& control, double cellHeight)
{
    const ui::Rect b = control.bounds();
    const double y = b.minY() + (control.isFlipped() ? b.height() - cellHeight : 0.0);
    _highlightedSegmentIndex = -1;
    // Set before the search, so a press that hits no segment is still tracked, with index -1, and
    // nothing is drawn pressed.
    _highlighted = true;
    double x = b.minX();
    for (int i = 0; i < control.segmentCount(); ++i) {
        const double w = control.widthForSegment(i);
        // The ranges are half-open, so a shared edge belongs to the right-hand segment: with
        // widths 50 and 40 from x = 0, a press at 50 gives index 1.
        if (w > 0 && p.x >= x && p.x < x + w && p.y >= y && p.y < y + cellHeight) {
            _highlightedSegmentIndex = i;
            return;
        }
        x += w;
    }
}

void QVTrackingSegmentedCell::stopTracking()
{
    _highlightedSegmentIndex = -1;
    _highlighted = false;
}

namespace {

// Both label styles come from here and differ only in colour, so a width measured with the normal
// style also holds for the selected one.
ui::TextAttributes makeTabBarAttributes(const ui::Color& color)
{
    ui::TextAttributes attributes;
    attributes.font.size = 12;
    attributes.font.weight = 500;
    attributes.alignment = ui::TextAlignment::centre;
    attributes.color = color;
    return attributes;
}

// Shared by the selected and the pressed fill; a pressed unselected segment is told apart by its
// normal label colour and its own lines.
constexpr double kTabBarFill = 23.0 / 255.0;

} // namespace

const ui::TextAttributes& QVInspectorSegmentedCell::p_textAttributes()
{
    static const ui::TextAttributes attributes = makeTabBarAttributes(ui::Color::rgb(176 / 255.0, 176 / 255.0, 176 / 255.0));
    return attributes;
}

const ui::TextAttributes& QVInspectorSegmentedCell::p_selectedTextAttributes()
{
    static const ui::TextAttributes attributes = makeTabBarAttributes(ui::Color::rgb(91 / 255.0, 91 / 255.0, 234 / 255.0));
    return attributes;
}

ui::Color QVInspectorSegmentedCell::p_backgroundColor() { return ui::SystemColor::windowBackgroundColor(); }
ui::Color QVInspectorSegmentedCell::p_baselineColor() { return ui::Color::rgb(0, 0, 0); }
ui::Color QVInspectorSegmentedCell::p_dividerColor() { return ui::Color::rgb(0, 0, 0); }
ui::Color QVInspectorSegmentedCell::p_selectedBaselineColor() { return ui::Color::rgb(0, 0, 0, 0.2); }
ui::Color QVInspectorSegmentedCell::p_selectedDividerColor() { return ui::Color::rgb(0, 0, 0, 0.2); }
ui::Color QVInspectorSegmentedCell::p_selectedCellHighlightColor() { return ui::Color::rgb(kTabBarFill, kTabBarFill, kTabBarFill); }
ui::Color QVInspectorSegmentedCell::p_cellHighlightColor() { return ui::Color::rgb(kTabBarFill, kTabBarFill, kTabBarFill); }

double QVInspectorSegmentedCell::minimumWidthForSegment(const WGSegmentedControl& control, int index,
                                                        const Measure& measure)
{
    const double label = measure ? measure(control.segment(index).label, p_textAttributes()) : 0;
    // Each label is rounded up by itself: 41.2 gives 46. Without a measure function the result is
    // 4.
    return std::ceil(label + 4);
}

double QVInspectorSegmentedCell::minimumWidth(const WGSegmentedControl& control, const Measure& measure)
{
    double sum = 0;
    for (int i = 0; i < control.segmentCount(); ++i)
        sum += minimumWidthForSegment(control, i, measure);
    return sum;
}

double QVInspectorSegmentedCell::widthForSegment(double baseWidth, int index, int segmentCount)
{
    // The last position is tested first, so that an only segment gets 3 rather than 4.
    if (index == segmentCount - 1)
        return baseWidth + 3;
    if (index == 0)
        return baseWidth + 4;
    return baseWidth + 1;
}

double QVInspectorSegmentedCell::extraWidth(int segmentCount)
{
    if (segmentCount <= 0)
        return 0;
    if (segmentCount == 1)
        return 3;
    // Must match the sum of widthForSegment's additions: three segments gain 4 + 1 + 3 = 8.
    return 4 + 3 + (segmentCount - 2);
}

void QVInspectorSegmentedCell::p_strokeHorizontalBorderLineInRect(ui::Painter& painter, const ui::Rect& r,
                                                                   bool forTopLine)
{
    const double y = forTopLine ? r.minY() + 0.5 : r.minY() + r.height() - 0.5;
    painter.strokeLine({r.minX(), y}, {r.minX() + r.width(), y});
}

void QVInspectorSegmentedCell::p_strokeVerticalEdgeLineInRect(ui::Painter& painter, const ui::Rect& r,
                                                               bool forLeftEdge)
{
    const double x = forLeftEdge ? r.minX() + 0.5 : r.minX() + r.width() - 0.5;
    painter.strokeLine({x, 0}, {x, r.height() - 1});
}

void QVInspectorSegmentedCell::p_drawHighlightInRect(ui::Painter& painter, const ui::Rect& r, int)
{
    painter.setFillColor(p_cellHighlightColor());
    // One point is left free at the right and bottom because the divider and baseline are already
    // painted when this runs.
    painter.fillRect(ui::Rect(r.minX(), r.minY(), r.width() - 1, r.height() - 1));
}

void QVInspectorSegmentedCell::p_drawSelectionBackgroundFillInRect(ui::Painter& painter, const ui::Rect& r,
                                                                   int position, int positionCount, bool)
{
    // A pressed selected segment looks like an unpressed one. Every segment
    // but the first reaches one point left, over the seam.
    const ui::Rect fill = position == 0 ? r : ui::Rect(r.minX() - 1, r.minY(), r.width() + 1, r.height());
    painter.setCompositeOp(ui::CompositeOp::sourceOver);
    painter.setFillColor(p_selectedCellHighlightColor());
    painter.fillRect(fill);
    painter.setStrokeColor(p_selectedBaselineColor());
    p_strokeHorizontalBorderLineInRect(painter, fill, false);
    painter.setStrokeColor(p_selectedDividerColor());
    // The bar's outer ends get no edge line. For a middle segment at x = 100, width 60, the fill
    // spans 99 to 160 and the edges lie at 99.5 and 159.5.
    if (position != positionCount - 1)
        p_strokeVerticalEdgeLineInRect(painter, fill, false);
    if (position != 0)
        p_strokeVerticalEdgeLineInRect(painter, fill, true);
}

void QVInspectorSegmentedCell::drawWithFrame(ui::Painter& painter, const ui::Rect& frame,
                                             const WGSegmentedControl& control, bool rightToLeft) const
{
    painter.save();
    painter.setFillColor(p_backgroundColor());
    painter.fillRect(ui::Rect(0, 0, frame.width(), frame.height()));
    painter.setLineWidth(1);

    const int n = control.segmentCount();
    int selected = -1;
    int pressed = -1;
    // With fewer than two segments nothing is shown as selected or pressed.
    if (n >= 2) {
        selected = control.selectedSegment();
        pressed = isHighlighted() ? highlightedSegmentIndex() : -1;
    }
    // The segment shown just left of the selected one. With n = 4 and segment 1 selected,
    // right-to-left puts it at position 2, after segment 2. The -2 matches no segment.
    const int beforeSelected = selected < 0 ? -2 : (rightToLeft ? selected + 1 : selected - 1);

    double x = frame.minX();
    const double y = frame.minY();
    const double h = frame.height();
    for (int i = 0; i < n; ++i) {
        const double w = control.widthForSegment(i);
        const int s = rightToLeft ? n - 1 - i : i;
        const bool last = i == n - 1;
        ui::TextAttributes label;
        if (s == selected) {
            p_drawSelectionBackgroundFillInRect(painter, ui::Rect(x, y, w, h), i, n, i == pressed);
            label = p_selectedTextAttributes();
        } else {
            // This segment gives up its last point of baseline and its divider, since the selected
            // segment's fill and left edge take that point.
            const bool justBefore = s == beforeSelected;
            painter.setStrokeColor(p_baselineColor());
            p_strokeHorizontalBorderLineInRect(painter, ui::Rect(x, y, justBefore ? w - 1 : w, h), false);
            if (!last && !justBefore) {
                painter.setStrokeColor(p_dividerColor());
                p_strokeVerticalEdgeLineInRect(painter, ui::Rect(x, y, w, h), false);
            }
            if (i == pressed)
                p_drawHighlightInRect(painter, ui::Rect(x, y, w, h), i);
            label = p_textAttributes();
        }
        // label is a copy, so halving its alpha leaves the shared attributes unchanged.
        if (!control.isEnabledForSegment(s))
            label.color.alpha *= 0.5;
        const std::string& text = control.segment(s).label;
        if (!text.empty()) {
            const double labelHeight = painter.measureText(text, label).height();
            // Rounding down keeps the offset whole: a height of 30 and a label of 15 give 7 - 1 =
            // 6. All but the last position leave the divider's point out of the centring width.
            painter.drawText(text, ui::Rect(x, y + std::floor((h - labelHeight) / 2) - 1, last ? w : w - 1, h),
                             label);
        }
        x += w;
    }
    painter.restore();
}
