// plexa share: the settings listed; each movie setting gives the very bytes
// of `plexa render` of the same movie with its defaults (frames, codec,
// sound and renderer: the processor where OpenGL is a software rasterizer); PNG, TIFF
// and OpenEXR sequences equal `plexa render`'s frames byte for byte and a
// WAV equals `plexa audio`'s mix; existing outputs and bad options are
// refused.
//
// The movie fixture is made by ffmpeg's filters (moving smooth waves at
// 40 x 30 with varying alpha, a 440 Hz sine) and imported by plexa import.

#include "PlexaTestRun.h"

#include <runtime/Json.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace sharecommandtest {

using plexatest::contents;
using plexatest::runPlexa;

// Exports projects with plexa share and compares the files with those that plexa render or plexa
// audio makes of the same frames, byte for byte. The hello sample serves the picture sequences,
// while movieProject and toneProject build projects with sound in the scratch folder. The movie
// test also needs ffmpeg and ffprobe: the first makes its source files, the second names the
// codecs in the result. The refusals are checked by exit code, message and the untouched contents
// of files that were there before.
class ShareCommandTest : public plexatest::ScratchFolderTest {
protected:
    ShareCommandTest() : ScratchFolderTest("plexa-share-command") {}

    std::string sample() const
    {
        return plexatest::sourceFile("samples/hello/hello.plxn");
    }

    /// A 29.97 project of a small moving picture with alpha over its
    /// length and a tone: what the movie settings export.
    std::string movieProject()
    {
        const std::string picture = _folder + "/src.mov", tone = _folder + "/src.wav";
        // N, the frame number, is in each formula, so neighbouring frames differ and a shifted
        // range would change the bytes. The colours stay between 38 and 218 and alpha between 150
        // and 250, never fully clear or opaque, so a lost alpha channel would show. The png codec
        // stores all four channels without loss.
        EXPECT_EQ(std::system(("ffmpeg -v error -f lavfi -i \"nullsrc=size=40x30:rate=30000/1001:duration=1,format=rgba,"
                               "geq=r='128+90*sin((X+2*N)/6)':g='128+90*cos((Y+N)/5)':b='128+90*sin((X+Y+3*N)/9)':"
                               "a='200+50*sin((X-N)/8)'\" -c:v png " +
                               quoted(picture))
                                  .c_str()),
                  0);
        // The sine source has one channel; -ac 2 makes it stereo.
        EXPECT_EQ(std::system(("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2 " +
                               quoted(tone))
                                  .c_str()),
                  0);
        const std::string project = _folder + "/movie.plxn";
        // Both files go into one import, so the project holds the picture and the tone together.
        // Failures are recorded with EXPECT, since a function returning a string cannot use
        // ASSERT.
        EXPECT_EQ(runPlexa("import --as-project --rate 29.97 " + quoted(picture) + " " + quoted(tone) + " -o " +
                           quoted(project))
                      .exitCode,
                  0);
        return project;
    }

    /// The codec of the first stream of a kind ("v", "a") by ffprobe.
    static std::string codecOf(const std::string& file, const char* stream)
    {
        std::string out;
        // The output options drop the section marks and the key, so ffprobe prints the bare name,
        // such as "prores", and a line end.
        FILE* pipe = popen(("ffprobe -v error -select_streams " + std::string(stream) +
                            ":0 -show_entries stream=codec_name -of default=noprint_wrappers=1:nokey=1 " + quoted(file))
                               .c_str(),
                           "r");
        // The empty string matches none of the expected codecs, so a pipe that cannot be opened
        // fails the caller's comparison.
        if (!pipe)
            return out;
        char buffer[256];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
        // Removes the line end, so that "h264\n" equals "h264".
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }

    /// A project holding one second of a 16-bit stereo tone.
    std::string toneProject()
    {
        const std::string wav = _folder + "/tone.wav";
        std::ofstream out(wav, std::ios::binary);
        // Writes the number as it lies in memory. WAV fields are little-endian, so this relies on
        // a little-endian machine.
        const auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        const auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        constexpr std::uint32_t rate = 48000, frames = 48000;
        out.write("RIFF", 4);
        // The RIFF size counts what follows this field: 36 bytes of header and 48000 frames of 4
        // bytes, 192036 in all.
        u32(36 + frames * 4);
        out.write("WAVEfmt ", 8);
        // A plain PCM format block is 16 bytes long. The fields after it must keep this order:
        // format 1 (PCM), channels, sample rate, bytes per second, bytes per frame and bits per
        // sample.
        u32(16);
        u16(1);
        u16(2);
        u32(rate);
        // Two channels of two bytes make 4 bytes per frame, so a second takes 48000 * 4 = 192000
        // bytes.
        u32(rate * 4);
        u16(4);
        u16(16);
        out.write("data", 4);
        u32(frames * 4);
        for (std::uint32_t i = 0; i < frames; ++i) {
            // Left and right differ in pitch, level and sign, so swapped or merged channels would
            // change the samples. Going through int16_t first keeps the bit pattern of negative
            // values in the unsigned field.
            u16(static_cast<std::uint16_t>(std::int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate))));
            u16(static_cast<std::uint16_t>(std::int16_t(-4000 * std::sin(2 * M_PI * 220 * i / rate))));
        }
        // The import below reads this file from another process, so the buffered samples must be
        // on disk by then.
        out.close();
        const std::string project = _folder + "/tone.plxn";
        EXPECT_EQ(runPlexa("import " + quoted(wav) + " -o " + quoted(project)).exitCode, 0);
        return project;
    }
};

TEST_F(ShareCommandTest, ListsTheSettings)
{
    const plexatest::PlexaRun run = runPlexa("share --list --json");
    ASSERT_EQ(run.exitCode, 0);
    rt::Json json;
    std::string why;
    ASSERT_TRUE(rt::Json::parse(run.output, json, why)) << why;
    // A setting added or removed changes this count, and the test has to follow it.
    ASSERT_EQ(json.size(), 7u);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < json.size(); ++i)
        names.push_back(json.at(i).find("name")->asString());
    EXPECT_NE(std::find(names.begin(), names.end(), "PNG Sequence"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "ProRes 4444"), names.end());
    EXPECT_EQ(runPlexa("share --list").exitCode, 0);
}

TEST_F(ShareCommandTest, PNGSequenceEqualsTheRenderedFrames)
{
    // share takes a plain name and puts the frame number before the extension, shot.0003.png for
    // frame 3, where render is given a %04d pattern.
    const plexatest::PlexaRun run = runPlexa("share " + quoted(sample()) + " --setting 'PNG Sequence' -o " +
                                             quoted(_folder + "/shot.png") + " --frames 3-5 --json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(runPlexa("render " + quoted(sample()) + " --frames 3-5 -o " + quoted(_folder + "/r.%04d.png")).exitCode,
              0);
    for (const char* n : {"0003", "0004", "0005"}) {
        const std::string shared = contents(_folder + "/shot." + n + ".png");
        // Two empty results would compare as equal, so one side is shown to hold something first.
        ASSERT_FALSE(shared.empty()) << n;
        EXPECT_EQ(shared, contents(_folder + "/r." + n + ".png")) << n;
    }
    // The range includes both its ends and nothing beyond: 3-5 gives three files, with none for
    // frame 2 or frame 6.
    EXPECT_FALSE(std::filesystem::exists(_folder + "/shot.0002.png"));
    EXPECT_FALSE(std::filesystem::exists(_folder + "/shot.0006.png"));
    EXPECT_NE(run.output.find("\"files\": ["), std::string::npos);
}

TEST_F(ShareCommandTest, MovieSettingsGiveTheBytesOfPlexaRender)
{
    const std::string project = movieProject();
    struct Case {
        const char* setting;
        const char* renderOptions; // `plexa render` of the same movie
        const char* extension;
        const char* video;
        const char* sound;
    };
    // Where the render options are empty, render's own default for the file extension has to match
    // the setting: ProRes 4444 for mov and H.264 for mp4. ProRes 422 HQ is also a mov, so its
    // codec must be named.
    const Case cases[] = {
        {"ProRes 4444", "", "mov", "prores", "pcm_s24le"},
        {"ProRes 422 HQ", "--codec prores422hq", "mov", "prores", "pcm_s24le"},
        {"H.264", "", "mp4", "h264", "aac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // The output has no extension, so the setting must supply it. --overwrite is needed
        // because both ProRes cases write shared.mov and rendered.mov in the same folder.
        const plexatest::PlexaRun run = runPlexa("share " + quoted(project) + " --setting " + quoted(c.setting) +
                                                 " -o " + quoted(_folder + "/shared") + " --frames 2-21 --overwrite --json");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string movie = _folder + "/shared." + c.extension;
        const std::string rendered = _folder + "/rendered." + c.extension;
        // The render's memory starts out filled (glibc's MALLOC_PERTURB_), so
        // that the bytes are shown to follow from the frames, not from what
        // either process's memory happened to hold.
        ASSERT_EQ(runPlexa("render " + quoted(project) + " -o " + quoted(rendered) + " --frames 2-21 --quiet --overwrite " +
                               c.renderOptions,
                           false, "MALLOC_PERTURB_=165 ")
                      .exitCode,
                  0);
        const std::string bytes = contents(movie);
        ASSERT_GT(bytes.size(), 1000u);
        // Compared inside EXPECT_TRUE so that a mismatch does not print the bytes of two movies.
        EXPECT_TRUE(bytes == contents(rendered)) << "the shared movie differs from plexa render's";
        // ffprobe names both ProRes kinds "prores", so this alone would not tell 4444 from 422 HQ;
        // the byte comparison above does.
        EXPECT_EQ(codecOf(movie, "v"), c.video);
        EXPECT_EQ(codecOf(movie, "a"), c.sound);

        rt::Json json;
        std::string why;
        ASSERT_TRUE(rt::Json::parse(run.output, json, why)) << why << "\n" << run.output;
        EXPECT_EQ(json.find("setting")->asString(), c.setting);
        EXPECT_EQ(json.find("kind")->asString(), "movie");
        EXPECT_EQ(json.find("extension")->asString(), c.extension);
        ASSERT_EQ(json.find("files")->size(), 1u);
        EXPECT_EQ(json.find("files")->at(0).asString(), movie);
        // The report gives the first and the last frame as asked, both included, so 2-21 stands
        // for 20 frames.
        EXPECT_EQ(json.find("frames")->find("first")->asNumber(), 2.0);
        EXPECT_EQ(json.find("frames")->find("last")->asNumber(), 21.0);
    }
}

TEST_F(ShareCommandTest, TIFFAndOpenEXRSequencesEqualTheRenderedFrames)
{
    struct Case {
        const char* setting;
        const char* extension;
    };
    for (const Case& c : {Case{"TIFF Sequence", "tif"}, Case{"OpenEXR Sequence", "exr"}}) {
        SCOPED_TRACE(c.setting);
        const plexatest::PlexaRun run = runPlexa("share " + quoted(sample()) + " --setting " + quoted(c.setting) +
                                                 " -o " + quoted(_folder + "/shot") + " --frames 3-4 --json");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // render is given no codec or format here: the extension in the pattern decides between
        // TIFF and OpenEXR.
        ASSERT_EQ(runPlexa("render " + quoted(sample()) + " --frames 3-4 --quiet -o " +
                           quoted(_folder + "/r.%04d." + c.extension))
                      .exitCode,
                  0);
        for (const char* n : {"0003", "0004"}) {
            const std::string shared = contents(_folder + "/shot." + n + "." + c.extension);
            ASSERT_FALSE(shared.empty()) << n;
            EXPECT_TRUE(shared == contents(_folder + "/r." + n + "." + c.extension)) << n;
        }
        EXPECT_NE(run.output.find(std::string("\"extension\": \"") + c.extension + "\""), std::string::npos)
            << run.output;
    }
}

TEST_F(ShareCommandTest, WAVEqualsTheOfflineMix)
{
    const std::string project = toneProject();
    ASSERT_EQ(runPlexa("share " + quoted(project) + " --setting WAV -o " + quoted(_folder + "/shared") +
                       " --frames 0-14")
                  .exitCode,
              0);
    ASSERT_EQ(runPlexa("audio " + quoted(project) + " -o " + quoted(_folder + "/mixed.wav") + " --frames 0-14")
                  .exitCode,
              0);
    const std::string shared = contents(_folder + "/shared.wav");
    // The header of a plain PCM WAV takes 44 bytes, so a larger file holds samples too, and the
    // comparison below is not one of two bare headers.
    ASSERT_GT(shared.size(), 44u);
    EXPECT_EQ(shared, contents(_folder + "/mixed.wav"));
}

TEST_F(ShareCommandTest, RefusalsAndExitCodes)
{
    struct Case {
        std::string arguments;
        int exitCode;
        const char* message; // in standard error
    };
    // These are the names share would give its own outputs: a number and extension for frame 0 of
    // the PNG sequence, and mov for ProRes 4444. The cases name just "taken", so the clash shows
    // only once the full name has been worked out.
    std::ofstream(_folder + "/taken.0000.png") << "x";
    std::ofstream(_folder + "/taken.mov") << "x";
    // The cases for "exists" leave out --overwrite, which would permit the write. Where the
    // message is empty only the exit code counts, as an empty text is found in any output.
    const Case cases[] = {
        {"share " + quoted(sample()) + " --setting 'ProRes 4444' -o " + quoted(_folder + "/taken") + " --frames 0-1", 4,
         "exists"},
        {"share " + quoted(sample()) + " --setting H.264 -o " + quoted(_folder + "/no/such/m") + " --frames 0-1", 4,
         "no such folder"},
        {"share " + quoted(sample()) + " --setting 'PNG Sequence' -o " + quoted(_folder + "/taken") + " --frames 0-0",
         4, "exists"},
        {"share " + quoted(sample()) + " --setting Nope -o " + quoted(_folder + "/x"), 2, "no setting"},
        {"share " + quoted(sample()) + " --setting WAV", 2, "no output"},
        {"share " + quoted(sample()) + " -o " + quoted(_folder + "/x"), 2, "no setting"},
        {"share --list " + quoted(sample()), 2, "--list"},
        {"share " + quoted(sample()) + " --setting 'PNG Sequence' -o x --frames 5-2", 2, ""},
        {"share " + quoted(_folder + "/missing.plxn") + " --setting 'PNG Sequence' -o " + quoted(_folder + "/x"), 3,
         ""},
    };
    for (const Case& c : cases) {
        const plexatest::PlexaRun run = runPlexa(c.arguments, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
    // Checked after all the refusals: an export that opened its output before refusing would have
    // emptied or replaced the single byte.
    EXPECT_EQ(contents(_folder + "/taken.0000.png"), "x");
    EXPECT_EQ(contents(_folder + "/taken.mov"), "x");
}

} // namespace sharecommandtest
