#pragma once

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVSimulationState.h>

#include <cmtime/CMTimeHelpers.h>

/// Whether `state` is the one at which a behaviour that gave a movement at
/// its first frame takes it away again: a step-start state (never a
/// half-step one) with S + D − 2F < T ≤ S + D − F, S and D the behaviour's
/// extent and F one frame, and T not before S. Exactly one step-start state
/// of a simulation meets it even when the extent lies off the simulator's
/// frame grid; on the grid it is the behaviour's last frame.
inline bool BHIsEndOfSpan(const QVBehavior& behavior, const QVSimulationState& state)
{
    if (state.midpoint)
        return false;
    const CMTime frame = behavior.getFrameDuration();
    const KWTimeRange extent = behavior.getTimeExtent();
    const CMTime& t = state.time;
    if (t < extent.start)
        return false;
    const CMTime last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), frame);
    const CMTime before = KW_CMTimeSaferSubtract(last, frame);
    return before < t && !(last < t);
}

/// The behaviour's span, D − F, in seconds.
inline double BHSpanSeconds(const QVBehavior& behavior)
{
    const KWTimeRange extent = behavior.getTimeExtent();
    return CMTimeGetSeconds(KW_CMTimeSaferSubtract(extent.duration, behavior.getFrameDuration()));
}
