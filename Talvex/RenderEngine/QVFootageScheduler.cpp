/*
 * Keeps a sliding window of upcoming frame times and tells the scene which media to prepare and
 * which to let go. Starting fills the window and blocks until the scene's preroll is done; after
 * that, each frame sent to render extends the window and each frame that arrives trims it, until
 * stopping empties it. Work is collected into a local call list under the main mutex and handed to
 * the scene once that is released, then recorded under a second mutex. Where both mutexes are
 * held, the main one is taken first; keep that order to avoid a deadlock.
 */
#include <Talvex/RenderEngine/QVFootageScheduler.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVIncrementTimeLooped.h>
#include <Talvex/RenderEngine/QVRAMCacheKey.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVTimeStrategy.h>

#include <reelbase/RBPrerollSync.h>

namespace {

// Rebuilds the time from value and timescale alone, which resets the epoch to 0 and drops rounding
// flags. Times that differ only in epoch therefore ask the client for the same parameters.
CMTime footageSchedulerPlain(const CMTime& t) { return CMTimeMake(t.value, t.timescale); }

} // namespace

// A null strategy is replaced by the identity one, so the code can call it unchecked. The client
// may stay null; then the render parameters keep their defaults.
QVFootageScheduler::QVFootageScheduler(const std::shared_ptr<QVTimeStrategy>& timeStrategy, QVRenderClient* client)
    : _timeStrategy(timeStrategy ? timeStrategy : std::make_shared<QVIdentityTimeStrategy>()), _client(client)
{
}

QVFootageScheduler::~QVFootageScheduler() = default;

void QVFootageScheduler::setSceneAndDuration(QVScene* scene)
{
    // Render threads read the scene (unschedule) while the main thread
    // starts and stops.
    KWLockGuard<KWMutex> guard(_lock);
    _scene = scene;
    // Cached here so that lookahead need not read the settings each time; without a scene it is
    // zero.
    _frameDuration = scene ? scene->getSettings().getFrameDuration() : kCMTimeZero;
}

void QVFootageScheduler::setScene(QVScene* scene) { setSceneAndDuration(scene); }

// Changes only the scene and frame duration; tokens, hints and preloads stay as they are.
void QVFootageScheduler::park(const CMTime&, QVScene* scene) { setSceneAndDuration(scene); }

// Takes no lock itself: callers hold _lock, since it reads _scene and _frameDuration. The list
// begins with the given time and is empty without a scene.
std::vector<CMTime> QVFootageScheduler::lookahead(const CMTime& time) const
{
    std::vector<CMTime> times;
    times.reserve(kLookahead);
    if (!_scene)
        return times;
    const QVIncrementTimeLooped step(time, _scene);
    CMTime t = time;
    for (int i = 0; i < kLookahead; ++i) {
        times.push_back(t);
        t = step(t, _frameDuration);
    }
    return times;
}

void QVFootageScheduler::start(const CMTime& time, QVScene* scene)
{
    setSceneAndDuration(scene);
    if (!_scene)
        return;
    SceneCalls calls;
    QVRenderParams params;
    {
        KWLockGuard<KWMutex> guard(_lock);
        _scheduledTimes.clear();
        _tokenTimes.clear();
        const std::vector<CMTime> times = lookahead(time);
        for (int i = 0; i < static_cast<int>(times.size()); ++i) {
            const CMTime& t = times[i];
            if (_client)
                _client->getRenderRequestRenderParams(&params, footageSchedulerPlain(t));
            // A finished image in the RAM cache makes media tokens needless. Holding the lock in
            // _preloads keeps it until the time is unscheduled or the scheduler stops.
            KWNSRef lock = QVCacheManager::Instance()->lockImage(QVGetRAMCacheKey(params, _scene));
            if (lock) {
                _preloads[t].lock = lock;
                continue;
            }
            const std::pair<CMTime, std::vector<CMTime>> pair(t, {(*_timeStrategy)(t)});
            calls.all.push_back(pair);
            // The index, not the number of uncached frames, decides: with frames 0 and 1 cached,
            // only frame 2 is fetched at once and frames 2 to 9 are hinted.
            if (i < kHinted) {
                calls.willImage.push_back(pair);
                _hintedTimes.insert(t);
            }
            if (i < kFetched)
                calls.getImage.push_back(pair);
            _tokenTimes.insert(t);
        }
    }
    RBPrerollSync sync;
    // The token calls sit between begin and end so that they belong to the preroll. The begin and
    // end pair runs even when every frame was cached. The sync object is a local passed by
    // address, so the wait must come before it goes out of scope.
    _scene->prerollBegin(params, 1.0, &sync);
    if (!calls.all.empty()) {
        _scene->scheduleTokens(params, calls.all, nullptr);
        _scene->hintTokensWillImage(params, calls.willImage);
        _scene->getTokensImage(params, calls.getImage);
    }
    _scene->prerollEnd(params);
    sync.wait();
    calls.prerolls = 1;
    KWLockGuard<KWMutex> guard(_callsLock);
    _lastCalls = std::move(calls);
}

void QVFootageScheduler::schedule(const CMTime& time)
{
    SceneCalls calls;
    QVRenderParams params;
    QVScene* scene = nullptr;
    {
        KWLockGuard<KWMutex> guard(_lock);
        scene = _scene;
        if (!scene)
            return;
        // Marks the frame as in flight; unschedule keeps its token until this entry is gone.
        _scheduledTimes.insert(time);
        const std::vector<CMTime> times = lookahead(time);
        for (int i = 0; i < static_cast<int>(times.size()); ++i) {
            const CMTime& t = times[i];
            // After a start at frame 0 with nothing cached, frames 0 to 29 have tokens and 0 to 9
            // hints. Scheduling frame 1 looks at 1 to 30: frame 30 lacks a token and frame 10
            // lacks a hint, so one of each goes out.
            const bool missing = !_tokenTimes.contains(t);
            const bool hint = i < kHinted && !_hintedTimes.contains(t);
            if (!missing && !hint)
                continue;
            if (_client)
                _client->getRenderRequestRenderParams(&params, footageSchedulerPlain(t));
            KWNSRef lock = QVCacheManager::Instance()->lockImage(QVGetRAMCacheKey(params, _scene));
            if (lock) {
                // An entry already present keeps its lock. No token is recorded, so a cached time
                // is checked again on the next call while it is in the window.
                _preloads.try_emplace(t, PreloadData{lock});
                continue;
            }
            const std::pair<CMTime, std::vector<CMTime>> pair(t, {(*_timeStrategy)(t)});
            if (missing) {
                calls.all.push_back(pair);
                // Recorded inside the loop, so a time that comes up twice in one lookahead is
                // requested once.
                _tokenTimes.insert(t);
            }
            if (hint) {
                calls.willImage.push_back(pair);
                _hintedTimes.insert(t);
            }
        }
    }
    if (!calls.all.empty())
        scene->scheduleTokens(params, calls.all, nullptr);
    if (!calls.willImage.empty())
        scene->hintTokensWillImage(params, calls.willImage);
    KWLockGuard<KWMutex> guard(_callsLock);
    _lastCalls = std::move(calls);
}

void QVFootageScheduler::unschedule(const CMTime& time)
{
    SceneCalls calls;
    QVScene* scene = nullptr;
    {
        KWLockGuard<KWMutex> guard(_lock);
        scene = _scene;
        _preloads.erase(time);
        // A time that was never scheduled, or was already unscheduled, only loses its preload; the
        // recorded calls are reset to empty.
        if (!_scheduledTimes.contains(time)) {
            KWLockGuard<KWMutex> callsGuard(_callsLock);
            _lastCalls = SceneCalls();
            return;
        }
        _scheduledTimes.erase(time);
        // The set is ordered by time, so the walk stops at the first later token. Times still in
        // flight are kept: with 0 and 1 scheduled, the arrival of 1 prunes only 1, and 0 goes when
        // it arrives itself.
        for (auto it = _tokenTimes.begin(); it != _tokenTimes.end() && CMTimeCompare(*it, time) <= 0;) {
            if (_scheduledTimes.contains(*it)) {
                ++it;
                continue;
            }
            _hintedTimes.erase(*it);
            calls.pruned.push_back((*_timeStrategy)(*it));
            it = _tokenTimes.erase(it);
        }
        // Covers hinted times that have no token, which the loop above cannot reach.
        for (auto it = _hintedTimes.begin(); it != _hintedTimes.end() && CMTimeCompare(*it, time) <= 0;)
            it = _scheduledTimes.contains(*it) ? std::next(it) : _hintedTimes.erase(it);
    }
    if (scene)
        scene->pruneTokens(calls.pruned, "QVFootageScheduler::unschedule");
    KWLockGuard<KWMutex> guard(_callsLock);
    _lastCalls = std::move(calls);
}

void QVFootageScheduler::stop(const CMTime&, QVScene* scene) { stop(scene); }

void QVFootageScheduler::stop(QVScene* scene)
{
    // The scene given here becomes the current one first, so it is the one that receives the
    // prune.
    setSceneAndDuration(scene);
    SceneCalls calls;
    {
        KWLockGuard<KWMutex> guard(_lock);
        for (const CMTime& t : _tokenTimes)
            calls.pruned.push_back((*_timeStrategy)(t));
        _scheduledTimes.clear();
        _tokenTimes.clear();
        _hintedTimes.clear();
        _preloads.clear();
    }
    if (_scene)
        _scene->pruneTokens(calls.pruned, "QVFootageScheduler::stop");
    KWLockGuard<KWMutex> guard(_callsLock);
    _lastCalls = std::move(calls);
}

namespace {

// Takes the set by reference and copies it under the lock, so callers get a snapshot in time
// order.
template <class Set>
std::vector<CMTime> footageSchedulerCopyOf(KWMutex& lock, const Set& set)
{
    KWLockGuard<KWMutex> guard(lock);
    return {set.begin(), set.end()};
}

} // namespace

std::vector<CMTime> QVFootageScheduler::getScheduledTimes() { return footageSchedulerCopyOf(_lock, _scheduledTimes); }
std::vector<CMTime> QVFootageScheduler::getTokenTimes() { return footageSchedulerCopyOf(_lock, _tokenTimes); }
std::vector<CMTime> QVFootageScheduler::getHintedTimes() { return footageSchedulerCopyOf(_lock, _hintedTimes); }

std::vector<CMTime> QVFootageScheduler::getPreloadTimes()
{
    KWLockGuard<KWMutex> guard(_lock);
    std::vector<CMTime> times;
    for (const auto& entry : _preloads)
        times.push_back(entry.first);
    return times;
}

QVFootageScheduler::SceneCalls QVFootageScheduler::getLastSceneCalls()
{
    KWLockGuard<KWMutex> guard(_callsLock);
    return _lastCalls;
}
