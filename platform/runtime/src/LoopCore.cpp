/*
 * Keeps the books of a run loop: posted work, idle work, timers, observers and a stack of nested
 * runs. A run lies between enterRun and leaveRun, and runPass does one round in it: due timers,
 * then posts, then idle work if nothing else ran, with observers told between the steps. An entry
 * takes part only while the current mode is among its modes. One mutex guards the lists, and
 * callbacks run with it released, so they may call back in; the passes therefore recheck their
 * snapshots before each callback.
 */
#include <runtime/LoopCore.h>

#include <runtime/Log.h>

#include <kernwell/KWException.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <string>
#include <utility>

namespace rt {
namespace {

// Completion of a postAndWait. The ticket travels inside the posted work and
// marks the wait finished when the work is destroyed: after it ran, or when
// the loop is torn down without running it.
struct WaitState {
    // Guards finished. ran and error are written without it, but before the ticket sets finished
    // under it, so a waiter that has seen finished under this mutex sees them too.
    std::mutex mutex;
    std::condition_variable finishedCondition;
    bool finished = false;
    bool ran = false;
    std::exception_ptr error;
};

// Not copyable, so there is one destructor call to end the wait. The posted closure has to be
// copyable for std::function and therefore holds the ticket through a shared_ptr.
struct WaitTicket {
    explicit WaitTicket(std::shared_ptr<WaitState> s) : state(std::move(s)) {}
    WaitTicket(const WaitTicket&) = delete;
    WaitTicket& operator=(const WaitTicket&) = delete;
    ~WaitTicket()
    {
        // Setting the flag under the lock keeps the notification from falling between the waiter's
        // check and its sleep.
        std::lock_guard<std::mutex> lock(state->mutex);
        state->finished = true;
        state->finishedCondition.notify_all();
    }
    std::shared_ptr<WaitState> state;
};

} // namespace

// Must run on the thread that will run the loop, because that thread is recorded here.
LoopCore::LoopCore(MainLoop& owner, std::function<void()> wake)
    : _owner(owner), _wake(std::move(wake)), _loopThread(std::this_thread::get_id())
{
    // The base record. leaveRun does not pop it and stop does not mark it, so _runs.back() is
    // valid even when nothing runs.
    _runs.push_back(RunRecord{kDefaultMode, false});
}

LoopCore::~LoopCore()
{
    // Filled by the swaps and destroyed at the end of the destructor, after unlocking, because
    // releasing a callback also runs the destructors of what it captured.
    std::vector<TimerEntry> timers;
    std::vector<ObserverEntry> observers;
    std::deque<Work> posts;
    std::deque<Work> idle;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        timers.swap(_timers);
        observers.swap(_observers);
        posts.swap(_posts);
        idle.swap(_idle);
        _performs.clear();
    }
    // Timers outlive the loop when others hold them; they must not call back
    // into it. Work that never ran is released here, which also ends the waits
    // of postAndWait callers.
    for (TimerEntry& entry : timers)
        entry.timer->detach(_owner);
}

// ---------------------------------------------------------------------------
// Registration

void LoopCore::requireModes(RunLoopModes modes, const char* caller)
{
    // An entry without a mode would match no run and wait forever.
    if (modes == 0)
        KW_THROW(KWIllegalArgumentException, std::string(caller) + ": no run-loop mode given");
}

void LoopCore::requireWork(const std::function<void()>& work, const char* caller)
{
    if (!work)
        KW_THROW(KWIllegalArgumentException, std::string(caller) + ": no work given");
}

void LoopCore::checkSingleMode(RunLoopModes mode, const char* caller)
{
    // Clearing the lowest set bit leaves zero for a single mode: 4 & 3 is 0 and passes, while 6 &
    // 5 is 4 and throws.
    if (mode == 0 || (mode & (mode - 1)) != 0)
        KW_THROW(KWIllegalArgumentException, std::string(caller) + ": a loop runs in exactly one mode");
}

void LoopCore::wakeLocked()
{
    // Called with the lock held: the loop's teardown takes the lock too, so a
    // poster is never still inside the wake-up when the loop goes away (a
    // postAndWait caller may legitimately race with that teardown).
    if (!isLoopThread() && _wake)
        _wake();
}

// Queues the work even when called on the loop thread, so it runs in a later pass or run and not
// inside this call.
void LoopCore::post(std::function<void()> work, RunLoopModes modes)
{
    requireWork(work, "MainLoop::post");
    requireModes(modes, "MainLoop::post");
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The number is drawn under the same lock as the push, so the queue stays sorted by seq.
        _posts.push_back(Work{_nextSeq++, modes, std::move(work), 0, {}});
        wakeLocked();
    }
}

// On the loop thread the work runs at once, ahead of queued posts, because waiting there would
// block the thread that has to run it. Other threads block until the posted closure is released.
void LoopCore::postAndWait(std::function<void()> work)
{
    requireWork(work, "MainLoop::postAndWait");
    if (isLoopThread()) {
        work();
        return;
    }
    auto state = std::make_shared<WaitState>();
    auto ticket = std::make_shared<WaitTicket>(state);
    post(
        [ticket, work = std::move(work)] {
            WaitState& s = *ticket->state;
            try {
                work();
            } catch (...) {
                // Caught here so that the error reaches the waiting thread and does not end in the
                // log of runGuarded.
                s.error = std::current_exception();
            }
            // Also set after a throw, so false means that the work was discarded without running.
            s.ran = true;
        },
        kCommonModes);
    // Only the posted work may hold the ticket, so that releasing the work
    // (run or discarded) is what ends the wait.
    ticket.reset();

    std::unique_lock<std::mutex> lock(state->mutex);
    // The predicate also covers work that finished before this thread began to wait.
    state->finishedCondition.wait(lock, [&] { return state->finished; });
    // The error leaves the shared state, so that the exception dies on this
    // thread (at the end of the handler that catches it) and not on the loop
    // thread when it lets go of the state last.
    if (std::exception_ptr error = std::exchange(state->error, nullptr))
        std::rethrow_exception(error);
    if (!state->ran)
        KW_THROW(KWException, "MainLoop::postAndWait: the loop was destroyed before the work ran");
}

bool LoopCore::forgetPerform(PerformId id)
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _performs.erase(id) != 0;
}

// Built on a one-shot timer. The id is drawn first because the timer's callback needs it to find
// its own entry.
PerformId LoopCore::performAfter(double delay, std::function<void()> work, RunLoopModes modes)
{
    requireWork(work, "MainLoop::performAfter");
    requireModes(modes, "MainLoop::performAfter");
    PerformId id = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        id = _nextPerformId++;
    }
    auto timer = RunLoopTimer::create(delay, false, [this, id, work = std::move(work)](RunLoopTimer&) {
        // Whoever takes the id out of the table first wins: a cancel racing
        // with the firing either stops the work or answers false.
        if (forgetPerform(id))
            work();
    });
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Must happen before addTimer. From then on the timer may fire on the loop thread, and
        // without the entry forgetPerform would answer false and the work would be skipped.
        _performs[id] = timer;
    }
    addTimer(timer, modes);
    return id;
}

// Delayed and idle work draw ids from one counter, so an id is looked up in _performs and then in
// _idle. False covers work that has already started, was cancelled before or is unknown.
bool LoopCore::cancelPerform(PerformId id)
{
    std::shared_ptr<RunLoopTimer> timer;
    std::function<void()> idleWork; // released outside the lock
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto perform = _performs.find(id);
        if (perform != _performs.end()) {
            // The table holds weak references, so a timer that is already gone gives null here and
            // the answer is false.
            timer = perform->second.lock();
            _performs.erase(perform);
        } else {
            auto waiting = std::find_if(_idle.begin(), _idle.end(), [id](const Work& w) { return w.id == id; });
            if (waiting == _idle.end())
                return false;
            idleWork = std::move(waiting->work);
            _idle.erase(waiting);
            return true;
        }
    }
    if (!timer)
        return false;
    // Called with the lock released, because timerChanged locks the same mutex and would deadlock
    // if it were reached from here.
    timer->invalidate();
    return true;
}

// The work runs in a pass where no timer fired and no post ran. With coalesce, a waiting entry of
// the same name wins, whatever its modes: the new work is dropped and the result is 0.
PerformId LoopCore::postWhenIdle(const std::string& name, std::function<void()> work, bool coalesce,
                                 RunLoopModes modes)
{
    requireWork(work, "MainLoop::postWhenIdle");
    requireModes(modes, "MainLoop::postWhenIdle");
    PerformId id = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (coalesce
            && std::any_of(_idle.begin(), _idle.end(), [&name](const Work& w) { return w.name == name; }))
            return 0;
        id = _nextPerformId++;
        _idle.push_back(Work{_nextSeq++, modes, std::move(work), id, name});
        wakeLocked();
    }
    return id;
}

void LoopCore::addObserver(const std::shared_ptr<RunLoopObserver>& observer, RunLoopModes modes)
{
    if (!observer)
        KW_THROW(KWIllegalArgumentException, "MainLoop::addObserver: no observer given");
    requireModes(modes, "MainLoop::addObserver");
    if (!observer->isValid())
        return;
    std::lock_guard<std::mutex> lock(_mutex);
    for (ObserverEntry& entry : _observers) {
        if (entry.observer == observer) {
            // Adding an observer again widens its modes, for example 1 | 2 = 3. It keeps its seq
            // and so its place among observers of equal order.
            entry.modes |= modes;
            return;
        }
    }
    _observers.push_back(ObserverEntry{observer, modes, _nextSeq++});
}

void LoopCore::removeObserver(const std::shared_ptr<RunLoopObserver>& observer, RunLoopModes modes)
{
    std::shared_ptr<RunLoopObserver> released;
    std::lock_guard<std::mutex> lock(_mutex);
    auto entry = std::find_if(_observers.begin(), _observers.end(),
                              [&observer](const ObserverEntry& e) { return e.observer == observer; });
    if (entry == _observers.end())
        return;
    // Taking 2 from modes 3 leaves 1 and the entry stays; it is removed once no mode is left.
    entry->modes &= ~modes;
    if (entry->modes == 0) {
        // Declared before the lock: the last reference goes after unlocking.
        released = std::move(entry->observer);
        _observers.erase(entry);
    }
}

void LoopCore::addTimer(const std::shared_ptr<RunLoopTimer>& timer, RunLoopModes modes)
{
    if (!timer)
        KW_THROW(KWIllegalArgumentException, "MainLoop::addTimer: no timer given");
    requireModes(modes, "MainLoop::addTimer");
    // An invalid timer is ignored silently; a valid one that cannot be attached is logged.
    if (!timer->attach(_owner, _owner.now())) {
        if (timer->isValid())
            Log::warning("MainLoop::addTimer: the timer already belongs to another loop");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto entry = std::find_if(_timers.begin(), _timers.end(),
                                  [&timer](const TimerEntry& e) { return e.timer == timer; });
        if (entry != _timers.end())
            entry->modes |= modes;
        else
            _timers.push_back(TimerEntry{timer, modes, _nextSeq++});
        // The new timer may be due before the loop would otherwise wake, so the wait has to be
        // worked out again.
        wakeLocked();
    }
}

// Needs the lock held by the caller, who declares released before taking it so that the last
// reference goes after unlocking. released also keeps the timer alive for the detach call at the
// end.
void LoopCore::dropTimer(RunLoopTimer& timer, std::vector<std::shared_ptr<RunLoopTimer>>& released)
{
    auto entry = std::find_if(_timers.begin(), _timers.end(),
                              [&timer](const TimerEntry& e) { return e.timer.get() == &timer; });
    if (entry == _timers.end())
        return;
    released.push_back(std::move(entry->timer));
    _timers.erase(entry);
    timer.detach(_owner);
}

// An invalid timer leaves the list. For a valid one a wake-up is enough, since nextTimerDate reads
// the dates afresh.
void LoopCore::timerChanged(RunLoopTimer& timer)
{
    if (!timer.isValid()) {
        std::vector<std::shared_ptr<RunLoopTimer>> released;
        std::lock_guard<std::mutex> lock(_mutex);
        dropTimer(timer, released);
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    wakeLocked();
}

// ---------------------------------------------------------------------------
// Runs

RunLoopModes LoopCore::currentMode() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return modeLocked();
}

// Observers of the old mode hear the exit before the switch, those of the new mode the entry after
// it. Clearing slept keeps the next pass from announcing the end of a wait that belonged to the
// old mode.
void LoopCore::changeMode(RunLoopModes mode)
{
    notify(kActivityExit);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _runs.back().mode = mode;
        _runs.back().slept = false;
    }
    notify(kActivityEntry);
}

void LoopCore::enterRun(RunLoopModes mode, bool modal)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        RunRecord run{mode, modal};
        // A stop that came early is used up by the next non-modal run, which starts out stopped. A
        // modal run leaves it pending.
        if (!modal && _pendingStop) {
            run.stopped = true;
            _pendingStop = false;
        }
        _runs.push_back(run);
    }
    notify(kActivityEntry);
}

// The exit is announced while the run is still on the stack, because notify selects observers by
// the current mode. The results are copied before the record is popped.
LoopCore::RunResult LoopCore::leaveRun()
{
    notify(kActivityExit);
    RunResult result;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        result.stopped = _runs.back().stopped;
        result.code = _runs.back().code;
        if (_runs.size() > 1)
            _runs.pop_back();
    }
    prune();
    return result;
}

bool LoopCore::runStopped() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _runs.back().stopped;
}

void LoopCore::stop()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Searches from the innermost run outwards; rend() - 1 is the base record and is left out.
        // With a normal run and a modal run above it, the normal one is marked, and the modal one
        // goes on until it is stopped itself.
        auto run = std::find_if(_runs.rbegin(), _runs.rend() - 1, [](const RunRecord& r) { return !r.modal; });
        if (run != _runs.rend() - 1)
            run->stopped = true;
        else
            _pendingStop = true; // a stop that beat the run to it still ends it
        wakeLocked();
    }
}

// Ends the innermost modal run and stores its code for leaveRun to return. With no modal run the
// call is dropped and not remembered, unlike stop.
void LoopCore::stopModal(int code)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto run = std::find_if(_runs.rbegin(), _runs.rend() - 1, [](const RunRecord& r) { return r.modal; });
        if (run == _runs.rend() - 1)
            return;
        run->stopped = true;
        run->code = code;
        wakeLocked();
    }
}

// ---------------------------------------------------------------------------
// Passes

void LoopCore::runGuarded(const char* what, const std::function<void()>& call)
{
    // Nobody up the stack could handle the error, and one faulty callback
    // must not take the others (or the application) down with it.
    try {
        call();
    } catch (const std::exception& e) {
        Log::error(std::string("MainLoop: an exception escaped ") + what + ": " + e.what());
    } catch (...) {
        Log::error(std::string("MainLoop: an exception escaped ") + what);
    }
}

// Works on a snapshot, because callbacks run unlocked and may change the list. An observer added
// by one of them is not called for this activity.
void LoopCore::notify(RunLoopActivities activity)
{
    struct Due {
        int order;
        std::uint64_t seq;
        std::shared_ptr<RunLoopObserver> observer;
    };
    std::vector<Due> due;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const RunLoopModes mode = modeLocked();
        for (const ObserverEntry& entry : _observers) {
            if ((entry.modes & mode) && (entry.observer->activities() & activity) && entry.observer->isValid())
                due.push_back(Due{entry.observer->order(), entry.seq, entry.observer});
        }
    }
    if (due.empty())
        return;
    // Lower order first, then the one added earlier: (order 0, seq 7), (0, 3) and (-1, 9) are
    // called as seq 9, 3, 7.
    std::sort(due.begin(), due.end(),
              [](const Due& a, const Due& b) { return a.order != b.order ? a.order < b.order : a.seq < b.seq; });
    for (Due& d : due) {
        bool registered = false;
        {
            // An earlier callback may have removed this one.
            std::lock_guard<std::mutex> lock(_mutex);
            const RunLoopModes mode = modeLocked();
            registered = std::any_of(_observers.begin(), _observers.end(), [&](const ObserverEntry& e) {
                return e.observer == d.observer && (e.modes & mode);
            });
        }
        if (registered)
            runGuarded("a run-loop observer", [&] { d.observer->call(activity); });
    }
}

bool LoopCore::fireDueTimers()
{
    struct Due {
        double date;
        std::uint64_t seq;
        std::shared_ptr<RunLoopTimer> timer;
    };
    // Read once, so that callbacks which take long do not make further timers due in this round.
    const double now = _owner.now();
    std::vector<Due> due;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const RunLoopModes mode = modeLocked();
        for (const TimerEntry& entry : _timers) {
            if (!(entry.modes & mode) || !entry.timer->isValid())
                continue;
            const double date = entry.timer->fireDate();
            if (date <= now)
                due.push_back(Due{date, entry.seq, entry.timer});
        }
    }
    std::sort(due.begin(), due.end(),
              [](const Due& a, const Due& b) { return a.date != b.date ? a.date < b.date : a.seq < b.seq; });
    bool fired = false;
    // A timer appears in due at most once, because addTimer merges repeats. However late it is, it
    // fires at most once per call.
    for (Due& d : due) {
        {
            // Earlier callbacks may have removed the timer, changed the mode
            // (nested run) or moved the date.
            std::lock_guard<std::mutex> lock(_mutex);
            const RunLoopModes mode = modeLocked();
            const bool registered = std::any_of(_timers.begin(), _timers.end(), [&](const TimerEntry& e) {
                return e.timer == d.timer && (e.modes & mode);
            });
            if (!registered)
                continue;
        }
        if (!d.timer->isValid() || d.timer->fireDate() > now)
            continue;
        fired = true;
        runGuarded("a timer", [&] { d.timer->fire(_owner); });
        // A timer that is no longer valid after its callback is removed right away, without
        // waiting for prune.
        if (!d.timer->isValid()) {
            std::vector<std::shared_ptr<RunLoopTimer>> released;
            std::lock_guard<std::mutex> lock(_mutex);
            dropTimer(*d.timer, released);
        }
    }
    return fired;
}

// Runs the entries numbered below limit that fit the mode. With limit 10, seq 8 and 9 run, and
// whatever they post gets 10 or more and stays. Entries for other modes keep their place.
bool LoopCore::runQueue(std::deque<Work>& queue, std::uint64_t limit)
{
    bool ran = false;
    for (;;) {
        Work item;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            const RunLoopModes mode = modeLocked();
            // Searched from the front for each item, since the callback before may have changed
            // the queue or the mode.
            auto next = std::find_if(queue.begin(), queue.end(),
                                     [&](const Work& w) { return w.seq < limit && (w.modes & mode); });
            if (next == queue.end())
                break;
            item = std::move(*next);
            queue.erase(next);
        }
        ran = true;
        runGuarded("posted work", item.work);
        // `item` is released here, outside the lock (a postAndWait ticket
        // signals its waiter from its destructor).
    }
    return ran;
}

// Removes entries that became invalid without being taken out. They move into vectors declared
// before the lock and are therefore destroyed after it is released.
void LoopCore::prune()
{
    std::vector<std::shared_ptr<RunLoopObserver>> observers;
    std::vector<std::shared_ptr<RunLoopTimer>> timers;
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto e = _observers.begin(); e != _observers.end();) {
        if (e->observer->isValid()) {
            ++e;
        } else {
            observers.push_back(std::move(e->observer));
            e = _observers.erase(e);
        }
    }
    for (auto e = _timers.begin(); e != _timers.end();) {
        if (e->timer->isValid()) {
            ++e;
        } else {
            e->timer->detach(_owner);
            timers.push_back(std::move(e->timer));
            e = _timers.erase(e);
        }
    }
}

// Nested runs started by a callback must have left again by the time it returns, as the later
// steps use _runs.back() for this run.
void LoopCore::runPass()
{
    bool afterWaiting = false;
    std::uint64_t limit = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        afterWaiting = _runs.back().slept;
        _runs.back().slept = false;
        // Work posted from here on (by this pass's callbacks too) waits for the next pass.
        limit = _nextSeq;
    }
    if (afterWaiting)
        notify(kActivityAfterWaiting);
    notify(kActivityBeforeTimers);
    bool busy = fireDueTimers();
    notify(kActivityBeforeSources);
    // runQueue stands on the left so that posts run even after a timer fired; with busy first, the
    // || would skip them.
    busy = runQueue(_posts, limit) || busy;
    if (!busy)
        runQueue(_idle, limit);
    notify(kActivityBeforeWaiting);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Makes the next pass of this run begin with the after-waiting notice, whether or not the
        // loop really slept in between.
        _runs.back().slept = true;
    }
    prune();
}

// Looks at the current mode only. Waiting idle work counts as due, so it can still get its pass
// when posts or timers kept it from running in the last one.
bool LoopCore::hasDueWork() const
{
    const double now = _owner.now();
    std::lock_guard<std::mutex> lock(_mutex);
    const RunLoopModes mode = modeLocked();
    auto inMode = [mode](const Work& w) { return (w.modes & mode) != 0; };
    if (std::any_of(_posts.begin(), _posts.end(), inMode) || std::any_of(_idle.begin(), _idle.end(), inMode))
        return true;
    return std::any_of(_timers.begin(), _timers.end(), [&](const TimerEntry& e) {
        return (e.modes & mode) && e.timer->isValid() && e.timer->fireDate() <= now;
    });
}

// Infinity means that no timer limits the wait. A date already past is returned unchanged.
double LoopCore::nextTimerDate() const
{
    double next = std::numeric_limits<double>::infinity();
    std::lock_guard<std::mutex> lock(_mutex);
    const RunLoopModes mode = modeLocked();
    for (const TimerEntry& entry : _timers) {
        if ((entry.modes & mode) && entry.timer->isValid())
            next = std::min(next, entry.timer->fireDate());
    }
    return next;
}

} // namespace rt
