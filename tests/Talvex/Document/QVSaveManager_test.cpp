/*
 * Exercises the save manager's work around a save: listing a document's footage with planned
 * destinations, deciding whether media lie outside the project's media folder, and copying them
 * for Save As or for a template. The listing tests use managers of their own, while the collecting
 * tests set the document and method on the shared instance, which SavingTest resets before and
 * after each test. Collecting is judged by the files on disk, the paths the footage ends up with
 * and the alerts recorded by the scripted interaction. Those alerts add up within a test, so the
 * expected counts include earlier failures.
 */
#include "SavingTestSupport.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVCopyFootageInfo.h>

#include <runtime/FileSystem.h>
#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using savetest::SavingTest;

// Adds no state: each test builds its document in its own body, so the document is gone before
// SavingTest::TearDown resets the shared manager.
class QVSaveManagerTest : public SavingTest {};

// Gives an empty string for null, so a missing footage shows up as a failed comparison and not as
// a crash.
std::string footagePathOf(QVFootage* footage)
{
    return footage ? footage->getFilename().toUTF8() : std::string();
}

TEST_F(QVSaveManagerTest, StartsEmptyAndDropsTheListWhenIncludeUnusedChanges)
{
    QVSaveManager manager;
    EXPECT_EQ(manager.doc(), nullptr);
    EXPECT_EQ(manager.saveMethod(), kQVCollectNone);
    EXPECT_EQ(manager.saveTemplateMethod(), kQVCollectNone);
    EXPECT_FALSE(manager.includeUnused());

    QVObjCDocument document;
    addFootage(document, still("source/a.png"), true);
    manager.buildFootageListForDocument(&document, path("dest"));
    ASSERT_TRUE(manager.footageList().has_value());
    manager.setIncludeUnused(false); // unchanged: the list stays
    EXPECT_TRUE(manager.footageList().has_value());
    // The list depends on this setting, so a real change has to discard it; a list built without
    // the unused media would otherwise be taken for the full one.
    manager.setIncludeUnused(true);
    EXPECT_FALSE(manager.footageList().has_value());
}

TEST_F(QVSaveManagerTest, FootageListLeavesUnusedMediaOutUnlessIncluded)
{
    QVObjCDocument document;
    addFootage(document, still("source/used.png"), true);
    addFootage(document, still("source/unused.png"), false);
    QVSaveManager manager;
    // One manager serves both rounds. Turning the setting on drops the list of the first round,
    // and the second build must then find both files.
    for (const bool include : {false, true}) {
        manager.setIncludeUnused(include);
        manager.buildFootageListForDocument(&document, path("dest/Media"));
        ASSERT_TRUE(manager.footageList().has_value());
        EXPECT_EQ(manager.footageList()->size(), include ? 2u : 1u);
        for (const auto& [source, info] : *manager.footageList())
            EXPECT_EQ(std::filesystem::path(info.destinationPath()).parent_path(), path("dest/Media"));
        EXPECT_EQ(manager.footageListSize(), include ? 2u : 1u);
        // Both files are copies of one sample, so a single size is enough: the total is one file
        // without the unused still and two with it.
        const auto oneFile = std::filesystem::file_size(path("source/used.png"));
        EXPECT_EQ(manager.mediaSize(), (include ? 2 : 1) * oneFile);
    }
    EXPECT_EQ(manager.doc(), &document);
}

TEST_F(QVSaveManagerTest, WithoutACoreDocumentTheListIsRefusedWithAnAlert)
{
    // Wraps a null core document, so there is no scene from which footage could be listed.
    QVObjCDocument document(std::unique_ptr<QVDocument>{});
    QVSaveManager manager;
    manager.setSaveMethod(kQVCollectIntoFolder);
    manager.buildFootageListForDocument(&document, path("dest"));
    EXPECT_FALSE(manager.footageList().has_value());
    EXPECT_FALSE(manager.findExternalMediaForDocument(&document));
    EXPECT_EQ(manager.mediaSize(), 0u);
    EXPECT_EQ(manager.footageListSize(), 0u);
    // The count covers all the calls above together, and both alerts must carry the same title,
    // text and single button.
    ASSERT_EQ(interaction.alerts().size(), 2u);
    for (const rt::Alert& alert : interaction.alerts()) {
        EXPECT_EQ(alert.message, QVLocalizedString("Save Alert Title").toUTF8());
        EXPECT_EQ(alert.informativeText, QVLocalizedString("Save Alert Build List").toUTF8());
        EXPECT_EQ(alert.buttons, std::vector<std::string>{QVLocalizedString("Save Alert Ok").toUTF8()});
    }
}

// The method that counts here is the one recorded in the document by setSavePanelRan; each case's
// manager keeps its own method at the initial none.
TEST_F(QVSaveManagerTest, ExternalMediaFollowsTheMediaFolderAndTheMethod)
{
    // P/P.plxn with P/Media; media inside it, beside the project, elsewhere.
    const std::string project = path("P/P.plxn");
    const std::string inside = still("P/Media/in.png");
    const std::string beside = still("P/beside.png");
    const std::string elsewhere = still("other/far.png");
    struct Case {
        const char* name;
        std::vector<std::string> media;
        bool hasMediaFolder;
        std::uint32_t method;
        bool external;
    };
    // The rows separate the conditions. Method none gives false even for far media, and a document
    // without media has nothing external. Without a media folder even P/Media/in.png counts as
    // external, though the same file is internal in the second row.
    const Case cases[] = {
        {"method none", {elsewhere}, true, kQVCollectNone, false},
        {"all in Media", {inside}, true, kQVCollectIntoFolder, false},
        {"one beside the project", {inside, beside}, true, kQVCollectIntoFolder, true},
        {"one elsewhere", {inside, elsewhere}, true, kQVCollectIntoFolder, true},
        {"no media", {}, true, kQVCollectIntoFolder, false},
        {"no media folder: any media", {inside}, false, kQVCollectIntoFolder, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document and manager for each case keep footage and settings of one row out of the
        // next. The stills exist on disk throughout, but only those in c.media belong to the
        // project.
        QVObjCDocument document;
        document.setFileURL(project);
        document.setHasMediaFolder(c.hasMediaFolder);
        document.setSavePanelRan(true, c.method);
        for (const std::string& file : c.media)
            addFootage(document, file, true);
        QVSaveManager manager;
        EXPECT_EQ(manager.findExternalMediaForDocument(&document), c.external);
        EXPECT_EQ(manager.doc(), &document);
    }
}

TEST_F(QVSaveManagerTest, SaveAsCollectsIntoTheMediaFolderAndPointsTheFootageThere)
{
    QVObjCDocument document;
    QVFootage* used = addFootage(document, still("source/used.png"), true);
    QVFootage* unused = addFootage(document, still("source/unused.png"), false);
    ASSERT_TRUE(used && unused);
    // The ID is taken before collecting and used to look the footage up again afterwards, so the
    // checks do not rely on the old pointer still being the scene's object.
    const std::uint32_t usedID = used->getInstanceID();
    QVSaveManager& manager = QVSaveManager::sharedInstance();
    manager.setDoc(&document);
    manager.setSaveMethod(kQVCollectIntoFolder);
    // Only the parent is made here. D/N and D/N/Media are left for collectForSaveAs to create.
    std::filesystem::create_directories(path("D"));

    manager.collectForSaveAs(path("D/N"));
    EXPECT_TRUE(rt::FileSystem::isDirectory(path("D/N/Media")));
    EXPECT_TRUE(rt::FileSystem::exists(path("D/N/Media/used.png")));
    // Unused media were dropped from the project (one undoable step) and not copied.
    EXPECT_FALSE(rt::FileSystem::exists(path("D/N/Media/unused.png")));
    QVScene* scene = document.getDocument()->getScene();
    auto* footage = dynamic_cast<QVFootage*>(scene->getObject(usedID));
    ASSERT_NE(footage, nullptr);
    EXPECT_EQ(footagePathOf(footage), path("D/N/Media/used.png"));
    EXPECT_TRUE(scene->unusedFootageIDs().empty());
    ASSERT_NE(document.undoManager(), nullptr);
    EXPECT_TRUE(interaction.alerts().empty());
    // The sources stay.
    EXPECT_TRUE(rt::FileSystem::exists(path("source/used.png")));
}

TEST_F(QVSaveManagerTest, IncludedUnusedMediaAreCopiedToo)
{
    QVObjCDocument document;
    addFootage(document, still("source/used.png"), true);
    addFootage(document, still("source/unused.png"), false);
    QVSaveManager& manager = QVSaveManager::sharedInstance();
    manager.setDoc(&document);
    manager.setSaveMethod(kQVCollectIntoFolder);
    // The fixture's reset leaves this off, so it has to be set before collecting. With it on, the
    // second still is copied and also stays in the scene as unused footage, which the last check
    // counts.
    manager.setIncludeUnused(true);
    std::filesystem::create_directories(path("D"));
    manager.collectForSaveAs(path("D/N"));
    EXPECT_TRUE(rt::FileSystem::exists(path("D/N/Media/used.png")));
    EXPECT_TRUE(rt::FileSystem::exists(path("D/N/Media/unused.png")));
    EXPECT_EQ(document.getDocument()->getScene()->unusedFootageIDs().size(), 1u);
}

TEST_F(QVSaveManagerTest, SaveAsIntoAFolderThatCannotBeMadeCopiesNothing)
{
    QVObjCDocument document;
    addFootage(document, still("source/used.png"), true);
    QVSaveManager& manager = QVSaveManager::sharedInstance();
    manager.setDoc(&document);
    manager.setSaveMethod(kQVCollectIntoFolder);
    // Folders are made without their parents.
    manager.collectForSaveAs(path("missing/N"));
    ASSERT_EQ(interaction.alerts().size(), 1u);
    EXPECT_NE(interaction.alerts()[0].informativeText.find(path("missing/N")), std::string::npos);
    EXPECT_FALSE(rt::FileSystem::exists(path("missing")));
    // Accepts any of three outcomes: no list, an empty list, or a list whose first destination was
    // never written. What matters is that no copy was made.
    EXPECT_FALSE(manager.footageList().has_value() && !manager.footageList()->empty() &&
                 rt::FileSystem::exists(manager.footageList()->begin()->second.destinationPath()));
}

TEST_F(QVSaveManagerTest, TemplateMediaFolderMustBeWritable)
{
    QVObjCDocument document;
    addFootage(document, still("source/used.png"), true);
    QVSaveManager& manager = QVSaveManager::sharedInstance();
    manager.setDoc(&document);
    // Only the template method is set. The ordinary save method stays at none from the fixture's
    // reset, so the two are shown to be independent.
    manager.setSaveTemplateMethod(kQVCollectIntoFolder);

    // A "Media" that cannot take files is refused with the permission alert.
    std::filesystem::create_directories(path("T1"));
    // A plain file takes the name the folder needs. This blocks the folder whatever the user's
    // rights, which read-only permissions would not do for a test run as root.
    std::ofstream(path("T1/Media")) << "a file, not a folder";
    EXPECT_FALSE(manager.collectForTemplate(path("T1/title.plxi")));
    ASSERT_EQ(interaction.alerts().size(), 1u);
    EXPECT_EQ(interaction.alerts()[0].informativeText,
              QVSaveManager::localizedFormat("Can't write file permission", {path("T1/Media")}));

    // A missing "Media" whose folder is missing too cannot be made.
    EXPECT_FALSE(manager.collectForTemplate(path("T2/title.plxi")));
    // One alert from T1 and one from T2. The two failures need different texts: T1/Media exists
    // but cannot be used, while T2/Media cannot be created.
    ASSERT_EQ(interaction.alerts().size(), 2u);
    EXPECT_EQ(interaction.alerts()[1].informativeText,
              QVSaveManager::localizedFormat("Unable to save to template directory", {path("T2/Media")}));

    // Otherwise the media are collected beside the template.
    std::filesystem::create_directories(path("T3"));
    EXPECT_TRUE(manager.collectForTemplate(path("T3/title.plxi")));
    EXPECT_TRUE(rt::FileSystem::exists(path("T3/Media/used.png")));
    // Still two, so the successful collection into T3 raised no alert.
    EXPECT_EQ(interaction.alerts().size(), 2u);

    // Without a document the call must fail, even though the same path worked just before.
    manager.setDoc(nullptr);
    EXPECT_FALSE(manager.collectForTemplate(path("T3/title.plxi")));
}

TEST_F(QVSaveManagerTest, AFailedCopyNamesBothPathsAndKeepsTheOriginals)
{
    QVObjCDocument document;
    // Padded by 256 KiB, so the file is certain to exceed the 64 KiB limit below and its copy
    // fails on writing. It has to be made before the limit applies, or creating it would fail as
    // well.
    const std::string source = largeStill("source/large.png", 256 * 1024);
    QVFootage* footage = addFootage(document, source, true);
    ASSERT_NE(footage, nullptr);
    QVSaveManager& manager = QVSaveManager::sharedInstance();
    manager.setDoc(&document);
    manager.setSaveMethod(kQVCollectIntoFolder);
    // collectMediaToDirectory is called directly here, so the test prepares the media folder
    // itself and the copy is left as the step that fails.
    std::filesystem::create_directories(path("D/N/Media"));

    {
        // The block ends the limit right after the copy, so nothing later in the test runs under
        // it.
        savetest::FileSizeLimit limit(64 * 1024);
        EXPECT_EQ(manager.collectMediaToDirectory(path("D/N")), kQVCopyFootageFailed);
    }
    ASSERT_TRUE(manager.lastCollectError().has_value());
    EXPECT_EQ(manager.lastCollectError()->sourcePath(), source);
    EXPECT_EQ(manager.lastCollectError()->destinationPath(), path("D/N/Media/large.png"));
    ASSERT_EQ(interaction.alerts().size(), 1u);
    EXPECT_EQ(interaction.alerts()[0].informativeText,
              QVSaveManager::localizedFormat("Copy Media Error", {source, path("D/N/Media/large.png")}));
    // The footage must keep its source path after the failure; pointing it at the failed copy
    // would leave the project without usable media.
    EXPECT_EQ(footagePathOf(footage), source);
}

// The shared manager outlives the documents it is given. Without this it would keep a dangling
// pointer, which the reset in TearDown would then meet.
TEST_F(QVSaveManagerTest, ForgetsADocumentThatGoesAway)
{
    QVSaveManager& manager = QVSaveManager::sharedInstance();
    {
        QVObjCDocument document;
        manager.buildFootageListForDocument(&document, path("dest"));
        EXPECT_EQ(manager.doc(), &document);
    }
    EXPECT_EQ(manager.doc(), nullptr);
    EXPECT_FALSE(manager.footageList().has_value());
}

} // namespace
