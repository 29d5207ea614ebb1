#pragma once

#include <Talvex/RenderEngine/QVDisplayCallback.h>

#include <memory>

namespace rt {
class MainLoop;
class RunLoopTimer;
} // namespace rt
class QVTimerDelegate;

/// Drives the display from a repeating 1 ms timer on the main loop, in the
/// default, event-tracking and modal-panel modes. With the limit-frame-rate
/// preference on, a frame is shown at most once per frame duration.
class QV_EXPORT QVDisplayTimer : public QVDisplayCallback {
public:
    static constexpr double kInterval = 0.001;

    QVDisplayTimer(QVPlaybackViewer* viewer, QVFrameQueue* frameQueue);
    ~QVDisplayTimer() override;

    /// Adds the timer to the process's main loop (`rt::MainLoop::main`).
    void start(const std::shared_ptr<QVPlaybackClock>& clock) override;
    void stop() override;

    bool isTicking() const { return _timer != nullptr; }
    QVTimerDelegate* getDelegate() const { return _delegate.get(); }

private:
    void invalidate();

    std::shared_ptr<rt::RunLoopTimer> _timer;
    std::unique_ptr<QVTimerDelegate> _delegate;
};
