#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Event.h>
#include <ui/View.h>

#include <memory>
#include <string>

class WGScroller;
class WGScrollView;

/// The clip view of a scroll view: it shows a part of its one subview, the
/// document view, and scrolls it by moving its own bounds origin. Every
/// scroll and every change of the document's frame is reported to the
/// enclosing scroll view (`reflectScrolledClipView`), so its scrollers follow.
class WG_EXPORT WGClipView : public ui::View {
public:
    explicit WGClipView(const ui::Rect& frame = ui::Rect());
    ~WGClipView() override;

    ui::View* documentView() const { return _document.get(); }
    void setDocumentView(std::shared_ptr<ui::View> view);
    /// The document's frame (the zero rectangle without a document).
    ui::Rect documentRect() const;
    /// The part of the document in view, in the document's coordinates.
    ui::Rect documentVisibleRect() const;

    /// Space left free above the document (a header over the content).
    double topContentInset() const { return _topInset; }
    void setTopContentInset(double inset) { _topInset = inset; }

    /// The nearest origin that keeps the view inside the document (the top
    /// left corner when the document is smaller than the view).
    ui::Point constrainScrollPoint(ui::Point p) const;
    /// Moves the bounds origin to p (unconstrained) and tells the scroll view.
    void scrollPoint(ui::Point p);

    /// The scroll view around this clip view, or null.
    WGScrollView* scrollView() const;

    /// Called when the document's frame changed (the outline and table views
    /// of the kit call it when they are resized inside a clip view): the
    /// bounds origin is kept inside the document.
    void documentFrameDidChange();

private:
    std::shared_ptr<ui::View> _document;
    double _topInset = 0;
};

/// The kit's scroll view: a clip view over a document view with a vertical
/// scroller along the right edge and, when asked for, a horizontal one
/// along the bottom and a header above the clip view (a table's column
/// header) that scrolls sideways with the document. The vertical scroller
/// can be replaced by one that lives elsewhere in the window
/// (`setVerticalScroller` with a scroller that is not a subview); the view
/// then drives that one instead. Scrolling by wheel, by a scroller or by
/// moving the clip view all end in `reflectScrolledClipView`, which puts the
/// scrollers' values and knobs and the header where the clip view stands.
class WG_EXPORT WGScrollView : public ui::View {
public:
    /// The command a scroller sends to reach `doScroller`.
    static constexpr const char* kScrollerAction = "_doScroller:";

    explicit WGScrollView(const ui::Rect& frame = ui::Rect());
    ~WGScrollView() override;

    WGClipView* contentView() const { return _clip.get(); }
    ui::View* documentView() const { return _clip->documentView(); }
    void setDocumentView(std::shared_ptr<ui::View> view);
    /// The part of the document in view, in the document's coordinates.
    ui::Rect documentVisibleRect() const { return _clip->documentVisibleRect(); }

    /// The vertical scroller in use (the view's own unless replaced; never
    /// owned when replaced).
    WGScroller* verticalScroller() const { return _vScroller; }
    /// Replaces the scroller in use; null puts the view's own back.
    void setVerticalScroller(WGScroller* scroller);
    /// The scroller the view made for itself.
    WGScroller* ownVerticalScroller() const { return _ownVScroller.get(); }
    bool hasVerticalScroller() const { return _hasVScroller; }
    /// Whether the own scroller takes room at the right edge.
    void setHasVerticalScroller(bool has);

    /// The horizontal scroller along the bottom edge (there only while the
    /// view has one; none by default).
    WGScroller* horizontalScroller() const { return _ownHScroller.get(); }
    bool hasHorizontalScroller() const { return _hasHScroller; }
    void setHasHorizontalScroller(bool has);

    /// The header above the clip view, as high as its frame when set and as
    /// wide as the document (at least the clip view); it moves sideways with
    /// the document and stays put when the document scrolls up or down.
    /// Null takes it away.
    ui::View* headerView() const { return _header.get(); }
    void setHeaderView(std::shared_ptr<ui::View> header);
    /// The view that holds the header and shows its part in view.
    ui::View* headerClipView() const { return _headerClip.get(); }

    /// Points scrolled by an arrow or a wheel notch, and by a page (the
    /// visible height, or width, minus this overlap), both ways.
    double verticalLineScroll() const { return _lineScroll; }
    void setVerticalLineScroll(double points) { _lineScroll = points; }
    double verticalPageScroll() const { return _pageScroll; }
    void setVerticalPageScroll(double points) { _pageScroll = points; }
    /// Scrollers drawn over the content (they take no room of it).
    void setupWithOverlayScrollers() { _overlayScrollers = true; }
    bool hasOverlayScrollers() const { return _overlayScrollers; }
    bool drawsBackground() const { return _drawsBackground; }
    void setDrawsBackground(bool on) { _drawsBackground = on; }
    /// The size of the content view (the visible part of the document).
    ui::Size contentSize() const;

    /// Puts the header, the clip view and the own scrollers in place.
    virtual void tile();
    /// The clip view scrolled or its document changed: the scrollers show
    /// the clip view's position. The clip view's bounds and document rect
    /// set each value (0 at the top, respectively the left) and knob
    /// proportion; a scroller is disabled while everything is in view along
    /// it. The header follows the clip view sideways.
    virtual void reflectScrolledClipView(WGClipView& clip);
    /// A press on a scroller: scrolls by a line or a page (times the
    /// multiplier) or to the knob's value, then reflects. The horizontal
    /// scroller scrolls sideways, any other up and down.
    virtual void doScroller(WGScroller& scroller, int hitPart, double multiplier);
    /// The wheel scrolls the document by its deltas in lines: the vertical
    /// delta up and down (sideways with Shift held and no horizontal delta),
    /// the horizontal one sideways.
    void scrollWheel(const ui::Event& e) override;
    /// Scrolls the clip view to p, kept inside the document.
    void scrollClipViewTo(ui::Point p);

    bool respondsToCommand(const std::string& name) const override;
    bool perform(const std::string& name, void* sender) override;
    void frameDidChange(const ui::Rect& old) override;

private:
    bool _overlayScrollers = false;
    bool _drawsBackground = true;
    std::shared_ptr<WGClipView> _clip;
    std::shared_ptr<WGScroller> _ownVScroller;
    WGScroller* _vScroller = nullptr;
    bool _hasVScroller = true;
    std::shared_ptr<WGScroller> _ownHScroller;
    bool _hasHScroller = false;
    std::shared_ptr<ui::View> _headerClip;
    std::shared_ptr<ui::View> _header;
    double _lineScroll = 10;
    double _pageScroll = 10;
};
