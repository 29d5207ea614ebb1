/*
 * Paints the whole bounds in one colour, whatever part is dirty.
 */
#include <Talvex/UI/QVModuleFillView.h>

#include <ui/Painter.h>

void QVModuleFillView::draw(ui::Painter& painter, const ui::Rect&)
{
    painter.setFillColor(_fill);
    painter.fillRect(bounds());
}
