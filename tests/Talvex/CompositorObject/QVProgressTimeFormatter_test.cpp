#include <Talvex/CompositorObject/QVImageSequenceProgressController.h>
#include <Talvex/CompositorObject/QVProgressTimeFormatter.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvprogresstimeformatter_test {

std::string localized(const char* key, std::vector<std::string> values)
{
    return QVProgressTimeFormatter::fill(QVLocalizedString(KWString(key)).toUTF8(), values);
}

TEST(QVProgressTimeFormatter, HoursMinutesAndSeconds)
{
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
    EXPECT_EQ(localized("Export Progress Minutes", {"2", "5"}), "2 minutes, 5 seconds");
    EXPECT_EQ(QVProgressTimeFormatter::fill("%u%% of %u (%x)", {"5", "7", "9"}), "5% of 7 (%x)");
}

/// The window's calls, and a stop button pressed after a given frame.
struct RecordingView : QVImageSequenceProgressController::View {
    std::vector<std::string> calls;
    int stopAfterSteps = -1;
    int steps = 0;
    double remaining = -1;
    bool remainingHidden = true;

    void beginModal() override { calls.push_back("begin"); }
    int stepModal() override
    {
        ++steps;
        return stopAfterSteps >= 0 && steps > stopAfterSteps ? 0 : QVImageSequenceProgressController::kModalContinue;
    }
    void endModal() override { calls.push_back("end"); }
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
            EXPECT_EQ(progress.isShowing(), i >= 4) << i;
            hidden.push_back(view.remainingHidden);
        }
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
        EXPECT_EQ(progress.currentFrame(), 3u);
    }
}

} // namespace qvprogresstimeformatter_test
