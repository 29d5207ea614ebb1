#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVProfiler.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

/// One refreshed part of the screen, in global coordinates: y grows
/// downwards from the top of the primary screen.
struct QVRefreshRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

/// Measures how long the screen keeps changing after an action (the
/// profiler's wait-for-all-drawing): it watches the repaints of the screen,
/// tells the main thread when the first real drawing happens
/// (QVDrawingWatcherFirstDrawing) and again when nothing has changed for 5 s
/// (QVDrawingWatcherNoMoreDrawing), or after 600 s in any case.
///
/// Refreshes reach it through screenRefreshed (the window back-end feeds
/// the repaint rectangles of the application's own windows). One watch at a
/// time: a start while one runs is ignored. A watch runs on a thread of its
/// own; the notifications are posted on the main thread.
class QV_EXPORT QVDrawingWatcher {
public:
    static constexpr double kQuietSeconds = 5.0;
    static constexpr double kEmergencySeconds = 600.0;
    static constexpr const char* kEmergencyMessage =
        "**Emergency time out triggered**\nCheck for persistent animation on screen";

    static QVDrawingWatcher& sharedDrawingWatcher();
    /// The seconds clock of the watch (a steady clock by default).
    using Clock = std::function<double()>;

    QVDrawingWatcher();
    ~QVDrawingWatcher();
    QVDrawingWatcher(const QVDrawingWatcher&) = delete;
    QVDrawingWatcher& operator=(const QVDrawingWatcher&) = delete;

    /// Starts a watch on a thread of its own; returns at once.
    void startWatching();
    /// The watch without a thread: what startWatching's thread runs first.
    /// False while a watch runs: it goes on, and only the first drawing is
    /// asked for again.
    bool beginWatch();
    /// A repaint: rectangles that start on the main screen, are more than 3
    /// wide and lie neither in its top row nor in its bottom 100 rows count;
    /// the first one posts the first-drawing notification; any one delays
    /// the end by 5 s.
    void screenRefreshed(const std::vector<QVRefreshRect>& rects);
    /// Ends the watch when one of its timers has run out by the clock; true
    /// when it ended (the no-more-drawing notification posted).
    bool checkTimers();
    bool isTiming() const { return _isTiming.load(); }
    /// The last watch's drawing time: last qualifying refresh − start (s).
    double timeSpentDrawing() const;
    static double waitTime() { return kQuietSeconds; }
    bool emergencyEnded() const { return _emergency; }
    const std::string& lastMessage() const { return _lastMessage; }

    void setClock(Clock clock) { _clock = std::move(clock); }
    /// The main screen's pixel size (the window back-end's; 1920 × 1080
    /// until told).
    void setMainScreenSize(double width, double height);
    /// Whether rect counts as drawing on a main screen of the given size.
    static bool qualifies(const QVRefreshRect& rect, double screenWidth, double screenHeight);
    /// The profiler's hook for this watcher.
    QVProfilerDrawingWatcherHook profilerHook();

private:
    double now() const;
    void end(bool emergency);
    void post(const char* name);
    void run();

    std::atomic<bool> _isTiming{false};
    mutable std::mutex _lock;
    std::condition_variable _wake;
    Clock _clock;
    double _screenWidth = 1920.0;
    double _screenHeight = 1080.0;
    double _configuredWidth = 1920.0;
    double _configuredHeight = 1080.0;
    bool _isFirstDraw = true;
    double _quietDeadline = 0.0;
    double _emergencyDeadline = 0.0;
    bool _emergency = false;
    double _startTime = 0.0;
    double _endTime = 0.0;
    std::string _lastMessage;
};
