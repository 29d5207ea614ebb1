// The framed image cell's drawing and the enable cell's click cycle.

#include <Talvex/UI/QVInspectorCells.h>

#include "support/RecordingPainter.h"

#include <ui/Event.h>
#include <ui/View.h>

#include <gtest/gtest.h>

using plexa::test::RecordingPainter;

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
    EXPECT_EQ(painter.marks[0].bounds.minX(), 0.5);
    EXPECT_EQ(painter.marks[0].bounds.minY(), 2.5);
    EXPECT_EQ(painter.marks[0].bounds.width(), 39);
    EXPECT_EQ(painter.marks[0].bounds.height(), 24);
    EXPECT_EQ(painter.marks[1].kind, RecordingPainter::Mark::stroke);
    EXPECT_EQ(painter.marks.back().kind, RecordingPainter::Mark::image);
}

TEST(QVEnableCell, AClickLeadsMixedToOff)
{
    struct Step {
        int from, to;
    };
    const Step steps[] = {{QVEnableCell::kMixed, 0}, {0, 1}, {1, 0}};
    for (const Step& s : steps) {
        QVEnableCell cell;
        cell.setState(s.from);
        EXPECT_EQ(cell.nextState(), s.to) << s.from;
    }
}
