// The application's curve editor on samples/hello: the view volume stored
// as (x, top − height, width, height) and restored, an unusable stored
// volume framing the curves instead, digits routed to the current-frame
// field with nothing selected, Control-digits choosing a set, the clear
// button only on custom sets, and the clipboard: keyframe entries (0x9)
// with just the picked keys, whole-channel entries (0x1) with all of them.


#include "support/InstalledApp.h"
#include "support/RecordingPainter.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCurveEditorValueController.h>
#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/UI/QVYtCurveEditorView.h>
#include <Talvex/UI/QVYtCurveSets.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVTimingView.h>
#include <Talvex/UI/QVTimingMarkerColors.h>
#include <Talvex/UI/QVTimingMarkersBase.h>
#include <Talvex/UI/state/QVCurveEditorState.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Undo/ui/QVCurveEditorUndo.h>

#include <splinery/QVCurveSet.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelCurve.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveSetListSerializer.h>
#include <paramlink/QVFactories.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <widgetry/WGZoomScroller.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <cmtime/CMTimeHelpers.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ui/Application.h>
#include <ui/Window.h>
#include <ui-offscreen/Offscreen.h>
#include <memory>
#include <string>

namespace qvytcurveeditorctrl_test {

class CurveEditorCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        plexatest::installApp(app, previousApp);
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        document = std::make_unique<QVObjCDocument>();
        std::string why;
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        delegate = std::make_unique<QVYtCurveEditorAppDelegate>(document->getDocument());
        controller = std::make_unique<QVYtCurveEditorCtrl>(delegate.get());
        view = std::make_unique<QVYtCurveEditorView>(ui::Rect(0, 0, 600, 200));
        controller->setView(view.get());
        controller->setUp();
        for (QVSceneNode* node : scene().getRootNodes())
            if (node && node->getName() == KWString("Title"))
                title = node;
        ASSERT_NE(title, nullptr);
        x = channelAt({"Properties", "Transform", "Position", "X"});
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override
    {
        controller.reset();
        view.reset();
        delegate.reset();
        document.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }
    QVScene& scene() { return *document->getDocument()->getScene(); }
    QVChannel* channelAt(std::initializer_list<const char*> path)
    {
        QVChannelBase* at = title->getRootChannel();
        for (const char* part : path) {
            auto* folder = dynamic_cast<QVChannelFolder*>(at);
            at = nullptr;
            if (folder)
                for (QVChannelBase* child : folder->getChildren())
                    if (child && child->getName() == KWString(part))
                        at = child;
        }
        return dynamic_cast<QVChannel*>(at);
    }
    void show(std::vector<QVChannel*> channels)
    {
        auto set = std::make_shared<QVCurveSetMutable>(controller->nextCurveSetId(), "mine");
        set->setChannels(std::move(channels));
        controller->addCurveSet(set);
        controller->setSelectedCurveSet(set);
    }

    rt::ManualLoop loop;
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    rt::Log::Sink sink;
    std::unique_ptr<QVObjCDocument> document;
    std::unique_ptr<QVYtCurveEditorAppDelegate> delegate;
    std::unique_ptr<QVYtCurveEditorCtrl> controller;
    std::unique_ptr<QVYtCurveEditorView> view;
    QVSceneNode* title = nullptr;
    QVChannel* x = nullptr;
};

// The scene's markers are lines across the curves in the light variant of
// their colours (index modulo 9).
TEST_F(CurveEditorCtrlTest, TheScenesMarkersAreLinesInTheLightVariantOfTheirColours)
{
    view->setViewVolume(QVCurveViewVolume{0, 1, 4, 1});
    QVChannelObjectRoot* sceneRoot = document->getDocument()->getScene()->getRootChannel();
    if (!sceneRoot->getTimeMarkers())
        sceneRoot->setTimeMarkers(new QVTimeMarkerSet());
    QVTimeMarker marker(CMTimeMake(1, 1));
    marker.color = 11;
    sceneRoot->getTimeMarkers()->insert(marker);
    plexa::test::RecordingPainter painter;
    view->drawMarkers(painter);
    ASSERT_EQ(painter.marks.size(), 1u);
    EXPECT_EQ(painter.marks[0].kind, plexa::test::RecordingPainter::Mark::stroke);
    ASSERT_TRUE(QVTimingMarkerColors::light(2).has_value());
    EXPECT_EQ(painter.marks[0].color, *QVTimingMarkerColors::light(2));
    EXPECT_DOUBLE_EQ(painter.marks[0].bounds.height(), 200) << "across the view";
}

// The volume the project saved is read as the document comes and shown at
// the view's first resize with a size, once.
TEST_F(CurveEditorCtrlTest, ASavedVolumeIsShownAtTheFirstResizeWithASizeOnly)
{
    show({x});
    QVCurveEditorState* state = document->getDocument()->getCurveEditorState();
    ASSERT_NE(state, nullptr);
    view->setFrame(ui::Rect(0, 0, 0, 0));
    view->setViewVolume(QVCurveViewVolume{0, 1, 1, 1});
    // As a project read into the document brings it.
    state->setCurrentViewVolume({2, 4, 4, 6});
    controller->beginLoading(false);
    EXPECT_TRUE(controller->isLoading());
    EXPECT_FALSE(controller->viewDidResizeAndRestore()) << "no size yet";
    view->setFrame(ui::Rect(0, 0, 600, 200));
    EXPECT_TRUE(controller->viewDidResizeAndRestore());
    EXPECT_FALSE(controller->isLoading());
    EXPECT_EQ(view->viewVolume(), (QVCurveViewVolume{2, 10, 4, 6}));
    view->setViewVolume(QVCurveViewVolume{0, 1, 1, 1});
    EXPECT_FALSE(controller->viewDidResizeAndRestore()) << "once";
    EXPECT_EQ(view->viewVolume(), (QVCurveViewVolume{0, 1, 1, 1}));
}

TEST_F(CurveEditorCtrlTest, TheViewVolumeIsStoredWithItsBottomAndAnUnusableOneFramesTheCurves)
{
    show({x});
    view->setViewVolume(QVCurveViewVolume{2, 10, 4, 6});
    ASSERT_TRUE(controller->savedViewVolume());
    EXPECT_EQ(*controller->savedViewVolume(), (QVYtCurveEditorCtrl::StoredVolume{2, 4, 4, 6}));
    view->setViewVolume(QVCurveViewVolume{0, 1, 1, 1});
    controller->restoreViewVolume({2, 4, 4, 6});
    EXPECT_EQ(view->viewVolume(), (QVCurveViewVolume{2, 10, 4, 6}));
    // What framing every curve shows, from an unrelated volume.
    view->setViewVolume(QVCurveViewVolume{0, 1, 1, 1});
    view->frameAll();
    const QVCurveViewVolume framed = view->viewVolume();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (QVYtCurveEditorCtrl::StoredVolume bad :
         {QVYtCurveEditorCtrl::StoredVolume{2, 4, 0, 6}, QVYtCurveEditorCtrl::StoredVolume{2, 4, 4, -6},
          QVYtCurveEditorCtrl::StoredVolume{2, 4, -4, 6}, QVYtCurveEditorCtrl::StoredVolume{2, 4, nan, 6},
          QVYtCurveEditorCtrl::StoredVolume{2, 4, 4, nan}}) {
        SCOPED_TRACE(::testing::Message() << bad[2] << " x " << bad[3]);
        view->setViewVolume(QVCurveViewVolume{0, 1, 1, 1});
        controller->restoreViewVolume(bad);
        EXPECT_TRUE(view->viewVolume().isValid());
        EXPECT_GT(view->viewVolume().height, 0);
        EXPECT_EQ(view->viewVolume(), framed) << "ignored: the curves are framed";
        const ui::Point p = view->worldToView(1, 1);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

TEST_F(CurveEditorCtrlTest, KeysGoToTheFrameFieldOrChooseSets)
{
    show({x});
    std::string typed;
    controller->setFrameFieldTarget([&](const std::string& s) { typed += s; });
    EXPECT_TRUE(controller->handleKey("4", 0));
    EXPECT_EQ(typed, "4") << "nothing selected: the current-frame field";
    view->selection().addCurve(x);
    EXPECT_TRUE(controller->handleKey("6", 0)) << "a whole curve alone is no keypoint: the field";
    EXPECT_EQ(typed, "46");
    view->selection().add(x, x->getKeyframes().front());
    EXPECT_FALSE(controller->handleKey("5", 0)) << "with keys selected the view keeps it";
    EXPECT_EQ(typed, "46");
    view->selection().clear();
    EXPECT_TRUE(controller->useRelativeCurveSets()) << "sets name their curves by object and path";
    EXPECT_TRUE(controller->canClearSelectedSet());
    EXPECT_TRUE(controller->handleKey("1", ui::kControlKeyMask));
    EXPECT_EQ(controller->selectedCurveSet()->curveSetId(), QVCurveEditorCtrlBase::kAllSetId);
    EXPECT_FALSE(controller->canClearSelectedSet()) << "automatic sets cannot be cleared";
}

TEST_F(CurveEditorCtrlTest, CopiesKeyframeEntriesAndWholeChannels)
{
    show({x});
    ASSERT_GE(x->getNumberOfKeyframes(), 2u);
    rt::Pasteboard& board = rt::Pasteboard::general();

    // One picked key: a keyframe entry with just that key, unlocked and enabled.
    view->selection().add(x, x->getKeyframes().back());
    controller->copy(board);
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->at(0)->getFlags(), 0x9u);
    auto* clone = dynamic_cast<QVChannel*>(list->at(0)->getObject());
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->getNumberOfKeyframes(), 1u);
    const QVKeyframe key = clone->getCurve()->getKeyframes().front();
    EXPECT_TRUE(key.enabled);
    EXPECT_FALSE(key.locked);
    EXPECT_EQ(clone->getName(), x->getFullDisplayName());
    EXPECT_EQ(list->at(0)->getChannelRef().getChannel(title->getRootChannel()), x);

    // Nothing picked, or the whole curve picked first (its row in the
    // list, which also picks its keys): the whole channel.
    struct Case {
        const char* what;
        bool curveFirst;
        bool keysAfter;
        std::uint32_t flags;
    };
    for (const Case& c : {Case{"nothing", false, false, 0x1u}, Case{"the curve", true, false, 0x1u},
                          Case{"the curve and its keys", true, true, 0x1u}}) {
        SCOPED_TRACE(c.what);
        view->selection().clear();
        if (c.curveFirst)
            view->selection().addCurve(x);
        if (c.keysAfter)
            for (std::uint64_t h : x->getKeyframes())
                view->selection().add(x, h);
        controller->copy(board);
        list = QVPasteList::CreateFromPasteboard(board);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ(list->at(0)->getFlags(), c.flags);
        clone = dynamic_cast<QVChannel*>(list->at(0)->getObject());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->getNumberOfKeyframes(), x->getNumberOfKeyframes());
    }

    // A key first, then the whole curve: keypoints were picked, so only the
    // picked key is copied; a cut removes that key and leaves the others.
    view->selection().clear();
    view->selection().add(x, x->getKeyframes().front());
    view->selection().addCurve(x);
    const std::size_t keys = x->getNumberOfKeyframes();
    controller->cut(board);
    list = QVPasteList::CreateFromPasteboard(board);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->at(0)->getFlags(), 0x9u);
    clone = dynamic_cast<QVChannel*>(list->at(0)->getObject());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getNumberOfKeyframes(), 1u);
    EXPECT_EQ(x->getNumberOfKeyframes(), keys - 1) << "the curve entry deletes no key";
}

// The selection's entries: keypoints and whole curves apart, each naming
// its curve by an identifier the view resolves while it shows the curve.
TEST_F(CurveEditorCtrlTest, SelectionEntriesAreKeypointsOrCurvesOfTheShownChannels)
{
    show({x});
    QVCurveSelectionList& selection = view->selection();
    const std::uint64_t first = x->getKeyframes().front();
    selection.add(x, first);
    selection.addCurve(x);
    selection.addCurve(x);
    ASSERT_EQ(selection.size(), 2u) << "a curve is picked once";
    const QVCurveSelectionList::Entry key = selection.entries()[0];
    const QVCurveSelectionList::Entry curve = selection.entries()[1];
    EXPECT_TRUE(key.isKeypoint());
    EXPECT_FALSE(key.isCurve());
    EXPECT_EQ(key.getHandle(), first);
    EXPECT_TRUE(curve.isCurve());
    EXPECT_FALSE(curve.isKeypoint());
    EXPECT_TRUE(selection.hasKeypoints());
    EXPECT_TRUE(selection.containsCurve(x));
    EXPECT_EQ(view->channelItemWithIdentifier(key.getCurveId()), x);
    EXPECT_EQ(view->channelItemWithIdentifier(curve.getCurveId()), x);
    // Validated against the view: both stay while the channel is shown...
    view->validateSelectedHandles(view->getSelection());
    EXPECT_EQ(view->selection().size(), 2u);
    // ...and go with it.
    const std::uintptr_t id = curve.getCurveId();
    show({});
    EXPECT_EQ(view->channelItemWithIdentifier(id), nullptr);
    EXPECT_TRUE(view->selection().empty());
}


// The targets a time ruler of the editor snaps to: a standard two-second
// marker's start (coloured only when every target is forced visible) and
// its last frame (always coloured); the shown channel's object's first and
// last frames and the channel's keyframes, coloured only when forced.
TEST_F(CurveEditorCtrlTest, TheRulersSnapTargetsAreMarkersObjectEndsAndKeys)
{
    const CMTime fd = scene().getFrameDuration();
    const CMTime start = CMTimeMultiply(fd, 30);
    auto* markers = new QVTimeMarkerSet();
    markers->insert(QVTimeMarker(KWTimeRange(start, CMTimeMultiply(fd, 60)), KWString("Two seconds"), KWString(), 4,
                                 kQVMarkerStandard));
    scene().getRootChannel()->setTimeMarkers(markers);
    show({x});
    const KWTimeRange extent = title->getRootChannel()->getTimeExtent();
    std::vector<CMTime> keys;
    for (CMTime t = kCMTimeNegativeInfinity; x->getCurve()->nextKeypoint(t);)
        keys.push_back(t);
    ASSERT_FALSE(keys.empty());
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced visible" : "not forced");
        std::vector<QVTimeSnap> snaps;
        controller->findSnaps(snaps, forced);
        ASSERT_EQ(snaps.size(), 4 + keys.size());
        const std::optional<ui::Color> light = QVTimingMarkerColors::light(4);
        const std::optional<ui::Color> visible =
            forced ? std::optional<ui::Color>(ContextSpecificAdditions::qvCurveEditorVisableColor()) : std::nullopt;
        EXPECT_EQ(snaps[0].time, start);
        EXPECT_EQ(snaps[0].color, forced ? light : std::nullopt);
        EXPECT_EQ(snaps[1].time, KW_CMTimeSaferSubtract(CMTimeAdd(start, CMTimeMultiply(fd, 60)), fd))
            << "start + 2 s − one frame";
        EXPECT_EQ(snaps[1].color, light);
        EXPECT_EQ(snaps[2].time, extent.start);
        EXPECT_EQ(snaps[3].time, KW_CMTimeSaferSubtract(extent.getEnd(), fd));
        EXPECT_EQ(snaps[2].color, visible);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(snaps[4 + i].time, keys[i]);
            EXPECT_EQ(snaps[4 + i].color, visible);
        }
    }
}

// The edit cursor snaps in time only: a marker's place (its start plus one
// frame) 8 points away captures it, one 10 points away does not; the
// current time's place captures it too.
TEST_F(CurveEditorCtrlTest, TheEditCursorSnapsToMarkersAndTheCurrentTimeInTimeOnly)
{
    const CMTime fd = scene().getFrameDuration();
    show({x});
    view->setFrame(ui::Rect(0, 0, 600, 200));
    const KWTimeRange extent = title->getRootChannel()->getTimeExtent();
    // A marker in the middle of the object's span, away from its ends and
    // from the current time.
    const double middle = CMTimeGetSeconds(extent.start) + CMTimeGetSeconds(extent.duration) / 2;
    const CMTime at = KW_CMTimeFloorToSampleDuration(CMTimeMakeWithSeconds(middle, 600), fd);
    scene().setCurrentTime(extent.start);
    auto* markers = new QVTimeMarkerSet();
    markers->insert(QVTimeMarker(KWTimeRange(at, kCMTimeZero), KWString("Here"), KWString(), 1, kQVMarkerStandard));
    scene().getRootChannel()->setTimeMarkers(markers);
    const double place = view->worldToView(CMTimeGetSeconds(CMTimeAdd(at, fd)), 0).x;
    ASSERT_GT(std::fabs(place - view->worldToView(CMTimeGetSeconds(CMTimeAdd(extent.start, fd)), 0).x), 30)
        << "the marker stands clear of the other places";
    struct Case {
        double dx;
        bool snaps;
    } cases[] = {{8, true}, {-8, true}, {9.9, true}, {10, false}, {-12, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        const ui::Point p{place + c.dx, 77};
        const auto [seconds, value] = view->snapCursorTo(p);
        const auto [wantSeconds, wantValue] = view->viewToWorld(c.snaps ? ui::Point{place, 77} : p);
        EXPECT_NEAR(seconds, wantSeconds, 1e-9);
        EXPECT_NEAR(value, wantValue, 1e-9) << "the value is never snapped";
    }
    const double now = view->worldToView(CMTimeGetSeconds(CMTimeAdd(scene().getCurrentTime(), fd)), 0).x;
    EXPECT_NEAR(view->snapCursorTo({now + 5, 10}).first, view->viewToWorld({now, 10}).first, 1e-9);
}

// Dragged keys snap in time while snapping is on: the pressed key, let go
// 6 points past a marker's place, lands on it (the value follows the
// pointer); with snapping off the same drag lands 6 frames past it. The
// toolbar's switch is the view's and the project keeps it.
TEST_F(CurveEditorCtrlTest, WithSnappingOnADraggedKeyLandsOnAMarkersPlace)
{
    const CMTime fd = scene().getFrameDuration();
    show({x});
    controller->QVCurveEditorCtrlBase::setAutoZoom(false);
    ASSERT_GE(x->getKeyframes().size(), 1u);
    const std::uint64_t handle = x->getKeyframes().front();
    CMTime local;
    double value = 0;
    ASSERT_TRUE(x->getKeyframe(handle, local, value));
    const CMTime keyTime = delegate->channelToSceneTime(*x, local);
    // 20 s across 600 points: one point a frame at 30 frames a second.
    view->setViewVolume(QVCurveViewVolume{CMTimeGetSeconds(keyTime) - 5, value + 100, 20, 200});
    const KWTimeRange extent = title->getRootChannel()->getTimeExtent();
    scene().setCurrentTime(extent.start);
    const CMTime at = KW_CMTimeSaferAdd(keyTime, CMTimeMultiply(fd, 60));
    auto* markers = new QVTimeMarkerSet();
    markers->insert(QVTimeMarker(KWTimeRange(at, kCMTimeZero), KWString("Here"), KWString(), 1, kQVMarkerStandard));
    scene().getRootChannel()->setTimeMarkers(markers);
    const CMTime place = CMTimeAdd(at, fd);
    const double placeX = view->worldToView(CMTimeGetSeconds(place), 0).x;
    for (const CMTime& other : {CMTimeAdd(extent.start, fd), extent.getEnd(), CMTimeAdd(scene().getCurrentTime(), fd)})
        ASSERT_GT(std::fabs(placeX - view->worldToView(CMTimeGetSeconds(other), 0).x), 30)
            << "the marker stands clear of the other places";
    const double pointsPerFrame = view->worldToView(CMTimeGetSeconds(fd), 0).x - view->worldToView(0, 0).x;
    ASSERT_NEAR(pointsPerFrame, 1.0, 0.05);

    const auto drag = [&](double dx) {
        const ui::Point from = view->worldToView(CMTimeGetSeconds(keyTime), value);
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.locationInWindow = view->convertToWindow(from);
        e.clickCount = 1;
        view->mouseDown(e);
        for (double step : {0.5, 1.0}) {
            e.type = ui::EventType::leftMouseDragged;
            e.locationInWindow = view->convertToWindow({from.x + (placeX - from.x + dx) * step, from.y});
            view->mouseDragged(e);
        }
        e.type = ui::EventType::leftMouseUp;
        view->mouseUp(e);
        CMTime t;
        double v = 0;
        EXPECT_TRUE(x->getKeyframe(handle, t, v));
        EXPECT_NEAR(v, value, 1e-9) << "the value follows the pointer";
        const double frames = KW_CMTimeDivideToFloat64(delegate->channelToSceneTime(*x, t), fd);
        // Put the key back for the next drag.
        QVKeyframe key;
        EXPECT_TRUE(x->getCurve()->getKeyframe(handle, key));
        key.time = local;
        key.value = value;
        x->getCurve()->setKeyframe(key);
        return frames;
    };
    const double placeFrames = KW_CMTimeDivideToFloat64(place, fd);
    QVCurveEditorState* state = document->getDocument()->getCurveEditorState();
    ASSERT_NE(state, nullptr);
    if (view->snapCursor())
        controller->setSnapToTime();
    ASSERT_FALSE(view->snapCursor());
    EXPECT_FALSE(state->getSnapping());
    EXPECT_NEAR(drag(6), placeFrames + 6, 1e-6) << "unsnapped, the key keeps the pointer's frame";

    controller->setSnapToTime();
    EXPECT_TRUE(view->snapCursor());
    EXPECT_TRUE(state->getSnapping());
    EXPECT_NEAR(drag(6), placeFrames, 1e-6) << "in reach, the key lands on the marker's place";
    EXPECT_NEAR(drag(-8), placeFrames, 1e-6);
    EXPECT_NEAR(drag(14), placeFrames + 14, 1e-6) << "out of reach nothing snaps";

    // The state's switch reaches the view at the next refresh.
    state->setSnapping(false);
    controller->updateUI();
    EXPECT_FALSE(view->snapCursor());
}

// The view volume travels with the project: (2, 10, 4, 6) is kept as
// (2, 4, 4, 6), written and read back with the file, and shown again in a
// new editor of the reread document; a project without one keeps none.
TEST_F(CurveEditorCtrlTest, TheViewVolumeIsSavedWithTheProjectAndShownAgain)
{
    QVCurveEditorState* state = document->getDocument()->getCurveEditorState();
    ASSERT_NE(state, nullptr);
    view->setViewVolume(QVCurveViewVolume{2, 10, 4, 6});
    ASSERT_TRUE(state->getCurrentViewVolume());
    EXPECT_EQ(*state->getCurrentViewVolume(), (QVCurveEditorState::StoredVolume{2, 4, 4, 6}));

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvcurvevolume-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "volume.plxn").string();
    std::string why;
    ASSERT_TRUE(document->writeToURL(path, kQVProjectTypeIdentifier, &why)) << why;
    QVObjCDocument reread;
    ASSERT_TRUE(reread.readFromURL(path, kQVProjectTypeIdentifier, &why)) << why;
    std::filesystem::remove_all(folder);
    QVCurveEditorState* again = reread.getDocument()->getCurveEditorState();
    ASSERT_TRUE(again && again->getCurrentViewVolume());
    EXPECT_EQ(*again->getCurrentViewVolume(), (QVCurveEditorState::StoredVolume{2, 4, 4, 6}));

    QVYtCurveEditorAppDelegate otherDelegate(reread.getDocument());
    QVYtCurveEditorCtrl other(&otherDelegate);
    QVYtCurveEditorView otherView(ui::Rect(0, 0, 600, 200));
    other.setView(&otherView);
    other.setUp();
    otherView.frameAll();
    EXPECT_EQ(*again->getCurrentViewVolume(), (QVCurveEditorState::StoredVolume{2, 4, 4, 6}))
        << "framing before the saved volume is shown keeps it";
    ASSERT_TRUE(other.applySavedViewVolume());
    const QVCurveViewVolume shown = otherView.viewVolume();
    EXPECT_DOUBLE_EQ(shown.x, 2);
    EXPECT_DOUBLE_EQ(shown.top, 10);
    EXPECT_DOUBLE_EQ(shown.width, 4);
    EXPECT_DOUBLE_EQ(shown.height, 6);
}

// The user's curve sets go into the project with their letters and come
// back from the file: the same identifiers, names, letters and channels
// (found again by object and path), and the selection; a set without a
// letter stays without one, and the letter still chooses its set.
TEST_F(CurveEditorCtrlTest, CustomCurveSetsAndTheirLettersAreSavedWithTheProject)
{
    QVChannel* y = channelAt({"Properties", "Transform", "Position", "Y"});
    QVChannel* opacity = channelAt({"Properties", "Opacity"});
    ASSERT_NE(y, nullptr);
    struct Made {
        const char* name;
        char letter;
        std::vector<QVChannel*> channels;
    };
    const Made made[] = {{"Moves", 'k', {x, y}}, {"Fades & more", 0, {opacity ? opacity : y}}, {"Empty", 'q', {}}};
    std::vector<std::uint32_t> ids;
    for (const Made& m : made) {
        auto set = std::make_shared<QVCurveSetMutable>(controller->nextCurveSetId(), m.name);
        set->setShortcut(m.letter);
        set->setChannels(m.channels);
        controller->addCurveSet(set);
        ids.push_back(set->curveSetId());
    }
    controller->setSelectedCurveSet(controller->getCurveSetById(ids[1]));
    QVCurveSetListSerializer& list = scene().getCurveSetLists();
    // An element of another kind the file brought is kept after the sets.
    list.setElements({QVCurveSetListSerializer::Element{"note", {{"text", "kept"}}, "", {}}});
    controller->saveCurveSets(list);
    ASSERT_EQ(list.getElements().size(), 4u);
    EXPECT_EQ(list.getElements()[3].name, "note");
    EXPECT_EQ(list.getSelectedCurveSet(), ids[1]);

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvcurvesets-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "sets.plxn").string();
    std::string why;
    // The sets are written by an application with an interface.
    app.noUI = false;
    const bool written = document->writeToURL(path, kQVProjectTypeIdentifier, &why);
    app.noUI = true;
    ASSERT_TRUE(written) << why;
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(text.find("shortcut=\"k\""), std::string::npos) << text.substr(0, 400);
    QVObjCDocument reread;
    ASSERT_TRUE(reread.readFromURL(path, kQVProjectTypeIdentifier, &why)) << why;
    std::filesystem::remove_all(folder);

    QVYtCurveEditorAppDelegate otherDelegate(reread.getDocument());
    QVYtCurveEditorCtrl other(&otherDelegate);
    QVYtCurveEditorView otherView(ui::Rect(0, 0, 600, 200));
    other.setView(&otherView);
    other.setUp();
    other.loadDocumentCurveSets();
    const auto pathOf = [](const QVChannel* c) {
        return std::to_string(c->getChannelRoot()->getID()) + QVChannelRef(c, c->getChannelRoot()).toString();
    };
    for (std::size_t i = 0; i < std::size(made); ++i) {
        SCOPED_TRACE(made[i].name);
        std::shared_ptr<QVCurveSet> set = other.getCurveSetById(ids[i]);
        ASSERT_NE(set, nullptr);
        EXPECT_FALSE(set->isAutomatic());
        EXPECT_EQ(set->name(), KWString(made[i].name));
        EXPECT_EQ(set->shortcut(), made[i].letter);
        ASSERT_EQ(set->channels().size(), made[i].channels.size());
        for (std::size_t c = 0; c < made[i].channels.size(); ++c)
            EXPECT_EQ(pathOf(set->channels()[c]), pathOf(made[i].channels[c]));
    }
    ASSERT_NE(other.selectedCurveSet(), nullptr);
    EXPECT_EQ(other.selectedCurveSet()->curveSetId(), ids[1]);
    EXPECT_TRUE(other.handleKey("k", 0));
    EXPECT_EQ(other.selectedCurveSet()->curveSetId(), ids[0]) << "the letter read back chooses its set";
    // Read once per scene: the sets the user changed afterwards stay.
    other.removeCurveSet(other.getCurveSetById(ids[2]));
    other.loadDocumentCurveSets();
    EXPECT_EQ(other.getCurveSetById(ids[2]), nullptr);
}

// What a list may hold that does not make a set as written: an identifier
// of an automatic set or one taken gets the next free one, a letter that is
// not one lower-case letter is none, a curve whose object or path is not
// found (or that is no curve element) is left out; a selection no set has
// leaves the All set selected. The sets held before are replaced.
TEST_F(CurveEditorCtrlTest, CurveSetsReadFromAListKeepWhatIsSoundAndDropTheRest)
{
    using Element = QVCurveSetListSerializer::Element;
    const std::string title = std::to_string(x->getChannelRoot()->getID());
    const std::string xPath = QVChannelRef(x, x->getChannelRoot()).toString();
    const Element good{"curve", {{"object", title}, {"channel", xPath}}, "", {}};
    struct Case {
        std::vector<std::pair<std::string, std::string>> attributes;
        std::vector<Element> curves;
        std::uint32_t id;
        char letter;
        std::size_t channels;
    };
    const Case cases[] = {
        {{{"id", "40"}, {"name", "a"}, {"shortcut", "z"}}, {good}, 40, 'z', 1},
        {{{"id", "3"}, {"name", "b"}, {"shortcut", "Z"}}, {good}, 41, 0, 1},
        {{{"id", "40"}, {"name", "c"}, {"shortcut", "zz"}}, {good}, 42, 0, 1},
        {{{"name", "d"}, {"shortcut", "7"}}, {good}, 43, 0, 1},
        {{{"id", "12x"}, {"name", "e"}},
         {Element{"curve", {{"object", "999999"}, {"channel", xPath}}, "", {}},
          Element{"curve", {{"object", title}, {"channel", "./77/78"}}, "", {}},
          Element{"curve", {{"object", title}, {"channel", "garbage"}}, "", {}},
          Element{"curve", {{"channel", xPath}}, "", {}}, Element{"other", good.attributes, "", {}}, good},
         44, 0, 1},
    };
    auto stale = std::make_shared<QVCurveSetMutable>(controller->nextCurveSetId(), "before");
    controller->addCurveSet(stale);
    QVCurveSetListSerializer list;
    std::vector<Element> elements;
    for (const Case& c : cases)
        elements.push_back(Element{"set", c.attributes, "", c.curves});
    list.setElements(elements);
    list.setSelectedCurveSet(99);
    controller->loadCurveSets(list);
    EXPECT_EQ(controller->getCurveSetById(stale->curveSetId()), nullptr) << "replaced";
    std::size_t custom = 0;
    for (const auto& set : controller->curveSets())
        custom += set->isAutomatic() ? 0 : 1;
    EXPECT_EQ(custom, std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::shared_ptr<QVCurveSet> set = controller->getCurveSetById(c.id);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->shortcut(), c.letter);
        ASSERT_EQ(set->channels().size(), c.channels);
        EXPECT_EQ(set->channels()[0], x);
    }
    ASSERT_NE(controller->selectedCurveSet(), nullptr);
    EXPECT_EQ(controller->selectedCurveSet()->curveSetId(), QVCurveEditorCtrlBase::kAllSetId);
}

// The delegate's scene questions: the scene's own root, the current
// object's root, the roots of the selected objects (a behaviour's too,
// after its node's), the curve sets kept with the project, and one undo
// step for a channel; without a document every answer is none.
TEST_F(CurveEditorCtrlTest, TheDelegateAnswersTheScenesSelectionQuestions)
{
    EXPECT_EQ(delegate->sceneChannelRoot(), scene().getRootChannel());
    EXPECT_EQ(delegate->getCurveSetListSerializer(), &scene().getCurveSetLists());
    KWUUID shapeBehavior;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVShapeBehavior_Factory")
            shapeBehavior = row.classID;
    QVBehavior* behavior = app.createBehavior(shapeBehavior, KWString("Drive"), 0);
    ASSERT_NE(behavior, nullptr);
    title->addBehavior(behavior, nullptr);

    scene().clearSelection();
    scene().setCurrentObject(nullptr);
    EXPECT_FALSE(delegate->objectsSelectedInScene());
    EXPECT_TRUE(delegate->selectedObjectsRootChannels().empty());
    EXPECT_EQ(delegate->selectedObjectRoot(), nullptr);

    behavior->select();
    using Roots = std::vector<QVChannelObjectRootBase*>;
    EXPECT_TRUE(delegate->objectsSelectedInScene());
    EXPECT_EQ(delegate->selectedObjectsRootChannels(), Roots{behavior->getRootChannel()});
    title->select();
    EXPECT_EQ(delegate->selectedObjectsRootChannels(), (Roots{title->getRootChannel(), behavior->getRootChannel()}));
    EXPECT_TRUE(delegate->isObjectSelected(title->getRootChannel()));
    scene().setCurrentObject(title);
    EXPECT_EQ(delegate->selectedObjectRoot(), title->getRootChannel());

    // A channel's own undo step brings its keys back.
    app.setCurrentDoc(document->getDocument());
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    const std::uint64_t last = x->getKeyframes().back();
    CMTime t;
    double value = 0;
    ASSERT_TRUE(x->getKeyframe(last, t, value));
    delegate->addChannelToUndo(x, KWString("Undo Nudge"));
    x->getCurve()->setKeyframe(t, value + 25);
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1);
    undo.undo();
    EXPECT_NEAR(x->getValueAsDouble(t), value, 1e-9);
    delegate->addChannelToUndo(nullptr, KWString("Undo Nothing"));
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps);

    QVYtCurveEditorAppDelegate none;
    EXPECT_EQ(none.sceneChannelRoot(), nullptr);
    EXPECT_EQ(none.selectedObjectRoot(), nullptr);
    EXPECT_FALSE(none.objectsSelectedInScene());
    EXPECT_EQ(none.getCurveSetListSerializer(), nullptr);
}

// The selected set's rows as the refresh walks them, and the refresh
// itself: a channel changed since the last pass has its curve marked to be
// sampled again, one left alone does not; the next drawing spends the marks.
TEST_F(CurveEditorCtrlTest, AChangedChannelsCurveIsMarkedUntilTheNextDrawing)
{
    QVChannel* y = channelAt({"Properties", "Transform", "Position", "Y"});
    ASSERT_NE(y, nullptr);
    show({x, y});
    const QVCurveSet& set = *controller->selectedCurveSet();
    ASSERT_EQ(set.numberOfChannelItems(), 2u);
    EXPECT_EQ(set.channeItemAtIndex(0), x);
    EXPECT_EQ(set.channeItemAtIndex(1), y);
    EXPECT_EQ(set.channeItemAtIndex(2), nullptr);
    EXPECT_TRUE(set.isEnabledItem(x));
    EXPECT_FALSE(set.isEnabledItem(nullptr));
    EXPECT_EQ(set.itemWithChannel(y), y);
    EXPECT_EQ(set.itemWithChannel(title->getRootChannel()), nullptr);
    EXPECT_EQ(set.numberOfRootItems(), 0u);
    EXPECT_EQ(set.rootItemAtIndex(0), nullptr);

    QVNotificationManager* manager = document->getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    manager->processNotifications();
    const std::uint64_t last = x->getKeyframes().back();
    CMTime t;
    double value = 0;
    ASSERT_TRUE(x->getKeyframe(last, t, value));
    delegate->startCaptureModifiedChannels(KWString("Undo Test"));
    delegate->willModifyChannel(*x);
    x->getCurve()->setKeyframe(t, value + 10);
    delegate->didModifyChannel(*x);
    delegate->endCaptureModifiedChannels();
    ASSERT_TRUE(delegate->wasChannelModified(x));
    controller->updateIfModifiedByBehaviors();
    EXPECT_TRUE(view->isOriginalCurveDirty(x));
    EXPECT_FALSE(view->isOriginalCurveDirty(y));
    EXPECT_FALSE(view->isProcessedCurveDirty(x)) << "no behaviour drives it";

    plexa::test::RecordingPainter painter;
    view->draw(painter, view->bounds());
    EXPECT_FALSE(view->isOriginalCurveDirty(x));
    view->setProcessedCurveDirty(y, true);
    EXPECT_TRUE(view->isProcessedCurveDirty(y));
    view->setProcessedCurveDirty(y, false);
    EXPECT_FALSE(view->isProcessedCurveDirty(y));
}

// The animated and modified sets also show an unselected object that a
// selected behaviour sits on; once the object is selected itself its
// channels are not listed twice.
TEST_F(CurveEditorCtrlTest, TheAutomaticSetsAddTheObjectASelectedBehaviourDrives)
{
    KWUUID shapeBehavior;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVShapeBehavior_Factory")
            shapeBehavior = row.classID;
    QVBehavior* behavior = app.createBehavior(shapeBehavior, KWString("Drive"), 0);
    ASSERT_NE(behavior, nullptr);
    title->addBehavior(behavior, nullptr);
    ASSERT_TRUE(x->isAnimated()) << "the sample animates the title's X";
    for (const std::uint32_t id : {QVCurveEditorCtrlBase::kAnimatedSetId, QVCurveEditorCtrlBase::kModifiedSetId}) {
        SCOPED_TRACE(id);
        scene().clearSelection();
        behavior->select();
        ASSERT_FALSE(title->isSelected());
        std::shared_ptr<QVCurveSet> set = controller->getCurveSetById(id);
        ASSERT_NE(set, nullptr);
        ASSERT_TRUE(dynamic_cast<QVYtCurveSetAnimated*>(set.get()) || dynamic_cast<QVYtCurveSetModified*>(set.get()));
        set->update(*delegate);
        EXPECT_TRUE(set->contains(x)) << "the driven object's animated channel";
        title->select();
        set->update(*delegate);
        EXPECT_EQ(std::count(set->channels().begin(), set->channels().end(), x), 1);
        title->deselect();
    }
    EXPECT_EQ(dynamic_cast<QVYtCurveSetAnimated*>(controller->getCurveSetById(QVCurveEditorCtrlBase::kAnimatedSetId)
                                                      ->copy()
                                                      .get()) != nullptr,
              true)
        << "a copy keeps the application's kind";
}

/// Answers the value field from a queue (none: cancelled).
class TypedValues : public rt::ScriptedInteraction, public QVCurveEditorValueController::Entry {
public:
    bool runValueEntry(ui::Point, double& value) override
    {
        shown.push_back(value);
        std::optional<double> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (!answer)
            return false;
        value = *answer;
        return true;
    }
    std::deque<std::optional<double>> answers;
    std::vector<double> shown;
};

TEST_F(CurveEditorCtrlTest, ADoubleClickedKeyTakesTheTypedFrameAndValue)
{
    show({x});
    view->frameAll();
    ASSERT_GE(x->getKeyframes().size(), 1u);
    const std::uint64_t handle = x->getKeyframes().front();
    CMTime t0;
    double v0 = 0;
    ASSERT_TRUE(x->getKeyframe(handle, t0, v0));
    const CMTime fd = scene().getFrameDuration();
    TypedValues typed;
    rt::Interaction::install(&typed);
    // The time field holds frames while the document shows frames.
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    const bool timecode = prefs->getDisplayTimecode();
    prefs->setDisplayTimecode(false);
    struct Uninstall {
        QVPreferenceManager* prefs;
        bool timecode;
        ~Uninstall()
        {
            rt::Interaction::install(nullptr);
            prefs->setDisplayTimecode(timecode);
        }
    } uninstall{prefs, timecode};
    EXPECT_TRUE(delegate->shouldDisplayTimeAsFrames());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::optional<double> frame, value;
        bool changed;
        double expectedFrame; // -1: as it was
        std::optional<double> expectedValue;
    };
    const Case cases[] = {
        {"both cancelled", std::nullopt, std::nullopt, false, -1, std::nullopt},
        {"a time that is not a number", nan, std::nullopt, false, -1, std::nullopt},
        {"the frame alone, rounded", 12.4, std::nullopt, true, 12, std::nullopt},
        {"half a frame rounds up", 12.5, std::nullopt, true, 13, std::nullopt},
        {"the value alone", std::nullopt, 123.5, true, -1, 123.5},
    };
    for (const Case& c : cases) {
        CMTime before;
        double valueBefore = 0;
        ASSERT_TRUE(x->getKeyframe(handle, before, valueBefore));
        typed.answers = {c.frame, c.value};
        typed.shown.clear();
        EXPECT_EQ(view->editKeypointValues(x, handle), c.changed) << c.what;
        ASSERT_EQ(typed.shown.size(), 2u) << c.what;
        EXPECT_NEAR(typed.shown[0], KW_CMTimeDivideToFloat64(delegate->channelToSceneTime(*x, before), fd), 1e-9)
            << "the field shows the key's frame";
        CMTime t;
        double v = 0;
        ASSERT_TRUE(x->getKeyframe(handle, t, v));
        const double frame = KW_CMTimeDivideToFloat64(delegate->channelToSceneTime(*x, t), fd);
        if (c.expectedFrame < 0)
            EXPECT_EQ(CMTimeCompare(t, before), 0) << c.what;
        else
            EXPECT_NEAR(frame, c.expectedFrame, 1e-9) << c.what;
        EXPECT_NEAR(v, c.expectedValue.value_or(valueBefore), 1e-9) << c.what;
    }
    // Through the view: a double click on the key opens the fields.
    CMTime t;
    double v = 0;
    ASSERT_TRUE(x->getKeyframe(handle, t, v));
    const ui::Point at = view->worldToView(CMTimeGetSeconds(delegate->channelToSceneTime(*x, t)), v);
    typed.answers = {std::nullopt, 7.0};
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.locationInWindow = view->convertToWindow(at);
    e.clickCount = 2;
    view->mouseDown(e);
    ASSERT_TRUE(x->getKeyframe(handle, t, v));
    EXPECT_NEAR(v, 7.0, 1e-9);

    // While timecode is shown the field holds seconds (it takes plain
    // numbers): 0.5 s at 30 frames a second is frame 15, and a time between
    // two frames goes to the nearer one.
    prefs->setDisplayTimecode(true);
    EXPECT_FALSE(delegate->shouldDisplayTimeAsFrames());
    const double rate = 1.0 / CMTimeGetSeconds(fd);
    for (const auto& [seconds, frame] : {std::pair{0.5, 0.5 * rate}, std::pair{1.0 + 0.4 / rate, rate}}) {
        ASSERT_TRUE(x->getKeyframe(handle, t, v));
        typed.answers = {seconds, std::nullopt};
        typed.shown.clear();
        EXPECT_TRUE(view->editKeypointValues(x, handle)) << seconds;
        ASSERT_EQ(typed.shown.size(), 2u);
        EXPECT_NEAR(typed.shown[0], CMTimeGetSeconds(delegate->channelToSceneTime(*x, t)), 1e-9)
            << "the field shows the key's time in seconds";
        ASSERT_TRUE(x->getKeyframe(handle, t, v));
        EXPECT_NEAR(KW_CMTimeDivideToFloat64(delegate->channelToSceneTime(*x, t), fd), std::round(frame), 1e-9)
            << seconds;
    }
}

} // namespace qvytcurveeditorctrl_test

namespace qvytcurveeditorctrl_test {

/// The master view of a coordinator: its width sets the seconds per pixel.
class TimeStrip : public ui::View, public QVTimingView {
public:
    explicit TimeStrip(double width) : ui::View(ui::Rect(0, 0, width, 20)) {}
    void setTimingCoordinator(QVTimingCoordinator*) override {}
    void timeDisplayRangeModified() override {}
};

double secondsOf(const CMTime& t) { return CMTimeGetSeconds(t); }

/// The editor sharing a coordinator that shows 2 s from 2 s on 600 points.
class CurveEditorCoordinatorTest : public CurveEditorCtrlTest {
protected:
    void SetUp() override
    {
        CurveEditorCtrlTest::SetUp();
        if (HasFatalFailure())
            return;
        coordinator = std::make_unique<QVTimingCoordinator>(document->getDocument());
        coordinator->addView(&strip);
        coordinator->setDisplayRange(KWTimeRange(CMTimeMake(2, 1), CMTimeMake(2, 1)));
        ASSERT_NEAR(secondsOf(coordinator->getDisplayRange().start), 2, 1e-9);
        controller->setTimingCoordinator(coordinator.get());
        show({x});
        view->setDisplayRange(coordinator->getDisplayRange());
    }
    void TearDown() override
    {
        controller->setTimingCoordinator(nullptr);
        coordinator.reset();
        CurveEditorCtrlTest::TearDown();
    }
    std::uint32_t pending() const
    {
        QVNotificationManager* manager = document->getDocument()->getNotificationManager();
        return manager ? manager->getPendingFlags() : 0;
    }
    TimeStrip strip{600};
    std::unique_ptr<QVTimingCoordinator> coordinator;
};

// Up and down pans the values through the view; sideways scrolls the
// coordinator's time by seconds-per-pixel × −20 × dx (the multiplier is 1
// while the default is unset) and the view takes the coordinator's range;
// deltas within 1e−7 of zero are none.
TEST_F(CurveEditorCoordinatorTest, TheWheelScrollsTheCoordinatorsTimeSidewaysAndPansValuesUpAndDown)
{
    EXPECT_DOUBLE_EQ(QVYtCurveEditorView::scrollWheelMultiplier(), 1.0);
    struct Case {
        double dx, dy;
        bool timeMoves, valuesMove;
    };
    const Case cases[] = {
        {0, 3, false, true},       {1, 0, true, false},     {-2, 5, true, true},
        {5e-8, -5e-8, false, false}, {0.5, 1e-8, true, false},
    };
    for (const Case& c : cases) {
        coordinator->setDisplayRange(KWTimeRange(CMTimeMake(2, 1), CMTimeMake(2, 1)));
        view->setDisplayRange(coordinator->getDisplayRange());
        const double start = secondsOf(coordinator->getDisplayRange().start);
        const double spp = secondsOf(coordinator->getSecondsPerPixel());
        ASSERT_GT(spp, 0);
        const QVCurveViewVolume before = view->viewVolume();
        ui::Event wheel;
        wheel.type = ui::EventType::scrollWheel;
        wheel.deltaX = c.dx;
        wheel.deltaY = c.dy;
        view->scrollWheel(wheel);
        const double expected = c.timeMoves ? start + spp * (-20 * c.dx) : start;
        EXPECT_NEAR(secondsOf(coordinator->getDisplayRange().start), expected, 1e-4) << c.dx << " " << c.dy;
        EXPECT_NEAR(view->viewVolume().x, secondsOf(coordinator->getDisplayRange().start), 1e-4);
        EXPECT_EQ(view->viewVolume().top != before.top, c.valuesMove) << c.dx << " " << c.dy;
    }
}

// The vertical origin always moves; with a coordinator a positive x moves
// its range by the difference (the view keeps the range's start) and an x
// at or below zero leaves the time alone. The volume is kept in the
// document and 0x1800 posted.
TEST_F(CurveEditorCoordinatorTest, TheOriginMovesTheCoordinatorsTimeOnlyForAPositiveX)
{
    struct Case {
        double x, y;
        double start;
    };
    for (const Case& c : {Case{0, 5, 2}, Case{-1, 7, 2}, Case{2.5, 9, 2.5}, Case{1.25, -3, 1.25}}) {
        coordinator->setDisplayRange(KWTimeRange(CMTimeMake(2, 1), CMTimeMake(2, 1)));
        view->setDisplayRange(coordinator->getDisplayRange());
        if (QVNotificationManager* manager = document->getDocument()->getNotificationManager())
            manager->processNotifications();
        view->setOrigin(c.x, c.y);
        EXPECT_NEAR(secondsOf(coordinator->getDisplayRange().start), c.start, 1e-4) << c.x;
        EXPECT_NEAR(view->viewVolume().x, c.start, 1e-4) << c.x;
        EXPECT_DOUBLE_EQ(view->viewVolume().top, c.y);
        EXPECT_EQ(pending() & 0x1800u, 0x1800u) << c.x;
        ASSERT_TRUE(controller->savedViewVolume());
        EXPECT_DOUBLE_EQ((*controller->savedViewVolume())[1], c.y - view->viewVolume().height);
    }
}

// A pinch lowers the coordinator's zoom factor by half its magnification.
TEST_F(CurveEditorCoordinatorTest, APinchLowersTheZoomFactorByHalfTheMagnification)
{
    auto scroller = std::make_shared<WGZoomScroller>(ui::Rect(0, 0, 200, 15));
    coordinator->setHorizontalZoomScroller(scroller);
    coordinator->setZoomFactor(0.5);
    const double before = coordinator->getZoomFactor();
    ui::Event pinch;
    pinch.magnification = 0.2;
    controller->magnifyGestureWithEvent(pinch, pinch.magnification);
    const double pinched = coordinator->getZoomFactor();
    EXPECT_LT(pinched, before);
    // The same as setting the factor less 0.1 from where it stood.
    coordinator->setZoomFactor(0.5);
    ASSERT_DOUBLE_EQ(coordinator->getZoomFactor(), before);
    coordinator->setZoomFactor(before - 0.1);
    EXPECT_DOUBLE_EQ(pinched, coordinator->getZoomFactor());
    coordinator->setHorizontalZoomScroller(nullptr);
}

// The snapshot switch is the document's (saved with the project); on, the
// shown set keeps a copy of its curves that later edits leave alone; off
// lets it go.
TEST_F(CurveEditorCtrlTest, TheSnapshotSwitchIsTheDocumentsAndKeepsTheCurvesAsTheyWere)
{
    show({x});
    QVCurveEditorState* state = document->getDocument()->getCurveEditorState();
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(controller->snapshotChannelsShown());
    controller->snapshotChannels();
    EXPECT_TRUE(state->getSnapshotChannels());
    EXPECT_TRUE(controller->snapshotChannelsShown());
    const QVChannel* copy = controller->selectedCurveSet()->snapshotOf(x);
    ASSERT_NE(copy, nullptr);
    const std::uint64_t last = x->getKeyframes().back();
    CMTime t;
    double value = 0;
    ASSERT_TRUE(x->getKeyframe(last, t, value));
    x->getCurve()->setKeyframe(t, value + 100);
    EXPECT_NEAR(copy->getCurveValueForNode(t, nullptr), value, 1e-9);

    // The switch travels with the project.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvcurvesnapshot-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "snapshot.plxn").string();
    std::string why;
    ASSERT_TRUE(document->writeToURL(path, kQVProjectTypeIdentifier, &why)) << why;
    QVObjCDocument reread;
    ASSERT_TRUE(reread.readFromURL(path, kQVProjectTypeIdentifier, &why)) << why;
    std::filesystem::remove_all(folder);
    ASSERT_NE(reread.getDocument()->getCurveEditorState(), nullptr);
    EXPECT_TRUE(reread.getDocument()->getCurveEditorState()->getSnapshotChannels());

    controller->snapshotChannels();
    EXPECT_FALSE(state->getSnapshotChannels());
    EXPECT_EQ(controller->selectedCurveSet()->snapshotOf(x), nullptr);
}

// Paste is offered where the board's list fits: the board's keyframe
// entries name the editor's channels they came from; a keyframe menu
// needs shown channels; the default menu refuses a locked channel, the
// Edit menu's Paste leaves that to the drop.
TEST_F(CurveEditorCtrlTest, PasteIsOfferedForTheChannelsTheBoardFits)
{
    rt::Pasteboard& board = rt::Pasteboard::general();
    board.clearContents();
    ui::MenuItem paste("Paste", "paste:");
    ui::MenuItem menuPaste("Paste", "menuPaste:");
    ui::MenuItem other("Other", "frameAll:");
    show({x});
    EXPECT_TRUE(controller->channelsOnPasteboard(board).empty()) << "nothing on the board";
    EXPECT_FALSE(controller->validateMenuItem(&paste, board));

    view->selection().add(x, x->getKeyframes().front());
    controller->copy(board);
    EXPECT_EQ(controller->channelsOnPasteboard(board), std::vector<QVChannel*>{x});
    EXPECT_TRUE(controller->validateMenuItem(&paste, board));
    EXPECT_TRUE(controller->validateKeyframeMenuItem(&menuPaste, board));
    EXPECT_TRUE(controller->validateDefaultMenuItem(&menuPaste, board));
    EXPECT_TRUE(controller->validateMenuItem(&other, board));

    x->lock(true);
    EXPECT_FALSE(controller->validateDefaultMenuItem(&menuPaste, board)) << "locked";
    x->lock(false);

    // A whole-channel entry names no channel of the editor.
    view->selection().clear();
    controller->copy(board);
    EXPECT_TRUE(controller->channelsOnPasteboard(board).empty());

    show({});
    EXPECT_FALSE(controller->validateKeyframeMenuItem(&menuPaste, board)) << "no shown channel";
}

// A pasted keyframe entry reaches its channel (its key where the playhead
// stands): through the selected channels, and through the same parameter
// of a given object; without a selected object in the scene nothing
// happens. The board keeps the whole copy afterwards.
TEST_F(CurveEditorCtrlTest, APastedKeyReachesItsChannelAndTheBoardKeepsTheCopy)
{
    rt::Pasteboard& board = rt::Pasteboard::general();
    show({x});
    const std::uint64_t last = x->getKeyframes().back();
    CMTime t;
    double value = 0;
    ASSERT_TRUE(x->getKeyframe(last, t, value));
    view->selection().add(x, last);
    controller->copy(board);
    view->selection().clear();
    scene().setCurrentTime(delegate->channelToSceneTime(*x, t));
    auto* root = dynamic_cast<QVChannelObjectRoot*>(title->getRootChannel());
    ASSERT_NE(root, nullptr);
    struct Case {
        const char* name;
        bool selectInScene;
        std::vector<QVChannelObjectRoot*> roots;
        bool restored;
    };
    const Case cases[] = {
        {"nothing selected in the scene", false, {}, false},
        {"to the shown channels", true, {}, true},
        {"to the same parameter of the object", true, {root}, true},
    };
    for (const Case& c : cases) {
        x->getCurve()->setKeyframe(t, value + 50);
        if (c.selectInScene)
            scene().selectObject(title, false, false);
        else
            scene().deselectObject(title);
        plexa::test::RecordingPainter spend;
        view->draw(spend, view->bounds());
        controller->paste(board, c.roots);
        EXPECT_NEAR(x->getValueAsDouble(t), c.restored ? value : value + 50, 1e-9) << c.name;
        EXPECT_EQ(view->isOriginalCurveDirty(x), c.restored) << c.name << ": the shown curve is drawn again";
        EXPECT_EQ(view->updateScale(), c.restored && controller->autoZoom()) << c.name;
        std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
        ASSERT_TRUE(list) << c.name;
        EXPECT_EQ(list->size(), 1u) << c.name;
    }
}

// A shape's points are channels of their own in the curve editor (each
// coordinate of each point): keys picked on one point's X of a shape are
// copied as a keyframe entry and pasted onto the same point's X of another
// shape, through the shown channels and through the same parameter of the
// object, whatever either shape's time offset.
TEST_F(CurveEditorCtrlTest, KeysOfAShapesPointPasteOntoTheSamePointOfAnotherShape)
{
    KWUUID classID;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVRotoshape_Factory")
            classID = row.classID;
    auto makeShape = [&](const char* name, double offsetSeconds) {
        auto* shape = dynamic_cast<QVRotoshape*>(app.createSceneNode(classID, KWString(name), 0));
        if (!shape)
            return shape;
        scene().addRootNode(shape);
        shape->addVertices(kCMTimeZero, {{0, 0}, {100, 0}, {100, 100}});
        shape->getRootChannel()->setTimeOffset(CMTimeMakeWithSeconds(offsetSeconds, 600));
        return shape;
    };
    QVRotoshape* from = makeShape("From", 1.0);
    QVRotoshape* to = makeShape("To", 0.0);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    auto pointX = [](QVRotoshape* shape) {
        QVVertex2D v = shape->getOutlineChannel().getVertex(1);
        return v.isNull() ? nullptr : dynamic_cast<QVChannel*>(v.x->getValueChannel());
    };
    QVChannel* fromX = pointX(from);
    QVChannel* toX = pointX(to);
    ASSERT_NE(fromX, nullptr);
    ASSERT_NE(toX, nullptr);
    const CMTime fd = scene().getFrameDuration();
    const std::uint64_t k1 = fromX->getCurve()->setKeyframe(CMTimeMultiply(fd, 10), 120);
    const std::uint64_t k2 = fromX->getCurve()->setKeyframe(CMTimeMultiply(fd, 20), 150);
    rt::Pasteboard& board = rt::Pasteboard::general();
    show({fromX});
    view->selection().add(fromX, k1);
    view->selection().add(fromX, k2);
    controller->copy(board);
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->at(0)->getFlags(), 0x9u);
    EXPECT_EQ(list->at(0)->getChannelRef().getChannel(to->getRootChannel()), toX)
        << "the path finds the same point of the other shape";
    view->selection().clear();
    scene().selectObject(to, false, false);
    auto* toRoot = dynamic_cast<QVChannelObjectRoot*>(to->getRootChannel());
    ASSERT_NE(toRoot, nullptr);
    struct Case {
        const char* name;
        std::vector<QVChannelObjectRoot*> roots;
    };
    const Case cases[] = {{"to the shown channel", {}}, {"to the same parameter of the object", {toRoot}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toX->getCurve()->deleteAllKeyframes();
        show({toX});
        scene().setCurrentTime(delegate->channelToSceneTime(*toX, CMTimeMultiply(fd, 40)));
        controller->paste(board, c.roots);
        ASSERT_EQ(toX->getNumberOfKeyframes(), 2u);
        std::vector<std::pair<CMTime, double>> keys;
        for (std::uint64_t h : toX->getKeyframes()) {
            CMTime t;
            double v = 0;
            ASSERT_TRUE(toX->getKeyframe(h, t, v));
            keys.emplace_back(t, v);
        }
        EXPECT_NEAR(keys[0].second, 120, 1e-9);
        EXPECT_NEAR(keys[1].second, 150, 1e-9);
        EXPECT_EQ(CMTimeCompare(CMTimeSubtract(keys[1].first, keys[0].first), CMTimeMultiply(fd, 10)), 0)
            << "the keys keep their spacing";
        double x = 0, y = 0;
        to->getOutlineChannel().getVertexValue(1, keys[1].first, x, y);
        EXPECT_NEAR(x, 150, 1e-9) << "the shape's point follows its channel";
        EXPECT_NEAR(fromX->getValueAsDouble(CMTimeMultiply(fd, 20)), 150, 1e-9) << "the source is left alone";
    }
}

// The toolbar: clearing a custom set is one undo step that brings its
// channels back, automatic sets are not cleared; removing a set selects
// All; snapping and auto zoom toggle the document's switches.
TEST_F(CurveEditorCtrlTest, TheToolbarClearsCustomSetsWithUndoAndKeepsItsSwitchesInTheDocument)
{
    show({x});
    const std::shared_ptr<QVCurveSet> mine = controller->selectedCurveSet();
    // The undo records find the editor as the shown module's.
    static QVCurveEditor* shown = nullptr;
    shown = controller.get();
    QVSetCurveEditorLookup([]() -> QVCurveEditor* { return shown; });
    app.setCurrentDoc(document->getDocument());
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    controller->clearCustomCurveSet();
    undo.closeEventGroup();
    EXPECT_TRUE(mine->channels().empty());
    EXPECT_EQ(undo.undoCount(), steps + 1);
    EXPECT_EQ(undo.undoActionName(), "Clear Curve Set");
    undo.undo();
    EXPECT_EQ(controller->getCurveSetById(mine->curveSetId())->channels(), std::vector<QVChannel*>{x});
    QVSetCurveEditorLookup(nullptr);
    app.setCurrentDoc(nullptr);

    controller->setSelectedCurveSet(controller->getCurveSetById(QVCurveEditorCtrlBase::kAnimatedSetId));
    const std::vector<QVChannel*> animated = controller->selectedCurveSet()->channels();
    controller->clearCustomCurveSet();
    EXPECT_EQ(controller->selectedCurveSet()->channels(), animated) << "automatic sets are not cleared";

    controller->setSelectedCurveSet(controller->getCurveSetById(mine->curveSetId()));
    controller->removeCurveSet(controller->selectedCurveSet());
    EXPECT_EQ(controller->selectedCurveSet()->curveSetId(), QVCurveEditorCtrlBase::kAllSetId);

    QVCurveEditorState* state = document->getDocument()->getCurveEditorState();
    ASSERT_NE(state, nullptr);
    for (int i = 0; i < 2; ++i) {
        const bool snapping = state->getSnapping();
        const bool zoom = state->getAutoZoom();
        controller->setSnapToTime();
        controller->setAutoZoom();
        EXPECT_EQ(state->getSnapping(), !snapping);
        EXPECT_EQ(controller->snapping(), !snapping);
        EXPECT_EQ(state->getAutoZoom(), !zoom);
        EXPECT_EQ(controller->autoZoom(), !zoom);
    }
}

// The delegate's view of the notification pass: the channels modified
// since the last pass, and none once it has been delivered.
TEST_F(CurveEditorCtrlTest, TheDelegateAnswersTheChannelsModifiedSinceTheLastPass)
{
    if (QVNotificationManager* manager = document->getDocument()->getNotificationManager())
        manager->processNotifications();
    delegate->startCaptureModifiedChannels(KWString("Undo Test"));
    delegate->willModifyChannel(*x);
    x->setValue(kCMTimeZero, x->getValueAsDouble(kCMTimeZero) + 1, true);
    delegate->didModifyChannel(*x);
    delegate->endCaptureModifiedChannels();
    const std::vector<QVChannelRef> modified = delegate->modifiedChannels();
    EXPECT_NE(std::find(modified.begin(), modified.end(), QVChannelRef(x, nullptr)), modified.end())
        << modified.size();
    if (QVNotificationManager* manager = document->getDocument()->getNotificationManager())
        manager->processNotifications();
    EXPECT_TRUE(delegate->modifiedChannels().empty()) << "the pass took them";
    delegate->suppressEventCoalescing();
    delegate->unsuppressEventCoalescing();
}

// The sets' letters: each automatic set's letter chooses it, Shift adds its
// channels to the shown ones (the upper-case letter counts as its
// lower-case one), a custom set's letter works as well; letters with
// Command, Control or Option, and letters of no set, are left to the
// window.
TEST_F(CurveEditorCtrlTest, ASetsLetterChoosesItAndShiftAddsItsChannels)
{
    scene().selectObject(title, false, false);
    QVChannel* y = channelAt({"Properties", "Transform", "Position", "Y"});
    QVChannel* scale = channelAt({"Properties", "Transform", "Scale", "X"});
    ASSERT_NE(y, nullptr);
    ASSERT_NE(scale, nullptr);
    const auto shown = [&](QVChannel* c) {
        return std::find(view->channels().begin(), view->channels().end(), c) != view->channels().end();
    };
    struct Case {
        const char* key;
        std::uint32_t modifiers;
        bool taken;
        std::uint32_t selected;
    };
    const Case cases[] = {
        {"p", 0, true, QVCurveEditorCtrlBase::kPositionSetId},
        {"a", 0, true, QVCurveEditorCtrlBase::kAnimatedSetId},
        {"m", 0, true, QVCurveEditorCtrlBase::kModifiedSetId},
        {"s", 0, true, QVCurveEditorCtrlBase::kScaleSetId},
        {"r", 0, true, QVCurveEditorCtrlBase::kRotationSetId},
        {"o", 0, true, QVCurveEditorCtrlBase::kOpacitySetId},
        {"h", 0, true, QVCurveEditorCtrlBase::kShearSetId},
        {"v", 0, true, QVCurveEditorCtrlBase::kPivotSetId},
        {"P", ui::kShiftKeyMask, true, QVCurveEditorCtrlBase::kPivotSetId},
        {"q", 0, false, QVCurveEditorCtrlBase::kPivotSetId},
        {"p", ui::kCommandKeyMask, false, QVCurveEditorCtrlBase::kPivotSetId},
        {"p", ui::kOptionKeyMask, false, QVCurveEditorCtrlBase::kPivotSetId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.modifiers));
        EXPECT_EQ(controller->handleKey(c.key, c.modifiers), c.taken);
        ASSERT_TRUE(controller->selectedCurveSet());
        EXPECT_EQ(controller->selectedCurveSet()->curveSetId(), c.selected);
    }
    // "P" with Shift added the position channels to the pivot's.
    EXPECT_TRUE(shown(x) && shown(y));
    EXPECT_FALSE(shown(scale));

    ASSERT_TRUE(controller->handleKey("p", 0));
    EXPECT_TRUE(shown(x) && shown(y));
    EXPECT_FALSE(shown(scale)) << "the position set holds only position channels";
    ASSERT_TRUE(controller->handleKey("S", ui::kShiftKeyMask));
    EXPECT_EQ(controller->selectedCurveSet()->curveSetId(), QVCurveEditorCtrlBase::kPositionSetId);
    EXPECT_TRUE(shown(x) && shown(scale)) << "Shift adds the scale channels";

    show({y});
    const std::shared_ptr<QVCurveSet> mine = controller->selectedCurveSet();
    mine->setShortcut('k');
    ASSERT_TRUE(controller->handleKey("p", 0));
    ASSERT_TRUE(controller->handleKey("k", 0));
    EXPECT_EQ(controller->selectedCurveSet(), mine);
    mine->setShortcut('p');
    ASSERT_TRUE(controller->handleKey("p", 0));
    EXPECT_EQ(controller->selectedCurveSet()->curveSetId(), QVCurveEditorCtrlBase::kPositionSetId)
        << "an automatic set's letter comes first";
    EXPECT_GT(mine->curveSetId(), static_cast<std::uint32_t>(QVCurveEditorCtrlBase::kPivotSetId))
        << "custom sets never take an automatic set's identifier";
}

// "+", "-" and digits go to the current-frame field while nothing is
// selected, and stay with the view (the module behind) otherwise.
TEST_F(CurveEditorCtrlTest, SignsAndDigitsGoToTheFrameFieldOnlyWithNothingSelected)
{
    show({x});
    std::string typed;
    controller->setFrameFieldTarget([&](const std::string& s) { typed += s; });
    for (const char* key : {"+", "-", "7"})
        EXPECT_TRUE(controller->handleKey(key, 0)) << key;
    EXPECT_EQ(typed, "+-7");
    view->selection().add(x, x->getKeyframes().front());
    for (const char* key : {"+", "-", "7"})
        EXPECT_FALSE(controller->handleKey(key, 0)) << key;
    EXPECT_EQ(typed, "+-7");
}

// The time range the curves show is kept in the document's state and saved
// with the project ("displayRangeStart", "displayRangeDuration"); a project
// saved without one (as older ones are) reads back without one, and a range
// without a positive duration is not kept.
TEST_F(CurveEditorCtrlTest, TheShownTimeRangeIsSavedWithTheProjectAndOlderProjectsHaveNone)
{
    QVCurveEditorState* state = document->getDocument()->getCurveEditorState();
    ASSERT_NE(state, nullptr);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvcurverange-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto roundTrip = [&](const char* name, std::string& text) {
        const std::string path = (folder / name).string();
        std::string why;
        EXPECT_TRUE(document->writeToURL(path, kQVProjectTypeIdentifier, &why)) << why;
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        auto reread = std::make_unique<QVObjCDocument>();
        EXPECT_TRUE(reread->readFromURL(path, kQVProjectTypeIdentifier, &why)) << why;
        return reread;
    };

    *state = QVCurveEditorState();
    std::string text;
    std::unique_ptr<QVObjCDocument> older = roundTrip("older.plxn", text);
    EXPECT_EQ(text.find("displayRangeStart"), std::string::npos);
    ASSERT_NE(older->getDocument()->getCurveEditorState(), nullptr);
    EXPECT_FALSE(older->getDocument()->getCurveEditorState()->getDisplayRange());

    view->setDisplayRange(KWTimeRange(CMTimeMake(3, 2), CMTimeMake(5, 1)));
    ASSERT_TRUE(state->getDisplayRange());
    state->setDisplayRange(KWTimeRange(CMTimeMake(1, 1), kCMTimeZero));
    state->setDisplayRange(KWTimeRange(CMTimeMake(1, 1), CMTimeMake(-1, 1)));
    EXPECT_EQ(CMTimeCompare(state->getDisplayRange()->start, CMTimeMake(3, 2)), 0) << "empty ranges are not kept";
    std::unique_ptr<QVObjCDocument> newer = roundTrip("newer.plxn", text);
    EXPECT_NE(text.find("displayRangeStart"), std::string::npos);
    const QVCurveEditorState* again = newer->getDocument()->getCurveEditorState();
    ASSERT_TRUE(again && again->getDisplayRange());
    EXPECT_EQ(CMTimeCompare(again->getDisplayRange()->start, CMTimeMake(3, 2)), 0);
    EXPECT_EQ(CMTimeCompare(again->getDisplayRange()->duration, CMTimeMake(5, 1)), 0);
    EXPECT_EQ(again->getAutoZoom(), state->getAutoZoom());
    std::filesystem::remove_all(folder);
}

// The context menus: a right click on a key selects it and offers the
// keyframe menu, elsewhere the default menu; Paste is the controller's
// (off with nothing on the board), Delete Keyframes removes the picked keys
// in one undo step.
TEST_F(CurveEditorCtrlTest, TheContextMenusOfAKeyAndOfEmptySpace)
{
    show({x});
    view->frameAll();
    rt::Pasteboard::general().clearContents();
    const std::size_t keys = x->getNumberOfKeyframes();
    ASSERT_GE(keys, 2u);
    CMTime t;
    double value = 0;
    ASSERT_TRUE(x->getKeyframe(x->getKeyframes().front(), t, value));
    const ui::Point key = view->worldToView(CMTimeGetSeconds(delegate->channelToSceneTime(*x, t)), value);

    std::shared_ptr<ui::Menu> menu = view->contextMenuAt(key);
    ASSERT_TRUE(menu);
    ASSERT_NE(menu->itemWithCommand("deleteKeypoints:"), nullptr);
    EXPECT_TRUE(view->selection().contains(x, x->getKeyframes().front())) << "the key is selected first";
    EXPECT_TRUE(menu->itemWithCommand("deleteKeypoints:")->isEnabled());
    EXPECT_FALSE(menu->itemWithCommand("menuPaste:")->isEnabled()) << "nothing on the board";

    std::shared_ptr<ui::Menu> empty = view->contextMenuAt({key.x, key.y + 60});
    EXPECT_EQ(empty->itemWithCommand("deleteKeypoints:"), nullptr);
    ASSERT_NE(empty->itemWithCommand("frameAll:"), nullptr);
    EXPECT_FALSE(empty->itemWithCommand("menuPaste:")->isEnabled());
    view->selectNone();
    controller->performContextMenuCommand(*empty->itemWithCommand("selectAll:"));
    EXPECT_EQ(view->selection().size(), keys);

    view->selectNone();
    menu = view->contextMenuAt(key);
    app.setCurrentDoc(document->getDocument());
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    controller->performContextMenuCommand(*menu->itemWithCommand("deleteKeypoints:"));
    undo.closeEventGroup();
    EXPECT_EQ(x->getNumberOfKeyframes(), keys - 1);
    EXPECT_TRUE(view->selection().empty());
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    EXPECT_EQ(undo.undoActionName(), "Delete Keyframes");
    undo.undo();
    EXPECT_EQ(x->getNumberOfKeyframes(), keys);
    app.setCurrentDoc(nullptr);
}

// Wheel events queued behind the one handled are merged into one sideways
// step (their vertical parts dropped) and taken off the queue; events of
// another kind stop the merge; a first event without a sideways part
// scrolls no time.
TEST_F(CurveEditorCoordinatorTest, QueuedWheelEventsAreMergedIntoOneSidewaysStep)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(0, 0, 800, 300)};
    auto hosted = std::make_shared<QVYtCurveEditorView>(ui::Rect(0, 0, 600, 200));
    window.contentView()->addSubview(hosted);
    controller->setView(hosted.get());
    controller->updateUI();
    const auto wheel = [](double dx, double dy) {
        ui::Event e;
        e.type = ui::EventType::scrollWheel;
        e.deltaX = dx;
        e.deltaY = dy;
        return e;
    };
    struct Case {
        double firstX;
        std::vector<double> queuedX;
        bool stopAfterTwo;
        double expectedX;
        std::size_t left;
    };
    const Case cases[] = {
        {1, {}, false, 1, 0},
        {1, {2, -0.5}, false, 2.5, 0},
        {1, {2, 3, 4}, true, 3, 3},
        {0, {2, 3}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedX);
        coordinator->setDisplayRange(KWTimeRange(CMTimeMake(2, 1), CMTimeMake(2, 1)));
        hosted->setDisplayRange(coordinator->getDisplayRange());
        const double start = secondsOf(coordinator->getDisplayRange().start);
        const double spp = secondsOf(coordinator->getSecondsPerPixel());
        for (std::size_t i = 0; i < c.queuedX.size(); ++i) {
            if (c.stopAfterTwo && i == 1) {
                ui::Event key;
                key.type = ui::EventType::keyDown;
                backend.queueEvent(window, key);
            }
            backend.queueEvent(window, wheel(c.queuedX[i], 7));
        }
        const double top = hosted->viewVolume().top;
        hosted->scrollWheel(wheel(c.firstX, 0));
        EXPECT_NEAR(secondsOf(coordinator->getDisplayRange().start), start + spp * (-20 * c.expectedX), 1e-4);
        EXPECT_DOUBLE_EQ(hosted->viewVolume().top, top) << "queued vertical parts are dropped";
        EXPECT_EQ(backend.queuedEventCount(window), c.left);
        while (backend.queuedEventCount(window) > 0) {
            std::vector<ui::Event> rest = backend.takeQueuedScrollWheelEvents(window);
            if (rest.empty())
                break;
        }
        backend.deliverQueuedEvents(window);
    }
    controller->setView(view.get());
    hosted->removeFromSuperview();
}

// The toolbar's four segments, the clear segment enabled only on a custom
// set, and the wheel kept from a direction the view may not pan in.
TEST_F(CurveEditorCtrlTest, TheToolbarSegmentsAndThePanDirections)
{
    show({x});
    EXPECT_TRUE(controller->clearListButtonEnabled());
    const bool snapping = controller->snapToTime();
    const bool snapshot = controller->snapshotChannelsShown();
    controller->curveControl(3);
    EXPECT_NE(controller->snapToTime(), snapping);
    controller->curveControl(2);
    EXPECT_NE(controller->snapshotChannelsShown(), snapshot);
    controller->curveControl(2);
    view->setViewVolume(QVCurveViewVolume{50, 1, 1, 1});
    controller->curveControl(1);
    EXPECT_NE(view->viewVolume(), (QVCurveViewVolume{50, 1, 1, 1})) << "framed";
    controller->curveControl(7);
    controller->curveControl(0);
    EXPECT_TRUE(controller->selectedCurveSet()->channels().empty()) << "cleared";
    controller->setSelectedCurveSet(controller->getCurveSetById(QVCurveEditorCtrlBase::kAllSetId));
    EXPECT_FALSE(controller->clearListButtonEnabled());

    ui::Event wheel;
    wheel.type = ui::EventType::scrollWheel;
    wheel.deltaX = 3;
    wheel.deltaY = 3;
    view->setCanPanVertically(false);
    QVCurveViewVolume before = view->viewVolume();
    view->scrollWheel(wheel);
    EXPECT_DOUBLE_EQ(view->viewVolume().top, before.top);
    EXPECT_NE(view->viewVolume().x, before.x);
    view->setCanPanVertically(true);
    view->setCanPanHorizontally(false);
    before = view->viewVolume();
    view->scrollWheel(wheel);
    EXPECT_DOUBLE_EQ(view->viewVolume().x, before.x);
    EXPECT_NE(view->viewVolume().top, before.top);
}

// A display range given to the editor goes to the coordinator, the curves
// take the coordinator's range, and the document keeps what they show.
TEST_F(CurveEditorCoordinatorTest, AGivenDisplayRangeGoesThroughTheCoordinatorAndIsKept)
{
    controller->setKWDisplayRange(KWTimeRange(CMTimeMake(3, 1), CMTimeMake(4, 1)));
    EXPECT_NEAR(secondsOf(coordinator->getDisplayRange().start), 3, 1e-4);
    EXPECT_NEAR(view->viewVolume().x, secondsOf(coordinator->getDisplayRange().start), 1e-9);
    EXPECT_NEAR(view->viewVolume().width, secondsOf(coordinator->getDisplayRange().duration), 1e-9);
    const QVCurveEditorState* state = controller->curveEditorState();
    ASSERT_TRUE(state && state->getDisplayRange());
    EXPECT_NEAR(secondsOf(state->getDisplayRange()->start), 3, 1e-4);
    EXPECT_EQ(view->channels(), std::vector<QVChannel*>{x}) << "the selected set shown again";
}

// Resizing the curves makes them draw again from scratch: the window shows
// none of it before its next flush, which draws the curves once.
TEST_F(CurveEditorCtrlTest, ARedrawnCurveViewHoldsTheWindowsUpdatesUntilItsFlush)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(0, 0, 800, 300)};
    auto hosted = std::make_shared<QVYtCurveEditorView>(ui::Rect(0, 0, 600, 200));
    window.contentView()->addSubview(hosted);
    controller->setView(hosted.get());
    show({x});
    window.displayIfNeeded();
    const int before = ui::offscreen::peerState(window).displays;
    EXPECT_FALSE(window.updatesHeld());

    hosted->setFrame(ui::Rect(0, 0, 500, 180));
    EXPECT_TRUE(window.updatesHeld()) << "a new size renews the drawing state";
    hosted->display();
    EXPECT_EQ(ui::offscreen::peerState(window).displays, before) << "nothing drawn before the flush";
    EXPECT_FALSE(window.needsDisplayRect().isEmpty());

    window.displayIfNeeded();
    EXPECT_FALSE(window.updatesHeld());
    EXPECT_EQ(ui::offscreen::peerState(window).displays, before + 1);
    controller->setView(view.get());
}

// The delegate's answers about the document: the first-frame preference
// truncated, the scene's start timecode, playing flag and current time, the
// document's version; the editor always runs in this application.
TEST_F(CurveEditorCtrlTest, TheDelegateAnswersTheDocumentsTimeQuestions)
{
    QVPreferenceManager& prefs = *QVPreferenceManager::Instance();
    const double savedFirst = prefs.getFirstFrameNumber();
    struct Case {
        double preference;
        unsigned answer;
    };
    for (const Case& c : {Case{1, 1}, Case{1.9, 1}, Case{0, 0}, Case{24.5, 24}}) {
        prefs.setFirstFrameNumber(c.preference);
        EXPECT_EQ(delegate->firstFrameNumber(), c.answer) << c.preference;
    }
    prefs.setFirstFrameNumber(savedFirst);
    scene().getSettings().startTimecode = 3600;
    EXPECT_EQ(delegate->startTimecode(), 3600u);
    EXPECT_EQ(delegate->version(), static_cast<double>(document->getDocument()->getMajorVersion()));
    EXPECT_TRUE(delegate->isPlexa());
    EXPECT_FALSE(delegate->isPlaying());
    scene().setFlag(0x80);
    EXPECT_TRUE(delegate->isPlaying());
    scene().resetFlag(0x80);
    scene().setCurrentTime(CMTimeMake(7, 30));
    EXPECT_EQ(CMTimeCompare(delegate->currentTime(), CMTimeMake(7, 30)), 0);
    delegate->abort(); // no renders pending: nothing to stop, nothing breaks
    QVYtCurveEditorAppDelegate none(nullptr);
    EXPECT_EQ(none.startTimecode(), 0u);
    EXPECT_EQ(none.version(), 0.0);
    EXPECT_FALSE(none.isPlaying());
}

} // namespace qvytcurveeditorctrl_test
