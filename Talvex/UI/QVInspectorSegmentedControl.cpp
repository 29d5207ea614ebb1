#include <Talvex/UI/QVInspectorSegmentedControl.h>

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
    const double width = bounds().width() / segmentCount();
    for (int i = 0; i < segmentCount(); ++i)
        segment(i).width = width;
    _widthsValid = true;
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
    WGSegmentedControl::draw(painter, dirty);
}
