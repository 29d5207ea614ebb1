/*
 * Pins down how the footage viewer sizes its window, keeps one window per file and picks a player,
 * and how the movie view places a picture inside its bounds. The viewer list, the preset aspect
 * lookup and the progress view maker are static state of QVFootageViewerWindow, so they outlast a
 * single test and have to be put back. Sizing tests feed in sizes directly, while the player tests
 * write media to a temporary folder, open it with showViewer and then call updateMovie. The
 * threading test swaps in a main loop it steps by hand.
 */
#include <Talvex/CompositorObject/QVFootageViewerWindow.h>
#include <Talvex/CompositorObject/QVMovieView.h>

#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

namespace qvfootageviewerwindow_test {

using Size = QVFootageViewerWindow::Size;

class FootageViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One preset: 720 x 480 with pixels 0.9 wide.
        QVFootageViewerWindow::setPresetAspectLookup(
            [](double w, double h) { return w == 720 && h == 480 ? 0.9 : 1.0; });
    }
    void TearDown() override
    {
        // Tests leave the viewers they got from showViewer open. Closing them here takes them off
        // the active list, which later tests expect to start empty when they count it.
        for (QVFootageViewerWindow* viewer : QVFootageViewerWindow::activeViewers())
            viewer->windowWillClose();
        QVFootageViewerWindow::setPresetAspectLookup({});
    }
};

TEST_F(FootageViewerTest, TheWindowFitsThePictureAtItsDisplayAspect)
{
    // Content is the picture at its display width plus the controller bar: 720 * 0.9 = 648 wide,
    // and 480 + 16 = 496 high. The enlarged case grows both sides by 2.0625, so 64 x 32 keeps its
    // 2:1 shape at 132 x 66. One zero side is enough to count as no natural size; the width is
    // then 400, and the height is 150 without a bar but the bar's 16 alone with one.
    struct Case {
        const char* what;
        Size media;
        double controller;
        Size content;
    };
    const Case cases[] = {
        {"a 720 x 480 preset at 0.9", {720, 480}, 0, {648, 480}},
        {"the controller bar adds to the height", {720, 480}, 16, {648, 496}},
        {"64 x 32 enlarged", {64, 32}, 0, {132, 66}},
        {"sizes are truncated", {640.7, 360.9}, 0, {640, 360}},
        {"no natural size", {0, 0}, 0, {400, 150}},
        {"no natural size, with a controller", {0, 480}, 16, {400, 16}},
    };
    for (const Case& c : cases) {
        // A fresh viewer for each case, so that no controller height or media size carries over
        // from the one before.
        QVFootageViewerWindow viewer;
        viewer.setControllerHeight(c.controller);
        EXPECT_EQ(viewer.updateWindowSizeForMediaSize(c.media), c.content) << c.what;
    }
}

TEST_F(FootageViewerTest, ResizingKeepsTheDisplayAspect)
{
    // The bar is taken off before the aspect is applied and added back after. At 256 high, 240 is
    // left for the picture, and 240 * 648 / 480 = 324 wide; at 324 wide the same sum gives 240 +
    // 16 = 256 high.
    QVFootageViewerWindow viewer;
    viewer.setControllerHeight(16);
    viewer.updateWindowSizeForMediaSize({720, 480});
    // Wider than the picture: the height decides.
    const Size wide = viewer.windowWillResize({2000, 16 + 240});
    EXPECT_DOUBLE_EQ(wide.width, 324);
    EXPECT_DOUBLE_EQ(wide.height, 256);
    // Taller: the width decides.
    const Size tall = viewer.windowWillResize({324, 2000});
    EXPECT_DOUBLE_EQ(tall.width, 324);
    EXPECT_DOUBLE_EQ(tall.height, 256);
    EXPECT_DOUBLE_EQ((wide.height - 16) / wide.width, 480.0 / 648.0);

    // A viewer that was never given a media size has no aspect to keep: the proposed width stands
    // and the height is held at 150.
    QVFootageViewerWindow empty;
    EXPECT_EQ(empty.windowWillResize({500, 300}), (Size{500, 150}));
}

TEST_F(FootageViewerTest, OneViewerPerFile)
{
    const KWURL a(KWString("/m/a.mov")), b(KWString("/m/b.mov"));
    QVFootageViewerWindow& first = *QVFootageViewerWindow::showViewer(a);
    QVFootageViewerWindow& again = *QVFootageViewerWindow::showViewer(a);
    QVFootageViewerWindow& other = *QVFootageViewerWindow::showViewer(b);
    EXPECT_EQ(&first, &again);
    // Only the second request for the same URL counts as bringing to front; making the window does
    // not.
    EXPECT_EQ(first.timesBroughtToFront(), 1);
    EXPECT_NE(&first, &other);
    EXPECT_EQ(QVFootageViewerWindow::activeViewers().size(), 2u);
    first.windowWillClose();
    EXPECT_EQ(QVFootageViewerWindow::activeViewers(), std::vector<QVFootageViewerWindow*>{&other});
}

TEST_F(FootageViewerTest, TheMovieViewLetterboxesAndPillarboxes)
{
    // Expected bounds are centred and truncated. Letterboxed: 400 * 480 / 720 = 266.67 gives 266,
    // and (400 - 266) / 2 = 67 above. Pillarboxed: 200 * 720 / 480 = 300 wide, starting at the
    // view's own x, 10 + (600 - 300) / 2 = 160. With the 0.9 aspect the width is 400 * 648 / 480 =
    // 540, where uncorrected it would be 600.
    struct Case {
        const char* what;
        KWRect<double> view;
        double w, h;
        bool correct;
        KWRect<double> bounds;
    };
    const Case cases[] = {
        {"taller view: letterboxed", {0, 0, 400, 400}, 720, 480, false, {0, 67, 400, 266}},
        {"wider view: pillarboxed", {10, 0, 600, 200}, 720, 480, false, {160, 0, 300, 200}},
        {"display aspect", {0, 0, 1000, 400}, 720, 480, true, {230, 0, 540, 400}},
        {"no natural size fills", {0, 0, 50, 40}, 0, 0, false, {0, 0, 50, 40}},
    };
    for (const Case& c : cases) {
        QVMovieView view;
        view.setBounds(c.view);
        view.setNaturalSize(c.w, c.h);
        view.setCorrectForPixelAspect(c.correct);
        const KWRect<double> r = view.movieBounds();
        EXPECT_EQ(r.x, c.bounds.x) << c.what;
        EXPECT_EQ(r.y, c.bounds.y) << c.what;
        EXPECT_EQ(r.width, c.bounds.width) << c.what;
        EXPECT_EQ(r.height, c.bounds.height) << c.what;
    }
}

TEST_F(FootageViewerTest, ThePlayerIsChosenByWhatTheMediaLibraryReads)
{
    const std::string folder = ::testing::TempDir() + "footage-viewer-" + std::to_string(::getpid());
    // Clears leftovers first, because copy_file fails when its target already exists.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/clip.vemt");
    std::filesystem::copy_file(PLEXA_TEST_DATA_DIR "/nimbrel/blur.png", folder + "/still.png");
    std::filesystem::copy_file(PLEXA_TEST_DATA_DIR "/Talvex/UI/media-kinds/movie-with-sound.mov",
                               folder + "/clip.vemt/render.mov");
    for (int n = 1; n <= 3; ++n)
        std::filesystem::copy_file(PLEXA_TEST_DATA_DIR "/nimbrel/blur.png", folder + "/s_0" + std::to_string(n) + ".png");
    std::ofstream(folder + "/junk.bin") << "no media";
    using Player = QVFootageViewerWindow::Player;
    struct Case {
        const char* what;
        std::string path;
        Player player;
        bool item, movie;
        // The bar's height is reported only where the movie view is used; the AV player and the
        // image view report 0 although 16 was set.
        double controller; // with a bar of 16
    };
    const Case cases[] = {
        {"a movie plays in the AV player", PLEXA_TEST_DATA_DIR "/Talvex/UI/media-kinds/movie-with-sound.mov",
         Player::avPlayer, true, false, 0},
        {"a still shows in the image view", folder + "/still.png", Player::image, false, false, 0},
        {"a package plays its inner movie", folder + "/clip.vemt", Player::movie, false, true, 16},
        {"an image sequence plays as a movie", folder + "/s_[01-03].png", Player::movie, false, true, 16},
        {"nothing opens: the movie view stays empty", folder + "/junk.bin", Player::movie, false, false, 16},
    };
    for (const Case& c : cases) {
        QVFootageViewerWindow& viewer = *QVFootageViewerWindow::showViewer(KWURL(KWString(c.path)));
        viewer.setControllerHeight(16);
        viewer.updateMovie();
        EXPECT_EQ(viewer.player(), c.player) << c.what;
        EXPECT_EQ(viewer.playerItem() != nullptr, c.item) << c.what;
        EXPECT_EQ(viewer.hasMovie(), c.movie) << c.what;
        EXPECT_EQ(viewer.controllerHeight(), c.controller) << c.what;
        EXPECT_EQ(viewer.title(), KWURL(KWString(c.path)).getFilename().toUTF8()) << c.what;
        if (c.player == Player::image) {
            EXPECT_GT(viewer.movieWidth(), 0u) << c.what;
        }
        if (c.item) {
            EXPECT_EQ(viewer.playerItem()->url.getPath().toUTF8(), c.path) << c.what;
            EXPECT_GT(viewer.playerItem()->presentationSize.width, 0) << c.what;
            EXPECT_EQ(viewer.movieWidth(), static_cast<std::uint32_t>(viewer.playerItem()->presentationSize.width));
        }
    }
    EXPECT_TRUE(QVFootageViewerWindow::isPlayable(KWURL(KWString(PLEXA_TEST_DATA_DIR "/Talvex/UI/media-kinds/movie-with-sound.mov"))));
    EXPECT_FALSE(QVFootageViewerWindow::isPlayable(KWURL(KWString(folder + "/still.png"))));
    // A picture size of 0 from the AV item leaves the window as it is.
    QVFootageViewerWindow& viewer = *QVFootageViewerWindow::showViewer(KWURL(KWString(folder + "/other.mov")));
    // The item is set by hand, without updateMovie, so the picture size comes only from the two
    // calls below.
    viewer.setPlayerItem(QVFootageViewerWindow::playerItemWithAsset(viewer.getURL()));
    viewer.presentationSizeDidChange({0, 480});
    EXPECT_EQ(viewer.movieWidth(), 0u);
    viewer.presentationSizeDidChange({64, 32});
    EXPECT_EQ(viewer.contentSize(), (Size{132, 66}));
    EXPECT_EQ(QVMovieView::defaultMenu(), nullptr);
    EXPECT_STREQ(QVFootageViewerWindow::windowNibName(), "QVFootageViewer");
    std::filesystem::remove_all(folder);
}

TEST_F(FootageViewerTest, AViewerAskedForOffTheMainThreadIsMadeOnIt)
{
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    const KWURL url(KWString("/media/asked-from-a-worker.mov"));
    // The optional tells a worker that never answered from one that answered null.
    std::optional<QVFootageViewerWindow*> answered;
    std::thread worker([&] { answered = QVFootageViewerWindow::showViewer(url); });
    // The loop has not run yet, so the join returning also shows that showViewer does not wait for
    // the main thread.
    worker.join();
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(*answered, nullptr) << "handed to the main thread";
    EXPECT_TRUE(QVFootageViewerWindow::activeViewers().empty()) << "nothing made on the worker";
    // Runs the request the worker left behind, which makes the viewer on this thread.
    loop.runUntilIdle();
    ASSERT_EQ(QVFootageViewerWindow::activeViewers().size(), 1u);
    EXPECT_EQ(QVFootageViewerWindow::activeViewers()[0]->getURL(), url);
    // The loop is a local, so it is uninstalled before it goes out of scope.
    rt::MainLoop::install(nullptr);
}

TEST_F(FootageViewerTest, ASequenceWhoseFirstFrameDoesNotOpenPlaysTheFramesThatDo)
{
    const std::string folder = ::testing::TempDir() + "footage-viewer-sequence-" + std::to_string(::getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/r_01.png") << "not a picture";
    for (int n = 2; n <= 3; ++n)
        std::filesystem::copy_file(PLEXA_TEST_DATA_DIR "/nimbrel/blur.png", folder + "/r_0" + std::to_string(n) + ".png");
    // Counts constructions through a reference, since the viewer owns the view and may have
    // destroyed it by the time the test looks. stepModal answers continue, so the build is not
    // stopped part way.
    struct CountingView : QVImageSequenceProgressController::View {
        explicit CountingView(int& made) { ++made; }
        void beginModal() override {}
        int stepModal() override { return QVImageSequenceProgressController::kModalContinue; }
        void endModal() override {}
        void stopModal(int) override {}
        void setFrameText(const KWString&) override {}
        void setElapsed(double) override {}
        void setRemaining(double) override {}
        void setRemainingHidden(bool) override {}
        void advanceProgress() override {}
    };
    int made = 0;
    QVFootageViewerWindow::setProgressViewMaker([&made] { return std::make_unique<CountingView>(made); });
    QVFootageViewerWindow& viewer = *QVFootageViewerWindow::showViewer(KWURL(KWString(folder + "/r_[01-03].png")));
    viewer.updateMovie();
    EXPECT_EQ(viewer.player(), QVFootageViewerWindow::Player::movie);
    EXPECT_TRUE(viewer.hasMovie());
    EXPECT_EQ(viewer.referenceMovie(),
              (std::vector<std::string>{folder + "/r_02.png", folder + "/r_03.png"}));
    EXPECT_GT(viewer.movieWidth(), 0u) << "sized to the first frame that opens";
    EXPECT_EQ(made, 1) << "one progress window for the build";
    // The maker captures the local count by reference and must not outlive it.
    QVFootageViewerWindow::setProgressViewMaker({});
    // A sequence that opens as a whole needs no reference movie.
    std::filesystem::copy_file(PLEXA_TEST_DATA_DIR "/nimbrel/blur.png", folder + "/r_01.png",
                               std::filesystem::copy_options::overwrite_existing);
    // The same viewer is updated again, so this also shows that the earlier list of frames is
    // dropped and not kept.
    viewer.updateMovie();
    EXPECT_TRUE(viewer.hasMovie());
    EXPECT_TRUE(viewer.referenceMovie().empty());
    std::filesystem::remove_all(folder);
}

} // namespace qvfootageviewerwindow_test
