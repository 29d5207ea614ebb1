/*
 * Lays out and draws a segmented bar, either by the kit's equal split or through the cell. Changes
 * to the count, a label, the frame or the cell's use clear one flag, _widthsValid, and call
 * updateSegmentWidths, which does its work just when that flag is false. In cell mode it measures
 * the labels, splits the width with contentWidths and adds the cell's border points. Mouse events
 * feed the cell's tracking before they reach the kit's own handler.
 */
#include <Talvex/UI/QVInspectorSegmentedControl.h>

#include <ui/ImagePainting.h>
#include <ui/Painter.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

void QVInspectorSegmentedControl::setSegmentCount(int count)
{
    WGSegmentedControl::setSegmentCount(count);
    _widthsValid = false;
    updateSegmentWidths();
}

void QVInspectorSegmentedControl::setLabelForSegment(const std::string& label, int index)
{
    setLabel(label, index);
    _widthsValid = false;
    updateSegmentWidths();
}

void QVInspectorSegmentedControl::updateSegmentWidths()
{
    // With no segments the flag stays false, so the widths are worked out once segments exist.
    if (_widthsValid || segmentCount() == 0)
        return;
    const int n = segmentCount();
    // Here the labels are not measured and no room is set aside for separators.
    if (!_usesCell) {
        for (int i = 0; i < n; ++i)
            segment(i).width = bounds().width() / n;
    } else {
        // The segments' own widths, then the cell's border points on each.
        const std::vector<double> widths = contentWidths(bounds().width(), minimumWidths());
        for (int i = 0; i < n; ++i)
            segment(i).width = QVInspectorSegmentedCell::widthForSegment(widths[static_cast<std::size_t>(i)], i, n);
    }
    _widthsValid = true;
    setNeedsDisplay();
}

std::vector<double> QVInspectorSegmentedControl::contentWidths(double width, const std::vector<double>& minimums)
{
    const int n = static_cast<int>(minimums.size());
    std::vector<double> widths(minimums.size(), 0.0);
    if (n == 0)
        return widths;
    // What the separators and the border leave.
    const double available = width - QVInspectorSegmentedCell::extraWidth(n);
    // Rounded down so that the segments before the last get whole widths: 100 available for 3
    // gives 33, 33 and 34.
    const double share = std::floor(available / n);
    bool fits = true;
    for (double minimum : minimums)
        fits = fits && minimum <= share;
    double sum = 0;
    if (fits) {
        for (int i = 0; i + 1 < n; ++i) {
            widths[static_cast<std::size_t>(i)] = share;
            sum += share;
        }
    } else {
        // A label needs more than an equal share: each gets its minimum and
        // an equal part of what is left.
        double total = 0;
        for (double minimum : minimums)
            total += minimum;
        // With 100 available and minimums of 50, 20 and 10, extra is floor(20 / 3) = 6 and the
        // widths become 56, 26 and 18. When the minimums add up to more than is available, extra
        // is negative and segments fall below their minimum, but the sum still equals the
        // available width.
        const double extra = std::floor((available - total) / n);
        for (int i = 0; i + 1 < n; ++i) {
            widths[static_cast<std::size_t>(i)] = minimums[static_cast<std::size_t>(i)] + extra;
            sum += widths[static_cast<std::size_t>(i)];
        }
    }
    widths.back() = available - sum; // the last takes the remainder
    return widths;
}

std::vector<double> QVInspectorSegmentedControl::minimumWidths() const
{
    std::vector<double> minimums(static_cast<std::size_t>(segmentCount()), 0.0);
    // Measuring text takes a painter, and this runs outside drawing too, so a one-pixel image
    // supplies one; its pixels are not used.
    ui::Image probe(1, 1);
    ui::paintIntoImage(probe, [&](ui::Painter& painter) {
        const auto measure = [&](const std::string& label, const ui::TextAttributes& attributes) {
            return painter.measureText(label, attributes).width;
        };
        for (int i = 0; i < segmentCount(); ++i)
            minimums[static_cast<std::size_t>(i)] = QVInspectorSegmentedCell::minimumWidthForSegment(*this, i, measure);
    });
    return minimums;
}

bool QVInspectorSegmentedControl::selectSegmentWithTag(int tag)
{
    for (int i = 0; i < segmentCount(); ++i) {
        if (segment(i).tag == tag) {
            // The first match wins when several segments share a tag. Without a match the
            // selection is left as it was.
            for (int j = 0; j < segmentCount(); ++j)
                segment(j).selected = j == i;
            setNeedsDisplay();
            return true;
        }
    }
    return false;
}

double QVInspectorSegmentedControl::minimumWidth() const
{
    double width = 0;
    ui::Image probe(1, 1);
    ui::paintIntoImage(probe, [&](ui::Painter& painter) {
        width = QVInspectorSegmentedCell::minimumWidth(
            *this, [&](const std::string& label, const ui::TextAttributes& attributes) {
                return painter.measureText(label, attributes).width;
            });
    });
    return width;
}

void QVInspectorSegmentedControl::setUsesCell(bool on)
{
    _usesCell = on;
    _widthsValid = false;
    updateSegmentWidths();
}

void QVInspectorSegmentedControl::setUserInterfaceLayoutDirection(int direction)
{
    _layoutDirection = direction;
    // Widths are computed by segment index without regard to direction, so a redraw is enough.
    setNeedsDisplay();
}

void QVInspectorSegmentedControl::frameDidChange(const ui::Rect& old)
{
    // The base class goes first; the widths then have to be redone because they derive from
    // bounds().
    WGSegmentedControl::frameDidChange(old);
    _widthsValid = false;
    updateSegmentWidths();
}

void QVInspectorSegmentedControl::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    // A newly built control has no valid widths, so the first draw may be what computes them.
    updateSegmentWidths();
    if (_usesCell)
        _cell.drawWithFrame(painter, bounds(), *this, _layoutDirection == 1);
    else
        WGSegmentedControl::draw(painter, dirty);
}

void QVInspectorSegmentedControl::mouseDown(const ui::Event& e)
{
    if (!_usesCell) {
        WGSegmentedControl::mouseDown(e);
        return;
    }
    // The cell works in the control's own coordinates, hence the conversion from the window's.
    // Tracking starts before the base handler, so whatever that does finds the pressed position
    // set.
    _cell.startTrackingAt(convertFromWindow(e.locationInWindow), *this, bounds().height());
    setNeedsDisplay();
    WGSegmentedControl::mouseDown(e);
}

void QVInspectorSegmentedControl::mouseUp(const ui::Event& e)
{
    if (!_usesCell) {
        WGSegmentedControl::mouseUp(e);
        return;
    }
    // Cleared before the base handler runs, the reverse of the press.
    _cell.stopTracking();
    setNeedsDisplay();
    WGSegmentedControl::mouseUp(e);
}
