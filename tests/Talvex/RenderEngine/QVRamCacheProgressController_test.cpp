/*
 * Drives a progress controller against a view and a client that record what they are given, then
 * checks the recorded values. Static helpers (duration keys, picture sizes) are called directly.
 * Dialog tests use a fixture whose hand-run loop stands in for the main loop: work is posted in
 * modal mode first, openDialog then runs it, and the posted work must end the dialog so that the
 * call returns. A close sent before the opening is remembered, and several tests use this to open
 * without running the loop.
 */
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/RenderEngine/QVRamCacheProgressController.h>

#include <kernwell/KWBitmap.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <string>

namespace {

/// Keeps what the dialog would show.
class RecordedProgressView : public QVRamCacheProgressView {
public:
    void setWindowTitle(const std::string& text) override { windowTitle = text; }
    void setTitle(const std::string& text) override { title = text; }
    void setFrameText(const std::string& text) override { frame = text; }
    void setProgress(double percent) override { progress = percent; }
    void setElapsedText(const std::string& text) override { elapsed = text; }
    void setRemainingText(const std::string& text, bool isFailure) override
    {
        remaining = text;
        failed = isFailure;
    }
    void setButtonTitle(const std::string& text) override { button = text; }
    void setCloseWhenDone(bool on) override { closeWhenDone = on; }
    void setPicture(const std::shared_ptr<KWBitmap>& bitmap) override { picture = bitmap; }
    // Pictures are fitted into this 320 by 240 box, which the expected sizes in the tests below
    // are worked out from.
    int pictureWidth() const override { return 320; }
    int pictureHeight() const override { return 240; }

    std::string windowTitle, title, frame, elapsed, remaining, button;
    // Starts at -1, which is no valid percentage, so a progress that was never set can be told
    // from one set to 0.
    double progress = -1;
    bool failed = false, closeWhenDone = false;
    std::shared_ptr<KWBitmap> picture;
};

// Starts with closing enabled while the recording view starts with it off, so a true value in the
// view must have been passed on from here.
class RecordedProgressClient : public QVRamCacheProgressClient {
public:
    bool closeProgressWhenDone() const override { return close; }
    void setCloseProgressWhenDone(bool on) override { close = on; }
    void abortRender() override { ++aborts; }
    bool close = true;
    int aborts = 0;
};

// Frame n of a 25 frames per second timeline, that is n/25 seconds; frame 50 lies at 2 s.
CMTime progressFrame(CMTimeValue n) { return CMTimeMake(n, 25); }

} // namespace

TEST(QVRamCacheProgressController, DurationsInTenthsPickTheirKey)
{
    // Seconds are rounded to tenths before the unit is chosen: 59.96 s gives 600 tenths and so
    // reads as one minute, not 59 seconds. Smaller units are cut off: 9.94 s gives 99 tenths and
    // shows 9. The singular keys carry their 1 in the text, so 3725 s (1 h 2 min 5 s) passes just
    // the 2 minutes.
    const struct {
        double seconds;
        std::uint32_t tenths;
        const char* key;
        std::vector<unsigned> numbers;
    } cases[] = {
        {59.96, 600, "Export Progress Minute", {0}},
        {3725, 37250, "Export Progress Hour", {2}},
        {7260, 72600, "Export Progress Hours", {2, 1}},
        {150, 1500, "Export Progress Minutes", {2, 30}},
        {9.94, 99, "Export Progress Seconds", {9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::uint32_t t = QVRamCacheProgressController::tenths(c.seconds);
        EXPECT_EQ(t, c.tenths);
        const auto d = QVRamCacheProgressController::duration(t, false);
        EXPECT_EQ(d.key, c.key);
        EXPECT_EQ(d.numbers, c.numbers);
        // The approximate key is the exact one with "About " put after the common prefix: "Export
        // Progress Minute" becomes "Export Progress About Minute".
        EXPECT_EQ(QVRamCacheProgressController::duration(t, true).key,
                  std::string("Export Progress About ") + (c.key + std::strlen("Export Progress ")));
    }
    EXPECT_EQ(QVRamCacheProgressController::durationText(600, false), "1 minute, 0 seconds");
}

TEST(QVRamCacheProgressController, PicturesFitTheViewWithWidthsRoundedUpToEight)
{
    // The smaller of the two scales wins: 1080 by 1920 gets min(320/1080, 240/1920) = 0.125, hence
    // 135 by 240, stored 136 wide because rows are padded to a multiple of eight pixels. A source
    // without width has no usable scale and takes the whole box.
    const struct {
        int w, h, width, height, stored;
    } cases[] = {{1920, 1080, 320, 180, 320}, {1080, 1920, 135, 240, 136}, {0, 10, 320, 240, 320}};
    for (const auto& c : cases) {
        const auto size = QVRamCacheProgressController::fitPicture(c.w, c.h, 320, 240);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        EXPECT_EQ(size.storedWidth, c.stored);
    }
    RecordedProgressView view;
    QVRamCacheProgressController controller(&view);
    controller.updatePreview(std::make_shared<KWBitmap>(1080, 1920, KWPixelFormat::kRGBA8, KWColorSpaceHandle()));
    ASSERT_NE(view.picture, nullptr);
    // The bitmap has the stored width, 136, not the visible 135.
    EXPECT_EQ(view.picture->getWidth(), 136);
    EXPECT_EQ(view.picture->getHeight(), 240);
    EXPECT_EQ(static_cast<const std::uint8_t*>(view.picture->getData())[0], 255); // opaque
}

// The canvas renders in floats: such a frame is depth converted, not shown
// black.
TEST(QVRamCacheProgressController, AFloatFrameShowsItsColours)
{
    auto frame = std::make_shared<KWBitmap>(64, 36, KWPixelFormat::kRGBAFloat, KWColorSpaceHandle(), false);
    for (int y = 0; y < 36; ++y) {
        // Rows are addressed one by one, so the fill does not depend on how many bytes a row
        // occupies.
        auto* row = reinterpret_cast<float*>(frame->getRowAddress(y));
        for (int x = 0; x < 64; ++x) {
            row[4 * x + 0] = 1.0f; // red
            row[4 * x + 1] = 0.0f;
            row[4 * x + 2] = 0.5f;
            row[4 * x + 3] = 1.0f;
        }
    }
    RecordedProgressView view;
    QVRamCacheProgressController controller(&view);
    controller.updatePreview(frame);
    ASSERT_NE(view.picture, nullptr);
    // Small frames are enlarged too: 64 by 36 grows by min(320/64, 240/36) = 5.
    ASSERT_EQ(view.picture->getWidth(), 320);
    ASSERT_EQ(view.picture->getHeight(), 180);
    // Alpha, red, green, blue in each stored pixel.
    const auto* px = static_cast<const std::uint8_t*>(view.picture->getData()) + 4 * 10;
    // Pixel 10 of the top row, four bytes per pixel. Source order is red, green, blue, alpha, so a
    // missing reorder would show up here; blue 0.5 becomes about 128, with some slack for rounding
    // and scaling.
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 0);
    EXPECT_NEAR(px[3], 128, 2);
}

// Installs the hand-run loop as the main loop and numbers frames from 1, so timeline frame 0 reads
// "Frame 1". Both are process-wide and are put back in the destructor, or later tests would see
// them.
class RamProgressDialogTest : public ::testing::Test {
protected:
    RamProgressDialogTest() { rt::MainLoop::install(&loop); QVPreferenceManager::Instance()->setFirstFrameNumber(1); }
    ~RamProgressDialogTest() override
    {
        QVPreferenceManager::Instance()->setFirstFrameNumber(0);
        rt::MainLoop::install(nullptr);
    }
    // Returns once the dialog has ended. The end frame belongs to the range, so an end of 100
    // means 101 frames.
    bool open(const CMTime& end)
    {
        return controller.openDialog(&client, "Title", "RAM Preview", "Done", progressFrame(0), end, progressFrame(1));
    }

    // The loop is declared first and so outlives the controller; the view precedes the controller
    // too, since the controller is built with its address.
    rt::ManualLoop loop;
    RecordedProgressView view;
    RecordedProgressClient client;
    QVRamCacheProgressController controller{&view};
};

TEST_F(RamProgressDialogTest, ACloseBeforeTheOpeningMakesItReturnAtOnce)
{
    // Nothing is posted to end the dialog, so the earlier close alone lets the opening return.
    controller.closeDialog();
    EXPECT_FALSE(open(progressFrame(0)));
    EXPECT_FALSE(controller.isOpen());
    // A one-frame range shows full progress rather than dividing by zero.
    controller.updateVideoInfo(progressFrame(0), 0, 0.0);
    EXPECT_DOUBLE_EQ(view.progress, 100.0);
    EXPECT_EQ(view.frame, "Frame 1 of 1");
    EXPECT_EQ(view.remaining, "");
}

TEST_F(RamProgressDialogTest, TheRenderSideClosesTheRunningDialog)
{
    // Posted before the opening because that call does not return until the dialog ends; the
    // dialog's loop picks this up in modal mode.
    loop.post([this] {
        controller.updateVideoInfo(progressFrame(50), 0, 10.0);
        // Finishing moves the display from frame 51 to the last frame, even though no update for
        // that frame came.
        controller.updateRenderDone();
        controller.closeDialog();
    }, rt::kModalPanelMode);
    EXPECT_FALSE(open(progressFrame(100)));
    EXPECT_EQ(view.frame, "Frame 101 of 101");
    EXPECT_EQ(view.remaining, "Done");
    EXPECT_EQ(view.button, "Close");
    EXPECT_DOUBLE_EQ(view.progress, 100.0);
}

TEST_F(RamProgressDialogTest, ProgressEstimatesTheRemainingTimeAndShowsFailures)
{
    loop.post([this] {
        // Half the range took 10 s, so the other half is estimated at 10 * 50 / 50 = 10 s.
        controller.updateVideoInfo(progressFrame(50), 0, 10.0);
        EXPECT_EQ(view.frame, "Frame 51 of 101");
        EXPECT_DOUBLE_EQ(view.progress, 50.0);
        EXPECT_EQ(view.elapsed, "10 seconds");
        EXPECT_EQ(view.remaining, "About 10 seconds remaining");
        controller.updateRenderFailed(progressFrame(75));
        EXPECT_TRUE(view.failed);
        EXPECT_DOUBLE_EQ(view.progress, 75.0);
        // The button both reaches the client and ends the dialog: no closeDialog follows, yet the
        // opening returns.
        controller.abortRenderPressed();
    }, rt::kModalPanelMode);
    EXPECT_FALSE(open(progressFrame(100)));
    EXPECT_EQ(client.aborts, 1);
    EXPECT_TRUE(view.closeWhenDone);
}

// A close that came after the last dialog had ended is forgotten, so the
// next opening runs; a close for the running dialog is not.
TEST_F(RamProgressDialogTest, ALateCloseIsForgottenButNotOneForTheRunningDialog)
{
    controller.closeDialog();
    controller.discardPendingClose();
    bool ran = false;
    // Once the dialog's loop runs (after what the opening posts).
    loop.post([&] {
        // The inner task is queued while the loop is already running, which puts it behind
        // anything the opening itself posted.
        loop.post([&] {
            ran = true;
            EXPECT_TRUE(controller.isOpen());
            controller.closeDialog();
            // Must not cancel the close just made, or the opening below would not return.
            controller.discardPendingClose();
        }, rt::kModalPanelMode);
    }, rt::kModalPanelMode);
    EXPECT_FALSE(open(progressFrame(10)));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(controller.isOpen());
}

// The view is handed over between dialogs; without one the updates show
// nothing and the previous view keeps what it showed.
TEST_F(RamProgressDialogTest, TheViewCanChangeAndWithoutOneNothingShows)
{
    controller.closeDialog();
    // The early close makes this return at once, but the view has been filled in by then.
    open(progressFrame(10));
    EXPECT_EQ(view.frame, "Frame 1 of 11");
    controller.setView(nullptr);
    EXPECT_EQ(controller.getView(), nullptr);
    controller.updateVideoInfo(progressFrame(5), 0, 1.0);
    controller.updatePreview(std::make_shared<KWBitmap>(16, 9, KWPixelFormat::kRGBA8, KWColorSpaceHandle()));
    controller.updateRenderDone();
    EXPECT_EQ(view.frame, "Frame 1 of 11");
    EXPECT_EQ(view.picture, nullptr);
    RecordedProgressView next;
    controller.setView(&next);
    controller.closeDialog();
    open(progressFrame(4));
    EXPECT_EQ(next.frame, "Frame 1 of 5");
    EXPECT_EQ(next.windowTitle, "RAM Preview");
}
