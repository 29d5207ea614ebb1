/*
 * Forwards tracking requests through two function pointers held in process-wide atomics; until
 * install has stored them, isTrackingBehavior and analyse both answer false.
 */
#include "QVTrackingAnalysis.h"

#include <atomic>

namespace {

std::atomic<QVTrackingAnalysis::Test> gTrackingTest{nullptr};
std::atomic<QVTrackingAnalysis::Run> gTrackingRun{nullptr};

} // namespace

void QVTrackingAnalysis::install(Test test, Run run)
{
    gTrackingTest.store(test);
    gTrackingRun.store(run);
}

bool QVTrackingAnalysis::isTrackingBehavior(QVBehavior* behavior)
{
    const Test test = gTrackingTest.load();
    return behavior && test && test(behavior);
}

bool QVTrackingAnalysis::analyse(QVBehavior* behavior, const QVTrackingAnalysisOptions& options,
                                 QVTrackingAnalysisResult& result)
{
    const Run run = gTrackingRun.load();
    // A null behaviour and a missing operation give the same message, and refused keeps whatever
    // the caller passed in.
    if (!behavior || !run) {
        result.problem = "not a tracking behaviour";
        return false;
    }
    return run(behavior, options, result);
}
