// samples/hello in an 800 x 600 canvas viewer of an offscreen window with
// the rulers, guides, grid, safe and film zones drawn over the frame (GL on
// llvmpipe): goldens at zoom 1 and 2 and at backing scale 2, each also
// checked without its golden (the major ticks, the guide lines and the
// safe-zone edges where the film-to-view transform puts them), the label
// cache, the centring shift and fit margin of the rulers, and the overlays'
// snap lines over the sample.

#include "support/GoldenImage.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVGuide.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVDebugOverlay.h>
#include <Talvex/Viewer/QVFilmZonesOverlay.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGridOverlay.h>
#include <Talvex/Viewer/QVGuidesOverlay.h>
#include <Talvex/Viewer/QVRulersOverlay.h>
#include <Talvex/Viewer/QVSafeZonesOverlay.h>
#include <Talvex/Viewer/QVSmartGuidesOverlay.h>

#include <handlewick/HKOnScreenControl.h>
#include <handlewick/HKPoof.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMetric.h>
#include <paneline/QVUIComponents.h>
#include <paramlink/QVFactories.h>
#include <pictora/RSNBRenderQueue.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include <nimbrel/queue/NBRenderQueue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace qvoverlayshello_test {

const std::string kData = std::string(PLEXA_TEST_DATA_DIR "/Talvex/Viewer/");
constexpr int kFrameWidth = 640;
constexpr auto kLeftTop = static_cast<QVPreferenceManager::QVRulerLocation>(QVPreferenceManager::kQVRulerVerticalLeft |
                                                                            QVPreferenceManager::kQVRulerHorizontalTop);
constexpr auto kRightBottom = static_cast<QVPreferenceManager::QVRulerLocation>(
    QVPreferenceManager::kQVRulerVerticalRight | QVPreferenceManager::kQVRulerHorizontalBottom);
constexpr int kFrameHeight = 360;

std::shared_ptr<KWBitmap> bitmapOf(const ui::Image& image)
{
    auto bitmap = std::make_shared<KWBitmap>(image.pixelWidth(), image.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::copy_n(image.row(y), 4 * image.pixelWidth(), bitmap->getRowAddress(y));
    return bitmap;
}

const std::uint8_t* at(const KWBitmap& b, int x, int y) { return b.getRowAddress(y) + 4 * x; }

struct RGB {
    int r, g, b;
};

RGB rgbOf(const std::shared_ptr<const KWColor>& color)
{
    float r = 0, g = 0, b = 0, a = 1;
    color->getRGBA(KWColorSpaceCache::sRGB(), r, g, b, a);
    return {static_cast<int>(std::lround(r * 255)), static_cast<int>(std::lround(g * 255)),
            static_cast<int>(std::lround(b * 255))};
}

bool near(const KWBitmap& b, int x, int y, RGB c, int tolerance = 24)
{
    if (x < 0 || y < 0 || x >= b.getWidth() || y >= b.getHeight())
        return false;
    const std::uint8_t* p = at(b, x, y);
    return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.b) <= tolerance;
}

/// A column (x) of the image within one pixel of x that holds colour c at row y.
bool columnNear(const KWBitmap& b, double x, int y, RGB c)
{
    const int k = static_cast<int>(std::floor(x));
    for (int dx = -1; dx <= 1; ++dx)
        if (near(b, k + dx, y, c))
            return true;
    return false;
}

bool rowNear(const KWBitmap& b, int x, double y, RGB c)
{
    const int k = static_cast<int>(std::floor(y));
    for (int dy = -1; dy <= 1; ++dy)
        if (near(b, x, k + dy, c))
            return true;
    return false;
}

/// A canvas viewer that puts one overlay into its own list, as the option
/// of that overlay would (the viewer draws the list over its frame).
class OverlayViewer : public QVGLViewer {
public:
    using QVGLViewer::QVGLViewer;
    template <class T>
    T* add(const char* overlayClass)
    {
        auto overlay = std::make_unique<T>(this, this, nullptr, nullptr);
        overlay->setViewerView(this);
        T* raw = overlay.get();
        addOverlayWithPriority(std::move(overlay), overlayComponentIDOf(overlayClass));
        return raw;
    }
};

class OverlaysHelloTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!Rasterine::contextsAvailable(&why))
            FAIL() << "no OpenGL context can be made: " << why;
        rt::MainLoop::install(&loop);
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        // The overlays' components: the viewer makes its overlays from them.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        previousApp = theApp;
        theApp = &app;
        prefs = QVPreferenceManager::Instance();
        savedLocation = prefs->getRulerLocation();
        document = std::make_unique<QVObjCDocument>();
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        scene = document->getDocument()->getScene();
        // The sample's first viewer shows rulers and safe zones: each test
        // chooses its own overlays.
        document->getDocument()->getViewerState(0)->setOverlayOptions(0);
        // The sample's guides (the sample holds them; a copy without them gets them here).
        scene->getGuides().insert(QVGuide(0.0f, true));
        scene->getGuides().insert(QVGuide(-100.0f, false));
    }
    void TearDown() override
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        prefs->setRulerLocation(savedLocation);
        document.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::MainLoop::install(nullptr);
    }

    bool waitForFrames(QVGLViewer* viewer, int rounds = 100)
    {
        std::uint64_t before = 0;
        for (int i = 0; i < rounds; ++i) {
            const std::uint64_t shown = viewer->displayedFrameCount();
            if (shown > 0 && shown == before && viewer->displayQueueEmpty() && i > 0)
                return true;
            before = shown;
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            ui::offscreen::advance(application, 1);
        }
        return false;
    }

    struct Shot {
        std::shared_ptr<KWBitmap> image;
        std::vector<QVRulerGeometry::Mark> hTicks, vTicks;
        double scale = 1;
        // Film → image pixel (y down).
        KWVector2<float> low, high;
        int labelRenders = 0;
    };

    /// Frame 0 with every overlay, at a zoom, a ruler location and a backing scale.
    Shot show(double zoom, unsigned location, double scale)
    {
        prefs->setRulerLocation(static_cast<QVPreferenceManager::QVRulerLocation>(location));
        backend.setBackingScale(scale);
        ui::Window window(application, ui::Rect(0, 0, 800, 600));
        auto viewer = std::make_shared<OverlayViewer>(ui::Rect(0, 0, 800, 600));
        QVDocument* core = document->getDocument();
        viewer->setDocument(core);
        viewer->setViewerState(core->getViewerState(0));
        viewer->getViewerState()->setOSCOptions(30);
        scene->setCurrentTime(kCMTimeZero);
        viewer->selectCamera(0, false);
        // The grid, guides, rulers, safe and film zones options: the viewer
        // makes those overlays when it joins the window.
        viewer->getViewerState()->setOverlayOptions((1u << 1) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6));
        window.contentView()->addSubview(viewer);
        // The five, the drop zones (samples/hello has none to show) and the
        // camera options, always there (it draws only with the 3D overlays
        // switched on, which they are not here).
        EXPECT_EQ(viewer->overlays().size(), 7u);
        EXPECT_NE(viewer->getDropZonesOverlay(), nullptr);
        QVRulersOverlay* rulers = QVRulersOverlay::of(viewer.get());
        EXPECT_NE(rulers, nullptr);
        if (!rulers)
            return {};
        viewer->setZoom(zoom, KWVector2<float>(0, 0));
        window.makeKeyAndOrderFront();
        EXPECT_TRUE(waitForFrames(viewer.get())) << "the frame never reached the canvas";
        Shot shot;
        shot.scale = scale;
        shot.image = bitmapOf(ui::offscreen::renderToImage(window, scale));
        shot.hTicks = rulers->horizontalTicks();
        shot.vTicks = rulers->verticalTicks();
        shot.labelRenders = rulers->labelRenderCount();
        // Film to view (GL pixels, y up), then image rows (y down).
        shot.low = viewer->filmToViewCoords(KWVector2<float>(0, 0));
        shot.high = viewer->filmToViewCoords(KWVector2<float>(1, 1));
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        viewer->removeFromSuperview();
        loop.runUntilIdle();
        backend.setBackingScale(1);
        return shot;
    }

    /// The geometric checks of one shot, independent of its golden.
    void checkGeometry(const Shot& s, unsigned location, double zoom)
    {
        const KWBitmap& b = *s.image;
        const int H = b.getHeight();
        const double R = 16 * s.scale;
        auto viewX = [&](double fx) { return s.low.x + (s.high.x - s.low.x) * fx; };
        auto viewY = [&](double fy) { return s.low.y + (s.high.y - s.low.y) * fy; };
        auto row = [&](double vy) { return H - vy; };
        // Major ticks: columns of the major colour in the horizontal ruler.
        const RGB major{78, 78, 78};
        const bool top = !(location & 0x10);
        const double stripRow = top ? R / 2 : H - R / 2;
        const int tickRow = static_cast<int>(top ? R - 2 * s.scale - 4 * s.scale : H - R + 2 * s.scale + 4 * s.scale);
        (void)stripRow;
        const QVRulerGeometry::Steps steps = QVRulerGeometry::computeSkip(zoom * s.scale, s.scale);
        int majors = 0;
        for (const QVRulerGeometry::Mark& m : s.hTicks) {
            if (!QVRulerGeometry::isMajorTick(m.film, steps.major))
                continue;
            ++majors;
            // Where the transform puts the tick.
            EXPECT_NEAR(m.view, viewX(m.film), 0.01);
            EXPECT_TRUE(columnNear(b, m.view, tickRow, major)) << "major tick at film x " << m.film;
        }
        EXPECT_GE(majors, 3);
        // The guides: x = 0 down the canvas, y = -100 across it.
        const RGB guide = rgbOf(prefs->getGuidesColor());
        for (int y = 0; y < H; y += 37) {
            const double vy = H - y;
            if (vy < R + 4 || vy > H - R - 4)
                continue;
            EXPECT_TRUE(columnNear(b, viewX(0), y, guide)) << "vertical guide at row " << y;
        }
        for (int x = static_cast<int>(R) + 8; x < b.getWidth() - static_cast<int>(R) - 8; x += 41)
            if (std::fabs(x - viewX(0)) > 3) {
                EXPECT_TRUE(rowNear(b, x, row(viewY(-100)), guide)) << "horizontal guide at column " << x;
            }
        // The action-safe edges, ±288 × ±162, where they fall inside the
        // rulers' box (the guide at y = -100 crosses them there: avoided).
        const RGB safe = rgbOf(prefs->getSafeZonesColor());
        auto inside = [&](double vx, double vy) {
            return vx > R + 2 && vx < b.getWidth() - R - 2 && vy > R + 2 && vy < H - R - 2;
        };
        int edges = 0;
        for (double fy : {-50.0, 0.0, 100.0})
            for (double fx : {-288.0, 288.0}) {
                if (!inside(viewX(fx), viewY(fy)))
                    continue;
                ++edges;
                const int y = static_cast<int>(std::lround(row(viewY(fy))));
                EXPECT_TRUE(columnNear(b, viewX(fx), y, safe)) << "action edge x " << fx << " at film y " << fy;
            }
        for (double fx : {-200.0, 50.0, 200.0})
            for (double fy : {-162.0, 162.0}) {
                if (!inside(viewX(fx), viewY(fy)))
                    continue;
                ++edges;
                const int x = static_cast<int>(std::lround(viewX(fx)));
                EXPECT_TRUE(rowNear(b, x, row(viewY(fy)), safe)) << "action edge y " << fy << " at film x " << fx;
            }
        if (zoom == 1) {
            EXPECT_EQ(edges, 12);
        }
    }

    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    QVPreferenceManager* prefs = nullptr;
    QVPreferenceManager::QVRulerLocation savedLocation = kLeftTop;
    std::unique_ptr<QVObjCDocument> document;
    QVScene* scene = nullptr;
};

TEST_F(OverlaysHelloTest, RulersGuidesGridAndZonesAtZoomOneAndTwoAndAtScaleTwo)
{
    struct Case {
        double zoom;
        unsigned location;
        double scale;
        const char* golden;
    } cases[] = {
        {1.0, 0x21, 1.0, "hello-overlays-21-zoom1.png"},
        {1.0, 0x12, 1.0, "hello-overlays-12-zoom1.png"},
        {2.0, 0x21, 1.0, "hello-overlays-21-zoom2.png"},
        {1.0, 0x21, 2.0, "hello-overlays-21-scale2.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const Shot shot = show(c.zoom, c.location, c.scale);
        ASSERT_TRUE(shot.image);
        ASSERT_EQ(shot.image->getWidth(), static_cast<int>(800 * c.scale));
        plexa::test::expectGoldenImage(shot.image, kData + c.golden);
        checkGeometry(shot, c.location, c.zoom);
        EXPECT_EQ(QVRulersOverlay::rulerSize(), 16 * c.scale);
    }
}

TEST_F(OverlaysHelloTest, LabelsAreRenderedAgainOnlyAfterTheTransformOrSideChanges)
{
    prefs->setRulerLocation(kLeftTop);
    ui::Window window(application, ui::Rect(0, 0, 800, 600));
    auto viewer = std::make_shared<OverlayViewer>(ui::Rect(0, 0, 800, 600));
    viewer->setDocument(document->getDocument());
    viewer->setViewerState(document->getDocument()->getViewerState(0));
    viewer->getViewerState()->setOSCOptions(30);
    QVRulersOverlay* rulers = viewer->add<QVRulersOverlay>("QVRulersOverlay");
    window.contentView()->addSubview(viewer);
    viewer->zoomToOneHundred();
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(waitForFrames(viewer.get()));
    ui::offscreen::renderToImage(window);
    const int first = rulers->labelRenderCount();
    EXPECT_GE(first, 1);
    ui::offscreen::renderToImage(window);
    EXPECT_EQ(rulers->labelRenderCount(), first); // unchanged: the textures are reused
    viewer->setPan(viewer->getPanX() + 13, viewer->getPanY());
    ui::offscreen::renderToImage(window);
    EXPECT_EQ(rulers->labelRenderCount(), first + 1); // after a pan
    prefs->setRulerLocation(kRightBottom);
    ui::offscreen::renderToImage(window);
    EXPECT_EQ(rulers->labelRenderCount(), first + 2); // after a change of side
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    viewer->removeFromSuperview();
    loop.runUntilIdle();
}

TEST_F(OverlaysHelloTest, TheDebugOverlayLabelsEveryMetricsStripAtItsBottomLeft)
{
    // Two metrics with their samples near the top of their ranges, so that
    // the label's rows above the strip's bottom line hold only the label.
    KWMetric::addMetric("rc8 load", 0, 40, 1, 0, 0, 1);
    KWMetric::addMetric("rc8 wait", 0, 2, 0, 1, 0, 1);
    for (int i = 0; i < 50; ++i) {
        KWMetric::addSample("rc8 load", 38);
        KWMetric::addSample("rc8 wait", 1.9);
    }
    ui::Window window(application, ui::Rect(0, 0, 800, 600));
    auto viewer = std::make_shared<OverlayViewer>(ui::Rect(0, 0, 800, 600));
    viewer->setDocument(document->getDocument());
    viewer->setViewerState(document->getDocument()->getViewerState(0));
    QVDebugOverlay* debug = viewer->add<QVDebugOverlay>("QVDebugOverlay");
    window.contentView()->addSubview(viewer);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(waitForFrames(viewer.get()));
    const ui::Image shown = ui::offscreen::renderToImage(window);
    const std::string written = (std::filesystem::temp_directory_path() / "debug-overlay-labels.png").string();
    ui::offscreen::writePNG(shown, written);
    std::printf("debug overlay screenshot: %s\n", written.c_str());
    const std::shared_ptr<KWBitmap> image = bitmapOf(shown);

    EXPECT_EQ(QVDebugOverlay::labelText("rc8 load", 0, 40), "rc8 load [0, 40]");
    EXPECT_EQ(QVDebugOverlay::labelText("spf", 0.5, 1e6), "spf [0.5, 1e+06]");
    const std::vector<KWMetric::Info> metrics = KWMetric::getMetricsData();
    const std::vector<std::string>& labels = debug->lastLabels();
    const std::vector<QVDebugOverlay::Strip>& strips = debug->lastStrips();
    ASSERT_EQ(labels.size(), metrics.size());
    ASSERT_EQ(strips.size(), metrics.size());
    ASSERT_NE(debug->textTexture(), nullptr) << "the first draw made no label texture";
    EXPECT_EQ(debug->textAttributes().font.size, 32);
    EXPECT_EQ(debug->textAttributes().font.weight, 700);
    const int H = image->getHeight();
    int found = 0;
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        if (metrics[i].name != "rc8 load" && metrics[i].name != "rc8 wait")
            continue;
        ++found;
        SCOPED_TRACE(metrics[i].name);
        EXPECT_EQ(labels[i], QVDebugOverlay::labelText(metrics[i].name.c_str(), metrics[i].minimum,
                                                         metrics[i].maximum));
        // White text in the rows just above the strip's bottom line, from
        // 20 pixels in; nothing white left of it.
        int inLabel = 0, leftOfLabel = 0;
        for (int up = 4; up < 30; ++up) {
            const int row = H - 1 - (strips[i].y + up);
            for (int x = 0; x < 300; ++x)
                if (near(*image, x, row, RGB{255, 255, 255}, 40))
                    ++(x < 19 ? leftOfLabel : inLabel);
        }
        EXPECT_GT(inLabel, 40) << "no label at the strip's bottom left";
        EXPECT_EQ(leftOfLabel, 0);
    }
    EXPECT_EQ(found, 2);
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    viewer->removeFromSuperview();
    loop.runUntilIdle();
}

TEST_F(OverlaysHelloTest, RulersEndTheirTicksWhateverTheZoomAndNumberTicksBelowZeroFromTheNextMultiple)
{
    prefs->setRulerLocation(kLeftTop);
    ui::Window window(application, ui::Rect(0, 0, 800, 600));
    auto viewer = std::make_shared<OverlayViewer>(ui::Rect(0, 0, 800, 600));
    viewer->setDocument(document->getDocument());
    viewer->setViewerState(document->getDocument()->getViewerState(0));
    viewer->getViewerState()->setOSCOptions(30);
    QVRulersOverlay* rulers = viewer->add<QVRulersOverlay>("QVRulersOverlay");
    window.contentView()->addSubview(viewer);
    viewer->zoomToOneHundred();
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(waitForFrames(viewer.get()));
    ui::offscreen::renderToImage(window);
    // At zoom 1 the first tick right of the box's edge (film x -392 + 8 of
    // the shift) is the next multiple of 10, not one step further.
    ASSERT_FALSE(rulers->horizontalTicks().empty());
    const double start = viewer->viewToFilmCoords(16.0f, 0.0f).x;
    EXPECT_EQ(rulers->horizontalTicks().front().film, 10 * (std::floor(start / 10) + 1));
    EXPECT_LT(rulers->horizontalTicks().front().film - start, 10.0);
    // A zoom of 0 or below (a transform going nowhere or backwards): the
    // draw ends, with at most one tick per ruler.
    for (double zoom : {0.0, -1.0}) {
        SCOPED_TRACE(zoom);
        viewer->getViewerState()->setZoom(zoom);
        ui::offscreen::renderToImage(window);
        EXPECT_LE(rulers->horizontalTicks().size(), 1u);
        EXPECT_LE(rulers->verticalTicks().size(), 1u);
    }
    viewer->getViewerState()->setZoom(1);
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    viewer->removeFromSuperview();
    loop.runUntilIdle();
}

TEST_F(OverlaysHelloTest, RulersShiftTheCentredFrameAndWidenTheFitMargin)
{
    prefs->setRulerLocation(kLeftTop);
    ui::Window window(application, ui::Rect(0, 0, 800, 600));
    auto viewer = std::make_shared<OverlayViewer>(ui::Rect(0, 0, 800, 600));
    viewer->setDocument(document->getDocument());
    viewer->setViewerState(document->getDocument()->getViewerState(0));
    window.contentView()->addSubview(viewer);
    viewer->zoomToOneHundred();
    viewer->panToCenter();
    const double panX = viewer->getPanX(), panY = viewer->getPanY();
    viewer->fitInWindow();
    const double fitZoom = viewer->getZoom();
    // The thickness is the process's, from the last rulers drawn: these at scale 1.
    viewer->add<QVRulersOverlay>("QVRulersOverlay")->setRulerAndMarkSizes();
    ASSERT_EQ(QVRulersOverlay::rulerSize(), 16);
    ASSERT_TRUE(viewer->hasRulers());
    viewer->zoomToOneHundred();
    viewer->panToCenter();
    // Left ruler: right by 8; top ruler: down by 8 (pan y falls).
    EXPECT_EQ(viewer->getPanX(), panX + 8);
    EXPECT_EQ(viewer->getPanY(), panY - 8);
    prefs->setRulerLocation(kRightBottom);
    viewer->panToCenter();
    EXPECT_EQ(viewer->getPanX(), panX - 8);
    EXPECT_EQ(viewer->getPanY(), panY + 8);
    viewer->fitInWindow();
    // Wider than the view: the fit is by width, (800 - 21) / 640 instead of (800 - 10) / 640.
    EXPECT_FLOAT_EQ(static_cast<float>(fitZoom), 790.0f / 640.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(viewer->getZoom()), 779.0f / 640.0f);
    viewer->removeFromSuperview();
    loop.runUntilIdle();
}

TEST_F(OverlaysHelloTest, OverlaysOfferTheirLinesOverTheSample)
{
    ui::Window window(application, ui::Rect(0, 0, 800, 600));
    auto viewer = std::make_shared<OverlayViewer>(ui::Rect(0, 0, 800, 600));
    viewer->setDocument(document->getDocument());
    viewer->setViewerState(document->getDocument()->getViewerState(0));
    viewer->getViewerState()->setOSCOptions(30);
    window.contentView()->addSubview(viewer);
    viewer->selectCamera(0, false);
    QVGuidesOverlay* guides = viewer->add<QVGuidesOverlay>("QVGuidesOverlay");
    QVSafeZonesOverlay* safe = viewer->add<QVSafeZonesOverlay>("QVSafeZonesOverlay");
    QVGridOverlay* grid = viewer->add<QVGridOverlay>("QVGridOverlay");
    QVSmartGuidesOverlay* smart = viewer->add<QVSmartGuidesOverlay>("QVSmartGuidesOverlay");

    std::unique_ptr<QVSnapSet> g = guides->snapStartWithCenters(true, true, false);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->count(QVSnap(0x117, 0, -180, 180)), 1u);
    EXPECT_EQ(g->count(QVSnap(0x217, -100, -320, 320)), 1u);
    EXPECT_FALSE(safe->snapStartWithCenters(true, false, false));
    std::unique_ptr<QVSnapSet> z = safe->snapStartWithCenters(false, true, false);
    ASSERT_TRUE(z);
    EXPECT_EQ(z->count(QVSnap(0x111, -288, -162, 162)), 1u);
    EXPECT_EQ(z->count(QVSnap(0x214, 144, -256, 256)), 1u);
    std::unique_ptr<QVSnapSet> lines = grid->snapStartWithCenters(true, true, false);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->count(QVSnap(0x117, 240, -180, 180)), 1u);
    EXPECT_EQ(lines->count(QVSnap(0x117, 320, -180, 180)), 0u);

    // Smart guides: the frame's centre and edges (one pixel in) and the
    // elements' own lines; groups offer none.
    std::unique_ptr<QVSnapSet> s = smart->snapStartWithCenters(true, true, false);
    ASSERT_TRUE(s);
    auto has = [&](int kind, float position) {
        return std::any_of(s->begin(), s->end(), [&](const QVSnap& c) {
            return c.kind == kind && std::fabs(c.position - position) < 0.01f;
        });
    };
    EXPECT_TRUE(has(0x107, 0));
    EXPECT_TRUE(has(0x207, 0));
    EXPECT_TRUE(has(0x111, -319));
    EXPECT_TRUE(has(0x114, 319));
    EXPECT_TRUE(has(0x211, -179));
    EXPECT_TRUE(has(0x214, 179));
    const bool elementLines = std::any_of(s->begin(), s->end(), [](const QVSnap& c) { return (c.kind & 0x10) == 0 && (c.kind & 0x7) != 0x7; });
    EXPECT_TRUE(elementLines);
    for (auto it = scene->begin(); it != scene->end(); ++it)
        if (dynamic_cast<QVGroup*>(*it)) {
            EXPECT_FALSE(qvSGOnodeValidator::isValidType(*it));
        }

    // Hidden overlays offer nothing.
    viewer->getViewerState()->setOSCOptions(30 & ~0x10);
    EXPECT_FALSE(guides->snapStartWithCenters(true, true, false));
    EXPECT_FALSE(grid->snapStartWithCenters(true, true, false));
    viewer->removeFromSuperview();
    loop.runUntilIdle();
}

ui::Event mouse(ui::EventType type, double x, double y)
{
    ui::Event e;
    e.type = type;
    e.locationInWindow = ui::Point{x, y};
    e.clickCount = 1;
    return e;
}

/// Picks with the kit's CPU recorder while it lives.
struct CPUPicking {
    CPUPicking() { HKSetPickMode(HKPickMode::cpu); }
    ~CPUPicking() { HKSetPickMode(HKPickMode::automatic); }
};

TEST_F(OverlaysHelloTest, AGuidePulledOutOfTheTopRulerLandsWhereReleasedAndDraggedBackItVanishes)
{
    prefs->setRulerLocation(kLeftTop);
    scene->getGuides().clear();
    ui::Window window(application, ui::Rect(0, 0, 800, 600));
    auto viewer = std::make_shared<OverlayViewer>(ui::Rect(0, 0, 800, 600));
    viewer->setDocument(document->getDocument());
    viewer->setViewerState(document->getDocument()->getViewerState(0));
    viewer->getViewerState()->setOSCOptions(30);
    QVGuidesOverlay* guides = viewer->add<QVGuidesOverlay>("QVGuidesOverlay");
    QVRulersOverlay* rulers = viewer->add<QVRulersOverlay>("QVRulersOverlay");
    window.contentView()->addSubview(viewer);
    viewer->zoomToOneHundred();
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(waitForFrames(viewer.get()));
    ui::offscreen::renderToImage(window);
    CPUPicking cpu;
    HKClearRecordedPoofs();

    // The top strip (window y 0 to 16), then a drag to (300, 300) and a release there.
    const ui::Event down = mouse(ui::EventType::leftMouseDown, 400, 8);
    ASSERT_EQ(rulers->hitCheck(down), static_cast<std::int32_t>(QVRulerGeometry::kPartHorizontalRuler));
    rulers->mouseDown(down);
    const ui::Event drag = mouse(ui::EventType::leftMouseDragged, 300, 300);
    rulers->mouseDragged(drag);
    EXPECT_EQ(rulers->tipPlacement(), 0x132u);
    // The shared roving tip shows the guide's position while it is dragged.
    ASSERT_TRUE(QVHUDRovingTip::isTipUp());
    EXPECT_EQ(QVHUDRovingTip::owner(), rulers);
    EXPECT_EQ(QVHUDRovingTip::placement(), 0x132);
    EXPECT_EQ(QVHUDRovingTip::text(), rulers->tipText());
    EXPECT_FALSE(rulers->tipText().empty());
    const ui::Event up = mouse(ui::EventType::leftMouseUp, 300, 300);
    rulers->mouseUp(up);
    EXPECT_FALSE(QVHUDRovingTip::isTipUp()) << "the release ends the tip";
    const float y = viewer->filmCoords2DForEvent(&up).y;
    ASSERT_EQ(scene->getGuides().size(), 1u);
    const QVGuide made = *scene->getGuides().begin();
    EXPECT_FALSE(made.vertical);
    EXPECT_FLOAT_EQ(made.location, y);
    EXPECT_TRUE(HKRecordedPoofs().empty());

    // Its line picks as guide 1; dragged back onto the ruler and let go, it vanishes with a poof.
    ui::offscreen::renderToImage(window);
    const ui::Event onLine = mouse(ui::EventType::leftMouseDown, 200, 300);
    ASSERT_EQ(guides->hitCheck(onLine), 1);
    EXPECT_EQ(guides->getCursorWithEvent(onLine), "resizeUpDown");
    guides->mouseDown(onLine);
    guides->mouseDragged(mouse(ui::EventType::leftMouseDragged, 200, 150));
    EXPECT_EQ(guides->tipPlacement(), 305u);
    ASSERT_TRUE(QVHUDRovingTip::isTipUp());
    EXPECT_EQ(QVHUDRovingTip::owner(), guides);
    EXPECT_EQ(QVHUDRovingTip::placement(), 305);
    EXPECT_EQ(QVHUDRovingTip::text(), guides->tipText());
    guides->mouseUp(mouse(ui::EventType::leftMouseUp, 200, 8));
    EXPECT_FALSE(QVHUDRovingTip::isTipUp());
    EXPECT_TRUE(scene->getGuides().empty());
    EXPECT_EQ(HKRecordedPoofs().size(), 1u);

    // Locked guides are drawn but never picked.
    scene->getGuides().insert(QVGuide(0.0f, true));
    scene->setFlag(QVScene::kFlagGuidesLocked);
    ui::offscreen::renderToImage(window);
    const double vx = viewer->filmToViewCoords(KWVector2<float>(0, 0)).x;
    EXPECT_EQ(guides->hitCheck(mouse(ui::EventType::leftMouseDown, vx, 300)), 0);
    scene->resetFlag(QVScene::kFlagGuidesLocked);
    EXPECT_EQ(guides->hitCheck(mouse(ui::EventType::leftMouseDown, vx, 300)), 1);
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    viewer->removeFromSuperview();
    loop.runUntilIdle();
}

TEST_F(OverlaysHelloTest, MarksPastTheLastPickNameAreNotNamedSoNoPartNamesAMissingGuide)
{
    prefs->setRulerLocation(kLeftTop);
    scene->getGuides().clear();
    // 5,000 horizontal guides one unit apart from y = -2500: guide i at y = -2501 + i.
    for (int i = 0; i < 5000; ++i)
        scene->getGuides().insert(QVGuide(static_cast<float>(-2500 + i), false));
    ui::Window window(application, ui::Rect(0, 0, 800, 600));
    auto viewer = std::make_shared<OverlayViewer>(ui::Rect(0, 0, 800, 600));
    viewer->setDocument(document->getDocument());
    viewer->setViewerState(document->getDocument()->getViewerState(0));
    viewer->getViewerState()->setOSCOptions(30);
    QVRulersOverlay* rulers = viewer->add<QVRulersOverlay>("QVRulersOverlay");
    window.contentView()->addSubview(viewer);
    viewer->setZoom(0.1, KWVector2<float>(0, 0)); // film y from about -3000 to 3000
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(waitForFrames(viewer.get()));
    ui::offscreen::renderToImage(window);
    CPUPicking cpu;
    auto windowY = [&](float filmY) { return 600.0 - viewer->filmToViewCoords(KWVector2<float>(0, filmY)).y; };
    // Guide 100 (y = -2401) on the left ruler answers its mark.
    const std::int32_t named = rulers->hitCheck(mouse(ui::EventType::leftMouseDown, 8, windowY(-2401)));
    EXPECT_EQ(named & 0xF000, static_cast<std::int32_t>(QVRulerGeometry::kPartHorizontalGuideMark));
    const QVGuide* guide = QVRulerGeometry::guideForPart(scene->getGuides(), static_cast<unsigned>(named));
    ASSERT_NE(guide, nullptr);
    // Marks a tenth of a pixel apart at this zoom: one of those around the
    // pointer (a 9-pixel mark and the pick square) wins, a named one.
    EXPECT_LE(named & 0xFFF, QVRulerGeometry::kMaxMarkedGuide);
    EXPECT_NEAR(guide->location, -2401, 150.0);
    // Guide 4500 (y = 1999) has no name: the strip under it answers.
    const std::int32_t unnamed = rulers->hitCheck(mouse(ui::EventType::leftMouseDown, 8, windowY(1999)));
    EXPECT_EQ(unnamed, static_cast<std::int32_t>(QVRulerGeometry::kPartVerticalRuler));
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    viewer->removeFromSuperview();
    loop.runUntilIdle();
}

} // namespace qvoverlayshello_test
