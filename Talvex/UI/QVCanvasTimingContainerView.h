#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/View.h>

/// The ground of the mini timeline under the canvas: the interface image
/// "M_MiniTimeline_Background" stretched over the whole view. The time bar,
/// the mini timeline and the inactive range layer stand on it.
class QV_EXPORT QVCanvasTimingContainerView : public ui::View {
public:
    using ui::View::View;

    /// The image over the bounds, from the whole image, source over at
    /// full strength, upright whatever the view's orientation.
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
};
