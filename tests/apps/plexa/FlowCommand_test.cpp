// plexa flow: a cache file written here byte by byte reported as text and
// JSON, a damaged one refused, template times mapped both ways, the
// analysis of the optical-flow sample, whose retimed frame then follows the
// motion instead of blending, and the analysis of a movie of wide pixels,
// whose vectors are the moves in its own pixels.

#include "PlexaTestRun.h"
#include "support/GoldenImage.h"

#include <support/MediaFixtures.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace flowcommandtest {

using plexatest::runPlexa;

namespace {

class FlowCommandTest : public plexatest::ScratchFolderTest {
protected:
    FlowCommandTest() : ScratchFolderTest("plexa-flow") {}

    /// A version-6 cache file of a 4 × 2 clip in frame mode and full
    /// resolution with three fields, field 1 present.
    std::string writeCache(bool damaged = false)
    {
        std::string bytes = "FLVE";
        const auto put = [&bytes](const void* p, std::size_t n) { bytes.append(static_cast<const char*>(p), n); };
        const std::uint8_t version = 6, flags = 2;
        const std::uint16_t mark = 1;
        const std::uint32_t header[3] = {4, 2, 3};
        put(&version, 1);
        put(&mark, 2);
        put(header, 12);
        put(&flags, 1);
        const std::int64_t table[3] = {0, 44, 0};
        put(table, 24);
        for (int i = 0; i < 8; ++i) {
            const float v[2] = {float(i) * 0.5f, -1.25f};
            put(v, 8);
        }
        const float maxima[2] = {3.5f, 1.25f};
        put(maxima, 8);
        if (damaged)
            bytes.resize(bytes.size() - 20);
        const std::string path = _folder + (damaged ? "/cut.mv" : "/clip.mv");
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
};

} // namespace

TEST_F(FlowCommandTest, InfoReportsHeaderFieldsAndMaxima)
{
    const std::string file = writeCache();
    const plexatest::PlexaRun json = runPlexa("flow info --json " + quoted(file));
    ASSERT_EQ(json.exitCode, 0) << json.output;
    for (const char* part : {"\"version\": 6", "\"byteOrder\": \"native\"", "\"sourceWidth\": 4",
                             "\"sourceHeight\": 2", "\"totalFields\": 3", "\"fieldMode\": false",
                             "\"resolution\": \"full\"", "\"vectorsWidth\": 4", "\"presentFields\": [[1, 2]]",
                             "{\"field\": 1, \"readable\": true, \"maxDisplacement\": [3.5, 1.25]}"})
        EXPECT_NE(json.output.find(part), std::string::npos) << part << "\n" << json.output;
    const plexatest::PlexaRun text = runPlexa("flow info " + quoted(file));
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.output.find("1 of 3 fields present: [1, 2]"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("field 1: max displacement 3.5, 1.25"), std::string::npos) << text.output;

    const plexatest::PlexaRun cut = runPlexa("flow info " + quoted(writeCache(true)), true);
    EXPECT_EQ(cut.exitCode, 4);
    EXPECT_NE(cut.output.find("1 field cannot be read"), std::string::npos) << cut.output;
    EXPECT_EQ(runPlexa("flow info " + quoted(_folder + "/none.mv")).exitCode, 2);
    std::ofstream(_folder + "/bad.mv") << "not a cache file at all";
    EXPECT_EQ(runPlexa("flow info " + quoted(_folder + "/bad.mv")).exitCode, 4);
    EXPECT_EQ(runPlexa("flow info").exitCode, 2);
    EXPECT_EQ(runPlexa("flow nothing").exitCode, 2);
}

TEST_F(FlowCommandTest, RemapBothWays)
{
    const plexatest::PlexaRun middle = runPlexa("flow remap --intro 1 --scalable 5 --outro 1 --clip 100,10 105 --json");
    ASSERT_EQ(middle.exitCode, 0);
    EXPECT_NE(middle.output.find("\"templateTime\": {\"seconds\": 3.5"), std::string::npos) << middle.output;
    EXPECT_NE(middle.output.find("\"ratio\": 1.6000000000000001"), std::string::npos) << middle.output;
    const plexatest::PlexaRun loop = runPlexa("flow remap --loop --scalable 5 --clip 0,10 13 --json");
    EXPECT_NE(loop.output.find("\"templateTime\": {\"seconds\": 3"), std::string::npos) << loop.output;
    EXPECT_NE(loop.output.find("\"pass\": 2"), std::string::npos) << loop.output;
    const plexatest::PlexaRun back = runPlexa("flow remap --intro 1 --scalable 5 --outro 1 --clip 100,10 --back 7/2");
    EXPECT_EQ(back.exitCode, 0);
    EXPECT_NE(back.output.find("component time 105 s"), std::string::npos) << back.output;
    EXPECT_EQ(runPlexa("flow remap --scalable 5 105").exitCode, 2);
    EXPECT_EQ(runPlexa("flow remap --scalable x --clip 0,10 1").exitCode, 2);
}

TEST_F(FlowCommandTest, AnalyzeWritesTheCacheFileThatTheRetimedFrameFollows)
{
    // The sample: 24 frames of a textured square moving (3, -2) pixels a
    // frame, at half speed, so frame 7 lies halfway between media frames 3
    // and 4. Cache files go to this test's own cache folder.
    const std::string project = plexatest::sourceFile("samples/media/flow.plxn");
    const std::string environment = "XDG_CACHE_HOME=" + quoted(_folder + "/cache") + " ";
    const auto render = [&](const std::string& name, const char* options) {
        const std::string out = _folder + "/" + name + ".png";
        const auto run = runPlexa("render " + quoted(project) + " -o " + quoted(out) + " --frames 7 --quiet " + options,
                                  true, environment);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return KWImageIO::readPNG(KWURL(KWString(out)));
    };
    const std::shared_ptr<KWBitmap> blended = render("blended", "--cpu");
    ASSERT_TRUE(blended);

    const plexatest::PlexaRun analysis = runPlexa("flow analyze " + quoted(project) + " --json", false, environment);
    ASSERT_EQ(analysis.exitCode, 0) << analysis.output;
    EXPECT_NE(analysis.output.find("\"fields\": 23, \"presentFields\": [[0, 23]], \"complete\": true"),
              std::string::npos)
        << analysis.output;
    EXPECT_NE(analysis.output.find(_folder + "/cache/plexa/"), std::string::npos) << analysis.output;
    // Analysed again: everything is there, nothing to do.
    EXPECT_EQ(runPlexa("flow analyze " + quoted(project) + " --object flow24.mov", true, environment).exitCode, 0);

    const std::string golden = plexatest::dataFile("Talvex/Retiming/flow-frame7.png");
    for (const char* options : {"--gl", "--cpu"}) {
        SCOPED_TRACE(std::strstr(options, "--cpu") ? options : "OpenGL");
        const std::shared_ptr<KWBitmap> got = render(std::strstr(options, "--cpu") ? "cpu" : "gl", options);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->getWidth(), blended->getWidth());
        // Along the vectors the in-between differs from the blend of the two
        // frames around the square, and only there.
        int moved = 0;
        for (int y = 0; y < got->getHeight(); ++y)
            for (int x = 0; x < got->getWidth(); ++x)
                for (int c = 0; c < 3; ++c)
                    moved += std::abs(int(got->getRowAddress(y)[4 * x + c]) -
                                      int(blended->getRowAddress(y)[4 * x + c])) > 8;
        EXPECT_GT(moved, 200);
        plexa::test::expectGoldenImage(got, golden, options);
    }
}

TEST_F(FlowCommandTest, AnalyzeRefusesWhatItCannotAnalyse)
{
    const std::string environment = "XDG_CACHE_HOME=" + quoted(_folder + "/cache") + " ";
    const std::string flow = plexatest::sourceFile("samples/media/flow.plxn");
    // Frame blending without optical flow: nothing to analyse.
    EXPECT_EQ(runPlexa("flow analyze " + quoted(plexatest::sourceFile("samples/media/movie-24in30.plxn")), true,
                       environment)
                  .exitCode,
              3);
    EXPECT_EQ(runPlexa("flow analyze " + quoted(flow) + " --object nothing", true, environment).exitCode, 2);
    EXPECT_EQ(runPlexa("flow analyze " + quoted(_folder + "/none.plxn"), true, environment).exitCode, 2);
    EXPECT_EQ(runPlexa("flow analyze", true, environment).exitCode, 2);
}

TEST_F(FlowCommandTest, AMovieOfWidePixelsIsAnalysedInItsOwnPixels)
{
    // A textured 16 x 16 square moving 3 pixels right a frame over a 96 x 48
    // movie, once with square pixels and once with pixels stated twice as
    // wide. The analysis reads each frame at the clip's own pixels, so both
    // movies give the same largest move in every field; a frame widened by
    // the pixel shape on the way would double it.
    const auto analyse = [&](const char* name, AVRational aspect) {
        mediafixtures::MovieSpec movie;
        movie.codec = "ffv1";
        movie.width = 96;
        movie.height = 48;
        movie.frames = 6;
        movie.pixelAspect = aspect;
        movie.pixel = [](int n, int x, int y, std::uint8_t out[4]) {
            const int u = x - (10 + 3 * n), v = y - 16;
            const bool inside = u >= 0 && u < 16 && v >= 0 && v < 16;
            const std::uint8_t value = inside ? std::uint8_t(55 + 50 * ((u * 7 + v * 13) % 5)) : 0;
            out[0] = out[1] = out[2] = value;
            out[3] = 255;
        };
        const std::string file = _folder + "/" + name + ".mov";
        mediafixtures::writeMovie(file, movie);
        const std::string project = _folder + "/" + name + ".plxn";
        EXPECT_EQ(runPlexa("import --as-project " + quoted(file) + " -o " + quoted(project) + " --overwrite").exitCode,
                  0);
        // The layer's retiming by optical flow.
        std::stringstream text;
        text << std::ifstream(project).rdbuf();
        std::string body = text.str();
        const std::regex sampling("(id=\"305\" flags=\"[0-9]*\" factoryID=\"1\" value=\")0");
        EXPECT_TRUE(std::regex_search(body, sampling)) << "the layer's retime sampling";
        body = std::regex_replace(body, sampling, "$013");
        std::ofstream(project, std::ios::binary | std::ios::trunc) << body;
        const std::string environment = "XDG_CACHE_HOME=" + quoted(_folder + "/cache-" + name) + " ";
        const plexatest::PlexaRun analysis = runPlexa("flow analyze " + quoted(project) + " --json", false, environment);
        EXPECT_EQ(analysis.exitCode, 0) << analysis.output;
        std::smatch cache;
        std::vector<double> moves;
        if (!std::regex_search(analysis.output, cache, std::regex("\"cache\": \"([^\"]*)\"")))
            return moves;
        const plexatest::PlexaRun info = runPlexa("flow info --json " + quoted(cache.str(1)));
        EXPECT_EQ(info.exitCode, 0) << info.output;
        const std::regex largest("\"maxDisplacement\": \\[([-0-9.e]+),");
        for (auto it = std::sregex_iterator(info.output.begin(), info.output.end(), largest);
             it != std::sregex_iterator(); ++it)
            moves.push_back(std::stod((*it).str(1)));
        return moves;
    };
    const std::vector<double> square = analyse("square", {1, 1});
    const std::vector<double> wide = analyse("wide", {2, 1});
    ASSERT_EQ(square.size(), 5u);
    ASSERT_EQ(wide.size(), square.size());
    for (std::size_t field = 0; field < square.size(); ++field) {
        EXPECT_GT(square[field], 1.0) << "field " << field << ": the square moves";
        EXPECT_NEAR(wide[field], square[field], 0.25) << "field " << field;
    }
}

} // namespace flowcommandtest
