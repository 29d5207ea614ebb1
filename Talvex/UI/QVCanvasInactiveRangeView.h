#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/View.h>

/// A transparent layer over the mini timeline: it draws nothing, is not
/// opaque, and presses go through it to the mini timeline under it.
class QV_EXPORT QVCanvasInactiveRangeView : public ui::View {
public:
    using ui::View::View;

    bool isOpaque() const override { return false; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// Never the view under a point: the rows beneath take the pointer.
    ui::View* hitTest(ui::Point p) override;
};
