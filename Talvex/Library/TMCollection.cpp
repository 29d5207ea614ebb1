/*
 * Keeps the list of template documents found under one folder in step with the disk. scan() walks
 * the folder, and for a system collection its user counterpart too, adds new files, flushes
 * changed documents and drops the ones that have gone. In a template collection
 * _documentDictionary indexes the documents by unresolved path, so additions, removals and renames
 * must go through the methods that update it along with _documents. Resolved path, title, image,
 * preview and date are cached until flush(). Scans and flushes announce their changes through the
 * notification center unless a NotificationSilence is in scope.
 */
#include <Talvex/Library/TMCollection.h>

#include <Talvex/Library/TMArchive.h>
#include <Talvex/Library/TMCollectionHeader.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/Library/TMTemplate.h>
#include <Talvex/Library/TMTheme.h>
#include <Talvex/Application/QVFilenameRules.h>

#include <runtime/FileSystem.h>
#include <runtime/Log.h>
#include <runtime/NotificationCenter.h>

#include <algorithm>
#include <cctype>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const TMCollection::kPasteType = "org.plexa.Plexa.TMOutlinePasteType";

namespace {

// A count, not a flag, so that silences can nest: when an inner one ends, the outer one still
// holds. It is shared by all collections.
int gTMCollectionSilence = 0;

bool tmHasTemplateExtension(const std::string& path)
{
    const std::string extension = QVFileManagerAdditions::pathExtension(path);
    return extension == "plxt" || extension == "plxe" || extension == "plxi" || extension == "plxn";
}

bool tmIsSearchableDirectory(const std::string& path)
{
    const std::string name = rt::FileSystem::lastComponent(path);
    return !name.empty() && name[0] != '.' && QVFileManagerAdditions::isDirectory(path);
}

// Asks the disk first, because a folder may carry a template extension too.
bool tmIsTemplateFile(const std::string& path)
{
    if (QVFileManagerAdditions::isDirectory(path))
        return false;
    const std::string extension = QVFileManagerAdditions::pathExtension(path);
    return extension == "plxt" || extension == "plxe" || extension == "plxi" || extension == "plxn";
}

std::int32_t tmTemplateTypeForCollectionType(std::int32_t type)
{
    switch (type) {
    case 4:
        return 1;
    case 5:
        return 2;
    case 6:
        return 3;
    case 7:
        return 4;
    default:
        return 0;
    }
}

// Matches whole path components: "/S/Titles" is a prefix of "/S/Titles/Basics" but not of
// "/S/TitlesOld". An empty prefix matches nothing; otherwise userPathFromSystemPath() would take
// an absolute path as lying in an unnamed system folder.
bool tmStartsWith(const std::string& text, const std::string& prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0 &&
           (text.size() == prefix.size() || text[prefix.size()] == '/' || prefix.back() == '/');
}

} // namespace

TMCollection::NotificationSilence::NotificationSilence() { ++gTMCollectionSilence; }

TMCollection::NotificationSilence::~NotificationSilence() { --gTMCollectionSilence; }

bool TMCollection::shouldSuppressNotifications() { return gTMCollectionSilence > 0; }

TMCollection::TMCollection(std::string path, std::string resolvedPath, TMCollectionHeader* parent)
    : _path(std::move(path)), _resolvedPath(std::move(resolvedPath)), _parent(parent)
{
    readModifiedDate();
}

TMCollection::~TMCollection() = default;

std::shared_ptr<TMCollection> TMCollection::collectionWithPath(std::string path, std::string resolvedPath,
                                                               TMCollectionHeader* parent)
{
    return std::make_shared<TMCollection>(std::move(path), std::move(resolvedPath), parent);
}

std::string TMCollection::collectionTypeExtension(std::int32_t type)
{
    switch (type) {
    case 4:
        return "plxe";
    case 6:
        return "plxt";
    case 7:
        return "plxi";
    default:
        return "plxn";
    }
}

TMManager* TMCollection::manager() const { return _parent != nullptr ? _parent->manager() : nullptr; }

// Resolves on first use, and again after flush() has cleared the cached path. The date is read
// here only if it was dropped too, and then from the resolved folder.
std::string TMCollection::resolvedPath()
{
    if (_resolvedPath.empty() && !_path.empty()) {
        _resolvedPath = QVFileManagerAdditions::resolvePath(_path);
        if (!_modifiedDate)
            readModifiedDate();
    }
    return _resolvedPath;
}

std::string TMCollection::title() const
{
    if (_title.empty()) {
        const std::string resolved =
            _resolvedPath.empty() ? QVFileManagerAdditions::resolvePath(_path) : _resolvedPath;
        _title = QVFileManagerAdditions::displayName(resolved);
    }
    return _title;
}

// Looks for a picture named after the folder, so "/T/Basics" has "/T/Basics/Basics.png". Only a
// hit is cached: a picture added later is found by the next call.
std::string TMCollection::imagePath()
{
    if (_imagePath && !_imagePath->empty())
        return *_imagePath;
    const std::string folder = resolvedPath();
    if (folder.empty())
        return {};
    const std::string candidate = rt::FileSystem::join(folder, rt::FileSystem::lastComponent(folder) + ".png");
    if (QVFileManagerAdditions::isRegularFile(candidate))
        _imagePath = candidate;
    return _imagePath.value_or(std::string());
}

std::string TMCollection::previewPath()
{
    if (_previewPath)
        return *_previewPath;
    const std::string folder = resolvedPath();
    const std::string movie = rt::FileSystem::join(folder, title() + ".mov");
    // Unlike the image, a miss is cached: the folder itself then stands as the preview until
    // flush(), even if a movie appears.
    _previewPath = rt::FileSystem::exists(movie) ? movie : folder;
    return *_previewPath;
}

TMCollection::Date TMCollection::modifiedDate()
{
    if (!_modifiedDate)
        readModifiedDate();
    return _modifiedDate;
}

void TMCollection::readModifiedDate()
{
    const std::string& folder = _resolvedPath.empty() ? _path : _resolvedPath;
    _modifiedDate = QVFileManagerAdditions::modificationDateForFileAtPath(folder);
}

// Rescans on each call, with the list notifications held back. The returned reference is to the
// live list, which a later scan or removal changes, so copy it before altering the collection in a
// loop.
const TMCollection::DocumentList& TMCollection::documents()
{
    NotificationSilence silence;
    scan();
    return _documents;
}

// With no theme given the whole list comes back, documents that are not templates included. A
// theme header matches templates of any named theme, another theme only those with its own name;
// templates without a named theme are left out of both. With rescan false the answer is as old as
// the last scan.
TMCollection::DocumentList TMCollection::allDocumentsInCollectionWithTheme(const TMTheme* theme, bool rescan)
{
    if (rescan) {
        NotificationSilence silence;
        scan();
    }
    if (theme == nullptr)
        return _documents;
    DocumentList found;
    for (const std::shared_ptr<TMDocument>& document : _documents) {
        if (!document->isTemplate())
            continue;
        const std::shared_ptr<TMTheme> own = document->theme();
        if (!own || own->name().empty())
            continue;
        if (theme->isThemeHeader() || own->name() == theme->name())
            found.push_back(document);
    }
    return found;
}

std::shared_ptr<TMDocument> TMCollection::documentAtIndex(std::size_t index) const
{
    return index < _documents.size() ? _documents[index] : nullptr;
}

std::size_t TMCollection::numDocumentsRecursiveSearch(bool /*recursive*/) const { return numDocuments(); }

// Goes by the flag that addTemplateFromPath() sets during a scan; it does not rescan, and an empty
// list gives false.
bool TMCollection::containsSystemTemplates() const
{
    return std::any_of(_documents.begin(), _documents.end(),
                       [](const std::shared_ptr<TMDocument>& document) { return !document->deleteable(); });
}

// Maps a system collection to the user folder whose templates are shown with it. With system
// folder "/S/Titles" and user folder "/U/Titles", "/S/Titles/Basics" gives "/U/Titles/Basics". A
// collection that is not a system one, has no manager or lies in neither system folder gets its
// own resolved path back, which scan() takes as nothing more to read.
std::string TMCollection::userPathFromSystemPath()
{
    const std::string resolved = resolvedPath();
    TMManager* owner = manager();
    if (!_isSystemCollection || owner == nullptr)
        return resolved;
    std::int32_t category = _collectionType;
    if (category < 4 || category > 7)
        category = 3;
    const std::string userFolder = owner->categoryPath(category, true);
    for (const std::string& systemFolder : {owner->categoryPath(category, false), owner->categoryPath2(category)}) {
        if (!tmStartsWith(resolved, systemFolder))
            continue;
        const std::string mirror = userFolder + resolved.substr(systemFolder.size());
        if (QVFileManagerAdditions::isDirectory(mirror))
            return mirror;
        // The header's scan joins a user folder to the system collection by
        // its shown name ("Basics" and "Basics.localized" alike); the rescan
        // finds the same folder, or it would drop the templates found there.
        for (const std::string& name : rt::FileSystem::listFolder(userFolder)) {
            const std::string candidate = rt::FileSystem::join(userFolder, name);
            if (name[0] != '.' && QVFileManagerAdditions::displayName(candidate) == title() &&
                QVFileManagerAdditions::isDirectory(candidate))
                return candidate;
        }
        // No matching user folder was found; the path where it would lie is returned all the same.
        return mirror;
    }
    return resolved;
}

void TMCollection::scanDirectoryNoBookkeeping(const std::string& folder, bool lookingInSystemPath, int depth)
{
    for (const rt::FileSystem::FolderEntry& entry : rt::FileSystem::listFolderEntries(folder)) {
        const std::string entryPath = rt::FileSystem::join(folder, entry.name);
        // A plain folder or file (the listing says so) needs no alias
        // resolution and no further look at its kind.
        if (entry.type == DT_DIR) {
            if (depth <= 2 && entry.name[0] != '.')
                scanDirectoryNoBookkeeping(entryPath, lookingInSystemPath, depth + 1);
            continue;
        }
        if (entry.type == DT_REG) {
            if (depth != 0 && tmHasTemplateExtension(entryPath))
                addTemplateFromPath(entryPath, entryPath, lookingInSystemPath, depth == 2);
            continue;
        }
        const std::string resolved = QVFileManagerAdditions::resolvePath(entryPath);
        if (depth <= 2 && tmIsSearchableDirectory(resolved)) {
            scanDirectoryNoBookkeeping(resolved, lookingInSystemPath, depth + 1);
        } else if (depth != 0 && tmIsTemplateFile(resolved)) {
            addTemplateFromPath(entryPath, resolved, lookingInSystemPath, depth == 2);
        }
    }
}

// Walks up to three levels below the collection folder and strikes from known each document it
// meets again. Files directly in the collection folder (depth 0) are passed over; with "Basics" as
// the collection, "Basics/Fade/Fade.plxt" is at depth 1 and "Basics/Blue/Fade/Fade.plxt" at depth
// 2, which marks it as living in a theme folder.
void TMCollection::scanDirectory(const std::string& folder, KnownList& known, bool lookingInSystemPath, int depth)
{
    for (const rt::FileSystem::FolderEntry& entry : rt::FileSystem::listFolderEntries(folder)) {
        const std::string entryPath = rt::FileSystem::join(folder, entry.name);
        // The listing's type settles plain entries; links and entries of unknown type are resolved
        // and looked at on disk.
        const bool plain = entry.type == DT_DIR || entry.type == DT_REG;
        const std::string resolved = plain ? entryPath : QVFileManagerAdditions::resolvePath(entryPath);
        const bool directory = entry.type == DT_DIR || (!plain && tmIsSearchableDirectory(resolved));
        if (depth <= 2 && directory) {
            if (entry.type != DT_DIR || entry.name[0] != '.')
                scanDirectory(resolved, known, lookingInSystemPath, depth + 1);
            continue;
        }
        if (depth == 0 || directory || !(entry.type == DT_REG ? tmHasTemplateExtension(resolved) : tmIsTemplateFile(resolved)))
            continue;
        // The key is the path as listed, not the resolved one, so it has to stay the path handed
        // to addTemplateFromPath().
        const auto it = _documentDictionary.find(entryPath);
        if (it == _documentDictionary.end()) {
            addTemplateFromPath(entryPath, resolved, lookingInSystemPath, depth == 2);
            continue;
        }
        const std::shared_ptr<TMDocument> document = it->second;
        // A document whose file changed or whose link now points elsewhere is flushed, not
        // replaced, so those holding it keep the same object.
        if (document->resolvedPath() != resolved ||
            QVFileManagerAdditions::modificationDateForFileAtPath(resolved) != document->modifiedDate())
            document->flush();
        known.erase(std::remove(known.begin(), known.end(), document), known.end());
    }
}

// Returns before posting when nothing has gone, so a rescan that loses no document posts nothing
// here. known is a list of its own, so removing from _documents does not disturb the loop.
void TMCollection::removeKnownDocuments(KnownList& known)
{
    if (known.empty())
        return;
    const bool post = !shouldSuppressNotifications();
    auto& center = rt::NotificationCenter::defaultCenter();
    if (post)
        center.post(TMManagerTemplateListWillChangeNotification, this);
    for (const std::shared_ptr<TMDocument>& document : known)
        removeTemplate(document.get());
    if (post)
        center.post(TMManagerTemplateListDidChangeNotification, this);
}

void TMCollection::scan()
{
    // A copy, because the flush() below clears _resolvedPath.
    const std::string folder = resolvedPath();
    if (folder.empty())
        return;
    if (_isTemplateCollection) {
        if (!QVFileManagerAdditions::isDirectory(folder)) {
            flush();
            readModifiedDate();
            return;
        }
        // Starts as all documents; the walks strike what they find, and the rest have vanished.
        // The removal waits until both folders are read, or templates from the user folder would
        // be dropped as missing.
        KnownList known = _documents;
        // New templates found here are marked not deleteable in a system collection; those from
        // the user folder below are marked deleteable.
        scanDirectory(folder, known, _isSystemCollection, 0);
        if (_isSystemCollection) {
            const std::string mirror = userPathFromSystemPath();
            if (mirror != folder)
                scanDirectory(mirror, known, false, 0);
        }
        removeKnownDocuments(known);
    }
    readModifiedDate();
}

// Forgets the cached values and documents but keeps _path, from which resolvedPath() and scan()
// build them again.
void TMCollection::flush()
{
    const bool post = !shouldSuppressNotifications();
    auto& center = rt::NotificationCenter::defaultCenter();
    if (post)
        center.post(TMManagerCollectionWillChangeNotification, this);
    _resolvedPath.clear();
    _title.clear();
    _imagePath.reset();
    _previewPath.reset();
    _documents.clear();
    _documentDictionary.clear();
    _modifiedDate.reset();
    if (post)
        center.post(TMManagerCollectionDidChangeNotification, this);
}

std::shared_ptr<TMTemplate> TMCollection::addTemplateFromPath(const std::string& path, const std::string& resolved,
                                                              bool isSystemTemplate, bool livesInThemeFolder)
{
    auto added = TMTemplate::templateWithPath(path, resolved, this);
    added->setDeleteable(!isSystemTemplate);
    added->setLivesInThemeFolder(livesInThemeFolder);
    added->setType(tmTemplateTypeForCollectionType(_collectionType));
    addDocument(added);
    return added;
}

// Does not look for a duplicate: scanDirectory() and createTemplateWithName() check the dictionary
// beforehand.
void TMCollection::addDocument(const std::shared_ptr<TMDocument>& document)
{
    _documents.push_back(document);
    if (_isTemplateCollection)
        _documentDictionary[document->path()] = document;
}

void TMCollection::removeTemplate(const TMDocument* document)
{
    if (document == nullptr)
        return;
    if (_isTemplateCollection) {
        const auto it = _documentDictionary.find(document->path());
        // Another document may hold this path by now; its entry has to stay.
        if (it != _documentDictionary.end() && it->second.get() == document)
            _documentDictionary.erase(it);
    }
    _documents.erase(std::remove_if(_documents.begin(), _documents.end(),
                                    [&](const std::shared_ptr<TMDocument>& d) { return d.get() == document; }),
                     _documents.end());
}

// Null when the path is already listed. That is judged by the dictionary, not the disk, and both
// notifications go out even during a NotificationSilence.
std::shared_ptr<TMTemplate> TMCollection::createTemplateWithName(const std::string& relativePath)
{
    const std::string path = rt::FileSystem::join(resolvedPath(), relativePath);
    if (_documentDictionary.count(path) != 0)
        return nullptr;
    auto& center = rt::NotificationCenter::defaultCenter();
    center.post(TMManagerTemplateListWillChangeNotification, this);
    auto made = TMTemplate::templateWithPath(path, path, this);
    made->setType(tmTemplateTypeForCollectionType(_collectionType));
    addDocument(made);
    center.post(TMManagerTemplateListDidChangeNotification, this);
    return made;
}

std::shared_ptr<TMDocument> TMCollection::templateForPath(const std::string& path) const
{
    const auto it = _documentDictionary.find(path);
    return it != _documentDictionary.end() ? it->second : nullptr;
}

bool TMCollection::trashTemplate(const std::shared_ptr<TMDocument>& document)
{
    if (!document || !rt::FileSystem::exists(document->path()))
        return false;
    auto& center = rt::NotificationCenter::defaultCenter();
    center.post(TMManagerTemplateListWillChangeNotification, this);
    const bool trashed = document->trash();
    if (trashed)
        removeTemplate(document.get());
    // Observers waiting for the end of the change hear of it either way.
    center.post(TMManagerTemplateListDidChangeNotification, this);
    return trashed;
}

std::string TMCollection::copyTemplateFileIntoCollection(const std::string& file, std::string* error)
{
    return copyTemplateFileIntoFolder(file, resolvedPath(), error);
}

std::string TMCollection::copyTemplateFileIntoFolder(const std::string& file, const std::string& folder,
                                                     std::string* error)
{
    const std::string source = QVFileManagerAdditions::resolvePath(file);
    const std::string name = rt::FileSystem::lastComponent(source);
    const std::string stem = QVFileManagerAdditions::deletingPathExtension(name);
    if (folder.empty() || !QVFileManagerAdditions::isRegularFile(source) || !isValidFilename(stem)) {
        if (error != nullptr)
            *error = file + ": not a template file";
        return {};
    }
    // A free folder name, made without accepting one that exists.
    std::string templateFolder;
    // mkdir tests and claims the name in one step, so a folder made meanwhile by another process
    // is not reused. For the stem "Fade" the tries are "Fade", "Fade 2" and so on up to "Fade
    // 9999"; an error other than an existing name ends the search at once.
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate =
            rt::FileSystem::join(folder, n == 1 ? stem : stem + " " + std::to_string(n));
        if (::mkdir(candidate.c_str(), 0755) == 0) {
            templateFolder = candidate;
            break;
        }
        if (errno != EEXIST) {
            if (error != nullptr)
                *error = candidate + ": " + std::strerror(errno);
            return {};
        }
    }
    if (templateFolder.empty()) {
        if (error != nullptr)
            *error = folder + ": no free name for " + stem;
        return {};
    }
    // Only the folder takes the number: the second copy is "Fade 2/Fade.plxt".
    const std::string target = rt::FileSystem::join(templateFolder, name);
    if (!QVFileManagerAdditions::copyFile(source, target, false, error)) {
        ::rmdir(templateFolder.c_str());
        return {};
    }
    return target;
}

bool TMCollection::renameTemplate(const std::shared_ptr<TMDocument>& document, const std::string& name)
{
    if (!document)
        return false;
    // The entry must go before renameTo(), while path() still gives the old key; afterwards the
    // document is entered under its new path.
    const auto it = _documentDictionary.find(document->path());
    if (it != _documentDictionary.end() && it->second == document)
        _documentDictionary.erase(it);
    document->renameTo(name);
    if (_isTemplateCollection)
        _documentDictionary[document->path()] = document;
    return true;
}

bool TMCollection::renameTo(const std::string& name)
{
    if (!isValidFilename(name))
        return false;
    const std::string folder = rt::FileSystem::parentFolder(_path);
    if (!QVFileManagerAdditions::isWritableDirectory(folder))
        return false;
    // Holds back the notifications flush() would post, since this method posts its own.
    NotificationSilence silence;
    auto& center = rt::NotificationCenter::defaultCenter();
    center.post(TMManagerCollectionWillChangeNotification, this);
    // Drops the documents first, as their paths lie under the old folder name; the next scan()
    // lists them anew.
    flush();
    const std::string target = rt::FileSystem::join(folder, name);
    std::string error;
    if (!QVFileManagerAdditions::moveWithoutReplacing(_path, target, &error)) {
        rt::Log::error("error:" + error);
        return false;
    }
    _path = target;
    _resolvedPath = QVFileManagerAdditions::resolvePath(target);
    center.post(TMManagerCollectionDidChangeNotification, this);
    return true;
}

bool TMCollection::trash()
{
    std::string reason;
    if (QVFileManagerAdditions::trashFileAtPath(_path, &reason))
        return true;
    rt::Log::error("error:" + reason);
    return false;
}

// Compares bytes, so capitals sort before small letters: "Zoom" comes before "basics", while
// caseInsensitiveCompare() puts "basics" first.
int TMCollection::compare(const TMCollection& other) const { return title().compare(other.title()); }

int TMCollection::caseInsensitiveCompare(const TMCollection& other) const
{
    std::string a = title();
    std::string b = other.title();
    auto lower = [](std::string& s) {
        for (char& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    };
    lower(a);
    lower(b);
    return a.compare(b);
}

// The duplicate shares the parent and the cached values but is given no documents; its own scan()
// finds them. title() is called so that the name is worked out before it is copied.
std::shared_ptr<TMCollection> TMCollection::copy()
{
    auto duplicate = std::make_shared<TMCollection>(_path, _resolvedPath, _parent);
    duplicate->_title = title();
    duplicate->_imagePath = _imagePath;
    duplicate->_modifiedDate = _modifiedDate;
    duplicate->_previewPath = _previewPath;
    duplicate->_collectionType = _collectionType;
    duplicate->_isTemplateCollection = _isTemplateCollection;
    duplicate->_isSystemCollection = _isSystemCollection;
    return duplicate;
}

std::string TMCollection::archive()
{
    TMArchive out;
    out.setString("resolvedPath", resolvedPath());
    out.setNumber("collectionType", _collectionType);
    out.setBool("isSystemCollection", _isSystemCollection);
    return out.text();
}

std::shared_ptr<TMCollection> TMCollection::unarchive(std::string_view data)
{
    TMArchive in;
    if (!in.read(data))
        return nullptr;
    // The path stays empty and there is no parent, so manager() gives null and only the resolved
    // path locates the folder. Missing keys read as an empty path, type 0 and false.
    auto collection = std::make_shared<TMCollection>(std::string(), in.string("resolvedPath"), nullptr);
    // integer() has clamped the value to 32 bits, so the cast loses nothing.
    collection->_collectionType = std::int32_t(in.integer("collectionType"));
    collection->_isSystemCollection = in.boolean("isSystemCollection");
    return collection;
}
