#pragma once

#include <runtime/Json.h>
#include <runtime/RuntimeExport.h>

#include <kernwell/KernwellFwd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace rt {

// ---- Keys ----------------------------------------------------------------------------

/// Options of a media library's loading: which kinds of source to load (a
/// number: the MediaSourceType bits) and which sources (an array of source
/// identifiers; absent: every source of those kinds).
inline constexpr const char* MLMediaLoadSourceTypesKey = "MLMediaLoadSourceTypesKey";
inline constexpr const char* MLMediaLoadIncludeSourcesKey = "MLMediaLoadIncludeSourcesKey";
/// Attributes of a media object: protected (truth value), duration
/// (seconds), artist and album (strings), sample rate (a number, Hz).
inline constexpr const char* MLMediaObjectProtectedKey = "MLMediaObjectProtectedKey";
inline constexpr const char* MLMediaObjectDurationKey = "MLMediaObjectDurationKey";
inline constexpr const char* MLMediaObjectArtistKey = "MLMediaObjectArtistKey";
inline constexpr const char* MLMediaObjectAlbumKey = "MLMediaObjectAlbumKey";
inline constexpr const char* MLMediaObjectSampleRateKey = "MLMediaObjectSampleRateKey";

/// The observable properties, by key path.
inline constexpr const char* kMediaSourcesKeyPath = "mediaSources";   ///< of a MediaLibrary
inline constexpr const char* kRootMediaGroupKeyPath = "rootMediaGroup"; ///< of a MediaSource
inline constexpr const char* kMediaObjectsKeyPath = "mediaObjects";   ///< of a MediaGroup
inline constexpr const char* kIconImageKeyPath = "iconImage";         ///< of a MediaGroup

/// Kinds of source, as bits of MLMediaLoadSourceTypesKey.
enum MediaSourceType : std::uint32_t { kMediaSourceTypeAudio = 1, kMediaSourceTypeImage = 2 };

/// Source identifiers: the photo applications' libraries, the camera-booth
/// application's pictures and the music library.
inline constexpr const char* kMediaSourcePhotos = "org.plexa.medialibrary.photos";           ///< the current photo library
inline constexpr const char* kMediaSourcePhotoAlbums = "org.plexa.medialibrary.photoalbums"; ///< the first earlier photo application
inline constexpr const char* kMediaSourcePhotoStudio = "org.plexa.medialibrary.photostudio"; ///< the second earlier photo application
inline constexpr const char* kMediaSourceKamvira = "org.plexa.medialibrary.kamvira";         ///< the camera-booth application
inline constexpr const char* kMediaSourceMusic = "org.plexa.medialibrary.music";             ///< the music library

/// Group types.
inline constexpr const char* kMediaGroupTypePhotosRoot = "org.plexa.medialibrary.group.photos.root";
inline constexpr const char* kMediaGroupTypeMusicRoot = "org.plexa.medialibrary.group.music.root";
/// A folder of pictures (the camera-booth application keeps its pictures in one named "Kamvira").
inline constexpr const char* kMediaGroupTypeFolder = "org.plexa.medialibrary.group.folder";
inline constexpr const char* kMediaGroupTypeAlbum = "org.plexa.medialibrary.group.album";
inline constexpr const char* kMediaGroupTypePlaylist = "org.plexa.medialibrary.group.playlist";
/// The whole library of the first earlier photo application, and its album of the last event viewed.
inline constexpr const char* kMediaGroupTypePhotoAlbumsLibrary = "org.plexa.medialibrary.group.photoalbums.library";
inline constexpr const char* kMediaGroupTypePhotoAlbumsLastViewedEvent =
    "org.plexa.medialibrary.group.photoalbums.lastviewedevent";
/// All pictures of the second earlier photo application, and its album of the last event viewed.
inline constexpr const char* kMediaGroupTypePhotoStudioAllPhotos = "org.plexa.medialibrary.group.photostudio.allphotos";
inline constexpr const char* kMediaGroupTypePhotoStudioLastViewedEvent =
    "org.plexa.medialibrary.group.photostudio.lastviewedevent";

// ---- Observation ---------------------------------------------------------------------

/// Key-value observation of a media library's objects. An observer is told
/// the key path, the object that changed and the context it registered
/// with, on the thread that made the change (the loading threads of the
/// media library). Registration and removal are safe from any thread; a
/// call already under way when its observer is removed still ends.
class RT_EXPORT MediaObservable {
public:
    using ObserverToken = std::uint64_t;
    using Observer = std::function<void(const std::string& keyPath, const void* object, const void* context)>;

    MediaObservable() = default;
    MediaObservable(const MediaObservable&) = delete;
    MediaObservable& operator=(const MediaObservable&) = delete;
    virtual ~MediaObservable();

    ObserverToken addObserver(const std::string& keyPath, const void* context, Observer observer);
    /// Unknown tokens (and 0) are ignored.
    void removeObserver(ObserverToken token);
    /// How many observers follow `keyPath`.
    std::size_t observerCount(const std::string& keyPath) const;

protected:
    /// Tells the observers of `keyPath`, in the order they registered.
    void didChangeValueForKey(const std::string& keyPath);

private:
    struct Registration {
        std::string keyPath;
        const void* context;
        std::shared_ptr<Observer> observer;
    };
    mutable std::mutex _observersMutex;
    std::map<ObserverToken, Registration> _observers;
    ObserverToken _nextToken = 1;
};

// ---- Objects -------------------------------------------------------------------------

/// One picture or track.
struct RT_EXPORT MediaObject {
    std::string identifier;
    std::string name;          ///< may be empty
    std::string path;          ///< the file (the path of its URL)
    std::string thumbnailPath; ///< may be empty
    std::shared_ptr<KWBitmap> artworkImage;
    std::uint64_t fileSize = 0;
    std::optional<double> modificationDate; ///< seconds since 1970
    /// By the MLMediaObject…Key keys.
    Json attributes = Json::object();
};

/// An album, event, folder or playlist. Its child groups are there with it;
/// its objects and its picture arrive later.
class RT_EXPORT MediaGroup : public MediaObservable {
public:
    MediaGroup(std::string identifier, std::string name, std::string typeIdentifier);

    const std::string& identifier() const { return _identifier; }
    const std::string& name() const { return _name; }
    const std::string& typeIdentifier() const { return _typeIdentifier; }
    /// In the media library's order; set before the group is handed out.
    const std::vector<std::shared_ptr<MediaGroup>>& childGroups() const { return _childGroups; }
    void addChildGroup(std::shared_ptr<MediaGroup> group) { _childGroups.push_back(std::move(group)); }

    /// None until the media library has read them.
    std::optional<std::vector<MediaObject>> mediaObjects() const;
    void setMediaObjects(std::vector<MediaObject> objects);
    /// Null until the media library has made it.
    std::shared_ptr<KWBitmap> iconImage() const;
    void setIconImage(std::shared_ptr<KWBitmap> image);

private:
    std::string _identifier;
    std::string _name;
    std::string _typeIdentifier;
    std::vector<std::shared_ptr<MediaGroup>> _childGroups;
    mutable std::mutex _mutex;
    std::optional<std::vector<MediaObject>> _mediaObjects;
    std::shared_ptr<KWBitmap> _iconImage;
};

/// One photo library or the music library.
class RT_EXPORT MediaSource : public MediaObservable {
public:
    explicit MediaSource(std::string identifier);
    const std::string& mediaSourceIdentifier() const { return _identifier; }
    /// Null until the media library has read the source's groups.
    std::shared_ptr<MediaGroup> rootMediaGroup() const;
    void setRootMediaGroup(std::shared_ptr<MediaGroup> group);

private:
    std::string _identifier;
    mutable std::mutex _mutex;
    std::shared_ptr<MediaGroup> _rootMediaGroup;
};

/// The media library of one loading: made by the service with its options,
/// it finds its sources, their groups and objects on threads of its own and
/// tells its observers as each arrives.
class RT_EXPORT MediaLibrary : public MediaObservable {
public:
    explicit MediaLibrary(Json options);
    const Json& options() const { return _options; }
    /// None until the sources have been looked up.
    std::optional<std::vector<std::shared_ptr<MediaSource>>> mediaSources() const;
    /// The source with that identifier; null when absent or not looked up yet.
    std::shared_ptr<MediaSource> mediaSourceWithIdentifier(const std::string& identifier) const;
    void setMediaSources(std::vector<std::shared_ptr<MediaSource>> sources);

private:
    Json _options;
    mutable std::mutex _mutex;
    std::optional<std::vector<std::shared_ptr<MediaSource>>> _mediaSources;
};

// ---- The service ---------------------------------------------------------------------

/// The platform's photo and music libraries. No such service exists on
/// Linux: the process's service is an EmptyMediaLibraryService until
/// another is installed (tests install a FixtureMediaLibraryService).
class RT_EXPORT MediaLibraryService {
public:
    virtual ~MediaLibraryService();
    /// A new media library that loads what `options` ask for.
    virtual std::shared_ptr<MediaLibrary> makeLibrary(const Json& options) = 0;

    static MediaLibraryService& current();
    /// Installs a service (not owned; null goes back to the empty one).
    static void install(MediaLibraryService* service);
};

/// The Linux service: every library it makes has looked its sources up
/// and found none.
class RT_EXPORT EmptyMediaLibraryService : public MediaLibraryService {
public:
    std::shared_ptr<MediaLibrary> makeLibrary(const Json& options) override;
};

/// A media library service over a fixture: sources with their groups,
/// objects and pictures, described up front. A library it makes has
/// nothing yet; each deliver step then runs on a thread of the service's
/// own, for the newest library, and returns when that thread has reported,
/// so a test decides when each report comes and which thread sends it.
/// The sources delivered are those the library's options include (by
/// source type and, when listed, by identifier), in the fixture's order.
class RT_EXPORT FixtureMediaLibraryService : public MediaLibraryService {
public:
    struct GroupSpec {
        std::string name;
        std::string typeIdentifier;
        std::vector<MediaObject> objects;
        std::shared_ptr<KWBitmap> iconImage;
        std::vector<GroupSpec> children;
    };
    struct SourceSpec {
        std::string identifier;
        std::uint32_t sourceType = kMediaSourceTypeImage;
        GroupSpec rootGroup;
    };

    explicit FixtureMediaLibraryService(std::vector<SourceSpec> sources);
    ~FixtureMediaLibraryService() override;

    std::shared_ptr<MediaLibrary> makeLibrary(const Json& options) override;

    /// The options of every library made, in order.
    std::vector<Json> madeOptions() const;
    std::shared_ptr<MediaLibrary> newestLibrary() const;
    /// The newest library's group made for the fixture group of that name
    /// (after deliverRootGroups; null before or when absent).
    std::shared_ptr<MediaGroup> groupNamed(const std::string& name) const;

    /// The sources, without their groups.
    void deliverSources();
    /// Each delivered source's root group with its child groups, no objects.
    void deliverRootGroups();
    /// Every group's objects, breadth first.
    void deliverObjects();
    /// Every group's picture (groups without one stay without).
    void deliverIcons();
    void deliverAll();

private:
    struct Made;
    void onOwnThread(const std::function<void(Made&)>& step);

    std::vector<SourceSpec> _sources;
    mutable std::mutex _mutex;
    std::vector<Json> _madeOptions;
    std::shared_ptr<Made> _newest;
};

} // namespace rt
