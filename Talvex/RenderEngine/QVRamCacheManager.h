#pragma once

#include <Talvex/RenderEngine/QVPlaybackScheduler.h>
#include <Talvex/RenderEngine/QVRamCacheProgressController.h>
#include <Talvex/RenderEngine/QVRenderClient.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWNSRef.h>
#include <kernwell/KWRect.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QVCacheDisplayManager;
class QVEveryFramePlaybackClock;
class QVObjCDocument;
class QVRamCacheRenderCompletion;
class QVFootageScheduler;
class QVScene;
class QVTimeStrategy;

/// Renders a time range of a scene into the RAM image cache ahead of
/// playback: the range is shortened to what fits, two jobs per graphics
/// processor stay in flight (each finished frame schedules one more), every
/// frame is stored with a lock, and the progress dialog runs until the
/// range is done, failed, cancelled or closed.
///
/// Frames are cached under the key of the request the filler makes, so a
/// later request made the same way finds them. The cache holds bitmaps: a
/// filler that asks for GL textures (as the canvas does) gets its frames
/// rendered as bitmaps in the textures' row order (bottom row first), which
/// is how the canvas shows a bitmap frame.
///
/// A failed frame ends the preview: the dialog shows the failure and, when
/// it closes by itself when done, closes. Results arrive on render-queue
/// threads; the dialog and `renderScene` run on the main loop.
///
/// There is one manager (`sharedInstance`), made on first use and never
/// freed. What differs from one preview to the next -- who fills the render
/// parameters, what shows the dialog, where jobs go, the document -- is
/// handed to it before each start. The time strategy stays from one preview
/// to the next; the footage scheduler and the clock are made anew by each
/// start. Every job carries the number of its preview: a frame (or a
/// cancellation) of an earlier preview that still arrives is only stored in
/// the image cache, and schedules, shows and marks nothing.
class QV_EXPORT QVRamCacheManager : public QVRenderClient, public QVRamCacheProgressClient {
public:
    using ParamsFiller = std::function<bool(QVRenderParams* params, const CMTime& time)>;
    /// A stored frame: its time and the lock that keeps it cached.
    using FrameCached = std::function<void(const CMTime& time, const KWHash128& key, const KWNSRef& lock)>;

    /// The one manager (main thread).
    static QVRamCacheManager& sharedInstance();
    /// A display manager is going (main thread): frames still arriving mark
    /// nothing more on it. Nothing happens before the first preview.
    static void cacheDisplaysGone(QVCacheDisplayManager* displays);
    ~QVRamCacheManager() override;

    /// Fills the render parameters of the coming previews (the canvas's
    /// requests in the window; null: none, an empty region of interest).
    void setParamsFiller(ParamsFiller filler);
    /// What shows the dialog of the coming previews (null: nothing).
    void setProgressView(QVRamCacheProgressView* view) { _controller.setView(view); }
    /// Where the coming previews' jobs go (empty: the render queue).
    void setJobSink(QVPlaybackScheduler::JobSink sink);
    /// Maps clock times to render times; null makes an identity strategy at
    /// the next start.
    void setTimeStrategy(std::shared_ptr<QVTimeStrategy> strategy);
    std::shared_ptr<QVTimeStrategy> getTimeStrategy();
    /// The last start's footage scheduler and clock (null before the first).
    std::shared_ptr<QVFootageScheduler> getFootageScheduler();
    std::shared_ptr<QVEveryFramePlaybackClock> getPlaybackClock();
    /// True while a job, or a result on its way to the main loop, still
    /// holds the manager.
    bool answersPending() const;

    /// The last frame that fits the image cache: with `frames` frames in the
    /// range and `fit` = cache size / image size, start + frame `fit` when
    /// fewer fit; the end unchanged when all fit or the image is empty.
    static CMTime fitEndTime(const CMTime& start, const CMTime& end, QVScene* scene, std::uint64_t cacheBytes,
                             std::uint64_t imageBytes);

    /// Renders [start, end] (end inclusive) and runs the dialog; returns
    /// its answer once it closed.
    bool renderScene(QVScene* scene, const CMTime& start, const CMTime& end);
    /// As above, marking every stored frame on the display manager's time
    /// bars (null: none); its own locks are let go while the preview runs.
    bool renderScene(QVScene* scene, QVCacheDisplayManager* displays, const CMTime& start, const CMTime& end);
    /// The window's document, told that it is processing while frames render
    /// (null: none).
    void setDocument(QVObjCDocument* document);
    /// The display manager the last start's frames are marked on (null:
    /// none, or it has gone).
    QVCacheDisplayManager* getCacheDisplayManager();
    /// Dialog updates are sent at most once per this many seconds.
    static constexpr double kDialogInterval = 0.1;
    /// The frame rate of the last preview (its range's frames over the
    /// dialog's seconds), as the performance report gives it.
    double getLastFrameRate() const { return _lastFrameRate; }
    /// The seconds the dialog's throttle and elapsed time are read from
    /// (empty: the steady clock).
    void setClock(std::function<double()> clock);
    void setFrameCached(FrameCached cached);

    void startRamPreview();
    void stopRamPreview();
    /// True for the end time and later.
    bool ramCacheDone(const CMTime& time) const;
    /// The region of interest of the render parameters at the start (main
    /// thread).
    KWRect<int> getRenderROI();
    std::uint64_t getImageSize();
    CMTime getEndTime() const { return _endTime; }
    bool aborted() const { return _aborted.load(); }
    bool failed() const { return _failed.load(); }
    bool isRendering();
    /// Main thread: shows a finished frame in the dialog while it is open
    /// (its picture, and the frame counter, progress and times).
    void updateProgressDialog(const std::shared_ptr<QVRamCacheRenderCompletion>& completion);
    /// Main loop: marks the rendered frame cached on the display manager.
    void updateCacheDisplayManager(const CMTime& time);
    QVRamCacheProgressController& getController() { return _controller; }

    // Progress client.
    bool closeProgressWhenDone() const override { return _closeProgressWhenDone.load(); }
    void setCloseProgressWhenDone(bool on) override { _closeProgressWhenDone.store(on); }
    void abortRender() override;

    // Render client.
    void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result) override;
    void renderNodeCancelled(const CMTime* time, void* userData) override;
    bool getRenderRequestRenderParams(QVRenderParams* params, CMTime time) override;

private:
    QVRamCacheManager();
    /// The tag of the current preview's jobs (under the playback mutex).
    void* previewTag() const;
    /// Whether an answer's tag is the current preview's.
    bool isCurrentPreview(void* tag);
    void scheduleNextBuilderJob();
    void cleanupRender();
    void renderFailed(const CMTime& time);

    ParamsFiller _filler;
    QVPlaybackScheduler::JobSink _sink;
    QVRamCacheProgressController _controller;
    QVScene* _scene = nullptr;
    CMTime _startTime = kCMTimeZero;
    CMTime _endTime = kCMTimeZero;
    std::atomic<bool> _aborted{false};
    std::atomic<bool> _failed{false};
    std::atomic<bool> _closeProgressWhenDone{true};
    std::shared_ptr<QVTimeStrategy> _timeStrategy;
    std::shared_ptr<QVFootageScheduler> _footageScheduler;
    std::shared_ptr<QVEveryFramePlaybackClock> _playbackClock;
    KWMutex _playbackMutex;
    bool _isRendering = false;
    /// The footage scheduler was started and not stopped since: only then
    /// does a stop reach the scene (the destructor's stop may come from the
    /// last frame's answer after the scene is gone).
    bool _footageStarted = false;
    /// Counts the starts; the current preview's jobs carry it as their tag.
    std::uint64_t _preview = 0;
    FrameCached _frameCached;
    QVCacheDisplayManager* _displays = nullptr;
    QVObjCDocument* _document = nullptr;
    /// When the last dialog update was sent (steady seconds), under its mutex.
    KWMutex _dialogMutex;
    double _lastDialogUpdate = -1.0;
    double _globalStart = 0.0;
    double _lastFrameRate = 0.0;
    std::function<double()> _clock;
};
