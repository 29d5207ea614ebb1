#pragma once

// A span of time as the platform describes one: a start and a duration. It
// covers start ≤ t < start + duration.

#include <cmtime/CMTime.h>

struct CMTimeRange {
    CMTime start;
    CMTime duration;
};

inline constexpr CMTimeRange kCMTimeRangeZero = {kCMTimeZero, kCMTimeZero};
inline constexpr CMTimeRange kCMTimeRangeInvalid = {kCMTimeInvalid, kCMTimeInvalid};

constexpr CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration) { return CMTimeRange{start, duration}; }

/// Valid start and duration, a duration in epoch 0 that is not negative.
constexpr bool CMTIMERANGE_IS_VALID(const CMTimeRange& r)
{
    return CMTIME_IS_VALID(r.start) && CMTIME_IS_VALID(r.duration) && r.duration.epoch == 0 &&
           !CMTIME_IS_NEGATIVE_INFINITY(r.duration) && !(CMTIME_IS_NUMERIC(r.duration) && r.duration.value < 0);
}
constexpr bool CMTIMERANGE_IS_INVALID(const CMTimeRange& r) { return !CMTIMERANGE_IS_VALID(r); }
/// A valid range of zero duration.
constexpr bool CMTIMERANGE_IS_EMPTY(const CMTimeRange& r)
{
    return CMTIMERANGE_IS_VALID(r) && CMTIME_IS_NUMERIC(r.duration) && r.duration.value == 0;
}

/// start + duration (CMTimeAdd, in the start's epoch); the invalid time for
/// an invalid range.
CMT_EXPORT CMTime CMTimeRangeGetEnd(CMTimeRange range);

/// start ≤ time < end, for a valid range.
CMT_EXPORT bool CMTimeRangeContainsTime(CMTimeRange range, CMTime time);

/// Same start and same duration by CMTimeCompare.
CMT_EXPORT bool CMTimeRangeEqual(CMTimeRange range1, CMTimeRange range2);

inline bool operator==(const CMTimeRange& a, const CMTimeRange& b) { return CMTimeRangeEqual(a, b); }
