// Selecting on the canvas: samples/hello in an 800 x 600 viewer of an
// offscreen window at zoom 1. The edit tool's clicks select the title and
// the background image, and the selection outline is drawn where the
// film-to-view transform puts the title's bounds.

#include "support/GoldenImage.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/Viewer/OnScreenControls/QVShapeBehaviorOSC.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/Viewer/OnScreenControls/QVRotoshapeOnscreenControl.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/OnScreenControls/QVSelectedOSC.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVTransformOSC.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVOverlay.h>
#include <Talvex/Viewer/Tools/QVEditTool.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <paneline/QVUIComponents.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <kernwell/KWBox.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactories.h>
#include <pictora/RSNBRenderQueue.h>
#include <rasterine/Context.h>
#include <runtime/ManualLoop.h>
#include <runtime/Pasteboard.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include <Talvex/Viewer/HKObjectDelegate.h>
#include <handlewick/HKPicking.h>

#include <gtest/gtest.h>

#include <map>

#include <cstring>

#include <array>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

namespace qvglviewerselection_test {

const std::string kData = std::string(PLEXA_TEST_DATA_DIR "/Talvex/Viewer/");

std::shared_ptr<KWBitmap> bitmapOf(const ui::Image& image)
{
    auto bitmap = std::make_shared<KWBitmap>(image.pixelWidth(), image.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::copy_n(image.row(y), 4 * image.pixelWidth(), bitmap->getRowAddress(y));
    return bitmap;
}

// Along the edges of `r` (view pixels, y up, in an 800 x 600 view), every 7
// pixels across and 5 down from 4 in from the corners: how many points were
// checked and at how many `pixel` holds within one pixel (pixelNear).
template <class Pixel>
bool pixelNear(const KWBitmap& got, int vx, int vy, Pixel pixel)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = vx + dx, y = 600 - 1 - (vy + dy);
            if (x >= 0 && y >= 0 && x < 800 && y < 600 && pixel(got.getRowAddress(y) + 4 * x))
                return true;
        }
    return false;
}

template <class Pixel>
std::pair<int, int> edgePointsWhere(const KWBitmap& got, const KWRect<double>& r, Pixel pixel)
{
    const auto near = [&](int vx, int vy) { return pixelNear(got, vx, vy, pixel) ? 1 : 0; };
    const int x0 = static_cast<int>(r.x), x1 = static_cast<int>(r.x + r.width);
    const int y0 = static_cast<int>(r.y), y1 = static_cast<int>(r.y + r.height);
    int checked = 0, hits = 0;
    for (int x = x0 + 4; x < x1 - 4; x += 7) {
        hits += near(x, y0) + near(x, y1);
        checked += 2;
    }
    for (int y = y0 + 4; y < y1 - 4; y += 5) {
        hits += near(x0, y) + near(x1, y);
        checked += 2;
    }
    return {checked, hits};
}

class SelectionTest : public ::testing::Test {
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
        scene = document->getDocument()->getScene();
        // The Title and Background layers each hold an image; a click on
        // the canvas selects the image under it.
        for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
            if (auto* node = dynamic_cast<QVElement*>(static_cast<QVObjectManipulator*>(*it)))
                if (QVSceneNode* parent = node->getParent()) {
                    if (parent->getName() == KWString("Title"))
                        title = node;
                    else if (parent->getName() == KWString("Background"))
                        background = node;
                }
        ASSERT_NE(title, nullptr);
        ASSERT_NE(background, nullptr);

        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
        QVDocument* core = document->getDocument();
        viewer->setDocument(core);
        viewer->setViewerState(core->getViewerState(0));
        // The sample's first viewer shows rulers and safe zones; the
        // selection is looked at without them.
        core->getViewerState(0)->setOverlayOptions(0);
        // The animation path (option 8) goes with every selected node; the
        // other controls are looked at without it.
        core->getViewerState(0)->setOSCOptions(core->getViewerState(0)->getOSCOptions() & ~8u);
        viewer->selectCamera(0, false);
        window.contentView()->addSubview(viewer);
        viewer->zoomToOneHundred();
        window.makeKeyAndOrderFront();
        scene->clearSelection();
    }
    void TearDown() override
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        if (viewer)
            viewer->removeFromSuperview();
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        viewer.reset();
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        document.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::MainLoop::install(nullptr);
    }

    /// Where a view point (y up from the bottom) is in the window (y down).
    static ui::Event click(double viewX, double viewY, ui::ModifierFlags flags = 0, ui::EventType type = ui::EventType::leftMouseDown)
    {
        ui::Event e;
        e.type = type;
        e.locationInWindow = ui::Point{viewX, 600 - viewY};
        e.modifierFlags = flags;
        e.clickCount = 1;
        return e;
    }
    void press(double viewX, double viewY, ui::ModifierFlags flags = 0)
    {
        // Renders still running read the scene the selection changes: let
        // them finish first (the test is about the selection, not that race).
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        viewer->mouseDown(click(viewX, viewY, flags));
        viewer->mouseUp(click(viewX, viewY, flags, ui::EventType::leftMouseUp));
        viewer->onScreenControlsSelectionChanged(); // what the canvas module does on 0x20
        standInOutlines();
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
    }
    /// The selection outline alone in place of the transform controls the
    /// selection now shows (the outline stands in for nodes that get no
    /// other control): after each selection change, every selected node
    /// gets the outline control only.
    void showOutlineOnly() { _outlineOnly = true; }
    void standInOutlines()
    {
        if (!_outlineOnly)
            return;
        viewer->removeAllOnScreenControls();
        auto* outline = QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(
            KWUUID(0xDFA6E40Au, 0x4DEB11D8u, 0xA212000Au, 0x95AF9F7Eu));
        for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it)
            if (auto* n = dynamic_cast<QVSceneNode*>(static_cast<QVObjectManipulator*>(*it)); n && n->isSelected())
                viewer->checkOnScreenControl(outline, true, n);
    }
    bool _outlineOnly = false;
    /// The title's bounds in view pixels, as the outline draws them.
    KWRect<double> titleInView()
    {
        QVRenderState* state = viewer->renderState();
        KWMatrix44Tmpl<double> w, t;
        viewer->getWorldToView(w);
        title->getTransformMatrix(&t, *state);
        const KWMatrix44Tmpl<double> m = w * t;
        KWRect<double> b(0, 0, -1, -1);
        title->getBounds(&b, *state);
        auto map = [&](double x, double y) {
            const double ww = m(3, 0) * x + m(3, 1) * y + m(3, 3);
            return KWVector2<double>(QVOSCRoundToPixel((m(0, 0) * x + m(0, 1) * y + m(0, 3)) / ww),
                                     QVOSCRoundToPixel((m(1, 0) * x + m(1, 1) * y + m(1, 3)) / ww));
        };
        const KWVector2<double> lo = map(b.x, b.y), hi = map(b.x + b.width, b.y + b.height);
        return KWRect<double>(std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::abs(hi.x - lo.x),
                              std::abs(hi.y - lo.y));
    }
    /// Waits until a frame newer than the `shown` frames has been displayed
    /// and nothing is left to display (a redisplay asked for before the call
    /// is then on screen, however slowly the renders ran).
    bool waitForFrame(std::uint64_t shown = 0)
    {
        for (int i = 0; i < 100; ++i) {
            if (viewer->displayedFrameCount() > shown && viewer->displayQueueEmpty())
                return true;
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            ui::offscreen::advance(application, 1);
        }
        return false;
    }

    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(0, 0, 800, 600)};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    std::unique_ptr<QVObjCDocument> document;
    QVScene* scene = nullptr;
    QVElement* title = nullptr;
    QVElement* background = nullptr;
    std::shared_ptr<QVGLViewer> viewer;
};

TEST_F(SelectionTest, ClicksSelectTheTitleShiftAddsTheBackgroundAndEmptyCanvasClears)
{
    showOutlineOnly();
    ASSERT_NE(dynamic_cast<QVEditTool*>(viewer->currentTool()), nullptr);
    const KWRect<double> r = titleInView();
    ASSERT_GT(r.width, 10);
    const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;

    press(cx, cy);
    EXPECT_TRUE(title->isSelected());
    EXPECT_FALSE(background->isSelected());
    // The selection shows: a selection-outline control for the title.
    std::vector<HKOnScreenControl*> controls = viewer->onScreenControls();
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_NE(dynamic_cast<QVSelectedOSC*>(controls[0]), nullptr);
    EXPECT_EQ(controls[0]->objectDelegate()->getSceneNode(), title);

    // Shift-click on the background layer's image (the large square).
    press(560, 300, ui::kShiftKeyMask);
    EXPECT_TRUE(title->isSelected());
    EXPECT_TRUE(background->isSelected());
    EXPECT_EQ(viewer->onScreenControls().size(), 2u);
    // Shift-click on it again takes it out.
    press(560, 300, ui::kShiftKeyMask);
    EXPECT_FALSE(background->isSelected());
    EXPECT_TRUE(title->isSelected());

    // Outside the squares: nothing is hit, the selection clears.
    press(400, 500);
    EXPECT_FALSE(title->isSelected());
    EXPECT_FALSE(background->isSelected());
    EXPECT_TRUE(viewer->onScreenControls().empty());
}

TEST_F(SelectionTest, TheSelectedTitleIsOutlinedInWhiteAtItsBounds)
{
    const KWRect<double> r = titleInView();
    press(r.x + r.width / 2, r.y + r.height / 2);
    ASSERT_TRUE(title->isSelected());
    viewer->postRedisplay(true);
    ASSERT_TRUE(waitForFrame());
    const std::shared_ptr<KWBitmap> got = bitmapOf(ui::offscreen::renderToImage(window));
    plexa::test::expectGoldenImage(got, kData + "hello-title-selected.png");

    // Independently of the golden: the outline's line (drawn at +0.5, −0.5
    // from the corners, its shadow at +1.5, −1.5) is white along each edge
    // of the title's bounds in view pixels, within one pixel.
    const auto isWhite = [](const std::uint8_t* p) { return p[0] >= 200 && p[1] >= 200 && p[2] >= 200; };
    const auto whiteNear = [&](int vx, int vy) { return pixelNear(*got, vx, vy, isWhite); };
    const auto [checked, white] = edgePointsWhere(*got, r, isWhite);
    ASSERT_GT(checked, 10);
    EXPECT_EQ(white, checked);
    const int x0 = static_cast<int>(r.x), x1 = static_cast<int>(r.x + r.width);
    const int y0 = static_cast<int>(r.y), y1 = static_cast<int>(r.y + r.height);
    // The transform control's handles: white squares on the corners and
    // edge middles, reaching three pixels outside the outline.
    const int xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
    for (const auto& [hx, hy, ox, oy] : {std::array<int, 4>{x0, y1, -1, 1}, std::array<int, 4>{xm, y1, 0, 1},
                                         std::array<int, 4>{x1, y1, 1, 1}, std::array<int, 4>{x1, ym, 1, 0},
                                         std::array<int, 4>{x1, y0, 1, -1}, std::array<int, 4>{xm, y0, 0, -1},
                                         std::array<int, 4>{x0, y0, -1, -1}, std::array<int, 4>{x0, ym, -1, 0}})
        EXPECT_TRUE(whiteNear(hx + 3 * ox, hy + 3 * oy)) << "no handle at " << hx << ", " << hy;
    // The middle of the title's box is no outline: what the render shows.
    scene->clearSelection();
}

// The transform control of the selected title at zoom 2 and at backing
// scale 2, each in a viewer of its own window: its golden, and without it
// the eight handles (squares of 4 points a side from their points) white
// where the film-to-view transform puts the bounds' corners and edge
// middles, within one pixel.
// A rectangle drawn with the rectangle tool and its own control as the
// canvas draws them: the outline on the rectangle's box, square handles on
// its corners and edge middles and the roundness handle's picture on the
// top edge. Checked without the golden too: the pixel 3 points outwards of
// each corner of the drawn box (outside the white fill) turns white only
// once the control is there.
TEST_F(SelectionTest, ARectanglesOwnControlIsDrawnOnItsBox)
{
    ASSERT_TRUE(viewer->setCurrentToolID(QVToolClassID("QVRectTool")));
    std::vector<QVRotoshape*> before;
    for (auto it = scene->begin_t<QVRotoshape>(); it != scene->end_t<QVRotoshape>(); ++it)
        before.push_back(*it);
    // View points, y up: the box (250, 200)–(450, 350) at zoom 1.
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    viewer->mouseDown(click(250, 200));
    viewer->mouseDragged(click(350, 275, 0, ui::EventType::leftMouseDragged));
    viewer->mouseDragged(click(450, 350, 0, ui::EventType::leftMouseDragged));
    viewer->mouseUp(click(450, 350, 0, ui::EventType::leftMouseUp));
    loop.runUntilIdle();
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    QVRotoshape* shape = nullptr;
    for (auto it = scene->begin_t<QVRotoshape>(); it != scene->end_t<QVRotoshape>(); ++it)
        if (std::find(before.begin(), before.end(), *it) == before.end())
            shape = *it;
    ASSERT_NE(shape, nullptr) << "the drag drew a rectangle";

    viewer->removeAllOnScreenControls();
    viewer->postRedisplay(true);
    ASSERT_TRUE(waitForFrame());
    const std::shared_ptr<KWBitmap> plain = bitmapOf(ui::offscreen::renderToImage(window));

    auto* rectangle = QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(
        KWUUID(0x65155018u, 0xA0B643ACu, 0xA3FCA8CDu, 0x7F737221u));
    ASSERT_NE(rectangle, nullptr);
    viewer->checkOnScreenControl(rectangle, true, shape);
    ASSERT_EQ(viewer->onScreenControls().size(), 1u);
    const std::uint64_t shown = viewer->displayedFrameCount();
    viewer->postRedisplay(true);
    ASSERT_TRUE(waitForFrame(shown));
    const std::shared_ptr<KWBitmap> got = bitmapOf(ui::offscreen::renderToImage(window));

    // Image rows run down: view y 350 is row 250, view y 200 row 400.
    const auto white = [](const KWBitmap& b, int x, int y) {
        const unsigned char* p = b.getRowAddress(y) + 4 * x;
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    };
    const struct {
        int x, y, dx, dy;
    } corners[] = {{250, 250, -1, -1}, {450, 250, 1, -1}, {250, 400, -1, 1}, {450, 400, 1, 1}};
    for (const auto& c : corners) {
        const int x = c.x + 3 * c.dx, y = c.y + 3 * c.dy;
        EXPECT_FALSE(white(*plain, x, y)) << "outside the fill at " << c.x << ", " << c.y;
        bool handle = false;
        for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox)
                handle = handle || white(*got, x + ox, y + oy);
        EXPECT_TRUE(handle) << "a handle at the corner " << c.x << ", " << c.y;
    }
    plexa::test::expectGoldenImage(got, kData + "shape-rectangle-control.png");
}

// The same for an ellipse drawn with the circle tool in the same box and its
// own control: the radius handles on the box's edge middles, where the
// ellipse touches the box. Checked without the golden: the pixel 3 points
// outwards of each edge middle turns white only with the control.
TEST_F(SelectionTest, AnEllipsesOwnControlIsDrawnOnItsRadii)
{
    ASSERT_TRUE(viewer->setCurrentToolID(QVToolClassID("QVCircleTool")));
    std::vector<QVRotoshape*> before;
    for (auto it = scene->begin_t<QVRotoshape>(); it != scene->end_t<QVRotoshape>(); ++it)
        before.push_back(*it);
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    viewer->mouseDown(click(250, 200));
    viewer->mouseDragged(click(350, 275, 0, ui::EventType::leftMouseDragged));
    viewer->mouseDragged(click(450, 350, 0, ui::EventType::leftMouseDragged));
    viewer->mouseUp(click(450, 350, 0, ui::EventType::leftMouseUp));
    loop.runUntilIdle();
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    QVRotoshape* shape = nullptr;
    for (auto it = scene->begin_t<QVRotoshape>(); it != scene->end_t<QVRotoshape>(); ++it)
        if (std::find(before.begin(), before.end(), *it) == before.end())
            shape = *it;
    ASSERT_NE(shape, nullptr) << "the drag drew an ellipse";

    viewer->removeAllOnScreenControls();
    viewer->postRedisplay(true);
    ASSERT_TRUE(waitForFrame());
    const std::shared_ptr<KWBitmap> plain = bitmapOf(ui::offscreen::renderToImage(window));
    auto* ellipse = QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(
        KWUUID(0xF4A636EFu, 0x9B72469Du, 0xB001B7E0u, 0x81D8070Du));
    ASSERT_NE(ellipse, nullptr);
    viewer->checkOnScreenControl(ellipse, true, shape);
    ASSERT_EQ(viewer->onScreenControls().size(), 1u);
    const std::uint64_t shown = viewer->displayedFrameCount();
    viewer->postRedisplay(true);
    ASSERT_TRUE(waitForFrame(shown));
    const std::shared_ptr<KWBitmap> got = bitmapOf(ui::offscreen::renderToImage(window));

    const auto white = [](const KWBitmap& b, int x, int y) {
        const unsigned char* p = b.getRowAddress(y) + 4 * x;
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    };
    // Image rows run down: the box's top edge is row 250, its bottom row 400.
    const struct {
        int x, y, dx, dy;
    } middles[] = {{350, 250, 0, -1}, {350, 400, 0, 1}, {250, 325, -1, 0}, {450, 325, 1, 0}};
    for (const auto& m : middles) {
        const int x = m.x + 3 * m.dx, y = m.y + 3 * m.dy;
        EXPECT_FALSE(white(*plain, x, y)) << "outside the ellipse at " << m.x << ", " << m.y;
        bool handle = false;
        for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox)
                handle = handle || white(*got, x + ox, y + oy);
        EXPECT_TRUE(handle) << "a radius handle at " << m.x << ", " << m.y;
    }
    plexa::test::expectGoldenImage(got, kData + "shape-ellipse-control.png");
}

// A Bézier path being drawn: the path tool's control in tool mode, the
// vertices clicked so far with their handles and the tangents pulled by a
// drag. Checked without the golden: each clicked point shows a handle (its
// pixel differs from the canvas before the path), and the pulled tangent's
// end at the drag's release does too.
TEST_F(SelectionTest, ABezierPathBeingDrawnShowsItsVerticesAndPulledTangents)
{
    viewer->postRedisplay(true);
    ASSERT_TRUE(waitForFrame());
    const std::shared_ptr<KWBitmap> plain = bitmapOf(ui::offscreen::renderToImage(window));
    ASSERT_TRUE(viewer->setCurrentToolID(QVToolClassID("QVBezierTool")));
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    const auto clickAt = [&](double x, double y) {
        viewer->mouseDown(click(x, y));
        viewer->mouseUp(click(x, y, 0, ui::EventType::leftMouseUp));
        loop.runUntilIdle();
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
    };
    clickAt(250, 200);
    // A press and a drag: the vertex's tangents follow the pointer.
    viewer->mouseDown(click(350, 320));
    viewer->mouseDragged(click(380, 320, 0, ui::EventType::leftMouseDragged));
    viewer->mouseDragged(click(400, 320, 0, ui::EventType::leftMouseDragged));
    viewer->mouseUp(click(400, 320, 0, ui::EventType::leftMouseUp));
    loop.runUntilIdle();
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    clickAt(450, 200);
    const std::uint64_t shown = viewer->displayedFrameCount();
    viewer->postRedisplay(true);
    ASSERT_TRUE(waitForFrame(shown));
    const std::shared_ptr<KWBitmap> got = bitmapOf(ui::offscreen::renderToImage(window));

    const auto differs = [&](int x, int y) {
        bool any = false;
        for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox) {
                const unsigned char* a = got->getRowAddress(y + oy) + 4 * (x + ox);
                const unsigned char* b = plain->getRowAddress(y + oy) + 4 * (x + ox);
                any = any || std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) +
                                     std::abs(int(a[2]) - int(b[2])) > 90;
            }
        return any;
    };
    // Image rows run down: view y 200 is row 400, 320 row 280.
    for (const auto& [x, y] : {std::pair{250, 400}, std::pair{350, 280}, std::pair{450, 400}, std::pair{400, 280}})
        EXPECT_TRUE(differs(x, y)) << "a handle at " << x << ", " << y;
    EXPECT_FALSE(differs(350, 500)) << "nothing far from the path";
    plexa::test::expectGoldenImage(got, kData + "shape-bezier-drawing.png");
}

// A selected shape behaviour's control over its path: the vertices with the
// behaviour's handle images, the one vertex it affects in the selected image
// (a blue centre), the others in the normal one (a dark centre). Checked
// without the golden at the four corners.
TEST_F(SelectionTest, AShapeBehavioursControlDrawsItsHandleImages)
{
    ASSERT_TRUE(viewer->setCurrentToolID(QVToolClassID("QVBezierTool")));
    std::vector<QVRotoshape*> before;
    for (auto it = scene->begin_t<QVRotoshape>(); it != scene->end_t<QVRotoshape>(); ++it)
        before.push_back(*it);
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    const auto clickAt = [&](double x, double y) {
        viewer->mouseDown(click(x, y));
        viewer->mouseUp(click(x, y, 0, ui::EventType::leftMouseUp));
        loop.runUntilIdle();
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
    };
    for (const auto& [x, y] : {std::pair{250, 200}, {450, 200}, {450, 350}, {250, 350}, {250, 200}})
        clickAt(x, y);
    QVRotoshape* shape = nullptr;
    for (auto it = scene->begin_t<QVRotoshape>(); it != scene->end_t<QVRotoshape>(); ++it)
        if (std::find(before.begin(), before.end(), *it) == before.end())
            shape = *it;
    ASSERT_NE(shape, nullptr) << "the clicks drew a path";
    ASSERT_EQ(shape->getNumberOfVertices(), 4u);
    ASSERT_TRUE(viewer->setCurrentToolID(QVToolClassID("QVEditTool")));
    auto* behavior = new QVShapeBehavior(nullptr, KWString("Wriggle"), QVChannelBase::nextID());
    shape->addBehavior(behavior, nullptr);
    loop.runUntilIdle();
    behavior->resetAffectedVertices();
    behavior->addAffectedVertex(0);
    behavior->getRootChannel()->setFlag(kQVChannelFlagSelected);
    viewer->removeAllOnScreenControls();
    auto* component = QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(
        KWUUID(0x24E3D847u, 0x44BB44DFu, 0xB6AFB928u, 0x185B0C08u));
    ASSERT_NE(component, nullptr);
    std::unique_ptr<HKOnScreenControl> made = viewer->makeOnScreenControl(component, behavior->getRootChannel());
    ASSERT_NE(dynamic_cast<QVShapeBehaviorOSC*>(made.get()), nullptr) << "the component makes the behaviour's control";
    viewer->addOnScreenControl(std::move(made));
    const std::uint64_t shown = viewer->displayedFrameCount();
    viewer->postRedisplay(true);
    ASSERT_TRUE(waitForFrame(shown));
    const std::shared_ptr<KWBitmap> got = bitmapOf(ui::offscreen::renderToImage(window));

    // Where vertex 0 is (the path may have been recentred or turned round).
    const KWVector2<double> centre = shape->getShape().getRecentringTranslation();
    double vx = 0, vy = 0;
    shape->getVertex(0, kCMTimeZero, vx, vy);
    int blue = 0, dark = 0;
    // Image rows run down: view y 200 is row 400, 350 row 250.
    for (const auto& [x, y] : {std::pair{250, 400}, {450, 400}, {450, 250}, {250, 250}}) {
        const unsigned char* p = got->getRowAddress(y) + 4 * x;
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(p[0]) + " " +
                     std::to_string(p[1]) + " " + std::to_string(p[2]));
        const bool isBlue = p[2] > 150 && p[2] > p[0] + 80;
        const bool isDark = p[0] < 110 && p[1] < 110 && p[2] < 110;
        EXPECT_TRUE(isBlue || isDark);
        blue += isBlue;
        dark += isDark;
    }
    EXPECT_EQ(blue, 1) << "vertex 0 at " << vx + centre.x << ", " << vy + centre.y;
    EXPECT_EQ(dark, 3);
    // The control polygon in the control's blue: halfway along the top and
    // the left edge, within a pixel of the line.
    for (const auto& [x, y] : {std::pair{350, 400}, {250, 325}}) {
        bool onLine = false;
        for (int d = -2; d <= 2 && !onLine; ++d) {
            const int px = y == 400 ? x : x + d, py = y == 400 ? y + d : y;
            const unsigned char* p = got->getRowAddress(py) + 4 * px;
            onLine = p[2] > 150 && p[2] > p[0] + 80 && p[2] > p[1] + 80;
        }
        EXPECT_TRUE(onLine) << "blue line at " << x << ", " << y;
    }
    plexa::test::expectGoldenImage(got, kData + "shape-behavior-control.png");
}

TEST_F(SelectionTest, TheSelectedTitlesTransformControlAtZoomTwoAndAtBackingScaleTwo)
{
    struct Case {
        double zoom, backing;
        const char* golden;
    };
    viewer->removeFromSuperview();
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    for (const Case& c : {Case{2, 1, "hello-title-selected-zoom2.png"}, Case{1, 2, "hello-title-selected-backing2.png"}}) {
        SCOPED_TRACE(c.golden);
        backend.setBackingScale(c.backing);
        auto own = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 800, 600));
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
        QVDocument* core = document->getDocument();
        viewer->setDocument(core);
        viewer->setViewerState(core->getViewerState(0));
        viewer->selectCamera(0, false);
        own->contentView()->addSubview(viewer);
        // Zoomed about the title's centre, so that the whole control shows.
        KWMatrix44Tmpl<double> toWorld;
        title->getTransformMatrix(&toWorld, *viewer->renderState());
        KWRect<double> box(0, 0, -1, -1);
        title->getBounds(&box, *viewer->renderState());
        const double bx = box.x + box.width / 2, by = box.y + box.height / 2;
        const KWVector2<float> centre(static_cast<float>(toWorld(0, 0) * bx + toWorld(0, 1) * by + toWorld(0, 3)),
                                      static_cast<float>(toWorld(1, 0) * bx + toWorld(1, 1) * by + toWorld(1, 3)));
        own->makeKeyAndOrderFront();
        // The sample keeps its frame centred: the pan is the test's here.
        core->getViewerState(0)->setKeepCentered(false);
        viewer->setZoom(c.zoom, centre);
        scene->clearSelection();
        scene->selectObject(title, false, false);
        viewer->onScreenControlsSelectionChanged();
        ASSERT_EQ(viewer->onScreenControls().size(), 1u);
        viewer->postRedisplay(true);
        ASSERT_TRUE(waitForFrame());
        const std::shared_ptr<KWBitmap> got = bitmapOf(ui::offscreen::renderToImage(*own, c.backing));
        ASSERT_EQ(got->getWidth(), static_cast<int>(800 * c.backing));
        plexa::test::expectGoldenImage(got, kData + c.golden);

        const int w = got->getWidth(), h = got->getHeight();
        auto whiteNear = [&](double vx, double vy) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = static_cast<int>(std::floor(vx)) + dx, y = h - 1 - (static_cast<int>(std::floor(vy)) + dy);
                    if (x < 0 || y < 0 || x >= w || y >= h)
                        continue;
                    const std::uint8_t* p = got->getRowAddress(y) + 4 * x;
                    if (p[0] >= 200 && p[1] >= 200 && p[2] >= 200)
                        return true;
                }
            return false;
        };
        const KWRect<double> r = titleInView();
        ASSERT_GT(r.width, 20);
        const double x0 = r.x, x1 = r.x + r.width, y0 = r.y, y1 = r.y + r.height;
        const double xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
        const double reach = (QVTransformOSC::kHandleHalfSize - 1) * c.backing;
        for (const auto& [hx, hy, ox, oy] :
             {std::array<double, 4>{x0, y1, -1, 1}, std::array<double, 4>{xm, y1, 0, 1},
              std::array<double, 4>{x1, y1, 1, 1}, std::array<double, 4>{x1, ym, 1, 0},
              std::array<double, 4>{x1, y0, 1, -1}, std::array<double, 4>{xm, y0, 0, -1},
              std::array<double, 4>{x0, y0, -1, -1}, std::array<double, 4>{x0, ym, -1, 0}})
            EXPECT_TRUE(whiteNear(hx + reach * ox, hy + reach * oy)) << "no handle at " << hx << ", " << hy;
        scene->clearSelection();
        viewer->removeFromSuperview();
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        viewer.reset();
        loop.runUntilIdle();
    }
    backend.setBackingScale(1);
}

// Looking through the title layer, or through the image inside it, the
// selection outline is drawn through the same camera as the picture: every
// pixel the selection changes lies within one pixel of the picture's edges
// and each corner of the picture has outline on it.
TEST_F(SelectionTest, WhileIsolatedTheOutlineLiesOnTheIsolatedPicturesEdges)
{
    showOutlineOnly();
    struct Case {
        const char* what;
        QVSceneNode* isolated;
        QVSceneNode* selected;
    };
    const Case cases[] = {
        {"the title layer isolated and selected", title->getParent(), title->getParent()},
        {"the title layer isolated, its image selected", title->getParent(), title},
        {"the image isolated and selected", title, title},
    };
    // The view once it has settled: frames are drawn until two in a row are
    // the same (isolating an object can take more than one frame to show).
    auto frame = [&]() {
        viewer->onScreenControlsSelectionChanged();
        standInOutlines();
        std::shared_ptr<KWBitmap> last;
        for (int i = 0; i < 6; ++i) {
            const std::uint64_t shown = viewer->displayedFrameCount();
            viewer->postRedisplay(true);
            EXPECT_TRUE(waitForFrame(shown));
            std::shared_ptr<KWBitmap> now = bitmapOf(ui::offscreen::renderToImage(window));
            if (last && now && last->getSize() == now->getSize() &&
                std::memcmp(last->getData(), now->getData(), now->getSize()) == 0)
                return now;
            last = std::move(now);
        }
        ADD_FAILURE() << "the view did not settle";
        return last;
    };
    auto px = [](const KWBitmap& b, int x, int y) { return b.getRowAddress(y) + 4 * x; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewer->isolateObject(c.isolated, false);
        ASSERT_EQ(viewer->getIsolatedNode(), c.isolated);
        scene->clearSelection();
        const std::shared_ptr<KWBitmap> plain = frame();
        // The picture: the pixels that are neither the frame's background
        // (its colour at the top right corner of the view) nor black.
        const std::uint8_t* bg = px(*plain, 798, 1);
        int x0 = 800, y0 = 600, x1 = -1, y1 = -1;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const std::uint8_t* p = px(*plain, x, y);
                if (std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 60 &&
                    p[0] + p[1] + p[2] > 60) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
            }
        ASSERT_GE(x1 - x0, 10) << "no picture";
        ASSERT_GE(y1 - y0, 10) << "no picture";

        scene->selectObject(c.selected, false, false);
        const std::shared_ptr<KWBitmap> selected = frame();
        ASSERT_FALSE(viewer->onScreenControls().empty());
        int changed = 0, stray = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const std::uint8_t *p = px(*plain, x, y), *q = px(*selected, x, y);
                if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) <= 30)
                    continue;
                ++changed;
                // The white line within one pixel of the picture's edges,
                // its dark shadow a pixel further right and down.
                const int d = q[0] >= 200 && q[1] >= 200 && q[2] >= 200 ? 1 : 2;
                const bool nearX = x >= x0 - d && x <= x1 + d, nearY = y >= y0 - d && y <= y1 + d;
                const bool onEdge = (nearY && (std::abs(x - x0) <= d || std::abs(x - x1) <= d)) ||
                                    (nearX && (std::abs(y - y0) <= d || std::abs(y - y1) <= d));
                stray += onEdge ? 0 : 1;
            }
        EXPECT_GT(changed, 20) << "no outline";
        EXPECT_EQ(stray, 0) << "outline pixels away from the picture at (" << x0 << ", " << y0 << ") - (" << x1
                            << ", " << y1 << ")";
        auto whiteNear = [&](int cx, int cy) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = cx + dx, y = cy + dy;
                    if (x < 0 || y < 0 || x >= 800 || y >= 600)
                        continue;
                    const std::uint8_t* q = px(*selected, x, y);
                    if (q[0] >= 200 && q[1] >= 200 && q[2] >= 200)
                        return true;
                }
            return false;
        };
        EXPECT_TRUE(whiteNear(x0, y0));
        EXPECT_TRUE(whiteNear(x1, y0));
        EXPECT_TRUE(whiteNear(x0, y1));
        EXPECT_TRUE(whiteNear(x1, y1));

        scene->clearSelection();
        viewer->isolateObject(c.isolated, false);
        ASSERT_EQ(viewer->getIsolatedNode(), nullptr);
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
    }
}

TEST_F(SelectionTest, TheSelectionOutlineDrawsNothingWhilePickingSoItNeverTakesTheMouse)
{
    showOutlineOnly();
    const KWRect<double> r = titleInView();
    press(r.x + r.width / 2, r.y + r.height / 2);
    std::vector<HKOnScreenControl*> controls = viewer->onScreenControls();
    ASSERT_EQ(controls.size(), 1u);
    auto* selected = dynamic_cast<QVSelectedOSC*>(controls[0]);
    ASSERT_NE(selected, nullptr);
    // Its own draw in a picking pass (the CPU recorder), right on its
    // top-left corner: no primitive at all.
    EXPECT_TRUE(HKPicking::pickHits(*selected, r.x, r.y + r.height, true).empty());
    EXPECT_EQ(viewer->hitCheck(click(r.x, r.y + r.height, 0, ui::EventType::mouseMoved)), 0);
    EXPECT_EQ(viewer->hitControl(), nullptr);
    selected->setLocked(true);
    EXPECT_TRUE(selected->isLocked());
    EXPECT_FALSE(selected->isEffectSelected());
}

// A group whose effect is selected shows its own frame, in white, and in
// red while the group is locked: a 3D group that is not flattened the
// scene's size centred on the film's origin, whatever its content; a
// flattened (2D) group its local volume seen through the camera. Without a
// selected effect the group gets the element outline of its bounds (white,
// locked or not), so neither frame is drawn red.
TEST_F(SelectionTest, AGroupWithASelectedEffectShowsItsFrameInRedWhileLocked)
{
    auto* group = dynamic_cast<QVGroup*>(title->getParent());
    ASSERT_NE(group, nullptr);
    group->setDimensionType(QVGroup::kDimension3D, false);
    ASSERT_FALSE(group->isFlattened()) << "a 3D group that is not flattened";
    scene->selectObject(group, false, false);
    viewer->removeAllOnScreenControls();
    auto* outline = QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(
        KWUUID(0xDFA6E40Au, 0x4DEB11D8u, 0xA212000Au, 0x95AF9F7Eu));
    ASSERT_NE(outline, nullptr);
    viewer->checkOnScreenControl(outline, true, group);
    ASSERT_EQ(viewer->onScreenControls().size(), 1u);
    auto* selected = dynamic_cast<QVSelectedOSC*>(viewer->onScreenControls()[0]);
    ASSERT_NE(selected, nullptr);

    // samples/hello is 640 x 360: its frame lies inside the 800 x 600 view.
    const KWVector2<float> lo = viewer->filmToViewCoords(KWVector2<float>(-320, -180));
    const KWVector2<float> hi = viewer->filmToViewCoords(KWVector2<float>(320, 180));
    const KWRect<double> frame(std::round(lo.x), std::round(lo.y), std::round(hi.x - lo.x), std::round(hi.y - lo.y));
    ASSERT_GT(frame.width, 600);
    const auto shot = [&] {
        const std::uint64_t shown = viewer->displayedFrameCount();
        viewer->postRedisplay(true);
        EXPECT_TRUE(waitForFrame(shown));
        return bitmapOf(ui::offscreen::renderToImage(window));
    };
    const auto isWhite = [](const std::uint8_t* p) { return p[0] >= 200 && p[1] >= 200 && p[2] >= 200; };
    const auto isRed = [](const std::uint8_t* p) { return p[0] >= 200 && p[1] <= 60 && p[2] <= 60; };

    selected->setEffectSelected(true);
    std::shared_ptr<KWBitmap> got = shot();
    auto [checked, hits] = edgePointsWhere(*got, frame, isWhite);
    ASSERT_GT(checked, 40);
    EXPECT_EQ(hits, checked) << "the scene's frame in white";
    EXPECT_EQ(edgePointsWhere(*got, frame, isRed).second, 0);

    selected->setLocked(true);
    got = shot();
    std::tie(checked, hits) = edgePointsWhere(*got, frame, isRed);
    EXPECT_EQ(hits, checked) << "the locked group's frame in red";
    const std::string written = (std::filesystem::temp_directory_path() / "selected-group-locked-frame.png").string();
    ui::offscreen::writePNG(ui::offscreen::renderToImage(window), written);

    // Flattened: the frame of its content, the local volume.
    group->setDimensionType(QVGroup::kDimension2D, false);
    ASSERT_TRUE(group->isFlattened());
    KWBox<double> box(1, -1, 1, -1, 1, -1);
    group->getLocalVolume(box, *viewer->renderState());
    ASSERT_LT(box.minX, box.maxX);
    KWMatrix44Tmpl<double> w, t;
    viewer->getWorldToView(w);
    group->getTransformMatrix(&t, *viewer->renderState());
    const KWMatrix44Tmpl<double> m = w * t;
    const auto map = [&](double x, double y) {
        const double ww = m(3, 0) * x + m(3, 1) * y + m(3, 3);
        return KWVector2<double>(QVOSCRoundToPixel((m(0, 0) * x + m(0, 1) * y + m(0, 3)) / ww),
                                 QVOSCRoundToPixel((m(1, 0) * x + m(1, 1) * y + m(1, 3)) / ww));
    };
    const KWVector2<double> a = map(box.minX, box.minY), b = map(box.maxX, box.maxY);
    const KWRect<double> volume(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
    got = shot();
    std::tie(checked, hits) = edgePointsWhere(*got, volume, isRed);
    ASSERT_GT(checked, 10);
    EXPECT_EQ(hits, checked) << "the flattened group's content in red";
    EXPECT_EQ(edgePointsWhere(*got, frame, isRed).second, 0) << "not the scene's frame";

    selected->setEffectSelected(false);
    got = shot();
    EXPECT_EQ(edgePointsWhere(*got, frame, isRed).second, 0) << "no frame without a selected effect";
    EXPECT_EQ(edgePointsWhere(*got, volume, isRed).second, 0);
    scene->clearSelection();
}

namespace {

/// An overlay that outlines one element through the viewer's own outline
/// drawing, in a colour of its own.
class ElementOutlineOverlay : public QVOverlay {
public:
    ElementOutlineOverlay(QVGLViewer& viewer, QVElement* element)
        : QVOverlay(nullptr, nullptr, nullptr, nullptr), _viewer(viewer), _element(element)
    {
    }
    void draw() override
    {
        KWMatrix44Tmpl<double> worldToView;
        _viewer.getWorldToView(worldToView);
        _viewer.drawElementOutline(_element, *_viewer.renderState(), worldToView, QVOSCColor{1.0f, 0.0f, 0.0f, 1.0f});
    }

private:
    QVGLViewer& _viewer;
    QVElement* _element;
};

} // namespace

TEST_F(SelectionTest, TheViewerOutlinesAnElementAtItsBoundsInTheColourAsked)
{
    const KWRect<double> r = titleInView();
    ASSERT_GT(r.width, 10);
    auto owned = std::make_unique<ElementOutlineOverlay>(*viewer, title);
    ElementOutlineOverlay* overlay = owned.get();
    viewer->addOverlayWithPriority(std::move(owned));
    // Nothing is selected: the only outline is the overlay's.
    viewer->postRedisplay(true);
    ASSERT_TRUE(waitForFrame());
    const std::shared_ptr<KWBitmap> got = bitmapOf(ui::offscreen::renderToImage(window));
    const auto isRed = [](const std::uint8_t* p) { return p[0] >= 180 && p[1] <= 80 && p[2] <= 80; };
    const auto [checked, red] = edgePointsWhere(*got, r, isRed);
    ASSERT_GT(checked, 10);
    EXPECT_EQ(red, checked) << "the outline lies on the title's bounds in view pixels";
    EXPECT_FALSE(pixelNear(*got, static_cast<int>(r.x + r.width / 2), static_cast<int>(r.y + r.height / 2), isRed))
        << "only the edges are drawn";
    // While picking nothing is drawn, so the outline never takes the mouse.
    EXPECT_TRUE(HKPicking::pickHits(*overlay, r.x, r.y + r.height, true).empty());
    viewer->removeOverlay(overlay);
}


// ---------------------------------------------------------------------------
// The control set of the selection, with stand-in controls of two classes
// registered for every element: the 3-D transform first, then the 2-D
// transform (the set puts the 2-D one first), and one other class.

namespace {

const KWUUID kTransform{0xBC2913EEu, 0x0E1011D7u, 0x88CC0003u, 0x93670732u};
const KWUUID kTransform3D{0xAF0C5FAEu, 0x1C7E4AC0u, 0x9D56F6D4u, 0xBE8D6AC9u};
const KWUUID kOther{0x0A0B0C0Du, 1u, 2u, 3u};

class StandInControl : public HKOnScreenControl {
public:
    StandInControl(KWUUID id, HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                   QVChannelBase* channel)
        : HKOnScreenControl(host, view, object, channel), classID(id)
    {
    }
    /// Whether the object's outline shows beside the control (the kit's
    /// answer, NO, unless a test asks otherwise).
    static inline bool showsOutline = false;
    bool showSelectedOSC() override { return showsOutline; }
    /// Where a stand-in answers a hit (part 5): to the right of this window
    /// x only; by default it is hit nowhere, as a control that draws nothing.
    static inline double hitRightOf = std::numeric_limits<double>::infinity();
    std::int32_t hitCheck(const ui::Event& e) override { return _activePart = e.locationInWindow.x > hitRightOf ? 5 : 0; }
    KWUUID classID;
};

class StandInComponent : public QVOnScreenControlComponent {
public:
    StandInComponent(const KWUUID& id, bool isolation, const KWUUID& owner = QVUIOwnerTypeID("QVElement"))
        : QVOnScreenControlComponent(id, owner, KWString("stand-in"), isolation, false)
    {
    }
    bool validate(QVChannelBase*) override { return true; }
    std::unique_ptr<QVUIObject> create(QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host, HKViewDelegate* view,
                                       HKObjectDelegate* object) override
    {
        return std::make_unique<StandInControl>(getClassID(), host, view, object, channel);
    }
};

/// Stand-ins for the controls of one effect class and one behaviour class;
/// they validate only while their test runs.
bool gObjectStandInsOn = false;
const KWUUID kEffectControl{0x0E0E0E0Eu, 1u, 2u, 3u};
const KWUUID kBehaviourControl{0x0B0B0B0Bu, 1u, 2u, 3u};

class ObjectStandInComponent : public StandInComponent {
public:
    ObjectStandInComponent(const KWUUID& id, const KWUUID& owner) : StandInComponent(id, true, owner) {}
    bool validate(QVChannelBase*) override { return gObjectStandInsOn; }
};

void registerObjectStandIns(const KWUUID& effectClass, const KWUUID& behaviourClass)
{
    static const bool once = [&] {
        QVUIComponents& registry = QVUIComponents::getInstance();
        registry.addUIComponent(std::make_unique<ObjectStandInComponent>(kEffectControl, effectClass));
        registry.addUIComponent(std::make_unique<ObjectStandInComponent>(kBehaviourControl, behaviourClass));
        return true;
    }();
    (void)once;
}

void registerStandIns()
{
    static const bool once = [] {
        QVUIComponents& registry = QVUIComponents::getInstance();
        registry.addUIComponent(std::make_unique<StandInComponent>(kTransform3D, true));
        registry.addUIComponent(std::make_unique<StandInComponent>(kTransform, true));
        registry.addUIComponent(std::make_unique<StandInComponent>(kOther, false));
        return true;
    }();
    (void)once;
}

KWUUID builtInClass(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    ADD_FAILURE() << "no built-in factory " << factoryName;
    return KWUUID();
}

std::vector<KWUUID> idsOf(const std::vector<QVOnScreenControlComponent*>& list)
{
    std::vector<KWUUID> ids;
    for (QVOnScreenControlComponent* c : list)
        ids.push_back(c->getClassID());
    return ids;
}

} // namespace

// A right click on an unselected object: the submenus list the effects and
// behaviours of the object selected before the click (a hidden effect left
// out, each item selecting its object by number), the clicked object becomes
// the only selection, and the menu opens with one item per control class of
// the new selection, the current one checked, then a separator. Choosing an
// item makes its class current in object mode.
TEST_F(SelectionTest, ARightClickOnAnotherObjectListsTheFormerSelectionsEffectsAndOffersTheClickedOnesControls)
{
    ASSERT_NE(dynamic_cast<QVEditTool*>(viewer->currentTool()), nullptr);
    QVEffect* key = app.createEffect(builtInClass("QVPrimatteRT_Factory"), KWString("Key"), 0);
    QVEffect* hidden = app.createEffect(builtInClass("QVPrimatteRT_Factory"), KWString("Hidden Key"), 0);
    QVBehavior* still = app.createBehavior(builtInClass("QVNULLBehavior_Factory"), KWString("Still"), 0);
    ASSERT_TRUE(key && hidden && still);
    key->setName(KWString("Key"));
    hidden->setName(KWString("Hidden Key"));
    still->setName(KWString("Still"));
    title->addEffect(key, nullptr);
    title->addEffect(hidden, nullptr);
    title->addBehavior(still, nullptr);
    hidden->getRootChannel()->setFlag(2);
    scene->clearSelection();
    scene->selectObject(title, false, false);

    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    const std::shared_ptr<ui::Menu> menu = viewer->menuForEvent(click(560, 300, 0, ui::EventType::rightMouseDown));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "Object");
    auto items = [](ui::Menu& m) {
        std::vector<std::string> out;
        for (const auto& item : m.items())
            out.push_back(item->title() + " " + item->command() + " " + std::to_string(item->tag()));
        return out;
    };
    EXPECT_EQ(items(viewer->filtersContextMenu()),
              (std::vector<std::string>{"Key selectObjectByNumber: " + std::to_string(key->getObjectID())}));
    EXPECT_EQ(items(viewer->behaviorsContextMenu()),
              (std::vector<std::string>{"Still selectObjectByNumber: " + std::to_string(still->getObjectID())}));
    EXPECT_TRUE(background->isSelected());
    EXPECT_FALSE(title->isSelected()) << "the clicked object is the only selection";

    std::vector<QVOnScreenControlComponent*> common;
    viewer->commonOnScreenControls(common);
    ASSERT_FALSE(common.empty());
    ASSERT_GT(menu->items().size(), common.size());
    const KWUUID current = viewer->currentOSCClass();
    for (std::size_t i = 0; i < common.size(); ++i) {
        const ui::MenuItem& item = *menu->items()[i];
        EXPECT_EQ(item.title(), common[i]->getDisplayName().toUTF8()) << i;
        EXPECT_EQ(item.command(), "controlMenuAction:") << i;
        EXPECT_EQ(item.state() == ui::ControlState::on, common[i]->getClassID() == current) << i;
    }
    EXPECT_TRUE(menu->items()[common.size()]->isSeparator());

    viewer->setOSCState(2);
    viewer->controlMenuAction(*menu->items()[common.size() - 1]);
    EXPECT_EQ(viewer->currentOSCClass(), common.back()->getClassID());
    EXPECT_EQ(viewer->getOSCState() & 4u, 4u) << "object mode";

    // The submenu's item selects the effect.
    viewer->selectObjectByNumber(*viewer->filtersContextMenu().items()[0]);
    EXPECT_TRUE(key->isSelected());
    scene->clearSelection();
}

// The mask submenu of the one selected node lists its visible masks, each
// item selecting its mask alone with the shape controls made current; a node
// without masks leaves the mask submenu as it was. An effect inactive at the
// current time is listed, disabled. With two nodes selected none of the
// three submenus is refilled.
TEST_F(SelectionTest, TheMaskSubmenuListsTheVisibleMasksAndTwoSelectedNodesLeaveTheSubmenus)
{
    const KWUUID shapeControls{0x78D3795Bu, 0x32E611D7u, 0x98680003u, 0x9389B702u};
    auto* matte =
        dynamic_cast<QVRotoshape*>(app.createSceneNode(builtInClass("QVRotoshape_Factory"), KWString("Matte"), 0));
    auto* hiddenMatte = dynamic_cast<QVRotoshape*>(
        app.createSceneNode(builtInClass("QVRotoshape_Factory"), KWString("Hidden Matte"), 0));
    QVEffect* later = app.createEffect(builtInClass("QVPrimatteRT_Factory"), KWString("Later"), 0);
    ASSERT_TRUE(matte && hiddenMatte && later);
    matte->setName(KWString("Matte"));
    hiddenMatte->setName(KWString("Hidden Matte"));
    later->setName(KWString("Later"));
    title->addMaskAfter(matte, nullptr);
    title->addMaskAfter(hiddenMatte, matte);
    hiddenMatte->getRootChannel()->setFlag(2);
    // The matte is live now: a closed outline over the first ten seconds.
    matte->getClosedChannel().setValue(kCMTimeZero, 1.0);
    matte->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 1)));
    title->addEffect(later, nullptr);
    // The effect starts well after the current time (0).
    later->getRootChannel()->setTimeExtent(KWTimeRange(CMTimeMake(100, 1), CMTimeMake(10, 1)));
    ASSERT_TRUE(title->hasMasks());
    ASSERT_FALSE(background->hasMasks());

    auto items = [](ui::Menu& m) {
        std::vector<std::string> out;
        for (const auto& item : m.items())
            out.push_back(item->title() + " " + item->command() + " " + std::to_string(item->tag()) +
                          (item->isEnabled() ? "" : " disabled"));
        return out;
    };
    const std::vector<std::string> matteItems{"Matte selectMaskByNumber: " + std::to_string(matte->getObjectID())};
    const std::vector<std::string> laterItems{"Later selectObjectByNumber: " + std::to_string(later->getObjectID()) +
                                              " disabled"};
    scene->clearSelection();
    scene->selectObject(title, false, false);
    viewer->fillInBehaviorsFiltersAndMasksMenus();
    EXPECT_EQ(items(viewer->masksContextMenu()), matteItems) << "the hidden mask is left out";
    EXPECT_EQ(items(viewer->filtersContextMenu()), laterItems) << "inactive now: listed disabled";

    // A node without masks: the effects are refilled, the masks stay.
    scene->selectObject(background, false, false);
    ASSERT_FALSE(title->isSelected());
    viewer->fillInBehaviorsFiltersAndMasksMenus();
    EXPECT_TRUE(viewer->filtersContextMenu().items().empty());
    EXPECT_EQ(items(viewer->masksContextMenu()), matteItems);

    // Two nodes: every submenu keeps what it held.
    for (ui::Menu* m : {&viewer->filtersContextMenu(), &viewer->behaviorsContextMenu(), &viewer->masksContextMenu()}) {
        m->removeAllItems();
        m->addItem(std::make_shared<ui::MenuItem>("kept", "kept:"));
    }
    scene->selectObject(title, true, false);
    ASSERT_TRUE(title->isSelected() && background->isSelected());
    viewer->fillInBehaviorsFiltersAndMasksMenus();
    for (ui::Menu* m : {&viewer->filtersContextMenu(), &viewer->behaviorsContextMenu(), &viewer->masksContextMenu()})
        EXPECT_EQ(items(*m), (std::vector<std::string>{"kept kept: 0"}));

    // The mask's item selects it alone and makes the shape controls current.
    viewer->setCurrentOSCClass(kTransform);
    ui::MenuItem pick("Matte", "selectMaskByNumber:");
    pick.setTag(static_cast<long>(matte->getObjectID()));
    viewer->selectMaskByNumber(pick);
    EXPECT_TRUE(matte->isSelected());
    EXPECT_FALSE(title->isSelected());
    EXPECT_FALSE(background->isSelected());
    EXPECT_EQ(viewer->currentOSCClass(), shapeControls);
    // An identifier no object has changes nothing.
    ui::MenuItem gone("Gone", "selectMaskByNumber:");
    gone.setTag(0x7FFFFFF0);
    viewer->selectMaskByNumber(gone);
    EXPECT_TRUE(matte->isSelected());
    scene->clearSelection();
}

// While a paste list is dragged over the canvas its rectangle follows the
// pointer: the four edges and the two diagonals, drawn where the film-to-view
// transform (pan and zoom, square pixels here) puts the rectangle, and
// nothing else. A drag that carries no paste list draws nothing.
TEST_F(SelectionTest, TheDropRectangleIsDrawnAsItsEdgesAndBothDiagonals)
{
    viewer->setZoom(0.25); // the whole rectangle inside the view
    scene->clearSelection();
    viewer->postRedisplay(true);
    ASSERT_TRUE(waitForFrame());
    const std::uint64_t shownPlain = viewer->displayedFrameCount();
    const std::shared_ptr<KWBitmap> plain = bitmapOf(ui::offscreen::renderToImage(window));

    rt::Pasteboard empty("drop-rect-none");
    QVCanvasDragSender none;
    none.locationInWindow = ui::Point{400, 300};
    none.sourceOperationMask = 1;
    none.pasteboard = &empty;
    viewer->draggingEntered(none);
    EXPECT_EQ(viewer->dropRectWidth(), 0.0) << "no paste list, no rectangle";
    viewer->draggingExited(none);

    // A generator fills the frame: the rectangle is the frame less 2.
    rt::Pasteboard board("drop-rect-draw");
    {
        QVSceneNode* generator = app.createSceneNode(builtInClass("QVImageGenerator_Factory"), KWString("fill"), 0);
        ASSERT_NE(generator, nullptr);
        QVPasteList list;
        list.append(new QVPasteEntry(generator, generator->getSerializer(), nullptr, KWString(), KWString(),
                                     kQVPasteEntryOwnsObject));
        ASSERT_TRUE(list.writeToPasteboard(board));
    }
    QVCanvasDragSender dragged = none;
    dragged.locationInWindow = ui::Point{380, 320};
    dragged.pasteboard = &board;
    viewer->draggingEntered(dragged);
    const double W = viewer->getDocumentWidth(), H = viewer->getDocumentHeight();
    ASSERT_EQ(viewer->dropRectWidth(), W - 2);
    ASSERT_EQ(viewer->dropRectHeight(), H - 2);
    const double cx = viewer->dropRectCenterX(), cy = viewer->dropRectCenterY();
    const double w = viewer->dropRectWidth(), h = viewer->dropRectHeight();
    viewer->postRedisplay(true);
    ASSERT_TRUE(waitForFrame(shownPlain));
    const std::shared_ptr<KWBitmap> got = bitmapOf(ui::offscreen::renderToImage(window));

    const auto view = [&](double fx, double fy) {
        return viewer->filmToViewCoords(KWVector2<float>(static_cast<float>(fx), static_cast<float>(fy)));
    };
    const KWVector2<float> tl = view(cx - w / 2, cy + h / 2), tr = view(cx + w / 2, cy + h / 2);
    const KWVector2<float> br = view(cx + w / 2, cy - h / 2), bl = view(cx - w / 2, cy - h / 2);
    ASSERT_GT(tl.x, 2);
    ASSERT_LT(br.x, 798);
    ASSERT_GT(br.y, 2);
    ASSERT_LT(tl.y, 598);
    // Within one pixel of a view point (y up), some pixel differs from the
    // canvas without the drag.
    const auto changedNear = [&](double vx, double vy) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = static_cast<int>(std::lround(vx)) + dx;
                const int y = 600 - 1 - (static_cast<int>(std::lround(vy)) + dy);
                if (x < 0 || y < 0 || x >= 800 || y >= 600)
                    continue;
                const std::uint8_t* p = got->getRowAddress(y) + 4 * x;
                const std::uint8_t* q = plain->getRowAddress(y) + 4 * x;
                if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24)
                    return true;
            }
        return false;
    };
    const std::pair<KWVector2<float>, KWVector2<float>> segments[] = {{tl, tr}, {tr, br}, {br, bl},
                                                                        {bl, tl}, {tl, br}, {tr, bl}};
    const char* names[] = {"top", "right", "bottom", "left", "diagonal down", "diagonal up"};
    for (std::size_t i = 0; i < 6; ++i) {
        int points = 0, drawn = 0;
        for (double t = 0.1; t < 0.95; t += 0.05, ++points)
            drawn += changedNear(segments[i].first.x + t * (segments[i].second.x - segments[i].first.x),
                                 segments[i].first.y + t * (segments[i].second.y - segments[i].first.y));
        EXPECT_EQ(drawn, points) << names[i];
    }
    // Off the lines the canvas is as it was: halfway between the centre and
    // each edge's middle.
    for (const KWVector2<float>& m : {view(cx, cy + h / 4), view(cx, cy - h / 4), view(cx - w / 4, cy), view(cx + w / 4, cy)})
        EXPECT_FALSE(changedNear(m.x, m.y)) << "at " << m.x << ", " << m.y;
    viewer->draggingExited(dragged);
    EXPECT_EQ(viewer->dropRectWidth(), 0.0);
}

class ControlSetTest : public SelectionTest {
protected:
    // The built element and transform-node controls refuse while these
    // tests run, so that the stand-in components alone make the set.
    static constexpr const char* kBuilt[] = {"QVTransformOSC", "HKPivot", "QVDropShadowOSC", "HKCombinedCrop",
                                             "QVTransform3DOSC", "HKDistort"};
    void SetUp() override
    {
        SelectionTest::SetUp();
        registerStandIns();
        for (const char* name : kBuilt) {
            _rules.push_back(QVCanvasClassValidatorFor(name));
            QVRegisterCanvasClassValidator(name, [](QVChannelBase*, HKObjectDelegate*) { return false; });
        }
    }
    void TearDown() override
    {
        StandInControl::hitRightOf = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < _rules.size(); ++i)
            QVRegisterCanvasClassValidator(kBuilt[i], _rules[i]);
        SelectionTest::TearDown();
    }
    std::vector<QVCanvasClassValidator> _rules;
};

TEST_F(ControlSetTest, TheCommonClassesPutThe2DTransformFirstAndDropTheSelectionOutline)
{
    scene->selectObject(title, false, false);
    scene->selectObject(background, true, false);
    std::vector<QVOnScreenControlComponent*> common;
    viewer->commonOnScreenControls(common);
    EXPECT_EQ(idsOf(common), (std::vector<KWUUID>{kTransform, kTransform3D, kOther}));
}

// A selected node that offers no class of its own leaves the list empty, and
// the next node's classes start it, in that node's order.
TEST_F(ControlSetTest, ANodeWithoutClassesLeavesTheCommonListToTheNextNode)
{
    // Before the title's layer: the selection is walked in the scene's order.
    auto* camera = new QVCamera(nullptr, "Camera", 0);
    scene->addRootNodeBefore(camera, title->getParent());
    scene->clearSelection();
    scene->selectObject(camera, false, false);
    std::vector<QVOnScreenControlComponent*> common;
    viewer->commonOnScreenControls(common);
    ASSERT_TRUE(common.empty()) << "the camera offers none of the element classes";
    scene->selectObject(title, true, false);
    viewer->commonOnScreenControls(common);
    EXPECT_EQ(idsOf(common), (std::vector<KWUUID>{kTransform, kTransform3D, kOther}));
    scene->clearSelection();
}

// A selected mask while another class is current gets that class's control
// and an outline-only rotoshape control beside it; a plain layer gets no
// rotoshape control.
TEST_F(ControlSetTest, ASelectedMaskGetsAnOutlineOnlyRotoshapeControlBesideTheCurrentClass)
{
    auto* matte =
        dynamic_cast<QVRotoshape*>(app.createSceneNode(builtInClass("QVRotoshape_Factory"), KWString("Matte"), 0));
    ASSERT_NE(matte, nullptr);
    title->addMaskAfter(matte, nullptr);
    ASSERT_TRUE(matte->isMask());
    viewer->setCurrentOSCClass(kOther);
    struct Case {
        const char* what;
        QVSceneNode* node;
        bool rotoshape;
    };
    const Case cases[] = {{"the mask", matte, true}, {"a plain layer", background, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene->clearSelection();
        scene->selectObject(c.node, false, false);
        viewer->setOSCState(4);
        viewer->updateOnScreenControls();
        const std::vector<HKOnScreenControl*> controls = viewer->onScreenControls();
        int standIns = 0, outlines = 0, others = 0;
        for (HKOnScreenControl* control : controls) {
            if (dynamic_cast<StandInControl*>(control))
                ++standIns;
            else if (auto* roto = dynamic_cast<QVRotoshapeOnscreenControl*>(control))
                outlines += roto->isOutlineOnly() ? 1 : 0;
            else
                ++others;
        }
        EXPECT_EQ(standIns, 1) << "the current class's control";
        EXPECT_EQ(outlines, c.rotoshape ? 1 : 0);
        EXPECT_EQ(others, 0);
    }

    // With the rotoshape class current the mask's rotoshape control is the
    // class's own, no longer outline-only, and it survives a rebuild while
    // its mask stays selected; deselected, the rebuild drops it.
    const KWUUID rotoshape{0x78D3795Bu, 0x32E611D7u, 0x98680003u, 0x9389B702u};
    scene->clearSelection();
    scene->selectObject(matte, false, false);
    viewer->setCurrentOSCClass(rotoshape);
    viewer->updateOnScreenControls();
    const auto rotoshapeControl = [&]() -> QVRotoshapeOnscreenControl* {
        for (HKOnScreenControl* control : viewer->onScreenControls())
            if (auto* roto = dynamic_cast<QVRotoshapeOnscreenControl*>(control))
                return roto;
        return nullptr;
    };
    QVRotoshapeOnscreenControl* kept = rotoshapeControl();
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->isOutlineOnly());
    viewer->updateOnScreenControls();
    EXPECT_EQ(rotoshapeControl(), kept) << "kept across the rebuild";
    EXPECT_EQ(viewer->onScreenControls().size(), 1u) << "and not made again";
    scene->clearSelection();
    viewer->updateOnScreenControls();
    EXPECT_EQ(rotoshapeControl(), nullptr);
}

// A command offered to the controls goes from the last control to the
// first; the first YES ends the walk, a NO goes on, and the tool is asked
// only when no control said YES; the answer is the last one read.
TEST_F(ControlSetTest, ACommandGoesToTheControlsFromTheLastAndThenToTheTool)
{
    viewer->removeAllOnScreenControls();
    viewer->addOnScreenControl(std::make_unique<StandInControl>(kTransform, viewer.get(), viewer.get(), nullptr, nullptr));
    viewer->addOnScreenControl(std::make_unique<StandInControl>(kOther, viewer.get(), viewer.get(), nullptr, nullptr));
    viewer->addOnScreenControl(std::make_unique<StandInControl>(kTransform3D, viewer.get(), viewer.get(), nullptr, nullptr));
    struct Case {
        const char* what;
        std::map<KWUUID, std::optional<bool>> answers; // by the stand-in's class
        std::optional<bool> tool;
        std::vector<std::string> asked;
        bool result;
    };
    const auto name = [](const KWUUID& id) {
        return id == kTransform ? std::string("2D") : id == kOther ? std::string("other") : std::string("3D");
    };
    const Case cases[] = {
        {"the last control takes it", {{kTransform3D, true}}, std::nullopt, {"3D"}, true},
        {"a NO goes on to the next", {{kTransform3D, false}, {kOther, true}}, std::nullopt, {"3D", "other"}, true},
        {"none answers: the tool does", {}, true, {"3D", "other", "2D", "tool"}, true},
        {"the last answer read counts", {{kOther, false}}, std::nullopt, {"3D", "other", "2D", "tool"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> asked;
        const bool result = viewer->performSelectorOnControls([&](HKOnScreenControl& control) -> std::optional<bool> {
            if (auto* standIn = dynamic_cast<StandInControl*>(&control)) {
                asked.push_back(name(standIn->classID));
                const auto it = c.answers.find(standIn->classID);
                return it == c.answers.end() ? std::nullopt : it->second;
            }
            asked.push_back("tool");
            return c.tool;
        });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(result, c.result);
    }
    viewer->removeAllOnScreenControls();
}

TEST_F(ControlSetTest, ObjectModeBuildsTheCurrentClassAndALockedNodeGetsOnlyALockedOutline)
{
    // The current class's first registered component makes the controls
    // (the transform rows come first and are not built: the stand-in class).
    viewer->setCurrentOSCClass(kOther);
    scene->selectObject(title, false, false);
    scene->selectObject(background, true, false);
    viewer->onScreenControlsSelectionChanged(); // no effect controls: object mode
    EXPECT_EQ(viewer->getOSCState(), 4u);
    std::vector<HKOnScreenControl*> controls = viewer->onScreenControls();
    ASSERT_EQ(controls.size(), 2u);
    for (HKOnScreenControl* c : controls) {
        auto* standIn = dynamic_cast<StandInControl*>(c);
        ASSERT_NE(standIn, nullptr);
        EXPECT_EQ(standIn->classID, kOther);
    }

    background->getRootChannel()->lock(true);
    viewer->updateOnScreenControls();
    controls = viewer->onScreenControls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_NE(dynamic_cast<StandInControl*>(controls[0]), nullptr);
    auto* outline = dynamic_cast<QVSelectedOSC*>(controls[1]);
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(outline->isLocked());
    EXPECT_EQ(outline->objectDelegate()->getSceneNode(), background);
    background->getRootChannel()->lock(false);

    // A class whose component makes nothing: the selection outline stands
    // in, so that the selection still shows.
    viewer->setCurrentOSCClass(kTransform);
    viewer->updateOnScreenControls();
    controls = viewer->onScreenControls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_NE(dynamic_cast<QVSelectedOSC*>(controls[0]), nullptr);

    // Without handles and lines (options 0x10 only) nothing is built.
    viewer->getViewerState()->setOSCOptions(0x10);
    viewer->updateOnScreenControls();
    EXPECT_TRUE(viewer->onScreenControls().empty());
    // With the master switch off (handles and lines only) nothing either,
    // unless expose is on.
    viewer->getViewerState()->setOSCOptions(0x6);
    viewer->updateOnScreenControls();
    EXPECT_TRUE(viewer->onScreenControls().empty());
    viewer->enableExposeAllObjects();
    ASSERT_TRUE(viewer->exposeIsEnabled());
    viewer->updateOnScreenControls();
    EXPECT_FALSE(viewer->onScreenControls().empty()) << "expose shows the controls without the master switch";
    viewer->disableExpose();
    viewer->getViewerState()->setOSCOptions(30);
}

TEST_F(ControlSetTest, BecomingTheActiveViewAgainRebuildsTheSelectionsControls)
{
    viewer->setCurrentOSCClass(kOther);
    scene->selectObject(title, false, false);
    viewer->onScreenControlsSelectionChanged();
    ASSERT_EQ(viewer->onScreenControls().size(), 1u);
    viewer->willDeactivate();
    EXPECT_TRUE(viewer->onScreenControls().empty()) << "a view that stops being active drops its controls";
    viewer->didActivate();
    const std::vector<HKOnScreenControl*> controls = viewer->onScreenControls();
    ASSERT_EQ(controls.size(), 1u) << "activation builds them again";
    auto* standIn = dynamic_cast<StandInControl*>(controls[0]);
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->classID, kOther);
}

// A rebuild looks for the control under the pointer where the pointer is
// now, not where the last move that reached the view left it: a control of
// the new selection lying under a pointer that has not moved since is hit at
// once, and none is when the pointer is off it, wherever the last move was.
TEST_F(ControlSetTest, ARebuildHitChecksTheNewControlsWhereThePointerIsNow)
{
    StandInControl::hitRightOf = 400; // the stand-ins lie under the right half
    viewer->setCurrentOSCClass(kOther);
    struct Case {
        const char* what;
        double lastMoveX;
        double pointerX;
        bool hit;
    };
    const Case cases[] = {
        {"last move off the control, pointer now over it", 100, 600, true},
        {"last move over the control, pointer now off it", 600, 200, false},
        {"both over it", 600, 650, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene->clearSelection();
        viewer->onScreenControlsSelectionChanged();
        ASSERT_TRUE(viewer->onScreenControls().empty());
        viewer->mouseMoved(click(c.lastMoveX, 300, 0, ui::EventType::mouseMoved));
        ASSERT_EQ(viewer->hitControl(), nullptr) << "nothing to hit yet";
        backend.setPointerLocation(ui::Point{window.frame().minX() + c.pointerX, window.frame().minY() + 300});
        scene->selectObject(title, false, false);
        viewer->updateOnScreenControls();
        const std::vector<HKOnScreenControl*> controls = viewer->onScreenControls();
        ASSERT_EQ(controls.size(), 1u);
        EXPECT_EQ(viewer->hitControl(), c.hit ? controls[0] : nullptr);
    }
    scene->clearSelection();
}

TEST_F(ControlSetTest, EachLiveControlAnswersTheClassOfTheComponentThatMadeIt)
{
    scene->selectObject(title, false, false);
    scene->selectObject(background, true, false);
    struct Case {
        const char* what;
        KWUUID current;
        bool lockBackground;
        std::vector<bool> madeByCurrent; // per control, in order
    };
    const Case cases[] = {
        {"the stand-in class for both layers", kOther, false, {true, true}},
        {"a locked layer gets the outline instead", kOther, true, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        background->getRootChannel()->lock(c.lockBackground);
        viewer->setCurrentOSCClass(c.current);
        viewer->onScreenControlsSelectionChanged();
        const std::vector<HKOnScreenControl*> controls = viewer->onScreenControls();
        ASSERT_EQ(controls.size(), c.madeByCurrent.size());
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const KWUUID made = viewer->onScreenControlClassID(controls[i]);
            if (c.madeByCurrent[i]) {
                ASSERT_NE(dynamic_cast<StandInControl*>(controls[i]), nullptr);
                EXPECT_EQ(made, c.current);
            } else {
                ASSERT_NE(dynamic_cast<QVSelectedOSC*>(controls[i]), nullptr);
                EXPECT_FALSE(made.isNull()) << "the outline's own component made it";
                EXPECT_NE(made, c.current);
                EXPECT_TRUE(viewer->hasOnScreenControlOfClass(made));
            }
        }
        EXPECT_TRUE(viewer->hasOnScreenControlOfClass(c.current));
        EXPECT_FALSE(viewer->hasOnScreenControlOfClass(kTransform3D)) << "a common class with no control made";
    }
    background->getRootChannel()->lock(false);

    // A control added without a component has no class; none answers for it.
    viewer->addOnScreenControl(std::make_unique<StandInControl>(kTransform, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(viewer->onScreenControlClassID(viewer->onScreenControls().back()).isNull());
    EXPECT_FALSE(viewer->hasOnScreenControlOfClass(KWUUID()));
    EXPECT_FALSE(viewer->hasOnScreenControlOfClass(kTransform)) << "the control's own field is not the viewer's record";
    EXPECT_TRUE(viewer->onScreenControlClassID(nullptr).isNull());

    // Once the controls go, no class is live.
    viewer->getViewerState()->setOSCOptions(0x10);
    viewer->updateOnScreenControls();
    EXPECT_TRUE(viewer->onScreenControls().empty());
    EXPECT_FALSE(viewer->hasOnScreenControlOfClass(kOther));
    viewer->getViewerState()->setOSCOptions(30);
}

TEST_F(ControlSetTest, CyclingStepsThroughTheCommonClassesAndWrapsByTheModes)
{
    scene->selectObject(title, false, false);
    struct Step {
        const char* what;
        std::uint32_t state;
        KWUUID current;
        bool forward;
        std::uint32_t wantState;
        KWUUID wantClass;
    };
    const Step steps[] = {
        {"forward, not last", 4, kTransform, true, 4, kTransform3D},
        {"forward from the last, object mode only", 4, kOther, true, 4, kTransform},
        {"forward from the last, effects too: adjust mode", 6, kOther, true, 2, kTransform},
        {"forward in adjust mode: object mode, first class", 2, kOther, true, 6, kTransform},
        {"backward, not first", 4, kTransform3D, false, 4, kTransform},
        {"backward from the first, effects too: adjust, class kept", 6, kTransform, false, 2, kTransform},
        {"backward from the first: object mode, last class", 4, kTransform, false, 4, kOther},
        {"backward in adjust mode: object mode, last class", 2, kTransform, false, 6, kOther},
    };
    for (const Step& s : steps) {
        viewer->setOSCState(s.state);
        viewer->setCurrentOSCClass(s.current);
        if (s.forward)
            viewer->cycleOSCsForward();
        else
            viewer->cycleOSCsBackward();
        EXPECT_EQ(viewer->getOSCState(), s.wantState) << s.what;
        EXPECT_EQ(viewer->currentOSCClass(), s.wantClass) << s.what;
    }
    // With another tool the command only brings the edit tool back.
    viewer->setCurrentToolID(QVToolClassID("QVPanTool"));
    viewer->setCurrentOSCClass(kTransform);
    viewer->cycleOSCsForward();
    EXPECT_NE(dynamic_cast<QVEditTool*>(viewer->currentTool()), nullptr);
    EXPECT_EQ(viewer->currentOSCClass(), kTransform);
}

TEST_F(ControlSetTest, AnIsolatedNodeAmongTheSelectionDropsTheClassesThatDoNotStayAvailable)
{
    QVSceneNode* layer = title->getParent();
    ASSERT_NE(layer, nullptr);
    viewer->isolateObject(layer, false);
    ASSERT_EQ(viewer->getIsolatedNode(), layer);
    // Only the isolated node and what is inside it show controls.
    EXPECT_TRUE(viewer->showOSCsForNode(layer, true));
    EXPECT_FALSE(viewer->showOSCsForNode(layer, false));
    EXPECT_TRUE(viewer->showOSCsForNode(title, false));
    EXPECT_FALSE(viewer->showOSCsForNode(background, true));
    EXPECT_FALSE(viewer->showOSCsForNode(nullptr, true));

    struct Case {
        const char* what;
        std::vector<QVSceneNode*> selection;
        std::vector<KWUUID> common;
    };
    const Case cases[] = {
        {"inside the isolated layer", {title}, {kTransform, kTransform3D, kOther}},
        {"outside it: nothing", {background}, {}},
        {"inside and outside: the inside counts", {title, background}, {kTransform, kTransform3D, kOther}},
        {"the isolated layer itself: its class that does not stay is dropped", {layer}, {kTransform, kTransform3D}},
        {"the layer and what it holds", {title, layer}, {kTransform, kTransform3D}},
    };
    for (const Case& c : cases) {
        scene->clearSelection();
        for (QVSceneNode* node : c.selection)
            scene->selectObject(node, true, false);
        std::vector<QVOnScreenControlComponent*> common;
        viewer->commonOnScreenControls(common);
        EXPECT_EQ(idsOf(common), c.common) << c.what;
    }
    // The built controls follow: nothing for the node outside.
    viewer->setCurrentOSCClass(kOther);
    scene->clearSelection();
    scene->selectObject(background, false, false);
    viewer->updateOnScreenControls();
    EXPECT_TRUE(viewer->onScreenControls().empty());
    // Isolated again, the layer gives the view back: everything shows.
    viewer->isolateObject(layer, false);
    EXPECT_EQ(viewer->getIsolatedNode(), nullptr);
    EXPECT_TRUE(viewer->showOSCsForNode(background, false));
    scene->clearSelection();
}

TEST_F(ControlSetTest, SelectedEffectsAndBehavioursWithControlsStartInAdjustModeWithAnOutline)
{
    const KWUUID effectClass = builtInClass("QVPrimatteRT_Factory");
    const KWUUID behaviourClass = builtInClass("QVNULLBehavior_Factory");
    registerObjectStandIns(effectClass, behaviourClass);
    gObjectStandInsOn = true;
    QVEffect* effect = app.createEffect(effectClass, KWString("Key"), 0);
    QVBehavior* behaviour = app.createBehavior(behaviourClass, KWString("Still"), 0);
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(behaviour, nullptr);
    title->addEffect(effect, nullptr);
    title->addBehavior(behaviour, nullptr);

    auto controlsNow = [&] {
        std::vector<std::string> names;
        for (HKOnScreenControl* c : viewer->onScreenControls()) {
            if (auto* standIn = dynamic_cast<StandInControl*>(c))
                names.push_back(standIn->classID == kEffectControl      ? "effect"
                                : standIn->classID == kBehaviourControl ? "behaviour"
                                                                        : "object");
            else if (auto* outline = dynamic_cast<QVSelectedOSC*>(c))
                names.push_back(std::string("outline") + (outline->isLocked() ? " locked" : "") +
                                (outline->isEffectSelected() ? " effect" : ""));
        }
        return names;
    };
    struct Case {
        const char* what;
        bool effectSelected, behaviourSelected, effectLocked, outline;
        std::uint32_t state;
        std::vector<std::string> controls;
    };
    const Case cases[] = {
        {"an effect", true, false, false, false, 2, {"effect", "outline effect"}},
        {"a behaviour whose control shows no outline", false, true, false, false, 2, {"behaviour"}},
        {"a behaviour whose control shows the outline", false, true, false, true, 2, {"behaviour", "outline"}},
        {"both", true, true, false, false, 2, {"effect", "behaviour"}},
        {"both, with the outline", true, true, false, true, 2, {"effect", "behaviour", "outline effect"}},
        {"a locked effect: no control, a locked outline", true, false, true, false, 2, {"outline locked effect"}},
        {"neither: object mode", false, false, false, false, 4, {"object"}},
    };
    viewer->setCurrentOSCClass(kOther);
    for (const Case& c : cases) {
        scene->clearSelection();
        scene->selectObject(title, false, false);
        c.effectSelected ? effect->select() : effect->deselect();
        c.behaviourSelected ? behaviour->select() : behaviour->deselect();
        effect->getRootChannel()->lock(c.effectLocked);
        StandInControl::showsOutline = c.outline;
        viewer->onScreenControlsSelectionChanged();
        EXPECT_EQ(viewer->getOSCState(), c.state) << c.what;
        EXPECT_EQ(controlsNow(), c.controls) << c.what;
    }
    effect->getRootChannel()->lock(false);
    StandInControl::showsOutline = false;

    // A hidden node's effects show no controls: object mode.
    scene->clearSelection();
    scene->selectObject(title, false, false);
    effect->select();
    title->getRootChannel()->setFlag(kQVChannelFlagHidden, true);
    viewer->onScreenControlsSelectionChanged();
    EXPECT_EQ(viewer->getOSCState(), 4u);
    title->getRootChannel()->setFlag(kQVChannelFlagHidden, false);
    gObjectStandInsOn = false;
    scene->clearSelection();
}

} // namespace qvglviewerselection_test
