// The levels editor of a histogram channel: no editor in a HUD, the colour
// channel chosen from the pop-up (without an undo step), the editors listed
// by the channel's delegate, the gutters' handles at the levels.

#include <Talvex/UI/QVHistogramEditor.h>
#include <Talvex/UI/QVHistogramView.h>

#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelHistogram.h>
#include <widgetry/WGPopUpButton.h>

#include <gtest/gtest.h>

TEST(QVHistogramEditor, TheRowAndItsParts)
{
    QVChannelFolder folder(nullptr, KWString("Levels"), nullptr, 1, 0);
    QVChannelHistogram levels(KWString("Histogram"), &folder, 2, 0);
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
    ASSERT_EQ(delegate->editors().size(), 1u);
    EXPECT_EQ(delegate->editors().front(), editor);

    // Red: the gutters show red's levels, the strip ends in red.
    levels.channel(1, QVChannelHistogram::kBlackIn).setValue(kCMTimeZero, 0.25);
    levels.channel(1, QVChannelHistogram::kWhiteOut).setValue(kCMTimeZero, 0.5);
    editor->popUp()->selectItemAtIndex(1);
    editor->popUp()->sendAction();
    EXPECT_EQ(editor->histogramColorChannel(), 1);
    EXPECT_TRUE(editor->histogramView()->isHistogramOutOfDate());
    const double width = editor->gutterIn()->bounds().width();
    const std::vector<double> in = editor->gutterIn()->handlePositions();
    const std::vector<double> out = editor->gutterOut()->handlePositions();
    EXPECT_DOUBLE_EQ(in[0], 0.25 * width);
    EXPECT_DOUBLE_EQ(in[1], width);
    EXPECT_DOUBLE_EQ(out[0], 0.0);
    EXPECT_DOUBLE_EQ(out[1], 0.5 * width);
    EXPECT_EQ(editor->gradientView()->endColor(), ui::Color::rgb(1, 0, 0));

    // The channel ends: the editor forgets it and its pop-up does nothing.
    QVHistogramDelegate::channelWillEnd(&levels);
    EXPECT_EQ(editor->histogramChannel(), nullptr);
    EXPECT_EQ(QVHistogramDelegate::delegateOf(&levels), nullptr);
    editor->popUp()->selectItemAtIndex(2);
    editor->popUp()->sendAction();
    EXPECT_EQ(editor->histogramColorChannel(), 1);
}
