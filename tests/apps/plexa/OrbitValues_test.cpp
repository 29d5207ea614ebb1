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

// The single quotes keep the path one argument in the shell command line that runPlexa builds, so
// a path with spaces survives.
std::string orbitSample()
{
    return "'" + plexatest::sourceFile("samples/behaviours/orbit.plxn") + "'";
}

TEST(OrbitValuesTest, AFrameAloneEqualsTheSameFrameOfAWholeRun)
{
    for (const char* layer : {"Inner", "Outer", "Repelled", "Wanderer", "Ball"})
        for (const char* axis : {"X", "Y"}) {
            // The leading space separates the layer name from the quoted file before it.
            const std::string channel = std::string(" ") + layer + " Properties/Transform/Position/" + axis;
            const auto whole = plexatest::runPlexa("values " + orbitSample() + channel + " --from 0 --to 59");
            const auto alone = plexatest::runPlexa("values " + orbitSample() + channel + " --from 40 --to 40");
            ASSERT_EQ(whole.exitCode, 0) << whole.output;
            ASSERT_EQ(alone.exitCode, 0) << alone.output;
            const auto all = plexatest::valuesFrameLines(whole.output);
            // Frames 0 to 59 inclusive give 60 lines, so a line's index equals its frame number.
            // This must hold before all[40] is read.
            ASSERT_EQ(all.size(), 60u) << whole.output;
            // Comparing with a one-element vector also fails when the lone run prints more than
            // one frame line, or none.
            EXPECT_EQ(plexatest::valuesFrameLines(alone.output), std::vector<std::string>{all[40]}) << layer << " " << axis;
        }
}

TEST(OrbitValuesTest, TheInnerPlanetKeepsItsRadius)
{
    const auto xs = plexatest::valuesFrameLines(
        plexatest::runPlexa("values " + orbitSample() + " Inner Properties/Transform/Position/X --from 0 --to 59").output);
    const auto ys = plexatest::valuesFrameLines(
        plexatest::runPlexa("values " + orbitSample() + " Inner Properties/Transform/Position/Y --from 0 --to 59").output);
    ASSERT_EQ(xs.size(), 60u);
    ASSERT_EQ(ys.size(), 60u);
    // Samples frames 0, 10, up to 50. The hypotenuse of X and Y is the distance from the origin,
    // which must stay within 146 to 154.
    for (std::size_t f = 0; f < 60; f += 10)
        EXPECT_NEAR(std::hypot(plexatest::valuesFrameValue(xs[f]), plexatest::valuesFrameValue(ys[f])), 150.0, 4.0) << f;
}

} // namespace
} // namespace orbitvalues
