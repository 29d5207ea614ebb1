// samples/behaviours/retime.plxn through plexa: each element's retime frame
// (Properties, channel 304) as plexa values lists it, against the mapping
// of its behaviour over frames 10 to 49, a frame asked alone equal to the
// same frame of a whole run; and the render, which a still does not change
// whatever frame the behaviours ask of it.

#include "PlexaTestRun.h"

#include <cstring>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace retimesampletest {
namespace {

constexpr int kO = 10;

std::string sample()
{
    return plexatest::sourceFile("samples/behaviours/retime.plxn");
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

/// Media frames (counted from 1, as the channel shows them) at local
/// frames 12, 30, 49 (the behaviours' last frame) and 55, worked out by
/// hand from each behaviour's settings; none for Set Speed, Stutter and
/// Flash Frame, whose frames their own tests check.
struct Row {
    const char* name;
    std::vector<double> at; // frames 12, 30, 49, 55
};

std::vector<Row> rows()
{
    return {
        {"Hold Frame", {15, 15, 15, 21}},   // o + 4, then on at normal speed
        {"Loop", {13, 13, 14, 20}},         // o + (l - o) mod 6
        {"Reverse Loop", {14, 14, 13, 19}}, // o + 5 - (l - o) mod 6
        {"Ping Pong", {13, 15, 12, 18}},    // o to o + 4 and back over 8 frames
        {"Strobe", {11, 31, 47, 53}},       // o + 4 floor((l - o) / 4)
        {"Reverse", {48, 30, 11, 17}},      // o + e - l
        {"Replay", {6, 24, 43, 49}},        // 3 + (l - o), no end
        {"Scrub", {16, 16, 16, 22}},        // o + 5
        {"Set Speed", {}},
        {"Stutter", {}},
        {"Flash Frame", {}},
    };
}

TEST(RetimeSampleValuesTest, EachRetimeFrameFollowsItsBehaviour)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        const std::string what = " " + quoted(row.name) + " 1/304";
        const auto whole = plexatest::runPlexa("values " + quoted(sample()) + what + " --from 0 --to 59");
        ASSERT_EQ(whole.exitCode, 0) << whole.output;
        const std::vector<std::string> lines = plexatest::valuesFrameLines(whole.output);
        ASSERT_EQ(lines.size(), 60u) << whole.output;
        bool moved = false;
        const int probes[] = {12, 30, 49, 55};
        for (std::size_t i = 0; i < row.at.size(); ++i)
            EXPECT_NEAR(plexatest::valuesFrameValue(lines[probes[i]]), row.at[i], 1e-9) << "frame " << probes[i];
        for (int f = 0; f < 60; ++f) {
            const double value = plexatest::valuesFrameValue(lines[f]);
            if (f < kO) {
                EXPECT_NEAR(value, f + 1.0, 1e-9) << "frame " << f;
            }
            moved = moved || std::fabs(value - (f + 1.0)) > 1e-9;
        }
        EXPECT_TRUE(moved);
        const auto alone = plexatest::runPlexa("values " + quoted(sample()) + what + " --from 40 --to 40");
        ASSERT_EQ(alone.exitCode, 0) << alone.output;
        EXPECT_EQ(plexatest::valuesFrameLines(alone.output), std::vector<std::string>{lines[40]});
    }
}

class RetimeSampleRenderTest : public plexatest::ScratchFolderTest {
protected:
    RetimeSampleRenderTest() : ScratchFolderTest("plexa-retime-sample") {}
};

TEST_F(RetimeSampleRenderTest, TheStillsLookTheSameWhicheverFrameTheBehavioursAskFor)
{
    for (const char* flags : {" --gl", " --cpu"}) {
        SCOPED_TRACE(std::strstr(flags, "--cpu") ? "processor" : "GL");
        const std::string prefix = std::strstr(flags, "--cpu") ? "cpu" : "gl";
        const auto run = plexatest::runPlexa("render " + quoted(sample()) + " -o " +
                                             quoted(_folder + "/" + prefix + ".%04d.png") + " --frames 0-40:20" +
                                             flags + " --quiet");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string first = plexatest::contents(_folder + "/" + prefix + ".0000.png");
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(plexatest::contents(_folder + "/" + prefix + ".0020.png"), first);
        EXPECT_EQ(plexatest::contents(_folder + "/" + prefix + ".0040.png"), first);
        // Eleven orange squares of 40 pixels, 60 apart, centred on the
        // frame's middle row from 300 left of its centre; nothing between.
        const std::shared_ptr<KWBitmap> picture = KWImageIO::readPNG(KWURL(KWString(_folder + "/" + prefix + ".0000.png")));
        ASSERT_TRUE(picture);
        const int cx = picture->getWidth() / 2, cy = picture->getHeight() / 2;
        for (int i = 0; i < 11; ++i) {
            SCOPED_TRACE(i);
            const unsigned char* inside = picture->getRowAddress(cy) + 4 * (cx - 300 + 60 * i);
            EXPECT_NEAR(inside[0], 255, 2);
            EXPECT_NEAR(inside[1], 128, 2);
            EXPECT_NEAR(inside[2], 0, 2);
            EXPECT_EQ(inside[3], 255);
            const unsigned char* between = picture->getRowAddress(cy) + 4 * (cx - 270 + 60 * i);
            EXPECT_EQ(between[3], 0);
        }
    }
}

} // namespace
} // namespace retimesampletest
