/*
 * Filters typed characters, parses text into a finite number within optional limits, and prints a
 * number with the decimals its pattern asks for. getObjectValue builds on baseGetObjectValue and,
 * when clamping is on, turns its failures into a value within the limits.
 */
#include <Talvex/UI/QVNumberFormatter.h>

#include <Talvex/UI/QVDrovenelAdditions.h>

#include <runtime/Interaction.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

std::string_view trimmed(std::string_view text)
{
    // The cast matters because std::isspace is undefined for negative char values, which UTF-8
    // bytes can be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

} // namespace

// Behaviour 1000 is the modern formatter behaviour, under which patterns such
// as "0;0;0" apply.
QVNumberFormatter::QVNumberFormatter() : _behavior(1000) {}

QVNumberFormatter::~QVNumberFormatter() = default;

void QVNumberFormatter::setValidCharacters(std::string_view utf8)
{
    std::u32string set;
    // Text that does not decode leaves an empty set, which refuses every character; that differs
    // from having no set, where isPartialStringValid accepts everything.
    if (!qvDecodeUTF8(utf8, set))
        set.clear();
    _validCharacterSet = std::move(set);
}

bool QVNumberFormatter::isPartialStringValid(std::string_view partial, std::string* newEditingString,
                                             std::string* errorDescription) const
{
    if (newEditingString)
        newEditingString->clear();
    if (errorDescription)
        errorDescription->clear();
    if (!_validCharacterSet)
        return true;
    std::u32string characters;
    const bool decoded = qvDecodeUTF8(partial, characters);
    const bool allValid = decoded && std::all_of(characters.begin(), characters.end(), [this](char32_t c) {
                              return _validCharacterSet->find(c) != std::u32string::npos;
                          });
    if (allValid)
        return true;
    rt::Interaction::current().beep();
    return false;
}

bool QVNumberFormatter::baseGetObjectValue(std::optional<double>& value, std::string_view text,
                                           std::string* errorDescription) const
{
    value.reset();
    text = trimmed(text);
    double parsed = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, parsed);
    // The whole text must be used up: "12px" stops after 12 and is refused. from_chars also reads
    // "inf" and "nan", which the isfinite test turns away.
    if (text.empty() || error != std::errc() || ptr != end || !std::isfinite(parsed)) {
        if (errorDescription)
            *errorDescription = "Invalid number";
        return false;
    }
    // Stored before the range test, so an out-of-range number still reaches getObjectValue, which
    // needs it for clamping.
    value = parsed;
    if ((_minimum && parsed < *_minimum) || (_maximum && parsed > *_maximum)) {
        if (errorDescription)
            *errorDescription = "Value out of range";
        return false;
    }
    return true;
}

bool QVNumberFormatter::getObjectValue(std::optional<double>& value, std::string_view text,
                                       std::string* errorDescription) const
{
    const bool ok = baseGetObjectValue(value, text, errorDescription);
    if (!_clampValue)
        return ok;
    // Text that gave no number counts as 0 here. With limits 1 to 10, "abc" becomes 1 and "50"
    // becomes 10, and both succeed.
    double v = value.value_or(0.0);
    const double maximum = _maximum.value_or(0.0), minimum = _minimum.value_or(0.0);
    if (v > maximum)
        v = maximum;
    else if (v < minimum)
        v = minimum;
    value = v;
    if (errorDescription)
        errorDescription->clear();
    return true;
}

std::string QVNumberFormatter::stringForObjectValue(double value) const
{
    std::string_view pattern = _format;
    // Only the section before the first ";" counts. For "0.00;-0.00" that is "0.00", with two
    // places after the point, so 3.14159 prints as "3.14".
    pattern = pattern.substr(0, pattern.find(';'));
    int decimals = 0;
    const std::size_t point = pattern.find('.');
    if (point != std::string_view::npos)
        for (std::size_t i = point + 1; i < pattern.size() && (pattern[i] == '0' || pattern[i] == '#'); ++i)
            ++decimals;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}
