#include "support/DrawingScene.h"
#include "support/FreshProcess.h"
#include "support/QtWindowFixture.h"

#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <ui/Application.h>
#include <Talvex/Application/QVDrawingWatcher.h>
#include <Talvex/Application/ui/QVDrawingWatcherFeed.h>
#include <runtime/NotificationCenter.h>
#include <ui/GLView.h>
#include <ui/Gesture.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GLConstants.h>
#include <rasterine/TextureHandle.h>
#include <runtime/ManualLoop.h>

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPointingDevice>
#include <QtGui/QOpenGLContext>
#include <QtGui/QSurfaceFormat>
#include <QtGui/qopenglcontext_platform.h>
#include <QtTest/QTest>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace GLe = Rasterine::GLenums;

namespace {

using namespace ui;

// Once the toolkit has started in a process it stays started, and earlier
// suites of this program start it: the check runs in a process of its own,
// which leaves this one's display variables as they are.
int startsNothingWithoutADisplay()
{
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    if (qt::applicationStarted()) {
        std::printf("the toolkit started before the check\n");
        return 1;
    }
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    static int argc = 1;
    static char name[] = "ui-qt_tests";
    static char* argv[] = {name, nullptr};
    const qt::StartError error = qt::startApplication(argc, argv);
    int status = 0;
    if (error.message != "no display (set DISPLAY, or run under xvfb-run)") {
        std::printf("the start said \"%s\"\n", error.message.c_str());
        status = 1;
    }
    if (QCoreApplication::instance() != nullptr) {
        std::printf("an application was made\n");
        status = 1;
    }
    rt::MainLoop::install(nullptr);
    return status;
}

const bool startsNothingWithoutADisplayRegistered =
    plexa::test::registerFreshProcessCheck("QtStart.WithoutADisplay", startsNothingWithoutADisplay);

TEST(QtStart, WithoutADisplayItSaysSoAndStartsNothing)
{
    ASSERT_TRUE(startsNothingWithoutADisplayRegistered);
    const plexa::test::FreshProcessRun run = plexa::test::runFreshProcess("QtStart.WithoutADisplay");
    EXPECT_EQ(run.status, 0) << run.output;
}

class QtWindowTest : public uitest::QtWindowFixture {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        ASSERT_NO_FATAL_FAILURE(startToolkit());
        backend = std::make_unique<qt::QtBackend>();
    }
    void TearDown() override
    {
        backend.reset();
        rt::MainLoop::install(nullptr);
    }

    rt::ManualLoop loop;
    std::unique_ptr<qt::QtBackend> backend;
};

int differing(const Image& a, const Image& b, int tolerance)
{
    int n = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            const std::uint8_t* p = a.row(y) + x * 4;
            const std::uint8_t* q = b.row(y) + x * 4;
            for (int c = 0; c < 3; ++c)
                if (std::abs(p[c] - q[c]) > tolerance) {
                    ++n;
                    break;
                }
        }
    return n;
}

// The application's cursor stack reaches the toolkit as one override
// cursor: "none" hides the pointer, a named one shows its shape, and the
// empty name gives the pointer back; the back-end leaves none behind.
TEST_F(QtWindowTest, TheCursorStackHidesAndShapesThePointerAndGivesItBack)
{
    auto app = std::make_unique<Application>(*backend, loop);
    const auto shape = [] {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c ? int(c->shape()) : -1;
    };
    app->pushCursor("none");
    EXPECT_EQ(shape(), int(Qt::BlankCursor));
    app->pushCursor("JXCursorMove");
    EXPECT_EQ(shape(), int(Qt::SizeAllCursor));
    app->popCursor();
    EXPECT_EQ(shape(), int(Qt::BlankCursor));
    app->popCursor();
    EXPECT_EQ(shape(), -1) << "the pointer is the toolkit's again";
    struct Case {
        const char* name;
        Qt::CursorShape expected;
    };
    const Case cases[] = {
        {"openHand", Qt::OpenHandCursor},        {"zoomOut", Qt::CrossCursor},
        {"JXCursorEyeDropper", Qt::CrossCursor}, {"JXCursorWalkCamera", Qt::SizeAllCursor},
        {"JXCursorPenMaskX", Qt::CrossCursor},   {"JXCursorSelectText", Qt::IBeamCursor},
        {"resizeLeftRight", Qt::SizeHorCursor},  {"no such cursor", Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        app->pushCursor(c.name);
        EXPECT_EQ(shape(), int(c.expected)) << c.name;
        app->popCursor();
    }
    app->pushCursor("none");
    app.reset();
    backend.reset();
    EXPECT_EQ(shape(), -1) << "no hidden pointer outlives the back-end";
    backend = std::make_unique<qt::QtBackend>();
}

// The window reports what it drew as parts of the screen, and the drawing
// watcher fed from it sees the application's own repaints.
TEST_F(QtWindowTest, RepaintsReachTheDrawingWatcherAsPartsOfTheScreen)
{
    Application app(*backend, loop);
    std::vector<Rect> heard;
    app.setRepaintObserver([&](const std::vector<Rect>& rects) { heard.insert(heard.end(), rects.begin(), rects.end()); });
    Window w(app, Rect(200, 200, 240, 170));
    w.contentView()->addSubview(std::make_shared<uitest::DrawingScene>(Rect(0, 0, 240, 170)));
    w.show();
    ASSERT_TRUE(qt::waitUntilDrawn(w));
    QWidget* widget = qt::widgetOf(w);
    ASSERT_NE(widget, nullptr);
    heard.clear();
    w.contentView()->setNeedsDisplayInRect(Rect(10, 20, 30, 40));
    for (int i = 0; i < 200 && heard.empty(); ++i)
        settleToolkit(loop);
    ASSERT_FALSE(heard.empty()) << "the repaint was reported";
    const QPoint at = widget->mapToGlobal(QPoint(10, 20));
    const bool covered = std::any_of(heard.begin(), heard.end(), [&](const Rect& r) {
        return r.minX() <= at.x() && r.minY() <= at.y() && r.maxX() >= at.x() + 30 && r.maxY() >= at.y() + 40;
    });
    EXPECT_TRUE(covered) << "the repainted part on the screen: " << heard.front().minX() << ", " << heard.front().minY()
                         << " " << heard.front().width() << " x " << heard.front().height();

    double now = 10.0;
    QVDrawingWatcher watcher;
    watcher.setClock([&] { return now; });
    QVDrawingWatcherFeed::install(app, watcher);
    int first = 0;
    const auto token = rt::NotificationCenter::defaultCenter().addObserver(
        QVDrawingWatcherFirstDrawing, &watcher, [&](const rt::Notification&) { ++first; });
    ASSERT_TRUE(watcher.beginWatch());
    now += 4;
    w.contentView()->setNeedsDisplayInRect(Rect(10, 20, 30, 40));
    for (int i = 0; i < 200 && first == 0; ++i)
        settleToolkit(loop);
    EXPECT_EQ(first, 1) << "the window's repaint counted as drawing";
    now += 4;
    EXPECT_FALSE(watcher.checkTimers()) << "the repaint put the end 5 s after it";
    now += 1.5;
    EXPECT_TRUE(watcher.checkTimers());
    EXPECT_NEAR(watcher.timeSpentDrawing(), 4.0, 1e-9);
    rt::NotificationCenter::defaultCenter().removeObserver(token);
    QVDrawingWatcherFeed::uninstall(app);
}

TEST_F(QtWindowTest, TheToolkitRunsOnEGLWithItsShareContextAsTheMaster)
{
    EXPECT_STREQ(std::getenv("QT_XCB_GL_INTEGRATION"), "xcb_egl");
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    const QSurfaceFormat f = QSurfaceFormat::defaultFormat();
    EXPECT_EQ(f.profile(), QSurfaceFormat::CompatibilityProfile);
    EXPECT_TRUE(f.testOption(QSurfaceFormat::DeprecatedFunctions));
    EXPECT_EQ(f.depthBufferSize(), 24);
    EXPECT_EQ(f.stencilBufferSize(), 8);
    ASSERT_NE(Rasterine::masterContext(), nullptr);
    auto* egl = QOpenGLContext::globalShareContext()->nativeInterface<QNativeInterface::QEGLContext>();
    ASSERT_NE(egl, nullptr);
    EXPECT_EQ(Rasterine::masterContext()->nativeHandle(), egl->nativeContext());
}

TEST_F(QtWindowTest, AWindowShowsTheSamePixelsAsTheOffscreenDrawing)
{
    Application app(*backend, loop);
    Window w(app, Rect(0, 0, 240, 170));
    w.contentView()->addSubview(std::make_shared<uitest::DrawingScene>(Rect(0, 0, 240, 170)));
    w.show();
    ASSERT_TRUE(qt::waitUntilDrawn(w)) << "the window was never exposed and drawn";
    const Image shown = qt::grabWindow(w);
    ASSERT_EQ(shown.pixelWidth(), 240);
    ASSERT_EQ(shown.pixelHeight(), 170);
    const Image golden = offscreen::readPNG((std::filesystem::path(PLEXA_UI_TEST_DATA_DIR) / "drawing.png").string());
    ASSERT_FALSE(golden.isNull());
    EXPECT_EQ(differing(shown, golden, 0), 0);
}

TEST_F(QtWindowTest, ClicksAndKeysReachTheViewsAsInterfaceEvents)
{
    struct Target : View {
        using View::View;
        bool acceptsFirstResponder() const override { return true; }
        void mouseDown(const Event& e) override { log.push_back("down " + std::to_string(int(e.locationInWindow.x)) + " " + std::to_string(e.clickCount)); }
        void mouseUp(const Event&) override { log.push_back("up"); }
        void keyDown(const Event& e) override
        {
            log.push_back("key " + e.charactersIgnoringModifiers + (e.modifierFlags & kCommandKeyMask ? " cmd" : ""));
        }
        std::vector<std::string> log;
    };
    Application app(*backend, loop);
    Window w(app, Rect(0, 0, 200, 100));
    auto target = std::make_shared<Target>(Rect(100, 0, 100, 100));
    w.contentView()->addSubview(target);
    w.show();
    ASSERT_TRUE(qt::waitUntilDrawn(w));
    QWidget* widget = qt::widgetOf(w);
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(150, 40));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40)); // outside the target
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Up);
    EXPECT_EQ(target->log, (std::vector<std::string>{"down 150 1", "up", "key a cmd", "key \xEF\x9C\x80"}));
}

// A window that lets the pointer through (a roving tip over the canvas) is
// flagged so for the window system and its widgets, stays on screen while
// the flag changes, and takes clicks again once the flag is cleared.
TEST_F(QtWindowTest, AWindowThatIgnoresThePointerIsTransparentForInputUntilItStops)
{
    struct Target : View {
        using View::View;
        void mouseDown(const Event&) override { ++downs; }
        int downs = 0;
    };
    Application app(*backend, loop);
    Window w(app, Rect(0, 0, 200, 100));
    auto target = std::make_shared<Target>(Rect(0, 0, 200, 100));
    w.contentView()->addSubview(target);
    w.show();
    ASSERT_TRUE(qt::waitUntilDrawn(w));
    QWidget* widget = qt::widgetOf(w);
    ASSERT_NE(widget, nullptr);
    EXPECT_FALSE(widget->windowFlags().testFlag(Qt::WindowTransparentForInput));

    w.setIgnoresMouseEvents(true);
    EXPECT_TRUE(w.ignoresMouseEvents());
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(widget->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(widget->isVisible()) << "shown again after its flags changed";

    w.setIgnoresMouseEvents(false);
    EXPECT_FALSE(w.ignoresMouseEvents());
    EXPECT_FALSE(widget->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_FALSE(widget->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    EXPECT_EQ(target->downs, 1);
}

// A window above the normal level is a tool window the window system keeps
// in front, shown without taking the keyboard; back at the normal level it
// is a plain window again. A shown window stays shown, where it was, as
// its flags change. A window without a shadow carries the toolkit's
// no-shadow hint.
TEST_F(QtWindowTest, AWindowAboveTheNormalLevelStaysInFrontAndItsShadowIsAHint)
{
    Application app(*backend, loop);
    Window w(app, Rect(40, 50, 200, 100), kBorderlessWindowMask);
    w.show();
    ASSERT_TRUE(qt::waitUntilDrawn(w));
    QWidget* widget = qt::widgetOf(w);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->windowType(), Qt::Window);
    EXPECT_FALSE(widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    w.setLevel(Window::kTipWindowLevel);
    EXPECT_EQ(w.level(), 1000);
    EXPECT_EQ(widget->windowType(), Qt::Tool);
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::FramelessWindowHint)) << "still borderless";
    EXPECT_TRUE(widget->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(widget->isVisible()) << "shown again after its flags changed";
    ASSERT_TRUE(qt::waitUntilDrawn(w));
    EXPECT_EQ(widget->geometry().topLeft(), QPoint(40, 50)) << "where it was";

    w.setHasShadow(true);
    EXPECT_FALSE(widget->windowFlags().testFlag(Qt::NoDropShadowWindowHint));
    w.setHasShadow(false);
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::NoDropShadowWindowHint));
    EXPECT_TRUE(widget->isVisible());

    w.setLevel(Window::kNormalWindowLevel);
    EXPECT_EQ(widget->windowType(), Qt::Window);
    EXPECT_FALSE(widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(widget->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(widget->isVisible());
}

// The toolkit's pinch and turn (native gestures) reach the view under the
// pointer as interface events with their amounts; its other gestures are
// left to the toolkit.
TEST_F(QtWindowTest, APinchAndATurnOfTheTrackpadReachTheViewUnderThePointer)
{
    struct Pad : View, GestureResponder {
        using View::View;
        bool magnifyWithEvent(const Event& e) override
        {
            log.push_back("magnify " + std::to_string(e.magnification) + " at " +
                          std::to_string(int(e.locationInWindow.x)));
            return true;
        }
        bool rotateWithEvent(const Event& e) override
        {
            log.push_back("rotate " + std::to_string(e.rotation));
            return true;
        }
        std::vector<std::string> log;
    };
    Application app(*backend, loop);
    Window w(app, Rect(0, 0, 200, 100));
    auto pad = std::make_shared<Pad>(Rect(100, 0, 100, 100));
    w.contentView()->addSubview(pad);
    w.show();
    ASSERT_TRUE(qt::waitUntilDrawn(w));
    QWidget* widget = qt::widgetOf(w);
    ASSERT_NE(widget, nullptr);
    auto send = [&](Qt::NativeGestureType type, QPointF at, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at, widget->mapToGlobal(at), value,
                              QPointF());
        QApplication::sendEvent(widget, &e);
    };
    send(Qt::ZoomNativeGesture, QPointF(150, 40), 0.25);
    send(Qt::RotateNativeGesture, QPointF(150, 40), 12);
    send(Qt::ZoomNativeGesture, QPointF(50, 40), 0.5); // outside the pad
    send(Qt::SmartZoomNativeGesture, QPointF(150, 40), 1);
    EXPECT_EQ(pad->log, (std::vector<std::string>{"magnify 0.250000 at 150", "rotate 12.000000"}));
}

TEST_F(QtWindowTest, TabAndShiftTabMoveTheKeyboardAlongTheKeyViewLoop)
{
    struct Field : View {
        using View::View;
        bool acceptsFirstResponder() const override { return true; }
        void keyDown(const Event&) override { ++keys; }
        int keys = 0;
    };
    Application app(*backend, loop);
    Window w(app, Rect(0, 0, 300, 100));
    auto a = std::make_shared<Field>(Rect(0, 0, 100, 100));
    auto b = std::make_shared<Field>(Rect(100, 0, 100, 100));
    auto c = std::make_shared<Field>(Rect(200, 0, 100, 100));
    for (const auto& f : {a, b, c})
        w.contentView()->addSubview(f);
    ASSERT_EQ(connectKeyViewLoop(*w.contentView()), 3u);
    w.show();
    ASSERT_TRUE(qt::waitUntilDrawn(w));
    QWidget* widget = qt::widgetOf(w);
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
    ASSERT_EQ(w.firstResponder(), a.get());
    QTest::keyClick(widget, Qt::Key_Tab);
    EXPECT_EQ(w.firstResponder(), b.get()) << "Tab reaches the window, not the toolkit's focus chain";
    QTest::keyClick(widget, Qt::Key_Tab);
    EXPECT_EQ(w.firstResponder(), c.get());
    QTest::keyClick(widget, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(w.firstResponder(), b.get());
    EXPECT_EQ(a->keys + b->keys + c->keys, 0);
}

// A texture filled on a render worker's own context, drawn by a GL view in
// its native GL child window: the contexts share their objects.
struct TextureView : GLView {
    using GLView::GLView;
    unsigned texture = 0;
    void drawGL() override
    {
        Rasterine::GL gl;
        gl.viewport(0, 0, pixelWidth(), pixelHeight());
        gl.clearColor(0, 0, 0, 1);
        gl.clear(GLe::kColorBufferBit);
        gl.enable(GLe::kTexture2D);
        gl.bindTexture(GLe::kTexture2D, texture);
        gl.color4f(1, 1, 1, 1);
        gl.begin(GLe::kQuads); // GL_QUADS: the left half of the view
        gl.texCoord2f(0, 0);
        gl.vertex2f(-1, -1);
        gl.texCoord2f(1, 0);
        gl.vertex2f(0, -1);
        gl.texCoord2f(1, 1);
        gl.vertex2f(0, 1);
        gl.texCoord2f(0, 1);
        gl.vertex2f(-1, 1);
        gl.end();
        gl.disable(GLe::kTexture2D);
        gl.bindTexture(GLe::kTexture2D, 0);
    }
};

TEST_F(QtWindowTest, AGLViewDrawsATextureMadeOnARenderWorkersContext)
{
    unsigned texture = 0;
    std::string failure;
    std::thread worker([&] {
        try {
            Rasterine::PerThreadContextSentry current;
            Rasterine::GL gl;
            gl.genTextures(1, &texture);
            gl.bindTexture(GLe::kTexture2D, texture);
            gl.texParameteri(GLe::kTexture2D, GLe::kTextureMinFilter, GLe::kNearest); // min filter: nearest
            gl.texParameteri(GLe::kTexture2D, GLe::kTextureMagFilter, GLe::kNearest); // mag filter: nearest
            const unsigned char pixels[16] = {30, 200, 120, 255, 30, 200, 120, 255, 30, 200, 120, 255, 30, 200, 120, 255};
            gl.texImage2D(GLe::kTexture2D, 0, GLe::kRGBA8, 2, 2, 0, GLe::kRGBA, GLe::kUnsignedByte, pixels); // RGBA8 from RGBA bytes
            gl.bindTexture(GLe::kTexture2D, 0);
            gl.finish();
            if (gl.getError() != 0)
                failure = "GL error on the worker";
        } catch (const std::exception& e) {
            failure = e.what();
        }
        Rasterine::releasePerThreadContext();
    });
    worker.join();
    ASSERT_EQ(failure, "");
    ASSERT_NE(texture, 0u);

    Application app(*backend, loop);
    Window w(app, Rect(0, 0, 160, 100));
    auto view = std::make_shared<TextureView>(Rect(20, 10, 120, 80));
    view->texture = texture;
    w.contentView()->addSubview(view);
    w.show();
    ASSERT_TRUE(qt::waitUntilDrawn(w)) << "the GL view never drew";
    const Image shown = qt::grabWindow(w);
    auto rgb = [&](int x, int y) {
        const std::uint8_t* p = shown.row(y) + x * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(rgb(50, 50), (std::array<int, 3>{30, 200, 120}));  // left half of the view: the texture
    EXPECT_EQ(rgb(110, 50), (std::array<int, 3>{0, 0, 0}));      // right half: the clear colour
    EXPECT_EQ(rgb(5, 5), (std::array<int, 3>{38, 38, 38}));      // outside the view: the window
    EXPECT_NE(view->framebuffer(), 0u);
}

// A GL view that makes a texture of its own in its first draw and notes
// the share group of the context it draws in.
struct MakingView : GLView {
    using GLView::GLView;
    Rasterine::TextureHandle made;
    std::uint64_t group = 0;
    void drawGL() override
    {
        Rasterine::GL gl;
        if (const Rasterine::Context* current = Rasterine::currentContext())
            group = current->shareGroup();
        if (made.isNull())
            made = Rasterine::TextureHandle::create(gl, {GLe::kTexture2D, 64, 64, GLe::kRGBA8});
        gl.clearColor(0, 0, 0, 1);
        gl.clear(GLe::kColorBufferBit);
    }
};

// Whether a render worker's context sees the texture name.
bool workerSeesTexture(unsigned name)
{
    bool seen = false;
    std::thread([&] {
        Rasterine::PerThreadContextSentry current;
        Rasterine::GL gl;
        seen = gl.isTexture(name) != 0;
    }).join();
    return seen;
}

// A GL view keeping a framebuffer between draws (as the canvas's compass
// does), which it deletes when told its context goes.
struct FramebufferKeepingView : GLView {
    using GLView::GLView;
    std::unique_ptr<Rasterine::Framebuffer> keptFramebuffer;
    unsigned kept = 0;
    int cleared = 0;
    bool keptWhenCleared = false;
    void drawGL() override
    {
        Rasterine::GL gl;
        if (!kept) {
            keptFramebuffer = std::make_unique<Rasterine::Framebuffer>(gl);
            keptFramebuffer->bind(gl); // a generated name becomes a framebuffer when bound
            gl.bindFramebuffer(GLe::kFramebuffer, framebuffer());
            kept = keptFramebuffer->name();
        }
        gl.clearColor(0, 0, 0, 1);
        gl.clear(GLe::kColorBufferBit);
    }
    void clearGLContext() override
    {
        ++cleared;
        Rasterine::GL gl;
        keptWhenCleared = gl.isFramebuffer(kept) != 0;
        keptFramebuffer.reset();
        kept = 0;
    }
};

TEST_F(QtWindowTest, AClosingWindowLetsItsGLViewDeleteWhatItKeptInTheContextFirst)
{
    auto view = std::make_shared<FramebufferKeepingView>(Rect(20, 10, 120, 80));
    {
        Application app(*backend, loop);
        Window w(app, Rect(0, 0, 160, 100));
        w.contentView()->addSubview(view);
        w.show();
        ASSERT_TRUE(qt::waitUntilDrawn(w)) << "the GL view never drew";
        ASSERT_NE(view->kept, 0u);
        EXPECT_EQ(view->cleared, 0);
    }
    // The view outlives its window here: the window's widget took the view's
    // context with it, after the view let go of its framebuffer there.
    EXPECT_EQ(view->cleared, 1);
    EXPECT_TRUE(view->keptWhenCleared) << "the view's context was not current, or its framebuffer was gone";
    EXPECT_EQ(view->kept, 0u);
}

TEST_F(QtWindowTest, WhatAGLViewMadeOutlivesItsWindowInTheToolkitsShareGroupAndIsDeletedThere)
{
    Rasterine::TextureHandle kept;
    std::uint64_t group = 0;
    {
        Application app(*backend, loop);
        Window w(app, Rect(0, 0, 160, 100));
        auto view = std::make_shared<MakingView>(Rect(20, 10, 120, 80));
        w.contentView()->addSubview(view);
        w.show();
        ASSERT_TRUE(qt::waitUntilDrawn(w)) << "the GL view never drew";
        ASSERT_FALSE(view->made.isNull());
        kept = view->made;
        group = view->group;
        view->made = Rasterine::TextureHandle();
    }
    const Rasterine::Context* master = Rasterine::masterContext();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(group, master->shareGroup()) << "the view's context is not known to share with the toolkit's";
    const unsigned name = kept.getName();
    ASSERT_TRUE(workerSeesTexture(name)) << "the texture went with the window's context";
    // Let go with the window's context gone: a member of the group deletes it
    // (before, it stayed in the share group for good).
    kept = Rasterine::TextureHandle();
    EXPECT_FALSE(workerSeesTexture(name));
}

} // namespace

namespace {

// A GL view that clears to the colour it holds and counts its draws.
struct ColourView : GLView {
    using GLView::GLView;
    float red = 0, green = 0, blue = 0;
    int draws = 0;
    void drawGL() override
    {
        Rasterine::GL gl;
        gl.viewport(0, 0, pixelWidth(), pixelHeight());
        gl.clearColor(red, green, blue, 1);
        gl.clear(GLe::kColorBufferBit);
        ++draws;
    }
};

} // namespace

// The window repainting over a GL view only shows its last frame again: the
// view must draw afresh when it needs display and when it is displayed now.
TEST_F(QtWindowTest, AGLViewDrawsAfreshWhenItNeedsDisplayAndWhenDisplayedNow)
{
    Application app(*backend, loop);
    Window w(app, Rect(0, 0, 160, 100));
    auto view = std::make_shared<ColourView>(Rect(20, 10, 120, 80));
    view->red = 1;
    w.contentView()->addSubview(view);
    w.show();
    ASSERT_TRUE(qt::waitUntilDrawn(w)) << "the GL view never drew";
    auto centre = [&] {
        const Image shown = qt::grabWindow(w);
        const std::uint8_t* p = shown.row(50) + 80 * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    ASSERT_EQ(centre(), (std::array<int, 3>{255, 0, 0}));

    // Displayed now: drawn before display() returns.
    view->red = 0;
    view->green = 1;
    const int before = view->draws;
    view->display();
    EXPECT_GT(view->draws, before);
    EXPECT_EQ(centre(), (std::array<int, 3>{0, 255, 0}));

    // Needing display: drawn by the toolkit's next paint.
    view->green = 0;
    view->blue = 1;
    const int drawn = view->draws;
    view->setNeedsDisplay();
    for (int i = 0; i < 200 && view->draws == drawn; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    ASSERT_GT(view->draws, drawn) << "the GL view never drew again";
    EXPECT_EQ(centre(), (std::array<int, 3>{0, 0, 255}));
}

// Menu bar items are chosen by their path of titles with the pointer, as a
// user's would be, into submenus too (a title may hold a "/"); a path that
// leads nowhere is named with what the menu where it went astray holds. A
// choice that closes its window takes the bar away while the menu still
// handles the click: the bar and its menus go once the toolkit's loop turns
// again, never under that handler (deleted there, the menu would go on
// writing into freed memory).
TEST_F(QtWindowTest, MenuBarItemsAreChosenByTheirPathsAndAClosingChoiceLeavesTheBarUntilTheLoopTurns)
{
    Application app(*backend, loop);
    std::vector<std::string> chosen;
    app.addCommand("recent:", [&chosen](void*) { chosen.push_back("recent"); });
    app.addCommand("save:", [&chosen](void*) { chosen.push_back("save"); });
    auto recent = std::make_shared<Menu>("Open Recent");
    recent->addItem("In/Out", "recent:");
    auto recentItem = std::make_shared<MenuItem>("Open Recent", "");
    recentItem->setSubmenu(recent);
    auto file = std::make_shared<Menu>("File");
    file->addItem("Save", "save:", "s", kCommandKeyMask);
    file->addItem(recentItem);
    file->addItem("Revert", "nobodyAnswers:");
    file->addItem(MenuItem::separator());
    file->addItem("Close", "performClose:", "w", kCommandKeyMask);
    auto fileItem = std::make_shared<MenuItem>("File", "");
    fileItem->setSubmenu(file);
    auto main = std::make_shared<Menu>();
    main->addItem(fileItem);
    app.setMainMenu(main);

    Window w(app, Rect(0, 0, 300, 200));
    w.addCommand("performClose:", [&w](void*) { w.performClose(); });
    w.makeKeyAndOrderFront();
    ASSERT_TRUE(qt::waitUntilDrawn(w));
    QPointer<QMenuBar> bar = qt::menuBarOf(w);
    ASSERT_TRUE(bar) << "the main window shows no menu bar";

    struct Case {
        const char* path;
        const char* error; // empty: chosen
    };
    const Case cases[] = {
        {"File/Save", ""},
        {"File/Open Recent/In/Out", ""},
        {"File/Sav", "no menu item 'File/Sav' (File holds Save, Open Recent, Revert, Close)"},
        {"Edit/Undo", "no menu item 'Edit/Undo' (the menu bar holds File)"},
        {"File/Open Recent/Out", "no menu item 'File/Open Recent/Out' (File/Open Recent holds In/Out)"},
        {"File/Open Recent", "'File/Open Recent' is a menu, not one of its items (In/Out)"},
        {"File/Revert", "the menu item 'File/Revert' is disabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(qt::chooseFromMenuBar(w, c.path, error), *c.error == '\0');
        EXPECT_EQ(error, c.error);
        qt::processEvents();
        for (QMenu* menu : bar->findChildren<QMenu*>())
            EXPECT_FALSE(menu->isVisible()) << "the menu " << menu->title().toStdString() << " stayed open";
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"save", "recent"}));

    std::string error;
    ASSERT_TRUE(qt::chooseFromMenuBar(w, "File/Close", error)) << error;
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(qt::menuBarOf(w), nullptr) << "a hidden window keeps no bar";
    EXPECT_TRUE(bar) << "the bar was deleted under its menu's click";
    qt::processEvents();
    EXPECT_FALSE(bar) << "the bar outlived the loop's next turn";
    EXPECT_FALSE(qt::chooseFromMenuBar(w, "File/Save", error));
    EXPECT_EQ(error, "the window shows no menu bar");
}
