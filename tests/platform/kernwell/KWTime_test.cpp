#include <kernwell/KWTime.h>

#include <gtest/gtest.h>

TEST(KWTime, secondsSinceBorrowsASecond)
{
    struct Case {
        KWTime later, earlier;
        double seconds;
    };
    const Case cases[] = {
        {{10, 500000}, {10, 0}, 0.5},
        {{11, 250000}, {10, 750000}, 0.5}, // microseconds of the later time are fewer
        {{12, 0}, {10, 999999}, 1.000001},
        {{10, 0}, {10, 0}, 0.0},
        {{9, 0}, {10, 500000}, -1.5}, // a clock set back
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.later.secondsSince(c.earlier), c.seconds, 1e-12)
            << c.later.seconds << "." << c.later.microseconds;
}

TEST(KWTime, nowReadsTheWallClock)
{
    const KWTime a = KWTime::now();
    EXPECT_GE(a.microseconds, 0);
    EXPECT_LT(a.microseconds, 1000000);
    // Some time after this code was written, and not in the far future.
    EXPECT_GT(a.seconds, 1700000000);
}
