/*
 * Runs one motion estimation step of the analyzer on the render queue, lending it the job's own
 * abort state as process control, and tells the analyzer when the job is cancelled.
 */
#include <Talvex/OpticalFlow/QVNBMotionEstimateJob.h>

#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzerImpl.h>
#include <Talvex/OpticalFlow/QVProcessControlWrapper.h>

QVNBMotionEstimateJob::QVNBMotionEstimateJob(QVOpticalFlow::Private::AnalyzerImpl* analyzer)
    : _analyzer(analyzer), _control(*this)
{
    SetPriority(0);
}

QVNBMotionEstimateJob::~QVNBMotionEstimateJob() = default;

void QVNBMotionEstimateJob::executing()
{
    QVProcessControlWrapper control(&_control);
    QVOpticalFlow::Private::AnalyzerImplHelper::estimateMotion(_analyzer, control);
}

void QVNBMotionEstimateJob::canceled() { _analyzer->frameCanceled(); }
