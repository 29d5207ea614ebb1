// plexa audio: mixdowns of constant sources give hand-computed samples
// (track level and pan, master level, the 16-bit rounding, the 0.99 clamp);
// two ranges mixed apart and joined equal one mixdown; the null device plays
// in real time and --loop loops; existing files and bad options are refused;
// a track at half speed set in the file lasts twice as long, and no longer
// than its extent; 44.1 kHz sources mixed at 48 kHz equal libswresample's own
// conversion of them, summed.

#include "PlexaTestRun.h"
#include "support/WavFile.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace audiocommandtest {

using plexatest::contents;
using plexatest::runPlexa;

using plexa::test::writeWav;

/// The samples of a WAV file's data chunk as 16-bit integers.
std::vector<std::int16_t> readWav16(const std::string& path)
{
    const std::string bytes = contents(path);
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            std::vector<std::int16_t> out(std::min<std::size_t>(size, bytes.size() - at - 8) / 2);
            std::memcpy(out.data(), bytes.data() + at + 8, out.size() * 2);
            return out;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

/// The samples of a 32-bit float WAV file's data chunk.
std::vector<float> readWavFloat(const std::string& path)
{
    const std::string bytes = contents(path);
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            std::vector<float> out(std::min<std::size_t>(size, bytes.size() - at - 8) / 4);
            std::memcpy(out.data(), bytes.data() + at + 8, out.size() * 4);
            return out;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

/// One channel converted from `inRate` to `outRate` by libswresample
/// alone, from its first sample, flushed at the end.
std::vector<float> bareConversion(const std::vector<float>& in, int inRate, int outRate)
{
    SwrContext* swr = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    std::vector<float> out;
    if (swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, outRate, &mono, AV_SAMPLE_FMT_FLT, inRate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        return out;
    }
    std::vector<float> buffer(in.size() * 2 + 4096);
    std::uint8_t* outData = reinterpret_cast<std::uint8_t*>(buffer.data());
    const std::uint8_t* inData = reinterpret_cast<const std::uint8_t*>(in.data());
    int n = swr_convert(swr, &outData, static_cast<int>(buffer.size()), &inData, static_cast<int>(in.size()));
    if (n > 0)
        out.assign(buffer.begin(), buffer.begin() + n);
    n = swr_convert(swr, &outData, static_cast<int>(buffer.size()), nullptr, 0);
    if (n > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    swr_free(&swr);
    return out;
}

/// Replaces the first `from` in `text` by `to`. A factory number in `from`
/// matches any (files number their factories in the order of their
/// identifiers, so a new factory shifts them); `to` takes the file's.
void replaceOnce(std::string& text, const std::string& from, std::string to)
{
    static const std::regex factory("factoryID=\"[0-9]+\"");
    std::string pattern;
    for (char c : from) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    pattern = std::regex_replace(pattern, factory, "factoryID=\"([0-9]+)\"");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex(pattern))) << from;
    if (match.size() > 1)
        to = std::regex_replace(to, factory, "factoryID=\"" + match[1].str() + "\"");
    text.replace(static_cast<std::size_t>(match.position(0)), static_cast<std::size_t>(match.length(0)), to);
}

double jsonNumber(const std::string& report, const std::string& name)
{
    const std::string key = "\"" + name + "\": ";
    const auto at = report.find(key);
    return at == std::string::npos ? -1.0 : std::atof(report.c_str() + at + key.size());
}

class AudioCommandTest : public plexatest::ScratchFolderTest {
protected:
    AudioCommandTest() : ScratchFolderTest("plexa-audio") {}

    /// A project of one stereo source of `seconds` holding (left, right) on
    /// every frame, imported by plexa import, with the track's level and pan
    /// and the master's level set in the file.
    std::string project(std::int16_t left, std::int16_t right, double level, double pan, double masterLevel,
                        double seconds = 2.0)
    {
        const auto frames = static_cast<std::size_t>(44100 * seconds);
        std::vector<std::int16_t> samples(frames * 2);
        for (std::size_t i = 0; i < frames; ++i) {
            samples[2 * i] = left;
            samples[2 * i + 1] = right;
        }
        const std::string wav = _folder + "/source.wav";
        writeWav(wav, 44100, 2, samples);
        const std::string file = _folder + "/project.plxn";
        EXPECT_EQ(runPlexa("import " + quoted(wav) + " -o " + quoted(file) + " --overwrite").exitCode, 0);
        std::string text = contents(file);
        const std::string trackLevel = "<parameter name=\"Level\" id=\"102\" flags=\"8388608\" factoryID=\"5\" value=\"1\"";
        const std::string trackPan = "<parameter name=\"Pan\" id=\"103\" flags=\"0\" factoryID=\"17\" value=\"0\"";
        const std::string masterLevelText =
            "<parameter name=\"Level\" id=\"101\" flags=\"8388608\" factoryID=\"5\" value=\"1\"";
        const auto number = [](double v) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.17g", v);
            return std::string(buffer);
        };
        replaceOnce(text, trackLevel,
                    "<parameter name=\"Level\" id=\"102\" flags=\"8388608\" factoryID=\"5\" value=\"" + number(level) +
                        "\"");
        replaceOnce(text, trackPan,
                    "<parameter name=\"Pan\" id=\"103\" flags=\"0\" factoryID=\"17\" value=\"" + number(pan) + "\"");
        replaceOnce(text, masterLevelText,
                    "<parameter name=\"Level\" id=\"101\" flags=\"8388608\" factoryID=\"5\" value=\"" +
                        number(masterLevel) + "\"");
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
};

TEST_F(AudioCommandTest, ConstantSourcesGiveHandComputedSamples)
{
    struct Case {
        const char* what;
        std::int16_t left, right;
        double level, pan, master;
        std::int16_t wantLeft, wantRight;
    };
    // Stereo balance at pan p: left × min(1, 1 − p/100), right × min(1, 1 + p/100).
    const Case cases[] = {
        // 0.25 × 0.3 × 0.5 × 1.5 = 0.05625 → 1843.2 → 1843; −0.125 × 0.3 × 1.5 → −1843.
        {"level, pan and master", 8192, -4096, 0.3, 50.0, 1.5, 1843, -1843},
        // 0.75 × 2 = 1.5 is held to 0.99 → 32440.32 → 32440; −1.5 to −1.
        {"the clamp", 24576, -24576, 1.0, 0.0, 2.0, 32440, -32768},
        // −0.5 balance: left whole, right halved: 0.1 → 3276.8 → 3277.
        {"left balance", 3277, 3277, 1.0, -50.0, 1.0, 3277, 1638},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = project(c.left, c.right, c.level, c.pan, c.master);
        const std::string out = _folder + "/mix.wav";
        const plexatest::PlexaRun run =
            runPlexa("audio " + quoted(file) + " -o " + quoted(out) + " --format s16 --seconds 0-1 --overwrite --json");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(jsonNumber(run.output, "rate"), 44100.0);
        EXPECT_EQ(jsonNumber(run.output, "frames"), 44100.0);
        const std::vector<std::int16_t> mix = readWav16(out);
        ASSERT_EQ(mix.size(), 44100u * 2);
        // After the track's 50-sample fade-in from 0.
        for (std::size_t i = 50; i < 44100; i += 997) {
            ASSERT_EQ(mix[2 * i], c.wantLeft) << i;
            ASSERT_EQ(mix[2 * i + 1], c.wantRight) << i;
        }
        EXPECT_EQ(mix[0], 0);
    }
}

TEST_F(AudioCommandTest, RangesMixedApartAndJoinedEqualOneMixdown)
{
    const std::string file = project(9000, -7000, 0.7, 20.0, 1.2);
    const std::string whole = _folder + "/whole.wav", a = _folder + "/a.wav", b = _folder + "/b.wav";
    ASSERT_EQ(runPlexa("audio " + quoted(file) + " -o " + quoted(whole) + " --format s16 --seconds 0-2").exitCode, 0);
    ASSERT_EQ(runPlexa("audio " + quoted(file) + " -o " + quoted(a) + " --format s16 --seconds 0-0.7").exitCode, 0);
    ASSERT_EQ(runPlexa("audio " + quoted(file) + " -o " + quoted(b) + " --format s16 --seconds 0.7-2").exitCode, 0);
    std::vector<std::int16_t> joined = readWav16(a);
    const std::vector<std::int16_t> rest = readWav16(b);
    joined.insert(joined.end(), rest.begin(), rest.end());
    const std::vector<std::int16_t> one = readWav16(whole);
    ASSERT_EQ(joined.size(), one.size());
    EXPECT_EQ(std::memcmp(joined.data(), one.data(), one.size() * 2), 0);
    // The range ends with the source: its last frame still sounds.
    EXPECT_NE(one[one.size() - 2], 0);
}

TEST_F(AudioCommandTest, ATrackAtHalfSpeedLastsTwiceItsLength)
{
    // Two seconds of (1000, −1000) at 44.1 kHz: the imported track is as
    // long as the sound. The file gives the track speed 0.5 as plexa edit
    // writes it (the media played over twice the duration); a speed written
    // into the file alone leaves the track's two seconds, and the track still
    // ends where its extent does.
    const std::string file = project(1000, -1000, 1.0, 0.0, 1.0, 2.0);
    const std::string half = _folder + "/half.plxn";
    ASSERT_EQ(runPlexa("edit " + quoted(file) + " --speed source.wav=0.5 -o " + quoted(half) + " --overwrite").exitCode,
              0);
    std::string text = contents(file);
    const std::string speedOnly = _folder + "/speed-only.plxn";
    replaceOnce(text, "<parameter name=\"Speed\" id=\"111\" flags=\"4259840\" factoryID=\"17\" value=\"1\"",
                "<parameter name=\"Speed\" id=\"111\" flags=\"4259840\" factoryID=\"17\" value=\"0.5\"");
    std::ofstream(speedOnly, std::ios::binary) << text;
    struct Case {
        const char* what;
        std::string project;
        std::size_t end;
    };
    const Case cases[] = {{"speed 1: two seconds", file, 88200},
                          {"speed 0.5: four seconds", half, 176400},
                          {"speed 0.5 in a two-second extent: two seconds", speedOnly, 88200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = _folder + "/speed.wav";
        ASSERT_EQ(runPlexa("audio " + quoted(c.project) + " -o " + quoted(out) + " --format s16 --seconds 0-6 --overwrite")
                      .exitCode,
                  0);
        const std::vector<std::int16_t> mix = readWav16(out);
        ASSERT_EQ(mix.size(), std::size_t(6 * 44100 * 2));
        // Past the fade-in the sound holds until the end and stops there.
        for (std::size_t k = 100; k + 100 < c.end; k += 97) {
            ASSERT_EQ(mix[2 * k], 1000) << k;
            ASSERT_EQ(mix[2 * k + 1], -1000) << k;
        }
        for (std::size_t k = c.end + 100; k < mix.size() / 2; k += 89)
            ASSERT_EQ(mix[2 * k], 0) << k;
    }
}

TEST_F(AudioCommandTest, SourcesAt441kHzMixedAt48kHzEqualABareConversionSummed)
{
    // Two stereo 44.1 kHz files of different tones, one second each.
    const auto tone = [](double f, double a, double phase) {
        std::vector<std::int16_t> s(44100 * 2);
        for (std::size_t i = 0; i < 44100; ++i) {
            const double t = double(i) / 44100.0;
            s[2 * i] = static_cast<std::int16_t>(std::lround(a * 32767 * std::sin(6.283185307179586 * f * t)));
            s[2 * i + 1] = static_cast<std::int16_t>(std::lround(a * 32767 * std::sin(6.283185307179586 * f * t + phase)));
        }
        return s;
    };
    const std::vector<std::int16_t> a = tone(440.0, 0.3, 1.0), b = tone(1234.5, 0.25, 2.0);
    const std::string wa = _folder + "/a.wav", wb = _folder + "/b.wav", file = _folder + "/two.plxn";
    writeWav(wa, 44100, 2, a);
    writeWav(wb, 44100, 2, b);
    ASSERT_EQ(runPlexa("import " + quoted(wa) + " " + quoted(wb) + " -o " + quoted(file) + " --overwrite").exitCode, 0);
    const std::string out = _folder + "/mix48.wav";
    ASSERT_EQ(runPlexa("audio " + quoted(file) + " -o " + quoted(out) + " --rate 48000 --format f32 --seconds 0-1")
                  .exitCode,
              0);
    const std::vector<float> mix = readWavFloat(out);
    ASSERT_EQ(mix.size(), std::size_t(48000 * 2));
    // The test's own conversion of each channel of each file, summed.
    std::vector<float> expected(48000 * 2, 0.0f);
    for (const std::vector<std::int16_t>* source : {&a, &b})
        for (int c = 0; c < 2; ++c) {
            std::vector<float> channel(44100);
            for (std::size_t i = 0; i < 44100; ++i)
                channel[i] = float((*source)[2 * i + c]) / 32768.0f;
            const std::vector<float> converted = bareConversion(channel, 44100, 48000);
            ASSERT_GE(converted.size(), std::size_t(48000));
            for (std::size_t i = 0; i < 48000; ++i)
                expected[2 * i + c] += converted[i];
        }
    // Past the tracks' 50-sample fade-in, every sample within float
    // rounding of the sum.
    double worst = 0.0;
    for (std::size_t i = 2 * 50; i < mix.size(); ++i)
        worst = std::max(worst, double(std::fabs(mix[i] - expected[i])));
    EXPECT_LT(worst, 1e-5);
}

TEST_F(AudioCommandTest, FilesAreNotReplacedWithoutOverwriteAndOptionsAreChecked)
{
    const std::string file = project(1000, 1000, 1.0, 0.0, 1.0, 0.5);
    const std::string out = _folder + "/mix.flac";
    ASSERT_EQ(runPlexa("audio " + quoted(file) + " -o " + quoted(out) + " --seconds 0-0.5").exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(runPlexa("audio " + quoted(file) + " -o " + quoted(out) + " --seconds 0-0.5").exitCode, 4);
    for (const char* bad : {" --channels 3", " --format s8", " --seconds 2-1", " --rate 7", " -o x.mp3", " --loop"})
        EXPECT_EQ(runPlexa("audio " + quoted(file) + " -o " + quoted(_folder + "/x.wav") + bad).exitCode, 2) << bad;
    EXPECT_EQ(runPlexa("audio " + quoted(file)).exitCode, 2);
    EXPECT_EQ(runPlexa("audio " + quoted(_folder + "/missing.plxn") + " -o " + quoted(_folder + "/y.wav")).exitCode,
              3);
    // Nothing is left beside the file by the refused runs.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(_folder))
        entries += e.path().filename().string().rfind(".mix.flac.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(entries, 0);
}

TEST_F(AudioCommandTest, TheNullDevicePlaysInRealTimeAndLoops)
{
    const std::string file = project(1000, 1000, 1.0, 0.0, 1.0, 1.0);
    const plexatest::PlexaRun run = runPlexa("audio " + quoted(file) + " --play --device null --seconds 0-2 --json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(jsonNumber(run.output, "played_seconds"), 2.0);
    // Paced by the clock: never sooner than the sound lasts (how much later
    // depends on the machine's load, so no upper bound is checked).
    EXPECT_GE(jsonNumber(run.output, "wall_seconds"), 2.0 - 0.02) << run.output;
    EXPECT_EQ(jsonNumber(run.output, "loop_epoch"), 0.0);
    const plexatest::PlexaRun looped =
        runPlexa("audio " + quoted(file) + " --play --device null --seconds 0-0.25 --loop --for 1.5 --json");
    ASSERT_EQ(looped.exitCode, 0) << looped.output;
    EXPECT_GE(jsonNumber(looped.output, "loop_epoch"), 1.0) << looped.output;
}

} // namespace audiocommandtest
