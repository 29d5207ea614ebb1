#pragma once

#include <typeset/TypesetExport.h>

#include <cstdint>
#include <memory>
#include <optional>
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
/// Times of the static operations are seconds since 1970-01-01 00:00 UTC.
/// An empty time zone is the system's (TZ, then the system setting, unless
/// `setDefaultTimeZoneID` chose another); an empty locale is the user's
/// (LC_ALL, LC_TIME, LANG). The static operations are for any thread.
///
/// A formatter object formats moments given as seconds since the reference
/// date, 2001-01-01 00:00 UTC, in a date style and a time style (0 none,
/// 1 short, 2 medium, 3 long, 4 full: ICU's styles of the locale) or in a
/// pattern of ICU's pattern letters. Setting a style or the locale makes the
/// pattern that of the styles again. One object is for one thread at a time.
class TS_EXPORT TSDateFormatter {
public:
    enum Style : int { kNoStyle = 0, kShortStyle = 1, kMediumStyle = 2, kLongStyle = 3, kFullStyle = 4 };
    /// The reference date in seconds since 1970.
    static constexpr double kReferenceDateSince1970 = 978307200.0;

    TSDateFormatter();
    ~TSDateFormatter();
    TSDateFormatter(const TSDateFormatter&) = delete;
    TSDateFormatter& operator=(const TSDateFormatter&) = delete;

    int dateStyle() const { return _dateStyle; }
    int timeStyle() const { return _timeStyle; }
    /// A style outside 0 to 4 counts as none.
    void setDateStyle(int style);
    void setTimeStyle(int style);
    /// An ICU locale identifier ("en_US"); empty is the user's.
    const std::string& localeID() const { return _locale; }
    void setLocaleID(const std::string& localeID);
    /// An ICU zone identifier ("America/Los_Angeles"); empty is the system's.
    const std::string& timeZoneID() const { return _zone; }
    void setTimeZoneID(const std::string& zoneID);
    /// The pattern in use: the styles' pattern in the locale ("MMM d, y, h:mm:ss a"
    /// for medium date and time in en_US), empty when both styles are none,
    /// or the pattern last set.
    std::string dateFormat() const;
    void setDateFormat(const std::string& pattern);
    /// The text of a moment; empty for an empty pattern, a moment that is
    /// not finite, or a moment ICU's calendar cannot hold.
    std::string stringFromDate(double secondsSinceReferenceDate) const;

    /// The locale's best pattern for a skeleton of pattern letters ("j" is
    /// the locale's preferred hour: "h a" in en_US, "HH" in en_GB); empty
    /// when ICU has none.
    static std::string dateFormatFromTemplate(std::string_view skeleton, const std::string& localeID);

    /// The calendar fields of a moment in a zone (proleptic Gregorian; year
    /// 0 is 1 BC).
    struct CalendarDate {
        std::int32_t year = 0;
        int month = 1; // 1 to 12
        int day = 1;   // 1 to 31
        int hour = 0;
        int minute = 0;
        int second = 0;
    };
    /// Nothing for a moment that is not finite or lies beyond ICU's calendar.
    static std::optional<CalendarDate> calendarDate(double secondsSinceReferenceDate, const std::string& zoneID);
    /// The moment of calendar fields in a zone, in seconds since the
    /// reference date; nothing when ICU cannot make it.
    static std::optional<double> dateFromCalendarDate(const CalendarDate& date, const std::string& zoneID);
    /// The zone an abbreviation names: "PST" and "PDT" America/Los_Angeles,
    /// "MST"/"MDT" America/Denver, "CST"/"CDT" America/Chicago, "EST"/"EDT"
    /// America/New_York, "GMT" and "UTC" themselves; empty for others.
    static std::string timeZoneForAbbreviation(std::string_view abbreviation);
    /// Makes a zone the default of this process for every empty zone (tests
    /// and renders that must not depend on the machine); empty goes back to
    /// the system's.
    static void setDefaultTimeZoneID(const std::string& zoneID);

    /// The date described in `calendarFormat`.
    static std::string describe(double secondsSince1970, std::string_view calendarFormat,
                                const std::string& timeZoneID = {}, const std::string& localeID = {});
    /// The locale's short date and short time ("12/20/26, 7:06 PM" in en_US).
    static std::string shortDateTime(double secondsSince1970, const std::string& timeZoneID = {},
                                     const std::string& localeID = {});
    /// The system time zone's identifier ("Europe/Paris"; "UTC" when unknown).
    static std::string systemTimeZoneID();

private:
    struct Cache;
    void stylesChanged();

    int _dateStyle = kNoStyle;
    int _timeStyle = kNoStyle;
    std::string _locale;
    std::string _zone;
    std::optional<std::string> _pattern; // set by setDateFormat
    mutable std::unique_ptr<Cache> _cache;
};
