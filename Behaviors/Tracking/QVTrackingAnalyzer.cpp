#include "QVTrackingAnalyzer.h"

#include "QVClassicTracker.h"
#include "QVMatchMovePositionBehavior.h"
#include "QVQuenvarTracker.h"
#include "QVTracewiseTracker.h"
#include "QVTrackerBehavior.h"
#include "QVTrackerHeadlessDriver.h"
#include "QVTransformationTrackerBehavior.h"

#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>

#include <Talvex/Behaviors/QVTrackingAnalysis.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <cmtime/CMTimeHelpers.h>

namespace {

QVTracker* analysedTracker(QVBehavior* behavior)
{
    // A behaviour that takes its tracks from another one (a Match Move or an
    // Unstabilize with a behaviour as source) has nothing of its own to
    // analyse: that behaviour is analysed.
    if (auto* transform = dynamic_cast<QVTransformationTrackerBehavior*>(behavior))
        if (dynamic_cast<QVBehavior*>(transform->getSourceObject()))
            return nullptr;
    if (auto* position = dynamic_cast<QVMatchMovePositionBehavior*>(behavior))
        if (dynamic_cast<QVBehavior*>(position->getSourceChannel()->getObject()))
            return nullptr;
    if (auto* tracking = dynamic_cast<QVTrackerBehavior*>(behavior))
        return tracking->getTrackerBase();
    if (auto* position = dynamic_cast<QVMatchMovePositionBehavior*>(behavior))
        return position->getOwnTracker();
    return nullptr;
}

} // namespace

bool QVIsTrackingBehavior(QVBehavior* behavior) { return analysedTracker(behavior) != nullptr; }

bool QVAnalyseTrackingBehavior(QVBehavior* behavior, int frameLimit, QVTrackingAnalysisResult& result)
{
    QVTracker* tracker = analysedTracker(behavior);
    if (!tracker) {
        result.problem = "not a tracking behaviour";
        return false;
    }
    auto* classic = dynamic_cast<QVClassicTracker*>(tracker);
    result.method = classic ? "point" : "dominant motion";
    result.tracks = classic ? classic->getNumberOfTracks() : 0;
    auto* source = dynamic_cast<QVImageElement*>(tracker->getTrackerSource());
    if (!source) {
        result.problem = "no image layer to analyse";
        return false;
    }
    if (classic && classic->getNumberOfTracks() == 0) {
        result.problem = "no track to follow";
        return false;
    }
    const KWTimeRange range = tracker->getTrackerTimeRange();
    result.start = range.start;
    QVTrackerHeadlessDriver driver(*tracker);
    driver.frameLimit = frameLimit;
    if (!driver.run(range.start, true)) {
        result.problem = "the source lasts one frame or less";
        return false;
    }
    result.frames = driver.framesPlayed();
    result.end = driver.pausedAt();
    if (auto* tracking = dynamic_cast<QVTrackerBehavior*>(behavior))
        tracking->updateTrackerFlags();
    else if (auto* position = dynamic_cast<QVMatchMovePositionBehavior*>(behavior))
        position->updateTrackerFlags();
    return true;
}

void QVInstallTrackingAnalysis() { QVTrackingAnalysis::install(&QVIsTrackingBehavior, &QVAnalyseTrackingBehavior); }
