// plexa render FILE --graph: the renderer's scene of the first chosen frame,
// as text and as a JSON tree, instead of pixels.

#include "PlexaTestRun.h"

#include <runtime/Json.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace rendergraphcommandtest {

using plexatest::runPlexa;

std::string sample(const char* name)
{
    return "'" + plexatest::sourceFile("samples/") + name + "'";
}

// The text form starts at the world root; no output name is needed and no
// file is written.
TEST(RenderGraphCommand, PrintsTheGraphOfTheFirstFrameWithoutAnOutputName)
{
    const plexatest::PlexaRun run = runPlexa("render " + sample("hello/hello.plxn") + " --graph --frames 12-24");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.rfind("VxGroup \"\" co=0 layerOrder=1\n", 0), 0u) << run.output;
    // Stable from run to run.
    EXPECT_EQ(runPlexa("render " + sample("hello/hello.plxn") + " --graph --frames 12-24").output, run.output);
}

// --json gives one object per scene object, the children in arrays.
TEST(RenderGraphCommand, JsonGivesTheSameGraphAsATree)
{
    const plexatest::PlexaRun run = runPlexa("render " + sample("hello/hello.plxn") + " --graph --json");
    ASSERT_EQ(run.exitCode, 0);
    rt::Json tree;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, tree, error)) << error << "\n" << run.output;
    ASSERT_EQ(tree.type(), rt::Json::Type::Object);
    ASSERT_NE(tree.find("kind"), nullptr);
    EXPECT_EQ(tree.find("kind")->asString(), "VxGroup");
    const rt::Json* children = tree.find("children");
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(children->type(), rt::Json::Type::Array);
    EXPECT_GE(children->size(), 1u);
}

// Refusals keep their codes: an unreadable project, an unknown option.
TEST(RenderGraphCommand, RefusalsKeepTheirExitCodes)
{
    struct Case {
        std::string arguments;
        int code;
    };
    const Case cases[] = {
        {"render /nonexistent/project.plxn --graph", 3},
        {"render " + sample("hello/hello.plxn") + " --graph --frames 5-1", 2},
        {"render --graph", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runPlexa(c.arguments).exitCode, c.code) << c.arguments;
}

} // namespace rendergraphcommandtest
