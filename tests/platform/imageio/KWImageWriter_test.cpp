// The still writers: PNG at 8 and 16 bits, TIFF at 8, 16 and 32-bit float,
// OpenEXR half and float; each read back by our own readers.

#include <imageio/KWImageReader.h>
#include <imageio/KWImageWriter.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWImageAttributes.h>

#include <gtest/gtest.h>

#include <Imath/half.h>
#include <tiffio.h>
#include <ImfChromaticities.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfStandardAttributes.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace imagewritertest {

using Options = KWImageWriter::Options;
using Channels = KWImageWriter::Channels;

// Reads channel c of pixel (x, y) as a T. T must have the width of the bitmap's samples, since
// sizeof(T) scales the offset: at x = 2, c = 3 in a four-channel 16-bit row, that is (2 * 4 + 3) *
// 2 = 22 bytes in. The copy through memcpy avoids alignment and aliasing trouble with a byte
// pointer. Neither the type nor the coordinates are checked, which is why tests assert the channel
// order first.
template <typename T>
T sample(const KWBitmap& b, int x, int y, int c)
{
    T v;
    std::memcpy(&v,
                b.getRowAddress(y) + (static_cast<std::size_t>(x) * KWPixelFormat::numChannels(b.getChannelOrder()) +
                                      static_cast<std::size_t>(c)) * sizeof(T),
                sizeof(T));
    return v;
}

// Converts to the nearest half and returns its bit pattern, so that halves can be stored and
// compared as 16-bit integers, exactly.
std::uint16_t halfBits(float v) { return Imath::half(v).bits(); }

/// A 1 x 2 float bitmap in linear Rec. 709, premultiplied: the top pixel an
/// opaque 0.5 grey, the bottom one 0.5 grey at alpha 0.5.
std::unique_ptr<KWBitmap> linearGrey()
{
    // The last argument marks the colour as premultiplied, so the bottom pixel stores 0.5 * 0.5 =
    // 0.25 beside its alpha of 0.5. A writer of straight alpha has to divide that back out.
    auto b = std::make_unique<KWBitmap>(1, 2, KWPixelFormat::kRGBAFloat, KWColorSpaceCache::linearRec709(), true);
    const float top[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float bottom[4] = {0.25f, 0.25f, 0.25f, 0.5f};
    std::memcpy(b->getRowAddress(0), top, sizeof top);
    std::memcpy(b->getRowAddress(1), bottom, sizeof bottom);
    return b;
}

// Decodes from memory without being told the format, so the bytes themselves must identify it.
std::shared_ptr<KWBitmap> readBack(const std::vector<unsigned char>& bytes)
{
    return KWImageReader::decode(bytes.data(), bytes.size());
}

// Sets the three choices that vary in nearly each test. The remaining fields, such as row order,
// compression and the parallel runner, keep their defaults until a test sets them.
Options options(KWImageFormat format, int bits, Channels channels = Channels::kRGBA)
{
    Options o;
    o.format = format;
    o.bits = bits;
    o.channels = channels;
    return o;
}

// One small linear picture goes through each writer, and the results are compared with numbers
// worked out by hand rather than with the writer's own output. That catches an error which writer
// and reader would share.
TEST(KWImageWriter, LinearHalfGreyGivesHandComputedSamples)
{
    // sRGB of linear 0.5: 1.055 * 0.5^(1 / 2.4) - 0.055 = 0.735356983...,
    // so 48191.62 of 65535 (48192), 187.516 of 255 (188); alpha 0.5 is
    // 32767.5 (32768) and 127.5 (128), rounded to nearest.
    const std::unique_ptr<KWBitmap> greyBitmap = linearGrey();
    const KWBitmap& grey = *greyBitmap;
    // The expected samples of one integer file: colour holds for both pixels, halfAlpha for the
    // bottom one.
    struct IntegerCase {
        KWImageFormat format;
        int bits;
        unsigned colour, halfAlpha;
    };
    const IntegerCase integers[] = {
        {KWImageFormat::kPNG, 16, 48192, 32768},
        {KWImageFormat::kTIFF, 16, 48192, 32768},
        {KWImageFormat::kPNG, 8, 188, 128},
        {KWImageFormat::kTIFF, 8, 188, 128},
    };
    for (const IntegerCase& c : integers) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.format)) + " at " + std::to_string(c.bits));
        const std::shared_ptr<KWBitmap> back = readBack(KWImageWriter::encode(grey, options(c.format, c.bits)));
        // Fatal, because the reads below choose their sample type from c.bits and would misread
        // any other layout.
        ASSERT_EQ(back->getChannelOrder(), c.bits == 16 ? KWPixelFormat::kRGBA16 : KWPixelFormat::kRGBA8);
        // Alpha has to be divided out before the sRGB curve is applied: 0.25 / 0.5 = 0.5 gives
        // 0.7354. Encoding first would give 0.537 for 0.25, and dividing that by 0.5 overshoots 1.
        EXPECT_FALSE(back->isPremultiplied());
        for (int ch = 0; ch < 3; ++ch) {
            // Straight colour: the half-covered pixel holds the same grey.
            EXPECT_EQ(c.bits == 16 ? sample<std::uint16_t>(*back, 0, 0, ch) : sample<std::uint8_t>(*back, 0, 0, ch),
                      c.colour);
            EXPECT_EQ(c.bits == 16 ? sample<std::uint16_t>(*back, 0, 1, ch) : sample<std::uint8_t>(*back, 0, 1, ch),
                      c.colour);
        }
        EXPECT_EQ(c.bits == 16 ? sample<std::uint16_t>(*back, 0, 1, 3) : sample<std::uint8_t>(*back, 0, 1, 3),
                  c.halfAlpha);
    }

    // Float TIFF: the sRGB value itself, as a float.
    const std::shared_ptr<KWBitmap> tiff = readBack(KWImageWriter::encode(grey, options(KWImageFormat::kTIFF, 32)));
    ASSERT_EQ(tiff->getChannelOrder(), KWPixelFormat::kRGBAFloat);
    // Colour has been through a power function, so it gets a small tolerance. Alpha takes no curve
    // and must come back as exactly 0.5.
    EXPECT_NEAR(sample<float>(*tiff, 0, 0, 0), 0.735356983f, 1e-6f);
    EXPECT_NEAR(sample<float>(*tiff, 0, 1, 1), 0.735356983f, 1e-6f);
    EXPECT_EQ(sample<float>(*tiff, 0, 1, 3), 0.5f);

    // OpenEXR: linear and premultiplied, exact halves (0.5 is 0x3800, 0.25
    // 0x3400, 1 0x3C00) and exact floats.
    const std::shared_ptr<KWBitmap> half = readBack(KWImageWriter::encode(grey, options(KWImageFormat::kOpenEXR, 16)));
    ASSERT_EQ(half->getChannelOrder(), KWPixelFormat::kRGBAHalf);
    EXPECT_TRUE(half->isPremultiplied());
    for (int ch = 0; ch < 3; ++ch) {
        // The bottom pixel stays at 0.25, half of the top one, because OpenEXR keeps the colour
        // multiplied by alpha.
        EXPECT_EQ(sample<std::uint16_t>(*half, 0, 0, ch), 0x3800);
        EXPECT_EQ(sample<std::uint16_t>(*half, 0, 1, ch), 0x3400);
    }
    EXPECT_EQ(sample<std::uint16_t>(*half, 0, 0, 3), 0x3C00);
    EXPECT_EQ(sample<std::uint16_t>(*half, 0, 1, 3), 0x3800);
    const std::shared_ptr<KWBitmap> full = readBack(KWImageWriter::encode(grey, options(KWImageFormat::kOpenEXR, 32)));
    ASSERT_EQ(full->getChannelOrder(), KWPixelFormat::kRGBAFloat);
    EXPECT_EQ(sample<float>(*full, 0, 0, 0), 0.5f);
    EXPECT_EQ(sample<float>(*full, 0, 1, 2), 0.25f);
    EXPECT_EQ(sample<float>(*full, 0, 1, 3), 0.5f);

    // sRGB-encoded colour into OpenEXR is taken back to linear light.
    KWBitmap encoded(1, 1, KWPixelFormat::kRGBA16, KWColorSpaceCache::sRGB(), false);
    // 48192 / 65535 is slightly above the sRGB value of 0.5 and decodes to about 0.500009. Halves
    // near 0.5 are 0.00049 apart, so that still rounds to 0x3800 and the comparison can be exact.
    const std::uint16_t p[4] = {48192, 48192, 48192, 65535};
    std::memcpy(encoded.getRowAddress(0), p, sizeof p);
    const std::shared_ptr<KWBitmap> linear =
        readBack(KWImageWriter::encode(encoded, options(KWImageFormat::kOpenEXR, 16)));
    EXPECT_EQ(sample<std::uint16_t>(*linear, 0, 0, 0), 0x3800);
}

/// A 5 x 3 bitmap already in a file's encoding: distinct values in every
/// sample, alpha from transparent to opaque.
std::unique_ptr<KWBitmap> fixture(KWPixelFormat::ChannelOrder order, const KWColorSpaceHandle& space,
                                  bool premultiplied)
{
    // The samples are made in the encoding named by order, space and premultiplied. A caller that
    // picks the file's own encoding can therefore expect the same bytes back, with no conversion
    // in between.
    auto bitmap = std::make_unique<KWBitmap>(5, 3, order, space, premultiplied);
    KWBitmap& b = *bitmap;
    const int channels = KWPixelFormat::numChannels(order);
    const int bits = KWPixelFormat::bitsPerChannel(order);
    const bool isHalf = KWPixelFormat::isHalfFloat(order);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < channels; ++c) {
                // Alpha is taken to be the last channel of an order that has one.
                const bool alpha = c == channels - 1 && KWPixelFormat::hasAlpha(order);
                // x + 5 * y runs from 0 to 14, so alpha goes from 0 at the first pixel to 1 at the
                // last.
                const float a = (x + 5 * y) / 14.0f;
                // The colour numerators run from 1 to 45 over the three colour channels without
                // repeating, so a swapped pixel, row or channel shows up. For example, x = 2, y =
                // 1, c = 1 gives (1 + 2 + 5 + 15) / 64 = 23 / 64. Colour stays below 1, so nothing
                // is clamped. In a straight bitmap the first pixel has colour under zero alpha; in
                // a premultiplied one it is all zero.
                const float v = alpha ? a : (1 + x + 5 * y + 15 * c) / 64.0f * (premultiplied ? a : 1.0f);
                unsigned char* at = b.getRowAddress(y) + (static_cast<std::size_t>(x) * channels + c) * (bits / 8);
                if (bits == 8) {
                    *at = static_cast<unsigned char>(std::lround(v * 255.0f));
                } else if (bits == 16) {
                    // Half and integer samples are both 16 bits wide, so the width alone cannot
                    // tell them apart and isHalf decides.
                    const std::uint16_t s =
                        isHalf ? halfBits(v) : static_cast<std::uint16_t>(std::lround(v * 65535.0f));
                    std::memcpy(at, &s, 2);
                } else {
                    std::memcpy(at, &v, 4);
                }
            }
    return bitmap;
}

// Compares stored bytes, so floats must match bit for bit: 0 and -0 would differ. Colour space and
// premultiplication are not compared; callers that care check them separately.
bool samePixels(const KWBitmap& a, const KWBitmap& b)
{
    // Has to come first, because the row length below is taken from a alone and is used to read
    // both bitmaps.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || a.getChannelOrder() != b.getChannelOrder())
        return false;
    // Counts the bytes of the pixels alone, so any padding at the end of a row is left out of the
    // comparison.
    const std::size_t row = static_cast<std::size_t>(a.getWidth()) * KWPixelFormat::numChannels(a.getChannelOrder()) *
                            KWPixelFormat::bitsPerChannel(a.getChannelOrder()) / 8;
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp(a.getRowAddress(y), b.getRowAddress(y), row) != 0)
            return false;
    return true;
}

/// The chromaticities of an OpenEXR file, read by OpenEXR itself.
Imf::Chromaticities exrChromaticities(const std::vector<unsigned char>& bytes)
{
    // Lets OpenEXR read from the vector instead of a file. It keeps a reference, so the vector
    // must outlive the stream; here both end with the function call at the latest.
    class Memory : public Imf::IStream {
    public:
        explicit Memory(const std::vector<unsigned char>& b) : Imf::IStream("memory"), _b(b) {}
        bool read(char c[], int n) override
        {
            std::memcpy(c, _b.data() + _pos, static_cast<std::size_t>(n));
            _pos += static_cast<std::size_t>(n);
            // The result says whether bytes remain after this read, as Imf::IStream defines it.
            // Reading the last byte therefore copies it and still returns false.
            return _pos < _b.size();
        }
        std::uint64_t tellg() override { return _pos; }
        void seekg(std::uint64_t pos) override { _pos = static_cast<std::size_t>(pos); }

    private:
        const std::vector<unsigned char>& _b;
        std::size_t _pos = 0;
    } stream(bytes);
    Imf::InputFile file(stream);
    // Each file passed through here is also checked for ZIP compression. The check is non-fatal
    // because the fatal gtest macros cannot be used in a function that returns a value.
    EXPECT_EQ(file.header().compression(), Imf::ZIP_COMPRESSION);
    // A default Chromaticities holds the Rec. 709 primaries, so a file without the attribute gives
    // the same answer as one tagged Rec. 709. To know that the attribute is present, look at the
    // colourTag from the reader's probe.
    return Imf::hasChromaticities(file.header()) ? Imf::chromaticities(file.header()) : Imf::Chromaticities();
}

// Each picture is already in the encoding of its file: sRGB and straight for PNG and TIFF, linear
// and premultiplied for OpenEXR. The writer then has nothing to convert, and the round trip can be
// held to identical bytes.
TEST(KWImageWriter, EveryFormatReadsBackAsWrittenWithItsColourTag)
{
    const KWColorSpaceHandle sRGB = KWColorSpaceCache::sRGB();
    const KWColorSpaceHandle linear = KWColorSpaceCache::linearRec709();
    struct Case {
        KWImageFormat format;
        int bits;
        KWPixelFormat::ChannelOrder order; // the file's own samples
        bool premultiplied;
        const char* tag; // what the reader's probe names
    };
    const Case cases[] = {
        {KWImageFormat::kPNG, 8, KWPixelFormat::kRGBA8, false, "sRGB"},
        {KWImageFormat::kPNG, 16, KWPixelFormat::kRGBA16, false, "sRGB"},
        {KWImageFormat::kTIFF, 8, KWPixelFormat::kRGBA8, false, "ICC profile"},
        {KWImageFormat::kTIFF, 16, KWPixelFormat::kRGBA16, false, "ICC profile"},
        {KWImageFormat::kTIFF, 32, KWPixelFormat::kRGBAFloat, false, "ICC profile"},
        {KWImageFormat::kOpenEXR, 16, KWPixelFormat::kRGBAHalf, true, "chromaticities"},
        {KWImageFormat::kOpenEXR, 32, KWPixelFormat::kRGBAFloat, true, "chromaticities"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.format)) + " at " + std::to_string(c.bits));
        const bool exr = c.format == KWImageFormat::kOpenEXR;
        const std::unique_ptr<KWBitmap> writtenBitmap =
            fixture(c.order, exr ? linear : sRGB, c.premultiplied);
        const KWBitmap& written = *writtenBitmap;
        const std::vector<unsigned char> bytes = KWImageWriter::encode(written, options(c.format, c.bits));
        const KWImageHeader header = KWImageReader::probe(bytes.data(), bytes.size());
        EXPECT_EQ(header.format, c.format);
        EXPECT_EQ(header.bitsPerComponent, static_cast<std::uint32_t>(c.bits));
        // OpenEXR is floating point at both of its depths here, TIFF at 32 bits only, and PNG not
        // at all.
        EXPECT_EQ(header.floatingPoint, exr || c.bits == 32);
        EXPECT_EQ(header.channels, 4u);
        EXPECT_EQ(header.colourTag, c.tag);
        const std::shared_ptr<KWBitmap> back = readBack(bytes);
        // This also requires straight files to keep the colour of the fully transparent first
        // pixel. Multiplying by alpha and dividing again would lose it.
        EXPECT_TRUE(samePixels(*back, written));
        EXPECT_EQ(back->isPremultiplied(), c.premultiplied);
        const KWColorSpaceHandle space = back->getAttributes().colorSpace;
        if (exr) {
            // The reader makes a linear space of the chromaticities: Rec. 709's.
            const Imf::Chromaticities ch = exrChromaticities(bytes);
            // Default-constructed, which in OpenEXR means the Rec. 709 primaries and white point.
            const Imf::Chromaticities rec709;
            EXPECT_EQ(ch.red, rec709.red);
            EXPECT_EQ(ch.green, rec709.green);
            EXPECT_EQ(ch.blue, rec709.blue);
            EXPECT_EQ(ch.white, rec709.white);
            // The space made from chromaticities is checked only for being there; the primaries
            // themselves were compared above.
            ASSERT_FALSE(space.isNull());
        } else {
            EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(space, sRGB));
        }
        // Written twice, the same bytes.
        EXPECT_EQ(KWImageWriter::encode(written, options(c.format, c.bits)), bytes);
    }
}

// Covers the options that change the picture on its way to the file: channel choice, row order,
// clamping and primaries. Expected samples are looked up in the source bitmap, so each check shows
// where a sample should have come from.
TEST(KWImageWriter, ChannelsRowOrderAndRec2020Primaries)
{
    const std::unique_ptr<KWBitmap> sRGBPictureBitmap =
        fixture(KWPixelFormat::kRGBA16, KWColorSpaceCache::sRGB(), false);
    const KWBitmap& sRGBPicture = *sRGBPictureBitmap;

    // Alpha alone as grey: a one-channel file, linear grey in TIFF.
    Options alphaOnly = options(KWImageFormat::kTIFF, 16, Channels::kAlphaAsGray);
    const std::vector<unsigned char> grey = KWImageWriter::encode(sRGBPicture, alphaOnly);
    const std::shared_ptr<KWBitmap> greyBack = readBack(grey);
    ASSERT_EQ(greyBack->getChannelOrder(), KWPixelFormat::kGray16);
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(greyBack->getAttributes().colorSpace,
                                                     KWColorSpaceCache::linearGray()));
    // Pixel (2, 1) has alpha 7 / 14 = 0.5, stored as 32768. It must arrive as the same integer,
    // with no transfer curve applied, which is what the linear grey tag promises.
    EXPECT_EQ(sample<std::uint16_t>(*greyBack, 2, 1, 0), sample<std::uint16_t>(sRGBPicture, 2, 1, 3));

    // Colour over black: three channels, colour times alpha.
    const std::vector<unsigned char> rgb =
        KWImageWriter::encode(sRGBPicture, options(KWImageFormat::kPNG, 16, Channels::kRGB));
    EXPECT_EQ(KWImageReader::probe(rgb.data(), rgb.size()).channels, 3u);
    const std::shared_ptr<KWBitmap> opaque = readBack(rgb);
    // Pixel (3, 2) has alpha 13 / 14 and red 14 / 64, stored as 60854 and 14336, so the file
    // should hold about 13312. The product is taken on the sRGB-encoded values, not in linear
    // light. The tolerance of 0.5 leaves room for rounding to the nearest integer and no more.
    const double a = sample<std::uint16_t>(sRGBPicture, 3, 2, 3) / 65535.0;
    EXPECT_NEAR(sample<std::uint16_t>(*opaque, 3, 2, 0), sample<std::uint16_t>(sRGBPicture, 3, 2, 0) * a, 0.5);

    // A bitmap stored bottom row first is turned over.
    Options turned = options(KWImageFormat::kPNG, 16);
    // Says that row 0 of the bitmap is the bottom of the picture. The files read back top row
    // first, so row y of the result is row 2 - y of the source.
    turned.bottomRowFirst = true;
    const std::shared_ptr<KWBitmap> flipped = readBack(KWImageWriter::encode(sRGBPicture, turned));
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(sample<std::uint16_t>(*flipped, 1, y, 0), sample<std::uint16_t>(sRGBPicture, 1, 2 - y, 0));
    const std::unique_ptr<KWBitmap> halfPictureBitmap =
        fixture(KWPixelFormat::kRGBAHalf, KWColorSpaceCache::linearRec709(), true);
    const KWBitmap& halfPicture = *halfPictureBitmap;
    // OpenEXR is tested separately, with the bitmap in that format's own encoding, so the turned
    // rows can be compared as exact half bits.
    Options turnedEXR = options(KWImageFormat::kOpenEXR, 16);
    turnedEXR.bottomRowFirst = true;
    const std::shared_ptr<KWBitmap> flippedEXR = readBack(KWImageWriter::encode(halfPicture, turnedEXR));
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(sample<std::uint16_t>(*flippedEXR, 4, y, 1), sample<std::uint16_t>(halfPicture, 4, 2 - y, 1));

    // Alpha alone in OpenEXR: a Y channel.
    const std::shared_ptr<KWBitmap> alphaEXR =
        readBack(KWImageWriter::encode(halfPicture, options(KWImageFormat::kOpenEXR, 16, Channels::kAlphaAsGray)));
    ASSERT_EQ(alphaEXR->getChannelOrder(), KWPixelFormat::kGrayHalf);
    // Alpha is copied as a half, bit for bit, just as the integer file copies it as an integer.
    EXPECT_EQ(sample<std::uint16_t>(*alphaEXR, 3, 1, 0), sample<std::uint16_t>(halfPicture, 3, 1, 3));

    // Float TIFF keeps values above 1: linear 2 is sRGB 1.055 * 2^(1 / 2.4)
    // - 0.055 = 1.3532; integer files clamp it to their maximum.
    KWBitmap bright(1, 1, KWPixelFormat::kRGBAFloat, KWColorSpaceCache::linearRec709(), false);
    const float two[4] = {2.0f, 0.5f, 0.0f, 1.0f};
    std::memcpy(bright.getRowAddress(0), two, sizeof two);
    // The alpha is 1, so the division by alpha changes nothing and the result depends on the curve
    // alone.
    EXPECT_NEAR(sample<float>(*readBack(KWImageWriter::encode(bright, options(KWImageFormat::kTIFF, 32))), 0, 0, 0),
                1.3532f, 1e-4f);
    EXPECT_EQ(sample<std::uint16_t>(*readBack(KWImageWriter::encode(bright, options(KWImageFormat::kTIFF, 16))), 0, 0, 0),
              65535);

    // Linear Rec. 2020 keeps its primaries in OpenEXR.
    const std::unique_ptr<KWBitmap> wideBitmap =
        fixture(KWPixelFormat::kRGBAFloat, KWColorSpaceCache::linearRec2020(), true);
    const KWBitmap& wide = *wideBitmap;
    const std::vector<unsigned char> wideEXR = KWImageWriter::encode(wide, options(KWImageFormat::kOpenEXR, 32));
    // These are the Rec. 2020 primaries. Since they differ from the Rec. 709 defaults, this check
    // also fails if the attribute is missing.
    const Imf::Chromaticities ch = exrChromaticities(wideEXR);
    EXPECT_FLOAT_EQ(ch.red.x, 0.708f);
    EXPECT_FLOAT_EQ(ch.green.y, 0.797f);
    EXPECT_FLOAT_EQ(ch.blue.x, 0.131f);
    // The samples must be untouched: converting them to other primaries while keeping the tag
    // would change the colours.
    EXPECT_TRUE(samePixels(*readBack(wideEXR), wide));
}

/// A width x height bitmap of seeded noise, straight alpha, in sRGB: the
/// file's own samples at 8 or 16 bits.
std::unique_ptr<KWBitmap> noise(int width, int height, KWPixelFormat::ChannelOrder order)
{
    // Fills raw bytes without regard to samples, so a 16-bit sample is two neighbouring bytes and
    // alpha varies like the colour. The seed is fixed, so each run gets the same picture.
    auto b = std::make_unique<KWBitmap>(width, height, order, KWColorSpaceCache::sRGB(), false);
    const std::size_t row = static_cast<std::size_t>(width) * KWPixelFormat::numChannels(order) *
                            KWPixelFormat::bitsPerChannel(order) / 8;
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < row; ++i) {
            // A linear congruential generator that wraps modulo 2^32. Its low bits repeat after
            // short periods, so the noise is taken from the top byte.
            state = state * 1664525u + 1013904223u;
            // Runs of equal bytes among the noise, as rendered frames have.
            b->getRowAddress(y)[i] = (y / 7) % 2 ? static_cast<unsigned char>(state >> 24)
                                                 : static_cast<unsigned char>(i / 64 + y);
        }
    // Rows alternate in groups of seven: 0 to 6 hold runs of 64 equal bytes, 7 to 13 noise, and so
    // on. The sum i / 64 + y passes 255 in lower rows and wraps in the cast to a byte.
    return b;
}

// Encodes one picture with the default runner and with a threaded one that starts the bands in
// reverse, and demands the same bytes. The output must not depend on the order in which bands
// finish or on the thread that runs them.
TEST(KWImageWriter, PNGOfManyBandsIsThePictureWhoeverRunsTheBands)
{
    // fileChannels is the number of channels the probe should find in the file, which differs from
    // the bitmap's own four when the alpha is dropped or written alone.
    struct Case {
        KWPixelFormat::ChannelOrder order;
        int bits;
        Channels channels;
        unsigned fileChannels;
    };
    const Case cases[] = {
        {KWPixelFormat::kRGBA8, 8, Channels::kRGBA, 4},
        {KWPixelFormat::kRGBA16, 16, Channels::kRGBA, 4},
        {KWPixelFormat::kRGBA8, 8, Channels::kRGB, 3},
        {KWPixelFormat::kRGBA8, 8, Channels::kAlphaAsGray, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, channels " + std::to_string(static_cast<int>(c.channels)));
        // 700 x 403: several bands of rows, the last one short.
        const std::unique_ptr<KWBitmap> picture = noise(700, 403, c.order);
        Options serial = options(KWImageFormat::kPNG, c.bits, c.channels);
        const std::vector<unsigned char> bytes = KWImageWriter::encode(*picture, serial);

        // Bands run at once, the last first, each on a thread of its own.
        Options parallel = serial;
        int largestCount = 0;
        // The runner has to call fn once for each index from 0 to count - 1 and return only when
        // all calls are done. The joins ensure that, and they also make it sound for the threads
        // to hold fn by reference.
        parallel.parallel = [&](int count, const std::function<void(int)>& fn) {
            largestCount = std::max(largestCount, count);
            std::vector<std::thread> threads;
            for (int i = count - 1; i >= 0; --i)
                threads.emplace_back([&fn, i] { fn(i); });
            for (std::thread& t : threads)
                t.join();
        };
        EXPECT_EQ(KWImageWriter::encode(*picture, parallel), bytes);
        // Without this, a picture that fitted into one band would pass the comparison above
        // without testing anything.
        EXPECT_GT(largestCount, 1);

        // libpng reads the bands' stream as the picture; the small file
        // (libpng's own) holds the same pixels.
        EXPECT_EQ(KWImageReader::probe(bytes.data(), bytes.size()).channels, c.fileChannels);
        const std::shared_ptr<KWBitmap> back = readBack(bytes);
        ASSERT_TRUE(back);
        Options small = serial;
        // The two compression settings may give different bytes, so the comparison is made on the
        // decoded pixels.
        small.compression = KWImageWriter::Compression::kSmall;
        const std::shared_ptr<KWBitmap> smallBack = readBack(KWImageWriter::encode(*picture, small));
        ASSERT_TRUE(smallBack);
        EXPECT_TRUE(samePixels(*back, *smallBack));
        // With the other channel choices the file has fewer channels than the source, so
        // samePixels would return false on the channel order alone.
        if (c.channels == Channels::kRGBA) {
            EXPECT_TRUE(samePixels(*back, *picture));
        }
    }
}

// The picture is a single row of opaque, straight sRGB floats with the test values in red. No
// curve, alpha or primaries come into play, so what is tested is the step from float to integer.
TEST(KWImageWriter, IntegerSamplesRoundHalvesUpAsLround)
{
    // Values at and on either side of every half step of 8 and 16 bits.
    for (const int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const float maximum = bits == 8 ? 255.0f : 65535.0f;
        std::vector<float> values;
        // At 8 bits k visits each of the 255 half steps. At 16 bits a stride of 97 picks 676 of
        // them, which keeps the row to 676 * 3 + 4 = 2032 pixels.
        for (int k = 0; k < static_cast<int>(maximum); k += bits == 8 ? 1 : 97) {
            const float half = (static_cast<float>(k) + 0.5f) / maximum;
            // Adds the float just below and the one just above each half step, where a slightly
            // different rounding method would first give another integer.
            values.insert(values.end(), {half, std::nextafter(half, 0.0f), std::nextafter(half, 1.0f)});
        }
        // 0.49999997 is the float just below 0.5. Adding 0.5 to it in float arithmetic gives
        // exactly 1, so rounding by floor(v + 0.5) would return 1 where lround returns 0. The ends
        // of the range, 0 and 1, are included too.
        values.insert(values.end(), {0.49999997f / maximum, 1.0f / maximum, 1.0f, 0.0f});
        const int width = static_cast<int>(values.size());
        KWBitmap picture(width, 1, KWPixelFormat::kRGBAFloat, KWColorSpaceCache::sRGB(), false);
        for (int x = 0; x < width; ++x) {
            const float p[4] = {values[static_cast<std::size_t>(x)], 0.0f, 0.0f, 1.0f};
            // A pixel is four floats, so 16 bytes.
            std::memcpy(picture.getRowAddress(0) + 16 * static_cast<std::size_t>(x), p, sizeof p);
        }
        const std::shared_ptr<KWBitmap> back =
            readBack(KWImageWriter::encode(picture, options(KWImageFormat::kPNG, bits)));
        ASSERT_TRUE(back);
        for (int x = 0; x < width; ++x) {
            // Computed from the same float that the bitmap holds. It does not matter, then, that
            // (k + 0.5) / maximum is itself rounded and may fall a little to either side of the
            // true half step.
            const long expected = std::lround(values[static_cast<std::size_t>(x)] * maximum);
            const long got = bits == 8 ? sample<std::uint8_t>(*back, x, 0, 0) : sample<std::uint16_t>(*back, x, 0, 0);
            ASSERT_EQ(got, expected) << "value " << values[static_cast<std::size_t>(x)];
        }
    }
}

// Rendered frames can hold values that a straight 8-bit file cannot, such as negative colour,
// alpha above 1 and NaN. The test redoes the conversion in plain scalar code, from the values the
// bitmap really holds, and compares each sample.
TEST(KWImageWriter, RenderedHalfAndFloatFramesGiveStraightRoundedSamples)
{
    // Premultiplied frames in sRGB, as rendered: colour over alpha, both
    // clamped to 0..1 and rounded; edge values among seeded ones.
    const float edges[][4] = {
        {0.5f, 0.25f, 0.0f, 0.0f},   {0.3f, 0.2f, 0.1f, 0.5f},  {0.9f, -0.2f, 0.4f, 0.6f},
        {0.5f, 0.5f, 0.5f, 1.5f},    {2.0f, 1.0f, 0.0f, 1.0f},  {std::nanf(""), 0.2f, 0.2f, 0.4f},
        {0.2f, 0.2f, 0.2f, std::nanf("")}, {0.001f, 0.002f, 0.003f, 0.004f},
    };
    for (const KWPixelFormat::ChannelOrder order : {KWPixelFormat::kRGBAHalf, KWPixelFormat::kRGBAFloat}) {
        SCOPED_TRACE(static_cast<int>(order));
        const bool half = order == KWPixelFormat::kRGBAHalf;
        const int width = 40, height = 3;
        KWBitmap frame(width, height, order, KWColorSpaceCache::sRGB(), true);
        std::uint32_t state = 99;
        // Taken after the conversion to half, because rounding to half can shift the final
        // integer. Expectations computed from the unrounded floats could be off by one.
        std::vector<float> stored; // what the bitmap holds, as floats
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                float p[4];
                // Index of the pixel in reading order. The first eight pixels take the rows of
                // edges, the rest seeded values.
                const std::size_t e = static_cast<std::size_t>(x + width * y);
                for (int c = 0; c < 4; ++c) {
                    state = state * 1664525u + 1013904223u;
                    // The top 24 bits over 2^24 give a value from 0 up to but not including 1,
                    // which a float holds exactly.
                    p[c] = e < std::size(edges) ? edges[e][c] : (state >> 8) / 16777216.0f;
                }
                // Seeded colours are multiplied by their alpha to make valid premultiplied pixels.
                // The edge values go in as listed, since some are meant to break that rule.
                if (e >= std::size(edges))
                    for (int c = 0; c < 3; ++c)
                        p[c] *= p[3];
                unsigned char* at = frame.getRowAddress(y) + static_cast<std::size_t>(x) * (half ? 8 : 16);
                for (int c = 0; c < 4; ++c) {
                    if (half) {
                        const Imath::half h(p[c]);
                        const std::uint16_t bits = h.bits();
                        std::memcpy(at + 2 * c, &bits, 2);
                        stored.push_back(static_cast<float>(h));
                    } else {
                        std::memcpy(at + 4 * c, &p[c], 4);
                        stored.push_back(p[c]);
                    }
                }
            }
        const std::shared_ptr<KWBitmap> back = readBack(KWImageWriter::encode(frame, options(KWImageFormat::kPNG, 8)));
        ASSERT_TRUE(back);
        auto rounded = [](float v) {
            // Written as !(v > 0) rather than v <= 0 so that NaN, for which both comparisons are
            // false, ends up as 0.
            return !(v > 0.0f) ? 0L : v >= 1.0f ? 255L : std::lround(v * 255.0f);
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float* p = &stored[4 * static_cast<std::size_t>(x + width * y)];
                // Clamped before it is used as a divisor, so a pixel of 0.5 at alpha 1.5 stays 0.5
                // and gives 128. Zero and NaN alpha both become 0.
                const float alpha = p[3] > 0.0f ? std::min(p[3], 1.0f) : 0.0f;
                for (int c = 0; c < 4; ++c) {
                    // Zero alpha gives zero colour instead of a division by zero. For the edge
                    // (0.9, -0.2, 0.4, 0.6) the quotients are 1.5, -0.33 and 0.67, so the file
                    // should hold 255, 0, 170 and alpha 153.
                    const float v = c == 3 ? alpha : alpha > 0.0f ? p[c] / alpha : 0.0f;
                    ASSERT_EQ(sample<std::uint8_t>(*back, x, y, c), rounded(v)) << x << ", " << y << " channel " << c;
                }
            }
    }
}

// Gives each test an empty folder of its own and removes it afterwards, so that a test can detect
// stray temporary files by asking whether the folder is empty.
class KWImageWriterFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder. Tests within one process reuse the name one after another.
        _dir = std::filesystem::temp_directory_path() / ("plexa-imagewriter-" + std::to_string(::getpid()));
        std::filesystem::create_directories(_dir);
    }
    void TearDown() override
    {
        // A test may end while the folder is still read-only, and its entries could not be removed
        // then. The owner's rights therefore come back first.
        std::filesystem::permissions(_dir, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(_dir);
    }
    bool folderIsEmpty() const { return std::filesystem::is_empty(_dir); }

    std::filesystem::path _dir;
};

// Writes the same float picture at the three depths and inspects the tags through libtiff, so the
// file is judged by something other than the project's own reader.
TEST_F(KWImageWriterFileTest, TIFFIsDeflatedWithAnEmbeddedProfileOfNoDate)
{
    // Read by libtiff itself: the tags our reader does not look at too.
    const std::unique_ptr<KWBitmap> picture = fixture(KWPixelFormat::kRGBAFloat, KWColorSpaceCache::sRGB(), false);
    for (const int bits : {8, 16, 32}) {
        SCOPED_TRACE(bits);
        const std::string file = (_dir / ("f" + std::to_string(bits) + ".tif")).string();
        KWImageWriter::write(*picture, file, options(KWImageFormat::kTIFF, bits));
        TIFF* tif = TIFFOpen(file.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        // TIFFGetField is variadic and writes through whatever pointers it gets, so these types
        // must match the tags: 16 bits for the short values and the sample count, 32 for the
        // profile length.
        std::uint16_t compression = 0, format = 0, extraCount = 0, depth = 0;
        std::uint16_t* extra = nullptr;
        std::uint32_t length = 0;
        void* profile = nullptr;
        EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression));
        EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
        // The Defaulted form fills in the standard's default where a file leaves the tag out, so
        // the check is on the meaning and not on the tag being there.
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
        EXPECT_EQ(format, bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &depth);
        EXPECT_EQ(depth, bits);
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra));
        ASSERT_EQ(extraCount, 1);
        // Unassociated alpha is TIFF's term for straight alpha: the colour has not been multiplied
        // by it.
        EXPECT_EQ(extra[0], EXTRASAMPLE_UNASSALPHA);
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_ICCPROFILE, &length, &profile));
        // An ICC profile starts with a header of 128 bytes, so the fixed offsets read below lie
        // inside the data. Bytes 24 to 35 hold the creation date and bytes 84 to 99 the profile
        // ID.
        ASSERT_GE(length, 128u);
        const auto* bytes = static_cast<const unsigned char*>(profile);
        // Equal pictures give equal files whenever the profile was made:
        // no creation date, no profile ID.
        EXPECT_TRUE(std::all_of(bytes + 24, bytes + 36, [](unsigned char b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(bytes + 84, bytes + 100, [](unsigned char b) { return b == 0; }));
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(KWColorSpaceHandle::createFromICCProfile(bytes, length),
                                                         KWColorSpaceCache::sRGB()));
        // The extra and profile pointers refer to memory owned by the TIFF handle, so it is closed
        // after their last use.
        TIFFClose(tif);
    }
}

TEST(KWImageWriter, FormatsByNameAndTheDepthsEachTakes)
{
    struct Case {
        const char* name;
        KWImageFormat format;
    };
    // The table fixes the rules: the last extension counts, it must be in lower case, and there
    // has to be a name before the dot. A format that is read but not written, such as JPEG, is
    // unknown here.
    const Case names[] = {
        {"a.png", KWImageFormat::kPNG},     {"out/a.0001.tif", KWImageFormat::kTIFF},
        {"a.tiff", KWImageFormat::kTIFF},   {"a.exr", KWImageFormat::kOpenEXR},
        {"a.PNG", KWImageFormat::kUnknown}, {"a.jpg", KWImageFormat::kUnknown},
        {".png", KWImageFormat::kUnknown},  {"png", KWImageFormat::kUnknown},
    };
    for (const Case& c : names)
        EXPECT_EQ(KWImageWriter::formatForName(c.name), c.format) << c.name;
    EXPECT_EQ(KWImageWriter::defaultBits(KWImageFormat::kOpenEXR), 16);
    EXPECT_EQ(KWImageWriter::defaultBits(KWImageFormat::kTIFF), 8);

    struct Depth {
        KWImageFormat format;
        int bits;
        bool written;
    };
    // Pairs each format with depths inside and outside its range. JPEG appears as a format that is
    // refused even at 8 bits.
    const Depth depths[] = {
        {KWImageFormat::kPNG, 8, true},       {KWImageFormat::kPNG, 16, true},      {KWImageFormat::kPNG, 32, false},
        {KWImageFormat::kTIFF, 8, true},      {KWImageFormat::kTIFF, 16, true},     {KWImageFormat::kTIFF, 32, true},
        {KWImageFormat::kTIFF, 12, false},    {KWImageFormat::kOpenEXR, 8, false},  {KWImageFormat::kOpenEXR, 16, true},
        {KWImageFormat::kOpenEXR, 32, true},  {KWImageFormat::kJPEG, 8, false},
    };
    const std::unique_ptr<KWBitmap> pictureBitmap =
        fixture(KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    const KWBitmap& picture = *pictureBitmap;
    for (const Depth& d : depths) {
        SCOPED_TRACE(std::to_string(static_cast<int>(d.format)) + " at " + std::to_string(d.bits));
        // checkDepth returns an empty string for a depth it accepts and a message otherwise.
        // encode must refuse the same pairs, so a caller can ask first and rely on the answer.
        EXPECT_EQ(KWImageWriter::checkDepth(d.format, d.bits).empty(), d.written);
        if (!d.written) {
            EXPECT_THROW(KWImageWriter::encode(picture, options(d.format, d.bits)), KWIllegalArgumentException);
        }
    }
    // The exact wording is part of the contract; changing the message means changing this line.
    EXPECT_EQ(KWImageWriter::checkDepth(KWImageFormat::kPNG, 32), "PNG is written at 8 or 16 bits, not 32");
}

// Goes through a write that succeeds, one that is abandoned, and three that fail for different
// reasons. After each of the last four the folder must be empty, so neither a partial target nor a
// temporary file may stay behind.
TEST_F(KWImageWriterFileTest, WritesWholeFilesAndLeavesNothingWhenAWriteFails)
{
    const std::unique_ptr<KWBitmap> pictureBitmap =
        fixture(KWPixelFormat::kRGBAFloat, KWColorSpaceCache::linearRec709(), true);
    const KWBitmap& picture = *pictureBitmap;
    const std::string file = (_dir / "f.exr").string();
    KWImageWriter::write(picture, file, options(KWImageFormat::kOpenEXR, 32));
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> onDisk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(onDisk, KWImageWriter::encode(picture, options(KWImageFormat::kOpenEXR, 32)));
    // The finished file has to go, or the checks for an empty folder below would find it. Its
    // bytes stay in onDisk as the payload of the next write.
    std::filesystem::remove(file);

    // Abandoned once the bytes are in the temporary file.
    EXPECT_FALSE(KWImageWriter::writeAtomically(file, onDisk, [] { return false; }));
    EXPECT_TRUE(folderIsEmpty());

    // A write that fails midway (the file-size limit stops it after 4 KiB,
    // as a full disk would): an error, and no temporary file left.
    const std::vector<unsigned char> large(256 << 10, 7);
    // The saved limit is put back later. The limit applies to the whole process, so leaving it
    // lowered would break the writes of later tests.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write goes past the limit. Ignored, it lets the
    // write fail with an error code instead, which the writer can turn into an exception.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. An unprivileged process may raise that again up to the hard
    // limit, but could not undo a lowered hard limit.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // A flag carries the result past the restoring calls, so a failure is reported once the limit
    // is lifted. The report may itself go to a file, which the limit would cut short.
    bool threw = false;
    try {
        KWImageWriter::writeAtomically(file, large);
    } catch (const KWIOException&) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(threw);
    EXPECT_TRUE(folderIsEmpty());

    // A folder that cannot take a file (the mode stops all but root).
    if (::geteuid() != 0) {
        // Without the write right no entry can be created in the folder. Read and search rights
        // remain, so it can still be looked into.
        std::filesystem::permissions(_dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_THROW(KWImageWriter::write(picture, file, options(KWImageFormat::kTIFF, 16)), KWIOException);
        // Restored before the next check, since the last write below needs to fail for its missing
        // folder and not for the mode.
        std::filesystem::permissions(_dir, std::filesystem::perms::owner_all);
        EXPECT_TRUE(folderIsEmpty());
    }
    // A folder that is not there.
    EXPECT_THROW(KWImageWriter::write(picture, (_dir / "missing" / "f.png").string(), options(KWImageFormat::kPNG, 16)),
                 KWIOException);
    // Also shows that the writer did not create the missing folder on its own, because that would
    // count as an entry here.
    EXPECT_TRUE(folderIsEmpty());
}

} // namespace imagewritertest
