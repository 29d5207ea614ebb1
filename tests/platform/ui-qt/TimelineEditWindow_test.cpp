// Editing in the timeline of samples/hello's project window in the real Qt
// back-end: dragging the title's bar moves it in time, dragging its end edge
// trims it, and I and O set the play range, each undone with Ctrl+Z; the
// canvas shows the frame again after each edit.

#include "HelloWindowFixture.h"
#include "support/TimelinePreferences.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVYtTimingMoveController.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineLayerList.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimelinePasteSpecialPanel.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <widgetry/WGButton.h>
#include <Talvex/UI/QVTimelineViewMulti.h>
#include <Talvex/UI/QVTimelineView.h>
#include <paramlink/QVChannelFlags.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <paramlink/QVChannel.h>
#include <paneline/QVUIComponents.h>

#include <cmtime/CMTime.h>
#include <cmtime/CMTimeHelpers.h>
#include <pictora/RSNBRenderQueue.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <ui-qt/QtInteraction.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <runtime/Interaction.h>
#include <runtime/UndoManager.h>
#include <vector>

namespace timelineeditwindow_test {

// Fixture for edits made with real Qt mouse and key events. The pointers below are filled in by
// afterShown(); a test turns frames into widget points with pointAt(), sends the events, runs the
// loop until idle and then reads the result from the scene objects, not from the drawing. Times
// are compared in whole frames where a pointer position is involved, and exactly where an undo has
// to restore the old state.
class TimelineEditWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        // The registry is a single instance that outlives each test, so a second test in the same
        // process finds it filled and must not register the components again.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        // Stands outside the check above and so runs for each test, not just for the first one in
        // the process.
        plexa::test::resetTimelinePreferences();
    }
    // The order matters: the modules come first, then the hook on the canvas, then the wait that
    // depends on the hook, and last the search for the title's row. A failed ASSERT returns from
    // this function at once, so the members after it keep their null values.
    void afterShown() override
    {
        canvas = controller->mainCanvasModule();
        timeline = controller->mainTimelineModule();
        ASSERT_NE(canvas, nullptr);
        ASSERT_NE(timeline, nullptr);
        coordinator = timeline->timingCoordinator();
        // The hook captures this and appends to `shown`, so it has to be removed before the
        // fixture goes away; beforeClosing() does that. Frames displayed before this line are not
        // recorded.
        canvas->activeView()->setFrameDisplayedHook([this](const CMTime& t) { shown.push_back(t); });
        ASSERT_TRUE(waitForFrame(kCMTimeZero)) << "the first frame never reached the canvas";
        view = timeline->timelineView(0);
        QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
        // There is no early exit, so if several rows held an object with this name the last one
        // would be taken. Rows without a root, or whose root's manipulator is not a scene node,
        // are passed over.
        for (long r = 0; r < list.numberOfRows(); ++r)
            if (QVChannelObjectRoot* root = list.rootAtRow(r))
                if (auto* node = dynamic_cast<QVSceneNode*>(root->getManipulator()))
                    if (node->getName() == KWString("Title")) {
                        // The index is stored once. It stays right only as long as no rows are
                        // added or removed above the title.
                        titleRow = static_cast<int>(r);
                        title = root;
                    }
        ASSERT_NE(title, nullptr);
        // Ctrl+Z is the main menu's Undo.
        application->setMainMenu(QVMakeMainMenu());
    }
    // Also reached when afterShown() stopped early, hence the null checks. An empty function takes
    // the place of the hook that refers to this fixture.
    void beforeClosing() override
    {
        if (canvas && canvas->activeView())
            canvas->activeView()->setFrameDisplayedHook({});
    }

    // Multiplies the scene's own frame duration as a CMTime, so the result lies exactly on a frame
    // boundary. Negative counts work too: frames(-20) is used below to move an object earlier. The
    // count is narrowed to 32 bits.
    CMTime frames(std::int64_t n) const { return CMTimeMultiply(scene->getFrameDuration(), static_cast<std::int32_t>(n)); }
    // The inverse of frames(), rounded to the nearest frame. With a frame duration of 1/30 s, a
    // time of 0.49 s gives 14.7 and so frame 15. Comparing through this function hides differences
    // of less than half a frame; tests that need an exact match compare the times themselves.
    std::int64_t frameOf(const CMTime& t) const
    {
        return std::llround(CMTimeGetSeconds(t) / CMTimeGetSeconds(scene->getFrameDuration()));
    }
    /// Waits for the canvas to show frame t once more than it had.
    bool waitForNewFrame(const CMTime& t, std::size_t before, int rounds = 100)
    {
        // The number of rounds is limited, so a frame that never arrives makes the function return
        // false instead of hanging the test. The count is taken before any events are run, so a
        // frame that is already there returns at once.
        for (int i = 0; i < rounds; ++i) {
            std::size_t count = 0;
            for (const CMTime& s : shown)
                if (CMTimeCompare(s, t) == 0)
                    ++count;
            // `before` must be read ahead of the edit. If frame 0 had been shown twice by then,
            // only a third showing ends the wait; a count read after the edit could already
            // include the new showing and the wait would run out.
            if (count > before)
                return true;
            // Rendering is finished first, then the work it left on the run loop, then Qt's own
            // events, so that one round can carry a frame all the way to the canvas.
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
        }
        return false;
    }
    // With a baseline of 0 any showing since the hook was set is enough, even one from long before
    // the call. To check a redraw use waitForNewFrame() with a count from shownCount().
    bool waitForFrame(const CMTime& t) { return waitForNewFrame(t, 0); }
    // Gives the baseline for waitForNewFrame(). CMTimeCompare compares by value, so the same
    // moment written with another timescale counts as the same frame.
    std::size_t shownCount(const CMTime& t) const
    {
        std::size_t count = 0;
        for (const CMTime& s : shown)
            if (CMTimeCompare(s, t) == 0)
                ++count;
        return count;
    }
    /// The window point of a time on the title's row.
    QPoint pointAt(const CMTime& t) const
    {
        // Eight points below the top of the row lies on the title's own bar. Its children are
        // drawn lower in the same row and the keyframe strip runs along the bottom, so tests that
        // aim at those work out their own point.
        const ui::Rect r = view->rectOfRow(titleRow);
        const ui::Point w = view->convertToWindow({view->xForTime(t), r.minY() + 8});
        // The menu bar stands above the window's content in the top-level widget.
        const QMenuBar* bar = ui::qt::menuBarOf(*window);
        // Without a menu bar the offset is zero and the window's content starts at the top of the
        // widget.
        const int menu = bar ? bar->height() : 0;
        return QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + menu);
    }
    void moveTo(const QPoint& at)
    {
        // A move has no button of its own, but it must report the left button as held to count as
        // part of a drag. It carries no modifiers, even in tests that pressed with Alt or
        // Ctrl+Alt, so there the press alone has to settle what kind of drag it is.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        loop.runUntilIdle();
    }
    /// Presses at `from`, drags to `to` in two moves and releases there.
    void drag(const QPoint& from, const QPoint& to)
    {
        // The loop runs until idle after each event, so the timeline has dealt with the press
        // before the first move arrives, and with the last move before the release.
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
        loop.runUntilIdle();
        // The halfway point keeps the height of the press. Dragging from x = 100 to x = 160 visits
        // 130 and then 160, so the timeline has to follow a pointer that passes through
        // intermediate places.
        moveTo(QPoint((from.x() + to.x()) / 2, from.y()));
        moveTo(to);
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
        loop.runUntilIdle();
    }
    // Goes through the main menu installed in afterShown(), as the user's key press would. One
    // call takes back one undo step, so a test that made two edits has to call it twice.
    void undoWithKeys()
    {
        QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
        loop.runUntilIdle();
    }
    /// Pixels of one frame on the timeline.
    double framePixels() const { return view->xForTime(frames(1)); }

    // Borrowed pointers, null until afterShown() has run; the fixture deletes none of them.
    QVCanvasModule* canvas = nullptr;
    QVTimelineModule* timeline = nullptr;
    QVTimingCoordinator* coordinator = nullptr;
    QVTimelineViewMulti* view = nullptr;
    // The object named "Title", with its row in the list below. The row is -1 until it has been
    // found.
    QVChannelObjectRoot* title = nullptr;
    int titleRow = -1;
    // The time of each frame the canvas reported, in order and with repeats. Some tests declare a
    // local variable of the same name, which hides this one there.
    std::vector<CMTime> shown;
};

TEST_F(TimelineEditWindowTest, DraggingTheTitlesBarMovesItAndCtrlZPutsItBack)
{
    // Held by value, so it keeps the old range while the title changes.
    const KWTimeRange before = title->getTimeExtent();
    // Points are rounded to whole pixels, an error of up to half a pixel. With more than half a
    // pixel to a frame that error stays below one frame, which the tolerance of 1.0 further down
    // relies on.
    ASSERT_GT(framePixels(), 0.5) << "the whole project on display";
    const CMTime grab = frames(150);
    const QPoint from = pointAt(grab);
    const QPoint to(from.x() + static_cast<int>(std::lround(30 * framePixels())), from.y());
    // Has to be read before the drag, because the redraw may already have happened by the time
    // drag() returns.
    const std::size_t zeroShown = shownCount(kCMTimeZero);
    drag(from, to);
    // Measured as a difference in frames, so the test does not depend on where the title starts in
    // the project.
    const std::int64_t moved = frameOf(title->getTimeExtent().start) - frameOf(before.start);
    EXPECT_NEAR(static_cast<double>(moved), 30.0, 1.0) << "the bar follows the pointer, rounded to frames";
    EXPECT_EQ(frameOf(title->getTimeExtent().duration), frameOf(before.duration)) << "a move keeps the length";
    // Nothing in this test moves the playhead, so the frame that is drawn again is the one at time
    // zero.
    EXPECT_TRUE(waitForNewFrame(kCMTimeZero, zeroShown)) << "the canvas shows frame 0 again after the move";

    undoWithKeys();
    EXPECT_EQ(title->getTimeExtent(), before) << "Ctrl+Z restores the bar";
}

TEST_F(TimelineEditWindowTest, DraggingTheEndEdgeTrimsAndCtrlZPutsItBack)
{
    const KWTimeRange before = title->getTimeExtent();
    // Start plus duration is the first moment after the bar, not its last frame.
    const CMTime end = KW_CMTimeSaferAdd(before.start, before.duration);
    const QPoint edge = pointAt(end);
    // One pixel to the left, so that the press lands on the bar at its end edge and not on the
    // empty time behind it.
    const QPoint from(edge.x() - 1, edge.y());
    const QPoint to(from.x() - static_cast<int>(std::lround(60 * framePixels())), from.y());
    drag(from, to);
    EXPECT_EQ(title->getTimeExtent().start, before.start) << "the start stays";
    // The start is compared exactly and the length in frames: the pointer can only be placed on
    // whole pixels, so the trim may come out a frame off 60.
    EXPECT_NEAR(static_cast<double>(frameOf(before.duration) - frameOf(title->getTimeExtent().duration)), 60.0, 1.0);
    undoWithKeys();
    EXPECT_EQ(title->getTimeExtent(), before);
}

TEST_F(TimelineEditWindowTest, AltOrAltShiftOnTheEndEdgeOfAStillThatCannotBeRetimedDropsThePress)
{
    // The title's picture: a still, without the retiming parameters.
    QVChannelObjectRoot* picture = nullptr;
    // Looks only at the title's direct children and ignores channels that are not scene objects.
    // If there were several objects the last one would be kept.
    for (QVChannelBase* child : title->getChildren())
        if (auto* root = dynamic_cast<QVChannelObjectRoot*>(child))
            if (dynamic_cast<QVSceneNode*>(root->getManipulator()))
                picture = root;
    ASSERT_NE(picture, nullptr);
    // The whole test rests on this. With an object that can be retimed, Alt on the end edge would
    // not have to be refused.
    ASSERT_FALSE(QVRetimingUtil::CanRetimeSimple(picture));
    QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
    int row = -1;
    for (long r = 0; r < list.numberOfRows(); ++r)
        if (list.rootAtRow(r) == picture)
            row = static_cast<int>(r);
    ASSERT_GE(row, 0) << "the picture has a row";
    const KWTimeRange before = picture->getTimeExtent();
    const ui::Rect r = view->rectOfRow(row);
    // pointAt() works only for the title's row, so the point is worked out here: two pixels inside
    // the end of the picture's bar and halfway down its row.
    const ui::Point w = view->convertToWindow({view->xForTime(before.getEnd()) - 2, r.minY() + r.height() / 2});
    const QMenuBar* bar = ui::qt::menuBarOf(*window);
    const QPoint from(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + (bar ? bar->height() : 0));
    const QPoint to(from.x() - static_cast<int>(std::lround(30 * framePixels())), from.y());
    rt::UndoManager& undo = *document->getDocument()->getUndoManager();
    // The first value is converted to KeyboardModifiers by hand because both entries of the braced
    // list must have the same type; Alt combined with Shift already has it.
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::AltModifier | Qt::ShiftModifier}) {
        // Read anew in each round, so each combination of keys is judged by itself.
        const std::size_t steps = undo.undoCount();
        QTest::mousePress(widget, Qt::LeftButton, modifiers, from);
        loop.runUntilIdle();
        // Checked while the button is still down. After the release it would be zero for an
        // ordinary drag as well and would prove nothing.
        EXPECT_EQ(view->moving(), 0u) << "the press is dropped";
        moveTo(to);
        QTest::mouseRelease(widget, Qt::LeftButton, modifiers, to);
        loop.runUntilIdle();
        // Ends the undo group of the current event before the count is read, so that a step still
        // being collected would show up in it.
        undo.closeEventGroup();
        EXPECT_EQ(picture->getTimeExtent(), before) << "nothing moved";
        EXPECT_EQ(undo.undoCount(), steps) << "and nothing was recorded";
    }
    // Without Alt the same drag trims.
    drag(from, to);
    // Also the check on the test itself: the same two points do trim the picture without Alt, so
    // the presses above did hit the edge and were refused because of the modifiers.
    EXPECT_NEAR(static_cast<double>(frameOf(before.duration) - frameOf(picture->getTimeExtent().duration)), 30.0, 1.0);
}

TEST_F(TimelineEditWindowTest, DraggingATitleKeyframeMovesItAndCtrlZPutsItBack)
{
    // The strip changes how the row is laid out, so the loop and Qt's events run before any
    // rectangle is read.
    timeline->layerCoordinator(0)->setShowKeyframes(true);
    loop.runUntilIdle();
    ui::qt::processEvents();
    // The title's first keyframe, in the keyframe strip along the bottom of
    // its row.
    QVTimelineKeyframeTimes keys;
    // Gives each keyframe together with its time on the timeline. That time serves to find the
    // pixel; the time stored in the channel is read separately with getKeyframe(), and the move is
    // judged by comparing two such readings.
    view->getAllKeyframes(&keys, title, nullptr, false);
    ASSERT_FALSE(keys.empty()) << "the title of samples/hello is animated";
    const QVTimelineKeyframeDrag key = keys.begin()->first;
    const CMTime at = keys.begin()->second;
    CMTime before = kCMTimeZero;
    double value = 0;
    ASSERT_TRUE(key.channel->getKeyframe(key.keyframe, before, value));
    const ui::Rect r = view->rectOfRow(titleRow);
    // Six points above the bottom of the row lies in the keyframe strip; the height used by
    // pointAt() would take hold of the bar instead.
    const ui::Point w = view->convertToWindow({view->xForTime(at), r.maxY() - 6});
    const QMenuBar* bar = ui::qt::menuBarOf(*window);
    const QPoint from(static_cast<int>(std::lround(w.x)),
                      static_cast<int>(std::lround(w.y)) + (bar ? bar->height() : 0));
    const QPoint to(from.x() + static_cast<int>(std::lround(10 * framePixels())), from.y());
    const KWTimeRange extent = title->getTimeExtent();
    drag(from, to);
    CMTime after = kCMTimeZero;
    // The keyframe is looked up by the handle taken before the drag. This holds only if the drag
    // moves the keyframe in place; deleting it and inserting another would fail here.
    ASSERT_TRUE(key.channel->getKeyframe(key.keyframe, after, value)) << "the same keyframe, moved";
    EXPECT_NEAR(static_cast<double>(frameOf(after) - frameOf(before)), 10.0, 1.0);
    EXPECT_EQ(title->getTimeExtent(), extent) << "the bar stays where it is";
    EXPECT_TRUE(view->isKeyframeSelected(key.channel, after)) << "the dragged keyframe stays selected";
    // A picture is written only when the variable names a directory. It is there for a person to
    // look at, and the result of the test does not depend on it.
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/timeline-keyframe-dragged.png");

    undoWithKeys();
    CMTime undone = kCMTimeZero;
    // After an undo the old handle may no longer be valid, so the keyframe is also looked up by
    // its original time. The test asks for a keyframe back in its place, not for the same handle.
    ASSERT_TRUE(key.channel->getKeyframe(key.keyframe, undone, value) ||
                key.channel->getKeyframe(key.channel->getKeyframe(before), undone, value));
    EXPECT_EQ(frameOf(undone), frameOf(before)) << "Ctrl+Z puts the keyframe back";
}

TEST_F(TimelineEditWindowTest, IAndOSetThePlayRangeWithTheTimelineFocused)
{
    const KWTimeRange play = scene->getPlayRange();
    // A click on the title's bar gives the timeline the focus.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pointAt(frames(150)));
    loop.runUntilIdle();
    scene->setCurrentTime(frames(40));
    QTest::keyClick(widget, Qt::Key_I);
    loop.runUntilIdle();
    EXPECT_EQ(frameOf(scene->getPlayRange().start), 40);
    scene->setCurrentTime(frames(99));
    QTest::keyClick(widget, Qt::Key_O);
    loop.runUntilIdle();
    EXPECT_EQ(frameOf(scene->getPlayRange().start), 40);
    // O includes the frame the playhead stands on: from frame 40 up to and including frame 99
    // makes 99 - 40 + 1 = 60 frames.
    EXPECT_EQ(frameOf(scene->getPlayRange().duration), 60);
    undoWithKeys();
    EXPECT_EQ(frameOf(scene->getPlayRange().duration), frameOf(play.duration) - 40) << "O undone";
    undoWithKeys();
    EXPECT_EQ(scene->getPlayRange(), play) << "I undone";
}

TEST_F(TimelineEditWindowTest, TypingPlusFifteenWithTheTimelineFocusedMovesTheSelection)
{
    const KWTimeRange before = title->getTimeExtent();
    // A click on the title's bar selects it and gives the timeline the focus.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pointAt(frames(150)));
    loop.runUntilIdle();
    // Without a selection the typed number would have nothing to move, so a click that missed is
    // reported here and not as a wrong time further down.
    ASSERT_TRUE(dynamic_cast<QVSceneNode*>(title->getManipulator())->isSelected());
    std::string started;
    // The hook stands in for the user while the pop-up is open. The text is read before anything
    // is added, so `started` holds just the character that opened it; with "15" inserted the entry
    // reads +15, a move relative to the present start.
    QVTimingMoveController::modalHook() = [&](QVTimingMoveController& popUp) {
        started = popUp.text();
        popUp.insertText("15");
        popUp.confirm();
    };
    QTest::keyClick(widget, '+');
    loop.runUntilIdle();
    // The hook is shared by all pop-ups and refers to local variables of this test, so it must be
    // cleared before they go out of scope. No fatal assertion stands between setting and clearing
    // it.
    QVTimingMoveController::modalHook() = nullptr;
    EXPECT_EQ(started, "+") << "the pop-up opens with the typed character";
    EXPECT_EQ(frameOf(title->getTimeExtent().start), frameOf(before.start) + 15);
    undoWithKeys();
    EXPECT_EQ(title->getTimeExtent(), before) << "Ctrl+Z puts it back";
}

// The nudge keys of the Object menu with the timeline focused: the timeline
// takes them and moves the selection in time, a frame (ten with Shift).
TEST_F(TimelineEditWindowTest, CommandArrowsWithTheTimelineFocusedNudgeTheSelectionByFrames)
{
    const KWTimeRange before = title->getTimeExtent();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pointAt(frames(150)));
    loop.runUntilIdle();
    ASSERT_TRUE(dynamic_cast<QVSceneNode*>(title->getManipulator())->isSelected());
    // Shift makes the step ten frames. The two nudges add up: a start at frame s goes to s + 10
    // and then back to s + 9.
    QTest::keyClick(widget, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    loop.runUntilIdle();
    EXPECT_EQ(frameOf(title->getTimeExtent().start), frameOf(before.start) + 10) << "Ctrl-Shift-Right: ten later";
    QTest::keyClick(widget, Qt::Key_Left, Qt::ControlModifier);
    loop.runUntilIdle();
    EXPECT_EQ(frameOf(title->getTimeExtent().start), frameOf(before.start) + 9) << "Ctrl-Left: a frame earlier";
    // The length is compared exactly, since a nudge may change only the start.
    EXPECT_EQ(title->getTimeExtent().duration, before.duration);
}

TEST_F(TimelineEditWindowTest, ARightClickOnATitleKeyframeOffersItsMenuWhoseDeleteCtrlZUndoes)
{
    timeline->layerCoordinator(0)->setShowKeyframes(true);
    loop.runUntilIdle();
    ui::qt::processEvents();
    QVTimelineKeyframeTimes keys;
    view->getAllKeyframes(&keys, title, nullptr, false);
    // There have to be two at least, so that deleting one leaves the title animated.
    ASSERT_GE(keys.size(), 2u) << "the title of samples/hello is animated";
    // The last keyframe, alone within reach of the pointer.
    const QVTimelineKeyframeDrag key = keys.rbegin()->first;
    const CMTime at = keys.rbegin()->second;
    // Counts the keyframes of this one channel, not of the whole title, so the check after the
    // deletion shows that the right channel lost one.
    const std::size_t before = key.channel->getNumberOfKeyframes();
    const ui::Rect r = view->rectOfRow(titleRow);
    const ui::Point w = view->convertToWindow({view->xForTime(at), r.maxY() - 6});
    const QMenuBar* bar = ui::qt::menuBarOf(*window);
    const QPoint where(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + (bar ? bar->height() : 0));

    QStringList titles;
    // The menu runs its own event loop: the first event it handles reads it,
    // keeps its picture and chooses Delete Keyframes.
    QTimer::singleShot(0, widget, [&] {
        // If no menu is open the callback just returns; `titles` then stays empty and the
        // assertion after the click reports it.
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        QAction* chosen = nullptr;
        for (QAction* action : popup->actions()) {
            if (action->isSeparator())
                continue;
            titles << action->text();
            if (action->text() == "Delete Keyframes")
                chosen = action;
        }
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            popup->grab().save(QString::fromStdString(std::string(dir) + "/timeline-keyframe-menu.png"));
        // The menu has to be closed in this case as well. The click that opened it does not return
        // while it is up, so leaving it open would hang the test.
        if (!chosen) {
            QTest::keyClick(popup, Qt::Key_Escape);
            return;
        }
        // Return triggers whichever entry is active, so the entry is made active first.
        popup->setActiveAction(chosen);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    // The callback was queued before this click because the click does not return until the menu
    // has closed.
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, where);
    loop.runUntilIdle();
    ui::qt::processEvents();
    ASSERT_FALSE(titles.isEmpty()) << "no menu was shown";
    // At least one entry for a keyframe's channel and the three fixed commands. The next check
    // also needs this, as it counts back three places from the end: with five titles it compares
    // those from index 2 on.
    ASSERT_GE(titles.size(), 4) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.front().startsWith(QString::fromStdString(key.channel->getFullDisplayName().toUTF8())))
        << titles.join(", ").toStdString();
    EXPECT_EQ(titles.mid(titles.size() - 3),
              (QStringList{"Show in Keyframe Editor", "Delete Keyframes", "Delete All Keyframes"}));
    EXPECT_EQ(key.channel->getNumberOfKeyframes(), before - 1) << "Delete Keyframes took the one under the pointer";
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/timeline-keyframe-deleted.png");

    undoWithKeys();
    EXPECT_EQ(key.channel->getNumberOfKeyframes(), before) << "Ctrl+Z puts it back";
}

TEST_F(TimelineEditWindowTest, DeleteAllKeyframesFromTheKeyframeMenuClearsTheTitleAndCtrlZPutsThemBack)
{
    timeline->layerCoordinator(0)->setShowKeyframes(true);
    loop.runUntilIdle();
    ui::qt::processEvents();
    QVTimelineKeyframeTimes keys;
    view->getAllKeyframes(&keys, title, nullptr, false);
    ASSERT_GE(keys.size(), 2u) << "the title of samples/hello is animated";
    // Any keyframe of the title would do to open the menu, since the command chosen here is not
    // limited to the one under the pointer.
    const CMTime at = keys.begin()->second;
    const ui::Rect r = view->rectOfRow(titleRow);
    const ui::Point w = view->convertToWindow({view->xForTime(at), r.maxY() - 6});
    const QMenuBar* bar = ui::qt::menuBarOf(*window);
    const QPoint where(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + (bar ? bar->height() : 0));

    // Hides the fixture's list of displayed frames; here it only records that the menu came up.
    bool shown = false;
    QTimer::singleShot(0, widget, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        shown = true;
        QAction* chosen = nullptr;
        for (QAction* action : popup->actions())
            if (!action->isSeparator() && action->text() == "Delete All Keyframes")
                chosen = action;
        // Escape ends the menu's own loop; the assertion on the keyframes left over then fails in
        // place of a hang.
        if (!chosen) {
            QTest::keyClick(popup, Qt::Key_Escape);
            return;
        }
        popup->setActiveAction(chosen);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, where);
    loop.runUntilIdle();
    ui::qt::processEvents();
    ASSERT_TRUE(shown) << "no menu was shown";
    // Filled into a fresh object, so that nothing from the first query can be left in it.
    QVTimelineKeyframeTimes after;
    view->getAllKeyframes(&after, title, nullptr, false);
    EXPECT_TRUE(after.empty()) << after.size() << " keyframes of the title are left";
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/timeline-delete-all-keyframes.png");

    undoWithKeys();
    QVTimelineKeyframeTimes back;
    view->getAllKeyframes(&back, title, nullptr, false);
    // Compares how many keyframes there are, not their times or values.
    EXPECT_EQ(back.size(), keys.size()) << "Ctrl+Z puts every one back";
}

TEST_F(TimelineEditWindowTest, ADoubleClickOnATitleKeyframeOpensItsValueFieldAndTheTypedValueCtrlZUndoes)
{
    timeline->layerCoordinator(0)->setShowKeyframes(true);
    loop.runUntilIdle();
    ui::qt::processEvents();
    QVTimelineKeyframeTimes keys;
    view->getAllKeyframes(&keys, title, nullptr, false);
    ASSERT_GE(keys.size(), 2u) << "the title of samples/hello is animated";
    const QVTimelineKeyframeDrag key = keys.rbegin()->first;
    const CMTime at = keys.rbegin()->second;
    CMTime local = kCMTimeZero;
    double before = 0;
    ASSERT_TRUE(key.channel->getKeyframe(key.keyframe, local, before));
    // A display scale of zero is taken as 1, which keeps the division by it further down defined.
    const double scale = key.channel->getDisplayScale() != 0 ? key.channel->getDisplayScale() : 1.0;
    const ui::Rect r = view->rectOfRow(titleRow);
    const ui::Point w = view->convertToWindow({view->xForTime(at), r.maxY() - 6});
    const QMenuBar* bar = ui::qt::menuBarOf(*window);
    const QPoint where(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + (bar ? bar->height() : 0));

    // Has to be installed before the double click, because the value field is asked for through
    // it, and must stay alive until the field has closed.
    ui::qt::QtInteraction dialogs;
    rt::Interaction::install(&dialogs);
    QString shownText;
    QTimer::singleShot(0, widget, [&] {
        // The timer fires just once. If the value field is not the active popup at that moment,
        // `shownText` stays empty and the assertion after the clicks reports it.
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup || popup->objectName() != "plexa-value-entry")
            return;
        auto* edit = popup->findChild<QLineEdit*>();
        // A popup without an edit field is closed with Escape, as nothing could be typed into it
        // and its loop would not end.
        if (!edit) {
            QTest::keyClick(popup, Qt::Key_Escape);
            return;
        }
        shownText = edit->text();
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            popup->grab().save(QString::fromStdString(std::string(dir) + "/timeline-keyframe-value.png"));
        // setText() replaces the whole content, so the result is 42 and not the old value with
        // digits added. Return then confirms the entry.
        edit->setText("42");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    // A click, then the second press as the double click Qt reports, and its release.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, where);
    loop.runUntilIdle();
    // The single click before this one already sent a press and a release, so only the
    // double-click event and its release are still missing.
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(where), QPointF(widget->mapToGlobal(where)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &second);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, where);
    loop.runUntilIdle();
    ui::qt::processEvents();
    // `dialogs` is a local object, so it is taken out before the assertions below, any of which
    // may leave the function.
    rt::Interaction::install(nullptr);

    ASSERT_FALSE(shownText.isEmpty()) << "no value field was shown";
    // The field shows the stored value times the display scale, and typing goes the other way.
    // With a scale of 100 a stored 0.5 appears as 50, and typing 42 stores 0.42.
    EXPECT_NEAR(shownText.toDouble(), before * scale, 1e-6) << "the value as the user sees it";
    double now = 0;
    ASSERT_TRUE(key.channel->getKeyframe(key.keyframe, local, now));
    EXPECT_NEAR(now, 42 / scale, 1e-9) << "the typed value, stored without the display scale";

    undoWithKeys();
    ASSERT_TRUE(key.channel->getKeyframe(key.keyframe, local, now));
    EXPECT_NEAR(now, before, 1e-9) << "Ctrl+Z puts the value back";
}

TEST_F(TimelineEditWindowTest, HoldingTheSpaceBarADragInTheTimelineScrollsItWithTheHandAndMovesNothing)
{
    // Zoomed in, so that there is room to scroll.
    coordinator->zoomIn();
    coordinator->zoomIn();
    loop.runUntilIdle();
    ui::qt::processEvents();
    // Read after the zoom, which may itself move the start of the display. The scroll is measured
    // from here.
    const CMTime startBefore = coordinator->getDisplayRange().start;
    const KWTimeRange titleBefore = title->getTimeExtent();
    const bool playingBefore = canvas->isPlaying();
    // Ten frames after the left edge of the display, so the point is in view however far the zoom
    // went. The name hides the fixture's list of frames.
    const CMTime shown = KW_CMTimeSaferAdd(startBefore, frames(10));

    // The space bar held: its repeats (the first press plays and is not
    // wanted here).
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QCoreApplication::sendEvent(widget, &held);
    loop.runUntilIdle();
    // The hand moves left by 60 points: later times come into view.
    const QPoint from = pointAt(shown);
    // The pointer is moved with the same drag() that moves a bar in the other tests; only the held
    // space bar makes the difference.
    drag(from, from - QPoint(60, 0));
    const double moved = CMTimeGetSeconds(KW_CMTimeSaferSubtract(coordinator->getDisplayRange().start, startBefore));
    // Moving the hand to the left takes the start of the display to a later time, by the pixels
    // moved times the time per pixel. At 0.01 s per pixel, 60 pixels are 0.6 s.
    const double expected = 60 * CMTimeGetSeconds(view->getSecondsPerPixel());
    EXPECT_NEAR(moved, expected, CMTimeGetSeconds(frames(1))) << "the display moved with the hand";
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/timeline-hand-scroll.png");
    // Ends the hand mode. Without the release the drag at the end of the test would scroll again
    // and the bar would stay.
    QTest::keyRelease(widget, Qt::Key_Space);
    loop.runUntilIdle();
    ui::qt::processEvents();
    EXPECT_EQ(title->getTimeExtent(), titleBefore) << "no bar was dragged";
    EXPECT_EQ(canvas->isPlaying(), playingBefore) << "the held space does not play";
    EXPECT_EQ(view->moving(), 0u);
    // Released, the same drag on the bar moves it.
    drag(from, from - QPoint(60, 0));
    // The display has scrolled, so the same points now lie over later times. Only the fact that
    // the bar moved is checked, not by how much.
    EXPECT_NE(title->getTimeExtent(), titleBefore) << "the bar moved";
}

TEST_F(TimelineEditWindowTest, CtrlAltDraggingOverTheTitleDrawsATimeRangeOnItsRowAndDeselectsObjects)
{
    // The title is selected beforehand so that the check at the end can see it being deselected.
    scene->selectObject(title->getManipulator(), false, false);
    loop.runUntilIdle();
    const QPoint from = pointAt(frames(30));
    const QPoint to = pointAt(frames(90));
    // The press and the release carry the modifiers, which drag() cannot do, so its steps are
    // written out here.
    QTest::mousePress(widget, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, from);
    loop.runUntilIdle();
    moveTo(QPoint((from.x() + to.x()) / 2, from.y()));
    moveTo(to);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, to);
    loop.runUntilIdle();
    ui::qt::processEvents();
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/timeline-range-drawing.png");

    const KWTimeRange* range = timeline->getTimeRangeSelection();
    ASSERT_NE(range, nullptr) << "a time range selection was drawn";
    EXPECT_NEAR(static_cast<double>(frameOf(range->start)), 30.0, 1.0);
    // The end of a range is the first moment after it. Frame 90, under the pointer, is included,
    // so the range ends at 91.
    EXPECT_NEAR(static_cast<double>(frameOf(range->getEnd())), 91.0, 1.0)
        << "to the frame under the pointer, that frame included";
    EXPECT_TRUE(view->isRootRangeSelected(title)) << "the title's row takes part";
    EXPECT_FALSE(dynamic_cast<QVSceneNode*>(title->getManipulator())->isSelected()) << "objects are deselected";
    EXPECT_EQ(view->moving(), 0u);
}

TEST_F(TimelineEditWindowTest, ARightClickWhereTwoObjectsOfTheTitleOverlapListsThemAndChoosingOneSelectsIt)
{
    // The title's picture, split at frame 100 and its second part moved 20
    // frames earlier: the two parts overlap over frames 80 to 99.
    QVChannelObjectRoot* picture = nullptr;
    for (QVChannelBase* child : title->getChildren())
        if (auto* root = dynamic_cast<QVChannelObjectRoot*>(child))
            if (dynamic_cast<QVSceneNode*>(root->getManipulator()))
                picture = root;
    ASSERT_NE(picture, nullptr) << "the title holds its picture";
    // Passed by address, so the call may change the set. The second part is therefore looked for
    // among the title's children and not in here.
    QVTimelineRootSet split{picture};
    ASSERT_TRUE(QVTimelineView::editingSplitAt(frames(100), &split, true, nullptr, document->getDocument()));
    QVChannelObjectRoot* later = nullptr;
    // The split leaves two scene objects under the title; the one that is not the original picture
    // is the second part.
    for (QVChannelBase* child : title->getChildren())
        if (auto* root = dynamic_cast<QVChannelObjectRoot*>(child))
            if (root != picture && dynamic_cast<QVSceneNode*>(root->getManipulator()))
                later = root;
    ASSERT_NE(later, nullptr) << "the split made a second part";
    // Moves the object by a call, without the pointer, so no rounding to pixels comes in: 100 - 20
    // is exactly frame 80.
    view->dragRootsBy({later}, kQVTimelineMoveBar, frames(-20));
    ASSERT_EQ(frameOf(later->getTimeExtent().start), 80);
    // The split and the move were made by direct calls, not through the window's events, so the
    // document is told here, before the loop runs and the row is read.
    document->getDocument()->postNotification(0x10);
    // Starts from an empty selection, so what is selected at the end was selected by the menu.
    scene->clearSelection();
    loop.runUntilIdle();
    ui::qt::processEvents();

    // On the title's strip of children (below its group bar), at frame 90.
    const ui::Rect r = view->rectOfRow(titleRow);
    // The group bar takes the top 14 points of the row and the children share the rest; the point
    // is in the middle of that rest. In a row 40 points high it is 14 + 26 / 2 = 27 points down.
    // Frame 90 lies in both parts, which overlap from 80 to 99.
    const ui::Point w = view->convertToWindow({view->xForTime(frames(90)), r.minY() + 14 + (r.height() - 14) / 2});
    const QMenuBar* bar = ui::qt::menuBarOf(*window);
    const QPoint where(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + (bar ? bar->height() : 0));
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/timeline-overlap.png");

    QStringList titles;
    QTimer::singleShot(0, widget, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        for (QAction* action : popup->actions())
            if (!action->isSeparator())
                titles << action->text();
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            popup->grab().save(QString::fromStdString(std::string(dir) + "/timeline-overlap-menu.png"));
        const QList<QAction*> actions = popup->actions();
        // An empty menu has no first entry to choose, so it is closed instead.
        if (actions.isEmpty()) {
            QTest::keyClick(popup, Qt::Key_Escape);
            return;
        }
        popup->setActiveAction(actions.front());
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, where);
    loop.runUntilIdle();
    ui::qt::processEvents();
    const QString name = QString::fromStdString(picture->getName().toUTF8());
    // Both parts have the same name, so the texts cannot tell which entry is which. The selection
    // flags checked next do that.
    EXPECT_EQ(titles, (QStringList{name, name})) << titles.join(", ").toStdString();
    // The copy stands first among the title's children: it is the one chosen.
    EXPECT_TRUE(later->testFlag(kQVChannelFlagSelected)) << "the chosen object is selected";
    EXPECT_FALSE(picture->testFlag(kQVChannelFlagSelected)) << "alone";
    EXPECT_FALSE(title->testFlag(kQVChannelFlagSelected));
}

TEST_F(TimelineEditWindowTest, ARightClickOnEmptyTimeOffersTheGutterMenuWhoseSelectAllSelectsEveryObject)
{
    // Empty time: on the title's row, before or after its bar, where the
    // timeline shows no bar.
    QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
    const KWTimeRange extent = title->getTimeExtent();
    const CMTime after = KW_CMTimeSaferAdd(extent.getEnd(), frames(10));
    // The bounds of the view around the timeline, in window coordinates: the part that can be
    // seen. The timeline view itself may be wider.
    const ui::Rect shown = view->superview()->convertRectToWindow(view->superview()->bounds());
    // Prefers the time ten frames after the bar, but only if it is at least 20 points inside the
    // right edge. A title that fills the display to the end is tried ten frames before its start.
    const CMTime empty = view->convertToWindow({view->xForTime(after), 0}).x < shown.maxX() - 20
                             ? after
                             : KW_CMTimeSaferSubtract(extent.start, frames(10));
    // A title that starts at frame 5 and leaves no room behind it would give frame -5, where there
    // is nothing to click.
    ASSERT_GE(CMTimeCompare(empty, kCMTimeZero), 0) << "the title leaves room before or after its bar";
    const ui::Rect r = view->rectOfRow(titleRow);
    const ui::Point w = view->convertToWindow({view->xForTime(empty), r.minY() + 8});
    const QMenuBar* bar = ui::qt::menuBarOf(*window);
    const QPoint where(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + (bar ? bar->height() : 0));
    // Only the title is selected at first, so Select All has to add the other objects for the
    // count below to come out right.
    scene->selectObject(title->getManipulator(), false, false);
    loop.runUntilIdle();

    QStringList titles;
    QStringList enabled;
    QTimer::singleShot(0, widget, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        QAction* chosen = nullptr;
        for (QAction* action : popup->actions()) {
            if (action->isSeparator())
                continue;
            titles << action->text();
            if (action->isEnabled())
                enabled << action->text();
            if (action->text() == "Select All")
                chosen = action;
        }
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            popup->grab().save(QString::fromStdString(std::string(dir) + "/timeline-gutter-menu.png"));
        // Escape keeps the menu's loop from waiting for ever when the entry is not there; the list
        // of titles then shows what was offered.
        if (!chosen) {
            QTest::keyClick(popup, Qt::Key_Escape);
            return;
        }
        popup->setActiveAction(chosen);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, where);
    loop.runUntilIdle();
    ui::qt::processEvents();
    ASSERT_FALSE(titles.isEmpty()) << "no menu was shown";
    // Compared as a whole: the order counts, and an added or renamed entry fails the test.
    // Separators were left out while reading.
    EXPECT_EQ(titles, (QStringList{"Paste", "Paste Special...", "Select All", "Deselect All", "Insert Time",
                                   "RAM Preview Selection", "Add Marker"}));
    EXPECT_TRUE(enabled.contains("Select All")) << enabled.join(", ").toStdString();
    EXPECT_TRUE(enabled.contains("Add Marker")) << enabled.join(", ").toStdString();
    EXPECT_FALSE(enabled.contains("Insert Time")) << "no time range selected";
    // Select All selected every object the timeline shows.
    int rows = 0, selected = 0;
    for (long r = 0; r < list.numberOfRows(); ++r)
        if (QVChannelObjectRoot* root = list.rootAtRow(r))
            if (auto* node = dynamic_cast<QVSceneNode*>(root->getManipulator())) {
                ++rows;
                selected += node->isSelected() ? 1 : 0;
            }
    // With the title alone the equality below would hold even if Select All did nothing, since the
    // title was selected before.
    EXPECT_GT(rows, 1);
    EXPECT_EQ(selected, rows);
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/timeline-gutter-select-all.png");
}

TEST_F(TimelineEditWindowTest, ARightClickOnTheTitlesBarOffersTheObjectMenuWithItsBlendModesFilledIn)
{
    // On the title's group bar, at a time well away from its keyframes.
    QVTimelineKeyframeTimes keys;
    view->getAllKeyframes(&keys, title, nullptr, false);
    const KWTimeRange extent = title->getTimeExtent();
    CMTime at = extent.start;
    double farthest = -1;
    // Steps through the bar frame by frame and finds the pixel distance to the nearest keyframe;
    // the frame with the greatest such distance is kept. With keyframes at x = 0 and x = 100, a
    // frame at x = 50 wins with 50.
    for (CMTime t = extent.start; CMTimeCompare(t, extent.getEnd()) < 0; t = KW_CMTimeSaferAdd(t, frames(1))) {
        // A start value larger than any distance on screen. A title without keyframes keeps it for
        // each frame, and the first frame is used.
        double nearest = 1e9;
        for (const auto& [key, time] : keys)
            nearest = std::min(nearest, std::fabs(view->xForTime(time) - view->xForTime(t)));
        if (nearest > farthest) {
            farthest = nearest;
            at = t;
        }
    }
    // Measured in pixels. A click too near a keyframe could bring up the keyframe's menu in place
    // of the object's.
    ASSERT_GT(farthest, 15) << "the title's bar has room away from its keyframes";
    ui::Menu* blend = view->getObjectBlendMenu();
    ASSERT_NE(blend, nullptr) << "the timeline's object menu has a blend-mode menu";
    // Emptied on purpose, so that entries found in it afterwards must have been put there by the
    // right click.
    blend->removeAllItems();
    scene->clearSelection();
    loop.runUntilIdle();

    QStringList titles;
    QStringList modes;
    QString checked;
    QTimer::singleShot(0, widget, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        for (QAction* action : popup->actions()) {
            if (action->isSeparator())
                continue;
            titles << action->text();
            // The submenu is read without being opened, so its entries must be there as soon as
            // the object menu itself comes up.
            if (action->text() == "Blend Mode" && action->menu())
                for (QAction* mode : action->menu()->actions())
                    if (!mode->isSeparator()) {
                        modes << mode->text();
                        if (mode->isChecked())
                            checked = mode->text();
                    }
        }
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            popup->grab().save(QString::fromStdString(std::string(dir) + "/timeline-bar-object-menu.png"));
        // Only reads the menu: Escape closes it without choosing anything, so the title is left
        // unchanged and no undo is needed.
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, pointAt(at));
    loop.runUntilIdle();
    ui::qt::processEvents();
    ASSERT_FALSE(titles.isEmpty()) << "no menu was shown";
    EXPECT_TRUE(titles.contains("Blend Mode")) << titles.join(", ").toStdString();
    EXPECT_TRUE(dynamic_cast<QVSceneNode*>(title->getManipulator())->isSelected()) << "the bar's object alone";
    // The blend menu was emptied before the click: the menu filled it for
    // the newly selected title, its own mode checked.
    EXPECT_FALSE(blend->items().empty()) << "the blend menu was brought up to date";
    EXPECT_FALSE(modes.isEmpty()) << "and shown so";
    EXPECT_TRUE(modes.contains("Normal")) << modes.join(", ").toStdString();
    EXPECT_FALSE(checked.isEmpty()) << "the title's mode is checked";
}

TEST_F(TimelineEditWindowTest, ARightClickOnATitleRowOfTheLayerListOffersTheObjectMenu)
{
    QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
    QVTimelineLayerList* outline = list.layerList();
    ASSERT_NE(outline, nullptr);
    // The layer list and the timeline show the same rows, so the title's row number serves for
    // both; only the rectangle comes from another view.
    const ui::Rect r = outline->rectOfRow(titleRow);
    // Well to the right of the row's left edge and halfway down, in coordinates of the list and
    // not at a time as on the timeline.
    const ui::Point w = outline->convertToWindow({r.minX() + 120, r.minY() + r.height() / 2});
    const QMenuBar* bar = ui::qt::menuBarOf(*window);
    const QPoint where(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + (bar ? bar->height() : 0));
    // Nothing is selected when the click comes, so the title found selected at the end was
    // selected by the right click.
    scene->clearSelection();
    loop.runUntilIdle();

    QStringList titles;
    QStringList enabled;
    QTimer::singleShot(0, widget, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        for (QAction* action : popup->actions()) {
            if (action->isSeparator())
                continue;
            titles << action->text();
            if (action->isEnabled())
                enabled << action->text();
        }
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            popup->grab().save(QString::fromStdString(std::string(dir) + "/timeline-layer-list-menu.png"));
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, where);
    loop.runUntilIdle();
    ui::qt::processEvents();
    ASSERT_FALSE(titles.isEmpty()) << "no menu was shown";
    EXPECT_EQ(titles, (QStringList{"Cut", "Copy", "Paste", "Delete", "Ripple Delete", "Duplicate", "Split", "Active",
                                   "Solo", "Lock", "Group", "Ungroup", "Blend Mode"}));
    EXPECT_TRUE(dynamic_cast<QVSceneNode*>(title->getManipulator())->isSelected()) << "the row's object is selected";
    EXPECT_TRUE(enabled.contains("Copy")) << enabled.join(", ").toStdString();
    EXPECT_TRUE(enabled.contains("Lock")) << enabled.join(", ").toStdString();
}

TEST_F(TimelineEditWindowTest, ADoubleClickOnABarBringsTheInspectorForward)
{
    QVLibraryInspectorContainerModule* container = controller->mainLibraryInspectorContainerModule();
    ASSERT_NE(container, nullptr);
    // Brings the library to the front first; otherwise the inspector might have been visible all
    // along and the test would pass without the double click doing anything.
    container->showLibraryModule();
    loop.runUntilIdle();
    ASSERT_FALSE(container->isSubmoduleVisibleAtIndex(1)) << "the library is in front";
    const KWTimeRange before = title->getTimeExtent();
    // A click, then the second press as the double click Qt reports, and
    // its release.
    const QPoint at = pointAt(frames(150));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    loop.runUntilIdle();
    // Sent by hand after a complete click. The first click selects the bar and the second event,
    // of double-click type, is the one that has to bring the inspector forward.
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &second);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
    loop.runUntilIdle();
    ui::qt::processEvents();
    EXPECT_TRUE(container->isSubmoduleVisibleAtIndex(1)) << "the inspector is in front";
    // Two presses on a bar could also be taken for the start of a drag, so the range is checked
    // too.
    EXPECT_EQ(title->getTimeExtent(), before) << "nothing moved";
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/timeline-double-click.png");
}


TEST_F(TimelineEditWindowTest, PasteSpecialFromTheEditMenuOverwritesAtThePlayheadWithTheCopiedBar)
{
    // The title's picture: a click on its bar selects it and focuses the
    // timeline; Ctrl+C copies the object (no range or keyframes of the
    // timeline's own).
    QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
    int pictureRow = -1;
    QVChannelObjectRoot* picture = nullptr;
    // Takes the row whose object is a direct child of the title. The root is tested for null
    // first, as a row may have none.
    for (long r = 0; r < list.numberOfRows(); ++r)
        if (QVChannelObjectRoot* root = list.rootAtRow(r); root && root->getParent() == title) {
            pictureRow = static_cast<int>(r);
            picture = root;
        }
    ASSERT_NE(picture, nullptr) << "the title's picture has a row";
    const KWTimeRange before = picture->getTimeExtent();
    const CMTime at = KW_CMTimeSaferAdd(before.start, frames(30));
    // The playhead has to lie strictly inside the picture's bar; otherwise the overwrite would
    // have nothing to cut off.
    ASSERT_GT(CMTimeCompare(before.getEnd(), at), 0);
    const ui::Rect r = view->rectOfRow(pictureRow);
    const ui::Point w = view->convertToWindow({view->xForTime(KW_CMTimeSaferAdd(before.start, frames(5))), r.minY() + 8});
    const QMenuBar* bar = ui::qt::menuBarOf(*window);
    const QPoint onPicture(static_cast<int>(std::lround(w.x)),
                           static_cast<int>(std::lround(w.y)) + (bar ? bar->height() : 0));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, onPicture);
    loop.runUntilIdle();
    auto* pictureNode = dynamic_cast<QVSceneNode*>(picture->getManipulator());
    ASSERT_TRUE(pictureNode && pictureNode->isSelected()) << "the click selected the picture";
    // Copied while the playhead is still elsewhere; it is moved afterwards, so the place of the
    // paste has to come from the time of pasting.
    QTest::keyClick(widget, Qt::Key_C, Qt::ControlModifier);
    loop.runUntilIdle();
    scene->setCurrentTime(at);
    loop.runUntilIdle();
    ui::qt::processEvents();

    // Edit ▸ Paste Special…: the panel runs modally; in it Overwrite is
    // chosen with a click and OK pressed.
    QAction* item = nullptr;
    // The entry is looked up by its localized text, so the test works in whichever language the
    // menu is built.
    const QString itemTitle = QString::fromStdString(QVLocalizedString("Main Menu Paste Special").toUTF8());
    for (QAction* top : ui::qt::menuBarOf(*window)->actions())
        if (top->menu())
            for (QAction* action : top->menu()->actions())
                if (action->text() == itemTitle)
                    item = action;
    ASSERT_NE(item, nullptr) << "Edit offers Paste Special";
    bool opened = false;
    std::vector<bool> enabled;
    // Runs while the panel is up and plays the part of the user. It must end the panel on each
    // path, with OK or with cancelNotify(), because trigger() below does not return before that.
    QVTimelinePasteSpecialPanel::modalHook() = [&](QVTimelinePasteSpecialPanel& panel) {
        opened = true;
        // Read before any click, so these are the states the panel opened with.
        enabled = {panel.insertToggle()->isEnabled(), panel.overwriteToggle()->isEnabled(),
                   panel.replaceToggle()->isEnabled()};
        const QString panelTitle = QString::fromStdString(QVLocalizedString("Timeline Paste Special Title").toUTF8());
        // The panel's Qt window is found by its title among the visible top-level widgets, because
        // the clicks have to go to a widget and not to the panel object.
        QWidget* shown = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == panelTitle)
                shown = w;
        if (!shown) {
            panel.cancelNotify();
            return;
        }
        // Ten points in from the left edge and halfway down, so the point is on the button's mark
        // or the start of its text even if the frame is much wider. The frame is used directly as
        // a position in the panel's window.
        const auto centre = [](const WGButton* b) {
            const ui::Rect f = b->frame();
            return QPoint(static_cast<int>(f.minX() + 10), static_cast<int>(f.minY() + f.height() / 2));
        };
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centre(panel.overwriteToggle()));
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            shown->grab().save(QString::fromStdString(std::string(dir) + "/timeline-paste-special-panel.png"));
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centre(panel.okButton()));
    };
    item->trigger();
    loop.runUntilIdle();
    // Cleared before the first assertion that could leave the function, as the hook refers to
    // local variables.
    QVTimelinePasteSpecialPanel::modalHook() = nullptr;
    ui::qt::processEvents();
    ASSERT_TRUE(opened) << "the panel was shown";
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false}));

    // The picture keeps what lies before the playhead; its copy starts there.
    EXPECT_EQ(picture->getTimeExtent().start, before.start);
    EXPECT_EQ(frameOf(picture->getTimeExtent().getEnd()), frameOf(at)) << "overwritten from the playhead on";
    int pasted = 0;
    // Both conditions are needed: the name tells the copy from the original, and the exact start
    // shows that it was put at the playhead and not at the place it was copied from.
    for (QVSceneNode* top : scene->getRootNodes())
        for (auto d = top->begin_descendants(); d != top->end_descendants(); ++d)
            if ((*d)->getName().toUTF8().find("copy") != std::string::npos &&
                CMTimeCompare((*d)->getTimeExtent().start, at) == 0)
                ++pasted;
    EXPECT_EQ(pasted, 1) << "the copied picture pasted at the playhead";
    loop.runUntilIdle();
    ui::qt::processEvents();
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/timeline-paste-special.png");

    undoWithKeys();
    // A single Ctrl+Z must give back the part of the picture that was cut off, so the overwrite
    // and the paste have to share one undo step.
    EXPECT_EQ(picture->getTimeExtent(), before) << "Ctrl+Z takes the paste and the overwrite back in one step";
}

TEST_F(TimelineEditWindowTest, CtrlVOverATimeRangeDrawnOnTheTitlePastesTheCopiedPictureAtTheRangesStart)
{
    // The title's picture, clicked and copied with Ctrl+C.
    QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
    int pictureRow = -1;
    for (long r = 0; r < list.numberOfRows(); ++r)
        if (QVChannelObjectRoot* root = list.rootAtRow(r); root && root->getParent() == title)
            pictureRow = static_cast<int>(r);
    ASSERT_GE(pictureRow, 0) << "the title's picture has a row";
    const ui::Rect r = view->rectOfRow(pictureRow);
    const ui::Point w = view->convertToWindow({view->xForTime(frames(5)), r.minY() + 8});
    const QMenuBar* bar = ui::qt::menuBarOf(*window);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + (bar ? bar->height() : 0)));
    loop.runUntilIdle();
    QTest::keyClick(widget, Qt::Key_C, Qt::ControlModifier);
    loop.runUntilIdle();

    // The playhead well after the range that Ctrl+Alt draws over the title.
    scene->setCurrentTime(frames(100));
    loop.runUntilIdle();
    const QPoint from = pointAt(frames(30));
    const QPoint to = pointAt(frames(60));
    QTest::mousePress(widget, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, from);
    loop.runUntilIdle();
    moveTo(QPoint((from.x() + to.x()) / 2, from.y()));
    moveTo(to);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, to);
    loop.runUntilIdle();
    const KWTimeRange* range = timeline->getTimeRangeSelection();
    ASSERT_NE(range, nullptr) << "a time range was drawn";
    // Copied out, because the range belongs to the timeline and the paste may change or remove it.
    const CMTime start = range->start;
    ASSERT_NE(frameOf(start), 100);

    // The instance IDs of all scene nodes before the paste. Whatever is not in this set afterwards
    // was made by Ctrl+V, whatever it is called and wherever it sits in the scene.
    std::set<std::uint32_t> before;
    for (QVSceneNode* top : scene->getRootNodes())
        for (auto d = top->begin_descendants(); d != top->end_descendants(); ++d)
            before.insert((*d)->getInstanceID());
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
    loop.runUntilIdle();
    ui::qt::processEvents();
    std::vector<QVSceneNode*> made;
    for (QVSceneNode* top : scene->getRootNodes())
        for (auto d = top->begin_descendants(); d != top->end_descendants(); ++d)
            if (!before.count((*d)->getInstanceID()))
                made.push_back(*d);
    // Stays empty when no output directory is given; it is only used in the failure message.
    std::string shotPath;
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR")) {
        shotPath = std::string(dir) + "/timeline-range-paste.png";
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), shotPath);
    }
    ASSERT_FALSE(made.empty()) << "Ctrl+V pasted the picture; screenshot " << shotPath;
    // Starts from positive infinity so that the first real time replaces it. A paste may make
    // several nodes, and the earliest start among them is the one that counts.
    CMTime first = kCMTimePositiveInfinity;
    for (QVSceneNode* node : made)
        first = CMTimeMinimum(first, node->getTimeExtent().start);
    EXPECT_EQ(frameOf(first), frameOf(start)) << "at the range's start, not at the playhead (frame 100)";
    // Stricter than the line before: the start must match exactly and not merely round to the same
    // frame.
    EXPECT_EQ(CMTimeCompare(first, start), 0);

    undoWithKeys();
    // Counts the new nodes again with the same set. Zero means that one Ctrl+Z removed all that
    // the paste had added.
    std::size_t left = 0;
    for (QVSceneNode* top : scene->getRootNodes())
        for (auto d = top->begin_descendants(); d != top->end_descendants(); ++d)
            if (!before.count((*d)->getInstanceID()))
                ++left;
    EXPECT_EQ(left, 0u) << "Ctrl+Z takes the paste back";
}

} // namespace timelineeditwindow_test
