#pragma once

#include <Talvex/Library/QVLibThumbnail.h>
#include <Talvex/Library/QVLibraryEntry.h>

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

/// What a folder scan keeps of one file before it becomes an entry.
struct QV_EXPORT QVLibEntryFileInfo {
    std::string fileName;
    std::string displayName;
    bool isFolder = false;
    bool isXML = false;
    bool isAlias = false;
    bool aliasVolumeMissing = false;
    bool isMovie = false;
    bool isPackage = false;
    bool isNetworkLink = false;
    bool notWritable = false;
    bool notReadable = false;
    bool hasCustomIcon = false;
    std::uint64_t fileSize = 0;
    double modifiedDate = 0;
};

/// The library entry of something on disk: a folder of library content, a
/// file in it, a run of numbered stills shown as one sequence, a mounted
/// volume, or the computer entry that lists the volumes. Folders are read
/// lazily, the first time their children are counted.
///
/// On Linux aliases are symbolic links; Finder information (invisible
/// marks, type codes, custom icons) does not exist, so those bits are never
/// set; packages are folders with a package extension.
class QV_EXPORT QVFileSystemLibEntry : public QVLibraryEntry {
public:
    using Ref = std::shared_ptr<QVFileSystemLibEntry>;

    QVFileSystemLibEntry(QVLibraryEntry* parent, const std::string& name, std::uint32_t typeFlags);
    const char* className() const override { return "QVFileSystemLibEntry"; }
    QVLibraryEntry::Ref copy() const override;

    /// A root entry for the folder at `path`, read at once.
    static Ref buildTreeForPath(const std::string& path, const std::string& rootName, std::uint32_t flags,
                                QVLibraryOwner* owner);
    /// The computer entry: "/" and the user's mounted volumes.
    static Ref buildTree();
    /// Brings the computer entry's volume children up to date.
    static void validateTree(QVFileSystemLibEntry& computer);

    /// One mounted file system as the computer entry lists it.
    struct Volume {
        std::string path;
        std::string name;
        bool local = true;
    };
    /// The volumes of a mountinfo text (the format of /proc/self/mountinfo):
    /// "/" and mounts under /media, /mnt, /run/media and `home`, never the
    /// pseudo file systems; network types are not local.
    static std::vector<Volume> volumesFromMountInfo(const std::string& text, const std::string& home);
    /// Where the volume list is read (tests point it at a fixture).
    static void setMountInfoPath(const std::string& path);

    bool isSequence() const override { return _flags & kSequence; }
    bool isXML() const { return _flags & kXML; }
    bool isAlias() const { return _flags & kAlias; }
    bool isBundle() const { return _flags & kPackage; }
    bool isVolume() const { return _flags & kVolume; }
    bool prefersAlias() const { return _flags & kPrefersAlias; }
    bool isFolderOrVolume() const { return _flags & (kFolder | kVolume); }
    bool isReadOnly() const override;
    bool isFileSystemEntry() const override { return true; }

    bool hasDescendants() override;
    bool hasDescendants(const QVLibraryEntryFilter* filter) override;
    std::size_t numberOfDescendants() override;
    std::size_t numberOfDescendants(const QVLibraryEntryFilter* filter) override;
    void setGetDescendants(bool unread) override;
    /// The folder scan, under the root `rootOverride` chooses (0: the
    /// entry's own location bits).
    void readDirectoryContents(std::uint32_t rootOverride);
    void reReadDirectoryContents() override;
    void reReadSubDirectoryContents() override;
    void forceReadOfContents() override { forceReadOfContents(0); }
    void forceReadOfContents(std::uint32_t rootOverride) override;

    void setName(const std::string& name) override;
    std::vector<std::string> getSequenceFramePaths() const override;

    int compareTopPaneEntries(QVLibraryEntry& other);
    int compareDisplayName(QVLibraryEntry& other) override;
    int compareDisplayNameDescending(QVLibraryEntry& other) override;
    int compareDisplayNameFoldersLast(QVLibraryEntry& other) override;
    int compareDisplayNameDescendingFoldersLast(QVLibraryEntry& other) override;
    int compareModifiedDate(QVLibraryEntry& other) override;
    int compareModifiedDateDescending(QVLibraryEntry& other) override;
    int compareFileSize(QVLibraryEntry& other) override;
    int compareFileSizeDescending(QVLibraryEntry& other) override;

    // Library object files (metadata from the file or the content cache).
    /// Whether a path's extension is one of the library object and project
    /// extensions.
    static bool isXML(const std::string& path);
    /// Reads the metadata of a library object file once; false only when
    /// the file had to be parsed and could not be.
    bool readXMLData();
    /// Picks the object type of a file's primary objects (see the notes).
    static KWUUID commonObjectType(const std::vector<KWUUID>& types, bool& found);
    /// Fills the metadata from the content cache shipped in the application
    /// bundle's library content ("LibraryCache.plist"); only for entries that
    /// lie there. True when the cache has the entry.
    bool lookupInXMLCache();
    /// Offers a bundle entry's parsed metadata to the loaded content cache
    /// (memory only: the bundle's file is never written).
    void addtoXMLCache();
    /// Drops the loaded content cache; the next lookup loads it again.
    static void saveXMLCache();
    /// Stores the text; with `modifyFile`, a library object file gets it
    /// written in first, and a failed write shows the write-error alert and
    /// keeps the old value (false).
    bool setDescription(const std::string& text, bool modifyFile) override;
    bool setTheme(const std::string& theme, bool modifyFile) override;
    /// Replaces the root's child element `tag` ("<description>" or
    /// "<theme>") of the entry's file with one holding `value`.
    bool modifyOrAddXMLTag(const std::string& tag, const std::string& value);
    /// The same on the file at `path` (see the notes in the source).
    static bool rewriteXMLElement(const std::string& path, const std::string& elementName, const std::string& value);
    /// Line `line` (from 1) of the description with its line end; empty
    /// when there are fewer lines.
    std::string getXMLDescription(std::size_t line) const;

    // Previews: a still of a picture (at most the thumbnail box), the file
    // itself as the movie of movies and sequences, the live preview of
    // library object files.
    std::int32_t getPreviewType() override;
    std::uint32_t getPreviewOptions() override;
    QVLibraryIconRef getPreviewImage() override;
    std::optional<std::string> getPreviewMovie() override;
    /// None for library object files and unreadable entries; else, with the
    /// media facts refreshed, a player for the file when it holds a picture
    /// or a sound track.
    std::shared_ptr<QVLibraryAVPlayer> previewAVPlayer() override;

    /// A library object file's objects (the file itself when it holds
    /// none), a text layer of a text or rich-text file lasting two seconds,
    /// a footage item of any other file; false for folders, for a library
    /// object file that does not parse and for a text file that cannot be
    /// read. The entries own their objects.
    bool getPasteEntries(QVPasteList& list) override;

    // Media facts (filled when a thumbnail is applied, a preview is asked
    // for or a preview still is made).
    std::uint32_t getWidth() const { return _width; }
    std::uint32_t getHeight() const { return _height; }
    /// Frames with a picture, else the audio's sample frames (low 32 bits).
    std::uint32_t getDuration() override;
    /// The frame rate with a picture, else the audio's sample rate.
    double getFrameRate() override;
    /// With audio only, tenths of a second ("00:10.0").
    std::string getDurationAsString() override;
    void setMediaFacts(std::uint32_t width, std::uint32_t height, double frameRate, std::uint32_t frames);
    /// The audio facts of the first track (tests and the reader).
    void setAudioFacts(std::uint32_t tracks, std::uint32_t channels, std::uint64_t samples, double sampleRate,
                       std::uint32_t bytesPerSample);
    void setCodecNames(std::string codec, std::string depth)
    {
        _codecName = std::move(codec);
        _depthName = std::move(depth);
    }
    /// Reads the facts of the file at `path` through the media library;
    /// nothing changes when it cannot be opened.
    void extractClipMetadata(const std::string& path);
    bool hasPicture() const { return _width != 0 && _height != 0; }
    bool hasAudio() const { return _audioTracks != 0 || _audioSamples != 0; }
    double getPixelAspectRatio() const { return _pixelAspectRatio; }
    const std::string& getCodecName() const { return _codecName; }
    const std::string& getDepthName() const { return _depthName; }

    // The five information lines (library object files: the name, then the
    // description's first four lines).
    std::string getDescriptionLine2() override;
    std::string getDescriptionLine3() override;
    std::string getDescriptionLine4() override;
    std::string getDescriptionLine5() override;
    /// An audio length as "%02d:%02d:%02d.%1d" (always with hours) or
    /// "%02d:%02d.%1d"; empty for a rate that is not positive and finite.
    static std::string audioDurationText(std::uint64_t samples, double sampleRate, bool withHours);

    // Icons: kind icons at once, pictures of media files from one reader
    // thread, kept in the thumbnail cache by path.
    QVLibraryIconRef getIconForEntry(double width, double height, bool& retain) override;
    QVLibraryIconRef getSmallPreviewIconForEntry(bool useFinderIcons) override;
    void rescaleIcon(const QVLibraryIconRef& icon, double width, double height) override;
    /// The cache key of the entry's thumbnail: its resolved path, for a
    /// sequence its first file's.
    std::optional<std::string> thumbnailKey() const;
    /// Makes the thumbnail of the file at `path` and stores it and its facts
    /// under `key`; null when not even a kind icon could be had. Any thread.
    static QVLibraryIconRef readThumbnail(const std::string& path, const std::string& key);
    /// The type identifier of the file at `path`, from what the file is: its
    /// first bytes for the picture formats that say so (OpenEXR
    /// "com.ilm.openexr-image", PNG "public.png", JPEG "public.jpeg", TIFF
    /// "public.tiff", GIF "com.compuserve.gif"), else its name's MIME type
    /// (the desktop's file-name patterns) mapped to an identifier;
    /// "public.folder" for a folder, "public.data" for any other file and
    /// the empty text when nothing is at the path. Any thread.
    static std::string getUTTypeForURL(const std::string& path);
    /// A still read as the image service reads it, scaled into the thumbnail
    /// box. The outputs start at 0 and empty; the media library gives the
    /// width, height, codec and depth names when it opens the file. Null when
    /// the file cannot be loaded as an image. Any thread.
    static QVLibraryIconRef readGIImage(const std::string& path, std::uint32_t& width, std::uint32_t& height,
                                        std::string& codecName, std::string& depthName);
    /// The files of a one-frame stand-in movie of an image sequence: its
    /// first file, when the media library opens it as a movie (a file that
    /// does not open is logged as "createPlaceholderMovie - <reason>" and
    /// left out, leaving the movie empty).
    static std::vector<std::string> createPlaceholderMovie(const std::string& path);
    /// The files of a movie made of the file's own movie, or for an image
    /// sequence of each frame file's in order; files that do not open are
    /// logged ("createReferenceMovie - <reason>") and skipped, so a sequence
    /// without files gives an empty movie.
    static std::vector<std::string> createReferenceMovie(const std::string& path);
    /// Waits until no thumbnail reader runs.
    static void waitForThumbnailThread();
    static bool isThumbnailReaderRunning();
    /// How many reader threads have been started in the process.
    static std::uint64_t thumbnailReadersStarted();
    /// Runs on each reader thread before it reads (tests hold a reader
    /// there); set while no reader runs.
    static void setThumbnailReaderHook(std::function<void()> hook);

    /// What a project preset of a picture's size says of it.
    struct PresetFacts {
        double pixelAspectRatio = 1;
        double frameRate = 0;
    };
    /// The project preset of a width and height (the application's preset
    /// manager, which lives with the interface, sets it); false when no
    /// preset has that size. Called on the main thread only.
    using ProjectPresetLookup = std::function<bool(double width, double height, PresetFacts& facts)>;
    static void setProjectPresetLookup(ProjectPresetLookup lookup);
    static bool hasProjectPresetLookup();
    static ProjectPresetLookup getProjectPresetLookup();
    /// A preset of the entry's size gives its pixel aspect ratio, and for a
    /// sequence its frame rate; nothing changes without one.
    void applyProjectPreset();

    void encode(rt::Json& object) override;
    bool decode(const rt::Json& object) override;

    /// Most links followed on one path through the library, and the walk
    /// that checks it (also the cache key's).
    static constexpr int kMaxLinksOnPath = 4;

protected:
    void copyFileFieldsTo(QVFileSystemLibEntry& to) const;
    /// Takes a cached thumbnail and its facts (the icons reset first).
    QVLibraryIconRef applyCachedThumbnail(const QVLibThumbnailCacheHit& hit, double width, double height);
    /// Whether following a link from this folder into `target` could loop:
    /// too many links on the path, or a folder already on the path.
    bool linkWouldLoop(const struct stat& target, const std::string& folderPath) const;

    std::uint32_t _width = 0;
    std::uint32_t _height = 0;
    double _frameRate = 0;
    std::uint32_t _frames = 0;
    std::string _depthName;
    std::string _codecName;
    double _pixelAspectRatio = 1.0;
    std::string _audioCodecName;
    std::uint32_t _audioTracks = 0;
    std::uint32_t _audioChannels = 0;
    std::uint64_t _audioSamples = 0;
    double _audioSampleRate = 0;
    std::uint32_t _audioBytesPerSample = 0;
};
