#pragma once

// The HUD's stored place as the preferences keep it: its top edge counted up
// from the main screen's bottom edge, for tests that put the panel where
// they want it on the screen, whose y grows downward.

#include <ui/Application.h>
#include <ui/Backend.h>

namespace uitest {

/// The stored "QVHUDManager::defaultHUDYPosition" (an absolute place) that
/// puts the panel's top edge `yDown` points below the main screen's top.
inline float storedHUDTop(ui::Application& application, double yDown)
{
    const std::vector<ui::Screen> screens = application.backend().screens();
    const double height = screens.empty() ? 800.0 : screens.front().frame.maxY();
    return static_cast<float>(ui::flipScreenPoint(ui::Point{0, yDown}, height).y);
}

} // namespace uitest
