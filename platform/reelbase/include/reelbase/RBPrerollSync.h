#pragma once

#include <reelbase/ReelbaseExport.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

/// Lets the caller of a preroll wait until every participant has finished
/// preparing. Each participant that starts work in the background calls
/// `enter` before returning from its preroll request and `leave` when the
/// work is done (from any thread); the caller waits after the preroll has
/// ended. A sync nobody entered is finished at once.
///
/// Thread-safe. A `leave` without a matching `enter` is ignored and counted
/// (getUnmatchedLeaves), so a participant's mistake cannot release a waiter
/// early for someone else's work.
class RB_EXPORT RBPrerollSync {
public:
    RBPrerollSync();
    ~RBPrerollSync();
    RBPrerollSync(const RBPrerollSync&) = delete;
    RBPrerollSync& operator=(const RBPrerollSync&) = delete;

    void enter();
    void leave();

    /// Participants that entered and have not yet left.
    std::uint32_t getPending() const;
    std::uint32_t getUnmatchedLeaves() const;

    /// Blocks until no participant is pending.
    void wait() const;
    /// As wait, for at most `seconds`; true when nothing is pending at return.
    bool waitFor(double seconds) const;

private:
    mutable std::mutex _mutex;
    mutable std::condition_variable _done;
    std::uint32_t _pending = 0;
    std::uint32_t _unmatchedLeaves = 0;
};
