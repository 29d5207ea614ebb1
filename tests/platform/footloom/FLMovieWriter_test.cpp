// FLMovieWriter: movies checked by FFmpeg's own tools (ffprobe for codec,
// tag, size, rate, frame and sample counts, colour tags and timecode; ffmpeg
// decoding to RGBA and PCM), so that the writer is not judged by a reader of
// ours. Pictures: a lossless PNG movie decodes to the exact bytes written,
// ProRes 4444 within 2/255 with its alpha, the 4:2:x codecs within their
// tolerance (H.264 at 40 dB or better); odd sizes are padded by one column
// (row); 24-bit PCM decodes to the coded samples; abandoned movies leave no
// file. Colour: a stream holds the frames' display-referred values (an sRGB
// or Rec. 709 stream the sRGB values as they are, a Rec. 2020 one the
// colours on its primaries with the sRGB curve), tagged with its space's
// codes in the codec's header, the stream and the 'colr' atom. The same
// frames give the same H.264 bytes whatever the allocator's blocks held.

#include <footloom/FLMovieWriter.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorConform.h>
#include <kernwell/KWColorSpaceCache.h>

#include "support/FFprobe.h"
#include "support/MovieColourTags.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <malloc.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using rt::test::TempFolder;

namespace {

using plexa::test::shellQuoted;
std::string run(const std::string& command) { return plexa::test::commandOutput(command); }
using ProbeFacts = std::map<std::string, std::string>;
ProbeFacts probe(const std::string& file, const std::string& stream) { return plexa::test::probeStream(file, stream); }

/// Every frame of the movie decoded by ffmpeg to RGBA, 8 bits (YUV through
/// the BT.709 matrix, or the one named, from limited range, as the streams
/// are tagged).
std::string decodedRGBA(const std::string& file, const std::string& matrix = "bt709")
{
    return run("ffmpeg -v error -i " + shellQuoted(file) + " -map 0:v:0 -vf scale=in_color_matrix=" + matrix +
               ":in_range=tv:flags=accurate_rnd+full_chroma_int -f rawvideo -pix_fmt rgba -");
}

/// A test picture: smooth colour ramps over x and y, changing with the frame,
/// alpha falling from 1 to 1/4 across (premultiplied when asked), first row
/// the top.
std::shared_ptr<KWBitmap> picture(int width, int height, int frame, KWPixelFormat::ChannelOrder order,
                                  bool withAlpha = true)
{
    auto bitmap = KWCreateBitmap(width, height, order, KWColorSpaceCache::sRGB(), false);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = bitmap->getRowAddress(y);
        for (int x = 0; x < width; ++x) {
            const float r = float(x) / float(width - 1);
            const float g = float(y) / float(height - 1);
            const float b = 0.5f * float(x + y) / float(width + height - 2) + 0.05f * float(frame % 10);
            const float a = withAlpha ? 1.0f - 0.75f * float(x) / float(width - 1) : 1.0f;
            const float rgba[4] = {r, g, b, a};
            for (int c = 0; c < 4; ++c) {
                if (order == KWPixelFormat::kRGBA8)
                    row[4 * x + c] = static_cast<unsigned char>(std::lround(rgba[c] * 255.0f));
                else if (order == KWPixelFormat::kRGBA16) {
                    const auto v = static_cast<std::uint16_t>(std::lround(rgba[c] * 65535.0f));
                    std::memcpy(row + 8 * x + 2 * c, &v, 2);
                } else {
                    std::memcpy(row + 16 * x + 4 * c, &rgba[c], 4);
                }
            }
        }
    }
    return bitmap;
}

/// The straight RGBA8 the writer is expected to store for a picture.
std::string expectedRGBA(int width, int height, int frame)
{
    auto bitmap = picture(width, height, frame, KWPixelFormat::kRGBA8);
    std::string out;
    for (int y = 0; y < height; ++y)
        out.append(reinterpret_cast<const char*>(bitmap->getRowAddress(y)), std::size_t(width) * 4);
    return out;
}

FLMovieWriter::Settings settingsFor(FLMovieWriter::Codec codec, int width, int height)
{
    FLMovieWriter::Settings s;
    s.codec = codec;
    s.width = width;
    s.height = height;
    s.frameDurationValue = 1001;
    s.frameDurationScale = 30000;
    s.colorSpace = KWColorSpaceCache::sRGB();
    return s;
}

bool writeMovie(const std::string& path, const FLMovieWriter::Settings& s, int frames,
                KWPixelFormat::ChannelOrder order = KWPixelFormat::kRGBA8, std::string* why = nullptr)
{
    FLMovieWriter writer;
    std::string error;
    if (!writer.open(path, s, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    for (int f = 0; f < frames; ++f)
        if (!writer.writeFrame(*picture(s.width, s.height, f, order), &error)) {
            ADD_FAILURE() << error;
            return false;
        }
    const bool closed = writer.close(&error);
    if (why)
        *why = error;
    EXPECT_TRUE(closed) << error;
    return closed;
}

double psnr(const std::string& a, const std::string& b, bool colourOnly)
{
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (colourOnly && i % 4 == 3)
            continue;
        const double d = double(std::uint8_t(a[i])) - double(std::uint8_t(b[i]));
        sum += d * d;
        ++n;
    }
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

int largestDifference(const std::string& a, const std::string& b, int channel)
{
    int worst = 0;
    for (std::size_t i = std::size_t(channel); i < a.size() && i < b.size(); i += 4)
        worst = std::max(worst, std::abs(int(std::uint8_t(a[i])) - int(std::uint8_t(b[i]))));
    return worst;
}

/// The picture over black, alpha opaque: what the codecs without alpha keep.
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

} // namespace

TEST(FLMovieWriter, CodecsAsFFmpegSeesThem)
{
    TempFolder temp;
    constexpr int kWidth = 64, kHeight = 48, kFrames = 6;
    struct Case {
        const char* file;
        FLMovieWriter::Codec codec;
        const char* codecName, *tag, *pixelFormat;
        bool alpha;
        int colourTolerance; // largest difference, 8-bit steps (-1: by PSNR)
    };
    const Case cases[] = {
        {"png.mov", FLMovieWriter::Codec::PNG, "png", "png ", "rgba", true, 0},
        {"4444.mov", FLMovieWriter::Codec::ProRes4444, "prores", "ap4h", "yuva444p12le", true, 2},
        {"422hq.mov", FLMovieWriter::Codec::ProRes422HQ, "prores", "apch", "yuv422p10le", false, -1},
        {"422.mov", FLMovieWriter::Codec::ProRes422, "prores", "apcn", "yuv422p10le", false, -1},
        {"h264.mov", FLMovieWriter::Codec::H264, "h264", "avc1", "yuv420p", false, -1},
        {"h264.mp4", FLMovieWriter::Codec::H264, "h264", "avc1", "yuv420p", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = temp.path() + "/" + c.file;
        ASSERT_TRUE(writeMovie(path, settingsFor(c.codec, kWidth, kHeight), kFrames));
        auto v = probe(path, "v:0");
        EXPECT_EQ(v["codec_name"], c.codecName);
        EXPECT_EQ(v["codec_tag_string"], c.tag);
        EXPECT_EQ(v["pix_fmt"], c.pixelFormat);
        EXPECT_EQ(v["width"], std::to_string(kWidth));
        EXPECT_EQ(v["height"], std::to_string(kHeight));
        EXPECT_EQ(v["r_frame_rate"], "30000/1001");
        EXPECT_EQ(v["avg_frame_rate"], "30000/1001");
        EXPECT_EQ(v["nb_read_frames"], std::to_string(kFrames));
        EXPECT_EQ(v["time_base"], "1/30000");
        EXPECT_EQ(v["duration_ts"], std::to_string(kFrames * 1001));
        EXPECT_EQ(v["color_primaries"], "bt709");
        EXPECT_EQ(v["color_transfer"], "iec61966-2-1");
        if (c.codec != FLMovieWriter::Codec::PNG) {
            EXPECT_EQ(v["color_space"], "bt709");
            EXPECT_EQ(v["color_range"], "tv");
        }

        const std::string decoded = decodedRGBA(path);
        std::string expected;
        for (int f = 0; f < kFrames; ++f)
            expected += c.alpha ? expectedRGBA(kWidth, kHeight, f) : overBlack(expectedRGBA(kWidth, kHeight, f));
        ASSERT_EQ(decoded.size(), expected.size());
        if (c.colourTolerance == 0) {
            EXPECT_TRUE(decoded == expected) << "a lossless movie decodes to other bytes";
        } else if (c.colourTolerance > 0) {
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_LE(largestDifference(decoded, expected, ch), c.colourTolerance) << "channel " << ch;
        } else {
            EXPECT_GE(psnr(decoded, expected, true), 40.0);
            EXPECT_EQ(largestDifference(decoded, expected, 3), 0) << "opaque";
        }
    }
}

TEST(FLMovieWriter, DeepAndPremultipliedFramesGiveTheSamePicture)
{
    TempFolder temp;
    // 16-bit and float frames, straight or premultiplied, into a 16-bit PNG
    // movie; decoded to 8 bits they equal the 8-bit picture within a step.
    const KWPixelFormat::ChannelOrder orders[] = {KWPixelFormat::kRGBA16, KWPixelFormat::kRGBAFloat};
    for (const auto order : orders) {
        SCOPED_TRACE(order);
        auto s = settingsFor(FLMovieWriter::Codec::PNG, 32, 16);
        s.pngBits = 16;
        const std::string path = temp.path() + "/deep.mov";
        ASSERT_TRUE(writeMovie(path, s, 2, order));
        EXPECT_EQ(probe(path, "v:0")["pix_fmt"], "rgba64be");
        const std::string decoded = decodedRGBA(path);
        const std::string expected = expectedRGBA(32, 16, 0) + expectedRGBA(32, 16, 1);
        ASSERT_EQ(decoded.size(), expected.size());
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_LE(largestDifference(decoded, expected, ch), 1);
    }
    // A premultiplied frame gives the straight colour back.
    auto premultiplied = KWCreateBitmap(2, 2, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            unsigned char* p = premultiplied->getRowAddress(y) + 4 * x;
            p[0] = 100, p[1] = 50, p[2] = 0, p[3] = 200;
        }
    FLMovieWriter writer;
    std::string error;
    const std::string path = temp.path() + "/premultiplied.mov";
    ASSERT_TRUE(writer.open(path, settingsFor(FLMovieWriter::Codec::PNG, 2, 2), &error)) << error;
    ASSERT_TRUE(writer.writeFrame(*premultiplied, &error)) << error;
    ASSERT_TRUE(writer.close(&error)) << error;
    const std::string decoded = decodedRGBA(path);
    ASSERT_EQ(decoded.size(), 16u);
    // 100/200 → 0.5 → 128; 50/200 → 64.
    EXPECT_EQ(std::uint8_t(decoded[0]), 128);
    EXPECT_EQ(std::uint8_t(decoded[1]), 64);
    EXPECT_EQ(std::uint8_t(decoded[3]), 200);
}

TEST(FLMovieWriter, OddSizesArePaddedForTheSubsampledCodecsOnly)
{
    TempFolder temp;
    struct Case {
        FLMovieWriter::Codec codec;
        int width, height;
    };
    const Case cases[] = {
        {FLMovieWriter::Codec::H264, 64, 48},       {FLMovieWriter::Codec::ProRes422, 64, 47},
        {FLMovieWriter::Codec::ProRes4444, 63, 47}, {FLMovieWriter::Codec::PNG, 63, 47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FLMovieWriter::nameOfCodec(c.codec));
        const std::string path = temp.path() + "/odd.mov";
        ASSERT_TRUE(writeMovie(path, settingsFor(c.codec, 63, 47), 2));
        auto v = probe(path, "v:0");
        EXPECT_EQ(v["width"], std::to_string(c.width));
        EXPECT_EQ(v["height"], std::to_string(c.height));
        if (c.codec != FLMovieWriter::Codec::H264)
            continue;
        // The padding column and row repeat the picture's last ones.
        const std::string decoded = decodedRGBA(path);
        ASSERT_EQ(decoded.size(), std::size_t(2 * 64 * 48 * 4));
        const std::string expected = overBlack(expectedRGBA(63, 47, 0));
        std::string inside;
        for (int y = 0; y < 47; ++y)
            inside.append(decoded, std::size_t(y) * 64 * 4, 63 * 4);
        EXPECT_GE(psnr(inside, expected, true), 40.0);
        for (int y = 0; y < 47; ++y)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(std::uint8_t(decoded[(std::size_t(y) * 64 + 63) * 4 + ch]),
                            std::uint8_t(decoded[(std::size_t(y) * 64 + 62) * 4 + ch]), 6)
                    << "row " << y;
    }
}

TEST(FLMovieWriter, TheSameFramesGiveTheSameBytesWhateverTheHeapHeld)
{
    // An H.264 movie's bytes depend on its frames alone: not on what the
    // memory its encoder is given held before (here every block the
    // allocator hands out filled with one byte or another, as a busy
    // process's reused memory is). Moving waves over two groups of
    // pictures, small as the share's test movie.
    TempFolder temp;
    constexpr int kWidth = 40, kHeight = 30, kFrames = 20;
    FLMovieWriter::Settings s = settingsFor(FLMovieWriter::Codec::H264, kWidth, kHeight);
    s.alpha = false;
    const auto write = [&](const std::string& path) {
        FLMovieWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open(path, s, &error)) << error;
        for (int f = 0; f < kFrames; ++f) {
            auto bitmap = KWCreateBitmap(kWidth, kHeight, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
            for (int y = 0; y < kHeight; ++y) {
                unsigned char* row = bitmap->getRowAddress(y);
                for (int x = 0; x < kWidth; ++x) {
                    row[4 * x] = static_cast<unsigned char>(std::lround(128 + 90 * std::sin((x + 2 * f) / 6.0)));
                    row[4 * x + 1] = static_cast<unsigned char>(std::lround(128 + 90 * std::cos((y + f) / 5.0)));
                    row[4 * x + 2] = static_cast<unsigned char>(std::lround(128 + 90 * std::sin((x + y + 3 * f) / 9.0)));
                    row[4 * x + 3] = 255;
                }
            }
            ASSERT_TRUE(writer.writeFrame(*bitmap, &error)) << error;
        }
        ASSERT_TRUE(writer.close(&error)) << error;
    };
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    write(temp.path() + "/plain.mp4");
    const std::string plain = bytes(temp.path() + "/plain.mp4");
    ASSERT_GT(plain.size(), 1000u);
    for (const int fill : {0x01, 0x5a, 0xa5, 0xfe}) {
        SCOPED_TRACE(fill);
        const std::string path = temp.path() + "/filled" + std::to_string(fill) + ".mp4";
        mallopt(M_PERTURB, fill);
        write(path);
        mallopt(M_PERTURB, 0);
        EXPECT_TRUE(bytes(path) == plain) << "the movie differs from the one written before";
    }
}

TEST(FLMovieWriter, TimecodeTrackStartsAtTheGivenFrame)
{
    TempFolder temp;
    struct Case {
        std::int64_t value;
        std::int32_t scale;
        bool drop;
        std::int64_t start;
        const char* timecode;
    };
    const Case cases[] = {
        // 29.97 drop-frame: frame 1800 is the first of minute 1, whose
        // labels 0 and 1 are dropped.
        {1001, 30000, true, 1800, "00:01:00;02"},
        {1001, 30000, true, 107892, "01:00:00;00"},
        {1001, 60000, true, 3600, "00:01:00;04"},
        // Asked for drop-frame at a rate that has none: non-drop.
        {1, 25, true, 90000, "01:00:00:00"},
        {1001, 30000, false, 1800, "00:01:00:00"},
        {1, 24, false, 0, "00:00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timecode);
        auto s = settingsFor(FLMovieWriter::Codec::PNG, 16, 16);
        s.frameDurationValue = c.value;
        s.frameDurationScale = c.scale;
        s.timecodeStart = c.start;
        s.dropFrame = c.drop;
        const std::string path = temp.path() + "/tc.mov";
        ASSERT_TRUE(writeMovie(path, s, 3));
        auto d = probe(path, "d:0");
        EXPECT_EQ(d["codec_tag_string"], "tmcd");
        EXPECT_EQ(d["TAG:timecode"], c.timecode);
    }
}

TEST(FLMovieWriter, SoundIsTwentyFourBitPCMInMovAndAACInMp4)
{
    TempFolder temp;
    constexpr int kFrames = 9; // 9 × 1001/30000 s × 48000 = 14414.4 → the caller's count
    constexpr std::uint32_t kSamples = 14414;
    std::vector<float> sound(std::size_t(kSamples) * 2);
    for (std::uint32_t i = 0; i < kSamples; ++i) {
        sound[2 * i] = 0.5f * std::sin(2.0 * M_PI * 440.0 * i / 48000.0);
        sound[2 * i + 1] = 0.25f * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0);
    }
    for (const char* name : {"sound.mov", "sound.mp4"}) {
        SCOPED_TRACE(name);
        const bool mp4 = std::strstr(name, ".mp4") != nullptr;
        auto s = settingsFor(FLMovieWriter::Codec::H264, 32, 32);
        s.audioChannels = 2;
        s.audioRate = 48000;
        const std::string path = temp.path() + "/" + name;
        FLMovieWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open(path, s, &error)) << error;
        // Sound in uneven pieces between the frames.
        std::uint32_t at = 0;
        for (int f = 0; f < kFrames; ++f) {
            ASSERT_TRUE(writer.writeFrame(*picture(32, 32, f, KWPixelFormat::kRGBA8), &error)) << error;
            const std::uint32_t until = f + 1 == kFrames ? kSamples : (f + 1) * 1601;
            ASSERT_TRUE(writer.writeAudio(sound.data() + 2 * at, until - at, &error)) << error;
            at = until;
        }
        EXPECT_EQ(writer.samplesWritten(), kSamples);
        ASSERT_TRUE(writer.close(&error)) << error;
        auto a = probe(path, "a:0");
        EXPECT_EQ(a["codec_name"], mp4 ? "aac" : "pcm_s24le");
        EXPECT_EQ(a["sample_rate"], "48000");
        EXPECT_EQ(a["channels"], "2");
        if (mp4) {
            EXPECT_NEAR(std::atof(a["bit_rate"].c_str()), 256000.0, 40000.0);
        }
        const std::string pcm =
            run("ffmpeg -v error -i " + shellQuoted(path) + " -map 0:a:0 -f " + (mp4 ? "f32le" : "s32le") + " -");
        // The stream lasts exactly the samples written (for AAC: its edit
        // list does; the decoder gives the last frame whole).
        EXPECT_EQ(a["duration_ts"], std::to_string(kSamples));
        if (mp4)
            ASSERT_GE(pcm.size(), std::size_t(kSamples) * 2 * 4);
        else
            ASSERT_EQ(pcm.size(), std::size_t(kSamples) * 2 * 4) << "sample frames decoded";
        if (!mp4) {
            for (std::uint32_t i = 0; i < kSamples * 2; ++i) {
                std::int32_t v;
                std::memcpy(&v, pcm.data() + 4 * i, 4);
                const double want = std::nearbyint(double(sound[i]) * 8388608.0);
                ASSERT_EQ(v >> 8, static_cast<std::int32_t>(want)) << "sample " << i;
            }
        } else {
            // Level: the decoded sound's RMS, channel by channel, within 0.2 dB.
            for (int ch = 0; ch < 2; ++ch) {
                double want = 0, got = 0;
                for (std::uint32_t i = 2048; i + 2048 < kSamples; ++i) {
                    float v;
                    std::memcpy(&v, pcm.data() + 4 * (2 * i + ch), 4);
                    got += double(v) * v;
                    want += double(sound[2 * i + ch]) * sound[2 * i + ch];
                }
                EXPECT_NEAR(10.0 * std::log10(got / want), 0.0, 0.2) << "channel " << ch;
            }
        }
    }
}

TEST(FLMovieWriter, AbandonedAndRefusedMoviesLeaveNoFile)
{
    TempFolder temp;
    const std::string path = temp.path() + "/gone.mov";
    std::string error;
    {
        FLMovieWriter writer;
        ASSERT_TRUE(writer.open(path, settingsFor(FLMovieWriter::Codec::ProRes4444, 16, 16), &error)) << error;
        ASSERT_TRUE(writer.writeFrame(*picture(16, 16, 0, KWPixelFormat::kRGBA8), &error)) << error;
        EXPECT_TRUE(std::filesystem::exists(writer.temporaryPath()));
        writer.abandon();
    }
    {
        FLMovieWriter writer; // destroyed before close()
        ASSERT_TRUE(writer.open(path, settingsFor(FLMovieWriter::Codec::PNG, 16, 16), &error)) << error;
        ASSERT_TRUE(writer.writeFrame(*picture(16, 16, 0, KWPixelFormat::kRGBA8), &error)) << error;
        // A frame of the wrong size is refused.
        EXPECT_FALSE(writer.writeFrame(*picture(8, 16, 0, KWPixelFormat::kRGBA8), &error));
    }
    {
        FLMovieWriter writer;
        EXPECT_FALSE(writer.open(temp.path() + "/p.mp4", settingsFor(FLMovieWriter::Codec::ProRes4444, 16, 16), &error));
        EXPECT_FALSE(writer.open(temp.path() + "/p.avi", settingsFor(FLMovieWriter::Codec::H264, 16, 16), &error));
        EXPECT_FALSE(writer.open(temp.path() + "/no/folder.mov", settingsFor(FLMovieWriter::Codec::H264, 16, 16), &error));
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST(FLMovieWriter, NamesAndCodes)
{
    EXPECT_EQ(FLMovieWriter::fourCharCodeOf(FLMovieWriter::Codec::ProRes4444), 0x61703468u); // 'ap4h'
    EXPECT_EQ(FLMovieWriter::fourCharCodeOf(FLMovieWriter::Codec::PNG), 0x706E6720u);        // 'png '
    for (const char* name : {"prores4444", "prores422hq", "prores422", "h264", "png"})
        EXPECT_STREQ(FLMovieWriter::nameOfCodec(*FLMovieWriter::codecForName(name)), name);
    EXPECT_FALSE(FLMovieWriter::codecForName("ProRes"));
    EXPECT_EQ(FLMovieWriter::containerForPath("a/B.MOV"), FLMovieWriter::Container::MOV);
    EXPECT_FALSE(FLMovieWriter::containerForPath("a.mov/b"));
    EXPECT_TRUE(FLMovieWriter::containerHolds(FLMovieWriter::Container::MOV, FLMovieWriter::Codec::PNG));
    EXPECT_FALSE(FLMovieWriter::containerHolds(FLMovieWriter::Container::MP4, FLMovieWriter::Codec::ProRes422));
}

namespace {

/// Four flat quadrants of sRGB colours, the first the dark blue of
/// samples/hello's background, opaque.
constexpr int kFlatColours[4][3] = {{25, 38, 77}, {200, 120, 40}, {128, 128, 128}, {235, 240, 250}};

/// A 64 x 48 frame of the four quadrants, in the given space: sRGB as
/// 8 bits, any other space as floats converted from sRGB.
std::shared_ptr<KWBitmap> flatPicture(const KWColorSpaceHandle& space)
{
    const bool srgb = KWColorSpaceCache::identifyColorSpace(space) == KWColorSpaceCache::kSRGB;
    const auto order = srgb ? KWPixelFormat::kRGBA8 : KWPixelFormat::kRGBAFloat;
    auto bitmap = KWCreateBitmap(64, 48, order, space, false);
    const std::optional<KWColorConform> conform = KWColorConform::between(KWColorSpaceCache::sRGB(), space);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const int* c = kFlatColours[(y >= 24) * 2 + (x >= 32)];
            unsigned char* p = bitmap->getRowAddress(y) + (srgb ? 4 : 16) * x;
            if (srgb) {
                p[0] = std::uint8_t(c[0]), p[1] = std::uint8_t(c[1]), p[2] = std::uint8_t(c[2]), p[3] = 255;
                continue;
            }
            float rgba[4] = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f};
            if (conform)
                conform->apply(rgba[0], rgba[1], rgba[2]);
            std::memcpy(p, rgba, sizeof rgba);
        }
    return bitmap;
}

/// The 8-bit values a stream should hold for a flat colour: the sRGB
/// values on the stream's primaries, with the sRGB curve.
std::array<int, 3> displayReferred(const int* srgb, bool rec2020)
{
    float c[3] = {srgb[0] / 255.0f, srgb[1] / 255.0f, srgb[2] / 255.0f};
    if (rec2020)
        KWColorConform::fromCodes({0, 13, 0}, {3, 13, 0})->apply(c[0], c[1], c[2]);
    return {int(std::lround(c[0] * 255.0f)), int(std::lround(c[1] * 255.0f)), int(std::lround(c[2] * 255.0f))};
}

/// How far the decoded quadrants stray from what they should hold, over
/// each quadrant's inside (4 pixels in from its edges, where neither
/// chroma subsampling nor the transform's ringing reaches).
struct FlatError {
    double mean = 0;
    int largest = 0;
};

FlatError flatError(const std::string& decoded, bool rec2020)
{
    FlatError e;
    double sum = 0;
    std::size_t n = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const int qx = x % 32, qy = y % 24;
            if (qx < 4 || qx >= 28 || qy < 4 || qy >= 20)
                continue;
            const std::array<int, 3> want = displayReferred(kFlatColours[(y >= 24) * 2 + (x >= 32)], rec2020);
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(std::uint8_t(decoded[(std::size_t(y) * 64 + x) * 4 + c])) - want[c]);
                e.largest = std::max(e.largest, d);
                sum += d;
                ++n;
            }
        }
    e.mean = n ? sum / double(n) : 0;
    return e;
}

} // namespace

TEST(FLMovieWriter, StreamsHoldTheStillsValuesTaggedWithTheirSpaceEverywhere)
{
    TempFolder temp;
    struct Space {
        const char* name;
        KWColorSpaceHandle space;       // the stream's
        KWColorSpaceHandle framesSpace; // the frames'
        plexa::test::ColourTags tags;
        const char *primaries, *transfer, *matrix; // ffprobe's names
    };
    const Space spaces[] = {
        {"sRGB", KWColorSpaceCache::sRGB(), KWColorSpaceCache::sRGB(), {1, 13, 1}, "bt709", "iec61966-2-1", "bt709"},
        {"Rec. 709", KWColorSpaceCache::rec709(), KWColorSpaceCache::sRGB(), {1, 1, 1}, "bt709", "bt709", "bt709"},
        // Frames in the Rec. 709 profile (the camera curve) come out as the
        // sRGB values they stand for.
        {"Rec. 709 from Rec. 709 frames", KWColorSpaceCache::rec709(), KWColorSpaceCache::rec709(), {1, 1, 1},
         "bt709", "bt709", "bt709"},
        {"Rec. 2020", KWColorSpaceCache::rec2020(), KWColorSpaceCache::sRGB(), {9, 1, 9}, "bt2020", "bt709",
         "bt2020nc"},
    };
    struct Codec {
        FLMovieWriter::Codec codec;
        const char* file;
        // Measured on these frames (8-bit steps over the quadrants'
        // insides): PNG exact; ProRes 4444 and 422 HQ 0 to 0.5 on average,
        // at most 1; H.264 0.89 to 0.92 on average, at most 5 (6 for
        // Rec. 2020): at CRF 16 x264 quantises a flat block's colour by a
        // few steps (FFmpeg's own encode of this picture is 4 off at most,
        // and even 8-bit 4:2:0 without loss is 1 off). The limits leave a
        // step of room; the camera curve on top of the sRGB values put the
        // dark blue 14 steps off.
        double mean;
        int largest;
    };
    const Codec codecs[] = {
        {FLMovieWriter::Codec::PNG, "png.mov", 0.5, 1},
        {FLMovieWriter::Codec::ProRes4444, "4444.mov", 1.0, 2},
        {FLMovieWriter::Codec::ProRes422HQ, "422hq.mov", 1.0, 2},
        {FLMovieWriter::Codec::H264, "h264.mp4", 1.5, 7},
    };
    for (const Space& sp : spaces) {
        const bool rec2020 = KWColorSpaceCache::identifyColorSpace(sp.space) == KWColorSpaceCache::kRec2020;
        for (const Codec& c : codecs) {
            SCOPED_TRACE(std::string(sp.name) + ", " + c.file);
            const std::string path = temp.path() + "/" + c.file;
            auto s = settingsFor(c.codec, 64, 48);
            s.colorSpace = sp.space;
            FLMovieWriter writer;
            std::string error;
            ASSERT_TRUE(writer.open(path, s, &error)) << error;
            ASSERT_TRUE(writer.writeFrame(*flatPicture(sp.framesSpace), &error)) << error;
            ASSERT_TRUE(writer.close(&error)) << error;

            const std::string decoded = decodedRGBA(path, rec2020 ? "bt2020" : "bt709");
            ASSERT_EQ(decoded.size(), std::size_t(64 * 48 * 4));
            const FlatError e = flatError(decoded, rec2020);
            EXPECT_LE(e.mean, c.mean);
            EXPECT_LE(e.largest, c.largest);
            const bool asTheyAre = c.codec == FLMovieWriter::Codec::PNG && !rec2020 &&
                                   sp.framesSpace.getImpl() == KWColorSpaceCache::sRGB().getImpl();
            if (asTheyAre) {
                EXPECT_EQ(e.largest, 0) << "8-bit sRGB frames go in as they are";
            }

            // The tags: the stream as ffprobe reads it, the container's
            // 'colr' atom, and the codec's own header.
            auto v = probe(path, "v:0");
            EXPECT_EQ(v["color_primaries"], sp.primaries);
            EXPECT_EQ(v["color_transfer"], sp.transfer);
            if (c.codec != FLMovieWriter::Codec::PNG) {
                EXPECT_EQ(v["color_space"], sp.matrix);
            }
            std::string kind;
            const plexa::test::ColourTags colr = plexa::test::colrAtomOf(path, &kind);
            EXPECT_EQ(kind, c.codec == FLMovieWriter::Codec::H264 ? "nclx" : "nclc");
            plexa::test::ColourTags want = sp.tags;
            if (c.codec == FLMovieWriter::Codec::PNG)
                want.matrix = 0; // RGB
            EXPECT_EQ(colr, want);
            if (c.codec == FLMovieWriter::Codec::ProRes4444 || c.codec == FLMovieWriter::Codec::ProRes422HQ) {
                EXPECT_EQ(plexa::test::proResHeaderOf(path), want);
            }
            if (c.codec == FLMovieWriter::Codec::H264) {
                auto h = plexa::test::h264HeaderOf(path);
                EXPECT_EQ(h["color_primaries"], sp.primaries);
                EXPECT_EQ(h["color_transfer"], sp.transfer);
                EXPECT_EQ(h["color_space"], sp.matrix);
            }
        }
    }
}

TEST(FLMovieWriter, FrameSpacesAndTagsOfStreamSpaces)
{
    struct Case {
        KWColorSpaceHandle stream;
        KWColorSpaceCache::ColorSpaceID frames; // what a render for it asks for
        KWColorCodes tags;
    };
    const Case cases[] = {
        {KWColorSpaceHandle(), KWColorSpaceCache::kSRGB, {1, 13, 1}},
        {KWColorSpaceCache::sRGB(), KWColorSpaceCache::kSRGB, {1, 13, 1}},
        {KWColorSpaceCache::rec709(), KWColorSpaceCache::kSRGB, {1, 1, 1}},
        {KWColorSpaceCache::rec2020(), KWColorSpaceCache::kRec2020, {9, 1, 9}},
        {KWColorSpaceCache::linearRec709(), KWColorSpaceCache::kLinearRec709, {1, 8, 2}},
        // H.273 names no code of Adobe RGB: written as unspecified.
        {KWColorSpaceCache::cgAdobeRGB1998(), KWColorSpaceCache::kAdobeRGB1998, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(FLMovieWriter::frameSpaceOf(c.stream)), c.frames);
        EXPECT_EQ(FLMovieWriter::codesOf(c.stream), c.tags);
    }
    // A space H.273 does not name is tagged unspecified, not "reserved" and
    // never the RGB matrix of code 0.
    TempFolder temp;
    const std::string path = temp.path() + "/adobe.mov";
    auto s = settingsFor(FLMovieWriter::Codec::ProRes422, 16, 16);
    s.colorSpace = KWColorSpaceCache::cgAdobeRGB1998();
    ASSERT_TRUE(writeMovie(path, s, 1));
    EXPECT_EQ(plexa::test::colrAtomOf(path), (plexa::test::ColourTags{2, 2, 2}));
}
