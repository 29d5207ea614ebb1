#include <ui/Painter.h>

namespace ui {

Painter::~Painter() = default;

} // namespace ui
