// The inspector tab bar's cell: segment widths, minimum widths, and what the
// bar draws (selected fill with its overhang, dividers, the pressed fill,
// right-to-left mirroring); the transport control's double click.

#include <Talvex/UI/QVInspectorSegmentedCell.h>
#include <Talvex/UI/QVInspectorSegmentedControl.h>
#include <Talvex/UI/QVProTCSegmentedControl.h>
#include <Talvex/UI/QVRecordingOptionsPanel.h>
#include <widgetry/WGSegmentedControl.h>

#include "support/RecordingPainter.h"

#include <runtime/Interaction.h>
#include <ui/Event.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using plexa::test::RecordingPainter;

// Gives segmented controls and cells fixed sizes, then checks the computed widths and the marks
// that drawing leaves in a recording painter. marksOf picks out one kind of mark in drawing order,
// so fills, strokes and texts can each be indexed on their own, and sameColor compares their
// colours. A control uses the cell's widths and drawing once setUsesCell(true) is called, which
// the bar tests do before they measure or draw. The last two tests deal with presses: one sends
// mouse events to the transport control under a scripted interaction, the other starts and stops
// tracking directly on a cell.
std::vector<RecordingPainter::Mark> marksOf(const RecordingPainter& p, RecordingPainter::Mark::Kind kind)
{
    std::vector<RecordingPainter::Mark> found;
    for (const auto& m : p.marks)
        if (m.kind == kind)
            found.push_back(m);
    return found;
}

// Components can be quotients such as 91 / 255, so they are compared within 1e-9 rather than bit
// for bit.
bool sameColor(const ui::Color& a, const ui::Color& b)
{
    return std::abs(a.red - b.red) < 1e-9 && std::abs(a.green - b.green) < 1e-9 &&
           std::abs(a.blue - b.blue) < 1e-9 && std::abs(a.alpha - b.alpha) < 1e-9;
}

TEST(QVInspectorSegmentedCell, WidthsOfOneTwoAndFourSegments)
{
    struct Case {
        int count;
        double width;
        std::vector<double> expected;
    };
    // The extra points come off the bar first and are handed back by position, so each list adds
    // up to the full width: 107 - (4 + 3) leaves 100, two shares of 50, hence 54 and 53; 409 - (4
    // + 1 + 1 + 3) leaves 400, four shares of 100.
    const Case cases[] = {
        {1, 100, {100}},                  // only segment: share 97, +3
        {2, 107, {54, 53}},               // shares of 50: +4, +3
        {4, 409, {104, 101, 101, 103}},   // shares of 100: +4, +1, +1, +3
    };
    for (const Case& c : cases) {
        QVInspectorSegmentedControl control(c.count, ui::Rect(0, 0, c.width, 30));
        control.setUsesCell(true);
        double sum = 0;
        for (int i = 0; i < c.count; ++i) {
            EXPECT_DOUBLE_EQ(control.widthForSegment(i), c.expected[static_cast<std::size_t>(i)]) << c.count << " " << i;
            sum += control.widthForSegment(i);
        }
        EXPECT_DOUBLE_EQ(sum, c.width) << "the bar fills its width";
        // The panes' tab headers keep the kit's equal shares.
        control.setUsesCell(false);
        // For 107 points and two segments this is 53.5: the kit's shares can be fractional where
        // the cell's are whole.
        EXPECT_DOUBLE_EQ(control.widthForSegment(0), c.width / c.count);
    }
    // The arguments are content width, position and count. The first position gains 4, an inner
    // one 1 and the last 3; a lone segment counts as the last and gains 3.
    EXPECT_DOUBLE_EQ(QVInspectorSegmentedCell::widthForSegment(10, 0, 1), 13);
    EXPECT_DOUBLE_EQ(QVInspectorSegmentedCell::widthForSegment(10, 0, 3), 14);
    EXPECT_DOUBLE_EQ(QVInspectorSegmentedCell::widthForSegment(10, 1, 3), 11);
    EXPECT_DOUBLE_EQ(QVInspectorSegmentedCell::widthForSegment(10, 2, 3), 13);
    // The offered width passes through, while the height of 22 becomes 30.
    EXPECT_EQ(QVInspectorSegmentedCell::cellSize({250, 22}), (ui::Size{250, 30}));
}

TEST(QVInspectorSegmentedCell, SegmentsShareWholeWidthsAndALabelWiderThanItsShareTakesItsMinimum)
{
    // minimums holds one entry for each segment, so its length is also the segment count, and an
    // empty list gives an empty result. A lone segment gives up only 3 points, which is why 100
    // yields 97, while four segments give up 3 + 6 of 409 and share 400.
    struct Case {
        double width;
        std::vector<double> minimums;
        std::vector<double> expected;
    };
    const Case cases[] = {
        // 207 less 2 separators and 6 of border: 199, shares of 66, the last 67.
        {207, {66, 66, 66}, {66, 66, 67}},
        {207, {12, 30, 8}, {66, 66, 67}},
        // The first needs 100: each its minimum plus floor(19 / 3), the last the rest.
        {207, {100, 40, 40}, {106, 46, 47}},
        {409, {4, 4, 4, 4}, {100, 100, 100, 100}},
        {100, {4}, {97}},
        {0, {}, {}},
    };
    for (const Case& c : cases) {
        // Shares are rounded down to whole points and the last segment takes the remainder, so the
        // doubles can be compared exactly.
        EXPECT_EQ(QVInspectorSegmentedControl::contentWidths(c.width, c.minimums), c.expected) << c.width;
    }
    // In the bar the cell adds its border points: 4, 1 and 3.
    QVInspectorSegmentedControl control(3, ui::Rect(0, 0, 207, 30));
    for (int i = 0; i < 3; ++i)
        control.setLabelForSegment(std::string("Tab") + std::to_string(i), i);
    control.setUsesCell(true);
    // 66 + 4, 66 + 1 and 67 + 3 add up to the 207 of the bar; the short labels do not push any
    // segment past its equal share.
    EXPECT_DOUBLE_EQ(control.widthForSegment(0), 70);
    EXPECT_DOUBLE_EQ(control.widthForSegment(1), 67);
    EXPECT_DOUBLE_EQ(control.widthForSegment(2), 70);
}

TEST(QVInspectorSegmentedCell, MinimumWidthsRoundTheLabelPlusFourUp)
{
    QVInspectorSegmentedControl control(3, ui::Rect(0, 0, 300, 30));
    control.setLabel("Properties", 0);
    control.setLabel("Behaviors", 1);
    control.setLabel("", 2);
    // Stands for real font measurement with 6.25 points a character, so the results do not depend
    // on installed fonts: 10 characters give 62.5 and 9 give 56.25. It also checks the attributes
    // it is handed on each call.
    const auto measure = [](const std::string& label, const ui::TextAttributes& attributes) {
        EXPECT_EQ(attributes.font.size, 12);
        EXPECT_EQ(attributes.font.weight, 500);
        return 6.25 * static_cast<double>(label.size());
    };
    EXPECT_DOUBLE_EQ(QVInspectorSegmentedCell::minimumWidthForSegment(control, 0, measure), 67); // ceil(62.5 + 4)
    EXPECT_DOUBLE_EQ(QVInspectorSegmentedCell::minimumWidthForSegment(control, 1, measure), 61); // ceil(56.25 + 4)
    // An empty label still costs the 4 points of padding.
    EXPECT_DOUBLE_EQ(QVInspectorSegmentedCell::minimumWidthForSegment(control, 2, measure), 4);
    EXPECT_DOUBLE_EQ(QVInspectorSegmentedCell::minimumWidth(control, measure), 67 + 61 + 4);
    QVInspectorSegmentedControl none(0, ui::Rect(0, 0, 300, 30));
    EXPECT_DOUBLE_EQ(QVInspectorSegmentedCell::minimumWidth(none, measure), 0);
    // The attribute tables are built once.
    EXPECT_EQ(&QVInspectorSegmentedCell::p_textAttributes(), &QVInspectorSegmentedCell::p_textAttributes());
    EXPECT_TRUE(sameColor(QVInspectorSegmentedCell::p_selectedTextAttributes().color,
                          ui::Color::rgb(91 / 255.0, 91 / 255.0, 234 / 255.0)));
}

TEST(QVInspectorSegmentedCell, DrawsTheSelectedSegmentWithItsOverhangAndNoDividerBeforeIt)
{
    QVInspectorSegmentedControl control(4, ui::Rect(0, 0, 409, 30));
    control.setUsesCell(true);
    for (int i = 0; i < 4; ++i)
        control.setLabel("T" + std::to_string(i), i);
    control.setSelected(true, 2);
    RecordingPainter painter;
    control.draw(painter, control.bounds());

    const auto fills = marksOf(painter, RecordingPainter::Mark::fill);
    // The fills come in drawing order, background before selection, and the assertion keeps the
    // indexed reads in range.
    ASSERT_EQ(fills.size(), 2u); // the background, the selection
    EXPECT_EQ(fills[0].bounds, ui::Rect(0, 0, 409, 30));
    // Position 2 starts at 104 + 101 = 205 and is 101 wide; it reaches one
    // point left over the seam.
    EXPECT_EQ(fills[1].bounds, ui::Rect(204, 0, 102, 30));
    EXPECT_TRUE(sameColor(fills[1].color, QVInspectorSegmentedCell::p_selectedCellHighlightColor()));

    // Strokes: vertical dividers are the lines of zero width.
    std::vector<double> blackDividers, selectedEdges;
    std::vector<ui::Rect> baselines;
    for (const auto& m : marksOf(painter, RecordingPainter::Mark::stroke)) {
        if (m.bounds.width() == 0) {
            (sameColor(m.color, QVInspectorSegmentedCell::p_dividerColor()) ? blackDividers : selectedEdges)
                .push_back(m.bounds.minX());
        } else {
            baselines.push_back(m.bounds);
        }
    }
    // A divider after position 0 only: position 1 is just before the selected one, 3 is last.
    EXPECT_EQ(blackDividers, (std::vector<double>{103.5}));
    // The selected segment covers 205 to 306. Its edges are stroked half a point left of those
    // seams, the right edge first; the divider at 103.5 sits in the same way before the seam at
    // 104.
    EXPECT_EQ(selectedEdges, (std::vector<double>{305.5, 204.5}));
    ASSERT_EQ(baselines.size(), 4u);
    // 101 less the point from 204 to 205 that the selected fill reaches over.
    EXPECT_DOUBLE_EQ(baselines[1].width(), 100) << "the segment before the selected one is one point narrower";
    EXPECT_DOUBLE_EQ(baselines[1].minY(), 29.5);

    const auto texts = marksOf(painter, RecordingPainter::Mark::text);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[2].characters, "T2");
    // The first label gives up one point of its segment, 104 - 1, whereas the last one spans its
    // whole 103.
    EXPECT_DOUBLE_EQ(texts[0].bounds.width(), 103);
    EXPECT_DOUBLE_EQ(texts[3].bounds.width(), 103) << "the last label keeps its width";
    // Centring 12 points in 30 gives 9, and the label is then shifted by one to 8.
    EXPECT_DOUBLE_EQ(texts[0].bounds.minY(), std::floor((30 - 12) / 2.0) - 1);
}

TEST(QVInspectorSegmentedCell, RightToLeftMirrorsTheSegmentsAndCountsThePressFromTheLeft)
{
    QVInspectorSegmentedControl control(2, ui::Rect(0, 0, 107, 30));
    control.setUsesCell(true);
    control.setLabel("A", 0);
    control.setLabel("B", 1);
    control.setSelected(true, 0);
    control.setUserInterfaceLayoutDirection(1);
    control.cell().setHighlighted(true);
    // This index is a position counted from the left, so 0 means the place where "B" is drawn, not
    // the segment with index 0.
    control.cell().setHighlightedSegmentIndex(0);
    RecordingPainter painter;
    control.draw(painter, control.bounds());
    const auto texts = marksOf(painter, RecordingPainter::Mark::text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].characters, "B");
    EXPECT_EQ(texts[1].characters, "A");
    EXPECT_DOUBLE_EQ(texts[1].bounds.minX(), 54) << "the first segment at the right edge";
    const auto fills = marksOf(painter, RecordingPainter::Mark::fill);
    ASSERT_EQ(fills.size(), 3u); // background, the pressed position 0, the selection at position 1
    // The pressed fill stops one point short of the position's width and of the bar's height: 54 -
    // 1 and 30 - 1.
    EXPECT_EQ(fills[1].bounds, ui::Rect(0, 0, 53, 29));
    // The selected position starts at 54, where its label does, and overhangs one point to the
    // left as in the left-to-right bar: x 53, width 54.
    EXPECT_EQ(fills[2].bounds, ui::Rect(53, 0, 54, 30));

    // One segment: drawn unselected and never pressed.
    QVInspectorSegmentedControl one(1, ui::Rect(0, 0, 100, 30));
    one.setUsesCell(true);
    one.setSelected(true, 0);
    one.cell().setHighlighted(true);
    one.cell().setHighlightedSegmentIndex(0);
    RecordingPainter single;
    one.draw(single, one.bounds());
    // The one fill left is the background.
    EXPECT_EQ(marksOf(single, RecordingPainter::Mark::fill).size(), 1u);
}

// Answers at once in place of the user, so nothing waits for input. A choice is counted and then
// declined with nullopt, which lets the test tell whether one was asked for at all.
class ScriptedInteraction : public rt::Interaction {
public:
    int runAlert(const rt::Alert&) override { return rt::kAlertSecondButton; }
    std::optional<std::size_t> runChoice(const rt::Choice&) override
    {
        ++choices;
        return std::nullopt;
    }
    int choices = 0;
};

TEST(QVProTCSegmentedControl, ADoubleClickOpensTheRecordingOptionsAndDoesNotActOnASegment)
{
    ScriptedInteraction interaction;
    // The installed pointer refers to a local object, so it has to be taken out again with
    // install(nullptr) before the test returns.
    rt::Interaction::install(&interaction);
    QVProTCSegmentedControl control(2, ui::Rect(0, 0, 48, 24));
    int actions = 0;
    control.setAction([&](WGSegmentedControl&) { ++actions; });
    // The counter is shared by the whole program, so only its growth is compared.
    const int opened = QVRecordingOptionsPanel::openCount();
    ui::Event press;
    press.type = ui::EventType::leftMouseDown;
    press.locationInWindow = {5, 5};
    press.clickCount = 2;
    control.mouseDown(press);
    EXPECT_EQ(QVRecordingOptionsPanel::openCount(), opened + 1);
    EXPECT_EQ(interaction.choices, 0) << "the options are a panel of their own (not run without a main loop)";
    EXPECT_EQ(actions, 0);
    EXPECT_FALSE(control.isSelectedForSegment(0));
    // The same press at the same place, now with a click count of 1, reaches the action and opens
    // no further panel: the click count alone decides.
    press.clickCount = 1;
    control.mouseDown(press);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(QVRecordingOptionsPanel::openCount(), opened + 1);
    rt::Interaction::install(nullptr);
}

} // namespace

TEST(QVTrackingSegmentedCell, APressHitsTheSegmentUnderItInTheCellsRow)
{
    // Three segments 30, 0 and 40 wide in a flipped control 30 high whose
    // cell is 20 high: the row lies at y 10 to 30.
    WGSegmentedControl control(3, ui::Rect(0, 0, 70, 30));
    control.segment(0).width = 30;
    control.segment(1).width = 0;
    control.segment(2).width = 40;
    ASSERT_TRUE(control.isFlipped());
    QVTrackingSegmentedCell cell;
    EXPECT_EQ(cell.highlightedSegmentIndex(), -1);
    // A segment owns its left edge but not its right one. x 30 is past segment 0 and, as segment 1
    // is empty, falls in segment 2, which runs to 70; 75 lies beyond the last segment.
    const struct {
        ui::Point p;
        int segment;
    } cases[] = {
        {{10, 20}, 0},
        {{30, 20}, 2}, // the segment without width is passed over
        {{69, 29}, 2},
        {{10, 5}, -1}, // above the cell's row, near the top edge
        {{75, 20}, -1},
    };
    for (const auto& c : cases) {
        cell.startTrackingAt(c.p, control, 20);
        EXPECT_EQ(cell.highlightedSegmentIndex(), c.segment) << c.p.x << ", " << c.p.y;
        // Tracking highlights the cell even when the press misses every segment and the index is
        // -1, so the two values have to be read together. stopTracking resets both.
        EXPECT_TRUE(cell.isHighlighted());
        cell.stopTracking();
        EXPECT_EQ(cell.highlightedSegmentIndex(), -1);
        EXPECT_FALSE(cell.isHighlighted());
    }
}
