#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Geometry.h>

#include <array>
#include <vector>

namespace ui {
class View;
}

/// One divider of the split canvas: the 6-point strip along the edge that
/// neighbouring viewers share, with the views on either side. A divider is
/// vertical when its bounds are taller than wide, horizontal when wider than
/// tall. Its left views are those left of it (vertical) or below it
/// (horizontal), the whole chain of views in that direction; its right views
/// those right of it or above it. Attached dividers lie on the same line and
/// move with it.
class QV_EXPORT QVCanvasDivider {
public:
    static constexpr int kMaxAttached = 8;
    static constexpr int kMaxSizes = 16;

    QVCanvasDivider();
    /// A divider with those bounds and one view on each side.
    static QVCanvasDivider dividerWithRect(const ui::Rect& bounds, ui::View* leftView, ui::View* rightView);

    const ui::Rect& bounds() const { return _bounds; }
    void setBounds(const ui::Rect& bounds) { _bounds = bounds; }
    bool isVertical() const { return _bounds.height() > _bounds.width(); }
    bool isHorizontal() const { return _bounds.width() > _bounds.height(); }
    /// The end points of the divider's centre line (the middle coordinate in
    /// single precision).
    /// (Spelt as the canvas interface has always spelt it.)
    void cenerLine(ui::Point& point1, ui::Point& point2) const;

    /// Left views of a vertical divider are kept in ascending x, of a
    /// horizontal one in ascending y; right views in descending x or y. A
    /// view is never added twice; views at equal coordinates keep their
    /// insertion order.
    void addLeftView(ui::View* view);
    void addRightView(ui::View* view);
    const std::vector<ui::View*>& leftViews() const { return _leftViews; }
    const std::vector<ui::View*>& rightViews() const { return _rightViews; }

    /// Kept while fewer than eight are attached; further ones are ignored.
    /// Dividers are named by their index in the canvas view's list.
    void addAttachedDivider(int divider);
    int numAttached() const { return _numAttached; }
    int attachedDivider(int i) const { return _attachedDividers[static_cast<std::size_t>(i)]; }

    /// The wanted width (vertical) or height (horizontal) of each side's
    /// views while a drag runs; they accumulate without clamping.
    float* desiredLeftSizes() { return _desiredLeftSizes.data(); }
    float* desiredRightSizes() { return _desiredRightSizes.data(); }

private:
    float sortKey(const ui::View* view) const;

    ui::Rect _bounds;
    std::vector<ui::View*> _leftViews;
    std::vector<ui::View*> _rightViews;
    std::array<int, kMaxAttached> _attachedDividers{};
    int _numAttached = 0;
    std::array<float, kMaxSizes> _desiredLeftSizes{};
    std::array<float, kMaxSizes> _desiredRightSizes{};
};
