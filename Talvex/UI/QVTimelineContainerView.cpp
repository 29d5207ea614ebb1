#include <Talvex/UI/QVTimelineContainerView.h>

QVTimelineContainerView::QVTimelineContainerView(const ui::Rect& frame) : ui::View(frame) {}

QVTimelineContainerView::~QVTimelineContainerView() = default;

void QVTimelineContainerView::frameDidChange(const ui::Rect&)
{
    const double h = frame().height();
    if (h < 1)
        return;
    for (const auto& sub : subviews()) {
        const ui::Rect f = sub->frame();
        sub->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), h));
    }
}
