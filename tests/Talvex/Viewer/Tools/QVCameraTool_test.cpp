// The camera tools on the viewer's own perspective camera, in an 800 x 600
// viewer of an offscreen window over a 1920 x 1080 scene: orbit angles per
// view unit and their speed factors, dolly and pan, resets that keep the
// camera's own components, and walking on the manual loop's clock.

#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVCameraTool.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <Vantrix/VxSimpleCamera.h>
#include <Vantrix/VxCamera.h>
#include <paneline/QVUIComponents.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include "Talvex/Document/DocumentTestSupport.h"
#include "ViewerToolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <memory>
#include <string>
#include <vector>

namespace qvcameratool_test {

class CameraToolTest : public viewertooltest::ViewerToolFixture {
protected:
    void SetUp() override
    {
        ViewerToolFixture::SetUp();
        // The viewer looks through the test's perspective camera (joining
        // the window chose the scene's camera).
        state()->setCameraType(1);
        state()->setCurrentCamera(KWPtr<VxCamera>(camera));
        ASSERT_EQ(cam(), camera.get());
    }
    /// The camera the viewer looks through.
    VxCamera* cam() { return viewer->getViewerState()->getCurrentCamera().get(); }

};


constexpr double k = QVCameraTool::kAnglePerUnit;

void expectVector(const KWVector3<double>& a, const KWVector3<double>& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
    EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}

ui::Event key(char32_t c, ui::EventType type, ui::ModifierFlags flags = 0)
{
    ui::Event e;
    e.type = type;
    e.modifierFlags = flags;
    // The character as UTF-8 (three bytes for the function keys).
    e.characters = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
    return e;
}

TEST_F(CameraToolTest, OrbitAnglesPerViewUnitAndTheirFactors)
{
    QVOrbitCameraTool tool(viewer.get(), viewer.get(), nullptr, nullptr);
    struct Case {
        double angleOfView;
        double dx, dy;
        ui::EventType type;
        ui::ModifierFlags flags;
        KWVector3<double> want;
        const char* what;
    };
    const auto drag = ui::EventType::leftMouseDragged;
    const auto right = ui::EventType::rightMouseDragged;
    const Case cases[] = {
        {40, 10, 0, drag, 0, {0, -10 * k, 0}, "perspective"},
        {40, 10, 0, drag, ui::kShiftKeyMask, {0, -100 * k, 0}, "Shift: coarse"},
        {40, 10, 0, drag, ui::kOptionKeyMask, {0, -k, 0}, "Option: fine"},
        {40, 10, 0, right, ui::kOptionKeyMask, {0, -10 * k, 0}, "Option on a right drag: normal"},
        {40, 10, 0, right, ui::kOptionKeyMask | ui::kShiftKeyMask, {0, -100 * k, 0}, "then Shift counts"},
        {40, 0, 5, drag, 0, {5 * k, 0, 0}, "upwards: about x"},
        {0, 3, -7, drag, 0, {0, 0, -7 * k}, "orthographic: roll by the larger"},
        {0, 4, 4, drag, 0, {0, 0, 4 * k}, "a tie takes the y delta"},
    };
    for (const Case& c : cases) {
        cam()->setAngleOfView(c.angleOfView);
        tool.mouseDown(at(ui::EventType::leftMouseDown, 100, 100));
        // The press hides the pointer and holds it where it is.
        EXPECT_TRUE(viewer->cursorIsHiddenAndDetached()) << c.what;
        EXPECT_TRUE(ui::Application::shared()->isPointerDetached()) << c.what;
        KWVector3<double> rotation;
        ASSERT_TRUE(tool.rotationFor(at(c.type, 100 + c.dx, 100 + c.dy, c.flags), rotation)) << c.what;
        expectVector(rotation, c.want, c.what);
        tool.mouseUp(at(ui::EventType::leftMouseUp, 100, 100));
        EXPECT_FALSE(viewer->cursorIsHiddenAndDetached()) << c.what;
        EXPECT_FALSE(ui::Application::shared()->isPointerDetached()) << c.what;
    }
}

TEST_F(CameraToolTest, OrbitingByAHundredUnitsTurnsTheCameraByAFifthOfPi)
{
    cam()->setEulerRotation(KWVector3<double>(0, 0, 0));
    cam()->setTranslation(KWVector3<double>(0, 0, 1000));
    viewer->setCurrentToolID(QVToolClassID("QVOrbitCameraTool"));
    ASSERT_NE(dynamic_cast<QVOrbitCameraTool*>(viewer->currentTool()), nullptr);
    drag(400, 300, 500, 300);
    const KWVector3<double> e = cam()->getEulerRotation();
    EXPECT_NEAR(e.y, -0.2 * std::numbers::pi, 1e-9);
    // Nothing selected: the camera turned about its focal point, which for a
    // frame camera is where it stands.
    const KWVector3<double> pivot = cam()->getFocalPoint();
    KWVector3<double> t;
    cam()->getTranslation(&t);
    EXPECT_NEAR((t - pivot).length(), 0, 1e-6);
    EXPECT_NEAR(t.z, 1000, 1e-6);

    viewer->currentTool()->reset();
    expectVector(cam()->getEulerRotation(), {0, 0, 0}, "the orbit reset");
}

TEST_F(CameraToolTest, DollyMovesAlongTheViewOrScalesAnOrthographicView)
{
    KWVector3<double> t;
    cam()->setTranslation(KWVector3<double>(0, 0, 100));
    cam()->setEulerRotation(KWVector3<double>(0, std::numbers::pi / 2, 0));
    QVDollyCameraTool::qvDolly(*cam(), 50);
    cam()->getTranslation(&t);
    expectVector(t, {50, 0, 100}, "along the camera's own z");

    cam()->setAngleOfView(0);
    cam()->setScale(1);
    QVDollyCameraTool::qvDolly(*cam(), 100);
    EXPECT_NEAR(cam()->getScale(), 2, 1e-12);
    QVDollyCameraTool::qvDolly(*cam(), -200);
    EXPECT_NEAR(cam()->getScale(), 0.5, 1e-12);
}

// The resets keep the camera's own components: for a turned camera those
// are taken in its own frame.
TEST_F(CameraToolTest, ResetsKeepTheCamerasOwnComponents)
{
    struct Case {
        double turnY;
        bool dolly;
        KWVector3<double> want;
        const char* what;
    };
    const Case cases[] = {
        {0, true, {10, 20, 0}, "dolly, unturned: x and y stay"},
        {0, false, {0, 0, 30}, "pan, unturned: z stays"},
        {std::numbers::pi / 2, true, {0, 20, 30}, "dolly, turned 90 degrees about y"},
        {std::numbers::pi / 2, false, {10, 0, 0}, "pan, turned 90 degrees about y"},
    };
    for (const Case& c : cases) {
        cam()->setEulerRotation(KWVector3<double>(0, c.turnY, 0));
        cam()->setTranslation(KWVector3<double>(10, 20, 30));
        if (c.dolly)
            QVDollyCameraTool(viewer.get(), viewer.get(), nullptr, nullptr).performReset();
        else
            QVPanCameraTool(viewer.get(), viewer.get(), nullptr, nullptr).performReset();
        KWVector3<double> t;
        cam()->getTranslation(&t);
        expectVector(t, c.want, c.what);
    }
}

// A camera turned off every axis (not a quarter turn, where a rotation and
// its inverse cut the same components): the dolly reset takes back exactly
// what a dolly added along the viewing axis, and the pan reset exactly the
// sideways move. Cutting the translation as rotated by the turn itself,
// instead of by its inverse, would put the camera off to the side: here
// that form is worked out too, to show how far it lands from the start.
TEST_F(CameraToolTest, OnATurnedCameraTheResetsTakeBackADollyAndAPan)
{
    const KWVector3<double> turns[] = {{0, std::numbers::pi / 4, 0}, {0.3, 0.7, 0.2}, {-1.1, 0.4, 2.5}};
    for (const KWVector3<double>& turn : turns) {
        cam()->setEulerRotation(turn);
        KWQuat<double> q;
        cam()->getRotation(&q);
        const KWVector3<double> start = QVCameraTool::rotate(q, KWVector3<double>(10, 20, 0));
        cam()->setTranslation(start);
        QVDollyCameraTool::qvDolly(*cam(), 40);
        KWVector3<double> dollied;
        cam()->getTranslation(&dollied);
        QVDollyCameraTool(viewer.get(), viewer.get(), nullptr, nullptr).performReset();
        KWVector3<double> t;
        cam()->getTranslation(&t);
        expectVector(t, start, "the dolly reset puts the camera back where the dolly began");

        // The turn's own rotation used twice: the local z cut from the
        // wrong frame, the camera moved sideways instead of back.
        KWVector3<double> u = QVCameraTool::rotate(q, dollied);
        u.z = 0;
        const KWVector3<double> twice = QVCameraTool::rotate(q, u);
        const double off = std::hypot(twice.x - start.x, twice.y - start.y, twice.z - start.z);
        EXPECT_GT(off, 1.0) << "the rotation twice lands " << off << " from the start";

        // Pan: a sideways move of the camera in its own frame, kept z.
        const KWVector3<double> along = QVCameraTool::rotate(q, KWVector3<double>(0, 0, 30));
        const KWVector3<double> side = QVCameraTool::rotate(q, KWVector3<double>(15, -5, 0));
        cam()->setTranslation(KWVector3<double>(along.x + side.x, along.y + side.y, along.z + side.z));
        QVPanCameraTool(viewer.get(), viewer.get(), nullptr, nullptr).performReset();
        cam()->getTranslation(&t);
        expectVector(t, along, "the pan reset keeps only the move along the viewing axis");
    }
}

TEST_F(CameraToolTest, PanningTheCameraMovesItAgainstTheDrag)
{
    cam()->setEulerRotation(KWVector3<double>(0, 0, 0));
    cam()->setTranslation(KWVector3<double>(0, 0, 500));
    viewer->setCurrentToolID(QVToolClassID("QVPanCameraTool"));
    drag(400, 300, 430, 290);
    KWVector3<double> t;
    cam()->getTranslation(&t);
    const double s = cam()->getFilmback().x / (1920.0 * 1.0);
    expectVector(t, {-30 * s, 10 * s, 500}, "the picture follows the pointer");
}

TEST_F(CameraToolTest, WalkingStepsOnTheLoopsClockAndStopsWhenTheKeyboardGoes)
{
    cam()->setEulerRotation(KWVector3<double>(0, 0, 0));
    cam()->setTranslation(KWVector3<double>(0, 0, 0));
    viewer->setCurrentToolID(QVToolClassID("QVWalkCameraTool"));
    auto* walk = dynamic_cast<QVWalkCameraTool*>(viewer->currentTool());
    ASSERT_NE(walk, nullptr);
    auto z = [&] {
        KWVector3<double> t;
        cam()->getTranslation(&t);
        return t.z;
    };
    EXPECT_FALSE(walk->keyDownOSC(key(U'\uF704', ui::EventType::keyDown))) << "not an arrow";
    EXPECT_TRUE(walk->keyDownOSC(key(ui::kUpArrowKey, ui::EventType::keyDown)));
    EXPECT_TRUE(walk->isWalking());
    EXPECT_EQ(z(), 0) << "nothing before the first tick";
    loop.advance(0.05);
    EXPECT_DOUBLE_EQ(z(), -75);
    loop.advance(0.05);
    EXPECT_DOUBLE_EQ(z(), -150);
    // Option at the next key event (an auto-repeat) makes the step 25.
    EXPECT_TRUE(walk->keyDownOSC(key(ui::kUpArrowKey, ui::EventType::keyDown, ui::kOptionKeyMask)));
    loop.advance(0.05);
    EXPECT_DOUBLE_EQ(z(), -175);
    EXPECT_TRUE(walk->keyUpOSC(key(ui::kUpArrowKey, ui::EventType::keyUp)));
    EXPECT_FALSE(walk->isWalking());
    loop.advance(0.5);
    EXPECT_DOUBLE_EQ(z(), -175);
    EXPECT_FALSE(walk->keyUpOSC(key(ui::kUpArrowKey, ui::EventType::keyUp))) << "no walk to stop";

    // The key-up never comes: the canvas losing the keyboard stops the walk.
    EXPECT_TRUE(walk->keyDownOSC(key(ui::kLeftArrowKey, ui::EventType::keyDown)));
    loop.advance(0.05);
    viewer->resignFirstResponder();
    EXPECT_FALSE(walk->isWalking());
    loop.advance(0.5);
    KWVector3<double> t;
    cam()->getTranslation(&t);
    EXPECT_DOUBLE_EQ(t.x, -75) << "one step to the left, then no more";
}

TEST_F(CameraToolTest, MouseLookStopsShortOfLookingStraightUp)
{
    cam()->setEulerRotation(KWVector3<double>(1.5, 0, 0));
    QVWalkCameraTool walk(viewer.get(), viewer.get(), nullptr, nullptr);
    walk.mouseDown(at(ui::EventType::leftMouseDown, 100, 100));
    // Up by 20 units: 1.5 + 0.126 passes π/2, so the step is dropped.
    EXPECT_FALSE(walk.performMouseDragAction(at(ui::EventType::leftMouseDragged, 100, 120)));
    EXPECT_NEAR(cam()->getEulerRotation().x, 1.5, 1e-9);
    EXPECT_TRUE(walk.performMouseDragAction(at(ui::EventType::leftMouseDragged, 110, 100)));
    EXPECT_NEAR(cam()->getEulerRotation().y, -10 * k, 1e-9);
    walk.mouseUp(at(ui::EventType::leftMouseUp, 110, 100));
}

} // namespace qvcameratool_test
