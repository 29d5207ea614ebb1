/*
 * Turns moments into text or calendar fields through ICU, and calendar fields back into moments.
 * describe and shortDateTime take seconds since 1970 and build a fresh Describer per call, while
 * stringFromDate takes seconds since the reference date, gets its pattern from dateFormat and
 * reuses a cached ICU formatter. An empty locale ID means the user's locale and an empty zone ID
 * the default zone of the process, which setDefaultTimeZoneID changes. Failures show as an empty
 * string or an empty optional.
 */
#include <typeset/TSDateFormatter.h>

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/ustring.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <map>
#include <mutex>
#include <vector>

namespace {

std::u16string toUTF16(std::string_view text)
{
    // One unit per byte is enough, since UTF-8 never takes fewer bytes than UTF-16 takes units:
    // "é" is 2 bytes and 1 unit, an emoji 4 bytes and 2 units. The extra unit leaves room for the
    // terminator.
    std::u16string out(text.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    // Malformed UTF-8 ends here, so callers cannot tell it from empty input.
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string toUTF8(const UChar* text, int32_t length)
{
    // A UTF-16 unit needs at most 3 bytes of UTF-8, as a surrogate pair makes 4 bytes out of two
    // units. The length is therefore an upper bound, trimmed below to what was written.
    std::string out(static_cast<std::size_t>(length) * 3 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, text, length, &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<std::size_t>(written));
    return out;
}

/// The user's locale for dates: LC_ALL, LC_TIME, then LANG, without the
/// encoding and modifier; the C locale reads as en_US_POSIX.
std::string userLocale()
{
    // The first variable that yields a name decides; unset and empty ones are passed over.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string id(value);
        // "de_DE.UTF-8" and "de_DE@euro" both become "de_DE".
        std::size_t cut = id.find_first_of(".@");
        if (cut != std::string::npos)
            id.resize(cut);
        if (id == "C" || id == "POSIX")
            return "en_US_POSIX";
        // A value such as ".UTF-8" has nothing before the cut, so the next variable is tried.
        if (!id.empty())
            return id;
    }
    return uloc_getDefault();
}

// These closers let unique_ptr release ICU handles on every return path, early failures included.
struct CalendarCloser {
    void operator()(UCalendar* c) const { ucal_close(c); }
};
struct FormatCloser {
    void operator()(UDateFormat* f) const { udat_close(f); }
};
struct GeneratorCloser {
    void operator()(UDateTimePatternGenerator* g) const { udatpg_close(g); }
};

// Declared ahead because dateFormatFromTemplate calls it before its definition further down.
std::string bestPattern(std::string_view skeleton, const std::string& locale);

/// The moments ICU's calendar holds, in milliseconds since 1970 (a little
/// inside its own limits).
constexpr double kMinMillis = -1.8e17, kMaxMillis = 1.8e17;

/// Our styles (0 none, 1 short, 2 medium, 3 long, 4 full) as ICU's.
UDateFormatStyle icuStyle(int style)
{
    // A value outside the named styles gives UDAT_NONE, which leaves that half of the date out.
    switch (style) {
    case TSDateFormatter::kShortStyle: return UDAT_SHORT;
    case TSDateFormatter::kMediumStyle: return UDAT_MEDIUM;
    case TSDateFormatter::kLongStyle: return UDAT_LONG;
    case TSDateFormatter::kFullStyle: return UDAT_FULL;
    default: return UDAT_NONE;
    }
}

std::u16string zoneOrDefault(const std::string& zoneID)
{
    return toUTF16(zoneID.empty() ? TSDateFormatter::systemTimeZoneID() : zoneID);
}

// Opens the calendar that calendarDate and dateFromCalendarDate share, so that both directions use
// the same rules. The locale is fixed to keep the user's settings out of the arithmetic. The
// result is null when ICU refuses, and callers must test for it.
std::unique_ptr<UCalendar, CalendarCloser> openCalendar(const std::string& zoneID)
{
    const std::u16string zone = zoneOrDefault(zoneID);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCalendar, CalendarCloser> calendar(ucal_open(reinterpret_cast<const UChar*>(zone.data()),
                                                                  static_cast<int32_t>(zone.size()), "en_US_POSIX",
                                                                  UCAL_GREGORIAN, &status));
    if (U_FAILURE(status))
        return nullptr;
    // Proleptic Gregorian: no Julian dates before 1582.
    status = U_ZERO_ERROR;
    // The change date is set to the same value as kMinMillis, so the moments calendarDate accepts
    // all fall on the Gregorian side.
    ucal_setGregorianChange(calendar.get(), -1.8e17, &status);
    return calendar;
}

// Holds one moment with its zone and locale. Numbers come from the calendar through field(), names
// and whole styles from a formatter through format(). valid() must be true before field() is
// called, because field() hands the calendar to ICU unchecked.
class Describer {
public:
    Describer(double seconds, const std::string& timeZoneID, const std::string& localeID)
        : _millis(seconds * 1000.0), _locale(localeID.empty() ? userLocale() : localeID)
    {
        _zone = timeZoneID.empty() ? toUTF16(TSDateFormatter::systemTimeZoneID()) : toUTF16(timeZoneID);
        UErrorCode status = U_ZERO_ERROR;
        // UCAL_GREGORIAN asks for the Gregorian calendar whatever the locale prefers; the locale
        // still supplies settings such as the first day of the week.
        _calendar.reset(ucal_open(reinterpret_cast<const UChar*>(_zone.data()), static_cast<int32_t>(_zone.size()),
                                  _locale.c_str(), UCAL_GREGORIAN, &status));
        if (U_FAILURE(status))
            _calendar.reset();
        if (_calendar) {
            status = U_ZERO_ERROR;
            ucal_setMillis(_calendar.get(), _millis, &status);
        }
    }

    bool valid() const { return _calendar != nullptr; }

    // A failed read gives 0, which callers cannot tell from a real 0.
    int field(UCalendarDateFields f) const
    {
        UErrorCode status = U_ZERO_ERROR;
        int value = ucal_get(_calendar.get(), f, &status);
        return U_FAILURE(status) ? 0 : value;
    }

    /// The date through an ICU pattern (or a style when the pattern is empty).
    std::string format(std::u16string_view pattern, UDateFormatStyle dateStyle = UDAT_PATTERN,
                       UDateFormatStyle timeStyle = UDAT_PATTERN) const
    {
        UErrorCode status = U_ZERO_ERROR;
        // udat_open takes the time style before the date style, the reverse of this method's
        // parameters. With a pattern, both styles stay at UDAT_PATTERN, which makes ICU read the
        // pattern; an empty one is passed as null and the styles decide.
        std::unique_ptr<UDateFormat, FormatCloser> formatter(
            udat_open(timeStyle, dateStyle, _locale.c_str(), reinterpret_cast<const UChar*>(_zone.data()),
                      static_cast<int32_t>(_zone.size()),
                      pattern.empty() ? nullptr : reinterpret_cast<const UChar*>(pattern.data()),
                      pattern.empty() ? 0 : static_cast<int32_t>(pattern.size()), &status));
        if (U_FAILURE(status) || !formatter)
            return {};
        UChar buffer[256];
        status = U_ZERO_ERROR;
        int32_t length = udat_format(formatter.get(), _millis, buffer, 256, nullptr, &status);
        // Text longer than 256 units is an overflow error and gives an empty string. Exactly 256
        // units only raises a warning about the missing terminator, which does no harm because the
        // length is passed on.
        if (U_FAILURE(status))
            return {};
        return toUTF8(buffer, length);
    }

private:
    UDate _millis;
    std::string _locale;
    std::u16string _zone;
    std::unique_ptr<UCalendar, CalendarCloser> _calendar;
};

// The width is a minimum filled with zeros: 7 at width 2 gives "07", while 2024 at width 2 stays
// "2024".
std::string number(int value, int width)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

} // namespace

// Copies the format through and replaces each percent code by a field or a formatted name. A date
// that is not finite, or a calendar that could not be opened, gives an empty string rather than a
// partly filled one.
std::string TSDateFormatter::describe(double secondsSince1970, std::string_view calendarFormat,
                                      const std::string& timeZoneID, const std::string& localeID)
{
    Describer date(secondsSince1970, timeZoneID, localeID);
    if (!date.valid() || !std::isfinite(secondsSince1970))
        return {};
    std::string out;
    for (std::size_t i = 0; i < calendarFormat.size(); ++i) {
        char c = calendarFormat[i];
        // A percent sign at the very end has no code after it and is copied as plain text, which
        // also keeps the read below within the string.
        if (c != '%' || i + 1 == calendarFormat.size()) {
            out += c;
            continue;
        }
        char code = calendarFormat[++i];
        switch (code) {
        case 'a': out += date.format(u"EEE"); break;
        case 'A': out += date.format(u"EEEE"); break;
        case 'b': out += date.format(u"LLL"); break;
        case 'B': out += date.format(u"LLLL"); break;
        // The empty pattern makes format() use the two styles, here for date and time; 'x' and 'X'
        // switch one of them off.
        case 'c': out += date.format(u"", UDAT_MEDIUM, UDAT_MEDIUM); break;
        case 'd': out += number(date.field(UCAL_DATE), 2); break;
        case 'e': out += number(date.field(UCAL_DATE), 1); break;
        case 'F': out += number(date.field(UCAL_MILLISECOND), 3); break;
        case 'H': out += number(date.field(UCAL_HOUR_OF_DAY), 2); break;
        case 'I': {
            int hour = date.field(UCAL_HOUR);
            // UCAL_HOUR runs from 0 to 11, so both 00:30 and 12:30 read 0 and are written as 12.
            out += number(hour == 0 ? 12 : hour, 2);
            break;
        }
        case 'j': out += number(date.field(UCAL_DAY_OF_YEAR), 3); break;
        // ICU counts months from 0, so January becomes "01".
        case 'm': out += number(date.field(UCAL_MONTH) + 1, 2); break;
        case 'M': out += number(date.field(UCAL_MINUTE), 2); break;
        case 'p': out += date.format(u"a"); break;
        case 'S': out += number(date.field(UCAL_SECOND), 2); break;
        // ICU numbers Sunday 1 and Saturday 7; the result runs from 0 to 6.
        case 'w': out += number(date.field(UCAL_DAY_OF_WEEK) - 1, 1); break;
        case 'x': out += date.format(u"", UDAT_SHORT, UDAT_NONE); break;
        case 'X': out += date.format(u"", UDAT_NONE, UDAT_SHORT); break;
        case 'y': out += number(date.field(UCAL_YEAR) % 100, 2); break;
        case 'Y': out += number(date.field(UCAL_YEAR), 4); break;
        case 'Z': out += date.format(u"z"); break;
        case 'z': {
            // Both offsets are in milliseconds, and their sum includes daylight time. For
            // -12600000 in total the offset is -210 minutes: the sign is written first, then 210
            // splits into 03 and 30, giving "-0330".
            int offset = (date.field(UCAL_ZONE_OFFSET) + date.field(UCAL_DST_OFFSET)) / 60000;
            out += offset < 0 ? '-' : '+';
            offset = std::abs(offset);
            out += number(offset / 60, 2) + number(offset % 60, 2);
            break;
        }
        case '%': out += '%'; break;
        // An unknown code is kept with its percent sign, so "%Q" comes out as "%Q".
        default:
            out += '%';
            out += code;
            break;
        }
    }
    return out;
}

std::string TSDateFormatter::shortDateTime(double secondsSince1970, const std::string& timeZoneID,
                                           const std::string& localeID)
{
    Describer date(secondsSince1970, timeZoneID, localeID);
    if (!date.valid() || !std::isfinite(secondsSince1970))
        return {};
    return date.format(u"", UDAT_SHORT, UDAT_SHORT);
}

// Two separate memories: the open formatter with the locale, zone and pattern it was made for, and
// the last style pattern with its locale and styles. The const methods create and write it without
// a lock, so two threads must not use one formatter object at the same time.
struct TSDateFormatter::Cache {
    std::string locale, zone, pattern;
    std::unique_ptr<UDateFormat, FormatCloser> format;
    // The pattern of the styles last asked for.
    std::string styleLocale;
    // -1 is no style the setters can store, so the first lookup cannot match by chance.
    int styleDate = -1, styleTime = -1;
    std::string stylePattern;
};

TSDateFormatter::TSDateFormatter() = default;
// Defined below Cache because the type must be complete where its owner destroys it.
TSDateFormatter::~TSDateFormatter() = default;

// Drops a pattern set by setDateFormat, so of that call and the style or locale setters the last
// one wins. A caller wanting a pattern of its own in a given locale must set the locale first.
void TSDateFormatter::stylesChanged() { _pattern.reset(); }

void TSDateFormatter::setDateStyle(int style)
{
    // A value out of range turns into kNoStyle instead of being clamped to the nearest style.
    _dateStyle = style >= kNoStyle && style <= kFullStyle ? style : kNoStyle;
    stylesChanged();
}

void TSDateFormatter::setTimeStyle(int style)
{
    _timeStyle = style >= kNoStyle && style <= kFullStyle ? style : kNoStyle;
    stylesChanged();
}

void TSDateFormatter::setLocaleID(const std::string& localeID)
{
    _locale = localeID;
    stylesChanged();
}

// The pattern is kept, since it does not depend on the zone; stringFromDate sees the new zone when
// it compares its cache keys.
void TSDateFormatter::setTimeZoneID(const std::string& zoneID) { _zone = zoneID; }

// An empty pattern counts as set: it overrides the styles, and stringFromDate then returns an
// empty string.
void TSDateFormatter::setDateFormat(const std::string& pattern) { _pattern = pattern; }

// An explicit pattern comes first, then the cached style pattern, then a fresh one from ICU. With
// both styles at kNoStyle there is nothing to ask for, and the result is empty.
std::string TSDateFormatter::dateFormat() const
{
    if (_pattern)
        return *_pattern;
    if (_dateStyle == kNoStyle && _timeStyle == kNoStyle)
        return {};
    // Resolved anew in each call, so a changed environment variable gives a different key and the
    // old pattern is not reused.
    const std::string locale = _locale.empty() ? userLocale() : _locale;
    if (!_cache)
        _cache = std::make_unique<Cache>();
    // The zone is not part of this key: styles and locale determine the pattern.
    if (_cache->styleDate == _dateStyle && _cache->styleTime == _timeStyle && _cache->styleLocale == locale)
        return _cache->stylePattern;
    const std::u16string zone = zoneOrDefault(_zone);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateFormat, FormatCloser> format(udat_open(icuStyle(_timeStyle), icuStyle(_dateStyle),
                                                                locale.c_str(),
                                                                reinterpret_cast<const UChar*>(zone.data()),
                                                                static_cast<int32_t>(zone.size()), nullptr, 0, &status));
    if (U_FAILURE(status) || !format)
        return {};
    UChar buffer[512];
    status = U_ZERO_ERROR;
    // The false argument asks for the standard pattern letters instead of localized ones, so the
    // result can go back into udat_open.
    const int32_t length = udat_toPattern(format.get(), false, buffer, 512, &status);
    if (U_FAILURE(status) || length > 512)
        return {};
    // Stored only after ICU has succeeded, so a failure leaves the former entry intact and the
    // next call tries again.
    _cache->styleLocale = locale;
    _cache->styleDate = _dateStyle;
    _cache->styleTime = _timeStyle;
    _cache->stylePattern = toUTF8(buffer, length);
    return _cache->stylePattern;
}

// Shifts the moment from the reference date to 1970, then formats it by pattern even when styles
// were chosen, since dateFormat turns styles into a pattern first.
std::string TSDateFormatter::stringFromDate(double secondsSinceReferenceDate) const
{
    const double millis = (secondsSinceReferenceDate + kReferenceDateSince1970) * 1000.0;
    // isfinite is tested for NaN in particular, as both range comparisons are false for it.
    if (!std::isfinite(millis) || millis < kMinMillis || millis > kMaxMillis)
        return {};
    const std::string pattern = dateFormat();
    if (pattern.empty())
        return {};
    const std::string locale = _locale.empty() ? userLocale() : _locale;
    const std::string zone = _zone.empty() ? systemTimeZoneID() : _zone;
    if (!_cache)
        _cache = std::make_unique<Cache>();
    // The formatter is opened again only when locale, zone or pattern differ from those it was
    // made with, or when the last attempt left none.
    if (!_cache->format || _cache->locale != locale || _cache->zone != zone || _cache->pattern != pattern) {
        Cache* cache = _cache.get();
        cache->locale = locale;
        cache->zone = zone;
        cache->pattern = pattern;
        const std::u16string zone16 = toUTF16(zone), pattern16 = toUTF16(pattern);
        UErrorCode status = U_ZERO_ERROR;
        cache->format.reset(udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.c_str(),
                                      reinterpret_cast<const UChar*>(zone16.data()),
                                      static_cast<int32_t>(zone16.size()),
                                      reinterpret_cast<const UChar*>(pattern16.data()),
                                      static_cast<int32_t>(pattern16.size()), &status));
        // The keys above already hold the new values, but the null formatter still makes the next
        // call try again.
        if (U_FAILURE(status))
            cache->format.reset();
    }
    if (!_cache->format)
        return {};
    std::vector<UChar> buffer(256);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = udat_format(_cache->format.get(), millis, buffer.data(), static_cast<int32_t>(buffer.size()),
                                 nullptr, &status);
    // On overflow ICU returns the full length it needs. For 300 units the buffer grows to 301 and
    // the second call fits; text of 65536 units or more is not retried and gives an empty string.
    if (status == U_BUFFER_OVERFLOW_ERROR && length > 0 && length < 65536) {
        buffer.resize(static_cast<std::size_t>(length) + 1);
        status = U_ZERO_ERROR;
        length = udat_format(_cache->format.get(), millis, buffer.data(), static_cast<int32_t>(buffer.size()),
                             nullptr, &status);
    }
    if (U_FAILURE(status))
        return {};
    return toUTF8(buffer.data(), length);
}

std::string TSDateFormatter::dateFormatFromTemplate(std::string_view skeleton, const std::string& localeID)
{
    const std::string locale = localeID.empty() ? userLocale() : localeID;
    // Opening a pattern generator loads the locale's data: keep the answers.
    static std::mutex cacheMutex;
    // Keyed by skeleton and resolved locale, so an empty locale ID shares its answer with the same
    // locale given by name.
    static std::map<std::pair<std::string, std::string>, std::string> answers;
    const std::pair<std::string, std::string> key{std::string(skeleton), locale};
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        if (const auto it = answers.find(key); it != answers.end())
            return it->second;
    }
    // Runs outside the lock, so loading one locale does not hold up lookups of others. Two threads
    // may work out the same answer; emplace then keeps the first.
    const std::string answer = bestPattern(skeleton, locale);
    std::lock_guard<std::mutex> lock(cacheMutex);
    // At 256 entries the map stops growing. Nothing is evicted, and further keys are worked out on
    // each call.
    if (answers.size() < 256)
        answers.emplace(key, answer);
    return answer;
}

namespace {

// Lets ICU choose the locale's order and punctuation for the fields in the skeleton: "yMMMd" in
// American English gives "MMM d, y".
std::string bestPattern(std::string_view skeleton, const std::string& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateTimePatternGenerator, GeneratorCloser> generator(udatpg_open(locale.c_str(), &status));
    if (U_FAILURE(status) || !generator)
        return {};
    const std::u16string skeleton16 = toUTF16(skeleton);
    UChar buffer[256];
    status = U_ZERO_ERROR;
    const int32_t length =
        udatpg_getBestPattern(generator.get(), reinterpret_cast<const UChar*>(skeleton16.data()),
                              static_cast<int32_t>(skeleton16.size()), buffer, 256, &status);
    if (U_FAILURE(status) || length > 256)
        return {};
    return toUTF8(buffer, length);
}

} // namespace

std::optional<TSDateFormatter::CalendarDate> TSDateFormatter::calendarDate(double secondsSinceReferenceDate,
                                                                          const std::string& zoneID)
{
    const double millis = (secondsSinceReferenceDate + kReferenceDateSince1970) * 1000.0;
    if (!std::isfinite(millis) || millis < kMinMillis || millis > kMaxMillis)
        return std::nullopt;
    auto calendar = openCalendar(zoneID);
    if (!calendar)
        return std::nullopt;
    // One status passes through the calls below. ICU functions do nothing once it holds a failure,
    // so the single check at the end covers them.
    UErrorCode status = U_ZERO_ERROR;
    ucal_setMillis(calendar.get(), millis, &status);
    CalendarDate date;
    // The extended year is one count across eras: 1 BC is 0 and 2 BC is -1, where UCAL_YEAR would
    // need the era as well.
    date.year = ucal_get(calendar.get(), UCAL_EXTENDED_YEAR, &status);
    date.month = ucal_get(calendar.get(), UCAL_MONTH, &status) + 1;
    date.day = ucal_get(calendar.get(), UCAL_DATE, &status);
    date.hour = ucal_get(calendar.get(), UCAL_HOUR_OF_DAY, &status);
    date.minute = ucal_get(calendar.get(), UCAL_MINUTE, &status);
    date.second = ucal_get(calendar.get(), UCAL_SECOND, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return date;
}

// The reverse of calendarDate, with months from 1 and the result in seconds since the reference
// date. Fields are not range-checked, and ICU's lenient calendar carries them over: month 13 of
// 2023 becomes January 2024.
std::optional<double> TSDateFormatter::dateFromCalendarDate(const CalendarDate& date, const std::string& zoneID)
{
    auto calendar = openCalendar(zoneID);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // A new calendar starts at the current time; without clearing, its present milliseconds would
    // remain in the result.
    ucal_clear(calendar.get());
    ucal_set(calendar.get(), UCAL_EXTENDED_YEAR, date.year);
    ucal_set(calendar.get(), UCAL_MONTH, date.month - 1);
    ucal_set(calendar.get(), UCAL_DATE, date.day);
    ucal_set(calendar.get(), UCAL_HOUR_OF_DAY, date.hour);
    ucal_set(calendar.get(), UCAL_MINUTE, date.minute);
    ucal_set(calendar.get(), UCAL_SECOND, date.second);
    // The setters only record fields. They are resolved into a moment here, which is where an
    // error shows.
    const UDate millis = ucal_getMillis(calendar.get(), &status);
    if (U_FAILURE(status) || !std::isfinite(millis))
        return std::nullopt;
    return millis / 1000.0 - kReferenceDateSince1970;
}

// Matches exactly, capitals included. Standard and daylight names lead to the same region, so
// "PST" for a July date still follows that region's daylight time. An unknown name gives an empty
// string, which other methods here would take as the default zone.
std::string TSDateFormatter::timeZoneForAbbreviation(std::string_view abbreviation)
{
    struct Row {
        std::string_view abbreviation, zone;
    };
    static constexpr Row kRows[] = {
        {"PST", "America/Los_Angeles"}, {"PDT", "America/Los_Angeles"}, {"MST", "America/Denver"},
        {"MDT", "America/Denver"},      {"CST", "America/Chicago"},     {"CDT", "America/Chicago"},
        {"EST", "America/New_York"},    {"EDT", "America/New_York"},    {"GMT", "GMT"},
        {"UTC", "UTC"},
    };
    for (const Row& r : kRows)
        if (r.abbreviation == abbreviation)
            return std::string(r.zone);
    return {};
}

// Changes ICU's default zone for the whole process; an empty ID goes back to the zone of the host.
// The mutex keeps calls of this method in order among themselves.
void TSDateFormatter::setDefaultTimeZoneID(const std::string& zoneID)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    std::u16string zone;
    if (zoneID.empty()) {
        const int32_t length = ucal_getHostTimeZone(buffer, 128, &status);
        // When the host's zone cannot be read, the present default stays in force.
        if (U_FAILURE(status) || length <= 0 || length > 128)
            return;
        zone.assign(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(length));
    } else {
        zone = toUTF16(zoneID);
    }
    // ucal_setDefaultTimeZone takes no length and reads up to a terminator, which this makes part
    // of the string.
    zone.push_back(u'\0');
    status = U_ZERO_ERROR;
    ucal_setDefaultTimeZone(reinterpret_cast<const UChar*>(zone.data()), &status);
}

// Reads ICU's current default, so it reflects an earlier setDefaultTimeZoneID. On failure it gives
// "UTC", so callers get a zone name to work with.
std::string TSDateFormatter::systemTimeZoneID()
{
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucal_getDefaultTimeZone(buffer, 128, &status);
    if (U_FAILURE(status) || length <= 0)
        return "UTC";
    return toUTF8(buffer, length);
}
