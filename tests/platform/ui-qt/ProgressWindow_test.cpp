// The background-task window as a real floating window beside samples/hello's
// project window: two analysis jobs and a share task listed (window
// golden), the canvas's spinner on, the pause and cancel buttons clicked,
// and the second job dragged above the first with the toolkit's drag.
// Screenshots with PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"
#include "support/GoldenImage.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/UI/OFProgressCell.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVOpticalFlowProgressController.h>
#include <Talvex/UI/QVOpticalFlowTableView.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <reelbase/RBBackgroundTask.h>
#include <runtime/DocumentController.h>
#include <ui-offscreen/Offscreen.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace progresswindow_test {

using QVOpticalFlow::Job;
using QVOpticalFlow::JobID;

// Lists two scripted analysis jobs and a share task in the background-task window and steers them
// with real clicks and a drag. The engine's job list is what the window reads, and its call log is
// what the clicks are checked against. afterShown hands the engine to the controller, starts a
// task whose body spins until it is cancelled, and registers the document; beforeClosing undoes
// this. After a change to the jobs the test calls tickleProgress and settles before it looks at
// the rows again.
struct WindowEngine : QVOpticalFlowProgressEngine {
    std::vector<Job> jobs;
    std::vector<std::string> calls;
    void getJobStatus(std::vector<Job>& out) override { out = jobs; }
    void reorderJob(JobID id, std::uint32_t row) override
    {
        // Logged before the row is checked, so a refused reorder shows in calls too.
        calls.push_back("reorder " + std::to_string(id.toInt()) + " " + std::to_string(row));
        auto it = std::find_if(jobs.begin(), jobs.end(), [id](const Job& j) { return j.getID() == id; });
        // A row equal to jobs.size() is allowed and means behind the last job; an unknown id or a
        // larger row leaves the list as it was.
        if (it == jobs.end() || row > jobs.size())
            return;
        // Copied out first, because the erase ends the life of the element and invalidates the
        // iterator.
        const Job moved = *it;
        const auto from = std::size_t(it - jobs.begin());
        jobs.erase(it);
        // row counts positions in the list before the removal, so a move down shifts by one. With
        // two jobs, index 0 moved to row 2 is inserted at 1, the end; index 1 moved to row 0 is
        // inserted at 0.
        jobs.insert(jobs.begin() + std::ptrdiff_t(from < row ? row - 1 : row), moved);
    }
    void pause(JobID id) override { calls.push_back("pause " + std::to_string(id.toInt())); }
    void resume(JobID id) override { calls.push_back("resume " + std::to_string(id.toInt())); }
    void cancel(JobID id) override { calls.push_back("cancel " + std::to_string(id.toInt())); }
};

struct HeldTarget : RBBackgroundTaskTarget {
    // Nothing to do here: the task's body watches isCancelled itself.
    void canceledTask(RBBackgroundTask&) override {}
};

class ProgressWindowWindowTest : public uitest::HelloWindowFixture {
protected:
    void afterShown() override
    {
        auto scripted = std::make_unique<WindowEngine>();
        // Taken before the move below empties scripted. The pointer owns nothing and holds only
        // while the controller keeps the engine.
        engine = scripted.get();
        engine->jobs = {Job(JobID(1), 1, 120, 30, 150, KWString("flow24.mov")),
                        Job(JobID(2), 0, 48, 0, 0, KWString("second clip.mov"))};
        progress = std::make_shared<QVOpticalFlowProgressController>(std::move(scripted));
        // The share task waits (its body holds its queue) until the test ends.
        task = std::make_shared<RBBackgroundTask>(
            &target, [](RBBackgroundTask& t) { while (!t.isCancelled()) std::this_thread::yield(); }, 0,
            "Hello Share", RBBackgroundTask::kTypeShare, std::string(), 3, "progress-window-test");
        RBBackgroundTaskQueue::sharedInstance().addOperation(task);
        // Its row shows it running: the queue's thread has started it.
        for (int i = 0; i < 100000000 && task->state() == RBBackgroundTask::State::queued; ++i)
            std::this_thread::yield();
        // The loop above also ends when its count runs out, so this tells a started task from one
        // still queued.
        ASSERT_EQ(task->state(), RBBackgroundTask::State::running);
        // The window tells the canvases of the open documents.
        rt::DocumentController::shared().addDocument(*document);
    }
    void beforeClosing() override
    {
        // The document was added by reference and still belongs to the fixture, so the returned
        // handle gives it up instead of deleting it.
        rt::DocumentController::shared().removeDocument(*document).release();
        // Cancel comes before the wait: the body leaves its loop only once cancelled, so waiting
        // first would never end.
        task->cancel();
        RBBackgroundTaskQueue::sharedInstance().waitUntilAllTasksAreFinished();
        if (progress && progress->isVisible())
            progress->window()->close();
        // The engine goes with the controller, so engine must not be used after this.
        progress.reset();
    }
    void shot(ui::Window& w, const char* name)
    {
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(w), std::string(dir) + "/" + name);
    }
    QWidget* progressWidget() { return ui::qt::widgetOf(*progress->window()); }
    void refreshAndDraw()
    {
        // Reads the jobs anew, then waits for the drawing and for what the drawing queued. A
        // failed ASSERT leaves just this helper, which is why the callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        progress->tickleProgress();
        settle();
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*progress->window()));
        settle();
    }

    // Declared before task, so it is destroyed after it; the task was given its address.
    HeldTarget target;
    std::shared_ptr<RBBackgroundTask> task;
    WindowEngine* engine = nullptr;
    std::shared_ptr<QVOpticalFlowProgressController> progress;
};

TEST_F(ProgressWindowWindowTest, JobsAndATaskAreListedSteeredAndReordered)
{
    progress->toggleVisibility();
    ASSERT_NE(progress->window(), nullptr);
    ASSERT_TRUE(progress->isVisible());
    ASSERT_NO_FATAL_FAILURE(refreshAndDraw());
    // Two jobs and one task make three rows, with the task behind the jobs at index 2.
    ASSERT_EQ(progress->numberOfRows(), 3u);
    EXPECT_TRUE(controller->mainCanvasModule()->isProgressSpinnerAnimating()) << "the canvas shows work going on";
    EXPECT_EQ(progress->entryAtIndex(2)->getFootageName().toUTF8(), "Hello Share");

    const ui::Image picture = ui::qt::grabWindow(*progress->window());
    shot(*progress->window(), "progress-window.png");
    auto bitmap = std::make_shared<KWBitmap>(picture.pixelWidth(), picture.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    // Copied row by row through each image's own row address, so their strides may differ; a pixel
    // is four bytes, so 300 pixels would take 1200.
    for (int y = 0; y < picture.pixelHeight(); ++y)
        std::copy_n(picture.row(y), 4 * picture.pixelWidth(), bitmap->getRowAddress(y));
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_UI_TEST_DATA_DIR "/progress-window.png"),
                                   "the background-task window with a running and a waiting analysis and a share");

    QVOpticalFlowTableView& table = *progress->_progressList;
    OFProgressCell& cell = *progress->dataCell();
    QWidget* floating = progressWidget();
    ASSERT_NE(floating, nullptr);
    // Pause on the running row, cancel on the waiting one.
    cell.setEntry(progress->entryAtIndex(0));
    // One cell serves the rows in turn: it needs the row's entry and rectangle before its button
    // frames mean anything.
    cell.getFromCellFrame(table.rectOfRow(0));
    QTest::mouseClick(floating, Qt::LeftButton, Qt::NoModifier, centreOf(table, cell.pauseResumeFrame()));
    settle();
    cell.setEntry(progress->entryAtIndex(1));
    cell.getFromCellFrame(table.rectOfRow(1));
    QTest::mouseClick(floating, Qt::LeftButton, Qt::NoModifier, centreOf(table, cell.cancelFrame()));
    settle();
    // Comparing the whole log also shows that neither click reached a second button.
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"pause 1", "cancel 2"}));

    // The second row dragged onto the first moves above it.
    const ui::Rect second = table.rectOfRow(1);
    const ui::Rect first = table.rectOfRow(0);
    // The centre of this small rectangle, 30 right of and 18 below the row's corner, is where the
    // drag takes hold.
    const QPoint from = centreOf(table, ui::Rect(second.minX() + 20, second.minY() + 8, 20, 20));
    const QPoint to = centreOf(table, first);
    const ToolkitDrag drag = dragWithToolkit(floating, from, to);
    settleToolkit(loop);
    EXPECT_TRUE(drag.started);
    EXPECT_TRUE(drag.entered);
    ASSERT_FALSE(engine->calls.empty());
    // Job 2 leaves index 1 for row 0, so the engine's list becomes 2, 1.
    EXPECT_EQ(engine->calls.back(), "reorder 2 0");
    ASSERT_NO_FATAL_FAILURE(refreshAndDraw());
    EXPECT_EQ(progress->entryAtIndex(0)->getJobID(), JobID(2));
    EXPECT_EQ(progress->entryAtIndex(2)->getFootageName().toUTF8(), "Hello Share") << "the task row stays last";
    shot(*progress->window(), "progress-window-reordered.png");

    // Everything gone: the spinner stops and the window closes itself.
    engine->jobs.clear();
    task->cancel();
    RBBackgroundTaskQueue::sharedInstance().waitUntilAllTasksAreFinished();
    // Called directly and not through refreshAndDraw, since the window may close here and then has
    // nothing to draw.
    progress->tickleProgress();
    settle();
    EXPECT_EQ(progress->numberOfRows(), 0u);
    EXPECT_FALSE(controller->mainCanvasModule()->isProgressSpinnerAnimating());
    // Closing depends on the preference, so visibility is expected to be its opposite, whichever
    // way it is set.
    EXPECT_EQ(progress->isVisible(), !QVPreferenceManager::Instance()->getTaskListAutocloses());
}

} // namespace progresswindow_test
