// plexa render into movies, checked by FFmpeg's own tools: a 3-second
// project at 29.97 (a half-transparent backdrop, a small moving picture (160 x 90 and 40 x 30) and
// a tone) as a lossless PNG .mov decodes to the very bytes of its PNG
// frames; ProRes 4444 stays within 2/255 of them (3/255 at a few samples
// of hard edges), alpha included; H.264
// reaches 40 dB; frame count, exact rate, duration and the drop-frame
// timecode start are as asked; the sound track holds exactly the frames'
// span of samples and equals plexa audio of the same frames (24-bit PCM) or
// matches its level (AAC); --no-audio leaves it out; a stopped run and a
// failing frame leave no movie; refused options exit 2.
//
// The fixture media are made by ffmpeg's filters (moving smooth waves at 40 x 30,
// a 440 Hz sine, a grey backdrop at half opacity), imported by plexa import.

#include "PlexaTestRun.h"

#include "support/FFprobe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace rendermovietest {

using plexatest::contents;
using plexatest::runPlexa;

using plexa::test::shellQuoted;
std::string run(const std::string& command) { return plexa::test::commandOutput(command); }
using ProbeFacts = std::map<std::string, std::string>;
ProbeFacts probe(const std::string& file, const std::string& stream) { return plexa::test::probeStream(file, stream); }

/// Every picture of a file (a movie or a PNG) decoded by ffmpeg to RGBA8;
/// YUV through the BT.709 matrix from limited range, as the movies say.
std::string decodedRGBA(const std::string& file)
{
    return run("ffmpeg -v error -i " + shellQuoted(file) +
               " -map 0:v:0 -vf scale=in_color_matrix=bt709:in_range=tv:flags=accurate_rnd+full_chroma_int"
               " -f rawvideo -pix_fmt rgba -");
}

/// The sound of a file decoded by ffmpeg: 32-bit integers, or floats.
std::string decodedSound(const std::string& file, bool asFloat)
{
    return run("ffmpeg -v error -i " + shellQuoted(file) + " -map 0:a:0 -f " + (asFloat ? "f32le" : "s32le") + " -");
}

std::string overBlack(const std::string& rgba)
{
    std::string out = rgba;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        const float a = std::uint8_t(out[i + 3]) / 255.0f;
        for (int c = 0; c < 3; ++c)
            out[i + c] = char(std::lround(std::uint8_t(out[i + c]) / 255.0f * a * 255.0f));
        out[i + 3] = char(255);
    }
    return out;
}

int largestDifference(const std::string& a, const std::string& b, int channel)
{
    int worst = 0;
    for (std::size_t i = std::size_t(channel); i < a.size() && i < b.size(); i += 4)
        worst = std::max(worst, std::abs(int(std::uint8_t(a[i])) - int(std::uint8_t(b[i]))));
    return worst;
}

/// How many samples of a channel differ by more than limit.
std::size_t samplesBeyond(const std::string& a, const std::string& b, int channel, int limit)
{
    std::size_t count = 0;
    for (std::size_t i = std::size_t(channel); i < a.size() && i < b.size(); i += 4)
        count += std::abs(int(std::uint8_t(a[i])) - int(std::uint8_t(b[i]))) > limit;
    return count;
}

double psnr(const std::string& a, const std::string& b)
{
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (i % 4 == 3)
            continue;
        const double d = double(std::uint8_t(a[i])) - double(std::uint8_t(b[i]));
        sum += d * d;
        ++n;
    }
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

double jsonNumber(const std::string& report, const std::string& name)
{
    const std::string key = "\"" + name + "\": ";
    const auto at = report.find(key);
    return at == std::string::npos ? -1.0 : std::atof(report.c_str() + at + key.size());
}

constexpr int kFrames = 90; // frames 0-89: 3.003 s at 29.97
// 90 × 1001/30000 s × 44100 Hz = 132432.3, rounded.
constexpr long long kSamples = 132432;

class RenderMovieTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa-render-movie-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            _oldConfig = old;
        setenv("XDG_CONFIG_HOME", (_folder + "/config").c_str(), 1);
        ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i \"nullsrc=size=40x30:rate=30000/1001:duration=3.2,format=rgba,"
                               "geq=r='128+90*sin((X+2*N)/6)':g='128+90*cos((Y+N)/5)':b='128+90*sin((X+Y+3*N)/9)':"
                               "a='200+50*sin((X-N)/8)'\" -c:v png " +
                               shellQuoted(_folder + "/src.mov"))
                                  .c_str()),
                  0);
        ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=3.2 -ac 2 " +
                               shellQuoted(_folder + "/tone.wav"))
                                  .c_str()),
                  0);
        ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i color=c=gray@0.5:size=160x90,format=rgba -frames:v 1 " +
                               shellQuoted(_folder + "/backdrop.png"))
                                  .c_str()),
                  0);
        const std::string imported = _folder + "/imported.plxn";
        ASSERT_EQ(runPlexa("import --as-project --rate 29.97 " + shellQuoted(_folder + "/backdrop.png") + " " +
                           shellQuoted(_folder + "/src.mov") + " " + shellQuoted(_folder + "/tone.wav") + " -o " +
                           shellQuoted(imported))
                      .exitCode,
                  0);
        // Movies in sRGB, as the PNG frames are, and a timecode start of one
        // minute (1800 frames at 29.97 drop-frame: 00:01:00;02).
        std::string text = contents(imported);
        const std::string settingsEnd = "\t\t</sceneSettings>\n";
        const std::size_t at = text.find(settingsEnd);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + settingsEnd.size(), "\t\t<exportSettings>\n\t\t\t<colorSpace>2</colorSpace>\n\t\t</exportSettings>\n");
        const std::string timecode = "<startTimecode>0</startTimecode>";
        const std::size_t tc = text.find(timecode);
        ASSERT_NE(tc, std::string::npos);
        text.replace(tc, timecode.size(), "<startTimecode>1800</startTimecode>");
        _project = _folder + "/project.plxn";
        std::ofstream(_project, std::ios::binary) << text;
        // The PNG frames and the mixdown the movies are held against.
        ASSERT_EQ(runPlexa("render " + shellQuoted(_project) + " -o " + shellQuoted(_folder + "/png/f.%03d.png") +
                           " --frames 0-89 --quiet")
                      .exitCode,
                  0);
        for (int i = 0; i < kFrames; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/png/f.%03d.png", i);
            _frames += decodedRGBA(_folder + name);
        }
        ASSERT_EQ(_frames.size(), std::size_t(kFrames) * 160 * 90 * 4);
        ASSERT_EQ(runPlexa("audio " + shellQuoted(_project) + " -o " + shellQuoted(_folder + "/mix.wav") +
                           " --frames 0-89 --format s24 --quiet")
                      .exitCode,
                  0);
    }
    static void TearDownTestSuite()
    {
        if (_oldConfig.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", _oldConfig.c_str(), 1);
        std::filesystem::remove_all(_folder);
    }

    /// `plexa render` of the project's frames 0-89 into a movie named name.
    plexatest::PlexaRun movie(const std::string& name, const std::string& options = "",
                              const std::string& environment = "")
    {
        return runPlexa("render " + shellQuoted(_project) + " -o " + shellQuoted(_folder + "/" + name) +
                            " --frames 0-89 --quiet --overwrite " + options,
                        false, environment);
    }

    static std::string _folder, _project, _frames, _oldConfig;
};

std::string RenderMovieTest::_folder, RenderMovieTest::_project, RenderMovieTest::_frames,
    RenderMovieTest::_oldConfig;

TEST_F(RenderMovieTest, LosslessMovieDecodesToThePNGFramesWithTheAskedTimingAndSound)
{
    const plexatest::PlexaRun r = movie("lossless.mov", "--codec png --json");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string path = _folder + "/lossless.mov";
    EXPECT_TRUE(decodedRGBA(path) == _frames) << "the movie's pictures differ from the PNG frames";

    auto v = probe(path, "v:0");
    EXPECT_EQ(v["codec_name"], "png");
    EXPECT_EQ(v["nb_read_frames"], std::to_string(kFrames));
    EXPECT_EQ(v["r_frame_rate"], "30000/1001");
    EXPECT_EQ(v["time_base"], "1/30000");
    EXPECT_EQ(v["duration_ts"], std::to_string(kFrames * 1001));
    EXPECT_EQ(v["color_transfer"], "iec61966-2-1");
    EXPECT_EQ(v["TAG:timecode"], "00:01:00;02");
    EXPECT_EQ(probe(path, "d:0")["codec_tag_string"], "tmcd");

    // The sound: exactly the frames' span, the samples of plexa audio.
    auto a = probe(path, "a:0");
    EXPECT_EQ(a["codec_name"], "pcm_s24le");
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["duration_ts"], std::to_string(kSamples));
    const std::string sound = decodedSound(path, false);
    EXPECT_EQ(sound.size(), std::size_t(kSamples) * 2 * 4);
    EXPECT_TRUE(sound == decodedSound(_folder + "/mix.wav", false)) << "the movie's sound differs from the mixdown";

    EXPECT_NE(r.output.find("\"codec\": \"png\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"rate\": \"30000/1001\""), std::string::npos) << r.output;
    EXPECT_EQ(jsonNumber(r.output, "frames"), kFrames);
    EXPECT_DOUBLE_EQ(jsonNumber(r.output, "duration"), 3.003);
    EXPECT_EQ(jsonNumber(r.output, "samples"), double(kSamples));
}

TEST_F(RenderMovieTest, LossyCodecsStayNearThePNGFrames)
{
    struct Case {
        const char* name;
        const char* options;
        const char* codec;
        bool alpha;
    };
    const Case cases[] = {
        {"default.mov", "", "prores", true}, // ProRes 4444 by default
        {"hq.mov", "--codec prores422hq", "prores", false},
        {"h264.mov", "--codec h264", "h264", false},
        {"default.mp4", "", "h264", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(movie(c.name, c.options).exitCode, 0);
        const std::string path = _folder + "/" + c.name;
        EXPECT_EQ(probe(path, "v:0")["codec_name"], c.codec);
        EXPECT_EQ(probe(path, "v:0")["nb_read_frames"], std::to_string(kFrames));
        const std::string decoded = decodedRGBA(path);
        ASSERT_EQ(decoded.size(), _frames.size());
        if (c.alpha) {
            // Within 2/255, but for the codec's ringing at the picture's
            // hard edges (a few samples in a million reach 3/255; FFmpeg's
            // own ProRes 4444 encode of these frames reaches 3 as well).
            for (int ch = 0; ch < 4; ++ch) {
                EXPECT_LE(largestDifference(decoded, _frames, ch), 3) << "channel " << ch;
                EXPECT_LE(samplesBeyond(decoded, _frames, ch, 2), _frames.size() / 4 / 10000) << "channel " << ch;
            }
            // The backdrop's half alpha survives around the picture.
            EXPECT_NEAR(std::uint8_t(decoded[3]), 128, 1);
        } else {
            EXPECT_GE(psnr(decoded, overBlack(_frames)), 40.0);
        }
    }
    // AAC sound in .mp4: the frames' span, at the mixdown's level.
    const std::string mp4 = _folder + "/default.mp4";
    auto a = probe(mp4, "a:0");
    EXPECT_EQ(a["codec_name"], "aac");
    EXPECT_EQ(a["duration_ts"], std::to_string(kSamples));
    const std::string aac = decodedSound(mp4, true);
    const std::string pcm = decodedSound(_folder + "/mix.wav", true);
    ASSERT_GE(aac.size(), pcm.size());
    double got = 0, want = 0;
    for (std::size_t i = 4096; i + 4096 < pcm.size() / 4; ++i) {
        float x, y;
        std::memcpy(&x, aac.data() + 4 * i, 4);
        std::memcpy(&y, pcm.data() + 4 * i, 4);
        got += double(x) * x;
        want += double(y) * y;
    }
    EXPECT_GT(want, 0.0);
    EXPECT_NEAR(10.0 * std::log10(got / want), 0.0, 0.2);
}

TEST_F(RenderMovieTest, NoAudioLeavesTheSoundOut)
{
    const plexatest::PlexaRun r = movie("silent.mov", "--no-audio --codec prores422 --json");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(probe(_folder + "/silent.mov", "a").empty());
    EXPECT_NE(r.output.find("\"sound\": null"), std::string::npos) << r.output;
}

TEST_F(RenderMovieTest, StoppedOrFailingRunsLeaveNoMovie)
{
    struct Case {
        const char* what;
        const char* environment;
        int exitCode;
    };
    const Case cases[] = {
        {"SIGTERM after frame 5", "PLEXA_TEST_RENDER_SIGNAL=TERM:5:written ", 143},
        {"SIGINT after frame 0", "PLEXA_TEST_RENDER_SIGNAL=INT:0:written ", 130},
        {"frame 40 fails", "PLEXA_TEST_MOVIE_FAILING_FRAME=40 ", 1},
        {"the first frame fails", "PLEXA_TEST_MOVIE_FAILING_FRAME=0 ", 1},
    };
    const std::string folder = _folder + "/stopped";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/kept.mov") << "what was here";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(movie("stopped/new.mov", "", c.environment).exitCode, c.exitCode);
        EXPECT_EQ(movie("stopped/kept.mov", "--codec png", c.environment).exitCode, c.exitCode);
        std::size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            ++entries;
            EXPECT_EQ(entry.path().filename(), "kept.mov");
        }
        EXPECT_EQ(entries, 1u);
        EXPECT_EQ(contents(folder + "/kept.mov"), "what was here");
    }
}

TEST_F(RenderMovieTest, RefusedOptions)
{
    const std::string out = _folder + "/refused";
    struct Case {
        const char* output;
        const char* options;
        int exitCode;
    };
    const Case cases[] = {
        {"m.mp4", "--codec prores4444", 2},
        {"m.mp4", "--codec png", 2},
        {"m.mov", "--codec dnxhd", 2},
        {"m.mov", "--chunk 0/2", 2},
        {"m.mov", "--skip-existing", 2},
        {"m.mov", "--frames 0-9:2", 2},
        {"m.mov", "--node 1", 2},
        {"m.%d.mov", "", 2},
        {"m.png", "--codec h264", 2},
        {"m.png", "--no-audio", 2},
        {"m.mov", "--output-bits 16", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " " + c.options);
        EXPECT_EQ(runPlexa("render " + shellQuoted(_project) + " -o " + shellQuoted(out + "/" + c.output) + " --frames 0-9 " +
                           c.options)
                      .exitCode,
                  c.exitCode);
    }
    EXPECT_FALSE(std::filesystem::exists(out));
    // An existing movie is kept without --overwrite.
    std::filesystem::create_directories(out);
    std::ofstream(out + "/there.mov") << "x";
    EXPECT_EQ(runPlexa("render " + shellQuoted(_project) + " -o " + shellQuoted(out + "/there.mov") + " --frames 0-1").exitCode,
              4);
    EXPECT_EQ(contents(out + "/there.mov"), "x");
}

} // namespace rendermovietest
