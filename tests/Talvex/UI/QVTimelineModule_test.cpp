// The timeline module in a project window installed offscreen: the limits of
// its splits, the range it scrolls over, what it shows, and the
// notifications it holds back while hidden.

#include "ProjectWindowFixture.h"
#include "../CompositorObject/ElementTestSupport.h"
#include "support/TimelinePreferences.h"

#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVTimelineContainerView.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVTimingControlModule.h>
#include <Talvex/UI/QVTimingMarkerColors.h>
#include <Talvex/UI/QVTimingMarkers.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/state/QVTimelineState.h>
#include <ui/Event.h>
#include <Talvex/UI/QVTimingVerticalSplitView.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineLayerList.h>
#include <Talvex/UI/QVTimelineViewMulti.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/QVLayerAudioIterator.h>
#include <runtime/UndoManager.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/UI/QVCurrentFrameField.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/QVYtTimingMoveController.h>
#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/Window.h>
#include <ui-offscreen/Offscreen.h>
#include <widgetry/WGCommandsController.h>
#include <widgetry/WGSegmentedControl.h>

#include <widgetry/WGScroller.h>
#include <widgetry/WGSplitView.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using projectwindowfixture::ProjectWindowFixture;

// Puts a project window's timeline module into a known state for each test: the constructor leaves
// only the video timeline on, and the destructor resets the preferences. The tests act on the
// module in three ways: through its own methods, through words posted on the document, and through
// mouse events sent to its views. A posted word arrives only once the loop has run, so those tests
// call runUntilIdle before they look; a direct notify, hide or show takes effect at once. The
// results are read from the views, menus, layer lists and timing coordinator the module hands out.
class QVTimelineModuleTest : public ProjectWindowFixture {
protected:
    QVTimelineModuleTest()
    {
        timeline = controller->mainTimelineModule();
        // The video timeline alone, whatever earlier tests left in the
        // preferences.
        timeline->setTimeline(1, false);
        // Index 0 is the video timeline and 1 the audio one, here and in timelineView,
        // layerCoordinator, gutterMenu and objectMenu.
        timeline->setTimeline(0, true);
    }
    // Tests switch timelines and toggles freely and do not restore them. The reset stands in the
    // destructor because gtest destroys the fixture even when an ASSERT has left the test body
    // early.
    ~QVTimelineModuleTest() override { plexa::test::resetTimelinePreferences(); }
    // Borrowed from the window controller; nothing here deletes it. It outlives a test's body, so
    // a callback left on it must not refer to that test's locals.
    QVTimelineModule* timeline = nullptr;
};

TEST_F(QVTimelineModuleTest, TheSplitBetweenListsAndTimelinesKnowsItsModule)
{
    ASSERT_NE(timeline, nullptr);
    // The cast checks the type made at run time: any other split gives null and stops the test at
    // the next line.
    auto* split = dynamic_cast<QVTimelineVerticalSplitView*>(timeline->splitView());
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->timelineController(), timeline);
    EXPECT_TRUE(split->isVertical());
    // A split made on its own belongs to no module until told.
    QVTimelineVerticalSplitView loose;
    EXPECT_EQ(loose.timelineController(), nullptr);
    loose.setTimelineController(timeline);
    EXPECT_EQ(loose.timelineController(), timeline);

    // The module's own view is the dark ground it lays everything out on.
    auto* ground = dynamic_cast<QVTimelineModuleView*>(timeline->view().get());
    ASSERT_NE(ground, nullptr);
    // 51 / 255 is 0.2 on each channel, a dark grey. The divisor is written 255.0 because 51 / 255
    // in integers would be 0, which is black.
    EXPECT_EQ(ground->fillColor(), ui::Color::rgb(51 / 255.0, 51 / 255.0, 51 / 255.0));
    EXPECT_EQ(split->superview(), ground);
}

TEST_F(QVTimelineModuleTest, DividersKeepBothSidesAtLeastTheirMinimum)
{
    ASSERT_NE(timeline, nullptr);
    WGSplitView& vertical = *timeline->splitView();
    WGSplitView& left = *timeline->leftSplit();
    WGSplitView& right = *timeline->rightSplit();
    const double width = vertical.bounds().width();
    // Keeps the proposal width - 200 above the 240 points the left side needs. The second case
    // then meets the right side's limit alone.
    ASSERT_GT(width, 600);
    struct Case {
        WGSplitView* split;
        int divider;
        double proposed;
        double min;
        double max;
    };
    // The minimum only raises a proposal and the maximum only lowers it, so each row lists both
    // answers. At 100 the minimum answers 240 while the maximum hands 100 back. At width - 200 the
    // maximum answers width - 240, since 200 points would be too few for the right side. The two
    // stacked splits have a minimum of 22: 10 becomes 22, and 30 stays.
    const Case cases[] = {
        {&vertical, 0, 100, 240, 100},
        {&vertical, 0, width - 200, width - 200, width - 240},
        {&vertical, 0, 400, 400, 400},
        {&vertical, 1, 100, 100, 100}, // other dividers keep what is proposed
        {&left, 0, 10, 22, 10},
        {&right, 0, 10, 22, 10},
        {&left, 0, 30, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed);
        EXPECT_DOUBLE_EQ(timeline->splitViewConstrainMinCoordinate(*c.split, c.proposed, c.divider), c.min);
        EXPECT_DOUBLE_EQ(timeline->splitViewConstrainMaxCoordinate(*c.split, c.proposed, c.divider), c.max);
    }
    // Divider 0 is the one that is limited in the module's own splits, so getting 10 back here
    // shows that the split is looked at as well as the divider's index.
    WGSplitView other;
    EXPECT_DOUBLE_EQ(timeline->splitViewConstrainMinCoordinate(other, 10, 0), 10) << "not one of the module's";
}

TEST_F(QVTimelineModuleTest, TheLayerListsFollowTheTimingAreasDivider)
{
    // The position is set on the timing area's module and read back from the timeline module, so
    // this covers the link between the two.
    controller->mainTimingModule()->setSplitViewDividerPositions(333);
    EXPECT_DOUBLE_EQ(timeline->dividerPosition(), 333);
    EXPECT_DOUBLE_EQ(timeline->leftSplit()->frame().width(), 333);
    // Resizing the split keeps the lists' width.
    ui::View& split = *timeline->splitView();
    // The split loses 100 points of width, and the time side has to give up all of them.
    split.setFrame(ui::Rect(split.frame().minX(), split.frame().minY(), split.frame().width() - 100,
                            split.frame().height()));
    EXPECT_DOUBLE_EQ(timeline->leftSplit()->frame().width(), 333);
    // Lists, divider and timelines fill the split without a gap. With a divider one point thick
    // the time side starts at 334 and ends at the split's new right edge.
    EXPECT_DOUBLE_EQ(timeline->rightSplit()->frame().minX(), 333 + timeline->dividerThickness());
    EXPECT_DOUBLE_EQ(timeline->rightSplit()->frame().maxX(), split.frame().width());
}

TEST_F(QVTimelineModuleTest, TheStackedListsAndTimelinesKeepOneVerticalLayout)
{
    // The two sources start at 0 and 41 and are 40 and 60 high. The targets differ from them in x,
    // width and height, so the checks below can tell what is copied, top and height, from what is
    // kept, left edge and width.
    ui::View a(ui::Rect(0, 0, 100, 40)), b(ui::Rect(0, 41, 100, 60));
    ui::View c(ui::Rect(5, 0, 300, 10)), d(ui::Rect(5, 11, 300, 10));
    QVTimelineModule::copyVerticalLayoutFrom({&a, &b}, {&c, &d});
    EXPECT_EQ(c.frame().minX(), 5);
    EXPECT_EQ(c.frame().width(), 300);
    EXPECT_EQ(c.frame().height(), 40);
    EXPECT_EQ(d.frame().minY(), 41);
    EXPECT_EQ(d.frame().height(), 60);
    ui::View e(ui::Rect(1, 2, 3, 4));
    // Pairs are matched by their place in the two lists. The first pair here has no target and the
    // second no source; both are skipped, so e keeps its top at 2.
    QVTimelineModule::copyVerticalLayoutFrom({&a, nullptr}, {nullptr, &e});
    EXPECT_EQ(e.frame().minY(), 2) << "a pair with a missing view is left alone";
}

TEST_F(QVTimelineModuleTest, TheTotalRangeWidensTheSceneByTheMarginOnBothSides)
{
    // 0 to 10 s at 0.1 s per pixel: 43 pixels are 4.3 s.
    const CMTime thirtieth = CMTimeMake(1, 30);
    // 300 frames of 1/30 s make the scene 10 s long.
    const KWTimeRange scene(kCMTimeZero, CMTimeMake(300, 30));
    // 4.3 s is 2580 units of 1/600 s, a whole number, so the tight tolerance below can hold. The
    // start moves from 0 to -4.3 and the end from 10 to 14.3, which makes the range 18.6 s long.
    const KWTimeRange total = QVTimelineModule::widenedRange(scene, CMTimeMakeWithSeconds(4.3, 600), thirtieth);
    EXPECT_NEAR(CMTimeGetSeconds(total.start), -4.3, 1e-9);
    EXPECT_NEAR(CMTimeGetSeconds(total.getEnd()), 14.3, 1e-9);
    // A zero margin must give the scene's range back exactly, hence CMTimeCompare in place of a
    // tolerance.
    const KWTimeRange same = QVTimelineModule::widenedRange(scene, kCMTimeZero, thirtieth);
    EXPECT_EQ(CMTimeCompare(same.start, scene.start), 0);
    EXPECT_EQ(CMTimeCompare(same.duration, scene.duration), 0);
}

TEST_F(QVTimelineModuleTest, HiddenModuleDeliversWhatItHeldOnceWhenShown)
{
    std::vector<std::uint32_t> delivered;
    // The callback sees each word as the module delivers it, so the vector records both the flags
    // and the number of deliveries.
    timeline->notificationDelivered = [&delivered](std::uint32_t flags) { delivered.push_back(flags); };
    // A shown module delivers at once: the check below comes without a run of the loop.
    timeline->notify(0x2);
    EXPECT_EQ(delivered, std::vector<std::uint32_t>{0x2});
    delivered.clear();
    timeline->hide(nullptr);
    // Words that arrive while hidden are joined bit by bit, not kept as a list. 0x8 and 0x20 come
    // out as the single word 0x28 when the module is shown.
    timeline->notify(0x8);
    timeline->notify(0x20);
    EXPECT_TRUE(delivered.empty());
    timeline->show(nullptr);
    EXPECT_EQ(delivered, std::vector<std::uint32_t>{0x28});
    delivered.clear();
    // Also proves that the held word was cleared by the last delivery; otherwise 0x28 would come a
    // second time here.
    timeline->hide(nullptr);
    timeline->show(nullptr);
    EXPECT_TRUE(delivered.empty()) << "nothing queued, no call";
    // The document's own notifications reach it through its observer.
    doc->postNotification(0x10);
    // The document's observers are called from the loop. Only the arrival of something is checked,
    // not the exact word.
    loop.runUntilIdle();
    EXPECT_FALSE(delivered.empty());
    // The callback holds a reference to the local vector, and the module lives on until the
    // fixture is destroyed, so it has to go before this function returns.
    timeline->notificationDelivered = nullptr;
}

TEST_F(QVTimelineModuleTest, TheMarkerStripLiesOnTheRulerAndAShiftClickThereAddsAProjectMarker)
{
    QVTimingMarkers* strip = timeline->timingMarkers();
    QVTimeAxis* ruler = timeline->timeAxis();
    // Both pointers are used without further checks from here on, so the test stops if either is
    // null.
    ASSERT_TRUE(strip && ruler);
    // Right above the ruler, as wide as it, inside the button row.
    EXPECT_DOUBLE_EQ(strip->frame().minX(), ruler->frame().minX());
    EXPECT_DOUBLE_EQ(strip->frame().width(), ruler->frame().width());
    // The strip's lower edge meets the ruler's upper edge, with neither a gap nor an overlap.
    EXPECT_DOUBLE_EQ(strip->frame().maxY(), ruler->frame().minY());
    EXPECT_DOUBLE_EQ(strip->frame().height(), QVCurveEditorModule::kMarkerStripHeight);
    EXPECT_GE(strip->frame().minY(), 0);
    EXPECT_EQ(strip->nextResponder(), ruler) << "presses on empty strip space go to the ruler";
    ASSERT_NE(strip->timingCoordinator(), nullptr);
    EXPECT_EQ(strip->timingCoordinator(), ruler->timingCoordinator()) << "one coordinator keeps both on one range";
    EXPECT_EQ(strip->currentQVDocument(), doc);

    // A Shift-click a little past frame 12 makes a marker on frame 12.
    const double pps = strip->getPixelsPerSecond();
    // A scale of 0 would put the click at the strip's left edge whatever the frame.
    ASSERT_GT(pps, 0);
    // Time to pixels: the click's time less the start of the range on display, multiplied by the
    // scale. With a range that starts at 0 this is 12.3 frame lengths in pixels. The extra 0.3 is
    // nearer to frame 12 than to 13, so the marker must land on the frame and not on the exact
    // time clicked.
    const double x = (CMTimeGetSeconds(frames(12)) + 0.3 * CMTimeGetSeconds(fd) -
                      CMTimeGetSeconds(strip->getDisplayRange().start)) *
                     pps;
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.modifierFlags = ui::kShiftKeyMask;
    e.clickCount = 1;
    // Events carry window coordinates, while x counts from the strip's left edge; so the bounds'
    // origin is added and the point converted.
    e.locationInWindow = strip->convertToWindow(ui::Point{strip->bounds().minX() + x, 5});
    strip->mouseDown(e);
    e.type = ui::EventType::leftMouseUp;
    // The release reuses the same event, so it has the same place and the Shift key still down.
    strip->mouseUp(e);
    const QVTimeMarkerSet* markers = scene->getRootChannel()->getTimeMarkers();
    ASSERT_NE(markers, nullptr);
    ASSERT_EQ(markers->size(), 1u);
    EXPECT_EQ(CMTimeCompare(markers->begin()->range.start, frames(12)), 0)
        << CMTimeGetSeconds(markers->begin()->range.start);
    loop.runUntilIdle();
    // Looked at after the loop has run, since the document's word is delivered there and not
    // during the click.
    EXPECT_TRUE(recorder.words & 0x400u);
}

// The ruler's and the timelines' snap targets begin with the project
// markers, in the set's order: a point marker gives its start; a marker of
// another kind than the ordinary one gives its start only, whatever its
// duration; an ordinary marker with a duration gives its start and its last
// frame. Starts are drawn (coloured) only when every target is to be seen,
// last frames always; colour indices wrap at nine.
TEST_F(QVTimelineModuleTest, TheProjectMarkersAreTheFirstSnapTargets)
{
    QVChannelObjectRoot* root = scene->getRootChannel();
    // A root may have no marker set yet; one is made then, so that the reference below has
    // something to refer to.
    if (!root->getTimeMarkers())
        root->setTimeMarkers(new QVTimeMarkerSet());
    QVTimeMarkerSet& markers = *root->getTimeMarkers();
    // Leaves exactly the three markers inserted next, so that the first four targets can be
    // foretold.
    markers.clear();
    markers.insert(QVTimeMarker(KWTimeRange(frames(10), kCMTimeZero), KWString(), KWString(), 1, kQVMarkerStandard));
    // As an ordinary marker this one would also give its last frame, 40 + 15 - 1 = 54. Its kind
    // keeps it to frame 40, so 54 is missing from the expected list.
    markers.insert(QVTimeMarker(KWTimeRange(frames(40), frames(15)), KWString(), KWString(), 4, kQVMarkerBuildInMandatory));
    // The last frame is 90 + 60 - 1 = 149, not 150, because the end of a range lies just past it.
    // Colour index 11 wraps to 11 - 9 = 2.
    markers.insert(QVTimeMarker(KWTimeRange(frames(90), frames(60)), KWString(), KWString(), 11, kQVMarkerStandard));
    struct Expected {
        CMTime time;
        int colour;     // light colour index
        bool whenForced; // coloured only when every target is to be seen
    };
    // Three markers give four targets, since only the last one adds its last frame. That target is
    // the one coloured without force, hence its false.
    const std::vector<Expected> expected{
        {frames(10), 1, true}, {frames(40), 4, true}, {frames(90), 2, true}, {frames(149), 2, false}};
    for (const bool force : {false, true}) {
        std::vector<QVTimeSnap> snaps;
        timeline->findSnaps(snaps, force);
        // Further targets may follow the markers', so the size is only a lower bound. It is an
        // ASSERT because the loop below indexes the first four.
        ASSERT_GE(snaps.size(), expected.size()) << "forced " << force;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "target " << i << (force ? ", forced" : ""));
            EXPECT_EQ(CMTimeCompare(snaps[i].time, expected[i].time), 0) << CMTimeGetSeconds(snaps[i].time);
            EXPECT_EQ(snaps[i].kind, QVTimeSnap::kPoint);
            // A last frame has its colour in both passes, a start only in the forced one. Without
            // force a start is still a target to snap to; it just carries no colour.
            if (force || !expected[i].whenForced)
                EXPECT_EQ(snaps[i].color, QVTimingMarkerColors::light(expected[i].colour));
            else
                EXPECT_FALSE(snaps[i].color.has_value());
        }
    }
}

TEST_F(QVTimelineModuleTest, VerticalZoomPicksThePresetWithinOneHundredth)
{
    struct Case {
        double zoom;
        int item;
    };
    // Items 1 to 4 are the presets at 1, 14/9, 35/18 and about 2.2222; item 5 stands for no
    // preset. 1.005 is 0.005 off and still gives item 1, while 1.02 is 0.02 off and gives 5. 2.24
    // lies about 0.018 above the fourth preset, also too far. A negative zoom falls through to 5
    // as well.
    const Case cases[] = {{1.0, 1},       {1.005, 1},  {1.02, 5},    {14.0 / 9.0, 2}, {1.5556, 2},
                          {35.0 / 18, 3}, {1.9444, 3}, {2.2222, 4},  {2.24, 5},       {-1, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(QVTimelineModule::verticalZoomPopUpItem(c.zoom), c.item) << c.zoom;
}

TEST_F(QVTimelineModuleTest, TheButtonsShowTheStateAndLogTheirUse)
{
    // Named so that it lives to the end of the test; an unnamed temporary would be destroyed at
    // the end of this statement.
    QVMsgTracerEnableSentry logging(true);
    std::vector<std::string> logged;
    // Each message becomes one line, its three values joined by "|", and a value that is missing
    // becomes an empty string.
    QVMsgTracerSetMessageObserver([&logged](const QVMsgTracerMessage& m) {
        logged.push_back(m.value("signature").value_or("") + "|" + m.value("signature2").value_or("") + "|" +
                         m.value("signature3").value_or(""));
    });
    // The state before the toggle is not assumed; the checks compare with what was found.
    const bool snapping = timeline->isSnapping();
    timeline->toggleSnapping();
    EXPECT_NE(timeline->isSnapping(), snapping);
    EXPECT_EQ(timeline->snappingControl()->isSelectedForSegment(0), timeline->isSnapping());
    const bool keys = timeline->isShowingKeyframes();
    timeline->toggleShowKeyframes();
    EXPECT_NE(timeline->isShowingKeyframes(), keys);
    EXPECT_EQ(doc->getTimelineState()->getDisplayKeyframes(), timeline->isShowingKeyframes())
        << "the document's state is the module's";

    WGSegmentedControl& tools = *timeline->layerListTools();
    // The action reads which segment was clicked and whether it is selected, so both are set
    // before the call, as a real click would leave them. Segment 1 is the one for behaviors; the
    // masks, on segment 0, must stay as they are.
    tools.setSelected(false, 1);
    tools.setClickedSegment(1);
    timeline->modifierTypesTargetAction(tools);
    EXPECT_FALSE(doc->getTimelineState()->getDisplayBehaviors());
    EXPECT_TRUE(doc->getTimelineState()->getDisplayMasks());
    // -1 means that no segment was clicked: the action must neither change the state nor log.
    tools.setClickedSegment(-1);
    timeline->modifierTypesTargetAction(tools);
    ASSERT_EQ(logged.size(), 3u) << "no segment clicked logs nothing";
    EXPECT_EQ(logged[0], "Toggle Snapping Button|Timeline|" + std::to_string(timeline->isSnapping() ? 1 : 0));
    // The logged value is the new state, and keys holds the old one, so it is turned round: keys
    // true before means 0 is logged.
    EXPECT_EQ(logged[1], "Toggle Show Keyframes Button|Timeline|" + std::to_string(keys ? 0 : 1));
    EXPECT_EQ(logged[2], "Show Behaviors|Timeline|0");
    // The observer refers to the local vector and is not tied to the fixture, so it is removed
    // before the vector goes.
    QVMsgTracerSetMessageObserver({});
}

TEST_F(QVTimelineModuleTest, ShowingNothingHidesTheTimingAreaUnlessItCannotFold)
{
    QVMainTimingModule& timing = *controller->mainTimingModule();
    // The flags are the video timeline, the audio timeline and the curve editor, in that order, as
    // the checks after the later calls bear out.
    timeline->setVisibilityOfImageTimeline(false, false, false);
    EXPECT_FALSE(timeline->isVisible());
    EXPECT_FALSE(timing.isVisible()) << "nothing left shown in it";
    // The area remembers what was on show at the moment it was hidden. Entry 0 is the video
    // timeline, which the fixture had switched on.
    EXPECT_TRUE(timing.viewStateOnHide()[0]) << "the video timeline was shown";
    timeline->setVisibilityOfImageTimeline(false, true, false);
    EXPECT_TRUE(timeline->isVisible());
    EXPECT_TRUE(timing.isVisible());
    EXPECT_TRUE(timeline->audioTimelineVisible());
    EXPECT_FALSE(timeline->imageTimelineVisible());

    // On a second screen with the canvas the area cannot fold: nothing moves.
    auto second = std::make_shared<WGContainerModule>("QVSecondScreen", WGContainerModule::Direction::column);
    controller->setSecondaryWindowModule(second);
    // The returned shared pointer keeps the canvas module alive between its removal from one
    // container and its addition to the other.
    std::shared_ptr<WGViewModule> canvasModule =
        controller->mainContainerModule()->removeSubmodule(*controller->mainCanvasModule());
    second->addSubmodule(canvasModule);
    // The same call hid the whole area at the top of this test. Here it must be refused as a
    // whole, so the audio timeline shown before is still there.
    timeline->setVisibilityOfImageTimeline(false, false, false);
    EXPECT_TRUE(timeline->audioTimelineVisible());
    // Puts the canvas back in the main container and drops the second screen, so that the last
    // call meets an area that can fold again.
    second->removeSubmodule(*canvasModule);
    controller->mainContainerModule()->addSubmodule(canvasModule);
    controller->setSecondaryWindowModule(nullptr);

    timeline->setVisibilityOfImageTimeline(true, false, true);
    EXPECT_TRUE(controller->mainCurveEditorModule()->isVisible());
    EXPECT_TRUE(timeline->imageTimelineVisible());
    EXPECT_FALSE(timeline->audioTimelineVisible());
}

// Whether a timeline counts as visible takes both its flag and the module
// being shown: hidden, the flags stay set but neither timeline is visible.
// The installed module leads tab from the marker strip to the ruler.
TEST_F(QVTimelineModuleTest, ATimelineIsVisibleOnlyWithItsFlagAndTheModuleShown)
{
    timeline->setTimeline(1, true);
    ASSERT_TRUE(timeline->isVisible());
    EXPECT_EQ(timeline->timingMarkers()->nextKeyView(), timeline->timeAxis()) << "tab goes from the markers to the ruler";
    EXPECT_TRUE(timeline->imageTimelineVisible());
    EXPECT_TRUE(timeline->audioTimelineVisible());
    timeline->hide(nullptr);
    EXPECT_FALSE(timeline->isVisible());
    // The flags are read from the state, which hiding the module does not touch. That is why show
    // alone, without another setTimeline, brings both timelines back below.
    EXPECT_TRUE(timeline->timelineState().getDisplayVideo());
    EXPECT_TRUE(timeline->timelineState().getDisplayAudio());
    EXPECT_FALSE(timeline->imageTimelineVisible());
    EXPECT_FALSE(timeline->audioTimelineVisible());
    timeline->show(nullptr);
    EXPECT_TRUE(timeline->imageTimelineVisible());
    EXPECT_TRUE(timeline->audioTimelineVisible());
    // The other half of the rule: the module is shown, but a cleared flag still makes its timeline
    // invisible, and the audio one is not affected.
    timeline->setTimeline(0, false);
    EXPECT_FALSE(timeline->imageTimelineVisible());
    EXPECT_TRUE(timeline->audioTimelineVisible());
}

/// The commands of a menu's items in order, "-" for a separator and ">"
/// for a submenu.
std::vector<std::string> commandsOf(const ui::Menu* menu)
{
    // A null menu gives an empty list, so a missing menu shows up as a failed comparison and not
    // as a crash. The separator is tested first and the submenu next, so an item with a submenu is
    // listed as ">" whatever its own command is.
    std::vector<std::string> out;
    if (menu)
        for (const auto& item : menu->items())
            out.push_back(item->isSeparator() ? "-" : item->submenu() ? ">" : item->command());
    return out;
}

TEST_F(QVTimelineModuleTest, EachTimelineAndItsLayerListShowTheModulesContextMenus)
{
    // A sound in the project, so that the audio list has a row.
    QVSceneNode* sound = app.createSceneNode(elementtest::classOf("QVAudioLayer_Factory"), KWString("Sound"), 0);
    ASSERT_NE(sound, nullptr);
    scene->addRootNodeAfter(sound, nullptr);
    timeline->setTimeline(1, true);
    ASSERT_NE(timeline->timelineView(1), nullptr);
    struct Case {
        int index;
        std::vector<std::string> gutter, object;
        bool blend;
    };
    // The lists are compared whole and in order, so an item added, moved or dropped in a menu has
    // to be changed here too. The audio object menu has muteObjects:, and lacks duplicate:, the
    // two grouping commands and the submenu of blend modes.
    const Case cases[] = {
        {0,
         {"paste:", "pasteSpecial:", "-", "selectAll:", "selectNone:", "-", "insertTime:", "renderSelectedRange:", "-",
          "createMarker:"},
         {"cut:", "copy:", "paste:", "delete:", "rippleDelete:", "duplicate:", "-", "splitLayers:", "-", "enableObjects:",
          "soloObjects:", "lockObjects:", "-", "group:", "ungroup:", "-", ">"},
         true},
        {1,
         {"paste:", "-", "selectAll:", "selectNone:"},
         {"cut:", "copy:", "paste:", "delete:", "rippleDelete:", "-", "splitLayers:", "-", "enableObjects:",
          "soloObjects:", "muteObjects:", "lockObjects:"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        QVTimelineViewMulti* view = timeline->timelineView(c.index);
        QVTimelineLayerCoordinator* list = timeline->layerCoordinator(c.index);
        // The coordinator and its list are both used without a check below, so all three pointers
        // are tested here.
        ASSERT_TRUE(view && list && list->layerList());
        ASSERT_NE(timeline->gutterMenu(c.index), nullptr);
        ASSERT_NE(timeline->objectMenu(c.index), nullptr);
        EXPECT_EQ(commandsOf(timeline->gutterMenu(c.index)), c.gutter);
        EXPECT_EQ(commandsOf(timeline->objectMenu(c.index)), c.object);
        // For the audio timeline the expected blend menu is null: its view and its list must have
        // none at all, not an empty one.
        ui::Menu* blend = c.blend ? timeline->objectBlendMenu() : nullptr;
        // Pointers are compared, not contents. The timeline view and the layer list share the
        // module's own menu objects, so a change to an item shows in both places.
        EXPECT_EQ(view->getGutterMenu(), timeline->gutterMenu(c.index));
        EXPECT_EQ(view->getObjectMenu(), timeline->objectMenu(c.index));
        EXPECT_EQ(view->getObjectBlendMenu(), blend);
        EXPECT_EQ(list->layerList()->menu().get(), timeline->gutterMenu(c.index)) << "the list has the same menus";
        EXPECT_EQ(list->layerList()->getObjectMenu().get(), timeline->objectMenu(c.index));
        EXPECT_EQ(list->layerList()->getObjectBlendMenu().get(), blend);
        // The commands were compared above without the titles, so an item with an empty title
        // would go unnoticed without this loop.
        for (const auto& item : timeline->gutterMenu(c.index)->items()) {
            if (!item->isSeparator()) {
                EXPECT_FALSE(item->title().empty()) << item->command();
            }
        }
    }
    // The blend modes hang under the video object menu's last item.
    EXPECT_EQ(timeline->objectMenu(0)->items().back()->submenu().get(), timeline->objectBlendMenu());
    EXPECT_EQ(timeline->objectMenu(0)->items().back()->title(), "Blend Mode");
    // An index outside 0 and 1 gives null, on either side of the range.
    EXPECT_EQ(timeline->gutterMenu(2), nullptr);
    EXPECT_EQ(timeline->objectMenu(-1), nullptr);

    // Hiding and showing a timeline again hands it the same menus.
    timeline->setTimeline(1, false);
    // Switching a timeline off takes its view and its list away, but the menus belong to the
    // module and remain. The view made next has to be given them anew.
    EXPECT_EQ(timeline->timelineView(1), nullptr);
    EXPECT_EQ(timeline->layerCoordinator(1), nullptr);
    timeline->setTimeline(1, true);
    ASSERT_NE(timeline->timelineView(1), nullptr);
    EXPECT_EQ(timeline->timelineView(1)->getGutterMenu(), timeline->gutterMenu(1));
    EXPECT_EQ(timeline->layerCoordinator(1)->layerList()->menu().get(), timeline->gutterMenu(1));
}

TEST_F(QVTimelineModuleTest, TheHeaderAndRulerGoToTheUpperTimelineAndTheVideoTimelineStaysOnTop)
{
    QVSceneNode* sound = app.createSceneNode(elementtest::classOf("QVAudioLayer_Factory"), KWString("Sound"), 0);
    ASSERT_NE(sound, nullptr);
    scene->addRootNodeAfter(sound, nullptr);
    timeline->setTimeline(1, true);
    // Which timeline carries the header and the ruler, and the order of the
    // containers and lists from the top.
    const auto expectUpper = [&](int upper) {
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            if (QVTimelineLayerCoordinator* list = timeline->layerCoordinator(i)) {
                EXPECT_EQ(list->containsHeaderView(), i == upper);
            }
            if (QVTimelineViewMulti* view = timeline->timelineView(i)) {
                EXPECT_EQ(view->showTimeAxis(), i == upper);
            }
        }
    };
    // Lists the timeline indices in the order of the split's subviews, from the top. On the right
    // the subview is the container around a timeline view, hence the superview; on the left it is
    // the list's own view. A subview that belongs to neither timeline is passed over.
    const auto order = [&](WGSplitView* split, bool right) {
        std::vector<int> indices;
        for (const auto& sub : split->subviews())
            for (int i = 0; i < 2; ++i) {
                QVTimelineLayerCoordinator* list = timeline->layerCoordinator(i);
                QVTimelineViewMulti* view = timeline->timelineView(i);
                if (right ? (view && view->superview() == sub.get()) : (list && list->view().get() == sub.get()))
                    indices.push_back(i);
            }
        return indices;
    };
    ASSERT_NE(timeline->timelineView(0), nullptr);
    ASSERT_NE(timeline->timelineView(1), nullptr);
    expectUpper(0);
    // Master and upper are two different things: the audio view is master here because it came
    // last, while the header and the ruler stay with the video timeline.
    EXPECT_EQ(timeline->timingCoordinator()->masterView(), timeline->timelineView(1)) << "the last added is master";

    // With the upper timeline gone, the header and the ruler must move to the one that is left.
    timeline->setTimeline(0, false);
    EXPECT_EQ(timeline->timelineView(0), nullptr);
    expectUpper(1);
    EXPECT_EQ(timeline->timingCoordinator()->masterView(), timeline->timelineView(1));

    // The video timeline is now the one added last, yet it has to be put in above the audio one.
    // Simply appending it would give the order 1, 0.
    timeline->setTimeline(0, true);
    ASSERT_NE(timeline->timelineView(0), nullptr);
    expectUpper(0);
    EXPECT_EQ(order(timeline->rightSplit(), true), (std::vector<int>{0, 1})) << "the video timeline above the audio one";
    EXPECT_EQ(order(timeline->leftSplit(), false), (std::vector<int>{0, 1})) << "and its list above the audio list";
    // The order of subviews alone does not prove where they are drawn, so the frames are compared
    // too.
    EXPECT_LT(timeline->timelineView(0)->superview()->frame().minY(),
              timeline->timelineView(1)->superview()->frame().minY());

    // The master view is removed here, so the coordinator must fall back to the view that remains.
    timeline->setTimeline(1, false);
    EXPECT_EQ(timeline->timingCoordinator()->masterView(), timeline->timelineView(0)) << "the video view is master again";
}

// The audio timeline follows the audio flag alone: switched on in a project
// without sound it stands (empty) below the video timeline, which keeps the
// header; sound brought in and taken away again (an undo, a redo, a delete)
// leaves it standing; switched off it goes and the video timeline has the
// whole height back. A flag set on the state behind the module's back is
// followed at the next scene change.
TEST_F(QVTimelineModuleTest, TheAudioTimelineFollowsTheAudioFlagWithOrWithoutSound)
{
    ASSERT_EQ(QVLayerAudioIterator::firstAudioLayer(scene), nullptr) << "a new project has no sound";
    // Gathers what must hold in either state. It is run after each change below, so that a step
    // which disturbs the video timeline is caught at once.
    const auto expectAudioTimeline = [&](bool shown) {
        EXPECT_EQ(timeline->timelineView(1) != nullptr, shown);
        EXPECT_EQ(timeline->layerCoordinator(1) != nullptr, shown);
        EXPECT_EQ(timeline->timelineState().getDisplayAudio(), shown);
        // An ASSERT inside a lambda leaves only the lambda. Here that skips the checks which would
        // use the missing view.
        ASSERT_NE(timeline->timelineView(0), nullptr);
        EXPECT_TRUE(timeline->timelineView(0)->showTimeAxis()) << "the video timeline keeps the ruler";
        EXPECT_TRUE(timeline->layerCoordinator(0)->containsHeaderView());
        if (!shown) {
            // The video timeline and its list have the whole height back.
            EXPECT_EQ(timeline->timelineView(0)->superview()->frame().height(), timeline->rightSplit()->bounds().height());
            EXPECT_EQ(timeline->layerCoordinator(0)->view()->frame().height(), timeline->leftSplit()->bounds().height());
        }
        if (QVTimelineViewMulti* audio = timeline->timelineView(1)) {
            EXPECT_FALSE(audio->showTimeAxis());
            EXPECT_FALSE(timeline->layerCoordinator(1)->containsHeaderView());
            EXPECT_GT(audio->superview()->frame().height(), 0) << "it takes room";
            EXPECT_LT(timeline->timelineView(0)->superview()->frame().minY(), audio->superview()->frame().minY())
                << "below the video timeline";
        }
    };
    timeline->setTimeline(1, true);
    loop.runUntilIdle();
    expectAudioTimeline(true);
    EXPECT_EQ(timeline->timingCoordinator()->masterView(), timeline->timelineView(1));
    // Kept to compare identity later: a timeline taken down and built again could look the same,
    // yet would be another object.
    QVTimelineViewMulti* shown = timeline->timelineView(1);

    rt::UndoManager& undo = *doc->getUndoManager();
    const auto addTrack = [&](const char* name) {
        QVSceneNode* track = app.createSceneNode(elementtest::classOf("QVAudioTrack_Factory"), KWString(name), 0);
        EXPECT_NE(track, nullptr);
        scene->addNode(track, KWString("Add Track"), QVScene::kAddNodeRecordUndo, false, nullptr);
        // The add is recorded for undo, and closing the event group right after makes it a step of
        // its own, so one undo takes away this track and nothing else.
        undo.closeEventGroup();
        doc->postNotification(kQVNotifySceneChange);
        loop.runUntilIdle();
        return track;
    };
    addTrack("Sound");
    ASSERT_NE(QVLayerAudioIterator::firstAudioLayer(scene), nullptr) << "the track came with its audio layer";
    expectAudioTimeline(true);
    EXPECT_EQ(timeline->timelineView(1), shown) << "the same audio timeline shows the sound";

    // No scene change is posted by hand this time; the undo has to bring the module up to date by
    // itself.
    undo.undo();
    loop.runUntilIdle();
    ASSERT_EQ(QVLayerAudioIterator::firstAudioLayer(scene), nullptr) << "the undo took the audio layer away";
    expectAudioTimeline(true);
    EXPECT_EQ(timeline->timelineView(1), shown) << "the sound goes, the audio timeline stays";

    undo.redo();
    loop.runUntilIdle();
    ASSERT_NE(QVLayerAudioIterator::firstAudioLayer(scene), nullptr);
    // The layer is looked up again after the redo, and not kept from before the undo, because the
    // node may not be the same object any more.
    QVSceneNode* layer = QVLayerAudioIterator::firstAudioLayer(scene);
    scene->deleteNodes({layer->getInstanceID()}, 0, KWString("Delete"), 0, false);
    undo.closeEventGroup();
    loop.runUntilIdle();
    ASSERT_EQ(QVLayerAudioIterator::firstAudioLayer(scene), nullptr);
    expectAudioTimeline(true);
    EXPECT_EQ(timeline->timelineView(1), shown);

    timeline->setTimeline(1, false);
    loop.runUntilIdle();
    expectAudioTimeline(false);
    EXPECT_EQ(timeline->timingCoordinator()->masterView(), timeline->timelineView(0));

    // The flag set on the state directly: the next scene change builds the
    // audio timeline, and clearing it there takes it down again.
    timeline->timelineState().setDisplayAudio(true);
    doc->postNotification(kQVNotifySceneChange);
    loop.runUntilIdle();
    expectAudioTimeline(true);
    timeline->timelineState().setDisplayAudio(false);
    doc->postNotification(kQVNotifySceneChange);
    loop.runUntilIdle();
    expectAudioTimeline(false);
}

// A window opened on a project without sound builds the timelines its flags
// name: neither flag set turns the video timeline on; the audio flag alone
// builds the audio timeline alone, empty, with the header and the ruler; both
// stack the video timeline above the audio one.
TEST_F(QVTimelineModuleTest, InstallingBuildsTheTimelinesTheFlagsNameWithOrWithoutSound)
{
    struct Case {
        bool video, audio;     // the document's flags when its window opens
        bool wantVideo, wantAudio;
    };
    // Only the first row wants something other than its flags: with neither set, the video
    // timeline is turned on. The second row keeps the video timeline off, so that rule does not
    // apply as soon as the audio flag is set.
    const Case cases[] = {
        {false, false, true, false},
        {false, true, false, true},
        {true, true, true, true},
        {true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.video) + std::to_string(c.audio));
        auto other = std::make_unique<QVObjCDocument>();
        QVTimelineState& state = *other->getDocument()->getTimelineState();
        // The flags have to be in the document before the controller is made and installed, since
        // the installation is what reads them.
        state.setDisplayVideo(c.video);
        state.setDisplayAudio(c.audio);
        ASSERT_EQ(QVLayerAudioIterator::firstAudioLayer(other->getDocument()->getScene()), nullptr) << "no sound";
        auto window = std::make_unique<QVProjectWindowController>(other.get());
        loop.runUntilIdle();
        auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 1400, 900));
        window->install(*content);
        loop.runUntilIdle();
        QVTimelineModule* module = window->mainTimelineModule();
        ASSERT_NE(module, nullptr);
        // The wanted values are checked on the document's state itself: when the video timeline is
        // turned on for want of any flag, its flag is written back there.
        EXPECT_EQ(state.getDisplayVideo(), c.wantVideo);
        EXPECT_EQ(state.getDisplayAudio(), c.wantAudio);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const bool want = i == 0 ? c.wantVideo : c.wantAudio;
            QVTimelineViewMulti* view = module->timelineView(i);
            ASSERT_EQ(view != nullptr, want);
            ASSERT_EQ(module->layerCoordinator(i) != nullptr, want);
            if (!view)
                continue;
            // The video timeline is the upper one whenever it is there; the audio one is upper
            // only when it stands alone.
            const bool upper = i == 0 || !c.wantVideo;
            EXPECT_EQ(view->showTimeAxis(), upper);
            EXPECT_EQ(module->layerCoordinator(i)->containsHeaderView(), upper);
            EXPECT_GT(view->superview()->frame().height(), 0) << "it takes room";
        }
        if (c.wantVideo && c.wantAudio) {
            EXPECT_LT(module->timelineView(0)->superview()->frame().minY(),
                      module->timelineView(1)->superview()->frame().minY());
        }
        // The controller was made with a plain pointer to the document, so it goes first. The loop
        // then runs what is still queued before the next case begins.
        window.reset();
        other.reset();
        loop.runUntilIdle();
    }
}

TEST_F(QVTimelineModuleTest, ARightClickOnTheGutterShowsItsMenuAndOnABarTheObjectMenu)
{
    QVSceneNode* layer = app.createSceneNode(elementtest::classOf("QVImageElement_Factory"), KWString("Still"), 0);
    ASSERT_NE(layer, nullptr);
    scene->addRootNodeAfter(layer, nullptr);
    // The bar covers frames 0 to 59, so frame 20 lies on it and frame 90 well past its end.
    layer->setTimeExtent(KWTimeRange(kCMTimeZero, frames(60)));
    QVTimelineViewMulti* view = timeline->timelineView(0);
    QVTimelineLayerCoordinator* list = timeline->layerCoordinator(0);
    ASSERT_TRUE(view && list);
    // The row is needed at once, so the list is brought up to date by hand before the search
    // below.
    list->updateLayerList();
    loop.runUntilIdle();
    int row = -1;
    // Rows are matched by the scene node behind them and not by a fixed number, so the test does
    // not depend on what else has a row.
    for (long r = 0; r < list->numberOfRows(); ++r)
        if (QVChannelObjectRoot* root = list->rootAtRow(r); root && root->getManipulator() == layer)
            row = static_cast<int>(r);
    ASSERT_GE(row, 0) << "the still has a row";
    const ui::Rect r = view->rectOfRow(row);
    // Sends a single right click at a point given in the view's own coordinates, and returns the
    // menu that the view put up for it.
    auto rightClick = [&](ui::Point p) {
        view->rightMouseDown(ui::offscreen::mouseEvent(ui::EventType::rightMouseDown, view->convertToWindow(p), 0, 1));
        return view->lastContextMenu().get();
    };
    struct Case {
        const char* where;
        ui::Point at;
        ui::Menu* menu;
        bool selected;
    };
    // The second point has the same height as the first and differs only in time; the third has
    // the same time but lies 40 points below the still's row. Both must count as empty space.
    const Case cases[] = {
        {"on the still's bar", {view->xForTime(frames(20)), r.minY() + r.height() / 2}, timeline->objectMenu(0), true},
        {"past the bar's end", {view->xForTime(frames(90)), r.minY() + r.height() / 2}, timeline->gutterMenu(0), false},
        {"below the rows", {view->xForTime(frames(20)), r.maxY() + 40}, timeline->gutterMenu(0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Each case starts from the opposite of the selection it expects. Without that, a click
        // that left the selection alone would pass.
        scene->clearSelection();
        if (!c.selected)
            scene->selectObject(layer, false, false);
        EXPECT_EQ(rightClick(c.at), c.menu);
        EXPECT_EQ(layer->isSelected(), c.selected) << "the bar clicked is selected, empty space clears the selection";
    }
}

TEST_F(QVTimelineModuleTest, ScrubbingTheRulerWithOptionPlaysTheSoundFromOneMixerUntilReleased)
{
    QVTimeAxis* ruler = timeline->timeAxis();
    ASSERT_NE(ruler, nullptr);
    // A track of sound for the mixer to play.
    QVSceneNode* track = app.createSceneNode(qvChanRefClassID::kAudioTrack, KWString("Voice"), 0);
    ASSERT_NE(track, nullptr);
    scene->addNode(track, KWString(), 0, true, nullptr);
    // Every event lands on the same spot of the ruler, 60 points from its left edge. Only the type
    // and the modifier keys differ between the steps.
    auto mouse = [&](ui::EventType type, ui::ModifierFlags flags) {
        ui::Event e;
        e.type = type;
        e.modifierFlags = flags;
        e.clickCount = 1;
        e.locationInWindow = ruler->convertToWindow(ui::Point{ruler->bounds().minX() + 60, 8});
        return e;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool mixer, scrubbing;
    };
    // Declared before the steps because they capture it by reference; the step with Option held
    // fills it in.
    QVAudioMixer* first = nullptr;
    // The steps form one sequence and not separate cases: each starts from what the last one left,
    // such as the mouse button still down, so they cannot be reordered or run alone. Of the words
    // sent, 0x1 and 0x2 carry the current time, and 0x20 does not.
    const Step steps[] = {
        {"a current-time word with no scrub", [&] { timeline->notify(0x1); }, false, false},
        {"a plain scrub makes no sound",
         [&] {
             ruler->mouseDown(mouse(ui::EventType::leftMouseDown, 0));
             timeline->notify(0x1);
             ruler->mouseUp(mouse(ui::EventType::leftMouseUp, 0));
         },
         false, false},
        {"Option held: the mixer is made and scrubs",
         [&] {
             ruler->mouseDown(mouse(ui::EventType::leftMouseDown, ui::kOptionKeyMask));
             ASSERT_TRUE(ruler->scrubbingAudio());
             timeline->notify(0x1);
             // Remembered so that the later steps can tell one mixer kept from a new one made for
             // each word.
             first = timeline->audioMixer();
         },
         true, true},
        {"the next frame moves the same mixer's scrub", [&] { timeline->notify(0x2); }, true, true},
        {"a word without the current-time bits changes nothing", [&] { timeline->notify(0x20); }, true, true},
        {"released: the next current-time word stops the scrub",
         [&] {
             // Option is still down at the release: it is the button going up that ends the
             // ruler's scrub. The mixer goes quiet only when the next current-time word comes, and
             // it is kept, hence true for the mixer and false for scrubbing.
             ruler->mouseUp(mouse(ui::EventType::leftMouseUp, ui::kOptionKeyMask));
             ASSERT_FALSE(ruler->scrubbingAudio());
             timeline->notify(0x1);
         },
         true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(timeline->audioMixer() != nullptr, step.mixer);
        // Before Option is first held there is no mixer at all, so there is nothing to compare in
        // the first two steps.
        if (timeline->audioMixer()) {
            EXPECT_EQ(timeline->audioMixer(), first) << "made once";
            EXPECT_EQ(timeline->audioMixer()->isScrubbing(), step.scrubbing);
        }
    }
}

TEST_F(QVTimelineModuleTest, TheMenusNudgesMoveTheSelectionInTimeWhileATimelineHasTheFocus)
{
    QVSceneNode* layer = app.createSceneNode(elementtest::classOf("QVImageElement_Factory"), KWString("Still"), 0);
    ASSERT_NE(layer, nullptr);
    scene->addRootNodeAfter(layer, nullptr);
    layer->setTimeExtent(KWTimeRange(frames(30), frames(60)));
    QVTimelineViewMulti* view = timeline->timelineView(0);
    ASSERT_NE(view, nullptr);
    timeline->layerCoordinator(0)->updateLayerList();
    loop.runUntilIdle();
    scene->selectObject(layer, false, false);
    // The selection is made on the scene, so the list is told that the objects changed before the
    // nudges are sent.
    timeline->layerCoordinator(0)->notify(kQVNotifyObjectChange);
    loop.runUntilIdle();
    // The start carries over from row to row: 30 + 1 = 31, + 10 = 41, - 1 = 40, - 10 = 30. The
    // vertical nudges are taken as commands but leave the time alone, so it stays at 30. An
    // unknown nudge is not taken at all.
    struct Case {
        const char* command;
        bool taken;
        std::int64_t start;
    } cases[] = {
        {"nudgeRight:", true, 31},   {"nudgeRightBig:", true, 41}, {"nudgeLeft:", true, 40},
        {"nudgeLeftBig:", true, 30}, {"nudgeUp:", true, 30},       {"nudgeDownBig:", true, 30},
        {"nudgeSideways:", false, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // A command that is not taken is not performed below either; the time is then checked all
        // the same.
        EXPECT_EQ(view->respondsToCommand(c.command), c.taken);
        if (c.taken) {
            EXPECT_TRUE(view->validate(c.command, nullptr));
            EXPECT_TRUE(view->perform(c.command, nullptr));
        }
        EXPECT_EQ(CMTimeCompare(layer->getTimeExtent().start, frames(c.start)), 0)
            << CMTimeGetSeconds(layer->getTimeExtent().start) / CMTimeGetSeconds(fd);
        EXPECT_EQ(CMTimeCompare(layer->getTimeExtent().duration, frames(60)), 0) << "a nudge keeps the length";
    }
    // Another command is turned away by both the test of the name and the method that performs, so
    // it is free to go on to its usual handler.
    EXPECT_FALSE(QVTimelineModule::isNudgeCommand("cut:"));
    EXPECT_FALSE(timeline->performNudgeCommand("cut:"));
}

TEST_F(QVTimelineModuleTest, AnUpdateReachesTheLayerListsAndTheFitToggleTheCoordinator)
{
    QVTimelineLayerCoordinator* list = timeline->layerCoordinator(0);
    ASSERT_NE(list, nullptr);
    // The count is read first because building the window has already rebuilt the list; only the
    // difference says anything.
    const int before = list->rebuildCount();
    timeline->update();
    EXPECT_EQ(list->rebuildCount(), before + 1) << "the list rebuilt once";
    EXPECT_FALSE(timeline->isViewOrderedBelow());
    EXPECT_FALSE(timeline->wantsHeaderBar());
    // The fit toggle is the coordinator's: from the project's range it
    // shows what the coordinator's own toggle shows.
    scene->setPlayRange(KWTimeRange(frames(10), frames(20)));
    QVTimingCoordinator& c = *timeline->timingCoordinator();
    // Both toggles must start from the same range to be comparable. The range is therefore reset
    // before the coordinator's toggle and once more before the module's.
    timeline->resetDisplayRangeToProjectDuration();
    const KWTimeRange whole = c.getDisplayRange();
    c.resetDisplayRangeToggle();
    const KWTimeRange toggled = c.getDisplayRange();
    // If the toggle changed nothing, the last comparison would hold for a module that does nothing
    // at all.
    EXPECT_NE(toggled, whole);
    timeline->resetDisplayRangeToProjectDuration();
    ASSERT_EQ(c.getDisplayRange(), whole);
    timeline->resetDisplayRangeToggle();
    EXPECT_EQ(c.getDisplayRange(), toggled);
}

// What the module sets up on its ruler, frame field, splits and buttons when
// its view is made: the ruler scrolls by whole pixels and draws markers, its
// snaps come from the module; the frame field counts
// scene frames from 0; the splits have thin dividers; the buttons are
// borderless, with their images.
TEST_F(QVTimelineModuleTest, ItsViewSetsUpTheRulerFieldSplitsAndButtons)
{
    QVTimeAxis& ruler = *timeline->timeAxis();
    EXPECT_TRUE(ruler.useScrollRect());
    EXPECT_TRUE(ruler.drawMarkers());
    // The cast gives the address of the module's delegate part, which can differ from the address
    // of the module itself when a class has several bases.
    EXPECT_EQ(ruler.snapsDelegate(), static_cast<QVTimebarSnapsDelegate*>(timeline));

    QVCurrentFrameField& field = *timeline->currentFrameField();
    EXPECT_EQ(field.minimumValue(), 0);
    ASSERT_NE(field.timecodeFormatter(), nullptr);
    // With scene times the field counts from the start of the scene, which goes with its minimum
    // of 0.
    EXPECT_TRUE(field.timecodeFormatter()->useSceneTimes());

    // A braced list in a for loop needs one type for all its entries, so the first pointer is cast
    // to that of the other two.
    for (WGSplitView* split : {static_cast<WGSplitView*>(timeline->splitView()), timeline->leftSplit(),
                               timeline->rightSplit()})
        EXPECT_EQ(split->dividerStyle(), 2);
    EXPECT_DOUBLE_EQ(timeline->dividerThickness(), 1);

    struct Button {
        WGSegmentedControl* control;
        std::vector<std::string> images;
    };
    // Images are listed in segment order, so this also fixes which segment does what. Segment 1 of
    // the first control is the one for behaviors, which the test of the buttons clicks.
    const Button buttons[] = {
        {timeline->layerListTools(), {"M_General_ShowMasks", "M_General_ShowBehaviors", "M_General_ShowFilters"}},
        {timeline->resetRangeButton(), {"M_Timeline_FitTimelineHorizontally"}},
        {timeline->snappingControl(), {"M_Timeline_Snapping"}},
        {timeline->showKeyframesControl(), {"M_Timeline_ShowTimelineKeyframes"}},
    };
    for (const Button& b : buttons) {
        ASSERT_NE(b.control, nullptr);
        SCOPED_TRACE(b.images.front());
        EXPECT_FALSE(b.control->isBordered());
        // The count is checked before the loop asks for each segment by its index.
        ASSERT_EQ(b.control->segmentCount(), static_cast<int>(b.images.size()));
        for (std::size_t i = 0; i < b.images.size(); ++i)
            EXPECT_EQ(b.control->segment(static_cast<int>(i)).imageName, b.images[i]);
    }
}

// The time side of the split between lists and timelines is the module's
// timeline view, whichever timelines stand in it; the upper timeline shown
// is the video one, else the audio one.
TEST_F(QVTimelineModuleTest, TheTimelineViewIsTheTimeSideOfTheSplit)
{
    ASSERT_GE(timeline->splitView()->subviews().size(), 2u);
    // The split holds the lists at index 0 and the time side at index 1.
    EXPECT_EQ(timeline->getTimelineView(), timeline->splitView()->subviews()[1].get());
    EXPECT_EQ(timeline->getTimelineView(), timeline->rightSplit());
    EXPECT_EQ(timeline->upperTimelineView(), timeline->timelineView(0));
    timeline->setTimeline(1, true);
    // From here only the audio timeline stands. The time side must remain the same view, while the
    // upper timeline changes.
    timeline->setTimeline(0, false);
    EXPECT_EQ(timeline->getTimelineView(), timeline->rightSplit());
    EXPECT_EQ(timeline->upperTimelineView(), timeline->timelineView(1));
    timeline->setTimeline(1, false);
    EXPECT_EQ(timeline->getTimelineView(), timeline->rightSplit()) << "with no timeline shown too";
    // With neither timeline shown there is no upper one, so callers must be ready for null even
    // though getTimelineView still answers.
    EXPECT_EQ(timeline->upperTimelineView(), nullptr);
}

// The layer lists hear the document through the module, once per word:
// while the module is hidden they hear nothing, and shown again they hear
// what was held, once.
TEST_F(QVTimelineModuleTest, TheLayerListsHearTheDocumentThroughTheModuleAndNotWhileItIsHidden)
{
    timeline->setTimeline(1, true);
    loop.runUntilIdle();
    QVTimelineLayerCoordinator* video = timeline->layerCoordinator(0);
    QVTimelineLayerCoordinator* audio = timeline->layerCoordinator(1);
    ASSERT_TRUE(video && audio);
    // The lists do not listen to the document themselves. If they did, each word would rebuild
    // them twice, and they would go on working while the module is hidden.
    EXPECT_FALSE(video->observesDocument());
    EXPECT_FALSE(audio->observesDocument());
    const int videoBefore = video->rebuildCount(), audioBefore = audio->rebuildCount();
    doc->postNotification(kQVNotifySceneChange);
    loop.runUntilIdle();
    EXPECT_EQ(video->rebuildCount(), videoBefore + 1) << "once, not once from the document and once from the module";
    EXPECT_EQ(audio->rebuildCount(), audioBefore + 1);

    // Two scene changes are posted while hidden, with the loop run after each, so the document
    // cannot have merged them. The module does, and each list is rebuilt once more in all: 2 above
    // the start, not 3.
    timeline->hide(nullptr);
    doc->postNotification(kQVNotifySceneChange);
    loop.runUntilIdle();
    doc->postNotification(kQVNotifySceneChange);
    loop.runUntilIdle();
    EXPECT_EQ(video->rebuildCount(), videoBefore + 1) << "nothing while the module is hidden";
    EXPECT_EQ(audio->rebuildCount(), audioBefore + 1);
    // The held word is delivered inside show itself, so the counts are right without another run
    // of the loop.
    timeline->show(nullptr);
    EXPECT_EQ(video->rebuildCount(), videoBefore + 2) << "what was held, once";
    EXPECT_EQ(audio->rebuildCount(), audioBefore + 2);
}

// Moving a divider or resizing a split holds the window's drawing until its
// next flush, so that lists and timelines appear together.
TEST_F(QVTimelineModuleTest, ResizingASplitHoldsTheWindowsDrawingUntilItsNextFlush)
{
    timeline->setTimeline(1, true);
    loop.runUntilIdle();
    // The backend is declared before the application and the application before the window; C++
    // destroys them in reverse, so each outlives what was built on it.
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window(application, content->frame());
    // Gives the fixture's view tree a real window, because the hold on drawing is a state of the
    // window.
    window.setContentView(content);
    loop.runUntilIdle();
    // Flushes what is left from building the window, so that a hold seen later can only come from
    // the case being run.
    window.displayIfNeeded();
    ASSERT_FALSE(window.updatesHeld());
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    // Three ways to the same hold: the module's own divider method, a divider moved directly on a
    // split, and a plain change of the split's frame. The last two do not go through a method of
    // the module.
    const Case cases[] = {
        {"the divider between lists and timelines", [&] { timeline->setDividerPosition(timeline->dividerPosition() + 30); }},
        {"the divider between the two timelines",
         [&] {
             WGSplitView& right = *timeline->rightSplit();
             right.setPositionOfDivider(right.positionOfDivider(0) - 20, 0);
         }},
        {"the whole split resized",
         [&] {
             ui::View& split = *timeline->splitView();
             split.setFrame(ui::Rect(split.frame().minX(), split.frame().minY(), split.frame().width() - 50,
                                     split.frame().height() - 10));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_TRUE(window.updatesHeld());
        // The hold must end with this flush, or the next case would find it already set and prove
        // nothing.
        window.displayIfNeeded();
        EXPECT_FALSE(window.updatesHeld()) << "the flush ends the hold";
    }
    // Takes the fixture's view out of the local window before that window is destroyed; an empty
    // view takes its place.
    window.setContentView(std::make_shared<ui::View>());
}

// The fit button logs its use; installing the view fits the display range
// without logging anything.
TEST_F(QVTimelineModuleTest, TheFitButtonLogsItsUseWithAnEmptyValue)
{
    QVMsgTracerEnableSentry logging(true);
    std::vector<std::string> logged;
    QVMsgTracerSetMessageObserver([&logged](const QVMsgTracerMessage& m) {
        logged.push_back(m.value("signature").value_or("") + "|" + m.value("signature2").value_or("") + "|" +
                         m.value("signature3").value_or(""));
    });
    // The clicked segment is set first because sendAction runs the button's action as a click on
    // that segment would.
    timeline->resetRangeButton()->setClickedSegment(0);
    timeline->resetRangeButton()->sendAction();
    // Compares the whole vector, so exactly one line may be logged. It ends in "|" because the
    // third value is empty.
    EXPECT_EQ(logged, std::vector<std::string>{"Reset Display Range Button|Timeline|"});
    QVMsgTracerSetMessageObserver({});
}

// The range the timeline scrolls over is the scene's widened by 43 pixels of
// the coordinator's scale on both sides.
TEST_F(QVTimelineModuleTest, TheTotalRangeTakesTheMarginAtTheCoordinatorsScale)
{
    QVTimingCoordinator& coordinator = *timeline->timingCoordinator();
    const double spp = CMTimeGetSeconds(coordinator.getSecondsPerPixel());
    // A scale of 0 would make the margin vanish and the checks below trivial.
    ASSERT_GT(spp, 0);
    const KWTimeRange sceneRange = scene->getTimeRange();
    const std::optional<KWTimeRange> total = timeline->getTotalRange();
    ASSERT_TRUE(total.has_value());
    // The margin is fixed in pixels, so it grows as the view zooms out: at 0.1 s per pixel it is
    // 4.3 s, at 0.01 s only 0.43 s.
    EXPECT_NEAR(CMTimeGetSeconds(total->start), CMTimeGetSeconds(sceneRange.start) - 43 * spp, 1e-3);
    EXPECT_NEAR(CMTimeGetSeconds(total->getEnd()), CMTimeGetSeconds(sceneRange.getEnd()) + 43 * spp, 1e-3);
}

// Snapping is the module's toggle while the window is open; the preference
// takes it when the view is removed, and a window opened next reads it.
TEST_F(QVTimelineModuleTest, TheSnappingToggleReachesThePreferenceWhenTheViewIsRemoved)
{
    QVPreferenceManager& prefs = *QVPreferenceManager::Instance();
    // Both starting values are tried, so a stored value that happens to be the default cannot pass
    // for one that was really written.
    for (const bool start : {false, true}) {
        SCOPED_TRACE(start);
        // Has to be set before the window is installed, because the module reads the preference
        // then and keeps its own copy.
        prefs.setTimelineSnapping(start);
        auto other = std::make_unique<QVObjCDocument>();
        auto window = std::make_unique<QVProjectWindowController>(other.get());
        auto shown = std::make_shared<ui::View>(ui::Rect(0, 0, 1400, 900));
        window->install(*shown);
        loop.runUntilIdle();
        QVTimelineModule& module = *window->mainTimelineModule();
        EXPECT_EQ(module.isSnapping(), start) << "read when the view is installed";
        EXPECT_EQ(module.snappingControl()->isSelectedForSegment(0), start);
        module.toggleSnapping();
        EXPECT_EQ(prefs.getTimelineSnapping(), start) << "not stored while the window is open";
        // Closing takes the view away, and that is the moment the toggle is stored. The check
        // comes before the controller is destroyed, so it is the closing and not the destructor
        // that counts.
        window->close();
        EXPECT_EQ(prefs.getTimelineSnapping(), !start) << "stored when the view goes";
        window.reset();
        other.reset();
        loop.runUntilIdle();
    }
}

// A time typed while a timeline has the focus: a key that is not "+", "-"
// or a digit, or any key with nothing selected, goes on; a confirmed entry
// moves the selection's start to the frame typed, or by it with a sign; a
// cancelled one changes nothing. The move tells the document 0x1000.
TEST_F(QVTimelineModuleTest, ATimeTypedForTheSelectionMovesItToOrByTheFrames)
{
    // The pop-up's panel is made in the application of the moment.
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVSceneNode* layer = app.createSceneNode(elementtest::classOf("QVImageElement_Factory"), KWString("Still"), 0);
    ASSERT_NE(layer, nullptr);
    scene->addRootNodeAfter(layer, nullptr);
    struct Case {
        const char* typed;
        bool select;
        const char* more; // typed into the pop-up; null: cancelled
        bool taken, opened;
        std::int64_t start;
    };
    // Each row starts from a still at frame 30. "+" then 5 gives 30 + 5 = 35, and "-" then 3 gives
    // 27, while 5 without a sign goes to frame 5. A letter, or a digit with nothing selected, is
    // not taken. The cancelled 7 is taken, since the pop-up did open, but the still stays at 30.
    const Case cases[] = {
        {"a", true, "", false, false, 30},   {"5", false, "", false, false, 30}, {"+", true, "5", true, true, 35},
        {"5", true, "", true, true, 5},      {"-", true, "3", true, true, 27},   {"7", true, nullptr, true, true, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.more ? c.more : " cancelled") + (c.select ? "" : ", nothing selected"));
        layer->setTimeExtent(KWTimeRange(frames(30), frames(60)));
        scene->clearSelection();
        if (c.select)
            scene->selectObject(layer, false, false);
        loop.runUntilIdle();
        // Cleared after the loop has delivered the words from setting up the case, so that only
        // those of the move are counted.
        recorder.words = 0;
        bool opened = false;
        std::string started;
        // Stands in for the user while the pop-up is up: it notes the text the pop-up starts with,
        // then either cancels or types the rest and confirms.
        QVTimingMoveController::modalHook() = [&](QVTimingMoveController& popUp) {
            opened = true;
            started = popUp.text();
            if (!c.more) {
                popUp.cancel();
                return;
            }
            popUp.insertText(c.more);
            popUp.confirm();
        };
        ui::Event key;
        key.type = ui::EventType::keyDown;
        // Both texts of the event are filled in, as they would be for a key pressed without
        // modifiers.
        key.characters = key.charactersIgnoringModifiers = c.typed;
        EXPECT_EQ(timeline->typeTimeForSelection(key), c.taken);
        // The hook refers to locals of this round of the loop, so it is taken off before they go
        // out of scope.
        QVTimingMoveController::modalHook() = nullptr;
        loop.runUntilIdle();
        EXPECT_EQ(opened, c.opened);
        if (opened) {
            EXPECT_EQ(started, c.typed) << "the pop-up starts with what was typed";
        }
        EXPECT_EQ(CMTimeCompare(layer->getTimeExtent().start, frames(c.start)), 0)
            << CMTimeGetSeconds(layer->getTimeExtent().start) / CMTimeGetSeconds(fd);
        EXPECT_EQ(CMTimeCompare(layer->getTimeExtent().duration, frames(60)), 0);
        // 30 is the starting frame, so any other expected start means that a move took place. The
        // word must be missing when the entry was refused or cancelled.
        EXPECT_EQ((recorder.words & 0x1000u) != 0, c.start != 30) << "0x1000 after a move";
    }
}

// The timelines' four context menus show the keys of the user's command
// set: each item takes the key bound to its command, in the video and the
// audio timeline's menus alike; an item whose command has no key has none.
TEST_F(QVTimelineModuleTest, TheContextMenusShowTheKeysOfTheCommandSet)
{
    WGCommandsController commands;
    commands.addCommand({"i", ui::kCommandKeyMask | ui::kShiftKeyMask, "insertTime:", "", 0});
    commands.addCommand({"x", ui::kCommandKeyMask, "cut:", "", 0});
    commands.addCommand({"a", ui::kCommandKeyMask, "selectAll:", "", 0});
    commands.addCommand({"m", ui::kControlKeyMask, "muteObjects:", "", 0});
    // The menus look up their keys while the module's view is being made, so the command set has
    // to be in place before that.
    WGCommandsController::setSharedController(&commands);
    QVTimelineModule module;
    module.view();
    // The command set is a local object, so the shared pointer to it is cleared again. The keys
    // looked up below must by then be stored in the menu items themselves.
    WGCommandsController::setSharedController(nullptr);
    // Looks for the first item with the command. A missing item answers "(no item)", which cannot
    // be mistaken for an item without a key, whose key is empty.
    const auto keyOf = [](ui::Menu* menu, const std::string& command) -> std::pair<std::string, ui::ModifierFlags> {
        if (menu)
            for (const auto& item : menu->items())
                if (item->command() == command)
                    return {item->keyEquivalent(), item->keyEquivalentModifiers()};
        return {"(no item)", 0};
    };
    struct Case {
        const char* menu;
        ui::Menu* in;
        const char* command;
        std::string key;
        ui::ModifierFlags modifiers;
    };
    // createMarker: and group: were not given a key above, so they must show an empty one without
    // modifiers. cut: and selectAll: are looked up in both timelines' menus, insertTime: and
    // muteObjects: in the one that has them.
    const Case cases[] = {
        {"video gutter", module.gutterMenu(0), "insertTime:", "i", ui::kCommandKeyMask | ui::kShiftKeyMask},
        {"video gutter", module.gutterMenu(0), "selectAll:", "a", ui::kCommandKeyMask},
        {"video gutter", module.gutterMenu(0), "createMarker:", "", 0},
        {"video object", module.objectMenu(0), "cut:", "x", ui::kCommandKeyMask},
        {"video object", module.objectMenu(0), "group:", "", 0},
        {"audio gutter", module.gutterMenu(1), "selectAll:", "a", ui::kCommandKeyMask},
        {"audio object", module.objectMenu(1), "cut:", "x", ui::kCommandKeyMask},
        {"audio object", module.objectMenu(1), "muteObjects:", "m", ui::kControlKeyMask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + " " + c.command);
        EXPECT_EQ(keyOf(c.in, c.command), std::make_pair(c.key, c.modifiers));
    }
}

TEST(QVTimelineContainerViewTest, ItsTimelineAndScrollerTakeItsHeight)
{
    QVTimelineContainerView container(ui::Rect(0, 0, 300, 100));
    // The timeline and the scroller share the 300 points as 285 and 15, which sets the proportions
    // the container has to keep.
    auto timelineView = std::make_shared<ui::View>(ui::Rect(0, 0, 285, 100));
    auto scroller = std::make_shared<WGScroller>(ui::Rect(285, 0, 15, 100));
    container.addSubview(timelineView);
    container.addSubview(scroller);
    // Of the new 400 points the scroller keeps its 15, so the timeline gets 385 and the scroller
    // starts there. The container's own top of 10 plays no part in the children's frames.
    container.setFrame(ui::Rect(0, 10, 400, 240));
    EXPECT_EQ(timelineView->frame().height(), 240);
    EXPECT_EQ(timelineView->frame().width(), 385) << "the timeline grows with the width";
    EXPECT_EQ(scroller->frame().minX(), 385) << "the scroller keeps to the right edge";
    EXPECT_EQ(scroller->frame().width(), 15);
    // Half a point is under the limit of one, so the height is not passed on and the timeline
    // stays 240 high, ready for when the container grows again.
    container.setFrame(ui::Rect(0, 10, 400, 0.5));
    EXPECT_EQ(timelineView->frame().height(), 240) << "a container under a point high leaves them";
}

} // namespace
