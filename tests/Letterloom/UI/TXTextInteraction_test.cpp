// The font chooser's changes on the selected text layers: shadows written
// as distance and angle and read back as the same offset, the blur on both
// axes, the size in single precision, every selected layer changed.

#include "../TextLayerFixture.h"

#include <Letterloom/UI/TXTextInteraction.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace txtextinteraction_test {

namespace I = TXTextInteraction;

class TXTextInteractionTest : public txtest::TextLayerFixture {
protected:
    TXTextInteractionTest()
    {
        _app.noUI = true;
        _app.setCurrentDoc(&document);
        for (TXTextInput*& layer : layers) {
            layer = TXTextInput::create(KWString("Text"), 0);
            document.getScene()->addRootNode(layer);
            layer->setText(kCMTimeZero, KWString("shadow"));
            layer->setSelection(0, 6);
        }
        document.getScene()->selectObject(layers[0], false, false);
        document.getScene()->selectObject(layers[1], true, false);
    }
    ~TXTextInteractionTest() override { _app.setCurrentDoc(nullptr); }

    QVDocument document{false};
    TXTextInput* layers[2] = {};
};

TEST_F(TXTextInteractionTest, ShadowOffsetsRoundTrip)
{
    struct Case {
        double dx, dy, distance, angle;
    } cases[] = {{0, -5, 5, -std::numbers::pi / 2}, {-3, 4, 5, std::atan2(4.0, -3.0)}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        auto style = TXTextStyle::create(KWString(), 0);
        I::Shadow shadow;
        shadow.dx = c.dx;
        shadow.dy = c.dy;
        shadow.blur = 4;
        ASSERT_TRUE(I::setDropShadowChannels(shadow, kCMTimeZero, style, *layers[0]));
        EXPECT_NEAR(style->getDropShadowDistanceChannel().getValueAsDouble(kCMTimeZero), c.distance, 1e-9);
        EXPECT_NEAR(style->getDropShadowAngleChannel().getValueAsDouble(kCMTimeZero), c.angle, 1e-9);
        EXPECT_EQ(style->getBlurChannel(TXTextStyle::kDropShadow).getY().getValueAsDouble(kCMTimeZero), 4.0);
        const std::optional<I::Shadow> back = I::shadowForStyle(style, kCMTimeZero);
        ASSERT_TRUE(back.has_value());
        EXPECT_NEAR(back->dx, c.dx, 1e-9);
        EXPECT_NEAR(back->dy, c.dy, 1e-9);
        EXPECT_EQ(back->blur, 4.0);
    }
    EXPECT_EQ(I::kValidModes, 0x1007u);
    static_assert(I::validModesForFontPanel() == 0x1007u);
}

TEST_F(TXTextInteractionTest, FontChangesReachEverySelectedLayer)
{
    int converted = 0;
    I::changeFont(document, [&](const I::Attributes& a) {
        ++converted;
        I::Attributes out = a;
        out.size = 12.3;
        return out;
    });
    EXPECT_EQ(converted, 2);
    for (TXTextInput* layer : layers)
        EXPECT_EQ(layer->getStyleAtCharOffset(2)->getSize(kCMTimeZero), static_cast<float>(12.3));

    // A chooser with its shadow off switches the shadow off.
    I::changeAttributes(document, [](const I::Attributes& a) {
        I::Attributes out = a;
        out.shadow.reset();
        return out;
    });
    EXPECT_FALSE(I::getSelectedTextAttributes(*layers[0], kCMTimeZero).shadow.has_value());
}

TEST_F(TXTextInteractionTest, AFontChangeKeepsTheSizeOfMarginScaledText)
{
    // The first layer's text shrunk to fit a short box: the chooser sees the
    // scaled size, and a face-only change must not store it as the style's.
    TXTextInput& layer = *layers[0];
    layer.getStyleList().front()->setSize(48.0);
    layer.setLayoutMethod(TXTextLayout::kLayoutParagraph);
    layer.unlockMargins();
    layer.getLeftMarginChannel().setValue(kCMTimeZero, 0.0);
    layer.getRightMarginChannel().setValue(kCMTimeZero, 299.0);
    layer.getTopMarginChannel().setValue(kCMTimeZero, 0.0);
    layer.getBottomMarginChannel().setValue(kCMTimeZero, -20.0);
    dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(TXTextLayout::kScaleToMarginsID))
        ->setValue(kCMTimeZero, 3);
    layer.doLayout(QVRenderState(kCMTimeZero));
    ASSERT_LT(layer.getBothMarginScale(kCMTimeZero), 1.0);
    const double seen = I::getSelectedTextAttributes(layer, kCMTimeZero).size;
    EXPECT_LT(seen, 48.0) << "the size the text is set at";

    struct Case {
        double size; // what the chooser answers; < 0: the size it was shown
        double stored;
        const char* what;
    };
    const Case cases[] = {{-1.0, 48.0, "a face-only change keeps 48 points"}, {30.0, 30.0, "a new size is stored"}};
    for (const Case& c : cases) {
        I::changeFont(document, [&](const I::Attributes& a) {
            I::Attributes out = a;
            if (c.size > 0.0)
                out.size = c.size;
            return out;
        });
        EXPECT_EQ(layer.getStyleAtCharOffset(2)->getSizeChannel().getValueAsDouble(kCMTimeZero), c.stored) << c.what;
    }
}

} // namespace txtextinteraction_test
