// plexa thumbnails and plexa waveform: the image timeline's pictures of a
// layer (sized to the timeline's 56 pixels, the graphics processor and the
// processor within 2/255) and the audio timeline's waveform strip of the
// tone sample (as wide as the bar, in the waveform colour where there is
// sound); a thumbnail equals the render of its layer alone at its size;
// unknown objects exit 2, unreadable files 3, existing outputs 4.

#include "PlexaTestRun.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <runtime/Json.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using plexatest::contents;
using plexatest::PlexaRun;
using plexatest::runPlexa;

const std::string kSamples = std::string(PLEXA_TEST_DATA_DIR "/../../samples");

class TimelineMediaCommandsTest : public plexatest::ScratchFolderTest {
protected:
    TimelineMediaCommandsTest() : ScratchFolderTest("plexa-timeline-media") {}
    std::string out(const std::string& name) const { return _folder + "/" + name; }
    static std::shared_ptr<KWBitmap> png(const std::string& path)
    {
        const std::string bytes = contents(path);
        return KWImageIO::decodePNG(bytes.data(), bytes.size());
    }
};

/// The 8-bit value of channel c at (x, y) of a decoded 8-bit RGBA picture.
int at(const KWBitmap& b, int x, int y, int c) { return b.getRowAddress(y)[x * 4 + c]; }

TEST_F(TimelineMediaCommandsTest, ThumbnailsAtTheTimelineSizeOnBothRenderers)
{
    const std::string hello = kSamples + "/hello/hello.plxn";
    const PlexaRun gpu = runPlexa("thumbnails '" + hello + "' --layer 10009 --json -o '" + out("gpu.png") + "'");
    const PlexaRun cpu = runPlexa("thumbnails '" + hello + "' --layer hello.png --cpu -o '" + out("cpu.png") + "'");
    ASSERT_EQ(gpu.exitCode, 0) << gpu.output;
    ASSERT_EQ(cpu.exitCode, 0) << cpu.output;
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(gpu.output, json, error)) << error << gpu.output;
    const std::shared_ptr<KWBitmap> a = png(out("gpu.png")), b = png(out("cpu.png"));
    ASSERT_TRUE(a && b);
    // The longer side is the timeline's 56 pixels.
    EXPECT_EQ(std::max(a->getWidth(), a->getHeight()), 56);
    ASSERT_EQ(a->getWidth(), b->getWidth());
    ASSERT_EQ(a->getHeight(), b->getHeight());
    int worst = 0;
    for (int y = 0; y < a->getHeight(); ++y)
        for (int x = 0; x < a->getWidth(); ++x)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(at(*a, x, y, c) - at(*b, x, y, c)));
    EXPECT_LE(worst, 2);
}

TEST_F(TimelineMediaCommandsTest, AThumbnailIsTheRenderOfItsLayerAloneAtItsSize)
{
    // count24.mov as a project of its own: its one layer fills the frame
    // (256 × 64), so the layer's own bounds are the frame and the render of
    // the project at 56 / 256 is that layer alone at the thumbnail's 56 × 14.
    // Frame 5 carries its number in binary, so a picture of another frame
    // would not match.
    const std::string movie = kSamples + "/media/count24.mov";
    const std::string project = out("count.plxn");
    const PlexaRun imported = runPlexa("import --as-project '" + movie + "' -o '" + project + "'");
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    for (const char* renderer : {"", " --cpu"}) {
        SCOPED_TRACE(*renderer ? "processor" : "graphics processor");
        const std::string tag = *renderer ? "cpu" : "gpu";
        const std::string thumb = out("thumb-" + tag + ".%04d.png"), frame = out("render-" + tag + ".png");
        const PlexaRun pictures = runPlexa("thumbnails '" + project + "' --layer count24.mov --frames 5-5" +
                                           renderer + " -o '" + thumb + "'");
        ASSERT_EQ(pictures.exitCode, 0) << pictures.output;
        const PlexaRun render = runPlexa("render '" + project + "' --frames 5 --scale 0.21875 --quiet" + renderer +
                                         " -o '" + frame + "'");
        ASSERT_EQ(render.exitCode, 0) << render.output;
        const std::shared_ptr<KWBitmap> a = png(out("thumb-" + tag + ".0005.png")), b = png(frame);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->getWidth(), 56);
        ASSERT_EQ(a->getHeight(), 14);
        ASSERT_EQ(b->getWidth(), 56);
        ASSERT_EQ(b->getHeight(), 14);
        int worst = 0, wx = 0, wy = 0;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 56; ++x)
                for (int c = 0; c < 4; ++c)
                    if (const int d = std::abs(at(*a, x, y, c) - at(*b, x, y, c)); d > worst) {
                        worst = d;
                        wx = x;
                        wy = y;
                    }
        EXPECT_LE(worst, 2) << "at " << wx << "," << wy;
        // Not two empty pictures: the frame's blocks show light and dark.
        int light = 0, dark = 0;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 56; ++x)
                (at(*a, x, y, 0) > 128 ? light : dark) += 1;
        EXPECT_GT(light, 0);
        EXPECT_GT(dark, 0);
    }
}

TEST_F(TimelineMediaCommandsTest, WaveformStripOfTheToneTrack)
{
    const std::string tone = kSamples + "/media/tone.plxn";
    const PlexaRun run = runPlexa("waveform '" + tone + "' --track tone.wav --pixels-per-second 100 --json -o '" +
                                  out("wave.png") + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error << run.output;
    // Ten pixels of time at 100 a second: a tenth of a second of samples.
    const rt::Json* chunkPixels = json.find("chunkPixels");
    ASSERT_TRUE(chunkPixels);
    EXPECT_EQ(chunkPixels->asNumber(), 10);
    const std::shared_ptr<KWBitmap> strip = png(out("wave.png"));
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->getHeight(), 34);
    // Every painted pixel is the waveform colour; the tone paints some of
    // every column of its first chunk.
    int painted = 0;
    for (int y = 0; y < strip->getHeight(); ++y)
        for (int x = 0; x < strip->getWidth(); ++x)
            if (at(*strip, x, y, 3) != 0) {
                ++painted;
                ASSERT_EQ(at(*strip, x, y, 0), 56);
                ASSERT_EQ(at(*strip, x, y, 1), 138);
                ASSERT_EQ(at(*strip, x, y, 2), 78);
            }
    EXPECT_GT(painted, 0);
    for (int x = 0; x < 10; ++x) {
        bool column = false;
        for (int y = 0; y < strip->getHeight(); ++y)
            column = column || at(*strip, x, y, 3) != 0;
        EXPECT_TRUE(column) << "column " << x;
    }
}

TEST_F(TimelineMediaCommandsTest, RefusalsExitAsTheUsageSays)
{
    const std::string hello = kSamples + "/hello/hello.plxn";
    const std::string tone = kSamples + "/media/tone.plxn";
    struct Case {
        std::string arguments;
        int exitCode;
    };
    const Case cases[] = {
        {"thumbnails '" + hello + "' --layer Nobody -o '" + out("n.png") + "'", 2},
        {"thumbnails /nonexistent/project.plxn --layer 1 -o '" + out("n.png") + "'", 3},
        {"thumbnails '" + hello + "' --layer 10009 --frames 0-2 -o '" + out("one.png") + "'", 2},
        {"waveform '" + tone + "' --track Nobody --pixels-per-second 100 -o '" + out("w.png") + "'", 2},
        {"waveform '" + hello + "' --track 10009 --pixels-per-second 100 -o '" + out("w.png") + "'", 2},
        {"waveform /nonexistent/project.plxn --track 1 --pixels-per-second 100 -o '" + out("w.png") + "'", 3},
        {"waveform '" + tone + "' --track tone.wav -o '" + out("w.png") + "'", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runPlexa(c.arguments).exitCode, c.exitCode) << c.arguments;
    // An existing output is kept without --overwrite, replaced with it.
    const std::string first = out("first.png");
    ASSERT_EQ(runPlexa("thumbnails '" + hello + "' --layer 10009 -o '" + first + "'").exitCode, 0);
    EXPECT_EQ(runPlexa("thumbnails '" + hello + "' --layer 10009 -o '" + first + "'").exitCode, 4);
    EXPECT_EQ(runPlexa("thumbnails '" + hello + "' --layer 10009 --overwrite -o '" + first + "'").exitCode, 0);
}

} // namespace
