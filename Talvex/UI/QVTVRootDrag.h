#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <cstdint>
#include <map>
#include <tuple>

class QVChannel;

/// One keyframe taking part in a drag: its channel and the channel's handle
/// of the keyframe. Ordered by channel, then handle.
struct QVTimelineKeyframeDrag {
    QVChannel* channel = nullptr;
    std::uint64_t keyframe = 0;
    bool operator<(const QVTimelineKeyframeDrag& other) const
    {
        return std::tie(channel, keyframe) < std::tie(other.channel, other.keyframe);
    }
    bool operator==(const QVTimelineKeyframeDrag&) const = default;
};

/// Keyframes with their time in the object's time line, as gathered.
using QVTimelineKeyframeTimes = std::map<QVTimelineKeyframeDrag, CMTime>;

/// The timing of one dragged object as it was at the press: every drag step
/// works from it and the total delta since the press.
class QV_EXPORT QVTVRootDrag {
public:
    /// A natural duration above one frame is turned into timeline time
    /// (divided by the scale's magnitude) and rounded to the nearest frame;
    /// smaller ones (none, invalid, one frame) are kept as they are.
    QVTVRootDrag(const CMTime& timeOffset, const CMTime& naturalDuration, const KWTimeRange& timeExtent,
                 double timeScale, const CMTime& loopOffset, const CMTime& frameDuration);

    CMTime timeOffset;
    CMTime naturalDuration;
    KWTimeRange timeExtent;
    QVTimelineKeyframeTimes keyframes;
    CMTime startOffset;
    double timeScale = 1.0;
    CMTime loopOffset;
};

/// t rounded down to a whole multiple of the frame duration.
QV_EXPORT CMTime QVFloorToFrame(const CMTime& t, const CMTime& frameDuration);
/// t rounded to the nearest whole frame: floor-to-frame(t + fd ÷ 2).
QV_EXPORT CMTime QVNearestFrame(const CMTime& t, const CMTime& frameDuration);
/// The last frame of a range: start + duration − fd.
QV_EXPORT CMTime QVLastFrame(const KWTimeRange& r, const CMTime& frameDuration);
