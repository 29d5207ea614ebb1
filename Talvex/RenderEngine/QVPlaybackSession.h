#pragma once

#include <Talvex/RenderEngine/QVPlaybackScheduler.h>
#include <Talvex/RenderEngine/QVPlaybackViewer.h>
#include <Talvex/RenderEngine/QVRenderClient.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMutex.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QVDisplayTimer;
class QVFootageScheduler;
class QVFrameQueue;
class QVPlaybackClock;
class QVScene;

/// The viewer's side of playback, for any viewer: it owns the frame queue,
/// the footage and playback schedulers and the display timer, routes
/// playback results into the queue, and starts, stops, pauses for aborted
/// renders and resumes in the order the parts rely on. The headless player
/// uses it now; the canvas viewer owns one.
///
/// A cancelled playback frame that comes while playback is not paused for
/// an abort becomes a frame without a picture in its slot: the display
/// pulls it, steps on and counts it missed (the viewer keeps its last
/// picture), so one failed render never stalls playback. A cancellation
/// for a frame whose picture is already in its slot changes nothing.
///
/// Each job carries the playback run it was sent in (a new run begins at
/// every start and every resume): a cancellation from an earlier run, which
/// an abort or a stop can deliver after playback went on, is dropped, since
/// the slots it reserved were cleared and the placeholder now there for its
/// time belongs to the job rendering it again.
///
/// Results and cancellations arrive on render-queue threads; everything
/// else runs on the main thread (the main loop the display timer ticks on).
class QV_EXPORT QVPlaybackSession : public QVRenderClient, public QVPlaybackViewer {
public:
    /// Fills render parameters for a time (false: none).
    using ParamsFiller = std::function<bool(QVRenderParams* params, const CMTime& time)>;
    /// Receives every frame the display shows (null image: a missed frame).
    using FrameShown = std::function<void(const QVRenderResult& frame)>;

    struct Counts {
        std::uint64_t shown = 0;
        std::uint64_t missed = 0;
    };

    QVPlaybackSession(QVScene* scene, ParamsFiller filler, QVPlaybackScheduler::JobSink sink = {});
    ~QVPlaybackSession() override;

    void setLooping(bool looping) { _looping.store(looping); }
    void setFrameShown(FrameShown shown) { _frameShown = std::move(shown); }

    /// Starts playback at `time` with the every-frame clock.
    void start(const CMTime& time, bool forward = true);
    /// Starts playback at `time` with a clock of the caller's (the canvas
    /// viewer's every-frame or sync-sound clock).
    void start(const CMTime& time, bool forward, const std::shared_ptr<QVPlaybackClock>& clock);
    /// Where shown frames go after they are counted (the canvas viewer's
    /// display step); none for the headless player.
    void setDisplayTarget(QVPlaybackViewer* target) { _displayTarget = target; }
    /// The display's clock of the current pass, or null.
    const std::shared_ptr<QVPlaybackClock>& getClock() const { return _clock; }
    QVFootageScheduler* getFootageScheduler() const { return _footageScheduler.get(); }
    /// Stops: display, scheduler, footage, then the queue is cleared.
    void stop();
    bool playing() const { return _playing.load(); }
    Counts getCounts();
    /// The times of the frames shown so far, in order.
    std::vector<CMTime> getShownTimes();
    QVFrameQueue* getFrameQueue() const { return _frameQueue.get(); }
    QVDisplayTimer* getDisplayTimer() const { return _displayCallback.get(); }
    QVPlaybackScheduler* getScheduler() const { return _playbackScheduler.get(); }

    // Render client.
    void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result) override;
    void renderNodeCancelled(const CMTime* time, void* userData) override;
    bool getRenderRequestRenderParams(QVRenderParams* params, CMTime time) override;
    std::optional<bool> isPlaying() const override { return _playing.load(); }
    std::optional<bool> isLooping() const override { return _looping.load(); }
    std::optional<CMTime> getCurrentTime() override;
    void pausePlaybackDuringAbort() override;
    void resumePlaybackAfterAbort() override;

    // Display side.
    double frameDuration() const override;
    void updateDisplayFromDisplayLink(QVRenderResult* frame) override;

    /// The playback run the jobs sent now belong to (from 1).
    std::uintptr_t getRun() const { return _run.load(); }

private:
    QVScene* _scene;
    std::atomic<std::uintptr_t> _run{1};
    /// Held while a render answer is checked against the run and acted on,
    /// and while a resume moves to a new run: an answer of the old run can
    /// then neither free nor fill a slot of the new one.
    KWMutex _runMutex;
    ParamsFiller _filler;
    std::atomic<bool> _looping{false};
    std::atomic<bool> _playing{false};
    bool _forward = true;
    std::shared_ptr<QVFrameQueue> _frameQueue;
    std::shared_ptr<QVFootageScheduler> _footageScheduler;
    std::unique_ptr<QVPlaybackScheduler> _playbackScheduler;
    std::unique_ptr<QVDisplayTimer> _displayCallback;
    /// The display's clock, and the one the scheduler renders by (the same
    /// but after a resume).
    std::shared_ptr<QVPlaybackClock> _clock;
    std::shared_ptr<QVPlaybackClock> _renderClock;
    FrameShown _frameShown;
    QVPlaybackViewer* _displayTarget = nullptr;
    KWMutex _countsMutex;
    Counts _counts;
    std::vector<CMTime> _shownTimes;
    CMTime _currentTime = kCMTimeZero;
};
