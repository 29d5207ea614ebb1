// The background-task window on the offscreen back-end, with a scripted
// analysis engine: rows per job and task, the spinners and auto close,
// the remaining-time texts, the state table, the buttons' tracking and
// actions, and reordering by dragging rows.

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/UI/OFProgressCell.h>
#include <Talvex/UI/QVOpticalFlowProgressController.h>
#include <Talvex/UI/QVOpticalFlowTableView.h>

#include <reelbase/RBBackgroundTask.h>
#include <runtime/ManualLoop.h>
#include <runtime/Pasteboard.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/DragSession.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGProgressIndicator.h>
#include <widgetry/WGTextField.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ofprogress_test {

using QVOpticalFlow::Job;
using QVOpticalFlow::JobID;

/// An engine whose jobs the test sets; it records every call.
struct ScriptedEngine : QVOpticalFlowProgressEngine {
    // The list in row order. A test replaces it and then asks for a refresh, since the window
    // reads it through getJobStatus.
    std::vector<Job> jobs;
    // One string for each call, as the verb, the job ID and, for a reorder, the row: "reorder 2 3"
    // sends job 2 to row 3.
    std::vector<std::string> calls;
    void getJobStatus(std::vector<Job>& out) override { out = jobs; }
    // `row` is a gap in the list as it stood before the move, as a table drop gives it. With jobs
    // 1, 2, 3, moving job 2 to row 3 gives `from` 1 and `to` 3, then 2 once the job is out, so the
    // order becomes 1, 3, 2. Row 0 puts it first.
    void reorderJob(JobID id, std::uint32_t row) override
    {
        // Recorded before the lookup, so a call with an unknown ID still shows in `calls` although
        // the list stays as it was.
        calls.push_back("reorder " + std::to_string(id.toInt()) + " " + std::to_string(row));
        auto it = std::find_if(jobs.begin(), jobs.end(), [id](const Job& j) { return j.getID() == id; });
        if (it == jobs.end())
            return;
        // The copy and the index are both taken before the erase, which invalidates `it`.
        Job moved = *it;
        const auto from = std::size_t(it - jobs.begin());
        jobs.erase(it);
        // After the erase, size() + 1 is the old length, so a row past the end means the gap after
        // the last job.
        std::size_t to = std::min<std::size_t>(row, jobs.size() + 1);
        // Taking the job out moves each later gap up by one. Without this step a move downwards
        // would land one row too far.
        if (from < to)
            --to;
        jobs.insert(jobs.begin() + std::ptrdiff_t(std::min(to, jobs.size())), moved);
    }
    // This call and the two below leave `jobs` alone, so a row keeps its state until the test sets
    // another one.
    void pause(JobID id) override { calls.push_back("pause " + std::to_string(id.toInt())); }
    void resume(JobID id) override { calls.push_back("resume " + std::to_string(id.toInt())); }
    void cancel(JobID id) override { calls.push_back("cancel " + std::to_string(id.toInt())); }
};

// Gives tasks the target they are built with and ignores the cancel callback.
struct IdleTarget : RBBackgroundTaskTarget {
    void canceledTask(RBBackgroundTask&) override {}
};

// Each test gets a shown window over a fresh engine and its own main loop. The members are
// declared in the order they depend on each other: the application is built from the back-end and
// the loop, so both come before it and are destroyed after it.
class ProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        prefs = QVPreferenceManager::Instance();
        // The preference is shared between tests and some of them change it, so its value is kept
        // here and put back in TearDown.
        savedAutoclose = prefs->getTaskListAutocloses();
        auto scripted = std::make_unique<ScriptedEngine>();
        // Taken before the move, which leaves `scripted` empty. The controller owns the engine
        // from then on, so this pointer must not be used after the controller is reset.
        engine = scripted.get();
        controller = std::make_shared<QVOpticalFlowProgressController>(std::move(scripted));
        // A fatal failure here skips the test body, but TearDown still runs and uninstalls the
        // loop.
        ASSERT_NE(controller->window(), nullptr);
        controller->window()->show();
    }
    void TearDown() override
    {
        // The window goes first, while the loop is still installed. What is left on the loop then
        // runs before the loop is uninstalled, so nothing stays queued on a loop about to be
        // destroyed.
        controller.reset();
        prefs->setTaskListAutocloses(savedAutoclose);
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }

    // The numbers are the ID, the state, the total frames, the finished frames and the seconds
    // left. States are 0 waiting, 1 running, 2 paused and 3 failed.
    static Job job(std::uint32_t id, std::int32_t state, std::uint32_t total, std::uint32_t done, double left,
                   const char* name)
    {
        return Job(JobID(id), state, total, done, left, KWString(name));
    }

    QVOpticalFlowTableView& table() { return *controller->_progressList; }
    // One cell serves every row, so a test calls setEntry, and getFromCellFrame where positions
    // matter, before it reads anything from it.
    OFProgressCell& cell() { return *controller->dataCell(); }
    /// Lays out row `row` and answers its frame in the table.
    ui::Rect rowFrame(int row) { return table().rectOfRow(row); }
    ui::Point windowPoint(ui::Point p) { return table().convertToWindow(p); }
    // Tests think in table coordinates, but an event carries a window position, so the point is
    // converted here.
    ui::Event mouse(ui::EventType type, ui::Point inTable)
    {
        ui::Event e;
        e.type = type;
        e.locationInWindow = windowPoint(inTable);
        return e;
    }
    static ui::Point centre(const ui::Rect& r) { return ui::Point{r.minX() + r.width() / 2, r.minY() + r.height() / 2}; }

    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVPreferenceManager* prefs = nullptr;
    bool savedAutoclose = true;
    ScriptedEngine* engine = nullptr;
    std::shared_ptr<QVOpticalFlowProgressController> controller;
};

TEST_F(ProgressWindowTest, TheWindowIsSetUpFromItsNib)
{
    EXPECT_EQ(std::string(controller->windowFrameAutosaveName()), "OpticalFlowWindowFrameAutosave");
    ASSERT_EQ(table().tableColumns().size(), 1u);
    EXPECT_EQ(table().tableColumns()[0].identifier, "0");
    EXPECT_EQ(table().dataCell(), controller->dataCell());
    EXPECT_EQ(table().registeredDraggedTypes(), std::vector<std::string>{"task list drag type"});
    // 4 + line 1 + 4 + the middle line + 4 + line 3 + 4.
    EXPECT_DOUBLE_EQ(table().rowHeight(), 4 + 16 + 4 + 16 + 4 + 13 + 4);
    EXPECT_EQ(controller->_autocloseButton->state() == WGButton::kOnState, prefs->getTaskListAutocloses());
    // The state is set by hand because no click is performed. The action must then leave the
    // preference off, whatever it was before.
    controller->_autocloseButton->setState(WGButton::kOffState);
    controller->toggleAutoClose();
    EXPECT_FALSE(prefs->getTaskListAutocloses());
    // SetUp has shown the window, so the first toggle hides it and the second brings it back.
    controller->toggleVisibility();
    EXPECT_FALSE(controller->isVisible());
    controller->toggleVisibility();
    EXPECT_TRUE(controller->isVisible());
}

TEST_F(ProgressWindowTest, AnEmptyListStopsTheSpinnersAndClosesTheWindowOnlyWithAutoClose)
{
    prefs->setTaskListAutocloses(false);
    // This refresh goes through the loop, so the loop runs before anything is checked. The later
    // tickleProgressMainThread call takes effect at once.
    controller->tickleProgress();
    loop.runUntilIdle();
    EXPECT_EQ(controller->numberOfRows(), 0u);
    // The stop is counted although no spinner was started, and the second empty refresh counts
    // again, which gives 2 below.
    EXPECT_EQ(controller->spinnerStops(), 1);
    EXPECT_TRUE(controller->isVisible());
    prefs->setTaskListAutocloses(true);
    controller->tickleProgressMainThread();
    EXPECT_EQ(controller->spinnerStops(), 2);
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(ProgressWindowTest, RowsFollowTheJobsAndTheSpinnerStartsWhenTheListStopsBeingEmpty)
{
    // Two jobs in one refresh (two clips re-analysed from one alert) start
    // the spinner too.
    engine->jobs = {job(5, 1, 10, 2, 0, "a.mov"), job(6, 0, 10, 0, 0, "b.mov")};
    controller->tickleProgressMainThread();
    ASSERT_EQ(controller->numberOfRows(), 2u);
    EXPECT_EQ(controller->spinnerStarts(), 1);
    OFProgressEntry* first = controller->entryAtIndex(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getJobID(), JobID(5));
    // An index equal to the row count answers null, so asking one past the end is allowed.
    EXPECT_EQ(controller->entryAtIndex(2), nullptr);
    // The same rows again: the entries stay, the name too, nothing is sent.
    engine->jobs = {job(5, 1, 10, 4, 30, "renamed.mov"), job(6, 0, 10, 0, 0, "b.mov")};
    controller->tickleProgressMainThread();
    EXPECT_EQ(controller->entryAtIndex(0), first);
    EXPECT_EQ(first->getCompletedFrames(), 4u);
    EXPECT_EQ(first->getFootageName().toUTF8(), "a.mov");
    // The list was not empty before this refresh, so the spinner is not started a second time.
    EXPECT_EQ(controller->spinnerStarts(), 1);
    const JobID six(6);
    ASSERT_NE(controller->entryByJobID(&six), nullptr);
    // A cancelled job leaves, and its controls leave the table.
    std::shared_ptr<WGTextField> line2 = controller->entryByJobID(&six)->row2Text();
    // `line2` shares ownership of the text field, so the field can still be asked for its
    // superview once its entry is gone.
    EXPECT_NE(line2->superview(), nullptr);
    engine->jobs = {job(5, 1, 10, 4, 30, "a.mov")};
    controller->tickleProgressMainThread();
    EXPECT_EQ(controller->numberOfRows(), 1u);
    EXPECT_EQ(controller->entryByJobID(&six), nullptr);
    EXPECT_EQ(line2->superview(), nullptr);
}

TEST_F(ProgressWindowTest, TaskRowsFollowTheAnalysisRows)
{
    IdleTarget target;
    auto task = std::make_shared<RBBackgroundTask>(&target, [](RBBackgroundTask&) {}, 0, "Share 1",
                                                   RBBackgroundTask::kTypeShare, std::string(), 3, "progress-test");
    // The shared queue is the one the window reads.
    RBBackgroundTaskQueue& shared = RBBackgroundTaskQueue::sharedInstance();
    // The body spins until it is cancelled, so this task is sure to be running still when the rows
    // are read. It has the same group name as the share, which therefore has to wait.
    std::shared_ptr<RBBackgroundTask> blocker = std::make_shared<RBBackgroundTask>(
        &target, [](RBBackgroundTask& t) { while (!t.isCancelled()) std::this_thread::yield(); }, 0, "blocker",
        RBBackgroundTask::kTypeShare, std::string(), 3, "progress-test");
    // The blocker must go in first. The share's body is empty, so if it were added first it could
    // finish before the refresh and leave no row to check.
    shared.addOperation(blocker);
    shared.addOperation(task);
    // The blocker holds the group's queue: it runs, the share waits.
    for (int i = 0; i < 10000000 && !blocker->hasStarted(); ++i)
        std::this_thread::yield();
    // The wait above gives up after 10000000 yields, so a blocker that does not start fails the
    // test here and does not hang it.
    ASSERT_TRUE(blocker->hasStarted());
    engine->jobs = {job(5, 0, 10, 0, 0, "a.mov")};
    controller->tickleProgressMainThread();
    // Names and states are copied out while both tasks are live, and checked after they have
    // ended. An ASSERT that returned in between would leave the blocker spinning with a pointer to
    // the local `target`.
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < controller->numberOfRows(); ++i)
        names.push_back(controller->entryAtIndex(i)->getFootageName().toUTF8());
    // A started task's row is running (1), a waiting one's queued (0).
    OFProgressEntry* blockerRow = controller->entryByBackgroundTask(blocker.get());
    OFProgressEntry* waitingRow = controller->entryByBackgroundTask(task.get());
    // −1 stands for a missing row, so a null entry shows up as a failed expectation below and is
    // not dereferenced.
    const std::int32_t blockerState = blockerRow ? blockerRow->getState() : -1;
    const std::int32_t waitingState = waitingRow ? waitingRow->getState() : -1;
    blocker->cancel();
    task->cancel();
    // Both tasks refer to `target` on this stack frame, so they have to be finished before the
    // test returns.
    shared.waitUntilAllTasksAreFinished();
    // Guards the three indexes below.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "a.mov");
    EXPECT_EQ(names[1], "blocker");
    EXPECT_EQ(names[2], "Share 1");
    EXPECT_EQ(blockerState, 1);
    EXPECT_EQ(waitingState, 0);
    // No refresh has run since the cancel, so the row is still there and can be found by its task.
    OFProgressEntry* taskRow = controller->entryByBackgroundTask(task.get());
    ASSERT_NE(taskRow, nullptr);
    EXPECT_TRUE(taskRow->isTaskRow());
    EXPECT_NE(taskRow->getJobID(), JobID(5));
    // A task row is never dragged.
    rt::Pasteboard board("progress-test-1");
    // Row 2 is "Share 1" and row 0 is the job a.mov, so the same board is refused for one and
    // written for the other.
    EXPECT_FALSE(controller->writeRowsWithIndexes({2}, board));
    EXPECT_TRUE(controller->writeRowsWithIndexes({0}, board));
    // Cancelled tasks leave at the next refresh.
    controller->tickleProgressMainThread();
    EXPECT_EQ(controller->numberOfRows(), 1u);
}

TEST_F(ProgressWindowTest, RemainingTimeTexts)
{
    struct Case {
        double seconds;
        const char* key;
        std::uint32_t hours, minutes;
    };
    // Seconds are rounded to whole minutes, halves up, before the split into hours: 3570 / 60 =
    // 59.5 becomes 60, so 1 hour and 0 minutes, and 3630 / 60 = 60.5 becomes 61, so 1 hour and 1
    // minute. The limit of 50 seconds is separate, because 49 / 60 would round to 1 as well.
    const Case cases[] = {
        {49, "Optical Flow Progress Less Than A Minute", 0, 0},
        {50, "Optical Flow Progress Minute", 0, 1},
        {89, "Optical Flow Progress Minute", 0, 1},
        {90, "Optical Flow Progress Minutes", 0, 2},
        {3570, "Optical Flow Progress Hour", 1, 0},
        {3630, "Optical Flow Progress Hour Minute", 1, 1},
        {5400, "Optical Flow Progress Hour Minutes", 1, 30},
        {7200, "Optical Flow Progress Hours", 2, 0},
        {7260, "Optical Flow Progress Hours Minute", 2, 1},
        {7380, "Optical Flow Progress Hours Minutes", 2, 3},
    };
    for (const Case& c : cases) {
        // 99 is in no row of the table, so an output that was not written is noticed.
        std::uint32_t hours = 99, minutes = 99;
        EXPECT_EQ(OFProgressCell::remainingPhraseKey(c.seconds, hours, minutes), c.key) << c.seconds;
        // Below 50 seconds the phrase holds no numbers, so the outputs are left unchecked.
        if (c.seconds >= 50) {
            EXPECT_EQ(hours, c.hours) << c.seconds;
            EXPECT_EQ(minutes, c.minutes) << c.seconds;
        }
    }
    engine->jobs = {job(1, 1, 20, 5, 0, "a.mov"), job(2, 1, 20, 6, 7380, "b.mov"), job(3, 1, 20, 7, 30, "c.mov")};
    controller->tickleProgressMainThread();
    cell().setEntry(controller->entryAtIndex(0));
    // Exactly 0 left: estimating, with the frame counts though frames are done.
    EXPECT_EQ(cell().getRemainingStr(), "5 of 20 frames, estimating the time left");
    cell().setEntry(controller->entryAtIndex(1));
    // 7380 / 60 = 123 minutes, which is 2 hours and 3 minutes.
    EXPECT_EQ(cell().getRemainingStr(), "6 of 20 frames, about 2 hours and 3 minutes left");
    cell().setEntry(controller->entryAtIndex(2));
    EXPECT_EQ(cell().getRemainingStr(), "7 of 20 frames, less than a minute left");
}

TEST_F(ProgressWindowTest, EachStateShowsItsLinesAndTexts)
{
    engine->jobs = {job(1, 0, 20, 0, 0, "w.mov"), job(2, 0, 20, 3, 0, "wf.mov"), job(3, 1, 20, 5, 0, "r.mov"),
                    job(4, 2, 20, 0, 0, "p.mov"),  job(5, 2, 20, 4, 0, "pf.mov"), job(6, 3, 20, 0, 0, "e.mov"),
                    job(7, 1, 0, 0, 0, "zero.mov")};
    controller->tickleProgressMainThread();
    struct Expect {
        bool l1, l2, l3, bar;
        std::string text;
    };
    const Expect expect[] = {
        {false, true, false, false, "w.mov: waiting to analyse"},
        {false, true, false, false, "wf.mov: waiting (3 of 20 frames analysed)"},
        {true, false, true, true, "Analysing r.mov"},
        {false, true, false, false, "p.mov: paused"},
        {false, true, false, false, "pf.mov: paused (4 of 20 frames analysed)"},
        {false, true, false, false, "e.mov: the analysis failed"},
        {true, false, true, true, "Analysing zero.mov"},
    };
    // An entry keeps its controls in every state, so being shown is read from the superview and
    // not from whether the control exists.
    for (std::uint32_t i = 0; i < 7; ++i) {
        OFProgressEntry& e = *controller->entryAtIndex(i);
        const Expect& x = expect[i];
        EXPECT_EQ(e.row1Text()->superview() != nullptr, x.l1) << i;
        EXPECT_EQ(e.row2Text()->superview() != nullptr, x.l2) << i;
        EXPECT_EQ(e.row3Text()->superview() != nullptr, x.l3) << i;
        EXPECT_EQ(e.progressIndicator()->superview() != nullptr, x.bar) << i;
        EXPECT_EQ((x.l1 ? e.row1Text() : e.row2Text())->stringValue(), x.text) << i;
    }
    // The bar counts in percent: 5 of 20 frames is 25.
    EXPECT_DOUBLE_EQ(controller->entryAtIndex(2)->progressIndicator()->doubleValue(), 25.0);
    // No frames to count: an empty bar, not a division by zero.
    EXPECT_DOUBLE_EQ(controller->entryAtIndex(6)->progressIndicator()->doubleValue(), 0.0);
    // The error row's line 2 moves right of the alert icon.
    const ui::Rect waiting = controller->entryAtIndex(0)->row2Text()->frame();
    const ui::Rect error = controller->entryAtIndex(5)->row2Text()->frame();
    // 16 for the icon and 4 for the gap. The width shrinks by the same 20, so the right edge of
    // the text stays where it was.
    EXPECT_DOUBLE_EQ(error.minX(), waiting.minX() + 16 + 4);
    EXPECT_DOUBLE_EQ(error.width(), waiting.width() - 16 - 4);
}

TEST_F(ProgressWindowTest, TheRowLayoutLeavesTheButtonsAtTheRightEdge)
{
    engine->jobs = {job(1, 1, 20, 5, 0, "a.mov")};
    controller->tickleProgressMainThread();
    cell().setEntry(controller->entryAtIndex(0));
    const OFProgressCell::Layout l = cell().getFromCellFrame(ui::Rect(10, 20, 300, 61));
    EXPECT_EQ(l.row1.minX(), 14);
    EXPECT_EQ(l.row1.minY(), 24);
    EXPECT_EQ(l.row1.width(), 292);
    // Handle 12 wide, buttons 16: 4 to the edge, 8, 4, 4.
    EXPECT_EQ(l.dragHandle.minX(), 310 - 4 - 12);
    // Worked out from the right edge at 310: the handle covers 294 to 306, cancel 270 to 286 and
    // pause 250 to 266. That leaves gaps of 8 and 4 between them.
    EXPECT_EQ(l.cancel.minX(), 310 - 12 - 16 - 12);
    EXPECT_EQ(l.pauseResume.minX(), 310 - 16 - 16 - 16 - 12);
    // 68 comes off the width: 60 from the pause button's left edge to the cell's right edge, and 4
    // on either side of the text. That leaves 232.
    EXPECT_EQ(l.row2.width(), 300 - 24 - 16 - 16 - 12);
    EXPECT_EQ(l.progress.minY(), 24 + 16 + 4 + 2);
    EXPECT_EQ(l.row3.minY(), 24 + 16 + 4 + 16 + 4);
    // The layout is also kept in the cell, and these getters answer the last one made. The tests
    // that click depend on this.
    EXPECT_EQ(cell().pauseResumeFrame(), l.pauseResume);
    EXPECT_EQ(cell().cancelFrame(), l.cancel);
}

TEST_F(ProgressWindowTest, ButtonsTrackUntilTheMouseGoesUpAndActOnlyInside)
{
    engine->jobs = {job(1, 1, 20, 5, 0, "run.mov"), job(2, 2, 20, 5, 0, "paused.mov"), job(3, 3, 20, 0, 0, "err.mov")};
    controller->tickleProgressMainThread();
    // Presses a button of one row and lets go. `leave` drags off the button first, and `comeBack`
    // returns to it before the release. The row's entry is set and its frame laid out first,
    // because the button frames are those of the last layout.
    auto press = [&](int row, bool cancel, bool leave, bool comeBack) {
        cell().setEntry(controller->entryAtIndex(std::uint32_t(row)));
        cell().getFromCellFrame(rowFrame(row));
        const ui::Rect button = cancel ? cell().cancelFrame() : cell().pauseResumeFrame();
        table().mouseDown(mouse(ui::EventType::leftMouseDown, centre(button)));
        EXPECT_EQ(cell().imageState(), 1u);
        if (leave) {
            // x = 5 at the same height lies far left of both buttons, so the pressed image must go
            // off while tracking continues.
            table().mouseDragged(mouse(ui::EventType::leftMouseDragged, ui::Point{5, centre(button).y}));
            EXPECT_EQ(cell().imageState(), 0u);
        }
        const ui::Point up = leave && !comeBack ? ui::Point{5, centre(button).y} : centre(button);
        if (comeBack)
            table().mouseDragged(mouse(ui::EventType::leftMouseDragged, up));
        table().mouseUp(mouse(ui::EventType::leftMouseUp, up));
        // Tracking ends with the mouse up whether or not the button acted.
        EXPECT_EQ(cell().trackedImage(), 0u);
        EXPECT_EQ(cell().trackedData(), nullptr);
    };
    press(0, true, true, false);
    EXPECT_TRUE(engine->calls.empty());
    // Leaving is not final: the press that comes back sends the cancel, while the one released
    // outside sent nothing.
    press(0, true, true, true);
    press(0, false, false, false);
    press(1, false, false, false);
    // An error row resumes though it shows the pause image.
    press(2, false, false, false);
    // The calls are in the order of the presses, and the first press adds none. The engine does
    // not change its jobs on these calls, so the same rows can be pressed one after another
    // without a refresh.
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"cancel 1", "pause 1", "resume 2", "resume 3"}));
}

TEST_F(ProgressWindowTest, ThePausedRowTracksResumeAndARefreshWithNewRowsAbortsTracking)
{
    engine->jobs = {job(2, 2, 20, 5, 0, "paused.mov")};
    controller->tickleProgressMainThread();
    cell().setEntry(controller->entryAtIndex(0));
    cell().getFromCellFrame(rowFrame(0));
    table().mouseDown(mouse(ui::EventType::leftMouseDown, centre(cell().pauseResumeFrame())));
    EXPECT_EQ(cell().trackedImage(), std::uint32_t(OFProgressCell::kTrackResume));
    // The extra job changes the set of rows while the button is held down. The refresh must drop
    // the tracked entry, and the mouse up over the same button then sends nothing.
    engine->jobs.push_back(job(9, 0, 20, 0, 0, "new.mov"));
    controller->tickleProgressMainThread();
    EXPECT_EQ(cell().trackedImage(), 0u);
    EXPECT_EQ(cell().trackedData(), nullptr);
    table().mouseUp(mouse(ui::EventType::leftMouseUp, centre(cell().pauseResumeFrame())));
    EXPECT_TRUE(engine->calls.empty());
}

TEST_F(ProgressWindowTest, DropsAreValidatedAgainstTheJobCount)
{
    engine->jobs = {job(1, 1, 20, 5, 0, "a.mov"), job(2, 0, 20, 0, 0, "b.mov"), job(3, 0, 20, 0, 0, "c.mov")};
    controller->tickleProgressMainThread();
    rt::Pasteboard board("progress-test-2");
    // Row 0 would be a valid target, so the refusal comes from the empty board alone.
    EXPECT_FALSE(controller->validateDrop(board, 0, false).has_value()) << "no drag type";
    ASSERT_TRUE(controller->writeRowsWithIndexes({1, 2}, board));
    // The number on the board is a job ID and not a row: 2 is the job of row 1, the first of the
    // two rows written. The reorder call at the end uses it as the job.
    EXPECT_EQ(QVOpticalFlowProgressController::unarchiveJobIndexSet(*board.dataForType("task list drag type")),
              std::optional<std::uint32_t>(2));
    struct Case {
        int row;
        bool onRow;
        int expect; // −1: refused
    };
    // Rows 0–2 are jobs, row 3 would be the first task row.
    const Case cases[] = {{0, true, 0}, {2, true, 2}, {3, true, -1}, {0, false, 0}, {3, false, 3}, {4, false, -1}};
    // A gap may be one higher than a row. With 3 jobs, gap 3 lies just below the last job and is
    // taken, while row 3 itself and gap 4 are refused.
    for (const Case& c : cases) {
        const std::optional<int> drop = controller->validateDrop(board, c.row, c.onRow);
        EXPECT_EQ(drop.value_or(-1), c.expect) << c.row << " " << c.onRow;
    }
    // Dropped just above the first task row: to the end of the queue.
    EXPECT_TRUE(controller->acceptDrop(board, 3));
    // The gap is passed on unchanged, still counted with the dragged job in the list. Allowing for
    // its removal is left to the engine.
    EXPECT_EQ(engine->calls.back(), "reorder 2 3");
}

TEST_F(ProgressWindowTest, ArchivesOfOtherFormsAreRefused)
{
    // An archive must be an NSIndexSet with exactly one index that fits in 32 unsigned bits.
    // 4294967296 is one too large, and a negative, a missing or a second index is refused too.
    for (const char* bytes : {"", "{}", "{\"$class\":\"NSString\",\"indexes\":[2]}",
                              "{\"$class\":\"NSIndexSet\",\"indexes\":[]}", "{\"$class\":\"NSIndexSet\",\"indexes\":[-1]}",
                              "{\"$class\":\"NSIndexSet\",\"indexes\":[4294967296]}",
                              "{\"$class\":\"NSIndexSet\",\"indexes\":[1,2]}"})
        EXPECT_FALSE(QVOpticalFlowProgressController::unarchiveJobIndexSet(bytes).has_value()) << bytes;
    // 4294967295 is the largest value that fits, and it survives the round trip.
    EXPECT_EQ(QVOpticalFlowProgressController::unarchiveJobIndexSet(
                  QVOpticalFlowProgressController::archiveJobIndexSet(4294967295u)),
              std::optional<std::uint32_t>(4294967295u));
}

TEST_F(ProgressWindowTest, DraggingTheSecondRowOntoTheFirstMovesItFirst)
{
    engine->jobs = {job(1, 1, 20, 5, 0, "a.mov"), job(2, 0, 20, 0, 0, "b.mov")};
    controller->tickleProgressMainThread();
    const ui::Rect second = rowFrame(1);
    // 40 points in from the left at mid height is clear of the buttons at the right edge, so the
    // press begins a row drag and not button tracking.
    const ui::Point grab{second.minX() + 40, second.minY() + second.height() / 2};
    table().mouseDown(mouse(ui::EventType::leftMouseDown, grab));
    // Ten points of movement are enough to begin the session.
    table().mouseDragged(mouse(ui::EventType::leftMouseDragged, ui::Point{grab.x, grab.y - 10}));
    ui::DragSession* session = ui::DragSession::current();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->localOperationMask(), ui::kDragOperationMove);
    EXPECT_EQ(session->externalOperationMask(), ui::kDragOperationNone);
    // The image is the row's size at 75 % opacity, under the grab point.
    EXPECT_EQ(session->image().pixelWidth(), int(second.width()));
    EXPECT_EQ(session->image().pixelHeight(), int(second.height()));
    // The offset is taken from the image's centre. In a row 300 wide it would be 150 − 40 = 110,
    // which puts the image exactly over the row it was lifted from.
    EXPECT_DOUBLE_EQ(session->imageOffset().x, second.width() / 2 - 40);
    int maxAlpha = 0;
    for (int y = 0; y < session->image().pixelHeight(); ++y)
        for (int x = 0; x < session->image().pixelWidth(); ++x)
            maxAlpha = std::max(maxAlpha, int(session->image().row(y)[4 * x + 3]));
    EXPECT_GT(maxAlpha, 0);
    // 75 % of 255 is 191.25, so 192 leaves room for rounding up. The check above it makes sure the
    // image is not blank.
    EXPECT_LE(maxAlpha, 192);
    const ui::Rect first = rowFrame(0);
    EXPECT_EQ(session->moveTo(*controller->window(), windowPoint(centre(first)), 0), ui::kDragOperationMove);
    EXPECT_EQ(table().dropRow(), 0);
    EXPECT_EQ(session->drop(), ui::kDragOperationMove);
    EXPECT_EQ(engine->calls, std::vector<std::string>{"reorder 2 0"});
    // The drop has changed the engine's list, and the window's rows follow at this refresh.
    controller->tickleProgressMainThread();
    EXPECT_EQ(controller->entryAtIndex(0)->getJobID(), JobID(2));
    // Runs what the drag may have left on the loop while the window still exists, since TearDown
    // resets the controller before it drains the loop.
    loop.runUntilIdle();
}

} // namespace ofprogress_test
