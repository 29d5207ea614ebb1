/*
 * Scrolls a document view by moving the bounds origin of the clip view that holds it, and keeps
 * scrollers and an optional header in step. Wheel and scroller input becomes a wanted origin,
 * which scrollClipViewTo constrains and hands to the clip view. The clip view then reports back
 * through reflectScrolledClipView, which sets the scroller values and the header offset. Layout
 * changes go through tile, which ends in the same report. The clip view finds its scroll view
 * through its superview, so it also works alone, without reporting.
 */
#include <widgetry/WGScrollView.h>

#include <widgetry/WGScroller.h>

#include <algorithm>
#include <cmath>

// --- Clip view

WGClipView::WGClipView(const ui::Rect& frame) : ui::View(frame) {}

WGClipView::~WGClipView() = default;

void WGClipView::setDocumentView(std::shared_ptr<ui::View> view)
{
    // Setting the same view again must stop here, or the view would be taken out of the hierarchy
    // and added back.
    if (_document == view)
        return;
    if (_document)
        _document->removeFromSuperview();
    _document = std::move(view);
    if (_document)
        addSubview(_document);
    // The old origin may lie outside the new document, so it is constrained before the change is
    // reported.
    setBoundsOrigin(constrainScrollPoint(bounds().origin));
    documentFrameDidChange();
}

// The rectangle is in the clip view's bounds coordinates, the same space as the scroll origin, and
// is empty when there is no document.
ui::Rect WGClipView::documentRect() const
{
    return _document ? _document->frame() : ui::Rect();
}

ui::Rect WGClipView::documentVisibleRect() const
{
    const ui::Rect b = bounds();
    if (!_document)
        return b;
    const ui::Rect d = _document->frame();
    // Shifts the bounds into coordinates that start at the document's corner: with the document at
    // y 10 and the bounds at y 50, the visible part starts at 40.
    return ui::Rect(b.minX() - d.minX(), b.minY() - d.minY(), b.width(), b.height());
}

ui::Point WGClipView::constrainScrollPoint(ui::Point p) const
{
    const ui::Rect d = documentRect();
    const ui::Rect b = bounds();
    // The outer max keeps the upper limit from falling below the lower one, which std::clamp
    // requires. A document 500 high in a clip 200 high can scroll to 300, so 450 becomes 300; a
    // document smaller than the clip is held at its near edge. A coordinate that is not finite
    // also goes to the near edge.
    const double maxX = std::max(d.minX(), d.maxX() - b.width());
    const double maxY = std::max(d.minY(), d.maxY() - b.height());
    const double x = std::isfinite(p.x) ? std::clamp(p.x, d.minX(), maxX) : d.minX();
    const double y = std::isfinite(p.y) ? std::clamp(p.y, d.minY(), maxY) : d.minY();
    return ui::Point{x, y};
}

// The point is used as given, so callers constrain it first. A move to the current origin is not
// reported to the scroll view.
void WGClipView::scrollPoint(ui::Point p)
{
    if (p == bounds().origin)
        return;
    setBoundsOrigin(p);
    if (WGScrollView* scroll = scrollView())
        scroll->reflectScrolledClipView(*this);
}

WGScrollView* WGClipView::scrollView() const
{
    return dynamic_cast<WGScrollView*>(superview());
}

void WGClipView::documentFrameDidChange()
{
    // A document that shrank leaves no empty space in view.
    const ui::Point kept = constrainScrollPoint(bounds().origin);
    if (kept != bounds().origin)
        setBoundsOrigin(kept);
    // Reported even when the origin stayed put, since a new document size alone changes the knob's
    // length and position.
    if (WGScrollView* scroll = scrollView())
        scroll->reflectScrolledClipView(*this);
}

// --- Scroll view

WGScrollView::WGScrollView(const ui::Rect& frame) : ui::View(frame)
{
    // Both scrollers are made up front and later hidden or shown rather than created on demand, so
    // tile can use them without null checks. Each names this view as target, which leads its
    // action to perform.
    _clip = std::make_shared<WGClipView>();
    _ownVScroller = std::make_shared<WGScroller>(ui::Rect(0, 0, WGScroller::kScrollerWidth, 100));
    _ownVScroller->setTarget(this);
    _ownVScroller->setAction(kScrollerAction);
    _vScroller = _ownVScroller.get();
    _ownHScroller = std::make_shared<WGScroller>(ui::Rect(0, 0, 100, WGScroller::kScrollerWidth));
    _ownHScroller->setTarget(this);
    _ownHScroller->setAction(kScrollerAction);
    _ownHScroller->setHidden(true);
    addSubview(_clip);
    addSubview(_ownVScroller);
    addSubview(_ownHScroller);
    tile();
}

WGScrollView::~WGScrollView() = default;

void WGScrollView::setDocumentView(std::shared_ptr<ui::View> view)
{
    _clip->setDocumentView(std::move(view));
    // The clip view returns early when the document is unchanged; this call brings the scrollers
    // up to date in that case too.
    reflectScrolledClipView(*_clip);
}

// Lets a scroller placed elsewhere show the vertical position; null goes back to the built-in one.
// The pointer is not owned, so the scroller must live as long as it is set here. Its target and
// action are not touched, and tile goes on laying out the built-in scroller.
void WGScrollView::setVerticalScroller(WGScroller* scroller)
{
    _vScroller = scroller ? scroller : _ownVScroller.get();
}

void WGScrollView::setHasVerticalScroller(bool has)
{
    if (has == _hasVScroller)
        return;
    _hasVScroller = has;
    tile();
}

void WGScrollView::setHasHorizontalScroller(bool has)
{
    if (has == _hasHScroller)
        return;
    _hasHScroller = has;
    tile();
}

void WGScrollView::setHeaderView(std::shared_ptr<ui::View> header)
{
    if (header == _header)
        return;
    if (_header)
        _header->removeFromSuperview();
    _header = std::move(header);
    // The header clip exists exactly while there is a header. reflectScrolledClipView relies on
    // this when it uses the clip after testing only the header.
    if (_header && !_headerClip) {
        _headerClip = std::make_shared<ui::View>();
        addSubview(_headerClip);
    }
    if (_header)
        _headerClip->addSubview(_header);
    else if (_headerClip) {
        _headerClip->removeFromSuperview();
        _headerClip.reset();
    }
    tile();
}

// Gives the header the top strip, the scrollers the right and bottom edges and the clip view the
// rest. In a view 200 high with a header of 20 and no horizontal scroller, the clip view starts at
// y 20 and is 180 high. Sizes stop at zero when the view is too small.
void WGScrollView::tile()
{
    const ui::Rect b = bounds();
    const double scroller = _hasVScroller ? WGScroller::kScrollerWidth : 0;
    const double bar = _hasHScroller ? WGScroller::kScrollerWidth : 0;
    const double top = _header ? _header->frame().height() : 0;
    const double width = std::max(0.0, b.width() - scroller);
    const double height = std::max(0.0, b.height() - top - bar);
    _ownVScroller->setHidden(!_hasVScroller);
    _ownVScroller->setFrame(ui::Rect(b.width() - scroller, top, scroller, height));
    _ownHScroller->setHidden(!_hasHScroller);
    _ownHScroller->setFrame(ui::Rect(0, b.height() - bar, width, bar));
    if (_headerClip)
        _headerClip->setFrame(ui::Rect(0, 0, width, top));
    _clip->setFrame(ui::Rect(0, top, width, height));
    // A larger clip view can reach past the document's end at the old origin, so the origin is
    // constrained again after the frame is set.
    _clip->setBoundsOrigin(_clip->constrainScrollPoint(_clip->bounds().origin));
    reflectScrolledClipView(*_clip);
}

void WGScrollView::frameDidChange(const ui::Rect&)
{
    tile();
}

void WGScrollView::reflectScrolledClipView(WGClipView& clip)
{
    // Reports from a clip view other than this view's own are ignored.
    if (&clip != _clip.get())
        return;
    const ui::Rect b = clip.bounds();
    const ui::Rect d = clip.documentRect();
    if (_header) {
        // The header is as wide as what scrolls and stands where the
        // document's left edge is.
        const ui::Rect h = _header->frame();
        const double wide = std::max(d.width(), b.width());
        if (h.width() != wide || h.minX() != 0 || h.minY() != 0)
            _header->setFrame(ui::Rect(0, 0, wide, h.height()));
        // The header follows sideways scrolling only; its y origin stays 0, so it remains in place
        // while the document moves up and down.
        const ui::Point origin{b.minX() - d.minX(), 0};
        if (_headerClip->bounds().origin != origin) {
            _headerClip->setBoundsOrigin(origin);
            _headerClip->setNeedsDisplay();
        }
    }
    if (_hasHScroller) {
        const bool sideways = d.width() > b.width();
        _ownHScroller->setEnabled(sideways);
        // Inside this test the document is wider than the clip, so the division below cannot be by
        // zero.
        if (sideways) {
            _ownHScroller->setDoubleValue((b.minX() - d.minX()) / (d.width() - b.width()));
            _ownHScroller->setKnobProportion(b.width() / d.width());
        }
    }
    if (!_vScroller)
        return;
    const bool canScroll = d.height() > b.height();
    _vScroller->setEnabled(canScroll);
    if (!canScroll)
        return;
    // Turns the origin into a fraction of the scrollable distance. A document 500 high in a clip
    // 200 high, scrolled to 150, gives a value of 0.5 and a knob proportion of 0.4.
    const double value = (b.minY() - d.minY()) / (d.height() - b.height());
    _vScroller->setDoubleValue(value);
    _vScroller->setKnobProportion(b.height() / d.height());
}

void WGScrollView::scrollClipViewTo(ui::Point p)
{
    _clip->scrollPoint(_clip->constrainScrollPoint(p));
}

void WGScrollView::doScroller(WGScroller& scroller, int hitPart, double multiplier)
{
    const ui::Rect b = _clip->bounds();
    const ui::Rect d = _clip->documentRect();
    // A scroller other than the built-in horizontal one counts as vertical, which covers one set
    // through setVerticalScroller.
    const bool sideways = &scroller == _ownHScroller.get();
    const double visible = sideways ? b.width() : b.height();
    const double range = std::max(0.0, (sideways ? d.width() : d.height()) - visible);
    // A page step is shorter than the visible length by _pageScroll, so that much of the old
    // content stays in view.
    const double page = std::max(0.0, visible - _pageScroll);
    double at = sideways ? b.minX() : b.minY();
    switch (hitPart) {
    case WGScroller::kDecrementLine: at -= _lineScroll * multiplier; break;
    case WGScroller::kIncrementLine: at += _lineScroll * multiplier; break;
    case WGScroller::kDecrementPage: at -= page * multiplier; break;
    case WGScroller::kIncrementPage: at += page * multiplier; break;
    // The reverse of the value computed in reflectScrolledClipView: 0.5 over a range of 300 puts
    // the origin 150 past the document's edge.
    case WGScroller::kKnob: at = (sideways ? d.minX() : d.minY()) + scroller.doubleValue() * range; break;
    default: return;
    }
    scrollClipViewTo(sideways ? ui::Point{at, b.minY()} : ui::Point{b.minX(), at});
    // scrollPoint reports nothing when the origin does not change, so this sets the knob back to
    // the true position even then.
    reflectScrolledClipView(*_clip);
}

void WGScrollView::scrollWheel(const ui::Event& e)
{
    const ui::Rect b = _clip->bounds();
    double dx = e.deltaX, dy = e.deltaY;
    // Shift turns the wheel sideways where there is room to scroll that way.
    if (dx == 0 && (e.modifierFlags & ui::kShiftKeyMask) && _clip->documentRect().width() > b.width()) {
        dx = dy;
        dy = 0;
    }
    if (dx == 0 && dy == 0)
        return;
    // Positive deltas move the origin towards the document's start. The result may lie out of
    // range, since scrollClipViewTo constrains it.
    scrollClipViewTo(ui::Point{b.minX() - dx * _lineScroll, b.minY() - dy * _lineScroll});
}

bool WGScrollView::respondsToCommand(const std::string& name) const
{
    return name == kScrollerAction || ui::View::respondsToCommand(name);
}

bool WGScrollView::perform(const std::string& name, void* sender)
{
    if (name == kScrollerAction) {
        // The sender of this command must be a WGScroller, because the cast is not checked. A null
        // sender counts as handled but scrolls nothing.
        if (auto* scroller = static_cast<WGScroller*>(sender))
            doScroller(*scroller, scroller->hitPart(), 1.0);
        return true;
    }
    return ui::View::perform(name, sender);
}

ui::Size WGScrollView::contentSize() const
{
    return contentView() ? contentView()->frame().size : ui::Size();
}
