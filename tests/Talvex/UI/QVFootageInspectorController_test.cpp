// The media tab of a footage item: its bricks, the vector-media size kept
// to the page's aspect, the replace button's text, the alpha type pop-up
// and the background switch.

#include "QVMediaAudioTestDocument.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/UI/QVFileSummaryController.h>
#include <Talvex/UI/QVFootageInspectorController.h>
#include <Talvex/UI/QVRetimingController.h>
#include <Talvex/UI/QVSmallParamControllers.h>

#include <footloom/FLTestClip.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelGammaFootage.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelUint32.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture that puts footage items into the inherited document and builds the tab over them. Most
// tests write a channel and then call channelChanged themselves, so the tab's reaction is
// exercised directly, without relying on a notification being delivered.
class FootageTabTest : public qvmediaaudiotest::MediaAudioTestDocument {
protected:
    QVFootage* page(std::uint32_t width, std::uint32_t height)
    {
        // The frame size comes from setVideo, which runs before setClip so that the clip already
        // has its size when the footage receives it. A side of 0 is allowed and gives a page
        // without area.
        QVFootage* footage = addFootage("Page");
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString((folder + "/page.pdf").c_str())));
        clip->setVideo(width, height, 1);
        footage->setClip(clip);
        return footage;
    }
    // The caller owns the tab, while the footage stays a plain pointer. The result is null when
    // the selection does not suit the tab, so tests assert on it before use.
    std::unique_ptr<QVFootageInspectorController> tabOf(QVFootage* footage)
    {
        return QVAutoInspectorController::makeWithSceneNodes<QVFootageInspectorController>({footage});
    }
};

} // namespace

TEST_F(FootageTabTest, TheTabHasTheMediaControlsTheButtonAndTheSummary)
{
    QVFootage* footage = page(612, 792);
    auto tab = tabOf(footage);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->footage(), footage);
    EXPECT_EQ(tab->controllers().size(), 4u) << "media controls, timing, linked objects, summary";
    // Position matters here: the timing controller has to be second in the list, otherwise the
    // cast gives null and the test stops at the next assertion.
    auto* timing = dynamic_cast<QVRetimingController*>(tab->controllers()[1].get());
    ASSERT_NE(timing, nullptr);
    EXPECT_EQ(timing->scaleField(), nullptr) << "media: no speed row";
    EXPECT_NE(tab->getControllerForChan(&footage->getAlphaTypeChannel()), nullptr);
    EXPECT_NE(tab->getControllerForChan(&footage->getFrameRateChannel()), nullptr);
    EXPECT_EQ(tab->getControllerForChan(&footage->getPulldownChannel()), nullptr) << "no pulldown row";
    QVChannelBase* summary = footage->getObjectFolder().getDescendant(QVFootage::kSummaryFolderID);
    QVViewController* summaryRow = tab->getControllerForChan(summary);
    ASSERT_NE(summaryRow, nullptr);
    EXPECT_EQ(footage->getReplaceButton().getName().toUTF8(), "Replace");

    // A selection that is not one footage item builds no tab.
    QVFootage* other = addFootage("Other");
    // The first item alone did build a tab above, so it is the second item in the selection that
    // makes this null.
    EXPECT_EQ(QVAutoInspectorController::makeWithSceneNodes<QVFootageInspectorController>({footage, other}), nullptr);
}

TEST_F(FootageTabTest, APageKeepsItsAspectWhenOneSideIsSet)
{
    QVFootage* footage = page(612, 792);
    auto tab = tabOf(footage);
    ASSERT_NE(tab, nullptr);
    const struct {
        bool width;
        double value;
        // The value expected on the side that was not set. From 612 x 792, doubling the width to
        // 1224 gives 792 * 2 = 1584; a height of 396 gives 612 * 396 / 792 = 306.
        double other;
    } cases[] = {{true, 1224, 1584}, {false, 396, 306}};
    // Both cases share one footage item and tab, so the second starts from the 1224 x 1584 left by
    // the first. It still has to arrive at 306, which shows that the ratio survives an earlier
    // edit.
    for (const auto& c : cases) {
        QVChannelUint32& set = c.width ? footage->getFixedWidthChannel() : footage->getFixedHeightChannel();
        QVChannelUint32& follows = c.width ? footage->getFixedHeightChannel() : footage->getFixedWidthChannel();
        set.setValue(kCMTimeZero, c.value, false);
        tab->channelChanged(&set, kCMTimeZero, 0);
        EXPECT_EQ(follows.getValueAsDouble(kCMTimeZero), c.other) << c.value;
    }
}

TEST_F(FootageTabTest, AWidthTypedIntoItsRowKeepsTheAspectToo)
{
    QVFootage* footage = page(612, 792);
    auto tab = tabOf(footage);
    ASSERT_NE(tab, nullptr);
    auto* row = dynamic_cast<QVLabeledParamController*>(tab->getControllerForChan(&footage->getFixedWidthChannel()));
    ASSERT_NE(row, nullptr);
    // No channelChanged call follows here: an edit made through the row has to reach the other
    // side without the test's help.
    ASSERT_TRUE(row->setValueFromString("1224"));
    EXPECT_EQ(footage->getFixedWidthChannel().getValueAsDouble(kCMTimeZero), 1224);
    EXPECT_EQ(footage->getFixedHeightChannel().getValueAsDouble(kCMTimeZero), 1584);
    EXPECT_NE(tab->getControllerForChan(&footage->getGammaChannel()), nullptr);
}

TEST_F(FootageTabTest, APageWithoutAreaLeavesTheOtherSide)
{
    // With a width of 0 there is no usable aspect: scaling the height from the width would divide
    // by zero.
    QVFootage* footage = page(0, 792);
    auto tab = tabOf(footage);
    ASSERT_NE(tab, nullptr);
    // Read before the edit, so the test compares against whatever height the footage started with
    // instead of assuming 792.
    const double height = footage->getFixedHeightChannel().getValueAsDouble(kCMTimeZero);
    footage->getFixedWidthChannel().setValue(kCMTimeZero, 500, false);
    tab->channelChanged(&footage->getFixedWidthChannel(), kCMTimeZero, 0);
    EXPECT_EQ(footage->getFixedHeightChannel().getValueAsDouble(kCMTimeZero), height);
}

TEST_F(FootageTabTest, AMissingFileOffersToReconnect)
{
    QVFootage* footage = addFootage("Gone");
    footage->setURL(KWURL(KWString((folder + "/gone.mov").c_str())));
    ASSERT_TRUE(footage->getIsFileMissing());
    auto tab = tabOf(footage);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(footage->getReplaceButton().getName().toUTF8(), "Reconnect");
    // The button channel is shown as a titled push button, at least 150 points wide.
    auto* row = dynamic_cast<QVReplaceMediaController*>(tab->replaceRow());
    ASSERT_NE(row, nullptr) << "the reconnect button is a replace-media row";
    ASSERT_NE(row->button(), nullptr);
    EXPECT_EQ(row->button()->title(), "Reconnect");
    EXPECT_EQ(row->minWidth(), 150.0);
    // Label and control widths add up to 40 + 60 = 100, below the minimum, so the row stays at
    // 150. The second call gives 120 + 200 = 320, which is used as it is.
    row->resizeColumnsLabelWidth(40, 60);
    EXPECT_EQ(row->view()->frame().width(), 150.0);
    row->resizeColumnsLabelWidth(120, 200);
    EXPECT_EQ(row->view()->frame().width(), 320.0);

    // Pressing it runs the button channel's callback.
    static int presses = 0;
    // A static keeps its count if the test is repeated in the same process, so it is cleared
    // before each run.
    presses = 0;
    // The lambda captures nothing and reaches the counter through the context pointer. The counter
    // being static, that pointer stays valid even if the button channel outlives the test body.
    footage->getReplaceButton().setCallback([](void* context) { *static_cast<int*>(context) += 1; }, &presses);
    row->button()->performClick();
    EXPECT_EQ(presses, 1);
}

TEST_F(FootageTabTest, TheBackgroundSwitchEnablesTheColourAndItsComponents)
{
    QVFootage* footage = page(612, 792);
    auto tab = tabOf(footage);
    ASSERT_NE(tab, nullptr);
    QVChannelBool& on = footage->getUseBGColorChannel();
    QVChannelColorNoAlpha& color = footage->getBGColorChannel();
    // Off comes first, then on, so the second pass proves that the colour and its components are
    // enabled again after being disabled.
    for (const bool value : {false, true}) {
        on.setValue(kCMTimeZero, value ? 1.0 : 0.0, false);
        tab->channelChanged(&on, kCMTimeZero, 0);
        EXPECT_EQ(color.isEnabled(), value);
        EXPECT_EQ(color.getRed().isEnabled(), value);
        EXPECT_EQ(color.getGreen().isEnabled(), value);
        EXPECT_EQ(color.getBlue().isEnabled(), value);
    }
}

TEST_F(FootageTabTest, TheAlphaPopUpSetsTheMatteBeforeTheTypeAndLeavesTheLastItemToTheGuess)
{
    QVFootage* footage = page(64, 64);
    YNBuildContext context(false, KWString("test"));
    QVChannelEnum& alpha = footage->getAlphaTypeChannel();
    // The row is built directly on the channel, without a tab. The context is declared before it
    // and is therefore destroyed after it.
    QVAlphaTypeController row(&alpha, &context);
    WGPopUpButton* popUp = row.popUp();
    ASSERT_NE(popUp, nullptr);
    const int titles = static_cast<int>(alpha.getNumberOfStrings());
    ASSERT_EQ(titles, 4);
    // Titles take indices 0 to 3, the separator 4 and the guess 5, six items in all.
    EXPECT_EQ(popUp->numberOfItems(), titles + 2) << "a separator before the guess";

    popUp->selectItemAtIndex(3);
    popUp->sendAction();
    EXPECT_EQ(alpha.getValueAsInt(kCMTimeZero), 3);
    const KWColor white = footage->getAlphaColorChannel().getColor(kCMTimeZero);
    EXPECT_FLOAT_EQ(white.getRed(), 1.0f);
    EXPECT_EQ(footage->getAlphaType(), 3);

    popUp->selectItemAtIndex(2);
    popUp->sendAction();
    // The previous choice left red at 1.0, so reading 0.0 shows that this choice wrote the matte
    // colour again.
    EXPECT_FLOAT_EQ(footage->getAlphaColorChannel().getColor(kCMTimeZero).getRed(), 0.0f);

    // The last item: the media's own guess, not an enumeration value of its own.
    popUp->selectItemAtIndex(titles + 1);
    popUp->sendAction();
    // The chosen index is 5, so storing it unchanged would fail this check. Only the upper bound
    // is tested, not which type the guess picks.
    EXPECT_LT(alpha.getValueAsInt(kCMTimeZero), titles);
}
