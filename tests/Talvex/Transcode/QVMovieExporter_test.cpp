// The movie exporter: frames first to last into one movie at the project's
// exact rate, with its timecode start (drop-frame at 29.97), checked by
// ffprobe; a cancelled export and a frame that fails leave no movie and keep
// what was at the path; the output colour space follows the export settings;
// sample positions of frames round as the offline mixdown counts them.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/Transcode/QVMovieExporter.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include "support/FFprobe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace qvmovieexportertest {
namespace {

using qvcommandtest::SceneCommandTest;

using ProbeFacts = std::map<std::string, std::string>;
// Asks ffprobe about one stream of a file, such as "v:0" for the first video stream, and gives the
// facts as text by name. The map comes back empty when the file has no such stream.
ProbeFacts probe(const std::string& file, const std::string& stream) { return plexa::test::probeStream(file, stream); }

// Gives each test a private scratch folder and a scene of 32 by 18 pixels. The size must stay
// equal to that of the bitmaps from frameOf(), which stand in for the rendered scene.
class QVMovieExporterTest : public SceneCommandTest {
protected:
    QVMovieExporterTest()
    {
        // mkdtemp writes the folder's name over the X's, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/plexa-movie-export-XXXXXX";
        _folder = ::mkdtemp(pattern) ? pattern : "";
        scene->getSettings().width = 32;
        scene->getSettings().height = 18;
    }
    ~QVMovieExporterTest() override { std::filesystem::remove_all(_folder); }

    /// A grey frame whose level is its number, first row the bottom.
    static std::shared_ptr<KWBitmap> frameOf(long long frame)
    {
        // The size repeats the scene's settings from the constructor; change both together.
        auto bitmap = KWCreateBitmap(32, 18, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 32; ++x) {
                unsigned char* p = bitmap->getRowAddress(y) + 4 * x;
                // The byte wraps at 256, so frame 1800 gives 18000 mod 256 = 80 and frame 1801
                // gives 90: neighbouring frames still differ in level.
                p[0] = p[1] = p[2] = static_cast<unsigned char>(10 * frame);
                p[3] = 255;
            }
        return bitmap;
    }

    // Asks for a lossless PNG movie in the scratch folder. Both frame numbers are included, so 0
    // to 5 means six frames.
    QVMovieExportRequest request(const std::string& name, long long first, long long last)
    {
        QVMovieExportRequest r;
        r.path = _folder + "/" + name;
        r.codec = FLMovieWriter::Codec::PNG;
        r.firstFrame = first;
        r.lastFrame = last;
        return r;
    }

    std::string _folder;
};

TEST_F(QVMovieExporterTest, FramesFirstToLastAtTheExactRateWithTheTimecodeStart)
{
    // The rate is the nominal one; with ntsc set it is slowed by 1000/1001, so 30 becomes
    // 30000/1001. The timecode start is a count of frames, not of seconds.
    struct Case {
        double rate;
        bool ntsc;
        std::uint32_t startTimecode;
        long long first;
        const char* frameRate;
        const char* timecode;
    };
    // At 25 frames a second an hour is 3600 × 25 = 90000 frames, so first frame 2 is labelled
    // 01:00:00:02. At 29.97 the hour is 108000 labels less the 2 dropped in each of 54 minutes,
    // which makes 107892.
    const Case cases[] = {
        // Timecode start 1 h at 29.97 drop-frame is 107892 frames; the movie
        // starts 1800 frames later, at the first label of minute 1 (;02).
        {30.0, true, 107892, 1800, "30000/1001", "01:01:00;02"},
        {60.0, true, 0, 3, "60000/1001", "00:00:00;03"},
        {25.0, false, 90000, 2, "25/1", "01:00:00:02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameRate);
        scene->getSettings().setFrameRate(c.rate, c.ntsc);
        scene->getSettings().startTimecode = c.startTimecode;
        QVMovieExporter exporter(*window.getDocument());
        std::vector<long long> rendered;
        // Takes the place of the scene's own rendering and notes the order in which frames are
        // asked for. It captures by reference, so the vector has to live until exportMovie()
        // returns.
        exporter.setFrameRenderer([&](long long frame, const CMTime&, std::string*) {
            rendered.push_back(frame);
            return frameOf(frame);
        });
        long long progressCalls = 0;
        // The count of finished frames must rise by one per call, starting at 1, and the total is
        // the number of frames asked for, not the last frame's number. Returning true lets the
        // export go on.
        exporter.setProgress([&](long long done, long long total) {
            EXPECT_EQ(done, ++progressCalls);
            EXPECT_EQ(total, 5);
            return true;
        });
        // The cases all write to m.mov, so from the second one on a finished export also has to
        // replace an existing movie.
        const QVMovieExportResult result = exporter.exportMovie(request("m.mov", c.first, c.first + 4));
        ASSERT_EQ(result.status, QVMovieExportResult::Status::done) << result.error;
        EXPECT_EQ(rendered, (std::vector<long long>{c.first, c.first + 1, c.first + 2, c.first + 3, c.first + 4}));
        EXPECT_EQ(result.frames, 5);
        EXPECT_EQ(result.soundChannels, 0u); // the scene has no audio tracks
        auto v = probe(_folder + "/m.mov", "v:0");
        EXPECT_EQ(v["nb_read_frames"], "5");
        EXPECT_EQ(v["r_frame_rate"], c.frameRate);
        EXPECT_EQ(v["width"], "32");
        EXPECT_EQ(v["height"], "18");
        // The timecode is a track of its own, which ffprobe lists as the first data stream.
        EXPECT_EQ(probe(_folder + "/m.mov", "d:0")["TAG:timecode"], c.timecode);
        EXPECT_TRUE(probe(_folder + "/m.mov", "a:0").empty());
    }
}

// Exports over an existing file and stops in four ways; after each one the folder must look as it
// did before.
TEST_F(QVMovieExporterTest, CancelledAndFailedExportsLeaveNoMovie)
{
    const std::string path = _folder + "/kept.mov";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // first export starts.
    std::ofstream(path) << "what was here";
    struct Case {
        const char* what;
        long long cancelAfter; // frames done when progress says stop; -1 never
        long long failing;     // the frame that fails; -1 none
        QVMovieExportResult::Status status;
    };
    // Frames 0 to 5 give done counts 1 to 6. Stopping at 6 means every frame is already written,
    // yet the export still counts as cancelled, so the movie may not take its place before the
    // last progress answer is known.
    const Case cases[] = {
        {"cancelled midway", 3, -1, QVMovieExportResult::Status::cancelled},
        {"cancelled after the last frame", 6, -1, QVMovieExportResult::Status::cancelled},
        {"a frame fails midway", -1, 4, QVMovieExportResult::Status::failed},
        {"the first frame fails", -1, 0, QVMovieExportResult::Status::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVMovieExporter exporter(*window.getDocument());
        exporter.setFrameRenderer([&](long long frame, const CMTime&, std::string* why) -> std::shared_ptr<KWBitmap> {
            if (frame == c.failing) {
                *why = "no picture";
                return nullptr;
            }
            return frameOf(frame);
        });
        exporter.setProgress([&](long long done, long long) { return done != c.cancelAfter; });
        QVMovieExportRequest r = request("kept.mov", 0, 5);
        r.codec = FLMovieWriter::Codec::ProRes4444;
        const QVMovieExportResult result = exporter.exportMovie(r);
        EXPECT_EQ(result.status, c.status);
        // Cancelled cases expect -1 here, the same value that marks "no failing frame" in the
        // table.
        EXPECT_EQ(result.failedFrame, c.failing);
        if (c.failing >= 0) {
            EXPECT_EQ(result.error, "no picture");
        }
        // Only the old file: no movie, no temporary file.
        std::size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(_folder)) {
            ++entries;
            EXPECT_EQ(entry.path().filename(), "kept.mov");
        }
        // Without this count an empty folder would pass, since the loop above would have nothing
        // to check.
        EXPECT_EQ(entries, 1u);
        std::ifstream in(path);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "what was here");
    }
}

TEST_F(QVMovieExporterTest, OutputColorSpaceFollowsTheExportSettings)
{
    struct Case {
        std::uint32_t colorSpace;
        KWColorSpaceCache::ColorSpaceID id;
    };
    // An unknown number such as 9 falls back to Rec. 709.
    const Case cases[] = {
        {0, KWColorSpaceCache::kRec709},
        {1, KWColorSpaceCache::kRec2020},
        {2, KWColorSpaceCache::kSRGB},
        {9, KWColorSpaceCache::kRec709},
    };
    for (const Case& c : cases) {
        QVExportSettings settings;
        scene->getExportSettings(settings);
        settings.setColorSpace(c.colorSpace);
        scene->setExportSettings(&settings);
        EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(QVMovieExporter::outputColorSpace(*scene)), c.id)
            << c.colorSpace;
    }
}

// Needs no scene or fixture, because the conversion depends only on the frame number, frame
// duration and sample rate.
TEST(QVMovieExporterSamples, FramesStartAtRoundedSamplePositions)
{
    const CMTime ntsc = CMTimeMake(1001, 30000);
    EXPECT_EQ(QVMovieExporter::sampleOfFrame(0, ntsc, 48000.0), 0);
    // 90 frames of 29.97 are exactly 144144 samples at 48 kHz.
    EXPECT_EQ(QVMovieExporter::sampleOfFrame(90, ntsc, 48000.0), 144144);
    // 1 frame: 1601.6 → 1602; 2 frames: 3203.2 → 3203.
    EXPECT_EQ(QVMovieExporter::sampleOfFrame(1, ntsc, 48000.0), 1602);
    // The position is rounded from the start of the movie, not summed from rounded frame lengths:
    // 2 × 1602 would give 3204 and drift further with each frame.
    EXPECT_EQ(QVMovieExporter::sampleOfFrame(2, ntsc, 48000.0), 3203);
    // 44100 / 25 is exactly 1764 samples a frame, so three frames end at 5292 with no rounding.
    EXPECT_EQ(QVMovieExporter::sampleOfFrame(3, CMTimeMake(1, 25), 44100.0), 5292);
}

} // namespace
} // namespace qvmovieexportertest
