/*
 * Runs the project preset manager against real files in a temporary folder, covering loading,
 * creating, duplicating, renaming, deleting and the choice of a default. The fixture redirects the
 * environment and the main bundle, tests write preset files, and load then builds a manager that
 * reads them. Managers of one test share a settings store, so a default survives a reload. The
 * last tests add an application object and open documents, to see which preset fits a document and
 * what a project without scene settings receives.
 */
#include <Talvex/UI/state/QVProjectPresetManager.h>

#include "platform/runtime/fixtures/ScopedEnvironment.h"
#include "platform/runtime/fixtures/TempFolder.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <kernwell/KWURL.h>
#include <paramlink/QVFactories.h>
#include <runtime/Bundle.h>
#include <runtime/FileSystem.h>
#include <runtime/PropertyList.h>
#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Filled by position, so the order of the members matters to the tests: Settings{640, 480} sets
// the size and leaves a rate of 25, square pixels and a visible preset.
struct Settings {
    int width = 1920;
    int height = 1080;
    double rate = 25.0;
    double aspect = 1.0;
    int field = 0;
    int projection = 0;
    std::string tag = "";
    bool hidden = false;
    bool regional = false;
};

std::string presetXML(const Settings& s)
{
    rt::PropertyList::Dictionary d;
    d["Width"] = rt::PropertyList(s.width);
    d["Height"] = rt::PropertyList(s.height);
    d["FrameRate"] = rt::PropertyList(s.rate);
    d["PixelAspect"] = rt::PropertyList(s.aspect);
    d["FieldDominance"] = rt::PropertyList(s.field);
    d["Projection"] = rt::PropertyList(s.projection);
    d["IsHidden"] = rt::PropertyList(s.hidden);
    d["IsRegionalDefault"] = rt::PropertyList(s.regional);
    // The key is left out for an empty tag, so that a test can have a preset file with no tag at
    // all.
    if (!s.tag.empty())
        d["tag"] = rt::PropertyList(s.tag);
    std::string xml;
    rt::PropertyList::writeXML(rt::PropertyList(d), xml);
    return xml;
}

/// A temporary XDG tree: the user's data home, one shared data dir, a config
/// home, and an application bundle whose English resources hold built-in
/// presets. The manager under test keeps its keys in a store of its own.
class QVProjectPresetManagerTest : public ::testing::Test {
protected:
    // The folders and languages are set before anything looks them up, and the bundle's files are
    // written before it is opened. The language variables are fixed so that the host's locale
    // cannot choose another resources folder.
    void SetUp() override
    {
        env.set("XDG_DATA_HOME", root / "data");
        env.set("XDG_DATA_DIRS", root / "shared");
        env.set("XDG_CONFIG_HOME", root / "config");
        env.set("LANGUAGE", "");
        env.set("LANG", "C");
        root.write("App.bundle/Info.json", "{\"Identifier\": \"org.plexa.test.presets\"}");
        builtIn("Built HD", Settings{1920, 1080, 29.97, 1.0, 0, 0, "BUILT-HD", false, true});
        builtIn("Built SD", Settings{720, 486, 29.97, 10.0 / 11.0, 2, 0, "", false, false});
        openBundle();
        store = std::make_unique<rt::UserDefaults>(root / "store");
    }
    void TearDown() override
    {
        // The main bundle is shared by the whole process, so it is cleared before the next test
        // sets up its own.
        rt::Bundle::setMainBundle(nullptr);
    }

    void openBundle() { rt::Bundle::setMainBundle(rt::Bundle::open(root / "App.bundle")); }
    std::string builtInFolder() const { return root / "App.bundle/Resources/en.lproj/Presets/Project"; }
    std::string userFolder() const { return root / "data/plexa/Presets/Project"; }
    // Returns the path of the written file, as the user and shared helpers do, so that a test can
    // change the file or look for it later.
    std::string builtIn(const std::string& name, const Settings& s)
    {
        return root.write("App.bundle/Resources/en.lproj/Presets/Project/" + name + ".preset", presetXML(s));
    }
    std::string user(const std::string& name, const Settings& s)
    {
        return root.write("data/plexa/Presets/Project/" + name + ".preset", presetXML(s));
    }
    std::string shared(const std::string& name, const Settings& s)
    {
        return root.write("shared/plexa/Presets/Project/" + name + ".preset", presetXML(s));
    }
    // A manager reads the preset folders when it is built, so files have to be written before this
    // call. It is given a plain pointer to the store, which the fixture owns and keeps longer than
    // a test's local managers.
    std::unique_ptr<QVProjectPresetManager> load() { return std::make_unique<QVProjectPresetManager>(store.get()); }

    // The flag goes to both the count and the lookup, because the list with hidden presets is
    // longer and its indices differ from those of the visible list.
    static std::vector<std::string> names(const QVPresetManager& manager, bool all = false)
    {
        std::vector<std::string> out;
        for (unsigned i = 0; i < manager.numPresetsIncludeHidden(all); ++i)
            out.push_back(manager.presetAtIndex(int(i), all)->name());
        return out;
    }
    // Gives the index in the visible list, or -1 when the name is absent. The list is sorted, so
    // creating, copying or deleting a preset can shift the others; tests look the index up again
    // for each call.
    int indexOf(const QVPresetManager& manager, const std::string& name)
    {
        for (unsigned i = 0; i < manager.numPresets(); ++i)
            if (manager.presetAtIndex(int(i))->name() == name)
                return int(i);
        return -1;
    }

    // Members are destroyed in reverse order, so the store goes before the folder that holds its
    // data.
    rt::test::TempFolder root;
    rt::test::ScopedEnvironment env;
    std::unique_ptr<rt::UserDefaults> store;
};

} // namespace

TEST_F(QVProjectPresetManagerTest, LoadsUserSharedAndBuiltInPresetsSorted)
{
    // The areas give the order expected below: 640 x 480 is 307,200, Built SD 349,920, Built HD
    // 2,073,600 and the shared one 8,847,360.
    user("Mine 640", Settings{640, 480});
    user("Hidden", Settings{100, 100, 25.0, 1.0, 0, 0, "", true});
    // This file and the next two entries must not be loaded: the extension has to match in case,
    // other extensions are skipped, and a folder does not count even with the right ending.
    root.write("data/plexa/Presets/Project/wrong case.Preset", presetXML(Settings{}));
    root.write("data/plexa/Presets/Project/notes.txt", "not a preset");
    fs::create_directories(userFolder() + "/folder.preset");
    shared("Shared Big", Settings{4096, 2160});
    root.write("data/plexa/Presets/Project/Damaged.preset", "<plist><dict>");

    const auto manager = load();
    EXPECT_EQ(names(*manager), (std::vector<std::string>{"Damaged", "Mine 640", "Built SD", "Built HD", "Shared Big"}))
        << "by area, a damaged file (no size) first";
    // The five listed names and the hidden one make six.
    EXPECT_EQ(names(*manager, true).size(), 6u) << "the hidden one is loaded but not listed";
    EXPECT_EQ(manager->locPresetPath(), builtInFolder());
    EXPECT_EQ(manager->userPresetPath(), userFolder());
}

TEST_F(QVProjectPresetManagerTest, BuiltInsAreNeitherWritableNorUserCreated)
{
    user("Mine", Settings{});
    shared("Shared", Settings{1280, 720});
    const auto manager = load();
    struct Case {
        const char* name;
        bool writable, userCreated;
    };
    // The shared folder is not the user's own, yet its preset counts as user-created: what decides
    // is whether the file lies inside the application bundle.
    for (const Case& c : {Case{"Built HD", false, false}, Case{"Mine", true, true}, Case{"Shared", true, true}}) {
        const QVPresetRef preset = manager->presetAtIndex(indexOf(*manager, c.name));
        ASSERT_TRUE(preset) << c.name;
        EXPECT_EQ(preset->isWritable(), c.writable) << c.name;
        EXPECT_EQ(preset->isUserCreated(), c.userCreated) << c.name;
    }

    // Reached through a link, the bundle is still the bundle.
    fs::create_symlink(root / "App.bundle", root / "Linked.bundle");
    QVProjectPreset throughLink(root / "Linked.bundle/Resources/en.lproj/Presets/Project/Built HD.preset");
    EXPECT_FALSE(throughLink.isWritable());
    EXPECT_FALSE(throughLink.isUserCreated());

    // Without an application bundle nothing counts as built in, and nothing
    // as user-created either.
    rt::Bundle::setMainBundle(nullptr);
    // With the main bundle cleared, this points the bundle lookup at a folder that does not exist,
    // so that none can be found in its place.
    env.set("PLEXA_BUNDLE_PATH", root / "none");
    const QVPresetRef mine = manager->presetAtIndex(indexOf(*manager, "Mine"));
    // The same loaded preset was user-created in the loop above. The answer therefore depends on
    // the bundle at the time of the call and is not fixed when the preset is loaded.
    EXPECT_TRUE(mine->isWritable());
    EXPECT_FALSE(mine->isUserCreated());
}

TEST_F(QVProjectPresetManagerTest, UserPresetsWithoutATagGetANewOneEachLoadBuiltInsKeepTheirs)
{
    const std::string file = user("Untagged", Settings{});
    user("Tagged", Settings{800, 600, 25.0, 1.0, 0, 0, "KEEP-ME"});
    std::string before;
    ASSERT_TRUE(rt::FileSystem::readFile(file, before));

    const auto first = load();
    // Two managers read the same untouched file. A tag made up at load lives in memory only, so it
    // cannot be used to recognise an untagged preset in a later load.
    const auto second = load();
    const std::string tag1 = first->presetAtIndex(indexOf(*first, "Untagged"))->tag();
    const std::string tag2 = second->presetAtIndex(indexOf(*second, "Untagged"))->tag();
    EXPECT_EQ(tag1.size(), 36u);
    EXPECT_NE(tag1, tag2);
    EXPECT_EQ(first->presetAtIndex(indexOf(*first, "Tagged"))->tag(), "KEEP-ME");
    EXPECT_EQ(first->presetAtIndex(indexOf(*first, "Built SD"))->tag(), "") << "built-ins are taken as they are";
    std::string after;
    ASSERT_TRUE(rt::FileSystem::readFile(file, after));
    EXPECT_EQ(before, after) << "the file is not rewritten";
    // The index found by tag refers to the visible list, the same one indexOf searches.
    EXPECT_EQ(first->indexOfPresetWithTag("KEEP-ME"), indexOf(*first, "Tagged"));
    EXPECT_EQ(first->presetWithTag("nothing"), nullptr);
}

TEST_F(QVProjectPresetManagerTest, BuiltInsComeFromTheFirstLanguageThatHasAny)
{
    root.write("App.bundle/Resources/fr.lproj/Presets/Project/Français.preset", presetXML(Settings{}));
    // The German folder exists but is empty, so the search moves on to French. The English presets
    // are then left out too, as languages are not merged.
    root.mkdir("App.bundle/Resources/de.lproj/Presets/Project");
    env.set("LANGUAGE", "de:fr");
    // The bundle is opened again so that it sees the new languages.
    openBundle();
    auto manager = load();
    EXPECT_EQ(manager->locPresetPath(), root / "App.bundle/Resources/fr.lproj/Presets/Project");
    EXPECT_EQ(names(*manager), (std::vector<std::string>{"Français"}));

    // With no folders at all: empty lists and no default.
    rt::Bundle::setMainBundle(nullptr);
    env.set("PLEXA_BUNDLE_PATH", root / "none");
    env.set("XDG_DATA_HOME", root / "empty");
    env.set("XDG_DATA_DIRS", root / "empty");
    manager = load();
    EXPECT_EQ(manager->numPresetsIncludeHidden(true), 0u);
    EXPECT_EQ(manager->locPresetPath(), "");
    EXPECT_EQ(manager->defaultPreset(), nullptr);
    // Starting from -1 shows that a failed call still writes zeros. Null may be passed for the
    // values a caller does not want.
    int width = -1;
    double rate = -1;
    EXPECT_FALSE(manager->defaultPresetSettings(&width, nullptr, &rate, nullptr, nullptr));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(rate, 0.0);
}

TEST_F(QVProjectPresetManagerTest, CreatingTwiceNumbersTheSecondFile)
{
    const auto manager = load();
    const QVPresetRef a = manager->createPreset();
    const QVPresetRef b = manager->createPreset();
    ASSERT_TRUE(a && b);
    // The first file takes the plain name. The second finds that name in use and gets a number,
    // which becomes part of its name and display name.
    EXPECT_EQ(a->path(), userFolder() + "/Untitled Preset.preset");
    EXPECT_EQ(b->path(), userFolder() + "/Untitled Preset 1.preset");
    EXPECT_EQ(b->name(), "Untitled Preset 1");
    EXPECT_EQ(b->displayName(), "Untitled Preset 1");
    EXPECT_NE(a->tag(), b->tag());
    // Read back from disk, to show that the starting values and the new tag were saved and are not
    // just held in memory.
    const QVProjectPreset read(b->path());
    EXPECT_EQ(read.width(), 720);
    EXPECT_EQ(read.frameRate(), 30.0);
    EXPECT_EQ(read.tag(), b->tag());
    // Two built-in presets and the two new ones.
    EXPECT_EQ(manager->numPresets(), 4u);
    EXPECT_GE(manager->indexOfPreset(b.get()), 0);

    // A user folder that cannot be made: nothing created, nothing listed.
    env.set("XDG_DATA_HOME", root.write("a file", "x"));
    EXPECT_EQ(manager->createPreset(), nullptr);
    EXPECT_EQ(manager->numPresets(), 4u);
}

TEST_F(QVProjectPresetManagerTest, DuplicatesAddTheCopySuffixOnce)
{
    // The source has three things a copy must not take over: a tag of its own, the regional
    // default flag and, through the mode set next, a file that nobody may write.
    const std::string source = builtIn("Locked", Settings{1280, 720, 50.0, 1.0, 0, 0, "LOCKED", false, true});
    ::chmod(source.c_str(), 0444);
    const auto manager = load();
    const QVPresetRef first = manager->duplicatePresetAtIndex(indexOf(*manager, "Locked"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path(), userFolder() + "/Locked copy.preset");
    EXPECT_EQ(first->displayName(), "Locked copy");
    EXPECT_NE(first->tag(), "LOCKED");
    EXPECT_FALSE(first->isRegionalDefault());
    EXPECT_TRUE(first->isWritable());
    struct stat info{};
    ASSERT_EQ(::stat(first->path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "the copy can be written by its owner";

    // The index is looked up again because the first copy has joined the list. "Locked copy" is
    // now taken, so the second copy gets the number 1.
    const QVPresetRef second = manager->duplicatePresetAtIndex(indexOf(*manager, "Locked"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name(), "Locked copy 1");
    // The source already ends in the suffix, so its name stays the base. That name and number 1
    // are both in use, which leaves "Locked copy 2".
    const QVPresetRef third = manager->duplicatePresetAtIndex(indexOf(*manager, "Locked copy"));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->name(), "Locked copy 2") << "no second suffix";
    // Opens the file afresh, since the flag has to be cleared on disk as well as in the returned
    // object.
    EXPECT_EQ(QVProjectPreset(third->path()).isRegionalDefault(), false) << "as saved";
    // An index past the end gives null and creates nothing.
    EXPECT_EQ(manager->duplicatePresetAtIndex(99), nullptr);
}

TEST_F(QVProjectPresetManagerTest, RenameRefusesNamesThatCannotNameAFile)
{
    user("Mine", Settings{});
    user("Taken", Settings{800, 600});
    const auto manager = load();
    const QVPresetRef mine = manager->presetAtIndex(indexOf(*manager, "Mine"));
    const std::string path = mine->path();
    struct Case {
        std::string name;
        const char* why;
    };
    // The name with a NUL is built with an explicit length, as a plain literal would end at that
    // character. The literal with \x01 is split in two because the hex escape would otherwise take
    // in the "b" after it.
    const Case refused[] = {
        {"", "empty"},
        {" \t\n ", "only white space"},
        {"\xE2\x80\x83\xC2\xA0", "only Unicode spaces"},
        {"a/b", "a separator"},
        {"/", "a separator alone"},
        {std::string("a\0b", 3), "a NUL"},
        {"a\x01" "b", "a control character"},
        {"tab\tinside", "a tab inside"},
        {"del\x7F", "DEL"},
        {"c1\xC2\x85x", "a C1 control inside"},
        {"Taken", "a user preset's name"},
        {"  Taken\n", "a user preset's name after trimming"},
        {"Built HD", "a built-in preset's name"},
    };
    // A refusal has to give a reason and leave both the preset's name and its file as they were.
    // All rows can therefore use the same preset one after the other.
    for (const Case& c : refused) {
        std::string why;
        EXPECT_FALSE(manager->rename(mine, c.name, &why)) << c.why;
        EXPECT_FALSE(why.empty()) << c.why;
        EXPECT_EQ(mine->name(), "Mine") << c.why;
        EXPECT_TRUE(fs::exists(path)) << c.why;
    }
    // An empty name that got through would have produced this file.
    EXPECT_FALSE(fs::exists(userFolder() + "/.preset"));

    std::string why;
    // The trimmed name equals the current one. That counts as success without a move, so a
    // preset's own name must not be treated as taken.
    EXPECT_TRUE(manager->rename(mine, "  Mine \n", &why)) << "the same name after trimming";
    EXPECT_EQ(mine->path(), path);
    // A null preset is refused, and the reason argument may be left out.
    EXPECT_FALSE(manager->rename(nullptr, "x"));

    // Only the ends are trimmed; the space before the 2 stays. Name, display name and path all
    // have to follow the new name, and the old file has to be gone.
    ASSERT_TRUE(manager->rename(mine, "  Zoé 2 ", &why)) << why;
    EXPECT_EQ(mine->name(), "Zoé 2");
    EXPECT_EQ(mine->displayName(), "Zoé 2");
    EXPECT_EQ(mine->path(), userFolder() + "/Zoé 2.preset");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(QVProjectPreset(mine->path()).displayName(), "Zoé 2");
}

TEST_F(QVProjectPresetManagerTest, RenamingMovesIntoTheUserFolderButLeavesBuiltInsInPlace)
{
    const std::string sharedFile = shared("Shared", Settings{1280, 720});
    const auto manager = load();
    const QVPresetRef sharedPreset = manager->presetAtIndex(indexOf(*manager, "Shared"));
    // The target folder is the user's, wherever the file was before. For a shared preset this is a
    // real move, so the old file disappears.
    ASSERT_TRUE(manager->rename(sharedPreset, "Moved"));
    EXPECT_EQ(sharedPreset->path(), userFolder() + "/Moved.preset");
    EXPECT_FALSE(fs::exists(sharedFile));

    const QVPresetRef builtInPreset = manager->presetAtIndex(indexOf(*manager, "Built HD"));
    // A built-in preset is copied instead of moved. The same object then stands for the copy in
    // the user folder, which is why it turns user-created while the bundle's file remains.
    ASSERT_TRUE(manager->rename(builtInPreset, "My HD"));
    EXPECT_EQ(builtInPreset->path(), userFolder() + "/My HD.preset");
    EXPECT_TRUE(builtInPreset->isUserCreated());
    EXPECT_TRUE(fs::exists(builtInFolder() + "/Built HD.preset")) << "the application keeps its preset";
}

TEST_F(QVProjectPresetManagerTest, AFailedMoveGivesThePlatformsReasonAndChangesNothing)
{
    const auto manager = load();
    const QVPresetRef mine = manager->createPreset();
    ASSERT_NE(mine, nullptr);
    const std::string name = mine->name();
    const std::string path = mine->path();
    // The file is removed behind the manager's back. The new name passes the checks, and the
    // rename fails only when the file is to be moved.
    fs::remove(path);
    std::string why;
    EXPECT_FALSE(manager->rename(mine, "Elsewhere", &why));
    // The reason is the platform's own text for a missing file, passed on unchanged, while the
    // name and path keep their old values.
    EXPECT_EQ(why, std::strerror(ENOENT));
    EXPECT_EQ(mine->name(), name);
    EXPECT_EQ(mine->path(), path);
    EXPECT_FALSE(fs::exists(userFolder() + "/Elsewhere.preset"));
}

TEST(QVPresetRenameHandlerTest, KeepsTheFirstErrorAndStopsTheMove)
{
    // Returning false stops the operation. A second error does not replace the first, so the
    // message shown is the one that started the trouble.
    QVPresetRenameHandler handler;
    EXPECT_FALSE(handler.shouldProceedAfterError("Permission denied"));
    EXPECT_FALSE(handler.shouldProceedAfterError("No such file or directory"));
    EXPECT_EQ(handler.renameError, "Permission denied");
}

TEST_F(QVProjectPresetManagerTest, DeletingRefusesBuiltInsAndForgetsTheDefault)
{
    const std::string mineFile = user("Mine", Settings{1280, 720, 50.0});
    const auto manager = load();
    const unsigned count = manager->numPresets();
    // Refusing means no change at all: the list keeps its length and the file stays in the bundle.
    // An index of -1, which indexOf gives for an unknown name, is refused too.
    EXPECT_FALSE(manager->deletePresetAtIndex(indexOf(*manager, "Built HD")));
    EXPECT_EQ(manager->numPresets(), count);
    EXPECT_TRUE(fs::exists(builtInFolder() + "/Built HD.preset"));
    EXPECT_FALSE(manager->deletePresetAtIndex(-1));

    // The preset is made the default first, so that the deletion below has a stored default to
    // clear.
    manager->setIndexOfDefaultPreset(indexOf(*manager, "Mine"));
    ASSERT_EQ(manager->defaultPreset()->name(), "Mine");
    int width = 0;
    EXPECT_TRUE(manager->defaultPresetSettings(&width, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(width, 1280);

    EXPECT_TRUE(manager->deletePresetAtIndex(indexOf(*manager, "Mine")));
    EXPECT_FALSE(fs::exists(mineFile));
    EXPECT_EQ(manager->numPresets(), count - 1);
    EXPECT_EQ(manager->numPresetsIncludeHidden(true), count - 1);
    // After the deletion each question about the default has its own empty answer: null, -1, the
    // general default tag, and false with the width set back from 1280 to 0.
    EXPECT_EQ(manager->defaultPreset(), nullptr);
    EXPECT_EQ(manager->indexOfDefaultPreset(), -1);
    EXPECT_EQ(manager->tagOfDefaultPreset(), QVBasePreset::defaultTag());
    EXPECT_FALSE(manager->defaultPresetSettings(&width, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(width, 0);
}

TEST_F(QVProjectPresetManagerTest, TheDefaultIsAStoredPathThatMustNameALoadedPreset)
{
    auto manager = load();
    EXPECT_EQ(manager->defaultPreset(), nullptr);
    EXPECT_EQ(manager->tagOfRegionalDefaultPreset(), "BUILT-HD");
    EXPECT_FALSE(manager->alwaysUseDefaultPreset()) << "registered as \"0\"";

    // The default is set by index but stored as the full path of the file, so it does not depend
    // on the preset's position in the list.
    manager->setIndexOfDefaultPreset(indexOf(*manager, "Built SD"));
    EXPECT_EQ(store->stringForKey("QVProjectPresetManager::DefaultPreset"), builtInFolder() + "/Built SD.preset");
    EXPECT_EQ(manager->indexOfDefaultPreset(), indexOf(*manager, "Built SD"));
    int width = 0, height = 0, field = -1;
    double rate = 0, aspect = 0;
    ASSERT_TRUE(manager->defaultPresetSettings(&width, &height, &rate, &aspect, &field));
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 486);
    EXPECT_EQ(rate, 29.97);
    EXPECT_DOUBLE_EQ(aspect, 10.0 / 11.0);
    EXPECT_EQ(field, 2);

    // Kept across loads; gone when the path names nothing loaded.
    manager = load();
    // This is a new manager on the same store, so the default comes from the stored path and not
    // from the earlier object.
    EXPECT_EQ(manager->defaultPreset()->name(), "Built SD");
    // Written straight into the store, past the manager. The next call already returns null, so
    // the path is looked up among the loaded presets on each request.
    store->setString("QVProjectPresetManager::DefaultPreset", root / "elsewhere.preset");
    EXPECT_EQ(manager->defaultPreset(), nullptr);
    // A valid index comes first, so that there is a stored path to lose. Index 100 is out of range
    // and removes the key instead of leaving the old choice in place.
    manager->setIndexOfDefaultPreset(0);
    manager->setIndexOfDefaultPreset(100);
    EXPECT_FALSE(store->stringForKey("QVProjectPresetManager::DefaultPreset").has_value());

    manager->setAlwaysUseDefaultPreset(true);
    EXPECT_TRUE(manager->alwaysUseDefaultPreset());
}

TEST_F(QVProjectPresetManagerTest, DefaultSettingsNeedAPositiveFiniteSizeRateAndRatio)
{
    struct Case {
        const char* name;
        std::string content;
    };
    // The first five rows spoil one value each and keep the others usable, so each check is tested
    // alone. The last two have no values to read: one is not a property list, the other holds an
    // empty dictionary.
    const Case cases[] = {
        {"NoWidth", presetXML(Settings{0, 1080})},
        {"NoHeight", presetXML(Settings{1920, 0})},
        {"NoRate", presetXML(Settings{1920, 1080, 0.0})},
        {"NegativeRate", presetXML(Settings{1920, 1080, -30.0})},
        {"NoRatio", presetXML(Settings{1920, 1080, 25.0, 0.0})},
        {"Unreadable", "this is no property list"},
        {"Empty", "<plist version=\"1.0\"><dict/></plist>"},
    };
    for (const Case& c : cases) {
        root.write(std::string("data/plexa/Presets/Project/") + c.name + ".preset", c.content);
        // Each row needs a new manager, because the file has just been written and presets are
        // read at load.
        const auto manager = load();
        // An unusable preset can still be chosen as the default. It is turned down only when its
        // settings are asked for.
        manager->setIndexOfDefaultPreset(indexOf(*manager, c.name));
        ASSERT_NE(manager->defaultPreset(), nullptr) << c.name;
        // The -1 start values show that a failure overwrites all five results with zeros,
        // including the fields that were valid in the file.
        int width = -1, height = -1, field = -1;
        double rate = -1, aspect = -1;
        EXPECT_FALSE(manager->defaultPresetSettings(&width, &height, &rate, &aspect, &field)) << c.name;
        EXPECT_EQ(width, 0) << c.name;
        EXPECT_EQ(height, 0) << c.name;
        EXPECT_EQ(rate, 0.0) << c.name;
        EXPECT_EQ(aspect, 0.0) << c.name;
        EXPECT_EQ(field, 0) << c.name;
        // Removed so that the next row loads its own file beside the built-ins and nothing left
        // over from this one.
        fs::remove(userFolder() + "/" + c.name + ".preset");
    }
}

TEST_F(QVProjectPresetManagerTest, MatchingBySizePrefersBuiltInsAndReportsDefaultsWhenNothingMatches)
{
    user("A user HD", Settings{1920, 1080, 29.97, 1.5, 1});
    const auto manager = load();
    // Built SD has the smallest area and leads the list. The two presets of 1920 x 1080 have equal
    // areas, so the list order alone would not settle which one is found.
    ASSERT_EQ(manager->allPresets().front()->name(), "Built SD");
    auto found = manager->presetMatchingSize(1920, 1080);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name(), "Built HD") << "a built-in first, though the user's comes first in the list";
    // A rate narrows the search further: 29.97 finds the built-in, and 25 finds nothing although
    // the size fits. The size has to be exact, so one pixel more is no match.
    EXPECT_EQ(manager->presetMatchingSize(1920, 1080, 29.97)->name(), "Built HD");
    EXPECT_EQ(manager->presetMatchingSize(1920, 1080, 25.0), nullptr);
    EXPECT_EQ(manager->presetMatchingSize(1921, 1080), nullptr);

    double rate = -1, aspect = -1;
    QVFieldRenderingMode field = -1;
    EXPECT_FALSE(manager->matchingPresetInfo(333, 444, nullptr, &rate, &aspect, &field));
    // Without a match the ratio and field mode are still written, as square pixels and 0, while
    // the rate keeps the caller's value. A caller must not take a changed ratio as a sign of
    // success.
    EXPECT_EQ(aspect, 1.0);
    EXPECT_EQ(field, 0);
    EXPECT_EQ(rate, -1.0) << "untouched";
    EXPECT_TRUE(manager->matchingPresetInfo(720, 486, nullptr, &rate, &aspect, &field));
    EXPECT_DOUBLE_EQ(aspect, 10.0 / 11.0);
    EXPECT_EQ(field, 2);
    EXPECT_EQ(rate, 29.97);
    // The results are optional, so this form just asks whether a preset of that size exists.
    EXPECT_TRUE(manager->matchingPresetInfo(720, 486, nullptr, nullptr, nullptr, nullptr));
}

class QVProjectPresetDocumentTest : public QVProjectPresetManagerTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, so that the redirected folders and the test bundle are in
        // place before the factories are registered and documents are made.
        QVProjectPresetManagerTest::SetUp();
        _app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*_app.factories);
        theApp = &_app;
    }
    void TearDown() override
    {
        // The global pointer is cleared while the application object still exists, as the object
        // is a member and is destroyed after this function. The base fixture is taken down last,
        // in reverse of the set-up.
        theApp = nullptr;
        QVProjectPresetManagerTest::TearDown();
    }
    QVApplication _app{nullptr};
};

TEST_F(QVProjectPresetDocumentTest, TheRecordedPresetWinsOverAnEarlierEqualOne)
{
    // These values equal those of Built HD, so four loaded presets fit the document and the
    // recorded path has to decide between them.
    const Settings hd{1920, 1080, 29.97, 1.0, 0, 0};
    user("Alpha", hd);
    user("Beta", hd);
    user("Gamma", hd);
    const auto manager = load();
    QVDocument document(false);
    QVSceneSettings& settings = document.getScene()->getSettings();

    struct Case {
        std::string recorded;
        std::string expected;
    };
    // An exact path wins first. A path in another folder still matches by file name, so Beta is
    // found. When the record is empty or names nothing loaded, the first equal preset in the list
    // is taken, which is Alpha.
    const Case cases[] = {
        {userFolder() + "/Gamma.preset", "Gamma"},
        {"/somewhere/else/Beta.preset", "Beta"},
        {"", "Alpha"},
        {"/gone/Nothing.preset", "Alpha"},
        {builtInFolder() + "/Built HD.preset", "Built HD"},
    };
    for (const Case& c : cases) {
        manager->projectPresetAtIndex(indexOf(*manager, "Alpha"))->applyToDocument(document);
        // Set after the preset is applied, so that the record is the row's and not one left by
        // applying Alpha or by the row before.
        settings.presetPath = KWString(c.recorded);
        const int index = manager->presetIndexForDocument(document);
        ASSERT_GE(index, 0) << c.recorded;
        EXPECT_EQ(manager->presetAtIndex(index)->name(), c.expected) << c.recorded;
    }

    // From here on one setting at a time is made different and put back before the next, so each
    // -1 has a single cause. A recorded path does not help when the settings differ.
    settings.fieldRenderingMode = 1;
    EXPECT_EQ(manager->presetIndexForDocument(document), -1) << "another field mode matches nothing";
    settings.fieldRenderingMode = 0;
    // A ratio off by two millionths is already outside the tolerance.
    settings.pixelAspectRatio = 1.0 + 2e-6;
    EXPECT_EQ(manager->presetIndexForDocument(document), -1);
    settings.pixelAspectRatio = 1.0;
    settings.set360ProjectMode(1);
    EXPECT_EQ(manager->presetIndexForDocument(document), -1);
}

TEST_F(QVProjectPresetDocumentTest, AProjectWithoutSceneSettingsTakesTheDefaultPreset)
{
    auto manager = std::make_shared<QVProjectPresetManager>(store.get());
    manager->setIndexOfDefaultPreset(indexOf(*manager, "Built HD"));
    // The document asks the shared manager, so this one has to take its place before the file is
    // opened. The previous one is kept and put back at the end, since other tests in the process
    // use the same instance.
    const auto previous = QVProjectPresetManager::replaceSharedInstance(manager);

    // The scene element holds no settings, so the size and rate seen after opening have to come
    // from somewhere other than the file.
    const std::string file = root.write("bare.plxn", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                     "<qvml version=\"5.10\">\n<scene>\n</scene>\n</qvml>\n");
    int width = 0;
    EXPECT_TRUE(GetDefaultPresetSettings(&width, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(width, 1920);
    {
        QVDocument document(false);
        document.setLocalizesContent(false);
        ASSERT_TRUE(document.open(KWURL(KWString(file)))) << document.getReadError().toUTF8();
        const QVSceneSettings& settings = document.getScene()->getSettings();
        EXPECT_EQ(settings.width, 1920);
        EXPECT_EQ(settings.height, 1080);
        EXPECT_DOUBLE_EQ(settings.getDisplayFrameRate(), 29.97);
    }

    // A default preset without a usable size: the document's own fallback.
    user("Zero", Settings{0, 0, 0.0, 0.0});
    // A new manager is needed to load the file just written. It shares the store with the first
    // one, so setting the index replaces Built HD as the default.
    manager = std::make_shared<QVProjectPresetManager>(store.get());
    manager->setIndexOfDefaultPreset(indexOf(*manager, "Zero"));
    QVProjectPresetManager::replaceSharedInstance(manager);
    {
        QVDocument document(false);
        document.setLocalizesContent(false);
        ASSERT_TRUE(document.open(KWURL(KWString(file))));
        // The chosen preset exists but its settings are refused, so the document falls back to 720
        // x 486 and does not open with a size of zero.
        EXPECT_EQ(document.getScene()->getSettings().width, 720);
        EXPECT_EQ(document.getScene()->getSettings().height, 486);
    }
    QVProjectPresetManager::replaceSharedInstance(previous);
}
