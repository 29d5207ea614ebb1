/*
 * Checks how a duration formatter turns frame counts into text and reads text back into frame
 * counts. The formatter takes its starting mode from the UserDefaults it is built with, while the
 * rate is set afterwards and drives the seconds and timecode forms. The tests set rate and mode,
 * then compare the string shown and the value read. Reading returns a bool and fills an optional,
 * so a failed read must leave that optional as it was.
 */
#include <Talvex/UI/TBDurationFormatter.h>

#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

struct TimecodeCase {
    double rate;
    bool ntsc;
    std::int64_t frame;
    const char* expected;
};

TEST(TBDurationFormatter, TimecodeIncludingDropFrame)
{
    // Drop frame skips labels, not frames. At 30 with NTSC, minute 0 holds 1800 labels and minutes
    // 1 to 9 hold 1798, so 1800 + 9 * 1798 = 17982 lands on 00:10:00;00. At 25 the flag changes
    // nothing. At 29.97, 60 seconds take 1798.2 frames, so frame 1800 is 1.8 frames further and
    // shows 01 after a colon.
    const TimecodeCase cases[] = {
        {24, false, 48, "00:00:02:00"},     {25, false, 750, "00:00:30:00"},
        {30, true, 1799, "00:00:59;29"},    {30, true, 1800, "00:01:00;02"},
        {30, true, 17982, "00:10:00;00"},   {30, true, 19782, "00:11:00;02"},
        {30, false, 1800, "00:01:00:00"},   {25, true, 90000, "01:00:00:00"},
        {30, true, 0, "00:00:00;00"},       {29.97, true, 1800, "00:01:00:01"},
        {24, false, 24 * 3600 + 5, "01:00:00:05"},
    };
    TBDurationFormatter formatter{rt::UserDefaults(std::string())};
    for (const TimecodeCase& c : cases) {
        formatter.setFrameRate(c.rate);
        // One formatter serves all rows, so the flag has to be set for each or the previous row's
        // value would stay.
        formatter.setIsNTSC(c.ntsc);
        EXPECT_EQ(formatter.timecodeStringForFrame(c.frame), c.expected) << c.rate << " " << c.frame;
    }
}

TEST(TBDurationFormatter, ModesShowAndRead)
{
    rt::UserDefaults defaults{std::string()};
    TBDurationFormatter formatter(defaults);
    EXPECT_EQ(formatter.displayMode(), TBDurationFormatter::kFrames); // no preference stored
    EXPECT_EQ(formatter.frameRate(), 0.0);
    formatter.setFrameRate(25);

    // The fraction is cut, not rounded: 50.7 gives 50.
    EXPECT_EQ(formatter.stringForObjectValue(std::optional<double>(50.7)), "50");
    EXPECT_EQ(formatter.stringForObjectValue(std::string("as typed")), "as typed");
    EXPECT_EQ(formatter.stringForObjectValue(std::nullopt), "");
    std::optional<double> value;
    EXPECT_TRUE(formatter.getObjectValue(value, "120"));
    EXPECT_EQ(value, 120.0);

    formatter.setDisplayMode(TBDurationFormatter::kSeconds);
    // Seconds are frames divided by the rate, 50 / 25 = 2.00, and reading multiplies back, 4 * 25
    // = 100.
    EXPECT_EQ(formatter.stringForObjectValue(std::optional<double>(50)), "2.00");
    EXPECT_TRUE(formatter.getObjectValue(value, "4"));
    EXPECT_EQ(value, 100.0);

    formatter.setDisplayMode(TBDurationFormatter::kTimecode);
    EXPECT_EQ(formatter.stringForObjectValue(std::optional<double>(750)), "00:00:30:00");
    // The optional still holds 100 here; emptying it lets the check below show that a refused read
    // stores nothing.
    value.reset();
    EXPECT_FALSE(formatter.getObjectValue(value, "00:00:30:00"));
    EXPECT_FALSE(value.has_value());

    // A mode outside the known ones is accepted by the setter but shows nothing and reads nothing.
    formatter.setDisplayMode(7);
    EXPECT_EQ(formatter.stringForObjectValue(std::optional<double>(750)), "");
    EXPECT_FALSE(formatter.getObjectValue(value, "1"));

    // Digits only: no decimal separator can be typed.
    EXPECT_TRUE(formatter.isPartialStringValid(""));
    EXPECT_TRUE(formatter.isPartialStringValid("0123"));
    EXPECT_FALSE(formatter.isPartialStringValid("1.5"));
    EXPECT_FALSE(formatter.isPartialStringValid("-1"));
}

TEST(TBDurationFormatter, WithoutAUsableRateTimeFormsAreEmpty)
{
    // NaN fails every ordered comparison and infinity is greater than zero, so a plain sign test
    // would not catch both.
    for (const double rate : {0.0, -25.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()}) {
        TBDurationFormatter formatter{rt::UserDefaults(std::string())};
        formatter.setFrameRate(rate);
        std::optional<double> value;
        formatter.setDisplayMode(TBDurationFormatter::kTimecode);
        EXPECT_EQ(formatter.stringForObjectValue(std::optional<double>(48)), "") << rate;
        formatter.setDisplayMode(TBDurationFormatter::kSeconds);
        EXPECT_EQ(formatter.stringForObjectValue(std::optional<double>(48)), "") << rate;
        EXPECT_FALSE(formatter.getObjectValue(value, "4")) << rate;
        EXPECT_FALSE(value.has_value());
        // Plain frames need no rate, so this mode works with the same bad values.
        formatter.setDisplayMode(TBDurationFormatter::kFrames);
        EXPECT_EQ(formatter.stringForObjectValue(std::optional<double>(48)), "48");
    }
}

TEST(TBDurationFormatter, StartsFromTheTimecodePreference)
{
    struct PreferenceCase {
        const char* stored; // null: nothing stored
        std::int32_t mode;
    };
    for (const PreferenceCase& c : {PreferenceCase{nullptr, 0}, PreferenceCase{"YES", 1}, PreferenceCase{"NO", 0}}) {
        rt::UserDefaults defaults{std::string()};
        if (c.stored != nullptr)
            defaults.setString(TBDurationFormatter::kDisplayTimecodeKey, c.stored);
        EXPECT_EQ(defaults.defaultExistsForKey(TBDurationFormatter::kDisplayTimecodeKey), c.stored != nullptr);
        EXPECT_EQ(TBDurationFormatter(defaults).displayMode(), c.mode) << (c.stored ? c.stored : "none");
    }
    rt::UserDefaults registered{std::string()};
    // A registered default counts as existing although nothing was stored, and it selects the mode
    // just as a stored YES does.
    registered.registerDefaults({{TBDurationFormatter::kDisplayTimecodeKey, rt::PropertyList(true)}});
    EXPECT_TRUE(registered.defaultExistsForKey(TBDurationFormatter::kDisplayTimecodeKey));
    EXPECT_EQ(TBDurationFormatter(registered).displayMode(), 1);
}

} // namespace
