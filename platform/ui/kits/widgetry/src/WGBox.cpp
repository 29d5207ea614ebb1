/*
 * Draws a plain box from filled rectangles: either a single separator line, or an optional fill
 * with a border over it. The setters store a value and ask for a redraw, and draw works everything
 * out from the stored values, so they can be called in any order.
 */
#include <widgetry/WGBox.h>

#include <ui/Painter.h>

#include <algorithm>

WGBox::WGBox(const ui::Rect& frame) : ui::View(frame) {}

WGBox::~WGBox() = default;

void WGBox::setBoxType(int type)
{
    _boxType = type;
    setNeedsDisplay();
}

void WGBox::setBorderType(int type)
{
    _borderType = type;
    setNeedsDisplay();
}

void WGBox::setBorderColor(const ui::Color& color)
{
    _borderColor = color;
    setNeedsDisplay();
}

void WGBox::setFillColor(const ui::Color& color)
{
    _fillColor = color;
    setNeedsDisplay();
}

void WGBox::setBorderWidth(double width)
{
    _borderWidth = std::max(0.0, width);
    setNeedsDisplay();
}

void WGBox::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    if (b.isEmpty())
        return;
    if (_boxType == kBoxSeparator) {
        painter.setFillColor(_borderColor);
        // The longer side sets the line's direction, and a square counts as horizontal. A box 100
        // by 5 gets a line at y (5 - 1) / 2 = 2.
        if (b.width() >= b.height())
            painter.fillRect(ui::Rect(b.minX(), b.minY() + (b.height() - 1) / 2, b.width(), 1));
        else
            painter.fillRect(ui::Rect(b.minX() + (b.width() - 1) / 2, b.minY(), 1, b.height()));
        return;
    }
    if (_boxType == kBoxCustom && _fillColor.alpha > 0) {
        painter.setFillColor(_fillColor);
        painter.fillRect(b);
    }
    if (_borderType == kNoBorder || _borderWidth <= 0)
        return;
    // The four edges inside the bounds; they cover a box no wider (or no
    // higher) than the border.
    const double w = std::min(_borderWidth, b.width());
    const double h = std::min(_borderWidth, b.height());
    painter.setFillColor(_borderColor);
    painter.fillRect(ui::Rect(b.minX(), b.minY(), w, b.height()));
    if (b.width() > w) {
        painter.fillRect(ui::Rect(b.maxX() - w, b.minY(), w, b.height()));
        // Top and bottom run only between the side strips, so a box 10 wide with a border of 2
        // gets strips 6 wide from x 2 and a translucent colour is not laid twice at the corners.
        painter.fillRect(ui::Rect(b.minX() + w, b.minY(), b.width() - 2 * w, h));
        if (b.height() > h)
            painter.fillRect(ui::Rect(b.minX() + w, b.maxY() - h, b.width() - 2 * w, h));
    }
}
