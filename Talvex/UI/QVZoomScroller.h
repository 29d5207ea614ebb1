#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGZoomScroller.h>

/// The kit's zoom scroller that frames each press for its target: the
/// target is sent "startScrollerAction:" before the press is tracked and
/// "endScrollerAction:" once it is released, each when it answers them (the
/// timing area closes a zoom change with the second). The press itself, and
/// the actions of its steps, are the kit's.
class QV_EXPORT QVZoomScroller : public WGZoomScroller {
public:
    using WGZoomScroller::WGZoomScroller;

    void mouseDown(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

private:
    bool _started = false;
};
