/*
 * Fills and serves one top-level row of the template browser's outline. The centre is scan(),
 * which goes by the collection type: it either rebuilds the child collections from the category
 * folders or refills the header's own documents with the blank or recent ones. The theme query,
 * the count and the index lookup then read what the last scan left, the first two recursing into
 * the children. Adding or removing a single collection keeps the manager's dictionary in step with
 * the list. The manager is held as a plain pointer and may be null, so it is tested before use.
 */
#include <Talvex/Library/TMCollectionHeader.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocumentController.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/Library/TMManager.h>

#include <runtime/FileSystem.h>
#include <runtime/NotificationCenter.h>

#include <algorithm>
#include <cctype>


namespace {

struct TMBlankDocument {
    const char* titleKey;
    const char* descriptionKey;
    std::int32_t type;
    const char* image;
};

// The order of the rows is the order in which the Blank header lists its documents. The numbers
// are template types (0 project to 4 title), not the numbers of the document layer.
constexpr TMBlankDocument kTMBlankDocuments[] = {
    {"Project Browser New Document", "Project Browser New Document Description", 0,
     "M_TemplateBrowser_Plexa-Project"},
    {"Project Browser New Effect", "Project Browser New Effect Description", 1, "M_TemplateBrowser_RLT-Effect"},
    {"Project Browser New Generator", "Project Browser New Generator Description", 2,
     "M_TemplateBrowser_RLT-Generator"},
    {"Project Browser New Transition", "Project Browser New Transition Description", 3,
     "M_TemplateBrowser_RLT-Transition"},
    {"Project Browser New Title", "Project Browser New Title Description", 4, "M_TemplateBrowser_RLT-Title"},
};

std::string tmLowered(std::string text)
{
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes above 127.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

TMCollectionHeader::TMCollectionHeader(std::string path, std::string resolvedPath, TMManager* manager)
    : TMCollection(std::move(path), std::move(resolvedPath), nullptr), _manager(manager)
{
}

TMCollectionHeader::~TMCollectionHeader() = default;

TMCollection::DocumentList TMCollectionHeader::allDocumentsInCollectionWithTheme(const TMTheme* theme, bool rescan)
{
    if (rescan) {
        // The silence lasts to the end of this block, so the rescan runs without collection
        // notifications and they can resume before the result is gathered.
        NotificationSilence silence;
        scan();
    }
    DocumentList found;
    // The header's own documents come first, then those of the children in their sorted order. A
    // null theme lets every document of the header through.
    for (const std::shared_ptr<TMDocument>& document : _documents)
        if (theme == nullptr || document->belongsToTheme(theme))
            found.push_back(document);
    for (const std::shared_ptr<TMCollection>& child : _directories) {
        // False, because a requested rescan has already rebuilt the children in scan() above;
        // asking each child to scan again would repeat the walk.
        DocumentList more = child->allDocumentsInCollectionWithTheme(theme, false);
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

std::size_t TMCollectionHeader::numDocumentsRecursiveSearch(bool recursive) const
{
    // Only the children's documents are counted. The documents the header holds itself, such as
    // the blank ones, do not enter this total.
    if (!recursive)
        return 0;
    std::size_t total = 0;
    for (const std::shared_ptr<TMCollection>& child : _directories)
        total += child->numDocumentsRecursiveSearch(true);
    return total;
}

std::shared_ptr<TMCollection> TMCollectionHeader::collectionAtIndex(std::size_t index) const
{
    return index < _directories.size() ? _directories[index] : nullptr;
}

void TMCollectionHeader::addCollection(const std::shared_ptr<TMCollection>& collection)
{
    if (!collection)
        return;
    _directories.push_back(collection);
    if (_manager != nullptr)
        _manager->addCollectionToDictionary(collection);
}

void TMCollectionHeader::removeCollection(const TMCollection* collection)
{
    if (collection == nullptr)
        return;
    // The dictionary entry goes first: the erase below may release the last owner, after which
    // `collection` would point to a destroyed object.
    if (_manager != nullptr)
        _manager->removeCollectionFromDictionary(collection);
    _directories.erase(std::remove_if(_directories.begin(), _directories.end(),
                                      [&](const std::shared_ptr<TMCollection>& c) { return c.get() == collection; }),
                       _directories.end());
}

void TMCollectionHeader::removeAllCollections() { _directories.clear(); }

void TMCollectionHeader::flush()
{
    // Decided once, so that the will-change and did-change notifications are either both posted or
    // both left out.
    const bool post = !shouldSuppressNotifications();
    auto& center = rt::NotificationCenter::defaultCenter();
    if (post)
        center.post(TMManagerCollectionWillChangeNotification, this);
    {
        // Mutes the base class's own notifications, so that observers see one pair that spans both
        // the base flush and the loss of the child collections.
        NotificationSilence silence;
        TMCollection::flush();
    }
    _directories.clear();
    if (post)
        center.post(TMManagerCollectionDidChangeNotification, this);
}

// A header's row cannot be renamed; false tells the caller that nothing changed.
bool TMCollectionHeader::renameTo(const std::string& /*name*/) { return false; }

void TMCollectionHeader::scan()
{
    const std::int32_t type = _collectionType;
    // Type 0 (All) ends here too: it keeps no child collections of its own.
    if (type < 1 || type > 7) {
        _directories.clear();
        return;
    }
    if (type >= 3 && _manager != nullptr) {
        // A copy, because removeKnownDocuments() works on this list after the walk. The header's
        // scanDirectory() ignores it, so the child collections are built anew and not matched
        // against it.
        KnownList known = _documents;
        _directories.clear();
        // The user folder must come last. Its subfolders are merged into collections of the same
        // title, which the two system folders have to have produced by then. Indexes 0 and 1 are
        // therefore scanned as system paths and index 2 as the user path.
        const std::string folders[] = {_manager->categoryPath(type, false), _manager->categoryPath2(type),
                                       _manager->categoryPath(type, true)};
        for (int i = 0; i < 3; ++i)
            if (!folders[i].empty())
                scanDirectory(folders[i], known, i < 2, 0);
        removeKnownDocuments(known);
    } else if (type == 1) {
        addBlankDocuments();
    } else if (type == 2) {
        addRecentDocuments();
    }
    // Stable, so collections that compare equal stay in the order in which the roots were scanned.
    std::stable_sort(_directories.begin(), _directories.end(),
                     [](const std::shared_ptr<TMCollection>& a, const std::shared_ptr<TMCollection>& b) {
                         return a->compare(*b) < 0;
                     });
    readModifiedDate();
}

void TMCollectionHeader::scanDirectory(const std::string& folder, KnownList& /*known*/, bool lookingInSystemPath,
                                       int /*depth*/)
{
    for (const std::string& name : rt::FileSystem::listFolder(folder)) {
        const std::string entryPath = rt::FileSystem::join(folder, name);
        const std::string resolved = QVFileManagerAdditions::resolvePath(entryPath);
        const std::string displayName = QVFileManagerAdditions::displayName(resolved);
        // The hidden and folder tests look at the resolved target, so a link is judged by the item
        // it leads to and not by its own name.
        const std::string last = rt::FileSystem::lastComponent(resolved);
        if (last.empty() || last[0] == '.' || !QVFileManagerAdditions::isDirectory(resolved))
            continue;
        // Only user folders are merged. If a system root supplied "Sports", a user folder
        // displayed as "Sports" adds its templates to that collection and makes no second row. The
        // same name in both system roots gives two collections.
        if (!lookingInSystemPath) {
            const auto mirrored = std::find_if(
                _directories.begin(), _directories.end(),
                [&](const std::shared_ptr<TMCollection>& c) { return c->title() == displayName; });
            if (mirrored != _directories.end()) {
                (*mirrored)->scanDirectoryNoBookkeeping(entryPath, false, 0);
                continue;
            }
        }
        auto collection = TMCollection::collectionWithPath(entryPath, resolved, this);
        // Type and system flag are set before the walk, because a document copies its collection's
        // system flag when it is constructed.
        collection->setCollectionType(_collectionType);
        collection->setIsSystemCollection(lookingInSystemPath);
        collection->scanDirectoryNoBookkeeping(entryPath, lookingInSystemPath, 0);
        addCollection(collection);
    }
}

void TMCollectionHeader::addBlankDocuments()
{
    _documents.clear();
    _documentDictionary.clear();
    for (const TMBlankDocument& blank : kTMBlankDocuments) {
        // The empty path marks a document that is not on disk: no modification date is read for
        // it, and its attributes are an empty table.
        auto document = TMDocument::documentWithPath(std::string(), std::string(), this);
        document->setTitle(QVLocalizedString(blank.titleKey).toUTF8());
        document->setDescription(QVLocalizedString(blank.descriptionKey).toUTF8());
        document->setType(blank.type);
        document->setDeleteable(false);
        document->setImageResourceName(blank.image);
        _documents.push_back(document);
    }
}

void TMCollectionHeader::addRecentDocuments()
{
    _documents.clear();
    _documentDictionary.clear();
    // Tested after the clearing, so a header without a manager ends up with an empty list and not
    // a stale one.
    if (_manager == nullptr)
        return;
    for (const std::string& url : _manager->recentDocumentURLs()) {
        const std::string path = QVDocumentController::pathFromURLString(url);
        if (path.empty())
            continue;
        auto document =
            TMDocument::documentWithPath(path, QVFileManagerAdditions::resolvePath(path), this);
        // The title keeps the extension; titleWithExtension(false) strips it when asked.
        document->setTitle(rt::FileSystem::lastComponent(path));
        document->setDescription(std::string());
        const std::string extension = tmLowered(QVFileManagerAdditions::pathExtension(path));
        // The lowered extension picks the template type: "Fade.PLXT" becomes "plxt" and gives 3,
        // while an extension not named here gives 0, a project.
        document->setType(extension == "plxt" ? 3 : extension == "plxe" ? 1 : extension == "plxi" ? 4 : 0);
        _documents.push_back(document);
    }
}
