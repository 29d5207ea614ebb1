#include <Talvex/UI/QVInspectorSegmentedControl.h>

#include <ui/ImagePainting.h>
#include <ui/Painter.h>

#include <algorithm>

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
    if (_widthsValid || segmentCount() == 0)
        return;
    const int n = segmentCount();
    if (!_usesCell) {
        for (int i = 0; i < n; ++i)
            segment(i).width = bounds().width() / n;
    } else {
        const double share = std::max(0.0, bounds().width() - QVInspectorSegmentedCell::extraWidth(n)) / n;
        for (int i = 0; i < n; ++i)
            segment(i).width = QVInspectorSegmentedCell::widthForSegment(share, i, n);
    }
    _widthsValid = true;
    setNeedsDisplay();
}

bool QVInspectorSegmentedControl::selectSegmentWithTag(int tag)
{
    for (int i = 0; i < segmentCount(); ++i) {
        if (segment(i).tag == tag) {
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
    setNeedsDisplay();
}

void QVInspectorSegmentedControl::frameDidChange(const ui::Rect& old)
{
    WGSegmentedControl::frameDidChange(old);
    _widthsValid = false;
    updateSegmentWidths();
}

void QVInspectorSegmentedControl::draw(ui::Painter& painter, const ui::Rect& dirty)
{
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
    _cell.stopTracking();
    setNeedsDisplay();
    WGSegmentedControl::mouseUp(e);
}
