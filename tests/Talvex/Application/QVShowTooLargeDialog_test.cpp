/*
 * Checks the text that the too-large dialogs build from a size limit and a color depth, and that
 * they follow the counting, once-only and no-interface rules of the plain error dialog. Tests make
 * requests, drain the loop driven by hand and compare the recorded alerts, or the standard error
 * output when there is no interface. The bitmap form works out its limit from the depth instead of
 * being given one.
 */
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVShowErrorDialog.h>
#include <Talvex/Application/QVShowTooLargeDialog.h>

#include <runtime/Interaction.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test uses titles of its own: the counts last for the process.
class QVShowTooLargeDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&_loop);
        rt::Interaction::install(&_interaction);
    }
    void TearDown() override
    {
        theApp = nullptr;
        rt::Interaction::install(nullptr);
        rt::MainLoop::install(nullptr);
    }

    rt::ManualLoop _loop;
    rt::ScriptedInteraction _interaction;
};

// The expected texts below are joined from these lines, with a newline between the caller's
// message, the limit and a remark.
const std::string kIs = "The maximum size is";
const std::string kDepth = "The maximum size at this color depth is";
const std::string kDepthRemark = "A lower color depth allows larger objects.";
const std::string kDisplays = "Objects spanning several displays are limited to the smallest display's graphics card.";

TEST_F(QVShowTooLargeDialogTest, TheLimitIsAddedToTheMessageByItsSizeAndDepth)
{
    struct Case {
        const char* title;
        int depth;
        std::int64_t size;
        std::string shown;
    };
    // From 2048 up only the plain limit line is added, even at depth 3. At 2047 a remark follows:
    // depth 2 brings the one about color depth, depth 0 the one about several displays.
    const std::vector<Case> cases = {
        {"large 8", 0, 2048, "Too big\n" + kIs + " 2048x2048"},
        {"large 32", 3, 16384, "Too big\n" + kIs + " 16384x16384"},
        {"small 16", 2, 2047, "Too big\n" + kDepth + " 2047x2047\n" + kDepthRemark},
        {"small 8", 0, 2047, "Too big\n" + kIs + " 2047x2047\n" + kDisplays},
    };
    for (const Case& c : cases) {
        _interaction = rt::ScriptedInteraction();
        QVShowTooLargeDialog(c.title, "Too big", false, c.depth, c.size);
        _loop.runUntilIdle();
        ASSERT_EQ(_interaction.alerts().size(), 1u) << c.title;
        EXPECT_EQ(_interaction.alerts()[0].message, c.title);
        EXPECT_EQ(_interaction.alerts()[0].informativeText, c.shown) << c.title;
        // Counted under the message as given.
        EXPECT_EQ(QVErrorDialogRequestCount(c.title, "Too big"), 1u) << c.title;
    }
}

TEST_F(QVShowTooLargeDialogTest, ABitmapsLimitIsTheLargestSquareOneAllocationHolds)
{
    struct Case {
        int depth;
        int side;
    };
    // 2^31 bytes over 4, 8 and 16 bytes a pixel.
    const std::vector<Case> cases = {{0, 23170}, {2, 16384}, {3, 11585}};
    // At depth 0, 2^31 / 4 is 536870912 pixels, whose square root 23170.47 is cut to 23170. Depth
    // 2 gives exactly 16384, and depth 3 gives 11585.2, cut to 11585.
    for (const Case& c : cases)
        EXPECT_EQ(QVLargestSquareBitmapSide(c.depth), c.side) << c.depth;
    QVShowBitmapTooLargeDialog("bitmap 16", "Bitmap too big", false, 2);
    _loop.runUntilIdle();
    ASSERT_EQ(_interaction.alerts().size(), 1u);
    EXPECT_EQ(_interaction.alerts()[0].informativeText, "Bitmap too big\n" + kIs + " 16384x16384");
}

TEST_F(QVShowTooLargeDialogTest, OnlyOnceAndQuietAreHonoured)
{
    for (int i = 0; i < 3; ++i)
        QVShowTooLargeDialog("once", "Too big", true, 0, 4096);
    _loop.runUntilIdle();
    // All three requests were made before the loop ran, so the once-only rule holds even while the
    // first alert is still waiting.
    EXPECT_EQ(_interaction.alerts().size(), 1u);
    EXPECT_EQ(QVErrorDialogRequestCount("once", "Too big"), 3u);

    QVApplication quiet(nullptr);
    quiet.noUI = true;
    theApp = &quiet;
    QVShowTooLargeDialog("quiet", "Too big", false, 0, 4096);
    QVShowBitmapTooLargeDialog("quiet", "Too big", false, 0);
    _loop.runUntilIdle();
    // This is still the alert from the first half; neither quiet request added one.
    EXPECT_EQ(_interaction.alerts().size(), 1u);
    EXPECT_EQ(QVErrorDialogRequestCount("quiet", "Too big"), 0u);
    theApp = nullptr;
}

TEST_F(QVShowTooLargeDialogTest, WithoutAnInterfaceABitmapTooLargeGoesToStandardError)
{
    QVApplication quiet(nullptr);
    quiet.noUI = true;
    theApp = &quiet;
    struct Case {
        const char* title;
        bool showOnce;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"headless once", true, "headless once: Too big\n" + kIs + " 23170x23170\n"},
        {"headless each", false,
         "headless each: Too big\n" + kIs + " 23170x23170\nheadless each: Too big\n" + kIs + " 23170x23170\n"},
    };
    for (const Case& c : cases) {
        // The text is written during the call itself, so the capture ends before the loop is
        // drained. Two calls give one line pair when shown once and two otherwise.
        testing::internal::CaptureStderr();
        QVShowBitmapTooLargeDialog(c.title, "Too big", c.showOnce, 0);
        QVShowBitmapTooLargeDialog(c.title, "Too big", c.showOnce, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.title;
    }
    _loop.runUntilIdle();
    EXPECT_TRUE(_interaction.alerts().empty());
}

} // namespace
