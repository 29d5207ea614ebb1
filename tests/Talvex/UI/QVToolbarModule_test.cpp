// The toolbar's time display: the current time or the project's duration,
// as frames or timecode, typed or scrubbed, within the project's bounds; and
// the segmented control whose segment menus open from their right edge.

#include <Talvex/UI/QVTimeDisplaySegmentedScrubber.h>
#include <Talvex/UI/QVTimeDisplaySegmentedScrubberCell.h>
#include <Talvex/UI/QVTimeDurationSwitchCell.h>
#include <typeinfo>
#include "ProjectWindowFixture.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVTimeDurationSwitchSegmentedControl.h>
#include <Talvex/UI/QVToolbarModule.h>
#include <Talvex/UI/QVToolbarSegmentedControl.h>

#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <paramlink/QVFactories.h>
#include <widgetry/WGContainerModule.h>
#include <widgetry/WGSegmentedControl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qvtoolbarmodule_test {

// The tests share one shape: act on the toolbar as a user would, let the main loop run where the
// effect arrives through notifications, then check the scene, the display and the change bits. The
// toolbar, scene, controller, document, loop and recorder come from the fixture, which opens its
// window at 1280 by 800. Times are written for 30 frames a second, so 00:00:01:00 is frame 30.
class QVToolbarModuleTest : public projectwindowfixture::ProjectWindowFixture {
protected:
    QVToolbarModuleTest() : ProjectWindowFixture(ui::Rect(0, 0, 1280, 800)) {}

    /// Types text into the time display and lets the notifications arrive.
    bool type(const char* text)
    {
        // Cleared first, so that after the call the word holds only the bits this entry caused. A
        // test that compares it with 0 depends on that.
        recorder.words = 0;
        const bool ok = toolbar->timeScrubber()->takeStringValue(text);
        // The change bits are delivered in a pass of the main loop, not inside takeStringValue, so
        // the recorder can be read only after this.
        loop.runUntilIdle();
        return ok;
    }
};

TEST_F(QVToolbarModuleTest, TheCurrentTimeIsShownAndTypedWithinTheProject)
{
    ASSERT_NE(toolbar->timeScrubber(), nullptr);
    EXPECT_TRUE(toolbar->isDisplayingCurrentTime());
    EXPECT_EQ(toolbar->timeScrubber()->stringValue(), "00:00:00:00");
    const std::int64_t projectFrames = scene->getSettings().duration;
    ASSERT_TRUE(toolbar->durationFormatter().maximum());
    // The limits are frame numbers counted from 0, so a project of N frames ends on N - 1.
    EXPECT_EQ(toolbar->durationFormatter().maximum()->frameNumber(), projectFrames - 1) << "the last frame";
    EXPECT_EQ(toolbar->durationFormatter().minimum()->frameNumber(), 0);

    // An entry equal to what is shown is still accepted, so the result is true. It is the empty
    // change word that tells it from a real move.
    EXPECT_TRUE(type("00:00:00:00"));
    EXPECT_EQ(recorder.words, 0u) << "the time already shown changes nothing";

    EXPECT_TRUE(type("00:00:01:00"));
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), frames(30)), 0);
    // The mask tests just the bit for the current time, so other bits may arrive with it without
    // failing the test.
    EXPECT_EQ(recorder.words & 0x2u, 0x2u);

    // A time past the end is not refused: the entry returns true and the scene goes to the nearest
    // allowed frame.
    EXPECT_TRUE(type("99:00:00:00"));
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), frames(projectFrames - 1)), 0) << "clamped to the last frame";

    // The canvas moving the time updates the field.
    toolbar->updateCurrentFrameTextField(12);
    // This call changes the displayed text and not the scene, which is what lets the canvas report
    // a frame while it moves the time itself.
    EXPECT_EQ(toolbar->timeScrubber()->stringValue(), "00:00:00:12");
}

TEST_F(QVToolbarModuleTest, TheDisplayCountsFromTheStartTimecodeAndTypingItBackLandsThere)
{
    // The start timecode is a number of frames added for display and taken off again when text is
    // read. Frame 0 shows as 100, which is 3 * 30 + 10, or 03:10. Typing 04:00 gives 120, and 120
    // - 100 is scene frame 20.
    scene->getSettings().startTimecode = 100;
    // The setting is assigned directly, so the field is asked to show frame 0 again and picks up
    // the new start.
    toolbar->updateCurrentFrameTextField(0);
    EXPECT_EQ(toolbar->timeScrubber()->stringValue(), "00:00:03:10") << "frame 0 shows as frame 100";
    EXPECT_TRUE(type("00:00:03:10"));
    EXPECT_EQ(recorder.words, 0u) << "typing back what is shown changes nothing";
    EXPECT_TRUE(type("00:00:04:00"));
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), frames(20)), 0);
    EXPECT_EQ(toolbar->timeScrubber()->stringValue(), "00:00:04:00");
}

TEST_F(QVToolbarModuleTest, TypingAShorterDurationCutsThePlayRange)
{
    // The range has to reach past the duration typed below and start before it, so that the cut
    // shortens it without moving its start.
    scene->setPlayRange(KWTimeRange(frames(20), frames(100))); // frames 20 to 119
    toolbar->showDuration(nullptr);
    EXPECT_FALSE(toolbar->isDisplayingCurrentTime());
    EXPECT_TRUE(toolbar->durationFormatter().isDuration());
    // A duration is a count and not a position, so its lower limit is 1 where the current time's
    // is 0. The same formatter serves both and changes its limits with the display.
    EXPECT_EQ(toolbar->durationFormatter().minimum()->frameNumber(), 1);
    EXPECT_EQ(toolbar->durationFormatter().maximum()->frameNumber(), 432000);
    EXPECT_EQ(toolbar->timeScrubber()->objectValue()->frameNumber(), scene->getSettings().duration);

    // Two seconds are 60 frames. The play range starts at 20, so 60 - 20 leaves 40 of its 100
    // frames.
    EXPECT_TRUE(type("00:00:02:00"));
    EXPECT_EQ(CMTimeCompare(scene->getTimeRange().duration, frames(60)), 0);
    EXPECT_EQ(CMTimeCompare(scene->getPlayRange().start, frames(20)), 0);
    EXPECT_EQ(CMTimeCompare(scene->getPlayRange().duration, frames(40)), 0) << "it now ends on frame 59";
    // 0x1000 comes with a new duration and 0x1 with a new play range; the longer duration at the
    // end of the test sets the first without the second.
    EXPECT_EQ(recorder.words & 0x1003u, 0x1003u);

    // Zero lies below the duration's minimum and is raised to 1 rather than refused, so the
    // project never becomes empty this way.
    EXPECT_TRUE(type("0"));
    EXPECT_EQ(CMTimeCompare(scene->getTimeRange().duration, frames(1)), 0) << "at least one frame";

    // The project grows from one frame to 300. Growing never cuts the play range, so nothing is
    // written to it and its bit stays clear.
    EXPECT_TRUE(type("00:00:10:00"));
    EXPECT_EQ(recorder.words & 0x1000u, 0x1000u);
    EXPECT_EQ(recorder.words & 0x1u, 0u) << "a longer project leaves the play range";
}

TEST_F(QVToolbarModuleTest, TheMenuSwitchesBetweenFramesAndTimecodeAndTimeAndDuration)
{
    ui::Menu* menu = toolbar->timeDisplaySwitchMenu();
    ASSERT_NE(menu, nullptr);
    // Two items choose the format and two choose the quantity, with the separator at index 2
    // between the pairs. The pairs are independent: changing one leaves the other's choice alone.
    ASSERT_EQ(menu->items().size(), 5u);
    EXPECT_TRUE(menu->items()[2]->isSeparator());
    EXPECT_EQ(toolbar->timeDisplaySwitch()->menuForSegment(0), menu);
    // Looks the item up afresh on each call, so the same lambda reads the state before and after a
    // command.
    const auto state = [menu](const char* command) { return menu->itemWithCommand(command)->state(); };
    EXPECT_EQ(state(QVToolbarModule::kShowTimecodeCommand), ui::ControlState::on);
    EXPECT_EQ(state(QVToolbarModule::kShowFramesCommand), ui::ControlState::off);
    EXPECT_EQ(state(QVToolbarModule::kShowCurrentTimeCommand), ui::ControlState::on);

    // The field is put on 7 while the scene stays at frame 0. Changing the format rebuilds the
    // text from the scene, so the result is 000000 and not 000007.
    toolbar->updateCurrentFrameTextField(7);
    toolbar->showFrames(nullptr);
    loop.runUntilIdle(); // the formatter hears of the preference in a pass of the main loop
    EXPECT_FALSE(QVPreferenceManager::Instance()->getDisplayTimecode());
    EXPECT_EQ(toolbar->timeScrubber()->stringValue(), "000000") << "six digits, the scene's current frame";
    EXPECT_EQ(state(QVToolbarModule::kShowFramesCommand), ui::ControlState::on);

    toolbar->toggleTimeDisplay();
    EXPECT_FALSE(toolbar->isDisplayingCurrentTime());
    EXPECT_EQ(state(QVToolbarModule::kShowDurationCommand), ui::ControlState::on);
    toolbar->showTimecode(nullptr);
    // No loop pass is needed here, since the preference itself is written at once. Only the
    // formatter's reaction to it waits for the loop.
    EXPECT_TRUE(QVPreferenceManager::Instance()->getDisplayTimecode());
    toolbar->toggleTimeDisplay();
    EXPECT_TRUE(toolbar->isDisplayingCurrentTime());
}

// The switch's state lives in its cell: the two images (copied with the
// cell) and the toolbar; a subclass of the switch keeps the kit's cell. The
// time display's cell is its own kind of the kit's scrubber cell; drawing
// through a cell draws what the kit's drawing of the control draws.
class SwitchSubclass : public QVTimeDurationSwitchSegmentedControl {};

TEST_F(QVToolbarModuleTest, TheSwitchAndTheTimeDisplayDrawThroughCellsOfTheirOwn)
{
    QVTimeDurationSwitchSegmentedControl* sw = toolbar->currentTimeDurationSwitch();
    ASSERT_NE(sw, nullptr);
    QVTimeDurationSwitchCell* cell = sw->switchCell();
    ASSERT_NE(cell, nullptr);
    // The cell reads the shown state from the toolbar, so it must hold the toolbar as well as the
    // control it draws in.
    EXPECT_EQ(cell->toolbarModule(), toolbar);
    EXPECT_EQ(cell->controlView(), sw);
    // The cell's size comes from its image, and the bounds offered to cellSizeForBounds do not
    // change it.
    EXPECT_EQ(cell->cellSize(), cell->currentTimeStateImage().size());
    EXPECT_EQ(sw->frame().size, cell->cellSize()) << "the switch is as large as its cell";
    EXPECT_EQ(cell->cellSizeForBounds(ui::Rect(0, 0, 100, 100)), cell->cellSize());
    struct Case {
        bool currentTime;
        const char* image;
    };
    for (const Case c : {Case{true, QVTimeDurationSwitchCell::kCurrentTimeStateImage},
                         Case{false, QVTimeDurationSwitchCell::kDurationStateImage}}) {
        SCOPED_TRACE(c.image);
        // Toggles only when the display is not yet in the wanted state, so each case holds
        // whatever state the one before it left.
        if (toolbar->isDisplayingCurrentTime() != c.currentTime)
            toolbar->toggleTimeDisplay();
        EXPECT_EQ(cell->showsCurrentTime(), c.currentTime);
        // Addresses are compared, not contents: stateImage must hand out one of the cell's two
        // stored images and not a further copy.
        EXPECT_EQ(&cell->stateImage(), c.currentTime ? &cell->currentTimeStateImage() : &cell->durationStateImage());
        EXPECT_EQ(sw->segment(0).imageName, c.image);
    }
    // A copy keeps its own images and the toolbar.
    auto copied = std::dynamic_pointer_cast<QVTimeDurationSwitchCell>(cell->copy());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->toolbarModule(), toolbar);
    EXPECT_EQ(copied->currentTimeStateImage().size(), cell->currentTimeStateImage().size());
    // Different addresses with equal sizes show that the copy has images of its own, while the
    // toolbar pointer is simply shared.
    EXPECT_NE(&copied->currentTimeStateImage(), &cell->currentTimeStateImage());

    SwitchSubclass sub;
    EXPECT_EQ(sub.switchCell(), nullptr) << "the switch's cell is for the switch's class only";
    const WGSegmentedCell& subCell = sub.cell();
    // typeid on a reference to a polymorphic object gives its exact type. A dynamic_cast would
    // also accept a derived cell, which is what must be ruled out here.
    EXPECT_EQ(typeid(subCell), typeid(WGSegmentedCell));

    WGSegmentedScrubber* display = toolbar->timeScrubber();
    ASSERT_NE(display, nullptr);
    EXPECT_NE(dynamic_cast<QVTimeDisplaySegmentedScrubber*>(display), nullptr);
    EXPECT_NE(dynamic_cast<QVTimeDisplaySegmentedScrubberCell*>(&display->cell()), nullptr);
    // Controls made straight from the kit's classes keep the kit's cells, so the special cells
    // above come from the toolbar's own control classes.
    WGSegmentedScrubber plain;
    const WGSegmentedCell& plainCell = plain.cell();
    EXPECT_EQ(typeid(plainCell), typeid(WGSegmentedScrubberCell));
    WGSegmentedControl segments(2);
    const WGSegmentedCell& segmentsCell = segments.cell();
    EXPECT_EQ(typeid(segmentsCell), typeid(WGSegmentedCell));
}

// The switch beside the time display acts when a click is released over it:
// a press alone, or a release after the pointer left, changes nothing. Its
// image follows what the display shows, and it is as large as its image.
TEST_F(QVToolbarModuleTest, TheTimeSwitchTogglesOnAReleaseOverItAndShowsTheDisplaysState)
{
    QVTimeDurationSwitchSegmentedControl* sw = toolbar->currentTimeDurationSwitch();
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->toolbarModule(), toolbar);
    EXPECT_EQ(sw->frame().size, sw->currentTimeStateImage().size());
    ASSERT_EQ(sw->trackingAreas().size(), 1u);
    // The switch has to know whether the pointer is over it at the release, and it learns that
    // from entered and exited events alone.
    EXPECT_EQ(sw->trackingAreas().front().options, ui::kTrackMouseEnteredAndExited);
    EXPECT_FALSE(sw->currentTimeStateImage().isNull());
    EXPECT_FALSE(sw->durationStateImage().isNull());
    // One blank event serves for the whole test. What decides the outcome is which handlers are
    // called and in what order, not where the event points.
    ui::Event e;
    struct Step {
        const char* what;
        bool enter, press, leave, release;
        bool currentTimeAfter;
    };
    // Starting from the current time shown.
    const std::vector<Step> steps = {
        {"press alone", true, true, false, false, true},
        {"released over it", false, false, false, true, false},
        {"released after leaving", true, true, true, true, false},
        {"released without entering", false, true, false, true, false},
        {"entered again and released", true, true, false, true, true},
    };
    ASSERT_TRUE(toolbar->isDisplayingCurrentTime());
    // Within a step the calls run in the order a real click would make them: enter, press, leave,
    // release. Leaving before the release is what cancels the toggle.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.enter)
            sw->mouseEntered(e);
        if (step.press)
            sw->mouseDown(e);
        if (step.leave)
            sw->mouseExited(e);
        if (step.release)
            sw->mouseUp(e);
        EXPECT_EQ(toolbar->isDisplayingCurrentTime(), step.currentTimeAfter);
        EXPECT_EQ(sw->segment(0).imageName, step.currentTimeAfter
                                                ? QVTimeDurationSwitchSegmentedControl::kCurrentTimeStateImage
                                                : QVTimeDurationSwitchSegmentedControl::kDurationStateImage);
    }
    // The menu's choice shows on the switch too.
    toolbar->showDuration(nullptr);
    // No mouse event reaches the switch here, so its image must follow the toolbar's state and not
    // its own clicks.
    EXPECT_EQ(sw->segment(0).imageName, std::string(QVTimeDurationSwitchSegmentedControl::kDurationStateImage));
}

TEST_F(QVToolbarModuleTest, DraggingTheTimeDisplayScrubsAndTypingMovesToTheFrame)
{
    WGSegmentedScrubber* display = toolbar->timeScrubber();
    const ui::Rect r = display->convertRectToWindow(display->bounds());
    // Builds a mouse event dx points from a fixed spot 20 points into the display. The rectangle
    // was converted first because event locations are in window coordinates.
    const auto at = [&](ui::EventType type, double dx, ui::ModifierFlags modifiers = 0) {
        ui::Event e;
        e.type = type;
        e.modifierFlags = modifiers;
        e.locationInWindow = {r.minX() + 20 + dx, r.minY() + 10};
        return e;
    };
    // A plain drag moves one frame for 4 points, so 40 points give 10. Shift makes it ten times
    // faster: 8 points give 2 * 10 = 20. Option makes it ten times slower: 40 points give 1.
    // Dragging left from frame 0 stays at 0.
    const struct {
        double dx;
        ui::ModifierFlags modifiers;
        std::int64_t frame;
    } drags[] = {{40, 0, 10}, {8, ui::kShiftKeyMask, 20}, {40, ui::kOptionKeyMask, 1}, {-40, 0, 0}};
    for (const auto& d : drags) {
        // The scene and the field are both put back to 0, so each drag is measured from the same
        // start.
        scene->setCurrentTime(kCMTimeZero);
        toolbar->updateCurrentFrameTextField(0);
        display->mouseDown(at(ui::EventType::leftMouseDown, 0));
        // The drag comes in two events to show that the distance is taken once. For 40 points the
        // result must be 10; adding each event's whole offset from the press would give 5 + 10 =
        // 15.
        display->mouseDragged(at(ui::EventType::leftMouseDragged, d.dx / 2, d.modifiers));
        display->mouseDragged(at(ui::EventType::leftMouseDragged, d.dx, d.modifiers));
        display->mouseUp(at(ui::EventType::leftMouseUp, d.dx, d.modifiers));
        loop.runUntilIdle();
        EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), frames(d.frame)), 0) << d.dx << " " << d.modifiers;
    }

    // Typed digits, then Return: the scene moves to that time.
    const auto key = [](const char* text) {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = text;
        return e;
    };
    // The text grows as 1, 10, 10, 105, 10, 102. Nothing reaches the scene until Return.
    for (const char* k : {"1", "0", "x", "5", "\x7f", "2"})
        display->keyDown(key(k));
    EXPECT_TRUE(display->isEditing());
    EXPECT_EQ(display->editText(), "102") << "x refused, Delete took the 5";
    display->keyDown(key("\r"));
    loop.runUntilIdle();
    EXPECT_FALSE(display->isEditing());
    // Digits without separators are read from the right, the last two being frames: 102 is 1
    // second and 2 frames, 30 + 2 = 32.
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), frames(32)), 0) << "1:02 in packed timecode";
    // The 7 opens a new edit and Escape drops it, so the scene stays on frame 32.
    display->keyDown(key("7"));
    display->keyDown(key("\x1b"));
    EXPECT_FALSE(display->isEditing()) << "Escape gives up";
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), frames(32)), 0);
}

/// A press in the middle of a segment of a control, in window coordinates.
ui::Event pressOn(WGSegmentedControl& control, int segment, ui::ModifierFlags modifiers = 0)
{
    // The segment's rectangle is in the control's coordinates and an event carries window
    // coordinates, so the rectangle is converted before its centre is taken.
    const ui::Rect r = control.convertRectToWindow(control.rectForSegment(segment));
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.modifierFlags = modifiers;
    e.locationInWindow = {r.minX() + r.width() / 2, r.minY() + r.height() / 2};
    return e;
}

TEST_F(QVToolbarModuleTest, PlayPausesAndPlaysAndOptionPlaysFromTheStart)
{
    QVCanvasModule* canvas = controller->mainCanvasModule();
    WGSegmentedControl* play = toolbar->playControl();
    WGSegmentedControl* record = toolbar->recordControl();
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->segment(0).imageName, "M_TransportControls_Play");
    EXPECT_EQ(play->segment(0).toolTip, "Play or pause the project");

    // The press alone runs the action, before any release or loop pass, so the canvas can be
    // checked on the next line.
    play->mouseDown(pressOn(*play, 0));
    EXPECT_TRUE(canvas->isPlaying());
    EXPECT_TRUE(play->isSelectedForSegment(0));
    EXPECT_EQ(play->segment(0).imageName, "M_TransportControls_Pause");
    // Equality with the named resource alone would not show that a real picture was found, so a
    // placeholder is ruled out first.
    EXPECT_FALSE(KWImageIsPlaceholder(play->segment(0).image));
    EXPECT_EQ(play->segment(0).image, KWImageForResource("M_TransportControls_Pause"));
    EXPECT_FALSE(record->isEnabledForSegment(0)) << "the record state is fixed while playing";
    EXPECT_TRUE(scene->testFlag(QVCanvasModule::kPlayingSceneFlag));

    play->mouseDown(pressOn(*play, 0));
    EXPECT_FALSE(canvas->isPlaying());
    EXPECT_FALSE(play->isSelectedForSegment(0));
    EXPECT_EQ(play->segment(0).imageName, "M_TransportControls_Play");
    EXPECT_TRUE(record->isEnabledForSegment(0));
    EXPECT_FALSE(scene->testFlag(QVCanvasModule::kPlayingSceneFlag));

    // A scene that lets the record state change while it plays keeps the
    // button; Option plays from the play range's start.
    scene->setFlag(0x1);
    // The range covers frames 15 to 44, and the current frame 40 lies inside it. Landing on 15 is
    // therefore the work of Option and not of a time outside the range being pulled in.
    scene->setPlayRange(KWTimeRange(frames(15), frames(30)));
    scene->setCurrentTime(frames(40));
    play->mouseDown(pressOn(*play, 0, ui::kOptionKeyMask));
    EXPECT_TRUE(canvas->isPlaying());
    EXPECT_TRUE(record->isEnabledForSegment(0));
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), frames(15)), 0);
    toolbar->playPause(nullptr);
    EXPECT_FALSE(canvas->isPlaying());

    // Go to start: a momentary button that moves to the scene's start.
    scene->setCurrentTime(frames(40));
    // Goes to the scene's start at 0 although the play range still begins at 15.
    toolbar->startControl()->mouseDown(pressOn(*toolbar->startControl(), 0));
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), kCMTimeZero), 0);
    EXPECT_FALSE(toolbar->startControl()->isSelectedForSegment(0));
}

TEST_F(QVToolbarModuleTest, LoopRecordAndMuteShowTheirStateOnBothToolbars)
{
    // A second-screen window with a toolbar of its own.
    auto secondary = std::make_shared<QVToolbarModule>(QVSecondaryToolbarModuleID);
    // The controller has to know the second toolbar, since it is through secondaryToolbarModule
    // that state is carried between the two.
    controller->setSecondaryWindowModule(secondary);
    auto secondContent = std::make_shared<ui::View>(ui::Rect(0, 0, 800, 30));
    secondary->installView(*secondContent);
    ASSERT_EQ(controller->secondaryToolbarModule(), secondary.get());

    // Looping is kept in the preferences and not in either toolbar, so it is set to a known value
    // first. A click on one toolbar and a command on the other then flip the same value, and both
    // buttons follow.
    QVPreferenceManager::Instance()->setPlayMode(0);
    toolbar->loopControl()->mouseDown(pressOn(*toolbar->loopControl(), 0));
    EXPECT_EQ(QVPreferenceManager::Instance()->getPlayMode(), 1);
    EXPECT_TRUE(toolbar->loopControl()->isSelectedForSegment(0));
    EXPECT_TRUE(secondary->loopControl()->isSelectedForSegment(0));
    secondary->loop(nullptr);
    EXPECT_EQ(QVPreferenceManager::Instance()->getPlayMode(), 0);
    EXPECT_FALSE(toolbar->loopControl()->isSelectedForSegment(0));

    ASSERT_FALSE(scene->getSettings().getAnimateFlag());
    toolbar->recordControl()->mouseDown(pressOn(*toolbar->recordControl(), 0));
    loop.runUntilIdle();
    EXPECT_TRUE(scene->getSettings().getAnimateFlag());
    for (QVToolbarModule* t : {toolbar, secondary.get()}) {
        EXPECT_TRUE(t->recordControl()->isSelectedForSegment(0));
        EXPECT_EQ(t->recordControl()->segment(0).imageName, "M_TransportControls_Record_Selected");
    }
    EXPECT_EQ(recorder.words & 0x100000u, 0x100000u);

    // Without a master track the mute button follows the caller's button.
    WGSegmentedControl* mute = toolbar->muteControl();
    // The button is set by hand and no track exists, so its own state is the only source
    // updateMuteButton can copy to the second toolbar.
    mute->setSelected(true, 0);
    toolbar->updateMuteButton();
    EXPECT_TRUE(secondary->muteControl()->isSelectedForSegment(0));
    EXPECT_EQ(secondary->muteControl()->segment(0).imageName, "M_TransportControls_AudioActive");
    EXPECT_TRUE(secondary->muteControl()->isEnabledForSegment(0));

    // With one, the track decides: active while not muted, enabled while
    // not locked.
    auto* master = new QVAudioMasterTrack(
        QVFactories::getInstance().findFactory(qvChanRefClassID::kMasterAudioTrack), KWString("Master"), 0);
    scene->addRootNode(master);
    ASSERT_FALSE(master->getMute());
    // Taken before the command, so the check below counts only the undo steps that muting adds.
    const std::size_t steps = document->undoManager()->undoCount();
    recorder.words = 0;
    toolbar->mute(nullptr);
    loop.runUntilIdle();
    EXPECT_TRUE(QVCanvasModule::isMuted(*master));
    EXPECT_TRUE(master->getMute()) << "the mute channel is what flips";
    EXPECT_TRUE(master->isEnabled()) << "the track stays enabled";
    EXPECT_EQ(recorder.words & 0x8u, 0x8u);
    EXPECT_EQ(document->undoManager()->undoCount(), steps + 1) << "one undo step";
    for (QVToolbarModule* t : {toolbar, secondary.get()}) {
        // Selected means that sound is heard, so a muted track leaves the button unselected.
        EXPECT_FALSE(t->muteControl()->isSelectedForSegment(0));
        EXPECT_EQ(t->muteControl()->segment(0).imageName, "M_TransportControls_AudioMuted");
    }
    document->undoManager()->undo();
    EXPECT_FALSE(master->getMute()) << "undo gives the sound back";
    toolbar->mute(nullptr);
    ASSERT_TRUE(master->getMute());
    // The audio list's mute of the master row is what the button shows.
    master->setMute(false);
    // Changing the track directly does not touch the button. The toolbar reads the track again
    // when told of the 0x8 change.
    toolbar->notify(0x8);
    EXPECT_TRUE(toolbar->muteControl()->isSelectedForSegment(0));
    master->setMute(true);
    toolbar->notify(0x8);
    EXPECT_FALSE(toolbar->muteControl()->isSelectedForSegment(0));
    master->lock();
    toolbar->notify(0x8);
    EXPECT_FALSE(mute->isEnabledForSegment(0));
    // The command is called directly, past the disabled button, so the lock has to be respected by
    // the command itself.
    toolbar->mute(nullptr);
    EXPECT_TRUE(QVCanvasModule::isMuted(*master)) << "a locked track keeps its state";
    master->unlock();
    toolbar->mute(nullptr);
    EXPECT_FALSE(QVCanvasModule::isMuted(*master));
    EXPECT_TRUE(mute->isSelectedForSegment(0));

    // The timeline buttons: the second screen copies the main toolbar's,
    // and only the main toolbar takes another control's.
    toolbar->updateTimelineControlsWithTimeline(false, true, true);
    secondary->setupSecondScreenTimelineControls();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(secondary->timelineControls()->isSelectedForSegment(i), i > 0) << i;
    secondary->updateTimelineControlsWithControls(*toolbar->timelineControls());
    // A new control has nothing selected, so taking its state turns the main toolbar's buttons
    // off. That gives the next call something to show: had it copied from anywhere, the buttons
    // could come back on.
    toolbar->updateTimelineControlsWithControls(WGSegmentedControl(3));
    EXPECT_FALSE(toolbar->timelineControls()->isSelectedForSegment(1));
    toolbar->setupSecondScreenTimelineControls();
    EXPECT_FALSE(toolbar->timelineControls()->isSelectedForSegment(1)) << "the main toolbar copies no one";
    EXPECT_TRUE(secondary->timelineControls()->isHidden()) << "the timing is not on the second screen";

    // The view leaves its parent and the controller lets go of the toolbar before the local
    // objects end.
    secondary->removeView();
    controller->setSecondaryWindowModule(nullptr);
}

TEST_F(QVToolbarModuleTest, TimelineButtonsShowTheTimelinePartsAndNeverAllGoOff)
{
    QVMsgTracerEnableSentry logging(true);
    std::vector<std::string> logged;
    QVMsgTracerSetMessageObserver([&logged](const QVMsgTracerMessage& m) {
        // Joins a message into one line of action, place and resulting state, such as "Show
        // Keyframe Editor|Timeline|1". A missing value becomes an empty part.
        logged.push_back(m.value("signature").value_or("") + "|" + m.value("signature2").value_or("") + "|" +
                         m.value("signature3").value_or(""));
    });
    WGSegmentedControl* buttons = toolbar->timelineControls();
    QVTimelineModule* timeline = controller->mainTimelineModule();
    ASSERT_NE(timeline, nullptr);
    // Segment 0 stands for the video timeline, 1 for the audio timeline and 2 for the keyframe
    // editor.
    EXPECT_TRUE(buttons->isSelectedForSegment(0)) << "mirrors the timeline once installed";
    EXPECT_EQ(buttons->isSelectedForSegment(1), timeline->audioTimelineVisible());
    // From the video timeline alone.
    timeline->setTimeline(1, false);
    // The timeline was changed directly, not through the buttons, so the toolbar is told to read
    // the visible parts again.
    toolbar->qv_paneVisibilityChanged();
    EXPECT_FALSE(buttons->isSelectedForSegment(1));
    EXPECT_FALSE(buttons->isHidden()) << "the timing is on the main window";

    buttons->mouseDown(pressOn(*buttons, 2));
    EXPECT_TRUE(controller->mainCurveEditorModule()->isVisible());
    EXPECT_TRUE(buttons->isSelectedForSegment(2));
    // Turning the video timeline off leaves the keyframe editor as the last part. The next press
    // may turn that off too, because the timing area can collapse while the canvas is in the main
    // window.
    buttons->mouseDown(pressOn(*buttons, 0));
    buttons->mouseDown(pressOn(*buttons, 2));
    EXPECT_FALSE(timeline->imageTimelineVisible());
    EXPECT_FALSE(controller->mainCurveEditorModule()->isVisible());
    EXPECT_EQ(logged, (std::vector<std::string>{"Show Keyframe Editor|Timeline|1", "Show Video Timeline|Timeline|0",
                                                 "Show Keyframe Editor|Timeline|0"}));

    // A canvas on the second screen: the timing cannot fold away, so the
    // last button stays on and nothing else changes.
    auto second = std::make_shared<WGContainerModule>("QVSecondScreen", WGContainerModule::Direction::column);
    controller->setSecondaryWindowModule(second);
    EXPECT_TRUE(controller->mainTimingModule()->canBeCollapsed(toolbar)) << "no canvas there yet";
    // The returned pointer keeps the canvas alive between the two containers and is used again
    // below to put it back.
    std::shared_ptr<WGViewModule> canvas = controller->mainContainerModule()->removeSubmodule(*controller->mainCanvasModule());
    ASSERT_TRUE(canvas);
    second->addSubmodule(canvas);
    EXPECT_FALSE(controller->mainTimingModule()->canBeCollapsed(toolbar));
    // The first press shows the audio timeline and makes it the only part on. The second would
    // turn the last part off and is undone.
    buttons->mouseDown(pressOn(*buttons, 1));
    buttons->mouseDown(pressOn(*buttons, 1));
    EXPECT_TRUE(buttons->isSelectedForSegment(1)) << "clicked off, put back";
    EXPECT_TRUE(timeline->audioTimelineVisible());
    // Three messages from before and two from these presses. Both new ones end in 1, because the
    // refused press logs the state that stands after it was put back.
    ASSERT_EQ(logged.size(), 5u) << "the refused click is still counted";
    EXPECT_EQ(logged[4], "Show Audio Timeline|Timeline|1");
    // The canvas goes back to the main container before the second module is dropped, so the
    // window is whole again when the fixture closes it.
    second->removeSubmodule(*canvas);
    controller->mainContainerModule()->addSubmodule(canvas);
    controller->setSecondaryWindowModule(nullptr);
    // The observer writes into the local vector, so it is removed before that vector goes.
    QVMsgTracerSetMessageObserver({});
}

TEST_F(QVToolbarModuleTest, TheSecondScreenQueriesFollowWhereTheTimingIs)
{
    EXPECT_FALSE(toolbar->isTimingOnSecondScreen());
    EXPECT_TRUE(toolbar->isBackgroundGrabbable());
    controller->mainTimingModule()->hide(nullptr);
    // The timing is still in this window, so being hidden is enough on its own to stop the
    // background from being grabbed.
    EXPECT_FALSE(toolbar->isBackgroundGrabbable()) << "a hidden timing area";
    controller->mainTimingModule()->show(nullptr);

    // An empty second screen: the timing stays here and can fold away.
    auto second = std::make_shared<WGContainerModule>("QVSecondScreen", WGContainerModule::Direction::column);
    // A second screen counts for these queries by what it holds, not by being there: with an empty
    // container the answers are those of a single window.
    controller->setSecondaryWindowModule(second);
    EXPECT_FALSE(toolbar->isTimingOnSecondScreen());
    EXPECT_TRUE(toolbar->isBackgroundGrabbable());
    EXPECT_TRUE(controller->mainTimingModule()->canBeCollapsed(toolbar));
    controller->setSecondaryWindowModule(nullptr);
}

/// A toolbar that is given submodules (ours never gets any).
struct HoldingToolbar : QVToolbarModule {
    // The using lines below make the base class's submodule calls public, so a test can fill this
    // toolbar.
    HoldingToolbar() : QVToolbarModule("HoldingToolbar") {}
    using WGViewModule::appendSubmodule;
    using WGViewModule::detachSubmodule;
};

TEST_F(QVToolbarModuleTest, TheWindowsRootLeavingTakesTheToolbarsFirstSubmodule)
{
    // Only the window's root module leaving counts; the toolbar then drops
    // its first submodule.
    HoldingToolbar holding;
    // The toolbar finds the window's root module through the controller, so without one it could
    // not tell the root from another module.
    holding.setWindowController(controller.get());
    holding.appendSubmodule(std::make_shared<WGViewModule>("First"));
    holding.appendSubmodule(std::make_shared<WGViewModule>("Second"));
    holding.moduleViewWillBeRemoved(*toolbar);
    ASSERT_EQ(holding.submodules().size(), 2u) << "another module leaving";
    holding.moduleViewWillBeRemoved(*controller->rootModule());
    ASSERT_EQ(holding.submodules().size(), 1u);
    EXPECT_EQ(holding.submodules().front()->identifier(), "Second");
    // With the root gone the toolbar also stops following the panes.
    EXPECT_FALSE(holding.isObservingPanes());
    // The remaining submodule is detached and the controller cleared while the toolbar is still
    // whole, before it goes out of scope.
    holding.detachSubmodule(*holding.submodules().front());
    holding.setWindowController(nullptr);
}

TEST(QVToolbarSegmentedControl, ASegmentMenuOpensFromItsRightmostFourteenPoints)
{
    // The zone's left edge is 44 - 14 = 30 and belongs to it, so 30 opens the menu and 29 runs the
    // action. At 45 the press is on segment 1, which has no menu, so the action runs again.
    const struct {
        double x;
        bool opensMenu;
        int actions;
    } cases[] = {{30, true, 0}, {34, true, 0}, {43.5, true, 0}, {29, false, 1}, {5, false, 1}, {45, false, 1}};
    // Segment 0 is its 40 points and the 4 of the control's first end, 44
    // in all: its menu zone runs from 30 to 44.
    for (const auto& c : cases) {
        // A new control for each case, so an opened menu or a counted action cannot carry over.
        QVToolbarSegmentedControl control(2, ui::Rect(0, 0, 80, 20));
        control.segment(0).width = 40;
        control.segment(1).width = 40;
        control.setMenu(std::make_shared<ui::Menu>(), 0);
        int actions = 0;
        control.setAction([&actions](WGSegmentedControl&) { ++actions; });
        ui::Event press;
        press.type = ui::EventType::leftMouseDown;
        press.locationInWindow = {c.x, 10};
        // The question is asked before the press, so the rule and what mouseDown really does are
        // checked against the same expectation.
        EXPECT_EQ(control.p_shouldDisplayMenuForEvent(press), c.opensMenu) << c.x;
        control.mouseDown(press);
        EXPECT_EQ(control.openedMenu() != nullptr, c.opensMenu) << c.x;
        EXPECT_EQ(actions, c.actions) << c.x;
        // Opening the menu must not run the action, yet the action has to be there for the next
        // click, so both kinds of press must leave it set.
        EXPECT_TRUE(static_cast<bool>(control.action())) << "the action is back after the menu";
    }
}

} // namespace qvtoolbarmodule_test
