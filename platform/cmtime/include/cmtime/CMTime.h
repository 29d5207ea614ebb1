#pragma once

// The rational time type shared by every part of the engine: a 64-bit value
// counted in units of 1/timescale seconds, with flags for the non-numeric
// times and a loop epoch. The layout is part of the host C interface, so the
// struct stays a plain aggregate.

#include <cmtime/CMTimeExport.h>

#include <compare>
#include <cstdint>

typedef int64_t CMTimeValue;
typedef int32_t CMTimeScale;
typedef int64_t CMTimeEpoch;
typedef uint32_t CMTimeFlags;

enum : CMTimeFlags {
    kCMTimeFlags_Valid = 1u << 0,
    kCMTimeFlags_HasBeenRounded = 1u << 1,
    kCMTimeFlags_PositiveInfinity = 1u << 2,
    kCMTimeFlags_NegativeInfinity = 1u << 3,
    kCMTimeFlags_Indefinite = 1u << 4,
    kCMTimeFlags_ImpliedValueFlagsMask =
        kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity | kCMTimeFlags_Indefinite,
};

/// The largest timescale the platform-style addition picks on its own.
inline constexpr CMTimeScale kCMTimeMaxTimescale = 1000000000;

/// Rounding methods, by their fixed numbers; a plain integer type so that a
/// method can be passed or stored as its number.
typedef uint32_t CMTimeRoundingMethod;
enum : CMTimeRoundingMethod {
    kCMTimeRoundingMethod_RoundHalfAwayFromZero = 1,
    kCMTimeRoundingMethod_RoundTowardZero = 2,
    kCMTimeRoundingMethod_RoundAwayFromZero = 3,
    /// Toward zero when the timescale grows, away from zero when it shrinks.
    kCMTimeRoundingMethod_QuickTime = 4,
    kCMTimeRoundingMethod_RoundTowardPositiveInfinity = 5,
    kCMTimeRoundingMethod_RoundTowardNegativeInfinity = 6,
    kCMTimeRoundingMethod_Default = kCMTimeRoundingMethod_RoundHalfAwayFromZero,
};

struct CMTime {
    CMTimeValue value;
    CMTimeScale timescale;
    CMTimeFlags flags;
    CMTimeEpoch epoch;
};

inline constexpr CMTime kCMTimeZero = {0, 1, kCMTimeFlags_Valid, 0};
inline constexpr CMTime kCMTimeInvalid = {0, 0, 0, 0};
inline constexpr CMTime kCMTimePositiveInfinity = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};
inline constexpr CMTime kCMTimeNegativeInfinity = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0};
inline constexpr CMTime kCMTimeIndefinite = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};

// ---- Tests on a time -------------------------------------------------------

constexpr bool CMTIME_IS_VALID(const CMTime& t) { return (t.flags & kCMTimeFlags_Valid) != 0; }
constexpr bool CMTIME_IS_INVALID(const CMTime& t) { return !CMTIME_IS_VALID(t); }
constexpr bool CMTIME_IS_POSITIVE_INFINITY(const CMTime& t)
{
    return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_PositiveInfinity) != 0;
}
constexpr bool CMTIME_IS_NEGATIVE_INFINITY(const CMTime& t)
{
    return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_NegativeInfinity) != 0;
}
constexpr bool CMTIME_IS_INDEFINITE(const CMTime& t)
{
    return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_Indefinite) != 0;
}
/// Valid, not infinite and not indefinite.
constexpr bool CMTIME_IS_NUMERIC(const CMTime& t)
{
    return (t.flags & (kCMTimeFlags_Valid | kCMTimeFlags_ImpliedValueFlagsMask)) == kCMTimeFlags_Valid;
}
constexpr bool CMTIME_HAS_BEEN_ROUNDED(const CMTime& t)
{
    return CMTIME_IS_NUMERIC(t) && (t.flags & kCMTimeFlags_HasBeenRounded) != 0;
}

// ---- Construction ----------------------------------------------------------

/// value/timescale seconds, epoch 0. A timescale of zero or below gives the
/// invalid time.
constexpr CMTime CMTimeMake(CMTimeValue value, CMTimeScale timescale)
{
    return timescale > 0 ? CMTime{value, timescale, kCMTimeFlags_Valid, 0} : kCMTimeInvalid;
}

constexpr CMTime CMTimeMakeWithEpoch(CMTimeValue value, CMTimeScale timescale, CMTimeEpoch epoch)
{
    return timescale > 0 ? CMTime{value, timescale, kCMTimeFlags_Valid, epoch} : kCMTimeInvalid;
}

/// The time of `seconds` at `preferredTimescale`, rounded half away from zero
/// (flagged as rounded when inexact). When the value would overflow, the
/// timescale is halved until it fits. NaN gives the invalid time, ±inf (or a
/// magnitude that fits no timescale) the matching infinity.
CMT_EXPORT CMTime CMTimeMakeWithSeconds(double seconds, CMTimeScale preferredTimescale);

/// value ÷ timescale; ±inf for the infinities, NaN for invalid and indefinite.
CMT_EXPORT double CMTimeGetSeconds(CMTime time);

// ---- Ordering --------------------------------------------------------------

/// -1, 0 or 1. The order: invalid below everything (two invalid times are
/// equal); then by epoch; within an epoch −inf < numeric < indefinite < +inf,
/// numeric times compared exactly across timescales.
CMT_EXPORT int32_t CMTimeCompare(CMTime time1, CMTime time2);

inline bool operator==(const CMTime& a, const CMTime& b) { return CMTimeCompare(a, b) == 0; }
inline std::weak_ordering operator<=>(const CMTime& a, const CMTime& b)
{
    int32_t c = CMTimeCompare(a, b);
    return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

/// The smaller (larger) of two times by CMTimeCompare; the invalid time when
/// either is invalid.
CMT_EXPORT CMTime CMTimeMinimum(CMTime time1, CMTime time2);
CMT_EXPORT CMTime CMTimeMaximum(CMTime time1, CMTime time2);

// ---- Conversion ------------------------------------------------------------

/// The time expressed in `newTimescale` with the given rounding method (an
/// unknown method number means the default). Sets has-been-rounded when the
/// result is inexact. Non-numeric times come back unchanged; a timescale of
/// zero or below gives the invalid time; a value that no longer fits becomes
/// ±infinity.
CMT_EXPORT CMTime CMTimeConvertScale(CMTime time, CMTimeScale newTimescale, CMTimeRoundingMethod method);

// ---- Platform arithmetic ---------------------------------------------------

/// Sum and difference as the platform does them: both epochs must match (else
/// the invalid time) and are kept; the timescale is the lcm of the two, or
/// kCMTimeMaxTimescale with default rounding when the lcm is larger; on
/// overflow the timescale is halved until the value fits, then ±infinity.
/// +inf + −inf is indefinite. Engine code uses KW_CMTimeSaferAdd instead.
CMT_EXPORT CMTime CMTimeAdd(CMTime lhs, CMTime rhs);
CMT_EXPORT CMTime CMTimeSubtract(CMTime lhs, CMTime rhs);

/// time × multiplier in the time's timescale; on overflow the timescale is
/// halved (default rounding) until the value fits, then ±infinity.
CMT_EXPORT CMTime CMTimeMultiply(CMTime time, int32_t multiplier);

/// time × multiplier. The timescale is the time's, doubled while below 65536
/// for precision; default rounding; halved on overflow, then ±infinity.
/// inf × 0 and a NaN multiplier give indefinite and invalid.
CMT_EXPORT CMTime CMTimeMultiplyByFloat64(CMTime time, double multiplier);

/// time × multiplier ÷ divisor, exact when the result fits (in the time's
/// timescale when possible, else in the reduced fraction's), otherwise rounded
/// by the default method. A divisor of 0 gives the invalid time.
CMT_EXPORT CMTime CMTimeMultiplyByRatio(CMTime time, int32_t multiplier, int32_t divisor);

/// |time|; −inf becomes +inf; other non-numeric times are unchanged.
CMT_EXPORT CMTime CMTimeAbsoluteValue(CMTime time);
