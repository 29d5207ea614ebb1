// The kit's timecode formatter: frame counts in a timecode base, the three
// formats, clock text with decimal seconds and the 24-hour rollover,
// negative times.

#include <widgetry/WGTimecodeFormatter.h>

#include <gtest/gtest.h>

namespace wgtimecodeformatter_test {

TEST(WGTimecodeFormatter, ExtendedTimecodesInEachFormat)
{
    WGTimecodeFormatter f;
    const KWTimecodeMode df = KWTimecodeMode::fromCode(6), fps25 = KWTimecodeMode::fromCode(3);
    struct Case {
        int format;
        WGExtendedTimecode value;
        const char* text;
    };
    // Drop-frame counting skips the numbers ;00 and ;01 at minute one, so frame 1800, the first of
    // that minute, reads ;02. At 25 frames a second, 90000 frames are 3600 seconds, one hour. Mode
    // 17 gives empty text as timecode and as clock time.
    const Case cases[] = {
        {0, {1800, df}, "00:01:00;02"},
        {0, {90000, fps25}, "01:00:00:00"},
        {2, {1800, df}, "1800"},
        // Clock time of the real rate: 1800 frames at 29.97 last 60.06 s.
        {1, {1800, df}, "00:01:00"},
        {7, {25, fps25}, "00:00:01:00"}, // unknown formats show as timecode
        {0, {25, KWTimecodeMode::fromCode(17)}, ""},
        {1, {25, KWTimecodeMode::fromCode(17)}, ""},
    };
    for (const Case& c : cases) {
        f.setTimecodeFormat(c.format);
        EXPECT_EQ(f.stringForObjectValue(c.value), c.text) << c.format << " " << c.value.videoFrames;
    }
}

TEST(WGTimecodeFormatter, ClockFormatTakesDecimalPlacesAndTheRollover)
{
    WGTimecodeFormatter f;
    f.setTimecodeFormat(WGTimecodeFormatter::kHMSFormat);
    EXPECT_EQ(f.hmsSecondsDecimalPlaces(), 0);
    EXPECT_TRUE(f.hmsHas24HourRollover());
    const KWTimecodeMode df = KWTimecodeMode::fromCode(6), fps25 = KWTimecodeMode::fromCode(3);
    f.setHMSSecondsDecimalPlaces(2);
    // 1800 × 1001 / 30000 is 60.06 seconds, and 37 / 25 below is 1.48. With no decimal places the
    // same 1800 frames read 00:01:00.
    EXPECT_EQ(f.stringForObjectValue(WGExtendedTimecode(1800, df)), "00:01:00.06");
    EXPECT_EQ(f.stringForObjectValue(WGExtendedTimecode(37, fps25)), "00:00:01.48");
    // 2,250,000 frames. With the rollover on, whole days are taken off and one hour is left; with
    // it off, the hours run past 24.
    const WGExtendedTimecode day(25 * 3600 * 25, fps25); // 25 hours
    EXPECT_EQ(f.stringForObjectValue(day), "01:00:00.00");
    f.setHMSHas24HourRollover(false);
    EXPECT_EQ(f.stringForObjectValue(day), "25:00:00.00");
    // Decimal places are held to 0 through 9, so 40 becomes 9 and -3 becomes 0.
    f.setHMSSecondsDecimalPlaces(40);
    EXPECT_EQ(f.hmsSecondsDecimalPlaces(), 9);
    f.setHMSSecondsDecimalPlaces(-3);
    EXPECT_EQ(f.hmsSecondsDecimalPlaces(), 0);
    // A grid timecode shows its own seconds.
    WGVideoTimecode grid;
    grid.frameDuration = CMTimeMake(1, 25);
    // atFrame returns the moved timecode, so its result has to be assigned; frame 50 at 1/25
    // second each lies at 2.0 seconds.
    grid = grid.atFrame(50);
    f.setHMSSecondsDecimalPlaces(1);
    EXPECT_EQ(f.stringForObjectValue(std::optional<WGVideoTimecode>(grid)), "00:00:02.0");
}

TEST(WGTimecodeFormatter, NegativeTimesShowOnlyWhenAllowed)
{
    WGTimecodeFormatter f;
    // At 30 frames a second, 31 frames are one second and one frame, shown behind a single leading
    // minus sign.
    const WGExtendedTimecode before(-31, KWTimecodeMode::fromCode(7));
    EXPECT_TRUE(f.allowsNegative());
    EXPECT_EQ(f.stringForObjectValue(before), "-00:00:01:01");
    f.setAllowsNegative(false);
    // A negative time that is not allowed shows as zero; it does not merely lose its sign, which
    // would give 00:00:01:01. The value itself is untouched, as the -31 at the end shows.
    EXPECT_EQ(f.stringForObjectValue(before), "00:00:00:00");
    f.setTimecodeFormat(WGTimecodeFormatter::kFramesFormat);
    EXPECT_EQ(f.stringForObjectValue(before), "0");
    f.setAllowsNegative(true);
    EXPECT_EQ(f.stringForObjectValue(before), "-31");
}

TEST(WGTimecodeFormatter, TimesBecomeFramesOfTheBasesRealRate)
{
    // Three seconds are 89 whole frames at 29.97 but 90 at 30.
    EXPECT_EQ(WGExtendedTimecode::withTime(CMTimeMake(3, 1), KWTimecodeMode::fromCode(6)).videoFrames, 89);
    // At 29.97 the product is 3 × 30000 / 1001, about 89.91, and the part frame is cut off, not
    // rounded up.
    EXPECT_EQ(WGExtendedTimecode::withTime(CMTimeMake(3, 1), KWTimecodeMode::fromCode(7)).videoFrames, 90);
    WGExtendedTimecode t;
    t.setTimecodeMode(KWTimecodeMode::fromCode(11));
    // In this 59.94 drop-frame base four numbers are skipped at minute one, so frame 3600 (60 ×
    // 60) reads ;04.
    t.setVideoFrames(3600);
    WGTimecodeFormatter f;
    EXPECT_EQ(f.stringForObjectValue(t), "00:01:00;04");
}

TEST(WGTimecodeFormatter, GridsKnowTheirTimecodeBase)
{
    struct Case {
        CMTime frame;
        bool drop;
        int code;
    };
    // The drop flag splits 1001/30000 into codes 6 and 5, but a whole 30 frames a second gives 7
    // even with the flag set.
    const Case cases[] = {
        {CMTimeMake(1001, 30000), true, 6}, {CMTimeMake(1001, 30000), false, 5}, {CMTimeMake(1, 30), true, 7},
        {CMTimeMake(1001, 24000), false, 1}, {CMTimeMake(1, 25), false, 3},     {CMTimeMake(1001, 60000), true, 11},
        {CMTimeMake(1, 12), false, 16},
    };
    for (const Case& c : cases) {
        WGVideoTimecode grid;
        grid.frameDuration = c.frame;
        grid.dropFrame = c.drop;
        EXPECT_EQ(grid.timecodeMode().code, c.code) << c.frame.value << "/" << c.frame.timescale;
    }
}

TEST(WGTimecodeFormatter, TypedDropFrameTextNamesRealFrames)
{
    WGTimecodeFormatter f;
    f.setSMPTEStringInterpretation(true);
    WGVideoTimecode grid;
    grid.frameDuration = CMTimeMake(1001, 30000);
    grid.dropFrame = true;
    // The text alone names no frame rate, and v starts out empty: frame duration and drop counting
    // come from this prototype.
    f.setDefaultObjectPrototype(grid);
    std::optional<WGVideoTimecode> v;
    // Ten minutes hold 18000 numbers at 30 a second. Two are skipped in each minute but the tenth,
    // nine times in all, which leaves 18000 - 18 = 17982.
    ASSERT_TRUE(f.getObjectValue(v, "00:10:00;00", nullptr));
    EXPECT_EQ(v->frameNumber(), 17982);
    // A number the count skips reads as the frame after it.
    ASSERT_TRUE(f.getObjectValue(v, "00:01:00;00", nullptr));
    EXPECT_EQ(v->frameNumber(), 1800);
}

} // namespace wgtimecodeformatter_test
