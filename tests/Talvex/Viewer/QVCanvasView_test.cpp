// The split canvas: the sub-view rectangles of every layout at odd sizes,
// which viewer state stays active across layout switches, and the dividers
// between neighbouring viewers (found, chained, attached, dragged within the
// viewers' minimum sizes, with their cursor areas), and the headset mirror's
// timer of a viewer that a switch removes.

#include <Talvex/Viewer/QVCanvasView.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui/Event.h>
#include <ui/NibRegistry.h>

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace {

using ui::Rect;

class QVCanvasViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        // Plain views stand in for viewers: the layout and divider maths
        // need only their frames.
        ui::NibRegistry::registerBuilder<QVCanvasView>(QVCanvasView::kViewerNibName, [this](QVCanvasView& owner) {
            if (failAt == owner.loadingSubview())
                return;
            owner.setLoadedQVGLViewer(std::make_shared<ui::View>());
        });
    }
    void TearDown() override
    {
        ui::NibRegistry::remove(QVCanvasView::kViewerNibName);
        rt::MainLoop::install(nullptr);
    }

    std::unique_ptr<QVCanvasView> canvas(double w, double h, int layout)
    {
        auto view = std::make_unique<QVCanvasView>(Rect(0, 0, w, h));
        view->setSubViewLayoutForCanvas(layout, 0, 1);
        return view;
    }
    static std::vector<Rect> frames(const QVCanvasView& view)
    {
        std::vector<Rect> out;
        for (const auto& sub : view.subviews())
            out.push_back(sub->frame());
        return out;
    }
    // A press and drag in the canvas view's coordinates (y up); the window's
    // y grows downwards from the canvas's top edge.
    static ui::Event mouse(const QVCanvasView& view, ui::EventType type, double x, double y)
    {
        ui::Event e;
        e.type = type;
        e.locationInWindow = {x, view.frame().height() - y};
        return e;
    }
    static void drag(QVCanvasView& view, double x, double y, double dx, double dy)
    {
        view.makeDividers();
        ASSERT_TRUE(view.canvasMouseDown(mouse(view, ui::EventType::leftMouseDown, x, y)));
        EXPECT_TRUE(view.canvasMouseDragged(mouse(view, ui::EventType::leftMouseDragged, x + dx, y + dy)));
        view.mouseUp(mouse(view, ui::EventType::leftMouseUp, x + dx, y + dy));
    }

    rt::ManualLoop loop;
    int failAt = -1;
};

TEST_F(QVCanvasViewTest, EveryLayoutTilesAnOddSizedCanvasWithWholePointHalves)
{
    struct Case {
        int layout;
        double w, h;
        std::vector<Rect> rects;
    };
    const std::vector<Case> cases = {
        {0, 1001, 601, {{0, 0, 1001, 601}}},
        {1, 1001, 601, {{0, 0, 1001, 601}}},
        {9, 1001, 601, {{0, 0, 1001, 601}}},
        {2, 1001, 601, {{0, 0, 500, 601}, {500, 0, 501, 601}}},
        {3, 1001, 601, {{0, 301, 1001, 300}, {0, 0, 1001, 301}}},
        {4, 1001, 601, {{0, 301, 500, 300}, {500, 301, 501, 300}, {0, 0, 1001, 301}}},
        {5, 1001, 601, {{0, 301, 500, 300}, {0, 0, 500, 301}, {500, 0, 501, 601}}},
        {6, 1001, 601, {{0, 401, 500, 200}, {0, 201, 500, 200}, {0, 0, 500, 201}, {500, 0, 501, 601}}},
        {6, 1000, 600, {{0, 400, 500, 200}, {0, 200, 500, 200}, {0, 0, 500, 200}, {500, 0, 500, 600}}},
        {7, 1001, 601, {{0, 301, 500, 300}, {500, 301, 501, 300}, {0, 0, 500, 301}, {500, 0, 501, 301}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " at " << c.w << " x " << c.h);
        EXPECT_EQ(QVCanvasView::layoutRects(c.layout, c.w, c.h), c.rects);
        // Independently: the rectangles cover the canvas without overlap.
        double area = 0;
        for (std::size_t i = 0; i < c.rects.size(); ++i) {
            area += c.rects[i].width() * c.rects[i].height();
            for (std::size_t j = i + 1; j < c.rects.size(); ++j)
                EXPECT_FALSE(c.rects[i].intersects(c.rects[j]));
        }
        EXPECT_EQ(area, c.w * c.h);
        // The canvas view places its viewers there.
        auto view = canvas(c.w, c.h, c.layout);
        EXPECT_EQ(frames(*view), c.rects);
    }
}

TEST_F(QVCanvasViewTest, TheActiveViewerStateFollowsIntoTheNextLayout)
{
    auto view = canvas(1000, 600, 7);
    // Quad, bottom-right (viewer state 3) active → single.
    ui::View* single = view->setSubViewLayoutForCanvas(1, 3, 7);
    ASSERT_EQ(view->subviews().size(), 1u);
    EXPECT_EQ(single, view->subviews()[0].get());
    EXPECT_EQ(view->subViewMapRow(1), (std::array<int, 4>{3, 1, 2, 0}));
    EXPECT_EQ(view->viewIndexFromCanvasLayout(1, single), 3);
    // Back to the quad: position 3 is active again, showing state 3.
    ui::View* quad = view->setSubViewLayoutForCanvas(7, 0, 1);
    ASSERT_EQ(view->subviews().size(), 4u);
    EXPECT_EQ(quad, view->subviews()[3].get());
    EXPECT_EQ(view->activeSubViewOfLayout(7), 3);
    EXPECT_EQ(view->viewIndexFromCanvasLayout(7, quad), 3);
    EXPECT_EQ(view->viewIndexFromCanvasLayout(7, nullptr), 3);
    // A view that is not a sub-view counts as position 0.
    ui::View stranger;
    EXPECT_EQ(view->viewIndexFromCanvasLayout(1, &stranger), 3);
    // Side by side with the top-left of the quad active: state 0 is shown at
    // position 0, which is visible, so nothing is exchanged.
    ui::View* split = view->setSubViewLayoutForCanvas(2, 0, 7);
    EXPECT_EQ(split, view->subviews()[0].get());
    EXPECT_EQ(view->subViewMapRow(2), (std::array<int, 4>{0, 1, 2, 3}));
}

// Viewers that mirror the headset stop their refresh timer when a layout
// switch takes them out of the canvas; the others are left as they are.
TEST_F(QVCanvasViewTest, ALayoutSwitchStopsTheMirrorTimerOfTheViewersItRemoves)
{
    QVDocument document(false);
    document.getScene()->getSettings().set360ProjectMode(static_cast<QV360ProjectMode>(1));
    ui::NibRegistry::registerBuilder<QVCanvasView>(QVCanvasView::kViewerNibName, [&](QVCanvasView& owner) {
        auto viewer = std::make_shared<QVGLViewer>(Rect(0, 0, 100, 100));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(&document);
        viewer->setViewerState(document.getViewerState(static_cast<std::uint32_t>(owner.loadingSubview())));
        owner.setLoadedQVGLViewer(viewer);
    });
    auto view = canvas(1000, 600, 2);
    ASSERT_EQ(view->subviews().size(), 2u);
    auto mirroring = std::dynamic_pointer_cast<QVGLViewer>(view->subviews()[0]);
    auto plain = std::dynamic_pointer_cast<QVGLViewer>(view->subviews()[1]);
    ASSERT_NE(mirroring, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(mirroring->getViewerState(), plain->getViewerState());
    mirroring->mirrorHMD();
    ASSERT_TRUE(mirroring->hmdIsMirroring());
    ASSERT_TRUE(mirroring->hmdMirrorTimerRuns());

    view->setSubViewLayoutForCanvas(1, 0, 2);
    EXPECT_FALSE(mirroring->hmdMirrorTimerRuns()) << "the removed viewer's timer stopped";
    EXPECT_TRUE(mirroring->hmdIsMirroring()) << "the viewer state still mirrors: the next viewer takes it up";
    EXPECT_FALSE(plain->hmdMirrorTimerRuns());
    EXPECT_FALSE(plain->hmdIsMirroring());
    view->setSubViewLayoutForCanvas(2, 0, 1); // and once more without any mirror
    mirroring->getViewerState()->setMirrorHMD(false);
}

TEST_F(QVCanvasViewTest, ANewSizeLaysTheLayoutOutAgain)
{
    auto view = canvas(1000, 600, 7);
    view->setFrame(Rect(0, 0, 1001, 601));
    EXPECT_EQ(frames(*view), QVCanvasView::layoutRects(7, 1001, 601));
    EXPECT_EQ(view->currentLayout(), 7);
    // The dividers follow the new edges at once (no divider search by hand).
    EXPECT_NE(view->findDivider(Rect(497, 301, 6, 300)), nullptr) << "the top vertical divider at x = 500";
    EXPECT_EQ(view->cursorAt(ui::Point{500, 100}), "resizeLeftRight");
}

// A layout switch finds the new layout's dividers and cursor areas itself,
// so that the first press on a divider drags it.
TEST_F(QVCanvasViewTest, ALayoutSwitchFindsItsDividersSoTheFirstPressDrags)
{
    auto view = canvas(1000, 600, 2);
    ASSERT_EQ(view->dividers().size(), 1u);
    EXPECT_EQ(view->dividers()[0].bounds(), Rect(497, 0, 6, 600));
    EXPECT_EQ(view->cursorAt(ui::Point{500, 300}), "resizeLeftRight");
    ASSERT_TRUE(view->canvasMouseDown(mouse(*view, ui::EventType::leftMouseDown, 500, 300)));
    EXPECT_TRUE(view->canvasMouseDragged(mouse(*view, ui::EventType::leftMouseDragged, 540, 300)));
    view->mouseUp(mouse(*view, ui::EventType::leftMouseUp, 540, 300));
    EXPECT_EQ(frames(*view), (std::vector<Rect>{{0, 0, 540, 600}, {540, 0, 460, 600}}));
    view->setSubViewLayoutForCanvas(3, 0, 2);
    ASSERT_EQ(view->dividers().size(), 1u);
    EXPECT_EQ(view->dividers()[0].bounds(), Rect(0, 297, 1000, 6)) << "stacked: one horizontal divider";
    EXPECT_EQ(view->cursorAt(ui::Point{500, 300}), "resizeUpDown");
}

TEST_F(QVCanvasViewTest, AViewerThatCannotBeMadeIsLeftOut)
{
    failAt = 1;
    rt::LogCapture log;
    auto view = canvas(1000, 600, 7);
    EXPECT_TRUE(log.contains("Unable to load nib"));
    ASSERT_EQ(view->subviews().size(), 3u);
    EXPECT_EQ(view->subviews()[1]->frame(), Rect(0, 0, 500, 300)); // position 2's rectangle
}

TEST_F(QVCanvasViewTest, TheQuadHasFourDividersAttachedInPairsWithCrossHairsAtTheCentre)
{
    auto view = canvas(1000, 600, 7);
    view->resetCursorRects();
    const auto& dividers = view->dividers();
    ASSERT_EQ(dividers.size(), 4u);
    EXPECT_EQ(dividers[0].bounds(), Rect(497, 300, 6, 300));
    EXPECT_EQ(dividers[1].bounds(), Rect(0, 297, 500, 6));
    EXPECT_EQ(dividers[2].bounds(), Rect(500, 297, 500, 6));
    EXPECT_EQ(dividers[3].bounds(), Rect(497, 0, 6, 300));
    EXPECT_TRUE(dividers[0].isVertical());
    EXPECT_TRUE(dividers[1].isHorizontal());
    ASSERT_EQ(dividers[0].numAttached(), 1);
    EXPECT_EQ(dividers[0].attachedDivider(0), 3);
    ASSERT_EQ(dividers[1].numAttached(), 1);
    EXPECT_EQ(dividers[1].attachedDivider(0), 2);
    EXPECT_EQ(view->cursorAt({500, 300}), "JXCursorCrossHairs");
    EXPECT_EQ(view->cursorAt({499, 450}), "resizeLeftRight");
    EXPECT_EQ(view->cursorAt({250, 299}), "resizeUpDown");
    EXPECT_EQ(view->cursorAt({250, 450}), "");

    auto split = canvas(1000, 600, 2);
    split->resetCursorRects();
    EXPECT_EQ(split->cursorAt({500, 300}), "resizeLeftRight");
    EXPECT_EQ(split->cursorAt({500, 1}), ""); // the ends are not resize areas
}

TEST_F(QVCanvasViewTest, DraggingTheQuadsVerticalDividerMovesItsAttachedDividerToo)
{
    auto view = canvas(1000, 600, 7);
    drag(*view, 499, 450, 20, 0);
    EXPECT_EQ(frames(*view), (std::vector<Rect>{{0, 300, 520, 300}, {520, 300, 480, 300}, {0, 0, 520, 300},
                                                 {520, 0, 480, 300}}));
    EXPECT_FALSE(view->draggingDivider());
}

TEST_F(QVCanvasViewTest, TheColumnOfThreeSharesADragBetweenTheRowsOnTheFarSide)
{
    struct Case {
        const char* name;
        double y, dy;
        std::vector<Rect> rects;
    };
    const std::vector<Case> cases = {
        // The lower divider 10 up: the bottom row grows by 10, the two above
        // lose 5 each.
        {"lower", 200, 10, {{0, 406, 500, 195}, {0, 211, 500, 195}, {0, 0, 500, 211}, {500, 0, 501, 601}}},
        // The upper divider 10 down: the top row grows by 10, the two below
        // lose 5 each.
        {"upper", 400, -10, {{0, 391, 500, 210}, {0, 196, 500, 195}, {0, 0, 500, 196}, {500, 0, 501, 601}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = canvas(1001, 601, 6);
        drag(*view, 250, c.y, 0, c.dy);
        EXPECT_EQ(frames(*view), c.rects);
    }
}

TEST_F(QVCanvasViewTest, ADividerStopsAtTheViewersMinimumAndComesBackOnlyPastThatPoint)
{
    auto view = canvas(1000, 600, 2);
    view->makeDividers();
    auto at = [&](double x) { return mouse(*view, ui::EventType::leftMouseDragged, x, 300); };
    ASSERT_TRUE(view->canvasMouseDown(mouse(*view, ui::EventType::leftMouseDown, 499, 300)));
    struct Step {
        double x;
        double leftWidth;
    };
    // The desired width runs 500 → 200 → 150 → 180 → 280.
    const Step steps[] = {{199, 256}, {149, 256}, {179, 256}, {279, 280}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        EXPECT_TRUE(view->canvasMouseDragged(at(s.x)));
        EXPECT_EQ(view->subviews()[0]->frame(), Rect(0, 0, s.leftWidth, 600));
        EXPECT_EQ(view->subviews()[1]->frame(), Rect(s.leftWidth, 0, 1000 - s.leftWidth, 600));
    }
    // Two viewers cannot fit below twice the minimum: a canvas of 400 points
    // keeps its layout.
    auto narrow = canvas(400, 600, 2);
    drag(*narrow, 199, 300, 50, 0);
    EXPECT_EQ(frames(*narrow), (std::vector<Rect>{{0, 0, 200, 600}, {200, 0, 200, 600}}));
}

TEST_F(QVCanvasViewTest, SizesStayWholeAndChainsKeepTheirTotalOverFractionalDrags)
{
    auto view = canvas(1001, 601, 6);
    view->makeDividers();
    ASSERT_TRUE(view->canvasMouseDown(mouse(*view, ui::EventType::leftMouseDown, 250, 200)));
    for (double y : {203.5, 207.25, 190.75, 196.125})
        view->canvasMouseDragged(mouse(*view, ui::EventType::leftMouseDragged, 250, y));
    double column = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const Rect f = view->subviews()[i]->frame();
        EXPECT_EQ(f.height(), std::floor(f.height()));
        EXPECT_EQ(f.minY(), std::floor(f.minY()));
        column += f.height();
    }
    EXPECT_EQ(column, 601);
    // The rows still stack without gaps.
    EXPECT_EQ(view->subviews()[2]->frame().maxY(), view->subviews()[1]->frame().minY());
    EXPECT_EQ(view->subviews()[1]->frame().maxY(), view->subviews()[0]->frame().minY());
    EXPECT_EQ(view->subviews()[0]->frame().maxY(), 601);
}

// Two over one: the bottom view borders both top views, so its edge is two
// horizontal dividers on one line, attached to each other. A press where the
// vertical divider meets them takes the vertical one and the right one (the
// left one ends just before x = 500) and moves both ways at once; the bottom
// view, changed by the first horizontal divider, is not changed again.
TEST_F(QVCanvasViewTest, APressAtAMeetingPointDragsBothWaysAndEachViewChangesOnce)
{
    auto view = canvas(1000, 600, 4);
    view->makeDividers();
    const auto& dividers = view->dividers();
    ASSERT_EQ(dividers.size(), 3u);
    const QVCanvasDivider* left = view->findDivider(Rect(0, 297, 500, 6));
    const QVCanvasDivider* right = view->findDivider(Rect(500, 297, 500, 6));
    const QVCanvasDivider* vertical = view->findDivider(Rect(497, 300, 6, 300));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_NE(vertical, nullptr);
    EXPECT_EQ(left->numAttached(), 1);
    EXPECT_EQ(right->numAttached(), 1);
    EXPECT_EQ(vertical->numAttached(), 0);

    ASSERT_TRUE(view->canvasMouseDown(mouse(*view, ui::EventType::leftMouseDown, 500, 300)));
    const auto& dragged = view->draggingDividers();
    EXPECT_EQ(dragged[0], static_cast<int>(vertical - dividers.data()));
    EXPECT_EQ(dragged[1], static_cast<int>(right - dividers.data()));
    EXPECT_EQ(dragged[2], -1);
    EXPECT_TRUE(view->canvasMouseDragged(mouse(*view, ui::EventType::leftMouseDragged, 540, 350)));
    view->mouseUp(mouse(*view, ui::EventType::leftMouseUp, 540, 350));
    EXPECT_EQ(frames(*view), (std::vector<Rect>{{0, 350, 540, 250}, {540, 350, 460, 250}, {0, 0, 1000, 350}}));
}

TEST_F(QVCanvasViewTest, APressOffTheDividersStartsNoDrag)
{
    auto view = canvas(1000, 600, 7);
    view->makeDividers();
    EXPECT_FALSE(view->canvasMouseDown(mouse(*view, ui::EventType::leftMouseDown, 250, 450)));
    EXPECT_FALSE(view->canvasMouseDragged(mouse(*view, ui::EventType::leftMouseDragged, 260, 450)));
    EXPECT_EQ(view->subviews()[0]->frame(), Rect(0, 300, 500, 300));
}


TEST(QVCanvasDividerTest, TheCentreLineRunsDownAVerticalDividerAndAcrossAHorizontalOne)
{
    const struct {
        Rect bounds;
        ui::Point p1, p2;
    } rows[] = {
        {Rect(100, 0, 6, 400), {103, 0}, {103, 400}},     // vertical: through x + w/2
        {Rect(0, 200, 640, 6), {0, 203}, {640, 203}},     // horizontal: through y + h/2
        {Rect(10.5, 20, 5, 30), {13, 20}, {13, 50}},      // 13.0 exactly
        {Rect(0.1, 0, 0.2, 10), {static_cast<float>(0.2), 0}, {static_cast<float>(0.2), 10}}, // middle in single precision
        {Rect(0, 0, 8, 8), {0, 4}, {8, 4}},               // square: counts as horizontal
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bounds.minX());
        QVCanvasDivider divider;
        divider.setBounds(r.bounds);
        ui::Point p1, p2;
        divider.cenerLine(p1, p2);
        EXPECT_EQ(p1.x, r.p1.x);
        EXPECT_EQ(p1.y, r.p1.y);
        EXPECT_EQ(p2.x, r.p2.x);
        EXPECT_EQ(p2.y, r.p2.y);
    }
}

} // namespace
