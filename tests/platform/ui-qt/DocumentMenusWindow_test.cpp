// The window document's menu commands in the real Qt window of samples/hello,
// under an X server of the test's own: File ▸ Convert Project To offers every
// kind but the project's own and converts through the menu as one undoable
// step; Object ▸ Alignment waits for a selected element and aligns through
// the menu; File ▸ Restore Project from Autosave waits for a copy in the
// vault. With the application's document controller made as the window
// program makes it, the autosave timer writes the project into the vault
// once the interval has passed after an edit made through the menus (the
// main loop's clock moved on by hand), and the restore sheet lists the copy.
// Written to the temporary folder to be looked at: the open submenus
// (menu-convert-project.png, menu-alignment.png), the first with Generator
// greyed out after the conversion, the second with the eighteen items in
// three groups, all enabled; the restore sheet (autosave-restore-sheet.png),
// "Restore “hello” from the version saved:" over one item "Today, HH:MM".

#include "HelloWindowFixture.h"

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVAutosaveVault.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentController.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVBakeSheetController.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <paneline/QVUIComponents.h>
#include <Talvex/Viewer/OnScreenControls/QVShapeBehaviorOSC.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Menu.h>
#include <widgetry/WGPopUpButton.h>

#include <runtime/UndoManager.h>

#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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

// Edit ▸ Select All and Deselect All while a shape behaviour is selected:
// its canvas control takes them before the document, so they put every
// vertex of the shape into the behaviour's set and take them all out again,
// and the behaviour stays the selection. Once the shape itself is selected
// the document's Select All selects the objects again. Written to the
// temporary folder to be looked at: the canvas with every vertex in the set
// (shape-behaviour-select-all.png), four handles drawn as selected.
TEST_F(DocumentMenusWindowTest, SelectAllAndDeselectAllWithAShapeBehaviourSelectedTakeItsVertices)
{
    const auto classOf = [](const char* factory) {
        for (const QVFactoryRow& row : QVBuiltInFactoryRows())
            if (std::string(row.factoryName) == factory)
                return row.classID;
        return KWUUID();
    };
    auto* shape = dynamic_cast<QVRotoshape*>(app.createSceneNode(classOf("QVRotoshape_Factory"), KWString("Outline"), 0));
    ASSERT_NE(shape, nullptr);
    scene->addRootNode(shape);
    const double points[4][2] = {{-120, -80}, {120, -80}, {120, 80}, {-120, 80}};
    for (std::size_t i = 0; i < 4; ++i)
        shape->addVertex(i, points[i][0], points[i][1]);
    auto* behavior =
        dynamic_cast<QVShapeBehavior*>(app.createBehavior(classOf("QVShapeBehavior_Factory"), KWString("Wriggle"), 0));
    ASSERT_NE(behavior, nullptr);
    shape->addBehavior(behavior, nullptr);
    behavior->resetAffectedVertices();
    // The behaviour selected on its shape, as its row in the layers list selects it.
    scene->selectObject(shape, false, false);
    behavior->select();
    document->getDocument()->postNotification(0x20);
    settle();

    // The canvas's tools and controls, as the application registers them.
    if (QVUIComponents::getInstance().size() == 0)
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    viewer->onScreenControlsSelectionChanged();
    settle();
    QVShapeBehaviorOSC* control = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* b = dynamic_cast<QVShapeBehaviorOSC*>(c))
            control = b;
    ASSERT_NE(control, nullptr) << "the selected shape behaviour has its control on the canvas";
    ASSERT_EQ(control->getBehavior(), behavior);

    auto edit = [&](const char* title) {
        QMenu* menu = barMenu("Edit");
        ASSERT_NE(menu, nullptr) << "Edit is in the menu bar";
        QAction* item = actionTitled(*menu, title);
        ASSERT_NE(item, nullptr) << title;
        ASSERT_TRUE(item->isEnabled()) << title;
        item->trigger();
        settle();
    };
    auto affected = [&] {
        int n = 0;
        for (int i = 0; i < 4; ++i)
            n += behavior->isVertexAffectedByBehavior(i) ? 1 : 0;
        return n;
    };
    ASSERT_EQ(affected(), 0);
    ASSERT_NO_FATAL_FAILURE(edit("Select All"));
    EXPECT_EQ(affected(), 4) << "every vertex is in the behaviour's set";
    EXPECT_TRUE(behavior->isSelected()) << "the objects' selection is left alone";
    EXPECT_TRUE(shape->isSelected());
    viewer->postRedisplay(true);
    settle();
    const ui::Image shot = ui::qt::grabWindow(*window);
    ui::offscreen::writePNG(shot, (std::filesystem::temp_directory_path() / "shape-behaviour-select-all.png").string());

    ASSERT_NO_FATAL_FAILURE(edit("Deselect All"));
    EXPECT_EQ(affected(), 0) << "no vertex is in the set";
    EXPECT_TRUE(behavior->isSelected()) << "Deselect All went to the behaviour's set, not the objects";

    // Without a shape behaviour selected the document takes Select All: the
    // sample's elements are selected besides the shape.
    behavior->deselect();
    document->getDocument()->postNotification(0x20);
    settle();
    ASSERT_NO_FATAL_FAILURE(edit("Select All"));
    int others = 0;
    for (QVElement* e : elements())
        others += e != shape && e->isSelected() ? 1 : 0;
    EXPECT_GT(others, 0) << "Select All selected the objects";
    EXPECT_EQ(affected(), 0) << "the behaviour's set is as it was";
}

/// The window with the application's document controller as the window
/// program makes it: it points the window documents' autosave moments at
/// their autosave methods, so the project read below starts its timer.
class AutosaveWindowTest : public DocumentMenusWindowTest {
protected:
    void beforeReading() override
    {
        documents = std::make_unique<QVDocumentController>();
        vault = std::filesystem::temp_directory_path() / ("autosave-window-vault-" + std::to_string(::getpid()));
        std::filesystem::remove_all(vault);
        QVPreferenceManager::Instance()->setAutosaveVaultPath(KWString(vault.string()));
    }
    void afterShown() override
    {
        DocumentMenusWindowTest::afterShown();
        // The project is a copy of the sample with a file of its own, as one
        // opened from its file is.
        project = vault.string() + "-project";
        std::filesystem::remove_all(project);
        std::filesystem::create_directories(project);
        const std::filesystem::path sample = std::filesystem::path(PLEXA_UI_TEST_DATA_DIR) / "../../../samples/hello";
        std::filesystem::copy_file(sample / "hello.plxn", project / "hello.plxn");
        std::filesystem::copy_file(sample / "hello.png", project / "hello.png");
        document->setFileURL((project / "hello.plxn").string());
        documents->addDocument(*document);
        documents->setCurrentDocument(document.get());
    }
    void beforeClosing() override { documents->removeDocument(*document); }
    void TearDown() override
    {
        DocumentMenusWindowTest::TearDown();
        documents.reset();
        std::filesystem::remove_all(vault);
        std::filesystem::remove_all(project);
    }
    /// The project files in the vault.
    std::vector<std::filesystem::path> copies() const
    {
        std::vector<std::filesystem::path> found;
        std::error_code ignored;
        if (std::filesystem::is_directory(vault, ignored))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(vault, ignored))
                if (entry.is_regular_file() && entry.path().extension() == ".plxn")
                    found.push_back(entry.path());
        return found;
    }

    std::unique_ptr<QVDocumentController> documents;
    std::filesystem::path vault;
    std::filesystem::path project;
};

TEST_F(AutosaveWindowTest, TheTimerWritesTheEditedProjectIntoTheVaultAndTheRestoreSheetListsIt)
{
    ASSERT_TRUE(QVPreferenceManager::Instance()->getAutosave()) << "autosave is on by default";
    // The shortest interval: one minute after the last copy (setting it
    // writes a copy of every edited project at once: none is edited yet).
    QVPreferenceManager::Instance()->setAutosaveInterval(1);
    settle();
    ASSERT_TRUE(copies().empty()) << "an unchanged project is never copied";

    // An edit through the menus: the Title duplicated.
    QVSceneNode* title = scene->getNode(10001);
    ASSERT_NE(title, nullptr) << "samples/hello holds the Title (10001)";
    scene->selectObject(title, false, false);
    QAction* duplicate = actionTitled(*barMenu("Edit"), "Duplicate");
    ASSERT_NE(duplicate, nullptr);
    ASSERT_TRUE(duplicate->isEnabled());
    duplicate->trigger();
    settle();
    ASSERT_TRUE(document->isDocumentEdited());
    ASSERT_TRUE(document->touchedSinceLastAutosave());

    // The main loop's clock, not the wall clock, brings the timer's moment:
    // just before the minute nothing is written, just after it the copy is
    // there (the passes that follow given a bounded number of rounds).
    loop.advance(59.0);
    settle();
    EXPECT_TRUE(copies().empty()) << "no copy before the interval has passed";
    loop.advance(2.0);
    for (int round = 0; round < 20 && copies().empty(); ++round)
        settle();
    const std::vector<std::filesystem::path> written = copies();
    ASSERT_EQ(written.size(), 1u) << "the timer wrote one copy into the vault";
    // In the project's own folder of the vault, named after the project and
    // the time of the copy: "hello_YYYY-MM-DD_HHMM.plxn".
    EXPECT_EQ(written.front().parent_path(), vault / "Autosave Vault" / "hello");
    const std::string name = written.front().filename().string();
    EXPECT_EQ(name.size(), std::string("hello_2027-01-03_0558.plxn").size()) << name;
    EXPECT_EQ(name.rfind("hello_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 5), ".plxn") << name;
    EXPECT_FALSE(document->touchedSinceLastAutosave()) << "the copy takes the changes";
    ASSERT_NE(document->getAutosaveHistory(), nullptr);
    ASSERT_EQ(document->getAutosaveHistory()->size(), 1u);
    EXPECT_EQ(std::filesystem::path(document->getAutosaveHistory()->front().path), written.front());
    // The copy is the edited project: the Title's duplicate is in it.
    {
        std::ifstream in(written.front(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("<layer name=\"Title copy\""), std::string::npos) << "the copy holds the duplicate";
    }
    // No further edit: the next minute writes nothing more.
    loop.advance(61.0);
    settle();
    EXPECT_EQ(copies().size(), 1u) << "an untouched project is not copied again";

    // File ▸ Restore Project from Autosave… shows the sheet, which lists
    // the copy by its time; Cancel ends it with nothing opened.
    QAction* restore = actionTitled(*barMenu("File"), "Restore Project from Autosave…");
    ASSERT_NE(restore, nullptr);
    ASSERT_TRUE(restore->isEnabled()) << "a copy is in the vault";
    const std::time_t when = static_cast<std::time_t>(document->getAutosaveHistory()->front().date);
    std::tm local{};
    localtime_r(&when, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M", &local);
    std::vector<std::string> listed;
    bool cancelled = false;
    loop.post([&] {
        ui::Window* sheet = window->attachedSheet();
        ASSERT_NE(sheet, nullptr) << "the restore sheet is on the project window";
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*sheet));
        for (const auto& view : sheet->contentView()->subviews())
            if (auto* popUp = dynamic_cast<WGPopUpButton*>(view.get()))
                for (int i = 0; i < popUp->numberOfItems(); ++i)
                    listed.push_back(popUp->itemAtIndex(i) ? popUp->itemAtIndex(i)->title() : std::string());
        QWidget* shown = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->width() == 380)
                shown = top;
        ASSERT_NE(shown, nullptr) << "the restore sheet is not on the screen";
        const QImage picture = shown->grab().toImage();
        EXPECT_TRUE(picture.save(
            QString::fromStdString((std::filesystem::temp_directory_path() / "autosave-restore-sheet.png").string())));
        // Cancel sits at (184, 82), 84 × 24, in the 380 × 120 content, below any menu bar.
        const int barHeight = shown->height() - 120;
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, QPoint(184 + 42, 82 + 12 + barHeight));
        cancelled = true;
    });
    restore->trigger();
    settle();
    EXPECT_TRUE(cancelled);
    ASSERT_EQ(listed.size(), 1u) << "the sheet lists the one copy";
    EXPECT_NE(listed.front().find(clock), std::string::npos) << listed.front() << " names the copy's time " << clock;
    EXPECT_EQ(window->attachedSheet(), nullptr) << "Cancel ended the sheet";
    EXPECT_EQ(documents->documents().size(), 1u) << "nothing was restored";
    const std::filesystem::path sample = std::filesystem::path(PLEXA_UI_TEST_DATA_DIR) / "../../../samples/hello";
    EXPECT_EQ(std::filesystem::file_size(project / "hello.plxn"), std::filesystem::file_size(sample / "hello.plxn"))
        << "autosaving never writes the project's own file";
}

} // namespace documentmenuswindow_test
