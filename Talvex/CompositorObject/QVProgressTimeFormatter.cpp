/*
 * Turns a count of seconds into a localized text showing at most two units. stringForObjectValue()
 * splits the count, picks a localized format by the largest unit that is not zero, and lets fill()
 * put the numbers in.
 */
#include <Talvex/CompositorObject/QVProgressTimeFormatter.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <cmath>
#include <cstdint>

std::string QVProgressTimeFormatter::fill(const std::string& format, const std::vector<std::string>& values)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            const char kind = format[i + 1];
            if (kind == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (kind == 'u' || kind == 'd' || kind == '@') {
                // With too few values the placeholder is dropped and nothing takes its place.
                if (next < values.size())
                    out += values[next++];
                ++i;
                continue;
            }
        }
        // Reached by plain characters, by a lone "%" at the end and by a "%" before an unknown
        // letter, which stays in the text.
        out += format[i];
    }
    return out;
}

std::optional<KWString> QVProgressTimeFormatter::stringForObjectValue(std::optional<double> seconds)
{
    if (!seconds)
        return std::nullopt;
    // The whole seconds as a 32-bit count, in tenths.
    const double whole = std::isfinite(*seconds) ? std::trunc(*seconds) : 0.0;
    const auto count = static_cast<std::uint32_t>(static_cast<std::int64_t>(
        std::fmax(-2147483648.0, std::fmin(2147483647.0, whole))));
    const auto tenths = static_cast<std::uint64_t>(std::floor(double(count) * 10.0 + 0.5 + 1e-7));
    // For 3725 seconds, tenths is 37250, giving 1 hour, 2 minutes and 5 seconds; the hour text
    // then takes only the 2.
    const std::uint64_t hours = (tenths / 36000) % 100, minutes = (tenths / 600) % 60, secs = (tenths / 10) % 60;
    auto text = [](const char* key, std::vector<std::uint64_t> values) {
        std::vector<std::string> texts;
        for (std::uint64_t v : values)
            texts.push_back(std::to_string(v));
        return KWString(fill(QVLocalizedString(KWString(key)).toUTF8(), texts));
    };
    if (hours != 0)
        return hours == 1 ? text("Export Progress Hour", {minutes}) : text("Export Progress Hours", {hours, minutes});
    if (minutes == 1)
        return text("Export Progress Minute", {secs});
    if (minutes > 1)
        return text("Export Progress Minutes", {minutes, secs});
    return text("Export Progress Seconds", {secs});
}
