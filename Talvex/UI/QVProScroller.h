#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGScroller.h>

/// The vertical scroller beside a timeline. It keeps its full length: the
/// window's grow box never shortens it.
class QV_EXPORT QVProScroller : public WGScroller {
public:
    explicit QVProScroller(const ui::Rect& frame = ui::Rect());
    ~QVProScroller() override;
};
