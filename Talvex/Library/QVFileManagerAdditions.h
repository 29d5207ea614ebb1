#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// File helpers of the template model (and of whoever copies templates and
/// media): alias resolution, file kinds, modification dates, sizes, copies
/// that never replace, moves that never replace, and the move to the Trash.
/// Paths are UTF-8 as the kernel sees them. Main thread or any thread: none
/// keeps state except the trash seam.
class QV_EXPORT QVFileManagerAdditions {
public:
    /// A modification time, in nanoseconds since the epoch.
    using Date = std::optional<std::int64_t>;

    /// Moves the item at an absolute path to the user's Trash; answers false
    /// with a reason for a log line.
    using MoveToTrash = bool (*)(const std::string& path, std::string* reason);

    /// The desktop's Trash (the runtime's `rt::FileSystem::moveToTrash`)
    /// unless another is installed here (tests install a fake; null makes
    /// every trash fail with "the Trash is not available").
    static void setMoveToTrash(MoveToTrash function);
    static MoveToTrash moveToTrashFunction();

    /// The path with its alias resolved: a path that is a symbolic link
    /// (chains followed) becomes its target's path; any other path, one that
    /// cannot be resolved, and the empty path stay as they are.
    static std::string resolvePath(const std::string& path);
    /// Whether the item (links followed) is a folder / a regular file; false
    /// when it does not exist.
    static bool isDirectory(const std::string& path);
    static bool isRegularFile(const std::string& path);
    /// Whether the folder may be written to (and entered) by this process.
    static bool isWritableDirectory(const std::string& path);
    /// The modification date (links followed); nothing when it does not exist.
    static Date modificationDateForFileAtPath(const std::string& path);
    /// The name shown for an item, as the file manager shows it (the
    /// runtime's display name: a ".localized" folder's own strings, else its
    /// name without ".localized").
    static std::string displayName(const std::string& path);
    /// The item's size in bytes (a folder's own entry, not its contents).
    static std::optional<std::uint64_t> sizeOfItemAtPath(const std::string& path, std::string* error = nullptr);
    /// The sum of the sizes; nothing, with the failing path's error, at the
    /// first path without a size. An empty list gives 0.
    static std::optional<std::uint64_t> sizeOfItemsAtPaths(const std::vector<std::string>& paths,
                                                          std::string* error = nullptr);
    /// Copies a file or a folder tree. True at once when both are the same
    /// path or reach the same item. An existing destination is removed first
    /// when overwriting is asked, else the copy fails and the destination
    /// stays as it was.
    static bool copyFile(const std::string& from, const std::string& to, bool overwriteExistingFile,
                         std::string* error = nullptr);
    /// Moves (renames) an item without ever replacing what is at `to`.
    static bool moveWithoutReplacing(const std::string& from, const std::string& to, std::string* error = nullptr);
    /// Moves the item to the Trash through the installed function.
    static bool trashFileAtPath(const std::string& path, std::string* reason = nullptr);
    /// The path with its extension (after the last "." of the last
    /// component, when that is not the first character) removed or replaced.
    static std::string deletingPathExtension(const std::string& path);
    static std::string pathExtension(const std::string& path);
    static std::string replacingPathExtension(const std::string& path, const std::string& extension);
};
