#include <ui/Backend.h>

namespace ui {

WindowPeer::~WindowPeer() = default;
void WindowPeer::setMenuBar(Menu*) {}
void WindowPeer::setAlpha(double) {}
GLViewPeer::~GLViewPeer() = default;
Backend::~Backend() = default;
void Backend::runDrag(DragSession&) {}
void Backend::popUpContextMenu(const std::shared_ptr<Menu>&, Window&, Point) {}

} // namespace ui
