/*
 * Writes small movies and sound files of known content into a temporary folder, opens them as
 * clips, and checks what comes back. Pictures carry their own frame number in their pixels and
 * sound is a sine per channel, so a read is checked against the very frame or sample that was
 * asked for. Most tests open through the media manager by way of openMovie; those that pass limits
 * or expect a refusal call FLMovieClip::open directly. Counters for seeks, cache hits and
 * read-ahead decodes show which road a read took. Read-ahead runs on a worker, so tests of hints
 * and prerolls wait for it before they check what it holds.
 */
#include <footloom/FLFrameRequest.h>
#include <footloom/FLLayerDescription.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLMovieClip.h>
#include <footloom/FLMovieWriter.h>
#include <footloom/FLResult.h>
#include <footloom/FLWaveExtent.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWRegularFile.h>

#include <support/MediaFixtures.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace mediafixtures;
using rt::test::TempFolder;

namespace {

// Uses only non-fatal checks, because a fatal gtest assertion cannot stand in a function that
// returns a value. A failed open therefore still comes back as a null pointer, and callers must
// assert on the result before they use it.
std::shared_ptr<FLMovieClip> openMovie(const std::string& path)
{
    std::shared_ptr<FLClip> clip;
    std::string reason;
    EXPECT_EQ(FLMediaManager::getInstance().open(KWURL(KWString::fromUTF8(path)), clip, nullptr, true, &reason),
        kFLNoErr)
        << reason;
    // The cast shares ownership with the manager's clip. It gives null both when the open failed
    // and when the file opened as some other kind of clip, so the check below covers either case.
    auto movie = std::dynamic_pointer_cast<FLMovieClip>(clip);
    EXPECT_TRUE(movie) << path << " did not open as a movie";
    return movie;
}

// Reads the picture at a time and returns the number drawn in its pixels, not an index the clip
// reports. A failed read gives -1, which equals no frame number and so shows up as a mismatch in
// every comparison.
int shownFrame(FLMovieClip& clip, CMTime t)
{
    std::shared_ptr<KWBitmap> b;
    if (clip.getFrameAsBitmap(t, FLFrameRequest{}, b) != kFLNoErr)
        return -1;
    // The number is read from raw bytes, so the reader needs the width of one component: two bytes
    // in a 16-bit bitmap, one byte otherwise.
    const int bytes = b->getChannelOrder() == KWPixelFormat::kRGBA16 ? 2 : 1;
    return frameNumber(static_cast<const std::uint8_t*>(b->getData()), b->getBytesPerRow(), bytes);
}

// Copies whole rows, including any bytes that lie past the picture's width, so comparing two
// copies compares those bytes as well. The copy stays valid after the bitmap is released.
std::vector<unsigned char> pixels(const KWBitmap& b)
{
    const auto* p = static_cast<const unsigned char*>(b.getData());
    return std::vector<unsigned char>(p, p + b.getBytesPerRow() * static_cast<std::size_t>(b.getHeight()));
}

} // namespace

// Runs one table of times against three frame rates, one of them fractional, to pin down which
// frame is shown exactly on a boundary, just beside it and outside the movie.
TEST(FLMovieClip, FrameAtTimeOnBoundariesBeforeStartAndPastEnd)
{
    TempFolder temp;
    struct Case {
        const char* name;
        MovieSpec spec;
    };
    MovieSpec at24;
    at24.rate = {24, 1};
    MovieSpec at25;
    at25.rate = {25, 1};
    at25.codec = "ffv1";
    at25.container = "matroska";
    MovieSpec ntsc;
    ntsc.rate = {30000, 1001};
    const Case cases[] = {{"24.mov", at24}, {"25.mkv", at25}, {"2997.mov", ntsc}};
    for (const Case& c : cases) {
        const std::string path = temp / c.name;
        writeMovie(path, c.spec);
        const std::shared_ptr<FLMovieClip> clip = openMovie(path);
        ASSERT_TRUE(clip);
        const std::int64_t num = c.spec.rate.num, den = c.spec.rate.den;
        EXPECT_EQ(clip->getFrameRateNumerator(), num) << c.name;
        EXPECT_EQ(clip->getFrameRateDenominator(), den) << c.name;
        EXPECT_EQ(clip->getFrameCount(), 12u) << c.name;
        // Compared as times and not field by field, so any equal fraction passes: one frame at
        // 30000/1001 lasts 1001/30000 s.
        EXPECT_EQ(CMTimeCompare(clip->getFrameDuration(), CMTimeMake(den, static_cast<std::int32_t>(num))), 0);
        // Frame k starts at k × den / num seconds; times as exact fractions.
        const auto at = [&](std::int64_t frames, std::int64_t offset) {
            // Scaling both parts by 1000 leaves room for an offset far smaller than a frame while
            // staying exact. At 24 frames a second at(6, 0) is 6000/24000 s and at(6, -1) is
            // 5999/24000 s, still inside frame 5. The largest timescale used, 30000 × 1000, fits
            // in 32 bits.
            return CMTimeMake(frames * den * 1000 + offset, static_cast<std::int32_t>(num * 1000));
        };
        // Frames run from 0 to 11. at(12, 0) is the exact end of the movie and holds frame 11, as
        // does any later time; times before zero show frame 0.
        const struct {
            CMTime time;
            int frame;
        } table[] = {
            {at(0, 0), 0}, {at(1, 0), 1}, {at(1, -1), 0}, {at(5, 0), 5}, {at(5, 1), 5}, {at(6, -1), 5},
            {at(11, 0), 11}, {at(12, 0), 11}, {at(500, 0), 11}, {CMTimeMake(-1, 600), 0}, {CMTimeMake(-5, 1), 0},
        };
        for (const auto& row : table)
            EXPECT_EQ(shownFrame(*clip, row.time), row.frame)
                << c.name << " at " << row.time.value << "/" << row.time.timescale;
        // 29.97: twelve frames last 12 × 1001 / 30000 s.
        EXPECT_NEAR(CMTimeGetSeconds(clip->getDuration()), 12.0 * den / num, 1e-9) << c.name;
    }
}

// Reads every frame in order to get a reference, then backwards and shuffled, and demands the same
// bytes each time. The codecs differ in how they store frames, so the seek logic is exercised for
// more than one kind of stream.
TEST(FLMovieClip, RandomAndBackwardReadsEqualReadsInOrder)
{
    TempFolder temp;
    struct Case {
        const char* name;
        MovieSpec spec;
        bool lossless;
    };
    MovieSpec png;
    png.frames = 20;
    MovieSpec ffv1 = png;
    ffv1.codec = "ffv1";
    ffv1.container = "matroska";
    MovieSpec h264 = png;
    h264.codec = "libx264";
    h264.container = "mp4";
    h264.rate = {30000, 1001};
    MovieSpec prores = png;
    prores.codec = "prores_ks";
    prores.alpha = true;
    prores.frames = 8;
    const Case cases[] = {{"png.mov", png, true}, {"ffv1.mkv", ffv1, true}, {"h264.mp4", h264, false},
        {"prores.mov", prores, false}};
    for (const Case& c : cases) {
        const std::string path = temp / c.name;
        writeMovie(path, c.spec);
        const std::shared_ptr<FLMovieClip> clip = openMovie(path);
        ASSERT_TRUE(clip);
        const int frames = c.spec.frames;
        EXPECT_EQ(clip->getFrameCount(), static_cast<std::uint64_t>(frames)) << c.name;
        EXPECT_EQ(clip->getFrameRateNumerator(), c.spec.rate.num) << c.name;
        EXPECT_EQ(clip->getFrameRateDenominator(), c.spec.rate.den) << c.name;
        // The reference for the reads below. Each picture's number is checked before it is stored,
        // so a wrong reference cannot make later comparisons pass.
        std::vector<std::vector<unsigned char>> inOrder;
        for (int n = 0; n < frames; ++n) {
            std::shared_ptr<KWBitmap> b;
            ASSERT_EQ(clip->getFrameAtIndex(static_cast<std::uint64_t>(n), b), kFLNoErr) << c.name << " " << n;
            ASSERT_EQ(frameNumber(static_cast<const std::uint8_t*>(b->getData()), b->getBytesPerRow(),
                          b->getChannelOrder() == KWPixelFormat::kRGBA16 ? 2 : 1),
                n)
                << c.name;
            inOrder.push_back(pixels(*b));
        }
        // Has to be checked before the backward reads, which may seek and raise the count.
        EXPECT_EQ(clip->getSeekCount(), 0u) << c.name << ": reading in order never seeks";
        // First the plain reverse order, then a shuffle of it: for 20 frames that makes 40 reads,
        // each frame being read twice.
        std::vector<int> order(static_cast<std::size_t>(frames));
        for (int n = 0; n < frames; ++n)
            order[static_cast<std::size_t>(n)] = frames - 1 - n;
        // A fixed seed gives the same order on each run with the same standard library, so a
        // failure can be repeated.
        std::mt19937 shuffle(7);
        std::vector<int> random = order;
        std::shuffle(random.begin(), random.end(), shuffle);
        order.insert(order.end(), random.begin(), random.end());
        for (int n : order) {
            std::shared_ptr<KWBitmap> b;
            ASSERT_EQ(clip->getFrameAtIndex(static_cast<std::uint64_t>(n), b), kFLNoErr) << c.name << " " << n;
            // The number is checked apart from the bytes: a wrong number means the wrong frame was
            // found, while the right number with other bytes means the decoder started from
            // another state.
            EXPECT_EQ(frameNumber(static_cast<const std::uint8_t*>(b->getData()), b->getBytesPerRow(),
                          b->getChannelOrder() == KWPixelFormat::kRGBA16 ? 2 : 1),
                n)
                << c.name;
            // The same decoder state on every road: byte-identical even for
            // lossy codecs, since each frame decodes from its key frame.
            EXPECT_TRUE(pixels(*b) == inOrder[static_cast<std::size_t>(n)]) << c.name << " frame " << n;
        }
    }
}

// Checks the facts a clip states about its picture against the pixels it delivers, once for a
// 16-bit movie with alpha and once for an 8-bit movie without.
TEST(FLMovieClip, DepthAlphaAndPictureFacts)
{
    TempFolder temp;
    MovieSpec prores;
    prores.codec = "prores_ks";
    prores.alpha = true;
    prores.frames = 2;
    writeMovie(temp / "p.mov", prores);
    const std::shared_ptr<FLMovieClip> deep = openMovie(temp / "p.mov");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->getComponentDepth(), 16u);
    // The movie written with alpha reports 1 here, and the one written without it reports 0 below.
    EXPECT_EQ(deep->getAlphaType(), 1);
    EXPECT_EQ(deep->getCodecName(), "Apple ProRes");
    std::shared_ptr<KWBitmap> b;
    ASSERT_EQ(deep->getFrameAtIndex(0, b), kFLNoErr);
    EXPECT_EQ(b->getChannelOrder(), KWPixelFormat::kRGBA16);
    FLLayerDescription layer;
    ASSERT_EQ(deep->getLayerDescription(0, layer), kFLNoErr);
    EXPECT_EQ(layer.channelOrder, KWPixelFormat::kRGBA16) << "the order its frames come in";
    EXPECT_FALSE(b->isPremultiplied());
    // Straight alpha: the gradient area's alpha is 64 + x % 128 at 8 bits.
    const auto* row = reinterpret_cast<const std::uint16_t*>(b->getRowAddress(40));
    // Index 10 * 4 + 3 is the alpha of pixel 10, where the pattern gives 64 + 10 % 128 = 74.
    // Dividing by 257 maps 16 bits to 8, since 65535 / 257 = 255. The tolerance of 2 leaves room
    // for the lossy codec.
    EXPECT_NEAR(row[10 * 4 + 3] / 257.0, 74.0, 2.0);

    MovieSpec plain;
    plain.frames = 2;
    writeMovie(temp / "8.mov", plain);
    const std::shared_ptr<FLMovieClip> eight = openMovie(temp / "8.mov");
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->getComponentDepth(), 8u);
    EXPECT_EQ(eight->getAlphaType(), 0);
    ASSERT_EQ(eight->getLayerDescription(1, layer), kFLNoErr);
    EXPECT_EQ(layer.channelOrder, KWPixelFormat::kRGBA8);
    FLVideoDescription video;
    ASSERT_EQ(eight->getVideoDescription(video), kFLNoErr);
    // The spec sets only the frame count, so 256 by 64 is the size the fixture writes by default.
    // Other tests count on it too, such as the one that limits the side to 128.
    EXPECT_EQ(video.width, 256u);
    EXPECT_EQ(video.height, 64u);
    EXPECT_EQ(video.fieldRenderingMode, 0u);
    EXPECT_DOUBLE_EQ(video.pixelAspectRatio, 1.0);
    EXPECT_EQ(eight->getAudioTrackCount(), 0u);
    EXPECT_EQ(eight->getMediaID().size(), 16u);
}

// Three tracks of 2, 2 and 6 channels, so that a mix-up of tracks or channels changes a count, a
// name or a sine.
TEST(FLMovieClip, SoundTracksChannelsAndExactCounts)
{
    TempFolder temp;
    MovieSpec movie;
    movie.frames = 4;
    movie.audio = {{"stereo", 48000, "pcm_s16le", 9600}, {"stereo", 48000, "pcm_s16le", 9600},
        {"5.1(side)", 48000, "pcm_s16le", 9600}};
    writeMovie(temp / "sound.mov", movie);
    const std::shared_ptr<FLMovieClip> clip = openMovie(temp / "sound.mov");
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->getAudioTrackCount(), 3u);
    const std::uint32_t positions[6] = {1, 2, 3, 4, 5, 6};
    const char* names[6] = {"Left", "Right", "Centre", "LFE", "Left Surround", "Right Surround"};
    for (std::uint32_t ch = 0; ch < 6; ++ch) {
        EXPECT_EQ(clip->getAudioChannelSpeakerPosition(2, ch), positions[ch]);
        EXPECT_EQ(clip->getAudioChannelName(2, ch), names[ch]);
    }
    EXPECT_EQ(clip->getAudioChannelSpeakerPosition(0, 1), 2u);
    // Tracks are numbered from 0, so track 3 does not exist. The position query answers that with
    // 0 and the data rate with 0.0, while the description returns an error code.
    EXPECT_EQ(clip->getAudioChannelSpeakerPosition(3, 0), 0u);
    FLAudioDescription d;
    ASSERT_EQ(clip->getAudioDescription(2, d), kFLNoErr);
    EXPECT_EQ(d.channels, 6u);
    EXPECT_EQ(d.sampleCount, 9600u);
    EXPECT_EQ(clip->getAudioDescription(3, d), kFLErrNoSuchItem);
    // Uncompressed sound's data rate: rate × channels × bytes a sample;
    // the picture's, its packets over its length (4 frames at 24 a second).
    EXPECT_DOUBLE_EQ(clip->getAudioDataRate(0), 48000.0 * 2 * 2);
    EXPECT_DOUBLE_EQ(clip->getAudioDataRate(2), 48000.0 * 6 * 2);
    EXPECT_EQ(clip->getAudioDataRate(3), 0.0);
    EXPECT_GT(clip->getVideoDataRate(), 0.0);
    // Rates are in bytes a second. Four frames at 24 a second last 1/6 s, so the whole file times
    // 6 would be the rate if it held nothing but picture; the sound and headers in it keep the
    // true rate below that.
    EXPECT_LT(clip->getVideoDataRate(), std::filesystem::file_size(temp / "sound.mov") * 6.0);

    // Split: one buffer per channel of every track, in order.
    FLAudioRequest split;
    split.layout = FLAudioRequest::kSplitAllTracks;
    std::vector<std::vector<float>> buffers;
    ASSERT_EQ(clip->getAudio(100, 50, split, buffers), kFLNoErr);
    // Two stereo tracks and one of six channels: 2 + 2 + 6 = 10.
    ASSERT_EQ(buffers.size(), 10u);
    for (std::size_t b = 0; b < buffers.size(); ++b) {
        // Buffers 0 to 3 are left and right of the two stereo tracks, and 4 to 9 are channels 0 to
        // 5 of the surround track. Buffer 3 is thus channel 1, and buffer 7 is channel 3.
        const int channel = static_cast<int>(b < 4 ? b % 2 : b - 4);
        ASSERT_EQ(buffers[b].size(), 50u);
        // The tolerance of 1/16384 is two steps of a 16-bit sample, which covers rounding when the
        // sine was written.
        for (int k = 0; k < 50; ++k)
            EXPECT_NEAR(buffers[b][static_cast<std::size_t>(k)], sineSample(channel, 100 + k, 48000), 1.0 / 16384)
                << b << " " << k;
    }
    // Interleaved: the request's track.
    FLAudioRequest one;
    one.track = 1;
    ASSERT_EQ(clip->getAudio(9590, 50, one, buffers), kFLNoErr);
    // The vector comes in holding the ten buffers of the split request; the call must replace
    // them, not add to them.
    ASSERT_EQ(buffers.size(), 1u);
    // The track has 9600 samples a channel, so 10 are left from 9590 on, and two interleaved
    // channels make 20 floats.
    EXPECT_EQ(buffers[0].size(), 20u) << "a block past the end is cut at the end";
    // In interleaved stereo, index 1 is the right channel of the first sample asked for, here
    // sample 9590.
    EXPECT_NEAR(buffers[0][1], sineSample(1, 9590, 48000), 1.0 / 16384);
}

// Each file is read at its own rate first and then at 48 kHz, in one piece, in blocks in order and
// in the same blocks shuffled.
TEST(FLMovieClip, AudioFilesInEveryCodecAndResampledBlocks)
{
    TempFolder temp;
    const struct {
        const char* name;
        const char* container;
        const char* codec;
        // Largest error allowed in a sample: tight for integer and float PCM and for FLAC, wide
        // for lossy AAC.
        double tolerance;
        // False for AAC, which codes sound in frames of 1024 samples, so the count may exceed what
        // was written by part of a frame.
        bool exactCount;
    } cases[] = {
        {"s16.wav", "wav", "pcm_s16le", 1.0 / 16384, true},
        {"s24.wav", "wav", "pcm_s24le", 1e-6, true},
        {"f32.wav", "wav", "pcm_f32le", 1e-7, true},
        {"flac.flac", "flac", "flac", 1.0 / 16384, true},
        {"aac.m4a", "mp4", "aac", 0.05, false},
    };
    // 22067 samples, no multiple of 1024, so the last coded frame is only partly filled and a
    // count rounded up to whole frames would show.
    const int written = 44100 / 2 + 17;
    for (const auto& c : cases) {
        MovieSpec spec;
        spec.container = c.container;
        // An empty codec name makes the fixture write no picture, so the clip holds sound alone.
        spec.codec.clear();
        spec.audio = {{"stereo", 44100, c.codec, written}};
        writeMovie(temp / c.name, spec);
        const std::shared_ptr<FLMovieClip> clip = openMovie(temp / c.name);
        ASSERT_TRUE(clip);
        EXPECT_FALSE(clip->hasVideo());
        FLAudioDescription d;
        ASSERT_EQ(clip->getAudioDescription(0, d), kFLNoErr);
        if (c.exactCount)
            EXPECT_EQ(d.sampleCount, static_cast<std::uint64_t>(written)) << c.name;
        else
            EXPECT_TRUE(d.sampleCount >= static_cast<std::uint64_t>(written) && d.sampleCount < written + 1024u)
                << c.name << ": " << d.sampleCount;
        // The sound starts where it was written (the encoder's delay removed).
        FLAudioRequest own;
        std::vector<std::vector<float>> block;
        ASSERT_EQ(clip->getAudio(1000, 64, own, block), kFLNoErr);
        // The block is interleaved stereo: index 2k is the left channel of sample 1000 + k.
        for (int k = 0; k < 64; ++k)
            EXPECT_NEAR(block[0][static_cast<std::size_t>(2 * k)], sineSample(0, 1000 + k, 44100), c.tolerance) << c.name;

        // At 48 kHz: E = floor(S × 48000 / 44100 + 1e-7) samples in all, and
        // blocks in random order equal the same blocks in order.
        FLAudioRequest at48;
        at48.sampleRate = 48000;
        const std::uint64_t S = d.sampleCount;
        // For the exact formats S = 22067, and 22067 × 48000 / 44100 is about 24018.5, so E is
        // 24018. The small addend keeps a quotient that should be a whole number from falling just
        // below it and losing a sample.
        const std::uint64_t E = static_cast<std::uint64_t>(std::floor(static_cast<double>(S) * 48000 / 44100 + 1e-7));
        std::vector<std::vector<float>> all;
        // Asks for 1000 samples more than exist, so the size checked next also proves that a
        // resampled read is cut at the end.
        ASSERT_EQ(clip->getAudio(0, E + 1000, at48, all), kFLNoErr);
        EXPECT_EQ(all[0].size(), E * 2) << c.name;
        const std::uint64_t blockSize = 4000;
        std::vector<std::vector<float>> inOrder;
        // With E = 24018 this makes seven blocks, the last holding only 18 samples a channel; a
        // short last block must repeat exactly too.
        for (std::uint64_t first = 0; first < E; first += blockSize) {
            ASSERT_EQ(clip->getAudio(first, blockSize, at48, block), kFLNoErr);
            inOrder.push_back(block[0]);
        }
        std::vector<std::size_t> order(inOrder.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Seeded with a constant so that the order is the same on each run with the same library.
        std::shuffle(order.begin(), order.end(), std::mt19937(3));
        for (std::size_t i : order) {
            ASSERT_EQ(clip->getAudio(i * blockSize, blockSize, at48, block), kFLNoErr);
            // Exact equality, not a tolerance: a block must not depend on which block was
            // converted before it, so no converter state may leak from one request into the next.
            EXPECT_TRUE(block[0] == inOrder[i]) << c.name << " block " << i;
        }
        // A block matches the same samples of the whole within the
        // converter's rounding.
        for (std::size_t k = 0; k < inOrder[1].size(); k += 97)
            EXPECT_NEAR(inOrder[1][k], all[0][blockSize * 2 + k], 1e-5) << c.name;
        // And the resampled sine is still the sine, away from the ends.
        for (std::uint64_t k = 2000; k < 2100; ++k)
            EXPECT_NEAR(all[0][2 * k], sineSample(0, static_cast<long>(k), 48000), c.tolerance + 2e-3) << c.name;
    }
}

// Goes through cut files, a narrow limit, a missing file and a container that is not accepted.
// Each refusal must come back as a result code, with the reason given in words where it is
// checked.
TEST(FLMovieClip, UntrustedFilesFailCleanly)
{
    TempFolder temp;
    MovieSpec spec;
    spec.frames = 6;
    writeMovie(temp / "good.mov", spec);
    std::vector<unsigned char> bytes;
    {
        std::ifstream in(temp / "good.mov", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A cut file either refuses to open or fails frames; it never crashes.
    for (std::size_t keep : {std::size_t(16), bytes.size() / 4, bytes.size() / 2, bytes.size() - 40}) {
        // The length is part of the name, so each of the four cuts has a file of its own.
        const std::string path = temp / ("cut" + std::to_string(keep) + ".mov");
        temp.write("cut" + std::to_string(keep) + ".mov", std::string(bytes.begin(), bytes.begin() + static_cast<long>(keep)));
        std::shared_ptr<FLMovieClip> clip;
        std::string reason;
        if (FLMovieClip::open(KWURL(KWString::fromUTF8(path)), FLMediaLimits{}, clip, &reason) == kFLNoErr) {
            // The results are ignored on purpose: a frame may decode or fail, depending on where
            // the cut fell, and the test only needs each call to return.
            for (std::uint64_t n = 0; n < 6; ++n) {
                std::shared_ptr<KWBitmap> b;
                clip->getFrameAtIndex(n, b);
            }
        } else {
            EXPECT_NE(reason.find(path), std::string::npos) << reason;
        }
    }
    FLMediaLimits narrow;
    // The movie is 256 wide, so a limit of 128 on the longer side refuses it, and the reason must
    // quote the real size.
    narrow.maxSide = 128;
    std::shared_ptr<FLMovieClip> clip;
    std::string reason;
    EXPECT_EQ(FLMovieClip::open(KWURL(KWString::fromUTF8(temp / "good.mov")), narrow, clip, &reason), kFLErrTooLarge);
    EXPECT_NE(reason.find("256 x 64"), std::string::npos) << reason;
    EXPECT_EQ(FLMovieClip::open(KWURL(KWString::fromUTF8(temp / "none.mov")), FLMediaLimits{}, clip, &reason),
        kFLErrFileNotFound);
    // A container outside the list (here a raw H.264 stream) is refused.
    MovieSpec raw;
    // Only the container is at fault here: the H.264 codec itself is read from an MP4 file in
    // another test.
    raw.container = "h264";
    raw.codec = "libx264";
    raw.frames = 3;
    writeMovie(temp / "raw.h264", raw);
    EXPECT_NE(FLMovieClip::open(KWURL(KWString::fromUTF8(temp / "raw.h264")), FLMediaLimits{}, clip, &reason), kFLNoErr);
    const std::optional<FLReader> reader = FLMediaManager::getInstance().findReader(KWURL(KWString::fromUTF8(temp / "good.mov")));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->isMovie());
    EXPECT_TRUE(reader->isTimeBased());
}

TEST(FLMovieClip, OpeningIsBoundedInTimeAndPastTheLimitRefusedByName)
{
    // A limit of 0 s has passed at the first read, whatever the machine's
    // speed: the refusal, not the time, is what is tested. The padded copy
    // (zeros past the movie, sparse) is what took minutes without a bound.
    TempFolder temp;
    MovieSpec spec;
    spec.frames = 3;
    writeMovie(temp / "good.mov", spec);
    std::filesystem::copy_file(temp / "good.mov", temp / "padded.mov");
    // Growing the file leaves the movie's bytes at its start and fills the rest, up to 1 GiB, with
    // zeros.
    std::filesystem::resize_file(temp / "padded.mov", std::uintmax_t(1) << 30);
    FLMediaLimits none;
    none.maxOpenSeconds = 0.0;
    for (const char* name : {"good.mov", "padded.mov"}) {
        SCOPED_TRACE(name);
        const std::string path = temp / name;
        std::shared_ptr<FLMovieClip> clip;
        std::string reason;
        EXPECT_EQ(FLMovieClip::open(KWURL(KWString::fromUTF8(path)), none, clip, &reason), kFLErrTooLarge);
        // Besides the error code, a refusal must leave the caller's pointer empty.
        EXPECT_FALSE(clip);
        EXPECT_EQ(reason, path + ": refused: opening it takes longer than the limit of 0 s (the file is damaged, "
                                 "or padded past its media)");
    }
    // Within the limit the clip opens, and its reads are not bounded by it.
    std::shared_ptr<FLMovieClip> clip;
    std::string reason;
    ASSERT_EQ(FLMovieClip::open(KWURL(KWString::fromUTF8(temp / "good.mov")), FLMediaLimits{}, clip, &reason), kFLNoErr)
        << reason;
    std::shared_ptr<KWBitmap> frame;
    // Index 2 is the last of the three frames, so the read has to go through the whole movie.
    EXPECT_EQ(clip->getFrameAtIndex(2, frame), kFLNoErr);
    EXPECT_TRUE(frame);
}

TEST(FLMovieClip, AWAVPaddedWithZerosOpensAsItsSoundAlone)
{
    // A recorder that preallocated its file leaves zeros after the sound,
    // and its RIFF size may cover them, be unknown or be left at zero: the
    // reader used to walk the zeros eight bytes at a time (minutes for a
    // gigabyte). The chunk walk reads a few headers and ends at the first
    // chunk ID of four NULs. The padding is sparse: it costs no disk.
    TempFolder temp;
    MovieSpec spec;
    spec.codec.clear();
    spec.container = "wav";
    spec.audio.push_back(AudioTrackSpec{});
    writeMovie(temp / "tone.wav", spec);
    const std::uint64_t soundBytes = std::filesystem::file_size(temp / "tone.wav");
    // 4 GiB is one byte more than a 32-bit size can state, so no RIFF size can describe the padded
    // file exactly.
    const std::uint64_t padded = std::uint64_t(4) << 30;
    struct Case {
        const char* what;
        bool setRiff;
        std::uint32_t riff;
    };
    const Case cases[] = {
        {"not padded", false, 0},
        {"RIFF size of the sound alone", false, 0},
        {"RIFF size covering the zeros", true, 0xFFFFFFF0u},
        {"RIFF size unknown", true, 0xFFFFFFFFu},
        {"RIFF size zero", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp / "padded.wav";
        // Each case starts again from the unpadded sound, so neither the patched size nor the
        // padding of one case carries over to the next.
        std::filesystem::copy_file(temp / "tone.wav", path, std::filesystem::copy_options::overwrite_existing);
        if (c.setRiff) {
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            // RIFF sizes are little-endian, so the low byte goes first. The field starts at offset
            // 4, right after the four letters of the ID.
            const unsigned char size[4] = {static_cast<unsigned char>(c.riff), static_cast<unsigned char>(c.riff >> 8),
                                           static_cast<unsigned char>(c.riff >> 16),
                                           static_cast<unsigned char>(c.riff >> 24)};
            f.seekp(4);
            f.write(reinterpret_cast<const char*>(size), 4);
        }
        // The loop variable is a reference into the array, so comparing addresses picks out the
        // first case, the one left unpadded.
        if (&c != &cases[0])
            std::filesystem::resize_file(path, padded);
        {
            // The braces close this reader before the clip opens the same path.
            KWRegularFile file(path);
            ASSERT_TRUE(file.isOpen());
            const FLWaveExtent extent = FLFindWaveExtent(file);
            EXPECT_TRUE(extent.isWave);
            EXPECT_FALSE(extent.tagsPastTheEnd);
            // The same end is expected in all five cases, whatever the RIFF size says: the length
            // of the file before it was padded.
            EXPECT_EQ(extent.end, soundBytes);
            // "fmt ", perhaps "LIST", "data" and the first header of zeros.
            EXPECT_LE(extent.headersRead, 4u);
        }
        const std::shared_ptr<FLMovieClip> clip = openMovie(path);
        ASSERT_TRUE(clip);
        FLAudioDescription audio;
        ASSERT_EQ(clip->getAudioDescription(0, audio), kFLNoErr);
        // The zeros must not be counted as sound, although at 4 GiB they far outweigh it.
        EXPECT_EQ(audio.sampleCount, 48000u);
    }
}

TEST(FLMovieClip, TheWAVChunkWalkIsBounded)
{
    // Thousands of empty chunks before the sound: the walk stops after its
    // bound and the file counts as ending there.
    TempFolder temp;
    // A 12-byte RIFF header followed by a 24-byte format chunk, so the next chunk starts at offset
    // 36. The format is PCM, one channel, 8000 samples a second, 16 bits.
    std::vector<unsigned char> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                        'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1f, 0, 0,
                                        0x80, 0x3e, 0, 0, 2, 0, 16, 0};
    for (int k = 0; k < 5000; ++k)
        bytes.insert(bytes.end(), {'J', 'U', 'N', 'K', 0, 0, 0, 0});
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a', 16, 0, 0, 0});
    bytes.resize(bytes.size() + 16, 0);
    // A RIFF size leaves out the ID and the size field themselves, hence the 8. The file has 36 +
    // 5000 × 8 + 8 + 16 = 40060 bytes, so 40052 is stored.
    const std::uint32_t riff = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int k = 0; k < 4; ++k)
        bytes[4 + k] = static_cast<unsigned char>(riff >> (8 * k));
    const std::string path = temp / "chunks.wav";
    {
        // The braces close the stream, which flushes it, before the file is opened for reading.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    KWRegularFile file(path);
    ASSERT_TRUE(file.isOpen());
    const FLWaveExtent extent = FLFindWaveExtent(file);
    EXPECT_TRUE(extent.isWave);
    EXPECT_EQ(extent.headersRead, FLWaveExtent::kMaxChunks);
    // The format chunk is the first header read, so kMaxChunks - 1 empty chunks of 8 bytes follow
    // it before the walk stops: 12 for the RIFF header, 24 for the format, and 8 for each of
    // those.
    EXPECT_EQ(extent.end, 12u + 24u + 8u * (FLWaveExtent::kMaxChunks - 1));
    // Bytes that are no chunk ID end the walk too.
    bytes[36] = 0x01;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    KWRegularFile again(path);
    const FLWaveExtent cut = FLFindWaveExtent(again);
    // The format header, then the one whose first letter is now 0x01. The header that ends the
    // walk is counted, but the extent stops where it starts, at 36.
    EXPECT_EQ(cut.headersRead, 2u);
    EXPECT_EQ(cut.end, 36u);

    // A recorder that stopped: RIFF and sound sizes of an empty file, the
    // samples after them. The sound runs to the end of the file.
    std::vector<unsigned char> stopped(bytes.begin(), bytes.begin() + 36);
    // 36 is the RIFF size of a file with an empty sound chunk: 44 bytes in all, less 8.
    stopped[4] = 36;
    stopped[5] = stopped[6] = stopped[7] = 0;
    stopped.insert(stopped.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
    stopped.resize(stopped.size() + 1000, 0x55);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(stopped.data()), static_cast<std::streamsize>(stopped.size()));
    }
    KWRegularFile recorded(path);
    const FLWaveExtent whole = FLFindWaveExtent(recorded);
    // 36 + 8 + 1000 = 1044 bytes: the end comes from the length of the file, as both stated sizes
    // say that there is no sound.
    EXPECT_EQ(whole.end, stopped.size());
    EXPECT_EQ(whole.headersRead, 2u);
}

TEST(FLMovieClip, AWAVWhoseTagsClaimToRunPastItsEndIsRefused)
{
    // 686 bytes whose LIST chunk claims 2 GB: the reader allocated the whole
    // claim before reading it (found by fuzzing).
    TempFolder temp;
    // The LIST chunk starts at offset 36, so its size field fills bytes 40 to 43. It is
    // little-endian and reads 0x7fff001a, just under 2 GiB.
    std::vector<unsigned char> bytes = {'R', 'I', 'F', 'F', 0x9e, 0x02, 0, 0, 'W', 'A', 'V', 'E',
                                        'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1f, 0, 0,
                                        0x80, 0x3e, 0, 0, 2, 0, 16, 0,
                                        'L', 'I', 'S', 'T', 0x1a, 0x00, 0xff, 0x7f, 'I', 'N', 'F', 'O',
                                        'I', 'S', 'F', 'T', 14, 0, 0, 0};
    for (const char* c = "Lavf59.27.100"; *c; ++c)
        bytes.push_back(static_cast<unsigned char>(*c));
    // The text has 13 characters, and this NUL makes up the 14 bytes that its ISFT chunk states.
    bytes.push_back(0);
    const std::size_t dataAt = bytes.size();
    // The sound chunk's size is unknown (as a recorder that stopped leaves it).
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a', 0x79, 0x79, 0x79, 0x79});
    bytes.resize(dataAt + 8 + 600, 0x79);
    const std::string path = temp / "tags.wav";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::shared_ptr<FLMovieClip> clip;
    std::string reason;
    EXPECT_NE(FLMovieClip::open(KWURL(KWString::fromUTF8(path)), FLMediaLimits{}, clip, &reason), kFLNoErr);
    EXPECT_FALSE(clip);
    EXPECT_NE(reason.find("damaged"), std::string::npos) << reason;
    // With the claim mended to the tags' own size the file opens.
    bytes[40] = 4 + 8 + 14;
    // The true size is the 4 letters of INFO, the 8-byte header of ISFT and its 14 bytes of text:
    // 26. It fits in byte 40, so the three higher bytes become zero.
    bytes[41] = bytes[42] = bytes[43] = 0;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The sound chunk still has its unknown size, so this open shows that the claim of the LIST
    // chunk alone caused the refusal above.
    EXPECT_EQ(FLMovieClip::open(KWURL(KWString::fromUTF8(path)), FLMediaLimits{}, clip, &reason), kFLNoErr) << reason;
    EXPECT_TRUE(clip);
}

TEST(FLMovieClip, FieldOrderAndThe360TagComeFromTheContainer)
{
    TempFolder temp;
    struct Case {
        const char* name;
        const char* container;
        // The same number is used to write the file and to check it: 0 for progressive, 1 for
        // upper field first and 2 for lower field first.
        int fieldOrder;
        bool spherical;
    };
    const Case cases[] = {
        {"progressive.mkv", "matroska", 0, false}, {"upper.mkv", "matroska", 1, false},
        {"lower.mkv", "matroska", 2, false},       {"sphere.mkv", "matroska", 0, true},
        {"flat.mov", "mov", 0, false},
    };
    for (const Case& c : cases) {
        MovieSpec spec;
        spec.container = c.container;
        spec.codec = "ffv1";
        spec.frames = 2;
        spec.fieldOrder = c.fieldOrder;
        spec.spherical = c.spherical;
        const std::string path = temp / c.name;
        writeMovie(path, spec);
        const std::shared_ptr<FLMovieClip> clip = openMovie(path);
        ASSERT_TRUE(clip) << c.name;
        FLVideoDescription description;
        ASSERT_EQ(clip->getVideoDescription(description), kFLNoErr) << c.name;
        EXPECT_EQ(description.fieldRenderingMode, static_cast<std::uint32_t>(c.fieldOrder)) << c.name;
        // The field order can be asked for in two ways, through the description and directly, and
        // both must agree.
        EXPECT_EQ(clip->getFieldDominance(), static_cast<std::uint32_t>(c.fieldOrder)) << c.name;
        EXPECT_EQ(clip->is360(), c.spherical) << c.name;
    }
}

TEST(FLMovieClip, SoundIsReadApartFromThePicture)
{
    // Blocks of sound decoded between frames never move the picture's
    // reading: frames in order still need no seek. Blocks anywhere in a
    // long track read the sine that was written there.
    TempFolder temp;
    MovieSpec movie;
    movie.frames = 12;
    movie.audio = {{"stereo", 48000, "flac", 48000 * 6}};
    // The lambda runs at once and changes only the container and codec of its own copy, so that
    // one expression can give the finished spec.
    writeMovie(temp / "both.mkv", [&] {
        MovieSpec m = movie;
        m.container = "matroska";
        m.codec = "ffv1";
        return m;
    }());
    const std::shared_ptr<FLMovieClip> clip = openMovie(temp / "both.mkv");
    ASSERT_TRUE(clip);
    FLAudioDescription d;
    ASSERT_EQ(clip->getAudioDescription(0, d), kFLNoErr);
    EXPECT_EQ(d.sampleCount, 48000u * 6);
    // The starts jump between late, early and middle places, so no block continues the one before
    // it. The fourth lies 40 samples before the end, leaving just enough for a full block of 32.
    const std::uint64_t starts[] = {48000 * 5 + 123, 7, 48000 * 3, 48000 * 6 - 40, 1024 * 50 + 1};
    FLAudioRequest own;
    for (int n = 0; n < 12; ++n) {
        std::shared_ptr<KWBitmap> frame;
        ASSERT_EQ(clip->getFrameAtIndex(static_cast<std::uint64_t>(n), frame), kFLNoErr) << n;
        const std::uint64_t first = starts[static_cast<std::size_t>(n) % std::size(starts)];
        std::vector<std::vector<float>> block;
        ASSERT_EQ(clip->getAudio(first, 32, own, block), kFLNoErr) << first;
        // The buffer holds left and right in turn, so half its length is the number of samples a
        // channel. The check further down uses index 2k + 1, the right channel.
        const std::size_t got = block[0].size() / 2;
        EXPECT_EQ(got, std::min<std::uint64_t>(32, d.sampleCount - first)) << first;
        for (std::size_t k = 0; k < got; ++k)
            EXPECT_NEAR(block[0][2 * k + 1], sineSample(1, static_cast<long>(first + k), 48000), 1.0 / 16384)
                << first << " + " << k;
    }
    // The sound jumped about after every frame, so a count of zero shows both that the picture
    // kept its place and that this counter leaves the sound's jumps out.
    EXPECT_EQ(clip->getSeekCount(), 0u);
}

namespace {

// Builds the token table of a hint: each row pairs a render time, counted in thirtieths of a
// second, with the media frames it needs, counted at `rate`. The row {1, {4, 5}} at 24 gives
// render time 1/30 s with media times 4/24 and 5/24 s.
FLClip::TokenTimes tokens(std::initializer_list<std::pair<int, std::vector<int>>> rows, int rate)
{
    FLClip::TokenTimes out;
    for (const auto& [render, media] : rows) {
        std::vector<CMTime> times;
        for (int m : media)
            times.push_back(CMTimeMake(m, rate));
        out.emplace_back(CMTimeMake(render, 30), times);
    }
    return out;
}

} // namespace

// Follows hinted frames from reading to pruning. A frame belongs to each render time that named
// it, and leaves the cache only when the last of those is pruned.
TEST(FLMovieClip, HintedFramesAreReadAheadAndPrunedByRenderTime)
{
    TempFolder temp;
    MovieSpec spec;
    spec.frames = 20;
    const std::string path = temp / "ahead.mov";
    writeMovie(path, spec);
    const std::shared_ptr<FLMovieClip> clip = openMovie(path);
    ASSERT_TRUE(clip);
    using Frames = std::vector<std::uint64_t>;

    // Render times 0, 1 and 2 want media frames {3, 4}, {4, 5} and {10}.
    ASSERT_EQ(clip->hintTokensWillImage(CMTimeMake(0, 30), tokens({{0, {3, 4}}, {1, {4, 5}}, {2, {10}}}, 24),
                  FLFrameRequest{}),
        kFLNoErr);
    // The hint may return before the frames are decoded, so without this wait the checks below
    // would race the worker.
    clip->waitForReadAhead();
    // The list comes back in frame order with frame 4 named once, although two render times asked
    // for it.
    EXPECT_EQ(clip->getReadAheadFrames(), (Frames{3, 4, 5, 10}));
    for (std::uint64_t n : {3u, 4u, 5u, 10u})
        EXPECT_TRUE(clip->isFrameCached(n)) << n;
    EXPECT_EQ(clip->getReadAheadDecodeCount(), 4u) << "frame 4 is decoded once for both times";
    // A cached frame is handed out without decoding; others still decode.
    EXPECT_EQ(shownFrame(*clip, CMTimeMake(4, 24)), 4);
    EXPECT_EQ(shownFrame(*clip, CMTimeMake(10, 24)), 10);
    EXPECT_EQ(shownFrame(*clip, CMTimeMake(7, 24)), 7);
    // Two hits, for frames 4 and 10. Frame 7 was never hinted and does not count, nor do the
    // isFrameCached questions above.
    EXPECT_EQ(clip->getCacheHitCount(), 2u);
    EXPECT_EQ(clip->getReadAheadDecodeCount(), 4u);

    struct Step {
        const char* what;
        std::function<void()> prune;
        Frames left;
    };
    // The steps build on one another, each pruning what the one before it left, so their order
    // matters. Frame 3 goes in the first step because only time 0 wanted it.
    const Step steps[] = {
        {"prune time 0: frame 4 is still wanted by time 1", [&] { clip->pruneTokensAtTime(CMTimeMake(0, 30), "t"); },
            {4, 5, 10}},
        {"prune a time nobody named", [&] { clip->pruneTokensAtTime(CMTimeMake(9, 30), "t"); }, {4, 5, 10}},
        {"prune all but time 2", [&] { clip->pruneTokensExceptAtTime(CMTimeMake(2, 30), "t"); }, {10}},
        {"prune all", [&] { clip->pruneAllTokens("t"); }, {}},
    };
    for (const Step& step : steps) {
        step.prune();
        EXPECT_EQ(clip->getReadAheadFrames(), step.left) << step.what;
    }
    EXPECT_FALSE(clip->isFrameCached(10));
    EXPECT_EQ(shownFrame(*clip, CMTimeMake(10, 24)), 10) << "a pruned frame decodes again";
    // The hit count has not moved since the prune, so the last picture came from the decoder and
    // not from a leftover cache entry.
    EXPECT_EQ(clip->getCacheHitCount(), 2u);
}

// Shows that a preroll covers at most eight frames, starting with the one at the given time and
// running the way the rate points.
TEST(FLMovieClip, PrerollReadsAheadInTheDirectionOfItsRate)
{
    TempFolder temp;
    MovieSpec spec;
    spec.frames = 20;
    const std::string path = temp / "preroll.mov";
    writeMovie(path, spec);
    const std::shared_ptr<FLMovieClip> clip = openMovie(path);
    ASSERT_TRUE(clip);
    using Frames = std::vector<std::uint64_t>;
    struct Case {
        int frame;
        double rate;
        Frames frames;
    };
    // The sign of the rate picks the direction and its size changes nothing: 1.0 and 2.0 both give
    // 5 to 12. A rate of 0 keeps just the current frame. Windows are cut at the ends of the movie,
    // so 17 gives 17 to 19, and a time past the end starts from the last frame, 19.
    const Case cases[] = {
        {5, 1.0, {5, 6, 7, 8, 9, 10, 11, 12}},
        {5, 2.0, {5, 6, 7, 8, 9, 10, 11, 12}},
        {5, -1.0, {0, 1, 2, 3, 4, 5}},
        {12, -0.5, {5, 6, 7, 8, 9, 10, 11, 12}},
        {5, 0.0, {5}},
        {17, 1.0, {17, 18, 19}},
        {40, 1.0, {19}},
    };
    // All cases share one clip, so each call must also drop the window of the case before it;
    // leftovers would show in the list.
    for (const Case& c : cases) {
        ASSERT_EQ(clip->prerollBegin(CMTimeMake(c.frame, 24), FLFrameRequest{}, c.rate, nullptr), kFLNoErr);
        clip->waitForReadAhead();
        EXPECT_EQ(clip->getReadAheadFrames(), c.frames) << c.frame << " at " << c.rate;
        for (std::uint64_t n : c.frames)
            EXPECT_TRUE(clip->isFrameCached(n)) << n;
    }
    // A rate change moves the window; hinted frames outlive the preroll.
    clip->prerollBegin(CMTimeMake(2, 24), FLFrameRequest{}, 1.0, nullptr);
    clip->hintTokensWillImage(CMTimeMake(0, 30), tokens({{0, {15}}}, 24), FLFrameRequest{});
    clip->setRate(CMTimeMake(4, 24), FLFrameRequest{}, -1.0);
    clip->waitForReadAhead();
    // The window 2 to 9 of the preroll is replaced by 4 down to 0, as the rate is now negative.
    // Frame 15 stays, because it belongs to the hint and not to the window.
    EXPECT_EQ(clip->getReadAheadFrames(), (Frames{0, 1, 2, 3, 4, 15}));
    clip->prerollEnd(CMTimeMake(4, 24), FLFrameRequest{});
    EXPECT_EQ(clip->getReadAheadFrames(), (Frames{15}));
    // A mix of dropped frames (0 and 3), a cached one (15) and one never read ahead (19): each
    // must show its own number.
    for (int n : {0, 3, 15, 19})
        EXPECT_EQ(shownFrame(*clip, CMTimeMake(n, 24)), n);
}

TEST(FLMovieClip, TokenImagesDecodeAtOnceAndTheCacheIsBounded)
{
    TempFolder temp;
    MovieSpec spec;
    // More frames than the cache holds, so that its bound is reached.
    spec.frames = 80;
    spec.height = 16;
    const std::string path = temp / "many.mov";
    writeMovie(path, spec);
    const std::shared_ptr<FLMovieClip> clip = openMovie(path);
    ASSERT_TRUE(clip);

    // Fetched now: cached when the call returns, with no worker involved.
    ASSERT_EQ(clip->getTokensImage(CMTimeMake(0, 30), tokens({{0, {2, 9}}}, 24), FLFrameRequest{}), kFLNoErr);
    // Checked without waiting for the worker, which is the difference from a hint: the frames must
    // be there when the call returns.
    EXPECT_TRUE(clip->isFrameCached(2));
    EXPECT_TRUE(clip->isFrameCached(9));
    EXPECT_EQ(clip->getReadAheadDecodeCount(), 2u);
    // Empties the cache, so the next hint fills it from nothing and frames 2 and 9 take up no
    // room.
    clip->pruneAllTokens("t");

    // Eighty hinted frames: the cache takes its first 64 and no more.
    std::vector<int> all;
    for (int n = 0; n < 80; ++n)
        all.push_back(n);
    // Taken before the hint, because the reads above may already have moved the decoder and added
    // seeks of their own.
    const std::uint64_t seeks = clip->getSeekCount();
    clip->hintTokensWillImage(CMTimeMake(0, 30), tokens({{0, all}}, 24), FLFrameRequest{});
    clip->waitForReadAhead();
    const std::vector<std::uint64_t> frames = clip->getReadAheadFrames();
    ASSERT_EQ(frames.size(), FLMovieClip::kReadAheadFrames);
    EXPECT_EQ(frames.front(), 0u);
    // All 80 frames are asked for by one render time, and the 64 kept are the lowest, 0 to 63.
    EXPECT_EQ(frames.back(), 63u);
    EXPECT_LE(clip->getSeekCount(), seeks + 1) << "the worker decodes in frame order: one seek back to frame 0";
    // Frames on both sides of the bound: 0 and 63 are in the cache, while 64 and 79 were turned
    // away and must still decode when asked for.
    for (int n : {0, 63, 64, 79})
        EXPECT_EQ(shownFrame(*clip, CMTimeMake(n, 24)), n);

    // Sound alone: nothing to read ahead.
    MovieSpec sound;
    sound.codec.clear();
    sound.container = "wav";
    sound.audio.push_back(AudioTrackSpec{});
    const std::string wav = temp / "sound.wav";
    writeMovie(wav, sound);
    const std::shared_ptr<FLMovieClip> audio = openMovie(wav);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->hintTokensWillImage(CMTimeMake(0, 30), tokens({{0, {1}}}, 24), FLFrameRequest{}), kFLNoErr);
    EXPECT_EQ(audio->prerollBegin(CMTimeMake(0, 24), FLFrameRequest{}, 1.0, nullptr), kFLNoErr);
    // With no picture, the hint and the preroll report success yet store nothing, so a caller need
    // not tell sound-only clips apart.
    EXPECT_TRUE(audio->getReadAheadFrames().empty());
}

TEST(FLMovieClip, ReadsFromSeveralThreadsAgreeWithTheReadAhead)
{
    // Two render threads read every frame (one forwards, one backwards)
    // while the main thread hints, prerolls and prunes: each read shows its
    // own frame, whether the cache or the decoder answered it.
    TempFolder temp;
    MovieSpec spec;
    spec.frames = 24;
    const std::string path = temp / "threads.mov";
    writeMovie(path, spec);
    const std::shared_ptr<FLMovieClip> clip = openMovie(path);
    ASSERT_TRUE(clip);
    // One counter for each thread, so the two never write to the same integer. They are read only
    // after both threads are joined, which makes plain integers enough.
    std::vector<int> wrong(2, 0);
    auto reader = [&](int which) {
        for (int round = 0; round < 3; ++round)
            for (int k = 0; k < spec.frames; ++k) {
                // Thread 0 counts up and thread 1 counts down over the same frames, so they keep
                // pulling the shared clip to different places.
                const int n = which == 0 ? k : spec.frames - 1 - k;
                if (shownFrame(*clip, CMTimeMake(n, 24)) != n)
                    ++wrong[static_cast<std::size_t>(which)];
            }
    };
    std::thread forwards(reader, 0), backwards(reader, 1);
    for (int round = 0; round < 12; ++round) {
        clip->hintTokensWillImage(CMTimeMake(round, 30), tokens({{round, {round % 24, (round + 5) % 24}}}, 24),
                                  FLFrameRequest{});
        // The direction flips each round, so prerolled windows are replaced again and again while
        // the readers run.
        clip->prerollBegin(CMTimeMake(round * 2 % 24, 24), FLFrameRequest{}, round % 2 ? -1.0 : 1.0, nullptr);
        // In rounds 2, 5, 8 and 11 only the newest render time is kept, so frames also leave the
        // cache during the reads.
        if (round % 3 == 2)
            clip->pruneTokensExceptAtTime(CMTimeMake(round, 30), "t");
    }
    forwards.join();
    backwards.join();
    // Ending the preroll drops its window and pruning drops the hints. Either alone could leave
    // frames behind, and the list checked below has to be empty.
    clip->prerollEnd(kCMTimeZero, FLFrameRequest{});
    clip->pruneAllTokens("t");
    clip->waitForReadAhead();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
    EXPECT_TRUE(clip->getReadAheadFrames().empty());
}

TEST(FLMovieClip, VideoReadsDisplayReferredWithTheTagsItStates)
{
    // What players show a tag pair as: the values as sRGB for video
    // transfers on video primaries; the Rec. 709 profile otherwise.
    struct Tags {
        int primaries, transfer;
        bool displayReferred;
    };
    // Both codes count. Transfer 1 passes with primaries 1 and fails with primaries 9, while
    // primaries 1 pass with transfer 13 and fail with transfer 8.
    const Tags tags[] = {
        {1, 1, true}, {2, 2, true}, {1, 13, true}, {6, 6, true}, {5, 1, true},
        {9, 1, false}, {9, 14, false}, {1, 8, false}, {1, 18, false},
    };
    for (const Tags& t : tags)
        EXPECT_EQ(FLMovieClip::isDisplayReferredVideo(t.primaries, t.transfer), t.displayReferred)
            << t.primaries << ", " << t.transfer;

    // A flat frame of samples/hello's dark blue, written as a Rec. 709
    // ProRes and an sRGB H.264 movie, reads back as the same sRGB values.
    TempFolder temp;
    struct Movie {
        const char* name;
        FLMovieWriter::Codec codec;
        KWColorSpaceHandle space;
        int transfer;
        const char* transferName;
    };
    const Movie movies[] = {
        {"rec709.mov", FLMovieWriter::Codec::ProRes422HQ, KWColorSpaceCache::rec709(), 1, "bt709"},
        {"srgb.mp4", FLMovieWriter::Codec::H264, KWColorSpaceCache::sRGB(), 13, "iec61966-2-1"},
    };
    for (const Movie& m : movies) {
        SCOPED_TRACE(m.name);
        auto frame = KWCreateBitmap(32, 32, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                unsigned char* p = frame->getRowAddress(y) + 4 * x;
                p[0] = 25, p[1] = 38, p[2] = 77, p[3] = 255;
            }
        FLMovieWriter::Settings s;
        s.codec = m.codec;
        s.width = s.height = 32;
        s.colorSpace = m.space;
        FLMovieWriter writer;
        std::string error;
        const std::string path = temp.path() + "/" + m.name;
        ASSERT_TRUE(writer.open(path, s, &error)) << error;
        ASSERT_TRUE(writer.writeFrame(*frame, &error)) << error;
        // The movie is opened only after the writer has closed it successfully.
        ASSERT_TRUE(writer.close(&error)) << error;

        auto clip = openMovie(path);
        ASSERT_TRUE(clip);
        // The stated tags must tell the two movies apart by their transfer, 1 against 13, even
        // though both read back as the same colour.
        const FLMovieClip::ColorTags stated = clip->getColorTags();
        EXPECT_EQ(stated.primaries, 1);
        EXPECT_EQ(stated.transfer, m.transfer);
        EXPECT_EQ(stated.matrix, 1);
        EXPECT_EQ(stated.primariesName, "bt709");
        EXPECT_EQ(stated.transferName, m.transferName);
        EXPECT_EQ(stated.matrixName, "bt709");
        EXPECT_EQ(stated.rangeName, "tv");
        std::shared_ptr<KWBitmap> b;
        ASSERT_EQ(clip->getFrameAtIndex(0, b), kFLNoErr);
        // Both movies come back labelled sRGB, the one with the bt709 transfer too: its values are
        // passed on as they are and not converted.
        EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(b->getAttributes().colorSpace), KWColorSpaceCache::kSRGB);
        // 8 bits a channel, or 16 for the 10-bit ProRes.
        const bool deep = b->getChannelOrder() == KWPixelFormat::kRGBA16;
        // Goes to pixel 16 of row 16, the middle of the flat picture. Four components take 4 bytes
        // a pixel at 8 bits and 8 bytes at 16.
        const unsigned char* centre = b->getRowAddress(16) + (deep ? 8 : 4) * 16;
        const int want[3] = {25, 38, 77};
        for (int c = 0; c < 3; ++c) {
            std::uint16_t v = centre[c];
            // Copying the two bytes avoids reading a 16-bit value through a byte pointer.
            if (deep)
                std::memcpy(&v, centre + 2 * c, 2);
            // Brings 16 bits down to the 8-bit scale, so one table serves both movies: a stored
            // 6425 is 25. The tolerance covers the loss in both codecs.
            EXPECT_NEAR(deep ? v / 257.0 : double(v), want[c], 2.0) << "channel " << c;
        }
    }
}

TEST(FLMovieClip, AFileCutShortHasNoPicturePastWhatItHolds)
{
    // The index first: the file cut short opens, stating its 12 frames.
    TempFolder temp;
    MovieSpec spec;
    spec.frames = 12;
    spec.indexFirst = true;
    writeMovie(temp / "whole.mov", spec);
    std::vector<unsigned char> bytes;
    {
        std::ifstream in(temp / "whole.mov", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Keeps the first 60 percent of the bytes: the index, which was written in front, and part of
    // the frames.
    temp.write("cut.mov", std::string(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * 6 / 10)));
    const std::shared_ptr<FLMovieClip> whole = openMovie(temp / "whole.mov");
    const std::shared_ptr<FLMovieClip> cut = openMovie(temp / "cut.mov");
    ASSERT_TRUE(whole && cut);
    // How many frames survive depends on their coded sizes, so the test only demands some but not
    // all and works from the count the clip reports.
    const std::uint64_t held = cut->getFrameCount();
    ASSERT_GT(held, 0u);
    ASSERT_LT(held, 12u);
    // What the file holds reads as before; past it there is no picture,
    // and the error says why.
    EXPECT_EQ(shownFrame(*cut, CMTimeMake(0, 24)), 0);
    // The first frame that is missing and the last one the index states, so both ends of the gap
    // are tried.
    for (const std::int64_t frame : {static_cast<std::int64_t>(held), std::int64_t(11)}) {
        std::shared_ptr<KWBitmap> b;
        // 11/24 s lies within the stated 12 frames, so showing the last frame held would pass off
        // a wrong picture as right. The read has to fail and leave the bitmap empty.
        EXPECT_EQ(cut->getFrameAsBitmap(CMTimeMake(frame, 24), FLFrameRequest{}, b), kFLErrBadData) << frame;
        EXPECT_EQ(b, nullptr);
        EXPECT_NE(cut->getLastError().find("cut short: it holds " + std::to_string(held) + " of its 12 frames"),
                  std::string::npos)
            << cut->getLastError();
    }
    // A whole file shows its last frame past its end, as ever.
    EXPECT_EQ(whole->getFrameCount(), 12u);
    // 30/24 s is well past the twelve frames of a complete file. There the last frame, 11, is
    // held, unlike in the cut file.
    EXPECT_EQ(shownFrame(*whole, CMTimeMake(30, 24)), 11);
}
