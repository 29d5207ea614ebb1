#pragma once

// The distance a crawl or scroll behaviour has moved its layer at a time:
// Rate units per second from the behaviour's start, held End Offset frames
// before its end. Shared by both families, which differ only in the axis.

#include <Talvex/Behaviors/QVBehavior.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>
#include <paramlink/QVChannel.h>

// `driven` is the layer channel the behaviour's node sits on (its times are
// converted to global time through it; null leaves them as they are).
inline double txTravelDistance(const QVBehavior& behavior, const QVChannelBase* driven, const CMTime& time,
                               const QVChannel& rate, const QVChannel& endOffset)
{
    const CMTime g = driven ? driven->localToGlobalTime(time) : time;
    if (!behavior.isActiveAtTime(g, true, true, true))
        return 0.0;
    // Without a scene a frame is a thirtieth of a second.
    CMTime frame = behavior.getFrameDuration();
    if (!behavior.getOwnerScene())
        frame = CMTimeMakeWithSeconds(1.0 / 30.0, 0x40000);
    const KWTimeRange extent = behavior.getTimeExtent();
    const CMTime elapsed = KW_CMTimeSaferSubtract(g, extent.start);
    const CMTime limit =
        KW_CMTimeSaferSubtract(extent.duration, CMTimeMultiplyByFloat64(frame, endOffset.getValueAsDouble(kCMTimeZero)));
    const CMTime t = CMTimeCompare(elapsed, limit) < 0 ? elapsed : limit;
    return rate.getValueAsDouble(elapsed) * CMTimeGetSeconds(t);
}
