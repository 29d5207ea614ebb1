// The footage viewer as real windows beside samples/hello's project window:
// a small still opens in a window of its own, enlarged to 132 x 66 and
// titled with its name; asking again brings that window to the front; a
// second file gets a second window; closing a window lets its viewer go.
// A sequence plays in the movie view under its controller bar, a click on
// the bar pausing it; a movie waits in the AV player until clicked. A
// sequence whose first frame is broken plays its reference movie, looping;
// a sound file is heard once its player is clicked. Building a preview
// past a second shows its progress window, whose stop button ends it.
// Screenshots with PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"

#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVFootageViewerWindow.h>
#include <Talvex/CompositorObject/QVImageSequenceProgressController.h>
#include <Talvex/UI/QVFootageViewerPanels.h>
#include <Talvex/UI/QVImageSequenceProgressPanel.h>
#include <Talvex/UI/QVPreviewPlayer.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGProgressIndicator.h>
#include <widgetry/WGTextField.h>

#include <sonavel/QXDevice.h>
#include <sonavel/QXMixer.h>

#include <QMenuBar>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace footageviewerwindow_test {

class FootageViewerWindowTest : public uitest::HelloWindowFixture {
protected:
    void afterShown() override
    {
        folder = std::filesystem::temp_directory_path().string() + "/footage-viewer-window-" + std::to_string(::getpid());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Square pixels whatever preset a size would match.
        QVFootageViewerWindow::setPresetAspectLookup([](double, double) { return 1.0; });
        QVFootageViewerWindowPanels::install();
    }
    void beforeClosing() override
    {
        QVFootageViewerWindowPanels::install(false);
        QVFootageViewerWindow::setPresetAspectLookup({});
        std::filesystem::remove_all(folder);
    }
    /// A still of w x h pixels: its left half red, its right half blue.
    std::string still(const char* name, int w, int h)
    {
        KWBitmap bitmap(w, h, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = bitmap.getRowAddress(y) + 4 * x;
                const bool left = x < w / 2;
                p[0] = left ? 255 : 0;
                p[1] = 0;
                p[2] = left ? 0 : 255;
                p[3] = 255;
            }
        const std::string path = folder + "/" + name;
        KWImageIO::writePNG(bitmap, KWURL(KWString(path)));
        return path;
    }
    void shot(ui::Window& w, const char* name)
    {
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(w), std::string(dir) + "/" + name);
    }
    std::string folder;
};

TEST_F(FootageViewerWindowTest, AFileOpensInAWindowOfItsOwnSizedToItsPicture)
{
    const std::string small = still("small.png", 64, 32);
    QVFootageViewerWindow& viewer = *QVFootageViewerWindow::showViewer(KWURL(KWString(small)));
    loop.runUntilIdle();
    ui::Window* window = QVFootageViewerWindowPanels::windowOf(viewer);
    ASSERT_NE(window, nullptr) << "the viewer shows a window";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), "small.png");
    // Never smaller than 132 x 64: 64 x 32 is doubled and a little more.
    EXPECT_EQ(window->contentSize().width, 132);
    EXPECT_EQ(window->contentSize().height, 66);
    ASSERT_NE(QVFootageViewerWindowPanels::pictureOf(viewer), nullptr) << "the file's picture";

    // The window shows the picture over its whole content: red on the
    // left, blue on the right.
    const ui::Image grab = ui::qt::grabWindow(*window);
    ASSERT_FALSE(grab.isNull());
    const double scale = grab.pixelWidth() / window->contentSize().width;
    auto at = [&](double x, double y) {
        return grab.row(static_cast<int>(y * scale)) + 4 * static_cast<int>(x * scale);
    };
    EXPECT_GT(at(30, 33)[0], 200);
    EXPECT_LT(at(30, 33)[2], 50);
    EXPECT_LT(at(100, 33)[0], 50);
    EXPECT_GT(at(100, 33)[2], 200);
    shot(*window, "footage-viewer-small.png");

    // Asked again: the same window, brought to the front.
    QVFootageViewerWindow& again = *QVFootageViewerWindow::showViewer(KWURL(KWString(small)));
    loop.runUntilIdle();
    EXPECT_EQ(&again, &viewer);
    EXPECT_EQ(QVFootageViewerWindowPanels::windowOf(again), window);
    EXPECT_EQ(viewer.timesBroughtToFront(), 1);
    EXPECT_TRUE(window->isKeyWindow());

    // Another file: a window of its own, at its picture's size.
    const std::string wide = still("wide.png", 200, 100);
    QVFootageViewerWindow& second = *QVFootageViewerWindow::showViewer(KWURL(KWString(wide)));
    loop.runUntilIdle();
    ui::Window* other = QVFootageViewerWindowPanels::windowOf(second);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, window);
    EXPECT_EQ(other->contentSize().width, 200);
    EXPECT_EQ(other->contentSize().height, 100);
    EXPECT_EQ(QVFootageViewerWindow::activeViewers().size(), 2u);

    // Closing the first window lets its viewer go.
    EXPECT_TRUE(window->performClose());
    loop.runUntilIdle();
    ASSERT_EQ(QVFootageViewerWindow::activeViewers().size(), 1u);
    EXPECT_EQ(QVFootageViewerWindow::activeViewers().front(), &second);
    EXPECT_EQ(QVFootageViewerWindowPanels::windowOf(second), other);
}

TEST_F(FootageViewerWindowTest, ASequencePlaysUnderItsBarAndAMovieWaitsForAClick)
{
    const std::string media =
        std::filesystem::path(PLEXA_UI_TEST_DATA_DIR "/../../../samples/media").lexically_normal().string();
    auto click = [&](ui::Window& w, double x, double y) {
        QWidget* target = ui::qt::widgetOf(w);
        QMenuBar* bar = ui::qt::menuBarOf(w);
        const int top = bar && bar->isVisible() ? bar->height() : 0;
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(x), static_cast<int>(y) + top));
        ui::qt::processEvents();
        loop.runUntilIdle();
    };

    // The counting sequence: the movie view, playing as the window opens.
    QVFootageViewerWindow& sequence = *QVFootageViewerWindow::showViewer(KWURL(KWString(media + "/count_[0001-0008].png")));
    loop.runUntilIdle();
    ui::Window* window = QVFootageViewerWindowPanels::windowOf(sequence);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    EXPECT_EQ(sequence.player(), QVFootageViewerWindow::Player::movie);
    QVPreviewPlayer* player = QVFootageViewerWindowPanels::playerOf(sequence);
    ASSERT_NE(player, nullptr) << "a player, not a still picture";
    ui::View* bar = QVFootageViewerWindowPanels::controllerBarOf(sequence);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(sequence.controllerHeight(), QVFootageViewerWindowPanels::kControllerBarHeight);
    EXPECT_EQ(bar->frame().height(), QVFootageViewerWindowPanels::kControllerBarHeight);
    EXPECT_EQ(window->contentSize().height, std::round(sequence.contentSize().height)) << "the window holds the bar";
    EXPECT_EQ(bar->frame().maxY(), window->contentSize().height) << "along the bottom";
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->loops()) << "the movie view's movies loop";
    loop.advance(0.1);
    loop.runUntilIdle();
    ui::qt::processEvents();
    const double played = CMTimeGetSeconds(player->currentTime());
    EXPECT_GT(played, 0.05) << "frames go by on the loop's clock";
    shot(*window, "footage-viewer-sequence-playing.png");
    {
        // The bar along the bottom: its track dark, the part played light
        // at its left end; the picture above it.
        ui::qt::waitUntilDrawn(*window);
        const ui::Image grab = ui::qt::grabWindow(*window);
        ASSERT_FALSE(grab.isNull());
        const double scale = grab.pixelWidth() / window->contentSize().width;
        auto at = [&](double x, double y) {
            return grab.row(static_cast<int>(y * scale)) + 4 * static_cast<int>(x * scale);
        };
        const double barY = window->contentSize().height - 8;
        EXPECT_NEAR(at(1, barY)[0], 171, 3) << "played";
        EXPECT_NEAR(at(window->contentSize().width - 2, barY)[0], 41, 3) << "still to play";
        EXPECT_NEAR(at(window->contentSize().width - 2, window->contentSize().height - 1)[0], 41, 3);
    }
    // A click on the bar pauses; another plays on.
    click(*window, window->contentSize().width / 2, window->contentSize().height - 8);
    EXPECT_FALSE(player->isPlaying());
    click(*window, window->contentSize().width / 2, window->contentSize().height - 8);
    EXPECT_TRUE(player->isPlaying());

    // A movie: the AV player by itself, waiting until clicked.
    QVFootageViewerWindow& movie = *QVFootageViewerWindow::showViewer(KWURL(KWString(media + "/count24.mov")));
    loop.runUntilIdle();
    ui::Window* movieWindow = QVFootageViewerWindowPanels::windowOf(movie);
    ASSERT_NE(movieWindow, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*movieWindow));
    EXPECT_EQ(movie.player(), QVFootageViewerWindow::Player::avPlayer);
    QVPreviewPlayer* moviePlayer = QVFootageViewerWindowPanels::playerOf(movie);
    ASSERT_NE(moviePlayer, nullptr);
    EXPECT_EQ(QVFootageViewerWindowPanels::controllerBarOf(movie), nullptr);
    EXPECT_FALSE(moviePlayer->isPlaying());
    EXPECT_GT(moviePlayer->framesDecoded(), 0u) << "its first frame shows";
    shot(*movieWindow, "footage-viewer-movie.png");
    click(*movieWindow, movieWindow->contentSize().width / 2, movieWindow->contentSize().height / 2);
    EXPECT_TRUE(moviePlayer->isPlaying());

    // Closing stops the player with its window.
    EXPECT_TRUE(window->performClose());
    loop.runUntilIdle();
    EXPECT_EQ(QVFootageViewerWindow::activeViewers().size(), 1u);
}

TEST_F(FootageViewerWindowTest, ASequenceWhoseFirstFrameDoesNotOpenPlaysItsReferenceMovieInALoop)
{
    // Frame 1 is broken; frames 2 and 3 (left half red, right half blue) open.
    { std::ofstream(folder + "/r_01.png") << "not a picture"; }
    still("r_02.png", 40, 20);
    still("r_03.png", 40, 20);
    QVFootageViewerWindow& viewer = *QVFootageViewerWindow::showViewer(KWURL(KWString(folder + "/r_[01-03].png")));
    loop.runUntilIdle();
    ASSERT_EQ(viewer.referenceMovie(), (std::vector<std::string>{folder + "/r_02.png", folder + "/r_03.png"}));
    ui::Window* window = QVFootageViewerWindowPanels::windowOf(viewer);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    QVPreviewPlayer* player = QVFootageViewerWindowPanels::playerOf(viewer);
    ASSERT_NE(player, nullptr) << "the reference movie plays, not a still of the URL that did not open";
    ASSERT_TRUE(player->clip());
    EXPECT_EQ(player->clip()->getFrameCount(), 2u) << "the frames that open";
    EXPECT_NE(QVFootageViewerWindowPanels::controllerBarOf(viewer), nullptr);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->loops());
    EXPECT_GT(player->framesDecoded(), 0u);
    // Two frames last 2/30 s: well past their end the movie plays on from the start.
    loop.advance(0.25);
    loop.runUntilIdle();
    ui::qt::processEvents();
    EXPECT_TRUE(player->isPlaying()) << "looping, not stopped on the last frame";
    EXPECT_LT(CMTimeGetSeconds(player->currentTime()), 2.0 / 30.0 + 1e-6);
    ui::qt::waitUntilDrawn(*window);
    shot(*window, "footage-viewer-reference-movie.png");
    const ui::Image grab = ui::qt::grabWindow(*window);
    ASSERT_FALSE(grab.isNull());
    const double scale = grab.pixelWidth() / window->contentSize().width;
    auto at = [&](double x, double y) {
        return grab.row(static_cast<int>(y * scale)) + 4 * static_cast<int>(x * scale);
    };
    // The picture above the bar: red at the left, blue at the right, not black.
    const double y = (window->contentSize().height - QVFootageViewerWindowPanels::kControllerBarHeight) / 2;
    EXPECT_GT(at(window->contentSize().width * 0.25, y)[0], 200) << "red";
    EXPECT_LT(at(window->contentSize().width * 0.25, y)[2], 60);
    EXPECT_GT(at(window->contentSize().width * 0.75, y)[2], 200) << "blue";
    EXPECT_LT(at(window->contentSize().width * 0.75, y)[0], 60);
    EXPECT_TRUE(window->performClose());
    loop.runUntilIdle();
}

void footageViewerPeak(void* ref, double, std::uint32_t channels, std::uint32_t frames, const float* const* buffers,
                       std::uint32_t)
{
    auto* peak = static_cast<float*>(ref);
    for (std::uint32_t c = 0; c < channels; ++c)
        for (std::uint32_t f = 0; f < frames; ++f)
            *peak = std::max(*peak, std::fabs(buffers[c][f]));
}

TEST_F(FootageViewerWindowTest, ASoundFileWaitsInTheAVPlayerAndIsHeardOnceClicked)
{
    const std::string media =
        std::filesystem::path(PLEXA_UI_TEST_DATA_DIR "/../../../samples/media").lexically_normal().string();
    const QVAudioMixer::Device before = QVAudioMixer::getDefaultDevice();
    QVAudioMixer::setDefaultDevice(QVAudioMixer::Device::NullManual);
    QVFootageViewerWindow& tone = *QVFootageViewerWindow::showViewer(KWURL(KWString(media + "/tone.wav")));
    loop.runUntilIdle();
    ui::Window* window = QVFootageViewerWindowPanels::windowOf(tone);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    EXPECT_EQ(tone.player(), QVFootageViewerWindow::Player::avPlayer);
    QVPreviewPlayer* player = QVFootageViewerWindowPanels::playerOf(tone);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->hasSound()) << "the file's sound goes to the output";
    QXModuleRef level = nullptr;
    ASSERT_EQ(QXMixerGetOverallLevelModule(player->soundMixer(), &level), kQXNoErr);
    QXCallbackRef observer = nullptr;
    ASSERT_EQ(QXCallbackMakeObserver(&footageViewerPeak, &observer), kQXNoErr);
    float peak = 0;
    ASSERT_EQ(QXModuleAddAudioObserver(level, observer, &peak), kQXNoErr);

    // Paused as it opens: silence.
    EXPECT_FALSE(player->isPlaying());
    QXDeviceAdvance(player->soundDevice(), 2048);
    EXPECT_EQ(peak, 0.0f);
    // A click on the player plays: the tone (half scale) is heard.
    QWidget* target = ui::qt::widgetOf(*window);
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    const int top = bar && bar->isVisible() ? bar->height() : 0;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(window->contentSize().width / 2),
                             static_cast<int>(window->contentSize().height / 2) + top));
    ui::qt::processEvents();
    loop.runUntilIdle();
    EXPECT_TRUE(player->isPlaying());
    peak = 0;
    QXDeviceAdvance(player->soundDevice(), 2048);
    EXPECT_NEAR(peak, 0.5f, 0.1f);
    shot(*window, "footage-viewer-sound.png");

    QXModuleRemoveAudioObserver(level, observer, &peak);
    QXCallbackFree(observer);
    EXPECT_TRUE(window->performClose());
    loop.runUntilIdle();
    QVAudioMixer::setDefaultDevice(before);
}

TEST_F(FootageViewerWindowTest, BuildingPastASecondShowsTheProgressWindowAndItsStopButtonEndsIt)
{
    QVImageSequenceProgressPanel panel;
    QVImageSequenceProgressController progress(panel, 10);
    EXPECT_TRUE(progress.updateProgressForCompletedFrame(0, 0.6));
    EXPECT_EQ(panel.window(), nullptr) << "no window within the first second";
    EXPECT_TRUE(progress.updateProgressForCompletedFrame(1, 0.6));
    ui::Window* window = panel.window();
    ASSERT_NE(window, nullptr) << "past a second the window shows";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(panel.frameField()->stringValue().find('2'), std::string::npos) << panel.frameField()->stringValue();
    EXPECT_NE(panel.frameField()->stringValue().find("10"), std::string::npos) << panel.frameField()->stringValue();
    EXPECT_FALSE(panel.elapsedField()->stringValue().empty());
    EXPECT_TRUE(panel.remainingField()->isHidden()) << "no estimate before the sixth frame";
    EXPECT_EQ(panel.progress()->maxValue(), 10.0);
    EXPECT_EQ(panel.progress()->doubleValue(), 3.0) << "set to frame 2 as the window loads, then advanced";
    for (std::uint32_t i = 2; i < 6; ++i)
        EXPECT_TRUE(progress.updateProgressForCompletedFrame(i, 0.5));
    EXPECT_FALSE(panel.remainingField()->isHidden());
    EXPECT_FALSE(panel.remainingField()->stringValue().empty());
    EXPECT_EQ(panel.progress()->doubleValue(), 7.0);
    ui::qt::waitUntilDrawn(*window);
    shot(*window, "footage-viewer-progress.png");

    // The stop button: the next frame's report ends building.
    const ui::Rect stop = panel.stopButton()->frame();
    QWidget* target = ui::qt::widgetOf(*window);
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    const int top = bar && bar->isVisible() ? bar->height() : 0;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(stop.minX() + stop.width() / 2), static_cast<int>(stop.minY() + stop.height() / 2) + top));
    ui::qt::processEvents();
    EXPECT_FALSE(progress.updateProgressForCompletedFrame(6, 0.5));
    progress.finish();
    EXPECT_EQ(panel.window(), nullptr) << "closed at the end";

    // The shipped viewer builds its sequences under this window.
    QVImageSequenceProgressPanel::install();
    { std::ofstream(folder + "/p_01.png") << "not a picture"; }
    still("p_02.png", 40, 20);
    QVFootageViewerWindow& viewer = *QVFootageViewerWindow::showViewer(KWURL(KWString(folder + "/p_[01-02].png")));
    loop.runUntilIdle();
    EXPECT_EQ(viewer.referenceMovie().size(), 1u);
    if (ui::Window* w = QVFootageViewerWindowPanels::windowOf(viewer))
        w->performClose();
    loop.runUntilIdle();
}

} // namespace footageviewerwindow_test
