/*
 * Passes the application's repainted rectangles to a drawing watcher while it is timing, and hands
 * the profiler that watcher's hook.
 */
#include "QVDrawingWatcherFeed.h"

#include <Talvex/Application/QVDrawingWatcher.h>
#include <Talvex/Application/QVProfiler.h>

#include <ui/Application.h>
#include <ui/Backend.h>

#include <vector>

void QVDrawingWatcherFeed::install(ui::Application& app, QVDrawingWatcher& watcher)
{
    const std::vector<ui::Screen> screens = app.backend().screens();
    // With no screens, front() would be undefined, so the watcher's size is left alone.
    if (!screens.empty())
        watcher.setMainScreenSize(screens.front().frame.width(), screens.front().frame.height());
    // The watcher is captured by reference, so it must outlive this observer.
    app.setRepaintObserver([&watcher](const std::vector<ui::Rect>& rects) {
        if (!watcher.isTiming())
            return;
        std::vector<QVRefreshRect> refreshed;
        refreshed.reserve(rects.size());
        for (const ui::Rect& r : rects)
            refreshed.push_back({r.minX(), r.minY(), r.width(), r.height()});
        watcher.screenRefreshed(refreshed);
    });
    QVProfiler::setDrawingWatcherHook(watcher.profilerHook());
}

void QVDrawingWatcherFeed::install(ui::Application& app) { install(app, QVDrawingWatcher::sharedDrawingWatcher()); }

// An empty function replaces the observer, which ends the forwarding of repaints.
void QVDrawingWatcherFeed::uninstall(ui::Application& app) { app.setRepaintObserver({}); }
