// plexa track IN -o OUT [BEHAVIOR...] [--frames N] [--track N] [--reverse]
// [--method points|motion] [--overwrite] [--json]: the trackers of a
// project's tracking behaviours analysed without a window, frame by frame
// over each tracker's range, and the project written with the results; each
// analysed frame's track positions and scores (or dominant motion) printed.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "HeadlessSession.h"
#include "OutputFolder.h"

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVTrackingAnalysis.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWURL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace plexa {

namespace {

// A tracking behaviour, the node that carries it and the outcome of its analysis. Both pointers
// are borrowed from the document, so an entry is usable only while that document lives. When `ran`
// is false after the analysis, result.problem holds the reason.
struct TrackedBehavior {
    QVBehavior* behavior = nullptr;
    QVSceneNode* node = nullptr;
    QVTrackingAnalysisResult result;
    bool ran = false;
};

// Appends the node's own tracking behaviours before those of the nodes below it. This order is
// also the order of analysis and of the report when no BEHAVIOR is given.
void collectTracking(QVSceneNode* node, std::vector<TrackedBehavior>& out)
{
    if (!node)
        return;
    for (QVBehavior* behavior : node->getBehaviors())
        if (QVTrackingAnalysis::isTrackingBehavior(behavior))
            out.push_back({behavior, node, {}, false});
    for (auto it = node->begin_descendants(); it != node->end_descendants(); ++it)
        collectTracking(*it, out);
}

// The key must equal the decimal identifier or the whole name, case included. Names need not be
// unique, so one key can select several behaviours: "12" picks the one with identifier 12 and also
// any that is named 12.
bool namedBy(const TrackedBehavior& t, const std::string& key)
{
    return std::to_string(t.behavior->getInstanceID()) == key || t.behavior->getName().toUTF8() == key;
}

/// A frame's number counted from time zero in frames of `fd`.
long long trackFrameNumber(const CMTime& t, const CMTime& fd)
{
    const double d = CMTimeGetSeconds(fd);
    // Rounding to the nearest frame tolerates times slightly off a frame boundary: 0.5 s with
    // frames of 1/30 s gives 15, even if the quotient comes out as 14.9999999. A duration that is
    // not positive gives 0 instead of a division by zero.
    return d > 0 ? std::llround(CMTimeGetSeconds(t) / d) : 0;
}

/// A finite number as JSON; null otherwise.
std::string trackJsonNumber(double v)
{
    // JSON has no notation for NaN or infinity, and printf would write words such as nan or inf
    // that a parser rejects.
    if (!std::isfinite(v))
        return "null";
    char text[64];
    // 17 significant digits let any double be read back as the same value. The longest such text
    // has 24 characters, well within the buffer.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

/// The per-frame arrays of one behaviour's analysis: "trackFrames" for the
/// point tracker, "motionFrames" for the dominant motion.
void printTrackFramesJson(const QVTrackingAnalysisResult& r, const CMTime& fd)
{
    // The leading comma continues the object that trackCommand() has begun; the caller also prints
    // the closing brace.
    std::printf(", \"trackFrames\": [");
    for (std::size_t i = 0; i < r.trackFrames.size(); ++i) {
        const QVTrackingTrackFrames& track = r.trackFrames[i];
        std::printf("%s\n      {\"track\": %d, \"name\": %s, \"frames\": [", i ? "," : "", track.number,
                    jsonText(track.name).c_str());
        for (std::size_t f = 0; f < track.frames.size(); ++f) {
            const QVTrackingPointFrame& p = track.frames[f];
            // A point that was not scored gets null, which keeps it apart from a real score of 0.
            std::printf("%s\n        {\"frame\": %lld, \"time\": %s, \"x\": %s, \"y\": %s, \"score\": %s, "
                        "\"status\": %d}",
                        f ? "," : "", trackFrameNumber(p.time, fd), jsonTime(p.time).c_str(),
                        trackJsonNumber(p.x).c_str(), trackJsonNumber(p.y).c_str(),
                        p.scored ? trackJsonNumber(p.score).c_str() : "null", p.status);
        }
        std::printf("%s]}", track.frames.empty() ? "" : "\n      ");
    }
    std::printf("%s], \"motionFrames\": [", r.trackFrames.empty() ? "" : "\n    ");
    for (std::size_t f = 0; f < r.motionFrames.size(); ++f) {
        const QVTrackingMotionFrame& m = r.motionFrames[f];
        std::printf("%s\n      {\"frame\": %lld, \"time\": %s", f ? "," : "", trackFrameNumber(m.time, fd),
                    jsonTime(m.time).c_str());
        // Names and values are separate lists paired by position. Stopping at the shorter one
        // means a frame with fewer values than names leaves out the last keys instead of reading
        // past the end.
        for (std::size_t k = 0; k < m.values.size() && k < r.motionNames.size(); ++k)
            std::printf(", %s: %s", jsonText(r.motionNames[k]).c_str(), trackJsonNumber(m.values[k]).c_str());
        std::printf(", \"confidence\": %s}", trackJsonNumber(m.confidence).c_str());
    }
    std::printf("%s]", r.motionFrames.empty() ? "" : "\n    ");
}

/// The per-frame lines of one behaviour's analysis, indented under it.
void printTrackFramesText(const QVTrackingAnalysisResult& r, const CMTime& fd)
{
    std::size_t count = 0;
    // Tracks may hold different numbers of frames; the longest one sets the number of rounds
    // below.
    for (const QVTrackingTrackFrames& track : r.trackFrames)
        count = std::max(count, track.frames.size());
    // Frames form the outer loop, so the lines of different tracks stand side by side: tracks of 3
    // and 2 frames print in the order 1, 2, 1, 2, 1. `f` is a position in each track's own list;
    // the printed number comes from the point's time.
    for (std::size_t f = 0; f < count; ++f)
        for (const QVTrackingTrackFrames& track : r.trackFrames) {
            if (f >= track.frames.size())
                continue;
            const QVTrackingPointFrame& p = track.frames[f];
            std::printf("  frame %lld (%.6g s) track %d \"%s\": %.4f, %.4f", trackFrameNumber(p.time, fd),
                        CMTimeGetSeconds(p.time), track.number, track.name.c_str(), p.x, p.y);
            if (p.scored)
                std::printf(" score %.4f", p.score);
            // 5 follows the point as 0 does.
            if (p.status != 0 && p.status != 5)
                std::printf(" %s (status %d)", p.status == 1 || p.status == 2 ? "failed" : "lost", p.status);
            // The line is ended separately because both the score and the status are optional.
            std::printf("\n");
        }
    for (const QVTrackingMotionFrame& m : r.motionFrames) {
        std::printf("  frame %lld (%.6g s) motion:", trackFrameNumber(m.time, fd), CMTimeGetSeconds(m.time));
        for (std::size_t k = 0; k < m.values.size() && k < r.motionNames.size(); ++k)
            std::printf(" %s %.6g", r.motionNames[k].c_str(), m.values[k]);
        std::printf(" confidence %.4f\n", m.confidence);
    }
}

} // namespace

namespace {

// Values of one run. The parser accepts only 1 and above for `frameLimit` and `track`, so 0 can
// reach the analysis only when the option was not given.
struct TrackArguments {
    bool json = false, overwrite = false;
    const char* file = nullptr;
    const char* out = nullptr;
    long long frameLimit = 0;
    long long track = 0;
    bool reverse = false;
    // Stays asStored unless --method is given, so that a behaviour's own method is not overridden
    // by default.
    QVTrackingAnalysisOptions::Method method = QVTrackingAnalysisOptions::Method::asStored;
    std::vector<std::string> keys;
};

// As with any table of this kind, `a` must outlive the returned object, because parsing writes
// into it and the --method callback holds a reference to it.
CommandOptions trackOptions(TrackArguments& a)
{
    return CommandOptions("track",
                          {"IN -o OUT [BEHAVIOR...] [--frames N] [--track N] [--reverse] [--method points|motion] "
                           "[--overwrite] [--json]"},
                          "Analyses the trackers of the project's tracking behaviours (Analyze Motion, Match Move,\n"
                          "Stabilize, Match Move Position), each over its tracker's range from its start (from\n"
                          "its last frame with --reverse), and writes the project with the results to OUT.\n"
                          "Prints each analysed frame's track positions and scores, or its dominant motion.\n"
                          "BEHAVIOR is a behaviour's identifier or name (default: every tracking behaviour).",
                          "Exit codes: 0 written, 2 usage or unknown behaviour, 3 IN unreadable, 4 OUT exists\n"
                          "(without --overwrite) or cannot be written.")
        .text("-o|--output", "OUT", "the project written with the results", a.out)
        .integer("--frames", "N", "at most N frames a behaviour", a.frameLimit, 1, 10000000)
        .integer("--track", "N", "only the Nth track of each point tracker (1 the first)", a.track, 1, 1000000)
        .flag("--reverse", "a backward analysis, from the range's last frame down to its start", a.reverse)
        .custom("--method", "points|motion",
                "the point tracker or the dominant-motion tracker, where the behaviour offers both\n"
                "(the behaviour's method is set to it)",
                [&a](const char* value) -> std::string {
                    // Only these two exact words are accepted. The returned text is the error
                    // shown for anything else, and an empty string signals success.
                    if (std::strcmp(value, "points") == 0)
                        a.method = QVTrackingAnalysisOptions::Method::points;
                    else if (std::strcmp(value, "motion") == 0)
                        a.method = QVTrackingAnalysisOptions::Method::motion;
                    else
                        return "points or motion";
                    return {};
                })
        .flag("--overwrite", "replace OUT if it exists", a.overwrite)
        .flag("--json", "one JSON object on standard output", a.json)
        .operand("IN", a.file)
        .operands("BEHAVIOR", a.keys);
}

} // namespace

void trackUsage()
{
    TrackArguments a;
    trackOptions(a).printUsage();
}

int trackCommand(int argc, char** argv)
{
    TrackArguments a;
    const CommandOptions options = trackOptions(a);
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    if (!a.out)
        return options.usageError("-o OUT is needed");
    const bool json = a.json, overwrite = a.overwrite;
    const char* file = a.file;
    const char* out = a.out;
    const long long frameLimit = a.frameLimit;
    const std::vector<std::string>& keys = a.keys;
    // OUT is checked before the project is opened, so a refusal comes before any lengthy analysis.
    if (const int refused = refuseOutput(file, out, overwrite))
        return refused;

    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    if (!openHeadlessProject(document, session, file))
        return 3;
    std::vector<TrackedBehavior> all;
    for (QVSceneNode* node : document.getScene()->getRootNodes())
        collectTracking(node, all);
    std::vector<TrackedBehavior> chosen;
    if (keys.empty()) {
        // The entries are copied, so results are later filled in here and those in `all` stay
        // empty.
        chosen = all;
    } else {
        // With keys given, the order follows the command line and not the scene. One key without a
        // match ends the run with nothing analysed, even if the others were found.
        for (const std::string& key : keys) {
            bool found = false;
            for (const TrackedBehavior& t : all)
                if (namedBy(t, key)) {
                    chosen.push_back(t);
                    found = true;
                }
            if (!found) {
                std::fprintf(stderr, "plexa: %s: no tracking behaviour \"%s\"\n", file, key.c_str());
                return 2;
            }
        }
    }
    // Only a run without keys can get here with an empty list, since each key that passed the loop
    // above added at least one entry.
    if (chosen.empty()) {
        std::fprintf(stderr, "plexa: %s: no tracking behaviour to analyse\n", file);
        return 2;
    }
    QVTrackingAnalysisOptions analysis;
    // The option limits, 10000000 here and 1000000 for the track, fit a 32-bit int, so neither
    // cast loses anything.
    analysis.frameLimit = int(frameLimit);
    analysis.track = int(a.track);
    analysis.reverse = a.reverse;
    analysis.method = a.method;
    // Every behaviour is asked first whether the options fit it, so that
    // none is analysed when one of them refuses.
    analysis.checkOnly = true;
    for (const TrackedBehavior& t : chosen) {
        QVTrackingAnalysisResult check;
        // Only a refusal stops the run at this point. A check that fails for another reason is
        // passed over, and the behaviour goes on to the real pass below, which reports its own
        // failure.
        if (!QVTrackingAnalysis::analyse(t.behavior, analysis, check) && check.refused)
            return options.usageError(check.problem);
    }
    analysis.checkOnly = false;
    bool problems = false;
    // Iterates by reference because `result` and `ran` are read again for the report. A failure is
    // noted and the loop goes on, so one bad behaviour does not keep the others from being
    // analysed.
    for (TrackedBehavior& t : chosen) {
        t.ran = QVTrackingAnalysis::analyse(t.behavior, analysis, t.result);
        if (!t.ran) {
            problems = true;
            std::fprintf(stderr, "plexa: %s: %s: %s\n", file, t.behavior->getName().toUTF8().c_str(),
                         t.result.problem.c_str());
        }
    }
    // The project is saved even when some analyses failed, which keeps the results of the rest.
    // The report follows the save, so a failed save leaves no report claiming an output.
    if (const int failed = saveProjectTo(document, out))
        return failed;
    // One frame duration, the scene's, serves all behaviours, so equal frame numbers in the report
    // mean the same scene frame.
    const CMTime sceneFrame = document.getScene()->getFrameDuration();
    if (json) {
        std::printf("{\n  \"input\": %s,\n  \"output\": %s,\n  \"behaviors\": [", jsonText(file).c_str(),
                    jsonText(out).c_str());
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            const TrackedBehavior& t = chosen[i];
            // A behaviour that did not run is still listed, with "analysed" false and its reason
            // in "problem"; for the others "problem" is null.
            std::printf("%s\n    {\"id\": %u, \"name\": %s, \"object\": %s, \"method\": %s, \"tracks\": %d, "
                        "\"frames\": %d, \"analysed\": %s, \"start\": %s, \"end\": %s, \"problem\": %s",
                        i ? "," : "", t.behavior->getInstanceID(), jsonText(t.behavior->getName().toUTF8()).c_str(),
                        jsonText(t.node->getName().toUTF8()).c_str(), jsonText(t.result.method).c_str(),
                        t.result.tracks, t.result.frames, t.ran ? "true" : "false", jsonTime(t.result.start).c_str(),
                        jsonTime(t.result.end).c_str(), t.ran ? "null" : jsonText(t.result.problem).c_str());
            printTrackFramesJson(t.result, sceneFrame);
            std::printf("}");
        }
        std::printf("\n  ]\n}\n");
    } else {
        std::printf("Project: %s\n", out);
        for (const TrackedBehavior& t : chosen) {
            std::printf("%u \"%s\" on \"%s\": %s, %d track%s, %d frame%s%s\n", t.behavior->getInstanceID(),
                        t.behavior->getName().toUTF8().c_str(), t.node->getName().toUTF8().c_str(),
                        t.result.method.c_str(), t.result.tracks, t.result.tracks == 1 ? "" : "s", t.result.frames,
                        t.result.frames == 1 ? "" : "s", t.ran ? "" : " (not analysed)");
            printTrackFramesText(t.result, sceneFrame);
        }
    }
    // 1 means that OUT was written but at least one behaviour could not be analysed.
    return problems ? 1 : 0;
}

} // namespace plexa
