// The Filters category: plug-in filters listed by group from the effects
// bundles' manifests; what a filter entry carries when dragged, what it
// keeps when copied or archived, and where its preview comes from.

#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Application/Factories/QVPrimatteRT_Factory.h>
#include <Talvex/Application/Factories/QVSphere_Factory.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVFilterLibEntry.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include "../../platform/runtime/fixtures/TempFolder.h"
#include "support/InstalledApp.h"
#include "support/LibraryRoots.h"

#include <extenda/ADNAddonry.h>
#include <extenda/ADNPlugIn.h>
#include <paramlink/QVIDGenerator.h>
#include <runtime/Json.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace filterlibentrytest {

/// The test filters' bundle copied with a manifest of the test's own: the
/// parameter filter in group "Tests" (with a preview and an information
/// text), an obsolete one beside it, a group "KOLCI Hidden", a group
/// "Blocked" of three blocked filters, a group holding only a filter of the
/// host-only list, one filter without a group and a generator.
const char* const kFilterManifest = R"({
  "Identifier": "com.plexa.tests.extenda.libraryfilters",
  "ABIVersion": 1,
  "EntrySymbol": "ExtendaBundleEntry",
  "Library": "ExtendaTestFilters.so",
  "Extenda": [
    {"UUID": "3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10", "className": "TestParameterFilter",
     "displayName": "Test Parameter Filter", "version": "2", "protocols": ["FxFilter"], "group": "Tests",
     "infoString": "Moves\nthe picture", "previewPath": "$LibraryPath/Parameter.plxp"},
    {"UUID": "8C4E9B21-0A6F-4D3C-B7E5-19F2D6A3C802", "className": "TestDynamicFilter",
     "displayName": "Old Dynamic", "version": "1", "protocols": ["FxFilter"], "group": "Tests", "obsolete": true},
    {"UUID": "1C4E9B21-0A6F-4D3C-B7E5-19F2D6A3C803", "className": "Hidden",
     "displayName": "Hidden", "version": "1", "protocols": ["FxFilter"], "group": "KOLCI Hidden"},
    {"UUID": "2C4E9B21-0A6F-4D3C-B7E5-19F2D6A3C804", "className": "BlockedA",
     "displayName": "Blocked A", "version": "1", "protocols": ["FxFilter"], "group": "Blocked"},
    {"UUID": "2C4E9B21-0A6F-4D3C-B7E5-19F2D6A3C805", "className": "BlockedB",
     "displayName": "Blocked B", "version": "1", "protocols": ["FxFilter"], "group": "Blocked"},
    {"UUID": "2C4E9B21-0A6F-4D3C-B7E5-19F2D6A3C806", "className": "BlockedC",
     "displayName": "Blocked C", "version": "1", "protocols": ["FxFilter"], "group": "Blocked"},
    {"UUID": "3C4E9B21-0A6F-4D3C-B7E5-19F2D6A3C807", "className": "KOLDropShadow",
     "displayName": "Host Shadow", "version": "1", "protocols": ["FxFilter"], "group": "Host"},
    {"UUID": "4C4E9B21-0A6F-4D3C-B7E5-19F2D6A3C808", "className": "Ungrouped",
     "displayName": "Ungrouped One", "version": "1", "protocols": ["FxFilter"]},
    {"UUID": "5C4E9B21-0A6F-4D3C-B7E5-19F2D6A3C809", "className": "AGenerator",
     "displayName": "A Generator", "version": "1", "protocols": ["FxGenerator"], "group": "Generators Only"}
  ]
})";

// Gives each test a scanned set of plug-ins, library roots inside a temporary folder and an empty
// category to fill. The add-on registry and theApp are shared by the process, so SetUp and
// TearDown have to bracket each test.
class QVFilterLibEntryTest : public ::testing::Test {
protected:
    // The bundle must be complete on disk before the scan, and the registry is emptied first so
    // that plug-ins from an earlier test do not add to the count.
    void SetUp() override
    {
        plexatest::installApp(app, previousApp);
        const std::filesystem::path from = std::filesystem::path(PLEXA_EXTENDA_TEST_PLUGINS) / "ExtendaTestFilters.qvb";
        const std::string bundle = temp.mkdir("Plug-Ins/LibraryFilters.qvb");
        // The copy keeps its file name because the manifest's "Library" key refers to it.
        std::filesystem::copy_file(from / "ExtendaTestFilters.so", std::filesystem::path(bundle) / "ExtendaTestFilters.so");
        temp.write("Plug-Ins/LibraryFilters.qvb/Info.json", kFilterManifest);
        ADNAddonry& addonry = ADNAddonry::sharedAddonry();
        addonry.reset();
        // The blocked names are entered after the reset and before the scan, so they are known by
        // the time the bundle is read.
        for (const char* blocked : {"BlockedA", "BlockedB", "BlockedC"})
            addonry.addBlockedPlugin(blocked, "");
        addonry.scanFolders({temp / "Plug-Ins"});
        // All nine manifest entries are registered, including the obsolete, blocked, hidden and
        // host-only ones. Leaving some out is therefore the work of the category listing and not
        // of the scan.
        ASSERT_EQ(addonry.plugIns().size(), 9u);
    }
    // theApp is put back because app is a member of the fixture and is destroyed with it; a later
    // test would otherwise find a dangling pointer.
    void TearDown() override
    {
        ADNAddonry::sharedAddonry().reset();
        theApp = previousApp;
    }
    // Looks at direct children by internal name, not display name, and returns null when there is
    // none. The folder keeps ownership.
    static QVLibraryEntry* child(QVLibraryEntry& folder, const std::string& name)
    {
        for (const auto& c : folder.getDescendants())
            if (c->getName() == name)
                return c.get();
        return nullptr;
    }
    // Keeps the folder's order, so a comparison with a list checks order as well as content.
    static std::vector<std::string> displayNames(QVLibraryEntry& folder)
    {
        std::vector<std::string> names;
        for (const auto& c : folder.getDescendants())
            names.push_back(c->getDisplayName());
        return names;
    }
    // Fills the category and returns the entry for "TestParameterFilter", or null if its group or
    // the entry is missing, so callers assert on it first. The entry belongs to category. Each
    // call builds the tree again, so a test calls it once.
    QVFilterLibEntry* parameterFilter()
    {
        QVFilterLibEntry::buildInternalTreeWithRoot(category.get());
        QVLibraryEntry* tests = child(*category, "Tests.localized");
        return tests ? dynamic_cast<QVFilterLibEntry*>(child(*tests, "TestParameterFilter")) : nullptr;
    }

    QVApplication app;
    QVApplication* previousApp = nullptr;
    rt::test::TempFolder temp;
    // Initialized from temp, so it must stay declared after it: members are constructed in
    // declaration order.
    plexatest::LibraryRoots roots{temp.path()};
    // The name is also the first folder below a library root in the preview paths, as in
    // "global/Filters.localized/Tests.localized".
    std::shared_ptr<QVFileSystemLibEntry> category =
        std::make_shared<QVFileSystemLibEntry>(nullptr, "Filters.localized", 0x200040);
};

TEST_F(QVFilterLibEntryTest, GroupsOfPlugInFiltersFillTheCategory)
{
    // A null root has to be accepted and simply do nothing; the second call does the filling.
    QVFilterLibEntry::buildInternalTreeWithRoot(nullptr);
    QVFilterLibEntry::buildInternalTreeWithRoot(category.get());
    // The KOLCI group, the generators' group, the obsolete filter and the
    // group of only a host-only filter are left out; the ungrouped filter
    // sits in the category itself.
    std::vector<std::string> folders;
    for (const auto& c : category->getDescendants())
        folders.push_back(c->getName());
    // Group folders get the ".localized" suffix, which their display name drops, while the
    // ungrouped filter appears under its class name. The order is part of the check.
    EXPECT_EQ(folders, (std::vector<std::string>{"Tests.localized", "Blocked.localized", "Ungrouped"}));
    QVLibraryEntry* tests = child(*category, "Tests.localized");
    ASSERT_NE(tests, nullptr);
    EXPECT_EQ(tests->getDisplayName(), "Tests");
    // "Old Dynamic" belongs to the same group but is marked obsolete, so one name remains.
    EXPECT_EQ(displayNames(*tests), std::vector<std::string>{"Test Parameter Filter"});
    auto* filter = dynamic_cast<QVFilterLibEntry*>(tests->getDescendant(0));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->getName(), "TestParameterFilter");
    EXPECT_EQ(filter->getFactory(), QVFxFilter_Factory::_instance);
    EXPECT_FALSE(filter->shouldBeArchived());
    EXPECT_EQ(filter->getDescriptionLine1(), "Test Parameter Filter");
    // The information text "Moves\nthe picture" is split at its line break over the second and
    // third lines; the first line is the display name.
    EXPECT_EQ(filter->getDescriptionLine2(), "Moves");
    EXPECT_EQ(filter->getDescriptionLine3(), "the picture");
    // Three blocked filters: a folder with no entries, marked.
    QVLibraryEntry* blocked = child(*category, "Blocked.localized");
    ASSERT_NE(blocked, nullptr);
    // A group that is blocked throughout keeps its folder, unlike the "Host" group, which
    // disappears altogether.
    EXPECT_TRUE(blocked->getDescendants().empty());
    EXPECT_TRUE(blocked->getIsFullyBlocked());
    EXPECT_FALSE(tests->getIsFullyBlocked());
    EXPECT_EQ(child(*category, "Ungrouped")->getDisplayName(), "Ungrouped One");
}

TEST_F(QVFilterLibEntryTest, AGroupIsValidWithAFilterOfAClassInABundleThatIsNotHostOnly)
{
    // Makes a plug-in record in memory without a scan, so class, bundle path and service flag can
    // be varied one at a time.
    auto plugIn = [](std::string className, std::string bundle, bool service) {
        auto made = std::make_shared<ADNPlugIn>();
        made->className = std::move(className);
        made->bundlePath = std::move(bundle);
        made->service = service;
        return std::shared_ptr<const ADNPlugIn>(made);
    };
    const std::string here = temp / "Plug-Ins/LibraryFilters.qvb";
    struct Case {
        std::vector<std::shared_ptr<const ADNPlugIn>> group;
        bool valid;
    };
    // One acceptable member is enough: KOL360Patch alone would fail as host-only, but with "B"
    // beside it the group passes. An empty group, an empty class name or a bundle that is not on
    // disk fails. A service needs no bundle, so "B" with an empty path carries the last group.
    const Case cases[] = {
        {{}, false},
        {{plugIn("A", here, false)}, true},
        {{plugIn("A", temp / "gone.qvb", false)}, false},
        {{plugIn("", here, false)}, false},
        {{plugIn("KOLDropShadow", here, false)}, false},
        {{plugIn("KOL360Patch", here, false), plugIn("B", here, false)}, true},
        {{plugIn("A", temp / "gone.qvb", false), plugIn("B", "", true)}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVFilterLibEntry::groupContainsValidPlugins(c.group), c.valid) << c.group.size();
    struct HostOnly {
        const char* name;
        bool hostOnly;
    };
    // The name must match exactly, case included: "KOLDropShadow" is on the list and
    // "kolDropShadow" is not.
    const HostOnly names[] = {{"KOLDropShadow", true}, {"KOLHDRTools", true},   {"KOLFisheyeTo360", true},
                              {"KOL360Patch", true},   {"kolDropShadow", false}, {"", false},
                              {"TestParameterFilter", false}};
    for (const HostOnly& n : names)
        EXPECT_EQ(QVFilterLibEntry::RLTOnlyFilter(n.name), n.hostOnly) << n.name;
}

// The bundle check made before a plug-in's filters or generators are
// offered: a bundle that is there and readable passes, a missing one and one
// the scan refused fail with the reason; nothing of the plug-in is loaded.
TEST_F(QVFilterLibEntryTest, ABundleIsCheckedBeforeItsPlugInsAreOfferedAndAFailureSaysWhy)
{
    // A bundle the scan refuses: its manifest does not parse.
    const std::string broken = temp.mkdir("More/Broken.qvb");
    temp.write("More/Broken.qvb/Info.json", "{ not a manifest");
    ADNAddonry& addonry = ADNAddonry::sharedAddonry();
    // The folder from SetUp is passed again next to the new one, so the good and the broken bundle
    // are covered by the same scan.
    addonry.scanFolders({temp / "Plug-Ins", temp / "More"});
    bool refused = false;
    for (const ADNRefusedBundle& bundle : addonry.refusedBundles())
        refused = refused || bundle.path == broken;
    // The broken bundle's folder exists, so its case below only means something if the scan really
    // refused it.
    ASSERT_TRUE(refused) << "the scan refuses the broken bundle";

    // The class name is fixed, which leaves the bundle path and the service flag as the only
    // things that can change the outcome.
    auto plugIn = [](std::string bundle, bool service) {
        auto made = std::make_shared<ADNPlugIn>();
        made->className = "A";
        made->bundlePath = std::move(bundle);
        made->service = service;
        return made;
    };
    const std::string here = temp / "Plug-Ins/LibraryFilters.qvb";
    struct Case {
        std::string bundle;
        bool service;
        bool passes;
    };
    // An empty path fails for an ordinary plug-in and passes for a service. The last case names an
    // existing file inside a good bundle, which shows that being present is not enough.
    const Case cases[] = {
        {here, false, true},
        {temp / "gone.qvb", false, false},
        {"", false, false},
        {broken, false, false},
        {"", true, true},
        {here + "/Info.json", false, false},
    };
    for (const Case& c : cases) {
        // The marker text tells three outcomes apart: a pass must leave it alone, and a failure
        // must replace it with something that is not empty.
        std::string error = "untouched";
        EXPECT_EQ(QVLibraryEntryCommon::preflightAndReturnError(*plugIn(c.bundle, c.service), &error), c.passes)
            << c.bundle;
        if (c.passes)
            EXPECT_EQ(error, "untouched") << c.bundle;
        else
            EXPECT_FALSE(error.empty() || error == "untouched") << c.bundle;
        // The reason is optional: with a null pointer the verdict must be the same.
        EXPECT_EQ(QVLibraryEntryCommon::preflightAndReturnError(*plugIn(c.bundle, c.service), nullptr), c.passes);
    }
    // A group whose one filter lies in the refused bundle is not listed.
    const std::vector<std::shared_ptr<const ADNPlugIn>> group{plugIn(broken, false)};
    EXPECT_FALSE(QVFilterLibEntry::groupContainsValidPlugins(group));
}

TEST_F(QVFilterLibEntryTest, DraggingAPlugInEntryCarriesANewFilterNamedForDisplay)
{
    QVFilterLibEntry* entry = parameterFilter();
    ASSERT_NE(entry, nullptr);
    QVPasteList list;
    // Read before the paste list is made, so an object id at or above this value was handed out by
    // the call that follows.
    const std::uint32_t next = QVPeekIDGenerator();
    ASSERT_TRUE(entry->getPasteEntries(list));
    ASSERT_EQ(list.getEntries().size(), 1u);
    QVPasteEntry& paste = *list.getEntries().front();
    EXPECT_EQ(paste.getFlags(), 1u);
    auto* filter = dynamic_cast<QVFxFilter*>(paste.getObject());
    ASSERT_NE(filter, nullptr);
    // The new filter takes the entry's display name, not the class name "TestParameterFilter" that
    // the entry itself goes by.
    EXPECT_EQ(filter->getName().toUTF8(), "Test Parameter Filter");
    EXPECT_NE(filter->getPlugInObject(), nullptr) << "made for its plug-in";
    EXPECT_GE(filter->getObjectID(), next) << "numbered from the process's counter";
    // The module hands the same to drags and Apply.
    QVLibraryPresetsMapDatum datum(entry);
    std::unique_ptr<QVPasteList> applied = QVLibraryModule::getObjectForPreset(&datum);
    ASSERT_TRUE(applied);
    ASSERT_EQ(applied->getEntries().size(), 1u);
    EXPECT_NE(dynamic_cast<QVFxFilter*>(applied->getEntries().front()->getObject()), nullptr);
    // Another effect factory makes its own effect.
    ASSERT_NE(QVPrimatteRT_Factory::_instance, nullptr);
    // This entry is made by hand with a factory other than the plug-in one, so it has no plug-in
    // behind it and the effect must come from the factory alone.
    QVFilterLibEntry keyer(category.get(), "Keyer", QVPrimatteRT_Factory::_instance);
    keyer.setDisplayName("Key It");
    QVPasteList second;
    ASSERT_TRUE(keyer.getPasteEntries(second));
    ASSERT_EQ(second.getEntries().size(), 1u);
    auto* effect = dynamic_cast<QVEffect*>(second.getEntries().front()->getObject());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->getFactory(), QVPrimatteRT_Factory::_instance);
    // No factory, or one that makes no effects: nothing.
    QVFilterLibEntry bare(category.get(), "Bare", nullptr);
    QVFilterLibEntry generator(category.get(), "Gen", QVSphere_Factory::_instance);
    // Refusal shows twice, in the false result and in a list that stays empty, so a caller is not
    // left with a half-filled paste.
    for (QVFilterLibEntry* none : {&bare, &generator}) {
        QVPasteList empty;
        EXPECT_FALSE(none->getPasteEntries(empty)) << none->getName();
        EXPECT_TRUE(empty.getEntries().empty());
    }
}

TEST_F(QVFilterLibEntryTest, ThePreviewIsTheNamedProjectElseTheNamedMovieElseTheDefaultMovie)
{
    QVFilterLibEntry* entry = parameterFilter();
    ASSERT_NE(entry, nullptr);
    // The name is stored as the manifest spells it; "$LibraryPath/" is resolved only when a path
    // is asked for, which is why files written later are found.
    ASSERT_EQ(entry->previewName(), std::optional<std::string>("$LibraryPath/Parameter.plxp"));
    // No file yet: the default movie.
    EXPECT_EQ(entry->getPreviewPath(), std::nullopt);
    EXPECT_EQ(entry->getPreviewType(), 2);
    EXPECT_EQ(entry->getPreviewMovie(), QVLibraryEntry::defaultPreviewMoviePath(true));
    // In the application bundle's folder of the entry, then the machine-wide
    // one, which wins: a live preview.
    const std::string inBundle = temp.write("bundle/Filters.localized/Tests.localized/Parameter.plxp", "x");
    EXPECT_EQ(entry->getPreviewPath(), std::optional<std::string>(inBundle));
    // The bundle's file is still there when this one is written, so the changed answer shows
    // precedence and not mere presence.
    const std::string inGlobal = temp.write("global/Filters.localized/Tests.localized/Parameter.plxp", "x");
    EXPECT_EQ(entry->getPreviewPath(), std::optional<std::string>(inGlobal));
    // The type follows the file: 2 while no project was found, 4 now that one is.
    EXPECT_EQ(entry->getPreviewType(), 4);
    // A movie: type 2, that movie; under "$LibraryPath/" in the entry's
    // folder; a missing one none.
    struct Case {
        std::string name;
        std::optional<std::string> movie;
    };
    const std::string plain = temp.write("Plain.mov", "x");
    const std::string inLibrary = temp.write("global/Filters.localized/Tests.localized/Shown.mov", "x");
    // Neither Gone.mov nor Shown.gif exists, yet they end differently. A name with a movie
    // extension whose file is missing gives no movie at all, while a name of another kind falls
    // back to the default movie.
    const Case cases[] = {
        {plain, plain},
        {"$LibraryPath/Shown.mov", inLibrary},
        {temp / "Gone.mov", std::nullopt},
        {temp / "Shown.gif", QVLibraryEntry::defaultPreviewMoviePath(true)},
    };
    for (const Case& c : cases) {
        entry->setPreviewName(c.name);
        EXPECT_EQ(entry->getPreviewMovie(), c.movie) << c.name;
        EXPECT_EQ(entry->getPreviewType(), 2) << c.name;
        EXPECT_EQ(entry->getPreviewPath(), std::nullopt) << c.name;
    }
    // An empty name changes nothing; a copy keeps the name, and so does an
    // archive read back.
    entry->setPreviewName(plain);
    // If the empty name were stored, the next check would lose the path set just before.
    entry->setPreviewName("");
    EXPECT_EQ(entry->previewName(), std::optional<std::string>(plain));
    auto copy = std::dynamic_pointer_cast<QVFilterLibEntry>(entry->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->previewName(), std::optional<std::string>(plain));
    EXPECT_EQ(copy->getDisplayName(), "Test Parameter Filter");
    rt::Json archived = rt::Json::object();
    entry->encode(archived);
    // Starts without name, parent or factory, so what is checked after decoding can only have come
    // from the archive.
    QVFilterLibEntry read(nullptr, "", nullptr);
    ASSERT_TRUE(read.decode(archived));
    EXPECT_EQ(read.previewName(), std::optional<std::string>(plain));
    EXPECT_EQ(read.getName(), "TestParameterFilter");
    // The archive was readable a moment ago, so the wrong type under this one key is what makes
    // the decode fail.
    archived.set("filterPreviewName", rt::Json::number(3));
    EXPECT_FALSE(read.decode(archived)) << "only a string is read";
}

// A plug-in's information names its preview: a "$LibraryPath/" name that
// climbs out of the library root, by "../" or through a link, names nothing,
// while one that stays inside the root is found.
TEST_F(QVFilterLibEntryTest, APreviewNamedOutsideTheLibraryRootIsNeverTaken)
{
    QVFilterLibEntry* entry = parameterFilter();
    ASSERT_NE(entry, nullptr);
    const std::string folder = "global/Filters.localized/Tests.localized/";
    // These files really exist, directly in the temporary folder above both roots, so a refusal
    // below cannot be explained by a missing file.
    temp.write("Out.plxp", "x");
    temp.write("Out.mov", "x");
    temp.write("global/Filters.localized/Inside.plxp", "x");
    temp.write("global/Filters.localized/Inside.mov", "x");
    // Found as named, in the entry's folder.
    const std::string inside = temp / (folder + "../Inside.plxp");
    const std::string insideMovie = temp / (folder + "../Inside.mov");
    // The folders must exist before links can be made in them, and "../" can only be followed
    // through a folder that is there.
    temp.mkdir(folder);
    temp.mkdir("bundle/Filters.localized/Tests.localized");
    std::filesystem::create_symlink(temp / "Out.plxp", temp / (folder + "Linked.plxp"));
    std::filesystem::create_symlink(temp / "Out.mov", temp / (folder + "Linked.mov"));
    // The bundle holds the same link, so when the global one is turned down the second place
    // searched cannot supply the outside file either.
    std::filesystem::create_symlink(temp / "Out.plxp", temp / "bundle/Filters.localized/Tests.localized/Linked.plxp");
    struct Case {
        const char* name;
        std::optional<std::string> path;  ///< getPreviewPath
        std::optional<std::string> movie; ///< getPreviewMovie
    };
    const std::optional<std::string> none;
    const std::optional<std::string> defaultMovie = QVLibraryEntry::defaultPreviewMoviePath(true);
    // From Tests.localized one "../" reaches Filters.localized, which is still inside the root,
    // and three reach the temporary folder, which is outside it. A refused project leaves the
    // default movie in place, whereas a refused movie leaves none.
    const Case cases[] = {
        {"$LibraryPath/../../../Out.plxp", none, defaultMovie},
        {"$LibraryPath/Linked.plxp", none, defaultMovie},
        {"$LibraryPath/../Inside.plxp", inside, defaultMovie},
        {"$LibraryPath/../../../Out.mov", none, none},
        {"$LibraryPath/Linked.mov", none, none},
        {"$LibraryPath/../Inside.mov", none, insideMovie},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same entry is renamed for each case, so no answer may linger from the name before
        // it.
        entry->setPreviewName(c.name);
        EXPECT_EQ(entry->getPreviewPath(), c.path);
        EXPECT_EQ(entry->getPreviewType(), c.path ? 4 : 2);
        EXPECT_EQ(entry->getPreviewMovie(), c.movie);
    }
}

} // namespace filterlibentrytest
