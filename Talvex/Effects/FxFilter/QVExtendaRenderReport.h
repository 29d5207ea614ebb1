#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <string>
#include <vector>

/// What plug-in effects did in the renders of a run, for a command that
/// reports frame by frame which plug-ins failed (their failed-render picture
/// was drawn) or were skipped (the effect drew nothing of its plug-in: the
/// plug-in is missing, or was switched off). Notes are kept only while
/// collecting is on; each is kept under the time of its render.
///
/// Threads: any render thread notes; the reader takes.
class QV_EXPORT QVExtendaRenderReport {
public:
    enum Outcome { kFailed = 0, kSkipped = 1 };

    /// Starts (or stops) collecting; stopping forgets what was noted.
    static void setCollecting(bool on);
    static bool isCollecting();
    /// Notes that plug-in `name` ended a render at `t` so; nothing while
    /// not collecting.
    static void note(const CMTime& t, Outcome outcome, const std::string& name);
    /// The names noted with `outcome` at times from `from` (included) to
    /// `to` (excluded), each once, in name order; they are forgotten.
    static std::vector<std::string> take(const CMTime& from, const CMTime& to, Outcome outcome);
};
