/*
 * Builds, lays out and drives the strip of controls along the bottom of a list. The constructor
 * makes the views once and adds them to the container without frames; those come from layout,
 * whose answer is the room left for the list. One flag, _searchBarShown, ties clicks to layout: a
 * click on the search segment flips it and then calls searchBarChanged, so that the owner can lay
 * out again. The zoom controls have no actions until connectZoom supplies them, and setZoomEnabled
 * moves the slider in and out of its segment.
 */
#include <Talvex/UI/QVListContentsViews.h>

#include <Talvex/UI/KWImageForResource.h>

#include <ui/View.h>
#include <ui/Window.h>
#include <widgetry/WGImageView.h>
#include <widgetry/WGSearchField.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>

#include <algorithm>

namespace {

constexpr double kSegmentWidth = 24;
constexpr double kSliderSegmentWidth = 128;
constexpr double kZoomButtonWidth = 14;
constexpr double kControlHeight = 20;

void setImage(WGSegmentedControl& control, int segment, const char* name)
{
    WGSegmentedControl::Segment& s = control.segment(segment);
    s.imageName = name;
    s.image = KWImageForResource(name);
    s.label.clear();
}

/// An icon at an end of the slider, in the bar's controls' colour.
std::shared_ptr<WGImageView> zoomImage(const char* image)
{
    auto view = std::make_shared<WGImageView>();
    view->setImage(KWImageForResource(image));
    view->setTemplateTint(ui::Color::white(0.88));
    return view;
}

/// A control without a picture of its own, laid over an icon.
std::shared_ptr<WGSegmentedControl> zoomButton()
{
    auto button = std::make_shared<WGSegmentedControl>(1);
    button->setBordered(false);
    button->segment(0).width = kZoomButtonWidth;
    return button;
}

} // namespace

// The container is kept by reference and used again on later clicks, so it has to outlive this
// object.
QVListContentsViews::QVListContentsViews(ui::View& container, bool filters, bool newFolder)
    : _container(container), _newFolder(newFolder)
{
    bar = std::make_shared<ui::View>();
    // The count has to agree with newFolderSegment, searchSegment and sliderSegment, which answer
    // 0, 1, 2 with a new-folder button and −1, 0, 1 without one.
    contentsControl = std::make_shared<WGSegmentedControl>(newFolder ? 3 : 2);
    contentsControl->setBordered(false);
    contentsControl->setTrackingMode(WGSegmentedControl::kSelectAny);
    if (newFolder) {
        contentsControl->segment(0).width = kSegmentWidth;
        setImage(*contentsControl, 0, "M_General_NewFolder");
    }
    contentsControl->segment(searchSegment()).width = kSegmentWidth;
    contentsControl->segment(sliderSegment()).width = kSliderSegmentWidth;
    setImage(*contentsControl, searchSegment(), "M_General_Search");
    setImage(*contentsControl, sliderSegment(), "M_General_IconSize");
    zoomSlider = std::make_shared<WGSlider>();
    zoomSlider->setRange(kMinimumZoom, kMaximumZoom);
    contentsControl->setSlider(zoomSlider, sliderSegment());
    smallZoomImage = zoomImage("M_General_IconSizeSliderLabel-Small");
    largeZoomImage = zoomImage("M_General_IconSizeSliderLabel-Large");
    zoomMinButton = zoomButton();
    zoomMaxButton = zoomButton();
    contentsControl->addSubview(smallZoomImage);
    contentsControl->addSubview(largeZoomImage);
    // The buttons go in after the icons they lie over; placeZoomControls gives each pair the same
    // frame.
    contentsControl->addSubview(zoomMinButton);
    contentsControl->addSubview(zoomMaxButton);
    // The action captures this, so the object must stay at its address and be alive whenever the
    // control is clicked.
    contentsControl->setAction([this](WGSegmentedControl& c) { contentsControlAction(c.clickedSegment()); });
    bar->addSubview(contentsControl);
    if (filters) {
        filterSegmentedControl = std::make_shared<WGSegmentedControl>(3);
        filterSegmentedControl->setBordered(false);
        filterSegmentedControl->setTrackingMode(WGSegmentedControl::kSelectAny);
        const char* images[3] = {"M_General_ShowMasks", "M_General_ShowBehaviors", "M_General_ShowFilters"};
        for (int i = 0; i < 3; ++i) {
            filterSegmentedControl->segment(i).width = kSegmentWidth;
            // All three filters start switched on.
            filterSegmentedControl->setSelected(true, i);
            setImage(*filterSegmentedControl, i, images[i]);
        }
        bar->addSubview(filterSegmentedControl);
    }
    slideUpSearchView = std::make_shared<ui::View>();
    searchField = std::make_shared<WGSearchField>();
    searchField->setPlaceholder("Search");
    slideUpSearchView->addSubview(searchField);
    // Agrees with _searchBarShown, which starts false; contentsControlAction changes the two
    // together.
    slideUpSearchView->setHidden(true);
    container.addSubview(slideUpSearchView);
    container.addSubview(bar);
}

QVListContentsViews::~QVListContentsViews() = default;

// y grows downwards here, so the bar starts 28 above maxY. Bounds of 300 by 400 at the origin put
// the bar at y = 372 and, when shown, the search bar at 344; the list is left 344 points of
// height, or 372 without the search bar. In bounds lower than 28 points the bar shrinks to fit and
// the list gets a height of 0.
ui::Rect QVListContentsViews::layout(const ui::Rect& bounds)
{
    const double width = bounds.width();
    const double barY = std::max(bounds.minY(), bounds.maxY() - kBarHeight);
    bar->setFrame(ui::Rect(bounds.minX(), barY, width, bounds.maxY() - barY));
    const double controlY = std::max(0.0, (bar->bounds().height() - kControlHeight) / 2);
    if (filterSegmentedControl)
        filterSegmentedControl->setFrame(ui::Rect(4, controlY, 3 * kSegmentWidth, kControlHeight));
    // One button and the slider make 24 + 128 = 152 points, 176 with the new-folder button. In a
    // width of 300 the control then starts at 144 or 120; when there is too little room it starts
    // at 0.
    const double contentsWidth = (_newFolder ? 2 : 1) * kSegmentWidth + kSliderSegmentWidth;
    contentsControl->setFrame(ui::Rect(std::max(0.0, width - contentsWidth - 4), controlY, contentsWidth, kControlHeight));
    // Has to follow the control's new frame, since the zoom controls are placed from the segment's
    // rectangle.
    placeZoomControls();
    double top = barY;
    if (_searchBarShown) {
        top = std::max(bounds.minY(), barY - kSearchBarHeight);
        slideUpSearchView->setFrame(ui::Rect(bounds.minX(), top, width, barY - top));
        searchField->setFrame(ui::Rect(6, 4, std::max(40.0, width - 12), 20));
    }
    return ui::Rect(bounds.minX(), bounds.minY(), width, std::max(0.0, top - bounds.minY()));
}

void QVListContentsViews::placeZoomControls()
{
    // The slider in its segment right of the segment's image (also while the
    // segment holds none), the smallest-row and largest-row controls at its
    // two ends.
    const ui::Rect r = contentsControl->rectForSegment(sliderSegment());
    const double left = WGSegmentedControl::kSliderImageWidth;
    const ui::Rect s(r.minX() + left, r.minY(), std::max(0.0, r.width() - left - 2), r.height());
    const ui::Rect small(s.minX(), s.minY(), kZoomButtonWidth, s.height());
    const ui::Rect large(s.maxX() - kZoomButtonWidth, s.minY(), kZoomButtonWidth, s.height());
    smallZoomImage->setFrame(small);
    zoomMinButton->setFrame(small);
    largeZoomImage->setFrame(large);
    zoomMaxButton->setFrame(large);
    // The slider gets what the two 14-point ends leave: in a segment 128 wide, 98 less
    // kSliderImageWidth, and not below 0.
    zoomSlider->setFrame(ui::Rect(s.minX() + kZoomButtonWidth, s.minY(),
                                  std::max(0.0, s.width() - 2 * kZoomButtonWidth), s.height()));
}

void QVListContentsViews::contentsControlAction(int segment)
{
    if (segment == sliderSegment()) {
        contentsControl->setSelected(false, segment);
        return;
    }
    if (segment == newFolderSegment()) {
        contentsControl->setSelected(false, segment);
        contentsControl->setSelected(false, sliderSegment());
        if (newFolderAction)
            newFolderAction();
        return;
    }
    if (segment != searchSegment())
        return;
    // The flag and the hidden state change before searchBarChanged is called, because a layout run
    // from there reads the flag to decide whether the search bar takes up room.
    _searchBarShown = !_searchBarShown;
    slideUpSearchView->setHidden(!_searchBarShown);
    if (searchBarChanged)
        searchBarChanged();
    _container.setNeedsDisplay();
    if (ui::Window* window = _container.window()) {
        if (_searchBarShown) {
            window->makeFirstResponder(searchField.get());
        } else {
            searchField->setStringValue("");
            // Only the search field is made to give up the keyboard; if something else has it, it
            // stays there.
            if (window->firstResponder() == searchField.get())
                window->makeFirstResponder(nullptr);
        }
    } else if (!_searchBarShown) {
        // Without a window there is no keyboard focus to move, but the field is still emptied.
        searchField->setStringValue("");
    }
    // The selection is set from the flag, not left as the click made it, so it also holds when
    // this method is called directly.
    contentsControl->setSelected(_searchBarShown, searchSegment());
    contentsControl->setSelected(false, sliderSegment());
    if (_newFolder)
        contentsControl->setSelected(false, newFolderSegment());
}

void QVListContentsViews::setZoomEnabled(bool enabled)
{
    const int segment = sliderSegment();
    contentsControl->setEnabled(enabled, segment);
    // The slider is swapped only when its presence in the segment differs from what is asked, so
    // repeated calls with the same value do not host it anew. While the segment holds none,
    // zoomSlider still owns it.
    if (enabled != (contentsControl->sliderForSegment(segment) != nullptr)) {
        contentsControl->setSlider(enabled ? zoomSlider : nullptr, segment);
        placeZoomControls();
    }
    zoomSlider->setEnabled(enabled);
    zoomMinButton->setEnabled(enabled, 0);
    zoomMaxButton->setEnabled(enabled, 0);
    for (ui::View* end : {static_cast<ui::View*>(smallZoomImage.get()), static_cast<ui::View*>(largeZoomImage.get()),
                          static_cast<ui::View*>(zoomMinButton.get()), static_cast<ui::View*>(zoomMaxButton.get())})
        end->setHidden(!enabled);
    contentsControl->setNeedsDisplay();
}

void QVListContentsViews::connectZoom(double zoom, std::function<void(double)> setZoom,
                                      std::function<void()> setSmallest, std::function<void()> setLargest)
{
    // The value is set before the new action is installed, so setting it cannot call the new
    // setZoom. All three callbacks must be callable, as they are invoked without a check and an
    // empty std::function throws.
    zoomSlider->setDoubleValue(zoom);
    zoomSlider->setAction([setZoom = std::move(setZoom)](WGSlider& slider) { setZoom(slider.doubleValue()); });
    zoomMinButton->setAction([setSmallest = std::move(setSmallest)](WGSegmentedControl& c) {
        c.setSelected(false, 0);
        setSmallest();
    });
    zoomMaxButton->setAction([setLargest = std::move(setLargest)](WGSegmentedControl& c) {
        c.setSelected(false, 0);
        setLargest();
    });
}
