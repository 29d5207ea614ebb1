#include <ui-offscreen/Offscreen.h>

#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

namespace {

using namespace ui;

class OffscreenTest : public ::testing::Test {
protected:
    void SetUp() override { rt::MainLoop::install(&loop); }
    void TearDown() override { rt::MainLoop::install(nullptr); }
    rt::ManualLoop loop;
    offscreen::Backend backend;
};

TEST_F(OffscreenTest, AdvancingTheClockRunsWhatFallsDueAndDrawsWhatItDirtied)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 100, 100));
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    w.contentView()->addSubview(v);
    offscreen::advance(app, 0);
    const offscreen::PeerState& state = offscreen::peerState(w);
    ASSERT_EQ(state.displays, 1);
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
    w.addCommand("play:", [&](void*) { ++played; }, [&](MenuItem*) { return canPlay; });
    auto menu = std::make_shared<Menu>();
    auto transport = std::make_shared<Menu>("Mark");
    transport->addItem("Play", "play:", " ", 0);
    menu->addItem("Mark", "").setSubmenu(transport);
    app.setMainMenu(menu);

    EXPECT_FALSE(offscreen::chooseMenuItem(app, "play:"));
    EXPECT_FALSE(menu->itemWithCommand("play:")->isEnabled());
    canPlay = true;
    EXPECT_TRUE(offscreen::chooseMenuItem(app, "play:"));
    EXPECT_FALSE(offscreen::chooseMenuItem(app, "stop:"));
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
        void mouseUp(const Event& e) override { xs.push_back(-e.locationInWindow.x); }
        std::vector<double> xs;
    };
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 200, 50));
    auto s = std::make_shared<Slider>(Rect(0, 0, 200, 50));
    w.contentView()->addSubview(s);
    offscreen::drag(w, {10, 10}, {50, 10}, 4);
    EXPECT_EQ(s->xs, (std::vector<double>{10, 20, 30, 40, 50, -50}));
}

} // namespace
