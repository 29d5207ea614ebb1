/*
 * Gives a process a folder of its own under a base directory and clears away folders that earlier
 * processes left behind. An exclusive flock marks a folder as in use: make first sweeps out
 * unlocked leftovers, then creates, locks and names a new folder, and the object holds the lock
 * descriptor until remove. The kernel drops the lock when its holder ends, so a folder whose
 * process died without cleaning up falls to the next make with the same base and prefix.
 */
#include <runtime/PrivateFolder.h>

#include <runtime/FileSystem.h>
#include <runtime/Log.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

namespace {

constexpr std::size_t kRandomLetters = 6;

/// Whether name is prefix, "-" and the six letters or digits mkdtemp puts
/// in place of "XXXXXX".
bool isFolderName(const std::string& name, const std::string& prefix)
{
    // The length test comes first, so the index of the dash lies inside name. With prefix "app"
    // the length must be 3 + 1 + 6 = 10: "app-a1B2c3" passes, "app-a1B2c" does not.
    if (name.size() != prefix.size() + 1 + kRandomLetters || name.compare(0, prefix.size(), prefix) != 0 ||
        name[prefix.size()] != '-')
        return false;
    for (std::size_t i = prefix.size() + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> PrivateFolder::removeStale(const std::string& base, const std::string& prefix)
{
    std::vector<std::string> removed;
    const int baseFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0)
        return removed;
    DIR* dir = ::fdopendir(baseFd);
    if (!dir) {
        ::close(baseFd);
        return removed;
    }
    // Names are gathered before any folder is deleted, because readdir promises no steady listing
    // while entries vanish.
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(dir))
        if (isFolderName(entry->d_name, prefix))
            candidates.emplace_back(entry->d_name);
    const std::time_t now = std::time(nullptr);
    for (const std::string& name : candidates) {
        // The folder itself, never through a link.
        const int fd = ::openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info{};
        const bool ours = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
        // Less than one whole second since the last change, or a time in the future, leaves the
        // folder for a later sweep.
        const bool settled = now - info.st_mtime >= 1;
        // A living process holds its folder locked: the lock is not had.
        if (ours && settled && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // fd stays open during the removal, so its lock keeps a second sweep off the same
            // folder.
            const std::string path = FileSystem::join(base, name);
            if (const FileSystem::Result result = FileSystem::removeConfined(base, path))
                removed.push_back(path);
            else
                Log::warning("A stale private folder could not be removed: " + result.reason);
        }
        ::close(fd);
    }
    ::closedir(dir); // closes baseFd
    return removed;
}

std::unique_ptr<PrivateFolder> PrivateFolder::make(const std::string& base, const std::string& prefix,
                                                   std::vector<std::string>* removed)
{
    std::vector<std::string> gone = removeStale(base, prefix);
    if (removed)
        *removed = std::move(gone);
    // The folder is made and locked under a hidden name that removeStale
    // never takes, and only then given its own: another process's removal
    // can never find it unlocked, however long this one is held up between
    // the two steps.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string hidden = FileSystem::join(base, "." + prefix + "-XXXXXX");
        if (!::mkdtemp(hidden.data())) {
            Log::error("No private folder under " + base + ": " + std::strerror(errno));
            return nullptr;
        }
        // The lock belongs to this open descriptor and not to the name, so it survives the rename
        // below.
        const int lock = ::open(hidden.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
            Log::error("The private folder " + hidden + " cannot be locked: " + std::strerror(errno));
            if (lock >= 0)
                ::close(lock);
            ::rmdir(hidden.c_str());
            return nullptr;
        }
        ::fchmod(lock, 0700);
        // The random letters are reused: with prefix "app", ".app-a1B2c3" becomes "app-a1B2c3",
        // which isFolderName accepts.
        const std::string path = FileSystem::join(base, prefix + "-" + hidden.substr(hidden.size() - kRandomLetters));
        // A plain rename would replace an empty folder of that name. With RENAME_NOREPLACE a taken
        // name gives EEXIST, and the loop tries again with new letters.
        if (::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
            return std::unique_ptr<PrivateFolder>(new PrivateFolder(base, path, lock));
        // Saved at once, since close and rmdir may change errno.
        const int error = errno;
        ::close(lock);
        ::rmdir(hidden.c_str());
        if (error != EEXIST) {
            Log::error("The private folder " + path + " cannot be named: " + std::strerror(error));
            return nullptr;
        }
    }
    Log::error("No private folder under " + base + ": every name tried is taken");
    return nullptr;
}

PrivateFolder::PrivateFolder(std::string base, std::string path, int lock)
    : _base(std::move(base)), _path(std::move(path)), _lock(lock)
{
}

PrivateFolder::~PrivateFolder()
{
    remove();
}

void PrivateFolder::remove()
{
    // An empty path marks a folder already dealt with, so the destructor does nothing after an
    // explicit call.
    if (_path.empty())
        return;
    if (const FileSystem::Result result = FileSystem::removeConfined(_base, _path); !result)
        Log::warning("The private folder could not be removed: " + result.reason);
    // The lock goes last, so no sweep takes the folder during its deletion. If the deletion
    // failed, releasing the lock leaves the remains to a later removeStale.
    if (_lock >= 0)
        ::close(_lock);
    _lock = -1;
    _path.clear();
}

} // namespace rt
