// The viewer's camera commands, offscreen: the camera of each kind, the
// transitions (and the 360 camera that never animates), stepping through the
// scene's cameras, the orbited-camera mark, and framing with its undo step.

#include "../CompositorObject/QVSceneCanvasTestKit.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVNodeCamera.h>
#include <Talvex/CompositorObject/QVOrthoCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxAnimCamera.h>
#include <runtime/UndoManager.h>
#include <ui/Menu.h>

#include <gtest/gtest.h>

namespace {

// A viewer bound to a document's first viewer state without a window.
class CameraViewer : public QVGLViewer {
public:
    // Binds the protected members by hand, so the viewer has a size of 800 x 600 though it never
    // gets a frame from a window. The document is only pointed to and must outlive the viewer.
    explicit CameraViewer(QVDocument& document)
    {
        _document = &document;
        setViewerState(document.getViewerState(0));
        _width = 800;
        _height = 600;
    }
    // Runs before the base class's destructor, which therefore finds no document to work on.
    ~CameraViewer() override { _document = nullptr; }
};

class QVGLViewerCameras : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cases read this size back as the cameras' filmback: x 640 from getCamera(1), y 480
        // after resetCamera().
        scene().getSettings().width = 640;
        scene().getSettings().height = 480;
    }
    QVDocument& document() { return *_window.getDocument(); }
    QVScene& scene() { return *document().getScene(); }
    QVViewerState& state() { return *document().getViewerState(0); }
    // The node is handed to the scene and no case deletes it; the pointer returned is for use
    // while the fixture's document lives. The null sibling means there is no node to go before.
    QVCamera* addCamera(const char* name)
    {
        auto* camera = new QVCamera(nullptr, name, 0);
        scene().addRootNodeBefore(camera, nullptr);
        return camera;
    }

    // A member of the fixture, so it outlives the CameraViewer each case makes on its stack.
    QVObjCDocument _window;
};

// Returns a copy, so a position taken before a command can still be compared after the camera has
// moved.
KWVector3<double> translationOf(const VxCamera& camera)
{
    KWVector3<double> t;
    camera.getTranslation(&t);
    return t;
}

} // namespace

// getCamera() is static and needs no viewer. Its number is either a fixed type (0, 1 and 2 to 7
// here) or, beyond those, the instance ID of a node in the scene.
TEST_F(QVGLViewerCameras, EachTypeHasItsCamera)
{
    QVCamera* node = addCamera("Cam");
    auto* box = new qvcanvastest::StubElement("box", nullptr);
    scene().addRootNodeBefore(box, nullptr);
    const CMTime t = kCMTimeZero;
    // The cast is only compared with null inside this one expression: the smart pointer holding
    // the camera is a temporary that ends with the statement.
    EXPECT_NE(dynamic_cast<QVSceneCamera*>(QVGLViewer::getCamera(0, &scene(), t, &state()).get()), nullptr);
    // Compared by address: the caller gets the state's own perspective camera, so moving it moves
    // what the viewer looks through.
    EXPECT_EQ(QVGLViewer::getCamera(1, &scene(), t, &state()).get(), state().getPerspectiveCamera().get());
    EXPECT_EQ(QVGLViewer::getCamera(1, &scene(), t, &state())->getFilmback().x, 640);
    // With no viewer state there is no stored camera to hand out, so the result carries starting
    // values instead: 1600 along z and a 45 degree angle of view.
    const KWPtr<VxCamera> loose = QVGLViewer::getCamera(1, &scene(), t, nullptr);
    EXPECT_EQ(translationOf(*loose).z, 1600);
    EXPECT_EQ(loose->getAngleOfView(), 45);
    // Each orthographic type has its own slot in the state, and the camera in it knows its number:
    // slot 4 holds a camera whose type is 4.
    for (int type = 2; type <= 7; ++type) {
        const KWPtr<VxCamera> ortho = QVGLViewer::getCamera(type, &scene(), t, &state());
        EXPECT_EQ(ortho.get(), state().getOrthoCameraSlot(type).get()) << type;
        EXPECT_EQ(dynamic_cast<QVOrthoCamera*>(ortho.get())->getCameraType(), type);
    }
    // Kept in a pointer of its own because it is read over several statements. A camera node
    // yields a QVSceneCamera tied to that node's ID; the plain box further down yields a
    // QVNodeCamera instead.
    const KWPtr<VxCamera> ofNode = QVGLViewer::getCamera(static_cast<int>(node->getInstanceID()), &scene(), t, &state());
    ASSERT_NE(dynamic_cast<QVSceneCamera*>(ofNode.get()), nullptr);
    EXPECT_EQ(dynamic_cast<QVSceneCamera*>(ofNode.get())->getNodeID(), node->getInstanceID());
    EXPECT_NE(dynamic_cast<QVNodeCamera*>(
                  QVGLViewer::getCamera(static_cast<int>(box->getInstanceID()), &scene(), t, &state()).get()),
              nullptr);
}

TEST_F(QVGLViewerCameras, TheThreeSixtyCameraNeverAnimatesOthersDo)
{
    CameraViewer viewer(document());
    // The second argument asks for a transition. Type 9 refuses it both as the target here and as
    // the camera being left below.
    viewer.selectCamera(9, true);
    EXPECT_FALSE(viewer.isAnimatingCamera()) << "into the 360 camera";
    EXPECT_EQ(state().getCameraType(), 9u);
    EXPECT_EQ(state().getCameraName(), QVLocalizedString("360 Camera Name"));
    EXPECT_TRUE(state().isShownInViewer());
    EXPECT_TRUE(state().getCameraTypeLoaded());
    viewer.selectCamera(1, true);
    EXPECT_FALSE(viewer.isAnimatingCamera()) << "out of the 360 camera";
    EXPECT_EQ(state().getPreviousCameraType(), 9u);
    // Without a transition the current camera is at once the perspective camera itself, not an
    // object standing between the two.
    EXPECT_EQ(state().getCurrentCamera().get(), state().getPerspectiveCamera().get());

    // From the perspective camera to the top view: a transition that carries
    // pan and zoom from the perspective camera's to the top camera's.
    state().setZoom(2);
    state().setPan(10, 20);
    // Settings stored for type 4 are made to differ from the live ones (zoom 2, pan 10, 20), so
    // the checks can tell which set is in effect.
    state().getPanZoomSettings(4).zoom = 0.5;
    state().getPanZoomSettings(4).panX = 100;
    state().getPanZoomSettings(4).keepCentered = false; // not re-centred when applied
    viewer.selectCamera(4, true);
    EXPECT_TRUE(viewer.isAnimatingCamera());
    // Type and name switch as soon as the command is given, while the current camera is still the
    // transition. Code that needs the camera really in view must not go by the type alone.
    EXPECT_EQ(state().getCameraType(), 4u);
    EXPECT_EQ(state().getCameraName(), QVLocalizedString("Top Camera Name"));
    auto* transition = dynamic_cast<VxAnimCamera*>(state().getCurrentCamera().get());
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(state().getZoom(), 2) << "the transition starts at the old zoom";
    EXPECT_EQ(state().getPanX(), 10);

    // Once the transition is over the top camera takes its place, with the
    // pan and zoom stored for it.
    const KWPtr<VxCamera> top = state().getOrthoCameraSlot(4);
    // Its clock starts at 1000 s and reads 10 s later from then on.
    int reads = 0;
    // The first read gives the start, 1000, and each later one 1010, so 10 s seem to have passed
    // and the case need not wait. The counter is captured by reference and must stay alive as long
    // as this clock can be read.
    KWPtr<VxAnimCamera> finished = KWMakePtr<VxAnimCamera>(
        state().getPerspectiveCamera().get(), top.get(), QVGLViewer::kCameraAnimationDuration,
        [&reads] { return KWTime(reads++ == 0 ? 1000 : 1010, 0); });
    // Swaps only the camera object; the state's type stays 4, and so the settings stored for type
    // 4 are the ones applied on landing.
    state().setCurrentCamera(finished);
    viewer.animateCamera();
    EXPECT_FALSE(viewer.isAnimatingCamera());
    // The slot's own camera again, by address, so later changes to the view reach the stored top
    // camera.
    EXPECT_EQ(state().getCurrentCamera().get(), top.get());
    // Only landing changes these: zoom goes from 2 to 0.5 and pan x from 10 to 100.
    EXPECT_EQ(state().getZoom(), 0.5);
    EXPECT_EQ(state().getPanX(), 100);
    EXPECT_EQ(viewer.proxyRendCount(), 0);
    // Nothing to animate any more.
    viewer.animateCamera();
    EXPECT_EQ(state().getCurrentCamera().get(), top.get());
}

TEST_F(QVGLViewerCameras, NextCameraStepsThroughTheSceneAndWraps)
{
    CameraViewer viewer(document());
    viewer.selectNextCamera();
    // A fresh viewer state starts at type 1, and with nothing to step to it stays there.
    EXPECT_EQ(state().getCameraType(), 1u) << "no camera in the scene: nothing";
    const std::uint32_t first = addCamera("One")->getInstanceID();
    const std::uint32_t second = addCamera("Two")->getInstanceID();
    // The expected order is read from the scene's own iteration rather than assumed from the order
    // in which the cameras were added.
    std::vector<std::uint32_t> order;
    for (auto it = scene().begin_t<QVCamera>(); it != scene().end_t<QVCamera>(); ++it)
        order.push_back((*it)->getInstanceID());
    ASSERT_EQ(order.size(), 2u);

    // Type 3 is not one of the scene's cameras, so there is no place in the list to step on from.
    viewer.selectCamera(3, false);
    viewer.selectNextCamera();
    EXPECT_EQ(state().getCameraType(), order[0]) << "from an orthographic view: the first camera";
    EXPECT_EQ(state().getCameraName(), scene().getNode(order[0])->getName());
    viewer.selectNextCamera();
    EXPECT_EQ(state().getCameraType(), order[1]);
    viewer.selectNextCamera();
    EXPECT_EQ(state().getCameraType(), order[0]) << "after the last: the first, once";
    (void)first;
    (void)second;
}

TEST_F(QVGLViewerCameras, AControlSwitchesTheViewToItsOwnCameraNotTheActiveOne)
{
    CameraViewer viewer(document());
    QVCamera* first = addCamera("One");
    QVCamera* second = addCamera("Two");
    // Both cameras take a turn, so whichever one the scene treats as active, one pass is about the
    // other. A switch that merely took the active camera would fail that pass.
    for (QVCamera* camera : {second, first}) {
        // Back to the perspective camera first, so that each pass has to make a switch of its own.
        viewer.selectCamera(1, false);
        QVOSCObjectDelegate d(camera->getRootChannel(), nullptr, &viewer);
        EXPECT_TRUE(d.switchViewToSelectedCamera());
        EXPECT_EQ(state().getCameraType(), camera->getInstanceID()) << camera->getName().toUTF8();
        // Held while it is read: the scene's camera is made for the asker.
        const KWPtr<VxCamera> held =
            QVGLViewer::getCamera(static_cast<int>(state().getCameraType()), &scene(), kCMTimeZero, &state());
        auto* current = dynamic_cast<QVSceneCamera*>(held.get());
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->getNodeID(), camera->getInstanceID());
        // Either answer will do: during a transition the current camera is not yet the object's
        // own.
        EXPECT_TRUE(d.objectIsViewersCamera() || viewer.isAnimatingCamera());
    }
}

TEST_F(QVGLViewerCameras, AnOrbitedOrthographicCameraIsMarkedUntilReset)
{
    CameraViewer viewer(document());
    viewer.selectCamera(4, false);
    EXPECT_FALSE(viewer.isAnimatingCamera());
    const KWString top = QVLocalizedString("Top Camera Name");
    EXPECT_EQ(viewer.getCameraName(), top);
    // Turns the state's camera directly, with no call on the viewer in between, so the mark in the
    // name must follow from the camera's rotation and not from a viewer command.
    state().getCurrentCamera()->setRotation(KWQuat<double>().setEulerAngles(-1.2, 0.3, 0, kRotationOrderZXY));
    EXPECT_EQ(viewer.getCameraName(), top + KWString("*"));
    viewer.resetCamera();
    EXPECT_EQ(viewer.getCameraName(), top);

    // Resetting the perspective camera puts it at the origin, square on, with
    // the scene's filmback, and keeps its model.
    viewer.selectCamera(1, false);
    // This reference is read again after the reset, which changes the same camera in place.
    VxCamera& perspective = *state().getCurrentCamera();
    perspective.setTranslation(KWVector3<double>(5, 6, 7));
    // Set before the reset, so that a reset which also replaced the model would show.
    perspective.setCameraModel(kCameraModelViewpoint);
    viewer.resetCamera();
    EXPECT_EQ(translationOf(perspective).x, 0);
    // The reset leaves z at 0, unlike the 1600 of a camera obtained without a viewer state.
    EXPECT_EQ(translationOf(perspective).z, 0);
    EXPECT_EQ(perspective.getCameraModel(), kCameraModelViewpoint);
    EXPECT_EQ(perspective.getFilmback().y, 480);
}

TEST_F(QVGLViewerCameras, WhileMirroringTheHeadsetResetLeavesTheCameraAndSelectingACameraEndsTheMirror)
{
    scene().getSettings().set360ProjectMode(static_cast<QV360ProjectMode>(1));
    CameraViewer viewer(document());
    viewer.selectCamera(1, false);
    // Held through the switch to the top view and back; the last check reads the same perspective
    // camera.
    VxCamera& perspective = *state().getCurrentCamera();
    perspective.setTranslation(KWVector3<double>(5, 6, 7));
    viewer.mirrorHMD();
    ASSERT_TRUE(viewer.hmdIsMirroring());
    ASSERT_TRUE(viewer.hmdMirrorTimerRuns());

    // Mirroring alone (no headset output here) makes the command recentre the
    // headset instead of the camera.
    viewer.resetCamera();
    EXPECT_EQ(translationOf(perspective).x, 5) << "the camera is not reset while the headset is mirrored";
    EXPECT_EQ(translationOf(perspective).z, 7);

    // Choosing a camera switches the mirror off, its refresh timer too.
    viewer.selectCamera(4, false);
    EXPECT_FALSE(viewer.hmdIsMirroring());
    EXPECT_FALSE(state().getMirrorHMD());
    EXPECT_FALSE(viewer.hmdMirrorTimerRuns()) << "the mirror timer must not outlive the mirror";
    // The reset acts on the current camera, so the perspective camera has to be chosen again
    // before its position can tell anything.
    viewer.selectCamera(1, false);
    viewer.resetCamera();
    EXPECT_EQ(translationOf(perspective).x, 0) << "without the mirror the camera is reset";
}

TEST_F(QVGLViewerCameras, SelectCurrentCameraMakesTheObjectLookedThroughCurrent)
{
    QVCamera* one = addCamera("One");
    QVCamera* two = addCamera("Two");
    CameraViewer viewer(document());
    // Clears whatever adding the cameras may have left current; otherwise the null check below
    // could not show that the command did nothing.
    scene().setCurrentObject(nullptr);
    // The perspective camera is no object: nothing changes.
    viewer.selectCamera(1, false);
    viewer.selectCurrentCamera();
    EXPECT_EQ(scene().getCurrentObject(), nullptr);
    // A scene camera chosen by its ID: that camera node.
    viewer.selectCamera(static_cast<int>(two->getInstanceID()), false);
    viewer.selectCurrentCamera();
    EXPECT_EQ(scene().getCurrentObject(), two);
    (void)one;
}

TEST_F(QVGLViewerCameras, TheMirrorItemIsOnlyForA360ProjectWithHeadsetOutput)
{
    CameraViewer viewer(document());
    ui::MenuItem item("Mirror", "mirrorHMD:");
    // Starts checked, because validating does two things: it returns whether the item is enabled
    // and it sets the item's check mark.
    item.setState(ui::ControlState::on);
    EXPECT_FALSE(viewer.validateMenuItem("mirrorHMD:", &item)) << "not a 360 project";
    scene().getSettings().set360ProjectMode(static_cast<QV360ProjectMode>(1));
    // Checked once more, so that the off state read below is the work of the second validation and
    // not left over from the first.
    item.setState(ui::ControlState::on);
    EXPECT_FALSE(viewer.validateMenuItem("mirrorHMD:", &item)) << "no headset output here";
    EXPECT_EQ(item.state(), ui::ControlState::off);
    // A null item is accepted here, as for other actions there is no check mark to set.
    EXPECT_TRUE(viewer.validateMenuItem("someOtherAction:", nullptr)) << "anything else is enabled";
}

// An object inside a 2D group is not in the root world: looking through it,
// and leaving it again, switch at once.
TEST_F(QVGLViewerCameras, AnObjectInsideAGroupIsEnteredAndLeftWithoutATransition)
{
    auto* group = new QVGroup(nullptr, KWString("group"), 0);
    scene().addRootNodeBefore(group, nullptr);
    group->setDimensionType(QVGroup::kDimension2D, false);
    auto* box = new qvcanvastest::StubElement("box", nullptr);
    group->addDescendantBefore(box, nullptr);
    // Without this the case would prove nothing: an object in the root world is entered with a
    // transition, as the isolating case below shows.
    ASSERT_FALSE(box->isInRootWorld());
    CameraViewer viewer(document());
    viewer.selectCamera(4, false);

    viewer.selectCamera(static_cast<int>(box->getInstanceID()), true);
    EXPECT_FALSE(viewer.isAnimatingCamera()) << "into an object inside a group";
    // With no transition to wait for, the object is named as isolated at once.
    EXPECT_EQ(viewer.getIsolatedNode(), box);

    viewer.selectCamera(1, true);
    EXPECT_FALSE(viewer.isAnimatingCamera()) << "out of an object inside a group";
    EXPECT_EQ(state().getCameraType(), 1u);
    EXPECT_EQ(state().getCurrentCamera().get(), state().getPerspectiveCamera().get());
    EXPECT_EQ(viewer.getIsolatedNode(), nullptr);
}

TEST_F(QVGLViewerCameras, FrameAllIsOneUndoStepOnASimpleCamera)
{
    auto* box = new qvcanvastest::StubElement("box", nullptr);
    // The box spans -100 to 100 in x about its own origin; moved by 300 it covers 200 to 400, so
    // its centre is at x 300, where framing should put the camera.
    box->s.volume = KWBox<double>(-100, 100, -50, 50, 0, 0);
    scene().addRootNodeBefore(box, nullptr);
    box->setTranslation(300, 0, 0, kCMTimeZero);
    CameraViewer viewer(document());
    viewer.selectCamera(1, false);
    rt::UndoManager& undo = *_window.undoManager();
    // Ends the group holding the edits made so far, so that the undo below takes back the framing
    // alone. The second call closes the framing's own group before it is undone.
    undo.closeEventGroup();
    const KWVector3<double> before = translationOf(*state().getPerspectiveCamera());

    viewer.frameAll();
    EXPECT_TRUE(viewer.isAnimatingCamera());
    auto* transition = dynamic_cast<VxAnimCamera*>(state().getCurrentCamera().get());
    ASSERT_NE(transition, nullptr);
    // The state's perspective camera already has its final position here; only the view is still
    // travelling towards it.
    const KWVector3<double> framed = translationOf(*state().getPerspectiveCamera());
    EXPECT_NEAR(framed.x, 300, 1e-6) << "the camera moved over the box";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoActionName(), QVLocalizedString("Camera Frame All Undo").toUTF8());
    undo.undo();
    EXPECT_EQ(translationOf(*state().getPerspectiveCamera()).x, before.x);
    EXPECT_EQ(translationOf(*state().getPerspectiveCamera()).z, before.z);
}

TEST_F(QVGLViewerCameras, FrameAllOnASceneCameraCapturesItsChannels)
{
    auto* box = new qvcanvastest::StubElement("box", nullptr);
    box->s.volume = KWBox<double>(-100, 100, -50, 50, 0, 0);
    scene().addRootNodeBefore(box, nullptr);
    box->setTranslation(300, 0, 0, kCMTimeZero);
    QVCamera* node = addCamera("Cam");
    CameraViewer viewer(document());
    // Type 0 looks through the scene's camera, so framing has to write to the node's channels
    // instead of moving a camera that belongs to the viewer state.
    viewer.selectCamera(0, false);
    ASSERT_NE(dynamic_cast<QVSceneCamera*>(state().getCurrentCamera().get()), nullptr);
    rt::UndoManager& undo = *_window.undoManager();
    undo.closeEventGroup();
    viewer.frameAll();
    undo.closeEventGroup();
    // The node's channels were captured under the step's name.
    EXPECT_EQ(document().getCaptureName(), QVLocalizedString("Camera Frame All Undo"));
    // Zero means that each capture begun for the step was also ended.
    EXPECT_EQ(document().getCaptureDepth(), 0u);
    // The centre of the moved box, 300, has been written to the camera node's own x channel.
    EXPECT_NEAR(node->getPositionChannel().getX().getValueAsDouble(kCMTimeZero), 300, 1e-6);
}

TEST_F(QVGLViewerCameras, IsolatingAnObjectAnimatesIntoItAndAgainReturnsToThePreviousCamera)
{
    auto* box = new qvcanvastest::StubElement("box", nullptr);
    scene().addRootNodeBefore(box, nullptr);
    CameraViewer viewer(document());
    viewer.selectCamera(4, false);
    viewer.isolateObject(nullptr);
    EXPECT_EQ(state().getCameraType(), 4u) << "a null node changes nothing";

    // Called without its second argument, it animates; the call further down passes false and
    // lands at once.
    viewer.isolateObject(box);
    EXPECT_EQ(state().getCameraType(), box->getInstanceID());
    EXPECT_EQ(state().getPreviousCameraType(), 4u);
    ASSERT_TRUE(viewer.isAnimatingCamera());
    // While the view moves into the box only the animating answer names it.
    EXPECT_EQ(viewer.getIsolatedNode(), nullptr);
    EXPECT_EQ(viewer.getIsolatedIncludeAnimating(), box);

    // Landed, both answers name it; the render inputs look through it.
    auto* transition = dynamic_cast<VxAnimCamera*>(state().getCurrentCamera().get());
    ASSERT_NE(transition, nullptr);
    // Puts the transition's target camera in place by hand, which spares the case from waiting for
    // the animation to run out.
    state().setCurrentCamera(transition->toCamera());
    EXPECT_EQ(viewer.getIsolatedNode(), box);
    EXPECT_EQ(viewer.getIsolatedIncludeAnimating(), box);

    // Isolating it again goes back to the camera used before.
    viewer.isolateObject(box, false);
    // The type remembered when the box was entered, 4, is the one returned to.
    EXPECT_EQ(state().getCameraType(), 4u);
    EXPECT_EQ(viewer.getIsolatedNode(), nullptr);
    EXPECT_EQ(viewer.getIsolatedIncludeAnimating(), nullptr);

    // The scene's current object is the one isolateCurrentObject takes.
    scene().setCurrentObject(box);
    viewer.isolateCurrentObject();
    EXPECT_EQ(state().getCameraType(), box->getInstanceID());
}
