// The 3D overlays drawn by GL on llvmpipe in an 800 x 600 offscreen viewer
// of samples/hello: the whole view with two cameras and a light added, the
// camera strip, the compass, the cameras and light and the inset preview
// after its render, against its golden and checked without it; and the
// compass
// looking through a turned perspective camera: at rest and hovered over
// its +X arrow (after the ten ticks of growth), each against its golden
// (tests/data/Talvex/Viewer/README.md), each checked without it (the
// axis colours where the camera's turn puts the arrows, nothing outside
// the compass square, the cube and negative arrows only when hovered),
// and the offscreen-texture drawing against the direct drawing the
// compass falls back to: within 2/255 wherever the picture is smooth.

#include "support/GoldenImage.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVCameraOptionsOverlay.h>
#include <Talvex/Viewer/QVCameraOverlay.h>
#include <Talvex/Viewer/QVCompassOverlay.h>
#include <Talvex/Viewer/QVInsetViewOverlay.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxCamera.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <paneline/QVUIComponents.h>
#include <paramlink/QVFactories.h>
#include <runtime/ManualLoop.h>
#include <ui/Application.h>
#include <ui/Window.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <rasterine/Context.h>
#include <ui-offscreen/Offscreen.h>


#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace qvcanvas3doverlayspicture_test {

const std::string kData = std::string(PLEXA_TEST_DATA_DIR "/Talvex/Viewer/");

/// The whole view as a bitmap, rows top first.
std::shared_ptr<KWBitmap> whole(const ui::Image& image)
{
    auto bitmap = std::make_shared<KWBitmap>(image.pixelWidth(), image.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::copy_n(image.row(y), 4 * image.pixelWidth(), bitmap->getRowAddress(y));
    return bitmap;
}

/// Pixels of a rectangle (view pixels, y up) that differ between two shots.
int changedIn(const KWBitmap& a, const KWBitmap& b, double x0, double y0, double x1, double y1)
{
    int n = 0;
    const int H = a.getHeight();
    for (int y = std::max(0, static_cast<int>(y0)); y < std::min(H, static_cast<int>(y1)); ++y)
        for (int x = std::max(0, static_cast<int>(x0)); x < std::min(a.getWidth(), static_cast<int>(x1)); ++x) {
            const std::uint8_t* p = a.getRowAddress(H - 1 - y) + 4 * x;
            const std::uint8_t* q = b.getRowAddress(H - 1 - y) + 4 * x;
            n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30 ? 1 : 0;
        }
    return n;
}

/// The bottom-left 160 x 160 of the view (the compass's corner), rows top first.
std::shared_ptr<KWBitmap> corner(const ui::Image& image)
{
    const int n = 160;
    auto bitmap = std::make_shared<KWBitmap>(n, n, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    const int top = image.pixelHeight() - n;
    for (int y = 0; y < n; ++y)
        std::copy_n(image.row(top + y), 4 * n, bitmap->getRowAddress(y));
    return bitmap;
}

const std::uint8_t* px(const KWBitmap& b, int x, int y) { return b.getRowAddress(y) + 4 * x; }

/// Pixels whose colour is mostly the given hue: red, green or blue leads
/// the other two by 40 or more.
int countLeading(const KWBitmap& b, int channel)
{
    int n = 0;
    for (int y = 0; y < b.getHeight(); ++y)
        for (int x = 0; x < b.getWidth(); ++x) {
            const std::uint8_t* p = px(b, x, y);
            bool lead = true;
            for (int c = 0; c < 3; ++c)
                if (c != channel && p[channel] < p[c] + 40)
                    lead = false;
            n += lead ? 1 : 0;
        }
    return n;
}

/// The mean column and row (view pixels, y up) of the pixels a channel leads.
void centreOfLeading(const KWBitmap& b, int channel, double& cx, double& cy)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < b.getHeight(); ++y)
        for (int x = 0; x < b.getWidth(); ++x) {
            const std::uint8_t* p = px(b, x, y);
            bool lead = true;
            for (int c = 0; c < 3; ++c)
                if (c != channel && p[channel] < p[c] + 40)
                    lead = false;
            if (lead) {
                sx += x + 0.5;
                sy += b.getHeight() - y - 0.5;
                ++n;
            }
        }
    cx = n ? sx / n : -1;
    cy = n ? sy / n : -1;
}

class Canvas3DOverlaysPictureTest : public ::testing::Test {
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
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        previousApp = theApp;
        theApp = &app;
        document = std::make_unique<QVObjCDocument>();
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        QVDocument* core = document->getDocument();
        QVScene* scene = core->getScene();
        scene->has3DObjects(true);
        core->getViewerState(0)->setOverlayOptions(0x8000);
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setDocument(core);
        viewer->setViewerState(core->getViewerState(0));
        viewer->getViewerState()->setOSCOptions(30);
        scene->setCurrentTime(kCMTimeZero);
        // The perspective view, turned 0.45 rad about X and -0.6 about Y, so
        // that every axis shows.
        viewer->selectCamera(1, false);
        if (VxCamera* c = viewer->getViewerState()->getCurrentCamera().get())
            c->setEulerRotation(KWVector3<double>(0.45, -0.6, 0));
        window.contentView()->addSubview(viewer);
        for (int option = 0; option < 18; ++option)
            viewer->setOverlayOption(option, option == 9 || option == 15);
        for (QVOverlay* o : viewer->overlays())
            if (auto* c = dynamic_cast<QVCompassOverlay*>(o))
                compass = c;
        ASSERT_NE(compass, nullptr);
        // A clock that stands still: no forced re-render after 0.5 s.
        compass->setClock([] { return std::int64_t(1); });
        window.makeKeyAndOrderFront();
        ASSERT_TRUE(waitForFrames()) << "the frame never reached the canvas";
    }
    void TearDown() override
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        if (viewer)
            viewer->removeFromSuperview();
        loop.runUntilIdle();
        viewer.reset();
        document.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::MainLoop::install(nullptr);
    }
    bool waitForFrames()
    {
        std::uint64_t before = 0;
        for (int i = 0; i < 100; ++i) {
            const std::uint64_t shown = viewer->displayedFrameCount();
            if (shown > 0 && shown == before && viewer->displayQueueEmpty() && i > 0)
                return true;
            before = shown;
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            ui::offscreen::advance(application, 1);
        }
        return false;
    }
    std::shared_ptr<KWBitmap> shot()
    {
        // A new frame for each picture (the viewer draws over its frames).
        viewer->postRedisplay();
        return corner(ui::offscreen::renderToImage(window, 1));
    }
    /// Hovers a part and lets the growth run its ten ticks.
    void hover(int part)
    {
        compass->setActivePart(part);
        compass->startAnimationsForDraw();
        for (int tick = 0; tick < 10; ++tick)
            compass->animate();
        ASSERT_TRUE(compass->animDone());
    }
    /// Written by PLEXA_UPDATE_GOLDEN=1 runs, compared otherwise.
    static void golden(const std::shared_ptr<KWBitmap>& got, const char* name)
    {
        plexa::test::expectGoldenImage(got, kData + name, name);
    }
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(0, 0, 800, 600)};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    std::unique_ptr<QVObjCDocument> document;
    std::shared_ptr<QVGLViewer> viewer;
    QVCompassOverlay* compass = nullptr;
};

TEST_F(Canvas3DOverlaysPictureTest, AtRestOnlyThePositiveAxesShowWhereTheCameraTurnsThem)
{
    const std::shared_ptr<KWBitmap> b = shot();
    EXPECT_EQ(compass->directDraws(), 0) << "the offscreen texture is used";
    EXPECT_GE(compass->renders(), 1);
    golden(b, "compass-rest.png");
    // Drawn again with nothing changed, the stored texture is drawn as it is.
    const int renders = compass->renders();
    const std::shared_ptr<KWBitmap> again = shot();
    EXPECT_EQ(compass->renders(), renders) << "the texture is reused";
    EXPECT_EQ(plexa::test::imageDifference(*again, *b).worst, 0);
    // Red, green and blue arrows all show, and nothing is drawn outside the
    // compass's square (view pixels 0..128 of the corner).
    for (int c = 0; c < 3; ++c)
        EXPECT_GT(countLeading(*b, c), 20) << "channel " << c;
    const std::uint8_t* outside = px(*b, 150, 5);
    const std::uint8_t* grey = px(*b, 155, 155);
    EXPECT_EQ(std::abs(outside[0] - grey[0]) + std::abs(outside[1] - grey[1]) + std::abs(outside[2] - grey[2]), 0);
    // Where the turn puts the arrows: each axis turned by the compass's
    // angles (z about Z, y about Y, x about X, applied to the axis in the
    // reverse order) leans to the side of the centre its x and y say.
    float ax = 0, ay = 0, az = 0;
    compass->orientation(ax, ay, az);
    const double k = 3.14159265358979 / 180, cx = std::cos(ax * k), sx = std::sin(ax * k), cy = std::cos(ay * k),
                 sy = std::sin(ay * k), cz = std::cos(az * k), sz = std::sin(az * k);
    auto turned = [&](double x, double y, double z, double& tx, double& ty) {
        const double y1 = y * cx - z * sx, z1 = y * sx + z * cx;
        const double x2 = x * cy + z1 * sy;
        tx = x2 * cz - y1 * sz;
        ty = x2 * sz + y1 * cz;
    };
    const double c0 = 0.8 * 64; // the compass centre
    const double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int c = 0; c < 3; ++c) {
        double tx = 0, ty = 0, mx = 0, my = 0;
        turned(axes[c][0], axes[c][1], axes[c][2], tx, ty);
        centreOfLeading(*b, c, mx, my);
        if (std::fabs(tx) > 0.3) {
            EXPECT_EQ(mx > c0, tx > 0) << "axis " << c << " x " << tx << " drawn at " << mx;
        }
        if (std::fabs(ty) > 0.3) {
            EXPECT_EQ(my > c0, ty > 0) << "axis " << c << " y " << ty << " drawn at " << my;
        }
    }
    // At rest no cube: the centre is one of the axis lines' meeting point,
    // not the cube's grey face.
    const std::uint8_t* mid = px(*b, static_cast<int>(c0), 160 - static_cast<int>(c0) - 1);
    EXPECT_FALSE(mid[0] > 150 && mid[1] > 150 && mid[2] > 150);
}

TEST_F(Canvas3DOverlaysPictureTest, HoveredItGrowsIntoTheCubeAndSixArrowsWithTheTitle)
{
    hover(2);
    const std::shared_ptr<KWBitmap> b = shot();
    golden(b, "compass-hovered.png");
    // The cube's light grey face sits at the centre.
    const double c0 = 0.8 * 64;
    const std::uint8_t* mid = px(*b, static_cast<int>(c0), 160 - static_cast<int>(c0) - 1);
    EXPECT_GT(mid[0], 110);
    EXPECT_NEAR(mid[0], mid[2], 30);
    // The title "Right" over the compass: white text pixels above 1.6 M.
    int white = 0;
    for (int y = 0; y < 160 - static_cast<int>(1.6 * 64); ++y)
        for (int x = 0; x < 128; ++x) {
            const std::uint8_t* p = px(*b, x, y);
            white += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
        }
    EXPECT_GT(white, 10) << "the title";
    // Leaving it: after the shrink the title is gone and the cube too.
    compass->setActivePart(0);
    compass->startAnimationsForDraw();
    for (int tick = 0; tick < 10; ++tick)
        compass->animate();
    const std::shared_ptr<KWBitmap> after = shot();
    const plexa::test::ImageDifference diff = plexa::test::imageDifference(*after, *shot());
    EXPECT_EQ(diff.worst, 0) << "nothing moves at rest";
    const std::shared_ptr<KWBitmap> rest = shot();
    int whiteAfter = 0;
    for (int y = 0; y < 160 - static_cast<int>(1.6 * 64); ++y)
        for (int x = 0; x < 128; ++x) {
            const std::uint8_t* p = px(*rest, x, y);
            whiteAfter += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
        }
    EXPECT_EQ(whiteAfter, 0);
}

TEST_F(Canvas3DOverlaysPictureTest, TheOffscreenTextureAndTheDirectDrawingAgreeWhereThePictureIsSmooth)
{
    for (int part : {0, 2}) {
        if (part)
            hover(part);
        const std::shared_ptr<KWBitmap> textured = shot();
        compass->setDirectDrawing(true);
        const int before = compass->directDraws();
        const std::shared_ptr<KWBitmap> direct = shot();
        EXPECT_GT(compass->directDraws(), before);
        compass->setDirectDrawing(false);
        // Smooth: the direct picture varies by at most 3/255 over the 5 x 5
        // pixels around (edges and lines are drawn differently by the two
        // roads: supersampled and reduced, or aliased with 2-pixel lines).
        int compared = 0, coloured = 0, worst = 0;
        const int n = direct->getWidth();
        for (int y = 2; y < n - 2; ++y)
            for (int x = 2; x < n - 2; ++x) {
                bool smooth = true;
                const std::uint8_t* c = px(*direct, x, y);
                for (int dy = -2; dy <= 2 && smooth; ++dy)
                    for (int dx = -2; dx <= 2 && smooth; ++dx) {
                        const std::uint8_t* q = px(*direct, x + dx, y + dy);
                        for (int k = 0; k < 3; ++k)
                            if (std::abs(q[k] - c[k]) > 3)
                                smooth = false;
                    }
                if (!smooth)
                    continue;
                ++compared;
                const std::uint8_t* t = px(*textured, x, y);
                const std::uint8_t* g = px(*direct, 155, 155);
                if (std::abs(c[0] - g[0]) + std::abs(c[1] - g[1]) + std::abs(c[2] - g[2]) > 30)
                    ++coloured;
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(t[k] - c[k]));
            }
        EXPECT_LE(worst, 2) << "part " << part;
        EXPECT_GT(compared, 10000) << "part " << part;
        if (part) {
            EXPECT_GT(coloured, 50) << "smooth pixels of the cube's faces";
        }
    }
}

TEST_F(Canvas3DOverlaysPictureTest, TheFixtureShowsTheStripTheCompassTheCamerasTheLightAndTheInsetPreview)
{
    QVDocument* core = document->getDocument();
    QVScene* scene = core->getScene();
    // Two cameras and a light beside the sample's layers, in front of the
    // view's perspective camera.
    auto place = [&](QVTransformNode* node, double x, double y, double z) {
        scene->addRootNodeBefore(node, nullptr);
        node->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
        node->getPositionChannel().getX().setValue(kCMTimeZero, x, false);
        node->getPositionChannel().getY().setValue(kCMTimeZero, y, false);
        node->getPositionChannel().getZ().setValue(kCMTimeZero, z, false);
    };
    auto* cameraA = new QVCamera(nullptr, "Camera A", 0);
    place(cameraA, -250, 60, 300);
    auto* cameraB = new QVCamera(nullptr, "Camera B", 0);
    place(cameraB, -190, -90, 200);
    cameraB->getRotationChannel().getY().setValue(kCMTimeZero, 0.6, false);
    auto* light = new QVLight(nullptr, "Light", 0);
    place(light, 0, 150, 250);
    viewer->selectCamera(1, false);
    if (VxCamera* c = viewer->getViewerState()->getCurrentCamera().get())
        c->setEulerRotation(KWVector3<double>(0.15, -0.25, 0));
    // Without the 3D overlays' options first, then with the strip (8), the
    // compass (9), the inset view (10) and the cameras and lights (14).
    for (int option = 0; option < 18; ++option)
        viewer->setOverlayOption(option, option == 15);
    ASSERT_TRUE(waitForFrames());
    const std::shared_ptr<KWBitmap> bare = whole(ui::offscreen::renderToImage(window, 1));
    for (int option : {8, 9, 14})
        viewer->setOverlayOption(option, true);
    // The cameras' option posts a value change, which puts a shown inset
    // view away: the inset view comes after its delivery.
    loop.runUntilIdle();
    viewer->setOverlayOption(10, true);
    QVInsetViewOverlay* inset = nullptr;
    QVCameraOptionsOverlay* strip = nullptr;
    for (QVOverlay* o : viewer->overlays()) {
        if (auto* i = dynamic_cast<QVInsetViewOverlay*>(o))
            inset = i;
        if (auto* st = dynamic_cast<QVCameraOptionsOverlay*>(o))
            strip = st;
    }
    ASSERT_NE(inset, nullptr);
    ASSERT_NE(strip, nullptr);
    inset->renderFrame();
    ASSERT_EQ(inset->rendersRequested(), 1) << "a preview job went to the render queue";
    for (int i = 0; i < 200 && !inset->hasImage(); ++i) {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        ui::offscreen::advance(application, 1);
    }
    ASSERT_TRUE(inset->hasImage()) << "the preview rendered; in flight " << inset->renderInFlight();
    ASSERT_TRUE(waitForFrames());
    viewer->postRedisplay();
    const std::shared_ptr<KWBitmap> b = whole(ui::offscreen::renderToImage(window, 1));
    plexa::test::expectGoldenImage(b, kData + "canvas-3d-overlays.png", "canvas-3d-overlays.png");
    // Without the golden: each overlay changed the view where it draws.
    const QVCameraOptionsOverlay::Layout l = strip->layout();
    EXPECT_GT(changedIn(*b, *bare, l.button.x, l.button.y, l.button.x + l.button.width, l.button.y + l.button.height), 50)
        << "the camera button";
    EXPECT_GT(changedIn(*b, *bare, l.icons[0].x, l.icons[0].y, l.icons[0].x + l.icons[0].width,
                        l.icons[0].y + l.icons[0].height),
              50)
        << "the dolly icon";
    EXPECT_GT(changedIn(*b, *bare, 0, 0, 128, 128), 50) << "the compass";
    const QVInsetViewOverlay::Rect r = inset->lastRect();
    EXPECT_NEAR(r.x, 800 - r.width - 11, 1);
    EXPECT_NEAR(r.y, 9, 1);
    EXPECT_GT(changedIn(*b, *bare, r.x, r.y, r.x + r.width, r.y + r.height), r.width * r.height / 4) << "the preview";
    // Its label, the camera it shows, in light text along its top.
    EXPECT_EQ(inset->cameraLabel(), QVLocalizedUTF8("Active Camera Name"));
    int label = 0;
    for (int y = static_cast<int>(r.y + r.height - 22); y < static_cast<int>(r.y + r.height - 4); ++y)
        for (int x = static_cast<int>(r.x + 4); x < static_cast<int>(r.x + 100); ++x) {
            const std::uint8_t* q = b->getRowAddress(b->getHeight() - 1 - y) + 4 * x;
            label += q[0] > 180 && q[1] > 180 && q[2] > 180 ? 1 : 0;
        }
    EXPECT_GT(label, 20) << "the camera's name";
    // Each camera's body where its matrix puts it (a frame camera draws its
    // body at the focal distance along its z), the light at its position.
    KWMatrix44Tmpl<double> W;
    viewer->getWorldToViewTransform(W);
    QVRenderState* rs = viewer->renderState();
    ASSERT_NE(rs, nullptr);
    for (QVCamera* c : {cameraA, cameraB}) {
        KWMatrix44Tmpl<double> M;
        c->getTransformMatrix(&M, *rs);
        M.orthoNormalize();
        const KWPtr<QVSceneCamera> at = c->cameraAtTime(kCMTimeZero);
        const double f = at && at->getCameraModel() == kCameraModelFrame ? at->getFocalDistance() : 0;
        const KWVector3<double> v = (W * M).transform(KWVector3<double>(0, 0, f));
        EXPECT_GT(changedIn(*b, *bare, v.x - 25, v.y - 25, v.x + 25, v.y + 25), 5)
            << c->getName().toUTF8() << " at " << v.x << ", " << v.y;
    }
    const double lx = light->getPositionChannel().getX().getValueAsDouble(kCMTimeZero);
    const double ly = light->getPositionChannel().getY().getValueAsDouble(kCMTimeZero);
    const double lz = light->getPositionChannel().getZ().getValueAsDouble(kCMTimeZero);
    const KWVector3<double> v = W.transform(KWVector3<double>(lx, ly, lz));
    EXPECT_GT(changedIn(*b, *bare, v.x - 25, v.y - 25, v.x + 25, v.y + 25), 5) << "the light at " << v.x << ", " << v.y;
}

// The strip's three icons and the compass each give the view a tool-tip
// rectangle where they are drawn; when the view's size changes they are
// registered again at their new places, the old ones gone.
TEST_F(Canvas3DOverlaysPictureTest, TheIconsAndTheCompassHaveToolTipsThatFollowTheViewsSize)
{
    viewer->setOverlayOption(8, true); // the strip, beside the compass
    QVCameraOptionsOverlay* strip = nullptr;
    for (QVOverlay* o : viewer->overlays())
        if (auto* st = dynamic_cast<QVCameraOptionsOverlay*>(o))
            strip = st;
    ASSERT_NE(strip, nullptr);
    (void)shot();
    // View pixels (y up) to window points (y down) at backing scale 1.
    const auto tipAt = [&](double x, double y) {
        return window.toolTipAt(ui::Point{x, viewer->frame().height() - y});
    };
    const auto expectTips = [&](const char* what) {
        SCOPED_TRACE(what);
        const QVCameraOptionsOverlay::Layout l = strip->layout();
        ASSERT_EQ(l.iconCount, 3);
        const char* keys[3] = {"Dolly Camera Tool Tooltip", "Orbit Camera Tool Tooltip", "Pan Camera Tool Tooltip"};
        for (int i = 0; i < 3; ++i) {
            const QVCameraOptionsOverlay::Rect& r = l.icons[static_cast<std::size_t>(i)];
            EXPECT_NE(strip->toolTipTag(i), 0u) << i;
            EXPECT_EQ(tipAt(r.x + r.width / 2, r.y + r.height / 2), QVLocalizedUTF8(keys[i])) << i;
            EXPECT_EQ(tipAt(r.x + 1, r.y + 1), QVLocalizedUTF8(keys[i])) << "its corner " << i;
        }
        EXPECT_EQ(tipAt(l.button.x + 4, l.button.y + 4), "") << "the camera button has none";
        EXPECT_EQ(tipAt(64, 64), QVLocalizedUTF8("Compass Tooltip"));
        EXPECT_EQ(tipAt(400, 300), "") << "nor the canvas";
        EXPECT_EQ(viewer->toolTipRects().size(), 4u) << "one per icon and the compass";
    };
    expectTips("800 x 600");
    const std::uint64_t orbit = strip->toolTipTag(1);
    const QVCameraOptionsOverlay::Rect before = strip->layout().icons[1];
    viewer->setFrame(ui::Rect(0, 0, 700, 500));
    (void)shot();
    const QVCameraOptionsOverlay::Rect after = strip->layout().icons[1];
    EXPECT_NE(after.x, before.x);
    EXPECT_NE(strip->toolTipTag(1), orbit) << "registered again";
    expectTips("700 x 500");
    EXPECT_EQ(tipAt(before.x + before.width / 2, before.y + before.height / 2 - 100), "")
        << "nothing left at the old place";
}

// The camera overlay leaves out the camera the view looks through, and a
// camera that is not active now or whose volume holds the viewing camera
// unless it is selected; the scene's active camera is the one drawn in the
// active colour.
TEST_F(Canvas3DOverlaysPictureTest, TheCameraOverlayLeavesOutTheViewedAndInactiveCamerasAndMarksTheActiveOne)
{
    QVDocument* core = document->getDocument();
    QVScene* scene = core->getScene();
    auto place = [&](QVTransformNode* node, double x, double start) {
        scene->addRootNodeBefore(node, nullptr);
        node->getRootChannel()->setTimeExtent(KWTimeRange(CMTimeMake(static_cast<std::int64_t>(start), 1), CMTimeMake(100, 1)));
        node->getPositionChannel().getX().setValue(kCMTimeZero, x, false);
        node->getPositionChannel().getZ().setValue(kCMTimeZero, 250, false);
    };
    auto* now = new QVCamera(nullptr, "Camera Now", 0);
    place(now, -200, 0);
    auto* later = new QVCamera(nullptr, "Camera Later", 0);
    place(later, 200, 50); // starts at 50 s: not active at time 0
    viewer->selectCamera(1, false);
    viewer->setOverlayOption(14, true);
    QVCameraOverlay* cameras = nullptr;
    for (QVOverlay* o : viewer->overlays())
        if (auto* c = dynamic_cast<QVCameraOverlay*>(o))
            cameras = c;
    ASSERT_NE(cameras, nullptr);
    // Indices of the overlay's list (the sample has a camera of its own).
    std::vector<QVCamera*> list;
    cameras->getAllCameraNodes(list, scene);
    const auto indexOf = [&](const QVCamera* c) {
        return static_cast<std::size_t>(std::find(list.begin(), list.end(), c) - list.begin());
    };
    const auto drawn = [&](const QVCamera* c) {
        const std::vector<std::size_t>& d = cameras->lastDrawn();
        return std::find(d.begin(), d.end(), indexOf(c)) != d.end();
    };
    ASSERT_LT(indexOf(now), list.size());
    ASSERT_LT(indexOf(later), list.size());
    const std::uint32_t active = scene->getActiveCamera(kCMTimeZero);
    ASSERT_NE(active, later->getInstanceID()) << "the later camera is not active at 0";
    const QVCamera* activeCamera = nullptr;
    for (QVCamera* c : list)
        if (c->getInstanceID() == active)
            activeCamera = c;
    ASSERT_NE(activeCamera, nullptr);
    scene->clearSelection();
    (void)shot();
    EXPECT_TRUE(drawn(now));
    EXPECT_FALSE(drawn(later)) << "not active now and not selected";
    EXPECT_TRUE(drawn(activeCamera));
    EXPECT_EQ(cameras->lastDrawnActive(), static_cast<long>(indexOf(activeCamera))) << "drawn in the active colour";

    scene->selectObject(later, false, false);
    (void)shot();
    EXPECT_TRUE(drawn(later)) << "selected, the inactive camera is drawn";
    EXPECT_NE(cameras->lastDrawnActive(), static_cast<long>(indexOf(later))) << "in the plain colour";

    // Looking through a camera: it is not drawn, the others still are.
    scene->clearSelection();
    viewer->selectCamera(static_cast<int>(now->getInstanceID()), false);
    (void)shot();
    EXPECT_FALSE(drawn(now)) << "the viewed camera is left out";
    EXPECT_FALSE(drawn(later));

    // A camera standing where the viewed one stands holds the eye in its
    // volume: drawn only while selected. One beside it is drawn as ever.
    auto* around = new QVCamera(nullptr, "Camera Around", 0);
    place(around, -200, 0);
    auto* beside = new QVCamera(nullptr, "Camera Beside", 0);
    place(beside, 0, 0);
    cameras->getAllCameraNodes(list, scene);
    ASSERT_LT(indexOf(around), list.size());
    ASSERT_LT(indexOf(beside), list.size());
    (void)shot();
    EXPECT_FALSE(drawn(around)) << "its volume holds the viewing camera";
    EXPECT_TRUE(drawn(beside));
    scene->selectObject(around, false, false);
    (void)shot();
    EXPECT_TRUE(drawn(around)) << "selected, it is drawn all the same";
    scene->clearSelection();
    viewer->selectCamera(1, false);
}

} // namespace qvcanvas3doverlayspicture_test
