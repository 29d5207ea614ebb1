#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>

/// The small stopwatch the profiler's statistics measure with: running flag,
/// number of timings, accumulated seconds, seconds of the last timing.
class QV_EXPORT QVProfilerTimer {
public:
    using Clock = double (*)();

    QVProfilerTimer();

    void start();
    /// Ends the current timing; nothing when not running.
    void stop();
    /// Back to no timings; not running.
    void reset();
    /// Seconds since the previous lap (or since the start); starts the
    /// timer when it is not running.
    double lap();

    bool isRunning() const { return _running; }
    std::int32_t getNumTimings() const { return _numTimings; }
    double getTotalSeconds() const { return _totalSeconds; }
    /// Seconds of the last timing.
    double getSeconds() const { return _lastSeconds; }
    /// Accumulated seconds over timings; 0 without timings.
    double getAverageSeconds() const;

    /// The clock every timer reads (monotonic seconds); replaceable for tests.
    /// Null restores the default.
    static void setClock(Clock clock);
    static double now();

private:
    bool _running = false;
    std::int32_t _numTimings = 0;
    double _totalSeconds = 0.0;
    double _lastSeconds = 0.0;
    double _startTime = 0.0;
    double _lapTime = 0.0;
};
