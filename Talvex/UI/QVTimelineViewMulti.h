#pragma once

#include <Talvex/UI/QVTimelineView.h>

class QVTimelineLayerCoordinator;
class QVTimelineLayerControllerIF;
class QVTimelineModule;

/// The track view at the right of a timeline's layer list. It draws,
/// hit-tests and drags as the timeline view does; its rows, their rects and
/// roots, the child filters and the vertical scrolling come from the layer
/// coordinator beside it, the time scale, display range, play range and
/// current time from the window's timing coordinator, and the time range
/// selection and the snapping state from the timeline module (the layer
/// coordinator's controller). Without a layer coordinator the view has no
/// rows; without a timing coordinator its times are zero.
///
/// A row's rect starts one point above the list's row, so neighbouring rows
/// overlap by one point.
class QV_EXPORT QVTimelineViewMulti : public QVTimelineView {
public:
    explicit QVTimelineViewMulti(const ui::Rect& frame = ui::Rect());
    ~QVTimelineViewMulti() override;

    /// The layer list beside the view (not owned; null when the timeline is
    /// removed).
    void setLayerCoordinator(QVTimelineLayerCoordinator* coordinator) { _layerCoordinator = coordinator; }
    QVTimelineLayerCoordinator* layerCoordinator() const { return _layerCoordinator; }
    /// The owning module (not owned).
    void setTimelineModule(QVTimelineModule* module) { _timelineModule = module; }
    QVTimelineModule* timelineModule() const { return _timelineModule; }
    /// The layer coordinator's controller, or null.
    QVTimelineLayerControllerIF* timelineController() const;

    // --- Rows, from the layer coordinator
    int numberOfRows() const override;
    QVTimelineRowRange rowsInRect(const ui::Rect& rect) const override;
    QVChannelObjectRoot* rootAtRow(int row) const override;
    /// The view's x and width; y one point above the list's row, the row's
    /// height (y −1 and height 0 without a coordinator).
    ui::Rect rectOfRow(int row) const override;
    QVChannelObjectRoot* rootFilter(QVChannelBase* channel) const override;
    QVChannelFolder* folderFilter(QVChannelBase* channel) const override;
    bool showName() const override;
    bool showImages() const override;
    bool showFilmstrip() const override;
    bool showKeyframes() const override;
    void verticalScrollBy(double points) override;
    double verticalLineScroll() const override;
    double currentVerticalScroll() const override;

    // --- Range selection and snapping, from the timeline module
    KWTimeRange* getTimeRangeSelection() const override;
    void setTimeRangeSelection(const KWTimeRange& range) override;
    void clearGlobalTimeRangeSelection() override;
    /// The controller's range selection set to none, then its global one
    /// cleared.
    void clearTimeRangeSelection() override;
    /// Stored by the controller (which redraws every view of the module).
    void setSnapped(bool snapped, const CMTime& time) override;
    bool isSnappedAtTime(CMTime* time) const;
    /// The controller gathers the snaps of every time view of the module
    /// into the list.
    void findCommonSnaps(QVTimeSnapList* snaps) override;

    // --- Time, from the timing coordinator
    KWTimeRange getDisplayRange() const override;
    double getPixelsPerSecond() const override;
    void setCurrentTime(const CMTime& time) override;
    std::uint32_t getFrameChangedDone() const override;
    void horizontalOffset(const CMTime& offset) override;
    void horizontalAutoscroll(double distance) override;
    void setPreventCurrentTimeScrolling(bool prevent) override;
    CMTime getSecondsPerPixel() const override;
    KWTimeRange getPlayRange() const override;
    CMTime getCurrentTime() const override;

    /// The snaps a dragged marker may land on: every project marker's start,
    /// the last frame of each ordinary marker with a duration (in the
    /// marker's light colour), and last the current time.
    void markerFindSnaps() override;

    /// Up and down arrows without command or control move the list's
    /// selection; every other key is the timeline's.
    void keyDown(const ui::Event& e) override;
    /// The edit commands go to the timeline module first (and on behind
    /// the view when it owns nothing for them).
    bool respondsToCommand(const std::string& name) const override;
    bool perform(const std::string& name, void* sender) override;
    bool validate(const std::string& name, ui::MenuItem* item) override;

private:
    QVTimelineLayerCoordinator* _layerCoordinator = nullptr;
    QVTimelineModule* _timelineModule = nullptr;
    /// An edit command is being passed on behind the view.
    bool _passingOn = false;
};
