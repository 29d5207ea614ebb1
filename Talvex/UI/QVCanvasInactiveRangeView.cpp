/*
 * Paints nothing and declines every hit, so presses pass through.
 */
#include <Talvex/UI/QVCanvasInactiveRangeView.h>

void QVCanvasInactiveRangeView::draw(ui::Painter&, const ui::Rect&) {}

ui::View* QVCanvasInactiveRangeView::hitTest(ui::Point) { return nullptr; }
