// The subcommands that open or make a project read it with the plug-in
// bundles loaded: a behaviour of the behaviours bundle is known to info,
// convert, describe and vault alike, never read as a missing one.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace headlesscommands {
namespace {

std::string sourceFile(const std::string& name)
{
    return plexatest::sourceFile(name);
}

class HeadlessCommandsTest : public plexatest::ScratchFolderTest {
protected:
    HeadlessCommandsTest() : ScratchFolderTest("plexa-headless") {}
};

TEST_F(HeadlessCommandsTest, InfoListsTheBundlesBehavioursAndNothingMissing)
{
    for (const char* sample : {"samples/behaviours/align-to.plxn", "samples/behaviours/gravity-throw-spin.plxn"}) {
        SCOPED_TRACE(sample);
        const plexatest::PlexaRun run = plexatest::runPlexa("info " + quoted(sourceFile(sample)));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output.find("Missing"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Problems:        none"), std::string::npos) << run.output;
    }
    const plexatest::PlexaRun align = plexatest::runPlexa("info " + quoted(sourceFile("samples/behaviours/align-to.plxn")));
    // The bundle's behaviour; not the hidden one every transform node carries.
    EXPECT_NE(align.output.find("behaviours: Align To\n"), std::string::npos) << align.output;
    EXPECT_EQ(align.output.find("Motion To Forces"), std::string::npos) << align.output;
    // A behaviour no bundle knows still reads as missing.
    const plexatest::PlexaRun placeholder =
        plexatest::runPlexa("info " + quoted(sourceFile("samples/behaviours/placeholder.plxn")));
    EXPECT_NE(placeholder.output.find("behaviours: Missing: Wobble"), std::string::npos) << placeholder.output;
}

TEST_F(HeadlessCommandsTest, ConvertKeepsTheBundlesBehaviours)
{
    const std::string out = _folder + "/converted.plxn";
    ASSERT_EQ(plexatest::runPlexa("convert " + quoted(sourceFile("samples/behaviours/gravity-throw-spin.plxn")) + " " +
                                  quoted(out))
                  .exitCode,
              0);
    const std::string written = plexatest::contents(out);
    for (const char* name : {"\"Gravity\"", "\"Throw\"", "\"Spin\""})
        EXPECT_NE(written.find("<behavior name=" + std::string(name)), std::string::npos) << name;
    // Every transform node makes its own built-in behaviour: none is written.
    EXPECT_EQ(written.find("<behavior name=\"Motion To Forces\""), std::string::npos) << written;
    const plexatest::PlexaRun again = plexatest::runPlexa("info " + quoted(out));
    EXPECT_EQ(again.output.find("Missing"), std::string::npos) << again.output;
}

TEST_F(HeadlessCommandsTest, DescribeKnowsTheBundlesTypes)
{
    const plexatest::PlexaRun run = plexatest::runPlexa("describe QVGravityBehavior");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("\"Acceleration\""), std::string::npos) << run.output;
}

} // namespace
} // namespace headlesscommands
