// A timeline row's bars: their rectangles by kind, the build-out of object
// and group rows (children folded into a strip, the group's keyframe strip,
// ghosts of trimmed clips on the trimming row only, the drop bar, overlap
// counts), what a press hits (edges, bodies, keyframes, translucent bars),
// the cursor rectangles and the snap points.

#include "TimelineRowFixture.h"

#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <paramlink/QVChannelDecibel.h>

#include <ui/Event.h>
#include <ui/Menu.h>

#include <gtest/gtest.h>

#include <string>

namespace timelinerow_test {

// ---- Bar rectangles ----------------------------------------------------------------------------

struct RectCase {
    // Label streamed into the failure message, so a failing case can be told from the other
    // parameters.
    const char* what;
    // Raw kind value handed to the bar: 1 for the object and effect cases, 2 for a group, 4 for a
    // child, 8 for a keyframe strip.
    std::uint8_t kind;
    bool keyframes;
    bool mini;
    bool effectOrBehavior;
    bool fullWidth;
    // Expected result in view coordinates. The pieces have to fit each other: with keyframes an
    // object ends at 40 + 28 = 68 and a child at 54 + 14 = 68, while the keyframe strip starts at
    // 69 and ends at 78.
    ui::Rect expected;
};

class TimelineBarRects : public TimelineRowFixture, public ::testing::WithParamInterface<RectCase> {};

// Feeds a hand-made bar straight to barRectFrom(), so the geometry is checked without any scene
// object or buildout. Row 1 is used because its top is 40, not 0: a result that left out the row's
// offset would fail.
TEST_P(TimelineBarRects, ByKind)
{
    const RectCase& c = GetParam();
    // The keyframe and mini settings belong to the view, not to the bar, so they have to be in
    // place before the rectangle is asked for.
    view.keyframes = c.keyframes;
    view.mini = c.mini;
    TestRow row(&view, 1);
    QVTimelineBar bar;
    bar.kind = c.kind;
    // With keyframes shown an ordinary object shrinks from 39 to 28 points to make room for the
    // strip, while an effect or behavior keeps the full 39.
    bar.effectOrBehavior = c.effectOrBehavior;
    // A full-width bar ignores its time range horizontally: it runs from -10 to 1010, ten points
    // past both ends of the 1000-point row, although the range below would give 100 to 300.
    bar.fullWidth = c.fullWidth;
    bar.timeRange = span(1, 2);
    EXPECT_EQ(row.barRectFrom(bar, view.rectOfRow(1), kPixelsPerSecond), c.expected) << c.what;
}

// The row is (0, 40, 1000, 40); the bar spans 1 s to 3 s at 100 points a second.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TimelineBarRects,
    ::testing::Values(
        RectCase{"object", 1, false, false, false, false, ui::Rect(100, 40, 200, 39)},
        RectCase{"object with keyframes", 1, true, false, false, false, ui::Rect(100, 40, 200, 28)},
        RectCase{"effect with keyframes", 1, true, false, true, false, ui::Rect(100, 40, 200, 39)},
        RectCase{"object, mini bars", 1, false, true, false, false, ui::Rect(100, 40, 200, 40)},
        RectCase{"group", 2, false, false, false, false, ui::Rect(100, 40, 200, 15)},
        RectCase{"group with keyframes, mini bars", 2, true, true, false, false, ui::Rect(100, 40, 200, 15)},
        RectCase{"child", 4, false, false, false, false, ui::Rect(100, 54, 200, 25)},
        RectCase{"child with keyframes", 4, true, false, false, false, ui::Rect(100, 54, 200, 14)},
        RectCase{"child with keyframes, mini bars", 4, true, true, false, false, ui::Rect(100, 54, 200, 15)},
        RectCase{"keyframes", 8, true, false, false, true, ui::Rect(-10, 69, 1020, 9)},
        RectCase{"keyframes, mini bars", 8, true, true, false, true, ui::Rect(-10, 69, 1020, 10)}));

// A zero duration would give a zero width at any zoom; the rectangle is widened to one point so
// that the bar still exists on screen.
TEST_F(TimelineRowFixture, EmptyBarIsOnePointWide)
{
    TestRow row(&view, 0);
    QVTimelineBar bar;
    bar.kind = kQVTimelineBarKindObject;
    bar.timeRange = span(1, 0);
    EXPECT_EQ(row.barRectFrom(bar, view.rectOfRow(0), kPixelsPerSecond).width(), 1);
    // The marker rectangle keeps x and width, moves up by 4 (20 to 16) and loses one point of
    // height (40 to 39).
    EXPECT_EQ(QVTimelineRow::markerRectFromBarRect(ui::Rect(10, 20, 30, 40)), ui::Rect(10, 16, 30, 39));
}

// ---- Build-out ----------------------------------------------------------------------------------

TEST_F(TimelineRowFixture, RowWithoutRootStaysUnbuilt)
{
    // The view has no rows here, so row 0 finds no root. The row must then report itself as
    // unbuilt, which differs from a row that was built and has no bars.
    TestRow row(&view, 0);
    row.buildout();
    EXPECT_FALSE(row.isBuilt());
    EXPECT_TRUE(row.bars().empty());
}

// The simplest build-out: a single layer gives a single bar that carries the root's ID, name and
// time range. The bar refers to the object by ID, not by pointer.
TEST_F(TimelineRowFixture, ObjectRowHasOneObjectBar)
{
    QVSceneNode* a = layer("a", span(1, 2));
    view.rows = {rootOf(a)};
    TestRow row(&view, 0);
    row.buildout();
    ASSERT_EQ(row.bars().size(), 1u);
    const QVTimelineBar& bar = row.bars()[0];
    EXPECT_EQ(bar.kind, kQVTimelineBarKindObject);
    EXPECT_EQ(bar.objectID, rootOf(a)->getID());
    EXPECT_EQ(bar.name->toUTF8(), "a");
    EXPECT_EQ(bar.timeRange, span(1, 2));
    EXPECT_EQ(bar.colorIndex, kQVTimelineBarColorBlue);
    // A plain object row has no overlap list at all: the pointer is null rather than pointing to
    // an empty vector, so callers must check it before reading.
    EXPECT_EQ(row.overlaps(), nullptr);
}

// A group without children has no header bar of its own. Only a drop aimed at this row puts a bar
// there.
TEST_F(TimelineRowFixture, EmptyGroupGetsOnlyTheDropBar)
{
    QVGroup* g = group("g", span(0, 10));
    view.rows = {rootOf(g)};
    TestRow row(&view, 0);
    row.buildout();
    // Built and empty at once: isBuilt() cannot be replaced by a check for bars.
    EXPECT_TRUE(row.isBuilt());
    EXPECT_TRUE(row.bars().empty());

    // The drop is set on the view for row 0 after the row was built, so the row is cleared and
    // built again to take it in.
    view.setDrop(0, span(2, 3), kQVTimelineBarColorGreen);
    row.clearData();
    row.buildout();
    ASSERT_EQ(row.bars().size(), 1u);
    const QVTimelineBar& drop = row.bars()[0];
    // The drop bar stands for no object, which ID 0 marks. Its alpha below 1 is also what lets
    // presses go through it to the bars underneath.
    EXPECT_EQ(drop.objectID, 0u);
    EXPECT_FLOAT_EQ(drop.alpha, 0.8f);
    EXPECT_EQ(drop.kind, kQVTimelineBarKindObject);
    EXPECT_EQ(drop.timeRange, span(2, 3));
    EXPECT_EQ(drop.colorIndex, kQVTimelineBarColorGreen);
}

// Differs from the empty group: the children exist but the view filters them all out, and the
// group is then shown as one ordinary object bar instead of a header with a strip.
TEST_F(TimelineRowFixture, GroupWithEveryChildFilteredIsAnObjectBar)
{
    QVGroup* g = group("g", span(0, 10));
    QVSceneNode* a = layer("a", span(1, 2), g);
    QVSceneNode* b = layer("b", span(4, 2), g);
    view.hidden = {rootOf(a), rootOf(b)};
    view.rows = {rootOf(g)};
    TestRow row(&view, 0);
    row.buildout();
    ASSERT_EQ(row.bars().size(), 1u);
    EXPECT_EQ(row.bars()[0].kind, kQVTimelineBarKindObject);
    EXPECT_EQ(row.bars()[0].objectID, rootOf(g)->getID());
}

// Spans are given as start and duration, so a covers 0 to 2 s, b 1 to 3 s and c 5 to 6 s. Touching
// children merge into one strip bar; the same row is then rebuilt with b selected to see how
// selection changes the bars and the overlap count.
TEST_F(TimelineRowFixture, GroupRowFoldsChildrenUnderItsHeader)
{
    QVGroup* g = group("g", span(0, 10));
    QVSceneNode* a = layer("a", span(0, 2), g);
    QVSceneNode* b = layer("b", span(1, 2), g);
    QVSceneNode* c = layer("c", span(5, 1), g);
    view.rows = {rootOf(g)};
    TestRow row(&view, 0);
    row.buildout();
    // Group header, then the strip: a and b merged, c on its own.
    ASSERT_EQ(row.bars().size(), 3u);
    EXPECT_EQ(row.bars()[0].kind, kQVTimelineBarKindGroup);
    EXPECT_EQ(row.bars()[0].name->toUTF8(), "g");
    EXPECT_EQ(row.bars()[1].kind, kQVTimelineBarKindChild);
    // The merged bar covers the union of its children: the start of a at 0 and the end of b at 3
    // s.
    EXPECT_EQ(row.bars()[1].timeRange, span(0, 3));
    // A merged bar speaks for several objects, so it has no name; the single children are kept as
    // its overlays, one for a and one for b.
    EXPECT_FALSE(row.bars()[1].name.has_value());
    ASSERT_TRUE(row.bars()[1].overlays);
    EXPECT_EQ(row.bars()[1].overlays->size(), 2u);
    // A child that touches no other keeps its own object ID.
    EXPECT_EQ(row.bars()[2].objectID, rootOf(c)->getID());
    ASSERT_NE(row.overlaps(), nullptr);
    ASSERT_EQ(row.overlaps()->size(), 1u);
    // The overlap runs from the later start (1 s) to the earlier end (2 s), hence start 1 and
    // duration 1.
    EXPECT_EQ((*row.overlaps())[0].range, span(1, 1));
    EXPECT_EQ((*row.overlaps())[0].count, 2) << "two unselected children cover it";

    // A selected child over the region: its bar comes last and the count goes.
    select(b);
    // Selection is read while building, so the old bars have to be cleared before the change can
    // show.
    row.clearData();
    row.buildout();
    ASSERT_EQ(row.bars().size(), 4u);
    EXPECT_TRUE(row.bars().back().selected);
    EXPECT_EQ(row.bars().back().objectID, rootOf(b)->getID());
    ASSERT_NE(row.overlaps(), nullptr);
    ASSERT_EQ(row.overlaps()->size(), 1u);
    // The region itself stays in the list with a count of 0; code that reads the overlaps must not
    // take the presence of an entry to mean that there is a number to show.
    EXPECT_EQ((*row.overlaps())[0].count, 0);
    (void)a;
}

// Keys are gathered from each level: a sits two groups deep, b is a direct child and g has a key
// of its own. The key at 2 s occurs in both a and b but is listed once, which leaves 1, 2, 6 and 9
// s.
TEST_F(TimelineRowFixture, GroupKeyframeBarCollectsTheWholeTree)
{
    QVGroup* g = group("g", span(0, 10));
    QVGroup* inner = group("inner", span(0, 10), g);
    QVSceneNode* a = layer("a", span(0, 4), inner);
    QVSceneNode* b = layer("b", span(3, 4), g);
    QVSceneNode* plain = layer("plain", span(8, 1), g);
    animate(a, {1, 2});
    animate(b, {2, 6});
    animate(g, {9});
    view.keyframes = true;
    view.rows = {rootOf(g), rootOf(plain)};
    TestRow row(&view, 0);
    row.buildout();
    // Guards the back() call below, which is undefined on an empty vector. The keyframe strip is
    // expected as the last bar.
    ASSERT_FALSE(row.bars().empty());
    const QVTimelineBar& keys = row.bars().back();
    ASSERT_EQ(keys.kind, kQVTimelineBarKindKeyframes);
    EXPECT_EQ(keys.objectID, rootOf(g)->getID());
    EXPECT_TRUE(keys.fullWidth);
    ASSERT_TRUE(keys.keyframes);
    std::vector<CMTime> times;
    // Each entry pairs a time with a dragged flag. The times are compared in iteration order, so
    // the container has to yield them in ascending order.
    for (const auto& [t, dragged] : *keys.keyframes)
        times.push_back(t);
    EXPECT_EQ(times, (std::vector<CMTime>{sec(1), sec(2), sec(6), sec(9)}));
    int keyframeBars = 0;
    for (const QVTimelineBar& bar : row.bars())
        keyframeBars += bar.kind == kQVTimelineBarKindKeyframes;
    EXPECT_EQ(keyframeBars, 1) << "the children's own keyframe bars are not kept";

    // An object without keys has no keyframe bar.
    TestRow other(&view, 1);
    other.buildout();
    ASSERT_EQ(other.bars().size(), 1u);
    EXPECT_EQ(other.bars()[0].kind, kQVTimelineBarKindObject);
}

// Both rows show the same object, so only the row index can tell them apart: the ghost belongs to
// the row where the trim began, not to each row that shows the object.
TEST_F(TimelineRowFixture, GhostOnlyOnTheTrimmingRow)
{
    QVSceneNode* a = layer("a", span(1, 2));
    view.rows = {rootOf(a), rootOf(a)};
    struct Case {
        std::uint32_t moving;
        int startingRow;
        int row;
        bool ghost;
    } cases[] = {
        {kQVTimelineMoveStart, 0, 0, true},
        {kQVTimelineMoveEnd, 0, 0, true},
        {kQVTimelineMoveStart, 0, 1, false},
        {kQVTimelineMoveBar, 0, 0, false},
        {0, 0, 0, false},
    };
    // A ghost needs a start or end trim and a matching starting row. Moving the whole bar, or no
    // drag at all, leaves the single opaque bar.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "moving " << c.moving << " row " << c.row);
        view.setMoving(c.moving, c.startingRow);
        TestRow row(&view, c.row);
        // The row has its own record of the objects being moved. It is filled in for each case, so
        // the cases without a ghost fail to get one because of the move kind or the row, not
        // because nothing is moving.
        row.moving = {rootOf(a)};
        row.buildout();
        ASSERT_FALSE(row.bars().empty());
        const bool ghost = row.bars().front().alpha < 1.0f;
        EXPECT_EQ(ghost, c.ghost);
        if (ghost) {
            // The ghost comes first, ahead of the real bar, and has no name.
            ASSERT_EQ(row.bars().size(), 2u);
            EXPECT_FLOAT_EQ(row.bars()[0].alpha, 0.4f);
            EXPECT_FALSE(row.bars()[0].name.has_value());
            EXPECT_EQ(row.bars()[1].kind, kQVTimelineBarKindObject);
        }
    }
}

// ---- Hit testing -----------------------------------------------------------------------------------

ui::Event press(double x, double y, ui::ModifierFlags modifiers = 0)
{
    // The event carries the same coordinates that the callers pass as the view point, so the
    // window and the row view are treated as having one origin.
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.locationInWindow = {x, y};
    e.modifierFlags = modifiers;
    return e;
}

// Adds a short form of the hit check for tests that need only the returned move kind.
class TimelineRowHits : public TimelineRowFixture {
protected:
    // Discards the roots, ranges and selection state that checkMouseInBars() fills in. The default
    // y of 20 is the middle of row 0, which is 40 points high; other rows need their own y.
    // Nothing here builds the row, so the check itself has to cope with a row that is not built
    // yet.
    int hit(QVTimelineRow& row, double x, double y = 20, ui::ModifierFlags modifiers = 0)
    {
        std::set<QVChannelObjectRoot*> roots;
        KWTimeRange selectRange, dragRange;
        signed char selected = 1;
        return row.checkMouseInBars(press(x, y, modifiers), {x, y}, roots, &selected, selectRange, dragRange);
    }
};

TEST_F(TimelineRowHits, EdgeWidthsByBarWidth)
{
    EXPECT_EQ(QVTimelineRow::edgeWidth(12), 4);
    EXPECT_EQ(QVTimelineRow::edgeWidth(17.9), 5);
    EXPECT_EQ(QVTimelineRow::edgeWidth(18), 6);
    EXPECT_EQ(QVTimelineRow::edgeWidth(30), 6);
    EXPECT_EQ(QVTimelineRow::edgeWidth(2), 0);
}

// The zones include their left border and exclude their right one. For the 12-point bar from 100
// to 112 they are start 100 to 104, body 104 to 108 and end 108 to 112; x = 112 is already a miss.
TEST_F(TimelineRowHits, EdgesAndBodyOfNarrowAndWideBars)
{
    // 12 points: edges of 4; 30 points: edges of 6; 2 points: no edges.
    QVSceneNode* narrow = layer("narrow", span(1, 0.12));
    QVSceneNode* wide = layer("wide", span(1, 0.30));
    QVSceneNode* tiny = layer("tiny", span(1, 0.02));
    view.rows = {rootOf(narrow), rootOf(wide), rootOf(tiny)};
    TestRow narrowRow(&view, 0), wideRow(&view, 1), tinyRow(&view, 2);
    struct Case {
        QVTimelineRow* row;
        double x;
        int expected;
    } cases[] = {
        {&narrowRow, 100, kQVTimelineMoveStart}, {&narrowRow, 103.9, kQVTimelineMoveStart},
        {&narrowRow, 104, kQVTimelineMoveBar},   {&narrowRow, 107.9, kQVTimelineMoveBar},
        {&narrowRow, 108, kQVTimelineMoveEnd},   {&narrowRow, 111.9, kQVTimelineMoveEnd},
        {&narrowRow, 112, 0},                    {&narrowRow, 99.9, 0},
        {&wideRow, 105.9, kQVTimelineMoveStart}, {&wideRow, 106, kQVTimelineMoveBar},
        {&wideRow, 123.9, kQVTimelineMoveBar},   {&wideRow, 124, kQVTimelineMoveEnd},
        {&tinyRow, 100.5, kQVTimelineMoveBar},   {&tinyRow, 101.5, kQVTimelineMoveBar},
    };
    for (const Case& c : cases) {
        // Each row lies 40 points below the previous one, so the press has to move down with the
        // row index to reach the middle of the bar.
        const double y = c.row->row() * kRowHeight + 20;
        EXPECT_EQ(hit(*c.row, c.x, y), c.expected) << c.row->bars()[0].name->toUTF8() << " at " << c.x;
    }
}

// Checks what a press reports besides the move kind: the range to select, the range to drag, the
// objects involved and whether the pressed bar was selected.
TEST_F(TimelineRowHits, PressFillsRangesRootsAndSelection)
{
    QVSceneNode* a = layer("a", span(1, 2));
    select(a);
    view.rows = {rootOf(a)};
    TestRow row(&view, 0);
    std::set<QVChannelObjectRoot*> roots;
    KWTimeRange selectRange, dragRange;
    // Starts at a value other than the expected -1, so the check below proves that the call wrote
    // to it.
    signed char selected = 1;
    EXPECT_EQ(row.checkMouseInBars(press(150, 20), {150, 20}, roots, &selected, selectRange, dragRange),
              kQVTimelineMoveBar);
    EXPECT_EQ(selected, -1);
    // The selected range is the single frame under the press: x = 150 at 100 points a second is
    // 1.5 s. The drag range below is the whole bar instead.
    EXPECT_EQ(selectRange, KWTimeRange(sec(1.5), scene().getFrameDuration()));
    EXPECT_EQ(dragRange, span(1, 2));
    EXPECT_EQ(roots, (std::set<QVChannelObjectRoot*>{rootOf(a)}));

    // The end edge selects the last frame.
    roots.clear();
    // The bar ends at x = 300 with a 6-point edge from 294, so 298 is on the end edge. The range
    // then starts one frame before 3 s, not at the 2.98 s under the pointer.
    EXPECT_EQ(row.checkMouseInBars(press(298, 20), {298, 20}, roots, &selected, selectRange, dragRange),
              kQVTimelineMoveEnd);
    const CMTime fd = scene().getFrameDuration();
    EXPECT_EQ(selectRange, KWTimeRange(KW_CMTimeSaferSubtract(sec(3), fd), fd));
}

// The drop bar covers x 0 to 500 and the object 100 to 300. At 150 the opaque object answers
// although translucent bars lie before and after it in the list; at 50 there is nothing opaque, so
// the press is a miss.
TEST_F(TimelineRowHits, TranslucentBarsArePassedThrough)
{
    QVSceneNode* a = layer("a", span(1, 2));
    view.rows = {rootOf(a)};
    view.setDrop(0, span(0, 5), kQVTimelineBarColorBlue);
    view.setMoving(kQVTimelineMoveStart, 0);
    TestRow row(&view, 0);
    row.moving = {rootOf(a)};
    row.buildout();
    ASSERT_GE(row.bars().size(), 3u) << "ghost, object, drop";
    EXPECT_LT(row.bars().front().alpha, 1.0f);
    EXPECT_LT(row.bars().back().alpha, 1.0f);
    EXPECT_EQ(hit(row, 150), kQVTimelineMoveBar) << "the object under the drop bar";
    EXPECT_EQ(hit(row, 50), 0) << "only translucent bars there";
}

TEST_F(TimelineRowHits, SlipOnAnImageLayerMovesItsContent)
{
    QVSceneNode* a = layer("a", span(1, 2));
    view.rows = {rootOf(a)};
    view.setSlipping(true);
    TestRow row(&view, 0);
    // The same press in the middle of the bar would move the bar without slip mode. Both sides are
    // cast to one unsigned type because hit() returns a signed int.
    EXPECT_EQ(static_cast<std::uint32_t>(hit(row, 150)), static_cast<std::uint32_t>(kQVTimelineMoveContent));
}

// The reach is 10.5 points to either side of the key at 200, that is 189.5 to 210.5; the cases lie
// just inside or just outside those limits.
TEST_F(TimelineRowHits, KeyframesWithinTenAndAHalfPoints)
{
    QVSceneNode* a = layer("a", span(0, 5));
    animate(a, {2});
    view.keyframes = true;
    view.rows = {rootOf(a)};
    TestRow row(&view, 0);
    const double y = 35; // in the keyframe strip (69 - 40 = 29 .. 38)
    // The key lies at x = 200.
    struct Case {
        double x;
        int expected;
    } cases[] = {{200, kQVTimelineMoveKeyframes}, {210.4, kQVTimelineMoveKeyframes}, {210.6, 0},
                 {195, kQVTimelineMoveKeyframes}, {189.4, 0}};
    for (const Case& c : cases) {
        // A hit leaves its keyframes selected in the row, so the selection is emptied before each
        // case to keep one result from influencing the next.
        row.clearKeyframeSelection();
        EXPECT_EQ(hit(row, c.x, y), c.expected) << "at " << c.x;
    }
    row.clearKeyframeSelection();
    // Option turns the same hit from moving keyframes into squeezing them.
    EXPECT_EQ(hit(row, 205, y, ui::kOptionKeyMask), kQVTimelineSqueezeKeyframes);
}

TEST_F(TimelineRowHits, AKeyframeHitSelectsTheKeyframesUnderItAndOptionAloneTakesEveryOne)
{
    QVSceneNode* a = layer("a", span(0, 5));
    animate(a, {1, 3});
    view.keyframes = true;
    view.rows = {rootOf(a)};
    TestRow row(&view, 0);
    const double y = 35;
    // The keys lie at x = 100 and 300.
    ASSERT_EQ(hit(row, 100, y), kQVTimelineMoveKeyframes);
    // The dragged keyframes are kept by the view, not by the row, and stay there from one press to
    // the next. Each entry holds the key's time as its second part.
    ASSERT_EQ(view.draggingKeyframes()->size(), 1u) << "the key under the click";
    EXPECT_EQ(view.draggingKeyframes()->begin()->second, sec(1));
    EXPECT_EQ(hit(row, 300, y, ui::kShiftKeyMask), kQVTimelineMoveKeyframes);
    EXPECT_EQ(view.draggingKeyframes()->size(), 2u) << "Shift adds";
    // Two places remember the keyframes, the view's dragging set and the row's selection. Both
    // have to be emptied before the Option press below can count as one with nothing selected.
    view.clearDraggingKeyframes();
    row.clearKeyframeSelection();
    // Option with nothing selected: every keyframe of the object, wherever
    // the press is.
    EXPECT_EQ(hit(row, 250, y, ui::kOptionKeyMask), kQVTimelineSqueezeKeyframes);
    EXPECT_EQ(view.draggingKeyframes()->size(), 2u);
}

// The row remembers the time span of the last keyframe press. Shift keeps its start and extends it
// over the new press; a plain press replaces it, and clearing the keyframe selection removes it.
TEST_F(TimelineRowHits, ShiftClicksGrowTheKeyframeSpan)
{
    QVSceneNode* a = layer("a", span(0, 5));
    animate(a, {1, 3});
    view.keyframes = true;
    view.rows = {rootOf(a)};
    TestRow row(&view, 0);
    hit(row, 100, 35);
    ASSERT_TRUE(row.lastKeyframeMouse());
    // Copied by value, because the next press changes the stored span.
    const CMTime firstStart = row.lastKeyframeMouse()->start;
    hit(row, 300, 35, ui::kShiftKeyMask);
    EXPECT_EQ(row.lastKeyframeMouse()->start, firstStart);
    // The end is start plus duration; it has to lie beyond 3 s so that the span takes in the
    // second key.
    EXPECT_GT(KW_CMTimeSaferAdd(row.lastKeyframeMouse()->start, row.lastKeyframeMouse()->duration), sec(3));
    hit(row, 300, 35);
    // A start after 2 s shows that the span no longer reaches back to the first key at 1 s.
    EXPECT_GT(row.lastKeyframeMouse()->start, sec(2)) << "without shift the span is replaced";
    row.clearKeyframeSelection();
    EXPECT_FALSE(row.lastKeyframeMouse());
}

TEST_F(TimelineRowHits, ChildBarOfAGroupDragsTheTouchingChildren)
{
    QVGroup* g = group("g", span(0, 10));
    QVSceneNode* a = layer("a", span(0, 2), g);
    QVSceneNode* b = layer("b", span(5, 2), g);
    // The group's extent is fixed at 0 to 10 s, wider than its children, which end at 7 s. The
    // header press at the end expects exactly this extent.
    rootOf(g)->setTimeExtent(span(0, 10), true);
    view.rows = {rootOf(g)};
    TestRow row(&view, 0);
    std::set<QVChannelObjectRoot*> roots;
    KWTimeRange selectRange, dragRange;
    // Inside b's bar (children sit from y 14 down).
    EXPECT_EQ(row.checkMouseInBars(press(600, 30), {600, 30}, roots, nullptr, selectRange, dragRange),
              kQVTimelineMoveBar);
    EXPECT_EQ(roots, (std::set<QVChannelObjectRoot*>{rootOf(b)}));
    // The group header drags the group.
    roots.clear();

    EXPECT_EQ(row.checkMouseInBars(press(500, 5), {500, 5}, roots, nullptr, selectRange, dragRange),
              kQVTimelineMoveBar);
    EXPECT_EQ(roots, (std::set<QVChannelObjectRoot*>{rootOf(g)}));
    // A press on the group header selects the group's whole extent, where a press on an object
    // bar's body selects a single frame.
    EXPECT_EQ(selectRange, span(0, 10));
    (void)a;
}

// ---- Cursors and snaps ----------------------------------------------------------------------------

TEST_F(TimelineRowFixture, CursorRectsAtTheEdges)
{
    QVSceneNode* narrow = layer("narrow", span(1, 0.12));
    QVSceneNode* tiny = layer("tiny", span(1, 0.02));
    view.rows = {rootOf(narrow), rootOf(tiny)};
    TestRow narrowRow(&view, 0), tinyRow(&view, 1);
    // The view collects the cursor rectangles of the rows, so old ones are thrown away before the
    // rows add theirs.
    view.discardCursorRects();
    narrowRow.resetCursorRects();
    tinyRow.resetCursorRects();
    // The zones match the press zones of a 12-point bar: 101 is in the start edge, 110 in the end
    // edge and 105 in the body, which has no cursor of its own.
    EXPECT_EQ(view.cursorAt({101, 20}), kQVTimelineCursorBegin);
    EXPECT_EQ(view.cursorAt({110, 20}), kQVTimelineCursorEnd);
    EXPECT_EQ(view.cursorAt({105, 20}), "");
    EXPECT_EQ(view.cursorAt({100.5, 60}), "") << "no edge cursors under 3 points";

    view.setSlipping(true);
    view.discardCursorRects();
    narrowRow.resetCursorRects();
    // Checks only that some cursor is set there in slip mode, not which one.
    EXPECT_NE(view.cursorAt({101, 20}), "") << "an image layer can slip: it keeps its cursors in slip mode";
}

// The end of a bar snaps to the start of its last frame, 3 s less one frame, and not to 3 s
// itself.
TEST_F(TimelineRowFixture, SnapsAtBarEndsAndKeyframes)
{
    QVSceneNode* a = layer("a", span(1, 2));
    animate(a, {1.5});
    view.keyframes = true;
    view.rows = {rootOf(a)};
    TestRow row(&view, 0);
    std::vector<QVTimeSnap> snaps;
    row.findSnaps(snaps, false);
    const CMTime fd = scene().getFrameDuration();
    bool start = false, end = false, key = false;
    for (const QVTimeSnap& s : snaps) {
        // The flags are gathered with |= so that the order of the snaps does not matter and
        // further snaps may be present.
        start |= s.kind == QVTimeSnap::kSpanStart && s.time == sec(1);
        end |= s.kind == QVTimeSnap::kSpanEnd && s.time == KW_CMTimeSaferSubtract(sec(3), fd);
        key |= s.kind == QVTimeSnap::kPoint && s.time == sec(1.5);
    }
    EXPECT_TRUE(start);
    EXPECT_TRUE(end);
    EXPECT_TRUE(key);
}

} // namespace timelinerow_test

namespace timelinerow_test {

// Marker times are expected unshifted: the marker at 0.5 s snaps at 0.5 s although its object
// starts at 1 s.
TEST_F(TimelineRowFixture, SnapsAtMarkersOfUnselectedBarsAndAtOverlaps)
{
    QVSceneNode* a = layer("a", span(1, 2));
    auto* markers = new QVTimeMarkerSet();
    markers->insert(QVTimeMarker(span(0.5, 1), KWString("span"), KWString(), 2, kQVMarkerStandard));
    markers->insert(QVTimeMarker(span(2, 1), KWString("build in"), KWString(), 3, kQVMarkerBuildInMandatory));
    rootOf(a)->setTimeMarkers(markers);
    view.rows = {rootOf(a)};
    const CMTime fd = scene().getFrameDuration();
    // Makes a new row on each call, so a selection changed in between is taken into account. Only
    // point snaps are kept, which drops the bar ends; the object has no keyframes, so what remains
    // comes from the markers.
    auto markerPoints = [&] {
        TestRow row(&view, 0);
        std::vector<QVTimeSnap> snaps;
        row.findSnaps(snaps, false);
        std::vector<CMTime> points;
        for (const QVTimeSnap& s : snaps)
            if (s.kind == QVTimeSnap::kPoint)
                points.push_back(s.time);
        return points;
    };
    // An untyped marker longer than a frame gives its start and last frame;
    // a typed one its time only.
    EXPECT_EQ(markerPoints(), (std::vector<CMTime>{sec(0.5), KW_CMTimeSaferSubtract(sec(1.5), fd), sec(2)}));
    select(a);
    EXPECT_TRUE(markerPoints().empty()) << "a selected bar's markers move with it";

    // Children at 0 to 2 s and 1 to 3 s overlap from 1 to 2 s. The snaps of the overlap come last,
    // its end again being one frame early.
    QVGroup* g = group("g", span(0, 10));
    layer("b", span(0, 2), g);
    layer("c", span(1, 2), g);
    view.rows = {rootOf(g)};
    TestRow row(&view, 0);
    std::vector<QVTimeSnap> snaps;
    row.findSnaps(snaps, false);
    // Stops here if there are fewer than two snaps; size() - 2 is unsigned and would otherwise
    // wrap to a huge index.
    ASSERT_GE(snaps.size(), 2u);
    EXPECT_EQ(snaps[snaps.size() - 2].time, sec(1));
    EXPECT_EQ(snaps.back().time, KW_CMTimeSaferSubtract(sec(2), fd));
    EXPECT_EQ(snaps.back().kind, QVTimeSnap::kSpanEnd);
}

TEST(TimelineBarFacetsTest, LoopPiecesComeFromThePieceListOfTheBarsHeightAndFallBackWhenNarrow)
{
    const TimelineBarFacets& f = TimelineBarFacets::shared();
    const int colours = kQVTimelineBarColorCount;
    // The piece lists by piece (out-of-range pieces clamp) and colour (any
    // index, taken modulo the colour count).
    struct ListCase {
        int piece;
        int colour;
        const TimelineBarFacets::ImageList* mini;
        const TimelineBarFacets::ImageList* tall;
        const TimelineBarFacets::ImageList* small;
    };
    // Pieces clamp, so -3 becomes 0 and 7 becomes 2. Colours wrap, also below zero: -1 must give
    // the last colour, which a bare C++ remainder would not, since it stays negative.
    const ListCase lists[] = {
        {0, 0, &f.loopMiniFirst[0], &f.loopTallFirst[0], &f.loopSmallFirst[0]},
        {1, 2, &f.loopMiniMiddle[2], &f.loopTallMiddle[2], &f.loopSmallMiddle[2]},
        {2, colours + 1, &f.loopMiniLast[1], &f.loopTallLast[1], &f.loopSmallLast[1]},
        {-3, -1, &f.loopMiniFirst[colours - 1], &f.loopTallFirst[colours - 1], &f.loopSmallFirst[colours - 1]},
        {7, 3, &f.loopMiniLast[3], &f.loopTallLast[3], &f.loopSmallLast[3]},
    };
    for (const ListCase& c : lists) {
        SCOPED_TRACE(testing::Message() << "piece " << c.piece << " colour " << c.colour);
        // Addresses are compared, not contents: the accessors have to return references to the
        // stored lists themselves, not copies.
        EXPECT_EQ(&f.loopMini(c.piece, c.colour), c.mini);
        EXPECT_EQ(&f.loopTall(c.piece, c.colour), c.tall);
        EXPECT_EQ(&f.loopSmall(c.piece, c.colour), c.small);
    }

    // The image a piece rectangle takes: 7 points or wider the piece's own
    // list, 2 to 7 the plain bar, below 2 nothing (a mini bar keeps its
    // plain image however narrow).
    using List = const TimelineBarFacets::ImageList*;
    struct ImageCase {
        double width;
        double height;
        bool mini;
        List expected;
    };
    // A height of 16 takes the tall lists and 15 the small ones, while the mini flag chooses the
    // mini lists. The limits belong to the wider side: 7 still gets the loop piece and 2 still
    // gets the plain bar.
    const ImageCase images[] = {
        {7, 16, false, &f.loopTallMiddle[4]},  {6.9, 16, false, &f.clipTall[4]}, {2, 16, false, &f.clipTall[4]},
        {1.9, 16, false, nullptr},             {7, 15, false, &f.loopSmallMiddle[4]},
        {3, 15, false, &f.clipSmall[4]},       {1, 15, false, nullptr},
        {7, 8, true, &f.loopMiniMiddle[4]},    {1, 8, true, &f.clipMini[4]},
    };
    for (const ImageCase& c : images) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.mini ? " mini" : ""));
        // The order of arguments is colour, then piece, the reverse of loopMini(piece, colour):
        // here colour 4 and the middle piece 1.
        const ui::Image* image = f.getLoopImage(ui::Rect(0, 0, c.width, c.height), 4, 1, c.mini, true, true);
        EXPECT_EQ(image, c.expected ? TimelineBarFacets::imageAt(*c.expected, true, true) : nullptr);
    }
}

// ---- Context menus and double clicks ---------------------------------------------------------

namespace {

ui::Event rightClickAt(double x, double y)
{
    ui::Event e;
    e.type = ui::EventType::rightMouseDown;
    e.locationInWindow = ui::Point{x, y};
    return e;
}

// Separators come out as "-", so a comparison covers the layout of the menu as well as its titles.
std::vector<std::string> menuTitles(const ui::Menu& menu)
{
    std::vector<std::string> out;
    for (const auto& item : menu.items())
        out.push_back(item->isSeparator() ? "-" : item->title());
    return out;
}

} // namespace

// The overlap of a and b lies at x 100 to 200 and counts only on the children's strip. The cases
// share one row and run in order, and asking for the object menu changes the selection, which the
// checks after the loop rely on.
TEST_F(TimelineRowFixture, ARowMenuOffersTheOverlappingObjectsThenTheObjectMenuAndNeverTheOverlapsOfTheGroupBar)
{
    // A group strip with a and b overlapping over 1-2 s and a locked c alone.
    QVGroup* g = group("g", span(0, 10));
    QVSceneNode* a = layer("a", span(0, 2), g);
    QVSceneNode* b = layer("b", span(1, 2), g);
    QVSceneNode* c = layer("c", span(5, 1), g);
    rootOf(c)->setFlag(kQVChannelFlagLocked);
    view.rows = {rootOf(g)};
    auto gutter = std::make_shared<ui::Menu>("Gutter");
    auto object = std::make_shared<ui::Menu>("Object");
    view.setGutterMenu(gutter, object, nullptr);
    TestRow row(&view, 0);
    row.buildout();
    ASSERT_NE(row.overlaps(), nullptr);

    struct Case {
        const char* what;
        double x, y;
        std::vector<std::string> titles; // empty: the object menu; {"none"}: no menu
    };
    // The group bar takes y 0-15 over the first two children, the children's
    // strip y 14-39; 100 points a second.
    const Case cases[] = {
        // In the group's list order (each layer went in at its front).
        {"in the overlap on the strip: the objects there", 150, 25, {"b", "a"}},
        {"on the strip away from the overlap: the object menu", 250, 25, {}},
        {"on the group bar over the overlap: the object menu", 150, 5, {}},
        {"on the locked stretch of c: the bar is passed over, nothing behind it", 550, 25, {"none"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::shared_ptr<ui::Menu> menu = row.menuForEvent(rightClickAt(k.x, k.y), ui::Point{k.x, k.y});
        if (k.titles == std::vector<std::string>{"none"}) {
            EXPECT_EQ(menu, nullptr);
        } else if (k.titles.empty()) {
            // Compares pointers: the row must hand back the very menu given to the view, not a
            // copy.
            EXPECT_EQ(menu.get(), object.get());
        } else {
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(menuTitles(*menu), k.titles);
        }
    }

    // The object menu selects the row's object first when it is not selected.
    EXPECT_TRUE(rootOf(g)->testFlag(kQVChannelFlagSelected));

    // Choosing an object of the overlap menu selects it alone.
    std::shared_ptr<ui::Menu> menu = row.menuForEvent(rightClickAt(150, 25), ui::Point{150, 25});
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items().size(), 2u);
    const std::shared_ptr<ui::MenuItem>& item = menu->items()[0];
    EXPECT_EQ(item->command(), "menuObjectSelected:");
    EXPECT_EQ(item->target(), &view);
    // The command is sent through the view by name with the item as sender, as a real choice would
    // be. The first item is b, so b must end up selected and the group must lose its selection.
    ASSERT_TRUE(view.perform("menuObjectSelected:", item.get()));
    EXPECT_TRUE(rootOf(b)->testFlag(kQVChannelFlagSelected));
    EXPECT_FALSE(rootOf(a)->testFlag(kQVChannelFlagSelected));
    EXPECT_FALSE(rootOf(g)->testFlag(kQVChannelFlagSelected));
}

// Two keys at one time cannot be told apart by position. The two animate() calls have to leave two
// separate keys, or there would be only one item to offer.
TEST_F(TimelineRowFixture, ADoubleClickOnTwoCoincidentKeyframesOffersAMenuToChooseOne)
{
    view.keyframes = true;
    QVSceneNode* a = layer("a", span(0, 5));
    animate(a, {1.0});
    animate(a, {1.0});
    view.rows = {rootOf(a)};
    TestRow row(&view, 0);
    row.buildout();
    // The keyframe strip lies at y 29-38; the keys at 1 s are at x 100.
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.clickCount = 2;
    e.locationInWindow = ui::Point{100, 33};
    row.modifySelectedKeyframes(e, ui::Point{100, 33});
    // modifySelectedKeyframes() is not asked for a result here; the menu it puts up is read back
    // from the view.
    const std::shared_ptr<ui::Menu>& menu = view.lastContextMenu();
    ASSERT_NE(menu, nullptr) << "two keyframes under the click: a menu to choose from";
    ASSERT_EQ(menu->items().size(), 2u) << "one item per keyframe and no Show or Delete items";
    for (const auto& item : menu->items()) {
        EXPECT_EQ(item->command(), "menuKeyframeSelected:");
        EXPECT_EQ(item->target(), &view);
    }
}

TEST_F(TimelineRowFixture, AKeyframeItemNamesTheObjectOfAKeyFromANestedObjectAndShowsDecibelsRounded)
{
    // A group keyed at 6 s, with a level keyed at 8 s, holding an object
    // whose keys count with the group's (keyed at 3 s).
    QVGroup* g = group("g", span(0, 10));
    QVSceneNode* c = layer("c", span(0, 10), g);
    rootOf(c)->setFoldFlag(0x80000);
    animate(c, {3});
    animate(g, {6});
    auto* level = new QVChannelDecibel(1.0, "Level", rootOf(g), QVChannelBase::nextID(), 0);
    // The curve is keyed in local time, so the global 8 s is converted through the group's root
    // first.
    level->getCurve()->setKeyframe(rootOf(g)->globalToLocalTime(sec(8)), 0.5);
    view.keyframes = true;
    view.rows = {rootOf(g)};
    TestRow row(&view, 0);
    row.buildout();
    ASSERT_FALSE(row.bars().empty());
    const QVTimelineBar& keys = row.bars().back();
    ASSERT_EQ(keys.kind, kQVTimelineBarKindKeyframes);
    ASSERT_EQ(keys.objectID, rootOf(g)->getID()) << "the group's own keyframe bar";
    // Takes the strip's position from the row's own geometry rather than a fixed number, so the
    // press stays in the middle of the strip if the layout changes.
    const ui::Rect strip = row.barRectFrom(keys, view.rectOfRow(0), kPixelsPerSecond);
    const double y = strip.minY() + strip.height() / 2;

    struct Case {
        const char* what;
        // Flags put on the nested object for this case only; 0 leaves it visible and draggable.
        std::uint64_t nestedFlags;
        double seconds;
        // The title is an optional object prefix, the channel name and the value with two
        // decimals. An amplitude of 0.5 is 20 * log10(0.5) = -6.02 dB, rounded to a whole -6
        // before it is written as -6.00.
        std::string title;
    };
    const Case cases[] = {
        {"a key of the nested object: prefixed with its name", 0, 3, "c.Test: 1.00"},
        {"the nested object hidden: the group is the nearest shown, and it is the bar's", kQVChannelFlagHidden, 3,
         "Test: 1.00"},
        {"the nested object marked as never dragged: the same", kQVChannelFlagObjectRootMarker, 3, "Test: 1.00"},
        {"the bar's own key: no prefix", 0, 6, "Test: 1.00"},
        {"a level: its amplitude of 0.5 in whole decibels", 0, 8, "Level: -6.00"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The cases share one nested object, so both flags are cleared first; otherwise the hidden
        // flag of one case would still hold in the next.
        rootOf(c)->setFlag(kQVChannelFlagHidden | kQVChannelFlagObjectRootMarker, false);
        if (k.nestedFlags)
            rootOf(c)->setFlag(k.nestedFlags);
        const double x = k.seconds * kPixelsPerSecond;
        std::shared_ptr<ui::Menu> menu = row.menuForEvent(rightClickAt(x, y), ui::Point{x, y});
        ASSERT_NE(menu, nullptr);
        ASSERT_FALSE(menu->items().empty());
        // Only the first item is examined, the one for the keyframe; other items may follow it.
        EXPECT_EQ(menu->items().front()->title(), k.title);
        EXPECT_EQ(menu->items().front()->command(), "menuKeyframeSelected:");
    }
}

} // namespace timelinerow_test
