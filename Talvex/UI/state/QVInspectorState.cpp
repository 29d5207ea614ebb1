/*
 * Maps channel paths to expanded flags and stores that map in the project file. Channel-based
 * calls first turn the channel into a path relative to its root and then apply the prefix test,
 * while path-based calls go straight to the map. A state begins with the default entries, and each
 * entry read from a file is laid over them.
 */
#include <Talvex/UI/state/QVInspectorState.h>

#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelRef.h>

namespace {
enum InspTag : std::uint32_t { kInspInspector = 85, kInspCollapseState = 1 };
enum InspAttribute : std::uint32_t { kInspId = 1, kInspState = 2 };

bool isDefaultPath(const KWString& path)
{
    for (const char* expanded : QVInspectorState::kDefaultExpanded)
        if (path == KWString(expanded))
            return true;
    return false;
}
} // namespace

const char* const QVInspectorState::kDefaultExpanded[2] = {"./1/100", "./1/200"};

QVInspectorState::QVInspectorState()
{
    for (const char* expanded : kDefaultExpanded)
        _expanded[KWString(expanded)] = true;
}

QVInspectorState::QVInspectorState(const QVInspectorState&) = default;
QVInspectorState& QVInspectorState::operator=(const QVInspectorState&) = default;
QVInspectorState::~QVInspectorState() = default;

// A null channel, one without a root and the root itself all yield the empty path. That path fails
// the prefix test, so the channel-based methods need no null checks of their own.
KWString QVInspectorState::pathForChannel(const QVChannelBase* channel)
{
    if (!channel)
        return KWString();
    const QVChannelBase* root = channel->getChannelRoot();
    if (!root || root == channel)
        return KWString();
    return QVChannelRef(channel, root).getRef();
}

bool QVInspectorState::storesStateForPath(const KWString& path)
{
    // The trailing slash is part of the test: "./1/100" passes, but "./10/5" does not, since its
    // fourth character is 0.
    const std::string text = path.toUTF8();
    return text.size() >= 4 && text.compare(0, 4, "./1/") == 0;
}

bool QVInspectorState::storesStateForChannel(const QVChannelBase* channel) const
{
    return storesStateForPath(pathForChannel(channel));
}

bool QVInspectorState::isExpandedForPath(const KWString& path) const
{
    // Looks up with find because operator[] would insert a collapsed entry for each path merely
    // asked about, and writeBody would then save it.
    const auto found = _expanded.find(path);
    return found != _expanded.end() && found->second;
}

bool QVInspectorState::isExpandedForChannel(const QVChannelBase* channel) const
{
    const KWString path = pathForChannel(channel);
    return storesStateForPath(path) && isExpandedForPath(path);
}

// For a channel whose state is not kept the call does nothing.
void QVInspectorState::setIsExpandedForChannel(bool expanded, const QVChannelBase* channel)
{
    const KWString path = pathForChannel(channel);
    if (storesStateForPath(path))
        _expanded[path] = expanded;
}

void QVInspectorState::setIsExpandedForChannel(bool expanded, const KWString& path)
{
    // An entry outside "./1/" is saved and isExpandedForPath finds it, yet isExpandedForChannel
    // still reports its channel as collapsed.
    _expanded[path] = expanded;
}

void QVInspectorState::writeHeader(KWSerializerWriteStream& stream, bool)
{
    if (_expanded.empty())
        return;
    stream.pushScope(QVInspectorScope);
    stream.startElement(kInspInspector);
    stream.popScope();
}

void QVInspectorState::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    // Must stay the same test as in writeHeader; otherwise entries could be written with no
    // "inspector" element opened around them.
    if (_expanded.empty())
        return;
    stream.pushScope(QVInspectorScope);
    // Entries come out in the map's key order, not in the order they were set.
    for (const auto& [path, expanded] : _expanded) {
        // An open folder, and any folder but the two defaults, is written;
        // a collapsed default is not, so it opens again when the project
        // is read.
        if (!expanded && isDefaultPath(path))
            continue;
        stream.startElement(kInspCollapseState);
        stream.writeAttribute(kInspId, path);
        stream.writeAttribute(kInspState, expanded);
        stream.endElement();
    }
    stream.popScope();
}

void QVInspectorState::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

bool QVInspectorState::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVInspectorScope);
    return true;
}

bool QVInspectorState::parseEnd(KWSerializerReadStream&)
{
    return true;
}

bool QVInspectorState::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getTag() != kInspCollapseState)
        return true;
    KWString path;
    // An empty path is refused because it is what pathForChannel returns for having no path, so it
    // identifies no folder.
    if (!stream.getAttributeAsString(element, kInspId, path) || path.empty())
        return true;
    bool expanded = false;
    stream.getAttributeAsBool(element, kInspState, expanded);
    // Overwrites a default from the constructor: "./1/100" read with a false state becomes
    // collapsed.
    _expanded[path] = expanded;
    return true;
}
