#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Color.h>
#include <ui/View.h>

/// Darkens the navigator's thumbnails outside the play range, staying 2
/// points clear of each handle's edge. As wide as the thumbnail strip.
class QV_EXPORT QVKBSProjectNavigatorDimmedOutsidePlayRangeView : public ui::View {
public:
    explicit QVKBSProjectNavigatorDimmedOutsidePlayRangeView(const ui::Rect& frame = ui::Rect());
    double inPointPercent() const { return _in; }
    double outPointPercent() const { return _out; }
    void updateInPointWithPercent(double percent);
    void updateOutPointWithPercent(double percent);
    ui::Color fillColor = ui::Color::rgb(0, 0, 0, 0.7);
    /// The two dimmed rectangles (left of the in edge, right of the out edge).
    ui::Rect leftDimmedRect() const;
    ui::Rect rightDimmedRect() const;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    double _in = 0;
    double _out = 0;
};
