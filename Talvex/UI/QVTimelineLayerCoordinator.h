#pragma once

#include <Talvex/UI/QVLayerListModule.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <memory>
#include <vector>

class KWTimeRange;
class QVChannelBase;
class QVChannelFolder;
class QVChannelObjectRoot;
class QVChannelObjectRootBase;
class QVTableHeaderView;
class QVTimelineLayerList;
class QVTimelineLayerScroll;
class QVTimelineViewMulti;
struct QVTimeSnap;

/// What the layer lists and the multi-track timelines ask of the timeline
/// module that owns them: the minus button and the vertical-zoom pop-up, the
/// time range selection shared by both timelines, and the snap points and
/// snapping state shared by every time view of the module.
class QV_EXPORT QVTimelineLayerControllerIF {
public:
    virtual ~QVTimelineLayerControllerIF();

    virtual void updateMinusButton() = 0;
    /// The vertical zoom of a list changed.
    virtual void updateVerticalZoomButton() = 0;
    /// The time range selection, or null when none.
    virtual KWTimeRange* getTimeRangeSelection() = 0;
    /// Sets (null: clears) the time range selection.
    virtual void setTimeRangeSelection(const KWTimeRange* range) = 0;
    virtual void clearGlobalTimeRangeSelection() = 0;
    /// Adds the snap points of every time view of the module.
    virtual void findSnaps(std::vector<QVTimeSnap>* snaps, bool forceAllVisible) = 0;
    virtual void setSnapped(bool snapped, const CMTime& time) = 0;
    virtual bool isSnappedAtTime(const CMTime* time) = 0;
};

/// The layer list at the left of a timeline, as a window module: the
/// layers list of the project panel in a narrower form (show, name and lock
/// columns) whose rows are the timeline's rows. The list decides which
/// objects have rows, how tall each row is (one vertical zoom for every
/// picture row), how the rows scroll (the timeline follows the list's
/// offset), and which child objects a row's bars show (the filters).
class QV_EXPORT QVTimelineLayerCoordinator : public QVLayerListModule {
public:
    /// A row without a picture; a picture row is this times the zoom.
    static constexpr double kBaseRowHeight = 18;
    /// Added to a row whose bars are a group over child bars.
    static constexpr double kGroupHeaderHeight = 15;
    /// Added, while keyframes are shown, to an effect's or a behaviour's row
    /// and to every other row.
    static constexpr double kEffectKeyframeHeight = 9;
    static constexpr double kKeyframeHeight = 11;
    /// The header strip's height.
    static constexpr double kHeaderStripHeight = 22;
    /// The vertical zoom's range and the zoom of a new coordinator.
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 20.0 / 9.0;
    static constexpr double kInitialZoom = 14.0 / 9.0;
    /// The preset zooms (picture rows of 18, 28, 35 and 40 points).
    static constexpr int kNumberOfZoomFactors = 4;
    static const double zoomFactors[kNumberOfZoomFactors];

    /// The timeline view beside the list and the timeline module (neither
    /// owned).
    QVTimelineLayerCoordinator(QVTimelineViewMulti* view, QVTimelineLayerControllerIF* controller);
    ~QVTimelineLayerCoordinator() override;
    const char* moduleClassName() const override { return "QVTimelineLayerCoordinator"; }

    // --- Rows, as the timeline asks for them
    long numberOfRows() const;
    /// The list's rows in the list's width over the given rect's height.
    WGRange rowsInRect(const ui::Rect& rect) const;
    /// The list's rect of the row (the zero rect without a list).
    ui::Rect rectOfRow(long row) const;
    /// The object root of the row's item, or null.
    QVChannelObjectRoot* rootAtRow(long row) const;
    /// The y of the visible part of the list (0 without a scroll view).
    double currentVerticalScroll() const;
    /// Scrolls the list by d points, kept inside the list.
    void verticalScrollBy(double d);
    double verticalLineScroll() const;
    /// Passed on to the timeline view.
    void findSnaps(std::vector<QVTimeSnap>* snaps, bool forceAllVisible);
    /// The child object root to show as a child bar, or null: any root that
    /// is not hidden.
    virtual QVChannelObjectRoot* rootFilter(QVChannelBase* channel) const;
    /// The folder to descend into for child bars, or null: any folder that
    /// is not hidden.
    virtual QVChannelFolder* folderFilter(QVChannelBase* channel) const;
    QVTimelineLayerControllerIF* timelineController() const { return _timelineController; }
    QVTimelineViewMulti* timelineView() const { return _timelineView; }
    /// From the timeline thumbnail mode, read on every call: names unless
    /// filmstrips (2), pictures unless names only (0), filmstrips for 2.
    bool showName() const;
    bool showImages() const;
    bool showFilmstrip() const;
    /// The thumbnail mode the three answers above use in place of the
    /// preference (0 names only, 1 first frames, 2 filmstrips), for a
    /// timeline that draws no pictures of its own; −1 (the default) follows
    /// the preference.
    void setThumbnailModeOverride(int mode) { _thumbnailModeOverride = mode; }
    int thumbnailModeOverride() const { return _thumbnailModeOverride; }
    /// The mode in force.
    int thumbnailMode() const;
    bool showKeyframes() const { return _showKeyframes; }
    /// Rows make room for a keyframe strip under their bars (the list is
    /// rebuilt).
    void setShowKeyframes(bool show);

    // --- Vertical zoom
    /// Clamped to [1, 20/9]; a change of less than 1e-7 does nothing, any
    /// other tells the timeline, rebuilds the list and its selection.
    void setZoomValue(double value);
    double zoomValue() const { return _zoomFactor; }
    /// The preset of index 0 to 3 (out of range: the nearest preset).
    static double zoomFactor(int index);
    /// A pinch: the zoom plus the magnification.
    void magnifyWithEvent(double magnification);

    // --- Module life
    void moduleViewWasInstalled(WGViewModule& module) override;
    void moduleViewWillBeRemoved(WGViewModule& module) override;
    bool wantsHeaderBar() const { return true; }
    bool containsHeaderView() const { return _containsHeaderView; }
    /// Shows (making it on first use) or removes the header strip.
    void setContainsHeaderView(bool contains);
    QVTableHeaderView* tableHeader() const { return _tableHeader.get(); }
    /// The module's view and the list it scrolls (null before the view is made).
    QVTimelineLayerScroll* layerScroll() const { return _layerScroll.get(); }
    QVTimelineLayerList* layerList() const;
    /// The list is rebuilt, then the timeline reloads its rows.
    void updateLayerList() override;
    /// Passed on to the controller.
    void updateMinusButton();
    std::unique_ptr<QVLayerNodeWrapper> newNodeWrapper(QVChannelObjectRootBase* root) override;
    /// A drag left the list: nothing.
    void dropExited();
    /// The row to select for an object: its nearest listed ancestor's row
    /// when the list does not show the object itself.
    long rowToSelectForNodeWrapper(QVLayerNodeWrapper* item, const std::vector<QVLayerNodeWrapper*>& parents) override;
    void notify(std::uint32_t flags) override;

    // --- Outline delegate
    void outlineViewItemDidExpand(WGOutlineView& outline, WGOutlineItem* item) override;
    void outlineViewItemDidCollapse(WGOutlineView& outline, WGOutlineItem* item) override;

    // --- Row heights
    double heightForItem(VHOutlineView& outline, WGOutlineItem* item) override;
    bool canChangeHeightOfItem(VHOutlineView& outline, WGOutlineItem* item) override;
    double checkChangeToHeightOfItem(VHOutlineView& outline, WGOutlineItem* item, double proposed) override;
    void changingHeightOfItem(VHOutlineView& outline, WGOutlineItem* item, double height) override;
    void changedHeightOfItem(VHOutlineView& outline, WGOutlineItem* item, double height) override;

    /// Keeps the timeline on the list: its bounds origin y becomes the list's
    /// scroll offset (22 points higher, less the top inset, with the header
    /// strip shown).
    void updateTimelineRect();

protected:
    /// Builds the scroll view over the list with the show, name and lock
    /// columns.
    std::shared_ptr<ui::View> makeView() override;
    /// Whether a row's height is dragged as a group row's (with the header's
    /// 15 points): a row drawn as a group here.
    virtual bool resizesAsGroup(WGOutlineItem* item) const;

private:
    /// The picture height inside a row of the given height (the row less
    /// its group header and keyframe strip).
    double zoomHeightFor(WGOutlineItem* item, double height) const;
    void applyDraggedZoom(double zoomHeight);

    std::shared_ptr<QVTimelineLayerScroll> _layerScroll;
    QVTimelineViewMulti* _timelineView = nullptr;
    QVTimelineLayerControllerIF* _timelineController = nullptr;
    bool _showKeyframes = false;
    bool _containsHeaderView = false;
    std::shared_ptr<QVTableHeaderView> _tableHeader;
    int _thumbnailModeOverride = -1;
};

/// The video timeline's layer list: rows and child bars only for objects of
/// pictures (no footage, audio layers or audio tracks), with masks,
/// behaviours and effects as the list's show switches say.
class QV_EXPORT QVTimelineImageLayerCoordinator : public QVTimelineLayerCoordinator {
public:
    using QVTimelineLayerCoordinator::QVTimelineLayerCoordinator;
    ~QVTimelineImageLayerCoordinator() override;
    const char* moduleClassName() const override { return "QVTimelineImageLayerCoordinator"; }

    QVChannelObjectRoot* rootFilter(QVChannelBase* channel) const override;
    /// Any folder that is not an object root, whatever its flags; a root
    /// only when the root filter admits it.
    QVChannelFolder* folderFilter(QVChannelBase* channel) const override;
};
