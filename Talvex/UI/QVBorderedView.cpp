/*
 * Paints the base view, then the background, then each chosen border as a filled strip one point
 * thick, so the borders lie on top.
 */
#include <Talvex/UI/QVBorderedView.h>

#include <ui/Painter.h>

ui::Color QVBorderedView::borderColor() const { return ui::Color::rgb(0, 0, 0, 1); }

void QVBorderedView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    ui::View::draw(painter, dirty);
    if (_backgroundColor && _backgroundColor->alpha != 0) {
        painter.setFillColor(*_backgroundColor);
        painter.fillRect(dirty);
    }
    if (!_topBorder && !_bottomBorder && !_leftBorder && !_rightBorder)
        return;
    painter.setFillColor(borderColor());
    const ui::Rect b = bounds();
    const double w = b.width(), h = b.height();
    // In y-up coordinates the top edge is the last row; flipped, the first.
    const double top = isFlipped() ? 0 : h - 1;
    // With a height of 20, the top strip starts at 19 and the bottom one at 0; flipped, they swap.
    const double bottom = isFlipped() ? h - 1 : 0;
    if (_topBorder)
        painter.fillRect(ui::Rect(0, top, w, 1));
    if (_bottomBorder)
        painter.fillRect(ui::Rect(0, bottom, w, 1));
    if (_leftBorder)
        painter.fillRect(ui::Rect(0, 0, 1, h));
    if (_rightBorder)
        painter.fillRect(ui::Rect(w - 1, 0, 1, h));
}
