#pragma once

#include <Talvex/TalvexExport.h>

/// The notification the preference store posts (on the thread that changed
/// the setting, through the default notification centre) after a display
/// preference changed: how the library orders folders, whether it makes
/// icons, how times are shown. Library modules re-sort, reset their icons
/// and redraw.
inline constexpr const char* kQVDisplayPreferenceDidChange = "QVPreferenceManager::DisplayPreferenceDidChange";

/// Posts kQVDisplayPreferenceDidChange with no object.
QV_EXPORT void QVPostDisplayPreferenceDidChange();
