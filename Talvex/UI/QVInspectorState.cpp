/*
 * Keeps a small list of group ID and state pairs and moves it to and from a serializer stream.
 * Writing opens the inspector element, then adds one child element per pair; reading clears the
 * list and passes each complete child to setCollapseState, which keeps IDs unique.
 */
#include <Talvex/UI/QVInspectorState.h>

#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

namespace {
// These numbers go into the stream, so changing one makes saved data unreadable. Tags and
// attributes are numbered apart: 1 occurs in both.
enum InspTag : std::uint32_t { kInspInspector = 85, kInspCollapseState = 1 };
enum InspAttribute : std::uint32_t { kInspId = 1, kInspState = 2 };
} // namespace

QVInspectorState::QVInspectorState() = default;
QVInspectorState::QVInspectorState(const QVInspectorState&) = default;
QVInspectorState& QVInspectorState::operator=(const QVInspectorState&) = default;
QVInspectorState::~QVInspectorState() = default;

std::uint32_t QVInspectorState::getCollapseState(std::uint32_t id, std::uint32_t fallback) const
{
    for (const auto& [key, state] : _states)
        if (key == id)
            return state;
    return fallback;
}

void QVInspectorState::setCollapseState(std::uint32_t id, std::uint32_t state)
{
    for (auto& entry : _states)
        if (entry.first == id) {
            // Replacing in place keeps the order: recording 7→1, 9→0, 7→2 leaves (7, 2), (9, 0).
            entry.second = state;
            return;
        }
    _states.emplace_back(id, state);
}

void QVInspectorState::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(QVInspectorScope);
    stream.startElement(kInspInspector);
    stream.popScope();
}

void QVInspectorState::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    stream.pushScope(QVInspectorScope);
    for (const auto& [id, state] : _states) {
        stream.startElement(kInspCollapseState);
        stream.writeAttribute(kInspId, id);
        stream.writeAttribute(kInspState, state);
        stream.endElement();
    }
    stream.popScope();
}

void QVInspectorState::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

bool QVInspectorState::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVInspectorScope);
    // Without this, states held before the read would mix with those parsed.
    _states.clear();
    return true;
}

bool QVInspectorState::parseEnd(KWSerializerReadStream&)
{
    return true;
}

bool QVInspectorState::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // Other tags are passed over without failing the parse.
    if (element.getTag() != kInspCollapseState)
        return true;
    std::uint32_t id = 0, state = 0;
    // An element lacking either attribute is dropped; for a repeated ID the last one counts.
    if (stream.getAttributeAsUInt32(element, kInspId, id) && stream.getAttributeAsUInt32(element, kInspState, state))
        setCollapseState(id, state);
    return true;
}
