#pragma once

#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/Library/QVMediaLibraryService.h>

#include <memory>

class QVAlbumLibEntry;

/// A library entry whose children come from the media library, made only
/// when the category is first opened: the Photos and Music categories, and
/// each of their albums and playlists. The media library reports from its
/// own threads; every reaction is moved to the main loop and holds the entry
/// weakly, so a report after the entry is gone does nothing.
class QV_EXPORT QVDeferredLoadLibEntry : public QVLibraryEntry {
public:
    using Kind = QVMediaLibraryService::Kind;

    QVDeferredLoadLibEntry(QVLibraryEntry* parent, const std::string& name, Kind kind);
    const char* className() const override { return "QVDeferredLoadLibEntry"; }
    bool shouldBeArchived() const override { return false; }

    /// Starts loading once; true when it started now.
    bool doDeferredLoad();
    bool isLoaded() const { return _isLoaded; }
    Kind kind() const { return _kind; }
    /// Rebuilds the children from the chosen source's groups.
    void loadMediaGroups();
    /// The source shown: the preferred one when present, else the first by
    /// identifier (photos); the first source (music).
    static std::optional<QVMediaSource> chooseSource(const std::vector<QVMediaSource>& sources,
                                                     const std::string& preferred);
    /// The photo source the user prefers (empty: none).
    static void setPreferredPhotoSource(const std::string& identifier);

    /// The media library of the category's kind: the process's service.
    static QVMediaLibraryService& defaultMediaLibrary() { return QVMediaLibraryService::current(); }
    /// The library followed: setting it asks it to load (its reports run
    /// loadMediaSources on the main loop) and takes the sources it already
    /// has at once; the same library again changes nothing.
    void setMediaLibrary(QVMediaLibraryService* library);
    QVMediaLibraryService* mediaLibrary() const { return _mediaLibrary; }
    /// The source shown from `library` (chooseSource over its sources).
    std::optional<QVMediaSource> mediaSourceFromMediaLibrary(QVMediaLibraryService& library) const;
    /// The source shown; setting one takes its root group at once.
    void setMediaSource(std::optional<QVMediaSource> source);
    const std::optional<QVMediaSource>& mediaSource() const { return _mediaSource; }
    /// A new child entry for a group: a playlist (music) or an album.
    std::shared_ptr<QVAlbumLibEntry> libraryEntryFromMediaGroup(const std::shared_ptr<QVMediaGroup>& group) const;
    /// The shown group stands for all items of its library: the children
    /// begin with an entry for it.
    bool needsSyntheticAllItemsLibraryEntry() const { return _mediaGroup && _mediaGroup->allItems; }
    void setMediaGroup(std::shared_ptr<QVMediaGroup> group);
    const std::shared_ptr<QVMediaGroup>& mediaGroup() const { return _mediaGroup; }
    std::uint64_t ordinalGroup() const { return _ordinalGroup; }
    void setOrdinalGroup(std::uint64_t ordinal) { _ordinalGroup = ordinal; }

    void encode(rt::Json& object) override;
    bool decode(const rt::Json& object) override;

    /// Reactions, run on the main loop.
    void loadMediaSources();
    /// The source's root group becomes the shown group, the children are
    /// made again and the owner refreshes its contents.
    void loadRootMediaGroup();
    virtual void loadMediaObjects();
    /// The group's picture arrived: the owner redraws its icons.
    void loadIconImage();

protected:
    Kind _kind;
    bool _isLoaded = false;
    QVMediaLibraryService* _mediaLibrary = nullptr;
    std::optional<QVMediaSource> _mediaSource;
    std::shared_ptr<QVMediaGroup> _mediaGroup;
    std::uint64_t _ordinalGroup = 1;
};

/// One album (photos) or playlist (music): its items appear as entries.
class QV_EXPORT QVAlbumLibEntry : public QVDeferredLoadLibEntry {
public:
    QVAlbumLibEntry(QVLibraryEntry* parent, const std::string& name, Kind kind = Kind::photos);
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

private:
    bool filterHidesAll(const QVLibraryEntryFilter* filter) const;
};

class QV_EXPORT QVPlayListLibEntry : public QVAlbumLibEntry {
public:
    QVPlayListLibEntry(QVLibraryEntry* parent, const std::string& name) : QVAlbumLibEntry(parent, name, Kind::music) {}
    const char* className() const override { return "QVPlayListLibEntry"; }
};

/// A picture of the photo library: its path is the media object's file.
class QV_EXPORT QVPhotoLibEntry : public QVFileSystemLibEntry {
public:
    QVPhotoLibEntry(QVLibraryEntry* parent, const QVMediaObject& object);
    const char* className() const override { return "QVPhotoLibEntry"; }
    bool shouldBeArchived() const override { return false; }
    std::optional<std::string> getThumbnailPath() const override;
    /// The media object's file, whatever root is asked for.
    std::optional<std::string> getAbsolutePath(bool, std::uint32_t) const override { return _name; }
    using QVLibraryEntry::getAbsolutePath;
    /// The media library's record of the item.
    const QVMediaObject& mediaObject() const { return _mediaObject; }
    void setMediaObject(QVMediaObject object) { _mediaObject = std::move(object); }

private:
    std::string _thumbnailPath;
    QVMediaObject _mediaObject;
};

/// A track of the music library.
class QV_EXPORT QVMusicLibEntry : public QVFileSystemLibEntry {
public:
    QVMusicLibEntry(QVLibraryEntry* parent, const QVMediaObject& object);
    const char* className() const override { return "QVMusicLibEntry"; }
    bool shouldBeArchived() const override { return false; }
    std::string getArtist() const override { return _artist; }
    std::string getAlbum() const override { return _album; }
    std::uint64_t audioSamples() const { return _audioSamples; }
    std::optional<std::string> getAbsolutePath(bool, std::uint32_t) const override { return _name; }
    using QVLibraryEntry::getAbsolutePath;
    /// The media library's record of the item.
    const QVMediaObject& mediaObject() const { return _mediaObject; }
    void setMediaObject(QVMediaObject object) { _mediaObject = std::move(object); }

private:
    std::string _artist;
    std::string _album;
    QVMediaObject _mediaObject;
};
