// A share's export on the background queue while the main thread cancels
// it: the cancel reaches the exporter through the task and the operation,
// the export stops, nothing is announced and the queued batches are dropped.
// Run under ThreadSanitizer (scripts/test-sanitizer thread QVShareBackground).

#include "ShareTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

namespace qvsharebackgroundthreads_test {
using namespace sharetest;

namespace {

class QVShareBackgroundThreadsTest : public ShareTest {};

TEST_F(QVShareBackgroundThreadsTest, MainThreadCancelsTheExportRunningOnTheQueue)
{
    makeManager();
    std::latch started(1), cancelSent(1);
    std::atomic<bool> sawCancel{false};
    movies.body = [&](const RBQTMovieExporter::Request&, RBQTMovieExporter::Progress& progress) {
        progress.setFraction(0.25);
        started.count_down();
        cancelSent.wait();
        sawCancel = progress.isCancelled();
        return sawCancel ? RBQTMovieExporter::Outcome::cancelled() : RBQTMovieExporter::Outcome::finished();
    };
    const std::vector<std::string> project = manager->selection(); // the export's private folder
    ASSERT_EQ(project.size(), 1u);
    const std::string privateFolder = std::filesystem::path(project.front()).parent_path().string();

    QVShareBatch batch;
    batch.name = "running";
    QVShareJob job;
    job.source.url = project.front();
    job.source.durationFrames = 10;
    QVShareTarget target;
    target.setting = movieSetting("ProRes 4444", "ap4h");
    target.explicitDestinationURL = folder + "/running";
    job.targets.push_back(target);
    batch.jobs.push_back(job);
    QVShareBatch queued = batch;
    queued.name = "queued";
    manager->queueShareOperationsForBatches({batch, queued});

    started.wait();
    const std::shared_ptr<RBBackgroundTask> task = manager->backgroundTask();
    ASSERT_NE(task, nullptr);
    EXPECT_FLOAT_EQ(task->progress(), 0.25f);
    task->cancel();
    cancelSent.count_down();
    task->waitUntilFinished();
    RBBackgroundTaskQueue::sharedInstance().waitUntilAllTasksAreFinished();

    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(manager->notices().empty()); // a cancel is silent
    EXPECT_EQ(movies.requests.size(), 1u);   // the queued batch was dropped
    EXPECT_EQ(manager->backgroundTask(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(privateFolder));
}

} // namespace

} // namespace qvsharebackgroundthreads_test
