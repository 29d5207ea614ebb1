/*
 * Runs work items one after another, in the order given, on a thread that the queue owns. async
 * appends an item to a deque under the mutex and wakes the loop, which takes items from the front
 * and runs them with the lock released. sync is built on async and blocks until its item has run
 * or been dropped. The destructor sets a stop flag that the loop obeys only once the deque is
 * empty. mainAsync goes past all of this and posts to the main loop.
 */
#include <runtime/DispatchQueue.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <kernwell/KWException.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace rt {
namespace {

// Set by loop() for as long as it runs and null on threads that run no queue; isCurrent() needs no
// lock because of this.
thread_local DispatchQueue* tCurrentQueue = nullptr;

} // namespace

struct DispatchQueue::Impl {
    explicit Impl(std::string n) : name(std::move(n)) {}

    void loop(DispatchQueue* self)
    {
        tCurrentQueue = self;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // The predicate is checked before sleeping, so work queued before the thread got here
            // is not missed.
            workAvailable.wait(lock, [&] { return stopping || !queue.empty(); });
            if (queue.empty())
                break; // stopping, and everything queued has run
            std::function<void()> work = std::move(queue.front());
            queue.pop_front();
            // Set in the same locked stretch as the pop: otherwise waitUntilIdle() could see an
            // empty deque and nothing running just before the last item starts.
            running = true;
            lock.unlock();
            // An exception that left the thread's function would end the process, so it is logged
            // and the next item runs.
            try {
                work();
            } catch (const std::exception& e) {
                Log::error("DispatchQueue \"" + name + "\": an exception escaped a work item: " + e.what());
            } catch (...) {
                Log::error("DispatchQueue \"" + name + "\": an exception escaped a work item");
            }
            // Released outside the lock: a work item's captures may do anything.
            work = nullptr;
            lock.lock();
            running = false;
            // Sent after each item, not just the last; waiters check the deque again and go back
            // to sleep if more is queued.
            idleCondition.notify_all();
        }
        tCurrentQueue = nullptr;
    }

    const std::string name;
    mutable std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable idleCondition;
    std::deque<std::function<void()>> queue;
    bool running = false;
    bool stopping = false;
    std::thread thread;
};

// The thread starts in the body, when _impl is already set, because loop() is reached through it.
DispatchQueue::DispatchQueue(std::string name) : _impl(std::make_unique<Impl>(std::move(name)))
{
    try {
        _impl->thread = std::thread([this] { _impl->loop(this); });
    } catch (const std::system_error& e) {
        KW_THROW(KWSystemException, "DispatchQueue \"" + _impl->name + "\": cannot start its thread: " + e.what());
    }
}

DispatchQueue::~DispatchQueue()
{
    {
        // The flag changes under the mutex, or the loop could test it, miss the notification and
        // then sleep for good.
        std::lock_guard<std::mutex> lock(_impl->mutex);
        _impl->stopping = true;
    }
    _impl->workAvailable.notify_all();
    if (_impl->thread.joinable()) {
        if (_impl->thread.get_id() == std::this_thread::get_id()) {
            Log::error("DispatchQueue \"" + _impl->name + "\": destroyed on its own thread; the thread is left");
            _impl->thread.detach();
        } else {
            _impl->thread.join();
        }
    }
}

const std::string& DispatchQueue::name() const
{
    return _impl->name;
}

void DispatchQueue::async(std::function<void()> work)
{
    // Calling an empty function would throw on the queue's thread, where it is just logged; here
    // the caller learns of it.
    if (!work)
        KW_THROW(KWIllegalArgumentException, "DispatchQueue::async: no work given");
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        _impl->queue.push_back(std::move(work));
    }
    _impl->workAvailable.notify_one();
}

void DispatchQueue::sync(std::function<void()> work)
{
    if (!work)
        KW_THROW(KWIllegalArgumentException, "DispatchQueue::sync: no work given");
    // The item would wait behind the one now running, which would itself be waiting for it.
    if (isCurrent())
        KW_THROW(KWUnsupportedOperationException, "DispatchQueue::sync: called on the queue's own thread");
    // Shared by the waiter and the guard, so the mutex and condition outlive whichever of the two
    // finishes first.
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    // The finish mark sits in a guard destroyed with the work item, so that
    // dropped work (cancelPending) also releases the waiter.
    struct Guard {
        explicit Guard(std::shared_ptr<State> s) : state(std::move(s)) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        std::shared_ptr<State> state;
        ~Guard()
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->finished = true;
            state->done.notify_all();
        }
    };
    auto guard = std::make_shared<Guard>(state);
    async([guard, work = std::move(work)] {
        try {
            work();
        } catch (...) {
            // Written without the mutex: the guard locks it afterwards to set finished, and the
            // waiter reads error only after seeing that.
            guard->state->error = std::current_exception();
        }
    });
    // Drops the caller's own reference. While it was held, the guard could not be destroyed and
    // the wait below would never end.
    guard.reset();
    std::unique_lock<std::mutex> lock(state->mutex);
    state->done.wait(lock, [&] { return state->finished; });
    // Taken out of the shared state: the exception dies on this thread, not
    // on the queue's when it lets go of the state last.
    if (std::exception_ptr error = std::exchange(state->error, nullptr))
        std::rethrow_exception(error);
}

// Leaves the running item alone: with one running and three queued, it returns 3.
std::size_t DispatchQueue::cancelPending()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        dropped.swap(_impl->queue);
    }
    // With nothing running, the loop has no item to finish and announce, so idle waiters must be
    // woken from here.
    _impl->idleCondition.notify_all();
    return dropped.size(); // released here, outside the lock
}

// The answer can be out of date on return, as other threads may queue more work.
void DispatchQueue::waitUntilIdle()
{
    if (isCurrent())
        KW_THROW(KWUnsupportedOperationException, "DispatchQueue::waitUntilIdle: called on the queue's own thread");
    std::unique_lock<std::mutex> lock(_impl->mutex);
    _impl->idleCondition.wait(lock, [&] { return _impl->queue.empty() && !_impl->running; });
}

bool DispatchQueue::isIdle() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->queue.empty() && !_impl->running;
}

bool DispatchQueue::isCurrent() const
{
    return tCurrentQueue == this;
}

DispatchQueue* DispatchQueue::current()
{
    return tCurrentQueue;
}

void DispatchQueue::mainAsync(std::function<void()> work)
{
    if (!work)
        KW_THROW(KWIllegalArgumentException, "DispatchQueue::mainAsync: no work given");
    if (!MainLoop::postToMain(std::move(work), kCommonModes))
        KW_THROW(KWUnsupportedOperationException, "DispatchQueue::mainAsync: no main loop is installed");
}

} // namespace rt
