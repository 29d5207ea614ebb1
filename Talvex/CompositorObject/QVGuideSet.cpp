/*
 * Saves the guides of a scene as one element holding a child for each guide, and reads them back.
 * A guide cannot go into the set when its element starts, since its values come later: it is held
 * in _reading and inserted when the next guide begins or the set's element ends.
 */
#include <Talvex/CompositorObject/QVGuideSet.h>

#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <cstdint>

namespace {

constexpr std::uint32_t kGsGuideSetElement = 75;
constexpr std::uint32_t kGsGuideElement = 76;

} // namespace

QVGuideSet::QVGuideSet() = default;

// Only the guides are copied; a guide half read by the source stays with the source.
QVGuideSet::QVGuideSet(const QVGuideSet& other) : std::set<QVGuide>(other), KWSerializer() {}

QVGuideSet& QVGuideSet::operator=(const QVGuideSet& other)
{
    if (this != &other)
        std::set<QVGuide>::operator=(other);
    return *this;
}

QVGuideSet::~QVGuideSet() = default;

void QVGuideSet::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(QVGuideSetScope);
    stream.startElement(kGsGuideSetElement);
    stream.popScope();
}

void QVGuideSet::writeBody(KWSerializerWriteStream& stream, bool flag1, bool, bool)
{
    stream.pushScope(QVGuideSetScope);
    // The loop works on a copy because a set's elements are const and the guide's write methods
    // are not.
    for (QVGuide guide : *this) {
        guide.writeHeader(stream, flag1);
        guide.writeBody(stream, flag1, true, true);
        stream.endElement();
    }
    stream.popScope();
}

void QVGuideSet::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

bool QVGuideSet::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVGuideSetScope);
    _reading.reset();
    return true;
}

bool QVGuideSet::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getScopeTable() != QVGuideSetScope || element.getTag() != kGsGuideElement) {
        // Nothing else belongs here; what it holds must not reach the set.
        stream.skip();
        return true;
    }
    // By now the guide before this one has all its values, so its place in the order is final.
    // Changing it after insertion would break the set.
    if (_reading)
        insert(*_reading);
    // Every guide starts from the defaults: a child missing from one guide
    // must not take the value of the guide before it.
    _reading = std::make_unique<QVGuide>();
    stream.pushHandler(_reading.get());
    return true;
}

bool QVGuideSet::parseEnd(KWSerializerReadStream&)
{
    // Without this the last guide of every set would be lost, as no further guide follows to push
    // it in.
    if (_reading)
        insert(*_reading);
    _reading.reset();
    return true;
}
