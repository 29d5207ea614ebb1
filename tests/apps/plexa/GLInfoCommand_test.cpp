/*
 * Runs plexa gl-info and checks its exit codes and its JSON report. Every run goes through one
 * small helper that takes the arguments and, if needed, environment settings for that run alone.
 * Two tests need a working OpenGL context: one accepts any renderer with plausible values, the
 * other expects the exact values of one software renderer. The rest cover a context that cannot be
 * made and the answers to wrong usage, help and version. The tests share no state, so their order
 * does not matter.
 */
#include <runtime/Json.h>

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

using plexatest::PlexaRun;

// The environment is text such as "NAME=value " with a blank at its end, which keeps it apart from
// the command that follows.
PlexaRun glInfoRunPlexa(const std::string& arguments, const std::string& environment = "")
{
    return plexatest::runPlexa(arguments, false, environment);
}

} // namespace

TEST(GLInfoCommandTest, JsonNamesTheRendererVersionsLimitsAndExtensions)
{
    const PlexaRun run = glInfoRunPlexa("gl-info --json");
    ASSERT_EQ(run.exitCode, 0) << "plexa gl-info failed: no OpenGL context can be made here (see plexa gl-info)";
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error << "\n" << run.output;
    ASSERT_TRUE(json.isObject());
    for (const char* key : {"vendor", "renderer", "glVersion", "glslVersion", "eglVersion"}) {
        // find() gives a null pointer for a missing key, so this is asserted before the value is
        // used.
        const rt::Json* value = json.find(key);
        ASSERT_NE(value, nullptr) << key;
        EXPECT_TRUE(value->isString()) << key;
    }
    EXPECT_FALSE(json.find("renderer")->asString().empty());

    const rt::Json* limits = json.find("limits");
    ASSERT_NE(limits, nullptr);
    for (const char* key : {"maxTextureSize", "maxTextureImageUnits", "maxVaryingFloats", "maxSamples"}) {
        const rt::Json* value = limits->find(key);
        ASSERT_NE(value, nullptr) << key;
        EXPECT_TRUE(value->isNumber()) << key;
        EXPECT_GT(value->asNumber(), 0) << key;
    }
    const rt::Json* extensions = json.find("extensions");
    ASSERT_NE(extensions, nullptr);
    ASSERT_TRUE(extensions->isObject());
    EXPECT_GT(extensions->size(), 0u);
    for (const std::string& name : extensions->keys())
        EXPECT_TRUE(extensions->find(name)->isBool()) << name;
    // Only the key must be there. Its value may be false, since the report gives each extension a
    // yes or no.
    ASSERT_NE(extensions->find("GL_ARB_framebuffer_object"), nullptr);
}

TEST(GLInfoCommandTest, ExitsWithThreeWhenNoContextCanBeMade)
{
    // Mesa finds no driver in an empty driver folder.
    const PlexaRun run = glInfoRunPlexa("gl-info --json", "LIBGL_DRIVERS_PATH=/nonexistent ");
    // 3 is kept apart from the 2 of a usage error, so a caller can tell a machine without OpenGL
    // from a mistyped command.
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.output, "") << "nothing on standard output";
}

TEST(GLInfoCommandTest, UsageErrorsAndHelp)
{
    EXPECT_EQ(glInfoRunPlexa("gl-info --frobnicate").exitCode, 2);
    const PlexaRun help = glInfoRunPlexa("help gl-info");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--json"), std::string::npos);
    EXPECT_EQ(glInfoRunPlexa("no-such-command").exitCode, 2);
    const PlexaRun version = glInfoRunPlexa("--version");
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 looks only at the start, so this checks the prefix and leaves the
    // version number open.
    EXPECT_EQ(version.output.rfind("plexa ", 0), 0u);
}

TEST(GLInfoCommandTest, JsonTellsWhatTheSolidRendererFinds)
{
    // On llvmpipe: tiles of 1024, 4 working samples, seamless cube maps, no
    // driver workaround.
    const PlexaRun run = glInfoRunPlexa("gl-info --json");
    ASSERT_EQ(run.exitCode, 0);
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error << "\n" << run.output;
    const rt::Json* solid = json.find("solidRenderer");
    ASSERT_NE(solid, nullptr) << run.output;
    // Exact values, unlike the limits in the first test, where any positive number passes. Another
    // renderer may well report others.
    EXPECT_EQ(solid->find("tileSize")->asNumber(), 1024);
    EXPECT_EQ(solid->find("workingSamples")->asNumber(), 4);
    EXPECT_TRUE(solid->find("seamlessCubeMaps")->asBool());
    EXPECT_EQ(solid->find("gpuClass")->asString(), "other");
    EXPECT_FALSE(solid->find("nvidiaGPUResetWorkaround")->asBool());
    EXPECT_FALSE(solid->find("intel6000Workaround")->asBool());
}
