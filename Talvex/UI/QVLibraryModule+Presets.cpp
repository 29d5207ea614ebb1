// The library's presets: the folder of each kind, the presets map that lists
// it, reading a preset back and saving an object as a new preset.
#include <Talvex/UI/QVLibraryModule.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/XMLtoPasteBoard.h>
#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibraryObjectWriter.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <kernwell/KWException.h>
#include <runtime/NotificationCenter.h>
#include <kernwell/KWXMLReadStream.h>
#include <paramlink/QVFactoryBase.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>

#include <sys/stat.h>

namespace {

QVLibraryEntry* libraryRoot() { return QVLibraryModule::sharedLibraryModule().getRootEntry(); }

// Looks up a path relative to the library root. The result can be null, for one when there is no
// root, so callers test it before use.
QVLibraryEntry* entryAt(const std::string& relativePath)
{
    QVLibraryEntry* root = libraryRoot();
    return root ? QVLibraryModuleBase::getEntryForPath(std::optional<std::string>(relativePath), root, false) : nullptr;
}

/// Reads a library object or project file as a paste does.
std::unique_ptr<QVPasteList> readPresetFile(QVLibraryEntry& entry)
{
    const std::optional<std::string> path = entry.getAbsolutePath(true);
    if (!path)
        return nullptr;
    std::ifstream in(*path, std::ios::binary);
    if (!in)
        return nullptr;
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The reader fills this list while the stream parses. A failed parse or a thrown KWException
    // drops the list with whatever it already holds, so a caller gets the parsed preset or null,
    // not a part of one.
    auto list = std::make_unique<QVPasteList>();
    try {
        KWXMLReadStream stream(xml.data(), xml.size());
        XMLtoPasteBoard reader(list.get(), KWString(*path), KWString(entry.getDisplayPath()));
        stream.pushHandler(&reader);
        if (!stream.parse())
            return nullptr;
    } catch (const KWException&) {
        return nullptr;
    }
    // An empty list counts as a failure, so a caller need not tell an empty result from a missing
    // one.
    if (list->empty())
        return nullptr;
    return list;
}

QVLibraryModule::PresetReader& presetReader()
{
    // Built on first use, so it can be set or asked for whatever the order in which other static
    // objects are set up.
    static QVLibraryModule::PresetReader reader;
    return reader;
}

} // namespace

// Rows hold the addresses of the type ids, not copies, so an id is read at lookup time. The null
// row ends the search in presetPath; a new row must go before it.
const QVLibraryModule::PresetPath* QVLibraryModule::presetPaths()
{
    static const PresetPath table[] = {
        {&kGradientType, "Gradients.localized"},
        {&kSingleChannelBehaviorType, "Behaviors.localized/Parameter.localized"},
        {&kBehaviorType, "Behaviors.localized"},
        {&kFilterType, "Filters.localized"},
        {&kTextStyleType, "Text Styles.localized"},
        {&kShapeStyleType, "Shape Styles.localized"},
        {&kImageGeneratorType, "Generators.localized"},
        {&kMaterialType, "Materials.localized"},
        {nullptr, nullptr},
    };
    return table;
}

std::optional<std::string> QVLibraryModule::presetPath(const KWUUID& type)
{
    for (const PresetPath* row = presetPaths(); row->folder; ++row)
        if (*row->type == type)
            return std::string(row->folder);
    return std::nullopt;
}

// Gives no path when the type has no folder, when the folder is not in the tree or when its entry
// has no path. Unlike canSavePreset, it does not create the folder.
std::optional<std::string> QVLibraryModule::getUserPathForPresetType(const KWUUID& type)
{
    const std::optional<std::string> folder = presetPath(type);
    QVLibraryEntry* entry = folder ? entryAt(*folder) : nullptr;
    return entry ? entry->getAbsolutePath(true) : std::nullopt;
}

// Works from the outside in by recursion: for "Behaviors.localized/Parameter.localized" it first
// handles "Behaviors.localized", then the whole path. When a parent fails it stops, so no folder
// is attempted below a missing one.
bool QVLibraryModule::createDirectoryStructureToPreset(const std::string& relativePath)
{
    // The parents first.
    const std::size_t slash = relativePath.rfind('/');
    if (slash != std::string::npos && slash > 0 && !createDirectoryStructureToPreset(relativePath.substr(0, slash)))
        return false;
    if (QVLibraryEntry* existing = entryAt(relativePath)) {
        // Presets are saved into the user's folder: make it when only
        // another root holds the folder.
        const std::optional<std::string> user = existing->getAbsolutePath(true, QVLibraryEntry::kInUserDir);
        if (!user)
            return false;
        existing->setIsInUserDir(true);
        return existing->createDirectoryStructure();
    }
    // The recursive call above has already succeeded for the parent path, so the parent is looked
    // up again here rather than created. A path without a slash hangs directly below the root.
    QVLibraryEntry* parent = slash == std::string::npos ? libraryRoot() : entryAt(relativePath.substr(0, slash));
    if (!parent)
        return false;
    const std::string name = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
    auto entry = std::make_shared<QVFileSystemLibEntry>(parent, name, QVLibraryEntry::kFolder);
    // The new entry is a folder to be filled with presets, so it must not pass as a leaf;
    // addPresets would list a leaf as a preset.
    entry->clearFlags(QVLibraryEntry::kLeaf);
    entry->setIsInUserDir(true);
    // The entry joins the tree before its directory is made. If making the directory fails, it is
    // taken out again, so that the tree shows no folder that is missing on disk.
    parent->addDescendant(entry);
    if (!entry->createDirectoryStructure()) {
        parent->removeDescendant(entry.get());
        return false;
    }
    return true;
}

// Strips one known preset extension: "Glow.plxn" becomes "Glow", while "Glow.v2" stays as it is. A
// name that is nothing but the extension is kept, so the key does not become empty.
std::string QVLibraryModule::presetKey(const std::string& displayName)
{
    for (const char* extension : {".plxn", ".plxl"}) {
        const std::size_t n = std::char_traits<char>::length(extension);
        if (displayName.size() > n && displayName.compare(displayName.size() - n, n, extension) == 0)
            return displayName.substr(0, displayName.size() - n);
    }
    return displayName;
}

// Puts the presets of a folder into the map by recursion. With a root holding "A.plxn" and a
// folder "Blur" holding "B.plxn", the map gets "A" and a submap "Blur" with "B". Submaps do not
// nest: a folder inside "Blur" gets its own submap in the top map, because the recursion passes on
// map and not target.
void QVLibraryModule::addPresets(QVLibraryEntry* folder, QVLibraryEntryFilter& filter, QVLibraryPresetsMap& map,
                                 QVLibraryEntry* defaultRoot)
{
    if (!folder)
        return;
    const std::size_t count = folder->numberOfDescendants(&filter);
    if (count < 1)
        return;
    QVLibraryPresetsMap* target = &map;
    // Leaves of the root go straight into the map. For another folder the submap waits for the
    // first leaf, so a folder with only subfolders adds no empty submap.
    bool needSubmap = folder != defaultRoot;
    for (std::size_t i = 0; i < count; ++i) {
        QVLibraryEntry* child = folder->getDescendant(i, &filter);
        if (!child)
            continue;
        if (child->isLeaf()) {
            if (needSubmap) {
                // The submap goes into the map while still empty and is then filled through
                // target, which the folder's later leaves share.
                auto* submap = new QVLibraryPresetsMap();
                map.insert(KWString(folder->getDisplayName()), QVLibraryPresetsMapDatum(submap));
                target = submap;
                needSubmap = false;
            }
            target->insert(KWString(presetKey(child->getDisplayName())), QVLibraryPresetsMapDatum(child));
        } else {
            addPresets(child, filter, map, defaultRoot);
        }
    }
}

// Null means that the type has no preset folder at all. A known type whose folder is not in the
// tree gives an empty map instead.
std::unique_ptr<QVLibraryPresetsMap> QVLibraryModule::getPresets(const KWUUID& type, const KWUUID& exclude)
{
    const std::optional<std::string> path = presetPath(type);
    if (!path)
        return nullptr;
    QVLibraryEntry* folder = entryAt(*path);
    // Image generators share their list with text generators, so the filter takes a second type
    // for them; for other types the second id is null.
    const KWUUID second = type == kImageGeneratorType ? kTextGeneratorParentType : KWUUID();
    QVLibraryEntryFilter filter(0, type, second, exclude, "", "");
    auto map = std::make_unique<QVLibraryPresetsMap>();
    // The contents are read before addPresets counts descendants, so the map reflects what is
    // there now.
    if (folder)
        folder->forceReadOfContents();
    addPresets(folder, filter, *map, folder);
    return map;
}

// An installed reader takes over getObjectForPreset completely: its answer is returned even when
// it is null, with no attempt at the file. An empty reader brings back the built-in reading.
void QVLibraryModule::setPresetReader(PresetReader reader) { presetReader() = std::move(reader); }

// A datum that stands for a submap has no entry and gives null.
std::unique_ptr<QVPasteList> QVLibraryModule::getObjectForPreset(const QVLibraryPresetsMapDatum* datum)
{
    if (!datum || !datum->entry())
        return nullptr;
    if (presetReader())
        return presetReader()(*datum->entry());
    // The order matters: an entry's own objects come first, and the file is read only for what is
    // left, namely file system entries and entries without a factory id.
    QVLibraryEntry& entry = *datum->entry();
    // An entry that makes its own objects.
    if (auto list = std::make_unique<QVPasteList>(); entry.getPasteEntries(*list))
        return list;
    // The registry's sources make their own objects or none.
    if (!entry.isFileSystemEntry() && !entry.getFactoryID().isNull())
        return nullptr;
    return readPresetFile(entry);
}

// Answers with the name a save would use now, or nothing when it cannot save. It is more than a
// query: it creates the preset folder if needed, because the unique name depends on what that
// folder holds.
std::optional<std::string> QVLibraryModule::canSavePreset(const KWUUID& type, const std::string& name)
{
    const std::optional<std::string> folder = presetPath(type);
    if (!folder || !createDirectoryStructureToPreset(*folder))
        return std::nullopt;
    QVLibraryEntry* parent = entryAt(*folder);
    const std::optional<std::string> parentPath = parent ? parent->getAbsolutePath(true) : std::nullopt;
    if (!parentPath)
        return std::nullopt;
    // The writer's name rule, so that the answer is the file the save makes.
    const std::string extension = QVFileManagerAdditions::pathExtension(name);
    const bool hasExtension = !extension.empty();
    // Only the writer's own extension is cut off. "Glow.v2" therefore goes in whole as the base
    // name, and ".v2" is not lost.
    const std::string base = QVLibraryObjectWriter::fileBaseName(
        extension == QVLibraryObjectWriter::kExtension ? QVFileManagerAdditions::deletingPathExtension(name) : name);
    const std::string path = *parentPath + "/" + base + "." + QVLibraryObjectWriter::kExtension;
    const std::string unique = QVLibraryObjectWriter::createUniqueName(path, parent);
    std::string last = unique.substr(unique.rfind('/') + 1);
    // The answer follows the form of the question: a name given without an extension comes back
    // without one, even though the path was made with it.
    if (!hasExtension)
        last = QVFileManagerAdditions::deletingPathExtension(last);
    return last;
}

// The order is folder, paste list, linked nodes, file, notification. Each early return happens
// before the file is written or the object is touched, except that the folder may already have
// been made.
bool QVLibraryModule::savePreset(const KWUUID& type, const std::string& name, const KWBitmap* customIcon,
                                 bool includeRefNodes, QVFactoryBase* object)
{
    const std::optional<std::string> folder = presetPath(type);
    if (!object || !object->getSerializer() || !folder || !createDirectoryStructureToPreset(*folder))
        return false;
    QVLibraryEntry* parent = entryAt(*folder);
    if (!parent)
        return false;
    QVPasteList list;
    list.append(new QVPasteEntry(object, object->getSerializer(), nullptr, KWString(), KWString(), 0));
    auto* manipulator = dynamic_cast<QVObjectManipulator*>(object);
    QVSceneNode* owner = manipulator ? manipulator->getSceneNode() : nullptr;
    QVScene* scene = owner ? owner->getScene() : nullptr;
    // Only an object that sits in a scene can have referenced nodes. Others are saved alone, even
    // when the caller asks for the references.
    if (includeRefNodes && manipulator && scene) {
        std::set<std::uint32_t> ids;
        scene->getReferencedNodes(object->getInstanceID(), &ids);
        for (const std::uint32_t id : ids) {
            QVSceneNode* node = scene->getNode(id);
            if (!node)
                continue;
            // A node below another referenced node is skipped, since it travels with that
            // ancestor. With ids 5 and 9, where 9 is a child of 5, only 5 is appended. The walk
            // goes up through all parents, so nodes in between need not be referenced themselves.
            bool carried = false;
            for (QVSceneNode* up = node->getParent(); up && !carried; up = up->getParent())
                carried = ids.count(up->getInstanceID()) != 0;
            if (carried)
                continue;
            QVPasteEntry* entry = node->getPasteEntry(node->getRootChannel());
            if (!entry)
                continue;
            entry->setFlags(entry->getFlags() | 0x10);
            // The link names the saved object as the owner, which ties the extra node to the
            // preset's main entry.
            entry->setLinkOwnerID(object->getInstanceID());
            list.appendLinked(entry);
        }
    }
    // A shape saved as a shape style is written as one.
    auto* shape = type == kShapeStyleType ? dynamic_cast<QVRotoshape*>(object) : nullptr;
    // The shape is the live object in the document, so its earlier state is kept and put back
    // after writing, before the result is checked.
    const bool wasWritingStyle = shape && shape->isWritingStyle();
    if (shape)
        shape->setIsWritingStyle(true);
    const std::optional<std::string> written =
        QVLibraryObjectWriter::writePasteEntryToXML(list, -1, parent, &type, name, "", customIcon);
    if (shape)
        shape->setIsWritingStyle(wasWritingStyle);
    if (!written)
        return false;
    // Reached only after a successful write, so a failed save does not make the modules look at
    // their folders again.
    sharedLibraryModule().didModifyEntries();
    // Every installed library module checks its folders again.
    rt::NotificationCenter::defaultCenter().post(QVDidMofiyLibraryNotification);
    return true;
}
