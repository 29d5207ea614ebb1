// Dates described in a calendar format, a time zone and a locale.

#include <typeset/TSDateFormatter.h>

#include <gtest/gtest.h>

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

} // namespace tsdateformatter_test
