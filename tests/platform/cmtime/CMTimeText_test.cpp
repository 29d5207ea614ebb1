/*
 * Checks the text form of a time: four integers separated by spaces (value, timescale, flags,
 * epoch) when writing, and either that form or a value/timescale fraction when reading. Expected
 * results go through HasFields, because comparing times by value would hide a changed timescale or
 * flag. The reader reports success as a bool and delivers the time through its second argument,
 * which has to keep its old contents on failure.
 */
#include "CMTimeTestSupport.h"

#include <cmtime/CMTimeText.h>

#include <gtest/gtest.h>

namespace {

TEST(CMTimeText, WritesFourIntegersWithEpochZero)
{
    EXPECT_EQ(KW_CMTimeToText(CMTimeMake(1001, 30000)), "1001 30000 1 0");
    // The epoch 3 does not survive writing: the fourth number comes out as 0.
    EXPECT_EQ(KW_CMTimeToText(CMTimeMakeWithEpoch(-5, 600, 3)), "-5 600 1 0");
    EXPECT_EQ(KW_CMTimeToText(kCMTimePositiveInfinity), "0 0 5 0");
    EXPECT_EQ(KW_CMTimeToText(kCMTimeInvalid), "0 0 0 0");
    EXPECT_EQ(KW_CMTimeToText(CMTimeMake(INT64_MIN + 1, 2147483647)), "-9223372036854775807 2147483647 1 0");
}

TEST(CMTimeText, RoundTrips)
{
    const CMTime times[] = {
        CMTimeMake(1001, 30000), CMTimeMake(-7, 262144), withRounded(CMTimeMake(1, 3)), kCMTimeZero,
        kCMTimePositiveInfinity, kCMTimeNegativeInfinity, kCMTimeIndefinite, kCMTimeInvalid,
        CMTimeMake(INT64_MAX, 1),
    };
    for (const CMTime& t : times) {
        SCOPED_TRACE(::testing::PrintToString(t));
        CMTime back = kCMTimeZero;
        ASSERT_TRUE(KW_CMTimeFromText(KW_CMTimeToText(t), back));
        // No epoch is passed, so HasFields expects 0. A time with another epoch would fail here,
        // since writing drops it.
        EXPECT_TRUE(HasFields(back, t.value, t.timescale, t.flags));
    }
}

TEST(CMTimeText, ReadsBothForms)
{
    CMTime t = kCMTimeInvalid;
    ASSERT_TRUE(KW_CMTimeFromText("1001/30000", t));
    EXPECT_TRUE(HasFields(t, 1001, 30000, kValid));
    ASSERT_TRUE(KW_CMTimeFromText("  -3 / 25 \n", t));
    EXPECT_TRUE(HasFields(t, -3, 25, kValid));
    ASSERT_TRUE(KW_CMTimeFromText("\t10 600 3 2 ", t));
    EXPECT_TRUE(HasFields(t, 10, 600, kRounded, 2));
}

TEST(CMTimeText, RejectsMalformedText)
{
    const char* bad[] = {
        "",
        "   ",
        "1 2 3",
        "1 2 3 4 5",
        "1 30 1 0 x",
        "a/b",
        "1/",
        "/30",
        "1/0",
        "1/-5",
        "1/30x",
        "1.5/30",
        "+1/30",
        "1 0 1 0",                     // numeric with no timescale
        "1 30 64 0",                   // unknown flag bit
        "99999999999999999999 1 1 0",  // value beyond 64 bits
        "1 4294967296 1 0",            // timescale beyond 32 bits
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // A recognizable time that none of the texts spells, so that a partial write by a failed
        // read shows up.
        CMTime t = CMTimeMake(42, 7);
        EXPECT_FALSE(KW_CMTimeFromText(text, t));
        EXPECT_TRUE(HasFields(t, 42, 7, kValid)); // untouched
    }
}

} // namespace
