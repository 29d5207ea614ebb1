// The timeline view: the time and pixel mapping and the base class's one
// row, the row map, the range-selection map, what a press selects (with and
// without shift and command), the box selection, hand scrolling, the space
// key, the coalesced wheel, vertical autoscroll and the snap list. The rows
// here are stand-ins whose hit test answers what the test asks, so the view
// is tested on its own.

#include "../CompositorObject/ElementTestSupport.h"

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/QVTimelineRow.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVTimingMarkerColors.h>
#include <Talvex/UI/QVViewRectCache.h>
#include <Talvex/UI/QVTimelineView.h>
#include <widgetry/WGColor.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelFlags.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/NotificationCenter.h>
#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/Window.h>
#include <ui-offscreen/Offscreen.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace timelineview_test {

using elementtest::classOf;

/// What a stand-in row answers to a press.
struct HitAnswer {
    // A kQVTimeline mode that the view takes up as the gesture of the press. Zero means that no
    // bar was hit, which sends the press on to box selection, or to a plain clearing of the
    // selection when boxes are off.
    int mode = 0;
    // May hold a null root: the Option test uses one for a hit that cannot be retimed.
    std::vector<QVChannelObjectRoot*> roots;
    bool selected = false;
};

// The row keeps its own copy of the hit function from the moment it is made. Since the view keeps
// its rows, a test that changes the timeline's hit after a row exists must call clearRows() before
// the new function is asked.
class StandInRow : public QVTimelineRow {
public:
    StandInRow(QVTimelineView* view, int row, std::function<HitAnswer(ui::Point)> hit)
        : QVTimelineRow(view, row), _hit(std::move(hit))
    {
    }
    // Answers from the test's function instead of looking at bars. The roots are added to the
    // caller's set, so what is already there stays and duplicates merge; the two time ranges are
    // left as they came. With no function set, the answer is a miss.
    int checkMouseInBars(const ui::Event&, ui::Point location, std::set<QVChannelObjectRoot*>& rootList,
                         signed char* selected, KWTimeRange&, KWTimeRange&) override
    {
        const HitAnswer answer = _hit ? _hit(location) : HitAnswer();
        rootList.insert(answer.roots.begin(), answer.roots.end());
        // The caller may pass null when it does not need this. Any nonzero value means selected,
        // so read it as a truth value and don't compare it with 1.
        if (selected)
            *selected = answer.selected ? -1 : 0;
        return answer.mode;
    }
    // Counted so that a test can see reloadData() reach a row that stays in place, which a newly
    // made row could not show.
    void clearData() override { ++cleared; }
    void drawRect(ui::Painter&, const ui::Rect&) override {}
    void drawBackgroundAndGutters(ui::Painter&, const ui::Rect&) override {}
    void resetCursorRects() override {}
    void findSnaps(std::vector<QVTimeSnap>& snaps, bool) override
    {
        // The times differ from row to row: row 0 gives frame 5 and row 1 frame 15 at 30 frames a
        // second. The colour tells them from the view's own snaps, which have none.
        snaps.emplace_back(ui::Color::rgb(1, 0, 0), QVTimeSnap::kPoint, CMTimeMake(row() * 10 + 5, 30));
    }
    int cleared = 0;

private:
    std::function<HitAnswer(ui::Point)> _hit;
};

/// A timeline of rows 20 points high, one per root, at 10 points a second.
class TestTimeline : public QVTimelineView {
public:
    using QVTimelineView::QVTimelineView;

    static constexpr double kRowHeight = 20;

    int numberOfRows() const override { return static_cast<int>(roots.size()); }
    // Rows the rect covers, with its bottom edge excluded. For y 5 to 25 the first is floor(0.25)
    // = 0 and the last ceil(1.25) - 1 = 1, so two rows; for y 0 to 20 the last is ceil(1) - 1 = 0,
    // so the row that is merely touched stays out.
    QVTimelineRowRange rowsInRect(const ui::Rect& rect) const override
    {
        const int n = numberOfRows();
        int first = std::max(0, static_cast<int>(std::floor(rect.minY() / kRowHeight)));
        int last = std::min(n - 1, static_cast<int>(std::ceil(rect.maxY() / kRowHeight)) - 1);
        // A rect below the last row must give a length of zero, not a negative one: with two rows
        // and y from 100, first is 5 and last is 1.
        if (n == 0 || last < first)
            return QVTimelineRowRange{first, 0};
        return QVTimelineRowRange{first, last - first + 1};
    }
    QVChannelObjectRoot* rootAtRow(int row) const override
    {
        // Rows out of range, including the -1 that rowAtPoint() gives for no row, have no root.
        return row >= 0 && row < numberOfRows() ? roots[static_cast<std::size_t>(row)] : nullptr;
    }
    ui::Rect rectOfRow(int row) const override
    {
        // The left edge follows the bounds, so a row spans the visible width wherever the time
        // axis is scrolled; the vertical place depends on the row number alone.
        return ui::Rect(bounds().minX(), row * kRowHeight, bounds().width(), kRowHeight);
    }
    QVChannelObjectRoot* rootFilter(QVChannelBase* channel) const override
    {
        // Only a channel that is itself an object root passes; any other channel, or null, gives
        // null.
        return dynamic_cast<QVChannelObjectRoot*>(channel);
    }
    // The inverse of getPixelsPerSecond() below. One maps points to times and the other times to
    // points, so the two have to be changed together; every x in these tests assumes 10 points a
    // second, or 3 frames a point.
    CMTime getSecondsPerPixel() const override { return CMTimeMake(1, 10); }
    double getPixelsPerSecond() const override { return 10.0; }
    std::shared_ptr<QVTimelineRow> allocRow(unsigned row) override
    {
        // Counted before the refusal, so that requests answered with null show up as well.
        ++allocations;
        if (refuseRows)
            return nullptr;
        return std::make_shared<StandInRow>(this, static_cast<int>(row), hit);
    }
    // The caller gets a pointer into the optional, which is why rangeSelection is mutable in this
    // const method. Null means no selection, and the pointer is dead once the selection is
    // cleared.
    KWTimeRange* getTimeRangeSelection() const override { return rangeSelection ? &*rangeSelection : nullptr; }
    void setTimeRangeSelection(const KWTimeRange& range) override { rangeSelection = range; }
    void clearTimeRangeSelection() override
    {
        // Counts calls, including those made when there is no range to clear.
        ++clearedRangeSelections;
        rangeSelection.reset();
    }
    // Scroll requests are written down and not carried out: the bounds stay where they are, so a
    // test that needs a scrolled view sets displayRange and calls timeDisplayRangeModified().
    void verticalScrollBy(double points) override { verticalScrolls.push_back(points); }
    void horizontalOffset(const CMTime& offset) override { horizontalOffsets.push_back(CMTimeGetSeconds(offset)); }
    // With no timeline module here, the common snaps are just the view's own.
    void findCommonSnaps(QVTimeSnapList* snaps) override { findSnaps(snaps, false); }
    CMTime getCurrentTime() const override { return currentTime; }
    KWTimeRange getPlayRange() const override { return playRange; }
    KWTimeRange getDisplayRange() const override { return displayRange; }
    void drawBackground(ui::Painter& painter, const ui::Rect& rect) override
    {
        // The count rises when the background is really painted and not when it is restored from
        // the cache, which is what the cache test measures.
        ++backgroundDraws;
        QVTimelineView::drawBackground(painter, rect);
    }

    std::vector<QVChannelObjectRoot*> roots;
    std::function<HitAnswer(ui::Point)> hit;
    bool refuseRows = false;
    int allocations = 0;
    int clearedRangeSelections = 0;
    mutable std::optional<KWTimeRange> rangeSelection;
    std::vector<double> verticalScrolls;
    std::vector<double> horizontalOffsets;
    CMTime currentTime = kCMTimeZero;
    KWTimeRange playRange;
    KWTimeRange displayRange;
    int backgroundDraws = 0;
};

// Keeps the flag words it is notified with, in order of arrival. Several changes may share one
// word, so count() looks for a bit in each word and tells how many words carried it.
struct Recorder : QVNotificationManager::QVInterfaceObserver {
    std::vector<std::uint32_t> words;
    void notify(std::uint32_t flags) override { words.push_back(flags); }
    int count(std::uint32_t bit) const
    {
        int n = 0;
        for (std::uint32_t w : words)
            n += (w & bit) ? 1 : 0;
        return n;
    }
};

class TimelineViewTest : public ::testing::Test {
protected:
    TimelineViewTest()
    {
        // The main loop, theApp, the interaction and the log sink are process-wide. They are put
        // in place before the document is made, and the destructor gives them up after the
        // document is gone.
        rt::MainLoop::install(&loop);
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        previousApp = theApp;
        theApp = &app;
        rt::Interaction::install(&interaction);
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        objc = std::make_unique<QVObjCDocument>();
        // The tests count in frames of 1/30 s, as frames() does, so the scene must run at the same
        // rate.
        scene().getSettings().setFrameRate(30, false);
        // The cast gives the address of the observer base; the destructor uses the same one, so
        // that adding and removing name the same pointer.
        objc->getDocument()->addObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(&recorder), 0);
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 400, 100));
        view = std::make_shared<TestTimeline>(ui::Rect(0, 0, 400, 100));
        view->setWindowDocument(objc.get());
        window->contentView()->addSubview(view);
    }
    ~TimelineViewTest() override
    {
        // The observer is taken off while the document still exists; the view then goes before its
        // window, and the window before the document the view was pointed at.
        objc->getDocument()->removeObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(&recorder));
        view->removeFromSuperview();
        view.reset();
        window.reset();
        objc.reset();
        // Queued work is run out while theApp and the main loop are still in place; once they are
        // put back it would meet another application or none.
        loop.runUntilIdle();
        theApp = previousApp;
        rt::Interaction::install(nullptr);
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }

    QVScene& scene() { return *objc->getDocument()->getScene(); }
    static CMTime frames(int n) { return CMTimeMake(n, 30); }

    /// An image layer spanning frames [start, start + length), at the top
    /// level or in a group.
    QVSceneNode* layer(const char* name, int start, int length, QVGroup* parent = nullptr)
    {
        auto* node = app.createSceneNode(classOf("QVImageElement_Factory"), KWString(name), 0);
        EXPECT_NE(node, nullptr);
        if (parent)
            parent->addDescendantAfter(node, nullptr);
        else
            scene().addRootNodeAfter(node, nullptr);
        // The extent is set after the node has its place in the scene or group. It is given in
        // frames and as a length, so layer("B", 60, 30) covers frames 60 to 89.
        node->getRootChannel()->setTimeExtent(KWTimeRange(frames(start), frames(length)), true);
        return node;
    }
    QVGroup* group(const char* name, int start, int length)
    {
        auto* g = dynamic_cast<QVGroup*>(app.createSceneNode(classOf("QVGroup_Factory"), KWString(name), 0));
        EXPECT_NE(g, nullptr);
        scene().addRootNodeAfter(g, nullptr);
        g->getRootChannel()->setTimeExtent(KWTimeRange(frames(start), frames(length)), true);
        return g;
    }
    static QVChannelObjectRoot* rootOf(QVSceneNode* node) { return node->getRootChannel(); }
    // Reads the flag on the channel itself. The view's isRootSelected() also takes a box being
    // drawn into account, so the two can differ until the button is released.
    static bool selected(QVSceneNode* node) { return node->getRootChannel()->testFlag(kQVChannelFlagSelected); }

    /// Window-coordinate events at view points.
    ui::Event mouse(ui::EventType type, ui::Point p, ui::ModifierFlags flags = 0, int clicks = 1)
    {
        // The conversion uses the view's bounds as they are at this moment: after a horizontal
        // scroll the same view point becomes another window point. Make events just before sending
        // them.
        return ui::offscreen::mouseEvent(type, view->convertToWindow(p), flags, clicks);
    }
    void press(ui::Point p, ui::ModifierFlags flags = 0)
    {
        view->mouseDown(mouse(ui::EventType::leftMouseDown, p, flags));
    }
    void release(ui::Point p, ui::ModifierFlags flags = 0)
    {
        view->mouseUp(mouse(ui::EventType::leftMouseUp, p, flags));
    }
    void dragTo(ui::Point p, ui::ModifierFlags flags = 0)
    {
        view->mouseDragged(mouse(ui::EventType::leftMouseDragged, p, flags));
    }

    // Declared ahead of the application that uses it, and therefore destroyed after it. The
    // destructor also still needs it to run the remaining work.
    rt::ManualLoop loop;
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    doctest::ScratchPreferences preferences;
    rt::ScriptedInteraction interaction;
    rt::Log::Sink sink;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    std::unique_ptr<QVObjCDocument> objc;
    Recorder recorder;
    std::unique_ptr<ui::Window> window;
    std::shared_ptr<TestTimeline> view;
};

// --- Mapping --------------------------------------------------------------------------------

TEST_F(TimelineViewTest, OverlapsAndTheSelectedNameShadowTakeTheKitsTimelineColours)
{
    // First the view is compared with the kit's named colours, then the named colours with their
    // values, so a failure tells whether the view or the palette changed.
    EXPECT_EQ(view->overlapOutlineColor(), JXColor::timelineOverlapOutline());
    EXPECT_EQ(view->overlapFillColor(), JXColor::timelineOverlapFill());
    EXPECT_EQ(view->selectedBarTextAttributes().shadowColor, JXColor::timelineClipTextSelectedEngrave());
    // The colours themselves: a light outline over a fainter fill, and a
    // dark engraving; the unselected names have no shadow of that colour.
    EXPECT_EQ(JXColor::timelineOverlapOutline(), ui::Color::white(1, 0.55));
    EXPECT_EQ(JXColor::timelineOverlapFill(), ui::Color::white(1, 0.18));
    EXPECT_EQ(JXColor::timelineClipTextSelectedEngrave(), ui::Color::white(0, 0.45));
    EXPECT_NE(view->barTextAttributes().shadowColor, JXColor::timelineClipTextSelectedEngrave());
}

TEST_F(TimelineViewTest, TimesLieAtSecondsTimesPixelsPerSecondAndPointsMapBackToTheFrameAtOrBefore)
{
    struct Case {
        CMTime time;
        double x;
    };
    // Frame 45 is 1.5 s, hence 15 points; frame 3 is 0.1 s, hence 1 point.
    for (const Case& c : {Case{kCMTimeZero, 0}, Case{frames(30), 10}, Case{frames(45), 15}, Case{frames(3), 1}})
        EXPECT_DOUBLE_EQ(view->xForTime(c.time), c.x);

    // x × 0.1 s + half a frame, floored to a frame of 1/30 s.
    struct Back {
        double x;
        int frame;
    };
    // Points between frames show the rounding. 0.16 gives 0.016 s + 0.0167 s = 0.0327 s, short of
    // 1/30 s, so frame 0; 0.17 gives 0.0337 s and frame 1. Left of zero it is a floor, not a cut
    // toward zero: -0.2 gives -0.0033 s and frame -1, while -0.16 gives just above zero and frame
    // 0.
    for (const Back& b : {Back{0, 0}, Back{0.16, 0}, Back{0.17, 1}, Back{1, 3}, Back{9.9, 30}, Back{10, 30},
                          Back{-0.16, 0}, Back{-0.2, -1}})
        EXPECT_EQ(CMTimeCompare(view->timeForX(b.x), frames(b.frame)), 0) << b.x;

    struct Edge {
        double v;
        double edge;
    };
    // Halves round up for negative values as well: -0.5 goes to 0, where rounding away from zero
    // would give -1. A value a hair below the half still counts as the half, so floating-point
    // noise doesn't shift an edge: 2.49999995 goes to 3, but 2.4999998 is too far off and goes to
    // 2.
    for (const Edge& e : {Edge{2.4, 2}, Edge{2.5, 3}, Edge{2.49999995, 3}, Edge{2.4999998, 2}, Edge{-0.5, 0},
                          Edge{-0.6, -1}})
        EXPECT_EQ(QVTimelineView::pixelEdge(e.v), e.edge) << e.v;
    // The edge of 2.5 is 3, and half a point more is the middle of that pixel column, so a line
    // one point wide fills one column instead of two halves.
    EXPECT_EQ(QVTimelineView::pixelLine(2.5), 3.5);
}

TEST_F(TimelineViewTest, TheBaseClassShowsOneRowOverTheWholeViewWithoutRoot)
{
    QVTimelineView base(ui::Rect(0, 0, 300, 60));
    base.setWindowDocument(objc.get());
    EXPECT_EQ(base.numberOfRows(), 1);
    EXPECT_EQ(base.rowsInRect(ui::Rect(0, 0, 10, 10)), (QVTimelineRowRange{0, 1}));
    EXPECT_EQ(base.rootAtRow(0), nullptr);
    EXPECT_EQ(base.rectOfRow(0), base.bounds());
    EXPECT_EQ(base.rowAtPoint(ui::Point{150, 30}), 0);
    // The view is 60 points high and its bottom edge is excluded, so y 60 belongs to no row.
    EXPECT_EQ(base.rowAtPoint(ui::Point{150, 60}), -1);
    // One pixel per second, but one frame per pixel: not each other's inverse.
    EXPECT_EQ(base.getPixelsPerSecond(), 1.0);
    EXPECT_EQ(CMTimeCompare(base.getSecondsPerPixel(), frames(1)), 0);
    // The addresses are compared: the view hands out the scene's own range, not a copy, so later
    // changes of the scene show through it.
    EXPECT_EQ(base.getSceneRange(), &scene().getTimeRange());
    EXPECT_EQ(base.getPlayRange().duration.value, 0);
    EXPECT_NE(base.getRow(0), nullptr);
    // Two calls give the same object, so a row is made once and then kept.
    EXPECT_EQ(base.getRow(0), base.getRow(0));
}

TEST_F(TimelineViewTest, ARowThatCannotBeMadeIsAskedForAgain)
{
    // A null root still makes a row. Tests that need rows but no layers use this.
    view->roots = {nullptr};
    view->refuseRows = true;
    EXPECT_EQ(view->getRow(0), nullptr);
    EXPECT_EQ(view->getRow(0), nullptr);
    // A refusal is not remembered: two requests reached allocRow() twice. If the null were kept,
    // the row could never appear later.
    EXPECT_EQ(view->allocations, 2);
    view->refuseRows = false;
    QVTimelineRow* row = view->getRow(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(view->getRow(0), row);
    // The third allocation succeeded and the request after it was served from the kept row, so the
    // count stops at 3.
    EXPECT_EQ(view->allocations, 3);
    EXPECT_EQ(row->row(), 0);
    EXPECT_EQ(row->timeline(), view.get());

    // Reloading asks every row to rebuild; clearing drops them.
    view->reloadData();
    // The pointer is still good because reloadData() keeps the row object and clears its data.
    // After clearRows() below it must not be used any more.
    EXPECT_EQ(static_cast<StandInRow*>(row)->cleared, 1);
    EXPECT_FALSE(view->usesViewRectCache());
    EXPECT_TRUE(view->viewRectCacheNeedsRedraw());
    view->clearRows();
    view->getRow(0);
    // With the rows dropped, asking for row 0 makes a new one, the fourth allocation.
    EXPECT_EQ(view->allocations, 4);
}

TEST_F(TimelineViewTest, TheDisplayStartKeepsTheBoundsOriginAndTheSnapTestReachesEightPoints)
{
    struct Shifted : TestTimeline {
        using TestTimeline::TestTimeline;
        KWTimeRange getDisplayRange() const override { return KWTimeRange(CMTimeMake(1234, 1000), CMTimeMake(5, 1)); }
    } shifted(ui::Rect(0, 0, 200, 40));
    // The bounds move on this call; overriding the display range alone changes nothing until the
    // view is told.
    shifted.timeDisplayRangeModified();
    EXPECT_EQ(shifted.bounds().origin.x, 12); // 12.34 points rounded

    // Snaps at 1 s (a point) and at the last frame of a span ending at 2 s.
    view->snaps() = {QVTimeSnap(std::nullopt, QVTimeSnap::kPoint, CMTimeMake(1, 1)),
                     QVTimeSnap(std::nullopt, QVTimeSnap::kSpanEnd, frames(59))};
    // Starts at infinity, and is set back before each further check, so that a match from an
    // earlier call can't keep a later snap out.
    CMTime nearest = kCMTimePositiveInfinity;
    CMTime delta = kCMTimeZero;
    // 0.3 s before the snap is 3 points: taken, landing delta 0.3 s.
    EXPECT_TRUE(view->checkSnap(CMTimeMake(7, 10), kCMTimeZero, 0, &nearest, &delta));
    // The delta is what must be added to the time to land on the snap: 1.0 - 0.7 = 0.3.
    EXPECT_NEAR(CMTimeGetSeconds(delta), 0.3, 1e-9);
    // 0.9 s away is 9 points: not taken.
    nearest = kCMTimePositiveInfinity;
    EXPECT_FALSE(view->checkSnap(CMTimeMake(1, 10), kCMTimeZero, 0, &nearest, &delta));
    // A start snapped to the end of a span lands one frame after its last frame.
    nearest = kCMTimePositiveInfinity;
    EXPECT_TRUE(view->checkSnap(CMTimeMake(21, 10), kCMTimeZero, 1, &nearest, &delta));
    // The span's last frame is 59, so the first frame after it is 60, which is 2.0 s; 2.0 - 2.1 =
    // -0.1, one point away and well within reach.
    EXPECT_NEAR(CMTimeGetSeconds(delta), -0.1, 1e-9);
    // Side 0 matches the span end at its last frame.
    nearest = kCMTimePositiveInfinity;
    EXPECT_TRUE(view->checkSnap(frames(60), kCMTimeZero, 0, &nearest, &delta));
    // The same snap taken at frame 59 itself: 59 - 60 = -1 frame.
    EXPECT_EQ(CMTimeCompare(delta, frames(-1)), 0);
}

// --- Range selection map ---------------------------------------------------------------------

TEST_F(TimelineViewTest, ARootAnswersFromItsRangeSelectedParentAndGetsAnEntry)
{
    QVGroup* g = group("Group", 0, 90);
    QVSceneNode* inner = layer("Inner", 0, 30, g);
    QVSceneNode* outside = layer("Outside", 0, 30);
    // Inner has no row of its own, so what the view says of it has to come from its group.
    view->roots = {rootOf(g), rootOf(outside)};

    EXPECT_FALSE(view->isRootRangeSelected(rootOf(g))); // no time range selection
    view->rangeSelection = KWTimeRange(kCMTimeZero, frames(10));
    view->globalTimeRangeSelectionDone(false);
    EXPECT_EQ(view->moving(), kQVTimelineGlobalRangeSelect);
    EXPECT_TRUE(view->isRootRangeSelected(rootOf(outside))); // every row while the ruler drags
    // While the ruler drags, the answer follows from the mode and no map exists yet.
    EXPECT_EQ(view->rangeSelected(), nullptr);

    view->globalTimeRangeSelectionDone(true);
    EXPECT_EQ(view->moving(), 0u);
    ASSERT_NE(view->rangeSelected(), nullptr);
    (*view->rangeSelected())[rootOf(outside)] = false;
    EXPECT_FALSE(view->isRootRangeSelected(rootOf(outside)));
    // Ending the drag made entries for the roots in rows, so Inner has none at first. The next
    // question finds its group selected, answers true and stores that answer:
    // isRootRangeSelected() can add to the map, which matters to anyone walking over it.
    EXPECT_EQ(view->rangeSelected()->count(rootOf(inner)), 0u);
    EXPECT_TRUE(view->isRootRangeSelected(rootOf(inner)));
    EXPECT_EQ(view->rangeSelected()->count(rootOf(inner)), 1u);

    // The static form works on whatever set it is given and needs no view. Inner's group is in the
    // set; Outside has no parent in it.
    QVTimelineRootSet set{rootOf(g)};
    EXPECT_TRUE(QVTimelineView::isParentRangeSelected(rootOf(inner), set));
    EXPECT_FALSE(QVTimelineView::isParentRangeSelected(rootOf(outside), set));
}

TEST_F(TimelineViewTest, ChangingTheSelectionKeepsTheRangeMapOnlyWhileTheRulerDrags)
{
    QVSceneNode* a = layer("A", 0, 30);
    view->roots = {rootOf(a)};
    view->rangeSelection = KWTimeRange(kCMTimeZero, frames(10));
    view->globalTimeRangeSelectionDone(true);
    // The first call, with true, made the map; this one, with false, enters the ruler mode again,
    // and the map has to survive what follows.
    view->globalTimeRangeSelectionDone(false); // the ruler drags again
    view->rangeSelectAll();
    ASSERT_NE(view->rangeSelected(), nullptr);
    view->updateSelection();
    EXPECT_NE(view->rangeSelected(), nullptr);
    EXPECT_EQ(view->clearedRangeSelections, 0);

    view->globalTimeRangeSelectionDone(true);
    // With the drag over, a change of the object selection drops both halves of the range
    // selection: the map of rows and the time range, which is cleared through the timeline's own
    // method.
    view->updateSelection();
    EXPECT_EQ(view->rangeSelected(), nullptr);
    EXPECT_EQ(view->clearedRangeSelections, 1);
}

TEST_F(TimelineViewTest, TheRangeRectOfARowFallsOnPixelsAndIsOnePointWideWhenEmpty)
{
    const ui::Rect row(0, 20, 400, 20);
    view->rangeSelection = KWTimeRange(CMTimeMake(1234, 1000), CMTimeMake(2, 1));
    // The range runs from 1.234 s to 3.234 s, or 12.34 to 32.34 points, which fall on 12 and 32.
    // An empty range would get width 0 and vanish, so below it is widened to one point.
    EXPECT_EQ(view->rangeSelectRectFor(row, 10), ui::Rect(12, 20, 20, 20));
    view->rangeSelection = KWTimeRange(CMTimeMake(1, 1), kCMTimeZero);
    EXPECT_EQ(view->rangeSelectRectFor(row, 10), ui::Rect(10, 20, 1, 20));
}

// --- Press and selection -------------------------------------------------------------------

TEST_F(TimelineViewTest, APressOnABarSelectsByItsModifiersAndMovesNothing)
{
    QVSceneNode* a = layer("A", 0, 60);
    QVSceneNode* b = layer("B", 0, 60);
    QVSceneNode* c = layer("C", 0, 60);
    view->roots = {rootOf(a), rootOf(b), rootOf(c)};

    struct Case {
        const char* what;
        std::vector<QVSceneNode*> selectedBefore;
        int mode;
        QVSceneNode* pressed;
        ui::ModifierFlags flags;
        std::vector<QVSceneNode*> selectedAfter;
    };
    const ui::ModifierFlags shift = ui::kShiftKeyMask, command = ui::kCommandKeyMask;
    // Each case gives the selection before, what the row claims was hit, the modifiers and the
    // selection after. Both lists are written in the order of the rows, because they are compared
    // as vectors further down.
    const std::vector<Case> cases = {
        {"plain press on an unselected bar replaces", {a}, kQVTimelineMoveBar, b, 0, {b}},
        {"plain press on a selected bar keeps the selection", {a, b}, kQVTimelineMoveBar, b, 0, {a, b}},
        {"shift adds an unselected bar", {a}, kQVTimelineMoveBar, b, shift, {a, b}},
        {"shift on a selected bar keeps all", {a, b}, kQVTimelineMoveBar, b, shift, {a, b}},
        {"command adds an unselected bar", {a}, kQVTimelineMoveBar, c, command, {a, c}},
        {"command removes a selected bar", {a, b}, kQVTimelineMoveBar, b, command, {a}},
        {"command on one edge of an unselected bar replaces", {a}, kQVTimelineMoveStart, c, command, {c}},
        {"command on one edge of a selected bar keeps", {a, c}, kQVTimelineMoveEnd, c, command, {a, c}},
        {"a trim press on an unselected bar replaces", {a}, kQVTimelineMoveEnd, b, 0, {b}},
        {"a loop handle on an unselected bar replaces", {a}, kQVTimelineMoveLoop, c, 0, {c}},
        {"a loop handle on a selected bar keeps", {a, c}, kQVTimelineMoveLoop, c, 0, {a, c}},
        {"keyframes select no bar", {a}, kQVTimelineMoveKeyframes, b, 0, {a}},
    };
    for (const Case& k : cases) {
        scene().clearSelection();
        for (QVSceneNode* n : k.selectedBefore)
            scene().selectObject(n, true, false);
        // Setting up the selection causes notifications of its own. They are let through and
        // thrown away here, so the recorder holds nothing but the effect of the press.
        loop.runUntilIdle();
        recorder.words.clear();
        const int row = k.pressed == a ? 0 : k.pressed == b ? 1 : 2;
        // The selected state is read when the row is asked, so it is the state the press meets,
        // not the one from when the function was made.
        view->hit = [&](ui::Point) { return HitAnswer{k.mode, {rootOf(k.pressed)}, selected(k.pressed)}; };
        // The rows of the previous case still hold the previous hit function; without this they
        // would answer with the old mode and bar.
        view->clearRows();
        // The middle of a 20-point row: row 2 is pressed at y 50.
        press(ui::Point{20, row * 20.0 + 10}, k.flags);
        // The press keeps its drag (a click then moves nothing); removing a
        // bar from the selection only selects.
        const bool clickOnly = k.flags == command && k.mode == kQVTimelineMoveBar && !k.selectedAfter.empty() &&
                               k.selectedAfter.size() < k.selectedBefore.size();
        // Of the cases above, one expects the click-only mode: command on a selected bar, where
        // two bars are selected before and one after. When command adds a bar, the count grows and
        // the press can still become a drag.
        EXPECT_EQ(view->moving(), clickOnly ? std::uint32_t(kQVTimelineClickOnly) : std::uint32_t(k.mode)) << k.what;
        EXPECT_EQ(view->startingRow(), row) << k.what;
        release(ui::Point{20, row * 20.0 + 10});
        EXPECT_EQ(view->moving(), 0u) << k.what;
        loop.runUntilIdle();
        for (QVSceneNode* n : {a, b, c}) {
            const bool expected = std::find(k.selectedAfter.begin(), k.selectedAfter.end(), n) != k.selectedAfter.end();
            EXPECT_EQ(selected(n), expected) << k.what << ": " << n->getName().toUTF8();
        }
        const bool changed = k.selectedAfter != k.selectedBefore;
        // The 0x20 bit must appear when the selection really changed and stay away when it did
        // not, so pressing a bar that is already selected tells observers of no change.
        EXPECT_EQ(recorder.count(0x20) > 0, changed) << k.what;
    }
}

TEST_F(TimelineViewTest, OptionOnTheEndEdgeScalesOnlyWhatCanBeRetimedAndOtherwiseDropsThePress)
{
    QVSceneNode* a = layer("A", 0, 60);
    QVSceneNode* b = layer("B", 0, 60);
    view->roots = {rootOf(a), rootOf(b)};
    // Selects this object alone; with true as the second argument, as in the cases above, it is
    // added to the selection.
    scene().selectObject(a, false, false);
    view->hit = [&](ui::Point) { return HitAnswer{kQVTimelineMoveEnd, {rootOf(b)}, false}; };
    press(ui::Point{20, 30}, ui::kOptionKeyMask);
    // An image layer retimes simply: the press selects and scales.
    EXPECT_EQ(view->moving(), std::uint32_t(kQVTimelineMoveEnd | kQVTimelineScale));
    // The press became a scale, so the other meaning of Option, slipping, is off.
    EXPECT_FALSE(view->slipping());
    EXPECT_TRUE(selected(b));
    EXPECT_FALSE(selected(a));
    release(ui::Point{20, 30});

    // Without a root the hit cannot be retimed: the press does nothing at all.
    scene().selectObject(a, false, false);
    view->hit = [&](ui::Point) { return HitAnswer{kQVTimelineMoveEnd, {nullptr}, false}; };
    view->clearRows();
    press(ui::Point{20, 30}, ui::kOptionKeyMask);
    EXPECT_EQ(view->moving(), 0u);
    EXPECT_TRUE(selected(a));
    // No gesture started, and slipping reads true here, in contrast to the press that scaled.
    EXPECT_TRUE(view->slipping());
}

TEST_F(TimelineViewTest, APressOnEmptySpaceBoxSelectsWhatTheBoxTouchesEvenAtALastFrame)
{
    // Rows: A over frames 0–29, B over 60–89, a group over 0–89 whose child
    // meets the box while the group's own row is outside it.
    QVSceneNode* a = layer("A", 0, 30);
    QVSceneNode* b = layer("B", 60, 30);
    QVGroup* g = group("G", 0, 20);
    QVSceneNode* child = layer("Child", 30, 10, g);
    // Set once more after the child went in, so the group ends at frame 20 whatever adding a child
    // at frames 30 to 39 did to its extent.
    g->getRootChannel()->setTimeExtent(KWTimeRange(frames(0), frames(20)), true);
    view->roots = {rootOf(a), rootOf(b), rootOf(g)};
    scene().selectObject(b, false, false);

    // A box from x = 9.7 (frame 29, the last of A) to x = 12 (frame 36), over
    // rows 0 and 1: it touches A at its last frame only, and not B.
    press(ui::Point{9.7, 5});
    EXPECT_EQ(view->moving(), static_cast<std::uint32_t>(kQVTimelineBoxSelect));
    dragTo(ui::Point{12, 25});
    // The box keeps the exact points of press and pointer; nothing is rounded to pixels or frames.
    EXPECT_EQ(view->selectionRect(), ui::Rect(9.7, 5, 12 - 9.7, 20));
    EXPECT_TRUE(view->isRootSelected(rootOf(a)));
    // B still carries its selected flag, but a plain box replaces the selection, so during the
    // drag the view already shows B as left out.
    EXPECT_FALSE(view->isRootSelected(rootOf(b)));
    loop.runUntilIdle();
    // Emptied just before the release, so the count below belongs to the moment the box is turned
    // into a selection.
    recorder.words.clear();
    release(ui::Point{12, 25});
    EXPECT_TRUE(selected(a));
    EXPECT_FALSE(selected(b));
    loop.runUntilIdle();
    EXPECT_GT(recorder.count(0x20), 0);

    // A box over the group's row from frame 33 to 36: the group's own span
    // ends at frame 20, but its child meets the box on its own.
    scene().clearSelection();
    // No drag event comes between: the release itself stretches the box to its point. Over row 2
    // (y 40 to 60), x 11 to 12 is frames 33 to 36, inside the child's 30 to 39 and past the
    // group's 20.
    press(ui::Point{11, 45});
    release(ui::Point{12, 50});
    EXPECT_FALSE(selected(g));
    EXPECT_TRUE(selected(child));
    EXPECT_FALSE(selected(a));
}

TEST_F(TimelineViewTest, ABoxOverNothingDeselectsUnlessShiftAdds)
{
    QVSceneNode* a = layer("A", 0, 30);
    view->roots = {rootOf(a)};
    scene().selectObject(a, false, false);
    // The layer ends at 10 points, so a box from x 200 touches nothing and the outcome depends on
    // the modifier alone.
    press(ui::Point{200, 5}, ui::kShiftKeyMask);
    EXPECT_EQ(view->moving(), static_cast<std::uint32_t>(kQVTimelineBoxSelect | kQVTimelineBoxSelectAdd));
    EXPECT_TRUE(view->isRootSelected(rootOf(a))); // adding: the flag still counts
    release(ui::Point{220, 15}, ui::kShiftKeyMask);
    EXPECT_TRUE(selected(a));

    press(ui::Point{200, 5});
    // Without shift the flag no longer counts while the box is drawn, though the layer stays
    // flagged until the release.
    EXPECT_FALSE(view->isRootSelected(rootOf(a)));
    release(ui::Point{220, 15});
    EXPECT_FALSE(selected(a));

    // Without box selection a press on empty space just clears.
    scene().selectObject(a, false, false);
    view->setAllowsBoxSelect(false);
    loop.runUntilIdle();
    recorder.words.clear();
    press(ui::Point{200, 5});
    EXPECT_EQ(view->moving(), 0u);
    EXPECT_FALSE(selected(a));
    loop.runUntilIdle();
    // Clearing by a plain press is reported to observers like any other change of the selection.
    EXPECT_GT(recorder.count(0x20), 0);
}

// --- Scrolling -------------------------------------------------------------------------------

TEST_F(TimelineViewTest, HoldingSpaceThenPressingScrollsWithTheHand)
{
    view->roots = {nullptr};
    // The hand depends on the application's key state at the moment of the press; no key event is
    // sent to the view here.
    application.setSpaceDown(true);
    press(ui::Point{100, 10});
    EXPECT_EQ(view->moving(), static_cast<std::uint32_t>(kQVTimelineHandScroll));
    EXPECT_TRUE(view->spaceArmed());
    // The cursor holds for the whole view: the single row ends at y 20, and y 50 is below it.
    EXPECT_EQ(view->cursorAt(ui::Point{300, 50}), "openHandCursor");
    dragTo(ui::Point{90, 14});
    ASSERT_EQ(view->horizontalOffsets.size(), 1u);
    EXPECT_NEAR(view->horizontalOffsets[0], 1.0, 1e-9); // 10 points left = 1 s later
    ASSERT_EQ(view->verticalScrolls.size(), 1u);
    EXPECT_EQ(view->verticalScrolls[0], -4.0); // the hand moved down by 4 points
    release(ui::Point{90, 14});
    application.setSpaceDown(false);
    EXPECT_EQ(view->moving(), 0u);
}

TEST_F(TimelineViewTest, ARepeatedSpaceArmsTheHandAndTheFirstGoesOn)
{
    struct Next : ui::Responder {
        int keys = 0;
        void keyDown(const ui::Event&) override { ++keys; }
        void keyUp(const ui::Event&) override { ++keys; }
    } next;
    // The responder lives on the stack of this test, so the chain is cut again at the end, before
    // it goes out of scope.
    view->setNextResponder(&next);
    ui::Event space = ui::offscreen::keyEvent(ui::EventType::keyDown, " ", 0, " ");
    view->keyDown(space);
    EXPECT_FALSE(view->spaceArmed());
    // A first space is passed on, so a tap can still do what the responders after the view make of
    // it. The repeat, which shows that the key is held, is kept.
    EXPECT_EQ(next.keys, 1);
    space.isARepeat = true;
    view->keyDown(space);
    EXPECT_TRUE(view->spaceArmed());
    EXPECT_EQ(next.keys, 1);
    view->keyUp(ui::offscreen::keyEvent(ui::EventType::keyUp, " ", 0, " "));
    EXPECT_FALSE(view->spaceArmed());
    // The release that ends the hand is kept as well; had it been passed on, the next responder
    // would see a key up for a hold it never heard of.
    EXPECT_EQ(next.keys, 1);
    view->keyUp(ui::offscreen::keyEvent(ui::EventType::keyUp, "a", 0, "a"));
    EXPECT_EQ(next.keys, 2);

    // By this route a first press is enough to arm the hand, without a repeat. True says the key
    // was used; for x the answer is false.
    EXPECT_TRUE(view->customKeyEquivalent(ui::offscreen::keyEvent(ui::EventType::keyDown, " ", 0, " ")));
    EXPECT_TRUE(view->spaceArmed());
    EXPECT_FALSE(view->customKeyEquivalent(ui::offscreen::keyEvent(ui::EventType::keyDown, "x", 0, "x")));
    view->setNextResponder(nullptr);
}

TEST_F(TimelineViewTest, TenQueuedWheelEventsScrollOnceByTheirSum)
{
    for (int i = 0; i < 10; ++i) {
        ui::Event wheel = ui::offscreen::mouseEvent(ui::EventType::scrollWheel, ui::Point{10, 10});
        wheel.deltaY = 1.5;
        wheel.deltaX = 0.5;
        view->scrollWheel(wheel);
    }
    // The events have been added up but nothing has moved yet: the scroll is done from the loop,
    // once for however many events came before it.
    EXPECT_TRUE(view->verticalScrolls.empty());
    loop.runOnePass();
    ASSERT_EQ(view->verticalScrolls.size(), 1u);
    // The ten deltas of 1.5 make 15, and the sign turns, since the offset runs against the wheel.
    EXPECT_DOUBLE_EQ(view->verticalScrolls[0], -15.0); // one point a line, multiplier 1
    ASSERT_EQ(view->horizontalOffsets.size(), 1u);
    // The ten deltas of 0.5 make 5; at -20 points each and 0.1 s a point that is -10 s.
    EXPECT_NEAR(view->horizontalOffsets[0], 0.1 * -20 * 5.0, 1e-9);

    // A vertical-only event leaves the time alone.
    ui::Event wheel = ui::offscreen::mouseEvent(ui::EventType::scrollWheel, ui::Point{10, 10});
    wheel.deltaY = -2;
    view->scrollWheel(wheel);
    loop.runOnePass();
    // The sideways delta is zero this time, so no further offset is asked for and the count stays
    // at one.
    EXPECT_EQ(view->horizontalOffsets.size(), 1u);
    EXPECT_DOUBLE_EQ(view->verticalScrolls.back(), 2.0);
}

TEST_F(TimelineViewTest, VerticalAutoscrollStepsGrowWithTheDistanceUpToTwentyTimesE)
{
    view->verticalAutoscroll(10);
    ASSERT_EQ(view->verticalScrolls.size(), 1u);
    // The first step is taken at once, not after a delay. At 10 points the exponent is 0.5, so the
    // step is about 33 points; at 200 points it has reached its limit of 1, about 54 points.
    EXPECT_NEAR(view->verticalScrolls[0], 20 * std::exp(0.5), 1e-9);
    loop.advance(0.1);
    EXPECT_EQ(view->verticalScrolls.size(), 2u);
    view->verticalAutoscroll(-200);
    // A second timer here would double the speed of scrolling whenever the pointer moves. One step
    // stays pending, and it reads the newest distance, including its sign.
    EXPECT_EQ(view->verticalScrolls.size(), 2u); // the pending step takes the new amount
    loop.advance(0.1);
    ASSERT_EQ(view->verticalScrolls.size(), 3u);
    EXPECT_NEAR(view->verticalScrolls[2], -20 * std::exp(1.0), 1e-9);
    view->verticalAutoscroll(0);
    // A distance of zero cancels the pending step, so half a second later the count is still 3.
    EXPECT_FALSE(view->verticalAutoscrollPending());
    loop.advance(0.5);
    EXPECT_EQ(view->verticalScrolls.size(), 3u);
}

TEST_F(TimelineViewTest, ADragBelowTheViewAutoscrollsUntilItComesBack)
{
    view->roots = {nullptr};
    press(ui::Point{100, 10});
    // The view is 100 points high, so y 110 is the same distance of 10 that the test above passes
    // in directly.
    dragTo(ui::Point{100, 110}); // 10 points below
    ASSERT_EQ(view->verticalScrolls.size(), 1u);
    EXPECT_NEAR(view->verticalScrolls[0], 20 * std::exp(0.5), 1e-9);
    dragTo(ui::Point{100, 50});
    // Back inside the view the drag itself stops the scrolling; it does not wait for the release.
    EXPECT_FALSE(view->verticalAutoscrollPending());
    release(ui::Point{100, 50});
}

TEST_F(TimelineViewTest, WhenTheDisplayScrollsUnderAHeldDragTheDragFollowsTheContent)
{
    view->roots = {nullptr, nullptr};
    press(ui::Point{100, 5});
    dragTo(ui::Point{150, 25});
    EXPECT_EQ(view->selectionRect(), ui::Rect(100, 5, 50, 20));
    // The coordinator scrolls 2 s on: the same window point now lies 20
    // points further right in the view, and the box follows it.
    view->displayRange = KWTimeRange(CMTimeMake(2, 1), CMTimeMake(40, 1));
    view->timeDisplayRangeModified();
    EXPECT_EQ(view->bounds().origin.x, 20);
    // The corner where the press began stays at 100 in content coordinates and the pointer's
    // corner moves from 150 to 170, so the width grows from 50 to 70.
    EXPECT_EQ(view->selectionRect(), ui::Rect(100, 5, 70, 20));
    // With the bounds at 20, view point 170 is the window point the pointer has been held at all
    // along, so the release does not move the box.
    release(ui::Point{170, 25});
    EXPECT_EQ(view->selectionRect(), ui::Rect(100, 5, 70, 20));
    // After the release nothing is replayed.
    view->displayRange = KWTimeRange(kCMTimeZero, CMTimeMake(40, 1));
    view->timeDisplayRangeModified();
    EXPECT_EQ(view->bounds().origin.x, 0);
    // The view scrolled back by 20 points; had the last drag been played again, the box would have
    // shrunk to a width of 50.
    EXPECT_EQ(view->selectionRect(), ui::Rect(100, 5, 70, 20));
}

TEST_F(TimelineViewTest, ARightPressEndsAGestureAsAReleaseWouldAndUndoWaitsForTheEnd)
{
    QVSceneNode* a = layer("A", 0, 30);
    view->roots = {rootOf(a)};
    press(ui::Point{5, 5});
    dragTo(ui::Point{20, 15});
    // The box touches the layer (x 0 to 10) but the flag is set when the gesture ends, which here
    // is done by the right press.
    EXPECT_FALSE(selected(a));
    auto gutter = std::make_shared<ui::Menu>("Gutter");
    view->setGutterMenu(gutter, nullptr, nullptr);
    // Two things happen in order: the box is finished first, which selects the layer, and then the
    // press is handled as one on empty space, which clears that selection again.
    view->rightMouseDown(mouse(ui::EventType::rightMouseDown, ui::Point{20, 15}));
    EXPECT_EQ(view->moving(), 0u);
    EXPECT_EQ(view->finishedRow(), 0) << "the box finished";
    // Past the end of A's bar the row offers nothing: the gutter menu shows,
    // and the selection the box made is cleared.
    EXPECT_EQ(view->lastContextMenu(), gutter);
    // The view remembers the menu and the backend was really asked to show it; the two are checked
    // apart.
    EXPECT_EQ(backend.lastContextMenu(), gutter);
    EXPECT_FALSE(selected(a));
    EXPECT_EQ(view->startingRow(), 0) << "the menu's row";

    struct Next : ui::Responder {
        int undos = 0;
        Next() { addCommand("undo:", [this](void*) { ++undos; }); }
    } next;
    view->setNextResponder(&next);
    press(ui::Point{5, 5});
    EXPECT_TRUE(view->perform("undo:", nullptr));
    // The command was answered with true yet went nowhere: in the middle of a gesture undo is
    // swallowed, so it can't change objects the drag is working on.
    EXPECT_EQ(next.undos, 0);
    release(ui::Point{5, 5});
    EXPECT_TRUE(view->perform("undo:", nullptr));
    EXPECT_EQ(next.undos, 1);
    view->setNextResponder(nullptr);
}

// --- Range selection gestures ------------------------------------------------------------------

TEST_F(TimelineViewTest, OptionCommandDrawsARangeOverTheRowsItCrossesAndDeselectsObjects)
{
    // Each layer ends at 100 points. No hit function is set, so every press in this test misses
    // the bars, whatever lies under it.
    QVSceneNode* a = layer("A", 0, 300);
    QVSceneNode* b = layer("B", 0, 300);
    QVSceneNode* c = layer("C", 0, 300);
    QVSceneNode* d = layer("D", 0, 300);
    view->roots = {rootOf(a), rootOf(b), rootOf(c), rootOf(d)};
    scene().selectObject(d, false, false);
    const ui::ModifierFlags both = ui::kOptionKeyMask | ui::kCommandKeyMask;

    // Over empty time of rows 0 to 2, from 5 s to 15 s (10 points a second).
    press(ui::Point{50, 5}, both);
    EXPECT_EQ(view->moving(), kQVTimelineRangeSelect);
    EXPECT_FALSE(selected(d)) << "drawing a range clears the object selection";
    dragTo(ui::Point{150, 45}, both);
    release(ui::Point{150, 45}, both);
    EXPECT_EQ(view->moving(), 0u);
    ASSERT_TRUE(view->rangeSelection);
    EXPECT_EQ(view->rangeSelection->start, CMTimeMake(5, 1));
    // From 5 s to 15 s is 10 s, plus one frame, because the frame under the right edge belongs to
    // the range.
    EXPECT_EQ(CMTimeCompare(view->rangeSelection->duration, KW_CMTimeSaferAdd(CMTimeMake(10, 1), frames(1))), 0);
    ASSERT_NE(view->rangeSelected(), nullptr);
    EXPECT_TRUE(view->isRootRangeSelected(rootOf(a)));
    EXPECT_TRUE(view->isRootRangeSelected(rootOf(b)));
    EXPECT_TRUE(view->isRootRangeSelected(rootOf(c)));
    EXPECT_FALSE(view->isRootRangeSelected(rootOf(d)));
    // The same answer as a set. It holds the three rows crossed and not D, which was the selected
    // object before the drag began.
    QVTimelineRootSet fed;
    view->getRangeSelectedRoots(&fed);
    EXPECT_EQ(fed, (QVTimelineRootSet{rootOf(a), rootOf(b), rootOf(c)})) << "what the range edits work on";

    // With the range gone, a drag of at most 4 points makes a range of no
    // length at its left edge.
    view->updateSelection();
    press(ui::Point{200, 65}, both);
    // Three points are too little for a span and count as a click. Row 3 lies at y 60 to 80, and x
    // 200 is 20 s.
    dragTo(ui::Point{203, 65}, both);
    release(ui::Point{203, 65}, both);
    EXPECT_EQ(view->rangeSelection->start, CMTimeMake(20, 1));
    EXPECT_EQ(view->rangeSelection->duration.value, 0);
    EXPECT_TRUE(view->isRootRangeSelected(rootOf(d)));
    EXPECT_FALSE(view->isRootRangeSelected(rootOf(a))) << "a new range replaces the rows";
}

TEST_F(TimelineViewTest, PressesOnTheRangeMoveItOrAnEdgeAndShiftAndCommandChangeItsRows)
{
    QVSceneNode* a = layer("A", 0, 300);
    QVSceneNode* b = layer("B", 0, 300);
    QVSceneNode* c = layer("C", 0, 300);
    QVSceneNode* d = layer("D", 0, 300);
    view->roots = {rootOf(a), rootOf(b), rootOf(c), rootOf(d)};
    const KWTimeRange initial(CMTimeMake(5, 1), CMTimeMake(10, 1)); // x 50 to 150
    // Brings back the same start for each part: the range, then a map with the four rows in it,
    // from which C and D are taken out. A and B remain, so rows 0 and 1 are inside the range
    // selection and rows 2 and 3 outside.
    const auto reset = [&] {
        view->rangeSelection = initial;
        view->globalTimeRangeSelectionDone(true);
        (*view->rangeSelected())[rootOf(c)] = false;
        (*view->rangeSelected())[rootOf(d)] = false;
    };
    const CMTime fd = frames(1);
    // The last frame is measured and not the end, since that is the frame the right edge stands
    // on.
    const auto last = [&] { return KW_CMTimeSaferSubtract(view->rangeSelection->getEnd(), fd); };
    const CMTime initialLast = KW_CMTimeSaferSubtract(initial.getEnd(), fd);

    struct Case {
        const char* what;
        double x;
        int row;
        std::uint32_t mode;
        CMTime start;       // after a drag of 20 points (2 s) to the right
        double lastShift;   // seconds the last frame moved
    };
    // The shift counts from where the press was, not from the edge: pressed at 53 and dragged to
    // 73, the start goes from 5 s to 7 s and not to 7.3 s. Moving one edge leaves the other in
    // place, so the length changes; moving the body keeps it.
    const Case cases[] = {
        {"the body moves the whole range", 100, 0, kQVTimelineMoveRange, CMTimeMake(7, 1), 2},
        {"within 6 points of the left edge moves the start", 53, 1, kQVTimelineMoveRangeStart, CMTimeMake(7, 1), 0},
        {"within 6 points of the right edge moves the end", 147, 0, kQVTimelineMoveRangeEnd, CMTimeMake(5, 1), 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        reset();
        const double y = k.row * TestTimeline::kRowHeight + 5;
        press(ui::Point{k.x, y});
        EXPECT_EQ(view->moving(), k.mode);
        dragTo(ui::Point{k.x + 20, y});
        release(ui::Point{k.x + 20, y});
        EXPECT_EQ(view->rangeSelection->start, k.start);
        EXPECT_NEAR(CMTimeGetSeconds(KW_CMTimeSaferSubtract(last(), initialLast)), k.lastShift, 1e-9);
    }

    // Shift on a row outside the range adds the rows from it to the pointer.
    reset();
    // The point lies within the range in time but on a row that is not part of it. Shift takes in
    // that row, and the drag up to row 2 adds the row between.
    press(ui::Point{100, 3 * TestTimeline::kRowHeight + 5}, ui::kShiftKeyMask);
    EXPECT_EQ(view->moving(), kQVTimelineRangeSelectAdd);
    dragTo(ui::Point{100, 2 * TestTimeline::kRowHeight + 5}, ui::kShiftKeyMask);
    release(ui::Point{100, 2 * TestTimeline::kRowHeight + 5}, ui::kShiftKeyMask);
    EXPECT_TRUE(view->isRootRangeSelected(rootOf(c)));
    EXPECT_TRUE(view->isRootRangeSelected(rootOf(d)));
    EXPECT_TRUE(view->isRootRangeSelected(rootOf(a))) << "the rows it had stay";
    EXPECT_EQ(*view->rangeSelection, initial) << "the time stays";

    // Command takes a row out (and nothing moves), or puts one in and moves the range.
    reset();
    press(ui::Point{100, 5}, ui::kCommandKeyMask);
    // Taking the row out turns the press into a click, so a drag after it would not carry the
    // range along for the rows that remain.
    EXPECT_EQ(view->moving(), kQVTimelineClickOnly);
    release(ui::Point{100, 5}, ui::kCommandKeyMask);
    EXPECT_FALSE(view->isRootRangeSelected(rootOf(a)));
    press(ui::Point{100, 2 * TestTimeline::kRowHeight + 5}, ui::kCommandKeyMask);
    // C was outside, so command puts it in and the press goes on as a move: 10 points to the right
    // take the start from 5 s to 6 s.
    EXPECT_EQ(view->moving(), kQVTimelineMoveRange);
    dragTo(ui::Point{110, 2 * TestTimeline::kRowHeight + 5}, ui::kCommandKeyMask);
    release(ui::Point{110, 2 * TestTimeline::kRowHeight + 5}, ui::kCommandKeyMask);
    EXPECT_TRUE(view->isRootRangeSelected(rootOf(c)));
    EXPECT_EQ(view->rangeSelection->start, CMTimeMake(6, 1));
}

// --- Snaps and modifier keys -------------------------------------------------------------------

TEST_F(TimelineViewTest, TheSnapListHoldsTheCurrentTimeZeroAndTheRowsSnapsOnceEach)
{
    view->roots = {nullptr, nullptr};
    view->findSnaps();
    // Current time 0 and time 0 are one snap; the rows add 5 and 15 frames.
    ASSERT_EQ(view->snaps().size(), 3u);
    EXPECT_EQ(CMTimeCompare(view->snaps()[0].time, kCMTimeZero), 0);
    EXPECT_FALSE(view->snaps()[0].color.has_value());
    EXPECT_EQ(CMTimeCompare(view->snaps()[1].time, frames(5)), 0);
    EXPECT_EQ(CMTimeCompare(view->snaps()[2].time, frames(15)), 0);

    view->currentTime = frames(15);
    view->findSnaps();
    EXPECT_EQ(view->snaps().size(), 3u);
    // Index 2 is the right place because the list is in order of time: 0, 5, 15. The current time
    // now equals the snap of row 1, and the entry without colour is the one that stayed.
    EXPECT_FALSE(view->snaps()[2].color.has_value()); // the first of equal times stays
}

TEST_F(TimelineViewTest, ShiftInvertsSnappingAndOptionArmsSlippingThroughTheNotification)
{
    // Snapping is off to begin with, so inverting it by shift turns it on; with snapping on, the
    // same key would turn it off.
    EXPECT_FALSE(view->isSnapping());
    // The modifier flags travel as a decimal string under eventKey, as the notification carries
    // text; the view has to turn it back into a number.
    rt::NotificationCenter::defaultCenter().post(QVTimelineViewFlagsChangedNotification, nullptr,
                                                 {{"eventKey", std::to_string(ui::kShiftKeyMask | ui::kOptionKeyMask)}});
    EXPECT_TRUE(view->isSnapping());
    EXPECT_TRUE(view->slipping());
    EXPECT_TRUE(view->shortcutting());
    ui::Event flags;
    flags.type = ui::EventType::flagsChanged;
    // Shift is gone, so snapping returns to off. Option is still down, but together with command
    // it arms neither slipping nor the shortcut.
    flags.modifierFlags = ui::kOptionKeyMask | ui::kCommandKeyMask;
    view->flagsChanged(flags);
    EXPECT_FALSE(view->isSnapping());
    EXPECT_FALSE(view->slipping());
    EXPECT_FALSE(view->shortcutting());
}

// --- Drawing --------------------------------------------------------------------------------

/// The bytes of `src` drawn over an opaque `dst`.
ui::Color over(const ui::Color& src, const ui::Color& dst)
{
    // Plain source-over blending on an opaque ground: a white of alpha 0.25 over black gives 0.25
    // in each component. The result is opaque, so calls can be nested for several layers,
    // innermost first.
    const double a = src.alpha;
    return ui::Color::rgb(src.red * a + dst.red * (1 - a), src.green * a + dst.green * (1 - a),
                          src.blue * a + dst.blue * (1 - a));
}

::testing::AssertionResult pixelIs(const ui::Image& image, int x, int y, const ui::Color& c)
{
    // The pixel holds red in its top byte, then green, then blue; the lowest byte is not looked
    // at.
    const std::uint32_t p = image.pixel(x, y);
    const int got[3] = {int(p >> 24), int((p >> 16) & 0xFF), int((p >> 8) & 0xFF)};
    const int want[3] = {int(std::lround(c.red * 255)), int(std::lround(c.green * 255)), int(std::lround(c.blue * 255))};
    // Two steps out of 255 are allowed for each component, enough for rounding in the blending but
    // not for a missing layer of colour.
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > 2)
            return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got[0] << "," << got[1]
                                                 << "," << got[2] << ", want " << want[0] << "," << want[1] << ","
                                                 << want[2];
    return ::testing::AssertionSuccess();
}

class TimelineViewDrawingTest : public TimelineViewTest {
protected:
    TimelineViewDrawingTest()
    {
        // At 10 points a second the scene ends at x 100, so the columns up to 99 are inside and
        // 100 is the first outside.
        scene().setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(10, 1))); // 0 to 100 points
        // Two rows without layers, whose own drawing does nothing, so what shows in the picture
        // was painted by the view.
        view->roots = {nullptr, nullptr};
    }
    ui::Image render() { return ui::offscreen::renderToImage(*window); }

    const ui::Color inside = ui::SystemColor::windowBackgroundColor();
    // Two versions of one shade: this opaque one paints what lies beyond the scene, while the
    // translucent one below is laid over it or over the inside by the play range.
    const ui::Color outside = ContextSpecificAdditions::qvTimelinePlayRangeOutsideAreasColorNoAlpha();
    const ui::Color shade = ContextSpecificAdditions::qvTimelinePlayRangeOutsideAreasColor();
};

TEST_F(TimelineViewDrawingTest, TheSceneSpanAndThePlayRangeShadeTheRows)
{
    ui::Image image = render();
    EXPECT_TRUE(pixelIs(image, 50, 90, inside));
    EXPECT_TRUE(pixelIs(image, 99, 90, inside));
    EXPECT_TRUE(pixelIs(image, 100, 90, outside));
    EXPECT_TRUE(pixelIs(image, 399, 10, outside));

    // A play range from 2 to 5 s shades both sides of it.
    view->playRange = KWTimeRange(CMTimeMake(2, 1), CMTimeMake(3, 1));
    view->setNeedsDisplay();
    image = render();
    EXPECT_TRUE(pixelIs(image, 10, 50, over(shade, inside)));
    EXPECT_TRUE(pixelIs(image, 19, 50, over(shade, inside)));
    EXPECT_TRUE(pixelIs(image, 20, 50, inside));
    EXPECT_TRUE(pixelIs(image, 49, 50, inside));
    EXPECT_TRUE(pixelIs(image, 50, 50, over(shade, inside)));
    // Beyond the scene and outside the play range both apply, so the translucent shade lies on the
    // opaque one. The order matters to the expected value.
    EXPECT_TRUE(pixelIs(image, 200, 50, over(shade, outside)));

    // A play range equal to the scene shades only what lies beyond it.
    view->playRange = scene().getTimeRange();
    image = render();
    EXPECT_TRUE(pixelIs(image, 0, 50, inside));
    EXPECT_TRUE(pixelIs(image, 99, 50, inside));
    EXPECT_TRUE(pixelIs(image, 100, 50, over(shade, outside)));
}

TEST_F(TimelineViewDrawingTest, NothingIsDrawnWithoutADocument)
{
    view->setWindowDocument(nullptr);
    const ui::Image image = render();
    EXPECT_TRUE(pixelIs(image, 50, 50, window->backgroundColor()));
    // The background method is not even reached, so its code may count on having a document.
    EXPECT_EQ(view->backgroundDraws, 0);
}

TEST_F(TimelineViewDrawingTest, MarkersCrossEveryRowInTheirLightColourAndIndicesWrap)
{
    auto* markers = new QVTimeMarkerSet();
    QVTimeMarker nine(CMTimeMake(7, 1));
    nine.color = 9; // wraps to red
    markers->insert(nine);
    QVTimeMarker blue(CMTimeMake(3, 1));
    blue.color = 2;
    markers->insert(blue);
    scene().getRootChannel()->setTimeMarkers(markers);

    const ui::Image image = render();
    // The rows end at y 40, so 50 and 97 show that a marker runs down the whole view and not just
    // through the rows.
    for (int y : {2, 50, 97}) {
        EXPECT_TRUE(pixelIs(image, 70, y, over(*QVTimingMarkerColors::light(0), inside))) << y;
        EXPECT_TRUE(pixelIs(image, 30, y, over(*QVTimingMarkerColors::light(2), inside))) << y;
    }
    // The columns next to the line are untouched: it is one pixel wide and not blurred over two.
    EXPECT_TRUE(pixelIs(image, 69, 50, inside));
    EXPECT_TRUE(pixelIs(image, 71, 50, inside));
}

TEST_F(TimelineViewDrawingTest, TheBoxTheSnappedLineAndSnapLinesInTheStartingRowOnly)
{
    view->snaps() = {QVTimeSnap(ui::Color::rgb(0, 1, 0), QVTimeSnap::kPoint, CMTimeMake(8, 1)),
                     QVTimeSnap(std::nullopt, QVTimeSnap::kPoint, CMTimeMake(6, 1))};
    press(ui::Point{20, 5});
    dragTo(ui::Point{60, 30});
    // Put in again after the drag, so the picture depends on these two snaps whatever the gesture
    // did to the list.
    view->snaps() = {QVTimeSnap(ui::Color::rgb(0, 1, 0), QVTimeSnap::kPoint, CMTimeMake(8, 1)),
                     QVTimeSnap(std::nullopt, QVTimeSnap::kPoint, CMTimeMake(6, 1))};
    ui::Image image = render();
    const ui::Color boxFill = ContextSpecificAdditions::qvTimelineSelectionBoxBackgroundColor();
    const ui::Color boxLine = ContextSpecificAdditions::qvTimelineSelectionBoxColor();
    EXPECT_TRUE(pixelIs(image, 40, 20, over(boxFill, inside)));
    // The border lies on the fill, which lies on the background, so the expected colour is nested
    // twice. The point is on the left edge, x 20.
    EXPECT_TRUE(pixelIs(image, 20, 20, over(boxLine, over(boxFill, inside))));
    EXPECT_TRUE(pixelIs(image, 40, 40, inside));
    // Not snapping: no snap lines.
    EXPECT_TRUE(pixelIs(image, 80, 10, inside));

    // Shift turns snapping on for the gesture: the coloured snap is drawn in
    // the row the press started in, the colourless one nowhere.
    ui::Event shift;
    shift.type = ui::EventType::flagsChanged;
    shift.modifierFlags = ui::kShiftKeyMask;
    view->flagsChanged(shift);
    view->setSnapped(true, CMTimeMake(9, 1));
    image = render();
    EXPECT_TRUE(pixelIs(image, 80, 10, ui::Color::rgb(0, 1, 0)));
    // The line keeps clear of the row's top pixel, and at y 30 below, in row 1, there is none at
    // all.
    EXPECT_TRUE(pixelIs(image, 80, 0, inside));
    EXPECT_TRUE(pixelIs(image, 80, 30, inside));
    EXPECT_TRUE(pixelIs(image, 70, 10, inside));
    // The snapped line runs down the whole dirty rect.
    const ui::Color snapped = ContextSpecificAdditions::qvTimelineForegroundSnappedLineColor();
    EXPECT_TRUE(pixelIs(image, 90, 5, snapped));
    EXPECT_TRUE(pixelIs(image, 90, 95, snapped));

    release(ui::Point{60, 30});
    image = render();
    // The release takes away both the box and the snapped line, with no further call to
    // setSnapped().
    EXPECT_TRUE(pixelIs(image, 40, 20, inside));
    EXPECT_TRUE(pixelIs(image, 90, 50, inside));
}

TEST_F(TimelineViewDrawingTest, StippledLinesMarkTheLabelledMajorStepsUpToTheSceneEnd)
{
    QVTimingCoordinator coordinator(objc->getDocument());
    QVTimeAxis axis(ui::Rect(0, 0, 400, 20));
    axis.setTimingCoordinator(&coordinator);
    coordinator.addView(view.get());
    // A display range of 40 s over 400 points gives the 10 points a second that the timeline here
    // answers with; the assertion below guards it, since lines and rows would otherwise use
    // different scales.
    coordinator.computePixelsAndFrames(KWTimeRange(kCMTimeZero, CMTimeMake(40, 1)));
    view->setTimeAxis(&axis);
    ASSERT_NEAR(coordinator.getPixelsPerSecond(), 10.0, 1e-9);

    // Lines stand where the frame is both a major and a label step.
    const std::int64_t big = std::llround(CMTimeGetSeconds(coordinator.getSecondsPerBigStep()) * 30);
    const std::int64_t text = std::llround(CMTimeGetSeconds(coordinator.getSecondsPerTextStep()) * 30);
    ASSERT_GT(big, 0);
    ASSERT_GT(text, 0);
    // A frame that is a multiple of both steps is a multiple of their least common multiple. With
    // steps of 30 and 20 frames, say, the lines would stand every 60 frames, or 20 points.
    const std::int64_t both = std::lcm(big, text);
    const int x1 = static_cast<int>(std::lround(both / 30.0 * 10));
    ASSERT_GE(x1, 10);
    // The second line position has to lie within the picture, as its pixel is read further down.
    ASSERT_LT(2 * x1, 400);
    // The scene ends between the first line after zero and the next.
    scene().setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(both * 3, 60)));

    // The scene now ends at both * 3 / 60 s, one and a half times the distance of the first line,
    // so x1 is inside it and 2 * x1 beyond.
    const ui::Image image = render();
    const ui::Color stipple = ContextSpecificAdditions::qvTimelineStippledLineColor();
    for (int x : {0, x1}) {
        EXPECT_TRUE(pixelIs(image, x, 0, over(stipple, inside))) << x;
        EXPECT_TRUE(pixelIs(image, x, 1, over(stipple, inside))) << x;
        EXPECT_TRUE(pixelIs(image, x, 2, inside)) << x; // two on, two off
        EXPECT_TRUE(pixelIs(image, x, 4, over(stipple, inside))) << x;
    }
    EXPECT_TRUE(pixelIs(image, x1 + 1, 0, inside));
    EXPECT_TRUE(pixelIs(image, 2 * x1, 0, outside)); // beyond the scene's end
    // The axis and the coordinator live in this test while the view lives in the fixture, so both
    // ties are cut before they go out of scope.
    view->setTimeAxis(nullptr);
    coordinator.removeView(view.get());
}

TEST_F(TimelineViewDrawingTest, TheCachedBackgroundIsRestoredUntilAChangeSwitchesTheCacheOff)
{
    // Drawn without the cache, this is the picture the cached ones are compared with.
    const ui::Image live = render();
    EXPECT_EQ(view->backgroundDraws, 1);

    view->setUsesViewRectCache(true);
    view->setNeedsDisplay();
    ui::Image image = render();
    EXPECT_EQ(view->backgroundDraws, 2); // drawn once, into the cache
    EXPECT_FALSE(view->viewRectCacheNeedsRedraw());
    ASSERT_NE(view->viewRectCache(), nullptr);
    EXPECT_TRUE(view->viewRectCache()->isValid());
    // Going through the cache must not change one pixel, neither when it is filled here nor when
    // it is restored below.
    EXPECT_TRUE(image == live);

    view->setNeedsDisplay();
    image = render();
    EXPECT_EQ(view->backgroundDraws, 2); // restored
    EXPECT_TRUE(image == live);

    // Any change switches the cache off and marks it stale.
    view->reloadData();
    EXPECT_FALSE(view->usesViewRectCache());
    image = render();
    // With the cache off the background is painted live again, so the count goes up although the
    // picture is the same.
    EXPECT_EQ(view->backgroundDraws, 3);
    EXPECT_TRUE(image == live);
}

} // namespace timelineview_test
