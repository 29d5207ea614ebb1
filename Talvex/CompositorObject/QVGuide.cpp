/*
 * Saves one guide line to a project stream and reads it back. writeHeader opens the guide's
 * element and leaves it open, writeBody adds the location and the orientation, and the caller ends
 * the element. On reading, a child that is absent leaves its field as it was.
 */
#include <Talvex/CompositorObject/QVGuide.h>

#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <cstdint>

namespace {

constexpr std::uint32_t kGdGuideElement = 76;
constexpr std::uint32_t kGdGuideLocation = 1;
constexpr std::uint32_t kGdGuideVertical = 2;

} // namespace

QVGuide::~QVGuide() = default;

void QVGuide::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(QVGuideScope);
    stream.startElement(kGdGuideElement);
    stream.popScope();
}

void QVGuide::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    stream.pushScope(QVGuideScope);
    stream.startElement(kGdGuideLocation);
    stream.writeValue(location);
    stream.endElement();
    stream.startElement(kGdGuideVertical);
    stream.writeValue(std::int32_t(vertical ? 1 : 0));
    stream.endElement();
    stream.popScope();
}

void QVGuide::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

bool QVGuide::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVGuideScope);
    return true;
}

bool QVGuide::parseEnd(KWSerializerReadStream&) { return true; }

bool QVGuide::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // A tag counts only in the guide's own scope. The same number from another scope becomes 0,
    // matches no case and is skipped.
    const std::uint32_t tag = element.getScopeTable() == QVGuideScope ? element.getTag() : 0;
    switch (tag) {
    case kGdGuideLocation: stream.getAsFloat(element, location); break;
    case kGdGuideVertical: stream.getAsBool(element, vertical); break;
    default: break;
    }
    stream.skip();
    return true;
}
