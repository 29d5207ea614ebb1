// Dates described in a calendar format, a time zone and a locale.

#include <typeset/TSDateFormatter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tsdateformatter_test {

// 2026-12-20 19:06:05.250 UTC (a Sunday, day 354 of the year) and
// 2026-07-04 03:05:09 UTC (a Saturday, summer time in New York).
constexpr double kWinter = 1797793565.25;
constexpr double kSummer = 1783134309.0;

TEST(TSDateFormatterTest, EveryConversionOfTheCalendarFormat)
{
    struct Case {
        const char* format;
        double time;
        const char* zone;
        const char* locale;
        const char* expected;
    };
    const Case cases[] = {
        {"%m/%d/%y %I:%M %p", kWinter, "UTC", "en_US", "12/20/26 07:06 PM"},
        {"%Y-%m-%d %H:%M:%S.%F", kWinter, "UTC", "en_US", "2026-12-20 19:06:05.250"},
        {"%a %A %b %B", kWinter, "UTC", "en_US", "Sun Sunday Dec December"},
        {"%e %j %w", kWinter, "UTC", "en_US", "20 354 0"},
        {"%I %p", kSummer, "UTC", "en_US", "03 AM"},
        // The zone moves the hour, the day and the offset.
        {"%H:%M %z", kWinter, "Europe/Paris", "en_US", "20:06 +0100"},
        {"%d %H %z", kSummer, "America/New_York", "en_US", "03 23 -0400"},
        // Names come from the locale.
        {"%A %e %B", kWinter, "UTC", "fr_FR", "dimanche 20 décembre"},
        // Percent signs, unknown conversions and a trailing "%" are copied.
        {"100%% %q done%", kWinter, "UTC", "en_US", "100% %q done%"},
        {"", kWinter, "UTC", "en_US", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSDateFormatter::describe(c.time, c.format, c.zone, c.locale), c.expected) << c.format;
}

TEST(TSDateFormatterTest, TheLocalesShortDateAndTime)
{
    std::string text = TSDateFormatter::shortDateTime(kWinter, "UTC", "en_US");
    // ICU puts its own space before AM/PM; the digits and order are the locale's.
    EXPECT_EQ(text.rfind("12/20/26, 7:06", 0), 0u) << text;
    EXPECT_NE(text.find("PM"), std::string::npos) << text;
    EXPECT_EQ(TSDateFormatter::shortDateTime(kWinter, "UTC", "de_DE"), "20.12.26, 19:06");
}

TEST(TSDateFormatterTest, TheSystemZoneIsNamed)
{
    EXPECT_FALSE(TSDateFormatter::systemTimeZoneID().empty());
    // An empty zone and locale are the system's and the user's: some text comes back.
    EXPECT_FALSE(TSDateFormatter::describe(kWinter, "%Y").empty());
}

// The same winter moment as seconds since 2001-01-01 00:00 UTC.
constexpr double kWinter2001 = kWinter - TSDateFormatter::kReferenceDateSince1970;

TEST(TSDateFormatterTest, DateAndTimeStylesInEnglish)
{
    // ICU 72's texts for en_US, pinned here; U+202F is ICU's narrow space before AM/PM.
    struct Case {
        int date, time;
        const char* text;
    };
    const Case cases[] = {
        {1, 0, "12/20/26"},
        {2, 0, "Dec 20, 2026"},
        {3, 0, "December 20, 2026"},
        {4, 0, "Sunday, December 20, 2026"},
        {0, 1, "7:06\u202FPM"},
        {0, 2, "7:06:05\u202FPM"},
        {0, 3, "7:06:05\u202FPM UTC"},
        {0, 4, "7:06:05\u202FPM Coordinated Universal Time"},
        {2, 2, "Dec 20, 2026, 7:06:05\u202FPM"},
        {1, 1, "12/20/26, 7:06\u202FPM"},
        {0, 0, ""},
    };
    TSDateFormatter f;
    f.setLocaleID("en_US");
    f.setTimeZoneID("UTC");
    for (const Case& c : cases) {
        f.setDateStyle(c.date);
        f.setTimeStyle(c.time);
        EXPECT_EQ(f.stringFromDate(kWinter2001), c.text) << c.date << "/" << c.time;
    }
    // The reference date itself, and a style outside 0 to 4 counting as none.
    f.setDateStyle(3);
    f.setTimeStyle(9);
    EXPECT_EQ(f.timeStyle(), 0);
    EXPECT_EQ(f.stringFromDate(0), "January 1, 2001");
}

TEST(TSDateFormatterTest, ThePatternOfTheStylesCanBeReplaced)
{
    TSDateFormatter f;
    f.setLocaleID("en_US");
    f.setTimeZoneID("UTC");
    f.setDateStyle(1);
    f.setTimeStyle(1);
    EXPECT_EQ(f.dateFormat(), "M/d/yy, h:mm\u202Fa");
    f.setDateFormat("yyyy-MM-dd HH:mm");
    EXPECT_EQ(f.dateFormat(), "yyyy-MM-dd HH:mm");
    EXPECT_EQ(f.stringFromDate(kWinter2001), "2026-12-20 19:06");
    // Setting a style (even the same one) or the locale goes back to the styles.
    f.setTimeStyle(1);
    EXPECT_EQ(f.dateFormat(), "M/d/yy, h:mm\u202Fa");
    f.setDateFormat("HH");
    f.setLocaleID("de_DE");
    EXPECT_EQ(f.dateFormat(), "dd.MM.yy, HH:mm");
    EXPECT_EQ(f.stringFromDate(kWinter2001), "20.12.26, 19:06");
    // The zone moves the text, not the pattern.
    f.setTimeZoneID("America/Los_Angeles");
    EXPECT_EQ(f.stringFromDate(kWinter2001), "20.12.26, 11:06");
}

TEST(TSDateFormatterTest, MomentsICUCannotHoldGiveNoText)
{
    TSDateFormatter f;
    f.setLocaleID("en_US");
    f.setTimeZoneID("UTC");
    f.setDateStyle(2);
    for (double v : {std::nan(""), double(INFINITY), -double(INFINITY), 1e300, -1e17})
        EXPECT_EQ(f.stringFromDate(v), "") << v;
    // Far but held: beyond 32 bits of seconds either way.
    EXPECT_EQ(f.stringFromDate(4294967296.0), "Feb 7, 2137");
    EXPECT_EQ(f.stringFromDate(-4294967296.0), "Nov 24, 1864");
}

TEST(TSDateFormatterTest, ThePreferredHourOfALocale)
{
    EXPECT_EQ(TSDateFormatter::dateFormatFromTemplate("j", "en_US"), "h\u202Fa");
    EXPECT_EQ(TSDateFormatter::dateFormatFromTemplate("j", "de_DE"), "HH 'Uhr'");
    EXPECT_EQ(TSDateFormatter::dateFormatFromTemplate("j", "en_GB"), "HH");
    EXPECT_EQ(TSDateFormatter::dateFormatFromTemplate("yMd", "en_US"), "M/d/y");
}

TEST(TSDateFormatterTest, CalendarFieldsInAZoneAndBack)
{
    const auto winter = TSDateFormatter::calendarDate(kWinter2001, "America/Los_Angeles");
    ASSERT_TRUE(winter);
    EXPECT_EQ(winter->year, 2026);
    EXPECT_EQ(winter->month, 12);
    EXPECT_EQ(winter->day, 20);
    EXPECT_EQ(winter->hour, 11);
    EXPECT_EQ(winter->minute, 6);
    EXPECT_EQ(winter->second, 5);
    // Midnight of that day in Los Angeles is 08:00 UTC.
    TSDateFormatter::CalendarDate midnight = *winter;
    midnight.hour = midnight.minute = midnight.second = 0;
    const auto back = TSDateFormatter::dateFromCalendarDate(midnight, "America/Los_Angeles");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, 1797753600.0 - TSDateFormatter::kReferenceDateSince1970);
    // Summer time: 07:00 UTC.
    const auto july = TSDateFormatter::dateFromCalendarDate({2026, 7, 4, 0, 0, 0}, "America/Los_Angeles");
    ASSERT_TRUE(july);
    EXPECT_EQ(*july + TSDateFormatter::kReferenceDateSince1970, 1783148400.0);
    // The reference date, and the years before the Gregorian reform counted as Gregorian.
    const auto reference = TSDateFormatter::calendarDate(0, "UTC");
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->year, 2001);
    EXPECT_EQ(reference->month, 1);
    EXPECT_EQ(reference->day, 1);
    const auto old = TSDateFormatter::dateFromCalendarDate({1000, 3, 1, 0, 0, 0}, "UTC");
    ASSERT_TRUE(old);
    const auto oldFields = TSDateFormatter::calendarDate(*old, "UTC");
    ASSERT_TRUE(oldFields);
    EXPECT_EQ(oldFields->year, 1000);
    EXPECT_EQ(oldFields->month, 3);
    EXPECT_EQ(oldFields->day, 1);
    EXPECT_FALSE(TSDateFormatter::calendarDate(std::nan(""), "UTC"));
    EXPECT_FALSE(TSDateFormatter::calendarDate(1e300, "UTC"));
}

TEST(TSDateFormatterTest, ZoneAbbreviations)
{
    EXPECT_EQ(TSDateFormatter::timeZoneForAbbreviation("PST"), "America/Los_Angeles");
    EXPECT_EQ(TSDateFormatter::timeZoneForAbbreviation("EDT"), "America/New_York");
    EXPECT_EQ(TSDateFormatter::timeZoneForAbbreviation("UTC"), "UTC");
    EXPECT_EQ(TSDateFormatter::timeZoneForAbbreviation("pst"), "");
    EXPECT_EQ(TSDateFormatter::timeZoneForAbbreviation("XYZ"), "");
}

TEST(TSDateFormatterTest, TheProcessDefaultZoneCanBeChosen)
{
    TSDateFormatter::setDefaultTimeZoneID("Asia/Tokyo");
    EXPECT_EQ(TSDateFormatter::systemTimeZoneID(), "Asia/Tokyo");
    TSDateFormatter f;
    f.setLocaleID("en_US");
    f.setDateFormat("HH:mm");
    EXPECT_EQ(f.stringFromDate(kWinter2001), "04:06");
    TSDateFormatter::setDefaultTimeZoneID("");
    EXPECT_NE(TSDateFormatter::systemTimeZoneID(), "");
}

} // namespace tsdateformatter_test
