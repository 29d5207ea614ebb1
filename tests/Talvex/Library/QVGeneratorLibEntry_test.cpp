// The Generators category: plug-in generators listed by group from the
// effects bundles' manifests, the solids and the gradient environment; what
// a generator entry carries when dragged, its description lines and where
// its preview comes from.

#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/Application/Factories/QVGradientEnvironment_Factory.h>
#include <Talvex/Application/Factories/QVSphere_Factory.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVGeneratorLibEntry.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryPreviewCtrl.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include "../../platform/runtime/fixtures/TempFolder.h"
#include "support/InstalledApp.h"
#include "support/LibraryRoots.h"

#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <extenda/ADNAddonry.h>
#include <paramlink/QVFactories.h>
#include <extenda/ADNPlugIn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <Talvex/Application/Factories/QVCIPluginGenerator_Factory.h>
#include <Talvex/CompositorObject/QVCIPluginGenerator.h>

namespace generatorlibentrytest {

/// The test generators' bundle copied with a manifest of the test's own:
/// the checker generator in group "Tests" (with a preview and an
/// information text), an obsolete one beside it, a group "KOLCI Hidden",
/// a group "Blocked" whose one plug-in is blocked, one without a group.
const char* const kManifest = R"({
  "Identifier": "com.plexa.tests.extenda.generators",
  "ABIVersion": 1,
  "EntrySymbol": "ExtendaBundleEntry",
  "Library": "ExtendaTestGenerators.so",
  "Extenda": [
    {"UUID": "6E1D4C2B-8A3F-4B5E-9C70-2D8F1A6B3E45", "className": "TestCheckerGenerator",
     "displayName": "Test Checker Generator", "version": "1", "protocols": ["FxGenerator"], "group": "Tests",
     "infoString": "Squares\nin two colours\nof any size", "previewPath": "$LibraryPath/Checker.plxp"},
    {"UUID": "0B7E5D13-4C2A-4F86-A1D9-7E3B6C58F214", "className": "TestTextureCheckerGenerator",
     "displayName": "Old Checker", "version": "1", "protocols": ["FxGenerator"], "group": "Tests", "obsolete": true},
    {"UUID": "5C3E9A71-2D48-4B0F-8E16-A7D2C94F3B60", "className": "PathOutline",
     "displayName": "Hidden Outline", "version": "1", "protocols": ["FxGenerator"], "group": "KOLCI Hidden"},
    {"UUID": "5C3E9A71-2D48-4B0F-8E16-A7D2C94F3B61", "className": "BlockedOne",
     "displayName": "Blocked One", "version": "1", "protocols": ["FxGenerator"], "group": "Blocked"},
    {"UUID": "5C3E9A71-2D48-4B0F-8E16-A7D2C94F3B62", "className": "Ungrouped",
     "displayName": "Ungrouped One", "version": "1", "protocols": ["FxGenerator"]},
    {"UUID": "5C3E9A71-2D48-4B0F-8E16-A7D2C94F3B63", "className": "AFilter",
     "displayName": "A Filter", "version": "1", "protocols": ["FxFilter"], "group": "Filters Only"}
  ]
})";

// Each test gets its own application object and a temporary folder with one plug-in bundle. The
// add-on registry, the solids setting, the preview makers and theApp are shared by the whole
// process, so whatever a test or SetUp changes there has to be undone in TearDown.
class QVGeneratorLibEntryTest : public ::testing::Test {
protected:
    // The order matters: the bundle must be complete on disk before scanFolders reads it, and the
    // blocked class is entered after reset() and before the scan.
    void SetUp() override
    {
        // previousApp is filled here and put back into theApp by TearDown.
        plexatest::installApp(app, previousApp);
        const std::filesystem::path from = std::filesystem::path(PLEXA_EXTENDA_TEST_PLUGINS) / "ExtendaTestGenerators.qvb";
        const std::string bundle = temp.mkdir("Plug-Ins/LibraryGenerators.qvb");
        // The library goes beside the manifest because the manifest's "Library" names it without a
        // folder. mkdir has to come first, since copy_file does not create the target's directory.
        std::filesystem::copy_file(from / "ExtendaTestGenerators.so",
                                   std::filesystem::path(bundle) / "ExtendaTestGenerators.so");
        temp.write("Plug-Ins/LibraryGenerators.qvb/Info.json", kManifest);
        ADNAddonry& addonry = ADNAddonry::sharedAddonry();
        // Starting from an empty registry makes the count below depend on this bundle alone.
        addonry.reset();
        addonry.addBlockedPlugin("BlockedOne", "");
        addonry.scanFolders({temp / "Plug-Ins"});
        // Six is every entry of kManifest: the obsolete, hidden, blocked and filter plug-ins are
        // registered too. Leaving them out of the category is therefore the work of
        // buildTreeWithRoot, not of the scan. If this fails, the test body is skipped but TearDown
        // still runs.
        ASSERT_EQ(addonry.plugIns().size(), 6u);
        // Set explicitly, so that the first tree of the category test has no solids whatever the
        // preference says.
        QVGeneratorLibEntry::setSolidsEnabled(false);
    }
    void TearDown() override
    {
        // An empty optional takes the test's own setting away again, which neither true nor false
        // would do.
        QVGeneratorLibEntry::setSolidsEnabled(std::nullopt);
        // The preview test's makers capture a local vector by reference, so they must not outlive
        // that test.
        QVLibraryEntry::setPreviewControllerMaker(nullptr);
        QVLibraryEntry::setGeneratorPreviewControllerMaker(nullptr);
        ADNAddonry::sharedAddonry().reset();
        // This runs before the fixture's members are destroyed, so theApp does not point at a dead
        // app.
        theApp = previousApp;
    }
    // Looks an entry up by its name, not by the name shown to the user, and returns the first
    // match or nullptr. The folder keeps ownership: the pointer is good as long as the folder
    // holds the entry.
    static QVLibraryEntry* child(QVLibraryEntry& folder, const std::string& name)
    {
        for (const auto& c : folder.getDescendants())
            if (c->getName() == name)
                return c.get();
        return nullptr;
    }
    // Keeps the folder's order, so comparing the result with a list checks the order of the
    // entries as well as their names.
    static std::vector<std::string> displayNames(QVLibraryEntry& folder)
    {
        std::vector<std::string> names;
        for (const auto& c : folder.getDescendants())
            names.push_back(c->getDisplayName());
        return names;
    }

    QVApplication app;
    QVApplication* previousApp = nullptr;
    rt::test::TempFolder temp;
    // Must stay below temp: it is initialised from temp's path, and members are destroyed in
    // reverse order, so the roots go before the folder does.
    plexatest::LibraryRoots roots{temp.path()};
    // The name matters beyond the tree: it is the first folder below a library root in the preview
    // paths, as in "bundle/Generators.localized/Tests.localized/Checker.plxp".
    std::shared_ptr<QVFileSystemLibEntry> category =
        std::make_shared<QVFileSystemLibEntry>(nullptr, "Generators.localized", 0x200040);
};

TEST_F(QVGeneratorLibEntryTest, GroupsOfPlugInsTheGradientEnvironmentAndOptionalSolidsFillTheCategory)
{
    // A null root has to be tolerated; the call passes by returning.
    QVGeneratorLibEntry::buildTreeWithRoot(nullptr);
    QVGeneratorLibEntry::buildTreeWithRoot(category.get());
    // The groups in the order found; the KOLCI group, the filters' group and
    // the obsolete generator are left out; the ungrouped generator sits in
    // the category itself.
    QVLibraryEntry* tests = child(*category, "Tests.localized");
    ASSERT_NE(tests, nullptr);
    // The folder's name carries the suffix ".localized", the display name does not, so lookups
    // need the suffix.
    EXPECT_EQ(tests->getDisplayName(), "Tests");
    EXPECT_EQ(displayNames(*tests), std::vector<std::string>{"Test Checker Generator"});
    EXPECT_EQ(child(*category, "KOLCI Hidden.localized"), nullptr);
    EXPECT_EQ(child(*category, "Filters Only.localized"), nullptr);
    auto* checker = dynamic_cast<QVGeneratorLibEntry*>(tests->getDescendant(0));
    ASSERT_NE(checker, nullptr);
    // The entry's name is the manifest's className, while its display name is the manifest's
    // displayName. The other tests find the entry by this class name.
    EXPECT_EQ(checker->getName(), "TestCheckerGenerator");
    EXPECT_EQ(checker->getFactory(), QVFxGenerator_Factory::_instance);
    EXPECT_FALSE(checker->shouldBeArchived());
    // A group whose every plug-in is blocked stays, empty and marked.
    QVLibraryEntry* blocked = child(*category, "Blocked.localized");
    ASSERT_NE(blocked, nullptr);
    EXPECT_TRUE(blocked->getDescendants().empty());
    EXPECT_TRUE(blocked->getIsFullyBlocked());
    EXPECT_FALSE(tests->getIsFullyBlocked());
    ASSERT_NE(child(*category, "Ungrouped"), nullptr);
    EXPECT_EQ(child(*category, "Ungrouped")->getDisplayName(), "Ungrouped One");
    // The gradient environment's factory is hidden: no entry; no solids.
    ASSERT_NE(QVGradientEnvironment_Factory::_instance, nullptr);
    ASSERT_TRUE(QVGradientEnvironment_Factory::_instance->isHidden());
    // The folder looked for has the same name as the category but would sit inside it. It exists
    // only when the gradient environment has an entry to put there.
    EXPECT_EQ(child(*category, "Generators.localized"), nullptr);
    EXPECT_EQ(child(*category, "Solids"), nullptr);

    // With the preference on, the sphere and the polyhedron; a gradient
    // environment factory that is not hidden gives its entry in the
    // category's Generators folder.
    QVGeneratorLibEntry::setSolidsEnabled(true);
    // A fresh root, so the second build is not mixed with the entries of the first.
    auto again = std::make_shared<QVFileSystemLibEntry>(nullptr, "Generators.localized", 0x200040);
    QVGradientEnvironment_Factory* environment = QVGradientEnvironment_Factory::_instance;
    // Has the class and parent of the real factory but 0 as its last argument, which leaves it not
    // hidden.
    QVGradientEnvironment_Factory shown(environment->getClassID(), environment->getParentID(), 0);
    QVGradientEnvironment_Factory::_instance = &shown;
    QVGeneratorLibEntry::buildTreeWithRoot(again.get());
    // Put back before the first assertion that could leave the test, because "shown" is a local
    // and _instance would otherwise be left pointing at it.
    QVGradientEnvironment_Factory::_instance = environment;
    QVLibraryEntry* solids = child(*again, "Solids");
    ASSERT_NE(solids, nullptr);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(displayNames(*solids), (std::vector<std::string>{"Sphere", "Polyhedron"}));
    EXPECT_EQ(solids->getDescendant(0)->getFactory(), QVSphere_Factory::_instance);
    QVLibraryEntry* generators = child(*again, "Generators.localized");
    ASSERT_NE(generators, nullptr);
    ASSERT_EQ(displayNames(*generators), std::vector<std::string>{"Gradient Environment"});
    // A built-in generator has no manifest text; its description equals its display name.
    EXPECT_EQ(generators->getDescendant(0)->getDescription(), "Gradient Environment");
}

TEST_F(QVGeneratorLibEntryTest, AGroupIsValidWithAPlugInOfAClassInABundleOrOneRunningOutOfProcess)
{
    // Sets just the three fields that the cases below vary: class name, bundle path and whether
    // the plug-in runs as a service.
    auto plugIn = [](std::string className, std::string bundle, bool service) {
        auto made = std::make_shared<ADNPlugIn>();
        made->className = std::move(className);
        made->bundlePath = std::move(bundle);
        made->service = service;
        return std::shared_ptr<const ADNPlugIn>(made);
    };
    // This bundle was made by SetUp and exists; "gone.qvb" in the cases is never created.
    const std::string here = temp / "Plug-Ins/LibraryGenerators.qvb";
    struct Case {
        std::vector<std::shared_ptr<const ADNPlugIn>> group;
        bool valid;
    };
    // In order: an empty group; a class in an existing bundle; a class whose bundle is missing; a
    // bundle without a class name; and a missing bundle next to a service. The last is valid
    // although its service has no bundle path, so one good plug-in is enough for the whole group.
    const Case cases[] = {
        {{}, false},
        {{plugIn("A", here, false)}, true},
        {{plugIn("A", temp / "gone.qvb", false)}, false},
        {{plugIn("", here, false)}, false},
        {{plugIn("A", temp / "gone.qvb", false), plugIn("B", "", true)}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVGeneratorLibEntry::groupContainsValidPlugins(c.group), c.valid) << c.group.size();
}

TEST_F(QVGeneratorLibEntryTest, DraggingAPlugInEntryCarriesANewGeneratorNamedForDisplay)
{
    QVGeneratorLibEntry::buildTreeWithRoot(category.get());
    QVLibraryEntry* checker = child(*child(*category, "Tests.localized"), "TestCheckerGenerator");
    ASSERT_NE(checker, nullptr);
    QVPasteList list;
    ASSERT_TRUE(checker->getPasteEntries(list));
    ASSERT_EQ(list.getEntries().size(), 1u);
    QVPasteEntry& paste = *list.getEntries().front();
    EXPECT_EQ(paste.getFlags(), 1u);
    auto* generator = dynamic_cast<QVFxGenerator*>(paste.getObject());
    ASSERT_NE(generator, nullptr);
    // The node takes the display name, not the entry's name "TestCheckerGenerator".
    EXPECT_EQ(generator->getName().toUTF8(), "Test Checker Generator");
    EXPECT_NE(generator->getPlugInObject(), nullptr) << "made for its plug-in";
    // The module hands the same to drags and Apply.
    QVLibraryPresetsMapDatum datum(checker);
    // Wraps the entry as the library module does for a preset. The caller owns the list that comes
    // back, and it must hold a generator of its own.
    std::unique_ptr<QVPasteList> applied = QVLibraryModule::getObjectForPreset(&datum);
    ASSERT_TRUE(applied);
    ASSERT_EQ(applied->getEntries().size(), 1u);
    EXPECT_NE(dynamic_cast<QVFxGenerator*>(applied->getEntries().front()->getObject()), nullptr);
    // A built-in generator by its own factory, named by its display name
    // (a factory of the test's own, so that its first node stays the test's).
    QVSphere_Factory spheres(KWUUID(0x5a1d0001, 0, 0, 1), QVSphere_Factory::_instance->getParentID(), 0);
    QVFactories::getInstance().addFactory(&spheres);
    // Name and display name differ on purpose, so that the check for "Round" shows which of the
    // two the node receives.
    QVGeneratorLibEntry sphere(category.get(), "Sphere", &spheres);
    sphere.setDisplayName("Round");
    QVPasteList second;
    ASSERT_TRUE(sphere.getPasteEntries(second));
    ASSERT_EQ(second.getEntries().size(), 1u);
    auto* node = dynamic_cast<QVSceneNode*>(second.getEntries().front()->getObject());
    ASSERT_NE(node, nullptr);
    // Shows that the entry's own factory made the node, not the shared QVSphere_Factory instance.
    EXPECT_EQ(node->getFactory(), &spheres);
    EXPECT_EQ(node->getName().toUTF8(), "Round");
    // A system image-filter generator is made for the plug-in its name's
    // last component names, then takes the display name.
    ASSERT_NE(QVCIPluginGenerator_Factory::_instance, nullptr);
    QVGeneratorLibEntry system(category.get(), "Generators/TestCheckerGenerator",
                               QVCIPluginGenerator_Factory::_instance);
    system.setDisplayName("Checks");
    QVPasteList third;
    ASSERT_TRUE(system.getPasteEntries(third));
    ASSERT_EQ(third.getEntries().size(), 1u);
    auto* made = dynamic_cast<QVCIPluginGenerator*>(third.getEntries().front()->getObject());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getName().toUTF8(), "Checks");
    ASSERT_NE(made->getPlugIn(), nullptr) << "made for the plug-in of the name's last component";
    // From "Generators/TestCheckerGenerator" the part after the slash selects the plug-in;
    // "Checks" has no say in that.
    EXPECT_EQ(made->getPlugIn()->className(), "TestCheckerGenerator");
    // No factory: nothing.
    QVGeneratorLibEntry bare(category.get(), "Bare", nullptr);
    QVPasteList none;
    // Failure is reported by the return value, and the list must stay empty.
    EXPECT_FALSE(bare.getPasteEntries(none));
    EXPECT_TRUE(none.getEntries().empty());
}

TEST_F(QVGeneratorLibEntryTest, DescriptionLinesAreTheDisplayNameAndTheFirstFourLinesOfTheText)
{
    QVGeneratorLibEntry entry(category.get(), "Name", nullptr);
    entry.setDisplayName("Shown");
    struct Case {
        const char* text;
        const char* lines[4];
    };
    // In "a\n\nc\nd\ne" the blank second line keeps its place, giving "a", "", "c", "d", and the
    // fifth line "e" is dropped. A text that ends in a newline, or has fewer than four lines,
    // leaves the rest empty.
    const Case cases[] = {
        {"", {"", "", "", ""}},
        {"one", {"one", "", "", ""}},
        {"a\nb\nc", {"a", "b", "c", ""}},
        {"a\n\nc\nd\ne", {"a", "", "c", "d"}},
        {"a\n", {"a", "", "", ""}},
    };
    for (const Case& c : cases) {
        entry.setDescription(c.text, false);
        EXPECT_EQ(entry.getDescriptionLine1(), "Shown");
        EXPECT_EQ(entry.getDescriptionLine2(), c.lines[0]) << c.text;
        EXPECT_EQ(entry.getDescriptionLine3(), c.lines[1]) << c.text;
        EXPECT_EQ(entry.getDescriptionLine4(), c.lines[2]) << c.text;
        EXPECT_EQ(entry.getDescriptionLine5(), c.lines[3]) << c.text;
    }
}

TEST_F(QVGeneratorLibEntryTest, ThePreviewIsTheNamedFileInTheLibraryElseALiveNodeOfTheGenerator)
{
    QVGeneratorLibEntry::buildTreeWithRoot(category.get());
    auto* checker =
        dynamic_cast<QVGeneratorLibEntry*>(child(*child(*category, "Tests.localized"), "TestCheckerGenerator"));
    ASSERT_NE(checker, nullptr);
    // The name is kept as the manifest has it; $LibraryPath is resolved only when the path is
    // asked for.
    ASSERT_EQ(checker->previewName(), std::optional<std::string>("$LibraryPath/Checker.plxp"));
    EXPECT_EQ(checker->getDescriptionLine2(), "Squares");
    // Which maker answers.
    std::vector<std::string> asked;
    // Both makers note that they were asked and return no controller, so the test sees the choice
    // without building a preview.
    QVLibraryEntry::setPreviewControllerMaker([&](QVLibraryEntry&) {
        asked.push_back("file");
        return std::shared_ptr<QVLibraryPreviewCtrl>();
    });
    QVLibraryEntry::setGeneratorPreviewControllerMaker([&](QVLibraryEntry&) {
        asked.push_back("live");
        return std::shared_ptr<QVLibraryPreviewCtrl>();
    });
    // No file yet: a live preview.
    EXPECT_EQ(checker->getPreviewPath(), std::nullopt);
    // The type is 4 with or without a file, so it does not tell a file preview from a live one;
    // the path does.
    EXPECT_EQ(checker->getPreviewType(), 4);
    checker->getPreviewController();
    // In the application bundle's folder of the entry, then the machine-wide
    // one, which wins.
    const std::string inBundle = temp.write("bundle/Generators.localized/Tests.localized/Checker.plxp", "x");
    // $LibraryPath stands for the entry's folder below a root, here "bundle" plus the category's
    // and the group's folder names.
    EXPECT_EQ(checker->getPreviewPath(), std::optional<std::string>(inBundle));
    const std::string inGlobal = temp.write("global/Generators.localized/Tests.localized/Checker.plxp", "x");
    // The same entry has now answered nothing, the bundle's file and the global file, so the path
    // must be looked up anew on each call and not cached.
    EXPECT_EQ(checker->getPreviewPath(), std::optional<std::string>(inGlobal));
    EXPECT_EQ(checker->getPreviewType(), 4);
    checker->getPreviewController();
    // The first request came before any file existed, the second after both did.
    EXPECT_EQ(asked, (std::vector<std::string>{"live", "file"}));
    // A name that is no project is not looked for; a plain path is the file.
    checker->setPreviewName(temp / "Checker.mov");
    temp.write("Checker.mov", "x");
    // The file exists, so the missing path is due to its name and not to its absence.
    EXPECT_EQ(checker->getPreviewPath(), std::nullopt);
    checker->setPreviewName(inBundle);
    EXPECT_EQ(checker->getPreviewPath(), std::optional<std::string>(inBundle));
    // An empty name changes nothing; a copy has none.
    checker->setPreviewName("");
    EXPECT_EQ(checker->previewName(), std::optional<std::string>(inBundle));
    auto copy = std::dynamic_pointer_cast<QVGeneratorLibEntry>(checker->copy());
    ASSERT_TRUE(copy);
    // The preview name is not copied, though the display name is.
    EXPECT_EQ(copy->previewName(), std::nullopt);
    EXPECT_EQ(copy->getDisplayName(), "Test Checker Generator");
}

} // namespace generatorlibentrytest
