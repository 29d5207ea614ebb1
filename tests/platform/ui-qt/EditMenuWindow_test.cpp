// The File and Edit menus in the real Qt window of samples/hello (a copy of
// its own), under an X server of the test's own, driven by keys: Ctrl+A
// selects every layer, a change made through the Edit menu marks the
// window's title as unsaved and names the Undo item, Ctrl+Z and
// Ctrl+Shift+Z take the change back and give it again, and Ctrl+S writes
// the file, which the command line reads with the change in it, and clears
// the mark.

#include "HelloWindowFixture.h"

#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/UI/QVDocumentWindowResponder.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <paneline/QVUIComponents.h>

#include <runtime/Interaction.h>
#include <ui-qt/QtInteraction.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Image.h>

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace editmenuwindow_test {

namespace fs = std::filesystem;

class EditMenuWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        rt::Interaction::install(&interaction);
    }
    void afterShown() override
    {
        // Saves go to a copy of the sample, never to the sample itself.
        std::string pattern = (fs::temp_directory_path() / "editmenu-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        const fs::path sample = fs::path(PLEXA_UI_TEST_DATA_DIR) / "../../../samples/hello";
        fs::copy_file(sample / "hello.plxn", fs::path(folder) / "hello.plxn");
        fs::copy_file(sample / "hello.png", fs::path(folder) / "hello.png");
        document->setFileURL(folder + "/hello.plxn");
        document->setFileType(kQVProjectTypeIdentifier);
        controller->documentResponder()->updateWindowTitle();
        application->setMainMenu(QVMakeMainMenu());
    }
    void TearDown() override
    {
        HelloWindowFixture::TearDown();
        rt::Interaction::install(nullptr);
        std::error_code ignored;
        if (!folder.empty())
            fs::remove_all(folder, ignored);
    }
    void key(int k, Qt::KeyboardModifiers modifiers)
    {
        QTest::keyClick(widget, static_cast<Qt::Key>(k), modifiers);
        settle();
    }
    QMenu* openMenu(const QString& title)
    {
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        if (!bar)
            return nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == title && a->menu()) {
                emit a->menu()->aboutToShow();
                return a->menu();
            }
        return nullptr;
    }
    /// The Edit menu's item for the command's title, as the menu shows it
    /// when it opens (title and key, tab apart).
    QAction* editAction(const QString& startsWith)
    {
        QMenu* edit = openMenu("Edit");
        if (!edit)
            return nullptr;
        for (QAction* a : edit->actions())
            if (a->text().startsWith(startsWith))
                return a;
        return nullptr;
    }
    QVSceneNode* root(const char* name)
    {
        for (QVSceneNode* node : scene->getRootNodes())
            if (node && node->getRootChannel()->getName() == KWString(name))
                return node;
        return nullptr;
    }
    std::string title() const { return widget->windowTitle().toStdString(); }

    rt::ScriptedInteraction interaction;
    std::string folder;
};

TEST_F(EditMenuWindowTest, KeysSelectAllUndoRedoAndSaveWhileTheTitleMarksUnsavedChanges)
{
    settle();
    ASSERT_NE(ui::qt::menuBarOf(*window), nullptr);
    EXPECT_EQ(title(), "hello.plxn");
    QVSceneNode* titleLayer = root("Title");
    QVSceneNode* background = root("Background");
    ASSERT_NE(titleLayer, nullptr);
    ASSERT_NE(background, nullptr);

    // Ctrl+A: the layers, groups and camera, never the media.
    scene->clearSelection();
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(titleLayer->isSelected());
    EXPECT_TRUE(background->isSelected());
    EXPECT_TRUE(root("Camera")->isSelected());
    for (QVSceneNode* node : scene->getRootNodes()) {
        if (node && node->getRootChannel()->getName() == KWString("Media")) {
            EXPECT_FALSE(node->isSelected()) << "the media container";
        }
    }

    // Nothing done yet: Undo is greyed and bare.
    QAction* undo = editAction("Undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "Undo\tCtrl+Z");

    // The Title layer sent to the back through the Edit menu.
    scene->selectObject(titleLayer, false, false);
    auto orderOf = [this] {
        std::vector<std::string> names;
        for (QVSceneNode* node : scene->getRootNodes())
            if (node)
                names.push_back(node->getRootChannel()->getName().toUTF8());
        return names;
    };
    const std::vector<std::string> before = orderOf();
    QAction* back = editAction("Send to Back");
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isEnabled());
    back->trigger();
    settle();
    const std::vector<std::string> after = orderOf();
    EXPECT_NE(after, before);
    EXPECT_EQ(after.back(), "Title") << "the back of the stack is the end of the root list";
    EXPECT_EQ(title(), "*hello.plxn");
    undo = editAction("Undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "Undo Send to Back\tCtrl+Z");

    // Ctrl+Z and Ctrl+Shift+Z: the mark goes and comes back, Redo is named.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(title(), "hello.plxn");
    QAction* redo = editAction("Redo");
    ASSERT_NE(redo, nullptr);
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(redo->text(), "Redo Send to Back\tCtrl+Shift+Z");
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(title(), "*hello.plxn");

    // The shot of the window with its menu bar, for a look.
    if (const char* shots = std::getenv("PLEXA_TEST_SCREENSHOT_DIR")) {
        EXPECT_TRUE(ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(shots) + "/edit-menu-window.png"));
    }

    // Ctrl+S writes the file in place and the mark goes.
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(title(), "hello.plxn");
    EXPECT_FALSE(document->isDocumentEdited());
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename().string().rfind(".hello.plxn", 0), std::string::npos)
            << "a temporary of the save is left: " << entry.path();
    }

    // The command line reads the saved project, with Title now behind
    // Background in the file's order.
    const std::string command = std::string("'") + PLEXA_PROGRAM + "' info '" + folder + "/hello.plxn' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = pclose(pipe);
    ASSERT_EQ(status, 0) << output;
    const std::size_t titleAt = output.find("\"Title\"");
    const std::size_t backgroundAt = output.find("\"Background\"");
    ASSERT_NE(titleAt, std::string::npos) << output;
    ASSERT_NE(backgroundAt, std::string::npos) << output;
    EXPECT_GT(titleAt, backgroundAt) << output;
}

TEST_F(EditMenuWindowTest, KeysCopyPasteDeleteUndoRedoAndSaveTheCopy)
{
    settle();
    QVSceneNode* titleLayer = root("Title");
    ASSERT_NE(titleLayer, nullptr);
    // Any object of the scene by name (a paste lands where the scene puts
    // it, not necessarily at the top).
    auto named = [this](const char* name) -> QVSceneNode* {
        for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
            if (auto* node = dynamic_cast<QVSceneNode*>(*it);
                node && node->getRootChannel()->getName() == KWString(name))
                return node;
        return nullptr;
    };
    const std::uint32_t titleID = titleLayer->getObjectID();

    // Ctrl+C, Ctrl+V: a copy named "Title copy" joins the scene, selected.
    scene->clearSelection();
    scene->selectObject(titleLayer, false, false);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(title(), "hello.plxn") << "a copy changes nothing";
    key(Qt::Key_V, Qt::ControlModifier);
    QVSceneNode* copy = named("Title copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getObjectID(), titleID);
    EXPECT_EQ(title(), "*hello.plxn");
    QAction* undo = editAction("Undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), "Undo Paste\tCtrl+Z");

    // Delete removes the copy; Ctrl+Z brings it back with its ID, Ctrl+Shift+Z
    // removes it again.
    scene->clearSelection();
    scene->selectObject(copy, false, false);
    const std::uint32_t copyID = copy->getObjectID();
    key(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(named("Title copy"), nullptr);
    key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_NE(named("Title copy"), nullptr);
    EXPECT_EQ(named("Title copy")->getObjectID(), copyID);
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(named("Title copy"), nullptr);
    // Undone once more, the copy stays and is saved with Ctrl+S.
    key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_NE(named("Title copy"), nullptr);
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(title(), "hello.plxn");
    const std::string command = std::string("'") + PLEXA_PROGRAM + "' info '" + folder + "/hello.plxn' --json 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << output;
    EXPECT_NE(output.find("\"Title copy\""), std::string::npos) << output;
}

TEST_F(EditMenuWindowTest, CtrlWWithUnsavedChangesAsksInAToolkitDialogAndCancelKeepsTheWindow)
{
    settle();
    ui::qt::QtInteraction dialogs;
    rt::Interaction::install(&dialogs);
    scene->selectObject(root("Title"), false, false);
    QAction* back = editAction("Send to Back");
    ASSERT_NE(back, nullptr);
    back->trigger();
    settle();
    ASSERT_EQ(title(), "*hello.plxn");
    int closes = 0;
    window->willClose = [&closes] { ++closes; };

    // The question runs modally: once it shows, its buttons are read and
    // Cancel is pressed.
    QString question;
    QStringList buttons;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        question = box->text();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Cancel")
                b->click();
    });
    poll.start();
    key(Qt::Key_W, Qt::ControlModifier);
    poll.stop();
    rt::Interaction::install(&interaction);
    EXPECT_EQ(question.toStdString(), "Do you want to save the changes made to the document “hello”?");
    EXPECT_EQ(buttons.join(",").toStdString(), "Save,Cancel,Don't Save");
    EXPECT_EQ(closes, 0) << "cancelled: the window stays";
    EXPECT_EQ(title(), "*hello.plxn");
    window->willClose = nullptr;
}

} // namespace editmenuwindow_test
