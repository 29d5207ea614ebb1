// The font chooser's changes on the selected text layers: shadows written
// as distance and angle and read back as the same offset, the blur on both
// axes, the size in single precision, every selected layer changed.

#include "../TextLayerFixture.h"

#include <Letterloom/UI/TXTextInteraction.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Fonts/QVFontFace.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>

#include <ui/TextStyle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace txtextinteraction_test {

namespace I = TXTextInteraction;

// Two text layers stand in one scene, both selected there and each with its whole text selected,
// so a test can tell a change to every selected layer from a change to the first one alone.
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
            // "shadow" has six characters, so the range from 0 to 6 covers the whole text.
            layer->setSelection(0, 6);
        }
        document.getScene()->selectObject(layers[0], false, false);
        // True as the second argument keeps layers[0] selected beside this one; the count of two
        // conversions in FontChangesReachEverySelectedLayer depends on it.
        document.getScene()->selectObject(layers[1], true, false);
    }
    // The destructor's body runs before the members are destroyed, so the application lets go of
    // the document while it still exists.
    ~TXTextInteractionTest() override { _app.setCurrentDoc(nullptr); }

    QVDocument document{false};
    TXTextInput* layers[2] = {};
};

TEST_F(TXTextInteractionTest, ShadowOffsetsRoundTrip)
{
    // The angle is in radians and needs the signs of both offsets: (-3, 4) lies in the second
    // quadrant, at about 2.214, where a plain arctangent of 4 / -3 would give -0.927. A zero
    // offset has distance 0 and angle 0.
    struct Case {
        double dx, dy, distance, angle;
    } cases[] = {{0, -5, 5, -std::numbers::pi / 2}, {-3, 4, 5, std::atan2(4.0, -3.0)}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        // A new style for each case, so no channel value carries over from the case before.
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
        // Stops the test here, since reading through an empty optional below would be undefined.
        ASSERT_TRUE(back.has_value());
        EXPECT_NEAR(back->dx, c.dx, 1e-9);
        EXPECT_NEAR(back->dy, c.dy, 1e-9);
        EXPECT_EQ(back->blur, 4.0);
    }
    EXPECT_EQ(I::kValidModes, 0x1007u);
    // Checked while compiling as well, so the function has to stay usable in a constant
    // expression.
    static_assert(I::validModesForFontPanel() == 0x1007u);
}

TEST_F(TXTextInteractionTest, FontChangesReachEverySelectedLayer)
{
    int converted = 0;
    I::changeFont(document, [&](const I::Attributes& a) {
        ++converted;
        I::Attributes out = a;
        // 12.3 has no exact binary form: in single precision it is about 12.3000002, so comparing
        // the stored size with the double 12.3 would fail.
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
    // Top 0 and bottom -20 leave a box 20 units high, too low for 48-point text, which forces a
    // scale below 1.
    layer.getBottomMarginChannel().setValue(kCMTimeZero, -20.0);
    dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(TXTextLayout::kScaleToMarginsID))
        ->setValue(kCMTimeZero, 3);
    layer.doLayout(QVRenderState(kCMTimeZero));
    // Without real shrinking the shown and the stored size would be the same, and the cases below
    // could not tell them apart.
    ASSERT_LT(layer.getBothMarginScale(kCMTimeZero), 1.0);
    const double seen = I::getSelectedTextAttributes(layer, kCMTimeZero).size;
    EXPECT_LT(seen, 48.0) << "the size the text is set at";

    struct Case {
        double size; // what the chooser answers; < 0: the size it was shown
        double stored;
        const char* what;
    };
    // The order matters: the first case expects the 48 points set above, and the second overwrites
    // them with 30.
    const Case cases[] = {{-1.0, 48.0, "a face-only change keeps 48 points"}, {30.0, 30.0, "a new size is stored"}};
    for (const Case& c : cases) {
        I::changeFont(document, [&](const I::Attributes& a) {
            I::Attributes out = a;
            if (c.size > 0.0)
                out.size = c.size;
            return out;
        });
        // Reads the style's own size channel, which holds the size before margin scaling, and not
        // the scaled size that the chooser is shown.
        EXPECT_EQ(layer.getStyleAtCharOffset(2)->getSizeChannel().getValueAsDouble(kCMTimeZero), c.stored) << c.what;
    }
}

TEST_F(TXTextInteractionTest, TheSelectionsFontIsItsFacesNameOrTheViewersTemporaryFont)
{
    // Its 17 points differ from the style's 30, so the size in a result tells which font it came
    // from.
    const ui::Font temporary{"DejaVu Serif", 17.0};
    std::shared_ptr<TXTextStyle> style = layers[0]->getCurrentSelectionStyle();
    ASSERT_TRUE(style);
    style->setSize(30.0);
    const std::shared_ptr<QVFontFace> face = style->getFontFace();
    ASSERT_TRUE(face);
    // An empty save name would let the name comparison below pass without proving anything.
    ASSERT_FALSE(face->getSaveName().empty());

    // A style with a face: the face's own name at the style's size, the
    // temporary font left alone.
    const I::Attributes named = I::getSelectedTextAttributes(*layers[0], kCMTimeZero, &temporary);
    EXPECT_EQ(named.fontName, face->getSaveName().toUTF8());
    EXPECT_EQ(named.size, 30.0);

    // No style: no font of its own, so the viewer's temporary font, or no
    // font at all when the viewer lends none.
    I::Attributes none;
    // A marker value: it is still -1 afterwards only if fontForStyle leaves the attributes alone
    // when it returns false.
    none.size = -1;
    EXPECT_FALSE(I::fontForStyle(nullptr, kCMTimeZero, none));
    EXPECT_TRUE(none.fontName.empty());
    EXPECT_EQ(none.size, -1.0) << "left untouched";

    // This layout joins no scene, so the unique_ptr owns it.
    std::unique_ptr<TXTextLayout> bare(TXTextLayout::create(KWString("Bare"), 0));
    bare->setString(KWString(u"abc"), false);
    bare->setSelection(0, 3);
    ASSERT_FALSE(bare->getCurrentSelectionStyle()) << "a selection that no style run covers has no style";
    const I::Attributes borrowed = I::getSelectedTextAttributes(*bare, kCMTimeZero, &temporary);
    EXPECT_EQ(borrowed.fontName, "DejaVu Serif");
    EXPECT_EQ(borrowed.size, 17.0);
    const I::Attributes without = I::getSelectedTextAttributes(*bare, kCMTimeZero);
    EXPECT_TRUE(without.fontName.empty());
    EXPECT_EQ(without.size, 0.0);
}

class FlagRecorder : public QVCPPObserver {
public:
    // Flags are gathered with OR, so a bit seen in one notification is not lost when a later one
    // arrives without it.
    void notify(unsigned int flags) override { all |= flags; }
    unsigned int all = 0;
};

TEST_F(TXTextInteractionTest, ChangesPostEightOnlyWhenATextLayerIsSelected)
{
    QVDocument observed(true);
    TXTextInput* layer = TXTextInput::create(KWString("Text"), 0);
    observed.getScene()->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("shadow"));
    layer->setSelection(0, 6);
    ASSERT_NE(observed.getNotificationManager(), nullptr);
    // Delivers whatever the setup posted before a recorder is attached, so the first case starts
    // with an empty queue.
    observed.getNotificationManager()->processNotifications();
    // Hands the attributes back unchanged: the flag is expected for applying a change to a
    // selected layer, even when no value differs.
    const auto same = [](const I::Attributes& a) { return a; };
    using Change = void (*)(QVDocument&, const I::Converter&);
    struct Case {
        const char* what;
        Change change;
        bool selected;
        unsigned int posted;
    };
    // The unselected cases come first because nothing in the loop deselects the layer again. Its
    // text selection is set throughout, so only the scene's selection differs between the cases.
    const Case cases[] = {{"font, nothing selected", &I::changeFont, false, 0u},
                          {"shadow, nothing selected", &I::changeAttributes, false, 0u},
                          {"font, the layer selected", &I::changeFont, true, 0x8u},
                          {"shadow, the layer selected", &I::changeAttributes, true, 0x8u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.selected) {
            observed.getScene()->selectObject(layer, false, false);
        }
        FlagRecorder recorder;
        observed.addCPPObserver(&recorder, 0);
        c.change(observed, same);
        // Posted flags reach the observer when the queue is processed, so this has to run before
        // the recorder is read.
        observed.getNotificationManager()->processNotifications();
        // Other bits may arrive too; the mask keeps the comparison to the one under test.
        EXPECT_EQ(recorder.all & 0x8u, c.posted);
        // The recorder lives for one pass of the loop, so it is taken off before the document
        // could be left with a dangling pointer.
        observed.removeCPPObserver(&recorder);
    }
}

} // namespace txtextinteraction_test
