// The template browser in a real Qt window under the tests' own X server,
// over the template fixture, driven with QTest: Blank, the custom item,
// 1280 x 720 typed, 25 fps and Open make a project window whose document has
// those settings; typing in the search field narrows the grid; the + control
// makes a collection that shows in the outline and on disk, and deleting it
// asks first; the facts pane of a fixture template shows its size, rate and
// duration. Screenshots with PLEXA_WINDOW_SHOTS=DIR.

#include "support/InstalledApp.h"
#include "support/QtWindowFixture.h"
#include "support/XvfbServer.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentController.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/UI/QVMovieViewToo.h>
#include <Talvex/UI/QVNewCollectionController.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVTemplateBrowserController.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/TBOutlineView.h>
#include <Talvex/UI/TMMatrix.h>
#include <Talvex/UI/TMScrollView.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSearchField.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGTextField.h>

#include <cmtime/CMTime.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/Interaction.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/Trash.h>
#include <runtime/UserDefaults.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace templatebrowserwindow_test {

namespace fs = std::filesystem;

// Runs the template browser against a private copy of the template fixture, so tests may add, move
// and delete files. SetUp installs a hand-driven loop, scripted alert answers and a scratch Trash,
// builds the manager over three template roots, and gives the browser an opener that records the
// opened document. Tests then act through mouse and keyboard events on the browser's Qt widget and
// read results from the controller, the disk and the recorded alerts. Every input helper ends in
// settle(), since the browser's reaction may be queued on either loop. TearDown takes the objects
// down from the windows to the installed globals.
class TemplateBrowserWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        // One X server serves the whole suite; it has to be running before the first SetUp()
        // starts the Qt application.
        server = new uitest::XvfbServer;
        ASSERT_TRUE(server->start(error)) << error;
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        // The loop and the scripted answers are process-wide hooks that the objects built below
        // rely on. They go in first and TearDown() takes them out last.
        rt::MainLoop::install(&loop);
        rt::Interaction::install(&answers);
        // Qt's application object goes on referring to argc and argv for as long as it lives, so
        // they are static and not locals of one SetUp().
        static int argc = 1;
        static char name[] = "ui-qt_tests";
        static char* argv[] = {name, nullptr};
        const ui::qt::StartError error = ui::qt::startApplication(argc, argv);
        ASSERT_FALSE(error) << error.message;
        plexatest::installApp(app, previousApp);
        std::string pattern = (fs::temp_directory_path() / "tmbrowserqt-XXXXXX").string();
        // mkdtemp replaces the X's in the string itself, so afterwards pattern holds the name of
        // the folder that was made.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        // Deleted collections go to a Trash of the test's own.
        trash = std::make_unique<rt::FreedesktopTrash>(scratch + "/Trash");
        rt::Trash::install(trash.get());
        // The fixture is copied whole, so nothing a test drops, moves or deletes reaches the
        // source tree.
        fs::copy(std::string(PLEXA_UI_TEST_DATA_DIR "/../templates"), scratch, fs::copy_options::recursive);
        // Called between the copy and the manager's construction, so a derived fixture can swap
        // templates without a second scan.
        prepareTemplates();
        // The roots are given in the order system, bundle, user; new collections and dropped files
        // are later looked for under the user root.
        manager = std::make_unique<TMManager>(TMManager::Roots{
            scratch + "/system/Templates.localized", scratch + "/bundle/Resources/Templates.localized",
            scratch + "/user/Plexa Templates.localized/"});
        backend = std::make_unique<ui::qt::QtBackend>();
        application = std::make_unique<ui::Application>(*backend, loop);
        documents = std::make_unique<QVDocumentController>();
        browser = std::make_unique<QVTemplateBrowserController>(*manager, defaults);
        QVTemplateBrowserController::Opener opener;
        opener.openUntitled = [this](const rt::PropertyList::Dictionary& settings) {
            // The settings are handed over first because the next call opens the document with
            // whatever is pending.
            documents->setDictionaryForPendingDocument(settings);
            opened = documents->openUntitledDocumentWithPendingSettings(false, nullptr);
            return opened != nullptr;
        };
        opener.openFile = [this](const std::string& path) {
            // A document of another type casts to null and is reported to the browser as not
            // opened.
            opened = dynamic_cast<QVObjCDocument*>(documents->openDocumentWithContentsOfURL(path, false, nullptr));
            return opened != nullptr;
        };
        browser->setOpener(opener);
        // Each test starts from the Blank collection, whatever it clicks next.
        browser->selectBlankCollection();
        browser->showWindow();
        ASSERT_NE(browser->window(), nullptr);
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*browser->window()));
        // QTest needs the QWidget behind the browser's window; it is found among the visible
        // top-level widgets by its title.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == QString("Project Browser"))
                widget = top;
        ASSERT_NE(widget, nullptr);
        settle();
    }
    void TearDown() override
    {
        // The hook is static and would otherwise answer the name panel of a later test.
        QVTBNamePanel::setRunHook(nullptr);
        // Queued rendering is waited out, and what it posted is run, while the windows and
        // documents it may still use exist.
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        // Only a test that showed a project window has a controller to close.
        if (projectController)
            projectController->close();
        // Users go before what they use: the controller before its window, the browser before the
        // document controller its opener calls, the application before its backend.
        projectController.reset();
        projectWindow.reset();
        browser.reset();
        documents->closeAllDocuments();
        documents->purgeClosedDocuments();
        documents.reset();
        application.reset();
        backend.reset();
        manager.reset();
        // Work posted while the objects were being destroyed runs now, before the application
        // object and the loop are taken away.
        loop.runUntilIdle();
        theApp = previousApp;
        rt::Trash::install(nullptr);
        rt::Interaction::install(nullptr);
        rt::MainLoop::install(nullptr);
        // With an error code the removal does not throw, so a file that cannot be deleted does not
        // turn a passed test into a failure.
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }
    /// Changes the copied fixture before the manager reads it.
    virtual void prepareTemplates() {}
    void settle()
    {
        // The two loops feed each other: a Qt event may post to the manual loop and a posted task
        // may cause Qt events. Repeating the pair lets such follow-up work finish.
        for (int i = 0; i < 3; ++i) {
            loop.runUntilIdle();
            ui::qt::processEvents();
        }
    }
    static QPoint centreOf(const ui::View& view, const ui::Rect& r)
    {
        // The rectangle is in the view's own coordinates and the result in the window's. Fractions
        // are cut off: left edge 10 and width 25 give 22.5, which becomes 22.
        const ui::Rect w = view.convertRectToWindow(r);
        return QPoint(static_cast<int>(w.minX() + w.width() / 2), static_cast<int>(w.minY() + w.height() / 2));
    }
    void click(const ui::View& view, const ui::Rect& r)
    {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(view, r));
        settle();
    }
    void click(const ui::View& view) { click(view, view.bounds()); }
    void clickRow(const std::string& title)
    {
        // Rows are looked up by title at each call, as creating or deleting a collection shifts
        // the indexes.
        for (long row = 0; row < browser->numberOfRows(); ++row)
            if (browser->itemAtRow(row)->title() == title) {
                click(*browser->collectionTableView, browser->collectionTableView->rectOfRow(row));
                return;
            }
        // Records a failure without ending the test, because a helper's return would not stop its
        // caller anyway.
        ADD_FAILURE() << "no row " << title;
    }
    void clickCell(const std::string& title)
    {
        TMMatrix& grid = browser->templateMatrix();
        const auto& shown = browser->searchFilteredTemplates();
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i]->title() == title) {
                // The grid is filled row by row: with 4 columns, item 6 lies in row 6 / 4 = 1 and
                // column 6 % 4 = 2. The lower bound of 1 keeps a grid without columns from
                // dividing by zero.
                const int columns = std::max(grid.numberOfColumns(), 1);
                click(grid, grid.cellFrame(int(i) / columns, int(i) % columns));
                return;
            }
        ADD_FAILURE() << "no template " << title;
    }
    void type(WGTextField& field, const char* text)
    {
        // The click gives the field the keyboard; the keys go to the window's widget and reach
        // whichever view has the focus. Return ends the edit, so the browser takes the value.
        click(field);
        QTest::keyClicks(widget, text);
        QTest::keyClick(widget, Qt::Key_Return);
        settle();
    }
    void shot(const char* name)
    {
        // Without PLEXA_WINDOW_SHOTS no picture is taken or written, and no check depends on one.
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(*browser->window()), std::string(dir) + "/" + name);
    }
    long rowTitled(const std::string& title) const
    {
        for (long row = 0; row < browser->numberOfRows(); ++row)
            if (browser->itemAtRow(row)->title() == title)
                return row;
        // A missing title gives -1, which is why the tests compare with 0 instead of reading a
        // flag.
        return -1;
    }

    // Shared by the tests of the suite and those of derived fixtures; an inline static needs no
    // definition outside the class.
    static inline uitest::XvfbServer* server = nullptr;
    rt::ManualLoop loop;
    rt::ScriptedInteraction answers;
    QVApplication app{nullptr};
    // Filled by installApp() and put back into theApp at the end of TearDown().
    QVApplication* previousApp = nullptr;
    std::string scratch;
    std::unique_ptr<rt::FreedesktopTrash> trash;
    rt::UserDefaults defaults{std::string()};
    std::unique_ptr<TMManager> manager;
    std::unique_ptr<ui::qt::QtBackend> backend;
    std::unique_ptr<ui::Application> application;
    std::unique_ptr<QVDocumentController> documents;
    std::unique_ptr<QVTemplateBrowserController> browser;
    std::unique_ptr<ui::Window> projectWindow;
    std::unique_ptr<QVProjectWindowController> projectController;
    // Set by the opener's callbacks and not deleted here. It stays usable until TearDown() has the
    // document controller close and purge its documents.
    QVObjCDocument* opened = nullptr;
    QWidget* widget = nullptr;
};

TEST_F(TemplateBrowserWindowTest, BlankCustomSizeAndRateOpenAProjectWindowWithThem)
{
    clickRow("Blank");
    clickCell("Plexa Project");
    ASSERT_NE(browser->selectedDocument(), nullptr);
    EXPECT_EQ(browser->selectedDocument()->title(), "Plexa Project");
    // The custom item (the pop-up's last) and 25 fps (the pop-ups' menus are
    // the toolkit's own: chosen as a choice in them does).
    browser->_presetPopUp->selectItemAtIndex(browser->_presetPopUp->numberOfItems() - 1);
    // Selecting an item from code is followed by sending the action, which is what makes the
    // browser respond to the choice.
    browser->_presetPopUp->sendAction();
    browser->_frameRatePopUp->selectItemAtIndex(QVTemplateBrowserController::frameRatePopUpIndexForFrameRate(25));
    browser->_frameRatePopUp->sendAction();
    settle();
    // The width and height fields are clicked next, so they must be showing by now.
    ASSERT_TRUE(browser->customOptionsAreVisible());
    type(*browser->templateWidthTextField, "1280");
    type(*browser->templateHeightTextField, "720");
    // The typed digits have replaced the field's earlier text and were not added to it.
    EXPECT_EQ(browser->templateWidthTextField->stringValue(), "1280");
    shot("template-browser-custom.png");
    click(*browser->openTemplateButton);
    // A successful open also puts the browser away.
    EXPECT_FALSE(browser->window()->isVisible());
    ASSERT_NE(opened, nullptr);
    QVScene* scene = opened->getDocument()->getScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getSettings().width, 1280);
    EXPECT_EQ(scene->getSettings().height, 720);
    EXPECT_EQ(scene->getSettings().frameRate, 25.0);
    // 25 is a whole rate, so the scene must not be marked as running at an NTSC one.
    EXPECT_FALSE(scene->getSettings().ntsc);
    // The project window shows that document.
    projectWindow = std::make_unique<ui::Window>(*application, ui::Rect(0, 0, 1280, 800));
    // Built by the test itself: the opener only opens the document and records it, without showing
    // a window.
    projectController = std::make_unique<QVProjectWindowController>(opened);
    projectController->showInWindow(*projectWindow);
    projectWindow->makeKeyAndOrderFront();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*projectWindow));
    EXPECT_EQ(projectController->document(), opened);
}

TEST_F(TemplateBrowserWindowTest, TypingInTheSearchFieldNarrowsTheGrid)
{
    clickRow("Compositions");
    const std::size_t all = browser->searchFilteredTemplates().size();
    // With at least three templates to start from, the single match below proves that the search
    // removed some.
    ASSERT_GT(all, 2u);
    click(*browser->searchField);
    // No Return is sent: the grid has to follow the typing itself.
    QTest::keyClicks(widget, "Int");
    settle();
    EXPECT_EQ(browser->searchField->stringValue(), "Int");
    ASSERT_EQ(browser->searchFilteredTemplates().size(), 1u);
    EXPECT_EQ(browser->searchFilteredTemplates()[0]->title(), "Intro");
    // The filtered list and the cells of the grid are separate, so both are counted.
    EXPECT_EQ(browser->numberOfObjectsInMatrix(browser->templateMatrix()), 1u);
    shot("template-browser-search.png");
}

TEST_F(TemplateBrowserWindowTest, ANewCollectionShowsInTheOutlineAndOnDiskAndDeletingAsksFirst)
{
    clickRow("Titles");
    // The hook takes the place of the user in the name panel: it fills in the name, has it
    // validated and presses Create. It must be set before the click below, which runs the panel.
    QVTBNamePanel::setRunHook([](QVTBNamePanel& panel) {
        panel.nameTextField().setStringValue("Credits");
        panel.validateName();
        panel.createButton().performClick();
    });
    // Segment 0 is the + control that makes a collection; segment 1, used further down, deletes
    // the selected one.
    click(*browser->collectionSegmentedControl, browser->collectionSegmentedControl->rectForSegment(0));
    const std::string folder = scratch + "/user/Plexa Templates.localized/Titles.localized/Credits";
    EXPECT_TRUE(fs::is_directory(folder));
    ASSERT_GE(rowTitled("Credits"), 0);
    // The new collection is left selected, and the delete clicks that follow depend on it.
    EXPECT_EQ(browser->collectionTableView->selectedRow(), rowTitled("Credits"));
    shot("template-browser-new-collection.png");

    // The answer is queued ahead of the click because the alert asks for it while the click is
    // still being handled. The second button declines, so the folder must survive.
    answers.queueAnswer(rt::kAlertSecondButton);
    click(*browser->collectionSegmentedControl, browser->collectionSegmentedControl->rectForSegment(1));
    ASSERT_EQ(answers.alerts().size(), 1u);
    EXPECT_EQ(answers.alerts()[0].message, "Are you sure you want to delete the collection \"Credits\"?");
    EXPECT_TRUE(fs::is_directory(folder));
    // The first button confirms the deletion.
    answers.queueAnswer(rt::kAlertFirstButton);
    click(*browser->collectionSegmentedControl, browser->collectionSegmentedControl->rectForSegment(1));
    // The record of alerts is never cleared, so the second question brings the count to 2.
    EXPECT_EQ(answers.alerts().size(), 2u);
    EXPECT_FALSE(fs::exists(folder));
    // The folder is moved, not erased: the Trash keeps deleted items in its files folder under
    // their own names.
    EXPECT_TRUE(fs::is_directory(scratch + "/Trash/files/Credits"));
    EXPECT_LT(rowTitled("Credits"), 0);
}

TEST_F(TemplateBrowserWindowTest, TheProgramsOwnTemplatesShowUnderTheTitlesAndTransitionsHeaders)
{
    // The templates the program ships, in the bundle's root as the build
    // and the installation put them.
    const std::string bundleRoot = scratch + "/bundle/Resources/Templates.localized";
    // Cleared first, so that only the shipped templates are in the bundle's root and the copy
    // meets no existing file.
    fs::remove_all(bundleRoot);
    fs::copy(std::string(PLEXA_UI_TEST_DATA_DIR "/../../../apps/plexa/Resources/Templates.localized"), bundleRoot,
             fs::copy_options::recursive);
    // SetUp() built the manager over the fixture's bundle, so it has to read the replaced folder
    // again.
    manager->scan();
    settle();
    const auto shownTitles = [&] {
        // A set makes the comparison independent of the grid's order; two templates with one title
        // would count once.
        std::set<std::string> titles;
        for (const auto& document : browser->searchFilteredTemplates())
            titles.insert(document->title());
        return titles;
    };
    clickRow("Titles");
    // Beside the fixture's "Lower Thirds" collection.
    EXPECT_EQ(shownTitles(), (std::set<std::string>{"Lower", "Wipe", "Title", "Lower Third", "Headline", "Banner"}));
    clickRow("Transitions");
    EXPECT_EQ(shownTitles(), std::set<std::string>{"Dissolve"});
    clickRow("Titles");
    clickCell("Lower Third");
    ASSERT_NE(browser->selectedDocument(), nullptr);
    EXPECT_EQ(browser->selectedDocument()->title(), "Lower Third");
    // Templates from the bundle's root are not the user's to delete.
    EXPECT_FALSE(browser->selectedDocument()->deleteable());
    EXPECT_EQ(browser->templateResolutionTextField->stringValue(), "1920 x 1080");
    EXPECT_EQ(browser->durationFieldFrames(), 150);
    EXPECT_EQ(browser->templateProjectTypeTextField->stringValue(), "Title");
    shot("template-browser-built-in.png");
}

TEST_F(TemplateBrowserWindowTest, TheFactsPaneShowsAFixtureTemplatesSizeRateAndDuration)
{
    clickRow("Basics");
    clickCell("Intro");
    ASSERT_NE(browser->selectedDocument(), nullptr);
    EXPECT_EQ(browser->templateResolutionTextField->stringValue(), "1920 x 1080");
    EXPECT_EQ(browser->durationFormatter()->getFrameRate(), 25);
    // Counted in frames at the template's own rate: 250 frames at 25 a second are 10 seconds.
    EXPECT_EQ(browser->durationFieldFrames(), 250);
    EXPECT_EQ(browser->templateProjectTypeTextField->stringValue(), "Project");
    EXPECT_FALSE(browser->previewMoviePath().empty());
    // The panes' exchange runs on the loop's clock: past its second the
    // facts pane alone shows.
    loop.advance(QVTemplateBrowserController::kPaneExchangeSeconds + 0.1);
    settle();
    EXPECT_FALSE(browser->isExchangingPanes());
    // The two panes share the space: custom options belong to blank choices, attributes to a
    // template with a file.
    EXPECT_TRUE(browser->documentCustomOptionsStackView->isHidden());
    EXPECT_FALSE(browser->documentAttributesStackView->isHidden());
    shot("template-browser-facts.png");
}

// A right click on a template in the grid opens a menu of one item that
// shows its file; the built-in blank choices have no file and no menu.
TEST_F(TemplateBrowserWindowTest, ARightClickOnATemplateOffersToShowItsFileAndABlankChoiceNothing)
{
    const auto rightClickCell = [&](const std::string& title) {
        std::vector<std::string> items;
        TMMatrix& grid = browser->templateMatrix();
        const auto& shown = browser->searchFilteredTemplates();
        // Stays at (0, 0), which isNull() reports, when no cell has the title.
        QPoint at;
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i]->title() == title) {
                const int columns = std::max(grid.numberOfColumns(), 1);
                at = centreOf(grid, grid.cellFrame(int(i) / columns, int(i) % columns));
            }
        EXPECT_FALSE(at.isNull()) << "no template " << title;
        // The menu runs its own event loop: its first event reads and closes it.
        QTimer::singleShot(0, widget, [&] {
            // With no menu open the callback returns and items stays empty, the result expected
            // for a blank choice.
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup)
                return;
            if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
                popup->grab().save(QString::fromStdString(std::string(dir) + "/template-browser-menu.png"));
            // Separators are left out, and the & that marks a keyboard mnemonic is removed so that
            // the plain title is compared.
            for (QAction* a : popup->actions())
                if (!a->isSeparator())
                    items.push_back(a->text().remove('&').toStdString());
            // Escape ends the menu's own event loop; until then the right click below does not
            // return.
            QTest::keyClick(popup, Qt::Key_Escape);
        });
        QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, at);
        // Gives the timer its turn even when no menu ran, while the locals its callback refers to
        // still exist.
        settle();
        return items;
    };
    clickRow("Basics");
    const std::vector<std::string> items = rightClickCell("Intro");
    EXPECT_EQ(items, (std::vector<std::string>{"Show in File Manager"}));
    ASSERT_NE(browser->selectedDocument(), nullptr);
    EXPECT_EQ(browser->selectedDocument()->title(), "Intro") << "the clicked template is selected";
    clickRow("Blank");
    ASSERT_FALSE(browser->searchFilteredTemplates().empty());
    EXPECT_TRUE(rightClickCell(browser->searchFilteredTemplates().front()->title()).empty()) << "a blank choice";
    EXPECT_EQ(browser->templateMatrix().lastContextMenu(), nullptr);
}

// The toolkit drags of the window fixture, for this fixture of its own.
struct TemplateBrowserDrags : uitest::QtWindowFixture {
    using uitest::QtWindowFixture::dragWithToolkit;
    using IncomingDrag = uitest::QtWindowFixture::IncomingDrag;
    using ToolkitDrag = uitest::QtWindowFixture::ToolkitDrag;
};

// A project file dragged from a file manager onto a user collection of the
// outline is taken into it (a title file is not); the template then dragged
// from the grid onto the system collection moves into that collection's
// folder in the user's templates.
TEST_F(TemplateBrowserWindowTest, FilesFromTheFileManagerAndTemplatesFromTheGridDropOnTheOutline)
{
    const std::string drops = scratch + "/drops";
    fs::create_directories(drops);
    for (const char* name : {"Dropped.plxn", "Credit.plxi"})
        std::ofstream(drops + "/" + name) << "<qvml/>";
    TBOutlineView& outline = *browser->collectionTableView;
    // Computed afresh at each use, since a drop can change the outline's rows.
    const auto rowAt = [&](const std::string& title) { return centreOf(outline, outline.rectOfRow(rowTitled(title))); };
    clickRow("My Stuff");
    const std::string stuff = scratch + "/user/Plexa Templates.localized/Compositions.localized/My Stuff";

    TemplateBrowserDrags::IncomingDrag titles;
    titles.mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(drops + "/Credit.plxi"))});
    titles.enter(widget, rowAt("My Stuff"));
    // The file's kind decides while it hovers, so the refusal comes before any drop and nothing is
    // copied.
    EXPECT_FALSE(titles.move(widget, rowAt("My Stuff"))) << "a title file does not go into compositions";
    // Ends the first drag, so that the next one enters an outline with no drag over it.
    titles.leave(widget);
    settle();

    TemplateBrowserDrags::IncomingDrag files;
    files.mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(drops + "/Dropped.plxn"))});
    ASSERT_TRUE(files.enter(widget, rowAt("My Stuff")));
    ASSERT_TRUE(files.move(widget, rowAt("My Stuff")));
    settle();
    // The row under the pointer is marked while the drag hovers; the picture is taken before the
    // drop removes the mark.
    EXPECT_EQ(outline.dropRow(), rowTitled("My Stuff"));
    shot("template-browser-drop-ring.png");
    EXPECT_TRUE(files.drop(widget, rowAt("My Stuff")));
    settle();
    // The copy gets a folder of its own named after the file: Dropped.plxn becomes My
    // Stuff/Dropped/Dropped.plxn.
    EXPECT_TRUE(fs::exists(stuff + "/Dropped/Dropped.plxn"));
    shot("template-browser-file-drop.png");

    // The new template is in the grid; dragged onto Basics it moves there.
    TMMatrix& grid = browser->templateMatrix();
    const auto& shown = browser->searchFilteredTemplates();
    QPoint from;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i]->title() == "Dropped") {
            const int columns = std::max(grid.numberOfColumns(), 1);
            from = centreOf(grid, grid.cellFrame(int(i) / columns, int(i) % columns));
        }
    ASSERT_FALSE(from.isNull()) << "the dropped template is listed";
    // Unlike the incoming drags above, this one begins in the grid, so both the source and the
    // target side of the browser take part.
    const TemplateBrowserDrags::ToolkitDrag made = TemplateBrowserDrags::dragWithToolkit(widget, from, rowAt("Basics"));
    settle();
    EXPECT_TRUE(made.started) << "the grid's drag ran as the toolkit's drag";
    EXPECT_TRUE(made.entered) << "the system collection takes the user template";
    // Although Basics is a system collection, the template lands in a folder of that name under
    // the user root; the system folder is not written to.
    EXPECT_TRUE(fs::exists(scratch + "/user/Plexa Templates.localized/Compositions.localized/Basics/Dropped/Dropped.plxn"));
    // Within the browser a drag moves the template, so nothing is left in the collection it came
    // from.
    EXPECT_FALSE(fs::exists(stuff + "/Dropped"));
    shot("template-browser-template-drop.png");
}

// A project file dropped from the file manager on the grid of a user
// collection is copied in and shown; a drop whose copy fails (a file that is
// gone) is refused with the copy's error in a sheet, the files after it left.
TEST_F(TemplateBrowserWindowTest, FilesDroppedOnTheGridAreCopiedInAndAFailedCopyIsShown)
{
    const std::string drops = scratch + "/drops";
    fs::create_directories(drops);
    for (const char* name : {"Grid.plxn", "Later.plxn"})
        std::ofstream(drops + "/" + name) << "<qvml/>";
    // Keeps the order of the names, on which the failing drop below depends.
    const auto urls = [&](std::initializer_list<const char*> names) {
        QList<QUrl> list;
        for (const char* name : names)
            list.push_back(QUrl::fromLocalFile(QString::fromStdString(drops + "/" + name)));
        return list;
    };
    clickRow("My Stuff");
    const std::string stuff = scratch + "/user/Plexa Templates.localized/Compositions.localized/My Stuff";
    TMScrollView& scroll = *browser->templateScrollView;
    // Below the grid's one row of cells, inside its scroll view.
    const ui::Rect inside = scroll.convertRectToWindow(scroll.bounds());
    const QPoint at(static_cast<int>(inside.minX() + 40), static_cast<int>(inside.maxY() - 10));

    TemplateBrowserDrags::IncomingDrag good;
    good.mime.setUrls(urls({"Grid.plxn"}));
    ASSERT_TRUE(good.enter(widget, at));
    ASSERT_TRUE(good.move(widget, at));
    EXPECT_TRUE(good.drop(widget, at));
    settle();
    // The grid wraps a file in a folder of its name, just as the outline does.
    EXPECT_TRUE(fs::exists(stuff + "/Grid/Grid.plxn"));
    bool listed = false;
    for (const auto& document : browser->searchFilteredTemplates())
        listed = listed || document->title() == "Grid";
    EXPECT_TRUE(listed) << "the grid shows the copy";
    // Makes sure that the one alert counted further down comes from the failing drop.
    EXPECT_TRUE(answers.alerts().empty());
    shot("template-browser-grid-drop.png");

    TemplateBrowserDrags::IncomingDrag failing;
    // Gone.plxn was never written and stands first, so its copy fails before Later.plxn, which
    // does exist, has its turn.
    failing.mime.setUrls(urls({"Gone.plxn", "Later.plxn"}));
    ASSERT_TRUE(failing.enter(widget, at));
    ASSERT_TRUE(failing.move(widget, at)) << "offered: the files are of the collection's kind";
    EXPECT_FALSE(failing.drop(widget, at)) << "refused";
    settle();
    ASSERT_EQ(answers.alerts().size(), 1u);
    // The alert carries the copy's own error, which begins with the path that failed.
    EXPECT_EQ(answers.alerts()[0].message, drops + "/Gone.plxn: not a template file");
    ASSERT_EQ(answers.sheetWindows().size(), 1u);
    EXPECT_EQ(answers.sheetWindows()[0], browser->window()) << "a sheet on the browser";
    EXPECT_FALSE(fs::exists(stuff + "/Later")) << "left after the failure";
}

TEST_F(TemplateBrowserWindowTest, AFixtureTemplatesPreviewMovieLoopsInTheFactsPane)
{
    // Intro's preview movie beside its project: samples/media/count24.mov,
    // 48 frames at 24 a second, each frame's count drawn large.
    fs::copy_file(PLEXA_UI_TEST_DATA_DIR "/../../../samples/media/count24.mov",
                  scratch + "/system/Templates.localized/Compositions.localized/Basics.localized/Intro/Intro.mov");
    // The movie is already in place when Intro is selected, so the facts pane finds it on filling
    // itself.
    clickRow("Basics");
    clickCell("Intro");
    auto* player = dynamic_cast<QVMovieViewToo*>(browser->movieView.get());
    ASSERT_NE(player, nullptr);
    // A clip that failed to load is null; the player's last error then says why.
    ASSERT_NE(player->clip(), nullptr) << player->lastError();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->loops());
    // 48 frames / 24 a second = 2 seconds.
    EXPECT_NEAR(CMTimeGetSeconds(player->duration()), 2.0, 1e-9);

    // The player's picture as the window shows it.
    auto picture = [&] {
        const ui::Image window = ui::qt::grabWindow(*browser->window());
        const ui::Rect r = player->convertRectToWindow(player->bounds());
        std::vector<std::uint32_t> pixels;
        // Samples every third pixel in both directions, which is enough to tell two frames apart.
        // The inset of 2 keeps the view's edges out of the comparison.
        for (int y = static_cast<int>(r.minY()) + 2; y < static_cast<int>(r.maxY()) - 2; y += 3)
            for (int x = static_cast<int>(r.minX()) + 2; x < static_cast<int>(r.maxX()) - 2; x += 3)
                pixels.push_back(window.pixel(x, y));
        return pixels;
    };
    const auto first = picture();
    // Three seconds on the loop's clock in steps of a twentieth: the time
    // runs up to the movie's end, starts again from the beginning and the
    // picture changes with it.
    double latest = CMTimeGetSeconds(player->currentTime());
    int wraps = 0;
    bool changed = false;
    // 60 steps of 0.05 seconds make the 3 seconds; the movie advances only with this clock,
    // however long the drawing takes.
    for (int step = 0; step < 60; ++step) {
        loop.advance(0.05);
        settle();
        const double now = CMTimeGetSeconds(player->currentTime());
        // Counts a wrap when the time falls back by more than half a second: 1.95 to 0.0 counts,
        // as 0.5 < 1.95, while the ordinary step from 0.95 to 1.0 does not, as 1.5 is not below
        // 0.95.
        wraps += now + 0.5 < latest ? 1 : 0;
        latest = now;
        // By step 10 the clock has advanced 11 x 0.05 = 0.55 seconds, well before the first wrap,
        // so the picture cannot be back at the frame it started with.
        if (step == 10)
            changed = picture() != first;
        EXPECT_LE(now, 2.0);
    }
    EXPECT_EQ(wraps, 1) << "one loop back to the start in three seconds of a two-second movie";
    EXPECT_TRUE(changed) << "the picture follows the movie";
    EXPECT_TRUE(player->isPlaying());
    shot("template-browser-preview-loop.png");
}

/// The browser over the fixture with the templates the program ships in the
/// bundle's root, with their themes file, as the build and the installation
/// put them, before the manager reads the themes.
class BuiltInThemesBrowserWindowTest : public TemplateBrowserWindowTest {
protected:
    // Swaps the bundle's root before the manager is constructed, so unlike the test that swaps it
    // later this one needs no rescan.
    void prepareTemplates() override
    {
        const std::string bundleRoot = scratch + "/bundle/Resources/Templates.localized";
        fs::remove_all(bundleRoot);
        fs::copy(std::string(PLEXA_UI_TEST_DATA_DIR "/../../../apps/plexa/Resources/Templates.localized"),
                 bundleRoot, fs::copy_options::recursive);
    }
    /// The menu the toolkit shows for a click on the theme pop-up.
    QMenu* openThemeMenu()
    {
        click(*browser->_themePopUpButton);
        // The click may return before the toolkit has the menu on the screen. It is polled for up
        // to 2000 x 5 ms = 10 seconds, and null tells the caller that it did not come.
        for (int i = 0; i < 2000; ++i) {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && menu->isVisible())
                return menu;
            QTest::qWait(5);
        }
        return nullptr;
    }
    static std::vector<std::string> titles(QMenu& menu)
    {
        std::vector<std::string> out;
        // A separator is kept as an empty string, so the expected list also checks where the
        // groups divide.
        for (QAction* action : menu.actions())
            out.push_back(action->isSeparator() ? std::string() : action->text().remove('&').toStdString());
        return out;
    }
    /// Picks the item with the mouse, as a user does.
    void choose(QMenu& menu, const std::string& title)
    {
        for (QAction* action : menu.actions())
            if (action->text().remove('&').toStdString() == title) {
                // The geometry is in the menu's coordinates, which is why the mouse events go to
                // the menu and not to the browser's widget.
                const QPoint middle = menu.actionGeometry(action).center();
                QTest::mouseMove(&menu, middle);
                // The click waits until the menu has made the item under the pointer its active
                // one, for at most 10 seconds.
                for (int k = 0; k < 2000 && menu.activeAction() != action; ++k)
                    QTest::qWait(5);
                QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, middle);
                settle();
                return;
            }
        ADD_FAILURE() << "no item " << title;
    }
    std::set<std::string> shownTitles() const
    {
        std::set<std::string> shown;
        for (const auto& document : browser->searchFilteredTemplates())
            shown.insert(document->title());
        return shown;
    }
};

TEST_F(BuiltInThemesBrowserWindowTest, TheThemePopUpOffersTheProgramsThemesAndEachNarrowsTheTitles)
{
    // The themes are tried on the titles first; the selection also sets which templates the filter
    // works on.
    clickRow("Titles");
    QMenu* menu = openThemeMenu();
    ASSERT_NE(menu, nullptr) << "the theme pop-up shows no menu";
    // Any Theme, the machine's themes and the program's (both system
    // themes), the user's, then New Theme.
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"Any Theme", "", "News", "Sports", "Clean", "Bold", "Home Movies",
                                                       "", "New Theme..."}));
    choose(*menu, "Bold");
    // The pop-up's face has to show the choice as well as the grid.
    EXPECT_EQ(browser->_themePopUpButton->cell().shownTitle(), "Bold");
    EXPECT_EQ(shownTitles(), (std::set<std::string>{"Headline", "Banner"}));
    shot("template-browser-bold-theme.png");

    // The menu closed with the last choice, so it is opened again and the pointer replaced before
    // each use.
    menu = openThemeMenu();
    ASSERT_NE(menu, nullptr);
    choose(*menu, "Clean");
    EXPECT_EQ(shownTitles(), (std::set<std::string>{"Title", "Lower Third"}));
    clickRow("Transitions");
    // The theme outlives the change of collection: Clean, chosen under Titles, still filters
    // Transitions.
    EXPECT_EQ(shownTitles(), std::set<std::string>{"Dissolve"});

    // A theme's template opens from the grid like any other: the Bold
    // banner as a project with its bar.
    menu = openThemeMenu();
    ASSERT_NE(menu, nullptr);
    // Chosen while Transitions is showing; it stays in force when Titles is clicked next, so
    // Banner is among the cells.
    choose(*menu, "Bold");
    clickRow("Titles");
    clickCell("Banner");
    ASSERT_NE(browser->selectedDocument(), nullptr);
    EXPECT_EQ(browser->selectedDocument()->title(), "Banner");
    EXPECT_EQ(browser->templateResolutionTextField->stringValue(), "1920 x 1080");
    click(*browser->openTemplateButton);
    // Either of the opener's callbacks sets this, and it is null if the document could not be
    // opened.
    ASSERT_NE(opened, nullptr) << "the template opened";
    QVScene* scene = opened->getDocument()->getScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getSettings().width, 1920);
    std::set<std::string> names;
    // Walks the scene's nodes by type and gathers their names. In a set a name counts 0 or 1, so
    // the check below asks whether a Bar exists, not how many.
    for (auto it = scene->begin_t<QVSceneNode>(); it != scene->end_t<QVSceneNode>(); ++it)
        names.insert((*it)->getName().toUTF8());
    // (The text framework is not loaded here: the bar stands for the banner.)
    EXPECT_EQ(names.count("Bar"), 1u) << "the banner's bar";
}

} // namespace templatebrowserwindow_test
