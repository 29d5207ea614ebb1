/*
 * Recognises numbered file names and groups them into sequences written as
 * "prefix[first-last]suffix.ext". A path is split into folder, prefix, number, suffix and
 * extension, and two paths belong together when everything but the number agrees, the count of
 * digits included. Naming a sequence and testing a path against such a name both rest on that
 * split. Nothing here touches the disk or keeps state.
 */
#include <footloom/FLSequence.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// ASCII digits alone, whatever the locale; bytes of UTF-8 letters, negative where char is signed,
// are simply not digits.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Pads but never cuts: 7 at four digits is "0007", 12345 stays "12345".
std::string padded(std::uint64_t n, std::uint32_t digits)
{
    std::string s = std::to_string(n);
    if (s.size() < digits)
        s.insert(0, digits - s.size(), '0');
    return s;
}

// The number itself is left out. Because digit counts must agree, "a_09" and "a_10" go together
// but "a_9" and "a_10" do not.
bool sameSequence(const FLSequence::FrameName& a, const FLSequence::FrameName& b)
{
    return a.folder == b.folder && a.prefix == b.prefix && a.suffix == b.suffix && a.extension == b.extension &&
           a.digits == b.digits;
}

/// Digits of a run as a number; nothing beyond 64 bits.
std::optional<std::uint64_t> toNumber(const std::string& digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : digits) {
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so v never wraps: 18446744073709551615 is still accepted, and
        // one more is refused.
        if (v > (UINT64_MAX - d) / 10)
            return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

} // namespace

// Takes the last run of digits before the extension: "shots/take2_0017_v.png" gives folder
// "shots/", prefix "take2_", number 17 with 4 digits, suffix "_v" and extension ".png". No digits,
// or a number beyond 64 bits, gives nothing.
std::optional<FLSequence::FrameName> FLSequence::parse(const std::string& path)
{
    FrameName f;
    const std::size_t slash = path.rfind('/');
    f.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A dot that opens the name starts no extension, so ".0001" is still numbered. Digits inside
    // an extension do not count: "clip.mp4" has no number.
    const std::size_t stemEnd = dot == std::string::npos || dot == 0 ? name.size() : dot;
    f.extension = name.substr(stemEnd);
    std::size_t end = stemEnd;
    while (end > 0 && !isDigit(name[end - 1]))
        --end;
    if (end == 0)
        return std::nullopt;
    std::size_t begin = end;
    while (begin > 0 && isDigit(name[begin - 1]))
        --begin;
    const std::string digits = name.substr(begin, end - begin);
    const std::optional<std::uint64_t> number = toNumber(digits);
    if (!number)
        return std::nullopt;
    f.prefix = name.substr(0, begin);
    f.number = *number;
    f.digits = static_cast<std::uint32_t>(digits.size());
    f.suffix = name.substr(end, stemEnd - end);
    return f;
}

std::string FLSequence::getSequenceName(const std::vector<std::string>& paths, const std::string& path)
{
    const std::optional<FrameName> self = parse(path);
    if (!self)
        return {};
    // Starting with the path's own number gives the same result whether or not `paths` lists it;
    // duplicates fall together in the set.
    std::set<std::uint64_t> numbers{self->number};
    for (const std::string& p : paths) {
        const std::optional<FrameName> other = parse(p);
        if (other && sameSequence(*self, *other))
            numbers.insert(other->number);
    }
    // Grows the run both ways until a number is missing; the tests against 0 and the maximum stop
    // it wrapping. With 1, 2, 3 and 5 present, frame 2 gives 1-3, while frame 5 stands alone and
    // gives an empty name.
    std::uint64_t first = self->number;
    while (first > 0 && numbers.count(first - 1))
        --first;
    std::uint64_t last = self->number;
    while (last < UINT64_MAX && numbers.count(last + 1))
        ++last;
    if (first == last)
        return {};
    return self->folder + self->prefix + "[" + padded(first, self->digits) + "-" + padded(last, self->digits) + "]" +
           self->suffix + self->extension;
}

bool FLSequence::isMatch(const std::string& sequencePath, const std::string& path)
{
    // "folder/prefix[first-last]suffix.ext". The prefix and the suffix may
    // hold brackets of their own ("take[2]_[1-24].png", "9p[[" numbered
    // "[8-9]p[["): every bracket pair of the name that holds a range is
    // tried, the last first.
    const std::size_t slash = sequencePath.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::optional<FrameName> frame = parse(path);
    if (!frame)
        return false;
    // Stopping at the start of the name keeps brackets in folder names out and keeps close - 1
    // from going below zero.
    for (std::size_t close = sequencePath.rfind(']'); close != std::string::npos && close > nameAt;
         close = sequencePath.rfind(']', close - 1)) {
        const std::size_t open = sequencePath.rfind('[', close);
        if (open == std::string::npos || open < nameAt)
            break;
        const std::string range = sequencePath.substr(open + 1, close - open - 1);
        const std::size_t dash = range.find('-');
        if (dash == std::string::npos || dash == 0)
            continue;
        const std::string firstText = range.substr(0, dash);
        const std::string lastText = range.substr(dash + 1);
        // A second dash fails here. An empty last number, as in "[5-]", passes all_of but toNumber
        // then gives nothing, so the pair is skipped.
        if (!std::all_of(firstText.begin(), firstText.end(), isDigit) ||
            !std::all_of(lastText.begin(), lastText.end(), isDigit))
            continue;
        const std::optional<std::uint64_t> first = toNumber(firstText);
        const std::optional<std::uint64_t> last = toNumber(lastText);
        if (!first || !last || *last < *first)
            continue;
        FrameName want;
        want.folder = sequencePath.substr(0, nameAt);
        want.prefix = sequencePath.substr(nameAt, open - nameAt);
        const std::string tail = sequencePath.substr(close + 1);
        const std::size_t dot = tail.rfind('.');
        want.suffix = dot == std::string::npos ? tail : tail.substr(0, dot);
        want.extension = dot == std::string::npos ? std::string() : tail.substr(dot);
        // The width comes from the first number: "f_[0001-0024].png" matches "f_0017.png" but
        // neither "f_17.png" nor "f_0025.png".
        want.digits = static_cast<std::uint32_t>(firstText.size());
        if (sameSequence(want, *frame) && frame->number >= *first && frame->number <= *last)
            return true;
    }
    return false;
}
