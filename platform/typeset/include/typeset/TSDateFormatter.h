#pragma once

#include <typeset/TypesetExport.h>

#include <string>
#include <string_view>

/// Dates as text in a calendar format, a time zone and a locale (ICU).
///
/// A calendar format is text with "%" conversions, as the user default
/// "NSShortTimeDateFormatString" holds it: %a %A weekday (short, full),
/// %b %B month name (short, full), %c the locale's medium date and time,
/// %d day (01–31), %e day without padding, %F milliseconds (000–999),
/// %H hour (00–23), %I hour (01–12), %j day of the year (001–366),
/// %m month (01–12), %M minute, %p AM or PM (the locale's words),
/// %S second, %w weekday (0 Sunday), %x the locale's short date, %X the
/// locale's short time, %y year without century (00–99), %Y year,
/// %Z the zone's short name, %z the offset (+hhmm), %% a percent sign.
/// Any other character, and a "%" before any other character, is copied.
/// Names and words come from the locale; numbers are ASCII digits.
///
/// Times are seconds since 1970-01-01 00:00 UTC. An empty time zone is the
/// system's (TZ, then the system setting); an empty locale is the user's
/// (LC_ALL, LC_TIME, LANG). Any thread.
class TS_EXPORT TSDateFormatter {
public:
    /// The date described in `calendarFormat`.
    static std::string describe(double secondsSince1970, std::string_view calendarFormat,
                                const std::string& timeZoneID = {}, const std::string& localeID = {});
    /// The locale's short date and short time ("12/20/26, 7:06 PM" in en_US).
    static std::string shortDateTime(double secondsSince1970, const std::string& timeZoneID = {},
                                     const std::string& localeID = {});
    /// The system time zone's identifier ("Europe/Paris"; "UTC" when unknown).
    static std::string systemTimeZoneID();
};
