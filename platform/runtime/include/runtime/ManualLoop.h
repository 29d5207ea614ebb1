#pragma once

#include <runtime/MainLoop.h>
#include <runtime/RuntimeExport.h>

#include <memory>

namespace rt {

/// A main loop driven by hand, for tests: a fake clock starting at 0 and
/// passes run only when asked, in a fully deterministic order.
///
/// The thread that made the loop, or that last drove it (runOnePass,
/// runUntilIdle, advance, runModal), is the loop's thread. Other threads may
/// post, also with postAndWait, which blocks until a pass on the loop's
/// thread runs the work.
class RT_EXPORT ManualLoop final : public MainLoop {
public:
    /// Passes runUntilIdle runs at most by default.
    static constexpr int kDefaultMaxPasses = 1000;

    ManualLoop();
    ~ManualLoop() override;
    ManualLoop(const ManualLoop&) = delete;
    ManualLoop& operator=(const ManualLoop&) = delete;

    double now() const override;
    RunLoopModes currentMode() const override;

    void post(std::function<void()> work, RunLoopModes modes = kCommonModes) override;
    void postAndWait(std::function<void()> work) override;
    PerformId performAfter(double delay, std::function<void()> work, RunLoopModes modes = kDefaultMode) override;
    bool cancelPerform(PerformId id) override;
    PerformId postWhenIdle(const std::string& name, std::function<void()> work, bool coalesce = true,
                           RunLoopModes modes = kDefaultMode) override;

    void addObserver(const std::shared_ptr<RunLoopObserver>& observer, RunLoopModes modes) override;
    void removeObserver(const std::shared_ptr<RunLoopObserver>& observer, RunLoopModes modes) override;
    void addTimer(const std::shared_ptr<RunLoopTimer>& timer, RunLoopModes modes) override;

    /// Runs passes in `mode` until stopModal. Whenever nothing is due, the
    /// clock jumps to the next timer of the mode; with no such timer it waits
    /// (in real time, at most modalWaitLimit) for another thread to post or
    /// stop, and otherwise gives up with kModalResponseAbort and an error log.
    int runModal(RunLoopModes mode) override;
    void stopModal(int code) override;

    void timerChanged(RunLoopTimer& timer) override;

    /// One pass in the current mode: due timers in fire-date order, posted
    /// work in posting order (work posted during the pass waits for the next
    /// one), idle work when nothing else ran, then before-waiting observers.
    void runOnePass();
    /// Runs passes while something is due now in the current mode, at most
    /// `maxPasses` (a warning is logged when work is still due after them,
    /// such as an observer that posts on every pass). Answers the passes run.
    int runUntilIdle(int maxPasses = kDefaultMaxPasses);
    /// Moves the clock forward by `seconds`, stopping at each timer date on
    /// the way (in order) to run the passes due then; finishes with the
    /// passes due at the new time.
    /// @throws KWIllegalArgumentException for a negative or NaN step.
    void advance(double seconds);
    /// Makes `mode` the mode of the innermost run (of the loop itself when no
    /// modal run is active), with exit and entry activities.
    /// @throws KWIllegalArgumentException when `mode` is not exactly one mode.
    void setMode(RunLoopModes mode);

    /// Something in the current mode is due now.
    bool hasDueWork() const;
    /// The earliest timer date in the current mode (+infinity when none).
    double nextTimerDate() const;
    /// Blocks the calling thread until something is due now in the current
    /// mode (typically a post from another thread) or `realSeconds` pass;
    /// answers whether something is due.
    bool waitUntilDue(double realSeconds);
    /// Real seconds a modal run waits for other threads when nothing can
    /// become due on its own (default 30).
    void setModalWaitLimit(double realSeconds);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace rt
