/*
 * Static entry points that forward to the one shared AnalyzerImpl. Most calls create that instance
 * on first use; dropping an element, unobserving and shutting down ask hasInstance() first, since
 * without an analyzer there is nothing to undo and building one would be wasted work. Nothing is
 * kept here except a counter of the fields asked for.
 */
#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzer.h>

#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzerImpl.h>

#include <atomic>

using QVOpticalFlow::Private::AnalyzerImpl;

namespace {
std::atomic<std::uint64_t> gInterestingFields{0};
} // namespace

void QVOpticalFlow::Analyzer::setInterestingField(QVImageElement*, std::uint32_t)
{
    // Relaxed order is enough, as the count stands alone and no other data is published through
    // it.
    gInterestingFields.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t QVOpticalFlow::Analyzer::getInterestingFieldCount()
{
    return gInterestingFields.load(std::memory_order_relaxed);
}

void QVOpticalFlow::Analyzer::analyze(QVImageElement* element) { AnalyzerImpl::instance().analyze(element); }

void QVOpticalFlow::Analyzer::cancel(QVImageElement* element)
{
    if (AnalyzerImpl::hasInstance())
        AnalyzerImpl::instance().cancel(element);
}

void QVOpticalFlow::Analyzer::cancel(JobID id) { AnalyzerImpl::instance().cancel(id); }

void QVOpticalFlow::Analyzer::observe(QVImageElement* element) { AnalyzerImpl::instance().observe(element); }

void QVOpticalFlow::Analyzer::unobserve(QVImageElement* element)
{
    if (AnalyzerImpl::hasInstance())
        AnalyzerImpl::instance().unobserve(element);
}

void QVOpticalFlow::Analyzer::pause(JobID id) { AnalyzerImpl::instance().pause(id); }

void QVOpticalFlow::Analyzer::resume(JobID id) { AnalyzerImpl::instance().resume(id); }

void QVOpticalFlow::Analyzer::getJobStatus(std::vector<Job>& jobs) { AnalyzerImpl::instance().getJobStatus(jobs); }

void QVOpticalFlow::Analyzer::reorderJob(JobID id, std::uint32_t row) { AnalyzerImpl::instance().reorderJob(id, row); }

void QVOpticalFlow::Analyzer::shutDownAnalyzer()
{
    // The jobs end but the instance stays, so a later analyze() goes on with the same analyzer.
    if (AnalyzerImpl::hasInstance())
        AnalyzerImpl::instance().shutDown();
}

void QVOpticalFlow::Analyzer::addOpticalFlowError(QVFootage* footage, ErrorCode code)
{
    AnalyzerImpl::instance().addOpticalFlowError(footage, code);
}

QVOpticalFlow::ProgressControllerFacade QVOpticalFlow::Analyzer::getProgressControllerFacade()
{
    return AnalyzerImpl::instance().getProgressControllerFacade();
}
