#include <ui/Backend.h>
#include <ui/Menu.h>

namespace ui {

WindowPeer::~WindowPeer() = default;
void WindowPeer::setMenuBar(Menu*) {}
void WindowPeer::setAlpha(double) {}
void WindowPeer::setSheetParent(WindowPeer*) {}
void WindowPeer::beginMove() {}
GLViewPeer::~GLViewPeer() = default;
Backend::~Backend() = default;
void Backend::runDrag(DragSession&) {}
void Backend::setPointerDetached(bool) {}
void Backend::popUpContextMenu(const std::shared_ptr<Menu>&, Window&, Point) {}
void Backend::popUpMenu(Menu& menu, View&, const Rect&, int) { menu.opened(); }
void Backend::cancelMenu(Menu&) {}
std::vector<Event> Backend::takeQueuedPenEvents(Window&, std::size_t) { return {}; }
void Backend::setMouseCoalescingEnabled(bool enabled) { _mouseCoalescing = enabled; }

std::vector<Event> Backend::takeQueuedScrollWheelEvents(Window&) { return {}; }

} // namespace ui
