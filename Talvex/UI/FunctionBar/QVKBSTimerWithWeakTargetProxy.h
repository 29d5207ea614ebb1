#pragma once

#include <Talvex/TalvexExport.h>

#include <functional>
#include <memory>

namespace rt {
class RunLoopTimer;
}


/// Stands between a repeating main-loop timer and its target so that the
/// target can go away while the timer still runs: a firing without a
/// target stops the timer.
class QV_EXPORT QVKBSTimerWithWeakTargetProxy : public std::enable_shared_from_this<QVKBSTimerWithWeakTargetProxy> {
public:
    using Action = std::function<void()>;
    /// The target is held weakly; the action runs while it lives.
    void setTarget(std::weak_ptr<void> target, Action action);
    void clearTarget();
    bool hasTarget() const { return !_target.expired() && bool(_action); }
    /// One firing: the action, or stop when the target has gone.
    /// Answers whether the timer keeps running.
    bool onTimer();
    /// A timer on the main loop (all its modes) firing the proxy every
    /// `interval` seconds, or once; it keeps the proxy and invalidates itself
    /// at a firing that finds the target gone. Null without a main loop.
    static std::shared_ptr<rt::RunLoopTimer> scheduledTimer(const std::shared_ptr<QVKBSTimerWithWeakTargetProxy>& proxy,
                                                            double interval, bool repeats);

private:
    std::weak_ptr<void> _target;
    Action _action;
};
