#pragma once

#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/UI/QVTimebarViewBase.h>
#include <Talvex/UI/QVTimelineView.h>

#include <vector>

class QVDropTargetInfo;

/// The canvas's mini timeline: one row under the canvas showing the whole
/// scene (time 0 at x = 0, the scene's end at x = width − 1) in which the
/// objects selected in the scene are drawn as small bars, with the play
/// range, the project markers and the snap lines. Bars can be trimmed,
/// moved and slipped as in the timeline; the view keeps a bar selection of
/// its own, emptied by any change of the scene's selection. It has no layer
/// list and no timing coordinator.
///
/// A scene of no duration or a view narrower than 2 points has no scale:
/// nothing is drawn and nothing is hit until both are positive.
///
/// As a display of the canvas's cache display manager it marks the frames
/// the RAM cache holds with a band along its bottom.
///
/// Main thread only.
class QV_EXPORT QVTimelineViewForViewer : public QVTimelineView,
                                          public QVCacheDisplay,
                                          public QVTimebarSnapsDelegate {
public:
    explicit QVTimelineViewForViewer(const ui::Rect& frame = ui::Rect());
    ~QVTimelineViewForViewer() override;

    bool isOpaque() const override { return false; }

    // --- Hooks
    KWTimeRange getDisplayRange() const override;
    CMTime getSecondsPerPixel() const override;
    double getPixelsPerSecond() const override;
    CMTime getCurrentTime() const override;
    KWTimeRange getPlayRange() const override;
    int numberOfRows() const override;
    QVTimelineRowRange rowsInRect(const ui::Rect& rect) const override;
    ui::Rect rectOfRow(int row) const override;
    bool useMiniTimebars() const override { return true; }
    QVChannelObjectRoot* rootFilter(QVChannelBase* channel) const override;
    QVChannelFolder* folderFilter(QVChannelBase* channel) const override;
    std::shared_ptr<QVTimelineRow> allocRow(unsigned row) override;
    bool dropEditing() const override { return false; }
    /// While something is dragged over the view its row shows a drop bar.
    bool dropping() const { return _dropping; }
    /// Whether the view has a scale (a scene of some duration, 2 points wide).
    bool hasScale() const;

    // --- Selection of bars (apart from the scene's)
    void selectRoot(QVChannelObjectRoot* root, bool addToCurrent) override;
    bool isRootSelected(QVChannelObjectRoot* root) const override;
    void getSelectedRoots(QVChannelFolder* folder, QVTimelineRootSet* roots) const override;
    void clearSelection() override;
    void updateSelection() override;
    void notifyOthersOfSelectionChange() override;
    const std::vector<QVChannelObjectRoot*>& singleSelected() const { return _singleSelected; }

    /// The selected objects of the scene the row shows: every selected
    /// object in the scene's order (groups without descendants left out)
    /// whose root channel the filter admits.
    std::vector<QVChannelObjectRoot*> selectedObjectRoots() const;

    // --- Snapping
    void findCommonSnaps(QVTimeSnapList* snaps) override;
    using QVTimelineView::findSnaps;
    /// As the canvas time bar's snaps delegate: the rows' own targets (the
    /// bars of the selected objects).
    void findSnaps(std::vector<QVTimeSnap>& snaps, bool forceAllVisible) override;
    /// Redraws only when the state or the time is new.
    void setSnapped(bool snapped, const CMTime& time) override;

    // --- Drops
    /// The drop record at a point of the view: visual and audio media; after
    /// the one selected object under the point, inside its group (a selected
    /// group receives the items itself and turns the drop-on-layer state on).
    void createDropInfo(QVDropTargetInfo& info, ui::Point location) override;
    bool dropOnLayer() const { return _dropOnLayer; }

    // --- The RAM cache's frames
    /// Not owned: leaves the previous manager's displays and joins the new
    /// one's (null: leaves only).
    void setCacheDisplayManager(QVCacheDisplayManager* manager) override;
    QVCacheDisplayManager* cacheDisplayManager() const { return _cacheDisplayManager; }
    void updateCacheDisplay() override { setNeedsDisplay(); }

    // --- Drawing
    void drawBackground(ui::Painter& painter, const ui::Rect& rect) override;
    void drawDropBar(ui::Painter&, const ui::Rect&) override {}

private:
    mutable KWTimeRange _singleRange;
    std::vector<QVChannelObjectRoot*> _singleSelected;
    QVCacheDisplayManager* _cacheDisplayManager = nullptr;
};
