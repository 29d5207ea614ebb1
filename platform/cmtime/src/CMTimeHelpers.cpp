/*
 * Supplies the time operations that the platform set lacks: saturating sums, snapping to a grid of
 * sample durations, sample counting, and products and quotients of two times. Operands are
 * classified with kindOf, special values return early, and the numeric cases are built as exact
 * 128-bit fractions. These are then rounded once by divRound or handed to makeRational and its
 * relatives. Functions that return a plain integer have no way to mark a special value, so they
 * report 0 or a saturated limit.
 */
#include <cmtime/CMTimeHelpers.h>

#include "CMTimeMath.h"

#include <cmath>
#include <limits>

using namespace cmt_detail;

namespace {

// Meaningful for the two infinite kinds alone; every other kind would read as −1, so callers test
// isInfinite or rule out the rest first.
int infinitySign(Kind k) { return k == Kind::PositiveInfinity ? 1 : -1; }

bool isInfinite(Kind k) { return k == Kind::PositiveInfinity || k == Kind::NegativeInfinity; }

// Quotients of 128-bit products can exceed 64 bits, and a bare cast would wrap to an unrelated
// count.
int64_t clampToInt64(i128 v)
{
    if (v > INT64_MAX)
        return INT64_MAX;
    if (v < INT64_MIN)
        return INT64_MIN;
    return int64_t(v);
}

/// The multiple n·|d| next to `time` (floor or ceiling), exact. Written in
/// the time's timescale when it can be (unless `inDurationScale`), else in the
/// duration's; only when neither fits is it rounded, on the side that keeps
/// the floor (ceiling) property.
CMTime toMultiple(CMTime time, CMTime duration, bool ceiling, bool inDurationScale)
{
    // A zero duration has no grid and would make the divisor below zero, so the time comes back as
    // it was.
    if (kindOf(time) != Kind::Numeric || kindOf(duration) != Kind::Numeric || duration.value == 0)
        return time;
    const CMTimeRoundingMethod method =
        ceiling ? kCMTimeRoundingMethod_RoundTowardPositiveInfinity : kCMTimeRoundingMethod_RoundTowardNegativeInfinity;
    // The sign of the duration is dropped because its multiples are the same either way, and
    // divRound needs a positive divisor.
    const i128 dv = abs128(duration.value);
    const i128 dts = duration.timescale;
    bool inexact = false;
    // time ÷ d = (value · dts) ÷ (timescale · dv)
    const i128 n = divRound(i128(time.value) * dts, i128(time.timescale) * dv, method, inexact);
    // The multiple counted in ticks of the duration's timescale; at most one
    // duration beyond |time|, so below 2^95.
    const i128 ticks = n * dv;

    if (!inDurationScale) {
        // For 50/600 and a duration of 1/30, n is 2.5 floored to 2, and 2·600 ÷ 30 gives 40/600.
        // With a duration of 1001/30000 the multiple is 2002/30000, which 600 cannot hold exactly,
        // so the duration's timescale is used.
        const i128 inTimeScale = ticks * time.timescale;
        if (inTimeScale % dts == 0 && fits(inTimeScale / dts))
            return CMTime{int64_t(inTimeScale / dts), time.timescale, kCMTimeFlags_Valid, time.epoch};
    }
    if (fits(ticks))
        return CMTime{int64_t(ticks), CMTimeScale(dts), kCMTimeFlags_Valid, time.epoch};
    // Reusing `method` keeps a floor from landing above the time and a ceiling from landing below
    // it.
    return roundToTimescale(ticks, dts, time.timescale, method, false, 0, time.epoch);
}

} // namespace

// Accepts operands from different epochs, which CMTimeAdd answers with the invalid time.
CMTime KW_CMTimeSaferAdd(CMTime lhs, CMTime rhs)
{
    return addTimes(lhs, rhs, false, AddRules::Safer);
}

CMTime KW_CMTimeSaferSubtract(CMTime lhs, CMTime rhs)
{
    return addTimes(lhs, rhs, true, AddRules::Safer);
}

// Stays exact where it can: an even value is halved, and an odd one keeps its value while the
// timescale doubles, so 3/30 becomes 3/60.
CMTime KW_CMTimeHalve(CMTime time)
{
    if (kindOf(time) != Kind::Numeric)
        return time;
    if (time.value % 2 == 0) {
        time.value /= 2;
        return time;
    }
    // Doubling a larger timescale would overflow 32 bits. Those odd values are rounded instead, so
    // 3 ticks become 1.5 and then 2, with the rounded flag.
    if (time.timescale <= INT32_MAX / 2) {
        time.timescale *= 2;
        return time;
    }
    return roundToTimescale(time.value, i128(time.timescale) * 2, time.timescale,
                            kCMTimeRoundingMethod_RoundHalfAwayFromZero, false, roundedBit(time), time.epoch);
}

// Rounds toward negative infinity, also below zero: −1/30 on a grid of 2/30 gives −2/30, not 0.
CMTime KW_CMTimeFloorToSampleDuration(CMTime time, CMTime sampleDuration)
{
    return toMultiple(time, sampleDuration, false, false);
}

CMTime KW_CMTimeCeilingToSampleDuration(CMTime time, CMTime sampleDuration)
{
    return toMultiple(time, sampleDuration, true, false);
}

// The same floor as KW_CMTimeFloorToSampleDuration, but written in the sample duration's
// timescale: 50/600 on a 1/30 grid gives 2/30 instead of 40/600.
CMTime KW_CMTimeGetSampleTime(CMTime time, CMTime sampleDuration)
{
    return toMultiple(time, sampleDuration, false, true);
}

// Counts whole samples from time0 to time1, rounded down, so times before time0 get negative
// numbers. With time0 at zero and samples of 1/30, 50/600 is in sample 2 and −1/600 in sample −1.
// Epochs play no part.
int64_t KW_CMTimeGetSampleNumber(CMTime time0, CMTime time1, CMTime sampleDuration)
{
    const Kind k0 = kindOf(time0);
    const Kind k1 = kindOf(time1);
    // Unusable input also yields 0, the number of the first sample, so a caller that must tell
    // them apart has to check its times beforehand.
    if (kindOf(sampleDuration) != Kind::Numeric || sampleDuration.value == 0)
        return 0;
    if (k0 == Kind::Invalid || k1 == Kind::Invalid || k0 == Kind::Indefinite || k1 == Kind::Indefinite)
        return 0;
    if (isInfinite(k0) || isInfinite(k1)) {
        // The sign of time1 − time0; ∞ − ∞ of one sign has none.
        int s = isInfinite(k1) ? infinitySign(k1) : -infinitySign(k0);
        if (isInfinite(k0) && isInfinite(k1) && k0 == k1)
            return 0;
        // A finite time1 measured from negative infinity is infinitely far ahead and gives
        // INT64_MAX.
        return s > 0 ? INT64_MAX : INT64_MIN;
    }
    // (time1 − time0) ÷ d = (v1·t0 − v0·t1)·dts ÷ (t0·t1·|dv|); the numerator
    // stays below 2^127 and the denominator below 2^126.
    const i128 diff = i128(time1.value) * time0.timescale - i128(time0.value) * time1.timescale;
    const i128 num = diff * sampleDuration.timescale;
    const i128 den = i128(time0.timescale) * time1.timescale * abs128(sampleDuration.value);
    bool inexact = false;
    return clampToInt64(divRound(num, den, kCMTimeRoundingMethod_RoundTowardNegativeInfinity, inexact));
}

// Halves go up, not away from zero: at timescale 1, 1/2 becomes 1 while −1/2 becomes 0. This keeps
// the rounding direction the same on both sides of zero.
CMTime KW_CMTimeRoundToNearestTick(CMTime time, CMTimeScale timescale)
{
    if (kindOf(time) != Kind::Numeric || timescale <= 0)
        return time;
    // floor(value·ts ÷ timescale + 1/2) = floor((2·value·ts + timescale) ÷ (2·timescale))
    bool inexact = false;
    i128 n = divRound(2 * i128(time.value) * timescale + time.timescale, 2 * i128(time.timescale),
                      kCMTimeRoundingMethod_RoundTowardNegativeInfinity, inexact);
    if (!fits(n))
        return infinityOfSign(sign128(n));
    // The flags are set afresh, so the result carries no rounded mark even when the tick was
    // moved.
    return CMTime{int64_t(n), timescale, kCMTimeFlags_Valid, time.epoch};
}

CMTime KW_CMTimeMultiplyTruncating(CMTime time, double count)
{
    if (kindOf(time) != Kind::Numeric)
        return time;
    // The product is taken in double precision on purpose: frame positions
    // are doubles and the result must match their truncation.
    double product = static_cast<double>(time.value) * count;
    // Arises from a NaN count, or from a zero value times an infinite count.
    if (std::isnan(product))
        return kCMTimeInvalid;
    // Casting a double outside the 64-bit range is undefined, so the limit is checked before the
    // cast. A product of exactly −2^63 also becomes an infinity.
    if (!(std::fabs(product) < 0x1p63))
        return infinityOfSign(product < 0 ? -1 : 1);
    time.value = static_cast<int64_t>(product); // truncates toward zero
    return time;
}

// Drops the fraction toward zero, unlike KW_CMTimeGetSampleNumber: −50/600 by 1/30 is −2.5 and
// gives −2, where the sample number from zero would be −3.
int64_t KW_CMTimeDivideTruncating(CMTime lhs, CMTime rhs)
{
    if (kindOf(lhs) != Kind::Numeric || kindOf(rhs) != Kind::Numeric || rhs.value == 0)
        return 0;
    i128 num = i128(lhs.value) * rhs.timescale;
    i128 den = i128(lhs.timescale) * rhs.value;
    // divRound requires a positive divisor, so the sign of rhs moves to the numerator.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    bool inexact = false;
    return clampToInt64(divRound(num, den, kCMTimeRoundingMethod_RoundTowardZero, inexact));
}

CMTime KW_CMTimeMultiply64Divide64(CMTime time, int64_t multiplier, int64_t divisor)
{
    // Tested before the kind, so even an infinite time divided by zero is invalid.
    if (divisor == 0)
        return kCMTimeInvalid;
    const Kind kind = kindOf(time);
    if (kind == Kind::Invalid || kind == Kind::Indefinite)
        return kind == Kind::Invalid ? kCMTimeInvalid : kCMTimeIndefinite;
    if (kind != Kind::Numeric) {
        if (multiplier == 0)
            return kCMTimeIndefinite;
        return infinityOfSign(infinitySign(kind) * (multiplier < 0 ? -1 : 1) * (divisor < 0 ? -1 : 1));
    }
    // The full product, up to 2^126, is formed before dividing, so no precision is lost between
    // the two steps.
    return makeRational(i128(time.value) * multiplier, i128(time.timescale) * divisor, time.timescale,
                        roundedBit(time), time.epoch);
}

CMTime KW_CMTimeDivideByFloat64(CMTime time, double divisor)
{
    return multiplyByReal(time, 1.0, divisor);
}

CMTime KW_CMTimeMultiplyByTime(CMTime lhs, CMTime rhs)
{
    const Kind ka = kindOf(lhs);
    const Kind kb = kindOf(rhs);
    if (ka == Kind::Invalid || kb == Kind::Invalid)
        return kCMTimeInvalid;
    if (ka == Kind::Indefinite || kb == Kind::Indefinite)
        return kCMTimeIndefinite;
    if (isInfinite(ka) || isInfinite(kb)) {
        // Zero has to be caught before the signs are taken, since the sign tests below would count
        // it as positive.
        if ((ka == Kind::Numeric && lhs.value == 0) || (kb == Kind::Numeric && rhs.value == 0))
            return kCMTimeIndefinite;
        int sa = isInfinite(ka) ? infinitySign(ka) : (lhs.value < 0 ? -1 : 1);
        int sb = isInfinite(kb) ? infinitySign(kb) : (rhs.value < 0 ? -1 : 1);
        return infinityOfSign(sa * sb);
    }
    // Multiplies the two as seconds: 3/2 times 1/3 is 3/6, written as 1/2 in the timescale of lhs.
    // The epoch is 0 whatever the operands had.
    return makeRational(i128(lhs.value) * rhs.value, i128(lhs.timescale) * rhs.timescale, lhs.timescale,
                        roundedBit(lhs) | roundedBit(rhs), 0);
}

// The plain ratio of the two, expressed as a time: 1/2 divided by 1/30 is 15, stored as 30/2. The
// epoch of the result is 0.
CMTime KW_CMTimeDivideByTime(CMTime lhs, CMTime rhs)
{
    const Kind ka = kindOf(lhs);
    const Kind kb = kindOf(rhs);
    if (ka == Kind::Invalid || kb == Kind::Invalid)
        return kCMTimeInvalid;
    if (ka == Kind::Indefinite || kb == Kind::Indefinite)
        return kCMTimeIndefinite;
    if (isInfinite(ka)) {
        if (isInfinite(kb))
            return kCMTimeIndefinite;
        return infinityOfSign(infinitySign(ka) * (rhs.value < 0 ? -1 : 1));
    }
    if (isInfinite(kb))
        return CMTime{0, lhs.timescale, kCMTimeFlags_Valid, 0};
    // makeRational needs a non-zero denominator, so division by zero ends here: 0 ÷ 0 is
    // indefinite, otherwise the sign of lhs picks the infinity.
    if (rhs.value == 0)
        return lhs.value == 0 ? kCMTimeIndefinite : infinityOfSign(lhs.value < 0 ? -1 : 1);
    return makeRational(i128(lhs.value) * rhs.timescale, i128(lhs.timescale) * rhs.value, lhs.timescale,
                        roundedBit(lhs) | roundedBit(rhs), 0);
}

double KW_CMTimeDivideToFloat64(CMTime lhs, CMTime rhs)
{
    if (kindOf(lhs) == Kind::Numeric && kindOf(rhs) == Kind::Numeric && rhs.value != 0) {
        // Cross-multiplying in integers keeps both products exact, so 1/3 by 1/30 is 30 ÷ 3 = 10
        // and does not pass through two rounded second counts.
        long double num = static_cast<long double>(i128(lhs.value) * rhs.timescale);
        long double den = static_cast<long double>(i128(lhs.timescale) * rhs.value);
        return static_cast<double>(num / den);
    }
    // Infinite, zero and non-numeric operands follow the real rules of their
    // seconds (NaN for invalid and indefinite).
    return CMTimeGetSeconds(lhs) / CMTimeGetSeconds(rhs);
}
