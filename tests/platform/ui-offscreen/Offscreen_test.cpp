#include <ui-offscreen/Gestures.h>
#include <ui-offscreen/Offscreen.h>

#include <ui/Application.h>
#include <ui/Color.h>
#include <ui/GLView.h>
#include <ui/Image.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/ManualLoop.h>

#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <memory>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ui;

// Both members outlive the applications and windows, which are locals of the test bodies and refer
// to them.
class OffscreenTest : public ::testing::Test {
protected:
    void SetUp() override { rt::MainLoop::install(&loop); }
    void TearDown() override { rt::MainLoop::install(nullptr); }
    rt::ManualLoop loop;
    offscreen::Backend backend;
};

// A GL view that keeps a framebuffer between draws, as a canvas overlay
// does, and lets go of it when its context goes.
struct KeepingView : GLView {
    using GLView::GLView;
    // The counters and flags record which callbacks came and what held at that moment, for the
    // test to read once the context is gone.
    int prepared = 0;
    int cleared = 0;
    bool currentWhenCleared = false;
    bool framebufferWhenCleared = false;
    unsigned name = 0;
    std::unique_ptr<Rasterine::Framebuffer> kept;
    void prepareGL() override { ++prepared; }
    void drawGL() override
    {
        Rasterine::GL gl;
        // The framebuffer is made on the first draw in a context and reused after that. Once
        // clearGLContext has emptied the pointer, the next context gets a new one.
        if (!kept) {
            kept = std::make_unique<Rasterine::Framebuffer>(gl);
            kept->bind(gl); // a generated name becomes a framebuffer when bound
            // Binding the kept framebuffer displaced the view's own, so that one is bound again
            // before the draw ends.
            gl.bindFramebuffer(0x8D40, framebuffer());
            // The name is stored apart from the object, so the callback below can ask GL about it
            // directly.
            name = kept->name();
        }
    }
    void clearGLContext() override
    {
        ++cleared;
        currentWhenCleared = Rasterine::currentContext() != nullptr;
        Rasterine::GL gl;
        // Asked before the reset, since a deleted name is no longer a framebuffer and the answer
        // would be false whatever the context had held.
        framebufferWhenCleared = gl.isFramebuffer(name) != 0;
        // Released while the context is still there; GL object names mean something just within
        // the context, or share group, that made them.
        kept.reset();
    }
};

TEST_F(OffscreenTest, AGLViewLeavingItsWindowLetsGoOfWhatItKeptInItsContextAndPreparesAgainInTheNext)
{
    Application app(backend, loop);
    Window first(app, Rect(0, 0, 40, 40));
    Window second(app, Rect(0, 0, 40, 40));
    auto view = std::make_shared<KeepingView>(Rect(0, 0, 20, 20));
    first.contentView()->addSubview(view);
    offscreen::renderToImage(first);
    ASSERT_EQ(view->prepared, 1);
    ASSERT_NE(view->name, 0u);
    EXPECT_EQ(view->cleared, 0);

    view->removeFromSuperview();
    // The callback comes during the removal itself, with no further render or turn of the loop.
    EXPECT_EQ(view->cleared, 1);
    EXPECT_TRUE(view->currentWhenCleared) << "the view's context was not current";
    EXPECT_TRUE(view->framebufferWhenCleared) << "the framebuffer was gone before the view could delete it";
    EXPECT_FALSE(view->kept);

    second.contentView()->addSubview(view);
    offscreen::renderToImage(second);
    // Preparation is counted once for each context: one for the first window and one for the
    // second.
    EXPECT_EQ(view->prepared, 2) << "the new context was not prepared";
    EXPECT_TRUE(view->kept);
    // A view that never drew has nothing to let go of.
    auto idle = std::make_shared<KeepingView>(Rect(0, 0, 20, 20));
    // This view is added but not rendered before it is removed, so it has no context to clear.
    first.contentView()->addSubview(idle);
    idle->removeFromSuperview();
    EXPECT_EQ(idle->cleared, 0);
}

// A GL view that leaves a see-through alpha in its framebuffer, as a
// control drawn with blending does where it writes the alpha too.
struct SeeThroughView : GLView {
    using GLView::GLView;
    // Set by the test before each render; the clear below writes it over the framebuffer along
    // with the colour.
    float alpha = 0;
    void drawGL() override
    {
        Rasterine::GL gl;
        gl.clearColor(0.8f, 0.4f, 0.2f, alpha);
        gl.clear(Rasterine::GLenums::kColorBufferBit);
    }
};

TEST_F(OffscreenTest, AGLViewShowsOpaqueOverTheWindowWhateverAlphaItsDrawingLeft)
{
    // A window shows its GL view opaque, so the window's own colour never
    // shows through where the view's drawing left the alpha low.
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 40, 40));
    // Blue is the channel the view uses least, so a background showing through would raise it
    // visibly.
    w.setBackgroundColor(Color::rgb(0, 0, 1));
    auto view = std::make_shared<SeeThroughView>(Rect(10, 10, 20, 20));
    w.contentView()->addSubview(view);
    for (const float alpha : {0.0f, 0.3f, 1.0f}) {
        view->alpha = alpha;
        const Image image = offscreen::renderToImage(w);
        // The pixel reads as red, green, blue, alpha from the highest byte: 0.8 * 255 = 204 is CC,
        // 0.4 gives 102 or 66, and 0.2 gives 51 or 33. The colour is not multiplied by the alpha
        // either, so the same value holds for 0, 0.3 and 1.
        EXPECT_EQ(image.pixel(20, 20), 0xCC6633FFu) << "alpha " << alpha;
        EXPECT_EQ(image.pixel(2, 2), 0x0000FFFFu) << "the window outside the view, alpha " << alpha;
    }
}

TEST_F(OffscreenTest, AdvancingTheClockRunsWhatFallsDueAndDrawsWhatItDirtied)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 100, 100));
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    w.contentView()->addSubview(v);
    // Advancing by nothing still draws what adding the view dirtied, so the count starts from a
    // known 1.
    offscreen::advance(app, 0);
    const offscreen::PeerState& state = offscreen::peerState(w);
    ASSERT_EQ(state.displays, 1);
    // The delay is in seconds while advance() takes milliseconds: 50 stops short of the 100 that
    // are due, and 60 more reach 110 and pass it.
    loop.performAfter(0.1, [&] { v->setNeedsDisplay(); });
    offscreen::advance(app, 50);
    EXPECT_EQ(state.displays, 1);
    offscreen::advance(app, 60);
    EXPECT_EQ(state.displays, 2);
    EXPECT_FALSE(v->needsDisplay());
}

TEST_F(OffscreenTest, MenuItemsAreChosenByCommandWhenTheirTargetEnablesThem)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 100, 100));
    w.makeKeyAndOrderFront();
    int played = 0;
    bool canPlay = false;
    // The second function decides whether the item is enabled. It captures canPlay by reference,
    // so changing the variable is enough and the command need not be added again.
    w.addCommand("play:", [&](void*) { ++played; }, [&](MenuItem*) { return canPlay; });
    auto menu = std::make_shared<Menu>();
    auto transport = std::make_shared<Menu>("Mark");
    transport->addItem("Play", "play:", " ", 0);
    menu->addItem("Mark", "").setSubmenu(transport);
    app.setMainMenu(menu);

    EXPECT_FALSE(offscreen::chooseMenuItem(app, "play:"));
    // The refused choice also left the item itself disabled, as a user would see it in the menu.
    EXPECT_FALSE(menu->itemWithCommand("play:")->isEnabled());
    canPlay = true;
    EXPECT_TRUE(offscreen::chooseMenuItem(app, "play:"));
    EXPECT_FALSE(offscreen::chooseMenuItem(app, "stop:"));
    // Neither the disabled choice nor the unknown command ran the action.
    EXPECT_EQ(played, 1);
}

TEST_F(OffscreenTest, TheCursorStackShowsItsTopAndTheArrowWhenEmpty)
{
    Application app(backend, loop);
    app.pushCursor("JXCursorMove");
    app.pushCursor("JXCursorPen");
    EXPECT_EQ(backend.cursor(), "JXCursorPen");
    app.popCursor();
    EXPECT_EQ(backend.cursor(), "JXCursorMove");
    app.popCursor();
    app.popCursor(); // one too many: still the arrow
    EXPECT_EQ(backend.cursor(), "");
}

TEST_F(OffscreenTest, EventsInjectedByHelpersArriveAsAViewWouldGetThem)
{
    struct Slider : View {
        using View::View;
        void mouseDown(const Event& e) override { xs.push_back(e.locationInWindow.x); }
        void mouseDragged(const Event& e) override { xs.push_back(e.locationInWindow.x); }
        // The release is stored negated, so it can be told from a drag at the same x.
        void mouseUp(const Event& e) override { xs.push_back(-e.locationInWindow.x); }
        std::vector<double> xs;
    };
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 200, 50));
    auto s = std::make_shared<Slider>(Rect(0, 0, 200, 50));
    w.contentView()->addSubview(s);
    // Four steps over 40 points are 10 each: a press at 10, drags at 20, 30, 40 and 50, then the
    // release at 50, stored as -50.
    offscreen::drag(w, {10, 10}, {50, 10}, 4);
    EXPECT_EQ(s->xs, (std::vector<double>{10, 20, 30, 40, 50, -50}));
}

// A pinch and a turn go to the view under the pointer; one that does not
// take them passes them up to its superview, as the wheel does; nothing
// reaches a window under a sheet.
TEST_F(OffscreenTest, APinchAndATurnReachTheViewUnderThePointerOrItsSuperview)
{
    // Returning true says that the gesture was taken. A plain View has no GestureResponder part,
    // so a gesture over it goes on to its superview.
    struct Pad : View, GestureResponder {
        using View::View;
        bool magnifyWithEvent(const Event& e) override
        {
            log.push_back("magnify " + std::to_string(e.magnification));
            return true;
        }
        bool rotateWithEvent(const Event& e) override
        {
            log.push_back("rotate " + std::to_string(e.rotation));
            return true;
        }
        std::vector<std::string> log;
    };
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 200, 100));
    auto pad = std::make_shared<Pad>(Rect(0, 0, 100, 100));
    auto plain = std::make_shared<View>(Rect(50, 0, 50, 100));
    auto other = std::make_shared<Pad>(Rect(100, 0, 100, 100));
    w.contentView()->addSubview(pad);
    w.contentView()->addSubview(other);
    // The plain view covers the right half of the pad, x from 50 to 100, so the gesture at 70
    // meets it first and ends in the pad's log.
    pad->addSubview(plain);
    EXPECT_TRUE(offscreen::magnify(w, {20, 10}, 0.25));
    EXPECT_TRUE(offscreen::rotate(w, {20, 10}, -15));
    EXPECT_TRUE(offscreen::magnify(w, {70, 10}, 0.5)); // over a view that does not take it
    EXPECT_TRUE(offscreen::rotate(w, {150, 10}, 30));
    Window sheet(app, Rect(0, 0, 50, 50));
    ASSERT_TRUE(w.beginSheet(sheet));
    EXPECT_FALSE(offscreen::magnify(w, {20, 10}, 1)) << "the window waits for its sheet";
    // The sheet is ended before the two windows go out of scope.
    w.endSheet(sheet, 0);
    // std::to_string writes six decimals, hence 0.250000. The magnification of 1 tried under the
    // sheet is absent, so it was dropped and not held back for later.
    EXPECT_EQ(pad->log, (std::vector<std::string>{"magnify 0.250000", "rotate -15.000000", "magnify 0.500000"}));
    EXPECT_EQ(other->log, (std::vector<std::string>{"rotate 30.000000"}));
}

} // namespace
