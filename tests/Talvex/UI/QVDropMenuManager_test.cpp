/*
 * Drives the drop menu with hand-made drag events on a loop whose clock the tests advance
 * themselves, so rests and delayed closes are checked at chosen moments. The fixture connects a
 * manager to an offscreen backend and to two fields that answer for the delay preference and the
 * mouse button; a test changes those fields between steps of the loop. Most tests open the menu
 * directly on the fixture's manager, while the last one goes through the drag manager and the
 * shared menu manager, whose settings outlive the test. Outcomes are read from the window's frame,
 * the items' highlights, the target's log and the list of actions that ran.
 */
#include <Talvex/UI/QVDropMenuManager.h>

#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/UI/KWImageForResource.h>

#include <runtime/ManualLoop.h>
#include <runtime/Pasteboard.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/DragSession.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps the notifications in the order they arrive, so a test can check sequence as well as
// presence. An update is logged with the item's main text, which tells the items apart.
struct RecordingTarget : QVDropMenuDropTarget {
    std::vector<std::string> log;
    void dropMenuEntered() override { log.push_back("entered"); }
    void dropMenuExited() override { log.push_back("exited"); }
    void dropMenuUpdated(QVDropMenuView* item) override { log.push_back("updated " + item->mainText()); }
};

class QVDropMenuManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loop goes in first because the application is built on it and on the backend; the
        // manager comes last, once all three exist.
        rt::MainLoop::install(&_loop);
        _backend = std::make_unique<ui::offscreen::Backend>();
        _app = std::make_unique<ui::Application>(*_backend, _loop);
        _manager = std::make_unique<QVDropMenuManager>();
        // Both callbacks read the fixture's fields at the time of the call, so a test can change
        // the preference or release the button while a menu is open.
        _manager->setDelayPreference([this] { return _delay; });
        _manager->setMouseButtonProbe([this] { return _buttonDown; });
    }
    void TearDown() override
    {
        // Teardown runs against the order of setup: the window and manager go first, then the loop
        // is drained so that work still queued runs while the application and backend exist. The
        // loop is uninstalled last, before the member itself is destroyed.
        _manager->destroyTargetWindow();
        _manager.reset();
        _loop.runUntilIdle();
        _app.reset();
        _backend.reset();
        rt::MainLoop::install(nullptr);
    }
    // Builds one item at indent 0 and two at indent 1. With a null list the items get no action.
    // Otherwise each action holds the raw pointer, so the list must outlive the items and any
    // action still waiting on the loop.
    static std::vector<QVDropMenuItem> threeItems(std::vector<std::string>* ran = nullptr)
    {
        std::vector<QVDropMenuItem> items(3);
        const char* names[] = {"Replace", "Add", "Add All"};
        const int indents[] = {0, 1, 1};
        for (int i = 0; i < 3; ++i) {
            items[i].mainText = names[i];
            items[i].indent = indents[i];
            if (ran)
                items[i].action = [ran, name = std::string(names[i])](rt::Pasteboard* board) {
                    ran->push_back(name + (board ? " with board" : " without board"));
                };
        }
        return items;
    }

    rt::ManualLoop _loop;
    std::unique_ptr<ui::offscreen::Backend> _backend;
    std::unique_ptr<ui::Application> _app;
    std::unique_ptr<QVDropMenuManager> _manager;
    // In seconds, and below the half-second minimum, so the minimum applies unless a test raises
    // this.
    double _delay = 0.2;
    bool _buttonDown = true;
};

} // namespace

TEST_F(QVDropMenuManagerTest, ThePointerMustRestAtLeastHalfASecondOrThePreferenceWhenLonger)
{
    struct Case {
        double preference;
        std::uint32_t delay;
    };
    // Expected delays are in microseconds: a preference of 0.2 s is raised to 500000, while 1.5 s
    // stays as 1500000.
    for (const Case& c : {Case{0.2, 500000}, Case{0.5, 500000}, Case{0, 500000}, Case{1.5, 1500000}}) {
        _delay = c.preference;
        // Entering must restart the wait even at the same point. Otherwise the time left over from
        // the preceding case would make the first check below come out true.
        _manager->draggingEntered(ui::Point{10, 10}, ui::kDragOperationCopy);
        EXPECT_EQ(_manager->dropMenuPaletteDelay(), c.delay) << c.preference;
        // Stops 0.05 s short of the delay, then goes 0.05 s past it: for 500000 that is 0.45 s and
        // 0.55 s.
        _loop.advance(c.delay / 1e6 - 0.05);
        EXPECT_FALSE(_manager->draggingUpdated(ui::Point{10, 10}, ui::kDragOperationCopy, nullptr));
        _loop.advance(0.1);
        EXPECT_TRUE(_manager->draggingUpdated(ui::Point{10, 10}, ui::kDragOperationCopy, nullptr)) << c.preference;
        // The pointer has rested long enough here, so it is the missing operation alone that gives
        // false.
        EXPECT_FALSE(_manager->draggingUpdated(ui::Point{10, 10}, ui::kDragOperationNone, nullptr));
    }
    // A move restarts the wait.
    _delay = 0.2;
    _manager->draggingEntered(ui::Point{10, 10}, ui::kDragOperationCopy);
    _loop.advance(0.4);
    EXPECT_FALSE(_manager->draggingUpdated(ui::Point{11, 10}, ui::kDragOperationCopy, nullptr));
    _loop.advance(0.4);
    // It is 0.8 s since entering but 0.4 s since the move to x 11, so the wait is not over; the
    // next step makes it 0.6 s.
    EXPECT_FALSE(_manager->draggingUpdated(ui::Point{11, 10}, ui::kDragOperationCopy, nullptr));
    _loop.advance(0.2);
    EXPECT_TRUE(_manager->draggingUpdated(ui::Point{11, 10}, ui::kDragOperationCopy, nullptr));
    // Entering with no operation leaves the clock alone.
    _manager->draggingEntered(ui::Point{50, 50}, ui::kDragOperationNone);
    // The point is still the one from the last move, not the 50 just passed in.
    EXPECT_EQ(_manager->dropPoint().x, 11);
}

TEST_F(QVDropMenuManagerTest, ThreeIndentedItemsStandFortyThreePointsApartInAWindowOfTheirSize)
{
    auto target = std::make_shared<RecordingTarget>();
    const double well = QVDropMenuManager::determineWellWidth(threeItems());
    EXPECT_DOUBLE_EQ(well, 176); // short texts: the narrowest well
    EXPECT_DOUBLE_EQ(QVDropMenuManager::determineWellWidth({}), 176);
    _manager->showDropMenuWindowWithLocation(ui::Point{400, 300}, target, threeItems(), nullptr);
    ASSERT_TRUE(_manager->windowIsShowing());
    const ui::Rect frame = _manager->dropMenuWindowFrame();
    // The 42 is a 21-point margin on both sides and the 15 is the deepest indent: 42 + 176 + 15 =
    // 233. An indented item ends at 36 + 176 = 212, which leaves 21 on the right.
    EXPECT_DOUBLE_EQ(frame.width(), 42 + well + 15);
    EXPECT_DOUBLE_EQ(frame.height(), 167);
    // The window's corner lies 30 points left of and above the given point: 400 - 30 and 300 - 30.
    EXPECT_DOUBLE_EQ(frame.minX(), 370);
    EXPECT_DOUBLE_EQ(frame.minY(), 270);
    QVDropMenuWindow* window = _manager->dropMenuWindow();
    EXPECT_EQ(window->style(), ui::kBorderlessWindowMask);
    EXPECT_TRUE(window->isVisible());
    const auto& items = window->contentView()->subviews();
    ASSERT_EQ(items.size(), 3u);
    // An indent level adds 15 to x, and rows are 43 apart, an item's 40 plus a gap of 3. The last
    // row ends at 142 of the window's 167.
    const double xs[] = {21, 36, 36}, ys[] = {16, 59, 102};
    for (std::size_t i = 0; i < 3; ++i) {
        auto* item = dynamic_cast<QVDropMenuView*>(items[i].get());
        ASSERT_NE(item, nullptr);
        EXPECT_DOUBLE_EQ(item->frame().minX(), xs[i]);
        EXPECT_DOUBLE_EQ(item->frame().minY(), ys[i]);
        EXPECT_DOUBLE_EQ(item->frame().width(), well);
        EXPECT_DOUBLE_EQ(item->frame().height(), 40);
        // With this list the default is the first item, and opening without drag info leaves all
        // three unlit.
        EXPECT_EQ(item->isDefault(), i == 0);
        EXPECT_FALSE(item->highlightState());
    }
    // Opening again while it is shown does nothing.
    _manager->showDropMenuWindowWithLocation(ui::Point{10, 10}, target, threeItems(), nullptr);
    EXPECT_DOUBLE_EQ(_manager->dropMenuWindowFrame().minX(), 370);
    EXPECT_EQ(target->log, std::vector<std::string>{"entered"});
    EXPECT_STREQ(QVDropMenuView::wellImageName(true, true), "M_DropMenu_Well_Pressed");
    EXPECT_STREQ(QVDropMenuView::wellImageName(false, false), "M_DropMenu_Well_Selected_Normal");
}

TEST_F(QVDropMenuManagerTest, AMenuNearTheScreenEdgeMovesOntoItAndHighlightsTheItemUnderThePointer)
{
    auto target = std::make_shared<RecordingTarget>();
    ui::Window source(*_app, ui::Rect(0, 25, 1280, 775));
    ui::DraggingInfo info;
    info.window = &source;
    // The pointer at (1200, 753) on the screen: the menu sticks out at the
    // right and the bottom of the visible frame (0, 25, 1280, 775).
    info.locationInWindow = ui::Point{1200, 728};
    _manager->showDropMenuWindowWithLocation(ui::Point{1200, 753}, target, threeItems(), &info);
    const ui::Rect frame = _manager->dropMenuWindowFrame();
    // Unmoved, the 233 by 167 menu would span x 1170 to 1403 and y 723 to 890. Moved, it starts at
    // (1047, 633), which puts the pointer at (153, 120) inside it.
    EXPECT_DOUBLE_EQ(frame.maxX(), 1280);
    EXPECT_DOUBLE_EQ(frame.maxY(), 800);
    // The pointer lies 47 points above the bottom, at y 120 of 167, and 80
    // points left of the right edge: over the last item (y 102–142).
    const auto& items = _manager->dropMenuWindow()->contentView()->subviews();
    auto* last = dynamic_cast<QVDropMenuView*>(items[2].get());
    auto* first = dynamic_cast<QVDropMenuView*>(items[0].get());
    ASSERT_TRUE(last && first);
    EXPECT_TRUE(last->highlightState());
    EXPECT_FALSE(first->highlightState());
    // The item under the pointer is reported before the target hears that the menu was entered; a
    // target must cope with an update coming first.
    EXPECT_EQ(target->log, (std::vector<std::string>{"updated Add All", "entered"}));

    // Leaving the menu from the inside moves the highlight only; leaving it
    // past its bottom edge closes it.
    ui::DraggingInfo over;
    over.window = _manager->dropMenuWindow();
    over.locationInWindow = ui::Point{50, 60};
    last->draggingExited(over);
    EXPECT_TRUE(_manager->windowIsShowing());
    EXPECT_FALSE(last->highlightState());
    // This is y 165 of 167, so the last points inside the bottom edge already count as leaving.
    over.locationInWindow = ui::Point{50, frame.height() - 2};
    first->draggingExited(over);
    EXPECT_FALSE(_manager->windowIsShowing());
    EXPECT_EQ(target->log.back(), "exited");
}

TEST_F(QVDropMenuManagerTest, ReleasingOutsideClosesLaterAndADropOnAnItemRunsItsActionAfterTheDrag)
{
    auto target = std::make_shared<RecordingTarget>();
    std::vector<std::string> ran;
    _manager->showDropMenuWindowWithLocation(ui::Point{400, 300}, target, threeItems(&ran), nullptr);
    EXPECT_TRUE(_manager->destructionTimerRunning());
    _loop.advance(1.0); // the button is held: the menu stays
    EXPECT_TRUE(_manager->windowIsShowing());
    _buttonDown = false;
    // The clock reaches 1.25 s. The tick at 1.2 s ends the watch and plans the close for 1.6 s,
    // which the checks at 1.55 s and 1.65 s bracket.
    _loop.advance(0.25); // the watch timer (every 0.2 s) sees the button up at 1.2 s
    EXPECT_FALSE(_manager->destructionTimerRunning());
    EXPECT_TRUE(_manager->windowIsShowing());
    _loop.advance(0.3); // 1.55 s
    EXPECT_TRUE(_manager->windowIsShowing());
    _loop.advance(0.1); // 1.65 s: closed 0.4 s after the button was seen up
    EXPECT_FALSE(_manager->windowIsShowing());
    EXPECT_TRUE(ran.empty());

    // A drop on the second item.
    _buttonDown = true;
    _manager->showDropMenuWindowWithLocation(ui::Point{400, 300}, target, threeItems(&ran), nullptr);
    const auto& items = _manager->dropMenuWindow()->contentView()->subviews();
    auto* second = dynamic_cast<QVDropMenuView*>(items[1].get());
    auto* content = dynamic_cast<QVDropMenuView*>(_manager->dropMenuWindow()->contentView());
    ASSERT_TRUE(second && content);
    ui::DraggingInfo info;
    info.pasteboard = &rt::Pasteboard::drag();
    EXPECT_FALSE(content->performDragOperation(info)); // the background performs nothing
    EXPECT_TRUE(second->prepareForDragOperation(info));
    EXPECT_TRUE(second->performDragOperation(info));
    EXPECT_FALSE(_manager->windowIsShowing());
    // The window closes within the drop call, but the action waits for the loop to turn. Code
    // after the drop must not count on its effects yet.
    EXPECT_TRUE(ran.empty());
    _loop.advance(0.02);
    // The pasteboard from the drag info still reaches the action, although the action runs after
    // the drop call has returned.
    EXPECT_EQ(ran, std::vector<std::string>{"Add with board"});
    EXPECT_EQ(target->log.back(), "exited");
}

TEST(QVDropMenuImages, TheMenusBackgroundWellsAndTheTimelinesIconsAreInTheBundle)
{
    // The wells: dark under the light text while the drag is elsewhere,
    // light under the dark text while it is over the item.
    const auto lightness = [](const ui::Image& image) {
        const std::uint8_t* p = image.row(image.pixelHeight() / 2) + 4 * (image.pixelWidth() / 2);
        return (p[0] + p[1] + p[2]) / 3;
    };
    for (const bool isDefault : {true, false})
        for (const bool highlighted : {false, true}) {
            const std::string name = QVDropMenuView::wellImageName(isDefault, highlighted);
            SCOPED_TRACE(name);
            const ui::Image well = KWImageForResource(name);
            // Stops the test here, since measuring a placeholder would say nothing about the real
            // well.
            ASSERT_FALSE(KWImageIsPlaceholder(well));
            EXPECT_EQ(well.pixelHeight(), 40) << "an item's height";
            EXPECT_GE(well.pixelWidth(), 176) << "the narrowest well";
            if (highlighted)
                EXPECT_GT(lightness(well), 150);
            else
                EXPECT_LT(lightness(well), 110);
        }
    for (const char* name : {"M_DropMenu_Background", "M_DropMenu_Composite", "M_DropMenu_Insert",
                             "M_DropMenu_Overwrite", "M_DropMenu_Exchange"})
        EXPECT_FALSE(KWImageIsPlaceholder(KWImageForResource(name))) << name;
}

TEST_F(QVDropMenuManagerTest, ADragComingOntoAnItemAfterTheButtonSeemedUpKeepsTheMenuOpen)
{
    auto target = std::make_shared<RecordingTarget>();
    _manager->showDropMenuWindowWithLocation(ui::Point{400, 300}, target, threeItems(), nullptr);
    // Between two windows a drag from another program has no session: the
    // watch timer takes the button for up and plans the close.
    _buttonDown = false;
    // The tick at 0.2 s sees the button up and plans the close for 0.6 s; the drag gets onto an
    // item at 0.25 s, before that.
    _loop.advance(0.25);
    ASSERT_FALSE(_manager->destructionTimerRunning());
    // The drag comes on into the menu's window, onto the second item.
    _buttonDown = true;
    QVDropMenuWindow* w = _manager->dropMenuWindow();
    auto* second = dynamic_cast<QVDropMenuView*>(w->contentView()->subviews()[1].get());
    ASSERT_NE(second, nullptr);
    ui::DraggingInfo info;
    info.pasteboard = &rt::Pasteboard::drag();
    info.window = w;
    info.locationInWindow = second->convertToWindow(ui::Point{20, 20});
    auto* first = dynamic_cast<QVDropMenuView*>(w->contentView()->subviews()[0].get());
    ASSERT_NE(first, nullptr);
    ui::DraggingInfo overFirst;
    overFirst.pasteboard = info.pasteboard;
    overFirst.window = w;
    overFirst.locationInWindow = first->convertToWindow(ui::Point{20, 20});
    // The first item is lit and gets no exit event, so entering the second must itself put the
    // first one out.
    first->draggingEntered(overFirst);
    ASSERT_TRUE(first->highlightState());
    EXPECT_EQ(second->draggingEntered(info), ui::kDragOperationLink);
    EXPECT_TRUE(second->highlightState());
    EXPECT_FALSE(first->highlightState()) << "one item lit at a time";
    EXPECT_TRUE(_manager->destructionTimerRunning()) << "the watch goes on";
    _loop.advance(1.0);
    EXPECT_TRUE(_manager->windowIsShowing()) << "the planned close was called off";
    // Once the button is really up the menu closes as before.
    _buttonDown = false;
    _loop.advance(0.25);
    // A tick comes within 0.2 s and the close 0.4 s after it, so the 0.7 s of these two steps
    // covers both.
    _loop.advance(0.45);
    EXPECT_FALSE(_manager->windowIsShowing());
}

TEST_F(QVDropMenuManagerTest, TheDragManagersMenuOpensAtTheDragsPlaceOnTheScreenWhateverPointTheViewGives)
{
    ui::Window window(*_app, ui::Rect(100, 80, 400, 300));
    window.setContentView(std::make_shared<ui::View>(ui::Rect(0, 0, 400, 300)));
    QVDropMenuManager& shared = QVDropMenuManager::manager();
    // A preference of zero still means half a second of rest, hence the 0.6 s advance below.
    shared.setDelayPreference([] { return 0.0; });
    shared.installAsDragManagerPresenter();
    QVDragManager& drag = QVDragManager::dragManager();
    drag.clearDropMenu();
    drag.addDropMenuItem(KWString("One"), KWString(), KWString(), 0, [](const std::any&) {}, std::any());
    ui::DragSession session(rt::Pasteboard::drag(), nullptr, ui::kDragOperationEvery, ui::kDragOperationEvery);
    session.begin(0);
    // The point is in window coordinates; with the window at (100, 80) the pointer is at (250,
    // 200) on the screen.
    session.moveTo(window, ui::Point{150, 120}, 0);
    QVDropTargetInfo info;
    drag.draggingEntered(rt::Pasteboard::drag(), &info, 1);
    _loop.advance(0.6);
    // A view that gives no screen point (the layers list gives none).
    drag.draggingUpdated(rt::Pasteboard::drag(), &info, 0, 0, 1);
    // Results are saved and the shared managers put back before anything is asserted: a failing
    // ASSERT returns at once and would leave the window, presenter and preference to later tests.
    // The fixture's teardown handles its own manager, not this one.
    const bool shown = shared.windowIsShowing();
    const ui::Rect frame = shared.dropMenuWindowFrame();
    shared.destroyTargetWindow();
    drag.setDropMenuPresenter({});
    drag.clearDropMenu();
    shared.setDelayPreference({});
    session.cancel();
    ASSERT_TRUE(shown);
    EXPECT_EQ(frame.minX(), 100 + 150 - 30) << "30 points left of the pointer";
    EXPECT_EQ(frame.minY(), 80 + 120 - 30) << "and above it";
}
