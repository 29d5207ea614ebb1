#include <ui/Backend.h>

namespace ui {

WindowPeer::~WindowPeer() = default;
void WindowPeer::setMenuBar(Menu*) {}
GLViewPeer::~GLViewPeer() = default;
Backend::~Backend() = default;
void Backend::runDrag(DragSession&) {}

} // namespace ui
