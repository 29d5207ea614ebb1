/*
 * Builds eight collection headers, one per collection type, and fills them by asking each for its
 * documents; a path-keyed dictionary then finds a collection without walking the headers. The
 * constructor loads the theme names and creates the user's category folders, while the headers
 * wait for the first call that needs them. Creating, renaming and trashing a collection act on the
 * disk first or together with the dictionary, so a path must not change while its old entry is
 * still registered. Themes are a separate, simpler part: two lists in memory, of which the user's
 * is saved to a property list.
 */
#include <Talvex/Library/TMManager.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMCollectionHeader.h>
#include <Talvex/Library/TMTheme.h>
#include <Talvex/Application/QVFilenameRules.h>

#include <runtime/Bundle.h>
#include <runtime/FileSystem.h>
#include <runtime/Locations.h>
#include <runtime/Log.h>
#include <runtime/NotificationCenter.h>
#include <runtime/PropertyList.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

const char* const TMManagerCollectionListWillChangeNotification = "TMManagerCollectionListWillChange";
const char* const TMManagerCollectionListDidChangeNotification = "TMManagerCollectionListDidChange";
const char* const TMManagerCollectionWillChangeNotification = "TMManagerCollectionWillChange";
const char* const TMManagerCollectionDidChangeNotification = "TMManagerCollectionDidChange";
const char* const TMManagerTemplateListWillChangeNotification = "TMManagerTemplateListWillChange";
const char* const TMManagerTemplateListDidChangeNotification = "TMManagerTemplateListDidChange";
const char* const TMManagerTemplateWillChangeNotification = "TMManagerTemplateWillChange";
const char* const TMManagerTemplateDidChangeNotification = "TMManagerTemplateDidChange";

// Starts and ends with a slash because defaultRoots appends it directly to the videos folder: "/v"
// becomes "/v/Plexa Templates.localized/".
const char* const USER_TEMPLATE_PATH = "/Plexa Templates.localized/";
const char* const COMPOSITIONS_DIR = "Compositions.localized";
const char* const EFFECTS_DIR = "Effects.localized";
const char* const GENERATORS_DIR = "Generators.localized";
const char* const TITLES_DIR = "Titles.localized";
const char* const TRANSITIONS_DIR = "Transitions.localized";
const char* const COMPOSITION_EXTENSION = "plxn";
const char* const EFFECT_EXTENSION = "plxe";
const char* const TRANSITION_EXTENSION = "plxt";
const char* const TITLE_EXTENSION = "plxi";

// Indexed by collection type, so the order is fixed: entry 3 titles the header whose folder
// tmCategoryFolder gives for type 3, and so on up to 7.
const char* const TMManager::_collectionHeaderLocalizedTitleKeys[8] = {
    "Project Browser Header All",         "Project Browser Header Blank",
    "Project Browser Header Recent",      "Project Browser Header Compositions",
    "Project Browser Header Effects",     "Project Browser Header Generators",
    "Project Browser Header Transitions", "Project Browser Header Titles",
};

namespace {

// Types 0 to 2 (all, blank and recent) have no folder of their own. They get null, which
// tmJoinRoot turns into an empty path.
const char* tmCategoryFolder(std::int32_t type)
{
    switch (type) {
    case 3:
        return COMPOSITIONS_DIR;
    case 4:
        return EFFECTS_DIR;
    case 5:
        return GENERATORS_DIR;
    case 6:
        return TRANSITIONS_DIR;
    case 7:
        return TITLES_DIR;
    default:
        return nullptr;
    }
}

// An empty root stands for a location this installation does not have. Answering an empty path
// keeps the folder name from being taken as a path by itself.
std::string tmJoinRoot(const std::string& root, const char* folder)
{
    if (root.empty() || folder == nullptr)
        return {};
    return rt::FileSystem::join(root, folder);
}

// The sizes must be compared first, since this form of std::equal reads as many characters from b
// as a holds. The casts matter too: std::tolower is undefined for a negative char.
bool tmEqualsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A missing file, a failed read, malformed XML or a list that is not an array all give no names,
// so callers need no error path. Array items that are not strings are skipped and the rest kept.
std::vector<std::string> tmReadThemeFile(const std::string& path)
{
    std::vector<std::string> names;
    std::string text;
    if (path.empty() || !rt::FileSystem::readFile(path, text, 1u << 20))
        return names;
    rt::PropertyList list;
    if (!rt::PropertyList::readXML(text, list) || !list.isArray())
        return names;
    for (const rt::PropertyList& item : list.array())
        if (item.isString())
            names.push_back(item.string());
    return names;
}

} // namespace

// A count rather than a flag lets silences nest: with two alive it goes 0, 1, 2, and ending the
// inner one leaves 1, still silent. The object holds a reference, so it must end before the
// manager does.
TMManager::NotificationSilence::NotificationSilence(TMManager& manager) : _manager(manager)
{
    ++_manager._suppressCount;
}

TMManager::NotificationSilence::~NotificationSilence() { --_manager._suppressCount; }

// The two system roots stay empty when there is no shared folder or main bundle, and every path
// built on them is then empty as well.
TMManager::Roots TMManager::defaultRoots()
{
    Roots roots;
    const std::string shared = rt::Locations::sharedContentFolder();
    if (!shared.empty())
        roots.system = rt::FileSystem::join(shared, "Templates.localized");
    if (const std::shared_ptr<rt::Bundle> bundle = rt::Bundle::mainBundle())
        roots.system2 = rt::FileSystem::join(bundle->path(), "Resources/Templates.localized");
    roots.user = rt::Locations::videosFolder() + USER_TEMPLATE_PATH;
    return roots;
}

TMManager& TMManager::sharedManager()
{
    // Never deleted, so the manager stays usable while other static objects are destroyed at exit.
    // The first call reads the theme files and creates folders.
    static TMManager* manager = new TMManager(defaultRoots());
    return *manager;
}

TMManager::TMManager(Roots roots) : _roots(std::move(roots))
{
    populateThemes();
    checkUserCollectionsPath();
}

TMManager::~TMManager()
{
    // Collections outlive the manager only through the caller's references;
    // they no longer find it.
    for (const std::shared_ptr<TMCollectionHeader>& header : _headers)
        header->removeAllCollections();
}

std::string TMManager::categoryPath(std::int32_t collectionType, bool user) const
{
    return tmJoinRoot(user ? _roots.user : _roots.system, tmCategoryFolder(collectionType));
}

std::string TMManager::categoryPath2(std::int32_t collectionType) const
{
    return tmJoinRoot(_roots.system2, tmCategoryFolder(collectionType));
}

std::string TMManager::systemThemesFilePath() const { return tmJoinRoot(_roots.system, "templateThemes"); }

std::string TMManager::userThemesFilePath() const { return tmJoinRoot(_roots.user, "templateThemes"); }

std::string TMManager::bundleThemesFilePath() const { return tmJoinRoot(_roots.system2, "templateThemes"); }

// Runs at construction and on each call of collections, so a category folder deleted in the
// meantime comes back. One that cannot be made is logged and the others are still tried.
void TMManager::checkUserCollectionsPath()
{
    if (_roots.user.empty())
        return;
    for (const std::int32_t type : {3, 4, 5, 7, 6}) {
        const std::string folder = categoryPath(type, true);
        if (QVFileManagerAdditions::isDirectory(folder))
            continue;
        const rt::FileSystem::Result made = rt::FileSystem::createDirectories(folder);
        if (!made)
            rt::Log::error("Error creating " + folder + ": " + made.reason + "\n");
    }
}

// The returned reference is to the manager's own list. A flush empties that list, so don't keep
// iterators or header pointers from it across one.
const std::vector<std::shared_ptr<TMCollectionHeader>>& TMManager::collections()
{
    checkUserCollectionsPath();
    if (!_headers.empty())
        return _headers;
    for (std::int32_t type = 0; type < 8; ++type) {
        std::string path;
        std::string resolved;
        // Only types 3 to 7 lie in a folder; the first three headers get empty paths.
        if (type >= 3) {
            path = categoryPath(type, true);
            resolved = QVFileManagerAdditions::resolvePath(path);
        }
        auto header = std::make_shared<TMCollectionHeader>(path, resolved, this);
        header->setCollectionType(type);
        header->setIsTemplateCollection(type >= 3);
        header->setTitle(QVLocalizedString(_collectionHeaderLocalizedTitleKeys[type]).toUTF8());
        _headers.push_back(header);
    }
    // The list is being built for a caller who asked to read it, so this first scan posts nothing.
    // All eight headers are in place by now, and a call back into collections during the scan
    // returns them instead of building more.
    NotificationSilence silence(*this);
    scan();
    return _headers;
}

// Builds and scans the headers if that has not happened yet. The pointer is owned by the manager
// and is valid only until the next flush.
TMCollectionHeader* TMManager::collectionHeaderOfType(std::int32_t type)
{
    if (type < 0 || type > 7)
        return nullptr;
    return collections()[std::size_t(type)].get();
}

// Keeps the header's order. An unknown type, or both flags false, gives an empty list.
std::vector<std::shared_ptr<TMCollection>> TMManager::collections(std::int32_t type, bool includeSystemCollections,
                                                                  bool includeUserCollections)
{
    std::vector<std::shared_ptr<TMCollection>> found;
    TMCollectionHeader* header = collectionHeaderOfType(type);
    if (header == nullptr)
        return found;
    for (const std::shared_ptr<TMCollection>& child : header->directories()) {
        const bool system = child->isSystemCollection();
        if ((system && includeSystemCollections) || (!system && includeUserCollections))
            found.push_back(child);
    }
    return found;
}

void TMManager::scan()
{
    // Without headers there is nothing to refresh: before the first collections call, or after a
    // flush, this neither scans nor posts.
    if (_headers.empty())
        return;
    // Cleared before the headers are read, so that entries for collections that have gone do not
    // survive the scan.
    _collectionDictionary.clear();
    for (std::size_t type = 1; type < 8; ++type)
        _headers[type]->documents();
    if (!shouldSuppressNotifications()) {
        auto& center = rt::NotificationCenter::defaultCenter();
        center.post(TMManagerCollectionListWillChangeNotification, this);
        center.post(TMManagerCollectionListDidChangeNotification, this);
    }
}

void TMManager::flush()
{
    // Decided once for both posts, so observers get the pair or neither of them.
    const bool post = !shouldSuppressNotifications();
    auto& center = rt::NotificationCenter::defaultCenter();
    if (post)
        center.post(TMManagerCollectionListWillChangeNotification, nullptr);
    // Each header is emptied before it is dropped, because a caller may still hold a reference
    // that keeps the header alive.
    for (const std::shared_ptr<TMCollectionHeader>& header : _headers)
        header->removeAllCollections();
    _headers.clear();
    _collectionDictionary.clear();
    if (post)
        center.post(TMManagerCollectionListDidChangeNotification, nullptr);
}

// The path must match the registered one character for character; nothing is resolved or
// normalised here.
std::shared_ptr<TMCollection> TMManager::collectionForPath(const std::string& path) const
{
    const auto it = _collectionDictionary.find(path);
    return it != _collectionDictionary.end() ? it->second : nullptr;
}

void TMManager::addCollectionToDictionary(const std::shared_ptr<TMCollection>& collection)
{
    // A later collection with the same path replaces the earlier one.
    if (collection)
        _collectionDictionary[collection->path()] = collection;
}

void TMManager::removeCollectionFromDictionary(const TMCollection* collection)
{
    if (collection == nullptr)
        return;
    const auto it = _collectionDictionary.find(collection->path());
    // The path alone is not enough: another object may have been registered under it since, and
    // that entry must stay.
    if (it != _collectionDictionary.end() && it->second.get() == collection)
        _collectionDictionary.erase(it);
}

void TMManager::removeAllCollectionsFromDictionary() { _collectionDictionary.clear(); }

void TMManager::setSelectedItemProvider(std::function<TMBrowserOutlineItem*()> provider)
{
    _selectedItemProvider = std::move(provider);
}

TMBrowserOutlineItem* TMManager::selectedItem() const
{
    return _selectedItemProvider ? _selectedItemProvider() : nullptr;
}

void TMManager::addCollectionToCurrentSelection(const std::shared_ptr<TMCollection>& collection)
{
    // The cast gives null both when nothing is selected and when the selected item is not a
    // header; in either case nothing is added.
    if (auto* header = dynamic_cast<TMCollectionHeader*>(selectedItem()))
        header->addCollection(collection);
}

void TMManager::removeCollectionFromCurrentSelection(const TMCollection* collection)
{
    if (auto* header = dynamic_cast<TMCollectionHeader*>(selectedItem()))
        header->removeCollection(collection);
}

void TMManager::setRecentDocumentURLsProvider(std::function<std::vector<std::string>()> provider)
{
    _recentProvider = std::move(provider);
}

std::vector<std::string> TMManager::recentDocumentURLs() const
{
    // Calling an empty std::function would throw, so a provider that was never installed counts as
    // no recent documents.
    return _recentProvider ? _recentProvider() : std::vector<std::string>();
}

// The result is resolved, so new collections are checked for and created in the folder a link
// leads to.
std::string TMManager::categoryFolderForHeader(const TMCollectionHeader* header) const
{
    if (header == nullptr)
        return QVFileManagerAdditions::resolvePath(_roots.user);
    const std::string folder = categoryPath(header->collectionType(), true);
    return QVFileManagerAdditions::resolvePath(folder);
}

// A null header is refused without a log entry; the later failures are logged with a POSIX code.
// An empty folder or an unusable name counts as EINVAL.
std::shared_ptr<TMCollection> TMManager::newCollectionWithName(const std::string& name, TMCollectionHeader* header)
{
    if (header == nullptr)
        return nullptr;
    const std::string folder = categoryFolderForHeader(header);
    const std::string path = folder.empty() ? std::string() : qvPathForFilenameInFolder(folder, name);
    if (path.empty()) {
        rt::Log::error("ERROR: failed to create collection at path:" + rt::FileSystem::join(folder, name) +
                       ", error in domain:POSIX with code:" + std::to_string(EINVAL));
        return nullptr;
    }
    const rt::FileSystem::Result parents = rt::FileSystem::createDirectories(folder);
    // The collection folder itself must be new: an existing one is another
    // collection already.
    if (!parents || ::mkdir(path.c_str(), 0755) != 0) {
        // errno is saved before the log text is built, since building strings may change it. It
        // describes only mkdir, so a failure to make the parent folders is reported as EIO.
        const int code = parents ? errno : EIO;
        rt::Log::error("ERROR: failed to create collection at path:" + path +
                       ", error in domain:POSIX with code:" + std::to_string(code));
        return nullptr;
    }
    auto collection = TMCollection::collectionWithPath(path, path, header);
    collection->setCollectionType(header->collectionType());
    header->scan();
    // Added after the header's scan, so the path leads to the very object returned here even if
    // the scan registered another one.
    addCollectionToDictionary(collection);
    return collection;
}

std::string TMManager::generateUniqueCollectionName(const TMCollectionHeader* header) const
{
    const std::string folder = categoryFolderForHeader(header);
    const std::string base = QVLocalizedString("New Collection").toUTF8();
    std::string candidate = rt::FileSystem::join(folder, base);
    // If the plain name and the one ending in 2 are taken, the loop tries 2, then 3, and returns
    // the path ending in 3. The link test also counts a link whose target is gone as taken.
    // Nothing is reserved, so the name can still be lost before the folder is made.
    for (int n = 2; rt::FileSystem::exists(candidate) || rt::FileSystem::isSymbolicLink(candidate); ++n)
        candidate = rt::FileSystem::join(folder, base + " " + std::to_string(n));
    return candidate;
}

bool TMManager::isUniqueCollectionName(const std::string& name, const TMCollectionHeader* header) const
{
    const std::string path = qvPathForFilenameInFolder(categoryFolderForHeader(header), name);
    // An empty path means the name cannot be used in that folder, so it is not reported as free.
    return !path.empty() && !rt::FileSystem::exists(path) && !rt::FileSystem::isSymbolicLink(path);
}

bool TMManager::trashCollection(const std::shared_ptr<TMCollection>& collection)
{
    // Checked before the first post, so a refused call never announces a change.
    if (!collection || !rt::FileSystem::exists(collection->path()))
        return false;
    auto& center = rt::NotificationCenter::defaultCenter();
    center.post(TMManagerCollectionListWillChangeNotification, nullptr);
    const bool trashed = collection->trash();
    if (trashed) {
        removeCollectionFromCurrentSelection(collection.get());
        removeCollectionFromDictionary(collection.get());
        scan();
    }
    // Observers waiting for the end of the change hear of it either way.
    center.post(TMManagerCollectionListDidChangeNotification, nullptr);
    return trashed;
}

bool TMManager::renameCollection(const std::shared_ptr<TMCollection>& collection, const std::string& name)
{
    if (!collection || !isValidFilename(name))
        return false;
    const std::string folder = rt::FileSystem::parentFolder(collection->path());
    const std::string target = rt::FileSystem::join(folder, name);
    // Renaming to the present name is refused too, because the target is then the collection's own
    // folder.
    if (rt::FileSystem::exists(target) || rt::FileSystem::isSymbolicLink(target))
        return false;
    // The dictionary entry is found through the collection's current path, so it has to go before
    // the rename; afterwards the old key could no longer be reached from the collection.
    removeCollectionFromDictionary(collection.get());
    collection->renameTo(name);
    addCollectionToDictionary(collection);
    return true;
}

// Appends without clearing, so it is meant to run once, from the constructor; a second call would
// list the user's themes twice.
void TMManager::populateThemes()
{
    for (const std::string& name : tmReadThemeFile(systemThemesFilePath()))
        _systemThemes.push_back(std::make_shared<TMTheme>(name, true));
    // The application's own templates come with the program, not with the
    // machine's shared content: their themes follow, each name once.
    for (const std::string& name : tmReadThemeFile(bundleThemesFilePath()))
        if (std::none_of(_systemThemes.begin(), _systemThemes.end(),
                         [&name](const std::shared_ptr<TMTheme>& theme) { return theme->name() == name; }))
            _systemThemes.push_back(std::make_shared<TMTheme>(name, true));
    for (const std::string& name : tmReadThemeFile(userThemesFilePath()))
        _userThemes.push_back(std::make_shared<TMTheme>(name, false));
}

// Only names are saved. Temporary themes are left out, so they last no longer than this manager.
bool TMManager::writeUserThemesToDisk()
{
    const std::string path = userThemesFilePath();
    if (path.empty())
        return false;
    rt::PropertyList::Array names;
    for (const std::shared_ptr<TMTheme>& theme : _userThemes)
        if (!theme->isTemporaryTheme())
            names.emplace_back(theme->name());
    std::string text;
    if (!rt::PropertyList::writeXML(rt::PropertyList(std::move(names)), text))
        return false;
    // Written whole or not at all: a crash mid-write keeps the old list.
    return bool(rt::FileSystem::writeFileAtomically(path, text));
}

void TMManager::sortUserThemes()
{
    // Stable, so themes with equal names keep the order in which they were added.
    std::stable_sort(_userThemes.begin(), _userThemes.end(),
                     [](const std::shared_ptr<TMTheme>& a, const std::shared_ptr<TMTheme>& b) {
                         return a->compare(*b) < 0;
                     });
}

void TMManager::addTheme(const std::shared_ptr<TMTheme>& theme)
{
    if (!theme)
        return;
    _userThemes.push_back(theme);
    sortUserThemes();
    writeUserThemesToDisk();
}

// Matches the object itself, not its name, so another theme with the same name stays. The list is
// saved even when nothing matched.
void TMManager::removeTheme(const TMTheme* theme)
{
    _userThemes.erase(std::remove_if(_userThemes.begin(), _userThemes.end(),
                                     [&](const std::shared_ptr<TMTheme>& t) { return t.get() == theme; }),
                      _userThemes.end());
    sortUserThemes();
    writeUserThemesToDisk();
}

// Removes at most one theme, the first in the list whose name matches regardless of case.
void TMManager::removeThemeNamed(const std::string& name)
{
    const auto it = std::find_if(_userThemes.begin(), _userThemes.end(),
                                 [&](const std::shared_ptr<TMTheme>& t) { return tmEqualsIgnoringCase(t->name(), name); });
    if (it != _userThemes.end())
        _userThemes.erase(it);
    sortUserThemes();
    writeUserThemesToDisk();
}

// Nothing is saved here because temporary themes are never in the file; the order of the remaining
// ones does not change either.
void TMManager::removeAllTemporaryThemes()
{
    _userThemes.erase(std::remove_if(_userThemes.begin(), _userThemes.end(),
                                     [](const std::shared_ptr<TMTheme>& t) { return t->isTemporaryTheme(); }),
                      _userThemes.end());
}

std::string TMManager::generateUniqueThemeName() const
{
    const std::string base = QVLocalizedString("New Theme Dialog Default New Theme Name").toUTF8();
    std::string candidate = base;
    for (int n = 2; !isUniqueThemeName(candidate); ++n)
        candidate = base + " " + std::to_string(n);
    return candidate;
}

// Looks at the user's themes only and compares exactly, so "Blue" and "blue" count as different
// names.
bool TMManager::isUniqueThemeName(const std::string& name) const
{
    return std::none_of(_userThemes.begin(), _userThemes.end(),
                        [&](const std::shared_ptr<TMTheme>& t) { return t->name() == name; });
}
