#pragma once

#include <Talvex/UI/QVLayerListOutlineView.h>

class QVTimelineLayerCoordinator;

/// The outline of the timeline's layer list: the layers list's outline, with
/// the timeline's row tints, a wheel that scrolls the timeline beside it (and
/// so both), drawing that reaches one point above the dirty rectangle (the
/// timeline's rows overlap their neighbours by one point), and the highlight
/// of a drop that someone else tracks over the list.
class QV_EXPORT QVTimelineLayerList : public QVLayerListOutlineView {
public:
    explicit QVTimelineLayerList(const ui::Rect& frame = ui::Rect());
    ~QVTimelineLayerList() override;

    /// The coordinator that is the list's data source, or null.
    QVTimelineLayerCoordinator* coordinator() const;

    // --- Drawing
    /// Redraws the whole frame on every draw (no after construction); set
    /// while the timeline module resizes the lists.
    bool drawEntireFrame() const { return _drawEntireFrame; }
    void setDrawEntireFrame(bool entire) { _drawEntireFrame = entire; }
    /// An item under a drop tracked by another view, and the row below which
    /// the drop goes (−1: onto the item itself); null clears it.
    void setExternalDropItem(WGOutlineItem* item, long row);
    WGOutlineItem* externalDropItem() const { return _externalDropItem; }
    long externalDropRow() const { return _externalDropRow; }
    /// Where the drop line between rows starts: the indentation of the
    /// item's children plus one and a half disclosure triangles past the
    /// start of the outline column.
    double externalDropLineOffset() const;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// 1 layer rows, 2 behaviour and effect rows, others the plain row.
    static ui::Color getRowColor(int kind);
    ui::Color rowColorForKind(int kind) const override;

    // --- Events
    /// Goes to the timeline view, which scrolls list and timeline together.
    void scrollWheel(const ui::Event& e) override;
    /// A drag left the list: the coordinator hears of it first.
    virtual void draggingExited();
    using QVLayerListOutlineView::draggingExited;
    /// The name column takes the width the fixed columns leave.
    void frameDidChange(const ui::Rect& old) override;

private:
    WGOutlineItem* _externalDropItem = nullptr;
    long _externalDropRow = -1;
    bool _drawEntireFrame = false;
};
