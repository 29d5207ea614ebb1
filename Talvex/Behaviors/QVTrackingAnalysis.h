#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <string>
#include <vector>

class QVBehavior;

/// One analysed frame of a point track as the project stores it afterwards:
/// the result position in tracker coordinates (origin at the image centre,
/// y up), its score, and the track's status after the frame (0 while it
/// follows the point; 3 lost, 4 no longer followed, 1 failed).
struct QVTrackingPointFrame {
    CMTime time = kCMTimeZero;
    double x = 0.0, y = 0.0;
    /// The score keyed at this frame; false when none was (a lost point).
    bool scored = false;
    double score = 0.0;
    int status = 0;
};

/// The frames of one track that took part in an analysis.
struct QVTrackingTrackFrames {
    /// 1 the first, as the track menu numbers them.
    int number = 0;
    std::string name;
    std::vector<QVTrackingPointFrame> frames;
};

/// One frame of the dominant motion: the values its tracker keyed there (in
/// the order of `QVTrackingAnalysisResult::motionNames`) and the confidence.
struct QVTrackingMotionFrame {
    CMTime time = kCMTimeZero;
    std::vector<double> values;
    double confidence = 0.0;
};

/// What one analysis of a behaviour's tracker did.
struct QVTrackingAnalysisResult {
    /// "point" (the pattern tracker) or "dominant motion".
    std::string method;
    int tracks = 0;
    int frames = 0;
    CMTime start = kCMTimeZero;
    CMTime end = kCMTimeZero;
    /// Why nothing ran (no source, a source of one frame, no track).
    std::string problem;
    /// The options asked what the behaviour cannot do (a method it does not
    /// offer, a track it does not have): `problem` says why, nothing ran.
    bool refused = false;
    /// Per analysed frame, in the session's order: each track that took part
    /// (point tracker) ...
    std::vector<QVTrackingTrackFrames> trackFrames;
    /// ... or the motion of each frame that has one (dominant-motion tracker).
    std::vector<std::string> motionNames;
    std::vector<QVTrackingMotionFrame> motionFrames;
};

/// How one analysis runs.
struct QVTrackingAnalysisOptions {
    enum class Method { asStored, points, motion };

    /// At most this many frames when positive.
    int frameLimit = 0;
    /// Only this track of the point tracker (1 the first, as the track menu
    /// numbers them); 0 every track.
    int track = 0;
    /// A backward session: from the range's last frame down to its start.
    bool reverse = false;
    /// The point or the dominant-motion tracker, for a behaviour that offers
    /// both (the behaviour's method is set to it); asStored keeps its method.
    Method method = Method::asStored;
    /// Only checks that the options fit the behaviour: nothing changes.
    bool checkOnly = false;
};

/// The analysis of tracking behaviours without a viewer, for programs that
/// have no window (plexa track). The behaviours bundle installs the two
/// operations when it loads; until then no behaviour is a tracking one.
class QV_EXPORT QVTrackingAnalysis {
public:
    using Test = bool (*)(QVBehavior* behavior);
    using Run = bool (*)(QVBehavior* behavior, const QVTrackingAnalysisOptions& options,
                         QVTrackingAnalysisResult& result);

    static void install(Test test, Run run);
    /// Whether `behavior` owns a tracker that can be analysed.
    static bool isTrackingBehavior(QVBehavior* behavior);
    /// Runs the behaviour's active tracker over its range, frame by frame,
    /// as the options ask; false when nothing ran.
    static bool analyse(QVBehavior* behavior, const QVTrackingAnalysisOptions& options,
                        QVTrackingAnalysisResult& result);
};
