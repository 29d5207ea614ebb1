#include <Talvex/RenderEngine/QVRamCacheManager.h>
#include <Talvex/RenderEngine/QVRamCacheRenderCompletion.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVProgressTimeFormatter.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVEveryFramePlaybackClock.h>
#include <Talvex/RenderEngine/QVFootageScheduler.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRAMCacheKey.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/RenderEngine/QVTimeStrategy.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWBitmap.h>
#include <nimbrel/core/NBRef.h>
#include <pictora/RSNBRenderQueue.h>
#include <reelbase/RBPMRSimpleTimer.h>
#include <reelbase/RBPerformanceController.h>
#include <runtime/MainLoop.h>

#include <chrono>

namespace {

/// The shared manager once it is made.
std::atomic<QVRamCacheManager*> g_ramShared{nullptr};

double ramSteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// Main-thread work, sent without waiting (done here without a loop).
void ramOnMainThread(std::function<void()> work)
{
    // Posted under the loop's install lock, so a loop being removed meanwhile
    // is never posted into.
    if (!rt::MainLoop::postToMain(work))
        work();
}

} // namespace

QVRamCacheManager::QVRamCacheManager() : _controller(nullptr), _clock(&ramSteadySeconds) { setJobSink({}); }

QVRamCacheManager::~QVRamCacheManager() { stopRamPreview(); }

QVRamCacheManager& QVRamCacheManager::sharedInstance()
{
    // Never freed: jobs of the last preview, and their answers on the way to
    // the main loop, may still hold it when the program ends.
    static KWPtr<QVRamCacheManager>* shared = [] {
        auto* made = new KWPtr<QVRamCacheManager>(new QVRamCacheManager());
        g_ramShared.store(made->get());
        return made;
    }();
    return **shared;
}

void QVRamCacheManager::cacheDisplaysGone(QVCacheDisplayManager* displays)
{
    QVRamCacheManager* manager = g_ramShared.load();
    if (!manager || !displays)
        return;
    KWLockGuard<KWMutex> guard(manager->_playbackMutex);
    if (manager->_displays == displays)
        manager->_displays = nullptr;
}

QVCacheDisplayManager* QVRamCacheManager::getCacheDisplayManager()
{
    KWLockGuard<KWMutex> guard(_playbackMutex);
    return _displays;
}

void QVRamCacheManager::setParamsFiller(ParamsFiller filler)
{
    KWLockGuard<KWMutex> guard(_playbackMutex);
    _filler = std::move(filler);
}

void QVRamCacheManager::setJobSink(QVPlaybackScheduler::JobSink sink)
{
    KWLockGuard<KWMutex> guard(_playbackMutex);
    _sink = std::move(sink);
    if (!_sink.enqueueRenderJob)
        _sink.enqueueRenderJob = [](NBRenderJob* job) { RSNBRenderQueue::EnqueueRenderJob(job); };
}

void QVRamCacheManager::setTimeStrategy(std::shared_ptr<QVTimeStrategy> strategy)
{
    KWLockGuard<KWMutex> guard(_playbackMutex);
    _timeStrategy = std::move(strategy);
}

std::shared_ptr<QVTimeStrategy> QVRamCacheManager::getTimeStrategy()
{
    KWLockGuard<KWMutex> guard(_playbackMutex);
    return _timeStrategy;
}

std::shared_ptr<QVFootageScheduler> QVRamCacheManager::getFootageScheduler()
{
    KWLockGuard<KWMutex> guard(_playbackMutex);
    return _footageScheduler;
}

std::shared_ptr<QVEveryFramePlaybackClock> QVRamCacheManager::getPlaybackClock()
{
    KWLockGuard<KWMutex> guard(_playbackMutex);
    return _playbackClock;
}

void QVRamCacheManager::setDocument(QVObjCDocument* document)
{
    KWLockGuard<KWMutex> guard(_playbackMutex);
    _document = document;
}

void QVRamCacheManager::setFrameCached(FrameCached cached)
{
    KWLockGuard<KWMutex> guard(_playbackMutex);
    _frameCached = std::move(cached);
}

void QVRamCacheManager::setClock(std::function<double()> clock)
{
    KWLockGuard<KWMutex> guard(_dialogMutex);
    _clock = clock ? std::move(clock) : std::function<double()>(&ramSteadySeconds);
}

bool QVRamCacheManager::answersPending() const
{
    // One reference is the shared one.
    const KW_Sp_counted_base* block = countBlock();
    return block && block->useCount() > 1;
}

void* QVRamCacheManager::previewTag() const
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(_preview));
}

CMTime QVRamCacheManager::fitEndTime(const CMTime& start, const CMTime& end, QVScene* scene,
                                     std::uint64_t cacheBytes, std::uint64_t imageBytes)
{
    // An empty region of interest has nothing to fit: the range stays.
    if (imageBytes == 0)
        return end;
    const CMTime frame = scene->getSettings().getFrameDuration();
    const std::int64_t frames = KW_CMTimeGetSampleNumber(start, end, frame);
    const std::uint64_t fit = cacheBytes / imageBytes;
    if (frames < 0 || fit >= static_cast<std::uint64_t>(frames))
        return end;
    return KW_CMTimeSaferAdd(start, scene->getTimeForFrame(static_cast<double>(fit)));
}

KWRect<int> QVRamCacheManager::getRenderROI()
{
    QVRenderParams params;
    getRenderRequestRenderParams(&params, _timeStrategy ? (*_timeStrategy)(_startTime) : _startTime);
    return params.getROI();
}

std::uint64_t QVRamCacheManager::getImageSize()
{
    const KWRect<int> roi = getRenderROI();
    if (roi.width <= 0 || roi.height <= 0)
        return 0;
    // Half-float RGBA, as frames are cached.
    return KWGetBitmapSize(roi.width, roi.height, KWPixelFormat::kRGBAHalf, 1);
}

bool QVRamCacheManager::renderScene(QVScene* scene, const CMTime& start, const CMTime& end)
{
    return renderScene(scene, nullptr, start, end);
}

bool QVRamCacheManager::renderScene(QVScene* scene, QVCacheDisplayManager* displays, const CMTime& start,
                                    const CMTime& end)
{
    {
        // A new preview: what an earlier one still has in flight is no
        // longer the current preview's (it schedules, shows and marks
        // nothing more).
        KWLockGuard<KWMutex> guard(_playbackMutex);
        ++_preview;
        _isRendering = false;
        // A footage scheduler whose preview was never stopped goes without
        // a stop: its scene may be gone by now.
        _footageStarted = false;
        _footageScheduler.reset();
        _playbackClock.reset();
        _displays = displays;
        _scene = scene;
        _startTime = start;
        _endTime = end;
        // The dialog's box shows it from the opening on.
        _closeProgressWhenDone.store(true);
        // The time strategy stays from one preview to the next.
        if (_scene && !_timeStrategy)
            _timeStrategy = std::make_shared<QVIdentityTimeStrategy>();
    }
    _failed.store(false);
    // A close the last dialog missed (its render ended as its window
    // closed) is not this one's.
    _controller.discardPendingClose();
    CMTime frameDuration = CMTimeMake(7680, 256);
    if (_scene) {
        const CMTime fitted = fitEndTime(_startTime, _endTime, _scene,
                                         QVCacheManager::Instance()->getImageCacheSize(), getImageSize());
        if (_document) {
            _document->setIsProcessing(true);
            _document->resetAnticipateROI();
        }
        auto footage = std::make_shared<QVFootageScheduler>(_timeStrategy, this);
        auto clock = std::make_shared<QVEveryFramePlaybackClock>(_scene, _startTime, true);
        KWLockGuard<KWMutex> guard(_playbackMutex);
        _endTime = fitted;
        _footageScheduler = std::move(footage);
        _playbackClock = std::move(clock);
        frameDuration = _scene->getSettings().getFrameDuration();
    }
    if (_displays)
        _displays->surrenderCacheLocks();
    {
        KWLockGuard<KWMutex> guard(_dialogMutex);
        _globalStart = _clock();
        _lastDialogUpdate = -1.0;
    }
    _aborted.store(false);
    // The title names the project ("%@" in the string table).
    const std::string title = QVProgressTimeFormatter::fill(QVLocalizedUTF8("Ram Cache Progress Title"),
                                                            {_document ? _document->displayName() : std::string()});
    const std::string windowTitle = QVLocalizedUTF8("Ram Cache Progress Window Title");
    const std::string finished = QVLocalizedUTF8("Ram Cache Progress Finished");
    // The picture shows over the project's background; without a scene, over
    // an empty colour.
    const KWColor background = _scene ? _scene->getSettings().backgroundColor : KWColor();
    _controller.prepareDialog(this, title, windowTitle, finished, _startTime, _endTime, frameDuration, background);
    startRamPreview();
    // The frame rate of the whole preview goes to the performance report.
    RBPMRSimpleTimer report{};
    const bool reporting = RBPerformanceController::performanceMonitoringEnabled();
    if (reporting)
        RBPMRSimpleTimerStart(&report);
    const auto opened = std::chrono::steady_clock::now();
    const bool answer = _controller.runDialog();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    const double frames = _scene ? static_cast<double>(KW_CMTimeGetSampleNumber(
                                       _startTime, _endTime, _scene->getSettings().getFrameDuration())) + 1.0
                                 : 0.0;
    _lastFrameRate = seconds > 0.0 ? frames / seconds : 0.0;
    if (reporting) {
        const double elapsed = RBPMRSimpleTimerStopAndReportElapsedTime(&report, "General", "RAM Preview", "seconds", 1.0);
        if (elapsed > 0.0)
            RBPMRSimpleTimerStopAndReportElapsedTime(&report, "General", "RAM Preview", "FPS",
                                                     frames / (elapsed * elapsed));
    }
    if (_displays)
        _displays->reacquireCacheLocks();
    return answer;
}

void QVRamCacheManager::startRamPreview()
{
    KWLockGuard<KWMutex> guard(_playbackMutex);
    if (!_scene || !_playbackClock)
        return;
    _isRendering = true;
    _closeProgressWhenDone.store(true);
    _footageScheduler->start(CMTimeMake(_startTime.value, _startTime.timescale), _scene);
    _footageStarted = true;
    const int jobs = 2 * RSNBRenderQueue::getNumGPUs();
    for (int i = 0; i < jobs; ++i)
        scheduleNextBuilderJob();
}

void QVRamCacheManager::stopRamPreview()
{
    KWLockGuard<KWMutex> guard(_playbackMutex);
    if (_footageScheduler && _footageStarted)
        _footageScheduler->stop(_scene);
    _footageStarted = false;
    _isRendering = false;
}

bool QVRamCacheManager::isCurrentPreview(void* tag)
{
    KWLockGuard<KWMutex> guard(_playbackMutex);
    return tag == previewTag();
}

bool QVRamCacheManager::isRendering()
{
    KWLockGuard<KWMutex> guard(_playbackMutex);
    return _isRendering;
}

bool QVRamCacheManager::ramCacheDone(const CMTime& time) const { return CMTimeCompare(time, _endTime) >= 0; }

void QVRamCacheManager::scheduleNextBuilderJob()
{
    if (!_isRendering || !_playbackClock)
        return;
    const CMTime t = _playbackClock->nextFrameToRender(nullptr);
    if (CMTimeCompare(t, _endTime) > 0) {
        _isRendering = false;
        cleanupRender();
        return;
    }
    QVRenderParams params;
    getRenderRequestRenderParams(&params, (*_timeStrategy)(t));
    _footageScheduler->schedule(t);
    // The key of the request as made (the image type is not part of it);
    // a texture request renders a bitmap in the texture's row order.
    const KWHash128 key = QVGetRAMCacheKey(params, _scene);
    if (params.getImageType() != KWImageAttributes::kImageTypeBitmap) {
        params.setImageType(KWImageAttributes::kImageTypeBitmap);
        params.setFlipVertically(!params.getFlipVertically());
    }
    const unsigned tag = _scene->getRenderManager() ? _scene->getRenderManager()->getJobTag() : 0;
    NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(params, _scene, t, QVNBBuilderJob::kDontCare, tag, key, false,
                                                 KWPtr<QVRenderClient>(this)));
    // The answer names its preview.
    job->userData = previewTag();
    _sink.enqueueRenderJob(job.get());
}

void QVRamCacheManager::cleanupRender()
{
    _controller.updateRenderDone();
    if (_closeProgressWhenDone.exchange(false))
        _controller.closeDialog();
}

void QVRamCacheManager::renderFailed(const CMTime& time)
{
    _failed.store(true);
    // Each finished frame marked itself in the time bars; the frames from
    // the start to the failed one are not all rendered (several render at
    // once), and the failed one is not cached at all.
    _controller.updateRenderFailed(time);
    if (_closeProgressWhenDone.exchange(false))
        _controller.closeDialog();
}

void QVRamCacheManager::abortRender()
{
    _aborted.store(true);
    if (_scene && _scene->getRenderManager())
        _scene->getRenderManager()->abort(true);
    stopRamPreview();
}

void QVRamCacheManager::renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result)
{
    if (!result || !*result)
        return;
    const QVRenderResult& r = **result;
    auto bitmap = std::dynamic_pointer_cast<KWBitmap>(r.image);
    const KWNSRef lock = QVCacheManager::Instance()->addImage(bitmap, r.cacheKey, 200, r.time);
    // A frame of an earlier preview stays in the image cache (the time bars'
    // polling finds it) and goes no further: the dialog, the time bars, the
    // footage scheduler and the scheduling are the current preview's.
    void* const tag = r.userData;
    CMTime endTime;
    bool marks = false;
    FrameCached frameCached;
    {
        KWLockGuard<KWMutex> guard(_playbackMutex);
        if (tag != previewTag())
            return;
        endTime = _endTime;
        marks = _displays && _scene;
        frameCached = _frameCached;
        // Under the mutex: the display manager may go on the main thread.
        if (_displays)
            _displays->addBitmapLock(r.time, r.cacheKey, lock);
    }
    if (frameCached)
        frameCached(r.time, r.cacheKey, lock);
    // The dialog at most every tenth of a second, the time bars for every
    // frame; both on the main thread.
    bool updateDialog = false;
    {
        KWLockGuard<KWMutex> guard(_dialogMutex);
        const double now = _clock();
        // The last frame always: it stays as the dialog's picture.
        if (_lastDialogUpdate < 0.0 || now - _lastDialogUpdate > kDialogInterval ||
            CMTimeCompare(r.time, endTime) >= 0) {
            updateDialog = true;
            _lastDialogUpdate = now;
        }
    }
    KWPtr<QVRamCacheManager> self(this);
    const CMTime time = r.time;
    if (updateDialog) {
        auto completion = std::make_shared<QVRamCacheRenderCompletion>();
        completion->setRamCacheManager(self);
        completion->setImage(bitmap);
        completion->setTime(time);
        completion->setRenderTime(0);
        ramOnMainThread([completion, tag] {
            if (KWPtr<QVRamCacheManager> manager = completion->getRamCacheManager())
                if (manager->isCurrentPreview(tag))
                    manager->updateProgressDialog(completion);
            completion->setRamCacheManager(KWPtr<QVRamCacheManager>());
        });
    }
    if (marks) {
        // This frame alone: the end is the start of the last cached frame.
        ramOnMainThread([self, time, tag] {
            if (self->isCurrentPreview(tag))
                self->updateCacheDisplayManager(time);
        });
    }
    KWLockGuard<KWMutex> guard(_playbackMutex);
    // A preview that started meanwhile schedules its own frames.
    if (tag != previewTag())
        return;
    if (_footageScheduler)
        _footageScheduler->unschedule(r.time);
    scheduleNextBuilderJob();
    if (_document)
        _document->setIsProcessing(false);
}

void QVRamCacheManager::updateCacheDisplayManager(const CMTime& time)
{
    // This frame alone: the end is the start of the last cached frame.
    if (_displays)
        _displays->addCachedStart(time, time);
}

void QVRamCacheManager::updateProgressDialog(const std::shared_ptr<QVRamCacheRenderCompletion>& completion)
{
    if (!completion)
        return;
    // The picture also when the dialog has closed already: frames found in
    // the image cache can all be done before the dialog's loop handles the
    // first one, and the last frame stays as its picture.
    _controller.updatePreview(completion->getImage());
    if (!_controller.isOpen())
        return;
    // A frame's news that arrives after the end leaves the finished or
    // failed texts standing.
    if (!isRendering())
        return;
    double elapsed = 0.0;
    {
        KWLockGuard<KWMutex> guard(_dialogMutex);
        elapsed = _clock() - _globalStart;
    }
    _controller.updateVideoInfo(completion->getTime(), completion->getRenderTime(), elapsed);
}

void QVRamCacheManager::renderNodeCancelled(const CMTime* time, void* userData)
{
    // A frame that fails while the preview runs ends it: its successor is
    // never scheduled, so waiting on would never finish.
    bool report = false;
    {
        KWLockGuard<KWMutex> guard(_playbackMutex);
        // An earlier preview's job (its render manager's abort cancelling
        // it late) fails nothing of this one.
        if (_isRendering && !_aborted.load() && userData == previewTag()) {
            _isRendering = false;
            report = true;
        }
    }
    if (report && time)
        renderFailed(*time);
}

bool QVRamCacheManager::getRenderRequestRenderParams(QVRenderParams* params, CMTime time)
{
    if (!params)
        return false;
    const bool filled = _filler && _filler(params, time);
    QVFixRenderParamsForRAMCache(*params);
    return filled;
}
