// plexa text: listing the text layers a host may edit, and replacing one's
// text into a new project that renders the new text.

#include "PlexaTestRun.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace textcommandtest {

// Runs the plexa program's text command on one sample project and judges it by exit code, printed
// output and the files it leaves. Edited projects go to paths in the scratch folder, so the sample
// can serve each test as unchanged input. Where the look of the text matters, projects are
// rendered to PNG, read back and compared as pixels: byte for byte for the same text, by width of
// ink for longer text.
class TextCommandTest : public plexatest::ScratchFolderTest {
protected:
    TextCommandTest() : ScratchFolderTest("plexa-text-command") {}

    static std::string sample()
    {
        return plexatest::sourceFile("samples/text/hello.plxn");
    }
    std::string path(const std::string& name) const { return _folder + "/" + name; }
    // Reads in binary so that comparisons see the exact bytes. A file that cannot be opened gives
    // an empty string, not an error.
    static std::string contents(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Renders frame 0 only, so the %04d pattern yields name.0000.png. A failed render is recorded
    // but does not stop the test, because ASSERT macros need a void function; callers check the
    // pointer before using it.
    std::shared_ptr<KWBitmap> renderFrame(const std::string& project, const std::string& name)
    {
        const plexatest::PlexaRun run = plexatest::runPlexa("render " + quoted(project) + " -o " +
                                                            quoted(path(name + ".%04d.png")) + " --frames 0 --quiet");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return KWImageIO::readPNG(KWURL(KWString(path(name + ".0000.png"))));
    }
    /// The columns that hold ink (the white text over the grey background)
    /// from the first to the last.
    static int inkWidth(const KWBitmap& image)
    {
        // Starting values that no column has, so a picture without ink leaves last below first and
        // the result is 0. Ink from column 30 to column 130 gives 130 - 30 + 1 = 101.
        int first = image.getWidth(), last = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getRowAddress(y)[4 * x] > 200 && image.getRowAddress(y)[4 * x + 1] > 200) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return last < first ? 0 : last - first + 1;
    }
};

TEST_F(TextCommandTest, ListsTheEditableTextLayers)
{
    const plexatest::PlexaRun text = plexatest::runPlexa("text " + quoted(sample()));
    ASSERT_EQ(text.exitCode, 0) << text.output;
    // The doubled backslash expects a literal backslash and n in the output: the listing keeps a
    // text of two lines on one line.
    EXPECT_NE(text.output.find("10003  hello.txt  (size 72, tracking 0%)"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("    Hello,\\ntext"), std::string::npos) << text.output;

    const plexatest::PlexaRun json = plexatest::runPlexa("text " + quoted(sample()) + " --layer 10003 --json");
    ASSERT_EQ(json.exitCode, 0) << json.output;
    EXPECT_NE(json.output.find("{\"id\": 10003, \"name\": \"hello.txt\", \"text\": \"Hello,\\ntext\", \"size\": 72, "
                               "\"tracking\": 0}"),
              std::string::npos)
        << json.output;
}

TEST_F(TextCommandTest, ReplacesALayersTextIntoANewProjectThatRendersIt)
{
    // Taken before the command runs, to show afterwards that writing to another path left the
    // input's bytes alone.
    const std::string before = contents(sample());
    const std::string out = path("title.plxn");
    const plexatest::PlexaRun set = plexatest::runPlexa("text " + quoted(sample()) +
                                                        " --layer hello.txt --set 'Good evening, everyone' --size 60"
                                                        " --tracking 10 -o " + quoted(out));
    ASSERT_EQ(set.exitCode, 0) << set.output;
    EXPECT_EQ(contents(sample()), before);
    // The edit chose the layer by name; reading it back by id shows that the new project keeps the
    // id 10003.
    const plexatest::PlexaRun listed = plexatest::runPlexa("text " + quoted(out) + " --layer 10003 --json");
    EXPECT_NE(listed.output.find("\"text\": \"Good evening, everyone\", \"size\": 60, \"tracking\": 10"),
              std::string::npos)
        << listed.output;

    // The same text again renders as the sample does; the new text renders
    // wider than the sample's longest line ("Good evening," against "Hello,").
    const std::string same = path("same.plxn");
    // Here \n is a real line break inside the shell's single quotes, not the escaped form the
    // listing prints.
    ASSERT_EQ(plexatest::runPlexa("text " + quoted(sample()) + " --layer 10003 --set 'Hello,\ntext' -o " +
                                  quoted(same))
                  .exitCode,
              0);
    const auto original = renderFrame(sample(), "original");
    const auto again = renderFrame(same, "same");
    const auto replaced = renderFrame(out, "replaced");
    ASSERT_TRUE(original && again && replaced);
    ASSERT_EQ(original->getBytesPerRow() * original->getHeight(), again->getBytesPerRow() * again->getHeight());
    int differing = 0;
    // Whole rows are compared, so alpha and any row padding count as well as colour.
    for (int y = 0; y < original->getHeight(); ++y)
        for (std::size_t x = 0; x < original->getBytesPerRow(); ++x)
            differing += original->getRowAddress(y)[x] != again->getRowAddress(y)[x];
    EXPECT_EQ(differing, 0);
    // Rules out a blank or nearly blank sample, against which the next check would pass too
    // easily.
    EXPECT_GT(inkWidth(*original), 100);
    // Integer arithmetic: a sample width of 101 gives 303 / 2 = 151, so the new text must span at
    // least 152 columns.
    EXPECT_GT(inkWidth(*replaced), inkWidth(*original) * 3 / 2) << inkWidth(*replaced) << " " << inkWidth(*original);
}

TEST_F(TextCommandTest, RefusesMissingLayersOverwritesAndBadOptions)
{
    const std::string out = path("out.plxn");
    struct Case {
        std::string arguments;
        int exitCode;
        const char* message;
    };
    // Exit code 2 stands for a layer or option that cannot be used, 3 for a file that cannot be
    // read and 4 for an output that may not be written. These run before anything exists at out,
    // so none is refused for an existing file.
    const Case cases[] = {
        {"--layer 'No such layer'", 2, "no text layer \"No such layer\""},
        {"--layer 10002", 2, "no text layer \"10002\""},
        {"--layer hello.txt --set x", 2, "--set needs -o OUT"},
        {"--set x -o " + quoted(out), 2, "--set needs --layer"},
        {"--layer hello.txt --set x --size -3 -o " + quoted(out), 2, "--size wants a positive number, not '-3'"},
        {"--layer hello.txt --set-file " + quoted(path("none.txt")) + " -o " + quoted(out), 3, "cannot read"},
        {"--layer hello.txt --set x -o " + quoted(sample()), 4, "the output is the input"},
    };
    for (const Case& c : cases) {
        const plexatest::PlexaRun run = plexatest::runPlexa("text " + quoted(sample()) + " " + c.arguments, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
    {
        // The inner scope closes the stream, so the text is on disk before plexa looks at the
        // file.
        std::ofstream file(out);
        file << "keep";
    }
    const plexatest::PlexaRun exists =
        plexatest::runPlexa("text " + quoted(sample()) + " --layer hello.txt --set x -o " + quoted(out), true);
    EXPECT_EQ(exists.exitCode, 4) << exists.output;
    EXPECT_EQ(contents(out), "keep");
    {
        std::ofstream file(path("title.txt"), std::ios::binary);
        file << "From\r\na file";
    }
    // The output still holds "keep" from the refused run, so success here depends on --overwrite.
    ASSERT_EQ(plexatest::runPlexa("text " + quoted(sample()) + " --layer hello.txt --set-file " +
                                  quoted(path("title.txt")) + " -o " + quoted(out) + " --overwrite")
                  .exitCode,
              0);
    EXPECT_NE(contents(out).find(">From&#xA;&#xA;a file</parameter>"), std::string::npos) << contents(out);
}

} // namespace textcommandtest
