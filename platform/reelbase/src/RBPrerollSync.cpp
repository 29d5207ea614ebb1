/*
 * Counts outstanding enter() calls and lets threads block until matching leave() calls bring the
 * count back to zero. The count and the tally of unmatched leaves share one mutex, and a wait
 * begun at zero returns at once.
 */
#include <reelbase/RBPrerollSync.h>

#include <chrono>

RBPrerollSync::RBPrerollSync() = default;

RBPrerollSync::~RBPrerollSync() = default;

void RBPrerollSync::enter()
{
    std::lock_guard<std::mutex> lock(_mutex);
    ++_pending;
}

void RBPrerollSync::leave()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_pending == 0) {
            // An extra leave is tallied instead of wrapping the unsigned count, which would keep
            // waiters blocked.
            ++_unmatchedLeaves;
            return;
        }
        if (--_pending != 0)
            return;
    }
    _done.notify_all();
}

std::uint32_t RBPrerollSync::getPending() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _pending;
}

std::uint32_t RBPrerollSync::getUnmatchedLeaves() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _unmatchedLeaves;
}

void RBPrerollSync::wait() const
{
    std::unique_lock<std::mutex> lock(_mutex);
    _done.wait(lock, [this] { return _pending == 0; });
}

bool RBPrerollSync::waitFor(double seconds) const
{
    std::unique_lock<std::mutex> lock(_mutex);
    if (seconds > 0)
        return _done.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return _pending == 0; });
    // A zero or negative time only tests the count, without blocking.
    return _pending == 0;
}
