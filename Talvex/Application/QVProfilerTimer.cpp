/*
 * Measures intervals as differences between readings of one process-wide clock, which setClock can
 * swap atomically. Timings run from start to stop and add to the totals, while laps only move
 * their own mark.
 */
#include <Talvex/Application/QVProfilerTimer.h>

#include <runtime/Process.h>

#include <atomic>

namespace {
double defaultClock() { return rt::Process::monotonicSeconds(); }
std::atomic<QVProfilerTimer::Clock> gClock{&defaultClock};
} // namespace

QVProfilerTimer::QVProfilerTimer() = default;

void QVProfilerTimer::setClock(Clock clock) { gClock.store(clock ? clock : &defaultClock); }

double QVProfilerTimer::now() { return gClock.load()(); }

void QVProfilerTimer::start()
{
    _startTime = now();
    // The first lap counts from the start.
    _lapTime = _startTime;
    _running = true;
}

void QVProfilerTimer::stop()
{
    // A second stop in a row must not add the same timing again.
    if (!_running)
        return;
    _lastSeconds = now() - _startTime;
    _totalSeconds += _lastSeconds;
    ++_numTimings;
    _running = false;
}

void QVProfilerTimer::reset()
{
    _running = false;
    _numTimings = 0;
    _totalSeconds = 0.0;
    _lastSeconds = 0.0;
    _startTime = 0.0;
    _lapTime = 0.0;
}

double QVProfilerTimer::lap()
{
    if (!_running) {
        start();
        return 0.0;
    }
    const double t = now();
    const double elapsed = t - _lapTime;
    // _startTime stays put, so a later stop still measures the whole timing.
    _lapTime = t;
    return elapsed;
}

double QVProfilerTimer::getAverageSeconds() const
{
    return _numTimings > 0 ? _totalSeconds / _numTimings : 0.0;
}
