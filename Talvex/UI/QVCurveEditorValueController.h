#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Geometry.h>

/// The curve editor's small value editor: a number field opened at a point
/// of the screen showing a value; Return takes the typed number, Escape or a
/// click outside cancels. The field itself is the process's interaction's
/// (rt::Interaction::current()): its QVCurveEditorValueController::Entry
/// when it answers one, else its `runNumberEntry` (which cancels at once in
/// an interaction without fields). Main thread only.
class QV_EXPORT QVCurveEditorValueController {
public:
    /// What an interaction adds to take a typed value.
    class QV_EXPORT Entry {
    public:
        virtual ~Entry();
        /// Shows value at location (screen coordinates); true with the
        /// typed number in value, false when cancelled.
        virtual bool runValueEntry(ui::Point location, double& value) = 0;
    };

    /// Opens the editor at location with value; true and the typed number
    /// in value when the user entered one (value unchanged otherwise).
    static bool openWithLocation(ui::Point location, double& value);
};
