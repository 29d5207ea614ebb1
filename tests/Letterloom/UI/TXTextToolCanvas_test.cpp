// The text tool drawn over samples/text/hello.plxn in an 800 x 600 canvas
// viewer of an offscreen window (GL on llvmpipe): the caret, the selection
// and the paragraph box with its rulers. Each picture is checked without
// its golden as well: the caret's column stands where the layout puts the
// caret, the selection covers the selected glyphs' boxes and the box's
// handles sit at the margin box's corners, each within one pixel.

#include "../TextLayerFixture.h"
#include "support/GLRecorder.h"
#include "support/GoldenImage.h"

#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/UI/TXGlyphOSC.h>
#include <Letterloom/UI/TXParagraphOSC.h>
#include <Letterloom/UI/TXRulersOverlay.h>
#include <Letterloom/UI/TXScrollBarsOverlay.h>
#include <Letterloom/UI/TXSearchOverlay.h>
#include <Letterloom/UI/TXTextPathOSC.h>
#include <reelbase/RBTextSearch.h>
#include <Letterloom/UI/TXTextTool.h>
#include <Letterloom/TXTextInput.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <kernwell/KWBitmap.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVSplinePath.h>
#include <paneline/QVUIComponents.h>
#include <pictora/RSNBRenderQueue.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <rasterine/Context.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <kernwell/KWColor.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace txtexttoolcanvas_test {

const std::string kData = std::string(PLEXA_TEST_DATA_DIR "/Letterloom/UI/");

std::shared_ptr<KWBitmap> bitmapOf(const ui::Image& image)
{
    auto bitmap = std::make_shared<KWBitmap>(image.pixelWidth(), image.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::copy_n(image.row(y), 4 * image.pixelWidth(), bitmap->getRowAddress(y));
    return bitmap;
}

bool differs(const KWBitmap& a, const KWBitmap& b, int x, int y)
{
    const std::uint8_t* p = a.getRowAddress(y) + 4 * x;
    const std::uint8_t* q = b.getRowAddress(y) + 4 * x;
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24;
}

class TXTextToolCanvasTest : public txtest::TextLayerFixture {
protected:
    void SetUp() override
    {
        std::string why;
        if (!Rasterine::contextsAvailable(&why))
            FAIL() << "no OpenGL context can be made: " << why;
        rt::MainLoop::install(&loop);
        _app.noUI = true;
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        TXRegisterTextToolComponents();
        document = std::make_unique<QVObjCDocument>();
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/text/hello.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        _app.setCurrentDoc(document->getDocument());
        document->getDocument()->getViewerState(0)->setOverlayOptions(0);
        layers = textLayers(*document->getDocument());
        ASSERT_FALSE(layers.empty());
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setDocument(document->getDocument());
        viewer->setViewerState(document->getDocument()->getViewerState(0));
        viewer->getViewerState()->setOSCOptions(30);
        viewer->selectCamera(0, false);
        window.contentView()->addSubview(viewer);
        viewer->setZoom(1.0, KWVector2<float>(0, 0));
        window.makeKeyAndOrderFront();
        auto* component = QVUIComponents::getInstance().findByClassID<QVToolComponent>(TXTextTool::kClassID);
        ASSERT_NE(component, nullptr);
        tool = std::dynamic_pointer_cast<TXTextTool>(viewer->makeTool(component, nullptr));
        ASSERT_NE(tool, nullptr);
        viewer->setCurrentTool(tool, true);
        TXTextTool::setWallClock([this] { return now; });
        useSettledFades();
        // Editing the title: its own object delegate, caret after "He".
        tool->doubleClick(layers.front());
        layers.front()->setCursorPosition(static_cast<std::uint64_t>(2));
    }
    void TearDown() override
    {
        TXTextTool::setWallClock(nullptr);
        TXParagraphOverlay::setClock(nullptr);
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        if (viewer)
            viewer->removeFromSuperview();
        loop.runUntilIdle();
        tool.reset();
        viewer.reset();
        _app.setCurrentDoc(nullptr);
        document.reset();
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }

    /// The paragraph box and ruler fade by a clock of their own: here one
    /// that moves a second at each reading, so that every fade has ended by
    /// its next step whatever the machine's speed (cases that look at a
    /// fade's frames set a clock of their own).
    void useSettledFades()
    {
        TXParagraphOverlay::setClock([this] { return fadeSeconds += 1.0; });
    }

    std::shared_ptr<KWBitmap> shot()
    {
        std::uint64_t before = 0;
        for (int i = 0; i < 100; ++i) {
            const std::uint64_t shown = viewer->displayedFrameCount();
            if (shown > 0 && shown == before && viewer->displayQueueEmpty() && i > 0)
                break;
            before = shown;
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            ui::offscreen::advance(application, 1);
        }
        viewer->postRedisplay(false);
        return bitmapOf(ui::offscreen::renderToImage(window, 1.0));
    }

    /// A layer point in image pixels (y down).
    KWVector2<double> toImage(TXTextInput& layer, const KWVector3<double>& p)
    {
        KWMatrix44Tmpl<double> worldToView, localToWorld;
        viewer->getWorldToView(worldToView);
        QVOSCObjectDelegate probe(layer.getRootChannel(), viewer.get(), viewer.get());
        probe.getLocalToWorldWithFourCornerTransform(localToWorld, true);
        const KWMatrix44Tmpl<double> M = worldToView * localToWorld;
        const double X = M[0][0] * p.x + M[0][1] * p.y + M[0][2] * p.z + M[0][3];
        const double Y = M[1][0] * p.x + M[1][1] * p.y + M[1][2] * p.z + M[1][3];
        const double W = M[3][0] * p.x + M[3][1] * p.y + M[3][2] * p.z + M[3][3];
        return {X / W, 600.0 - Y / W};
    }

    std::uint32_t now = 1000;
    double fadeSeconds = 1000;
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(0, 0, 800, 600)};
    std::unique_ptr<QVObjCDocument> document;
    std::vector<TXTextInput*> layers;
    std::shared_ptr<QVGLViewer> viewer;
    std::shared_ptr<TXTextTool> tool;
};

TEST_F(TXTextToolCanvasTest, TheCaretAndTheSelectionOnTheTitle)
{
    TXTextInput& layer = *layers.front();
    // The caret inverts what lies under it: over the project's mid grey it
    // would change the picture by a level, so the title is looked at over
    // black here.
    document->getDocument()->getScene()->getSettings().backgroundColor =
        KWColor(0.0f, 0.0f, 0.0f, 1.0f, KWColorSpaceCache::sRGB());
    // The caret blinks while the canvas has the keyboard.
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(window.makeFirstResponder(viewer.get()));
    const std::shared_ptr<KWBitmap> withCaret = shot();
    now += 500;  // the caret's hidden phase
    const std::shared_ptr<KWBitmap> withoutCaret = shot();
    ASSERT_FALSE(tool->showCursor());

    // The caret: the columns that differ between the two phases.
    QVRenderState local(*viewer->renderState());
    local.setLocalOnly(true);
    QVRenderParams params(local);
    KWVector3<double> bottom, top;
    ASSERT_TRUE(layer.getCurrentCursorPositionInLocalSpace(params, bottom, top, false));
    const KWVector2<double> a = toImage(layer, bottom), b = toImage(layer, top);
    int minX = 800, maxX = -1;
    for (int y = static_cast<int>(std::min(a.y, b.y)) + 2; y < static_cast<int>(std::max(a.y, b.y)) - 2; ++y)
        for (int x = 0; x < 800; ++x)
            if (differs(*withCaret, *withoutCaret, x, y)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    ASSERT_GE(maxX, 0) << "no caret was drawn";
    EXPECT_LE(std::abs((minX + maxX) / 2.0 - a.x), 1.5) << minX << " " << maxX << " caret at " << a.x;
    EXPECT_LE(maxX - minX, 2);
    // Each pixel of the caret is the inverse of the one under it.
    int inverted = 0, drawn = 0;
    for (int y = static_cast<int>(std::min(a.y, b.y)) + 2; y < static_cast<int>(std::max(a.y, b.y)) - 2; ++y)
        for (int x = minX; x <= maxX; ++x) {
            if (!differs(*withCaret, *withoutCaret, x, y))
                continue;
            ++drawn;
            const std::uint8_t* p = withCaret->getRowAddress(y) + 4 * x;
            const std::uint8_t* q = withoutCaret->getRowAddress(y) + 4 * x;
            if (std::abs(p[0] - (255 - q[0])) <= 2 && std::abs(p[1] - (255 - q[1])) <= 2 &&
                std::abs(p[2] - (255 - q[2])) <= 2 && p[3] == 255)
                ++inverted;
        }
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(inverted, drawn) << "the caret inverts the canvas, which stays opaque";
    plexa::test::expectGoldenImage(withCaret, kData + "hello-caret.png", "caret");

    // The selection of "ell": it covers those glyphs' boxes.
    layer.setSelection(1, 4);
    const std::shared_ptr<KWBitmap> selected = shot();
    std::vector<QVQuad3D> quads;
    layer.getRangeRegions(TXSelectionRange{1, 4}, params, quads, true);
    ASSERT_EQ(quads.size(), 3u);
    for (const QVQuad3D& q : quads) {
        const KWVector2<double> p0 = toImage(layer, q.points[0]), p2 = toImage(layer, q.points[2]);
        const int cx = static_cast<int>((p0.x + p2.x) / 2), cy = static_cast<int>((p0.y + p2.y) / 2);
        EXPECT_TRUE(differs(*selected, *withoutCaret, cx, cy)) << "glyph box centre " << cx << ", " << cy;
    }
    const KWVector2<double> outside = toImage(layer, quads.back().points[1]);
    EXPECT_FALSE(differs(*selected, *withoutCaret, static_cast<int>(outside.x) + 40,
                         static_cast<int>(outside.y) - 4));
    plexa::test::expectGoldenImage(selected, kData + "hello-selection.png", "selection");
}

// An input method's composition is underlined in the colour of the text's
// face: here red, so the pixels the underline adds are red.
TEST_F(TXTextToolCanvasTest, MarkedTextIsUnderlinedInTheColourOfItsFace)
{
    TXTextInput& layer = *layers.front();
    for (const std::shared_ptr<TXTextStyle>& style : layer.getStyleList())
        style->getColorChannel(TXTextStyle::kFace)
            ->setColor(kCMTimeZero, KWColor(1.0f, 0.0f, 0.0f, KWColorSpaceCache::sRGB()));
    tool->setMarkedText("xyz", {{0, 3, 2}}, ui::TextRange{3, 0});
    ASSERT_TRUE(tool->hasMarkedText());
    const std::shared_ptr<KWBitmap> marked = shot();
    tool->unmarkText();
    const std::shared_ptr<KWBitmap> plain = shot();
    int red = 0, other = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            if (!differs(*marked, *plain, x, y))
                continue;
            const std::uint8_t* p = marked->getRowAddress(y) + 4 * x;
            if (p[0] > 100 && p[1] < 60 && p[2] < 60)
                ++red;
            else if (p[0] > 200 && p[1] > 200 && p[2] > 200)
                ++other;
        }
    // A thick underline (type 2) in half the face colour: (0.5, 0, 0).
    EXPECT_GT(red, 20) << "no underline in the face's colour";
    EXPECT_LT(other, 20) << "white pixels where the underline should be red";
}

TEST_F(TXTextToolCanvasTest, TheParagraphBoxWithItsRulers)
{
    TXTextInput& layer = *layers.front();
    layer.setLayoutMethod(1);
    layer.unlockMargins();
    layer.setParagraphBounds(KWRect<double>(-100, -80, 300, 160));
    if (auto* rulers = dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(TXTextLayout::kShowRulersID)))
        rulers->setValue(kCMTimeZero, 1.0);
    ASSERT_TRUE(layer.getShowRulers());
    layer.didFinishInitializing(false);
    layer.getParagraphStyles().front()->insertTab(100);
    layer.getParagraphStyles().front()->insertTab(250, kTXTabCenter);
    layer.setSelection(0, 0);
    // The rulers fade in over a quarter second of frames.
    double clock = 1000;
    TXParagraphOverlay::setClock([&] { return clock; });
    viewer->updateOnScreenControls();
    now += 500;  // no caret
    std::shared_ptr<KWBitmap> picture;
    for (int i = 0; i < 10; ++i) {
        clock += 0.0375;
        picture = shot();
    }
    useSettledFades();

    KWRect<double> box;
    layer.getParagraphBounds(box);
    const KWVector2<double> corners[] = {toImage(layer, {box.x, box.y + box.height, 0}),
                                         toImage(layer, {box.x + box.width, box.y + box.height, 0}),
                                         toImage(layer, {box.x + box.width, box.y, 0}),
                                         toImage(layer, {box.x, box.y, 0})};
    // The handles are white squares centred on the corners.
    for (const KWVector2<double>& c : corners) {
        int white = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::uint8_t* p = picture->getRowAddress(static_cast<int>(std::lround(c.y)) + dy) +
                                        4 * static_cast<int>(std::lround(c.x) + dx);
                if (p[0] > 230 && p[1] > 230 && p[2] > 230)
                    ++white;
            }
        EXPECT_GE(white, 7) << "handle at " << c.x << ", " << c.y;
    }
    // The tab marks stand upright on the ruler's base line (8 pixels above
    // the box): the left tab's stem just right of its stop, the centre
    // tab's on it, each with its foot on the base line and nothing dark
    // above the foot beside the stem.
    const auto dark = [&](double x, double y) {
        const std::uint8_t* p = picture->getRowAddress(static_cast<int>(std::floor(y))) + 4 * static_cast<int>(std::floor(x));
        return p[0] < 90 && p[1] < 90 && p[2] < 90;
    };
    for (const auto& [stop, stem] : {std::pair{100.0, 1.0}, {250.0, 0.0}}) {
        SCOPED_TRACE(stop);
        const KWVector2<double> base = toImage(layer, {box.x + stop, box.y + box.height, 0});
        const double x = base.x, y = base.y - 8.0;
        EXPECT_TRUE(dark(x + stem - 0.5, y - 5.5)) << "the stem";
        EXPECT_TRUE(dark(x + 3.5, y - 0.5)) << "the foot";
        EXPECT_FALSE(dark(x + 3.5, y - 5.5)) << "above the foot";
        EXPECT_FALSE(dark(x + stem - 0.5, y + 3.5)) << "below the base line";
    }
    plexa::test::expectGoldenImage(picture, kData + "hello-paragraph-rulers.png", "rulers");

    // The strip, its numbers and its marks are drawn smoothed at the
    // nicest hints, and the state is put back afterwards.
    TXRulersOverlay* ruler = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* r = dynamic_cast<TXRulersOverlay*>(c))
            ruler = r;
    ASSERT_NE(ruler, nullptr);
    plexa::test::GLRecorder recorder;
    ruler->draw();
    const std::vector<plexa::test::GLRecorder::Call>& calls = recorder.calls();
    const auto first = [&](const std::string& name, std::vector<double> args) {
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].name == name && calls[i].args == args)
                return static_cast<std::ptrdiff_t>(i);
        return std::ptrdiff_t{-1};
    };
    const std::ptrdiff_t push = first("pushAttrib", {0x8000 | 0x4000 | 0x8 | 0x4 | 0x2000 | 0x1});
    const std::ptrdiff_t firstBegin = [&] {
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].name == "begin")
                return static_cast<std::ptrdiff_t>(i);
        return std::ptrdiff_t{-1};
    }();
    ASSERT_GE(push, 0);
    ASSERT_GT(firstBegin, push);
    for (const auto& [name, args] : {std::pair<std::string, std::vector<double>>{"enable", {0x0B41}},
                                     {"enable", {0x0B20}},
                                     {"hint", {0x0C53, 0x1102}},
                                     {"hint", {0x0C52, 0x1102}}}) {
        const std::ptrdiff_t at = first(name, args);
        EXPECT_GT(at, push) << name << " " << args.front();
        EXPECT_LT(at, firstBegin) << name << " " << args.front();
    }
    EXPECT_EQ(recorder.named("pushAttrib").size(), recorder.named("popAttrib").size());
}

// Turned a quarter and a half turn (anticlockwise), the ruler and the
// scroll bar still stand outside the box: the ruler out of the top edge of
// horizontal text and of the right edge of vertical text, the bar out of
// the right edge. Checked against the picture with the overlay switched
// off: the ruler strip's middle, 15 pixels out from its edge (8 off the
// box, then half the strip's 14), and the trough's, 16 out (9, then half
// of 14), are drawn; the gaps 4 pixels out are not, nor 30 pixels out.
TEST_F(TXTextToolCanvasTest, OnATurnedLayerTheRulerAndTheScrollBarStandOutsideTheBox)
{
    TXTextInput& layer = *layers.front();
    layer.setLayoutMethod(1);
    layer.unlockMargins();
    // About the layer's origin, so that it turns in place; the two lines
    // overflow it.
    layer.setParagraphBounds(KWRect<double>(-100, -60, 200, 120));
    auto* rulers = dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(TXTextLayout::kShowRulersID));
    auto* bars = dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(TXTextLayout::kShowScrollBarsID));
    ASSERT_TRUE(rulers && bars);
    layer.didFinishInitializing(false);
    layer.setSelection(0, 0);
    now += 500; // no caret
    double clock = 1000;
    TXParagraphOverlay::setClock([&] { return clock; });
    // The picture with one switch on or off, its fade run to its end.
    const auto picture = [&](QVChannel& which, bool on) {
        which.setValue(kCMTimeZero, on ? 1.0 : 0.0);
        viewer->updateOnScreenControls();
        std::shared_ptr<KWBitmap> p;
        for (int i = 0; i < 4; ++i) {
            clock += 0.3;
            p = shot();
        }
        return p;
    };
    const double pi = std::acos(-1.0);
    struct Case {
        double turn;
        bool vertical, bar;
        double outX, outY;  // the edge's outward direction in the picture (y down)
    } cases[] = {
        {pi / 2, false, false, -1, 0}, {pi / 2, true, false, 0, -1}, {pi, false, false, 0, 1},
        {pi, true, false, -1, 0},      {pi / 2, false, true, 0, -1}, {pi, false, true, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.turn << (c.vertical ? " vertical" : " horizontal")
                                          << (c.bar ? ", the scroll bar" : ", the ruler"));
        layer.setRotationZ(c.turn, kCMTimeZero);
        layer.getDirectionChannel().setValue(kCMTimeZero, c.vertical ? 1.0 : 0.0);
        ASSERT_EQ(layer.isVerticalLayout(), c.vertical);
        rulers->setValue(kCMTimeZero, 1.0);
        bars->setValue(kCMTimeZero, 1.0);
        QVChannel& which = c.bar ? *bars : *rulers;
        const std::shared_ptr<KWBitmap> with = picture(which, true), without = picture(which, false);
        which.setValue(kCMTimeZero, 1.0);
        KWRect<double> b;
        layer.getParagraphBounds(b);
        // A quarter of the way along the edge (clear of the handles), and
        // the edge's outward normal, in the layer's units (a unit is a pixel
        // at zoom 1).
        const bool rightEdge = c.bar || c.vertical;
        const KWVector3<double> base = rightEdge ? KWVector3<double>(b.x + b.width, b.y + b.height * 0.75, 0)
                                                 : KWVector3<double>(b.x + b.width * 0.25, b.y + b.height, 0);
        const KWVector3<double> out = rightEdge ? KWVector3<double>(1, 0, 0) : KWVector3<double>(0, 1, 0);
        const KWVector2<double> e0 = toImage(layer, base), e1 = toImage(layer, {base.x + out.x, base.y + out.y, 0});
        EXPECT_NEAR(e1.x - e0.x, c.outX, 1e-6);
        EXPECT_NEAR(e1.y - e0.y, c.outY, 1e-6);
        const auto drawnAt = [&](double d) {
            const KWVector2<double> p = toImage(layer, {base.x + out.x * d, base.y + out.y * d, 0});
            const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
            EXPECT_TRUE(x > 0 && x < 799 && y > 0 && y < 599) << x << ", " << y;
            if (!(x > 0 && x < 799 && y > 0 && y < 599))
                return false;
            const std::uint8_t* a = with->getRowAddress(y) + 4 * x;
            const std::uint8_t* q = without->getRowAddress(y) + 4 * x;
            return std::abs(a[0] - q[0]) + std::abs(a[1] - q[1]) + std::abs(a[2] - q[2]) > 24;
        };
        EXPECT_TRUE(drawnAt(c.bar ? 16.0 : 15.0)) << "the middle";
        EXPECT_FALSE(drawnAt(4.0)) << "the gap beside the box";
        EXPECT_FALSE(drawnAt(30.0)) << "beyond";
    }
    useSettledFades();
}

// The selection's highlight follows the layout: drawn, then drawn again
// after the text grew (its glyphs moved), it covers the glyphs where they
// are now and no longer where they were.
TEST_F(TXTextToolCanvasTest, TheSelectionHighlightFollowsALayoutChange)
{
    TXTextInput& layer = *layers.front();
    QVRenderState local(*viewer->renderState());
    local.setLocalOnly(true);
    QVRenderParams params(local);
    now += 500; // no caret
    layer.setSelection(1, 4);
    (void)shot();
    std::vector<QVQuad3D> before;
    layer.getRangeRegions(TXSelectionRange{1, 4}, params, before, true);
    ASSERT_EQ(before.size(), 3u);

    const double size = layer.getStyleList().front()->getSize(kCMTimeZero);
    layer.getStyleList().front()->setSize(size * 1.6);
    layer.setSelection(0, 0);
    const std::shared_ptr<KWBitmap> plain = shot();
    layer.setSelection(1, 4);
    const std::shared_ptr<KWBitmap> selected = shot();
    std::vector<QVQuad3D> after;
    layer.getRangeRegions(TXSelectionRange{1, 4}, params, after, true);
    ASSERT_EQ(after.size(), 3u);
    const auto centre = [&](const QVQuad3D& q) {
        const KWVector2<double> p0 = toImage(layer, q.points[0]), p2 = toImage(layer, q.points[2]);
        return KWVector2<double>((p0.x + p2.x) / 2, (p0.y + p2.y) / 2);
    };
    const auto inside = [&](const std::vector<QVQuad3D>& quads, const KWVector2<double>& p) {
        for (const QVQuad3D& q : quads) {
            const KWVector2<double> a = toImage(layer, q.points[0]), c = toImage(layer, q.points[2]);
            if (p.x > std::min(a.x, c.x) - 2 && p.x < std::max(a.x, c.x) + 2 && p.y > std::min(a.y, c.y) - 2 &&
                p.y < std::max(a.y, c.y) + 2)
                return true;
        }
        return false;
    };
    for (const QVQuad3D& q : after) {
        const KWVector2<double> c = centre(q);
        EXPECT_TRUE(differs(*selected, *plain, static_cast<int>(c.x), static_cast<int>(c.y))) << c.x << ", " << c.y;
    }
    int checked = 0;
    for (const QVQuad3D& q : before) {
        const KWVector2<double> c = centre(q);
        if (inside(after, c))
            continue;
        ++checked;
        EXPECT_FALSE(differs(*selected, *plain, static_cast<int>(c.x), static_cast<int>(c.y))) << c.x << ", " << c.y;
    }
    EXPECT_GT(checked, 0) << "the glyphs moved off their earlier places";
}

// The title, one line, on its default path, a straight line along its
// baseline: the path control's curve menu flips the normal of each of the
// line's two segments (one undo step each), and the glyphs drawn are turned
// over onto the other side of the baseline, the same width along it. Two
// undos give back the first picture.
TEST_F(TXTextToolCanvasTest, AFlippedPathNormalTurnsTheGlyphsOverAndUndoTurnsThemBack)
{
    TXTextInput& layer = *layers.front();
    now += 500; // no caret
    layer.setText(kCMTimeZero, KWString("Hello"));
    layer.setLayoutMethod(2);
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    undo.removeAllActions();
    // Each change reaches the canvas through the document's notices: they
    // are handed out before the picture is taken.
    const auto settled = [&] {
        loop.runUntilIdle();
        return shot();
    };
    const std::shared_ptr<KWBitmap> upright = settled();

    TXTextPathOSC control(viewer.get(), viewer.get(), nullptr, layer.getRootChannel());
    control.setNewObjectDelegateForSceneNode(&layer);
    control.setViewerView(viewer.get());
    ASSERT_EQ(control.getShape(), 0);
    QVChannelPosition3D& path = *control.getPositionChannel();
    ASSERT_EQ(path.getX().getNumberOfKeyframes(), 3u);
    const auto filmOf = [&](double x, double y) {
        KWMatrix44Tmpl<double> local, toFilm;
        layer.getTransformMatrix(&local, *viewer->renderState());
        viewer->getWorldToFilm(toFilm);
        const KWMatrix44Tmpl<double> m = toFilm * local;
        const double w = m(3, 0) * x + m(3, 1) * y + m(3, 3);
        return KWVector2<double>((m(0, 0) * x + m(0, 1) * y + m(0, 3)) / w, (m(1, 0) * x + m(1, 1) * y + m(1, 3)) / w);
    };
    for (const double u : {0.5, 1.5}) {
        double px = 0, py = 0, pz = 0;
        path.getSplinePath()->getPoint(u, px, py, pz);
        const KWVector2<double> f = filmOf(px, py);
        control.setMenuFilmCoords(f.x, f.y);
        control.flipCurveNormal();
        undo.closeEventGroup();
    }
    ASSERT_EQ(undo.undoCount(), 2u);
    const std::shared_ptr<KWBitmap> flipped = settled();

    // The path (the baseline) in the picture: a row, the line being level.
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    path.getSplinePath()->getPoint(0.0, x0, y0, z0);
    path.getSplinePath()->getPoint(2.0, x1, y1, z1);
    const KWVector2<double> a = toImage(layer, {x0, y0, 0.0}), b = toImage(layer, {x1, y1, 0.0});
    ASSERT_NEAR(a.y, b.y, 0.5);
    const double baseline = a.y;
    // The glyphs' ink: the white of the title on the grey of the frame.
    struct Ink {
        int above = 0, below = 0, left = 800, right = -1;
    };
    const auto inkOf = [&](const KWBitmap& picture) {
        Ink ink;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const std::uint8_t* p = picture.getRowAddress(y) + 4 * x;
                if (p[0] < 200 || p[1] < 200 || p[2] < 200)
                    continue;
                (y < baseline ? ink.above : ink.below) += 1;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
        return ink;
    };
    const Ink before = inkOf(*upright), after = inkOf(*flipped);
    ASSERT_GT(before.above, 200) << "the title's glyphs stand on the path";
    EXPECT_GT(before.above, 10 * before.below);
    EXPECT_GT(after.below, 10 * after.above) << "turned over, they hang below it";
    EXPECT_NEAR(after.below, before.above, 0.1 * before.above);
    EXPECT_NEAR(after.left, before.left, 2);
    EXPECT_NEAR(after.right, before.right, 2);

    undo.undo();
    undo.undo();
    double bx = 0, by = 0, bz = 0;
    path.getBinormals(CMTimeMakeWithSeconds(0.5, 262144), bx, by, bz);
    EXPECT_EQ(bz, 1.0);
    const std::shared_ptr<KWBitmap> back = settled();
    EXPECT_TRUE(plexa::test::imageDifference(*back, *upright).withinGoldenBounds()) << "undo gives the first picture";
}

// The caret is drawn on the glyphs as the layer stands, also when no render
// lays the layer out after an edit (a frame the canvas finds in the image
// cache renders nothing; here no frame is asked for at all): both segments
// of the title's path turned over, the caret hangs below the path at the
// place the layout gives it.
TEST_F(TXTextToolCanvasTest, TheCaretFollowsTheLayoutWhenNoFrameIsRenderedAfterAnEdit)
{
    TXTextInput& layer = *layers.front();
    // Over black, where the inverting caret shows.
    document->getDocument()->getScene()->getSettings().backgroundColor =
        KWColor(0.0f, 0.0f, 0.0f, 1.0f, KWColorSpaceCache::sRGB());
    layer.setText(kCMTimeZero, KWString("Hello"));
    layer.setLayoutMethod(2);
    layer.setCursorPosition(static_cast<std::uint64_t>(2));
    loop.runUntilIdle();
    ASSERT_TRUE(tool->showCursor());
    const std::shared_ptr<KWBitmap> before = shot();

    viewer->setRenderQueueEnabled(false);
    auto* path = dynamic_cast<QVChannelPosition3D*>(layer.getObjectFolder().getDescendant(TXTextLayout::kLinePathID));
    ASSERT_NE(path, nullptr);
    for (const double u : {0.5, 1.5})
        path->setBinormals(CMTimeMakeWithSeconds(u, 262144), 0.0, 0.0, -1.0);
    layer.invalidateLayout();
    const std::shared_ptr<KWBitmap> after = shot();
    viewer->setRenderQueueEnabled(true);

    // Where the layout puts the caret now, in image pixels.
    QVRenderState local(*viewer->renderState());
    local.setLocalOnly(true);
    layer.doLayout(local);
    QVRenderParams params(local);
    KWVector3<double> bottom, top;
    ASSERT_TRUE(layer.getCurrentCursorPositionInLocalSpace(params, bottom, top, false));
    const KWVector2<double> a = toImage(layer, bottom), b = toImage(layer, top);
    ASSERT_GT(b.y, a.y + 20) << "turned over, the caret runs down from the path";
    // The picture changed on the caret's new column below the path, and
    // nowhere else below it.
    int onCaret = 0, elsewhere = 0;
    for (int y = static_cast<int>(a.y) + 3; y < static_cast<int>(b.y) - 2; ++y)
        for (int x = 0; x < 800; ++x)
            if (differs(*after, *before, x, y))
                (std::abs(x - a.x) <= 2.0 ? onCaret : elsewhere) += 1;
    EXPECT_GT(onCaret, static_cast<int>(b.y - a.y) / 2) << "the caret is drawn where the layout now puts it";
    EXPECT_EQ(elsewhere, 0);
}

// The path control of the title laid on a wave: the path, the dotted line
// from the wave's start to its end, and the two ends' point images turned
// along the wave (the end selected). Checked without the golden: each end's
// image is drawn around the point its channel gives, through the layer's
// local-to-world and the viewer's world-to-view transforms (the face's
// colour on 7 of the 9 pixels there: white, and amber for the selected end).
TEST_F(TXTextToolCanvasTest, TheTextPathControlOnAWave)
{
    TXTextInput& layer = *layers.front();
    now += 500; // no caret
    layer.setText(kCMTimeZero, KWString("Hello"));
    layer.setLayoutMethod(2);
    layer.setPathShape(4);
    const auto set2D = [&](std::uint32_t id, double x, double y) {
        auto* c = dynamic_cast<QVChannel2D*>(layer.getObjectFolder().getDescendant(id));
        ASSERT_NE(c, nullptr);
        c->setValue(kCMTimeZero, x, y);
    };
    set2D(TXTextLayout::kWaveStartID, 0, -20);
    set2D(TXTextLayout::kWaveEndID, 360, -20);
    auto* amplitude = dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(TXTextLayout::kWaveAmplitudeID));
    ASSERT_NE(amplitude, nullptr);
    amplitude->setValue(kCMTimeZero, 30.0);
    layer.invalidateLayout();
    loop.runUntilIdle();
    viewer->updateOnScreenControls();
    TXTextPathOSC* control = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* p = dynamic_cast<TXTextPathOSC*>(c))
            control = p;
    ASSERT_NE(control, nullptr);
    ASSERT_NE(TXTextPathOSC::getVertexAsset(0), nullptr) << "the point images are in the framework's bundle";
    ASSERT_NE(control->handlesTexture(), nullptr);
    control->setSelection({{TXTextPathOSC::kWaveEndPart, 1}});
    const std::shared_ptr<KWBitmap> picture = shot();

    const std::vector<TXTextPathOSC::Handle> handles = control->handlesAt(kCMTimeZero);
    ASSERT_EQ(handles.size(), 2u);
    struct End {
        std::uint8_t r, g, b;
    } faces[] = {{255, 255, 255}, {255, 200, 50}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const KWVector2<double> at = toImage(layer, {handles[i].x, handles[i].y, 0.0});
        const int cx = static_cast<int>(std::floor(at.x)), cy = static_cast<int>(std::floor(at.y));
        ASSERT_TRUE(cx > 2 && cx < 797 && cy > 2 && cy < 597) << at.x << ", " << at.y;
        int face = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::uint8_t* p = picture->getRowAddress(cy + dy) + 4 * (cx + dx);
                face += std::abs(p[0] - faces[i].r) + std::abs(p[1] - faces[i].g) + std::abs(p[2] - faces[i].b) < 40;
            }
        EXPECT_GE(face, 7) << "at " << at.x << ", " << at.y;
    }
    plexa::test::expectGoldenImage(picture, kData + "hello-text-path-wave.png", "text path on a wave");
}

// The path control of the title on the default loop (path shape 1): the
// circle, its control points' images and the faint control polygon from
// point to point. Checked without the golden: the middle of every side of
// the polygon is drawn (it differs from the picture without the control's
// lines), and a point between the polygon and the circle's centre is not.
TEST_F(TXTextToolCanvasTest, TheLoopPathsControlPolygon)
{
    TXTextInput& layer = *layers.front();
    now += 500; // no caret
    layer.setText(kCMTimeZero, KWString("Hello"));
    layer.setLayoutMethod(2);
    layer.setPathShape(1);
    layer.invalidateLayout();
    ASSERT_GE(layer.getPathNumberOfVertices(), 4u);
    loop.runUntilIdle();
    viewer->updateOnScreenControls();
    TXTextPathOSC* control = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* p = dynamic_cast<TXTextPathOSC*>(c))
            control = p;
    ASSERT_NE(control, nullptr);
    const std::shared_ptr<KWBitmap> picture = shot();
    viewer->getViewerState()->setOSCOptions(30 & ~4u);
    const std::shared_ptr<KWBitmap> withoutLines = shot();
    viewer->getViewerState()->setOSCOptions(30);

    const std::vector<TXTextPathOSC::Handle> points = control->handlesAt(kCMTimeZero);
    ASSERT_GE(points.size(), 4u);
    double cx = 0, cy = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        cx += points[i].x, cy += points[i].y;
    cx /= static_cast<double>(points.size() - 1), cy /= static_cast<double>(points.size() - 1);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        SCOPED_TRACE(i);
        const TXTextPathOSC::Handle& a = points[i];
        const TXTextPathOSC::Handle& b = points[i + 1];
        const KWVector2<double> mid = toImage(layer, {(a.x + b.x) / 2, (a.y + b.y) / 2, 0.0});
        const int x = static_cast<int>(std::lround(mid.x)), y = static_cast<int>(std::lround(mid.y));
        ASSERT_TRUE(x > 1 && x < 798 && y > 1 && y < 598);
        // The polygon blends faintly over the canvas: the colour moves a
        // little in every channel.
        int drawn = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::uint8_t* p = picture->getRowAddress(y + dy) + 4 * (x + dx);
                const std::uint8_t* q = withoutLines->getRowAddress(y + dy) + 4 * (x + dx);
                drawn += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 6;
            }
        EXPECT_GE(drawn, 1) << "the side's middle at " << mid.x << ", " << mid.y;
        const KWVector2<double> inner =
            toImage(layer, {0.5 * (a.x + b.x) / 2 + 0.5 * cx, 0.5 * (a.y + b.y) / 2 + 0.5 * cy, 0.0});
        EXPECT_FALSE(differs(*picture, *withoutLines, static_cast<int>(std::lround(inner.x)),
                             static_cast<int>(std::lround(inner.y))));
    }
    plexa::test::expectGoldenImage(picture, kData + "hello-text-path-loop.png", "text path on its loop");
}

// The scroll bars of a paragraph layer whose text overflows its box, in
// both forms: the textured bar beside a paragraph box, the preview of the
// greeked lines beside a scroll layer. Checked without the golden: the
// trough is drawn where the overlay's geometry, carried through the layer's
// transforms and moved away from the text, puts it, and with Show Scroll
// Bars off nothing is drawn there.
TEST_F(TXTextToolCanvasTest, TheScrollBarsTexturedAndAsAPreview)
{
    TXTextInput& layer = *layers.front();
    std::string lines;
    for (int i = 0; i < 12; ++i)
        lines += "Line " + std::to_string(i + 1) + "\n";
    layer.setText(kCMTimeZero, KWString(lines));
    layer.setSelection(0, 0);
    auto* show = dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(TXTextLayout::kShowScrollBarsID));
    ASSERT_NE(show, nullptr);
    struct Form {
        int method;
        const char* golden;
        bool preview;
    } forms[] = {{1, "hello-scroll-bars.png", false}, {3, "hello-scroll-preview.png", true}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.golden);
        layer.setLayoutMethod(form.method);
        layer.unlockMargins();
        layer.setParagraphBounds(KWRect<double>(-150, -100, 300, 200));
        layer.didFinishInitializing(false);
        double clock = 1000;
        TXParagraphOverlay::setClock([&] { return clock; });
        const auto picture = [&](bool on) {
            show->setValue(kCMTimeZero, on ? 1.0 : 0.0);
            viewer->updateOnScreenControls();
            now += 500; // no caret
            std::shared_ptr<KWBitmap> p;
            for (int i = 0; i < 10; ++i) {
                clock += 0.0375;
                p = shot();
            }
            return p;
        };
        const std::shared_ptr<KWBitmap> with = picture(true);
        TXScrollBarsOverlay* bars = nullptr;
        for (HKOnScreenControl* c : viewer->onScreenControls())
            if (auto* b = dynamic_cast<TXScrollBarsOverlay*>(c))
                bars = b;
        ASSERT_NE(bars, nullptr);
        ASSERT_TRUE(bars->updateGeometry());
        const TXScrollBarsOverlay::Geometry g = bars->geometry();
        ASSERT_TRUE(g.drawn);
        EXPECT_EQ(g.preview, form.preview);
        // Beside the box's right edge, moved 9 view units away from it.
        EXPECT_NEAR(g.nudge.x, 9.0, 1e-9);
        EXPECT_NEAR(g.nudge.y, 0.0, 1e-9);
        // The trough's columns and rows and the bar's rows, from the
        // overlay's geometry through the layer's transforms and the nudge.
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9, top = 1e9;
        for (const KWVector2<double>& q : g.container) {
            const KWVector2<double> p = toImage(layer, {q.x, q.y, 0});
            x0 = std::min(x0, p.x + g.nudge.x), x1 = std::max(x1, p.x + g.nudge.x);
            top = std::min(top, p.y - g.nudge.y);
        }
        for (const KWVector2<double>& q : g.bar) {
            const KWVector2<double> p = toImage(layer, {q.x, q.y, 0});
            y0 = std::min(y0, p.y - g.nudge.y), y1 = std::max(y1, p.y - g.nudge.y);
        }
        // The text is scrolled to its end: the bar lies at the bottom of
        // the trough, and the track above it is the trough alone (the bar's
        // own image shades its sides towards the canvas's grey).
        ASSERT_GT(y0 - top, 20.0) << "track above the bar from y " << top << " to " << y0;
        // A column is drawn where, on most rows of the track above the bar,
        // the picture differs from the plain canvas 120 pixels further right.
        const auto columnDrawn = [&](const KWBitmap& picture, int x) {
            int rows = 0, unlike = 0;
            for (int y = static_cast<int>(top) + 6; y < static_cast<int>(y0) - 2; ++y, ++rows) {
                const std::uint8_t* p = picture.getRowAddress(y) + 4 * x;
                const std::uint8_t* q = picture.getRowAddress(y) + 4 * (x + 120);
                unlike += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24 ? 1 : 0;
            }
            return rows > 0 && 2 * unlike > rows;
        };
        ASSERT_GT(y1 - y0, 6.0) << "bar between y " << y0 << " and " << y1;
        // Drawn from one pixel inside the trough's left edge to one pixel
        // inside its right edge, and nowhere 2 to 6 pixels outside it (the box edge is 9 to its left).
        for (int x = static_cast<int>(std::ceil(x0)) + 1; x <= static_cast<int>(std::floor(x1)) - 1; ++x)
            EXPECT_TRUE(columnDrawn(*with, x)) << "column " << x << " of the trough " << x0 << " to " << x1;
        for (int d = 2; d <= 6; ++d) {
            EXPECT_FALSE(columnDrawn(*with, static_cast<int>(std::floor(x0)) - d)) << d << " left of " << x0;
            EXPECT_FALSE(columnDrawn(*with, static_cast<int>(std::ceil(x1)) + d)) << d << " right of " << x1;
        }
        // Show Scroll Bars off: the overlay is made but draws nothing.
        const std::shared_ptr<KWBitmap> without = picture(false);
        useSettledFades();
        bars = nullptr;
        for (HKOnScreenControl* c : viewer->onScreenControls())
            if (auto* b = dynamic_cast<TXScrollBarsOverlay*>(c))
                bars = b;
        ASSERT_NE(bars, nullptr);
        EXPECT_FALSE(bars->getOverlayIsOn());
        for (int x = static_cast<int>(std::floor(x0)); x <= static_cast<int>(std::ceil(x1)); ++x)
            EXPECT_FALSE(columnDrawn(*without, x)) << "column " << x << " with the scroll bars off";
        show->setValue(kCMTimeZero, 1.0);
        plexa::test::expectGoldenImage(with, kData + form.golden, form.golden);
    }
}

// A search highlight frame: "Hello" found in the title, "ell" the current
// match, the animation held at its 20th frame (full swell, full opacity).
// Checked without the golden: every found glyph's box centre is tinted
// yellow (more red and green than blue, unlike the picture without the
// search), and a point well clear of the match is not.
TEST_F(TXTextToolCanvasTest, ASearchHighlightFrame)
{
    TXTextInput& layer = *layers.front();
    struct Found final : TXSearchDelegate {
        bool on = false;
        std::vector<RBTextSearchResult> list;
        bool active() override { return on; }
        std::vector<RBTextSearchResult> results() override { return list; }
    } found;
    TXSearchDelegate* before = TXSearchDelegate::current();
    TXSearchDelegate::setCurrent(&found);
    layer.setSelection(1, 4);
    viewer->updateOnScreenControls();
    now += 500;
    const std::shared_ptr<KWBitmap> plain = shot();
    found.on = true;
    found.list = {RBTextSearchResult{0, 4, layer.getObjectID(), 0}};
    // The animation's timer is made without a main loop, so that only the
    // test moves it on.
    rt::MainLoop::install(nullptr);
    TXSearchOverlay::selectionDidChange();
    rt::MainLoop::install(&loop);
    for (int i = 0; i < 20; ++i)
        TXSearchOverlay::animate();
    ASSERT_EQ(TXSearchOverlay::animationFrame(), 20);
    const std::shared_ptr<KWBitmap> lit = shot();
    EXPECT_EQ(TXSearchOverlay::animationFrame(), 20);
    TXSearchOverlay::stopAnimating();
    TXSearchDelegate::setCurrent(before);

    QVRenderState local(*viewer->renderState());
    local.setLocalOnly(true);
    QVRenderParams params(local);
    std::vector<QVQuad3D> quads;
    layer.getRangeRegions(TXSelectionRange{0, 5}, params, quads, true);
    ASSERT_EQ(quads.size(), 5u);
    for (const QVQuad3D& q : quads) {
        const KWVector2<double> p0 = toImage(layer, q.points[0]), p2 = toImage(layer, q.points[2]);
        const int cx = static_cast<int>((p0.x + p2.x) / 2), cy = static_cast<int>((p0.y + p2.y) / 2);
        EXPECT_TRUE(differs(*lit, *plain, cx, cy)) << "glyph box centre " << cx << ", " << cy;
        const std::uint8_t* px = lit->getRowAddress(cy) + 4 * cx;
        EXPECT_GT(px[0] + px[1], 2 * px[2] + 20) << "yellow at " << cx << ", " << cy;
    }
    const KWVector2<double> clear = toImage(layer, quads.back().points[1]);
    EXPECT_FALSE(differs(*lit, *plain, static_cast<int>(clear.x) + 60, static_cast<int>(clear.y) - 4));
    plexa::test::expectGoldenImage(lit, kData + "hello-search-highlight.png", "search highlight");
}

// A search highlight on a title whose scale takes part in its layout
// (format scale 1.5): the laid-out boxes already carry the scale the
// glyphs' matrices apply, so each highlight box covers its glyph's region
// and reaches no further: a point a quarter of a glyph beyond the match's
// last glyph, and one a quarter above the glyphs, stay untinted. "Hello"
// found, no glyph of it selected (plain boxes, no swell).
TEST_F(TXTextToolCanvasTest, ASearchHighlightOnAScaledLayoutCoversEachGlyphOnce)
{
    TXTextInput& layer = *layers.front();
    auto* affects =
        dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(TXTextLayout::kScaleAffectsLayoutID));
    ASSERT_NE(affects, nullptr);
    affects->setValue(kCMTimeZero, 1.0);
    for (const std::shared_ptr<TXTextStyle>& style : layer.getStyleList()) {
        style->getScaleChannel().getX().setValue(kCMTimeZero, 1.5);
        style->getScaleChannel().getY().setValue(kCMTimeZero, 1.5);
    }
    struct Found final : TXSearchDelegate {
        bool on = false;
        std::vector<RBTextSearchResult> list;
        bool active() override { return on; }
        std::vector<RBTextSearchResult> results() override { return list; }
    } found;
    TXSearchDelegate* before = TXSearchDelegate::current();
    TXSearchDelegate::setCurrent(&found);
    const std::uint32_t end = layer.getLength();
    layer.setSelection(end, end);
    viewer->updateOnScreenControls();
    now += 500;
    const std::shared_ptr<KWBitmap> plain = shot();
    ASSERT_TRUE(layer.scaleAffectsLayout());
    found.on = true;
    found.list = {RBTextSearchResult{0, 4, layer.getObjectID(), 0}};
    rt::MainLoop::install(nullptr);
    TXSearchOverlay::selectionDidChange();
    rt::MainLoop::install(&loop);
    for (int i = 0; i < 20; ++i)
        TXSearchOverlay::animate();
    const std::shared_ptr<KWBitmap> lit = shot();
    TXSearchOverlay::stopAnimating();
    TXSearchDelegate::setCurrent(before);

    QVRenderState local(*viewer->renderState());
    local.setLocalOnly(true);
    QVRenderParams params(local);
    std::vector<QVQuad3D> quads;
    layer.getRangeRegions(TXSelectionRange{0, 5}, params, quads, true);
    ASSERT_EQ(quads.size(), 5u);
    for (const QVQuad3D& q : quads) {
        const KWVector2<double> p0 = toImage(layer, q.points[0]), p2 = toImage(layer, q.points[2]);
        const int cx = static_cast<int>((p0.x + p2.x) / 2), cy = static_cast<int>((p0.y + p2.y) / 2);
        EXPECT_TRUE(differs(*lit, *plain, cx, cy)) << "glyph box centre " << cx << ", " << cy;
    }
    const KWVector2<double> p0 = toImage(layer, quads.back().points[0]), p2 = toImage(layer, quads.back().points[2]);
    const double w = std::abs(p2.x - p0.x), h = std::abs(p2.y - p0.y);
    ASSERT_GT(w, 8.0);
    ASSERT_GT(h, 8.0);
    const double right = std::max(p0.x, p2.x), top = std::min(p0.y, p2.y);
    const int beyond = static_cast<int>(right + w / 4), middle = static_cast<int>((p0.y + p2.y) / 2);
    ASSERT_LT(beyond, lit->getWidth());
    EXPECT_FALSE(differs(*lit, *plain, beyond, middle)) << "right of the match at " << beyond << ", " << middle;
    const int above = static_cast<int>(top - h / 4), across = static_cast<int>((p0.x + p2.x) / 2);
    ASSERT_GE(above, 0);
    EXPECT_FALSE(differs(*lit, *plain, across, above)) << "above the match at " << across << ", " << above;
}

// The glyph control in its transform mode on the title's third glyph, with
// the edit tool current: the frame with its eight handles and the 3D move
// and rotate tools at the glyph's pivot. Checked without the golden: each
// handle stands on the point the layout and the view's transforms give for
// that corner or side of the glyph's frame and is picked there, white
// around it or in a tool's colour where a tool crosses it.
TEST_F(TXTextToolCanvasTest, TheGlyphControlFramesTheFocusedGlyph)
{
    TXTextInput& layer = *layers.front();
    auto* edit = QVUIComponents::getInstance().findByClassID<QVToolComponent>(QVToolClassID("QVEditTool"));
    ASSERT_NE(edit, nullptr);
    std::shared_ptr<QVTool> editTool = viewer->makeTool(edit, nullptr);
    ASSERT_NE(editTool, nullptr);
    viewer->setCurrentTool(editTool, true);
    layer.clearGlyphSelection();
    layer.addToGlyphSelection(2);
    layer.setFocusedGlyphSelection(2);
    auto objects = std::make_unique<QVOSCObjectDelegate>(layer.getRootChannel(), viewer.get(), viewer.get());
    auto control = std::make_unique<TXGlyphOSC>(viewer.get(), viewer.get(), objects.get(), layer.getRootChannel());
    TXGlyphOSC* glyphs = control.get();
    viewer->addOnScreenControl(std::move(control));
    const std::shared_ptr<KWBitmap> picture = shot();
    ASSERT_EQ(glyphs->handlePoints().size(), 8u);

    // The frame's points in the layer: the glyph's typographic bounds at its
    // place (no glyph offset, rotation or scale here).
    const std::shared_ptr<TXTextObject> g = layer.getTextObjectWithIndex(2);
    ASSERT_NE(g, nullptr);
    const KWRect<double>& b = g->getTypographicBounds();
    const KWVector3<double> at = g->getPosition(kCMTimeZero);
    const double fx[8] = {0, 0.5, 1, 1, 1, 0.5, 0, 0}, fy[8] = {1, 1, 1, 0.5, 0, 0, 0, 0.5};
    const auto white = [&](int x, int y) {
        const std::uint8_t* p = picture->getRowAddress(y) + 4 * x;
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    };
    const auto toolColour = [&](int x, int y) {
        const std::uint8_t* p = picture->getRowAddress(y) + 4 * x;
        return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60;
    };
    for (int i = 0; i < 8; ++i) {
        const KWVector2<double> expected =
            toImage(layer, KWVector3<double>(at.x + b.x + fx[i] * b.width, at.y + b.y + fy[i] * b.height, 0));
        const KWVector2<double>& drawn = glyphs->handlePoints()[i];
        // Within a pixel: the drawn points are whole pixels, on the glyph's
        // plane (a 2D glyph's frame is not lifted to its style's bevel
        // depth, which the perspective would spread from the view's centre).
        EXPECT_NEAR(drawn.x, expected.x, 1.0) << "handle " << i;
        EXPECT_NEAR(600.0 - drawn.y, expected.y, 1.0) << "handle " << i;
        // The 3D tools at the glyph's pivot are drawn over the handles they
        // cross (in their axes' colours); a handle is picked before them.
        ui::Event over;
        over.type = ui::EventType::mouseMoved;
        over.locationInWindow = ui::Point{drawn.x, 600 - drawn.y};
        EXPECT_EQ(glyphs->hitCheck(over), i + 1) << "handle " << i;
        int lit = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = static_cast<int>(std::lround(expected.x)) + dx;
                const int y = static_cast<int>(std::lround(expected.y)) + dy - 1;
                lit += white(x, y) || toolColour(x, y);
            }
        EXPECT_GE(lit, 7) << "handle " << i << " at " << expected.x << ", " << expected.y;
    }
    plexa::test::expectGoldenImage(picture, kData + "hello-glyph-control.png", "glyph control");
    viewer->removeAllOnScreenControls();
}

// The glyph control in its face four-corner mode on the title's third
// glyph, whose face has its top-right corner pulled out by (12, 9): square
// handles at the four pinned corners, diamonds at the sides, the frame
// white (a valid warp). Checked without the golden: each corner handle's
// drawn point lies within a pixel of the face's image box corner plus that
// corner's offset, through the layer's and the viewer's transforms.
TEST_F(TXTextToolCanvasTest, TheGlyphControlsFourCornerModeFramesThePinnedCorners)
{
    TXTextInput& layer = *layers.front();
    auto* edit = QVUIComponents::getInstance().findByClassID<QVToolComponent>(QVToolClassID("QVEditTool"));
    ASSERT_NE(edit, nullptr);
    viewer->setCurrentTool(viewer->makeTool(edit, nullptr), true);
    layer.clearGlyphSelection();
    layer.addToGlyphSelection(2);
    layer.setFocusedGlyphSelection(2);
    const QVRenderState laidOut = viewer->renderState() ? *viewer->renderState() : QVRenderState();
    layer.doLayout(laidOut);
    std::shared_ptr<TXTextObject> g = layer.getTextObjectWithIndex(2);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(layer.splitStyleRunsInRange(KWRange{g->charIndex, 1}));
    layer.doLayout(laidOut);
    g = layer.getTextObjectWithIndex(2);
    ASSERT_NE(g, nullptr);
    const std::shared_ptr<TXTextStyle> style = layer.getStyleAtCharOffset(g->charIndex);
    ASSERT_NE(style, nullptr);
    ASSERT_NE(style, layer.getStyleAtCharOffset(0)) << "the glyph has a style of its own";
    QVChannelQuad& corners = style->getFourCornerChannel(TXTextStyle::kFace);
    const double offsets[4][2] = {{0, 0}, {0, 0}, {12, 9}, {0, 0}}; // BL, BR, TR, TL
    for (std::uint32_t k = 0; k < 4; ++k)
        corners.setCorner(k, kCMTimeZero, offsets[k][0], offsets[k][1]);
    layer.dirty();
    document->getDocument()->getScene()->getSettings().setGlyphOSCMode(TXGlyphOSC::kFourCornerFace);
    auto objects = std::make_unique<QVOSCObjectDelegate>(layer.getRootChannel(), viewer.get(), viewer.get());
    auto control = std::make_unique<TXGlyphOSC>(viewer.get(), viewer.get(), objects.get(), layer.getRootChannel());
    TXGlyphOSC* glyphs = control.get();
    viewer->addOnScreenControl(std::move(control));
    const std::shared_ptr<KWBitmap> picture = shot();
    document->getDocument()->getScene()->getSettings().setGlyphOSCMode(TXGlyphOSC::kTransform);
    ASSERT_EQ(glyphs->handlePoints().size(), 8u);

    g = layer.getTextObjectWithIndex(2);
    const QVRenderState state = viewer->renderState() ? *viewer->renderState() : QVRenderState();
    KWRect<double> box;
    g->getImageBoundsOfAttribute(&box, state, 0, true, false, true, 0, 0, 1, 1);
    const KWVector3<double> at = g->getPosition(kCMTimeZero);
    // Handle i: TL, TR, BR, BL at 0, 2, 4, 6; the box corners BL, BR, TR, TL.
    const struct {
        int handle, corner;
        double fx, fy;
    } cases[] = {{0, 3, 0, 1}, {2, 2, 1, 1}, {4, 1, 1, 0}, {6, 0, 0, 0}};
    for (const auto& c : cases) {
        const KWVector2<double> expected =
            toImage(layer, KWVector3<double>(at.x + box.x + c.fx * box.width + offsets[c.corner][0],
                                             at.y + box.y + c.fy * box.height + offsets[c.corner][1], 0));
        const KWVector2<double>& drawn = glyphs->handlePoints()[c.handle];
        EXPECT_NEAR(drawn.x, expected.x, 1.0) << "handle " << c.handle;
        EXPECT_NEAR(600.0 - drawn.y, expected.y, 1.0) << "handle " << c.handle;
        EXPECT_TRUE(glyphs->handleVisible()[c.handle]);
    }
    // The pulled corner's handle stands off the unpinned box by the offset.
    const KWVector2<double> plain = toImage(layer, KWVector3<double>(at.x + box.x + box.width, at.y + box.y + box.height, 0));
    EXPECT_NEAR(glyphs->handlePoints()[2].x - plain.x, 12.0, 1.0);
    plexa::test::expectGoldenImage(picture, kData + "hello-glyph-four-corner.png", "glyph four-corner mode");
    viewer->removeAllOnScreenControls();
}

// On 3D text the glyph control shows the move arrows and rotate rings at
// the focused glyph's pivot. Checked without the golden: the picture
// differs from the one without the control at the point the layout gives
// for the pivot (the glyph's position plus its pivot, through the layer's
// and the viewer's transforms), where the arrows start.
TEST_F(TXTextToolCanvasTest, OnThreeDTextTheGlyphControlShowsTheMoveAndRotateTools)
{
    TXTextInput& layer = *layers.front();
    auto* edit = QVUIComponents::getInstance().findByClassID<QVToolComponent>(QVToolClassID("QVEditTool"));
    ASSERT_NE(edit, nullptr);
    viewer->setCurrentTool(viewer->makeTool(edit, nullptr), true);
    layer.didToggleIs3D(true, true);
    ASSERT_TRUE(layer.is3D());
    layer.clearGlyphSelection();
    layer.addToGlyphSelection(0);
    layer.setFocusedGlyphSelection(0);
    const std::shared_ptr<KWBitmap> bare = shot();
    auto objects = std::make_unique<QVOSCObjectDelegate>(layer.getRootChannel(), viewer.get(), viewer.get());
    viewer->addOnScreenControl(
        std::make_unique<TXGlyphOSC>(viewer.get(), viewer.get(), objects.get(), layer.getRootChannel()));
    const std::shared_ptr<KWBitmap> picture = shot();
    const std::shared_ptr<TXTextObject> g = layer.getTextObjectWithIndex(0);
    ASSERT_NE(g, nullptr);
    double px = 0, py = 0, pz = 0;
    g->getPivot(&px, &py, &pz, kCMTimeZero);
    const KWVector3<double> at = g->getPosition(kCMTimeZero);
    const KWVector2<double> pivot = toImage(layer, KWVector3<double>(at.x + px, at.y + py, at.z + pz));
    int changed = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            changed += differs(*picture, *bare, static_cast<int>(std::lround(pivot.x)) + dx,
                               static_cast<int>(std::lround(pivot.y)) + dy);
    EXPECT_GE(changed, 5) << "nothing drawn at the pivot " << pivot.x << ", " << pivot.y;
    plexa::test::expectGoldenImage(picture, kData + "hello-glyph-3d-tools.png", "3D tools");
    viewer->removeAllOnScreenControls();
}

} // namespace txtexttoolcanvas_test
