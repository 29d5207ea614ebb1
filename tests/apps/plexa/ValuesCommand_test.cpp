/*
 * Runs plexa values on sample projects and checks the exit code and pieces of the printed text.
 * One test walks a table of argument lines covering both ways of naming an object and its channel,
 * both output forms and the refusals. The other checks which behaviours are reported along with
 * the values.
 */
#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

using ValuesRun = plexatest::PlexaRun;

std::string sample()
{
    return plexatest::sourceFile("samples/behaviours/placeholder.plxn");
}

ValuesRun runValues(const std::string& arguments) { return plexatest::runPlexa("values " + arguments); }

} // namespace

TEST(ValuesCommandTest, FramesByNameOrIdentifier)
{
    const std::string file = "'" + sample() + "'";
    // An empty expected text is found in any output, so those rows check the exit code alone: 2
    // for arguments that are refused, 3 for a project that cannot be read.
    struct Case {
        const char* what;
        std::string arguments;
        int exitCode;
        const char* expected;
    };
    // 1/100/101/1 leads by identifiers to the Position/X of the first row; without its last step
    // it stops at a folder and is refused. The range includes its end: --from 3 --to 4 must print
    // frame 4.
    const Case cases[] = {
        {"names", file + " Layer Properties/Transform/Position/X --from 3 --to 4", 0, "         4"},
        {"identifiers", file + " 10004 1/100/101/1 --to 0", 0, "         0                      120"},
        {"json", file + " Layer 1/100/101/1 --from 1 --to 1 --json", 0,
         "{\"frame\": 1, \"time\": {\"seconds\": 0.033333333333333333, \"value\": \"5120/153600\"}, "
         "\"keyframed\": 120, \"value\": 120}"},
        {"a folder", file + " Layer 1/100/101", 2, ""},
        {"no such object", file + " Nobody 1", 2, ""},
        {"to before from", file + " Layer 1/100/101/1 --from 5 --to 4", 2, ""},
        {"missing operands", file + " Layer", 2, ""},
        {"unreadable", "/nonexistent.plxn Layer 1", 3, ""},
    };
    for (const Case& c : cases) {
        const ValuesRun run = runValues(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.what << "\n" << run.output;
    }
    // The scene's whole time range by default (the sample's is the default
    // 10 s: 300 frames at 30 fps).
    const ValuesRun all = runValues(file + " Layer 1/100/101/1 --json");
    // Frames count from 0, so 300 of them end at 299. The comma closes the number in both
    // searches.
    EXPECT_NE(all.output.find("\"frame\": 299,"), std::string::npos);
    EXPECT_EQ(all.output.find("\"frame\": 300,"), std::string::npos);
}

TEST(ValuesCommandTest, TheBehavioursListedAreTheOnesAUserSees)
{
    // The motion path moves the element; the hidden motion-to-forces
    // behaviour every transform node carries is not listed beside it.
    const std::string samples = plexatest::sourceFile("samples/");
    const ValuesRun moved = runValues("'" + samples + "behaviours/motion-path.plxn' 10006 1/100/101/1 --to 0");
    ASSERT_EQ(moved.exitCode, 0) << moved.output;
    // The newline right after the name makes this the end of the list: a further entry would break
    // the match.
    EXPECT_NE(moved.output.find("Behaviours: 10007 \"Motion Path\"\n"), std::string::npos) << moved.output;
    const ValuesRun json = runValues("'" + samples + "behaviours/motion-path.plxn' 10006 1/100/101/1 --to 0 --json");
    EXPECT_NE(json.output.find("\"behaviors\": [{\"id\": 10007, \"name\": \"Motion Path\"}]"), std::string::npos)
        << json.output;
    const ValuesRun still = runValues("'" + samples + "hello/hello.plxn' Title Properties/Transform/Position/X --to 0");
    ASSERT_EQ(still.exitCode, 0) << still.output;
    EXPECT_NE(still.output.find("Behaviours: none\n"), std::string::npos) << still.output;
}
