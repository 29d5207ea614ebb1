// The File and Edit menus over a project window of samples/hello (a copy
// of its own) in an offscreen window: Undo and Redo titled after their
// step, Save writing the file in place and clearing the title's
// unsaved-changes mark, Revert reading it again, Close asking about unsaved
// changes (Save, Cancel, Don't Save), the edit items disabled while nothing
// answers them, and the Delete key reaching the Delete item.

#include "support/InstalledApp.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <paneline/QVUIComponents.h>
#include <paramlink/QVFactories.h>
#include <pictora/RSNBRenderQueue.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/UI/QVDocumentWindowResponder.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Transcode/QVShareManager.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/Library/TMTheme.h>
#include <runtime/DocumentController.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/Transcode/QVShareKit.h>
#include <Talvex/UI/QVShareQualityController.h>
#include <Talvex/Document/QVExportSettings.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGModuleLayoutManager.h>
#include <Talvex/UI/QVModuleLayoutManager.h>
#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <extenda/ADNAddonry.h>
#include <extenda/ADNPlugIn.h>
#include <runtime/UserDefaults.h>
#include <ui/Responder.h>

#include <runtime/Interaction.h>
#include <runtime/UndoManager.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace qvdocumentwindowresponder_test {

namespace fs = std::filesystem;

// Shared fixture: it opens a private copy of the sample project in an offscreen window and lets
// the tests drive it through menu commands, key events and direct calls. Work that the application
// posts runs only when a test turns the manual loop, so a test can look at the state both before
// and after delivery. Alerts take their answers from a queue filled beforehand, and the closes
// that the window reports are counted. Several tests tear down the controller, window and document
// themselves, so the destructor has to cope with those already gone.
class DocumentWindowResponderTest : public ::testing::Test {
protected:
    DocumentWindowResponderTest()
    {
        // The loop is installed before anything else is built, so that code run by the steps below
        // finds a main loop to post to.
        rt::MainLoop::install(&loop);
        // The component registry is a shared instance that outlives one fixture, while the fixture
        // is built anew for each test; the size check keeps the core components from being
        // registered a second time.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        plexatest::installApp(app, previousApp);
        rt::Interaction::install(&interaction);
        std::string pattern = (fs::temp_directory_path() / "qvdocwindow-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer it is given, hence the mutable data(), and
        // pattern then holds the real folder name.
        if (mkdtemp(pattern.data()))
            folder = pattern;
        const fs::path sample = fs::path(PLEXA_TEST_DATA_DIR) / "../../samples/hello";
        fs::copy_file(sample / "hello.plxn", fs::path(folder) / "hello.plxn");
        fs::copy_file(sample / "hello.png", fs::path(folder) / "hello.png");
        path = folder + "/hello.plxn";
        objc = std::make_unique<QVObjCDocument>();
        std::string why;
        // A constructor cannot use the ASSERT macros, because they return from the function, so a
        // failed read is reported here and construction goes on.
        EXPECT_TRUE(objc->readFromURL(path, kQVProjectTypeIdentifier, &why)) << why;
        // The URL and type are set by hand after the plain read; the title, Save and Revert tests
        // all work on this path.
        objc->setFileURL(path);
        objc->setFileType(kQVProjectTypeIdentifier);
        application.setMainMenu(QVMakeMainMenu());
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 1280, 800));
        controller = std::make_unique<QVProjectWindowController>(objc.get());
        controller->showInWindow(*window);
        window->makeKeyAndOrderFront();
        // The callback captures the fixture and writes to closes, which is declared last and so
        // destroyed first among the members; the destructor therefore resets the window explicitly
        // before any member goes.
        window->willClose = [this] { ++closes; };
        loop.runUntilIdle();
    }
    ~DocumentWindowResponderTest() override
    {
        // Rendering is waited for first and the loop turned after it, so that whatever the render
        // work posted is delivered while the window and the document still exist.
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        // Tests that close the project themselves leave this pointer null.
        if (controller)
            controller->close();
        // The controller was built on a raw pointer to the document and shown in the window, so it
        // goes first, then the window, then the document.
        controller.reset();
        window.reset();
        objc.reset();
        loop.runUntilIdle();
        application.setMainMenu(nullptr);
        // The interaction and the loop are members about to be destroyed, so the global hooks that
        // point at them are cleared here.
        rt::Interaction::install(nullptr);
        theApp = previousApp;
        rt::MainLoop::install(nullptr);
        // The error_code overload keeps remove_all from throwing out of the destructor when the
        // folder cannot be removed.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    QVScene& scene() { return *objc->getDocument()->getScene(); }
    // Looks the item up in the current main menu at each call and returns a plain pointer that the
    // menu owns.
    ui::MenuItem* item(const std::string& command) { return application.mainMenu()->itemWithCommand(command); }
    /// Validates the item along the chain as the menu does when it opens.
    bool validate(const std::string& command)
    {
        ui::MenuItem* i = item(command);
        EXPECT_NE(i, nullptr) << command;
        if (!i)
            return false;
        // updateMenus refreshes the items before the enabled state is read. Tests that check a
        // title such as "Undo Send to Back" call validate first for the same reason.
        application.updateMenus();
        return i->isEnabled();
    }
    void choose(const std::string& command)
    {
        // ASSERT leaves only this helper when the item is disabled; the calling test continues,
        // with the failure recorded.
        ASSERT_TRUE(validate(command)) << command;
        EXPECT_TRUE(application.sendAction(command, nullptr, item(command))) << command;
        // Turning the loop delivers what the command posted, so callers can check titles, files
        // and the scene straight afterwards.
        loop.runUntilIdle();
    }
    /// An undoable change: the layer "Title" sent to the back.
    void edit()
    {
        QVSceneNode* title = nullptr;
        for (QVSceneNode* node : scene().getRootNodes())
            if (node && node->getRootChannel()->getName() == KWString("Title"))
                title = node;
        ASSERT_NE(title, nullptr);
        // The selection stays on "Title" after the command, and the save test relies on that when
        // it later chooses bringToFront: without selecting again.
        scene().selectObject(title, false, false);
        choose("sendToBack:");
    }
    // Binary mode keeps the bytes as they are on disk, so two reads can be compared exactly. A
    // file that cannot be opened reads as an empty string.
    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    const std::string& title() const { return window->title(); }

    // Declaration order matters here: the application is constructed from the backend and the
    // loop, so both must come before it, and being destroyed in reverse order they also outlast
    // it.
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    // Filled while the application object is installed and put back into theApp by the destructor.
    QVApplication* previousApp = nullptr;
    // Holds the queued answers and records the alerts shown, so tests can check both the choice
    // and the wording.
    rt::ScriptedInteraction interaction;
    std::unique_ptr<QVObjCDocument> objc;
    std::string folder;
    std::string path;
    std::unique_ptr<ui::Window> window;
    std::unique_ptr<QVProjectWindowController> controller;
    // Counts calls of the window's willClose; a cancelled close must leave it at 0.
    int closes = 0;
};

// An opened project's window that stops being main gives up the cache
// locks of its canvas and takes them again when it becomes main again;
// another document's window changing hands does not touch them.
TEST_F(DocumentWindowResponderTest, AProjectWindowHoldsItsCacheLocksWhileItIsMain)
{
    // The same file is opened a second time as a separate document, so that two project windows
    // can take the main state from one another.
    std::string why;
    std::unique_ptr<QVObjCDocument> opened =
        QVObjCDocument::makeWithContentsOfURL(path, kQVProjectTypeIdentifier, &why);
    ASSERT_NE(opened, nullptr) << why;
    auto second = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 1280, 800));
    auto secondController = std::make_unique<QVProjectWindowController>(opened.get());
    secondController->showInWindow(*second);
    second->makeKeyAndOrderFront();
    loop.runUntilIdle();
    QVCanvasModule* canvas = secondController->mainCanvasModule();
    ASSERT_TRUE(canvas && canvas->cacheDisplayManager());
    EXPECT_EQ(opened->windowForSheet(), second.get());
    EXPECT_TRUE(canvas->cacheDisplayManager()->isGrabbingLocks());
    // Bringing the fixture's window forward is what makes the second window resign main; nothing
    // is called on the second project itself.
    window->makeKeyAndOrderFront();
    loop.runUntilIdle();
    EXPECT_FALSE(canvas->cacheDisplayManager()->isGrabbingLocks()) << "the window resigned main";
    second->makeKeyAndOrderFront();
    loop.runUntilIdle();
    EXPECT_TRUE(canvas->cacheDisplayManager()->isGrabbingLocks()) << "the window became main again";
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    // Same order as in the fixture's destructor: controller, then window, then document, after the
    // renders and the loop have gone idle.
    secondController->close();
    secondController.reset();
    second.reset();
    opened.reset();
    loop.runUntilIdle();
}

// In a 360 project a viewer that mirrors the headset refreshes on its
// timer only while its project window is main: the window resigning main
// stops the timer, becoming main again starts it.
TEST_F(DocumentWindowResponderTest, AThreeSixtyProjectsWindowRunsItsHeadsetMirrorOnlyWhileMain)
{
    std::string why;
    std::unique_ptr<QVObjCDocument> opened =
        QVObjCDocument::makeWithContentsOfURL(path, kQVProjectTypeIdentifier, &why);
    ASSERT_NE(opened, nullptr) << why;
    // The mode is set on the scene before this document's controller is made, so the window comes
    // up with the project already in it.
    opened->getDocument()->getScene()->getSettings().set360ProjectMode(static_cast<QV360ProjectMode>(1));
    auto second = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 1280, 800));
    auto secondController = std::make_unique<QVProjectWindowController>(opened.get());
    secondController->showInWindow(*second);
    second->makeKeyAndOrderFront();
    loop.runUntilIdle();
    QVCanvasModule* canvas = secondController->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    ASSERT_FALSE(canvas->viewers().empty());
    QVGLViewer* viewer = canvas->viewers().front();
    viewer->mirrorHMD();
    // Two separate states are followed: whether the viewer mirrors at all, and whether its refresh
    // timer runs. Losing main may change only the second.
    ASSERT_TRUE(viewer->hmdIsMirroring());
    EXPECT_TRUE(viewer->hmdMirrorTimerRuns());
    window->makeKeyAndOrderFront();
    loop.runUntilIdle();
    EXPECT_FALSE(viewer->hmdMirrorTimerRuns()) << "the window resigned main";
    EXPECT_TRUE(viewer->hmdIsMirroring()) << "still mirroring, only paused";
    second->makeKeyAndOrderFront();
    loop.runUntilIdle();
    EXPECT_TRUE(viewer->hmdMirrorTimerRuns()) << "the window became main again";
    // Losing main only pauses mirroring, so the test ends it explicitly before the window is taken
    // down.
    viewer->disableMirrorHMD();
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    secondController->close();
    secondController.reset();
    second.reset();
    opened.reset();
    loop.runUntilIdle();
}

// Walks one change through its states: clean, edited, undone and redone. The star in the title,
// the edited flag and the Undo, Redo and Revert items have to agree at each stage.
TEST_F(DocumentWindowResponderTest, TheTitleMarksUnsavedChangesAndUndoAndRedoAreTitledAfterTheirStep)
{
    EXPECT_EQ(title(), "hello.plxn") << "a document just read has no unsaved changes";
    EXPECT_FALSE(validate("undo:"));
    // With no step to name, the title falls back to the bare verb.
    EXPECT_EQ(item("undo:")->title(), "Undo");
    EXPECT_FALSE(validate("redo:"));
    EXPECT_EQ(item("redo:")->title(), "Redo");
    EXPECT_FALSE(validate("revertDocumentToSaved:")) << "nothing to revert";
    EXPECT_TRUE(validate("saveDocument:"));
    EXPECT_TRUE(validate("performClose:"));
    // Nothing is selected and the pasteboard holds nothing of ours: the
    // edit items stay disabled.
    for (const char* command : {"cut:", "copy:", "paste:", "delete:"})
        EXPECT_FALSE(validate(command)) << command;

    // One step is now on the undo stack: the title gains its star, Undo takes the name of the
    // step, and Redo stays disabled because nothing has been undone yet.
    edit();
    EXPECT_EQ(title(), "*hello.plxn");
    EXPECT_TRUE(objc->isDocumentEdited());
    ASSERT_TRUE(validate("undo:"));
    EXPECT_EQ(item("undo:")->title(), "Undo Send to Back");
    EXPECT_FALSE(validate("redo:"));
    EXPECT_TRUE(validate("revertDocumentToSaved:"));

    // Undoing the single step brings the document back to its saved state, so the star goes
    // although nothing was written; the step's name moves from Undo to Redo.
    choose("undo:");
    EXPECT_EQ(title(), "hello.plxn") << "undone, the document is as saved";
    EXPECT_FALSE(validate("undo:"));
    ASSERT_TRUE(validate("redo:"));
    EXPECT_EQ(item("redo:")->title(), "Redo Send to Back");
    choose("redo:");
    EXPECT_EQ(title(), "*hello.plxn");
    EXPECT_TRUE(validate("undo:"));
    EXPECT_EQ(item("undo:")->title(), "Undo Send to Back");
}

// Compares the file's text before and after a save, then checks that Revert restores the order
// that was saved and not the order first read from the sample.
TEST_F(DocumentWindowResponderTest, SaveWritesTheFileInPlaceAndRevertReadsItAgain)
{
    // Taken before the edit, so it holds the sample's own layer order for the comparisons below.
    const std::string before = read(path);
    edit();
    ASSERT_EQ(title(), "*hello.plxn");
    choose("saveDocument:");
    EXPECT_EQ(title(), "hello.plxn");
    EXPECT_FALSE(objc->isDocumentEdited());
    const std::string saved = read(path);
    EXPECT_NE(saved, before) << "the file holds the new order";
    // The write replaced the file whole: nothing of it is left beside it.
    for (const auto& entry : fs::directory_iterator(folder)) {
        // rfind with position 0 can match only at the very start of the name, so this tests for a
        // prefix: ".hello.plxn" followed by any suffix is caught, while "hello.plxn" itself is
        // not.
        EXPECT_EQ(entry.path().filename().string().rfind(".hello.plxn", 0), std::string::npos) << entry.path();
    }

    // The saved file holds the layers in the new order: Title behind the
    // others (the media container is written after the layers wherever it
    // stands).
    auto layersOf = [](QVScene& of) {
        std::vector<std::string> names;
        // Footage containers are skipped because their place in the file does not follow their
        // place among the root nodes.
        for (QVSceneNode* node : of.getRootNodes())
            if (node && !dynamic_cast<QVFootageLayer*>(node))
                names.push_back(node->getRootChannel()->getName().toUTF8());
        return names;
    };
    const std::vector<std::string> savedOrder = layersOf(scene());
    // Root nodes are listed from front to back, so a layer sent to the back is the last name.
    EXPECT_EQ(savedOrder.back(), "Title");
    // Positions in the text stand for the stacking order: a layer written later in the file lies
    // further back. A missing layer gives npos, which the two assertions rule out before the
    // positions are compared.
    const std::size_t titleAt = saved.find("<layer name=\"Title\"");
    const std::size_t backgroundAt = saved.find("<layer name=\"Background\"");
    ASSERT_NE(titleAt, std::string::npos);
    ASSERT_NE(backgroundAt, std::string::npos);
    EXPECT_GT(titleAt, backgroundAt);
    // The text read before the edit has the two layers the other way round, which shows that the
    // save moved them.
    EXPECT_LT(before.find("<layer name=\"Title\""), before.find("<layer name=\"Background\""));

    // Another edit, thrown away by Revert once the user agrees.
    choose("bringToFront:");
    ASSERT_EQ(title(), "*hello.plxn");
    // Answers are queued before the command, since the alert takes its answer while the command
    // runs. The second button is Cancel and the first is Revert, in the order checked below.
    interaction.queueAnswer(rt::kAlertSecondButton);
    choose("revertDocumentToSaved:");
    EXPECT_EQ(title(), "*hello.plxn") << "cancelled: nothing reverted";
    interaction.queueAnswer(rt::kAlertFirstButton);
    choose("revertDocumentToSaved:");
    EXPECT_EQ(title(), "hello.plxn");
    // Revert was chosen twice and asked both times, so at least two alerts are on record.
    ASSERT_GE(interaction.alerts().size(), 2u);
    EXPECT_EQ(interaction.alerts().back().buttons, (std::vector<std::string>{"Revert", "Cancel"}));
    // The bringToFront: edit is gone while the saved sendToBack: order remains, so the content
    // came from the file as last saved.
    EXPECT_EQ(layersOf(scene()), savedOrder);
}

// Reading the file again into the open window (Revert) makes the edit tool
// current with no object at once, while the file is read: not only when the
// notifications of the new content are delivered later.
TEST_F(DocumentWindowResponderTest, ReadingTheFileAgainMakesTheEditToolCurrentAtOnce)
{
    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    edit();
    // A tool other than the edit tool has to be current first, otherwise the check after the read
    // would pass without any change.
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVPanTool"), nullptr));
    ASSERT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("QVPanTool"));
    std::string why;
    // The document is called directly rather than through choose, because choose turns the loop
    // and would hide whether the tool changed during the read or only afterwards.
    ASSERT_TRUE(objc->revertToContentsOfURL(path, kQVProjectTypeIdentifier, &why)) << why;
    ASSERT_NE(canvas->getCurrentTool(), nullptr);
    EXPECT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("QVEditTool"));
    // The notifications delivered now must leave the edit tool current as well.
    loop.runUntilIdle();
    EXPECT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("QVEditTool"));
    EXPECT_FALSE(objc->isDocumentEdited());
}

// Closing the last project drops the themes made only for this session
// (keeping the others) and empties the render caches.
TEST_F(DocumentWindowResponderTest, ClosingTheLastProjectDropsTheSessionsThemesAndEmptiesTheCaches)
{
    // Closing has to be that of the last project, so no other document may be registered with the
    // shared controller when the test starts.
    ASSERT_TRUE(rt::DocumentController::shared().documents().empty() ||
                (rt::DocumentController::shared().documents().size() == 1 &&
                 rt::DocumentController::shared().documents().front() == objc.get()));
    // A reference to the shared manager's own list, not a copy, so that the check after closing
    // sees what was removed from it.
    std::vector<std::shared_ptr<TMTheme>>& themes = TMManager::sharedManager().userThemes();
    auto session = std::make_shared<TMTheme>("Session Theme", false);
    session->setIsTemporaryTheme(true);
    auto kept = std::make_shared<TMTheme>("Kept Theme", false);
    themes.push_back(session);
    themes.push_back(kept);
    const KWHash128 key(0x51u, 0x52u, 0x53u, 0x54u);
    // An entry is planted in the cache under a known key; failing to find that key after the close
    // shows that the cache was emptied.
    ASSERT_TRUE(QVCacheManager::Instance()->addHash(KWHash128(1u, 2u, 3u, 4u), key, 1));

    // The whole project is taken down by hand here, since the effects under test come from closing
    // the document and have to be checked before the fixture ends.
    controller->close();
    controller.reset();
    window.reset();
    objc->close();
    objc.reset();
    loop.runUntilIdle();

    const auto holds = [&](const std::shared_ptr<TMTheme>& theme) {
        return std::find(themes.begin(), themes.end(), theme) != themes.end();
    };
    EXPECT_FALSE(holds(session));
    EXPECT_TRUE(holds(kept));
    // The kept theme sits in a list shared beyond this test, so it is taken out again.
    themes.erase(std::remove(themes.begin(), themes.end(), kept), themes.end());
    KWHash128 found;
    EXPECT_FALSE(QVCacheManager::Instance()->getHashForKey(key, &found));
}

// Covers the three answers to the closing question, partly by asking the responder directly and
// partly by closing the window, so that the answer and its effect on the window are both seen.
TEST_F(DocumentWindowResponderTest, CloseAsksAboutUnsavedChangesAndFollowsTheAnswer)
{
    // No changes: the window closes without a question.
    const std::size_t alerts = interaction.alerts().size();
    // Asked directly, the responder only says whether closing may go on; the window stays open for
    // the steps that follow.
    EXPECT_TRUE(controller->documentResponder()->shouldCloseDocument());
    EXPECT_EQ(interaction.alerts().size(), alerts);

    edit();
    // Read after the edit, which changes the document in memory only, so this is still the content
    // last on disk.
    const std::string before = read(path);
    // Cancel: the window stays, nothing is written.
    interaction.queueAnswer(rt::kAlertSecondButton);
    choose("performClose:");
    // The command itself was carried out, but the cancelled question kept willClose from being
    // called.
    EXPECT_EQ(closes, 0);
    ASSERT_EQ(interaction.alerts().size(), alerts + 1);
    const rt::Alert& question = interaction.alerts().back();
    EXPECT_EQ(question.title, "Do you want to save the changes made to the document “hello”?");
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
    // Don't Save: it closes, the file keeps its content.
    interaction.queueAnswer(rt::kAlertThirdButton);
    // Closing through the window returns whether it closed, and willClose raises the count from 0
    // to 1.
    EXPECT_TRUE(window->performClose());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(read(path), before);
    // Save: it writes the file, then lets the window close.
    interaction.queueAnswer(rt::kAlertFirstButton);
    // Don't Save left the document edited, so the question comes up again here. This time the
    // answer writes the file before the responder agrees to the close.
    EXPECT_TRUE(controller->documentResponder()->shouldCloseDocument());
    EXPECT_NE(read(path), before);
    EXPECT_FALSE(objc->isDocumentEdited());
}

// Sends key events straight to the document's responder and follows the number of root nodes:
// roots at first, roots - 1 after Delete, unchanged after "a", roots - 2 after Backspace, and
// roots again after two undos.
TEST_F(DocumentWindowResponderTest, TheDeleteKeyAndBackspaceReachTheDeleteItemWhenNoViewTakesThem)
{
    // Builds a key press without setting any modifiers; both character fields get the same text
    // because no modifier alters it.
    auto key = [](const std::string& characters) {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = characters;
        e.charactersIgnoringModifiers = characters;
        return e;
    };
    // Searches the scene afresh at each call, so a deleted node is reported as null and no old
    // pointer is used.
    auto rootNamed = [this](const char* name) -> QVSceneNode* {
        for (QVSceneNode* node : scene().getRootNodes())
            if (node && node->getRootChannel()->getName() == KWString(name))
                return node;
        return nullptr;
    };
    const std::size_t roots = scene().getRootNodes().size();
    ASSERT_GE(roots, 2u);
    // The Delete key deletes the selection through the Edit menu's Delete.
    QVSceneNode* title = rootNamed("Title");
    ASSERT_NE(title, nullptr);
    scene().selectObject(title, false, false);
    controller->documentResponder()->keyDown(key(ui::utf8(ui::kDeleteFunctionKey)));
    loop.runUntilIdle();
    EXPECT_EQ(rootNamed("Title"), nullptr);
    EXPECT_EQ(scene().getRootNodes().size(), roots - 1);
    // The item's key equivalent asks for no modifiers, which is why the plain key press matches
    // it.
    EXPECT_EQ(item("delete:")->keyEquivalentModifiers(), 0u);
    // Backspace too; a key no item has goes on along the chain.
    QVSceneNode* other = scene().getRootNodes().back();
    // Something is selected before the unrelated key is sent, so the unchanged count shows that
    // the key was not taken for Delete, not merely that there was nothing to delete.
    scene().selectObject(other, false, false);
    controller->documentResponder()->keyDown(key("a"));
    loop.runUntilIdle();
    EXPECT_EQ(scene().getRootNodes().size(), roots - 1) << "a key no item has deletes nothing";
    controller->documentResponder()->keyDown(key(ui::utf8(ui::kDeleteCharacter)));
    loop.runUntilIdle();
    EXPECT_EQ(scene().getRootNodes().size(), roots - 2);
    // With nothing selected nothing answers delete: and the key does nothing.
    scene().clearSelection();
    const std::size_t left = scene().getRootNodes().size();
    controller->documentResponder()->keyDown(key(ui::utf8(ui::kDeleteFunctionKey)));
    loop.runUntilIdle();
    EXPECT_EQ(scene().getRootNodes().size(), left);
    // Both deletions undo, one step each.
    choose("undo:");
    choose("undo:");
    EXPECT_NE(rootNamed("Title"), nullptr);
    EXPECT_EQ(scene().getRootNodes().size(), roots);
}

// Finds the item by its place in the File menu, then runs its dialog twice, once cancelled and
// once confirmed, and compares the stored quality and the edited flag after each.
TEST_F(DocumentWindowResponderTest, FileShareRenderQualityEditsTheExportSettingsOnOk)
{
    // The item sits in File > Share, after Save as Template and Revert.
    const ui::MenuItem* file = application.mainMenu()->items().front().get();
    ASSERT_TRUE(file->submenu());
    const auto& items = file->submenu()->items();
    std::size_t saveAsTemplate = 0;
    while (saveAsTemplate < items.size() && items[saveAsTemplate]->command() != "saveAsTemplate:")
        ++saveAsTemplate;
    // One check covers two cases: a search that found nothing leaves the index at items.size(),
    // and a match too near the end would have no two items after it to read.
    ASSERT_LT(saveAsTemplate + 2, items.size());
    EXPECT_EQ(items[saveAsTemplate + 1]->command(), "revertDocumentToSaved:");
    const ui::MenuItem* share = items[saveAsTemplate + 2].get();
    ASSERT_TRUE(share->submenu());
    EXPECT_EQ(share->submenu()->items().front()->command(), "showShareRenderQuality:");

    QVExportSettings& settings = scene().getExportSettingsRef();
    // Written straight into the settings, without a command, so the document still counts as
    // unedited when the cancelled dialog is checked.
    settings.setRenderQuality(2);
    QVDocumentWindowResponder* responder = controller->documentResponder();
    ASSERT_NE(responder, nullptr);
    // Cancel: nothing stored, nothing edited.
    loop.post([&] {
        ASSERT_NE(responder->shareQualityDialog(), nullptr);
        // A quality other than the stored 2 is picked before cancelling; finding 2 afterwards
        // shows that the choice was thrown away.
        responder->shareQualityDialog()->setQuality(6);
        responder->shareQualityDialog()->_cancelButton->performClick();
    });
    choose("showShareRenderQuality:");
    EXPECT_EQ(settings.getStoredRenderQuality(), 2);
    EXPECT_FALSE(objc->isDocumentEdited());
    // OK with best: stored, and the document has an unsaved change.
    loop.post([&] {
        ASSERT_NE(responder->shareQualityDialog(), nullptr);
        responder->shareQualityDialog()->setQuality(6);
        responder->shareQualityDialog()->_okButton->performClick();
    });
    choose("showShareRenderQuality:");
    // The responder lets go of the dialog once it has ended, so the pointer may be used only
    // inside the posted block.
    EXPECT_EQ(responder->shareQualityDialog(), nullptr);
    EXPECT_EQ(settings.getStoredRenderQuality(), 6);
    // Confirming quality 6 also leaves antialiasing of 3D intersections on, next to the stored
    // number.
    EXPECT_TRUE(settings.getUse3DIntersectionAntialiasing());
    EXPECT_TRUE(objc->isDocumentEdited());
}

/// A destination's panel that answers Cancel at once.
struct CancellingSharePanel : QVSharePanel {
    void beginSheetModalForWindow(const void*, std::function<void(int)> done) override
    {
        // Calling an empty std::function throws, so a caller that passes no completion is allowed
        // for. The answer is given before this call returns, without waiting for the loop.
        if (done)
            done(0);
    }
    // Nothing is exported from a cancelled panel, so an empty batch will do.
    QVShareBatch batch() const override { return {}; }
};

// Every share destination's action of the key responder reaches the share
// manager, which shows that destination's panel; handing the project to the
// compression application is a command of its own.
TEST_F(DocumentWindowResponderTest, EachShareActionShowsItsDestinationsPanel)
{
    QVDocumentKeyResponder* responder = controller->keyResponder();
    ASSERT_NE(responder, nullptr);
    std::vector<QVSharePanelKind> shown;
    // The factory belongs to the share manager as a whole and captures a local list by reference,
    // so it is cleared at the end of the test.
    QVShareManager::setPanelFactory([&shown](QVSharePanelKind kind, const QVShareSource&, std::string*) {
        shown.push_back(kind);
        return std::make_unique<CancellingSharePanel>();
    });
    using K = QVSharePanelKind;
    // Pairs each command name with the panel kind it must ask for; the loop below expects exactly
    // one request per command.
    const std::pair<const char*, K> cases[] = {
        {"exportMovie:", K::movie},
        {"exportCurrentFrame:", K::stillFrame},
        {"exportTunevault:", K::tunevault},
        {"burnDVD:", K::dvd},
        {"burnBluray:", K::bluray},
        {"sendEmail:", K::email},
        {"publishYouTube:", K::youTube},
        {"publishVimeo:", K::vimeo},
        {"exportImageSequence:", K::imageSequence},
        {"exportAudio:", K::audio},
        {"exportHTTPLiveStreaming:", K::httpLiveStreaming},
        {"exportMediaBrowser:", K::mediaBrowser},
    };
    for (const auto& [action, kind] : cases) {
        // Emptied on each pass, so that a size of 1 means this command alone asked for a panel.
        shown.clear();
        EXPECT_TRUE(responder->respondsToCommand(action)) << action;
        EXPECT_TRUE(responder->perform(action, nullptr)) << action;
        loop.runUntilIdle();
        ASSERT_EQ(shown.size(), 1u) << action;
        EXPECT_EQ(shown[0], kind) << action;
        // A modal export still marked as running would disable most share items from here on, so
        // cancelling has to end it as well.
        EXPECT_FALSE(QVDocument::isModalExportRunning()) << action << ": the cancelled share ended its export";
    }
    // These have no row in the table above; here it is only checked that the responder answers
    // them.
    for (const char* action : {"exportSelectionMovie:", "exportUsingEncodraSettings:", "openInEncodra:"})
        EXPECT_TRUE(responder->respondsToCommand(action)) << action;
    EXPECT_TRUE(QVDocumentKeyResponder::hasValidationRule("exportMediaBrowser:"));
    QVShareManager::setPanelFactory({});
}

// The panel factory and the hand-off callback both note whether the canvas is playing at the
// moment they are called, which shows the order of events and not just the state at the end.
TEST_F(DocumentWindowResponderTest, PlaybackStopsBeforeAShareSheetButNotForTheEncodingApplication)
{
    QVDocumentKeyResponder* responder = controller->keyResponder();
    ASSERT_NE(responder, nullptr);
    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    std::vector<bool> playingAtPanel;
    QVShareManager::setPanelFactory([&](QVSharePanelKind, const QVShareSource&, std::string*) {
        playingAtPanel.push_back(canvas->isPlaying());
        return std::make_unique<CancellingSharePanel>();
    });
    for (const char* action : {"exportMovie:", "exportSelectionMovie:", "exportUsingEncodraSettings:"}) {
        // Exporting the selection needs one selected element, so the first one in the scene is
        // selected and the search stops there.
        if (std::string(action) == "exportSelectionMovie:")
            for (auto it = scene().begin(); it != scene().end(); ++it)
                if (dynamic_cast<QVElement*>(*it)) {
                    scene().selectObject(*it, false, false);
                    break;
                }
        playingAtPanel.clear();
        // The share of the previous pass stopped playback, so it is started again for each
        // command.
        canvas->play(nullptr);
        ASSERT_TRUE(canvas->isPlaying()) << action;
        EXPECT_TRUE(responder->perform(action, nullptr)) << action;
        loop.runUntilIdle();
        ASSERT_EQ(playingAtPanel.size(), 1u) << action << " shows its panel";
        // Checked from the value noted inside the factory: looking at the canvas only afterwards
        // could not tell a stop before the sheet from one after it.
        EXPECT_FALSE(playingAtPanel[0]) << action << ": playback stopped before the sheet";
        EXPECT_FALSE(canvas->isPlaying()) << action;
    }
    QVShareManager::setPanelFactory({});

    // The encoding application gets the project while playback goes on.
    int handedOver = 0;
    bool playingAtHandOff = false;
    // Stands in for the receiving application: it counts the call, notes the playback state and
    // reports success.
    QVShareWorkspace::sharedWorkspace().setHandoff([&](const QVShareBatch&) {
        ++handedOver;
        playingAtHandOff = canvas->isPlaying();
        return true;
    });
    canvas->play(nullptr);
    ASSERT_TRUE(canvas->isPlaying());
    EXPECT_TRUE(responder->perform("openInEncodra:", nullptr));
    loop.runUntilIdle();
    // The callback refers to local variables and is held by a shared object, so it is removed as
    // soon as the command is done.
    QVShareWorkspace::sharedWorkspace().setHandoff({});
    EXPECT_EQ(handedOver, 1) << "openInEncodra: hands the project over";
    EXPECT_TRUE(playingAtHandOff);
    EXPECT_TRUE(canvas->isPlaying()) << "and playback keeps running";
    // Nothing else in this half stops the canvas, so playback is ended before the fixture takes
    // the window down.
    canvas->stopPause();
}

// Runs a table of conditions through the responder's validation. With the kit missing, all six
// items are off. With it loaded, exporting the selection needs exactly one selected element, and a
// running modal export leaves only openInEncodra: on.
TEST_F(DocumentWindowResponderTest, TheShareItemsFollowTheKitTheModalExportAndTheSelection)
{
    QVDocumentKeyResponder* responder = controller->keyResponder();
    ASSERT_NE(responder, nullptr);
    // Elements are gathered by walking the whole scene, not just its root nodes, and two are
    // needed for the case with more than one selected.
    std::vector<QVSceneNode*> elements;
    for (auto it = scene().begin(); it != scene().end(); ++it)
        if (dynamic_cast<QVElement*>(*it))
            elements.push_back(*it);
    ASSERT_GE(elements.size(), 2u) << "the sample holds two elements";
    QVDocument* document = objc->getDocument();
    const char* const actions[] = {"exportMovie:", "exportSelectionMovie:", "openInEncodra:", "burnDVD:",
                                   "exportUsingEncodraSettings:", "exportMediaBrowser:"};
    // Enabled per action, in the order above.
    struct Case {
        bool kit, modal;
        std::size_t selected;
        // Position i here belongs to actions[i], so the two lists must keep the same order and
        // length.
        std::array<bool, 6> enabled;
    } cases[] = {
        {false, false, 1, {false, false, false, false, false, false}},
        {false, true, 1, {false, false, false, false, false, false}},
        {true, false, 0, {true, false, true, true, true, true}},
        {true, false, 1, {true, true, true, true, true, true}},
        {true, false, 2, {true, false, true, true, true, true}},
        {true, true, 1, {false, false, true, false, false, false}},
    };
    for (const Case& c : cases) {
        QVShareManager::setEncodraKitLoadedOverride(c.kit);
        scene().clearSelection();
        for (std::size_t i = 0; i < c.selected; ++i)
            scene().selectObject(elements[i], i > 0, false);
        if (c.modal)
            document->modalExportBegin();
        // The running state is asked of the class, not of this document, so a begin without its
        // matching end would spill over into the next case and into other tests.
        ASSERT_EQ(QVDocument::isModalExportRunning(), c.modal);
        for (std::size_t a = 0; a < std::size(actions); ++a)
            EXPECT_EQ(responder->validateUserInterfaceItem(actions[a], nullptr), c.enabled[a])
                << actions[a] << " with the kit " << (c.kit ? "loaded" : "missing") << ", "
                << (c.modal ? "a modal export running" : "no modal export") << ", " << c.selected << " selected";
        if (c.modal)
            document->modalExportEnd();
    }
    // Setting nullopt removes the override, so later tests see the real state of the kit again.
    QVShareManager::setEncodraKitLoadedOverride(std::nullopt);
    scene().clearSelection();
}

// The window document sees its canvas play and stops it.
TEST_F(DocumentWindowResponderTest, TheProjectSeesItsCanvasPlayAndStopsIt)
{
    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    // Playback is started on the canvas and seen through the document, then stopped through the
    // document and seen on the canvas, so the link is checked both ways.
    EXPECT_FALSE(objc->isPlayBack());
    canvas->play(nullptr);
    ASSERT_TRUE(canvas->isPlaying());
    EXPECT_TRUE(objc->isPlayBack());
    objc->stopPlayBack();
    EXPECT_FALSE(canvas->isPlaying());
    EXPECT_FALSE(objc->isPlayBack());
}

// A project's windows come up in the layout they were last left in; the
// layout in use as the project closes is kept for the next one.
TEST_F(DocumentWindowResponderTest, AProjectComesUpInTheLayoutLastLeftInAndClosingKeepsTheOneInUse)
{
    rt::UserDefaults& defaults = rt::UserDefaults::standard();
    const char* key = WGModuleLayoutManager::kSavedStateLayoutKey;
    WGModuleLayoutManager& layouts = WGModuleLayoutManager::sharedInstance();
    const WGModuleLayout before = layouts.currentModuleLayout();
    // Starting from Classic is a precondition: otherwise coming up in Cinema would not show that
    // the stored name was used.
    ASSERT_EQ(before.displayName, "Classic");
    // Stored before the window controllers are made, since that is the step that reads it.
    defaults.setString(key, "Cinema");
    objc->makeWindowControllers();
    EXPECT_TRUE(qv_IsCinemaLayout());
    EXPECT_EQ(layouts.currentModuleLayout().displayName, "Cinema");

    // The layout is switched back while the default still says Cinema, so finding Classic there
    // after the close shows that closing wrote it.
    ASSERT_TRUE(layouts.applyModuleLayout(WGModuleLayoutManager::classicLayout()));
    controller->close();
    controller.reset();
    window.reset();
    objc->close();
    EXPECT_EQ(defaults.stringForKey(key), std::optional<std::string>("Classic"));
    objc.reset();
    // Both the user defaults and the layout manager are shared, so the key is removed and the
    // first layout applied again.
    defaults.removeObject(key);
    layouts.applyModuleLayout(before);
}

// The key responder goes right behind the window, the window document's
// responder behind it, and whatever followed the window follows them;
// showing the window again makes no loop, and closing gives the window its
// follower back.
TEST_F(DocumentWindowResponderTest, TheKeyResponderGoesBehindTheWindowAndWhatFollowedItStaysInTheChain)
{
    // The fixture has already shown the project in this window, so it is closed first and the
    // chain is built up again from a window with a follower of its own.
    controller->close();
    ui::Responder follower;
    int performed = 0;
    follower.addCommand("followerOnlyCommand:", [&performed](void*) { ++performed; });
    window->setNextResponder(&follower);
    // The second pass shows the project in a window that already has the responders behind it.
    // Adding them blindly again would make the chain point back into itself, so the end at
    // follower is checked each time.
    for (int shown = 0; shown < 2; ++shown) {
        SCOPED_TRACE(shown == 0 ? "first showing" : "shown again");
        controller->showInWindow(*window);
        EXPECT_EQ(window->nextResponder(), controller->keyResponder());
        EXPECT_EQ(controller->keyResponder()->nextResponder(), controller->documentResponder());
        EXPECT_EQ(controller->documentResponder()->nextResponder(), &follower);
        EXPECT_EQ(follower.nextResponder(), nullptr);
    }
    // The command is known only to the follower, so it has to travel from the window through both
    // project responders to be performed.
    EXPECT_TRUE(window->tryToPerform("followerOnlyCommand:", nullptr));
    EXPECT_EQ(performed, 1);
    // Asking the window and asking the key responder must lead to the same target, and the next
    // check makes sure that they do not agree merely by both being null.
    EXPECT_EQ(window->targetForCommand("sendToBack:"), controller->keyResponder()->targetForCommand("sendToBack:"));
    EXPECT_NE(window->targetForCommand("sendToBack:"), nullptr);

    controller->close();
    EXPECT_EQ(window->nextResponder(), &follower);
    EXPECT_EQ(controller->documentResponder()->nextResponder(), nullptr);
    // The follower is a local object and the window outlives it, so the link is cut before the
    // test ends; this also sets up the case with nothing behind the window.
    window->setNextResponder(nullptr);
    controller->showInWindow(*window);
    EXPECT_EQ(controller->documentResponder()->nextResponder(), nullptr) << "nothing followed the window";
}

// A project records whether the application is active as it is made: made
// while another program has the focus, its first activation is one.
TEST_F(DocumentWindowResponderTest, ANewProjectRecordsWhetherTheApplicationIsActive)
{
    // Both starting states are tried, and each is flipped after the project is made, which tells a
    // value taken at creation from one that also follows later changes.
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "active" : "in the background");
        application.setActive(active);
        std::unique_ptr<QVObjCDocument> made = QVObjCDocument::makeNew();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->isAppActive(), active);
        application.setActive(!active);
        EXPECT_EQ(made->isAppActive(), !active) << "and follows the application's changes";
        made.reset();
        loop.runUntilIdle();
    }
    // Leaves the application inactive whichever case ran last.
    application.setActive(false);
}

// The plug-ins a project found blocked are forgotten when a file is read
// into it and when it closes.
TEST_F(DocumentWindowResponderTest, ReadingAndClosingForgetThePlugInsTheProjectFoundBlocked)
{
    ADNAddonry& addonry = ADNAddonry::sharedAddonry();
    ADNPlugIn blocked;
    blocked.uuid = "6C1D7E2A-3B4F-4A5C-9D8E-7F6A5B4C3D2E";
    blocked.className = "BlockedFilter";
    blocked.displayName = "Blocked Filter";
    blocked.version = "1";
    // Added to the shared plug-in registry directly, so the test needs no project that really
    // contains a blocked plug-in.
    addonry.addDocumentBlockedPlugin(blocked);
    ASSERT_EQ(addonry.blockedDocumentPlugins().size(), 1u);
    std::string why;
    ASSERT_TRUE(objc->revertToContentsOfURL(path, kQVProjectTypeIdentifier, &why)) << why;
    EXPECT_TRUE(addonry.blockedDocumentPlugins().empty());

    // The read above emptied the list, so the entry is put in again to give the close something to
    // forget.
    addonry.addDocumentBlockedPlugin(blocked);
    ASSERT_EQ(addonry.blockedDocumentPlugins().size(), 1u);
    controller->close();
    controller.reset();
    window.reset();
    objc->close();
    EXPECT_TRUE(addonry.blockedDocumentPlugins().empty());
    objc.reset();
    addonry.removeAllBlockedDocumentPlugins();
}

// A project that closes releases its plug-in instances before its objects
// go; another project's are kept.
TEST_F(DocumentWindowResponderTest, ClosingAProjectReleasesItsPlugInInstancesOnly)
{
    // The registry is shared, so it is emptied first and then filled from the test plug-in folder
    // alone.
    ADNAddonry::sharedAddonry().reset();
    ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    // The factory is looked up through the table of built-in rows by name, because its class ID is
    // what the registry needs to find it.
    QVFxFilter_Factory* factory = nullptr;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVFxFilter_Factory")
            factory = dynamic_cast<QVFxFilter_Factory*>(QVFactories::getInstance().findFactory(row.classID));
    ASSERT_NE(factory, nullptr);
    const auto makeFilter = [&] {
        return dynamic_cast<QVFxFilter*>(
            factory->createEffect(KWString("3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10"), 0, 0, false));
    };
    // Returns the first root node that is a group, since the effect has to be added to a layer;
    // null if the scene has none.
    const auto firstGroup = [](QVScene& in) -> QVGroup* {
        for (QVSceneNode* node : in.getRootNodes())
            if (auto* group = dynamic_cast<QVGroup*>(node))
                return group;
        return nullptr;
    };
    QVGroup* layer = firstGroup(scene());
    ASSERT_NE(layer, nullptr);
    QVFxFilter* filter = makeFilter();
    ASSERT_NE(filter, nullptr);
    layer->addEffect(filter, nullptr);
    // The instance must exist before the close, or its absence afterwards would prove nothing.
    ASSERT_NE(filter->getPlugInObject(), nullptr);

    std::string why;
    // The same file opened again gives a second scene with its own filter, which must come through
    // the first project's close untouched.
    std::unique_ptr<QVObjCDocument> other = QVObjCDocument::makeWithContentsOfURL(path, kQVProjectTypeIdentifier, &why);
    ASSERT_NE(other, nullptr) << why;
    QVGroup* otherLayer = firstGroup(*other->getDocument()->getScene());
    ASSERT_NE(otherLayer, nullptr);
    QVFxFilter* kept = makeFilter();
    ASSERT_NE(kept, nullptr);
    otherLayer->addEffect(kept, nullptr);
    ASSERT_NE(kept->getPlugInObject(), nullptr);

    controller->close();
    controller.reset();
    window.reset();
    objc->close();
    // The filter is looked at after the document has closed but before it is destroyed: the
    // plug-in instance is already released while the effect object still exists. Once objc is
    // reset, the pointer must not be used.
    EXPECT_EQ(filter->getPlugInObject(), nullptr);
    EXPECT_NE(kept->getPlugInObject(), nullptr);
    // Both projects go before the registry is emptied, so no filter is left holding an instance of
    // a plug-in that the registry has dropped.
    objc.reset();
    other.reset();
    loop.runUntilIdle();
    ADNAddonry::sharedAddonry().reset();
}

} // namespace qvdocumentwindowresponder_test
