// The text sample (samples/text/styled.plxn): one text layer of three
// paragraphs with tab stops, two styles over three runs, and kernings, made
// here through the model so that it can be made again. The test makes it
// and checks that the committed sample is what it makes (object IDs aside)
// and that the sample reads and writes back to the same bytes;
// PLEXA_UPDATE_SAMPLES=1 writes it into samples/text instead.

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTabStop.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace textsamples_test {

using textreference::checkCommittedSample;
using textreference::withIDsByOrder;

class TextSamplesTest : public txtest::TextLayerFixture {
protected:
    static std::string samplePath()
    {
        return std::filesystem::path(std::string(PLEXA_TEST_DATA_DIR "/../../samples/text/styled.plxn"))
            .lexically_normal()
            .string();
    }

    /// The sample as the model writes it once it has been read (a new
    /// document's own settings take their written form at the first
    /// reading).
    std::string makeStyled()
    {
        QVDocument& document = currentDocument();
        // Ten seconds, so that the layer the import makes lasts that long
        // (and shows in the canvas).
        const KWTimeRange range(kCMTimeZero, CMTimeMakeWithSeconds(10.0, 153600));
        document.getScene()->setTimeRange(range);
        document.getScene()->setPlayRange(range);
        importInto(document, {writeFile("styled.txt", "Name\tRole\tYear\nAda\tEngineer\t1843\nGrace\tAdmiral\t1952")});
        TXTextInput& layer = *textLayers(document).back();
        const auto& paragraphs = layer.getParagraphStyles();
        EXPECT_EQ(paragraphs.size(), 3u);
        paragraphs[0]->setAlignment(1);
        for (const auto& paragraph : paragraphs) {
            paragraph->insertTab(120.0);
            paragraph->insertTab(300.0, kTXTabDecimal);
        }
        paragraphs[2]->insertTab(420.0, kTXTabRight);
        paragraphs[1]->getLineSpacingChannel().setValue(kCMTimeZero, 6.0);

        // Two styles in three runs: the heading line, the first entry in
        // the second style, the rest in the first again.
        const std::shared_ptr<TXTextStyle> first = layer.getStyleList().front();
        auto second = std::make_shared<TXTextStyle>(*first);
        second->setFont(KWString("Times-Roman"));
        second->setSize(36.0);
        layer.clearStyleRunsWithoutAbort();
        layer.addStyle(first, false);
        layer.addStyle(second, true);
        layer.appendStyleRun(std::make_unique<TXTextStyleRun>(first, 0, 15));
        layer.appendStyleRun(std::make_unique<TXTextStyleRun>(second, 15, 18));
        layer.appendStyleRun(std::make_unique<TXTextStyleRun>(first, 33, layer.getLength() - 33));
        layer.setKerningAtCharOffset(2.0, 3);
        layer.setKerningAtCharOffset(-1.5, 20);
        // The paragraph box (576 × 480 points from the layer's position to
        // the right and down) in the middle of the 720 × 480 frame.
        layer.getPositionChannel().getX().setInitialValue(-288.0);
        layer.getPositionChannel().getY().setInitialValue(240.0);
        return save(read(save(document)));
    }

    static std::string readText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /// Object and channel identifiers drawn from the process-wide counter
    /// (10000 and up) replaced by their order of first appearance.
};

TEST_F(TextSamplesTest, TheCommittedSampleIsWhatTheModelMakes)
{
    const std::string made = makeStyled();
    checkCommittedSample(made, samplePath());
}

TEST_F(TextSamplesTest, TheSampleReadsAndWritesBackToTheSameBytes)
{
    const std::string committed = readText(samplePath());
    ASSERT_FALSE(committed.empty()) << "make it with PLEXA_UPDATE_SAMPLES=1";
    QVDocument& document = read(committed);
    EXPECT_TRUE(document.getLoadReport().empty());
    const std::vector<TXTextInput*> layers = textLayers(document);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]->getParagraphStyles().size(), 3u);
    EXPECT_EQ(layers[0]->getParagraphStyles()[2]->getTabs().size(), 3u);
    EXPECT_EQ(layers[0]->getKernings().size(), 2u);
    ASSERT_EQ(layers[0]->getStyleList().size(), 2u);
    ASSERT_EQ(layers[0]->getStyleRuns().size(), 3u);
    const std::uint32_t expected[3][3] = {{0, 0, 15}, {1, 15, 18}, {0, 33, layers[0]->getLength() - 33}};
    for (int i = 0; i < 3; ++i) {
        const TXTextStyleRun& run = *layers[0]->getStyleRuns()[i];
        EXPECT_EQ(run.getStyle(), layers[0]->getStyleList()[expected[i][0]]) << "run " << i;
        EXPECT_EQ(run.getOffset(), expected[i][1]) << "run " << i;
        EXPECT_EQ(run.getLength(), expected[i][2]) << "run " << i;
    }
    EXPECT_EQ(save(document), committed);
}

TEST(TextSampleIdentifiers, AValueNamingAnObjectIsRenumberedWithItAndOtherNumbersStay)
{
    // One model written twice, its objects numbered from elsewhere in the
    // process: the texture's image value names the layer written after it.
    const auto sample = [](const std::string& layer, const std::string& other, const std::string& image) {
        return "<style id=\"" + other + "\"><parameter name=\"Image\" value=\"" + image +
               "\" default=\"0\"/><parameter name=\"Seed\" value=\"48213\"/></style><layer id=\"" + layer +
               "\"/>";
    };
    EXPECT_EQ(withIDsByOrder(sample("10005", "10004", "10005")), withIDsByOrder(sample("115541", "115540", "115541")));
    EXPECT_NE(withIDsByOrder(sample("10005", "10004", "10005")), withIDsByOrder(sample("115541", "115540", "115540")))
        << "a value naming another object is a different model";
    EXPECT_NE(withIDsByOrder(sample("10005", "10004", "10005")).find("value=\"48213\""), std::string::npos)
        << "a number that names no object is kept";
}

} // namespace textsamples_test
