#pragma once

#include <runtime/RuntimeExport.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace rt {

/// A named serial queue: work added to it runs one item at a time, in the
/// order it was added, on a thread the queue owns.
///
/// Every call may be made from any thread. An exception escaping a work item
/// is logged and the queue goes on with the next one.
///
/// The main queue is not a DispatchQueue: work for the main thread goes
/// through mainAsync, which posts it to the process's main loop in the common
/// modes (so it also runs inside modal runs).
class RT_EXPORT DispatchQueue {
public:
    /// Starts the queue's thread.
    /// @throws KWSystemException when the thread cannot be started.
    explicit DispatchQueue(std::string name);
    /// Runs the work still queued, then stops the thread. Must not be called
    /// from the queue's own thread.
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& name() const;

    /// Adds `work` at the end of the queue and returns at once.
    /// @throws KWIllegalArgumentException for empty work.
    void async(std::function<void()> work);
    /// Adds `work` at the end of the queue and waits until it has run; an
    /// exception thrown by `work` reaches the caller.
    /// @throws KWIllegalArgumentException for empty work.
    /// @throws KWUnsupportedOperationException when called on the queue's own
    /// thread (it would wait for itself).
    void sync(std::function<void()> work);
    /// Drops the work that has not started yet (the item running now
    /// finishes); answers how many items were dropped.
    std::size_t cancelPending();
    /// Waits until the work added before this call (and anything it added)
    /// has run. Must not be called from the queue's own thread.
    /// @throws KWUnsupportedOperationException when called on the queue's thread.
    void waitUntilIdle();
    /// True when nothing is queued and nothing runs.
    bool isIdle() const;
    /// True on the queue's own thread.
    bool isCurrent() const;

    /// The queue whose thread is calling, or null.
    static DispatchQueue* current();
    /// Runs `work` on the main loop's thread in a coming pass, in the common
    /// modes (the main queue).
    /// @throws KWIllegalArgumentException for empty work.
    /// @throws KWUnsupportedOperationException when no main loop is installed.
    static void mainAsync(std::function<void()> work);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace rt
