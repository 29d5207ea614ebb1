/*
 * A fixed set of slots that carries frames from rendering to display. A slot is reserved by time
 * before rendering, receives its result under that same time, and is emptied when display pulls or
 * passes it. Freeing a slot that way signals the scheduler's condition, if one is set, so that
 * waiting work can reserve it. Playback direction decides which frames count as due and which as
 * already passed.
 */
#include <Talvex/RenderEngine/QVFrameQueue.h>

#include <Talvex/RenderEngine/QVRenderResult.h>

#include <kernwell/KWConditionVariable.h>
#include <pictora/RSNBRenderQueue.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

bool frameQueueSameTime(const CMTime& a, const CMTime& b) { return CMTimeCompare(a, b) == 0; }

} // namespace

// Two slots per GPU and at least two in all, even when no GPU is reported.
QVFrameQueue::QVFrameQueue(double frameRate)
    : QVFrameQueue(frameRate, static_cast<std::size_t>(2 * std::max(1, RSNBRenderQueue::getNumGPUs())))
{
}

QVFrameQueue::QVFrameQueue(double frameRate, std::size_t slotCount)
    : _frames(std::max<std::size_t>(1, slotCount)), _frameRate(frameRate)
{
}

QVFrameQueue::~QVFrameQueue() = default;

void QVFrameQueue::setForward(bool forward)
{
    KWLockGuard<KWMutex> guard(_mutex);
    _forward = forward;
    // CMTimeCompare orders by epoch first, so epoch -1 lies before every ordinary time and the
    // largest epoch after them. The first frame in the new direction is therefore never rejected
    // as already passed.
    _lastPulledTime = CMTimeMakeWithEpoch(0, 1, forward ? -1 : std::numeric_limits<CMTimeEpoch>::max());
}

bool QVFrameQueue::isForward() const
{
    KWLockGuard<KWMutex> guard(_mutex);
    return _forward;
}

bool QVFrameQueue::insertPlaceholder(const CMTime& time)
{
    KWLockGuard<KWMutex> guard(_mutex);
    for (TimeFrame& slot : _frames) {
        // An invalid time is what marks a slot as free. With no free slot the caller gets false
        // and nothing is reserved.
        if (CMTIME_IS_INVALID(slot.time)) {
            slot.time = time;
            return true;
        }
    }
    return false;
}

void QVFrameQueue::removePlaceholder(const CMTime& time)
{
    if (CMTIME_IS_INVALID(time))
        return;
    KWLockGuard<KWMutex> guard(_mutex);
    for (TimeFrame& slot : _frames) {
        if (CMTIME_IS_VALID(slot.time) && frameQueueSameTime(slot.time, time))
            slot.time = kCMTimeInvalid;
    }
}

void QVFrameQueue::insertFrame(const std::shared_ptr<QVRenderResult>& result, const CMTime& time)
{
    if (CMTIME_IS_INVALID(time))
        return;
    KWLockGuard<KWMutex> guard(_mutex);
    for (TimeFrame& slot : _frames) {
        // Only a time that still has its slot accepts a result. If the reservation was removed or
        // cleared while the frame was rendering, the late result is dropped.
        if (CMTIME_IS_VALID(slot.time) && frameQueueSameTime(slot.time, time)) {
            slot.result = result;
            return;
        }
    }
}

// Callers hold _mutex. The signal is counted only when a condition is set.
void QVFrameQueue::freeSlot(TimeFrame& slot)
{
    slot.time = kCMTimeInvalid;
    slot.result.reset();
    if (_schedulerCondition) {
        _schedulerCondition->signal();
        ++_signalCount;
    }
}

// Picks the due frame nearest the display time and frees every due slot, whatever order the slots
// are in. Forward, with rendered frames 3, 4 and 5, display time 4 and last pull 2, it returns 4,
// frees 3 and 4 and keeps 5. The result is null when nothing suitable is due.
std::shared_ptr<QVRenderResult> QVFrameQueue::pullFrame(const CMTime& displayTime)
{
    KWLockGuard<KWMutex> guard(_mutex);
    std::shared_ptr<QVRenderResult> chosen;
    CMTime chosenTime = kCMTimeInvalid;
    bool haveChosen = false;
    for (TimeFrame& slot : _frames) {
        // A reservation without a result is still being rendered, so its slot must stay.
        if (!slot.result || CMTIME_IS_INVALID(slot.time))
            continue;
        const int order = CMTimeCompare(slot.time, displayTime);
        if (_forward ? order > 0 : order < 0)
            continue;
        const int againstChosen = haveChosen ? CMTimeCompare(chosenTime, slot.time) : 0;
        const bool chosenIsLater = haveChosen && (_forward ? againstChosen >= 0 : againstChosen <= 0);
        if (!chosenIsLater) {
            // Refuses frames behind the last one shown, so the picture never steps back; a frame
            // at the same time is accepted again.
            const int againstLast = CMTimeCompare(slot.time, _lastPulledTime);
            if (_forward ? againstLast >= 0 : againstLast <= 0) {
                chosen = slot.result;
                chosenTime = slot.time;
                haveChosen = true;
            }
        }
        // Also reached by due frames that were not chosen, or they would occupy their slots for
        // good.
        freeSlot(slot);
    }
    if (haveChosen)
        _lastPulledTime = chosenTime;
    return chosen;
}

void QVFrameQueue::clear()
{
    KWLockGuard<KWMutex> guard(_mutex);
    for (TimeFrame& slot : _frames) {
        // Marked slots survive, while unmarked ones go, including reservations that have no result
        // yet. The marks are removed afterwards, so a mark protects a frame for one clear only.
        if (CMTIME_IS_VALID(slot.time) && !slot.marked)
            freeSlot(slot);
    }
    for (TimeFrame& slot : _frames)
        slot.marked = false;
    // Backward, a zero time here would hold back every frame after it (they
    // all lie after zero): any frame may come next again.
    _lastPulledTime = _forward ? kCMTimeZero : CMTimeMakeWithEpoch(0, 1, std::numeric_limits<CMTimeEpoch>::max());
}

bool QVFrameQueue::hasAvailableSlot()
{
    KWLockGuard<KWMutex> guard(_mutex);
    return std::any_of(_frames.begin(), _frames.end(),
                       [](const TimeFrame& slot) { return CMTIME_IS_INVALID(slot.time); });
}

// A bare reservation does not count; the result must have arrived.
bool QVFrameQueue::hasFrame(const CMTime& time)
{
    KWLockGuard<KWMutex> guard(_mutex);
    return std::any_of(_frames.begin(), _frames.end(), [&](const TimeFrame& slot) {
        return slot.result && CMTIME_IS_VALID(slot.time) && CMTIME_IS_VALID(time) && frameQueueSameTime(slot.time, time);
    });
}

void QVFrameQueue::markFrame(const CMTime& time)
{
    KWLockGuard<KWMutex> guard(_mutex);
    for (TimeFrame& slot : _frames) {
        // Needs a result, so a frame still being rendered cannot be marked.
        if (slot.result && CMTIME_IS_VALID(slot.time) && CMTIME_IS_VALID(time) && frameQueueSameTime(slot.time, time)) {
            slot.marked = true;
            return;
        }
    }
}

void QVFrameQueue::markRenderedFrames()
{
    KWLockGuard<KWMutex> guard(_mutex);
    for (TimeFrame& slot : _frames) {
        if (slot.result && CMTIME_IS_VALID(slot.time))
            slot.marked = true;
    }
}

void QVFrameQueue::print() const
{
    for (const TimeFrame& slot : _frames) {
        const int frame = static_cast<int>(CMTimeGetSeconds(slot.time) * _frameRate);
        std::printf("Frame: %d, Render: %d\n", frame, slot.result ? 1 : 0);
    }
}

void QVFrameQueue::setSchedulerCondition(KWConditionVariable* condition)
{
    KWLockGuard<KWMutex> guard(_mutex);
    _schedulerCondition = condition;
}

CMTime QVFrameQueue::getLastPulledTime()
{
    KWLockGuard<KWMutex> guard(_mutex);
    return _lastPulledTime;
}

// Returns a copy, so the caller can read the slots without holding the mutex.
std::vector<QVFrameQueue::TimeFrame> QVFrameQueue::getSlots()
{
    KWLockGuard<KWMutex> guard(_mutex);
    return _frames;
}

std::uint64_t QVFrameQueue::getSignalCount()
{
    KWLockGuard<KWMutex> guard(_mutex);
    return _signalCount;
}
