#include <Talvex/UI/QVTableHeaderView.h>

#include <Talvex/UI/ContextSpecificAdditions.h>

#include <ui/Painter.h>

QVTableHeaderView::QVTableHeaderView() : WGTableHeaderView(ui::Rect(0, 0, 0, kHeight)) {}

QVTableHeaderView::~QVTableHeaderView() = default;

void QVTableHeaderView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    painter.setFillColor(ContextSpecificAdditions::qvCanvasRulersBackgroundColor());
    painter.fillRect(dirty);
}

// The strip shows no titles: no cursors, and presses neither sort nor drag
// columns.
void QVTableHeaderView::resetCursorRects() {}

void QVTableHeaderView::mouseDown(const ui::Event&) {}

void QVTableHeaderView::mouseDragged(const ui::Event&) {}
