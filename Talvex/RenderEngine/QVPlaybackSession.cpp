#include <Talvex/RenderEngine/QVPlaybackSession.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVDisplayTimer.h>
#include <Talvex/RenderEngine/QVEveryFramePlaybackClock.h>
#include <Talvex/RenderEngine/QVFootageScheduler.h>
#include <Talvex/RenderEngine/QVFrameQueue.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/RenderEngine/QVTimeStrategy.h>

#include <pictora/RSNBRenderQueue.h>

QVPlaybackSession::QVPlaybackSession(QVScene* scene, ParamsFiller filler, QVPlaybackScheduler::JobSink sink)
    : _scene(scene), _filler(std::move(filler))
{
    const double rate = scene ? scene->getSettings().frameRate : 0.0;
    auto strategy = std::make_shared<QVIdentityTimeStrategy>();
    _frameQueue = std::make_shared<QVFrameQueue>(rate);
    // Every builder job is marked with the run it was sent in (a headset
    // job keeps the mark it has).
    std::function<void(NBRenderJob*)> enqueue = sink.enqueueRenderJob;
    if (!enqueue)
        enqueue = [](NBRenderJob* job) { RSNBRenderQueue::EnqueueRenderJob(job); };
    sink.enqueueRenderJob = [this, enqueue](NBRenderJob* job) {
        if (auto* builder = dynamic_cast<QVNBBuilderJob*>(job); builder && !builder->userData)
            builder->userData = reinterpret_cast<void*>(_run.load());
        enqueue(job);
    };
    _footageScheduler = std::make_shared<QVFootageScheduler>(strategy, this);
    _playbackScheduler = std::make_unique<QVPlaybackScheduler>(_frameQueue, strategy, _footageScheduler, nullptr, this,
                                                       nullptr, std::move(sink));
    _displayCallback = std::make_unique<QVDisplayTimer>(this, _frameQueue.get());
}

QVPlaybackSession::~QVPlaybackSession()
{
    stop();
    // The scheduler detaches from the queue and ends its thread first.
    _playbackScheduler.reset();
    _displayCallback.reset();
}

void QVPlaybackSession::start(const CMTime& time, bool forward)
{
    if (!_scene)
        return;
    start(time, forward, std::make_shared<QVEveryFramePlaybackClock>(_scene, time, forward));
}

void QVPlaybackSession::start(const CMTime& time, bool forward, const std::shared_ptr<QVPlaybackClock>& clock)
{
    if (!_scene || !clock)
        return;
    _forward = forward;
    _playing.store(true);
    _frameQueue->setForward(forward);
    {
        KWLockGuard<KWMutex> guard(_runMutex);
        _run.fetch_add(1);
    }
    _clock = clock;
    _renderClock = _clock;
    _footageScheduler->start(time, _scene);
    _playbackScheduler->start(_clock, _scene);
    _displayCallback->start(_clock);
}

void QVPlaybackSession::stop()
{
    if (!_playing.exchange(false))
        return;
    _displayCallback->stop();
    _playbackScheduler->stop();
    _footageScheduler->stop(_scene);
    _frameQueue->clear();
}

QVPlaybackSession::Counts QVPlaybackSession::getCounts()
{
    KWLockGuard<KWMutex> guard(_countsMutex);
    return _counts;
}

std::vector<CMTime> QVPlaybackSession::getShownTimes()
{
    KWLockGuard<KWMutex> guard(_countsMutex);
    return _shownTimes;
}

void QVPlaybackSession::renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result)
{
    if (!result || !*result || !(*result)->isPlaybackFrame)
        return;
    if (!_playing.load())
        return;
    KWLockGuard<KWMutex> guard(_runMutex);
    // An aborted job of an earlier run may still answer, without a picture:
    // its frame is being rendered again.
    const auto run = reinterpret_cast<std::uintptr_t>((*result)->userData);
    if (!(*result)->image) {
        if (run != 0 && run != _run.load())
            return;
        // A render cut short by an abort answers without a picture while
        // playback waits for the abort: like a cancellation then, it leaves
        // the frame to be rendered again rather than shown as missed.
        if (_displayCallback->pausedDuringAbort.load()) {
            _frameQueue->removePlaceholder((*result)->time);
            return;
        }
    }
    _frameQueue->insertFrame(*result, (*result)->time);
    _footageScheduler->unschedule((*result)->time);
}

void QVPlaybackSession::renderNodeCancelled(const CMTime* time, void* userData)
{
    if (!time)
        return;
    KWLockGuard<KWMutex> guard(_runMutex);
    // A job of an earlier run: its slot was cleared.
    const auto run = reinterpret_cast<std::uintptr_t>(userData);
    if (run != 0 && run != _run.load())
        return;
    // An abort can cancel a job whose picture already came: the frame stays
    // (a resume may be keeping it).
    if (_frameQueue->hasFrame(*time))
        return;
    if (_displayCallback->pausedDuringAbort.load() || !_playing.load()) {
        _frameQueue->removePlaceholder(*time);
        return;
    }
    // A frame without a picture: the display steps over it.
    auto placeholder = std::make_shared<QVRenderResult>();
    placeholder->time = *time;
    placeholder->isPlaybackFrame = true;
    _frameQueue->insertFrame(placeholder, *time);
    _footageScheduler->unschedule(*time);
}

bool QVPlaybackSession::getRenderRequestRenderParams(QVRenderParams* params, CMTime time)
{
    return _filler && params && _filler(params, time);
}

std::optional<CMTime> QVPlaybackSession::getCurrentTime()
{
    KWLockGuard<KWMutex> guard(_countsMutex);
    return _currentTime;
}

void QVPlaybackSession::pausePlaybackDuringAbort()
{
    if (!_playing.load())
        return;
    _displayCallback->pausedDuringAbort.exchange(true);
    _playbackScheduler->stop();
    _footageScheduler->stop(_scene);
}

void QVPlaybackSession::resumePlaybackAfterAbort()
{
    if (!_displayCallback->pausedDuringAbort.load())
        return;
    std::shared_ptr<QVEveryFramePlaybackClock> renderClock;
    CMTime next = kCMTimeInvalid;
    bool keepClock = false;
    {
        // The queue moves to the new run in one step that no render answer
        // can see half done; the schedulers start after it, outside the
        // lock (they enqueue under their own locks, and an enqueue may
        // answer at once).
        KWLockGuard<KWMutex> guard(_runMutex);
        if (_playing.load() && _clock && !std::dynamic_pointer_cast<QVEveryFramePlaybackClock>(_clock)) {
            // A clock that follows the sound: every rendered frame may still
            // be due, so all of them are kept and rendering goes on with it.
            _frameQueue->markRenderedFrames();
            _frameQueue->clear();
            _run.fetch_add(1);
            next = _clock->nextFrameToDisplay();
            keepClock = true;
        } else if (_playing.load() && _clock) {
            // Keeps the consecutive rendered frames from the display time on
            // and drops the rest; a new clock shows from the display time and
            // renders on after the frames kept.
            const CMTime displayTime = _clock->nextFrameToDisplay();
            QVEveryFramePlaybackClock steps(_scene, displayTime, _forward);
            next = steps.nextFrameToRender(nullptr);
            const std::size_t slots = _frameQueue->getSlotCount();
            for (std::size_t kept = 0; kept < slots && _frameQueue->hasFrame(next); ++kept) {
                _frameQueue->markFrame(next);
                next = steps.nextFrameToRender(nullptr);
            }
            _frameQueue->clear();
            renderClock = std::make_shared<QVEveryFramePlaybackClock>(_scene, next, _forward);
            _run.fetch_add(1);
        } else {
            _frameQueue->clear();
        }
        _displayCallback->pausedDuringAbort.exchange(false);
    }
    if (keepClock) {
        _footageScheduler->start(next, _scene);
        _playbackScheduler->start(_renderClock, _scene);
        return;
    }
    if (renderClock) {
        // The display goes on with its clock; rendering goes on with a
        // clock of its own from the first frame not kept.
        _renderClock = renderClock;
        _footageScheduler->start(next, _scene);
        _playbackScheduler->start(_renderClock, _scene);
    }
}

double QVPlaybackSession::frameDuration() const
{
    return _scene ? CMTimeGetSeconds(_scene->getSettings().getFrameDuration()) : 0.0;
}

void QVPlaybackSession::updateDisplayFromDisplayLink(QVRenderResult* frame)
{
    if (!frame)
        return;
    {
        KWLockGuard<KWMutex> guard(_countsMutex);
        if (frame->image)
            ++_counts.shown;
        else
            ++_counts.missed;
        _shownTimes.push_back(frame->time);
        _currentTime = CMTimeMake(frame->time.value, frame->time.timescale);
    }
    if (_frameShown)
        _frameShown(*frame);
    if (_displayTarget)
        _displayTarget->updateDisplayFromDisplayLink(frame);
}
