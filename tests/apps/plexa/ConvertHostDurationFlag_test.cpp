// The host-duration flag of the scene settings has two spellings in project
// files; plexa convert reads either and writes the one it always writes, so
// the flag survives a conversion and the next conversion changes nothing.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Binary mode keeps the bytes as they are, since the test compares whole files for equality.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds a small project in which only the flag's element name and value vary. The neighbouring
// literals are joined by the compiler first, so the first + already has a std::string on its right
// and the rest follows as string addition.
std::string projectWithFlag(const std::string& spelling, const char* value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<qvml version=\"5.10\">\n"
           "\t<displayversion>0.1.0</displayversion>\n"
           "\t<scene>\n"
           "\t\t<sceneSettings>\n"
           "\t\t\t<width>640</width>\n"
           "\t\t\t<height>360</height>\n"
           "\t\t\t<duration>60</duration>\n"
           "\t\t\t<" + spelling + ">" + value + "</" + spelling + ">\n"
           "\t\t\t<frameRate>25</frameRate>\n"
           "\t\t\t<pixelAspectRatio>1</pixelAspectRatio>\n"
           "\t\t</sceneSettings>\n"
           "\t</scene>\n"
           "</qvml>\n";
}

class ConvertHostDurationFlagTest : public plexatest::ScratchFolderTest {
protected:
    ConvertHostDurationFlagTest() : ScratchFolderTest("plexa-convert-flag") {}
};

} // namespace

TEST_F(ConvertHostDurationFlagTest, EitherSpellingSurvivesUnderTheWrittenOne)
{
    for (const char* spelling : {"shouldOverrideRltDuration", "shouldOverrideRNDuration"}) {
        // Both values are tried, because a flag of 0 must be written out as well and not just left
        // away.
        for (const char* value : {"1", "0"}) {
            SCOPED_TRACE(std::string(spelling) + " " + value);
            const std::string in = _folder + "/in.plxn";
            const std::string out = _folder + "/out.plxn";
            const std::string again = _folder + "/again.plxn";
            std::ofstream(in, std::ios::binary) << projectWithFlag(spelling, value);
            // The three file names are reused in all four rounds (two spellings, two values), so
            // from the second round on the outputs exist and --overwrite is needed.
            ASSERT_EQ(plexatest::runPlexa("convert --overwrite " + quoted(in) + " " + quoted(out)).exitCode, 0);
            const std::string written = fileText(out);
            EXPECT_NE(written.find(std::string("<shouldOverrideRltDuration>") + value + "</shouldOverrideRltDuration>"),
                      std::string::npos)
                << written;
            // The other spelling must be gone from the output, whichever one the input used;
            // otherwise the file could hold the flag twice.
            EXPECT_EQ(written.find("shouldOverrideRNDuration"), std::string::npos) << written;

            // The input is now the converted file, so this also shows that the written spelling is
            // read back with its value.
            ASSERT_EQ(plexatest::runPlexa("convert --overwrite " + quoted(out) + " " + quoted(again)).exitCode, 0);
            EXPECT_EQ(fileText(again), written) << "a second conversion changes nothing";

            const plexatest::PlexaRun info = plexatest::runPlexa("info --json " + quoted(out));
            // The project file holds the flag as 1 or 0 while the report holds a JSON boolean, so
            // "1" is looked up as true and "0" as false.
            EXPECT_NE(info.output.find(std::string("\"shouldOverrideRltDuration\": ") +
                                       (value[0] == '1' ? "true" : "false")),
                      std::string::npos)
                << info.output;
        }
    }
}
