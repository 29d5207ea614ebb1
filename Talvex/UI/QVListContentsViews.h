#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Geometry.h>

#include <functional>
#include <memory>

namespace ui {
class View;
}
class WGImageView;
class WGSearchField;
class WGSegmentedControl;
class WGSlider;

/// The controls under a project-panel list, shared by the layers and media
/// lists and the library: a bar along the bottom with the contents control
/// (the search button, then the row-size icon hosting the zoom slider,
/// between the smallest-row and largest-row controls; the library's starts
/// with a new-folder button) and, for the layers list, the show filters at
/// its left; above the bar, the search bar that the search button slides up
/// and away.
class QV_EXPORT QVListContentsViews {
public:
    static constexpr double kBarHeight = 28;
    static constexpr double kSearchBarHeight = 28;
    /// The ends of the zoom slider: rows of 20 to 60 points.
    static constexpr double kMinimumZoom = 1;
    static constexpr double kMaximumZoom = 3;

    /// Makes the views; with `filters`, the three show-filter segments (0
    /// masks, 1 behaviours, 2 filters) too; with `newFolder`, the contents
    /// control has three segments: 0 new folder, 1 search, 2 icon size.
    /// They are added to `container`.
    QVListContentsViews(ui::View& container, bool filters, bool newFolder = false);
    ~QVListContentsViews();

    /// Lays the bar and the search bar out along the bottom of `bounds` and
    /// answers what is left above them for the list.
    ui::Rect layout(const ui::Rect& bounds);

    bool isSearchBarShown() const { return _searchBarShown; }
    /// The contents control's segments: new folder (−1 without one),
    /// search, and the one hosting the zoom slider.
    int newFolderSegment() const { return _newFolder ? 0 : -1; }
    int searchSegment() const { return _newFolder ? 1 : 0; }
    int sliderSegment() const { return _newFolder ? 2 : 1; }
    /// A click on the contents control's segment: the slider's is only
    /// deselected; the new-folder one calls newFolderAction; the search one
    /// shows or hides the search bar. Shown, the search field takes the
    /// keyboard; hidden, it is emptied (without its action: the list keeps
    /// its filter until it next rebuilds) and gives the keyboard up. The
    /// search segment shows selected while the bar shows; the others are
    /// deselected after any click.
    void contentsControlAction(int segment);
    /// Called after the search bar was shown or hidden (to lay out again).
    std::function<void()> searchBarChanged;
    /// The new-folder segment's action.
    std::function<void()> newFolderAction;
    /// Whether the slider's segment is enabled and hosts the slider (the
    /// icon view) or is disabled without it (the list view); the slider
    /// and its two end controls follow.
    void setZoomEnabled(bool enabled);
    /// Puts the slider at `zoom` and connects it and its two end controls:
    /// the slider calls `setZoom` with its value, each end (deselected again
    /// at once) `setSmallest` or `setLargest`.
    void connectZoom(double zoom, std::function<void(double)> setZoom, std::function<void()> setSmallest,
                     std::function<void()> setLargest);

    std::shared_ptr<WGSearchField> searchField;
    std::shared_ptr<WGSlider> zoomSlider;
    /// The icons at the slider's two ends: small rows, large rows.
    std::shared_ptr<WGImageView> smallZoomImage;
    std::shared_ptr<WGImageView> largeZoomImage;
    /// The smallest-row and largest-row controls, over the two icons.
    std::shared_ptr<WGSegmentedControl> zoomMinButton;
    std::shared_ptr<WGSegmentedControl> zoomMaxButton;
    std::shared_ptr<ui::View> slideUpSearchView;
    std::shared_ptr<WGSegmentedControl> contentsControl;
    /// Null without filters.
    std::shared_ptr<WGSegmentedControl> filterSegmentedControl;
    std::shared_ptr<ui::View> bar;

private:
    void placeZoomControls();

    ui::View& _container;
    bool _newFolder = false;
    bool _searchBarShown = false;
};
