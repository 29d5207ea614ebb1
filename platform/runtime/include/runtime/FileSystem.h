#pragma once

#include <runtime/RuntimeExport.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace rt {

/// File helpers that the rest of the runtime builds on, and confined deletion.
///
/// Paths are UTF-8 byte strings as the kernel sees them. Every function is
/// safe from any thread (none keeps state but the refusal count); none throws.
class RT_EXPORT FileSystem {
public:
    /// The answer of an operation that can fail: `ok`, or a reason meant for
    /// a log line.
    struct Result {
        bool ok = false;
        std::string reason;

        static Result success() { return {true, {}}; }
        static Result failure(std::string why) { return {false, std::move(why)}; }
        explicit operator bool() const { return ok; }
    };

    /// Deletes `path` — a file, a symbolic link or a whole folder tree — but
    /// only when it lies inside `root`.
    ///
    /// `root` is resolved (symbolic links and all); `path` is resolved up to
    /// its last component, which is never followed: a link is deleted as a
    /// link and its target survives. A relative `path` is taken relative to
    /// `root`. Inside a folder tree no link is followed either: the walk
    /// opens each folder with O_NOFOLLOW relative to its parent and deletes
    /// with unlinkat, so a link swapped in during the walk cannot redirect it
    /// outside the root. `root` itself is refused unless `allowRoot` is true.
    ///
    /// Failure reasons: "the root folder does not exist", "the path lies
    /// outside the root", "the path is the root itself", "no such file or
    /// folder", "the folder tree is too deep", or "<path>: <system error>".
    /// A failure in the middle of a tree leaves what was not yet deleted.
    static Result removeConfined(const std::string& root, const std::string& path, bool allowRoot = false);

    /// Deletes the absolute `path` as removeConfined does, when it lies inside
    /// one of `roots` (never a root itself). A path inside none of them — or a
    /// relative one — is kept: the refusal is logged as a warning and counted
    /// (refusedDeletionCount), and the answer is "the path lies outside the
    /// allowed folders". Other failures answer as removeConfined.
    /// For deleting files whose paths come from documents, which may have
    /// been crafted to name any file of the user's.
    static Result removeConfinedToAny(const std::vector<std::string>& roots, const std::string& path);
    /// Deletions refused by removeConfinedToAny since the process started.
    static std::uint64_t refusedDeletionCount();

    /// True when something exists at `path` (a link counts when its target exists).
    static bool exists(const std::string& path);
    /// True when `path` is a folder (following links).
    static bool isDirectory(const std::string& path);
    /// True when `path` itself is a symbolic link.
    static bool isSymbolicLink(const std::string& path);

    /// Creates `path` and any missing parents with `mode` (before the umask).
    /// An existing folder is a success; an existing non-folder is a failure.
    static Result createDirectories(const std::string& path, mode_t mode = 0755);

    /// Replaces `path` with `data` so that readers see either the old or the
    /// new content, never a mix: writes a temporary file beside it, flushes it
    /// to disk, renames it over `path` and flushes the folder. The file gets
    /// exactly `mode` (the umask does not apply). On failure `path` is left
    /// as it was and no temporary file remains.
    static Result writeFileAtomically(const std::string& path, std::string_view data, mode_t mode = 0644);

    /// Reads a whole regular file into `out`. Fails for a file larger than
    /// `maxBytes`, for a folder or other non-regular file, or on any I/O error.
    static Result readFile(const std::string& path, std::string& out, std::size_t maxBytes = 16u << 20);

    /// The absolute path with every link, "." and ".." resolved; empty when
    /// the path does not exist.
    static std::string resolvePath(const std::string& path);

    /// True when `path` equals `folder` or lies below it, compared component
    /// by component ("/a/bc" is not inside "/a/b"). Both must be absolute and
    /// already resolved; no file-system access.
    static bool isInside(const std::string& folder, const std::string& path);

    /// An entry of a folder's listing: its name and the type the listing
    /// gives (DT_DIR, DT_REG, DT_LNK, ... or DT_UNKNOWN where the file
    /// system does not say).
    struct FolderEntry {
        std::string name;
        unsigned char type = 0;
    };
    /// The entries of `folder` in listing order, "." and ".." left out;
    /// none when it cannot be listed.
    static std::vector<FolderEntry> listFolderEntries(const std::string& folder);
    /// The names of `folder`'s entries in listing order, "." and ".." left
    /// out; none when it cannot be listed.
    static std::vector<std::string> listFolder(const std::string& folder);

    /// Joins two path pieces with exactly one "/" between them.
    static std::string join(const std::string& a, const std::string& b);
    /// The folder holding `path` (trailing slashes aside): "." for a bare
    /// name, "/" for an entry of the root.
    static std::string parentFolder(const std::string& path);
    /// The last component of `path` (everything after its last "/").
    static std::string lastComponent(const std::string& path);

    /// Moves `path` into the user's Trash through the process's current
    /// rt::Trash (runtime/Trash.h: the freedesktop Trash unless a test
    /// installed another); `trashedPath`, when given, receives where it lies.
    static Result moveToTrash(const std::string& path, std::string* trashedPath = nullptr);

    /// The name the file manager shows for `path`: for a folder named
    /// "<name>.localized", the text for "<name>" in its
    /// ".localized/<language>.strings" of the first of `languages` (empty:
    /// the user's preferred languages) that has one, else in
    /// ".localized/en.strings", else "<name>"; any other path its last
    /// component as it is. The strings files may be UTF-16 (with a
    /// byte-order mark) or UTF-8.
    static std::string displayName(const std::string& path,
                                   const std::vector<std::string>& languages = std::vector<std::string>());
};

} // namespace rt
