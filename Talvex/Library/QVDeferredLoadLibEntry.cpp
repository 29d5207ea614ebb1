/*
 * Fills library folders with the pictures and tracks of the system's media libraries. A deferred
 * entry goes from library to source to root group to child groups and objects; each setter
 * registers an observer for the next step and takes that step at once if its value is already
 * there. Later changes arrive through one callback, which posts the matching load method to the
 * main loop. What differs between pictures and music comes from a table of functions, the entry
 * class. The held media objects and most observer tokens are swapped under one lock, which is
 * released before any media object is called.
 */
#include <Talvex/Library/QVDeferredLoadLibEntry.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Library/QVLibraryText.h>

#include <runtime/FileSystem.h>
#include <runtime/Json.h>
#include <runtime/MainLoop.h>
#include <runtime/UserDefaults.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <typeinfo>

namespace {

// Groups of these two types get no entry in loadMediaGroups. Whatever lies below them is left out
// too, because the walk goes on only from entries it has made.
bool isLastViewedEventAlbum(const rt::MediaGroup& group)
{
    return group.typeIdentifier() == rt::kMediaGroupTypePhotoAlbumsLastViewedEvent ||
           group.typeIdentifier() == rt::kMediaGroupTypePhotoStudioLastViewedEvent;
}

// Type and name are tested together because the type alone fits other folders as well. Such a
// folder counts as an all-items group, both in needsSyntheticAllItemsLibraryEntry and in the
// ordinal that QVPhotoLibEntry gives it.
bool isKamviraFolder(const rt::MediaGroup& group)
{
    return group.typeIdentifier() == rt::kMediaGroupTypeFolder && group.name() == "Kamvira";
}

/// A group entry as both entry classes make it: fixed order, read only, not
/// a leaf, named after the group, following it.
void setUpGroupEntry(QVAlbumLibEntry& entry, const std::shared_ptr<rt::MediaGroup>& group, std::uint64_t ordinal)
{
    entry.setFlags(QVLibraryEntry::kFixedOrder | QVLibraryEntry::kReadOnly);
    entry.clearFlags(QVLibraryEntry::kLeaf);
    entry.setName(group->name());
    entry.setDisplayName(group->name());
    entry.setOrdinalGroup(ordinal);
    // Must come last: setting the group can load its objects at once, and an album with ordinal 0
    // then replaces its display name by a title with the count. Were the ordinal or the display
    // name set afterwards, that title would be missed or overwritten.
    entry.setMediaGroup(group);
}

QVLibraryIconRef iconOfImage(const std::shared_ptr<KWBitmap>& image)
{
    // No image gives a null icon, which the icon getters hand on to their callers.
    return image ? QVLibraryIcon::atFullSize(image) : nullptr;
}

/// A double read as an unsigned count: 0 for negative, not finite or no value.
std::uint64_t wholeCount(double value)
{
    // The upper bound lies just below 2^64, about 1.845e19, because converting a double that does
    // not fit the integer type is undefined. So 215.6 gives 215, while -3, NaN and 2e19 all give
    // 0.
    if (!std::isfinite(value) || value <= 0 || value >= 1.8e19)
        return 0;
    return static_cast<std::uint64_t>(value);
}

} // namespace

// Compared by address, not by text, in observeValueForKeyPath, so registration and check must both
// use this very pointer.
const char* const QVDeferredLoadLibEntry::kObservationContext = "QVDeferredLoadLibEntryObservationContext";

const QVMediaEntryClass* QVMediaEntryClass::named(std::string_view name)
{
    // These are the names that encode writes. Changing one makes entries archived under the old
    // name decode without an entry class. The result points at the same static table that
    // entryClass() returns, so comparisons by address still hold after decoding.
    for (const QVMediaEntryClass* known : {&QVPhotoLibEntry::entryClass(), &QVMusicLibEntry::entryClass()})
        if (name == known->name)
            return known;
    return nullptr;
}

// --- The deferred entry --------------------------------------------------------------

QVDeferredLoadLibEntry::QVDeferredLoadLibEntry(QVLibraryEntry* parent, const std::string& name,
                                               const QVMediaEntryClass* entryClass)
    : QVLibraryEntry(parent, name), _entryClass(entryClass)
{
}

// Given null, each setter removes its observers and returns before it registers anything new.
// Reactions still waiting in the main loop hold only weak references and do nothing once the entry
// is gone.
QVDeferredLoadLibEntry::~QVDeferredLoadLibEntry()
{
    setMediaGroup(nullptr);
    setMediaSource(nullptr);
    setMediaLibrary(nullptr);
}

// Picks the source with the preferred identifier, else the first one in localized order of the
// identifiers; null entries are skipped, and null comes back when nothing is left. With sources
// "b", "a" and "c", preferring "c" gives "c", while preferring "x" gives "a".
std::shared_ptr<rt::MediaSource>
QVDeferredLoadLibEntry::chooseSource(const std::vector<std::shared_ptr<rt::MediaSource>>& sources,
                                     const std::string& preferred)
{
    std::vector<std::shared_ptr<rt::MediaSource>> sorted;
    for (const auto& source : sources)
        if (source)
            sorted.push_back(source);
    if (sorted.empty())
        return nullptr;
    // Sorting makes the fallback independent of the order in which the library reports its
    // sources. Being stable, it leaves sources with equal identifiers in reported order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return QVLibraryText::compareLocalized(a->mediaSourceIdentifier(), b->mediaSourceIdentifier()) < 0;
    });
    std::shared_ptr<rt::MediaSource> chosen = sorted.front();
    for (const auto& source : sorted)
        if (source->mediaSourceIdentifier() == preferred)
            chosen = source;
    return chosen;
}

// Starts the chain on the first call and returns true; later calls return false until decode
// clears the flag. True does not mean that the content is there, since sources and groups may
// still arrive through observers.
bool QVDeferredLoadLibEntry::doDeferredLoad()
{
    if (_isLoaded)
        return false;
    // An entry read back with a class name no class has never loads.
    if (_entryClass) {
        _entryClass->buildTree(*this);
        setMediaLibrary(_entryClass->mediaLibrary());
    }
    // Set without an entry class too, so that such an entry is not tried again on the next call.
    _isLoaded = true;
    return true;
}

// Registers this entry for one key path; the caller keeps the token, which removeObserver needs
// later. The entry must already be owned by a shared_ptr, otherwise the weak reference is empty
// and the callback does nothing. Holding it weakly keeps a registration from prolonging the
// entry's life.
rt::MediaObservable::ObserverToken QVDeferredLoadLibEntry::observe(rt::MediaObservable& object, const char* keyPath)
{
    std::weak_ptr<QVLibraryEntry> weak = weak_from_this();
    return object.addObserver(keyPath, kObservationContext,
                              [weak](const std::string& path, const void* changed, const void* context) {
                                  if (auto entry = std::static_pointer_cast<QVDeferredLoadLibEntry>(weak.lock()))
                                      entry->observeValueForKeyPath(path, changed, context);
                              });
}

void QVDeferredLoadLibEntry::setMediaLibrary(std::shared_ptr<rt::MediaLibrary> library)
{
    std::shared_ptr<rt::MediaLibrary> old;
    rt::MediaObservable::ObserverToken oldSources = 0;
    rt::UserDefaults* oldDefaults = nullptr;
    std::uint64_t oldDefaultsToken = 0;
    {
        // Pointer and tokens change together under the lock, so a notification cannot match the
        // old library once the new one is in place. Setting the same library again returns here
        // and adds no second observer. The calls to the objects wait until the lock is released:
        // observeValueForKeyPath takes this non-recursive mutex, so a callback from inside such a
        // call would deadlock.
        std::lock_guard<std::mutex> lock(_mediaLock);
        if (library == _mediaLibrary)
            return;
        old = std::move(_mediaLibrary);
        oldSources = std::exchange(_sourcesObservation, 0);
        oldDefaults = std::exchange(_observedDefaults, nullptr);
        oldDefaultsToken = std::exchange(_defaultsObservation, 0);
        _mediaLibrary = library;
    }
    if (old)
        old->removeObserver(oldSources);
    if (oldDefaults)
        oldDefaults->removeObserver(oldDefaultsToken);
    if (!library)
        return;

    // The observer is registered before the sources are read, so sources that turn up in between
    // are still reported.
    const auto sources = observe(*library, rt::kMediaSourcesKeyPath);
    {
        std::lock_guard<std::mutex> lock(_mediaLock);
        _sourcesObservation = sources;
    }
    if (library->mediaSources())
        loadMediaSources();

    // The user's choice of photo source: any change starts again at the sources.
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance()) {
        rt::UserDefaults* defaults = &preferences->userDefaults();
        std::weak_ptr<QVLibraryEntry> weak = weak_from_this();
        // The change is passed on with the defaults as its object and a key path of its own, so
        // observeValueForKeyPath can handle it like a media change. The callback captures the
        // defaults pointer only to identify the sender.
        const auto token = defaults->addObserver(QVPreferenceManager::keyFor("kLibraryPhotosSource"),
                                                 [weak, defaults](const std::string&) {
                                                     if (auto entry = std::static_pointer_cast<QVDeferredLoadLibEntry>(weak.lock()))
                                                         entry->observeValueForKeyPath(kPhotosSourceValuesKeyPath,
                                                                                       defaults, kObservationContext);
                                                 });
        std::lock_guard<std::mutex> lock(_mediaLock);
        _observedDefaults = defaults;
        _defaultsObservation = token;
    }
}

std::shared_ptr<rt::MediaLibrary> QVDeferredLoadLibEntry::mediaLibrary() const
{
    // The copy taken under the lock keeps the library alive for the caller, even if a setter
    // replaces it right afterwards. The other two getters work the same way.
    std::lock_guard<std::mutex> lock(_mediaLock);
    return _mediaLibrary;
}

// Works in the order of setMediaLibrary: swap under the lock, unregister from the old source,
// register with the new one, then use a root group that is already there. Null only detaches.
void QVDeferredLoadLibEntry::setMediaSource(std::shared_ptr<rt::MediaSource> source)
{
    std::shared_ptr<rt::MediaSource> old;
    rt::MediaObservable::ObserverToken oldToken = 0;
    {
        std::lock_guard<std::mutex> lock(_mediaLock);
        if (source == _mediaSource)
            return;
        old = std::move(_mediaSource);
        oldToken = std::exchange(_rootGroupObservation, 0);
        _mediaSource = source;
    }
    if (old)
        old->removeObserver(oldToken);
    if (!source)
        return;
    const auto token = observe(*source, rt::kRootMediaGroupKeyPath);
    {
        std::lock_guard<std::mutex> lock(_mediaLock);
        _rootGroupObservation = token;
    }
    if (source->rootMediaGroup())
        loadRootMediaGroup();
}

std::shared_ptr<rt::MediaSource> QVDeferredLoadLibEntry::mediaSource() const
{
    std::lock_guard<std::mutex> lock(_mediaLock);
    return _mediaSource;
}

// Follows one group with two observers, for its objects and for its icon. Replacing the group does
// not touch the descendants; loadMediaGroups and loadMediaObjects renew those.
void QVDeferredLoadLibEntry::setMediaGroup(std::shared_ptr<rt::MediaGroup> group)
{
    std::shared_ptr<rt::MediaGroup> old;
    rt::MediaObservable::ObserverToken oldObjects = 0;
    rt::MediaObservable::ObserverToken oldIcon = 0;
    {
        std::lock_guard<std::mutex> lock(_mediaLock);
        if (group == _mediaGroup)
            return;
        old = std::move(_mediaGroup);
        oldObjects = std::exchange(_objectsObservation, 0);
        oldIcon = std::exchange(_iconObservation, 0);
        _mediaGroup = group;
    }
    if (old) {
        old->removeObserver(oldIcon);
        old->removeObserver(oldObjects);
    }
    if (!group)
        return;
    const auto objects = observe(*group, rt::kMediaObjectsKeyPath);
    {
        std::lock_guard<std::mutex> lock(_mediaLock);
        _objectsObservation = objects;
    }
    // A group with child groups is normally shown through them, so its own objects are not even
    // asked for here; the all-items kinds are the exception. The observer stays registered in
    // either case, so a later report of objects still reaches loadMediaObjects.
    if ((needsSyntheticAllItemsLibraryEntry() || group->childGroups().empty()) && group->mediaObjects())
        loadMediaObjects();
    const auto icon = observe(*group, rt::kIconImageKeyPath);
    {
        std::lock_guard<std::mutex> lock(_mediaLock);
        _iconObservation = icon;
    }
    if (group->iconImage())
        loadIconImage();
}

std::shared_ptr<rt::MediaGroup> QVDeferredLoadLibEntry::mediaGroup() const
{
    std::lock_guard<std::mutex> lock(_mediaLock);
    return _mediaGroup;
}

// Decides two things: whether loadMediaGroups adds an entry for the root group itself, and whether
// setMediaGroup loads objects although the group has child groups. False as long as no group is
// set.
bool QVDeferredLoadLibEntry::needsSyntheticAllItemsLibraryEntry() const
{
    const auto group = mediaGroup();
    if (!group)
        return false;
    const std::string& type = group->typeIdentifier();
    return type == rt::kMediaGroupTypeMusicRoot || type == rt::kMediaGroupTypePhotosRoot || isKamviraFolder(*group);
}

// Turns a notification into one of the load methods. The sender has to be the object held now, so
// late reports from a replaced library, source or group are dropped. A changed photo source
// preference leads to loadMediaSources, just as a change of the sources does.
void QVDeferredLoadLibEntry::observeValueForKeyPath(const std::string& keyPath, const void* object, const void* context)
{
    if (context != kObservationContext)
        return;
    void (QVDeferredLoadLibEntry::*reaction)() = nullptr;
    {
        // Only the choice is made under the lock. The load methods lock the same mutex through the
        // getters and setters, so they must not run inside this block.
        std::lock_guard<std::mutex> lock(_mediaLock);
        if (keyPath == rt::kMediaSourcesKeyPath && _mediaLibrary && object == _mediaLibrary.get())
            reaction = &QVDeferredLoadLibEntry::loadMediaSources;
        else if (keyPath == rt::kRootMediaGroupKeyPath && _mediaSource && object == _mediaSource.get())
            reaction = &QVDeferredLoadLibEntry::loadRootMediaGroup;
        else if (keyPath == rt::kMediaObjectsKeyPath && _mediaGroup && object == _mediaGroup.get())
            reaction = &QVDeferredLoadLibEntry::loadMediaObjects;
        else if (keyPath == rt::kIconImageKeyPath && _mediaGroup && object == _mediaGroup.get())
            reaction = &QVDeferredLoadLibEntry::loadIconImage;
        else if (keyPath.rfind("values.", 0) == 0 && _observedDefaults && object == _observedDefaults)
            reaction = &QVDeferredLoadLibEntry::loadMediaSources;
    }
    if (reaction)
        queueReaction(reaction);
}

void QVDeferredLoadLibEntry::queueReaction(void (QVDeferredLoadLibEntry::*reaction)())
{
    // Without a main loop the notification is dropped.
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    std::weak_ptr<QVLibraryEntry> weak = weak_from_this();
    // The method runs later and reads the entry's state at that time, not the state at the
    // notification. The weak reference lets the entry be destroyed while the task waits.
    loop->post([weak, reaction] {
        if (auto entry = std::static_pointer_cast<QVDeferredLoadLibEntry>(weak.lock()))
            ((*entry).*reaction)();
    });
}

// Does two jobs, told apart by whether a source is set. Without one it picks a source from the
// library; with one it tears the chain down and asks for a library again, whose sources then lead
// back here.
void QVDeferredLoadLibEntry::loadMediaSources()
{
    if (mediaSource()) {
        // The source changed under the user's choice: start again.
        setMediaGroup(nullptr);
        // The source must be cleared before the library is set: setMediaLibrary calls this method
        // directly when the sources are already loaded, and with a source still set it would take
        // this branch again and again.
        setMediaSource(nullptr);
        setMediaLibrary(_entryClass ? _entryClass->mediaLibrary() : nullptr);
    } else {
        const auto library = mediaLibrary();
        // The result is null while no fitting source is known. The entry then stays without a
        // source until the next report from the library.
        setMediaSource(library && _entryClass ? _entryClass->mediaSourceFromMediaLibrary(*library) : nullptr);
    }
    if (QVLibraryOwner* owner = getOwner())
        owner->setNeedsContentUpdate();
}

void QVDeferredLoadLibEntry::loadRootMediaGroup()
{
    const auto source = mediaSource();
    // The group is set first because loadMediaGroups lists the children of the current group.
    // Without a source the group becomes null and the folder is just emptied.
    setMediaGroup(source ? source->rootMediaGroup() : nullptr);
    // The module's content refresh lists the folder as it is: the groups
    // are made here, not only when the category pane lists it.
    loadMediaGroups();
    if (QVLibraryOwner* owner = getOwner())
        owner->setNeedsContentUpdate();
}

// Stores no image. The owner is asked to refresh its icons, and the icon getters then read the
// group's image afresh.
void QVDeferredLoadLibEntry::loadIconImage()
{
    if (QVLibraryOwner* owner = getOwner())
        owner->setNeedsIconUpdate();
}

// Builds nothing at this level: it only asks the owner for a refresh. Albums make their items
// first and then call this.
void QVDeferredLoadLibEntry::loadMediaObjects()
{
    if (QVLibraryOwner* owner = getOwner())
        owner->setNeedsContentUpdate();
}

void QVDeferredLoadLibEntry::loadMediaGroups()
{
    // The tree is rebuilt from nothing, so a root group reported twice does not list its children
    // twice. Removing from the end avoids shifting the remaining entries.
    while (!_descendants.empty())
        removeDescendantAt(_descendants.size() - 1);
    // Set before the return below, so that it also holds for a folder that stays empty.
    _hasDescendantArray = true;
    const auto group = mediaGroup();
    if (!group || !_entryClass)
        return;
    // The root group gets an entry of its own among its child groups, to show all items. Its
    // ordinal is 0 and it is not put in the queue, so the child groups appear only beside it and
    // not a second time below it.
    if (needsSyntheticAllItemsLibraryEntry()) {
        const auto source = mediaSource();
        if (const auto root = source ? source->rootMediaGroup() : nullptr)
            addDescendant(_entryClass->libraryEntryFromMediaGroup(root));
    }
    // Goes through the groups level by level. For a root with A (holding A1) and B, the first
    // round adds A and B here, the next adds A1 below A. The raw pointers stay valid because each
    // queued entry already belongs to its parent's descendants.
    std::deque<QVDeferredLoadLibEntry*> queue{this};
    while (!queue.empty()) {
        QVDeferredLoadLibEntry* entry = queue.front();
        const auto shown = entry->mediaGroup();
        if (shown)
            for (const auto& child : shown->childGroups()) {
                if (!child || isLastViewedEventAlbum(*child))
                    continue;
                // Never null here, because the null child was skipped above and both entry classes
                // return null only for a null group.
                auto made = _entryClass->libraryEntryFromMediaGroup(child);
                entry->addDescendant(made);
                queue.push_back(made.get());
            }
        queue.pop_front();
    }
    sortByName();
}

void QVDeferredLoadLibEntry::encode(rt::Json& object)
{
    QVLibraryEntry::encode(object);
    // Only the name of the entry class is archived. Library, source and groups are found again
    // when the decoded entry is loaded.
    object.set("deferredLoadEntryClassName", rt::Json::string(_entryClass ? _entryClass->name : ""));
}

bool QVDeferredLoadLibEntry::decode(const rt::Json& object)
{
    if (!QVLibraryEntry::decode(object))
        return false;
    const rt::Json* name = object.find("deferredLoadEntryClassName");
    // A missing or non-text class name fails the decoding, whereas a text that names no known
    // class is accepted and leaves the entry without one.
    if (!name || !name->isString())
        return false;
    _entryClass = QVMediaEntryClass::named(name->asString());
    // Lets the next doDeferredLoad run the chain for the entry class just read.
    _isLoaded = false;
    return true;
}

// --- Albums and playlists ------------------------------------------------------------

QVAlbumLibEntry::QVAlbumLibEntry(QVLibraryEntry* parent, const std::string& name, const QVMediaEntryClass* entryClass)
    : QVDeferredLoadLibEntry(parent, name, entryClass ? entryClass : &QVPhotoLibEntry::entryClass())
{
}

// The music entry class passed here is what makes the inherited loadMediaObjects create tracks
// instead of pictures.
QVPlayListLibEntry::QVPlayListLibEntry(QVLibraryEntry* parent, const std::string& name)
    : QVAlbumLibEntry(parent, name, &QVMusicLibEntry::entryClass())
{
}

void QVAlbumLibEntry::loadMediaObjects()
{
    const auto group = mediaGroup();
    const auto objects = group ? group->mediaObjects() : std::nullopt;
    // No value means that the group has not reported its objects, and the present items stay. An
    // empty list is a value and clears them. The items are removed from the end so that the
    // indexes still to be visited do not shift; both item classes are file system entries, which
    // is how they are told from group entries.
    if (objects) {
        // The items stand for the group's objects as they are now: the items
        // of an earlier report go (the child groups' entries stay), so a
        // group reported again is not listed twice.
        for (std::size_t i = _descendants.size(); i-- > 0;)
            if (dynamic_cast<QVFileSystemLibEntry*>(_descendants[i].get()))
                removeDescendantAt(i);
        // Comparing addresses is enough, since each entry class exists once as a static object.
        const bool music = _entryClass == &QVMusicLibEntry::entryClass();
        for (const rt::MediaObject& object : *objects) {
            // Each item shares an unchanging copy of its object, so it does not depend on the list
            // the group returned.
            auto shared = std::make_shared<const rt::MediaObject>(object);
            const std::string last = rt::FileSystem::lastComponent(object.path);
            if (music) {
                const rt::Json& attributes = object.attributes;
                // Tracks marked as protected get no entry; a track without the mark is listed.
                const rt::Json* protectedMark = attributes.find(rt::MLMediaObjectProtectedKey);
                if (protectedMark && protectedMark->asBool())
                    continue;
                const rt::Json* duration = attributes.find(rt::MLMediaObjectDurationKey);
                const rt::Json* artist = attributes.find(rt::MLMediaObjectArtistKey);
                const rt::Json* album = attributes.find(rt::MLMediaObjectAlbumKey);
                const rt::Json* rate = attributes.find(rt::MLMediaObjectSampleRateKey);
                const double sampleRate = rate ? rate->asNumber() : 0.0;
                // The duration is cut to whole seconds before multiplying: 215.6 s at 44100 Hz
                // gives 215 * 44100 = 9481500 samples. A missing duration or rate counts as 0 and
                // gives 0 samples.
                const std::uint64_t samples =
                    wholeCount(duration ? duration->asNumber() : 0.0) * wholeCount(sampleRate);
                auto track = std::make_shared<QVMusicLibEntry>(this, object.path, 0,
                                                               artist ? artist->asString() : std::string(),
                                                               album ? album->asString() : std::string(), samples,
                                                               sampleRate);
                track->setDisplayName(object.name);
                track->setGetDescendants(false);
                track->setFlags(kReadOnly);
                track->setLastPathComponent(last);
                track->setFactoryID(QVMusicLibEntry::kMusicType);
                track->setFileSize(object.fileSize);
                track->setModifiedDate(object.modificationDate);
                track->setMediaObject(shared);
                addDescendant(track);
            } else {
                auto picture = std::make_shared<QVPhotoLibEntry>(this, object.path, 0);
                // A picture without a title shows its file name instead. The entry's own name
                // remains the full path, which getThumbnailPath falls back on.
                picture->setDisplayName(object.name.empty() ? last : object.name);
                picture->setGetDescendants(false);
                picture->setFlags(kReadOnly);
                picture->setLastPathComponent(last);
                picture->setFactoryID(QVPhotoLibEntry::kPhotosType);
                picture->setMediaObject(shared);
                addDescendant(picture);
            }
        }
        // Ordinal 0 marks an all-items group, whose title is made from the localized format and
        // the number of objects reported. With "All (%d)" and 12 objects, the text before position
        // 5, "12" and the text from position 7 give "All (12)". A format without "%d" is used as
        // it is.
        if (_ordinalGroup == 0) {
            const std::string format = QVLocalizedString("Library All Folder").toUTF8();
            const auto at = format.find("%d");
            const std::string count = std::to_string(objects->size());
            setDisplayName(at == std::string::npos ? format : format.substr(0, at) + count + format.substr(at + 2));
        }
    }
    // Comes after the items are in place, so the owner's refresh finds them; it is also reached
    // when there are no objects yet.
    QVDeferredLoadLibEntry::loadMediaObjects();
}

int QVAlbumLibEntry::compareDisplayName(QVLibraryEntry& other)
{
    // The all-items group first; the others keep the media library's order.
    auto* album = dynamic_cast<QVAlbumLibEntry*>(&other);
    // The exact class has to match, so an album and a playlist do not compare by ordinal even
    // though one derives from the other.
    if (!album || typeid(*album) != typeid(*this))
        return -1;
    // Names are never compared. Ordinal 0 against 1 gives -1, and two groups with ordinal 1 give
    // 0, which leaves their order to the sort.
    if (_ordinalGroup == album->_ordinalGroup)
        return 0;
    return _ordinalGroup < album->_ordinalGroup ? -1 : 1;
}

// All items of an album have one type, so a single test answers for the whole album. Everything is
// hidden when that type is excluded, when the first included type is set and differs, or when the
// filter names a theme. A picture album is thus hidden by a filter that includes only music.
bool QVAlbumLibEntry::filterHidesAll(const QVLibraryEntryFilter* filter) const
{
    if (!filter || !_entryClass)
        return false;
    const KWUUID& type = _entryClass->itemType;
    return filter->getExcludeType() == type ||
           (!filter->getIncludeType1().isNull() && filter->getIncludeType1() != type) || !filter->getTheme().empty();
}

bool QVAlbumLibEntry::hasDescendants(const QVLibraryEntryFilter* filter)
{
    if (_descendants.empty() || filterHidesAll(filter))
        return false;
    // Only a name in the filter requires looking at the single entries; otherwise a non-empty list
    // is answer enough.
    return !filter || filter->getName().empty() ? true : QVLibraryEntry::hasDescendants(filter);
}

// Takes the same decisions as hasDescendants and getDescendant. The three have to change together,
// or a count would no longer fit the indexes that getDescendant accepts.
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
    // A filter without a name is left out of the call, so the index runs over the full list, as
    // the count above does.
    return !filter || filter->getName().empty() ? QVLibraryEntry::getDescendant(index)
                                                : QVLibraryEntry::getDescendant(index, filter);
}

// The size asked for is not used: the group's image is wrapped at full size. The result is null
// while the group has no image.
QVLibraryIconRef QVAlbumLibEntry::getIconForEntry(double, double, bool& retain)
{
    retain = true;
    return getSmallPreviewIconForEntry(false);
}

QVLibraryIconRef QVAlbumLibEntry::getSmallPreviewIconForEntry(bool)
{
    const auto group = mediaGroup();
    return group ? iconOfImage(group->iconImage()) : nullptr;
}

// --- Pictures ------------------------------------------------------------------------

const KWUUID QVPhotoLibEntry::kPhotosType(0xe5649174, 0x27c011d9, 0xa38b000a, 0x9598188a);

// Must remain a single static object, because loadMediaObjects tells the kinds apart by its
// address.
const QVMediaEntryClass& QVPhotoLibEntry::entryClass()
{
    static const QVMediaEntryClass photos{"QVPhotoLibEntry",
                                          kPhotosType,
                                          &QVPhotoLibEntry::buildTree,
                                          &QVPhotoLibEntry::validateTree,
                                          &QVPhotoLibEntry::mediaLibrary,
                                          &QVPhotoLibEntry::mediaSourceFromMediaLibrary,
                                          &QVPhotoLibEntry::libraryEntryFromMediaGroup};
    return photos;
}

// Builds nothing: the entries are made later, as the media library reports its sources and groups.
QVLibraryEntry::Ref QVPhotoLibEntry::buildTree(QVDeferredLoadLibEntry&) { return nullptr; }
bool QVPhotoLibEntry::validateTree(QVDeferredLoadLibEntry&) { return true; }

// Asks for image sources only, from the four named applications. mediaSourceFromMediaLibrary later
// settles on one of them.
std::shared_ptr<rt::MediaLibrary> QVPhotoLibEntry::mediaLibrary()
{
    rt::Json options = rt::Json::object();
    options.set(rt::MLMediaLoadSourceTypesKey, rt::Json::number(rt::kMediaSourceTypeImage));
    rt::Json sources = rt::Json::array();
    for (const char* source :
         {rt::kMediaSourcePhotoAlbums, rt::kMediaSourcePhotoStudio, rt::kMediaSourceKamvira, rt::kMediaSourcePhotos})
        sources.append(rt::Json::string(source));
    options.set(rt::MLMediaLoadIncludeSourcesKey, std::move(sources));
    options.set("EnableHeifAndHevcMedia", rt::Json::number(1));
    return rt::MediaLibraryService::current().makeLibrary(options);
}

std::shared_ptr<rt::MediaSource> QVPhotoLibEntry::mediaSourceFromMediaLibrary(const rt::MediaLibrary& library)
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    const std::string preferred = preferences ? preferences->getLibraryPhotosSource().toUTF8() : std::string();
    // Sources not yet reported count as an empty list, for which chooseSource returns null.
    // Without a preference manager no particular source is asked for.
    return QVDeferredLoadLibEntry::chooseSource(library.mediaSources().value_or(std::vector<std::shared_ptr<rt::MediaSource>>()),
                                                preferred);
}

std::shared_ptr<QVDeferredLoadLibEntry>
QVPhotoLibEntry::libraryEntryFromMediaGroup(const std::shared_ptr<rt::MediaGroup>& group)
{
    if (!group)
        return nullptr;
    const std::string& type = group->typeIdentifier();
    // These groups stand for the whole collection and get ordinal 0, which places them first and
    // gives them the title with the count. Other groups get 1.
    const bool allItems = type == rt::kMediaGroupTypePhotosRoot || type == rt::kMediaGroupTypePhotoAlbumsLibrary ||
                          type == rt::kMediaGroupTypePhotoStudioAllPhotos || isKamviraFolder(*group);
    auto entry = std::make_shared<QVAlbumLibEntry>(nullptr, std::string(), &entryClass());
    setUpGroupEntry(*entry, group, allItems ? 0 : 1);
    return entry;
}

QVPhotoLibEntry::QVPhotoLibEntry(QVLibraryEntry* parent, const std::string& name, std::uint32_t typeFlags)
    : QVFileSystemLibEntry(parent, name, typeFlags)
{
}

QVLibraryEntry::Ref QVPhotoLibEntry::copy() const
{
    auto made = std::make_shared<QVPhotoLibEntry>(nullptr, std::string(), 0);
    copyFileFieldsTo(*made);
    // Copied before the media object is set: an object replaces the path by its own, while a null
    // object leaves this one standing.
    made->_thumbnailPath = _thumbnailPath;
    made->setMediaObject(mediaObject());
    return made;
}

std::shared_ptr<const rt::MediaObject> QVPhotoLibEntry::mediaObject() const
{
    std::lock_guard<std::mutex> lock(_mediaObjectLock);
    return _mediaObject;
}

void QVPhotoLibEntry::setMediaObject(std::shared_ptr<const rt::MediaObject> object)
{
    std::lock_guard<std::mutex> lock(_mediaObjectLock);
    _mediaObject = std::move(object);
    // A null object leaves the stored path alone, so an entry read from an archive keeps the
    // thumbnail path it was saved with.
    if (_mediaObject)
        _thumbnailPath = _mediaObject->thumbnailPath;
}

std::optional<std::string> QVPhotoLibEntry::getThumbnailPath() const
{
    std::lock_guard<std::mutex> lock(_mediaObjectLock);
    // The object's path wins while there is an object, even an empty one, which then leads to the
    // picture itself. A decoded entry has only the archived path. The reference points into
    // guarded data, so the result is copied out before the lock is released.
    const std::string& path = _mediaObject ? _mediaObject->thumbnailPath : _thumbnailPath;
    // Without a thumbnail of its own the picture itself is read.
    return path.empty() ? std::optional<std::string>(_name) : std::optional<std::string>(path);
}

QVLibraryIconRef QVPhotoLibEntry::getIconForEntry(double width, double height, bool& retain)
{
    // The local pointer keeps the artwork alive while it is used, even if the object is replaced
    // meanwhile. Without artwork the icon comes from the file entry.
    const auto object = mediaObject();
    if (object && object->artworkImage) {
        retain = true;
        return iconOfImage(object->artworkImage);
    }
    return QVFileSystemLibEntry::getIconForEntry(width, height, retain);
}

QVLibraryIconRef QVPhotoLibEntry::getSmallPreviewIconForEntry(bool useFinderIcons)
{
    const auto object = mediaObject();
    return object && object->artworkImage ? iconOfImage(object->artworkImage)
                                          : QVFileSystemLibEntry::getSmallPreviewIconForEntry(useFinderIcons);
}

void QVPhotoLibEntry::encode(rt::Json& object)
{
    QVFileSystemLibEntry::encode(object);
    // The media object itself is not archived; the thumbnail path is what remains of it.
    object.set("photoLibThumbnailPath", rt::Json::string(_thumbnailPath));
}

bool QVPhotoLibEntry::decode(const rt::Json& object)
{
    if (!QVFileSystemLibEntry::decode(object))
        return false;
    const rt::Json* path = object.find("photoLibThumbnailPath");
    // A missing path is accepted and read as empty, but a value of another type fails the
    // decoding.
    if (path && !path->isString())
        return false;
    _thumbnailPath = path ? path->asString() : std::string();
    return true;
}

// --- Tracks --------------------------------------------------------------------------

const KWUUID QVMusicLibEntry::kMusicType(0x6145c036, 0x22fd11d9, 0x8b2e000a, 0x9598188a);

const QVMediaEntryClass& QVMusicLibEntry::entryClass()
{
    static const QVMediaEntryClass music{"QVMusicLibEntry",
                                         kMusicType,
                                         &QVMusicLibEntry::buildTree,
                                         &QVMusicLibEntry::validateTree,
                                         &QVMusicLibEntry::mediaLibrary,
                                         &QVMusicLibEntry::mediaSourceFromMediaLibrary,
                                         &QVMusicLibEntry::libraryEntryFromMediaGroup};
    return music;
}

QVLibraryEntry::Ref QVMusicLibEntry::buildTree(QVDeferredLoadLibEntry&) { return nullptr; }
bool QVMusicLibEntry::validateTree(QVDeferredLoadLibEntry&) { return true; }

std::shared_ptr<rt::MediaLibrary> QVMusicLibEntry::mediaLibrary()
{
    rt::Json options = rt::Json::object();
    options.set(rt::MLMediaLoadSourceTypesKey, rt::Json::number(rt::kMediaSourceTypeAudio));
    rt::Json sources = rt::Json::array();
    sources.append(rt::Json::string(rt::kMediaSourceMusic));
    options.set(rt::MLMediaLoadIncludeSourcesKey, std::move(sources));
    options.set("EnableHeifAndHevcMedia", rt::Json::number(1));
    return rt::MediaLibraryService::current().makeLibrary(options);
}

std::shared_ptr<rt::MediaSource> QVMusicLibEntry::mediaSourceFromMediaLibrary(const rt::MediaLibrary& library)
{
    // There is one music source to ask for, so neither chooseSource nor the photo source
    // preference has a part in the choice.
    return library.mediaSourceWithIdentifier(rt::kMediaSourceMusic);
}

std::shared_ptr<QVDeferredLoadLibEntry>
QVMusicLibEntry::libraryEntryFromMediaGroup(const std::shared_ptr<rt::MediaGroup>& group)
{
    if (!group)
        return nullptr;
    auto entry = std::make_shared<QVPlayListLibEntry>(nullptr, std::string());
    // Only the music root gets ordinal 0 and with it the first place and the title with the count.
    setUpGroupEntry(*entry, group, group->typeIdentifier() == rt::kMediaGroupTypeMusicRoot ? 0 : 1);
    return entry;
}

QVMusicLibEntry::QVMusicLibEntry(QVLibraryEntry* parent, const std::string& name, std::uint32_t typeFlags,
                                 std::string artist, std::string album, std::uint64_t audioSamples,
                                 double audioSampleRate)
    : QVFileSystemLibEntry(parent, name, typeFlags), _artist(std::move(artist)), _album(std::move(album))
{
    // Each track is taken to be one stereo track, since loadMediaObjects passes on no channel
    // count.
    _audioTracks = 1;
    _audioChannels = 2;
    _audioSamples = audioSamples;
    _audioSampleRate = audioSampleRate;
}

QVLibraryEntry::Ref QVMusicLibEntry::copy() const
{
    // Artist and album go through the constructor because copyFileFieldsTo belongs to the base
    // class, which does not have them.
    auto made = std::make_shared<QVMusicLibEntry>(nullptr, std::string(), 0, _artist, _album, _audioSamples,
                                                  _audioSampleRate);
    copyFileFieldsTo(*made);
    made->setMediaObject(mediaObject());
    return made;
}

std::shared_ptr<const rt::MediaObject> QVMusicLibEntry::mediaObject() const
{
    std::lock_guard<std::mutex> lock(_mediaObjectLock);
    return _mediaObject;
}

void QVMusicLibEntry::setMediaObject(std::shared_ptr<const rt::MediaObject> object)
{
    std::lock_guard<std::mutex> lock(_mediaObjectLock);
    // Artist and album are kept apart from the object and do not change with it.
    _mediaObject = std::move(object);
}

QVLibraryIconRef QVMusicLibEntry::getIconForEntry(double width, double height, bool& retain)
{
    const auto object = mediaObject();
    if (object && object->artworkImage) {
        retain = true;
        return iconOfImage(object->artworkImage);
    }
    return QVFileSystemLibEntry::getIconForEntry(width, height, retain);
}

QVLibraryIconRef QVMusicLibEntry::getSmallPreviewIconForEntry(bool useFinderIcons)
{
    const auto object = mediaObject();
    return object && object->artworkImage ? iconOfImage(object->artworkImage)
                                          : QVFileSystemLibEntry::getSmallPreviewIconForEntry(useFinderIcons);
}

void QVMusicLibEntry::encode(rt::Json& object)
{
    QVFileSystemLibEntry::encode(object);
    object.set("musicLibArtist", rt::Json::string(_artist));
    object.set("musicLibAlbum", rt::Json::string(_album));
}

bool QVMusicLibEntry::decode(const rt::Json& object)
{
    if (!QVFileSystemLibEntry::decode(object))
        return false;
    const rt::Json* artist = object.find("musicLibArtist");
    const rt::Json* album = object.find("musicLibAlbum");
    // Both values are checked before either is stored, so a wrong type leaves artist and album as
    // they were. A missing one is read as empty.
    if ((artist && !artist->isString()) || (album && !album->isString()))
        return false;
    _artist = artist ? artist->asString() : std::string();
    _album = album ? album->asString() : std::string();
    return true;
}
