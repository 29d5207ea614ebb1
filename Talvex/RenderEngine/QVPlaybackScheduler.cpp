/*
 * Runs a thread that keeps the frame queue filled during playback. While running and while the
 * queue has a free slot, each turn asks the clock for one time, reserves its place in the queue,
 * and issues a hash prefetch for a later frame, a footage request and a render job. Starting,
 * stopping and the loop share one mutex, which the thread holds for the whole turn and releases
 * between turns. The thread lives from construction to destruction; stopping only parks it.
 */
#include <Talvex/RenderEngine/QVPlaybackScheduler.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVFootageScheduler.h>
#include <Talvex/RenderEngine/QVFrameQueue.h>
#include <Talvex/RenderEngine/QVHMDRender.h>
#include <Talvex/RenderEngine/QVIncrementTimeLooped.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVNBHashPrefetchJob.h>
#include <Talvex/RenderEngine/QVPlaybackClock.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVTimeStrategy.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWThread.h>
#include <nimbrel/core/NBRef.h>
#include <pictora/RSNBRenderQueue.h>

namespace {

QVPlaybackScheduler::JobSink playbackSchedulerCompleted(QVPlaybackScheduler::JobSink sink)
{
    // Only empty callbacks are filled in, so a caller can replace one and keep the default for the
    // other.
    if (!sink.enqueueRenderJob)
        sink.enqueueRenderJob = [](NBRenderJob* job) { RSNBRenderQueue::EnqueueRenderJob(job); };
    if (!sink.enqueuePrefetchJob)
        sink.enqueuePrefetchJob = [](NBUserJob* job) {
            RSNBRenderQueue::EnqueueUserJob(job, RSNBRenderQueue::_prefetchQueueID);
        };
    return sink;
}

} // namespace

QVPlaybackScheduler::QVPlaybackScheduler(const std::shared_ptr<QVFrameQueue>& frameQueue,
                                         const std::shared_ptr<QVTimeStrategy>&,
                                         const std::shared_ptr<QVFootageScheduler>& footageScheduler,
                                         QVViewerState* viewerState, QVRenderClient* client,
                                         QVRenderClient* secondClient, JobSink sink)
    : _frameQueue(frameQueue), _client(client), _secondClient(secondClient),
      _timeStrategy(std::make_shared<QVIdentityTimeStrategy>()), _footageScheduler(footageScheduler),
      _viewerState(viewerState), _userDataTag(std::make_unique<std::uint8_t>(0)), _sink(playbackSchedulerCompleted(std::move(sink)))
{
    if (_frameQueue)
        _frameQueue->setSchedulerCondition(&_condition);
    // Started last, because the loop uses the members at once.
    _thread = std::make_unique<KWThread>(KWString("playback scheduler"), [this] { scheduleLoopWrapper(this); });
}

QVPlaybackScheduler::~QVPlaybackScheduler()
{
    // The queue must let go of the condition before it is destroyed.
    if (_frameQueue)
        _frameQueue->setSchedulerCondition(nullptr);
    {
        KWLockGuard<KWMutex> guard(_mutex);
        // Set under the mutex, so the loop cannot test the flag, miss the signal and then sleep
        // for good.
        _quit.exchange(true);
        _condition.signal();
    }
    _thread->join();
    _thread.reset();
}

void QVPlaybackScheduler::start(const std::shared_ptr<QVPlaybackClock>& clock, QVScene* scene)
{
    KWLockGuard<KWMutex> guard(_mutex);
    _scene = scene;
    _clock = clock;
    _running = true;
    // A stopped loop waits without a timeout, so this signal is what wakes it.
    _condition.signal();
}

void QVPlaybackScheduler::stop()
{
    KWLockGuard<KWMutex> guard(_mutex);
    // The loop schedules with the mutex held, so once this returns no further job is issued until
    // the next start.
    _running = false;
}

bool QVPlaybackScheduler::isRunning()
{
    KWLockGuard<KWMutex> guard(_mutex);
    return _running;
}

// Call with `_mutex` held.
bool QVPlaybackScheduler::hasWork() { return _running && _frameQueue && _frameQueue->hasAvailableSlot(); }

void QVPlaybackScheduler::waitUntilIdle()
{
    KWLockGuard<KWMutex> guard(_mutex);
    // The idle flag alone could be stale: after a start it stays true until the thread wakes, so
    // the work test is repeated here.
    _idleCondition.wait(_mutex, [this] { return _quit.load() || (_idle && !hasWork()); });
}

void QVPlaybackScheduler::scheduleLoopWrapper(void* scheduler)
{
    static_cast<QVPlaybackScheduler*>(scheduler)->scheduleLoop();
}

void QVPlaybackScheduler::scheduleLoop()
{
    for (;;) {
        KWLockGuard<KWMutex> guard(_mutex);
        while (!hasWork() && !_quit.load()) {
            _idle = true;
            _idleCondition.broadcast();
            // The queue signals under its own mutex, so a slot freed between
            // the test above and this wait would wake nobody: while running,
            // the test is repeated at least every few milliseconds.
            if (_running)
                _condition.waitFor(_mutex, kRetestSeconds);
            else
                _condition.wait(_mutex);
            _idle = false;
        }
        // Quitting wins over pending work; the broadcast releases callers of waitUntilIdle.
        if (_quit.load()) {
            _idle = true;
            _idleCondition.broadcast();
            return;
        }
        scheduleNextBuilderJob();
    }
}

CMTime QVPlaybackScheduler::prefetchTime(const CMTime& time, QVScene* scene)
{
    const CMTime frame = scene->getSettings().getFrameDuration();
    const CMTime ahead = CMTimeMultiply(frame, kPrefetchFrames);
    const QVIncrementTimeLooped step(scene->getPlayRange().start, scene);
    const CMTime t = step(time, ahead);
    // Rebuilding the time from value and timescale resets its epoch to 0, so the loop count is not
    // carried into the prefetch.
    return CMTimeMake(t.value, t.timescale);
}

void QVPlaybackScheduler::schedulePrefetchJob(const CMTime& time)
{
    const CMTime target = prefetchTime(time, _scene);
    QVRenderParams params;
    if (_client)
        _client->getRenderRequestRenderParams(&params, target);
    NBRef<QVNBHashPrefetchJob> job(new QVNBHashPrefetchJob(params, _scene));
    // The local reference ends with this function, so a sink that keeps the job must take its own.
    _sink.enqueuePrefetchJob(job.get());
}

void QVPlaybackScheduler::scheduleNextBuilderJob()
{
    bool wrapped = false;
    const CMTime t = _clock->nextFrameToRender(&wrapped);
    // At a wrap without looping, playback ends before a placeholder is inserted, leaving no entry
    // without a job. A missing client or an unknown answer counts as not looping.
    if (wrapped && !(_client && _client->isLooping().value_or(false))) {
        _running = false;
        return;
    }
    _frameQueue->insertPlaceholder(t);

    QVRenderParams params;
    // `m` selects the content to render, while `t` stays the identity of the frame in the queue,
    // the footage request and the job.
    const CMTime m = (*_timeStrategy)(t);
    schedulePrefetchJob(m);
    if (_client)
        _client->getRenderRequestRenderParams(&params, m);
    if (_footageScheduler)
        _footageScheduler->schedule(t);

    const unsigned tag = _scene && _scene->getRenderManager() ? _scene->getRenderManager()->getJobTag() : 0;
    // Loaded once, so the screen queries and the job use the same client even if the member
    // changes meanwhile.
    QVRenderClient* second = _secondClient.load();
    NBRef<QVNBBuilderJob> job;
    if (_viewerState && _viewerState->getMirrorHMD() && QVHMDRender::isRenderingToHMD()) {
        params.getRenderState().set360(true);
        std::optional<std::int32_t> canvasScreen;
        std::optional<std::int32_t> currentScreen;
        if (second) {
            canvasScreen = second->canvasVirtualScreen();
            currentScreen = second->currentVirtualScreen();
        }
        // Both screens must be known and differ: canvas 1 with current 2 builds the job for screen
        // 1, while equal or unknown screens give kDontCare.
        const bool combined = canvasScreen && currentScreen && *canvasScreen != *currentScreen;
        if (combined)
            params.setFlag4(true);
        job = new QVNBBuilderJob(params, _scene, t, combined ? *canvasScreen : QVNBBuilderJob::kDontCare, tag,
                                 KWPtr<QVRenderClient>(_client), KWPtr<QVRenderClient>(second));
        // The mark is the address of a byte this scheduler owns, which sets its headset jobs apart
        // from those of another live scheduler.
        job->userData = _userDataTag.get();
    } else {
        job = new QVNBBuilderJob(params, _scene, t, QVNBBuilderJob::kDontCare, tag, KWPtr<QVRenderClient>(_client));
    }
    // Set before the job is handed over, since it may be picked up at once.
    job->isPlaybackFrame = _client && _client->isPlaying().value_or(false);
    _sink.enqueueRenderJob(job.get());
}
