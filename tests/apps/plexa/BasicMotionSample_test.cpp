// samples/behaviours/fade-grow.plxn through plexa values: the fade, the
// growth and the snapped angle as the command lists them, and a frame asked
// alone equal to the same frame of a whole run.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace basicmotionsampletest {
namespace {

std::string sample()
{
    const char* source = std::getenv("PLEXA_SOURCE_DIR");
    return "'" + std::string(source ? source : ".") + "/samples/behaviours/fade-grow.plxn'";
}

/// The frame lines of a values listing (after its header line).
std::vector<std::string> frameLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    bool table = false;
    while (std::getline(in, line)) {
        if (table)
            lines.push_back(line);
        else if (line.find("keyframed") != std::string::npos)
            table = true;
    }
    return lines;
}

double valueOf(const std::string& line)
{
    std::istringstream in(line);
    double frame = 0, keyed = 0, value = 0;
    in >> frame >> keyed >> value;
    return value;
}

TEST(BasicMotionValuesTest, EachBehaviourShowsThroughTheCommand)
{
    const double up = std::atan2(250.0 / 30, 5);
    struct Case {
        const char* object;
        const char* channel;
        int frame;
        double value;
    };
    const Case cases[] = {
        {"Fade", "Properties/Blending/Opacity", 0, 0},
        {"Fade", "Properties/Blending/Opacity", 9, 0.6},
        {"Fade", "Properties/Blending/Opacity", 30, 1},
        {"Fade", "Properties/Blending/Opacity", 59, 0},
        {"Fade", "Properties/Transform/Scale/X", 30, 1.5},
        {"Fade", "Properties/Transform/Scale/Y", 59, 1 + 0.5 * 59 / 30},
        {"Snap", "Properties/Transform/Rotation/Z", 10, up},
        {"Snap", "Properties/Transform/Rotation/Z", 45, -up},
        {"Snap", "Properties/Transform/Rotation/X", 45, 0},
    };
    for (const Case& c : cases) {
        const std::string f = std::to_string(c.frame);
        const auto run = plexatest::runPlexa("values " + sample() + " " + c.object + " " + c.channel + " --from " +
                                             f + " --to " + f);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto lines = frameLines(run.output);
        ASSERT_EQ(lines.size(), 1u) << run.output;
        EXPECT_NEAR(valueOf(lines[0]), c.value, 1e-12) << c.object << " " << c.channel << " " << c.frame;
    }
}

TEST(BasicMotionValuesTest, AFrameAloneEqualsTheSameFrameOfAWholeRun)
{
    const char* channels[][2] = {{"Fade", "Properties/Blending/Opacity"},
                                 {"Fade", "Properties/Transform/Scale/X"},
                                 {"Snap", "Properties/Transform/Rotation/Z"}};
    for (const auto& c : channels) {
        const std::string what = std::string(" ") + c[0] + " " + c[1];
        const auto whole = plexatest::runPlexa("values " + sample() + what + " --from 0 --to 59");
        const auto alone = plexatest::runPlexa("values " + sample() + what + " --from 52 --to 52");
        ASSERT_EQ(whole.exitCode, 0) << whole.output;
        ASSERT_EQ(alone.exitCode, 0) << alone.output;
        const auto all = frameLines(whole.output);
        ASSERT_EQ(all.size(), 60u) << what;
        EXPECT_EQ(frameLines(alone.output), std::vector<std::string>{all[52]}) << what;
    }
}

} // namespace
} // namespace basicmotionsampletest
