// plexa import of text files: each becomes a text layer of the new project.

#include "PlexaTestRun.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>
#include <sstream>
#include <string>

namespace importtextcommandtest {

// Paths the tests write to are built from _folder; the RTF sample is only read. Both helpers open
// files in binary mode, so the bytes a test writes are the ones plexa reads, and the bytes
// compared are the ones plexa wrote.
class ImportTextCommandTest : public plexatest::ScratchFolderTest {
protected:
    ImportTextCommandTest() : ScratchFolderTest("plexa-import-text") {}

    // The stream closes when the method returns, so the file is complete before the returned path
    // goes into a command line.
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = _folder + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path;
    }
    // A file that can't be opened gives an empty string, on which a later find returns npos.
    static std::string contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(ImportTextCommandTest, TextFilesBecomeTextLayers)
{
    // The upper-case extension must be recognised too, and the text holds a line break and the
    // characters XML has to escape.
    const std::string notes = write("notes.TXT", "Hello & welcome\nto <Plexa>");
    // The font table's "Times;" must not end up in the text. The space after \par only ends the
    // control word, so "Once\par upon" reads as "Once", a line break, "upon".
    const std::string story = write("story.rtf", "{\\rtf1{\\fonttbl\\f0 Times;}\\f0 Once\\par upon}");
    const std::string out = _folder + "/text.plxn";
    ASSERT_EQ(plexatest::runPlexa("import " + quoted(notes) + " " + quoted(story) + " -o " + quoted(out)).exitCode,
              0);
    const std::string xml = contents(out);
    EXPECT_NE(xml.find("uuid=\"BABFC777-7F47-11D7-AAA7-000393833F6A\""), std::string::npos) << xml;
    // Matching from the tag's closing bracket to the end tag pins the whole value: extra text on
    // either side would fail.
    EXPECT_NE(xml.find(">Hello &amp; welcome&#xA;to &lt;Plexa&gt;</parameter>"), std::string::npos) << xml;
    EXPECT_NE(xml.find(">Once&#xA;upon</parameter>"), std::string::npos) << xml;

    const plexatest::PlexaRun info = plexatest::runPlexa("info " + quoted(out));
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("TXTextInput \"notes.TXT\""), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("TXTextInput \"story.rtf\""), std::string::npos) << info.output;

    // Written again, the project keeps its bytes from the first reading on.
    const std::string once = _folder + "/once.plxn", twice = _folder + "/twice.plxn";
    // The exit status is asserted because two files that were not written would both read as empty
    // and compare equal.
    ASSERT_EQ(plexatest::runPlexa("convert " + quoted(out) + " " + quoted(once)).exitCode, 0);
    ASSERT_EQ(plexatest::runPlexa("convert " + quoted(once) + " " + quoted(twice)).exitCode, 0);
    EXPECT_EQ(contents(twice), contents(once));
}

TEST_F(ImportTextCommandTest, UnreadableTextFilesAreReported)
{
    const std::string out = _folder + "/text.plxn";
    const std::string missing = _folder + "/missing.txt";
    // With no input readable the status is 3, and the message has to name the file.
    const plexatest::PlexaRun none = plexatest::runPlexa("import " + quoted(missing) + " -o " + quoted(out), true);
    EXPECT_EQ(none.exitCode, 3) << none.output;
    EXPECT_NE(none.output.find("missing.txt"), std::string::npos) << none.output;

    const std::string good = write("good.txt", "fine");
    // One readable file among the inputs lowers the status to 1, and the project is still written
    // with that file's text.
    EXPECT_EQ(plexatest::runPlexa("import " + quoted(good) + " " + quoted(missing) + " -o " + quoted(out)).exitCode, 1);
    EXPECT_NE(contents(out).find(">fine</parameter>"), std::string::npos);
}

// The styled RTF sample rendered after its import: the red run and the
// blue ones both show, on the processor and with OpenGL alike.
TEST_F(ImportTextCommandTest, AnImportedRTFRendersItsColours)
{
    const std::string rtf = plexatest::sourceFile("samples/text/notes.rtf");
    const std::string project = _folder + "/notes.plxn";
    ASSERT_EQ(plexatest::runPlexa("import " + quoted(rtf) + " -o " + quoted(project)).exitCode, 0);
    struct Counts {
        long red = 0, blue = 0;
    };
    // Index k pairs with renderers: counts[0] is the OpenGL run, counts[1] the processor run.
    Counts counts[2];
    const char* renderers[] = {" --gl", " --cpu"};
    for (int k = 0; k < 2; ++k) {
        const std::string png = _folder + "/notes" + std::to_string(k) + ".png";
        const plexatest::PlexaRun run =
            plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(png) + " --frames 0 --quiet" + renderers[k]);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string bytes = contents(png);
        const std::shared_ptr<KWBitmap> bitmap = KWImageIO::decodePNG(bytes.data(), bytes.size());
        ASSERT_TRUE(bitmap);
        const int bytesPerPixel = bitmap->getPixelFormat().getBytesPerPixel();
        // The loop below reads p[0], p[1] and p[2] as whole 8-bit channels, so another pixel size
        // has to stop the test here.
        ASSERT_EQ(bytesPerPixel, 4) << "8-bit RGBA";
        for (int y = 0; y < bitmap->getHeight(); ++y)
            for (int x = 0; x < bitmap->getWidth(); ++x) {
                const std::uint8_t* p = bitmap->getRowAddress(y) + bytesPerPixel * x;
                // The limits are strict: 201, 59, 59 counts as red, 200, 0, 0 does not. Blended
                // edge pixels mostly fall in neither count.
                if (p[0] > 200 && p[1] < 60 && p[2] < 60)
                    ++counts[k].red;
                if (p[0] < 60 && p[1] < 60 && p[2] > 200)
                    ++counts[k].blue;
            }
    }
    for (int k = 0; k < 2; ++k) {
        // The minimum also keeps the comparison below meaningful, since two blank images would
        // agree at zero.
        EXPECT_GT(counts[k].red, 300) << renderers[k];
        EXPECT_GT(counts[k].blue, 300) << renderers[k];
    }
    // Edges are smoothed differently: the counts agree within a quarter.
    EXPECT_NEAR(counts[0].red, counts[1].red, counts[1].red * 0.25);
    // The tolerance comes from the processor's count: 1000 blue pixels there allow 750 to 1250
    // with OpenGL.
    EXPECT_NEAR(counts[0].blue, counts[1].blue, counts[1].blue * 0.25);
}

} // namespace importtextcommandtest
