#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWNSRef.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace rt {
class RunLoopTimer;
}
class QVCacheDisplayManager;
class QVFrameSet;
class QVRenderParams;
class QVScene;

/// Something that draws which frames are in the RAM cache (a time bar).
class QV_EXPORT QVCacheDisplay {
public:
    virtual ~QVCacheDisplay();
    /// Must leave its previous manager (`removeDisplay`) and join the new
    /// one (`addDisplay`); null leaves the current one only.
    virtual void setCacheDisplayManager(QVCacheDisplayManager* manager) = 0;
    /// Redraws the cached range.
    virtual void updateCacheDisplay() = 0;

protected:
    /// What `setCacheDisplayManager` does for a display that keeps its
    /// manager in `current`: nothing when `next` is that manager already,
    /// otherwise leaves it and joins `next` (null joins none).
    void moveCacheDisplay(QVCacheDisplayManager*& current, QVCacheDisplayManager* next);
};

/// What the manager needs of the canvas it shows the cache of.
class QV_EXPORT QVCacheDisplayCanvas {
public:
    virtual ~QVCacheDisplayCanvas();
    /// The current document's scene; null without a current document.
    virtual QVScene* getCacheDisplayScene() = 0;
    virtual bool isPlaying() = 0;
    /// Fills the render parameters the canvas renders with at `time` (not
    /// for a texture); false when it cannot.
    virtual bool getCacheDisplayRenderParams(QVRenderParams* params, const CMTime& time) = 0;
    /// Starts and stops the manager's document notifications (`notify`).
    virtual void addCacheDisplayObserver(QVCacheDisplayManager* manager);
    virtual void removeCacheDisplayObserver(QVCacheDisplayManager* manager);
};

/// Which frames of one canvas's project are in the RAM cache, for the time
/// bars: a frame set filled by the RAM preview and corrected by a polling
/// timer (once a second, at most 0.05 s of work, only while the canvas does
/// not play) that asks the image cache frame by frame, plus one image-cache
/// lock per displayed frame so that what shows as cached stays cached.
///
/// Main thread only, but for `addBitmapLock` and `clearBitmapLocks`, which
/// render-queue threads may call (the lock map has its own mutex).
class QV_EXPORT QVCacheDisplayManager {
public:
    static constexpr double kPollInterval = 1.0;
    static constexpr double kPollWork = 0.05;
    /// The notification bits that make the frame under the current time be
    /// looked at again, and those that start the polling.
    static constexpr std::uint32_t kRecheckFlags = 0x1 | 0x2;
    static constexpr std::uint32_t kStartPollingFlags = 0x901c;

    explicit QVCacheDisplayManager(QVCacheDisplayCanvas* canvas);
    /// Stops the timer, drops the frame set and lets every display go.
    ~QVCacheDisplayManager();
    QVCacheDisplayManager(const QVCacheDisplayManager&) = delete;
    QVCacheDisplayManager& operator=(const QVCacheDisplayManager&) = delete;

    void addDisplay(QVCacheDisplay* display);
    void removeDisplay(QVCacheDisplay* display);
    void tellDisplaysToUpdate();

    /// Adds a cached range (made the set when there is none).
    void addCachedRange(const KWTimeRange& range);
    /// Adds the frames from `start` to `end`, the start of the last one.
    void addCachedStart(const CMTime& start, const CMTime& end);
    void clearCached();
    QVFrameSet* getFrames() const { return _pFrames.get(); }

    void updateSetup();
    void addToQVObserver();
    void removeFromQVObserver();
    bool isObserver() const { return _isObserver; }

    void startTimer();
    void resumeTimer();
    void stopTimer();
    bool hasTimer() const { return _timer != nullptr; }
    /// The polling timer (null when not polling).
    const std::shared_ptr<rt::RunLoopTimer>& getTimer() const { return _timer; }
    void timerAction();

    /// While the RAM preview renders: no locks are taken and all are let go.
    void surrenderCacheLocks();
    void reacquireCacheLocks();
    bool isGrabbingLocks() const { return _grabbingLocks; }

    /// Looks at frames from the check time on: one when not timed, as many
    /// as 0.05 s allow when timed; the displays redraw when anything changed.
    void checkSomeFrames(bool timed);
    CMTime getCheckTime() const { return _checkTime; }
    void setCheckTime(const CMTime& time) { _checkTime = time; }
    /// The clock a timed pass measures its work by, in seconds (a steady
    /// clock unless replaced; tests give one that advances by a fixed step).
    void setWorkClock(std::function<double()> clock) { _workClock = std::move(clock); }

    /// A document notification's flags.
    void notify(std::uint32_t flags);

    /// Whether the frame at `time` is in the image cache; takes and keeps its
    /// lock while locks are grabbed.
    bool isCached(const CMTime& time);

    /// Any thread: keeps `lock` for `time` (a lock holding nothing drops the
    /// time's entry).
    void addBitmapLock(const CMTime& time, const KWHash128& key, const KWNSRef& lock);
    void clearBitmapLocks();
    std::size_t getBitmapLockCount();

private:
    struct TimeOrder {
        bool operator()(const CMTime& a, const CMTime& b) const { return CMTimeCompare(a, b) < 0; }
    };

    QVCacheDisplayCanvas* _pCanvas;
    std::vector<QVCacheDisplay*> _pDisplays;
    std::shared_ptr<rt::RunLoopTimer> _timer;
    bool _grabbingLocks = true;
    std::unique_ptr<QVFrameSet> _pFrames;
    bool _isObserver = false;
    CMTime _checkTime = kCMTimeZero;
    std::function<double()> _workClock;
    KWMutex _cacheLocksMutex;
    std::map<CMTime, std::pair<KWHash128, KWNSRef>, TimeOrder> _cacheLocks;
};
