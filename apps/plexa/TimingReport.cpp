/*
 * Builds one JSON object from what QVRetimingUtil reports about an object, converting the times to
 * scene frames through framesJSON() with a frame duration that is read once.
 */
#include "TimingReport.h"

#include "Commands.h"

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <chronalg/Chronalg.h>

#include <cmath>

namespace plexa {

namespace {

// Indexed by the end condition, so the range test in timingJSON() has to change together with this
// table.
const char* const kEndConditionNames[] = {"none", "loop", "pingpong", "hold"};

std::string framesJSON(const CMTime& t, const CMTime& frame)
{
    // Invalid, indefinite and infinite times are not numeric; JSON has no number for them.
    if (!CMTIME_IS_NUMERIC(t))
        return "null";
    return jsonExactNumber(Chronalg::timeToFrames(t, frame));
}

} // namespace

std::string timingJSON(QVChannelObjectRoot* root)
{
    using U = QVRetimingUtil;
    // The empty string is not valid JSON, so a caller must test for it before embedding the
    // result.
    if (!root || !U::CanRetimeSimple(root))
        return std::string();
    const CMTime fd = U::GetSceneFrameDuration(root);
    const int endCondition = U::GetEndCondition(root);
    // A value outside the table is written as a bare number: 2 gives "pingpong", 7 gives 7.
    const std::string condition =
        endCondition >= 0 && endCondition <= 3 ? jsonText(kEndConditionNames[endCondition]) : std::to_string(endCondition);
    return "{\"offset\": " + framesJSON(U::GetOffset(root), fd) + ", \"duration\": " +
           framesJSON(U::GetDuration(root), fd) + ", \"end\": " + framesJSON(U::GetEnd(root), fd) +
           ", \"minOffset\": " + framesJSON(U::GetMinOffset(root), fd) + ", \"maxOffset\": " +
           framesJSON(U::GetMaxOffset(root, U::kIgnoreSceneTime), fd) + ", \"minDuration\": " +
           framesJSON(U::GetMinDuration(root, U::kIgnoreSceneTime), fd) + ", \"maxDuration\": " +
           framesJSON(U::GetMaxDuration(root), fd) + ", \"speed\": " + jsonExactNumber(U::GetTimeScale(root)) +
           ", \"reversed\": " + (U::IsReversed(root) ? "true" : "false") + ", \"remap\": " +
           (U::GetTimeRemap(root) != 0 ? "true" : "false") + ", \"endCondition\": " + condition +
           ", \"loopOffset\": " + framesJSON(U::GetLoopOffset(root), fd) + "}";
}

} // namespace plexa
