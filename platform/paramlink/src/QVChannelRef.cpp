/*
 * Records where a channel sits below some top folder and finds it again later, even in another
 * tree of the same shape. The path is a list of child IDs from the top down, with optional places
 * that tell apart children sharing an ID. It can be built from a live channel or from text such as
 * "./3/12", and getChannel walks it down. An invalid reference gives an empty string and a null
 * channel.
 */
#include <paramlink/QVChannelRef.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>

#include <algorithm>
#include <charconv>

// Climbs from the channel to top, so IDs are gathered leaf first and reversed at the end. Channel
// 12 in folder 3 below top yields 12, 3 and then the path {3, 12}. A null channel returns before
// the reference is marked valid, while channel equal to top gives a valid, empty path.
QVChannelRef::QVChannelRef(const QVChannelBase* channel, const QVChannelBase* top)
{
    if (channel == nullptr)
        return;
    const QVChannelBase* c = channel;
    while (c != top) {
        const QVChannelFolder* parent = c->getParent();
        if (parent == nullptr) {
            // Reached the top of the tree: fine when no top was asked for
            // (the top itself is not part of the path), otherwise top is not
            // an ancestor of the channel.
            if (top != nullptr) {
                _path.clear();
                _places.clear();
                return;
            }
            break;
        }
        _path.push_back(c->getID());
        _places.push_back(parent->getOccurrenceOfChild(*c));
        c = parent;
    }
    std::reverse(_path.begin(), _path.end());
    std::reverse(_places.begin(), _places.end());
    // An empty list stands for place 0 at every level, so {0, 0} is dropped while {0, 1} is kept
    // whole.
    if (std::all_of(_places.begin(), _places.end(), [](std::uint32_t place) { return place == 0; }))
        _places.clear();
    _valid = true;
}

QVChannelRef::QVChannelRef(const KWString& text) : QVChannelRef(fromString(text.toUTF8())) {}

// Parts equal to "." are skipped, so "." alone is a valid empty path. An empty part, as in "3//4",
// or an ID too large for 32 bits, such as 4294967296, leaves the result invalid.
QVChannelRef QVChannelRef::fromString(std::string_view text)
{
    QVChannelRef ref;
    if (text.empty())
        return ref;
    // A single trailing separator ("./") is tolerated.
    if (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    std::vector<std::uint32_t> path;
    std::size_t pos = 0;
    while (true) {
        // When no separator is left, find returns npos, and min turns that into the end of the
        // text.
        const std::size_t end = std::min(text.find('/', pos), text.size());
        const std::string_view part = text.substr(pos, end - pos);
        if (part != ".") {
            std::uint32_t id = 0;
            const char* first = part.data();
            const char* last = part.data() + part.size();
            // Only plain decimal digits: from_chars alone would accept a
            // leading minus sign for nothing and stop early on trailing junk.
            if (part.empty() || !std::all_of(first, last, [](char ch) { return ch >= '0' && ch <= '9'; }))
                return ref;
            auto [ptr, ec] = std::from_chars(first, last, id);
            if (ec != std::errc() || ptr != last)
                return ref;
            path.push_back(id);
        }
        if (end == text.size())
            break;
        pos = end + 1;
    }
    ref._path = std::move(path);
    ref._valid = true;
    return ref;
}

// Writes the IDs without the places, so a reference read back from this text looks for place 0 at
// each level.
std::string QVChannelRef::toString() const
{
    if (!_valid)
        return {};
    std::string text = ".";
    for (std::uint32_t id : _path) {
        text += '/';
        text += std::to_string(id);
    }
    return text;
}

KWString QVChannelRef::getRef() const { return KWString(toString()); }

QVChannelBase* QVChannelRef::getChannel(const QVChannelBase* top) const
{
    if (!_valid || top == nullptr)
        return nullptr;
    const QVChannelBase* c = top;
    for (std::size_t level = 0; level < _path.size(); ++level) {
        // A path that goes on below a channel that is not a folder cannot be resolved.
        const auto* folder = dynamic_cast<const QVChannelFolder*>(c);
        if (folder == nullptr)
            return nullptr;
        c = folder->getChildWithID(_path[level], _places.empty() ? 0 : _places[level]);
        if (c == nullptr)
            return nullptr;
    }
    return const_cast<QVChannelBase*>(c);
}
