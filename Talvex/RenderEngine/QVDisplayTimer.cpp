/*
 * Ties the life of a main-loop timer to that of the delegate it calls. Starting again replaces
 * both, and stopping or destroying releases both.
 */
#include <Talvex/RenderEngine/QVDisplayTimer.h>

#include <Talvex/RenderEngine/QVTimerDelegate.h>

#include <runtime/MainLoop.h>

QVDisplayTimer::QVDisplayTimer(QVPlaybackViewer* viewer, QVFrameQueue* frameQueue)
    : QVDisplayCallback(viewer, frameQueue)
{
}

QVDisplayTimer::~QVDisplayTimer() { invalidate(); }

void QVDisplayTimer::start(const std::shared_ptr<QVPlaybackClock>& clock)
{
    QVDisplayCallback::start(clock);
    invalidate();
    rt::MainLoop* loop = rt::MainLoop::main();
    _delegate = std::make_unique<QVTimerDelegate>(_viewer, this, loop);
    // The timer's callback holds a bare pointer, so the delegate has to outlive the timer's last
    // call.
    QVTimerDelegate* delegate = _delegate.get();
    _timer = rt::RunLoopTimer::create(kInterval, true, [delegate](rt::RunLoopTimer&) { delegate->update(); });
    if (loop)
        loop->addTimer(_timer, rt::kDefaultMode | rt::kEventTrackingMode | rt::kModalPanelMode);
}

void QVDisplayTimer::invalidate()
{
    // The timer goes first, because its callback uses the delegate freed below.
    if (_timer) {
        _timer->invalidate();
        _timer.reset();
    }
    _delegate.reset();
}

void QVDisplayTimer::stop()
{
    invalidate();
    QVDisplayCallback::stop();
}
