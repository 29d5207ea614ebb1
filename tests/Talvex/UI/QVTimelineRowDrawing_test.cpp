// A timeline row drawn offscreen, checked on its pixels: the bar in its
// colour where its time lies, lighter when selected, nothing for colours
// without images, keyframe marks at their times, locked stripes, names,
// overlap tabs with their label only when wide enough, translucent drop
// bars and a background that stops at the scene's end.

#include "TimelineRowFixture.h"

#include <Talvex/Retiming/QVRetimingUtil.h>

#include <paramlink/QVChannel.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Image.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace timelinerow_test {

struct Pixel {
    int r, g, b, a;
    int brightness() const { return r + g + b; }
};

class TimelineRowDrawing : public TimelineRowFixture {
protected:
    TimelineRowDrawing()
    {
        ui::offscreen::startGui();
        scene().setTimeRange(span(0, 5));
    }

    /// The row's bars (and overlaps, markers) over a transparent ground.
    ui::Image draw(QVTimelineRow& row, bool background = false)
    {
        ui::Image image(1000, static_cast<int>(kRowHeight * (row.row() + 1)), 1.0);
        const ui::Rect dirty(0, 0, 1000, image.size().height);
        EXPECT_TRUE(ui::paintIntoImage(image, [&](ui::Painter& p) {
            if (background)
                row.drawBackgroundAndGutters(p, dirty);
            else
                row.drawRect(p, dirty);
        }));
        return image;
    }
    static Pixel at(const ui::Image& image, int x, int y)
    {
        const std::uint8_t* q = image.row(y) + 4 * x;
        return Pixel{q[0], q[1], q[2], q[3]};
    }
};

TEST_F(TimelineRowDrawing, BarLiesAtItsTimeInItsColour)
{
    QVSceneNode* a = layer("a", span(1, 2));
    view.rows = {rootOf(a)};
    TestRow row(&view, 0);
    const ui::Image image = draw(row);
    // 1 s to 3 s at 100 points a second.
    for (int x : {101, 150, 250, 298}) {
        const Pixel p = at(image, x, 30);
        EXPECT_EQ(p.a, 255) << x;
        EXPECT_GT(p.b, p.r + 60) << "blue at " << x;
    }
    EXPECT_EQ(at(image, 98, 30).a, 0);
    EXPECT_EQ(at(image, 302, 30).a, 0);
    EXPECT_EQ(at(image, 150, 39).a, 0) << "the bar ends one point above the row's bottom";

    // The name, in the light text colour of blue bars, from 5 points in.
    int light = 0;
    for (int y = 13; y < 27; ++y)
        for (int x = 105; x < 140; ++x)
            light += at(image, x, y).r > 110;
    EXPECT_GT(light, 5) << "the name is drawn";

    select(a);
    row.clearData();
    const ui::Image chosen = draw(row);
    EXPECT_GT(at(chosen, 250, 30).brightness(), at(image, 250, 30).brightness() + 40) << "selected bars are lighter";
}

TEST_F(TimelineRowDrawing, ColourIndicesWithoutImagesDrawNothing)
{
    QVSceneNode* a = layer("a", span(1, 2));
    view.rows = {rootOf(a)};
    TestRow row(&view, 0);
    QVTimelineBar bar;
    bar.kind = kQVTimelineBarKindObject;
    bar.timeRange = span(1, 2);
    for (int index : {2, 4}) {
        bar.colorIndex = index;
        ui::Image image(1000, 40, 1.0);
        ASSERT_TRUE(ui::paintIntoImage(image, [&](ui::Painter& p) {
            row.drawBars(p, std::vector<QVTimelineBar>{bar}, ui::Rect(0, 0, 1000, 40), view.rectOfRow(0));
        }));
        EXPECT_EQ(at(image, 250, 30).a, 0) << index;
    }
}

TEST_F(TimelineRowDrawing, KeyframeMarksAtTheirTimes)
{
    QVSceneNode* a = layer("a", span(0, 5));
    animate(a, {1, 4});
    view.keyframes = true;
    view.rows = {rootOf(a)};
    TestRow row(&view, 0);
    const ui::Image image = draw(row);
    // The marks are red diamonds centred one point right of their times, in
    // the strip at the bottom of the row.
    auto reddest = [&](int x0, int x1) {
        int best = -1, bestX = -1;
        for (int x = x0; x < x1; ++x)
            for (int y = 26; y < 40; ++y) {
                const Pixel p = at(image, x, y);
                const int red = p.a > 200 ? p.r - p.g : -1;
                if (red > best)
                    best = red, bestX = x;
            }
        return std::pair<int, int>(best, bestX);
    };
    for (int t : {1, 4}) {
        const auto [red, x] = reddest(t * 100 - 8, t * 100 + 10);
        EXPECT_GT(red, 100) << "a mark near " << t << " s";
        EXPECT_NEAR(x, t * 100 + 1, 3);
    }
    EXPECT_LT(reddest(220, 320).first, 60) << "no mark between the keys";
}

TEST_F(TimelineRowDrawing, LockedStretchesAreStriped)
{
    QVSceneNode* a = layer("a", span(1, 2));
    view.rows = {rootOf(a)};
    TestRow row(&view, 0);
    const ui::Image open = draw(row);
    rootOf(a)->lock(true);
    row.clearData();
    const ui::Image locked = draw(row);
    int darker = 0;
    for (int x = 150; x < 250; ++x)
        darker += at(locked, x, 5).brightness() + 30 < at(open, x, 5).brightness();
    EXPECT_GT(darker, 20) << "stripes over the bar";
    EXPECT_LT(darker, 80) << "stripes, not a veil";
}

TEST_F(TimelineRowDrawing, OverlapTabsAndTheirLabels)
{
    // A wide overlap (1 s to 2 s) and a narrow one (4.9 s to 5.1 s).
    QVGroup* g = group("g", span(0, 10));
    layer("a", span(0, 2), g);
    layer("b", span(1, 2), g);
    layer("c", span(4, 1.1), g);
    layer("d", span(4.9, 1), g);
    rootOf(g)->setTimeExtent(span(0, 10), true);
    view.rows = {rootOf(g)};
    TestRow row(&view, 0);
    row.buildout();
    ASSERT_NE(row.overlaps(), nullptr);
    ASSERT_EQ(row.overlaps()->size(), 2u);
    const ui::Image image = draw(row);
    // The label image sits at (x1 + 4.5, 24); its two squares meet in white.
    const Pixel label = at(image, 111, 30);
    EXPECT_GT(label.r, 230);
    EXPECT_GT(label.g, 230);
    EXPECT_GT(label.b, 230);
    const Pixel narrow = at(image, 501, 30);
    EXPECT_FALSE(narrow.r > 230 && narrow.g > 230 && narrow.b > 230) << "no label under 23 points";

    // The tab itself changes the strip between its ends.
    TestRow plain(&view, 0);
    plain.buildout();
    ui::Image bars(1000, 40, 1.0);
    ASSERT_TRUE(ui::paintIntoImage(bars, [&](ui::Painter& p) {
        plain.drawBars(p, plain.bars(), ui::Rect(0, 0, 1000, 40), view.rectOfRow(0));
    }));
    EXPECT_NE(at(image, 150, 35).brightness(), at(bars, 150, 35).brightness());
    EXPECT_EQ(at(image, 60, 35).brightness(), at(bars, 60, 35).brightness()) << "nothing outside the region";
}

TEST_F(TimelineRowDrawing, DropBarIsTranslucent)
{
    QVGroup* g = group("g", span(0, 10));
    view.rows = {rootOf(g)};
    view.setDrop(0, span(1, 2), kQVTimelineBarColorBlue);
    TestRow row(&view, 0);
    const ui::Image image = draw(row);
    EXPECT_NEAR(at(image, 200, 20).a, 204, 3) << "0.8 of opaque";
    EXPECT_EQ(at(image, 50, 20).a, 0);
}

TEST_F(TimelineRowDrawing, BackgroundStopsAtTheSceneEnd)
{
    QVSceneNode* a = layer("a", span(1, 2));
    view.rows = {rootOf(a)};
    TestRow row(&view, 0);
    const ui::Image image = draw(row, true);
    EXPECT_EQ(at(image, 10, 10).a, 255);
    EXPECT_EQ(at(image, 498, 10).a, 255);
    EXPECT_EQ(at(image, 502, 10).a, 0) << "the scene is 5 s long";
}

} // namespace timelinerow_test

namespace timelinerow_test {

/// A clip that holds its last frame (end condition 3) over a loop of one
/// second: two pieces with the grabber between them, and a press on the
/// grabber drags the loop point.
TEST_F(TimelineRowDrawing, LoopedClipShowsItsPiecesAndGrabber)
{
    QVSceneNode* a = layer("a", span(1, 2));
    QVChannelObjectRoot* root = rootOf(a);
    ASSERT_TRUE(QVRetimingUtil::CanRetimeSimple(root));
    QVRetimingUtil::SetEndCondition(root, 3);
    QVRetimingUtil::GetLoopDurationChannel(root)->setValueAndIgnoreRecordOption(kCMTimeZero, 30);
    root->setTimeExtent(span(1, 3), true);
    const CMTime offset = QVRetimingUtil::GetLoopOffset(root);
    ASSERT_GT(offset, kCMTimeZero);
    ASSERT_LT(offset, sec(3));
    view.rows = {root};
    TestRow row(&view, 0);
    const ui::Image image = draw(row);

    // The grabber's light middle column, one point left of the first piece's end.
    const int split = static_cast<int>(std::floor(100 * (1 + CMTimeGetSeconds(offset)) + 0.5 + 1e-7));
    const Pixel grip = at(image, split - 1, 20);
    EXPECT_GT(grip.r, 200);
    EXPECT_GT(grip.g, 200);
    EXPECT_GT(grip.b, 200);
    EXPECT_EQ(at(image, split - 1, 5).brightness() > 600, false) << "the grabber is shorter than the bar";
    // Both pieces are drawn, the last one darker.
    EXPECT_GT(at(image, split - 20, 30).a, 200);
    EXPECT_GT(at(image, split + 20, 30).a, 200);
    EXPECT_GT(at(image, split - 20, 30).brightness(), at(image, split + 20, 30).brightness());

    std::set<QVChannelObjectRoot*> roots;
    KWTimeRange selectRange, dragRange;
    const double x = split;
    EXPECT_EQ(row.checkMouseInBars(ui::Event(), {x, 20}, roots, nullptr, selectRange, dragRange),
              kQVTimelineMoveLoop);
    EXPECT_EQ(roots, (std::set<QVChannelObjectRoot*>{root}));
}

} // namespace timelinerow_test
