/*
 * Holds a date as seconds from a reference date, converts it to and from ISO 8601 text in UTC, and
 * draws it as one line of text. Text entered through setStringValue is parsed, stored and then
 * reported to the action, while setDateValue only stores and redraws.
 */
#include <widgetry/WGDatePicker.h>

#include <runtime/CivilCalendar.h>
#include <ui/Painter.h>
#include <ui/Path.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

WGDatePicker::WGDatePicker(const ui::Rect& frame) : ui::View(frame) {}

WGDatePicker::~WGDatePicker() = default;

void WGDatePicker::setDateValue(double secondsSinceReferenceDate)
{
    // A NaN or infinite value is ignored and the previous date stays.
    if (!std::isfinite(secondsSinceReferenceDate))
        return;
    _date = secondsSinceReferenceDate;
    setNeedsDisplay();
}

void WGDatePicker::setLocaleIdentifier(std::string identifier)
{
    _locale = std::move(identifier);
    setNeedsDisplay();
}

void WGDatePicker::setEnabled(bool on)
{
    _enabled = on;
    setNeedsDisplay();
}

std::string WGDatePicker::isoText(double secondsSinceReferenceDate)
{
    if (!std::isfinite(secondsSinceReferenceDate))
        return {};
    // floor, unlike a plain cast, rounds toward the earlier second for negative values too.
    const auto epochSeconds = static_cast<std::int64_t>(std::floor(secondsSinceReferenceDate + kReferenceDateUnixSeconds));
    std::int64_t days = epochSeconds / 86400;
    std::int64_t rest = epochSeconds % 86400;
    // Division truncates toward zero, so a negative remainder borrows a day: -1 second becomes day
    // -1 with 86399 left, which is 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    rt::civilFromDays(days, y, m, d);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return text;
}

// Accepts a date alone, meaning midnight, or one followed by T or a space and hours and minutes,
// with optional seconds and a final Z.
std::optional<double> WGDatePicker::parseISOText(const std::string& text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    const char* c = text.c_str();
    // sscanf also takes shorter fields, so the count of 10 characters enforces the padding:
    // "2024-3-05" uses 9 and is refused.
    if (std::sscanf(c, "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3 || used != 10)
        return std::nullopt;
    std::size_t at = 10;
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        int n = 0;
        if (std::sscanf(c + at + 1, "%2d:%2d%n", &h, &mi, &n) != 2 || n != 5)
            return std::nullopt;
        at += 1 + 5;
        if (at < text.size() && text[at] == ':') {
            if (std::sscanf(c + at + 1, "%2d%n", &s, &n) != 1 || n != 2)
                return std::nullopt;
            at += 3;
        }
    }
    if (at < text.size() && text[at] == 'Z')
        ++at;
    // Leftover text is refused, and the month is checked before it reaches daysInMonth. The day
    // limit depends on the year, so 2023-02-29 fails.
    if (at != text.size() || mo < 1 || mo > 12 || d < 1 || d > static_cast<int>(rt::daysInMonth(y, unsigned(mo))) ||
        h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        return std::nullopt;
    const std::int64_t days = rt::daysFromCivil(y, unsigned(mo), unsigned(d));
    const double epochSeconds = static_cast<double>(days) * 86400.0 + h * 3600.0 + mi * 60.0 + s;
    return epochSeconds - kReferenceDateUnixSeconds;
}

// Returns false, with the date unchanged and no action run, if the text does not parse or the
// picker is disabled.
bool WGDatePicker::setStringValue(const std::string& text)
{
    const std::optional<double> date = parseISOText(text);
    if (!date || !_enabled)
        return false;
    setDateValue(*date);
    // Runs after the date is stored, so the action reads the new value.
    if (_action)
        _action(*this);
    return true;
}

void WGDatePicker::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    if (_bordered) {
        painter.setFillColor(ui::Color::white(0.12));
        painter.fill(ui::Path::roundedRect(b, 2, 2));
    }
    ui::TextAttributes attrs;
    attrs.font = _font;
    // A disabled picker draws its text at half the alpha, for example 0.4 instead of 0.8.
    attrs.color = _enabled ? _textColor : ui::Color::rgb(_textColor.red, _textColor.green, _textColor.blue, _textColor.alpha * 0.5);
    attrs.alignment = _alignment;
    attrs.lineBreak = ui::LineBreak::truncateTail;
    painter.drawText(stringValue(), ui::Rect(b.minX() + 3, b.minY(), b.width() - 6, b.height()), attrs);
}
