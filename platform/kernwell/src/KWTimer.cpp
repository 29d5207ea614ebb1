/*
 * A stopwatch whose total is _accumulated plus, while running, the time since _since. Each public
 * method takes the mutex, so threads can share one timer. Running 2 s, pausing for 5 and running 3
 * more gives 5.
 */
#include <kernwell/KWTimer.h>

void KWTimer::start()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_running)
        return;
    // The accumulated time stays, so starting after stop or pause continues the total; only reset
    // clears it.
    _since = Clock::now();
    _running = true;
    _paused = false;
}

void KWTimer::stop()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_running)
        _accumulated += std::chrono::duration<double>(Clock::now() - _since).count();
    _running = false;
    // Clearing the flag makes a later resume do nothing.
    _paused = false;
}

void KWTimer::pause()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_running)
        return;
    _accumulated += std::chrono::duration<double>(Clock::now() - _since).count();
    _running = false;
    _paused = true;
}

void KWTimer::resume()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_paused)
        return;
    _since = Clock::now();
    _running = true;
    _paused = false;
}

void KWTimer::reset()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _accumulated = 0.0;
    _running = false;
    _paused = false;
}

bool KWTimer::isRunning() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _running;
}

bool KWTimer::isPaused() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _paused;
}

double KWTimer::elapsedSeconds() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return elapsedLocked();
}

double KWTimer::elapsedLocked() const
{
    // The caller must hold _mutex; locking it again here would deadlock.
    double total = _accumulated;
    if (_running)
        total += std::chrono::duration<double>(Clock::now() - _since).count();
    return total;
}
