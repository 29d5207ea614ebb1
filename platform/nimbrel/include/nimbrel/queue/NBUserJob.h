#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/core/NBObject.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class NBRenderQueue;

/// Work other than rendering, run by the render queue on one of its named
/// user queues. The notify function is called with state 3 (executing: the
/// job does its work in that call), then exactly once with the terminal
/// state: 5 (finished) or 4 (cancelled: before it ran, while it ran, or the
/// executing call threw). While it runs, `IsCancelled` turns true as soon
/// as a cancel reaches the job, so long work can stop early; `GetState`
/// stays 3 until the executing call returns, so a notify function that
/// dispatches on the state never takes that call for a cancellation.
class NB_EXPORT NBUserJob : public NBObject {
public:
    enum State : int {
        kStateNew = 0,
        kStateQueued = 1,
        kStateExecuting = 3,
        kStateCancelled = 4,
        kStateFinished = 5,
    };
    using NotifyFunc = std::function<void(NBUserJob*)>;

    NBUserJob();
    ~NBUserJob() override;

    void SetNotifyFunc(NotifyFunc fn) { _notify = std::move(fn); }
    void SetQueueID(std::uint32_t queueID) { _queueID = queueID; }
    std::uint32_t GetQueueID() const { return _queueID; }
    void SetPriority(int priority) { _priority = priority; }
    int GetPriority() const { return _priority; }

    int GetState() const { return _state.load(std::memory_order_acquire); }
    bool IsCancelled() const { return _cancel.load(std::memory_order_acquire); }
    /// Whether the executing call threw.
    bool Threw() const { return _threw.load(std::memory_order_acquire); }
    NBRenderQueue* GetQueue() const { return _queue.load(std::memory_order_acquire); }

    virtual std::string DebugDescription() const;

private:
    friend class NBRenderQueue;
    void Notify();

    NotifyFunc _notify;
    std::uint32_t _queueID = 0;
    int _priority = 0;
    std::atomic<int> _state{kStateNew};
    std::atomic<bool> _cancel{false};
    std::atomic<bool> _threw{false};
    std::atomic<bool> _ended{false};
    std::atomic<NBRenderQueue*> _queue{nullptr};
};
