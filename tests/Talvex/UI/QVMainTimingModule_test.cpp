// The timing area of a project window installed offscreen: the control
// strip's divider shared with the timeline and the keyframe editor, the
// layer-list size pop-up, the play line's place and the area's commands.

#include "ProjectWindowFixture.h"
#include "support/TimelinePreferences.h"

#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVDocumentWindowResponder.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVPlaylineView.h>
#include <Talvex/UI/QVPlaylineWindow.h>
#include <Talvex/UI/QVSplitView.h>
#include <Talvex/UI/QVTCMPopUpButtonCell.h>
#include <Talvex/UI/QVTimelineCurveEditorModule.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineLayerList.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimingControlModule.h>
#include <Talvex/UI/QVTimingVerticalSplitView.h>
#include <Talvex/UI/QVYtCurveEditorAudioDelegate.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/UI/QVYtCurveEditorView.h>
#include <Talvex/UI/state/QVCurveEditorState.h>

#include <runtime/NotificationCenter.h>
#include <ui/Menu.h>
#include <widgetry/WGSegmentedControl.h>

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSplitView.h>

#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using projectwindowfixture::ProjectWindowFixture;

// The module pointers below are borrowed from the controller that the base fixture provides. They
// are fetched in the constructor body, which runs after the base is complete, so every test starts
// with them set and nothing here deletes them.
class QVMainTimingModuleTest : public ProjectWindowFixture {
protected:
    QVMainTimingModuleTest()
    {
        timing = controller->mainTimingModule();
        strip = controller->mainTimingControlModule();
        timeline = controller->mainTimelineModule();
        curves = controller->mainCurveEditorModule();
        // The video timeline alone, whatever earlier tests left in the
        // preferences.
        timeline->setTimeline(1, false);
        // Timeline 0 is the video timeline. The pair of calls fixes one starting layout, because
        // the heights and dividers measured below depend on which timelines show.
        timeline->setTimeline(0, true);
    }
    // Runs before the base fixture is torn down, and also when an ASSERT has left a test early, so
    // the timeline preferences a test changed do not reach the next one.
    ~QVMainTimingModuleTest() override { plexa::test::resetTimelinePreferences(); }
    /// Drags the strip's divider from where it is to x (window coordinates).
    void dragDivider(double x)
    {
        // The three mouse handlers are called directly on the split view, not through the window,
        // so no hit testing takes part. Both the starting position and x are read in the split's
        // own coordinates and converted, because locationInWindow holds window coordinates. The y
        // of 10 lies inside the strip's 22 points.
        QVSplitView& split = *strip->splitView();
        const double from = strip->dividerPosition();
        // The press is at the divider's own position, so the divider travels by x less that
        // position: from 310, a drag to 400 moves it 90 points.
        const ui::Point start = split.convertToWindow({from, 10});
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.locationInWindow = start;
        split.mouseDown(e);
        e.type = ui::EventType::leftMouseDragged;
        e.locationInWindow = split.convertToWindow({x, 10});
        split.mouseDragged(e);
        // The release keeps the location of the last drag, so it adds no movement of its own.
        e.type = ui::EventType::leftMouseUp;
        split.mouseUp(e);
    }
    QVMainTimingModule* timing = nullptr;
    QVTimingControlModule* strip = nullptr;
    QVTimelineModule* timeline = nullptr;
    QVCurveEditorModule* curves = nullptr;
};

TEST_F(QVMainTimingModuleTest, TheAreaHoldsTheStripOverTheTimelineAndKeyframeEditor)
{
    EXPECT_EQ(timing->viewMinSize().width, 540);
    EXPECT_EQ(timing->viewMinSize().height, 220);
    EXPECT_EQ(strip->viewMinSize().height, 22);
    EXPECT_EQ(strip->viewMaxSize().height, 22);
    EXPECT_EQ(controller->mainTimelineCurveEditorModule()->viewMinSize().height, 83);
    EXPECT_EQ(strip->view()->frame().height(), 22);
    // Each sits in a host view of its own: the strip's over the main one.
    ui::View* container = controller->mainTimelineCurveEditorModule()->view().get();
    ASSERT_NE(timing->timingControlView(), nullptr);
    ASSERT_NE(timing->timingMainView(), nullptr);
    EXPECT_EQ(strip->view()->superview(), timing->timingControlView());
    EXPECT_EQ(container->superview(), timing->timingMainView());
    // Coordinates run downward here: the strip's host takes y 0 to 22 over the full width, and the
    // main host takes the rest. In an area 300 points high the main host is therefore 278 high,
    // with no gap or overlap between the two.
    EXPECT_EQ(timing->timingControlView()->frame(), ui::Rect(0, 0, timing->view()->bounds().width(), 22));
    EXPECT_EQ(timing->timingMainView()->frame().minY(), 22);
    EXPECT_EQ(timing->timingMainView()->frame().maxY(), timing->view()->bounds().height());
    EXPECT_EQ(container->frame(), timing->timingMainView()->bounds()) << "it fills its host";
    EXPECT_EQ(strip->view()->frame(), timing->timingControlView()->bounds());
    EXPECT_EQ(curves->timelineModule(), timeline) << "the editor learns of the timeline added before it";
    EXPECT_EQ(strip->timelineModule(), timeline);
    EXPECT_EQ(timeline->timingControlModule(), strip);
    EXPECT_EQ(timeline->label(), "Timeline");
    // The timeline and keyframe editor reach their container's edges even
    // when the kit pads its containers.
    QVTimelineCurveEditorModule& both = *controller->mainTimelineCurveEditorModule();
    EXPECT_TRUE(both.ignoresBorderPadding());
    // A padding of 3 would show as a left edge at 3 and a width 6 points smaller if the container
    // applied it on both sides. The timeline must stay at 0 with the full width. The padding is
    // put back to 0 afterwards.
    both.setBorderPadding(3);
    EXPECT_EQ(timeline->view()->frame().minX(), 0);
    EXPECT_EQ(timeline->view()->frame().width(), container->bounds().width());
    both.setBorderPadding(0);
}

TEST_F(QVMainTimingModuleTest, DraggingTheDividerStopsAtTheLimitsAndMovesEveryDivider)
{
    const double width = strip->splitView()->bounds().width();
    struct Case {
        double to;
        double expected;
    };
    // The divider stays at least 240 points from either end. In a split 1000 points wide, a drag
    // to 100 stops at 240 and one to 900 stops at 760. The last case shows that a position between
    // whole points is kept as it is, not rounded. Each drag starts where the one before it ended.
    const Case cases[] = {{400, 400}, {100, 240}, {width - 100, width - 240}, {260.5, 260.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        dragDivider(c.to);
        EXPECT_DOUBLE_EQ(strip->dividerPosition(), c.expected);
        // One drag on the strip must give the same position when asked of the area, the timeline
        // and the keyframe editor. Exact equality is meant, since columns that differ by a
        // fraction would no longer line up.
        EXPECT_DOUBLE_EQ(timing->getSplitViewDividerPosition(), c.expected);
        EXPECT_DOUBLE_EQ(timeline->dividerPosition(), c.expected);
        EXPECT_DOUBLE_EQ(curves->dividerPosition(), c.expected);
        // After the drag no module may still report that another one is setting its divider. The
        // flags are checked in every round, so one left up by an earlier drag is caught as well.
        EXPECT_FALSE(strip->externalModuleIsSettingDividerPosition());
        EXPECT_FALSE(timeline->externalModuleIsSettingDividerPosition());
        EXPECT_FALSE(curves->externalModuleIsSettingDividerPosition());
    }
}

// A plain TEST without the window fixture, because the fixture would have built the strip's view
// and with it the split.
TEST(QVMainTimingModuleAlone, WithoutItsStripsSplitTheDividerPositionIsZero)
{
    // The strip's split view is made with its view; until then the area has
    // no divider to report.
    QVMainTimingModule alone;
    // Asserted first, so that the zero below is known to come from a strip without a split and not
    // from a divider standing at 0.
    ASSERT_EQ(alone.timingControlModule()->splitView(), nullptr);
    EXPECT_DOUBLE_EQ(alone.getSplitViewDividerPosition(), 0);
}

TEST_F(QVMainTimingModuleTest, MovingTheTimelinesDividerMovesTheStripsWithoutEcho)
{
    // The opposite direction to the drag test: here the timeline's split is moved and the strip
    // and keyframe editor must follow. The second argument is the index of the divider, and a
    // split of two panes has just the one.
    timeline->splitView()->setPositionOfDivider(350, 0);
    EXPECT_DOUBLE_EQ(strip->dividerPosition(), 350);
    EXPECT_DOUBLE_EQ(curves->dividerPosition(), 350);
    EXPECT_DOUBLE_EQ(timeline->dividerPosition(), 350);
    // 50 is under the lower limit of 240. The strip must receive the limited position and not the
    // requested one, or the two columns would part.
    timeline->splitView()->setPositionOfDivider(50, 0);
    EXPECT_DOUBLE_EQ(strip->dividerPosition(), 240) << "the timeline's own limit";
}

// The timing area's three splits (the strip's, the timeline's, the
// keyframe editor's) draw their one-point divider black where it stands; a
// split of the kit elsewhere keeps the kit's dark shade.
TEST_F(QVMainTimingModuleTest, TheTimingSplitsDrawTheirDividersBlack)
{
    // The command is a toggle, so it is sent only while the editor is hidden; sent to a visible
    // editor it would take away the split this test draws.
    if (!curves->isVisible())
        controller->documentResponder()->toggleCurveEditor();
    loop.runUntilIdle();
    // The comparison split is built by hand: panes of 300 and 299 points leave x 300 to 301 free
    // for the divider, which adds up to the width of 600.
    WGSplitView plain(ui::Rect(0, 0, 600, 100), true);
    plain.setDividerStyle(2);
    plain.addSubview(std::make_shared<ui::View>(ui::Rect(0, 0, 300, 100)));
    plain.addSubview(std::make_shared<ui::View>(ui::Rect(301, 0, 299, 100)));
    struct Case {
        const char* name;
        WGSplitView* split;
        ui::Color color;
    };
    const Case cases[] = {{"the strip's", strip->splitView(), ui::SystemColor::blackColor()},
                          {"the timeline's", timeline->splitView(), ui::SystemColor::blackColor()},
                          {"the keyframe editor's", curves->pSplitView(), ui::SystemColor::blackColor()},
                          {"the kit's", &plain, ui::Color::white(19 / 255.0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.split, nullptr);
        ASSERT_EQ(c.split->subviews().size(), 2u);
        EXPECT_TRUE(c.split->isVertical()) << "side by side";
        plexa::test::RecordingPainter painter;
        c.split->draw(painter, c.split->bounds());
        // Exactly one mark means the split paints its divider and nothing else. The assertion also
        // guards the call to front(), which needs a mark to return.
        ASSERT_EQ(painter.marks.size(), 1u);
        const plexa::test::RecordingPainter::Mark& divider = painter.marks.front();
        EXPECT_EQ(divider.color, c.color);
        EXPECT_DOUBLE_EQ(divider.bounds.minX(), c.split->positionOfDivider(0));
        EXPECT_DOUBLE_EQ(divider.bounds.width(), 1);
        EXPECT_DOUBLE_EQ(divider.bounds.height(), c.split->bounds().height());
    }
}

TEST_F(QVMainTimingModuleTest, ResizingKeepsTheLayerColumnAndThePlayLineFollows)
{
    // Set through the area, which passes the position on to the splits. 310 is clear of the 240
    // limit, so it is taken unchanged.
    timing->setSplitViewDividerPositions(310);
    QVPlaylineWindow* line = timing->playlineWindow();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->superview(), content.get()) << "raised over the window's content";
    EXPECT_EQ(line->hitTest(line->frame().origin), nullptr) << "presses go through it";
    ui::View& container = *controller->mainTimelineCurveEditorModule()->view();
    // The play line hangs from the window's content view and not from this container, so the
    // container's bounds are converted to window coordinates before the two are compared.
    const ui::Rect c = container.convertRectToWindow(container.bounds());
    // The line's overlay begins just right of the divider. With a divider 1 point thick the offset
    // is 311, and in a container 1000 points wide the overlay is 1000 - 15 - 311 = 674 wide,
    // ending 15 points short of the right edge.
    const double offset = 310 + strip->dividerThickness();
    EXPECT_DOUBLE_EQ(line->frame().minX(), c.minX() + offset);
    EXPECT_DOUBLE_EQ(line->frame().minY(), c.minY() + 22);
    EXPECT_DOUBLE_EQ(line->frame().width(), c.width() - 15 - offset);
    EXPECT_DOUBLE_EQ(line->frame().height(), c.height() - 22);

    // The content view and the root module's view are both given the new size. The layer column
    // must stay at 310, so the change in width goes to the right-hand pane, and the container has
    // to be measured again before the overlay is compared.
    content->setFrame(ui::Rect(0, 0, 1200, 800));
    controller->rootModule()->view()->setFrame(content->bounds());
    EXPECT_DOUBLE_EQ(strip->dividerPosition(), 310);
    EXPECT_DOUBLE_EQ(timeline->dividerPosition(), 310);
    const ui::Rect c2 = container.convertRectToWindow(container.bounds());
    EXPECT_DOUBLE_EQ(line->frame().minX(), c2.minX() + offset);
    EXPECT_DOUBLE_EQ(line->frame().width(), c2.width() - 15 - offset);
}

TEST_F(QVMainTimingModuleTest, HidingTheAreaHidesThePlayLine)
{
    QVPlaylineWindow* line = timing->playlineWindow();
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isHidden());
    timing->hide(nullptr);
    EXPECT_TRUE(line->isHidden());
    timing->show(nullptr);
    EXPECT_FALSE(line->isHidden());
    controller->close();
    // The window is asked for anew instead of using the pointer from the top of the test, which
    // must not be followed once closing has taken the play line away.
    EXPECT_EQ(timing->playlineWindow(), nullptr) << "taken away with the window";
}

// The playhead's band is the timeline's ruler while the timeline shows, and
// the keyframe editor's own ruler while only the editor does.
TEST_F(QVMainTimingModuleTest, ThePlayheadSitsOnTheRulerOfWhicheverViewShows)
{
    QVPlaylineView* line = timing->playlineView();
    ASSERT_NE(line, nullptr);
    ASSERT_NE(timeline->timeAxis(), nullptr);
    EXPECT_DOUBLE_EQ(line->controlBounds().height(), timeline->timeAxis()->controlBounds().height());
    if (!curves->isVisible())
        curves->show(nullptr);
    // Hiding the timeline and telling the editor about it are two separate steps, and the editor's
    // own axis is fetched only after both. The end of the test undoes them in the reverse order.
    timeline->hide(nullptr);
    curves->didToggleTimeline(false);
    QVTimeAxis* own = curves->timeAxis();
    ASSERT_NE(own, nullptr);
    EXPECT_GT(own->controlBounds().height(), 0);
    EXPECT_DOUBLE_EQ(line->controlBounds().height(), own->controlBounds().height());
    EXPECT_DOUBLE_EQ(line->controlBounds().width(), line->bounds().width());
    curves->didToggleTimeline(true);
    timeline->show(nullptr);
}

// The play line is one segment per view that shows, each measured up from
// the overlay's foot: the timeline's its height less 44 (starting a point
// above the keyframe editor when that shows), the editor's over its scroll
// area only (less 22 without the timeline), clear of the editor's marker
// strip.
TEST_F(QVMainTimingModuleTest, ThePlayLineRunsThroughTheTimelineAndTheEditorsScrollArea)
{
    QVPlaylineView* line = timing->playlineView();
    ASSERT_NE(line, nullptr);
    struct Segment {
        double top, bottom;
    };
    // Draws the overlay into a recording painter and keeps the strokes in the playhead colour,
    // checking that each is vertical and stands at lineX. The loop runs first so that pending
    // layout is done. Segments come back in drawing order, the timeline's before the editor's, and
    // the indexes below rely on that.
    const auto segments = [&] {
        loop.runUntilIdle();
        plexa::test::RecordingPainter painter;
        line->draw(painter, line->bounds());
        std::vector<Segment> found;
        for (const plexa::test::RecordingPainter::Mark& m : painter.marks) {
            if (m.kind != plexa::test::RecordingPainter::Mark::stroke ||
                m.color != ContextSpecificAdditions::qvTimelinePlayeadColor())
                continue;
            EXPECT_DOUBLE_EQ(m.bounds.width(), 0) << "upright";
            EXPECT_DOUBLE_EQ(m.bounds.minX(), line->lineX());
            found.push_back({m.bounds.minY(), m.bounds.maxY()});
        }
        return found;
    };
    // Checked before any drawing, so that a missing segment further down points to the geometry
    // and not to an area that has no time scale or no timeline view yet.
    ASSERT_GT(line->getPixelsPerSecond(), 0);
    ASSERT_TRUE(timeline->hasView());

    if (curves->isVisible())
        controller->documentResponder()->toggleCurveEditor();
    ASSERT_FALSE(curves->isVisible());
    {
        SCOPED_TRACE("the timeline alone");
        loop.runUntilIdle();
        const double foot = line->bounds().maxY();
        const double h = timeline->view()->frame().height();
        const std::vector<Segment> s = segments();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_DOUBLE_EQ(s[0].bottom, foot);
        // With the foot at 479 and a timeline 501 points high, the segment is 501 - 44 = 457 long
        // and starts at 479 - 457 = 22.
        EXPECT_DOUBLE_EQ(s[0].top, foot - (h - 44));
    }

    controller->documentResponder()->toggleCurveEditor();
    ASSERT_TRUE(curves->isVisible());
    ASSERT_TRUE(curves->hasView());
    ASSERT_NE(curves->curveEditorScrollbarView(), nullptr);
    {
        SCOPED_TRACE("the timeline over the keyframe editor");
        loop.runUntilIdle();
        const double foot = line->bounds().maxY();
        const double h = timeline->view()->frame().height();
        const double editor = curves->view()->frame().height();
        const ui::View& scrollArea = *curves->curveEditorScrollbarView();
        const double area = scrollArea.frame().height();
        ASSERT_GT(area, 0);
        EXPECT_DOUBLE_EQ(area, editor - QVCurveEditorModule::kMarkerStripHeight);
        const std::vector<Segment> s = segments();
        ASSERT_EQ(s.size(), 2u);
        // The extra point is the gap between the two views. With the foot at 479, a timeline of
        // 300 and an editor of 200, the segment ends at 479 - 201 = 278 and starts at 278 - 256 =
        // 22, the same top as with the timeline alone.
        EXPECT_DOUBLE_EQ(s[0].bottom, foot - (editor + 1));
        EXPECT_DOUBLE_EQ(s[0].top, foot - (editor + 1) - (h - 44));
        EXPECT_DOUBLE_EQ(s[1].bottom, foot - 1);
        // The editor's segment is as long as its scroll area and lifted one point off the foot.
        // With the foot at 479 and an area of 170 it runs from 308 to 478.
        EXPECT_DOUBLE_EQ(s[1].top, foot - 1 - area);
        // In the window: the editor's segment ends a point above its scroll
        // area's top, below the marker strip over the curves.
        const double stripFoot = scrollArea.superview()->convertToWindow({0, scrollArea.frame().minY()}).y;
        EXPECT_DOUBLE_EQ(line->convertToWindow({0, s[1].top}).y, stripFoot - 1);
    }

    timeline->hide(nullptr);
    curves->didToggleTimeline(false);
    {
        SCOPED_TRACE("the keyframe editor alone");
        loop.runUntilIdle();
        const double foot = line->bounds().maxY();
        const double area = curves->curveEditorScrollbarView()->frame().height();
        const std::vector<Segment> s = segments();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_DOUBLE_EQ(s[0].bottom, foot);
        // Without the timeline the segment stands on the foot itself and is 22 points shorter than
        // the scroll area: with the foot at 479 and an area of 400 it starts at 479 - 378 = 101.
        EXPECT_DOUBLE_EQ(s[0].top, foot - (area - 22));
    }
    curves->didToggleTimeline(true);
    timeline->show(nullptr);
    controller->documentResponder()->toggleCurveEditor();
}

// The line is drawn only where a redraw meets it, and a view too short for
// its segment (the timeline less than 44 points high) gets none, rather
// than one running down into the view below.
TEST_F(QVMainTimingModuleTest, ThePlayLineIsLeftOutWhereTheRedrawMissesItOrItsViewIsTooShort)
{
    QVPlaylineView* line = timing->playlineView();
    ASSERT_NE(line, nullptr);
    if (curves->isVisible())
        controller->documentResponder()->toggleCurveEditor();
    ASSERT_FALSE(curves->isVisible());
    loop.runUntilIdle();
    ASSERT_GT(line->getPixelsPerSecond(), 0);
    ASSERT_TRUE(timeline->hasView());
    // Counts the playhead-coloured strokes drawn for a given dirty rectangle. Unlike the helper in
    // the previous test it does not run the loop, so no queued work comes between a frame set by
    // hand below and the drawing that measures it.
    const auto strokes = [&](const ui::Rect& dirty) {
        plexa::test::RecordingPainter painter;
        line->draw(painter, dirty);
        int n = 0;
        for (const plexa::test::RecordingPainter::Mark& m : painter.marks) {
            if (m.kind == plexa::test::RecordingPainter::Mark::stroke &&
                m.color == ContextSpecificAdditions::qvTimelinePlayeadColor()) {
                ++n;
            }
        }
        return n;
    };
    const ui::Rect b = line->bounds();
    const ui::Rect r = line->playLineRect();
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(strokes(b), 1);
    // This rectangle covers the full width but ends one point above the line's start: if the line
    // begins at y 22, it is 21 points high from the top. The next one lies a point to the right of
    // the line, over its full height.
    EXPECT_EQ(strokes(ui::Rect(b.minX(), b.minY(), b.width(), r.minY() - b.minY() - 1)), 0)
        << "a redraw of the playhead alone";
    EXPECT_EQ(strokes(ui::Rect(r.maxX() + 1, r.minY(), 4, r.height())), 0) << "a redraw beside the line";

    ui::View& view = *timeline->view();
    const ui::Rect frame = view.frame();
    // The segment is the timeline's height less 44, so 44 gives a length of 0 and 30 gives -14.
    // Neither may be drawn, while 45 further down leaves one point.
    for (double h : {44.0, 30.0}) {
        view.setFrame(ui::Rect(frame.minX(), frame.minY(), frame.width(), h));
        EXPECT_EQ(strokes(b), 0) << "a timeline " << h << " points high";
    }
    view.setFrame(ui::Rect(frame.minX(), frame.minY(), frame.width(), 45));
    EXPECT_EQ(strokes(b), 1) << "45 points leave one";
    view.setFrame(frame);
    loop.runUntilIdle();
    EXPECT_EQ(strokes(b), 1);
}

// Toggling the area folds it away with its play line, then brings both
// back; each toggle tells the window's panes.
TEST_F(QVMainTimingModuleTest, TogglingTheAreaFoldsItAwayAndBringsItBack)
{
    QVPlaylineWindow* line = timing->playlineWindow();
    ASSERT_NE(line, nullptr);
    std::vector<const void*> told;
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    // The observer writes into told by reference, so it has to be removed before the vector goes
    // out of scope. Only the sender is recorded, which at the end shows one notice per toggle,
    // both from the timing area.
    const auto token = center.addObserver("QVObserver::PaneVisibilityChanged", nullptr,
                                          [&](const rt::Notification& n) { told.push_back(n.object); });
    ASSERT_TRUE(timing->isVisible());
    timing->togglePaneWithAnimation();
    EXPECT_FALSE(timing->isVisible());
    EXPECT_TRUE(line->isHidden());
    timing->togglePaneWithAnimation();
    EXPECT_TRUE(timing->isVisible());
    EXPECT_FALSE(line->isHidden());
    center.removeObserver(token);
    EXPECT_EQ(told, (std::vector<const void*>{timing, timing}));
}

TEST_F(QVMainTimingModuleTest, TheSizePopUpShowsPresetsOrCustom)
{
    QVMsgTracerEnableSentry logging(true);
    std::vector<std::string> logged;
    // Each logged message is reduced to its signature and signature3 joined by a bar, with an
    // empty part where a value is absent. The observer holds a reference to logged and is
    // therefore replaced by an empty one before the test ends.
    QVMsgTracerSetMessageObserver([&logged](const QVMsgTracerMessage& m) {
        logged.push_back(m.value("signature").value_or("") + "|" + m.value("signature3").value_or(""));
    });
    WGPopUpButton& popUp = *strip->layerListSizePopUp();
    QVTCMPopUpButtonCell& cell = *strip->layerListSizeCell();
    // Size 3 matches the item at index 2. Size 5 matches no item, so the cell turns to its custom
    // title while the button keeps its old selection.
    strip->updateVerticalZoomPopUp(3);
    EXPECT_EQ(popUp.indexOfSelectedItem(), 2);
    EXPECT_FALSE(cell.displayCustom());
    strip->updateVerticalZoomPopUp(5);
    EXPECT_EQ(popUp.indexOfSelectedItem(), 2) << "the selection stays";
    EXPECT_TRUE(cell.displayCustom());
    EXPECT_EQ(cell.titleToDraw(), "Custom");
    popUp.selectItemAtIndex(1);
    popUp.sendAction();
    EXPECT_FALSE(cell.displayCustom());
    EXPECT_NEAR(timeline->verticalZoom(), 14.0 / 9.0, 1e-12);
    EXPECT_EQ(cell.titleToDraw(), popUp.titleOfSelectedItem());
    // Index -1 clears the selection, and the strip's handler is then called directly. It must
    // leave the zoom alone, yet it still logs the choice, hence the second entry ending in -1.
    // Updating the pop-up from a size logs nothing.
    popUp.selectItemAtIndex(-1);
    strip->layerListSize(popUp);
    EXPECT_NEAR(timeline->verticalZoom(), 14.0 / 9.0, 1e-12) << "no item leaves the zoom";
    EXPECT_EQ(logged, (std::vector<std::string>{"Layer List Size Pop Up|1", "Layer List Size Pop Up|-1"}));
    // 1.3 matches no preset. 35/18, about 1.94, is the zoom of the item at index 2, so the custom
    // title goes away and that item is selected again without any click.
    timeline->updateVerticalZoom(1.3);
    EXPECT_TRUE(cell.displayCustom()) << "the timeline tells the strip";
    timeline->updateVerticalZoom(35.0 / 18.0);
    EXPECT_FALSE(cell.displayCustom());
    EXPECT_EQ(popUp.indexOfSelectedItem(), 2);
    QVMsgTracerSetMessageObserver({});

    EXPECT_TRUE(cell._proDrawsArrowOnly()) << "not bordered";
    cell.setBordered(true);
    EXPECT_FALSE(cell._proDrawsArrowOnly());
    EXPECT_NEAR(cell.textColor().red, 158 / 255.0, 1e-12);
    cell.setEnabled(false);
    EXPECT_LT(cell.titleColor().alpha, 1);
}

TEST_F(QVMainTimingModuleTest, CommandsAreValidWhileTheAreaIsShown)
{
    for (const char* command :
         {"resetDisplayRangeToPlayRange:", "resetDisplayRangeToProjectDuration:", "zoomTimelineIn:", "zoomTimelineOut:"})
        EXPECT_TRUE(timing->validateCommand(command)) << command;
    EXPECT_TRUE(timing->validateCommand("fitInWindow:"));
    EXPECT_FALSE(timing->validateCommand(""));
    EXPECT_FALSE(timing->validateCommand("copy:"));
    // Hiding separates the two kinds of command: the zoom command depends on the area being shown,
    // while fitInWindow: stays valid.
    timing->hide(nullptr);
    EXPECT_FALSE(timing->validateCommand("zoomTimelineIn:"));
    EXPECT_TRUE(timing->validateCommand("fitInWindow:"));
    timing->show(nullptr);
}

TEST_F(QVMainTimingModuleTest, TheSavedVisibilityTellsWhetherToToggleTheTimelineInstead)
{
    timeline->setTimeline(1, false);
    timing->saveViewVisibilityState();
    EXPECT_EQ(timing->viewStateOnHide(), (std::array<bool, 3>{true, false, false}));
    EXPECT_FALSE(timing->shouldToggleTimelineInstead());
    timeline->hide(nullptr);
    // The saved state is a snapshot, so it is taken again after the timeline is hidden and before
    // the question is asked a second time.
    timing->saveViewVisibilityState();
    EXPECT_TRUE(timing->shouldToggleTimelineInstead());
    timeline->show(nullptr);
}

// The strip's keyframe-editor commands: each switch inverts the editor
// view's setting (and the project's where it keeps one), and a second call
// puts it back; the snapping segment shows the new state.
TEST_F(QVMainTimingModuleTest, TheStripsEditorCommandsInvertTheEditorsSwitches)
{
    QVYtCurveEditorCtrl* editor = curves->curveEditor();
    ASSERT_NE(editor, nullptr);
    QVYtCurveEditorView* view = editor->getYtCurveEditorView();
    ASSERT_NE(view, nullptr);
    // Called by hand here. Afterwards the strip must hold the same view and audio delegate as the
    // editor, since the commands below go through the strip and are checked on the editor's
    // objects.
    strip->curveEditorDidSetDelegate();
    EXPECT_EQ(strip->curveEditorView(), view);
    EXPECT_EQ(strip->curveEditorAudioDelegate(), editor->audioDelegate());
    QVCurveEditorState* state = editor->curveEditorState();
    ASSERT_NE(state, nullptr);
    // A one-segment control that stands in no window; it is passed as the sender so that the strip
    // has a segment to mark.
    WGSegmentedControl snapping(1);
    struct Case {
        const char* what;
        std::function<void()> run;
        std::function<bool()> viewValue;
        std::function<bool()> stateValue; // none: the project keeps nothing
    };
    const std::vector<Case> cases = {
        {"auto pan", [&] { strip->setAutoPan(nullptr); }, [&] { return view->autoPan(); }, nullptr},
        {"snap to time", [&] { strip->setSnapToTime(&snapping); }, [&] { return view->snapCursor(); },
         [&] { return state->getSnapping(); }},
        {"show audio", [&] { strip->setShowAudio(nullptr); }, [&] { return view->showAudio(); },
         [&] { return state->getDisplayAudioWaveform(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The starting value is read and not assumed, so the case holds whichever way the switch
        // stood. The project's value is compared with the view's, which also requires the two to
        // agree after each call.
        const bool before = c.viewValue();
        c.run();
        EXPECT_EQ(c.viewValue(), !before);
        if (c.stateValue) {
            EXPECT_EQ(c.stateValue(), !before);
        }
        c.run();
        EXPECT_EQ(c.viewValue(), before);
        if (c.stateValue) {
            EXPECT_EQ(c.stateValue(), before);
        }
    }
    // Two calls check the segment once with snapping on and once with it off, and leave the switch
    // as it was found.
    strip->setSnapToTime(&snapping);
    EXPECT_EQ(snapping.isSelectedForSegment(0), view->snapCursor());
    strip->setSnapToTime(&snapping);
    EXPECT_EQ(snapping.isSelectedForSegment(0), view->snapCursor());

    // The snapshot flag of the project's state flips with each call.
    const bool shot = state->getSnapshotChannels();
    strip->snapshotChannels(nullptr);
    EXPECT_EQ(state->getSnapshotChannels(), !shot);
    strip->snapshotChannels(nullptr);
    EXPECT_EQ(state->getSnapshotChannels(), shot);

    // The waveform's track follows a menu item's tag.
    QVYtCurveEditorAudioDelegate* audio = strip->curveEditorAudioDelegate();
    ASSERT_NE(audio, nullptr);
    ui::MenuItem item("Track", "menuSetTrackID:");
    // The tag is the only thing that carries the track: 4711 on the item must come back as the
    // delegate's current track ID. The item is handed over directly and belongs to no menu.
    item.setTag(4711);
    strip->menuSetTrackID(item);
    EXPECT_EQ(audio->getCurrAudioTrackID(), 4711u);
}

// While the timing container animates, the video timeline's layer list
// draws its whole frame; the end of the animation (finished or not) stops it.
TEST_F(QVMainTimingModuleTest, AnAnimatedContainerHasTheLayerListDrawItsWholeFrame)
{
    QVTimelineCurveEditorModule* container = controller->mainTimelineCurveEditorModule();
    ASSERT_NE(container, nullptr);
    QVTimelineLayerCoordinator* rows = timeline->layerCoordinator(0);
    ASSERT_NE(rows, nullptr);
    QVTimelineLayerList* list = rows->layerList();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->drawEntireFrame());
    // No real animation runs; the start and stop callbacks are called directly. The second round
    // begins with the flag down again, so it shows that an interrupted animation clears it just as
    // a finished one does.
    for (const bool finished : {true, false}) {
        container->animationDidStart();
        EXPECT_TRUE(list->drawEntireFrame());
        container->animationDidStop(finished);
        EXPECT_FALSE(list->drawEntireFrame());
    }
}

} // namespace
