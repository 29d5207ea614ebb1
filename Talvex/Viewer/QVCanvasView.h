#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVCanvasDivider.h>

#include <ui/View.h>

#include <array>
#include <memory>
#include <vector>

class QVCanvasModule;
class QVViewerDelegate;

/// The split canvas: the view that holds the canvas's one to four viewers
/// as sub-views. It lays them out for a layout (1 single, 2 side by side, 3
/// stacked, 4 two over one, 5 two beside one, 6 three beside one, 7 quad;
/// 0 and any other number lay out as 1), makes one viewer per sub-view from
/// the interface file "QVGLViewer", keeps for every layout which of the
/// document's four viewer states each sub-view position shows, finds the
/// dividers between neighbouring viewers and lets the user drag them,
/// keeping every viewer at least its minimum size.
///
/// The view is unflipped: its coordinates start at the lower left and y
/// grows upwards.
class QV_EXPORT QVCanvasView : public ui::View {
public:
    static constexpr int kLayoutCount = 8;
    static constexpr int kMaxSubviews = 4;
    static constexpr int kMaxDragged = 4;
    /// The interface file that makes one viewer (its builder gets the
    /// canvas view and sets loadedQVGLViewer).
    static constexpr const char* kViewerNibName = "QVGLViewer";
    /// What a viewer needs at least, wide and high.
    static constexpr ui::Size kViewerMinSize{256, 128};

    explicit QVCanvasView(const ui::Rect& frame = ui::Rect());
    ~QVCanvasView() override;

    bool isFlipped() const override { return false; }
    bool isOpaque() const override { return true; }
    bool autoresizesSubviews() const { return true; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

    /// The rectangles of the sub-views of `layout` in a view of width W and
    /// height H, in sub-view position order. Half sizes are whole points:
    /// the left or lower part takes floor(W/2), the other the rest; layout
    /// 6's column of three takes floor(H/3) for the top row, the bottom row
    /// the remainder.
    static std::vector<ui::Rect> layoutRects(int layout, double width, double height);

    /// Lays the view out in `layout` and makes its viewers; `activeIndex` is
    /// the active sub-view position in `oldLayout`. Returns the viewer that is
    /// to be active in the new layout (null when none). The viewer state that
    /// was active stays active: when the new layout does not show its
    /// position, it is exchanged into the new layout's active position.
    ui::View* setSubViewLayoutForCanvas(int layout, int activeIndex, int oldLayout);
    /// The viewer-state index (0 to 3) that `subview` shows in `layout`: the
    /// viewer being made counts at its loading position, any other view at
    /// its position among the sub-views (0 when it is none of them). With no
    /// view, the position recorded as active for the layout at its last
    /// switch.
    int viewIndexFromCanvasLayout(int layout, const ui::View* subview) const;
    /// The viewer-state index at a sub-view position of a layout.
    int viewIndexAtPosition(int layout, int position) const;
    /// The position of `view` among the sub-views, or -1.
    int positionOfSubview(const ui::View* view) const;
    const std::array<int, kMaxSubviews>& subViewMapRow(int layout) const { return _subViewMap[rowOf(layout)]; }
    int activeSubViewOfLayout(int layout) const { return _activeSubViews[rowOf(layout)]; }

    // Dividers.
    void makeDividers();
    const std::vector<QVCanvasDivider>& dividers() const { return _dividers; }
    /// The divider whose bounds equal `rect` exactly, or null.
    QVCanvasDivider* findDivider(const ui::Rect& rect);
    /// Whether a divider lies under `point` (view coordinates); records the
    /// dividers under it (at most four) and the sizes their views have now.
    bool dividerHitCheck(ui::Point point);
    /// Whether a divider lies under `point` (view coordinates), recording
    /// nothing.
    bool isOnDivider(ui::Point point) const;
    /// Whether a divider drag starts at the press.
    bool canvasMouseDown(const ui::Event& event);
    /// False when no divider is being dragged; else moves the dragged
    /// dividers and their attached ones.
    bool canvasMouseDragged(const ui::Event& event);
    /// Presses the viewers pass on: a press on a divider starts a drag.
    void mouseDown(const ui::Event& event) override { canvasMouseDown(event); }
    void mouseDragged(const ui::Event& event) override { canvasMouseDragged(event); }
    void mouseUp(const ui::Event& event) override;
    bool draggingDivider() const { return _draggingDividers[0] >= 0; }
    const std::array<int, kMaxDragged>& draggingDividers() const { return _draggingDividers; }
    /// Resizes the views on both sides of one divider by `delta` (points
    /// right, or down for a horizontal divider), within the views' minimum
    /// sizes; views already in `changedViews` are left alone.
    void moveDivider(QVCanvasDivider& divider, float delta, std::vector<ui::View*>& changedViews);
    /// Cross-hairs where dividers meet end to end, resize cursors along
    /// each divider.
    void resetCursorRects() override;

    /// The minimum size of a sub-view: a viewer's own, else kViewerMinSize.
    virtual ui::Size subviewMinSize(const ui::View& view) const;

    bool isRebuilding() const { return _isRebuilding; }
    void setIsRebuilding(bool rebuilding) { _isRebuilding = rebuilding; }
    /// The delegate handed to the viewers: to those made later and to the
    /// viewers already shown (each keeps it while it is the active view).
    const std::shared_ptr<QVViewerDelegate>& viewerDelegate() const { return _viewerDelegate; }
    void setViewerDelegate(std::shared_ptr<QVViewerDelegate> delegate);
    /// The outlet the viewer's interface file fills while one sub-view is
    /// made; cleared after use.
    const std::shared_ptr<ui::View>& loadedQVGLViewer() const { return _loadedQVGLViewer; }
    void setLoadedQVGLViewer(std::shared_ptr<ui::View> viewer) { _loadedQVGLViewer = std::move(viewer); }
    int loadingSubview() const { return _loadingSubview; }

    /// Registers the builder of "QVGLViewer" unless one is registered
    /// already: a QVGLViewer, connected to the canvas view's module and
    /// delegate, showing the viewer state the module finds for it, filling
    /// the canvas view's outlet.
    static void registerViewerNib();

    /// The canvas module that owns the view (the viewers reach it).
    QVCanvasModule* canvasModule() const { return _canvasModule; }
    void setCanvasModule(QVCanvasModule* module) { _canvasModule = module; }
    /// The layout last laid out (being laid out while the viewers are made).
    int currentLayout() const { return _currentLayout; }
    /// A new size lays the current layout out again.
    void frameDidChange(const ui::Rect& old) override;

protected:
    /// Called before a layout switch takes `view` out (a viewer mirroring
    /// the headset stops its mirror timer).
    virtual void willRemoveSubview(ui::View& view);

private:
    static int rowOf(int layout) { return layout >= 0 && layout < kLayoutCount ? layout : 1; }

    std::shared_ptr<ui::View> _loadedQVGLViewer;
    int _loadingSubview = -1;
    std::vector<QVCanvasDivider> _dividers;
    std::array<int, kMaxDragged> _draggingDividers{-1, -1, -1, -1};
    ui::Point _lastDragMouse;
    std::array<std::array<int, kMaxSubviews>, kLayoutCount> _subViewMap{};
    std::array<int, kLayoutCount> _activeSubViews{};
    bool _isRebuilding = false;
    std::shared_ptr<QVViewerDelegate> _viewerDelegate;
    QVCanvasModule* _canvasModule = nullptr;
    int _currentLayout = 1;
};
