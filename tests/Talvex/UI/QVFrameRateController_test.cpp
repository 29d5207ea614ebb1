// The preset pop-ups of frame rates, pixel aspects and gammas: which item a
// value selects, what a choice or a typed value writes, and the from-file
// items.

#include "QVMediaAudioTestDocument.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/UI/QVChanFrameController.h>
#include <Talvex/UI/QVFrameRateController.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>

#include <footloom/FLTestClip.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGammaFootage.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGTextField.h>

#include <ui/Menu.h>

#include <gtest/gtest.h>

#include <memory>

namespace qvpresetvalue_test {

// Each test starts with footage bound to a 25 fps clip. The controllers are locals of the tests
// and receive the address of context, so they are gone before the fixture's members are.
class PresetValueTest : public qvmediaaudiotest::MediaAudioTestDocument {
protected:
    PresetValueTest()
    {
        footage = addFootage("Shot");
        clip = std::make_shared<FLTestClip>(KWURL(KWString("shot.mov")));
        // The frame duration of 1/25 is what the from-file item must later bring back as 25.
        clip->setVideo(1920, 1080, 150, CMTimeMake(1, 25));
        footage->setClip(clip);
    }
    QVChannelBase* footageChannel(std::uint32_t id) { return footage->getRootChannel()->getDescendant(id); }

    YNBuildContext context{false, KWString("test")};
    QVFootage* footage = nullptr;
    std::shared_ptr<FLTestClip> clip;
};

TEST_F(PresetValueTest, ValuesSelectTheFirstPresetWithinTheRowsTolerance)
{
    QVFrameRateController rate(&footage->getFrameRateChannel(), &context);
    QVPixelAspectFootageController footageAspect(footageChannel(QVFootage::kPixelAspectRatioID), &context);
    QVGammaFootageController gamma(&footage->getGammaChannel(), &context);
    // A bare channel with no footage behind it. It is declared before its controller, and so
    // destroyed after it, because the controller is given its address.
    QVChannelDouble plain(1.0, KWString("Aspect"), nullptr, 1, 0);
    QVPixelAspectController aspect(&plain, &context);

    // The rows differ in tolerance. 0.90909 selects item 1 in the plain aspect row, which even
    // takes 0.91, but the footage row wants 0.909090909090909 and sends 0.90909 to item 10.
    // Likewise 29.97002997 is rate item 6, while 29.98 is too far off and gets the custom item,
    // 14.
    const struct {
        QVPresetValueController* row;
        double value;
        int item;
    } cases[] = {
        {&rate, 29.97002997, 6}, {&rate, 29.98, 14},       {&rate, 25, 5},           {&rate, 120, 13},
        {&footageAspect, 0.90909, 10}, {&footageAspect, 0.909090909090909, 1},
        {&aspect, 0.90909, 1},   {&aspect, 0.91, 1},        {&aspect, 1.33, 8},       {&aspect, 3.0, 11},
        {&gamma, 2.2, 1},        {&gamma, 2.4, 3},          {&gamma, 1.8, 0},
    };
    for (const auto& c : cases) {
        // The value goes straight to the pop-up without being written to the channel, so the cases
        // do not depend on each other.
        c.row->updatePopUp(c.value);
        EXPECT_EQ(c.row->_pPopUp->indexOfSelectedItem(), c.item) << c.value;
    }
    EXPECT_EQ(QVFrameRateController::presetFrameRates().size(), 14u);
    // The 14 presets take items 0 to 13, which makes 14 the first index free for a custom rate.
    EXPECT_EQ(QVFrameRateController::customFrameRateIndex(), 14);
    EXPECT_EQ(QVPixelAspectController::presetPixelAspects().size(), 10u);
    EXPECT_EQ(QVGammaFootageController::presetGammas().size(), 3u);
    // The casts give the braced list one element type; four different pointer types could not be
    // deduced in a range-for.
    for (QVPresetValueController* row : {static_cast<QVPresetValueController*>(&rate),
                                         static_cast<QVPresetValueController*>(&footageAspect),
                                         static_cast<QVPresetValueController*>(&aspect),
                                         static_cast<QVPresetValueController*>(&gamma)})
        EXPECT_GT(row->_pPopUp->cell().numberOfItems(), row->customIndex()) << "the fallback item exists";
}

TEST_F(PresetValueTest, APresetOrATypedValueIsWritten)
{
    QVChannelDouble plain(1.0, KWString("Aspect"), nullptr, 1, 0);
    QVPixelAspectController aspect(&plain, &context);
    // A press lists the choices: the ten presets, the filler and the custom item.
    ASSERT_NE(aspect._pPopUp->menu(), nullptr);
    // Items 0 to 9 are the presets, 10 is the filler and 11 is the custom item, so the custom
    // index is one more than the number of presets.
    EXPECT_EQ(aspect._pPopUp->menu()->items().size(), 12u);
    aspect._pPopUp->selectItemAtIndex(5);
    // The selection is made in code, so the action is sent by hand to have the choice written to
    // the channel. Item 5 stands for 2.0.
    aspect._pPopUp->sendAction();
    EXPECT_DOUBLE_EQ(plain.getValueAsDouble(kCMTimeZero), 2.0);
    aspect._pTF->setDoubleValue(1.25);
    // Reads the text field, so the value has to be put there first. 1.25 matches no preset, and
    // the pop-up moves to the custom item.
    aspect.setCustom();
    EXPECT_DOUBLE_EQ(plain.getValueAsDouble(kCMTimeZero), 1.25);
    EXPECT_EQ(aspect._pPopUp->indexOfSelectedItem(), 11);
}

TEST_F(PresetValueTest, FrameRatesOfNothingOrLessStoreOneAndTheFileGivesItsOwn)
{
    QVFrameRateController rate(&footage->getFrameRateChannel(), &context);
    // Zero and a negative rate are both replaced by 1. The field is rewritten as well, so what it
    // shows agrees with what is stored.
    for (const char* typed : {"0", "-12"}) {
        rate._pTF->setStringValue(typed);
        rate.setCustom();
        EXPECT_DOUBLE_EQ(footage->getUserFrameRate(), 1.0) << typed;
        EXPECT_EQ(rate._pTF->stringValue(), "1") << typed;
    }
    rate._pTF->setStringValue("24");
    rate.setCustom();
    EXPECT_DOUBLE_EQ(footage->getUserFrameRate(), 24.0);
    // A typed value that equals a preset selects that preset, not the custom item: the pop-up
    // follows the value and not the way it was entered.
    EXPECT_EQ(rate._pPopUp->indexOfSelectedItem(), 4);

    // Overwrites the typed 24 with the clip's own 25, and both the pop-up and the field must
    // follow.
    rate.setFromFile();
    EXPECT_DOUBLE_EQ(footage->getUserFrameRate(), 25.0);
    EXPECT_EQ(rate._pPopUp->indexOfSelectedItem(), 5);
    EXPECT_EQ(rate._pTF->stringValue(), "25");
}

TEST_F(PresetValueTest, TheirRegistryRowsMakeThem)
{
    QVChannelDouble plain(1.0, KWString("Aspect"), nullptr, 1, 0);
    int made = 0;
    for (const QVUIComponentRow& row : QVCoreUIComponentRows()) {
        // Held as a std::string so that the comparisons below go by content.
        const std::string creates = row.creates;
        if (creates != "QVPixelAspectController" && creates != "QVPixelAspectFootageController" &&
            creates != "QVGammaFootageController")
            continue;
        auto component = QVMakeCoreUIComponent(row);
        auto* parameter = dynamic_cast<QVChannelParameterComponent*>(component.get());
        // Has to stop the test here, because the next statement calls through this pointer.
        ASSERT_NE(parameter, nullptr) << creates;
        // The controller is owned by this loop pass and is destroyed before plain, whose address
        // it was given.
        std::unique_ptr<QVUIObject> controller = parameter->create(&plain, &context);
        EXPECT_NE(dynamic_cast<QVPresetValueController*>(controller.get()), nullptr) << creates;
        ++made;
    }
    // Without this count the test would also pass if no registry row matched and the checks in the
    // loop never ran.
    EXPECT_EQ(made, 3);
}

TEST_F(PresetValueTest, AFrameFieldCountsFromTheFirstFrameNumber)
{
    // The preference lives in a shared instance, so setting it back to 0 below both tests the
    // change and restores the value for later tests.
    QVPreferenceManager::Instance()->setFirstFrameNumber(1);
    QVChannelDouble frame(0.0, KWString("Frame"), nullptr, 1, 0);
    QVChanFrameController row(&frame, &context);
    // The field shows the stored frame plus this bias, and an edit subtracts it again: 0 shows as
    // 1, and a typed 10 is stored as 9.
    EXPECT_EQ(row.valueBias(), 1.0);
    EXPECT_DOUBLE_EQ(row.field()->doubleValue(), 1.0) << "frame 0 shows 1";
    row.field()->setDoubleValue(10);
    // Calls the field's action directly with the field as sender, in place of a user finishing the
    // edit.
    row.field()->action()(*row.field());
    EXPECT_DOUBLE_EQ(frame.getValueAsDouble(kCMTimeZero), 9.0);
    QVPreferenceManager::Instance()->setFirstFrameNumber(0);
    // The row is refreshed after the preference change. The stored 9 is untouched, and with a bias
    // of 0 it now shows as 9.
    row.update();
    EXPECT_DOUBLE_EQ(row.field()->doubleValue(), 9.0);
}

// Needs no document, so it is a plain TEST without the fixture.
TEST(QVTruncatingFormatter, KeepsTheStringAndTruncatesInTheMiddle)
{
    QVTruncatingFormatter formatter;
    EXPECT_EQ(formatter.lineBreakMode(), QVTruncatingFormatter::LineBreakMode::truncateMiddle);
    std::string value;
    // The result comes back through the pointer, and the return value reports success. The text
    // stays whole in both directions; shortening is expressed by the line break mode alone.
    EXPECT_TRUE(formatter.getObjectValue(&value, "a long name"));
    EXPECT_EQ(value, "a long name");
    EXPECT_EQ(formatter.stringForObjectValue("x"), "x");
}

} // namespace qvpresetvalue_test
