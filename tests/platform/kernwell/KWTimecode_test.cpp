// Timecode modes, timecode text with drop-frame counting, frame counts of
// times, and clock text with decimal seconds.

#include <kernwell/KWTimecode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace kwtimecode_test {

// Checks the mode table. The counting rate and the real frame length are separate: codes 5 and 7
// both count 30 numbers a second, but a frame of code 5 lasts 1001/30000 s and one of code 7 lasts
// 1/30 s.
TEST(KWTimecodeMode, EveryCodeHasItsCountAndFrameLength)
{
    struct Case {
        int code;
        int fps;
        bool drop;
        CMTime frame;
    };
    const Case cases[] = {
        {1, 24, false, CMTimeMake(1001, 24000)}, {2, 24, false, CMTimeMake(1, 24)},
        {3, 25, false, CMTimeMake(1, 25)},       {5, 30, false, CMTimeMake(1001, 30000)},
        {6, 30, true, CMTimeMake(1001, 30000)},  {7, 30, false, CMTimeMake(1, 30)},
        {8, 50, false, CMTimeMake(1, 50)},       {10, 60, false, CMTimeMake(1001, 60000)},
        {11, 60, true, CMTimeMake(1001, 60000)}, {12, 60, false, CMTimeMake(1, 60)},
        {13, 90, false, CMTimeMake(1, 90)},      {14, 100, false, CMTimeMake(1, 100)},
        {15, 120, false, CMTimeMake(1, 120)},    {16, 30, false, CMTimeMake(1, 30)},
    };
    for (const Case& c : cases) {
        const KWTimecodeMode m = KWTimecodeMode::fromCode(c.code);
        EXPECT_EQ(m.code, c.code);
        EXPECT_EQ(m.fps, c.fps) << c.code;
        EXPECT_EQ(m.dropFrame, c.drop) << c.code;
        // Compares the times as fractions, so the mode may hold the same length on another
        // timescale.
        EXPECT_EQ(CMTimeCompare(m.frameDuration(), c.frame), 0) << c.code;
        EXPECT_FALSE(m.isNone());
    }
    // Codes without a mode, 17 itself among them, all come back as 17, the mode that gives no
    // text.
    for (int code : {0, 4, 9, 17, 18, -1}) {
        EXPECT_TRUE(KWTimecodeMode::fromCode(code).isNone()) << code;
        EXPECT_EQ(KWTimecodeMode::fromCode(code).code, 17) << code;
        EXPECT_TRUE(KWTimecode::getTimecode(5, KWTimecodeMode::fromCode(code)).empty()) << code;
    }
    // 30000/1001 frames a second.
    EXPECT_NEAR(KWTimecodeMode::fromCode(5).framesPerSecond(), 29.97002997, 1e-8);
}

TEST(KWTimecodeMode, TheFixedModesTakeAnotherCount)
{
    EXPECT_EQ(KWTimecodeMode::thirtyDropFrame(), KWTimecodeMode::fromCode(6));
    EXPECT_EQ(KWTimecodeMode::thirtyNonDropFrame(), KWTimecodeMode::fromCode(7));
    EXPECT_EQ(KWTimecodeMode::sixtyDropFrame(), KWTimecodeMode::fromCode(11));
    EXPECT_EQ(KWTimecodeMode::sixtyNonDropFrame(), KWTimecodeMode::fromCode(12));
    // Changing the count changes the frame length too: 25 · 3600 frames now make an hour, and one
    // frame lasts 1/25 s.
    const KWTimecodeMode m25 = KWTimecodeMode::thirtyNonDropFrame().withFps(25);
    EXPECT_EQ(m25.fps, 25);
    EXPECT_EQ(KWTimecode::getTimecode(25 * 3600, m25), "01:00:00:00");
    EXPECT_EQ(CMTimeCompare(m25.frameDuration(), CMTimeMake(1, 25)), 0);
    // A count of its own for "any other rate".
    const KWTimecodeMode m12 = KWTimecodeMode::fromCode(16).withFps(12);
    // 13 frames at 12 a second are one second and one frame.
    EXPECT_EQ(KWTimecode::getTimecode(13, m12), "00:00:01:01");
    // Zero is raised to 1, so a mode derived this way keeps a positive count.
    EXPECT_EQ(KWTimecodeMode::fromCode(7).withFps(0).fps, 1);
}

// At 30 a second the first minute of each ten has 1800 numbers and the other nine have 1798, so
// ten minutes hold 1800 + 9 · 1798 = 17982 frames and an hour 107892. At 60 four numbers are
// skipped: 3600 + 9 · 3596 = 35964.
TEST(KWTimecode, DropFrameTextSkipsTwoNumbersAMinuteButEveryTenth)
{
    const KWTimecodeMode df30 = KWTimecodeMode::thirtyDropFrame(), df60 = KWTimecodeMode::sixtyDropFrame();
    const KWTimecodeMode ndf30 = KWTimecodeMode::fromCode(5);
    struct Case {
        std::int64_t frames;
        KWTimecodeMode mode;
        const char* text;
    };
    // Frame 3598 is 1800 + 1798, the start of minute 2, and shows as ;02. A negative count is the
    // text of its magnitude behind a minus sign. Drop modes put a semicolon before the frames, and
    // the frame field widens to three digits when the count needs it, as with 119 at 120 a second.
    const Case cases[] = {
        {0, df30, "00:00:00;00"},
        {1799, df30, "00:00:59;29"},
        {1800, df30, "00:01:00;02"},
        {3597, df30, "00:01:59;29"},
        {3598, df30, "00:02:00;02"},
        {17981, df30, "00:09:59;29"},
        {17982, df30, "00:10:00;00"},
        {17982 + 1800, df30, "00:11:00;02"},
        {107892, df30, "01:00:00;00"}, // one real hour at 29.97
        {2589408, df30, "24:00:00;00"}, // hours do not wrap
        {-1800, df30, "-00:01:00;02"},
        {3599, df60, "00:00:59;59"},
        {3600, df60, "00:01:00;04"},
        {35964, df60, "00:10:00;00"},
        // Non-drop 29.97 counts every number.
        {1800, ndf30, "00:01:00:00"},
        {107892, ndf30, "00:59:56:12"},
        {-1, KWTimecodeMode::fromCode(7), "-00:00:00:01"},
        {90000, KWTimecodeMode::fromCode(3), "01:00:00:00"},
        {119, KWTimecodeMode::fromCode(15), "00:00:00:119"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWTimecode::getTimecode(c.frames, c.mode), c.text) << c.frames << " at code " << c.mode.code;
}

TEST(KWTimecode, EveryDropFrameCountReadsBackAndNoSkippedNumberIsShown)
{
    for (const KWTimecodeMode mode : {KWTimecodeMode::thirtyDropFrame(), KWTimecodeMode::sixtyDropFrame()}) {
        const int drop = mode.droppedPerMinute();
        // At 30 a second this is 2 · (10 · 1798 + 2) = 35964 frames, two full ten-minute cycles.
        // The loop goes 200 frames beyond both ends, so it also crosses zero and covers negative
        // counts.
        const std::int64_t twentyMinutes = 2 * (10 * (mode.fps * 60 - drop) + drop);
        std::set<std::string> seen;
        for (std::int64_t f = -200; f < twentyMinutes + 200; ++f) {
            const KWTimecode::Fields fields = KWTimecode::getFields(f, mode);
            // ASSERT stops at the first mismatch instead of reporting tens of thousands.
            ASSERT_EQ(KWTimecode::getFrames(fields, mode), f) << f;
            if (fields.minutes % 10 != 0 && fields.seconds == 0) {
                ASSERT_GE(fields.frames, drop) << f;
            }
            const std::string text = KWTimecode::getTimecode(f, mode);
            ASSERT_EQ(KWTimecode::getTimeIndex(text, mode), f) << text;
            // Insertion fails on a repeat, so two frame counts can never share a text. The set
            // starts empty for each mode.
            ASSERT_TRUE(seen.insert(text).second) << text;
        }
    }
}

TEST(KWTimecode, TextReadsIntoFrameCounts)
{
    const KWTimecodeMode ndf = KWTimecodeMode::fromCode(7), df = KWTimecodeMode::thirtyDropFrame();
    struct Case {
        const char* text;
        KWTimecodeMode mode;
        std::optional<std::int64_t> frames;
    };
    // In drop mode 00:10:00;00 names number 18000. Nine of the ten minutes skipped two, so 18 come
    // off and 17982 is left. Text without digits, with a fifth group, a letter or too many digits
    // gives no value instead of a partial one.
    const Case cases[] = {
        {"01:00:00:00", ndf, 108000},
        {"1:00", ndf, 30},       // read from the right: seconds and frames
        {"12", ndf, 12},
        {" -00:00:01:00 ", ndf, -30},
        {"+1.5", ndf, 35},
        {"0,0;1:0", ndf, 30},    // any separator
        {"00:00:00:45", ndf, 45}, // frames beyond the second carry over
        {"00:01:00;00", df, 1800}, // a skipped number names the next frame
        {"00:01:00;02", df, 1800},
        {"00:10:00;00", df, 17982},
        {"", ndf, std::nullopt},
        {"-", ndf, std::nullopt},
        {"1:2:3:4:5", ndf, std::nullopt},
        {"12a", ndf, std::nullopt},
        {"1234567890123", ndf, std::nullopt},
        {"00:00:01:00", KWTimecodeMode::fromCode(17), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWTimecode::getTimeIndex(c.text, c.mode), c.frames) << c.text;
    EXPECT_EQ(KWTimecode::getSeparators(), ":;.,");
}

TEST(KWTimecode, TimesCountInTheModesRealFrames)
{
    const KWTimecodeMode df = KWTimecodeMode::thirtyDropFrame(), m30 = KWTimecodeMode::fromCode(7);
    struct Case {
        CMTime time;
        KWTimecodeMode mode;
        std::int64_t frames;
    };
    // 4004/120000 equals 1001/30000, so the first time is exactly 100 frames. Minus 1/60 s is half
    // a frame before zero and belongs to frame −1. 0.999999999 s at 24 a second is 23.999999976
    // frames, and the count must forgive that rounding and give 24. Times without a numeric value
    // count as 0.
    const Case cases[] = {
        {CMTimeMake(100 * 4004, 120000), df, 100},
        {CMTimeMake(1, 1), df, 29},          // 29.97 frames in a second
        {CMTimeMake(1, 1), m30, 30},
        {CMTimeMake(-1, 30), m30, -1},
        {CMTimeMake(-1, 60), m30, -1},       // floor, not truncation
        {CMTimeMake(999999999, 1000000000), KWTimecodeMode::fromCode(2), 24}, // a hair below a frame
        {CMTimeMake(2560 * 7, 230400), KWTimecodeMode::fromCode(13), 7},
        {kCMTimeInvalid, m30, 0},
        {kCMTimeIndefinite, m30, 0},
        {CMTimeMake(5, 1), KWTimecodeMode::fromCode(17), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWTimecode::framesForTime(c.time, c.mode), c.frames) << c.time.value << "/" << c.time.timescale;
}

TEST(KWTimecode, ClockTextWithDecimalSeconds)
{
    struct Case {
        double seconds;
        int places;
        bool rollover;
        const char* text;
    };
    // Rounding to the requested places comes before the split into fields: 59.996 becomes 60.00
    // and then one minute, and −0.001 becomes zero and loses its sign. With rollover, 90000 −
    // 86400 = 3600 s shows as one hour. Values that are not finite, or too large to count, give
    // empty text.
    const Case cases[] = {
        {3723.25, 2, false, "01:02:03.25"},
        {3723.25, 0, false, "01:02:03"},
        {59.996, 2, false, "00:01:00.00"}, // rounding carries into the minute
        {0.005, 2, false, "00:00:00.01"},
        {90000.0, 2, false, "25:00:00.00"},
        {90000.0, 2, true, "01:00:00.00"},
        {-1.5, 2, false, "-00:00:01.50"},
        {-0.001, 2, false, "00:00:00.00"},
        {1.0, 12, false, "00:00:01.000000000"}, // at most nine places
        {std::nan(""), 2, false, ""},
        {INFINITY, 2, false, ""},
        {1e300, 2, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWTimecode::getHMS(c.seconds, c.places, c.rollover), c.text) << c.seconds;
}

} // namespace kwtimecode_test
