#pragma once

#include <Talvex/TalvexExport.h>

#include <memory>

namespace ui {
class Menu;
}

/// The application's main menu, whose items' submenus the main window's
/// menu bar shows. Its View menu switches the active viewer's overlays
/// (rulers, guides, dynamic guides, grid, safe and film zones, the full view
/// area and the 3-D overlays), the onscreen controls and snapping; every
/// item sends its command along the responder chain, where a project
/// window's document key responder forwards it to the window's canvas
/// module, which validates it and marks it with the viewer state's switch.
QV_EXPORT std::shared_ptr<ui::Menu> QVMakeMainMenu();
