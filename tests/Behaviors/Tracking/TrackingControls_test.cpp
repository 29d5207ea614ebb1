// The tracking behaviours' canvas controls, analyse and track rows and
// track preview, on an 800 × 600 viewer of an offscreen window over a
// 1920 × 1080 scene (film (0, 0) at the view's centre). Picks go through
// the onscreen-control kit's CPU recorder of GL selection mode. The source
// is a 64 × 48 moving image layer at the scene's centre; hints come from a
// glue double serving a textured picture.

#include "TrackingTestKit.h"
#include "support/GLRecorder.h"
#include "support/GLTestContext.h"

#include "support/RecordingPainter.h"

#include <Behaviors/Tracking/QVAnalyseMotionBehavior.h>
#include <Behaviors/Tracking/QVClassicTracker.h>
#include <Behaviors/Tracking/QVMatchMoveBehavior.h>
#include <Behaviors/Tracking/QVQuenvarTracker.h>
#include <Behaviors/Tracking/QVTrack.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>
#include <Behaviors/Tracking/UI/QVClassicTrackerOSC.h>
#include <Behaviors/Tracking/UI/QVQuenvarTrackerOSC.h>
#include <Behaviors/Tracking/UI/QVTrackerAnimationPathOnscreenControl.h>
#include <Behaviors/Tracking/UI/QVTrackerMotionPathOnscreenControl.h>
#include <Behaviors/Tracking/UI/QVTrackControlsCtrl.h>
#include <Behaviors/Tracking/UI/QVTrackEnableButton.h>
#include <Behaviors/Tracking/UI/QVTrackFolderController.h>
#include <Behaviors/Tracking/UI/QVTrackHeadingController.h>
#include <Behaviors/Tracking/UI/QVTrackPreviewCtrl.h>
#include <Behaviors/Tracking/UI/QVTrackShapePointsOSC.h>
#include <Behaviors/Tracking/UI/QVTrackerControlsCtrl.h>
#include <Behaviors/Tracking/UI/QVTrackerOnscreenControl.h>
#include <Behaviors/Tracking/UI/QVMatchMoveHUDController.h>
#include <Behaviors/Tracking/UI/QVMatchMoveInspectorController.h>
#include <Behaviors/Tracking/UI/QVMatchMovePositionHUDController.h>
#include <Behaviors/Tracking/UI/QVMatchMovePositionInspectorController.h>
#include <Behaviors/Tracking/UI/QVStabilizeHUDController.h>
#include <Behaviors/Tracking/UI/QVStabilizeInspectorController.h>
#include <Behaviors/Tracking/UI/QVTrackerHUDController.h>
#include <Behaviors/Tracking/QVStabilizeBehavior.h>
#include <Behaviors/Tracking/QVUnstabilizeBehavior.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelTransformSwitch.h>
#include <Behaviors/Tracking/UI/QVTrackerInspectorController.h>
#include <Behaviors/Tracking/QVMatchMovePositionBehavior.h>
#include <Behaviors/Tracking/QVChannelTrackFolder.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVViewControllerGroup.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <runtime/UndoManager.h>
#include <Behaviors/BasicMotion/QVFadeInOutBehavior.h>
#include <Talvex/Undo/QVSceneNodeUndo.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <paneline/QVUIComponent.h>
#include <paneline/QVUIComponents.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxSimpleCamera.h>
#include <footloom/FLTestClip.h>
#include <handlewick/HKCPUPickRecorder.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bhtrackingtest {
namespace {

constexpr std::uint32_t kShift = 0x20000, kOption = 0x80000, kCommand = 0x100000;

/// A textured 128 × 112 picture (corners for hints), the same on every frame.
Picture textured(int)
{
    Picture p{128, 112, std::vector<float>(128 * 112)};
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 128; ++x)
            p.at(x, y) = noiseAt(x, y, 4, 11);
    return p;
}

/// A glue double that notes whether the tracker's lock was held while it
/// rendered the frame the hints come from.
class LockWatchingGlue : public FakeGlue {
public:
    explicit LockWatchingGlue(QVClassicTracker* tracker) : FakeGlue(128, 112, textured), _tracker(tracker) {}
    std::shared_ptr<KWBitmap> getImage(const CMTime& time, QVChanSceneNodeRef* source, KWRect<double>& bounds,
                                       const KWRect<double>& region, KWRect<double>& visible,
                                       KWPixelFormat::ChannelOrder order, const KWColorSpaceHandle& space) override
    {
        // The lock is recursive: ask from another thread whether it is held.
        bool held = false;
        std::thread([&] {
            held = !_tracker->getMutex().tryLock();
            if (!held)
                _tracker->getMutex().unlock();
        }).join();
        ++(held ? rendersLocked : rendersUnlocked);
        return FakeGlue::getImage(time, source, bounds, region, visible, order, space);
    }
    int rendersLocked = 0, rendersUnlocked = 0;

private:
    QVClassicTracker* _tracker;
};

/// A viewer whose jogs move the scene's time (the canvas module does that
/// in the window) and are counted.
class JoggingViewer : public QVGLViewer {
public:
    using QVGLViewer::QVGLViewer;
    void jogFrameBy(int frames) override
    {
        jogs.push_back(frames);
        QVScene* scene = getDocument()->getScene();
        scene->setCurrentTime(CMTimeAdd(scene->getCurrentTime(), CMTimeMultiply(CMTimeMake(1, 30), frames)));
    }
    std::vector<int> jogs;
};

class TrackingControls : public BasicMotionFixture {
protected:
    TrackingControls()
    {
        rt::MainLoop::install(&_loop);
        // The document window's side holds the undo manager: the fixture's
        // document is lent to one (taken back before the fixture frees it).
        QVDocument* document = _document.release();
        _objc = std::make_unique<QVObjCDocument>(std::unique_ptr<QVDocument>(document));
        _document.reset(document);
        QVSceneSettings& settings = scene().getSettings();
        settings.width = 1920;
        settings.height = 1080;
        settings.pixelAspectRatio = 1.0;
        const KWTimeRange range(kCMTimeZero, frame(40));
        scene().setTimeRange(range);
        scene().setPlayRange(range);
        _footage = new QVFootage(nullptr, "clip", 7301);
        scene().addRootNodeBefore(_footage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/track.mov")));
        clip->setVideo(64, 48, 40, CMTimeMake(1, 30));
        _footage->setClip(clip);
        _clip = dynamic_cast<QVImageElement*>(
            _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Clip"), 0));
        scene().addRootNodeBefore(_clip, _footage);
        _clip->setFootage(_footage, false, 0);
        _clip->setTimeExtent(range);
        auto* factory = QVAnalyseMotionBehavior_Factory::_instance;
        _behavior = dynamic_cast<QVAnalyseMotionBehavior*>(factory->createBehavior(factory->description(), 0));
        _clip->addBehavior(_behavior, nullptr);
        _behavior->getRootChannel()->setTimeExtent(range);
        settle();
        _tracker = _behavior->getTracewiseTracker();
        _glue = new LockWatchingGlue(_tracker);
        _tracker->setGlue(std::unique_ptr<QVTrackerAppSpecific>(_glue));

        _application = std::make_unique<ui::Application>(_backend, _loop);
        _window = std::make_unique<ui::Window>(*_application, ui::Rect(100, 50, 800, 600));
        _camera = KWPtr<VxSimpleCamera>(new VxSimpleCamera());
        _camera->setFilmback(KWVector2<double>(1920, 1080));
        _camera->setCrop(true);
        QVViewerState* state = _document->getViewerState(0);
        state->setCurrentCamera(KWPtr<VxCamera>(_camera));
        state->setCameraType(1);
        state->setCompensateAspectRatio(false);
        _viewer = std::make_shared<JoggingViewer>(ui::Rect(0, 0, 800, 600));
        _viewer->setRenderQueueEnabled(false);
        _viewer->setDocument(_document.get());
        _viewer->setViewerState(state);
        state->setOverlayOptions(0);
        _window->contentView()->addSubview(_viewer);
        _viewer->setZoom(1.0, 400.0 - 960.0, 300.0 - 540.0);
        _objects = std::make_unique<QVOSCObjectDelegate>(_behavior->getRootChannel(), _viewer.get(), _viewer.get());
        _control = std::make_unique<QVTrackerOnscreenControl>(_viewer.get(), _viewer.get(), _objects.get(),
                                                              _behavior->getRootChannel());
    }
    ~TrackingControls() override
    {
        _control.reset();
        _objects.reset();
        _viewer->removeFromSuperview();
        _viewer.reset();
        _window.reset();
        _application.reset();
        (void)_document.release();
        _objc.reset();
        _loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }

    QVClassicTrackerOSC& classic() { return *_control->classicTrackerOSC(); }
    /// A display pass, its GL calls taken by the kit's recorder.
    void drawControl()
    {
        HKCPUPickRecorder recorder(800, 600);
        _control->draw();
    }
    QVTrack* track(int i) { return _tracker->getTrack(i); }

    /// The view pixel (y up) where the source point (x, y) is drawn.
    KWVector2<double> viewOf(double x, double y)
    {
        KWMatrix44Tmpl<double> v, local;
        _viewer->getWorldToView(v);
        _clip->getTransformMatrix(&local, *_viewer->renderState());
        const KWVector3<double> p = (v * local).transform(KWVector3<double>(x, y, 0.0));
        return KWVector2<double>(p.x, p.y);
    }
    static ui::Event at(ui::EventType type, const KWVector2<double>& p, std::uint32_t flags = 0)
    {
        ui::Event e;
        e.type = type;
        e.locationInWindow = ui::Point{p.x, 600 - p.y};
        e.clickCount = 1;
        e.modifierFlags = flags;
        return e;
    }
    static ui::Event key(const char* characters)
    {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = characters;
        e.charactersIgnoringModifiers = characters;
        return e;
    }
    /// Places track i's pattern centre at (x, y) at every time.
    void place(int i, double x, double y)
    {
        KWVector2<double> p(x, y);
        _tracker->setTrackPosition(track(i), kCMTimeZero, p, false, true);
    }
    KWVector2<double> centreOf(int i, const CMTime& t = kCMTimeZero)
    {
        const KWRect<double> r = _tracker->getTrackPatternRect(track(i), t);
        return KWVector2<double>(r.x + r.width / 2.0, r.y + r.height / 2.0);
    }
    void keyResult(int i, int f, double x, double y)
    {
        QVChannelPosition3D* result = _tracker->getTrackResultChan(track(i));
        result->getX().getCurve()->setKeyframe(frame(f), x);
        result->getY().getCurve()->setKeyframe(frame(f), y);
    }
    /// The name of the last undo step, once the run loop's pass has closed it.
    std::string undoName()
    {
        _document->getUndoManager()->closeEventGroup();
        return _document->getUndoManager()->undoActionName();
    }

    rt::ManualLoop _loop;
    std::unique_ptr<QVObjCDocument> _objc;
    ui::offscreen::Backend _backend;
    std::unique_ptr<ui::Application> _application;
    std::unique_ptr<ui::Window> _window;
    KWPtr<VxSimpleCamera> _camera;
    std::shared_ptr<JoggingViewer> _viewer;
    QVFootage* _footage = nullptr;
    QVImageElement* _clip = nullptr;
    QVAnalyseMotionBehavior* _behavior = nullptr;
    QVClassicTracker* _tracker = nullptr;
    LockWatchingGlue* _glue = nullptr;
    std::unique_ptr<QVOSCObjectDelegate> _objects;
    std::unique_ptr<QVTrackerOnscreenControl> _control;
};

// --- Picking -----------------------------------------------------------------------------------

// A position handle's Track item: a match-move position behaviour on that
// position, selected, in one undo step ("Undo Drop") that takes it off again.
TEST_F(TrackingControls, ThePositionHandlesTrackItemAddsAMatchMoveToThePositionInOneUndoStep)
{
    QVChannelPosition3D& position = transform(layer())->getPositionChannel();
    QVOSCObjectDelegate d(layer()->getRootChannel(), nullptr, nullptr);
    EXPECT_EQ(d.menuAddTrack(nullptr, nullptr), nullptr) << "no position: nothing";
    const std::size_t before = layer()->getBehaviors().size();
    rt::UndoManager* undo = _document->getUndoManager();
    ASSERT_NE(undo, nullptr);
    undo->removeAllActions();
    auto* track = dynamic_cast<QVMatchMovePositionBehavior*>(d.menuAddTrack(nullptr, &position));
    ASSERT_NE(track, nullptr);
    settle();
    EXPECT_EQ(layer()->getBehaviors().size(), before + 1);
    EXPECT_EQ(track->getOwner(), layer());
    EXPECT_TRUE(QVBehavior::IsChannelAffectedByBehaviors(&position.getX(), true));
    EXPECT_TRUE(track->isSelected());
    EXPECT_EQ(undoName(), QVLocalizedUTF8("Undo Drop"));
    EXPECT_EQ(undo->undoCount(), 1u);
    undo->undo();
    settle();
    EXPECT_EQ(layer()->getBehaviors().size(), before) << "undone";
}

// An object of the scene dropped on a Match Move's row becomes its source in
// one undo step, and the trackers take it; the tracking control is wanted
// for a Match Move only while its source is moving footage (not a still,
// not another behaviour).
TEST_F(TrackingControls, ADroppedSourceIsOneUndoStepAndTheControlWantsMovingFootage)
{
    auto* factory = QVMatchMoveBehavior_Factory::_instance;
    auto* m = dynamic_cast<QVMatchMoveBehavior*>(factory->createBehavior(factory->description(), 0));
    ASSERT_NE(m, nullptr);
    layer()->addBehavior(m, nullptr);
    m->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
    settle();
    m->getSourceChannel()->setObject(nullptr, false);
    m->didSetTrackerSource();
    // The records find their objects in the current document.
    struct Reset {
        QVApplication& app;
        ~Reset() { app.setCurrentDoc(nullptr); }
    } reset{_app};
    _app.setCurrentDoc(_document.get());
    rt::UndoManager* undo = _document->getUndoManager();
    ASSERT_NE(undo, nullptr);
    undo->removeAllActions();
    EXPECT_TRUE(m->performDragOperation(_clip, m->getRootChannel(), 8, 0, 1, 1, kCMTimeZero));
    EXPECT_EQ(m->getSourceObject(), _clip);
    EXPECT_EQ(m->getTracewiseTracker()->getTrackerSource(), _clip) << "the source was applied";
    EXPECT_EQ(m->getQuenvarTracker()->getTrackerSource(), _clip);
    _document->getUndoManager()->closeEventGroup();
    EXPECT_EQ(undo->undoCount(), 1u);
    undo->undo();
    settle();
    EXPECT_EQ(m->getSourceObject(), nullptr) << "undone";

    QVOSCObjectDelegate objects(m->getRootChannel(), _viewer.get(), _viewer.get());
    QVTrackerOnscreenControl control(_viewer.get(), _viewer.get(), &objects, m->getRootChannel());
    auto* stillFootage = new QVFootage(nullptr, "still", 7302);
    scene().addRootNodeBefore(stillFootage, nullptr);
    auto still = std::make_shared<FLTestClip>(KWURL(KWString("/media/still.png")));
    still->setVideo(64, 48, 1, CMTimeMake(1, 30));
    stillFootage->setClip(still);
    auto* picture = dynamic_cast<QVImageElement*>(
        _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Picture"), 0));
    scene().addRootNodeBefore(picture, stillFootage);
    picture->setFootage(stillFootage, false, 0);
    settle();
    struct Case {
        const char* what;
        QVObjectManipulator* source;
        bool wanted;
    };
    const Case cases[] = {
        {"moving footage", _clip, true},
        {"a still", picture, false},
        {"another behaviour", _behavior, false},
        {"nothing", nullptr, false},
    };
    for (const Case& c : cases) {
        m->getSourceChannel()->setObject(c.source, false);
        EXPECT_EQ(control.needsOSC(), c.wanted) << c.what;
        EXPECT_EQ(control.activeOnFullCanvas(ui::Event()), c.wanted) << c.what;
    }
}

TEST_F(TrackingControls, HitRecordsNameTheObjectAndThePartAndNamesKeepGrowingFromPickToPick)
{
    ASSERT_GE(_tracker->getNumberOfTracks(), 1);
    while (_tracker->getNumberOfTracks() > 1)
        _tracker->removeTrack(_tracker->getNumberOfTracks() - 1);
    place(0, 10, 5);
    keyResult(0, 0, 10, 5); // the result sits on the centre at frame 0

    // Nothing under the pointer.
    EXPECT_EQ(classic().hitCheck(at(ui::EventType::leftMouseDown, viewOf(-25, -20))), 0);
    EXPECT_EQ(classic().getActivePart(), 0u);
    EXPECT_TRUE(classic().currentSelection().empty());

    // The result marker and the centre under the pointer: one object, two
    // parts, the marker drawn first wins; every pick names the track with a
    // name never handed out before, and the map forgets the pick's names.
    std::uint32_t last = 0;
    for (int pick = 0; pick < 3; ++pick) {
        const std::uint32_t next = classic().nextGLName();
        EXPECT_GT(next, last) << "pick " << pick;
        const std::int32_t hits = classic().hitCheck(at(ui::EventType::leftMouseDown, viewOf(10, 5)));
        ASSERT_EQ(hits, 2) << "pick " << pick;
        EXPECT_EQ(classic().getActivePart(), std::uint32_t(QVClassicTrackerOSC::kPartResult));
        ASSERT_EQ(classic().currentSelection().size(), 2u);
        EXPECT_EQ(classic().currentSelection()[0], track(0));
        EXPECT_EQ(classic().currentSelection()[1], track(0));
        const std::uint32_t* b = classic().selectionBuffer();
        EXPECT_EQ(b[0], 2u);
        EXPECT_EQ(b[3], next) << "the track's name of this pick";
        EXPECT_EQ(b[4], std::uint32_t(QVClassicTrackerOSC::kPartResult));
        EXPECT_EQ(classic().glNameCount(), 0u) << "the map holds only the names since the last pick";
        last = b[3];
    }
}

TEST_F(TrackingControls, RecordsParseIntoPartsAndObjectsByTheirLastTwoNames)
{
    struct Case {
        std::vector<std::vector<std::uint32_t>> records;
        std::uint32_t part;
        std::vector<bool> objects; // whether each entry names the object
    };
    // In the records, kObject stands for the name the object was handed for
    // the pick and kStranger for a name not handed out.
    constexpr std::uint32_t kObject = 0xFFFFFFFFu, kStranger = 0xFFFFFFFEu;
    int object = 0;
    const std::vector<Case> cases = {
        {{}, 0, {}},
        {{{7}}, 7, {false}},
        {{{kObject, 3}}, 3, {true}},
        {{{1000, kObject, 4}, {1000, kObject, 1}}, 4, {true, true}},
        {{{kStranger, 2}}, 2, {false}},
    };
    for (const Case& c : cases) {
        classic().clearGLNamesForObjects();
        const std::uint32_t name = classic().createGLNameForObject(&object);
        std::uint32_t* b = classic().selectionBuffer();
        int at = 0;
        for (const auto& names : c.records) {
            b[at++] = std::uint32_t(names.size());
            b[at++] = 0;
            b[at++] = 0;
            for (std::uint32_t n : names)
                b[at++] = n == kObject ? name : n == kStranger ? name + 1000 : n;
        }
        classic().setNumHits(std::int32_t(c.records.size()));
        classic().processHits();
        EXPECT_EQ(classic().getActivePart(), c.part);
        ASSERT_EQ(classic().currentSelection().size(), c.objects.size());
        for (std::size_t i = 0; i < c.objects.size(); ++i)
            EXPECT_EQ(classic().currentSelection()[i] != nullptr, c.objects[i]);
        EXPECT_EQ(classic().glNameCount(), 0u);
    }
}

// --- Drawing -----------------------------------------------------------------------------------

TEST_F(TrackingControls, ResultMarkersComeBeforeCentresAndHiddenTracksAreNeitherDrawnNorHit)
{
    while (_tracker->getNumberOfTracks() < 2)
        _tracker->addTrack();
    place(0, -10, 0);
    place(1, 12, 8);
    keyResult(1, 0, 12, 8);
    drawControl();
    std::vector<std::string> track1;
    for (const auto& d : classic().lastDrawn())
        if (d.track == track(1) && d.image.find("Shadow") == std::string::npos)
            track1.push_back(d.image);
    ASSERT_GE(track1.size(), 2u);
    EXPECT_EQ(track1[0], "M_OSC_Tracker-GoodPointCurrent");
    EXPECT_EQ(track1[1], "M_OSC_Tracker-Handle");

    // The centre image is centred on the centre's view point.
    const KWVector2<double> p = viewOf(12, 8);
    const auto& handle = QVClassicTrackerOSC::assetNamed("M_OSC_Tracker-Handle");
    bool found = false;
    for (const auto& d : classic().lastDrawn())
        if (d.track == track(1) && d.image == "M_OSC_Tracker-Handle") {
            EXPECT_EQ(d.x, std::floor(p.x - handle.width / 2.0));
            EXPECT_EQ(d.y, std::floor(p.y - handle.height / 2.0));
            found = true;
        }
    EXPECT_TRUE(found);

    _tracker->enableTrack(track(0), false);
    drawControl();
    for (const auto& d : classic().lastDrawn())
        EXPECT_NE(d.track, track(0));
    EXPECT_EQ(classic().hitCheck(at(ui::EventType::leftMouseDown, viewOf(-10, 0))), 0);
}

// A track with channel flag 2 is neither drawn nor hit; where a result
// marker and a centre overlap, the click picks the result (part 4); during a
// look-ahead gesture the handle is drawn only for a vector that is not zero,
// fully transparent while it lies within the handle size + 2 pixels of the
// centre.
TEST_F(TrackingControls, HiddenTracksAreNotHitResultsWinOverCentresAndNearLookAheadsAreTransparent)
{
    while (_tracker->getNumberOfTracks() < 2)
        _tracker->addTrack();
    place(0, -40, 0);
    place(1, 30, 20);
    track(0)->getFolder()->setFlag(0x2);
    drawControl();
    for (const auto& d : classic().lastDrawn())
        EXPECT_NE(d.track, track(0)) << "a track with flag 2 is not drawn";
    EXPECT_EQ(classic().hitCheck(at(ui::EventType::leftMouseDown, viewOf(-40, 0))), 0);
    track(0)->getFolder()->resetFlag(0x2);
    EXPECT_EQ(classic().hitCheck(at(ui::EventType::leftMouseDown, viewOf(-40, 0))), 1);
    EXPECT_EQ(classic().getActivePart(), std::uint32_t(QVClassicTrackerOSC::kPartCenter));

    keyResult(1, 0, 30, 20);
    ASSERT_GT(classic().hitCheck(at(ui::EventType::leftMouseDown, viewOf(30, 20))), 0);
    EXPECT_EQ(classic().getActivePart(), std::uint32_t(QVClassicTrackerOSC::kPartResult));

    // A Command-drag from the second centre: the look-ahead gesture.
    _tracker->getTrackResultChan(track(1))->getX().getCurve()->deleteAllKeyframes();
    _tracker->getTrackResultChan(track(1))->getY().getCurve()->deleteAllKeyframes();
    classic().mouseDown(at(ui::EventType::leftMouseDown, viewOf(30, 20), kCommand));
    classic().mouseDragged(at(ui::EventType::leftMouseDragged, viewOf(31, 20), kCommand));
    ASSERT_TRUE(classic().drawsArrow());
    const ui::Color selected = ContextSpecificAdditions::qvClassicTrackerDefaultColor();
    struct Case {
        double dx;
        bool handle;
        double alpha;
    };
    // The handle size is 6 view pixels at a backing scale of 1; the view
    // shows a source unit as one pixel.
    ASSERT_NEAR(viewOf(1, 0).x - viewOf(0, 0).x, 1.0, 1e-9);
    for (const Case c : {Case{0, false, 0.0}, Case{3, true, 0.0}, Case{20, true, 1.0}}) {
        SCOPED_TRACE(c.dx);
        _tracker->setTrackMotionVector(track(1), kCMTimeZero, KWVector2<double>(c.dx, 0));
        plexa::test::GLRecorder gl;
        _control->draw();
        bool handle = false;
        for (const auto& d : classic().lastDrawn())
            if (d.track == track(1) && d.image == "M_OSC_Tracker-LookAheadHandle")
                handle = true;
        EXPECT_EQ(handle, c.handle);
        // The look-ahead's colour: the selected colour, made fully
        // transparent only near the centre (nothing else of the selected
        // track is drawn transparent).
        bool transparent = false;
        for (const auto& col : gl.named("color4f"))
            if (col.args.size() == 4 && std::fabs(col.args[0] - selected.red) < 1e-6 &&
                std::fabs(col.args[1] - selected.green) < 1e-6 && std::fabs(col.args[3]) < 1e-6)
                transparent = true;
        EXPECT_EQ(transparent, c.alpha == 0.0);
    }
    classic().mouseUp(at(ui::EventType::leftMouseUp, viewOf(31, 20)));
}

// While the canvas plays, neither the failure badge nor the fail points are
// drawn; paused, both are.
TEST_F(TrackingControls, TheBadgeAndTheFailPointsShowOnlyWhileTheCanvasIsNotPlaying)
{
    place(0, 5, 5);
    for (int f = 0; f <= 20; ++f)
        keyResult(0, f, 5, 5);
    _tracker->setTrackState(track(0), 3);
    CMTime fail;
    ASSERT_TRUE(_tracker->getTrackFailPoint(track(0), &fail, nullptr, nullptr));
    ASSERT_EQ(CMTimeCompare(fail, frame(21)), 0);
    scene().setCurrentTime(frame(21));
    settle();
    const auto drawn = [&](const char* image) {
        drawControl();
        for (const auto& d : classic().lastDrawn())
            if (d.image == image)
                return true;
        return false;
    };
    ASSERT_FALSE(_viewer->isPlaying());
    EXPECT_TRUE(drawn("M_OSC_Tracker-Failed")) << "paused: the badge";
    EXPECT_TRUE(drawn("M_OSC_Tracker-BadPoint")) << "paused: the fail point";
    _viewer->startPlayback(frame(21));
    ASSERT_TRUE(_viewer->isPlaying());
    EXPECT_FALSE(drawn("M_OSC_Tracker-Failed")) << "playing: no badge";
    EXPECT_FALSE(drawn("M_OSC_Tracker-BadPoint")) << "playing: no fail point";
    _viewer->stopPlayback();
    EXPECT_TRUE(drawn("M_OSC_Tracker-BadPoint")) << "paused again";
}

// --- Editing -----------------------------------------------------------------------------------

TEST_F(TrackingControls, DraggingACentreMovesTheTrackByTheSourceDistanceInOneUndoStep)
{
    place(0, 0, 0);
    const KWVector2<double> from = viewOf(0, 0), to = viewOf(7, -4);
    classic().mouseDown(at(ui::EventType::leftMouseDown, from));
    EXPECT_TRUE(classic().isDraggingCenter());
    EXPECT_EQ(_application->currentCursor(), "none") << "the pointer hides while the centre follows it";
    ASSERT_FALSE(classic().selection().empty());
    EXPECT_EQ(classic().selection().front(), track(0));
    classic().mouseDragged(at(ui::EventType::leftMouseDragged, KWVector2<double>((from.x + to.x) / 2, from.y)));
    classic().mouseDragged(at(ui::EventType::leftMouseDragged, to));
    classic().mouseUp(at(ui::EventType::leftMouseUp, to));
    EXPECT_FALSE(classic().isDraggingCenter());
    EXPECT_EQ(_application->currentCursor(), "");
    const KWVector2<double> c = centreOf(0);
    EXPECT_NEAR(c.x, 7.0, 1e-9);
    EXPECT_NEAR(c.y, -4.0, 1e-9);
    EXPECT_EQ(undoName(), QVLocalizedUTF8("Undo Tracker Set Position"));
}

// The roving tip: over a centre it names the track, its first frame and
// where its pattern sits; a drag of the centre keeps it up and it follows
// the track; the release takes it down. With the canvas's tool information
// off no tip shows.
TEST_F(TrackingControls, TheTipOverACentreNamesTheTrackAndFollowsItsDragWhileToolInfoShows)
{
    QVViewerState* state = _document->getViewerState(0);
    const bool shown = state->getShowToolInfo();
    place(0, 0, 0);
    const std::string name = _tracker->getTrackName(track(0)).toUTF8();
    const KWVector2<double> from = viewOf(0, 0), to = viewOf(7, -4), away = viewOf(300, 200);
    for (const bool toolInfo : {true, false}) {
        SCOPED_TRACE(toolInfo);
        state->setShowToolInfo(toolInfo);
        classic().mouseMoved(at(ui::EventType::mouseMoved, from));
        EXPECT_EQ(classic().hasRovingTip(), toolInfo);
        if (toolInfo) {
            EXPECT_NE(QVHUDRovingTip::text().find(name), std::string::npos) << QVHUDRovingTip::text();
            EXPECT_NE(QVHUDRovingTip::text().find("0.0, 0.0"), std::string::npos) << QVHUDRovingTip::text();
        }
        classic().mouseMoved(at(ui::EventType::mouseMoved, away));
        EXPECT_FALSE(classic().hasRovingTip()) << "away from every centre the tip goes";

        place(0, 0, 0);
        classic().mouseDown(at(ui::EventType::leftMouseDown, from));
        EXPECT_EQ(classic().hasRovingTip(), toolInfo);
        classic().mouseDragged(at(ui::EventType::leftMouseDragged, to));
        EXPECT_EQ(classic().hasRovingTip(), toolInfo);
        if (toolInfo) {
            EXPECT_NE(QVHUDRovingTip::text().find("7.0, -4.0"), std::string::npos) << QVHUDRovingTip::text();
        }
        classic().mouseUp(at(ui::EventType::leftMouseUp, to));
        EXPECT_FALSE(classic().hasRovingTip());
        EXPECT_FALSE(QVHUDRovingTip::isTipUp());
    }
    state->setShowToolInfo(shown);
}

TEST_F(TrackingControls, ACommandDragClearsTheLookAheadThenTurnsIntoALookAheadDrag)
{
    place(0, 0, 0);
    _tracker->setTrackMotionVector(track(0), kCMTimeZero, KWVector2<double>(6, 0));
    const KWVector2<double> from = viewOf(0, 0);
    classic().mouseDown(at(ui::EventType::leftMouseDown, from, kCommand));
    const KWVector2<double> cleared = _tracker->getTrackMotionVector(track(0), kCMTimeZero);
    EXPECT_EQ(cleared.x, 0.0);
    EXPECT_EQ(cleared.y, 0.0);
    // The first drag event only switches to the look-ahead handle.
    classic().mouseDragged(at(ui::EventType::leftMouseDragged, viewOf(3, 0), kCommand));
    EXPECT_TRUE(classic().drawsArrow());
    EXPECT_EQ(classic().getActivePart(), std::uint32_t(QVClassicTrackerOSC::kPartLookAhead));
    EXPECT_NEAR(centreOf(0).x, 0.0, 1e-9);
    classic().mouseDragged(at(ui::EventType::leftMouseDragged, viewOf(9, 5), kCommand));
    const KWVector2<double> v = _tracker->getTrackMotionVector(track(0), kCMTimeZero);
    EXPECT_NEAR(v.x, 9.0, 1e-9);
    EXPECT_NEAR(v.y, 5.0, 1e-9);
    EXPECT_NEAR(centreOf(0).x, 0.0, 1e-9) << "the centre stays";
    classic().mouseUp(at(ui::EventType::leftMouseUp, viewOf(9, 5)));
    EXPECT_FALSE(classic().drawsArrow()) << "the look-ahead shows only during the gesture";
}

TEST_F(TrackingControls, OptionSnapsTheCentreToAHintCloserThanFiveUnderTheTrackersLock)
{
    // The hints of the picture, worked out at another frame (the same
    // picture), so that the drag's snap computes those of frame 0 itself.
    const std::vector<QVTrackPoint> hints = _tracker->getTrackerHints(frame(1));
    ASSERT_FALSE(hints.empty());
    const QVTrackPoint* lone = nullptr;
    for (const QVTrackPoint& h : hints) {
        double nearest = 1e9;
        for (const QVTrackPoint& o : hints)
            if (&o != &h)
                nearest = std::min(nearest, std::hypot(o.position.x - h.position.x, o.position.y - h.position.y));
        if (nearest > 8.0) {
            lone = &h;
            break;
        }
    }
    ASSERT_NE(lone, nullptr);
    const double hx = lone->position.x, hy = lone->position.y;
    place(0, hx - 12, hy);
    const int lockedBefore = _glue->rendersLocked;
    classic().mouseDown(at(ui::EventType::leftMouseDown, viewOf(hx - 12, hy), kOption));
    EXPECT_TRUE(classic().displaysHints());
    // Dropped 3 units from the hint: it snaps there.
    classic().mouseDragged(at(ui::EventType::leftMouseDragged, viewOf(hx - 3, hy), kOption));
    EXPECT_NEAR(centreOf(0).x, hx, 1e-9);
    EXPECT_NEAR(centreOf(0).y, hy, 1e-9);
    EXPECT_GT(_glue->rendersLocked, lockedBefore) << "the snap read the hints under the tracker's lock";
    // Without Option no snapping: the drop point itself.
    classic().mouseDragged(at(ui::EventType::leftMouseDragged, viewOf(hx - 3, hy)));
    EXPECT_NEAR(centreOf(0).x, hx - 3, 1e-9);
    classic().mouseUp(at(ui::EventType::leftMouseUp, viewOf(hx - 3, hy)));
    EXPECT_FALSE(classic().displaysHints());
}

TEST_F(TrackingControls, SweepsSelectFromFivePixelsAndShiftAddsToTheSelection)
{
    while (_tracker->getNumberOfTracks() < 3)
        _tracker->addTrack();
    place(0, -20, 0);
    place(1, 0, 0);
    place(2, 20, 0);
    _tracker->selectAllTracks(false);
    const KWVector2<double> corner = viewOf(-5, 10);
    struct Case {
        KWVector2<double> end;
        std::uint32_t flags;
        std::size_t selected;
    };
    const Case cases[] = {
        {KWVector2<double>(corner.x + 4, corner.y - 4), kShift, 0}, // 4 × 4: nothing happens
        {viewOf(30, -10), 0, 2},                                     // tracks 1 and 2
        {viewOf(-30, -10), kShift, 3},                               // adds track 0
    };
    for (const Case& c : cases) {
        const std::uint32_t downFlags = c.selected == 0 || (c.flags & kShift) ? kShift : 0;
        // Down on empty canvas (Shift starts a sweep; without, the tracks are deselected first).
        classic().mouseDown(at(ui::EventType::leftMouseDown, corner, downFlags));
        classic().mouseDragged(at(ui::EventType::leftMouseDragged, c.end, c.flags));
        classic().mouseUp(at(ui::EventType::leftMouseUp, c.end, c.flags));
        EXPECT_EQ(classic().selection().size(), c.selected);
        EXPECT_EQ(_tracker->getSelectedTracks().size(), c.selected);
    }
}

TEST_F(TrackingControls, DeleteDuringAForwardAnalysisRemovesTheKeysOneFrameAfterAnotherBackwards)
{
    place(0, 0, 0);
    for (int f = 0; f <= 3; ++f)
        keyResult(0, f, f, 0);
    _tracker->selectAllTracks(false);
    _tracker->selectTrack(track(0), true);
    _tracker->setForward(true);
    scene().setCurrentTime(frame(3));
    QVChannelPosition3D* result = _tracker->getTrackResultChan(track(0));
    for (int f = 3; f >= 1; --f) {
        ASSERT_EQ(CMTimeCompare(_viewer->getTime(), frame(f)), 0);
        EXPECT_TRUE(classic().keyDownOSC(key("\x7f")));
        EXPECT_FALSE(result->getX().hasKeypointAt(frame(f))) << f;
        EXPECT_TRUE(result->getX().hasKeypointAt(frame(f - 1))) << f;
        ASSERT_FALSE(_viewer->jogs.empty());
        EXPECT_EQ(_viewer->jogs.back(), -1) << "jogged back a frame";
    }
    EXPECT_FALSE(classic().keyDownOSC(key("a")));
    // Escape stops the tracker.
    EXPECT_TRUE(classic().keyDownOSC(key("\x1b")));
    EXPECT_TRUE(_tracker->isStopped());
}

TEST_F(TrackingControls, TheMenuHidesTracksAndOffersShowAllOnlyWhileOneIsHidden)
{
    while (_tracker->getNumberOfTracks() < 3)
        _tracker->addTrack();
    place(0, -20, 0);
    place(1, 0, 0);
    place(2, 20, 0);
    std::shared_ptr<ui::Menu> menu = classic().menuForEvent(at(ui::EventType::rightMouseDown, viewOf(0, 0)));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items().size(), 2u);
    EXPECT_EQ(menu->items()[0]->command(), "menuHideTrack:");
    EXPECT_EQ(menu->items()[1]->title(), QVLocalizedUTF8("Tracker On Screen Control Hide Other Tracks"));
    // The items target the control, which answers their commands.
    for (const auto& item : menu->items())
        EXPECT_EQ(item->target(), &classic().menuTarget()) << item->command();
    ASSERT_NE(menu->items()[1]->target(), nullptr);
    EXPECT_TRUE(menu->items()[1]->target()->perform(menu->items()[1]->command(), nullptr));
    EXPECT_FALSE(_tracker->isTrackEnabled(track(0)));
    EXPECT_TRUE(_tracker->isTrackEnabled(track(1)));
    EXPECT_FALSE(_tracker->isTrackEnabled(track(2)));
    EXPECT_EQ(undoName(), QVLocalizedUTF8("Undo Tracker Hide Other Tracks"));
    menu = classic().menuForEvent(at(ui::EventType::rightMouseDown, viewOf(0, 0)));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items().size(), 3u);
    EXPECT_EQ(menu->items()[2]->command(), "menuShowAllTracks:");
    EXPECT_TRUE(menu->items()[2]->target()->perform(menu->items()[2]->command(), nullptr));
    EXPECT_TRUE(_tracker->isTrackEnabled(track(0)));
    EXPECT_FALSE(classic().menuForEvent(at(ui::EventType::rightMouseDown, viewOf(-25, -20))));

    // The edit menu's Select All and Delete, as the canvas hands them to its
    // controls: every track selected; then the key at the current time of
    // the one selected track's result goes.
    _tracker->selectAllTracks(false);
    EXPECT_TRUE(_control->selectAllInOSC());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(_tracker->isTrackSelected(track(i))) << i;
    keyResult(1, 0, 0, 0);
    // A click on empty canvas deselects all; one on track 1 makes it the
    // one selected track.
    classic().mouseDown(at(ui::EventType::leftMouseDown, viewOf(-25, -20)));
    classic().mouseUp(at(ui::EventType::leftMouseUp, viewOf(-25, -20)));
    classic().mouseDown(at(ui::EventType::leftMouseDown, viewOf(0, 0)));
    classic().mouseUp(at(ui::EventType::leftMouseUp, viewOf(0, 0)));
    ASSERT_EQ(_tracker->getSelectedTracks(), (std::vector<QVTrack*>{track(1)}));
    ASSERT_TRUE(_tracker->getTrackResultChan(track(1))->getX().hasKeypointAt(kCMTimeZero));
    EXPECT_TRUE(_control->deleteInOSC());
    EXPECT_FALSE(_tracker->getTrackResultChan(track(1))->getX().hasKeypointAt(kCMTimeZero));
}

// --- Paths -------------------------------------------------------------------------------------

TEST_F(TrackingControls, PathsRunThroughTheResultsAndAreMadeAgainWhenTheTracksChange)
{
    while (_tracker->getNumberOfTracks() > 1)
        _tracker->removeTrack(_tracker->getNumberOfTracks() - 1);
    place(0, -120, 80);
    for (int f = 0; f < 4; ++f)
        keyResult(0, f, 10 + 10 * f, -10 + 6 * f);
    drawControl();
    QVTrackerMotionPathOnscreenControl* paths = classic().motionPathOSC();
    ASSERT_NE(paths, nullptr);
    ASSERT_EQ(paths->paths().size(), 1u);
    EXPECT_EQ(_control->getAssociatedOSC(), paths->paths()[0].get());

    // The drawn points are the results taken by the viewer's world-to-film
    // transform and the clip's own.
    KWMatrix44Tmpl<double> toFilm, local;
    _viewer->getWorldToFilm(toFilm);
    _clip->getTransformMatrix(&local, *_viewer->renderState());
    const std::vector<KWVector3<double>>& points = paths->paths()[0]->pathPoints();
    ASSERT_EQ(points.size(), 4u);
    ASSERT_EQ(paths->paths()[0]->keyframePoints().size(), 4u);
    for (int f = 0; f < 4; ++f) {
        const KWVector3<double> e = (toFilm * local).transform(KWVector3<double>(10 + 10 * f, -10 + 6 * f, 0.0));
        EXPECT_NEAR(points[std::size_t(f)].x, e.x, 1e-9) << "frame " << f;
        EXPECT_NEAR(points[std::size_t(f)].y, e.y, 1e-9) << "frame " << f;
    }

    // A click on the path is part 6 of the tracker's control and names the
    // track; nothing is hit beside the path.
    EXPECT_EQ(classic().hitCheck(at(ui::EventType::leftMouseDown, viewOf(20, -4))), 1);
    EXPECT_EQ(classic().getActivePart(), std::uint32_t(QVClassicTrackerOSC::kPartPath));
    ASSERT_EQ(classic().currentSelection().size(), 1u);
    EXPECT_EQ(classic().currentSelection()[0], track(0));
    EXPECT_EQ(paths->hitCheck(at(ui::EventType::leftMouseDown, viewOf(20, 30))), -1);

    // A new track makes the paths again at the next drawing pass, and the
    // drag selection goes.
    paths->mouseDown(at(ui::EventType::leftMouseDown, viewOf(20, -4)));
    paths->mouseUp(at(ui::EventType::leftMouseUp, viewOf(20, -4)));
    ASSERT_EQ(paths->selectedPaths().size(), 1u);
    _tracker->addTrack();
    drawControl();
    EXPECT_EQ(paths->paths().size(), 2u);
    EXPECT_TRUE(paths->selectedPaths().empty());

    // A disabled track's path is neither drawn nor hit.
    _tracker->enableTrack(track(0), false);
    EXPECT_EQ(paths->hitCheck(at(ui::EventType::leftMouseDown, viewOf(20, -4))), -1);
}

// A path is drawn with the tracks' outline brush, sweeps allowed, and
// where frames were not tracked between two keys it follows the result's
// curves a sample a frame (handles only at the keys).
TEST_F(TrackingControls, PathsUseTheTrackBrushAndFollowTheCurvesAFrameAtATimeBetweenKeys)
{
    while (_tracker->getNumberOfTracks() > 1)
        _tracker->removeTrack(_tracker->getNumberOfTracks() - 1);
    place(0, -120, 80);
    keyResult(0, 0, 10, -10);
    keyResult(0, 4, 50, 14);
    drawControl();
    QVTrackerMotionPathOnscreenControl* paths = classic().motionPathOSC();
    ASSERT_NE(paths, nullptr);
    ASSERT_EQ(paths->paths().size(), 1u);
    QVTrackerAnimationPathOnscreenControl& path = *paths->paths()[0];
    EXPECT_EQ(&path.pathBrush(), &TXGlyphMotionPathOSCBrushes::gTrackerPathOutlineBrush);
    EXPECT_FLOAT_EQ(path.pathBrush().lineWidth, 1.0f);
    EXPECT_FLOAT_EQ(path.pathBrush().outlineWidth, 2.0f);
    EXPECT_EQ(path.samplingResolution(), 1);
    EXPECT_TRUE(path.allowsSweepSelection());
    KWMatrix44Tmpl<double> toFilm, local;
    _viewer->getWorldToFilm(toFilm);
    _clip->getTransformMatrix(&local, *_viewer->renderState());
    ASSERT_EQ(path.keyframePoints().size(), 2u);
    const std::vector<KWVector3<double>>& points = path.pathPoints();
    ASSERT_EQ(points.size(), 5u) << "frames 0 to 4";
    QVChannelPosition3D* result = _tracker->getTrackResultChan(track(0));
    for (int f = 0; f <= 4; ++f) {
        const KWVector3<double> e = (toFilm * local).transform(KWVector3<double>(
            result->getX().getValueAsDouble(frame(f)), result->getY().getValueAsDouble(frame(f)), 0.0));
        EXPECT_NEAR(points[std::size_t(f)].x, e.x, 1e-6) << "frame " << f;
        EXPECT_NEAR(points[std::size_t(f)].y, e.y, 1e-6) << "frame " << f;
    }
}

TEST_F(TrackingControls, KeyframesSweptOnTwoPathsMoveTogetherAndTheTracksStayPut)
{
    while (_tracker->getNumberOfTracks() < 2)
        _tracker->addTrack();
    while (_tracker->getNumberOfTracks() > 2)
        _tracker->removeTrack(_tracker->getNumberOfTracks() - 1);
    place(0, -120, 80);
    place(1, -120, -80);
    for (int f = 0; f < 4; ++f) {
        keyResult(0, f, 10 + 10 * f, -10 + 6 * f);
        keyResult(1, f, 10 + 10 * f, 40 + 6 * f);
    }
    drawControl();
    QVTrackerMotionPathOnscreenControl* paths = classic().motionPathOSC();
    ASSERT_NE(paths, nullptr);
    ASSERT_EQ(paths->paths().size(), 2u);

    // A sweep from empty canvas over the frame-2 keys of both paths.
    paths->mouseDown(at(ui::EventType::leftMouseDown, viewOf(25, -20)));
    EXPECT_TRUE(paths->selectedPaths().empty());
    paths->mouseDragged(at(ui::EventType::leftMouseDragged, viewOf(35, 70)));
    EXPECT_TRUE(paths->isSelecting());
    paths->mouseUp(at(ui::EventType::leftMouseUp, viewOf(35, 70)));
    EXPECT_FALSE(paths->isSelecting());
    ASSERT_EQ(paths->selectedPaths().size(), 2u);
    for (const auto& p : paths->paths())
        EXPECT_EQ(p->getSelection(), std::vector<int>{2});

    // Dragging track 0's frame-2 key through the tracker's control by
    // (6, -3) moves both selected keys by it in one undo step; the tracks'
    // positions and the other keys stay.
    const KWVector2<double> c0 = centreOf(0), c1 = centreOf(1);
    classic().mouseDown(at(ui::EventType::leftMouseDown, viewOf(30, 2)));
    EXPECT_EQ(classic().getActivePart(), std::uint32_t(QVClassicTrackerOSC::kPartPath));
    classic().mouseDragged(at(ui::EventType::leftMouseDragged, viewOf(33, 0.5)));
    classic().mouseDragged(at(ui::EventType::leftMouseDragged, viewOf(36, -1)));
    classic().mouseUp(at(ui::EventType::leftMouseUp, viewOf(36, -1)));
    struct Case {
        int track, frame;
        double x, y;
    };
    const Case cases[] = {{0, 2, 36, -1}, {1, 2, 36, 49}, {0, 1, 20, -4}, {1, 3, 40, 58}};
    for (const Case& c : cases) {
        QVChannelPosition3D* result = _tracker->getTrackResultChan(track(c.track));
        EXPECT_NEAR(result->getX().getCurveValue(frame(c.frame)), c.x, 1e-3) << c.track << " " << c.frame;
        EXPECT_NEAR(result->getY().getCurveValue(frame(c.frame)), c.y, 1e-3) << c.track << " " << c.frame;
    }
    EXPECT_EQ(centreOf(0).x, c0.x);
    EXPECT_EQ(centreOf(0).y, c0.y);
    EXPECT_EQ(centreOf(1).x, c1.x);
    EXPECT_EQ(centreOf(1).y, c1.y);
    EXPECT_EQ(undoName(), QVLocalizedUTF8("Undo Tracker Set Position"));

    // Delete takes the selected keys out of both results.
    EXPECT_TRUE(paths->deleteSelection());
    EXPECT_FALSE(_tracker->getTrackResultChan(track(0))->getX().hasKeypointAt(frame(2)));
    EXPECT_FALSE(_tracker->getTrackResultChan(track(1))->getX().hasKeypointAt(frame(2)));
    EXPECT_TRUE(_tracker->getTrackResultChan(track(1))->getX().hasKeypointAt(frame(3)));
}

// --- The control in charge ---------------------------------------------------------------------

TEST_F(TrackingControls, TheMethodChoosesTheControlWithoutMakingAnythingAgain)
{
    QVClassicTrackerOSC* c = _control->classicTrackerOSC();
    QVQuenvarTrackerOSC* q = _control->quenvarTrackerOSC();
    EXPECT_EQ(_control->currentTracker(), c);
    EXPECT_TRUE(_control->needsOSC());
    _behavior->getMethodChannel()->setValue(kCMTimeZero, 0);
    EXPECT_EQ(_control->currentTracker(), q);
    EXPECT_FALSE(_control->needsOSC()) << "the mask control is wanted only with the mask switch on";
    _behavior->getQuenvarTracker()->setMaskEnabled(true);
    EXPECT_TRUE(_control->needsOSC());
    _behavior->getMethodChannel()->setValue(kCMTimeZero, 1);
    EXPECT_EQ(_control->currentTracker(), c);
    EXPECT_EQ(_control->classicTrackerOSC(), c);
    EXPECT_EQ(_control->quenvarTrackerOSC(), q);
    EXPECT_NE(QVCanvasClassMakerFor("QVTrackerOnscreenControl"), nullptr);
    EXPECT_NE(QVCanvasClassMakerFor("QVTrackPointsOSC"), nullptr);
}

// The window's GL render (Mesa) draws the tracks' marks on the canvas: each
// track's handle is a square of the handle's size centred on the track's
// view point, in the selected colour for a selected track and in its own
// colour otherwise, with its shadow one pixel right and below; a disabled
// track leaves the canvas as it was. The tracks sit away from the clip's
// position control, which draws over the clip's centre. The expected pixels
// come from the track's view point (the viewer's world-to-view times the
// clip's transform) and the colours the control is given, not from the
// control's own drawing record; PLEXA_KEEP_PICTURES keeps the render.
TEST_F(TrackingControls, SelectingTheBehaviourMakesItsControlWhichDrawsOnTheCanvasContext)
{
    while (_tracker->getNumberOfTracks() < 2)
        _tracker->addTrack();
    while (_tracker->getNumberOfTracks() > 2)
        _tracker->removeTrack(_tracker->getNumberOfTracks() - 1);
    place(0, -120, 80);
    place(1, -120, -80);
    _tracker->selectAllTracks(false);
    _tracker->selectTrack(track(0), true);
    // The core's components beside the bundle's (the edit tool among them).
    if (!QVUIComponents::getInstance().findByClassID<QVUIComponent>(QVToolClassID("QVEditTool")))
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    _viewer->setCurrentToolID(QVToolClassID("QVEditTool"));
    scene().selectObject(_clip, false, false);
    _behavior->select();
    _window->makeKeyAndOrderFront();
    _viewer->onScreenControlsSelectionChanged();
    ui::offscreen::renderToImage(*_window);
    QVTrackerOnscreenControl* shown = nullptr;
    for (HKOnScreenControl* c : _viewer->onScreenControls())
        if (auto* t = dynamic_cast<QVTrackerOnscreenControl*>(c))
            shown = t;
    ASSERT_NE(shown, nullptr) << "the viewer made the behaviour's tracking control";

    struct Rgb {
        int r, g, b;
    };
    auto pixel = [](const ui::Image& image, double vx, double vy) {
        const int x = static_cast<int>(std::floor(vx));
        const int y = image.pixelHeight() - 1 - static_cast<int>(std::floor(vy));
        if (x < 0 || y < 0 || x >= image.pixelWidth() || y >= image.pixelHeight())
            return Rgb{-1, -1, -1};
        const std::uint8_t* p = image.row(y) + 4 * x;
        return Rgb{p[0], p[1], p[2]};
    };
    auto near = [](Rgb got, Rgb want) {
        return std::abs(got.r - want.r) <= 3 && std::abs(got.g - want.g) <= 3 && std::abs(got.b - want.b) <= 3;
    };
    auto show = [](Rgb c) {
        return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
    };
    const KWColor own = _tracker->getTrackColor(track(1));
    const Rgb selectedColour{246, 255, 0};
    const Rgb ownColour{static_cast<int>(std::lround(own.getRed() * 255)), static_cast<int>(std::lround(own.getGreen() * 255)),
                        static_cast<int>(std::lround(own.getBlue() * 255))};
    const auto& handle = QVClassicTrackerOSC::assetNamed("M_OSC_Tracker-Handle");
    const ui::Image image = ui::offscreen::renderToImage(*_window);
    ASSERT_FALSE(image.isNull());
    if (std::getenv("PLEXA_KEEP_PICTURES"))
        ui::offscreen::writePNG(image, ::testing::TempDir() + "tracking-control-window.png");
    const Rgb background = pixel(image, 20.5, 20.5);
    struct Case {
        int track;
        Rgb colour;
    };
    for (const Case c : {Case{0, selectedColour}, Case{1, ownColour}}) {
        const KWVector2<double> v = c.track == 0 ? viewOf(-120, 80) : viewOf(-120, -80);
        const double left = std::floor(v.x - handle.width / 2.0), bottom = std::floor(v.y - handle.height / 2.0);
        const std::string where = "track " + std::to_string(c.track);
        // Inside the square, at its centre and near its four corners.
        for (const auto& [dx, dy] : {std::pair{7.5, 7.5}, std::pair{1.5, 1.5}, std::pair{13.5, 1.5}, std::pair{1.5, 13.5},
                                     std::pair{13.5, 13.5}})
            EXPECT_TRUE(near(pixel(image, left + dx, bottom + dy), c.colour))
                << where << " at +" << dx << ", +" << dy << ": " << show(pixel(image, left + dx, bottom + dy));
        // The shadow's column right of the square is darker than the canvas.
        const Rgb shadow = pixel(image, left + handle.width + 0.5, bottom + 4.5);
        EXPECT_LT(shadow.r + shadow.g + shadow.b, background.r + background.g + background.b) << where << show(shadow);
        // Beyond the square and its shadow: the canvas.
        EXPECT_TRUE(near(pixel(image, left - 3.5, bottom + 7.5), background)) << where;
        EXPECT_TRUE(near(pixel(image, left + 7.5, bottom + handle.height + 3.5), background)) << where;
    }
    _tracker->enableTrack(track(0), false);
    const ui::Image without = ui::offscreen::renderToImage(*_window);
    const KWVector2<double> v = viewOf(-120, 80);
    EXPECT_TRUE(near(pixel(without, v.x, v.y), background)) << "a disabled track is not drawn: " << show(pixel(without, v.x, v.y));
    const KWVector2<double> w = viewOf(-120, -80);
    EXPECT_TRUE(near(pixel(without, w.x, w.y), ownColour)) << "the other track still is";
    for (const auto& d : shown->classicTrackerOSC()->lastDrawn())
        EXPECT_NE(d.track, track(0)) << "a disabled track is not drawn";
}

TEST_F(TrackingControls, TheShapePointsControlTakesEveryClickAndWantsTheCanvasForOtherBehaviours)
{
    // On a behaviour other than shape Track Points: no tracker control in
    // charge, the canvas still wanted, every click a hit of part 1, and a
    // drawing pass that has nothing to draw.
    QVTrackShapePointsOSC shapeControl(_viewer.get(), _viewer.get(), _objects.get(), _behavior->getRootChannel());
    EXPECT_EQ(shapeControl.currentTracker(), nullptr);
    EXPECT_EQ(shapeControl.getClassicTracker(), nullptr);
    EXPECT_EQ(shapeControl.getRotoshape(), nullptr);
    EXPECT_TRUE(shapeControl.needsOSC());
    EXPECT_EQ(shapeControl.hitCheck(at(ui::EventType::leftMouseDown, viewOf(0, 0))), 1);
    EXPECT_EQ(shapeControl.getActivePart(), 1);
    HKCPUPickRecorder recorder(800, 600);
    shapeControl.draw();
    EXPECT_NE(QVCanvasClassMakerFor("QVTrackShapePointsOSC"), nullptr);
}

// --- The mask ----------------------------------------------------------------------------------

TEST_F(TrackingControls, TheMaskIsResizedTurnedAndDeletedAsItsHandlesSay)
{
    _behavior->getMethodChannel()->setValue(kCMTimeZero, 0);
    QVQuenvarTracker* tracker = _behavior->getQuenvarTracker();
    tracker->setMaskEnabled(true);
    QVQuenvarTrackerOSC& mask = *_control->quenvarTrackerOSC();
    double s = 0, c = 0;
    QVQuenvarTrackerOSC::sinCos(M_PI / 2, s, c);
    EXPECT_EQ(s, 1.0);
    EXPECT_EQ(c, 0.0);
    QVQuenvarTrackerOSC::sinCos(-M_PI, s, c);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(c, -1.0);

    tracker->setMaskEnabled(false);
    EXPECT_FALSE(mask.deleteSelection()) << "no valid mask with the switch off";
    tracker->setMaskEnabled(true);
    struct Case {
        std::uint32_t part;
        std::uint32_t flags;
        double x, y;
        double cx, cy, w, h;
    };
    const Case cases[] = {
        {QVQuenvarTrackerOSC::kRight, kOption, 30, 0, 0, 0, 60, 20},
        {QVQuenvarTrackerOSC::kRight, 0, 30, 0, 10, 0, 40, 20},
        {QVQuenvarTrackerOSC::kTopLeft, 0, -20, 20, -5, 5, 30, 30},
        {QVQuenvarTrackerOSC::kBottom, kOption, 0, -5, 0, 0, 20, 10},
    };
    for (const Case& k : cases) {
        tracker->setMask(kCMTimeZero, KWVector2<double>(0, 0), KWVector2<double>(20, 20), 0.0);
        mask.setActivePart(k.part);
        ui::Event e;
        e.modifierFlags = k.flags;
        mask.modify(e, k.x, k.y);
        KWVector2<double> centre, size;
        double angle = 0;
        tracker->getMask(kCMTimeZero, centre, size, angle);
        EXPECT_NEAR(centre.x, k.cx, 1e-9) << k.part;
        EXPECT_NEAR(centre.y, k.cy, 1e-9) << k.part;
        EXPECT_NEAR(size.x, k.w, 1e-9) << k.part;
        EXPECT_NEAR(size.y, k.h, 1e-9) << k.part;
    }
    // The rotation handle turns the mask towards the pointer.
    tracker->setMask(kCMTimeZero, KWVector2<double>(0, 0), KWVector2<double>(20, 20), 0.0);
    mask.setActivePart(QVQuenvarTrackerOSC::kRotation);
    mask.modify(ui::Event{}, 0, 10);
    KWVector2<double> centre, size;
    double angle = 0;
    tracker->getMask(kCMTimeZero, centre, size, angle);
    EXPECT_NEAR(angle, M_PI / 2, 1e-12);
    EXPECT_TRUE(mask.deleteSelection());
    tracker->getMask(kCMTimeZero, centre, size, angle);
    EXPECT_EQ(angle, 0.0) << "back to the default mask";
    EXPECT_FALSE(size.x == 20.0 && size.y == 20.0);
}

TEST_F(TrackingControls, TheMaskIsDrawnInItsColoursWithADashedRotationLineAndTheBadgeOfAFailedFrame)
{
    _behavior->getMethodChannel()->setValue(kCMTimeZero, 0);
    QVQuenvarTracker* tracker = _behavior->getQuenvarTracker();
    tracker->setMaskEnabled(true);
    tracker->setMask(kCMTimeZero, KWVector2<double>(0, 0), KWVector2<double>(200, 100), 0.0);
    QVQuenvarTrackerOSC& mask = *_control->quenvarTrackerOSC();
    ASSERT_TRUE(_control->needsOSC());
    const auto colours = [](const plexa::test::GLRecorder& gl) {
        std::vector<std::vector<double>> out;
        for (const auto& c : gl.named("color4f"))
            out.push_back(c.args);
        return out;
    };
    const auto has = [](const std::vector<std::vector<double>>& list, std::vector<double> c) {
        for (const auto& l : list)
            if (l.size() == 4 && std::fabs(l[0] - c[0]) < 1e-6 && std::fabs(l[1] - c[1]) < 1e-6 &&
                std::fabs(l[2] - c[2]) < 1e-6 && std::fabs(l[3] - c[3]) < 1e-6)
                return true;
        return false;
    };

    // An analysed frame of good confidence: the mask in the system red, its
    // body filled in red at a tenth, no badge.
    tracker->getConfidenceChannel()->getCurve()->setKeyframe(kCMTimeZero, 0.9);
    {
        plexa::test::GLRecorder gl;
        _control->draw();
        EXPECT_TRUE(gl.balanced());
        const auto used = colours(gl);
        EXPECT_TRUE(has(used, {1, 0, 0, 1})) << "the mask colour";
        EXPECT_TRUE(has(used, {1, 0, 0, 0.1})) << "the body's fill";
        EXPECT_FALSE(mask.lastBadge().width > 0) << "no badge while the frame succeeded";
        // The rotation line from the centre to the handle at a fifth of the
        // width: dashes four pixels long, four apart (pattern 0xAAAA at
        // factor 4).
        const std::vector<plexa::test::GLRecorder::Primitive> drawn = gl.primitives();
        const KWVector2<double> p = viewOf(0, 0), r = viewOf(40, 0);
        const double length = r.x - p.x;
        ASSERT_GT(length, 8.0);
        const plexa::test::GLRecorder::Primitive* dashes = nullptr;
        for (const auto& prim : drawn)
            if (prim.mode == Rasterine::GLenums::kLines && prim.vertices.size() >= 4 &&
                std::fabs(prim.vertices[0].x - p.x) < 1e-6 && std::fabs(prim.vertices[0].y - p.y) < 1e-6 &&
                std::fabs(prim.vertices[1].y - p.y) < 1e-6 && prim.vertices[1].x > p.x) {
                dashes = &prim;
                break;
            }
        ASSERT_NE(dashes, nullptr) << "no dashed line from the centre";
        const std::size_t expected = std::size_t(std::ceil(length / 8.0));
        ASSERT_EQ(dashes->vertices.size(), 2 * expected);
        for (std::size_t i = 0; i < expected; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(dashes->vertices[2 * i].x - p.x, 8.0 * double(i), 1e-6);
            EXPECT_NEAR(dashes->vertices[2 * i + 1].x - dashes->vertices[2 * i].x,
                        std::min(4.0, length - 8.0 * double(i)), 1e-6);
        }
        EXPECT_NEAR(dashes->vertices.back().x, std::min(r.x, p.x + 8.0 * double(expected - 1) + 4.0), 1e-6);
    }

    // A frame of confidence 0.6 failed: the badge (32 × 32) is drawn with
    // its lower-left corner one badge width left of the scene's lower-right
    // corner.
    tracker->getConfidenceChannel()->getCurve()->setKeyframe(kCMTimeZero, 0.6);
    {
        plexa::test::GLRecorder gl;
        _control->draw();
        EXPECT_TRUE(gl.balanced());
        KWMatrix44Tmpl<double> filmToView;
        _viewer->getFilmToView(filmToView);
        const KWVector3<double> corner = filmToView.transform(KWVector3<double>(960.0, -540.0, 0.0));
        const KWRect<double> badge = mask.lastBadge();
        EXPECT_NEAR(badge.x, corner.x - 32.0, 1e-6);
        EXPECT_NEAR(badge.y, corner.y, 1e-6);
        EXPECT_EQ(badge.width, 32.0);
        EXPECT_EQ(badge.height, 32.0);
        bool quad = false;
        for (const auto& prim : gl.primitives())
            quad = quad || (prim.mode == Rasterine::GLenums::kQuads && prim.vertices.size() == 4 &&
                            std::fabs(prim.vertices[0].x - badge.x) < 1e-6 &&
                            std::fabs(prim.vertices[2].y - (badge.y + 32.0)) < 1e-6);
        EXPECT_TRUE(quad) << "the badge's quad";
        EXPECT_TRUE(has(colours(gl), {1, 1, 1, 1})) << "the badge in white";
    }
    // Picking draws no badge and keeps the last display pass's answer.
    EXPECT_GE(mask.hitCheck(at(ui::EventType::leftMouseDown, viewOf(0, 0))), 1);
    EXPECT_EQ(mask.lastBadge().width, 32.0);
}

// --- Rows --------------------------------------------------------------------------------------

TEST_F(TrackingControls, TheAnalyseRowsReverseAndTheTrackRowsNamesAndWords)
{
    YNBuildContext context(false, KWString(QVTalvexBundleID()));
    std::unique_ptr<QVTrackerControlsCtrl> row = QVTrackerControlsCtrl::initWithTrackerBehavior(_behavior, true, &context);
    ASSERT_TRUE(row);
    EXPECT_EQ(QVTrackerControlsCtrl::getTrackerWithBehavior(_behavior), _tracker);
    EXPECT_EQ(QVTrackerControlsCtrl::getTrackerWithBehavior(nullptr), nullptr);

    // Reverse with the classic method sets the direction in a named step.
    _tracker->setForward(true);
    row->reverseButton()->setState(1);
    row->setReverse();
    EXPECT_FALSE(_tracker->isForward());
    EXPECT_EQ(row->lastPosted(), 0xCu);
    EXPECT_EQ(undoName(), QVLocalizedUTF8("Undo Tracker Set Reverse"));
    row->update();
    EXPECT_EQ(row->reverseButton()->state(), 1);

    // With the dominant-motion method it changes nothing and still posts 0xC.
    _behavior->getMethodChannel()->setValue(kCMTimeZero, 0);
    const bool forward = _behavior->getQuenvarTracker()->isForward();
    row->reverseButton()->setState(forward ? 1 : 0);
    row->setReverse();
    EXPECT_EQ(_behavior->getQuenvarTracker()->isForward(), forward);
    EXPECT_EQ(row->lastPosted(), 0xCu);
    _behavior->getMethodChannel()->setValue(kCMTimeZero, 1);

    // Delete Track with nothing selected still registers its step and posts.
    std::unique_ptr<QVTrackControlsCtrl> buttons = QVTrackControlsCtrl::initWithTracker(_tracker, _behavior);
    ASSERT_TRUE(buttons);
    _tracker->selectAllTracks(false);
    const int before = _tracker->getNumberOfTracks();
    buttons->deleteTrack();
    EXPECT_EQ(_tracker->getNumberOfTracks(), before);
    EXPECT_EQ(buttons->lastPosted(), 0x8000Cu);
    EXPECT_EQ(undoName(), QVLocalizedUTF8("Undo Delete Track"));
    buttons->addTrack();
    EXPECT_EQ(_tracker->getNumberOfTracks(), before + 1);
    EXPECT_EQ(undoName(), QVLocalizedUTF8("Undo Add Track"));

    // A heading removes its track; its reset button sits at the right edge.
    QVTrackHeadingController heading(_tracker, std::uint32_t(before), true, &context);
    ASSERT_TRUE(heading.view());
    const ui::Rect r = heading.resetButton()->frame();
    EXPECT_EQ(r.width(), 18.0);
    EXPECT_EQ(r.maxX(), heading.view()->frame().width());
    EXPECT_EQ(r.minY(), 2.0);
    EXPECT_EQ(r.height(), 19.0);
    // The heading is at least 150 points wide and has no largest width.
    EXPECT_EQ(heading.minWidth(), 150.0);
    EXPECT_EQ(heading.suggestedMaxParamWidth(), double(3.4028235e38f));
    // It shows the kit's reset arrow, borderless, and says what it does.
    EXPECT_EQ(heading.resetButton()->title(), "\xE2\x86\xBA");
    EXPECT_FALSE(heading.resetButton()->isBordered());
    EXPECT_FALSE(heading.resetButton()->toolTip().empty());
    // The page lays its rows out to its width: the button follows the edge.
    for (const double width : {420.0, 260.0}) {
        heading.resizeColumnsLabelWidth(width - 200.0, 200.0);
        ASSERT_EQ(heading.view()->frame().width(), width);
        const ui::Rect moved = heading.resetButton()->frame();
        EXPECT_EQ(moved.width(), 18.0) << width;
        EXPECT_EQ(moved.maxX(), width) << width;
        EXPECT_EQ(moved.minY(), 2.0) << width;
    }
    // A click on it puts the track's settings back to their defaults.
    QVTrack* shown = _tracker->getTrack(int(before));
    const std::int32_t size = _tracker->getTrackPatternSize(shown, kCMTimeZero);
    _tracker->setTrackPatternSize(shown, kCMTimeZero, size + 10);
    ASSERT_EQ(_tracker->getTrackPatternSize(shown, kCMTimeZero), size + 10);
    heading.resetButton()->performClick();
    EXPECT_EQ(_tracker->getTrackPatternSize(shown, kCMTimeZero), size);
    EXPECT_EQ(heading.lastPosted(), 0x8u);
    heading.removeTrack();
    EXPECT_EQ(_tracker->getNumberOfTracks(), before);
    EXPECT_EQ(heading.lastPosted(), 0x80008u);
    EXPECT_EQ(undoName(), QVLocalizedUTF8("Undo Delete Track"));
    heading.removeTrack(); // the index names no track any more: only the post
    EXPECT_EQ(_tracker->getNumberOfTracks(), before);
}

// Undoing a change of a tracker behaviour asks the document's windows to
// update their onscreen controls (so the tracker's control draws the restored
// tracks); undoing another behaviour's change asks nothing.
TEST_F(TrackingControls, UndoingATrackerChangeHasTheWindowsUpdateTheirOnscreenControls)
{
    std::vector<QVDocument*> refreshed;
    QVBehaviorUndo::setTrackerControlsRefresh([&](QVDocument& document) { refreshed.push_back(&document); });
    struct Reset {
        QVApplication& app;
        ~Reset()
        {
            QVBehaviorUndo::setTrackerControlsRefresh(nullptr);
            app.setCurrentDoc(nullptr);
        }
    } reset{_app};
    auto* fade = apply<QVFadeInOutBehavior>(QVFadeInOutBehavior_Factory::_instance, 0, 40, _clip);
    ASSERT_NE(fade, nullptr);
    struct Case {
        const char* name;
        QVBehavior* behavior;
        std::size_t refreshes;
    };
    const Case cases[] = {
        {"a tracker: the windows update", _behavior, 1},
        {"a fade: nothing asked", fade, 0},
    };
    // The records find their objects in the current document.
    _app.setCurrentDoc(_document.get());
    rt::UndoManager& undo = *_document->getUndoManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refreshed.clear();
        undo.removeAllActions();
        const KWTimeRange extent = c.behavior->getRootChannel()->getTimeExtent();
        c.behavior->addToUndo(KWString("Shorten"), kQVUndoState);
        c.behavior->getRootChannel()->setTimeExtent(KWTimeRange(frame(2), frame(10)));
        undo.closeEventGroup();
        ASSERT_TRUE(undo.canUndo());
        undo.undo();
        EXPECT_TRUE(c.behavior->getRootChannel()->getTimeExtent() == extent) << "the undo ran";
        EXPECT_EQ(refreshed.size(), c.refreshes);
        if (!refreshed.empty()) {
            EXPECT_EQ(refreshed.front(), _document.get());
        }
        undo.redo();
        EXPECT_EQ(refreshed.size(), 2 * c.refreshes) << "and again on redo";
    }
}

TEST_F(TrackingControls, OptionClickingATracksCheckboxSolosItInOneStep)
{
    while (_tracker->getNumberOfTracks() < 5)
        _tracker->addTrack();
    YNBuildContext context(false, KWString(QVTalvexBundleID()));
    QVTrackFolderController folder(track(2)->getFolder(), _tracker, &context);
    // The row's own box is the track's, which remembers its click's keys.
    ASSERT_NE(dynamic_cast<QVTrackEnableButton*>(folder.enableButton()), nullptr);
    QVTrackEnableButton button(ui::Rect(0, 0, 16, 16));
    button.setKeyModifiers(std::int32_t(kOption));
    button.setState(0);
    folder.enableObject(button);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(_tracker->isTrackEnabled(track(i)), i == 2) << i;
    EXPECT_EQ(folder.lastPosted(), 0x8000u);
    EXPECT_EQ(undoName(), QVLocalizedUTF8("Undo Tracker Solo Track"));
}

// --- The preview -------------------------------------------------------------------------------

TEST_F(TrackingControls, PreviewDragsFollowThePointerAndANarrowPreviewIgnoresThem)
{
    place(0, 0, 0);
    _tracker->selectAllTracks(false);
    _tracker->selectTrack(track(0), true);
    QVTrackPreviewCtrl preview(_tracker, kCMTimeZero);
    ASSERT_EQ(preview.track(), track(0));
    preview.drawImage();
    ASSERT_TRUE(preview.bitmap());
    const KWRect<double> box = preview.getTrackBox();
    QVTrackPreview view(&preview);
    // Three view points per texel.
    view.setBoundsSize(3.0 * (box.width - 2.0), 3.0 * (box.height - 2.0));
    EXPECT_NEAR(view.zoom(), 3.0, 1e-12);

    // Option: d.x = 1.5 at zoom 3 grows the pattern by the integer part of 1.
    const std::int32_t size = preview.getTrackSize();
    view.mouseDown(KWVector2<double>(50, 50), kOption);
    view.mouseDragged(KWVector2<double>(51.5, 50));
    view.mouseUp();
    EXPECT_EQ(preview.getTrackSize(), size + 1);

    // Right by one texel: the track moves one texel left, the image follows.
    preview.drawImage();
    const KWRect<double> grown = preview.getTrackBox();
    view.setBoundsSize(3.0 * (grown.width - 2.0), 3.0 * (grown.height - 2.0));
    const KWVector2<double> pos = preview.getTrackPos();
    view.mouseDown(KWVector2<double>(50, 50), 0);
    view.mouseDragged(KWVector2<double>(53, 50));
    view.mouseUp();
    EXPECT_NEAR(_tracker->getTrackPosition(track(0), kCMTimeZero).x - centreOf(0).x, 0.0, 1e-9);
    const KWVector2<double> expected = _tracker->imageToTracker(kCMTimeZero, KWVector2<double>(pos.x - 1.0, pos.y));
    EXPECT_NEAR(_tracker->getTrackPosition(track(0), kCMTimeZero).x, expected.x, 1e-9);
    EXPECT_NEAR(_tracker->getTrackPosition(track(0), kCMTimeZero).y, expected.y, 1e-9);
    EXPECT_EQ(preview.lastPosted(), 0x8u);

    // Squeezed to no width: drags change nothing (no division by zero).
    const KWVector2<double> kept = _tracker->getTrackPosition(track(0), kCMTimeZero);
    view.setBoundsSize(0.0, 20.0);
    view.mouseDown(KWVector2<double>(0, 10), 0);
    view.mouseDragged(KWVector2<double>(0.5, 10));
    view.mouseUp();
    const KWVector2<double> after = _tracker->getTrackPosition(track(0), kCMTimeZero);
    EXPECT_TRUE(std::isfinite(after.x) && std::isfinite(after.y));
    EXPECT_EQ(after.x, kept.x);
    EXPECT_EQ(after.y, kept.y);

    // With the result offset keyed at the preview's time (flag bit 0
    // clear), a drag edits the result offset, and the result with it, not
    // the track's position.
    ASSERT_EQ(_tracker->getTrackFlags(track(0)) & 1u, 0u);
    keyResult(0, 0, kept.x + 4, kept.y);
    QVChannelPosition3D* offset = _tracker->getTrackResultOffsetChan(track(0));
    offset->getX().getCurve()->setKeyframe(kCMTimeZero, kept.x + 4);
    offset->getY().getCurve()->setKeyframe(kCMTimeZero, kept.y);
    preview.drawImage();
    const KWRect<double> keyed = preview.getTrackBox();
    view.setBoundsSize(3.0 * (keyed.width - 2.0), 3.0 * (keyed.height - 2.0));
    view.mouseDown(KWVector2<double>(50, 50), 0);
    view.mouseDragged(KWVector2<double>(53, 50));
    view.mouseUp();
    EXPECT_EQ(_tracker->getTrackPosition(track(0), kCMTimeZero).x, kept.x) << "the track stays";
    EXPECT_NEAR(offset->getX().getValueAsDouble(kCMTimeZero), kept.x + 4 - 1.0, 1e-9) << "the offset moves a texel left";
    EXPECT_NEAR(_tracker->getTrackResultChan(track(0))->getX().getValueAsDouble(kCMTimeZero), kept.x + 4 - 1.0, 1e-9);
}

// The preview's display pass on Mesa: with the behaviour selected, each
// texel of the search area is a flat 3 × 3 block where the texture matrix
// puts it, under the red cross at the centre; not selected, the view is
// only cleared.
TEST_F(TrackingControls, ThePreviewDrawsTheSearchAreaInBlocksUnderItsCrossWhileTheBehaviourIsSelected)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context->makeCurrent()) << "the test's OpenGL context could not be made current";
    place(0, 0, 0);
    _tracker->selectAllTracks(false);
    _tracker->selectTrack(track(0), true);
    QVTrackPreviewCtrl preview(_tracker, kCMTimeZero);
    preview.drawImage();
    const std::shared_ptr<KWBitmap> bitmap = preview.bitmap();
    ASSERT_TRUE(bitmap);
    const KWRect<double> box = preview.getTrackBox();
    const KWVector2<double> pos = preview.getTrackPos();
    const double zoom = 3.0;
    const int W = int(zoom * (box.width - 2.0)), H = int(zoom * (box.height - 2.0));
    QVTrackPreview view(&preview);
    view.setBoundsSize(W, H);
    {
        Rasterine::GL gl;
        plexa::test::OffscreenTarget target(gl, W, H);
        const auto pass = [&] {
            target.bind(gl);
            gl.clearColor(0.25f, 0.25f, 0.25f, 1.0f);
            gl.matrixMode(Rasterine::GLenums::kProjection);
            gl.loadIdentity();
            gl.ortho(0, W, 0, H, -1, 1);
            gl.matrixMode(Rasterine::GLenums::kModelview);
            gl.loadIdentity();
            view.draw(W, H);
            return target.readRGBA(gl);
        };
        const auto at = [&](const std::vector<float>& p, int x, int y) {
            const float* c = &p[(std::size_t(y) * std::size_t(W) + std::size_t(x)) * 4];
            return std::array<int, 3>{int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)),
                                      int(std::lround(c[2] * 255))};
        };
        _behavior->select();
        ASSERT_TRUE(_behavior->isSelected());
        const std::vector<float> shown = pass();
        // The pixel at screen (x, y) (centre) shows the texel the texture
        // matrix puts there: tc = ((x + tx) / zoom, bh − (y + ty) / zoom).
        const double tx = zoom * (pos.x - (box.x + box.width / 2.0) + 1.0);
        const double ty = -(pos.y - (box.y - box.height / 2.0) - 1.0) * H / (box.height - 2.0);
        int compared = 0;
        for (int y = 1; y < H; y += 3)
            for (int x = 1; x < W; x += 3) {
                if (std::abs(x - W / 2) <= 7 && std::abs(y - H / 2) <= 7)
                    continue; // the cross
                const double u = (x + 0.5 + tx) / zoom, v = bitmap->getHeight() - (y + 0.5 + ty) / zoom;
                const int cu = int(std::floor(u)), cv = int(std::floor(v));
                // Block centres only: a texel's edge band blends.
                if (std::fabs(u - cu - 0.5) > 0.2 || std::fabs(v - cv - 0.5) > 0.2)
                    continue;
                if (cu < 0 || cv < 0 || cu >= bitmap->getWidth() || cv >= bitmap->getHeight())
                    continue;
                const unsigned char* texel = bitmap->getRowAddress(cv) + 4 * cu;
                const std::array<int, 3> got = at(shown, x, y);
                EXPECT_LE(std::abs(got[0] - texel[0]), 2) << x << ", " << y;
                EXPECT_LE(std::abs(got[1] - texel[1]), 2) << x << ", " << y;
                EXPECT_LE(std::abs(got[2] - texel[2]), 2) << x << ", " << y;
                // Its whole block is flat.
                EXPECT_EQ(at(shown, x - 1, y - 1), got);
                EXPECT_EQ(at(shown, x + 1, y + 1), got);
                ++compared;
            }
        EXPECT_GT(compared, 50);
        // The cross: red on its bars.
        const std::array<int, 3> bar = at(shown, W / 2 + 3, H / 2);
        EXPECT_GT(bar[0], 150);
        EXPECT_LT(bar[1], 100);
        EXPECT_LT(bar[2], 100);

        // Not selected: only the clear colour.
        _behavior->deselect();
        const std::vector<float> cleared = pass();
        for (const auto& [x, y] : {std::pair{1, 1}, std::pair{W / 2 + 3, H / 2}, std::pair{W - 2, H - 2}})
            EXPECT_EQ(at(cleared, x, y), (std::array<int, 3>{64, 64, 64})) << x << ", " << y;
    }
    EXPECT_TRUE(QVTrackPreview::drawsBorderFor(3.0));
    EXPECT_FALSE(QVTrackPreview::drawsBorderFor(2.0));
}

// The row's views: the border over the whole frame and the OpenGL view two
// points inside it; the border is drawn but for dirty strips 2 points high
// or less; an update asks the OpenGL view to draw again.
TEST_F(TrackingControls, ThePreviewRowHoldsItsOpenGLViewInsideTheBorderWhichSkipsThinStrips)
{
    place(0, 0, 0);
    _tracker->selectAllTracks(false);
    _tracker->selectTrack(track(0), true);
    QVTrackPreviewCtrl preview(_tracker, kCMTimeZero);
    ASSERT_NE(preview.view(), nullptr);
    QVTrackPreview* image = preview.imageView();
    QVTrackPreviewBorderView* border = preview.borderView();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(image->controller(), &preview);
    const ui::Rect outer = border->frame(), inner = image->frame();
    EXPECT_EQ(outer.minX(), 0.0);
    EXPECT_EQ(outer.minY(), 0.0);
    EXPECT_EQ(inner.minX(), outer.minX() + 2);
    EXPECT_EQ(inner.minY(), outer.minY() + 2);
    EXPECT_EQ(inner.width(), outer.width() - 4);
    EXPECT_EQ(inner.height(), outer.height() - 4);
    EXPECT_FALSE(image->isFlipped());

    for (const auto& [height, drawn] : {std::pair{2.0, false}, std::pair{1.0, false}, std::pair{2.5, true},
                                        std::pair{outer.height(), true}}) {
        SCOPED_TRACE(height);
        plexa::test::RecordingPainter painter;
        border->draw(painter, ui::Rect(0, 0, outer.width(), height));
        EXPECT_EQ(border->drewBorder(), drawn);
        ASSERT_EQ(painter.marks.size(), drawn ? 1u : 0u);
        if (drawn) {
            EXPECT_EQ(painter.marks[0].kind, plexa::test::RecordingPainter::Mark::image);
            EXPECT_EQ(painter.marks[0].bounds.width(), outer.width());
            EXPECT_EQ(painter.marks[0].bounds.height(), outer.height());
        }
    }

    preview.drawImage();
    image->clearNeedsDisplay();
    EXPECT_FALSE(image->needsDisplay());
    preview.update();
    EXPECT_TRUE(image->needsDisplay()) << "an update redraws the preview";
    Rasterine::Context::clearCurrent();
}

// --- Inspector pages ---------------------------------------------------------------------------

namespace {

/// The heading of a track folder of a page.
QVTrackHeadingController* headingOf(QVFolderGroupController* folder)
{
    auto* row = folder ? dynamic_cast<QVViewControllerGroup*>(folder->heading()) : nullptr;
    if (!row)
        return nullptr;
    for (const auto& c : row->controllers())
        if (auto* h = dynamic_cast<QVTrackHeadingController*>(c.get()))
            return h;
    return nullptr;
}

bool hasRemoveButton(QVTrackHeadingController* h)
{
    return h && h->removeButton() && !h->removeButton()->isHidden();
}

} // namespace

// The tracker behaviour's page, made by the bundle's registered component:
// one folder per shown track (a hidden track's is left out and the next
// heading still names its own track), no track rows with the dominant-
// motion method.
TEST_F(TrackingControls, TheTrackerPageShowsTheShownTracksByMethodAndAMethodChangeAsksForARebuild)
{
    while (_tracker->getNumberOfTracks() < 3)
        _tracker->addTrack();
    while (_tracker->getNumberOfTracks() > 3)
        _tracker->removeTrack(_tracker->getNumberOfTracks() - 1);
    track(1)->getFolder()->setFlag(0x2, true);

    auto* component = QVUIComponents::getInstance().findByClassID<QVBehaviorInspectorComponent>(
        KWUUID{0x8C62B1EBu, 0xA03B11D7u, 0xA0BF0003u, 0x9366FB58u});
    ASSERT_NE(component, nullptr) << "the bundle registers the tracker page";
    std::unique_ptr<QVUIObject> made = component->create({_behavior});
    auto* page = dynamic_cast<QVTrackerInspectorController*>(made.get());
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->trackerControls(), nullptr) << "the analyse row";
    ASSERT_NE(page->tracksRootController(), nullptr);
    ASSERT_EQ(page->tracksControllers().size(), 2u) << "track 1 is hidden";
    ASSERT_NE(headingOf(page->tracksControllers()[0]), nullptr);
    ASSERT_NE(headingOf(page->tracksControllers()[1]), nullptr);
    EXPECT_EQ(headingOf(page->tracksControllers()[0])->trackIndex(), 0u);
    EXPECT_EQ(headingOf(page->tracksControllers()[1])->trackIndex(), 2u) << "the second heading removes track 2";
    EXPECT_EQ(hasRemoveButton(headingOf(page->tracksControllers()[1])), _behavior->canRemoveTracks());

    // The dominant-motion method: no track rows.
    _behavior->getMethodChannel()->setValue(kCMTimeZero, 0);
    std::unique_ptr<QVTrackerInspectorController> quenvar = QVTrackerInspectorController::initWithBehaviors({_behavior});
    ASSERT_NE(quenvar, nullptr);
    EXPECT_TRUE(quenvar->tracksControllers().empty());

    // Without the document's notifications nothing is asked for.
    page->notify(0x8);
    EXPECT_FALSE(page->isReleasePending());
    EXPECT_EQ(QVTrackerInspectorController::initWithBehaviors({}), nullptr);
}

// Match Move Position's page: with no tracking behaviour as its source it
// shows the analyse row and its own tracker's tracks, whose headings never
// have a remove button.
TEST_F(TrackingControls, TheMatchMovePositionPageShowsItsOwnTracksWithoutRemoveButtons)
{
    auto* factory = QVMatchMovePositionBehavior_Factory::_instance;
    auto* p = dynamic_cast<QVMatchMovePositionBehavior*>(factory->createBehavior(factory->description(), 0));
    ASSERT_NE(p, nullptr);
    QVChannelPosition3D& position = transform(layer())->getPositionChannel();
    p->addToChannel(&position);
    layer()->addBehavior(p, nullptr);
    p->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
    p->getSourceChannel()->setObject(_clip, false);
    p->didSetTrackerSource();
    settle();
    QVTracewiseTracker* own = p->getOwnTracker();
    ASSERT_NE(own, nullptr);
    while (own->getNumberOfTracks() < 2)
        own->addTrack();

    auto* component = QVUIComponents::getInstance().findByClassID<QVBehaviorInspectorComponent>(
        KWUUID{0x5DE83BB6u, 0xD8914B00u, 0xB2CA2561u, 0x25EC287Eu});
    ASSERT_NE(component, nullptr) << "the bundle registers the page";
    std::unique_ptr<QVUIObject> made = component->create({p});
    auto* page = dynamic_cast<QVMatchMovePositionInspectorController*>(made.get());
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->trackerControls(), nullptr) << "a clip as the source: the analyse row";
    ASSERT_EQ(page->tracksControllers().size(), static_cast<std::size_t>(own->getNumberOfTracks()));
    for (QVFolderGroupController* folder : page->tracksControllers()) {
        ASSERT_NE(headingOf(folder), nullptr);
        EXPECT_FALSE(hasRemoveButton(headingOf(folder)));
    }
    // A tracking behaviour as the source: neither the analyse row nor tracks.
    p->getSourceChannel()->setObject(_behavior, false);
    p->didSetTrackerSource();
    std::unique_ptr<QVMatchMovePositionInspectorController> followed =
        QVMatchMovePositionInspectorController::initWithBehaviors({p});
    ASSERT_NE(followed, nullptr);
    EXPECT_EQ(followed->trackerControls(), nullptr);
    EXPECT_TRUE(followed->tracksControllers().empty());
    made.reset();
    followed.reset();
}

// The tracker page's reactions, on a document that has notifications: a
// change of Method, or of the tracker's folder, in the pass asks the
// inspector for a rebuild (0x80020) and marks the page as released later;
// a pass that changed neither asks for nothing.
TEST_F(TrackingControls, AChangeOfMethodOrOfTheTrackersFolderAsksTheInspectorForARebuild)
{
    QVDocument noted(true);
    auto* clip = dynamic_cast<QVImageElement*>(
        _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Noted"), 0));
    ASSERT_NE(clip, nullptr);
    noted.getScene()->addRootNodeBefore(clip, nullptr);
    auto* factory = QVAnalyseMotionBehavior_Factory::_instance;
    auto* b = dynamic_cast<QVAnalyseMotionBehavior*>(factory->createBehavior(factory->description(), 0));
    ASSERT_NE(b, nullptr);
    clip->addBehavior(b, nullptr);
    QVNotificationManager* manager = noted.getNotificationManager();
    ASSERT_NE(manager, nullptr);
    struct Case {
        const char* what;
        QVChannelBase* modified;
        bool rebuild;
    };
    const Case cases[] = {
        {"nothing of the page", nullptr, false},
        {"the method", b->getMethodChannel(), true},
        {"the tracker's folder", b->getTracewiseTracker()->getRootFolder(), true},
    };
    // Building the page shows the tracker's folder that is shown already:
    // that is no change of the folder (a page built while the inspector
    // delivers a pass would otherwise ask for its own rebuild at the next
    // one, and so on, and a drag in its preview would lose its view).
    manager->processNotifications();
    manager->clearLastModifiedChannels();
    {
        const std::unique_ptr<QVTrackerInspectorController> built =
            QVTrackerInspectorController::initWithBehaviors({b});
        ASSERT_NE(built, nullptr);
    }
    EXPECT_FALSE(manager->wasChannelModified(b->getTracewiseTracker()->getRootFolder()));
    for (const Case& c : cases) {
        std::unique_ptr<QVTrackerInspectorController> page = QVTrackerInspectorController::initWithBehaviors({b});
        ASSERT_NE(page, nullptr);
        manager->processNotifications();
        manager->clearLastModifiedChannels();
        if (c.modified)
            manager->willModifyChannel(c.modified, 1);
        page->notify(0x8);
        EXPECT_EQ(page->isReleasePending(), c.rebuild) << c.what;
        EXPECT_EQ(noted.isNotificationPending(0x80000), c.rebuild) << c.what;
        EXPECT_EQ(noted.isNotificationPending(0x20), c.rebuild) << c.what;
    }
    manager->processNotifications();
}

// Match Move's page, made by the bundle's component: with its tracker's
// tracks the analyse row and the track folders; without tracks and with a
// behaviour as Source the track-index rows that are not hidden instead.
TEST_F(TrackingControls, TheMatchMovePageShowsTracksOrTheTrackIndicesOfABehaviourSource)
{
    auto* factory = QVMatchMoveBehavior_Factory::_instance;
    auto* m = dynamic_cast<QVMatchMoveBehavior*>(factory->createBehavior(factory->description(), 0));
    ASSERT_NE(m, nullptr);
    layer()->addBehavior(m, nullptr);
    m->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
    QVTracewiseTracker* own = m->getTracewiseTracker();
    ASSERT_NE(own, nullptr);
    while (own->getNumberOfTracks() > 0)
        own->removeTrack(own->getNumberOfTracks() - 1);
    m->getSourceChannel()->setObject(_behavior, false);
    ASSERT_EQ(m->getSourceChannel()->getObject(), _behavior);
    m->didSetTrackerSource();
    settle();

    auto* component = QVUIComponents::getInstance().findByClassID<QVBehaviorInspectorComponent>(
        KWUUID{0xF413DDBCu, 0x86B44A53u, 0xB6950268u, 0xEF687A64u});
    ASSERT_NE(component, nullptr) << "the bundle registers the page";
    std::unique_ptr<QVUIObject> made = component->create({m});
    auto* page = dynamic_cast<QVMatchMoveInspectorController*>(made.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->trackerControls(), nullptr);
    EXPECT_TRUE(page->tracksControllers().empty());
    EXPECT_TRUE(page->isFlatSource());
    int indexRows = 0;
    for (int role = QVMatchMoveBehavior::kAnchor; role <= QVMatchMoveBehavior::kBottomLeft; ++role) {
        QVChannelEnum* index = m->getRoleIndexChannel(QVMatchMoveBehavior::Role(role));
        ASSERT_NE(index, nullptr);
        const bool hidden = index->testFlag(0x2) || index->testFlag(0x400000);
        EXPECT_EQ(page->getControllerForChan(index) != nullptr, !hidden) << role;
        indexRows += hidden ? 0 : 1;
    }
    EXPECT_GT(indexRows, 0);
    EXPECT_NE(page->getControllerForChan(m->getTypeChannel()), nullptr);

    // Its own clip's tracks.
    m->getSourceChannel()->setObject(_clip, false);
    m->didSetTrackerSource();
    own->addTrack();
    settle();
    ASSERT_TRUE(m->displayTrackers());
    std::unique_ptr<QVMatchMoveInspectorController> tracked = QVMatchMoveInspectorController::initWithBehaviors({m});
    ASSERT_NE(tracked, nullptr);
    EXPECT_NE(tracked->trackerControls(), nullptr);
    EXPECT_EQ(tracked->tracksControllers().size(), std::size_t(own->getNumberOfTracks()));
    for (int role = QVMatchMoveBehavior::kAnchor; role <= QVMatchMoveBehavior::kBottomLeft; ++role)
        EXPECT_EQ(tracked->getControllerForChan(m->getRoleIndexChannel(QVMatchMoveBehavior::Role(role))), nullptr);
    EXPECT_EQ(QVMatchMoveInspectorController::initWithBehaviors({_behavior}), nullptr);
}

// The Match Move and Stabilize pages' reactions, on a document that hears
// notifications: what each changed channel posts and whether the page asks
// for a rebuild.
TEST_F(TrackingControls, TheMatchMoveAndStabilizePagesPostTheirWordsAndAskForRebuilds)
{
    QVDocument noted(true);
    auto* clip = dynamic_cast<QVImageElement*>(
        _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Noted"), 0));
    ASSERT_NE(clip, nullptr);
    noted.getScene()->addRootNodeBefore(clip, nullptr);
    clip->setFootage(_footage, false, 0);
    auto* m = dynamic_cast<QVMatchMoveBehavior*>(
        QVMatchMoveBehavior_Factory::_instance->createBehavior(QVMatchMoveBehavior_Factory::_instance->description(), 0));
    auto* s = dynamic_cast<QVStabilizeBehavior*>(
        QVStabilizeBehavior_Factory::_instance->createBehavior(QVStabilizeBehavior_Factory::_instance->description(), 0));
    ASSERT_NE(m, nullptr);
    ASSERT_NE(s, nullptr);
    clip->addBehavior(m, nullptr);
    clip->addBehavior(s, nullptr);
    QVNotificationManager* manager = noted.getNotificationManager();
    ASSERT_NE(manager, nullptr);
    struct Case {
        const char* what;
        QVBehavior* behavior;
        QVChannelBase* modified;
        std::uint32_t word; ///< a bit the pass posts (0: none of 0xC, 0x80000, 0x20)
        bool rebuild;
    };
    const Case cases[] = {
        {"Match Move: nothing of the page", m, nullptr, 0, false},
        {"Match Move: Type", m, m->getTypeChannel(), 0xC, true},
        {"Match Move: Transform", m, m->getTransformChannel(), 0xC, false},
        {"Match Move: Apply To position", m, &m->getApplyToChannel()->getPosition(), 0xC, false},
        {"Match Move: Source", m, m->getSourceChannel(), 0xC, true},
        {"Match Move: the tracker", m, m->getTracewiseTracker()->getRootFolder(), 0x20, true},
        {"Stabilize: nothing of the page", s, nullptr, 0, false},
        {"Stabilize: Apply To rotation", s, &s->getApplyToChannel()->getRotation(), 0xC, false},
        {"Stabilize: Mode", s, s->getModeChannel(), 0x80000, true},
        {"Stabilize: Use Mask", s, s->getUseMaskChannel(), 0xC, false},
        {"Stabilize: the tracker", s, s->getTracewiseTracker()->getRootFolder(), 0x20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QVTrackerInspectorController> page;
        if (c.behavior == m)
            page = QVMatchMoveInspectorController::initWithBehaviors({m});
        else
            page = QVStabilizeInspectorController::initWithBehaviors({s});
        ASSERT_NE(page, nullptr);
        manager->processNotifications();
        manager->clearLastModifiedChannels();
        if (c.modified)
            manager->willModifyChannel(c.modified, 1);
        page->notify(0x8);
        EXPECT_EQ(page->isReleasePending(), c.rebuild);
        EXPECT_EQ(noted.isNotificationPending(0x80000), c.rebuild);
        if (c.word)
            EXPECT_TRUE(noted.isNotificationPending(c.word));
        else
            EXPECT_FALSE(noted.isNotificationPending(0xC | 0x80000 | 0x20));
    }
    manager->processNotifications();
}

// An Unstabilize page, and a Stabilize page whose Source is a tracking
// behaviour (another Stabilize), have neither the analyse nor the add-track row; a Stabilize of
// its own clip has both.
TEST_F(TrackingControls, OnlyAStabilizeOfItsOwnFootageHasTheAnalyseAndAddTrackRows)
{
    auto* s = dynamic_cast<QVStabilizeBehavior*>(
        QVStabilizeBehavior_Factory::_instance->createBehavior(QVStabilizeBehavior_Factory::_instance->description(), 0));
    auto* u = dynamic_cast<QVUnstabilizeBehavior*>(QVUnstabilizeBehavior_Factory::_instance->createBehavior(
        QVUnstabilizeBehavior_Factory::_instance->description(), 0));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(u, nullptr);
    _clip->addBehavior(s, nullptr);
    layer()->addBehavior(u, nullptr);
    s->getMethodChannel()->setValue(kCMTimeZero, 1);
    settle();
    auto* component = QVUIComponents::getInstance().findByClassID<QVBehaviorInspectorComponent>(
        KWUUID{0xDF041EDBu, 0xB14D4D38u, 0xBE1D6DB3u, 0x3D620198u});
    ASSERT_NE(component, nullptr) << "the bundle registers the page";
    {
        std::unique_ptr<QVUIObject> made = component->create({s});
        auto* page = dynamic_cast<QVStabilizeInspectorController*>(made.get());
        ASSERT_NE(page, nullptr);
        EXPECT_NE(page->trackerControls(), nullptr);
        EXPECT_NE(page->trackControls(), nullptr);
        EXPECT_NE(page->getControllerForChan(s->getModeChannel()), nullptr);
    }
    {
        std::unique_ptr<QVUIObject> made = component->create({u});
        auto* page = dynamic_cast<QVStabilizeInspectorController*>(made.get());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->trackerControls(), nullptr);
        EXPECT_EQ(page->trackControls(), nullptr);
        EXPECT_NE(page->getControllerForChan(u->getSourceChannel()), nullptr);
    }
    auto* other = dynamic_cast<QVStabilizeBehavior*>(
        QVStabilizeBehavior_Factory::_instance->createBehavior(QVStabilizeBehavior_Factory::_instance->description(), 0));
    layer()->addBehavior(other, nullptr);
    s->getSourceChannel()->setObject(other, false);
    ASSERT_EQ(s->getSourceChannel()->getObject(), other);
    s->didSetTrackerSource();
    settle();
    std::unique_ptr<QVStabilizeInspectorController> page = QVStabilizeInspectorController::initWithBehaviors({s});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->trackerControls(), nullptr);
    EXPECT_EQ(page->trackControls(), nullptr);
    EXPECT_TRUE(page->tracksControllers().empty());
}

// Part 5 of the point-tracker control: a press on the object a Match Move
// moves, away from its tracks and paths, picks the object, and a drag moves
// it on its plane by the pointer's film distance, in one undo step.
TEST_F(TrackingControls, APressOnTheMatchMovesObjectPicksItAndADragMovesItInOneStep)
{
    auto* moved = dynamic_cast<QVImageElement*>(
        _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Moved"), 0));
    ASSERT_NE(moved, nullptr);
    scene().addRootNodeBefore(moved, _footage);
    moved->setFootage(_footage, false, 0);
    moved->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
    moved->offsetTranslation(300, 0, kCMTimeZero);
    auto* factory = QVMatchMoveBehavior_Factory::_instance;
    auto* m = dynamic_cast<QVMatchMoveBehavior*>(factory->createBehavior(factory->description(), 0));
    ASSERT_NE(m, nullptr);
    moved->addBehavior(m, nullptr);
    m->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
    m->getSourceChannel()->setObject(_clip, false);
    m->didSetTrackerSource();
    settle();
    QVOSCObjectDelegate objects(m->getRootChannel(), _viewer.get(), _viewer.get());
    QVTrackerOnscreenControl control(_viewer.get(), _viewer.get(), &objects, m->getRootChannel());
    QVClassicTrackerOSC* classic = control.classicTrackerOSC();
    ASSERT_NE(classic, nullptr);
    EXPECT_EQ(classic->movedObject(), moved);
    ASSERT_NE(classic->getClassicTracker(), nullptr) << "Match Move follows points";
    // Its tracks are switched off: neither drawn nor hit.
    QVClassicTracker* own = classic->getClassicTracker();
    for (int i = 0; i < own->getNumberOfTracks(); ++i)
        own->enableTrack(own->getTrack(i), false);
    const double x0 = transform(moved)->getPositionChannel().getX().getValueAsDouble(kCMTimeZero);
    const double y0 = transform(moved)->getPositionChannel().getY().getValueAsDouble(kCMTimeZero);
    ASSERT_NEAR(x0, 300, 1e-9);

    const KWVector2<double> onIt(700, 300), off(700, 450);
    {
        HKCPUPickRecorder recorder(800, 600);
        EXPECT_EQ(classic->hitCheck(at(ui::EventType::mouseMoved, off)), 0);
        EXPECT_EQ(classic->getActivePart(), 0u);
        EXPECT_EQ(classic->hitCheck(at(ui::EventType::mouseMoved, onIt)), 1);
        EXPECT_EQ(classic->getActivePart(), std::uint32_t(QVClassicTrackerOSC::kPartMovedObject));
    }
    {
        HKCPUPickRecorder recorder(800, 600);
        classic->mouseDown(at(ui::EventType::leftMouseDown, onIt));
    }
    classic->mouseDragged(at(ui::EventType::leftMouseDragged, KWVector2<double>(715, 305)));
    classic->mouseDragged(at(ui::EventType::leftMouseDragged, KWVector2<double>(730, 310)));
    classic->mouseUp(at(ui::EventType::leftMouseUp, KWVector2<double>(730, 310)));
    // One view pixel a film unit: 30 right and 10 up.
    EXPECT_NEAR(transform(moved)->getPositionChannel().getX().getValueAsDouble(kCMTimeZero), x0 + 30, 1e-6);
    EXPECT_NEAR(transform(moved)->getPositionChannel().getY().getValueAsDouble(kCMTimeZero), y0 + 10, 1e-6);
    EXPECT_EQ(undoName(), QVLocalizedUTF8("Undo Edit Tool Move"));
    _document->getUndoManager()->undo();
    EXPECT_NEAR(transform(moved)->getPositionChannel().getX().getValueAsDouble(kCMTimeZero), x0, 1e-6);
}

// --- HUDs --------------------------------------------------------------------------------------

namespace {

/// The HUD the bundle registers under id, made for behaviour b.
std::unique_ptr<QVUIObject> hudFor(const KWUUID& id, QVBehavior* b)
{
    auto* component = QVUIComponents::getInstance().findByClassID<QVHUDComponent>(id);
    if (!component)
        return nullptr;
    return component->create({b});
}

constexpr KWUUID kTrackerHUDID{0xE2106304u, 0xF9C111D7u, 0xB9660003u, 0x9389B702u};
constexpr KWUUID kMatchMoveHUDID{0xF5ECD96Fu, 0x2EA5428Du, 0xB7CB38EDu, 0x75D081F7u};
constexpr KWUUID kStabilizeHUDID{0xFCD34D78u, 0x408049ACu, 0x9605B69Au, 0x0CAC7D7Du};
constexpr KWUUID kMatchMovePositionHUDID{0x7E1CDD06u, 0xB8C040D2u, 0x8AA55B38u, 0xF612D8D1u};

bool hudShows(QVAutoHUDController& hud, QVChannelBase* channel)
{
    return hud.viewController() && hud.viewController()->getControllerForChan(channel) != nullptr;
}

bool rowShown(QVViewController* row) { return row && row->view() && !row->view()->isHidden(); }

} // namespace

// Analyze Motion's HUD: the analyse row and the tracker's offset while it
// follows points, no rows at all with the dominant motion.
TEST_F(TrackingControls, TheTrackerHUDHasTheAnalyseRowOnlyWhenItFollowsPoints)
{
    struct Case {
        int method;
        bool rows;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.method);
        _behavior->getMethodChannel()->setValue(kCMTimeZero, c.method);
        std::unique_ptr<QVUIObject> made = hudFor(kTrackerHUDID, _behavior);
        auto* hud = dynamic_cast<QVTrackerHUDController*>(made.get());
        ASSERT_NE(hud, nullptr) << "the bundle registers the HUD";
        ASSERT_NE(hud->view(), nullptr);
        EXPECT_EQ(hud->behavior(), _behavior);
        EXPECT_EQ(hud->analyzeRow() != nullptr, c.rows);
        EXPECT_EQ(hud->controls() != nullptr, c.rows);
        EXPECT_EQ(hudShows(*hud, _tracker->getOffsetChannel()), c.rows);
        if (c.rows) {
            EXPECT_TRUE(hud->controls()->showsReverse());
        }
    }
    _behavior->getMethodChannel()->setValue(kCMTimeZero, 1);
}

// Match Move's HUD: Source, Type and Apply To Transform always; the analyse
// row and the offset only for a footage Source. A Type chosen in the HUD
// tells the document 0x8000 and 0x8; one changed elsewhere refreshes it.
TEST_F(TrackingControls, TheMatchMoveHUDHasTheAnalyseRowOnlyForAFootageSource)
{
    auto* factory = QVMatchMoveBehavior_Factory::_instance;
    auto* m = dynamic_cast<QVMatchMoveBehavior*>(factory->createBehavior(factory->description(), 0));
    ASSERT_NE(m, nullptr);
    layer()->addBehavior(m, nullptr);
    m->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
    struct Case {
        const char* what;
        QVObjectManipulator* source;
        bool analyse;
    };
    const Case cases[] = {{"the clip", _clip, true}, {"a tracking behaviour", _behavior, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m->getSourceChannel()->setObject(c.source, false);
        m->didSetTrackerSource();
        settle();
        std::unique_ptr<QVUIObject> made = hudFor(kMatchMoveHUDID, m);
        auto* hud = dynamic_cast<QVMatchMoveHUDController*>(made.get());
        ASSERT_NE(hud, nullptr) << "the bundle registers the HUD";
        ASSERT_NE(hud->view(), nullptr);
        EXPECT_EQ(hud->viewController()->supervisor(), hud);
        EXPECT_TRUE(hudShows(*hud, m->getSourceChannel()));
        EXPECT_NE(hud->typeRow(), nullptr);
        EXPECT_NE(hud->transformRow(), nullptr);
        EXPECT_EQ(hud->analyzeRow() != nullptr, c.analyse);
        EXPECT_EQ(hudShows(*hud, m->getTracewiseTracker()->getOffsetChannel()), c.analyse);
        EXPECT_TRUE(hud->isFlatSource()) << "a layer, not a 3D group";
    }

    // On a document that hears notifications.
    QVDocument noted(true);
    auto* clip = dynamic_cast<QVImageElement*>(
        _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Noted"), 0));
    ASSERT_NE(clip, nullptr);
    noted.getScene()->addRootNodeBefore(clip, nullptr);
    auto* follower = dynamic_cast<QVMatchMoveBehavior*>(factory->createBehavior(factory->description(), 0));
    clip->addBehavior(follower, nullptr);
    QVNotificationManager* manager = noted.getNotificationManager();
    ASSERT_NE(manager, nullptr);
    std::unique_ptr<QVUIObject> made = hudFor(kMatchMoveHUDID, follower);
    auto* hud = dynamic_cast<QVMatchMoveHUDController*>(made.get());
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    manager->processNotifications();
    follower->getTypeChannel()->setValue(kCMTimeZero, 1);
    hud->channelChanged(follower->getTypeChannel(), hud->viewController(), kCMTimeZero, 0);
    EXPECT_TRUE(noted.isNotificationPending(0x8000));
    EXPECT_TRUE(noted.isNotificationPending(0x8));
    manager->processNotifications();
    // An edit of another row posts 0x8 alone.
    follower->getReferenceFrameChannel()->setValue(kCMTimeZero, 2);
    hud->channelChanged(follower->getReferenceFrameChannel(), hud->viewController(), kCMTimeZero, 0);
    EXPECT_FALSE(noted.isNotificationPending(0x8000));
    EXPECT_TRUE(noted.isNotificationPending(0x8));
    manager->processNotifications();
    // A Source changed elsewhere: applied, and the document hears 0x20.
    manager->clearLastModifiedChannels();
    manager->willModifyChannel(follower->getSourceChannel(), 1);
    hud->notify(0x8);
    EXPECT_TRUE(noted.isNotificationPending(0x20));
    manager->processNotifications();
    made.reset();
}

// The stabilise HUD: a Stabilize that analyses its own clip shows the
// analyse row (Reverse only while the tracker has tracks), the offset and
// the stabilising rows; one that takes another behaviour's motion, and an
// Unstabilize, show the Source alone.
TEST_F(TrackingControls, TheStabilizeHUDShowsTheAnalysisOnlyForItsOwnFootage)
{
    auto* s = dynamic_cast<QVStabilizeBehavior*>(
        QVStabilizeBehavior_Factory::_instance->createBehavior(QVStabilizeBehavior_Factory::_instance->description(), 0));
    ASSERT_NE(s, nullptr);
    _clip->addBehavior(s, nullptr);
    s->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
    s->getMethodChannel()->setValue(kCMTimeZero, 1);
    settle();
    QVTracewiseTracker* tracker = s->getTracewiseTracker();
    ASSERT_NE(tracker, nullptr);
    const std::vector<QVChannelBase*> settings = {s->getModeChannel(),          s->getTranslationSmoothChannel(),
                                                  s->getRotationSmoothChannel(), s->getScaleSmoothChannel(),
                                                  s->getBordersChannel(),        s->getApplyToChannel()};
    struct Case {
        const char* what;
        int tracks;
        QVObjectManipulator* source;
        bool analyse, reverse;
    };
    const Case cases[] = {
        {"its clip with a track", 1, _clip, true, true},
        {"its clip without tracks", 0, _clip, true, false},
        {"a tracking behaviour", 1, nullptr, false, false},
    };
    // The tracking behaviour taken as Source (a Stabilize takes another
    // Stabilize's motion) sits on another node.
    auto* other = dynamic_cast<QVStabilizeBehavior*>(
        QVStabilizeBehavior_Factory::_instance->createBehavior(QVStabilizeBehavior_Factory::_instance->description(), 0));
    ASSERT_NE(other, nullptr);
    layer()->addBehavior(other, nullptr);
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (tracker->getNumberOfTracks() > c.tracks)
            tracker->removeTrack(tracker->getNumberOfTracks() - 1);
        while (tracker->getNumberOfTracks() < c.tracks)
            tracker->addTrack();
        s->getSourceChannel()->setObject(c.source ? c.source : other, false);
        ASSERT_EQ(s->getSourceChannel()->getObject(), c.source ? c.source : other);
        s->didSetTrackerSource();
        settle();
        std::unique_ptr<QVUIObject> made = hudFor(kStabilizeHUDID, s);
        auto* hud = dynamic_cast<QVStabilizeHUDController*>(made.get());
        ASSERT_NE(hud, nullptr) << "the bundle registers the HUD";
        ASSERT_NE(hud->view(), nullptr);
        EXPECT_TRUE(hudShows(*hud, s->getSourceChannel()));
        EXPECT_EQ(hud->analyzeRow() != nullptr, c.analyse);
        for (QVChannelBase* setting : settings)
            EXPECT_EQ(hudShows(*hud, setting), c.analyse) << setting->getName().toUTF8();
        if (c.analyse) {
            ASSERT_NE(hud->controls(), nullptr);
            EXPECT_EQ(hud->controls()->showsReverse(), c.reverse);
            EXPECT_EQ(rowShown(hud->offsetRow()), c.reverse);
        }
    }

    auto* u = dynamic_cast<QVUnstabilizeBehavior*>(QVUnstabilizeBehavior_Factory::_instance->createBehavior(
        QVUnstabilizeBehavior_Factory::_instance->description(), 0));
    ASSERT_NE(u, nullptr);
    layer()->addBehavior(u, nullptr);
    u->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
    settle();
    std::unique_ptr<QVUIObject> made = hudFor(kStabilizeHUDID, u);
    auto* hud = dynamic_cast<QVStabilizeHUDController*>(made.get());
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    EXPECT_TRUE(hudShows(*hud, u->getSourceChannel()));
    EXPECT_EQ(hud->analyzeRow(), nullptr);
    EXPECT_FALSE(hudShows(*hud, u->getModeChannel()));
    EXPECT_FALSE(hudShows(*hud, u->getApplyToChannel()));
}

// Match Move Position's HUD: with a clip as Source the analyse row and the
// offset, the track-index pop-up hidden; with another Match Move Position
// as Source the pop-up and neither of the others; cleared, back again.
TEST_F(TrackingControls, TheMatchMovePositionHUDSwapsTheAnalyseRowForTheTrackIndex)
{
    QVDocument noted(true);
    auto* clip = dynamic_cast<QVImageElement*>(
        _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Noted"), 0));
    ASSERT_NE(clip, nullptr);
    noted.getScene()->addRootNodeBefore(clip, nullptr);
    clip->setFootage(_footage, false, 0);
    auto* factory = QVMatchMovePositionBehavior_Factory::_instance;
    // The source is on another node (a behaviour's source is never on its
    // own node).
    auto* second = dynamic_cast<QVImageElement*>(
        _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Second"), 0));
    ASSERT_NE(second, nullptr);
    noted.getScene()->addRootNodeBefore(second, nullptr);
    const auto makePosition = [&](QVSceneNode* on) {
        auto* p = dynamic_cast<QVMatchMovePositionBehavior*>(factory->createBehavior(factory->description(), 0));
        p->addToChannel(&transform(on)->getPositionChannel());
        on->addBehavior(p, nullptr);
        p->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
        return p;
    };
    QVMatchMovePositionBehavior* p = makePosition(clip);
    QVMatchMovePositionBehavior* other = makePosition(second);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(other, nullptr);
    p->getSourceChannel()->setObject(clip, false);
    p->didSetTrackerSource();
    QVNotificationManager* manager = noted.getNotificationManager();
    ASSERT_NE(manager, nullptr);

    std::unique_ptr<QVUIObject> made = hudFor(kMatchMovePositionHUDID, p);
    auto* hud = dynamic_cast<QVMatchMovePositionHUDController*>(made.get());
    ASSERT_NE(hud, nullptr) << "the bundle registers the HUD";
    ASSERT_NE(hud->view(), nullptr);
    EXPECT_TRUE(hudShows(*hud, p->getSourceChannel()));
    EXPECT_TRUE(hudShows(*hud, p->getApplyModeChannel()));
    ASSERT_NE(hud->analyzeRow(), nullptr);
    ASSERT_NE(hud->offsetRow(), nullptr);
    ASSERT_NE(hud->trackIndexRow(), nullptr);
    const auto shown = [&] {
        return std::array<bool, 3>{rowShown(hud->analyzeRow()), rowShown(hud->offsetRow()),
                                   rowShown(hud->trackIndexRow())};
    };
    EXPECT_EQ(shown(), (std::array<bool, 3>{true, true, false}));
    struct Step {
        const char* what;
        QVObjectManipulator* source;
        bool throughHUD;
        std::array<bool, 3> rows; ///< analyse, offset, track index
    };
    const Step steps[] = {
        {"another Match Move Position, in the HUD", other, true, {false, false, true}},
        {"none, elsewhere", nullptr, false, {true, true, false}},
        {"another Match Move Position, elsewhere", other, false, {false, false, true}},
        {"the clip, in the HUD", clip, true, {true, true, false}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        manager->processNotifications();
        manager->clearLastModifiedChannels();
        manager->willModifyChannel(p->getSourceChannel(), 1);
        p->getSourceChannel()->setObject(s.source, false);
        ASSERT_EQ(p->getSourceChannel()->getObject(), s.source);
        if (s.throughHUD)
            hud->channelChanged(p->getSourceChannel(), hud->viewController(), kCMTimeZero, 0);
        else
            hud->notify(0x8);
        EXPECT_EQ(shown(), s.rows);
        EXPECT_EQ(noted.isNotificationPending(0x8), s.throughHUD);
    }
    manager->processNotifications();
    made.reset();
}

// Run under the thread sanitizer (scripts/test-sanitizer thread TrackingControls):
// display passes of the tracker's control and its motion paths hold the
// tracker's lock while two render threads evaluate a Match Move that
// follows the track, and the main thread keys the track's result between
// passes. Once the threads are done the layer is where the last keys put it.
TEST_F(TrackingControls, DrawingPassesHoldTheTrackersLockWhileRenderThreadsEvaluateTheTracking)
{
    while (_tracker->getNumberOfTracks() > 1)
        _tracker->removeTrack(_tracker->getNumberOfTracks() - 1);
    keyResult(0, 0, 0, 0);
    keyResult(0, 20, 20, 10);
    auto* factory = QVMatchMoveBehavior_Factory::_instance;
    auto* follow = dynamic_cast<QVMatchMoveBehavior*>(factory->createBehavior(factory->description(), 0));
    ASSERT_NE(follow, nullptr);
    layer()->addBehavior(follow, nullptr);
    follow->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
    settle();
    follow->getSourceChannel()->setObject(_behavior, false);
    follow->didSetTrackerSource();
    follow->getTransformChannel()->setValue(kCMTimeZero, 1);
    settle();
    auto x = [&](int f) { return transform(layer())->getPositionChannel().getX().getValueAsDouble(frame(f)); };
    const double before = x(10);
    EXPECT_GT(before, x(0)) << "the layer follows the track";
    drawControl();
    ASSERT_NE(classic().motionPathOSC(), nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::atomic<int> unsound{0};
    auto reader = [&] {
        while (!stop.load()) {
            for (int f = 0; f < 20; ++f)
                if (!std::isfinite(x(f)))
                    unsound.fetch_add(1);
            rounds.fetch_add(1);
        }
    };
    std::thread r1(reader), r2(reader);
    for (int i = 0; i < 20 || rounds.load() < 4; ++i) {
        drawControl();
        // Re-analysed: the track's end keyed again, moved and back.
        keyResult(0, 20, 20.0 + (i % 2) * 20.0, 10);
        std::this_thread::yield();
    }
    stop = true;
    r1.join();
    r2.join();
    EXPECT_EQ(unsound.load(), 0);
    keyResult(0, 20, 20, 10);
    drawControl();
    EXPECT_NEAR(x(10), before, 1e-9);
}

} // namespace
} // namespace bhtrackingtest
