/*
 * Writes a style run as one element with three attributes, and sets up the scope for reading one.
 * writeHeader and writeBody work as a pair on the same run: the first records in _wroteHeader
 * whether it pushed a scope, and the second pops only then.
 */
#include <Letterloom/TXTextStyleRun.h>

#include <Letterloom/TXTextStyle.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>

// The row with the null name ends the table.
const KWScope TXStyleRunScope[] = {
    {"styleRun", TXTextStyleRun::kElementTag, 0},
    {"style", TXTextStyleRun::kElementTag, TXTextStyleRun::kStyleAttribute},
    {"offset", TXTextStyleRun::kElementTag, TXTextStyleRun::kOffsetAttribute},
    {"length", TXTextStyleRun::kElementTag, TXTextStyleRun::kLengthAttribute},
    {nullptr, 0, 0},
};

TXTextStyleRun::~TXTextStyleRun() = default;

std::uint32_t TXTextStyleRun::getStyleID() const { return style ? style->getInstanceID() : 0; }

void TXTextStyleRun::writeHeader(KWSerializerWriteStream& stream, bool)
{
    // Stored rather than tested again in writeBody, so a style set or cleared between the two
    // calls cannot unbalance the scope stack.
    _wroteHeader = style != nullptr;
    if (!_wroteHeader)
        return;
    stream.pushScope(TXStyleRunScope);
    stream.startElement(kElementTag);
    stream.writeAttribute(kStyleAttribute, style->getInstanceID());
    stream.writeAttribute(kOffsetAttribute, start);
    stream.writeAttribute(kLengthAttribute, length);
}

void TXTextStyleRun::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    if (_wroteHeader)
        stream.popScope();
    // Cleared so that another writeBody without a new header pops nothing.
    _wroteHeader = false;
}

void TXTextStyleRun::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

bool TXTextStyleRun::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(TXStyleRunScope);
    return true;
}

bool TXTextStyleRun::parseEnd(KWSerializerReadStream&) { return true; }

bool TXTextStyleRun::parseElement(KWSerializerReadStream&, KWStreamElement&) { return true; }
