// Rich-text files read into text layers keep their fonts (bold and italic
// through faces of the same family), sizes, colours, spacing, paragraph
// alignment and tab stops, and all of it survives a save.

#include "TextLayerFixture.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTabStop.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <typeset/TSFontCatalog.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace txtextlayoutimport_test {

// Imports RTF fixtures into text layers of the current document and compares what the layers hold
// with known values. Each test writes its RTF to a file, imports it and expects exactly one layer
// from textLayers. The layer's content then makes a second trip, either through save and read of
// the whole document or through createRTF and readContentsOfFile, and is compared again. The runs
// helper flattens style runs into plain values, so layers of different documents can be compared
// field by field.
class TXTextLayoutImportTest : public txtest::TextLayerFixture {
protected:
    // Binary mode passes the RTF bytes on unchanged. A file that cannot be opened gives an empty
    // string rather than an error, so a missing fixture shows up later, in the checks of the
    // imported layer.
    static std::string fixture(const std::string& name)
    {
        std::ifstream in(std::string(PLEXA_TEST_DATA_DIR "/typeset/rtf/").append(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    struct Run {
        std::u16string text;
        std::string font;
        float size;
        std::array<float, 3> color;
    };
    // Run starts and lengths index the UTF-16 text, so the pieces are cut before any conversion to
    // UTF-8. Colours are taken at time zero and converted to sRGB, which lets the tests compare
    // them with plain fractions; alpha is not kept.
    static std::vector<Run> runs(const TXTextLayout& layer)
    {
        std::vector<Run> out;
        const std::u16string text = layer.getString().utf16();
        for (const auto& run : layer.getStyleRuns()) {
            const TXTextStyle& style = *run->getStyle();
            const KWColor c =
                style.getColorChannel(TXTextStyle::kFace)->getColorInColorSpace(kCMTimeZero, KWColorSpaceCache::sRGB());
            out.push_back({text.substr(run->start, run->length), style.getFontName().toUTF8(), style.getSize(),
                           {c.getRed(), c.getGreen(), c.getBlue()}});
        }
        return out;
    }
    // Searches the style name of the catalogue's face, not the font name itself. The search is
    // case-sensitive, and a font the catalogue does not find gives false.
    static bool hasStyle(const std::string& font, const char16_t* word)
    {
        const TSFontLookup found = TSFontCatalog::shared().find(KWString(font));
        return found && found.face.style.utf16().find(word) != std::u16string::npos;
    }
};

TEST_F(TXTextLayoutImportTest, FontsSizesTraitsColoursAndSpacingArrive)
{
    QVDocument& document = currentDocument();
    importInto(document, {writeFile("notes.rtf", fixture("styles.rtf"))});
    std::vector<TXTextInput*> layers = textLayers(document);
    ASSERT_EQ(layers.size(), 1u);
    const TXTextLayout& layer = *layers[0];
    EXPECT_EQ(layer.getString().utf16(), u"Plain bold italic\nBig red blue auto\nwide kern");
    const std::vector<Run> got = runs(layer);
    // The automatic colour is white; bold and italic are faces of Helvetica's family.
    const std::array<float, 3> white{1, 1, 1};
    // A run ends wherever the font, size or colour changes.
    ASSERT_EQ(got.size(), 9u);
    // The line feed after "italic" is a run of its own, since it differs from the italic face
    // before it and from the 24-point Times after it. The one after "auto" shares that word's
    // style and stays in its run.
    const std::u16string texts[] = {u"Plain ", u"bold",  u" ",          u"italic", u"\n",
                                    u"Big red", u" blue", u" auto\n", u"wide kern"};
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].text, texts[i]) << i;
    EXPECT_EQ(got[0].font, "Helvetica");
    EXPECT_EQ(got[0].size, 12.0f);
    EXPECT_EQ(got[0].color, white);
    EXPECT_NE(got[1].font, "Helvetica");
    EXPECT_TRUE(hasStyle(got[1].font, u"Bold")) << got[1].font;
    // The slanted face of a sans-serif family may be called either name, so both are accepted.
    EXPECT_TRUE(hasStyle(got[3].font, u"Italic") || hasStyle(got[3].font, u"Oblique")) << got[3].font;
    EXPECT_EQ(got[2].font, "Helvetica");
    EXPECT_EQ(got[5].font, "Times-Roman");
    EXPECT_EQ(got[5].size, 24.0f);
    EXPECT_EQ(got[5].color, (std::array<float, 3>{1, 0, 0}));
    EXPECT_NEAR(got[6].color[1], 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(got[6].color[2], 1.0f);
    EXPECT_EQ(got[7].color, white);
    EXPECT_EQ(got[8].font, "Helvetica");
    // The expansion of "wide kern" is its kerning, character by character.
    const auto& kernings = layer.getKernings();
    EXPECT_EQ(kernings.size(), 9u);
    // Kernings are keyed by character offset in the whole string: the first two paragraphs take 17
    // characters and a line feed each, so "wide kern" starts at 2 * 18 = 36 and its nine entries
    // include the space.
    EXPECT_EQ(kernings.count(36), 1u);
    EXPECT_EQ(kernings.at(36), 2.0);
    // The view size frames the text.
    EXPECT_EQ(layer.getRightMarginChannel().getValueAsDouble(kCMTimeZero), 450.0);
    // The vertical axis points up, so a bottom edge below the origin is negative.
    EXPECT_EQ(layer.getBottomMarginChannel().getValueAsDouble(kCMTimeZero), -300.0);

    // A save and a read keep the runs, fonts, sizes, colours and kerning.
    QVDocument& reread = read(save(document));
    // Only the vector of pointers is replaced. The references layer and kernings still belong to
    // the first document's layer, which has to outlive the read for the comparisons below.
    layers = textLayers(reread);
    ASSERT_EQ(layers.size(), 1u);
    const std::vector<Run> back = runs(*layers[0]);
    ASSERT_EQ(back.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(back[i].text, got[i].text) << i;
        EXPECT_EQ(back[i].font, got[i].font) << i;
        EXPECT_EQ(back[i].size, got[i].size) << i;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(back[i].color[k], got[i].color[k], 1e-6f) << i;
    }
    EXPECT_EQ(layers[0]->getKernings(), kernings);
}

TEST_F(TXTextLayoutImportTest, AlignmentAndTabStopsArriveAndSurviveASave)
{
    QVDocument& document = currentDocument();
    // The upper-case extension is deliberate input: the file must be recognised as RTF whatever
    // the case of its suffix.
    importInto(document, {writeFile("paragraphs.RTF", fixture("paragraphs.rtf"))});
    // Pass 0 checks the imported document, pass 1 the same document after a save and a read; the
    // pass number in the messages tells which one failed.
    for (int pass = 0; pass < 2; ++pass) {
        QVDocument& d = pass == 0 ? document : read(save(document));
        const std::vector<TXTextInput*> layers = textLayers(d);
        ASSERT_EQ(layers.size(), 1u);
        const auto& paragraphs = layers[0]->getParagraphStyles();
        ASSERT_EQ(paragraphs.size(), 5u) << pass;
        // Centred, right, justified, tabs, left (the model's codes).
        EXPECT_EQ(paragraphs[0]->getAlignment(), 1) << pass;
        EXPECT_EQ(paragraphs[1]->getAlignment(), 2) << pass;
        EXPECT_EQ(paragraphs[2]->getAlignment(), 3) << pass;
        EXPECT_EQ(paragraphs[2]->getJustification(), 2) << pass;
        EXPECT_EQ(paragraphs[4]->getAlignment(), 0) << pass;
        const TXParagraphStyle& tabs = *paragraphs[3];
        // Stops the test before the loop below asks for a tab that does not exist.
        ASSERT_EQ(tabs.getNumberOfTabs(), 4u) << pass;
        const std::pair<double, int> expected[] = {
            {36.0, kTXTabLeft}, {144.0, kTXTabCenter}, {216.0, kTXTabRight}, {288.0, kTXTabDecimal}};
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_EQ(tabs.getTabAtIndex(i)->getPosition(), expected[i].first) << pass << " tab " << i;
            EXPECT_EQ(tabs.getTabAtIndex(i)->getTypeAsIndex(), expected[i].second) << pass << " tab " << i;
        }
    }
}

TEST_F(TXTextLayoutImportTest, ALayerWrittenAsRTFReadsBackWithItsStylesAndParagraphs)
{
    QVDocument& document = currentDocument();
    importInto(document, {writeFile("notes.rtf", fixture("styles.rtf"))});
    std::vector<TXTextInput*> layers = textLayers(document);
    ASSERT_EQ(layers.size(), 1u);
    // Changes the middle paragraph only, giving it settings the test knows, so that the RTF writer
    // has an alignment and a tab stop to carry.
    layers[0]->getParagraphStyles()[1]->setAlignment(2);
    layers[0]->getParagraphStyles()[1]->insertTab(90.0, kTXTabCenter);
    const std::string rtf = layers[0]->createRTF(kCMTimeZero);
    // A search backwards from position 0 can match only at the start, so this checks the prefix.
    ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u) << rtf;

    // This layer belongs to no document; the test owns it, unlike the pointers from textLayers.
    std::unique_ptr<TXTextInput> back(TXTextInput::create(KWString("Back"), 0));
    ASSERT_TRUE(back->readContentsOfFile(KWURL(KWString(writeFile("back.rtf", rtf)))));
    EXPECT_EQ(back->getString(), layers[0]->getString());
    const std::vector<Run> a = runs(*layers[0]);
    const std::vector<Run> b = runs(*back);
    ASSERT_EQ(b.size(), a.size()) << rtf;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(b[i].text, a[i].text) << i;
        EXPECT_EQ(b[i].font, a[i].font) << i;
        EXPECT_EQ(b[i].size, a[i].size) << i;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(b[i].color[k], a[i].color[k], 1.0f / 255.0f) << i;
    }
    EXPECT_EQ(back->getKernings(), layers[0]->getKernings());
    // Two line feeds make three paragraphs, and the check guards the index 1 used below.
    ASSERT_EQ(back->getParagraphStyles().size(), 3u);
    EXPECT_EQ(back->getParagraphStyles()[1]->getAlignment(), 2);
    ASSERT_EQ(back->getParagraphStyles()[1]->getNumberOfTabs(), 1u);
    EXPECT_EQ(back->getParagraphStyles()[1]->getTabAtIndex(0)->getTypeAsIndex(), kTXTabCenter);
    EXPECT_EQ(back->getParagraphStyles()[1]->getTabAtIndex(0)->getPosition(), 90.0);
}

} // namespace txtextlayoutimport_test
