#pragma once

#include <Talvex/OpticalFlow/QVOpticalFlowJob.h>
#include <Talvex/OpticalFlow/QVOpticalFlowJobImpl.h>
#include <Talvex/OpticalFlow/QVOpticalFlowMainThreadNotifier.h>
#include <Talvex/OpticalFlow/QVOpticalFlowMotionEstimator.h>
#include <Talvex/OpticalFlow/QVOpticalFlowObserver.h>
#include <Talvex/OpticalFlow/QVOpticalFlowProgressControllerFacade.h>
#include <Talvex/TalvexExport.h>

#include <kernwell/KWMutex.h>
#include <kernwell/KWSingletonObject.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class KWImage;
class QVDocument;
class QVFootage;
class QVImageElement;
class QVProcessControl;
class QVRenderParams;
class QVScene;

namespace QVOpticalFlow::Private {

/// Names the singleton that holds the lock of the process's analyser.
struct QV_EXPORT AnalyzerLockTag {};

/// The lock of the process's analyser (made on first use, number 100000:
/// among the last singletons the exit teardown destroys).
using AnalyzerLock = KWSingletonObject<KWMutex, AnalyzerLockTag, 100000>;

/// The optical-flow analysis of the process: one job per clip its image
/// elements need vectors of, run one after the other in list order, one
/// step at a time (a source frame rendered, or one estimation step) on the
/// render queue. Every access to the job list holds the job lock (a
/// recursive mutex); the error map has its own lock, always taken after it.
class QV_EXPORT AnalyzerImpl : public Observer {
public:
    static constexpr std::uint32_t kNone = 0xffffffffu;

    /// `factory` makes the outside motion estimator (default: Ostrel's).
    explicit AnalyzerImpl(MotionEstimator::EstimatorFactory factory = {});
    ~AnalyzerImpl() override;
    AnalyzerImpl(const AnalyzerImpl&) = delete;
    AnalyzerImpl& operator=(const AnalyzerImpl&) = delete;

    /// The process's analyzer, made on first use; it lives until the end.
    static AnalyzerImpl& instance();
    static bool hasInstance();
    /// The process's analyzer estimates with `factory`'s estimators from
    /// now on (empty: Ostrel's); its loop's work in flight ends first and
    /// the next job prepares the new estimator. For hosts that script the
    /// estimation.
    static void setInstanceEstimatorFactory(MotionEstimator::EstimatorFactory factory);

    // --- Jobs ------------------------------------------------------------------------

    /// Starts or extends the analysis the element needs.
    void analyze(QVImageElement* element);
    /// The element is no longer served.
    void cancel(QVImageElement* element);
    /// The job goes; its elements switch to frame blending.
    void cancel(JobID id);
    void pause(JobID id);
    void resume(JobID id);
    /// The jobs not cancelled, in queue order.
    void getJobStatus(std::vector<Job>& jobs);
    /// Moves the job in front of the job now at `row` (counting jobs not
    /// cancelled), or to the end.
    void reorderJob(JobID id, std::uint32_t row);
    /// Ends every job and cancels the optical-flow queue's work.
    void shutDown();
    void imageElementChanged(QVImageElement* element) override { analyze(element); }

    // --- Errors ------------------------------------------------------------------------

    /// Records the first error of a clip (any thread); the alerts follow on
    /// the main thread.
    void addOpticalFlowError(QVFootage* footage, ErrorCode code);
    /// Shows one alert per kind of error recorded, then forgets them.
    void presentErrorsMainThread();
    /// A job or an image element of an open document uses the clip.
    bool isLiveFootage(QVFootage* footage);
    /// Where the error alerts look for image elements (default: every
    /// document with a scene but the analyzer's own). The application may
    /// give its open documents.
    using DocumentLister = std::function<std::vector<QVDocument*>()>;
    void setDocumentLister(DocumentLister lister);
    /// The recorded code of the clip (0: none).
    ErrorCode getRecordedError(QVFootage* footage);
    /// What the analysis is asked to compute next: accepted and ignored.
    void interestingFieldsChanged() {}

    // --- Progress --------------------------------------------------------------------------

    /// Told after every change of a job's state, of the list or of a job's
    /// progress; possibly on a worker thread, under the job lock.
    void setProgressListener(std::function<void()> listener);
    /// Tells the listener and asks the progress window to refresh.
    void tickleProgress();
    /// How analyzers made from now on make and refresh their progress
    /// window (the interface layer sets them once, on the main thread).
    static void setProgressControllerHooks(ProgressControllerHooks hooks);
    ProgressControllerFacade getProgressControllerFacade() const
    {
        return ProgressControllerFacade(_progressController.get());
    }

    // --- The loop ----------------------------------------------------------------------------

    bool isAnalyzing() const { return _analyzing.load(std::memory_order_acquire); }
    void setIsAnalyzing(bool on) { _analyzing.store(on, std::memory_order_release); }
    /// A render or estimation step was cancelled: the loop stops.
    void frameCanceled();
    void postNextRequest();
    /// A rendered source frame arrived (null: not a bitmap).
    void frameCompleted(const std::shared_ptr<KWImage>& image);
    /// One estimation step, on a render-queue thread.
    void estimateMotion(const QVProcessControl& control);

    // --- For tests and the command line ---------------------------------------------------

    /// Every job's identifier in list order, cancelled ones too.
    std::vector<JobID> getJobOrder();
    /// The states of the jobs (JobImpl::State) in list order.
    std::vector<std::uint32_t> getJobStates();
    /// The job serving the element (not cancelled); 0 when none.
    JobID findJobContainingImageElement(QVImageElement* element);
    QVScene* getPrivateScene() const { return _scene; }
    MotionEstimator& getEstimator() { return *_estimator; }
    /// Restarts posted after a stopped loop (the mend of a loop that a
    /// cancelled render left stopped).
    int getRestartCount() const { return _restarts.load(); }
    std::recursive_mutex& getJobLock() { return _jobLock; }
    /// Records every step posted ("render 10") and every estimation step's
    /// fields ("estimate 10 11"; "flushed" when the estimator was flushed).
    void setTracing(bool on);
    std::vector<std::string> takeTrace();
    /// The render of one source frame of `footage`: a bitmap of the clip's
    /// size at its component depth, the footage as shown (bounds widened by
    /// its pixel aspect ratio) mapped onto it, in Rec. 709. The working
    /// space and blending gamma are the private scene's, set by the caller.
    static void fillRenderRequestParams(QVFootage& footage, std::uint32_t frame, QVRenderParams& params);

private:
    using JobList = std::vector<std::unique_ptr<JobImpl>>;

    JobImpl* findJob(JobID id);
    JobImpl* findJob(const QVFootage* footage);
    JobImpl* findJobForElement(QVImageElement* element);
    JobImpl* findActiveJob();
    JobImpl* findCanceledJob();
    void markJobAsError(JobImpl& job);
    void markJobCancelled(JobImpl& job);
    void eraseJob(JobImpl& job);
    void eraseCancelledJobs();
    void removeImageElementFromJob(JobImpl& job, QVImageElement* element);
    bool openCacheFileForJob(JobImpl& job, bool readPresentFields);
    QVFootage* addNewFootageToScene(QVFootage& footage);
    void removeFootageFromScene(QVFootage* footage);
    void setElementsSampling(JobImpl& job, int sampling);
    void startLoopIfIdle();

    void getNextRequest();
    void prepareEstimator(JobImpl& job);
    bool firstFrameChanged(JobImpl& job) const;
    void postRenderRequest();
    void postEstimationRequest();
    /// The loop stopped on a cancel or abort: with an active job left, a
    /// restart is posted on the main loop (once) after half a second.
    void scheduleRestart();
    void writeResults(JobImpl& job, const std::vector<VectorFieldInfo>& results);
    /// Cancels the analysis's renders and estimation steps and waits for
    /// them (not on a render-queue worker).
    void stopLoopAndWait();
    void ReportOpticalFlowErrors(const std::vector<QVFootage*>& footage, const char* group, bool choice);

    std::recursive_mutex _jobLock;
    JobList _jobs;
    std::unique_ptr<QVDocument> _document;
    QVScene* _scene = nullptr;
    std::atomic<bool> _analyzing{false};
    JobID _currentJob{0};
    std::uint32_t _currentFirstFrame = kNone;
    AnalysisRequest _request;
    std::uint32_t _nextFrame = kNone;
    std::unique_ptr<MotionEstimator> _estimator;

    std::mutex _errorLock;
    std::map<QVFootage*, ErrorCode> _errors;
    DocumentLister _documentLister;
    QVOpticalFlowMainThreadNotifier _errorNotifier{this, &AnalyzerImpl::presentErrorsMainThread};
    QVOpticalFlowMainThreadNotifier _interestingFieldsNotifier{this, &AnalyzerImpl::interestingFieldsChanged};

    std::mutex _progressLock;
    std::function<void()> _progressListener;
    std::function<void(QVOpticalFlowProgressController&)> _progressTickle;
    void trace(std::string step);

    std::mutex _traceLock;
    bool _tracing = false;
    std::vector<std::string> _trace;

    std::atomic<bool> _stopping{false};
    /// The private scene changed (which aborts its renders) since the last
    /// cancelled step.
    std::atomic<bool> _sceneChanged{false};
    std::atomic<bool> _restartPending{false};
    std::atomic<std::uint64_t> _restartID{0};
    std::atomic<int> _restarts{0};

    /// The progress window's controller, made with the analyzer by the
    /// interface layer's hooks (null without them).
    std::shared_ptr<QVOpticalFlowProgressController> _progressController;
};

/// The loop's entry points for the render client and the estimation job.
namespace AnalyzerImplHelper {
QV_EXPORT void renderNodeFinished(AnalyzerImpl* analyzer, const std::shared_ptr<KWImage>& image);
QV_EXPORT void renderNodeCancelled(AnalyzerImpl* analyzer);
QV_EXPORT void estimateMotion(AnalyzerImpl* analyzer, const QVProcessControl& control);
} // namespace AnalyzerImplHelper

} // namespace QVOpticalFlow::Private
