/*
 * Thin wrappers over POSIX calls, std::filesystem and the runtime tell what a path is, how large
 * or how new it is, and copy, move or trash it. A failure comes back as false or an empty
 * optional, and the reason is written only when the caller passes a string for it. The single
 * piece of shared state is the function pointer trashing goes through, a plain global without a
 * lock. The extension functions at the end work on the text of the path alone and never touch the
 * disk.
 */
#include <Talvex/Library/QVFileManagerAdditions.h>

#include <runtime/FileSystem.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The desktop's Trash, through the runtime (tests install a fake).
bool qvRuntimeMoveToTrash(const std::string& path, std::string* reason)
{
    const rt::FileSystem::Result moved = rt::FileSystem::moveToTrash(path);
    if (!moved && reason != nullptr)
        *reason = moved.reason;
    return moved.ok;
}

QVFileManagerAdditions::MoveToTrash gQVMoveToTrash = &qvRuntimeMoveToTrash;

std::string qvErrnoText(int error) { return std::strerror(error); }

} // namespace

void QVFileManagerAdditions::setMoveToTrash(MoveToTrash function) { gQVMoveToTrash = function; }

QVFileManagerAdditions::MoveToTrash QVFileManagerAdditions::moveToTrashFunction() { return gQVMoveToTrash; }

std::string QVFileManagerAdditions::resolvePath(const std::string& path)
{
    if (path.empty() || !rt::FileSystem::isSymbolicLink(path))
        return path;
    std::string resolved = rt::FileSystem::resolvePath(path);
    return resolved.empty() ? path : resolved;
}

bool QVFileManagerAdditions::isDirectory(const std::string& path)
{
    // stat follows links, so a link to a folder counts as a folder, while a dangling link fails
    // the call and gives false.
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool QVFileManagerAdditions::isRegularFile(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool QVFileManagerAdditions::isWritableDirectory(const std::string& path)
{
    // Creating an item in a folder takes both write and search permission, so both are asked at
    // once. access() judges by the real user and group, not the effective ones.
    return isDirectory(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

QVFileManagerAdditions::Date QVFileManagerAdditions::modificationDateForFileAtPath(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    // The seconds are widened to 64 bits before they are multiplied. A file changed 1.5 s after
    // the epoch gives 1 * 1000000000 + 500000000 = 1500000000.
    return std::int64_t(info.st_mtim.tv_sec) * 1000000000 + std::int64_t(info.st_mtim.tv_nsec);
}

std::string QVFileManagerAdditions::displayName(const std::string& path)
{
    std::string trimmed = path;
    // Trailing slashes would leave an empty last component to name: "/a/b//" becomes "/a/b". The
    // size test keeps "/" itself whole.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    return rt::FileSystem::displayName(trimmed);
}

std::optional<std::uint64_t> QVFileManagerAdditions::sizeOfItemAtPath(const std::string& path, std::string* error)
{
    struct stat info {};
    // lstat does not follow links, so a link reports its own size and a dangling one still has a
    // size. No call is made for an empty path, hence the fixed ENOENT.
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) {
        if (error != nullptr)
            *error = path + ": " + qvErrnoText(path.empty() ? ENOENT : errno);
        return std::nullopt;
    }
    return std::uint64_t(info.st_size);
}

std::optional<std::uint64_t> QVFileManagerAdditions::sizeOfItemsAtPaths(const std::vector<std::string>& paths,
                                                                       std::string* error)
{
    std::uint64_t total = 0;
    for (const std::string& path : paths) {
        std::optional<std::uint64_t> size = sizeOfItemAtPath(path, error);
        if (!size)
            return std::nullopt;
        // Sizes are added per list element, so a path given twice counts twice.
        total += *size;
    }
    return total;
}

bool QVFileManagerAdditions::copyFile(const std::string& from, const std::string& to, bool overwriteExistingFile,
                                      std::string* error)
{
    if (from == to)
        return true;
    namespace fs = std::filesystem;
    std::error_code code;
    // symlink_status looks at the link rather than its target, so a dangling link at the
    // destination still counts as something that is there.
    const fs::file_type existing = fs::symlink_status(to, code).type();
    if (existing != fs::file_type::not_found) {
        // The same item under another path (a "./" in it, a linked folder
        // above it): it is already there, and removing the destination would
        // remove the source. A link at the destination itself is only a link.
        if (existing != fs::file_type::symlink && fs::equivalent(from, to, code) && !code)
            return true;
        // An error here only says that the two could not be compared; it is not the outcome of the
        // copy.
        code.clear();
        if (!overwriteExistingFile) {
            if (error != nullptr)
                *error = to + ": " + qvErrnoText(EEXIST);
            return false;
        }
        // A folder is removed with everything in it; a link is removed as a link and its target
        // stays.
        fs::remove_all(to, code);
        if (code) {
            if (error != nullptr)
                *error = to + ": " + code.message();
            return false;
        }
    }
    code.clear();
    // The source is judged with links followed. A folder needs the recursive option to bring its
    // subfolders along, and copy_file without options refuses a destination that has appeared in
    // the meantime.
    if (fs::is_directory(from, code))
        fs::copy(from, to, fs::copy_options::recursive, code);
    else
        fs::copy_file(from, to, fs::copy_options::none, code);
    if (code) {
        if (error != nullptr)
            *error = from + ": " + code.message();
        return false;
    }
    return true;
}

bool QVFileManagerAdditions::moveWithoutReplacing(const std::string& from, const std::string& to, std::string* error)
{
    // The kernel checks the destination and renames in one step, so nothing can appear there
    // between a test and the move. A rename cannot cross file systems: such a move fails with
    // EXDEV and the item stays where it was.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // errno is kept first, since building the message may change it.
    const int failure = errno;
    if (error != nullptr)
        *error = from + ": " + qvErrnoText(failure);
    return false;
}

bool QVFileManagerAdditions::trashFileAtPath(const std::string& path, std::string* reason)
{
    if (gQVMoveToTrash == nullptr) {
        if (reason != nullptr)
            *reason = "the Trash is not available";
        return false;
    }
    return gQVMoveToTrash(path, reason);
}

namespace {

// Where the extension's "." is in the last component, or npos.
std::size_t qvExtensionDot(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A dot before the last component or at its very start is no extension: in "/a.b/c" the dot is
    // at 2 and the component starts at 5, and ".profile" has its dot at the start. "x.tar.gz"
    // gives 5, the last dot.
    if (dot == std::string::npos || dot <= start)
        return std::string::npos;
    return dot;
}

} // namespace

std::string QVFileManagerAdditions::deletingPathExtension(const std::string& path)
{
    const std::size_t dot = qvExtensionDot(path);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string QVFileManagerAdditions::pathExtension(const std::string& path)
{
    const std::size_t dot = qvExtensionDot(path);
    // A name ending in a dot has an empty extension too, so the result does not tell "name." from
    // "name".
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string QVFileManagerAdditions::replacingPathExtension(const std::string& path, const std::string& extension)
{
    // A path without an extension just gains one: "clip" with "mov" becomes "clip.mov", as does
    // "clip.txt". The extension is passed without its dot.
    return deletingPathExtension(path) + "." + extension;
}
