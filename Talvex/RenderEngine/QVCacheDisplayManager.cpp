/*
 * Tracks which frames of a canvas's scene sit in the image cache and has the attached displays
 * redraw when that changes. Ranges reported through addCachedRange fill the frame set, and
 * checkSomeFrames then corrects it frame by frame, asking QVCacheManager by render key. The timer
 * and notify both drive that check and share one cursor, _checkTime. Without a frame set, as after
 * clearCached, a check returns at once.
 */
#include <Talvex/RenderEngine/QVCacheDisplayManager.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVFrameSet.h>
#include <Talvex/RenderEngine/QVRAMCacheKey.h>
#include <Talvex/RenderEngine/QVRamCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <cmtime/CMTimeHelpers.h>
#include <runtime/MainLoop.h>

#include <algorithm>
#include <chrono>

QVCacheDisplay::~QVCacheDisplay() = default;

void QVCacheDisplay::moveCacheDisplay(QVCacheDisplayManager*& current, QVCacheDisplayManager* next)
{
    if (current == next)
        return;
    if (current)
        current->removeDisplay(this);
    current = next;
    if (current)
        current->addDisplay(this);
}

QVCacheDisplayCanvas::~QVCacheDisplayCanvas() = default;

void QVCacheDisplayCanvas::addCacheDisplayObserver(QVCacheDisplayManager*) {}

void QVCacheDisplayCanvas::removeCacheDisplayObserver(QVCacheDisplayManager*) {}

QVCacheDisplayManager::QVCacheDisplayManager(QVCacheDisplayCanvas* canvas) : _pCanvas(canvas) {}

QVCacheDisplayManager::~QVCacheDisplayManager()
{
    // The RAM preview's frames still rendering mark nothing more here.
    QVRamCacheManager::cacheDisplaysGone(this);
    stopTimer();
    _pFrames.reset();
    // Each display leaves by itself.
    while (!_pDisplays.empty()) {
        QVCacheDisplay* last = _pDisplays.back();
        last->setCacheDisplayManager(nullptr);
        // A display that left is no longer at the back; the pop is for one that did not, or the
        // loop would not end. With a list of A, A, leaving erases the first A and the pop takes
        // the second.
        if (!_pDisplays.empty() && _pDisplays.back() == last)
            _pDisplays.pop_back();
    }
}

void QVCacheDisplayManager::addDisplay(QVCacheDisplay* display)
{
    if (display)
        _pDisplays.push_back(display);
}

void QVCacheDisplayManager::removeDisplay(QVCacheDisplay* display)
{
    auto it = std::find(_pDisplays.begin(), _pDisplays.end(), display);
    if (it != _pDisplays.end())
        _pDisplays.erase(it);
}

void QVCacheDisplayManager::tellDisplaysToUpdate()
{
    // Walks a copy, since a display may join or leave while it redraws, which would invalidate
    // iterators into the member. One that leaves during the pass is still called, so it has to
    // stay alive until the pass ends.
    const std::vector<QVCacheDisplay*> displays = _pDisplays;
    for (QVCacheDisplay* display : displays)
        display->updateCacheDisplay();
}

void QVCacheDisplayManager::addCachedRange(const KWTimeRange& range)
{
    // Made before the scene is tested, so a call without a scene leaves an empty set behind and
    // updateSetup can register later.
    if (!_pFrames)
        _pFrames = std::make_unique<QVFrameSet>();
    QVScene* scene = _pCanvas ? _pCanvas->getCacheDisplayScene() : nullptr;
    if (!scene)
        return;
    _pFrames->addRange(range, scene->getFrameDuration());
    tellDisplaysToUpdate();
    addToQVObserver();
}

void QVCacheDisplayManager::addCachedStart(const CMTime& start, const CMTime& end)
{
    QVScene* scene = _pCanvas ? _pCanvas->getCacheDisplayScene() : nullptr;
    if (!scene)
        return;
    // The end is the start of the last frame, so one frame is added: 0 to 9/30 at 1/30 a frame
    // gives 10/30, ten frames.
    const CMTime duration = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(end, start), scene->getFrameDuration());
    addCachedRange(KWTimeRange(start, duration));
}

void QVCacheDisplayManager::clearCached()
{
    stopTimer();
    clearBitmapLocks();
    _pFrames.reset();
    removeFromQVObserver();
    tellDisplaysToUpdate();
}

void QVCacheDisplayManager::updateSetup()
{
    if (_pFrames)
        addToQVObserver();
}

void QVCacheDisplayManager::addToQVObserver()
{
    if (!_pCanvas || !_pCanvas->getCacheDisplayScene() || _isObserver)
        return;
    _pCanvas->addCacheDisplayObserver(this);
    _isObserver = true;
}

void QVCacheDisplayManager::removeFromQVObserver()
{
    if (!_pCanvas || !_pCanvas->getCacheDisplayScene())
        return;
    _pCanvas->removeCacheDisplayObserver(this);
    _isObserver = false;
}

void QVCacheDisplayManager::startTimer()
{
    if (!_timer) {
        _timer = rt::RunLoopTimer::create(kPollInterval, true, [this](rt::RunLoopTimer&) { timerAction(); });
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->addTimer(_timer, rt::kDefaultMode);
    }
    // A call with the timer already running also sends the cursor back to the first cached range;
    // an empty set leaves it where it was.
    if (_pFrames && !_pFrames->empty())
        _checkTime = _pFrames->getRanges().front().start;
}

void QVCacheDisplayManager::resumeTimer()
{
    if (_pFrames)
        startTimer();
}

void QVCacheDisplayManager::stopTimer()
{
    if (_timer) {
        _timer->invalidate();
        _timer.reset();
    }
}

void QVCacheDisplayManager::timerAction()
{
    if (_pCanvas && !_pCanvas->isPlaying())
        checkSomeFrames(true);
}

void QVCacheDisplayManager::surrenderCacheLocks()
{
    _grabbingLocks = false;
    clearBitmapLocks();
}

void QVCacheDisplayManager::reacquireCacheLocks() { _grabbingLocks = true; }

void QVCacheDisplayManager::checkSomeFrames(bool timed)
{
    QVScene* scene = _pCanvas ? _pCanvas->getCacheDisplayScene() : nullptr;
    if (!scene || !_pFrames)
        return;
    const CMTime d = scene->getFrameDuration();
    const KWTimeRange& range = scene->getTimeRange();
    // Start of the last frame: a range of 300/30 from 0 at 1/30 gives 299/30. The cursor wraps
    // once it is past this, so the last frame is still checked.
    const CMTime lastFrame = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range.start, range.duration), d);
    const auto now = [this] {
        if (_workClock)
            return _workClock();
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    double worked = 0.0;
    bool changed = false;
    for (;;) {
        const double began = now();
        if (CMTimeCompare(_checkTime, lastFrame) > 0)
            _checkTime = range.start;
        const bool cached = isCached(_checkTime);
        const bool result = cached ? _pFrames->addFrame(_checkTime, d) : _pFrames->removeFrame(_checkTime, d);
        _checkTime = KW_CMTimeSaferAdd(_checkTime, d);
        worked += now() - began;
        if (!timed) {
            if (result)
                tellDisplaysToUpdate();
            return;
        }
        changed = changed || result;
        // Tested after the frame, so a timed pass checks at least one. At 0.02 s a frame the sum
        // runs 0.02, 0.04, 0.06 and the pass ends after three, with one redraw for them together.
        // A replaced clock must advance, or the loop does not end.
        if (worked > kPollWork) {
            if (changed)
                tellDisplaysToUpdate();
            return;
        }
    }
}

void QVCacheDisplayManager::notify(std::uint32_t flags)
{
    // The two tests want opposite timer states: flags 0x5 match both masks, yet with a timer they
    // recheck the current frame and without one they start polling.
    if ((flags & kRecheckFlags) && _timer && _pFrames) {
        if (QVScene* scene = _pCanvas ? _pCanvas->getCacheDisplayScene() : nullptr) {
            _checkTime = scene->getCurrentTime();
            checkSomeFrames(false);
        }
    }
    if ((flags & kStartPollingFlags) && !_timer)
        startTimer();
}

bool QVCacheDisplayManager::isCached(const CMTime& time)
{
    QVScene* scene = _pCanvas ? _pCanvas->getCacheDisplayScene() : nullptr;
    if (!scene)
        return false;
    QVRenderParams params;
    _pCanvas->getCacheDisplayRenderParams(&params, time);
    params.setTime(time);
    params.clearHashes();
    const KWHash128 key = QVGetRAMCacheKey(params, scene);
    if (_grabbingLocks) {
        const KWNSRef lock = QVCacheManager::Instance()->lockImage(key);
        // A null lock is passed on as well, which drops the entry an earlier check left for this
        // time.
        addBitmapLock(time, key, lock);
        return !lock.isNull();
    }
    return QVCacheManager::Instance()->isImageCachedForKey(key);
}

void QVCacheDisplayManager::addBitmapLock(const CMTime& time, const KWHash128& key, const KWNSRef& lock)
{
    KWLockGuard<KWMutex> guard(_cacheLocksMutex);
    // Times that compare equal share an entry, so 1/30 and 2/60 hold one lock, and a new one
    // replaces the old.
    if (!lock.isNull())
        _cacheLocks[time] = {key, lock};
    else
        _cacheLocks.erase(time);
}

void QVCacheDisplayManager::clearBitmapLocks()
{
    KWLockGuard<KWMutex> guard(_cacheLocksMutex);
    _cacheLocks.clear();
}

std::size_t QVCacheDisplayManager::getBitmapLockCount()
{
    KWLockGuard<KWMutex> guard(_cacheLocksMutex);
    return _cacheLocks.size();
}
