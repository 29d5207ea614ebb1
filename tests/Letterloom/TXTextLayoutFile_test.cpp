// The text layer's element in the project file: paragraphs with their tab
// stops, styles, style runs and kernings written and read back; runs of
// damaged files repaired and reported; the repairs of files of older format
// versions.
//
// Styles are the text styles the application's factory makes: each writes
// its own element, and the layer hands the element's content back to it.

#include "TextLayerFixture.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTabStop.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <kernwell/KWSerializerWriteStream.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>
#include <paramlink/QVFactories.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace txtextlayoutfile_test {

// A style run reduced to plain values. The style is held by name, not by pointer, because a
// document that was read back has style objects of its own, and pointers into two documents could
// not match.
struct Piece {
    std::uint32_t start;
    std::uint32_t length;
    std::string style;
    // Compares start, length and style name, so two different styles of one name count as equal
    // here. Where the identity of a style matters, the tests compare pointers or instance IDs as
    // well.
    friend bool operator==(const Piece&, const Piece&) = default;
};

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it has
// to stay in the namespace of Piece. A run prints as {4, 9, B}.
std::ostream& operator<<(std::ostream& out, const Piece& run)
{
    return out << "{" << run.start << ", " << run.length << ", " << run.style << "}";
}

// Most tests here take the same path: layerWith imports a text, setStyles lays known runs over it,
// save gives the XML, the test may edit that text, and read makes a second document whose runs and
// load problems are compared with the expected ones.
class TXTextLayoutFileTest : public txtest::TextLayerFixture {
protected:
    /// A document holding one text layer with text, made by the import.
    TXTextInput& layerWith(QVDocument& document, const std::string& text)
    {
        // The counter gives each import of a test its own file name, t0.txt, then t1.txt, so a
        // second layer does not overwrite the file of the first. The last text layer of the
        // document is returned.
        importInto(document, {writeFile("t" + std::to_string(_files++) + ".txt", text)});
        return *textLayers(document).back();
    }

    /// Gives the layer the styles named, each a new text style, and runs of
    /// them: (start, length, index into names).
    static void setStyles(TXTextLayout& layer, const std::vector<std::string>& names,
                          const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::size_t>>& runs)
    {
        // The runs go first because they point at the styles removed next. Text and paragraphs
        // stay as they are.
        layer.clearStyleRunsWithoutAbort();
        // Walks a copy of the list, since removeStyle takes entries out of the layer's own list
        // and would invalidate the iterators of a loop over it. The copied shared pointers also
        // keep each style alive during its removal.
        for (const auto& style : std::vector<std::shared_ptr<TXTextStyle>>(layer.getStyleList()))
            layer.removeStyle(std::static_pointer_cast<QVStyle>(style));
        // The new first style brings its materials' folders.
        while (layer.getSequenceChannels().getNumberOfMaterialFolders() > 0)
            layer.getSequenceChannels().removeMaterialChannelsAtIndex(0);
        // Holds the new styles in the order of the names, so that the third value of a run can
        // index them. With names A and B, the run {4, 9, 1} covers nine units from offset 4 in
        // style B.
        std::vector<std::shared_ptr<TXTextStyle>> styles;
        for (const std::string& name : names) {
            std::shared_ptr<TXTextStyle> style = TXTextStyle::create(KWString(name), 0);
            // B gets another font than the rest, so A and B differ in more than their names.
            style->setFont(KWString(name == "B" ? "Times-Roman" : "Helvetica"));
            layer.addStyle(style, true);
            styles.push_back(style);
        }
        // The runs are appended just as given, in their order; gaps, overlaps and empty runs are
        // the caller's business. The index is not checked and must be smaller than the number of
        // names.
        for (const auto& [start, length, index] : runs)
            layer.appendStyleRun(std::make_unique<TXTextStyleRun>(styles[index], start, length));
    }

    // Reads the runs in the layer's order. A run without a style shows up as "(none)", so a
    // comparison fails with a readable text instead of following a null pointer.
    static std::vector<Piece> runsOf(const TXTextLayout& layer)
    {
        std::vector<Piece> runs;
        for (const auto& run : layer.getStyleRuns())
            runs.push_back({run->start, run->length, run->style ? run->style->getName().toUTF8() : "(none)"});
        return runs;
    }

    // Returns the texts rather than a count, so a test that expects an empty vector prints the
    // unexpected messages when it fails.
    static std::vector<std::string> problems(const QVDocument& document)
    {
        std::vector<std::string> texts;
        for (const QVLoadProblem& problem : document.getLoadReport())
            texts.push_back(problem.text.toUTF8());
        return texts;
    }

    /// The text with its style run elements replaced by `runs`, where the
    /// first of them stood.
    static std::string withRuns(const std::string& xml, const std::string& runs)
    {
        // The start of the line that holds the first run, so its tabs are cut along with it. Were
        // there no line feed before it, rfind would give npos, and adding 1 would wrap to 0, the
        // start of the text.
        const std::size_t at = xml.rfind('\n', xml.find("<styleRun ")) + 1;
        EXPECT_NE(xml.find("<styleRun "), std::string::npos);
        std::string head = xml.substr(0, at);
        // Takes out whole lines, which relies on each run being a self-closed element on a line of
        // its own, indented by tabs. It removes the runs of every layer from that point on, so it
        // suits documents with one styled text layer.
        std::string tail = std::regex_replace(xml.substr(at), std::regex("[\t]*<styleRun [^>]*/>\n"), "");
        return head + runs + tail;
    }

    /// The identifier a style of the written file carries.
    static std::string styleID(const std::string& xml, const std::string& name)
    {
        // The pattern needs the id attribute directly after the name, as the writer puts it. The
        // name goes into the regular expression unescaped, so it must hold no special characters.
        std::smatch match;
        EXPECT_TRUE(std::regex_search(xml, match, std::regex("<style name=\"" + name + "\" id=\"([0-9]+)\"")))
            << name;
        // A successful match has two entries, the whole and the digits; a failed one has none, and
        // the caller gets an empty string after the failure recorded above.
        return match.size() > 1 ? match[1].str() : std::string();
    }

    // Number of text files written so far by this test; layerWith turns it into file names.
    int _files = 0;
};

// Changes at least one value of each kind, checks the written elements and their order, then reads
// the file and compares. The third paragraph stays at its defaults on purpose, to show what is
// left out of the file.
TEST_F(TXTextLayoutFileTest, ParagraphsStylesRunsAndKerningsReadBack)
{
    QVDocument& document = currentDocument();
    // The text has 23 units: 8 with the first line feed, 11 with the second, and 4. The paragraphs
    // start at 0, 8 and 19.
    TXTextInput& layer = layerWith(document, "one\ttwo\nthree\tfour\nfive");
    ASSERT_EQ(layer.getParagraphStyles().size(), 3u);
    TXParagraphStyle& p0 = *layer.getParagraphStyles()[0];
    TXParagraphStyle& p1 = *layer.getParagraphStyles()[1];
    p0.setAlignment(1);
    p0.insertTab(72.0);
    // The tab types appear in the file as numbers: the default one as 0, right as 2 and decimal as
    // 3. The position of 144.5 shows that fractions are kept.
    p0.insertTab(144.5, kTXTabDecimal);
    p1.getLineSpacingChannel().setValue(kCMTimeZero, 3.5);
    p1.insertTab(36.0, kTXTabRight);
    // The value comes first and the character offset second: 0.5 at offset 2, then -1.25 at offset
    // 9, which lies in the second paragraph.
    layer.setKerningAtCharOffset(0.5, 2);
    layer.setKerningAtCharOffset(-1.25, 9);
    // The runs meet at 4 and 13 and end at 13 + 10 = 23, the text's length, so reading has nothing
    // to repair. They cross the paragraph breaks, and A is used twice to see whether both runs
    // share one style afterwards.
    setStyles(layer, {"A", "B"}, {{0, 4, 0}, {4, 9, 1}, {13, 10, 0}});

    const std::string xml = save(document);
    // The layer's own elements, in their order.
    const std::string a = styleID(xml, "A");
    const std::string b = styleID(xml, "B");
    const std::string expected = "<style name=\"A\" id=\"" + a + "\" factoryID=\"";
    EXPECT_NE(xml.find(expected), std::string::npos);
    for (const char* line :
         {"<tabStop position=\"72\" type=\"0\"/>", "<tabStop position=\"144.5\" type=\"3\"/>",
          "<tabStop position=\"36\" type=\"2\"/>", "<kerning location=\"2\" value=\"0.5\"/>"})
        EXPECT_NE(xml.find(line), std::string::npos) << line;
    const std::size_t runs = xml.find("<styleRun style=\"" + a + "\" offset=\"0\" length=\"4\"/>");
    // find gives npos, the largest size_t, for a missing text, and npos would pass as "later" in
    // an order check. So the presence of the run is checked before its position is compared.
    EXPECT_NE(runs, std::string::npos);
    // The order is paragraphs, styles, runs, kernings. A run names its style by ID, so a reader
    // going from top to bottom has met the style before the run that needs it.
    EXPECT_LT(xml.find("<paragraphStyle"), xml.find("<style name=\"A\""));
    EXPECT_LT(xml.find("<style name=\"B\""), runs);
    EXPECT_LT(runs, xml.find("<kerning "));
    EXPECT_NE(xml.find("<styleRun style=\"" + b + "\" offset=\"4\" length=\"9\"/>"), std::string::npos);
    // A paragraph of alignment 0 and line spacing 0 holds only its tabs.
    EXPECT_EQ(xml.find("<paragraphStyle id=\"" + std::to_string(layer.getParagraphStyles()[2]->getHeadingChannel().getID()) +
                       "\"/>"),
              xml.rfind("<paragraphStyle"));

    // The first document has to outlive this call, because its layer and paragraphs are compared
    // with the ones read back further down.
    QVDocument& reread = read(xml);
    EXPECT_EQ(problems(reread), std::vector<std::string>());
    ASSERT_EQ(textLayers(reread).size(), 1u);
    const TXTextInput& back = *textLayers(reread)[0];
    EXPECT_EQ(runsOf(back), (std::vector<Piece>{{0, 4, "A"}, {4, 9, "B"}, {13, 10, "A"}}));
    ASSERT_EQ(back.getStyleList().size(), 2u);
    // Compares pointers: the first and third run must share one style object, not hold two copies
    // named A.
    EXPECT_EQ(back.getStyleRuns()[0]->style, back.getStyleRuns()[2]->style);
    EXPECT_EQ(std::to_string(back.getStyleList()[0]->getInstanceID()), a);
    EXPECT_EQ(back.getKernings(), layer.getKernings());
    ASSERT_EQ(back.getParagraphStyles().size(), 3u);
    const TXParagraphStyle& q0 = *back.getParagraphStyles()[0];
    const TXParagraphStyle& q1 = *back.getParagraphStyles()[1];
    EXPECT_EQ(q0.getAlignment(), 1);
    ASSERT_EQ(q0.getTabs().size(), 2u);
    EXPECT_DOUBLE_EQ(q0.getTabAtIndex(1)->getPosition(), 144.5);
    EXPECT_EQ(q0.getTabAtIndex(1)->getTypeAsIndex(), 3);
    EXPECT_DOUBLE_EQ(q1.getLineSpacingChannel().getValueAsDouble(kCMTimeZero), 3.5);
    EXPECT_EQ(q1.getTabs().size(), 1u);
    EXPECT_EQ(back.getParagraphStyles()[2]->getTabs().size(), 0u);
    EXPECT_EQ(q0.getHeadingChannel().getID(), p0.getHeadingChannel().getID());
    // Loading selects the whole text.
    EXPECT_EQ(back.getSelectionStart(), 0u);
    EXPECT_EQ(back.getSelectionEnd(), back.getLength());
}

// Saves the same three runs, the middle one empty, with the host flag off and on. Without the flag
// the empty run does not reach the file; with it the run is written and read back.
TEST_F(TXTextLayoutFileTest, EmptyRunsSurviveOnlyInHostLayers)
{
    for (const bool host : {false, true}) {
        SCOPED_TRACE(host);
        QVDocument& document = currentDocument();
        TXTextInput& layer = layerWith(document, "abcdef");
        // The empty run is appended before the host flag is set, so both passes start from the
        // same runs and the flag makes its difference at saving and reading.
        setStyles(layer, {"A", "B"}, {{0, 3, 0}, {3, 0, 1}, {3, 3, 0}});
        layer.setHostLayer(host);
        const std::string xml = save(document);
        const std::string b = styleID(xml, "B");
        // Compares "the element was found" with the flag itself, so one line covers both passes.
        EXPECT_EQ(xml.find("<styleRun style=\"" + b + "\" offset=\"3\" length=\"0\"/>") != std::string::npos, host);
        QVDocument& reread = read(xml);
        // Leaving out an empty run opens no gap: {0, 3} and {3, 3} still cover all six units, so
        // nothing is reported.
        EXPECT_EQ(problems(reread), std::vector<std::string>());
        const std::vector<Piece> expected =
            host ? std::vector<Piece>{{0, 3, "A"}, {3, 0, "B"}, {3, 3, "A"}} : std::vector<Piece>{{0, 3, "A"}, {3, 3, "A"}};
        EXPECT_EQ(runsOf(*textLayers(reread)[0]), expected);
    }
}

// The expected rows follow one rule. A run begins where the one before it ended, or at 0, and
// keeps its own end, cut at the text's length; a run with nothing left is dropped; the last one is
// stretched to the end. An unknown style becomes that of the run before, or the layer's first
// style if there is none.
TEST_F(TXTextLayoutFileTest, RunsOfADamagedFileAreMadeToCoverTheTextAndReported)
{
    QVDocument& document = currentDocument();
    TXTextInput& layer = layerWith(document, "abcdefghij");
    setStyles(layer, {"A", "B"}, {{0, 4, 0}, {4, 6, 1}});
    const std::string xml = save(document);
    const std::string a = styleID(xml, "A");
    const std::string b = styleID(xml, "B");
    // Offset and length are passed as text, so a case can write any number into the file, up to
    // 4294967295, the largest 32-bit unsigned value.
    auto run = [](const std::string& style, const char* offset, const char* length) {
        return "<styleRun style=\"" + style + "\" offset=\"" + offset + "\" length=\"" + length + "\"/>\n";
    };
    struct Case {
        const char* what;
        std::string runs;
        std::vector<Piece> expected;
        // Number of load problems expected. Wrong spans and unknown styles make one report each
        // per layer, however many runs are affected, so the highest count is 2.
        std::size_t reports;
    };
    // For the ten units of text, the overlap {0, 6}, {4, 6} becomes {0, 6}, {6, 4}, since the
    // second still ends at 10. The gap {0, 3}, {5, 5} becomes {0, 3}, {3, 7}. In "out of order"
    // the first run ends at 10 and takes everything, so B is dropped. The wrapping case gives one
    // run of ten: offset plus length must not overflow to a small end.
    const Case cases[] = {
        {"valid", run(a, "0", "4") + run(b, "4", "6"), {{0, 4, "A"}, {4, 6, "B"}}, 0},
        {"past the end", run(a, "0", "4") + run(b, "4", "100"), {{0, 4, "A"}, {4, 6, "B"}}, 1},
        {"short of the end", run(a, "0", "4") + run(b, "4", "2"), {{0, 4, "A"}, {4, 6, "B"}}, 1},
        {"overlapping", run(a, "0", "6") + run(b, "4", "6"), {{0, 6, "A"}, {6, 4, "B"}}, 1},
        {"a gap", run(a, "0", "3") + run(b, "5", "5"), {{0, 3, "A"}, {3, 7, "B"}}, 1},
        {"not from 0", run(a, "2", "4") + run(b, "6", "4"), {{0, 6, "A"}, {6, 4, "B"}}, 1},
        {"out of order", run(a, "5", "5") + run(b, "0", "5"), {{0, 10, "A"}}, 1},
        {"wrapping offset", run(a, "4294967295", "4294967295") + run(b, "4", "6"), {{0, 10, "A"}}, 1},
        {"unknown style first", run("99999999", "0", "4") + run(b, "4", "6"), {{0, 4, "A"}, {4, 6, "B"}}, 1},
        {"unknown style later", run(a, "0", "4") + run("99999999", "4", "6"), {{0, 4, "A"}, {4, 6, "A"}}, 1},
        {"no style attribute", run(b, "0", "4") + "<styleRun offset=\"4\" length=\"6\"/>\n",
         {{0, 4, "B"}, {4, 6, "B"}}, 1},
        {"unknown and past the end", run(a, "0", "4") + run("7", "4", "60"), {{0, 4, "A"}, {4, 6, "A"}}, 2},
        {"no runs", "", {{0, 10, "A"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case puts its runs into the same saved text, so the cases do not depend on each
        // other.
        QVDocument& reread = read(withRuns(xml, c.runs));
        EXPECT_EQ(runsOf(*textLayers(reread)[0]), c.expected);
        EXPECT_EQ(problems(reread).size(), c.reports) << ::testing::PrintToString(problems(reread));
        for (const std::string& text : problems(reread))
            EXPECT_NE(text.find("style run"), std::string::npos) << text;
    }
}

// The number of runs kept must depend on the text and not on the file: ten units can hold at most
// ten runs that are not empty. The reports must not grow with the number of damaged runs either.
TEST_F(TXTextLayoutFileTest, AMillionRunsLoadBoundedAndAreReportedOnce)
{
    QVDocument& document = currentDocument();
    TXTextInput& layer = layerWith(document, "abcdefghij");
    setStyles(layer, {"A"}, {{0, 10, 0}});
    const std::string xml = save(document);
    const std::string a = styleID(xml, "A");
    std::string runs;
    // Reserves 48 MiB, about 50 bytes for each element, to keep reallocations few while the text
    // grows.
    runs.reserve(std::size_t(48) << 20);
    // Run i covers the one unit at i, so those from 10 on lie past the end. Every third run,
    // beginning with run 0, names the style ID 5, which the file is not meant to contain.
    for (std::uint32_t i = 0; i < 1000000; ++i)
        runs += "<styleRun style=\"" + (i % 3 ? a : std::string("5")) + "\" offset=\"" + std::to_string(i) +
                "\" length=\"1\"/>\n";
    QVDocument& reread = read(withRuns(xml, runs));
    const TXTextInput& back = *textLayers(reread)[0];
    // Has to stop the test on failure, since back() on an empty vector below is undefined.
    ASSERT_EQ(back.getStyleRuns().size(), 10u);
    // Run 9 is one of those with the unknown ID, as 9 is divisible by 3, and takes style A from
    // the run before it.
    EXPECT_EQ(runsOf(back).back(), (Piece{9, 1, "A"}));
    // One report for the runs past the end and one for the unknown styles.
    EXPECT_EQ(problems(reread).size(), 2u);
}

// A new layer already owns a style before anything is read. The first style of the file has to go
// into that one; appending it would leave four styles here and shift the indexes.
TEST_F(TXTextLayoutFileTest, ReadingReplacesTheFirstStyleAndAppendsTheOthers)
{
    QVDocument& document = currentDocument();
    TXTextInput& layer = layerWith(document, "abc");
    setStyles(layer, {"A", "B", "C"}, {{0, 1, 0}, {1, 1, 1}, {2, 1, 2}});
    const std::string xml = save(document);
    QVDocument& reread = read(xml);
    const TXTextInput& back = *textLayers(reread)[0];
    ASSERT_EQ(back.getStyleList().size(), 3u);
    // The layer's own style took the first one's name and ID: three styles,
    // not the new layer's default and three more.
    EXPECT_EQ(back.getStyleList()[0]->getName(), KWString("A"));
    EXPECT_EQ(std::to_string(back.getStyleList()[0]->getInstanceID()), styleID(xml, "A"));
    EXPECT_EQ(back.getStyleList()[1]->getName(), KWString("B"));
    EXPECT_EQ(std::to_string(back.getStyleList()[2]->getInstanceID()), styleID(xml, "C"));
}

// The margin caches of the three layout methods, the host flag and the
// path flag are written as their elements and read back as they were: the
// four margins only where a cache is filled.
TEST_F(TXTextLayoutFileTest, TheMarginCachesAndTheHostAndPathFlagsReadBack)
{
    QVDocument& document = currentDocument();
    TXTextInput& layer = layerWith(document, "abc");
    using Cache = TXTextLayout::MarginCache;
    // The values are the filled flag, then left, right, top and bottom, as the element checked
    // below shows.
    const Cache paragraph{true, 12.5, 300, -4, -250.25};
    // Not filled: its element must consist of cached="0" alone, without margins.
    const Cache scroll{};
    // Filled, with zeros among its margins. They must be written all the same, since the flag
    // decides and not the values.
    const Cache crawl{true, 0, 1920, 0, -1080};
    layer.setMarginCache(TXTextLayout::kParagraphMargins, paragraph);
    layer.setMarginCache(TXTextLayout::kScrollMargins, scroll);
    layer.setMarginCache(TXTextLayout::kCrawlMargins, crawl);
    layer.setHostLayer(true);
    layer.setTextPathModified(true);
    const std::string xml = save(document);
    for (const char* element :
         {"<paragraphMarginsCached cached=\"1\" left=\"12.5\" right=\"300\" top=\"-4\" bottom=\"-250.25\"/>",
          "<scrollMarginsCached cached=\"0\"/>",
          "<crawlMarginsCached cached=\"1\" left=\"0\" right=\"1920\" top=\"0\" bottom=\"-1080\"/>",
          "<host hostID=\"1\"/>", "<textPathModified textPathModifiedVal=\"1\"/>"}) {
        EXPECT_NE(xml.find(element), std::string::npos) << element;
    }
    // These checks chain the elements into one order, with the paragraphs after them. Each element
    // was found in the loop above, so no comparison runs against npos except possibly the last,
    // whose right side is the paragraph element.
    EXPECT_LT(xml.find("<paragraphMarginsCached"), xml.find("<scrollMarginsCached"));
    EXPECT_LT(xml.find("<scrollMarginsCached"), xml.find("<crawlMarginsCached"));
    EXPECT_LT(xml.find("<crawlMarginsCached"), xml.find("<host "));
    EXPECT_LT(xml.find("<host "), xml.find("<textPathModified "));
    EXPECT_LT(xml.find("<textPathModified "), xml.find("<paragraphStyle"));

    QVDocument& reread = read(xml);
    EXPECT_EQ(problems(reread), std::vector<std::string>());
    ASSERT_EQ(textLayers(reread).size(), 1u);
    const TXTextInput& back = *textLayers(reread)[0];
    EXPECT_EQ(back.getMarginCache(TXTextLayout::kParagraphMargins), paragraph);
    EXPECT_EQ(back.getMarginCache(TXTextLayout::kScrollMargins), scroll);
    EXPECT_EQ(back.getMarginCache(TXTextLayout::kCrawlMargins), crawl);
    EXPECT_TRUE(back.isHostLayer());
    EXPECT_TRUE(back.isTextPathModified());

    // Cleared flags read back cleared.
    layer.setHostLayer(false);
    layer.setTextPathModified(false);
    // Saves the first document again after another one was read, so its layer must still be alive
    // at this point.
    const TXTextInput& cleared = *textLayers(read(save(document)))[0];
    EXPECT_FALSE(cleared.isHostLayer());
    EXPECT_FALSE(cleared.isTextPathModified());
}

// The skipped style has a second effect: the run that used it now names an ID that no style has,
// and it falls back to the style of the run before it.
TEST_F(TXTextLayoutFileTest, AStyleOfAnUnknownFactoryIsSkippedAndReported)
{
    QVDocument& document = currentDocument();
    TXTextInput& layer = layerWith(document, "abc");
    setStyles(layer, {"A", "B"}, {{0, 1, 0}, {1, 2, 1}});
    std::string xml = save(document);
    // In the replacement, $01 is the two-digit form of group 1 and the 0 after it is literal,
    // which sets the factory ID to 0. Written as $10 it would mean group 10, and the start of the
    // element would be lost.
    xml = std::regex_replace(xml, std::regex("(<style name=\"B\" id=\"[0-9]+\" factoryID=\")[0-9]+"), "$010");
    QVDocument& reread = read(xml);
    const TXTextInput& back = *textLayers(reread)[0];
    EXPECT_EQ(back.getStyleList().size(), 1u);
    EXPECT_EQ(runsOf(back), (std::vector<Piece>{{0, 1, "A"}, {1, 2, "A"}}));
    // One report for the style and one for the run that referred to it.
    EXPECT_EQ(problems(reread).size(), 2u);
}

TEST_F(TXTextLayoutFileTest, ReadStylesGetTheirMaterialsAndTheLayerTheFirstStylesFolders)
{
    // The material folders come after the fixed ones in the sequence channels, so folder i is
    // found at kFixedFolderCount + i.
    auto materialFolders = [](const TXTextLayout& layer) {
        std::vector<std::uint32_t> ids;
        for (std::size_t i = 0; i < layer.getSequenceChannels().getNumberOfMaterialFolders(); ++i)
            ids.push_back(layer.getSequenceChannels().getFolder(TXSequenceChannels::kFixedFolderCount + i)->getID());
        return ids;
    };
    auto sequenceID = [](const TXTextStyle& style) {
        return style.getMaterials().front()->sequenceIDChannel().getValueAsDouble(kCMTimeZero);
    };
    for (const bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3D" : "2D");
        QVDocument& document = currentDocument();
        TXTextInput& layer = layerWith(document, "abcdef");
        setStyles(layer, {"A", "B"}, {{0, 3, 0}, {3, 3, 1}});
        // Two styles were added but there is one folder, the one the first style brought.
        // setStyles removed the earlier folders beforehand, so none are left over to be counted.
        EXPECT_EQ(materialFolders(layer), std::vector<std::uint32_t>{2000});
        QVChannelBase* reflectivity = nullptr;
        // The materials are deselected before saving, so the selected material found at the end
        // must have been selected by the loading.
        for (const auto& style : layer.getStyleList()) {
            style->set3D(threeD);
            for (QVMaterialBase* material : style->getMaterials())
                material->deselect();
        }
        // Sets up the reverse of what loading must produce: reflectivity shown at 20 and intensity
        // hidden go into the file; reflectivity hidden at 50 and intensity shown must come out.
        if (threeD) {
            // An older file's reflectivity: shown, and not at its default.
            QVChannelFolder& environment =
                layer.getStyleList()[0]->getQV3DExtrusionProperties()->getEnvironmentFolder();
            reflectivity = environment.getChildWithID(QV3DExtrusionProperties::kEnvironmentReflectivityID);
            ASSERT_NE(reflectivity, nullptr);
            reflectivity->setFlag(kQVChannelFlagHidden, false);
            // The child comes as a QVChannelBase, which is cast to a QVChannel to set its value.
            // The cast is to a reference, so a channel of another type throws instead of giving
            // null.
            dynamic_cast<QVChannel&>(*reflectivity).setValue(kCMTimeZero, 20.0);
            environment.getChildWithID(QV3DExtrusionProperties::kEnvironmentIntensityID)
                ->setFlag(kQVChannelFlagHidden, true);
        }
        QVDocument& reread = read(save(document));
        const TXTextInput& back = *textLayers(reread)[0];
        ASSERT_EQ(back.getStyleList().size(), 2u);
        // Every style has its material (2D files carry none, so loading gives
        // each its default one, all under one sequence ID; a 3D file keeps
        // its own); the layer holds the first style's folders only.
        for (const auto& style : back.getStyleList())
            ASSERT_EQ(style->getNumberOfMaterials(), 1u);
        EXPECT_EQ(sequenceID(*back.getStyleList()[0]), 2000.0);
        // The second style tells the two kinds of file apart: its own material from a 3D file has
        // the sequence ID 0, the default one it gets after a 2D file has 2000.
        EXPECT_EQ(sequenceID(*back.getStyleList()[1]), threeD ? 0.0 : 2000.0);
        EXPECT_EQ(materialFolders(back), std::vector<std::uint32_t>{2000});
        EXPECT_TRUE(back.getStyleList()[0]->getMaterials().front()->isSelected());
        // Counts the material folders among the object folder's children, each comparison adding 0
        // or 1. The second style must not have left a folder of its own there.
        std::size_t inObjectFolder = 0;
        for (QVChannelBase* child : const_cast<TXTextInput&>(back).getObjectFolder().getChildren())
            inObjectFolder += dynamic_cast<QVLayeredMaterialSequenceFolder*>(child) != nullptr;
        EXPECT_EQ(inObjectFolder, 1u);
        if (threeD) {
            QVChannelFolder& environment =
                back.getStyleList()[0]->getQV3DExtrusionProperties()->getEnvironmentFolder();
            QVChannelBase* read = environment.getChildWithID(QV3DExtrusionProperties::kEnvironmentReflectivityID);
            EXPECT_TRUE(read->testFlag(kQVChannelFlagHidden));
            EXPECT_EQ(dynamic_cast<QVChannel&>(*read).getValueAsDouble(kCMTimeZero), 50.0);
            EXPECT_FALSE(environment.getChildWithID(QV3DExtrusionProperties::kEnvironmentIntensityID)
                             ->testFlag(kQVChannelFlagHidden));
        }
        EXPECT_EQ(problems(reread), std::vector<std::string>());
    }
}

// The layer examines its text for the marker at the first query and keeps the answer, even an
// empty one. Each case therefore needs a new layer.
TEST_F(TXTextLayoutFileTest, TheSourceObjectRequestFollowsALeadingMarker)
{
    struct Case {
        std::u16string text;
        std::u16string request;
    };
    // The marker is 16 units long, and the request is what follows the first 16 units of the text,
    // wherever the marker stands. In the last case "ab" pushes it back by two, so the cut falls
    // inside it and leaves "t_xyz".
    const Case cases[] = {
        {u"@#$sourceObject_Clip 1", u"Clip 1"},
        {u"@#$sourceObject_", u""},
        {u"plain text", u""},
        {u"ab@#$sourceObject_xyz", u"t_xyz"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString(c.text), false);
        // This first query fixes the result for the rest of the layer's life in this test. It has
        // to come before the second setString, or the layer would find "later" instead.
        EXPECT_EQ(layer->getSrcObjectStringRequest().utf16(), c.request);
        EXPECT_EQ(layer->isSrcObjectStringRequestNotEmpty(), !c.request.empty());
        // Looked at once.
        layer->setString(KWString("@#$sourceObject_later"), false);
        EXPECT_EQ(layer->getSrcObjectStringRequest().utf16(), c.request);
    }
}

// Covers two steps: completing a layer gives the Z component of the path a key at the times where
// X has one, and setMarginDefaults turns the current margins into their defaults.
TEST_F(TXTextLayoutFileTest, CompletingALayerGivesPathZKeysAndMarginsTheirDefaults)
{
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    auto& path = *dynamic_cast<QVChannelPosition3D*>(layer->getPathFolder().getChildWithID(TXTextLayout::kLinePathID));
    // Only X gets keys, at frames 0, 10 and 20 of 30 per second. The keys expected on Z below can
    // thus come only from completing the layer.
    for (std::int64_t frame : {0, 10, 20}) {
        path.getX().addKeypointAt(CMTimeMake(frame, 30));
        path.getX().setValueAndIgnoreRecordOption(CMTimeMake(frame, 30), double(frame));
    }
    layer->didFinishInitializing(false);
    EXPECT_TRUE(layer->isFinishedInitializing());
    EXPECT_EQ(path.getZ().getNumberOfKeyframes(), 3u);
    EXPECT_TRUE(path.getZ().hasKeypointAt(CMTimeMake(20, 30)));
    layer->didFinishInitializing(false); // Z has keys now: nothing more
    EXPECT_EQ(path.getZ().getNumberOfKeyframes(), 3u);

    // The completed layer's margins interlock (bottom stays below top):
    // opened to take a box above the current one.
    layer->unlockMargins();
    layer->getLeftMarginChannel().setValue(kCMTimeZero, -120.0);
    layer->getBottomMarginChannel().setValue(kCMTimeZero, 80.0);
    // Takes over the values of this moment: -120 for left and 80 for bottom. Top was not touched,
    // and its default is expected at 0.
    layer->setMarginDefaults();
    EXPECT_DOUBLE_EQ(layer->getLeftMarginChannel().getDefaultValue(), -120.0);
    EXPECT_DOUBLE_EQ(layer->getBottomMarginChannel().getDefaultValue(), 80.0);
    EXPECT_DOUBLE_EQ(layer->getTopMarginChannel().getDefaultValue(), 0.0);
}

// Completing a layer sets the margin sliders to the box it was given, left
// and right over [left, right], bottom and top over [bottom, top], even
// where a wider slider range was there before.
TEST_F(TXTextLayoutFileTest, CompletingALayerSpansTheMarginSlidersOverItsBox)
{
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    // Unlocked before the box is set, so that the limits one margin puts on another cannot alter
    // the values on the way.
    layer->unlockMargins();
    layer->getLeftMarginChannel().setValue(kCMTimeZero, -150.0);
    layer->getRightMarginChannel().setValue(kCMTimeZero, 250.0);
    layer->getBottomMarginChannel().setValue(kCMTimeZero, -40.0);
    layer->getTopMarginChannel().setValue(kCMTimeZero, 60.0);
    // Sets ranges far wider than the box. If completing the layer merely widened the sliders where
    // needed, these would stay and the rows below would fail.
    for (QVChannelDouble* c : {&layer->getLeftMarginChannel(), &layer->getRightMarginChannel(),
                               &layer->getBottomMarginChannel(), &layer->getTopMarginChannel()}) {
        c->setSliderMin(-5000.0);
        c->setSliderMax(5000.0);
    }
    layer->didFinishInitializing(false);
    struct Row {
        QVChannelDouble* channel;
        double sliderMin, sliderMax;
    };
    // Opposite margins share one slider range: left and right both span -150 to 250, bottom and
    // top both span -40 to 60.
    for (const Row& r : {Row{&layer->getLeftMarginChannel(), -150.0, 250.0},
                         Row{&layer->getRightMarginChannel(), -150.0, 250.0},
                         Row{&layer->getBottomMarginChannel(), -40.0, 60.0},
                         Row{&layer->getTopMarginChannel(), -40.0, 60.0}}) {
        EXPECT_DOUBLE_EQ(r.channel->getSliderMin(), r.sliderMin);
        EXPECT_DOUBLE_EQ(r.channel->getSliderMax(), r.sliderMax);
    }
    // Left never passes right, bottom never passes top.
    EXPECT_DOUBLE_EQ(layer->getLeftMarginChannel().getMax(), 250.0);
    // The limits cross over: each margin is bounded by the value of the opposite one, so right may
    // go down to left's -150 and left up to right's 250.
    EXPECT_DOUBLE_EQ(layer->getRightMarginChannel().getMin(), -150.0);
    EXPECT_DOUBLE_EQ(layer->getBottomMarginChannel().getMax(), 60.0);
    EXPECT_DOUBLE_EQ(layer->getTopMarginChannel().getMin(), -40.0);
}

// A style attached before its layer took its timing (a read style is
// attached before the layer's own timing is read) lives in the layer's time
// once the layer is completed, and so do its materials.
TEST_F(TXTextLayoutFileTest, ReadStylesAndTheirMaterialsTakeTheLayersTimeExtentAndOffset)
{
    QVDocument& document = currentDocument();
    TXTextInput& layer = layerWith(document, "abcdef");
    // The styles have to be attached before the timing below is set; that order is what leaves
    // them with another extent than the layer's.
    setStyles(layer, {"A", "B"}, {{0, 3, 0}, {3, 3, 1}});
    const KWTimeRange extent(CMTimeMake(1, 1), CMTimeMake(3, 1));
    const CMTime offset = CMTimeMake(1, 2);
    layer.setTimeExtent(extent, false);
    layer.setTimeOffset(offset, false);
    // The styles kept the timing they were attached with, and the file holds it.
    for (const auto& style : layer.getStyleList()) {
        // Makes sure the test can prove something: if the styles already had the layer's extent
        // here, the checks after reading would pass without any work done by the loading.
        ASSERT_NE(style->getRootChannel()->getTimeExtent(), extent);
    }
    QVDocument& reread = read(save(document));
    ASSERT_EQ(textLayers(reread).size(), 1u);
    const TXTextInput& back = *textLayers(reread)[0];
    ASSERT_EQ(back.getTimeExtent(), extent);
    ASSERT_EQ(back.getRootChannel()->getTimeOffset(), offset);
    ASSERT_EQ(back.getStyleList().size(), 2u);
    for (const auto& style : back.getStyleList()) {
        SCOPED_TRACE(style->getName().toUTF8());
        EXPECT_EQ(style->getRootChannel()->getTimeExtent(), extent);
        EXPECT_EQ(style->getRootChannel()->getTimeOffset(), offset);
        // Without materials the loop below would run zero times and the test would pass without
        // checking them.
        ASSERT_FALSE(style->getMaterials().empty());
        for (QVMaterialBase* material : style->getMaterials()) {
            EXPECT_EQ(material->getRootChannel()->getTimeExtent(), extent);
            EXPECT_EQ(material->getRootChannel()->getTimeOffset(), offset);
        }
    }
}

// Completing a layer in a live scene reports both path positions as edited
// by the user, the style roots' new timing as a change unless told not to,
// and the material roots' always.
TEST_F(TXTextLayoutFileTest, CompletingALayerReportsItsPathsAndItsRootsTiming)
{
    for (const bool noAnnounce : {false, true}) {
        SCOPED_TRACE(noAnnounce);
        // Each pass gets its own document, kept alive by the fixture and made current for both
        // fixture and application, so notices of the first pass cannot be counted in the second.
        _owned.push_back(std::make_unique<QVDocument>(true));
        QVDocument& document = *_owned.back();
        _current = &document;
        _app.setCurrentDoc(&document);
        TXTextInput& layer = layerWith(document, "abc");
        // Moves the layer's extent away from the one its style was attached with, so completing
        // the layer has a new timing to pass on.
        layer.setTimeExtent(KWTimeRange(CMTimeMake(2, 1), CMTimeMake(4, 1)), false);
        QVNotificationManager& notices = *document.getNotificationManager();
        // Collects the kind of every entry recorded for one channel. An unreported channel gives
        // an empty vector and a channel recorded under two kinds gives two entries, so the
        // comparisons below check the number of reports as well.
        const auto kindsOf = [&](const QVChannelBase* channel) {
            std::vector<std::uint32_t> kinds;
            for (const QVNotificationManager::ModifiedChannel& entry : notices.getModifiedChannelSet())
                if (entry.first == QVChannelRef(channel, nullptr))
                    kinds.push_back(entry.second);
            return kinds;
        };
        const std::shared_ptr<TXTextStyle> style = layer.getStyleList().front();
        ASSERT_FALSE(style->getMaterials().empty());
        QVChannelBase* materialRoot = style->getMaterials().front()->getRootChannel();
        // A delivery empties the record of what changed.
        notices.postNotification(kQVNotifyObjectChange);
        notices.processNotifications();
        // Everything found after this point must come from didFinishInitializing, not from the
        // import or the changed extent.
        ASSERT_TRUE(notices.getModifiedChannelSet().empty());

        layer.didFinishInitializing(noAnnounce);
        // Kind 1 marks the edit by the user, and both paths carry it in both passes. The timing
        // checks below expect kind 0.
        for (const std::uint32_t id : {TXTextLayout::kLinePathID, TXTextLayout::kLoopPathID}) {
            EXPECT_EQ(kindsOf(layer.getPathFolder().getChildWithID(id)), std::vector<std::uint32_t>{1}) << id;
        }
        // The flag silences the report for the style's root and nothing else here: the material's
        // root is reported in both passes, and both roots take the new extent either way.
        EXPECT_EQ(kindsOf(style->getRootChannel()), noAnnounce ? std::vector<std::uint32_t>{}
                                                               : std::vector<std::uint32_t>{0});
        EXPECT_EQ(kindsOf(materialRoot), std::vector<std::uint32_t>{0});
        EXPECT_EQ(style->getRootChannel()->getTimeExtent(), layer.getTimeExtent());
        EXPECT_EQ(style->getMaterials().front()->getRootChannel()->getTimeExtent(), layer.getTimeExtent());
    }
}

namespace {

// Takes a const layer but returns a channel that can be written. The cast is dereferenced without
// a test, so the path folder must hold a position channel under kLinePathID.
QVChannelPosition3D& linePathOf(const TXTextLayout& layer)
{
    return *dynamic_cast<QVChannelPosition3D*>(layer.getPathFolder().getChildWithID(TXTextLayout::kLinePathID));
}

/// The normals of the keys of X, Y and Z, key by key.
std::vector<std::array<double, 3>> normalsOf(QVChannelPosition3D& path)
{
    std::vector<std::array<double, 3>> out;
    const std::vector<QVKeyframe> x = path.getX().getCurve()->getKeyframes();
    const std::vector<QVKeyframe> y = path.getY().getCurve()->getKeyframes();
    const std::vector<QVKeyframe> z = path.getZ().getCurve()->getKeyframes();
    // The keys of X set the length of the result. Where Y or Z has fewer keys the missing normal
    // counts as 0, so a component without keys can still be compared.
    for (std::size_t i = 0; i < x.size(); ++i)
        out.push_back({x[i].normal, i < y.size() ? y[i].normal : 0.0, i < z.size() ? z[i].normal : 0.0});
    return out;
}

} // namespace

// One key in any of the three components is enough, and the size of its normal counts, not its
// sign: 9e-8 is too small, 1e-7 is just enough, and -0.5 counts as well.
TEST_F(TXTextLayoutFileTest, PathNormalsCountFromOneKeyWithANormalOfAtLeastATenMillionth)
{
    struct Case {
        const char* what;
        int keys;
        int component;
        double normal;
        bool initialized;
    };
    const Case cases[] = {
        {"no keys", 0, 0, 0.0, false},
        {"keys without normals", 2, 0, 0.0, false},
        {"a normal below the threshold", 2, 1, 9e-8, false},
        {"a Y normal at the threshold", 2, 1, 1e-7, true},
        {"a negative Z normal", 2, 2, -0.5, true},
        {"an X normal", 1, 0, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        QVChannelPosition3D& path = linePathOf(*layer);
        QVChannelDouble* components[3] = {&path.getX(), &path.getY(), &path.getZ()};
        for (int k = 0; k < c.keys; ++k)
            for (QVChannelDouble* component : components)
                component->addKeypointAt(CMTimeMake(k, 1));
        // The normal goes on the last key, so a check that looked at the first key alone would
        // miss it in the cases with two keys. Without keys, back() would be undefined, hence the
        // condition.
        if (c.keys != 0) {
            QVCurve& curve = *components[c.component]->getCurve();
            curve.setKeyframeNormal(curve.getKeyframes().back().handle, c.normal);
        }
        EXPECT_EQ(layer->isPathNormalInitialized(), c.initialized);
    }
}

// Normals and the discrete switch are not stored in the file, so reading has to rebuild the
// normals from the keys and leave the components continuous. The test shows both for files of
// several format versions.
TEST_F(TXTextLayoutFileTest, ReadPathsAreContinuousWithNormalsAcrossTheirKeys)
{
    QVDocument& document = currentDocument();
    TXTextInput& layer = layerWith(document, "along");
    QVChannelPosition3D& path = linePathOf(layer);
    // A right angle: one segment along X, then one along Y.
    const double points[3][2] = {{0, 0}, {10, 0}, {10, 10}};
    for (int k = 0; k < 3; ++k) {
        path.getX().addKeypointAt(CMTimeMake(k, 1));
        path.getX().setValueAndIgnoreRecordOption(CMTimeMake(k, 1), points[k][0]);
        path.getY().addKeypointAt(CMTimeMake(k, 1));
        path.getY().setValueAndIgnoreRecordOption(CMTimeMake(k, 1), points[k][1]);
    }
    // Saved before the switch and the normals are changed. The second save further down must give
    // the same text, which shows that neither is written.
    const std::string xml = save(document);
    // Neither switch nor normals reach the file.
    for (QVChannelDouble* component : {&path.getX(), &path.getY(), &path.getZ()})
        component->setDiscrete(true);
    TXTextLayout::initializeNormalsForPath(path);
    EXPECT_TRUE(layer.isPathNormalInitialized());
    EXPECT_EQ(save(document), xml);

    // The first segment runs along (1, 0) and has the normal (0, 1); the second runs along (0, 1)
    // and has (-1, 0). The end keys take the normal of their one segment. The corner takes the
    // direction halfway, (-0.5, 0.5) scaled to length 1, which gives components of sqrt(0.5),
    // about 0.707.
    const double h = std::sqrt(0.5);
    const std::vector<std::array<double, 3>> expected = {{0, 1, 0}, {-h, h, 0}, {-1, 0, 0}};
    for (const char* version : {"2.0", "3.1", "3.2", "5.10"}) {
        SCOPED_TRACE(version);
        // Replaces just the version in the root element; the rest of the file stays that of the
        // current format, so a difference between passes could come only from the version number.
        const std::string text = std::regex_replace(xml, std::regex("<qvml version=\"[0-9.]+\">"),
                                                    std::string("<qvml version=\"") + version + "\">",
                                                    std::regex_constants::format_first_only);
        QVDocument& reread = read(text);
        ASSERT_EQ(textLayers(reread).size(), 1u);
        QVChannelPosition3D& back = linePathOf(*textLayers(reread)[0]);
        auto& loop =
            *dynamic_cast<QVChannelPosition3D*>(textLayers(reread)[0]->getPathFolder().getChildWithID(TXTextLayout::kLoopPathID));
        // The loop path has no keys set here, yet both paths must be continuous. The normals are
        // checked for the line path alone.
        for (QVChannelPosition3D* p : {&back, &loop})
            for (QVChannelDouble* component : {&p->getX(), &p->getY(), &p->getZ()})
                EXPECT_FALSE(component->isDiscrete());
        const std::vector<std::array<double, 3>> normals = normalsOf(back);
        ASSERT_EQ(normals.size(), expected.size());
        for (std::size_t i = 0; i < normals.size(); ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(normals[i][c], expected[i][c], 1e-12) << "key " << i << " component " << c;
    }
}

// Moving the anchor alone would shift the text, so centerAnchorPoint has to make up for it
// elsewhere in the transform. The test checks the new pivot and that a point of the layer still
// maps to the same place.
TEST_F(TXTextLayoutFileTest, CentringTheAnchorKeepsTheTextInPlace)
{
    struct Case {
        double left, right, top, bottom, v;
        bool flag;
        double x, y;
    };
    // The pivot lies half the box away on each axis: 300 - (-100) = 400 wide gives 200, and 50 -
    // (-150) = 200 high gives 100; the smaller box of 100 by 150 gives 50 and 75. The signs vary:
    // x is negative where the right margin is 0, and y turns negative with v at 50 or with the
    // flag set.
    const Case cases[] = {
        {-100, 300, 50, -150, 0, false, 200, 100},
        {-100, 300, 50, -150, 50, false, 200, -100},
        {-100, 0, 0, -150, 0, false, -50, 75},
        {-100, 0, 0, -150, 0, true, -50, -75},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        layer->getLeftMarginChannel().setValue(kCMTimeZero, c.left);
        layer->getRightMarginChannel().setValue(kCMTimeZero, c.right);
        layer->getTopMarginChannel().setValue(kCMTimeZero, c.top);
        layer->getBottomMarginChannel().setValue(kCMTimeZero, c.bottom);
        // Gives the layer a position other than zero, so a result that overwrote the position
        // instead of adjusting it would show up in the comparison of the matrices.
        layer->getPositionChannel().getX().setValue(kCMTimeZero, 10.0);
        KWMatrix44Tmpl<double> before;
        layer->getTransformMatrix(&before, QVRenderState());
        layer->centerAnchorPoint(c.v, c.flag);
        KWVector3<double> pivot;
        layer->getPivot(&pivot, kCMTimeZero);
        EXPECT_DOUBLE_EQ(pivot.x, c.x);
        EXPECT_DOUBLE_EQ(pivot.y, c.y);
        KWMatrix44Tmpl<double> after;
        layer->getTransformMatrix(&after, QVRenderState());
        // A point off both axes, so an error in x or in y shows. The results are compared with a
        // tolerance because the two matrices are computed from different pivots and may round
        // differently.
        const KWVector3<double> q(37.0, -12.0, 0.0);
        EXPECT_NEAR(after.transform(q).x, before.transform(q).x, 1e-9);
        EXPECT_NEAR(after.transform(q).y, before.transform(q).y, 1e-9);
    }
}

} // namespace txtextlayoutfile_test
