#pragma once

#include <Talvex/RenderEngine/QVNBUserJob.h>
#include <Talvex/TalvexExport.h>

namespace QVOpticalFlow::Private {
class AnalyzerImpl;
}

/// One step of motion estimation of the optical-flow analysis, on the
/// render queue's optical-flow queue.
class QV_EXPORT QVNBMotionEstimateJob : public QVNBUserJob {
public:
    explicit QVNBMotionEstimateJob(QVOpticalFlow::Private::AnalyzerImpl* analyzer);
    ~QVNBMotionEstimateJob() override;

    /// Runs the analyzer's estimation step, aborted when the job is.
    void executing() override;
    /// A cancel that reached the job before it ran: the loop stops.
    void canceled() override;

private:
    /// Aborted once the job is cancelled or its own control is aborted.
    class JobControl : public QVProcessControl {
    public:
        explicit JobControl(const QVNBUserJob& job) : _job(job) {}
        bool isAborted() const override { return _job.isAborted(); }

    private:
        const QVNBUserJob& _job;
    };

    QVOpticalFlow::Private::AnalyzerImpl* _analyzer;
    JobControl _control;
};
