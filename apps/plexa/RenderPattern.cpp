/*
 * Splits an output name into a prefix, a suffix and a padding width, then builds the file name of
 * a frame by putting its number between them. parse reports every syntax error up front, so
 * fileFor has no failure to report. A name without a number stays whole in the prefix.
 */
#include "RenderPattern.h"

#include <cstdlib>

namespace plexa {

namespace {

// Tested after each digit, this also keeps the width from overflowing however many digits are
// typed.
constexpr int kMaxWidth = 64;

bool endsWith(const std::string& text, const char* tail)
{
    const std::string end(tail);
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::optional<RenderPattern> RenderPattern::parse(const std::string& text, std::string* why)
{
    auto fail = [why](const std::string& reason) -> std::optional<RenderPattern> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (!endsWith(text, ".png") && !endsWith(text, ".tif") && !endsWith(text, ".tiff") && !endsWith(text, ".exr"))
        return fail("the output name must end in \".png\", \".tif\", \".tiff\" or \".exr\"");

    RenderPattern pattern;
    // Points at the prefix until the number has been read and at the suffix from then on.
    std::string* out = &pattern._prefix;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '%') {
            out->push_back(c);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            out->push_back('%');
            ++i;
            continue;
        }
        // "%d" or "%0" digits "d".
        std::size_t j = i + 1;
        int width = 0;
        // "shot%04d.png" gives the prefix "shot", width 4 and the suffix ".png". A plain "%d"
        // skips this block and keeps width 0, which pads nothing.
        if (j < text.size() && text[j] == '0') {
            ++j;
            const std::size_t digits = j;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
                width = width * 10 + (text[j] - '0');
                if (width > kMaxWidth)
                    return fail("the frame number's width is above " + std::to_string(kMaxWidth));
                ++j;
            }
            if (j == digits)
                return fail("\"%0\" must be followed by a width and \"d\"");
        }
        if (j >= text.size() || text[j] != 'd')
            return fail("unexpected \"%\" at character " + std::to_string(i + 1) +
                        " (a frame number is \"%d\" or \"%0Nd\"; \"%%\" writes \"%\")");
        if (pattern._hasNumber)
            return fail("the output name holds more than one frame number");
        pattern._hasNumber = true;
        pattern._width = width;
        out = &pattern._suffix;
        i = j;
    }
    return pattern;
}

std::string RenderPattern::fileFor(long long frame) const
{
    if (!_hasNumber)
        return _prefix;
    const bool negative = frame < 0;
    // Negated as an unsigned value, because the smallest long long has no positive counterpart and
    // would overflow.
    std::string digits = std::to_string(negative ? -static_cast<unsigned long long>(frame)
                                                 : static_cast<unsigned long long>(frame));
    const int sign = negative ? 1 : 0;
    // The sign counts towards the width: frame -7 at width 4 gets two zeros and becomes "-007". A
    // number that is already wide enough is never cut.
    if (static_cast<int>(digits.size()) + sign < _width)
        digits.insert(0, static_cast<std::size_t>(_width - sign) - digits.size(), '0');
    return _prefix + (negative ? "-" : "") + digits + _suffix;
}

} // namespace plexa
