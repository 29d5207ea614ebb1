/*
 * Hands out one lock per screen, identified by a token rather than by a thread, so any thread that
 * has the token can give the lock back. A single process-wide table maps each held screen to its
 * token: Lock waits until the screen has no entry, TryLock gives up at once, and Unlock erases the
 * entry and wakes the waiters.
 */
#include <nimbrel/gl/NBRenderLock.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace {

struct ScreenLocks {
    std::mutex mutex;
    std::condition_variable freed;
    std::map<int, std::uint64_t> holders; // screen -> token of the holder
    // Starts at 1 because Lock and TryLock return 0 for failure.
    std::uint64_t next = 1;
};

// Never destroyed: render-queue workers may take or give back a lock while
// exit destroys static objects.
ScreenLocks& screenLocks()
{
    static ScreenLocks* locks = new ScreenLocks;
    return *locks;
}

} // namespace

std::uint64_t NBRenderLock::Lock(int screen)
{
    if (screen < 0)
        return 0;
    ScreenLocks& l = screenLocks();
    std::unique_lock lock(l.mutex);
    l.freed.wait(lock, [&] { return l.holders.find(screen) == l.holders.end(); });
    const std::uint64_t token = l.next++;
    l.holders[screen] = token;
    return token;
}

std::uint64_t NBRenderLock::TryLock(int screen)
{
    if (screen < 0)
        return 0;
    ScreenLocks& l = screenLocks();
    std::lock_guard lock(l.mutex);
    if (l.holders.count(screen))
        return 0;
    const std::uint64_t token = l.next++;
    l.holders[screen] = token;
    return token;
}

bool NBRenderLock::Unlock(int screen, std::uint64_t token)
{
    ScreenLocks& l = screenLocks();
    {
        std::lock_guard lock(l.mutex);
        auto it = l.holders.find(screen);
        if (it == l.holders.end() || it->second != token || token == 0)
            return false;
        l.holders.erase(it);
    }
    // Waiters for different screens share this condition variable, so waking just one could pick a
    // thread whose screen is still held.
    l.freed.notify_all();
    return true;
}

bool NBRenderLock::IsLocked(int screen)
{
    ScreenLocks& l = screenLocks();
    std::lock_guard lock(l.mutex);
    return l.holders.count(screen) != 0;
}
