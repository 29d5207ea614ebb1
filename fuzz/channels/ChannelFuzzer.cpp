// Reads any bytes as a document of channels (a factory table, then
// parameters) into a small folder of channels, as object folders read their
// channels from a project file: children the folder has are matched by ID,
// others are made by the factory the file names. Whatever was read is then
// written, read into a fresh folder and written again; the second writing
// must equal the first.

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelAspectRatio.h>
#include <paramlink/QVChannelAspectRatioFootage.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelEnumInterpMode.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelGammaFootage.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVFactories.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The document's vocabulary: the factory table before the channels.
const KWScope kDocumentScope[] = {
    {"factory", QVFactories::kFactoryElement, 0},
    {"id", QVFactories::kFactoryElement, QVFactories::kFactoryNumberAttribute},
    {"uuid", QVFactories::kFactoryElement, QVFactories::kFactoryUUIDAttribute},
    {nullptr, 0, 0},
};

// A folder whose missing children are made by the factory the file names.
class LoadingFolder : public QVChannelFolder {
public:
    LoadingFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id)
        : QVChannelFolder(QVChannelFolder_Factory::getInstance(), name, parent, id, 0)
    {
    }
    // A copy takes the source's children through the base's copy constructor and hangs under the
    // given parent.
    LoadingFolder(const LoadingFolder& other, QVChannelFolder* parent) : QVChannelFolder(other, parent) {}
    // Overridden so that a copy is a LoadingFolder too and keeps making missing children; the copy
    // has no parent.
    QVChannelBase* clone() const override { return new LoadingFolder(*this, nullptr); }

    // The conditions run in order: the element must be a parameter of the channel vocabulary, its
    // ID must be readable, no child may have that ID, and it must name a factory. In the fuzz
    // folder, id="5" finds the colour child and goes to the base, while id="12" with a factoryID
    // gets a new child. A parameter without a factoryID goes to the base as well. The rule covers
    // direct children: a folder made by a factory is not a LoadingFolder, since this class is
    // local to the file.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        std::uint32_t id = 0;
        std::uint32_t number = 0;
        if (element.getScopeTable() == kQVChannelScope && element.getTag() == kQVChannelScopeParameter &&
            stream.getAttributeAsUInt32(element, kQVParameterID, id) && getChildWithID(id) == nullptr &&
            stream.getAttributeAsUInt32(element, kQVParameterFactoryID, number)) {
            // The number is the file's own, given a meaning by the factory table that
            // DocumentReader read earlier. The cast gives null for a factory that does not make
            // channels; then no child is made and the element falls through to the base.
            auto* factory = dynamic_cast<QVChannelFactory*>(QVFactories::getInstance().lookupFactory(number));
            KWString name;
            // The result is not looked at: a parameter without a name still gets its channel.
            stream.getAttributeAsString(element, kQVParameterName, name);
            if (QVChannelBase* child = factory ? factory->createChannel(name, id) : nullptr) {
                // The child joins the folder before its own element is parsed. Returning here
                // keeps the base from handling the same element a second time.
                push_back(child);
                child->parse(stream, element);
                return true;
            }
        }
        return QVChannelFolder::parseElement(stream, element);
    }
};

// The handler for the top of a document. Table entries fill the registry's load numbers and
// parameters go to the target, which it does not own and which must outlive the parse. Entries
// take effect as they are met, so a factory has to stand before the parameters that use its
// number. Other elements are accepted and passed over.
class DocumentReader : public KWSerializer {
public:
    explicit DocumentReader(QVChannelBase* target) : _target(target) {}
    // Load numbers belong to one document but live in the shared registry. Clearing them here,
    // also after a failed parse, keeps one document's numbers from naming factories in the next.
    ~DocumentReader() override { QVFactories::getInstance().clearFactoryLoadIDs(); }
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        // Both vocabularies go on before the first element is looked at. Tags are numbered per
        // table, which is why parseElement compares the table's address as well as the tag.
        stream.pushScope(kQVChannelScope);
        stream.pushScope(kDocumentScope);
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        if (element.getScopeTable() == kDocumentScope && element.getTag() == QVFactories::kFactoryElement) {
            std::uint32_t number = 0;
            std::unique_ptr<KWUUID> uuid = stream.getAttributeAsUUID(element, QVFactories::kFactoryUUIDAttribute);
            // An entry needs both a UUID and a number; with either missing it is skipped and
            // reading goes on.
            if (uuid && stream.getAttributeAsUInt32(element, QVFactories::kFactoryNumberAttribute, number))
                QVFactories::getInstance().setFactoryLoadID(number, QVFactories::getInstance().findFactory(*uuid));
        } else if (element.getScopeTable() == kQVChannelScope && element.getTag() == kQVChannelScopeParameter) {
            _target->parse(stream, element);
        }
        return true;
    }

private:
    QVChannelBase* _target;
};

// The folder a document is read into: a few channels of different kinds
// that the file can match by ID (2 to 9); any other ID makes a new child.
struct Folder {
    // Both folders of a run start from these same values, so a channel the document leaves out
    // cannot make the two writings differ by its starting value.
    Folder() : top("Top", nullptr, 1)
    {
        new QVChannelPercent(0.5, "Percent", &top, 2, 0);
        new QVChannelUint32(7u, "Uint32", &top, 3, 0);
        new QVChannelBool(false, "Bool", &top, 4, 0);
        new QVChannelColorNoAlpha("Color", &top, 5, 0);
        new QVChannelText("Before", "Text", &top, 6, 0);
        new QVChannelEnum(0, "A;B", "Menu", &top, 7, 0);
        new QVChannelPosition("Position", &top, 8, 0, 2);
        new QVChannelAngle(0.0, "Angle", &top, 9, 0);
    }
    LoadingFolder top;
};

// Registers the factory of every kind of channel, so that a factory table
// can name any of them.
void registerFactories()
{
    // Making one channel of a kind is what brings in its factory; the values and the IDs, 2 to 24,
    // do not matter, and the folder is gone when the function returns. A new kind of channel needs
    // a line here before a factory table can name it.
    QVChannelFolder folder(QVChannelFolder_Factory::getInstance(), "Kinds", nullptr, 1, 0);
    std::uint32_t id = 2;
    new QVChannelDouble(0.5, "Double", &folder, id++, 0);
    new QVChannelPercent(0.25, "Percent", &folder, id++, 0);
    new QVChannelAngle(1.0, "Angle", &folder, id++, 0);
    new QVChannelUint32(3u, "Uint32", &folder, id++, 0);
    new QVChannelUint16(4, "Uint16", &folder, id++, 0);
    new QVChannelDecibel(1.0, "Decibel", &folder, id++, 0);
    new QVChannelSeed("Seed", &folder, id++, 0);
    new QVChannelAspectRatio("AspectRatio", &folder, id++, 0);
    new QVChannelAspectRatioFootage(1.2, "AspectRatioFootage", &folder, id++, 0);
    new QVChannelGammaFootage("GammaFootage", &folder, id++, 0);
    new QVChannelBool(false, "Bool", &folder, id++, 0);
    new QVChannelEnum(1, "A;B;C", "Enum", &folder, id++, 0);
    new QVChannelEnumInterpMode(0, "Linear;Smooth", "InterpMode", &folder, id++, 0);
    new QVChannel2D("2D", &folder, id++, 0, 2);
    new QVChannel3D("3D", &folder, id++, 0, 3);
    new QVChannelScale("Scale", &folder, id++, 0, 2);
    new QVChannelCrop("Crop", &folder, id++, 0, 4);
    new QVChannelQuad("Quad", &folder, id++, 0, 4);
    new QVChannelPosition("Position", &folder, id++, 0, 2);
    new QVChannelPosition3D("Position3D", &folder, id++, 0, 3);
    new QVChannelColorNoAlpha("ColorNoAlpha", &folder, id++, 0, 5);
    new QVChannelColor("Color", &folder, id++, 0, 6);
    new QVChannelText("Default", "Text", &folder, id++, 0);
}

// Gives the parse's own result. On false, `top` may already hold what was read before the failure.
bool readDocument(const void* data, std::size_t size, QVChannelBase& top)
{
    // Empty input goes in as null with size 0, whatever pointer came with it.
    KWXMLReadStream stream(size ? data : nullptr, size);
    KWSerializerReadStream::Limits limits;
    // The limits bound nesting to 64 levels and a value to 65536 bytes. They hold for the second
    // reading too, so what is written from an accepted document has to fit within them.
    limits.maxDepth = 64;
    limits.maxValueBytes = 1 << 16;
    stream.setLimits(limits);
    DocumentReader reader(&top);
    stream.pushHandler(&reader);
    return stream.parse();
}

std::string writeDocument(QVChannelFolder& top)
{
    QVFactories& registry = QVFactories::getInstance();
    // The marks are kept in the shared registry. Without clearing, factories marked by an earlier
    // writing could enter this table and make equal folders write differently.
    registry.clearNeedsSaving();
    std::ostringstream out;
    KWXMLWriteStream stream(out, 1, 0);
    // Marking comes before saveFactories, which writes the table, and the table comes before the
    // channels because the reader resolves factory numbers as it meets them.
    top.markFactoriesForSerialization(stream, true);
    stream.pushScope(kDocumentScope);
    registry.saveFactories(stream);
    stream.popScope();
    top.writeHeader(stream, false);
    top.writeBody(stream, false, true, true);
    stream.endElement();
    // Closed before the text is taken, so that anything the stream writes on closing is part of
    // the result.
    stream.close();
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Runs once for the process, on the first input, before a factory table is read; later calls
    // find the factories registered.
    static const bool registered = (registerFactories(), true);
    (void)registered;

    Folder first;
    // Input that does not parse is an ordinary outcome, not a failure.
    if (!readDocument(data, size, first.top))
        return 0;
    // The first writing is the baseline, not the input: the input may hold elements that are
    // passed over, or other spacing, which a writing does not give back.
    const std::string written = writeDocument(first.top);

    Folder second;
    plexafuzz::check(readDocument(written.data(), written.size(), second.top), "what was written reads back");
    const std::string rewritten = writeDocument(second.top);
    // Both documents are printed before the check, which aborts and prints no more than its fixed
    // message.
    if (rewritten != written) {
        std::fprintf(stderr, "first writing:\n%s\nsecond writing:\n%s\n", written.c_str(), rewritten.c_str());
        plexafuzz::check(false, "writing what was read back gives the same document");
    }
    return 0;
}
