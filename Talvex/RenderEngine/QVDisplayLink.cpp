/*
 * Runs a ticker thread whose callbacks pull due frames and hand them to the viewer. One mutex
 * guards the flags, the clock and the next display time, and is released around each viewer call.
 * Stopping takes two steps: stop only leaves a request, and the next callback carries it out.
 */
#include <Talvex/RenderEngine/QVDisplayLink.h>

#include <Talvex/RenderEngine/QVPlaybackViewer.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

#include <cmtime/CMTimeHelpers.h>

#include <chrono>

namespace {

/// Nanoseconds of the steady clock, as a display link's output time.
constexpr std::int32_t kLinkTimescale = 1000000000;

CMTime linkNow()
{
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return CMTimeMake(ns.count(), kLinkTimescale);
}

} // namespace

QVDisplayLink::QVDisplayLink(QVPlaybackViewer* viewer, QVFrameQueue* frameQueue)
    : QVDisplayCallback(viewer, frameQueue)
{
}

QVDisplayLink::~QVDisplayLink()
{
    {
        std::lock_guard guard(_mutex);
        _stopRequested = true;
    }
    endTicker();
}

// Joins with the mutex released, because the ticker needs it to leave its loop. Called on the
// ticker's own thread it detaches instead, since a thread cannot join itself.
void QVDisplayLink::endTicker()
{
    {
        std::lock_guard guard(_mutex);
        _quit = true;
        _linkRunning = false;
    }
    _wake.notify_all();
    if (_ticker.joinable() && _ticker.get_id() != std::this_thread::get_id())
        _ticker.join();
    else if (_ticker.joinable())
        _ticker.detach();
}

void QVDisplayLink::start(const std::shared_ptr<QVPlaybackClock>& clock)
{
    // A link that stopped itself has a ticker left to join.
    endTicker();
    // Held until the thread is stored, so the new ticker cannot pass its first lock before the
    // state is complete.
    std::lock_guard guard(_mutex);
    QVDisplayCallback::start(clock);
    _nextDisplayTime = kCMTimeInvalid;
    _stopRequested = false;
    _quit = false;
    _linkRunning = true;
    _ticker = std::thread([this] { tickerLoop(); });
}

void QVDisplayLink::stop()
{
    std::lock_guard guard(_mutex);
    _stopRequested = true;
}

bool QVDisplayLink::isLinkRunning()
{
    std::lock_guard guard(_mutex);
    return _linkRunning;
}

CMTime QVDisplayLink::getNextDisplayTime()
{
    std::lock_guard guard(_mutex);
    return _nextDisplayTime;
}

int QVDisplayLink::displayLinkCallback(QVDisplayLink* context, const CMTime& outputTime)
{
    if (context)
        context->execute(outputTime);
    return 0;
}

void QVDisplayLink::tickerLoop()
{
    const auto period = std::chrono::nanoseconds(1000000000 / kRefreshRate);
    auto next = std::chrono::steady_clock::now() + period;
    std::unique_lock lock(_mutex);
    while (!_quit && _linkRunning) {
        _wake.wait_until(lock, next, [this] { return _quit || !_linkRunning; });
        if (_quit || !_linkRunning)
            break;
        // Counted from the previous due time, not from now, so a late wake-up does not shift the
        // later ticks.
        next += period;
        // The callback locks this non-recursive mutex itself, so holding it here would deadlock.
        lock.unlock();
        displayLinkCallback(this, linkNow());
        lock.lock();
    }
}

void QVDisplayLink::execute(const CMTime& now)
{
    std::unique_lock lock(_mutex);
    if (_stopRequested) {
        // The link stops itself; its thread ends after this callback.
        _linkRunning = false;
        QVDisplayCallback::stop();
        _stopRequested = false;
        return;
    }
    const double seconds = _viewer ? _viewer->frameDuration() : 0.0;
    const CMTime d = seconds > 0.0 ? CMTimeMakeWithSeconds(seconds, kLinkTimescale) : kCMTimeZero;
    // The first callback only sets the time when the frame duration is positive. With 40 ms frames
    // and a first tick at 0, the time is 40; the tick near 50 ms is the first one due and moves it
    // to 120.
    if (!CMTIME_IS_VALID(_nextDisplayTime))
        _nextDisplayTime = KW_CMTimeSaferAdd(now, d);
    if (CMTimeCompare(_nextDisplayTime, now) > 0)
        return;
    // Up to two frames a due callback, each a frame duration further on.
    for (int i = 0; i < 2; ++i) {
        std::shared_ptr<QVRenderResult> frame = pullFrame();
        if (frame && _viewer) {
            // Unlocked so that the viewer may call stop or the getters from here without
            // deadlocking.
            lock.unlock();
            _viewer->updateDisplayFromDisplayLink(frame.get());
            lock.lock();
        }
        // Moves on even when no frame came.
        _nextDisplayTime = KW_CMTimeSaferAdd(_nextDisplayTime, d);
    }
}
