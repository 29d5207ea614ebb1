#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Color.h>
#include <ui/Image.h>
#include <ui/View.h>

/// The navigator's play-range band over the thumbnails: an in handle, an out
/// handle and the playhead, placed by fractions 0 … 1 of the project's
/// length. The view is 33 points wider than the track: a fraction f sits at
/// round(U × f) + 16.5 with U = max(0, W − 33), so that a view narrower than
/// 33 points puts everything at 16.5 instead of drawing mirrored.
class QV_EXPORT QVKBSProjectNavigatorPlayRangeView : public ui::View {
public:
    static constexpr double kMargin = 16.5;
    static constexpr double kHitWidth = 72;
    static constexpr double kHandleRadius = 6;

    explicit QVKBSProjectNavigatorPlayRangeView(const ui::Rect& frame = ui::Rect());

    double currentTimePercent() const { return _current; }
    double inPointPercent() const { return _in; }
    double outPointPercent() const { return _out; }
    /// Each clamps to 0 … 1, stores and redraws.
    void updateCurrentTimeWithPercent(double percent);
    void updateInPointWithPercent(double percent);
    void updateOutPointWithPercent(double percent);

    /// The usable width U and the x of a fraction.
    static double usableWidth(double viewWidth);
    static double positionForPercent(double viewWidth, double percent);
    /// 72 points wide, centred on the handle's edge, the view's height.
    ui::Rect inHandleHitRect() const;
    ui::Rect outHandleHitRect() const;

    ui::Color inOutHandleFillColor = ui::Color::rgb(118 / 255.0, 118 / 255.0, 118 / 255.0);
    ui::Color outerOutlineColor = ui::Color::rgb(118 / 255.0, 118 / 255.0, 118 / 255.0);
    ui::Color innerOutlineColor = ui::Color::rgb(0, 0, 0);
    ui::Image inHandleImage;
    ui::Image outHandleImage;
    ui::Image playheadHandleImage;

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    double _current = 0;
    double _in = 0;
    double _out = 0;
};
