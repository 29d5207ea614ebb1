#pragma once

#include <cmtime/CMTime.h>

struct QVCurveData;

namespace qv_detail {

/// t in seconds, exactly as CMTimeGetSeconds gives it; numeric times are
/// converted here without the call.
inline double secondsOf(const CMTime& t)
{
    constexpr CMTimeFlags kKindFlags = kCMTimeFlags_Valid | kCMTimeFlags_ImpliedValueFlagsMask;
    if ((t.flags & kKindFlags) == kCMTimeFlags_Valid && t.timescale > 0)
        return static_cast<double>(static_cast<long double>(t.value) / t.timescale);
    return CMTimeGetSeconds(t);
}

/// The curve's value at a time in seconds (QVCurveData::valueAtSeconds),
/// callable within the library without going through its exported entry.
double evaluateCurve(const QVCurveData& data, double seconds);

}  // namespace qv_detail
