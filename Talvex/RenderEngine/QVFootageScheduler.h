#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWNSRef.h>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class QVRenderClient;
class QVScene;
class QVTimeStrategy;

/// Tells the scene ahead of time which frames playback will need: 30 frames
/// ahead of the playback position, frames whose finished image is in the RAM
/// cache are locked there and skipped, the others get media tokens through
/// the scene; the nearest 10 are also hinted, and at start the first 3
/// fetched at once. As frames arrive it prunes what is no longer needed.
///
/// The lock guards the collections; it is held while the client is asked
/// for render parameters and while the cache is locked, so it is a mutex.
/// The scene is called after it is released.
class QV_EXPORT QVFootageScheduler {
public:
    static constexpr int kLookahead = 30;
    static constexpr int kHinted = 10;
    static constexpr int kFetched = 3;

    /// A token list: (frame time, [media times]).
    using TokenList = std::vector<std::pair<CMTime, std::vector<CMTime>>>;
    /// What the last start, schedule, unschedule or stop handed the scene.
    struct SceneCalls {
        TokenList all;
        TokenList willImage;
        TokenList getImage;
        std::vector<CMTime> pruned;
        int prerolls = 0;
    };

    QVFootageScheduler(const std::shared_ptr<QVTimeStrategy>& timeStrategy, QVRenderClient* client);
    ~QVFootageScheduler();
    QVFootageScheduler(const QVFootageScheduler&) = delete;
    QVFootageScheduler& operator=(const QVFootageScheduler&) = delete;

    void setScene(QVScene* scene);
    /// Looks ahead from `time`, locks cached frames, schedules, hints and
    /// fetches the others and prerolls the scene (blocks until done).
    void start(const CMTime& time, QVScene* scene);
    /// For every frame sent to render: tokens and hints for the lookahead
    /// times that lack them.
    void schedule(const CMTime& time);
    /// For every rendered frame that arrives: prunes what lies behind it.
    void unschedule(const CMTime& time);
    /// Prunes every token and drops every preload.
    void stop(const CMTime& time, QVScene* scene);
    void stop(QVScene* scene);
    void park(const CMTime& time, QVScene* scene);

    // For tests and diagnostics.
    std::vector<CMTime> getScheduledTimes();
    std::vector<CMTime> getTokenTimes();
    std::vector<CMTime> getHintedTimes();
    std::vector<CMTime> getPreloadTimes();
    SceneCalls getLastSceneCalls();

private:
    struct Order {
        bool operator()(const CMTime& a, const CMTime& b) const { return CMTimeCompare(a, b) < 0; }
    };
    struct PreloadData {
        KWNSRef lock;
    };

    void setSceneAndDuration(QVScene* scene);
    std::vector<CMTime> lookahead(const CMTime& time) const;

    QVScene* _scene = nullptr;
    std::shared_ptr<QVTimeStrategy> _timeStrategy;
    CMTime _frameDuration = kCMTimeZero;
    QVRenderClient* _client;
    KWMutex _lock;
    std::set<CMTime, Order> _scheduledTimes;
    std::set<CMTime, Order> _tokenTimes;
    std::set<CMTime, Order> _hintedTimes;
    std::map<CMTime, PreloadData, Order> _preloads;
    KWMutex _callsLock;
    SceneCalls _lastCalls;
};
