/*
 * Builds small media files with known properties, runs plexa probe on them and compares its report
 * with the numbers they were built from. The JSON report is checked against a partial expected
 * document by expectSubset, which walks both trees together, so members that aren't named in the
 * expectation are free to change. The other tests look at exit codes, the text form and the
 * channel names given to WAV files that carry no layout. The fixture supplies a scratch folder,
 * and every file has to be written and closed before the child process starts.
 */
#include "PlexaTestRun.h"

#include <runtime/Json.h>

#include <support/ImageFixtures.h>
#include <support/MediaFixtures.h>
#include <support/PDFFixture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace probetest {

// Single quotes make the shell pass the text on unchanged, which also keeps the brackets of a
// pattern such as s_[01-03].png from being expanded. The text itself must not hold a single quote.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

/// Every member of `want` is in `got` with the same value (numbers within
/// 1e-9 relative); `got` may hold more members.
void expectSubset(const rt::Json& want, const rt::Json& got, const std::string& where)
{
    // The walk follows the type of the expected value. A failed ASSERT returns only from the
    // current call, so the siblings of a wrong member are still compared, and where grows into a
    // path such as probe.media[0].audioTracks[0].codec that tells them apart.
    switch (want.type()) {
    case rt::Json::Type::Object:
        ASSERT_TRUE(got.isObject()) << where;
        for (const std::string& key : want.keys()) {
            const rt::Json* member = got.find(key);
            ASSERT_TRUE(member) << where << "." << key << " missing";
            expectSubset(*want.find(key), *member, where + "." + key);
        }
        break;
    case rt::Json::Type::Array:
        ASSERT_TRUE(got.isArray()) << where;
        // Unlike objects, arrays must have the same length, because elements are matched by
        // position. An expected empty array therefore means that there are none.
        ASSERT_EQ(got.size(), want.size()) << where;
        for (std::size_t i = 0; i < want.size(); ++i)
            expectSubset(want.at(i), got.at(i), where + "[" + std::to_string(i) + "]");
        break;
    case rt::Json::Type::Number:
        ASSERT_TRUE(got.isNumber()) << where;
        // The floor of 1.0 makes the tolerance absolute for small values: 0.2 is compared within
        // 1e-9, while 9600 is allowed 9.6e-6.
        EXPECT_NEAR(got.asNumber(), want.asNumber(), 1e-9 * std::max(1.0, std::fabs(want.asNumber()))) << where;
        break;
    case rt::Json::Type::String: EXPECT_EQ(got.asString(), want.asString()) << where; break;
    case rt::Json::Type::Bool:
        ASSERT_TRUE(got.isBool()) << where;
        EXPECT_EQ(got.asBool(), want.asBool()) << where;
        break;
    case rt::Json::Type::Null: EXPECT_TRUE(got.isNull()) << where; break;
    }
}

class ProbeCommandTest : public plexatest::ScratchFolderTest {
protected:
    ProbeCommandTest() : ScratchFolderTest("plexa-probe") {}
    std::string at(const std::string& name) const { return _folder + "/" + name; }
};

} // namespace probetest

using probetest::ProbeCommandTest;

TEST_F(ProbeCommandTest, JsonOfEveryKindMatchesHowTheFixturesWereMade)
{
    // A 29.97 fps PNG movie of 12 frames, 256 x 64, with one stereo track of
    // 9600 samples at 48 kHz.
    mediafixtures::MovieSpec movie;
    // At 30000/1001 frames a second, 12 frames last 12 x 1001/30000 = 0.4004 seconds. The sound
    // lasts only 9600/48000 = 0.2 seconds, so the expected duration is that of the picture.
    movie.rate = {30000, 1001};
    movie.audio = {{"stereo", 48000, "pcm_s16le", 9600}};
    mediafixtures::writeMovie(at("movie.mov"), movie);
    // A mono WAV of 4410 samples at 44.1 kHz, 24 bits.
    mediafixtures::MovieSpec wav;
    wav.container = "wav";
    wav.codec.clear();
    wav.audio = {{"mono", 44100, "pcm_s24le", 4410}};
    mediafixtures::writeMovie(at("tone.wav"), wav);
    // Three frames of a 16-bit RGB PNG sequence, 5 x 4.
    for (int n = 1; n <= 3; ++n)
        imagefixtures::writePNG16(at("s_0" + std::to_string(n) + ".png"), 5, 4, 3);
    // A PSD with one group: background, divider, member, folder.
    imagefixtures::PSDBuilder psd(8, 6, true, 8);
    imagefixtures::PSDBuilder::Layer back;
    back.bottom = 6;
    back.right = 8;
    back.name = "Back";
    psd.add(back);
    imagefixtures::PSDBuilder::Layer divider;
    // Layers are stored from the bottom up, so a group begins with its divider and ends with the
    // folder that names it. That is why the divider, of type 3, is expected as groupStart and the
    // folder, of type 1, as groupEnd.
    divider.name = "</Layer group>";
    divider.divider = 3;
    psd.add(divider);
    imagefixtures::PSDBuilder::Layer member;
    // The edges become a position and a size in the report: x 2, y 1, width 5 - 2 = 3 and height 3
    // - 1 = 2.
    member.top = 1;
    member.left = 2;
    member.bottom = 3;
    member.right = 5;
    member.name = "Member";
    member.hidden = true;
    // Opacity is a byte in the file and a fraction in the report: 51/255 is 0.2.
    member.opacity = 51;
    // Five bytes are the four letters of the blend key and the terminating zero.
    std::memcpy(member.blend, "scrn", 5);
    psd.add(member);
    imagefixtures::PSDBuilder::Layer folder;
    folder.name = "Folder";
    folder.divider = 1;
    psd.add(folder);
    imagefixtures::writeAll(at("layers.psd"), psd.build());
    // A three-page PDF, the first page 200 x 100 points.
    pdffixture::Page page;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // plexa reads the file.
    std::ofstream(at("doc.pdf")) << pdffixture::document({page, page, page});

    // The order of the arguments is the order of the media array, which the comparison by position
    // depends on.
    const plexatest::PlexaRun run = plexatest::runPlexa("probe --json " + probetest::quoted(at("movie.mov")) + " " + probetest::quoted(at("tone.wav")) +
                                             " " + probetest::quoted(at("s_[01-03].png")) + " " + probetest::quoted(at("layers.psd")) + " " +
                                             probetest::quoted(at("doc.pdf")));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    rt::Json got;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, got, error)) << error << "\n" << run.output;

    const std::string want = R"({"media": [
      {"readable": true, "kind": "movie", "codec": "PNG", "width": 256, "height": 64, "frames": 12,
       "frameRate": 29.970029970029970, "frameDuration": {"seconds": 0.033366666666666666, "exact": "1001/30000"},
       "duration": {"seconds": 0.4004}, "fields": "none", "pixelAspect": 1, "depth": 8, "alphaType": 0,
       "audioTracks": [{"channels": 2, "sampleRate": 48000, "samples": 9600, "codec": "Linear PCM",
                        "channelNames": ["Left", "Right"], "positions": [1, 2]}]},
      {"readable": true, "kind": "audio",
       "audioTracks": [{"channels": 1, "sampleRate": 44100, "samples": 4410, "positions": [3]}]},
      {"readable": true, "kind": "sequence", "format": "PNG", "width": 5, "height": 4, "frames": 3, "depth": 16,
       "pixelAspect": 1, "frameRate": 30, "frameDuration": {"exact": "1/30"}, "duration": {"seconds": 0.1}, "audioTracks": []},
      {"readable": true, "kind": "layeredStill", "format": "PSD", "width": 8, "height": 6, "depth": 8, "pixelAspect": 1,
       "layers": [
         {"index": 1, "name": "Back", "x": 0, "y": 0, "width": 8, "height": 6, "hidden": false,
          "groupStart": false, "groupEnd": false, "opacity": 1, "blendMode": "norm"},
         {"index": 2, "groupStart": true, "groupEnd": false, "width": 0},
         {"index": 3, "name": "Member", "x": 2, "y": 1, "width": 3, "height": 2, "hidden": true,
          "opacity": 0.2, "blendMode": "scrn"},
         {"index": 4, "name": "Folder", "groupStart": false, "groupEnd": true}]},
      {"readable": true, "kind": "document", "format": "PDF", "width": 200, "height": 100, "pages": 3,
       "colorSpace": "sRGB"}
    ]})";
    rt::Json expected;
    ASSERT_TRUE(rt::Json::parse(want, expected, error)) << error;
    probetest::expectSubset(expected, got, "probe");
}

TEST_F(ProbeCommandTest, ExitCodesAndTextForm)
{
    imagefixtures::writePNG16(at("a.png"), 3, 2, 4);
    std::ofstream(at("junk.bin")) << "not media at all";
    // Exit code 2 is a usage error, here no file at all and then an unknown option. Further down,
    // 1 means that some of the files could be read and 3 that none could.
    EXPECT_EQ(plexatest::runPlexa("probe").exitCode, 2);
    EXPECT_EQ(plexatest::runPlexa("probe --bogus " + probetest::quoted(at("a.png"))).exitCode, 2);
    const plexatest::PlexaRun text = plexatest::runPlexa("probe " + probetest::quoted(at("a.png")));
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.output.find("kind: still"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("depth: 16"), std::string::npos) << text.output;
    EXPECT_EQ(plexatest::runPlexa("probe " + probetest::quoted(at("a.png")) + " " + probetest::quoted(at("junk.bin"))).exitCode, 1);
    // The last argument asks for the error messages as well, since the line naming the file is
    // looked for in the output.
    const plexatest::PlexaRun none = plexatest::runPlexa("probe " + probetest::quoted(at("junk.bin")) + " " + probetest::quoted(at("gone.mov")), true);
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_NE(none.output.find("plexa: " + at("gone.mov")), std::string::npos) << none.output;
}

TEST_F(ProbeCommandTest, AWAVWithoutAChannelMaskHasTheUsualLayoutOfItsChannels)
{
    // A plain PCM WAV names no layout: one channel is the centre, two are
    // left and right, as players take them.
    auto writeWAV = [](const std::string& path, int channels) {
        // Samples are 16 bits, so 800 frames take 1600 bytes in mono and 3200 in stereo.
        const std::uint32_t rate = 8000, frames = 800, bytes = frames * 2u * static_cast<std::uint32_t>(channels);
        std::string wav = "RIFF";
        // Appends the low n bytes of v, lowest first, as RIFF stores numbers: 8000 is 0x1F40 and
        // is written as 40 1F 00 00. The calls have to follow the field order of the header,
        // because each one adds to the end of wav.
        auto le = [&wav](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                wav += static_cast<char>(v >> (8 * i) & 0xFF);
        };
        // The RIFF size leaves out the first 8 bytes of the file. It counts 4 for WAVE, 24 for the
        // format chunk, 8 for the data chunk's header and then the samples, so 3236 in stereo.
        le(36 + bytes, 4);
        wav += "WAVEfmt ";
        // A format chunk of 16 bytes ends with the bits per sample and has no room for a channel
        // mask, which is the case under test.
        le(16, 4);
        le(1, 2); // PCM
        le(static_cast<std::uint32_t>(channels), 2);
        le(rate, 4);
        // Bytes per second, then bytes per frame: 32000 and 4 in stereo, 16000 and 2 in mono.
        le(rate * 2u * static_cast<std::uint32_t>(channels), 4);
        le(2u * static_cast<std::uint32_t>(channels), 2);
        le(16, 2);
        wav += "data";
        le(bytes, 4);
        wav.append(bytes, '\0');
        std::ofstream(path, std::ios::binary) << wav;
    };
    struct Case {
        int channels;
        const char* text;
        std::vector<std::string> names;
    };
    for (const Case& c : {Case{2, "2 channels (Left, Right), 8000 Hz", {"Left", "Right"}},
                          Case{1, "1 channel (Centre), 8000 Hz", {"Centre"}}}) {
        SCOPED_TRACE(c.channels);
        const std::string wav = at("tone" + std::to_string(c.channels) + ".wav");
        writeWAV(wav, c.channels);
        const plexatest::PlexaRun text = plexatest::runPlexa("probe " + probetest::quoted(wav));
        ASSERT_EQ(text.exitCode, 0) << text.output;
        EXPECT_NE(text.output.find(c.text), std::string::npos) << text.output;
        const plexatest::PlexaRun run = plexatest::runPlexa("probe --json " + probetest::quoted(wav));
        rt::Json json;
        std::string error;
        ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error;
        const rt::Json& names = *json.find("media")->at(0).find("audioTracks")->at(0).find("channelNames");
        // The sizes have to agree before the loop, which indexes both lists by the same number.
        ASSERT_EQ(names.size(), c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(names.at(i).asString(), c.names[i]);
    }
}
