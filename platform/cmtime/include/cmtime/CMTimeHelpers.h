#pragma once

// The base library's time helpers: overflow-safe sums and differences,
// flooring and ceiling to a sample (frame) duration, sample numbers, exact
// halving, rounding to a tick, the truncating frame arithmetic, and products
// and quotients of times.
//
// Unless a function says otherwise: the invalid time propagates, epochs are
// ignored by the two-time operations (their results carry epoch 0, callers
// re-apply the epoch they want), and results that no longer fit a 64-bit
// value saturate to ±infinity instead of wrapping.

#include <cmtime/CMTime.h>

// ---- Saturating sum and difference ----------------------------------------

/// lhs + rhs, ignoring both epochs (the result's epoch is 0). The timescale is
/// the lcm of the two when it fits a 32-bit timescale, else the larger of the
/// two with the sum rounded half away from zero and flagged as rounded. A sum
/// beyond the 64-bit range becomes ±infinity. +inf + −inf is indefinite;
/// indefinite plus anything valid is indefinite.
CMT_EXPORT CMTime KW_CMTimeSaferAdd(CMTime lhs, CMTime rhs);

/// lhs − rhs, with the rules of KW_CMTimeSaferAdd.
CMT_EXPORT CMTime KW_CMTimeSaferSubtract(CMTime lhs, CMTime rhs);

// ---- Frames ----------------------------------------------------------------

/// time ÷ 2, exact: an odd value doubles the timescale when it can; only at a
/// timescale above 2^30 is the value rounded (half away from zero, flagged).
/// Non-numeric times are unchanged.
CMT_EXPORT CMTime KW_CMTimeHalve(CMTime time);

/// The largest whole multiple of |sampleDuration| not after `time` (toward −inf
/// for negative times too). The result is exact: in the time's timescale when
/// the multiple can be written there, else in the duration's. The time's epoch
/// is kept. A non-numeric time, or a duration that is zero or not numeric,
/// gives the time unchanged.
CMT_EXPORT CMTime KW_CMTimeFloorToSampleDuration(CMTime time, CMTime sampleDuration);

/// The smallest whole multiple of |sampleDuration| not before `time`; as
/// KW_CMTimeFloorToSampleDuration otherwise.
CMT_EXPORT CMTime KW_CMTimeCeilingToSampleDuration(CMTime time, CMTime sampleDuration);

/// floor((time1 − time0) ÷ |sampleDuration|): the number of whole sample
/// durations from time0 to time1 (negative when time1 is earlier). Exact.
/// INT64_MAX / INT64_MIN when the difference is infinite; 0 when either time
/// is invalid or indefinite or the duration is zero or not numeric.
CMT_EXPORT int64_t KW_CMTimeGetSampleNumber(CMTime time0, CMTime time1, CMTime sampleDuration);

/// The start of the sample that holds `time`: floor(time ÷ d) × d with d =
/// |sampleDuration|, in the duration's timescale (with the time's epoch).
CMT_EXPORT CMTime KW_CMTimeGetSampleTime(CMTime time, CMTime sampleDuration);

/// `time` rounded to the nearest tick of `timescale`, halves up (toward +inf),
/// with the has-been-rounded flag cleared. Non-numeric times and a timescale
/// of zero or below give the time unchanged.
CMT_EXPORT CMTime KW_CMTimeRoundToNearestTick(CMTime time, CMTimeScale timescale);

// ---- Truncating frame arithmetic -------------------------------------------

/// A copy of `time` (timescale, flags and epoch) whose value is value × count
/// truncated toward zero, computed in double precision: the time of a frame
/// count measured in frame durations. A product beyond the 64-bit range gives
/// ±infinity, a NaN count the invalid time; a non-numeric time is unchanged.
CMT_EXPORT CMTime KW_CMTimeMultiplyTruncating(CMTime time, double count);

/// trunc(lhs ÷ rhs), exact: the number of whole `rhs` in `lhs` (toward zero).
/// 0 when either is not numeric or rhs is zero.
CMT_EXPORT int64_t KW_CMTimeDivideTruncating(CMTime lhs, CMTime rhs);

/// time × multiplier ÷ divisor with 64-bit factors, exact when the result fits
/// (in the time's timescale when possible), else rounded half away from zero.
/// A divisor of 0 gives the invalid time.
CMT_EXPORT CMTime KW_CMTimeMultiply64Divide64(CMTime time, int64_t multiplier, int64_t divisor);

// ---- Products and quotients ------------------------------------------------

/// time ÷ divisor, the counterpart of CMTimeMultiplyByFloat64 (same timescale
/// rule). Division by zero gives ±infinity (0 ÷ 0 indefinite).
CMT_EXPORT CMTime KW_CMTimeDivideByFloat64(CMTime time, double divisor);

/// The time whose seconds are the product (quotient) of the two times'
/// seconds. Exact when the rational result fits: in lhs's timescale when it can
/// be written there, else in the reduced fraction's; otherwise rounded half
/// away from zero in lhs's timescale. Epoch 0. Infinity × 0, ∞ ÷ ∞ and 0 ÷ 0
/// are indefinite; x ÷ 0 is ±infinity by x's sign; finite ÷ ∞ is zero.
CMT_EXPORT CMTime KW_CMTimeMultiplyByTime(CMTime lhs, CMTime rhs);
CMT_EXPORT CMTime KW_CMTimeDivideByTime(CMTime lhs, CMTime rhs);

/// The quotient of two times as a real: lhs ÷ rhs in seconds per second,
/// computed from the exact fraction. ±inf / NaN by the usual real rules for
/// infinite, zero and indefinite operands; NaN when either is invalid.
CMT_EXPORT double KW_CMTimeDivideToFloat64(CMTime lhs, CMTime rhs);

inline CMTime operator*(const CMTime& t, double d) { return CMTimeMultiplyByFloat64(t, d); }
inline CMTime operator*(double d, const CMTime& t) { return CMTimeMultiplyByFloat64(t, d); }
inline CMTime operator/(const CMTime& t, double d) { return KW_CMTimeDivideByFloat64(t, d); }
inline CMTime operator*(const CMTime& a, const CMTime& b) { return KW_CMTimeMultiplyByTime(a, b); }
inline CMTime operator/(const CMTime& a, const CMTime& b) { return KW_CMTimeDivideByTime(a, b); }
