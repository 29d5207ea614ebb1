/*
 * Turns the text of the frame options into checked values, and those values into lists of frame
 * numbers. Text goes through parseRange or parseChunk, which share one strict number reader and
 * return nullopt with an optional message on bad input. framesOf then expands a range, and chunkOf
 * cuts one contiguous piece out of such a list. The functions keep no state, so separate processes
 * given the same range and count compute matching pieces.
 */
#include "FrameSelection.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace plexa {

namespace {

/// A whole decimal number filling text[begin, end), at most max.
bool readNumber(const std::string& text, std::size_t begin, std::size_t end, long long max, long long& value)
{
    // An empty span fails, which is how inputs such as "-5", "5-" and "1-5:" are refused.
    if (begin >= end)
        return false;
    value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        // Tests before multiplying, so value never passes max or overflows. With max 10000000 and
        // value 1000000, a next digit 0 passes (limit 1000000) but a 1 fails (limit 999999).
        if (value > (max - (c - '0')) / 10)
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Ten million frames (more than a day at 120 frames a second): a larger
// number is a typing error, and a frame list that long would not fit.
constexpr long long kMaxFrame = 10'000'000LL;

} // namespace

std::optional<FrameSelection::Range> FrameSelection::parseRange(const std::string& text, std::string* why)
{
    // Every refusal ends here; why may be null when the caller wants no message.
    auto fail = [&]() -> std::optional<Range> {
        if (why)
            *why = "--frames wants A-B or A-B:K (0 <= A <= B <= " + std::to_string(kMaxFrame) +
                   ", K >= 1), not \"" + text + "\"";
        return std::nullopt;
    };
    Range range;
    const std::size_t dash = text.find('-');
    const std::size_t colon = text.find(':');
    if (dash == std::string::npos) {
        if (colon != std::string::npos || !readNumber(text, 0, text.size(), kMaxFrame, range.first))
            return fail();
        range.last = range.first;
        return range;
    }
    const std::size_t lastEnd = colon == std::string::npos ? text.size() : colon;
    if (colon != std::string::npos && colon < dash)
        return fail();
    // For "10-20:5" the dash is at 2 and the colon at 5, giving 10, 20 and step 5. A second dash
    // or colon lands inside a number and fails as a non-digit.
    if (!readNumber(text, 0, dash, kMaxFrame, range.first) ||
        !readNumber(text, dash + 1, lastEnd, kMaxFrame, range.last))
        return fail();
    if (colon != std::string::npos &&
        (!readNumber(text, colon + 1, text.size(), kMaxFrame, range.step) || range.step < 1))
        return fail();
    if (range.last < range.first)
        return fail();
    return range;
}

std::optional<FrameSelection::Chunk> FrameSelection::parseChunk(const std::string& text, std::string* why)
{
    const std::size_t slash = text.find('/');
    long long index = 0, count = 0;
    // Capping both numbers at the int maximum keeps the casts below lossless.
    if (slash == std::string::npos || !readNumber(text, 0, slash, std::numeric_limits<int>::max(), index) ||
        !readNumber(text, slash + 1, text.size(), std::numeric_limits<int>::max(), count) || count < 1 ||
        index >= count) {
        if (why)
            *why = "--chunk wants I/N with 0 <= I < N, not \"" + text + "\"";
        return std::nullopt;
    }
    return Chunk{static_cast<int>(index), static_cast<int>(count)};
}

std::vector<long long> FrameSelection::framesOf(const Range& range)
{
    std::vector<long long> frames;
    if (range.step < 1 || range.last < range.first)
        return frames;
    // The division rounds down: 0 to 10 by 4 gives 10 / 4 + 1 = 3 frames, namely 0, 4 and 8. So
    // last appears only when a step lands on it.
    frames.reserve(static_cast<std::size_t>((range.last - range.first) / range.step + 1));
    for (long long f = range.first; f <= range.last; f += range.step)
        frames.push_back(f);
    return frames;
}

std::vector<long long> FrameSelection::chunkOf(const std::vector<long long>& frames, const Chunk& chunk)
{
    if (chunk.count < 1 || chunk.index < 0 || chunk.index >= chunk.count)
        return {};
    const std::size_t n = frames.size();
    const std::size_t count = static_cast<std::size_t>(chunk.count);
    const std::size_t index = static_cast<std::size_t>(chunk.index);
    const std::size_t base = n / count;
    const std::size_t longer = n % count; // the first `longer` chunks hold one more
    // Ten frames in 4 chunks give base 2 and longer 2: the chunks begin at 0, 3, 6 and 8, with
    // sizes 3, 3, 2 and 2.
    const std::size_t begin = index * base + (index < longer ? index : longer);
    const std::size_t size = base + (index < longer ? 1 : 0);
    return std::vector<long long>(frames.begin() + static_cast<std::ptrdiff_t>(begin),
                                  frames.begin() + static_cast<std::ptrdiff_t>(begin + size));
}

} // namespace plexa
