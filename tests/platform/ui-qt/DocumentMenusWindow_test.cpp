// The window document's menu commands in the real Qt window of samples/hello,
// under an X server of the test's own: File ▸ Convert Project To offers every
// kind but the project's own and converts through the menu as one undoable
// step; Object ▸ Alignment waits for a selected element and aligns through
// the menu; File ▸ Restore Project from Autosave waits for a copy in the
// vault. The open submenus are written to the temporary folder
// (menu-convert-project.png, menu-alignment.png) to be looked at: the first
// with Generator greyed out after the conversion, the second with the
// eighteen items in three groups, all enabled.

#include "HelloWindowFixture.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVAutosaveVault.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVMainMenu.h>

#include <runtime/UndoManager.h>

#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace documentmenuswindow_test {

class DocumentMenusWindowTest : public uitest::HelloWindowFixture {
protected:
    void afterShown() override { application->setMainMenu(QVMakeMainMenu()); }

    QMenu* barMenu(const QString& title)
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
    static QAction* actionTitled(QMenu& menu, const QString& title)
    {
        for (QAction* a : menu.actions())
            if (a->text().section('\t', 0, 0) == title)
                return a;
        return nullptr;
    }
    static QMenu* submenu(QMenu& menu, const QString& title)
    {
        QAction* a = actionTitled(menu, title);
        if (!a || !a->menu())
            return nullptr;
        emit a->menu()->aboutToShow();
        return a->menu();
    }
    /// The menu open on the screen, as the user sees it.
    void shoot(QMenu& menu, const std::string& name)
    {
        menu.popup(widget->mapToGlobal(QPoint(40, 40)));
        QTest::qWait(50);
        ui::qt::processEvents();
        const QImage shot = menu.grab().toImage();
        menu.hide();
        ASSERT_FALSE(shot.isNull());
        const std::string written = (std::filesystem::temp_directory_path() / name).string();
        EXPECT_TRUE(shot.save(QString::fromStdString(written))) << written;
    }
    std::vector<QVElement*> elements() const
    {
        std::vector<QVElement*> found;
        for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
            if (auto* element = dynamic_cast<QVElement*>(static_cast<QVObjectManipulator*>(*it)))
                found.push_back(element);
        return found;
    }
};

TEST_F(DocumentMenusWindowTest, ConvertProjectOffersTheOtherKindsAndConvertsAsOneStep)
{
    QMenu* file = barMenu("File");
    ASSERT_NE(file, nullptr);
    QMenu* convert = submenu(*file, "Convert Project To");
    ASSERT_NE(convert, nullptr) << "File ▸ Convert Project To is in the menu bar";
    struct Row {
        const char* title;
        QVDocumentType type;
    };
    const Row rows[] = {{"Project", kQVDocumentTypeComposition},   {"Generator", kQVDocumentTypeGenerator},
                        {"Transition", kQVDocumentTypeTransition}, {"Effect", kQVDocumentTypeEffect},
                        {"Title", kQVDocumentTypeTitle}};
    ASSERT_EQ(document->getDocument()->getDocumentType(), kQVDocumentTypeComposition);
    for (const Row& row : rows) {
        QAction* item = actionTitled(*convert, row.title);
        ASSERT_NE(item, nullptr) << row.title;
        EXPECT_EQ(item->isEnabled(), row.type != kQVDocumentTypeComposition) << row.title;
    }

    actionTitled(*convert, "Generator")->trigger();
    settle();
    EXPECT_EQ(document->getDocument()->getDocumentType(), kQVDocumentTypeGenerator);
    EXPECT_TRUE(document->fileURL().empty()) << "the converted project is untitled";
    rt::UndoManager* undo = document->undoManager();
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), QVLocalizedString("Undo Convert Project Type").toUTF8());

    convert = submenu(*barMenu("File"), "Convert Project To");
    ASSERT_NE(convert, nullptr);
    for (const Row& row : rows)
        EXPECT_EQ(actionTitled(*convert, row.title)->isEnabled(), row.type != kQVDocumentTypeGenerator) << row.title;
    ASSERT_NO_FATAL_FAILURE(shoot(*convert, "menu-convert-project.png"));

    undo->undo();
    settle();
    EXPECT_EQ(document->getDocument()->getDocumentType(), kQVDocumentTypeComposition) << "undo converts back";
}

TEST_F(DocumentMenusWindowTest, AlignmentWaitsForASelectedElementAndAlignsThroughTheMenu)
{
    const std::vector<QVElement*> found = elements();
    ASSERT_GE(found.size(), 2u) << "samples/hello holds elements to align";
    scene->clearSelection();
    QMenu* alignment = submenu(*barMenu("Object"), "Alignment");
    ASSERT_NE(alignment, nullptr) << "Object ▸ Alignment is in the menu bar";
    const char* const titles[] = {
        "Align Left Edges",         "Align Horizontal Centers",   "Align Right Edges",
        "Distribute Left Edges",    "Distribute Horizontal Centers", "Distribute Right Edges",
        "Align Bottom Edges",       "Align Vertical Centers",     "Align Top Edges",
        "Distribute Bottom Edges",  "Distribute Vertical Centers", "Distribute Top Edges",
        "Align Far Edges",          "Align Depth Centers",        "Align Near Edges",
        "Distribute Far Edges",     "Distribute Depth Centers",   "Distribute Near Edges"};
    for (const char* title : titles) {
        QAction* item = actionTitled(*alignment, title);
        ASSERT_NE(item, nullptr) << title;
        EXPECT_FALSE(item->isEnabled()) << title << ": nothing is selected";
    }

    scene->selectObject(found[0], false, false);
    scene->selectObject(found[1], true, false);
    alignment = submenu(*barMenu("Object"), "Alignment");
    ASSERT_NE(alignment, nullptr);
    for (const char* title : titles)
        EXPECT_TRUE(actionTitled(*alignment, title)->isEnabled()) << title << ": elements are selected";
    ASSERT_NO_FATAL_FAILURE(shoot(*alignment, "menu-alignment.png"));

    actionTitled(*alignment, "Align Left Edges")->trigger();
    settle();
    rt::UndoManager* undo = document->undoManager();
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->canUndo()) << "the alignment is an undoable step";
    EXPECT_EQ(undo->undoActionName(), "Align Left Edges");
}

TEST_F(DocumentMenusWindowTest, RestoreFromAutosaveWaitsForACopyInTheVault)
{
    const std::filesystem::path vault = std::filesystem::temp_directory_path() /
                                        ("menus-vault-" + std::to_string(::getpid()));
    std::filesystem::remove_all(vault);
    QVPreferenceManager::Instance()->setAutosaveVaultPath(KWString(vault.string()));
    QAction* restore = actionTitled(*barMenu("File"), "Restore Project from Autosave…");
    ASSERT_NE(restore, nullptr) << "File ▸ Restore Project from Autosave is in the menu bar";
    EXPECT_FALSE(restore->isEnabled()) << "the vault holds no copy of the project";

    // A change, then a copy written into the vault.
    document->updateChangeCount(rt::Document::Change::done);
    document->autosaveIfNeeded(true);
    ASSERT_NE(document->getAutosaveHistory(), nullptr);
    ASSERT_EQ(document->getAutosaveHistory()->size(), 1u);
    restore = actionTitled(*barMenu("File"), "Restore Project from Autosave…");
    ASSERT_NE(restore, nullptr);
    EXPECT_TRUE(restore->isEnabled()) << "a copy is in the vault";

    QVPreferenceManager::Instance()->setAutosave(false);
    restore = actionTitled(*barMenu("File"), "Restore Project from Autosave…");
    EXPECT_FALSE(restore->isEnabled()) << "autosave is off";
    QVPreferenceManager::Instance()->setAutosave(true);
    std::filesystem::remove_all(vault);
}

} // namespace documentmenuswindow_test
