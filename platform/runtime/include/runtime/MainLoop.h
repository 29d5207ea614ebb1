#pragma once

#include <runtime/RuntimeExport.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace rt {

/// Run-loop modes. A timer, observer or post registered for a set of modes
/// runs only while the loop runs in one of them; callbacks due in another
/// mode wait until the loop returns to one of theirs. A loop always runs in
/// exactly one mode (one bit); bits above the three named ones are free for
/// private modes.
using RunLoopModes = std::uint32_t;
inline constexpr RunLoopModes kDefaultMode = 1u << 0;
inline constexpr RunLoopModes kEventTrackingMode = 1u << 1;
inline constexpr RunLoopModes kModalPanelMode = 1u << 2;
inline constexpr RunLoopModes kCommonModes = kDefaultMode | kEventTrackingMode | kModalPanelMode;

/// Observer activities: when in a pass an observer is called.
///
/// A pass runs: after-waiting (every pass of a run but its first), before-timers,
/// due timers, before-sources, posted work, idle work, before-waiting. Entry
/// is sent when a run (or a mode change) enters a mode, exit when it leaves it.
using RunLoopActivities = std::uint32_t;
inline constexpr RunLoopActivities kActivityEntry = 1u << 0;
inline constexpr RunLoopActivities kActivityBeforeTimers = 1u << 1;
inline constexpr RunLoopActivities kActivityBeforeSources = 1u << 2;
/// The pass is done and the loop is about to sleep.
inline constexpr RunLoopActivities kActivityBeforeWaiting = 1u << 5;
inline constexpr RunLoopActivities kActivityAfterWaiting = 1u << 6;
/// The loop leaves its current mode (end of a modal session or of the run).
inline constexpr RunLoopActivities kActivityExit = 1u << 7;
inline constexpr RunLoopActivities kActivityAll = kActivityEntry | kActivityBeforeTimers | kActivityBeforeSources
                                                  | kActivityBeforeWaiting | kActivityAfterWaiting | kActivityExit;

/// Codes a modal run answers besides the ones given to stopModal.
inline constexpr int kModalResponseStop = -1000;
/// The run was given up (for instance a manual loop with nothing left to run).
inline constexpr int kModalResponseAbort = -1001;
inline constexpr int kModalResponseContinue = -1002;

class MainLoop;

/// A callback run at chosen activities of the passes of a loop. Made once,
/// then added to and removed from a loop's modes as often as needed.
/// Thread-safe: invalidate may be called from any thread.
class RT_EXPORT RunLoopObserver {
public:
    using Callback = std::function<void(RunLoopObserver& observer, RunLoopActivities activity)>;

    /// Observers with a lower order run first among those due at one activity;
    /// equal orders run in the order they were first added to the loop. A
    /// one-shot observer (repeats false) is invalidated when first called.
    static std::shared_ptr<RunLoopObserver> create(RunLoopActivities activities, bool repeats, int order,
                                                   Callback callback);
    ~RunLoopObserver();
    RunLoopObserver(const RunLoopObserver&) = delete;
    RunLoopObserver& operator=(const RunLoopObserver&) = delete;

    RunLoopActivities activities() const { return _activities; }
    bool repeats() const { return _repeats; }
    int order() const { return _order; }
    /// After invalidation the observer is never called again; the loops it
    /// was added to drop it at the end of their next pass.
    void invalidate() { _valid.store(false); }
    bool isValid() const { return _valid.load(); }

    /// Called by the loop implementations: runs the callback unless invalid.
    void call(RunLoopActivities activity);

private:
    RunLoopObserver(RunLoopActivities activities, bool repeats, int order, Callback callback);

    const RunLoopActivities _activities;
    const bool _repeats;
    const int _order;
    std::atomic<bool> _valid{true};
    Callback _callback;
};

/// A one-shot or repeating timer. Its fire date is in the loop's clock
/// (seconds, see MainLoop::now). A timer belongs to at most one loop (in any
/// number of its modes).
///
/// Thread-safe: setFireDate, fireNow and invalidate may be called from any
/// thread and from inside the timer's own callback. The loop a timer was
/// added to must outlive such calls from other threads.
class RT_EXPORT RunLoopTimer : public std::enable_shared_from_this<RunLoopTimer> {
public:
    using Callback = std::function<void(RunLoopTimer& timer)>;

    /// Intervals below this are raised to it for repeating timers, so that a
    /// zero interval cannot make a timer fire on every pass without end.
    static constexpr double kMinimumRepeatInterval = 0.0001;

    /// A timer whose first firing is `interval` seconds after it is added to a
    /// loop. A negative or NaN interval counts as 0.
    static std::shared_ptr<RunLoopTimer> create(double interval, bool repeats, Callback callback);
    ~RunLoopTimer();
    RunLoopTimer(const RunLoopTimer&) = delete;
    RunLoopTimer& operator=(const RunLoopTimer&) = delete;

    double interval() const { return _interval; }
    bool repeats() const { return _repeats; }
    /// Next fire date in the loop's clock; meaningful once added to a loop.
    double fireDate() const;
    /// Moves the next firing; a date at or before now fires on the next pass.
    /// Set from inside the callback, the new date replaces the one the timer
    /// would have been rescheduled to (and keeps a one-shot timer alive).
    /// Set before the timer is added to a loop, it replaces the first firing.
    void setFireDate(double date);
    /// Fires on the next pass of the loop (the fire date becomes "now").
    void fireNow();
    /// Stops the timer for good and removes it from its loop. A firing already
    /// under way on the loop's thread finishes.
    void invalidate();
    bool isValid() const;
    /// The loop the timer was added to, or null.
    MainLoop* loop() const;

    /// Called by the loop implementations.
    /// Joins `loop` (false when the timer is invalid or belongs to another
    /// loop). Unless a date was set before, the first firing is one interval
    /// after `now`.
    bool attach(MainLoop& loop, double now);
    /// Leaves `loop` (nothing when the timer is not on it).
    void detach(MainLoop& loop);
    /// Runs the callback, then, unless the callback set a date itself, moves
    /// a repeating timer to its first interval after the loop's now (missed
    /// intervals are skipped, not made up) and invalidates a one-shot timer.
    void fire(MainLoop& loop);

private:
    RunLoopTimer(double interval, bool repeats, Callback callback);
    void settleAfterFiring(MainLoop& loop, double firedDate, std::uint64_t generation);

    const double _interval;
    const bool _repeats;
    mutable std::mutex _mutex;
    double _fireDate = 0;
    /// Counts date changes, so a firing can tell whether its callback moved the date.
    std::uint64_t _dateGeneration = 0;
    bool _dateSet = false;
    bool _valid = true;
    MainLoop* _loop = nullptr;
    Callback _callback;
};

/// Identifies a delayed perform or an idle post for cancellation; 0 is none.
using PerformId = std::uint64_t;

/// The main run loop of the process: one per process, run by the main thread.
///
/// A pass: due timers fire (in fire-date order), posted work runs (in posting
/// order; work posted during the pass runs in the next one), idle work runs
/// when the pass had nothing else to do, then before-waiting observers run;
/// then the loop sleeps until the next timer or post. Every call here may be
/// made from any thread; callbacks always run on the loop's thread. An
/// exception escaping a callback is logged and the loop goes on.
///
/// Registration calls throw KWIllegalArgumentException for empty work, a null
/// timer or observer, or an empty set of modes.
class RT_EXPORT MainLoop {
public:
    virtual ~MainLoop();

    /// The process's main loop, or null before one is installed.
    static MainLoop* main();
    /// Makes `loop` the process's main loop (not owned); the calling thread
    /// becomes the main thread. Installing null removes it (the main thread
    /// stays the same). A loop being destroyed removes itself.
    static void install(MainLoop* loop);
    /// Posts `work` to the process's main loop from any thread; false (and
    /// nothing posted) when none is installed. A loop being removed waits for
    /// a post already under way, so the loop a post reaches is never one
    /// being torn down.
    static bool postToMain(std::function<void()> work, RunLoopModes modes = kCommonModes);
    /// True on the thread that runs the main loop (the thread that installed
    /// it, or that first asked when none is installed).
    static bool isMainThread();

    /// Monotonic seconds in this loop's clock (fake in the manual loop).
    virtual double now() const = 0;
    /// The mode the loop runs in now (kDefaultMode when idle).
    virtual RunLoopModes currentMode() const = 0;

    /// Runs `work` on the loop's thread in a coming pass, after work posted
    /// before it, while the loop runs in one of `modes`.
    virtual void post(std::function<void()> work, RunLoopModes modes = kCommonModes) = 0;
    /// Runs `work` on the loop's thread (in the common modes) and waits for it
    /// to finish; runs it at once when called on the loop's thread. An
    /// exception thrown by `work` reaches the caller.
    /// @throws KWException when the loop is destroyed before the work ran.
    virtual void postAndWait(std::function<void()> work) = 0;
    /// Runs `work` after `delay` seconds (0 = the next pass); cancellable.
    virtual PerformId performAfter(double delay, std::function<void()> work, RunLoopModes modes = kDefaultMode) = 0;
    /// Cancels a delayed perform or an idle post that has not run yet;
    /// answers whether something was cancelled.
    virtual bool cancelPerform(PerformId id) = 0;
    /// Runs `work` when the loop has nothing else to do (a pass that fired no
    /// timer and ran no posted work). With coalescing, a post under a name
    /// that is already waiting replaces nothing and is dropped: the answer is
    /// then 0.
    virtual PerformId postWhenIdle(const std::string& name, std::function<void()> work, bool coalesce = true,
                                   RunLoopModes modes = kDefaultMode) = 0;

    /// Adds `observer` to `modes` (added again, the modes are joined: it is
    /// still called once per activity).
    virtual void addObserver(const std::shared_ptr<RunLoopObserver>& observer, RunLoopModes modes) = 0;
    /// Removes `observer` from `modes`; safe from inside any observer callback.
    virtual void removeObserver(const std::shared_ptr<RunLoopObserver>& observer, RunLoopModes modes) = 0;
    /// Adds `timer` to `modes`; the loop keeps it until it is invalidated.
    virtual void addTimer(const std::shared_ptr<RunLoopTimer>& timer, RunLoopModes modes) = 0;

    /// Runs the loop in `mode` until stopModal is called from inside it;
    /// answers the code given to stopModal. Nested runs are allowed.
    /// @throws KWIllegalArgumentException when `mode` is not exactly one mode.
    virtual int runModal(RunLoopModes mode) = 0;
    /// Ends the innermost modal run after its current pass; nothing when no
    /// modal run is active.
    virtual void stopModal(int code) = 0;
    /// Ends the innermost modal run after its current pass, answering
    /// kModalResponseAbort; nothing when no modal run is active.
    virtual void abortModal() { stopModal(kModalResponseAbort); }

    /// Called by RunLoopTimer when its date changes or it is invalidated.
    virtual void timerChanged(RunLoopTimer& timer) = 0;

protected:
    /// Stops being the process's main loop if it is one, waiting for a post
    /// under way. A loop's own destructor calls it first, before its members
    /// go, so that main() and postToMain never reach a loop half taken apart.
    void withdraw();
};

} // namespace rt
