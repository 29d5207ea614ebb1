/*
 * Supplies the base behaviour that a platform backend and its peers fall back on where they
 * override nothing. Most of it ignores the request or returns an empty list.
 */
#include <ui/Backend.h>
#include <ui/Menu.h>
#include <ui/Window.h>

namespace ui {

WindowPeer::~WindowPeer() = default;
void WindowPeer::setMenuBar(Menu*) {}
void WindowPeer::setAlpha(double) {}
void WindowPeer::setIgnoresMouseEvents(bool) {}
void WindowPeer::setLevel(int) {}
void WindowPeer::setHasShadow(bool) {}
void WindowPeer::setSheetParent(WindowPeer*) {}
void WindowPeer::beginMove() {}
GLViewPeer::~GLViewPeer() = default;
Backend::~Backend() = default;
void Backend::runDrag(DragSession&) {}
void Backend::setPointerDetached(bool) {}
Point Backend::pointerLocationInWindow(const Window& window) const
{
    const Point pointer = pointerLocation();
    // With the pointer at (130, 90) and the frame's minimum corner at (100, 50), the result is
    // (30, 40).
    return {pointer.x - window.frame().minX(), pointer.y - window.frame().minY()};
}
void Backend::popUpContextMenu(const std::shared_ptr<Menu>&, Window&, Point) {}
// Shows nothing: it only marks the menu open and runs its open handler, so the menu stays open
// until closed() is called.
void Backend::popUpMenu(Menu& menu, View&, const Rect&, int) { menu.opened(); }
void Backend::cancelMenu(Menu&) {}
std::vector<Event> Backend::takeQueuedPenEvents(Window&, std::size_t) { return {}; }
void Backend::setMouseCoalescingEnabled(bool enabled) { _mouseCoalescing = enabled; }
void Backend::abandonMarkedText() {}

std::vector<Event> Backend::takeQueuedScrollWheelEvents(Window&) { return {}; }

} // namespace ui
