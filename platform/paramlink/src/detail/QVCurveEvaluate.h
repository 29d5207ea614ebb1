#pragma once

#include <cmtime/CMTime.h>

struct QVCurveData;

namespace qv_detail {

/// t in seconds, exactly as CMTimeGetSeconds gives it (key times are
/// converted by it, and a time at a key must land on the key); numeric times
/// are converted here without the call.
///
/// CMTimeGetSeconds divides in extended precision and rounds to double. For
/// a value of at most 2^53 and a timescale below 2^11 a plain double
/// division gives the same double: both operands convert exactly, so it is
/// the correctly rounded quotient, and the extended quotient cannot round
/// onto a midpoint of two doubles (an integer over such a timescale lies
/// farther than 2^−64 of its size from any such midpoint), so its second
/// rounding is correct too. Frame-based timescales (24 … 600) take that
/// path; others divide as CMTimeGetSeconds does.
inline double secondsOf(const CMTime& t)
{
    constexpr CMTimeFlags kKindFlags = kCMTimeFlags_Valid | kCMTimeFlags_ImpliedValueFlagsMask;
    constexpr CMTimeValue kExactValue = CMTimeValue(1) << 53;
    if ((t.flags & kKindFlags) != kCMTimeFlags_Valid || t.timescale <= 0)
        return CMTimeGetSeconds(t);
    if (t.timescale < 2048 && t.value <= kExactValue && t.value >= -kExactValue)
        return static_cast<double>(t.value) / static_cast<double>(t.timescale);
    return static_cast<double>(static_cast<long double>(t.value) / t.timescale);
}

/// The curve's value at a time in seconds (QVCurveData::valueAtSeconds),
/// callable within the library without going through its exported entry.
double evaluateCurve(const QVCurveData& data, double seconds);

/// Advances QVChannel::valueGeneration; called after every publication of a
/// curve's state or a chain's nodes.
void noteValueEdit();

}  // namespace qv_detail
