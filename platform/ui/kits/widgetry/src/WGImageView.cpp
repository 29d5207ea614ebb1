/*
 * Draws one image at its own size, in the middle or against the edge its alignment names. The
 * setters store a value and ask for a redraw; draw works the position out afresh.
 */
#include <widgetry/WGImageView.h>

#include <ui/Painter.h>

WGImageView::WGImageView(const ui::Rect& frame) : ui::View(frame) {}

WGImageView::~WGImageView() = default;

void WGImageView::setImage(const ui::Image& image)
{
    _image = image;
    setNeedsDisplay();
}

void WGImageView::setTemplateTint(const ui::Color& tint)
{
    _tint = tint;
    setNeedsDisplay();
}

void WGImageView::setImageAlignment(Alignment alignment)
{
    _alignment = alignment;
    setNeedsDisplay();
}

void WGImageView::draw(ui::Painter& painter, const ui::Rect&)
{
    if (_image.isNull())
        return;
    const ui::Rect b = bounds();
    const ui::Size s = _image.size();
    // Both axes start centred and the switch replaces at most one: 20 wide in bounds from 0 to
    // 100, the image starts at x 40, or at 80 when aligned right.
    double x = b.minX() + (b.width() - s.width) / 2;
    double y = b.minY() + (b.height() - s.height) / 2;
    switch (_alignment) {
    case Alignment::left: x = b.minX(); break;
    case Alignment::right: x = b.maxX() - s.width; break;
    case Alignment::top: y = b.minY(); break;
    case Alignment::bottom: y = b.maxY() - s.height; break;
    case Alignment::centre: break;
    }
    painter.drawImage(_image, ui::Rect(x, y, s.width, s.height), ui::Rect(), 1, false, _tint);
}
