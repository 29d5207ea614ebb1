#include <widgetry/WGContainerModule.h>

#include <ui/View.h>

#include <cmath>

WGContainerModule::WGContainerModule(std::string identifier, Direction direction)
    : WGViewModule(std::move(identifier)), _direction(direction)
{
}

WGContainerModule::~WGContainerModule() = default;

void WGContainerModule::addSubmodule(std::shared_ptr<WGViewModule> module, double fixedExtent)
{
    appendSubmodule(std::move(module));
    _extents.push_back(fixedExtent > 0 ? fixedExtent : 0);
    if (hasView()) {
        submodules().back()->installView(*view());
        layoutSubmodules();
    }
}

void WGContainerModule::layoutSubmodules()
{
    if (!hasView())
        return;
    const ui::Rect bounds = view()->bounds();
    const bool column = _direction == Direction::column;
    const double total = column ? bounds.height() : bounds.width();
    double fixed = 0;
    int flexible = 0;
    for (std::size_t i = 0; i < submodules().size(); ++i) {
        if (!submodules()[i]->isVisible())
            continue;
        if (_extents[i] > 0)
            fixed += _extents[i];
        else
            ++flexible;
    }
    const double share = flexible ? std::max(0.0, total - fixed) / flexible : 0;
    // Whole points, so that neighbours meet without a seam.
    double at = 0;
    for (std::size_t i = 0; i < submodules().size(); ++i) {
        WGViewModule& sub = *submodules()[i];
        if (!sub.isVisible())
            continue;
        const double start = std::round(at);
        at += _extents[i] > 0 ? _extents[i] : share;
        const double end = std::round(std::min(at, total));
        const ui::Rect frame = column ? ui::Rect(bounds.minX(), bounds.minY() + start, bounds.width(), end - start)
                                      : ui::Rect(bounds.minX() + start, bounds.minY(), end - start, bounds.height());
        sub.view()->setFrame(frame);
    }
    view()->setNeedsDisplay();
}
