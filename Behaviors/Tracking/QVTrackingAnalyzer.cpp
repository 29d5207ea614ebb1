#include "QVTrackingAnalyzer.h"

#include "QVClassicTracker.h"
#include "QVMatchMovePositionBehavior.h"
#include "QVQuenvarTracker.h"
#include "QVTracewiseTracker.h"
#include "QVTrack.h"
#include "QVTrackerBehavior.h"
#include "QVTrackerHeadlessDriver.h"
#include "QVTransformationTrackerBehavior.h"

#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>

#include <Talvex/Behaviors/QVTrackingAnalysis.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelEnum.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The channel flag of a row the inspector does not show.
constexpr std::uint64_t kAnalyzerHiddenFlag = 0x2;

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

bool QVAnalyseTrackingBehavior(QVBehavior* behavior, const QVTrackingAnalysisOptions& options,
                               QVTrackingAnalysisResult& result)
{
    QVTracker* tracker = analysedTracker(behavior);
    if (!tracker) {
        result.problem = "not a tracking behaviour";
        return false;
    }
    const std::string name = "\"" + behavior->getName().toUTF8() + "\"";
    const auto refuse = [&result](std::string why) {
        result.problem = std::move(why);
        result.refused = true;
        return false;
    };
    using Method = QVTrackingAnalysisOptions::Method;
    auto* owner = dynamic_cast<QVTrackerBehavior*>(behavior);
    if (options.method != Method::asStored) {
        const bool points = options.method == Method::points;
        // Both trackers are offered where the method row is shown (Match Move
        // keeps its method hidden: it follows points only).
        const bool offersBoth = owner && owner->getMethodChannel() && owner->getTracewiseTracker() &&
                                owner->getQuenvarTracker() && !owner->getMethodChannel()->testFlag(kAnalyzerHiddenFlag);
        if (offersBoth) {
            tracker = points ? static_cast<QVTracker*>(owner->getTracewiseTracker())
                             : static_cast<QVTracker*>(owner->getQuenvarTracker());
            if (!options.checkOnly) {
                owner->getMethodChannel()->setValue(kCMTimeZero, points ? 1.0 : 0.0);
                owner->updateTrackerFlags();
            }
        } else if (points != (dynamic_cast<QVClassicTracker*>(tracker) != nullptr)) {
            return refuse("--method " + std::string(points ? "points" : "motion") + ": " + name +
                          (points ? " measures the dominant motion only" : " follows points only"));
        }
    }
    auto* classic = dynamic_cast<QVClassicTracker*>(tracker);
    if (options.track > 0) {
        if (!classic)
            return refuse("--track " + std::to_string(options.track) + ": " + name +
                          " measures the dominant motion, which has no tracks");
        if (options.track > classic->getNumberOfTracks())
            return refuse("--track " + std::to_string(options.track) + ": " + name + " has " +
                          std::to_string(classic->getNumberOfTracks()) +
                          (classic->getNumberOfTracks() == 1 ? " track" : " tracks"));
    }
    if (options.reverse && !classic)
        return refuse("--reverse: " + name + " measures the dominant motion, which runs forward only");
    result.method = classic ? "point" : "dominant motion";
    result.tracks = classic ? (options.track > 0 ? 1 : classic->getNumberOfTracks()) : 0;
    if (options.checkOnly)
        return true;
    auto* source = dynamic_cast<QVImageElement*>(tracker->getTrackerSource());
    if (!source) {
        result.problem = "no image layer to analyse";
        return false;
    }
    if (classic && classic->getNumberOfTracks() == 0) {
        result.problem = "no track to follow";
        return false;
    }
    // One track alone: the others sit the session out and are enabled again
    // as they were after it.
    std::vector<bool> enabled;
    if (classic && options.track > 0)
        for (int i = 0; i < classic->getNumberOfTracks(); ++i) {
            QVTrack* track = classic->getTrack(i);
            enabled.push_back(classic->isTrackEnabled(track));
            classic->enableTrack(track, i == options.track - 1);
        }
    const KWTimeRange range = tracker->getTrackerTimeRange();
    const CMTime last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range.start, range.duration), tracker->getFrameDuration());
    result.start = options.reverse ? last : range.start;
    QVTrackerHeadlessDriver driver(*tracker);
    driver.frameLimit = options.frameLimit;
    const bool ran = driver.run(result.start, !options.reverse);
    for (std::size_t i = 0; i < enabled.size(); ++i)
        classic->enableTrack(classic->getTrack(int(i)), enabled[i]);
    if (!ran) {
        result.problem = "the source lasts one frame or less";
        return false;
    }
    result.frames = driver.framesPlayed();
    result.end = driver.pausedAt();
    if (owner)
        owner->updateTrackerFlags();
    else if (auto* position = dynamic_cast<QVMatchMovePositionBehavior*>(behavior))
        position->updateTrackerFlags();
    return true;
}

void QVInstallTrackingAnalysis() { QVTrackingAnalysis::install(&QVIsTrackingBehavior, &QVAnalyseTrackingBehavior); }
