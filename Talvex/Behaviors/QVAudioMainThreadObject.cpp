/*
 * Carries frame measures and completion notices from analysis jobs to the main thread, and runs
 * the preview clock that steps a scene during playback. A job enters with the generation of its
 * chain, pushes measures and leaves; the post functions queue main-thread calls that test the
 * generation again before they touch the owner. One mutex guards the owner, the chain state, the
 * measures and the clock, and it is not recursive, so no method may call another locking method
 * while holding it. Teardown needs endChains first, so that no further job gets in, then
 * waitForJobs, then a null owner.
 */
#include <Talvex/Behaviors/QVAudioMainThreadObject.h>

#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <runtime/MainLoop.h>

QVAudioMainThreadObject::QVAudioMainThreadObject() = default;

QVAudioMainThreadObject::~QVAudioMainThreadObject() { stopTimer(); }

void QVAudioMainThreadObject::setOwner(QVAudioBehavior* owner)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _owner = owner;
}

// Raising the generation makes the previous chain stale at once, even when endChains was not
// called. The count starts at 0 and is raised before use, so the first chain is 1. Measures that
// the old chain left unapplied are discarded.
std::uint64_t QVAudioMainThreadObject::beginChain()
{
    std::lock_guard<std::mutex> lock(_mutex);
    ++_generation;
    _running = true;
    _measures.clear();
    _measuresGeneration = _generation;
    return _generation;
}

void QVAudioMainThreadObject::endChains()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // The number moves only if a chain was running: with chain 3 running, the first call gives 4
    // and a second call leaves it at 4. The bump is what turns away late pushMeasures calls of
    // chain 3, because that method does not look at _running.
    if (_running)
        ++_generation;
    _running = false;
    _measures.clear();
}

bool QVAudioMainThreadObject::isRunning(std::uint64_t generation) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _running && generation == _generation;
}

bool QVAudioMainThreadObject::isAnyRunning() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _running;
}

std::uint64_t QVAudioMainThreadObject::currentGeneration() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _generation;
}

QVAudioBehavior* QVAudioMainThreadObject::enter(std::uint64_t generation)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // The test and the count share one lock. A job is therefore either counted before endChains
    // takes effect or refused after it, and waitForJobs cannot miss one.
    if (!_owner || !_running || generation != _generation)
        return nullptr;
    ++_inside;
    return _owner;
}

void QVAudioMainThreadObject::leave()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (--_inside == 0)
        _idle.notify_all();
}

void QVAudioMainThreadObject::waitForJobs()
{
    std::unique_lock<std::mutex> lock(_mutex);
    // The predicate lets the call return at once when nobody is inside and ignores spurious
    // wake-ups. A job that called this between enter and leave would wait for itself.
    _idle.wait(lock, [this] { return _inside == 0; });
}

void QVAudioMainThreadObject::pushMeasures(std::uint64_t generation, const FrameMeasures& measures)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (generation != _generation || generation != _measuresGeneration)
        return;
    _measures.push_back(measures);
}

std::vector<QVAudioMainThreadObject::FrameMeasures> QVAudioMainThreadObject::takeMeasures(std::uint64_t generation)
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<FrameMeasures> out;
    // Swapping empties the store, so each measure is delivered once. A stale generation gets an
    // empty vector and leaves the stored measures for the chain they belong to.
    if (generation == _measuresGeneration)
        out.swap(_measures);
    return out;
}

void QVAudioMainThreadObject::setStartSample(const CMTime& t)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _startSample = t;
}

void QVAudioMainThreadObject::setLastSample(const CMTime& t)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _lastSample = t;
}

void QVAudioMainThreadObject::setSamplesInChunk(const CMTime& t)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _samplesInChunk = t;
}

CMTime QVAudioMainThreadObject::getStartSample() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _startSample;
}

CMTime QVAudioMainThreadObject::getLastSample() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _lastSample;
}

CMTime QVAudioMainThreadObject::getSamplesInChunk() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _samplesInChunk;
}

// ---- Main-thread entries ------------------------------------------------------------------------------

namespace {

void postToAudioMain(std::function<void()> work)
{
    // Without a main loop the work is dropped unrun.
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->post(std::move(work));
}

} // namespace

void QVAudioMainThreadObject::postUpdateProgress(std::uint64_t generation)
{
    // The closure shares ownership of this object, so it outlives the queued call. The owner is
    // not captured but read when the call runs, as it may have been cleared by then.
    postToAudioMain([self = shared_from_this(), generation] { self->mainThreadUpdateProgress(generation); });
}

void QVAudioMainThreadObject::postProcessDone(std::uint64_t generation)
{
    postToAudioMain([self = shared_from_this(), generation] { self->mainThreadProcessDone(generation); });
}

void QVAudioMainThreadObject::postProcessAborted(std::uint64_t generation)
{
    postToAudioMain([self = shared_from_this(), generation] { self->mainThreadProcessAborted(generation); });
}

void QVAudioMainThreadObject::mainThreadUpdateProgress(std::uint64_t generation)
{
    QVAudioBehavior* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        owner = _owner;
    }
    // The lock taken for _owner has to be released by now, since isRunning locks the same mutex.
    if (!owner || !isRunning(generation))
        return;
    // The measures so far go into the channels as the analysis proceeds.
    owner->applyMeasures(takeMeasures(generation));
    owner->postDocument(QVAudioBehavior::kNotifyAnalysisProgress);
}

void QVAudioMainThreadObject::mainThreadProcessDone(std::uint64_t generation)
{
    QVAudioBehavior* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        owner = _owner;
    }
    // A completion of a chain that was cancelled or replaced since it was
    // posted would finish the new chain's analysis with old measures.
    if (!owner || !isRunning(generation))
        return;
    owner->processDoneOnMain(generation);
}

void QVAudioMainThreadObject::mainThreadProcessAborted(std::uint64_t generation)
{
    QVAudioBehavior* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        owner = _owner;
    }
    if (!owner || !isRunning(generation))
        return;
    owner->processAbortedOnMain();
}

// ---- Preview clock ------------------------------------------------------------------------------

CMTime QVAudioMainThreadObject::getPlaybackTime() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _time;
}

void QVAudioMainThreadObject::setPlaybackTime(const CMTime& t)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _time = t;
}

void QVAudioMainThreadObject::setTimeRange(const CMTime& in, const CMTime& out)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _inPoint = in;
    _outPoint = out;
}

void QVAudioMainThreadObject::updateTimeRange()
{
    QVAudioBehavior* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        owner = _owner;
    }
    QVScene* scene = owner ? owner->getOwnerScene() : nullptr;
    if (!scene)
        return;
    const KWTimeRange& play = scene->getPlayRange();
    setTimeRange(play.start, play.getEnd());
}

void QVAudioMainThreadObject::startTimer()
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop || isTimerRunning())
        return;
    QVScene* scene = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        scene = _owner ? _owner->getOwnerScene() : nullptr;
    }
    const float rate = scene ? static_cast<float>(scene->getSettings().getDisplayFrameRate()) : 30.0f;
    // A rate of 25 gives a tick every 0.04 s, and a rate of zero or less falls back to 30. The
    // rate is read only here, so a change of it takes effect after the timer is stopped and
    // started again.
    const float interval = 1.0f / (rate > 0.0f ? rate : 30.0f);
    // A weak pointer keeps the timer from holding this object alive; a tick that comes after its
    // end does nothing.
    std::weak_ptr<QVAudioMainThreadObject> weak = weak_from_this();
    auto timer = rt::RunLoopTimer::create(interval, true, [weak](rt::RunLoopTimer&) {
        if (auto self = weak.lock())
            self->timerCallback();
    });
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _playbackTimer = timer;
    }
    loop->addTimer(timer, rt::kDefaultMode | rt::kEventTrackingMode | rt::kModalPanelMode);
}

void QVAudioMainThreadObject::stopTimer()
{
    std::shared_ptr<rt::RunLoopTimer> timer;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The timer is taken out under the lock but invalidated outside it. A second call finds
        // null and does nothing, so the destructor can call this whether or not a timer ran.
        timer.swap(_playbackTimer);
    }
    if (timer)
        timer->invalidate();
}

bool QVAudioMainThreadObject::isTimerRunning() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _playbackTimer != nullptr;
}

void QVAudioMainThreadObject::timerCallback()
{
    QVAudioBehavior* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        owner = _owner;
    }
    QVScene* scene = owner ? owner->getOwnerScene() : nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (scene)
            scene->incrementFrame(_time);
        // The out point is exclusive: with a range from frame 0 to 10, the step from 9 to 10 goes
        // back to 0. When in and out are equal, every tick ends on the in point.
        if (CMTimeCompare(_time, _outPoint) >= 0 || CMTimeCompare(_time, _inPoint) < 0)
            _time = _inPoint;
    }
    if (scene)
        owner->postDocument(QVAudioBehavior::kNotifyPreviewTick);
}
