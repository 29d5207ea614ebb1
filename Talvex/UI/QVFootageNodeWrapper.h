#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVListRowThumbnail.h>

#include <kernwell/KWPtr.h>
#include <kernwell/KWString.h>
#include <widgetry/WGOutlineView.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QVChannelObjectRootBase;
class QVFootage;
class QVFootageListModule;
class QVListNodeRenderer;
class QVObjectManipulator;
class QVScene;
class QVSceneNode;

namespace ui {
class Image;
}

/// A row of the media list: one footage item, by its identifier. The row
/// keeps no pointer to the footage; every answer looks the item up in the
/// list's current document first, so a row whose footage was deleted
/// answers "", 0, false or no date until the list rebuilds.
///
/// It formats every column of the list as text and gives the values the
/// columns sort by.
class QV_EXPORT QVFootageNodeWrapper : public WGOutlineItem {
public:
    /// A row for the object behind the root channel; null for a null root.
    static std::shared_ptr<QVFootageNodeWrapper> initWithRoot(QVChannelObjectRootBase* root,
                                                              QVFootageListModule* list);
    /// A row for the footage item (its root channel); null for null.
    static std::shared_ptr<QVFootageNodeWrapper> initWithObject(QVFootage* footage, QVFootageListModule* list);

    QVFootageNodeWrapper(std::uint32_t nodeID, QVFootageListModule* list);
    ~QVFootageNodeWrapper() override;
    QVFootageNodeWrapper(const QVFootageNodeWrapper&) = delete;
    QVFootageNodeWrapper& operator=(const QVFootageNodeWrapper&) = delete;

    /// The footage's instance identifier.
    std::uint32_t nodeID() const { return _id; }
    QVFootageListModule* list() const { return _list; }

    // --- The model, looked up on every call (null without a document or scene) ---

    QVScene* scene() const;
    QVObjectManipulator* objectManipulator() const;
    QVSceneNode* sceneNode() const;
    QVFootage* footage() const;
    QVChannelObjectRootBase* channelRoot() const;

    /// Image layers and a file that is there.
    bool hasVideo() const;
    /// At least one audio track and a file that is there.
    bool hasAudio() const;
    /// Every media row has a picture (and so a row height of its own).
    bool hasImage() const { return true; }

    std::uint32_t numberOfChildren() const;
    bool hasChildren() const;
    bool isSelected() const;
    void select(bool on);

    // --- Display values ("" once the footage is gone) ---------------------------

    /// The file's name; a file inside a file package shows the package's
    /// name; without a path the file name, or the object's name.
    std::string nodeName() const;
    /// Renames the footage in one undo step; an empty or all-space name is
    /// refused (false) and the old one kept.
    bool setNodeName(const std::string& name);
    /// The thumbnail: with a picture the renderer's image of the footage at
    /// time zero (asking the renderer sends a render when it has none or it
    /// is out of date; none until the first one arrives), else the list's
    /// speaker image for sound only, or its missing-media image.
    std::shared_ptr<const ui::Image> nodeImage() const;
    /// The row's thumbnail renderer (null for a row without a list).
    QVListNodeRenderer* nodeRenderer() const { return _nodeRenderer.get(); }
    std::string footageType() const;
    /// With a picture the list's duration formatter at the footage's own
    /// rate over its frame count; for sound only hours, minutes, seconds
    /// and tenths.
    std::string duration() const;
    /// A check mark (U+2713) when something uses the footage.
    std::string isInUse() const;
    /// "w x h" of the display size.
    std::string frameSize() const;
    /// The codec's name.
    std::string encodra() const;
    std::string frameDepth() const;
    std::string frameRate() const;
    std::string dataRate() const;
    std::string audioRate() const;
    std::string audioFormat() const;
    std::string fileTotalSize() const;
    /// In the calendar format of the user default "NSShortTimeDateFormatString"
    /// (the locale's short date and time when unset), the system time zone
    /// and the user's locale.
    std::string fileCreated() const;
    std::string fileModified() const;

    // --- Sort values ----------------------------------------------------------------

    /// Seconds, when the footage has a picture or sound; else 0.
    double durationToCompare() const;
    double frameRateToCompare() const;
    double dataRateToCompare() const;
    double audioRateToCompare() const;
    std::uint64_t fileTotalSizeToCompare() const;
    /// Seconds since 1970; none without footage or with a missing file.
    std::optional<double> fileCreatedToCompare() const;
    std::optional<double> fileModifiedToCompare() const;

    // --- Formatting (the texts of the columns, from their values) -------------------

    /// Sound only: tenths t = ⌊seconds × 10 + 0.5 + 1e-7⌋, shown as
    /// "hh:mm:ss.t" with hours modulo 100.
    static std::string audioDurationText(double seconds);
    /// Bytes a second in B/s, KB/s (r / 1024) or MB/s (one decimal, floored).
    static std::string dataRateText(double bytesPerSecond);
    /// Bytes, KB (truncated), MB, GB, TB or PB (floored to 1, 2 and 3 decimals).
    static std::string fileSizeText(std::uint64_t bytes);
    /// The channel word of 1, 2 or more channels, with the sample size in
    /// bits when it is not 0.
    static std::string audioFormatText(std::uint32_t bytesPerSample, std::uint32_t channels);
    /// Whether a directory is a file package: a folder whose name ends in
    /// one of the package extensions (".app", ".bundle", ".framework",
    /// ".plugin", ".qvb", ".rtfd", ".pkg", ".fcpbundle", ".imovielibrary",
    /// ".photoslibrary", ".motn", ".moef", ".moti", ".motr").
    static bool isFilePackageAtPath(const std::string& path);
    /// A file's size and dates; false when its attributes cannot be read.
    /// The creation date is the birth time where the file system keeps one,
    /// else the earlier of the modification and status-change times. An
    /// image sequence ("shot_[0001-0120].png") is its frames in its folder
    /// together: their sizes added, the earliest creation and the latest
    /// modification (false when no frame is there).
    struct FileAttributes {
        std::uint64_t size = 0;
        double created = 0;
        double modified = 0;
    };
    static bool fileAttributes(const std::string& path, FileAttributes& attributes);
    /// A date (seconds since 1970) as fileCreated shows it.
    static std::string dateText(double secondsSince1970);

private:
    /// The footage's media path, or "" (also without footage).
    std::string path() const;
    /// fileAttributes of the media path; an image sequence's are gathered
    /// once per path and kept with the row (its folder is listed for them).
    bool mediaAttributes(FileAttributes& attributes) const;

    std::uint32_t _id;
    QVFootageListModule* _list;
    KWPtr<QVListNodeRenderer> _nodeRenderer;
    // The renderer's picture as the interface draws it, and which of the
    // renderer's pictures it was made from.
    mutable QVListRowThumbnail _thumbnail;
    mutable std::string _sequencePath;
    mutable std::optional<FileAttributes> _sequenceAttributes;
};
