/*
 * Keeps a tab stop's position and type in two channels under a folder of its own, and writes and
 * parses them as a tab element. The three constructors meet in one that builds the folder first
 * and then the channels inside it; getters, setters and the parser all go through those channels
 * at time zero. Writing is split in two: writeHeader pushes the scope and writeBody pops it, so a
 * caller must run both, in that order.
 */
#include <Letterloom/TXTabStop.h>

#include <Letterloom/TXParagraphStyle.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>

// Rows hold a name, an element tag and an attribute number; 0 in the last column marks the element
// itself, and the row with a null name ends the table.
const KWScope TXTabStopScope[] = {
    {"tab", 401, 0},
    {"position", 401, 1},
    {"type", 401, 2},
    {nullptr, 0, 0},
};

namespace {

// These numbers must equal those in TXTabStopScope, because parseElement compares tags and asks
// for attributes by them.
constexpr std::uint32_t kTsTabTag = 401;
constexpr std::uint32_t kTsPositionAttr = 1;
constexpr std::uint32_t kTsTypeAttr = 2;

} // namespace

TXTabStop::TXTabStop(TXParagraphStyle* paragraph) : TXTabStop(paragraph, 0.0, kTXTabLeft) {}

TXTabStop::TXTabStop(TXParagraphStyle* paragraph, double position) : TXTabStop(paragraph, position, kTXTabLeft) {}

TXTabStop::TXTabStop(TXParagraphStyle* paragraph, double position, TXTabType type)
{
    // Without a paragraph the folder gets no parent, and the destructor then deletes it directly.
    QVChannelFolder* heading = paragraph ? &paragraph->getHeadingChannel() : nullptr;
    _folder = new QVChannelFolder(QVChannelFolder_Factory::getInstance(),
                                  QVLocalizedString("Text Layout Tab Stop Heading"), heading, kFolderID,
                                  kQVChannelFlagNotSaved);
    _position =
        new QVChannelDouble(position, QVLocalizedString("Text Layout Tab Stop Position"), _folder, kPositionID, 0);
    _type = new QVChannelEnum(static_cast<int>(type), QVLocalizedString("Text Layout Tab Stop Type Enum"),
                              QVLocalizedString("Text Layout Tab Stop Type"), _folder, kTypeID, 0);
    _position->setMin(0.0);
}

TXTabStop::~TXTabStop()
{
    // Still in a heading folder: leave it with the channels. Taken out by
    // the paragraph: the tab stop deletes its own folder.
    if (!_folder->getParent())
        delete _folder;
    else
        _folder->getParent()->deleteDescendant(_folder);
}

double TXTabStop::getPosition() const { return _position->getValueAsDouble(kCMTimeZero); }

void TXTabStop::setPosition(double position) { _position->setValue(kCMTimeZero, position, false); }

int TXTabStop::getTypeAsIndex() const { return _type->getValueAsInt(kCMTimeZero); }

void TXTabStop::setType(std::uint32_t type) { _type->setValue(kCMTimeZero, static_cast<double>(type), false); }

void TXTabStop::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(TXTabStopScope);
    stream.startElement(kTsTabTag);
    for (QVChannel* channel : {static_cast<QVChannel*>(_position), static_cast<QVChannel*>(_type)}) {
        channel->writeHeader(stream, false);
        channel->writeBody(stream, false, true, true);
        // Ends the channel's element; the tab element started above is still open when this method
        // returns.
        stream.endElement();
    }
}

void TXTabStop::writeBody(KWSerializerWriteStream& stream, bool, bool, bool) { stream.popScope(); }

void TXTabStop::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

bool TXTabStop::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(TXTabStopScope);
    return true;
}

bool TXTabStop::parseEnd(KWSerializerReadStream&) { return true; }

bool TXTabStop::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getTag() != kTsTabTag)
        return true;
    // A missing attribute leaves its channel as it was: an element with a position alone keeps the
    // type the tab stop was made with.
    double position = 0.0;
    if (stream.getAttributeAsDouble(element, kTsPositionAttr, position))
        _position->setValue(kCMTimeZero, position, false);
    std::uint32_t type = 0;
    if (stream.getAttributeAsUInt32(element, kTsTypeAttr, type))
        _type->setValue(kCMTimeZero, static_cast<double>(type), false);
    return true;
}
