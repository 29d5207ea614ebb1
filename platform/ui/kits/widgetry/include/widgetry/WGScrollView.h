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
    void scrollToPoint(ui::Point p);

    /// The scroll view around this clip view, or null.
    WGScrollView* scrollView() const;

    /// Called when the document's frame changed (the outline and table views
    /// of the kit call it when they are resized inside a clip view).
    void documentFrameDidChange();

private:
    std::shared_ptr<ui::View> _document;
    double _topInset = 0;
};

/// The kit's scroll view: a clip view over a document view with a vertical
/// scroller along the right edge. The scroller can be replaced by one that
/// lives elsewhere in the window (`setVerticalScroller` with a scroller that
/// is not a subview); the view then drives that one instead. Scrolling by
/// wheel, by the scroller or by moving the clip view all end in
/// `reflectScrolledClipView`, which puts the scroller's value and knob where
/// the clip view stands.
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

    /// Points scrolled by an arrow or a wheel notch, and by a page (the
    /// visible height minus this overlap).
    double verticalLineScroll() const { return _lineScroll; }
    void setVerticalLineScroll(double points) { _lineScroll = points; }
    double verticalPageScroll() const { return _pageScroll; }
    void setVerticalPageScroll(double points) { _pageScroll = points; }

    /// Puts the clip view and the own scroller in place.
    virtual void tile();
    /// The clip view scrolled or its document changed: the scroller in use
    /// shows the clip view's position. The clip view's bounds and document
    /// rect set the value (0 at the top) and the knob proportion; the
    /// scroller is disabled while everything is in view.
    virtual void reflectScrolledClipView(WGClipView& clip);
    /// A press on a scroller: scrolls by a line or a page (times the
    /// multiplier) or to the knob's value, then reflects.
    virtual void doScroller(WGScroller& scroller, int hitPart, double multiplier);
    /// The wheel scrolls the document by its vertical delta in lines.
    void scrollWheel(const ui::Event& e) override;
    /// Scrolls the clip view to p, kept inside the document.
    void scrollClipViewTo(ui::Point p);

    bool respondsToCommand(const std::string& name) const override;
    bool perform(const std::string& name, void* sender) override;
    void frameDidChange(const ui::Rect& old) override;

private:
    std::shared_ptr<WGClipView> _clip;
    std::shared_ptr<WGScroller> _ownVScroller;
    WGScroller* _vScroller = nullptr;
    bool _hasVScroller = true;
    double _lineScroll = 10;
    double _pageScroll = 10;
};
