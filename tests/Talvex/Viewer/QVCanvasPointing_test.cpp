// Pointing on the canvas, offscreen: the space-bar quick switch of tools,
// the edit commands' menu validation, sampling the displayed picture in
// every pixel format of the table, the info bar's readouts, headset output
// without a headset, and the drawing watcher on a manual clock.

#include <Talvex/Application/QVDrawingWatcher.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVHMDRender.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <handlewick/HKScale3D.h>
#include <ui/TextStyle.h>
#include <Talvex/Viewer/Tools/QVMagnifyTool.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include "Talvex/Document/DocumentTestSupport.h"

#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <rasterine/Context.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSTexture.h>
#include <paneline/QVUIComponents.h>
#include <runtime/ManualLoop.h>
#include <runtime/NotificationCenter.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/GLView.h>
#include <ui/Menu.h>
#include <ui/Window.h>
#include <widgetry/WGCommandsController.h>
#include <widgetry/WGFont.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qvcanvaspointingtest {

class PointingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        QVSceneSettings& settings = document.getScene()->getSettings();
        settings.width = 1920;
        settings.height = 1080;
        settings.pixelAspectRatio = 1.0;
        camera = KWPtr<VxSimpleCamera>(new VxSimpleCamera());
        camera->setFilmback(KWVector2<double>(1920, 1080));
        state()->setCurrentCamera(KWPtr<VxCamera>(camera));
        state()->setCameraType(1);
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(&document);
        viewer->setViewerState(state());
        window.contentView()->addSubview(viewer);
    }
    void TearDown() override
    {
        application.setSpaceDown(false);
        viewer->removeFromSuperview();
        rt::MainLoop::install(nullptr);
    }
    QVViewerState* state() { return document.getViewerState(0); }
    static ui::Event space(ui::EventType type, bool repeat = false, ui::ModifierFlags flags = 0)
    {
        ui::Event e;
        e.type = type;
        e.characters = e.charactersIgnoringModifiers = " ";
        e.isARepeat = repeat;
        e.modifierFlags = flags;
        return e;
    }
    KWUUID current() const { return viewer->currentTool() ? viewer->currentTool()->getClassID() : KWUUID(); }

    doctest::ScratchPreferences preferences;
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(100, 50, 800, 600)};
    QVDocument document{false};
    KWPtr<VxSimpleCamera> camera;
    std::shared_ptr<QVGLViewer> viewer;
};

TEST_F(PointingTest, HoldingSpaceSwitchesToPanAndBackAndCommandToZoom)
{
    const KWUUID edit = QVToolClassID("QVEditTool"), pan = QVToolClassID("QVPanTool"),
                 zoom = QVToolClassID("QVMagnifyTool");
    ASSERT_EQ(current(), edit);
    // The first press is the key's own.
    EXPECT_FALSE(viewer->quickSwitchToolEvent(space(ui::EventType::keyDown)));
    EXPECT_EQ(current(), edit);
    // The auto-repeat switches once; later repeats are not the switch's.
    EXPECT_TRUE(viewer->quickSwitchToolEvent(space(ui::EventType::keyDown, true)));
    EXPECT_EQ(current(), pan);
    EXPECT_NE(viewer->lastTool(), nullptr);
    EXPECT_FALSE(viewer->quickSwitchToolEvent(space(ui::EventType::keyDown, true)));
    // Release: back.
    EXPECT_TRUE(viewer->quickSwitchToolEvent(space(ui::EventType::keyUp)));
    EXPECT_EQ(current(), edit);
    EXPECT_EQ(viewer->lastTool(), nullptr);
    EXPECT_FALSE(viewer->quickSwitchToolEvent(space(ui::EventType::keyUp))) << "no switch in effect";

    // Command: the zoom tool at once, zooming out with Option.
    for (const bool option : {false, true}) {
        const ui::ModifierFlags flags = ui::kCommandKeyMask | (option ? ui::kOptionKeyMask : 0u);
        EXPECT_TRUE(viewer->quickSwitchToolEvent(space(ui::EventType::keyDown, false, flags)));
        EXPECT_EQ(current(), zoom);
        auto* magnify = dynamic_cast<QVMagnifyTool*>(viewer->currentTool());
        ASSERT_NE(magnify, nullptr);
        EXPECT_TRUE(magnify->spacebarMode());
        EXPECT_EQ(magnify->zoomsOut(), option);
        EXPECT_TRUE(viewer->quickSwitchToolEvent(space(ui::EventType::keyUp)));
        EXPECT_EQ(current(), edit);
    }

    // A mouse press while space is held switches too; without it nothing.
    ui::Event press;
    press.type = ui::EventType::leftMouseDown;
    EXPECT_FALSE(viewer->quickSwitchToolEvent(press));
    application.setSpaceDown(true);
    EXPECT_TRUE(viewer->quickSwitchToolEvent(press));
    EXPECT_EQ(current(), pan);
    EXPECT_TRUE(viewer->quickSwitchToolEvent(space(ui::EventType::keyUp)));

    // Never with the text tool.
    if (viewer->setCurrentToolID(KWUUID(0x5991092Cu, 0x932311D7u, 0x80D30003u, 0x938BC594u))) {
        EXPECT_FALSE(viewer->quickSwitchToolEvent(space(ui::EventType::keyDown, true)));
        EXPECT_FALSE(viewer->quickSwitchToolEvent(press));
    }
}

TEST_F(PointingTest, EverySpacePressHoldsBackTheUpActionOfTheSpaceCommand)
{
    // A small command table with a space command that has an up action.
    struct Heard : ui::Responder {
        bool respondsToCommand(const std::string& name) const override { return name == "playUp:"; }
        bool validate(const std::string&, ui::MenuItem*) override { return true; }
        bool perform(const std::string& name, void*) override
        {
            performed.push_back(name);
            return true;
        }
        std::vector<std::string> performed;
    } heard;
    WGCommandsController table;
    table.addCommand({" ", 0, "play:", "playUp:", 0});
    table.addCommand({" ", ui::kCommandKeyMask, "play:", "playUp:", 1});
    WGCommandsController::setSharedController(&table);
    struct Uninstall {
        ~Uninstall() { WGCommandsController::setSharedController(nullptr); }
    } uninstall;
    const auto spaceUp = [&](ui::ModifierFlags flags) {
        const auto command = table.commandForEvent(space(ui::EventType::keyUp, false, flags));
        return command && table.performUpCommand(*command, heard);
    };

    // The first press (not the switch's), an auto-repeat (the switch's) and a
    // press with Command (the zoom switch) each hold the up action back.
    struct Press {
        bool repeat;
        ui::ModifierFlags flags;
    };
    for (const Press press : {Press{false, 0u}, Press{true, 0u}, Press{false, ui::kCommandKeyMask}}) {
        SCOPED_TRACE(testing::Message() << "repeat " << press.repeat << " flags " << press.flags);
        viewer->quickSwitchToolEvent(space(ui::EventType::keyDown, press.repeat, press.flags));
        const auto bound = table.commandForEvent(space(ui::EventType::keyDown, false, press.flags));
        ASSERT_NE(bound, nullptr);
        EXPECT_FALSE(table.canPerformKeyUp(*bound));
        viewer->quickSwitchToolEvent(space(ui::EventType::keyUp, false, press.flags));
        EXPECT_FALSE(spaceUp(press.flags));
        EXPECT_TRUE(heard.performed.empty());
        EXPECT_TRUE(table.canPerformKeyUp(*bound)) << "the key-up spent the hold";
    }
    // A space key-up without a press through the canvas runs the up action.
    EXPECT_TRUE(spaceUp(0));
    EXPECT_EQ(heard.performed, (std::vector<std::string>{"playUp:"}));
    // Other keys and space key-ups leave the table alone.
    table.addCommand({"a", 0, "select:", "selectUp:", 0});
    ui::Event other = space(ui::EventType::keyDown);
    other.characters = other.charactersIgnoringModifiers = "a";
    viewer->quickSwitchToolEvent(other);
    EXPECT_TRUE(table.canPerformKeyUp(*table.commandForEvent(other)));
    viewer->quickSwitchToolEvent(space(ui::EventType::keyUp));
    EXPECT_TRUE(table.canPerformKeyUp(*table.commandForEvent(space(ui::EventType::keyUp))));
}

TEST_F(PointingTest, ASpaceKeyUpThroughTheCanvasEndsTheHoldItsPressTook)
{
    struct Heard : ui::Responder {
        bool respondsToCommand(const std::string& name) const override { return name == "playUp:"; }
        bool validate(const std::string&, ui::MenuItem*) override { return true; }
        bool perform(const std::string& name, void*) override
        {
            performed.push_back(name);
            return true;
        }
        std::vector<std::string> performed;
    } elsewhere;
    WGCommandsController table;
    table.addCommand({" ", 0, "play:", "playUp:", 0});
    table.addCommand({" ", ui::kCommandKeyMask, "play:", "playUp:", 1});
    WGCommandsController::setSharedController(&table);
    struct Uninstall {
        ~Uninstall() { WGCommandsController::setSharedController(nullptr); }
    } uninstall;
    const KWUUID edit = QVToolClassID("QVEditTool");

    // A press the canvas keeps to itself: the first press alone (the key goes
    // on), the press with its auto-repeat (the switch to pan, whose key-up the
    // switch back consumes), and Command with space (the zoom switch).
    struct Press {
        std::vector<bool> repeats;
        ui::ModifierFlags flags;
    };
    const Press presses[] = {{{false}, 0u}, {{false, true}, 0u}, {{false}, ui::kCommandKeyMask}};
    for (const Press& press : presses) {
        SCOPED_TRACE(testing::Message() << "presses " << press.repeats.size() << " flags " << press.flags);
        for (const bool repeat : press.repeats)
            viewer->keyDown(space(ui::EventType::keyDown, repeat, press.flags));
        const auto bound = table.commandForEvent(space(ui::EventType::keyUp, false, press.flags));
        ASSERT_NE(bound, nullptr);
        EXPECT_FALSE(table.canPerformKeyUp(*bound)) << "held while the key is down";
        viewer->keyUp(space(ui::EventType::keyUp, false, press.flags));
        EXPECT_EQ(current(), edit);
        EXPECT_TRUE(table.canPerformKeyUp(*bound)) << "the canvas's key-up ended the hold";
        // The next space press and release in another view (the layer list,
        // the audio list) runs its up action.
        elsewhere.performed.clear();
        EXPECT_TRUE(table.performUpCommand(*bound, elsewhere));
        EXPECT_EQ(elsewhere.performed, (std::vector<std::string>{"playUp:"}));
    }
}

TEST_F(PointingTest, HidingThePointerIsOneStepEachWay)
{
    const std::string before = application.currentCursor();
    viewer->hideAndDetachCursor();
    viewer->hideAndDetachCursor(); // once only
    EXPECT_TRUE(viewer->cursorIsHiddenAndDetached());
    EXPECT_EQ(application.currentCursor(), "none");
    EXPECT_TRUE(application.isPointerDetached());
    viewer->showAndReattachCursor();
    viewer->showAndReattachCursor();
    EXPECT_FALSE(viewer->cursorIsHiddenAndDetached());
    EXPECT_FALSE(application.isPointerDetached());
    EXPECT_EQ(application.currentCursor(), before);

    // A pointer a gesture left hidden (its release went elsewhere) comes
    // back with the next move, stack and all.
    viewer->hideAndDetachCursor();
    ui::Event moved;
    moved.type = ui::EventType::mouseMoved;
    viewer->mouseMoved(moved);
    EXPECT_FALSE(viewer->cursorIsHiddenAndDetached());
    EXPECT_FALSE(application.isPointerDetached());
    EXPECT_EQ(application.currentCursor(), before);

    // The state check alone: a shown pointer stays as it is.
    for (const bool hiddenBefore : {true, false}) {
        if (hiddenBefore)
            viewer->hideAndDetachCursor();
        viewer->checkStates();
        EXPECT_FALSE(viewer->cursorIsHiddenAndDetached()) << hiddenBefore;
        EXPECT_FALSE(application.isPointerDetached()) << hiddenBefore;
        EXPECT_EQ(application.currentCursor(), before) << hiddenBefore;
    }
}

TEST_F(PointingTest, TheViewerLendsAFontAndMakesScaleControlsForItsDelegates)
{
    const ui::Font* lent = viewer->tmpFont();
    ASSERT_NE(lent, nullptr) << "the system font of size 12";
    EXPECT_EQ(lent->size, 12.0);
    EXPECT_EQ(*lent, WGFont::systemFontOfSize(12)) << "the widget kit's system font";
    ui::Font font;
    viewer->setTmpFont(&font);
    EXPECT_EQ(viewer->tmpFont(), &font);
    viewer->setTmpFont(nullptr);
    EXPECT_EQ(viewer->tmpFont(), nullptr);
    viewer->setTmpFont(lent);

    std::unique_ptr<HKScale3D> scale = viewer->createScaleOSCWithHostDelegate(viewer.get(), viewer.get(), nullptr, nullptr);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->hostDelegate(), static_cast<HKHostDelegate*>(viewer.get()));
    EXPECT_EQ(scale->viewDelegate(), static_cast<HKViewDelegate*>(viewer.get()));
    EXPECT_TRUE(scale->is3DOSC());
    EXPECT_FALSE(scale->isScaling());
}

TEST_F(PointingTest, TheEditCommandsValidateByTheCanvasRules)
{
    struct Row {
        const char* action;
        bool enabled;
    };
    // No control, a tool that enables nothing, no responder after the viewer.
    const Row rows[] = {
        {"selectAll:", true}, {"undo:", false}, {"redo:", false}, {"copy:", false},
        {"delete:", false},   {"frameAll:", true}, {"someOtherCommand:", true},
        // The canvas viewer answers everything but the eight edit items
        // itself; the event layer's rule for this one is NO.
        {"dummyToDisableMenuItem:", true},
    };
    for (const Row& r : rows) {
        ui::MenuItem item("item", r.action);
        EXPECT_EQ(viewer->validateMenuItem(r.action, &item), r.enabled) << r.action;
    }
    EXPECT_FALSE(viewer->validateEditMenuItem("dummyToDisableMenuItem:", nullptr));
    EXPECT_TRUE(viewer->validateEditMenuItem("selectAll:", nullptr));
    // A responder after the viewer that takes undo decides it.
    ui::Responder sink;
    sink.addCommand("undo:", [](void*) {}, [](ui::MenuItem*) { return true; });
    viewer->setNextResponder(&sink);
    ui::MenuItem undo("Undo", "undo:");
    EXPECT_TRUE(viewer->validateMenuItem("undo:", &undo));
    viewer->setNextResponder(nullptr);
}

// The edit commands go on to the first responder behind the canvas that
// takes them (no control or tool here takes any); while the button is down
// Undo, Redo and Cut wait, the others go on.
TEST_F(PointingTest, TheEditCommandsReachTheResponderBehindTheCanvasAndThreeWaitForTheButton)
{
    using Command = void (QVGLViewerOSC::*)(void*);
    const struct {
        const char* action;
        Command command;
        bool waits;
    } rows[] = {
        {"undo:", &QVGLViewerOSC::undo, true},
        {"redo:", &QVGLViewerOSC::redo, true},
        {"cut:", &QVGLViewerOSC::cut, true},
        {"copy:", &QVGLViewerOSC::copy, false},
        {"paste:", &QVGLViewerOSC::paste, false},
        {"pasteAsPlainText:", &QVGLViewerOSC::pasteAsPlainText, false},
        {"duplicate:", &QVGLViewerOSC::duplicate, false},
        {"delete:", &QVGLViewerOSC::deleteSelection, false},
        {"selectAll:", &QVGLViewerOSC::selectAll, false},
        {"selectNone:", &QVGLViewerOSC::selectNone, false},
    };
    std::vector<std::string> done;
    int sender = 0;
    ui::Responder behind;
    for (const auto& r : rows) {
        const std::string action = r.action;
        behind.addCommand(action, [&done, &sender, action](void* from) {
            EXPECT_EQ(from, &sender) << action << " passes its sender on";
            done.push_back(action);
        });
    }
    ui::Responder* before = viewer->nextResponder();
    viewer->setNextResponder(&behind);
    for (const bool down : {false, true}) {
        viewer->setIsMouseDown(down);
        for (const auto& r : rows) {
            done.clear();
            (viewer.get()->*r.command)(&sender);
            const bool reached = !(down && r.waits);
            EXPECT_EQ(done, reached ? std::vector<std::string>{r.action} : std::vector<std::string>{})
                << r.action << (down ? " with the button down" : " with the button up");
        }
    }
    viewer->clearIsMouseDown();
    viewer->setNextResponder(before);
}

namespace {

/// A 2 × 1 bitmap of format code whose pixel 1 holds the given bytes.
std::shared_ptr<KWBitmap> onePixel(int code, const void* pixel, std::size_t size)
{
    auto bitmap = KWCreateBitmap(2, 1, static_cast<KWPixelFormat::ChannelOrder>(code),
                                 KWColorSpaceCache::getColorSpaceByID(0));
    if (bitmap && bitmap->getBytesPerRow() >= 2 * size)
        std::memcpy(bitmap->getRowAddress(0) + size, pixel, size);
    return bitmap;
}

std::uint16_t half(float v)
{
    // Exact halves of the values used here (0.25, 0.5, 0.75, 1).
    int e = 0;
    const float m = std::frexp(v, &e);
    return static_cast<std::uint16_t>(((e - 1 + 15) << 10) | static_cast<int>((m * 2 - 1) * 1024));
}

} // namespace

TEST_F(PointingTest, SamplingReadsEveryFormatOfTheTable)
{
    const std::uint8_t bytes[4] = {64, 128, 191, 255};
    const std::uint16_t words[4] = {16384, 32768, 49151, 65535};
    const std::uint16_t halves[4] = {half(0.25f), half(0.5f), half(0.75f), half(1.0f)};
    const float floats[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    struct Row {
        int code;
        const void* pixel;
        std::size_t size;
        float r, g, b, a;
    };
    const float b0 = 64 / 255.0f, b1 = 128 / 255.0f, b2 = 191 / 255.0f;
    const Row rows[] = {
        {3, bytes, 4, b1, b2, 1.0f, b0},  // A R G B
        {4, bytes, 4, 1.0f, b2, b1, b0},  // A B G R
        {5, bytes, 4, b0, b1, b2, 1.0f},  // R G B A
        {6, bytes, 4, b2, b1, b0, 1.0f},  // B G R A
        {10, words, 8, 16384 / 65535.0f, 32768 / 65535.0f, 49151 / 65535.0f, 1.0f},
        {13, halves, 8, 0.25f, 0.5f, 0.75f, 1.0f},
        {16, floats, 16, 0.25f, 0.5f, 0.75f, 1.0f},
        {17, floats, 16, 0.75f, 0.5f, 0.25f, 1.0f}, // B G R A
        {18, floats, 16, 0.5f, 0.75f, 1.0f, 0.25f}, // A R G B
    };
    for (const Row& r : rows) {
        auto bitmap = onePixel(r.code, r.pixel, r.size);
        ASSERT_NE(bitmap, nullptr) << r.code;
        KWColor c;
        if (!QVGLViewer::getBitmapPixel(*bitmap, 1, 0, c)) {
            // The base library's pixel of this code is smaller than the
            // table's: nothing is read beyond the row.
            EXPECT_LT(bitmap->getBytesPerRow(), 2 * r.size) << r.code;
            continue;
        }
        EXPECT_NEAR(c.getRed(), r.r, 1e-6) << r.code;
        EXPECT_NEAR(c.getGreen(), r.g, 1e-6) << r.code;
        EXPECT_NEAR(c.getBlue(), r.b, 1e-6) << r.code;
        EXPECT_NEAR(c.getAlpha(), r.a, 1e-6) << r.code;
    }
    // A format outside the table leaves the colour alone.
    const std::uint8_t grey[2] = {1, 2};
    auto other = onePixel(2, grey, 2);
    ASSERT_NE(other, nullptr);
    KWColor untouched(0.1f, 0.2f, 0.3f, 0.4f, KWColorSpaceCache::getColorSpaceByID(0));
    EXPECT_FALSE(QVGLViewer::getBitmapPixel(*other, 1, 0, untouched));
    EXPECT_FLOAT_EQ(untouched.getRed(), 0.1f);
}

TEST_F(PointingTest, SamplingClampsToThePictureAndCompositesTheBackgroundOfATransparentProject)
{
    const KWColorSpaceHandle sRGB = KWColorSpaceCache::getColorSpaceByID(0);
    // Pixel 0 opaque red, pixel 1 fully transparent.
    auto bitmap = KWCreateBitmap(2, 1, KWPixelFormat::kRGBA8, sRGB);
    ASSERT_NE(bitmap, nullptr);
    const std::uint8_t pixels[8] = {255, 0, 0, 255, 0, 0, 0, 0};
    std::memcpy(bitmap->getRowAddress(0), pixels, 8);
    KWMatrix44Tmpl<double> identity;
    viewer->setDisplayedPicture(bitmap, nullptr, identity, KWRect<int>(0, 0, 2, 1));
    QVSceneSettings& settings = document.getScene()->getSettings();
    settings.backgroundColor = KWColor(0.0f, 0.0f, 1.0f, 0.5f, sRGB);
    struct Row {
        const char* what;
        double x, y;
        bool withBG;
        int mode;
        float r, g, b, a;
    };
    const Row rows[] = {
        {"left of the picture: column 0", -5, 0, false, 0, 1, 0, 0, 1},
        {"right of it: the last column", 9, 0, false, 0, 0, 0, 0, 0},
        {"transparent pixel over the background", 1, 0, true, 0, 0, 0, 0.5f, 0.5f},
        {"opaque pixel: the background hidden", 0, 0, true, 0, 1, 0, 0, 1},
        {"a solid background: no effect", 1, 0, true, 1, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        settings.backgroundMode = r.mode;
        KWColor c(9, 9, 9, 9, sRGB);
        viewer->getImageSample(c, r.x, r.y, r.withBG);
        EXPECT_NEAR(c.getRed(), r.r, 1e-6) << r.what;
        EXPECT_NEAR(c.getGreen(), r.g, 1e-6) << r.what;
        EXPECT_NEAR(c.getBlue(), r.b, 1e-6) << r.what;
        EXPECT_NEAR(c.getAlpha(), r.a, 1e-6) << r.what;
    }
    // A point that is not finite, or an empty picture, leaves the colour alone.
    KWColor c(0.1f, 0.2f, 0.3f, 0.4f, sRGB);
    viewer->getImageSample(c, std::nan(""), 0, false);
    EXPECT_FLOAT_EQ(c.getRed(), 0.1f);
    viewer->setDisplayedPicture(KWCreateBitmap(0, 0, KWPixelFormat::kRGBA8, sRGB), nullptr, identity,
                                KWRect<int>(0, 0, 0, 0));
    viewer->getImageSample(c, 0, 0, false);
    EXPECT_FLOAT_EQ(c.getRed(), 0.1f);
}

// The picture as a texture (the usual case when the canvas renders on the
// graphics processor): a 4 x 2 float rectangle texture that holds picture
// pixels 10..13 x 20..21. Picture pixel (px, py) is texel (px - 10, py - 20),
// texel (i, j) = (0.1 (i + 1), 0.2 (j + 1), 0.5, 1), except the premultiplied
// half-transparent texel (3, 1) = (0.2, 0.1, 0.3, 0.5).
TEST_F(PointingTest, SamplingTheTextureDrawsItThroughTheInversePixelTransformAndReadsOnePixel)
{
    std::string why;
    if (!Rasterine::contextsAvailable(&why))
        FAIL() << "no OpenGL context can be made: " << why;
    float texels[2][4][4];
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i) {
            const float t[4] = {0.1f * float(i + 1), 0.2f * float(j + 1), 0.5f, 1.0f};
            std::memcpy(texels[j][i], t, sizeof t);
        }
    const float clear[4] = {0.2f, 0.1f, 0.3f, 0.5f};
    std::memcpy(texels[1][3], clear, sizeof clear);
    std::shared_ptr<RSTextureRect> texture;
    {
        ui::GLView::CurrentSentry current(*viewer);
        ASSERT_NE(Rasterine::currentContext(), nullptr) << "the viewer has no OpenGL context";
        texture = RSMakeRectTexture(4, 2, Rasterine::GLenums::kRGBA32F, Rasterine::GLenums::kRGBA,
                                    Rasterine::GLenums::kFloat, texels);
    }
    ASSERT_NE(texture, nullptr) << "a float rectangle texture could not be made";

    // The target's pixel (0, 0) covers the first 1/32 of the unit square
    // whose top left corner is the film point: its centre is the film point
    // moved by (+1/64, -1 + 1/64). The film point that samples the picture
    // at (px, py):
    const auto filmFor = [](double px, double py) { return std::pair<double, double>(px - 1.0 / 64, py + 1 - 1.0 / 64); };
    KWMatrix44Tmpl<double> identity, doubled, flat;
    doubled(0, 0) = 2; // picture = 2 film + (0, -5)
    doubled(1, 1) = 2;
    doubled(1, 3) = -5;
    flat(0, 0) = flat(1, 1) = 0; // no inverse: drawn untransformed
    const KWRect<int> roi(10, 20, 4, 2);
    QVScene* scene = document.getScene();
    QVSceneSettings& settings = scene->getSettings();
    settings.backgroundColor = KWColor(0.5f, 0.25f, 1.0f, 0.5f, scene->getWorkingColorSpace());
    struct Row {
        const char* what;
        const KWMatrix44Tmpl<double>* transform;
        KWRect<int> roi;
        double filmX, filmY;
        bool withBG;
        int mode;
        float r, g, b, a;
    };
    const auto at = [&](double px, double py) { return filmFor(px, py); };
    const Row rows[] = {
        {"texel (1, 0)", &identity, roi, at(11.5, 20.5).first, at(11.5, 20.5).second, false, 0, 0.2f, 0.2f, 0.5f, 1},
        {"texel (2, 1)", &identity, roi, at(12.5, 21.5).first, at(12.5, 21.5).second, false, 0, 0.3f, 0.4f, 0.5f, 1},
        {"outside the picture: cleared", &identity, roi, at(5.5, 5.5).first, at(5.5, 5.5).second, false, 0, 0, 0, 0, 0},
        {"outside over the background: premultiplied", &identity, roi, at(5.5, 5.5).first, at(5.5, 5.5).second, true,
         0, 0.25f, 0.125f, 0.5f, 0.5f},
        {"half-transparent texel over the background", &identity, roi, at(13.5, 21.5).first, at(13.5, 21.5).second,
         true, 0, 0.2f + 0.25f * 0.5f, 0.1f + 0.125f * 0.5f, 0.3f + 0.5f * 0.5f, 0.5f + 0.5f * 0.5f},
        {"opaque texel hides the background", &identity, roi, at(11.5, 20.5).first, at(11.5, 20.5).second, true, 0,
         0.2f, 0.2f, 0.5f, 1},
        {"solid background: no effect", &identity, roi, at(5.5, 5.5).first, at(5.5, 5.5).second, true, 1, 0, 0, 0, 0},
        {"environment background: no effect", &identity, roi, at(13.5, 21.5).first, at(13.5, 21.5).second, true, 2,
         0.2f, 0.1f, 0.3f, 0.5f},
        {"an empty region draws nothing", &identity, KWRect<int>(10, 20, -1, -1), at(11.5, 20.5).first,
         at(11.5, 20.5).second, false, 0, 0, 0, 0, 0},
        {"a transform without inverse: identity", &flat, roi, at(11.5, 20.5).first, at(11.5, 20.5).second, false, 0,
         0.2f, 0.2f, 0.5f, 1},
        // Film (6.25, 13.25) + (1/64, 1/64 - 1) is picture (12.5, 21.5).
        {"through the doubling transform", &doubled, roi, 6.25 - 1.0 / 64, 14.25 - 1.0 / 64, false, 0, 0.3f, 0.4f,
         0.5f, 1},
    };
    for (const Row& r : rows) {
        settings.backgroundMode = r.mode;
        viewer->setDisplayedPicture(nullptr, texture, *r.transform, r.roi);
        KWColor c(9, 9, 9, 9, KWColorSpaceCache::sRGB());
        viewer->getImageSample(c, r.filmX, r.filmY, r.withBG);
        EXPECT_NEAR(c.getRed(), r.r, 1e-4) << r.what;
        EXPECT_NEAR(c.getGreen(), r.g, 1e-4) << r.what;
        EXPECT_NEAR(c.getBlue(), r.b, 1e-4) << r.what;
        EXPECT_NEAR(c.getAlpha(), r.a, 1e-4) << r.what;
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(c.getColorSpace(), scene->getWorkingColorSpace())) << r.what;
    }
    EXPECT_EQ(Rasterine::currentContext(), nullptr) << "the previous (no) context is current again";
    viewer->setDisplayedPicture(nullptr, nullptr, identity, roi);
    {
        ui::GLView::CurrentSentry current(*viewer);
        texture.reset();
    }
}

TEST(InfoBarTest, HSVPercentAndPositionReadouts)
{
    struct Row {
        const char* what;
        float r, g, b;
        int h, s, v;
    };
    const Row rows[] = {
        {"pure red", 1, 0, 0, 0, 100, 100},
        {"grey", 0.5f, 0.5f, 0.5f, 0, 0, 50},
        {"pure blue", 0, 0, 1, 240, 100, 100},
        {"pure green", 0, 1, 0, 120, 100, 100},
        {"magenta-ish: hue wraps", 1, 0, 0.5f, 330, 100, 100},
        {"black", 0, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        int h = -1, s = -1, v = -1;
        QVCanvasModule::infoBarHSV(r.r, r.g, r.b, h, s, v);
        EXPECT_EQ(h, r.h) << r.what;
        EXPECT_EQ(s, r.s) << r.what;
        EXPECT_EQ(v, r.v) << r.what;
    }
    EXPECT_EQ(QVCanvasModule::infoBarCoordinate(12.9), 12);
    EXPECT_EQ(QVCanvasModule::infoBarCoordinate(-12.9), -12);
    EXPECT_EQ(QVCanvasModule::infoBarCoordinate(1e12), 2147483647) << "clamped before truncating";
    EXPECT_EQ(QVCanvasModule::infoBarCoordinate(-1e12), -2147483647 - 1);
}

TEST_F(PointingTest, AKeyEventIsPlacedWhereThePointerIsNowAndAMouseEventWhereItHappened)
{
    // The window stands at (100, 50) on the screen; the viewer fills it.
    backend.setPointerLocation(ui::Point{300, 250});
    ui::Event moved;
    moved.type = ui::EventType::mouseMoved;
    moved.locationInWindow = ui::Point{10, 20};
    viewer->mouseMoved(moved); // the last move over the view is elsewhere
    struct Case {
        const char* what;
        bool mouse;
        ui::EventType type;
        float x, y; // GL pixels of the view, y up from its bottom edge
    };
    const Case cases[] = {
        {"no event", false, ui::EventType::keyDown, 200, 400},
        {"key down", true, ui::EventType::keyDown, 200, 400},
        {"key up", true, ui::EventType::keyUp, 200, 400},
        {"modifier change", true, ui::EventType::flagsChanged, 200, 400},
        {"mouse down", true, ui::EventType::leftMouseDown, 10, 580},
        {"mouse moved", true, ui::EventType::mouseMoved, 10, 580},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::Event e;
        e.type = c.type;
        e.locationInWindow = ui::Point{10, 20};
        const KWVector2<float> p = viewer->viewCoords2DForEvent(c.mouse ? &e : nullptr);
        EXPECT_FLOAT_EQ(p.x, c.x);
        EXPECT_FLOAT_EQ(p.y, c.y);
    }
}

// Mirroring on without an active headset: neither the refresh nor the
// mirror timer's ticks ask the viewer to redraw.
TEST_F(PointingTest, MirroringWithoutAnActiveHeadsetRedrawsNothing)
{
    document.getScene()->getSettings().set360ProjectMode(static_cast<QV360ProjectMode>(1));
    viewer->mirrorHMD();
    ASSERT_TRUE(viewer->hmdIsMirroring());
    ASSERT_TRUE(viewer->hmdMirrorTimerRuns());
    ASSERT_FALSE(viewer->hmdIsActive());
    window.contentView()->clearNeedsDisplay();
    viewer->refreshDisplayForMirrorHMD();
    EXPECT_FALSE(viewer->needsDisplay());
    loop.advance(0.05); // a few of the timer's 10 ms ticks
    EXPECT_FALSE(viewer->needsDisplay());
    viewer->disableMirrorHMD();
}

TEST_F(PointingTest, WithoutAHeadsetTheToggleTurnsThePreferenceOffAndMirroringKeepsOneTimer)
{
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    prefs->setOutputToHMD(false);
    bool on = true;
    rt::NotificationCenter::defaultCenter().post("QVHMDRender::HMDRenderingToggle", &on);
    EXPECT_FALSE(prefs->getOutputToHMD()) << "no headset here: output stays off";
    EXPECT_FALSE(viewer->hmdIsActive());
    EXPECT_FALSE(viewer->shareEquirectRenderWithHMD());

    // Mirroring: only in a 360 project, and one timer however often enabled.
    viewer->mirrorHMD();
    EXPECT_FALSE(viewer->hmdIsMirroring()) << "not a 360 project";
    document.getScene()->getSettings().set360ProjectMode(static_cast<QV360ProjectMode>(1));
    viewer->mirrorHMD();
    EXPECT_TRUE(viewer->hmdIsMirroring());
    EXPECT_TRUE(viewer->hmdMirrorTimerRuns());
    viewer->enableMirrorHMD();
    viewer->enableMirrorHMDTimer();
    EXPECT_TRUE(viewer->hmdMirrorTimerRuns());
    viewer->disableMirrorHMDTimer(); // the window resigned main
    EXPECT_FALSE(viewer->hmdMirrorTimerRuns());
    viewer->enableMirrorHMDTimer(); // and became main again
    EXPECT_TRUE(viewer->hmdMirrorTimerRuns());
    viewer->refreshDisplayForMirrorHMD(); // no headset: nothing to redraw
    viewer->disableMirrorHMD();
    EXPECT_FALSE(viewer->hmdIsMirroring());
    EXPECT_FALSE(viewer->hmdMirrorTimerRuns());
}

TEST(DrawingWatcherTest, OnlyRealDrawingCountsAndTheWatchEndsQuietOrByEmergency)
{
    double now = 100.0;
    QVDrawingWatcher watcher;
    watcher.setClock([&] { return now; });
    watcher.setMainScreenSize(1920, 1080);
    int first = 0, done = 0;
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    const auto t1 = center.addObserver(QVDrawingWatcherFirstDrawing, &watcher, [&](const rt::Notification&) { ++first; });
    const auto t2 = center.addObserver(QVDrawingWatcherNoMoreDrawing, &watcher, [&](const rt::Notification&) { ++done; });

    // Rectangles that do not count do not delay the end.
    struct Row {
        const char* what;
        QVRefreshRect rect;
        bool counts;
    };
    const Row rows[] = {
        {"the menu-bar row", {10, 0, 100, 20}, false},
        {"the bottom 100 rows", {10, 1000, 100, 20}, false},
        {"3 wide", {10, 500, 3, 20}, false},
        {"right of the main screen", {1920, 500, 100, 20}, false},
        {"a real repaint", {10, 500, 100, 20}, true},
        {"at the 100-row line", {10, 980, 100, 20}, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(QVDrawingWatcher::qualifies(r.rect, 1920, 1080), r.counts) << r.what;

    ASSERT_TRUE(watcher.beginWatch());
    EXPECT_FALSE(watcher.beginWatch()) << "a second start while watching is ignored";
    now += 2;
    watcher.screenRefreshed({rows[0].rect, rows[1].rect});
    EXPECT_EQ(first, 0);
    now += 3.5;
    EXPECT_TRUE(watcher.checkTimers()) << "5 s after the start without real drawing";
    EXPECT_EQ(done, 1);
    EXPECT_EQ(first, 0);
    EXPECT_NEAR(watcher.timeSpentDrawing(), 0, 1e-9);

    // Real drawing: first drawing once, the end 5 s after the last one.
    ASSERT_TRUE(watcher.beginWatch());
    now += 1;
    watcher.screenRefreshed({rows[4].rect});
    now += 1;
    watcher.screenRefreshed({rows[4].rect, rows[5].rect});
    EXPECT_EQ(first, 1);
    // A start meanwhile leaves the watch running but asks for the first
    // drawing again.
    EXPECT_FALSE(watcher.beginWatch());
    now += 0.5;
    watcher.screenRefreshed({rows[4].rect});
    EXPECT_EQ(first, 2);
    now += 4.9;
    EXPECT_FALSE(watcher.checkTimers());
    now += 0.2;
    EXPECT_TRUE(watcher.checkTimers());
    EXPECT_EQ(done, 2);
    EXPECT_NEAR(watcher.timeSpentDrawing(), 2.5, 1e-9);
    EXPECT_FALSE(watcher.emergencyEnded());

    // A screen that never rests: the emergency end after 600 s.
    ASSERT_TRUE(watcher.beginWatch());
    for (int i = 0; i < 200; ++i) {
        now += 3;
        watcher.screenRefreshed({rows[4].rect});
        if (watcher.checkTimers())
            break;
    }
    EXPECT_TRUE(watcher.emergencyEnded());
    EXPECT_EQ(watcher.lastMessage(), QVDrawingWatcher::kEmergencyMessage);
    EXPECT_EQ(done, 3);
    center.removeObserver(t1);
    center.removeObserver(t2);
}

} // namespace qvcanvaspointingtest
