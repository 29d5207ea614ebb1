// plexa values on samples/behaviours/gravity-throw-spin.plxn: the simulated
// position and the hidden velocity at the throw's edges, and a frame asked
// alone equals the same frame of a whole run.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace simulationvalues {
namespace {

std::string gravitySample()
{
    // The quotes keep a path with blanks in it one argument when it is pasted into the command's
    // text.
    return "'" + plexatest::sourceFile("samples/behaviours/gravity-throw-spin.plxn") + "'";
}

TEST(SimulationValuesTest, GravityThrowAndSpinThroughTheCommand)
{
    struct Case {
        const char* channel;
        int frame;
        double value;
    };
    for (const Case& c : {Case{"Position/Y", 30, 75.0}, Case{"Position/X", 59, 60.0}, Case{"Velocity/Y", 15, 75.0},
                          Case{"Velocity/Y", 45, -45.0}, Case{"Velocity/X", 59, 0.0}}) {
        const std::string f = std::to_string(c.frame);
        const auto run = plexatest::runPlexa("values " + gravitySample() + " Layer Properties/Transform/" + c.channel +
                                             " --from " + f + " --to " + f);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto lines = plexatest::valuesFrameLines(run.output);
        // --from and --to name the same frame, so exactly one line must come back. The assertion
        // stops the test before lines[0] could be read from an empty list.
        ASSERT_EQ(lines.size(), 1u) << run.output;
        EXPECT_NEAR(plexatest::valuesFrameValue(lines[0]), c.value, 1e-9) << c.channel << " " << c.frame;
    }
}

TEST(SimulationValuesTest, AFrameAloneEqualsTheSameFrameOfAWholeRun)
{
    const auto whole = plexatest::runPlexa("values " + gravitySample() + " Layer Properties/Transform/Position/Y --from 0 --to 59");
    const auto alone = plexatest::runPlexa("values " + gravitySample() + " Layer Properties/Transform/Position/Y --from 40 --to 40");
    ASSERT_EQ(whole.exitCode, 0);
    ASSERT_EQ(alone.exitCode, 0);
    const auto all = plexatest::valuesFrameLines(whole.output);
    // Frames 0 to 59 with both ends counted make 60 lines. This also guards all[40] below.
    ASSERT_EQ(all.size(), 60u);
    // The whole run starts at frame 0, so index 40 is frame 40. The lines are compared as text,
    // which asks for the same digits and not merely a near value, and the one-element vector also
    // fails if the lone run prints more than its one frame.
    EXPECT_EQ(plexatest::valuesFrameLines(alone.output), std::vector<std::string>{all[40]});
}

} // namespace
} // namespace simulationvalues
