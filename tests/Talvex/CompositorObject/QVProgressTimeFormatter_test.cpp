/*
 * Checks the wording of a remaining time and the progress run of an image sequence. The controller
 * is fed one report per completed frame, adds up the time, opens its window through the View
 * interface once the run is slow enough, and returns false from a report when the window's modal
 * step says stop. A recording view stands in for the window, so the tests can read back the calls
 * and press stop at a chosen step. The reference movie test drives the same controller from real
 * image files, with a clock of its own in place of real time.
 */
#include <Talvex/CompositorObject/QVImageSequenceProgressController.h>
#include <Talvex/CompositorObject/QVProgressTimeFormatter.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <kernwell/KWURL.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace qvprogresstimeformatter_test {

// Builds the expected text from the same string table the formatter uses, so the cases name a key
// and its values instead of spelling out the wording.
std::string localized(const char* key, std::vector<std::string> values)
{
    return QVProgressTimeFormatter::fill(QVLocalizedString(KWString(key)).toUTF8(), values);
}

TEST(QVProgressTimeFormatter, HoursMinutesAndSeconds)
{
    // The singular forms carry their 1 in the wording and take only the smaller unit: 3725 s is 1
    // h 2 min 5 s and passes just "2", and 61 s passes just the second. From an hour up the
    // seconds are dropped, so 7384 s (2 h 3 min 4 s) passes "2" and "3".
    struct Case {
        double seconds;
        std::string text;
    };
    const Case cases[] = {
        {3725, localized("Export Progress Hour", {"2"})},
        {7384, localized("Export Progress Hours", {"2", "3"})},
        {125, localized("Export Progress Minutes", {"2", "5"})},
        {61, localized("Export Progress Minute", {"1"})},
        {42, localized("Export Progress Seconds", {"42"})},
        {42.9, localized("Export Progress Seconds", {"42"})}, // whole seconds
        {0, localized("Export Progress Seconds", {"0"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVProgressTimeFormatter::stringForObjectValue(c.seconds)->toUTF8(), c.text) << c.seconds;
    EXPECT_FALSE(QVProgressTimeFormatter::stringForObjectValue(std::nullopt));
    EXPECT_FALSE(QVProgressTimeFormatter::getObjectValue(KWString("1 minute")));
    // A literal text is compared once, because the cases above would also agree if both sides came
    // back with the same unresolved key.
    EXPECT_EQ(localized("Export Progress Minutes", {"2", "5"}), "2 minutes, 5 seconds");
    // Each %u takes the next value and %% gives one percent sign; %x stays as it is, and the
    // surplus "9" is ignored.
    EXPECT_EQ(QVProgressTimeFormatter::fill("%u%% of %u (%x)", {"5", "7", "9"}), "5% of 7 (%x)");
}

/// The window's calls, and a stop button pressed after a given frame.
struct RecordingView : QVImageSequenceProgressController::View {
    std::vector<std::string> calls;
    // Negative means no stop; with 2, the first two steps continue and the third returns 0.
    int stopAfterSteps = -1;
    int steps = 0;
    // Stays at -1 until an estimate is set, which no real estimate would give.
    double remaining = -1;
    bool remainingHidden = true;

    void beginModal() override { calls.push_back("begin"); }
    int stepModal() override
    {
        ++steps;
        // The hook runs before the stopped check, so a stopModal call made inside it already ends
        // this same step.
        if (onStep)
            onStep(steps);
        if (stopped)
            return stopCode;
        return stopAfterSteps >= 0 && steps > stopAfterSteps ? 0 : QVImageSequenceProgressController::kModalContinue;
    }
    void endModal() override { calls.push_back("end"); }
    void stopModal(int code) override
    {
        stopped = true;
        stopCode = code;
    }
    std::function<void(int step)> onStep;
    bool stopped = false;
    int stopCode = -1;
    void setFrameText(const KWString&) override {}
    void setElapsed(double) override {}
    void setRemaining(double seconds) override { remaining = seconds; }
    void setRemainingHidden(bool hidden) override { remainingHidden = hidden; }
    void advanceProgress() override {}
};

TEST(QVImageSequenceProgressController, WindowAfterASecondEstimateAfterFiveFramesStopEnds)
{
    {
        // 300 frames in half a second: no window at all.
        RecordingView view;
        QVImageSequenceProgressController progress(view, 300);
        for (std::uint32_t i = 0; i < 300; ++i)
            EXPECT_TRUE(progress.updateProgressForCompletedFrame(i, 0.5 / 300));
        // Finishing a run whose window never opened must not send an end without a begin.
        progress.finish();
        EXPECT_TRUE(view.calls.empty());
    }
    {
        // 0.25 s a frame over 20 frames: the window from frame 4 (1.25 s).
        RecordingView view;
        QVImageSequenceProgressController progress(view, 20);
        std::vector<bool> hidden;
        for (std::uint32_t i = 0; i < 8; ++i) {
            EXPECT_TRUE(progress.updateProgressForCompletedFrame(i, 0.25));
            // After frame 3 the total is exactly 1.0 s and the window is still closed, so the
            // limit has to be passed, not just reached.
            EXPECT_EQ(progress.isShowing(), i >= 4) << i;
            hidden.push_back(view.remainingHidden);
        }
        // The estimate is still hidden after the fifth report and appears with the sixth.
        EXPECT_EQ(hidden, (std::vector<bool>{true, true, true, true, true, false, false, false}));
        // 8 frames in 2 s: 12 frames left at 0.25 s.
        EXPECT_DOUBLE_EQ(view.remaining, 3.0);
        progress.finish();
        EXPECT_EQ(view.calls, (std::vector<std::string>{"begin", "end"}));
    }
    {
        // Stop pressed during the second step of the window's run.
        RecordingView view;
        view.stopAfterSteps = 2;
        QVImageSequenceProgressController progress(view, 50);
        std::uint32_t done = 0;
        while (done < 50 && progress.updateProgressForCompletedFrame(done, 0.6))
            ++done;
        EXPECT_EQ(done, 2u); // frames 0 and 1 go on; frame 2's report stops
        // The report that stops still counts its own frame, so the count is one ahead of done.
        EXPECT_EQ(progress.currentFrame(), 3u);
    }
}

TEST(QVImageSequenceProgressController, TheReferenceMovieOfASequenceAppendsEachFrameThatOpens)
{
    const std::string folder = ::testing::TempDir() + "reference-movie-" + std::to_string(::getpid());
    // A leftover folder would make copy_file throw on an existing target, so it is cleared first;
    // the process id in the name keeps parallel runs apart.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string samples = PLEXA_TEST_DATA_DIR "/../../samples/media/";
    for (int i = 1; i <= 8; ++i)
        if (i != 3) // frame 3 is gone
            std::filesystem::copy_file(samples + "count_000" + std::to_string(i) + ".png",
                                       folder + "/f_000" + std::to_string(i) + ".png");
    std::vector<std::string> logged;
    // The sink captures a local vector by reference, so the previous sink kept here has to be put
    // back before the test returns.
    auto sink = rt::Log::setSink([&logged](rt::LogLevel, const std::string& line) { logged.push_back(line); });
    auto names = [](const std::vector<std::string>& files) {
        std::vector<std::string> out;
        for (const std::string& file : files)
            out.push_back(std::filesystem::path(file).filename().string());
        return out;
    };
    struct Case {
        const char* what;
        std::string url;
        double secondsPerFrame;
        int stopAtStep; // the stop button pressed during this step of the window's run; 0 never
        std::vector<std::string> movie;
        std::vector<std::string> calls;
        std::uint32_t total;
    };
    const std::vector<std::string> all = {"f_0001.png", "f_0002.png", "f_0004.png", "f_0005.png",
                                          "f_0006.png", "f_0007.png", "f_0008.png"};
    // At 0.3 s a frame the total passes one second at the fourth frame (1.2 s). The total stays 8
    // although the movie gets 7 files, since the missing frame keeps its place in the range. The
    // single still takes 2 s, so the window opens for it, and it stays in the movie although stop
    // is pressed in the first step.
    const Case cases[] = {
        {"quick: no window", folder + "/f_[0001-0008].png", 0.01, 0, all, {}, 8},
        {"slow: the window from the fourth frame, closed at the end", folder + "/f_[0001-0008].png", 0.3, 0, all,
         {"begin", "end"}, 8},
        {"stop during the window's second step", folder + "/f_[0001-0008].png", 0.3, 2,
         {"f_0001.png", "f_0002.png", "f_0004.png"}, {"begin", "end"}, 8},
        {"a single still", samples + "frame.png", 2.0, 1, {"frame.png"}, {"begin", "end"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logged.clear();
        RecordingView view;
        view.onStep = [&](int step) {
            // Steps count from 1, so a stopAtStep of 0 never matches.
            if (step == c.stopAtStep)
                view.stopModal(0);
        };
        // The total starts at 0 and is expected to come from the URL's range.
        QVImageSequenceProgressController progress(view, 0);
        double now = 100.0;
        bool started = false;
        // Each frame takes the case's time: the clock moves on between the
        // readings before and after it.
        progress.setClock([&] {
            started = !started;
            return started ? now : (now += c.secondsPerFrame);
        });
        const std::vector<std::string> movie = progress.createReferenceMovieForURL(KWURL(KWString(c.url)));
        EXPECT_EQ(names(movie), c.movie);
        EXPECT_EQ(view.calls, c.calls);
        EXPECT_EQ(progress.totalFrames(), c.total);
        // The window has to be closed on return, after a stop as well as after a full run.
        EXPECT_FALSE(progress.isShowing());
        const bool missingLogged = std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
            return line.rfind("createReferenceMovieForURL - ", 0) == 0;
        });
        // Only the sequence cases have a total of 8, so this also checks that the still logs no
        // missing frame.
        EXPECT_EQ(missingLogged, c.total == 8) << "frame 3 is logged and left out";
    }
    // The window-less form builds the same movie.
    EXPECT_EQ(names(QVImageSequenceProgressController::buildReferenceMovie(KWURL(KWString(folder + "/f_[0001-0008].png")),
                                                                           "createReferenceMovie", {})),
              all);
    rt::Log::setSink(sink);
    std::filesystem::remove_all(folder);
}

} // namespace qvprogresstimeformatter_test
