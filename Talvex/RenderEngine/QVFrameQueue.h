#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMutex.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class KWConditionVariable;
struct QVRenderResult;

/// The frames of running playback between rendering and display: a fixed
/// number of slots (two per graphics processor). The playback scheduler
/// reserves a slot for each frame it sends to render (a placeholder holding
/// the frame's time), the viewer puts the result into the slot of its time,
/// and the display driver pulls the frame due at its display time, which
/// frees every slot already passed and wakes the scheduler once per slot.
///
/// Times carry the loop epoch; every comparison orders by epoch first, so a
/// frame after a loop wrap is later than every frame before it.
///
/// Thread-safe: one mutex guards every slot and field; the scheduler's
/// condition is signalled while that mutex is held.
class QV_EXPORT QVFrameQueue {
public:
    /// One slot: free (invalid time), placeholder (valid time, no result) or
    /// filled. A mark protects a filled slot from `clear`.
    struct TimeFrame {
        CMTime time = kCMTimeInvalid;
        std::shared_ptr<QVRenderResult> result;
        bool marked = false;
    };

    /// `frameRate` only serves `print`.
    explicit QVFrameQueue(double frameRate);
    /// A queue of `slotCount` slots (at least 1), for callers that size it
    /// themselves.
    QVFrameQueue(double frameRate, std::size_t slotCount);
    ~QVFrameQueue();
    QVFrameQueue(const QVFrameQueue&) = delete;
    QVFrameQueue& operator=(const QVFrameQueue&) = delete;

    /// Sets the direction; the last pulled time becomes 0 with the epoch -1
    /// (forward) or the largest epoch (backward), so the first frame of any
    /// pass can be pulled.
    void setForward(bool forward);
    bool isForward() const;
    /// The first free slot takes `time`; false when none is free.
    bool insertPlaceholder(const CMTime& time);
    /// Frees every slot of `time` (result and mark untouched); no signal.
    void removePlaceholder(const CMTime& time);
    /// The first slot of `time` takes the result; dropped when none has it.
    void insertFrame(const std::shared_ptr<QVRenderResult>& result, const CMTime& time);
    /// The latest rendered frame at or before `displayTime` (forward; at or
    /// after it backward) that is not older than the last one pulled; every
    /// passed rendered slot is freed and signals the scheduler once.
    std::shared_ptr<QVRenderResult> pullFrame(const CMTime& displayTime);
    /// Frees every unmarked slot (one signal each), then drops all marks;
    /// the last pulled time becomes zero.
    void clear();
    bool hasAvailableSlot();
    /// True when a slot of `time` holds a result.
    bool hasFrame(const CMTime& time);
    /// Marks the first rendered slot of `time`.
    void markFrame(const CMTime& time);
    /// Marks every rendered slot.
    void markRenderedFrames();
    /// Prints one line per slot (frame number, whether rendered); unlocked.
    void print() const;

    /// The scheduler's condition (not owned; null detaches it). Set and
    /// cleared under the queue's mutex.
    void setSchedulerCondition(KWConditionVariable* condition);

    std::size_t getSlotCount() const { return _frames.size(); }
    CMTime getLastPulledTime();
    /// A copy of the slots, for tests and diagnostics.
    std::vector<TimeFrame> getSlots();
    /// How many times the scheduler's condition was signalled.
    std::uint64_t getSignalCount();

private:
    void freeSlot(TimeFrame& slot);

    std::vector<TimeFrame> _frames;
    mutable KWMutex _mutex;
    double _frameRate;
    bool _forward = true;
    CMTime _lastPulledTime = kCMTimeZero;
    KWConditionVariable* _schedulerCondition = nullptr;
    std::uint64_t _signalCount = 0;
};
