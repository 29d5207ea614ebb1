#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWURL.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QVDocument;
class QVScene;
class QVCopyFootageInfo;

/// The footage list of a media copy: each source file's path (UTF-8, an
/// image sequence by its bracketed name) to the record of its copy. Ordered
/// by source path, which is also the order the copy goes in.
using QVCopyFootageMap = std::map<std::string, QVCopyFootageInfo>;

/// The record of one media file (or one image sequence) to be copied: where
/// it comes from, where its copy goes, which footage items use it and how
/// large it is.
class QV_EXPORT QVCopyFootageInfo {
public:
    QVCopyFootageInfo() = default;
    /// A record measured as `sizeInBytes`, or unmeasured without one.
    QVCopyFootageInfo(KWURL sourceURL, KWURL destinationURL, std::vector<std::uint32_t> footageIDs,
                      std::optional<std::uint64_t> sizeInBytes);

    const KWURL& sourceURL() const { return _sourceURL; }
    const KWURL& destinationURL() const { return _destinationURL; }
    /// The paths of the two URLs in UTF-8.
    std::string sourcePath() const;
    std::string destinationPath() const;
    /// Object identifiers of the footage items that use the file, in scene order.
    const std::vector<std::uint32_t>& footageIDs() const { return _footageIDs; }
    void addFootageID(std::uint32_t footageID);
    /// The size of the file, or of all frame files of a sequence, as last
    /// measured; 0 while unmeasured.
    std::uint64_t sizeInBytes() const { return _sizeInBytes; }
    /// Whether sizeInBytes holds a measured size.
    bool sizeIsValid() const { return _sizeIsValid; }
    void setSizeInBytes(std::uint64_t size)
    {
        _sizeInBytes = size;
        _sizeIsValid = true;
    }
    /// Measures the source (again, with `force`; a measured record is kept
    /// otherwise). A source that cannot be measured leaves the size 0 and
    /// the valid flag as it was; answers whether it was measured.
    bool updateSize(bool force);
    /// updateSize(true); the size.
    std::uint64_t updateSizeInBytes();

    /// The footage list of `document`'s project for a copy into
    /// `destinationFolder`: one record per media file that the project's
    /// footage names (footage that nothing uses is left out unless
    /// `includeUnused`). Destination names are the source file names, made
    /// unique among the files already in the folder and each other (see
    /// renameClashingDestinations). Nothing without a document, a
    /// scene or a destination.
    static std::optional<QVCopyFootageMap> fileURLToFootageInfoMap(const QVDocument* document, bool includeUnused,
                                                                   const std::string& destinationFolder);
    /// The total size of all files to copy: every record is measured
    /// (unmeasured ones always, the others again when `forceUpdate`), then
    /// the sizes of the measured ones are added.
    static std::uint64_t totalSizeInBytes(QVCopyFootageMap& map, bool forceUpdate);
    /// Measures every record: the unmeasured ones always, the others again
    /// when `forceUpdate`.
    static void updateSizes(QVCopyFootageMap& map, bool forceUpdate);
    /// The number of files to copy; an image sequence counts every frame file.
    static std::uint64_t fileCount(const QVCopyFootageMap& map);
    /// Points the scene's footage at the copies: every footage item of a
    /// record whose file path is not yet the record's destination opens the
    /// destination, which on success is bound in place of its media without
    /// touching its channels (the item and every reference to it stay).
    /// Nothing without a scene.
    static void reconnectFootage(const QVCopyFootageMap& map, QVScene* scene);

    /// A name for a copy of the file `fileName` (a plain name, no folder)
    /// that is not in `taken`: the name itself, else the name with " 1",
    /// " 2", ... before its extension ("clip 2.mov"); for an image sequence
    /// ("take[001-120].png") "(1)", "(2)", ... before its frame-range bracket
    /// ("take(1)[001-120].png"), and a sequence name counts as taken when any
    /// of its frame files' names is.
    static std::string uniqueDestinationName(const std::string& fileName, const std::set<std::string>& taken);
    /// `fileName` with its extension in lower case: names that differ only
    /// there clash in one folder.
    static std::string clashKeyOf(const std::string& fileName);
    /// Gives every record of `map` a destination name of its own within the
    /// folder: records are grouped by clashKeyOf; the first of each group
    /// keeps its name (unless `present`, the files already in the folder,
    /// holds it) and the others take the first uniqueDestinationName of the
    /// group's name not yet used by any record or present file. A present
    /// file that is a finished copy of the record's source (isFinishedCopy)
    /// does not stand in the record's way: the record takes that name, and
    /// the copy is reused, so that a collect run again after a stopped one
    /// copies nothing twice.
    static void renameClashingDestinations(QVCopyFootageMap& map, const std::set<std::string>& present);
    /// Whether `destination` already holds a finished copy of the file
    /// `source`: a regular file (never a link) of the same size and the
    /// same bytes.
    static bool isFinishedCopy(const std::string& source, const std::string& destination);
    /// The size of a file, or the sum of every frame file of a sequence;
    /// none when the file, or any one frame, cannot be read.
    static std::optional<std::uint64_t> measureSource(const KWURL& source);
    /// The frame files of an image sequence URL in frame order; empty for a
    /// URL that names no sequence.
    static std::vector<KWURL> QV_imageSequenceURLs(const KWURL& url);
    /// Whether the URL names an image sequence in the media library's
    /// notation.
    static bool QV_isImageSequenceURL(const KWURL& url) { return url.isSequence(); }
    /// The size of the regular file at `path`; none when it cannot be read.
    static std::optional<std::uint64_t> QV_sizeOfItemAtPath(const std::string& path);

private:
    KWURL _sourceURL;
    KWURL _destinationURL;
    std::vector<std::uint32_t> _footageIDs;
    std::uint64_t _sizeInBytes = 0;
    bool _sizeIsValid = false;
};
