// The font chooser: the installed families and their faces, the choice's
// checks, applying a face and size to every selected text layer as one
// undo step (and undoing it), the shadow switch, and the panel's controls
// driving the same.

#include "TextToolFixture.h"

#include <Letterloom/UI/TXFontChooser.h>

#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace txfontchooser_test {

// Drives a font chooser over two text layers, both made with the text tool, set to DejaVuSans and
// selected together. A chooser holds a choice of family, face, size and shadow, filled by
// readSelection() or by its setters and panel, and apply() writes that choice to the selected
// layers. The tests check the choice first, then read the result back from the layers' styles and
// from the undo stack. SetUp() ends with that stack empty, so a test counts its own steps alone.
class TXFontChooserTest : public texttooltest::TextToolFixture {
protected:
    void SetUp() override
    {
        TextToolFixture::SetUp();
        for (int i = 0; i < 2; ++i) {
            click(-200.0 + 300.0 * i, 100.0);
            type("Fonts");
            layers[i] = tool->text();
            ASSERT_NE(layers[i], nullptr);
            layers[i]->getStyleList().front()->setFont(KWString("DejaVuSans"), true);
            // Takes in all five characters of "Fonts"; fontOf() and sizeOf() read offset 2, in the
            // middle of them.
            layers[i]->setSelection(0, 5);
        }
        endEvent();
        scene()->selectObject(layers[0], false, false);
        // The second argument is true here, so this layer joins the first in the selection instead
        // of replacing it. The apply tests need both.
        scene()->selectObject(layers[1], true, false);
        // Has to come last: the typing and font changes above would otherwise be counted by the
        // tests that expect exactly one step.
        undo().removeAllActions();
    }
    std::string fontOf(TXTextInput& layer) { return layer.getStyleAtCharOffset(2)->getFontName().toUTF8(); }
    double sizeOf(TXTextInput& layer) { return layer.getStyleAtCharOffset(2)->getSize(kCMTimeZero); }

    TXTextInput* layers[2] = {};
};

TEST_F(TXFontChooserTest, ListsTheInstalledFamiliesAndTheirFaces)
{
    TXFontChooser chooser;
    const std::vector<std::string> families = chooser.families();
    ASSERT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    const std::vector<TXFontChooser::Face> faces = chooser.faces("DejaVu Sans");
    // Looked up by style name, so the test does not depend on where Bold stands in the list.
    const auto bold = std::find_if(faces.begin(), faces.end(), [](const auto& f) { return f.styleName == "Bold"; });
    ASSERT_NE(bold, faces.end());
    EXPECT_EQ(bold->fontName, "DejaVuSans-Bold");
    EXPECT_TRUE(chooser.faces("No Such Family").empty());
}

TEST_F(TXFontChooserTest, TheChoiceRefusesUnknownFamiliesAndSizesThatAreNotPositive)
{
    TXFontChooser chooser;
    EXPECT_FALSE(chooser.setFamily("No Such Family"));
    // A refused family leaves the choice as it was, which for a new chooser is empty.
    EXPECT_TRUE(chooser.family().empty());
    ASSERT_TRUE(chooser.setFamily("DejaVu Sans", "Bold"));
    EXPECT_EQ(chooser.face().fontName, "DejaVuSans-Bold");
    EXPECT_FALSE(chooser.setFace(10000));
    // NaN and infinity need a check of their own: NaN compares false with everything, so a plain
    // "size <= 0" test would let it through, and infinity is greater than zero.
    for (double bad : {0.0, -4.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(chooser.setSize(bad)) << bad;
    EXPECT_TRUE(chooser.setSize(12.3));
    // The chooser keeps the double exactly as given; rounding shows up only once the size is on a
    // layer.
    EXPECT_EQ(chooser.size(), 12.3);
}

TEST_F(TXFontChooserTest, ApplyingSetsFaceAndSizeOnEverySelectedLayerInOneUndoStep)
{
    TXFontChooser chooser;
    ASSERT_TRUE(chooser.readSelection(*document.getDocument()));
    EXPECT_EQ(chooser.face().fontName, "DejaVuSans");
    ASSERT_TRUE(chooser.setFamily("DejaVu Sans", "Bold"));
    ASSERT_TRUE(chooser.setSize(12.3));
    ASSERT_TRUE(chooser.apply(*document.getDocument()));
    for (TXTextInput* layer : layers) {
        EXPECT_EQ(fontOf(*layer), "DejaVuSans-Bold");
        // The layer gives the size back at float precision: 12.3f widened to double is about
        // 12.3000002, so comparing with the double 12.3 would fail.
        EXPECT_EQ(sizeOf(*layer), static_cast<double>(12.3f));
    }
    endEvent();
    // Two layers with a face and a size each make four changes, yet one step. The event is ended
    // first so that the step is complete when counted.
    ASSERT_EQ(undo().undoCount(), 1u);
    undo().undo();
    for (TXTextInput* layer : layers)
        EXPECT_EQ(fontOf(*layer), "DejaVuSans");

    // Nothing selected: nothing to apply.
    scene()->clearSelection();
    EXPECT_FALSE(TXFontChooser::hasSelectedText(*document.getDocument()));
    EXPECT_FALSE(chooser.apply(*document.getDocument()));
}

TEST_F(TXFontChooserTest, TheShadowSwitchWritesOrClearsTheDropShadow)
{
    TXFontChooser chooser;
    ASSERT_TRUE(chooser.readSelection(*document.getDocument()));
    chooser.setShadow(TXTextInteraction::Shadow{0, 0, 0, 0.5f, 0.0, -6.0, 3.0});
    // Stays on for the rest of the test. With it on, a shadow value is written by apply(), and the
    // later std::nullopt removes the shadow instead of leaving it alone.
    chooser.setAppliesShadow(true);
    ASSERT_TRUE(chooser.apply(*document.getDocument()));
    for (TXTextInput* layer : layers) {
        const auto shadow = TXTextInteraction::shadowForStyle(layer->getStyleAtCharOffset(2), kCMTimeZero);
        ASSERT_TRUE(shadow.has_value());
        EXPECT_NEAR(shadow->dy, -6.0, 1e-9);
        EXPECT_NEAR(shadow->blur, 3.0, 1e-9);
    }
    chooser.setShadow(std::nullopt);
    ASSERT_TRUE(chooser.apply(*document.getDocument()));
    for (TXTextInput* layer : layers)
        EXPECT_FALSE(TXTextInteraction::shadowForStyle(layer->getCurrentStyleForInsertion(), kCMTimeZero).has_value());
}

TEST_F(TXFontChooserTest, ThePanelsControlsChooseAndApply)
{
    TXFontChooser chooser;
    ASSERT_NE(chooser.panel(), nullptr);
    // Nothing calls readSelection() here: showing the panel is enough for the controls to take up
    // the selected text's family and size.
    ASSERT_TRUE(chooser.showPanel());
    WGPopUpButton& family = *chooser.familyPopUp();
    EXPECT_EQ(family.titleOfSelectedItem(), "DejaVu Sans");
    // The field shows a whole number, so the layer's size is rounded before the comparison.
    EXPECT_EQ(chooser.sizeField()->stringValue(), std::to_string(static_cast<int>(std::lround(sizeOf(*layers[0])))));
    WGPopUpButton& face = *chooser.facePopUp();
    const std::vector<TXFontChooser::Face> faces = chooser.faces("DejaVu Sans");
    // The pop-up has one item per face, which lets an index found in faces be used as an item
    // index below.
    ASSERT_EQ(face.numberOfItems(), static_cast<int>(faces.size()));
    int bold = -1;
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (faces[i].styleName == "Bold")
            bold = static_cast<int>(i);
    ASSERT_GE(bold, 0);
    face.selectItemAtIndex(bold);
    EXPECT_EQ(face.titleOfSelectedItem(), "Bold");
    // Selecting an item by code is followed by an explicit action, which passes the new face on to
    // the chooser before Apply is clicked.
    face.sendAction();
    ASSERT_TRUE(chooser.sizeField()->typeText("30"));
    EXPECT_EQ(chooser.size(), 30.0);
    // A typed size that is not a size is refused and the field shows the
    // size kept.
    chooser.sizeField()->typeText("-3");
    EXPECT_EQ(chooser.size(), 30.0);
    EXPECT_EQ(chooser.sizeField()->stringValue(), "30");
    chooser.applyButton()->performClick();
    for (TXTextInput* layer : layers) {
        EXPECT_EQ(fontOf(*layer), "DejaVuSans-Bold");
        // 30 is exact as a float, so no cast is needed here, unlike 12.3.
        EXPECT_EQ(sizeOf(*layer), 30.0);
    }
}

TEST_F(TXFontChooserTest, ShowFontsIsAProjectWindowCommandEnabledWhileTextIsSelected)
{
    const auto& targets = QVDocumentKeyResponder::getTargets();
    // The shared chooser is the registered target; the command's own rules are then checked on a
    // local one.
    EXPECT_NE(std::find(targets.begin(), targets.end(), &TXFontChooser::shared()), targets.end());
    TXFontChooser chooser;
    EXPECT_TRUE(chooser.respondsToAction(TXFontChooser::kShowFontsCommand));
    EXPECT_FALSE(chooser.respondsToAction("addEmitter:"));
    EXPECT_TRUE(chooser.validateAction(TXFontChooser::kShowFontsCommand));
    scene()->clearSelection();
    // The answer follows the selection at the time of the call: the same chooser said yes before
    // the selection was cleared.
    EXPECT_FALSE(chooser.validateAction(TXFontChooser::kShowFontsCommand));
}

} // namespace txfontchooser_test
