#include <ui/Backend.h>

namespace ui {

WindowPeer::~WindowPeer() = default;
GLViewPeer::~GLViewPeer() = default;
Backend::~Backend() = default;

} // namespace ui
