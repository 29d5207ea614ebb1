/*
 * Tests that select jobs by clip, element, identifier or state. The matches by clip, by element
 * and by identifier pass over cancelled jobs, so a job that is cancelled but still listed is not
 * found through them.
 */
#include <Talvex/OpticalFlow/QVOpticalFlowJobPredicates.h>

#include <Talvex/OpticalFlow/QVOpticalFlowNaming.h>

using QVOpticalFlow::Private::JobImpl;

bool QVOpticalFlow::Private::FootageMatchesPred::operator()(const QVFootage* footage) const
{
    return FootageMatches(_footage, footage);
}

bool QVOpticalFlow::Private::FootageMatchesPred::operator()(const JobImpl& job) const
{
    if (job.state == JobImpl::kCancelled || !job.footage)
        return false;
    return FootageMatches(job.footage, _footage);
}

bool QVOpticalFlow::Private::ElementMatchesPred::operator()(const JobImpl& job) const
{
    if (job.state == JobImpl::kCancelled)
        return false;
    // The set holds non-const pointers, hence the cast; the lookup does not modify the element.
    return job.elements.count(const_cast<QVImageElement*>(_element)) != 0;
}

bool QVOpticalFlow::Private::JobIDPred::operator()(const JobImpl& job) const
{
    return job.state != JobImpl::kCancelled && job.identifier == _id;
}

bool QVOpticalFlow::Private::ContainingPred::operator()(const JobImpl& job) const
{
    // Finds the element in a job other than _id, whatever that job's state.
    return job.identifier != _id && job.elements.count(const_cast<QVImageElement*>(_element)) != 0;
}

bool QVOpticalFlow::Private::ActiveJobPred(const std::unique_ptr<JobImpl>& job)
{
    // An empty pointer counts as neither active nor cancelled.
    return job && job->state == JobImpl::kActive;
}

bool QVOpticalFlow::Private::CanceledJobPred(const std::unique_ptr<JobImpl>& job)
{
    return job && job->state == JobImpl::kCancelled;
}
