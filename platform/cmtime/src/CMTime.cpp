/*
 * Does the basic arithmetic on times: conversion from and to seconds, ordering, change of
 * timescale, sums and scaling. Invalid, indefinite and infinite operands are settled first, and
 * the numeric remainder goes to the shared helpers in cmt_detail, which pick the timescale, set
 * the rounded flag and turn overflow into an infinity. Times are passed by value and there is no
 * shared state, so calls may come in any order.
 */
#include <cmtime/CMTime.h>

#include "CMTimeMath.h"

#include <cmath>
#include <limits>

using namespace cmt_detail;

CMTime CMTimeMakeWithSeconds(double seconds, CMTimeScale preferredTimescale)
{
    // NaN is rejected here because realToTime expects a real number of ticks; infinite seconds are
    // then mapped to the infinite times for the same reason.
    if (preferredTimescale <= 0 || std::isnan(seconds))
        return kCMTimeInvalid;
    if (std::isinf(seconds))
        return infinityOfSign(seconds < 0 ? -1 : 1);
    // 0.33 s at timescale 30 is 9.9 ticks, stored as 10/30 with the rounded flag. A value too
    // large for 64 bits gets a smaller timescale than the preferred one.
    return realToTime(static_cast<long double>(seconds) * preferredTimescale, preferredTimescale, 0, 0);
}

double CMTimeGetSeconds(CMTime time)
{
    switch (kindOf(time)) {
    case Kind::Numeric:
        // Divide in extended precision so that values beyond 2^53 still give
        // the correctly rounded double.
        return static_cast<double>(static_cast<long double>(time.value) / time.timescale);
    case Kind::PositiveInfinity:
        return std::numeric_limits<double>::infinity();
    case Kind::NegativeInfinity:
        return -std::numeric_limits<double>::infinity();
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

// A total order built in steps: invalid times sort first and equal each other, then the epoch
// decides, then the kind, and the value last. Hence a later epoch wins even against positive
// infinity in an earlier one.
int32_t CMTimeCompare(CMTime time1, CMTime time2)
{
    Kind k1 = kindOf(time1);
    Kind k2 = kindOf(time2);
    if (k1 == Kind::Invalid || k2 == Kind::Invalid) {
        if (k1 == k2)
            return 0;
        return k1 == Kind::Invalid ? -1 : 1;
    }
    if (time1.epoch != time2.epoch)
        return time1.epoch < time2.epoch ? -1 : 1;
    if (k1 != k2)
        return k1 < k2 ? -1 : 1; // Kind is declared in sort order
    if (k1 != Kind::Numeric)
        return 0;
    if (time1.timescale == time2.timescale)
        return (time1.value > time2.value) - (time1.value < time2.value);
    // Cross products of a 64-bit value and a 32-bit timescale need 95 bits.
    i128 a = i128(time1.value) * time2.timescale;
    // 1/30 against 33/1000 compares 1·1000 with 33·30, so 1000 > 990 and the result is 1, with no
    // rounding.
    i128 b = i128(time2.value) * time1.timescale;
    return (a > b) - (a < b);
}

CMTime CMTimeMinimum(CMTime time1, CMTime time2)
{
    // Without this test an invalid time would win as the smallest, since CMTimeCompare sorts it
    // first. On a tie time1 is returned, so 1/2 against 2/4 keeps the form 1/2.
    if (!CMTIME_IS_VALID(time1) || !CMTIME_IS_VALID(time2))
        return kCMTimeInvalid;
    return CMTimeCompare(time1, time2) <= 0 ? time1 : time2;
}

CMTime CMTimeMaximum(CMTime time1, CMTime time2)
{
    if (!CMTIME_IS_VALID(time1) || !CMTIME_IS_VALID(time2))
        return kCMTimeInvalid;
    return CMTimeCompare(time1, time2) >= 0 ? time1 : time2;
}

CMTime CMTimeConvertScale(CMTime time, CMTimeScale newTimescale, CMTimeRoundingMethod method)
{
    if (!CMTIME_IS_NUMERIC(time))
        return time;
    if (time.timescale <= 0 || newTimescale <= 0)
        return kCMTimeInvalid;
    if (time.timescale == newTimescale)
        return time;
    // QuickTime rounding is resolved here because divRound has no case for it. Going from 30000 to
    // the coarser 600, 1001 ticks are 20.02 and become 21, where the default method gives 20.
    if (method == kCMTimeRoundingMethod_QuickTime)
        method = newTimescale > time.timescale ? kCMTimeRoundingMethod_RoundTowardZero
                                               : kCMTimeRoundingMethod_RoundAwayFromZero;
    else if (method < kCMTimeRoundingMethod_RoundHalfAwayFromZero ||
             method > kCMTimeRoundingMethod_RoundTowardNegativeInfinity)
        method = kCMTimeRoundingMethod_Default;
    // The caller asked for this timescale, so it is not halved on overflow; the result becomes an
    // infinity instead.
    return roundToTimescale(time.value, time.timescale, newTimescale, method, false, roundedBit(time), time.epoch);
}

CMTime CMTimeAdd(CMTime lhs, CMTime rhs)
{
    return addTimes(lhs, rhs, false, AddRules::Platform);
}

CMTime CMTimeSubtract(CMTime lhs, CMTime rhs)
{
    return addTimes(lhs, rhs, true, AddRules::Platform);
}

CMTime CMTimeMultiply(CMTime time, int32_t multiplier)
{
    switch (kindOf(time)) {
    case Kind::Invalid:
        return kCMTimeInvalid;
    case Kind::Indefinite:
        return kCMTimeIndefinite;
    case Kind::PositiveInfinity:
    case Kind::NegativeInfinity:
        if (multiplier == 0)
            return kCMTimeIndefinite;
        return infinityOfSign((kindOf(time) == Kind::PositiveInfinity ? 1 : -1) * (multiplier < 0 ? -1 : 1));
    case Kind::Numeric:
        break;
    }
    // Exact while the product fits. On overflow the timescale is halved: 2^62 ticks at 600 times 4
    // end as 2^62 ticks at 150.
    return roundToTimescale(i128(time.value) * multiplier, time.timescale, time.timescale,
                            kCMTimeRoundingMethod_RoundHalfAwayFromZero, true, roundedBit(time), time.epoch);
}

CMTime CMTimeMultiplyByFloat64(CMTime time, double multiplier)
{
    return multiplyByReal(time, multiplier, 1.0);
}

CMTime CMTimeMultiplyByRatio(CMTime time, int32_t multiplier, int32_t divisor)
{
    if (divisor == 0)
        return kCMTimeInvalid;
    switch (kindOf(time)) {
    case Kind::Invalid:
        return kCMTimeInvalid;
    case Kind::Indefinite:
        return kCMTimeIndefinite;
    case Kind::PositiveInfinity:
    case Kind::NegativeInfinity:
        if (multiplier == 0)
            return kCMTimeIndefinite;
        return infinityOfSign((kindOf(time) == Kind::PositiveInfinity ? 1 : -1) * (multiplier < 0 ? -1 : 1) *
                              (divisor < 0 ? -1 : 1));
    case Kind::Numeric:
        break;
    }
    // The division goes into the denominator, so 10/30 times 1/3 is 10/90 and comes back as the
    // exact 1/9 rather than a rounded count of thirtieths. A negative divisor is handled by
    // makeRational.
    return makeRational(i128(time.value) * multiplier, i128(time.timescale) * divisor, time.timescale,
                        roundedBit(time), time.epoch);
}

CMTime CMTimeAbsoluteValue(CMTime time)
{
    switch (kindOf(time)) {
    case Kind::NegativeInfinity:
        return kCMTimePositiveInfinity;
    case Kind::Numeric:
        if (time.value < 0) {
            // INT64_MIN has no positive 64-bit counterpart, and negating it would be signed
            // overflow.
            if (time.value == INT64_MIN)
                return kCMTimePositiveInfinity;
            time.value = -time.value;
        }
        return time;
    default:
        return time;
    }
}
