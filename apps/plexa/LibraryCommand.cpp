// plexa library categories|list|search|info|thumbnail|apply|save|presets|preview:
// the library's content tree, headless.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "HeadlessSession.h"
#include "OutputFolder.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibraryObjectWriter.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Library/QVLibThumbnail.h>
#include <Talvex/Library/QVLibraryText.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryTopPaneController.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/UI/TXLibraryPresetsSavePanel.h>
#include <Letterloom/UI/TXMaterialLibraryPresetsSavePanel.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelGradient.h>

#include <imageio/KWImageIO.h>
#include <imageio/KWLoadBitmap.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>
#include <runtime/FileSystem.h>
#include <runtime/Pasteboard.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace plexa {

namespace {

// One value of this struct carries a whole command line: libraryOptions binds its parsers to these
// fields by reference, and the run functions read them once parsing is done. The verbs share this
// one set, so an option that a verb neither reads nor refuses is accepted and has no effect there.
// An empty string stands for "not given".
struct LibraryOptions {
    bool json = false;
    bool all = false;
    bool descending = false;
    bool overwrite = false;
    std::string sort = "name";
    std::string category;
    std::string theme;
    std::string output;
    std::string root;
    std::string folder;
    std::string name;
    std::string preset;
    std::string channel;
    // Kept in command-line order. runApply selects the objects in this order, and an empty list
    // sends the drop to the active layer.
    std::vector<std::string> select;
    bool oneFile = false;
    long frame = 0;
    // The words left after the verb and its options. Each verb checks how many it got and gives
    // them its own meaning: operands[0] is the entry for apply but the project for save.
    std::vector<std::string> operands;
};

// The category named by its shown name, its name key or its folder, or null.
QVLibraryTopPaneEntry* findCategory(QVLibraryTopPaneController& pane, const std::string& name)
{
    // The three spellings are tried on one category before the next is looked at, so the first
    // category in pane order wins, even when a later one matches by its shown name. Only the shown
    // name ignores case; the name key and the folder must match exactly.
    for (std::size_t i = 0; i < pane.numberOfCategories(); ++i) {
        QVLibraryTopPaneEntry* category = pane.getCategory(i);
        if (QVLibraryText::equalsIgnoringCase(category->getDisplayName(), name) || category->getName() == name ||
            category->getPath() == name)
            return category;
    }
    return nullptr;
}

// The order of the tests decides the answer where several are true: an entry flagged both
// kSequence and kXML is a "sequence", and either flag wins over whether the entry has children.
std::string kindOf(QVLibraryEntry& entry)
{
    const std::uint32_t flags = entry.getFlags();
    if (flags & QVLibraryEntry::kSequence)
        return "sequence";
    if (flags & QVLibraryEntry::kXML)
        return "library object";
    // Tested before isFileSystemEntry so that a directory on disk is called a folder and not a
    // file.
    if (!entry.isLeaf())
        return "folder";
    if (entry.isFileSystemEntry())
        return "file";
    return "item";
}

// An unknown key sets ok to false and still returns the order by name, so the caller has to look
// at ok before using the result.
QVLibraryEntry::SortOrder sortOrder(const std::string& key, bool descending, bool& ok)
{
    using S = QVLibraryEntry::SortOrder;
    ok = true;
    if (key == "name")
        return descending ? S::nameDescending : S::name;
    if (key == "date")
        return descending ? S::dateDescending : S::date;
    if (key == "size")
        return descending ? S::sizeDescending : S::size;
    if (key == "duration")
        return descending ? S::durationDescending : S::duration;
    ok = false;
    return S::name;
}

// The pointers are borrowed and dereferenced without a test, so callers leave null entries out.
// The key in what is printed without escaping and has to be a plain word.
void printEntries(const std::vector<QVLibraryEntry*>& entries, bool json, const char* what)
{
    if (json) {
        std::printf("{\"%s\": [", what);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            QVLibraryEntry& e = *entries[i];
            std::printf("%s\n  {\"name\": %s, \"path\": %s, \"kind\": %s, \"size\": %s, \"duration\": %s}",
                        i ? "," : "", jsonText(e.getDisplayName()).c_str(), jsonText(e.getDisplayPath()).c_str(),
                        jsonText(kindOf(e)).c_str(), jsonText(e.getFileSizeAsString()).c_str(),
                        jsonText(e.getDurationAsString()).c_str());
        }
        // The line breaks come before each object, not after it. Two entries give "[", a break,
        // the first, a comma, a break, the second, a break and "]}"; no entries give "[]}" on one
        // line.
        std::printf("%s]}\n", entries.empty() ? "" : "\n");
        return;
    }
    for (QVLibraryEntry* e : entries)
        std::printf("%-40s  %-14s  %s\n", e->getDisplayPath().c_str(), kindOf(*e).c_str(),
                    e->getFileSizeAsString().c_str());
}

// Walks depth first and appends the leaves to out in the order the folders hold their children;
// what out already holds stays. Folders are entered but never added themselves. With a null filter
// every leaf is taken.
void collectLeaves(QVLibraryEntry& folder, QVLibraryEntryFilter* filter, std::vector<QVLibraryEntry*>& out)
{
    // The count and getDescendant below get the same filter, so that i runs over the list that was
    // counted.
    const std::size_t count = folder.numberOfDescendants(filter);
    for (std::size_t i = 0; i < count; ++i) {
        QVLibraryEntry* child = folder.getDescendant(i, filter);
        if (!child)
            continue;
        if (child->isLeaf()) {
            // Only leaves are put to isAllowed. A folder is gone into without that test, so a
            // match deep down is found even if the folders above it do not match the text.
            if (!filter || filter->isAllowed(*child))
                out.push_back(child);
        } else {
            collectLeaves(*child, filter, out);
        }
    }
}

// The entry at a display path ("Content/Stills/Wide.png"), or a category.
QVLibraryEntry* resolve(QVLibraryModule& module, const std::string& path, QVLibraryTopPaneEntry** category)
{
    // A category is tried before a path, so a word that names both means the category. The out
    // parameter is written only on a category match, which is why the caller sets it to null
    // first.
    if (QVLibraryTopPaneEntry* c = findCategory(module.topPane(), path)) {
        if (category)
            *category = c;
        // This can be null although the category exists, when the tree has no folder for it.
        // Callers treat that as they treat an unknown path.
        return c->getLibraryEntryFromRoot(module.getRootEntry());
    }
    QVLibraryEntry* root = module.getRootEntry();
    // The lookup with true goes first, and the one with false runs only when the first finds
    // nothing, so a match of the first kind takes precedence.
    if (QVLibraryEntry* e = QVLibraryModuleBase::getEntryForPath(std::optional<std::string>(path), root, true))
        return e;
    return QVLibraryModuleBase::getEntryForPath(std::optional<std::string>(path), root, false);
}

int runCategories(QVLibraryModule& module, const LibraryOptions& options)
{
    QVLibraryTopPaneController& pane = module.topPane();
    if (options.json)
        std::printf("{\"categories\": [");
    for (std::size_t i = 0; i < pane.numberOfCategories(); ++i) {
        QVLibraryTopPaneEntry& category = *pane.getCategory(i);
        QVLibraryEntry* folder = category.getLibraryEntryFromRoot(module.getRootEntry());
        // The types come from the category itself, so the number printed is of the items that
        // category admits, not of everything in its folder.
        QVLibraryEntryFilter filter(0, category.getIncludeType1(), category.getIncludeType2(),
                                    category.getExcludeType(), "", "");
        // A category without a folder in the tree keeps its line in the listing, with 0 items.
        const std::size_t items = folder ? QVLibraryTopPaneController::allDirectoryItems(*folder, &filter) : 0;
        if (options.json)
            std::printf("%s\n  {\"name\": %s, \"path\": %s, \"items\": %zu}", i ? "," : "",
                        jsonText(category.getDisplayName()).c_str(), jsonText(category.getPath()).c_str(), items);
        else
            std::printf("%-20s %6zu  %s\n", category.getDisplayName().c_str(), items, category.getPath().c_str());
    }
    if (options.json)
        std::printf("\n]}\n");
    return 0;
}

// Lists the children of one folder, or with --all everything below it. The sort key is checked
// before the tree is touched, and without an operand the listing starts at the root.
int runList(QVLibraryModule& module, const LibraryOptions& options)
{
    bool ok = true;
    const QVLibraryEntry::SortOrder order = sortOrder(options.sort, options.descending, ok);
    if (!ok) {
        std::fprintf(stderr, "plexa: library: unknown sort key '%s' (name, date, size or duration)\n",
                     options.sort.c_str());
        return 2;
    }
    // Stays null unless the operand names a category. A folder reached by its path is therefore
    // listed with the default filter, while a category is listed with its own types.
    QVLibraryTopPaneEntry* category = nullptr;
    QVLibraryEntry* folder = module.getRootEntry();
    if (!options.operands.empty()) {
        folder = resolve(module, options.operands[0], &category);
        if (!folder) {
            std::fprintf(stderr, "plexa: library: no category or library path '%s'\n", options.operands[0].c_str());
            return 2;
        }
    }
    QVLibraryEntryFilter filter;
    if (category)
        filter = QVLibraryEntryFilter(0, category->getIncludeType1(), category->getIncludeType2(),
                                      category->getExcludeType(), "", "");
    std::vector<QVLibraryEntry*> entries;
    // Declared outside the branch below because it keeps the flattened folder alive: an entry that
    // is no clone belongs to it, and the pointers in entries are still used when the list is
    // printed.
    QVLibraryEntry::Ref flat;
    if (options.all) {
        flat = QVLibraryTopPaneController::createAllDirectory(*folder, nullptr, &filter);
        flat->sort(order);
        // A child that is a clone is replaced by the entry it was cloned from, so the path printed
        // is that entry's own place in the library.
        for (const auto& child : flat->getDescendants())
            entries.push_back(child->getCloneOf() ? child->getCloneOf() : child.get());
    } else {
        // The count is dropped; the call is made for its effect on the folder ahead of the sort.
        // The count that drives the loop is taken after the sort and with the filter.
        folder->numberOfDescendants();
        folder->sort(order);
        const std::size_t count = folder->numberOfDescendants(&filter);
        for (std::size_t i = 0; i < count; ++i)
            if (QVLibraryEntry* child = folder->getDescendant(i, &filter))
                entries.push_back(child);
    }
    printEntries(entries, options.json, "entries");
    return 0;
}

// Puts the text, the theme and the category's types into one filter and lets collectLeaves walk
// down from the root or the category's folder. Only leaves are printed. A search that finds
// nothing prints an empty list and returns 0; an unknown category is an error with status 2.
int runSearch(QVLibraryModule& module, const LibraryOptions& options)
{
    if (options.operands.size() != 1) {
        std::fprintf(stderr, "plexa: library: search takes one TEXT\n");
        return 2;
    }
    QVLibraryEntry* folder = module.getRootEntry();
    QVLibraryEntryFilter filter(0, {}, {}, {}, options.operands[0], options.theme);
    if (!options.category.empty()) {
        QVLibraryTopPaneEntry* category = findCategory(module.topPane(), options.category);
        if (!category) {
            std::fprintf(stderr, "plexa: library: no category '%s'\n", options.category.c_str());
            return 2;
        }
        // The search starts at the category's folder and also takes over its type lists, so it
        // finds only what listing that category would admit.
        folder = category->getLibraryEntryFromRoot(module.getRootEntry());
        filter.setIncludeType1(category->getIncludeType1());
        filter.setIncludeType2(category->getIncludeType2());
        filter.setExcludeType(category->getExcludeType());
    }
    std::vector<QVLibraryEntry*> entries;
    // A category without a folder in the tree skips the walk and gives an empty result rather than
    // an error.
    if (folder) {
        // The contents are read first and sorted next, because collectLeaves takes the children in
        // the order in which they stand.
        folder->forceReadOfContents();
        folder->sortByName();
        collectLeaves(*folder, &filter, entries);
    }
    printEntries(entries, options.json, "entries");
    return 0;
}

// The operand goes through resolve, so a category's name works as well as a path. An unknown path
// returns 2, an entry that exists but cannot be read returns 3.
int runInfo(QVLibraryModule& module, const LibraryOptions& options)
{
    if (options.operands.size() != 1) {
        std::fprintf(stderr, "plexa: library: info takes one PATH\n");
        return 2;
    }
    QVLibraryEntry* entry = resolve(module, options.operands[0], nullptr);
    if (!entry) {
        std::fprintf(stderr, "plexa: library: no library path '%s'\n", options.operands[0].c_str());
        return 2;
    }
    if (!entry->isReadable()) {
        std::fprintf(stderr, "plexa: library: '%s' cannot be read\n", options.operands[0].c_str());
        return 3;
    }
    // All five lines are printed even when some are empty, so a reader of either form can rely on
    // their positions: the JSON array always has five elements.
    const std::string lines[5] = {entry->getDescriptionLine1(), entry->getDescriptionLine2(),
                                  entry->getDescriptionLine3(), entry->getDescriptionLine4(),
                                  entry->getDescriptionLine5()};
    const KWUUID& type = entry->getFactoryID();
    char flags[16];
    // Used by the text form only; the JSON form prints the same flags as a decimal number. "0x"
    // with eight hexadecimal digits and the terminator takes 11 characters, which fits the buffer.
    std::snprintf(flags, sizeof flags, "0x%x", entry->getFlags());
    // Factory identifiers as the library writes them: the four words in
    // lower-case hexadecimal, separated by blanks.
    char typeWords[40];
    // Four words of eight digits, three blanks and the terminator make 36 characters, within the
    // 40 of the buffer. The words 1, 2, 3 and 0xab give "00000001 00000002 00000003 000000ab".
    std::snprintf(typeWords, sizeof typeWords, "%08x %08x %08x %08x", type.w0, type.w1, type.w2, type.w3);
    // A null identifier becomes an empty text here, which the text form shows as "-". The JSON
    // form tests the identifier again and prints an unquoted null.
    const std::string typeText = type.isNull() ? std::string() : std::string(typeWords);
    if (options.json) {
        std::printf("{\"name\": %s, \"path\": %s, \"kind\": %s, \"lines\": [", jsonText(entry->getDisplayName()).c_str(),
                    jsonText(entry->getDisplayPath()).c_str(), jsonText(kindOf(*entry)).c_str());
        for (int i = 0; i < 5; ++i)
            std::printf("%s%s", i ? ", " : "", jsonText(lines[i]).c_str());
        std::printf("], \"objectType\": %s, \"flags\": %u, \"size\": %s, \"duration\": %s, \"theme\": %s}\n",
                    type.isNull() ? "null" : jsonText(typeText).c_str(), entry->getFlags(),
                    jsonText(entry->getFileSizeAsString()).c_str(), jsonText(entry->getDurationAsString()).c_str(),
                    jsonText(entry->getTheme()).c_str());
        return 0;
    }
    for (const auto& line : lines)
        std::printf("%s\n", line.c_str());
    std::printf("type: %s\nflags: %s\nsize: %s\nduration: %s\n", typeText.empty() ? "-" : typeText.c_str(), flags,
                entry->getFileSizeAsString().c_str(), entry->getDurationAsString().c_str());
    return 0;
}

// Finds the entry, loads its picture, fits it to the thumbnail box and writes it as PNG. Status 2
// means wrong usage or an unknown entry, 3 that there is no picture, 4 that the output exists or
// could not be written.
int runThumbnail(QVLibraryModule& module, const LibraryOptions& options)
{
    if (options.operands.size() != 1 || options.output.empty()) {
        std::fprintf(stderr, "plexa: library: thumbnail takes one PATH and -o PNG\n");
        return 2;
    }
    QVLibraryEntry* entry = resolve(module, options.operands[0], nullptr);
    if (!entry) {
        std::fprintf(stderr, "plexa: library: no library path '%s'\n", options.operands[0].c_str());
        return 2;
    }
    // Tested before the picture is loaded, so a refused output costs no decoding.
    if (!options.overwrite && rt::FileSystem::exists(options.output)) {
        std::fprintf(stderr, "plexa: %s: exists (use --overwrite)\n", options.output.c_str());
        return 4;
    }
    const auto path = entry->getThumbnailPath();
    std::shared_ptr<KWBitmap> picture;
    // Folders and sequences are left out even when they have a thumbnail path, and end in the "no
    // picture" message below.
    if (path && entry->isLeaf() && !entry->isSequence()) {
        try {
            picture = KWLoadBitmap(KWURL(KWString(*path)));
        } catch (const std::exception&) {
            // A picture that fails to load is treated like one that does not exist: the message
            // and status 3 are the same for both.
            picture = nullptr;
        }
    }
    if (!picture) {
        std::fprintf(stderr, "plexa: library: '%s' has no picture to show\n", options.operands[0].c_str());
        return 3;
    }
    // The thumbnail: the picture fitted to the library's thumbnail box.
    const auto [boxWidth, boxHeight] = QVLibThumbnail::boxSize(static_cast<std::uint32_t>(picture->getWidth()),
                                                               static_cast<std::uint32_t>(picture->getHeight()));
    // When scaled returns nothing, the picture is written at its own size. The width and height
    // reported at the end are read from picture after this step, so they match the file in either
    // case.
    if (auto thumbnail = QVLibThumbnail::scaled(*picture, boxWidth, boxHeight))
        picture = thumbnail;
    // Collects both kinds of failure, the reason returned by the write and the text of an
    // exception. Empty means that the file was written.
    std::string why;
    try {
        const std::vector<unsigned char> png = KWImageIO::encodePNG(*picture);
        // The view only points at the bytes in png, which live until the end of this block and so
        // outlast the write.
        const auto written = rt::FileSystem::writeFileAtomically(
            options.output, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
        why = written.reason;
    } catch (const std::exception& error) {
        why = errorText(error);
    }
    if (!why.empty()) {
        std::fprintf(stderr, "plexa: %s: %s\n", options.output.c_str(), why.c_str());
        return 4;
    }
    if (options.json)
        std::printf("{\"output\": %s, \"width\": %d, \"height\": %d}\n", jsonText(options.output).c_str(),
                    picture->getWidth(), picture->getHeight());
    else
        std::printf("%s\n", options.output.c_str());
    return 0;
}


// --- Writing into the library and reading projects ------------------------------------------

/// A project read for the library commands; theApp's current document while it lives.
struct OpenProject {
    // The document and scene pointers below are obtained through this member. They, and the
    // objects found in the scene, are for use only while this struct lives.
    QVObjCDocument window;
    QVDocument* document = nullptr;
    QVScene* scene = nullptr;
    // The body of a destructor runs before the members are destroyed, so theApp lets go of the
    // document while window still exists. After a failed open document is null, and theApp is left
    // as it was.
    ~OpenProject()
    {
        if (theApp && document)
            theApp->setCurrentDoc(nullptr);
    }
    /// False (after saying why) when the file cannot be read.
    bool open(const std::string& file, HeadlessSession& session)
    {
        std::string why;
        const bool opened = window.readFromURL(file.c_str(), kQVProjectTypeIdentifier, &why);
        // Called straight after the read, before its outcome is looked at, so it happens for a
        // failed read too.
        session.endInteraction();
        document = window.getDocument();
        // A document without a scene counts as unreadable, even if the read itself reported
        // success, because the commands work on the scene's objects.
        if (!opened || !document || !document->getScene()) {
            // With a document at hand the report is made from it; without one there is only the
            // text the read left in why.
            if (document)
                reportReadError(file.c_str(), *document);
            else
                std::fprintf(stderr, "plexa: %s: %s\n", file.c_str(), why.c_str());
            // Tells the destructor that this project never became the current document.
            document = nullptr;
            return false;
        }
        scene = document->getScene();
        // Done only once the scene is known to exist, so a project that failed to open is never
        // made current.
        if (theApp)
            theApp->setCurrentDoc(document);
        return true;
    }
};

/// A name a new library folder may take: not empty, no "." or ".." and no
/// hidden name, no control characters.
bool isFolderName(const std::string& name)
{
    // The one test of the first character covers ".", ".." and hidden names. A slash needs no test
    // here, because saveFolder has already split the path at its slashes.
    if (name.empty() || name[0] == '.')
        return false;
    // The cast matters for names beyond ASCII: where char is signed, the bytes of an accented
    // letter in UTF-8 are negative, would compare as less than 0x20 and would have the name
    // refused.
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

/// Saving goes into the user's library folder: a folder found only in the
/// machine's or the application's library is made there under the same path.
void saveIntoUserFolder(QVLibraryEntry& folder)
{
    // Climbs from the folder towards the top and marks each file system entry on the way, not just
    // the folder itself, so that its parents are the user's too. The entry with kRootMarker, or
    // one without a parent, ends the climb and is not marked.
    for (QVLibraryEntry* entry = &folder;
         entry && entry->getParent() && !(entry->getFlags() & QVLibraryEntry::kRootMarker); entry = entry->getParent())
        if (entry->isFileSystemEntry())
            entry->setIsInUserDir(true);
}

/// The folder a save writes into: --folder, --category, else Favorites. The
/// folders of --folder's path below the deepest one the library has are
/// made in the user's library, as its new-folder command makes them.
QVLibraryEntry* saveFolder(QVLibraryModule& module, const LibraryOptions& options)
{
    // Returns null when there is no folder to save into, and runSave turns that into status 2.
    // Here runSave has already refused --folder together with --category.
    if (!options.folder.empty()) {
        std::vector<std::string> names;
        // Empty pieces are dropped, so doubled, leading and trailing slashes do no harm.
        // "Content//New/" has 13 characters: the slashes at 7, 8 and 12 give "Content", nothing
        // and "New", and the last round, at start 13, adds nothing. The min turns "not found" into
        // the end of the text.
        for (std::size_t start = 0; start <= options.folder.size();) {
            const std::size_t slash = std::min(options.folder.find('/', start), options.folder.size());
            if (slash > start)
                names.push_back(options.folder.substr(start, slash - start));
            start = slash + 1;
        }
        // The deepest folder of the path the library has.
        QVLibraryEntry* entry = nullptr;
        // Counts how many leading names the library already has, trying the longest path first. If
        // only "Content/Stills" exists, "Content/Stills/New/A" fails with four and three names and
        // stops at found = 2, which leaves names[2] and names[3] to be made.
        std::size_t found = names.size();
        for (; found > 0; --found) {
            std::string prefix;
            for (std::size_t i = 0; i < found; ++i)
                prefix += (i ? "/" : "") + names[i];
            // Through resolve a prefix can also be a category's name, so a path may start with a
            // category as the pane shows it.
            entry = resolve(module, prefix, nullptr);
            if (entry)
                break;
        }
        // A path made of slashes alone has no names, never enters the loop and is refused here by
        // the null entry. New folders can only go below a folder that is on the file system.
        if (!entry || entry->isLeaf() || !entry->isFileSystemEntry())
            return nullptr;
        // The new names are all checked before the first one is added, so a bad name at the end of
        // the path leaves the tree unchanged.
        for (std::size_t i = found; i < names.size(); ++i)
            if (!isFolderName(names[i]))
                return nullptr;
        for (std::size_t i = found; i < names.size(); ++i) {
            auto child = std::make_shared<QVFileSystemLibEntry>(nullptr, names[i], QVLibraryEntry::kFolder);
            child->setGetDescendants(false);
            entry->addDescendant(child);
            // Goes one level down, so each new folder becomes the parent of the next. The raw
            // pointer outlives child, so it relies on the parent holding its share of the entry
            // from addDescendant.
            entry = child.get();
        }
        saveIntoUserFolder(*entry);
        return entry;
    }
    QVLibraryTopPaneEntry* category =
        findCategory(module.topPane(), options.category.empty() ? std::string("Favorites") : options.category);
    QVLibraryEntry* entry = category ? category->getLibraryEntryFromRoot(module.getRootEntry()) : nullptr;
    // A category that has no folder on the file system cannot be saved into and gives null like an
    // unknown one.
    if (!entry || !entry->isFileSystemEntry())
        return nullptr;
    saveIntoUserFolder(*entry);
    return entry;
}

/// The preset kinds a save can write, by their command-line names.
const KWUUID* savedPresetKind(const std::string& kind)
{
    // Covers fewer kinds than presetKind, which serves the listing. A kind added here also needs
    // its branch in runSavePreset, where whatever is neither gradient nor shape-style is handled
    // as a text style or material. The pointer refers to a constant of QVLibraryModule and is not
    // to be freed.
    if (kind == "gradient")
        return &QVLibraryModule::kGradientType;
    if (kind == "text-style")
        return &QVLibraryModule::kTextStyleType;
    if (kind == "material")
        return &QVLibraryModule::kMaterialType;
    if (kind == "shape-style")
        return &QVLibraryModule::kShapeStyleType;
    return nullptr;
}

/// The text style an object names: a style itself, or a text layer's first.
std::shared_ptr<TXTextStyle> styleOf(QVObjectManipulator* object)
{
    if (std::shared_ptr<TXTextStyle> style = TXTextStyle::fromObjectManipulator(object))
        return style;
    auto* text = dynamic_cast<TXTextLayout*>(object);
    // Null when the object is no text layer, or is one with an empty style list. Callers test for
    // it.
    return text && !text->getStyleList().empty() ? text->getStyleList().front() : nullptr;
}

/// save --preset KIND: one object of the project as a preset of its kind, in
/// the kind's folder of the user's library, written as the preset pop-ups'
/// Save command writes it (a text style with its menu picture, a material
/// with its icon). The name is N, else the object's, numbered when taken.
int runSavePreset(const LibraryOptions& options, HeadlessSession& session)
{
    const KWUUID* type = savedPresetKind(options.preset);
    if (!type) {
        std::fprintf(stderr,
                     "plexa: library: save --preset takes gradient, text-style, shape-style or material, not '%s'\n",
                     options.preset.c_str());
        return 2;
    }
    // These options are refused rather than ignored because the kind of preset fixes the folder,
    // and exactly one object is saved.
    if (options.operands.size() != 2 || !options.folder.empty() || !options.category.empty() || options.oneFile ||
        !options.theme.empty()) {
        std::fprintf(stderr, "plexa: library: save --preset takes a PROJECT and one object, without --category, "
                             "--folder, --theme or --one-file\n");
        return 2;
    }
    // Both sides equal means a mistake. A gradient without a channel is true and true, another
    // kind with a channel is false and false; both stop here. A gradient with a channel, or
    // another kind without one, gives two different values and goes on.
    if ((options.preset == "gradient") == options.channel.empty()) {
        std::fprintf(stderr, options.channel.empty()
                                 ? "plexa: library: a gradient preset takes --channel PATH, its gradient channel\n"
                                 : "plexa: library: --channel is for gradient presets only\n");
        return 2;
    }
    // Has to stay open until the preset is written, because channel, shape and material are used
    // below as plain pointers into this project.
    OpenProject project;
    if (!project.open(options.operands[0], session))
        return 3;
    const std::string& file = options.operands[0];
    QVObjectManipulator* object = findObject(*project.scene, options.operands[1]);
    if (!object) {
        std::fprintf(stderr, "plexa: %s: no object \"%s\"\n", file.c_str(), options.operands[1].c_str());
        return 2;
    }
    const std::string objectName = object->getName().toUTF8();
    // The three branches below all end by setting this pointer, whatever the kind of object. It
    // owns nothing; a text style is kept alive by the shared pointer beside it.
    QVFactoryBase* saved = nullptr;
    std::shared_ptr<TXTextStyle> style;
    QVMaterialBase* material = nullptr;
    if (options.preset == "gradient") {
        QVChannelBase* channel = findChannel(object->getRootChannel(), options.channel);
        // The cast of a null channel is null as well, so a path that leads nowhere and a path to
        // another kind of channel give the same message.
        if (!dynamic_cast<QVChannelGradient*>(channel)) {
            std::fprintf(stderr, "plexa: %s: \"%s\" has no gradient at '%s'\n", file.c_str(), objectName.c_str(),
                         options.channel.c_str());
            return 2;
        }
        saved = channel;
    } else if (options.preset == "shape-style") {
        auto* shape = dynamic_cast<QVRotoshape*>(object);
        // A mask is a QVRotoshape too, so the cast alone does not keep it out.
        if (!shape || shape->isMask()) {
            std::fprintf(stderr, "plexa: %s: \"%s\" is no shape\n", file.c_str(), objectName.c_str());
            return 2;
        }
        saved = shape;
    } else {
        style = styleOf(object);
        // A material is reached through the object's text style, and the first one in the style's
        // list is saved.
        if (style && options.preset == "material" && !style->getMaterials().empty())
            material = style->getMaterials().front();
        if (!style || (options.preset == "material" && !material)) {
            std::fprintf(stderr, "plexa: %s: \"%s\" has no %s\n", file.c_str(), objectName.c_str(),
                         options.preset == "material" ? "3D text material" : "text style");
            return 2;
        }
        saved = options.preset == "material" ? static_cast<QVFactoryBase*>(material) : style.get();
    }
    // The name the library stores: as given, or the next free one.
    const std::string wanted = !options.name.empty() ? options.name
                               : material            ? material->getName().toUTF8()
                                                     : objectName;
    // What comes back can differ from the name asked for, so the save and the path printed at the
    // end both use this value and not wanted.
    const std::optional<std::string> name = QVLibraryModule::canSavePreset(*type, wanted);
    bool written = false;
    // No name, an empty one or one starting with a dot leaves written false, and the command ends
    // with the common failure message and status 4.
    if (name && !name->empty() && (*name)[0] != '.') {
        // Each panel is given its object before it is asked to save. The text style panel takes
        // the name with the save call, while the material panel reads it from its name field,
        // which therefore has to be set first. The other kinds go directly to savePreset.
        if (options.preset == "text-style") {
            TXLibraryPresetsSavePanel::openWithFactoryBase(style.get(), *type);
            written = TXLibraryPresetsSavePanel::shared().saveNotify(*name).saved;
        } else if (options.preset == "material") {
            TXMaterialLibraryPresetsSavePanel::openWithFactoryBase(material, *type);
            TXMaterialLibraryPresetsSavePanel::shared().setNameField(*name);
            written = TXMaterialLibraryPresetsSavePanel::shared().saveNotify();
        } else {
            written = QVLibraryModule::savePreset(*type, *name, nullptr, true, saved);
        }
    }
    const std::optional<std::string> folder = QVLibraryModule::presetPath(*type);
    QVLibraryEntry* root = QVLibraryModule::sharedLibraryModule().getRootEntry();
    QVLibraryEntry* parent = folder && root ? QVLibraryModuleBase::getEntryForPath(*folder, root, false) : nullptr;
    // The parent folder is needed for the path that is printed, so not finding it counts as
    // failure. Since written becomes true only where a name was present, reading *name after this
    // test is valid.
    if (!written || !parent) {
        std::fprintf(stderr, "plexa: library: could not save the %s \"%s\"\n", options.preset.c_str(), wanted.c_str());
        return 4;
    }
    const std::string path = parent->getDisplayPath() + "/" + *name;
    if (options.json)
        std::printf("{\"written\": [%s]}\n", jsonText(path).c_str());
    else
        std::printf("%s\n", path.c_str());
    return 0;
}

// Handles --preset separately, then settles the folder, opens the project, finds the objects,
// gathers them in a paste list and writes that list into the folder. The objects are all found and
// copied before the first file is written.
int runSave(QVLibraryModule& module, const LibraryOptions& options, HeadlessSession& session)
{
    if (!options.preset.empty())
        return runSavePreset(options, session);
    if (options.operands.size() < 2) {
        std::fprintf(stderr, "plexa: library: save takes a PROJECT and one or more object IDs or names\n");
        return 2;
    }
    if (!options.folder.empty() && !options.category.empty()) {
        std::fprintf(stderr, "plexa: library: save takes --category or --folder, not both\n");
        return 2;
    }
    // Settled before the project is opened, so a wrong folder is reported without reading the
    // project.
    QVLibraryEntry* folder = saveFolder(module, options);
    if (!folder) {
        std::fprintf(stderr, "plexa: library: no library folder '%s'\n",
                     !options.folder.empty() ? options.folder.c_str()
                                             : (options.category.empty() ? "Favorites" : options.category.c_str()));
        return 2;
    }
    // Declared before the paste list so that it is destroyed after it: the list's entries are lent
    // by objects of this project.
    OpenProject project;
    if (!project.open(options.operands[0], session))
        return 3;
    std::vector<QVObjectManipulator*> objects;
    // Starts at 1 because operands[0] is the project. One unknown object stops the whole save,
    // even if the others exist.
    for (std::size_t i = 1; i < options.operands.size(); ++i) {
        QVObjectManipulator* object = findObject(*project.scene, options.operands[i]);
        if (!object) {
            std::fprintf(stderr, "plexa: %s: no object \"%s\"\n", options.operands[0].c_str(),
                         options.operands[i].c_str());
            return 2;
        }
        objects.push_back(object);
    }
    // The objects as a drag from the project's lists carries them: lent
    // entries, with the nodes they reference beside them.
    QVPasteList list;
    // Handed to each call of copyObjectsReferencedBy below, so that the calls for several objects
    // share one record.
    std::vector<std::uint32_t> copied;
    for (QVObjectManipulator* object : objects) {
        QVPasteEntry* entry = object->getPasteEntry(object->getRootChannel());
        if (!entry) {
            std::fprintf(stderr, "plexa: %s: \"%s\" cannot be copied\n", options.operands[0].c_str(),
                         object->getName().toUTF8().c_str());
            return 4;
        }
        list.append(entry);
    }
    // A second pass, run once the named objects are all in the list, so that their entries come
    // first and referenced nodes follow. Objects that are no scene nodes are skipped.
    for (QVObjectManipulator* object : objects)
        if (dynamic_cast<QVSceneNode*>(object))
            QVDragManager::copyObjectsReferencedBy(object->getInstanceID(), project.scene, &list, &copied);
    std::vector<std::string> written;
    // One file is written for each entry of the list, and the list may hold more than the objects
    // named. Two objects and one referenced node added above make three files. With --one-file the
    // loop runs once, and the index -1 stands for the whole list.
    const long count = options.oneFile ? 1 : static_cast<long>(list.size());
    for (long i = 0; i < count; ++i) {
        const auto path = QVLibraryObjectWriter::writePasteEntryToXML(list, options.oneFile ? -1 : i, folder, nullptr,
                                                                       options.name, options.theme, nullptr);
        if (!path) {
            std::fprintf(stderr, "plexa: library: could not write into '%s'\n", folder->getDisplayPath().c_str());
            return 4;
        }
        written.push_back(*path);
    }
    if (options.json) {
        std::printf("{\"written\": [");
        for (std::size_t i = 0; i < written.size(); ++i)
            std::printf("%s%s", i ? ", " : "", jsonText(written[i]).c_str());
        std::printf("]}\n");
    } else {
        for (const std::string& path : written)
            std::printf("%s\n", path.c_str());
    }
    return 0;
}

/// The preset kinds by their command-line names.
const KWUUID* presetKind(const std::string& kind)
{
    struct Kind {
        const char* name;
        const KWUUID* type;
    };
    // The table holds the addresses of the identifiers, not copies, and the function returns one
    // of them, so nothing has to be freed. The names must match exactly, including case.
    static const Kind kinds[] = {
        {"gradient", &QVLibraryModule::kGradientType},
        {"behavior", &QVLibraryModule::kBehaviorType},
        {"parameter-behavior", &QVLibraryModule::kSingleChannelBehaviorType},
        {"filter", &QVLibraryModule::kFilterType},
        {"text-style", &QVLibraryModule::kTextStyleType},
        {"shape-style", &QVLibraryModule::kShapeStyleType},
        {"generator", &QVLibraryModule::kImageGeneratorType},
        {"material", &QVLibraryModule::kMaterialType},
    };
    for (const Kind& k : kinds)
        if (kind == k.name)
            return k.type;
    return nullptr;
}

// Calls itself for each nested map with depth one higher. It prints only the elements; in the JSON
// form the caller opens the array before the call and closes it afterwards.
void printPresets(const QVLibraryPresetsMap& map, bool json, int depth)
{
    // The loop over the map has no index of its own; this one decides whether a comma goes before
    // the element.
    std::size_t i = 0;
    for (const auto& [name, datum] : map.map()) {
        const std::string key = name.toUTF8();
        if (json) {
            // An empty text printed with a width gives the indentation: 2 blanks at depth 0, 4 at
            // depth 1. The text form below uses 2 * depth, so its top level starts at the margin.
            std::printf("%s\n%*s{\"name\": %s, ", i ? "," : "", 2 * (depth + 1), "", jsonText(key).c_str());
            // An element has either "presets" or "path", never both, and that is how a reader
            // tells a folder from a preset.
            if (datum.submap()) {
                std::printf("\"presets\": [");
                printPresets(*datum.submap(), json, depth + 1);
                std::printf("%s]}", datum.submap()->empty() ? "" : "\n");
            } else {
                // A datum without an entry is still listed, with an empty path.
                std::printf("\"path\": %s}",
                            jsonText(datum.entry() ? datum.entry()->getDisplayPath() : std::string()).c_str());
            }
        } else {
            std::printf("%*s%s%s\n", 2 * depth, "", key.c_str(), datum.submap() ? "/" : "");
            if (datum.submap())
                printPresets(*datum.submap(), json, depth + 1);
        }
        ++i;
    }
}

int runPresets(const LibraryOptions& options)
{
    if (options.operands.size() != 1) {
        std::fprintf(stderr, "plexa: library: presets takes one KIND\n");
        return 2;
    }
    const KWUUID* type = presetKind(options.operands[0]);
    if (!type) {
        std::fprintf(stderr,
                     "plexa: library: unknown preset kind '%s' (gradient, behavior, parameter-behavior, filter, "
                     "text-style, shape-style, generator, material)\n",
                     options.operands[0].c_str());
        return 2;
    }
    // The map may be null. The JSON form then prints an empty "presets" array and the text form
    // prints nothing; both return 0.
    std::unique_ptr<QVLibraryPresetsMap> map = QVLibraryModule::getPresets(*type, KWUUID());
    if (options.json) {
        std::printf("{\"kind\": %s, \"presets\": [", jsonText(options.operands[0]).c_str());
        if (map)
            printPresets(*map, true, 0);
        std::printf("%s]}\n", map && !map->empty() ? "\n" : "");
    } else if (map) {
        printPresets(*map, false, 0);
    }
    return 0;
}

/// The entry's objects as a paste list: a library object or project file
/// read as a paste reads it, a behaviour made from its factory.
std::unique_ptr<QVPasteList> objectsOfEntry(QVLibraryEntry& entry)
{
    // Two sorts of entry give objects: one flagged kXML, and one that has a factory identifier but
    // is no file. Anything else, such as a plain picture file, gives null, which runApply reports
    // as nothing to apply.
    if ((entry.getFlags() & QVLibraryEntry::kXML) || (!entry.getFactoryID().isNull() && !entry.isFileSystemEntry())) {
        QVLibraryPresetsMapDatum datum(&entry);
        return QVLibraryModule::getObjectForPreset(&datum);
    }
    return nullptr;
}

std::vector<std::uint32_t> allObjectIDs(QVScene& scene)
{
    // Identifiers are collected instead of pointers, so that the lists from before and after a
    // drop can be compared by value.
    std::vector<std::uint32_t> ids;
    for (auto it = scene.begin_all(); it != scene.end_all(); ++it)
        if (*it)
            ids.push_back((*it)->getInstanceID());
    return ids;
}

// Checks everything it can before it changes the scene, then drops the entry through a pasteboard
// and saves the result to the output. The objects reported as added are found by comparing the
// scene's identifiers before and after the drop.
int runApply(QVLibraryModule& module, const LibraryOptions& options, HeadlessSession& session)
{
    if (options.operands.size() != 2 || options.output.empty()) {
        std::fprintf(stderr, "plexa: library: apply takes ENTRY PROJECT -o OUT\n");
        return 2;
    }
    const std::string& file = options.operands[1];
    QVLibraryEntry* entry = resolve(module, options.operands[0], nullptr);
    // A folder or category is found by resolve but refused here, because only a leaf can be
    // applied.
    if (!entry || !entry->isLeaf()) {
        std::fprintf(stderr, "plexa: library: no library item '%s'\n", options.operands[0].c_str());
        return 2;
    }
    // A result other than zero is the exit status itself. The test comes before the project is
    // read, so a refused output costs nothing.
    if (const int refused = refuseOutput(file.c_str(), options.output.c_str(), options.overwrite))
        return refused;
    OpenProject project;
    if (!project.open(file, session))
        return 3;
    // The selected objects are all looked up before the selection is changed, so one unknown name
    // stops the command with status 2.
    for (const std::string& key : options.select)
        if (!findObject(*project.scene, key)) {
            std::fprintf(stderr, "plexa: %s: no object \"%s\"\n", file.c_str(), key.c_str());
            return 2;
        }
    std::unique_ptr<QVPasteList> list = objectsOfEntry(*entry);
    if (!list) {
        std::fprintf(stderr, "plexa: library: '%s' holds nothing to apply\n", options.operands[0].c_str());
        return 4;
    }
    // Drops whatever selection the project came with; otherwise it would steer the drop. Without
    // --select the scene stays unselected.
    project.scene->clearSelection();
    // The second argument is false for the first object and true from the second on, so that later
    // objects join the selection instead of replacing it.
    for (std::size_t i = 0; i < options.select.size(); ++i)
        project.scene->selectObject(findObject(*project.scene, options.select[i]), i > 0, false);
    rt::Pasteboard board("plexa-library-apply");
    if (!list->writeToPasteboard(board)) {
        std::fprintf(stderr, "plexa: library: '%s' cannot be put on a pasteboard\n", options.operands[0].c_str());
        return 4;
    }
    // The drop below reads from the pasteboard, so the list can go before the scene is changed.
    list.reset();
    // As the library window's Apply: onto each selected object when every
    // one takes it, else into the active layer.
    const std::vector<std::uint32_t> before = allObjectIDs(*project.scene);
    const bool dropped = QVLibraryModuleBase::applyPasteboard(*project.scene, board);
    // Freed before the outcome is tested, so that a refused drop clears it as well.
    QVPasteList::freePasteBoard();
    if (!dropped) {
        std::fprintf(stderr, "plexa: library: %s: the project refuses '%s' there\n", file.c_str(),
                     options.operands[0].c_str());
        return 4;
    }
    const std::vector<std::uint32_t> after = allObjectIDs(*project.scene);
    std::vector<std::uint32_t> added;
    // Keeps the identifiers that were not there before, in the scene's order: 10 and 11 before,
    // 10, 11 and 12 after, gives 12. A drop that only changes existing objects leaves this empty.
    for (std::uint32_t id : after)
        if (std::find(before.begin(), before.end(), id) == before.end())
            added.push_back(id);
    if (!OutputFolder::prepareFor(options.output.c_str()))
        return 4;
    try {
        // The same location is passed for both arguments. It is made absolute first, while the
        // messages and the output keep the path as it was typed.
        const KWURL saved{KWString(OutputFolder::absolute(options.output.c_str()))};
        project.document->save(saved, saved);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "plexa: %s: %s\n", options.output.c_str(), errorText(error, options.output.c_str()).c_str());
        return 4;
    }
    if (options.json) {
        std::printf("{\"output\": %s, \"added\": [", jsonText(options.output).c_str());
        for (std::size_t i = 0; i < added.size(); ++i) {
            // Looked up afresh by its identifier, and an object that is not found is listed with
            // an empty name.
            QVObjectManipulator* object = project.scene->getObject(added[i]);
            std::printf("%s{\"id\": %u, \"name\": %s}", i ? ", " : "", added[i],
                        jsonText(object ? object->getName().toUTF8() : std::string()).c_str());
        }
        std::printf("]}\n");
    } else {
        std::printf("%s\n", options.output.c_str());
    }
    return 0;
}

// Unlike the thumbnail, this also works for folders, sequences and library objects, because their
// icon is taken when there is no still. The picture is written at its own size.
int runPreview(QVLibraryModule& module, const LibraryOptions& options)
{
    if (options.operands.size() != 1 || options.output.empty()) {
        std::fprintf(stderr, "plexa: library: preview takes one ENTRY and -o PNG\n");
        return 2;
    }
    QVLibraryEntry* entry = resolve(module, options.operands[0], nullptr);
    if (!entry) {
        std::fprintf(stderr, "plexa: library: no library path '%s'\n", options.operands[0].c_str());
        return 2;
    }
    if (!options.overwrite && rt::FileSystem::exists(options.output)) {
        std::fprintf(stderr, "plexa: %s: exists (use --overwrite)\n", options.output.c_str());
        return 4;
    }
    // What the preview pane shows: a still its picture, anything else its icon.
    std::shared_ptr<KWBitmap> picture;
    // Reported as "shows" in the JSON form. It becomes "still" only after the picture has loaded,
    // so a failed load leaves "icon".
    std::string source = "icon";
    // A path is asked for only where the file itself may be a picture: on disk, a leaf, and
    // neither a sequence nor flagged kXML.
    const auto path = entry->isFileSystemEntry() && entry->isLeaf() && !entry->isSequence() &&
                              !(entry->getFlags() & QVLibraryEntry::kXML)
                          ? entry->getAbsolutePath(true)
                          : std::nullopt;
    if (path) {
        try {
            picture = KWLoadBitmap(KWURL(KWString(*path)));
            source = "still";
        } catch (const std::exception&) {
            // A file that does not load as a picture is no error here; the icon takes its place
            // below.
            picture = nullptr;
        }
    }
    // Either the icon or the bitmap within it may be missing. Both cases leave picture null and
    // end with status 3.
    if (!picture) {
        if (QVLibraryIconRef icon = entry->getIcon(QVLibraryEntry::kIconWidth, QVLibraryEntry::kIconHeight))
            picture = icon->bitmap;
        source = "icon";
    }
    if (!picture) {
        std::fprintf(stderr, "plexa: library: '%s' has nothing to show\n", options.operands[0].c_str());
        return 3;
    }
    std::string why;
    try {
        const std::vector<unsigned char> png = KWImageIO::encodePNG(*picture);
        why = rt::FileSystem::writeFileAtomically(
                  options.output, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()))
                  .reason;
    } catch (const std::exception& error) {
        why = errorText(error);
    }
    if (!why.empty()) {
        std::fprintf(stderr, "plexa: %s: %s\n", options.output.c_str(), why.c_str());
        return 4;
    }
    if (options.json)
        std::printf("{\"output\": %s, \"shows\": %s, \"width\": %d, \"height\": %d}\n",
                    jsonText(options.output).c_str(), jsonText(source).c_str(), picture->getWidth(),
                    picture->getHeight());
    else
        std::printf("%s\n", options.output.c_str());
    return 0;
}

// Builds the one table that serves both parsing and the usage text. The table keeps references to
// the fields of o, and the handler of --frame captures o itself, so o has to outlive the table
// returned.
CommandOptions libraryOptions(LibraryOptions& o)
{
    return CommandOptions(
               "library",
               {"categories [--json]", "list [CATEGORY|PATH] [--all] [--sort name|date|size|duration] [--descending] [--json]",
                "search TEXT [--category C] [--theme T] [--json]", "info PATH [--json]",
                "thumbnail PATH -o PNG [--overwrite] [--json]",
                "apply ENTRY PROJECT -o OUT [--select ID]... [--overwrite] [--json]",
                "save PROJECT ID... [--category C | --folder PATH] [--name N] [--theme T] [--one-file] [--json]",
                "save PROJECT ID --preset gradient|text-style|shape-style|material [--channel PATH] [--name N] [--json]",
                "presets KIND [--json]", "preview ENTRY -o PNG [--frame N] [--overwrite] [--json]"},
               "Builds the library's tree (the library folders of the user, the machine and\n"
               "the application, and the built-in content) and lists, searches or describes\n"
               "it. PATH is a path of shown names from the library's top (\"Content/Stills\").\n"
               "KIND: gradient, behavior, parameter-behavior, filter, text-style, shape-style,\n"
               "generator, material.",
               "Exit codes: 0 done, 2 usage or an unknown entry, kind or object, 3 an unreadable\n"
               "project, 4 the drop was refused or a write was refused.")
        .text("--library-root", "DIR", "the user's library folder (default: the data home's)", o.root)
        .flag("--all", "every item below the folder, flattened", o.all)
        .text("--sort", "name|date|size|duration", "the order of a listing (default name)", o.sort)
        .flag("--descending", "the listing in the reverse order", o.descending)
        .text("--category", "C", "search in, or save into, the category C", o.category)
        .text("--theme", "T", "search for, or save with, the theme T", o.theme)
        .text("--folder", "PATH", "save into this library folder (made in yours when new)", o.folder)
        .text("--name", "N", "the saved object's name", o.name)
        .flag("--one-file", "save every object into one library object file", o.oneFile)
        .text("--preset", "KIND", "save the object as a preset: gradient, text-style, shape-style or material", o.preset)
        .text("--channel", "PATH", "the gradient channel a gradient preset is saved from", o.channel)
        .texts("--select", "ID", "apply onto this object (repeatable; else the active layer)", o.select)
        .custom("--frame", "N", "the frame a preview shows (default 0)",
                [&o](const char* v) {
                    char* end = nullptr;
                    // strtol sets errno when the number is out of range but does not clear it on
                    // success, so a value left from an earlier call would refuse a good number.
                    errno = 0;
                    const long frame = std::strtol(v, &end, 10);
                    // "12" passes. An empty text, "12x", "-1" and a number too large for long are
                    // each refused. The text returned says what was expected, and an empty one
                    // means that the value was accepted.
                    if (!*v || *end != '\0' || errno != 0 || frame < 0)
                        return std::string("a frame number");
                    o.frame = frame;
                    return std::string();
                })
        .text("-o", "OUT", "the file written (a picture, or the project of apply)", o.output)
        .flag("--overwrite", "replace the file written when it exists", o.overwrite)
        .flag("--json", "one JSON object", o.json)
        .operands("OPERAND", o.operands);
}

} // namespace

void libraryUsage()
{
    // The table needs fields to bind to, even if it only prints its text.
    LibraryOptions o;
    libraryOptions(o).printUsage();
}

// Here argv[0] is the verb, not the program's name. The command line is checked completely before
// the session is started, and the library's root is set before the library is first used.
int libraryCommand(int argc, char** argv)
{
    LibraryOptions options;
    const CommandOptions table = libraryOptions(options);
    if (argc >= 1 && (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0)) {
        libraryUsage();
        return 0;
    }
    // The count is tested first, so argv[0] is not read when nothing was given. A leading dash is
    // refused because the verb comes before its options.
    if (argc < 1 || argv[0][0] == '-')
        return table.usageError(argc < 1 ? "a command is missing (categories, list, search, info, thumbnail, apply, "
                                           "save, presets or preview)"
                                         : std::string("unknown option '") + argv[0] + "'");
    const std::string verb = argv[0];
    // A negative status means to go on; anything from 0 up is the final exit status.
    if (const int status = table.parse(argc - 1, argv + 1); status >= 0)
        return status;
    // Because unknown verbs end here, the last else of the dispatch below can only mean preview. A
    // new verb has to be added in both places.
    if (verb != "categories" && verb != "list" && verb != "search" && verb != "info" && verb != "thumbnail" &&
        verb != "apply" && verb != "save" && verb != "presets" && verb != "preview") {
        return table.usageError("unknown command '" + verb + "'");
    }

    // Created before the library and destroyed when this function returns, hence after
    // cleanupLibrary has run.
    HeadlessSession session(HeadlessSession::Application::headless);
    if (!options.root.empty()) {
        // The first save makes the user's library folder.
        if (verb == "save" && !rt::FileSystem::exists(options.root) && !rt::FileSystem::isSymbolicLink(options.root))
            rt::FileSystem::createDirectories(options.root);
        // Only save makes the folder when it is missing. For the other verbs it has to exist
        // already, and a path that leads to no directory ends with status 2.
        const std::string resolved = rt::FileSystem::resolvePath(options.root);
        if (resolved.empty() || !rt::FileSystem::isDirectory(resolved)) {
            std::fprintf(stderr, "plexa: %s: no such folder\n", options.root.c_str());
            return 2;
        }
        // Set before the shared module is first asked for, since the tree is built from the user's
        // library folder among others. The path is stored with a slash at its end.
        QVLibraryEntry::kUserRootPath = resolved + "/";
    }
    int result = 2;
    {
        // The shared module: the preset lookups go through it.
        QVLibraryModule& module = QVLibraryModule::sharedLibraryModule();
        if (verb == "categories")
            result = runCategories(module, options);
        else if (verb == "list")
            result = runList(module, options);
        else if (verb == "search")
            result = runSearch(module, options);
        else if (verb == "info")
            result = runInfo(module, options);
        else if (verb == "thumbnail")
            result = runThumbnail(module, options);
        else if (verb == "apply")
            result = runApply(module, options, session);
        else if (verb == "save")
            result = runSave(module, options, session);
        else if (verb == "presets")
            result = runPresets(options);
        else
            result = runPreview(module, options);
    }
    // Runs whatever the verb returned. The early returns above do without it, because they leave
    // before the shared module is used.
    cleanupLibrary();
    return result;
}

} // namespace plexa
