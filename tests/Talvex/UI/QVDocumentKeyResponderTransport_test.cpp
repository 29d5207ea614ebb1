// The project window's document key responder beyond editing: the
// transport commands reach the canvas module, the plug-in targets get only
// the actions they declare, digits start a time entry, a camera added from
// the viewer reproduces the view, the shape-to-mask item names its way, the
// tool bar's segments widen for their rounded ends, a light set-up and a rig
// are added in one step each, the recording options open from the menu, the
// RAM-cache renders cover the range their command names, expose opens and
// closes from the View menu, a favourite of the menu bar reaches the
// window's library, the time bars mark the cached frames and key up goes on
// down the chain.

#include <Talvex/Application/QVUsageLogging.h>
#include <widgetry/WGSegmentedControl.h>
#include "ProjectWindowFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Application/QVPlugin.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVLightingStyle.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRamCacheManager.h>
#include <Talvex/RenderEngine/QVFrameSet.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVRecordingOptionsPanel.h>
#include <Talvex/CompositorObject/QV360Camera.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/UI/QVAddShapeBehaviorSheetController.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimelineViewForViewer.h>
#include <Talvex/UI/QVToolbarSegmentedCell.h>
#include <Talvex/UI/QVToolbarSegmentedControl.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/QVExposeOverlay.h>

#include <Vantrix/VxCamera.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLTestClip.h>
#include <paneline/QVUIComponents.h>
#include <ui/Event.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Menu.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UndoManager.h>
#include <runtime/Workspace.h>
#include <kernwell/KWQuat.h>

#include <support/RecordingPainter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace qvdkrtransport_test {

class TransportCommandsTest : public projectwindowfixture::ProjectWindowFixture {
protected:
    TransportCommandsTest()
    {
        responder = controller->keyResponder();
        viewer = canvas->activeView();
        // Without a window the viewer is bound to the document by hand.
        viewer->setDocument(doc);
        // Playback jobs are dropped: nothing renders here.
        viewer->setPlaybackJobSink({[](NBRenderJob*) {}, [](NBUserJob*) {}});
        app.setCurrentDoc(doc);
    }
    ~TransportCommandsTest() override
    {
        if (canvas)
            canvas->pause(nullptr);
        app.setCurrentDoc(nullptr);
    }
    bool run(const char* command, void* sender = nullptr)
    {
        if (!responder->validate(command, nullptr))
            return false;
        const bool done = responder->perform(command, sender);
        loop.runUntilIdle();
        return done;
    }

    QVDocumentKeyResponder* responder = nullptr;
    QVGLViewer* viewer = nullptr;
};

TEST_F(TransportCommandsTest, TransportCommandsDriveTheCanvas)
{
    scene->setPlayRange(KWTimeRange(kCMTimeZero, frames(20)));
    ASSERT_TRUE(run("playForward:"));
    EXPECT_TRUE(canvas->isPlaying());
    EXPECT_TRUE(viewer->isPlayingForward());
    // Backward while playing forward: the direction changes, then the toggle
    // stops playback.
    ASSERT_TRUE(run("playBackward:"));
    EXPECT_FALSE(canvas->isPlaying());
    EXPECT_FALSE(viewer->isPlayingForward());

    const struct {
        const char* command;
        std::int64_t from;
        std::int64_t to;
    } steps[] = {
        {"nextFrame:", 5, 6}, {"previousFrame:", 5, 4}, {"nextFrameBig:", 5, 15}, {"previousFrameBig:", 15, 5},
        {"previousFrame:", 0, 0}, {"goToEnd:", 3, lastFrame()}, {"goToStart:", 9, 0},
    };
    for (const auto& s : steps) {
        canvas->setCurrentTime(frames(s.from));
        ASSERT_TRUE(run(s.command)) << s.command;
        EXPECT_TRUE(at(frames(s.to))) << s.command << " from " << s.from;
    }

    const int mode = canvas->getPlayMode();
    ASSERT_TRUE(run("togglePlayMode:"));
    EXPECT_EQ(canvas->getPlayMode(), (mode + 1) % 2);
    EXPECT_EQ(QVPreferenceManager::Instance()->getPlayMode(), (mode + 1) % 2);
    ASSERT_TRUE(run("togglePlayMode:"));
    EXPECT_EQ(canvas->getPlayMode(), mode);

    const bool record = scene->getSettings().getAnimateFlag();
    ASSERT_TRUE(run("record:"));
    EXPECT_NE(scene->getSettings().getAnimateFlag(), record);

    recorder.words = 0;
    ASSERT_TRUE(run("playAround:"));
    EXPECT_EQ(recorder.words & 0x1000u, 0x1000u) << "play around posts 0x1000";
    ASSERT_TRUE(run("stopPlaying:"));
    EXPECT_FALSE(canvas->isPlaying());
}

// Giving the loop setting back after a play-around posts 0x1000: the play
// range is the normal one again and the time bars show it. The operations
// that have nothing to give back post no 0x1000 (a step, a play, a pause,
// the time typed into the tool bar all restore first), so the time bars
// keep their cached ranges while the user steps or plays.
TEST_F(TransportCommandsTest, OnlyGivingBackAPlayAroundsLoopSettingPostsTheRangeFlag)
{
    scene->setPlayRange(KWTimeRange(kCMTimeZero, frames(20)));
    canvas->setCurrentTime(frames(5));
    loop.runUntilIdle();
    for (const char* command : {"nextFrame:", "previousFrame:", "togglePlayMode:", "togglePlayMode:"}) {
        recorder.words = 0;
        ASSERT_TRUE(run(command)) << command;
        EXPECT_EQ(recorder.words & 0x1000u, 0u) << command;
    }
    recorder.words = 0;
    canvas->play(nullptr);
    ASSERT_TRUE(canvas->isPlaying());
    canvas->pause(nullptr);
    canvas->stopPause();
    loop.runUntilIdle();
    EXPECT_EQ(recorder.words & 0x1000u, 0u) << "a plain play and pause";

    canvas->playAround(nullptr);
    ASSERT_TRUE(canvas->isPlaying());
    ASSERT_NE(scene->getSavedPlayMode(), -1);
    loop.runUntilIdle();
    recorder.words = 0;
    canvas->pause(nullptr);
    loop.runUntilIdle();
    EXPECT_EQ(scene->getSavedPlayMode(), -1);
    EXPECT_EQ(recorder.words & 0x1000u, 0x1000u) << "the normal play range is back";
    recorder.words = 0;
    canvas->stopPause();
    loop.runUntilIdle();
    EXPECT_EQ(recorder.words & 0x1000u, 0u) << "given back once";
}

// Recording while playing: the record switch may change while playing only
// where the scene allows it.
TEST_F(TransportCommandsTest, TheRecordSwitchChangesWhilePlayingOnlyWithPermission)
{
    scene->setPlayRange(KWTimeRange(kCMTimeZero, frames(20)));
    canvas->play(nullptr);
    ASSERT_TRUE(canvas->isPlaying());
    const bool before = scene->getSettings().getAnimateFlag();
    canvas->record(nullptr);
    EXPECT_EQ(scene->getSettings().getAnimateFlag(), before);
    scene->setFlag(0x1);
    canvas->record(nullptr);
    EXPECT_NE(scene->getSettings().getAnimateFlag(), before);
}

class Target : public QVPlugin {
public:
    explicit Target(std::set<std::string> actions, bool validates = false, bool answer = false)
        : _actions(std::move(actions)), _validates(validates), _answer(answer)
    {
    }
    bool respondsToAction(const std::string& action) const override { return _actions.count(action) != 0; }
    void performAction(const std::string& action) override { performed.push_back(action); }
    bool respondsToValidateAction() const override { return _validates; }
    bool validateAction(const std::string&) override { return _answer; }
    std::vector<std::string> performed;

private:
    std::set<std::string> _actions;
    bool _validates;
    bool _answer;
};

// The canvas tool bar's add-layer control: segment 1 asks the document's
// key responder for an emitter, any other segment for a replicator; each
// press is logged under its button's name.
TEST_F(TransportCommandsTest, TheAddLayerControlsSegmentsAddAnEmitterOrAReplicator)
{
    Target both({"addEmitter:", "addReplicator:"});
    QVDocumentKeyResponder::addTarget(&both);
    {
        QVProjectWindowController other(document.get());
        auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 1400, 900));
        other.install(*content);
        QVCanvasModule* module = other.mainCanvasModule();
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->documentKeyResponder(), other.keyResponder());
        QVMsgTracerEnableSentry logging(true);
        std::vector<std::string> labels;
        QVMsgTracerSetMessageObserver([&](const QVMsgTracerMessage& m) {
            for (const auto& pair : m.pairs)
                if (pair.second == "Emitter Button" || pair.second == "Replicator Button")
                    labels.push_back(pair.second);
        });
        WGSegmentedControl control(3);
        struct Case {
            int segment;
            const char* action;
            const char* label;
        };
        const Case cases[] = {{1, "addEmitter:", "Emitter Button"},
                              {0, "addReplicator:", "Replicator Button"},
                              {2, "addReplicator:", "Replicator Button"}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.segment);
            both.performed.clear();
            labels.clear();
            for (int i = 0; i < 3; ++i)
                control.setSelected(i == c.segment, i);
            module->addLayerSegmentControlAction(control);
            EXPECT_EQ(both.performed, std::vector<std::string>{c.action});
            EXPECT_EQ(labels, std::vector<std::string>{c.label});
        }
        QVMsgTracerSetMessageObserver({});
        other.close();
    }
    QVDocumentKeyResponder::removeTarget(&both);
    // Outside a project window there is no responder: only the log.
    QVCanvasModule alone;
    WGSegmentedControl control(2);
    control.setSelected(true, 1);
    EXPECT_EQ(alone.documentKeyResponder(), nullptr);
    alone.addLayerSegmentControlAction(control);
}

// A target that does not declare an action is skipped, never called.
TEST_F(TransportCommandsTest, TargetsGetOnlyTheActionsTheyDeclareAndTheFirstWins)
{
    Target none({});
    Target emitter({"addEmitter:"}, true, true);
    Target second({"addEmitter:", "addReplicator:"});
    QVDocumentKeyResponder::addTarget(&none);
    QVDocumentKeyResponder::addTarget(&emitter);
    QVDocumentKeyResponder::addTarget(&second);
    {
        QVProjectWindowController other(document.get());
        QVDocumentKeyResponder* r = other.keyResponder();
        r->forwardToTarget("addEmitter:");
        r->forwardToTarget("addReplicator:");
        r->forwardToTarget("somethingElse:");
        EXPECT_TRUE(none.performed.empty());
        EXPECT_EQ(emitter.performed, std::vector<std::string>{"addEmitter:"});
        EXPECT_EQ(second.performed, std::vector<std::string>{"addReplicator:"});
        EXPECT_TRUE(r->validateAction("addEmitter:"));
        EXPECT_FALSE(r->validateAction("addReplicator:")) << "its performer does not validate";
        EXPECT_FALSE(r->validateAction("somethingElse:"));
    }
    // The responder made before the targets were added has none of them.
    responder->forwardToTarget("addEmitter:");
    EXPECT_EQ(emitter.performed.size(), 1u);
    QVDocumentKeyResponder::removeTarget(&none);
    QVDocumentKeyResponder::removeTarget(&emitter);
    QVDocumentKeyResponder::removeTarget(&second);
}

// The particle items: a target that performs and validates them decides;
// one that only performs them leaves them to the canvas module, as does a
// window without targets; without a project they are off.
TEST_F(TransportCommandsTest, ParticleItemsWithoutAValidatingTargetAreTheCanvasModulesToValidate)
{
    EXPECT_TRUE(responder->validate("addEmitter:", nullptr)) << "no target: the canvas module says yes";
    EXPECT_TRUE(responder->validate("addReplicator:", nullptr));
    Target refusing({"addEmitter:"}, true, false);
    Target performer({"addEmitter:", "addReplicator:"});
    QVDocumentKeyResponder::addTarget(&refusing);
    QVDocumentKeyResponder::addTarget(&performer);
    {
        QVProjectWindowController other(document.get());
        QVDocumentKeyResponder* r = other.keyResponder();
        EXPECT_FALSE(r->validate("addEmitter:", nullptr)) << "the validating target decides";
        EXPECT_TRUE(r->validate("addReplicator:", nullptr)) << "its performer does not validate: the canvas";
        QVProjectWindowController empty(nullptr);
        EXPECT_FALSE(empty.keyResponder()->validate("addReplicator:", nullptr)) << "no project";
    }
    QVDocumentKeyResponder::removeTarget(&refusing);
    QVDocumentKeyResponder::removeTarget(&performer);
}

// The camera items that reach the window through the document's key
// responder are the canvas's to answer: without 3D objects they are off;
// the first item of a camera menu lists the scene's cameras after it.
TEST_F(TransportCommandsTest, CameraItemsAreValidatedByTheCanvasAndTheFirstListsTheScenesCameras)
{
    ui::Menu cameras;
    ui::MenuItem& active = cameras.addItem("Active", "selectCamera:");
    active.setTag(0);
    cameras.addItem(ui::MenuItem::separator());
    cameras.addItem("Top", "selectCamera:").setTag(4);
    ui::MenuItem frame("Fit", "frameAll:");
    scene->has3DObjects(true);
    EXPECT_FALSE(responder->validate("selectCamera:", &active)) << "no 3D objects";
    EXPECT_FALSE(responder->validate("frameAll:", &frame));

    doc->addDefaultCamera();
    scene->has3DObjects(true);
    EXPECT_TRUE(responder->validate("frameAll:", &frame));
    // A menu the canvas does not show is only validated; the View menu's own
    // camera menu is brought up to the scene.
    EXPECT_TRUE(responder->validate("selectCamera:", &active));
    EXPECT_EQ(cameras.items().size(), 3u);
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    auto main = std::make_shared<ui::Menu>();
    auto viewItem = std::make_shared<ui::MenuItem>("View", "");
    auto view = std::make_shared<ui::Menu>("View");
    viewItem->setSubmenu(view);
    main->addItem(viewItem);
    auto camerasItem = std::make_shared<ui::MenuItem>("Cameras", "");
    auto shown = std::make_shared<ui::Menu>("Cameras");
    camerasItem->setSubmenu(shown);
    view->addItem(camerasItem);
    shown->addItem("Active", "selectCamera:").setTag(0);
    shown->addItem("Top", "selectCamera:").setTag(4);
    application.setMainMenu(main);
    canvas->activeViewerState()->setCameraType(0);
    EXPECT_TRUE(responder->validate("selectCamera:", shown->items()[0].get()));
    ASSERT_EQ(shown->items().size(), 3u);
    QVCamera* camera = nullptr;
    for (auto it = scene->begin_t<QVCamera>(); it != scene->end_t<QVCamera>() && !camera; ++it)
        camera = *it;
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(shown->items()[1]->tag(), static_cast<long>(camera->getInstanceID()));
    EXPECT_EQ(shown->items()[1]->title(), camera->getName().toUTF8());
    EXPECT_EQ(shown->items()[0]->state(), ui::ControlState::on) << "the active camera is current";
}

TEST_F(TransportCommandsTest, StoppingPlaybackEverywherePausesTheWindow)
{
    scene->setPlayRange(KWTimeRange(kCMTimeZero, frames(20)));
    canvas->play(nullptr);
    ASSERT_TRUE(canvas->isPlaying());
    QVDocumentKeyResponder::stopPlaybackInAllDocuments();
    EXPECT_FALSE(canvas->isPlaying());
}

// A camera added from a turned and moved viewer camera looks exactly as the
// viewer did.
TEST_F(TransportCommandsTest, ACameraAddedFromTheViewerReproducesTheView)
{
    auto* source = const_cast<VxCamera*>(viewer->getCamera());
    ASSERT_NE(source, nullptr);
    source->setTranslation(KWVector3<double>(120.0, -45.0, 800.0));
    const double half = 0.35;
    const KWQuat<double> q(std::cos(half), std::sin(half) * 0.6, std::sin(half) * 0.8, 0.0);
    source->setRotation(q);
    const KWMatrix44Tmpl<double> expected = source->localToWorldMatrix();

    ASSERT_TRUE(run("addCamera:"));
    QVCamera* added = nullptr;
    for (QVSceneNode* node : scene->getRootNodes())
        if (auto* camera = dynamic_cast<QVCamera*>(node); camera && camera->isSelected())
            added = camera;
    ASSERT_NE(added, nullptr);
    QVSceneCamera view(scene, added->getInstanceID());
    view.setCurrentTime(true);
    const KWMatrix44Tmpl<double> actual = view.localToWorldMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual(r, c), expected(r, c), 1e-9) << r << ", " << c;

    // One undo step takes it away.
    const std::size_t withCamera = scene->getRootNodes().size();
    document->undoManager()->closeEventGroup();
    document->undoManager()->undo();
    loop.runUntilIdle();
    EXPECT_EQ(scene->getRootNodes().size(), withCamera - 1);
}

// Seen through the 360 view, a new camera is placed from the active camera
// (here inside a 3D group turned a quarter turn about y) turned as the view
// is, and the view turns with it to the new camera's rotation.
TEST_F(TransportCommandsTest, ACameraAddedThroughThe360ViewTurnsTheViewWithIt)
{
    static const KWUUID kGroupFactory(0xee6b4918, 0x387a11d7, 0xa0210003, 0x9375d2ba);
    static const KWUUID kCameraFactory(0xde1a9415, 0xbeb34e5f, 0xb0964d15, 0x28bef14a);
    auto* group = dynamic_cast<QVGroup*>(app.createSceneNode(kGroupFactory, KWString("Turned"), 0));
    ASSERT_NE(group, nullptr);
    group->setDimensionType(1, false);
    group->setTimeExtent(scene->getTimeRange());
    group->setRotationY(M_PI / 2, kCMTimeZero);
    scene->addRootNode(group);
    auto* inside = dynamic_cast<QVCamera*>(app.createSceneNode(kCameraFactory, KWString("Inside"), 0));
    ASSERT_NE(inside, nullptr);
    inside->setTimeExtent(scene->getTimeRange());
    group->addDescendantAfter(inside, nullptr);
    loop.runUntilIdle();
    ASSERT_EQ(scene->getActiveCamera(scene->getCurrentTime()), inside->getInstanceID());

    viewer->selectCamera(10, false);
    auto* view = const_cast<VxCamera*>(viewer->getCamera());
    ASSERT_NE(dynamic_cast<QV360Camera*>(view), nullptr);
    const double half = 0.2;
    const KWQuat<double> turned(std::cos(half), std::sin(half), 0.0, 0.0);
    view->setRotation(turned);

    ASSERT_TRUE(run("addCamera:"));
    QVCamera* added = nullptr;
    for (QVSceneNode* node : scene->getRootNodes())
        if (auto* camera = dynamic_cast<QVCamera*>(node); camera && camera->isSelected())
            added = camera;
    ASSERT_NE(added, nullptr);
    QVSceneCamera placed(scene, added->getInstanceID());
    placed.setCurrentTime(true);
    KWQuat<double> cameraRotation, viewRotation;
    placed.getRotation(&cameraRotation);
    viewer->getCamera()->getRotation(&viewRotation);
    // The same rotation (a quaternion and its negative are one rotation).
    const double dot = cameraRotation.w * viewRotation.w + cameraRotation.x * viewRotation.x +
                       cameraRotation.y * viewRotation.y + cameraRotation.z * viewRotation.z;
    EXPECT_NEAR(std::abs(dot), 1.0, 1e-9);
    const double fromTurned = cameraRotation.w * turned.w + cameraRotation.x * turned.x +
                              cameraRotation.y * turned.y + cameraRotation.z * turned.z;
    EXPECT_LT(std::abs(fromTurned), 0.99) << "the group's quarter turn is in it";
}

TEST_F(TransportCommandsTest, ConvertToMaskIsTitledAndNeedsOneShape)
{
    ui::MenuItem item("", "convertToMask:");
    EXPECT_FALSE(responder->validate("convertToMask:", &item));
    EXPECT_EQ(item.title(), "Convert to Mask");
}

TEST_F(TransportCommandsTest, ToolbarSegmentsWidenForTheirEnds)
{
    WGSegmentedControl three(3);
    WGSegmentedControl one(1);
    for (int i = 0; i < 3; ++i)
        three.segment(i).width = 20;
    one.segment(0).width = 20;
    EXPECT_EQ(QVToolbarSegmentedCell::widthForSegment(three, 0), 24);
    EXPECT_EQ(QVToolbarSegmentedCell::widthForSegment(three, 1), 21);
    EXPECT_EQ(QVToolbarSegmentedCell::widthForSegment(three, 2), 23);
    EXPECT_EQ(QVToolbarSegmentedCell::widthForSegment(one, 0), 23);

    // The tool bar's own control lays its segments out at those widths:
    // rectangles, presses and the width it answers; a plain control keeps
    // the segments' own.
    QVToolbarSegmentedControl bar(3, ui::Rect(0, 0, 68, 24));
    for (int i = 0; i < 3; ++i)
        bar.segment(i).width = 20;
    const double lefts[] = {0, 24, 45};
    const double widths[] = {24, 21, 23};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bar.widthForSegment(i), widths[i]);
        EXPECT_EQ(bar.rectForSegment(i).minX(), lefts[i]);
        EXPECT_EQ(bar.rectForSegment(i).width(), widths[i]);
    }
    EXPECT_EQ(bar.segmentAtPoint(ui::Point{23, 10}), 0) << "the first segment's added room";
    EXPECT_EQ(bar.segmentAtPoint(ui::Point{66, 10}), 2) << "past the segments' own 60 points";
    EXPECT_EQ(three.widthForSegment(2), 20);
    EXPECT_EQ(three.rectForSegment(2).minX(), 40);
}

// The tool commands: plain ones select their tool; the edit-tool modes
// select the edit tool and the mode's onscreen control in one step (only
// the mode when the edit tool is current); the shape and mask keys go from
// one tool of their pair to the other; the mask tools wait for a selection
// that can take a mask.
TEST_F(TransportCommandsTest, ToolCommandsSelectTheirToolsModesAndPairs)
{
    auto current = [&] {
        QVTool* tool = canvas->getCurrentTool();
        return tool ? tool->getClassID() : KWUUID();
    };
    const KWUUID edit = QVToolClassID("QVEditTool");
    struct Plain {
        const char* action;
        const char* tool;
    };
    const Plain plain[] = {
        {"activatePanTool:", "QVPanTool"},   {"activateZoomTool:", "QVMagnifyTool"},
        {"activateRectTool:", "QVRectTool"}, {"activateCircleTool:", "QVCircleTool"},
        {"activateLineTool:", "QVLineTool"}, {"activatePaintStrokeTool:", "QVFreeHandSplineTool"},
        {"activateEditTool:", "QVEditTool"},
    };
    for (const Plain& p : plain) {
        SCOPED_TRACE(p.action);
        EXPECT_TRUE(run(p.action));
        EXPECT_EQ(current(), QVToolClassID(p.tool));
    }

    struct Mode {
        const char* action;
        KWUUID control;
    };
    const Mode modes[] = {
        {"activateAnchorTool:", QVOSCComponentClassID("QVPivotOSC_UIComponent")},
        {"activateDropshadowTool:", QVOSCComponentClassID("QVDropShadowOSC_UIComponent")},
        {"activateDistortTool:", QVOSCComponentClassID("QVDistortOSC_UIComponent")},
        {"activateCropTool:", QVOSCComponentClassID("QVCropOSC_UIComponent")},
        {"activateTransform3DTool:", QVOSCComponentClassID("QVTransform3DOSC_UIComponent")},
        {"activateEditControlPointsTool:", QVOSCComponentClassID("QVRotoshapeOnscreenControl_UIComponent")},
        {"activateEditRectangleTool:", QVOSCComponentClassID("QVRectangleOSC_UIComponent")},
        {"activateEditCircleTool:", QVOSCComponentClassID("QVSuperEllipseOSC_UIComponent")},
        {"activateAdjustTool:", KWUUID{0x9182ae5du, 0x21954e7au, 0xb27ffa13u, 0x8ce479c3u}},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.action);
        ASSERT_FALSE(m.control.isNull());
        // From another tool, and again from the edit tool.
        for (const char* from : {"activatePanTool:", "activateEditTool:"}) {
            ASSERT_TRUE(run(from));
            recorder.words = 0;
            EXPECT_TRUE(run(m.action));
            EXPECT_EQ(current(), edit);
            EXPECT_EQ(canvas->getCurrentOSCClass(), m.control);
            EXPECT_NE(recorder.words & 0x40u, 0u);
        }
    }
    // Select and reset: the edit tool back in its transform mode.
    EXPECT_TRUE(run("activateAndResetEditTool:"));
    EXPECT_EQ(current(), edit);
    EXPECT_EQ(canvas->getCurrentOSCClass(), QVOSCComponentClassID("QVTransformOSC_UIComponent"));

    // The shape key from the pan tool: Bezier, then B-spline, then Bezier.
    ASSERT_TRUE(run("activatePanTool:"));
    for (const char* tool : {"QVBezierTool", "QVBSplineTool", "QVBezierTool"}) {
        EXPECT_TRUE(run("activateShapeTool:"));
        EXPECT_EQ(current(), QVToolClassID(tool)) << tool;
    }
    // The view tools are the canvas module's to validate, whatever the
    // shape tools say.
    const QVViewCameraType type = canvas->activeViewerState()->getCameraType();
    canvas->activeViewerState()->setCameraType(9);
    EXPECT_FALSE(responder->validate("activateRectTool:", nullptr));
    EXPECT_FALSE(responder->validate("activateShapeTool:", nullptr));
    EXPECT_TRUE(responder->validate("activatePanTool:", nullptr));
    EXPECT_TRUE(responder->validate("activateZoomTool:", nullptr));
    EXPECT_TRUE(responder->validate("activateEditTool:", nullptr));
    canvas->activeViewerState()->setCameraType(type);

    // Nothing selected cannot take a mask: the mask commands leave the tool.
    scene->clearSelection();
    ASSERT_TRUE(run("activatePanTool:"));
    for (const char* action : {"activateMaskTool:", "activateMaskRectTool:", "activateMaskBezierTool:"}) {
        responder->perform(action, nullptr);
        loop.runUntilIdle();
        EXPECT_EQ(current(), QVToolClassID("QVPanTool")) << action;
    }
}

// The add-shape-behaviour question: Add answers 1, Cancel and closing the
// window 0; without a document nothing is asked and the answer is 0.
TEST_F(TransportCommandsTest, TheAddShapeBehaviourQuestionAnswersOneOnlyForAdd)
{
    {
        QVAddShapeBehaviorSheetController sheet;
        bool asked = false;
        loop.post([&] { asked = true; });
        EXPECT_EQ(sheet.doAdd(nullptr), 0);
        EXPECT_FALSE(asked) << "no modal run without a document";
        loop.runUntilIdle();
    }
    {
        // A project that has no window of its own: cancelled, nothing shown.
        QVDocument windowless(false);
        ASSERT_EQ(windowless.getObjCDocument(), nullptr);
        QVAddShapeBehaviorSheetController sheet;
        bool asked = false;
        loop.post([&] { asked = true; });
        EXPECT_EQ(sheet.doAdd(&windowless), 0);
        EXPECT_FALSE(asked) << "no modal run without a window";
        loop.runUntilIdle();
    }
    struct Case {
        const char* what;
        void (QVAddShapeBehaviorSheetController::*press)();
        int answer;
    };
    const Case cases[] = {
        {"Add", &QVAddShapeBehaviorSheetController::okAdd, 1},
        {"Cancel", &QVAddShapeBehaviorSheetController::cancelAdd, 0},
        {"window closed", &QVAddShapeBehaviorSheetController::windowWillClose, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVAddShapeBehaviorSheetController sheet;
        const auto press = c.press;
        loop.post([&sheet, press] { (sheet.*press)(); });
        EXPECT_EQ(sheet.doAdd(doc), c.answer);
    }
}

// Only web addresses reach the browser; a help page whose address is not
// in the string table opens nothing.
TEST_F(TransportCommandsTest, HelpPagesOpenOnlyWebAddresses)
{
    const struct {
        const char* url;
        bool web;
    } cases[] = {
        {"https://example.org/support", true}, {"http://example.org/", true},  {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},             {"https://", false},            {"https://a b", false},
        {"--help", false},                     {"javascript:alert(1)", false}, {"https://x\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::Workspace::isWebAddress(c.url), c.web) << c.url;
    EXPECT_FALSE(rt::Workspace::isWebAddress(std::string("https://x\ny")));
    rt::RecordingWorkspace recording;
    rt::WorkspaceScope scope(recording);
    EXPECT_FALSE(recording.openURL("file:///bin/sh"));
    ASSERT_TRUE(run("openSupportWebPage:"));
    EXPECT_TRUE(recording.calls.empty()) << "no address, nothing opened";
    EXPECT_TRUE(recording.openURL("https://example.org/"));
    ASSERT_EQ(recording.calls.size(), 1u);
    EXPECT_EQ(recording.calls[0].kind, rt::RecordingWorkspace::Call::Kind::url);
}

TEST_F(TransportCommandsTest, ALightSetupIsOne3DGroupOfItsLightsInOneStep)
{
    const std::size_t roots = scene->getRootNodes().size();
    ui::MenuItem item("", "addLightSetupMenuAction:");
    item.setTag(2);
    ASSERT_TRUE(run("addLightSetupMenuAction:", &item));
    ASSERT_EQ(scene->getRootNodes().size(), roots + 1);
    auto* group = dynamic_cast<QVGroup*>(scene->getCurrentObject());
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isSelected());
    EXPECT_EQ(group->getDimensionType(), 1) << "a 3D group";
    std::vector<std::string> names;
    for (auto it = group->begin_descendants(); it != group->end_descendants(); ++it)
        if (dynamic_cast<QVLight*>(*it))
            names.push_back((*it)->getName().toUTF8());
    std::vector<std::string> expected;
    for (const LightingStyleLight& light : QVLightingStyle::getLightRecords(2))
        expected.push_back(light.name.toUTF8());
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_FALSE(names.empty());
    EXPECT_EQ(names, expected) << "the set-up's lights";
    document->undoManager()->closeEventGroup();
    document->undoManager()->undo();
    loop.runUntilIdle();
    EXPECT_EQ(scene->getRootNodes().size(), roots) << "one undo step";

    // Tag 0 (no lights) and numbers past the last set-up add nothing.
    for (long tag : {0L, 12L}) {
        item.setTag(tag);
        run("addLightSetupMenuAction:", &item);
        EXPECT_EQ(scene->getRootNodes().size(), roots) << tag;
    }
}

TEST_F(TransportCommandsTest, AddRigAndRecordingOptionsFromTheMenu)
{
    const std::size_t roots = scene->getRootNodes().size();
    ASSERT_TRUE(run("addRig:"));
    EXPECT_NE(dynamic_cast<QVRig*>(scene->getCurrentObject()), nullptr);
    EXPECT_EQ(scene->getRootNodes().size(), roots + 1);
    document->undoManager()->closeEventGroup();
    document->undoManager()->undo();
    loop.runUntilIdle();
    EXPECT_EQ(scene->getRootNodes().size(), roots);

    const int opened = QVRecordingOptionsPanel::openCount();
    loop.post([] {
        if (QVRecordingOptionsPanel* panel = QVRecordingOptionsPanel::shownPanel())
            panel->recordCancel();
    });
    ASSERT_TRUE(run("recordingOptions:"));
    EXPECT_EQ(QVRecordingOptionsPanel::openCount(), opened + 1);
}

TEST_F(TransportCommandsTest, RamPreviewRangesFollowTheirCommand)
{
    QVSceneNode* one = scene->getRootNodes().front();
    ASSERT_NE(one, nullptr);
    static const KWUUID kGroupFactory(0xee6b4918, 0x387a11d7, 0xa0210003, 0x9375d2ba);
    QVSceneNode* two = app.createSceneNode(kGroupFactory, KWString("Two"), 0);
    ASSERT_NE(two, nullptr);
    scene->addRootNode(two);
    scene->setTimeRange(KWTimeRange(frames(10), frames(200))); // 10 to 209
    scene->setPlayRange(KWTimeRange(frames(20), frames(30)));  // 20 to 49
    struct Case {
        const char* command;
        KWTimeRange first, second; // the two objects' ranges; empty: not selected
        std::int64_t start, last;  // start == -1: nothing to render
        const char* why;
    } cases[] = {
        {"renderPlayRange:", {}, {}, 20, 49, "the play range"},
        {"renderAll:", {}, {}, 10, 209, "the project, from its own start"},
        {"renderSelectedRange:", KWTimeRange(frames(30), frames(30)), KWTimeRange(frames(150), frames(30)), 30, 179,
         "the span of both, the gap between included"},
        {"renderSelectedRange:", KWTimeRange(frames(0), frames(40)), {}, 10, 39, "cut at the project start"},
        {"renderSelectedRange:", KWTimeRange(frames(190), frames(100)), {}, 190, 209, "cut at the project end"},
        {"renderSelectedRange:", {}, {}, -1, -1, "nothing selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        scene->clearSelection();
        if (CMTimeCompare(c.first.duration, kCMTimeZero) > 0) {
            one->setTimeExtent(c.first, true);
            scene->selectObject(one, true, false);
        }
        if (CMTimeCompare(c.second.duration, kCMTimeZero) > 0) {
            two->setTimeExtent(c.second, true);
            scene->selectObject(two, true, false);
        }
        CMTime start = kCMTimeZero, last = kCMTimeZero;
        const bool any = responder->ramPreviewRange(c.command, start, last);
        EXPECT_EQ(any, c.start >= 0);
        EXPECT_EQ(responder->validate(c.command, nullptr), c.start >= 0) << c.command;
        if (any && c.start >= 0) {
            EXPECT_EQ(start, frames(c.start));
            EXPECT_EQ(last, frames(c.last));
        }
    }
}

// The play range rendered into the RAM cache from the menu: playback stops,
// every frame of the range renders and the time bars' frame set holds the
// range; Clear Cache forgets it.
TEST_F(TransportCommandsTest, RamPreviewOfThePlayRangeMarksItsFramesCached)
{
    // Room for the three frames (the preview renders only what fits).
    QVCacheManager::Instance()->setImageCache(std::uint64_t(256) << 20);
    scene->setPlayRange(KWTimeRange(frames(4), frames(3))); // 4 to 6
    ASSERT_TRUE(run("playForward:"));
    ASSERT_TRUE(run("renderPlayRange:"));
    EXPECT_FALSE(canvas->isPlaying()) << "playback stops first";
    // The frames still in flight when the preview ended reach the time bars.
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    QVFrameSet* cached = canvas->cacheDisplayManager()->getFrames();
    ASSERT_NE(cached, nullptr);
    const std::vector<KWTimeRange> ranges = cached->getRanges();
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].start, frames(4));
    EXPECT_GE(CMTimeCompare(CMTimeAdd(ranges[0].start, ranges[0].duration), frames(6)), 0) << "to the last frame";
    ASSERT_TRUE(run("clearCache:"));
    EXPECT_TRUE(!canvas->cacheDisplayManager()->getFrames() || canvas->cacheDisplayManager()->getFrames()->empty());
}

// The window's RAM preview goes through the one shared manager: while the
// window is open its panel stays the dialog's view (the last frame to arrive
// is its picture) and the manager keeps no parameter filler of the window;
// once the window is gone the manager shows on nothing.
TEST_F(TransportCommandsTest, TheWindowsRamPreviewUsesTheSharedManagerAndLetsGoOfThePanel)
{
    QVCacheManager::Instance()->setImageCache(std::uint64_t(256) << 20);
    scene->setPlayRange(KWTimeRange(frames(4), frames(2)));
    QVRamCacheManager& ram = QVRamCacheManager::sharedInstance();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(run("renderPlayRange:"));
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        EXPECT_EQ(ram.getEndTime(), frames(5)) << "the shared manager ran this window's preview";
        EXPECT_EQ(ram.getCacheDisplayManager(), canvas->cacheDisplayManager());
        ASSERT_NE(responder->ramPreviewPanel(), nullptr);
        EXPECT_EQ(ram.getController().getView(), responder->ramPreviewPanel());
        const KWRect<int> roi = ram.getRenderROI();
        EXPECT_TRUE(roi.width <= 0 || roi.height <= 0) << "no filler of the window is kept";
    }
    controller.reset();
    canvas = nullptr;
    EXPECT_EQ(ram.getController().getView(), nullptr);
    EXPECT_EQ(ram.getCacheDisplayManager(), nullptr) << "nor marks on the window's time bars";
}

// Expose from the View menu: each command opens the active view's expose
// with its listing and closes it again; the item is checked while its
// listing shows, and the key equivalents are the menu's.
TEST_F(TransportCommandsTest, TheExposeCommandsOpenAndCloseTheActiveViewsExpose)
{
    if (QVUIComponents::getInstance().size() == 0)
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    double clock = 10.0;
    QVExposeOverlay::setClock([&] { return clock; });
    // One layer with a picture, so that expose has a tile to show.
    static const KWUUID kLayerFactory(0xee6b4918, 0x387a11d7, 0xa0210003, 0x9375d2ba);
    static const KWUUID kFootageFactory(0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u);
    auto* layer = dynamic_cast<QVGroup*>(app.createSceneNode(kLayerFactory, KWString("Picture"), 0));
    ASSERT_NE(layer, nullptr);
    scene->addRootNode(layer);
    auto* media = dynamic_cast<QVFootage*>(app.createSceneNode(kFootageFactory, KWString("expose media"), 0));
    ASSERT_NE(media, nullptr);
    const KWURL url{KWString("expose-command-clip")};
    auto clip = std::make_shared<FLTestClip>(url);
    clip->setVideo(320, 180, 1);
    FLMediaManager::getInstance().registerClip(url, clip);
    ASSERT_EQ(media->openURL(url), 0);
    ASSERT_TRUE(scene->addFootageNode(media, layer, KWVector2<float>(0.0f, 0.0f), true, QVScene::kFootageVisual,
                                      kCMTimeZero, kCMTimeNegativeInfinity, 0, nullptr, false, nullptr));
    ASSERT_GT(viewer->getPixelBounds().width, 1.0);
    // The additions' notifications are delivered first: a selection change
    // closes expose.
    loop.runUntilIdle();

    struct Row {
        const char* command;
        std::uint32_t word;
        const char* key;
        ui::ModifierFlags modifiers;
    } rows[] = {
        {"enableExposeAllLayers:", 0x004, "\xEF\x9C\x8C", 0},
        {"enableExposeLayers:", 0x006, "\xEF\x9C\x8C", ui::kShiftKeyMask},
        {"enableExposeAllObjects:", 0x100, "\xEF\x9C\x8D", 0},
        {"enableExposeObjects:", 0x102, "\xEF\x9C\x8D", ui::kShiftKeyMask},
    };
    std::shared_ptr<ui::Menu> main = QVMakeMainMenu();
    ui::Menu* view = nullptr;
    for (const auto& top : main->items())
        if (top->submenu() && top->submenu()->title() == "View")
            view = top->submenu().get();
    ASSERT_NE(view, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        ui::MenuItem* item = nullptr;
        for (const auto& i : view->items())
            if (i->command() == row.command)
                item = i.get();
        ASSERT_NE(item, nullptr) << "in the View menu";
        EXPECT_EQ(item->keyEquivalent(), row.key);
        EXPECT_EQ(item->keyEquivalentModifiers(), row.modifiers);
        EXPECT_EQ(QVCanvasModule::exposeWordOf(row.command), row.word);

        ASSERT_TRUE(responder->validate(row.command, item));
        EXPECT_EQ(item->state(), ui::ControlState::off);
        ASSERT_TRUE(run(row.command));
        auto* expose = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
        ASSERT_NE(expose, nullptr);
        EXPECT_TRUE(expose->isEnabled());
        EXPECT_EQ(expose->flags(), row.word);
        ASSERT_TRUE(responder->validate(row.command, item));
        EXPECT_EQ(item->state(), ui::ControlState::on) << "checked while its listing shows";
        for (const Row& other : rows)
            if (other.word != row.word) {
                ui::MenuItem scratch("", other.command);
                ASSERT_TRUE(responder->validate(other.command, &scratch));
                EXPECT_EQ(scratch.state(), ui::ControlState::off) << other.command;
            }
        // The same command again closes it: the tiles fly back, then it goes.
        ASSERT_TRUE(run(row.command));
        EXPECT_TRUE(expose->isDisabling());
        ASSERT_TRUE(responder->validate(row.command, item));
        EXPECT_EQ(item->state(), ui::ControlState::off);
        clock += 0.31;
        expose->heartbeat();
        EXPECT_EQ(viewer->getExposeOverlay(), nullptr);
        loop.runUntilIdle();
    }
    QVExposeOverlay::setClock(nullptr);
}

// A favourite chosen from the menu bar goes through the window's responder
// to its library, which puts it into the document; without a document the
// item is greyed and nothing happens. The menu bar's Show Favorites item
// shows the library's favourites.
TEST_F(TransportCommandsTest, AFavouriteFromTheMenuBarGoesThroughTheWindowIntoItsDocument)
{
    ASSERT_NE(responder->libraryModule(), nullptr);
    const std::string picture = PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.png";
    ui::MenuItem favourite("hello", "performFavoriteMenuItem:");
    std::string path = picture;
    favourite.setRepresentedObject(&path);
    EXPECT_EQ(favourite.target(), nullptr) << "the key window's chain decides";
    auto media = [this] {
        int n = 0;
        for (QVObjectManipulator* node : scene->getNodeMap().getAllNodes())
            n += dynamic_cast<QVFootage*>(node) != nullptr;
        return n;
    };
    const int before = media();
    ASSERT_TRUE(responder->validate("performFavoriteMenuItem:", &favourite));
    ASSERT_TRUE(run("performFavoriteMenuItem:", &favourite));
    EXPECT_EQ(media(), before + 1) << "the picture is the document's media now";

    ASSERT_TRUE(responder->validate("showLibraryFavoritesMenuCategory:", nullptr));
    std::shared_ptr<ui::Menu> main = QVMakeMainMenu();
    ui::MenuItem* holder = main->itemWithTag(QVLibraryModule::kFavoritesMenuTag);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->submenu()->items().front()->command(), "showLibraryFavoritesMenuCategory:");

    app.setCurrentDoc(nullptr);
    EXPECT_FALSE(responder->validate("performFavoriteMenuItem:", &favourite)) << "no document to take it";
    responder->perform("performFavoriteMenuItem:", &favourite);
    loop.runUntilIdle();
    EXPECT_EQ(media(), before + 1);
}

// The window's time bars show the canvas's RAM cache: the timeline's ruler
// and the canvas's mini timeline join its display manager and mark each
// cached range with the band along their bottom.
TEST_F(TransportCommandsTest, TheRulerAndTheMiniTimelineMarkTheCachedFrames)
{
    QVCacheDisplayManager* manager = canvas->cacheDisplayManager();
    QVTimelineModule* timing = controller->mainTimelineModule();
    ASSERT_NE(timing, nullptr);
    ASSERT_NE(timing->timeAxis(), nullptr);
    EXPECT_EQ(timing->timeAxis()->getCacheDisplayManager(), manager);
    QVTimelineViewForViewer* mini = canvas->miniTimeline();
    ASSERT_NE(mini, nullptr);
    EXPECT_EQ(mini->cacheDisplayManager(), manager);

    mini->setFrame(ui::Rect(0, 0, 600, 16));
    ASSERT_TRUE(mini->hasScale());
    manager->addCachedStart(frames(10), frames(19)); // frames 10 to 19
    EXPECT_TRUE(mini->needsDisplay()) << "told when the cached frames change";
    plexa::test::RecordingPainter painter;
    mini->drawBackground(painter, mini->bounds());
    const double pps = mini->getPixelsPerSecond();
    const double x0 = std::floor(CMTimeGetSeconds(frames(10)) * pps + 0.5 + 1e-7);
    const double x1 = std::floor(CMTimeGetSeconds(frames(20)) * pps + 0.5 + 1e-7);
    const auto band = std::find_if(painter.marks.begin(), painter.marks.end(), [&](const auto& mark) {
        return mark.kind == plexa::test::RecordingPainter::Mark::image &&
               mark.bounds == ui::Rect(x0, 16 - 3 - 2, x1 - x0, 3);
    });
    EXPECT_NE(band, painter.marks.end()) << "the band over frames 10 to 19 along the bottom";
    ASSERT_TRUE(run("clearCache:"));
    painter.marks.clear();
    mini->drawBackground(painter, mini->bounds());
    for (const auto& mark : painter.marks)
        EXPECT_FALSE(mark.kind == plexa::test::RecordingPainter::Mark::image && mark.bounds.height() == 3)
            << "cleared";
}

// Key up goes on to the next responder whatever the key (Space's release
// included); only key down starts a time entry.
TEST_F(TransportCommandsTest, KeyUpGoesOnToTheNextResponder)
{
    struct Probe : ui::Responder {
        void keyUp(const ui::Event& e) override { released.push_back(e.characters); }
        std::vector<std::string> released;
    } probe;
    ui::Responder* next = responder->nextResponder();
    responder->setNextResponder(&probe);
    for (const char* key : {" ", "5", "a"}) {
        ui::Event up;
        up.type = ui::EventType::keyUp;
        up.characters = key;
        up.charactersIgnoringModifiers = key;
        responder->keyUp(up);
    }
    responder->setNextResponder(next);
    EXPECT_EQ(probe.released, (std::vector<std::string>{" ", "5", "a"}));
}

// Digits, "+" and "-" go to the time scrubber, which here is in no shown
// window: the key is swallowed. Any other key goes on.
TEST_F(TransportCommandsTest, NumberKeysAreTheScrubbersAndOthersGoOn)
{
    struct Probe : ui::Responder {
        void keyDown(const ui::Event& e) override { pressed.push_back(e.characters); }
        std::vector<std::string> pressed;
    } probe;
    ui::Responder* next = responder->nextResponder();
    responder->setNextResponder(&probe);
    for (const char* key : {"5", "+", "-", "0", "a", " "}) {
        ui::Event down;
        down.type = ui::EventType::keyDown;
        down.characters = key;
        down.charactersIgnoringModifiers = key;
        responder->keyDown(down);
    }
    responder->setNextResponder(next);
    EXPECT_EQ(probe.pressed, (std::vector<std::string>{"a", " "}));
    EXPECT_FALSE(toolbar->timeScrubber()->isEditing());
}

// Select Current Camera is open, and titled after the view's camera, only
// while the view looks through the active camera (0) or a scene camera (11
// and above); the timeline's zoom and range items only while the timing
// area shows.
TEST_F(TransportCommandsTest, TheCameraItemFollowsTheViewsCameraAndTheTimelineItemsTheTimingArea)
{
    QVViewerState* state = canvas->activeViewerState();
    ASSERT_NE(state, nullptr);
    const QVViewCameraType was = state->getCameraType();
    const std::string prefix = QVLocalizedString("Select Current Camera Name").toUTF8();
    for (const QVViewCameraType type : {0u, 11u, 12u, 1u, 5u, 10u}) {
        SCOPED_TRACE(type);
        state->setCameraType(type);
        ui::MenuItem item("Untitled", "selectCurrentCamera:");
        const bool open = type == 0 || type >= 11;
        EXPECT_EQ(responder->validateUserInterfaceItem("selectCurrentCamera:", &item), open);
        if (open) {
            EXPECT_EQ(item.title(), prefix + state->getCameraName().toUTF8());
            EXPECT_EQ(item.title().rfind(prefix, 0), 0u);
        } else {
            EXPECT_EQ(item.title(), "Untitled");
        }
    }
    state->setCameraType(was);

    QVMainTimingModule* timing = controller->mainTimingModule();
    ASSERT_NE(timing, nullptr);
    const char* const items[] = {"zoomTimelineIn:", "zoomTimelineOut:", "resetDisplayRangeToPlayRange:",
                                 "resetDisplayRangeToProjectDuration:"};
    for (const char* action : items)
        EXPECT_TRUE(responder->validateUserInterfaceItem(action, nullptr)) << action;
    timing->hide(nullptr);
    for (const char* action : items)
        EXPECT_FALSE(responder->validateUserInterfaceItem(action, nullptr)) << action << " with the timing area hidden";
    timing->show(nullptr);
    EXPECT_TRUE(responder->validateUserInterfaceItem("zoomTimelineIn:", nullptr));
}

// Project Properties selects the project node alone, brings the inspector
// forward on its properties tab and tells the project (0x20).
TEST_F(TransportCommandsTest, ProjectPropertiesSelectsTheProjectAndShowsItsProperties)
{
    QVSceneNode* project = nullptr;
    for (QVSceneNode* node : scene->getRootNodes())
        if (dynamic_cast<QVProjectNode*>(node))
            project = node;
    ASSERT_NE(project, nullptr);
    QVInspectorModule* inspector = controller->mainInspectorModule();
    QVLibraryInspectorContainerModule* utility = controller->mainLibraryInspectorContainerModule();
    ASSERT_TRUE(inspector && utility);
    inspector->showTab(QVInspectorModule::kEffectsTab, false, true);
    utility->showLibraryModule();
    recorder.words = 0;
    ASSERT_TRUE(responder->perform("editProjectSettings:", nullptr));
    loop.runUntilIdle();
    std::vector<QVSceneNode*> selected;
    for (auto it = scene->begin_sel(); it != scene->end_sel(); ++it)
        selected.push_back(*it);
    EXPECT_EQ(selected, std::vector<QVSceneNode*>{project});
    EXPECT_TRUE(utility->isSubmoduleVisibleAtIndex(1)) << "the inspector shows";
    EXPECT_EQ(inspector->lastRequestedTabIndex(), QVInspectorModule::kPropertiesTab);
    EXPECT_NE(recorder.words & 0x20u, 0u);
}

// The headset toggle tells the viewers the opposite of the output
// preference: on while output is off, off while it is on.
TEST_F(TransportCommandsTest, TheHeadsetToggleAsksForTheOppositeOfThePreference)
{
    std::vector<bool> asked;
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    const auto token = center.addObserver("QVHMDRender::HMDRenderingToggle", nullptr, [&](const rt::Notification& n) {
        const auto* on = static_cast<const bool*>(n.object);
        asked.push_back(on && *on);
    });
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    const bool was = prefs->getOutputToHMD();
    for (const bool output : {false, true}) {
        prefs->setOutputToHMD(output);
        responder->perform("toggleHMDRendering:", nullptr);
    }
    prefs->setOutputToHMD(was);
    center.removeObserver(token);
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
}

} // namespace qvdkrtransport_test
