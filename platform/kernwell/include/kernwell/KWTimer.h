#pragma once

#include <kernwell/KernwellExport.h>

#include <chrono>
#include <mutex>

/// A stopwatch on the monotonic clock that accumulates the time it runs:
/// start, pause and resume it, read the accumulated seconds, reset it. All
/// operations take the timer's own lock, so the threads of one piece of work
/// may pace themselves with it while another thread stops it.
class KW_EXPORT KWTimer {
public:
    KWTimer() = default;
    KWTimer(const KWTimer&) = delete;
    KWTimer& operator=(const KWTimer&) = delete;

    /// Starts running from the accumulated time (nothing when running).
    void start();
    /// Stops running and keeps the accumulated time.
    void stop();
    /// Like stop, but remembers that the timer is paused (resume continues).
    void pause();
    /// Runs again after pause (nothing when not paused).
    void resume();
    /// Back to zero, stopped.
    void reset();

    bool isRunning() const;
    bool isPaused() const;
    /// Seconds accumulated so far, including the current run.
    double elapsedSeconds() const;

private:
    using Clock = std::chrono::steady_clock;
    double elapsedLocked() const;

    mutable std::mutex _mutex;
    Clock::time_point _since{};
    double _accumulated = 0.0;
    bool _running = false;
    bool _paused = false;
};
