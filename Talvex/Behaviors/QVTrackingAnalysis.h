#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <string>

class QVBehavior;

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
};

/// The analysis of tracking behaviours without a viewer, for programs that
/// have no window (plexa track). The behaviours bundle installs the two
/// operations when it loads; until then no behaviour is a tracking one.
class QV_EXPORT QVTrackingAnalysis {
public:
    using Test = bool (*)(QVBehavior* behavior);
    using Run = bool (*)(QVBehavior* behavior, int frameLimit, QVTrackingAnalysisResult& result);

    static void install(Test test, Run run);
    /// Whether `behavior` owns a tracker that can be analysed.
    static bool isTrackingBehavior(QVBehavior* behavior);
    /// Runs the behaviour's active tracker over its range, frame by frame
    /// (at most frameLimit frames when positive); false when nothing ran.
    static bool analyse(QVBehavior* behavior, int frameLimit, QVTrackingAnalysisResult& result);
};
