// plexa values on samples/behaviours/orbit.plxn: for every moved layer, a
// frame asked alone equals the same frame of a whole run, and the planets
// keep their radii through the command.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace orbitvalues {
namespace {

std::string orbitSample()
{
    const char* source = std::getenv("PLEXA_SOURCE_DIR");
    return "'" + std::string(source ? source : ".") + "/samples/behaviours/orbit.plxn'";
}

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

TEST(OrbitValuesTest, AFrameAloneEqualsTheSameFrameOfAWholeRun)
{
    for (const char* layer : {"Inner", "Outer", "Repelled", "Wanderer", "Ball"})
        for (const char* axis : {"X", "Y"}) {
            const std::string channel = std::string(" ") + layer + " Properties/Transform/Position/" + axis;
            const auto whole = plexatest::runPlexa("values " + orbitSample() + channel + " --from 0 --to 59");
            const auto alone = plexatest::runPlexa("values " + orbitSample() + channel + " --from 40 --to 40");
            ASSERT_EQ(whole.exitCode, 0) << whole.output;
            ASSERT_EQ(alone.exitCode, 0) << alone.output;
            const auto all = frameLines(whole.output);
            ASSERT_EQ(all.size(), 60u) << whole.output;
            EXPECT_EQ(frameLines(alone.output), std::vector<std::string>{all[40]}) << layer << " " << axis;
        }
}

TEST(OrbitValuesTest, TheInnerPlanetKeepsItsRadius)
{
    const auto xs = frameLines(
        plexatest::runPlexa("values " + orbitSample() + " Inner Properties/Transform/Position/X --from 0 --to 59").output);
    const auto ys = frameLines(
        plexatest::runPlexa("values " + orbitSample() + " Inner Properties/Transform/Position/Y --from 0 --to 59").output);
    ASSERT_EQ(xs.size(), 60u);
    ASSERT_EQ(ys.size(), 60u);
    for (std::size_t f = 0; f < 60; f += 10)
        EXPECT_NEAR(std::hypot(valueOf(xs[f]), valueOf(ys[f])), 150.0, 4.0) << f;
}

} // namespace
} // namespace orbitvalues
