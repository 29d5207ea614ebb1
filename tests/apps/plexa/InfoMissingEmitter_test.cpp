// `plexa info` of a project whose paint stroke names a particle emitter
// that no installed plug-in makes: the shape is listed, the problem named
// on standard error, and the exit status is 1. `plexa convert --allow-loss`
// writes the emitter's element back as read.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace infomissingemitter_test {

std::string sourceFile(const std::string& name)
{
    return plexatest::sourceFile(name);
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class InfoMissingEmitterTest : public plexatest::ScratchFolderTest {
protected:
    InfoMissingEmitterTest() : ScratchFolderTest("plexa-info-emitter") {}
    /// The masks sample, its "Add Circle" layer given an emitter element
    /// as a project made with the emitter's plug-in holds it.
    std::string withEmitter()
    {
        std::string text = slurp(sourceFile("samples/render/masks.plxn"));
        const std::string factory = "\n\t<factory id=\"1\" ";
        const std::size_t f = text.find(factory);
        EXPECT_NE(f, std::string::npos);
        if (f == std::string::npos)
            return {};
        text.insert(f, "\n\t<factory id=\"90\" uuid=\"CAF198BD-B7C3-4DCC-B8AF-6EBB4F382AE3\"/>");
        const std::size_t open = text.find('\n', text.find("<scenenode name=\"Add Circle\""));
        EXPECT_NE(open, std::string::npos);
        text.insert(open + 1, "\t\t\t<scenenode name=\"Emitter\" id=\"20001\" factoryID=\"90\" version=\"5\">\n"
                              "\t\t\t\t<flags>0</flags>\n"
                              "\t\t\t</scenenode>\n");
        const std::string path = _folder + "/painted.plxn";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(InfoMissingEmitterTest, AShapeWhoseEmitterIsMissingIsAProblem)
{
    const std::string painted = withEmitter();
    ASSERT_FALSE(painted.empty());
    const plexatest::PlexaRun text = plexatest::runPlexa("info '" + painted + "'");
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_NE(text.output.find("Missing particle emitters:\n  Add Circle\n"), std::string::npos) << text.output;
    const plexatest::PlexaRun json = plexatest::runPlexa("info --json '" + painted + "'");
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_NE(json.output.find("\"missingEmitters\": [\"Add Circle\"]"), std::string::npos) << json.output;
    const plexatest::PlexaRun errors = plexatest::runPlexa("info '" + painted + "'", true);
    EXPECT_NE(errors.output.find("plexa: " + painted + ": the particle emitter of shape \"Add Circle\" is not installed"),
              std::string::npos)
        << errors.output;
    // Without the emitter element the sample is clean.
    const plexatest::PlexaRun plain = plexatest::runPlexa("info --json '" + sourceFile("samples/render/masks.plxn") + "'");
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_NE(plain.output.find("\"missingEmitters\": []"), std::string::npos);
}

TEST_F(InfoMissingEmitterTest, ConvertWritesTheEmitterBackAsRead)
{
    const std::string painted = withEmitter();
    ASSERT_FALSE(painted.empty());
    const std::string once = _folder + "/once.plxn";
    const std::string twice = _folder + "/twice.plxn";
    // As with a missing behaviour, the unknown factory is reported and the
    // file is written only when asked to go ahead.
    EXPECT_EQ(plexatest::runPlexa("convert '" + painted + "' '" + once + "'").exitCode, 4);
    EXPECT_EQ(plexatest::runPlexa("convert --allow-loss '" + painted + "' '" + once + "'").exitCode, 0);
    const std::string converted = slurp(once);
    EXPECT_NE(converted.find("uuid=\"CAF198BD-B7C3-4DCC-B8AF-6EBB4F382AE3\""), std::string::npos) << "the factory";
    const std::size_t layer = converted.find("<scenenode name=\"Add Circle\"");
    ASSERT_NE(layer, std::string::npos);
    const std::size_t emitter = converted.find("<scenenode name=\"Emitter\" id=\"20001\"", layer);
    ASSERT_NE(emitter, std::string::npos) << "the emitter's element";
    EXPECT_LT(emitter, converted.find("</scenenode>", layer)) << "inside its shape";
    // Converted again, the same bytes; the shape's emitter is still missing.
    EXPECT_EQ(plexatest::runPlexa("convert --allow-loss '" + once + "' '" + twice + "'").exitCode, 0);
    EXPECT_EQ(slurp(twice), converted);
    EXPECT_EQ(plexatest::runPlexa("info '" + once + "'").exitCode, 1);
}

} // namespace infomissingemitter_test
