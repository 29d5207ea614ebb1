/*
 * Keeps a tree of rectangles, each with its own coordinate space, and carries redraws, hits and
 * point conversions through it. A change becomes a dirty rect in window coordinates and goes to
 * the window; painting comes back down through drawTree, from superview to subviews. Superviews
 * own their subviews, while the links to superview, window and key neighbours are plain pointers
 * that the setters and the destructor have to undo. The mapping between bounds and superview is
 * written out in drawTree, hitTest, convertToWindow and convertFromWindow, and the four must
 * agree. The last subview is on top: drawn last, hit first.
 */
#include <ui/DragSession.h>
#include <ui/MainThread.h>
#include <ui/Painter.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <kernwell/KWException.h>

#include <algorithm>
#include <cmath>

namespace ui {

View::View(const Rect& frame) : _frame(frame) { requireMainThread("View"); }

View::~View()
{
    // A drag over the view must not call it once it is gone.
    DragSession::forgetView(this);
    // A neighbour's link is cleared only while it still points here, as it may have another
    // partner by now.
    if (_previousKeyView && _previousKeyView->_nextKeyView == this)
        _previousKeyView->_nextKeyView = nullptr;
    if (_nextKeyView && _nextKeyView->_previousKeyView == this)
        _nextKeyView->_previousKeyView = nullptr;
    // Others may share a subview and keep it alive, so it loses its superview first and then its
    // window, which drops its own pointers to it in viewWillLeave.
    for (auto& sub : _subviews) {
        sub->_superview = nullptr;
        sub->setWindow(nullptr);
    }
}

void View::setFrame(const Rect& frame)
{
    requireMainThread("View::setFrame");
    if (frame == _frame)
        return;
    const Rect old = _frame;
    if (_superview)
        _superview->setNeedsDisplayInRect(old);
    _frame = frame;
    // Must follow the assignment: the conversion to window coordinates reads _frame, so an earlier
    // call would report the old place twice. The hook below runs last and sees the new frame.
    setNeedsDisplay();
    frameDidChange(old);
}

// Scrolls the content while the frame stays put. With an origin of (0, 50) and the superview's
// orientation, the point at y 50 shows at the frame's minY.
void View::setBoundsOrigin(Point origin)
{
    if (origin == _boundsOrigin)
        return;
    _boundsOrigin = origin;
    setNeedsDisplay();
}

void View::setHidden(bool hidden)
{
    if (hidden == _hidden)
        return;
    _hidden = hidden;
    // A hidden view paints nothing, so the superview is asked to paint the area, both when the
    // view goes and when it comes back.
    if (_superview)
        _superview->setNeedsDisplayInRect(_frame);
}

bool View::isHiddenOrHasHiddenAncestor() const
{
    for (const View* v = this; v; v = v->_superview)
        if (v->_hidden)
            return true;
    return false;
}

// Puts the view on top of its siblings, taking it from any earlier superview first. The check
// comes before any change, so a throw leaves both trees as they were; a cycle would make the walks
// up the superviews endless.
void View::addSubview(std::shared_ptr<View> view)
{
    requireMainThread("View::addSubview");
    if (!view || view.get() == this || isDescendantOf(view.get()))
        throw KWIllegalArgumentException("a view cannot hold itself or an ancestor");
    view->removeFromSuperview();
    view->_superview = this;
    view->setNextResponder(this);
    _subviews.push_back(view);
    view->setWindow(_window);
    // Comes after setWindow because a dirty rect reaches a window only through _window.
    view->setNeedsDisplay();
}

void View::removeFromSuperview()
{
    requireMainThread("View::removeFromSuperview");
    View* parent = _superview;
    if (!parent)
        return;
    parent->setNeedsDisplayInRect(_frame);
    // Keep this alive while it leaves its parent's list.
    std::shared_ptr<View> keep;
    auto it = std::find_if(parent->_subviews.begin(), parent->_subviews.end(),
                           [this](const std::shared_ptr<View>& v) { return v.get() == this; });
    if (it != parent->_subviews.end()) {
        keep = *it;
        parent->_subviews.erase(it);
    }
    // The superview link goes before the window, so viewDidMoveToWindow already finds the view
    // detached.
    _superview = nullptr;
    setNextResponder(nullptr);
    setWindow(nullptr);
}

// A view counts as its own descendant.
bool View::isDescendantOf(const View* ancestor) const
{
    for (const View* v = this; v; v = v->_superview)
        if (v == ancestor)
            return true;
    return false;
}

// Moves the whole subtree. The old window hears of each view while _window still names it, so it
// can forget its first responder, capture and tracked areas. The subviews are visited even if this
// view's window is unchanged, and those already in the right window do nothing themselves.
void View::setWindow(Window* window)
{
    if (_window != window) {
        if (_window)
            _window->viewWillLeave(this);
        _window = window;
        viewDidMoveToWindow();
    }
    for (auto& sub : _subviews)
        sub->setWindow(window);
}

void View::setNeedsDisplay() { setNeedsDisplayInRect(bounds()); }

void View::setNeedsDisplayInRect(const Rect& rect)
{
    // Only the part inside the bounds counts; a rect wholly outside marks nothing and never
    // reaches the window.
    const Rect r = rect.intersection(bounds());
    if (r.isEmpty())
        return;
    _dirty = _dirty.united(r);
    propagateDirty(r);
}

// Without a window the rect stays in _dirty only, which is why addSubview marks the view again
// once it has one.
void View::propagateDirty(const Rect& r)
{
    if (_window)
        _window->viewNeedsDisplay(convertRectToWindow(r));
}

// Paints the whole bounds at once, whether dirty or not, unless the window is holding updates;
// then the rect just joins the pending ones.
void View::display()
{
    requireMainThread("View::display");
    if (_window)
        _window->displayNow(convertRectToWindow(bounds()));
}

void View::draw(Painter&, const Rect&) {}

// Paints the view, then its subviews over it. The incoming rect is in the superview's coordinates,
// and the clip nests, so a subview cannot paint outside this view's frame either. Every path past
// save must reach restore, or the siblings would inherit this transform.
void View::drawTree(Painter& painter, const Rect& dirtyInSuperview)
{
    if (_hidden)
        return;
    const Rect visible = dirtyInSuperview.intersection(_frame);
    if (visible.isEmpty())
        return;
    painter.save();
    painter.clipRect(_frame);
    // Superview coordinates → bounds coordinates: a view whose orientation is
    // its superview's keeps the direction of y; the other kind turns it over
    // about its frame (a flipped view measures y down from its top edge, an
    // unflipped one up from its bottom edge, whatever lies between them and
    // the window).
    const bool same = orientedAsSuperview();
    if (same) {
        painter.translate(_frame.minX() - _boundsOrigin.x, _frame.minY() - _boundsOrigin.y);
    } else {
        // Sends y to maxY + origin - y. With a frame from y 20 to 70 and origin 0, y 5 lands on
        // 65; in the branch above it lands on 25.
        painter.translate(_frame.minX() - _boundsOrigin.x, _frame.maxY() + _boundsOrigin.y);
        painter.scale(1, -1);
    }
    Rect dirty = visible.offsetBy(-_frame.minX() + _boundsOrigin.x, -_frame.minY() + _boundsOrigin.y);
    if (!same)
        dirty = bounds(); // drawn whole: the dirty part is measured the other way
    draw(painter, dirty);
    for (const auto& sub : _subviews)
        sub->drawTree(painter, dirty);
    painter.restore();
}

void View::clearNeedsDisplay()
{
    _dirty = Rect();
    for (auto& sub : _subviews)
        sub->clearNeedsDisplay();
}

// Offers the key to the visible subviews in list order, depth first, and stops at the first that
// takes it. This base version claims no key itself.
bool View::performKeyEquivalent(const Event& e)
{
    // A copy: a view may change the hierarchy while it handles the key.
    const std::vector<std::shared_ptr<View>> subviews = _subviews;
    for (const auto& v : subviews)
        if (!v->isHidden() && v->performKeyEquivalent(e))
            return true;
    return false;
}

// Takes a point in the superview's coordinates, or the window's for a content view, and returns
// the deepest visible view under it. A point outside the frame ends the search, so subviews that
// stick out are not hit there.
View* View::hitTest(Point p)
{
    if (_hidden || !_frame.contains(p))
        return nullptr;
    Point local{p.x - _frame.minX() + _boundsOrigin.x,
                orientedAsSuperview() ? p.y - _frame.minY() + _boundsOrigin.y : _frame.maxY() - p.y + _boundsOrigin.y};
    for (auto it = _subviews.rbegin(); it != _subviews.rend(); ++it)
        if (View* hit = (*it)->hitTest(local))
            return hit;
    return this;
}

bool View::orientedAsSuperview() const
{
    // The window's own space has y down, as a flipped view's.
    return isFlipped() == (_superview ? _superview->isFlipped() : true);
}

// Climbs from this view to the root, undoing the scroll origin and adding the frame's place at
// each step.
Point View::convertToWindow(Point p) const
{
    for (const View* v = this; v; v = v->_superview) {
        p = {p.x - v->_boundsOrigin.x + v->_frame.minX(),
             v->orientedAsSuperview() ? p.y - v->_boundsOrigin.y + v->_frame.minY()
                                      : v->_frame.maxY() - (p.y - v->_boundsOrigin.y)};
    }
    return p;
}

Point View::convertFromWindow(Point p) const
{
    // The steps must run from the root down, the reverse of the superview links, so the chain is
    // gathered first and walked backwards.
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->_superview)
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const View* v = *it;
        p = {p.x - v->_frame.minX() + v->_boundsOrigin.x,
             v->orientedAsSuperview() ? p.y - v->_frame.minY() + v->_boundsOrigin.y
                                      : v->_frame.maxY() - p.y + v->_boundsOrigin.y};
    }
    return p;
}

// A null view stands for the window's own space, here and in convertFrom.
Point View::convertTo(Point p, const View* other) const
{
    const Point w = convertToWindow(p);
    return other ? other->convertFromWindow(w) : w;
}

Point View::convertFrom(Point p, const View* other) const
{
    const Point w = other ? other->convertToWindow(p) : p;
    return convertFromWindow(w);
}

Rect View::convertRectToWindow(const Rect& r) const
{
    // Opposite corners may swap when y turns over, hence the min and fabs. In an unflipped content
    // view 100 high at the window's origin, y 10 to 30 becomes 90 and 70, giving a rect at y 70
    // with height 20.
    const Point a = convertToWindow(r.origin), b = convertToWindow({r.maxX(), r.maxY()});
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

Rect View::convertRectFromWindow(const Rect& r) const
{
    const Point a = convertFromWindow(r.origin), b = convertFromWindow({r.maxX(), r.maxY()});
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

Rect View::convertRectToScreen(const Rect& r) const
{
    Rect w = convertRectToWindow(r);
    if (_window) {
        w.origin.x += _window->frame().minX();
        w.origin.y += _window->frame().minY();
    }
    return w;
}

Point View::convertFromScreen(Point p) const
{
    if (_window)
        p = {p.x - _window->frame().minX(), p.y - _window->frame().minY()};
    return convertFromWindow(p);
}

AccessibilityValue View::accessibilityAttributeValue(AccessibilityAttribute attribute)
{
    switch (attribute) {
    case AccessibilityAttribute::role:
        // The content view stands for its window here; every other view reports itself as a group.
        return std::string(_window && _window->contentView() == this ? kAccessibilityRoleWindow
                                                                       : kAccessibilityRoleGroup);
    case AccessibilityAttribute::description: return _accessibilityDescription;
    case AccessibilityAttribute::position: return convertRectToScreen(bounds()).origin;
    case AccessibilityAttribute::size: return _frame.size;
    case AccessibilityAttribute::enabled: return true;
    case AccessibilityAttribute::parent: return static_cast<AccessibilityElement*>(_superview);
    case AccessibilityAttribute::children: {
        std::vector<AccessibilityElement*> all;
        for (const std::shared_ptr<View>& v : _subviews)
            all.push_back(v.get());
        return accessibilityUnignoredChildren(all);
    }
    default: break;
    }
    return {};
}

bool View::accessibilityIsIgnored() { return isHiddenOrHasHiddenAncestor(); }

AccessibilityElement* View::accessibilityHitTest(Point screenPoint)
{
    const Point local = convertFromScreen(screenPoint);
    for (auto it = _subviews.rbegin(); it != _subviews.rend(); ++it) {
        View* v = it->get();
        if (v->isHidden())
            continue;
        // The topmost visible subview under the point decides alone; siblings beneath it are not
        // tried.
        if (v->_frame.contains(local))
            return v->accessibilityHitTest(screenPoint);
    }
    return accessibilityUnignoredAncestor(this);
}

double View::backingScale() const { return _window ? _window->backingScale() : 1; }

// The rounding is done in window coordinates times the scale, since a view's own origin may lie
// between pixels.
Point View::backingAlignedPoint(Point p) const
{
    const double s = backingScale();
    const Point w = convertToWindow(p);
    const Point aligned{alignToPixelCentre(w.x * s) / s, alignToPixelCentre(w.y * s) / s};
    return convertFromWindow(aligned);
}

Rect View::backingAlignedRect(const Rect& r) const
{
    const double s = backingScale();
    // Rounds to the nearest pixel edge, halves upwards; the small term keeps a half that
    // arithmetic left slightly short from falling down. At scale 2, 10.3 gives floor(21.1) / 2 =
    // 10.5.
    const auto nearest = [s](double v) { return std::floor(v * s + 0.5 + 1e-7) / s; };
    const Point from = convertToWindow(Point{r.minX(), r.minY()});
    const Point to = convertToWindow(Point{r.maxX(), r.maxY()});
    // Each corner is rounded by itself rather than the size, so rects that share an edge still
    // meet. A thin rect can shrink to nothing: at scale 1, 10.1 to 10.4 both become 10.
    const Point a = convertFromWindow(Point{nearest(from.x), nearest(from.y)});
    const Point b = convertFromWindow(Point{nearest(to.x), nearest(to.y)});
    const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return Rect(x0, y0, std::max(0.0, std::max(a.x, b.x) - x0), std::max(0.0, std::max(a.y, b.y) - y0));
}

void View::addCursorRect(const Rect& rect, const std::string& cursorName) { _cursorRects.push_back({rect, cursorName}); }

// The rect added last wins. An empty result sends Window::cursorAt on to the superview.
std::string View::cursorAt(Point p) const
{
    for (auto it = _cursorRects.rbegin(); it != _cursorRects.rend(); ++it)
        if (it->rect.contains(p))
            return it->cursor;
    return {};
}

// Tags count up per view and are not reused after a removal, so only view and tag together name an
// area. With a null owner the view itself gets the events.
int View::addTrackingArea(const Rect& rect, TrackingOptions options, Responder* owner)
{
    const int tag = _nextTrackingTag++;
    _tracking.push_back({rect, options, tag, owner});
    return tag;
}

// The pointer leads into _tracking and holds only until an area is added or removed.
const TrackingArea* View::trackingAreaWithTag(int tag) const
{
    for (const TrackingArea& a : _tracking)
        if (a.tag == tag)
            return &a;
    return nullptr;
}

void View::removeTrackingArea(int tag)
{
    _tracking.erase(std::remove_if(_tracking.begin(), _tracking.end(), [tag](const TrackingArea& a) { return a.tag == tag; }),
                    _tracking.end());
}

std::uint64_t View::addToolTipRect(const Rect& rect, std::string text, void* userData)
{
    const std::uint64_t tag = _nextToolTipTag++;
    _toolTipRects.push_back({rect, std::move(text), userData, tag});
    return tag;
}

void View::removeToolTip(std::uint64_t tag)
{
    if (tag == 0)
        return;
    _toolTipRects.erase(std::remove_if(_toolTipRects.begin(), _toolTipRects.end(),
                                       [tag](const ToolTipRect& r) { return r.tag == tag; }),
                        _toolTipRects.end());
}

// Rects with text come first, the latest on top; otherwise the view's own tip covers its bounds.
// Without any tip the area is left untouched.
std::string View::toolTipAt(Point p, Rect* area) const
{
    for (auto it = _toolTipRects.rbegin(); it != _toolTipRects.rend(); ++it)
        if (!it->text.empty() && it->rect.contains(p)) {
            if (area)
                *area = it->rect;
            return it->text;
        }
    if (!_toolTip.empty() && area)
        *area = bounds();
    return _toolTip;
}

// Links both directions at once, and null just unlinks. If A leads to B and C now takes B as its
// next, A ends up with no next view.
void View::setNextKeyView(View* view)
{
    if (_nextKeyView && _nextKeyView->_previousKeyView == this)
        _nextKeyView->_previousKeyView = nullptr;
    _nextKeyView = view;
    if (!view)
        return;
    // The view had another previous one: that one's link goes, so no view
    // points at a view that does not point back (and could go unseen).
    if (View* old = view->_previousKeyView; old && old != this && old->_nextKeyView == view)
        old->_nextKeyView = nullptr;
    view->_previousKeyView = this;
}

namespace {
// Gathers in tree order, a view before its subviews. A hidden view takes its whole subtree out,
// and the starting view is not included.
void collectKeyViews(View& v, std::vector<View*>& out)
{
    for (const auto& sub : v.subviews()) {
        if (sub->isHidden())
            continue;
        if (sub->acceptsFirstResponder())
            out.push_back(sub.get());
        collectKeyViews(*sub, out);
    }
}
} // namespace

std::size_t connectKeyViewLoop(View& root)
{
    std::vector<View*> views;
    collectKeyViews(root, views);
    // The remainder closes the ring: with three views the links run 0 to 1, 1 to 2 and 2 to 0. A
    // single view links to itself, and with none the loop does not run.
    for (std::size_t i = 0; i < views.size(); ++i)
        views[i]->setNextKeyView(views[(i + 1) % views.size()]);
    return views.size();
}

} // namespace ui
