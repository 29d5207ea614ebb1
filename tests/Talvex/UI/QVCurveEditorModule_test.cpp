// The keyframe editor in a project window installed offscreen: its curves
// cover the same width as the timeline's tracks (both leave the scroll bar
// column at the right), so a time lies at the same x in both; the divider
// between its channel list and its curves stops 240 points from either
// edge and moves the timeline's; the Edit menu's copy, cut and paste reach
// its controller through the curve view; its own time ruler takes its
// place over the curves only while the timeline is hidden.

#include "ProjectWindowFixture.h"
#include "support/TimelinePreferences.h"

#include <Talvex/UI/QVCurveEditorModule.h>
#include <splinery/QVCurveEditorChannelList.h>
#include <Talvex/UI/QVDocumentWindowResponder.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVModuleFillView.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimelineViewMulti.h>
#include <Talvex/UI/QVTimingVerticalSplitView.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/UI/QVYtCurveEditorView.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVTimingMarkers.h>
#include <Talvex/UI/state/QVCurveEditorState.h>

#include <splinery/QVCurveSet.h>

#include <paramlink/QVCurveSetListSerializer.h>
#include <runtime/Pasteboard.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSplitView.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using projectwindowfixture::ProjectWindowFixture;

class CurveEditorModuleTest : public ProjectWindowFixture {
protected:
    CurveEditorModuleTest()
    {
        timeline = controller->mainTimelineModule();
        curves = controller->mainCurveEditorModule();
        timeline->setTimeline(1, false);
        timeline->setTimeline(0, true);
        if (!curves->isVisible())
            controller->documentResponder()->toggleCurveEditor();
        loop.runUntilIdle();
    }
    ~CurveEditorModuleTest() override { plexa::test::resetTimelinePreferences(); }
    /// Drags the curve editor's divider from where it is to x (its split's coordinates).
    void dragDivider(double x)
    {
        WGSplitView& split = *curves->pSplitView();
        const double from = split.positionOfDivider(0);
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.locationInWindow = split.convertToWindow({from + split.dividerThickness() / 2, 30});
        split.mouseDown(e);
        e.type = ui::EventType::leftMouseDragged;
        e.locationInWindow = split.convertToWindow({x + split.dividerThickness() / 2, 30});
        split.mouseDragged(e);
        e.type = ui::EventType::leftMouseUp;
        split.mouseUp(e);
    }
    QVTimelineModule* timeline = nullptr;
    QVCurveEditorModule* curves = nullptr;
};

// A time at the same x in the curves and over the timeline's tracks (the
// ruler the diamonds are drawn under), across the shown range and after the
// divider moved.
TEST_F(CurveEditorModuleTest, AKeyLiesAtTheSameXInTheCurvesAndInTheTimeline)
{
    ASSERT_TRUE(curves->isVisible());
    QVYtCurveEditorView* view = curves->curveView();
    QVTimeAxis* ruler = timeline->timeAxis();
    QVTimelineViewMulti* tracks = timeline->timelineView(0);
    ASSERT_NE(tracks, nullptr);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(ruler, nullptr);
    for (double divider : {300.0, 420.5}) {
        SCOPED_TRACE(divider);
        controller->mainTimingModule()->setSplitViewDividerPositions(divider);
        curves->followTimeline();
        ASSERT_GT(view->bounds().width(), 0);
        const ui::Rect c = view->convertRectToWindow(view->bounds());
        const ui::Rect r = ruler->convertRectToWindow(ruler->bounds());
        EXPECT_DOUBLE_EQ(c.minX(), r.minX());
        EXPECT_DOUBLE_EQ(c.width(), r.width());
        ASSERT_NE(curves->curveEditorScrollbarView(), nullptr);
        EXPECT_DOUBLE_EQ(curves->curveEditorScrollbarView()->frame().width(), QVTimelineModule::kScrollerWidth);
        const KWTimeRange shown = view->displayRange();
        for (double f : {0.0, 0.25, 0.5, 0.9}) {
            const CMTime t = CMTimeMakeWithSeconds(
                CMTimeGetSeconds(shown.start) + f * CMTimeGetSeconds(shown.duration), 600000);
            const double inCurves = view->convertToWindow(view->getPointScreen(CMTimeGetSeconds(t), 0)).x;
            const double inTimeline = ruler->convertToWindow({ruler->xForTime(t), 0}).x;
            EXPECT_NEAR(inCurves, inTimeline, 0.5) << f;
            // The rows draw their diamonds at the timeline view's x of the key.
            const double inRows = tracks->convertToWindow({tracks->xForTime(t), 0}).x;
            EXPECT_NEAR(inCurves, inRows, 1.0) << f;
        }
    }
}

// The divider between the channel list and the curves stops 240 points from
// either edge; where it stops, the timeline's layer column follows.
TEST_F(CurveEditorModuleTest, TheDividerStopsTwoHundredFortyPointsFromEitherEdge)
{
    WGSplitView* split = curves->pSplitView();
    ASSERT_NE(split, nullptr);
    const double width = split->bounds().width();
    ASSERT_GT(width, 600);
    struct Case {
        double to;
        double expected;
    };
    const Case cases[] = {{400, 400}, {100, 240}, {239.5, 240}, {width - 100, width - 240}, {300.5, 300.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        dragDivider(c.to);
        EXPECT_DOUBLE_EQ(curves->curveEditor()->dividerPosition(), c.expected);
        EXPECT_DOUBLE_EQ(curves->dividerPosition(), c.expected);
        EXPECT_DOUBLE_EQ(timeline->dividerPosition(), c.expected);
        EXPECT_FALSE(curves->externalModuleIsSettingDividerPosition());
        EXPECT_FALSE(curves->curveEditor()->externalModuleIsSettingDividerPosition());
    }
    // The limits of another split, or of another divider, are the proposals.
    WGSplitView other;
    EXPECT_DOUBLE_EQ(curves->curveEditor()->splitViewConstrainMinCoordinate(other, 10, 0), 10);
    EXPECT_DOUBLE_EQ(curves->curveEditor()->splitViewConstrainMinCoordinate(*split, 10, 1), 10);
    EXPECT_DOUBLE_EQ(curves->curveEditor()->splitViewConstrainMaxCoordinate(*split, width, 1), width);
}

// The curve view answers the Edit menu's copy, cut and paste through the
// module: Paste is off while the board holds nothing of ours, a cut posts
// the value-change word.
TEST_F(CurveEditorModuleTest, TheEditMenusCopyCutAndPasteGoThroughTheModuleToTheController)
{
    QVYtCurveEditorView* view = curves->curveView();
    ASSERT_NE(view, nullptr);
    rt::Pasteboard::general().clearContents();
    for (const char* command : {"copy:", "cut:", "paste:"})
        EXPECT_TRUE(view->respondsToCommand(command)) << command;
    EXPECT_FALSE(QVCurveEditorModule::isEditCommand("delete:"));
    ui::MenuItem paste("Paste", "paste:");
    EXPECT_FALSE(view->validate("paste:", &paste)) << "nothing to paste";
    EXPECT_FALSE(curves->validateMenuItem("paste:", nullptr));
    recorder.words = 0;
    EXPECT_TRUE(view->perform("cut:", nullptr));
    EXPECT_TRUE(view->perform("copy:", nullptr));
    EXPECT_TRUE(view->perform("paste:", nullptr));
    loop.runUntilIdle();
    EXPECT_TRUE(recorder.words & 0x8u);
    EXPECT_FALSE(curves->performEditCommand("delete:"));
}

// What the module tells the window about itself: its label, sizes, key
// equivalent (the View menu's Command-8), no header bar, not ordered below;
// it is scrubbing exactly while its own ruler is.
TEST_F(CurveEditorModuleTest, TheModuleDescribesItselfToTheWindow)
{
    EXPECT_EQ(curves->label(), "Curve Editor");
    EXPECT_EQ(curves->viewMinSize().width, 300);
    EXPECT_EQ(curves->viewMinSize().height, 42);
    EXPECT_EQ(curves->viewMaxSize().width, 2147483647.0);
    EXPECT_EQ(curves->viewMaxSize().height, 2147483647.0);
    EXPECT_EQ(curves->keyEquivalent(), "8");
    EXPECT_EQ(curves->keyEquivalentModifierMask(), ui::kCommandKeyMask);
    EXPECT_FALSE(curves->wantsHeaderBar());
    EXPECT_FALSE(curves->isViewOrderedBelow());
    QVTimeAxis* axis = curves->timeAxis();
    ASSERT_NE(axis, nullptr);
    EXPECT_FALSE(curves->scrubbing());
    curves->didToggleTimeline(false);
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.locationInWindow = axis->convertToWindow({axis->bounds().width() / 2, axis->bounds().height() / 2});
    axis->mouseDown(e);
    EXPECT_TRUE(curves->scrubbing()) << "its ruler scrubbed";
    e.type = ui::EventType::leftMouseUp;
    axis->mouseUp(e);
    EXPECT_FALSE(curves->scrubbing());
    curves->didToggleTimeline(true);
}

// Hidden, the editor holds the document's notifications back as one word
// and tells it once when shown again (nothing when nothing came). Installed
// again, it takes the project's auto-zoom switch and puts its shown ruler
// back in the timeline's coordinator once; taken out, the ruler leaves it.
TEST_F(CurveEditorModuleTest, NotificationsWaitWhileHiddenAndInstallingConnectsTheRulerOnce)
{
    ASSERT_TRUE(curves->isVisible());
    EXPECT_FALSE(curves->isQueueingNotifications());
    const struct {
        const char* what;
        std::vector<std::uint32_t> posted;
        std::uint32_t held;
    } cases[] = {
        {"two words", {0x8, 0x20}, 0x28},
        {"one word twice", {0x1, 0x1}, 0x1},
        {"nothing", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->documentResponder()->toggleCurveEditor();
        loop.runUntilIdle();
        ASSERT_FALSE(curves->isVisible());
        EXPECT_TRUE(curves->isQueueingNotifications());
        for (std::uint32_t flags : c.posted)
            curves->notify(flags);
        EXPECT_EQ(curves->queuedNotificationFlags(), c.held);
        controller->documentResponder()->toggleCurveEditor();
        loop.runUntilIdle();
        ASSERT_TRUE(curves->isVisible());
        EXPECT_FALSE(curves->isQueueingNotifications());
        EXPECT_EQ(curves->queuedNotificationFlags(), 0u) << "told once";
    }

    QVCurveEditorState* state = curves->curveEditor()->curveEditorState();
    ASSERT_NE(state, nullptr);
    QVTimingCoordinator* coordinator = timeline->timingCoordinator();
    ASSERT_NE(coordinator, nullptr);
    QVTimeAxis* axis = curves->timeAxis();
    auto inCoordinator = [&] {
        return std::count(coordinator->views().begin(), coordinator->views().end(),
                          static_cast<QVTimingView*>(axis));
    };
    for (const bool autoZoom : {true, false}) {
        state->setAutoZoom(autoZoom);
        curves->moduleViewWasInstalled(*curves);
        EXPECT_EQ(curves->curveEditor()->autoZoom(), autoZoom);
    }
    EXPECT_EQ(inCoordinator(), 0) << "a hidden ruler stays out";
    curves->didToggleTimeline(false);
    EXPECT_EQ(inCoordinator(), 1);
    curves->moduleViewWasInstalled(*curves);
    EXPECT_EQ(inCoordinator(), 1) << "not a second time";
    curves->moduleViewWillBeRemoved(*curves);
    EXPECT_EQ(inCoordinator(), 0);
    EXPECT_EQ(axis->timingCoordinator(), nullptr);
    curves->moduleViewWasInstalled(*curves);
    EXPECT_EQ(inCoordinator(), 1);
    curves->didToggleTimeline(true);
    EXPECT_EQ(inCoordinator(), 0);
}

// The editor's own ruler shows over the curves only while the timeline is
// hidden: the curves then begin under it; shown again, they take its place.
// The header boxes behind the editor's top row are the timing area's dark
// grey under the timeline and the window's background without it.
TEST_F(CurveEditorModuleTest, ItsOwnTimeRulerShowsOnlyWhileTheTimelineIsHidden)
{
    QVYtCurveEditorView* view = curves->curveView();
    QVTimeAxis* axis = curves->timeAxis();
    ASSERT_NE(axis, nullptr);
    ASSERT_TRUE(axis->isHidden());
    const ui::Rect before = view->frame();
    QVModuleFillView* headers[] = {curves->leftHeaderView(), curves->rightHeaderView()};
    for (QVModuleFillView* box : headers) {
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->fillColor(), ui::Color::rgb(0.2, 0.2, 0.2)) << "under the timeline";
        EXPECT_FALSE(box->isHidden());
    }
    EXPECT_DOUBLE_EQ(headers[1]->frame().height(), curves->markerStrip()->frame().height()) << "behind the strip";
    EXPECT_EQ(axis->getCacheDisplayManager(), nullptr);
    curves->didToggleTimeline(false);
    for (QVModuleFillView* box : headers)
        EXPECT_EQ(box->fillColor(), ui::SystemColor::windowBackgroundColor());
    EXPECT_FALSE(axis->isHidden());
    ASSERT_NE(controller->mainCanvasModule(), nullptr);
    EXPECT_EQ(axis->getCacheDisplayManager(), controller->mainCanvasModule()->cacheDisplayManager())
        << "the ruler marks the canvas's cached frames";
    EXPECT_DOUBLE_EQ(view->frame().minY(), axis->frame().maxY()) << "the curves end where the ruler begins";
    EXPECT_DOUBLE_EQ(view->frame().height(), before.height() - axis->frame().height());
    EXPECT_DOUBLE_EQ(axis->frame().width(), view->frame().width());
    curves->didToggleTimeline(true);
    EXPECT_TRUE(axis->isHidden());
    EXPECT_EQ(axis->getCacheDisplayManager(), nullptr);
    EXPECT_EQ(view->frame(), before);
    for (QVModuleFillView* box : headers)
        EXPECT_EQ(box->fillColor(), ui::Color::rgb(0.2, 0.2, 0.2));
}

// The curves are one of the timeline coordinator's time views: a range the
// coordinator settles on reaches them without the module, and while the
// editor shows its own ruler (the timeline hidden) their width sets the
// coordinator's scale; with the timeline back, its tracks lead again. A
// curve view that goes away leaves the coordinator's views.
TEST_F(CurveEditorModuleTest, TheCurvesFollowTheTimelinesCoordinatorAndLeadItWhileTheTimelineIsHidden)
{
    QVYtCurveEditorView* view = curves->curveView();
    QVTimingCoordinator* coordinator = timeline->timingCoordinator();
    QVTimelineViewMulti* tracks = timeline->timelineView(0);
    ASSERT_NE(coordinator, nullptr);
    ASSERT_NE(tracks, nullptr);
    const auto listed = [&](const QVTimingView* v) {
        const auto& views = coordinator->views();
        return std::count(views.begin(), views.end(), v);
    };
    EXPECT_EQ(listed(view), 1);
    EXPECT_EQ(view->timingCoordinator(), coordinator);
    EXPECT_EQ(curves->curveEditor()->timingCoordinator(), coordinator);
    EXPECT_EQ(coordinator->masterView(), static_cast<QVTimingView*>(tracks));
    // Attaching again (each notification pass does) keeps one entry.
    curves->followTimeline();
    EXPECT_EQ(listed(view), 1);

    struct Case {
        bool timelineShown;
        double start, duration;
    };
    for (const Case& c : {Case{false, 1, 4}, Case{false, 2.5, 3}, Case{true, 0.5, 6}, Case{true, 1, 2}}) {
        SCOPED_TRACE(c.start);
        curves->didToggleTimeline(c.timelineShown);
        const QVTimingView* lead = c.timelineShown ? static_cast<QVTimingView*>(tracks) : view;
        EXPECT_EQ(coordinator->masterView(), lead);
        coordinator->setDisplayRange(KWTimeRange(CMTimeMakeWithSeconds(c.start, 600), CMTimeMakeWithSeconds(c.duration, 600)));
        const KWTimeRange range = coordinator->getDisplayRange();
        ASSERT_GT(CMTimeGetSeconds(range.duration), 0);
        EXPECT_NEAR(CMTimeGetSeconds(view->displayRange().start), CMTimeGetSeconds(range.start), 1e-6);
        EXPECT_NEAR(CMTimeGetSeconds(view->displayRange().duration), CMTimeGetSeconds(range.duration), 1e-6);
        const double leadWidth = c.timelineShown ? tracks->frame().width() : view->frame().width();
        ASSERT_GT(leadWidth, 0);
        EXPECT_NEAR(CMTimeGetSeconds(coordinator->getSecondsPerPixel()) * leadWidth,
                    CMTimeGetSeconds(range.duration), 1e-6);
    }

    const std::size_t count = coordinator->views().size();
    auto spare = std::make_unique<QVYtCurveEditorView>(ui::Rect(0, 0, 400, 100));
    coordinator->addView(spare.get());
    EXPECT_EQ(listed(spare.get()), 1);
    spare.reset();
    EXPECT_EQ(coordinator->views().size(), count);
    EXPECT_EQ(listed(view), 1);
}

// As the project is written the window's editor puts its own curve sets,
// with their letters, into the scene's list (the scene asks through the
// window document); automatic sets are not written.
TEST_F(CurveEditorModuleTest, TheScenesCurveSetListIsFilledFromTheWindowsEditorAsTheProjectIsWritten)
{
    QVYtCurveEditorCtrl* editor = curves->curveEditor();
    auto set = std::make_shared<QVCurveSetMutable>(editor->nextCurveSetId(), "Mine");
    set->setShortcut('k');
    editor->addCurveSet(set);
    editor->setSelectedCurveSet(set);
    QVCurveSetListSerializer& list = scene->getCurveSetLists();
    list.clear();
    scene->getCurveSetListFromCurveEditor();
    ASSERT_EQ(list.getElements().size(), 1u);
    const QVCurveSetListSerializer::Element& e = list.getElements()[0];
    EXPECT_EQ(e.name, "set");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"id", std::to_string(set->curveSetId())}, {"name", "Mine"}, {"shortcut", "k"}};
    EXPECT_EQ(e.attributes, expected);
    EXPECT_EQ(list.getSelectedCurveSet(), set->curveSetId());
}

// Toggling the editor from the View menu: the toggle is over afterwards,
// the editor's ruler stays hidden while the timeline shows, and the list
// keeps the timeline's divider.
TEST_F(CurveEditorModuleTest, ATogglePutsTheListOnTheTimelinesDividerAndKeepsTheRulerHidden)
{
    controller->documentResponder()->toggleCurveEditor();
    EXPECT_FALSE(curves->isVisible());
    EXPECT_FALSE(curves->togglingCurveEditor());
    timeline->splitView()->setPositionOfDivider(333, 0);
    controller->documentResponder()->toggleCurveEditor();
    ASSERT_TRUE(curves->isVisible());
    EXPECT_FALSE(curves->togglingCurveEditor());
    EXPECT_TRUE(curves->timeAxis()->isHidden());
    EXPECT_DOUBLE_EQ(curves->curveEditor()->dividerPosition(), timeline->dividerPosition());
    EXPECT_DOUBLE_EQ(curves->curveEditor()->dividerPosition(), 333);
}

// A pinch over the curves zooms the time the timeline and the curves share:
// the zoom factor set is the one read before less half the magnification
// (the factor read back is the scroller's knob, which also counts the
// gutters, so it is compared through the range that factor gives) and the
// curves take the range it shows; a turn changes nothing.
TEST_F(CurveEditorModuleTest, APinchOverTheCurvesZoomsTheSharedTimeAndATurnChangesNothing)
{
    QVYtCurveEditorView* view = curves->curveView();
    QVTimingCoordinator* coordinator = timeline->timingCoordinator();
    ASSERT_NE(coordinator, nullptr);
    coordinator->setZoomFactor(0.5);
    curves->followTimeline();
    const ui::Point middle = view->convertToWindow({view->bounds().width() / 2, view->bounds().height() / 2});
    struct Case {
        ui::GestureType type;
        double amount;
        double zoomChange;
    };
    const Case cases[] = {{ui::GestureType::magnify, 0.2, -0.1},
                          {ui::GestureType::magnify, -0.3, 0.15},
                          {ui::GestureType::rotate, 15, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        const double before = coordinator->getZoomFactor();
        const KWTimeRange rangeBefore = coordinator->getDisplayRange();
        ui::Event e;
        e.locationInWindow = middle;
        (c.type == ui::GestureType::magnify ? e.magnification : e.rotation) = c.amount;
        ui::GestureResponder& pad = *view;
        EXPECT_TRUE(c.type == ui::GestureType::magnify ? pad.magnifyWithEvent(e) : pad.rotateWithEvent(e));
        const KWTimeRange shared = coordinator->getDisplayRange();
        if (c.zoomChange < 0)
            EXPECT_LT(coordinator->getZoomFactor(), before);
        else if (c.zoomChange > 0)
            EXPECT_GT(coordinator->getZoomFactor(), before);
        else
            EXPECT_EQ(coordinator->getZoomFactor(), before);
        if (c.zoomChange != 0) {
            coordinator->setZoomFactor(before + c.zoomChange);
            EXPECT_EQ(coordinator->getDisplayRange(), shared) << "the range of the factor less half the pinch";
        }
        EXPECT_NEAR(CMTimeGetSeconds(view->displayRange().start), CMTimeGetSeconds(shared.start), 1e-6);
        EXPECT_NEAR(CMTimeGetSeconds(view->displayRange().duration), CMTimeGetSeconds(shared.duration), 1e-6);
        if (c.zoomChange == 0)
            EXPECT_EQ(CMTimeCompare(shared.duration, rangeBefore.duration), 0) << "a turn leaves the time alone";
        else
            EXPECT_NE(CMTimeCompare(shared.duration, rangeBefore.duration), 0);
    }
}

// The toolbar: four segments (clear, fit, snapshot, snapping) over the
// channel list. The snapping segment switches the snapping of dragged keys
// on and off and the project keeps it; the clear segment works only while a
// custom set is selected; fit is no switch.
TEST_F(CurveEditorModuleTest, TheToolbarsSnappingSegmentSwitchesSnappingAndClearWaitsForACustomSet)
{
    QVYtCurveEditorCtrl* editor = curves->curveEditor();
    WGSegmentedControl* controls = editor->curveControls();
    ASSERT_NE(controls, nullptr);
    ASSERT_EQ(controls->segmentCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(controls->segment(i).imageName, QVYtCurveEditorCtrl::kCurveControlImages[i]);
        EXPECT_FALSE(controls->segment(i).image.isNull()) << controls->segment(i).imageName;
    }
    ASSERT_FALSE(controls->isHidden());
    EXPECT_GT(controls->frame().width(), 0);
    const ui::Rect list = curves->channelList()->convertRectToWindow(curves->channelList()->bounds());
    const ui::Rect bar = controls->convertRectToWindow(controls->bounds());
    EXPECT_LE(bar.maxY(), list.minY()) << "over the channel list";
    EXPECT_LE(bar.maxX(), list.maxX());
    auto click = [&](int segment) {
        const ui::Rect r = controls->rectForSegment(segment);
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.locationInWindow = controls->convertToWindow({r.minX() + r.width() / 2, r.minY() + r.height() / 2});
        controls->mouseDown(e);
        e.type = ui::EventType::leftMouseUp;
        controls->mouseUp(e);
    };
    QVCurveEditorState* state = doc->getCurveEditorState();
    ASSERT_NE(state, nullptr);
    const bool was = state->getSnapping();
    for (bool expected : {!was, was}) {
        click(3);
        EXPECT_EQ(state->getSnapping(), expected);
        EXPECT_EQ(curves->curveView()->snapCursor(), expected);
        EXPECT_EQ(controls->isSelectedForSegment(3), expected);
    }
    click(1);
    EXPECT_FALSE(controls->isSelectedForSegment(1)) << "fit is no switch";
    ASSERT_TRUE(curves->selectCurveSetNamed("all"));
    EXPECT_FALSE(controls->isEnabledForSegment(0));
    auto custom = std::make_shared<QVCurveSetMutable>(editor->nextCurveSetId(), "mine");
    editor->addCurveSet(custom);
    editor->setSelectedCurveSet(custom);
    EXPECT_TRUE(controls->isEnabledForSegment(0));
}

// A project saved with the curve editor showing 2 s to 4.5 s (inside the
// new project's five seconds: the coordinator keeps a shown range within
// the project) opens, once the editor is shown, with the timeline and the
// curves on that range; shown again later, the editor keeps the time the
// timeline shows then.
class CurveEditorReopenTest : public ProjectWindowFixture {};

TEST_F(CurveEditorReopenTest, TheTimeRangeSavedWithTheProjectIsShownAgainAndOnlyOnce)
{
    QVTimelineModule* timeline = controller->mainTimelineModule();
    QVCurveEditorModule* curves = controller->mainCurveEditorModule();
    ASSERT_FALSE(curves->isVisible());
    QVCurveEditorState* state = doc->getCurveEditorState();
    ASSERT_NE(state, nullptr);
    ASSERT_GE(CMTimeGetSeconds(scene->getTimeRange().duration), 4.5);
    state->setDisplayRange(KWTimeRange(CMTimeMake(2, 1), CMTimeMake(5, 2)));
    QVTimingCoordinator* coordinator = timeline->timingCoordinator();
    ASSERT_NE(coordinator, nullptr);
    // The timeline's own zooming while the editor is hidden leaves the saved
    // range alone.
    coordinator->setDisplayRange(KWTimeRange(CMTimeMake(1, 2), CMTimeMake(1, 1)));
    curves->followTimeline();
    loop.runUntilIdle();
    ASSERT_TRUE(state->getDisplayRange().has_value());
    EXPECT_NEAR(CMTimeGetSeconds(state->getDisplayRange()->start), 2, 1e-9) << "kept while hidden";
    controller->documentResponder()->toggleCurveEditor();
    loop.runUntilIdle();
    ASSERT_TRUE(curves->isVisible());
    auto expectRange = [&](double start, double duration, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_NEAR(CMTimeGetSeconds(coordinator->getDisplayRange().start), start, 1e-3);
        EXPECT_NEAR(CMTimeGetSeconds(coordinator->getDisplayRange().duration), duration, 1e-3);
        EXPECT_NEAR(CMTimeGetSeconds(curves->curveView()->displayRange().start), start, 1e-3);
        EXPECT_NEAR(CMTimeGetSeconds(curves->curveView()->displayRange().duration), duration, 1e-3);
        ASSERT_TRUE(state->getDisplayRange().has_value());
        EXPECT_NEAR(CMTimeGetSeconds(state->getDisplayRange()->start), start, 1e-3);
    };
    expectRange(2, 2.5, "the saved range");
    EXPECT_FALSE(curves->curveEditor()->isLoading());
    controller->documentResponder()->toggleCurveEditor();
    coordinator->setDisplayRange(KWTimeRange(CMTimeMake(1, 1), CMTimeMake(3, 1)));
    controller->documentResponder()->toggleCurveEditor();
    loop.runUntilIdle();
    expectRange(1, 3, "shown again");
}

} // namespace
