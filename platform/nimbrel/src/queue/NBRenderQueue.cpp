/*
 * Runs render and user jobs on a pool of worker threads. Enqueued jobs wait in one ordered set per
 * queue ID; workerLoop takes the best of them, runs it and signals idle, on which the Wait methods
 * sleep. Cancelling a waiting job, or destroying the queue, moves its entry to reports, so that a
 * worker still delivers its last notification. The queue's mutex guards these lists and counters
 * and is not held during renders or notifications. A job's _queue field admits it to one queue,
 * and _ended lets one terminal notification through.
 */
#include <nimbrel/queue/NBRenderQueue.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/gl/NBRenderLock.h>

#include <rasterine/Context.h>

#include <kernwell/KWException.h>
#include <kernwell/KWDiagnostics.h>
#include <kernwell/KWFramePhases.h>
#include <kernwell/KWInfo.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

/// What a render that ended so says, with the job's frame when it names one.
std::string renderFailure(const NBRenderJob& job, const std::string& what)
{
    const std::string& frame = job.GetUserName();
    return (frame.empty() ? std::string("a frame") : "frame " + frame) + ": not rendered: " + what;
}

} // namespace

namespace {

// Holds either a render or a user job, and its reference keeps that job alive while it waits. The
// priority is a copy taken when the job was enqueued, so a later change on the job cannot upset
// the order of the set.
struct QueueEntry {
    int priority = 0;
    std::uint64_t seq = 0;
    NBRef<NBRenderJob> render;
    NBRef<NBUserJob> user;
};

// Higher priority first, then first come, first served: priority 5 with seq 9 runs before priority
// 2 with seq 3. The unique seq also keeps the set from treating two jobs of equal priority as
// duplicates and dropping one.
struct QueueEntryOrder {
    bool operator()(const QueueEntry& a, const QueueEntry& b) const
    {
        if (a.priority != b.priority)
            return a.priority > b.priority;
        return a.seq < b.seq;
    }
};

void logNotifyFailure(const char* what, const char* message)
{
    std::fprintf(stderr, "render queue: %s notification threw%s%s\n", what, message ? ": " : "", message ? message : "");
}

// Worker-thread state: the queue a worker serves and its own GL context.
thread_local const void* tQueueOfWorker = nullptr;
thread_local Rasterine::Context* tWorkerContext = nullptr;
thread_local bool tWorkerContextTried = false;

// A waiting user job reads cancelled at once. A running one keeps reading
// executing until its executing call returns (the job sees the cancel
// through IsCancelled): a notify function that dispatches on the state must
// not take the executing call for a cancellation.
void markUserJobCancelled(std::atomic<int>& state)
{
    int s = NBUserJob::kStateQueued;
    state.compare_exchange_strong(s, NBUserJob::kStateCancelled, std::memory_order_acq_rel);
}

} // namespace

struct NBRenderQueue::Impl {
    NBRenderQueue* owner = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::map<std::uint32_t, std::set<QueueEntry, QueueEntryOrder>> waiting;
    std::deque<QueueEntry> reports; // cancelled before they ran; told by a worker
    std::vector<NBRef<NBRenderJob>> runningRender;
    std::vector<NBRef<NBUserJob>> runningUser;
    std::vector<NBRef<NBUserJob>> reportingUser; // cancelled, being told
    // Entries being run or reported, including renders made by ExecuteRenderJob on other threads;
    // changed under the mutex.
    int busy = 0;
    std::uint64_t seq = 0;
    bool stopping = false;
    std::vector<std::thread> workers;

    bool anyWaiting() const
    {
        for (const auto& [id, set] : waiting)
            if (!set.empty())
                return true;
        return false;
    }

    // A report leaves its list before it is told, but busy counts it until it is done. Needs the
    // mutex, like the other queries here.
    bool isIdle() const { return busy == 0 && reports.empty() && !anyWaiting(); }

    bool hasRenderJobWithTag(std::uint64_t tag) const
    {
        if (auto it = waiting.find(kRenderQueueID); it != waiting.end())
            for (const QueueEntry& entry : it->second)
                if (entry.render && entry.render->GetUserTag() == tag)
                    return true;
        for (const NBRef<NBRenderJob>& job : runningRender)
            if (job->GetUserTag() == tag)
                return true;
        for (const QueueEntry& entry : reports)
            if (entry.render && entry.render->GetUserTag() == tag)
                return true;
        return false;
    }

    bool hasUserJobOfQueue(std::uint32_t queueID) const
    {
        if (auto it = waiting.find(queueID); it != waiting.end() && !it->second.empty())
            return true;
        // Jobs whose cancellation is just being told count too, so a waiter does not return before
        // their last callback has.
        for (const auto* jobs : {&runningUser, &reportingUser})
            for (const NBRef<NBUserJob>& job : *jobs)
                if (job->GetQueueID() == queueID)
                    return true;
        for (const QueueEntry& entry : reports)
            if (entry.user && entry.user->GetQueueID() == queueID)
                return true;
        return false;
    }

    // The best waiting entry over every queue (caller holds the mutex).
    bool take(QueueEntry& out)
    {
        std::set<QueueEntry, QueueEntryOrder>* best = nullptr;
        QueueEntryOrder order;
        // Every set starts with its own best entry, so comparing the first entries finds the best
        // overall.
        for (auto& [id, set] : waiting)
            if (!set.empty() && (!best || order(*set.begin(), *best->begin())))
                best = &set;
        if (!best)
            return false;
        // Set elements are const because changing their keys would break the order. Moving out is
        // fine here, since the element is erased at once.
        out = std::move(const_cast<QueueEntry&>(*best->begin()));
        best->erase(best->begin());
        return true;
    }

    void workerLoop();
    int runRenderJob(NBRenderJob* job);
    void runUserJob(NBUserJob* job);
    void report(QueueEntry& entry);
};

namespace {

// The state of queues destroyed from their own workers, kept for the workers
// that still run on it (never freed: a worker may outlive any owner).
std::mutex gAbandonedMutex;
auto* gAbandoned = new std::vector<std::unique_ptr<NBRenderQueue::Impl>>();

// Ends a render job once, whoever comes first. The terminal state is stored before the callback so
// that the callback reads it, and what the callback throws is logged, not passed on to the worker.
void endRenderJob(NBRenderJob* job, std::atomic<int>& state, std::atomic<bool>& ended, int terminal,
                  void (*notify)(NBRenderJob*))
{
    if (ended.exchange(true, std::memory_order_acq_rel))
        return;
    state.store(terminal, std::memory_order_release);
    try {
        notify(job);
    } catch (const std::exception& e) {
        logNotifyFailure("render job", e.what());
    } catch (...) {
        logNotifyFailure("render job", nullptr);
    }
}

} // namespace

NBRenderQueue::NBRenderQueue(int workers) : _impl(std::make_unique<Impl>())
{
    _impl->owner = this;
    // Zero or less asks for a default of at least two workers.
    if (workers <= 0)
        workers = std::max(2, KWInfo::getWorkerCount());
    _impl->workers.reserve(static_cast<std::size_t>(workers));
    // Captures the Impl and not the queue object, because workers may go on after the
    // NBRenderQueue is gone.
    for (int i = 0; i < workers; ++i)
        _impl->workers.emplace_back([impl = _impl.get()] { impl->workerLoop(); });
}

NBRenderQueue::~NBRenderQueue()
{
    // Has to be asked while _impl is still owned here, as the check compares against it.
    const bool onOwnWorker = IsWorkerThread();
    {
        std::lock_guard lock(_impl->mutex);
        _impl->stopping = true;
        // Waiting jobs are cancelled and handed to the workers for their final notification. Jobs
        // already running are not touched and run to their end.
        for (auto& [id, set] : _impl->waiting) {
            for (const QueueEntry& e : set) {
                if (e.render) {
                    e.render->_cancel.store(true, std::memory_order_release);
                    e.render->_failure.store(NBRenderJob::kFailureShutdown, std::memory_order_release);
                }
                if (e.user) {
                    e.user->_cancel.store(true, std::memory_order_release);
                    markUserJobCancelled(e.user->_state);
                }
                _impl->reports.push_back(e);
            }
            set.clear();
        }
    }
    // Every worker has to wake to see stopping, not just one.
    _impl->wake.notify_all();
    if (onOwnWorker) {
        // A worker cannot join itself (nor wait for the job calling this).
        // The workers, this one included once its job returns, report what
        // is left and end on their own; the state they share stays alive
        // for them.
        for (std::thread& t : _impl->workers)
            t.detach();
        {
            std::lock_guard lock(gAbandonedMutex);
            // The pointer moves but the Impl keeps its address, so the raw pointers held by the
            // workers stay valid.
            gAbandoned->push_back(std::move(_impl));
        }
        std::fputs("NBRenderQueue: destroyed from one of its own worker threads; its workers end on their "
                   "own\n",
                   stderr);
        return;
    }
    // Joining comes before _impl is destroyed, since the workers use its mutex and lists until
    // they return.
    for (std::thread& t : _impl->workers)
        t.join();
}

// The token returned has to be handed back to UnlockRender for the same screen.
std::uint64_t NBRenderQueue::LockRender(int virtualScreen) { return NBRenderLock::Lock(virtualScreen); }

bool NBRenderQueue::UnlockRender(int virtualScreen, std::uint64_t token)
{
    return NBRenderLock::Unlock(virtualScreen, token);
}

// The thread-local holds an Impl address, so a worker of another queue gets false.
bool NBRenderQueue::IsWorkerThread() const { return tQueueOfWorker != nullptr && tQueueOfWorker == _impl.get(); }

int NBRenderQueue::GetWorkerCount() const { return static_cast<int>(_impl->workers.size()); }

Rasterine::Context* NBRenderQueue::GetWorkerContext()
{
    // Threads that are not queue workers get null.
    if (!tQueueOfWorker)
        return nullptr;
    if (!tWorkerContextTried) {
        // Set before the attempt, so a thread without GL tries and logs once, not for each job.
        tWorkerContextTried = true;
        try {
            if (Rasterine::contextsAvailable())
                tWorkerContext = Rasterine::getPerThreadContext();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "render queue: no GL context for a worker: %s\n", e.what());
        }
    }
    // A job may have made another context current since the last call, so this is checked each
    // time.
    if (tWorkerContext && !tWorkerContext->isCurrent())
        tWorkerContext->makeCurrent();
    return tWorkerContext;
}

int NBRenderQueue::EnqueueRenderJob(NBRenderJob* job)
{
    if (!job)
        return -1;
    {
        std::lock_guard lock(_impl->mutex);
        // Tested under the mutex: a job added after the destructor emptied the sets would never be
        // reported.
        if (_impl->stopping)
            return -1;
        NBRenderQueue* none = nullptr;
        // Fails when the job was already taken by a queue, this one included, so a job cannot be
        // enqueued twice.
        if (!job->_queue.compare_exchange_strong(none, this, std::memory_order_acq_rel))
            return -1;
        // Stored before the entry becomes visible, so that a fast worker's executing state is not
        // overwritten with queued.
        job->_state.store(NBRenderJob::kStateQueued, std::memory_order_release);
        _impl->waiting[kRenderQueueID].insert(QueueEntry{job->GetPriority(), _impl->seq++, NBRef<NBRenderJob>(job), {}});
    }
    // Signalled after the lock is released, so the woken worker does not block on it straight
    // away.
    _impl->wake.notify_one();
    return 0;
}

int NBRenderQueue::EnqueueUserJob(NBUserJob* job)
{
    // The render queue's ID is reserved: CancelRenderJobsWithTag uses the render pointer of each
    // entry there without a test, and a user entry has none.
    if (!job || job->GetQueueID() == kRenderQueueID)
        return -1;
    {
        std::lock_guard lock(_impl->mutex);
        if (_impl->stopping)
            return -1;
        NBRenderQueue* none = nullptr;
        if (!job->_queue.compare_exchange_strong(none, this, std::memory_order_acq_rel))
            return -1;
        job->_state.store(NBUserJob::kStateQueued, std::memory_order_release);
        _impl->waiting[job->GetQueueID()].insert(QueueEntry{job->GetPriority(), _impl->seq++, {}, NBRef<NBUserJob>(job)});
    }
    _impl->wake.notify_one();
    return 0;
}

// Renders on the calling thread at once, past the waiting jobs and their priorities. Returns the
// job's terminal state, or -1 when the job is null or already belongs to a queue.
int NBRenderQueue::ExecuteRenderJob(NBRenderJob* job)
{
    if (!job)
        return -1;
    NBRenderQueue* none = nullptr;
    if (!job->_queue.compare_exchange_strong(none, this, std::memory_order_acq_rel))
        return -1;
    // The caller's reference may be dropped by a callback during the render; this one lasts until
    // the bookkeeping is done.
    NBRef<NBRenderJob> keep(job);
    {
        std::lock_guard lock(_impl->mutex);
        // Listed as running so that cancelling by tag and the Wait methods see this job like a
        // worker's.
        _impl->runningRender.push_back(keep);
        ++_impl->busy;
    }
    const int state = _impl->runRenderJob(job);
    {
        std::lock_guard lock(_impl->mutex);
        auto& running = _impl->runningRender;
        running.erase(std::find(running.begin(), running.end(), keep));
        --_impl->busy;
        if (_impl->isIdle())
            _impl->idle.notify_all();
    }
    return state;
}

int NBRenderQueue::CancelRenderJobsWithTag(std::uint64_t tag, bool includeRunning)
{
    int count = 0;
    std::vector<NBRef<NBRenderJob>> running;
    {
        std::lock_guard lock(_impl->mutex);
        auto& set = _impl->waiting[kRenderQueueID];
        for (auto it = set.begin(); it != set.end();) {
            if (it->render->GetUserTag() == tag) {
                it->render->_cancel.store(true, std::memory_order_release);
                it->render->_failure.store(NBRenderJob::kFailureCancelled, std::memory_order_release);
                // Copied to the reports before the erase, which would release the set's reference
                // to the job.
                _impl->reports.push_back(*it);
                it = set.erase(it);
                ++count;
            } else {
                ++it;
            }
        }
        if (includeRunning)
            for (const NBRef<NBRenderJob>& job : _impl->runningRender)
                if (job->GetUserTag() == tag && !job->_cancel.exchange(true, std::memory_order_acq_rel)) {
                    // An earlier reason, such as an exception in the job's callback, is kept.
                    int none = NBRenderJob::kFailureNone;
                    job->_failure.compare_exchange_strong(none, NBRenderJob::kFailureCancelled);
                    // Remembered by reference, so the job cannot vanish between releasing the
                    // queue's mutex and aborting it below.
                    running.push_back(job);
                    ++count;
                }
    }
    if (count)
        _impl->wake.notify_all();
    // Abort the renders under way, each under its renderer's own mutex (never
    // with the queue's lock held: a render may enqueue).
    for (const NBRef<NBRenderJob>& job : running) {
        NBRenderer* renderer = job->GetRenderer();
        if (!renderer)
            continue;
        std::lock_guard lock(renderer->GetMutex());
        // Without a render under way there is nothing to abort, and the option would hit the
        // renderer's next render instead. _abortSet tells runRenderJob that it has to clear the
        // option again.
        if (job->_rendering && !job->_abortSet) {
            renderer->SetOption(kNBOptionStatus, 1);
            job->_abortSet = true;
        }
    }
    return count;
}

int NBRenderQueue::CancelUserJobs(std::uint32_t queueID, bool includeRunning)
{
    int count = 0;
    {
        std::lock_guard lock(_impl->mutex);
        // Looked up with find so that an unknown queue ID does not create an empty set.
        auto found = _impl->waiting.find(queueID);
        if (found != _impl->waiting.end()) {
            for (const QueueEntry& e : found->second) {
                e.user->_cancel.store(true, std::memory_order_release);
                markUserJobCancelled(e.user->_state);
                _impl->reports.push_back(e);
                ++count;
            }
            found->second.clear();
        }
        // Running user jobs are just flagged; there is no renderer to abort, so the job has to
        // look at IsCancelled itself. The exchange keeps a job that was already cancelled out of
        // the count.
        if (includeRunning)
            for (const NBRef<NBUserJob>& job : _impl->runningUser)
                if (job->GetQueueID() == queueID && !job->_cancel.exchange(true, std::memory_order_acq_rel))
                    ++count;
    }
    if (count)
        _impl->wake.notify_all();
    return count;
}

void NBRenderQueue::WaitForRenderJobsWithTag(std::uint64_t tag)
{
    // The calling job itself counts as running, so with its own tag the wait could never end; the
    // call is refused for any tag.
    if (IsWorkerThread())
        KW_THROW(KWUnsupportedOperationException,
                 "render queue: WaitForRenderJobsWithTag called from one of the queue's own worker threads "
                 "would wait for itself");
    std::unique_lock lock(_impl->mutex);
    // The condition is tested under the mutex, before sleeping and after each signal, so a job
    // that ends in between is not missed.
    _impl->idle.wait(lock, [this, tag] { return !_impl->hasRenderJobWithTag(tag); });
}

void NBRenderQueue::WaitForUserJobs(std::uint32_t queueID)
{
    if (IsWorkerThread())
        KW_THROW(KWUnsupportedOperationException,
                 "render queue: WaitForUserJobs called from one of the queue's own worker threads "
                 "would wait for itself");
    std::unique_lock lock(_impl->mutex);
    _impl->idle.wait(lock, [this, queueID] { return !_impl->hasUserJobOfQueue(queueID); });
}

void NBRenderQueue::WaitUntilIdle()
{
    if (IsWorkerThread())
        KW_THROW(KWUnsupportedOperationException,
                 "render queue: WaitUntilIdle called from one of the queue's own worker threads "
                 "would wait for itself");
    std::unique_lock lock(_impl->mutex);
    // Covers every queue ID, pending reports and renders made directly by other threads. New jobs
    // enqueued meanwhile prolong the wait.
    _impl->idle.wait(lock, [this] { return _impl->isIdle(); });
}

void NBRenderQueue::Impl::workerLoop()
{
    tQueueOfWorker = this;
    for (;;) {
        QueueEntry entry;
        bool cancelled = false;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !reports.empty() || anyWaiting(); });
            // Reports go before new work, so cancelled jobs hear of it without waiting behind long
            // renders.
            if (!reports.empty()) {
                entry = std::move(reports.front());
                reports.pop_front();
                cancelled = true;
            } else if (!take(entry)) {
                // Reached when neither a report nor a waiting job is left, so shutdown delivers
                // all reports before the workers end.
                if (stopping)
                    break;
                continue;
            }
            // Raised in the same locked section that removed the entry; otherwise a waiter could
            // find the queue idle while this job is in hand.
            ++busy;
            if (!cancelled) {
                if (entry.render)
                    runningRender.push_back(entry.render);
                else
                    runningUser.push_back(entry.user);
            } else if (entry.user) {
                reportingUser.push_back(entry.user);
            }
        }
        // Runs without the mutex: callbacks may enqueue or cancel jobs on this queue, which would
        // deadlock under it.
        if (cancelled)
            report(entry);
        else if (entry.render)
            runRenderJob(entry.render.get());
        else
            runUserJob(entry.user.get());
        {
            std::lock_guard lock(mutex);
            if (!cancelled) {
                // Removes one element by its reference; the job is there because this worker added
                // it above.
                if (entry.render)
                    runningRender.erase(std::find(runningRender.begin(), runningRender.end(), entry.render));
                else
                    runningUser.erase(std::find(runningUser.begin(), runningUser.end(), entry.user));
            } else if (entry.user) {
                reportingUser.erase(std::find(reportingUser.begin(), reportingUser.end(), entry.user));
            }
            --busy;
            // Every job's end: waiters for one tag's jobs as well as for idle.
            idle.notify_all();
        }
        // The job is released here, after its last notification.
    }
    // The worker's own context (made for its renders or by a job) ends with
    // it, while the thread still runs; a later worker makes its own.
    Rasterine::releasePerThreadContext();
    tWorkerContext = nullptr;
    tWorkerContextTried = false;
    tQueueOfWorker = nullptr;
}

void NBRenderQueue::Impl::report(QueueEntry& entry)
{
    if (NBRenderJob* job = entry.render.get()) {
        // Nodes end before their job, so the job's final callback finds each node in its terminal
        // state.
        for (const NBRef<NBRenderNode>& node : job->_nodes)
            node->Finish(NBRenderNode::kStateCancelled, NBRenderNode::kStatusAborted, nullptr);
        endRenderJob(job, job->_state, job->_ended, NBRenderJob::kStateCancelled, [](NBRenderJob* j) { j->Notify(); });
        return;
    }
    NBUserJob* job = entry.user.get();
    // Nothing more to tell when the job's end was already announced.
    if (job->_ended.exchange(true, std::memory_order_acq_rel))
        return;
    job->_state.store(NBUserJob::kStateCancelled, std::memory_order_release);
    try {
        job->Notify();
    } catch (const std::exception& e) {
        logNotifyFailure("user job", e.what());
    } catch (...) {
        logNotifyFailure("user job", nullptr);
    }
}

int NBRenderQueue::Impl::runRenderJob(NBRenderJob* job)
{
    const KWFramePhases::Bind phases(job->GetFramePhases());
    // A job cancelled before it starts skips the executing notification but still goes through the
    // loop below, which ends its nodes.
    if (!job->_cancel.load(std::memory_order_acquire)) {
        job->_state.store(NBRenderJob::kStateExecuting, std::memory_order_release);
        try {
            job->Notify();
        } catch (const std::exception& e) {
            logNotifyFailure("render job (executing)", e.what());
            // A callback that throws here stops the job: the cancel flag makes the loop below end
            // the nodes as aborted, and the failure field keeps the reason.
            job->_failure.store(NBRenderJob::kFailureException, std::memory_order_release);
            job->_cancel.store(true, std::memory_order_release);
        } catch (...) {
            logNotifyFailure("render job (executing)", nullptr);
            job->_failure.store(NBRenderJob::kFailureException, std::memory_order_release);
            job->_cancel.store(true, std::memory_order_release);
        }
    }
    NBRenderer* renderer = job->GetRenderer();
    auto* glRenderer = dynamic_cast<NBGLRenderer*>(renderer);
    const bool gl = glRenderer != nullptr;
    int screen = job->GetVirtualScreen();
    // The primary GPU is resolved first; a GL job with another negative screen uses the one its
    // renderer is on.
    if (screen == NBRenderJob::kPrimaryGPU)
        screen = NBGLRenderer::GetPrimaryVScreen();
    else if (gl && screen < 0)
        screen = glRenderer->GetVirtualScreen();
    for (const NBRef<NBRenderNode>& node : job->_nodes) {
        // Tested for each node, so after a cancel the remaining nodes are not rendered but still
        // get their ending.
        if (job->_cancel.load(std::memory_order_acquire)) {
            node->Finish(NBRenderNode::kStateCancelled, NBRenderNode::kStatusAborted, nullptr);
            continue;
        }
        if (!renderer) {
            // Only the node fails; without a cancel the job itself still ends as finished.
            node->Finish(NBRenderNode::kStateCancelled, NBRenderNode::kStatusNoRenderer, nullptr);
            continue;
        }
        node->_state.store(NBRenderNode::kStateRendering, std::memory_order_release);
        // A direct call from a thread outside this queue's workers keeps whatever context that
        // thread has.
        if (gl && tQueueOfWorker == this)
            NBRenderQueue::GetWorkerContext();
        {
            // Either a canceller that comes later sees the render under way
            // and aborts it, or this sees the cancel and skips the render.
            std::lock_guard lock(renderer->GetMutex());
            if (job->_cancel.load(std::memory_order_acquire)) {
                node->Finish(NBRenderNode::kStateCancelled, NBRenderNode::kStatusAborted, nullptr);
                continue;
            }
            // From here on a canceller may set the abort option on the renderer. The mutex is
            // released before rendering, so that the canceller can get in.
            job->_rendering = true;
        }
        // GL renders of one screen take turns with every other holder of the
        // screen's render lock (renderer lockers outside the queue).
        const std::uint64_t screenToken = gl ? NBRenderLock::Lock(screen) : 0;
        NBRendererOutput out;
        out.node = node->GetNode();
        out.rect = node->GetROI();
        out.format = node->GetFormat();
        out.location = node->GetDestination();
        int status = NBRenderNode::kStatusOK;
        try {
            const KWFramePhases::Scope draw(KWFramePhases::kDraw);
            // Allocated inside the try block, so a bitmap too large for memory ends this node and
            // not the worker.
            if (out.location == kNBBufferMainMemory)
                out.bitmap = NBMakeRef<NBBitmap>(NBRectCanonical(out.rect), out.format);
            status = renderer->RenderNode(out);
        } catch (const std::bad_alloc& e) {
            // Caught ahead of std::exception, its base class, to get a message of its own.
            KWDiagnostics::write(renderFailure(*job, "memory ran out (" + std::string(e.what()) + ")"),
                                 std::string("render queue: a render threw: ") + e.what());
            status = NBRenderNode::kStatusException;
        } catch (const std::exception& e) {
            KWDiagnostics::write(renderFailure(*job, std::string("the render threw: ") + e.what()),
                                 std::string("render queue: a render threw: ") + e.what());
            status = NBRenderNode::kStatusException;
        } catch (...) {
            KWDiagnostics::write(renderFailure(*job, "the render threw"), "render queue: a render threw");
            status = NBRenderNode::kStatusException;
        }
        // Comes after the handlers, so the screen is released when the render throws as well.
        if (screenToken)
            NBRenderLock::Unlock(screen, screenToken);
        {
            std::lock_guard lock(renderer->GetMutex());
            job->_rendering = false;
            // Clears a canceller's abort under the same mutex that set it; left in place, it would
            // stop the next render on this renderer.
            if (job->_abortSet) {
                renderer->SetOption(kNBOptionStatus, 0);
                job->_abortSet = false;
            }
        }
        NBRef<NBObject> image;
        if (status == NBRenderNode::kStatusOK) {
            if (out.location == kNBBufferMainMemory)
                image = out.bitmap;
            else
                image = out.texture;
            // A render that reports success but leaves no image counts as failed.
            if (!image)
                status = NBRenderNode::kStatusFailed;
        }
        // A cancel that arrives after the render has succeeded still discards the image, and the
        // node reads aborted. A failed render keeps its own status.
        if (status == NBRenderNode::kStatusOK && !job->_cancel.load(std::memory_order_acquire))
            node->Finish(NBRenderNode::kStateFinished, NBRenderNode::kStatusOK, std::move(image));
        else
            node->Finish(NBRenderNode::kStateCancelled,
                         status == NBRenderNode::kStatusOK ? NBRenderNode::kStatusAborted : status, nullptr);
    }
    // Depends on the cancel flag alone: a job whose nodes failed still finishes, and the failures
    // are found in the status of its nodes.
    const int terminal =
        job->_cancel.load(std::memory_order_acquire) ? NBRenderJob::kStateCancelled : NBRenderJob::kStateFinished;
    endRenderJob(job, job->_state, job->_ended, terminal, [](NBRenderJob* j) { j->Notify(); });
    return terminal;
}

void NBRenderQueue::Impl::runUserJob(NBUserJob* job)
{
    int expected = NBUserJob::kStateQueued;
    // For a user job this first notification is the work itself. The exchange fails if the job is
    // no longer queued, and then the work is skipped.
    if (job->_state.compare_exchange_strong(expected, NBUserJob::kStateExecuting, std::memory_order_acq_rel)) {
        try {
            job->Notify();
        } catch (const std::exception& e) {
            logNotifyFailure("user job (executing)", e.what());
            // Recorded apart from the cancel flag, so an exception can be told from a cancel
            // request, though both end the job as cancelled.
            job->_threw.store(true, std::memory_order_release);
            job->_cancel.store(true, std::memory_order_release);
        } catch (...) {
            logNotifyFailure("user job (executing)", nullptr);
            job->_threw.store(true, std::memory_order_release);
            job->_cancel.store(true, std::memory_order_release);
        }
    }
    if (job->_ended.exchange(true, std::memory_order_acq_rel))
        return;
    // A cancel that came during the executing call counts even if the work ran to its end.
    const bool cancelled = job->_cancel.load(std::memory_order_acquire);
    job->_state.store(cancelled ? NBUserJob::kStateCancelled : NBUserJob::kStateFinished, std::memory_order_release);
    try {
        // The second call of the same callback, now with the terminal state; a callback that does
        // the work has to check the state to avoid doing it twice.
        job->Notify();
    } catch (const std::exception& e) {
        logNotifyFailure("user job", e.what());
    } catch (...) {
        logNotifyFailure("user job", nullptr);
    }
}
