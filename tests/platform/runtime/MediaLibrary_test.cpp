/*
 * Drives the fixture media library service through its stages, sources first, then root groups,
 * then media objects, and checks what a library made from given load options shows between them.
 * Each deliver call makes visible only its own stage, so objects obtained early, such as a source
 * or a child group, are kept and looked at again after the next call. The last test asks the
 * platform's own service, whose lookup is already over when the library is made.
 */
#include <runtime/MediaLibrary.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using Group = rt::FixtureMediaLibraryService::GroupSpec;
using Source = rt::FixtureMediaLibraryService::SourceSpec;

// An empty include list leaves its key out altogether, so "no restriction" and "a list" stay
// distinct: options(2, {}) yields both image sources, while a list narrows the result further.
rt::Json options(double types, std::vector<std::string> included)
{
    rt::Json made = rt::Json::object();
    made.set(rt::MLMediaLoadSourceTypesKey, rt::Json::number(types));
    if (!included.empty()) {
        rt::Json list = rt::Json::array();
        for (auto& identifier : included)
            list.append(rt::Json::string(identifier));
        made.set(rt::MLMediaLoadIncludeSourcesKey, std::move(list));
    }
    return made;
}

// Treats "not delivered yet" like "delivered none", as both give an empty vector. A test that must
// tell them apart has to look at mediaSources() itself.
std::vector<std::string> identifiers(const rt::MediaLibrary& library)
{
    std::vector<std::string> names;
    for (const auto& source : library.mediaSources().value_or(std::vector<std::shared_ptr<rt::MediaSource>>()))
        names.push_back(source->mediaSourceIdentifier());
    return names;
}

TEST(MediaLibrary, TheFixtureDeliversTheSourcesTheOptionsIncludeFromAThreadOfItsOwn)
{
    Group album{"Album", rt::kMediaGroupTypeAlbum, {}, nullptr, {}};
    rt::MediaObject still;
    still.path = "/p/a.jpg";
    album.objects = {still};
    const std::vector<Source> sources = {
        {"org.a.photos", rt::kMediaSourceTypeImage, Group{"A", rt::kMediaGroupTypePhotosRoot, {}, nullptr, {album}}},
        {"org.b.music", rt::kMediaSourceTypeAudio, Group{"B", rt::kMediaGroupTypeMusicRoot, {}, nullptr, {}}},
        {"org.c.photos", rt::kMediaSourceTypeImage, Group{"C", rt::kMediaGroupTypePhotosRoot, {}, nullptr, {}}},
    };
    struct Case {
        rt::Json options;
        std::vector<std::string> delivered;
    };
    // Types 2 selects the image sources, 1 the audio source and 3 both. The third case names c
    // before b yet expects b before c: the order is that of `sources`, not of the include list. In
    // the last case the listed source is audio while the types ask for images, and nothing passes
    // both filters.
    const Case cases[] = {
        {options(2, {}), {"org.a.photos", "org.c.photos"}},
        {options(1, {}), {"org.b.music"}},
        {options(3, {"org.c.photos", "org.b.music"}), {"org.b.music", "org.c.photos"}},
        {options(2, {"org.b.music"}), {}},
    };
    for (const Case& c : cases) {
        rt::FixtureMediaLibraryService service(sources);
        const auto library = service.makeLibrary(c.options);
        EXPECT_FALSE(library->mediaSources()) << "nothing before the first step";
        // A default id equals no running thread's id, so the comparison further down would also
        // hold if no report came; the check that `reports` is 1 rules that out.
        std::thread::id reporter;
        int reports = 0;
        library->addObserver(rt::kMediaSourcesKeyPath, &reports, [&](const std::string& keyPath, const void* object,
                                                                      const void* context) {
            reporter = std::this_thread::get_id();
            EXPECT_EQ(keyPath, rt::kMediaSourcesKeyPath);
            EXPECT_EQ(object, library.get());
            EXPECT_EQ(context, &reports);
            ++reports;
        });
        // The locals written by the observer are read without a lock right after this call, which
        // relies on the report being finished when it returns.
        service.deliverSources();
        EXPECT_EQ(reports, 1);
        EXPECT_NE(reporter, std::this_thread::get_id());
        EXPECT_EQ(identifiers(*library), c.delivered);
    }

    // Root groups come with their child groups; objects and pictures later.
    rt::FixtureMediaLibraryService service(sources);
    const auto library = service.makeLibrary(options(2, {}));
    service.deliverSources();
    const auto a = library->mediaSourceWithIdentifier("org.a.photos");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->rootMediaGroup(), nullptr);
    service.deliverRootGroups();
    ASSERT_NE(a->rootMediaGroup(), nullptr);
    ASSERT_EQ(a->rootMediaGroup()->childGroups().size(), 1u);
    const auto group = a->rootMediaGroup()->childGroups()[0];
    EXPECT_EQ(group->typeIdentifier(), rt::kMediaGroupTypeAlbum);
    EXPECT_EQ(service.groupNamed("Album"), group);
    EXPECT_FALSE(group->mediaObjects());
    int objectReports = 0;
    // Registered before the objects are delivered, so the single report counted below belongs to
    // that delivery.
    const auto token = group->addObserver(rt::kMediaObjectsKeyPath, nullptr,
                                          [&](const std::string&, const void*, const void*) { ++objectReports; });
    service.deliverObjects();
    ASSERT_TRUE(group->mediaObjects());
    EXPECT_EQ(group->mediaObjects()->size(), 1u);
    EXPECT_EQ(objectReports, 1);
    group->removeObserver(token);
    EXPECT_EQ(group->observerCount(rt::kMediaObjectsKeyPath), 0u);
    group->setMediaObjects({});
    EXPECT_EQ(objectReports, 1) << "a removed observer hears nothing";
}

TEST(MediaLibrary, TheLinuxServiceHasLookedItsSourcesUpAndFoundNone)
{
    const auto library = rt::MediaLibraryService::current().makeLibrary(options(2, {}));
    // The optional holds a value although the vector is empty: the lookup has ended, unlike the
    // fixture's state before its first step.
    ASSERT_TRUE(library->mediaSources());
    EXPECT_TRUE(library->mediaSources()->empty());
    EXPECT_EQ(library->mediaSourceWithIdentifier(rt::kMediaSourcePhotos), nullptr);
}

} // namespace
