#pragma once

#include <Talvex/OpticalFlow/QVOpticalFlowJob.h>
#include <Talvex/OpticalFlow/QVOpticalFlowProgressControllerFacade.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <vector>

class QVFootage;
class QVImageElement;

namespace QVOpticalFlow {

/// The background analysis that builds the optical-flow cache files of
/// image elements: one job per element, run one after the other.
class QV_EXPORT Analyzer {
public:
    /// Starts or extends the analysis the element needs (its media or
    /// timing changed); an element that cannot use it stops being served.
    static void analyze(QVImageElement* element);
    /// The element is no longer served. Nothing before the first analysis.
    static void cancel(QVImageElement* element);
    /// Cancels a job; its elements switch to frame blending.
    static void cancel(JobID id);
    /// Re-analyses the element whenever its document's timing or media
    /// changes (or stops doing so).
    static void observe(QVImageElement* element);
    static void unobserve(QVImageElement* element);
    /// Accepted and ignored: the analysis follows its own order.
    static void setInterestingField(QVImageElement* element, std::uint32_t field);
    /// The number of fields asked for so far (tests).
    static std::uint64_t getInterestingFieldCount();
    static void pause(JobID id);
    static void resume(JobID id);
    /// The jobs not cancelled, in queue order.
    static void getJobStatus(std::vector<Job>& jobs);
    static void reorderJob(JobID id, std::uint32_t row);
    /// Ends every job. Nothing before the first analysis.
    static void shutDownAnalyzer();
    /// The progress window's controller of the process's analyzer (made
    /// with the analyzer; null without an interface).
    static ProgressControllerFacade getProgressControllerFacade();
    /// Records why the clip gets no vectors (any thread).
    static void addOpticalFlowError(QVFootage* footage, ErrorCode code);
};

} // namespace QVOpticalFlow
