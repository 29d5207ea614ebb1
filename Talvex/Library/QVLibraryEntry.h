#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWUUID.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class KWBitmap;
class QVFactory;
class QVLibraryEntry;
class QVLibraryEntryFilter;
class QVLibraryAVPlayer;
class QVLibThumbnailInfo;
class QVLibraryPreviewCtrl;
class QVPasteList;
class QVFactoryBase;
class KWSerializer;

namespace rt {
class Json;
}

/// An icon of the library: one bitmap, drawn once at its full size, and the
/// size it is shown at now. Entries and their clones share one icon; only
/// its display size changes.
struct QV_EXPORT QVLibraryIcon {
    std::shared_ptr<KWBitmap> bitmap;
    double width = 0;  ///< display size in points
    double height = 0;
    /// The bitmap's own size (0 × 0 without one).
    double pixelWidth() const;
    double pixelHeight() const;
    /// A new icon of the bitmap, shown at the bitmap's own size.
    static std::shared_ptr<QVLibraryIcon> atFullSize(std::shared_ptr<KWBitmap> bitmap);
};
using QVLibraryIconRef = std::shared_ptr<QVLibraryIcon>;

/// What a library tree asks of the browser module that shows it. The module
/// of the interface implements it; the model stays free of interface code.
class QV_EXPORT QVLibraryOwner {
public:
    virtual ~QVLibraryOwner();
    /// Whether this owner is the library itself (only then does a folder scan
    /// record which library roots hold a folder).
    virtual bool isLibraryModule() const { return false; }
    /// Whether runs of numbered stills show as one sequence entry.
    virtual bool collapseSequences() const { return true; }
    /// Sorts `entry`'s children in the module's current order.
    virtual void sortEntry(QVLibraryEntry& entry);
    /// Asks for the shown folder's contents to be read again in the next
    /// update pass (a media library delivered groups or items).
    virtual void setNeedsContentUpdate() {}
    /// Asks for the shown entries' icons to be drawn again (a media group's
    /// picture arrived).
    virtual void setNeedsIconUpdate() {}
    /// What the thumbnail reader runs on the main loop when a thumbnail it
    /// made for this owner is ready: the owner's list shown again, or
    /// nothing once the owner is gone (the closure holds no strong
    /// reference). Empty: nobody is told.
    virtual std::function<void()> thumbnailRefresh() { return {}; }
    /// The entry at a library path below `root` (see QVLibraryEntry::findDescendant).
    virtual QVLibraryEntry* entryForLibraryPath(const std::string& path, QVLibraryEntry* root, bool byDisplayName);
};

/// A node of the library tree: category folders, folders and files of the
/// library folders, content items and separators. Every source derives from
/// it. The tree is owned top-down: children are held by their parent's
/// list; the parent and owner are plain back-references.
///
/// Entries are made and changed on the main thread only.
class QV_EXPORT QVLibraryEntry : public std::enable_shared_from_this<QVLibraryEntry> {
public:
    using Ref = std::shared_ptr<QVLibraryEntry>;

    /// The flag word. The archive stores it, so the values are fixed.
    enum Flag : std::uint32_t {
        kSelected = 0x1,
        kCollapsed = 0x2,
        kLeaf = 0x4,
        kSeparator = 0x8,
        kReadOnly = 0x10,
        kInUserDir = 0x20,
        kInGlobalDir = 0x40,
        kArchiveMark = 0x80,
        kFixedOrder = 0x100,
        kNotReadable = 0x200,
        kDocumentFile = 0x400,
        kInAppBundle = 0x800,
        kRootMarker = 0x1000,
        kInOlderUserDir = 0x4000,
        kSequence = 0x10000,
        kXML = 0x20000,
        kContentsUnread = 0x40000,
        kAlias = 0x80000,
        kPackage = 0x100000,
        kFolder = 0x200000,
        kVolume = 0x400000,
        kXMLDataRead = 0x800000,
        kMountedVolume = 0x1000000,
        kPrefersAlias = 0x2000000,
        kRealThumbnail = 0x4000000,
        kNetworkLink = 0x8000000,
        kAliasVolumeMissing = 0x10000000,
        kCustomIcon = 0x20000000,
    };
    /// The location bits: user, older user, machine-wide, application bundle.
    static constexpr std::uint32_t kRootMask = 0x4860;
    static constexpr std::uint32_t kNewEntryFlags = kCollapsed | kLeaf;
    /// The size icons are made at.
    static constexpr double kIconWidth = 288;
    static constexpr double kIconHeight = 210;

    QVLibraryEntry(QVLibraryEntry* parent, const std::string& name);
    virtual ~QVLibraryEntry();
    QVLibraryEntry(const QVLibraryEntry&) = delete;
    QVLibraryEntry& operator=(const QVLibraryEntry&) = delete;

    /// The class name the archive records.
    virtual const char* className() const { return "QVLibraryEntry"; }
    /// A copy: no parent, no children; strings, dates and icons shared.
    virtual Ref copy() const;

    // Tree and ownership.
    void addDescendant(const Ref& child);
    /// Removes the child at index (nothing when out of range).
    void removeDescendantAt(std::size_t index);
    /// Removes `child` from the children (nothing when absent).
    void removeDescendant(const QVLibraryEntry* child);
    /// Whether a children list exists (even an empty one).
    bool hasDescendantArray() const { return _hasDescendantArray; }
    /// Gives the entry its children list, empty when it has no children (a
    /// folder restored as read: it is then checked for changes as one read
    /// now would be).
    void setHasDescendantArray() { _hasDescendantArray = true; }
    const std::vector<Ref>& getDescendants() const { return _descendants; }
    QVLibraryEntry* getDescendant(std::size_t index) const;
    virtual bool hasDescendants();
    virtual std::size_t numberOfDescendants();
    virtual bool hasDescendants(const QVLibraryEntryFilter* filter);
    virtual std::size_t numberOfDescendants(const QVLibraryEntryFilter* filter);
    virtual QVLibraryEntry* getDescendant(std::size_t index, const QVLibraryEntryFilter* filter);
    QVLibraryEntry* getParent() const { return _parent; }
    void setParent(QVLibraryEntry* parent) { _parent = parent; }
    QVLibraryOwner* getOwner() const;
    void setOwner(QVLibraryOwner* owner) { _owner = owner; }
    void setCloneOf(QVLibraryEntry* entry) { _cloneOfEntry = entry; }
    QVLibraryEntry* getCloneOf() const { return _cloneOfEntry; }
    virtual void setGetDescendants(bool) {}
    virtual void forceReadOfContents() {}
    virtual void forceReadOfContents(std::uint32_t) {}

    // Flags.
    void setFlags(std::uint32_t bits) { _flags |= bits; }
    void clearFlags(std::uint32_t bits) { _flags &= ~bits; }
    std::uint32_t getFlags() const { return _flags; }
    std::uint32_t getRootFlags() const { return _flags & kRootMask; }
    bool isSelected() const { return _flags & kSelected; }
    void select();
    void deselect() { clearFlags(kSelected); }
    void deselectAll();
    bool isCollapsed() const { return _flags & kCollapsed; }
    void collapse(bool collapsed) { collapsed ? setFlags(kCollapsed) : clearFlags(kCollapsed); }
    bool isLeaf() const { return _flags & kLeaf; }
    bool isSeparator() const { return _flags & kSeparator; }
    virtual bool isReadOnly() const { return _flags & kReadOnly; }
    bool isReadable() const { return !(_flags & kNotReadable); }
    bool isInUserDir() const { return _flags & kInUserDir; }
    void setIsInUserDir(bool on) { on ? setFlags(kInUserDir) : clearFlags(kInUserDir); }
    bool isInGlobalDir() const { return _flags & kInGlobalDir; }
    void setIsInGlobalDir(bool on) { on ? setFlags(kInGlobalDir) : clearFlags(kInGlobalDir); }
    bool isInAppBundle() const { return _flags & kInAppBundle; }
    void setIsInAppBundle(bool on) { on ? setFlags(kInAppBundle) : clearFlags(kInAppBundle); }
    bool isInPreTollanUserDir() const { return _flags & kInOlderUserDir; }
    void setIsInPreTollanUserDir(bool on) { on ? setFlags(kInOlderUserDir) : clearFlags(kInOlderUserDir); }
    /// Sets the user-folder bit on every folder of the subtree.
    void setInUserDirFlagForFolders();
    double getSelectedTime() const { return _selectedTime; }

    // Names and texts.
    const std::string& getName() const { return _name; }
    virtual void setName(const std::string& name) { _name = name; }
    const std::string& getDisplayName() const { return _displayName.empty() ? _name : _displayName; }
    /// Stores the name; a document extension is split off and kept as the
    /// hidden extension.
    void setDisplayName(const std::string& name);
    bool hasOwnDisplayName() const { return !_displayName.empty(); }
    static bool isPathExtensionXML(const std::string& extension);
    /// The hidden extension with its leading "."; empty when none.
    std::string getHiddenExtension() const;
    void setHiddenExtension(const std::string& extension) { _hiddenExtension = extension; }
    const std::string& getLastPathComponent() const { return _lastPathComponent; }
    void setLastPathComponent(const std::string& component) { _lastPathComponent = component; }
    const std::string& getDescription() const { return _description; }
    /// Stores the description; file-system entries also write it into their
    /// file when `modifyFile` (answering whether that worked).
    virtual bool setDescription(const std::string& text, bool modifyFile);
    const std::string& getTheme() const { return _theme; }
    virtual bool setTheme(const std::string& theme, bool modifyFile);
    virtual std::string getArtist() const { return {}; }
    virtual std::string getAlbum() const { return {}; }
    virtual std::string getDescriptionLine1();
    virtual std::string getDescriptionLine2() { return {}; }
    virtual std::string getDescriptionLine3() { return {}; }
    virtual std::string getDescriptionLine4() { return {}; }
    virtual std::string getDescriptionLine5() { return {}; }
    /// Seconds since 1970; none until set.
    std::optional<double> getModifiedDate() const { return _modifiedDate; }
    void setModifiedDate(std::optional<double> date) { _modifiedDate = date; }
    /// Sets the date to the distant past, so the next check re-reads.
    void dirty();
    static constexpr double kDistantPast = -62135596800.0; // 0001-01-01 UTC
    std::uint64_t getFileSize() const { return _fileSize; }
    void setFileSize(std::uint64_t size) { _fileSize = size; }
    std::string getFileSizeAsString() const;
    /// The size text of `size` bytes (the folder text aside).
    static std::string fileSizeText(std::uint64_t size);
    virtual std::uint32_t getDuration() { return 0; }
    virtual double getFrameRate() { return 30.0; }
    virtual std::string getDurationAsString();
    /// The duration text of `frames` at `rate` frames per second.
    static std::string durationText(std::uint32_t frames, double rate);
    double getDurationInSeconds();
    virtual bool isSequence() const { return false; }

    // Object type.
    void setFactoryID(const KWUUID& id);
    const KWUUID& getFactoryID() const { return _objectType; }
    QVFactory* getFactory() const { return _factory; }
    virtual bool isTypeOfObject(const KWUUID& id) const;
    bool getIsFullyBlocked() const { return _isFullyBlocked; }
    void setIsFullyBlocked(bool blocked) { _isFullyBlocked = blocked; }

    // Paths.
    /// The full path on disk under the root that `rootFlags` chooses.
    virtual std::optional<std::string> getAbsolutePath(bool resolve, std::uint32_t rootFlags) const;
    std::optional<std::string> getAbsolutePath(bool resolve) const { return getAbsolutePath(resolve, getRootFlags()); }
    virtual std::optional<std::string> getThumbnailPath() const { return getAbsolutePath(true); }
    std::string getDisplayPath() const;
    /// Makes the entry's folder (and, for a root, its parents); a
    /// ".localized" folder gets its strings files. Answers success.
    bool createDirectoryStructure();

    // Sorting.
    virtual int compareDisplayName(QVLibraryEntry& other);
    virtual int compareDisplayNameDescending(QVLibraryEntry& other) { return -compareDisplayName(other); }
    virtual int compareDisplayNameFoldersLast(QVLibraryEntry& other);
    virtual int compareDisplayNameDescendingFoldersLast(QVLibraryEntry& other);
    virtual int compareModifiedDate(QVLibraryEntry& other);
    virtual int compareModifiedDateDescending(QVLibraryEntry& other) { return -compareModifiedDate(other); }
    virtual int compareFileSize(QVLibraryEntry& other);
    virtual int compareFileSizeDescending(QVLibraryEntry& other) { return -compareFileSize(other); }
    int compareDuration(QVLibraryEntry& other);
    int compareDurationDescending(QVLibraryEntry& other) { return -compareDuration(other); }
    int compareSelectedTime(const QVLibraryEntry& other) const;
    int compareArtist(QVLibraryEntry& other);
    int compareArtistDescending(QVLibraryEntry& other) { return -compareArtist(other); }
    int compareAlbum(QVLibraryEntry& other);
    int compareAlbumDescending(QVLibraryEntry& other) { return -compareAlbum(other); }

    /// The sort orders; each sorts the whole subtree in place (stably).
    enum class SortOrder {
        name, nameDescending, nameFoldersLast, nameDescendingFoldersLast, date, dateDescending, size,
        sizeDescending, duration, durationDescending, icons, iconsFoldersLast, artist, artistDescending, album,
        albumDescending, kind, kindDescending,
    };
    void sort(SortOrder order);
    void sortByName() { sort(SortOrder::name); }
    void sortByNameDescending() { sort(SortOrder::nameDescending); }
    void sortByNameFoldersLast() { sort(SortOrder::nameFoldersLast); }
    void sortByNameDescendingFoldersLast() { sort(SortOrder::nameDescendingFoldersLast); }
    void sortByDate() { sort(SortOrder::date); }
    void sortByDateDescending() { sort(SortOrder::dateDescending); }
    void sortBySize() { sort(SortOrder::size); }
    void sortBySizeDescending() { sort(SortOrder::sizeDescending); }
    void sortByDuration() { sort(SortOrder::duration); }
    void sortByDurationDescending() { sort(SortOrder::durationDescending); }
    /// The icon view's orders: by name, leaving a fixed-order entry's
    /// subtree as it is.
    void sortByIcons() { sort(SortOrder::icons); }
    void sortByIconsFoldersLast() { sort(SortOrder::iconsFoldersLast); }
    void sortByArtist() { sort(SortOrder::artist); }
    void sortByArtistDescending() { sort(SortOrder::artistDescending); }
    void sortByAlbum() { sort(SortOrder::album); }
    void sortByAlbumDescending() { sort(SortOrder::albumDescending); }
    /// Kind has no order: nothing moves.
    void sortByKind() { sort(SortOrder::kind); }
    void sortByKindDescending() { sort(SortOrder::kindDescending); }

    // Icons.
    /// The icon shown at `width` × `height`, made once and shared with clones.
    QVLibraryIconRef getIcon(double width, double height);
    QVLibraryIconRef getSmallPreviewIcon(double width, double height, bool useFinderIcons);
    /// The icon makers subclasses override: an icon of kIconWidth ×
    /// kIconHeight; clearing `retain` keeps it from being cached.
    virtual QVLibraryIconRef getIconForEntry(double width, double height, bool& retain);
    virtual QVLibraryIconRef getSmallPreviewIconForEntry(bool useFinderIcons);
    virtual void rescaleIcon(const QVLibraryIconRef& icon, double width, double height);
    /// Drops the cached icons of this entry and its descendants.
    void resetIcons();
    static void loadIcons();
    static QVLibraryIconRef getDefaultFolderIcon();
    static QVLibraryIconRef getDefaultFolderSmallIcon();
    static QVLibraryIconRef getGenericXMLIcon();
    static QVLibraryIconRef getLibraryBadgeIcon();
    /// Where loadIcons finds its artwork: a function from resource name to
    /// icon (null: the framework bundle's PNG of that name). For tests.
    static void setIconLoader(std::function<QVLibraryIconRef(const std::string&)> loader);
    /// A factory's library icon: the PNG at `nameOrPath` when that is a file,
    /// else the framework's resource of that name (through the icon loader
    /// when one is set). Made anew at each call; null when there is none.
    static QVLibraryIconRef loadLibraryIcon(const std::string& nameOrPath);

    // Previews (what the library's preview pane shows of the entry).
    /// The name the entry's preview file is looked for by: "NAME.plxp"
    /// beside the content it previews.
    virtual std::string getPreviewName() const { return _name; }
    /// The path of the entry's preview file, when one exists: in the
    /// entry's own user folder, else in the machine-wide library and then
    /// the application bundle (so the machine-wide library may hold preview
    /// files for content of the bundle), else beside an entry of no root.
    virtual std::optional<std::string> getPreviewPath() const;
    /// 0 none (the icon shows), 1 a still (getPreviewImage), 2 a movie
    /// (getPreviewMovie), 3 and 4 a live preview (getPreviewController; 4
    /// can play). Entries with a preview file answer 4; filters and
    /// behaviours without one 2 (their default movie); the rest 0.
    virtual std::int32_t getPreviewType();
    /// 1 plays the preview 0.3 seconds after selection; 2 does so only while
    /// the click-to-play preference is on.
    virtual std::uint32_t getPreviewOptions() { return 2; }
    virtual QVLibraryIconRef getPreviewImage() { return nullptr; }
    /// The entry's own movie (none here; file-system movies answer theirs).
    virtual std::optional<std::string> getMovie() { return std::nullopt; }
    /// The movie file the pane plays (an image sequence in KWURL's
    /// notation): here the default movie of filters and behaviours, none
    /// for other entries or when the movie is missing.
    virtual std::optional<std::string> getPreviewMovie();
    /// The movie shown in full (the same here).
    std::optional<std::string> fullPreviewMovie() { return getPreviewMovie(); }
    /// A player for the entry's own media file, which the pane prefers to
    /// the preview movie (none here; media files answer theirs).
    virtual std::shared_ptr<QVLibraryAVPlayer> previewAVPlayer() { return nullptr; }
    /// A live preview: a new controller with a preview scene of its own,
    /// made by the maker the interface installs (none without one). Nothing
    /// is cached: each call builds a new document.
    virtual std::shared_ptr<QVLibraryPreviewCtrl> getPreviewController();
    using PreviewControllerMaker = std::function<std::shared_ptr<QVLibraryPreviewCtrl>(QVLibraryEntry& entry)>;
    static void setPreviewControllerMaker(PreviewControllerMaker maker);
    /// The maker of the live generator previews (a new node of the entry's
    /// factory alone in a scene), which the interface installs too.
    static void setGeneratorPreviewControllerMaker(PreviewControllerMaker maker);
    static std::shared_ptr<QVLibraryPreviewCtrl> makeGeneratorPreviewController(QVLibraryEntry& entry);
    /// Fills `list` with the objects the entry stands for (what a drag of it
    /// carries); the base adds nothing and answers false. Entries backed by
    /// a factory make a new object of it.
    virtual bool getPasteEntries(QVPasteList& list);
    /// The default movie of filters (true) or behaviours (false) in the
    /// framework bundle, when it is there.
    static std::optional<std::string> defaultPreviewMoviePath(bool filter);
    /// The two kinds of a plug-in bundle that have no default preview.
    static const KWUUID& kNoDefaultPreviewType1();
    static const KWUUID& kNoDefaultPreviewType2();

    // Browsing state and maintenance.
    std::vector<std::string> backupCollapsedEntries();
    void backupCollapsedEntries(std::vector<std::string>& paths);
    void restoreCollapsedEntries(const std::vector<std::string>& paths);
    void checkForFileEntries();
    virtual bool shouldBeArchived() const { return _flags & (kArchiveMark | kLeaf); }
    virtual void reReadDirectoryContents();
    virtual void reReadSubDirectoryContents() { reReadDirectoryContents(); }
    bool checkForModifiedFolders();
    /// The child whose name (or display name) is the path's component at
    /// `location`; advances `location` past it. See the model notes.
    QVLibraryEntry* findDescendant(const std::string& path, bool useDisplayName, std::size_t& location,
                                   std::size_t& length, std::uint32_t locFlags);
    QVLibraryEntry* findDescendant(const std::string& path, bool useDisplayName, std::uint32_t locFlags);
    /// Whether this is a file-system entry (the deletion and re-read rules ask).
    virtual bool isFileSystemEntry() const { return false; }

    // Deletion.
    bool canBeDeleted();
    /// Moves the entry's file to the Trash and removes it from its parent.
    bool deleteEntry();
    bool deleteSelected();
    /// Answers whether a path is the file of an open document (null: the
    /// application's document controller is asked). For tests.
    static void setOpenDocumentCheck(std::function<bool(const std::string&)> check);
    /// Whether `path` is the file of an open document (by the check above).
    static bool isOpenDocumentFile(const std::string& path);
    /// The frame files of a sequence entry, in frame order (empty here).
    virtual std::vector<std::string> getSequenceFramePaths() const { return {}; }

    // Archive: the entry's keys into an object, and back.
    virtual void encode(rt::Json& object);
    /// Reads the keys of `object`; false when a value has the wrong type.
    virtual bool decode(const rt::Json& object);

    // The four library roots, set once per process by the library module.
    static std::string kUserRootPath;
    static std::string kPreTollanUserRootPath;
    static std::string kGlobalRootPath;
    static std::string kAppBundleRootPath;
    /// The root folder chosen by root flags (user first); null for none.
    static const std::string* rootPathForFlags(std::uint32_t rootFlags);

    // Thumbnail caches of the file-system entries, and their lock. The
    // pictures and their facts are the two halves of one bounded cache
    // (QVLibThumbnail), by file path; every lookup takes the lock.
    static std::mutex& getThumbnailCacheLock();
    /// Makes the cache, once for the process (loadIcons calls it).
    static void maybeInitThumbnailCache();
    /// The picture cached under `key`, or null.
    static QVLibraryIconRef getThumbnailCache(const std::string& key);
    /// The media facts cached with it, or null.
    static std::shared_ptr<const QVLibThumbnailInfo> getThumbnailInfoCache(const std::string& key);

protected:
    /// Copies this entry's fields into `to` (the copy's parent and children stay empty).
    void copyFieldsTo(QVLibraryEntry& to) const;
    /// Appends `object` to `list` as an entry the pasteboard owns, its second
    /// name this entry's library path (the sources the registry builds).
    void appendOwnedPasteEntry(QVPasteList& list, QVFactoryBase* object, KWSerializer* serializer) const;
    /// Moves a path to the Trash (through rt::FileSystem::moveToTrash).
    static bool recycle(const std::string& path);

    QVLibraryEntry* _parent = nullptr;
    std::string _name;
    QVLibraryIconRef _icon;
    QVLibraryIconRef _smallIcon;
    QVLibraryIconRef _smallFinderIcon;
    std::vector<Ref> _descendants;
    bool _hasDescendantArray = false;
    std::uint32_t _flags = kNewEntryFlags;
    std::optional<double> _modifiedDate;
    std::uint64_t _fileSize = 0;
    QVLibraryOwner* _owner = nullptr;
    KWUUID _objectType;
    std::string _description;
    std::string _hiddenExtension;
    double _selectedTime = 0;
    std::string _displayName;
    std::string _lastPathComponent;
    QVFactory* _factory = nullptr;
    QVLibraryEntry* _cloneOfEntry = nullptr;
    std::string _theme;
    bool _isFullyBlocked = false;
};

/// The filter by kind, name, theme and object type with which a view
/// narrows what a folder shows.
class QV_EXPORT QVLibraryEntryFilter {
public:
    QVLibraryEntryFilter() = default;
    QVLibraryEntryFilter(int type, const KWUUID& include1, const KWUUID& include2, const KWUUID& exclude,
                         const std::string& name, const std::string& theme);

    void setEntryType(int type) { _typeOfEntry = type; }
    int getEntryType() const { return _typeOfEntry; }
    void setIncludeType1(const KWUUID& id) { _includeType1 = id; }
    const KWUUID& getIncludeType1() const { return _includeType1; }
    void setIncludeType2(const KWUUID& id) { _includeType2 = id; }
    const KWUUID& getIncludeType2() const { return _includeType2; }
    void setExcludeType(const KWUUID& id) { _excludeType = id; }
    const KWUUID& getExcludeType() const { return _excludeType; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    void setTheme(const std::string& theme) { _theme = theme; }
    const std::string& getTheme() const { return _theme; }

    bool isAllowed(QVLibraryEntry& entry) const;
    bool allAllowed() const;

private:
    int _typeOfEntry = 0;
    std::string _name;
    std::string _theme;
    KWUUID _includeType1;
    KWUUID _includeType2;
    KWUUID _excludeType;
};
