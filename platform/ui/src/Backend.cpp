#include <ui/Backend.h>

namespace ui {

WindowPeer::~WindowPeer() = default;
void WindowPeer::setMenuBar(Menu*) {}
GLViewPeer::~GLViewPeer() = default;
Backend::~Backend() = default;
void Backend::runDrag(DragSession&) {}
void Backend::popUpContextMenu(const std::shared_ptr<Menu>&, Window&, Point) {}

} // namespace ui
