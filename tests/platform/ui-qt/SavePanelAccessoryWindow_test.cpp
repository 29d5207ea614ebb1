// The save panel of samples/hello in the real Qt toolkit, under an X server of
// the test's own: the panel shows the collect-media accessory (its pop-up,
// the include-unused box and the two description lines); choosing "Collect
// in New Folder" with the keyboard checks and enables the box and switches
// the lines to the folder texts; a QTest click clears the box; the name is
// typed and Return saves, and the answer carries the accessory's choices.
// The panel's screenshot is written to the temporary folder
// (save-panel-accessory.png) to be looked at: the pop-up on "Collect in New
// Folder", the box enabled and cleared, the two folder lines under it.

#include "HelloWindowFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/QVSaveController.h>
#include <Talvex/Document/QVSaveManager.h>

#include <runtime/DocumentController.h>
#include <runtime/Interaction.h>
#include <ui-qt/QtInteraction.h>

#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace savepanelaccessorywindow_test {

using SavePanelAccessoryWindowTest = uitest::HelloWindowFixture;

std::string text(const QLabel* label)
{
    return label ? label->text().toStdString() : std::string("(no label)");
}

TEST_F(SavePanelAccessoryWindowTest, TheCollectMediaChoicesAreShownAndAnswered)
{
    rt::SavePanel panel;
    ASSERT_TRUE(document->prepareSavePanel(panel));
    ASSERT_TRUE(panel.showsCollectMedia);
    ASSERT_TRUE(panel.accessory) << "the document gives the panel its accessory";
    const std::string folder = (std::filesystem::temp_directory_path() /
                                ("save-accessory-" + std::to_string(::getpid())))
                                   .string();
    std::filesystem::create_directories(folder);
    panel.directory = folder;
    panel.nameFieldValue = "";

    QVSaveController& shown = QVSaveController::sharedInstance();
    const std::string off1 = QVLocalizedString("Collect Media Off1").toUTF8();
    const std::string folder1 = QVLocalizedString("Collect Media Folder1").toUTF8();
    bool looked = false;
    QImage shot;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "the save panel is not on the screen";
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        auto* method = dialog->findChild<QComboBox*>("collectMethod");
        auto* unused = dialog->findChild<QCheckBox*>("includeUnused");
        auto* first = dialog->findChild<QLabel*>("collectDescription1");
        auto* second = dialog->findChild<QLabel*>("collectDescription2");
        if (!method || !unused || !first || !second) {
            ADD_FAILURE() << "the panel shows no collect-media accessory";
            dialog->reject();
            return;
        }
        // At first: no collecting, the box disabled, the "off" lines.
        EXPECT_EQ(method->count(), 2);
        EXPECT_EQ(method->currentIndex(), 0);
        EXPECT_EQ(method->itemText(1).toStdString(), "Collect in New Folder");
        EXPECT_FALSE(unused->isEnabled());
        EXPECT_EQ(text(first), off1);

        // The second item, chosen with the keyboard: the box is enabled and
        // checked, the lines say what is copied where.
        method->setFocus();
        QTest::keyClick(method, Qt::Key_Down);
        EXPECT_EQ(method->currentIndex(), 1);
        EXPECT_EQ(shown.selectedCollectItem(), 1u);
        EXPECT_EQ(QVSaveManager::sharedInstance().saveMethod(), 1u);
        EXPECT_TRUE(unused->isEnabled());
        EXPECT_TRUE(unused->isChecked());
        EXPECT_TRUE(QVSaveManager::sharedInstance().includeUnused());
        EXPECT_EQ(text(first), folder1);
        const std::string files = std::to_string(QVSaveManager::sharedInstance().footageListSize()) + " files (";
        EXPECT_EQ(text(second).rfind(files, 0), 0u) << text(second);

        // A click clears the box.
        QTest::mouseClick(unused, Qt::LeftButton, Qt::NoModifier, QPoint(6, unused->height() / 2));
        EXPECT_FALSE(unused->isChecked());
        EXPECT_FALSE(shown.includeUnusedChecked());
        EXPECT_FALSE(QVSaveManager::sharedInstance().includeUnused());

        dialog->repaint();
        ui::qt::processEvents();
        shot = dialog->grab().toImage();
        looked = true;
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) {
            ADD_FAILURE() << "the panel has no name field";
            dialog->reject();
            return;
        }
        name->setFocus();
        QTest::keyClicks(name, "Saved");
        QTest::keyClick(name, Qt::Key_Return);
    });
    ui::qt::QtInteraction dialogs;
    const rt::SavePanelResult result = dialogs.runSavePanel(panel);
    EXPECT_TRUE(looked);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.path, folder + "/Saved");
    EXPECT_EQ(result.collectMethod, 1u);
    EXPECT_FALSE(result.includeUnused);

    ASSERT_FALSE(shot.isNull());
    const std::string written = (std::filesystem::temp_directory_path() / "save-panel-accessory.png").string();
    EXPECT_TRUE(shot.save(QString::fromStdString(written))) << written;
    std::filesystem::remove_all(folder);
}

// A project's Save As panel allows its type by identifier: a name typed
// without an extension is saved with the project's own, a name with it keeps
// it, and the panel lists project files only.
TEST_F(SavePanelAccessoryWindowTest, ANameTypedWithoutItsExtensionTakesTheProjectsOwn)
{
    rt::DocumentController& types = rt::DocumentController::shared();
    if (!types.typeInfo(kQVProjectTypeIdentifier))
        QVRegisterDocumentTypes(types);
    const std::string folder = (std::filesystem::temp_directory_path() /
                                ("save-extension-" + std::to_string(::getpid())))
                                   .string();
    std::filesystem::create_directories(folder);
    const struct {
        const char* typed;
        const char* saved;
    } cases[] = {{"Saved", "Saved.plxn"}, {"Named.plxn", "Named.plxn"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        rt::SavePanel panel;
        panel.directory = folder;
        panel.allowedFileTypes = {kQVProjectTypeIdentifier};
        std::string filter;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "the save panel is not on the screen";
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            filter = dialog->selectedNameFilter().toStdString();
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            if (!name) {
                ADD_FAILURE() << "the panel has no name field";
                dialog->reject();
                return;
            }
            name->setFocus();
            name->clear();
            QTest::keyClicks(name, c.typed);
            QTest::keyClick(name, Qt::Key_Return);
        });
        ui::qt::QtInteraction dialogs;
        const rt::SavePanelResult result = dialogs.runSavePanel(panel);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.path, folder + "/" + c.saved);
        EXPECT_NE(filter.find("*.plxn"), std::string::npos) << filter;
    }
    std::filesystem::remove_all(folder);
}

} // namespace savepanelaccessorywindow_test
