#include <Talvex/UI/QVSplitView.h>

#include <ui/Painter.h>

QVSplitView::QVSplitView(const ui::Rect& frame) : WGSplitView(frame, true) { setDividerStyle(2); }

QVSplitView::~QVSplitView() = default;

void QVSplitView::draw(ui::Painter& painter, const ui::Rect& /*dirty*/)
{
    const ui::Rect b = bounds();
    painter.setFillColor(dividerColor());
    for (std::size_t i = 0; i + 1 < subviews().size(); ++i) {
        const double at = positionOfDivider(static_cast<int>(i));
        painter.fillRect(isVertical() ? ui::Rect(at, b.minY(), dividerThickness(), b.height())
                                      : ui::Rect(b.minX(), at, b.width(), dividerThickness()));
    }
}
