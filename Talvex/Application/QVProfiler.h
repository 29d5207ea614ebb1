#pragma once

#include <Talvex/Application/QVProfilerTimeStat.h>
#include <Talvex/TalvexExport.h>

#include <kernwell/KWMutex.h>
#include <kernwell/KWSingleton.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace rt {
class UserDefaults;
}

/// Notifications of the viewer's drawing watcher.
inline constexpr const char* QVDrawingWatcherFirstDrawing = "DrawingWatcherFirstDrawing";
inline constexpr const char* QVDrawingWatcherNoMoreDrawing = "DrawingWatcherNoMoreDrawing";

/// What the profiler asks of the viewer's drawing watcher. The viewer installs
/// it: `watcher` is the object that posts QVDrawingWatcherFirstDrawing and
/// QVDrawingWatcherNoMoreDrawing through rt::NotificationCenter's default
/// centre, `startWatching` begins a watch, `waitTime` is the quiet period.
struct QVProfilerDrawingWatcherHook {
    void* watcher = nullptr;
    std::function<void()> startWatching;
    double waitTime = 5.0;
};

/// What the profiler asks of the debug window controller. updateTimeStat
/// is called with the profiler's lock held, on the thread that stopped the
/// statistic (a render thread as well as the main one), so that it reads the
/// statistic as that stop left it: it may call the profiler back but must
/// not wait for another thread. updateStats and showWindow are called
/// without the lock.
struct QVProfilerDebugWindowHook {
    std::function<void(QVProfilerStat* stat, int row)> updateTimeStat;
    std::function<void()> updateStats;
    std::function<void()> showWindow;
};

/// Per-metric timing statistics for the whole system. Statistics are
/// started and stopped from any thread: every change to a statistic, and
/// every read of one that must be consistent, happens under the profiler's
/// (recursive) lock. The drawing watcher and the notification centre are
/// called without it.
class QV_EXPORT QVProfiler : public KWSingleton {
public:
    struct ltstr {
        bool operator()(const char* a, const char* b) const;
    };
    using OutputSink = std::function<void(const std::string& text)>;

    static constexpr const char* kEnabledMetricsKey = "QVProfiler::enabledMetrics";

    /// A profiler set up from the process's arguments, environment and user
    /// defaults. The shared one is made by getInstance.
    QVProfiler();
    ~QVProfiler() override;

    static QVProfiler* getInstance()
    {
        QVProfiler* p = _shared.load(std::memory_order_acquire);
        return p ? p : makeInstance();
    }

    static void start(const char* name)
    {
        QVProfiler* p = getInstance();
        if (p->_active)
            p->startStat(name);
    }
    static void restart(const char* name)
    {
        QVProfiler* p = getInstance();
        if (p->_active)
            p->restartStat(name);
    }
    static void stop(const char* name)
    {
        QVProfiler* p = getInstance();
        if (p->_active)
            p->stopStat(name);
    }
    /// While `name` runs, it ends with the next stop of `other` (the stop
    /// records it; a stop of its own is not needed).
    static void waitFor(const char* name, const char* other)
    {
        QVProfiler* p = getInstance();
        if (p->_active)
            p->waitForStat(name, other);
    }
    static void waitForAllDrawing(const char* name)
    {
        QVProfiler* p = getInstance();
        if (p->_active)
            p->waitForAllDrawingStat(name);
    }

    // The same operations on this profiler (the static ones use the shared).
    void startStat(const char* name);
    void restartStat(const char* name);
    void stopStat(const char* name);
    void waitForAllDrawingStat(const char* name);
    void waitForStat(const char* name, const char* other);

    QVProfilerStat* getStat(const char* name);
    QVProfilerTimeStat* getTimeStat(const char* name);
    QVProfilerStat* getStat(int position) const;
    QVProfilerTimeStat* getTimeStat(int position) const;
    // Non-const forms so that a literal 0 picks the position.
    QVProfilerStat* getStat(int position) { return std::as_const(*this).getStat(position); }
    QVProfilerTimeStat* getTimeStat(int position) { return std::as_const(*this).getTimeStat(position); }
    int getIndex(const char* name) const;
    int count() const;

    void reset();
    void print() const;
    void printHeader();
    void writeToPreferences();
    void readFromPreferences();
    bool parseCommandLine();
    void toggleProfilerPanel();
    void recordStat(QVProfilerStat* stat);
    void updateStats();

    bool isActive() const { return _active.load(std::memory_order_relaxed); }
    void setActive(bool active) { _active.store(active, std::memory_order_relaxed); }
    /// The lock every statistic's fields are guarded by: held while the
    /// debug window reads a statistic's values.
    KWRecursiveMutex& getLock() const { return _lock; }
    bool isFromCommandLine() const { return _fromCommandLine; }

    // -- Hooks ---------------------------------------------------------------

    /// Where the profiler's console lines go (default: standard output).
    /// Null restores the default.
    static void setOutputSink(OutputSink sink);
    static void writeOutput(const std::string& text);
    /// The preference store (default: rt::UserDefaults::standard()); null
    /// restores the default.
    static void setUserDefaults(rt::UserDefaults* defaults);
    static void setDrawingWatcherHook(QVProfilerDrawingWatcherHook hook);
    static void setDebugWindowHook(QVProfilerDebugWindowHook hook);

    /// The operating-system version (major, minor, patch), read once.
    static void osVersion(int& major, int& minor, int& patch);

private:
    static QVProfiler* makeInstance();

    static std::atomic<QVProfiler*> _shared;
    static std::atomic<bool> _isRegisteredForNoMoreDrawingNotification;

    std::map<char*, QVProfilerStat*, ltstr> _stats;
    mutable KWRecursiveMutex _lock;
    bool _fromCommandLine = false;
    std::atomic<bool> _active{false};
};

/// Times the scope it stands in under a metric name: started where it is
/// made and stopped where the scope ends, however it ends. Nothing happens
/// when profiling is off as the scope begins.
class QVProfilerSection {
public:
    explicit QVProfilerSection(const char* name) : _name(name), _timed(QVProfiler::getInstance()->isActive())
    {
        if (_timed)
            QVProfiler::start(_name);
    }
    ~QVProfilerSection()
    {
        if (_timed)
            QVProfiler::stop(_name);
    }
    QVProfilerSection(const QVProfilerSection&) = delete;
    QVProfilerSection& operator=(const QVProfilerSection&) = delete;

private:
    const char* _name;
    bool _timed;
};
