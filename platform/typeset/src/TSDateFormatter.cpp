#include <typeset/TSDateFormatter.h>

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

std::u16string toUTF16(std::string_view text)
{
    std::u16string out(text.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string toUTF8(const UChar* text, int32_t length)
{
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
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string id(value);
        std::size_t cut = id.find_first_of(".@");
        if (cut != std::string::npos)
            id.resize(cut);
        if (id == "C" || id == "POSIX")
            return "en_US_POSIX";
        if (!id.empty())
            return id;
    }
    return uloc_getDefault();
}

struct CalendarCloser {
    void operator()(UCalendar* c) const { ucal_close(c); }
};
struct FormatCloser {
    void operator()(UDateFormat* f) const { udat_close(f); }
};

class Describer {
public:
    Describer(double seconds, const std::string& timeZoneID, const std::string& localeID)
        : _millis(seconds * 1000.0), _locale(localeID.empty() ? userLocale() : localeID)
    {
        _zone = timeZoneID.empty() ? toUTF16(TSDateFormatter::systemTimeZoneID()) : toUTF16(timeZoneID);
        UErrorCode status = U_ZERO_ERROR;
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

std::string number(int value, int width)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

} // namespace

std::string TSDateFormatter::describe(double secondsSince1970, std::string_view calendarFormat,
                                      const std::string& timeZoneID, const std::string& localeID)
{
    Describer date(secondsSince1970, timeZoneID, localeID);
    if (!date.valid() || !std::isfinite(secondsSince1970))
        return {};
    std::string out;
    for (std::size_t i = 0; i < calendarFormat.size(); ++i) {
        char c = calendarFormat[i];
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
        case 'c': out += date.format(u"", UDAT_MEDIUM, UDAT_MEDIUM); break;
        case 'd': out += number(date.field(UCAL_DATE), 2); break;
        case 'e': out += number(date.field(UCAL_DATE), 1); break;
        case 'F': out += number(date.field(UCAL_MILLISECOND), 3); break;
        case 'H': out += number(date.field(UCAL_HOUR_OF_DAY), 2); break;
        case 'I': {
            int hour = date.field(UCAL_HOUR);
            out += number(hour == 0 ? 12 : hour, 2);
            break;
        }
        case 'j': out += number(date.field(UCAL_DAY_OF_YEAR), 3); break;
        case 'm': out += number(date.field(UCAL_MONTH) + 1, 2); break;
        case 'M': out += number(date.field(UCAL_MINUTE), 2); break;
        case 'p': out += date.format(u"a"); break;
        case 'S': out += number(date.field(UCAL_SECOND), 2); break;
        case 'w': out += number(date.field(UCAL_DAY_OF_WEEK) - 1, 1); break;
        case 'x': out += date.format(u"", UDAT_SHORT, UDAT_NONE); break;
        case 'X': out += date.format(u"", UDAT_NONE, UDAT_SHORT); break;
        case 'y': out += number(date.field(UCAL_YEAR) % 100, 2); break;
        case 'Y': out += number(date.field(UCAL_YEAR), 4); break;
        case 'Z': out += date.format(u"z"); break;
        case 'z': {
            int offset = (date.field(UCAL_ZONE_OFFSET) + date.field(UCAL_DST_OFFSET)) / 60000;
            out += offset < 0 ? '-' : '+';
            offset = std::abs(offset);
            out += number(offset / 60, 2) + number(offset % 60, 2);
            break;
        }
        case '%': out += '%'; break;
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

std::string TSDateFormatter::systemTimeZoneID()
{
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucal_getDefaultTimeZone(buffer, 128, &status);
    if (U_FAILURE(status) || length <= 0)
        return "UTC";
    return toUTF8(buffer, length);
}
