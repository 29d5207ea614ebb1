// The PNG files of plexa render: 8-bit sRGB with its chunk, straight alpha,
// by the export colour mode; files appear whole.

#include "RenderOutput.h"

#include <imageio/KWImageIO.h>
#include <imageio/KWImageReader.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMD5.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace renderoutputtest {

using plexa::RenderOutput;

std::uint16_t half(float v)
{
    // Exact for the values used here (powers of two and their small sums).
    if (v == 0.0f)
        return 0;
    int exponent = 0;
    const float mantissa = std::frexp(v, &exponent); // v = m * 2^e, m in [0.5, 1)
    const auto bits = static_cast<std::uint16_t>((exponent + 14) << 10);
    return static_cast<std::uint16_t>(bits | static_cast<std::uint16_t>((mantissa * 2.0f - 1.0f) * 1024.0f));
}

/// A 2 x 1 bitmap: a premultiplied half-float pixel (0.25, 0.125, 0.5, 0.5)
/// and a transparent one.
std::shared_ptr<KWBitmap> halfBitmap()
{
    auto bitmap = std::make_shared<KWBitmap>(2, 1, KWPixelFormat::kRGBAHalf, KWColorSpaceCache::sRGB(), true);
    const std::array<std::uint16_t, 8> pixels{half(0.25f), half(0.125f), half(0.5f), half(0.5f), 0, 0, 0, 0};
    std::memcpy(bitmap->getRowAddress(0), pixels.data(), sizeof pixels);
    return bitmap;
}

std::vector<unsigned char> decodedPixels(const std::vector<unsigned char>& png, KWPixelFormat::ChannelOrder& order)
{
    std::shared_ptr<KWBitmap> decoded = KWImageIO::decodePNG(png.data(), png.size());
    order = decoded->getChannelOrder();
    const std::size_t n = static_cast<std::size_t>(decoded->getWidth()) *
                          static_cast<std::size_t>(KWPixelFormat::numChannels(order));
    const auto* row = decoded->getRowAddress(0);
    return std::vector<unsigned char>(row, row + n);
}

bool hasChunk(const std::vector<unsigned char>& png, const char* name)
{
    return std::search(png.begin(), png.end(), name, name + 4) != png.end();
}

TEST(RenderOutput, WritesEachColourModeAsEightBitSRGB)
{
    struct Case {
        unsigned mode;
        KWPixelFormat::ChannelOrder order;
        std::vector<unsigned char> pixels;
    };
    const Case cases[] = {
        // RGBA: colour divided by alpha.
        {RenderOutput::kRGBA, KWPixelFormat::kRGBA8, {128, 64, 255, 128, 0, 0, 0, 0}},
        // Opaque RGB: the colour over black (read back with an opaque alpha).
        {RenderOutput::kOpaqueRGB, KWPixelFormat::kRGBA8, {64, 32, 128, 255, 0, 0, 0, 255}},
        // Alpha as grey.
        {RenderOutput::kAlphaAsGray, KWPixelFormat::kGray8, {128, 0}},
        // Unknown modes are written as RGBA.
        {7, KWPixelFormat::kRGBA8, {128, 64, 255, 128, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> png = RenderOutput::encodeFrame(*halfBitmap(), c.mode);
        EXPECT_TRUE(hasChunk(png, "sRGB")) << c.mode;
        EXPECT_FALSE(hasChunk(png, "gAMA")) << c.mode;
        KWPixelFormat::ChannelOrder order;
        EXPECT_EQ(decodedPixels(png, order), c.pixels) << c.mode;
        EXPECT_EQ(order, c.order) << c.mode;
    }
}

TEST(RenderOutput, ConvertsLinearLightAndReadsEveryDepth)
{
    // Linear 0.5 is sRGB 0.735357 (187.5 of 255); 8-bit ARGB reads alike.
    auto linear = std::make_shared<KWBitmap>(1, 1, KWPixelFormat::kRGBAFloat, KWColorSpaceCache::linearRec709(), true);
    const float value[4] = {0.5f, 1.0f, 0.0f, 1.0f};
    std::memcpy(linear->getRowAddress(0), value, sizeof value);
    KWPixelFormat::ChannelOrder order;
    EXPECT_EQ(decodedPixels(RenderOutput::encodeFrame(*linear, RenderOutput::kRGBA), order),
              (std::vector<unsigned char>{188, 255, 0, 255}));

    auto argb = std::make_shared<KWBitmap>(1, 1, KWPixelFormat::kARGB8, KWColorSpaceCache::sRGB(), true);
    const unsigned char bytes[4] = {255, 51, 102, 153};
    std::memcpy(argb->getRowAddress(0), bytes, sizeof bytes);
    EXPECT_EQ(decodedPixels(RenderOutput::encodeFrame(*argb, RenderOutput::kRGBA), order),
              (std::vector<unsigned char>{51, 102, 153, 255}));

    KWBitmap empty(0, 0, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
    EXPECT_THROW(RenderOutput::encodeFrame(empty, RenderOutput::kRGBA), KWIllegalArgumentException);
}

/// A frame of smooth gradients under seeded noise, premultiplied, at 16
/// bits per channel, as the renderer hands them out.
std::shared_ptr<KWBitmap> gradientFrame(int width, int height)
{
    auto frame = std::make_shared<KWBitmap>(width, height, KWPixelFormat::kRGBA16, KWColorSpaceCache::sRGB(), true);
    std::uint32_t state = 12345u;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(frame->getRowAddress(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const std::uint16_t alpha = static_cast<std::uint16_t>(65535 * (x + y) / (width + height));
            for (int c = 0; c < 3; ++c)
                row[4 * x + c] = static_cast<std::uint16_t>((alpha / 65535.0) * ((c * 20000 + x * 150 + (state >> (8 + c)) % 3000) % 65536));
            row[4 * x + 3] = alpha;
        }
    }
    return frame;
}

TEST(RenderOutput, BothCompressionsGiveThePixelsAndTheSameBytesEachTime)
{
    const int width = 301, height = 97;
    const std::shared_ptr<KWBitmap> frame = gradientFrame(width, height);
    for (const unsigned mode : {RenderOutput::kRGBA, RenderOutput::kOpaqueRGB, RenderOutput::kAlphaAsGray}) {
        const std::vector<unsigned char> fast = RenderOutput::encodeFrame(*frame, mode);
        const std::vector<unsigned char> small = RenderOutput::encodeFrame(*frame, mode, RenderOutput::Compression::small);
        EXPECT_TRUE(hasChunk(fast, "sRGB") && hasChunk(small, "sRGB")) << mode;
        EXPECT_FALSE(hasChunk(fast, "gAMA") || hasChunk(small, "gAMA")) << mode;
        EXPECT_LE(small.size(), fast.size()) << mode;
        EXPECT_EQ(fast, RenderOutput::encodeFrame(*frame, mode)) << "the same bytes for the same pixels, mode " << mode;
        const std::shared_ptr<KWBitmap> a = KWImageIO::decodePNG(fast.data(), fast.size());
        const std::shared_ptr<KWBitmap> b = KWImageIO::decodePNG(small.data(), small.size());
        ASSERT_TRUE(a && b) << mode;
        ASSERT_EQ(a->getWidth(), width);
        ASSERT_EQ(a->getHeight(), height);
        ASSERT_EQ(a->getChannelOrder(), b->getChannelOrder());
        const std::size_t rowBytes = static_cast<std::size_t>(width) * KWPixelFormat::numChannels(a->getChannelOrder());
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(a->getRowAddress(y), b->getRowAddress(y), rowBytes), 0) << "row " << y << " mode " << mode;
    }
}

std::string md5Of(const std::vector<unsigned char>& bytes)
{
    std::string text;
    for (const std::uint8_t b : KWMD5::of(bytes.data(), bytes.size())) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

TEST(RenderOutput, EightBitPNGFilesKeepTheirBytes)
{
    // The digests of the files this writer made before it wrote other
    // formats and depths: 8-bit PNG output is byte for byte what it was.
    // (The quick PNG of a picture of one band of rows is libpng's file; the
    // tiny half frame's zlib stream is not, libpng sizing its window to the
    // picture: the same pixels, WritesEachColourModeAsEightBitSRGB.)
    const std::shared_ptr<KWBitmap> frame = gradientFrame(301, 97);
    struct Case {
        unsigned mode;
        RenderOutput::Compression compression;
        const char* md5;
    };
    const Case cases[] = {
        {RenderOutput::kRGBA, RenderOutput::Compression::fast, "f88b9870fbd53588e3188fc3365e3c36"},
        {RenderOutput::kRGBA, RenderOutput::Compression::small, "db8e5048b7f073868ea365ff8e3b2c45"},
        {RenderOutput::kOpaqueRGB, RenderOutput::Compression::fast, "565be7f9dc2f8557686239eb13cf3e1d"},
        {RenderOutput::kAlphaAsGray, RenderOutput::Compression::fast, "462900f51852c1326df15540fd91d0ff"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(md5Of(RenderOutput::encodeFrame(*frame, c.mode, c.compression)), c.md5) << c.mode;
    EXPECT_EQ(md5Of(RenderOutput::encodeFrame(*halfBitmap(), RenderOutput::kRGBA)), "4772b7d14b01be6355e8364d3a927a50");
}

TEST(RenderOutput, TheNameAndTheBitsChooseTheEncoding)
{
    struct Case {
        const char* name;
        std::optional<int> bits;
        KWImageFormat format; // kUnknown: refused
        int fileBits;
    };
    const Case cases[] = {
        {"f%04d.png", std::nullopt, KWImageFormat::kPNG, 8},
        {"f.png", 16, KWImageFormat::kPNG, 16},
        {"f.png", 32, KWImageFormat::kUnknown, 0},
        {"f.tif", std::nullopt, KWImageFormat::kTIFF, 8},
        {"f.tiff", 32, KWImageFormat::kTIFF, 32},
        {"f.exr", std::nullopt, KWImageFormat::kOpenEXR, 16},
        {"f.exr", 32, KWImageFormat::kOpenEXR, 32},
        {"f.exr", 8, KWImageFormat::kUnknown, 0},
        {"f.jpg", std::nullopt, KWImageFormat::kUnknown, 0},
    };
    for (const Case& c : cases) {
        std::string why;
        const std::optional<RenderOutput::Encoding> encoding = RenderOutput::encodingFor(c.name, c.bits, &why);
        if (c.format == KWImageFormat::kUnknown) {
            EXPECT_FALSE(encoding) << c.name;
            EXPECT_FALSE(why.empty()) << c.name;
            continue;
        }
        ASSERT_TRUE(encoding) << c.name << ": " << why;
        EXPECT_EQ(encoding->format, c.format) << c.name;
        EXPECT_EQ(encoding->bits, c.fileBits) << c.name;
    }
}

TEST(RenderOutput, RenderedFramesTurnOverIntoEveryFormat)
{
    // A rendered frame: bottom row first, premultiplied, sRGB-encoded at
    // half float. The bottom row holds sRGB 0.5 at alpha 0.5, the top row
    // is transparent.
    auto frame = std::make_shared<KWBitmap>(1, 2, KWPixelFormat::kRGBAHalf, KWColorSpaceCache::sRGB(), true);
    const std::array<std::uint16_t, 8> pixels{half(0.25f), half(0.25f), half(0.25f), half(0.5f), 0, 0, 0, 0};
    std::memcpy(frame->getRowAddress(0), pixels.data(), 8);
    std::memcpy(frame->getRowAddress(1), pixels.data() + 4, 8);
    auto encode = [&](KWImageFormat format, int bits) {
        RenderOutput::Encoding encoding;
        encoding.format = format;
        encoding.bits = bits;
        const std::vector<unsigned char> bytes = RenderOutput::encodeFrame(*frame, RenderOutput::kRGBA, encoding);
        return KWImageReader::decode(bytes.data(), bytes.size());
    };
    auto at16 = [](const KWBitmap& b, int y, int c) {
        std::uint16_t v;
        std::memcpy(&v, b.getRowAddress(y) + 2 * c, 2);
        return v;
    };
    for (const KWImageFormat format : {KWImageFormat::kPNG, KWImageFormat::kTIFF}) {
        const std::shared_ptr<KWBitmap> file = encode(format, 16);
        ASSERT_EQ(file->getChannelOrder(), KWPixelFormat::kRGBA16);
        EXPECT_EQ(at16(*file, 0, 3), 0);       // the top row first
        EXPECT_EQ(at16(*file, 1, 0), 32768);   // straight 0.5 of 65535, rounded to nearest
        EXPECT_EQ(at16(*file, 1, 3), 32768);
    }
    // OpenEXR: linear and premultiplied. sRGB 0.5 is linear 0.21404114,
    // times alpha 0.5: 0.10702057, the nearest half 0x2ED9 (0.10699463).
    const std::shared_ptr<KWBitmap> exr = encode(KWImageFormat::kOpenEXR, 16);
    ASSERT_EQ(exr->getChannelOrder(), KWPixelFormat::kRGBAHalf);
    EXPECT_EQ(at16(*exr, 0, 3), 0);
    EXPECT_EQ(at16(*exr, 1, 0), 0x2ED9);
    EXPECT_EQ(at16(*exr, 1, 3), 0x3800);
}

TEST(RenderOutput, WritesAtomicallyAndLeavesNothingOnFailure)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "plexa-output-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    const std::string file = (folder / "f.png").string();
    RenderOutput::writeAtomically(file, {1, 2, 3});
    RenderOutput::writeAtomically(file, {4, 5});
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\x04\x05"));
    EXPECT_THROW(RenderOutput::writeAtomically((folder / "missing" / "f.png").string(), {1}), KWIOException);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 1u); // no temporary left behind
    std::filesystem::remove_all(folder);
}

TEST(RenderOutput, AnAbandonedWriteLeavesNeitherFileNorTemporary)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "plexa-output-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    const std::string file = (folder / "f.png").string();
    bool asked = false;
    EXPECT_FALSE(RenderOutput::writeAtomically(file, {1, 2, 3}, [&] {
        asked = true;
        // The bytes sit in the temporary file beside the frame by now.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
            ++entries;
        EXPECT_EQ(entries, 1u);
        return false;
    }));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(RenderOutput::writeAtomically(file, {1}, [] { return true; }));
    EXPECT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove_all(folder);
}

TEST(RenderOutput, StaleTemporariesAreTheWritersOwnNames)
{
    // The temporary file of a write still open is of the form the cleaner
    // removes, and the cleaner leaves it while its writer holds it; the
    // same file left without a writer (what a killed writer leaves) goes,
    // in a relative folder too. Files are dated an hour back: one changed
    // since the run began is never taken for an abandoned one.
    namespace fs = std::filesystem;
    const auto anHourAgo = [] { return fs::file_time_type::clock::now() - std::chrono::hours(1); };
    std::string pattern = (fs::temp_directory_path() / "plexa-output-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const std::string file = (folder / "f.0001.png").string();
    std::vector<std::string> removed = {"not asked"};
    std::string temporary;
    EXPECT_FALSE(RenderOutput::writeAtomically(file, {1, 2}, [&] {
        for (const auto& entry : fs::directory_iterator(folder))
            temporary = entry.path().string();
        fs::last_write_time(temporary, anHourAgo());
        removed = RenderOutput::removeStaleTemporaries({file, (folder / "f.0002.png").string()});
        return false;
    }));
    EXPECT_EQ(removed, std::vector<std::string>{}) << "held by its writer";
    ASSERT_FALSE(temporary.empty());
    EXPECT_EQ(fs::path(temporary).filename().string().rfind(".f.0001.png.", 0), 0u) << temporary;
    EXPECT_TRUE(fs::is_empty(folder));
    std::ofstream(temporary) << "";
    fs::last_write_time(temporary, anHourAgo());
    EXPECT_EQ(RenderOutput::removeStaleTemporaries({file, (folder / "f.0002.png").string()}),
              std::vector<std::string>{temporary});
    EXPECT_TRUE(fs::is_empty(folder));

    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    std::ofstream(".g.png.abcDEF") << "";
    fs::last_write_time(".g.png.abcDEF", anHourAgo());
    EXPECT_EQ(RenderOutput::removeStaleTemporaries({"g.png"}), std::vector<std::string>{"./.g.png.abcDEF"});
    fs::current_path(previous);
    EXPECT_TRUE(fs::is_empty(folder));
    std::filesystem::remove_all(folder);
}

} // namespace renderoutputtest
