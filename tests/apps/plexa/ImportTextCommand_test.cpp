// plexa import of text files: each becomes a text layer of the new project.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace importtextcommandtest {

class ImportTextCommandTest : public plexatest::ScratchFolderTest {
protected:
    ImportTextCommandTest() : ScratchFolderTest("plexa-import-text") {}

    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = _folder + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path;
    }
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
    const std::string notes = write("notes.TXT", "Hello & welcome\nto <Plexa>");
    const std::string story = write("story.rtf", "{\\rtf1{\\fonttbl\\f0 Times;}\\f0 Once\\par upon}");
    const std::string out = _folder + "/text.plxn";
    ASSERT_EQ(plexatest::runPlexa("import " + quoted(notes) + " " + quoted(story) + " -o " + quoted(out)).exitCode,
              0);
    const std::string xml = contents(out);
    EXPECT_NE(xml.find("uuid=\"BABFC777-7F47-11D7-AAA7-000393833F6A\""), std::string::npos) << xml;
    EXPECT_NE(xml.find(">Hello &amp; welcome&#xA;to &lt;Plexa&gt;</parameter>"), std::string::npos) << xml;
    EXPECT_NE(xml.find(">Once&#xA;upon</parameter>"), std::string::npos) << xml;

    const plexatest::PlexaRun info = plexatest::runPlexa("info " + quoted(out));
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("TXTextInput \"notes.TXT\""), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("TXTextInput \"story.rtf\""), std::string::npos) << info.output;

    // Written again, the project keeps its bytes from the first reading on.
    const std::string once = _folder + "/once.plxn", twice = _folder + "/twice.plxn";
    ASSERT_EQ(plexatest::runPlexa("convert " + quoted(out) + " " + quoted(once)).exitCode, 0);
    ASSERT_EQ(plexatest::runPlexa("convert " + quoted(once) + " " + quoted(twice)).exitCode, 0);
    EXPECT_EQ(contents(twice), contents(once));
}

TEST_F(ImportTextCommandTest, UnreadableTextFilesAreReported)
{
    const std::string out = _folder + "/text.plxn";
    const std::string missing = _folder + "/missing.txt";
    const plexatest::PlexaRun none = plexatest::runPlexa("import " + quoted(missing) + " -o " + quoted(out), true);
    EXPECT_EQ(none.exitCode, 3) << none.output;
    EXPECT_NE(none.output.find("missing.txt"), std::string::npos) << none.output;

    const std::string good = write("good.txt", "fine");
    EXPECT_EQ(plexatest::runPlexa("import " + quoted(good) + " " + quoted(missing) + " -o " + quoted(out)).exitCode, 1);
    EXPECT_NE(contents(out).find(">fine</parameter>"), std::string::npos);
}

} // namespace importtextcommandtest
