/*
 * Exercises how the save panel's controller turns a collect choice, the size of the document's
 * media and the free space into description lines, a file type and a collect method. The fixture
 * supplies a document with two used stills. Apart from the check of the initial state, a test
 * calls prepForSave, then changes the choice, the document type or the folder. Results are read
 * from the controller, from the panel and from the shared QVSaveManager, which has to agree with
 * them. Free space is whatever freeBytes holds when the controller asks, so tests set it before
 * the call that should see it.
 */
#include "SavingTestSupport.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVCopyFootage.h>

#include <runtime/Interaction.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using savetest::SavingTest;

std::string controllerText(const char* key)
{
    return QVLocalizedString(key).toUTF8();
}

std::string controllerSizeText(std::uint64_t bytes)
{
    return QVCopyFootage::fileSizeStringFromNumBytes(bytes);
}

// Owns the document through a pointer because its footage needs the application that
// SavingTest::SetUp installs, so it cannot be built as a plain member.
class QVSaveControllerTest : public SavingTest {
protected:
    void SetUp() override
    {
        SavingTest::SetUp();
        owned = std::make_unique<QVObjCDocument>();
        addFootage(document(), still("source/a.png"), true);
        addFootage(document(), still("source/b.png"), true);
        // Both stills are copies of the same sample, so twice the size of one file is the total
        // the controller should report.
        mediaBytes = 2 * std::filesystem::file_size(path("source/a.png"));
    }

    void TearDown() override
    {
        // The document goes first, while the application and the scratch folder still exist; the
        // base TearDown takes both away.
        owned.reset();
        SavingTest::TearDown();
    }
    QVObjCDocument& document() { return *owned; }

    std::unique_ptr<QVObjCDocument> owned;
    rt::SavePanel panel;
    std::uint64_t mediaBytes = 0;
};

TEST_F(QVSaveControllerTest, StartsWithTheOffLines)
{
    QVSaveController controller;
    EXPECT_EQ(controller.descriptionText1(), controllerText("Collect Media Off1"));
    EXPECT_EQ(controller.descriptionText2(), controllerText("Collect Media Off2"));
    EXPECT_EQ(controller.selectedCollectItem(), 0u);
}

TEST_F(QVSaveControllerTest, FirstPanelOfADocumentCollectsNothing)
{
    freeBytes = 5000;
    QVSaveController controller;
    // Leaves a collecting method in the shared manager on purpose: the first panel of a document
    // must put it back to none instead of taking it over.
    QVSaveManager::sharedInstance().setSaveMethod(kQVCollectIntoFolder);
    controller.prepForSave(&document(), &panel);
    EXPECT_EQ(controller.selectedCollectItem(), 0u);
    EXPECT_FALSE(controller.includeUnusedEnabled());
    EXPECT_EQ(QVSaveManager::sharedInstance().saveMethod(), kQVCollectNone);
    EXPECT_EQ(QVSaveManager::sharedInstance().doc(), &document());
    EXPECT_EQ(controller.freeSize(), 5000u);
    EXPECT_EQ(controller.descriptionText1(), controllerText("Collect Media Off1"));
    EXPECT_EQ(controller.descriptionText2(),
              QVCopyFootage::fillFormat(controllerText("Collect Media Off2"), {controllerSizeText(mediaBytes), controllerSizeText(5000)}));
    EXPECT_EQ(controller.requiredFileType(), "plxn");
    EXPECT_EQ(panel.collectMethod, 0u);

    // The required file type follows the document's type, but the change is picked up through
    // refreshPanel, with no second prepForSave.
    document().setType(kQVDocumentTypeTransition);
    controller.refreshPanel();
    EXPECT_EQ(controller.requiredFileType(), "plxt");
}

TEST_F(QVSaveControllerTest, LaterPanelsStartWithTheLastMethod)
{
    // Marks the panel as already run with this method, which makes prepForSave restore the choice
    // and not start at item 0.
    document().setSavePanelRan(true, kQVCollectIntoFolder);
    QVSaveController controller;
    controller.prepForSave(&document(), &panel);
    EXPECT_EQ(controller.selectedCollectItem(), 1u);
    EXPECT_EQ(QVSaveManager::sharedInstance().saveMethod(), kQVCollectIntoFolder);
    EXPECT_EQ(controller.descriptionText1(), controllerText("Collect Media Folder1"));
    EXPECT_EQ(controller.descriptionText2(),
              QVCopyFootage::fillFormat(controllerText("Collect Media Folder2"),
                                        {"2", controllerSizeText(mediaBytes), controllerSizeText(freeBytes)}));
    EXPECT_EQ(panel.collectMethod, 1u);
}

TEST_F(QVSaveControllerTest, CollectItemChecksTheBoxEveryTimeAndItemZeroOnlyDisablesIt)
{
    QVSaveController controller;
    controller.prepForSave(&document(), &panel);
    QVSaveManager& manager = QVSaveManager::sharedInstance();
    // The second round matters: the box was unchecked at the end of the first, and choosing item 1
    // must check it again, in the controller and in the manager.
    for (int round = 0; round < 2; ++round) {
        controller.selectCollectMethod(1);
        EXPECT_TRUE(controller.includeUnusedEnabled());
        EXPECT_TRUE(controller.includeUnusedChecked());
        EXPECT_TRUE(manager.includeUnused());
        EXPECT_EQ(manager.saveMethod(), kQVCollectIntoFolder);
        controller.selectUnused(false);
        EXPECT_FALSE(controller.includeUnusedChecked());
        EXPECT_FALSE(manager.includeUnused());
        controller.selectCollectMethod(0);
        EXPECT_FALSE(controller.includeUnusedEnabled());
        EXPECT_FALSE(controller.includeUnusedChecked()); // its last state
        EXPECT_EQ(manager.saveMethod(), kQVCollectNone);
    }
}

TEST_F(QVSaveControllerTest, MediaLargerThanTheFreeSpaceSwitchCollectingOff)
{
    struct Case {
        // Signed, so that one case can lie a byte below the media size. If the two stills took
        // 2000 bytes together, the cases would give 1999, 2000 and 2001 free bytes.
        std::int64_t freeMinusMedia;
        bool fits;
    };
    // Equal still fits here; the save itself refuses it.
    for (const Case c : {Case{-1, false}, Case{0, true}, Case{1, true}}) {
        SCOPED_TRACE(c.freeMinusMedia);
        freeBytes = std::uint64_t(std::int64_t(mediaBytes) + c.freeMinusMedia);
        QVSaveController controller;
        controller.prepForSave(&document(), &panel);
        controller.selectCollectMethod(1);
        if (c.fits) {
            EXPECT_EQ(controller.selectedCollectItem(), 1u);
            EXPECT_EQ(controller.descriptionText1(), controllerText("Collect Media Folder1"));
            EXPECT_EQ(QVSaveManager::sharedInstance().saveMethod(), kQVCollectIntoFolder);
        } else {
            // The refusal undoes the choice everywhere: the controller, the manager and the panel
            // all return to no collecting, and the text names the size that did not fit.
            EXPECT_EQ(controller.selectedCollectItem(), 0u);
            EXPECT_EQ(controller.descriptionText1(),
                      QVCopyFootage::fillFormat(controllerText("Collect Media No Space1"), {controllerSizeText(mediaBytes)}));
            EXPECT_EQ(controller.descriptionText2(), controllerText("Collect Media No Space2"));
            EXPECT_EQ(QVSaveManager::sharedInstance().saveMethod(), kQVCollectNone);
            EXPECT_EQ(panel.collectMethod, 0u);
        }
    }
}

TEST_F(QVSaveControllerTest, RefreshesWhenThePanelMovesToAVolumeWithOtherFreeSpace)
{
    QVSaveController controller;
    int refreshes = 0;
    controller.setChangeHandler([&refreshes] { ++refreshes; });
    freeBytes = 1ull << 30;
    controller.prepForSave(&document(), &panel);
    // Preparing may call the handler too, so the later checks count from here and not from zero.
    const int afterPrep = refreshes;
    const std::string before = controller.descriptionText2();

    // The free space provider ignores the path it is given. Only freeBytes tells the volumes
    // apart, so neither folder has to exist, and this move must not cause a refresh.
    controller.panelDidChangeToDirectory(path("same-volume"));
    EXPECT_EQ(refreshes, afterPrep);
    freeBytes = 1ull << 20;
    controller.panelDidChangeToDirectory(path("other-volume"));
    EXPECT_EQ(refreshes, afterPrep + 1);
    EXPECT_EQ(controller.freeSize(), 1ull << 20);
    EXPECT_NE(controller.descriptionText2(), before);
}

} // namespace
