// The export types of the host layer: render formats by codec code and name,
// the share history and background tasks on serial queues.

#include <reelbase/RBBackgroundTask.h>
#include <reelbase/RBQTMovieExporter.h>
#include <reelbase/RBRenderFormat.h>
#include <reelbase/RBShareStatus.h>

#include <runtime/NotificationCenter.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Makes a unique folder and returns its path; the caller has to remove it. mkdtemp writes over the
// six X characters in place, so it needs a writable buffer, and the same string then holds the
// final name.
std::string scratchFolder(const char* tag)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string("plexa-") + tag + "-XXXXXX")).string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    return pattern;
}

TEST(RBRenderFormatTest, CodecCodesPutTheFirstCharacterInTheMostSignificantByte)
{
    struct Case {
        const char* text;
        std::uint32_t code;
        const char* name; // null: no format
    };
    // The code is the text read as a big-endian number: 'a' 0x61, 'p' 0x70, '4' 0x34 and 'h' 0x68
    // give 0x61703468. A code can be well formed and still have no format, as with hvc1.
    const Case cases[] = {
        {"ap4h", 0x61703468u, RBRenderFormatProRes4444},
        {"apch", 0x61706368u, RBRenderFormatProRes422HQ},
        {"apcn", 0x6170636Eu, RBRenderFormatProRes422},
        {"avc1", 0x61766331u, RBRenderFormatH264},
        {"png ", 0x706E6720u, RBRenderFormatPNG},
        {"png", 0x706E6700u, nullptr}, // short texts fill the low bytes with zeros
        {"hvc1", 0x68766331u, nullptr},
        {"", 0u, nullptr},
        {"ap4hx", 0u, nullptr}, // more than four bytes: no code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RBRenderFormat::codeForText(c.text), c.code);
        const RBRenderFormat* format = RBRenderFormat::formatForCodecType(c.code);
        // Known codes are followed all the way round: code to format, format to name, name back to
        // the same object, and its code back to the text, including the trailing space of "png ".
        if (c.name) {
            ASSERT_NE(format, nullptr);
            EXPECT_EQ(format->name(), c.name);
            EXPECT_EQ(RBRenderFormat::formatForName(c.name), format);
            EXPECT_EQ(RBRenderFormat::textForCode(format->codecType()), c.text);
        } else {
            EXPECT_EQ(format, nullptr);
        }
    }
}

TEST(RBRenderFormatTest, ProRes4444IsFoundByNameAndKeepsAlpha)
{
    const RBRenderFormat* format = RBRenderFormat::formatForName(RBRenderFormatProRes4444);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->codecName(), "prores4444");
    EXPECT_TRUE(format->hasAlpha());
    EXPECT_FALSE(RBRenderFormat::formatForName(RBRenderFormatH264)->hasAlpha());
    // The lookup wants the exact format name; a similar readable spelling is not matched.
    EXPECT_EQ(RBRenderFormat::formatForName("ProRes 4444"), nullptr);
}

TEST(RBShareStatusTest, RecordsAndFetchesTheLastVideo)
{
    const std::string folder = scratchFolder("share-status");
    // The history folder does not exist yet. Reading must cope with that, and it must exist by the
    // time the first path is written.
    const RBShareStatus status(folder + "/history");
    EXPECT_EQ(status.fetchLastVideoPath(), ""); // no history yet
    ASSERT_TRUE(status.recordVideoPath("/videos/a.mov"));
    ASSERT_TRUE(status.recordVideoPath("/videos/b \"quoted\" & <b>.mov"));
    // A second object reads the path back, so the history lives on disk and not in the object. The
    // quotes, ampersand and angle brackets would break the property list if they were written
    // unescaped.
    EXPECT_EQ(RBShareStatus(folder + "/history").fetchLastVideoPath(), "/videos/b \"quoted\" & <b>.mov");
    // A damaged file reads as no history.
    std::ofstream(folder + "/history/" + RBShareStatus::kFileName) << "<plist><dict><key>";
    // The unnamed stream above closed at the end of its statement, so the cut-off text is already
    // on disk when this reads it.
    EXPECT_EQ(status.fetchLastVideoPath(), "");
    std::filesystem::remove_all(folder);
}

TEST(RBShareStatusTest, TellsLocalVideosFromAddresses)
{
    // Local means an absolute path or a file: address. A relative path is not local, and neither
    // is an empty one.
    const std::pair<const char*, bool> cases[] = {
        {"/home/u/Movies/a.mov", true},          {"file:///home/u/a.mov", true},
        {"https://video.example/watch?v=1", false}, {"http://example/a", false},
        {"relative/a.mov", false},                 {"", false},
    };
    for (const auto& [path, local] : cases)
        EXPECT_EQ(RBShareStatus::isVideoPathLocal(path), local) << path;
}

/// A target that counts cancels.
struct CountingTarget : RBBackgroundTaskTarget {
    int cancels = 0;
    void canceledTask(RBBackgroundTask&) override { ++cancels; }
};

TEST(RBBackgroundTaskTest, TasksOfOneGroupRunOneAfterAnotherInOrder)
{
    // The task bodies use the locals of this test by reference, so the queue has to be drained
    // before the test returns.
    RBBackgroundTaskQueue queue;
    std::mutex mutex;
    std::vector<int> order;
    // The first latch tells the test that the first body is running, the second holds it there.
    // The states in between can then be checked without sleeping or guessing at timing.
    std::latch firstStarted(1), releaseFirst(1);
    CountingTarget target;
    auto first = std::make_shared<RBBackgroundTask>(
        &target,
        [&](RBBackgroundTask&) {
            firstStarted.count_down();
            releaseFirst.wait();
            std::lock_guard lock(mutex);
            order.push_back(1);
        },
        0, "first", RBBackgroundTask::kTypeShare, "", 3, "sharing");
    // The type and the last two arguments equal those of the first task, which puts both in one
    // group.
    auto second = std::make_shared<RBBackgroundTask>(
        &target,
        [&](RBBackgroundTask& task) {
            task.setProgress(0.5f);
            std::lock_guard lock(mutex);
            order.push_back(2);
        },
        0, "second", RBBackgroundTask::kTypeShare, "", 3, "sharing");
    queue.addOperation(first);
    queue.addOperation(second);
    // Without this wait the first task might still be queued when its state is checked.
    firstStarted.wait();
    EXPECT_EQ(first->state(), RBBackgroundTask::State::running);
    EXPECT_EQ(second->state(), RBBackgroundTask::State::queued); // waits for the first
    EXPECT_TRUE(first->hasStarted());
    EXPECT_FALSE(second->hasStarted());
    // The running task and the waiting one are both listed; finished tasks drop out, so the list
    // is empty at the end.
    EXPECT_EQ(queue.operations().size(), 2u);
    // Has to come before the wait: the first body blocks on this latch, and the second cannot
    // start until the first ends.
    releaseFirst.count_down();
    queue.waitUntilAllTasksAreFinished();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FLOAT_EQ(second->progress(), 0.5f);
    EXPECT_TRUE(second->hasStarted()); // and stays so once finished
    EXPECT_TRUE(queue.operations().empty());
}

TEST(RBBackgroundTaskTest, CancelTellsTheTargetOnceAndNeverAfterTheEnd)
{
    RBBackgroundTaskQueue queue;
    CountingTarget target;
    std::latch started(1), cancelled(1);
    auto task = std::make_shared<RBBackgroundTask>(
        &target,
        [&](RBBackgroundTask& t) {
            started.count_down();
            cancelled.wait();
            // Cancelling does not interrupt a running body. It sets a flag that the body can read,
            // and the body ends by itself.
            EXPECT_TRUE(t.isCancelled());
        },
        0, "task", RBBackgroundTask::kTypeShare, "", 3, "sharing");
    queue.addOperation(task);
    started.wait();
    task->cancel();
    // The body is still held by its latch, so both calls meet a running task, yet the target hears
    // of one.
    task->cancel();
    cancelled.count_down();
    task->waitUntilFinished();
    EXPECT_EQ(target.cancels, 1);
    task->cancel(); // finished: nobody is told
    EXPECT_EQ(target.cancels, 1);

    // Cancelled before it starts: the body never runs.
    bool ran = false;
    auto dropped = std::make_shared<RBBackgroundTask>(&target, [&](RBBackgroundTask&) { ran = true; }, 0, "dropped",
                                                      RBBackgroundTask::kTypeShare, "", 3, "sharing");
    // Cancelled before it is even added. The queue still accepts it and brings it to finished, so
    // waiting for all tasks does not hang on it.
    dropped->cancel();
    queue.addOperation(dropped);
    queue.waitUntilAllTasksAreFinished();
    EXPECT_FALSE(ran);
    EXPECT_EQ(dropped->state(), RBBackgroundTask::State::finished);
}

/// An exporter double that answers what it is given.
struct AnsweringExporter : RBQTMovieExporter {
    Outcome answer = Outcome::finished();
    // Keeps copies, so the test can look at the requests after the exports have returned.
    std::vector<Request> requests;
    Outcome exportMovie(const Request& request, Progress&) override
    {
        requests.push_back(request);
        return answer;
    }
};

TEST(RBQTMovieExporterTest, ModalExportPostsTheFinishedNotificationWhateverTheOutcome)
{
    int finished = 0;
    // The observer counts into a local variable, so it has to be removed before the test returns.
    const auto token = rt::NotificationCenter::defaultCenter().addObserver(
        RBQTMovieExporter::kFinishedNotification, nullptr, [&](const rt::Notification&) { ++finished; });
    RBQTMovieExporter::Request request;
    request.asset = RBAsset("/tmp/p.plxn");
    request.outputPath = "/tmp/out.mov";
    request.format = RBRenderFormat::formatForName(RBRenderFormatProRes4444);

    RBQTMovieExporter::setShared(nullptr);
    // With no shared exporter the call reports a failure with a text and still posts the
    // notification.
    const RBQTMovieExporter::Outcome none = RBQTMovieExporter::modalExport(request);
    EXPECT_EQ(none.status, RBQTMovieExporter::Outcome::Status::failed);
    EXPECT_NE(none.error.find("not available"), std::string::npos);
    // The count is right immediately after the call, so the notification is posted before
    // modalExport returns.
    EXPECT_EQ(finished, 1);

    AnsweringExporter exporter;
    RBQTMovieExporter::setShared(&exporter);
    EXPECT_EQ(RBQTMovieExporter::modalExport(request).status, RBQTMovieExporter::Outcome::Status::finished);
    exporter.answer = RBQTMovieExporter::Outcome::failed("disk full");
    EXPECT_EQ(RBQTMovieExporter::modalExport(request).error, "disk full");
    // The shared pointer refers to a local object and must be reset before that object is
    // destroyed.
    RBQTMovieExporter::setShared(nullptr);
    // One notification came from the call without an exporter and two from the calls with one. The
    // exporter itself saw two requests, as the next check shows.
    EXPECT_EQ(finished, 3);
    ASSERT_EQ(exporter.requests.size(), 2u);
    EXPECT_EQ(exporter.requests[0].asset.path(), "/tmp/p.plxn");
    rt::NotificationCenter::defaultCenter().removeObserver(token);
}

} // namespace
