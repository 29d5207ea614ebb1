#include <cmtime/CMTimeRange.h>

CMTime CMTimeRangeGetEnd(CMTimeRange range)
{
    if (!CMTIMERANGE_IS_VALID(range))
        return kCMTimeInvalid;
    // The duration is a length, not a point: the end lies in the start's epoch.
    CMTime duration = range.duration;
    duration.epoch = range.start.epoch;
    return CMTimeAdd(range.start, duration);
}

bool CMTimeRangeContainsTime(CMTimeRange range, CMTime time)
{
    if (!CMTIMERANGE_IS_VALID(range) || !CMTIME_IS_VALID(time))
        return false;
    return CMTimeCompare(range.start, time) <= 0 && CMTimeCompare(time, CMTimeRangeGetEnd(range)) < 0;
}

bool CMTimeRangeEqual(CMTimeRange range1, CMTimeRange range2)
{
    return CMTimeCompare(range1.start, range2.start) == 0 && CMTimeCompare(range1.duration, range2.duration) == 0;
}
