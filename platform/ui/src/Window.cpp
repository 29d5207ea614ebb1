/*
 * Joins a tree of views to the backend's window peer and to the application. Setters keep the
 * state here and pass it to the peer if there is one, while events enter through sendEvent, which
 * picks the view, menu item or responder to get them. Redraw requests gather in _needsDisplay
 * until a paint covers them. The first responder, the mouse capture and the tracked areas are
 * plain pointers, so viewWillLeave must run before a view changes windows. A window and its sheet
 * point at each other, and both links are set and cleared together.
 */
#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/DragSession.h>
#include <ui/MainThread.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/NotificationCenter.h>

#include <kernwell/KWException.h>

#include <algorithm>

namespace ui {

Window::Window(Application& app, const Rect& frame, WindowStyle style) : _app(app), _style(style), _frame(frame)
{
    requireMainThread("Window");
    _content = std::make_shared<View>(Rect(0, 0, frame.width(), frame.height()));
    _content->setNextResponder(this);
    _content->setWindow(this);
    // The peer is made once the content view is in place, and the application learns of the window
    // last, when it is complete.
    _peer = app.backend().makeWindowPeer(*this);
    _app.addWindow(this);
}

Window::~Window()
{
    DragSession::forgetWindow(this);
    // A sheet and its window part without the completion: neither may
    // point at the other once one is gone.
    if (_sheet) {
        if (_sheet->_peer && _peer)
            _sheet->_peer->setSheetParent(nullptr);
        _sheet->_sheetParent = nullptr;
        _sheet = nullptr;
    }
    if (_sheetParent) {
        if (_peer && _sheetParent->_peer)
            _peer->setSheetParent(nullptr);
        _sheetParent->_sheet = nullptr;
        _sheetParent->_sheetCompletion = nullptr;
        _sheetParent = nullptr;
    }
    _app.removeWindow(this);
    // The content view may be shared and live on. It leaves while the window's members still
    // exist, because setWindow calls back into viewWillLeave.
    if (_content)
        _content->setWindow(nullptr);
    _peer.reset();
}

void Window::setFrame(const Rect& frame)
{
    requireMainThread("Window::setFrame");
    // A move alone goes no further than the peer. On a resize the content view is laid out first,
    // so the callback and the observers find it at its new size.
    const bool resized = frame.size != _frame.size;
    _frame = frame;
    if (_peer)
        _peer->setFrame(frame);
    if (resized) {
        _content->setFrame(Rect(0, 0, frame.width(), frame.height()));
        if (didResize)
            didResize(frame.size);
        rt::NotificationCenter::defaultCenter().post(kDidResize, this);
    }
}

void Window::setTitle(std::string title)
{
    _title = std::move(title);
    if (_peer)
        _peer->setTitle(_title);
}

void Window::setContentView(std::shared_ptr<View> view)
{
    requireMainThread("Window::setContentView");
    if (!view)
        throw KWIllegalArgumentException("a window needs a content view");
    // The old content leaves first, which also clears a first responder or capture inside it.
    // Setting the same view again works too: it is detached and then attached once more.
    if (_content) {
        _content->setWindow(nullptr);
        _content->setNextResponder(nullptr);
    }
    view->removeFromSuperview();
    _content = std::move(view);
    _content->setFrame(Rect(0, 0, _frame.width(), _frame.height()));
    _content->setNextResponder(this);
    _content->setWindow(this);
    _content->setNeedsDisplay();
}

void Window::show()
{
    requireMainThread("Window::show");
    _visible = true;
    if (_peer) {
        // Values other than the defaults are given to the peer before it shows, so the window does
        // not first appear without them.
        if (_alpha != 1)
            _peer->setAlpha(_alpha);
        if (_ignoresMouseEvents)
            _peer->setIgnoresMouseEvents(true);
        _peer->show();
    }
}

void Window::orderOut()
{
    _visible = false;
    if (_peer)
        _peer->hide();
    _app.windowOrderedOut(this);
}

// Attaches the sheet and makes it key. It refuses if this window already has a sheet, or if the
// other one is this window, is a sheet elsewhere or carries a sheet itself; the completion is then
// never called. A sheet that is already up may still begin one of its own.
bool Window::beginSheet(Window& sheet, std::function<void(int)> completion)
{
    requireMainThread("Window::beginSheet");
    if (_sheet || &sheet == this || sheet._sheetParent || sheet._sheet)
        return false;
    _sheet = &sheet;
    _sheetCompletion = std::move(completion);
    sheet._sheetParent = this;
    if (sheet._peer && _peer)
        sheet._peer->setSheetParent(_peer.get());
    sheet.makeKeyAndOrderFront();
    return true;
}

void Window::endSheet(Window& sheet, int code)
{
    requireMainThread("Window::endSheet");
    if (_sheet != &sheet)
        return;
    // Any window other than the current sheet has been turned away above, so a second call for the
    // same sheet does nothing.
    sheet.orderOut();
    if (sheet._peer && _peer)
        sheet._peer->setSheetParent(nullptr);
    _sheet = nullptr;
    sheet._sheetParent = nullptr;
    // Moved to a local and called last, with both links already cleared, so the completion may
    // begin another sheet on this window without overwriting the function that is running.
    std::function<void(int)> completion = std::move(_sheetCompletion);
    _sheetCompletion = nullptr;
    if (completion)
        completion(code);
}

// Hides the window without destroying it and without asking shouldClose; performClose is the one
// that asks.
void Window::close()
{
    if (willClose)
        willClose();
    orderOut();
}

bool Window::performClose()
{
    if (shouldClose && !shouldClose())
        return false;
    close();
    return true;
}

void Window::performWindowDrag()
{
    if (_peer)
        _peer->beginMove();
}

bool Window::isKeyWindow() const { return _app.keyWindow() == this; }
bool Window::isMainWindow() const { return _app.mainWindow() == this; }

void Window::makeKeyAndOrderFront()
{
    show();
    _app.makeKey(this);
}

// Changes who gets the keys. The new responder must accept and the old one must resign, otherwise
// nothing changes and the result is false. Naming the window itself, or null, means no responder,
// and keys then go to the window.
bool Window::makeFirstResponder(Responder* r)
{
    if (r == _firstResponder)
        return true;
    if (r && r != this && !r->acceptsFirstResponder())
        return false;
    if (_firstResponder && !_firstResponder->resignFirstResponder())
        return false;
    _firstResponder = r == this ? nullptr : r;
    // The new responder is already stored while it is being asked. If it declines, the window has
    // none, and the result is still true because the old one has resigned.
    if (_firstResponder && !_firstResponder->becomeFirstResponder())
        _firstResponder = nullptr;
    return true;
}

// Called for each view of a subtree that leaves. The pointers are dropped without
// resignFirstResponder, and with the tracked areas gone the view gets no later mouseExited.
void Window::viewWillLeave(View* view)
{
    if (_firstResponder == view)
        _firstResponder = nullptr;
    if (_capture == view)
        _capture = nullptr;
    _inside.erase(std::remove_if(_inside.begin(), _inside.end(), [view](const auto& p) { return p.first == view; }),
                  _inside.end());
}

void Window::setIgnoresMouseEvents(bool ignores)
{
    _ignoresMouseEvents = ignores;
    if (_peer)
        _peer->setIgnoresMouseEvents(ignores);
}

void Window::setLevel(int level)
{
    if (level == _level)
        return;
    _level = level;
    if (_peer)
        _peer->setLevel(level);
}

void Window::setHasShadow(bool shadow)
{
    if (shadow == _hasShadow)
        return;
    _hasShadow = shadow;
    if (_peer)
        _peer->setHasShadow(shadow);
}

void Window::setAlphaValue(double alpha)
{
    // Held between 0 and 1: 1.4 becomes 1 and -0.2 becomes 0.
    _alpha = alpha < 0 ? 0 : (alpha > 1 ? 1 : alpha);
    if (_peer)
        _peer->setAlpha(_alpha);
}

std::string Window::toolTipAt(Point p, Rect* areaInWindow) const
{
    if (!_content)
        return {};
    // Starts at the deepest view under the point and climbs until one has a tip, so a subview
    // without one shows its superview's. The area is converted by the view that gave the tip, as
    // it is in that view's coordinates.
    for (const View* v = _content->hitTest(p); v; v = v->superview()) {
        Rect area;
        std::string tip = v->toolTipAt(v->convertFromWindow(p), &area);
        if (!tip.empty()) {
            if (areaInWindow)
                *areaInWindow = v->convertRectToWindow(area);
            return tip;
        }
    }
    return {};
}

std::string Window::cursorAt(Point p) const
{
    if (!_content)
        return {};
    for (const View* v = _content->hitTest(p); v; v = v->superview()) {
        std::string cursor = v->cursorAt(v->convertFromWindow(p));
        if (!cursor.empty())
            return cursor;
    }
    return {};
}

// Filters the event, then routes it. The space bar is noted before the sheet test, so its state
// stays right even while a sheet holds the keys back; mouse moves pass the sheet test.
void Window::sendEvent(const Event& e)
{
    requireMainThread("Window::sendEvent");
    if (!acceptsEvent(e))
        return;
    // The application knows whether the space bar is held (views that pan
    // with it ask at a press); a held key's repeats change nothing.
    if ((e.type == EventType::keyDown || (e.type == EventType::keyUp && !e.isARepeat)) &&
        e.charactersIgnoringModifiers == " ")
        _app.setSpaceDown(e.type == EventType::keyDown);
    // A window under a sheet waits for the sheet.
    if (_sheet && (e.isMouseDown() || e.isMouseDrag() || e.isMouseUp() || e.type == EventType::keyDown ||
                   e.type == EventType::keyUp || e.type == EventType::scrollWheel))
        return;
    // Nested deliveries (an event a handler sends on) restore the outer one.
    const Event* outer = _currentEvent;
    _currentEvent = &e;
    // Puts the outer event back on every way out of the function, an exception included.
    struct Restore {
        const Event*& slot;
        const Event* value;
        ~Restore() { slot = value; }
    } restore{_currentEvent, outer};
    dispatchGuarded([&] {
        if (e.isMouseDown()) {
            View* hit = _content->hitTest(e.locationInWindow);
            // The pressed view keeps the mouse until the button goes up, so drags reach it even
            // outside its frame. It gets the press even if the first responder refuses to change.
            _capture = hit;
            if (hit) {
                if (hit->acceptsFirstResponder())
                    makeFirstResponder(hit);
                hit->dispatch(e);
            }
        } else if (e.isMouseDrag()) {
            if (_capture)
                _capture->dispatch(e);
        } else if (e.isMouseUp()) {
            View* target = _capture;
            // Cleared before the dispatch, so the handler already finds the mouse released and a
            // press it sends on can set a new capture.
            _capture = nullptr;
            if (target)
                target->dispatch(e);
        } else if (e.type == EventType::mouseMoved) {
            updateTracking(e);
        } else if (e.type == EventType::scrollWheel) {
            if (View* hit = _content->hitTest(e.locationInWindow))
                hit->dispatch(e);
        } else if (e.type == EventType::keyDown) {
            // With Command or Control, the views are asked first, then the main menu; only a key
            // that neither claims goes on to the first responder.
            if (e.modifierFlags & (kCommandKeyMask | kControlKeyMask)) {
                if (_content && _content->performKeyEquivalent(e))
                    return;
                if (Menu* menu = _app.mainMenu())
                    if (MenuItem* item = menu->itemForKeyEquivalent(e)) {
                        // A disabled item's key does nothing and goes no further.
                        if (_app.validateAction(item->command(), item->target(), item))
                            _app.sendAction(item->command(), item->target(), item);
                        return;
                    }
            }
            // Tab, and Shift-Tab (some keyboards give the back-tab character).
            const bool backTab = e.characters == "\x19";
            if (e.characters.size() == 1 && (e.characters[0] == char(kTabCharacter) || backTab) &&
                !(e.modifierFlags & (kCommandKeyMask | kControlKeyMask | kOptionKeyMask)))
                if (auto* view = dynamic_cast<View*>(_firstResponder); view && view->nextKeyView()) {
                    if (backTab || (e.modifierFlags & kShiftKeyMask))
                        selectPreviousKeyView();
                    else
                        selectNextKeyView();
                    return;
                }
            (_firstResponder ? _firstResponder : static_cast<Responder*>(this))->dispatch(e);
        } else {
            (_firstResponder ? _firstResponder : static_cast<Responder*>(this))->dispatch(e);
        }
    });
}

namespace {
void collectTracking(View* v, Point inSuper, std::vector<std::pair<View*, int>>& out, std::vector<View*>& views)
{
    if (v->isHidden())
        return;
    // The point arrives in the superview's coordinates, so it goes up to the window and back down
    // into this view. The content view has no superview and gets the window point as it is.
    const Point local = v->convertFromWindow(v->superview() ? v->superview()->convertToWindow(inSuper) : inSuper);
    for (const TrackingArea& a : v->trackingAreas())
        if (a.rectIn(v->bounds()).contains(local)) {
            out.emplace_back(v, a.tag);
            views.push_back(v);
        }
    for (const auto& sub : v->subviews())
        collectTracking(sub.get(), local, out, views);
}
} // namespace

// Compares the areas under the pointer with those of the last move. If A and B were inside and now
// B and C are, A gets mouseExited, then C gets mouseEntered, and B neither. Areas are compared as
// view and tag, because tags repeat between views.
void Window::updateTracking(const Event& e)
{
    std::vector<std::pair<View*, int>> now;
    std::vector<View*> views;
    collectTracking(_content.get(), e.locationInWindow, now, views);
    const auto previous = _inside;
    // Stored before any handler runs, so a view that leaves during one is taken out of the new
    // list.
    _inside = now;
    // An area with an owner tells the owner; an area that is gone, its view.
    auto told = [](const std::pair<View*, int>& p) -> Responder* {
        const TrackingArea* a = p.first->trackingAreaWithTag(p.second);
        return a && a->owner ? a->owner : static_cast<Responder*>(p.first);
    };
    for (const auto& p : previous)
        if (std::find(now.begin(), now.end(), p) == now.end()) {
            Event x = e;
            x.type = EventType::mouseExited;
            told(p)->dispatch(x);
        }
    for (const auto& p : now)
        if (std::find(previous.begin(), previous.end(), p) == previous.end()) {
            Event x = e;
            x.type = EventType::mouseEntered;
            told(p)->dispatch(x);
        }
    std::vector<Responder*> moved;
    for (const auto& p : now)
        for (const TrackingArea& a : p.first->trackingAreas())
            if (a.tag == p.second && (a.options & kTrackMouseMoved)) {
                Responder* to = a.owner ? a.owner : static_cast<Responder*>(p.first);
                // A responder with several areas under the pointer still hears of the move once.
                if (std::find(moved.begin(), moved.end(), to) == moved.end()) {
                    moved.push_back(to);
                    to->dispatch(e);
                }
            }
}

double Window::backingScale() const { return _peer ? _peer->backingScale() : 1; }

void Window::viewNeedsDisplay(const Rect& rect)
{
    _needsDisplay = _needsDisplay.united(rect);
    if (_peer)
        _peer->invalidate(rect);
}

void Window::displayNow(const Rect& rect)
{
    // While updates are held, the rect only joins the pending ones; displayIfNeeded ends the hold.
    if (_updatesHeld) {
        viewNeedsDisplay(rect);
        return;
    }
    if (_peer)
        _peer->displayNow(rect);
    // Pending areas are forgotten only if this rect covers them all. With (10, 10, 20, 20)
    // pending, painting (0, 0, 100, 100) clears it, while painting (0, 0, 15, 15) leaves it.
    if (rect.united(_needsDisplay) == rect)
        _needsDisplay = Rect();
}

void Window::displayIfNeeded()
{
    _updatesHeld = false;
    if (_needsDisplay.isEmpty())
        return;
    const Rect r = _needsDisplay;
    // Emptied before the paint, so a request made while painting is kept for the next time.
    _needsDisplay = Rect();
    if (_peer)
        _peer->displayNow(r);
}

Panel::Panel(Application& app, const Rect& frame, WindowStyle style) : Window(app, frame, style) {}

namespace {
/// The first view from `from` along the loop (not `from` itself) that takes
/// the keyboard in `window`.
View* keyViewAlong(View* from, Window* window, bool forward)
{
    std::vector<View*> seen;
    for (View* v = forward ? from->nextKeyView() : from->previousKeyView(); v && v != from;
         v = forward ? v->nextKeyView() : v->previousKeyView()) {
        // Needed for chains such as from, A, B, A, which never return to the start and would
        // otherwise run for ever.
        if (std::find(seen.begin(), seen.end(), v) != seen.end())
            break; // a loop that does not come back to `from`
        seen.push_back(v);
        if (v->window() == window && !v->isHiddenOrHasHiddenAncestor() && v->acceptsFirstResponder())
            return v;
    }
    return nullptr;
}
} // namespace

// Fails if the first responder is not a view, if no other view in the loop can take the focus, or
// if the present one will not resign.
bool Window::selectNextKeyView()
{
    auto* view = dynamic_cast<View*>(_firstResponder);
    View* next = view ? keyViewAlong(view, this, true) : nullptr;
    return next && makeFirstResponder(next);
}

bool Window::selectPreviousKeyView()
{
    auto* view = dynamic_cast<View*>(_firstResponder);
    View* previous = view ? keyViewAlong(view, this, false) : nullptr;
    return previous && makeFirstResponder(previous);
}

} // namespace ui
