#pragma once

#include <runtime/RuntimeExport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace rt {

/// Run-loop modes. A timer, observer or post registered for a set of modes
/// runs only while the loop runs in one of them; callbacks due in another
/// mode wait until the loop returns to one of theirs.
using RunLoopModes = std::uint32_t;
inline constexpr RunLoopModes kDefaultMode = 1u << 0;
inline constexpr RunLoopModes kEventTrackingMode = 1u << 1;
inline constexpr RunLoopModes kModalPanelMode = 1u << 2;
inline constexpr RunLoopModes kCommonModes = kDefaultMode | kEventTrackingMode | kModalPanelMode;

/// Observer activities: when in a pass an observer is called.
using RunLoopActivities = std::uint32_t;
inline constexpr RunLoopActivities kActivityEntry = 1u << 0;
inline constexpr RunLoopActivities kActivityBeforeTimers = 1u << 1;
inline constexpr RunLoopActivities kActivityBeforeSources = 1u << 2;
/// The pass is done and the loop is about to sleep.
inline constexpr RunLoopActivities kActivityBeforeWaiting = 1u << 5;
inline constexpr RunLoopActivities kActivityAfterWaiting = 1u << 6;
/// The loop leaves its current mode (end of a modal session or of the run).
inline constexpr RunLoopActivities kActivityExit = 1u << 7;

class MainLoop;

/// A callback run at chosen activities of the passes of a loop. Made once,
/// then added to and removed from a loop's modes as often as needed.
class RT_EXPORT RunLoopObserver {
public:
    using Callback = std::function<void(RunLoopObserver& observer, RunLoopActivities activity)>;

    /// Observers with a lower order run first among those due at one activity.
    static std::shared_ptr<RunLoopObserver> create(RunLoopActivities activities, bool repeats, int order,
                                                   Callback callback);
    ~RunLoopObserver();

    RunLoopActivities activities() const { return _activities; }
    bool repeats() const { return _repeats; }
    int order() const { return _order; }
    /// After invalidation the observer is never called again and leaves every
    /// loop it was added to.
    void invalidate();
    bool isValid() const { return _valid; }

    /// Called by the loop implementations.
    void call(RunLoopActivities activity);

private:
    RunLoopObserver(RunLoopActivities activities, bool repeats, int order, Callback callback);

    RunLoopActivities _activities;
    bool _repeats;
    int _order;
    bool _valid = true;
    Callback _callback;
};

/// A one-shot or repeating timer. Its fire date is in the loop's clock
/// (seconds, see MainLoop::now).
class RT_EXPORT RunLoopTimer {
public:
    using Callback = std::function<void(RunLoopTimer& timer)>;

    /// A timer whose first firing is `interval` seconds after it is added to a loop.
    static std::shared_ptr<RunLoopTimer> create(double interval, bool repeats, Callback callback);
    ~RunLoopTimer();

    double interval() const { return _interval; }
    bool repeats() const { return _repeats; }
    /// Next fire date in the loop's clock; meaningful once added to a loop.
    double fireDate() const { return _fireDate; }
    /// Moves the next firing; a date at or before now fires on the next pass.
    void setFireDate(double date);
    /// Fires on the next pass of the loop (the fire date becomes "now").
    void fireNow();
    /// Stops the timer for good and removes it from its loop.
    void invalidate();
    bool isValid() const { return _valid; }

    /// Called by the loop implementations.
    void call();
    void scheduleFrom(double now);
    void setLoop(MainLoop* loop) { _loop = loop; }
    MainLoop* loop() const { return _loop; }

private:
    RunLoopTimer(double interval, bool repeats, Callback callback);

    double _interval;
    bool _repeats;
    double _fireDate = 0;
    bool _valid = true;
    MainLoop* _loop = nullptr;
    Callback _callback;
};

/// Identifies a delayed perform or an idle post for cancellation.
using PerformId = std::uint64_t;

/// The main run loop of the process: one per process, run by the main thread.
///
/// A pass: due timers fire, posted work runs (in posting order), then
/// before-waiting observers run; then the loop sleeps until the next timer or
/// post. Every call here may be made from any thread; callbacks always run on
/// the loop's thread.
class RT_EXPORT MainLoop {
public:
    virtual ~MainLoop();

    /// The process's main loop, or null before one is installed.
    static MainLoop* main();
    /// Makes `loop` the process's main loop (not owned); the calling thread
    /// becomes the main thread. Installing null removes it.
    static void install(MainLoop* loop);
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
    /// Runs `work` on the loop's thread and waits for it to finish; runs it at
    /// once when called on the loop's thread.
    virtual void postAndWait(std::function<void()> work) = 0;
    /// Runs `work` after `delay` seconds (0 = the next pass); cancellable.
    virtual PerformId performAfter(double delay, std::function<void()> work, RunLoopModes modes = kDefaultMode) = 0;
    /// Cancels a delayed perform or an idle post that has not run yet;
    /// answers whether something was cancelled.
    virtual bool cancelPerform(PerformId id) = 0;
    /// Runs `work` when the loop has nothing else to do. With coalescing, a
    /// post under a name that is already waiting replaces nothing and is dropped.
    virtual PerformId postWhenIdle(const std::string& name, std::function<void()> work, bool coalesce = true) = 0;

    virtual void addObserver(const std::shared_ptr<RunLoopObserver>& observer, RunLoopModes modes) = 0;
    virtual void removeObserver(const std::shared_ptr<RunLoopObserver>& observer, RunLoopModes modes) = 0;
    virtual void addTimer(const std::shared_ptr<RunLoopTimer>& timer, RunLoopModes modes) = 0;

    /// Runs the loop in `mode` until stopModal is called from inside it;
    /// answers the code given to stopModal. Nested runs are allowed.
    virtual int runModal(RunLoopModes mode) = 0;
    virtual void stopModal(int code) = 0;

    /// Called by RunLoopTimer when its date changes or it is invalidated.
    virtual void timerChanged(RunLoopTimer& timer) = 0;
};

} // namespace rt
