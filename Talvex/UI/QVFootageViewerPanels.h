#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Image.h>

#include <string>

class QVFootageViewerWindow;
class QVPreviewPlayer;

namespace ui {
class View;
class Window;
}

/// The footage viewers' windows: each open viewer shows its file in a
/// window of its own, sized as the viewer says (its picture at its display
/// aspect, never smaller than 132 x 64), titled with the file's name, keeping
/// the picture's shape while the user resizes it. A still shows its picture
/// over the viewer's black backdrop; a movie, a sequence or a sound plays in
/// a player: the movie view with its controller bar (a click plays or
/// pauses), playing as the window opens, or the AV player by itself,
/// paused until clicked. Closing the window stops the player and lets the
/// viewer go. Main thread only.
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
    /// The player of a viewer's window, and its movie view's controller bar
    /// (null when it has none).
    static QVPreviewPlayer* playerOf(const QVFootageViewerWindow& viewer);
    static ui::View* controllerBarOf(const QVFootageViewerWindow& viewer);
    /// The controller bar's height.
    static constexpr double kControllerBarHeight = 16;
};
