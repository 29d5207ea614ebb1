// The canvas tool bar: its two segmented controls built from the segment
// lists, following the current tool and the selection, and what a click
// chooses.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/state/QVCanvasState.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarModule.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVCanvasView.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGLViewerRenderClient.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <cmtime/CMTimeHelpers.h>
#include <handlewick/HKOnScreenControl.h>
#include <paramlink/QVFactories.h>
#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/ManualLoop.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <widgetry/WGSegmentedControl.h>

#include "ProjectWindowFixture.h"

#include <gtest/gtest.h>

#include <functional>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVToolbarSegmentedControl.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/Tools/QVEditTool.h>
#include <Talvex/Viewer/Tools/QVPanTool.h>
#include <Contourkit/QVShape.h>
#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

namespace canvastoolbar_test {

// Adds nothing of its own: canvas, scene and app, which the tests below use, all come from the
// project window fixture it derives from.
class CanvasToolbarTest : public projectwindowfixture::ProjectWindowFixture {};

namespace {

// Walks the built-in factory rows and returns the class ID of the first whose name matches. An
// unknown name gives a default KWUUID instead of an error, so callers check the node they create
// from the result.
KWUUID classOfFactory(const char* factoryName)
{
    // The name is wrapped in std::string so that the text is compared; two plain character
    // pointers would only compare addresses.
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    return KWUUID();
}

/// A tool that counts double clicks on its button.
class CountingTool : public QVTool {
public:
    // The four null arguments leave the tool with nothing to work on, which is enough here because
    // the test only counts calls.
    CountingTool() : QVTool(nullptr, nullptr, nullptr, nullptr) {}
    // Answers with the edit tool's own class ID, the same as the tool set in the ToolbarTest
    // constructor. A test that uses this tool therefore has to compare tool pointers, since the
    // class IDs could not tell the two apart.
    KWUUID getClassID() const override { return QVToolClassID("QVEditTool"); }
    void iconDoubleClick() override { ++doubleClicks; }
    int doubleClicks = 0;
};

} // namespace

class ToolbarTest : public CanvasToolbarTest {
protected:
    // Runs anew for each test, so each one starts with the edit tool current and with freshly
    // built controls.
    ToolbarTest()
    {
        // The component registry is a single shared instance that outlives a test, while this
        // constructor runs once per test. The size check keeps the core components from being
        // registered a second time.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, false);
        canvas->buildToolControls();
    }
    // The two controls are asked from the canvas at each call and not kept, so the tests hold no
    // pointer of their own that could go stale after a rebuild.
    QVToolbarSegmentedControl* left() const { return canvas->viewToolControl(); }
    QVToolbarSegmentedControl* right() const { return canvas->shapeToolControl(); }
    ui::MenuItem* editEntry(std::size_t mode8index) const { return canvas->menuItemForSegment(left(), 0, mode8index); }
};

// Checks the lists as built, before any update. The edit mode menu and the navigation menu are
// filtered differently, so their item counts are checked separately.
TEST_F(ToolbarTest, TheControlsCarryTheSegmentListsAndDropToolsThatCannotBeMade)
{
    // Fatal on purpose, as the lines below dereference the control.
    ASSERT_NE(left(), nullptr);
    EXPECT_EQ(left()->segmentCount(), 3);
    EXPECT_EQ(right()->segmentCount(), 5);
    EXPECT_EQ(left()->segment(0).imageName, "M_Toolbar_Select");
    EXPECT_EQ(left()->segment(1).imageName, "M_Toolbar_3DTransform");
    // The edit modes' menu keeps its nine entries (they have labels)...
    ASSERT_NE(left()->menuForSegment(0), nullptr);
    EXPECT_EQ(left()->menuForSegment(0)->items().size(), 9u);
    // ...the navigation menu only the tools that are built: pan, zoom and walk.
    ASSERT_NE(left()->menuForSegment(2), nullptr);
    // The count has to be certain before items 0 to 2 are indexed below, hence an assertion that
    // ends the test.
    ASSERT_EQ(left()->menuForSegment(2)->items().size(), 3u);
    EXPECT_EQ(left()->menuForSegment(2)->items()[0]->title(), "Pan");
    EXPECT_EQ(left()->menuForSegment(2)->items()[1]->title(), "Zoom");
    EXPECT_EQ(left()->menuForSegment(2)->items()[2]->title(), "Walk");
    // Glyph 25 has a picture name and 26 has none. The answer for 26 must be an empty string and
    // not null, which EXPECT_STREQ treats as different.
    EXPECT_STREQ(createToolGlyph(25), "M_Toolbar_BsplineMask");
    EXPECT_STREQ(createToolGlyph(26), "");
}

// Each segment menu is found on its own control and segment; a menu of
// neither control (or none) has no host, and a click on its item changes
// nothing. Deselecting leaves no segment selected, and twice is harmless.
TEST_F(ToolbarTest, AMenusHostIsTheControlWhoseSegmentShowsIt)
{
    struct Case {
        const char* what;
        QVToolbarSegmentedControl* control;
        int segment;
    };
    // The six segments that carry a menu: 0 and 2 on the left control, 0, 1, 3 and 4 on the right.
    // Segment 2 on the right is checked after the loop as the one without a menu.
    const std::vector<Case> cases = {
        {"edit modes", left(), 0}, {"navigation", left(), 2}, {"shapes", right(), 0},
        {"curves", right(), 1},    {"text", right(), 3},      {"masks", right(), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::Menu* menu = c.control->menuForSegment(c.segment);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(canvas->qv_segmentedControlHostingMenu(menu), c.control);
        EXPECT_EQ(c.control->segmentWithMenu(menu), c.segment);
        // Asking the opposite control as well shows that a menu belongs to one control only; -1 is
        // the answer for a menu it does not show.
        QVToolbarSegmentedControl* other = c.control == left() ? right() : left();
        EXPECT_EQ(other->segmentWithMenu(menu), -1);
    }
    EXPECT_EQ(right()->menuForSegment(2), nullptr) << "the paint stroke is a single choice";
    EXPECT_EQ(canvas->qv_segmentedControlHostingMenu(nullptr), nullptr);
    EXPECT_EQ(left()->segmentWithMenu(nullptr), -1);
    // A menu that was never given to either control. The item is shared between the menu and the
    // test, so the raw pointer passed to the click below stays valid.
    ui::Menu stray;
    auto item = std::make_shared<ui::MenuItem>("Stray", "qv_segmentedControlPressed:");
    stray.addItem(item);
    EXPECT_EQ(canvas->qv_segmentedControlHostingMenu(&stray), nullptr);
    const KWUUID before = canvas->getCurrentTool()->getClassID();
    // Selects a segment first, so that a click which wrongly cleared or moved the selection would
    // be noticed.
    left()->setSelected(true, 1);
    // With no control passed, the canvas can only go by the item's menu to find the host, and this
    // menu has none.
    canvas->qv_segmentedControlPressed(nullptr, item.get(), false);
    EXPECT_EQ(canvas->getCurrentTool()->getClassID(), before);
    EXPECT_EQ(left()->selectedSegment(), 1) << "an ignored click keeps the selection";

    left()->deselectSelectedSegment();
    EXPECT_EQ(left()->selectedSegment(), -1);
    left()->deselectSelectedSegment();
    EXPECT_EQ(left()->selectedSegment(), -1);

    // A choice made with every field given keeps each.
    const KWUUID pan = QVToolClassID("QVPanTool");
    // The type (1) and the glyph (10) are neighbouring integers with different values, so mixing
    // them up would fail the checks below. No control component is passed, so that field has to
    // stay empty.
    const QVToolbarSegmentObject o = QVToolbarSegmentObject::SegmentObjectWithToolID(
        pan, QVToolbarSegmentObject::Action::setTool, 0, 1, 10, "L", "T", "Pan Tool");
    EXPECT_EQ(o.toolID, pan);
    EXPECT_EQ(o.action, QVToolbarSegmentObject::Action::setTool);
    EXPECT_EQ(o.type, 1);
    EXPECT_EQ(o.toolPickerGlyph, 10u);
    EXPECT_EQ(o.label, "L");
    EXPECT_EQ(o.toolTip, "T");
    EXPECT_EQ(o.messageTracerLabel, "Pan Tool");
    EXPECT_TRUE(o.oscComponent.empty());
}

// Sets the mode and the class directly on the canvas, then calls updateToolbarState and reads the
// result from the controls.
TEST_F(ToolbarTest, WithNothingSelectedEveryEditModeIsOfferedAndTheCurrentModeIsShown)
{
    scene->clearSelection();
    // 4 is the object mode bit, the state in which the current control class decides the entry
    // shown.
    canvas->setOSCState(4);
    canvas->setCurrentOSCClass(QVOSCComponentClassID("QVTransformOSC_UIComponent"));
    canvas->updateToolbarState();
    for (const auto& item : left()->menuForSegment(0)->items())
        EXPECT_TRUE(item->isEnabled()) << item->title();
    EXPECT_TRUE(left()->isEnabledForSegment(0));
    EXPECT_TRUE(left()->isEnabledForSegment(1));
    EXPECT_EQ(left()->selectedSegment(), 0);
    EXPECT_EQ(left()->segment(0).tag, 0); // the transform entry
    EXPECT_EQ(right()->selectedSegment(), -1);

    // The drop-shadow class shows its entry.
    canvas->setCurrentOSCClass(QVOSCComponentClassID("QVDropShadowOSC_UIComponent"));
    canvas->updateToolbarState();
    // The tag is the position of the shown entry in its segment's list: 0 is transform, 2 drop
    // shadow and 8 adjust. The picture name is checked too, because tag and picture must change
    // together.
    EXPECT_EQ(left()->segment(0).tag, 2);
    EXPECT_EQ(left()->segment(0).imageName, "M_Toolbar_DropShadow");
}

TEST_F(ToolbarTest, AdjustModeShowsTheAdjustItemEntry)
{
    canvas->setOSCState(2); // effect controls, adjust mode
    canvas->updateToolbarState();
    EXPECT_EQ(left()->selectedSegment(), 0);
    // Entry 8 is the same one the test takes from objects[8] further down.
    EXPECT_EQ(left()->segment(0).tag, 8);
    EXPECT_EQ(left()->segment(0).imageName, "M_Toolbar_AdjustObject");
    EXPECT_TRUE(canvas->canUseAdjustTool());

    // Choosing the adjust entry with effect controls available only leaves
    // object mode; the class is none.
    const QVToolbarSegmentObject& adjust = qv_viewSegmentObjects()[0].objects[8];
    // 6 is object mode (4) together with effect controls (2). Choosing the adjust entry clears the
    // 4 and keeps the 2, so the state goes from 6 to 2.
    canvas->setOSCState(6);
    canvas->qv_setEditToolWithSegmentObject(adjust);
    EXPECT_EQ(canvas->OSCState(), 2u);
    EXPECT_TRUE(canvas->getCurrentOSCClass().isNull());
}

TEST_F(ToolbarTest, TheEditShapeModeChoosesTheShapesOwnControlClass)
{
    const QVToolbarSegmentObject& editShape = qv_viewSegmentObjects()[0].objects[6];
    // Guards the index: if the list were reordered, entry 6 would be another mode and the checks
    // below would test the wrong thing.
    ASSERT_EQ(editShape.mode, 10);
    // Without a selected shape the class is none, in object mode.
    scene->clearSelection();
    canvas->setOSCState(0);
    // Starting from state 0, the choice itself has to switch object mode on, which is why the
    // state below is 4 even though no class was found.
    canvas->qv_setEditToolWithSegmentObject(editShape);
    EXPECT_TRUE(canvas->getCurrentOSCClass().isNull());
    EXPECT_EQ(canvas->OSCState(), 4u);

    // A selected rectangle shape: the rectangle control; another shape type:
    // the super-ellipse control.
    QVSceneNode* node = app.createSceneNode(classOfFactory("QVRotoshape_Factory"), KWString("Shape"), 0);
    // The factory hands back a general scene node; the cast confirms that the name led to a shape
    // before it is added and selected.
    auto* shape = dynamic_cast<QVRotoshape*>(node);
    ASSERT_NE(shape, nullptr);
    scene->addRootNode(shape);
    // The edit shape entry takes its class from the selected shape, so adding the node to the
    // scene is not enough.
    scene->selectObject(shape, false, false);
    QVChannelEnum* type = nullptr;
    // Depth-first search for the shape type channel. It is a std::function captured by reference
    // so that it can call itself. A child that is no folder casts to null and ends that branch at
    // once, and a found channel stops the remaining loops.
    std::function<void(QVChannelFolder*)> look = [&](QVChannelFolder* f) {
        for (std::size_t i = 0; f && !type && i < f->getNumberOfChildren(); ++i) {
            if (auto* e = dynamic_cast<QVChannelEnum*>(f->getChild(i)); e && e->getID() == QVShape::kShapeTypeID)
                type = e;
            look(dynamic_cast<QVChannelFolder*>(f->getChild(i)));
        }
    };
    look(shape->getRootChannel());
    // The object folder is searched only if the root channel did not lead to the type.
    if (!type)
        look(&shape->getObjectFolder());
    ASSERT_NE(type, nullptr);
    type->setValue(kCMTimeZero, QVRotoshape::kShapeTypeRectangle);
    // The entry is chosen again after each change of type, because the class checked is the one
    // picked at the moment of choosing.
    canvas->qv_setEditToolWithSegmentObject(editShape);
    EXPECT_EQ(canvas->getCurrentOSCClass(), QVOSCComponentClassID("QVRectangleOSC_UIComponent"));
    type->setValue(kCMTimeZero, QVRotoshape::kShapeTypeSuperEllipse);
    canvas->qv_setEditToolWithSegmentObject(editShape);
    EXPECT_EQ(canvas->getCurrentOSCClass(), QVOSCComponentClassID("QVSuperEllipseOSC_UIComponent"));
}

// The query answers from the controls the active viewer shows, whatever the
// current class and the object-mode flag say.
TEST_F(ToolbarTest, AControlClassIsActiveExactlyWhileTheViewerShowsAControlMadeByIt)
{
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    // Starts from an empty viewer, so that only the controls a case adds can answer.
    viewer->removeAllOnScreenControls();
    const KWUUID transform = QVOSCComponentClassID("QVTransformOSC_UIComponent");
    const KWUUID pivot = QVOSCComponentClassID("QVPivotOSC_UIComponent");
    const KWUUID crop = QVOSCComponentClassID("QVCropOSC_UIComponent");
    struct Case {
        const char* what;
        std::vector<KWUUID> shown; // the classes of the controls in the viewer
        std::uint32_t state;
        KWUUID current;
        KWUUID asked;
        bool active;
    };
    // The state and the current class vary against the shown controls, so an answer taken from
    // either of them would fail a row. In the last row a control without a class is shown and no
    // class is asked for; the two are equal, yet the answer must be no.
    const std::vector<Case> cases = {
        {"no control, though the class is current in object mode", {}, 4, transform, transform, false},
        {"a control of the class", {transform}, 4, transform, transform, true},
        {"a control of the class, effect mode", {transform}, 2, KWUUID(), transform, true},
        {"a control of the class, another one current", {pivot, transform}, 4, crop, transform, true},
        {"only controls of other classes", {pivot, crop}, 4, transform, transform, false},
        {"a control made without a component", {KWUUID()}, 4, transform, transform, false},
        {"none is never active", {KWUUID()}, 4, KWUUID(), KWUUID(), false},
    };
    for (const Case& c : cases) {
        viewer->removeAllOnScreenControls();
        // All controls are made alike with null arguments; the class ID passed beside each one is
        // what makes them differ.
        for (const KWUUID& id : c.shown)
            viewer->addOnScreenControl(std::make_unique<HKOnScreenControl>(nullptr, nullptr, nullptr, nullptr), id);
        canvas->setOSCState(c.state);
        canvas->setCurrentOSCClass(c.current);
        EXPECT_EQ(canvas->isOSCActive(c.asked), c.active) << c.what;
    }
    viewer->removeAllOnScreenControls();
    EXPECT_FALSE(canvas->isOSCActive(pivot)) << "removed controls answer no more";
}

TEST_F(ToolbarTest, ChoosingANavigationToolMakesItCurrentAndTheToolbarFollows)
{
    // A press on the control itself carries no menu item, so the choice is read from the selected
    // segment and its tag. Both are set by hand before the press.
    left()->setSelected(true, 2);
    left()->segment(2).tag = 0; // the pan entry
    canvas->qv_segmentedControlPressed(left(), nullptr, false);
    EXPECT_NE(dynamic_cast<QVPanTool*>(canvas->getCurrentTool()), nullptr);
    canvas->updateToolbarState();
    EXPECT_EQ(left()->selectedSegment(), 2);
    EXPECT_EQ(left()->segment(2).tag, 0);

    // From the menu: the zoom entry takes the segment over.
    ui::MenuItem* zoom = left()->menuForSegment(2)->items()[1].get();
    // A choice from the menu passes the item and no control. Zoom is item 1 of the navigation
    // menu, so the segment's tag becomes 1 and its picture follows.
    canvas->qv_segmentedControlPressed(nullptr, zoom, false);
    EXPECT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("QVMagnifyTool"));
    EXPECT_EQ(left()->segment(2).imageName, "M_Toolbar_Zoom");
    EXPECT_EQ(left()->segment(2).tag, 1);
    EXPECT_EQ(right()->selectedSegment(), -1);
}

TEST_F(ToolbarTest, ADoubleClickGoesToTheCurrentToolAndChoosesNothing)
{
    auto tool = std::make_shared<CountingTool>();
    // The canvas shares ownership from the next line on; the raw pointer serves to read the
    // counter and to compare identity.
    CountingTool* raw = tool.get();
    canvas->setCurrentTool(tool, nullptr, false);
    // Segment 2 with tag 0 is the pan entry, which a single click would make current. The tool
    // still being the same object afterwards shows that the double click chose nothing.
    left()->setSelected(true, 2);
    left()->segment(2).tag = 0;
    canvas->qv_segmentedControlPressed(left(), nullptr, true);
    EXPECT_EQ(raw->doubleClicks, 1);
    EXPECT_EQ(canvas->getCurrentTool(), raw);
}

TEST_F(ToolbarTest, WithoutA3DSceneWalkingIsNotOfferedAndShapesAreOnlyWithoutThe360View)
{
    canvas->updateToolbarState();
    EXPECT_FALSE(canvas->canWalk3D());
    EXPECT_TRUE(canvas->canUseShapeTool());
    // Camera type 9 is one of the 360 views; the shape tools are withdrawn there and come back
    // with type 0.
    canvas->activeViewerState()->setCameraType(9);
    EXPECT_FALSE(canvas->canUseShapeTool());
    canvas->activeViewerState()->setCameraType(0);
}

// With a camera in the scene walking is offered through the active and
// perspective cameras and the 360 views, never through the six orthographic
// views; there the walk tool gives way to the edit tool at the next update.
TEST_F(ToolbarTest, WalkingIsOfferedInA3DSceneExceptThroughTheOrthographicViews)
{
    QVSceneNode* camera = app.createSceneNode(classOfFactory("QVCamera_Factory"), KWString("Camera"), 0);
    ASSERT_NE(camera, nullptr);
    scene->addRootNode(camera);
    // Without this the cases that expect walking would fail for lack of a 3D scene and not because
    // of the camera type.
    ASSERT_TRUE(scene->has3DObjects(true));
    // Types 2 to 7 are the six orthographic views. Type 8 is not in the table, so the test says
    // nothing about it.
    const struct {
        std::uint32_t type;
        bool walks;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, false},
                 {5, false}, {6, false}, {7, false}, {9, true}, {10, true}};
    for (const auto& k : cases) {
        canvas->activeViewerState()->setCameraType(k.type);
        EXPECT_EQ(canvas->canWalk3D(), k.walks) << "camera type " << k.type;
    }
    canvas->activeViewerState()->setCameraType(1);
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVWalkCameraTool"), nullptr, false));
    // An update in a view that allows walking must leave the tool alone; this is the counterpart
    // to the fallback checked below.
    canvas->updateToolbarState();
    EXPECT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("QVWalkCameraTool"));
    // Changing the view does not by itself replace the tool in this test; the edit tool is
    // expected after the update that follows.
    canvas->activeViewerState()->setCameraType(4);
    canvas->updateToolbarState();
    EXPECT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("QVEditTool"));
    canvas->activeViewerState()->setCameraType(1);
}

TEST_F(ToolbarTest, ATimerRedisplaysWhileTheToolAsksForIt)
{
    class Ticking : public QVTool {
    public:
        Ticking() : QVTool(nullptr, nullptr, nullptr, nullptr) {}
        // An ID made up for this test, so the tool is handed to the canvas as an object and not
        // chosen by its ID.
        KWUUID getClassID() const override { return KWUUID(9, 9, 9, 9); }
        // A positive interval, in seconds, is how a tool asks for repeated redisplay.
        double getRefreshInterval() override { return 0.5; }
    };
    // The timer is checked right after the tool is set, without running a loop, so it must be
    // started by the change of tool itself. Replacing the tool below has to stop it in the same
    // way.
    canvas->setCurrentTool(std::make_shared<Ticking>(), nullptr, true);
    EXPECT_TRUE(canvas->toolTimerRunning());
    canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true);
    EXPECT_FALSE(canvas->toolTimerRunning());
}

} // namespace canvastoolbar_test
