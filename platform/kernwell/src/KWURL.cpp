/*
 * Splits a path into file name and folder, and treats names such as "shot[0001-0100].dpx" as
 * numbered file sequences. The sequence methods parse the file name afresh on each call through
 * parseSequenceName, so nothing is cached. getURLforIndex then joins one member's name to the
 * containing folder.
 */
#include <kernwell/KWURL.h>

#include <algorithm>
#include <string>

namespace {

// The path without trailing separators, except that "/" stays "/".
std::u16string_view trimmed(const std::u16string& path)
{
    // The view points into the caller's string, which must outlive it.
    std::u16string_view view(path);
    while (view.size() > 1 && view.back() == u'/')
        view.remove_suffix(1);
    return view;
}

} // namespace

KWString KWURL::getFilename() const
{
    // "/a/b/" gives "b", and "/" gives an empty name.
    const std::u16string_view path = trimmed(_path.utf16());
    const std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos)
        return KWString::fromUTF16(path);
    if (path.size() == 1)
        return KWString();
    return KWString::fromUTF16(path.substr(slash + 1));
}

KWURL KWURL::getContainingFolder() const
{
    const std::u16string_view path = trimmed(_path.utf16());
    const std::size_t slash = path.rfind(u'/');
    // A bare name and the root have no parent and give an empty URL; "/a" gives "/" below.
    if (slash == std::u16string_view::npos || path.size() == 1)
        return KWURL();
    if (slash == 0)
        return KWURL(KWString("/"));
    return KWURL(KWString::fromUTF16(path.substr(0, slash)));
}

namespace {

// The parts of "<prefix>[<start>-<end>]<suffix>" in a file name.
struct KWSequenceName {
    std::string prefix;
    std::string suffix;
    long start = 0;
    long end = 0;
    std::size_t width = 0;
};

bool parseSequenceName(const std::string& name, KWSequenceName& out)
{
    // The last bracket counts, so earlier ones stay in the prefix.
    const std::size_t open = name.rfind('[');
    if (open == std::string::npos)
        return false;
    const std::size_t close = name.find(']', open);
    const std::size_t dash = name.find('-', open);
    if (close == std::string::npos || dash == std::string::npos || dash > close)
        return false;
    const std::string first = name.substr(open + 1, dash - open - 1);
    const std::string last = name.substr(dash + 1, close - dash - 1);
    auto allDigits = [](const std::string& text) {
        // Nine digits keep std::stol in range even where long has 32 bits.
        return !text.empty() && text.size() <= 9 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!allDigits(first) || !allDigits(last))
        return false;
    out.prefix = name.substr(0, open);
    out.suffix = name.substr(close + 1);
    out.start = std::stol(first);
    out.end = std::stol(last);
    out.width = first.size();
    // The parts are already written when a reversed range fails here, so use them only after true.
    return out.end >= out.start;
}

} // namespace

bool KWURL::isSequence() const
{
    KWSequenceName parts;
    return parseSequenceName(getFilename().toUTF8(), parts);
}

long KWURL::getSequenceStart() const
{
    KWSequenceName parts;
    // A sequence may itself start at 0; isSequence tells the cases apart.
    return parseSequenceName(getFilename().toUTF8(), parts) ? parts.start : 0;
}

long KWURL::getSequenceEnd() const
{
    KWSequenceName parts;
    return parseSequenceName(getFilename().toUTF8(), parts) ? parts.end : 0;
}

long KWURL::getSequenceLength() const
{
    KWSequenceName parts;
    return parseSequenceName(getFilename().toUTF8(), parts) ? parts.end - parts.start + 1 : 0;
}

KWURL KWURL::getURLforIndex(long index) const
{
    KWSequenceName parts;
    // The index counts from 0 within the range, not from the file number.
    if (!parseSequenceName(getFilename().toUTF8(), parts) || index < 0 || index > parts.end - parts.start)
        return KWURL();
    std::string number = std::to_string(parts.start + index);
    // Pads to the width of the first number: index 2 of [0098-0101] gives "0100". Longer numbers
    // are kept whole.
    if (number.size() < parts.width)
        number.insert(0, parts.width - number.size(), '0');
    const std::string name = parts.prefix + number + parts.suffix;
    const KWURL folder = getContainingFolder();
    if (folder.isEmpty())
        return KWURL(KWString(name));
    std::string path = folder.getPath().toUTF8();
    // The root already ends in a slash, and a second one would give "//name".
    if (path.empty() || path.back() != '/')
        path += '/';
    return KWURL(KWString(path + name));
}
