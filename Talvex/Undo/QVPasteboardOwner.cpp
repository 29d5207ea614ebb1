/*
 * Turns the paste list kept for a pasteboard into project XML at the moment a reader asks for the
 * plain string. The request takes its own copy of the stored list, MakeXML runs the serializer
 * over a temporary file and reads the text back, and WriteXML fixes the order of the sections. The
 * factory marks live in the shared QVFactories singleton, so they are cleared and set again for
 * each run before the factory table is written. A failure at any of these stages ends in an empty
 * string, and the board is then given nothing.
 */
#include <Talvex/Undo/QVPasteboardOwner.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>

#include <kernwell/KWException.h>
#include <kernwell/KWFileWriteStream.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLWriteStream.h>

#include <runtime/Locations.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace {

// Numbers 27 and 28 are written inside QVScopePrimaryObjectsScope and 29 to 31 inside
// QVScopePrimaryFactoriesScope; each is used only while its scope is pushed.
constexpr std::uint32_t kPoPrimaryObjects = 27;
constexpr std::uint32_t kPoPrimaryObjectID = 28;
constexpr std::uint32_t kPoPrimaryFactories = 29;
constexpr std::uint32_t kPoPrimaryFactoryID = 30;
constexpr std::uint32_t kPoPrimaryFactoryUUID = 31;

// Atomic, so it can be set on one thread while a provide request reads it on another without
// taking the paste lock.
std::atomic<bool> gPasteOwnerTerminating{false};

// Null for an entry without an instance as well as for one holding another kind of object.
QVSceneNode* pasteOwnerSceneNode(const QVPasteEntry& entry)
{
    return dynamic_cast<QVSceneNode*>(entry.getInstance());
}

/// The primary entries named in the ID and factory tables: every one, but
/// when at least one scene node is enabled the disabled scene nodes are left
/// out (they are still written with the objects).
std::vector<const QVPasteEntry*> pasteOwnerSelectedEntries(const QVPasteList& list)
{
    // Needs a full pass of its own, since an enabled node may come after a disabled one. With a
    // disabled node A, an enabled node B and a behaviour C, the result is B and C; if B were
    // disabled too, it would be A, B and C.
    bool anyEnabled = false;
    for (const auto& entry : list.getEntries())
        if (QVSceneNode* node = entry ? pasteOwnerSceneNode(*entry) : nullptr)
            anyEnabled = anyEnabled || node->isEnabled(true, true);
    std::vector<const QVPasteEntry*> selected;
    for (const auto& entry : list.getEntries()) {
        if (!entry || !entry->getInstance())
            continue;
        // Null for objects that are not scene nodes, so the enabled test never drops them.
        QVSceneNode* node = pasteOwnerSceneNode(*entry);
        if (anyEnabled && node && !node->isEnabled(true, true))
            continue;
        selected.push_back(entry.get());
    }
    return selected;
}

void pasteOwnerWriteObject(const QVPasteEntry& entry, KWSerializerWriteStream& stream)
{
    // An entry without a serializer writes nothing, not even the blank line.
    KWSerializer* serializer = entry.getSerializer();
    if (!serializer)
        return;
    serializer->writeHeader(stream, true);
    serializer->writeBody(stream, true, true, true);
    stream.endElement();
    stream.writeBlankLine();
}

/// Removes the temporary file when it goes.
struct PasteOwnerTemporaryFile {
    // Stays empty until the file exists, so an early return removes nothing.
    std::string path;
    ~PasteOwnerTemporaryFile()
    {
        if (!path.empty())
            std::remove(path.c_str());
    }
};

} // namespace

void QVPasteboardOwner::setTerminating(bool terminating) { gPasteOwnerTerminating.store(terminating); }

void QVPasteboardOwner::pasteboardChangedOwner(rt::Pasteboard&) {}

void QVPasteboardOwner::WriteXML(const QVPasteList& list, KWSerializerWriteStream& stream)
{
    // The factory table, after every object marked its factories.
    QVFactories::getInstance().clearNeedsSaving();
    // The marks of both lists must be complete before the table is saved below, because linked
    // objects need their factories in it too.
    for (const QVPasteList::Entries* entries : {&list.getEntries(), &list.linkedEntries()})
        for (const auto& entry : *entries)
            if (entry && entry->getSerializer())
                entry->getSerializer()->markFactoriesForSerialization(stream, true);
    stream.pushScope(QVDocumentScope);
    if (theApp)
        theApp->saveFactories(stream);
    else
        QVFactories::getInstance().saveFactories(stream);
    stream.popScope();

    // The scene settings of the first scene node in a scene.
    for (const auto& entry : list.getEntries()) {
        QVSceneNode* node = entry ? pasteOwnerSceneNode(*entry) : nullptr;
        if (!node || !node->getScene())
            continue;
        // The break below keeps this to one settings block, whatever the number of scene nodes;
        // nodes outside a scene are passed over.
        QVSceneSettings& settings = node->getScene()->getSettings();
        settings.writeHeader(stream, false);
        settings.writeBody(stream, false, true, true);
        stream.endElement();
        stream.writeBlankLine();
        break;
    }

    // The primary objects' IDs and factories.
    const std::vector<const QVPasteEntry*> selected = pasteOwnerSelectedEntries(list);
    stream.pushScope(QVScopePrimaryObjectsScope);
    stream.startElement(kPoPrimaryObjects);
    for (const QVPasteEntry* entry : selected) {
        stream.startElement(kPoPrimaryObjectID);
        stream.writeValue(entry->getInstance()->getInstanceID());
        stream.endElement();
    }
    stream.endElement();
    stream.popScope();
    stream.writeBlankLine();

    stream.pushScope(QVScopePrimaryFactoriesScope);
    stream.startElement(kPoPrimaryFactories);
    for (const QVPasteEntry* entry : selected) {
        QVFactory* factory = entry->getInstance()->getFactoryForSerialization(stream, true);
        // Each selected entry writes exactly one element here, by number when the factory has a
        // file reference and by UUID otherwise. A missing factory still writes a default UUID,
        // which keeps the table as long as the ID table.
        if (factory && factory->fileRefID() != 0) {
            stream.startElement(kPoPrimaryFactoryID);
            stream.writeValue(factory->fileRefID());
        } else {
            stream.startElement(kPoPrimaryFactoryUUID);
            stream.writeValue(factory ? factory->getClassID().getString() : KWUUID().getString());
        }
        stream.endElement();
    }
    stream.endElement();
    stream.popScope();
    stream.writeBlankLine();

    // The objects, primary then linked.
    for (const QVPasteList::Entries* entries : {&list.getEntries(), &list.linkedEntries()})
        for (const auto& entry : *entries)
            if (entry)
                pasteOwnerWriteObject(*entry, stream);
}

std::string QVPasteboardOwner::MakeXML(const QVPasteList& list)
{
    // Declared before the streams, so it is destroyed after them and the file is removed on each
    // way out once its path is set.
    PasteOwnerTemporaryFile file;
    std::string pattern = rt::Locations::temporaryFolder() + "/QVPasteboardXXXXXX";
    // mkstemp creates the file and replaces the X characters in pattern itself, so the real path
    // is known only after the call. The descriptor is closed at once because the stream opens the
    // file by path.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return {};
    ::close(fd);
    file.path = pattern;
    try {
        KWFileWriteStream bytes{KWURL(KWString(file.path))};
        KWXMLWriteStream stream(bytes, 5, 10);
        WriteXML(list, stream);
        // The XML stream closes before the byte stream it writes to, and both close before the
        // file is read back.
        stream.close();
        bytes.close();
    } catch (const KWException&) {
        return {};
    }
    std::ifstream in(file.path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void QVPasteboardOwner::provideDataForType(rt::Pasteboard& board, const std::string& type)
{
    if (gPasteOwnerTerminating.load() || type != rt::Pasteboard::kTypeString)
        return;
    // The copy is made under the paste lock, but the slow serialization below works on it without
    // this call holding that lock.
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    if (!list)
        return;
    std::string xml = MakeXML(*list);
    list.reset();
    if (!xml.empty())
        board.setData(xml, type);
}
