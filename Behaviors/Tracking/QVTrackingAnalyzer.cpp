/*
 * Runs a complete tracking analysis for a behaviour and gathers the outcome frame by frame. The
 * entry function finds the tracker to analyse, checks the options against what it can do, and
 * plays the range through the headless driver. During playback only frame times and track statuses
 * are noted; positions, scores and motion values are read from the channels once the session has
 * ended. Options that change the enabled tracks do so only for the run, while a chosen method
 * stays set in the method channel.
 */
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
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The channel flag of a row the inspector does not show.
constexpr std::uint64_t kAnalyzerHiddenFlag = 0x2;

// Finds the tracker to run, or null when there is none. The two tests for a borrowed source must
// come first: such a behaviour still has a tracker of its own, which the later branches would
// return. A null behaviour fails each cast and so gives null as well.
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

// The names of the dominant motion's values, in their order.
constexpr const char* kAnalyserMotionNames[QVQuenvarTracker::kMotionVectorCount] = {
    "dx", "dy", "rotation", "scale", "a00", "a01", "a02", "a10", "a11", "a12", "inliers", "features", "residual"};

// Turns the recorded frame times into result rows. Each entry of `statuses` belongs to the frame
// at the same index in `played`, and within it each value to the track at the same index in
// `taking`, so the three must be filled in step.
void analyserCollectFrames(QVTracker& tracker, const std::vector<int>& taking, const std::vector<CMTime>& played,
                           const std::vector<std::vector<int>>& statuses, QVTrackingAnalysisResult& result)
{
    if (auto* classic = dynamic_cast<QVClassicTracker*>(&tracker)) {
        const CMTime offset = classic->getRootOffset();
        for (std::size_t n = 0; n < taking.size(); ++n) {
            QVTrack* track = classic->getTrack(taking[n]);
            // Tracks are indexed from 0 inside and numbered from 1 in the result, as in the track
            // option: index 0 is reported as track 1.
            QVTrackingTrackFrames frames;
            frames.number = taking[n] + 1;
            frames.name = classic->getTrackName(track).toUTF8();
            for (std::size_t f = 0; f < played.size(); ++f) {
                // Channels are read in the root folder's local time: a frame played at 5 s under
                // an offset of 2 s is looked up at 3 s.
                const CMTime local = KW_CMTimeSaferSubtract(played[f], offset);
                QVTrackingPointFrame frame;
                frame.time = played[f];
                frame.x = track->result()->getX().getValueAsDouble(local);
                frame.y = track->result()->getY().getValueAsDouble(local);
                // A channel gives a value between keypoints too, so only a keypoint proves that
                // this frame was scored. Otherwise the score is 0 and `scored` is false.
                frame.scored = track->score()->hasKeypointAt(local);
                frame.score = frame.scored ? track->score()->getValueAsDouble(local) : 0.0;
                frame.status = statuses[f][n];
                frames.frames.push_back(frame);
            }
            result.trackFrames.push_back(std::move(frames));
        }
    } else if (auto* motion = dynamic_cast<QVQuenvarTracker*>(&tracker)) {
        result.motionNames.assign(std::begin(kAnalyserMotionNames), std::end(kAnalyserMotionNames));
        const CMTime offset = motion->getRootFolder()->getTimeOffset();
        for (const CMTime& t : played) {
            const CMTime local = KW_CMTimeSaferSubtract(t, offset);
            // Frames without stored vectors are left out, so there can be fewer motion frames than
            // frames played; match them by time, not by index.
            if (!motion->hasMotionVectorsAt(local))
                continue;
            QVTrackingMotionFrame frame;
            frame.time = t;
            for (int k = 0; k < QVQuenvarTracker::kMotionVectorCount; ++k)
                frame.values.push_back(motion->getMotionVectorChannel(k)->getValueAsDouble(local));
            frame.confidence = motion->getConfidenceChannel()->getValueAsDouble(local);
            result.motionFrames.push_back(std::move(frame));
        }
    }
}

} // namespace

bool QVIsTrackingBehavior(QVBehavior* behavior) { return analysedTracker(behavior) != nullptr; }

// Answers true when the analysis ran, or when a check-only call found the options acceptable.
// Every false return leaves a reason in `problem`; `refused` is set as well when the cause is an
// option that this behaviour cannot honour.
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
            // A check only switches the local pointer, so that the tests below judge the requested
            // tracker while the behaviour keeps its stored method.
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
    // The option counts from 1, and 0 or less means no single track was asked for. With two
    // tracks, 2 passes and 3 is refused.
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
    // A check ends before the source and the track count are tested, so passing it does not
    // promise that the analysis can run.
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
    // `enabled` is filled only when a single track is chosen; otherwise it stays empty and the
    // loop that restores the tracks does nothing.
    if (classic && options.track > 0)
        for (int i = 0; i < classic->getNumberOfTracks(); ++i) {
            QVTrack* track = classic->getTrack(i);
            enabled.push_back(classic->isTrackEnabled(track));
            classic->enableTrack(track, i == options.track - 1);
        }
    // A backward session starts on the last whole frame, one frame duration before the range's
    // end: 100 frames from frame 0 start at frame 99.
    const KWTimeRange range = tracker->getTrackerTimeRange();
    const CMTime last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range.start, range.duration), tracker->getFrameDuration());
    result.start = options.reverse ? last : range.start;
    // The tracks that take part, and after each frame their status: the
    // positions and scores are read once the session has ended, as the
    // project keeps them.
    std::vector<int> taking;
    // Asked only after the tracks have been switched on and off above, so that a single chosen
    // track leaves the others out of the list.
    if (classic)
        for (int i = 0; i < classic->getNumberOfTracks(); ++i)
            if (classic->takesPart(classic->getTrack(i)))
                taking.push_back(i);
    std::vector<CMTime> played;
    std::vector<std::vector<int>> statuses;
    QVTrackerHeadlessDriver driver(*tracker);
    driver.frameLimit = options.frameLimit;
    // Copies the statuses after each frame, because a track holds only its present one. For a
    // motion tracker `taking` is empty, so the null `classic` is never used and each frame adds an
    // empty row.
    driver.frameDone = [&](const CMTime& t) {
        played.push_back(t);
        std::vector<int> now;
        for (int i : taking)
            now.push_back(classic->getTrack(i)->getStatus());
        statuses.push_back(std::move(now));
    };
    const bool ran = driver.run(result.start, !options.reverse);
    if (ran)
        analyserCollectFrames(*tracker, taking, played, statuses, result);
    // Runs whether or not the session did, and before the failure return below, so a run that
    // could not begin also gives the tracks their enabled state back.
    for (std::size_t i = 0; i < enabled.size(); ++i)
        classic->enableTrack(classic->getTrack(int(i)), enabled[i]);
    if (!ran) {
        result.problem = "the source lasts one frame or less";
        return false;
    }
    result.frames = driver.framesPlayed();
    result.end = driver.pausedAt();
    // The rows' flags are worked out again now that the session is over and the tracks are
    // restored.
    if (owner)
        owner->updateTrackerFlags();
    else if (auto* position = dynamic_cast<QVMatchMovePositionBehavior*>(behavior))
        position->updateTrackerFlags();
    return true;
}

// Hands the framework plain function pointers, through which it can reach this code without
// linking to the bundle.
void QVInstallTrackingAnalysis() { QVTrackingAnalysis::install(&QVIsTrackingBehavior, &QVAnalyseTrackingBehavior); }
