// Drag sessions on the offscreen side: the destination under the pointer
// that takes one of the dragged types, the operation it answers within
// what the source offers and the keys allow, drop, cancel and the source's
// one report of the end.

#include "FakeBackend.h"

#include <ui/Application.h>
#include <ui/DragSession.h>
#include <ui/Event.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/ManualLoop.h>
#include <runtime/Pasteboard.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ui;

/// Takes one type and answers a fixed operation; records what it heard.
struct Well : View, DragDestination {
    Well(const Rect& frame, std::string type, DragOperation answer, bool performs = true)
        : View(frame), type(std::move(type)), answer(answer), performs(performs)
    {
    }
    std::vector<std::string> registeredDraggedTypes() const override { return {type}; }
    DragOperation draggingEntered(const DraggingInfo& info) override
    {
        heard.push_back("entered");
        offered = info.sourceOperationMask;
        return answer;
    }
    DragOperation draggingUpdated(const DraggingInfo&) override
    {
        heard.push_back("updated");
        return answer;
    }
    void draggingExited(const DraggingInfo&) override { heard.push_back("exited"); }
    bool prepareForDragOperation(const DraggingInfo&) override
    {
        heard.push_back("prepare");
        return true;
    }
    bool performDragOperation(const DraggingInfo& info) override
    {
        heard.push_back("perform");
        dropped = info.pasteboard->stringForType(type).value_or("");
        return performs;
    }
    void concludeDragOperation(const DraggingInfo&) override { heard.push_back("conclude"); }

    std::string type;
    DragOperation answer;
    bool performs;
    DragOperation offered = 0;
    std::string dropped;
    std::vector<std::string> heard;
};

class DragSessionTest : public ::testing::Test {
protected:
    DragSessionTest() : app(backend, loop), window(app, Rect(0, 0, 300, 200))
    {
        rt::MainLoop::install(&loop);
        window.contentView()->addSubview(source);
        window.contentView()->addSubview(list);
        window.contentView()->addSubview(files);
        // A plain view inside the list: drops go to the list around it.
        list->addSubview(inner);
        board.declareTypes({"QVPasteListType"});
        board.setString("<paste/>", "QVPasteListType");
    }
    ~DragSessionTest() override { rt::MainLoop::install(nullptr); }

    rt::ManualLoop loop;
    uitest::FakeBackend backend;
    Application app;
    Window window;
    rt::Pasteboard board{"drag test"};
    std::shared_ptr<View> source = std::make_shared<View>(Rect(0, 0, 100, 200));
    std::shared_ptr<Well> list =
        std::make_shared<Well>(Rect(100, 0, 100, 200), "QVPasteListType", kDragOperationMove | kDragOperationCopy);
    std::shared_ptr<View> inner = std::make_shared<View>(Rect(10, 10, 20, 20));
    std::shared_ptr<Well> files = std::make_shared<Well>(Rect(200, 0, 100, 200), "filenames", kDragOperationCopy);
};

TEST_F(DragSessionTest, TheHeldKeysNarrowTheOperations)
{
    struct Case {
        unsigned modifiers;
        DragOperation mask;
    };
    const Case cases[] = {
        {0, kDragOperationEvery},
        {kOptionKeyMask, kDragOperationCopy},
        {kCommandKeyMask, kDragOperationGeneric | kDragOperationMove},
        {kOptionKeyMask | kCommandKeyMask, kDragOperationLink},
        {kShiftKeyMask, kDragOperationEvery},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dragOperationMaskForModifiers(c.modifiers), c.mask) << std::hex << c.modifiers;
}

TEST_F(DragSessionTest, ADropGoesToTheDestinationThatTakesTheTypeAndEndsOnce)
{
    DragSession session(board, source.get(), kDragOperationMove | kDragOperationCopy);
    std::vector<DragOperation> ends;
    session.ended = [&](DragOperation op) { ends.push_back(op); };
    session.begin(0);
    ASSERT_TRUE(session.isActive());
    EXPECT_EQ(DragSession::current(), &session);

    // Over a view that takes only file names: nothing.
    EXPECT_EQ(session.moveTo(window, {250, 50}, 0), kDragOperationNone);
    EXPECT_EQ(session.destination(), nullptr);
    EXPECT_TRUE(files->heard.empty());
    // Over the plain view inside the list: the list.
    EXPECT_EQ(session.moveTo(window, {115, 15}, 0), kDragOperationMove | kDragOperationCopy);
    EXPECT_EQ(session.destinationView(), list.get());
    // Option allows only the copy.
    EXPECT_EQ(session.moveTo(window, {150, 100}, kOptionKeyMask), kDragOperationCopy);
    EXPECT_EQ(session.drop(), kDragOperationCopy);
    EXPECT_EQ(list->heard, (std::vector<std::string>{"entered", "updated", "prepare", "perform", "conclude"}));
    EXPECT_EQ(list->dropped, "<paste/>");
    EXPECT_EQ(ends, std::vector<DragOperation>{kDragOperationCopy});
    EXPECT_FALSE(session.isActive());
    EXPECT_EQ(DragSession::current(), nullptr);
    // A finished session does nothing more.
    EXPECT_EQ(session.drop(), kDragOperationNone);
    session.cancel();
    EXPECT_EQ(ends.size(), 1u);
}

// The source hears every place the pointer moves to, over a destination
// or not, after the destination has answered; nothing once the session
// has ended.
TEST_F(DragSessionTest, TheSourceHearsWhereThePointerMovesUntilTheSessionEnds)
{
    DragSession session(board, source.get(), kDragOperationMove);
    std::vector<Point> places;
    std::vector<std::size_t> heardByThen;
    session.moved = [&](Point p) {
        places.push_back(p);
        heardByThen.push_back(list->heard.size());
    };
    session.begin(0);
    session.moveTo(window, {50, 50}, 0);
    session.moveTo(window, {150, 60}, 0);
    session.cancel();
    session.moveTo(window, {160, 70}, 0);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].x, 50);
    EXPECT_EQ(places[0].y, 50);
    EXPECT_EQ(places[1].x, 150);
    EXPECT_EQ(places[1].y, 60);
    EXPECT_EQ(heardByThen, (std::vector<std::size_t>{0, 1})) << "the list has answered the entering first";
}

// Once the pointer leaves every window of the application the source hears
// it: the window is cleared and the place given is on the screen, where the
// session then ends; without a place the last one over a window (taken to
// the screen) stands for it.
TEST_F(DragSessionTest, TheSourceHearsThatThePointerLeftEveryWindowAndWhereItEnded)
{
    Window placed(app, Rect(40, 30, 300, 200));
    struct Heard {
        Point place;
        Window* window;
    };
    {
        DragSession session(board, source.get(), kDragOperationMove);
        std::vector<Heard> heard;
        session.moved = [&](Point p) { heard.push_back({p, session.info().window}); };
        Point endedOnScreen;
        Window* endedOver = &placed;
        session.ended = [&](DragOperation) {
            endedOnScreen = session.info().locationOnScreen;
            endedOver = session.info().window;
        };
        session.begin(0);
        EXPECT_EQ(session.moveTo(window, {150, 100}, 0), kDragOperationMove);
        EXPECT_EQ(session.info().locationOnScreen.x, 150);
        session.exitWindows(Point{700, 500});
        EXPECT_EQ(list->heard.back(), "exited") << "the list under the pointer is left";
        EXPECT_EQ(session.destination(), nullptr);
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[0].window, &window);
        EXPECT_EQ(heard[1].window, nullptr) << "over no window";
        EXPECT_EQ(heard[1].place.x, 700);
        EXPECT_EQ(heard[1].place.y, 500);
        EXPECT_EQ(session.info().locationInWindow.x, 150) << "the last place over a window stays";
        EXPECT_EQ(session.drop(), kDragOperationNone) << "nothing takes it there";
        EXPECT_EQ(endedOver, nullptr);
        EXPECT_EQ(endedOnScreen.x, 700);
        EXPECT_EQ(endedOnScreen.y, 500);
        session.exitWindows(Point{1, 1});
        EXPECT_EQ(heard.size(), 2u) << "nothing once ended";
    }
    {
        DragSession session(board, source.get(), kDragOperationMove);
        std::vector<Heard> heard;
        session.moved = [&](Point p) { heard.push_back({p, session.info().window}); };
        session.begin(0);
        session.moveTo(placed, {10, 20}, 0);
        EXPECT_EQ(session.info().locationOnScreen.x, 50);
        EXPECT_EQ(session.info().locationOnScreen.y, 50);
        session.exitWindows();
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[1].window, nullptr);
        EXPECT_EQ(heard[1].place.x, 50);
        EXPECT_EQ(heard[1].place.y, 50);
        // Back over a window, the source hears that window again.
        session.moveTo(window, {5, 6}, 0);
        ASSERT_EQ(heard.size(), 3u);
        EXPECT_EQ(heard[2].window, &window);
        session.cancel();
    }
}

TEST_F(DragSessionTest, LeavingCancellingOrARefusedPerformEndWithNoOperation)
{
    {
        DragSession session(board, source.get(), kDragOperationMove);
        DragOperation end = 99;
        session.ended = [&](DragOperation op) { end = op; };
        session.begin(0);
        EXPECT_EQ(session.moveTo(window, {150, 100}, 0), kDragOperationMove);
        session.exitWindows();
        EXPECT_EQ(list->heard.back(), "exited");
        // Dropped outside every destination.
        EXPECT_EQ(session.drop(), kDragOperationNone);
        EXPECT_EQ(end, kDragOperationNone);
    }
    list->heard.clear();
    {
        DragSession session(board, source.get(), kDragOperationMove);
        DragOperation end = 99;
        session.ended = [&](DragOperation op) { end = op; };
        session.begin(0);
        session.moveTo(window, {150, 100}, 0);
        session.cancel(); // Escape
        EXPECT_EQ(end, kDragOperationNone);
        EXPECT_EQ(list->heard, (std::vector<std::string>{"entered", "exited"}));
    }
    list->performs = false;
    {
        DragSession session(board, source.get(), kDragOperationMove);
        DragOperation end = 99;
        session.ended = [&](DragOperation op) { end = op; };
        session.begin(0);
        session.moveTo(window, {150, 100}, 0);
        EXPECT_EQ(session.drop(), kDragOperationNone);
        EXPECT_EQ(end, kDragOperationNone);
    }
    // A session destroyed while under way is cancelled and reports it.
    DragOperation end = 99;
    {
        DragSession session(board, source.get(), kDragOperationMove);
        session.ended = [&](DragOperation op) { end = op; };
        session.begin(0);
    }
    EXPECT_EQ(end, kDragOperationNone);
    EXPECT_EQ(DragSession::current(), nullptr);
}

// A window closed under a drag from another program, its destination freed
// with it: the session forgets both and sends them nothing more; the pointer
// coming over a window still there enters its destination, and the end
// exits that one alone.
TEST_F(DragSessionTest, ADestinationAndWindowDestroyedUnderADragAreForgotten)
{
    auto closing = std::make_unique<Window>(app, Rect(0, 0, 300, 200));
    auto gone = std::make_shared<Well>(Rect(0, 0, 100, 200), "QVPasteListType", kDragOperationCopy);
    closing->contentView()->addSubview(gone);
    DragSession session(board, nullptr, kDragOperationNone, kDragOperationEvery);
    session.begin(0);
    EXPECT_EQ(session.moveTo(*closing, {50, 100}, 0), kDragOperationCopy);
    ASSERT_EQ(session.destinationView(), gone.get());
    ASSERT_EQ(session.info().window, closing.get());

    const std::weak_ptr<Well> watch = gone;
    closing.reset();
    gone.reset();
    ASSERT_TRUE(watch.expired()) << "the window and its destination are freed";
    EXPECT_EQ(session.destination(), nullptr);
    EXPECT_EQ(session.destinationView(), nullptr);
    EXPECT_EQ(session.operation(), kDragOperationNone);
    EXPECT_EQ(session.info().window, nullptr);
    EXPECT_TRUE(session.isActive()) << "the drag goes on";

    EXPECT_EQ(session.moveTo(window, {150, 100}, 0), kDragOperationMove | kDragOperationCopy);
    session.cancel();
    EXPECT_EQ(list->heard, (std::vector<std::string>{"entered", "exited"}));
}

TEST_F(DragSessionTest, ADragFromAnotherProgramOffersWhatItSaysAndHasNoSource)
{
    rt::Pasteboard incoming("incoming");
    incoming.declareTypes({rt::Pasteboard::kTypeFileNames});
    incoming.setString("/tmp/a.png", rt::Pasteboard::kTypeFileNames);
    DragSession session(incoming, nullptr, kDragOperationNone, kDragOperationCopy | kDragOperationLink);
    session.begin(0);
    EXPECT_EQ(session.moveTo(window, {250, 20}, 0), kDragOperationCopy);
    EXPECT_EQ(files->offered, kDragOperationCopy | kDragOperationLink);
    EXPECT_EQ(session.info().source, nullptr);
    EXPECT_EQ(session.drop(), kDragOperationCopy);
    EXPECT_EQ(files->dropped, "/tmp/a.png");
}

TEST_F(DragSessionTest, AnEndedSessionIsLetGoOnlyOnceItsCallbacksHaveReturned)
{
    // The owner lets the session go from inside its own ended callback, as
    // every drag source does: the session outlives that callback and goes
    // on the loop's next pass.
    std::unique_ptr<DragSession> owner = std::make_unique<DragSession>(board, source.get(), kDragOperationMove);
    DragSession* raw = owner.get();
    DragOperation seen = 99;
    bool emptied = false;
    owner->ended = [&](DragOperation) {
        DragSession::releaseAfterCallbacks(owner);
        emptied = owner == nullptr;
        seen = raw->operation(); // still readable here
    };
    owner->begin(0);
    owner->moveTo(window, {150, 100}, 0);
    EXPECT_EQ(owner->drop(), kDragOperationMove);
    EXPECT_TRUE(emptied);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(seen, kDragOperationMove);
    EXPECT_GE(loop.runUntilIdle(), 1) << "the release waits for a pass";
    EXPECT_EQ(DragSession::current(), nullptr);

    std::unique_ptr<DragSession> none;
    DragSession::releaseAfterCallbacks(none); // nothing to let go
    EXPECT_EQ(none, nullptr);
}

TEST(DragSessionWithoutLoop, AnEndedSessionIsParkedUntilTheNextOneIsLetGo)
{
    // No application and no main loop (a tool or a test): the session is
    // kept until the next release, never freed inside its own callback.
    ASSERT_EQ(rt::MainLoop::main(), nullptr);
    rt::Pasteboard board{"parked drag"};
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<DragSession> owner = std::make_unique<DragSession>(board, nullptr, kDragOperationCopy);
        DragSession* raw = owner.get();
        bool ended = false;
        owner->ended = [&](DragOperation) {
            DragSession::releaseAfterCallbacks(owner);
            ended = !raw->isActive() && owner == nullptr;
        };
        owner->begin(0);
        owner->cancel();
        EXPECT_TRUE(ended) << "pass " << i;
        EXPECT_EQ(DragSession::current(), nullptr);
    }
}

} // namespace
