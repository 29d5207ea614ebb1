/*
 * Wraps POSIX file calls and reports most failures as Result values carrying a readable reason.
 * Confined deletion goes through three stages: removeConfined resolves the root and the target's
 * parent and compares them as text, then walks down again through open descriptors, and
 * removeEntry deletes the tree below the last one. removeConfinedToAny offers an absolute path to
 * several roots in turn and tells refusals apart by their exact reason text. Refused requests go
 * into one process-wide counter. Writing goes through a temporary file and a rename, and reading
 * has a size limit.
 */
#include <runtime/FileSystem.h>

#include <runtime/Log.h>

#include <atomic>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {
namespace {

// Each level of a tree being deleted holds one open folder; this bound keeps a
// hostile or runaway tree from exhausting the process's descriptors.
constexpr int kMaxTreeDepth = 256;

// The error number is a parameter so that callers can save errno before a cleanup call such as
// close overwrites it.
std::string systemError(const std::string& path, int error)
{
    return path + ": " + std::strerror(error);
}

// Owns one descriptor and closes it at scope end, which covers the early returns of its users. A
// negative value means nothing is owned, so the result of a failed open can be passed in directly.
class FdGuard {
public:
    explicit FdGuard(int fd) : _fd(fd) {}
    ~FdGuard()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    // A copy would close the same descriptor number twice, perhaps after it had been reused for
    // another file.
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return _fd; }
    // Closes the old descriptor before taking the new one, so anything opened relative to the old
    // one must be open already.
    void reset(int fd)
    {
        if (_fd >= 0)
            ::close(_fd);
        _fd = fd;
    }

private:
    int _fd;
};

// Keeps a lone slash, so the file system root survives: "/a/b//" becomes "/a/b" and "///" becomes
// "/".
std::string stripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// "/a/b" gives "/a" and "b", "/b" gives "/" and "b", and "b" gives "." and "b". A path ending in a
// slash gives an empty name, which is why trailing slashes are stripped before the call.
void splitLast(const std::string& path, std::string& parent, std::string& name)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        parent = ".";
        name = path;
    } else {
        parent = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// Deletes `name` inside the open folder `parentFd` without following any link.
// `display` is the path used in messages.
FileSystem::Result removeEntry(int parentFd, const std::string& name, const std::string& display, int depth,
                               bool top)
{
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            // Something else removed it during the walk: the goal is reached.
            return top ? FileSystem::Result::failure("no such file or folder") : FileSystem::Result::success();
        return FileSystem::Result::failure(systemError(display, errno));
    }
    // The stat did not follow links, so a link to a folder counts as a non-folder here: the link
    // itself is unlinked and its target stays.
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(parentFd, name.c_str(), 0) != 0 && errno != ENOENT)
            return FileSystem::Result::failure(systemError(display, errno));
        return FileSystem::Result::success();
    }
    // The target has depth 0, so folders at depths 0 to 255 are opened and one at 256 is refused.
    // Files at that depth have already been handled above. Entries deleted before the refusal stay
    // deleted.
    if (depth >= kMaxTreeDepth)
        return FileSystem::Result::failure("the folder tree is too deep");

    // O_NOFOLLOW: if a link was swapped in since fstatat, the open fails
    // instead of descending into the link's target.
    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return FileSystem::Result::failure(systemError(display, errno));
    // On success the stream owns fd and closedir closes it. On failure fd is still ours and has to
    // be closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return FileSystem::Result::failure(systemError(display, error));
    }
    // Read the names first: deleting while reading leaves it unspecified
    // which entries readdir still returns.
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and only errno tells the two apart. It
    // is cleared again before each further call because adding a name may change it.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    if (errno != 0) {
        const int error = errno;
        ::closedir(dir);
        return FileSystem::Result::failure(systemError(display, error));
    }
    for (const std::string& child : names) {
        // dir stays open during the recursion because its descriptor anchors the child's lookup.
        // The first child that fails ends the walk, and siblings already removed are not restored.
        FileSystem::Result r = removeEntry(::dirfd(dir), child, display + "/" + child, depth + 1, false);
        if (!r) {
            ::closedir(dir);
            return r;
        }
    }
    ::closedir(dir);
    // Succeeds only on an empty folder. An entry created after the names were read makes this
    // fail, and the failure is reported.
    if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return FileSystem::Result::failure(systemError(display, errno));
    return FileSystem::Result::success();
}

} // namespace

// A relative path is taken from the root, not from the process's current folder. Only the parent
// is resolved, so when the last component is a link, the link is deleted and not what it points
// to.
FileSystem::Result FileSystem::removeConfined(const std::string& root, const std::string& path, bool allowRoot)
{
    const std::string rootResolved = resolvePath(root);
    if (rootResolved.empty() || !isDirectory(rootResolved))
        return Result::failure("the root folder does not exist");
    if (path.empty())
        return Result::failure("no such file or folder");

    // Without its trailing slashes "link/" names the link, and splitLast finds a real last
    // component.
    std::string full = stripTrailingSlashes(path[0] == '/' ? path : join(rootResolved, path));
    std::string parent, name;
    splitLast(full, parent, name);
    // The name is empty here when the whole path is "/", which splits into "/" and nothing.
    if (name.empty() || name == "." || name == "..") {
        // The last component names a folder through "." or "..", never a
        // link, so resolving it completely is safe.
        full = resolvePath(full);
        if (full.empty())
            return Result::failure("no such file or folder");
        // "/" has no last component to delete, so it ends here. It lies inside the root only if
        // the root is "/" too.
        if (full == "/")
            return isInside(rootResolved, full) ? Result::failure("the path is the root itself")
                                                : Result::failure("the path lies outside the root");
        splitLast(full, parent, name);
    }
    const std::string parentResolved = resolvePath(parent);
    if (parentResolved.empty())
        return Result::failure("no such file or folder");
    const std::string target = join(parentResolved, name);
    // The check uses resolved paths, so a parent that leads out of the root through ".." or a link
    // is caught here.
    if (!isInside(rootResolved, target))
        return Result::failure("the path lies outside the root");

    std::string walkFrom;       // folder opened first (resolved, no links)
    std::string relativeParent; // components from there to the target's parent
    // A folder is removed through its parent, so for the root "/srv/data" the walk opens "/srv"
    // and deletes "data". relativeParent stays empty and the descent is skipped. The root "/" is
    // refused even with allowRoot.
    if (target == rootResolved) {
        if (!allowRoot || rootResolved == "/")
            return Result::failure("the path is the root itself");
        splitLast(rootResolved, walkFrom, name);
    } else {
        walkFrom = rootResolved;
        // Skips the root and the slash after it: root "/data" with parent "/data/a/b" leaves
        // "a/b". The root "/" already ends in that slash, so parent "/a" is cut after one
        // character and leaves "a".
        if (parentResolved.size() > rootResolved.size())
            relativeParent = parentResolved.substr(rootResolved.size() + (rootResolved == "/" ? 0 : 1));
    }

    FdGuard dirFd(::open(walkFrom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dirFd.get() < 0)
        return Result::failure(systemError(walkFrom, errno));
    // Descend from the root one component at a time without following links,
    // so a folder replaced by a link after the check cannot move us outside.
    std::size_t start = 0;
    while (start < relativeParent.size()) {
        std::size_t end = relativeParent.find('/', start);
        if (end == std::string::npos)
            end = relativeParent.size();
        const std::string component = relativeParent.substr(start, end - start);
        // After the last component this is one past the end, which stops the loop. For "a/b" start
        // goes from 0 to 2 and then to 4.
        start = end + 1;
        if (component.empty())
            continue;
        // Opened relative to the current folder, so that one must stay open until reset replaces
        // it.
        const int next = ::openat(dirFd.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return Result::failure(systemError(join(walkFrom, relativeParent.substr(0, end)), errno));
        dirFd.reset(next);
    }
    // With top set, a target that is already gone is reported as a failure, while a vanished child
    // counts as done.
    return removeEntry(dirFd.get(), name, target, 0, true);
}

namespace {
// Atomic, so deletions on several threads can count and be read without a lock.
std::atomic<std::uint64_t> gRefusedDeletions{0};
// Must stay equal to the text removeConfined returns, because the loop below compares reasons as
// strings. A changed wording there would end the search at the first root.
constexpr const char* kOutsideRoot = "the path lies outside the root";
} // namespace

// Returns the first result that is more than a refusal by one root. A path that is itself a root
// may still lie inside another: if "/a/b" is refused as the root itself, a later root "/a" is
// still asked.
FileSystem::Result FileSystem::removeConfinedToAny(const std::vector<std::string>& roots, const std::string& path)
{
    // A relative path would name a different file under each root, so it is refused along with an
    // empty one.
    if (!path.empty() && path[0] == '/') {
        for (const std::string& root : roots) {
            if (root.empty())
                continue;
            Result r = removeConfined(root, path);
            // Anything but "not in this root" is the answer: done, or failed inside it.
            if (r.ok || (r.reason != kOutsideRoot && r.reason != "the root folder does not exist" &&
                         r.reason != "the path is the root itself"))
                return r;
        }
    }
    // Reached when no root gave a final answer, including when the list is empty.
    ++gRefusedDeletions;
    std::string allowed;
    for (const std::string& root : roots)
        allowed += (allowed.empty() ? "" : ", ") + root;
    Log::warning("refused to delete " + path + ": it lies outside the folders it may be deleted from (" + allowed +
                 ")");
    return Result::failure("the path lies outside the allowed folders");
}

std::uint64_t FileSystem::refusedDeletionCount() { return gRefusedDeletions.load(); }

// Follows links, so a dangling link does not exist by this test. A stat that fails for another
// reason, such as a folder that may not be searched, also gives false.
bool FileSystem::exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// True for a link that leads to a folder, since stat follows it.
bool FileSystem::isDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the link itself, so a dangling link gives true as well.
bool FileSystem::isSymbolicLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Creates each prefix from the left: "/a/b" makes "/a" and then "/a/b". The process's umask still
// narrows mode. Folders made before a failure are left in place.
FileSystem::Result FileSystem::createDirectories(const std::string& path, mode_t mode)
{
    if (path.empty())
        return Result::failure("empty path");
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps over a leading slash. On the last pass pos is npos, and
        // substr then yields the whole path.
        pos = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, pos);
        if (prefix.empty() || prefix == "/")
            continue;
        if (::mkdir(prefix.c_str(), mode) != 0) {
            const int error = errno;
            // An existing entry is fine if it is a folder or a link to one, which also covers
            // another process creating it at the same moment.
            if (error != EEXIST)
                return Result::failure(systemError(prefix, error));
            if (!isDirectory(prefix))
                return Result::failure(prefix + ": exists and is not a folder");
        }
    }
    return Result::success();
}

// Readers of path see either the old content or the complete new one, because the data is finished
// in a temporary file and then renamed over it. On a reported failure path keeps its old content.
FileSystem::Result FileSystem::writeFileAtomically(const std::string& path, std::string_view data, mode_t mode)
{
    std::string parent, name;
    splitLast(stripTrailingSlashes(path), parent, name);
    if (name.empty() || name == "." || name == "..")
        return Result::failure(path + ": not a file name");
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // mkostemp replaces the X characters in place, so temp holds the real name afterwards.
    std::string temp = join(parent, "." + name + ".XXXXXX");
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return Result::failure(systemError(path, errno));

    // For failures while fd is open. The error arrives by value, so close and unlink cannot change
    // what is reported.
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return Result::failure(systemError(path, error));
    };
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        // write may accept only part of the data, so the loop moves on by the count it returns.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // mkostemp creates the file for its owner only. fchmod sets exactly the requested mode, which
    // the umask does not affect.
    if (::fchmod(fd, mode) != 0)
        return fail(errno);
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    if (::fsync(fd) != 0)
        return fail(errno);
    // fail is not used from here on, since it would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return Result::failure(systemError(path, error));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return Result::failure(systemError(path, error));
    }
    // Make the rename itself durable.
    const int dirFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the file already has its final name, so a failure here does not change the
    // result.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return Result::success();
}

// out is assigned only on success and keeps its old value on every failure. A file of exactly
// maxBytes is accepted.
FileSystem::Result FileSystem::readFile(const std::string& path, std::string& out, std::size_t maxBytes)
{
    FdGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return Result::failure(systemError(path, errno));
    struct stat st {};
    // Asks the open descriptor, so the checks apply to the very file that is read.
    if (::fstat(fd.get(), &st) != 0)
        return Result::failure(systemError(path, errno));
    if (!S_ISREG(st.st_mode))
        return Result::failure(path + ": not a regular file");
    if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        return Result::failure(path + ": file too large");

    // Read to the end rather than trusting st_size: files under /proc report 0.
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Result::failure(systemError(path, errno));
        }
        if (n == 0)
            break;
        // Repeats the limit on the bytes actually read, because the file may grow or report a size
        // that is too small.
        if (text.size() + static_cast<std::size_t>(n) > maxBytes)
            return Result::failure(path + ": file too large");
        text.append(buffer, static_cast<std::size_t>(n));
    }
    out = std::move(text);
    return Result::success();
}

// Every component must exist, because realpath resolves the whole path. An empty string stands for
// any failure.
std::string FileSystem::resolvePath(const std::string& path)
{
    if (path.empty())
        return {};
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string result(resolved);
    // realpath allocated this buffer with malloc because it was given no buffer of its own.
    std::free(resolved);
    return result;
}

// Compares text only, so links and ".." must be resolved beforehand. A folder counts as inside
// itself.
bool FileSystem::isInside(const std::string& folder, const std::string& path)
{
    if (folder.empty() || path.empty() || folder[0] != '/' || path[0] != '/')
        return false;
    // The test below would fail for this folder: in "/etc" the character after the prefix "/" is
    // "e", not a slash.
    if (folder == "/")
        return true;
    if (path.compare(0, folder.size(), folder) != 0)
        return false;
    // The prefix must end at a component border, so "/data" contains "/data/x" but not
    // "/database".
    return path.size() == folder.size() || path[folder.size()] == '/';
}

// Puts exactly one slash at the seam when both parts have at most one there. An absolute b is
// still placed under a: "/a/" and "/b" give "/a/b".
std::string FileSystem::join(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const bool aSlash = a.back() == '/';
    const bool bSlash = b.front() == '/';
    if (aSlash && bSlash)
        return a + b.substr(1);
    if (aSlash || bSlash)
        return a + b;
    return a + "/" + b;
}

// Works on the text alone: "/a/b/" gives "/a", "a" gives "." and "/" gives "/".
std::string FileSystem::parentFolder(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

// Trailing slashes are not stripped, so "a/b/" gives an empty string.
std::string FileSystem::lastComponent(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Entries come in the order readdir returns them, unsorted. A folder that cannot be opened looks
// like an empty one. Some file systems report the type as DT_UNKNOWN, so it is not proof of what
// an entry is.
std::vector<FileSystem::FolderEntry> FileSystem::listFolderEntries(const std::string& folder)
{
    std::vector<FolderEntry> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return entries;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            entries.push_back({entry->d_name, entry->d_type});
    }
    ::closedir(dir);
    return entries;
}

std::vector<std::string> FileSystem::listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    for (FolderEntry& entry : listFolderEntries(folder))
        names.push_back(std::move(entry.name));
    return names;
}

} // namespace rt
