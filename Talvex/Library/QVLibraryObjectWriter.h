#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWUUID.h>

#include <cstddef>
#include <optional>
#include <string>

class KWBitmap;
class QVLibraryEntry;
class QVPasteList;

/// Writes library object files: objects copied from a document (a paste
/// list) saved into a library folder as a ".plxl" project-format file that
/// the folder scan reads back as one entry. The library module's drops, its
/// preset saving and `plexa library save` use it. Main thread.
class QV_EXPORT QVLibraryObjectWriter {
public:
    /// The library object file extension.
    static constexpr const char* kExtension = "plxl";
    /// Room kept after a base name for a number and the extension (" 999.plxl").
    static constexpr std::size_t kNumberRoom = 9;
    /// The longest file name the file systems take, in bytes.
    static constexpr std::size_t kMaxNameBytes = 255;

    /// `name` with every "/", ":" and control character replaced by a blank.
    static std::string StringByReplacingInvalidFilenameChars(const std::string& name);
    /// The base name a file is written under: invalid characters replaced,
    /// leading dots dropped (a hidden file would never be listed), "Untitled"
    /// for nothing left, cut at a character boundary so that a number and
    /// the extension still fit into one file name.
    static std::string fileBaseName(const std::string& name);

    /// A path near `path` that is free: no file there and, when `parent` is
    /// given, no child of it shown under the same name. "Fire.plxl" becomes
    /// "Fire 1.plxl", "Fire 2.plxl" …; "Shapes" becomes "Shapes 1".
    static std::string createUniqueName(const std::string& path, QVLibraryEntry* parent);

    /// Writes entry `index` of `list` (every entry for a negative index) into
    /// a new library object file in `parent`'s folder. `substituteType`
    /// (when not null and not zero) stands as the only primary factory;
    /// `fileName` names the file (else "Untitled" for every entry, or the
    /// only object); `theme` goes
    /// into the file; `icon` is written as a PNG beside it. The file is
    /// written under a temporary name and moved into place without replacing
    /// anything, so that a failure leaves no partial file. Answers the new
    /// file's display path without extension, or nothing.
    static std::optional<std::string> writePasteEntryToXML(QVPasteList& list, long index, QVLibraryEntry* parent,
                                                           const KWUUID* substituteType, const std::string& fileName,
                                                           const std::string& theme, const KWBitmap* icon);

    /// Writes `image` as a PNG at `path` with its extension replaced by
    /// "png"; logs "Warning: failed to write image to PATH" on failure.
    static bool saveImage(const KWBitmap* image, const std::string& path);

    /// A hook that runs after the objects were written and before the file
    /// is closed and moved into place (tests throw from it).
    static void setWriteHook(void (*hook)());
};
