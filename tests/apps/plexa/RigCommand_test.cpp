// plexa rig: listing the rig sample's widgets, the blend its keyed slider
// renders on the GL and processor paths, a pop-up set to its last entry
// rendering that entry's opacity, a widget added rigging a channel, an
// unchanged project written back byte for byte, and the errors.

#include "PlexaTestRun.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace rigcommandtest {

// Runs plexa rig on the rig sample and judges it by exit code, by fragments of the JSON or error
// text, and by the pixels of rendered frames. Tests that change a project write the result into
// the scratch folder and hand that file to a further command, so a change is checked after a save
// and a reload. renderFrame turns one frame of a project into a bitmap, which redColumn, saturated
// and differingPixels then measure. The sample is shared input: it is named as an output only
// where plexa must refuse that.
class RigCommandTest : public plexatest::ScratchFolderTest {
protected:
    RigCommandTest() : ScratchFolderTest("plexa-rig-command") {}

    static std::string sample()
    {
        return plexatest::sourceFile("samples/render/rig.plxn");
    }
    std::string path(const std::string& name) const { return _folder + "/" + name; }
    static std::string contents(const std::string& file)
    {
        // Binary mode keeps the bytes as stored, which the byte for byte comparisons rely on. A
        // file that cannot be opened gives an empty string, not a failure.
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::shared_ptr<KWBitmap> renderFrame(const std::string& project, int frame, bool cpu)
    {
        // The counter keeps apart two renders that share frame and renderer. Rendering the sample
        // and then the changed project at frame 0 on the processor gives "1-frame0-cpu" and
        // "2-frame0-cpu".
        const std::string name = std::to_string(++_renders) + "-frame" + std::to_string(frame) + (cpu ? "-cpu" : "-gl");
        const plexatest::PlexaRun run =
            plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(path(name + ".%04d.png")) +
                                " --frames " + std::to_string(frame) + " --quiet" + (cpu ? " --cpu" : " --gl"));
        // An EXPECT, because GoogleTest's ASSERT macros return without a value and so cannot stand
        // in a function that returns one. Callers assert the returned bitmap before they use it.
        EXPECT_EQ(run.exitCode, 0) << run.output;
        char file[32];
        // Expands the pattern that was handed to plexa above in the same way, so frame 5 of a
        // first GL render is read from "1-frame5-gl.0005.png".
        std::snprintf(file, sizeof file, ".%04d.png", frame);
        return KWImageIO::readPNG(KWURL(KWString(path(name + file))));
    }
    /// The mean column of the red layer's pixels on row 100 (ten below its
    /// centre; blue and green end above it), or -1 without any. Red is
    /// told from the grey background by one strong colour channel (the
    /// first or the third, whichever order the bitmap keeps) over two weak
    /// ones.
    static double redColumn(const KWBitmap& image)
    {
        // A pixel takes four bytes, hence the step of 4 * x along the row.
        const unsigned char* row = image.getRowAddress(100);
        double sum = 0;
        int count = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            if (saturated(row + 4 * x)) {
                sum += x;
                ++count;
            }
        // Red in columns 110 to 149, for example, gives a mean of 129.5, within the 2 columns
        // allowed around 130. The -1 for a row without red avoids a division by zero and lies
        // outside the tolerance of each column the tests expect.
        return count ? sum / count : -1.0;
    }
    // GoogleTest builds a new fixture object for each test, so the numbering starts again at 1 in
    // each.
    int _renders = 0;
    static bool saturated(const unsigned char* p)
    {
        // Taking the larger and the smaller of the outer channels makes the answer the same for
        // RGBA and BGRA. It also means that a strong blue passes as a strong red does: (230, 20,
        // 20) and (20, 20, 230) are both saturated, while grey (128, 128, 128) fails on its middle
        // channel. Alpha is not looked at.
        return p[1] < 100 && std::max(p[0], p[2]) > 150 && std::min(p[0], p[2]) < 100;
    }
    // The loops run over the size of a, so b must be at least as large.
    static int differingPixels(const KWBitmap& a, const KWBitmap& b, int tolerance)
    {
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                for (int c = 0; c < 4; ++c)
                    if (std::abs(a.getRowAddress(y)[4 * x + c] - b.getRowAddress(y)[4 * x + c]) > tolerance) {
                        // Leaving the channel loop here counts a pixel once, however many of its
                        // channels differ. The tolerance itself still passes: with 8, a difference
                        // of 8 is accepted and one of 9 is counted.
                        ++differing;
                        break;
                    }
        return differing;
    }
};

TEST_F(RigCommandTest, ListsTheRigsWidgetsSnapshotsAndRiggedChannels)
{
    // Frame 5 lies between the slider's keys, where the JSON must show 50 as the value and 0.5 as
    // the stored value, halfway between the snapshots at positions 0 and 1.
    const plexatest::PlexaRun json = plexatest::runPlexa("rig " + quoted(sample()) + " --json --at 5");
    ASSERT_EQ(json.exitCode, 0) << json.output;
    // Each text spans several neighbouring keys, so the order of the keys and the spacing between
    // them are checked along with the values.
    const char* expected[] = {
        ("\"name\": \"Move\", \"kind\": 3, \"kindName\": \"slider\", \"value\": 50, \"storedValue\": 0.5, "
         "\"activeSnapshot\": 1"),
        "{\"id\": 1, \"position\": 0, \"interpolation\": 1}, {\"id\": 2, \"position\": 1, \"interpolation\": 1}",
        "{\"object\": 10013, \"objectName\": \"layers2d-red.png\", \"channel\": \"1/100/101\"",
        "\"name\": \"Blue\", \"kind\": 2, \"kindName\": \"popup\"",
        "{\"object\": 10009, \"objectName\": \"layers2d-blue.png\", \"channel\": \"1/200/202\"",
        "\"name\": \"Green\", \"kind\": 1, \"kindName\": \"checkbox\"",
    };
    for (const char* text : expected)
        EXPECT_NE(json.output.find(text), std::string::npos) << text << "\n" << json.output;

    // The paths are those plexa values reads.
    const plexatest::PlexaRun values = plexatest::runPlexa("values " + quoted(sample()) + " 10013 1/100/101/1 --from 5 --to 5");
    EXPECT_EQ(values.exitCode, 0) << values.output;
    // The blank before the 0 and the line end after it make this match a whole number: neither
    // "50" nor "0.5" would do. Zero is midway between the offsets of +50 and -50 that the render
    // test below expects at frames 0 and 10.
    EXPECT_NE(values.output.find(" 0\n"), std::string::npos) << values.output;
}

TEST_F(RigCommandTest, TheKeyedSliderRendersTheBlendOnBothPaths)
{
    // Columns are written as the picture's centre, 80 of 160, plus the layer's offset. Frames 0
    // and 10 show the two ends of the movement, and frame 5 shows a true blend of them.
    const struct {
        int frame;
        double column;
    } rows[] = {{0, 80 + 50}, {5, 80}, {10, 80 - 50}};
    for (const auto& row : rows) {
        const auto gl = renderFrame(sample(), row.frame, false);
        const auto cpu = renderFrame(sample(), row.frame, true);
        // Both pointers are dereferenced below, so a picture that could not be read has to end the
        // test here.
        ASSERT_TRUE(gl && cpu) << row.frame;
        EXPECT_NEAR(redColumn(*gl), row.column, 2.0) << row.frame;
        EXPECT_NEAR(redColumn(*cpu), row.column, 2.0) << row.frame;
        // For a picture of 160 x 120 fewer than 192 pixels may differ by more than 8 steps in some
        // channel, which leaves room for small differences between the renderers along edges.
        EXPECT_LT(differingPixels(*gl, *cpu, 8), gl->getWidth() * gl->getHeight() / 100) << row.frame;
    }
}

TEST_F(RigCommandTest, SettingAWidgetWritesAProjectThatRendersItsSnapshot)
{
    // Read before the command runs, since the later comparison needs the sample as it was.
    const std::string before = contents(sample());
    const std::string out = path("blue.plxn");
    const plexatest::PlexaRun set = plexatest::runPlexa("rig " + quoted(sample()) + " --set Blue=2 -o " + quoted(out) + " --json");
    ASSERT_EQ(set.exitCode, 0) << set.output;
    EXPECT_EQ(contents(sample()), before) << "the input is never changed";
    EXPECT_NE(set.output.find("\"name\": \"Blue\", \"kind\": 2, \"kindName\": \"popup\", \"value\": 2, \"storedValue\": 2, "
                              "\"activeSnapshot\": 3"),
              std::string::npos)
        << set.output;
    // The blue layer's own corner (x 10-40, y 10-30) loses its blue.
    const auto original = renderFrame(sample(), 0, true);
    // Same frame and same renderer as the picture of the sample, so that a difference comes from
    // the project and not from the way it was drawn.
    const auto blue = renderFrame(out, 0, true);
    ASSERT_TRUE(original && blue);
    // Shows that the blue is there to begin with; without this the next check would also pass if
    // the point had missed the layer.
    EXPECT_TRUE(saturated(original->getRowAddress(20) + 4 * 20));
    EXPECT_FALSE(saturated(blue->getRowAddress(20) + 4 * 20));

    // A snapshot made active that already is: the project is written back
    // as it was read.
    const std::string same = path("same.plxn");
    ASSERT_EQ(plexatest::runPlexa("rig " + quoted(sample()) + " --snapshot Green=1 -o " + quoted(same)).exitCode, 0);
    const std::string again = path("again.plxn");
    // The second run reads what the first one wrote, and those two files are compared. The
    // sample's own bytes are left out of it, so its layout need not match what plexa writes.
    ASSERT_EQ(plexatest::runPlexa("rig " + quoted(same) + " --snapshot Green=1 -o " + quoted(again)).exitCode, 0);
    EXPECT_EQ(contents(again), contents(same));
}

TEST_F(RigCommandTest, AddsAWidgetRiggingAChannel)
{
    const std::string out = path("added.plxn");
    const plexatest::PlexaRun add = plexatest::runPlexa("rig " + quoted(sample()) +
                                                        " --add-widget Rig:checkbox --rig layers2d-grey.png:1/100/101/1 -o " +
                                                        quoted(out) + " --json");
    ASSERT_EQ(add.exitCode, 0) << add.output;
    EXPECT_NE(add.output.find("\"objectName\": \"layers2d-grey.png\", \"channel\": \"1/100/101/1\""),
              std::string::npos)
        << add.output;
    // The same channel again: rigged already.
    const plexatest::PlexaRun twice = plexatest::runPlexa(
        "rig " + quoted(out) + " --add-widget Rig:slider --rig layers2d-grey.png:1/100/101/1 -o " + quoted(path("twice.plxn")),
        true);
    // The second request starts from the saved project and asks for another kind of widget, so the
    // channel that is rigged already is what stands in its way.
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_NE(twice.output.find("cannot be rigged"), std::string::npos) << twice.output;
}

TEST_F(RigCommandTest, RefusesUnknownNamesUnreadableFilesAndOverwrites)
{
    const std::string out = path("out.plxn");
    struct Case {
        std::string arguments;
        int exitCode;
        const char* message;
    };
    // Exit code 2 answers a request that cannot be carried out as written, 3 a project that cannot
    // be read and 4 an output that must not be written. The empty message is found in any text, so
    // that case checks the exit code alone.
    const Case cases[] = {
        {quoted(sample()) + " --set Nothing=1 -o " + quoted(out), 2, "no rig widget \"Nothing\""},
        {quoted(sample()) + " --snapshot Blue=9 -o " + quoted(out), 2, "has no snapshot 9"},
        {quoted(sample()) + " --add-widget Nowhere:slider --rig 10013:1/100/101 -o " + quoted(out), 2, "no rig \"Nowhere\""},
        {quoted(sample()) + " --add-widget Rig:slider --rig 10013:9/9 -o " + quoted(out), 2, "no channel"},
        {quoted(sample()) + " --set Blue=2", 2, "a change needs -o OUT"},
        {quoted(sample()) + " --set Blue=x -o " + quoted(out), 2, "--set needs WIDGET=VALUE"},
        {quoted(path("missing.plxn")), 3, ""},
        {quoted(sample()) + " --set Blue=1 -o " + quoted(sample()), 4, "the output is the input"},
    };
    for (const Case& c : cases) {
        const plexatest::PlexaRun run = plexatest::runPlexa("rig " + c.arguments, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
    // Made only after the loop, because most cases above name the same output and must be refused
    // for their own reasons. The temporary stream closes at the end of the statement, so the file
    // is complete before plexa starts.
    std::ofstream(out) << "x";
    // The change itself is valid here, which leaves the existing file as the reason for the
    // refusal.
    const plexatest::PlexaRun exists = plexatest::runPlexa("rig " + quoted(sample()) + " --set Blue=1 -o " + quoted(out), true);
    EXPECT_EQ(exists.exitCode, 4);
    EXPECT_NE(exists.output.find("use --overwrite"), std::string::npos) << exists.output;
}

TEST_F(RigCommandTest, ListsAndAddsTheProjectsDisplayAspectRatios)
{
    // The sample is 160 x 120 with square pixels; its list holds 4:3, the
    // base ratio (the default) and current, and 16:9.
    const plexatest::PlexaRun list = plexatest::runPlexa("rig " + quoted(sample()) + " --aspect-ratios --json");
    ASSERT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("{\"label\": \"4:3 (Default)\", \"name\": \"4:3\", \"ratio\": 1.3333333333333333, "
                               "\"snapshot\": 1, \"current\": true, \"default\": true}"),
              std::string::npos)
        << list.output;
    EXPECT_NE(list.output.find("{\"label\": \"16:9\", \"name\": \"16:9\""), std::string::npos) << list.output;

    // 1998:1080 is 1.85 (a custom ratio): added and chosen with --set, the
    // width follows (floor(120 x 1.85 + 0.5) = 222).
    const std::string out = path("wide.plxn");
    const plexatest::PlexaRun add = plexatest::runPlexa("rig " + quoted(sample()) +
                                                        " --add-aspect-ratio 1998:1080 --set -o " + quoted(out) + " --json");
    ASSERT_EQ(add.exitCode, 0) << add.output;
    EXPECT_NE(add.output.find("\"label\": \"1.85:1\", \"name\": \"1.85:1\""), std::string::npos) << add.output;
    // The default ratio would show "default": true, so this fragment can only come from another
    // ratio having become the current one.
    EXPECT_NE(add.output.find("\"current\": true, \"default\": false}"), std::string::npos) << add.output;
    EXPECT_NE(add.output.find("\"label\": \"4:3 (Default)\""), std::string::npos) << add.output;
    // A separate command reads the width back from the written file, so the check covers what was
    // saved and not just what rig reported.
    const plexatest::PlexaRun info = plexatest::runPlexa("info " + quoted(out) + " --json");
    ASSERT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("\"width\": 222"), std::string::npos) << info.output;
    // Reopened, the project still knows its base width: 4:3 stays the
    // default and 1.85 current.
    const plexatest::PlexaRun reopened = plexatest::runPlexa("rig " + quoted(out) + " --aspect-ratios --json");
    ASSERT_EQ(reopened.exitCode, 0) << reopened.output;
    EXPECT_NE(reopened.output.find("{\"label\": \"4:3 (Default)\", \"name\": \"4:3\", \"ratio\": 1.3333333333333333, "
                                   "\"snapshot\": 1, \"current\": false, \"default\": true}"),
              std::string::npos)
        << reopened.output;
    EXPECT_NE(reopened.output.find("\"name\": \"1.85:1\""), std::string::npos) << reopened.output;
    EXPECT_NE(reopened.output.find("\"current\": true, \"default\": false}"), std::string::npos) << reopened.output;

    struct Case {
        std::string arguments;
        int exitCode;
        const char* message;
    };
    // Ratios are compared by value, not by spelling: 1.85 is refused in a project that got it as
    // 1998:1080. In 4:0 both numbers can be read but the division has no finite result, while
    // "wide" already fails as a number.
    const Case cases[] = {
        {quoted(out) + " --add-aspect-ratio 1.85 -o " + quoted(path("same.plxn")), 2, "has that ratio already"},
        {quoted(sample()) + " --add-aspect-ratio 16:9 -o " + quoted(path("held.plxn")), 2, "has that ratio already"},
        {quoted(out) + " --add-aspect-ratio 4:0 -o " + quoted(path("zero.plxn")), 2, "not a finite positive number"},
        {quoted(out) + " --add-aspect-ratio wide -o " + quoted(path("word.plxn")), 2, "needs R or W:H"},
        {quoted(out) + " --add-aspect-ratio 2", 2, "needs -o OUT"},
        {quoted(out) + " --add-aspect-ratio 2 -o " + quoted(out), 4, "the output is the input"},
    };
    for (const Case& c : cases) {
        const plexatest::PlexaRun run = plexatest::runPlexa("rig " + c.arguments, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

} // namespace rigcommandtest
