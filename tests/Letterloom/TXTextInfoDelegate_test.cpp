// The text info delegate: appearance switches over mixed styles, colour
// and size over a selection, bold and italic through the font's family,
// 3D, and the kerning undo bracket.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextInfoDelegate.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextInput_Factory.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColor.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace txtextinfodelegate_test {

class TXTextInfoDelegateTest : public txtest::TextLayerFixture {
protected:
    TXTextInfoDelegateTest()
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        layer = TXTextInput::create(KWString("Text"), 0);
        window.getDocument()->getScene()->addRootNode(layer);
        undo().removeAllActions();
        delegate = layer->getTextInfoDelegate();
        delegate->currentNode = layer;
    }
    ~TXTextInfoDelegateTest() override
    {
        undo().removeAllActions();
        _app.setCurrentDoc(nullptr);
    }

    rt::UndoManager& undo() { return *window.undoManager(); }
    std::vector<bool> faces()
    {
        std::vector<std::shared_ptr<TXTextStyle>> styles;
        layer->getStylesInRange(styles, KWRange{0, static_cast<std::uint32_t>(layer->getString().size())});
        std::vector<bool> out;
        for (const auto& style : styles)
            out.push_back(style->getAttributeFolder(TXTextStyle::kFace)->isEnabled(false, true));
        return out;
    }

    QVObjCDocument window;
    TXTextInput* layer = nullptr;
    QVTextInfoDelegate* delegate = nullptr;
};

TEST_F(TXTextInfoDelegateTest, MixedSwitchesAllTurnOnAndUniformOnesToggle)
{
    layer->setText(kCMTimeZero, KWString("aaabbbccc"));
    ASSERT_EQ(faces(), (std::vector<bool>{true}));
    layer->setSelection(3, 6);
    delegate->toggleTextFace();
    ASSERT_EQ(faces(), (std::vector<bool>{true, false, true})) << "the middle run split off and turned off";

    layer->setSelection(0, 9);
    bool face = false, outline = false, glow = false, shadow = false;
    delegate->textAppearanceForCurrent(face, outline, glow, shadow);
    EXPECT_TRUE(face) << "any style with the face on shows it on";
    delegate->toggleTextFace();
    EXPECT_EQ(faces(), (std::vector<bool>{true, true, true}));
    delegate->toggleTextFace();
    EXPECT_EQ(faces(), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(delegate->canApplyColor()) << "no face, no colour";
}

TEST_F(TXTextInfoDelegateTest, SizeAndColourChangeOnlyTheSelection)
{
    layer->setText(kCMTimeZero, KWString("Hello World"));
    const double before = delegate->fontSizeForCurrent(kCMTimeZero);
    layer->setSelection(0, 5);
    delegate->setFontSizeForCurrent(kCMTimeZero, 40.0);
    delegate->textSetColorForCurrent(kCMTimeZero, KWColor(1.0f, 0.0f, 0.0f, KWColor::WHITE().getColorSpace()));
    EXPECT_DOUBLE_EQ(delegate->fontSizeForCurrent(kCMTimeZero), 40.0);
    KWColor red;
    delegate->textGetColorForCurrent(kCMTimeZero, red);
    EXPECT_NEAR(red.getRed(), 1.0, 1e-6);
    EXPECT_NEAR(red.getGreen(), 0.0, 1e-6);

    layer->setSelection(6, 11);
    EXPECT_DOUBLE_EQ(delegate->fontSizeForCurrent(kCMTimeZero), before);
    KWColor other;
    delegate->textGetColorForCurrent(kCMTimeZero, other);
    EXPECT_GT(other.getGreen(), 0.5) << "the rest keeps its white face";
}

TEST_F(TXTextInfoDelegateTest, BoldTogglesThroughTheFamilyAndMixedSelectionsAllGainIt)
{
    layer->setText(kCMTimeZero, KWString("Regular Bold"));
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    ASSERT_EQ(TXTextInfoDelegate::traitsOfFont(KWString("DejaVuSans")), 0);
    ASSERT_EQ(TXTextInfoDelegate::traitsOfFont(KWString("DejaVuSans-Bold")), TXTextInfoDelegate::kBold);

    layer->setSelection(8, 12);
    EXPECT_FALSE(delegate->isBoldText());
    EXPECT_TRUE(delegate->canBoldText());
    delegate->toggleBoldfaceForCurrent();
    EXPECT_TRUE(delegate->isBoldText());
    EXPECT_TRUE(delegate->canUnBoldText());

    // One bold run and one regular: both become bold, then both regular.
    layer->setSelection(0, 12);
    delegate->toggleBoldfaceForCurrent();
    layer->setSelection(0, 7);
    EXPECT_TRUE(delegate->isBoldText());
    layer->setSelection(0, 12);
    delegate->toggleBoldfaceForCurrent();
    EXPECT_FALSE(delegate->isBoldText());
}

TEST_F(TXTextInfoDelegateTest, OtherNodesAnswerTheNeutralValues)
{
    std::unique_ptr<TXTextLayout> plain(TXTextLayout::create(KWString("Plain"), 0));
    EXPECT_EQ(static_cast<QVSceneNode*>(plain.get())->getTextInfoDelegate(), nullptr);

    TXTextInfoDelegate lone;
    for (QVSceneNode* node : {static_cast<QVSceneNode*>(nullptr), static_cast<QVSceneNode*>(plain.get())}) {
        lone.currentNode = node;
        EXPECT_FALSE(lone.hasSelection());
        EXPECT_FALSE(lone.isBoldText());
        EXPECT_TRUE(lone.canBoldText());
        EXPECT_TRUE(lone.canToggleItalicsForCurrent());
        EXPECT_FALSE(lone.canApplyColor());
        EXPECT_EQ(lone.fontSizeForCurrent(kCMTimeZero), 0.0);
        EXPECT_EQ(lone.getCurrentTime(), kCMTimeZero);
        EXPECT_EQ(lone.findPlexaEffect(), nullptr);
        KWColor untouched(0.25f, 0.5f, 0.75f, KWColor::WHITE().getColorSpace());
        lone.textGetColorForCurrent(kCMTimeZero, untouched);
        EXPECT_DOUBLE_EQ(untouched.getGreen(), 0.5);
        lone.toggleTextFace();
        lone.willChangeKerningChannel(KWString("Kerning"));
    }

    // A copy of a layer has a delegate of its own.
    std::unique_ptr<TXTextInput> copy(
        dynamic_cast<TXTextInput*>(TXTextInput_Factory::_instance->createCopy(layer, 0)));
    ASSERT_TRUE(copy && copy->getTextInfoDelegate());
    EXPECT_NE(copy->getTextInfoDelegate(), layer->getTextInfoDelegate());
}

TEST_F(TXTextInfoDelegateTest, ThreeDTextTakesNoColourAndCountsInTheScene)
{
    layer->setText(kCMTimeZero, KWString("Deep"));
    QVScene* scene = layer->getScene();
    ASSERT_FALSE(scene->has3DTextObjects());
    EXPECT_FALSE(delegate->is3DText());
    EXPECT_TRUE(delegate->canApplyColor());
    delegate->toggle3dText();
    EXPECT_TRUE(delegate->is3DText());
    EXPECT_TRUE(scene->has3DTextObjects());
    EXPECT_FALSE(delegate->canApplyColor()) << "the face is on, but 3D text takes its colour from materials";
    delegate->enableDisable3dText(true);
    EXPECT_TRUE(delegate->is3DText());
    delegate->toggle3dText();
    EXPECT_FALSE(delegate->is3DText());
    EXPECT_FALSE(scene->has3DTextObjects()) << "one on and one off leave no 3D text";
}

TEST_F(TXTextInfoDelegateTest, KerningBracketRecordsTheCharacterBeforeTheCursor)
{
    layer->setText(kCMTimeZero, KWString("AVA"));
    layer->setSelection(0, 0);
    const std::size_t before = undo().undoCount();
    delegate->willChangeKerningChannel(KWString("Kerning"));
    delegate->didChangeKerningChannel(KWString("Kerning"), 0);
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), before) << "no step at the start of the text";

    layer->setSelection(2, 2);
    ASSERT_TRUE(delegate->canApplyKerning());
    delegate->willChangeKerningChannel(KWString("Kerning"));
    delegate->setKerningForCurrent(3.0);
    delegate->didChangeKerningChannel(KWString("Kerning"), 0);
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), before + 1);
    EXPECT_DOUBLE_EQ(delegate->kerningForCurrent(), 3.0);

    layer->setSelection(1, 1); // the undo uses the offset it stored, not the cursor
    undo().undo();
    layer->setSelection(2, 2);
    EXPECT_DOUBLE_EQ(delegate->kerningForCurrent(), 0.0);
}

} // namespace txtextinfodelegate_test
