#include "CMTimeTestSupport.h"

#include <cmtime/CMTimeHelpers.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const CMTime kMaxTime = CMTimeMake(INT64_MAX, 1);
const CMTime kMinTime = CMTimeMake(-INT64_MAX, 1);

enum class Expect { Fields, PosInf, NegInf, Indefinite, Invalid };

struct Expected {
    Expect kind;
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
};

Expected fields(int64_t v, int32_t ts, uint32_t flags = kValid) { return {Expect::Fields, v, ts, flags}; }

::testing::AssertionResult Matches(const CMTime& t, const Expected& e)
{
    switch (e.kind) {
    case Expect::Fields:
        return HasFields(t, e.value, e.timescale, e.flags);
    case Expect::PosInf:
        return CMTIME_IS_POSITIVE_INFINITY(t) ? ::testing::AssertionSuccess()
                                              : ::testing::AssertionFailure() << ::testing::PrintToString(t);
    case Expect::NegInf:
        return CMTIME_IS_NEGATIVE_INFINITY(t) ? ::testing::AssertionSuccess()
                                              : ::testing::AssertionFailure() << ::testing::PrintToString(t);
    case Expect::Indefinite:
        return CMTIME_IS_INDEFINITE(t) ? ::testing::AssertionSuccess()
                                       : ::testing::AssertionFailure() << ::testing::PrintToString(t);
    case Expect::Invalid:
        return CMTIME_IS_INVALID(t) ? ::testing::AssertionSuccess()
                                    : ::testing::AssertionFailure() << ::testing::PrintToString(t);
    }
    return ::testing::AssertionFailure();
}

TEST(KW_CMTimeSafer, AddAndSubtractTable)
{
    struct Case {
        const char* name;
        bool subtract;
        CMTime a, b;
        Expected expected;
    };
    const Case cases[] = {
        {"lcm timescale", false, CMTimeMake(1, 30), CMTimeMake(1, 25), fields(11, 150)},
        {"same timescale", false, CMTimeMake(4004, 120000), CMTimeMake(1001, 120000), fields(5005, 120000)},
        {"difference", true, CMTimeMake(1, 25), CMTimeMake(1, 30), fields(1, 150)},
        {"negative result", true, CMTimeMake(1, 30), CMTimeMake(1, 25), fields(-1, 150)},
        {"epochs ignored", false, CMTimeMakeWithEpoch(1, 1, 3), CMTimeMakeWithEpoch(1, 1, 5), fields(2, 1)},
        // lcm(2^31 − 1, 2^31 − 2) does not fit 32 bits: the larger timescale,
        // rounded half away from zero.
        {"lcm too large", false, CMTimeMake(1, 2147483647), CMTimeMake(1, 2147483646), fields(2, 2147483647, kRounded)},
        {"rounded flag carried", false, CMTimeMake(1, 3), withRounded(CMTimeMake(1, 3)), fields(2, 3, kRounded)},
        {"overflow saturates", false, kMaxTime, CMTimeMake(1, 1), {Expect::PosInf}},
        {"underflow saturates", true, kMinTime, CMTimeMake(1, 1), {Expect::NegInf}},
        {"overflow across timescales", false, kMaxTime, CMTimeMake(1, 2), {Expect::PosInf}},
        {"+inf + x", false, kCMTimePositiveInfinity, CMTimeMake(-5, 1), {Expect::PosInf}},
        {"x - +inf", true, CMTimeMake(5, 1), kCMTimePositiveInfinity, {Expect::NegInf}},
        {"+inf + -inf", false, kCMTimePositiveInfinity, kCMTimeNegativeInfinity, {Expect::Indefinite}},
        {"+inf - +inf", true, kCMTimePositiveInfinity, kCMTimePositiveInfinity, {Expect::Indefinite}},
        {"-inf - +inf", true, kCMTimeNegativeInfinity, kCMTimePositiveInfinity, {Expect::NegInf}},
        {"indefinite", false, kCMTimeIndefinite, CMTimeMake(1, 1), {Expect::Indefinite}},
        {"invalid", false, CMTimeMake(1, 1), kCMTimeInvalid, {Expect::Invalid}},
        {"invalid beats infinity", true, kCMTimeInvalid, kCMTimePositiveInfinity, {Expect::Invalid}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMTime r = c.subtract ? KW_CMTimeSaferSubtract(c.a, c.b) : KW_CMTimeSaferAdd(c.a, c.b);
        EXPECT_TRUE(Matches(r, c.expected));
    }
}

TEST(KW_CMTimeHalve, ExactWhereverPossible)
{
    EXPECT_TRUE(HasFields(KW_CMTimeHalve(CMTimeMakeWithEpoch(4, 30, 2)), 2, 30, kValid, 2));
    EXPECT_TRUE(HasFields(KW_CMTimeHalve(CMTimeMake(1, 30)), 1, 60, kValid));
    EXPECT_TRUE(HasFields(KW_CMTimeHalve(CMTimeMake(-1, 30)), -1, 60, kValid));
    // No room to double the timescale: half a tick rounds away from zero.
    EXPECT_TRUE(HasFields(KW_CMTimeHalve(CMTimeMake(1, 1073741825)), 1, 1073741825, kRounded));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(KW_CMTimeHalve(kCMTimePositiveInfinity)));
    EXPECT_TRUE(CMTIME_IS_INVALID(KW_CMTimeHalve(kCMTimeInvalid)));
}

TEST(KW_CMTimeSampleDuration, FloorAndCeilingTable)
{
    const CMTime ntsc = CMTimeMake(1001, 30000);
    struct Case {
        const char* name;
        CMTime t, d;
        Expected floor, ceiling;
    };
    const Case cases[] = {
        {"between frames", CMTimeMake(7, 30), CMTimeMake(2, 30), fields(6, 30), fields(8, 30)},
        {"negative, between frames", CMTimeMake(-7, 30), CMTimeMake(2, 30), fields(-8, 30), fields(-6, 30)},
        {"on a frame", CMTimeMake(6, 30), CMTimeMake(2, 30), fields(6, 30), fields(6, 30)},
        {"negative, on a frame", CMTimeMake(-6, 30), CMTimeMake(2, 30), fields(-6, 30), fields(-6, 30)},
        {"zero", CMTimeMake(0, 30), CMTimeMake(2, 30), fields(0, 30), fields(0, 30)},
        {"negative duration counts as its size", CMTimeMake(7, 30), CMTimeMake(-2, 30), fields(6, 30), fields(8, 30)},
        {"exact in the time's timescale", CMTimeMake(1, 2), CMTimeMake(1, 30), fields(1, 2), fields(1, 2)},
        {"one-second floor of a ratio", CMTimeMake(-7, 2), CMTimeMake(1, 1), fields(-8, 2), fields(-6, 2)},
        // 43750/262144 s lies between NTSC frames 5 and 6; neither multiple
        // can be written in 1/262144 s, so the duration's timescale is used.
        {"mouse time to NTSC frames", CMTimeMake(43750, 262144), ntsc, fields(5005, 30000), fields(6006, 30000)},
        {"zero duration", CMTimeMake(7, 30), CMTimeMake(0, 30), fields(7, 30), fields(7, 30)},
        {"invalid duration", CMTimeMake(7, 30), kCMTimeInvalid, fields(7, 30), fields(7, 30)},
        {"infinite time", kCMTimePositiveInfinity, ntsc, {Expect::PosInf}, {Expect::PosInf}},
        {"largest value", CMTimeMake(INT64_MAX, 1), CMTimeMake(2, 1), fields(INT64_MAX - 1, 1), {Expect::PosInf}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Matches(KW_CMTimeFloorToSampleDuration(c.t, c.d), c.floor));
        EXPECT_TRUE(Matches(KW_CMTimeCeilingToSampleDuration(c.t, c.d), c.ceiling));
    }
    // The epoch of the time is kept.
    EXPECT_EQ(KW_CMTimeFloorToSampleDuration(CMTimeMakeWithEpoch(7, 30, 4), CMTimeMake(2, 30)).epoch, 4);
}

TEST(KW_CMTimeSampleDuration, SampleNumberTable)
{
    struct Case {
        const char* name;
        CMTime t0, t1, d;
        int64_t expected;
    };
    const Case cases[] = {
        {"whole frames", kCMTimeZero, CMTimeMake(10, 30), CMTimeMake(1, 30), 10},
        {"partial step dropped", kCMTimeZero, CMTimeMake(10, 30), CMTimeMake(3, 30), 3},
        {"backwards floors", CMTimeMake(10, 30), kCMTimeZero, CMTimeMake(3, 30), -4},
        {"mixed timescales", CMTimeMake(1, 3), CMTimeMake(1, 2), CMTimeMake(1, 60), 10},
        {"NTSC", kCMTimeZero, CMTimeMake(5, 1), CMTimeMake(1001, 30000), 149},
        {"huge count clamps", kCMTimeZero, CMTimeMake(INT64_MAX, 1), CMTimeMake(1, 2147483647), INT64_MAX},
        {"to +inf", kCMTimeZero, kCMTimePositiveInfinity, CMTimeMake(1, 30), INT64_MAX},
        {"from +inf", kCMTimePositiveInfinity, kCMTimeZero, CMTimeMake(1, 30), INT64_MIN},
        {"inf to inf", kCMTimePositiveInfinity, kCMTimePositiveInfinity, CMTimeMake(1, 30), 0},
        {"invalid", kCMTimeInvalid, kCMTimeZero, CMTimeMake(1, 30), 0},
        {"zero duration", kCMTimeZero, CMTimeMake(1, 1), CMTimeMake(0, 30), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KW_CMTimeGetSampleNumber(c.t0, c.t1, c.d), c.expected);
    }
}

TEST(KW_CMTimeSampleDuration, SampleTimeIsInTheDurationsTimescale)
{
    EXPECT_TRUE(HasFields(KW_CMTimeGetSampleTime(CMTimeMake(7, 30), CMTimeMake(1, 10)), 2, 10, kValid));
    EXPECT_TRUE(HasFields(KW_CMTimeGetSampleTime(CMTimeMake(-7, 30), CMTimeMake(1, 10)), -3, 10, kValid));
}

TEST(KW_CMTimeRoundToNearestTick, HalvesGoUp)
{
    struct Case {
        CMTime t;
        int32_t timescale;
        int64_t value;
    };
    const Case cases[] = {
        {CMTimeMake(1, 4), 2, 1},   // +0.5 tick
        {CMTimeMake(-1, 4), 2, 0},  // -0.5 tick goes up too
        {CMTimeMake(-3, 4), 2, -1}, // -1.5 ticks
        {CMTimeMake(1, 6), 2, 0},   // 0.33 tick
        {CMTimeMake(1, 3), 2, 1},   // 0.67 tick
        {CMTimeMake(2002, 60000), 30000, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.t));
        EXPECT_TRUE(HasFields(KW_CMTimeRoundToNearestTick(c.t, c.timescale), c.value, c.timescale, kValid));
    }
    // The rounded flag of the input is cleared.
    EXPECT_TRUE(HasFields(KW_CMTimeRoundToNearestTick(withRounded(CMTimeMake(1, 3)), 30), 10, 30, kValid));
    EXPECT_TRUE(CMTIME_IS_INDEFINITE(KW_CMTimeRoundToNearestTick(kCMTimeIndefinite, 30)));
}

TEST(KW_CMTimeTruncating, FrameArithmetic)
{
    const CMTime fd = CMTimeMake(1001, 30000);
    // Ten frames at 29.97: a copy of the frame duration with 10 × its value.
    EXPECT_TRUE(HasFields(KW_CMTimeMultiplyTruncating(fd, 10.0), 10010, 30000, kValid));
    EXPECT_TRUE(HasFields(KW_CMTimeMultiplyTruncating(fd, 2.9), 2902, 30000, kValid));
    EXPECT_TRUE(HasFields(KW_CMTimeMultiplyTruncating(fd, -2.9), -2902, 30000, kValid));
    EXPECT_TRUE(HasFields(KW_CMTimeMultiplyTruncating(withRounded(CMTimeMakeWithEpoch(3, 10, 2)), 1.5), 4, 10,
                          kRounded, 2));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(KW_CMTimeMultiplyTruncating(fd, 1e30)));
    EXPECT_TRUE(CMTIME_IS_INVALID(KW_CMTimeMultiplyTruncating(fd, NAN)));

    // Frames in a duration, truncated toward zero.
    EXPECT_EQ(KW_CMTimeDivideTruncating(CMTimeMake(150, 30), fd), 149);
    EXPECT_EQ(KW_CMTimeDivideTruncating(CMTimeMake(10, 1), CMTimeMake(3, 1)), 3);
    EXPECT_EQ(KW_CMTimeDivideTruncating(CMTimeMake(-10, 1), CMTimeMake(3, 1)), -3);
    EXPECT_EQ(KW_CMTimeDivideTruncating(CMTimeMake(10, 1), CMTimeMake(-3, 1)), -3);
    EXPECT_EQ(KW_CMTimeDivideTruncating(CMTimeMake(10, 1), CMTimeMake(0, 1)), 0);
    EXPECT_EQ(KW_CMTimeDivideTruncating(kCMTimeIndefinite, fd), 0);

    EXPECT_TRUE(HasFields(KW_CMTimeMultiply64Divide64(fd, 5000, 1000), 5005, 30000, kValid));
    EXPECT_TRUE(HasFields(KW_CMTimeMultiply64Divide64(CMTimeMake(INT64_MAX, 1), INT64_MAX, INT64_MAX), INT64_MAX, 1,
                          kValid));
    EXPECT_TRUE(CMTIME_IS_INVALID(KW_CMTimeMultiply64Divide64(fd, 1, 0)));
}

TEST(KW_CMTimeProducts, TimesAndReals)
{
    const CMTime fd = CMTimeMake(1001, 30000);
    // A frame count held as a time, times the frame duration.
    EXPECT_TRUE(HasFields(fd * CMTimeMake(10, 1), 10010, 30000, kValid));
    EXPECT_TRUE(HasFields(CMTimeMake(1, 1) / CMTimeMake(3, 1), 1, 3, kValid));
    EXPECT_EQ(CMTimeCompare(CMTimeMake(4004, 120000) / fd, CMTimeMake(1, 1)), 0);
    EXPECT_EQ(CMTimeCompare(CMTimeMake(-7, 2) / CMTimeMake(1, 2), CMTimeMake(-7, 1)), 0);
    EXPECT_EQ(CMTimeMake(1, 30) / CMTimeMake(1, 25) * CMTimeMake(1, 1), CMTimeMake(5, 6));

    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeMake(1, 1) / CMTimeMake(0, 1)));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeMake(-1, 1) / CMTimeMake(0, 1)));
    EXPECT_TRUE(CMTIME_IS_INDEFINITE(CMTimeMake(0, 1) / CMTimeMake(0, 1)));
    EXPECT_TRUE(CMTIME_IS_INDEFINITE(kCMTimePositiveInfinity / kCMTimeNegativeInfinity));
    EXPECT_TRUE(CMTIME_IS_INDEFINITE(kCMTimePositiveInfinity * CMTimeMake(0, 1)));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(kCMTimePositiveInfinity * CMTimeMake(-2, 1)));
    EXPECT_TRUE(HasFields(CMTimeMake(5, 30) / kCMTimePositiveInfinity, 0, 30, kValid));
    EXPECT_TRUE(CMTIME_IS_INVALID(kCMTimeInvalid * CMTimeMake(1, 1)));

    EXPECT_DOUBLE_EQ(KW_CMTimeDivideToFloat64(CMTimeMake(1, 1), CMTimeMake(3, 1)), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(KW_CMTimeDivideToFloat64(CMTimeMake(150, 30), fd), 5.0 * 30000.0 / 1001.0);
    EXPECT_EQ(KW_CMTimeDivideToFloat64(CMTimeMake(1, 1), CMTimeMake(0, 1)), INFINITY);
    EXPECT_TRUE(std::isnan(KW_CMTimeDivideToFloat64(kCMTimeInvalid, CMTimeMake(1, 1))));

    // time × real and time ÷ real.
    EXPECT_EQ(0.5 * CMTimeMake(1, 30), CMTimeMake(1, 60));
    EXPECT_EQ(CMTimeMake(1, 30) / 2.0, CMTimeMake(1, 60));
    EXPECT_EQ(CMTimeMake(1, 1) / 3.0, CMTimeMakeWithSeconds(1.0 / 3.0, 65536));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeMake(1, 1) / 0.0));
    EXPECT_TRUE(CMTIME_IS_INDEFINITE(CMTimeMake(0, 1) / 0.0));
    EXPECT_TRUE(HasFields(CMTimeMake(5, 30) / INFINITY, 0, 30, kValid));
}

} // namespace
