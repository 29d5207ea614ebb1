// Expose's pictures drawn by GL on llvmpipe in a 320 x 240 offscreen viewer
// of samples/render/layers2d (five image layers in one group): after the
// open animation every tile shows its object's own picture, outlined, one
// tile highlighted; against its golden (tests/data/Talvex/Viewer/README.md)
// and checked without it (each solid picture's colour at its tile's centre,
// as the picture's file holds it); and the graphics processor's texture
// against the processor's bitmap uploaded: within 2/255 everywhere.

#include "support/GoldenImage.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVExposeOverlay.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVObjectHighlightOverlay.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <imageio/KWImageIO.h>
#include <paneline/QVUIComponents.h>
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
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace qvexposepictures_test {

const std::string kViewerData = std::string(PLEXA_TEST_DATA_DIR "/Talvex/Viewer/");
const std::string kSamples = std::string(PLEXA_TEST_DATA_DIR "/../../samples/render/");

std::shared_ptr<KWBitmap> bitmapOf(const ui::Image& image)
{
    auto bitmap = std::make_shared<KWBitmap>(image.pixelWidth(), image.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::copy_n(image.row(y), 4 * image.pixelWidth(), bitmap->getRowAddress(y));
    return bitmap;
}

const std::uint8_t* pixelAt(const KWBitmap& b, int x, int y) { return b.getRowAddress(y) + 4 * x; }

class ExposePicturesTest : public ::testing::Test {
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
        technology = QVPreferenceManager::Instance()->getRenderingTechnology();
        QVExposeOverlay::setClock([this] { return clock; });
    }
    /// Opens the sample (samples/render/NAME or another folder's path) in the
    /// 320 x 240 viewer and waits for its first frame.
    void load(const std::string& path)
    {
        std::string why;
        document = std::make_unique<QVObjCDocument>();
        ASSERT_TRUE(document->readFromURL(path, kQVProjectTypeIdentifier, &why)) << why;
        QVDocument* core = document->getDocument();
        core->getScene()->setCurrentTime(kCMTimeZero);
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 320, 240));
        viewer->setDocument(core);
        viewer->setViewerState(core->getViewerState(0));
        window.contentView()->addSubview(viewer);
        window.makeKeyAndOrderFront();
        ASSERT_TRUE(waitForFrames()) << "the frame never reached the canvas";
    }

    void TearDown() override
    {
        // The roving tip is one for the process; its window belongs to this
        // case's application, which goes with the fixture.
        QVHUDRovingTip::endTip();
        QVPreferenceManager::Instance()->setRenderingTechnology(technology);
        QVExposeOverlay::setClock(nullptr);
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
    /// Opens expose on every object and lets the open animation end.
    QVExposeOverlay* openExpose()
    {
        load(kSamples + "layers2d.plxn");
        if (!viewer)
            return nullptr;
        viewer->enableExposeAllObjects();
        auto* expose = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
        if (!expose)
            return nullptr;
        clock += 0.31;
        expose->heartbeat();
        EXPECT_TRUE(waitForFrames());
        return expose;
    }
    std::shared_ptr<KWBitmap> shot()
    {
        viewer->postRedisplay();
        return bitmapOf(ui::offscreen::renderToImage(window, 1));
    }
    QVImageElement* element(const char* name) { return dynamic_cast<QVImageElement*>(node(name)); }
    QVSceneNode* node(const char* name)
    {
        QVScene* scene = document->getDocument()->getScene();
        for (auto it = scene->begin(); it != scene->end(); ++it)
            if ((*it)->getName().toUTF8() == name)
                return *it;
        return nullptr;
    }
    /// Pixels of a view rectangle (view pixels, y up) that differ between
    /// two shots by more than 8/255 in a channel.
    static int changedIn(const KWBitmap& a, const KWBitmap& b, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        const int H = a.getHeight();
        for (int y = std::max(0, y0); y < std::min(H, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(a.getWidth(), x1); ++x) {
                const std::uint8_t* p = pixelAt(a, x, H - 1 - y);
                const std::uint8_t* q = pixelAt(b, x, H - 1 - y);
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(p[c]) - int(q[c])) > 8) {
                        ++n;
                        break;
                    }
            }
        return n;
    }
    const QVExposeObject* entryOf(const QVExposeOverlay& expose, std::uint32_t id)
    {
        for (const auto& entry : *expose.exposeObjects())
            if (entry->objectID == id)
                return entry.get();
        return nullptr;
    }

    double clock = 100.0;
    VxRenderingTechnology technology;
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(0, 0, 320, 240)};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    std::unique_ptr<QVObjCDocument> document;
    std::shared_ptr<QVGLViewer> viewer;
};

TEST_F(ExposePicturesTest, EveryTileShowsItsObjectsOwnPictureOnceTheTilesHaveFlownIn)
{
    QVExposeOverlay* expose = openExpose();
    ASSERT_NE(expose, nullptr);
    ASSERT_NE(expose->exposeObjects(), nullptr);
    ASSERT_EQ(expose->exposeObjects()->size(), 5u) << "the five image layers";
    QVImageElement* blue = element("layers2d-blue.png");
    ASSERT_NE(blue, nullptr);
    expose->highlightObjectWithID(blue->getObjectID());
    // The tile's name in the roving tip, which lets the pointer through.
    ASSERT_TRUE(QVHUDRovingTip::isTipUp());
    EXPECT_EQ(QVHUDRovingTip::text(), "layers2d-blue.png");
    ASSERT_NE(QVHUDRovingTip::tip(), nullptr);
    EXPECT_TRUE(QVHUDRovingTip::tip()->ignoresMouseEvents());
    const std::shared_ptr<KWBitmap> got = shot();
    EXPECT_TRUE(expose->picturesDrawn());
    EXPECT_TRUE(expose->outlinesDrawn());
    plexa::test::expectGoldenImage(*got, kViewerData + "expose-layers2d.png", "expose-layers2d.png");

    // Without the golden: each opaque solid picture's own colour (from its
    // file) at the centre of its tile; the highlighted tile under its veil.
    const int H = got->getHeight();
    for (const char* name : {"layers2d-red.png", "layers2d-blue.png"}) {
        SCOPED_TRACE(name);
        QVImageElement* object = element(name);
        ASSERT_NE(object, nullptr);
        const QVExposeObject* entry = entryOf(*expose, object->getObjectID());
        ASSERT_NE(entry, nullptr);
        const std::shared_ptr<KWBitmap> file = KWImageIO::readPNG(KWURL(KWString((kSamples + name).c_str())));
        ASSERT_NE(file, nullptr);
        const std::uint8_t* want = pixelAt(*file, file->getWidth() / 2, file->getHeight() / 2);
        const QVExposeRect& tile = entry->tileRect;
        const int x = static_cast<int>((tile.left + tile.right) / 2);
        const int y = H - 1 - static_cast<int>((tile.top + tile.bottom) / 2);
        const std::uint8_t* seen = pixelAt(*got, x, y);
        for (int c = 0; c < 3; ++c) {
            double expected = want[c];
            if (entry->highlighted) {
                // The selection veil: (182, 214, 255) at one half over it.
                const double veil[3] = {182, 214, 255};
                expected = 0.5 * veil[c] + 0.5 * want[c];
            }
            EXPECT_NEAR(seen[c], expected, 3.0) << "channel " << c << " at (" << x << ", " << y << ")";
        }
    }

    // The pointer off every tile: the tip ends with its window, and a tile
    // under the pointer again brings back one that lets the pointer through.
    EXPECT_EQ(expose->hitCheckPoint(KWVector2<float>(-10.0f, -10.0f)), 0);
    EXPECT_FALSE(QVHUDRovingTip::isTipUp());
    EXPECT_EQ(QVHUDRovingTip::tip(), nullptr);
    const QVExposeObject* blueEntry = entryOf(*expose, blue->getObjectID());
    ASSERT_NE(blueEntry, nullptr);
    const QVExposeRect& blueTile = blueEntry->tileRect;
    EXPECT_EQ(expose->hitCheckPoint(KWVector2<float>((blueTile.left + blueTile.right) / 2,
                                                     (blueTile.top + blueTile.bottom) / 2)),
              blueEntry->index + 1);
    ASSERT_TRUE(QVHUDRovingTip::isTipUp());
    EXPECT_EQ(QVHUDRovingTip::text(), "layers2d-blue.png");
    ASSERT_NE(QVHUDRovingTip::tip(), nullptr);
    EXPECT_TRUE(QVHUDRovingTip::tip()->ignoresMouseEvents());
}

// The pictures fly from the start; the tiles' outlines come only once the
// open animation has ended, and never while the tiles fly back.
TEST_F(ExposePicturesTest, TheTilesAreOutlinedOnlyOnceOpenAndNeverWhileClosing)
{
    load(kSamples + "layers2d.plxn");
    ASSERT_NE(viewer, nullptr);
    viewer->enableExposeAllObjects();
    auto* expose = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
    ASSERT_NE(expose, nullptr);
    ASSERT_NE(expose->world(), nullptr) << "opening builds the pictures' world";
    struct Step {
        const char* what;
        double advance;
        bool close;
        bool outlines;
    };
    const Step steps[] = {
        {"half way in", 0.15, false, false},
        {"flown in", 0.16, false, true},
        {"flying back", 0.0, true, false},
        {"half way back", 0.15, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        clock += s.advance;
        if (s.close)
            expose->disable();
        else
            expose->heartbeat();
        shot();
        EXPECT_TRUE(expose->picturesDrawn());
        EXPECT_EQ(expose->outlinesDrawn(), s.outlines);
    }
}

// The tiles' pictures are built in normal blending without editing the
// objects: an animated blend mode keeps its keyframes (setting the mode
// for the build would key it at the current time on every draw).
TEST_F(ExposePicturesTest, BuildingTheTilesLeavesAnAnimatedBlendModeAsItWas)
{
    load(kSamples + "layers2d.plxn");
    QVImageElement* stencil = element("layers2d-stencil.png");
    ASSERT_NE(stencil, nullptr);
    const int mode = stencil->getBlendMode(kCMTimeZero);
    ASSERT_NE(mode, 0) << "the stencil layer blends by a mode of its own";
    QVChannel& blend = stencil->getBlendModeChannel();
    blend.addKeypointAt(CMTimeMake(10, 30));
    blend.addKeypointAt(CMTimeMake(20, 30));
    ASSERT_EQ(blend.getNumberOfKeyframes(), 2u);
    viewer->enableExposeAllObjects();
    auto* expose = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
    ASSERT_NE(expose, nullptr);
    clock += 0.31;
    expose->heartbeat();
    ASSERT_TRUE(waitForFrames());
    shot();
    EXPECT_TRUE(expose->picturesDrawn());
    EXPECT_EQ(blend.getNumberOfKeyframes(), 2u) << "no keyframe added at the current time";
    EXPECT_EQ(stencil->getBlendMode(kCMTimeZero), mode);
    EXPECT_EQ(stencil->getBlendMode(CMTimeMake(15, 30)), mode);
}

TEST_F(ExposePicturesTest, TheGraphicsProcessorsTextureAndTheProcessorsBitmapAgree)
{
    QVExposeOverlay* expose = openExpose();
    ASSERT_NE(expose, nullptr);
    // Each renderer chosen, as the canvas would otherwise take the
    // processor where GL is a software rasterizer.
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    preferences->setRendererChoice(false);
    const std::shared_ptr<KWBitmap> onGPU = shot();
    const bool drawnOnGPU = expose->picturesDrawn();
    preferences->setRendererChoice(true);
    const std::shared_ptr<KWBitmap> onCPU = shot();
    const bool drawnOnCPU = expose->picturesDrawn();
    preferences->setRendererChoice(std::nullopt);
    preferences->setRenderingTechnology(technology);
    ASSERT_TRUE(drawnOnGPU);
    ASSERT_TRUE(drawnOnCPU);
    int worst = 0, painted = 0;
    for (int y = 0; y < onGPU->getHeight(); ++y)
        for (int x = 0; x < onGPU->getWidth(); ++x) {
            const std::uint8_t* a = pixelAt(*onGPU, x, y);
            const std::uint8_t* b = pixelAt(*onCPU, x, y);
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
        }
    // Both drew the tiles: the red picture's tile is red on both.
    QVImageElement* red = element("layers2d-red.png");
    ASSERT_NE(red, nullptr);
    const QVExposeObject* entry = entryOf(*expose, red->getObjectID());
    ASSERT_NE(entry, nullptr);
    const int x = static_cast<int>((entry->tileRect.left + entry->tileRect.right) / 2);
    const int y = onGPU->getHeight() - 1 - static_cast<int>((entry->tileRect.top + entry->tileRect.bottom) / 2);
    for (const auto& b : {onGPU, onCPU})
        if (pixelAt(*b, x, y)[0] > 200 && pixelAt(*b, x, y)[1] < 60)
            ++painted;
    EXPECT_EQ(painted, 2);
    EXPECT_LE(worst, 2) << "the two roads differ by more than 2/255";
}

TEST_F(ExposePicturesTest, TheDropZonesOverlayNamesTheEmptyZoneAndLeavesTheFilledOneAsItIs)
{
    load(std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/dropzones.plxn"));
    ASSERT_NE(viewer, nullptr);
    // The zone showing frame.png counts as filled (as after a drop).
    QVImageElement* filled = element("frame.png");
    ASSERT_NE(filled, nullptr);
    ASSERT_TRUE(filled->isDropZone());
    filled->getDropReplacedChannel().setValue(kCMTimeZero, 1.0, false);
    viewer->getViewerState()->setOSCOptions(viewer->getViewerState()->getOSCOptions() | 0x10);
    viewer->getViewerState()->setUseDropZones(true);
    const std::shared_ptr<KWBitmap> without = shot();
    viewer->enableDropZones(nullptr, nullptr);
    ASSERT_NE(viewer->getDropZonesOverlay(), nullptr);
    const std::shared_ptr<KWBitmap> got = shot();
    plexa::test::expectGoldenImage(*got, kViewerData + "dropzones-overlay.png", "dropzones-overlay.png");
    // Without the golden: the 192 x 108 frame centred in the view at zoom 1;
    // the empty zone's name in light text at its centre, film (56, -30),
    // view (216, 90); nothing added over the filled zone, film (-40, 20),
    // view (120, 140).
    int light = 0;
    for (int y = 90 - 8; y < 90 + 8; ++y)
        for (int x = 216 - 30; x < 216 + 30; ++x) {
            const std::uint8_t* p = pixelAt(*got, x, got->getHeight() - 1 - y);
            light += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
        }
    EXPECT_GT(light, 20) << "the empty zone's name";
    EXPECT_EQ(changedIn(*without, *got, 120 - 48, 140 - 27, 120 + 48, 140 + 27), 0) << "the filled zone shows nothing";
}

TEST_F(ExposePicturesTest, TheHighlightOverlayOutlinesALayerACameraAndALight)
{
    load(kSamples + "lit.plxn");
    ASSERT_NE(viewer, nullptr);
    viewer->getViewerState()->setOSCOptions(viewer->getViewerState()->getOSCOptions() | 0x10);
    const std::shared_ptr<KWBitmap> without = shot();
    viewer->enableObjectHighlight();
    auto* highlight = dynamic_cast<QVObjectHighlightOverlay*>(viewer->getObjectHighlightOverlay());
    ASSERT_NE(highlight, nullptr);
    for (const char* name : {"depth3d-red.png", "Camera", "Point"}) {
        QVSceneNode* n = node(name);
        ASSERT_NE(n, nullptr) << name;
        highlight->highlightObjectWithID(n->getObjectID(), false);
    }
    const std::shared_ptr<KWBitmap> got = shot();
    plexa::test::expectGoldenImage(*got, kViewerData + "highlight-overlay.png", "highlight-overlay.png");
    // Without the golden: the highlight colour (229, 229, 103) outlines the
    // 100 x 100 squares and the layer.
    int yellow = 0;
    for (int y = 0; y < got->getHeight(); ++y)
        for (int x = 0; x < got->getWidth(); ++x) {
            const std::uint8_t* p = pixelAt(*got, x, y);
            yellow += std::abs(p[0] - 229) <= 6 && std::abs(p[1] - 229) <= 6 && std::abs(p[2] - 103) <= 12 ? 1 : 0;
        }
    // The sample's point light stands at the camera's focal point: the two
    // squares fall on one another.
    EXPECT_GT(yellow, 4 * 90) << "the squares' edges and the layer's outline";
    EXPECT_GT(changedIn(*without, *got, 0, 0, 320, 240), 0);
}

} // namespace qvexposepictures_test
