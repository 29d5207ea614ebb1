#pragma once

// Private 128-bit helpers shared by the time sources. Every intermediate
// product of the public operations is bounded well below 2^127: values are
// below 2^63 and timescales below 2^31, and no formula multiplies more than a
// value and two timescales (2^125) before dividing.

#include <cmtime/CMTime.h>

#include <cstdint>

namespace cmt_detail {

__extension__ typedef __int128 i128;

inline constexpr int64_t kMaxValue = INT64_MAX;
// Results are kept within ±(2^63 − 1) so that negation never overflows.
inline constexpr i128 kMaxValue128 = kMaxValue;

enum class Kind { Invalid, NegativeInfinity, Numeric, Indefinite, PositiveInfinity };

/// A valid numeric time with a timescale of zero or below cannot be computed
/// with; it counts as invalid.
inline Kind kindOf(const CMTime& t)
{
    if (!CMTIME_IS_VALID(t))
        return Kind::Invalid;
    if (t.flags & kCMTimeFlags_PositiveInfinity)
        return Kind::PositiveInfinity;
    if (t.flags & kCMTimeFlags_NegativeInfinity)
        return Kind::NegativeInfinity;
    if (t.flags & kCMTimeFlags_Indefinite)
        return Kind::Indefinite;
    return t.timescale > 0 ? Kind::Numeric : Kind::Invalid;
}

inline bool fits(i128 v) { return v <= kMaxValue128 && v >= -kMaxValue128; }

inline i128 abs128(i128 v) { return v < 0 ? -v : v; }

inline int sign128(i128 v) { return (v > 0) - (v < 0); }

inline i128 gcd128(i128 a, i128 b)
{
    a = abs128(a);
    b = abs128(b);
    while (b != 0) {
        i128 r = a % b;
        a = b;
        b = r;
    }
    return a;
}

inline CMTime infinityOfSign(int sign)
{
    return sign < 0 ? kCMTimeNegativeInfinity : kCMTimePositiveInfinity;
}

/// The rounding-flag bit of the operands, carried into a result.
inline CMTimeFlags roundedBit(const CMTime& t) { return t.flags & kCMTimeFlags_HasBeenRounded; }

/// n ÷ d (d > 0) rounded by `method` (QuickTime must already be resolved to
/// toward or away from zero); `inexact` is set when a remainder was dropped.
i128 divRound(i128 n, i128 d, CMTimeRoundingMethod method, bool& inexact);

/// num ÷ den × scale, rounded by `method` (den > 0, |den| below 2^96,
/// 0 < scale < 2^31). Returns false when the result is certain not to fit a
/// 64-bit value; otherwise `out` holds it (still to be checked with fits).
bool scaleRational(i128 num, i128 den, i128 scale, CMTimeRoundingMethod method, i128& out, bool& inexact);

/// A time for the rational num ÷ den seconds (den ≠ 0): exact in
/// `preferredTimescale` when possible, else the reduced fraction when it fits,
/// else rounded half away from zero in `preferredTimescale`, halving it until
/// the value fits, else ±infinity. `extraFlags` are or-ed into a finite result.
CMTime makeRational(i128 num, i128 den, CMTimeScale preferredTimescale, CMTimeFlags extraFlags, CMTimeEpoch epoch);

/// num ÷ den seconds (den > 0) in `timescale`, rounded by `method`; on overflow
/// the timescale is halved while `halveOnOverflow`, else (or once it reaches
/// zero) the result is ±infinity.
CMTime roundToTimescale(i128 num, i128 den, int64_t timescale, CMTimeRoundingMethod method, bool halveOnOverflow,
                        CMTimeFlags extraFlags, CMTimeEpoch epoch);

enum class AddRules {
    /// Epochs must match and are kept; lcm up to kCMTimeMaxTimescale; the
    /// timescale is halved on overflow.
    Platform,
    /// Epochs ignored (result epoch 0); lcm up to the 32-bit limit, else the
    /// larger timescale; saturation to ±infinity on overflow.
    Safer,
};

/// lhs + rhs (or lhs − rhs) under the given rules, special values included.
CMTime addTimes(CMTime lhs, CMTime rhs, bool subtract, AddRules rules);

/// A time for `scaled` ticks of `timescale` (a finite real), rounded half away
/// from zero (flagged when inexact); the timescale is halved while the value
/// does not fit, then the result is ±infinity.
CMTime realToTime(long double scaled, int64_t timescale, CMTimeFlags extraFlags, CMTimeEpoch epoch);

/// time × multiplier ÷ divisor for reals, special values included; the
/// result's timescale is the time's, doubled while below 65536.
CMTime multiplyByReal(CMTime time, double multiplier, double divisor);

} // namespace cmt_detail
