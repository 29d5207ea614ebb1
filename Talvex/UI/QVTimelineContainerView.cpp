/*
 * Fits a timeline view and its scroller to their container: a width change is shared out among the
 * subviews first, then each subview takes the container's height.
 */
#include <Talvex/UI/QVTimelineContainerView.h>

#include <widgetry/WGScroller.h>

#include <algorithm>

QVTimelineContainerView::QVTimelineContainerView(const ui::Rect& frame) : ui::View(frame) {}

QVTimelineContainerView::~QVTimelineContainerView() = default;

void QVTimelineContainerView::frameDidChange(const ui::Rect& old)
{
    // The scroller keeps its distance to the right edge, the timeline view
    // its margins (it grows with the width).
    const double w = frame().width();
    // The widest scroller sets the strip that the other subviews leave free: at a width of 500
    // with a 16-point scroller, the scroller moves to x 484 and a view at x 0 becomes 484 wide.
    double band = 0;
    for (const auto& sub : subviews())
        if (dynamic_cast<WGScroller*>(sub.get()))
            band = std::max(band, sub->frame().width());
    if (w != old.width())
        for (const auto& sub : subviews()) {
            const ui::Rect f = sub->frame();
            if (dynamic_cast<WGScroller*>(sub.get()))
                sub->setFrame(ui::Rect(std::max(0.0, w - f.width()), f.minY(), f.width(), f.height()));
            else
                sub->setFrame(ui::Rect(f.minX(), f.minY(), std::max(0.0, w - f.minX() - band), f.height()));
        }
    const double h = frame().height();
    // A collapsed container leaves the subviews at their last height.
    if (h < 1)
        return;
    for (const auto& sub : subviews()) {
        const ui::Rect f = sub->frame();
        sub->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), h));
    }
}

QVTimelineModuleView::QVTimelineModuleView() : QVModuleFillView(ui::Color::rgb(51 / 255.0, 51 / 255.0, 51 / 255.0)) {}

QVTimelineModuleView::~QVTimelineModuleView() = default;
