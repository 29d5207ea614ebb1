// plexa info on text layers: each layer's string, styles, runs, paragraphs
// and kernings, and the fonts no installed face answers.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace infotextcommandtest {

// The fixture supplies a scratch folder, reached as _folder, where tests put edited copies and
// converted files, so the samples in the source tree are only read.
class InfoTextCommandTest : public plexatest::ScratchFolderTest {
protected:
    InfoTextCommandTest() : ScratchFolderTest("plexa-info-text") {}

    static std::string sample()
    {
        return plexatest::sourceFile("samples/text/styled.plxn");
    }
};

TEST_F(InfoTextCommandTest, TheTextSampleListsItsStylesRunsAndParagraphs)
{
    const plexatest::PlexaRun json = plexatest::runPlexa("info --json " + quoted(sample()));
    EXPECT_EQ(json.exitCode, 0) << json.output;
    // Each fragment is looked up on its own, so their order in the output is not checked. The
    // doubled backslashes matter: JSON writes a tab or newline as a backslash and a letter, and
    // the fragment has to hold those two characters. The run at offset 15 with length 18 is the
    // second line of the string: "Name, Role, Year" with two tabs and a newline takes 4+1+4+1+4+1
    // = 15 characters, and the Ada line takes 3+1+8+1+4+1 = 18.
    for (const char* part : {"\"texts\": [", "\"string\": \"Name\\tRole\\tYear\\nAda\\tEngineer\\t1843\\nGrace",
                             "\"fontAsked\": \"Helvetica\"", "\"match\": \"substitution\"", "\"runs\": [{\"style\": ",
                             "{\"position\": 300, \"type\": 3}", "\"kernings\": 2", "\"missingFonts\": []",
                             "\"fontAsked\": \"Times-Roman\", \"faceFound\": \"NimbusRoman-Regular\"",
                             "\"offset\": 15, \"length\": 18}"})
        EXPECT_NE(json.output.find(part), std::string::npos) << part << "\n" << json.output;

    const plexatest::PlexaRun text = plexatest::runPlexa("info " + quoted(sample()));
    EXPECT_EQ(text.exitCode, 0) << text.output;
    EXPECT_NE(text.output.find("Text layers:\n"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("paragraphs: 3, tab stops: 7, kernings: 2"), std::string::npos) << text.output;
    // Runs are printed as offset+length, so 0+15 is the first line with its newline. The style's
    // identifier follows and is left out of the match.
    EXPECT_NE(text.output.find("runs: 0+15 style "), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("font \"Helvetica\" -> \"NimbusSans-Regular\" (substitution)"), std::string::npos)
        << text.output;
}

TEST_F(InfoTextCommandTest, AFontNoFaceAnswersExitsOneWithItsLine)
{
    // The sample with its first style's font renamed: only the fallback
    // answers that name.
    std::string xml = plexatest::contents(sample());
    const std::string asked = "<font>Helvetica</font>";
    std::size_t renamed = 0;
    // The step expression runs after the replacement, so the search resumes one character into the
    // new tag. That tag does not contain the searched text, so the loop ends, and renamed counts
    // the replacements.
    for (std::size_t at = xml.find(asked); at != std::string::npos; at = xml.find(asked, at + 1), ++renamed)
        xml.replace(at, asked.size(), "<font>NoSuchFont</font>");
    // Without a replacement the file would equal the sample, and the checks below would say
    // nothing about missing fonts, so the test stops here.
    ASSERT_GT(renamed, 0u) << "the sample names no Helvetica";
    const std::string file = _folder + "/missing-font.plxn";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before plexa opens it.
    std::ofstream(file, std::ios::binary) << xml;

    const plexatest::PlexaRun errors = plexatest::runPlexa("info " + quoted(file), true);
    EXPECT_EQ(errors.exitCode, 1) << errors.output;
    EXPECT_NE(errors.output.find("plexa: " + file + ": font \"NoSuchFont\" not installed, using \"NimbusSans-Regular\"\n"),
              std::string::npos)
        << errors.output;

    // Status 1 does not mean that output was cut off: the JSON is still printed, and missingFonts
    // now opens with an object where the untouched sample gives an empty list.
    const plexatest::PlexaRun json = plexatest::runPlexa("info --json " + quoted(file));
    EXPECT_EQ(json.exitCode, 1) << json.output;
    for (const char* part : {"\"fontAsked\": \"NoSuchFont\"", "\"match\": \"fallback\"", "\"missingFonts\": [{"})
        EXPECT_NE(json.output.find(part), std::string::npos) << part << "\n" << json.output;
    // The second style's font is still found by its own name.
    EXPECT_NE(json.output.find("\"fontAsked\": \"Times-Roman\""), std::string::npos) << json.output;
}

TEST_F(InfoTextCommandTest, ConvertKeepsTextLayersWhole)
{
    const std::string out = _folder + "/converted.plxn";
    ASSERT_EQ(plexatest::runPlexa("convert " + quoted(sample()) + " " + quoted(out)).exitCode, 0);
    // The comparison is byte for byte, so a changed order, number format or line ending would fail
    // as surely as a lost run.
    EXPECT_EQ(plexatest::contents(out), plexatest::contents(sample()));
}

TEST_F(InfoTextCommandTest, LayoutListsLinesAndGlyphs)
{
    // Four lines come from three paragraphs because one of them wraps. The breaks at 15 and 33 are
    // the ends of the first two paragraphs (15 + 18 = 33).
    const plexatest::PlexaRun json = plexatest::runPlexa("info --json --layout --glyphs " + quoted(sample()));
    EXPECT_EQ(json.exitCode, 0) << json.output;
    // Three paragraphs; the third wraps in its 300-wide box.
    for (const char* part : {"\"layout\": [", "\"lines\": 4", "\"lineBreaks\": [15]", "\"lineBreaks\": [33]",
                             "\"direction\": \"ltr\"", "\"glyphs\": [", "{\"char\": 0, \"count\": 1, \"glyph\": ",
                             "\"face\": \"NimbusSans-Regular\"", "\"face\": \"NimbusRoman-Regular\""})
        EXPECT_NE(json.output.find(part), std::string::npos) << part << "\n" << json.output;
    // Both faces have every character of the sample.
    EXPECT_EQ(json.output.find("\"substitute\": true"), std::string::npos) << json.output;
    // Character 50 lies past 33, so this glyph belongs to the third paragraph and shows that the
    // listing goes on beyond the first two.
    EXPECT_NE(json.output.find("{\"char\": 50, \"count\": 1"), std::string::npos) << json.output;

    // This run leaves out --glyphs on purpose, so that the absence of glyph lines can be checked
    // below.
    const plexatest::PlexaRun text = plexatest::runPlexa("info --layout --time 1.5 " + quoted(sample()));
    EXPECT_EQ(text.exitCode, 0) << text.output;
    EXPECT_NE(text.output.find("at 1.5 s: 4 lines"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("paragraph 0+15: 1 lines ending at 15"), std::string::npos) << text.output;
    EXPECT_EQ(text.output.find("  glyph "), std::string::npos) << "glyphs only with --glyphs";

    // Usage errors give status 2, apart from the 1 of a missing font: glyphs asked for without a
    // layout, a time that is no number, and a --time with the file name standing where its value
    // belongs.
    for (const char* wrong : {"info --glyphs ", "info --layout --time soon ", "info --layout --time "})
        EXPECT_EQ(plexatest::runPlexa(std::string(wrong) + quoted(sample()), true).exitCode, 2) << wrong;
}

TEST_F(InfoTextCommandTest, LayoutOfThreeDimensionalTextListsItsExtrusions)
{
    // The hello sample with its style's 3-D folder switched on: depth 10,
    // 4 by 4 bevels in front and (following the front) at the back.
    std::string xml = plexatest::contents(plexatest::sourceFile("samples/text/hello.plxn"));
    const std::string folder = "<parameter name=\"3D Text\" id=\"89\" flags=\"36864\"";
    const std::size_t at = xml.find(folder);
    ASSERT_NE(at, std::string::npos) << "the sample has no 3-D folder";
    // Only the flags value changes, from 36864 to 4096, which clears the single bit 32768. The
    // rest of the tag is written back as it was, and only the first match is edited.
    xml.replace(at, folder.size(), "<parameter name=\"3D Text\" id=\"89\" flags=\"4096\"");
    const std::string file = _folder + "/hello-3d.plxn";
    std::ofstream(file, std::ios::binary) << xml;

    const plexatest::PlexaRun json = plexatest::runPlexa("info --json --layout " + quoted(file));
    EXPECT_EQ(json.exitCode, 0) << json.output;
    // The extrusion fragment runs from brace to brace, so it also fixes the order of the fields
    // and that there are no others. An empty failedToExtrude list is still written out.
    for (const char* part : {"\"extrusions\": [", "{\"char\": 0, \"depth\": 10, \"frontBevel\": [4, 4], \"backBevel\": [4, 4]}",
                             "\"failedToExtrude\": []"})
        EXPECT_NE(json.output.find(part), std::string::npos) << part << "\n" << json.output;

    const plexatest::PlexaRun text = plexatest::runPlexa("info --layout " + quoted(file));
    EXPECT_EQ(text.exitCode, 0) << text.output;
    EXPECT_NE(text.output.find("  3D glyph 0: depth 10, front bevel 4 x 4, back bevel 4 x 4\n"), std::string::npos)
        << text.output;
    // Unlike the JSON, the text form has no line at all when nothing failed.
    EXPECT_EQ(text.output.find("failed to extrude"), std::string::npos) << text.output;

    // Flat text lists none.
    const plexatest::PlexaRun flat = plexatest::runPlexa("info --json --layout " + quoted(sample()));
    // For flat text the key itself is missing, not merely empty.
    EXPECT_EQ(flat.output.find("\"extrusions\""), std::string::npos) << flat.output;
}

} // namespace infotextcommandtest
