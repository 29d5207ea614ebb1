#pragma once

#include <Talvex/RenderEngine/QVDisplayCallback.h>

#include <cmtime/CMTime.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

/// Drives the display from a display link: a callback on a thread of its own
/// at the screen's refresh. This system has no display link of the
/// platform's: a ticker thread on the steady clock stands in, calling at
/// 60 Hz with the tick's time. Each due callback shows up to two frames and
/// moves the next display time on by two frame durations. Nothing in the
/// application makes one (the viewer uses `QVDisplayTimer`); the viewer's
/// `updateDisplayFromDisplayLink` must then be safe on the ticker's thread.
class QV_EXPORT QVDisplayLink : public QVDisplayCallback {
public:
    static constexpr int kRefreshRate = 60;

    QVDisplayLink(QVPlaybackViewer* viewer, QVFrameQueue* frameQueue);
    /// Asks to stop and ends the ticker.
    ~QVDisplayLink() override;

    /// Keeps the clock and starts the ticker; the next display time is set
    /// by its first callback.
    void start(const std::shared_ptr<QVPlaybackClock>& clock) override;
    /// Any thread: the next callback stops the link and drops the clock.
    void stop() override;

    /// The output callback, with this link as its context; answers 0.
    static int displayLinkCallback(QVDisplayLink* context, const CMTime& outputTime);
    /// One callback at `now`, on the link's thread.
    void execute(const CMTime& now);

    bool isLinkRunning();
    CMTime getNextDisplayTime();

private:
    void tickerLoop();
    void endTicker();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::thread _ticker;
    bool _linkRunning = false;
    bool _stopRequested = false;
    bool _quit = false;
    CMTime _nextDisplayTime = kCMTimeInvalid;
};
