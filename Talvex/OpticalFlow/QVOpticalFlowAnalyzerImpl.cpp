/*
 * Keeps a queue of analysis jobs, each with a private copy of its clip, and drives them through a
 * loop of asynchronous steps. postNextRequest() takes the first active job and posts either a
 * frame render or an estimation step; frameCompleted() and estimateMotion() end that step and post
 * the next, until no active job has a field missing from its cache file. Jobs are guarded by the
 * recursive _jobLock and recorded errors by _errorLock, taken in that order. Errors are collected
 * per clip and shown later on the main thread.
 */
#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzerImpl.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/OpticalFlow/QVNBMotionEstimateJob.h>
#include <Talvex/OpticalFlow/QVOpticalFlowFrameSets.h>
#include <Talvex/OpticalFlow/QVOpticalFlowJobPredicates.h>
#include <Talvex/OpticalFlow/QVOpticalFlowNaming.h>
#include <Talvex/OpticalFlow/QVOpticalFlowRenderClient.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <footloom/FLClip.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMutex.h>
#include <nimbrel/core/NBRef.h>
#include <paramlink/QVChannelBase.h>
#include <pictora/RSNBRenderQueue.h>
#include <reelbase/RBPMR.h>
#include <runtime/Interaction.h>
#include <runtime/MainLoop.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using QVOpticalFlow::Private::AnalyzerImpl;
using QVOpticalFlow::Private::JobImpl;
using UIntSet = Chronalg::IntervalSet<std::uint32_t>;

namespace {

// A function-local static, so hooks can be installed before any analyzer exists; the constructor
// then finds them here.
QVOpticalFlow::ProgressControllerHooks& progressControllerHooks()
{
    static QVOpticalFlow::ProgressControllerHooks hooks;
    return hooks;
}

// Returns the pointer by reference so that instance() can fill it in. Callers hold AnalyzerLock
// while they read or write it.
AnalyzerImpl*& getAnalyzerInstance()
{
    static AnalyzerImpl* sAnalyzerInstance = nullptr;
    return sAnalyzerInstance;
}

/// The error a failing cache-file operation records: disk full for 11,
/// an input or output error otherwise.
QVOpticalFlow::ErrorCode errorForCacheCode(int code)
{
    return code == QVOpticalFlow::CacheFile::kDiskFull ? QVOpticalFlow::kErrorDiskFull : QVOpticalFlow::kErrorIO;
}

/// A rendered frame as the estimator takes it: 8-bit RGBA, rows packed.
std::shared_ptr<KWBitmap> packedRGBA(const KWBitmap& source)
{
    // Source and result may pad their rows differently, so each row start is computed from that
    // bitmap's own bytes per row instead of copying one block.
    const int w = source.getWidth(), h = source.getHeight();
    auto out = std::make_shared<KWBitmap>(w, h, KWPixelFormat::kRGBA8, source.getColorSpace(), true);
    const KWPixelFormat::ChannelOrder order = source.getChannelOrder();
    if (order != KWPixelFormat::kARGB8 && order != KWPixelFormat::kRGBA8) {
        // A deeper or otherwise laid out frame (one the image cache kept,
        // say) is converted, not read as four bytes a pixel.
        copyWithColorSpaceConversion(source, *out);
        return out;
    }
    const bool argb = order == KWPixelFormat::kARGB8;
    for (int y = 0; y < h; ++y) {
        const unsigned char* in = static_cast<const unsigned char*>(source.getData()) +
                                  std::size_t(y) * source.getBytesPerRow();
        unsigned char* row = static_cast<unsigned char*>(out->getData()) + std::size_t(y) * out->getBytesPerRow();
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = in + 4 * x;
            unsigned char* q = row + 4 * x;
            if (argb) {
                // The alpha byte moves from the front to the back: the ARGB bytes 255, 10, 20, 30
                // become 10, 20, 30, 255.
                q[0] = p[1];
                q[1] = p[2];
                q[2] = p[3];
                q[3] = p[0];
            } else {
                std::memcpy(q, p, 4);
            }
        }
    }
    return out;
}

/// The image elements of a document's scene.
std::vector<QVImageElement*> imageElementsOf(QVDocument* document)
{
    // A null document, or one without a scene, gives an empty list, so callers can loop over the
    // result without a check.
    std::vector<QVImageElement*> elements;
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return elements;
    for (auto it = scene->begin_t<QVImageElement>(); it != scene->end_t<QVImageElement>(); ++it)
        if (*it)
            elements.push_back(*it);
    return elements;
}

std::string replacePlaceholder(std::string text, const std::string& value)
{
    // Just the first placeholder is replaced, so a file name that itself contains "%@" is not
    // expanded again. "Cannot read %@." with "Beach.mov" becomes "Cannot read Beach.mov."; a text
    // without a placeholder comes back unchanged.
    if (const std::size_t at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

} // namespace

// --- Instance ------------------------------------------------------------------------------------

AnalyzerImpl::AnalyzerImpl(MotionEstimator::EstimatorFactory factory)
    : _document(std::make_unique<QVDocument>(false)),
      _estimator(factory ? std::make_unique<MotionEstimator>(std::move(factory)) : std::make_unique<MotionEstimator>())
{
    // The private scene holds the clip copies the loop renders. It needs a render manager, because
    // postRenderRequest() and stopLoopAndWait() use that manager's job tag to mark and to find the
    // loop's renders.
    _scene = _document->getScene();
    if (_scene && !_scene->getRenderManager())
        _scene->setRenderManager(new QVRenderManager(_scene));
    // Until the application gives its open documents: every document with
    // a scene, but this one.
    QVDocument* own = _document.get();
    // The scene list is walked under its iteration lock. The analyzer's own document is left out,
    // or its clip copies would count as clips in use, and a document that appears with several
    // scenes is listed once.
    _documentLister = [own] {
        std::vector<QVDocument*> documents;
        QVSceneList* scenes = QVSceneList::instance();
        std::lock_guard<KWMutex> lock(scenes->getIterationMutex());
        for (QVScene* scene : *scenes)
            if (QVDocument* document = scene ? scene->getDocument() : nullptr; document && document != own)
                if (std::find(documents.begin(), documents.end(), document) == documents.end())
                    documents.push_back(document);
        return documents;
    };
    const QVOpticalFlow::ProgressControllerHooks& hooks = progressControllerHooks();
    if (hooks.make) {
        // The tickle hook is stored only with a controller, as tickleProgress() hands that
        // controller to it.
        _progressController = hooks.make(*this);
        if (_progressController)
            _progressTickle = hooks.tickle;
    }
}

void AnalyzerImpl::setProgressControllerHooks(ProgressControllerHooks hooks)
{
    progressControllerHooks() = std::move(hooks);
    // The process's analyzer, when it came first, gets its window too.
    std::lock_guard<KWMutex> lock(AnalyzerLock::object());
    AnalyzerImpl* instance = getAnalyzerInstance();
    const ProgressControllerHooks& installed = progressControllerHooks();
    // A controller that exists is kept, so installing hooks again does not replace a window that
    // is already there.
    if (instance && !instance->_progressController && installed.make) {
        instance->_progressController = installed.make(*instance);
        if (instance->_progressController)
            instance->_progressTickle = installed.tickle;
    }
}

AnalyzerImpl::~AnalyzerImpl()
{
    // Comes before the lock: the steps being waited for take _jobLock themselves, so waiting with
    // it held would deadlock.
    stopLoopAndWait();
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    while (!_jobs.empty())
        eraseJob(*_jobs.front());
    // A restart still waiting on the main loop captured this object and would run on a destroyed
    // analyzer.
    if (rt::MainLoop* loop = rt::MainLoop::main(); loop && _restartID != 0)
        loop->cancelPerform(_restartID);
    // Locked only after the jobs are gone, since eraseJob() takes this non-recursive lock itself
    // and may still add an error. The clip copies left in the map have no job any more and are
    // deleted here.
    std::lock_guard<std::mutex> errors(_errorLock);
    for (auto& [footage, code] : _errors)
        removeFootageFromScene(footage);
    _errors.clear();
}

AnalyzerImpl& AnalyzerImpl::instance()
{
    std::lock_guard<KWMutex> lock(AnalyzerLock::object());
    AnalyzerImpl*& instance = getAnalyzerInstance();
    if (!instance)
        instance = new AnalyzerImpl();
    return *instance;
}

void AnalyzerImpl::setInstanceEstimatorFactory(MotionEstimator::EstimatorFactory factory)
{
    AnalyzerImpl& analyzer = instance();
    // The old estimator may be in use by a running step, which works on it without _jobLock, so
    // the loop has to be at rest before it is replaced.
    analyzer.stopLoopAndWait();
    std::lock_guard<std::recursive_mutex> lock(analyzer._jobLock);
    analyzer._estimator = factory ? std::make_unique<MotionEstimator>(std::move(factory))
                                  : std::make_unique<MotionEstimator>();
    // Nothing is prepared on the new one yet.
    analyzer._currentFirstFrame = kNone;
}

bool AnalyzerImpl::hasInstance()
{
    std::lock_guard<KWMutex> lock(AnalyzerLock::object());
    return getAnalyzerInstance() != nullptr;
}

void AnalyzerImpl::stopLoopAndWait()
{
    // Callers must not hold _jobLock, which the awaited steps need in order to end. While the flag
    // is set, postNextRequest() posts nothing and scheduleRestart() sets no timer, so the
    // cancelled steps cannot revive the loop. The flag is cleared at the end, which lets later
    // calls start the loop again.
    _stopping.store(true);
    // Renders are found by the scene's job tag, estimation steps by their queue; the loop
    // alternates between the two, so both are cancelled before either is waited for.
    const std::uint32_t tag = _scene && _scene->getRenderManager() ? _scene->getRenderManager()->getJobTag() : 0;
    // Twice: a step that ends while the first round waits may still have
    // posted one more request before it saw the stop.
    for (int round = 0; round < 2; ++round) {
        RSNBRenderQueue::CancelRenderJobsWithTag(tag, true);
        RSNBRenderQueue::CancelUserJobs(RSNBRenderQueue::_opticalFlowQueueID, true);
        RSNBRenderQueue::WaitForRenderJobsWithTag(tag);
        RSNBRenderQueue::WaitForUserJobs(RSNBRenderQueue::_opticalFlowQueueID);
    }
    setIsAnalyzing(false);
    _stopping.store(false);
}

// --- Lookups -------------------------------------------------------------------------------------

JobImpl* AnalyzerImpl::findJob(JobID id)
{
    // The find methods return a plain pointer into _jobs, or null. It is good only while the
    // caller holds _jobLock and until the job is erased, so code that may erase jobs in between
    // keeps the identifier and looks the job up again.
    auto it = std::find_if(_jobs.begin(), _jobs.end(), JobIDPred(id));
    return it == _jobs.end() ? nullptr : it->get();
}

JobImpl* AnalyzerImpl::findJob(const QVFootage* footage)
{
    auto it = std::find_if(_jobs.begin(), _jobs.end(), FootageMatchesPred(footage));
    return it == _jobs.end() ? nullptr : it->get();
}

JobImpl* AnalyzerImpl::findJobForElement(QVImageElement* element)
{
    auto it = std::find_if(_jobs.begin(), _jobs.end(), ElementMatchesPred(element));
    return it == _jobs.end() ? nullptr : it->get();
}

JobImpl* AnalyzerImpl::findActiveJob()
{
    auto it = std::find_if(_jobs.begin(), _jobs.end(), ActiveJobPred);
    return it == _jobs.end() ? nullptr : it->get();
}

JobImpl* AnalyzerImpl::findCanceledJob()
{
    auto it = std::find_if(_jobs.begin(), _jobs.end(), CanceledJobPred);
    return it == _jobs.end() ? nullptr : it->get();
}

QVOpticalFlow::JobID AnalyzerImpl::findJobContainingImageElement(QVImageElement* element)
{
    // Zero is the answer for an element without a job.
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    JobImpl* job = findJobForElement(element);
    return job ? job->identifier : JobID(0);
}

std::vector<QVOpticalFlow::JobID> AnalyzerImpl::getJobOrder()
{
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    std::vector<JobID> order;
    for (const auto& job : _jobs)
        order.push_back(job->identifier);
    return order;
}

std::vector<std::uint32_t> AnalyzerImpl::getJobStates()
{
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    std::vector<std::uint32_t> states;
    for (const auto& job : _jobs)
        states.push_back(job->state);
    return states;
}

// --- Progress ------------------------------------------------------------------------------------

void AnalyzerImpl::setProgressListener(std::function<void()> listener)
{
    std::lock_guard<std::mutex> lock(_progressLock);
    _progressListener = std::move(listener);
}

void AnalyzerImpl::tickleProgress()
{
    // The listener is copied under the lock and called outside it, so it may itself call
    // setProgressListener() without blocking on the non-recursive _progressLock. Many callers hold
    // _jobLock here; being recursive, it lets the listener ask for job data on the same thread.
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> lock(_progressLock);
        listener = _progressListener;
    }
    if (listener)
        listener();
    if (_progressTickle && _progressController)
        _progressTickle(*_progressController);
}

void AnalyzerImpl::setTracing(bool on)
{
    std::lock_guard<std::mutex> lock(_traceLock);
    _tracing = on;
    // Switching in either direction drops the steps collected so far, so a new trace starts empty.
    _trace.clear();
}

std::vector<std::string> AnalyzerImpl::takeTrace()
{
    std::lock_guard<std::mutex> lock(_traceLock);
    std::vector<std::string> steps;
    steps.swap(_trace);
    return steps;
}

void AnalyzerImpl::trace(std::string step)
{
    std::lock_guard<std::mutex> lock(_traceLock);
    if (_tracing)
        _trace.push_back(std::move(step));
}

// --- Jobs ----------------------------------------------------------------------------------------

QVFootage* AnalyzerImpl::addNewFootageToScene(QVFootage& footage)
{
    if (!_scene)
        return nullptr;
    // The job works on its own copy, so it does not depend on how long the element's footage
    // lives. The copy belongs to the job or error entry that refers to it, and
    // removeFootageFromScene() deletes it.
    auto* copy = new QVFootage(footage, 0);
    // A copy that came without its clip gets the source's clip, as the file name, the size and the
    // rendering all depend on it.
    if (!copy->getClip() && footage.getClip())
        copy->setClipMinimal(footage.getClip());
    copy->setCachingHint(false);
    // A fresh ID keeps the copy's root channel apart from that of the footage it was copied from.
    if (QVChannelBase* root = copy->getRootChannel())
        root->setID(QVChannelBase::nextID());
    // A change of the scene aborts its renders: the loop's render in flight
    // is then asked again.
    _sceneChanged.store(true);
    _scene->addRootNode(copy);
    // The small addend keeps a length just under a whole number from losing a frame: 99.99999999
    // counts as 100 frames, while 99.5 counts as 99. Anything shorter than one frame is taken as
    // one, so the time extent is not empty.
    const double frames = std::max(1.0, std::floor(copy->getMaximumDuration() + 1e-7));
    const CMTime frame = copy->getFrameDuration();
    if (auto* root = dynamic_cast<QVChannelObjectRoot*>(copy->getRootChannel()))
        root->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMultiplyByFloat64(frame, frames)));
    return copy;
}

void AnalyzerImpl::removeFootageFromScene(QVFootage* footage)
{
    if (!footage)
        return;
    // Set before the node goes, so that a render cancelled by the removal already finds the flag
    // in frameCanceled() and the loop goes on at once instead of after the delay.
    _sceneChanged.store(true);
    if (_scene)
        _scene->removeRootNode(footage);
    delete footage;
}

void AnalyzerImpl::markJobAsError(JobImpl& job)
{
    job.state = JobImpl::kError;
    tickleProgress();
}

void AnalyzerImpl::markJobCancelled(JobImpl& job)
{
    // While the loop runs, a step may be using the job's clip, so the job is only marked and the
    // next postNextRequest() sweeps it out. With the loop idle it is erased at once, and the
    // caller's reference is dead when this returns.
    if (isAnalyzing())
        job.state = JobImpl::kCancelled;
    else
        eraseJob(job);
    tickleProgress();
}

void AnalyzerImpl::eraseJob(JobImpl& job)
{
    // The state is set first, then the file is flushed while the job is still listed. That order
    // matters: a flush error has to be in _errors before the map is asked below whether the clip
    // must outlive the job.
    job.state = JobImpl::kCancelled;
    // The table reaches the disk here at the latest: a failing flush is
    // recorded like a failing write (else every field would be lost).
    if (job.cacheFile.isOpen())
        if (const int code = job.cacheFile.flush(); code != 0)
            addOpticalFlowError(job.footage, errorForCacheCode(code));
    job.cacheFile.reset();
    QVFootage* footage = job.footage;
    bool keptForErrors = false;
    {
        std::lock_guard<std::mutex> lock(_errorLock);
        keptForErrors = _errors.count(footage) != 0;
    }
    auto it = std::find_if(_jobs.begin(), _jobs.end(), [&job](const auto& j) { return j.get() == &job; });
    std::unique_ptr<JobImpl> owned;
    if (it != _jobs.end()) {
        // The job is moved out of the list but kept alive to the end of the method, because the
        // job parameter refers to it.
        owned = std::move(*it);
        _jobs.erase(it);
    }
    // A clip with a recorded error stays until the alerts have shown it.
    if (!keptForErrors)
        removeFootageFromScene(footage);
}

void AnalyzerImpl::eraseCancelledJobs()
{
    // Searches from the front again after each erase, since erasing invalidates the position in
    // the list.
    while (JobImpl* job = findCanceledJob())
        eraseJob(*job);
}

// Opens the job's cache file for writing and then builds its frame set, in that order. On failure
// it records the error, puts the job in the error state and returns false, leaving the frame set
// as it was.
bool AnalyzerImpl::openCacheFileForJob(JobImpl& job, bool readPresentFields)
{
    QVFootage* footage = job.footage;
    const std::shared_ptr<FLClip>& clip = footage->getClip();
    CacheFileInfo info;
    info.sourceWidth = clip ? clip->getWidth() : 0;
    info.sourceHeight = clip ? clip->getHeight() : 0;
    const std::uint64_t frames = footage->getFrames();
    // One field fewer than frames: 100 frames give 99 fields, one frame gives none. The test for
    // zero keeps the unsigned subtraction from wrapping, and the cap keeps the value within 32
    // bits.
    info.totalFields = frames > 0 ? std::uint32_t(std::min<std::uint64_t>(frames - 1, 0xfffffffeu)) : 0;
    info.fieldMode = footage->getFieldDominance(kCMTimeZero) != 0 ? 1 : 0;
    const KWURL url = GetMotionVectorFileForClip(*footage);
    const int code = CacheFile::openForWriting(url, info, job.cacheFile);
    if (code != 0) {
        addOpticalFlowError(footage, errorForCacheCode(code));
        markJobAsError(job);
        tickleProgress();
        return false;
    }
    // Read only for a new job or one resumed after an error. These fields were there before the
    // job began, and getJobStatus() leaves them out of the total; reading them again during a job
    // would take its own work out of the progress.
    if (readPresentFields)
        job.cacheFile.getVectorFieldSet(job.initialFieldSet);
    buildFrameSetForJob(job);
    return true;
}

void AnalyzerImpl::startLoopIfIdle()
{
    // At most one step is under way at a time. A running loop needs no push, because it asks for
    // the next request when its step ends.
    if (!isAnalyzing())
        postNextRequest();
}

void AnalyzerImpl::removeImageElementFromJob(JobImpl& job, QVImageElement* element)
{
    job.elements.erase(element);
    // With elements left, the frame set is rebuilt, since the remaining ones may need fewer
    // frames. A job without elements has no one to serve and is cancelled, which may erase it, so
    // the job is not used after this.
    if (!job.elements.empty()) {
        buildFrameSetForJob(job);
        startLoopIfIdle();
    } else {
        markJobCancelled(job);
    }
    tickleProgress();
}

void AnalyzerImpl::analyze(QVImageElement* element)
{
    if (!element)
        return;
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    QVFootage* footage = element->getFootage();
    // An element without a clip, or one that cannot be fully retimed, also leaves the job it may
    // have had.
    if (!footage || !footage->getClip() || !QVRetimingUtil::CanRetimeFull(element)) {
        cancel(element);
        return;
    }
    JobImpl* job = findJobForElement(element);
    bool isNew = false;
    if (!job) {
        QVFootage* copy = addNewFootageToScene(*footage);
        if (!copy)
            return;
        auto created = std::make_unique<JobImpl>();
        created->footage = copy;
        job = created.get();
        _jobs.push_back(std::move(created));
        isNew = true;
    } else if (job->state == JobImpl::kError) {
        // A job in error starts over with just this element; the others come back when they are
        // analysed again. A paused job is not touched here and stays paused.
        job->elements.clear();
        job->state = JobImpl::kActive;
    }
    job->elements.insert(element);
    const JobID id = job->identifier;
    // Another job that still holds the element lets it go.
    for (;;) {
        auto other = std::find_if(_jobs.begin(), _jobs.end(), ContainingPred(element, id));
        if (other == _jobs.end())
            break;
        removeImageElementFromJob(**other, element);
    }
    // Letting go of the element can start the loop, which erases cancelled jobs, so the pointer
    // from above may be dead and the job is looked up again by its identifier.
    job = findJob(id);
    if (!job || !openCacheFileForJob(*job, isNew))
        return;
    // The element reads what the job writes through the same file.
    element->setOpticalFlowCacheFile(std::make_shared<CacheFile>(job->cacheFile));
    // An empty frame set means there is nothing to estimate, so the job ends here; the element has
    // already been given the file and can use what is in it.
    if (job->frameSet.isEmpty()) {
        markJobCancelled(*job);
    } else {
        startLoopIfIdle();
        tickleProgress();
    }
}

void AnalyzerImpl::cancel(QVImageElement* element)
{
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    if (JobImpl* job = findJobForElement(element))
        removeImageElementFromJob(*job, element);
}

void AnalyzerImpl::setElementsSampling(JobImpl& job, int sampling)
{
    for (QVImageElement* element : job.elements) {
        element->setRetimeSamplingValue(sampling);
        if (QVScene* scene = element->getScene())
            if (QVDocument* document = scene->getDocument())
                document->postNotification(12);
    }
}

void AnalyzerImpl::cancel(JobID id)
{
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    JobImpl* job = findJob(id);
    if (!job)
        return;
    // Done first, because markJobCancelled() may erase the job and with it the list of elements.
    setElementsSampling(*job, 1);
    markJobCancelled(*job);
    tickleProgress();
}

void AnalyzerImpl::pause(JobID id)
{
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    JobImpl* job = findJob(id);
    if (!job || job->state == JobImpl::kPaused)
        return;
    // Only the state changes. An estimation step under way still writes its fields, a frame that
    // arrives from a render is dropped, and the next request goes to another active job.
    job->state = JobImpl::kPaused;
    tickleProgress();
}

void AnalyzerImpl::resume(JobID id)
{
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    JobImpl* job = findJob(id);
    if (!job)
        return;
    if (job->state == JobImpl::kPaused) {
        job->state = JobImpl::kActive;
    } else if (job->state == JobImpl::kError) {
        // A job whose file could not be opened tries again here. If that fails too,
        // openCacheFileForJob() has recorded the error and the job stays in the error state.
        if (!job->cacheFile.isOpen() && !openCacheFileForJob(*job, true))
            return;
        setElementsSampling(*job, 3);
        if (job->frameSet.isEmpty()) {
            markJobCancelled(*job);
            return;
        }
        job->state = JobImpl::kActive;
    } else {
        // A job that is neither paused nor in error has nothing to resume.
        return;
    }
    startLoopIfIdle();
    tickleProgress();
}

void AnalyzerImpl::getJobStatus(std::vector<Job>& jobs)
{
    jobs.clear();
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    bool firstActive = true;
    for (const auto& job : _jobs) {
        if (job->state == JobImpl::kCancelled)
            continue;
        std::int32_t state = Job::kWaiting;
        if (job->state == JobImpl::kPaused)
            state = Job::kPaused;
        else if (job->state == JobImpl::kError)
            state = Job::kError;
        else if (firstActive) {
            // The loop works on the first active job, so only that one is shown as running and
            // later active jobs as waiting. A paused or failed job ahead of it does not take that
            // place.
            state = Job::kRunning;
            firstActive = false;
        }
        UIntSet total = job->neededFieldSet;
        // The total is what this job itself has to do. With fields 0 to 9 needed and 0 to 3 in the
        // file at the start, the total is 6; once fields 4 and 5 are written, 2 are completed.
        // Written fields that are no longer needed are not counted.
        UIntSet::doDifference(total.getIntervals(), job->initialFieldSet.getIntervals(), total.getIntervals());
        UIntSet completed = job->writtenFieldSet;
        UIntSet::doIntersection(completed.getIntervals(), job->neededFieldSet.getIntervals(),
                                completed.getIntervals());
        const double remaining = job->timer.estimateTimeRemaining(total, completed);
        jobs.emplace_back(job->identifier, state, std::uint32_t(count(total)), std::uint32_t(count(completed)),
                          remaining, job->footage ? job->footage->getShortFilename() : KWString());
    }
}

void AnalyzerImpl::reorderJob(JobID id, std::uint32_t row)
{
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    // The row is an insertion point in the list as it stood before the move, counted over the jobs
    // not cancelled. With A, B, C, moving A to row 2 puts it before C and gives B, A, C; row 3
    // matches no job and puts A last.
    auto found = std::find_if(_jobs.begin(), _jobs.end(), [id](const auto& job) { return job->identifier == id; });
    if (found == _jobs.end())
        return;
    JobImpl* moved = found->get();
    std::vector<JobImpl*> order;
    bool placed = false;
    std::uint32_t passed = 0;
    for (const auto& job : _jobs) {
        if (!placed && passed == row) {
            order.push_back(moved);
            placed = true;
        }
        if (job.get() != moved)
            order.push_back(job.get());
        if (job->state != JobImpl::kCancelled)
            ++passed;
    }
    if (!placed)
        order.push_back(moved);
    JobList list;
    for (JobImpl* job : order) {
        // The list owns its jobs through unique pointers, so each one is moved into the new list;
        // the emptied entries no longer match the search.
        auto it = std::find_if(_jobs.begin(), _jobs.end(), [job](const auto& j) { return j.get() == job; });
        list.push_back(std::move(*it));
    }
    _jobs = std::move(list);
    tickleProgress();
}

void AnalyzerImpl::shutDown()
{
    // No step may still use a job's clip or file once the jobs go.
    stopLoopAndWait();
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    while (!_jobs.empty())
        eraseJob(*_jobs.front());
    // The request holds a cache file handle and a pointer to a deleted clip, so it is reset
    // together with the loop's position.
    _request = AnalysisRequest();
    _nextFrame = kNone;
    _currentJob = JobID(0);
    _currentFirstFrame = kNone;
    tickleProgress();
}

// --- The loop ------------------------------------------------------------------------------------

void AnalyzerImpl::postNextRequest()
{
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    // Set before the request is chosen, so that a job cancelled meanwhile is only marked, and
    // startLoopIfIdle() does not post a second step.
    setIsAnalyzing(true);
    if (_stopping.load()) {
        setIsAnalyzing(false);
        return;
    }
    getNextRequest();
    // Comes after the choice, because getNextRequest() marks finished jobs as cancelled. The
    // chosen job is active, so it is not among those erased here.
    eraseCancelledJobs();
    // No clip means no active job has work left, and the loop goes idle. Otherwise kNone says the
    // estimator holds every frame it needs, so it can estimate without another render.
    if (!_request.footage)
        setIsAnalyzing(false);
    else if (_nextFrame == kNone)
        postEstimationRequest();
    else
        postRenderRequest();
}

bool AnalyzerImpl::firstFrameChanged(JobImpl& job) const
{
    // If the needed frames began at 10 and now begin at 0, the estimator was set up for a sequence
    // that starts too late and has to be prepared again.
    const std::uint32_t first = job.frameSet.isEmpty() ? kNone : job.frameSet.getIntervals().front().begin;
    return first != _currentFirstFrame;
}

void AnalyzerImpl::prepareEstimator(JobImpl& job)
{
    if (RBPMR::isEnabled())
        RBPMRSimpleTimerStart(&job.performanceTimer);
    const std::uint32_t first = job.frameSet.isEmpty() ? 0 : job.frameSet.getIntervals().front().begin;
    // Intervals are half-open, so the last frame is one before the end: the interval from 10 to 50
    // gives 10 and 49.
    const std::uint32_t last = job.frameSet.isEmpty() ? 0 : job.frameSet.getIntervals().back().end - 1;
    const std::shared_ptr<FLClip>& clip = job.footage->getClip();
    CacheFileInfo info;
    job.cacheFile.getInfo(info);
    _estimator->initForNextSequence(first, last, clip ? clip->getWidth() : 0, clip ? clip->getHeight() : 0, 0,
                                    job.footage->getFieldDominance(kCMTimeZero), info.resolution);
    _currentFirstFrame = first;
    if (job.identifier != _currentJob) {
        // The timer of the job being left stops, so that time spent on another job does not spoil
        // its estimate. That job may be erased by now, hence the search.
        if (JobImpl* current = findJob(_currentJob))
            current->timer.stop();
        _currentJob = job.identifier;
    }
}

void AnalyzerImpl::getNextRequest()
{
    for (;;) {
        JobImpl* job = findActiveJob();
        if (!job)
            break;
        UIntSet fields;
        frameSetToVectorFieldSet(job->frameSet, fields);
        UIntSet present;
        job->cacheFile.getVectorFieldSet(present);
        // What counts is what the file lacks, not what the job remembers writing, so fields from
        // an earlier analysis are not computed again.
        UIntSet::doDifference(fields.getIntervals(), present.getIntervals(), fields.getIntervals());
        if (fields.isEmpty()) {
            if (RBPMR::isEnabled())
                RBPMRSimpleTimerStopAndReportFrameRate(&job->performanceTimer, 0, "General",
                                                       "Optical Flow: Estimate Motion", "seconds", "FPS",
                                                       double(job->footage ? job->footage->getFrames() : 0));
            // A finished job is marked as cancelled so that postNextRequest() sweeps it out, and
            // the search goes on with the next active job.
            job->state = JobImpl::kCancelled;
            tickleProgress();
            continue;
        }
        // The estimator is prepared before it is asked for its frames, so the held set below
        // belongs to this job's sequence.
        if (job->identifier != _currentJob || firstFrameChanged(*job))
            prepareEstimator(*job);
        job->timer.start();
        UIntSet frames;
        vectorFieldSetToFrameSet(fields, frames);
        UIntSet held;
        _estimator->getFrames(held);
        UIntSet::doDifference(frames.getIntervals(), held.getIntervals(), frames.getIntervals());
        _request.footage = job->footage;
        _request.jobID = job->identifier;
        _request.cacheFile = job->cacheFile;
        // If frames 4, 5 and 6 are needed and the estimator holds 4 and 5, frame 6 is rendered
        // next. Once all are held the value is kNone, which estimateMotion() takes as the sign to
        // flush.
        _nextFrame = frames.isEmpty() ? kNone : frames.getIntervals().front().begin;
        return;
    }
    if (JobImpl* current = findJob(_currentJob))
        current->timer.stop();
    // The empty clip tells postNextRequest() to stop, and dropping the handle lets go of the last
    // file.
    _request.footage = nullptr;
    _request.cacheFile.reset();
}

void AnalyzerImpl::fillRenderRequestParams(QVFootage& footage, std::uint32_t frame, QVRenderParams& params)
{
    const std::shared_ptr<FLClip>& clip = footage.getClip();
    const int W = clip ? int(clip->getWidth()) : 0;
    const int H = clip ? int(clip->getHeight()) : 0;
    // Frame 48 at 1/24 of a second per frame is rendered at 2 seconds.
    const CMTime time = CMTimeMultiply(footage.getFrameDuration(), std::int32_t(frame));
    const std::uint32_t depth = footage.getComponentDepth();

    params.setImageType(KWImageAttributes::kImageTypeBitmap);
    params.setWidth(W);
    params.setHeight(H);
    params.setDepth(depth ? int(depth) : 8);
    params.setNumChannels(4);
    params.setImagePixelFormat(KWPixelFormat::kARGB8);
    params.state.time = time;
    const double aspect = footage.getPixelAspectRatio();
    params.state.setPixelAspectRatio(aspect);
    // The parameter is passed by address, so the value is static and outlives this method.
    static std::int32_t sNoFieldOrderOverride = 0;
    if (params.getSharedInfo())
        params.setParameter(QVFootage::kFieldOrderOverride, &sNoFieldOrderOverride);
    params.setOutputColorSpace(KWColorSpaceCache::rec709());
    params.setROI(KWRect<int>(0, 0, W, H));

    // The clip's pixels one for one: the footage as shown (its bounds
    // widened by its pixel aspect ratio) fills the frame.
    KWRect<double> bounds(0, 0, -1, -1);
    footage.getBounds(&bounds, params.state);
    if (std::isfinite(aspect) && aspect > 0.0) {
        bounds.x *= aspect;
        bounds.width *= aspect;
    }
    if (bounds.width > 0.0 && bounds.height > 0.0 && W > 0 && H > 0) {
        // Maps x to (x - bounds.x) * W / bounds.width, and y likewise. For a clip 720 wide with an
        // aspect ratio of 0.9 and bounds from -360 to 360, the shown bounds run from -324 to 324,
        // and the transform takes -324 to 0 and 324 to 720. Empty bounds or a missing clip leave
        // the transform unset, which also avoids a division by zero.
        KWMatrix44Tmpl<double> transform;
        transform(0, 0) = double(W) / bounds.width;
        transform(0, 3) = -bounds.x * double(W) / bounds.width;
        transform(1, 1) = double(H) / bounds.height;
        transform(1, 3) = -bounds.y * double(H) / bounds.height;
        params.setPixelTransform(transform);
    }
    params.clearHashes();
}

void AnalyzerImpl::postRenderRequest()
{
    QVFootage* footage = _request.footage;
    trace("render " + std::to_string(_nextFrame));
    const CMTime time = CMTimeMultiply(footage->getFrameDuration(), std::int32_t(_nextFrame));

    QVRenderParams params;
    fillRenderRequestParams(*footage, _nextFrame, params);
    params.setWorkingColorSpace(_scene->getWorkingColorSpace());
    params.setBlendingGamma(float(_scene->getBlendingGamma()));
    // The colour space and gamma were set after fillRenderRequestParams() cleared the hashes, so
    // they are cleared once more before the parameters are used.
    params.clearHashes();

    auto* builder = new QVNBBuilderJob(params, static_cast<QVRenderNode*>(footage), time, QVNBBuilderJob::kDontCare,
                                       _scene->getRenderManager()->getJobTag(),
                                       KWPtr<QVRenderClient>(new QVOpticalFlowRenderClient(this)));
    NBRef<QVNBBuilderJob> job(builder);
    builder->userData = this;
    builder->SetPriority(0);
    if (RSNBRenderQueue::EnqueueRenderJob(builder) != 0)
        setIsAnalyzing(false);
}

void AnalyzerImpl::postEstimationRequest()
{
    NBRef<QVNBMotionEstimateJob> job(new QVNBMotionEstimateJob(this));
    if (RSNBRenderQueue::EnqueueUserJob(job.get(), RSNBRenderQueue::_opticalFlowQueueID) != 0)
        setIsAnalyzing(false);
}

void AnalyzerImpl::frameCanceled()
{
    setIsAnalyzing(false);
    // A render stopped by the analyzer's own change of the scene is asked again at once. Any other
    // cancel waits for the delayed restart. The exchange uses the flag up, so one change excuses
    // one cancel.
    if (_sceneChanged.exchange(false) && !_stopping.load()) {
        std::lock_guard<std::recursive_mutex> lock(_jobLock);
        startLoopIfIdle();
        return;
    }
    scheduleRestart();
}

void AnalyzerImpl::scheduleRestart()
{
    if (_stopping.load())
        return;
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(_jobLock);
        if (!findActiveJob())
            return;
    }
    // Several cancels share one timer. The flag is raised only after the early returns above, as
    // it would otherwise stay set with no timer to clear it and block later restarts.
    if (_restartPending.exchange(true))
        return;
    _restartID = loop->performAfter(0.5, [this] {
        // Both are cleared before the loop starts, so a cancel of the new step can schedule the
        // next restart.
        _restartID = 0;
        _restartPending.store(false);
        std::lock_guard<std::recursive_mutex> lock(_jobLock);
        ++_restarts;
        // The jobs may have ended or been paused during the delay, and another call may have
        // started the loop.
        if (findActiveJob())
            startLoopIfIdle();
    });
}

void AnalyzerImpl::frameCompleted(const std::shared_ptr<KWImage>& image)
{
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    // The job is found by identifier, since it may have been cancelled or paused while its frame
    // was rendering; the frame is then dropped and the loop moves on.
    JobImpl* job = findJob(_request.jobID);
    if (!job || job->state != JobImpl::kActive) {
        postNextRequest();
        return;
    }
    auto bitmap = std::dynamic_pointer_cast<KWBitmap>(image);
    if (!bitmap) {
        // Nothing the estimator can take: an estimation error of the clip.
        addOpticalFlowError(job->footage, kErrorEstimation);
        markJobAsError(*job);
        postNextRequest();
        return;
    }
    // The frame goes in under the number it was asked for. _nextFrame keeps its value until the
    // next request is chosen, so the estimation step posted here does not flush.
    _estimator->addFrame(_nextFrame, packedRGBA(*bitmap));
    postEstimationRequest();
}

void AnalyzerImpl::writeResults(JobImpl& job, const std::vector<VectorFieldInfo>& results)
{
    for (const VectorFieldInfo& result : results) {
        // A result without vectors is treated as a failed write, so it stops the job with an error
        // instead of leaving a hole.
        int code = result.vectors ? _request.cacheFile.writeField(result.field, *result.vectors)
                                  : int(CacheFile::kWriteError);
        // Each field reaches the disk's table at once: a crash loses at most
        // the field being written.
        if (code == 0)
            code = _request.cacheFile.flush();
        if (code != 0) {
            addOpticalFlowError(job.footage, errorForCacheCode(code));
            markJobAsError(job);
            // The remaining results are dropped; their fields stay absent from the file and are
            // asked for again if the job is resumed.
            break;
        }
        // Reached only once the field is written and flushed, so the progress does not count
        // fields that failed.
        job.writtenFieldSet.insert(result.field);
    }
    if (results.size() == 1)
        job.timer.updateFor1Field(results[0].field);
    else if (results.size() >= 2)
        job.timer.updateFor2Fields(results[0].field, results[1].field);
    tickleProgress();
}

void AnalyzerImpl::estimateMotion(const QVProcessControl& control)
{
    bool flushed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(_jobLock);
        if (_nextFrame == kNone) {
            // No frame is left to render, so the estimator is flushed before the estimate below.
            _estimator->flush();
            flushed = true;
        }
    }
    if (control.isAborted()) {
        frameCanceled();
        return;
    }
    std::vector<VectorFieldInfo> results;
    // Runs without _jobLock, so that jobs can be queried, paused or cancelled during the long
    // computation. The job is therefore looked up again afterwards.
    const std::int32_t status = _estimator->estimateMotion(results);
    std::string step = flushed ? "flushed estimate" : "estimate";
    for (const VectorFieldInfo& result : results)
        step += " " + std::to_string(result.field);
    trace(std::move(step));
    if (control.isAborted()) {
        // Results of an aborted step are discarded unwritten. Their fields are still missing from
        // the cache file, so getNextRequest() finds them again after the restart.
        frameCanceled();
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    if (JobImpl* job = findJob(_request.jobID)) {
        if (status != 0) {
            addOpticalFlowError(job->footage, kErrorEstimation);
            markJobAsError(*job);
        } else if (!results.empty()) {
            writeResults(*job, results);
        }
    }
    // By now the results are handled, so an abort here costs no work and only decides how the loop
    // goes on.
    if (control.isAborted())
        frameCanceled();
    else
        postNextRequest();
}

// --- Errors --------------------------------------------------------------------------------------

void AnalyzerImpl::setDocumentLister(DocumentLister lister)
{
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    _documentLister = std::move(lister);
}

QVOpticalFlow::ErrorCode AnalyzerImpl::getRecordedError(QVFootage* footage)
{
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    std::lock_guard<std::mutex> errors(_errorLock);
    // The map is keyed by the private copies, so the caller's footage is compared by
    // FootageMatches() and not by pointer.
    for (const auto& [copy, code] : _errors)
        if (FootageMatches(copy, footage))
            return code;
    return kErrorNone;
}

void AnalyzerImpl::addOpticalFlowError(QVFootage* footage, ErrorCode code)
{
    if (code == kErrorNone || !footage)
        return;
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    if (JobImpl* job = findJob(footage)) {
        // The job is writing the file that is missing or outdated.
        if (code == kErrorMissing || code == kErrorOutdated)
            return;
        markJobAsError(*job);
    }
    QVFootage* copy = nullptr;
    if (_scene)
        for (QVSceneNode* node : _scene->getRootNodes())
            if (auto* f = dynamic_cast<QVFootage*>(node); f && FootageMatches(f, footage)) {
                copy = f;
                break;
            }
    if (!copy)
        copy = addNewFootageToScene(*footage);
    if (!copy)
        return;
    {
        std::lock_guard<std::mutex> errors(_errorLock);
        // The first error of a clip is kept and later ones are dropped, so the user gets one alert
        // for it.
        if (_errors.count(copy))
            return;
        _errors[copy] = code;
    }
    _errorNotifier.notifyMainThread();
}

bool AnalyzerImpl::isLiveFootage(QVFootage* footage)
{
    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    // A clip is live when a job works on it or an element of a listed document shows it. Without a
    // lister, only the jobs count.
    if (findJob(footage))
        return true;
    if (!_documentLister)
        return false;
    for (QVDocument* document : _documentLister())
        for (QVImageElement* element : imageElementsOf(document))
            if (FootageMatches(element->getFootage(), footage))
                return true;
    return false;
}

void AnalyzerImpl::presentErrorsMainThread()
{
    // The order has to match kKeys below, which is indexed by these values.
    enum Group { kMissing, kOutdated, kDiskFull, kIO, kEstimator, kGroups };
    std::vector<QVFootage*> groups[kGroups];
    {
        std::lock_guard<std::recursive_mutex> lock(_jobLock);
        std::map<QVFootage*, ErrorCode> errors;
        {
            std::lock_guard<std::mutex> guard(_errorLock);
            // The errors are copied and stay in the map while the alerts are up, because
            // eraseJob() keeps a clip with an entry there, and the alerts still need its name.
            errors = _errors;
        }
        for (const auto& [footage, code] : errors) {
            // A clip no one uses any more gets no alert, but its entry is cleared with the others
            // below.
            if (!isLiveFootage(footage))
                continue;
            switch (code) {
            case kErrorMissing: groups[kMissing].push_back(footage); break;
            case kErrorOutdated: groups[kOutdated].push_back(footage); break;
            case kErrorDiskFull: groups[kDiskFull].push_back(footage); break;
            case kErrorEstimation: groups[kEstimator].push_back(footage); break;
            default: groups[kIO].push_back(footage); break;
            }
        }
    }
    struct Keys {
        const char* name;
        bool choice;
    };
    static const Keys kKeys[kGroups] = {
        {"Missing", true}, {"Outdated", true}, {"Disk Full", false}, {"IO", false}, {"Nimbrel", false},
    };
    // Runs without _jobLock: an alert waits for the user, and the loop needs the lock to go on
    // meanwhile.
    for (int g = 0; g < kGroups; ++g)
        if (!groups[g].empty())
            ReportOpticalFlowErrors(groups[g], kKeys[g].name, kKeys[g].choice);

    std::lock_guard<std::recursive_mutex> lock(_jobLock);
    std::map<QVFootage*, ErrorCode> errors;
    {
        std::lock_guard<std::mutex> guard(_errorLock);
        errors.swap(_errors);
    }
    for (const auto& entry : errors) {
        QVFootage* footage = entry.first;
        const bool used = std::any_of(_jobs.begin(), _jobs.end(), [footage](const auto& job) {
            return job->footage == footage;
        });
        // A clip that still belongs to a job is left alone, as eraseJob() deletes it later.
        if (!used)
            removeFootageFromScene(footage);
    }
}

void AnalyzerImpl::ReportOpticalFlowErrors(const std::vector<QVFootage*>& footage, const char* group, bool choice)
{
    // Builds the keys of the localized texts: one missing file uses "Optical Flow Error Missing
    // Singular 1" and "Singular 2" with its name filled in, several use the "Plural" keys without
    // names.
    const std::string base = std::string("Optical Flow Error ") + group;
    rt::Alert alert;
    if (footage.size() == 1) {
        const std::string name = footage.front()->getShortFilename().toUTF8();
        alert.message = replacePlaceholder(QVLocalizedString(KWString(base + " Singular 1")).toUTF8(), name);
        alert.informativeText = replacePlaceholder(QVLocalizedString(KWString(base + " Singular 2")).toUTF8(), name);
    } else {
        alert.message = QVLocalizedString(KWString(base + " Plural 1")).toUTF8();
        alert.informativeText = QVLocalizedString(KWString(base + " Plural 2")).toUTF8();
    }
    if (choice) {
        alert.buttons.push_back(QVLocalizedString(KWString("Optical Flow Error Frame Blending")).toUTF8());
        alert.buttons.push_back(QVLocalizedString(KWString("Optical Flow Error Reanalyze")).toUTF8());
    }
    const int answer = rt::Interaction::current().runAlert(alert);
    // Without a choice the answer does not matter, and the elements are switched away from optical
    // flow. With one, the first button does the same, and any other answer analyses again.
    const bool reanalyze = choice && answer != rt::kAlertFirstButton;
    std::vector<QVDocument*> documents;
    {
        // The documents are listed after the alert has closed, so the answer is applied to those
        // open now and not to those open when it appeared.
        std::lock_guard<std::recursive_mutex> lock(_jobLock);
        if (_documentLister)
            documents = _documentLister();
    }
    for (QVDocument* document : documents) {
        bool touched = false;
        for (QVImageElement* element : imageElementsOf(document)) {
            if (!element->isUsingOpticalFlow())
                continue;
            const bool matches = std::any_of(footage.begin(), footage.end(), [element](QVFootage* f) {
                return FootageMatches(element->getFootage(), f);
            });
            if (!matches)
                continue;
            touched = true;
            if (reanalyze) {
                // analyze() comes first, as it sets up the job and its cache file before the
                // element opens the file.
                analyze(element);
                element->openOpticalFlowCacheFile();
            } else {
                // The element leaves its job before its sampling changes, so the loop does not go
                // on computing fields for it.
                cancel(element);
                element->setRetimeSamplingValue(1);
            }
        }
        // Documents without a matching element get neither a notification nor a change count.
        if (!touched)
            continue;
        if (!reanalyze)
            document->postNotification(8);
        // The answer changed the project: its window counts it as an edit.
        if (QVObjCDocument* window = document->getObjCDocument())
            window->updateChangeCount(rt::Document::Change::done);
    }
}

// --- Entry points --------------------------------------------------------------------------------

void QVOpticalFlow::Private::AnalyzerImplHelper::renderNodeFinished(AnalyzerImpl* analyzer,
                                                                    const std::shared_ptr<KWImage>& image)
{
    // A null analyzer is ignored here and in the two calls below, so the queue's jobs and clients
    // can pass on what they hold without a check.
    if (analyzer)
        analyzer->frameCompleted(image);
}

void QVOpticalFlow::Private::AnalyzerImplHelper::renderNodeCancelled(AnalyzerImpl* analyzer)
{
    if (analyzer)
        analyzer->frameCanceled();
}

void QVOpticalFlow::Private::AnalyzerImplHelper::estimateMotion(AnalyzerImpl* analyzer,
                                                                const QVProcessControl& control)
{
    if (analyzer)
        analyzer->estimateMotion(control);
}
