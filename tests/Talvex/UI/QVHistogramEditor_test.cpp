// The levels editor of a histogram channel: no editor in a HUD, the colour
// channel chosen from the pop-up (without an undo step), the editors listed
// by the channel's delegate, the gutters' handles at the levels.

#include <Talvex/UI/QVHistogramEditor.h>
#include <Talvex/UI/QVHistogramView.h>

#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelHistogram.h>
#include <widgetry/WGPopUpButton.h>

#include <ui/Event.h>

#include <gtest/gtest.h>

TEST(QVHistogramEditor, TheRowAndItsParts)
{
    QVChannelFolder folder(nullptr, KWString("Levels"), nullptr, 1, 0);
    QVChannelHistogram levels(KWString("Histogram"), &folder, 2, 0);
    // The first argument makes this a HUD's context; the inspector below passes false and gets its
    // row.
    YNBuildContext hud(true, KWString("test"));
    EXPECT_EQ(QVChanHistogramController::make(&levels, &hud), nullptr) << "no histogram in a HUD";

    YNBuildContext inspector(false, KWString("test"));
    std::unique_ptr<QVChanHistogramController> row = QVChanHistogramController::make(&levels, &inspector);
    ASSERT_NE(row, nullptr);
    QVHistogramEditor* editor = row->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->histogramChannel(), &levels);
    ASSERT_NE(editor->popUp(), nullptr);
    EXPECT_EQ(editor->popUp()->numberOfItems(), 5);
    QVHistogramDelegate* delegate = QVHistogramDelegate::delegateOf(&levels);
    ASSERT_NE(delegate, nullptr);
    // Making the row was enough to list its editor with the channel's delegate; the test registers
    // nothing itself.
    ASSERT_EQ(delegate->editors().size(), 1u);
    EXPECT_EQ(delegate->editors().front(), editor);

    // Red: the gutters show red's levels, the strip ends in red.
    levels.channel(1, QVChannelHistogram::kBlackIn).setValue(kCMTimeZero, 0.25);
    // One level is moved in each gutter, so each shows one handle away from its end: black at 0.25
    // with white still at 1 on the input side, black still at 0 with white at 0.5 on the output
    // side.
    levels.channel(1, QVChannelHistogram::kWhiteOut).setValue(kCMTimeZero, 0.5);
    EXPECT_EQ(editor->popUp()->titleOfSelectedItem(), "RGB");
    editor->popUp()->selectItemAtIndex(1);
    // Stands in for the user's choice: the action carries the newly selected item on to the editor
    // and the channel.
    editor->popUp()->sendAction();
    EXPECT_EQ(editor->histogramColorChannel(), 1);
    EXPECT_EQ(levels.colorChannel().getValueAsInt(kCMTimeZero), 1) << "kept by the channel";
    EXPECT_TRUE(editor->histogramView()->isHistogramOutOfDate());
    const double width = editor->gutterIn()->bounds().width();
    const std::vector<double> in = editor->gutterIn()->handlePositions();
    const std::vector<double> out = editor->gutterOut()->handlePositions();
    // A handle sits at its level times the gutter's width, black at index 0 and white at index 1.
    EXPECT_DOUBLE_EQ(in[0], 0.25 * width);
    EXPECT_DOUBLE_EQ(in[1], width);
    EXPECT_DOUBLE_EQ(out[0], 0.0);
    EXPECT_DOUBLE_EQ(out[1], 0.5 * width);
    EXPECT_EQ(editor->gradientView()->endColor(), ui::Color::rgb(1, 0, 0));

    // The channel ends: the editor forgets it and its pop-up does nothing.
    QVHistogramDelegate::channelWillEnd(&levels);
    EXPECT_EQ(editor->histogramChannel(), nullptr);
    EXPECT_EQ(QVHistogramDelegate::delegateOf(&levels), nullptr);
    // Only the link between editor and channel has ended. The channel object itself still lives,
    // so its value can be read below: it stays 1 although item 2 is picked here.
    editor->popUp()->selectItemAtIndex(2);
    editor->popUp()->sendAction();
    EXPECT_EQ(levels.colorChannel().getValueAsInt(kCMTimeZero), 1);
}

namespace {

// Builds a mouse event at x in the view's own coordinates, halfway up. An event carries its
// location in window coordinates, hence the conversion.
ui::Event hgPress(ui::EventType type, const ui::View& in, double x)
{
    ui::Event e;
    e.type = type;
    e.locationInWindow = in.convertToWindow(ui::Point{x, in.bounds().height() / 2});
    return e;
}

} // namespace

// The gutters' handles follow the pointer: the chosen colour channel's
// level, on every associated histogram, black never past white; a press
// away from a handle does nothing.
TEST(QVHistogramEditor, DraggingAGuttersHandleSetsTheChosenColoursLevel)
{
    QVChannelFolder folder(nullptr, KWString("Levels"), nullptr, 1, 0);
    QVChannelHistogram levels(KWString("Histogram"), &folder, 2, 0);
    QVChannelFolder otherFolder(nullptr, KWString("Levels"), nullptr, 1, 0);
    QVChannelHistogram other(KWString("Histogram"), &otherFolder, 2, 0);
    // Saved before the row is made, since the editor takes its first colour from the channel. 2 is
    // green, so the steps below read and check the levels of colour 2.
    levels.colorChannel().setValue(kCMTimeZero, 2.0);
    YNBuildContext inspector(false, KWString("test"));
    std::unique_ptr<QVChanHistogramController> row = QVChanHistogramController::make(&levels, &inspector);
    ASSERT_NE(row, nullptr);
    // The second histogram has a folder of its own and is joined to the row here, so each drag has
    // to write to both channels.
    ASSERT_TRUE(row->addOrResetAssociatedChannel(&other, true, false));
    QVHistogramEditor* editor = row->editor();
    EXPECT_EQ(editor->popUp()->titleOfSelectedItem(), "Green") << "the saved colour channel is shown";
    QVHistogramGutterIn& in = *editor->gutterIn();
    QVHistogramGutterOut& out = *editor->gutterOut();
    // Measured on the input gutter but used for the output gutter's positions too, which holds as
    // long as both are equally wide.
    const double w = in.bounds().width();

    // The steps depend on their order, as each one has to press where the handle was left. The
    // third grabs black in at 0.25, where the first put it, and is stopped at 0.5, where the
    // second put white in, although the pointer goes on to 0.9.
    struct Step {
        const char* what;
        QVHistogramGutter* gutter;
        double from, to;
        QVChannelHistogram::Value level;
        double expected;
    } steps[] = {
        {"black in dragged to a quarter", &in, 0, 0.25 * w, QVChannelHistogram::kBlackIn, 0.25},
        {"white in dragged to a half", &in, w, 0.5 * w, QVChannelHistogram::kWhiteIn, 0.5},
        {"black in stops at white", &in, 0.25 * w, 0.9 * w, QVChannelHistogram::kBlackIn, 0.5},
        {"white out past the end stays 1", &out, w, 2 * w, QVChannelHistogram::kWhiteOut, 1.0},
        {"black out below 0 stays 0", &out, 0, -w, QVChannelHistogram::kBlackOut, 0.0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.gutter->mouseDown(hgPress(ui::EventType::leftMouseDown, *s.gutter, s.from));
        s.gutter->mouseDragged(hgPress(ui::EventType::leftMouseDragged, *s.gutter, (s.from + s.to) / 2));
        // The release is at a point the drag has not reached, so it must set the level as well. In
        // the first step the drag goes to 0.125 of the width and the release to 0.25, and 0.25 is
        // expected.
        s.gutter->mouseUp(hgPress(ui::EventType::leftMouseUp, *s.gutter, s.to));
        EXPECT_DOUBLE_EQ(levels.channel(2, s.level).getValueAsDouble(kCMTimeZero), s.expected);
        EXPECT_DOUBLE_EQ(other.channel(2, s.level).getValueAsDouble(kCMTimeZero), s.expected) << "associated";
        // Colour 0 was never chosen, so it keeps its starting levels: 1 for the whites, 0 for the
        // blacks.
        EXPECT_DOUBLE_EQ(levels.channel(0, s.level).getValueAsDouble(kCMTimeZero),
                         s.level == QVChannelHistogram::kWhiteIn || s.level == QVChannelHistogram::kWhiteOut ? 1.0 : 0.0)
            << "the other colours keep theirs";
    }
    EXPECT_FALSE(row->isDragging());
    // Away from both handles: nothing moves.
    EXPECT_EQ(in.handleAt(0.75 * w), -1);
    // Both input handles are at 0.5 by now, so 0.75 of the width hits neither. Had the press
    // caught one, the release at 0.1 would have moved its level away from 0.5.
    in.mouseDown(hgPress(ui::EventType::leftMouseDown, in, 0.75 * w));
    in.mouseUp(hgPress(ui::EventType::leftMouseUp, in, 0.1 * w));
    EXPECT_DOUBLE_EQ(levels.channel(2, QVChannelHistogram::kBlackIn).getValueAsDouble(kCMTimeZero), 0.5);
    EXPECT_DOUBLE_EQ(levels.channel(2, QVChannelHistogram::kWhiteIn).getValueAsDouble(kCMTimeZero), 0.5);
}
