/*
 * Turns an optional number into label text by rounding it first; no value gives no text.
 */
#include <Talvex/UI/FunctionBar/QVKBSNumberFormattingValueTransformer.h>

#include <cmath>
#include <cstdio>

std::optional<std::string> QVKBSNumberFormattingValueTransformer::transformedValue(std::optional<double> value)
{
    if (!value)
        return std::nullopt;
    const double rounded = std::round(*value);
    char text[64];
    // −0.4 rounds to −0.0, which would print as "-0"; comparing with 0 catches it and prints "0".
    std::snprintf(text, sizeof text, "%.0f", rounded == 0 ? 0.0 : rounded);
    return std::string(text);
}
