#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

class QVScene;

/// Steps a playback time inside the loop that contains it, counting each
/// wrap in the time's epoch (+1 forward, -1 backward).
///
/// The loop is the scene's play range; a time before the play range loops
/// from the start of the scene's time range instead, and a time at or after
/// the play range's end loops to the end of the scene's time range. The loop
/// end is one frame after the last frame, so stepping forward from the last
/// frame lands on the loop start. All arithmetic saturates.
class QV_EXPORT QVIncrementTimeLooped {
public:
    QVIncrementTimeLooped(const CMTime& time, QVScene* scene);

    /// `time` + `step` wrapped into the loop; `wrapped` (may be null) tells
    /// whether the epoch changed.
    CMTime operator()(const CMTime& time, const CMTime& step, bool* wrapped = nullptr) const;

    /// The last frame of the range that contains `time` (value and
    /// timescale only).
    static CMTime getEndTime(const CMTime& time, QVScene* scene);

    const CMTime& getLoopStart() const { return _loopStart; }
    const CMTime& getLoopEnd() const { return _loopEnd; }

private:
    CMTime _loopStart;
    CMTime _loopEnd;
};
