#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Geometry.h>

#include <functional>
#include <memory>

namespace ui {
class View;
}
class WGSearchField;
class WGSegmentedControl;
class WGSlider;

/// The controls under a project-panel list, shared by the layers and media
/// lists: a bar along the bottom with the contents control (segment 0 the
/// search button, segment 1 the row-size icon hosting the zoom slider,
/// between the smallest-row and largest-row controls) and, for the layers
/// list, the show filters at its left; above the bar, the search bar that
/// the search button slides up and away.
class QV_EXPORT QVListContentsViews {
public:
    static constexpr double kBarHeight = 28;
    static constexpr double kSearchBarHeight = 28;
    /// The ends of the zoom slider: rows of 20 to 60 points.
    static constexpr double kMinimumZoom = 1;
    static constexpr double kMaximumZoom = 3;

    /// Makes the views; with `filters`, the three show-filter segments (0
    /// masks, 1 behaviours, 2 filters) too. They are added to `container`.
    QVListContentsViews(ui::View& container, bool filters);
    ~QVListContentsViews();

    /// Lays the bar and the search bar out along the bottom of `bounds` and
    /// answers what is left above them for the list.
    ui::Rect layout(const ui::Rect& bounds);

    bool isSearchBarShown() const { return _searchBarShown; }
    /// A click on the contents control's segment: segment 1 (the slider's)
    /// is only deselected; segment 0 shows or hides the search bar. Shown,
    /// the search field takes the keyboard; hidden, it is emptied (without
    /// its action: the list keeps its filter until it next rebuilds) and
    /// gives the keyboard up. Segment 0 shows selected while the bar shows.
    void contentsControlAction(int segment);
    /// Called after the search bar was shown or hidden (to lay out again).
    std::function<void()> searchBarChanged;
    /// Puts the slider at `zoom` and connects it and its two end controls:
    /// the slider calls `setZoom` with its value, each end (deselected again
    /// at once) `setSmallest` or `setLargest`.
    void connectZoom(double zoom, std::function<void(double)> setZoom, std::function<void()> setSmallest,
                     std::function<void()> setLargest);

    std::shared_ptr<WGSearchField> searchField;
    std::shared_ptr<WGSlider> zoomSlider;
    std::shared_ptr<WGSegmentedControl> smallZoomImage;
    std::shared_ptr<WGSegmentedControl> largeZoomImage;
    std::shared_ptr<ui::View> slideUpSearchView;
    std::shared_ptr<WGSegmentedControl> contentsControl;
    /// Null without filters.
    std::shared_ptr<WGSegmentedControl> filterSegmentedControl;
    std::shared_ptr<ui::View> bar;

private:
    ui::View& _container;
    bool _searchBarShown = false;
};
