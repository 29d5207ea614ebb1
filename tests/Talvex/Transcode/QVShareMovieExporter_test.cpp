// The engine's movie exporter of shares: the render-settings dictionary
// goes back into export settings unchanged; formats map to codecs and
// flags to the sound; a real export through the share manager's background
// queue writes the movie (checked by ffprobe), while one the main thread
// cancels midway leaves no file; refused requests leave none either.
// The cancel runs under ThreadSanitizer (scripts/test-sanitizer thread
// 'Share|MovieExporter').

#include "ShareTestSupport.h"

#include <Talvex/Transcode/QVShareController.h>
#include <Talvex/Transcode/QVShareMovieExporter.h>

#include <reelbase/RBRenderFormat.h>

#include "support/FFprobe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <latch>
#include <map>
#include <sstream>
#include <string>

namespace qvsharemovieexportertest {

using namespace sharetest;

namespace {

using ProbeFacts = std::map<std::string, std::string>;
ProbeFacts probe(const std::string& file, const std::string& stream) { return plexa::test::probeStream(file, stream); }

/// Files in a folder (not recursing).
std::vector<std::string> filesIn(const std::string& folder)
{
    // Opening with an error_code makes a folder that can't be opened give an empty list instead of
    // an exception. The checks for no files therefore rest on the fixture having created out
    // beforehand.
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so comparing the result with a fixed list only works for one
    // name unless it is sorted first.
    return names;
}

class QVShareMovieExporterTest : public ShareTest {
protected:
    QVShareMovieExporterTest()
    {
        // Small frames: the exports below render for real.
        scene->getSettings().width = 64;
        scene->getSettings().height = 36;
        std::filesystem::create_directories(folder + "/out");
    }
    // The base fixture's members, such as scene and folder, are destroyed after this body, so
    // background work that may still use them has to end here.
    ~QVShareMovieExporterTest() override
    {
        RBBackgroundTaskQueue::sharedInstance().waitUntilAllTasksAreFinished();
        // The preparer is a static hook that would outlive the test. It is cleared only once the
        // queue is idle, so no running export loses it midway.
        QVShareMovieExporter::setDocumentPreparer({});
    }

    /// A batch of the manager's temporary project: frames 0 to last into
    /// out/NAME with the ProRes 4444 setting.
    QVShareBatch batchOf(const std::string& name, std::int64_t last)
    {
        // EXPECT is used because gtest's fatal ASSERT macros only work in functions returning
        // void. Execution goes on after a mismatch, hence the empty check before front() below.
        const std::vector<std::string> project = manager->selection();
        EXPECT_EQ(project.size(), 1u);
        QVShareBatch batch;
        batch.name = name;
        QVShareJob job;
        job.source.url = project.empty() ? std::string() : project.front();
        job.source.durationFrames = 90;
        job.source.inPoint = QVShareTimecode::withTime(kCMTimeZero, CMTimeMake(1, 30), false);
        // The out point is the last frame itself, not the one after it: with last = 4 it lies at
        // 4/30 s and the movie holds frames 0 to 4, five in all.
        job.source.outPoint = QVShareTimecode::withTime(CMTimeMake(last, 30), CMTimeMake(1, 30), false);
        QVShareTarget target;
        target.setting = movieSetting("ProRes 4444", "ap4h");
        target.explicitDestinationURL = folder + "/out/" + name;
        target.userInfo = QVShareController::userInfoForSettings(scene->getExportSettingsRef(), scene);
        job.targets.push_back(target);
        batch.jobs.push_back(job);
        return batch;
    }
};

TEST_F(QVShareMovieExporterTest, RenderSettingsDictionaryGivesTheSettingsBack)
{
    struct Case {
        const char* what;
        std::function<void(QVExportSettings&)> change;
    };
    const Case cases[] = {
        {"defaults", [](QVExportSettings&) {}},
        {"a quality level", [](QVExportSettings& s) { s.setRenderQuality(2); }},
        {"custom quality", [](QVExportSettings& s) {
             s.setRenderQuality(8);
             s.setTextRenderQuality(1);
             s.setUseShapeAntialiasing(false);
             s.setUse3DIntersectionAntialiasing(true);
         }},
        {"colour and modes", [](QVExportSettings& s) {
             s.setColorMode(0);
             s.setColorSpace(1);
             s.setResolutionMode(1);
             s.setFieldRenderingMode(0);
             s.setMotionBlurMode(1);
             s.setFrameBlendingMode(0);
             s.setCamera(20);
             s.setLightingMode(0);
             s.setShadowsMode(1);
             s.setReflectionsMode(0);
             s.setDepthOfFieldMode(1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both objects start from the defaults and only this one is changed, so a changed field
        // that the dictionary drops stays at its default in got and breaks the equality.
        QVExportSettings wanted;
        c.change(wanted);
        QVExportSettings got;
        QVShareMovieExporter::applyRenderSettings(QVShareController::userInfoForSettings(wanted, scene), got);
        EXPECT_TRUE(got == wanted);
        // On a mismatch this prints both stored levels, whereas the equality check above only
        // reports false.
        EXPECT_EQ(got.getStoredRenderQuality(), wanted.getStoredRenderQuality());
    }
    // Absent keys and values of other types leave the fields alone.
    QVExportSettings untouched;
    rt::PropertyList::Dictionary odd;
    // Both values are text that could be read as a number or a flag. A reader that converted them
    // instead of checking the type could change these two fields.
    odd[QVColorSpaceKey] = rt::PropertyList("2");
    odd[QVShapeAntialiasingKey] = rt::PropertyList("no");
    QVShareMovieExporter::applyRenderSettings(odd, untouched);
    EXPECT_TRUE(untouched == QVExportSettings());
}

TEST_F(QVShareMovieExporterTest, FormatsFlagsAndContainersMakeTheMovieRequest)
{
    struct Case {
        const char* code;
        const char* output;
        std::optional<FLMovieWriter::Codec> codec; // none: refused
    };
    // ap4h and avc1 each appear with an accepted and a refused extension, so the refusal comes
    // from the pairing of codec and container, not from either code alone. The PNG code keeps its
    // trailing space because these codes are four characters long.
    const Case cases[] = {
        {"ap4h", "m.mov", FLMovieWriter::Codec::ProRes4444}, {"apch", "m.mov", FLMovieWriter::Codec::ProRes422HQ},
        {"apcn", "m.mov", FLMovieWriter::Codec::ProRes422},  {"avc1", "m.mp4", FLMovieWriter::Codec::H264},
        {"png ", "m.mov", FLMovieWriter::Codec::PNG},        {"ap4h", "m.mp4", std::nullopt},
        {"avc1", "m.avi", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.output);
        RBQTMovieExporter::Request request;
        request.outputPath = c.output;
        request.format = RBRenderFormat::formatForCodecType(RBRenderFormat::codeForText(c.code));
        request.startFrame = 3;
        request.endFrame = 7;
        // Two flags are combined to show that the no-sound bit is picked out of a mask rather than
        // compared with the whole value.
        request.flags = RBQTMovieExporter::kFlagNoSound | RBQTMovieExporter::kFlagPostProcess;
        std::string why;
        const std::optional<QVMovieExportRequest> movie = QVShareMovieExporter::movieRequestFor(request, &why);
        // Past this line movie and c.codec are either both set or both empty, which the
        // dereference of c.codec below relies on.
        ASSERT_EQ(movie.has_value(), c.codec.has_value()) << why;
        if (!movie) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(movie->codec, *c.codec);
        EXPECT_EQ(movie->path, c.output);
        EXPECT_EQ(movie->firstFrame, 3);
        EXPECT_EQ(movie->lastFrame, 7);
        EXPECT_TRUE(movie->noSound);
        EXPECT_FALSE(movie->technology.getIsCPU());
        EXPECT_EQ(movie->scale, 1.0);
        EXPECT_FALSE(movie->quality.has_value());
    }
    RBQTMovieExporter::Request withSound;
    withSound.outputPath = "m.mov";
    withSound.format = RBRenderFormat::formatForName(RBRenderFormatProRes4444);
    // No flags are set here, so sound stays on by default. The null second argument shows that the
    // reason text is optional.
    EXPECT_FALSE(QVShareMovieExporter::movieRequestFor(withSound, nullptr)->noSound);
    RBQTMovieExporter::Request noFormat;
    noFormat.outputPath = "m.mov";
    EXPECT_FALSE(QVShareMovieExporter::movieRequestFor(noFormat, nullptr));
}

TEST_F(QVShareMovieExporterTest, RefusedRequestsLeaveNoFile)
{
    RBQTMovieExporter::Progress progress;
    RBQTMovieExporter::Request request;
    request.format = RBRenderFormat::formatForName(RBRenderFormatProRes4444);
    request.outputPath = folder + "/out/missing.mov";
    // Format and container are valid in this first request, so the missing project is what fails
    // it; the error text must name that path.
    request.asset = RBAsset(folder + "/no such project.plxn");
    const RBQTMovieExporter::Outcome unreadable = QVShareMovieExporter::instance().exportMovie(request, progress);
    EXPECT_EQ(unreadable.status, RBQTMovieExporter::Outcome::Status::failed);
    EXPECT_NE(unreadable.error.find("no such project"), std::string::npos) << unreadable.error;
    request.outputPath = folder + "/out/prores.mp4";
    EXPECT_EQ(QVShareMovieExporter::instance().exportMovie(request, progress).status,
              RBQTMovieExporter::Outcome::Status::failed);
    EXPECT_TRUE(filesIn(folder + "/out").empty());
}

TEST_F(QVShareMovieExporterTest, ExportOnTheBackgroundQueueWritesTheMovie)
{
    makeManager();
    QVShareMovieExporter::installShared();
    manager->queueShareOperationsForBatches({batchOf("done", 4)});
    const std::vector<QVShareNotice> notices = waitForNotices();
    ASSERT_EQ(notices.size(), 1u);
    // A notice alone doesn't mean success; the missing error key does.
    EXPECT_EQ(notices.front().userInfo.count(QVShareManager::kTranscodingErrorKey), 0u);
    const std::string movie = folder + "/out/done.mov";
    auto v = probe(movie, "v:0");
    EXPECT_EQ(v["codec_name"], "prores");
    // Frames 0 to 4 make five. The probe's facts are all strings, so counts and rates are compared
    // as text.
    EXPECT_EQ(v["nb_read_frames"], "5");
    EXPECT_EQ(v["width"], "64");
    EXPECT_EQ(v["r_frame_rate"], "30/1");
    // Matching the whole listing also shows that no temporary file stayed beside the movie.
    EXPECT_EQ(filesIn(folder + "/out"), std::vector<std::string>{"done.mov"});
}

TEST_F(QVShareMovieExporterTest, MainThreadCancelsARealExportMidway)
{
    makeManager();
    QVShareMovieExporter::installShared();
    // The export stops on its thread once its project is open, until the
    // main thread has cancelled; it then stops at its next frame.
    std::latch opened(1), cancelSent(1);
    // Atomic because the export thread increments it while the main thread reads it.
    std::atomic<int> preparedOn{0};
    // The lambda holds the latches and counter by reference, so the export must be over before
    // this test returns.
    QVShareMovieExporter::setDocumentPreparer([&](QVDocument& document, bool) {
        // A fatal ASSERT would leave the lambda before opened is counted down, and the main thread
        // would wait forever.
        EXPECT_NE(document.getScene(), nullptr);
        ++preparedOn;
        opened.count_down();
        cancelSent.wait();
    });
    manager->queueShareOperationsForBatches({batchOf("cancelled", 60)});
    opened.wait();
    const std::shared_ptr<RBBackgroundTask> task = manager->backgroundTask();
    ASSERT_NE(task, nullptr);
    // Cancel comes before the latch is released. In the other order the export could render all 61
    // frames, 0 to 60, before the cancel reached it.
    task->cancel();
    cancelSent.count_down();
    task->waitUntilFinished();
    RBBackgroundTaskQueue::sharedInstance().waitUntilAllTasksAreFinished();

    EXPECT_EQ(preparedOn.load(), 1);
    EXPECT_TRUE(manager->notices().empty()); // a cancel is silent
    // Checked only after both waits, since a running export may still have a file in the folder.
    EXPECT_TRUE(filesIn(folder + "/out").empty()) << "the cancelled movie or its temporary file was left";
}

} // namespace
} // namespace qvsharemovieexportertest
