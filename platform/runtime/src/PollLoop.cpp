/*
 * Runs an event loop on Linux by sleeping in epoll on two descriptors, an eventfd for wake-ups and
 * a timerfd for the next due time. Work, timers, observers and stop requests are handed to
 * LoopCore, which gets a callback to wake the sleeper. Each run level alternates one pass of the
 * core with one wait until it is stopped or its deadline passes. Dates are seconds on the
 * monotonic clock throughout, so changes to the wall clock do not disturb them.
 */
#include <runtime/PollLoop.h>

#include <runtime/LoopCore.h>

#include <runtime/Log.h>

#include <kernwell/KWException.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace rt {
namespace {

struct FileDescriptor {
    int fd = -1;
    FileDescriptor() = default;
    // Two copies would close the same number twice, and by then it could belong to another file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

[[noreturn]] void throwSystemError(const char* what)
{
    KW_THROW(KWSystemException, std::string("PollLoop: cannot create ") + what + ": " + std::strerror(errno));
}

double monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace

struct PollLoop::Impl {
    explicit Impl(PollLoop& owner) : core(owner, [this] { wake(); })
    {
        // Each descriptor goes into its member as soon as it is created, so when a later step
        // throws, the members' destructors close the earlier ones.
        epoll.fd = epoll_create1(EPOLL_CLOEXEC);
        if (epoll.fd < 0)
            throwSystemError("the epoll instance");
        wakeEvent.fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeEvent.fd < 0)
            throwSystemError("the wake-up event");
        timer.fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        if (timer.fd < 0)
            throwSystemError("the timer");
        for (int fd : {wakeEvent.fd, timer.fd}) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = fd;
            if (epoll_ctl(epoll.fd, EPOLL_CTL_ADD, fd, &event) != 0)
                throwSystemError("the epoll registration");
        }
    }

    void wake()
    {
        // EAGAIN means the counter is saturated: a wake-up is pending anyway.
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeEvent.fd, &one, sizeof one);
    }

    // Arms the kernel timer at `date` on the monotonic clock, or disarms it
    // for an infinite date.
    void armTimer(double date)
    {
        itimerspec spec{};
        // The test also turns NaN away. The bound keeps the conversion to whole seconds in range;
        // dates beyond it disarm the timer just as infinity does.
        if (std::isfinite(date) && date < 1e12) {
            double whole = std::floor(date);
            // Rounded up: waking a hair early would only find the timer not yet due.
            long nanoseconds = static_cast<long>(std::ceil((date - whole) * 1e9));
            // Rounding up can reach a full second, which timerfd_settime rejects as invalid, so it
            // is carried over. A date of 12.25 needs no carry and gives 12 s and 250000000 ns.
            if (nanoseconds >= 1000000000L) {
                whole += 1;
                nanoseconds = 0;
            }
            spec.it_value.tv_sec = static_cast<time_t>(std::max(whole, 0.0));
            spec.it_value.tv_nsec = nanoseconds;
            if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0)
                spec.it_value.tv_nsec = 1; // all zero would disarm
        }
        timerfd_settime(timer.fd, TFD_TIMER_ABSTIME, &spec, nullptr);
    }

    void drain(int fd)
    {
        // One read resets the whole counter, so three wake-ups cost a single return from the wait.
        // Both descriptors are non-blocking, so reading one with nothing pending returns at once.
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t bytes = ::read(fd, &count, sizeof count);
    }

    // Sleeps until something may be due, the deadline passes or a wake-up.
    void waitOnce(double deadline)
    {
        int timeoutMs = -1;
        // A wake-up that arrives after this test is not lost: the eventfd stays readable until
        // drained, so epoll_wait returns immediately.
        if (core.hasDueWork()) {
            timeoutMs = 0;
        } else {
            // The earlier date wins: at 10.0, with a timer due at 20.0 and a deadline of 15.0, the
            // kernel timer is set to 15.0. If both are infinite, it is disarmed and the wait ends
            // by a wake-up or a signal.
            const double wakeAt = std::min(core.nextTimerDate(), deadline);
            if (wakeAt <= monotonicSeconds())
                timeoutMs = 0;
            else
                armTimer(wakeAt);
        }
        epoll_event events[2];
        // Which descriptor fired does not matter, as both are drained below and the next pass
        // looks for work itself. An interrupting signal is treated like a wake-up.
        const int count = epoll_wait(epoll.fd, events, 2, timeoutMs);
        if (count < 0 && errno != EINTR)
            Log::writef(LogLevel::Error, "PollLoop: waiting failed: %s", std::strerror(errno));
        drain(wakeEvent.fd);
        drain(timer.fd);
    }

    LoopCore::RunResult runLevel(RunLoopModes mode, bool modal, double deadline)
    {
        core.claimThread();
        core.enterRun(mode, modal);
        for (;;) {
            // A pass comes before the first deadline check, so even a run of zero seconds performs
            // one.
            core.runPass();
            if (core.runStopped() || monotonicSeconds() >= deadline)
                break;
            waitOnce(deadline);
            // Checked again after sleeping, so that a stop or an expired deadline does not lead to
            // one more pass.
            if (core.runStopped() || monotonicSeconds() >= deadline)
                break;
        }
        return core.leaveRun();
    }

    FileDescriptor epoll;
    FileDescriptor wakeEvent;
    FileDescriptor timer;
    // After the descriptors, so that it is torn down while they are still open.
    LoopCore core;
};

PollLoop::PollLoop() : _impl(std::make_unique<Impl>(*this)) {}

// Called in the destructor body because _impl still exists there; members are destroyed after the
// body ends.
PollLoop::~PollLoop() { withdraw(); }

double PollLoop::now() const
{
    return monotonicSeconds();
}

RunLoopModes PollLoop::currentMode() const
{
    return _impl->core.currentMode();
}

void PollLoop::post(std::function<void()> work, RunLoopModes modes)
{
    _impl->core.post(std::move(work), modes);
}

void PollLoop::postAndWait(std::function<void()> work)
{
    _impl->core.postAndWait(std::move(work));
}

PerformId PollLoop::performAfter(double delay, std::function<void()> work, RunLoopModes modes)
{
    return _impl->core.performAfter(delay, std::move(work), modes);
}

bool PollLoop::cancelPerform(PerformId id)
{
    return _impl->core.cancelPerform(id);
}

PerformId PollLoop::postWhenIdle(const std::string& name, std::function<void()> work, bool coalesce,
                                 RunLoopModes modes)
{
    return _impl->core.postWhenIdle(name, std::move(work), coalesce, modes);
}

void PollLoop::addObserver(const std::shared_ptr<RunLoopObserver>& observer, RunLoopModes modes)
{
    _impl->core.addObserver(observer, modes);
}

void PollLoop::removeObserver(const std::shared_ptr<RunLoopObserver>& observer, RunLoopModes modes)
{
    _impl->core.removeObserver(observer, modes);
}

void PollLoop::addTimer(const std::shared_ptr<RunLoopTimer>& timer, RunLoopModes modes)
{
    _impl->core.addTimer(timer, modes);
}

void PollLoop::timerChanged(RunLoopTimer& timer)
{
    _impl->core.timerChanged(timer);
}

int PollLoop::runModal(RunLoopModes mode)
{
    LoopCore::checkSingleMode(mode, "PollLoop::runModal");
    // With an infinite deadline the level ends by being stopped, and the code comes from the
    // core's result.
    return _impl->runLevel(mode, true, std::numeric_limits<double>::infinity()).code;
}

void PollLoop::stopModal(int code)
{
    _impl->core.stopModal(code);
}

void PollLoop::run()
{
    _impl->runLevel(kDefaultMode, false, std::numeric_limits<double>::infinity());
}

bool PollLoop::runFor(double seconds, RunLoopModes mode)
{
    LoopCore::checkSingleMode(mode, "PollLoop::runFor");
    // Written as a negation so that NaN, for which each comparison is false, becomes 0 along with
    // negative values.
    if (!(seconds >= 0))
        seconds = 0;
    // True means the run was stopped, false that the time ran out. An infinite duration gives an
    // infinite deadline and so runs until stopped.
    return _impl->runLevel(mode, false, now() + seconds).stopped;
}

void PollLoop::stop()
{
    _impl->core.stop();
}

} // namespace rt
