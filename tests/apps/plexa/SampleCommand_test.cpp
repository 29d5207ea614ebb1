// plexa sample on samples/hello: the graphics processor and the processor
// agree on the colour of a point, and bad points and files exit as the
// usage says.

#include <runtime/Json.h>

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using plexatest::PlexaRun;

std::string hello()
{
    return plexatest::sourceFile("samples/hello/hello.plxn");
}

std::vector<double> rgbaOf(const PlexaRun& run)
{
    rt::Json json;
    std::string error;
    EXPECT_TRUE(rt::Json::parse(run.output, json, error)) << error << "\n" << run.output;
    std::vector<double> values;
    if (const rt::Json* rgba = json.find("rgba"); rgba && rgba->isArray())
        for (std::size_t i = 0; i < rgba->size(); ++i)
            values.push_back(rgba->at(i).asNumber());
    return values;
}

} // namespace

TEST(SampleCommandTest, TheGraphicsProcessorAndTheProcessorAgreeWithinOneStep)
{
    for (const char* at : {"0,0", "-200,50"}) {
        const PlexaRun gpu = plexatest::runPlexa("sample " + hello() + " --at " + at + " --json", false);
        const PlexaRun cpu = plexatest::runPlexa("sample " + hello() + " --at " + at + " --cpu --json", false);
        ASSERT_EQ(gpu.exitCode, 0) << gpu.output;
        ASSERT_EQ(cpu.exitCode, 0) << cpu.output;
        const std::vector<double> a = rgbaOf(gpu), b = rgbaOf(cpu);
        ASSERT_EQ(a.size(), 4u);
        ASSERT_EQ(b.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(std::fabs(a[i] - b[i]), 1.0 / 255) << at << " channel " << i;
    }
}

TEST(SampleCommandTest, BadPointsExitTwoAndUnreadableFilesThree)
{
    EXPECT_EQ(plexatest::runPlexa("sample " + hello() + " --at 1,x", false).exitCode, 2);
    EXPECT_EQ(plexatest::runPlexa("sample " + hello() + " --at 100000,0", false).exitCode, 2) << "outside the frame";
    EXPECT_EQ(plexatest::runPlexa("sample " + hello(), false).exitCode, 2) << "no point";
    EXPECT_EQ(plexatest::runPlexa("sample /nonexistent/project.plxn --at 0,0", false).exitCode, 3);
}
