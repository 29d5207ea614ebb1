#pragma once

#include <Talvex/TalvexExport.h>

#include <string>

class WGTextField;

namespace ui {
class Window;
}

/// Runs `window` (null: none to show) modally in the main loop's panel mode
/// and answers the stop code (0 without a main loop). `running` is true
/// during the run, so that the window's buttons know they may stop it.
/// The window ordered out at the end hands the keyboard back to the window
/// that had it before (the project window, with its menu bar).
QV_EXPORT int QVRunModalWindow(ui::Window* window, bool& running);
/// The same run with `window` as a sheet of the window that has the
/// keyboard (a document window; a panel or no window: a window of its own).
QV_EXPORT int QVRunModalSheet(ui::Window* window, bool& running);
/// Ends the typing in a field of a modal panel (as a button of the panel
/// pressed meanwhile does): the typed text becomes the field's value, and
/// a value set afterwards shows at once. Answers the field's value.
QV_EXPORT std::string QVEndFieldEditing(WGTextField& field);
