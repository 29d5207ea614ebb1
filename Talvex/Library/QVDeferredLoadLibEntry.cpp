#include <Talvex/Library/QVDeferredLoadLibEntry.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Library/QVLibraryText.h>

#include <runtime/FileSystem.h>
#include <runtime/Json.h>
#include <runtime/MainLoop.h>

#include <algorithm>
#include <atomic>
#include <deque>

namespace {

std::atomic<QVMediaLibraryService*> gInstalledService{nullptr};

std::string& preferredPhotoSource()
{
    static std::string identifier;
    return identifier;
}

const KWUUID kPhotoItemType(0xe5649174, 0x27c011d9, 0xa38b000a, 0x9598188a);
const KWUUID kMusicItemType(0x6145c036, 0x22fd11d9, 0x8b2e000a, 0x9598188a);

std::shared_ptr<QVAlbumLibEntry> groupEntry(QVMediaLibraryService::Kind kind, const std::shared_ptr<QVMediaGroup>& group)
{
    std::shared_ptr<QVAlbumLibEntry> entry;
    if (kind == QVMediaLibraryService::Kind::music)
        entry = std::make_shared<QVPlayListLibEntry>(nullptr, std::string());
    else
        entry = std::make_shared<QVAlbumLibEntry>(nullptr, std::string());
    entry->setFlags(QVLibraryEntry::kFixedOrder | QVLibraryEntry::kReadOnly);
    entry->clearFlags(QVLibraryEntry::kLeaf);
    entry->setName(group->name);
    entry->setDisplayName(group->name);
    entry->setOrdinalGroup(group->allItems ? 0 : 1);
    entry->setMediaGroup(group);
    return entry;
}

} // namespace

QVMediaLibraryService::~QVMediaLibraryService() = default;

QVMediaLibraryService& QVMediaLibraryService::current()
{
    static QVEmptyMediaLibraryService empty;
    QVMediaLibraryService* installed = gInstalledService.load();
    return installed ? *installed : empty;
}

void QVMediaLibraryService::install(QVMediaLibraryService* service) { gInstalledService.store(service); }

// --- The deferred entry --------------------------------------------------------------

QVDeferredLoadLibEntry::QVDeferredLoadLibEntry(QVLibraryEntry* parent, const std::string& name, Kind kind)
    : QVLibraryEntry(parent, name), _kind(kind)
{
}

void QVDeferredLoadLibEntry::setPreferredPhotoSource(const std::string& identifier)
{
    preferredPhotoSource() = identifier;
}

std::optional<QVMediaSource> QVDeferredLoadLibEntry::chooseSource(const std::vector<QVMediaSource>& sources,
                                                                  const std::string& preferred)
{
    if (sources.empty())
        return std::nullopt;
    std::vector<const QVMediaSource*> sorted;
    for (const auto& source : sources)
        sorted.push_back(&source);
    std::stable_sort(sorted.begin(), sorted.end(), [](const QVMediaSource* a, const QVMediaSource* b) {
        return QVLibraryText::compareLocalized(a->identifier, b->identifier) < 0;
    });
    const QVMediaSource* chosen = sorted.front();
    for (const QVMediaSource* source : sorted)
        if (!preferred.empty() && source->identifier == preferred)
            chosen = source;
    return *chosen;
}

bool QVDeferredLoadLibEntry::doDeferredLoad()
{
    if (_isLoaded)
        return false;
    _isLoaded = true;
    setMediaLibrary(&defaultMediaLibrary());
    return true;
}

void QVDeferredLoadLibEntry::setMediaLibrary(QVMediaLibraryService* library)
{
    if (library == _mediaLibrary)
        return;
    _mediaLibrary = library;
    if (!_mediaLibrary)
        return;
    // Reports come from the service's threads: each is moved to the main
    // loop and finds the entry through a weak reference.
    std::weak_ptr<QVLibraryEntry> weak = weak_from_this();
    _mediaLibrary->load(_kind, [weak] {
        rt::MainLoop* loop = rt::MainLoop::main();
        if (!loop)
            return;
        loop->post([weak] {
            if (auto entry = std::static_pointer_cast<QVDeferredLoadLibEntry>(weak.lock()))
                entry->loadMediaSources();
        });
    });
    loadMediaSources();
}

std::optional<QVMediaSource> QVDeferredLoadLibEntry::mediaSourceFromMediaLibrary(QVMediaLibraryService& library) const
{
    return chooseSource(library.sources(_kind), _kind == Kind::photos ? preferredPhotoSource() : std::string());
}

void QVDeferredLoadLibEntry::loadMediaSources()
{
    setMediaSource(_mediaLibrary ? mediaSourceFromMediaLibrary(*_mediaLibrary) : std::nullopt);
}

void QVDeferredLoadLibEntry::setMediaSource(std::optional<QVMediaSource> source)
{
    // Sources arrive again as they grow: each report takes the source anew.
    _mediaSource = std::move(source);
    loadRootMediaGroup();
}

void QVDeferredLoadLibEntry::loadRootMediaGroup()
{
    _mediaGroup = _mediaSource ? _mediaSource->rootGroup : nullptr;
    loadMediaGroups();
    if (QVLibraryOwner* owner = getOwner())
        owner->setNeedsContentUpdate();
}

void QVDeferredLoadLibEntry::loadIconImage()
{
    if (QVLibraryOwner* owner = getOwner())
        owner->setNeedsIconUpdate();
}

std::shared_ptr<QVAlbumLibEntry>
QVDeferredLoadLibEntry::libraryEntryFromMediaGroup(const std::shared_ptr<QVMediaGroup>& group) const
{
    return groupEntry(_kind, group);
}

void QVDeferredLoadLibEntry::setMediaGroup(std::shared_ptr<QVMediaGroup> group)
{
    if (group == _mediaGroup)
        return;
    _mediaGroup = std::move(group);
    if (_mediaGroup && (_ordinalGroup == 0 || _mediaGroup->children.empty()))
        loadMediaObjects();
}

void QVDeferredLoadLibEntry::loadMediaObjects()
{
    if (QVLibraryOwner* owner = getOwner())
        owner->setNeedsContentUpdate();
}

void QVDeferredLoadLibEntry::loadMediaGroups()
{
    while (!_descendants.empty())
        removeDescendantAt(_descendants.size() - 1);
    _hasDescendantArray = true;
    if (!_mediaGroup)
        return;
    // The group for all items first, then the groups breadth first.
    if (needsSyntheticAllItemsLibraryEntry())
        addDescendant(libraryEntryFromMediaGroup(_mediaGroup));
    std::deque<std::pair<QVLibraryEntry*, std::shared_ptr<QVMediaGroup>>> queue{{this, _mediaGroup}};
    while (!queue.empty()) {
        auto [entry, group] = queue.front();
        queue.pop_front();
        for (const auto& child : group->children) {
            auto made = libraryEntryFromMediaGroup(child);
            entry->addDescendant(made);
            queue.emplace_back(made.get(), child);
        }
    }
    sortByName();
}

void QVDeferredLoadLibEntry::encode(rt::Json& object)
{
    QVLibraryEntry::encode(object);
    object.set("deferredLoadEntryClassName",
               rt::Json::string(_kind == Kind::music ? "QVMusicLibEntry" : "QVPhotoLibEntry"));
}

bool QVDeferredLoadLibEntry::decode(const rt::Json& object)
{
    if (!QVLibraryEntry::decode(object))
        return false;
    const rt::Json* name = object.find("deferredLoadEntryClassName");
    if (!name || !name->isString())
        return false;
    if (name->asString() == "QVMusicLibEntry")
        _kind = Kind::music;
    else if (name->asString() == "QVPhotoLibEntry")
        _kind = Kind::photos;
    else
        return false;
    return true;
}

// --- Albums and playlists ------------------------------------------------------------

QVAlbumLibEntry::QVAlbumLibEntry(QVLibraryEntry* parent, const std::string& name, Kind kind)
    : QVDeferredLoadLibEntry(parent, name, kind)
{
}

void QVAlbumLibEntry::loadMediaObjects()
{
    if (!_mediaGroup)
        return;
    for (const auto& object : _mediaGroup->objects) {
        if (_kind == Kind::music) {
            if (object.isProtected)
                continue;
            addDescendant(std::make_shared<QVMusicLibEntry>(this, object));
        } else {
            addDescendant(std::make_shared<QVPhotoLibEntry>(this, object));
        }
    }
    if (_ordinalGroup == 0) {
        const std::string format = QVLocalizedString("Library All Folder").toUTF8();
        const auto at = format.find("%d");
        const std::string count = std::to_string(_mediaGroup->objects.size());
        setDisplayName(at == std::string::npos ? format : format.substr(0, at) + count + format.substr(at + 2));
    }
    QVDeferredLoadLibEntry::loadMediaObjects();
}

int QVAlbumLibEntry::compareDisplayName(QVLibraryEntry& other)
{
    // The all-items group first; the others keep the media library's order.
    auto* album = dynamic_cast<QVAlbumLibEntry*>(&other);
    if (!album)
        return -1;
    if (_ordinalGroup == album->_ordinalGroup)
        return 0;
    return _ordinalGroup < album->_ordinalGroup ? -1 : 1;
}

bool QVAlbumLibEntry::filterHidesAll(const QVLibraryEntryFilter* filter) const
{
    if (!filter)
        return false;
    const KWUUID& type = _kind == Kind::music ? kMusicItemType : kPhotoItemType;
    return filter->getExcludeType() == type ||
           (!filter->getIncludeType1().isNull() && filter->getIncludeType1() != type) || !filter->getTheme().empty();
}

bool QVAlbumLibEntry::hasDescendants(const QVLibraryEntryFilter* filter)
{
    if (_descendants.empty() || filterHidesAll(filter))
        return false;
    return !filter || filter->getName().empty() ? true : QVLibraryEntry::hasDescendants(filter);
}

std::size_t QVAlbumLibEntry::numberOfDescendants(const QVLibraryEntryFilter* filter)
{
    if (_descendants.empty() || filterHidesAll(filter))
        return 0;
    return !filter || filter->getName().empty() ? _descendants.size() : QVLibraryEntry::numberOfDescendants(filter);
}

QVLibraryEntry* QVAlbumLibEntry::getDescendant(std::size_t index, const QVLibraryEntryFilter* filter)
{
    if (_descendants.empty() || filterHidesAll(filter))
        return nullptr;
    return !filter || filter->getName().empty() ? QVLibraryEntry::getDescendant(index)
                                                : QVLibraryEntry::getDescendant(index, filter);
}

// --- Pictures and tracks -------------------------------------------------------------

QVPhotoLibEntry::QVPhotoLibEntry(QVLibraryEntry* parent, const QVMediaObject& object)
    : QVFileSystemLibEntry(parent, object.path, 0), _thumbnailPath(object.thumbnailPath), _mediaObject(object)
{
    setDisplayName(object.name.empty() ? rt::FileSystem::lastComponent(object.path) : object.name);
    setGetDescendants(false);
    setFlags(kReadOnly);
    setLastPathComponent(rt::FileSystem::lastComponent(object.path));
    setFactoryID(kPhotoItemType);
    setFileSize(object.fileSize);
    setModifiedDate(object.modifiedDate);
}

std::optional<std::string> QVPhotoLibEntry::getThumbnailPath() const
{
    return _thumbnailPath.empty() ? std::optional<std::string>(_name) : std::optional<std::string>(_thumbnailPath);
}

QVMusicLibEntry::QVMusicLibEntry(QVLibraryEntry* parent, const QVMediaObject& object)
    : QVFileSystemLibEntry(parent, object.path, 0), _artist(object.artist), _album(object.album), _mediaObject(object)
{
    _audioTracks = 1;
    _audioChannels = 2;
    const auto seconds = object.duration > 0 ? static_cast<std::uint64_t>(object.duration) : 0;
    const auto rate = object.sampleRate > 0 ? static_cast<std::uint64_t>(object.sampleRate) : 0;
    _audioSamples = seconds * rate;
    _audioSampleRate = object.sampleRate;
    setDisplayName(object.name.empty() ? rt::FileSystem::lastComponent(object.path) : object.name);
    setGetDescendants(false);
    setFlags(kReadOnly);
    setLastPathComponent(rt::FileSystem::lastComponent(object.path));
    setFactoryID(kMusicItemType);
    setFileSize(object.fileSize);
    setModifiedDate(object.modifiedDate);
}
