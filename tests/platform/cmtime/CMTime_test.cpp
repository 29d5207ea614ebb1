/*
 * Pins down rational time arithmetic, where a numeric time is value/timescale seconds with flags
 * and an epoch. Tables of inputs and expected fields drive the larger tests, with SCOPED_TRACE
 * naming the failing row. HasFields checks the representation, so a result with the right value in
 * the wrong timescale, or without its rounded flag, still fails; the CMTIME_IS_ macros check
 * results that carry no number. Making a time from seconds, adding and multiplying share one
 * overflow policy: the timescale is halved to make the value fit, and an infinity results when
 * that is not enough.
 */
#include "CMTimeTestSupport.h"

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// Adds flag bits and keeps those already set. The time is passed by value, so the caller's copy
// does not change.
constexpr CMTime withFlags(CMTime t, uint32_t extra)
{
    t.flags |= extra;
    return t;
}

TEST(CMTime, ConstantsAndTests)
{
    struct Case {
        const char* name;
        CMTime t;
        // The infinities and the indefinite time count as valid but not numeric, so a validity
        // test alone does not prove that value and timescale can be used.
        bool valid, numeric, posInf, negInf, indefinite;
    };
    const Case cases[] = {
        {"zero", kCMTimeZero, true, true, false, false, false},
        {"invalid", kCMTimeInvalid, false, false, false, false, false},
        {"+inf", kCMTimePositiveInfinity, true, false, true, false, false},
        {"-inf", kCMTimeNegativeInfinity, true, false, false, true, false},
        {"indefinite", kCMTimeIndefinite, true, false, false, false, true},
        {"made 1/30", CMTimeMake(1, 30), true, true, false, false, false},
        {"timescale 0", CMTimeMake(1, 0), false, false, false, false, false},
        {"negative timescale", CMTimeMakeWithEpoch(1, -5, 2), false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CMTIME_IS_VALID(c.t), c.valid);
        EXPECT_EQ(CMTIME_IS_INVALID(c.t), !c.valid);
        EXPECT_EQ(CMTIME_IS_NUMERIC(c.t), c.numeric);
        EXPECT_EQ(CMTIME_IS_POSITIVE_INFINITY(c.t), c.posInf);
        EXPECT_EQ(CMTIME_IS_NEGATIVE_INFINITY(c.t), c.negInf);
        EXPECT_EQ(CMTIME_IS_INDEFINITE(c.t), c.indefinite);
    }
    EXPECT_TRUE(HasFields(kCMTimeZero, 0, 1, kValid));
    EXPECT_TRUE(HasFields(CMTimeMakeWithEpoch(7, 30, 3), 7, 30, kValid, 3));
    EXPECT_TRUE(CMTIME_HAS_BEEN_ROUNDED(withFlags(CMTimeMake(1, 3), kCMTimeFlags_HasBeenRounded)));
}

TEST(CMTime, MakeWithSecondsRoundsHalfAwayFromZero)
{
    struct Case {
        double seconds;
        int32_t timescale;
        int64_t value;
        int32_t resultTimescale;
        uint32_t flags;
    };
    // A tick count that is not whole is rounded and flagged: 0.1 s at 262144 is 26214.4 ticks,
    // stored as 26214. A whole count carries no flag even if the seconds are fractional: 1.5 s at
    // 2 is exactly 3 ticks. Half a tick moves away from zero on both sides, so 2.5 gives 3 and
    // -2.5 gives -3.
    const Case cases[] = {
        {10.0, 30000, 300000, 30000, kValid},
        {2.5, 1, 3, 1, kRounded},
        {-2.5, 1, -3, 1, kRounded},
        {2.4, 1, 2, 1, kRounded},
        {0.1, 262144, 26214, 262144, kRounded},
        {1.5, 2, 3, 2, kValid},
        {-0.25, 4, -1, 4, kValid},
        // 1e16 s at 1000 would need 1e19 ticks: the timescale halves to fit.
        {1e16, 1000, 5000000000000000000, 500, kValid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_TRUE(HasFields(CMTimeMakeWithSeconds(c.seconds, c.timescale), c.value, c.resultTimescale, c.flags));
    }
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeMakeWithSeconds(NAN, 600)));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeMakeWithSeconds(1.0, 0)));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeMakeWithSeconds(INFINITY, 600)));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeMakeWithSeconds(-INFINITY, 600)));
    // 1e300 s exceeds 64 bits even at timescale 1, so lowering the timescale cannot help and the
    // sign picks the infinity.
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeMakeWithSeconds(1e300, 600)));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeMakeWithSeconds(-1e300, 600)));
}

TEST(CMTime, GetSeconds)
{
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(CMTimeMake(1, 4)), 0.25);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(CMTimeMake(-1001, 30000)), -1001.0 / 30000.0);
    // Beyond 2^53 the quotient is still the correctly rounded one.
    EXPECT_EQ(CMTimeGetSeconds(CMTimeMake(INT64_MAX, 1)), 9223372036854775807.0);
    EXPECT_EQ(CMTimeGetSeconds(kCMTimePositiveInfinity), INFINITY);
    EXPECT_EQ(CMTimeGetSeconds(kCMTimeNegativeInfinity), -INFINITY);
    // Neither time has a number to give, hence NaN. It needs isnan because NaN compares unequal to
    // itself.
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeInvalid)));
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeIndefinite)));
}

// The order checked is total: invalid, minus infinity, numeric times, indefinite, plus infinity.
// Numeric times compare by epoch first and by exact value within one epoch, so 1 s in epoch 1 is
// later than 100 s in epoch 0.
TEST(CMTime, CompareTable)
{
    struct Case {
        const char* name;
        CMTime a, b;
        int32_t expected;
    };
    // Worked example for the row beyond 64 bits: 2^62 + 1 against (2^63 − 1)/2 gives the cross
    // products 2^63 + 2 and 2^63 − 1, so the first time is the larger.
    const Case cases[] = {
        {"equal across timescales", CMTimeMake(1, 30), CMTimeMake(2, 60), 0},
        {"1/30 < 1/25", CMTimeMake(1, 30), CMTimeMake(1, 25), -1},
        {"negative values", CMTimeMake(-1, 30), CMTimeMake(-1, 25), 1},
        {"rounded flag ignored", withFlags(CMTimeMake(1, 3), kCMTimeFlags_HasBeenRounded), CMTimeMake(1, 3), 0},
        // The cross products need more than 64 bits, and both values round to
        // the same double: only an exact comparison orders them.
        {"beyond 64-bit cross products", CMTimeMake(4611686018427387905, 1), CMTimeMake(INT64_MAX, 2), 1},
        {"huge timescales", CMTimeMake(INT64_MAX, 2147483647), CMTimeMake(INT64_MAX - 1, 2147483646), -1},
        {"epoch first", CMTimeMakeWithEpoch(1, 1, 1), CMTimeMakeWithEpoch(100, 1, 0), 1},
        {"epoch first, negative epoch", CMTimeMakeWithEpoch(100, 1, -1), CMTimeMake(-100, 1), -1},
        {"same epoch by value", CMTimeMakeWithEpoch(3, 1, 2), CMTimeMakeWithEpoch(4, 1, 2), -1},
        {"invalid below -inf", kCMTimeInvalid, kCMTimeNegativeInfinity, -1},
        {"invalid below a numeric", kCMTimeInvalid, CMTimeMake(INT64_MIN + 1, 1), -1},
        {"two invalid times are equal", kCMTimeInvalid, CMTimeMake(5, 0), 0},
        {"-inf below the smallest value", kCMTimeNegativeInfinity, CMTimeMake(INT64_MIN + 1, 1), -1},
        {"largest value below +inf", CMTimeMake(INT64_MAX, 1), kCMTimePositiveInfinity, -1},
        {"numeric below indefinite", CMTimeMake(INT64_MAX, 1), kCMTimeIndefinite, -1},
        {"indefinite below +inf", kCMTimeIndefinite, kCMTimePositiveInfinity, -1},
        {"+inf equals +inf", kCMTimePositiveInfinity, kCMTimePositiveInfinity, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CMTimeCompare(c.a, c.b), c.expected);
        // Swapping the arguments has to flip the sign and leave 0 as it is. Ordered containers
        // depend on this symmetry.
        EXPECT_EQ(CMTimeCompare(c.b, c.a), -c.expected);
    }
}

TEST(CMTime, OperatorsFollowCompare)
{
    EXPECT_TRUE(CMTimeMake(1, 30) == CMTimeMake(2, 60));
    EXPECT_TRUE(CMTimeMake(1, 30) != CMTimeMake(1, 25));
    EXPECT_TRUE(CMTimeMake(1, 30) < CMTimeMake(1, 25));
    EXPECT_TRUE(CMTimeMake(1, 25) >= CMTimeMake(1, 30));
    EXPECT_TRUE(kCMTimeInvalid < kCMTimeNegativeInfinity);

    // Times that compare equal are one key of an ordered set.
    std::set<CMTime, std::less<>> keys = {CMTimeMake(2, 60), CMTimeMake(1, 30), CMTimeMake(0, 1), kCMTimeZero,
                                          CMTimeMakeWithEpoch(0, 1, 1)};
    // Five times leave three keys: 2/60 and 1/30 are one, 0/1 and kCMTimeZero are another, and the
    // zero of epoch 1 stands apart. It comes last because the epoch is compared before the value.
    ASSERT_EQ(keys.size(), 3u);
    auto it = keys.begin();
    EXPECT_EQ(CMTimeCompare(*it++, kCMTimeZero), 0);
    EXPECT_EQ(CMTimeCompare(*it++, CMTimeMake(1, 30)), 0);
    EXPECT_EQ(it->epoch, 1);
}

// Every rounding method on positive, negative, shrinking, growing and exact
// conversions. Columns: half away, toward zero, away, QuickTime, toward +inf,
// toward -inf.
TEST(CMTime, ConvertScaleRoundingMethods)
{
    struct Case {
        const char* name;
        CMTime t;
        int32_t timescale;
        // The column index is also the index into the methods array below, so both must keep the
        // same order.
        int64_t expected[6];
        bool exact;
    };
    // The QuickTime column depends on the direction of the conversion: it rounds away from zero
    // when the timescale shrinks and toward zero when it grows. That is why 2.5 ticks give 3 for
    // 5/4 s going from 4 to 2, but 2 for 1/4 s going from 4 to 10.
    const Case cases[] = {
        {"+2.5 ticks, shrinking", CMTimeMake(5, 4), 2, {3, 2, 3, 3, 3, 2}, false},
        {"-2.5 ticks, shrinking", CMTimeMake(-5, 4), 2, {-3, -2, -3, -3, -2, -3}, false},
        {"+3.5 ticks, shrinking", CMTimeMake(7, 4), 2, {4, 3, 4, 4, 4, 3}, false},
        {"+0.4 ticks, shrinking", CMTimeMake(1, 5), 2, {0, 0, 1, 1, 1, 0}, false},
        {"+3.33 ticks, growing", CMTimeMake(1, 3), 10, {3, 3, 4, 3, 4, 3}, false},
        {"-3.33 ticks, growing", CMTimeMake(-1, 3), 10, {-3, -3, -4, -3, -3, -4}, false},
        {"+2.5 ticks, growing", CMTimeMake(1, 4), 10, {3, 2, 3, 2, 3, 2}, false},
        {"exact, growing", CMTimeMake(3, 4), 8, {6, 6, 6, 6, 6, 6}, true},
        {"exact negative, shrinking", CMTimeMake(-6, 8), 4, {-3, -3, -3, -3, -3, -3}, true},
    };
    const CMTimeRoundingMethod methods[] = {
        kCMTimeRoundingMethod_RoundHalfAwayFromZero, kCMTimeRoundingMethod_RoundTowardZero,
        kCMTimeRoundingMethod_RoundAwayFromZero,     kCMTimeRoundingMethod_QuickTime,
        kCMTimeRoundingMethod_RoundTowardPositiveInfinity, kCMTimeRoundingMethod_RoundTowardNegativeInfinity,
    };
    for (const Case& c : cases) {
        for (int m = 0; m < 6; ++m) {
            SCOPED_TRACE(::testing::Message() << c.name << ", method " << methods[m]);
            // The result keeps the requested timescale, and the rounded flag follows from whether
            // the division left a remainder, not from the method used.
            EXPECT_TRUE(HasFields(CMTimeConvertScale(c.t, c.timescale, methods[m]), c.expected[m], c.timescale,
                                  c.exact ? kValid : kRounded));
        }
    }
}

// Conversion differs from adding and multiplying in that the caller fixes the timescale. A value
// that does not fit therefore goes straight to an infinity, with no attempt at a smaller
// timescale.
TEST(CMTime, ConvertScaleEdges)
{
    // The epoch is kept; an unknown method number means the default.
    EXPECT_TRUE(HasFields(CMTimeConvertScale(CMTimeMakeWithEpoch(5, 4, 7), 2, 0), 3, 2,
                          kRounded, 7));
    EXPECT_TRUE(HasFields(CMTimeConvertScale(CMTimeMake(5, 4), 2, 99), 3, 2, kRounded));
    // Methods travel as their numbers: 3 rounds away from zero.
    EXPECT_TRUE(HasFields(CMTimeConvertScale(CMTimeMake(1, 3), 10, 3), 4, 10, kRounded));
    // Sample-rate conversion rounding away from zero: 1/30 s at 44100 Hz.
    EXPECT_TRUE(HasFields(CMTimeConvertScale(CMTimeMake(1, 30), 44100, kCMTimeRoundingMethod_RoundAwayFromZero), 1470,
                          44100, kValid));
    // 1001 × 44100 / 30000 is 1471.47 ticks, so rounding away from zero gives 1472. The 1/30 s
    // case above is exactly 1470 and stays unflagged although the same method is asked for.
    EXPECT_TRUE(HasFields(CMTimeConvertScale(CMTimeMake(1001, 30000), 44100, kCMTimeRoundingMethod_RoundAwayFromZero),
                          1472, 44100, kRounded));
    // An infinity passes through with its own zero fields; the requested 600 is not stamped on it.
    EXPECT_TRUE(HasFields(CMTimeConvertScale(kCMTimePositiveInfinity, 600, kCMTimeRoundingMethod_Default), 0, 0,
                          kCMTimePositiveInfinity.flags));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeConvertScale(kCMTimeInvalid, 600, kCMTimeRoundingMethod_Default)));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeConvertScale(CMTimeMake(1, 30), 0, kCMTimeRoundingMethod_Default)));
    // About 4.6e18 seconds at 1000 ticks each needs some 4.6e21 ticks, far beyond 64 bits.
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(
        CMTimeConvertScale(CMTimeMake(INT64_MAX / 2, 1), 1000, kCMTimeRoundingMethod_Default)));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(
        CMTimeConvertScale(CMTimeMake(-(INT64_MAX / 2), 1), 1000, kCMTimeRoundingMethod_Default)));
}

// Numeric operands are brought to the lcm of their timescales when it is small enough. For 100000
// and 99999 the lcm is 9999900000, above 10^9, so the terms become 10000 and about 10000.1 ticks
// of 10^-9 s and the sum is rounded to 20000.
TEST(CMTime, PlatformAddAndSubtract)
{
    // lcm(30, 25) is 150, so the sum is 5/150 + 6/150 = 11/150 and the difference below is 6/150 −
    // 5/150 = 1/150.
    EXPECT_TRUE(HasFields(CMTimeAdd(CMTimeMake(1, 30), CMTimeMake(1, 25)), 11, 150, kValid));
    EXPECT_TRUE(HasFields(CMTimeSubtract(CMTimeMake(1, 25), CMTimeMake(1, 30)), 1, 150, kValid));
    EXPECT_TRUE(HasFields(CMTimeAdd(CMTimeMakeWithEpoch(1, 2, 4), CMTimeMakeWithEpoch(1, 2, 4)), 2, 2, kValid, 4));
    // Epochs 4 and 0 name different timelines, so there is no meaningful sum and the result is
    // invalid, whereas the equal epochs above are kept.
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeAdd(CMTimeMakeWithEpoch(1, 2, 4), CMTimeMake(1, 2))));
    // An lcm above the largest chosen timescale falls back to 10^9 ticks.
    EXPECT_TRUE(HasFields(CMTimeAdd(CMTimeMake(1, 100000), CMTimeMake(1, 99999)), 20000, kCMTimeMaxTimescale, kRounded));
    // Overflow halves the timescale: (2^63 − 1)/2 + (2^63 − 1)/2 = (2^63 − 1)/1.
    EXPECT_TRUE(HasFields(CMTimeAdd(CMTimeMake(INT64_MAX, 2), CMTimeMake(INT64_MAX, 2)), INT64_MAX, 1, kValid));
    // The timescale is already 1 and cannot be halved, so one tick past the largest value
    // saturates.
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeAdd(CMTimeMake(INT64_MAX, 1), CMTimeMake(1, 1))));
    // Opposite infinities cancel to nothing definite. Subtracting an infinity from itself, below,
    // is the same case with the sign turned.
    EXPECT_TRUE(CMTIME_IS_INDEFINITE(CMTimeAdd(kCMTimePositiveInfinity, kCMTimeNegativeInfinity)));
    EXPECT_TRUE(CMTIME_IS_INDEFINITE(CMTimeSubtract(kCMTimePositiveInfinity, kCMTimePositiveInfinity)));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeSubtract(CMTimeMake(1, 1), kCMTimePositiveInfinity)));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeAdd(kCMTimeInvalid, CMTimeMake(1, 1))));
}

// The halving case in numbers: 2^62 ticks at timescale 4, times 2, is 2^63, one more than the
// value can hold. Dividing both parts by 2 gives 2^62 at timescale 2, which loses nothing and so
// carries no rounded flag.
TEST(CMTime, Multiply)
{
    EXPECT_TRUE(HasFields(CMTimeMultiply(CMTimeMakeWithEpoch(3, 10, 2), 4), 12, 10, kValid, 2));
    EXPECT_TRUE(HasFields(CMTimeMultiply(CMTimeMake(-3, 10), 4), -12, 10, kValid));
    // Overflow halves the timescale (rounding half away), then saturates.
    EXPECT_TRUE(HasFields(CMTimeMultiply(CMTimeMake(INT64_MAX / 2 + 1, 4), 2), INT64_MAX / 2 + 1, 2, kValid));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeMultiply(CMTimeMake(INT64_MAX, 1), 2)));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeMultiply(CMTimeMake(INT64_MAX, 1), -2)));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeMultiply(kCMTimePositiveInfinity, -1)));
    // Infinity times zero has no defined product, so the result is indefinite, neither zero nor
    // infinite.
    EXPECT_TRUE(CMTIME_IS_INDEFINITE(CMTimeMultiply(kCMTimePositiveInfinity, 0)));
}

// The doubling in numbers: 30 is doubled twelve times to 122880, the first result not below 65536,
// and the value 1 becomes 4096. Half of that is exactly 2048. A timescale such as 600000 is
// already large enough and stays, so 2.5 ticks have to be rounded to 3 there.
TEST(CMTime, MultiplyByFloat64)
{
    // Timescales below 65536 double (exactly) before the product is taken.
    EXPECT_TRUE(HasFields(CMTimeMultiplyByFloat64(CMTimeMake(1, 30), 0.5), 2048, 122880, kValid));
    EXPECT_TRUE(HasFields(CMTimeMultiplyByFloat64(CMTimeMake(1, 600000), 2.5), 3, 600000, kRounded));
    EXPECT_TRUE(HasFields(CMTimeMultiplyByFloat64(CMTimeMake(1, 600000), -2.5), -3, 600000, kRounded));
    EXPECT_TRUE(HasFields(CMTimeMultiplyByFloat64(CMTimeMakeWithEpoch(4, 100000, 3), 0.25), 1, 100000, kValid, 3));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeMultiplyByFloat64(CMTimeMake(1, 1), 1e300)));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeMultiplyByFloat64(CMTimeMake(1, 1), -INFINITY)));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeMultiplyByFloat64(kCMTimePositiveInfinity, -0.5)));
    EXPECT_TRUE(CMTIME_IS_INDEFINITE(CMTimeMultiplyByFloat64(kCMTimePositiveInfinity, 0.0)));
    // Zero times infinity is indefinite from either side: here the time is zero and the factor
    // infinite, above it is the other way round.
    EXPECT_TRUE(CMTIME_IS_INDEFINITE(CMTimeMultiplyByFloat64(CMTimeMake(0, 1), INFINITY)));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeMultiplyByFloat64(CMTimeMake(1, 1), NAN)));
}

// An exact result in the time's own timescale is preferred: 10 × 3 / 5 is 6 at 30. If the division
// leaves a remainder, the divisor moves into the timescale, so 1/30 × 1/7 becomes 1/210. When that
// timescale would exceed 32 bits, as in the rounded case, the result stays in the original one and
// is flagged.
TEST(CMTime, MultiplyByRatio)
{
    EXPECT_TRUE(HasFields(CMTimeMultiplyByRatio(CMTimeMake(10, 30), 3, 5), 6, 30, kValid));
    EXPECT_TRUE(HasFields(CMTimeMultiplyByRatio(CMTimeMake(1, 30), 1, 7), 1, 210, kValid));
    EXPECT_TRUE(HasFields(CMTimeMultiplyByRatio(CMTimeMake(1, 30), -1, 7), -1, 210, kValid));
    // The product of the value and the multiplier needs 65 bits.
    EXPECT_TRUE(HasFields(CMTimeMultiplyByRatio(CMTimeMake(INT64_MAX, 1), 3, 7), 3952873730080618203, 1, kValid));
    // Not exact anywhere: rounded in the time's timescale.
    EXPECT_TRUE(HasFields(CMTimeMultiplyByRatio(CMTimeMake(1, 2147483647), 1, 2147483646), 0, 2147483647, kRounded));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeMultiplyByRatio(CMTimeMake(1, 30), 1, 0)));
}

TEST(CMTime, AbsoluteMinimumMaximum)
{
    EXPECT_TRUE(HasFields(CMTimeAbsoluteValue(CMTimeMake(-5, 30)), 5, 30, kValid));
    EXPECT_TRUE(HasFields(CMTimeAbsoluteValue(CMTimeMake(5, 30)), 5, 30, kValid));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeAbsoluteValue(kCMTimeNegativeInfinity)));
    // The magnitude of INT64_MIN is 2^63, one more than a 64-bit value can hold, so negating it
    // would overflow. The result saturates instead.
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeAbsoluteValue(CMTimeMake(INT64_MIN, 1))));

    EXPECT_TRUE(HasFields(CMTimeMinimum(CMTimeMake(1, 25), CMTimeMake(1, 30)), 1, 30, kValid));
    EXPECT_TRUE(HasFields(CMTimeMaximum(CMTimeMake(1, 25), CMTimeMake(1, 30)), 1, 25, kValid));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeMinimum(kCMTimeNegativeInfinity, CMTimeMake(1, 1))));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeMinimum(kCMTimeInvalid, CMTimeMake(1, 1))));
    // An invalid operand decides the result from either side. CMTimeCompare alone could not give
    // this maximum, since it sorts invalid below the numeric time.
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeMaximum(CMTimeMake(1, 1), kCMTimeInvalid)));
}

} // namespace
