#pragma once

#include <runtime/MainLoop.h>
#include <runtime/RuntimeExport.h>

#include <memory>

namespace rt {

/// The real main loop of programs without a user interface toolkit (the
/// command-line tools and the host interface): it sleeps in the kernel until
/// the earliest timer of its mode or a post from another thread wakes it.
///
/// Its clock is the system's monotonic clock in seconds. The thread that made
/// the loop, or that last started one of its runs, is the loop's thread.
class RT_EXPORT PollLoop final : public MainLoop {
public:
    /// @throws KWSystemException when the kernel objects cannot be made.
    PollLoop();
    ~PollLoop() override;
    PollLoop(const PollLoop&) = delete;
    PollLoop& operator=(const PollLoop&) = delete;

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

    int runModal(RunLoopModes mode) override;
    void stopModal(int code) override;

    void timerChanged(RunLoopTimer& timer) override;

    /// Runs in the default mode until stop().
    void run();
    /// Runs in `mode` until stop() or until `seconds` have passed; answers
    /// true when stop() ended it.
    /// @throws KWIllegalArgumentException when `mode` is not exactly one mode.
    bool runFor(double seconds, RunLoopModes mode = kDefaultMode);
    /// Ends the innermost run() or runFor() after its current pass (modal runs
    /// nested in it go on until stopModal). From any thread. A stop made while
    /// no such run is active ends the next one after its first pass, so a
    /// worker that finishes before the run starts cannot leave it hanging.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace rt
