/*
 * Mirrors the disk as library entries: mounted volumes, folders, files, numbered frames joined
 * into one entry, and library object files whose type is read from their XML. Folders are read
 * lazily: kContentsUnread marks one whose children are not known yet, counting the children starts
 * the scan, and the scan clears the mark, so reading again means setting the mark first. The scan
 * asks the owner whether library roots apply, whether frames are joined and how to sort, so the
 * owner should be set before the first count.
 */
#include <Talvex/Library/QVFileSystemLibEntry.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/XMLtoFactoryIDs.h>
#include <Talvex/Library/QVLibraryText.h>

#include <footloom/FLMediaManager.h>
#include <footloom/FLReader.h>
#include <footloom/FLSequence.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWXMLReadStream.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <runtime/FileSystem.h>
#include <runtime/Json.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A function-local static is built at first use, and returning a reference lets setMountInfoPath
// replace the file that later volume listings read.
std::string& mountInfoPath()
{
    static std::string path = "/proc/self/mountinfo";
    return path;
}

// Seconds since the epoch with the fraction kept. Near 1.7e9 a double resolves about a quarter of
// a microsecond, so changes closer together than that may compare equal.
double modificationTime(const struct stat& st) { return st.st_mtim.tv_sec + st.st_mtim.tv_nsec / 1e9; }

// Folders the system shows as one file.
bool isPackageExtension(const std::string& extension)
{
    static const char* const kPackages[] = {"app", "bundle", "framework", "plugin", "qvb", "plxbundle"};
    for (const char* known : kPackages)
        if (QVLibraryText::equalsIgnoringCase(extension, known))
            return true;
    return false;
}

bool isTextExtension(const std::string& extension)
{
    return QVLibraryText::equalsIgnoringCase(extension, "txt") || QVLibraryText::equalsIgnoringCase(extension, "rtf");
}

// Octal escapes of mountinfo fields ("\040" for a blank).
std::string unescapeMountField(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape is a backslash with three digits after it; a backslash too near the end is
        // copied as it stands. For "\040" the sum is 0 * 64 + 4 * 8 + 0 = 32, a blank, and i then
        // skips the three digits.
        if (field[i] == '\\' && i + 3 < field.size() + 0 && std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Strictly below the folder: the folder itself does not count, and an empty folder name holds
// nothing, so an unset home directory matches no mount point.
bool underFolder(const std::string& folder, const std::string& path)
{
    return !folder.empty() && path != folder && rt::FileSystem::isInside(folder, path);
}

} // namespace

// --- Creation ------------------------------------------------------------------------

QVFileSystemLibEntry::QVFileSystemLibEntry(QVLibraryEntry* parent, const std::string& name, std::uint32_t typeFlags)
    : QVLibraryEntry(parent, std::string())
{
    // The base class gets an empty name and the real one is set here, because setName also sets
    // the display name of library object files.
    QVFileSystemLibEntry::setName(name);
    setFlags(typeFlags);
    // Folders and volumes start unread and are not leaves, so they can be shown as openable before
    // anything is read from disk.
    if (typeFlags & (kFolder | kVolume)) {
        setFlags(kContentsUnread);
        clearFlags(kLeaf);
    }
    // The two favorites folders are recognised by their exact name on disk and shown under a
    // localized one. This comes after setName so that the localized text is the one that stays.
    if (name == "Favorites.localized") {
        _displayName = QVLocalizedString("Library Favorites Folder").toUTF8();
        setFlags(kPrefersAlias);
    } else if (name == "Favorites Menu.localized") {
        _displayName = QVLocalizedString("Library Favorites Menu Folder").toUTF8();
        setFlags(kPrefersAlias);
    }
}

// Copies the base fields and then each media fact by hand. A media field added to the class has to
// be added here as well, or copies silently lose it.
void QVFileSystemLibEntry::copyFileFieldsTo(QVFileSystemLibEntry& to) const
{
    copyFieldsTo(to);
    to._width = _width;
    to._height = _height;
    to._frameRate = _frameRate;
    to._frames = _frames;
    to._depthName = _depthName;
    to._codecName = _codecName;
    to._pixelAspectRatio = _pixelAspectRatio;
    to._audioCodecName = _audioCodecName;
    to._audioTracks = _audioTracks;
    to._audioChannels = _audioChannels;
    to._audioSamples = _audioSamples;
    to._audioSampleRate = _audioSampleRate;
    to._audioBytesPerSample = _audioBytesPerSample;
}

QVLibraryEntry::Ref QVFileSystemLibEntry::copy() const
{
    auto made = std::make_shared<QVFileSystemLibEntry>(nullptr, std::string(), 0);
    copyFileFieldsTo(*made);
    return made;
}

// A name whose extension marks a library object file becomes the display name too; any other name
// leaves the display name alone.
void QVFileSystemLibEntry::setName(const std::string& name)
{
    const std::string extension = QVLibraryText::pathExtension(name);
    if (!extension.empty() && isPathExtensionXML(extension))
        setDisplayName(name);
    _name = name;
}

QVFileSystemLibEntry::Ref QVFileSystemLibEntry::buildTreeForPath(const std::string& path, const std::string& rootName,
                                                                 std::uint32_t flags, QVLibraryOwner* owner)
{
    auto root = std::make_shared<QVFileSystemLibEntry>(nullptr, path, flags | kFolder);
    // Set directly after construction, because the entry's own name is the whole path.
    root->_displayName = rootName;
    root->setOwner(owner);
    // Called for its effect: counting the children of an unread folder runs the scan. The owner is
    // set before, since the scan consults it.
    root->numberOfDescendants();
    return root;
}

void QVFileSystemLibEntry::setMountInfoPath(const std::string& path) { mountInfoPath() = path; }

// Turns the text of a mount table into the volumes worth showing, in table order and each mount
// point once. Taking the text and the home folder as arguments keeps it independent of the running
// system. For example, "36 35 98:0 / /mnt/My\040Disk rw - ext4 /dev/sdb1 rw" gives the path
// "/mnt/My Disk", the name "My Disk" and local true.
std::vector<QVFileSystemLibEntry::Volume> QVFileSystemLibEntry::volumesFromMountInfo(const std::string& text,
                                                                                     const std::string& home)
{
    static const std::set<std::string> kPseudo = {
        "proc",      "sysfs",   "cgroup",  "cgroup2", "devpts", "tmpfs",    "overlay",  "squashfs", "devtmpfs",
        "mqueue",    "debugfs", "tracefs", "securityfs", "pstore", "bpf",   "autofs",   "hugetlbfs", "configfs",
        "fusectl",   "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs", "ramfs", "selinuxfs"};
    static const std::set<std::string> kNetwork = {"nfs",  "nfs4",       "cifs",       "smb3",      "smbfs",
                                                   "afs",  "9p",         "fuse.sshfs", "fuse.rclone", "ncpfs",
                                                   "davfs", "fuse.davfs2", "ceph",      "glusterfs", "fuse.glusterfs"};
    std::vector<Volume> out;
    std::set<std::string> seen;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        std::istringstream fields(line);
        std::vector<std::string> parts;
        std::string part;
        while (fields >> part)
            parts.push_back(part);
        // The number of optional fields before the "-" varies, so the file system type is found
        // relative to the dash and not by a fixed index.
        const auto dash = std::find(parts.begin(), parts.end(), "-");
        if (parts.size() < 5 || dash == parts.end() || dash + 1 == parts.end())
            continue;
        // Unescaped only after the line was split at blanks; the other way round, a mount point
        // with a blank in it would fall into two fields.
        const std::string mountPoint = unescapeMountField(parts[4]);
        const std::string type = *(dash + 1);
        if (kPseudo.count(type) || seen.count(mountPoint))
            continue;
        // Only the root and mounts strictly below the usual places for removable and manual
        // mounts, or below the home folder, are shown. Other system mounts such as "/boot" stay
        // out.
        const bool listed = mountPoint == "/" || underFolder("/media", mountPoint) || underFolder("/mnt", mountPoint) ||
                            underFolder("/run/media", mountPoint) || underFolder(home, mountPoint);
        if (!listed)
            continue;
        seen.insert(mountPoint);
        Volume volume;
        volume.path = mountPoint;
        volume.name = mountPoint == "/" ? QVLocalizedString("Filebrowser Computer").toUTF8()
                                        : rt::FileSystem::lastComponent(mountPoint);
        // The prefix test also covers nfs types that the set does not list.
        volume.local = !kNetwork.count(type) && type.rfind("nfs", 0) != 0;
        out.push_back(volume);
    }
    return out;
}

namespace {
std::vector<QVFileSystemLibEntry::Volume> mountedVolumes()
{
    std::string text;
    // A mount table that cannot be opened leaves the text empty, which yields no volumes rather
    // than an error.
    std::ifstream in(mountInfoPath());
    std::stringstream buffer;
    buffer << in.rdbuf();
    // The mount table holds real paths, so a home folder reached through a link has to be resolved
    // before it can be compared with them.
    std::string home = rt::FileSystem::resolvePath(std::getenv("HOME") ? std::getenv("HOME") : "");
    return QVFileSystemLibEntry::volumesFromMountInfo(buffer.str(), home);
}

QVFileSystemLibEntry::Ref makeVolume(QVLibraryEntry* parent, const QVFileSystemLibEntry::Volume& volume)
{
    auto child = std::make_shared<QVFileSystemLibEntry>(parent, volume.path,
                                                        QVLibraryEntry::kVolume | QVLibraryEntry::kMountedVolume);
    child->setDisplayName(volume.name);
    struct stat st {};
    if (::stat(volume.path.c_str(), &st) == 0)
        child->setModifiedDate(modificationTime(st));
    // For a volume the size field holds no bytes but a mark: 1 for a local one, 0 for a network
    // one. validateTree refreshes it the same way.
    child->setFileSize(volume.local ? 1 : 0);
    return child;
}
} // namespace

QVFileSystemLibEntry::Ref QVFileSystemLibEntry::buildTree()
{
    auto computer = std::make_shared<QVFileSystemLibEntry>(nullptr, std::string(), kVolume);
    computer->_displayName = QVLocalizedString("Filebrowser Computer").toUTF8();
    // The constructor marked this entry unread because it is a volume. Its children come from the
    // mount table and it has no path, so the mark is cleared to keep a count from scanning a
    // folder.
    computer->clearFlags(kContentsUnread);
    for (const auto& volume : mountedVolumes())
        computer->addDescendant(makeVolume(computer.get(), volume));
    return computer;
}

// Brings an existing computer entry in line with the current mounts. Volumes still mounted keep
// their entry, and with it the children already read; new mounts are added and vanished ones
// removed. Volumes are matched by path, not by display name.
void QVFileSystemLibEntry::validateTree(QVFileSystemLibEntry& computer)
{
    std::vector<QVLibraryEntry*> working;
    // Starts with every present child; each one found in the mount table is struck out, so what is
    // left over at the end is no longer mounted. Volumes added below never enter this list.
    for (const auto& child : computer.getDescendants())
        working.push_back(child.get());
    for (const auto& volume : mountedVolumes()) {
        QVLibraryEntry* found = nullptr;
        for (const auto& child : computer.getDescendants())
            if (child->getName() == volume.path)
                found = child.get();
        if (found) {
            working.erase(std::remove(working.begin(), working.end(), found), working.end());
            found->setFileSize(volume.local ? 1 : 0);
        } else {
            computer.addDescendant(makeVolume(&computer, volume));
        }
    }
    // Only volumes are dropped, so a child of another kind survives although no mount matches it.
    for (QVLibraryEntry* gone : working)
        if (gone->getFlags() & kVolume)
            computer.removeDescendant(gone);
}

// --- Queries and children ------------------------------------------------------------

bool QVFileSystemLibEntry::isReadOnly() const
{
    // An entry found only in the application bundle is read-only. One that carries the user-folder
    // bit as well is not, so both bits are masked and compared with the bundle bit alone.
    return QVLibraryEntry::isReadOnly() || (_flags & (kInAppBundle | kInUserDir)) == kInAppBundle;
}

bool QVFileSystemLibEntry::hasDescendants()
{
    if (!_parent)
        return true;
    if (isBundle())
        return false;
    // Answers without touching the disk, so an unread folder claims children and may turn out to
    // be empty once it is read.
    if (_flags & kContentsUnread)
        return isFolderOrVolume();
    return QVLibraryEntry::hasDescendants();
}

bool QVFileSystemLibEntry::hasDescendants(const QVLibraryEntryFilter* filter)
{
    if (!_parent)
        return true;
    if (isBundle())
        return false;
    if (_flags & kContentsUnread) {
        if (isVolume())
            return true;
        // Children of an unread folder cannot be matched against a name yet, so the folder's own
        // match decides. Without a name to search for it counts as having children.
        if (filter && !filter->getName().empty())
            return filter->isAllowed(*this);
        return true;
    }
    return QVLibraryEntry::hasDescendants(filter);
}

// Counting is what triggers the lazy read. Once the mark is cleared, further counts work on the
// children in memory.
std::size_t QVFileSystemLibEntry::numberOfDescendants()
{
    if ((_flags & kContentsUnread) && !isBundle())
        readDirectoryContents(0);
    return QVLibraryEntry::numberOfDescendants();
}

std::size_t QVFileSystemLibEntry::numberOfDescendants(const QVLibraryEntryFilter* filter)
{
    if ((_flags & kContentsUnread) && !isBundle())
        readDirectoryContents(0);
    return QVLibraryEntry::numberOfDescendants(filter);
}

void QVFileSystemLibEntry::setGetDescendants(bool unread)
{
    // True marks the folder for reading at the next count; false makes the present children count
    // as complete.
    unread ? setFlags(kContentsUnread) : clearFlags(kContentsUnread);
}

void QVFileSystemLibEntry::reReadDirectoryContents()
{
    QVLibraryEntry::reReadDirectoryContents();
    // The scan returns at once unless the folder is marked, so the mark has to be set before each
    // pass.
    setFlags(kContentsUnread);
    readDirectoryContents(0);
    // A folder of the user's library can exist under the older user root too. The second pass
    // reads that one into the same list of children; a subfolder present in both stays one entry.
    if (_flags & (kInUserDir | kInOlderUserDir)) {
        setFlags(kContentsUnread);
        readDirectoryContents(kInOlderUserDir);
    }
}

// Unlike reReadDirectoryContents this only marks the folder; the disk is read at the next count.
void QVFileSystemLibEntry::reReadSubDirectoryContents()
{
    QVLibraryEntry::reReadDirectoryContents();
    setFlags(kContentsUnread);
}

void QVFileSystemLibEntry::forceReadOfContents(std::uint32_t rootOverride)
{
    if (_flags & kContentsUnread)
        readDirectoryContents(rootOverride);
    // The children are walked from a copy taken after this folder was read, so those just found
    // are included and the shared pointers keep them alive during the walk.
    const auto children = _descendants; // the walk may not change the list, but stay safe
    for (const auto& child : children)
        child->forceReadOfContents(rootOverride);
    if (!children.empty())
        clearFlags(kLeaf);
}

std::vector<std::string> QVFileSystemLibEntry::getSequenceFramePaths() const
{
    std::vector<std::string> frames;
    if (!isSequence())
        return frames;
    const auto path = getAbsolutePath(false);
    if (!path)
        return frames;
    const std::string folder = rt::FileSystem::parentFolder(*path);
    std::vector<std::pair<std::uint64_t, std::string>> numbered;
    for (const std::string& name : rt::FileSystem::listFolder(folder)) {
        // The entry's name is the pattern of the sequence, not a file on disk, so the frames are
        // found by matching the folder's files against it.
        if (FLSequence::isMatch(_name, name))
            if (auto split = FLSequence::parse(name))
                numbered.emplace_back(split->number, rt::FileSystem::join(folder, name));
    }
    // Pairs sort by frame number first and by path for equal numbers, so frame 10 follows frame 9
    // even without leading zeros.
    std::sort(numbered.begin(), numbered.end());
    for (auto& [number, file] : numbered)
        frames.push_back(std::move(file));
    return frames;
}

// Tells whether following a link found in this folder could go on forever. Both a limit on nested
// links and a comparison with the folders above are used, since a chain may lead through ever new
// paths.
bool QVFileSystemLibEntry::linkWouldLoop(const struct stat& target, const std::string& folderPath) const
{
    // Starts at 1 for the link being tested, which has no entry yet; the loop adds the links
    // already passed on the way down.
    int links = 1;
    for (const QVLibraryEntry* entry = this; entry; entry = entry->getParent())
        if (entry->getFlags() & kAlias)
            ++links;
    if (links > kMaxLinksOnPath)
        return true;
    // A file has nothing below it, so only the number of links matters for it.
    if (!S_ISDIR(target.st_mode))
        return false;
    // Never into a folder already on the path (resolved, up to "/").
    std::string path = rt::FileSystem::resolvePath(folderPath);
    while (!path.empty()) {
        struct stat st {};
        // Device and inode identify a folder whatever path led to it. In "/a/b", a link to "/a" is
        // refused: the walk compares "/a/b", then "/a", and finds the same inode.
        if (::stat(path.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
            return true;
        if (path == "/")
            break;
        path = rt::FileSystem::parentFolder(path);
    }
    return false;
}

// --- The folder scan -----------------------------------------------------------------

void QVFileSystemLibEntry::readDirectoryContents(std::uint32_t rootOverride)
{
    if (!(_flags & kContentsUnread))
        return;
    // Nothing can be listed here, so the mark is cleared to keep later counts from trying again.
    if (isBundle() || !isReadable() || !isFolderOrVolume()) {
        clearFlags(kContentsUnread);
        return;
    }
    const auto folderPath = rootOverride ? getAbsolutePath(true, rootOverride) : getAbsolutePath(true);
    // The mark stays set when there is no path, so a later count makes another attempt.
    if (!folderPath || folderPath->empty())
        return;
    const std::string& folder = *folderPath;
    clearFlags(kAliasVolumeMissing);

    // Which library roots hold this folder: exact, at a component boundary.
    std::uint32_t location = 0;
    // Without an owner, or with one that is not a library module, the location stays 0 and the
    // children carry no root bits.
    QVLibraryOwner* owner = getOwner();
    if (owner && owner->isLibraryModule()) {
        const std::string resolved = rt::FileSystem::resolvePath(folder);
        const std::pair<const std::string*, std::uint32_t> roots[] = {{&kUserRootPath, kInUserDir},
                                                                      {&kPreTollanUserRootPath, kInOlderUserDir},
                                                                      {&kGlobalRootPath, kInGlobalDir},
                                                                      {&kAppBundleRootPath, kInAppBundle}};
        for (const auto& [root, bit] : roots) {
            if (root->empty())
                continue;
            const std::string resolvedRoot = rt::FileSystem::resolvePath(*root);
            // The path is compared both as written and with links resolved, because either the
            // root or the folder may be reached through a link. Roots may overlap, so several bits
            // can be set.
            if (rt::FileSystem::isInside(*root, folder) ||
                (!resolvedRoot.empty() && !resolved.empty() && rt::FileSystem::isInside(resolvedRoot, resolved)))
                location |= bit;
        }
    }
    const bool inSharedRoot = location & (kInGlobalDir | kInAppBundle);

    std::set<std::string> hidden;
    {
        std::string text;
        // A ".hidden" file lists one name per line to be left out, as file managers on the desktop
        // do. A missing file just leaves the set empty.
        if (rt::FileSystem::readFile(rt::FileSystem::join(folder, ".hidden"), text, 1u << 20)) {
            std::istringstream lines(text);
            std::string line;
            while (std::getline(lines, line))
                if (!line.empty())
                    hidden.insert(line);
        }
    }

    std::vector<QVLibEntryFileInfo> records;
    std::vector<std::string> names;
    const std::vector<std::string> listing = rt::FileSystem::listFolder(folder);
    for (const std::string& name : listing) {
        if (name.empty() || name[0] == '.' || hidden.count(name))
            continue;
        const std::string extension = QVLibraryText::pathExtension(name);
        if (extension == "plxp")
            continue;
        const std::string full = folder == "/" ? "/" + name : folder + "/" + name;
        // In the shared roots a picture beside a library object file of the same base name is not
        // listed on its own: "Glow.png" is left out when "Glow.plxl" exists. In the user's own
        // folders both are listed.
        if (extension == "png" && inSharedRoot &&
            rt::FileSystem::exists(rt::FileSystem::join(folder, QVLibraryText::deletingPathExtension(name) + ".plxl")))
            continue;
        struct stat st {};
        // lstat shows the link itself, which is needed to recognise it. An item that vanished
        // since the listing fails here and is skipped.
        if (::lstat(full.c_str(), &st) != 0)
            continue;
        QVLibEntryFileInfo info;
        info.fileName = name;
        if (S_ISLNK(st.st_mode)) {
            info.isAlias = true;
            struct stat target {};
            // Dangling links and links that would lead back into their own path are left out.
            if (::stat(full.c_str(), &target) != 0 || linkWouldLoop(target, folder))
                continue;
            // From here on, kind, size and date are those of the link's target.
            st = target;
        }
        if (::access(full.c_str(), R_OK) != 0 && !info.isAlias)
            info.notReadable = true;
        info.isFolder = S_ISDIR(st.st_mode);
        if (info.isFolder && isPackageExtension(extension)) {
            info.isPackage = true;
            info.isFolder = false;
        }
        const std::string display = rt::FileSystem::displayName(full);
        if (display != name)
            info.displayName = display;
        // A failed write test is not recorded for items from the application bundle; their
        // read-only state follows from the location bit in isReadOnly.
        info.notWritable = ::access(full.c_str(), W_OK) != 0 && !(location & kInAppBundle);
        info.isXML = !info.isFolder && !info.isPackage && isXML(name);
        info.fileSize = static_cast<std::uint64_t>(st.st_size);
        info.modifiedDate = modificationTime(st);

        if (info.isFolder) {
            // A folder child of the same name is kept and updated instead of doubled. This is how
            // a second root, or a re-read, merges into the existing tree.
            QVLibraryEntry* same = nullptr;
            for (const auto& child : _descendants)
                if (child->getName() == name && (child->getFlags() & kFolder))
                    same = child.get();
            if (same) {
                // The folder now exists under a further root, so it is marked unread to pick up
                // that root's contents. If "Titles" has the global bit and is met in the user
                // folder, it gains the user bit and is read again at its next count.
                if ((same->getFlags() & location) != location)
                    same->setFlags(location | kContentsUnread);
                if (location & (kInUserDir | kInOlderUserDir))
                    same->clearFlags(kReadOnly);
                same->setModifiedDate(info.modifiedDate);
                continue;
            }
        } else if (!info.isXML) {
            // A file is listed only when some media reader takes it or it is a text file. Library
            // object files do not come this way; they are checked by reading their XML further
            // down.
            const auto reader = info.isPackage ? std::nullopt
                                               : FLMediaManager::getInstance().findReader(KWURL(KWString(full)));
            if (!reader && !isTextExtension(extension))
                continue;
            info.isMovie = reader && reader->isTimeBased();
        }
        records.push_back(std::move(info));
        // names runs parallel to records, index by index, because the sequence functions take
        // plain names. Whatever is erased from one has to be erased from the other.
        names.push_back(name);
    }

    // Frames are joined unless the owner says otherwise, and also when there is no owner.
    const bool collapse = owner ? owner->collapseSequences() : true;
    while (!records.empty()) {
        // A reference to the first record. It stays valid while later records are erased, and it
        // must not be used after the front one is erased at the end of the round.
        const QVLibEntryFileInfo& info = records.front();
        std::uint32_t flags = location;
        if (info.isXML)
            flags |= kXML;
        if (info.isAlias)
            flags |= kAlias;
        if (info.isPackage)
            flags |= kPackage;
        if (info.isFolder)
            flags |= kFolder;
        if (info.isNetworkLink)
            flags |= kNetworkLink;
        if (info.aliasVolumeMissing)
            flags |= kAliasVolumeMissing;
        // A read-only folder passes this on to its children, whatever the permissions of the
        // single file.
        if (info.notWritable || isReadOnly())
            flags |= kReadOnly;
        if (info.notReadable)
            flags |= kNotReadable;
        if (info.hasCustomIcon)
            flags |= kCustomIcon;

        std::string sequence;
        // Only files that hold no time of their own can be frames. A movie with a number in its
        // name stays an entry by itself.
        if (!info.isXML && !info.isFolder && !info.isMovie && !info.isPackage && collapse)
            sequence = FLSequence::getSequenceName(names, names.front());
        if (!sequence.empty()) {
            std::uint64_t total = info.fileSize;
            const double date = info.modifiedDate;
            // Goes from the back to index 1, so that erasing does not shift records still to be
            // visited and the front one stays. Frames of 10, 20 and 30 bytes become one entry of
            // 60 bytes with the first frame's date.
            for (std::size_t i = records.size(); i-- > 1;) {
                if (FLSequence::isMatch(sequence, names[i])) {
                    total += records[i].fileSize;
                    records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
                    names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
            auto child = std::make_shared<QVFileSystemLibEntry>(this, sequence, flags | kSequence);
            child->setFileSize(total);
            child->setModifiedDate(date);
            addDescendant(child);
        } else {
            auto child = std::make_shared<QVFileSystemLibEntry>(this, info.fileName, flags);
            child->setModifiedDate(info.modifiedDate);
            child->setFileSize(info.fileSize);
            if (!info.displayName.empty())
                child->setDisplayName(info.displayName);
            // A library object file joins the tree only when its XML can be read. The child has
            // been given its parent already, which it needs to work out its path.
            if (!info.isXML || child->readXMLData())
                addDescendant(child);
        }
        records.erase(records.begin());
        names.erase(names.begin());
    }
    // Sorted once after all children are in, so the order follows the owner's current choice.
    if (owner)
        owner->sortEntry(*this);
    // A folder read has its children list, even an empty one: it is checked
    // for changes like any other (what is saved into it later shows).
    _hasDescendantArray = true;
    clearFlags(kContentsUnread);
}

// --- Sorting -------------------------------------------------------------------------

int QVFileSystemLibEntry::compareTopPaneEntries(QVLibraryEntry& other)
{
    // Volumes come before everything else; two entries of the same kind compare by their localized
    // names.
    const bool a = isVolume(), b = other.getFlags() & kVolume;
    if (a != b)
        return a ? -1 : 1;
    return QVLibraryText::compareLocalized(getDisplayName(), other.getDisplayName());
}

int QVFileSystemLibEntry::compareDisplayName(QVLibraryEntry& other)
{
    // Mounted volumes keep one fixed order, whatever column is sorted by.
    if (_flags & kMountedVolume)
        return compareTopPaneEntries(other);
    return QVLibraryText::compareLocalized(getDisplayName(), other.getDisplayName());
}

int QVFileSystemLibEntry::compareDisplayNameDescending(QVLibraryEntry& other)
{
    // The result for volumes is not negated, so they stay in place when the direction is reversed.
    if (_flags & kMountedVolume)
        return compareTopPaneEntries(other);
    return -QVLibraryText::compareLocalized(getDisplayName(), other.getDisplayName());
}

int QVFileSystemLibEntry::compareDisplayNameFoldersLast(QVLibraryEntry& other)
{
    // Volumes go first even where folders go last; the base class orders entries of equal
    // standing.
    const bool va = isVolume(), vb = other.getFlags() & kVolume;
    if (va != vb)
        return va ? -1 : 1;
    return QVLibraryEntry::compareDisplayNameFoldersLast(other);
}

int QVFileSystemLibEntry::compareDisplayNameDescendingFoldersLast(QVLibraryEntry& other)
{
    const bool va = isVolume(), vb = other.getFlags() & kVolume;
    // The same rule holds in the descending order: a volume still precedes a non-volume.
    if (va != vb)
        return va ? -1 : 1;
    return QVLibraryEntry::compareDisplayNameDescendingFoldersLast(other);
}

int QVFileSystemLibEntry::compareModifiedDate(QVLibraryEntry& other)
{
    // A volume's date plays no part in its position; it is sorted by name among the volumes.
    if (_flags & kMountedVolume)
        return compareTopPaneEntries(other);
    return QVLibraryEntry::compareModifiedDate(other);
}

int QVFileSystemLibEntry::compareModifiedDateDescending(QVLibraryEntry& other)
{
    if (_flags & kMountedVolume)
        return compareTopPaneEntries(other);
    return -QVLibraryEntry::compareModifiedDate(other);
}

int QVFileSystemLibEntry::compareFileSize(QVLibraryEntry& other)
{
    // The size of a volume is only its local mark, so comparing it would split local from network
    // volumes instead of ordering by size.
    if (_flags & kMountedVolume)
        return compareTopPaneEntries(other);
    return QVLibraryEntry::compareFileSize(other);
}

int QVFileSystemLibEntry::compareFileSizeDescending(QVLibraryEntry& other)
{
    if (_flags & kMountedVolume)
        return compareTopPaneEntries(other);
    // Swapping the sign reverses the order and leaves equal entries equal.
    return -QVLibraryEntry::compareFileSize(other);
}

// --- Library object files ------------------------------------------------------------

bool QVFileSystemLibEntry::isXML(const std::string& path)
{
    // Compared in exact case, unlike the package and text extensions, so "plxt" counts and "PLXT"
    // does not.
    const std::string extension = QVLibraryText::pathExtension(path);
    for (const char* known : {"plxn", "plxe", "plxi", "plxt", "plxl"})
        if (extension == known)
            return true;
    return false;
}

namespace {
// The factory chain of an identifier: itself, then its super factories.
std::vector<QVFactory*> chainOf(QVFactory* factory)
{
    std::vector<QVFactory*> chain;
    QVFactories& registry = QVFactories::getInstance();
    // Follows the parent identifiers until no factory is found. The limit of 64 and the test for a
    // factory already in the chain end the walk even if the registered parents form a circle.
    for (QVFactory* f = factory; f && chain.size() < 64; f = registry.findFactory(f->getParentID())) {
        if (std::find(chain.begin(), chain.end(), f) != chain.end())
            break;
        chain.push_back(f);
    }
    return chain;
}
} // namespace

// Finds one type that describes all given objects: the nearest factory in the first object's chain
// that is also in every other chain. With chains A, C, D and B, C, D the answer is C. No types, an
// unregistered type among several, or no shared factory leave found false and give an empty
// identifier.
KWUUID QVFileSystemLibEntry::commonObjectType(const std::vector<KWUUID>& types, bool& found)
{
    found = false;
    if (types.empty())
        return {};
    QVFactories& registry = QVFactories::getInstance();
    // A single type is returned as it is, without asking the registry, so it need not be
    // registered.
    if (types.size() == 1) {
        found = true;
        return types.front();
    }
    static const KWUUID kBehaviorBase(0x6ba535fe, 0xf69c11d6, 0x96f70003, 0x93670732);
    static const KWUUID kParticleEmitter(0xeb05a238, 0xb3c511d7, 0xa70f0003, 0x9366fb58);
    static const KWUUID kPreferredA(0x6e9391bf, 0xadb411d8, 0x8785000a, 0x9598188a);
    static const KWUUID kPreferredB(0x000c6949, 0x0a4211d8, 0x806e000a, 0x95a6b5a8);

    std::vector<QVFactory*> factories;
    for (const auto& id : types) {
        QVFactory* f = registry.findFactory(id);
        if (!f)
            return {};
        factories.push_back(f);
    }
    QVFactory* preferred = nullptr;
    QVFactory* emitter = nullptr;
    for (QVFactory* f : factories) {
        if (!preferred && (f->isKindOfClass(kPreferredA) || f->isKindOfClass(kPreferredB)))
            preferred = f;
        if (!emitter && f->isKindOfClass(kParticleEmitter))
            emitter = f;
    }
    // The chain starts with the factory itself and climbs from there, so the first candidate
    // accepted is the most specific one. An object whose type is a parent of all the others is
    // therefore found as well.
    for (QVFactory* candidate : chainOf(factories.front())) {
        bool accepted = true;
        for (std::size_t i = 1; i < factories.size() && accepted; ++i) {
            const auto chain = chainOf(factories[i]);
            accepted = std::find(chain.begin(), chain.end(), candidate) != chain.end();
        }
        if (!accepted)
            continue;
        QVFactory* chosen = candidate;
        // A common behaviour type gives way to the object of a preferred type.
        if (preferred && candidate->isKindOfClass(kBehaviorBase))
            chosen = preferred;
        // Tested last, so an emitter among the objects wins over the common type and over the
        // preferred one. It still takes a shared factory to get here.
        if (emitter)
            chosen = emitter;
        found = true;
        return chosen->getClassID();
    }
    return {};
}

// Reads a library object file's description, theme and object type. Entries of other kinds and
// files already tried answer true at once, so only the first attempt can report a failure; the
// scan relies on that one to leave the file out.
bool QVFileSystemLibEntry::readXMLData()
{
    if (!isXML() || (_flags & kXMLDataRead))
        return true;
    // The cache is asked before the file is opened, which spares parsing on later scans.
    if (lookupInXMLCache()) {
        setFlags(kXMLDataRead);
        return true;
    }
    // Set before the work is done, so a file that fails is not read again by this entry.
    setFlags(kXMLDataRead);
    const auto path = getAbsolutePath(true);
    if (!path)
        return false;
    std::string bytes;
    if (!rt::FileSystem::readFile(*path, bytes, 64u << 20))
        return false;
    std::vector<KWUUID> primary;
    // The handler writes the identifiers it meets into primary, so that vector has to outlive the
    // handler and the parse.
    XMLtoFactoryIDs probe(&primary);
    KWXMLReadStream stream(bytes.data(), bytes.size());
    stream.pushHandler(&probe);
    if (!stream.parse())
        return false;
    _description = probe.description.toUTF8();
    // An empty theme keeps the one the entry has, whereas the description is replaced in any case.
    if (!probe.theme.toUTF8().empty())
        _theme = probe.theme.toUTF8();
    if (probe.hasScene)
        setFlags(kDocumentFile);
    bool found = false;
    const KWUUID type = commonObjectType(primary, found);
    // A file that names objects without a common type gets an empty identifier; a file that names
    // none leaves the present one unchanged.
    if (!primary.empty())
        setFactoryID(found ? type : KWUUID());
    // Reached only after a complete parse, so a broken file does not enter the cache.
    addtoXMLCache();
    return true;
}

// --- Media facts and archive ---------------------------------------------------------

void QVFileSystemLibEntry::setMediaFacts(std::uint32_t width, std::uint32_t height, double frameRate,
                                         std::uint32_t frames)
{
    _width = width;
    _height = height;
    _frameRate = frameRate;
    _frames = frames;
}

void QVFileSystemLibEntry::encode(rt::Json& object)
{
    QVLibraryEntry::encode(object);
    // Empty texts are written as null, and decode turns null back into an empty text.
    auto text = [](const std::string& s) { return s.empty() ? rt::Json() : rt::Json::string(s); };
    object.set("width", rt::Json::number(_width));
    object.set("height", rt::Json::number(_height));
    object.set("frameRate", rt::Json::number(_frameRate));
    object.set("frames", rt::Json::number(_frames));
    object.set("depthName", text(_depthName));
    object.set("vCodec", text(_codecName));
    object.set("par", rt::Json::number(_pixelAspectRatio));
    object.set("aCodec", text(_audioCodecName));
    object.set("aTracks", rt::Json::number(_audioTracks));
    object.set("aChan", rt::Json::number(_audioChannels));
    // The count travels as a double, which is exact up to 2^53 samples; larger counts are rounded.
    object.set("aSamples", rt::Json::number(static_cast<double>(_audioSamples)));
    object.set("aRate", rt::Json::number(_audioSampleRate));
    object.set("BPS", rt::Json::number(_audioBytesPerSample));
}

bool QVFileSystemLibEntry::decode(const rt::Json& object)
{
    if (!QVLibraryEntry::decode(object))
        return false;
    // A missing or null key means 0, so archives without these keys still load. A value that is
    // present must be a whole number from 0 to 4294967295, or the whole entry is rejected.
    auto u32 = [&](const char* key, std::uint32_t& out) {
        const rt::Json* v = object.find(key);
        if (!v || v->isNull()) {
            out = 0;
            return true;
        }
        if (!v->isInteger() || v->asInteger() < 0 || v->asInteger() > 0xffffffffll)
            return false;
        out = static_cast<std::uint32_t>(v->asInteger());
        return true;
    };
    // The fallback differs by key: the pixel aspect ratio becomes 1.0 when absent, which stands
    // for square pixels, and the other values become 0.
    auto real = [&](const char* key, double& out, double fallback) {
        const rt::Json* v = object.find(key);
        if (!v || v->isNull()) {
            out = fallback;
            return true;
        }
        if (!v->isNumber())
            return false;
        out = v->asNumber();
        return true;
    };
    auto text = [&](const char* key, std::string& out) {
        const rt::Json* v = object.find(key);
        if (!v || v->isNull()) {
            out.clear();
            return true;
        }
        if (!v->isString())
            return false;
        out = v->asString();
        return true;
    };
    double samples = 0;
    // The fields are filled from left to right and the first bad one ends the reading. An entry
    // for which this returns false may thus be partly overwritten and is not to be used.
    if (!u32("width", _width) || !u32("height", _height) || !real("frameRate", _frameRate, 0) ||
        !u32("frames", _frames) || !text("depthName", _depthName) || !text("vCodec", _codecName) ||
        !real("par", _pixelAspectRatio, 1.0) || !text("aCodec", _audioCodecName) ||
        !u32("aTracks", _audioTracks) || !u32("aChan", _audioChannels) || !real("aSamples", samples, 0) ||
        !real("aRate", _audioSampleRate, 0) || !u32("BPS", _audioBytesPerSample))
        return false;
    // Converting a double outside the target's range is undefined, so the value is limited first.
    // 1.8e19 lies just below 2^64, about 1.845e19.
    if (samples < 0 || samples > 1.8e19)
        return false;
    _audioSamples = static_cast<std::uint64_t>(samples);
    return true;
}
