/*
 * Sends made-up events to windows and checks who hears them and what state they leave behind:
 * actions, keys, mouse, sheets, menus, tracking areas and the notifications about key, main and
 * active changes. A test typically builds an Application on the fake back-end and a hand-driven
 * loop, puts Recorder views into its windows, calls sendEvent, and compares the views' logs with
 * the expected order. Windows are declared after the application they are given, so they are
 * destroyed before it. The fixture installs the loop before a test and takes it out afterwards.
 */
#include "FakeBackend.h"

#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <runtime/NotificationCenter.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using namespace ui;

// A view that logs the events it is given as short texts, so a test can compare both their order
// and their receiver. Downs and drags carry the window's x, cut to an int; ups, enterings and
// leavings carry no position. It accepts first responder, so a press or makeFirstResponder can
// give it the keyboard.
struct Recorder : View {
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const Event& e) override { log.push_back("down " + std::to_string(int(e.locationInWindow.x))); }
    void mouseDragged(const Event& e) override { log.push_back("drag " + std::to_string(int(e.locationInWindow.x))); }
    void mouseUp(const Event&) override { log.push_back("up"); }
    void mouseEntered(const Event&) override { log.push_back("entered"); }
    void mouseExited(const Event&) override { log.push_back("exited"); }
    void keyDown(const Event& e) override
    {
        // Thrown before the log is written, so a failed key leaves no entry.
        if (e.characters == "!")
            throw std::runtime_error("bang");
        log.push_back("key " + e.characters);
    }
    std::vector<std::string> log;
};

Event mouse(EventType t, double x, double y)
{
    Event e;
    e.type = t;
    e.locationInWindow = {x, y};
    return e;
}

class ResponderTest : public ::testing::Test {
protected:
    void SetUp() override { rt::MainLoop::install(&loop); }
    void TearDown() override { rt::MainLoop::install(nullptr); }
    rt::ManualLoop loop;
    // Belongs to the fixture, so it outlives the application and windows that a test body makes on
    // it.
    uitest::FakeBackend backend;
};

TEST_F(ResponderTest, ActionsGoToTheKeyWindowThenTheMainWindowThenTheApplication)
{
    Application app(backend, loop);
    Window main(app, Rect(0, 0, 100, 100));
    Panel panel(app, Rect(0, 0, 50, 50));
    auto field = std::make_shared<Recorder>(Rect(0, 0, 10, 10));
    panel.contentView()->addSubview(field);
    main.makeKeyAndOrderFront();
    panel.makeKeyAndOrderFront(); // a panel becomes key, never main
    ASSERT_EQ(app.keyWindow(), &panel);
    ASSERT_EQ(app.mainWindow(), &main);
    // The search order is now field, panel, main, application.
    panel.makeFirstResponder(field.get());

    std::vector<std::string> calls;
    // Two commands have two takers each: save: is on the main window and the application, copy: on
    // the field and its panel. One call for each shows that the nearer taker answers and the
    // search stops there.
    main.addCommand("save:", [&](void*) { calls.push_back("main save"); });
    app.addCommand("save:", [&](void*) { calls.push_back("app save"); });
    app.addCommand("quit:", [&](void*) { calls.push_back("app quit"); });
    field->addCommand("copy:", [&](void*) { calls.push_back("field copy"); });
    panel.addCommand("copy:", [&](void*) { calls.push_back("panel copy"); });

    EXPECT_TRUE(app.sendAction("copy:", nullptr, nullptr));
    EXPECT_TRUE(app.sendAction("save:", nullptr, nullptr));
    EXPECT_TRUE(app.sendAction("quit:", nullptr, nullptr));
    EXPECT_FALSE(app.sendAction("paste:", nullptr, nullptr));
    // An explicit target that does not answer is not replaced by the chain.
    EXPECT_FALSE(app.sendAction("quit:", &main, nullptr));
    EXPECT_EQ(calls, (std::vector<std::string>{"field copy", "main save", "app quit"}));
}

TEST_F(ResponderTest, AWindowThatStopsBeingKeySaysSoOnceWhetherAnotherBecomesKeyOrItGoes)
{
    Application app(backend, loop);
    std::vector<const void*> resigned;
    // No object is named, so the observer hears the resigning of both windows; the stored
    // addresses tell which one spoke.
    const auto token = rt::NotificationCenter::defaultCenter().addObserver(
        Window::kDidResignKey, nullptr, [&](const rt::Notification& note) { resigned.push_back(note.object); });
    {
        Window first(app, Rect(0, 0, 100, 100));
        Window second(app, Rect(0, 0, 100, 100));
        first.makeKeyAndOrderFront();
        EXPECT_TRUE(resigned.empty());
        first.makeKeyAndOrderFront(); // already key: nothing
        EXPECT_TRUE(resigned.empty());
        second.makeKeyAndOrderFront();
        EXPECT_EQ(resigned, (std::vector<const void*>{&first}));
        second.orderOut();
        EXPECT_EQ(resigned, (std::vector<const void*>{&first, &second}));
    }
    rt::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ResponderTest, TheApplicationKnowsWhileTheSpaceBarIsHeldUntilItsReleaseOrAnotherWindowTakesTheKeys)
{
    Application app(backend, loop);
    Window first(app, Rect(0, 0, 100, 100));
    Window second(app, Rect(0, 0, 100, 100));
    auto field = std::make_shared<Recorder>(Rect(0, 0, 10, 10));
    first.contentView()->addSubview(field);
    first.makeKeyAndOrderFront();
    first.makeFirstResponder(field.get());
    // Both texts are set alike, as for a key pressed without modifiers.
    const auto key = [](EventType type, const char* text, bool repeat) {
        Event e;
        e.type = type;
        e.characters = e.charactersIgnoringModifiers = text;
        e.isARepeat = repeat;
        return e;
    };
    struct Step {
        const char* what;
        Event event;
        bool down;
    };
    // The steps build on one another, and down is the state expected after each. Neither a key up
    // marked as a repeat nor the release of another key ends the hold; the space's own release
    // does. The last step leaves the space held for the change of window below.
    const Step steps[] = {
        {"another key", key(EventType::keyDown, "a", false), false},
        {"space pressed", key(EventType::keyDown, " ", false), true},
        {"its repeats", key(EventType::keyDown, " ", true), true},
        {"a repeat's release", key(EventType::keyUp, " ", true), true},
        {"another key's release", key(EventType::keyUp, "a", false), true},
        {"space released", key(EventType::keyUp, " ", false), false},
        {"space pressed again", key(EventType::keyDown, " ", false), true},
    };
    for (const Step& step : steps) {
        first.sendEvent(step.event);
        EXPECT_EQ(app.isSpaceDown(), step.down) << step.what;
    }
    // Four of the seven steps are key downs: "a", the space, its repeat, and the space again.
    // Recorder does not log key ups.
    EXPECT_EQ(field->log.size(), 4u) << "the key downs still reach the first responder";
    second.makeKeyAndOrderFront();
    EXPECT_FALSE(app.isSpaceDown()) << "the release goes to the window that took the keys";
}

// The main window says when it becomes main and when it stops being main
// (another window becomes main, or it goes); a panel never becomes main. The
// application says when it becomes active and when it stops being active.
TEST_F(ResponderTest, TheMainWindowAndTheApplicationSayWhenTheyChange)
{
    Application app(backend, loop);
    std::vector<std::string> heard;
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    std::vector<std::uint64_t> tokens;
    // Filled in once the windows exist, which is after the observers are added; the lookup below
    // reads them by reference at the time of a notification.
    const void* first = nullptr;
    const void* second = nullptr;
    auto name = [&](const void* object) {
        return object == first ? "first" : object == second ? "second" : object == &app ? "app" : "?";
    };
    // The name is captured by value, because the loop variable is gone by the time the observers
    // run.
    for (const char* what : {Window::kDidBecomeMain, Window::kDidResignMain, Application::kDidBecomeActive,
                             Application::kDidResignActive})
        tokens.push_back(center.addObserver(what, nullptr, [&, what](const rt::Notification& note) {
            heard.push_back(std::string(what) + " " + name(note.object));
        }));
    {
        Window one(app, Rect(0, 0, 100, 100));
        Window two(app, Rect(0, 0, 100, 100));
        Panel panel(app, Rect(0, 0, 50, 50));
        first = &one;
        second = &two;
        one.makeKeyAndOrderFront();
        one.makeKeyAndOrderFront(); // already main: nothing
        panel.makeKeyAndOrderFront(); // key, never main
        two.makeKeyAndOrderFront();
        app.setActive(true);
        app.setActive(false);
        two.orderOut();
    }
    // Removed after the windows are gone, so anything posted while they were being destroyed would
    // be in the list too. The second window, ordered out before, resigns once and not again at its
    // end, and the first does not become main in its place.
    for (std::uint64_t token : tokens)
        center.removeObserver(token);
    EXPECT_EQ(heard, (std::vector<std::string>{
                         "NSWindowDidBecomeMainNotification first",
                         "NSWindowDidResignMainNotification first",
                         "NSWindowDidBecomeMainNotification second",
                         "NSApplicationDidBecomeActiveNotification app",
                         "NSApplicationDidResignActiveNotification app",
                         "NSWindowDidResignMainNotification second",
                     }));
}

TEST_F(ResponderTest, MenusAreEnabledByTheirTargetsValidation)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 100, 100));
    w.makeKeyAndOrderFront();
    bool canUndo = false;
    // The validator does two jobs: its result enables or disables the item, and it may rename the
    // item on the way. It reads canUndo by reference, so the next updateMenus sees the change.
    w.addCommand("undo:", [](void*) {}, [&](MenuItem* item) {
        item->setTitle(canUndo ? "Undo Move" : "Undo");
        return canUndo;
    });
    // Without a validator, being found is enough to enable the item.
    w.addCommand("selectAll:", [](void*) {});
    auto menu = std::make_shared<Menu>();
    auto edit = std::make_shared<Menu>("Edit");
    edit->addItem("Undo", "undo:", "z", kCommandKeyMask);
    edit->addItem(MenuItem::separator());
    edit->addItem("Select All", "selectAll:", "a", kCommandKeyMask);
    // Nobody in the chain answers this one, so its item ends up disabled.
    edit->addItem("Paste", "paste:", "v", kCommandKeyMask);
    menu->addItem("Edit", "").setSubmenu(edit);
    app.setMainMenu(menu);

    app.updateMenus();
    // The items sit in the Edit submenu, so the lookup from the top menu has to go down a level.
    EXPECT_FALSE(menu->itemWithCommand("undo:")->isEnabled());
    EXPECT_TRUE(menu->itemWithCommand("selectAll:")->isEnabled());
    EXPECT_FALSE(menu->itemWithCommand("paste:")->isEnabled());
    canUndo = true;
    app.updateMenus();
    EXPECT_TRUE(menu->itemWithCommand("undo:")->isEnabled());
    EXPECT_EQ(menu->itemWithCommand("undo:")->title(), "Undo Move");
}

TEST_F(ResponderTest, KeyEquivalentsOfTheMainMenuComeBeforeTheFirstResponder)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 100, 100));
    w.makeKeyAndOrderFront();
    auto v = std::make_shared<Recorder>(Rect(0, 0, 50, 50));
    w.contentView()->addSubview(v);
    w.makeFirstResponder(v.get());
    int selected = 0;
    w.addCommand("selectAll:", [&](void*) { ++selected; });
    auto menu = std::make_shared<Menu>();
    menu->addItem("Select All", "selectAll:", "a", kCommandKeyMask);
    app.setMainMenu(menu);

    Event key;
    key.type = EventType::keyDown;
    key.characters = key.charactersIgnoringModifiers = "a";
    key.modifierFlags = kCommandKeyMask;
    // With Command held the key matches the menu item, runs the window's command and stops there:
    // the view logs nothing. Without it the same key reaches the view, which leaves one selection
    // and one "key a".
    w.sendEvent(key);
    key.modifierFlags = 0;
    w.sendEvent(key);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(v->log, (std::vector<std::string>{"key a"}));
}

TEST_F(ResponderTest, TheMainWindowShowsTheMainMenusBarAndHandsItOnToTheNextMainWindow)
{
    Application app(backend, loop);
    Window first(app, Rect(0, 0, 100, 100));
    Window second(app, Rect(0, 0, 100, 100));
    Panel panel(app, Rect(0, 0, 50, 50));
    // The cast holds because the windows get their peers from FakeBackend, which makes no other
    // kind.
    auto barOf = [](const Window& w) { return static_cast<uitest::FakePeer*>(w.peer())->bar; };
    auto menu = std::make_shared<Menu>();

    first.makeKeyAndOrderFront();
    EXPECT_EQ(barOf(first), nullptr) << "no main menu yet";
    app.setMainMenu(menu);
    EXPECT_EQ(barOf(first), menu.get()) << "set while a window is main";

    // A panel becomes key but not main: the bar stays.
    panel.makeKeyAndOrderFront();
    EXPECT_EQ(barOf(first), menu.get());
    EXPECT_EQ(barOf(panel), nullptr);

    second.makeKeyAndOrderFront();
    EXPECT_EQ(barOf(first), nullptr);
    EXPECT_EQ(barOf(second), menu.get());

    // Ordered out, the main window gives it up; the next main window takes it.
    second.orderOut();
    EXPECT_EQ(barOf(second), nullptr);
    first.makeKeyAndOrderFront();
    EXPECT_EQ(barOf(first), menu.get());

    // Taking the menu away clears the bar of the window that is main at that moment.
    app.setMainMenu(nullptr);
    EXPECT_EQ(barOf(first), nullptr);
}

TEST_F(ResponderTest, DragsAndTheMouseUpGoToTheViewThatHadTheMouseDown)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 200, 100));
    auto left = std::make_shared<Recorder>(Rect(0, 0, 100, 100));
    auto right = std::make_shared<Recorder>(Rect(100, 0, 100, 100));
    w.contentView()->addSubview(left);
    w.contentView()->addSubview(right);
    w.sendEvent(mouse(EventType::leftMouseDown, 10, 10));
    // At x 150 the pointer is over the right view, yet the left one had the press at 10 and keeps
    // getting the events until the button goes up.
    w.sendEvent(mouse(EventType::leftMouseDragged, 150, 10));
    w.sendEvent(mouse(EventType::leftMouseUp, 150, 10));
    EXPECT_EQ(left->log, (std::vector<std::string>{"down 10", "drag 150", "up"}));
    EXPECT_TRUE(right->log.empty());
    // The press also gave the left view the keyboard, since it accepts first responder; the
    // release ended the capture.
    EXPECT_EQ(w.firstResponder(), left.get());
    EXPECT_EQ(w.mouseCapture(), nullptr);
}

// A view may ask what the window is delivering while it decides whether it
// takes the keyboard (the press is the current event then).
TEST_F(ResponderTest, TheEventBeingDeliveredIsTheWindowsCurrentEventUntilItsDeliveryEnds)
{
    struct Asker : View {
        using View::View;
        bool acceptsFirstResponder() const override
        {
            const Event* e = window() ? window()->currentEvent() : nullptr;
            // Notes the x of the event under delivery, or -1 when there is no window or no event.
            // The method is const, hence the mutable list.
            seen.push_back(e ? int(e->locationInWindow.x) : -1);
            return e && e->locationInWindow.x < 50; // refuses presses on its right half
        }
        // Compares addresses, not contents: the current event has to be the very object handed to
        // the view. 1000 stands for yes, -1000 for no.
        void mouseDown(const Event& e) override { seen.push_back(window()->currentEvent() == &e ? 1000 : -1000); }
        mutable std::vector<int> seen;
    };
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 200, 100));
    auto asker = std::make_shared<Asker>(Rect(0, 0, 100, 100));
    w.contentView()->addSubview(asker);
    EXPECT_EQ(w.currentEvent(), nullptr);
    w.sendEvent(mouse(EventType::leftMouseDown, 70, 10));
    w.sendEvent(mouse(EventType::leftMouseUp, 70, 10));
    EXPECT_EQ(w.firstResponder(), nullptr) << "refused: the press was on its right half";
    EXPECT_EQ(w.currentEvent(), nullptr) << "none between events";
    w.sendEvent(mouse(EventType::leftMouseDown, 20, 10));
    w.sendEvent(mouse(EventType::leftMouseUp, 20, 10));
    EXPECT_EQ(w.firstResponder(), asker.get());
    // The press at 70 asks once and is refused, but mouseDown still arrives (70, 1000). The press
    // at 20 asks twice before mouseDown (20, 20, 1000). The releases add nothing.
    EXPECT_EQ(asker->seen, (std::vector<int>{70, 1000, 20, 20, 1000}));
    EXPECT_EQ(w.currentEvent(), nullptr);
}

TEST_F(ResponderTest, AWindowUnderASheetWaitsForItAndTheSheetEndsWithItsCode)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 200, 100));
    auto under = std::make_shared<Recorder>(Rect(0, 0, 200, 100));
    w.contentView()->addSubview(under);
    // Held by pointer so that the test can destroy the sheet before its parent window further
    // down.
    auto sheet = std::make_unique<Window>(app, Rect(0, 0, 80, 40));
    auto on = std::make_shared<Recorder>(Rect(0, 0, 80, 40));
    sheet->contentView()->addSubview(on);
    std::vector<int> ended;
    // Beginning the sheet links the two windows both ways, shows the sheet and makes it key, and
    // passes the parent's peer to the sheet's peer. The checks that follow cover each of these,
    // and the ones after endSheet see them undone.
    ASSERT_TRUE(w.beginSheet(*sheet, [&](int code) { ended.push_back(code); }));
    EXPECT_EQ(w.attachedSheet(), sheet.get());
    EXPECT_EQ(sheet->sheetParent(), &w);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isKeyWindow());
    EXPECT_EQ(static_cast<uitest::FakePeer*>(sheet->peer())->sheetParent, w.peer());
    // The refused calls return false and leave the first sheet attached, as the presses below
    // show.
    EXPECT_FALSE(w.beginSheet(*sheet)) << "one sheet at a time";
    EXPECT_FALSE(sheet->beginSheet(w)) << "no sheet of a sheet's own window";
    EXPECT_FALSE(w.beginSheet(w));

    w.sendEvent(mouse(EventType::leftMouseDown, 10, 10));
    w.sendEvent(mouse(EventType::leftMouseUp, 10, 10));
    EXPECT_TRUE(under->log.empty()) << "the window waits for its sheet";
    sheet->sendEvent(mouse(EventType::leftMouseDown, 5, 5));
    EXPECT_EQ(on->log, (std::vector<std::string>{"down 5"}));

    Window other(app, Rect(0, 0, 50, 50));
    // Another window's code is ignored: the completion does not run, and the sheet stays until it
    // is named itself.
    w.endSheet(other, 3);
    EXPECT_TRUE(ended.empty()) << "not its sheet";
    w.endSheet(*sheet, 1);
    EXPECT_EQ(ended, (std::vector<int>{1}));
    EXPECT_EQ(w.attachedSheet(), nullptr);
    EXPECT_EQ(sheet->sheetParent(), nullptr);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(static_cast<uitest::FakePeer*>(sheet->peer())->sheetParent, nullptr);
    // The same press that was held back under the sheet now reaches the view.
    w.sendEvent(mouse(EventType::leftMouseDown, 10, 10));
    EXPECT_EQ(under->log, (std::vector<std::string>{"down 10"}));

    // A sheet that goes first leaves its window free, without the completion.
    ASSERT_TRUE(w.beginSheet(*sheet, [&](int code) { ended.push_back(code); }));
    // Destroying the sheet detaches it from the window. The count stays at 1, from the earlier
    // endSheet, so the second completion was dropped.
    sheet.reset();
    EXPECT_EQ(w.attachedSheet(), nullptr);
    EXPECT_EQ(ended.size(), 1u);
}

TEST_F(ResponderTest, TrackingAreasSeeTheMouseEnterAndLeaveOnce)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 200, 100));
    auto v = std::make_shared<Recorder>(Rect(50, 0, 100, 100));
    w.contentView()->addSubview(v);
    v->addTrackingArea(Rect(0, 0, 20, 20), kTrackMouseEnteredAndExited);
    // The area is in the view's coordinates, and the view starts at x 50, so it spans 50 to 70 in
    // the window. 10 is outside, 55 enters, 60 stays in, 80 leaves the area though not the view,
    // 65 enters again and 10 leaves.
    for (double x : {10.0, 55.0, 60.0, 80.0, 65.0, 10.0})
        w.sendEvent(mouse(EventType::mouseMoved, x, 5));
    EXPECT_EQ(v->log, (std::vector<std::string>{"entered", "exited", "entered", "exited"}));
}

TEST_F(ResponderTest, AnAreaWithAnOwnerTellsTheOwnerAndOneInTheVisibleRectFollowsTheBounds)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 300, 100));
    auto v = std::make_shared<Recorder>(Rect(50, 0, 100, 100));
    w.contentView()->addSubview(v);
    // In no window at all: it hears of the mouse only as the area's owner.
    Recorder owner;
    // The rect given is ignored: the area is the view's bounds, which grow.
    const int tag = v->addTrackingArea(Rect(0, 0, 1, 1), kTrackMouseEnteredAndExited | kTrackInVisibleRect, &owner);
    ASSERT_NE(v->trackingAreaWithTag(tag), nullptr);
    EXPECT_EQ(v->trackingAreaWithTag(tag)->owner, &owner);
    EXPECT_EQ(v->trackingAreaWithTag(tag + 1), nullptr);
    struct Step {
        double x;
        std::size_t ownerEvents;
    };
    // The view covers x 50 to 150, so 10 is outside, 100 enters and 170 leaves. The count adds up
    // over the steps. With the one-point rect that was passed in, 100 would have missed the area.
    const Step steps[] = {{10, 0}, {100, 1}, {170, 2}};
    for (const Step& step : steps) {
        w.sendEvent(mouse(EventType::mouseMoved, step.x, 5));
        EXPECT_EQ(owner.log.size(), step.ownerEvents) << "at x " << step.x;
    }
    // Now the view reaches to x 250, so 180 is inside, where 170 was outside before. The area
    // follows without being added again.
    v->setFrame(Rect(50, 0, 200, 100));
    w.sendEvent(mouse(EventType::mouseMoved, 180, 5));
    w.sendEvent(mouse(EventType::mouseMoved, 10, 5));
    EXPECT_EQ(owner.log, (std::vector<std::string>{"entered", "exited", "entered", "exited"}));
    EXPECT_TRUE(v->log.empty()) << "the view itself is told nothing";

    // An area taken away while the pointer is inside: its leaving goes to
    // the view, never to the owner that may be gone.
    w.sendEvent(mouse(EventType::mouseMoved, 100, 5));
    v->removeTrackingArea(tag);
    w.sendEvent(mouse(EventType::mouseMoved, 10, 5));
    // Five are the four from above and the entering at x 100; the leaving at x 10 is in the view's
    // log instead.
    EXPECT_EQ(owner.log.size(), 5u);
    EXPECT_EQ(v->log, (std::vector<std::string>{"exited"}));
}

TEST_F(ResponderTest, AnExceptionInAHandlerIsLoggedAndStopsThere)
{
    Application app(backend, loop);
    Window w(app, Rect(0, 0, 100, 100));
    auto v = std::make_shared<Recorder>(Rect(0, 0, 50, 50));
    w.contentView()->addSubview(v);
    w.makeFirstResponder(v.get());
    // In place before the event is sent, so that it catches the message logged during delivery.
    rt::LogCapture capture;
    Event key;
    key.type = EventType::keyDown;
    key.characters = key.charactersIgnoringModifiers = "!";
    // The exception ends inside sendEvent, which logs its text and returns normally. The window
    // stays usable: the next key arrives at the same view, and the failed one is missing from its
    // log.
    EXPECT_NO_THROW(w.sendEvent(key));
    EXPECT_TRUE(capture.contains("interface event failed: bang"));
    key.characters = key.charactersIgnoringModifiers = "b";
    w.sendEvent(key);
    EXPECT_EQ(v->log, (std::vector<std::string>{"key b"}));
}

TEST_F(ResponderTest, EventTypesAndModifierBitsKeepTheirNumbers)
{
    EXPECT_EQ(int(EventType::leftMouseDown), 1);
    EXPECT_EQ(int(EventType::rightMouseUp), 4);
    EXPECT_EQ(int(EventType::leftMouseDragged), 6);
    EXPECT_EQ(int(EventType::keyDown), 10);
    EXPECT_EQ(int(EventType::flagsChanged), 12);
    EXPECT_EQ(int(EventType::otherMouseDown), 25);
    // The four masks together fill bits 17 to 20: 0x20000 + 0x40000 + 0x80000 + 0x100000 =
    // 0x1e0000.
    EXPECT_EQ(kShiftKeyMask | kControlKeyMask | kOptionKeyMask | kCommandKeyMask, 0x1e0000u);
    EXPECT_EQ(utf8(kUpArrowKey), "\xEF\x9C\x80");
    EXPECT_EQ(utf8(kPageDownKey), "\xEF\x9C\xAD");
}

} // namespace

namespace {

// The application posts that it became active once per change to active,
// with itself as the object; losing the focus posts nothing.
TEST_F(ResponderTest, BecomingActiveIsPostedOncePerChange)
{
    Application app(backend, loop);
    std::vector<const void*> posted;
    const auto token = rt::NotificationCenter::defaultCenter().addObserver(
        Application::kDidBecomeActive, nullptr, [&](const rt::Notification& n) { posted.push_back(n.object); });
    EXPECT_FALSE(app.isActive());
    app.setActive(true);
    // Already active, so nothing is posted and the count stays at 1.
    app.setActive(true);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], &app);
    app.setActive(false);
    EXPECT_FALSE(app.isActive());
    EXPECT_EQ(posted.size(), 1u);
    // A new change, since the application was inactive in between, so a second post follows.
    app.setActive(true);
    EXPECT_EQ(posted.size(), 2u);
    rt::NotificationCenter::defaultCenter().removeObserver(token);
}

} // namespace
