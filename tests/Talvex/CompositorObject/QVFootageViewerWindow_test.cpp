#include <Talvex/CompositorObject/QVFootageViewerWindow.h>
#include <Talvex/CompositorObject/QVMovieView.h>

#include <gtest/gtest.h>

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
        for (QVFootageViewerWindow* viewer : QVFootageViewerWindow::activeViewers())
            viewer->windowWillClose();
        QVFootageViewerWindow::setPresetAspectLookup({});
    }
};

TEST_F(FootageViewerTest, TheWindowFitsThePictureAtItsDisplayAspect)
{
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
        QVFootageViewerWindow viewer;
        viewer.setControllerHeight(c.controller);
        EXPECT_EQ(viewer.updateWindowSizeForMediaSize(c.media), c.content) << c.what;
    }
}

TEST_F(FootageViewerTest, ResizingKeepsTheDisplayAspect)
{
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

    QVFootageViewerWindow empty;
    EXPECT_EQ(empty.windowWillResize({500, 300}), (Size{500, 150}));
}

TEST_F(FootageViewerTest, OneViewerPerFile)
{
    const KWURL a(KWString("/m/a.mov")), b(KWString("/m/b.mov"));
    QVFootageViewerWindow& first = QVFootageViewerWindow::showViewer(a);
    QVFootageViewerWindow& again = QVFootageViewerWindow::showViewer(a);
    QVFootageViewerWindow& other = QVFootageViewerWindow::showViewer(b);
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(first.timesBroughtToFront(), 1);
    EXPECT_NE(&first, &other);
    EXPECT_EQ(QVFootageViewerWindow::activeViewers().size(), 2u);
    first.windowWillClose();
    EXPECT_EQ(QVFootageViewerWindow::activeViewers(), std::vector<QVFootageViewerWindow*>{&other});
}

TEST_F(FootageViewerTest, TheMovieViewLetterboxesAndPillarboxes)
{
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

} // namespace qvfootageviewerwindow_test
