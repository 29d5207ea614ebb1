#pragma once

#include <runtime/FileSystem.h>
#include <runtime/RuntimeExport.h>

#include <string>
#include <vector>

namespace rt {

/// The tags a user gave a file, kept where the desktop's file managers look
/// for them: the extended attribute "user.xdg.tags", a comma-separated list.
///
/// Tag names are trimmed of blanks; empty names and repeats are dropped, and
/// a comma inside a name splits it (the list has no escape for it). Safe from
/// any thread; nothing throws.
class RT_EXPORT FileTags {
public:
    /// The attribute that holds the list.
    static constexpr const char* kAttributeName = "user.xdg.tags";
    /// Lists longer than this are neither read nor written.
    static constexpr std::size_t kMaxListBytes = 64 * 1024;

    /// The tags of the file at `path` (links followed), in their stored
    /// order; empty when it has none, the attribute cannot be read or the
    /// file system keeps no such attributes.
    static std::vector<std::string> read(const std::string& path);

    /// Gives the file at `path` exactly `tags`: an empty list removes the
    /// attribute. Fails when the file is missing, the file system keeps no
    /// user attributes, or the list is too long; the file itself is never
    /// changed.
    static FileSystem::Result write(const std::string& path, const std::vector<std::string>& tags);

    /// The stored form of `tags` ("red,Project X"), and the names in a
    /// stored list, both after the rules above.
    static std::string join(const std::vector<std::string>& tags);
    static std::vector<std::string> split(const std::string& list);
};

} // namespace rt
