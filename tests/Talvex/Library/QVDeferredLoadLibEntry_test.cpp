#include <Talvex/Library/QVDeferredLoadLibEntry.h>

#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

namespace {

using Kind = QVMediaLibraryService::Kind;

// A media library that delivers its sources from a thread of its own, as
// the platform's does, once `finish` lets it (so that the entry's own first
// look always finds nothing yet).
class ThreadedMediaLibrary : public QVMediaLibraryService {
public:
    explicit ThreadedMediaLibrary(std::vector<QVMediaSource> later) : _later(std::move(later)) {}
    ~ThreadedMediaLibrary() override { finish(); }
    void load(Kind, std::function<void()> changed) override
    {
        finish();
        _go = std::promise<void>();
        _thread = std::thread([this, changed, go = _go.get_future()] {
            go.wait();
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _sources = _later;
            }
            changed();
        });
    }
    std::vector<QVMediaSource> sources(Kind) const override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _sources;
    }
    /// Lets the thread deliver and waits for it to end.
    void finish()
    {
        if (_thread.joinable()) {
            _go.set_value();
            _thread.join();
        }
    }

private:
    mutable std::mutex _mutex;
    std::vector<QVMediaSource> _sources;
    std::vector<QVMediaSource> _later;
    std::promise<void> _go;
    std::thread _thread;
};

class CountingOwner : public QVLibraryOwner {
public:
    void setNeedsContentUpdate() override { ++updates; }
    void setNeedsIconUpdate() override { ++iconUpdates; }
    int updates = 0;
    int iconUpdates = 0;
};

// A media library whose sources are there at once; it counts its loads.
class ReadyMediaLibrary : public QVMediaLibraryService {
public:
    explicit ReadyMediaLibrary(std::vector<QVMediaSource> sources) : _sources(std::move(sources)) {}
    void load(Kind, std::function<void()>) override { ++loads; }
    std::vector<QVMediaSource> sources(Kind) const override { return _sources; }
    int loads = 0;

private:
    std::vector<QVMediaSource> _sources;
};

std::shared_ptr<QVMediaGroup> group(const std::string& name, bool all = false)
{
    auto made = std::make_shared<QVMediaGroup>();
    made->name = name;
    made->allItems = all;
    return made;
}

struct Scope {
    explicit Scope(QVMediaLibraryService& service) : previous(rt::MainLoop::main())
    {
        rt::MainLoop::install(&loop);
        QVMediaLibraryService::install(&service);
    }
    ~Scope()
    {
        QVMediaLibraryService::install(nullptr);
        rt::MainLoop::install(previous);
    }
    rt::ManualLoop loop;
    rt::MainLoop* previous;
};

TEST(QVDeferredLoadLibEntry, MusicArrivesFromAnotherThread)
{
    auto root = group("Library", true);
    QVMediaObject track{"/music/a.m4a", "Song A", "", "Artist", "Album", 200, 44100, false, 10, std::nullopt};
    QVMediaObject locked{"/music/b.m4a", "Locked", "", "", "", 100, 44100, true, 10, std::nullopt};
    root->objects = {track, locked};
    auto second = group("Road Trip");
    second->objects = {track};
    auto first = group("Morning");
    root->children = {second, first};
    ThreadedMediaLibrary library({{"com.music", root}});
    Scope scope(library);

    CountingOwner owner;
    auto music = std::make_shared<QVDeferredLoadLibEntry>(nullptr, "Music.localized", Kind::music);
    music->setOwner(&owner);
    EXPECT_TRUE(music->doDeferredLoad());
    EXPECT_FALSE(music->doDeferredLoad()) << "loads once";
    library.finish();
    EXPECT_EQ(music->numberOfDescendants(), 0u) << "nothing until the main loop runs the report";
    scope.loop.runUntilIdle();
    ASSERT_EQ(music->numberOfDescendants(), 3u);
    EXPECT_GE(owner.updates, 1);

    auto* all = dynamic_cast<QVPlayListLibEntry*>(music->getDescendant(0));
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->representsAllItemsLibraryEntry());
    EXPECT_EQ(all->getDisplayName(), "All (2 items)");
    EXPECT_EQ(music->getDescendant(1)->getDisplayName(), "Road Trip") << "the media library's order is kept";
    EXPECT_EQ(music->getDescendant(2)->getDisplayName(), "Morning");
    ASSERT_EQ(all->numberOfDescendants(), 1u) << "the protected track is left out";
    auto* song = dynamic_cast<QVMusicLibEntry*>(all->getDescendant(0));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->audioSamples(), 8820000u);
    EXPECT_EQ(song->getArtist(), "Artist");
    EXPECT_EQ(song->mediaObject().name, "Song A");
    EXPECT_EQ(*song->getAbsolutePath(false, 0x20), "/music/a.m4a") << "whatever root is asked";
    EXPECT_TRUE(song->isReadOnly());
    EXPECT_FALSE(song->shouldBeArchived());

    // Filters: another category's type hides all; a search falls back to the base's.
    QVLibraryEntryFilter photos(0, KWUUID(0xe5649174, 0x27c011d9, 0xa38b000a, 0x9598188a), {}, {}, "", "");
    EXPECT_EQ(all->numberOfDescendants(&photos), 0u);
    QVLibraryEntryFilter search(0, {}, {}, {}, "song", "");
    EXPECT_EQ(all->numberOfDescendants(&search), 1u);
    QVLibraryEntryFilter miss(0, {}, {}, {}, "zebra", "");
    EXPECT_EQ(all->numberOfDescendants(&miss), 0u);
}

TEST(QVDeferredLoadLibEntry, AReportAfterTheEntryIsGoneDoesNothing)
{
    ThreadedMediaLibrary library({{"com.photos", group("Photos", true)}});
    Scope scope(library);
    auto photos = std::make_shared<QVDeferredLoadLibEntry>(nullptr, "Photos.localized", Kind::photos);
    photos->doDeferredLoad();
    library.finish();
    photos.reset();
    scope.loop.runUntilIdle();
    SUCCEED();
}

// The media-group steps: one library followed however often it is set; its
// source chosen and its root group taken at once; an all-items entry only
// for a group standing for all items; each group's entry of the kind's
// class; an arriving group picture redraws the icons.
TEST(QVDeferredLoadLibEntry, TheLibrarySourceAndGroupsAreFollowedStepByStep)
{
    struct Case {
        Kind kind;
        bool allItems;
        std::vector<std::string> children;
    };
    for (const Case& c : {Case{Kind::music, true, {"All (0 items)", "Mix"}}, Case{Kind::photos, false, {"Mix"}}}) {
        auto root = group("Library", c.allItems);
        root->children = {group("Mix")};
        ReadyMediaLibrary library({{"org.z", group("Other")}, {"org.a", root}});
        Scope scope(library);
        CountingOwner owner;
        auto category = std::make_shared<QVDeferredLoadLibEntry>(nullptr, "Category", c.kind);
        category->setOwner(&owner);
        EXPECT_EQ(category->mediaLibrary(), nullptr);
        ASSERT_TRUE(category->doDeferredLoad());
        EXPECT_EQ(category->mediaLibrary(), &library);
        category->setMediaLibrary(&library);
        EXPECT_EQ(library.loads, 1) << "the same library again is not loaded again";
        ASSERT_TRUE(category->mediaSource());
        EXPECT_EQ(category->mediaSource()->identifier, "org.a") << "the first source by identifier";
        EXPECT_EQ(category->mediaGroup(), root) << "its root group at once";
        EXPECT_EQ(category->needsSyntheticAllItemsLibraryEntry(), c.allItems);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < category->numberOfDescendants(); ++i)
            names.push_back(category->getDescendant(i)->getDisplayName());
        EXPECT_EQ(names, c.children);
        EXPECT_GE(owner.updates, 1);

        const std::shared_ptr<QVAlbumLibEntry> made = category->libraryEntryFromMediaGroup(root->children[0]);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(dynamic_cast<QVPlayListLibEntry*>(made.get()) != nullptr, c.kind == Kind::music);
        EXPECT_EQ(made->ordinalGroup(), 1u);
        EXPECT_EQ(made->mediaGroup(), root->children[0]);

        category->loadIconImage();
        EXPECT_EQ(owner.iconUpdates, 1);

        // No library: no source, no group, no children.
        category->setMediaLibrary(nullptr);
        category->loadMediaSources();
        EXPECT_FALSE(category->mediaSource());
        EXPECT_EQ(category->mediaGroup(), nullptr);
        EXPECT_EQ(category->numberOfDescendants(), 0u);
    }
}

TEST(QVDeferredLoadLibEntry, ThePreferredPhotoSourceWins)
{
    const std::vector<QVMediaSource> sources = {{"org.b", nullptr}, {"org.a", nullptr}, {"org.c", nullptr}};
    EXPECT_EQ(QVDeferredLoadLibEntry::chooseSource(sources, "org.c")->identifier, "org.c");
    EXPECT_EQ(QVDeferredLoadLibEntry::chooseSource(sources, "org.zzz")->identifier, "org.a");
    EXPECT_EQ(QVDeferredLoadLibEntry::chooseSource(sources, "")->identifier, "org.a");
    EXPECT_FALSE(QVDeferredLoadLibEntry::chooseSource({}, "org.a"));

    // The Linux service: present and empty.
    QVDeferredLoadLibEntry empty(nullptr, "Photos.localized", Kind::photos);
    QVEmptyMediaLibraryService none;
    EXPECT_TRUE(none.sources(Kind::photos).empty());
    QVMediaObject picture{"/p/IMG_1.jpg", "", "/p/thumbs/IMG_1.jpg", "", "", 0, 0, false, 5, std::nullopt};
    QVPhotoLibEntry photo(nullptr, picture);
    EXPECT_EQ(photo.getDisplayName(), "IMG_1.jpg") << "a picture without a name shows its file name";
    EXPECT_EQ(*photo.getThumbnailPath(), "/p/thumbs/IMG_1.jpg");
    EXPECT_EQ(photo.mediaObject().path, "/p/IMG_1.jpg") << "the entry keeps its media object";
    QVMediaObject other = picture;
    other.path = "/p/IMG_2.jpg";
    photo.setMediaObject(other);
    EXPECT_EQ(photo.mediaObject().path, "/p/IMG_2.jpg");
}

} // namespace
