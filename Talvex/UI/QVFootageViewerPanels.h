#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Image.h>

#include <string>

class QVFootageViewerWindow;

namespace ui {
class Window;
}

/// The footage viewers' windows: each open viewer shows its file in a
/// window of its own, sized as the viewer says (its picture at its display
/// aspect, never smaller than 132 x 64), titled with the file's name, keeping
/// the picture's shape while the user resizes it. The window shows the
/// file's first picture over the viewer's black backdrop. Closing the window
/// lets the viewer go. Main thread only.
class QV_EXPORT QVFootageViewerWindowPanels {
public:
    /// Shows the viewers' windows from now on (off: the viewers stay models
    /// and the open windows close).
    static void install(bool on = true);
    static bool isInstalled();
    /// The window of an open viewer, or null.
    static ui::Window* windowOf(const QVFootageViewerWindow& viewer);
    /// The picture a viewer's window shows (null when the file gave none).
    static const ui::Image* pictureOf(const QVFootageViewerWindow& viewer);
};
