// The HUD manager: which HUD a selection gets, the HUD's visibility on a
// scene of layers only, the panel's place (first launch, fractions, absolute
// coordinates, the clamp), the fade on a fake clock, cycling through the
// selected object's HUDs, and the fading panel's deafness to input.

#include "LayerDocumentFixture.h"

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVNBChannelEvaluationJob.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVObjectHUDControllers.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <paneline/QVUIComponents.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UserDefaults.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGWindow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>
#include <vector>

namespace hudmanager_test {

struct NoQueue final : QVInspectorModule::EvaluationQueue {
    int enqueue(QVNBChannelEvaluationJob*) override { return 1; } // refused: rows update at once
    void cancelAll() override {}
};

class HUDManagerTest : public layerdoc::LayerDocumentFixture {
protected:
    HUDManagerTest()
    {
        QVInspectorModule::setEvaluationQueue(&queue);
        QVRegisterCoreUIComponents(registry);
        manager.setComponentRegistry(&registry);
        QVHUDManager::Environment env;
        env.screens = [this] { return screens; };
        env.pointerLocation = [this] { return pointer; };
        env.clock = [this] { return now; };
        manager.setEnvironment(env);
        manager.documentChanged(objc->getDocument());
    }
    ~HUDManagerTest() override
    {
        loop.runUntilIdle();
        QVInspectorModule::setEvaluationQueue(nullptr);
    }

    /// The class of the HUD shown after a selection change.
    const std::type_info& shownAfterReselect()
    {
        manager.notify(0x20);
        QVHUDController* c = manager.currentController();
        return c ? typeid(*c) : typeid(void);
    }

    NoQueue queue;
    QVUIComponents registry;
    rt::UserDefaults defaults{""};
    // The manager's environment reads these until the manager is gone.
    std::vector<ui::Screen> screens{{ui::Rect(0, 0, 1280, 800), ui::Rect(0, 22, 1280, 778), 1}};
    ui::Point pointer{100, 200};
    double now = 0;
    QVHUDManager manager{application, &defaults};
};

// The panel takes the keyboard only when asked and while it has it (a HUD
// row being typed into), and gives it back to the window that had it.
TEST_F(HUDManagerTest, ThePanelTakesTheKeyboardWhenAskedAndGivesItBack)
{
    ui::Window documentWindow(application, ui::Rect(0, 0, 400, 300));
    documentWindow.makeKeyAndOrderFront();
    ASSERT_EQ(application.keyWindow(), &documentWindow);
    QVSceneNode* a = layer("A");
    scene().selectObject(a, false, false);
    manager.notify(0x20);
    QVPanelWrapper* panel = manager.currentPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->canBecomeKeyWindow()) << "not until asked";
    manager.makeHUDKeyWindow();
    EXPECT_EQ(application.keyWindow(), panel);
    EXPECT_TRUE(panel->canBecomeKeyWindow());
    manager.restoreKeyWindow();
    EXPECT_EQ(application.keyWindow(), &documentWindow) << "back to the window that had it";
    EXPECT_FALSE(panel->canBecomeKeyWindow());
    // Asked again while no window has the keyboard: nothing to remember.
    application.makeKey(nullptr);
    manager.makeHUDKeyWindow();
    EXPECT_NE(application.keyWindow(), panel);
}

TEST_F(HUDManagerTest, TheSelectionChoosesTheHUD)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    QVGroup* g = group("G");
    QVEffect* blur = effect(a, "Blur");
    QVBehavior* spin = behavior(a, "Spin");

    EXPECT_EQ(shownAfterReselect(), typeid(QVEmptyHUDController)) << "nothing selected";
    EXPECT_EQ(manager.currentPanel()->title(), manager.currentController()->title());

    scene().selectObject(a, false, false);
    EXPECT_EQ(shownAfterReselect(), typeid(QVLayerHUDController));
    EXPECT_EQ(manager.objectIDs().size(), 1u);
    EXPECT_TRUE(manager.isHUDDisplayedForObject(a));
    EXPECT_NE(manager.fadingPanel(), nullptr) << "the earlier panel fades";

    scene().selectObject(b, true, false);
    EXPECT_EQ(shownAfterReselect(), typeid(QVLayerHUDController)) << "two of a kind";
    EXPECT_EQ(manager.currentPanel()->HUDMenu(), nullptr) << "two elements: no HUD to choose from, no HUD menu";
    ASSERT_NE(manager.currentPanel()->titleBar(), nullptr);
    EXPECT_TRUE(manager.currentPanel()->titleBar()->menuButton()->isHidden());
    EXPECT_EQ(manager.objectIDs().size(), 2u);

    scene().selectObject(g, true, false);
    EXPECT_EQ(shownAfterReselect(), typeid(QVEmptyMultiHUDController)) << "mixed kinds are refused";

    scene().selectObject(blur, false, false);
    EXPECT_EQ(shownAfterReselect(), typeid(QVAutoEffectHUDController)) << "a filter";
    scene().selectObject(spin, true, false);
    EXPECT_EQ(shownAfterReselect(), typeid(QVEmptyMultiHUDController)) << "a behaviour and a filter";
    EXPECT_TRUE(manager.objectIDs().empty());
    scene().selectObject(spin, false, false);
    EXPECT_EQ(shownAfterReselect(), typeid(QVAutoBehaviorHUDController));
    EXPECT_EQ(manager.currentTransformController(), nullptr) << "no window, no 3D strip";

    // The panel's content: the view inset by the margins, 20 wider and 14
    // taller, under the title bar the panel draws itself (a borderless
    // panel), which adds its height to the panel's.
    const ui::View* view = manager.currentController()->view().get();
    QVPanelWrapper* panel = manager.currentPanel();
    EXPECT_EQ(panel->style(), ui::kBorderlessWindowMask);
    ASSERT_NE(panel->titleBar(), nullptr);
    const ui::View* content = panel->contentBelowTitleBar();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(view->superview(), content);
    EXPECT_DOUBLE_EQ(content->frame().width(), view->frame().width() + 20);
    EXPECT_DOUBLE_EQ(content->frame().height(), view->frame().height() + 14);
    EXPECT_DOUBLE_EQ(content->frame().minY(), WGHUDTitleBar::kHeight);
    EXPECT_DOUBLE_EQ(panel->frame().width(), view->frame().width() + 20);
    EXPECT_DOUBLE_EQ(panel->frame().height(), view->frame().height() + 14 + WGHUDTitleBar::kHeight);
    EXPECT_DOUBLE_EQ(view->frame().minX(), 10);
    EXPECT_FALSE(panel->titleBar()->inspectorButton()->isHidden()) << "the inspector button is shown";
    EXPECT_EQ(panel->titleBar()->menuButton()->isHidden(), panel->HUDMenu() == nullptr)
        << "the menu button only with a HUD menu";
    EXPECT_TRUE(manager.currentPanel()->useHUDStyle());
    EXPECT_TRUE(manager.currentPanel()->displayInspectorButton());
    EXPECT_EQ(manager.currentPanel()->contentAppearance(), &Widgetry::PLEXAHUDAppearance());

    // Hidden by the user with the panel's close button: the choice is
    // turned off, the panel fades (it is not closed) and nothing is rebuilt.
    QVPanelWrapper* closed = manager.currentPanel();
    EXPECT_FALSE(closed->performClose());
    EXPECT_EQ(manager.fadingPanel(), closed);
    EXPECT_FALSE(defaults.boolForKey(QVHUDManager::kDefaultIsHUDDisplayed));
    EXPECT_EQ(manager.currentController(), nullptr);
    manager.notify(0x20);
    EXPECT_EQ(manager.currentController(), nullptr);
    ui::MenuItem item("", "toggleHUD:");
    manager.validateMenuItem(item);
    EXPECT_EQ(item.title(), "Show HUD");
    manager.toggleHUD();
    EXPECT_NE(manager.currentController(), nullptr);
    manager.validateMenuItem(item);
    EXPECT_EQ(item.title(), "Hide HUD");

    // Suppressed (nested): hidden without touching the choice.
    manager.suppressHUD();
    manager.suppressHUD();
    EXPECT_EQ(manager.currentController(), nullptr);
    manager.unsuppressHUD();
    EXPECT_EQ(manager.currentController(), nullptr);
    manager.unsuppressHUD();
    EXPECT_NE(manager.currentController(), nullptr);
    EXPECT_TRUE(defaults.boolForKey(QVHUDManager::kDefaultIsHUDDisplayed));
}

TEST_F(HUDManagerTest, ALayersOnlySceneShowsTheHUDOnlyOnceAskedInThatDocument)
{
    place(make<QVLayer>("QVLayer_Factory", "Empty"), nullptr);
    ASSERT_TRUE(manager.isSceneEffectivelyEmpty());
    EXPECT_FALSE(manager.isHUDDisplayed());
    manager.toggleHUD();
    EXPECT_TRUE(manager.isHUDDisplayed());
    EXPECT_TRUE(objc->getDocument()->hudAllowedOnEmptyScene());
    EXPECT_TRUE(defaults.boolForKey(QVHUDManager::kDefaultIsHUDDisplayed)) << "the user default stays YES";
    layer("Picture");
    EXPECT_FALSE(manager.isSceneEffectivelyEmpty());
}

TEST_F(HUDManagerTest, ThePanelIsPlacedFromTheStoredFractionsAndClampedOntoItsScreen)
{
    // Stored places and what placePanel answers count up from the screen's
    // bottom edge; the origin is the panel's bottom-left corner.
    const ui::Rect screen(0, 0, 1280, 800);
    const ui::Size panel{300, 100};
    struct Case {
        bool set;
        float x, y;
        ui::Point expected;
    };
    const Case cases[] = {
        {false, 0.2f, 0.3f, {100, 100}},   // first launch: the top-left corner at the pointer
        {true, 0.2f, 0.3f, {256, 140}},    // fractions: the top edge at 240 from the bottom
        {true, 2.5f, 0.3f, {980, 140}},    // 2.5 is still a fraction (3200), clamped right
        {true, 4.0f, 50.0f, {4, -50}},     // 4 is absolute (and still meets the screen)
        {true, -0.5f, 0.1f, {0, -20}},     // left of the screen: raised to its edge
        {true, 0.5f, 2.0f, {640, 700}},    // above: clamped down, after the horizontal pass
    };
    for (const Case& c : cases) {
        const ui::Point p = QVHUDManager::placePanel(screen, panel, c.set, c.x, c.y, {100, 200});
        EXPECT_EQ(p, c.expected) << c.x << ", " << c.y;
    }
    // A 320 x 198 panel at the registered defaults.
    EXPECT_EQ(QVHUDManager::placePanel(screen, ui::Size{320, 198}, true, 0.2f, 0.3f, {0, 0}), (ui::Point{256, 42}));

    // Through the defaults: saved on the way out, read on the way in.
    layer("A");
    manager.notify(0x20);
    EXPECT_EQ(manager.currentPanel()->frame().origin, pointer);
    ui::Rect moved = manager.currentPanel()->frame();
    moved.origin = {640, 400};
    manager.currentPanel()->setFrame(moved);
    manager.removeHUD();
    EXPECT_TRUE(defaults.boolForKey(QVHUDManager::kDefaultHUDPositionSet));
    EXPECT_FLOAT_EQ(defaults.floatForKey(QVHUDManager::kDefaultHUDXPosition), 0.5f);
    EXPECT_FLOAT_EQ(defaults.floatForKey(QVHUDManager::kDefaultHUDYPosition), 0.5f);
    pointer = {0, 0};
    manager.notify(0x20);
    EXPECT_EQ(manager.currentPanel()->frame().origin, (ui::Point{640, 400})) << "reopens where it was left";

    // A screen change puts it back where it was stored.
    manager.screenChanged();
    EXPECT_EQ(manager.currentPanel()->frame().origin, (ui::Point{640, 400}));
    EXPECT_EQ(defaults.integerForKey(QVHUDManager::kDefaultHUDScreen), 0);
}

TEST_F(HUDManagerTest, AStoredPlaceCountsUpFromTheScreensBottomEdge)
{
    // A place stored by another program (the registered defaults): the
    // panel's top edge 0.3 of the screen's height up from its bottom, so on
    // the screen, whose y grows downward, 560 down from its top.
    defaults.setBool(QVHUDManager::kDefaultHUDPositionSet, true);
    defaults.setFloat(QVHUDManager::kDefaultHUDXPosition, 0.2f);
    defaults.setFloat(QVHUDManager::kDefaultHUDYPosition, 0.3f);
    layer("A");
    manager.notify(0x20);
    ASSERT_NE(manager.currentPanel(), nullptr);
    EXPECT_EQ(manager.currentPanel()->frame().origin, (ui::Point{256, 560}));
    manager.removeHUD();
    EXPECT_FLOAT_EQ(defaults.floatForKey(QVHUDManager::kDefaultHUDXPosition), 0.2f);
    EXPECT_FLOAT_EQ(defaults.floatForKey(QVHUDManager::kDefaultHUDYPosition), 0.3f) << "written back as read";
}

TEST_F(HUDManagerTest, TheFadeTakesAQuarterSecondAtAnyRate)
{
    layer("A");
    for (double rate : {10.0, 60.0}) {
        now = 50;
        manager.notify(0x20);
        ASSERT_NE(manager.currentPanel(), nullptr);
        // It fades in from nothing over a quarter second too.
        EXPECT_DOUBLE_EQ(manager.currentPanel()->alphaValue(), 0);
        EXPECT_TRUE(manager.isFadingIn());
        int inSteps = 0;
        double inElapsed = 0;
        while (manager.isFadingIn() && inSteps < 100) {
            ++inSteps;
            inElapsed = inSteps / rate;
            now = 50 + inElapsed;
            manager.fadeInCB();
            if (inElapsed < 0.25 - 1e-9) {
                EXPECT_LT(manager.currentPanel()->alphaValue(), 1) << rate << " Hz, " << inElapsed << " s";
            }
        }
        EXPECT_DOUBLE_EQ(manager.currentPanel()->alphaValue(), 1);
        EXPECT_LT(inElapsed, 0.25 + 1 / rate + 1e-9) << rate << " Hz";
        now = 100;
        manager.removeHUD();
        QVPanelWrapper* fading = manager.fadingPanel();
        ASSERT_NE(fading, nullptr);
        EXPECT_TRUE(manager.isFading());
        // Input is dropped while it fades; other events pass.
        ui::Event down;
        down.type = ui::EventType::leftMouseDown;
        ui::Event key;
        key.type = ui::EventType::keyDown;
        ui::Event scroll;
        scroll.type = ui::EventType::scrollWheel;
        EXPECT_FALSE(fading->acceptsEvent(down));
        EXPECT_FALSE(fading->acceptsEvent(key));
        EXPECT_TRUE(fading->acceptsEvent(scroll));

        int steps = 0;
        double elapsed = 0;
        while (manager.fadingPanel() && steps < 100) {
            ++steps;
            elapsed = steps / rate;
            now = 100 + elapsed;
            manager.fadeOutCB();
            if (elapsed < 0.25 - 1e-9) {
                EXPECT_NE(manager.fadingPanel(), nullptr) << rate << " Hz, " << elapsed << " s";
            }
        }
        EXPECT_EQ(manager.fadingPanel(), nullptr);
        EXPECT_LT(elapsed, 0.25 + 1 / rate + 1e-9) << rate << " Hz";
        EXPECT_FALSE(manager.isFading());
    }
}

TEST_F(HUDManagerTest, CyclingWalksTheElementAndItsBehaviours)
{
    QVSceneNode* a = layer("A");
    QVBehavior* one = behavior(a, "One");
    QVBehavior* two = behavior(a, "Two");
    scene().selectObject(a, false, false);
    manager.notify(0x20);
    const std::vector<QVObjectManipulator*> list = manager.objectList();
    // The element, then its behaviours in the node's own order.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], a);
    QVObjectManipulator* first = list[1];
    QVObjectManipulator* second = list[2];
    EXPECT_TRUE((first == one && second == two) || (first == two && second == one));
    const auto inNode = std::find_if(a->getBehaviors().begin(), a->getBehaviors().end(),
                                     [&](QVBehavior* b) { return b == one || b == two; });
    ASSERT_NE(inNode, a->getBehaviors().end());
    EXPECT_EQ(*inNode, first) << "in the node's own order";
    const std::shared_ptr<ui::Menu> menu = manager.buildHUDMenu();
    ASSERT_EQ(menu->items().size(), 3u);
    ASSERT_NE(manager.currentPanel()->HUDMenu(), nullptr) << "three objects: the panel has its HUD menu";
    EXPECT_EQ(manager.currentPanel()->HUDMenu()->items().size(), 3u);
    ASSERT_NE(manager.currentPanel()->titleBar(), nullptr);
    EXPECT_FALSE(manager.currentPanel()->titleBar()->menuButton()->isHidden()) << "its title bar has the menu button";
    EXPECT_EQ(menu->items()[0]->state(), ui::ControlState::on);
    EXPECT_EQ(menu->items()[1]->title(), first->getName().toUTF8());

    const std::vector<QVObjectManipulator*> forward = {first, second, a};
    for (QVObjectManipulator* expected : forward) {
        manager.cycleHUDsForward();
        manager.notify(0x20);
        EXPECT_TRUE(manager.isHUDDisplayedForObject(expected)) << expected->getName().toUTF8();
    }
    const std::vector<QVObjectManipulator*> backward = {second, first, a};
    for (QVObjectManipulator* expected : backward) {
        manager.cycleHUDsBackward();
        manager.notify(0x20);
        EXPECT_TRUE(manager.isHUDDisplayedForObject(expected)) << expected->getName().toUTF8();
    }
    manager.showHUDForObject(*menu->items()[2]);
    manager.notify(0x20);
    EXPECT_TRUE(manager.isHUDDisplayedForObject(second));

    // The close button hides the HUD and keeps that choice.
    EXPECT_FALSE(manager.currentPanel()->performClose());
    EXPECT_FALSE(defaults.boolForKey(QVHUDManager::kDefaultIsHUDDisplayed));
}

TEST_F(HUDManagerTest, ScreenChangesBringThePanelBackAndTheRunsEndHidesIt)
{
    layer("A");
    manager.notify(0x20);
    ASSERT_NE(manager.currentPanel(), nullptr);
    ui::Rect moved = manager.currentPanel()->frame();
    moved.origin = {1100, 500};
    manager.currentPanel()->setFrame(moved);
    // The screen shrinks: the application's notice puts the panel back onto it.
    screens = {{ui::Rect(0, 0, 800, 600), ui::Rect(0, 22, 800, 578), 1}};
    application.screenParametersChanged();
    const ui::Rect back = manager.currentPanel()->frame();
    EXPECT_LE(back.maxX(), 800);
    EXPECT_GE(back.minX(), 0);
    EXPECT_LE(back.maxY(), 600);

    // The run's end suppresses the HUD: it goes and no selection brings it back.
    application.willTerminate();
    EXPECT_EQ(manager.currentController(), nullptr);
    manager.notify(0x20);
    EXPECT_EQ(manager.currentController(), nullptr);
    EXPECT_TRUE(defaults.boolForKey(QVHUDManager::kDefaultIsHUDDisplayed)) << "the stored choice stays";
}

TEST_F(HUDManagerTest, ThePanelFollowsTheDocumentWindowsMinimising)
{
    layer("A");
    manager.notify(0x20);
    QVHUDController* hud = manager.currentController();
    ASSERT_NE(hud, nullptr);
    QVPanelWrapper* panel = manager.currentPanel();
    ASSERT_TRUE(panel->isVisible());
    ui::Window document(application, ui::Rect(0, 0, 400, 300));
    ui::Window other(application, ui::Rect(0, 0, 400, 300));
    hud->observeMinimiseOf(&document);
    rt::NotificationCenter& centre = rt::NotificationCenter::defaultCenter();
    centre.post("ui::WindowDidMiniaturize", &other);
    EXPECT_TRUE(panel->isVisible()) << "another window's minimising is not followed";
    centre.post("ui::WindowDidMiniaturize", &document);
    EXPECT_FALSE(panel->isVisible());
    centre.post("ui::WindowDidDeminiaturize", &document);
    EXPECT_TRUE(panel->isVisible());
    hud->observeMinimiseOf(nullptr);
    centre.post("ui::WindowDidMiniaturize", &document);
    EXPECT_TRUE(panel->isVisible()) << "no document window: nothing followed";
}

} // namespace hudmanager_test
