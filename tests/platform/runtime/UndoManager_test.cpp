/*
 * Drives the undo manager through a small value whose setter registers its own inverse, then
 * checks values, step counts, grouping levels and action names. A registration outside a group
 * opens an event group, which ends when the main loop finishes a pass, when closeEventGroup is
 * called or when undo runs. Tests that turn event grouping off must open and close each group
 * themselves. A finished group that holds no action leaves no step.
 */
#include <runtime/UndoManager.h>

#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rt;

namespace {

// A value that registers its own inverse each time it changes, as undo
// records do.
struct Counter {
    // First member, so that Counter{undo} binds it by aggregate initialization.
    UndoManager& undo;
    int value = 0;
    void set(int v)
    {
        int old = value;
        value = v;
        // Undoing calls set again, and that call registers the opposite change, which is how redo
        // gets its action. The action keeps this pointer, so a Counter must stay in place while
        // its actions may still run.
        undo.registerUndo(this, [this, old] { set(old); });
    }
};

// Silences the log for a test that provokes messages on purpose; the destructor resets the sink
// even if an assertion leaves the test early.
struct QuietLog {
    QuietLog() { Log::setSink([](LogLevel, const std::string&) {}); }
    ~QuietLog() { Log::setSink(nullptr); }
};

} // namespace

TEST(UndoManager, RegistrationAtLevelZeroOpensTheEventGroupThatTheLoopCloses)
{
    ManualLoop loop;
    MainLoop::install(&loop);
    UndoManager undo;
    Counter c{undo};
    EXPECT_EQ(undo.groupingLevel(), 0);
    c.set(1);
    c.set(2);
    EXPECT_EQ(undo.groupingLevel(), 1);
    loop.runOnePass();
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_EQ(undo.undoCount(), 1u);
    // Actions run last first: set(1), then set(0). Each registers its inverse, 2 and then 1, so
    // redo runs set(1), then set(2) and ends at 2.
    undo.undo();
    EXPECT_EQ(c.value, 0) << "both changes of one pass are one step";
    undo.redo();
    EXPECT_EQ(c.value, 2);
    // The loop is a local variable, so the global pointer to it must be cleared before the test
    // returns.
    MainLoop::install(nullptr);
}

TEST(UndoManager, AGroupHeldOpenAcrossPassesIsOneStepAndLaterEditsAreStepsOfTheirOwn)
{
    // A drag: the group opens on the press and closes on the release, passes
    // of the loop run in between; then two more edits in passes of their own.
    ManualLoop loop;
    MainLoop::install(&loop);
    UndoManager undo;
    Counter c{undo};
    undo.beginUndoGrouping();
    undo.setActionName("Move");
    c.set(1);
    // The pass cannot end the event group while the explicit group inside it is open, so set(1)
    // and set(2) stay in one step.
    loop.runOnePass();
    c.set(2);
    loop.runOnePass();
    undo.endUndoGrouping();
    EXPECT_EQ(undo.undoCount(), 0u) << "the drag's step is still open";
    loop.runOnePass();
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_EQ(undo.undoCount(), 1u);
    EXPECT_EQ(undo.undoActionName(), "Move");
    for (const int v : {3, 4}) {
        undo.beginUndoGrouping();
        undo.setActionName("Opacity");
        c.set(v);
        undo.endUndoGrouping();
        loop.runOnePass();
        EXPECT_EQ(undo.groupingLevel(), 0);
    }
    ASSERT_EQ(undo.undoCount(), 3u);
    // The steps are 0 to 2 (the drag), 2 to 3 and 3 to 4. The first undo gives 3, the next gives 2
    // and the last gives 0.
    undo.undo();
    EXPECT_EQ(c.value, 3) << "one undo takes back the last edit only";
    EXPECT_EQ(undo.redoActionName(), "Opacity");
    undo.undo();
    undo.undo();
    EXPECT_EQ(c.value, 0);
    MainLoop::install(nullptr);
}

TEST(UndoManager, BeginAtLevelZeroGivesLevelTwoAndNestedGroupsMerge)
{
    UndoManager undo;
    Counter c{undo};
    undo.beginUndoGrouping();
    // Level 1 is the event group opened on the way, level 2 the requested one. Ending the
    // requested group therefore returns to 1, and closeEventGroup is needed to reach 0.
    EXPECT_EQ(undo.groupingLevel(), 2);
    undo.setActionName("Undo Move");
    c.set(1);
    undo.beginUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 3);
    c.set(2);
    undo.endUndoGrouping();
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 1);
    undo.closeEventGroup();
    EXPECT_EQ(undo.groupingLevel(), 0);
    ASSERT_EQ(undo.undoCount(), 1u);
    EXPECT_EQ(undo.undoActionName(), "Undo Move");
    undo.undo();
    EXPECT_EQ(c.value, 0);
    EXPECT_EQ(undo.redoActionName(), "Undo Move");
}

TEST(UndoManager, UndoClosesAnOpenEventGroupFirst)
{
    UndoManager undo;
    Counter c{undo};
    c.set(5);
    EXPECT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(c.value, 0);
    EXPECT_TRUE(undo.canRedo());
    EXPECT_FALSE(undo.isUndoing());
}

TEST(UndoManager, UndoAndRedoSwapBackAndForthAndANewEditClearsRedo)
{
    UndoManager undo;
    // Without event groups a begin at level zero opens just one group, and its end completes the
    // step at once.
    undo.setGroupsByEvent(false);
    Counter c{undo};
    for (int v : {1, 2, 3}) {
        undo.beginUndoGrouping();
        c.set(v);
        undo.endUndoGrouping();
    }
    EXPECT_EQ(undo.groupingLevel(), 0);
    // The value goes 3, 2, 1, and the redo brings back 2 with one redo step left. Setting 9 drops
    // that step, and undoing it returns to 2.
    undo.undo();
    undo.undo();
    EXPECT_EQ(c.value, 1);
    undo.redo();
    EXPECT_EQ(c.value, 2);
    EXPECT_EQ(undo.redoCount(), 1u);
    undo.beginUndoGrouping();
    c.set(9);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.redoCount(), 0u);
    undo.undo();
    EXPECT_EQ(c.value, 2);
}

TEST(UndoManager, RemovingATargetDropsItsActionsAndEmptyGroups)
{
    UndoManager undo;
    undo.setGroupsByEvent(false);
    Counter a{undo}, b{undo};
    undo.beginUndoGrouping();
    a.set(1);
    undo.endUndoGrouping();
    undo.beginUndoGrouping();
    a.set(2);
    b.set(7);
    undo.endUndoGrouping();
    // The first group held only an action of a and disappears with it. The second keeps the action
    // of b, so the undo resets b to 0 and leaves a at 2.
    undo.removeAllActionsWithTarget(&a);
    EXPECT_EQ(undo.undoCount(), 1u);
    undo.undo();
    EXPECT_EQ(a.value, 2);
    EXPECT_EQ(b.value, 0);
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManager, LevelsDisabledRegistrationAndStrayEnds)
{
    QuietLog quiet;
    UndoManager undo;
    undo.setGroupsByEvent(false);
    undo.setLevelsOfUndo(2);
    Counter c{undo};
    for (int v : {1, 2, 3}) {
        undo.beginUndoGrouping();
        c.set(v);
        undo.endUndoGrouping();
    }
    // The third step pushes out the oldest one, as the limit is two.
    EXPECT_EQ(undo.undoCount(), 2u);
    undo.disableUndoRegistration();
    c.set(4);
    undo.enableUndoRegistration();
    EXPECT_EQ(undo.undoCount(), 2u);
    undo.endUndoGrouping(); // nothing open: logged, nothing happens
    EXPECT_EQ(undo.groupingLevel(), 0);
    undo.beginUndoGrouping();
    undo.endUndoGrouping();
    EXPECT_EQ(undo.undoCount(), 2u) << "an empty group is dropped";
}

TEST(UndoManager, ListenersHearUndoAndRedo)
{
    UndoManager undo;
    std::vector<UndoManager::Event> events;
    undo.addListener([&](UndoManager::Event e) { events.push_back(e); });
    Counter c{undo};
    c.set(1);
    undo.undo();
    using E = UndoManager::Event;
    // The event group opened by set is closed by undo before willUndo is sent. The exact list also
    // shows that the redo group filled meanwhile sends no open or close events.
    EXPECT_EQ(events, (std::vector<E>{E::didOpenGroup, E::didCloseGroup, E::willUndo, E::didUndo}));
}

TEST(UndoManager, ADiscardedGroupLeavesNoStepAndAnInnerOneKeepsTheOuterEntries)
{
    QuietLog quiet;
    UndoManager undo;
    Counter c{undo};
    undo.beginUndoGrouping();
    undo.setActionName("Undo Move");
    c.set(1);
    undo.endUndoGrouping();
    undo.closeEventGroup();
    ASSERT_EQ(undo.undoCount(), 1u);

    // Top level: the bookkeeping record goes with its group.
    Counter bookkeeping{undo};
    undo.beginUndoGrouping();
    undo.setActionName("Undo Drop");
    bookkeeping.set(5);
    // Discarding also ends the group, so no endUndoGrouping follows; only the event group is left
    // to close.
    undo.discardUndoGrouping();
    undo.closeEventGroup();
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_EQ(undo.undoCount(), 1u);
    EXPECT_EQ(undo.undoActionName(), "Undo Move");

    // Inner: the outer group keeps what it had.
    undo.beginUndoGrouping();
    undo.setActionName("Undo Scale");
    c.set(2);
    undo.beginUndoGrouping();
    bookkeeping.set(6);
    // Ends the inner group alone, so the endUndoGrouping after it belongs to the "Undo Scale"
    // group.
    undo.discardUndoGrouping();
    undo.endUndoGrouping();
    undo.closeEventGroup();
    ASSERT_EQ(undo.undoCount(), 2u);
    EXPECT_EQ(undo.undoActionName(), "Undo Scale");
    undo.undo();
    EXPECT_EQ(c.value, 1);
    EXPECT_EQ(bookkeeping.value, 6) << "the discarded record is never run";

    // With no group open it does nothing.
    undo.discardUndoGrouping();
    EXPECT_EQ(undo.undoCount(), 1u);
}
