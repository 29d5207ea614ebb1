// The transform control of a 200 x 100 element inside a layer, in an
// 800 x 600 viewer of an offscreen window (picked by the kit's CPU
// recorder): its parts are picked where the film-to-view transform puts the
// outline's corners and edge middles, and drags of the handles scale about
// the opposite side (Option: the anchor point; Shift: both axes) and rotate
// about the anchor point (Shift: by 45°).

#include "../../CompositorObject/ElementTestSupport.h"
#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"
#include "support/GLBlendChecks.h"
#include "support/GLRecorder.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGuide.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/Viewer/OnScreenControls/QVChannelPosition3DOSC.h>
#include <ui/Menu.h>
#include <Talvex/Viewer/OnScreenControls/QVDropShadowOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVDropZonePanScanOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVScale3DOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVTransform3DOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVTransformOSC.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVViewerSnaps.h>
#include <Talvex/Viewer/Tools/QVEditTool.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxSimpleCamera.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWQuat.h>
#include <footloom/FLTestClip.h>
#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <runtime/ManualLoop.h>
#include <runtime/UserDefaults.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>
#include <widgetry/WGColor.h>

#include <Talvex/Viewer/QVInfoBarStatusText.h>
#include <handlewick/HKMultiResTexture.h>
#include <widgetry/WGColor.h>
#include <handlewick/HKScale3DImpl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace qvtransformosc_test {

/// An element of the element factory (so that it gets the element's
/// controls) whose untransformed image is a fixed rectangle.
class FactoryBox : public QVElement {
public:
    FactoryBox(QVFactory* factory, const KWRect<double>& box) : QVElement(factory, KWString("Box"), 0), box(box) {}
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override { rect = box; }
    KWRect<double> box;
};

std::vector<QVSceneNode*> childrenOf(QVSceneNode* node)
{
    std::vector<QVSceneNode*> list;
    for (auto it = node->begin_descendants(); it != node->end_descendants(); ++it)
        list.push_back(*it);
    return list;
}

class TransformOSCTest : public elementtest::ElementFixture {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        QVSceneSettings& settings = scene().getSettings();
        settings.width = 1920;
        settings.height = 1080;
        layer = make<QVGroup>("QVGroup_Factory", "Layer");
        scene().addRootNode(layer);
        QVFactory* factory = QVFactories::getInstance().findFactory(elementtest::classOf("QVElement_Factory"));
        ASSERT_NE(factory, nullptr);
        box = new FactoryBox(factory, KWRect<double>(-100, -50, 200, 100));
        layer->addDescendantAfter(box, nullptr);
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(document.get());
        viewer->setViewerState(document->getViewerState(0));
        document->getViewerState(0)->setOverlayOptions(0);
        // The animation path (option 8) goes with every selected node; these
        // cases look at the transform control alone.
        document->getViewerState(0)->setOSCOptions(document->getViewerState(0)->getOSCOptions() & ~8u);
        window.contentView()->addSubview(viewer);
        viewer->setCurrentToolID(QVToolClassID("QVEditTool"));
        viewer->setZoom(1.0, 400.0 - 960.0, 300.0 - 540.0); // film (0, 0) at the view's centre
        scene().selectObject(box, false, false);
        viewer->onScreenControlsSelectionChanged();
        // Drawn once: the view's framebuffer, which GL picking draws into, exists.
        window.makeKeyAndOrderFront();
        ui::offscreen::renderToImage(window);
        ASSERT_EQ(viewer->onScreenControls().size(), 1u);
        control = dynamic_cast<QVTransformOSC*>(viewer->onScreenControls()[0]);
        ASSERT_NE(control, nullptr) << "the selection shows the transform control";
    }
    void TearDown() override
    {
        viewer->removeFromSuperview();
        rt::MainLoop::install(nullptr);
    }
    /// An event at view pixel (x, y) (y up).
    ui::Event at(ui::EventType type, double x, double y, ui::ModifierFlags flags = 0)
    {
        const double scale = viewer->backingScale();
        ui::Event e;
        e.type = type;
        e.locationInWindow = ui::Point{x / scale, 600 - y / scale};
        e.clickCount = 1;
        e.modifierFlags = flags;
        return e;
    }
    KWVector2<double> viewOf(double fx, double fy)
    {
        const KWVector2<float> v = viewer->filmToViewCoords(KWVector2<float>(static_cast<float>(fx), static_cast<float>(fy)));
        return KWVector2<double>(v.x, v.y);
    }
    std::int32_t partAt(const KWVector2<double>& p)
    {
        // By GL selection in the view's framebuffer, and by the CPU recorder: the same part.
        HKSetPickMode(HKPickMode::cpu);
        viewer->mouseMoved(at(ui::EventType::mouseMoved, p.x, p.y));
        const std::int32_t cpu = viewer->hitActivePart();
        HKSetPickMode(HKPickMode::automatic);
        viewer->mouseMoved(at(ui::EventType::mouseMoved, p.x + 400, p.y + 400)); // away, then back
        viewer->mouseMoved(at(ui::EventType::mouseMoved, p.x, p.y));
        EXPECT_EQ(viewer->hitActivePart(), cpu) << "GL and CPU disagree at " << p.x << ", " << p.y;
        return viewer->hitActivePart();
    }
    void drag(const KWVector2<double>& from, const KWVector2<double>& to, ui::ModifierFlags flags = 0)
    {
        viewer->mouseMoved(at(ui::EventType::mouseMoved, from.x, from.y));
        viewer->mouseDown(at(ui::EventType::leftMouseDown, from.x, from.y, flags));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, (from.x + to.x) / 2, (from.y + to.y) / 2, flags));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, to.x, to.y, flags));
        viewer->mouseUp(at(ui::EventType::leftMouseUp, to.x, to.y, flags));
    }
    void reset()
    {
        box->setTranslation(0, 0, 0, kCMTimeZero);
        box->setScale(1, 1, 1, kCMTimeZero);
        box->setRotation(0, 0, 0, kCMTimeZero);
    }
    KWVector3<double> position()
    {
        double x = 0, y = 0, z = 0;
        box->getTranslation(&x, &y, &z, kCMTimeZero);
        return {x, y, z};
    }
    KWVector3<double> scale()
    {
        QVOSCObjectDelegate delegate(box->getRootChannel(), nullptr, nullptr);
        return delegate.getScale();
    }
    double rotationDegrees()
    {
        KWVector3<double> r;
        box->getRotation(&r, kCMTimeZero);
        return r.z * 180.0 / std::numbers::pi;
    }

    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(100, 50, 800, 600)};
    QVGroup* layer = nullptr;
    FactoryBox* box = nullptr;
    std::shared_ptr<QVGLViewer> viewer;
    QVTransformOSC* control = nullptr;
};

// A control registering through its host is listed by the component of its
// class identifier for that viewer, and leaves the list when it deregisters;
// an identifier no component has lists nothing.
TEST_F(TransformOSCTest, TheViewerRegistersControlsWithTheComponentOfTheirClass)
{
    const KWUUID shadows = QVOSCComponentClassID("QVDropShadowOSC_UIComponent");
    auto* component = QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(shadows);
    ASSERT_NE(component, nullptr);
    std::vector<HKOnScreenControl*> listed;
    viewer->getActiveOSCsWithID(shadows, listed);
    const std::size_t before = listed.size();
    viewer->registerOSC(control, shadows);
    listed.clear();
    viewer->getActiveOSCsWithID(shadows, listed);
    ASSERT_EQ(listed.size(), before + 1);
    EXPECT_EQ(listed.back(), control);
    listed.clear();
    component->getActiveControllers(viewer.get(), listed);
    EXPECT_EQ(listed.back(), control) << "the component lists it for this viewer";
    viewer->deregisterOSC(control, shadows);
    listed.clear();
    viewer->getActiveOSCsWithID(shadows, listed);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), control), 0);
    listed.clear();
    viewer->getActiveOSCsWithID(KWUUID{1u, 2u, 3u, 4u}, listed);
    EXPECT_TRUE(listed.empty());
}

TEST_F(TransformOSCTest, ThePartsArePickedAtTheOutlinesCornersAndEdgeMiddles)
{
    // Film points of the handles: the box spans (−100, −50) to (100, 50).
    struct Case {
        std::int32_t part;
        double fx, fy;
    };
    for (const Case c : {Case{1, -100, 50}, Case{2, 0, 50}, Case{3, 100, 50}, Case{4, 100, 0}, Case{5, 100, -50},
                         Case{6, 0, -50}, Case{7, -100, -50}, Case{8, -100, 0}, Case{10, 0, 0}}) {
        const KWVector2<double> want = viewOf(c.fx, c.fy);
        KWVector2<double> drawn;
        ASSERT_TRUE(control->viewPointOfPart(c.part, drawn)) << c.part;
        EXPECT_NEAR(drawn.x, want.x, 1.0) << c.part;
        EXPECT_NEAR(drawn.y, want.y, 1.0) << c.part;
        EXPECT_EQ(partAt(want), c.part) << c.part;
    }
    KWVector2<double> rotate;
    ASSERT_TRUE(control->viewPointOfPart(9, rotate));
    EXPECT_NEAR(rotate.x, viewOf(0, 50).x, 1.0);
    EXPECT_GT(rotate.y, viewOf(0, 50).y + 10) << "above the top edge";
    EXPECT_EQ(partAt(rotate), 9);
    EXPECT_EQ(partAt(viewOf(50, 25)), 11) << "the body";
    EXPECT_EQ(partAt(viewOf(300, 300)), 0) << "outside";
    EXPECT_EQ(QVTransformOSC::accessibilityHandleName(4), "QVTransformOSC Right");
}

TEST_F(TransformOSCTest, ScaleHandlesKeepTheOppositeSideOrTheAnchorPointInPlace)
{
    struct Case {
        const char* what;
        double fx, fy;   // the handle's film point
        double tx, ty;   // where it is dragged to
        ui::ModifierFlags flags;
        double sx, sy;   // the scale after
        double px, py;   // the position after
    };
    const Case cases[] = {
        {"right edge", 100, 0, 200, 30, 0, 1.5, 1.0, 50, 0},
        {"right edge, Shift", 100, 0, 200, 0, ui::kShiftKeyMask, 1.5, 1.5, 50, 0},
        {"top edge", 0, 50, 0, 100, 0, 1.0, 1.5, 0, 25},
        {"corner, free", 100, 50, 200, 150, 0, 1.5, 2.0, 50, 50},
        {"corner, Shift keeps the aspect", 100, 50, 200, 60, ui::kShiftKeyMask, 1.5, 1.5, 50, 25},
        {"left edge, Option: about the anchor", -100, 0, -200, 0, ui::kOptionKeyMask, 2.0, 1.0, 0, 0},
        {"bottom-left corner across: mirrored", -100, -50, 300, -50, 0, -1.0, 1.0, 200, 0},
    };
    for (const Case& c : cases) {
        reset();
        drag(viewOf(c.fx, c.fy), viewOf(c.tx, c.ty), c.flags);
        EXPECT_NEAR(scale().x, c.sx, 1e-3) << c.what;
        EXPECT_NEAR(scale().y, c.sy, 1e-3) << c.what;
        EXPECT_NEAR(position().x, c.px, 1e-2) << c.what;
        EXPECT_NEAR(position().y, c.py, 1e-2) << c.what;
        EXPECT_FALSE(control->isMoving()) << c.what;
    }
}

TEST_F(TransformOSCTest, TheRotationHandleTurnsAboutTheAnchorPointAndSnapsWithShift)
{
    KWVector2<double> handle;
    ASSERT_TRUE(control->viewPointOfPart(9, handle));
    const KWVector2<double> pivot = viewOf(0, 0);
    auto turned = [&](double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        const double dx = handle.x - pivot.x, dy = handle.y - pivot.y;
        return KWVector2<double>(pivot.x + dx * std::cos(a) - dy * std::sin(a), pivot.y + dx * std::sin(a) + dy * std::cos(a));
    };
    drag(handle, turned(30));
    EXPECT_NEAR(rotationDegrees(), 30.0, 0.2);
    EXPECT_NEAR(position().x, 0.0, 1e-9) << "the anchor point stays";
    reset();
    drag(handle, turned(30), ui::kShiftKeyMask);
    EXPECT_NEAR(rotationDegrees(), 45.0, 1e-6);
    reset();
    drag(handle, turned(-100), ui::kShiftKeyMask);
    EXPECT_NEAR(rotationDegrees(), -90.0, 1e-6);
}

// The handles are the kit's images in the state of the drag: all normal at
// rest; while a scale handle is dragged its pressed image (amber) and the
// other handles' disabled one (grey), the anchor disabled; while the anchor
// is dragged the anchor pressed and the handles disabled; the rotation
// handle pressed while it turns and disabled while Shift snaps the turn.
TEST_F(TransformOSCTest, TheHandlesAreTheKitsImagesInTheStateOfTheDrag)
{
    using Texture = std::shared_ptr<HKMultiResTexture>;
    auto face = [](const Texture& t) {
        // The middle of a scale handle is its face.
        const HKMultiResTexture::Level& l = t->level(0);
        const std::size_t i = 4 * (static_cast<std::size_t>(l.height / 2) * static_cast<std::size_t>(l.width) +
                                   static_cast<std::size_t>(l.width / 2));
        return std::array<int, 3>{l.rgba[i], l.rgba[i + 1], l.rgba[i + 2]};
    };
    const Texture normal = control->getCurrentHandlesTexture(0);
    const Texture pivotRest = control->getCurrentPivotTexture();
    const Texture rotateRest = control->getCurrentRotationTexture();
    ASSERT_TRUE(normal && pivotRest && rotateRest) << "the kit's bundle holds the handle images";
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(control->getCurrentHandlesTexture(k), normal) << k;
    EXPECT_EQ(control->getCurrentHandlesTexture(8), nullptr);
    EXPECT_GE(face(normal)[0], 240);
    EXPECT_GE(face(normal)[2], 240) << "white at rest";

    auto press = [&](std::int32_t part, ui::ModifierFlags flags = 0) {
        KWVector2<double> p;
        EXPECT_TRUE(control->viewPointOfPart(part, p));
        viewer->mouseMoved(at(ui::EventType::mouseMoved, p.x, p.y));
        viewer->mouseDown(at(ui::EventType::leftMouseDown, p.x, p.y));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, p.x + 12, p.y + 9, flags));
        EXPECT_TRUE(control->isMoving()) << part;
        return p;
    };
    auto release = [&](const KWVector2<double>& p) {
        viewer->mouseUp(at(ui::EventType::leftMouseUp, p.x + 12, p.y + 9));
        EXPECT_FALSE(control->isMoving());
        EXPECT_EQ(control->getCurrentHandlesTexture(3), normal);
        EXPECT_EQ(control->getCurrentPivotTexture(), pivotRest);
        EXPECT_EQ(control->getCurrentRotationTexture(), rotateRest);
        reset();
    };

    // The right edge's handle (part 4, image 3).
    KWVector2<double> from = press(4);
    const Texture pressed = control->getCurrentHandlesTexture(3);
    const Texture disabled = control->getCurrentHandlesTexture(0);
    ASSERT_TRUE(pressed && disabled);
    EXPECT_NE(pressed, normal);
    EXPECT_NE(disabled, normal);
    EXPECT_NE(disabled, pressed);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(control->getCurrentHandlesTexture(k), k == 3 ? pressed : disabled) << k;
    EXPECT_GE(face(pressed)[0], 200);
    EXPECT_LE(face(pressed)[2], 120) << "amber while dragged";
    EXPECT_LE(std::abs(face(disabled)[0] - face(disabled)[2]), 20);
    EXPECT_LE(face(disabled)[0], 220) << "grey for the others";
    const Texture pivotDisabled = control->getCurrentPivotTexture();
    EXPECT_NE(pivotDisabled, pivotRest);
    EXPECT_EQ(control->getCurrentRotationTexture(), rotateRest);
    release(from);

    // The anchor.
    from = press(10);
    const Texture pivotPressed = control->getCurrentPivotTexture();
    EXPECT_NE(pivotPressed, pivotRest);
    EXPECT_NE(pivotPressed, pivotDisabled);
    EXPECT_EQ(control->getCurrentHandlesTexture(3), disabled);
    release(from);

    // The rotation handle, then with Shift.
    from = press(9);
    const Texture turning = control->getCurrentRotationTexture();
    EXPECT_NE(turning, rotateRest);
    EXPECT_EQ(control->getCurrentPivotTexture(), pivotDisabled);
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, from.x + 20, from.y + 5, ui::kShiftKeyMask));
    const Texture snapped = control->getCurrentRotationTexture();
    EXPECT_NE(snapped, turning);
    EXPECT_NE(snapped, rotateRest);
    release(from);
}

// With snapping on, the anchor handle's move snaps the anchor point: 3 film
// units short of a guide, the move lands on it; Command moves without snapping.
TEST_F(TransformOSCTest, TheAnchorHandlesMoveSnapsTheAnchorPointUnlessCommandIsHeld)
{
    scene().getGuides().insert(QVGuide(100.0f, true));
    viewer->setOverlayOption(2, true);
    ASSERT_FALSE(viewer->overlays().empty()) << "the guides' overlay";
    viewer->snaps()->setSnapping(true);
    struct Case {
        ui::ModifierFlags flags;
        double x;
    } cases[] = {{0, 100.0}, {ui::kCommandKeyMask, 97.0}};
    for (const Case& c : cases) {
        reset();
        ui::offscreen::renderToImage(window); // drawn where it now is, for picking
        // Pressed on the anchor point, let go 3 short of the guide.
        const KWVector2<double> from = viewOf(0, 0), to = viewOf(97, 40);
        viewer->mouseMoved(at(ui::EventType::mouseMoved, from.x, from.y));
        ASSERT_EQ(viewer->hitActivePart(), QVTransformOSC::kPivot);
        viewer->mouseDown(at(ui::EventType::leftMouseDown, from.x, from.y));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, to.x, to.y, c.flags));
        viewer->mouseUp(at(ui::EventType::leftMouseUp, to.x, to.y, c.flags));
        EXPECT_NEAR(position().x, c.x, 1e-3) << c.flags;
        EXPECT_NEAR(position().y, 40.0, 1e-3) << c.flags;
    }
    EXPECT_FALSE(viewer->snaps()->hasEntries()) << "the release ended the session";
}

TEST_F(TransformOSCTest, TheAnchorHandleMovesTheElementAndTheBodyGoesToTheEditTool)
{
    drag(viewOf(0, 0), viewOf(40, -30));
    EXPECT_NEAR(position().x, 40.0, 1e-3);
    EXPECT_NEAR(position().y, -30.0, 1e-3);
    reset();
    // The body: the edit tool moves the selection.
    drag(viewOf(60, 20), viewOf(110, 40));
    EXPECT_NEAR(position().x, 50.0, 1e-3);
    EXPECT_NEAR(position().y, 20.0, 1e-3);
    auto* tool = dynamic_cast<QVEditTool*>(viewer->currentTool());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->moving(), 0) << "the release ended the move";
    EXPECT_TRUE(box->isSelected());
}

TEST_F(TransformOSCTest, TheThreeDControlMovesAlongItsArrowsAndTurnsOnItsRings)
{
    viewer->setCurrentOSCClass(KWUUID(0xAF0C5FAEu, 0x1C7E4AC0u, 0x9D56F6D4u, 0xBE8D6AC9u));
    viewer->updateOnScreenControls();
    // With the scale gizmo over it (see the next case).
    ASSERT_EQ(viewer->onScreenControls().size(), 2u);
    auto* gizmo = dynamic_cast<QVTransform3DOSC*>(viewer->onScreenControls()[0]);
    ASSERT_NE(gizmo, nullptr);
    KWVector2<double> centre, x, y;
    ASSERT_TRUE(gizmo->viewCentre(centre));
    ASSERT_TRUE(gizmo->viewAxisEnd(0, x));
    ASSERT_TRUE(gizmo->viewAxisEnd(1, y));
    EXPECT_NEAR(centre.x, viewOf(0, 0).x, 1.0);
    EXPECT_NEAR(centre.y, viewOf(0, 0).y, 1.0);
    EXPECT_NEAR(x.y, centre.y, 1.0) << "X runs along the view's x";
    EXPECT_GT(x.x, centre.x + 50);
    // Picked where drawn: the tip of each arrow, the centre, a ring.
    auto near = [](const KWVector2<double>& a, const KWVector2<double>& b, double t) {
        return KWVector2<double>(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    };
    // (Beyond the scale gizmo's cubes, which sit at four fifths of them.)
    EXPECT_EQ(partAt(near(centre, x, 0.9)), QVTransform3DOSC::kMoveX);
    EXPECT_EQ(partAt(near(centre, y, 0.9)), QVTransform3DOSC::kMoveY);
    EXPECT_EQ(partAt(centre), QVTransform3DOSC::kMoveFree);
    const double radius = QVTransform3DOSC::kSphereRadius * viewer->backingScale();
    EXPECT_EQ(partAt(KWVector2<double>(centre.x - radius * 0.7071, centre.y - radius * 0.7071)), QVTransform3DOSC::kRotateZ);
    // The X arrow dragged 30 pixels along x and 40 across: 30 along X only.
    drag(near(centre, x, 0.9), KWVector2<double>(near(centre, x, 0.9).x + 30, near(centre, x, 0.9).y + 40));
    EXPECT_NEAR(position().x, 30.0, 0.05);
    EXPECT_NEAR(position().y, 0.0, 1e-6);
    reset();
    // The Z ring turned a quarter about the centre.
    const KWVector2<double> grip(centre.x + radius, centre.y);
    drag(grip, KWVector2<double>(centre.x, centre.y + radius));
    EXPECT_NEAR(rotationDegrees(), 90.0, 0.5);
    EXPECT_FALSE(gizmo->isMoving());
    reset();
    // Inside the sphere off every ring: the free turn; just outside it the
    // view ring, which turns about the view direction (z here).
    const KWVector2<double> ball(centre.x - radius * 0.5, centre.y - radius * 0.3);
    EXPECT_EQ(partAt(ball), QVTransform3DOSC::kRotateFree);
    const KWVector2<double> ring(centre.x - radius * 1.12 * 0.7071, centre.y + radius * 1.12 * 0.7071);
    EXPECT_EQ(partAt(ring), QVTransform3DOSC::kRotateView);
    drag(ring, KWVector2<double>(centre.x - radius * 1.12 * 0.7071, centre.y - radius * 1.12 * 0.7071));
    EXPECT_NEAR(std::abs(rotationDegrees()), 90.0, 0.5);
    reset();
    // Rolling the ball sideways turns the element about the view's up axis.
    drag(ball, KWVector2<double>(ball.x + radius * 0.4, ball.y));
    KWVector3<double> turned;
    box->getRotation(&turned, kCMTimeZero);
    EXPECT_GT(std::abs(turned.y), 0.1);
    EXPECT_NEAR(turned.x, 0.0, 0.05);
    EXPECT_FALSE(gizmo->isMoving());
}

// The edit tool around the control: Shift keeps a move on one axis, a drag
// from empty canvas selects what the box touches (Command toggles against
// the selection), Option moves a copy, and the parent-group rule.
// The 3D scale gizmo shows only in the 3D transform mode, over the 3D
// transform control without its centre cube (the centre stays the free
// move): never in the 2D transform mode, where it would be a second gizmo on
// every selected layer, and never a class of its own to choose. Its X cube
// scales X alone.
TEST_F(TransformOSCTest, TheThreeDScaleGizmoComesOnlyWithTheThreeDTransformControl)
{
    const KWUUID transform3D(0xAF0C5FAEu, 0x1C7E4AC0u, 0x9D56F6D4u, 0xBE8D6AC9u);
    const KWUUID scale3D = QVOSCComponentClassID("QVScale3DOSC_UIComponent");
    ASSERT_FALSE(scale3D.isNull()) << "the scale gizmo has its row";
    std::vector<QVOnScreenControlComponent*> common;
    viewer->commonOnScreenControls(common);
    EXPECT_TRUE(std::none_of(common.begin(), common.end(),
                             [&](QVOnScreenControlComponent* c) { return c->getClassID() == scale3D; }));
    EXPECT_TRUE(std::any_of(common.begin(), common.end(),
                            [&](QVOnScreenControlComponent* c) { return c->getClassID() == transform3D; }));

    // The 2D transform mode (set up by the fixture): the transform control alone.
    ASSERT_EQ(viewer->onScreenControls().size(), 1u);
    EXPECT_NE(dynamic_cast<QVTransformOSC*>(viewer->onScreenControls()[0]), nullptr);

    viewer->setCurrentOSCClass(transform3D);
    viewer->updateOnScreenControls();
    ASSERT_EQ(viewer->onScreenControls().size(), 2u);
    auto* gizmo = dynamic_cast<QVTransform3DOSC*>(viewer->onScreenControls()[0]);
    auto* scaler = dynamic_cast<QVScale3DOSC*>(viewer->onScreenControls()[1]);
    ASSERT_NE(gizmo, nullptr);
    ASSERT_NE(scaler, nullptr);
    EXPECT_FALSE(scaler->showsUniformHandle()) << "the centre is the free move's";
    KWVector2<double> centre;
    ASSERT_TRUE(gizmo->viewCentre(centre));
    EXPECT_EQ(partAt(centre), QVTransform3DOSC::kMoveFree);
    const double b = viewer->backingScale();
    const KWVector2<double> cube(centre.x + HKScale3DImpl::kHandleDistance * b, centre.y);
    EXPECT_EQ(partAt(cube), HKScale3DImpl::kScaleX);
    drag(cube, KWVector2<double>(centre.x + 2 * HKScale3DImpl::kHandleDistance * b, cube.y));
    EXPECT_NEAR(scale().x, 2.0, 0.05);
    EXPECT_NEAR(scale().y, 1.0, 1e-6);
    EXPECT_NEAR(position().x, 0.0, 1e-6) << "a scale, not a move";
    reset();

    // Back in the 2D transform mode it goes.
    viewer->setCurrentOSCClass(KWUUID(0xBC2913EEu, 0x0E1011D7u, 0x88CC0003u, 0x93670732u));
    viewer->updateOnScreenControls();
    ASSERT_EQ(viewer->onScreenControls().size(), 1u);
    EXPECT_NE(dynamic_cast<QVTransformOSC*>(viewer->onScreenControls()[0]), nullptr);
}

TEST_F(TransformOSCTest, EveryCropKeyframeIsTheElementsOneCrop)
{
    QVOSCObjectDelegate delegate(box->getRootChannel(), nullptr, nullptr);
    delegate.setCropKeyframeForType(3, 7, 4, 6, 8, 10);
    double l = 0, r = 0, b = 0, t = 0;
    delegate.getCropL(&l, &r, &b, &t);
    EXPECT_EQ((std::array<double, 4>{l, r, b, t}), (std::array<double, 4>{4, 6, 8, 10}));
    double kl = 0, kr = 0, kb = 0, kt = 0;
    delegate.getCropKeyframeForType(1, 2, &kl, &kr, &kb, &kt);
    EXPECT_EQ((std::array<double, 4>{kl, kr, kb, kt}), (std::array<double, 4>{4, 6, 8, 10}));
    delegate.setCropType(2);
    delegate.setKenBurnsInterpolationType(1);
    EXPECT_EQ(delegate.getCropType(), 0);
    EXPECT_EQ(delegate.getKenBurnsInterpolationType(), 0);
    int angle = 5;
    delegate.getMultiCamAngle(&angle);
    EXPECT_EQ(angle, 5) << "untouched";
    std::vector<double> xs{0.5}, ys{0.25}, zs{0};
    delegate.convertXYZSamplesPercentageToPixelValuesXYZSamplesIfRequired(&xs, &ys, &zs);
    delegate.convertPixelValuesToXYZSamplesPercentageXYZSamplesIfRequired(&xs, &ys, &zs);
    EXPECT_EQ(xs, std::vector<double>{0.5});
    EXPECT_EQ(ys, std::vector<double>{0.25});
}

TEST_F(TransformOSCTest, TheEditToolConstrainsMovesSelectsByMarqueeAndDuplicatesWithOption)
{
    auto* tool = dynamic_cast<QVEditTool*>(viewer->currentTool());
    ASSERT_NE(tool, nullptr);
    auto* second = new FactoryBox(box->getFactory(), KWRect<double>(-20, -20, 40, 40));
    layer->addDescendantAfter(second, nullptr);
    second->setTranslation(250, 150, 0, kCMTimeZero);

    for (QVSceneNode* n : {static_cast<QVSceneNode*>(layer), static_cast<QVSceneNode*>(box),
                           static_cast<QVSceneNode*>(second)})
        n->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 1)));

    // Shift held after the press (a Shift-press would deselect): the larger
    // component of the first step decides the axis.
    const KWVector2<double> from = viewOf(60, 20), to = viewOf(90, 10);
    viewer->mouseMoved(at(ui::EventType::mouseMoved, from.x, from.y));
    viewer->mouseDown(at(ui::EventType::leftMouseDown, from.x, from.y));
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, to.x, to.y, ui::kShiftKeyMask));
    viewer->mouseUp(at(ui::EventType::leftMouseUp, to.x, to.y, ui::kShiftKeyMask));
    EXPECT_NEAR(position().x, 30.0, 1e-3);
    EXPECT_NEAR(position().y, 0.0, 1e-9);
    reset();

    // A marquee over both, from empty canvas.
    scene().clearSelection();
    viewer->onScreenControlsSelectionChanged();
    drag(viewOf(-300, 250), viewOf(300, -100));
    EXPECT_TRUE(box->isSelected());
    EXPECT_TRUE(second->isSelected());
    EXPECT_EQ(tool->moving(), 0);
    // With Command over the second alone: it leaves the selection, the first stays.
    drag(viewOf(200, 250), viewOf(300, 100), ui::kCommandKeyMask);
    EXPECT_TRUE(box->isSelected());
    EXPECT_FALSE(second->isSelected());

    // Option: a copy of an image is made and moved (the press handed to the
    // tool with the image, as the control's body hands it); the image stays.
    auto* image = make<QVElement>("QVImageElement_Factory", "Image");
    layer->addDescendantAfter(image, nullptr);
    image->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 1)));
    scene().selectObject(image, false, false);
    const std::size_t before = childrenOf(layer).size();
    const KWVector2<double> p0 = viewOf(0, 0), p1 = viewOf(40, 30);
    tool->mouseDownWithNode(at(ui::EventType::leftMouseDown, p0.x, p0.y, ui::kOptionKeyMask), image);
    tool->mouseDragged(at(ui::EventType::leftMouseDragged, p1.x, p1.y, ui::kOptionKeyMask));
    tool->mouseUp(at(ui::EventType::leftMouseUp, p1.x, p1.y, ui::kOptionKeyMask));
    EXPECT_TRUE(tool->cloned()) << "until the next press";
    EXPECT_EQ(childrenOf(layer).size(), before + 1);
    EXPECT_FALSE(image->isSelected());
    double ix = 0, iy = 0;
    image->getTranslation(&ix, &iy, kCMTimeZero);
    EXPECT_EQ(ix, 0.0);
    QVElement* copy = nullptr;
    for (QVSceneNode* n : childrenOf(layer))
        if (n != image && n != box && n != second)
            copy = dynamic_cast<QVElement*>(n);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isSelected());
    EXPECT_NE(copy->getObjectID(), image->getObjectID());
    double cx = 0, cy = 0;
    copy->getTranslation(&cx, &cy, kCMTimeZero);
    EXPECT_NEAR(cx, 40.0, 1e-3);
    EXPECT_NEAR(cy, 30.0, 1e-3);
}

// The marquee is filled and outlined in see-through colours, blended; the
// tool, drawn before the canvas's controls, gives the canvas its blending
// (off) back for whatever draws next.
TEST_F(TransformOSCTest, TheMarqueeBlendsAndTheEditToolLeavesBlendingOff)
{
    auto* tool = dynamic_cast<QVEditTool*>(viewer->currentTool());
    ASSERT_NE(tool, nullptr);
    scene().clearSelection();
    viewer->onScreenControlsSelectionChanged();
    // Off the pixel grid, so the corners' rounding shows.
    const KWVector2<double> from = viewOf(-300.3, 250.6), to = viewOf(-199.6, 200.2);
    viewer->mouseMoved(at(ui::EventType::mouseMoved, from.x, from.y));
    const ui::Event down = at(ui::EventType::leftMouseDown, from.x, from.y);
    const ui::Event dragged = at(ui::EventType::leftMouseDragged, to.x, to.y);
    const KWVector2<float> a = viewer->filmCoords2DForEvent(&down), b = viewer->filmCoords2DForEvent(&dragged);
    viewer->mouseDown(down);
    viewer->mouseDragged(dragged);
    ASSERT_NE(tool->moving() & 2, 0);
    {
        plexa::test::GLRecorder recorder;
        tool->draw();
        const std::vector<plexa::test::GLRecorder::Primitive> drawn = recorder.primitives();
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_EQ(drawn[0].mode, Rasterine::GLenums::kQuads);
        EXPECT_EQ(drawn[1].mode, Rasterine::GLenums::kLineLoop);
        EXPECT_EQ(plexa::test::expectSeeThroughBlendedAndRestored(recorder), 2u);
        plexa::test::expectBlendedInSavedColourState(recorder);
        // Filled in the edit-tool colour, outlined in its outline colour.
        const std::vector<plexa::test::GLRecorder::Call> colours = recorder.named("color4f");
        ASSERT_EQ(colours.size(), 2u);
        for (const auto& [call, colour] : {std::pair{colours[0], ContextSpecificAdditions::qvEditToolColor()},
                                           std::pair{colours[1], ContextSpecificAdditions::qvEditToolOutlineColor()}}) {
            EXPECT_EQ(call.args, (std::vector<double>{float(colour.red), float(colour.green), float(colour.blue),
                                                      float(colour.alpha)}));
        }
        // Both through the press's and the pointer's film points, each
        // coordinate rounded as floor(v + 0.5 + 1e-7).
        const auto round = [](double v) { return std::floor(v + 0.5 + 1e-7); };
        const double x1 = round(a.x), y1 = round(a.y), x2 = round(b.x), y2 = round(b.y);
        EXPECT_NE(x1, double(a.x));
        const std::vector<std::array<double, 2>> corners{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
        for (const plexa::test::GLRecorder::Primitive& p : drawn) {
            ASSERT_EQ(p.vertices.size(), 4u);
            for (std::size_t i = 0; i < 4; ++i) {
                EXPECT_EQ(p.vertices[i].args[0], corners[i][0]) << i;
                EXPECT_EQ(p.vertices[i].args[1], corners[i][1]) << i;
            }
        }
    }
    viewer->mouseUp(at(ui::EventType::leftMouseUp, to.x, to.y));
}

/// A canvas that keeps the observers it is asked to withhold flags from once.
class WithholdingViewer : public QVGLViewer {
public:
    using QVGLViewer::QVGLViewer;
    void ignoreObserverOnce(void* observer, std::uint32_t flags) override
    {
        withheld.emplace_back(observer, flags);
        QVGLViewer::ignoreObserverOnce(observer, flags);
    }
    std::vector<std::pair<void*, std::uint32_t>> withheld;
};

// While a marquee grows the heads-up display is spared a rebuild for each
// new selection: the tool has the selection flag (0x20) withheld from it
// once per step that changes the selection, never at the release, which
// tells it of the final selection.
TEST_F(TransformOSCTest, AGrowingMarqueeWithholdsTheSelectionChangeFromTheHeadsUpDisplayUntilTheRelease)
{
    rt::UserDefaults defaults{""};
    QVHUDManager hud{application, &defaults};
    ASSERT_EQ(QVHUDManager::instance(), &hud);
    void* const hudObserver = static_cast<QVNotificationManager::QVInterfaceObserver*>(&hud);
    viewer->removeFromSuperview();
    auto canvas = std::make_shared<WithholdingViewer>(ui::Rect(0, 0, 800, 600));
    viewer = canvas;
    viewer->setRenderQueueEnabled(false);
    viewer->setDocument(document.get());
    viewer->setViewerState(document->getViewerState(0));
    window.contentView()->addSubview(viewer);
    viewer->setCurrentToolID(QVToolClassID("QVEditTool"));
    viewer->setZoom(1.0, 400.0 - 960.0, 300.0 - 540.0);
    ASSERT_NE(dynamic_cast<QVEditTool*>(viewer->currentTool()), nullptr);
    box->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 1)));
    layer->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 1)));
    scene().clearSelection();
    viewer->onScreenControlsSelectionChanged();

    const KWVector2<double> from = viewOf(-300, 250), to = viewOf(300, -100);
    viewer->mouseMoved(at(ui::EventType::mouseMoved, from.x, from.y));
    viewer->mouseDown(at(ui::EventType::leftMouseDown, from.x, from.y));
    EXPECT_TRUE(canvas->withheld.empty()) << "the press changed no selection";
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, to.x, to.y));
    EXPECT_TRUE(box->isSelected());
    ASSERT_EQ(canvas->withheld.size(), 1u);
    EXPECT_EQ(canvas->withheld[0].first, hudObserver);
    EXPECT_EQ(canvas->withheld[0].second, 0x20u);
    viewer->mouseDragged(at(ui::EventType::leftMouseDragged, to.x + 2, to.y));
    EXPECT_EQ(canvas->withheld.size(), 1u) << "an unchanged selection is not announced, so nothing is withheld";
    viewer->mouseUp(at(ui::EventType::leftMouseUp, to.x + 2, to.y));
    EXPECT_EQ(canvas->withheld.size(), 1u) << "the release tells the display";
    EXPECT_TRUE(box->isSelected());
}

TEST_F(TransformOSCTest, TheParentGroupRuleIsThePreferenceXorCommand)
{
    auto* tool = dynamic_cast<QVEditTool*>(viewer->currentTool());
    ASSERT_NE(tool, nullptr);
    // The box inside a group inside the top-level layer.
    auto* group = make<QVGroup>("QVGroup_Factory", "Group");
    layer->addDescendantAfter(group, nullptr);
    box->removeFromParent();
    group->addDescendantAfter(box, nullptr);
    auto pressOn = [&](ui::ModifierFlags flags) {
        scene().clearSelection();
        const KWVector2<double> p = viewOf(60, 20);
        tool->mouseDownWithNode(at(ui::EventType::leftMouseDown, p.x, p.y, flags), box);
        tool->mouseUp(at(ui::EventType::leftMouseUp, p.x, p.y, flags));
    };
    struct Case {
        bool preference;
        ui::ModifierFlags flags;
        QVSceneNode* selected;
    };
    for (const Case c : {Case{true, 0, group}, Case{true, ui::kCommandKeyMask, box}, Case{false, 0, box},
                         Case{false, ui::kCommandKeyMask, group}}) {
        QVPreferenceManager::Instance()->setSometimesSelectParentGroup(c.preference);
        pressOn(c.flags);
        EXPECT_TRUE(c.selected->isSelected()) << c.preference << " " << c.flags;
        EXPECT_EQ(box->isSelected(), c.selected == box) << c.preference << " " << c.flags;
    }
    // Directly inside a top-level layer, the preference never picks the layer.
    group->removeFromParent();
    box->removeFromParent();
    layer->addDescendantAfter(box, nullptr);
    QVPreferenceManager::Instance()->setSometimesSelectParentGroup(true);
    pressOn(0);
    EXPECT_TRUE(box->isSelected());
    EXPECT_FALSE(layer->isSelected());
    delete group;
}

// The drop-shadow control: the body's drag turns the shadow's offset into a
// distance and an angle, a blur handle's drag outwards adds to the blur; the
// first press switches the shadow on.
TEST_F(TransformOSCTest, TheDropShadowsBodySetsDistanceAndAngleAndItsHandlesTheBlur)
{
    const CMTime t = kCMTimeZero;
    box->setDropShadowDistance(10, t);
    box->setDropShadowAngle(0, t);
    box->setDropShadowBlur(0, t);
    box->setDropShadowEnable(false, t);
    viewer->setCurrentOSCClass(QVOSCComponentClassID("QVDropShadowOSC_UIComponent"));
    viewer->updateOnScreenControls();
    ASSERT_EQ(viewer->onScreenControls().size(), 1u);
    auto* shadow = dynamic_cast<QVDropShadowOSC*>(viewer->onScreenControls()[0]);
    ASSERT_NE(shadow, nullptr);
    std::array<KWVector2<double>, 4> corners, handles;
    ASSERT_TRUE(shadow->geometry(corners, handles));
    EXPECT_EQ(corners[0], KWVector2<double>(-90, 50)) << "the bounds moved by the offset (10, 0)";
    EXPECT_EQ(corners[2], KWVector2<double>(110, -50));

    // The body from (0, 0) by (30, 40): the offset (40, 40).
    drag(viewOf(0, 0), viewOf(30, 40));
    EXPECT_TRUE(box->isDropShadowEnabled());
    EXPECT_NEAR(box->getDropShadowDistance(t), std::hypot(40.0, 40.0), 1e-3);
    EXPECT_NEAR(box->getDropShadowAngle(t), std::numbers::pi / 4, 1e-5);

    // The top-right handle (blur 0: at the corner) dragged 20 further along its diagonal.
    box->setDropShadowDistance(0, t);
    ASSERT_TRUE(shadow->geometry(corners, handles));
    const KWVector2<double> h = handles[1];
    const double step = 20 / std::sqrt(2.0);
    drag(viewOf(h.x, h.y), viewOf(h.x + step, h.y + step));
    EXPECT_NEAR(box->getDropShadowBlur(t), 20.0, 0.05);
    // Back into the shadow, past 135°: no negative blur.
    ASSERT_TRUE(shadow->geometry(corners, handles));
    const KWVector2<double> h2 = handles[1];
    drag(viewOf(h2.x, h2.y), viewOf(h2.x - 60, h2.y - 60));
    EXPECT_EQ(box->getDropShadowBlur(t), 0.0);
}

// The drop-shadow control is offered for an element, not for one that is a
// mask, nor when its shadow folder is hidden, nor for a channel of no element.
TEST_F(TransformOSCTest, TheDropShadowControlIsOfferedForAnElementThatIsNoMaskWithItsShadowFolderShown)
{
    QVChannelBase* folder = box->getRootChannel()->getDescendant(QVElement::kDropShadowFolderID);
    ASSERT_NE(folder, nullptr);
    const std::uint32_t flags = box->getFlags();
    QVChannelPosition3D loose(KWString("Loose"), nullptr, 1, 0);
    const struct {
        bool mask, hiddenFolder, loose, offered;
    } cases[] = {
        {false, false, false, true},
        {true, false, false, false},
        {false, true, false, false},
        {true, true, false, false},
        {false, false, true, false},
    };
    for (const auto& c : cases) {
        box->setFlags(c.mask ? (flags | kQVSceneNodeIsMask) : (flags & ~std::uint32_t(kQVSceneNodeIsMask)));
        folder->setFlag(2, c.hiddenFolder);
        QVChannelBase* root = c.loose ? static_cast<QVChannelBase*>(&loose) : box->getRootChannel();
        EXPECT_EQ(QVDropShadowOSC::validate(root), c.offered) << c.mask << c.hiddenFolder << c.loose;
    }
    box->setFlags(flags);
    folder->setFlag(2, false);
}

// The info bar's text: the three values rounded to whole numbers, halves up.
TEST_F(TransformOSCTest, TheDropShadowsInfoBarShowsWholeDistanceAngleAndBlur)
{
    const struct {
        float distance, angle, blur;
        const char* text;
    } cases[] = {
        {56.57f, 45.0f, 0.4f, "Distance: 57  Angle: 45°  Blur: 0"},
        {0.5f, -0.5f, 12.49f, "Distance: 1  Angle: 0°  Blur: 12"},
        {0.0f, 359.6f, 100.0f, "Distance: 0  Angle: 360°  Blur: 100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QVDropShadowOSC::infoBarText(c.distance, c.angle, c.blur), c.text) << c.distance;
}

// A 3D position parameter's gizmo: picked where drawn (six parts per
// position), its X arrow moves the point along X only; without a camera to
// look through a press opens nothing.
TEST_F(TransformOSCTest, APositionGizmoIsPickedWhereDrawnAndItsArrowMovesAlongItsAxis)
{
    // The element's own positions are shown too; the new ones come last.
    std::vector<QVChannelPosition3D*> own;
    QVChannelPosition3DOSC::findChannelPositions(box->getRootChannel(), own);
    auto* target = new QVChannelPosition3D(KWString("Target"), box->getRootChannel(), 7001, 0);
    target->setPosition(kCMTimeZero, 20, 10, 0);
    auto* hidden = new QVChannelPosition3D(KWString("Hidden"), box->getRootChannel(), 7002, kQVChannelFlagHidden);
    (void)hidden;
    EXPECT_TRUE(QVChannelPosition3DOSC::validate(box->getRootChannel()));
    auto delegate = std::make_unique<QVOSCObjectDelegate>(box->getRootChannel(), viewer.get(), viewer.get());
    auto made = std::make_unique<QVChannelPosition3DOSC>(viewer.get(), viewer.get(), delegate.get(), box->getRootChannel());
    made->retainObject(std::move(delegate));
    QVChannelPosition3DOSC* gizmo = made.get();
    ASSERT_EQ(gizmo->positionCount(), own.size() + 1) << "the hidden one gets no gizmo";
    const std::size_t index = own.size();
    const std::int32_t base = static_cast<std::int32_t>(6 * index);
    // Only the target's gizmo on the canvas, away from the element's own.
    for (QVChannelPosition3D* p : own)
        p->setShowsMotionPath(false);
    viewer->removeAllOnScreenControls();
    viewer->addOnScreenControl(std::move(made));
    ui::offscreen::renderToImage(window);
    KWVector2<double> centre, ends[3];
    ASSERT_TRUE(gizmo->viewPoints(index, centre, ends));
    EXPECT_NEAR(centre.x, viewOf(20, 10).x, 1.0);
    EXPECT_NEAR(centre.y, viewOf(20, 10).y, 1.0);
    auto along = [&](int k, double t) {
        return KWVector2<double>(centre.x + (ends[k].x - centre.x) * t, centre.y + (ends[k].y - centre.y) * t);
    };
    EXPECT_EQ(partAt(along(0, 0.8)), base + 1);
    EXPECT_EQ(partAt(along(1, 0.8)), base + 2);
    EXPECT_EQ(partAt(centre), base + 5);
    drag(along(0, 0.8), KWVector2<double>(along(0, 0.8).x + 25, along(0, 0.8).y + 30));
    double x = 0, y = 0, z = 0;
    target->getValue(kCMTimeZero, x, y, z);
    EXPECT_NEAR(x, 45.0, 0.05);
    EXPECT_NEAR(y, 10.0, 1e-6);
    EXPECT_FALSE(gizmo->isMoving());
}

// A position of world coordinates stands where its values say whatever
// moves the element and its layer; one of the element's own space is placed
// (and dragged) through the element's transform: under a layer moved by
// (100, 50) and scaled by 2, the point (20, 10) is drawn at (140, 70) and a
// drag of 25 film units along X moves its value by 12.5. A copy of the
// channel keeps the switch.
TEST_F(TransformOSCTest, APositionOfWorldCoordinatesIsPlacedAndDraggedWithoutTheElementsTransform)
{
    auto* target = new QVChannelPosition3D(KWString("Target"), box->getRootChannel(), 7001, 0);
    EXPECT_FALSE(target->usesWorldCoordinates()) << "off for a new channel";
    std::vector<QVChannelPosition3D*> shown;
    QVChannelPosition3DOSC::findChannelPositions(box->getRootChannel(), shown);
    for (QVChannelPosition3D* p : shown)
        p->setShowsMotionPath(p == target);
    auto delegate = std::make_unique<QVOSCObjectDelegate>(box->getRootChannel(), viewer.get(), viewer.get());
    auto made = std::make_unique<QVChannelPosition3DOSC>(viewer.get(), viewer.get(), delegate.get(), box->getRootChannel());
    made->retainObject(std::move(delegate));
    QVChannelPosition3DOSC* gizmo = made.get();
    ASSERT_EQ(gizmo->positionCount(), 1u);
    viewer->removeAllOnScreenControls();
    viewer->addOnScreenControl(std::move(made));
    struct Case {
        bool world, movedLayer;
        double drawnX, drawnY, movedX;
    } cases[] = {
        {false, false, 20, 10, 45},  {true, false, 20, 10, 45},
        {false, true, 140, 70, 32.5}, {true, true, 20, 10, 45},
    };
    for (const Case& c : cases) {
        layer->setTranslation(c.movedLayer ? 100 : 0, c.movedLayer ? 50 : 0, 0, kCMTimeZero);
        layer->setScale(c.movedLayer ? 2 : 1, c.movedLayer ? 2 : 1, 1, kCMTimeZero);
        target->setUsesWorldCoordinates(c.world);
        target->setPosition(kCMTimeZero, 20, 10, 0);
        ui::offscreen::renderToImage(window);
        KWVector2<double> centre, ends[3];
        ASSERT_TRUE(gizmo->viewPoints(0, centre, ends));
        EXPECT_NEAR(centre.x, viewOf(c.drawnX, c.drawnY).x, 1.0) << c.world << c.movedLayer;
        EXPECT_NEAR(centre.y, viewOf(c.drawnX, c.drawnY).y, 1.0) << c.world << c.movedLayer;
        // Pressed on the X arrow, let go 25 film units further along it.
        const KWVector2<double> from(centre.x + (ends[0].x - centre.x) * 0.8,
                                     centre.y + (ends[0].y - centre.y) * 0.8);
        const double perFilmUnit = viewOf(1, 0).x - viewOf(0, 0).x;
        ASSERT_EQ(partAt(from), 1) << c.world << c.movedLayer;
        drag(from, KWVector2<double>(from.x + 25 * perFilmUnit, from.y), ui::kCommandKeyMask);
        double x = 0, y = 0, z = 0;
        target->getValue(kCMTimeZero, x, y, z);
        EXPECT_NEAR(x, c.movedX, 0.05) << c.world << c.movedLayer;
        EXPECT_NEAR(y, 10.0, 1e-6) << c.world << c.movedLayer;
        EXPECT_NEAR(z, 0.0, 1e-6) << c.world << c.movedLayer;
    }
    target->setUsesWorldCoordinates(true);
    std::unique_ptr<QVChannelBase> copy(target->clone());
    auto* copied = dynamic_cast<QVChannelPosition3D*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->usesWorldCoordinates());
}

// With snapping on, the pointer of a gizmo drag snaps: let go 3 film units
// short of a guide, the X arrow's point moves as if the pointer were on the
// guide; Command moves freely. The tip shows the new position and its offset.
TEST_F(TransformOSCTest, APositionGizmosPointerSnapsUnlessCommandIsHeldAndTheTipShowsTheOffset)
{
    scene().getGuides().insert(QVGuide(100.0f, true));
    viewer->setOverlayOption(2, true);
    viewer->snaps()->setSnapping(true);
    auto* target = new QVChannelPosition3D(KWString("Target"), box->getRootChannel(), 7001, 0);
    std::vector<QVChannelPosition3D*> shown;
    QVChannelPosition3DOSC::findChannelPositions(box->getRootChannel(), shown);
    for (QVChannelPosition3D* p : shown)
        p->setShowsMotionPath(p == target);
    auto delegate = std::make_unique<QVOSCObjectDelegate>(box->getRootChannel(), viewer.get(), viewer.get());
    auto made = std::make_unique<QVChannelPosition3DOSC>(viewer.get(), viewer.get(), delegate.get(), box->getRootChannel());
    made->retainObject(std::move(delegate));
    QVChannelPosition3DOSC* gizmo = made.get();
    ASSERT_EQ(gizmo->positionCount(), 1u);
    viewer->removeAllOnScreenControls();
    viewer->addOnScreenControl(std::move(made));
    struct Case {
        ui::ModifierFlags flags;
        double x;
    } cases[] = {{0, 70.0}, {ui::kCommandKeyMask, 67.0}};
    for (const Case& c : cases) {
        target->setPosition(kCMTimeZero, 20, 10, 0);
        ui::offscreen::renderToImage(window);
        KWVector2<double> centre, ends[3];
        ASSERT_TRUE(gizmo->viewPoints(0, centre, ends));
        // Pressed on the X arrow 30 film units right of the point, let go
        // with the pointer 3 short of the guide.
        const KWVector2<double> from = viewOf(50, 10), to = viewOf(97, 25);
        ASSERT_EQ(partAt(from), 1);
        viewer->mouseDown(at(ui::EventType::leftMouseDown, from.x, from.y));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, to.x, to.y, c.flags));
        viewer->mouseUp(at(ui::EventType::leftMouseUp, to.x, to.y, c.flags));
        double x = 0, y = 0, z = 0;
        target->getValue(kCMTimeZero, x, y, z);
        EXPECT_NEAR(x, c.x, 0.05) << c.flags;
        EXPECT_NEAR(y, 10.0, 1e-6) << "along X only";
    }
    EXPECT_EQ(QVChannelPosition3DOSC::tipText(KWVector3<double>(45, 10, -2.5), KWVector3<double>(25, 0, -2.5)),
              "X: 45.0  Y: 10.0  Z: -2.5  (25.0, 0.0, -2.5)");
}

// The drag direction taken at a press: each arrow its world axis, the XY
// square the Z normal, the centre the camera's view axis (a turned and
// scaled camera's, made unit; a matrix with no view axis falls back to Z);
// a press on the centre takes the view camera's.
TEST_F(TransformOSCTest, APositionGizmosDragDirectionComesFromThePartAndTheCamera)
{
    auto delegate = std::make_unique<QVOSCObjectDelegate>(box->getRootChannel(), viewer.get(), viewer.get());
    QVChannelPosition3DOSC gizmo(viewer.get(), viewer.get(), delegate.get(), box->getRootChannel());
    // A camera turned 90 degrees about Y, scaled by 2: its z axis is the
    // world's x.
    KWMatrix44Tmpl<double> turned;
    turned(0, 0) = 0, turned(0, 2) = -2;
    turned(1, 1) = 2;
    turned(2, 0) = 2, turned(2, 2) = 0;
    KWMatrix44Tmpl<double> flat;
    flat(2, 2) = 0;
    struct Case {
        std::int32_t part;
        const KWMatrix44Tmpl<double>* camera;
        double x, y, z;
    };
    const Case cases[] = {
        {1, &turned, 1, 0, 0}, {2, &turned, 0, 1, 0}, {3, &turned, 0, 0, 1},   {4, &turned, 0, 0, 1},
        {5, &turned, 1, 0, 0}, {11, &turned, 1, 0, 0}, {7, &turned, 1, 0, 0}, {5, &flat, 0, 0, 1},
    };
    for (const Case& c : cases) {
        gizmo.setDragDirection(*c.camera, c.part);
        EXPECT_NEAR(gizmo.dragDirection().x, c.x, 1e-12) << c.part;
        EXPECT_NEAR(gizmo.dragDirection().y, c.y, 1e-12) << c.part;
        EXPECT_NEAR(gizmo.dragDirection().z, c.z, 1e-12) << c.part;
    }
    const VxCamera* camera = delegate->getCamera();
    ASSERT_NE(camera, nullptr);
    const KWMatrix44Tmpl<double> w = camera->worldToLocalMatrix();
    gizmo.setDragDirection(w, 5);
    const double n = std::sqrt(w(2, 0) * w(2, 0) + w(2, 1) * w(2, 1) + w(2, 2) * w(2, 2));
    EXPECT_NEAR(gizmo.dragDirection().x, w(2, 0) / n, 1e-12);
    EXPECT_NEAR(gizmo.dragDirection().z, w(2, 2) / n, 1e-12);
}

// The control space of view axes: the camera-to-world rotation turns the
// camera's own axes into the directions its local-to-world gives them (its
// own turn under a turned parent), and the view-space control matrix takes
// that turn back off the world-space one.
TEST_F(TransformOSCTest, TheCameraToWorldRotationIsTheViewCamerasTurnUnderItsParent)
{
    auto camera = KWPtr<VxSimpleCamera>(new VxSimpleCamera());
    KWQuat<double> q;
    q.setEulerAngles(0.0, std::numbers::pi / 2, 0.0, kRotationOrderZXY);
    camera->setRotation(q);
    KWMatrix44Tmpl<double> parent;
    parent.rightTranslate(10, 20, 30);
    parent.rightRotate(0.3, KWMatrix44Tmpl<double>::kXAxis);
    parent.rightScale(2, 2, 2);
    camera->setParentTransform(parent);
    QVViewerState* state = document->getViewerState(0);
    const KWPtr<VxCamera> before = state->getCurrentCamera();
    state->setCurrentCamera(KWPtr<VxCamera>(camera));
    QVOSCObjectDelegate d(box->getRootChannel(), viewer.get(), viewer.get());
    ASSERT_EQ(d.getCamera(), camera.get());
    KWMatrix44Tmpl<double> c;
    d._getCameraToWorldRotation(c);
    const KWMatrix44Tmpl<double> l = camera->localToWorldMatrix();
    for (int axis = 0; axis < 3; ++axis) {
        const double n = std::sqrt(l(0, axis) * l(0, axis) + l(1, axis) * l(1, axis) + l(2, axis) * l(2, axis));
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(c(row, axis), l(row, axis) / n, 1e-9) << "axis " << axis << ", row " << row;
        EXPECT_NEAR(c(axis, 3), 0.0, 1e-12) << "a rotation only";
    }
    const unsigned scope = QVPreferenceManager::Instance()->getTransformScope();
    box->setRotation(0.2, -0.4, 0.7, kCMTimeZero);
    KWMatrix44Tmpl<double> world, view;
    QVPreferenceManager::Instance()->setTransformScope(1);
    d.getLocalToOsc(world, false);
    QVPreferenceManager::Instance()->setTransformScope(2);
    d.getLocalToOsc(view, false);
    KWMatrix44Tmpl<double> back = c;
    back.rightMult(view);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(back(r, k), world(r, k), 1e-9) << r << ", " << k;
    QVPreferenceManager::Instance()->setTransformScope(scope);
    state->setCurrentCamera(before);
    // A plain element is neither a plug-in nor an effect.
    EXPECT_FALSE(d.shouldFlip());
    EXPECT_FALSE(d.absolutePoints());
    EXPECT_FALSE(d.applyingFilterInScreenSpace());
}

TEST_F(TransformOSCTest, TheDelegatesEyeSpaceClippingAndDocumentCornersFollowTheElement)
{
    box->setTranslation(30, 20, 0, kCMTimeZero);
    QVOSCObjectDelegate d(box->getRootChannel(), viewer.get(), viewer.get());
    KWMatrix44Tmpl<double> eye, worldToEye, local;
    d.getLocalToEye(eye);
    viewer->getWorldToEye(worldToEye);
    d.getLocalToWorld(local);
    const KWMatrix44Tmpl<double> want = worldToEye * local;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(eye(r, c), want(r, c), 1e-9) << r << c;
    std::vector<bool> visible;
    d.clipPoints({KWVector3<double>(-100, -50, 0), KWVector3<double>(100, 50, 0)}, visible);
    EXPECT_EQ(visible, (std::vector<bool>{true, true}));
    KWVector2<double> c1, c2, c3, c4;
    ASSERT_TRUE(d.getTransformedCorner1(c1, c2, c3, c4));
    EXPECT_NEAR(c1.x, -70, 1e-6);
    EXPECT_NEAR(c3.x, 130, 1e-6);
    EXPECT_EQ(d.generatorRoot(), nullptr) << "not a generator";
    QVOSCObjectDelegate gone(nullptr, viewer.get(), viewer.get());
    EXPECT_FALSE(gone.getTransformedCorner1(c1, c2, c3, c4));
}

TEST_F(TransformOSCTest, OneHandleScalesEverySelectedElementAboutItsOwnSide)
{
    auto* second = new FactoryBox(box->getFactory(), KWRect<double>(-20, -10, 40, 20));
    layer->addDescendantAfter(second, nullptr);
    second->setTranslation(250, 150, 0, kCMTimeZero);
    scene().selectObject(second, true, false);
    viewer->onScreenControlsSelectionChanged();
    ASSERT_EQ(viewer->onScreenControls().size(), 2u);
    drag(viewOf(100, 0), viewOf(300, 0)); // the first box's right edge, by its width
    QVOSCObjectDelegate other(second->getRootChannel(), nullptr, nullptr);
    EXPECT_NEAR(scale().x, 2.0, 1e-3);
    EXPECT_NEAR(other.getScale().x, 2.0, 1e-3) << "the other selected element too";
    EXPECT_NEAR(other.getScale().y, 1.0, 1e-9);
    double x = 0, y = 0;
    second->getTranslation(&x, &y, kCMTimeZero);
    EXPECT_NEAR(x, 270.0, 1e-3) << "about its own left edge (230)";
    EXPECT_NEAR(position().x, 100.0, 1e-3);
}

// The control as drawn: at zoom 1 and 2, the white
// handles lie at the outline's corners and edge middles where the
// film-to-view transform puts them (within a pixel), and the box's inside
// beyond a handle stays dark.
TEST_F(TransformOSCTest, TheHandlesAreDrawnAtTheCornersAndEdgeMiddlesAtZoomOneAndTwo)
{
    struct Case {
        double zoom, backing;
    };
    for (const Case c : {Case{1, 1}, Case{2, 1}}) {
        viewer->setZoom(c.zoom, 400.0 * c.backing - 960.0 * c.zoom, 300.0 * c.backing - 540.0 * c.zoom);
        const ui::Image image = ui::offscreen::renderToImage(window, c.backing);
        ASSERT_FALSE(image.isNull());
        const int h = image.pixelHeight();
        auto lum = [&](double vx, double vy) {
            const int x = static_cast<int>(std::floor(vx)), y = h - 1 - static_cast<int>(std::floor(vy));
            if (x < 0 || y < 0 || x >= image.pixelWidth() || y >= h)
                return -1;
            const std::uint8_t* p = image.row(y) + 4 * x;
            return (p[0] + p[1] + p[2]) / 3;
        };
        const double half = QVTransformOSC::kHandleHalfSize * c.backing;
        struct Handle {
            double fx, fy, inx, iny; // film point, and the way into the box
        };
        for (const Handle hd : {Handle{-100, 50, 1, -1}, Handle{0, 50, 0, -1}, Handle{100, 50, -1, -1}, Handle{100, 0, -1, 0},
                                Handle{100, -50, -1, 1}, Handle{0, -50, 0, 1}, Handle{-100, -50, 1, 1}, Handle{-100, 0, 1, 0}}) {
            const KWVector2<double> v = viewOf(hd.fx, hd.fy);
            const std::string where = std::to_string(c.zoom) + "x zoom, " + std::to_string(c.backing) + "x backing, handle at (" +
                                      std::to_string(hd.fx) + ", " + std::to_string(hd.fy) + ")";
            EXPECT_GT(lum(v.x + hd.inx * (half - 2) + 0.5, v.y + hd.iny * (half - 2) + 0.5), 200) << where;
            // Beyond the handle, inside the box off its outline: dark.
            const double off = half + 6 * c.backing;
            const double ix = hd.inx != 0 ? hd.inx : 1, iy = hd.iny != 0 ? hd.iny : 1;
            EXPECT_LT(lum(v.x + ix * off + 0.5, v.y + iy * off + 0.5), 100) << where;
        }
        if (std::getenv("PLEXA_KEEP_PICTURES"))
            ui::offscreen::writePNG(image, ::testing::TempDir() + "transform-control-" + std::to_string(int(c.zoom)) +
                                               "-" + std::to_string(int(c.backing)) + ".png");
    }
}

// A double click on a shape hands the canvas to a fresh edit tool showing
// the shape's control; on a plain element it is a single click (no move).
TEST_F(TransformOSCTest, ADoubleClickOnAShapeSwitchesToItsControlAndOnAnElementSelectsIt)
{
    auto* shape = make<QVRotoshape>("QVRotoshape_Factory", "Shape");
    ASSERT_NE(shape, nullptr);
    layer->addDescendantAfter(shape, nullptr);
    auto* tool = dynamic_cast<QVEditTool*>(viewer->currentTool());
    ASSERT_NE(tool, nullptr);
    auto twice = [&](QVSceneNode* node) {
        const KWVector2<double> p = viewOf(0, 0);
        ui::Event e = at(ui::EventType::leftMouseDown, p.x, p.y);
        e.clickCount = 2;
        std::shared_ptr<QVTool> keep = viewer->currentToolShared();
        dynamic_cast<QVEditTool*>(keep.get())->mouseDownWithNode(e, node);
        return keep;
    };
    scene().clearSelection();
    std::shared_ptr<QVTool> first = twice(box);
    EXPECT_TRUE(box->isSelected());
    EXPECT_EQ(dynamic_cast<QVEditTool*>(first.get())->moving(), 0) << "a double click starts no move";
    EXPECT_EQ(viewer->currentTool(), first.get());

    twice(shape);
    EXPECT_NE(viewer->currentTool(), first.get()) << "a new edit tool";
    EXPECT_NE(dynamic_cast<QVEditTool*>(viewer->currentTool()), nullptr);
    EXPECT_EQ(viewer->currentOSCClass(), KWUUID(0x78D3795Bu, 0x32E611D7u, 0x98680003u, 0x9389B702u));

    // The curve type at time zero picks the control: an ellipse (4) gets the
    // superellipse control, a rectangle (5) the rectangle control, any other
    // curve the shape control; each is one the shape offers.
    const KWUUID shapeControl(0x78D3795Bu, 0x32E611D7u, 0x98680003u, 0x9389B702u);
    const KWUUID superellipseControl(0xF4A636EFu, 0x9B72469Du, 0xB001B7E0u, 0x81D8070Du);
    const KWUUID rectangleControl(0x65155018u, 0xA0B643ACu, 0xA3FCA8CDu, 0x7F737221u);
    struct Case {
        int curveType;
        KWUUID control;
    } cases[] = {{4, superellipseControl}, {5, rectangleControl}, {0, shapeControl}, {1, shapeControl}, {3, shapeControl}};
    for (const Case& c : cases) {
        shape->getInterpolationModeChannel().setValue(kCMTimeZero, c.curveType);
        viewer->setCurrentOSCClass(KWUUID());
        twice(shape);
        EXPECT_EQ(viewer->currentOSCClass(), c.control) << "curve type " << c.curveType;
        EXPECT_TRUE(shape->offersEditTool(viewer->currentOSCClass())) << "curve type " << c.curveType;
    }
}

// The canvas lists, and its control menu offers, only the edit control of
// the selected shape's own kind: the control points of a spline, the
// superellipse of an ellipse, the rectangle of a rectangle.
TEST_F(TransformOSCTest, TheCanvasListsOnlyTheEditControlOfTheSelectedShapesKind)
{
    auto* shape = make<QVRotoshape>("QVRotoshape_Factory", "Shape");
    ASSERT_NE(shape, nullptr);
    layer->addDescendantAfter(shape, nullptr);
    scene().clearSelection();
    scene().selectObject(shape, false, false);
    ASSERT_TRUE(shape->isSelected());
    const KWUUID points(0x78D3795Bu, 0x32E611D7u, 0x98680003u, 0x9389B702u);
    const KWUUID superellipse(0xF4A636EFu, 0x9B72469Du, 0xB001B7E0u, 0x81D8070Du);
    const KWUUID rectangle(0x65155018u, 0xA0B643ACu, 0xA3FCA8CDu, 0x7F737221u);
    struct Case {
        int curveType;
        bool points, superellipse, rectangle;
        const char* what;
    } cases[] = {
        {0, true, false, false, "linear"},  {1, true, false, false, "Bézier"},
        {2, true, false, false, "B-spline"}, {4, false, true, false, "ellipse"},
        {5, false, false, true, "rectangle"},
    };
    for (const Case& c : cases) {
        shape->getInterpolationModeChannel().setValue(kCMTimeZero, c.curveType);
        std::vector<QVOnScreenControlComponent*> common;
        viewer->commonOnScreenControls(common);
        const auto listed = [&](const KWUUID& id) {
            return std::any_of(common.begin(), common.end(),
                               [&](QVOnScreenControlComponent* o) { return o->getClassID() == id; });
        };
        EXPECT_EQ(listed(points), c.points) << c.what;
        EXPECT_EQ(listed(superellipse), c.superellipse) << c.what;
        EXPECT_EQ(listed(rectangle), c.rectangle) << c.what;
        EXPECT_TRUE(listed(KWUUID(0xBC2913EEu, 0x0E1011D7u, 0x88CC0003u, 0x93670732u))) << c.what << ": the transform";

        // The canvas's control menu: one item per listed control, none for
        // another kind's edit control.
        ui::Menu menu("Canvas");
        viewer->addOnScreenControlMenuItems(menu);
        std::vector<std::string> titles;
        for (const std::shared_ptr<ui::MenuItem>& item : menu.items())
            if (!item->isSeparator())
                titles.push_back(item->title());
        ASSERT_EQ(titles.size(), common.size()) << c.what;
        for (std::size_t i = 0; i < common.size(); ++i)
            EXPECT_EQ(titles[i], common[i]->getDisplayName().toUTF8()) << c.what;
    }

    // With the control-point class current, a spline shows its control
    // points on the canvas and an ellipse does not.
    const auto showsControlPoints = [&] {
        // From the transform control: a control-point control already shown
        // stays while its class is current.
        viewer->setCurrentOSCClass(KWUUID(0xBC2913EEu, 0x0E1011D7u, 0x88CC0003u, 0x93670732u));
        viewer->updateOnScreenControls();
        viewer->setCurrentOSCClass(points);
        viewer->updateOnScreenControls();
        const std::vector<HKOnScreenControl*> shown = viewer->onScreenControls();
        return std::any_of(shown.begin(), shown.end(), [](HKOnScreenControl* control) {
            return std::string_view(typeid(*control).name()).find("QVPlexaRotoOSC") != std::string_view::npos;
        });
    };
    shape->getInterpolationModeChannel().setValue(kCMTimeZero, 1);
    EXPECT_TRUE(showsControlPoints()) << "a Bézier shape";
    shape->getInterpolationModeChannel().setValue(kCMTimeZero, 4);
    EXPECT_FALSE(showsControlPoints()) << "an ellipse";
}

} // namespace qvtransformosc_test

// The drop zone's pan-and-scan maths, apart from any view.
TEST(DropZonePanScanOSC, HandleDragsScaleAboutTheOppositeEdgeOrThePanPosition)
{
    const KWRect<double> b(0, 0, 100, 50);
    const KWVector3<double> pivot(50, 25, 0);
    struct Case {
        std::int32_t part;
        KWVector3<double> to;
        bool fromCentre, shift;
        double sx, sy;
    } cases[] = {
        {3, {150, 60, 0}, false, false, 1.5, 1.5}, // corner: the larger factor for both
        {3, {150, 60, 0}, false, true, 1.5, 1.2},  // Shift: each its own
        {3, {-150, 60, 0}, false, false, -1.5, 1.5},
        {4, {200, 10, 0}, false, false, 2, 2},
        {4, {200, 10, 0}, false, true, 2, 1},
        {2, {10, 100, 0}, false, false, 2, 2},
        {7, {-50, -25, 0}, true, false, 2, 2},    // about the pan position
        {5, {100, 0, 0}, false, false, 1, 1},     // onto itself: no change
    };
    for (const Case& c : cases) {
        double sx = 0, sy = 0;
        QVDropZonePanScanOSC::scaleFactors(c.part, b, pivot, c.to, c.fromCentre, c.shift, sx, sy);
        EXPECT_NEAR(sx, c.sx, 1e-9) << c.part << " shift " << c.shift;
        EXPECT_NEAR(sy, c.sy, 1e-9) << c.part << " shift " << c.shift;
    }
    // The pan moves so that the anchor stays: the left edge for the right
    // handle, the pan position itself from the centre.
    const KWVector3<double> f(2, 2, 1);
    KWVector3<double> o = QVDropZonePanScanOSC::scaleOffset(4, b, pivot, f, false);
    EXPECT_NEAR(o.x, 50, 1e-9);
    EXPECT_NEAR(o.y, 0, 1e-9);
    o = QVDropZonePanScanOSC::scaleOffset(1, b, pivot, f, false);
    EXPECT_NEAR(o.x, -50, 1e-9) << "the bottom-right corner stays";
    EXPECT_NEAR(o.y, 25, 1e-9);
    o = QVDropZonePanScanOSC::scaleOffset(4, b, pivot, f, true);
    EXPECT_NEAR(o.x, 0, 1e-9);
    EXPECT_NEAR(o.y, 0, 1e-9);

    const std::array<KWVector2<double>, 8> h = QVDropZonePanScanOSC::handlePoints(b);
    EXPECT_EQ(h[0].x, 0);
    EXPECT_EQ(h[0].y, 50) << "part 1 is the top left: y up";
    EXPECT_EQ(h[3].x, 100);
    EXPECT_EQ(h[3].y, 25);
    EXPECT_EQ(h[5].x, 50);
    EXPECT_EQ(h[5].y, 0);
}

// The info bar's position text: every character in the status colour but
// the first "px" and the last two characters, which take the unit colour;
// the drop zone shows the transform control's text.
TEST(DropZonePanScanOSC, ThePositionTextOfTheInfoBarColoursItsUnits)
{
    const double position[2] = {12.4, -3.6};
    const QVInfoBarStatusText text = QVDropZonePanScanOSC::allocInfoBarTextWithPosition(position);
    EXPECT_EQ(text, QVTransformOSC::allocInfoBarTextWithPosition(position));
    ASSERT_EQ(text.text, QVTransformOSC::infoBarTextWithPosition(12.4, -3.6));
    const ui::Color status = JXColor::playerStatusText(), unit = JXColor::playerStatusTextUnit();
    ASSERT_NE(status, unit);
    const std::size_t firstPx = text.text.find("px"), lastPx = text.text.rfind("px");
    ASSERT_NE(firstPx, lastPx) << text.text;
    for (std::size_t i = 0; i < text.text.size(); ++i) {
        const bool isUnit = i == firstPx || i == firstPx + 1 || i + 2 >= text.text.size();
        ASSERT_NE(text.colorAt(i), nullptr) << i;
        EXPECT_EQ(*text.colorAt(i), isUnit ? unit : status) << i << " of " << text.text;
    }
}

// Coloured stretches are whole characters: the last characters of a text
// ending in a two-byte sign, the first of a needle, clipping past the end.
TEST(DropZonePanScanOSC, TheInfoBarsColouredStretchesKeepToWholeCharacters)
{
    const ui::Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    QVInfoBarStatusText text("Rotation: 30\xC2\xB0");
    text.setColorOfLastCharacters(1, red);
    ASSERT_EQ(text.runs.size(), 1u);
    EXPECT_EQ(text.runs[0].start, text.text.size() - 2);
    EXPECT_EQ(text.runs[0].length, 2u);
    EXPECT_TRUE(text.setColorOfFirst("30", blue));
    EXPECT_FALSE(text.setColorOfFirst("%", blue));
    EXPECT_EQ(*text.colorAt(10), blue);
    EXPECT_EQ(text.colorAt(0), nullptr);
    text.setColor(5, 100, red);
    EXPECT_EQ(text.runs.back().length, text.text.size() - 5);
    text.setColor(text.text.size(), 1, red);
    EXPECT_EQ(text.runs.size(), 3u) << "nothing past the end";
}

TEST(DropZonePanScanOSC, RoundnessRotationSnapsAndHandleNames)
{
    const KWRect<double> b(0, 0, 100, 50);
    EXPECT_NEAR(QVDropZonePanScanOSC::roundnessMeasure(b, 10, 40, 0), std::sqrt(200.0), 1e-9);
    EXPECT_NEAR(QVDropZonePanScanOSC::roundnessMeasure(b, 20, 40, 0), 30 * std::sqrt(0.5), 1e-9);
    EXPECT_EQ(QVDropZonePanScanOSC::roundnessMeasure(b, -10, 60, 0), 0) << "outside: the drag's 0";
    EXPECT_NEAR(QVDropZonePanScanOSC::roundnessMeasure(b, -10, 50, -1), 10, 1e-9) << "outside: the press's length";
    const double degree = std::numbers::pi / 180;
    struct Snap {
        double in;
        bool snaps;
        double out;
    } snaps[] = {{50, true, 45}, {85, true, 90}, {95, true, 90}, {30, false, 0}, {100, false, 0}, {-40, true, -45}};
    for (const Snap& c : snaps) {
        double out = 0;
        EXPECT_EQ(QVDropZonePanScanOSC::snapRotation(c.in * degree, out), c.snaps) << c.in;
        if (c.snaps) {
            EXPECT_NEAR(out / degree, c.out, 1e-9) << c.in;
        }
    }
    EXPECT_EQ(QVDropZonePanScanOSC::accessibilityHandleName(1), "QVTransformOSC TopLeft");
    EXPECT_EQ(QVDropZonePanScanOSC::accessibilityHandleName(11), "QVTransformOSC FreeMove");
    EXPECT_EQ(QVDropZonePanScanOSC::accessibilityHandleName(12), "");
}

// On a drop zone holding a 400 × 200 still fitted at half size into its
// 200 × 100 frame: a handle's scale keeps the opposite edge where it was, a
// move pans, both at time zero; no longer a drop zone, the control applies
// no more.
TEST(DropZonePanScanOSC, EditsPanAndScaleTheContentAboutTheAnchor)
{
    qvnodetest::NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    auto* footage = new QVFootage(nullptr, "media", 7401);
    auto* element = new QVImageElement(nullptr, "zone", 7402);
    scene.addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/source.png")));
    clip->setVideo(400, 200);
    footage->setClip(clip);
    scene.addRootNodeBefore(element, nullptr);
    element->setFootage(footage, false, 0);
    element->setIsDropZone(1);
    element->setDropZoneType(QVImageElement::kDropZonePlain);
    element->getDropWidthChannel().setValue(kCMTimeZero, 200.0);
    element->getDropHeightChannel().setValue(kCMTimeZero, 100.0);
    element->getDropFitFactorChannel().setValue(kCMTimeZero, 0.5, 0.5);
    element->getDropScaleChannel().setValue(kCMTimeZero, 1.0, 1.0);

    ASSERT_TRUE(QVDropZonePanScanOSC::validate(element->getRootChannel()));
    QVOSCObjectDelegate delegate(element->getRootChannel(), nullptr, nullptr);
    QVDropZonePanScanOSC osc(nullptr, nullptr, &delegate, element->getRootChannel());
    // The info bar's colours come from the interface's colour set.
    EXPECT_EQ(osc.playerStatusText(), JXColor::playerStatusText());
    EXPECT_EQ(osc.playerStatusTextLocked(), JXColor::playerStatusTextLocked());
    EXPECT_EQ(osc.playerStatusTextUnit(), JXColor::playerStatusTextUnit());
    EXPECT_NE(osc.playerStatusTextUnit(), osc.playerStatusText()) << "units stand apart from the text";
    KWRect<double> b = osc.getBounds();
    EXPECT_NEAR(b.x, -100, 1e-9);
    EXPECT_NEAR(b.width, 200, 1e-9);

    // The right handle doubled: the left edge stays at −100.
    osc.updateScale(KWVector3<double>(2, 2, 1), false, 4);
    b = osc.getBounds();
    EXPECT_NEAR(b.x, -100, 1e-9);
    EXPECT_NEAR(b.width, 400, 1e-9);
    EXPECT_NEAR(b.y + b.height / 2, 0, 1e-9) << "the middle of the right edge's side stays too";
    EXPECT_NEAR(osc.getScale().x, 2, 1e-9);
    EXPECT_NEAR(osc.getPosition().x, 100, 1e-9);
    // From the pan position the pan stays.
    osc.updateScale(KWVector3<double>(0.5, 0.5, 1), true, 4);
    EXPECT_NEAR(osc.getPosition().x, 100, 1e-9);
    EXPECT_NEAR(osc.getScale().x, 1, 1e-9);
    osc.move(KWVector3<double>(-100, 15, 0));
    EXPECT_NEAR(osc.getPosition().x, 0, 1e-9);
    EXPECT_NEAR(osc.getPosition().y, 15, 1e-9);
    EXPECT_FALSE(element->getDropPanChannel().getX().isAnimated()) << "written at time zero, no keys";

    element->setIsDropZone(0);
    EXPECT_FALSE(QVDropZonePanScanOSC::validate(element->getRootChannel()));
    osc.move(KWVector3<double>(50, 0, 0));
    EXPECT_NEAR(osc.getPosition().x, 0, 1e-9) << "not a drop zone: no edits";
}
