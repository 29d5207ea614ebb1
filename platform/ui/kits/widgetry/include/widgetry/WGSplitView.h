#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/View.h>

class WGSplitView;

/// What a split view asks of its delegate. Every answer defaults to the
/// split's own behaviour, so a delegate overrides only what it changes.
class WG_EXPORT WGSplitViewDelegate {
public:
    virtual ~WGSplitViewDelegate();
    /// Before the split lays its subviews out again.
    virtual void splitViewWillResizeSubviews(WGSplitView&) {}
    /// After the split laid its subviews out again (a resize or a divider
    /// moved).
    virtual void splitViewDidResizeSubviews(WGSplitView&) {}
    /// Lays the subviews out after the split's size changed; the default
    /// asks the split to adjust its subviews.
    virtual void splitViewResizeSubviewsWithOldSize(WGSplitView& split, ui::Size oldSize);
    /// Limits of a divider's position (along the split's axis, in its
    /// bounds); the defaults keep the proposed values.
    virtual double splitViewConstrainMinCoordinate(WGSplitView&, double proposed, int /*divider*/)
    {
        return proposed;
    }
    virtual double splitViewConstrainMaxCoordinate(WGSplitView&, double proposed, int /*divider*/)
    {
        return proposed;
    }
};

/// The kit's split view: its subviews side by side (a vertical split: the
/// dividers are vertical lines) or stacked from the top (a horizontal
/// split), with a divider between each two that the user can drag. The
/// dividers' places are the subviews' frames: moving a divider resizes the
/// two subviews beside it.
class WG_EXPORT WGSplitView : public ui::View {
public:
    explicit WGSplitView(const ui::Rect& frame = ui::Rect(), bool vertical = true);
    ~WGSplitView() override;

    bool isVertical() const { return _vertical; }
    void setVertical(bool vertical);
    /// 1: thick, 2: thin (one point), 3: pane splitter.
    int dividerStyle() const { return _dividerStyle; }
    void setDividerStyle(int style);
    double dividerThickness() const;
    /// The colour the dividers are drawn in (the kit's dark shade).
    virtual ui::Color dividerColor() const;

    WGSplitViewDelegate* delegate() const { return _delegate; }
    /// Not owned.
    void setDelegate(WGSplitViewDelegate* delegate) { _delegate = delegate; }

    /// Shares the split's extent among the subviews: each keeps its share of
    /// what it had (equal shares when none had any), the dividers between
    /// them.
    void adjustSubviews();
    /// Moves divider `index` to `position` (along the axis), within the
    /// delegate's limits and the two subviews beside it, and tells the
    /// delegate.
    void setPositionOfDivider(double position, int index);
    /// Where divider `index` starts along the axis (the end of the subview
    /// before it).
    double positionOfDivider(int index) const;
    /// The divider under a point of the bounds, or −1.
    int dividerAtPoint(ui::Point p) const;

    void frameDidChange(const ui::Rect& old) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    ui::View* hitTest(ui::Point p) override;

private:
    double along(const ui::Rect& r) const { return _vertical ? r.width() : r.height(); }
    double startOf(const ui::Rect& r) const { return _vertical ? r.minX() : r.minY(); }

    bool _vertical;
    int _dividerStyle = 1;
    WGSplitViewDelegate* _delegate = nullptr;
    int _draggedDivider = -1;
    double _dragOffset = 0;
};
