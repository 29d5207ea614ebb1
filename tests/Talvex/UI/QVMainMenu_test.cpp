// The application's main menu over a project window of samples/hello in an
// offscreen window: the View menu's items show the active viewer's overlay
// switches, choosing one (or its key) switches the overlay in the viewer
// and its state, the 3-D items wait for 3-D objects, and the switches are
// saved with the project.

#include "support/InstalledApp.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVHMDRender.h>
#include <Talvex/UI/QVApplicationCommands.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVFootageListModule.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVRulersOverlay.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <runtime/UndoManager.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHMDRender.h>

#include <paneline/QVUIComponents.h>
#include <paramlink/QVFactories.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include <unistd.h>

namespace qvmainmenu_test {

class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        plexatest::installApp(app, previousApp);
        application.setMainMenu(QVMakeMainMenu());
    }
    void TearDown() override
    {
        closeWindow();
        theApp = previousApp;
        rt::MainLoop::install(nullptr);
    }
    /// samples/hello, or a new project with an empty path.
    void openWindow(const std::string& sample)
    {
        document = std::make_unique<QVObjCDocument>();
        if (!sample.empty()) {
            std::string why;
            ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/").append(sample),
                                              kQVProjectTypeIdentifier, &why))
                << why;
        }
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 1280, 800));
        controller = std::make_unique<QVProjectWindowController>(document.get());
        controller->showInWindow(*window);
        window->makeKeyAndOrderFront();
        loop.runUntilIdle();
        viewer = controller->mainCanvasModule()->activeView();
        ASSERT_NE(viewer, nullptr);
        state = viewer->getViewerState();
        ASSERT_NE(state, nullptr);
    }
    void closeWindow()
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        if (controller)
            controller->close();
        controller.reset();
        window.reset();
        document.reset();
        loop.runUntilIdle();
    }
    ui::Menu& viewMenu() const
    {
        ui::Menu* main = application.mainMenu();
        EXPECT_NE(main, nullptr);
        // The bar shows File, Edit, View, Mark, Object, Format, Window, the
        // library's Favorites and Help, in that order.
        EXPECT_EQ(main->items().size(), 9u);
        EXPECT_EQ(main->items().at(0)->title(), "File");
        EXPECT_EQ(main->items().at(1)->title(), "Edit");
        EXPECT_EQ(main->items().at(2)->title(), "View");
        EXPECT_EQ(main->items().at(3)->title(), "Mark");
        EXPECT_EQ(main->items().at(4)->title(), "Object");
        EXPECT_EQ(main->items().at(5)->title(), "Format");
        EXPECT_EQ(main->items().at(6)->title(), "Window");
        EXPECT_EQ(main->items().at(7)->title(), "Favorites");
        EXPECT_EQ(main->items().at(7)->tag(), QVLibraryModule::kFavoritesMenuTag);
        EXPECT_EQ(main->items().at(8)->title(), "Help");
        return *main->items().at(2)->submenu();
    }
    ui::MenuItem* item(const std::string& title) const
    {
        for (const auto& i : viewMenu().items())
            if (i->title() == title)
                return i.get();
        ADD_FAILURE() << "no item \"" << title << "\"";
        return nullptr;
    }
    bool bit(int n) const { return (state->getOverlayOptions() >> n) & 1u; }
    bool choose(ui::MenuItem* i) { return application.sendAction(i->command(), i->target(), i); }

    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    std::unique_ptr<QVObjCDocument> document;
    std::unique_ptr<ui::Window> window;
    std::unique_ptr<QVProjectWindowController> controller;
    QVGLViewer* viewer = nullptr;
    QVViewerState* state = nullptr;
};

TEST_F(MainMenuTest, TheViewMenusOverlayItemsShowAndSwitchTheActiveViewersOverlays)
{
    openWindow("hello/hello.plxn");
    struct Case {
        const char* title;
        int bit;
        const char* overlay;
    };
    const Case cases[] = {
        {"Show Rulers", 4, "QVRulersOverlay"},        {"Show Guides", 2, "QVGuidesOverlay"},
        {"Show Dynamic Guides", 3, "QVSmartGuidesOverlay"}, {"Show Grid", 1, "QVGridOverlay"},
        {"Show Safe Zones", 5, "QVSafeZonesOverlay"}, {"Show Film Zone", 6, "QVFilmZonesOverlay"},
    };
    // samples/hello keeps rulers, guides, dynamic guides and safe zones on.
    EXPECT_TRUE(bit(4) && bit(5) && bit(2));
    EXPECT_FALSE(bit(1) || bit(6));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ui::MenuItem* i = item(c.title);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->tag(), c.bit);
        const KWUUID id = QVGLViewerOSC::overlayComponentIDOf(c.overlay);
        for (int round = 0; round < 2; ++round) {
            const bool on = bit(c.bit);
            application.updateMenus();
            EXPECT_TRUE(i->isEnabled());
            EXPECT_EQ(i->state(), on ? ui::ControlState::on : ui::ControlState::off);
            EXPECT_EQ(viewer->overlayWithComponentID(id) != nullptr, on);
            ASSERT_TRUE(choose(i));
            EXPECT_EQ(bit(c.bit), !on);
            EXPECT_EQ(viewer->overlayWithComponentID(id) != nullptr, !on);
        }
    }

    // The key of "Show Rulers" does the same, whichever view has the keyboard.
    ui::Event key;
    key.type = ui::EventType::keyDown;
    key.characters = "R";
    key.charactersIgnoringModifiers = "r";
    key.modifierFlags = ui::kCommandKeyMask | ui::kShiftKeyMask;
    window->makeFirstResponder(nullptr);
    window->sendEvent(key);
    loop.runUntilIdle();
    EXPECT_FALSE(bit(4));
    EXPECT_EQ(viewer->rulers(), nullptr);
    window->sendEvent(key);
    loop.runUntilIdle();
    EXPECT_TRUE(bit(4));
    EXPECT_NE(viewer->rulers(), nullptr);

    // Snapping follows the viewer state's switch.
    ui::MenuItem* snapping = item("Snapping");
    ASSERT_NE(snapping, nullptr);
    const bool snaps = state->isSnapping();
    application.updateMenus();
    EXPECT_EQ(snapping->state() == ui::ControlState::on, snaps);
    ASSERT_TRUE(choose(snapping));
    EXPECT_EQ(state->isSnapping(), !snaps);
}

TEST_F(MainMenuTest, TheThreeDItemsWaitForThreeDObjectsAndTheSwitchesAreSavedWithTheProject)
{
    openWindow("");
    QVScene* scene = document->getDocument()->getScene();
    ASSERT_FALSE(scene->has3DObjects(false));
    const char* const threeD[] = {"Show 3D Overlays", "Show Lights and Cameras", "Show Camera Options",
                                  "Show Compass", "Show Inset View"};
    application.updateMenus();
    for (const char* title : threeD)
        EXPECT_FALSE(item(title)->isEnabled()) << title;
    EXPECT_TRUE(item("Show Rulers")->isEnabled());
    scene->addRootNodeBefore(new QVCamera(nullptr, "Camera", 0), nullptr);
    ASSERT_TRUE(scene->has3DObjects(true));
    application.updateMenus();
    for (const char* title : threeD)
        EXPECT_TRUE(item(title)->isEnabled()) << title;

    // Grid on and rulers off through the menu, then saved and read back.
    int index = -1;
    for (int k = 0; k < 4; ++k)
        if (document->getDocument()->getViewerState(k) == state)
            index = k;
    ASSERT_GE(index, 0) << "the active viewer's state is one of the document's";
    if (!bit(1)) {
        ASSERT_TRUE(choose(item("Show Grid")));
    }
    if (bit(4)) {
        ASSERT_TRUE(choose(item("Show Rulers")));
    }
    const std::uint32_t options = state->getOverlayOptions();
    EXPECT_TRUE(bit(1));
    EXPECT_FALSE(bit(4));
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("qvmainmenu-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "menu.plxn").string();
    std::string why;
    ASSERT_TRUE(document->writeToURL(path, kQVProjectTypeIdentifier, &why)) << why;
    QVObjCDocument reread;
    ASSERT_TRUE(reread.readFromURL(path, kQVProjectTypeIdentifier, &why)) << why;
    EXPECT_EQ(reread.getDocument()->getViewerState(index)->getOverlayOptions(), options);
    std::filesystem::remove_all(folder);
}

// The rulers of a single view keep no split-pane margin, whatever number
// the project file gives the single layout (samples/hello keeps 0): the top
// ruler is the view's top 16 rows. The panes of a split layout keep theirs.
TEST_F(MainMenuTest, TheTopRulerOfASingleViewIsTheViewsTopRowsWhateverItsLayoutNumber)
{
    openWindow("hello/hello.plxn");
    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_EQ(canvas->getSubViewLayout(), 0) << "the sample's single layout";
    auto topOfImage = [&] {
        QVGLViewer* active = canvas->activeView();
        auto* rulers = dynamic_cast<QVRulersOverlay*>(active ? active->rulers() : nullptr);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        EXPECT_TRUE(rulers && rulers->imageBoxX1(x1, y1, x2, y2));
        return active->getPixelBounds().height - y2;
    };
    EXPECT_EQ(topOfImage(), 16) << "layout 0";
    canvas->setSubViewLayout(1);
    EXPECT_EQ(topOfImage(), 16) << "layout 1";
    canvas->setSubViewLayout(7);
    EXPECT_EQ(topOfImage(), 20) << "a pane of the quad";
    // The tool acts for the new active view, not for the view the layout
    // took away (drawing it went through that view before).
    ASSERT_NE(canvas->getCurrentTool(), nullptr);
    EXPECT_EQ(canvas->getCurrentTool()->viewDelegate(), static_cast<HKViewDelegate*>(canvas->activeView()));
    loop.runUntilIdle();
    ui::offscreen::renderToImage(*window);
    canvas->setSubViewLayout(1);
}


// A view with the keyboard that takes the delete commands itself (a list,
// a text field).
class DeleteTakingView : public ui::View {
public:
    DeleteTakingView() : ui::View(ui::Rect(0, 0, 10, 10))
    {
        addCommand("delete:", [this](void*) { ++deletes; });
        addCommand("rippleDelete:", [this](void*) { ++rippleDeletes; });
    }
    bool acceptsFirstResponder() const override { return true; }
    int deletes = 0;
    int rippleDeletes = 0;
};

TEST_F(MainMenuTest, TheEditAndObjectItemsMakeCopyAndTakeAwayNodesAndTheDeleteKeyAsksTheFocusedViewFirst)
{
    openWindow("hello/hello.plxn");
    QVScene* scene = document->getDocument()->getScene();
    QVDocumentKeyResponder* responder = controller->keyResponder();
    rt::UndoManager& undo = *document->undoManager();
    window->makeFirstResponder(nullptr);
    auto perform = [&](const char* command) {
        ASSERT_TRUE(responder->perform(command, nullptr)) << command;
        loop.runUntilIdle();
    };
    auto current = [&] { return dynamic_cast<QVSceneNode*>(scene->getCurrentObject()); };
    auto selectOnly = [&](QVSceneNode* node) {
        scene->clearSelection();
        scene->selectObject(node, false, false);
    };

    // The menus hold the items.
    for (const char* command : {"duplicate:", "selectNone:", "createLayer:", "create360Layer:", "createDropZone:"})
        EXPECT_NE(application.mainMenu()->itemWithCommand(command), nullptr) << command;

    // New group, new 360 group, new drop zone: each the new selection, one
    // named step.
    const struct {
        const char* command;
        const char* undoName;
    } makers[] = {{"createLayer:", "New Group"}, {"create360Layer:", "New 360 Group"},
                  {"createDropZone:", "New Drop Zone"}};
    std::vector<std::uint32_t> made;
    for (const auto& maker : makers) {
        SCOPED_TRACE(maker.command);
        const QVSceneNode* before = current();
        const std::size_t steps = undo.undoCount();
        ASSERT_TRUE(responder->validate(maker.command, nullptr));
        perform(maker.command);
        ASSERT_NE(current(), nullptr);
        EXPECT_NE(current(), before);
        EXPECT_EQ(undo.undoCount(), steps + 1);
        EXPECT_EQ(undo.undoActionName(), maker.undoName);
        made.push_back(current()->getInstanceID());
    }

    // Duplicate copies the selection in one step; Deselect All leaves none.
    QVSceneNode* group = scene->getNode(made[0]);
    ASSERT_NE(group, nullptr);
    selectOnly(group);
    std::size_t steps = undo.undoCount();
    ASSERT_TRUE(responder->validate("duplicate:", nullptr));
    perform("duplicate:");
    ASSERT_NE(current(), nullptr);
    EXPECT_NE(current(), group) << "the copy is the selection";
    EXPECT_EQ(undo.undoCount(), steps + 1);
    EXPECT_EQ(undo.undoActionName(), "Duplicate");
    ASSERT_TRUE(responder->validate("selectNone:", nullptr));
    perform("selectNone:");
    EXPECT_EQ(scene->begin_all_sel(), scene->end_all_sel());
    EXPECT_EQ(scene->getCurrentObject(), nullptr);
    EXPECT_FALSE(responder->validate("selectNone:", nullptr)) << "nothing left to deselect";

    // The Delete key: a focused view that deletes takes it, and ripple
    // delete; the group stays.
    auto focused = std::make_shared<DeleteTakingView>();
    window->contentView()->addSubview(focused);
    ASSERT_TRUE(window->makeFirstResponder(focused.get()));
    selectOnly(group);
    perform("deleteKey:");
    perform("rippleDelete:");
    EXPECT_EQ(focused->deletes, 1);
    EXPECT_EQ(focused->rippleDeletes, 1);
    EXPECT_EQ(scene->getNode(made[0]), group);

    // Without it the window deletes the selection, and first stops drawing
    // the group in its own space; ripple delete does nothing and stays off.
    window->makeFirstResponder(nullptr);
    focused->removeFromSuperview();
    viewer->setIgnoreTransformationsForElement(dynamic_cast<QVTransformNode*>(group));
    ASSERT_EQ(viewer->getRenderState()->ownSpaceNode, dynamic_cast<QVTransformNode*>(group));
    steps = undo.undoCount();
    perform("deleteKey:");
    EXPECT_EQ(scene->getNode(made[0]), nullptr) << "deleted";
    EXPECT_EQ(viewer->getRenderState()->ownSpaceNode, nullptr);
    EXPECT_EQ(undo.undoCount(), steps + 1);
    EXPECT_EQ(undo.undoActionName(), "Delete");
    const std::size_t nodes = std::size_t(std::distance(scene->begin(), scene->end()));
    perform("rippleDelete:");
    EXPECT_EQ(std::size_t(std::distance(scene->begin(), scene->end())), nodes);
    EXPECT_FALSE(responder->validate("rippleDelete:", nullptr));
}

TEST_F(MainMenuTest, TheWindowMenusTabItemsCarryTheListsKeysAndEachKeyShowsItsTab)
{
    openWindow("hello/hello.plxn");
    ui::Menu* main = application.mainMenu();
    ASSERT_NE(main, nullptr);
    ui::Menu& windowMenu = *main->items().at(6)->submenu();
    auto find = [&](const std::string& command) -> ui::MenuItem* {
        for (const auto& i : windowMenu.items())
            if (i->command() == command)
                return i.get();
        ADD_FAILURE() << "no item for " << command;
        return nullptr;
    };
    // The lists' own items carry the keys the menu shows.
    QVLayerListModule layers;
    QVFootageListModule media;
    struct Case {
        const char* command;
        const char* title;
        const char* key;
        std::size_t tab;
    };
    const Case cases[] = {
        {"showMediaTab:", "Media", "5", 1},
        {"showAudioTab:", "Audio", "6", 2},
        {"showLayersTab:", "Layers", "4", 0},
    };
    ui::MenuItem* layersItem = find("showLayersTab:");
    ui::MenuItem* mediaItem = find("showMediaTab:");
    ASSERT_TRUE(layersItem && mediaItem);
    EXPECT_EQ(layersItem->keyEquivalent(), layers.keyEquivalent());
    EXPECT_EQ(layersItem->keyEquivalentModifiers(), layers.keyEquivalentModifierMask());
    EXPECT_EQ(mediaItem->keyEquivalent(), media.keyEquivalent());
    EXPECT_EQ(mediaItem->keyEquivalentModifiers(), media.keyEquivalentModifierMask());
    EXPECT_EQ(layersItem->title(), layers.label());
    EXPECT_EQ(mediaItem->title(), media.label());

    QVLayerAudioContainerModule* container = controller->mainLayerAudioContainerModule();
    ASSERT_NE(container, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ui::MenuItem* i = find(c.command);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->title(), c.title);
        EXPECT_EQ(i->keyEquivalent(), c.key);
        EXPECT_EQ(i->keyEquivalentModifiers(), ui::kCommandKeyMask);
        // The key, whichever view has the keyboard, shows the tab; its item
        // is then the one checked.
        ui::Event key;
        key.type = ui::EventType::keyDown;
        key.characters = c.key;
        key.charactersIgnoringModifiers = c.key;
        key.modifierFlags = ui::kCommandKeyMask;
        window->makeFirstResponder(nullptr);
        window->sendEvent(key);
        loop.runUntilIdle();
        for (std::size_t tab = 0; tab < 3; ++tab)
            EXPECT_EQ(container->isSubmoduleVisibleAtIndex(tab), tab == c.tab) << tab;
        application.updateMenus();
        for (const Case& other : cases)
            EXPECT_EQ(find(other.command)->state(), other.tab == c.tab ? ui::ControlState::on : ui::ControlState::off)
                << other.command;
    }
}

/// A headset that comes up at once and asks for no frames of its own.
class StillHeadset : public KWHMDRuntime {
public:
    int width() const override { return 32; }
    int height() const override { return 16; }
    KWColorSpaceHandle colorSpaceGamma() const override { return KWColorSpaceCache::sRGB(); }
    int checkRequirements() override { return 0; }
    int checkGPU(void*) override { return 0; }
    bool initialize(KWHMDRender&) override { return true; }
    void startThreads(KWHMDRender&) override {}
    void stopThreads() override {}
    void shutdown() override {}
};

// The View menu's Reset Headset View, after Output to Headset: disabled
// until the canvas mirrors the headset, enabled the moment it does (the
// viewer tells the program, which enables the item) and disabled the moment
// it stops; chosen, it makes the way the head faces the headset's ahead,
// with the keyboard on the canvas or elsewhere in the window.
TEST_F(MainMenuTest, ResetHeadsetViewIsOfferedWhileTheCanvasMirrorsAndTakesTheHeadsTurnAsAhead)
{
    // A headset renderer of its own, none left over with a reset asked.
    QVHMDRender::releaseInstance();
    openWindow("hello/hello.plxn");
    QVApplicationCommands::install(application);
    KWHMDRender::setRuntime(std::make_shared<StillHeadset>());
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    const bool output = prefs->getOutputToHMD();
    prefs->setOutputToHMD(false);

    const ui::Menu& view = viewMenu();
    std::size_t at = 0;
    while (at < view.items().size() && view.items()[at]->command() != "resetHMDRotationAction:")
        ++at;
    ASSERT_LT(at, view.items().size());
    ui::MenuItem* reset = view.items()[at].get();
    EXPECT_EQ(reset->title(), "Reset Headset View");
    ASSERT_GT(at, 0u);
    EXPECT_EQ(view.items()[at - 1]->command(), "toggleHMDRendering:");
    application.updateMenus();
    EXPECT_FALSE(reset->isEnabled()) << "not mirroring";

    // A 360 project sent to the headset, mirrored in the canvas.
    document->getDocument()->getScene()->getSettings().set360ProjectMode(static_cast<QV360ProjectMode>(1));
    ui::MenuItem* headset = view.items()[at - 1].get();
    application.updateMenus();
    ASSERT_TRUE(headset->isEnabled());
    ASSERT_TRUE(choose(headset));
    ASSERT_TRUE(QVHMDRender::isRenderingToHMD());
    EXPECT_FALSE(reset->isEnabled());
    viewer->mirrorHMD();
    EXPECT_TRUE(reset->isEnabled()) << "at once, before the menus are validated again";
    application.updateMenus();
    EXPECT_TRUE(reset->isEnabled());

    // Looking to the side: after the reset the next frame takes that turn
    // as ahead (30 degrees with the keyboard on the canvas, 60 with it
    // elsewhere).
    QVHMDRender* render = QVHMDRender::sharedInstance();
    ASSERT_NE(render, nullptr);
    struct Case {
        const char* keyboard;
        bool onCanvas;
        double degrees;
    } cases[] = {{"on the canvas", true, 30.0}, {"elsewhere in the window", false, 60.0}};
    double ahead = render->getDefaultRotation().y;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyboard);
        window->makeFirstResponder(c.onCanvas ? static_cast<ui::Responder*>(viewer) : nullptr);
        EXPECT_EQ(application.targetForAction("resetHMDRotationAction:") == viewer, c.onCanvas);
        const double yaw = c.degrees * M_PI / 180.0;
        KWHMDFrameMatrices poses;
        for (KWHMDEyePose& eye : poses.eyes) {
            eye.orientation[0] = std::cos(yaw / 2);
            eye.orientation[2] = std::sin(yaw / 2);
        }
        render->frame(poses);
        ASSERT_EQ(render->getDefaultRotation().y, ahead) << "no reset asked yet";
        ASSERT_TRUE(choose(reset));
        render->frame(poses);
        ahead = render->getDefaultRotation().y;
        EXPECT_DOUBLE_EQ(ahead, -std::sin(yaw / 2));
    }

    viewer->disableMirrorHMD();
    EXPECT_FALSE(reset->isEnabled()) << "at once";
    application.updateMenus();
    EXPECT_FALSE(reset->isEnabled());

    closeWindow();
    QVGLViewer::setResetViewMenuItemHook({});
    prefs->setOutputToHMD(output);
    QVHMDRender::releaseInstance();
    KWHMDRender::setRuntime(nullptr);
}

} // namespace qvmainmenu_test
