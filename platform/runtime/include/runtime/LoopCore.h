#pragma once

// The bookkeeping every loop implementation shares: what is registered, the
// stack of runs and their modes, and the phases of one pass. The owners add
// only a clock and a way to sleep and be woken.

#include <runtime/MainLoop.h>
#include <runtime/RuntimeExport.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rt {

class RT_EXPORT LoopCore {
public:
    /// `wake` is called (from any thread but the loop's, with the core's lock
    /// held, so it must not call back into the core) when something new may
    /// be due, so that a sleeping loop looks again.
    LoopCore(MainLoop& owner, std::function<void()> wake);
    ~LoopCore();
    LoopCore(const LoopCore&) = delete;
    LoopCore& operator=(const LoopCore&) = delete;

    // Registration, as in MainLoop.
    void post(std::function<void()> work, RunLoopModes modes);
    void postAndWait(std::function<void()> work);
    PerformId performAfter(double delay, std::function<void()> work, RunLoopModes modes);
    bool cancelPerform(PerformId id);
    PerformId postWhenIdle(const std::string& name, std::function<void()> work, bool coalesce, RunLoopModes modes);
    void addObserver(const std::shared_ptr<RunLoopObserver>& observer, RunLoopModes modes);
    void removeObserver(const std::shared_ptr<RunLoopObserver>& observer, RunLoopModes modes);
    void addTimer(const std::shared_ptr<RunLoopTimer>& timer, RunLoopModes modes);
    void timerChanged(RunLoopTimer& timer);

    // The thread that runs the loop.
    void claimThread() { _loopThread.store(std::this_thread::get_id()); }
    bool isLoopThread() const { return _loopThread.load() == std::this_thread::get_id(); }

    // Runs. The base level (no run active) is in kDefaultMode unless changed.
    struct RunResult {
        bool stopped = false;
        int code = kModalResponseStop;
    };
    RunLoopModes currentMode() const;
    /// Changes the mode of the innermost level: exit for the old mode, entry for the new.
    void changeMode(RunLoopModes mode);
    /// Starts a nested run in `mode` (entry activity).
    void enterRun(RunLoopModes mode, bool modal);
    /// Ends the innermost run (exit activity) and answers how it ended.
    RunResult leaveRun();
    /// True when the innermost run was asked to stop.
    bool runStopped() const;
    /// Ends the innermost non-modal run; remembered for the next run when none is active.
    void stop();
    /// Ends the innermost modal run; nothing when none is active.
    void stopModal(int code);

    // Passes.
    void runPass();
    /// Something in the current mode is due now (timer, post or idle work).
    bool hasDueWork() const;
    /// Earliest fire date of a valid timer of the current mode; +inf when none.
    double nextTimerDate() const;

    /// Throws KWIllegalArgumentException unless `mode` is exactly one bit.
    static void checkSingleMode(RunLoopModes mode, const char* caller);

private:
    struct TimerEntry {
        std::shared_ptr<RunLoopTimer> timer;
        RunLoopModes modes;
        std::uint64_t seq;
    };
    struct ObserverEntry {
        std::shared_ptr<RunLoopObserver> observer;
        RunLoopModes modes;
        std::uint64_t seq;
    };
    struct Work {
        std::uint64_t seq;
        RunLoopModes modes;
        std::function<void()> work;
        PerformId id = 0;
        std::string name;
    };
    struct RunRecord {
        RunLoopModes mode;
        bool modal;
        bool stopped = false;
        int code = kModalResponseStop;
        /// The run passed its before-waiting point: the next pass starts with after-waiting.
        bool slept = false;
    };

    RunLoopModes modeLocked() const { return _runs.back().mode; }
    void notify(RunLoopActivities activity);
    bool fireDueTimers();
    bool runQueue(std::deque<Work>& queue, std::uint64_t limit);
    void runGuarded(const char* what, const std::function<void()>& call);
    void prune();
    void dropTimer(RunLoopTimer& timer, std::vector<std::shared_ptr<RunLoopTimer>>& released);
    bool forgetPerform(PerformId id);
    void wakeLocked();
    static void requireModes(RunLoopModes modes, const char* caller);
    static void requireWork(const std::function<void()>& work, const char* caller);

    MainLoop& _owner;
    std::function<void()> _wake;
    std::atomic<std::thread::id> _loopThread;

    mutable std::mutex _mutex;
    std::uint64_t _nextSeq = 1;
    PerformId _nextPerformId = 1;
    std::vector<TimerEntry> _timers;
    std::vector<ObserverEntry> _observers;
    std::deque<Work> _posts;
    std::deque<Work> _idle;
    std::map<PerformId, std::weak_ptr<RunLoopTimer>> _performs;
    std::vector<RunRecord> _runs; // [0] is the base level
    bool _pendingStop = false;
};

} // namespace rt
