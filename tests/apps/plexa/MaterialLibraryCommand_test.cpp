// plexa material --library: the description library's sections, kinds and
// subtypes, every asset found, and the usage errors.

#include "PlexaTestRun.h"

#include <runtime/Json.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace materiallibrarycommandtest {

using plexatest::runPlexa;

TEST(MaterialLibraryCommandTest, ListsEverySectionWithNoAssetMissing)
{
    const plexatest::PlexaRun run = runPlexa("material --library --json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error;
    const rt::Json* sections = json.find("sections");
    ASSERT_TRUE(sections && sections->isArray());
    ASSERT_EQ(sections->size(), 4u);
    const char* names[] = {"substance", "paint", "finish", "distress"};
    const std::size_t kinds[] = {6, 4, 5, 9};
    for (std::size_t s = 0; s < 4; ++s) {
        const rt::Json& section = sections->at(s);
        EXPECT_EQ(section.find("name")->asString(), names[s]);
        EXPECT_EQ(section.find("kinds")->size(), kinds[s]) << names[s];
    }
    // The brushed finish's subtypes with their tags and names.
    const rt::Json& brushed = sections->at(2).find("kinds")->at(2);
    EXPECT_EQ(brushed.find("name")->asString(), "Material Finish Selection Brushed");
    ASSERT_EQ(brushed.find("subtypes")->size(), 4u);
    EXPECT_EQ(brushed.find("subtypes")->at(1).find("uiName")->asString(), "Material Finish Brushed Circular");
    EXPECT_EQ(brushed.find("subtypes")->at(1).find("tag")->asNumber(-1), 1.0);
    EXPECT_EQ(json.find("missing")->asNumber(-1), 0.0);
    const rt::Json* assets = json.find("assets");
    ASSERT_TRUE(assets && assets->size() > 100);
    for (std::size_t i = 0; i < assets->size(); ++i) {
        EXPECT_TRUE(assets->at(i).find("found")->asBool()) << assets->at(i).find("name")->asString();
        EXPECT_GT(assets->at(i).find("width")->asNumber(), 0.0);
    }

    const plexatest::PlexaRun text = runPlexa("material --library");
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.output.find("assets: "), std::string::npos);
    EXPECT_NE(text.output.find("missing 0"), std::string::npos);
    EXPECT_EQ(runPlexa("material --library some.plxn").exitCode, 2);
}

TEST(MaterialLibraryCommandTest, TheBuildShowsRendererLayersOperatorsAndUniforms)
{
    const char* source = std::getenv("PLEXA_SOURCE_DIR");
    const std::string project = "'" + std::string(source ? source : ".") + "/samples/materials/finishes.plxn'";
    const plexatest::PlexaRun run = runPlexa("material " + project + " --build --json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error;
    const rt::Json* materials = json.find("materials");
    ASSERT_TRUE(materials && materials->size() >= 6u);
    bool polished = false, uniforms = false;
    for (std::size_t i = 0; i < materials->size(); ++i) {
        const rt::Json* build = materials->at(i).find("build");
        ASSERT_TRUE(build) << i;
        EXPECT_GT(build->find("layers")->size(), 0u) << i;
        uniforms = uniforms || build->find("uniforms")->size() > 0;
        const rt::Json* layers = build->find("layers");
        for (std::size_t l = 0; l < layers->size(); ++l) {
            const rt::Json* glossiness = layers->at(l).find("operators")->find("glossiness");
            if (glossiness && glossiness->size() > 0) {
                const std::string outer = glossiness->at(0).asString();
                polished = polished || outer == "ApplyGlossinessUp" || outer == "ApplyGlossinessDown";
            }
        }
    }
    EXPECT_TRUE(polished) << "the polish's operator on a highlight";
    EXPECT_TRUE(uniforms);
    const plexatest::PlexaRun text = runPlexa("material " + project + " --build");
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.output.find("build: "), std::string::npos);
    EXPECT_EQ(runPlexa("material --library --build").exitCode, 2);
}

} // namespace materiallibrarycommandtest
