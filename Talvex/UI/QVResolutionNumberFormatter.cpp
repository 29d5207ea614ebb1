/*
 * Turns the text of a frame-size field into a whole number within the allowed range. The text is
 * first read as one complete decimal number and, when that fails, by its leading integer; either
 * result is then clamped and cut to a whole number.
 */
#include <Talvex/UI/QVResolutionNumberFormatter.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// The whole text as a decimal number (white space around it allowed).
bool parseResolutionNumber(std::string_view text, double& out)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, out);
    // Input such as 12px stops before the end and inf is not finite, so both go on to the
    // leading-integer reading.
    return error == std::errc() && ptr == end && std::isfinite(out);
}

// The leading integer of the text (after white space and a sign), saturated;
// 0 without digits.
double resolutionLeadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    double value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Already far past the maximum, so further digits cannot change the clamped result.
        if (value > 1e18)
            break;
    }
    return negative ? -value : value;
}

} // namespace

bool QVResolutionNumberFormatter::getObjectValue(std::int64_t& value, std::string_view text) const
{
    if (text.empty()) {
        value = kMinimum;
        return true;
    }
    double number = 0;
    if (!parseResolutionNumber(text, number))
        number = resolutionLeadingInteger(text);
    // Compared before the cast, which is undefined for a number the integer cannot hold; 1920.7
    // becomes 1920 and -5 becomes 1.
    if (number < double(kMinimum))
        value = kMinimum;
    else if (number > double(kMaximum))
        value = kMaximum;
    else
        value = std::int64_t(number);
    return true;
}
