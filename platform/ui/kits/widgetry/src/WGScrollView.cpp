#include <widgetry/WGScrollView.h>

#include <widgetry/WGScroller.h>

#include <algorithm>
#include <cmath>

// --- Clip view

WGClipView::WGClipView(const ui::Rect& frame) : ui::View(frame) {}

WGClipView::~WGClipView() = default;

void WGClipView::setDocumentView(std::shared_ptr<ui::View> view)
{
    if (_document == view)
        return;
    if (_document)
        _document->removeFromSuperview();
    _document = std::move(view);
    if (_document)
        addSubview(_document);
    setBoundsOrigin(constrainScrollPoint(bounds().origin));
    documentFrameDidChange();
}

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
    return ui::Rect(b.minX() - d.minX(), b.minY() - d.minY(), b.width(), b.height());
}

ui::Point WGClipView::constrainScrollPoint(ui::Point p) const
{
    const ui::Rect d = documentRect();
    const ui::Rect b = bounds();
    const double maxX = std::max(d.minX(), d.maxX() - b.width());
    const double maxY = std::max(d.minY(), d.maxY() - b.height());
    const double x = std::isfinite(p.x) ? std::clamp(p.x, d.minX(), maxX) : d.minX();
    const double y = std::isfinite(p.y) ? std::clamp(p.y, d.minY(), maxY) : d.minY();
    return ui::Point{x, y};
}

void WGClipView::scrollToPoint(ui::Point p)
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
    if (WGScrollView* scroll = scrollView())
        scroll->reflectScrolledClipView(*this);
}

// --- Scroll view

WGScrollView::WGScrollView(const ui::Rect& frame) : ui::View(frame)
{
    _clip = std::make_shared<WGClipView>();
    _ownVScroller = std::make_shared<WGScroller>(ui::Rect(0, 0, WGScroller::kScrollerWidth, 100));
    _ownVScroller->setTarget(this);
    _ownVScroller->setAction(kScrollerAction);
    _vScroller = _ownVScroller.get();
    addSubview(_clip);
    addSubview(_ownVScroller);
    tile();
}

WGScrollView::~WGScrollView() = default;

void WGScrollView::setDocumentView(std::shared_ptr<ui::View> view)
{
    _clip->setDocumentView(std::move(view));
    reflectScrolledClipView(*_clip);
}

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

void WGScrollView::tile()
{
    const ui::Rect b = bounds();
    const double scroller = _hasVScroller ? WGScroller::kScrollerWidth : 0;
    _ownVScroller->setHidden(!_hasVScroller);
    _ownVScroller->setFrame(ui::Rect(b.width() - scroller, 0, scroller, b.height()));
    _clip->setFrame(ui::Rect(0, 0, std::max(0.0, b.width() - scroller), b.height()));
    _clip->setBoundsOrigin(_clip->constrainScrollPoint(_clip->bounds().origin));
    reflectScrolledClipView(*_clip);
}

void WGScrollView::frameDidChange(const ui::Rect&)
{
    tile();
}

void WGScrollView::reflectScrolledClipView(WGClipView& clip)
{
    if (&clip != _clip.get() || !_vScroller)
        return;
    const ui::Rect b = clip.bounds();
    const ui::Rect d = clip.documentRect();
    const bool canScroll = d.height() > b.height();
    _vScroller->setEnabled(canScroll);
    if (!canScroll)
        return;
    const double value = (b.minY() - d.minY()) / (d.height() - b.height());
    _vScroller->setDoubleValue(value);
    _vScroller->setKnobProportion(b.height() / d.height());
}

void WGScrollView::scrollClipViewTo(ui::Point p)
{
    _clip->scrollToPoint(_clip->constrainScrollPoint(p));
}

void WGScrollView::doScroller(WGScroller& scroller, int hitPart, double multiplier)
{
    const ui::Rect b = _clip->bounds();
    const ui::Rect d = _clip->documentRect();
    const double page = std::max(0.0, b.height() - _pageScroll);
    double y = b.minY();
    switch (hitPart) {
    case WGScroller::kDecrementLine: y -= _lineScroll * multiplier; break;
    case WGScroller::kIncrementLine: y += _lineScroll * multiplier; break;
    case WGScroller::kDecrementPage: y -= page * multiplier; break;
    case WGScroller::kIncrementPage: y += page * multiplier; break;
    case WGScroller::kKnob: y = d.minY() + scroller.doubleValue() * std::max(0.0, d.height() - b.height()); break;
    default: return;
    }
    scrollClipViewTo(ui::Point{b.minX(), y});
    reflectScrolledClipView(*_clip);
}

void WGScrollView::scrollWheel(const ui::Event& e)
{
    if (e.deltaY == 0)
        return;
    const ui::Rect b = _clip->bounds();
    scrollClipViewTo(ui::Point{b.minX(), b.minY() - e.deltaY * _lineScroll});
}

bool WGScrollView::respondsToCommand(const std::string& name) const
{
    return name == kScrollerAction || ui::View::respondsToCommand(name);
}

bool WGScrollView::perform(const std::string& name, void* sender)
{
    if (name == kScrollerAction) {
        if (auto* scroller = static_cast<WGScroller*>(sender))
            doScroller(*scroller, scroller->hitPart(), 1.0);
        return true;
    }
    return ui::View::perform(name, sender);
}
