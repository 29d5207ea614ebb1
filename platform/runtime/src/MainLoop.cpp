#include <runtime/MainLoop.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

namespace rt {
namespace {

std::atomic<MainLoop*> gMainLoop{nullptr};
// A default-constructed id stands for "no main thread recorded yet".
std::atomic<std::thread::id> gMainThread{};
// Held shared while another thread posts to the main loop through
// postToMain, exclusively while a loop is installed or removed: a loop that
// removes itself before it is torn down has no post still running in it.
std::shared_mutex gInstallLock;

} // namespace

// ---------------------------------------------------------------------------
// MainLoop statics

MainLoop::~MainLoop()
{
    // A destroyed loop must never be handed out by main().
    withdraw();
}

void MainLoop::withdraw()
{
    MainLoop* self = this;
    std::unique_lock lock(gInstallLock);
    gMainLoop.compare_exchange_strong(self, nullptr);
}

MainLoop* MainLoop::main()
{
    return gMainLoop.load();
}

void MainLoop::install(MainLoop* loop)
{
    if (loop)
        gMainThread.store(std::this_thread::get_id());
    std::unique_lock lock(gInstallLock);
    gMainLoop.store(loop);
}

bool MainLoop::postToMain(std::function<void()> work, RunLoopModes modes)
{
    std::shared_lock lock(gInstallLock);
    MainLoop* loop = gMainLoop.load();
    if (!loop)
        return false;
    loop->post(std::move(work), modes);
    return true;
}

bool MainLoop::isMainThread()
{
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id recorded = gMainThread.load();
    if (recorded == std::thread::id()) {
        // Nobody installed a loop: the first thread to ask stands for the main
        // thread from now on. Losing the race leaves `recorded` set to the winner.
        if (gMainThread.compare_exchange_strong(recorded, self))
            return true;
    }
    return recorded == self;
}

// ---------------------------------------------------------------------------
// RunLoopObserver

RunLoopObserver::RunLoopObserver(RunLoopActivities activities, bool repeats, int order, Callback callback)
    : _activities(activities), _repeats(repeats), _order(order), _callback(std::move(callback))
{
}

RunLoopObserver::~RunLoopObserver() = default;

std::shared_ptr<RunLoopObserver> RunLoopObserver::create(RunLoopActivities activities, bool repeats, int order,
                                                         Callback callback)
{
    return std::shared_ptr<RunLoopObserver>(new RunLoopObserver(activities, repeats, order, std::move(callback)));
}

void RunLoopObserver::call(RunLoopActivities activity)
{
    if (_repeats) {
        if (!_valid.load())
            return;
    } else if (!_valid.exchange(false)) {
        // A one-shot observer is spent by its first call, even a re-entrant one.
        return;
    }
    if (_callback)
        _callback(*this, activity);
}

// ---------------------------------------------------------------------------
// RunLoopTimer

namespace {

constexpr double kUnsetDate = -std::numeric_limits<double>::infinity();

double sanitizedInterval(double interval, bool repeats)
{
    if (!(interval >= 0)) // negative or NaN
        interval = 0;
    if (repeats && interval < RunLoopTimer::kMinimumRepeatInterval)
        interval = RunLoopTimer::kMinimumRepeatInterval;
    return interval;
}

} // namespace

RunLoopTimer::RunLoopTimer(double interval, bool repeats, Callback callback)
    : _interval(sanitizedInterval(interval, repeats)), _repeats(repeats), _callback(std::move(callback))
{
}

RunLoopTimer::~RunLoopTimer() = default;

std::shared_ptr<RunLoopTimer> RunLoopTimer::create(double interval, bool repeats, Callback callback)
{
    return std::shared_ptr<RunLoopTimer>(new RunLoopTimer(interval, repeats, std::move(callback)));
}

double RunLoopTimer::fireDate() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _fireDate;
}

bool RunLoopTimer::isValid() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _valid;
}

MainLoop* RunLoopTimer::loop() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _loop;
}

void RunLoopTimer::setFireDate(double date)
{
    // The loop may hold the last reference and drop it while we tell it.
    const std::shared_ptr<RunLoopTimer> keepAlive = weak_from_this().lock();
    MainLoop* loop = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_valid)
            return;
        _fireDate = std::isnan(date) ? kUnsetDate : date;
        ++_dateGeneration;
        _dateSet = true;
        loop = _loop;
    }
    if (loop)
        loop->timerChanged(*this);
}

void RunLoopTimer::fireNow()
{
    MainLoop* loop = this->loop();
    // Without a loop there is no "now" yet: the unset date means "at once"
    // and becomes the loop's now when the timer is added.
    setFireDate(loop ? loop->now() : kUnsetDate);
}

void RunLoopTimer::invalidate()
{
    const std::shared_ptr<RunLoopTimer> keepAlive = weak_from_this().lock();
    MainLoop* loop = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_valid)
            return;
        _valid = false;
        loop = _loop;
    }
    if (loop)
        loop->timerChanged(*this);
}

bool RunLoopTimer::attach(MainLoop& loop, double now)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_valid || (_loop && _loop != &loop))
        return false;
    if (_loop == &loop)
        return true;
    _loop = &loop;
    if (!_dateSet)
        _fireDate = now + _interval;
    else if (_fireDate == kUnsetDate)
        _fireDate = now;
    ++_dateGeneration;
    return true;
}

void RunLoopTimer::detach(MainLoop& loop)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_loop == &loop)
        _loop = nullptr;
}

void RunLoopTimer::fire(MainLoop& loop)
{
    double firedDate = 0;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_valid)
            return;
        firedDate = _fireDate;
        generation = _dateGeneration;
    }
    try {
        if (_callback)
            _callback(*this);
    } catch (...) {
        // A throwing callback must not leave a repeating timer due for ever.
        settleAfterFiring(loop, firedDate, generation);
        throw;
    }
    settleAfterFiring(loop, firedDate, generation);
}

void RunLoopTimer::settleAfterFiring(MainLoop& loop, double firedDate, std::uint64_t generation)
{
    const double now = loop.now();
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_valid || _dateGeneration != generation)
        return; // invalidated, or the callback chose the next date itself
    if (!_repeats) {
        _valid = false;
        return;
    }
    double next = firedDate + _interval;
    if (!std::isfinite(firedDate)) {
        next = now + _interval;
    } else if (next <= now) {
        // Late: skip the intervals that were missed instead of firing in a burst.
        const double missed = std::floor((now - firedDate) / _interval);
        next = firedDate + (missed + 1) * _interval;
        if (next <= now)
            next += _interval;
    }
    _fireDate = next;
    ++_dateGeneration;
}

} // namespace rt
