#pragma once

#include <ui-offscreen/OffscreenExport.h>
#include <ui/Gesture.h>

namespace ui::offscreen {

/// A trackpad gesture at a window point, as the toolkit would deliver it: a
/// pinch of `magnification` (the change of scale) or a turn of `degrees`.
/// True when a responder took it.
UI_OFFSCREEN_EXPORT bool magnify(Window& window, Point location, double magnification, ModifierFlags modifiers = 0);
UI_OFFSCREEN_EXPORT bool rotate(Window& window, Point location, double degrees, ModifierFlags modifiers = 0);

} // namespace ui::offscreen
