// The menu bar's object, view, tool and help commands in the real Qt window
// of samples/hello, under an X server of the test's own: each item is
// chosen from the bar's menus as a user chooses it (QAction triggers), the
// menus validate their items through the window's key responder each time
// they open, and the Object menu's Blend Mode submenu is made again from
// the selection: the selected layer's mode checked, a layer and a mask
// together leaving no mode to choose; the help pages open only what the
// string table gives them.

#include "HelloWindowFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVGuide.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVHMDRender.h>
#include <Talvex/UI/QVApplicationCommands.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVToolbarModule.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <Letterloom/UI/TXTextTool.h>
#include <paneline/QVUIComponents.h>

#include <kernwell/KWBlend.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHMDRender.h>
#include <kernwell/KWVector3.h>
#include <widgetry/WGSegmentedControl.h>
#include <runtime/UndoManager.h>
#include <runtime/Workspace.h>

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace mainmenucommandswindow_test {

class MainMenuCommandsWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        TXRegisterTextToolComponents();
    }
    void afterShown() override { application->setMainMenu(QVMakeMainMenu()); }

    /// The bar's menu of that title, opened as a click on the bar opens it
    /// (its items validated and shown again).
    QMenu* openMenu(const std::string& key)
    {
        settle();
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        const QString title = QString::fromStdString(QVLocalizedUTF8(key.c_str()));
        if (bar)
            for (QAction* a : bar->actions())
                if (a->text() == title && a->menu()) {
                    emit a->menu()->aboutToShow();
                    return a->menu();
                }
        ADD_FAILURE() << "no menu " << key;
        return nullptr;
    }
    static QAction* titled(QMenu& menu, const QString& title)
    {
        for (QAction* a : menu.actions())
            if (a->text().section('\t', 0, 0) == title)
                return a;
        return nullptr;
    }
    static QAction* actionTitled(QMenu& menu, const char* key)
    {
        QAction* a = titled(menu, QString::fromStdString(QVLocalizedUTF8(key)));
        EXPECT_NE(a, nullptr) << key;
        return a;
    }
    /// A submenu of a menu, opened.
    static QMenu* openSubmenu(QMenu& menu, const char* key)
    {
        QAction* a = actionTitled(menu, key);
        if (!a || !a->menu())
            return nullptr;
        emit a->menu()->aboutToShow();
        return a->menu();
    }
    void choose(QAction* a)
    {
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled()) << a->text().toStdString();
        a->trigger();
        settle();
    }
    /// The image layers of the project, in the walk's order.
    std::vector<QVElement*> layers() const
    {
        std::vector<QVElement*> out;
        for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
            if (auto* e = dynamic_cast<QVElement*>(static_cast<QVObjectManipulator*>(*it));
                e && !dynamic_cast<QVGroup*>(e) && !e->isMask())
                out.push_back(e);
        return out;
    }
    void selectOnly(std::vector<QVObjectManipulator*> objects)
    {
        scene->clearSelection();
        for (QVObjectManipulator* o : objects)
            scene->selectObject(o, true, false);
        settle();
    }
    std::vector<float> horizontalGuides() const
    {
        std::vector<float> out;
        for (const QVGuide& g : scene->getGuides())
            if (!g.vertical)
                out.push_back(g.location);
        return out;
    }
    KWUUID currentTool() const
    {
        QVTool* tool = controller->mainCanvasModule()->getCurrentTool();
        return tool ? tool->getClassID() : KWUUID();
    }
};

TEST_F(MainMenuCommandsWindowTest, TheObjectMenusBlendModesFollowTheSelectionAndSetTheChosenMode)
{
    const std::vector<QVElement*> all = layers();
    ASSERT_FALSE(all.empty());
    QVElement* layer = all.front();
    const CMTime now = scene->getCurrentTime();
    const int normal = layer->getBlendMode(now);
    const int multiply = static_cast<int>(KWBlend::indexToBlendMode(3, false));
    ASSERT_NE(normal, multiply);

    // One layer: the layer modes, its own checked; choosing Multiply sets it.
    selectOnly({layer});
    QMenu* object = openMenu("Main Menu Object");
    ASSERT_NE(object, nullptr);
    QMenu* blend = openSubmenu(*object, "Layer Menu Blend Mode");
    ASSERT_NE(blend, nullptr);
    EXPECT_TRUE(actionTitled(*object, "Layer Menu Blend Mode")->isEnabled());
    const QString normalTitle =
        QString::fromStdString(KWBlend::modeName(KWBlend::blendModeToIndex(static_cast<KWBlendMode>(normal), false), false).toUTF8());
    const QString multiplyTitle = QString::fromStdString(KWBlend::modeName(3, false).toUTF8());
    QAction* current = titled(*blend, normalTitle);
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->isChecked());
    QAction* choice = titled(*blend, multiplyTitle);
    ASSERT_NE(choice, nullptr);
    EXPECT_FALSE(choice->isChecked());
    if (const char* keep = std::getenv("PLEXA_KEEP_PICTURES")) {
        blend->popup(widget->mapToGlobal(QPoint(200, 60)));
        settle();
        blend->grab().save(QString::fromStdString(std::string(keep) + "/menu-blend-modes.png"));
        blend->hide();
        settle();
        // Shown again, the submenu was made again: its actions are new.
        object = openMenu("Main Menu Object");
        blend = openSubmenu(*object, "Layer Menu Blend Mode");
        ASSERT_NE(blend, nullptr);
        choice = titled(*blend, multiplyTitle);
        ASSERT_NE(choice, nullptr);
    }
    ASSERT_NO_FATAL_FAILURE(choose(choice));
    EXPECT_EQ(layer->getBlendMode(now), multiply);

    // Opened again, the submenu checks Multiply.
    object = openMenu("Main Menu Object");
    blend = openSubmenu(*object, "Layer Menu Blend Mode");
    ASSERT_NE(blend, nullptr);
    ASSERT_NE(titled(*blend, multiplyTitle), nullptr);
    EXPECT_TRUE(titled(*blend, multiplyTitle)->isChecked());
    EXPECT_FALSE(titled(*blend, normalTitle)->isChecked());

    // Nothing selected: no mode to choose, and the submenu's item is off.
    selectOnly({});
    object = openMenu("Main Menu Object");
    EXPECT_FALSE(actionTitled(*object, "Layer Menu Blend Mode")->isEnabled());

    // The solo and freeze items wait for their objects.
    selectOnly({layer});
    object = openMenu("Main Menu Object");
    for (const char* key : {"Main Menu Unsolo All Video", "Main Menu Unsolo All Audio", "Main Menu Unsolo All",
                            "Main Menu Unfreeze", "Main Menu Unfreeze All"})
        EXPECT_FALSE(actionTitled(*object, key)->isEnabled()) << key;
    ASSERT_NO_FATAL_FAILURE(choose(actionTitled(*object, "Main Menu Solo")));
    EXPECT_TRUE(layer->getSolo());
    object = openMenu("Main Menu Object");
    ASSERT_NO_FATAL_FAILURE(choose(actionTitled(*object, "Main Menu Unsolo All Video")));
    EXPECT_FALSE(layer->getSolo());
}

TEST_F(MainMenuCommandsWindowTest, TheViewMenuAddsAndLocksGuidesZoomsAndTheToolsSubmenuSwitchesTools)
{
    scene->getGuides().clear();
    scene->resetFlag(0x8);
    QMenu* view = openMenu("Main Menu View");
    ASSERT_NE(view, nullptr);
    // Guides go to 0, then 10, then -10.
    for (int i = 0; i < 3; ++i) {
        view = openMenu("Main Menu View");
        ASSERT_NO_FATAL_FAILURE(choose(actionTitled(*view, "Main Menu Add Horizontal Guide")));
    }
    EXPECT_EQ(horizontalGuides(), (std::vector<float>{-10.f, 0.f, 10.f}));
    view = openMenu("Main Menu View");
    EXPECT_TRUE(actionTitled(*view, "Main Menu Lock Guides")->isEnabled());
    EXPECT_FALSE(actionTitled(*view, "Main Menu Unlock Guides")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(choose(actionTitled(*view, "Main Menu Lock Guides")));
    EXPECT_TRUE(scene->testFlag(0x8));
    view = openMenu("Main Menu View");
    EXPECT_FALSE(actionTitled(*view, "Main Menu Lock Guides")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(choose(actionTitled(*view, "Main Menu Unlock Guides")));
    EXPECT_FALSE(scene->testFlag(0x8));
    view = openMenu("Main Menu View");
    ASSERT_NO_FATAL_FAILURE(choose(actionTitled(*view, "Main Menu Clear Guides")));
    EXPECT_TRUE(scene->getGuides().empty());

    // The zoom level's tag is a percentage.
    view = openMenu("Main Menu View");
    QMenu* zoom = openSubmenu(*view, "Main Menu Zoom Level");
    ASSERT_NE(zoom, nullptr);
    ASSERT_NO_FATAL_FAILURE(choose(actionTitled(*zoom, "Main Menu Zoom 200")));
    EXPECT_DOUBLE_EQ(controller->mainCanvasModule()->getZoom(), 2.0);

    // Tools: the pan and zoom tools, and the 2D text tool.
    struct Case {
        const char* key;
        const char* tool;
    };
    const Case cases[] = {
        {"Pan Tool Name", "QVPanTool"},
        {"Magnify Tool Name", "QVMagnifyTool"},
        {"Text Tool Name", "TXTextTool"},
        {"Rectangle Tool Name", "QVRectTool"},
        {"Edit Tool Name", "QVEditTool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        view = openMenu("Main Menu View");
        QMenu* tools = openSubmenu(*view, "Main Menu Tools");
        ASSERT_NE(tools, nullptr);
        ASSERT_NO_FATAL_FAILURE(choose(actionTitled(*tools, c.key)));
        EXPECT_EQ(currentTool(), QVToolClassID(c.tool));
    }
    // The text key goes from the 2D text tool to the 3D one and back.
    for (const char* tool : {"TXTextTool", "TX3DTextTool", "TXTextTool"}) {
        ASSERT_TRUE(application->sendAction("activateTextTool:", nullptr, nullptr));
        settle();
        EXPECT_EQ(currentTool(), QVToolClassID(tool)) << tool;
    }
}

// The tool keys with the canvas holding the keyboard (QTest key presses in
// the window): T goes from the 2D text tool to the 3D one and back, B from
// the Bezier shape tool to the B-spline one and back, M does the same with
// the mask tools once the selection can take a mask. Command and an arrow
// nudge the selected layer by one view pixel, with Shift by ten, one undo
// step each; the Object menu's Nudge items do the same. The View menu steps
// through the selection's onscreen controls and the Tools submenu's 3D
// handle items bring up the 3D transform control; a view that takes typed
// letters keeps them.
TEST_F(MainMenuCommandsWindowTest, TheToolKeysCycleTheirToolsAndTheNudgeControlAndHandleItemsReachTheCanvas)
{
    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    selectOnly({});
    ASSERT_TRUE(application->sendAction("activateAndResetEditTool:", nullptr, nullptr));
    window->makeFirstResponder(viewer);
    settle();
    ASSERT_EQ(window->firstResponder(), viewer);
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(widget, key, modifiers);
        settle();
    };

    // The Tools submenu shows the keys.
    QMenu* view = openMenu("Main Menu View");
    ASSERT_NE(view, nullptr);
    QMenu* tools = openSubmenu(*view, "Main Menu Tools");
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(actionTitled(*tools, "Main Menu Text Tools")->text().section('\t', 1).toStdString(), "T");
    EXPECT_EQ(actionTitled(*tools, "Main Menu Shape Tools")->text().section('\t', 1).toStdString(), "B");
    EXPECT_EQ(actionTitled(*tools, "Main Menu Mask Tools")->text().section('\t', 1).toStdString(), "M");
    if (const char* keep = std::getenv("PLEXA_KEEP_PICTURES")) {
        tools->popup(widget->mapToGlobal(QPoint(200, 60)));
        settle();
        tools->grab().save(QString::fromStdString(std::string(keep) + "/menu-tools-keys.png"));
        tools->hide();
        settle();
    }

    for (const char* tool : {"TXTextTool", "TX3DTextTool", "TXTextTool"}) {
        press(Qt::Key_T);
        EXPECT_EQ(currentTool(), QVToolClassID(tool)) << "T: " << tool;
    }
    for (const char* tool : {"QVBezierTool", "QVBSplineTool", "QVBezierTool"}) {
        press(Qt::Key_B);
        EXPECT_EQ(currentTool(), QVToolClassID(tool)) << "B: " << tool;
    }
    // Nothing to mask: M leaves the tool; with a layer selected it cycles.
    press(Qt::Key_M);
    EXPECT_EQ(currentTool(), QVToolClassID("QVBezierTool")) << "nothing selected takes no mask";
    const std::vector<QVElement*> all = layers();
    ASSERT_FALSE(all.empty());
    QVElement* layer = all.front();
    selectOnly({layer});
    window->makeFirstResponder(viewer);
    settle();
    for (const char* tool : {"QVBezierMaskTool", "QVBSplineMaskTool", "QVBezierMaskTool"}) {
        press(Qt::Key_M);
        EXPECT_EQ(currentTool(), QVToolClassID(tool)) << "M: " << tool;
    }

    // Nudges move the selected layer in view pixels.
    ASSERT_TRUE(application->sendAction("activateAndResetEditTool:", nullptr, nullptr));
    selectOnly({layer});
    window->makeFirstResponder(viewer);
    settle();
    ASSERT_EQ(currentTool(), QVToolClassID("QVEditTool"));
    const double zoom = viewer->getZoom();
    ASSERT_GT(zoom, 0.0);
    const CMTime now = scene->getCurrentTime();
    auto where = [&] {
        KWVector3<double> t;
        layer->getTranslation(&t, now);
        return t;
    };
    rt::UndoManager& undo = *document->getDocument()->getUndoManager();
    undo.closeEventGroup();
    const std::size_t stepsBefore = undo.undoCount();
    const KWVector3<double> start = where();
    press(Qt::Key_Left, Qt::ControlModifier);
    undo.closeEventGroup();
    EXPECT_NEAR(where().x - start.x, -1.0 / zoom, 1e-6) << "Ctrl-Left: one view pixel left";
    EXPECT_NEAR(where().y - start.y, 0.0, 1e-9);
    press(Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    undo.closeEventGroup();
    EXPECT_NEAR(where().y - start.y, 10.0 / zoom, 1e-6) << "Ctrl-Shift-Up: ten view pixels up";
    EXPECT_EQ(undo.undoCount(), stepsBefore + 2) << "one undo step each";
    EXPECT_EQ(undo.undoActionName(), QVLocalizedUTF8("Undo Edit Tool Move"));
    QMenu* object = openMenu("Main Menu Object");
    ASSERT_NE(object, nullptr);
    QMenu* nudge = openSubmenu(*object, "Main Menu Nudge");
    ASSERT_NE(nudge, nullptr);
    EXPECT_EQ(actionTitled(*nudge, "Main Menu Nudge Left")->text().section('\t', 1).toStdString(), "Ctrl+Left");
    EXPECT_EQ(actionTitled(*nudge, "Main Menu Nudge Right Big")->text().section('\t', 1).toStdString(),
              "Ctrl+Shift+Right");
    if (const char* keep = std::getenv("PLEXA_KEEP_PICTURES"))
        nudge->grab().save(QString::fromStdString(std::string(keep) + "/menu-nudge-keys.png"));
    ASSERT_NO_FATAL_FAILURE(choose(actionTitled(*nudge, "Main Menu Nudge Right Big")));
    EXPECT_NEAR(where().x - start.x, 9.0 / zoom, 1e-6) << "the item nudges as its key does";

    // The onscreen controls of the selection, one after the other.
    std::vector<QVOnScreenControlComponent*> controls;
    viewer->commonOnScreenControls(controls);
    ASSERT_GE(controls.size(), 2u) << "a layer has more than one control";
    window->makeFirstResponder(viewer);
    settle();
    const KWUUID before = viewer->currentOSCClass();
    const auto at = std::find_if(controls.begin(), controls.end(),
                                 [&](QVOnScreenControlComponent* c) { return c->getClassID() == before; });
    ASSERT_NE(at, controls.end()) << "the current control is one of the selection's";
    const bool last = at + 1 == controls.end();
    view = openMenu("Main Menu View");
    ASSERT_NO_FATAL_FAILURE(choose(actionTitled(*view, "Main Menu Next Onscreen Control")));
    EXPECT_EQ(viewer->currentOSCClass(), last ? controls.front()->getClassID() : (*(at + 1))->getClassID());
    view = openMenu("Main Menu View");
    ASSERT_NO_FATAL_FAILURE(choose(actionTitled(*view, "Main Menu Previous Onscreen Control")));
    EXPECT_EQ(viewer->currentOSCClass(), before) << "and back";

    // The 3D handles bring up the 3D transform control.
    ASSERT_NE(before, QVOSCComponentClassID("QVTransform3DOSC_UIComponent"));
    window->makeFirstResponder(viewer);
    settle();
    view = openMenu("Main Menu View");
    tools = openSubmenu(*view, "Main Menu Tools");
    ASSERT_NE(tools, nullptr);
    ASSERT_NO_FATAL_FAILURE(choose(actionTitled(*tools, "Main Menu Toggle Rotate")));
    EXPECT_EQ(viewer->currentOSCClass(), QVOSCComponentClassID("QVTransform3DOSC_UIComponent"));
    EXPECT_EQ(currentTool(), QVToolClassID("QVEditTool"));

    // A view that takes typed letters keeps them: T in the time display
    // switches no tool.
    WGSegmentedScrubber* scrubber = controller->mainToolbarModule()->timeScrubber();
    ASSERT_NE(scrubber, nullptr);
    window->makeFirstResponder(scrubber);
    settle();
    ASSERT_EQ(window->firstResponder(), scrubber);
    press(Qt::Key_T);
    EXPECT_EQ(currentTool(), QVToolClassID("QVEditTool")) << "the letter stayed in the time display";
}

// File > Reveal Source Media with both hello.png layers selected: their one
// media item becomes the current object, selected once, with the media list
// and the inspector shown; a selection without image layers or audio
// tracks leaves it off.
TEST_F(MainMenuCommandsWindowTest, RevealSourceMediaSelectsTheMediaBehindTheSelectedLayersOnce)
{
    std::vector<QVObjectManipulator*> images;
    for (QVElement* e : layers())
        if (dynamic_cast<QVImageElement*>(e))
            images.push_back(e);
    ASSERT_EQ(images.size(), 2u);
    auto* first = static_cast<QVImageElement*>(images[0]);
    auto* second = static_cast<QVImageElement*>(images[1]);
    ASSERT_NE(first->getFootage(), nullptr);
    ASSERT_EQ(first->getFootage(), second->getFootage()) << "samples/hello uses one picture twice";

    std::vector<QVObjectManipulator*> groups;
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        if (auto* g = dynamic_cast<QVGroup*>(static_cast<QVObjectManipulator*>(*it)))
            groups.push_back(g);
    ASSERT_FALSE(groups.empty());
    selectOnly({groups.front()});
    QMenu* file = openMenu("Main Menu File");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(actionTitled(*file, "Main Menu Reveal Source Media")->isEnabled()) << "a group";

    selectOnly(images);
    file = openMenu("Main Menu File");
    ASSERT_NO_FATAL_FAILURE(choose(actionTitled(*file, "Main Menu Reveal Source Media")));
    EXPECT_EQ(scene->getCurrentObject(), first->getFootage());
    std::vector<QVObjectManipulator*> selected;
    for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it)
        if (*it)
            selected.push_back(*it);
    EXPECT_EQ(selected, std::vector<QVObjectManipulator*>{first->getFootage()});
    QVLayerAudioContainerModule* lists = controller->mainLayerAudioContainerModule();
    ASSERT_NE(lists, nullptr);
    EXPECT_TRUE(lists->isSubmoduleVisibleAtIndex(1)) << "the media list shows";
    QVLibraryInspectorContainerModule* utility = controller->mainLibraryInspectorContainerModule();
    ASSERT_NE(utility, nullptr);
    EXPECT_TRUE(utility->isSubmoduleVisibleAtIndex(1)) << "the inspector shows";
}

// A number typed anywhere in the window starts a time entry in the tool
// bar's time scrubber: the key responder hands it over and the scrubber
// takes the keyboard.
TEST_F(MainMenuCommandsWindowTest, ANumberTypedInTheWindowStartsATimeEntry)
{
    WGSegmentedScrubber* scrubber = controller->mainToolbarModule()->timeScrubber();
    ASSERT_NE(scrubber, nullptr);
    ASSERT_FALSE(scrubber->isEditing());
    window->makeFirstResponder(nullptr);
    settle();
    QTest::keyClick(widget, Qt::Key_1);
    settle();
    EXPECT_TRUE(scrubber->isEditing());
    EXPECT_EQ(window->firstResponder(), scrubber);
    QTest::keyClick(widget, Qt::Key_2);
    settle();
    EXPECT_EQ(scrubber->editText(), "12");
    QTest::keyClick(widget, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(scrubber->isEditing());
}

TEST_F(MainMenuCommandsWindowTest, TheHelpPagesOpenOnlyTheAddressesOfTheStringTable)
{
    rt::RecordingWorkspace recording;
    rt::WorkspaceScope scope(recording);
    // The string table holds no address for any of them: each item is there
    // and chosen opens nothing.
    for (const char* key : {"Main Menu Quick Tours", "Main Menu Late Breaking News", "Main Menu On The Web",
                            "Main Menu Support", "Main Menu Feedback"}) {
        SCOPED_TRACE(key);
        QMenu* help = openMenu("Main Menu Help");
        ASSERT_NE(help, nullptr);
        ASSERT_NO_FATAL_FAILURE(choose(actionTitled(*help, key)));
    }
    EXPECT_TRUE(recording.calls.empty());
}

namespace {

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

/// The headset renderer goes after the window: its viewers ask it for its
/// rotations until they close.
class HeadsetMenuWindowTest : public MainMenuCommandsWindowTest {
protected:
    void SetUp() override
    {
        // A headset renderer of its own, none left over with a reset asked.
        QVHMDRender::releaseInstance();
        MainMenuCommandsWindowTest::SetUp();
    }
    void TearDown() override
    {
        MainMenuCommandsWindowTest::TearDown();
        QVGLViewer::setResetViewMenuItemHook({});
        QVHMDRender::releaseInstance();
        KWHMDRender::setRuntime(nullptr);
    }
};

} // namespace

// A 360 project sent to a headset from the View menu: Reset Headset View
// stays disabled until the canvas mirrors the headset; then, chosen from the
// menu, the way the head faces becomes the headset's ahead. Written to look
// at, with PLEXA_KEEP_PICTURES: menu-reset-headset-view.png (the View menu's
// end while mirroring).
TEST_F(HeadsetMenuWindowTest, ResetHeadsetViewChosenWhileMirroringTakesTheHeadsTurnAsAhead)
{
    QVApplicationCommands::install(*application);
    KWHMDRender::setRuntime(std::make_shared<StillHeadset>());
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    const bool output = prefs->getOutputToHMD();
    prefs->setOutputToHMD(false);
    scene->getSettings().set360ProjectMode(static_cast<QV360ProjectMode>(1));
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);

    QMenu* view = openMenu("Main Menu View");
    ASSERT_NE(view, nullptr);
    QAction* reset = actionTitled(*view, "Main Menu Reset Headset View");
    ASSERT_NE(reset, nullptr);
    EXPECT_FALSE(reset->isEnabled()) << "no headset yet";
    choose(actionTitled(*view, "Main Menu Headset Output"));
    ASSERT_TRUE(QVHMDRender::isRenderingToHMD());
    view = openMenu("Main Menu View");
    ASSERT_NE(view, nullptr);
    reset = actionTitled(*view, "Main Menu Reset Headset View");
    ASSERT_NE(reset, nullptr);
    EXPECT_FALSE(reset->isEnabled()) << "sent to the headset, not mirrored";

    // The camera menu's Mirror HMD item, as the canvas answers it.
    window->makeFirstResponder(viewer);
    ASSERT_TRUE(application->sendAction("mirrorHMD:", nullptr, nullptr));
    settle();
    ASSERT_TRUE(viewer->hmdIsMirroring());
    view = openMenu("Main Menu View");
    ASSERT_NE(view, nullptr);
    reset = actionTitled(*view, "Main Menu Reset Headset View");
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(reset->isEnabled());

    const double yaw = 40.0 * M_PI / 180.0;
    KWHMDFrameMatrices poses;
    for (KWHMDEyePose& eye : poses.eyes) {
        eye.orientation[0] = std::cos(yaw / 2);
        eye.orientation[2] = std::sin(yaw / 2);
    }
    QVHMDRender* render = QVHMDRender::sharedInstance();
    ASSERT_NE(render, nullptr);
    render->frame(poses);
    EXPECT_EQ(render->getDefaultRotation().y, 0.0) << "not reset yet";
    choose(reset);
    render->frame(poses);
    EXPECT_DOUBLE_EQ(render->getDefaultRotation().y, -std::sin(yaw / 2));

    // The menu as it shows while mirroring (shown last: the popup takes
    // the keyboard from the window).
    if (const char* keep = std::getenv("PLEXA_KEEP_PICTURES")) {
        view->popup(widget->mapToGlobal(QPoint(200, 60)));
        settle();
        view->grab().save(QString::fromStdString(std::string(keep) + "/menu-reset-headset-view.png"));
        view->hide();
        window->makeKeyAndOrderFront();
        settle();
    }

    // Another camera ends the mirroring: the item goes off again.
    viewer->disableMirrorHMD();
    view = openMenu("Main Menu View");
    ASSERT_NE(view, nullptr);
    reset = actionTitled(*view, "Main Menu Reset Headset View");
    ASSERT_NE(reset, nullptr);
    EXPECT_FALSE(reset->isEnabled());
    choose(actionTitled(*view, "Main Menu Headset Output"));
    EXPECT_FALSE(QVHMDRender::isRenderingToHMD());
    prefs->setOutputToHMD(output);
}

} // namespace mainmenucommandswindow_test
