/*
 * Runs playback of the document's scene in one viewer. A play command picks a start time, stops
 * what was running, moves the scene there, then starts the audio, a clock and the playback session
 * in that order, because the clock is chosen by whether the audio really plays. Each time set on
 * the viewer goes through setCurrentTime, which tells the document and, in play mode 0, asks the
 * canvas module to pause at the end of the range. doPause takes down what the start set up and
 * restores the recording flags. The effective play range is the common measure for the start, the
 * end test, the wrap and the audio's last frame.
 */
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGLViewerRenderClient.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVEveryFramePlaybackClock.h>
#include <Talvex/RenderEngine/QVFootageScheduler.h>
#include <Talvex/RenderEngine/QVFrameQueue.h>
#include <Talvex/RenderEngine/QVHMDRender.h>
#include <Talvex/RenderEngine/QVIncrementTimeLooped.h>
#include <Talvex/RenderEngine/QVPlaybackSession.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVSyncSoundPlaybackClock.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/Viewer/QVViewerDelegate.h>

#include <cmtime/CMTimeHelpers.h>
#include <pictora/RSNBRenderQueue.h>
#include <paramlink/QVCoreGlobals.h>
#include <reelbase/RBPMR.h>

#include <mutex>

// Playing the document's scene in the viewer: the pass from a play command
// to the pause, the end of the range, the aborts in between and the audio
// beside it. The frame queue, schedulers and display timer are the playback
// session's, the same machinery the headless player drives; the session
// hands every shown frame to the viewer's display step.

namespace {

// A range ends where the next frame would begin, so its last frame starts one frame earlier. A
// range from 0 s lasting 10 s at 0.04 s per frame has its last frame at 9.96 s.
CMTime lastFrameOf(const KWTimeRange& range, const CMTime& frame)
{
    return KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range.start, range.duration), frame);
}

/// Scene flag: keys may be recorded while playing.
constexpr std::uint32_t kRecordWhilePlayingFlag = 1;

} // namespace

// False until setUpPlayback has built a session. fillRenderParams counts this as playback beside
// isPlaying() when it decides on reduced media.
bool QVGLViewer::isScheduling() const
{
    return _playbackSession && _playbackSession->playing();
}

// The viewer's own switch comes first and the delegate can only veto it. With no delegate the
// switch alone decides.
bool QVGLViewer::playAudio() const
{
    if (!_playAudio)
        return false;
    QVViewerDelegate* delegate = viewerDelegate();
    return !delegate || delegate->shouldPlayAudio();
}

// The mode is stored first, then handed to the clock and session if they exist, so a pass already
// running learns of it too. Mode 1 loops.
void QVGLViewer::setPlayMode(int mode)
{
    _pPlayMode.exchange(mode);
    if (_playbackClock)
        _playbackClock->setPlayMode(mode);
    if (_playbackSession)
        _playbackSession->setLooping(mode == 1);
}

// Builds the session once, at the first call that finds a scene. Later calls return at once, so
// the sink and the scene callback stay those of that first call.
void QVGLViewer::setUpPlayback()
{
    if (_playbackSession)
        return;
    QVScene* scene = getScene();
    if (!scene)
        return;
    // The callbacks below hold the viewer as a plain pointer, so they may run only while the
    // viewer exists.
    auto* inputs = this;
    // Jobs go where the tests send them, else to the render queue while the
    // viewer's posting is on (a viewer whose posting is off renders nothing).
    QVPlaybackScheduler::JobSink sink = _playbackJobSink;
    if (!sink.enqueueRenderJob)
        sink.enqueueRenderJob = [inputs](NBRenderJob* job) {
            // The switch is read for each job, not when the sink is built, so turning posting on
            // or off also affects a session that already exists.
            if (inputs->_renderQueueEnabled.load())
                RSNBRenderQueue::EnqueueRenderJob(job);
        };
    if (!sink.enqueuePrefetchJob)
        sink.enqueuePrefetchJob = [inputs](NBUserJob* job) {
            if (inputs->_renderQueueEnabled.load())
                RSNBRenderQueue::EnqueueUserJob(job, RSNBRenderQueue::_prefetchQueueID);
        };
    // The session fills its render parameters through this callback. It answers false for null
    // parameters, and when there is no published snapshot with a document, a scene and a render
    // manager.
    _playbackSession = KWPtr<QVPlaybackSession>(new QVPlaybackSession(
        scene,
        [inputs](QVRenderParams* params, const CMTime& time) {
            return params && inputs->getRenderRequestRenderParams(*params, time);
        },
        std::move(sink)));
    _playbackSession->setDisplayTarget(this);
    _playbackSession->setLooping(isLooping());
    if (_hmdViewer && QVHMDRender::isRenderingToHMD())
        _playbackSession->getScheduler()->setSecondRenderClient(_hmdViewer);
    if (_pRenderManager)
        _pRenderManager->setRenderClient(KWPtr<QVRenderClient>(_renderClient.get()));
}

// Gives a default range without a scene. A play duration of exactly one frame is kept; at 0.04 s
// per frame, a duration of 0 or 0.02 s falls back to the scene's range.
KWTimeRange QVGLViewer::getEffectivePlayRange() const
{
    QVScene* scene = getScene();
    if (!scene)
        return KWTimeRange();
    const KWTimeRange& play = scene->getPlayRange();
    // A play range read from a file may start after its own last frame: it
    // holds no frame to play, so the scene's range plays instead.
    const CMTime frame = scene->getFrameDuration();
    if (!CMTIME_IS_VALID(play.start) || !CMTIME_IS_VALID(play.duration) || CMTimeCompare(play.duration, frame) < 0)
        return scene->getTimeRange();
    return play;
}

// Plays on from the current time unless it already stands on the boundary the direction runs into.
// There, mode 0 pauses at once and other modes start again from the opposite end. The boundaries
// of both the play range and the scene's range count, since a pass may run outside the play range.
void QVGLViewer::doPlay()
{
    QVScene* scene = getScene();
    if (!scene)
        return;
    const CMTime t = getCurrentTime();
    const CMTime frame = scene->getFrameDuration();
    const KWTimeRange play = getEffectivePlayRange();
    const KWTimeRange& sceneRange = scene->getTimeRange();
    const bool atEnd = CMTimeCompare(t, lastFrameOf(play, frame)) == 0 ||
                       CMTimeCompare(t, lastFrameOf(sceneRange, frame)) == 0;
    const bool atStart = CMTimeCompare(t, play.start) == 0 || CMTimeCompare(t, sceneRange.start) == 0;
    if (isPlayingForward()) {
        if (atEnd) {
            if (getPlayMode() == 0) {
                // stopPause pauses the module only while isPlaying() holds, so the flag is raised
                // first. Without it the module would not be told to pause.
                _pIsPlaying.exchange(true);
                stopPause();
            } else {
                doPlayFromTime(play.start);
            }
            return;
        }
        doPlayFromTime(t);
        return;
    }
    if (!atStart) {
        doPlayFromTime(t);
        return;
    }
    if (getPlayMode() == 0) {
        _pIsPlaying.exchange(true);
        stopPause();
        return;
    }
    // The flag was left by the last startPlayback: if that pass began at or past the play range's
    // end, the backward pass starts again from the scene's last frame instead of the play range's.
    doPlayFromTime(_useSceneTimeRangeEnd ? lastFrameOf(sceneRange, frame) : lastFrameOf(play, frame));
}

void QVGLViewer::doPlayFromStart() { doPlayFromTime(getEffectivePlayRange().start); }

// Stops any running pass before it changes shared state, so the command also serves as a restart.
void QVGLViewer::doPlayFromTime(const CMTime& time)
{
    QVScene* scene = getScene();
    if (!scene)
        return;
    if (QVProfilerTimeStat* rate = QVProfiler::getInstance()->isActive()
                                       ? QVProfiler::getInstance()->getTimeStat("*Playback frame rate")
                                       : nullptr) {
        KWLockGuard<KWRecursiveMutex> guard(QVProfiler::getInstance()->getLock());
        rate->reset();
    }
    QVProfiler::start("Playback");
    stopPlayback();
    _pChannelChanged.clear();
    _isRecording = false;
    _rate = 1.0;
    if (scene->testFlag(kRecordWhilePlayingFlag)) {
        _startRecordTime = scene->getCurrentTime();
    } else {
        // Without the scene's recording flag, recording is suppressed and the animate flag is off
        // during the pass. The old setting is kept in _oldRecordMode, from which doPause restores
        // it.
        QVCoreGlobals::setRecordingSuppressed(true);
        _oldRecordMode = scene->getSettings().getAnimateFlag();
        if (_oldRecordMode)
            scene->getSettings().setAnimateFlag(false);
    }
    // Comes after stopPlayback has cleared the playing flag and before startPlayback raises it, so
    // a start on the last frame does not count as reaching the end and pause at once.
    setCurrentTime(time);
    if (QVCacheManager* cache = QVCacheManager::Instance())
        cache->inhibit(false);
    startPlayback(time);
    RBPMRSimpleTimerStart(&_pmrTimer);
    if (QVViewerDelegate* delegate = viewerDelegate())
        delegate->viewerWillPlay(scene->getCurrentTime());
}

// Starts the machinery at the given time but does not move the scene there; callers have set that
// time already or pass the current one.
void QVGLViewer::startPlayback(const CMTime& time)
{
    QVScene* scene = getScene();
    if (!scene)
        return;
    setUpPlayback();
    if (!_playbackSession)
        return;
    // The playback mutex guards the viewer's playback fields only: the
    // scheduler's thread takes it while it fills render parameters inside
    // its own lock, so the session is never started or stopped under it.
    {
        std::lock_guard<KWMutex> lock(_playbackMutex);
        _playbackLoopCount = 0;
    }
    // setUpPlayback sets this client only when it builds the session, so later starts set it here.
    if (_pRenderManager)
        _pRenderManager->setRenderClient(KWPtr<QVRenderClient>(_renderClient.get()));
    _pIsPlaying.exchange(true);
    const KWTimeRange play = getEffectivePlayRange();
    // A start at or past the end of the play range runs to the scene's end instead. With a play
    // range of 0 to 4 s, a forward start at 6 s must not be stopped by the last frame near 4 s.
    _useSceneTimeRangeEnd = CMTimeCompare(time, KW_CMTimeSaferAdd(play.start, play.duration)) >= 0;
    const bool forward = isPlayingForward();
    bool audioStarted = false;
    if (playAudio()) {
        if (!_pAudioMixer)
            _pAudioMixer = new QVAudioMixer(getDocument(), 0.0);
        _pAudioMixer->setLoopEpoch(0);
        postAudioPrefetchInstruction(time);
        // A looping pass comes back to the start of the range, so that audio is fetched as well
        // when playback begins elsewhere.
        if (CMTimeCompare(time, play.start) != 0)
            postAudioPrefetchInstruction(play.start);
        _audioLoopCount = _pAudioMixer->getLoopEpoch();
        _pAudioMixer->restart(time, lastFrameOf(play, scene->getFrameDuration()), true,
                              getPlayMode() == 1 ? 9u : 1u, nullptr);
        audioStarted = true;
    }
    // The sound clock is used only in sync mode 0 with a mixer that reports playing after its
    // restart. Otherwise the every-frame clock runs the pass, and it alone is given the direction.
    // audioStarted also guarantees that the mixer exists when it is asked.
    if (audioStarted && QVPreferenceManager::Instance()->getAudioSyncMode() == 0 && _pAudioMixer->isPlaying())
        _playbackClock = std::make_shared<QVSyncSoundPlaybackClock>(scene, _pAudioMixer, time, getPlayMode());
    else
        _playbackClock = std::make_shared<QVEveryFramePlaybackClock>(scene, time, forward);
    _playbackSession->setLooping(isLooping());
    _playbackSession->start(time, forward, _playbackClock);
}

// May be called when nothing is playing. The flag falls before the abort, so a render that
// finishes meanwhile goes to addRender and not into the frame queue.
void QVGLViewer::stopPlayback()
{
    _pIsPlaying.exchange(false);
    if (_pRenderManager)
        abort(true);
    if (!_playbackSession)
        return;
    _playbackSession->stop();
    // Taken only after the session has stopped, because of the lock order explained in
    // startPlayback.
    std::lock_guard<KWMutex> lock(_playbackMutex);
    _playbackLoopCount = 0;
}

void QVGLViewer::doPause()
{
    QVProfiler::stop("Playback");
    QVProfiler::stop("Viewer Delay");
    QVScene* scene = getScene();
    stopPlayback();
    _rate = 0.0;
    _didPreroll = false;
    if (scene) {
        if (scene->testFlag(kRecordWhilePlayingFlag)) {
            // Closes the span opened by _startRecordTime in doPlayFromTime; thinKeyframes below
            // works on the two.
            _endRecordTime = scene->getCurrentTime();
        } else {
            QVCoreGlobals::setRecordingSuppressed(false);
            if (_oldRecordMode != scene->getSettings().getAnimateFlag())
                scene->getSettings().setAnimateFlag(_oldRecordMode);
        }
    }
    stopDisplayTimer();
    clearDisplayQueue();
    _pViewerTimer->reset();
    _updateTimes.fill(0.0);
    if (_pAudioMixer)
        _pAudioMixer->stop(false, false);
    // Needs _isRecording still set and _endRecordTime already written, so it stands between those
    // two steps.
    thinKeyframes();
    _isRecording = false;
    _pChannelChanged.clear();
    if (QVViewerDelegate* delegate = viewerDelegate()) {
        // The delegate hears of the pause with the final time and is then detached, so a delegate
        // serves one pass.
        delegate->viewerDidPause(getCurrentTime());
        setViewerDelegate(nullptr);
    }
    if (QVDocument* document = getDocument())
        document->postNotification(0x2);
}

// Ends a play command that has nothing left to play, and turns the direction forward again for the
// next one.
void QVGLViewer::stopPause()
{
    if (isPlaying())
        if (QVCanvasModule* module = canvasModule())
            module->pause(this);
    if (!isPlayingForward())
        setPlayForward(true);
}

// Only the active view moves the scene. Setting the time it already has does nothing at all: no
// notification is posted and the end is not tested.
void QVGLViewer::setCurrentTime(const CMTime& time)
{
    QVScene* scene = getScene();
    if (!scene || !isActiveView() || CMTimeCompare(time, scene->getCurrentTime()) == 0)
        return;
    const bool atEnd = hasReachedEndOfPlayRange(time);
    if (atEnd && isPlaying() && RBPMR::isEnabled()) {
        // One pass, from the play range's start to the end of the loop the
        // scene's time is in, in frames.
        const double frame = CMTimeGetSeconds(scene->getFrameDuration());
        const CMTime end = QVIncrementTimeLooped::getEndTime(scene->getCurrentTime(), scene);
        const double pass = CMTimeGetSeconds(CMTimeSubtract(end, getEffectivePlayRange().start));
        // The added 1 counts the first frame: a span of 9.96 s at 0.04 s per frame is 249 steps
        // but 250 frames. The test on frame keeps the division from a zero frame duration.
        if (frame > 0.0)
            RBPMRSimpleTimerStopAndReportFrameRate(&_pmrTimer, 0, "General", "Playback", "seconds", "FPS",
                                                   pass / frame + 1.0);
        RBPMRSimpleTimerStart(&_pmrTimer);
    }
    scene->setCurrentTime(time);
    QVDocument* document = getDocument();
    auto* self = static_cast<QVNotificationManager::QVInterfaceObserver*>(this);
    // Must precede the post below. While playing, the viewer skips the notification it causes
    // itself; otherwise a skip left from playback is withdrawn so that it reacts. The mask 0x3
    // covers both values posted.
    if (isPlaying())
        document->ignoreObserverOnce(self, 0x3);
    else
        document->unignoreObserverOnce(self, 0x3);
    document->postNotification(isPlaying() ? 0x1 : 0x2);
    QVCanvasModule* module = canvasModule();
    if (isPlaying() && module)
        if (QVViewerDelegate* delegate = viewerDelegate(); delegate && delegate->viewerShouldPause())
            module->pause(this);
    // Pausing comes last, when the scene stands on the final frame and the observers have been
    // notified. Other modes play on.
    if (atEnd && isPlaying() && getPlayMode() == 0 && module)
        module->pause(this);
}

// Compares with at-or-beyond rather than equality, so a clock that jumps over the last frame still
// ends the pass. Backward, the end is the start of the play range.
bool QVGLViewer::hasReachedEndOfPlayRange(const CMTime& time) const
{
    QVScene* scene = getScene();
    if (!scene)
        return false;
    const KWTimeRange play = getEffectivePlayRange();
    if (!isPlayingForward())
        return CMTimeCompare(time, play.start) <= 0;
    const KWTimeRange& range = _useSceneTimeRangeEnd ? scene->getTimeRange() : play;
    return CMTimeCompare(time, lastFrameOf(range, scene->getFrameDuration())) >= 0;
}

// Wraps at both ends whatever the play mode. With a range of 0 to 10 s at 0.04 s per frame, the
// frame after 9.96 s is 0 s forward, and the one after 0 s is 9.96 s backward.
CMTime QVGLViewer::getNextFrameTime(const CMTime& time) const
{
    QVScene* scene = getScene();
    if (!scene)
        return time;
    const CMTime frame = scene->getFrameDuration();
    const KWTimeRange play = getEffectivePlayRange();
    const CMTime last = lastFrameOf(play, frame);
    if (isPlayingForward()) {
        const CMTime next = KW_CMTimeSaferAdd(time, frame);
        return CMTimeCompare(next, last) > 0 ? play.start : next;
    }
    const CMTime previous = KW_CMTimeSaferSubtract(time, frame);
    return CMTimeCompare(previous, play.start) < 0 ? last : previous;
}

// The clock is made by startPlayback, so a session without one has not been started and has
// nothing to hold. resumePlaybackAfterAbort is the counterpart with the same test.
void QVGLViewer::pausePlaybackDuringAbort()
{
    if (_playbackSession && _playbackClock)
        _playbackSession->pausePlaybackDuringAbort();
}

void QVGLViewer::resumePlaybackAfterAbort()
{
    if (_playbackSession && _playbackClock)
        _playbackSession->resumePlaybackAfterAbort();
}

// Brings the mixer in line with the audio switch and compares its state before and after. A change
// can alter the choice of clock, which startPlayback makes.
void QVGLViewer::updateAudioPlayback()
{
    QVScene* scene = getScene();
    if (!scene)
        return;
    const bool wasPlaying = _pAudioMixer && _pAudioMixer->isPlaying();
    if (playAudio()) {
        if (!_pAudioMixer)
            _pAudioMixer = new QVAudioMixer(getDocument(), 0.0);
        _audioLoopCount = _pAudioMixer->getLoopEpoch();
        _pAudioMixer->restart(getCurrentTime(), lastFrameOf(getEffectivePlayRange(), scene->getFrameDuration()), true,
                              getPlayMode() == 1 ? 9u : 1u, nullptr);
    } else if (wasPlaying) {
        // Stopped for good: a looping mixer stopped without a rebuild starts
        // its loop again.
        _pAudioMixer->stop(true, false);
    }
    const bool nowPlaying = _pAudioMixer && _pAudioMixer->isPlaying();
    // Only sync mode 0 can take its clock from the mixer, so other modes go on without a restart.
    // The time is read before the stop and playback resumes from it.
    if (nowPlaying != wasPlaying && QVPreferenceManager::Instance()->getAudioSyncMode() == 0 && isPlaying()) {
        const CMTime now = getCurrentTime();
        stopPlayback();
        startPlayback(now);
    }
}

// The first call with on starts the scrub; further calls while it runs only move its time. Turning
// it off touches only a mixer that is scrubbing.
void QVGLViewer::scrubAudio(bool on)
{
    QVScene* scene = getScene();
    if (!scene)
        return;
    if (on) {
        if (!_pAudioMixer)
            _pAudioMixer = new QVAudioMixer(getDocument(), 0.0);
        if (_pAudioMixer->isScrubbing()) {
            _pAudioMixer->resetScrubTime(getCurrentTime());
            return;
        }
        postAudioPrefetchInstruction(getCurrentTime());
        _pAudioMixer->scrub(getCurrentTime(), lastFrameOf(getEffectivePlayRange(), scene->getFrameDuration()), true, 1u,
                            nullptr, 5.0);
    } else if (_pAudioMixer && _pAudioMixer->isScrubbing()) {
        _pAudioMixer->stopScrub(true, true);
    }
}

void QVGLViewer::thinKeyframes()
{
    QVScene* scene = getScene();
    if (!scene || !scene->getSettings().getAnimateFlag() || !scene->testFlag(kRecordWhilePlayingFlag) || !_isRecording)
        return;
    // Equal times give no span to work on, so the whole play range is taken instead.
    if (CMTimeCompare(_startRecordTime, _endRecordTime) == 0) {
        const KWTimeRange play = getEffectivePlayRange();
        _startRecordTime = play.start;
        _endRecordTime = lastFrameOf(play, scene->getFrameDuration());
    } else if (!isPlayingForward()) {
        // A backward pass ends earlier than it began. Recorded from 8 s down to 3 s, the swap
        // gives a span from 3 s to 8 s.
        std::swap(_startRecordTime, _endRecordTime);
    }
    simplifyChannels();
}
