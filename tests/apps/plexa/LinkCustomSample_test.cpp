// samples/behaviours/links.plxn through plexa values: the linked X easing
// in and the Custom behaviour's opacity as the command lists them, and
// frame 40 asked alone equal to frame 40 of a run over 0 to 59.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace linkcustomsampletest {
namespace {

// Both tests run the plexa command through plexatest::runPlexa and judge its exit code and printed
// frame lines. One checks chosen frames against known numbers, the other checks that a frame's
// line does not depend on where the run starts. The sample path is put in single quotes here
// because the callers join it into one command string.
std::string sample()
{
    return "'" + plexatest::sourceFile("samples/behaviours/links.plxn") + "'";
}

TEST(LinkCustomValuesTest, TheDrivenChannelsShowThroughTheCommand)
{
    struct Case {
        const char* object;
        const char* channel;
        int frame;
        double value;
    };
    // The easing shows at frame 5: a straight line from 0 to 300 at frame 30 would give 50 there,
    // not 25.
    const Case cases[] = {
        {"Follower", "Properties/Transform/Position/X", 0, 0},
        {"Follower", "Properties/Transform/Position/X", 5, 25},
        {"Follower", "Properties/Transform/Position/X", 30, 300},
        {"Custom", "Properties/Blending/Opacity", 30, 0.75},
    };
    for (const Case& c : cases) {
        const std::string f = std::to_string(c.frame);
        // Both ends of the range are included, so equal ends must give exactly one line.
        const auto run = plexatest::runPlexa("values " + sample() + " " + c.object + " " + c.channel + " --from " +
                                             f + " --to " + f);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto lines = plexatest::valuesFrameLines(run.output);
        // Stops the test before lines[0] is read from an empty list.
        ASSERT_EQ(lines.size(), 1u) << run.output;
        EXPECT_NEAR(plexatest::valuesFrameValue(lines[0]), c.value, 1e-9) << c.object << " " << c.frame;
    }
}

TEST(LinkCustomValuesTest, FrameFortyAloneEqualsFrameFortyOfAWholeRun)
{
    const char* channels[][2] = {{"Follower", "Properties/Transform/Position/X"}, {"Custom", "Properties/Blending/Opacity"}};
    for (const auto& c : channels) {
        const std::string what = std::string(" ") + c[0] + " " + c[1];
        const auto whole = plexatest::runPlexa("values " + sample() + what + " --from 0 --to 59");
        const auto alone = plexatest::runPlexa("values " + sample() + what + " --from 40 --to 40");
        ASSERT_EQ(whole.exitCode, 0) << whole.output;
        ASSERT_EQ(alone.exitCode, 0) << alone.output;
        const auto all = plexatest::valuesFrameLines(whole.output);
        // Guards the all[40] below, which is frame 40 only because the run starts at 0 with one
        // line per frame.
        ASSERT_EQ(all.size(), 60u) << what;
        // Compares printed text with no tolerance, and also fails if the lone run prints extra
        // frame lines.
        EXPECT_EQ(plexatest::valuesFrameLines(alone.output), std::vector<std::string>{all[40]}) << what;
    }
}

} // namespace
} // namespace linkcustomsampletest
