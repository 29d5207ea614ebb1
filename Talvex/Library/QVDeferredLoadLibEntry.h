#pragma once

#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibraryEntry.h>

#include <runtime/MediaLibrary.h>

#include <memory>
#include <mutex>
#include <string_view>

namespace rt {
class UserDefaults;
}

class QVDeferredLoadLibEntry;

/// What a media category's entry class answers: the photo entry's for the
/// Photos category, the music entry's for Music. The deferred entry calls
/// these to open the media library, choose its source and make one child
/// per media group.
struct QV_EXPORT QVMediaEntryClass {
    /// The class name the archive records.
    const char* name;
    /// The type identifier of the category's items.
    KWUUID itemType;
    /// Fills the category ahead of loading (nothing: null).
    QVLibraryEntry::Ref (*buildTree)(QVDeferredLoadLibEntry& entry);
    bool (*validateTree)(QVDeferredLoadLibEntry& entry);
    /// A new media library loading the category's sources.
    std::shared_ptr<rt::MediaLibrary> (*mediaLibrary)();
    /// The source shown from `library` (null: none).
    std::shared_ptr<rt::MediaSource> (*mediaSourceFromMediaLibrary)(const rt::MediaLibrary& library);
    /// A new child entry for a group: an album or a playlist.
    std::shared_ptr<QVDeferredLoadLibEntry> (*libraryEntryFromMediaGroup)(const std::shared_ptr<rt::MediaGroup>& group);

    /// The class with that name (null when none has it).
    static const QVMediaEntryClass* named(std::string_view name);
};

/// A library entry whose children come from the media library, made only
/// when the category is first opened: the Photos and Music categories, and
/// each of their albums and playlists. The entry follows the media library's
/// loading by observing its sources, the chosen source's root group and the
/// shown group's objects and picture, and the photo-source preference. The
/// media library reports from its own threads: a report is only compared
/// with what the entry follows, and its reaction is moved to the main loop,
/// holding the entry weakly, so a reaction after the entry is gone does
/// nothing. The followed objects are read and written under the entry's own
/// lock, since reports read them on the reporting threads.
class QV_EXPORT QVDeferredLoadLibEntry : public QVLibraryEntry {
public:
    /// The context of every observation the entry registers; reports with
    /// another context are ignored.
    static const char* const kObservationContext;
    /// The preference the photo source is chosen by, as the user-defaults
    /// observation names it.
    static constexpr const char* kPhotosSourceValuesKeyPath = "values.QVPreferenceManager::kLibraryPhotosSource";

    QVDeferredLoadLibEntry(QVLibraryEntry* parent, const std::string& name, const QVMediaEntryClass* entryClass);
    ~QVDeferredLoadLibEntry() override;
    const char* className() const override { return "QVDeferredLoadLibEntry"; }
    bool shouldBeArchived() const override { return false; }

    const QVMediaEntryClass* entryClass() const { return _entryClass; }
    /// Starts loading once: the entry class builds the category and its
    /// media library becomes the followed one. True when it loaded now.
    bool doDeferredLoad();
    bool isLoaded() const { return _isLoaded; }
    /// Rebuilds the children from the shown group's child groups, breadth
    /// first, after an entry for all items when the group needs one; the
    /// photo applications' last-viewed-event albums are left out.
    void loadMediaGroups();
    /// The source whose identifier is `preferred` when present, else the
    /// first by identifier in the user's collation; null without sources.
    static std::shared_ptr<rt::MediaSource> chooseSource(const std::vector<std::shared_ptr<rt::MediaSource>>& sources,
                                                         const std::string& preferred);

    /// The followed library. Setting another stops following the old one
    /// (and the preference) and follows the new one's sources and the
    /// photo-source preference; the sources it already has are taken at
    /// once. The same library again changes nothing.
    void setMediaLibrary(std::shared_ptr<rt::MediaLibrary> library);
    std::shared_ptr<rt::MediaLibrary> mediaLibrary() const;
    /// The shown source; setting one follows its root group, taken at once
    /// when already there.
    void setMediaSource(std::shared_ptr<rt::MediaSource> source);
    std::shared_ptr<rt::MediaSource> mediaSource() const;
    /// The shown group; setting one follows its objects (loaded at once when
    /// there and the entry stands for all items or the group has no child
    /// groups) and its picture (taken at once when there).
    void setMediaGroup(std::shared_ptr<rt::MediaGroup> group);
    std::shared_ptr<rt::MediaGroup> mediaGroup() const;
    /// 0 for the entry that shows all items of a source, 1 for the others.
    std::uint64_t ordinalGroup() const { return _ordinalGroup; }
    void setOrdinalGroup(std::uint64_t ordinal) { _ordinalGroup = ordinal; }
    /// The shown group stands for all items: the root group of the music or
    /// the photo library, or the camera-booth application's folder.
    bool needsSyntheticAllItemsLibraryEntry() const;

    /// A report of the media library or the user defaults: compared with
    /// what the entry follows and, when it is one of them, its reaction is
    /// queued to the main loop. Any thread.
    void observeValueForKeyPath(const std::string& keyPath, const void* object, const void* context);

    void encode(rt::Json& object) override;
    /// An entry class name that names no class leaves the entry without
    /// one: it never loads anything.
    bool decode(const rt::Json& object) override;

    // Reactions, on the main loop; each asks the owner to refresh.
    /// A source already shown: start again with a new library; otherwise
    /// the entry class chooses the source.
    void loadMediaSources();
    /// The source's root group becomes the shown group.
    void loadRootMediaGroup();
    virtual void loadMediaObjects();
    /// The group's picture arrived: the owner redraws its icons.
    void loadIconImage();

protected:
    /// The reaction to a report, queued to the main loop.
    void queueReaction(void (QVDeferredLoadLibEntry::*reaction)());
    /// Registers an observation of `keyPath` of `object` that reports here.
    rt::MediaObservable::ObserverToken observe(rt::MediaObservable& object, const char* keyPath);

    const QVMediaEntryClass* _entryClass = nullptr;
    bool _isLoaded = false;
    mutable std::mutex _mediaLock;
    std::shared_ptr<rt::MediaLibrary> _mediaLibrary;
    std::shared_ptr<rt::MediaSource> _mediaSource;
    std::shared_ptr<rt::MediaGroup> _mediaGroup;
    std::uint64_t _ordinalGroup = 1;

private:
    rt::MediaObservable::ObserverToken _sourcesObservation = 0;
    rt::MediaObservable::ObserverToken _rootGroupObservation = 0;
    rt::MediaObservable::ObserverToken _objectsObservation = 0;
    rt::MediaObservable::ObserverToken _iconObservation = 0;
    /// The user defaults whose photo-source value is followed, and the token.
    rt::UserDefaults* _observedDefaults = nullptr;
    std::uint64_t _defaultsObservation = 0;
};

/// One photo group: its pictures appear as entries, the group's own child
/// groups as albums beside them.
class QV_EXPORT QVAlbumLibEntry : public QVDeferredLoadLibEntry {
public:
    QVAlbumLibEntry(QVLibraryEntry* parent, const std::string& name, const QVMediaEntryClass* entryClass = nullptr);
    const char* className() const override { return "QVAlbumLibEntry"; }
    void loadMediaObjects() override;
    bool representsAllItemsLibraryEntry() const { return _ordinalGroup == 0; }
    /// The all-items group first, then the media library's order (equal
    /// otherwise; a stable sort keeps it).
    int compareDisplayName(QVLibraryEntry& other) override;
    bool hasDescendants(const QVLibraryEntryFilter* filter) override;
    std::size_t numberOfDescendants(const QVLibraryEntryFilter* filter) override;
    QVLibraryEntry* getDescendant(std::size_t index, const QVLibraryEntryFilter* filter) override;
    using QVLibraryEntry::getDescendant;
    using QVLibraryEntry::hasDescendants;
    using QVLibraryEntry::numberOfDescendants;
    /// The small icon, kept.
    QVLibraryIconRef getIconForEntry(double width, double height, bool& retain) override;
    /// The media group's picture (none until it has arrived).
    QVLibraryIconRef getSmallPreviewIconForEntry(bool useFinderIcons) override;

private:
    bool filterHidesAll(const QVLibraryEntryFilter* filter) const;
};

/// One music group: its tracks appear as entries.
class QV_EXPORT QVPlayListLibEntry : public QVAlbumLibEntry {
public:
    QVPlayListLibEntry(QVLibraryEntry* parent, const std::string& name);
    const char* className() const override { return "QVPlayListLibEntry"; }
};

/// A picture of the photo library: its path is the media object's file.
class QV_EXPORT QVPhotoLibEntry : public QVFileSystemLibEntry {
public:
    /// The category's item type.
    static const KWUUID kPhotosType;
    /// The class operations of the Photos category.
    static const QVMediaEntryClass& entryClass();
    static QVLibraryEntry::Ref buildTree(QVDeferredLoadLibEntry& entry);
    static bool validateTree(QVDeferredLoadLibEntry& entry);
    /// A new media library of the four photo sources, pictures only.
    static std::shared_ptr<rt::MediaLibrary> mediaLibrary();
    /// The preferred photo source when present, else the first by identifier.
    static std::shared_ptr<rt::MediaSource> mediaSourceFromMediaLibrary(const rt::MediaLibrary& library);
    /// A new album for the group.
    static std::shared_ptr<QVDeferredLoadLibEntry> libraryEntryFromMediaGroup(const std::shared_ptr<rt::MediaGroup>& group);

    QVPhotoLibEntry(QVLibraryEntry* parent, const std::string& name, std::uint32_t typeFlags);
    const char* className() const override { return "QVPhotoLibEntry"; }
    QVLibraryEntry::Ref copy() const override;
    bool shouldBeArchived() const override { return false; }
    /// The path of the media object's thumbnail.
    std::optional<std::string> getThumbnailPath() const override;
    /// The media object's file, whatever root is asked for.
    std::optional<std::string> getAbsolutePath(bool, std::uint32_t) const override { return _name; }
    using QVLibraryEntry::getAbsolutePath;
    /// The media object's artwork, kept; without artwork the file's icon.
    QVLibraryIconRef getIconForEntry(double width, double height, bool& retain) override;
    QVLibraryIconRef getSmallPreviewIconForEntry(bool useFinderIcons) override;
    /// The media library's record of the item (safe from any thread).
    std::shared_ptr<const rt::MediaObject> mediaObject() const;
    void setMediaObject(std::shared_ptr<const rt::MediaObject> object);

    void encode(rt::Json& object) override;
    bool decode(const rt::Json& object) override;

private:
    std::string _thumbnailPath;
    mutable std::mutex _mediaObjectLock;
    std::shared_ptr<const rt::MediaObject> _mediaObject;
};

/// A track of the music library.
class QV_EXPORT QVMusicLibEntry : public QVFileSystemLibEntry {
public:
    /// The category's item type.
    static const KWUUID kMusicType;
    /// The class operations of the Music category.
    static const QVMediaEntryClass& entryClass();
    static QVLibraryEntry::Ref buildTree(QVDeferredLoadLibEntry& entry);
    static bool validateTree(QVDeferredLoadLibEntry& entry);
    /// A new media library of the music library's source, audio only.
    static std::shared_ptr<rt::MediaLibrary> mediaLibrary();
    /// The music library's source (null when absent).
    static std::shared_ptr<rt::MediaSource> mediaSourceFromMediaLibrary(const rt::MediaLibrary& library);
    /// A new playlist for the group.
    static std::shared_ptr<QVDeferredLoadLibEntry> libraryEntryFromMediaGroup(const std::shared_ptr<rt::MediaGroup>& group);

    QVMusicLibEntry(QVLibraryEntry* parent, const std::string& name, std::uint32_t typeFlags, std::string artist,
                    std::string album, std::uint64_t audioSamples, double audioSampleRate);
    const char* className() const override { return "QVMusicLibEntry"; }
    QVLibraryEntry::Ref copy() const override;
    bool shouldBeArchived() const override { return false; }
    std::string getArtist() const override { return _artist; }
    std::string getAlbum() const override { return _album; }
    std::uint64_t audioSamples() const { return _audioSamples; }
    std::optional<std::string> getAbsolutePath(bool, std::uint32_t) const override { return _name; }
    using QVLibraryEntry::getAbsolutePath;
    QVLibraryIconRef getIconForEntry(double width, double height, bool& retain) override;
    QVLibraryIconRef getSmallPreviewIconForEntry(bool useFinderIcons) override;
    /// The media library's record of the item (safe from any thread).
    std::shared_ptr<const rt::MediaObject> mediaObject() const;
    void setMediaObject(std::shared_ptr<const rt::MediaObject> object);

    void encode(rt::Json& object) override;
    bool decode(const rt::Json& object) override;

private:
    std::string _artist;
    std::string _album;
    mutable std::mutex _mediaObjectLock;
    std::shared_ptr<const rt::MediaObject> _mediaObject;
};
