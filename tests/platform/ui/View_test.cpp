#include "FakeBackend.h"

#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <kernwell/KWException.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace ui;

struct Unflipped : View {
    using View::View;
    bool isFlipped() const override { return false; }
};

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override { rt::MainLoop::install(&loop); }
    void TearDown() override { rt::MainLoop::install(nullptr); }
    rt::ManualLoop loop;
    uitest::FakeBackend backend;
};

TEST_F(ViewTest, ConvertsThroughFlippedUnflippedAndScrolledViews)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 400, 300));
    auto outer = std::make_shared<View>(Rect(10, 20, 200, 100));
    auto inner = std::make_shared<Unflipped>(Rect(5, 10, 50, 40));
    w.contentView()->addSubview(outer);
    outer->addSubview(inner);

    struct Case {
        const View* view;
        Point local;
        Point window;
    };
    const Case cases[] = {
        {outer.get(), {0, 0}, {10, 20}},
        {outer.get(), {3, 4}, {13, 24}},
        // y up from the bottom edge of the unflipped view (its bottom is at 20 + 10 + 40).
        {inner.get(), {0, 0}, {15, 70}},
        {inner.get(), {2, 40}, {17, 30}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.view->convertToWindow(c.local), c.window);
        EXPECT_EQ(c.view->convertFromWindow(c.window), c.local);
    }

    // Scrolling the outer view by (0, 30) moves its content up by 30.
    outer->setBoundsOrigin({0, 30});
    EXPECT_EQ(outer->convertToWindow({0, 30}), (Point{10, 20}));
    EXPECT_EQ(inner->convertToWindow({0, 0}), (Point{15, 40}));
}

TEST_F(ViewTest, HitTestFindsTheTopmostVisibleViewAndSkipsHiddenOnes)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 400, 300));
    auto a = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto b = std::make_shared<View>(Rect(50, 50, 100, 100));
    w.contentView()->addSubview(a);
    w.contentView()->addSubview(b);
    EXPECT_EQ(w.contentView()->hitTest({60, 60}), b.get());
    EXPECT_EQ(w.contentView()->hitTest({10, 10}), a.get());
    EXPECT_EQ(w.contentView()->hitTest({100, 100}), b.get()); // a's far edge is not a's
    b->setHidden(true);
    EXPECT_EQ(w.contentView()->hitTest({60, 60}), a.get());
    EXPECT_EQ(w.contentView()->hitTest({399, 299}), w.contentView());
    EXPECT_EQ(w.contentView()->hitTest({400, 10}), nullptr);
}

TEST_F(ViewTest, BackingAlignedPointsSitOnPixelCentres)
{
    struct Case {
        double scale;
        double in;
        double out;
    };
    const Case cases[] = {
        {1, 10.0, 10.5},
        {1, 10.99, 10.5},
        {1, 11.0 - 1e-9, 11.5}, // a rounding error below an integer counts as the integer
        {1, -0.25, -0.5},
        {2, 10.0, 10.25},
        {2, 10.6, 10.75},
    };
    for (const Case& c : cases) {
        backend.scale = c.scale;
        Application app(backend, loop);
        Window w(app, Rect(0, 0, 100, 100));
        EXPECT_DOUBLE_EQ(w.contentView()->backingAlignedPoint({c.in, c.in}).x, c.out) << c.scale << " " << c.in;
    }
}

TEST_F(ViewTest, BackingAlignedRectsHaveEachEdgeOnTheNearestPixelBoundary)
{
    struct Case {
        double scale;
        Rect in;
        Rect out;
    };
    const Case cases[] = {
        {1, Rect(10.4, 2.6, 20.2, 4.0), Rect(10, 3, 21, 4)}, // edges 10.4 → 10, 30.6 → 31
        {1, Rect(10.5, 0, 9.0, 1.0), Rect(11, 0, 9, 1)},     // a half rounds up
        {1, Rect(3.2, 0, 0.1, 1.0), Rect(3, 0, 0, 1)},       // both edges on one boundary
        {2, Rect(10.2, 0, 5.0, 1.3), Rect(10, 0, 5, 1.5)},   // half points at 2x
        {2, Rect(10.3, 0, 5.0, 1.0), Rect(10.5, 0, 5, 1)},
    };
    for (const Case& c : cases) {
        backend.scale = c.scale;
        Application app(backend, loop);
        Window w(app, Rect(0, 0, 100, 100));
        const Rect got = w.contentView()->backingAlignedRect(c.in);
        EXPECT_DOUBLE_EQ(got.minX(), c.out.minX()) << c.scale << " " << c.in.minX();
        EXPECT_DOUBLE_EQ(got.minY(), c.out.minY()) << c.scale << " " << c.in.minX();
        EXPECT_DOUBLE_EQ(got.width(), c.out.width()) << c.scale << " " << c.in.minX();
        EXPECT_DOUBLE_EQ(got.height(), c.out.height()) << c.scale << " " << c.in.minX();
    }
}

TEST_F(ViewTest, DirtyRectanglesReachTheWindowInWindowCoordinates)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 400, 300));
    auto v = std::make_shared<View>(Rect(100, 50, 40, 30));
    w.contentView()->addSubview(v);
    auto* peer = static_cast<uitest::FakePeer*>(w.peer());
    w.contentView()->clearNeedsDisplay();
    peer->dirty = Rect();

    v->setNeedsDisplayInRect(Rect(10, 10, 100, 5)); // clipped to the view's bounds
    EXPECT_EQ(v->dirtyRect(), Rect(10, 10, 30, 5));
    EXPECT_EQ(peer->dirty, Rect(110, 60, 30, 5));
    v->display();
    EXPECT_EQ(peer->displays, 1);
}

// A window holding its updates draws nothing at once: the views that ask
// are marked and drawn by the next flush, which ends the hold.
TEST_F(ViewTest, AHeldWindowDrawsAtItsNextFlushOnly)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 400, 300));
    auto v = std::make_shared<View>(Rect(100, 50, 40, 30));
    w.contentView()->addSubview(v);
    auto* peer = static_cast<uitest::FakePeer*>(w.peer());
    w.contentView()->clearNeedsDisplay();
    w.displayIfNeeded();
    peer->dirty = Rect();
    const int before = peer->displays;

    w.disableScreenUpdatesUntilFlush();
    EXPECT_TRUE(w.updatesHeld());
    v->display();
    EXPECT_EQ(peer->displays, before) << "nothing drawn while held";
    EXPECT_EQ(peer->dirty, Rect(100, 50, 40, 30));
    EXPECT_EQ(w.needsDisplayRect(), Rect(100, 50, 40, 30));

    w.displayIfNeeded();
    EXPECT_FALSE(w.updatesHeld());
    EXPECT_EQ(peer->displays, before + 1) << "the flush draws what was held";
    EXPECT_TRUE(w.needsDisplayRect().isEmpty());
    v->display();
    EXPECT_EQ(peer->displays, before + 2) << "drawn at once again";

    // The window system's own paint ends a hold as well.
    w.disableScreenUpdatesUntilFlush();
    w.didFlush();
    v->display();
    EXPECT_EQ(peer->displays, before + 3);
}

TEST_F(ViewTest, AViewCannotHoldItsAncestor)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 100, 100));
    auto a = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto b = std::make_shared<View>(Rect(0, 0, 5, 5));
    a->addSubview(b);
    EXPECT_THROW(b->addSubview(a), KWIllegalArgumentException);
    EXPECT_THROW(a->addSubview(a), KWIllegalArgumentException);
}

TEST_F(ViewTest, CursorRectsAnswerTheLastRectHoldingThePoint)
{
    View v(Rect(0, 0, 100, 100));
    v.addCursorRect(Rect(0, 0, 100, 100), "arrow");
    v.addCursorRect(Rect(10, 10, 20, 20), "JXCursorMove");
    EXPECT_EQ(v.cursorAt({15, 15}), "JXCursorMove");
    EXPECT_EQ(v.cursorAt({50, 50}), "arrow");
    EXPECT_EQ(v.cursorAt({150, 50}), "");
}

// The window answers the cursor of the deepest view under a point with a
// rectangle there (in its bounds coordinates), else of a superview's.
TEST_F(ViewTest, TheWindowsCursorIsTheDeepestViewsWithACursorRectThere)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 400, 300));
    auto strip = std::make_shared<View>(Rect(100, 50, 200, 100));
    w.contentView()->addSubview(strip);
    strip->setBoundsOrigin({10, 0});
    strip->addCursorRect(Rect(10, 0, 20, 20), "resizeLeftRight");
    w.contentView()->addCursorRect(Rect(0, 0, 400, 300), "IBeam");
    EXPECT_EQ(w.cursorAt({105, 55}), "resizeLeftRight") << "window (105, 55) is bounds (15, 5)";
    EXPECT_EQ(w.cursorAt({125, 55}), "IBeam") << "the strip has none there: the content view's";
    w.contentView()->discardCursorRects();
    EXPECT_EQ(w.cursorAt({125, 55}), "") << "none: the default cursor";
    EXPECT_EQ(w.cursorAt({20, 20}), "");
}

TEST_F(ViewTest, ToolTipRectsAnswerTheLastRectHoldingThePointThenTheViewsOwnTip)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 400, 300));
    auto strip = std::make_shared<View>(Rect(100, 50, 200, 100));
    w.contentView()->addSubview(strip);
    strip->setBoundsOrigin({10, 0});
    const std::uint64_t dolly = strip->addToolTipRect(Rect(10, 0, 20, 20), "Dolly");
    const std::uint64_t orbit = strip->addToolTipRect(Rect(40, 0, 20, 20), "Orbit");
    const std::uint64_t over = strip->addToolTipRect(Rect(40, 0, 10, 10), "Over");
    EXPECT_NE(dolly, 0u);
    EXPECT_NE(dolly, orbit);
    EXPECT_NE(orbit, over);
    Rect area;
    EXPECT_EQ(strip->toolTipAt({15, 5}, &area), "Dolly");
    EXPECT_EQ(area, Rect(10, 0, 20, 20));
    EXPECT_EQ(strip->toolTipAt({45, 5}), "Over") << "the last added rectangle holding the point";
    EXPECT_EQ(strip->toolTipAt({55, 15}), "Orbit");
    EXPECT_EQ(strip->toolTipAt({100, 50}), "") << "no tip of its own";
    // Through the window: window point (105, 55) is bounds point (15, 5).
    EXPECT_EQ(w.toolTipAt({105, 55}, &area), "Dolly");
    EXPECT_EQ(area, Rect(100, 50, 20, 20)) << "the area in window coordinates";
    // The view's own tip elsewhere in it; the content view's outside it.
    strip->setToolTip("Strip");
    w.contentView()->setToolTip("Canvas");
    EXPECT_EQ(w.toolTipAt({250, 120}, &area), "Strip");
    EXPECT_EQ(area, Rect(100, 50, 200, 100));
    EXPECT_EQ(w.toolTipAt({20, 20}), "Canvas");
    strip->removeToolTip(over);
    strip->removeToolTip(0);
    strip->removeToolTip(9999);
    EXPECT_EQ(strip->toolTipRects().size(), 2u);
    EXPECT_EQ(strip->toolTipAt({45, 5}), "Orbit");
    strip->removeAllToolTips();
    EXPECT_EQ(w.toolTipAt({105, 55}), "Strip");
    EXPECT_NE(strip->addToolTipRect(Rect(0, 0, 5, 5), "Again"), over) << "tags are not handed out twice";
}

TEST_F(ViewTest, CallsOffTheMainThreadThrow)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 100, 100));
    bool threw = false;
    std::thread t([&] {
        try {
            w.contentView()->setNeedsDisplay();
            w.contentView()->display();
        } catch (const KWException&) {
            threw = true;
        }
    });
    t.join();
    EXPECT_TRUE(threw);
}

} // namespace

namespace {
struct UnflippedView : ui::View {
    using ui::View::View;
    bool isFlipped() const override { return false; }
};
} // namespace

// Each view measures y its own way, whatever the views between it and the
// window: a flipped view from its top edge, an unflipped one from its
// bottom edge. Conversions, hit tests and drawing all agree on it.
struct Field : View {
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
    int keys = 0;
    void keyDown(const Event&) override { ++keys; }
};

TEST_F(ViewTest, TabAndShiftTabWalkTheKeyViewLoopAndSkipHiddenFields)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 400, 300));
    auto row1 = std::make_shared<View>(Rect(0, 0, 400, 22));
    auto row2 = std::make_shared<View>(Rect(0, 22, 400, 22));
    auto a = std::make_shared<Field>(Rect(100, 0, 50, 20));
    auto b = std::make_shared<Field>(Rect(160, 0, 50, 20));
    auto c = std::make_shared<Field>(Rect(100, 0, 50, 20));
    auto hidden = std::make_shared<Field>(Rect(200, 0, 50, 20));
    hidden->setHidden(true);
    w.contentView()->addSubview(row1);
    w.contentView()->addSubview(row2);
    row1->addSubview(a);
    row1->addSubview(b);
    row2->addSubview(hidden);
    row2->addSubview(c);
    EXPECT_EQ(connectKeyViewLoop(*w.contentView()), 3u) << "the hidden field is left out";
    EXPECT_EQ(a->nextKeyView(), b.get());
    EXPECT_EQ(b->nextKeyView(), c.get());
    EXPECT_EQ(c->nextKeyView(), a.get()) << "the last leads back to the first";
    EXPECT_EQ(a->previousKeyView(), c.get());

    auto key = [&](const char* chars, ModifierFlags flags) {
        Event e;
        e.type = EventType::keyDown;
        e.characters = chars;
        e.charactersIgnoringModifiers = chars;
        e.modifierFlags = flags;
        w.sendEvent(e);
    };
    ASSERT_TRUE(w.makeFirstResponder(a.get()));
    key("\t", 0);
    EXPECT_EQ(w.firstResponder(), b.get());
    key("\t", 0);
    EXPECT_EQ(w.firstResponder(), c.get());
    key("\t", 0);
    EXPECT_EQ(w.firstResponder(), a.get());
    key("\t", kShiftKeyMask);
    EXPECT_EQ(w.firstResponder(), c.get());
    key("\x19", kShiftKeyMask);
    EXPECT_EQ(w.firstResponder(), b.get());
    EXPECT_EQ(a->keys + b->keys + c->keys, 0) << "Tab moved the keyboard and reached no field";
    // A field that is hidden now is passed over.
    c->setHidden(true);
    key("\t", 0);
    EXPECT_EQ(w.firstResponder(), a.get());

    // A view that goes leaves the loop: nothing points at it.
    b->removeFromSuperview();
    b.reset();
    EXPECT_EQ(a->nextKeyView(), nullptr);
    // A field outside any loop gets its Tab itself.
    auto lone = std::make_shared<Field>(Rect(0, 100, 50, 20));
    w.contentView()->addSubview(lone);
    ASSERT_TRUE(w.makeFirstResponder(lone.get()));
    key("\t", 0);
    EXPECT_EQ(lone->keys, 1);
}

/// A view that takes the key equivalents it is told to, and counts what it
/// was offered.
struct KeyTaker : View {
    using View::View;
    bool performKeyEquivalent(const Event& e) override
    {
        ++offered;
        return e.charactersIgnoringModifiers == takes || View::performKeyEquivalent(e);
    }
    std::string takes;
    int offered = 0;
};

TEST_F(ViewTest, CommandKeysGoToTheViewsBeforeTheMainMenusKeyEquivalents)
{
    Application app(backend, loop);
    auto menu = std::make_shared<Menu>();
    int copies = 0, pastes = 0;
    struct Target : Responder {
        Target(int& copies, int& pastes)
        {
            addCommand("copy:", [&copies](void*) { ++copies; });
            addCommand("paste:", [&pastes](void*) { ++pastes; });
        }
    } target(copies, pastes);
    auto edit = std::make_shared<Menu>("Edit");
    edit->addItem("Copy", "copy:", "c", kCommandKeyMask).setTarget(&target);
    edit->addItem("Paste", "paste:", "v", kCommandKeyMask).setTarget(&target);
    menu->addItem("Edit", "").setSubmenu(edit);
    app.setMainMenu(menu);
    Window w(app, Rect(0, 0, 400, 300));
    auto outer = std::make_shared<KeyTaker>(Rect(0, 0, 200, 200));
    auto inner = std::make_shared<KeyTaker>(Rect(0, 0, 100, 100));
    auto hidden = std::make_shared<KeyTaker>(Rect(0, 0, 100, 100));
    hidden->setHidden(true);
    hidden->takes = "v";
    inner->takes = "c";
    w.contentView()->addSubview(outer);
    w.contentView()->addSubview(hidden);
    outer->addSubview(inner);
    auto key = [&](const char* chars, ModifierFlags flags) {
        Event e;
        e.type = EventType::keyDown;
        e.characters = chars;
        e.charactersIgnoringModifiers = chars;
        e.modifierFlags = flags;
        w.sendEvent(e);
    };
    struct Case {
        const char* key;
        ModifierFlags flags;
        int copies, pastes, offered;
    } cases[] = {
        {"c", kCommandKeyMask, 0, 0, 1},  // the inner view took it: no menu item
        {"v", kCommandKeyMask, 0, 1, 2},  // nobody visible took it: the menu's Paste
        {"x", kControlKeyMask, 0, 1, 3},  // offered, no item either
        {"c", 0, 0, 1, 3},                // a plain key is no key equivalent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        key(c.key, c.flags);
        EXPECT_EQ(copies, c.copies);
        EXPECT_EQ(pastes, c.pastes);
        EXPECT_EQ(inner->offered, c.offered);
        EXPECT_EQ(hidden->offered, 0) << "a hidden view is not asked";
    }
    app.setMainMenu(nullptr);
}

TEST(ViewOrientation, EveryViewMeasuresYItsOwnWayWhateverItsSuperviews)
{
    // Window space 400 high: an unflipped view at y 100 (window) holds a
    // flipped one 50 up from its bottom edge and an unflipped one beside it.
    auto outer = std::make_shared<UnflippedView>(ui::Rect(0, 100, 300, 200));
    auto flipped = std::make_shared<ui::View>(ui::Rect(10, 50, 100, 80));
    auto unflipped = std::make_shared<UnflippedView>(ui::Rect(150, 50, 100, 80));
    outer->addSubview(flipped);
    outer->addSubview(unflipped);
    // In window space the inner views span y 170 to 250 (outer's bottom is
    // at 300; they start 50 above it and are 80 high).
    EXPECT_EQ(flipped->convertRectToWindow(flipped->bounds()), ui::Rect(10, 170, 100, 80));
    EXPECT_EQ(unflipped->convertRectToWindow(unflipped->bounds()), ui::Rect(150, 170, 100, 80));
    struct Case {
        const ui::View* view;
        ui::Point local;
        ui::Point window;
    };
    const Case cases[] = {
        {flipped.get(), {5, 10}, {15, 180}},    // 10 below its top edge
        {unflipped.get(), {5, 10}, {155, 240}}, // 10 above its bottom edge
        {outer.get(), {5, 10}, {5, 290}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.view->convertToWindow(c.local), c.window);
        EXPECT_EQ(c.view->convertFromWindow(c.window), c.local);
    }
    EXPECT_EQ(flipped->convertTo({5, 10}, unflipped.get()), (ui::Point{-135, 70}));
    // A hit test from the window's side lands where the conversion does.
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 400, 400));
    root->addSubview(outer);
    EXPECT_EQ(root->hitTest({15, 180}), flipped.get());
    EXPECT_EQ(root->hitTest({155, 240}), unflipped.get());
    EXPECT_EQ(root->hitTest({155, 160}), outer.get()) << "above the inner views";
}

// A view's accessibility answers: its frame on the screen, its shown
// subviews as children (a hidden one left out), the deepest shown view as
// the hit, and an ignored element's children standing in its place.
TEST_F(ViewTest, AccessibilityAnswersTheFrameOnTheScreenTheShownChildrenAndTheDeepestHit)
{
    Application app(backend, loop);
    Window w(app, Rect(100, 50, 400, 300));
    auto outer = std::make_shared<View>(Rect(10, 20, 200, 100));
    auto inner = std::make_shared<Unflipped>(Rect(5, 10, 50, 40));
    auto hidden = std::make_shared<View>(Rect(0, 0, 400, 300));
    w.contentView()->addSubview(outer);
    outer->addSubview(inner);
    w.contentView()->addSubview(hidden);
    hidden->setHidden(true);
    outer->setAccessibilityDescription("outer");

    EXPECT_EQ(w.contentView()->accessibilityRole(), kAccessibilityRoleWindow);
    EXPECT_EQ(outer->accessibilityRole(), kAccessibilityRoleGroup);
    EXPECT_EQ(outer->accessibilityDescriptionValue(), "outer");
    EXPECT_EQ(outer->accessibilityFrame(), Rect(110, 70, 200, 100));
    EXPECT_EQ(inner->accessibilityFrame(), Rect(115, 80, 50, 40));
    EXPECT_TRUE(outer->accessibilityIsEnabled());
    EXPECT_EQ(inner->accessibilityParent(), outer.get());
    EXPECT_EQ(w.contentView()->accessibilityParent(), nullptr);
    EXPECT_EQ(w.contentView()->accessibilityChildren(), (std::vector<AccessibilityElement*>{outer.get()}))
        << "the hidden view is ignored";
    EXPECT_TRUE(hidden->accessibilityIsIgnored());

    EXPECT_EQ(w.contentView()->accessibilityHitTest({120, 90}), inner.get());
    EXPECT_EQ(w.contentView()->accessibilityHitTest({300, 160}), outer.get());
    EXPECT_EQ(w.contentView()->accessibilityHitTest({450, 300}), w.contentView())
        << "the hidden view on top takes no hit";

    // Hiding the outer view puts nothing in its place (its subview is hidden with it).
    outer->setHidden(true);
    EXPECT_TRUE(w.contentView()->accessibilityChildren().empty());
    EXPECT_EQ(accessibilityUnignoredAncestor(inner.get()), w.contentView());
}

TEST(AccessibilityElementTest, AnIgnoredElementIsReplacedByItsUnignoredChildrenAndSerialsOutliveNoElement)
{
    struct Element : AccessibilityElement {
        bool ignored = false;
        std::vector<AccessibilityElement*> children;
        AccessibilityValue accessibilityAttributeValue(AccessibilityAttribute a) override
        {
            if (a == AccessibilityAttribute::children)
                return children;
            return {};
        }
        bool accessibilityIsIgnored() override { return ignored; }
    };
    Element a, b, c, d;
    b.ignored = true;
    b.children = {&c, &d};
    d.ignored = true; // without children of its own: nothing stands for it
    EXPECT_EQ(accessibilityUnignoredChildren({&a, &b, nullptr}), (std::vector<AccessibilityElement*>{&a, &c}));

    std::uint64_t serial = 0;
    {
        Element gone;
        serial = gone.accessibilitySerial();
        EXPECT_EQ(AccessibilityElement::elementWithSerial(serial), &gone);
        EXPECT_NE(serial, a.accessibilitySerial());
    }
    EXPECT_EQ(AccessibilityElement::elementWithSerial(serial), nullptr);
}
