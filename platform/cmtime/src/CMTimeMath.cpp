/*
 * Carries out the exact arithmetic behind the time operations. A result starts as a 128-bit
 * fraction of seconds; makeRational and addTimes choose a timescale for it, roundToTimescale fits
 * it there, and scaleRational and divRound do the division and report whether anything was lost.
 * Real-number factors take a separate path through multiplyByReal and realToTime. Special values
 * are settled in addTimes and multiplyByReal before any arithmetic, so the helpers below them see
 * plain numbers.
 */
#include "CMTimeMath.h"

#include <cmath>

namespace cmt_detail {

i128 divRound(i128 n, i128 d, CMTimeRoundingMethod method, bool& inexact)
{
    // C++ division truncates toward zero, so q and r carry the sign of n.
    i128 q = n / d;
    i128 r = n % d;
    inexact = r != 0;
    // The cases below rely on a non-zero remainder; without this exit a ceiling or a rounding away
    // from zero would step past an exact quotient.
    if (!inexact)
        return q;
    i128 awayStep = n < 0 ? -1 : 1;
    switch (method) {
    case kCMTimeRoundingMethod_RoundTowardZero:
        return q;
    case kCMTimeRoundingMethod_RoundAwayFromZero:
        return q + awayStep;
    case kCMTimeRoundingMethod_RoundTowardPositiveInfinity:
        // Tests n rather than q, because a small fraction truncates to q = 0 and loses its sign: 1
        // ÷ 3 goes up to 1, while −1 ÷ 3 stays at 0.
        return n > 0 ? q + 1 : q;
    case kCMTimeRoundingMethod_RoundTowardNegativeInfinity:
        return n < 0 ? q - 1 : q;
    default:
        // Half away from zero: 5 ÷ 2 has q = 2 and r = 1, and 2·1 ≥ 2 steps to 3; −5 ÷ 2 gives −3.
        return 2 * abs128(r) >= d ? q + awayStep : q;
    }
}

bool scaleRational(i128 num, i128 den, i128 scale, CMTimeRoundingMethod method, i128& out, bool& inexact)
{
    // num × scale could exceed 128 bits, so split off the whole part first:
    // num = q·den + r with |r| < den, and q, r of one sign, which makes every
    // rounding method commute with adding the whole part q·scale.
    i128 q = num / den;
    i128 r = num % den;
    const i128 limit = i128(1) << 64;
    // The scale is at least 1, so such a whole part already exceeds 64 bits. The bound also keeps
    // q·scale below 2^96.
    if (q > limit || q < -limit) {
        inexact = false;
        return false;
    }
    // 7 ÷ 2 seconds at scale 600 has q = 3 and r = 1: 1800 plus 600 ÷ 2 gives 2100.
    out = q * scale + divRound(r * scale, den, method, inexact);
    return true;
}

CMTime roundToTimescale(i128 num, i128 den, int64_t timescale, CMTimeRoundingMethod method, bool halveOnOverflow,
                        CMTimeFlags extraFlags, CMTimeEpoch epoch)
{
    // Each pass starts again from num and den, so rounding at one timescale does not build on
    // rounding at the one before. An odd timescale halves downward, such as 75 to 37.
    while (timescale > 0) {
        i128 v = 0;
        bool inexact = false;
        if (scaleRational(num, den, timescale, method, v, inexact) && fits(v)) {
            CMTimeFlags flags = kCMTimeFlags_Valid | extraFlags | (inexact ? kCMTimeFlags_HasBeenRounded : 0u);
            return CMTime{int64_t(v), CMTimeScale(timescale), flags, epoch};
        }
        if (!halveOnOverflow)
            break;
        timescale /= 2;
    }
    return infinityOfSign(sign128(num));
}

CMTime makeRational(i128 num, i128 den, CMTimeScale preferredTimescale, CMTimeFlags extraFlags, CMTimeEpoch epoch)
{
    // scaleRational and roundToTimescale need a positive denominator, so the sign is moved to the
    // numerator.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    i128 v = 0;
    bool inexact = false;
    // This is a test for exactness: a truncated result is discarded, so the choice of rounding
    // method has no effect.
    if (scaleRational(num, den, preferredTimescale, kCMTimeRoundingMethod_RoundTowardZero, v, inexact) && !inexact &&
        fits(v))
        return CMTime{int64_t(v), preferredTimescale, kCMTimeFlags_Valid | extraFlags, epoch};

    // 10/90 with timescale 30 is 3.33 ticks and fails above, but reduces to 1/9, which is exact.
    // The divisor g is at least 1 because den is not zero.
    i128 g = gcd128(num, den);
    i128 rn = num / g;
    i128 rd = den / g;
    if (rd <= INT32_MAX && fits(rn))
        return CMTime{int64_t(rn), CMTimeScale(rd), kCMTimeFlags_Valid | extraFlags, epoch};

    // Neither exact form fits, so precision is given up here, and further by halving if the value
    // is still too large.
    return roundToTimescale(num, den, preferredTimescale, kCMTimeRoundingMethod_RoundHalfAwayFromZero, true, extraFlags,
                            epoch);
}

CMTime addTimes(CMTime lhs, CMTime rhs, bool subtract, AddRules rules)
{
    const bool platform = rules == AddRules::Platform;
    Kind ka = kindOf(lhs);
    Kind kb = kindOf(rhs);
    if (ka == Kind::Invalid || kb == Kind::Invalid)
        return kCMTimeInvalid;
    // Checked before the infinities, so under the platform rules even an infinite operand from
    // another epoch makes the sum invalid.
    if (platform && lhs.epoch != rhs.epoch)
        return kCMTimeInvalid;
    // Turning the infinity of rhs around reduces subtraction to addition: ∞ − ∞ becomes ∞ + (−∞),
    // which is indefinite below. Numeric values are negated later.
    if (subtract) {
        if (kb == Kind::PositiveInfinity)
            kb = Kind::NegativeInfinity;
        else if (kb == Kind::NegativeInfinity)
            kb = Kind::PositiveInfinity;
    }
    if (ka == Kind::Indefinite || kb == Kind::Indefinite)
        return kCMTimeIndefinite;
    const bool infA = ka != Kind::Numeric;
    const bool infB = kb != Kind::Numeric;
    if (infA && infB)
        return ka == kb ? infinityOfSign(ka == Kind::PositiveInfinity ? 1 : -1) : kCMTimeIndefinite;
    if (infA || infB) {
        Kind k = infA ? ka : kb;
        return infinityOfSign(k == Kind::PositiveInfinity ? 1 : -1);
    }

    const CMTimeEpoch epoch = platform ? lhs.epoch : 0;
    const CMTimeFlags carried = roundedBit(lhs) | roundedBit(rhs);
    const int64_t ta = lhs.timescale;
    const int64_t tb = rhs.timescale;
    const int64_t g = int64_t(gcd128(ta, tb));
    const int64_t lcm = ta / g * tb;
    // Widened before the negation, as −INT64_MIN does not fit 64 bits.
    const i128 vb = subtract ? -i128(rhs.value) : i128(rhs.value);
    // The exact sum, counted in units of 1/lcm seconds.
    const i128 num = i128(lhs.value) * (tb / g) + vb * (ta / g);

    // 1/30 + 1/25 has g = 5 and lcm = 150, so num is 1·5 + 1·6 and the sum is exactly 11/150.
    // Rounding arises when the lcm is over the limit, or when an overflow forces a smaller
    // timescale.
    int64_t target = lcm;
    if (platform) {
        if (lcm > kCMTimeMaxTimescale)
            target = kCMTimeMaxTimescale;
    } else if (lcm > INT32_MAX) {
        target = ta > tb ? ta : tb;
    }
    return roundToTimescale(num, lcm, target, kCMTimeRoundingMethod_RoundHalfAwayFromZero, platform, carried, epoch);
}

CMTime realToTime(long double scaled, int64_t timescale, CMTimeFlags extraFlags, CMTimeEpoch epoch)
{
    // Taken before the loop, because the last halving multiplies `scaled` by 0 and would lose the
    // sign needed for the infinity.
    const int sign = scaled < 0 ? -1 : 1;
    while (timescale > 0) {
        long double r = std::round(scaled); // halves away from zero
        if (std::fabs(r) < 0x1p63L) {
            CMTimeFlags flags = kCMTimeFlags_Valid | extraFlags | (r != scaled ? kCMTimeFlags_HasBeenRounded : 0u);
            return CMTime{static_cast<int64_t>(r), CMTimeScale(timescale), flags, epoch};
        }
        int64_t halved = timescale / 2;
        // Uses the real ratio of the timescales, not a plain half, so that 75 to 37 still
        // describes the same number of seconds.
        scaled = scaled * halved / timescale;
        timescale = halved;
    }
    return infinityOfSign(sign);
}

namespace {

// Reads the sign bit, so −0.0 counts as negative and a positive time divided by it gives negative
// infinity.
int signOf(long double x) { return std::signbit(x) ? -1 : 1; }

} // namespace

CMTime multiplyByReal(CMTime time, double multiplier, double divisor)
{
    if (std::isnan(multiplier) || std::isnan(divisor))
        return kCMTimeInvalid;
    const Kind kind = kindOf(time);
    if (kind == Kind::Invalid)
        return kCMTimeInvalid;
    if (kind == Kind::Indefinite)
        return kCMTimeIndefinite;

    if (kind != Kind::Numeric) {
        // ∞ × 0 and ∞ ÷ ∞ have no value.
        if (multiplier == 0 || std::isinf(divisor))
            return kCMTimeIndefinite;
        int s = (kind == Kind::PositiveInfinity ? 1 : -1) * signOf(multiplier) * signOf(divisor);
        return infinityOfSign(s);
    }

    const bool zeroTime = time.value == 0;
    if (divisor == 0) {
        if (zeroTime || multiplier == 0)
            return kCMTimeIndefinite;
        return infinityOfSign((time.value < 0 ? -1 : 1) * signOf(multiplier) * signOf(divisor));
    }
    if (std::isinf(multiplier)) {
        if (std::isinf(divisor) || zeroTime)
            return kCMTimeIndefinite;
        return infinityOfSign((time.value < 0 ? -1 : 1) * signOf(multiplier) * signOf(divisor));
    }
    // The multiplier is known to be finite by now, so dividing by an infinity gives zero in the
    // time's own timescale.
    if (std::isinf(divisor))
        return CMTime{0, time.timescale, kCMTimeFlags_Valid, time.epoch};

    // Small timescales are widened (by a power of two, so the value scales
    // exactly) to keep some fractional precision of the product.
    int64_t timescale = time.timescale;
    long double widen = 1;
    while (timescale < 65536 && timescale * 2 <= INT32_MAX) {
        timescale *= 2;
        widen *= 2;
    }
    // 1/30 times 0.5 is widened to 4096/122880 and gives 2048/122880, exactly 1/60; at timescale
    // 30 it would be half a tick and round to 1.
    long double scaled = static_cast<long double>(time.value) * widen * multiplier / divisor;
    return realToTime(scaled, timescale, roundedBit(time), time.epoch);
}

} // namespace cmt_detail
