#pragma once

#include <Talvex/Library/QVLibraryEntry.h>

#include <kernwell/KWHash128.h>

#include <string>
#include <vector>

class KWHashWriteStream;

/// The library cache: the file-system part of the library tree kept on disk
/// between runs, and the key that says whether it still matches the library
/// folders.
///
/// The archive is ours: a JSON object per entry holding its class name and
/// the entry's archive keys, children under "descendants". It is written
/// atomically and read with bounds (16 MiB, nesting 64, 10^6 entries, every
/// value's type checked); anything else is refused and the tree rebuilt.
namespace QVLibraryCache {

/// Seconds from 1970-01-01 to 2001-01-01 UTC, the reference date of the key.
inline constexpr double kReferenceDate = 978307200.0;

/// The key of the library folders as they are now: every item's
/// modification time below the roots (unset roots left out), then 1 and
/// the preferred localisations. The tree built inside the host editing
/// application is another tree than the application's, so its key starts
/// with a mark of its own: the two never match, whatever the folders hold.
QV_EXPORT KWHash128 calcCacheKey(const std::vector<std::string>& roots, const std::vector<std::string>& languages,
                                 bool hosted = false);
/// Feeds one folder tree into the key: names beginning with "." are
/// skipped; links to folders are followed, at most four on one path.
QV_EXPORT void getFolderKey(const std::string& folder, KWHashWriteStream& stream, int symbolicLinkLevel);

/// The archive text of a tree (marks what is kept with checkForFileEntries).
QV_EXPORT std::string archiveText(QVLibraryEntry& root);
/// The tree of an archive text; null, with the reason, when it is refused.
QV_EXPORT QVLibraryEntry::Ref readArchiveText(const std::string& text, std::string* reason = nullptr);
/// Writes the archive of `root` at `path` atomically.
QV_EXPORT bool writeArchive(const std::string& path, QVLibraryEntry& root);
/// Reads the archive at `path`; null when missing, too large or refused.
QV_EXPORT QVLibraryEntry::Ref readArchive(const std::string& path, std::string* reason = nullptr);

/// Limits of the reader.
inline constexpr std::size_t kMaxArchiveBytes = 16u << 20;
inline constexpr std::size_t kMaxArchiveDepth = 64;
inline constexpr std::size_t kMaxArchiveEntries = 1000000;

} // namespace QVLibraryCache
