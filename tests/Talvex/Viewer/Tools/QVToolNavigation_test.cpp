// The tool base's drag protocol and the two view tools, in an 800 x 600
// viewer of an offscreen window over a 1920 x 1080 scene: the base tells
// the host of each change step and of the end; the pan tool moves the pan
// by the pointer's movement; the magnify tool clicks by 2 (Option 0.5) down
// to 0.01, zooms continuously by 2^(dx/100) about the press point, and
// zooms to a Command-drawn rectangle.

#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVMagnifyTool.h>
#include <Talvex/Viewer/Tools/QVPanTool.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <Vantrix/VxSimpleCamera.h>
#include <paneline/QVUIComponents.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>
#include <widgetry/WGCursor.h>

#include "Talvex/Document/DocumentTestSupport.h"
#include "ViewerToolFixture.h"
#include "support/GLBlendChecks.h"
#include "support/GLRecorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qvtoolnavigation_test {

using viewertooltest::CountingViewer;
using viewertooltest::StepTool;

class ToolTest : public viewertooltest::ViewerToolFixture {
protected:
    QVMagnifyTool* magnify()
    {
        viewer->setCurrentToolID(QVToolClassID("QVMagnifyTool"));
        return dynamic_cast<QVMagnifyTool*>(viewer->currentTool());
    }
};

TEST_F(ToolTest, TheDragProtocolNotifiesEachChangeAndTheEnd)
{
    auto tool = std::make_shared<StepTool>(viewer.get(), viewer.get(), nullptr, nullptr);
    StepTool* t = tool.get();
    viewer->setCurrentTool(tool, false);
    EXPECT_FALSE(t->handlesMousingInOnScreenControls());
    EXPECT_FALSE(t->displayDefaultOnScreenControls());
    EXPECT_TRUE(t->drawsInFilmSpace());
    EXPECT_EQ(t->getDefaultCursor(), "arrow");
    EXPECT_FALSE(t->isOneShotTool());

    // A drag without a press to the tool is ignored; a release still ends.
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 10, 10));
    EXPECT_EQ(t->steps, 0);
    t->mouseUp(at(ui::EventType::leftMouseUp, 10, 10));
    EXPECT_EQ(viewer->dones, 1);
    EXPECT_EQ(viewer->deltas, 0);

    viewer->mouseDown(at(ui::EventType::leftMouseDown, 120, 80));
    EXPECT_TRUE(t->hit());
    EXPECT_DOUBLE_EQ(t->startX(), 120);
    EXPECT_DOUBLE_EQ(t->startY(), 80);
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 130, 83));
    t->answer = false;
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 140, 86));
    viewer->mouseUp(at(ui::EventType::leftMouseUp, 140, 86));
    EXPECT_FALSE(t->hit());
    EXPECT_EQ(t->steps, 2);
    EXPECT_EQ(viewer->deltas, 1) << "only the step that changed something";
    EXPECT_EQ(viewer->dones, 2);

    t->endWithDocument(nullptr);
    EXPECT_EQ(t->document(), nullptr);
}

TEST_F(ToolTest, DeltasAreThePointersMovementWithYUp)
{
    StepTool tool(viewer.get(), viewer.get(), nullptr, nullptr);
    tool.mouseDown(at(ui::EventType::leftMouseDown, 100, 100));
    const ui::Event moved = at(ui::EventType::leftMouseDragged, 107, 103);
    EXPECT_DOUBLE_EQ(tool.getDeltaX(moved), 7);
    EXPECT_DOUBLE_EQ(tool.getDeltaY(moved), 3);
    ui::Event own = moved;
    own.deltaX = 2;
    own.deltaY = 3;
    EXPECT_DOUBLE_EQ(tool.getDeltaX(own), 2);
    EXPECT_DOUBLE_EQ(tool.getDeltaY(own), -3) << "an event's own y delta grows downwards";
}

TEST_F(ToolTest, TheToolStateRecordHasItsDefaults)
{
    const QVTransform3DToolState s;
    EXPECT_EQ(s.planeColor[3], 0.4f);
    EXPECT_EQ(s.lineWidth, 4.0f);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.sphereRadius, 90.0f);
    EXPECT_TRUE(s.showPlanes && s.showRings);
    EXPECT_EQ(s.scale, 1.0f);
}

TEST_F(ToolTest, ThePanToolPansByTheDragAndItsIconCentres)
{
    viewer->setCurrentToolID(QVToolClassID("QVPanTool"));
    auto* tool = dynamic_cast<QVPanTool*>(viewer->currentTool());
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->displayDefaultOnScreenControls());
    const double x = viewer->getPanX(), y = viewer->getPanY();
    drag(400, 300, 440, 270);
    EXPECT_DOUBLE_EQ(viewer->getPanX(), x + 40 * viewer->backingScaleFactor());
    EXPECT_DOUBLE_EQ(viewer->getPanY(), y - 30 * viewer->backingScaleFactor());
    tool->iconDoubleClick();
    const KWVector2<float> centre = viewer->viewToFilmCoords(400, 300);
    EXPECT_NEAR(centre.x, 0.0f, 1.0f);
    EXPECT_NEAR(centre.y, 0.0f, 1.0f);
}

TEST_F(ToolTest, MagnifyClicksDoubleHalveAndStopAtTheFloor)
{
    QVMagnifyTool* tool = magnify();
    ASSERT_NE(tool, nullptr);
    struct Case {
        double from;
        ui::ModifierFlags flags;
        double want;
    };
    for (const Case c : {Case{1.0, 0, 2.0}, Case{1.0, ui::kOptionKeyMask, 0.5}, Case{0.015, ui::kOptionKeyMask, 0.01}}) {
        viewer->setZoom(c.from);
        viewer->mouseDown(at(ui::EventType::leftMouseDown, 400, 300, c.flags));
        viewer->mouseUp(at(ui::EventType::leftMouseUp, 400, 300, c.flags));
        EXPECT_DOUBLE_EQ(viewer->getZoom(), c.want) << c.from;
    }
    // The icon: zoom 1 on the film's origin.
    tool->iconDoubleClick();
    EXPECT_DOUBLE_EQ(viewer->getZoom(), 1.0);
    const KWVector2<float> centre = viewer->viewToFilmCoords(400, 300);
    EXPECT_NEAR(centre.x, 0.0f, 1.0f);
    EXPECT_NEAR(centre.y, 0.0f, 1.0f);
}

TEST_F(ToolTest, MagnifyDragsZoomContinuouslyAboutThePressPoint)
{
    ASSERT_NE(magnify(), nullptr);
    struct Case {
        double dx, dy, factor;
    };
    for (const Case c : {Case{100, 0, 2.0}, Case{-200, 0, 0.25}, Case{0, 80, 1.0}, Case{50, 0, std::sqrt(2.0)}}) {
        viewer->setZoom(1.0, 400.0 - 960.0, 300.0 - 540.0);
        const double px = 250, py = 420;
        const KWVector2<float> before = viewer->viewToFilmCoords(static_cast<float>(px), static_cast<float>(py));
        viewer->mouseDown(at(ui::EventType::leftMouseDown, px, py));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, px + c.dx, py + c.dy));
        EXPECT_TRUE(dynamic_cast<QVMagnifyTool*>(viewer->currentTool())->showsCrosshairs());
        viewer->mouseUp(at(ui::EventType::leftMouseUp, px + c.dx, py + c.dy));
        EXPECT_NEAR(viewer->getZoom(), c.factor, 1e-12) << c.dx;
        const KWVector2<float> after = viewer->viewToFilmCoords(static_cast<float>(px), static_cast<float>(py));
        // The pan is kept in whole pixels: within a pixel at the new zoom.
        EXPECT_NEAR(after.x, before.x, 1.0 / c.factor + 1e-3) << c.dx;
        EXPECT_NEAR(after.y, before.y, 1.0 / c.factor + 1e-3) << c.dx;
    }
}

TEST_F(ToolTest, MagnifyCommandDragZoomsToTheRectangle)
{
    QVMagnifyTool* tool = magnify();
    ASSERT_NE(tool, nullptr);
    // Film rectangle 480 x 270 around the centre: a quarter of the scene.
    const KWVector2<float> a = viewer->viewToFilmCoords(160, 165);
    const KWVector2<float> b = viewer->viewToFilmCoords(640, 435);
    viewer->mouseDown(at(ui::EventType::leftMouseDown, 160, 165, ui::kCommandKeyMask));
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 300, 300, ui::kCommandKeyMask));
    EXPECT_TRUE(tool->showsBoundingBox());
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 640, 435, ui::kCommandKeyMask));
    viewer->mouseUp(at(ui::EventType::leftMouseUp, 640, 435, ui::kCommandKeyMask));
    EXPECT_FALSE(tool->showsBoundingBox());
    EXPECT_NEAR(viewer->getZoom(), std::min(1920.0 / (b.x - a.x), 1080.0 / (b.y - a.y)), 1e-9);
    const KWVector2<float> centre = viewer->viewToFilmCoords(400, 300);
    EXPECT_NEAR(centre.x, (a.x + b.x) / 2, 1.0f);
    EXPECT_NEAR(centre.y, (a.y + b.y) / 2, 1.0f);

    // In space-bar mode Command alone zooms continuously; Option-Command draws.
    tool->setSpacebarMode(true, false);
    viewer->setZoom(1.0);
    viewer->mouseDown(at(ui::EventType::leftMouseDown, 400, 300, ui::kCommandKeyMask));
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 500, 300, ui::kCommandKeyMask));
    EXPECT_TRUE(tool->showsCrosshairs());
    viewer->mouseUp(at(ui::EventType::leftMouseUp, 500, 300, ui::kCommandKeyMask));
    EXPECT_NEAR(viewer->getZoom(), 2.0, 1e-12);
}

// The cross and the zoom rectangle are drawn in the half-transparent
// overlay colour: blended over the canvas (which draws its tools with
// blending off), in a saved group that leaves blending off after.
TEST_F(ToolTest, MagnifyCrossAndRectangleBlendAndLeaveBlendingOff)
{
    QVMagnifyTool* tool = magnify();
    ASSERT_NE(tool, nullptr);
    for (const ui::ModifierFlags flags : {ui::ModifierFlags(0), ui::ModifierFlags(ui::kCommandKeyMask)}) {
        SCOPED_TRACE(flags ? "rectangle" : "cross");
        viewer->setZoom(1.0, 400.0 - 960.0, 300.0 - 540.0);
        const ui::Event down = at(ui::EventType::leftMouseDown, 300, 300, flags);
        const KWVector2<float> d = viewer->filmCoords2DForEvent(&down);
        viewer->mouseDown(down);
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, 340, 330, flags));
        ASSERT_TRUE(flags ? tool->showsBoundingBox() : tool->showsCrosshairs());
        // The drag that started the rectangle only started it: the next
        // one sets its far corner.
        const ui::Event further = at(ui::EventType::leftMouseDragged, 380, 350, flags);
        const KWVector2<float> c = viewer->filmCoords2DForEvent(&further);
        if (flags)
            viewer->mouseDragged(further);
        {
            plexa::test::GLRecorder gl;
            tool->draw();
            const std::vector<plexa::test::GLRecorder::Primitive> drawn = gl.primitives();
            ASSERT_EQ(drawn.size(), 1u);
            EXPECT_EQ(drawn[0].mode, flags ? Rasterine::GLenums::kLineLoop : Rasterine::GLenums::kLines);
            EXPECT_EQ(plexa::test::expectSeeThroughBlendedAndRestored(gl), 1u) << "the colour's alpha is 0.5";
            plexa::test::expectBlendedInSavedColourState(gl);
            // In the overlay colour, white at half alpha.
            const std::vector<plexa::test::GLRecorder::Call> colours = gl.named("color4f");
            ASSERT_EQ(colours.size(), 1u);
            EXPECT_EQ(colours[0].args, (std::vector<double>{1.0, 1.0, 1.0, 0.5}));
            // In film units: the cross 10 to each side of the press along x
            // and along y; the rectangle through the press, the far corner
            // and the two corners between, in that order.
            const std::vector<std::array<double, 2>> expected =
                flags ? std::vector<std::array<double, 2>>{{d.x, d.y}, {c.x, d.y}, {c.x, c.y}, {d.x, c.y}}
                      : std::vector<std::array<double, 2>>{{d.x - 10, d.y}, {d.x + 10, d.y}, {d.x, d.y - 10}, {d.x, d.y + 10}};
            ASSERT_EQ(drawn[0].vertices.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_NEAR(drawn[0].vertices[i].args[0], expected[i][0], 1e-4) << i;
                EXPECT_NEAR(drawn[0].vertices[i].args[1], expected[i][1], 1e-4) << i;
            }
            if (flags) {
                EXPECT_GT(std::abs(c.x - d.x), 1.0f) << "a rectangle with width";
                EXPECT_GT(std::abs(c.y - d.y), 1.0f) << "and height";
            }
        }
        viewer->mouseUp(at(ui::EventType::leftMouseUp, 380, 350, flags));
    }
}

TEST_F(ToolTest, MagnifyDirectionFollowsOption)
{
    QVMagnifyTool* tool = magnify();
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(tool->oscFlagsChanged(at(ui::EventType::flagsChanged, 0, 0)));
    EXPECT_TRUE(tool->oscFlagsChanged(at(ui::EventType::flagsChanged, 0, 0, ui::kOptionKeyMask)));
    EXPECT_EQ(tool->getDefaultCursor(), "zoomOut");
}

// Each tool's cursor over the canvas is one of the kit's: the window layer's
// own or a shared one asked for by its name.
TEST_F(ToolTest, EachToolShowsTheKitsCursorOfItsName)
{
    struct Case {
        const char* tool;
        std::string cursor;
        bool shared;
    };
    const Case cases[] = {
        {"QVEditTool", WGCursor::arrowCursor(), false},
        {"QVPanTool", WGCursor::openHandCursor(), false},
        {"QVMagnifyTool", WGCursor::zoomInCursor(), false},
        {"QVOrbitCameraTool", WGCursor::openHandCursor(), false},
        {"QVDollyCameraTool", WGCursor::openHandCursor(), false},
        {"QVPanCameraTool", WGCursor::openHandCursor(), false},
        {"QVWalkCameraTool", JXCursorWalkCamera, true},
        {"QVEyeDropperTool", JXCursorEyeDropper, true},
        {"QVRectTool", JXCursorCrossHairs, true},
        {"QVCircleTool", JXCursorCrossHairs, true},
        {"QVBezierTool", JXCursorPen, true},
        {"QVBSplineTool", JXCursorPenBspline, true},
        {"QVBezierMaskTool", JXCursorPenMask, true},
        {"QVBSplineMaskTool", JXCursorPenMaskBspline, true},
        {"QVFreeHandSplineTool", JXCursorCrossHairs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        viewer->setCurrentToolID(QVToolClassID(c.tool));
        QVTool* tool = viewer->currentTool();
        ASSERT_NE(tool, nullptr);
        ASSERT_EQ(tool->getClassID(), QVToolClassID(c.tool));
        const std::string cursor = tool->getDefaultCursor();
        EXPECT_EQ(cursor, c.cursor);
        EXPECT_EQ(WGCursor::isSharedCursorName(cursor), c.shared);
    }
    // The eyedropper leaves the selection's controls on the canvas, and
    // names itself from the string table.
    viewer->setCurrentToolID(QVToolClassID("QVEyeDropperTool"));
    ASSERT_NE(viewer->currentTool(), nullptr);
    EXPECT_TRUE(viewer->currentTool()->displayDefaultOnScreenControls());
    // Each tool names itself from the string table.
    struct Text {
        const char* tool;
        const char* name;
        const char* tooltip;
    };
    const Text texts[] = {
        {"QVEditTool", "Select/Transform", "Select and transform objects"},
        {"QVPanTool", "Pan", "Drag to move the canvas"},
        {"QVMagnifyTool", "Zoom", "Click to zoom in, Option-click to zoom out"},
        {"QVEyeDropperTool", "Eyedropper", "Click to pick the colour under the pointer"},
    };
    for (const Text& t : texts) {
        viewer->setCurrentToolID(QVToolClassID(t.tool));
        ASSERT_NE(viewer->currentTool(), nullptr);
        EXPECT_EQ(viewer->currentTool()->getName(), t.name) << t.tool;
        EXPECT_EQ(viewer->currentTool()->getTooltip(), t.tooltip) << t.tool;
    }
}

// Every tool is known by its fixed class identifier: the canvas makes it
// current by that identifier alone, and the tool answers the same one, so a
// stored tool choice, the component table and the camera HUD all find it.
TEST_F(ToolTest, EachToolIsFoundByItsFixedClassIdentifier)
{
    struct Case {
        const char* tool;
        KWUUID id;
    };
    const Case cases[] = {
        {"QVPanTool", KWUUID{0x82347DC1u, 0xF82111D6u, 0x968D0003u, 0x93670732u}},
        {"QVMagnifyTool", KWUUID{0x9922CCAEu, 0xF82111D6u, 0xB93D0000u, 0x33670732u}},
        {"QVEditTool", KWUUID{0xEAF19A4Eu, 0xF81E11D6u, 0x8CDC0003u, 0x93670732u}},
        {"QVOrbitCameraTool", KWUUID{0x13332080u, 0x87DC4CECu, 0xBE06580Fu, 0xEA41BE13u}},
        {"QVDollyCameraTool", KWUUID{0x80747CEEu, 0x124D4866u, 0xA0ACCB7Cu, 0xEE6EED81u}},
        {"QVPanCameraTool", KWUUID{0x56952065u, 0x0FF64048u, 0xA76F0172u, 0xB6060CA8u}},
        {"QVWalkCameraTool", KWUUID{0x22BEDB00u, 0x678F4FFEu, 0x9BE5023Cu, 0xBB0058C9u}},
        {"QVEyeDropperTool", KWUUID{0x192A0CF8u, 0xBEEB4631u, 0xA37EF470u, 0x3C40CB58u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        EXPECT_EQ(QVToolClassID(c.tool), c.id);
        EXPECT_NE(QVUIComponents::getInstance().findByClassID<QVToolComponent>(c.id), nullptr);
        EXPECT_FALSE(viewer->setCurrentToolID(KWUUID{0x504C5549u, 0x00010000u, 0u, 12u})) << "no tool answers a made-up identifier";
        EXPECT_TRUE(viewer->setCurrentToolID(c.id));
        ASSERT_NE(viewer->currentTool(), nullptr);
        EXPECT_EQ(viewer->currentTool()->getClassID(), c.id);
    }
}

} // namespace qvtoolnavigation_test
