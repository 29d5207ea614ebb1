/*
 * Lets a main-loop timer run an action only while a weakly held target is alive. The timer's
 * callback owns the proxy, so the proxy lasts as long as that callback, and the target's lifetime
 * is not extended between firings.
 */
#include <Talvex/UI/FunctionBar/QVKBSTimerWithWeakTargetProxy.h>

#include <runtime/MainLoop.h>

void QVKBSTimerWithWeakTargetProxy::setTarget(std::weak_ptr<void> target, Action action)
{
    _target = std::move(target);
    _action = std::move(action);
}

void QVKBSTimerWithWeakTargetProxy::clearTarget()
{
    _target.reset();
    _action = nullptr;
}

bool QVKBSTimerWithWeakTargetProxy::onTimer()
{
    // The locked pointer keeps the target alive until the action has returned.
    auto target = _target.lock();
    if (!target || !_action)
        return false;
    _action();
    return true;
}

std::shared_ptr<rt::RunLoopTimer>
QVKBSTimerWithWeakTargetProxy::scheduledTimer(const std::shared_ptr<QVKBSTimerWithWeakTargetProxy>& proxy,
                                              double interval, bool repeats)
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop || !proxy)
        return nullptr;
    auto timer = rt::RunLoopTimer::create(interval, repeats, [proxy](rt::RunLoopTimer& t) {
        if (!proxy->onTimer())
            t.invalidate();
    });
    loop->addTimer(timer, rt::kCommonModes);
    return timer;
}
