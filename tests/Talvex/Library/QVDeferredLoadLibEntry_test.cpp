/*
 * Drives the library's photo and music categories against a fixture media service that hands out
 * sources, root groups, objects and pictures only when told to. In most tests a Scope installs a
 * manual main loop, the service and a preference store; a category entry then opens its media
 * library with doDeferredLoad, the service reports a step, and running the loop lets the entry
 * react. A report by itself only queues work, so state is checked both before and after the loop
 * runs. Loop, service and preferences are reached through process-wide pointers, which have to be
 * put back before the objects behind them are destroyed.
 */
#include <Talvex/Library/QVDeferredLoadLibEntry.h>

#include <Talvex/Application/QVPreferenceManager.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/MediaLibrary.h>
#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

using Group = rt::FixtureMediaLibraryService::GroupSpec;
using Source = rt::FixtureMediaLibraryService::SourceSpec;

// Counts the update requests that reach the owner. The counters are plain integers, so the
// requests have to come from the thread that runs the main loop, even while another thread is
// reporting.
class CountingOwner : public QVLibraryOwner {
public:
    void setNeedsContentUpdate() override { ++updates; }
    void setNeedsIconUpdate() override { ++iconUpdates; }
    int updates = 0;
    int iconUpdates = 0;
};

rt::MediaObject track(const std::string& path, const std::string& name, double seconds, double rate,
                      bool locked = false)
{
    rt::MediaObject object;
    object.path = path;
    object.name = name;
    object.fileSize = 1000;
    object.modificationDate = 1.0e9;
    // Duration and sample rate are stored as separate attributes; the entry multiplies them to get
    // its sample count.
    object.attributes.set(rt::MLMediaObjectDurationKey, rt::Json::number(seconds));
    object.attributes.set(rt::MLMediaObjectSampleRateKey, rt::Json::number(rate));
    object.attributes.set(rt::MLMediaObjectArtistKey, rt::Json::string("Artist"));
    object.attributes.set(rt::MLMediaObjectAlbumKey, rt::Json::string("Album"));
    // The key is set only for a locked track. An ordinary track has no such attribute at all, so
    // the entry must take its absence as unprotected.
    if (locked)
        object.attributes.set(rt::MLMediaObjectProtectedKey, rt::Json::boolean(true));
    return object;
}

rt::MediaObject picture(const std::string& path, const std::string& name)
{
    // The name may be empty, in which case the entry shows the last part of the path:
    // "/p/IMG_1.jpg" is listed as "IMG_1.jpg".
    rt::MediaObject object;
    object.path = path;
    object.name = name;
    return object;
}

std::shared_ptr<KWBitmap> bitmap(int width, int height)
{
    return std::make_shared<KWBitmap>(width, height, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
}

std::vector<std::string> childNames(QVLibraryEntry& entry)
{
    // Collects display names in listed order, so the checks cover both order and title. The
    // all-items entry appears here with its count once it has objects, as in "All (2 items)".
    std::vector<std::string> names;
    for (const auto& child : entry.getDescendants())
        names.push_back(child->getDisplayName());
    return names;
}

// A manual main loop, a preference store of the test's own and the fixture
// service installed for the life of the object.
struct Scope {
    // The running loop is saved in the initialiser list, before the body installs the new one.
    // Saved any later, it would be this object's own loop, and the destructor would leave a dead
    // loop installed.
    explicit Scope(std::vector<Source> sources) : service(std::move(sources)), previousLoop(rt::MainLoop::main())
    {
        rt::MainLoop::install(&loop);
        rt::MediaLibraryService::install(&service);
        // Called for its effect only: the process's own preference manager exists before its
        // pointer is saved below, so the destructor has the right one to put back.
        QVPreferenceManager::Instance();
        defaults = std::make_unique<rt::UserDefaults>(temp.path());
        preferences = std::make_unique<QVPreferenceManager>(*defaults);
        previousPreferences = QVPreferenceManager::_instance;
        QVPreferenceManager::_instance = preferences.get();
    }
    ~Scope()
    {
        // This body runs before the members are destroyed, so none of the three process-wide
        // pointers is left aimed at a destroyed loop, service or preference manager.
        QVPreferenceManager::_instance = previousPreferences;
        rt::MediaLibraryService::install(nullptr);
        rt::MainLoop::install(previousLoop);
    }
    rt::test::TempFolder temp;
    rt::FixtureMediaLibraryService service;
    rt::ManualLoop loop;
    rt::MainLoop* previousLoop;
    // The preference manager is built on a reference to this store. Declared first, the store is
    // destroyed after it.
    std::unique_ptr<rt::UserDefaults> defaults;
    std::unique_ptr<QVPreferenceManager> preferences;
    QVPreferenceManager* previousPreferences = nullptr;
};

std::shared_ptr<QVDeferredLoadLibEntry> category(const QVMediaEntryClass& entryClass, CountingOwner& owner)
{
    auto entry = std::make_shared<QVDeferredLoadLibEntry>(nullptr, "Category.localized", &entryClass);
    // The owner is passed by address, so callers declare it before the entry and it is destroyed
    // later.
    entry->setOwner(&owner);
    return entry;
}

Source musicLibrary()
{
    // The fields of a group are its name, type, objects, picture and child groups, in that order.
    // The root holds two tracks of which one is protected, so its title counts 2 while its list
    // shows 1.
    Group root{"Library", rt::kMediaGroupTypeMusicRoot, {}, nullptr, {}};
    root.objects = {track("/music/a.m4a", "Song A", 200, 44100), track("/music/b.m4a", "Locked", 100, 44100, true)};
    root.children = {Group{"Road Trip", rt::kMediaGroupTypePlaylist, {track("/music/a.m4a", "Song A", 200, 44100)},
                           nullptr, {}},
                     Group{"Morning", rt::kMediaGroupTypePlaylist, {}, nullptr, {}}};
    return Source{rt::kMediaSourceMusic, rt::kMediaSourceTypeAudio, root};
}

TEST(QVDeferredLoadLibEntry, EachCategoryOpensItsMediaLibraryWithItsOwnOptionsOnce)
{
    // No sources are needed, because this test looks only at the options each category passes when
    // its media library is made.
    Scope scope({});
    CountingOwner owner;
    auto photos = category(QVPhotoLibEntry::entryClass(), owner);
    auto music = category(QVMusicLibEntry::entryClass(), owner);
    EXPECT_EQ(photos->mediaLibrary(), nullptr) << "nothing before the first click";
    // True means that this call started the load. A second call answers false and makes no further
    // library, which the count of two option sets below confirms.
    ASSERT_TRUE(photos->doDeferredLoad());
    EXPECT_FALSE(photos->doDeferredLoad()) << "loads once";
    ASSERT_TRUE(music->doDeferredLoad());
    EXPECT_TRUE(photos->isLoaded());

    const std::vector<rt::Json> options = scope.service.madeOptions();
    ASSERT_EQ(options.size(), 2u) << "one media library per category, however often it is clicked";
    struct Expected {
        double types;
        std::vector<std::string> sources;
    };
    const Expected expected[] = {
        {2, {rt::kMediaSourcePhotoAlbums, rt::kMediaSourcePhotoStudio, rt::kMediaSourceKamvira, rt::kMediaSourcePhotos}},
        {1, {rt::kMediaSourceMusic}}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Exactly three keys: source types, included sources and the media format switch. An
        // option added to the entry has to be added here too.
        EXPECT_EQ(options[i].keys().size(), 3u);
        ASSERT_NE(options[i].find(rt::MLMediaLoadSourceTypesKey), nullptr);
        EXPECT_EQ(options[i].find(rt::MLMediaLoadSourceTypesKey)->asNumber(), expected[i].types);
        const rt::Json* included = options[i].find(rt::MLMediaLoadIncludeSourcesKey);
        ASSERT_NE(included, nullptr);
        std::vector<std::string> sources;
        for (std::size_t k = 0; k < included->size(); ++k)
            sources.push_back(included->at(k).asString());
        // Compared as vectors, so the order of the identifiers counts as well as their presence.
        EXPECT_EQ(sources, expected[i].sources);
        ASSERT_NE(options[i].find("EnableHeifAndHevcMedia"), nullptr);
        EXPECT_EQ(options[i].find("EnableHeifAndHevcMedia")->asNumber(), 1);
    }
}

// Sources, root group and objects arrive one by one from the service's
// thread; each reaction waits for the main loop.
TEST(QVDeferredLoadLibEntry, MusicArrivesStepByStepFromTheMediaLibrarysThread)
{
    // The second source has the right type but an identifier that the category doesn't ask for, so
    // it is the list of included sources that keeps it out, not the type.
    Scope scope({musicLibrary(), Source{"org.other.audio", rt::kMediaSourceTypeAudio, Group{"Other", rt::kMediaGroupTypeMusicRoot, {}, nullptr, {}}}});
    CountingOwner owner;
    auto music = category(QVMusicLibEntry::entryClass(), owner);
    ASSERT_TRUE(music->doDeferredLoad());
    EXPECT_FALSE(music->mediaSource()) << "the library has not looked its sources up yet";

    scope.service.deliverSources();
    EXPECT_FALSE(music->mediaSource()) << "the report is not acted on on the reporting thread";
    scope.loop.runUntilIdle();
    ASSERT_TRUE(music->mediaSource());
    EXPECT_EQ(music->mediaSource()->mediaSourceIdentifier(), rt::kMediaSourceMusic)
        << "the music library's source; a source the options leave out never comes";
    EXPECT_EQ(music->mediaGroup(), nullptr);
    EXPECT_EQ(music->numberOfDescendants(), 0u);

    // The root group brings the names of the playlists but no objects. The first entry is
    // therefore still titled "Library" and gets its counted title only after the objects arrive.
    scope.service.deliverRootGroups();
    scope.loop.runUntilIdle();
    ASSERT_NE(music->mediaGroup(), nullptr);
    EXPECT_TRUE(music->needsSyntheticAllItemsLibraryEntry()) << "the music library's root group";
    EXPECT_EQ(childNames(*music), (std::vector<std::string>{"Library", "Road Trip", "Morning"}))
        << "the all-items playlist first, then the media library's order";
    EXPECT_EQ(music->getDescendant(0)->numberOfDescendants(), 0u) << "no objects yet";

    const int before = owner.updates;
    scope.service.deliverObjects();
    scope.loop.runUntilIdle();
    EXPECT_GT(owner.updates, before);
    auto* all = dynamic_cast<QVPlayListLibEntry*>(music->getDescendant(0));
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->representsAllItemsLibraryEntry());
    EXPECT_EQ(all->getDisplayName(), "All (2 items)") << "counted over every object of the group";
    ASSERT_EQ(all->numberOfDescendants(), 1u) << "the protected track is left out";
    auto* song = dynamic_cast<QVMusicLibEntry*>(all->getDescendant(0));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->audioSamples(), 8820000u) << "200 s at 44100 Hz";
    EXPECT_EQ(song->getArtist(), "Artist");
    EXPECT_EQ(song->getAlbum(), "Album");
    EXPECT_EQ(song->getDisplayName(), "Song A");
    EXPECT_EQ(song->getFileSize(), 1000u);
    EXPECT_EQ(song->getFactoryID(), QVMusicLibEntry::kMusicType);
    ASSERT_NE(song->mediaObject(), nullptr);
    EXPECT_EQ(*song->getAbsolutePath(false, 0x20), "/music/a.m4a") << "whatever root is asked";
    EXPECT_TRUE(song->isReadOnly());
    EXPECT_FALSE(song->shouldBeArchived());
    EXPECT_EQ(music->getDescendant(1)->numberOfDescendants(), 1u);
    EXPECT_EQ(music->getDescendant(2)->numberOfDescendants(), 0u) << "an empty playlist stays an empty folder";

    // Filters: another category's type hides all; a search falls back to the base's.
    QVLibraryEntryFilter photos(0, QVPhotoLibEntry::kPhotosType, {}, {}, "", "");
    EXPECT_EQ(all->numberOfDescendants(&photos), 0u);
    QVLibraryEntryFilter excluded(0, {}, {}, QVMusicLibEntry::kMusicType, "", "");
    EXPECT_FALSE(all->hasDescendants(&excluded));
    QVLibraryEntryFilter themed(0, {}, {}, {}, "", "Travel");
    // The song belongs to no theme, so a filter that names one hides it and position 0 answers
    // null.
    EXPECT_EQ(all->getDescendant(0, &themed), nullptr);
    QVLibraryEntryFilter search(0, {}, {}, {}, "song", "");
    EXPECT_EQ(all->numberOfDescendants(&search), 1u);
    QVLibraryEntryFilter miss(0, {}, {}, {}, "zebra", "");
    EXPECT_EQ(all->numberOfDescendants(&miss), 0u);
}

// Which groups stand for all items: the category's synthetic first entry
// and the group entries' ordinal.
TEST(QVDeferredLoadLibEntry, TheGroupsThatStandForAllItems)
{
    struct Case {
        const QVMediaEntryClass* entryClass;
        const char* type;
        const char* name;
        bool synthetic;
        std::uint64_t ordinal;
    };
    // Type and name both count: a folder named "Kamvira" stands for all items, a folder "Holidays"
    // or an album "Kamvira" doesn't. Two photo library types have ordinal 0 without a synthetic
    // entry. A root group under the other category's class still asks for a synthetic entry, but
    // its own ordinal is 1.
    const Case cases[] = {
        {&QVPhotoLibEntry::entryClass(), rt::kMediaGroupTypePhotosRoot, "Photos", true, 0},
        {&QVPhotoLibEntry::entryClass(), rt::kMediaGroupTypeFolder, "Kamvira", true, 0},
        {&QVPhotoLibEntry::entryClass(), rt::kMediaGroupTypeFolder, "Holidays", false, 1},
        {&QVPhotoLibEntry::entryClass(), rt::kMediaGroupTypePhotoAlbumsLibrary, "Library", false, 0},
        {&QVPhotoLibEntry::entryClass(), rt::kMediaGroupTypePhotoStudioAllPhotos, "All Photos", false, 0},
        {&QVPhotoLibEntry::entryClass(), rt::kMediaGroupTypeAlbum, "Kamvira", false, 1},
        {&QVPhotoLibEntry::entryClass(), rt::kMediaGroupTypeMusicRoot, "Music", true, 1},
        {&QVMusicLibEntry::entryClass(), rt::kMediaGroupTypeMusicRoot, "Music", true, 0},
        {&QVMusicLibEntry::entryClass(), rt::kMediaGroupTypePlaylist, "Mix", false, 1},
        {&QVMusicLibEntry::entryClass(), rt::kMediaGroupTypePhotosRoot, "Photos", true, 1},
    };
    rt::ManualLoop loop;
    rt::MainLoop* previous = rt::MainLoop::main();
    rt::MainLoop::install(&loop);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.name);
        auto group = std::make_shared<rt::MediaGroup>("g", c.name, c.type);
        auto entry = std::make_shared<QVDeferredLoadLibEntry>(nullptr, "Category", c.entryClass);
        // The group is handed over directly, so this test needs a main loop but neither a service
        // nor a load.
        entry->setMediaGroup(group);
        EXPECT_EQ(entry->needsSyntheticAllItemsLibraryEntry(), c.synthetic);
        const auto made = c.entryClass->libraryEntryFromMediaGroup(group);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->ordinalGroup(), c.ordinal);
        EXPECT_EQ(made->getDisplayName(), c.name);
        EXPECT_EQ(made->mediaGroup(), group);
        // The mask picks out three bits, 0x100, 0x10 and 0x4. The first two must be set and the
        // last clear; other flags may have any value.
        EXPECT_EQ(made->getFlags() & 0x114u, 0x110u) << "fixed order and read only, not a leaf";
        EXPECT_EQ(dynamic_cast<QVPlayListLibEntry*>(made.get()) != nullptr, c.entryClass == &QVMusicLibEntry::entryClass());
    }
    rt::MainLoop::install(previous);
}

// The photo applications' last-viewed-event albums are left out at every
// depth; the all-items album comes first, titled with its count, the others
// in the media library's order; the group pictures arrive later.
TEST(QVDeferredLoadLibEntry, PhotoAlbumsLeaveOutTheLastViewedEventsAndTheirPicturesArriveLater)
{
    Group root{"Photos", rt::kMediaGroupTypePhotosRoot, {picture("/p/IMG_1.jpg", ""), picture("/p/IMG_2.jpg", "Beach")},
               nullptr, {}};
    // One last-viewed group sits inside this folder and one of another type directly under the
    // root, so leaving them out is checked for both types and at two depths.
    Group trips{"Trips", rt::kMediaGroupTypeFolder, {}, nullptr, {}};
    trips.children = {Group{"Last Event", rt::kMediaGroupTypePhotoStudioLastViewedEvent, {}, nullptr, {}},
                      Group{"Rome", rt::kMediaGroupTypeAlbum, {picture("/p/rome.jpg", "Rome 1")}, bitmap(4, 3), {}}};
    root.children = {Group{"Zoo", rt::kMediaGroupTypeAlbum, {}, nullptr, {}},
                     Group{"Last Viewed", rt::kMediaGroupTypePhotoAlbumsLastViewedEvent, {}, nullptr, {}}, trips,
                     Group{"Attic", rt::kMediaGroupTypeAlbum, {}, nullptr, {}}};
    Scope scope({Source{rt::kMediaSourcePhotos, rt::kMediaSourceTypeImage, root}});
    CountingOwner owner;
    auto photos = category(QVPhotoLibEntry::entryClass(), owner);
    photos->doDeferredLoad();
    // All three steps are reported before the loop runs, so the objects are already in the groups
    // when the entries are made. That is the case in which the pictures come out sorted, "Beach"
    // before "IMG_1.jpg", although they were given the other way round.
    scope.service.deliverSources();
    scope.service.deliverRootGroups();
    scope.service.deliverObjects();
    scope.loop.runUntilIdle();

    EXPECT_EQ(childNames(*photos), (std::vector<std::string>{"All (2 items)", "Zoo", "Trips", "Attic"}));
    QVLibraryEntry* tripsEntry = photos->getDescendant(2);
    EXPECT_EQ(childNames(*tripsEntry), (std::vector<std::string>{"Rome"}));
    auto* all = dynamic_cast<QVAlbumLibEntry*>(photos->getDescendant(0));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(childNames(*all), (std::vector<std::string>{"Beach", "IMG_1.jpg"}))
        << "a picture without a name shows its file name; the pictures there when the groups are made are sorted";
    auto* first = dynamic_cast<QVPhotoLibEntry*>(all->getDescendant(1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getFactoryID(), QVPhotoLibEntry::kPhotosType);
    EXPECT_EQ(*first->getAbsolutePath(false, 0x40), "/p/IMG_1.jpg");
    EXPECT_TRUE(first->isReadOnly());

    // The album's picture: none until it arrives, then the owner redraws.
    auto* rome = dynamic_cast<QVAlbumLibEntry*>(tripsEntry->getDescendant(0));
    ASSERT_NE(rome, nullptr);
    EXPECT_EQ(rome->getSmallPreviewIcon(16, 16, false), nullptr);
    scope.service.deliverIcons();
    EXPECT_EQ(owner.iconUpdates, 0) << "not on the reporting thread";
    scope.loop.runUntilIdle();
    // Only "Rome" has a picture among these groups, so exactly one icon update is expected; groups
    // without one cause none.
    EXPECT_EQ(owner.iconUpdates, 1);
    const QVLibraryIconRef icon = rome->getIcon(40, 30);
    ASSERT_NE(icon, nullptr);
    // The width is that of the 4 by 3 bitmap itself, not the 40 asked for.
    EXPECT_EQ(icon->pixelWidth(), 4);

    // Objects reported again are listed once.
    scope.service.groupNamed("Photos")->setMediaObjects({picture("/p/IMG_3.jpg", "New")});
    scope.loop.runUntilIdle();
    // A new report replaces the whole list: "Beach" and "IMG_1.jpg" are gone, and the count in the
    // title drops from 2 to 1.
    EXPECT_EQ(childNames(*all), (std::vector<std::string>{"New"}));
    EXPECT_EQ(all->getDisplayName(), "All (1 items)");
}

TEST(QVDeferredLoadLibEntry, AGroupIsObservedOnceAndOnlyReportsOfWhatIsFollowedAreActedOn)
{
    rt::ManualLoop loop;
    rt::MainLoop* previous = rt::MainLoop::main();
    rt::MainLoop::install(&loop);
    CountingOwner owner;
    auto entry = std::make_shared<QVAlbumLibEntry>(nullptr, "Album", &QVPhotoLibEntry::entryClass());
    entry->setOwner(&owner);
    auto group = std::make_shared<rt::MediaGroup>("g", "Album", rt::kMediaGroupTypeAlbum);
    entry->setMediaGroup(group);
    // Setting the same group again must not add a second observer. With two, each report would be
    // handled twice, and letting go once could leave one behind.
    entry->setMediaGroup(group);
    EXPECT_EQ(group->observerCount(rt::kMediaObjectsKeyPath), 1u);
    EXPECT_EQ(group->observerCount(rt::kIconImageKeyPath), 1u);

    // Another context, another object, a key path not followed: nothing queued.
    auto stranger = std::make_shared<rt::MediaGroup>("s", "Other", rt::kMediaGroupTypeAlbum);
    entry->observeValueForKeyPath(rt::kMediaObjectsKeyPath, group.get(), "another context");
    entry->observeValueForKeyPath(rt::kMediaObjectsKeyPath, stranger.get(), QVDeferredLoadLibEntry::kObservationContext);
    entry->observeValueForKeyPath("name", group.get(), QVDeferredLoadLibEntry::kObservationContext);
    // The loop returns how many reactions it ran, so 0 shows that the three calls were turned down
    // before anything was queued, not merely that they had no effect.
    EXPECT_EQ(loop.runUntilIdle(), 0);
    entry->observeValueForKeyPath(rt::kMediaObjectsKeyPath, group.get(), QVDeferredLoadLibEntry::kObservationContext);
    // A report that does match is queued as well, so the owner hears nothing until the loop runs.
    EXPECT_EQ(owner.updates, 0);
    EXPECT_GT(loop.runUntilIdle(), 0);
    EXPECT_EQ(owner.updates, 1);

    entry->setMediaGroup(nullptr);
    EXPECT_EQ(group->observerCount(rt::kMediaObjectsKeyPath), 0u);
    EXPECT_EQ(group->observerCount(rt::kIconImageKeyPath), 0u);
    entry->setMediaGroup(group);
    // The entry is destroyed while it still follows the group. The group outlives it here, so the
    // destructor has to remove the observers itself.
    entry.reset();
    EXPECT_EQ(group->observerCount(rt::kMediaObjectsKeyPath), 0u) << "a freed entry observes nothing";
    rt::MainLoop::install(previous);
}

TEST(QVDeferredLoadLibEntry, ThePreferredPhotoSourceIsShownAndAChangeOfItStartsAgainAtTheSources)
{
    auto source = [](const char* identifier) {
        return Source{identifier, rt::kMediaSourceTypeImage,
                      Group{identifier, rt::kMediaGroupTypePhotosRoot, {}, nullptr, {}}};
    };
    Scope scope({source(rt::kMediaSourcePhotos), source(rt::kMediaSourcePhotoStudio), source(rt::kMediaSourceKamvira),
                 source("org.unlisted.photos")});
    // The preference is set and the loop drained before the category exists, so the category
    // starts with this choice and doesn't see it as a change.
    scope.preferences->setLibraryPhotosSource(KWString(rt::kMediaSourcePhotoStudio));
    scope.loop.runUntilIdle();
    CountingOwner owner;
    auto photos = category(QVPhotoLibEntry::entryClass(), owner);
    photos->doDeferredLoad();
    scope.service.deliverSources();
    scope.loop.runUntilIdle();
    ASSERT_TRUE(photos->mediaSource());
    EXPECT_EQ(photos->mediaSource()->mediaSourceIdentifier(), rt::kMediaSourcePhotoStudio) << "the preferred source";

    // A preferred source that is not there: a new library, and then the first by identifier.
    scope.preferences->setLibraryPhotosSource(KWString("org.absent"));
    scope.loop.runUntilIdle();
    // The change makes the category drop its source and open a second media library with fresh
    // options. The new library has no sources until they are delivered again.
    EXPECT_EQ(scope.service.madeOptions().size(), 2u);
    EXPECT_FALSE(photos->mediaSource());
    EXPECT_EQ(photos->mediaLibrary(), scope.service.newestLibrary());
    scope.service.deliverSources();
    scope.loop.runUntilIdle();
    ASSERT_TRUE(photos->mediaSource());
    // The fallback goes by identifier and not by the order of delivery: the photos source was
    // given first, yet this one is chosen.
    EXPECT_EQ(photos->mediaSource()->mediaSourceIdentifier(), rt::kMediaSourceKamvira);

    // With no sources to choose from the answer is null, even for a known preferred identifier.
    EXPECT_FALSE(QVDeferredLoadLibEntry::chooseSource({}, rt::kMediaSourcePhotos));
    EXPECT_STREQ(QVPreferenceManager::kPhotosMediaSourceIdentifier, rt::kMediaSourcePhotos)
        << "the preference's default is the current photo library";
}

TEST(QVDeferredLoadLibEntry, TheArchiveKeepsTheEntryClassByName)
{
    rt::ManualLoop loop;
    rt::MainLoop* previous = rt::MainLoop::main();
    rt::MainLoop::install(&loop);
    struct Case {
        const char* written;
        const QVMediaEntryClass* read;
    };
    for (const Case& c : {Case{"QVMusicLibEntry", &QVMusicLibEntry::entryClass()},
                          Case{"QVPhotoLibEntry", &QVPhotoLibEntry::entryClass()}, Case{"QVGoneLibEntry", nullptr}}) {
        SCOPED_TRACE(c.written);
        QVDeferredLoadLibEntry written(nullptr, "Music.localized", &QVMusicLibEntry::entryClass());
        rt::Json object = rt::Json::object();
        written.encode(object);
        EXPECT_EQ(object.find("deferredLoadEntryClassName")->asString(), "QVMusicLibEntry");
        // The written name is overwritten so that one archive can stand for a music, a photo and
        // an unknown class. The reading entry starts without a class, so whatever it ends up with
        // came from the archive.
        object.set("deferredLoadEntryClassName", rt::Json::string(c.written));
        auto read = std::make_shared<QVDeferredLoadLibEntry>(nullptr, "", nullptr);
        ASSERT_TRUE(read->decode(object));
        // An unknown name doesn't make decoding fail; the entry is read with a null class. Its
        // first load then still answers true, but opens no media library.
        EXPECT_EQ(read->entryClass(), c.read);
        EXPECT_FALSE(read->isLoaded());
        if (!c.read) {
            EXPECT_TRUE(read->doDeferredLoad());
            EXPECT_EQ(read->mediaLibrary(), nullptr) << "an entry without a class never loads anything";
        }
    }
    QVMusicLibEntry song(nullptr, "/m/a.m4a", 0, "Artist", "Album", 10, 44100);
    // The copy comes back as a pointer to a base type, so the cast also checks that it is still a
    // music entry and not a plain one.
    const auto copy = std::dynamic_pointer_cast<QVMusicLibEntry>(song.copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getArtist(), "Artist");
    EXPECT_EQ(copy->getAlbum(), "Album");
    rt::MainLoop::install(previous);
}

TEST(QVDeferredLoadLibEntry, AReportAfterTheEntryIsGoneDoesNothing)
{
    Scope scope({musicLibrary()});
    CountingOwner owner;
    auto music = category(QVMusicLibEntry::entryClass(), owner);
    music->doDeferredLoad();
    scope.service.deliverSources();
    // The entry goes after the report was queued and before the loop runs, so the queued reaction
    // has to cope with an entry that no longer exists. The root groups delivered next find nobody
    // following them.
    music.reset();
    scope.loop.runUntilIdle();
    scope.service.deliverRootGroups();
    scope.loop.runUntilIdle();
    EXPECT_EQ(owner.updates, 0);
}

// Runs the main loop's reactions while `deliver` reports from another
// thread, until it has ended and nothing is left to do. `between` runs on the
// main thread after each pass (it may drop what the reports reach).
void reactWhileReporting(Scope& scope, const std::function<void()>& deliver,
                         const std::function<void()>& between = [] {})
{
    // Set after the last report has been made, so once it reads true no more reports are coming.
    // It is atomic because the reporter writes it while the main thread polls it.
    std::atomic<bool> delivered{false};
    std::thread reporter([&] {
        deliver();
        delivered.store(true);
    });
    while (!delivered.load()) {
        // The wait ends after at most 0.01 seconds even if nothing is queued, so the flag is
        // looked at again and the loop can't sleep past the end of the reports.
        scope.loop.waitUntilDue(0.01);
        scope.loop.runUntilIdle();
        between();
    }
    reporter.join();
    // The last reports may have been queued after the final pass of the loop above, so what is
    // left is run once the thread has ended. "between" is not called after this pass.
    scope.loop.runUntilIdle();
}

// The service reports while the main loop is reacting to its earlier
// reports: following a source, a group or an album while the reporting
// thread reads what is followed. However the two interleave, the category
// ends as a step-by-step load leaves it.
TEST(QVDeferredLoadLibEntry, ReportsFromTheServicesThreadMeetTheReactionsOnTheMainLoop)
{
    // How the two threads interleave differs from run to run, so the load is repeated eight times,
    // each with its own service, loop and category.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        Source library = musicLibrary();
        // The first child is "Road Trip"; its picture adds icon reports to the mix and is looked
        // for below at position 1, after the all-items entry.
        library.rootGroup.children[0].iconImage = bitmap(2, 2);
        Scope scope({library});
        CountingOwner owner;
        auto music = category(QVMusicLibEntry::entryClass(), owner);
        ASSERT_TRUE(music->doDeferredLoad());
        reactWhileReporting(scope, [&] { scope.service.deliverAll(); });

        EXPECT_EQ(childNames(*music), (std::vector<std::string>{"All (2 items)", "Road Trip", "Morning"}));
        ASSERT_EQ(music->numberOfDescendants(), 3u);
        EXPECT_EQ(music->getDescendant(0)->numberOfDescendants(), 1u) << "the protected track is left out";
        EXPECT_EQ(music->getDescendant(1)->numberOfDescendants(), 1u);
        EXPECT_EQ(music->getDescendant(2)->numberOfDescendants(), 0u);
        EXPECT_NE(music->getDescendant(1)->getSmallPreviewIcon(16, 16, false), nullptr);
        const auto road = scope.service.groupNamed("Road Trip");
        ASSERT_NE(road, nullptr);
        // If a reaction made the playlists more than once, the entries that were replaced must
        // have stopped following the group; each one left over would raise this count.
        EXPECT_EQ(road->observerCount(rt::kMediaObjectsKeyPath), 1u) << "only the playlist now listed follows it";
    }
}

// The category goes while reports are still coming: whichever thread lets
// it go last (a report holds it while it compares), it and its playlists
// follow nothing afterwards.
TEST(QVDeferredLoadLibEntry, ACategoryLetGoWhileReportsAreComingFollowsNothing)
{
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        Scope scope({musicLibrary()});
        CountingOwner owner;
        auto music = category(QVMusicLibEntry::entryClass(), owner);
        ASSERT_TRUE(music->doDeferredLoad());
        // Held separately from the category, so the library is still there to be asked for its
        // observers once the category is gone.
        const auto library = music->mediaLibrary();
        std::weak_ptr<QVDeferredLoadLibEntry> gone = music;
        reactWhileReporting(scope, [&] { scope.service.deliverAll(); },
                            [&] {
                                // Lets go as soon as a reaction has set the source, when groups
                                // and objects may still be on their way. The first test is needed
                                // because this runs again on later passes, after the pointer has
                                // been cleared.
                                if (music && music->mediaSource())
                                    music.reset();
                            });
        // Covers a round in which no pass saw a source. The reporting thread has ended by now, so
        // no report can still hold the category and the weak pointer must have expired.
        music.reset();
        EXPECT_TRUE(gone.expired());
        EXPECT_EQ(library->observerCount(rt::kMediaSourcesKeyPath), 0u);
        for (const char* name : {"Library", "Road Trip", "Morning"})
            if (const auto group = scope.service.groupNamed(name)) {
                EXPECT_EQ(group->observerCount(rt::kMediaObjectsKeyPath), 0u) << name;
                EXPECT_EQ(group->observerCount(rt::kIconImageKeyPath), 0u) << name;
            }
    }
}

// No fixture service is installed here, only a loop, so the category works with the platform's
// default service.
TEST(QVDeferredLoadLibEntry, OnLinuxTheCategoriesArePresentAndEmpty)
{
    rt::ManualLoop loop;
    rt::MainLoop* previous = rt::MainLoop::main();
    rt::MainLoop::install(&loop);
    CountingOwner owner;
    auto photos = category(QVPhotoLibEntry::entryClass(), owner);
    ASSERT_TRUE(photos->doDeferredLoad());
    ASSERT_NE(photos->mediaLibrary(), nullptr);
    // An optional with an empty list means that the lookup is done; an optional without a value
    // would mean that it is still to come.
    EXPECT_TRUE(photos->mediaLibrary()->mediaSources().has_value()) << "looked up, and none found";
    loop.runUntilIdle();
    EXPECT_FALSE(photos->mediaSource());
    // Asking for groups without a source has to leave the category empty.
    photos->loadMediaGroups();
    EXPECT_EQ(photos->numberOfDescendants(), 0u);
    // The entry is let go while its loop is still installed; the previous loop comes back only
    // after that.
    photos.reset();
    rt::MainLoop::install(previous);
}

} // namespace
