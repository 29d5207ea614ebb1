#include <Talvex/Application/QVDrawingWatcher.h>

#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>

QVDrawingWatcher& QVDrawingWatcher::sharedDrawingWatcher()
{
    static QVDrawingWatcher* watcher = new QVDrawingWatcher();
    return *watcher;
}

QVDrawingWatcher::QVDrawingWatcher() = default;

namespace {

/// Set on a watch's own thread.
thread_local bool tOnWatchThread = false;

} // namespace

QVDrawingWatcher::~QVDrawingWatcher() = default;

double QVDrawingWatcher::now() const
{
    if (_clock)
        return _clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void QVDrawingWatcher::setMainScreenSize(double width, double height)
{
    std::lock_guard<std::mutex> lock(_lock);
    _configuredWidth = width;
    _configuredHeight = height;
}

bool QVDrawingWatcher::qualifies(const QVRefreshRect& r, double screenWidth, double screenHeight)
{
    return r.x < screenWidth && r.width > 3.0 && r.y != 0.0 && r.y <= screenHeight - 100.0;
}

bool QVDrawingWatcher::beginWatch()
{
    // The test and the set are one step: a second start in quick succession
    // finds the watch running and leaves it alone, but for the first
    // drawing, which its caller asks to hear of again.
    if (_isTiming.exchange(true)) {
        std::lock_guard<std::mutex> lock(_lock);
        _isFirstDraw = true;
        return false;
    }
    std::lock_guard<std::mutex> lock(_lock);
    _screenWidth = _configuredWidth;
    _screenHeight = _configuredHeight;
    _isFirstDraw = true;
    _emergency = false;
    _startTime = now();
    _quietDeadline = _startTime + kQuietSeconds;
    _emergencyDeadline = _startTime + kEmergencySeconds;
    return true;
}

void QVDrawingWatcher::screenRefreshed(const std::vector<QVRefreshRect>& rects)
{
    if (!_isTiming.load())
        return;
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(_lock);
        bool any = false;
        for (const QVRefreshRect& r : rects) {
            if (!qualifies(r, _screenWidth, _screenHeight))
                continue;
            any = true;
            if (_isFirstDraw) {
                _isFirstDraw = false;
                first = true;
            }
        }
        if (any)
            _quietDeadline = now() + kQuietSeconds;
    }
    if (first)
        post(QVDrawingWatcherFirstDrawing);
    _wake.notify_all();
}

bool QVDrawingWatcher::checkTimers()
{
    if (!_isTiming.load())
        return false;
    bool quiet = false, emergency = false;
    {
        std::lock_guard<std::mutex> lock(_lock);
        const double t = now();
        quiet = t >= _quietDeadline;
        emergency = !quiet && t >= _emergencyDeadline;
    }
    if (!quiet && !emergency)
        return false;
    end(emergency);
    return true;
}

void QVDrawingWatcher::end(bool emergency)
{
    {
        std::lock_guard<std::mutex> lock(_lock);
        if (emergency) {
            // The end time keeps its previous value.
            _emergency = true;
            _lastMessage = kEmergencyMessage;
            std::fprintf(stderr, "%s\n", kEmergencyMessage);
        } else {
            _endTime = _quietDeadline - kQuietSeconds;
        }
    }
    _isTiming.store(false);
    post(QVDrawingWatcherNoMoreDrawing);
}

double QVDrawingWatcher::timeSpentDrawing() const
{
    std::lock_guard<std::mutex> lock(_lock);
    return _endTime - _startTime;
}

void QVDrawingWatcher::post(const char* name)
{
    auto send = [this, name] { rt::NotificationCenter::defaultCenter().post(name, this); };
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop || !tOnWatchThread || rt::MainLoop::isMainThread()) {
        send();
        return;
    }
    // Performed on the main thread, waiting until done.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    loop->post([send, done] {
        send();
        done->set_value();
    });
    finished.wait();
}

void QVDrawingWatcher::run()
{
    std::unique_lock<std::mutex> lock(_lock);
    while (_isTiming.load()) {
        const double deadline = std::min(_quietDeadline, _emergencyDeadline);
        const double wait = deadline - now();
        if (wait > 0.0) {
            _wake.wait_for(lock, std::chrono::duration<double>(std::min(wait, 1.0)));
            continue;
        }
        lock.unlock();
        checkTimers();
        lock.lock();
    }
}

void QVDrawingWatcher::startWatching()
{
    if (!beginWatch())
        return;
    // Detached: the shared watcher outlives every watch.
    std::thread([this] {
        tOnWatchThread = true;
        run();
    }).detach();
}

QVProfilerDrawingWatcherHook QVDrawingWatcher::profilerHook()
{
    QVProfilerDrawingWatcherHook hook;
    hook.watcher = this;
    hook.startWatching = [this] { startWatching(); };
    hook.waitTime = kQuietSeconds;
    return hook;
}
