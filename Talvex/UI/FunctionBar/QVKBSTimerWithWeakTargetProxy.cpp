#include <Talvex/UI/FunctionBar/QVKBSTimerWithWeakTargetProxy.h>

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
    auto target = _target.lock();
    if (!target || !_action)
        return false;
    _action();
    return true;
}
