// The framed image cell's drawing, the centred text cell's frame and the
// enable cell's click cycle.

#include <Talvex/UI/QVInspectorCells.h>

#include "support/RecordingPainter.h"

#include <ui/Event.h>
#include <ui/View.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using plexa::test::RecordingPainter;

// Draws the inspector's cells into a painter that records its marks in order, so the tests can
// read back what was painted, where, in which colour and in which sequence. The framed image cell
// puts down its shadow, its background, its outline and last its image, and paints nothing without
// an image. The centred text cell works out a smaller frame for its text from the font's metrics
// but fills its background over the full frame. The enable cell is checked through its state cycle
// alone, without drawing.
TEST(QVFramedImageCell, DrawsNothingWithoutAnImageAndFillsWithItsColourWithoutAPattern)
{
    ui::View view(ui::Rect(0, 0, 40, 30));
    const ui::Rect frame(0, 0, 40, 30);
    QVFramedImageCell cell(true);
    cell.setBackgroundColor(ui::Color::rgb(1, 0, 0));
    RecordingPainter none;
    cell.drawWithFrame(none, frame, view);
    EXPECT_TRUE(none.marks.empty()) << "no image: neither frame nor fill";

    cell.setImage(ui::Image(8, 8));
    ASSERT_TRUE(cell.fillsWithPattern()) << "the default";
    RecordingPainter painter;
    cell.drawWithFrame(painter, frame, view);
    ASSERT_GE(painter.marks.size(), 3u);
    EXPECT_EQ(painter.marks[0].kind, RecordingPainter::Mark::fill);
    EXPECT_EQ(painter.marks[0].color.red, 1) << "no pattern set: the background colour";
    // For a cell of 40 by 30 the fill leaves half a point at the left and right (40 - 39 = 1), 2.5
    // above and 3.5 below (30 - 2.5 - 24).
    EXPECT_EQ(painter.marks[0].bounds.minX(), 0.5);
    EXPECT_EQ(painter.marks[0].bounds.minY(), 2.5);
    EXPECT_EQ(painter.marks[0].bounds.width(), 39);
    EXPECT_EQ(painter.marks[0].bounds.height(), 24);
    EXPECT_EQ(painter.marks[1].kind, RecordingPainter::Mark::stroke);
    EXPECT_EQ(painter.marks.back().kind, RecordingPainter::Mark::image);
}

TEST(QVFramedImageCell, ItsShadowIsMovedByItsOffsetAndSoftenedByItsBlurRadius)
{
    ui::View view(ui::Rect(0, 0, 40, 30));
    const ui::Rect frame(0, 0, 40, 30);
    struct Case {
        double dx, dy, blur;
        // Also serves as an index: the sharp shadow is mark shadowMarks - 1, the background is
        // mark shadowMarks, and with a blur the soft edge comes first at 0.
        size_t shadowMarks; // fills before the background's
    } cases[] = {
        {0, 1, 0, 1},  // the default: sharp, one point below
        {0, 0, 1, 2},  // centred, a one-point soft edge round it
        {2, 3, 0.5, 2},
    };
    for (const Case& c : cases) {
        QVFramedImageCell cell(true);
        cell.setFillWithPattern(false);
        // Blue against a black shadow, so a mark's blue component tells the background from the
        // shadow.
        cell.setBackgroundColor(ui::Color::rgb(0, 0, 1));
        cell.setImage(ui::Image(8, 8));
        // The default row goes through the call that gives a colour alone, so the default offset
        // and blur are what gets tested; the other rows pass theirs.
        if (c.dx != 0 || c.dy != 1 || c.blur != 0)
            cell.setFrameShadow(ui::Color::rgb(0, 0, 0), ui::Size{c.dx, c.dy}, c.blur);
        else
            cell.setFrameShadow(ui::Color::rgb(0, 0, 0));
        RecordingPainter painter;
        cell.drawWithFrame(painter, frame, view);
        // Must stop the test when it fails, because the marks are indexed up to shadowMarks below.
        ASSERT_GT(painter.marks.size(), c.shadowMarks) << c.blur;
        const RecordingPainter::Mark& shadow = painter.marks[c.shadowMarks - 1];
        EXPECT_EQ(shadow.color.alpha, 1) << c.blur;
        EXPECT_EQ(shadow.bounds, ui::Rect(0.5 + c.dx, 2.5 + c.dy, 39, 24)) << c.blur;
        if (c.blur > 0) {
            const RecordingPainter::Mark& edge = painter.marks[0];
            EXPECT_EQ(edge.color.alpha, 0.5) << "half strength";
            // The soft edge is the moved shadow grown by the blur on all four sides. Offset (2, 3)
            // with blur 0.5 gives x = 0.5 + 2 - 0.5 = 2, y = 2.5 + 3 - 0.5 = 5 and a size of 40 by
            // 25.
            EXPECT_EQ(edge.bounds, ui::Rect(0.5 + c.dx - c.blur, 2.5 + c.dy - c.blur, 39 + 2 * c.blur, 24 + 2 * c.blur));
        }
        EXPECT_EQ(painter.marks[c.shadowMarks].color.blue, 1) << "then the background over it";
        EXPECT_EQ(painter.marks[c.shadowMarks].bounds, ui::Rect(0.5, 2.5, 39, 24));
    }
}

TEST(QVEnableCell, AClickLeadsMixedToOff)
{
    struct Step {
        int from, to;
    };
    // Off and on alternate; a mixed cell goes to off first, so it takes a second click to switch
    // it on.
    const Step steps[] = {{QVEnableCell::kMixed, 0}, {0, 1}, {1, 0}};
    for (const Step& s : steps) {
        QVEnableCell cell;
        cell.setState(s.from);
        EXPECT_EQ(cell.nextState(), s.to) << s.from;
    }
}

TEST(QVCenteredTextFieldCell, InsetsItsFrameToTheMiddleOfItsHeight)
{
    struct Case {
        double height, ascent, descent;
        double y, h; // the adjusted frame's top and height (frame at y = 10)
    } cases[] = {
        {20, 10, 3, 13, 14},  // floor((20 - 13) / 2) = 3 above and below
        {21, 10, 3, 14, 13},  // 4 each way: the line fills the rest
        {13, 10, 3, 10, 13},  // exactly one line: unchanged
        {9, 10, 3, 10, 9},    // lower than a line: unchanged, never negative
    };
    for (const Case& c : cases) {
        ui::TextMetrics m;
        m.ascent = c.ascent;
        m.descent = c.descent;
        // The space above is rounded down and taken off both ends, so the top stays on a whole
        // point and an odd point goes to the text: height 20 with a line of 13 leaves 7, which
        // gives 3 on each side and a frame of 14.
        const ui::Rect r = QVCenteredTextFieldCell::adjustFrameToVerticallyCenterText(ui::Rect(5, 10, 80, c.height), m);
        EXPECT_EQ(r.minX(), 5) << c.height;
        EXPECT_EQ(r.width(), 80) << c.height;
        EXPECT_EQ(r.minY(), c.y) << c.height;
        EXPECT_EQ(r.height(), c.h) << c.height;
    }
}

TEST(QVCenteredTextFieldCell, DrawsItsTextInTheAdjustedFrameOverItsWholeBackground)
{
    ui::View view(ui::Rect(0, 0, 100, 40));
    QVCenteredTextFieldCell cell;
    EXPECT_EQ(cell.font().size, 11) << "the small system font";
    cell.setObjectValue(std::string("clip.mov"));
    cell.setDrawsBackground(true);
    cell.setBackgroundColor(ui::Color::rgb(0, 0, 1));
    RecordingPainter painter;
    const ui::Rect frame(0, 0, 100, 40);
    // Measured with the same painter and attributes as the drawing, so the expected top follows
    // the painter's own metrics and needs no fixed number.
    const ui::TextMetrics m = painter.measureText("X", cell.textAttributes());
    cell.drawInteriorWithFrame(painter, frame, view);
    // Just two marks: the text drawn in the smaller frame must not bring a second background fill
    // with it.
    ASSERT_EQ(painter.marks.size(), 2u);
    EXPECT_EQ(painter.marks[0].kind, RecordingPainter::Mark::fill);
    EXPECT_EQ(painter.marks[0].bounds.height(), 40) << "the background fills the whole cell";
    EXPECT_EQ(painter.marks[1].kind, RecordingPainter::Mark::text);
    EXPECT_EQ(painter.marks[1].bounds.minY(), std::floor((40 - m.height()) / 2));
    EXPECT_TRUE(cell.drawsBackground()) << "the setting is kept";
    // The copy has to keep the derived type; a copy of the base type would lose the centring.
    EXPECT_NE(std::dynamic_pointer_cast<QVCenteredTextFieldCell>(cell.copy()), nullptr);
}
