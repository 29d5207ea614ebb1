/*
 * Reads the preset files of one kind from several folders into two lists and carries out changes
 * to them. Loading collects files folder by folder, lets the derived class build a preset from
 * each and sorts at the end; the visible list holds some of the very objects in the full list.
 * Changes go to disk first, and the lists or the preset follow once the file operation has worked.
 * New, copied and renamed files land in the user folder. The default preset is a path kept in the
 * user defaults and looked up again on each call.
 */
#include <Talvex/UI/state/QVPresetManager.h>

#include <Talvex/UI/state/detail/QVPresetText.h>

#include <runtime/Bundle.h>
#include <runtime/FileSystem.h>
#include <runtime/Locations.h>
#include <runtime/UserDefaults.h>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Used both for the folders searched and for the user folder, so that presets written by one run
// are found by the next load.
constexpr const char* kPresetsFolderName = "Presets";

/// Something exists at path, links included (a dangling link counts).
bool presetPathOccupied(const std::string& path)
{
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

// A path without a slash comes back whole; one that ends in a slash gives an empty string.
std::string presetLastComponent(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The file name's extension (after its last dot), or empty.
std::string presetExtensionOf(const std::string& fileName)
{
    const std::size_t dot = fileName.rfind('.');
    // A dot in first place belongs to a hidden file's name: ".preset" has no extension, while
    // "a.b.preset" gives "preset".
    return dot == std::string::npos || dot == 0 ? std::string() : fileName.substr(dot + 1);
}

// Takes a bare file name or a whole path and keeps the folder part.
std::string presetWithoutExtension(const std::string& fileName)
{
    const std::size_t slash = fileName.rfind('/');
    const std::size_t dot = fileName.rfind('.');
    // The dot must lie at least two places after the last slash, so that dots in folder names and
    // the leading dot of a hidden file do not count. In "/x/a.preset" the slash is at 2 and the
    // dot at 4, which gives "/x/a"; in "/x/.preset" the dot is at 3, below 4, and the path stays
    // whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash + 2) || dot == 0)
        return fileName;
    return fileName.substr(0, dot);
}

// Callers pass errno by value, before another system call can change it.
std::string presetErrorText(int error)
{
    return std::strerror(error);
}

/// Copies the regular file from to the new file to (which must not exist),
/// with mode. Whether it worked; errno-style reason in error otherwise.
bool copyPresetFile(const std::string& from, const std::string& to, mode_t mode, std::string& error)
{
    // The whole file goes through memory. Only its bytes and the given mode are handed on, not its
    // owner or times.
    std::string content;
    const rt::FileSystem::Result read = rt::FileSystem::readFile(from, content);
    if (!read) {
        error = read.reason;
        return false;
    }
    const rt::FileSystem::Result written = rt::FileSystem::writeFileAtomically(to, content, mode);
    if (!written) {
        error = written.reason;
        return false;
    }
    return true;
}

} // namespace

// Does not load anything: loading calls makePresetFromFile, which is pure virtual and not yet
// available while this base part is being built. The defaults store is held by plain pointer and
// never deleted here, so it must outlive the manager.
QVPresetManager::QVPresetManager(std::string folderName, std::string extension, rt::UserDefaults* defaults)
    : _folderName(std::move(folderName)),
      _extension(std::move(extension)),
      _defaults(defaults ? defaults : &rt::UserDefaults::standard())
{
    // Room set aside in advance, not a limit; the lists grow beyond it.
    _visiblePresets.reserve(32);
    _allPresets.reserve(32);
}

QVPresetManager::~QVPresetManager() = default;

// --- Loading -------------------------------------------------------------------------------------

void QVPresetManager::loadPresets()
{
    // A repeated load starts empty and builds new preset objects. The built-in path is cleared
    // too, since it is set again only if a language folder gives presets.
    _visiblePresets.clear();
    _allPresets.clear();
    _locPresetPath.clear();

    std::vector<std::string> roots;
    // The user's folder comes first. The sort is stable, so presets that compare equal keep this
    // order.
    roots.push_back(rt::Locations::applicationSupportFolder());
    for (const std::string& dir : rt::Locations::dataDirs())
        roots.push_back(rt::FileSystem::join(dir, rt::Locations::kApplicationFolder));
    if (std::string content = rt::Locations::sharedContentFolder(); !content.empty())
        roots.push_back(content);

    std::vector<std::string> seen;
    for (const std::string& root : roots) {
        const std::string folder = rt::FileSystem::join(rt::FileSystem::join(root, kPresetsFolderName), _folderName);
        // A folder reached twice (the data home also listed among the data
        // dirs, a link) would list its presets twice.
        const std::string resolved = rt::FileSystem::resolvePath(folder);
        if (resolved.empty() || std::find(seen.begin(), seen.end(), resolved) != seen.end())
            continue;
        seen.push_back(resolved);
        // Presets from these folders may lack a tag of their own, so they are loaded as tagged;
        // the built-in ones below keep what their file says.
        loadFolder(folder, true);
    }

    const std::string resources = QVBasePreset::applicationResourceFolder();
    const std::shared_ptr<rt::Bundle> bundle = rt::Bundle::mainBundle();
    if (!resources.empty() && bundle) {
        // Stops at the first language with a loaded preset, so the same built-in presets are not
        // listed once per language. A folder that is absent or gives nothing counts 0 and the next
        // language is tried.
        for (const std::string& language : bundle->languages()) {
            const std::string folder = resources + "/" + language + ".lproj/" + kPresetsFolderName + "/" + _folderName;
            if (loadFolder(folder, false) > 0) {
                _locPresetPath = folder;
                break;
            }
        }
    }
    sort();
}

int QVPresetManager::loadFolder(const std::string& folder, bool tagged)
{
    std::error_code error;
    std::vector<std::string> files;
    // A folder that cannot be opened sets error and ends the loop at once, so a missing folder
    // simply loads nothing. An error midway keeps the files found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The comparison is case-sensitive and _extension carries no dot.
        if (presetExtensionOf(name) != _extension)
            continue;
        const std::string path = it->path().string();
        std::error_code kindError;
        if (!fs::is_regular_file(it->path(), kindError) || ::access(path.c_str(), R_OK) != 0)
            continue;
        files.push_back(path);
    }
    // The folder's order is the file system's: make loading repeatable.
    std::sort(files.begin(), files.end());
    int loaded = 0;
    for (const std::string& path : files) {
        QVPresetRef preset = makePresetFromFile(path);
        // A file the derived class cannot turn into a preset is skipped and does not add to the
        // count.
        if (!preset)
            continue;
        // Without this, several untagged presets would share the default tag and a search by tag
        // could reach only the first.
        if (tagged && preset->tag() == QVBasePreset::defaultTag())
            preset->setTag(QVBasePreset::generateTag());
        add(preset, !preset->isHidden());
        ++loaded;
    }
    return loaded;
}

// Appends without sorting; callers sort once their additions are complete.
void QVPresetManager::add(const QVPresetRef& preset, bool visible)
{
    _allPresets.push_back(preset);
    if (visible)
        _visiblePresets.push_back(preset);
}

void QVPresetManager::sort()
{
    // True only when a is strictly less than b, as the standard sort requires; equal presets must
    // give false.
    const auto before = [](const QVPresetRef& a, const QVPresetRef& b) { return a->compare(*b) < 0; };
    std::stable_sort(_allPresets.begin(), _allPresets.end(), before);
    std::stable_sort(_visiblePresets.begin(), _visiblePresets.end(), before);
}

// --- Look-ups ------------------------------------------------------------------------------------

unsigned QVPresetManager::numPresetsIncludeHidden(bool includeHidden) const
{
    return unsigned(includeHidden ? _allPresets.size() : _visiblePresets.size());
}

QVPresetRef QVPresetManager::presetAtIndex(int index) const
{
    if (index < 0 || std::size_t(index) >= _visiblePresets.size())
        return nullptr;
    return _visiblePresets[std::size_t(index)];
}

QVPresetRef QVPresetManager::presetAtIndex(int index, bool includeHidden) const
{
    if (!includeHidden)
        return presetAtIndex(index);
    if (index < 0 || std::size_t(index) >= _allPresets.size())
        return nullptr;
    return _allPresets[std::size_t(index)];
}

int QVPresetManager::indexOfPreset(const QVBasePreset* preset) const
{
    // Compares addresses, so another preset object read from the same file is not found.
    for (std::size_t i = 0; i < _visiblePresets.size(); ++i)
        if (_visiblePresets[i].get() == preset)
            return int(i);
    return -1;
}

QVPresetRef QVPresetManager::presetWithTag(const std::string& tag) const
{
    // An unknown tag gives -1, which presetAtIndex turns into null.
    return presetAtIndex(indexOfPresetWithTag(tag));
}

int QVPresetManager::indexOfPresetWithTag(const std::string& tag) const
{
    for (std::size_t i = 0; i < _visiblePresets.size(); ++i)
        if (_visiblePresets[i]->tag() == tag)
            return int(i);
    return -1;
}

std::string QVPresetManager::userPresetPath() const
{
    return rt::FileSystem::join(rt::Locations::applicationSupportFolder(kPresetsFolderName), _folderName);
}

std::string QVPresetManager::trimmedName(const std::string& name)
{
    return qvpreset::trimmed(name);
}

bool QVPresetManager::isAcceptableName(const std::string& trimmedName)
{
    return qvpreset::isAcceptableName(trimmedName);
}

// --- File names ----------------------------------------------------------------------------------

bool QVPresetManager::ensurePathExists(const std::string& folder)
{
    if (folder.empty())
        return false;
    if (rt::FileSystem::isDirectory(folder))
        return true;
    // Walk up to the nearest existing ancestor, remembering the missing levels.
    std::vector<std::string> missing;
    // For "/a/b/c" with only "/a" present, missing becomes "c", "b" and path ends at "/a". A
    // relative path with no existing part ends empty and is refused below.
    fs::path path = fs::path(folder).lexically_normal();
    while (!path.empty() && !presetPathOccupied(path.string())) {
        missing.push_back(path.filename().string());
        const fs::path parent = path.parent_path();
        if (parent == path)
            break;
        path = parent;
    }
    struct stat ancestor{};
    // The walk stops at a dangling link because it counts as occupied; stat follows the link,
    // fails, and nothing is created.
    if (path.empty() || ::stat(path.c_str(), &ancestor) != 0 || !S_ISDIR(ancestor.st_mode))
        return false;
    const mode_t mode = ancestor.st_mode & 07777;
    std::string current = rt::FileSystem::resolvePath(path.string());
    if (current.empty())
        return false;
    // Runs backwards, since the deepest level was remembered first and a parent must exist before
    // its child.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        current = rt::FileSystem::join(current, *it);
        // EEXIST is accepted because something else may have made the level in the meantime; the
        // final check confirms that the result is a folder.
        if (::mkdir(current.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        ::chmod(current.c_str(), mode); // the umask may have taken bits away
    }
    return rt::FileSystem::isDirectory(folder);
}

std::string QVPresetManager::makeUniqueFileName(const std::string& fileName, const std::string& folder) const
{
    const std::string path = rt::FileSystem::join(folder, fileName);
    if (!presetPathOccupied(path))
        return path;
    // The base holds the folder as well, so each candidate is already a full path and is not
    // joined again.
    const std::string base = presetWithoutExtension(path);
    const std::string extension = presetExtensionOf(fileName);
    for (unsigned long n = 1;; ++n) {
        std::string candidate =
            qvpreset::localizedFormat("Preset File Enumeration Format", {base, std::to_string(n)});
        if (!extension.empty())
            candidate += "." + extension;
        if (!presetPathOccupied(candidate))
            return candidate;
    }
}

std::string QVPresetManager::makeDuplicateFileName(const std::string& fileName, const std::string& folder) const
{
    std::string stem = presetWithoutExtension(fileName);
    const std::string suffix = QVLocalizedString("Preset File Copy Suffix").toUTF8();
    // Copying a copy does not pile up suffixes; makeUniqueFileName then numbers the name if it is
    // taken.
    if (stem.find(suffix) == std::string::npos)
        stem += suffix;
    const std::string extension = presetExtensionOf(fileName);
    return makeUniqueFileName(extension.empty() ? stem : stem + "." + extension, folder);
}

// --- Changes -------------------------------------------------------------------------------------

QVPresetRef QVPresetManager::createPreset()
{
    const std::string folder = userPresetPath();
    if (!ensurePathExists(folder))
        return nullptr;
    const std::string fileName = QVLocalizedString("Preset New Preset Name").toUTF8() + "." + _extension;
    const std::string path = makeUniqueFileName(fileName, folder);
    // The name is taken from the path finally chosen, so a numbered file gives a preset with the
    // same numbered name.
    QVPresetRef preset = makePreset(path, presetWithoutExtension(presetLastComponent(path)), QVBasePreset::generateTag());
    if (!preset || !preset->save())
        return nullptr;
    add(preset, !preset->isHidden());
    sort();
    return preset;
}

QVPresetRef QVPresetManager::duplicatePresetAtIndex(int index)
{
    const QVPresetRef source = presetAtIndex(index);
    if (!source)
        return nullptr;
    const std::string folder = userPresetPath();
    if (!ensurePathExists(folder))
        return nullptr;
    // The extension is added before the call because makeDuplicateFileName cuts at the last dot: a
    // preset named "A.B" would otherwise lose its ".B".
    const std::string destination = makeDuplicateFileName(source->name() + "." + _extension, folder);
    struct stat info{};
    // Adds the owner's write bit so that a copy of a read-only preset can be saved: 0444 becomes
    // 0644.
    const mode_t mode = ::stat(source->path().c_str(), &info) == 0 ? ((info.st_mode & 07777) | 0200) : 0644;
    std::string error;
    if (!copyPresetFile(source->path(), destination, mode, error))
        return nullptr;
    QVPresetRef copy = makePresetFromFile(destination);
    if (!copy)
        return nullptr;
    // The copied file still holds the source's tag, and look-ups by tag return the first match, so
    // the copy needs its own.
    copy->setTag(QVBasePreset::generateTag());
    copy->setDisplayName(presetWithoutExtension(presetLastComponent(destination)));
    copy->setIsRegionalDefault(false);
    copy->save();
    add(copy, !source->isHidden());
    sort();
    return copy;
}

bool QVPresetManager::rename(const QVPresetRef& preset, const std::string& newName, std::string* errorString)
{
    if (!preset)
        return false;
    const std::string name = qvpreset::trimmed(newName);
    // Must come before the check for taken names, where the preset's own file would count as a
    // clash.
    if (name == preset->name())
        return true;
    // An empty name would make the hidden file ".preset"; "/" would leave the
    // folder; control characters make names nobody can type or see.
    if (!qvpreset::isAcceptableName(name)) {
        if (errorString)
            *errorString = qvpreset::localizedFormat("Preset Naming Invalid Name Information", {name});
        return false;
    }
    const std::string fileName = name + "." + _extension;
    const std::string folder = userPresetPath();
    const std::string target = rt::FileSystem::join(folder, fileName);
    // Needed because rename(2) silently replaces an existing target. The built-in folder is
    // checked as well, so that a user preset does not take a built-in file's name.
    if (presetPathOccupied(target) ||
        (!_locPresetPath.empty() && presetPathOccupied(rt::FileSystem::join(_locPresetPath, fileName)))) {
        if (errorString)
            *errorString = qvpreset::localizedFormat("Preset Naming Duplicate Name Information", {fileName});
        return false;
    }
    if (!ensurePathExists(folder)) {
        if (errorString)
            *errorString = folder + ": the folder cannot be created";
        return false;
    }

    // A built-in preset belongs to the application: it is copied out, never
    // taken away from the installation.
    const bool builtIn = !_locPresetPath.empty() && !preset->isUserCreated();
    bool moved = false;
    // Its answer is always false, so in the "||" expressions below it only records the reason and
    // leaves moved false.
    QVPresetRenameHandler handler;
    std::string error;
    struct stat info{};
    // Only the copying branches use this; a plain rename keeps the file's own mode.
    const mode_t mode = ::stat(preset->path().c_str(), &info) == 0 ? ((info.st_mode & 07777) | 0200) : 0644;
    if (builtIn) {
        moved = copyPresetFile(preset->path(), target, mode, error) || handler.shouldProceedAfterError(error);
    } else if (::rename(preset->path().c_str(), target.c_str()) == 0) {
        moved = true;
    } else if (errno == EXDEV) {
        // Another file system: copy, then remove the original.
        moved = copyPresetFile(preset->path(), target, mode, error) || handler.shouldProceedAfterError(error);
        // If the original cannot be removed, the new copy is deleted again, so the preset remains
        // at its old path only.
        if (moved && ::unlink(preset->path().c_str()) != 0) {
            moved = handler.shouldProceedAfterError(presetErrorText(errno));
            ::unlink(target.c_str());
        }
    } else {
        handler.shouldProceedAfterError(presetErrorText(errno));
    }
    if (!moved) {
        if (errorString)
            *errorString = handler.renameError;
        return false;
    }
    // Changed only now, so a failed move leaves the preset with its old name and path.
    preset->setName(name);
    preset->setDisplayName(name);
    preset->setPath(target);
    preset->save();
    sort();
    return true;
}

bool QVPresetManager::deletePresetAtIndex(int index)
{
    const QVPresetRef preset = presetAtIndex(index);
    if (!preset || !preset->isWritable())
        return false;
    // The file goes first: if that fails, both lists still match the disk.
    if (::unlink(preset->path().c_str()) != 0)
        return false;
    _visiblePresets.erase(std::remove(_visiblePresets.begin(), _visiblePresets.end(), preset), _visiblePresets.end());
    _allPresets.erase(std::remove(_allPresets.begin(), _allPresets.end(), preset), _allPresets.end());
    return true;
}

// --- Default preset ------------------------------------------------------------------------------

int QVPresetManager::indexOfDefaultPreset() const
{
    const std::optional<std::string> path = defaults().stringForKey(defaultPresetKey());
    if (!path)
        return -1;
    // Compares path strings exactly. A stored path that no visible preset has, such as that of a
    // deleted or hidden one, gives -1, the same as no stored path.
    for (std::size_t i = 0; i < _visiblePresets.size(); ++i)
        if (_visiblePresets[i]->path() == *path)
            return int(i);
    return -1;
}

QVPresetRef QVPresetManager::defaultPreset() const
{
    return presetAtIndex(indexOfDefaultPreset());
}

void QVPresetManager::setIndexOfDefaultPreset(int index)
{
    if (const QVPresetRef preset = presetAtIndex(index))
        defaults().setString(defaultPresetKey(), preset->path());
    else
        defaults().removeObject(defaultPresetKey());
    defaults().synchronize();
}

std::string QVPresetManager::tagOfDefaultPreset() const
{
    const QVPresetRef preset = defaultPreset();
    return preset ? preset->tag() : QVBasePreset::defaultTag();
}

std::string QVPresetManager::tagOfRegionalDefaultPreset() const
{
    // The list is sorted, so among several marked presets the first in compare order wins.
    for (const QVPresetRef& preset : _visiblePresets)
        if (preset->isRegionalDefault())
            return preset->tag();
    return QVBasePreset::defaultTag();
}

bool QVPresetManager::alwaysUseDefaultPreset() const
{
    return defaults().boolForKey(alwaysUseDefaultPresetKey());
}

void QVPresetManager::setAlwaysUseDefaultPreset(bool always)
{
    defaults().setBool(alwaysUseDefaultPresetKey(), always);
    defaults().synchronize();
}
