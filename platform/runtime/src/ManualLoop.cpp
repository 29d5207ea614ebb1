/*
 * Drives a run loop by hand against a fake clock that starts at 0 and moves forward only through
 * advance or through a modal run with nothing due. Work, timers, observers and modes are kept by
 * LoopCore; the methods here forward to it and decide when a pass runs and when the clock jumps.
 * Waiting uses real time instead: the core's wake callback raises a serial, which a waiter reads
 * before it checks for work.
 */
#include <runtime/ManualLoop.h>

#include <runtime/LoopCore.h>

#include <runtime/Log.h>

#include <kernwell/KWException.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace rt {

struct ManualLoop::Impl {
    explicit Impl(ManualLoop& owner) : core(owner, [this] { signal(); }) {}

    void signal()
    {
        {
            // The serial changes under the mutex, so a waiter cannot test it and then fall asleep
            // past the notification.
            std::lock_guard<std::mutex> lock(wakeMutex);
            ++wakeSerial;
        }
        wakeCondition.notify_all();
    }

    std::uint64_t serial()
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        return wakeSerial;
    }

    // Waits until a signal newer than `seen` or the deadline.
    void waitForSignal(std::uint64_t seen, std::chrono::steady_clock::time_point deadline)
    {
        // The predicate compares serials, so an early signal is not lost: with `seen` at 4, a
        // serial already raised to 5 makes this return at once.
        std::unique_lock<std::mutex> lock(wakeMutex);
        wakeCondition.wait_until(lock, deadline, [&] { return wakeSerial != seen; });
    }

    void setClock(double date)
    {
        // The fake clock never goes back.
        double current = clock.load();
        while (date > current && !clock.compare_exchange_weak(current, date)) {
        }
    }

    static std::chrono::steady_clock::time_point deadlineAfter(double realSeconds)
    {
        // Negative waits become 0, and the upper bound keeps an infinite or huge wait from
        // overflowing the clock's integer duration.
        const double bounded = std::min(std::max(realSeconds, 0.0), 1e6);
        return std::chrono::steady_clock::now()
               + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(bounded));
    }

    // In a modal run: makes something due (by moving the clock, or by waiting
    // for another thread) or notices the stop; false when the wait ran out.
    bool awaitModalWork()
    {
        // The limit is taken anew at each call, so it bounds one idle stretch and not the whole
        // modal run.
        const auto deadline = deadlineAfter(modalWaitLimit.load());
        for (;;) {
            const std::uint64_t seen = serial();
            if (core.hasDueWork() || core.runStopped())
                return true;
            const double next = core.nextTimerDate();
            if (std::isfinite(next)) {
                // Timers ahead cost no real time: with the clock at 10 and the next timer at 12.5,
                // the clock becomes 12.5 and the check repeats.
                setClock(next);
                continue;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            waitForSignal(seen, deadline);
        }
    }

    std::atomic<double> clock{0};
    std::atomic<double> modalWaitLimit{30};
    std::mutex wakeMutex;
    std::condition_variable wakeCondition;
    std::uint64_t wakeSerial = 0;
    // Last, so that it goes first: its teardown may still wake us.
    LoopCore core;
};

ManualLoop::ManualLoop() : _impl(std::make_unique<Impl>(*this)) {}

// Withdrawing here waits for posts still running in postToMain while _impl exists; the base
// destructor would do it only after _impl is gone.
ManualLoop::~ManualLoop() { withdraw(); }

double ManualLoop::now() const
{
    return _impl->clock.load();
}

RunLoopModes ManualLoop::currentMode() const
{
    return _impl->core.currentMode();
}

void ManualLoop::post(std::function<void()> work, RunLoopModes modes)
{
    _impl->core.post(std::move(work), modes);
}

void ManualLoop::postAndWait(std::function<void()> work)
{
    _impl->core.postAndWait(std::move(work));
}

PerformId ManualLoop::performAfter(double delay, std::function<void()> work, RunLoopModes modes)
{
    return _impl->core.performAfter(delay, std::move(work), modes);
}

bool ManualLoop::cancelPerform(PerformId id)
{
    return _impl->core.cancelPerform(id);
}

PerformId ManualLoop::postWhenIdle(const std::string& name, std::function<void()> work, bool coalesce,
                                   RunLoopModes modes)
{
    return _impl->core.postWhenIdle(name, std::move(work), coalesce, modes);
}

void ManualLoop::addObserver(const std::shared_ptr<RunLoopObserver>& observer, RunLoopModes modes)
{
    _impl->core.addObserver(observer, modes);
}

void ManualLoop::removeObserver(const std::shared_ptr<RunLoopObserver>& observer, RunLoopModes modes)
{
    _impl->core.removeObserver(observer, modes);
}

void ManualLoop::addTimer(const std::shared_ptr<RunLoopTimer>& timer, RunLoopModes modes)
{
    _impl->core.addTimer(timer, modes);
}

void ManualLoop::timerChanged(RunLoopTimer& timer)
{
    _impl->core.timerChanged(timer);
}

int ManualLoop::runModal(RunLoopModes mode)
{
    LoopCore::checkSingleMode(mode, "ManualLoop::runModal");
    LoopCore& core = _impl->core;
    core.claimThread();
    core.enterRun(mode, true);
    bool gaveUp = false;
    for (;;) {
        core.runPass();
        if (core.runStopped())
            break;
        if (!_impl->awaitModalWork()) {
            gaveUp = true;
            break;
        }
        // awaitModalWork also returns true for a stop, and without this check one more pass would
        // run after it.
        if (core.runStopped())
            break;
    }
    if (gaveUp)
        Log::error("ManualLoop::runModal: nothing left to run and nobody stopped the modal run; giving up");
    // The run is left on giving up too, to pair with enterRun; its code is then replaced by the
    // abort response.
    const LoopCore::RunResult result = core.leaveRun();
    return gaveUp ? kModalResponseAbort : result.code;
}

void ManualLoop::stopModal(int code)
{
    _impl->core.stopModal(code);
}

void ManualLoop::runOnePass()
{
    _impl->core.claimThread();
    _impl->core.runPass();
}

int ManualLoop::runUntilIdle(int maxPasses)
{
    LoopCore& core = _impl->core;
    core.claimThread();
    int passes = 0;
    // Work that keeps posting more work would never run dry, so maxPasses bounds the loop.
    while (passes < maxPasses && core.hasDueWork()) {
        core.runPass();
        ++passes;
    }
    if (passes >= maxPasses && core.hasDueWork())
        Log::writef(LogLevel::Warning, "ManualLoop::runUntilIdle: work is still due after %d passes", passes);
    return passes;
}

void ManualLoop::advance(double seconds)
{
    if (!(seconds >= 0) || !std::isfinite(seconds))
        KW_THROW(KWIllegalArgumentException,
                 "ManualLoop::advance: the step must be a finite, non-negative number of seconds");
    LoopCore& core = _impl->core;
    core.claimThread();
    const double target = now() + seconds;
    // With the clock at 10, a step of 5 and a 2-second repeating timer due at 12, the clock stops
    // at 12 and 14, finds 16 beyond the target and ends at 15.
    for (;;) {
        runUntilIdle();
        const double next = core.nextTimerDate();
        // A timer still due now means runUntilIdle gave up: stop stepping
        // rather than spin.
        if (!(next <= target) || next <= now())
            break;
        _impl->setClock(next);
    }
    _impl->setClock(target);
    runUntilIdle();
}

void ManualLoop::setMode(RunLoopModes mode)
{
    LoopCore::checkSingleMode(mode, "ManualLoop::setMode");
    _impl->core.claimThread();
    _impl->core.changeMode(mode);
}

bool ManualLoop::hasDueWork() const
{
    return _impl->core.hasDueWork();
}

double ManualLoop::nextTimerDate() const
{
    return _impl->core.nextTimerDate();
}

// Waits in real time and leaves the fake clock alone, so a timer ahead of the clock does not come
// due by waiting here.
bool ManualLoop::waitUntilDue(double realSeconds)
{
    _impl->core.claimThread();
    const auto deadline = Impl::deadlineAfter(realSeconds);
    for (;;) {
        const std::uint64_t seen = _impl->serial();
        if (_impl->core.hasDueWork())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        _impl->waitForSignal(seen, deadline);
    }
}

void ManualLoop::setModalWaitLimit(double realSeconds)
{
    _impl->modalWaitLimit.store(realSeconds);
}

} // namespace rt
