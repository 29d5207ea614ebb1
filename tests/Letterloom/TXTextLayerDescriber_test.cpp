// What reports on a project learn of a text layer through the describer the
// text framework registers: the font each style asks for and how a face
// answers it.

#include "TextLayerFixture.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Document/QVTextLayerDescriber.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace txtextlayerdescriber_test {

class TXTextLayerDescriberTest : public txtest::TextLayerFixture {};

TEST_F(TXTextLayerDescriberTest, StylesSayWhichFaceAnswersTheirFontAndHow)
{
    // The describer is a function pointer, so a null one has to stop the test before the calls
    // below.
    const QVTextLayerDescriber describe = QVGetTextLayerDescriber();
    ASSERT_NE(describe, nullptr);
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    layer->setString(KWString("one\ntwo"), false);
    layer->updateDisplayStringAndAffectedState(kCMTimeZero);
    layer->setKerningAtCharOffset(1.0, 2);
    layer->getParagraphStyles()[1]->insertTab(48.0, kTXTabCenter);
    // The layer's single style, shared with its run. Each pass changes the font on it in place, so
    // the run, the paragraphs, the tab and the kerning must read the same for all three fonts.
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();

    struct Case {
        const char* font;
        const char* match;
        const char* face; // "" for any face
    };
    // Helvetica-Bold is answered by a face of another name and counts as a substitution. For the
    // fallback row it is enough that some face is named.
    for (const Case& c : {Case{"Helvetica-Bold", "substitution", "NimbusSans-Bold"},
                          Case{"DejaVuSans", "exact", "DejaVuSans"}, Case{"NoSuchFont", "fallback", ""}}) {
        SCOPED_TRACE(c.font);
        style->setFont(KWString(c.font));
        // Made anew for each pass, so the list sizes below cannot include entries from the pass
        // before.
        QVTextLayerDescription description;
        ASSERT_TRUE(describe(*layer, description));
        ASSERT_EQ(description.styles.size(), 1u);
        const auto& s = description.styles[0];
        EXPECT_EQ(s.fontAsked, c.font);
        EXPECT_EQ(s.match, c.match);
        EXPECT_FALSE(s.faceFound.empty());
        if (*c.face) {
            EXPECT_EQ(s.faceFound, c.face);
        }
        EXPECT_EQ(s.id, style->getInstanceID());
        EXPECT_TRUE(s.face);
        EXPECT_FALSE(s.outline || s.glow || s.dropShadow || s.is3D);
        EXPECT_EQ(description.string, "one\ntwo");
        ASSERT_EQ(description.runs.size(), 1u);
        ASSERT_EQ(description.paragraphs.size(), 2u);
        ASSERT_EQ(description.paragraphs[1].tabs.size(), 1u);
        // Tabs are pairs, and the second half is the kind: 1 for kTXTabCenter. The tab was put on
        // the second paragraph, hence index 1 above.
        EXPECT_EQ(description.paragraphs[1].tabs[0].second, 1u);
        EXPECT_EQ(description.kerningCount, 1u);
    }
    // Anything but a text layer is not described.
    QVDocument& document = currentDocument();
    QVTextLayerDescription description;
    ASSERT_NE(document.getScene()->getRootNode(0), nullptr);
    EXPECT_FALSE(describe(*document.getScene()->getRootNode(0), description));
}

} // namespace txtextlayerdescriber_test
