// Library object files: objects of a document saved into a library folder.
#include <Talvex/Library/QVLibraryObjectWriter.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWException.h>
#include <kernwell/KWFileWriteStream.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>
#include <runtime/FileSystem.h>
#include <runtime/Log.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Element numbers of the sections (the project format's scope tables).
constexpr std::uint32_t kTheme = 23;
constexpr std::uint32_t kPrimaryObjects = 27;
constexpr std::uint32_t kPrimaryObjectID = 28;
constexpr std::uint32_t kPrimaryFactories = 29;
constexpr std::uint32_t kPrimaryFactoryID = 30;
constexpr std::uint32_t kPrimaryFactoryUUID = 31;

// While null, no hook runs. The pointer is shared by the whole process and stays set until
// setWriteHook passes null or another function.
void (*gWriteHook)() = nullptr;

// Uses lstat, so a symbolic link whose target is gone still counts as taken. Any lstat failure
// reads as "nothing there".
bool pathExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string lastComponent(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The channel's parent folder when that is a compound channel.
QVChannelFolder* compoundParent(QVChannelBase* channel)
{
    // A null channel gives null here, as does a parent that is an ordinary folder.
    QVChannelFolder* folder = channel ? channel->getParent() : nullptr;
    return folder && folder->isCompoundChannel() ? folder : nullptr;
}

/// The name the first object gives the file.
std::string objectName(QVFactoryBase* object)
{
    // The casts are tried in order, so an object that is a manipulator is named as one even if
    // another branch would fit. A channel "X" in the compound "Position" gives "Position.X".
    if (auto* manipulator = dynamic_cast<QVObjectManipulator*>(object))
        return manipulator->getName().toUTF8();
    if (auto* channel = dynamic_cast<QVChannelBase*>(object)) {
        if (QVChannelFolder* folder = compoundParent(channel))
            return folder->getName().toUTF8() + "." + channel->getName().toUTF8();
        return channel->getName().toUTF8();
    }
    if (object && object->getFactory())
        return object->getFactory()->description().toUTF8();
    // An empty result is allowed: fileBaseName turns it into "Untitled".
    return {};
}

/// The referenced scene nodes of `list` that the object with `ownerID` owns.
std::vector<QVSceneNode*> ownedReferencedNodes(const QVPasteList& list, std::uint32_t ownerID)
{
    // Linked entries whose instance is not a scene node are passed over. The pointers are borrowed
    // from the list, which has to outlive their use.
    std::vector<QVSceneNode*> nodes;
    for (const auto& linked : list.linkedEntries())
        if (linked && linked->getLinkOwnerID() == ownerID)
            if (auto* node = dynamic_cast<QVSceneNode*>(linked->getInstance()))
                nodes.push_back(node);
    return nodes;
}

void writeSerializer(KWSerializer& serializer, KWSerializerWriteStream& stream)
{
    // The header leaves its element open for the body, so endElement has to follow writeBody to
    // keep the nesting balanced.
    serializer.writeHeader(stream, true);
    serializer.writeBody(stream, true, true, true);
    stream.endElement();
    stream.writeBlankLine();
}

/// Removes the temporary file unless it was moved into place.
struct TemporaryFile {
    // Empty means there is nothing to remove. writePasteEntryToXML fills it once the file exists
    // and empties it after the move, so each early return in between deletes the file.
    std::string path;
    ~TemporaryFile()
    {
        if (!path.empty())
            ::unlink(path.c_str());
    }
};

/// The next free name after `path` in its folder (the numbering of createUniqueName).
std::string numbered(const std::string& folder, const std::string& base, const std::string& extension, int n)
{
    // Zero adds no number: base "Fire" with extension "plxl" gives "Fire.plxl" for 0 and "Fire
    // 2.plxl" for 2.
    std::string name = base;
    if (n > 0)
        name += " " + std::to_string(n);
    return folder + "/" + name + (extension.empty() ? "" : "." + extension);
}

} // namespace

void QVLibraryObjectWriter::setWriteHook(void (*hook)()) { gWriteHook = hook; }

std::string QVLibraryObjectWriter::StringByReplacingInvalidFilenameChars(const std::string& name)
{
    std::string out = name;
    for (char& c : out) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
        // control characters; the cast keeps them intact. One byte replaces one byte, so the
        // length stays the same.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == ':' || u < 0x20 || u == 0x7F)
            c = ' ';
    }
    return out;
}

std::string QVLibraryObjectWriter::fileBaseName(const std::string& name)
{
    // The order matters: the dots go before the length is measured, and the test for blanks comes
    // last because replacement and trimming can both leave nothing visible.
    std::string base = StringByReplacingInvalidFilenameChars(name);
    std::size_t dots = 0;
    while (dots < base.size() && base[dots] == '.')
        ++dots;
    base.erase(0, dots);
    // 255 - 9 leaves 246 bytes for the base name.
    const std::size_t room = kMaxNameBytes - kNumberRoom;
    if (base.size() > room) {
        // base[cut] is the first byte to be dropped. If it is a continuation byte (10xxxxxx), the
        // cut would split a character. With a three-byte character at 245 to 247, cut moves from
        // 246 to 245 and the whole character goes.
        std::size_t cut = room;
        // Back up to the start of a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            --cut;
        base.resize(cut);
    }
    // Stays true for an empty string too, so "..." (trimmed to nothing) and "///" (three blanks)
    // both become "Untitled".
    bool blank = true;
    for (char c : base)
        blank = blank && c == ' ';
    return blank ? std::string("Untitled") : base;
}

// Nothing is reserved here: the answer holds for the moment of the check. writePasteEntryToXML
// therefore runs its own loop, in which the move itself settles whether a name is free.
std::string QVLibraryObjectWriter::createUniqueName(const std::string& path, QVLibraryEntry* parent)
{
    const std::string folder = folderOf(path);
    const std::string extension = QVFileManagerAdditions::pathExtension(path);
    const std::string base = lastComponent(QVFileManagerAdditions::deletingPathExtension(path));
    auto taken = [&](const std::string& candidate, const std::string& displayName) {
        if (pathExists(candidate))
            return true;
        // An entry can show the same name without a file at this exact path, for instance one with
        // another extension, so the display name is compared as well.
        return parent && parent->findDescendant(displayName, true, 0) != nullptr;
    };
    std::string candidate = path;
    std::string display = base;
    // The unnumbered path is tested first, which is why counting starts at 1. Candidate and
    // display name have to change together, since taken checks both.
    for (int n = 1; taken(candidate, display); ++n) {
        display = base + " " + std::to_string(n);
        candidate = numbered(folder, base, extension, n);
    }
    return candidate;
}

bool QVLibraryObjectWriter::saveImage(const KWBitmap* image, const std::string& path)
{
    if (!image)
        return false;
    const std::string pngPath = QVFileManagerAdditions::replacingPathExtension(path, "png");
    // Collects both ways of failing, an exception from the encoder and a reason from the file
    // write; empty means success.
    std::string why;
    try {
        const std::vector<unsigned char> png = KWImageIO::encodePNG(*image);
        why = rt::FileSystem::writeFileAtomically(
                  pngPath, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()))
                  .reason;
    } catch (const std::exception& error) {
        why = error.what();
        // An exception with an empty message would otherwise be taken for success below.
        if (why.empty())
            why = "error";
    }
    if (!why.empty()) {
        rt::Log::warning("Warning: failed to write image to " + pngPath);
        return false;
    }
    return true;
}

std::optional<std::string> QVLibraryObjectWriter::writePasteEntryToXML(QVPasteList& list, long index,
                                                                      QVLibraryEntry* parent,
                                                                      const KWUUID* substituteType,
                                                                      const std::string& fileName,
                                                                      const std::string& theme, const KWBitmap* icon)
{
    // The parent and the written entries.
    if (!parent)
        return std::nullopt;
    // Borrowed pointers in list order. That order decides which scene's settings are written and
    // how the objects and their tables are arranged.
    std::vector<QVPasteEntry*> written;
    if (index >= 0) {
        if (QVPasteEntry* entry = list.at(static_cast<std::size_t>(index)))
            written.push_back(entry);
    } else {
        for (const auto& entry : list.getEntries())
            if (entry)
                written.push_back(entry.get());
    }
    // One entry without an instance or serializer refuses the whole save, before any folder or
    // file is made. The code below uses both pointers without testing them again.
    for (QVPasteEntry* entry : written)
        if (!entry->getInstance() || !entry->getSerializer())
            return std::nullopt;
    // written.front() below relies on at least one entry.
    if (written.empty())
        return std::nullopt;

    // The folder, made when missing.
    const std::optional<std::string> folderPath = parent->getAbsolutePath(true);
    if (!folderPath)
        return std::nullopt;
    // A folder is created only when none is there; if that fails, the save ends with nothing
    // written.
    if (!QVFileManagerAdditions::isDirectory(*folderPath) && !parent->createDirectoryStructure())
        return std::nullopt;
    const std::string folder = *folderPath;
    const std::string displayFolder = parent->getDisplayPath();

    // The file's base name.
    // A file name given wins (a preset saves all its entries under the name
    // typed); else several objects make "Untitled" and one names the file.
    std::string name;
    if (!fileName.empty()) {
        name = fileName;
        const std::string extension = QVFileManagerAdditions::pathExtension(name);
        // Just the library's own extension is stripped: "Fire.plxl" becomes "Fire", while
        // "Fire.v2" keeps its ending as part of the name.
        if (extension == kExtension)
            name = QVFileManagerAdditions::deletingPathExtension(name);
    } else if (index < 0) {
        name = "Untitled";
    } else {
        name = objectName(written.front()->getInstance());
    }
    // Typed names pass through the same cleaning as object names, so a "/" in either cannot lead
    // into another folder.
    const std::string base = fileBaseName(name);

    // 6.–16. Written under a temporary name in the folder, then moved to the
    // first free name without replacing anything that appeared meanwhile.
    TemporaryFile temporary;
    {
        // Sharing the target folder keeps the later move within one directory. mkstemp needs the
        // six X at the end and overwrites them in place with the name it chose.
        std::string pattern = folder + "/.plxl-write-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            return std::nullopt;
        ::close(fd);
        // Set after mkstemp succeeded, so a failed call leaves nothing for the destructor to
        // unlink. The descriptor is closed because the stream below opens the file by its path.
        temporary.path = pattern;
    }
    try {
        KWFileWriteStream bytes{KWURL(KWString(temporary.path))};
        KWXMLWriteStream stream(bytes, 5, 10);

        // The factories of the objects and of the referenced nodes they own.
        QVFactories::getInstance().clearNeedsSaving();
        for (QVPasteEntry* entry : written) {
            entry->getSerializer()->markFactoriesForSerialization(stream, true);
            for (QVSceneNode* node : ownedReferencedNodes(list, entry->getInstance()->getInstanceID())) {
                // The flag lives on the document's node and may still be set from an earlier save.
                // Cleared here, it tells the last pass below whether this save has already written
                // the node inside an object.
                node->setFlags(node->getFlags() & ~std::uint32_t(kQVSceneNodeWritten));
                node->markFactoriesForSerialization(stream, true);
            }
        }
        // The factory table.
        stream.pushScope(QVDocumentScope);
        // Without an application object the factory registry writes the table directly.
        if (theApp)
            theApp->saveFactories(stream);
        else
            QVFactories::getInstance().saveFactories(stream);
        stream.popScope();
        // The theme, a blank line.
        if (!theme.empty()) {
            stream.pushScope(QVXMLRootScope);
            stream.startElement(kTheme);
            stream.writeValue(KWString(theme));
            stream.endElement();
            stream.popScope();
        }
        stream.writeBlankLine();
        // The scene settings of the first object in a scene.
        for (QVPasteEntry* entry : written) {
            auto* manipulator = dynamic_cast<QVObjectManipulator*>(entry->getInstance());
            QVSceneNode* node = manipulator ? manipulator->getSceneNode() : nullptr;
            QVScene* scene = node ? node->getScene() : nullptr;
            if (!scene)
                continue;
            QVSceneSettings& settings = scene->getSettings();
            settings.writeHeader(stream, false);
            settings.writeBody(stream, false, true, true);
            stream.endElement();
            stream.writeBlankLine();
            break;
        }
        // The enabled filter of the two tables.
        bool anyEnabled = false;
        // Disabled nodes are left out of the primary tables as long as at least one node is
        // enabled. With three nodes of which one is disabled, two are listed; with all three
        // disabled, all three are, so the tables do not end up empty. Entries that are not nodes
        // are listed either way.
        for (QVPasteEntry* entry : written)
            if (auto* node = dynamic_cast<QVSceneNode*>(entry->getInstance()))
                anyEnabled = anyEnabled || node->isEnabled(true, true);
        std::vector<QVPasteEntry*> primary;
        for (QVPasteEntry* entry : written) {
            auto* node = dynamic_cast<QVSceneNode*>(entry->getInstance());
            if (anyEnabled && node && !node->isEnabled(true, true))
                continue;
            // Filters the two tables only; the object section below goes through written, so
            // disabled nodes are still saved.
            primary.push_back(entry);
        }
        // The primary objects.
        stream.pushScope(QVScopePrimaryObjectsScope);
        stream.startElement(kPrimaryObjects);
        for (QVPasteEntry* entry : primary) {
            stream.startElement(kPrimaryObjectID);
            stream.writeValue(entry->getInstance()->getInstanceID());
            stream.endElement();
        }
        stream.endElement();
        stream.popScope();
        stream.writeBlankLine();
        // The primary factories.
        stream.pushScope(QVScopePrimaryFactoriesScope);
        stream.startElement(kPrimaryFactories);
        // A substitute type gives a single row, however many primary objects there are. Otherwise
        // there is one row per primary object, in the same order as the IDs above.
        if (substituteType && !substituteType->isNull()) {
            stream.startElement(kPrimaryFactoryUUID);
            stream.writeValue(substituteType->getString());
            stream.endElement();
        } else {
            for (QVPasteEntry* entry : primary) {
                QVFactory* factory = entry->getInstance()->getFactoryForSerialization(stream, true);
                // A nonzero fileRefID is written as the reference. Otherwise the class UUID stands
                // in, or a default-constructed UUID when there is no factory.
                if (factory && factory->fileRefID() != 0) {
                    stream.startElement(kPrimaryFactoryID);
                    stream.writeValue(factory->fileRefID());
                } else {
                    stream.startElement(kPrimaryFactoryUUID);
                    stream.writeValue(factory ? factory->getClassID().getString() : KWUUID().getString());
                }
                stream.endElement();
            }
        }
        stream.endElement();
        stream.popScope();
        stream.writeBlankLine();
        // The objects; a channel of a compound channel under its full name.
        for (QVPasteEntry* entry : written) {
            auto* channel = dynamic_cast<QVChannelBase*>(entry->getInstance());
            if (channel && compoundParent(channel)) {
                // The rename is done on a clone so that the channel in the document keeps its own
                // name. The clone is freed once it has been written.
                std::unique_ptr<QVChannelBase> copy(channel->clone());
                copy->setName(channel->getFullDisplayName(), false);
                writeSerializer(*copy, stream);
            } else {
                writeSerializer(*entry->getSerializer(), stream);
            }
        }
        // The referenced nodes not written inside the objects.
        for (QVPasteEntry* entry : written)
            for (QVSceneNode* node : ownedReferencedNodes(list, entry->getInstance()->getInstanceID()))
                if (!(node->getFlags() & kQVSceneNodeWritten))
                    writeSerializer(*node, stream);
        // Runs inside the try, so a KWException from the hook takes the same path as a failed
        // write: logged, temporary file removed, no result.
        if (gWriteHook)
            gWriteHook();
        // Closed.
        stream.close();
        bytes.close();
    } catch (const KWException& error) {
        rt::Log::error(std::string("error:") + error.what());
        return std::nullopt;
    }

    // The first free name, taken without replacing: a file that appeared
    // since the check makes the move fail, and the next number is tried.
    std::string path;
    // Numbers are added to the base as it stands: if "Fire 1" is taken, "Fire 1 1" is tried next.
    for (int n = 0;; ++n) {
        path = numbered(folder, base, kExtension, n);
        const std::string display = n > 0 ? base + " " + std::to_string(n) : base;
        if (pathExists(path) || parent->findDescendant(display, true, 0))
            continue;
        std::string error;
        if (QVFileManagerAdditions::moveWithoutReplacing(temporary.path, path, &error))
            break;
        // If the target exists now, another writer took the name after the check and the next
        // number is tried. If it does not, the move failed for another reason and retrying would
        // not help. Past 100000 a failed move also ends the loop.
        if (!pathExists(path) || n > 100000) {
            rt::Log::error("error:" + error);
            return std::nullopt;
        }
    }
    // The file has its final name, so the destructor must have nothing left to unlink. mkstemp
    // creates files readable by their owner alone; the chmod lets others read the saved object.
    temporary.path.clear();
    ::chmod(path.c_str(), 0644);
    // Uses the final path, so "Fire 1.plxl" gets "Fire 1.png". The result is ignored: a failed
    // icon is logged and the object file stays.
    if (icon)
        saveImage(icon, path);
    // Lets the parent pick up the new file, so later name checks through findDescendant can see
    // it.
    parent->reReadDirectoryContents();
    // Taken from the final path so that the answer includes any number added: "Fire 1" in "Shapes"
    // gives "Shapes/Fire 1".
    const std::string shown = QVFileManagerAdditions::deletingPathExtension(lastComponent(path));
    return displayFolder.empty() ? shown : displayFolder + "/" + shown;
}
