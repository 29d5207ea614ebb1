#pragma once

#include <Talvex/Library/QVLibraryEntry.h>

#include <string>

/// The kind icons the library shows for files and folders it has no picture
/// of: one per kind, chosen by the file's MIME type as the desktop's
/// shared-mime-info names it (its globs2 files, read directly).
namespace QVLibWorkspaceIcons {

enum class Kind { folder, volume, movie, still, sequence, audio, text, document };

/// The MIME type the desktop's file-name patterns give a file name
/// ("application/octet-stream" when none matches). Safe from any thread.
QV_EXPORT std::string mimeTypeForName(const std::string& fileName);
/// The kind of a MIME type: video, image, audio and text families, folders;
/// everything else is a document.
QV_EXPORT Kind kindForMimeType(const std::string& mimeType);
/// The kind of a file or folder by its name.
QV_EXPORT Kind kindForPath(const std::string& path, bool isFolder);
/// The icon's resource name ("M_Workspace_Movie_Icon", …).
QV_EXPORT std::string iconName(Kind kind);
/// A new icon of the kind (its picture shared with every other), at the
/// picture's own size; null when the artwork is missing.
QV_EXPORT QVLibraryIconRef icon(Kind kind);
/// The icon of a file or folder (by its name; a volume's for volumes).
QV_EXPORT QVLibraryIconRef iconForPath(const std::string& path, bool isFolder);
/// Drops the loaded artwork (the icon loader changed).
QV_EXPORT void forgetIcons();

} // namespace QVLibWorkspaceIcons
