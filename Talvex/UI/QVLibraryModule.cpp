/*
 * Builds and owns the library's entry tree, restores what the user was looking at, and keeps both
 * in step with the folders on disk. sharedLibraryModule creates one module and has buildTree fill
 * it, either from an archive whose stored key still matches or by scanning the root folders. The
 * root paths are process-wide statics that setRootFolders must fill before a scan or a key
 * calculation. History entries record the display state as names and paths, not pointers, so it
 * can be put back after entries are remade. The tree is shared with a second, process-wide
 * reference, so shutdown goes through cleanup, which releases both.
 */
#include <Talvex/UI/QVLibraryModule.h>

#include <Talvex/UI/QVLibraryBrowser.h>
#include <Talvex/UI/QVLibraryThumbnailScrollView.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Library/QVBehaviorLibEntry.h>
#include <Talvex/Library/QVFilterLibEntry.h>
#include <Talvex/Library/QVGeneratorLibEntry.h>
#include <Talvex/Library/QVDeferredLoadLibEntry.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVFontLibEntry.h>
#include <Talvex/Library/QVLibraryCache.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVLibraryTopPaneController.h>

#include <Talvex/Application/QVApplication.h>

#include <reelbase/RBPMRSimpleTimer.h>
#include <reelbase/Reelbase.h>
#include <runtime/Bundle.h>
#include <runtime/FileSystem.h>
#include <runtime/Locations.h>
#include <runtime/UserDefaults.h>
#include <ui/Application.h>
#include <ui/Window.h>
#include <widgetry/WGTextField.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include <sys/stat.h>

const KWUUID QVLibraryModule::kBehaviorType(0x6ba535fe, 0xf69c11d6, 0x96f70003, 0x93670732);
const KWUUID QVLibraryModule::kSingleChannelBehaviorType(0x9bc4c1c4, 0x239011d8, 0xaba7000a, 0x95b0025a);
const KWUUID QVLibraryModule::kFilterType(0x6efa7b80, 0xf69c11d6, 0x9f120003, 0x93670732);
const KWUUID QVLibraryModule::kImageGeneratorType(0x3db03aa4, 0x205e11d8, 0xb7be000a, 0x95af90f2);
const KWUUID QVLibraryModule::kTextGeneratorParentType(0xe1a985fa, 0x20fd4993, 0xa85ab64f, 0x7628bf75);
const KWUUID QVLibraryModule::kParticleEmitterType(0xeb05a238, 0xb3c511d7, 0xa70f0003, 0x9366fb58);
const KWUUID QVLibraryModule::kReplicatorType(0x43c1dc5a, 0x125c11d9, 0xa1d4000a, 0x95b0025a);
const KWUUID QVLibraryModule::kShapeType(0x712462a4, 0x323911d7, 0x8f840003, 0x9389b702);
const KWUUID QVLibraryModule::kGradientType(0xf32e7a31, 0x146f11d8, 0xa20a000a, 0x95af9f7e);
const KWUUID QVLibraryModule::kFontItemType(0xfcca62fc, 0x04f211d8, 0xa76d000a, 0x9598188a);
const KWUUID QVLibraryModule::kTextStyleType(0x044beba5, 0xad3211d7, 0xac9b0003, 0x93833f6a);
const KWUUID QVLibraryModule::kShapeStyleType(0x9f0e69d3, 0x64f44d58, 0xb1f4502d, 0xe48df903);
const KWUUID QVLibraryModule::kMaterialType(0xc6d070a0, 0xaa1e4b42, 0x9693fadd, 0xa2ff9889);
// The item types are the photo and music entries' own.
const KWUUID QVLibraryModule::kMusicItemType = QVMusicLibEntry::kMusicType;
const KWUUID QVLibraryModule::kPhotoItemType = QVPhotoLibEntry::kPhotosType;

// The position in this table is the folder's identity: addRootFolder takes it as an index, and the
// table of localized keys below runs in the same order. A new folder needs an entry at the same
// place in both, and the bounds in addRootFolder must follow. Each name has to end in
// ".localized", because createDefaultDirsAtPath cuts off that many characters.
const char* const QVLibraryModule::libraryDirectories[14] = {
    "Content.localized",
    "Favorites.localized",
    "Favorites Menu.localized",
    "Filters.localized",
    "Behaviors.localized",
    "Generators.localized",
    "Gradients.localized",
    "Text Styles.localized",
    "Particle Emitters.localized",
    "Replicators.localized",
    "Shapes.localized",
    "3rd Party Filters.localized",
    "Shape Styles.localized",
    "Materials.localized",
};

// Keys for QVLocalizedString, matched to the directory names by position. Index 7, for example,
// pairs "Text Styles.localized" with "Library Text Styles Folder".
const char* const QVLibraryModule::libraryLocalizedDirectories[14] = {
    "Library Content Folder",
    "Library Favorites Folder",
    "Library Favorites Menu Folder",
    "Library Filters Folder",
    "Library Behaviors Folder",
    "Library Generators Folder",
    "Library Gradients Folder",
    "Library Text Styles Folder",
    "Library Emitters Folder",
    "Library Replicators Folder",
    "Library Shapes Folder",
    "Library 3rd Party Filters Folder",
    "Library Shape Styles Folder",
    "Library Materials Folder",
};

namespace {

// Sole owner of the shared module. It is empty until sharedLibraryModule runs and again after
// cleanup, so a later call to sharedLibraryModule makes a new module.
std::unique_ptr<QVLibraryModule>& gpLibraryController()
{
    static std::unique_ptr<QVLibraryModule> module;
    return module;
}

// Being a function-local static, the list is constructed on first use, so addContentBuilder also
// works from another file's static initialiser.
std::vector<QVLibraryModule::ContentBuilder>& contentBuilders()
{
    static std::vector<QVLibraryModule::ContentBuilder> builders;
    return builders;
}

// An empty path stays empty instead of becoming "/", because callers test the root paths with
// empty() to tell whether a root exists.
std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// Quotes and backslashes get a backslash in front so that they cannot end or alter the quoted
// string in a strings file. Other characters, line breaks included, pass through unchanged.
std::string escapeStrings(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Replaces the whole file with a single key and value line, so it suits only files that hold one
// name. The text is written as UTF-16, low byte first, after the matching byte order mark FF FE:
// the letter A, 0x0041, becomes the bytes 41 00. A character outside the basic plane is simply two
// units written in turn.
void writeStringsLine(const std::string& file, const std::string& key, const std::string& value)
{
    const std::u16string line = KWUTF8ToUTF16("\"" + escapeStrings(key) + "\" = \"" + escapeStrings(value) + "\";\n");
    std::string bytes = "\xFF\xFE";
    for (char16_t c : line) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    rt::FileSystem::writeFileAtomically(file, bytes);
}

} // namespace

// --- History -------------------------------------------------------------------------

QVLibraryHistoryEntry::QVLibraryHistoryEntry(QVLibraryModule& module)
    : _viewMode(module.getViewMode()), _sortIsDescending(module.sortIsDescending()),
      _sortSelector(module.getSortSelector()), _sortColumn(module.sortColumn())
{
    // With no top entry the path stays unset, which setDisplayState takes to mean that no folder
    // was shown.
    if (QVLibraryEntry* top = module.getTopEntry())
        _topPath = top->getAbsolutePath(false, 0);
    _includeType1 = module.getViewFilter().getIncludeType1();
    _includeType2 = module.getViewFilter().getIncludeType2();
    _excludeType = module.getViewFilter().getExcludeType();
    if (QVLibraryTopPaneEntry* category = module.topPane().selectedCategory()) {
        _column0Selection = category->getName();
        if (QVLibraryTopPaneEntry* row = category->getDescendant(category->getSelectedDescendant())) {
            _column1Selection = row->getName();
            // Selecting the "all" row is not enough: the collected folder must also be the one on
            // display. Otherwise the state is restored by path like any other.
            _col1AllItemSelected = row->getIsAllItem() && module.getAllDirectory() &&
                                   module.getTopEntry() == module.getAllDirectory();
        }
    }
}

// The module passed in must be a QVLibraryModule, as the cast is unchecked. Filters and the folder
// come first, then view mode and sorting, then the top pane, and only after that is the list
// sorted and redrawn, so the refresh sees the complete state.
void QVLibraryHistoryEntry::setDisplayState(QVLibraryModuleBase& base)
{
    auto& module = static_cast<QVLibraryModule&>(base);
    // A rename under way ends first: its entry may not be shown after this.
    module.endEditing();
    QVLibraryEntryFilter& filter = module.getViewFilter();
    filter.setIncludeType1(_includeType1);
    filter.setIncludeType2(_includeType2);
    filter.setExcludeType(_excludeType);
    QVLibraryTopPaneController& pane = module.topPane();
    // The "all" folder is not restored by path; switchToAllDir brings it back further down, once
    // its category has been found.
    if (!_col1AllItemSelected) {
        if (_topPath)
            module.setTopEntryByPath(*_topPath, false);
        else
            module.setTopEntry(nullptr);
    }
    module.setViewMode(_viewMode);
    module.setSortColumn(_sortColumn);
    module.setSortIsDescending(_sortIsDescending);
    module.setSortSelector(_sortSelector);
    // Category and row are looked up by name because the entries may have been rebuilt since the
    // state was captured. If the category is gone, the pane keeps its present selection and the
    // rest of the state still applies.
    int index = -1;
    if (QVLibraryTopPaneEntry* category = pane.findTopPaneEntry(_column0Selection, index)) {
        if (pane.selectedCategory() != category)
            pane.setSelectedCategory(category);
        int row = -1;
        if (_col1AllItemSelected) {
            pane.switchToAllDir();
        } else if (QVLibraryTopPaneEntry* folder = category->findDescendant(_column1Selection, row)) {
            // This request follows the one made from the stored path, so when the row still exists
            // its folder is the last one asked for.
            module.setTopEntryByPath(folder->getPath(), false);
            category->setSelectedDescendant(static_cast<std::uint32_t>(row));
        }
        // The browser shows the category and its row selected.
        if (QVLibraryBrowser* browser = module.getTopPaneBrowser())
            browser->loadColumns();
    }
    // When the tree exists and a top entry is set, this does little more than set the owner again.
    // With no top entry it also runs the second stage of the build, which posts the
    // contents-changed notification.
    module.buildTree();
    module.sortList();
    module.refreshList();
    module.updatePathPopup();
    module.updateTopPaneSelection();
    module.setPreviewedEntry(nullptr);
}

// --- The module ----------------------------------------------------------------------

QVLibraryModule::QVLibraryModule() : QVLibraryModuleBase("QVLibraryModule", "Library")
{
    _collapseSequences = false;
    _viewMode = 2;
    setRootFolders();
    QVFileSystemLibEntry::saveXMLCache();
    // The font entries draw their samples in the interface's colours.
    const auto bytes = [](const ui::Color& c) {
        // Clamping comes before scaling, so a component of 1.2 gives 255 instead of overflowing
        // the byte; 0.5 gives 127.5, rounded to 128.
        const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        return QVFontLibEntry::RGBA{byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha)};
    };
    QVFontLibEntry::setColors(bytes(ContextSpecificAdditions::qvFontIconTextColor()),
                              bytes(ContextSpecificAdditions::qvFontPreviewTextColor()),
                              bytes(ContextSpecificAdditions::qvFontPreviewBackgroundColor()));
}

namespace {

QVLibraryEntry::Ref& firstLibraryRoot()
{
    // Never destroyed: a tree still held at exit is not taken down after the
    // caches its entries use (cleanup lets it go in order).
    static auto* root = new QVLibraryEntry::Ref();
    return *root;
}

} // namespace

// Borrowed pointer, null until a build has stored its tree and null again after cleanup. Only the
// first tree is recorded: the builders fill this reference when it is empty and do not replace it.
QVLibraryEntry* QVLibraryModule::libraryRootEntry() { return firstLibraryRoot().get(); }

// The observers go first, since their callbacks capture this module. The tree can outlive the
// module through the process-wide reference, so its owner pointer is cleared at the end.
QVLibraryModule::~QVLibraryModule()
{
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    for (rt::NotificationCenter::ObserverToken token : {_didModifyToken, _willTerminateToken})
        if (token)
            center.removeObserver(token);
    tearDownPreview();
    if (QVLibraryThumbnailScrollView* scroll = thumbnailScrollView())
        scroll->setModule(nullptr);
    // The top entry is a plain pointer, so it must be dropped before the folder it points to is
    // released.
    if (_allDirectory && _topEntry == _allDirectory.get())
        _topEntry = nullptr;
    _allDirectory.reset();
    if (_rootEntry)
        _rootEntry->setOwner(nullptr);
}

QVLibraryModule& QVLibraryModule::sharedLibraryModule()
{
    auto& module = gpLibraryController();
    if (!module) {
        module = std::make_unique<QVLibraryModule>();
        // The build starts after the pointer has been stored, so code run during it that asks for
        // the shared module gets this one and does not start a second.
        module->buildTree();
    }
    return *module;
}

// The extra tree reference is released first, leaving the module's own. The module's destructor
// can then still reach the tree to clear its owner before that reference goes too.
void QVLibraryModule::cleanup()
{
    firstLibraryRoot().reset();
    gpLibraryController().reset();
}

void QVLibraryModule::willTerminateNotification() { writeLibraryCacheToDisk(); }

void QVLibraryModule::didModifyLibraryNotification() { didModifyEntries(); }

// The base class passes on installs of other modules as well, hence the identity test. The token
// test keeps a repeated install from adding a second observer, and the closing call picks up
// folder changes made before the module began to listen.
void QVLibraryModule::moduleViewWasInstalled(WGViewModule& module)
{
    QVLibraryModuleBase::moduleViewWasInstalled(module);
    if (&module != this)
        return;
    if (!_didModifyToken)
        _didModifyToken = rt::NotificationCenter::defaultCenter().addObserver(
            QVDidMofiyLibraryNotification, nullptr,
            [this](const rt::Notification&) { didModifyLibraryNotification(); });
    didModifyEntries();
}

// Clearing the paths matters because setRootFolders fills only empty ones: the next module then
// looks up its roots afresh. The module is destroyed while the paths are still set.
void cleanupLibrary()
{
    QVLibraryModule::cleanup();
    QVLibraryEntry::kUserRootPath.clear();
    QVLibraryEntry::kPreTollanUserRootPath.clear();
    QVLibraryEntry::kGlobalRootPath.clear();
    QVLibraryEntry::kAppBundleRootPath.clear();
}

// Fills only paths that are still empty, so a root set beforehand is kept. A root that cannot be
// found stays empty, and that is how the rest of the module recognises its absence.
void QVLibraryModule::setRootFolders()
{
    if (QVLibraryEntry::kUserRootPath.empty())
        QVLibraryEntry::kUserRootPath = withSlash(rt::Locations::applicationSupportFolder("Library"));
    if (QVLibraryEntry::kPreTollanUserRootPath.empty())
        QVLibraryEntry::kPreTollanUserRootPath = withSlash(rt::Locations::applicationSupportFolder("Legacy/Library"));
    if (QVLibraryEntry::kGlobalRootPath.empty()) {
        const std::string shared = rt::Locations::sharedContentFolder();
        if (!shared.empty())
            QVLibraryEntry::kGlobalRootPath = withSlash(rt::FileSystem::join(shared, "Library"));
    }
    if (QVLibraryEntry::kAppBundleRootPath.empty()) {
        if (auto bundle = rt::Bundle::mainBundle()) {
            const std::string content = rt::FileSystem::join(bundle->path(), "Resources/LibraryContent");
            if (rt::FileSystem::isDirectory(content))
                QVLibraryEntry::kAppBundleRootPath = withSlash(content);
        }
    }
}

// Builders run in the order they were added, and only when buildTreeForPlexa makes a module's
// tree. One added after that has no effect on the existing tree, and the hosted build does not
// call them.
void QVLibraryModule::addContentBuilder(ContentBuilder builder) { contentBuilders().push_back(builder); }

// Safe to repeat on each start: folders and strings files that already exist are left as they are,
// and a strings file is added when the user's first preferred language has none yet.
void QVLibraryModule::createDefaultDirsAtPath(const std::string& path)
{
    if (path.empty())
        return;
    rt::FileSystem::createDirectories(path);
    const auto languages = rt::Bundle::preferredLanguages();
    const std::string lang = languages.empty() ? "en" : languages.front();
    for (std::size_t index = 0; index < std::size(libraryDirectories); ++index) {
        const std::string folder = rt::FileSystem::join(path, libraryDirectories[index]);
        // Removes the ".localized" suffix, 10 characters: "Filters.localized" has 17, so the first
        // 7 remain, "Filters". This bare name is the key in the strings files.
        const std::string bare = rt::FileSystem::lastComponent(folder).substr(
            0, std::string(libraryDirectories[index]).size() - std::string(".localized").size());
        const std::string strings = rt::FileSystem::join(folder, ".localized");
        if (!rt::FileSystem::exists(folder)) {
            // A folder that cannot be made is skipped together with its strings, and the loop goes
            // on with the next one.
            if (::mkdir(folder.c_str(), 0755) != 0)
                continue;
            // The English file maps the bare name to itself and is written only when the folder is
            // new.
            if (::mkdir(strings.c_str(), 0755) == 0)
                writeStringsLine(rt::FileSystem::join(strings, "en.strings"), bare, bare);
        }
        // The language becomes a file name, so an empty code, one containing a slash or one
        // starting with a dot is refused. With "fr" the file is fr.strings inside the folder's own
        // ".localized" directory.
        if (lang != "en" && !lang.empty() && lang.find('/') == std::string::npos && lang[0] != '.') {
            const std::string file = rt::FileSystem::join(strings, lang + ".strings");
            if (rt::FileSystem::isDirectory(strings) && !rt::FileSystem::exists(file))
                writeStringsLine(file, bare, QVLocalizedString(libraryLocalizedDirectories[index]).toUTF8());
        }
    }
}

// Reuses a child that already has the name, whether it came from the archive or a scan, and
// otherwise appends an empty folder without a path. Calling it twice therefore adds nothing. The
// pointer returned belongs to the root; it is null without a root or for an index of 14 or more.
QVLibraryEntry* QVLibraryModule::addRootFolder(std::size_t index)
{
    if (!_rootEntry || index >= 14)
        return nullptr;
    const std::string name = libraryDirectories[index];
    for (const auto& child : _rootEntry->getDescendants())
        if (child->getName() == name)
            return child.get();
    auto folder = std::make_shared<QVFileSystemLibEntry>(nullptr, name, QVLibraryEntry::kFolder);
    folder->setDisplayName(QVLocalizedString(libraryLocalizedDirectories[index]).toUTF8());
    _rootEntry->addDescendant(folder);
    return folder.get();
}

// Kind 1 is music and 2 is photos; other values give null. Unlike addRootFolder, an existing child
// of the same name is replaced, so a category read from the archive makes way for a new deferred
// one.
QVLibraryEntry* QVLibraryModule::addMediaLibrary(int kind)
{
    if (!_rootEntry || (kind != 1 && kind != 2))
        return nullptr;
    const std::string name = kind == 1 ? "Music.localized" : "Photos.localized";
    for (const auto& child : _rootEntry->getDescendants())
        if (child->getName() == name) {
            // The loop must stop here, as the removal changes the list being walked.
            _rootEntry->removeDescendant(child.get());
            break;
        }
    // On Linux the media library service is an empty one: the category is
    // present and stays empty.
    auto folder = std::make_shared<QVDeferredLoadLibEntry>(
        nullptr, name, kind == 1 ? &QVMusicLibEntry::entryClass() : &QVPhotoLibEntry::entryClass());
    folder->setDisplayName(QVLocalizedString(kind == 1 ? "Library Music Folder" : "Library Photos Folder").toUTF8());
    folder->setGetDescendants(false);
    folder->clearFlags(QVLibraryEntry::kLeaf);
    folder->setFlags(QVLibraryEntry::kFixedOrder | QVLibraryEntry::kReadOnly);
    _rootEntry->addDescendant(folder);
    return folder.get();
}

// Created on first use, so the constructor does not hand out a reference to a half-built module.
QVLibraryTopPaneController& QVLibraryModule::topPane()
{
    if (!_topPaneCtrl)
        _topPaneCtrl = std::make_unique<QVLibraryTopPaneController>(*this);
    return *_topPaneCtrl;
}

// If the old folder is on display, the top entry is cleared before the assignment releases it,
// since it would otherwise dangle.
void QVLibraryModule::setAllDirectory(QVLibraryEntry::Ref folder)
{
    if (_allDirectory && _topEntry == _allDirectory.get())
        _topEntry = nullptr;
    _allDirectory = std::move(folder);
    if (_allDirectory)
        _allDirectory->setOwner(this);
}

// An empty result means there is no place for an archive; the reader then falls back to a scan and
// the writer does nothing.
std::string QVLibraryModule::libraryCachePath() const
{
    // Inside the host editing application the archive lives in the user's
    // caches under the host's identifier, apart from the application's own.
    if (theApp && theApp->hosted) {
        const std::shared_ptr<rt::Bundle> host = rt::Bundle::mainBundle();
        std::string identifier = host ? host->identifier() : std::string();
        // The identifier names one folder, never a path.
        if (identifier == "." || identifier == ".." || identifier.find('/') != std::string::npos)
            identifier.clear();
        const std::string folder = rt::Locations::cachesFolder(identifier);
        return folder.empty() ? std::string() : rt::FileSystem::join(folder, "libraryCache.archive");
    }
    return QVLibraryEntry::kUserRootPath.empty() ? std::string()
                                                 : rt::FileSystem::join(QVLibraryEntry::kUserRootPath, ".cache");
}

// The preferred languages are part of the calculation because the tree holds display names that
// are already localized. In the hosted case each name is joined to every root that is set, so with
// three roots present the key covers six folders.
KWHash128 QVLibraryModule::calcCacheKey() const
{
    const std::vector<std::string> roots = {QVLibraryEntry::kGlobalRootPath, QVLibraryEntry::kAppBundleRootPath,
                                            QVLibraryEntry::kUserRootPath, QVLibraryEntry::kPreTollanUserRootPath};
    if (theApp && theApp->hosted) {
        // The hosted tree holds only the text styles and materials.
        std::vector<std::string> folders;
        for (const char* name : {"Text Styles.localized", "Materials.localized"})
            for (const std::string& root : roots)
                if (!root.empty())
                    folders.push_back(rt::FileSystem::join(root, name));
        return QVLibraryCache::calcCacheKey(folders, rt::Bundle::preferredLanguages(), true);
    }
    return QVLibraryCache::calcCacheKey(roots, rt::Bundle::preferredLanguages());
}

// Saves the key that was calculated when the tree was built, not a new one. Changes made below the
// folders since then give a different key at the next start, which leads to a fresh scan.
void QVLibraryModule::writeLibraryCacheToDisk()
{
    const std::string path = libraryCachePath();
    if (!_rootEntry || path.empty())
        return;
    // The archive's folder in the user's caches may not exist yet, whereas the user library folder
    // is created during the build.
    if (theApp && theApp->hosted)
        rt::FileSystem::createDirectories(rt::FileSystem::parentFolder(path));
    // The key is stored only after the archive has been written, so a failed write does not pair a
    // new key with an old archive.
    if (QVLibraryCache::writeArchive(path, *_rootEntry)) {
        defaults().setString("QVLibrary::CacheKey", _libraryCacheKey.getString().toUTF8());
        defaults().synchronize();
    }
}

void QVLibraryModule::buildTree()
{
    // Inside the host editing application the library holds only what the
    // host's effects can use.
    if (theApp && theApp->hosted)
        buildTreeForPlexaEffect();
    else
        buildTreeForPlexa();
}

// Sets _libraryCacheKey even when it returns false, and writeLibraryCacheToDisk relies on that
// value later. A missing or different stored key, no archive path or an unreadable archive all
// leave _rootEntry untouched, and the caller scans instead.
bool QVLibraryModule::readTreeFromArchive()
{
    _libraryCacheKey = calcCacheKey();
    const auto stored = defaults().stringForKey("QVLibrary::CacheKey");
    if (!stored || KWHash128(KWString(*stored)) != _libraryCacheKey || libraryCachePath().empty())
        return false;
    QVLibraryEntry::Ref cached = QVLibraryCache::readArchive(libraryCachePath());
    if (!cached)
        return false;
    _rootEntry = std::move(cached);
    return true;
}

void QVLibraryModule::observeTermination()
{
    // The archive is written again when the application ends.
    if (!_willTerminateToken)
        _willTerminateToken = rt::NotificationCenter::defaultCenter().addObserver(
            ui::Application::kWillTerminate, nullptr, [this](const rt::Notification&) { willTerminateNotification(); });
}

// Works in two stages. The first runs once, while there is no root, and makes the tree; the second
// runs as long as no top entry is set and announces the contents. Later calls with both in place
// only set the owner and report the time.
void QVLibraryModule::buildTreeForPlexa()
{
    RBPMRSimpleTimer timer{};
    RBPMRSimpleTimerStart(&timer);
    bool fromCache = false;
    if (!_rootEntry) {
        // A tree read from the archive stands in for the folder scan while
        // nothing below the library folders changed.
        fromCache = readTreeFromArchive();
        // Comes before the scan so that folders created here are found by it.
        createDefaultDirsAtPath(QVLibraryEntry::kUserRootPath);
        if (!_rootEntry) {
            // All four reads go into the same root, and each depends on the flags set just before
            // it, so these lines must keep their order. 0x40 is cleared after the first read, is
            // absent during the 0x800 read and returns as part of 0x40060.
            auto root = QVFileSystemLibEntry::buildTreeForPath("", "Library Root", 0x40, this);
            root->setFlags(0x40);
            root->setDisplayName("Library");
            root->forceReadOfContents(0x40);
            root->clearFlags(0x40);
            root->setFlags(0x40800);
            root->forceReadOfContents(0x800);
            root->setFlags(0x40060);
            root->forceReadOfContents(0x20);
            root->setFlags(0x44000);
            root->forceReadOfContents(0x4000);
            _rootEntry = root;
        }
        // An archived tree is read without reference to this module, so it has no owner until now.
        _rootEntry->setOwner(this);
        // Folders missing from the tree are appended in this order. Index 11, the third-party
        // filters, is left out. The behaviour, filter and generator builders that follow look
        // their folders up by name, so those must exist by then even if nothing was found on disk.
        for (std::size_t index : {0, 6, 7, 8, 9, 10, 1, 2, 12, 13, 4, 3, 5})
            addRootFolder(index);
        QVBehaviorLibEntry::buildTreeWithRoot(
            getEntryForPath(std::string("Behaviors.localized"), _rootEntry.get(), false));
        QVFilterLibEntry::buildInternalTreeWithRoot(
            getEntryForPath(std::string("Filters.localized"), _rootEntry.get(), false));
        QVGeneratorLibEntry::buildTreeWithRoot(
            getEntryForPath(std::string("Generators.localized"), _rootEntry.get(), false));
        // Runs for an archived tree as well as a scanned one, with the root and its standard
        // folders already in place.
        for (ContentBuilder builder : contentBuilders())
            builder(*this);
        _rootEntry->setInUserDirFlagForFolders();
        // The font tree is built anew each time and takes the place of a child with the same name,
        // such as one that came from the archive.
        if (QVLibraryEntry::Ref fonts = QVFontLibEntry::buildTree()) {
            for (const auto& child : _rootEntry->getDescendants())
                if (child->getName() == fonts->getName()) {
                    _rootEntry->removeDescendant(child.get());
                    break;
                }
            _rootEntry->addDescendant(fonts);
        }
        addMediaLibrary(2);
        addMediaLibrary(1);
        sortList();
        _builtFromCache = fromCache;
        observeTermination();
    }
    _rootEntry->setOwner(this);
    if (!_topEntry) {
        rt::PropertyList::Dictionary registered;
        // A registered default is only a fallback: it gives the key an empty path without
        // overwriting one saved by saveTopEntryPath.
        registered["QVLibrary::ContentsListRoot"] = rt::PropertyList(std::string());
        defaults().registerDefaults(registered);
        if (!firstLibraryRoot())
            firstLibraryRoot() = _rootEntry;
        buildFavoritesMenu();
        // This stage can run again while no top entry is set, so the flag limits the write to once
        // per module. Termination writes the archive again regardless.
        if (!fromCache && !_cacheWritten) {
            writeLibraryCacheToDisk();
            _cacheWritten = true;
        }
        rt::NotificationCenter::defaultCenter().post(QVLibraryContentsChangedNotification);
    }
    RBPMRSimpleTimerStopAndReportElapsedTime(&timer, "General", "-[QVLibraryModule buildTree]", "milliseconds",
                                             1000.0);
}

// The hosted counterpart keeps the same two stages but leaves out the content builders, fonts,
// media categories and favourites menu. Its archive path and key differ too, so the two kinds of
// tree do not replace each other.
void QVLibraryModule::buildTreeForPlexaEffect()
{
    RBPMRSimpleTimer timer{};
    RBPMRSimpleTimerStart(&timer);
    bool fromCache = false;
    if (!_rootEntry) {
        fromCache = readTreeFromArchive();
        createDefaultDirsAtPath(QVLibraryEntry::kUserRootPath);
        const bool external = Reelbase::supportExternalContent();
        if (!_rootEntry) {
            auto root = QVFileSystemLibEntry::buildTreeForPath("", "Library Root", 0x800, this);
            root->setFlags(0x800);
            root->setDisplayName("Library");
            // Only the text styles and materials, the application bundle's
            // first, then (when the host allows outside content) the other
            // three roots' folders of the same names.
            for (const char* name : {"Text Styles.localized", "Materials.localized"}) {
                // A folder that is not found is skipped here; addRootFolder still adds an empty
                // one afterwards.
                QVLibraryEntry* folder = getEntryForPath(std::string(name), root.get(), false);
                if (!folder)
                    continue;
                folder->forceReadOfContents(0x800);
                if (!external)
                    continue;
                folder->clearFlags(0x800);
                folder->setFlags(0x40040);
                folder->forceReadOfContents(0x40);
                folder->setFlags(0x40060);
                folder->forceReadOfContents(0x20);
                folder->setFlags(0x44000);
                folder->forceReadOfContents(0x4000);
            }
            _rootEntry = root;
        }
        _rootEntry->setOwner(this);
        // Indexes 7 and 13 are the text styles and materials, the same two names as in the loop
        // above.
        addRootFolder(7);
        addRootFolder(13);
        if (external) {
            _rootEntry->setInUserDirFlagForFolders();
            sortList();
        }
        _builtFromCache = fromCache;
        observeTermination();
    }
    _rootEntry->setOwner(this);
    if (!_topEntry) {
        if (!firstLibraryRoot())
            firstLibraryRoot() = _rootEntry;
        if (!fromCache && !_cacheWritten) {
            writeLibraryCacheToDisk();
            _cacheWritten = true;
        }
        rt::NotificationCenter::defaultCenter().post(QVLibraryContentsChangedNotification);
    }
    RBPMRSimpleTimerStopAndReportElapsedTime(&timer, "Plexa Effect", "-[QVLibraryModule buildTreeForPlexaEffect]",
                                             "milliseconds", 1000.0);
}

std::unique_ptr<QVLibraryBaseHistoryEntry> QVLibraryModule::createHistoryEntry()
{
    return std::make_unique<QVLibraryHistoryEntry>(*this);
}

// The state and the open folders are captured before the check, because checkForModifiedFolders
// may replace the entries they describe. When nothing changed, the method returns with the display
// untouched.
void QVLibraryModule::didModifyEntries()
{
    if (!_rootEntry)
        return;
    auto before = createHistoryEntry();
    const auto open = _rootEntry->backupCollapsedEntries();
    if (!_rootEntry->checkForModifiedFolders())
        return;
    before->setDisplayState(*this);
    // The folder that was shown may have been deleted, in which case the root is shown instead.
    if (!_topEntry)
        _topEntry = _rootEntry.get();
    _rootEntry->restoreCollapsedEntries(open);
    sortList();
    refreshList();
    // Captured a second time because refreshing the top pane remakes its rows; the selection is
    // then found again by name.
    auto after = createHistoryEntry();
    topPane().refreshDescendants();
    after->setDisplayState(*this);
    // The favourites menu lists the favourites folder as it is now.
    buildFavoritesMenu();
    rt::NotificationCenter::defaultCenter().post(QVLibraryContentsChangedNotification);
}

void QVLibraryModule::update()
{
    QVLibraryModuleBase::update();
    // A media library delivered groups or objects; its entries are made
    // anew, so nothing may keep pointing into the old ones (the entry shown,
    // the one previewed, the browser's rows). The state (the folder shown by
    // its path) is captured first, the pointers cleared, and the state
    // restored once the rows and both columns are made again.
    if (_moduleUpdateContext & 2) {
        // Both bits are cleared because this branch also covers the work for bit 4: a context of 6
        // becomes 0 and is handled in one pass. Clearing before the work means that a bit set
        // meanwhile survives for the next update.
        _moduleUpdateContext &= ~std::uint64_t(2 | 4);
        QVLibraryHistoryEntry state(*this);
        // Makes the restore go by stored path and row name instead of calling switchToAllDir.
        state.setAllItemSelected(false);
        setTopEntry(nullptr);
        setPreviewedEntry(nullptr);
        topPane().refreshDescendants();
        if (_browserView)
            _browserView->loadColumns();
        state.setDisplayState(*this);
    } else if (_moduleUpdateContext & 4) {
        // A media icon arrived: the same without clearing and rebuilding.
        _moduleUpdateContext &= ~std::uint64_t(4);
        QVLibraryHistoryEntry state(*this);
        state.setAllItemSelected(false);
        if (_browserView)
            _browserView->loadColumns();
        state.setDisplayState(*this);
    }
}

std::string QVLibraryModule::label() const { return QVLocalizedString("Library Title").toUTF8(); }

// Saves the folder on display under the key registered in buildTreeForPlexa. The "all" folder, a
// missing top entry or an entry without a path leaves the previously saved value in place.
void QVLibraryModule::saveTopEntryPath()
{
    if (_topEntry && _topEntry != _allDirectory.get())
        if (auto path = _topEntry->getAbsolutePath(false, 0))
            defaults().setString("QVLibrary::ContentsListRoot", *path);
}
