#pragma once

#include <Talvex/TalvexExport.h>

#include <memory>

namespace ui {
class Menu;
}

/// The application's main menu, whose items' submenus the main window's
/// menu bar shows. The File menu saves, saves as, reverts and closes the
/// project (and quits); the Edit menu undoes and redoes (titled after the
/// step), cuts, copies, pastes and deletes, selects all, arranges and
/// groups; its items send their commands along the responder chain, to the
/// project window's document key responder and window document responder,
/// and stay disabled while nothing there answers them. Its View menu switches the active viewer's overlays
/// (rulers, guides, dynamic guides, grid, safe and film zones, the full view
/// area and the 3-D overlays), the onscreen controls and snapping; every
/// item sends its command along the responder chain, where a project
/// window's document key responder forwards it to the window's canvas
/// module, which validates it and marks it with the viewer state's switch.
/// Its Cameras submenu chooses the active viewer's camera: the active
/// camera, the scene's own cameras by name (the canvas brings them up to the
/// scene when it validates the menu), the 360 views, the free and the six
/// orthographic views, reset, next camera and framing.
///
/// The File menu also begins a project (New: the template browser), opens
/// one (Open, and Open Recent with the recent projects of the user
/// defaults) and imports media into the project; the Help menu tells what
/// the program is (About) and opens its manuals (QVApplicationCommands
/// answers these).
QV_EXPORT std::shared_ptr<ui::Menu> QVMakeMainMenu();

/// The tag of the File menu's Open Recent item.
inline constexpr long kOpenRecentMenuTag = 0x4F52;
/// Fills an Open Recent menu: one item per recent project, newest first
/// (titled with its file's name, tagged with its place in the list), then
/// Clear Menu.
QV_EXPORT void QVFillRecentDocumentsMenu(ui::Menu& menu);
/// The Open Recent submenu of a main menu, or null.
QV_EXPORT ui::Menu* QVRecentDocumentsMenu(const ui::Menu& main);
