// samples/hello in an 800 x 600 canvas viewer of an offscreen window, drawn
// by GL on the real render queue: frames 0 and 150 at zoom 1 and fitted to
// the window, against goldens and, independently, against `plexa render`
// of the same frames; and the split canvas's quad over a 3-D scene.

#include "support/GoldenImage.h"
#include "support/InstalledApp.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVCanvasView.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <handlewick/HKPoof.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVFactories.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <rasterine/Context.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvglviewerhello_test {

const std::string kData = std::string(PLEXA_TEST_DATA_DIR "/Talvex/Viewer/");
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 360;
constexpr int kBackground = 31; // the canvas background, sRGB grey

std::shared_ptr<KWBitmap> bitmapOf(const ui::Image& image)
{
    auto bitmap =
        std::make_shared<KWBitmap>(image.pixelWidth(), image.pixelHeight(), KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::copy_n(image.row(y), 4 * image.pixelWidth(), bitmap->getRowAddress(y));
    return bitmap;
}

const std::uint8_t* at(const KWBitmap& b, int x, int y) { return b.getRowAddress(y) + 4 * x; }

bool isBackground(const KWBitmap& b, int x, int y)
{
    const std::uint8_t* p = at(b, x, y);
    return std::abs(p[0] - kBackground) <= 1 && std::abs(p[1] - kBackground) <= 1 && std::abs(p[2] - kBackground) <= 1;
}

class HelloViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!Rasterine::contextsAvailable(&why))
            FAIL() << "no OpenGL context can be made: " << why;
        rt::MainLoop::install(&loop);
        plexatest::installApp(app, previousApp);
        // The canvas of the window application, whose 3D views draw the grid.
        app.noUI = false;
        open("hello/hello.plxn");
    }
    /// Opens a sample project (a path under samples/).
    void open(const std::string& sample)
    {
        std::string why;
        document = std::make_unique<QVObjCDocument>();
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/").append(sample),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        scene = document->getDocument()->getScene();
    }
    void TearDown() override
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        if (controller)
            controller->close();
        controller.reset();
        projectWindow.reset();
        document.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::MainLoop::install(nullptr);
    }

    CMTime frames(int n) const { return CMTimeMultiply(scene->getFrameDuration(), n); }

    /// Runs the render queue and the main loop until every viewer has shown
    /// a frame and a whole round shows nothing more (renders asked for by
    /// what the first frames set off are shown too): a bounded number of
    /// rounds, each finishing what was queued.
    ///
    /// The pictures are of the frame alone: a viewer makes an overlay (rulers,
    /// the camera's label, the axes) for each overlay component in the
    /// process's interface registry, which whichever suite ran earlier in
    /// this program may have filled; they are removed first, as a viewer of
    /// an empty registry has none.
    bool waitForFrames(const std::vector<QVGLViewer*>& viewers, int rounds = 100)
    {
        for (QVGLViewer* viewer : viewers)
            viewer->removeAllOverlaysAndControls();
        std::vector<std::uint64_t> before(viewers.size(), 0);
        for (int i = 0; i < rounds; ++i) {
            bool settled = true;
            for (std::size_t k = 0; k < viewers.size(); ++k) {
                const std::uint64_t shown = viewers[k]->displayedFrameCount();
                settled = settled && shown > 0 && shown == before[k] && viewers[k]->displayQueueEmpty();
                before[k] = shown;
            }
            if (settled && i > 0)
                return true;
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            ui::offscreen::advance(application, 1);
        }
        return false;
    }

    /// The 800 x 600 viewer's picture of `frame`, fitted or at zoom 1
    /// (centred); `frameRect` receives where the transform puts the frame
    /// (pixels from the top left, right and bottom exclusive).
    std::shared_ptr<KWBitmap> show(int frame, bool fitted, KWRect<double>& frameRect)
    {
        ui::Window window(application, ui::Rect(0, 0, 800, 600));
        auto viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
        QVDocument* core = document->getDocument();
        viewer->setDocument(core);
        QVViewerState* state = core->getViewerState(0);
        viewer->setViewerState(state);
        scene->setCurrentTime(frames(frame));
        viewer->selectCamera(0, false);
        std::vector<CMTime> shown;
        viewer->setFrameDisplayedHook([&](const CMTime& t) { shown.push_back(t); });
        window.contentView()->addSubview(viewer);
        // Before the fit, which leaves room for the rulers when they are shown.
        viewer->removeAllOverlaysAndControls();
        if (fitted)
            viewer->fitInWindow();
        else
            viewer->zoomToOneHundred();
        window.makeKeyAndOrderFront();
        EXPECT_TRUE(waitForFrames({viewer.get()})) << "frame " << frame << " never reached the canvas";
        EXPECT_FALSE(shown.empty());
        if (!shown.empty()) {
            EXPECT_EQ(CMTimeCompare(shown.back(), frames(frame)), 0);
        }
        // Film (-W/2, -H/2) and (W/2, H/2) in the view (y up from the bottom).
        const KWVector2<float> low = viewer->filmToViewCoords(KWVector2<float>(-kFrameWidth / 2.0f, -kFrameHeight / 2.0f));
        const KWVector2<float> high = viewer->filmToViewCoords(KWVector2<float>(kFrameWidth / 2.0f, kFrameHeight / 2.0f));
        frameRect = KWRect<double>(low.x, 600 - high.y, high.x - low.x, high.y - low.y);
        std::shared_ptr<KWBitmap> picture = bitmapOf(ui::offscreen::renderToImage(window));
        viewer->setFrameDisplayedHook({});
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        viewer->removeFromSuperview();
        loop.runUntilIdle();
        return picture;
    }

    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    std::unique_ptr<QVObjCDocument> document;
    std::unique_ptr<ui::Window> projectWindow;
    std::unique_ptr<QVProjectWindowController> controller;
    QVScene* scene = nullptr;
};

TEST_F(HelloViewerTest, AtZoomOneTheFrameIsTheRenderedFrameOnTheCanvasBackground)
{
    for (const int frame : {0, 150}) {
        SCOPED_TRACE(frame);
        KWRect<double> r;
        const std::shared_ptr<KWBitmap> got = show(frame, false, r);
        ASSERT_EQ(got->getWidth(), 800);
        plexa::test::expectGoldenImage(got, kData + "hello-viewer-" + std::to_string(frame) + ".png");
        // Centred at zoom 1: the frame at (80, 120), whole pixels.
        EXPECT_EQ(r.x, 80.0);
        EXPECT_EQ(r.y, 120.0);
        EXPECT_EQ(r.width, kFrameWidth);
        EXPECT_EQ(r.height, kFrameHeight);
        // Independently of the golden: `plexa render --quality normal`.
        const std::shared_ptr<KWBitmap> want =
            KWImageIO::readPNG(KWURL(KWString(kData + "hello-render-" + std::to_string(frame) + ".png")));
        ASSERT_TRUE(want);
        ASSERT_EQ(want->getWidth(), kFrameWidth);
        int worst = 0;
        for (int y = 0; y < kFrameHeight; ++y)
            for (int x = 0; x < kFrameWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(at(*got, 80 + x, 120 + y)[c] - at(*want, x, y)[c]));
        EXPECT_LE(worst, 2);
        int outside = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                if ((x < 80 || x >= 720 || y < 120 || y >= 480) && !isBackground(*got, x, y))
                    ++outside;
        EXPECT_EQ(outside, 0) << "pixels outside the frame that are not the canvas background";
    }
}

TEST_F(HelloViewerTest, FittedTheFrameFillsTheWidthLessTheMarginAndScalesTheRenderedFrame)
{
    for (const int frame : {0, 150}) {
        SCOPED_TRACE(frame);
        KWRect<double> r;
        const std::shared_ptr<KWBitmap> got = show(frame, true, r);
        plexa::test::expectGoldenImage(got, kData + "hello-viewer-fit-" + std::to_string(frame) + ".png");
        // Wider than the view: the fit is by width, (800 - 10) / 640.
        EXPECT_NEAR(r.width, 790.0, 1.0);
        EXPECT_NEAR(r.height, 360 * 790.0 / 640, 1.0);
        EXPECT_NEAR(r.x, 5.0, 1.0);
        EXPECT_NEAR(r.y + r.height / 2, 300.0, 1.0);
        // The background just outside each edge, the frame just inside.
        const int left = static_cast<int>(std::floor(r.x)), right = static_cast<int>(std::ceil(r.x + r.width));
        const int top = static_cast<int>(std::floor(r.y)), bottom = static_cast<int>(std::ceil(r.y + r.height));
        for (int y = top + 2; y < bottom - 2; y += 9) {
            EXPECT_TRUE(isBackground(*got, left - 1, y)) << y;
            EXPECT_TRUE(isBackground(*got, right, y)) << y;
        }
        for (int x = left + 2; x < right - 2; x += 9) {
            EXPECT_TRUE(isBackground(*got, x, top - 1)) << x;
            EXPECT_TRUE(isBackground(*got, x, bottom)) << x;
        }
        // Inside, the rendered frame scaled: each sample within 6/255 of
        // the rendered frame's pixel it comes from, where the rendered
        // frame is smooth around that pixel (filtering moves a smooth
        // picture little; at the cards' edges it may move it a lot).
        const std::shared_ptr<KWBitmap> want =
            KWImageIO::readPNG(KWURL(KWString(kData + "hello-render-" + std::to_string(frame) + ".png")));
        ASSERT_TRUE(want);
        auto smoothAround = [&](int sx, int sy) {
            for (int y = std::max(0, sy - 2); y <= std::min(kFrameHeight - 1, sy + 2); ++y)
                for (int x = std::max(0, sx - 2); x <= std::min(kFrameWidth - 1, sx + 2); ++x)
                    for (int c = 0; c < 3; ++c)
                        if (std::abs(at(*want, x, y)[c] - at(*want, sx, sy)[c]) > 8)
                            return false;
            return true;
        };
        int worst = 0, compared = 0;
        for (int y = top + 4; y < bottom - 4; y += 7)
            for (int x = left + 4; x < right - 4; x += 7) {
                const int sx = std::clamp(static_cast<int>((x + 0.5 - r.x) * kFrameWidth / r.width), 0, kFrameWidth - 1);
                const int sy = std::clamp(static_cast<int>((y + 0.5 - r.y) * kFrameHeight / r.height), 0, kFrameHeight - 1);
                if (!smoothAround(sx, sy))
                    continue;
                ++compared;
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(at(*got, x, y)[c] - at(*want, sx, sy)[c]));
            }
        EXPECT_GT(compared, 4000);
        EXPECT_LE(worst, 6);
    }
}

// The quad over samples/render/depth3d.plxn (a red, a green and a blue
// card at three depths under a frame camera; here each card is turned by
// 0.5 rad about x and y, so that the side and top views see it as more than
// an edge): the active camera, right, top and left.
TEST_F(HelloViewerTest, TheQuadShowsTheActiveCameraAndTheRightTopAndLeftViews)
{
    open("render/depth3d.plxn");
    for (const std::uint32_t id : {10021u, 10023u, 10025u}) {
        auto* card = dynamic_cast<QVTransformNode*>(scene->getNode(id));
        ASSERT_NE(card, nullptr) << id;
        card->setRotation(0.5, 0.5, 0.0, kCMTimeZero);
    }
    QVDocument* core = document->getDocument();
    const std::uint32_t cameras[] = {0, 3, 4, 2};
    for (std::uint32_t i = 0; i < 4; ++i)
        core->getViewerState(i)->setCameraType(cameras[i]);

    projectWindow = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 1280, 800));
    ui::Window& window = *projectWindow;
    controller = std::make_unique<QVProjectWindowController>(document.get());
    controller->showInWindow(window);
    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    canvas->setSubViewLayout(7);
    const std::vector<QVGLViewer*> viewers = canvas->viewers();
    ASSERT_EQ(viewers.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(viewers[i]->getViewerState()->getCameraType(), cameras[i]) << "viewer " << i;
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(waitForFrames(viewers)) << "a viewer of the quad never showed a frame";

    const std::shared_ptr<KWBitmap> whole = bitmapOf(ui::offscreen::renderToImage(window));
    const ui::Rect area = canvas->canvasView()->convertRectToWindow(canvas->canvasView()->bounds());
    const int ax = static_cast<int>(area.minX()), ay = static_cast<int>(area.minY());
    const int aw = static_cast<int>(area.width()), ah = static_cast<int>(area.height());
    auto got = std::make_shared<KWBitmap>(aw, ah, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    for (int y = 0; y < ah; ++y)
        std::copy_n(at(*whole, ax, ay + y), 4 * aw, got->getRowAddress(y));
    plexa::test::expectGoldenImage(got, kData + "depth3d-quad.png");

    // Independently of the golden: each pane shows the three cards (pixels
    // where one channel clearly leads), and the panes differ.
    std::vector<std::array<int, 3>> counts;
    for (QVGLViewer* viewer : viewers) {
        const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
        std::array<int, 3> seen{0, 0, 0};
        for (int y = static_cast<int>(r.minY()) + 2; y < static_cast<int>(r.maxY()) - 2; ++y)
            for (int x = static_cast<int>(r.minX()) + 2; x < static_cast<int>(r.maxX()) - 2; ++x) {
                const std::uint8_t* p = at(*whole, x, y);
                for (int c = 0; c < 3; ++c)
                    if (p[c] > 120 && p[(c + 1) % 3] < 60 && p[(c + 2) % 3] < 60)
                        ++seen[c];
            }
        counts.push_back(seen);
    }
    for (std::size_t i = 0; i < counts.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_GT(counts[i][c], 20) << "viewer " << i << ", channel " << c;
    for (std::size_t i = 1; i < counts.size(); ++i)
        EXPECT_NE(counts[i], counts[0]) << "viewer " << i << " shows what the camera view shows";
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::offscreen::renderToImage(window), std::string(dir) + "/depth3d-window.png");
}

// The quad shows the same panes whichever road draws them: the queued
// render on the processor, and a redraw at the current frame without the
// render queue on GL and on the processor (the canvas keeps bitmaps bottom
// row first; each road hands it its frame so). Each is held to the GL
// queued road's golden, within the same tolerance.
TEST_F(HelloViewerTest, EveryRoadShowsTheQuadAsTheQueuedGLRenderDoes)
{
    struct Road {
        const char* name;
        bool cpu;
        bool redraw;
    };
    const Road roads[] = {{"redraw on GL", false, true}, {"queued on the processor", true, false},
                          {"redraw on the processor", true, true}};
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    const VxRenderingTechnology saved = preferences->getRenderingTechnology();
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // Chosen: without a choice the canvas takes the processor where GL
        // is a software rasterizer.
        preferences->setRendererChoice(road.cpu);
        open("render/depth3d.plxn");
        for (const std::uint32_t id : {10021u, 10023u, 10025u}) {
            auto* card = dynamic_cast<QVTransformNode*>(scene->getNode(id));
            ASSERT_NE(card, nullptr) << id;
            card->setRotation(0.5, 0.5, 0.0, kCMTimeZero);
        }
        QVDocument* core = document->getDocument();
        const std::uint32_t cameras[] = {0, 3, 4, 2};
        for (std::uint32_t i = 0; i < 4; ++i)
            core->getViewerState(i)->setCameraType(cameras[i]);

        projectWindow = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 1280, 800));
        ui::Window& window = *projectWindow;
        controller = std::make_unique<QVProjectWindowController>(document.get());
        controller->showInWindow(window);
        QVCanvasModule* canvas = controller->mainCanvasModule();
        ASSERT_NE(canvas, nullptr);
        canvas->setSubViewLayout(7);
        const std::vector<QVGLViewer*> viewers = canvas->viewers();
        ASSERT_EQ(viewers.size(), 4u);
        window.makeKeyAndOrderFront();
        ASSERT_TRUE(waitForFrames(viewers)) << "a viewer of the quad never showed a frame";
        if (road.redraw) {
            for (QVGLViewer* viewer : viewers) {
                ASSERT_TRUE(viewer->updateDisplayAtCurrentFrame());
                // Rendered as a texture on GL, as a bitmap on the processor.
                EXPECT_EQ(viewer->getRenderTexture() != nullptr, !road.cpu);
                EXPECT_EQ(viewer->getRenderBitmap() != nullptr, road.cpu);
            }
        }

        const std::shared_ptr<KWBitmap> whole = bitmapOf(ui::offscreen::renderToImage(window));
        const ui::Rect area = canvas->canvasView()->convertRectToWindow(canvas->canvasView()->bounds());
        const int ax = static_cast<int>(area.minX()), ay = static_cast<int>(area.minY());
        const int aw = static_cast<int>(area.width()), ah = static_cast<int>(area.height());
        auto got = std::make_shared<KWBitmap>(aw, ah, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
        for (int y = 0; y < ah; ++y)
            std::copy_n(at(*whole, ax, ay + y), 4 * aw, got->getRowAddress(y));
        plexa::test::expectGoldenImage(got, kData + "depth3d-quad.png", road.name);
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        controller->close();
        controller.reset();
        projectWindow.reset();
        loop.runUntilIdle();
    }
    preferences->setRendererChoice(std::nullopt);
    preferences->setRenderingTechnology(saved);
}

// Isolating a card of samples/render/depth3d.plxn shows that card alone:
// the view looks through it and the other two cards are left out of the
// picture; asked again, the view returns to the active camera and shows
// all three.
TEST_F(HelloViewerTest, AnIsolatedCardIsShownAloneUntilIsolatedAgain)
{
    open("render/depth3d.plxn");
    ui::Window window(application, ui::Rect(0, 0, 800, 600));
    auto viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
    QVDocument* core = document->getDocument();
    viewer->setDocument(core);
    QVViewerState* state = core->getViewerState(0);
    viewer->setViewerState(state);
    viewer->selectCamera(0, false);
    window.contentView()->addSubview(viewer);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(waitForFrames({viewer.get()}));

    // Pixels where one channel clearly leads, per channel.
    auto cardsShown = [&] {
        const std::shared_ptr<KWBitmap> got = bitmapOf(ui::offscreen::renderToImage(window));
        std::array<int, 3> seen{0, 0, 0};
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const std::uint8_t* p = at(*got, x, y);
                for (int c = 0; c < 3; ++c)
                    if (p[c] > 120 && p[(c + 1) % 3] < 60 && p[(c + 2) % 3] < 60)
                        ++seen[c];
            }
        return seen;
    };
    const std::array<int, 3> all = cardsShown();
    for (int c = 0; c < 3; ++c)
        ASSERT_GT(all[c], 20) << "channel " << c << " before isolating";

    // Until a frame newer than the change is shown and the canvas settles.
    auto waitForNewFrame = [&](std::uint64_t before) {
        for (int i = 0; i < 100 && viewer->displayedFrameCount() <= before; ++i) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            ui::offscreen::advance(application, 1);
        }
        return viewer->displayedFrameCount() > before && waitForFrames({viewer.get()});
    };

    const std::uint32_t ids[] = {10021u, 10023u, 10025u};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(ids[k]);
        QVSceneNode* card = scene->getNode(ids[k]);
        ASSERT_NE(card, nullptr);
        std::uint64_t before = viewer->displayedFrameCount();
        viewer->isolateObject(card, false);
        EXPECT_EQ(viewer->getIsolatedNode(), card);
        EXPECT_EQ(viewer->getIsolatedIncludeAnimating(), card);
        EXPECT_EQ(state->getCameraType(), ids[k]);
        ASSERT_TRUE(waitForNewFrame(before));
        const std::array<int, 3> alone = cardsShown();
        int shown = 0;
        for (int c = 0; c < 3; ++c)
            shown += alone[c] > 20 ? 1 : 0;
        EXPECT_EQ(shown, 1) << "red " << alone[0] << ", green " << alone[1] << ", blue " << alone[2];
        for (int c = 0; c < 3; ++c)
            if (alone[c] <= 20) {
                EXPECT_EQ(alone[c], 0) << "channel " << c << " of a card not isolated";
            }

        // Again: back to the active camera, all three cards.
        before = viewer->displayedFrameCount();
        viewer->isolateObject(card, false);
        EXPECT_EQ(viewer->getIsolatedNode(), nullptr);
        EXPECT_EQ(state->getCameraType(), 0u);
        ASSERT_TRUE(waitForNewFrame(before));
        EXPECT_EQ(cardsShown(), all);
    }
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    viewer->removeFromSuperview();
    loop.runUntilIdle();
}

// A puff played over the canvas is drawn by the viewer over its picture,
// grows and fades, and once a third of a second has passed the picture is
// as it was (the main loop's clock, advanced by hand).
TEST_F(HelloViewerTest, APuffIsDrawnOverTheCanvasAndGoneAfterAThirdOfASecond)
{
    ui::Window window(application, ui::Rect(0, 0, 800, 600));
    auto viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
    QVDocument* core = document->getDocument();
    viewer->setDocument(core);
    viewer->setViewerState(core->getViewerState(0));
    viewer->selectCamera(0, false);
    window.contentView()->addSubview(viewer);
    viewer->zoomToOneHundred();
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(waitForFrames({viewer.get()}));
    const std::shared_ptr<KWBitmap> before = bitmapOf(ui::offscreen::renderToImage(window));

    // Between the two cards, on the frame's background.
    HKClearRecordedPoofs();
    HKPoofAtViewLocation(400, 300, viewer.get(), true);
    ASSERT_EQ(HKPoofsPlayingIn(viewer.get()).size(), 1u);
    auto lighter = [&](const KWBitmap& b, int x, int y) {
        return at(b, x, y)[0] - at(*before, x, y)[0];
    };
    const std::shared_ptr<KWBitmap> start = bitmapOf(ui::offscreen::renderToImage(window));
    EXPECT_GT(lighter(*start, 400, 300), 100) << "the puff's centre";
    EXPECT_GT(lighter(*start, 406, 300), 40) << "inside its first radius of 8";
    EXPECT_EQ(lighter(*start, 420, 300), 0) << "outside it";

    // Halfway: larger and fainter.
    ui::offscreen::advance(application, 150);
    const std::shared_ptr<KWBitmap> half = bitmapOf(ui::offscreen::renderToImage(window));
    EXPECT_GT(lighter(*half, 415, 300), 0) << "within the radius of 16 now";
    EXPECT_LT(lighter(*half, 400, 300), lighter(*start, 400, 300));
    EXPECT_GT(lighter(*half, 400, 300), 0);

    // Over: the picture as before, and the viewer stops redrawing for it.
    for (int i = 0; i < 20; ++i)
        ui::offscreen::advance(application, 20);
    EXPECT_TRUE(HKPoofsPlayingIn(viewer.get()).empty());
    const std::shared_ptr<KWBitmap> after = bitmapOf(ui::offscreen::renderToImage(window));
    int changed = 0;
    for (int y = 270; y < 330; ++y)
        for (int x = 370; x < 430; ++x)
            changed += std::memcmp(at(*after, x, y), at(*before, x, y), 3) != 0 ? 1 : 0;
    EXPECT_EQ(changed, 0);
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    viewer->removeFromSuperview();
    loop.runUntilIdle();
}

} // namespace qvglviewerhello_test
