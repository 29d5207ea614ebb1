#pragma once

#include <Talvex/TalvexExport.h>

class QVDrawingWatcher;

namespace ui {
class Application;
}

/// Connects a drawing watcher to the application's windows: every repaint
/// the window back-end reports reaches the watcher as its parts of the
/// screen, the watcher learns the main screen's size, and the profiler's
/// wait-for-all-drawing uses it.
class QV_EXPORT QVDrawingWatcherFeed {
public:
    static void install(ui::Application& app, QVDrawingWatcher& watcher);
    /// The shared watcher.
    static void install(ui::Application& app);
    /// Stops the feed (the watcher and the profiler keep what they had).
    static void uninstall(ui::Application& app);
};
