/*
 * Encodes small generated bitmaps as PNG bytes, decodes them again and compares the result with
 * the source, so the encoder and the decoder check each other. One helper makes a four-channel
 * bitmap whose bytes follow from the pixel's position, the other compares two bitmaps row by row.
 * The remaining checks work on the encoded bytes themselves: they are cut, overwritten or given a
 * colour profile before decoding, to pin down which input raises which exception and which colour
 * space a picture ends up with. Offsets into those bytes rest on the PNG layout of an 8-byte
 * signature followed by a 25-byte IHDR chunk.
 */
#include <imageio/KWImageIO.h>

#include <kernwell/KWBitmap_t.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include <support/ICCProfileFixture.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Gives each channel its own formula, so swapped channels, rows or columns change the bytes. Pixel
// (2, 1), for instance, is 83, 57, 51, 194. Larger sizes are allowed: the casts wrap modulo 256,
// so red at x = 7 is 283 - 256 = 27.
std::unique_ptr<KWBitmap_t<KWPixel4>> makeRGBA(int width, int height)
{
    auto result = std::make_unique<KWBitmap_t<KWPixel4>>(width, height, KWPixelFormat::kRGBA8,
        KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), false);
    KWBitmap_t<KWPixel4>& bitmap = *result;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = bitmap.getPixel<unsigned char>(x, y);
            p[0] = static_cast<unsigned char>(x * 40 + 3);
            p[1] = static_cast<unsigned char>(y * 50 + 7);
            p[2] = static_cast<unsigned char>((x + y) * 17);
            // Colour may exceed alpha, which only straight pixels can hold: at (4, 2) red is 163
            // and alpha 133. A round trip that premultiplied on the way would not return these
            // bytes.
            p[3] = static_cast<unsigned char>(255 - x * 30 - y);
        }
    return result;
}

// Compares size, channel order and pixel bytes, but not colour space or premultiplication, which
// callers check themselves. A failed ASSERT here leaves only this helper; the calling test carries
// on.
void expectSamePixels(const KWBitmap& a, const KWBitmap& b)
{
    ASSERT_EQ(a.getWidth(), b.getWidth());
    ASSERT_EQ(a.getHeight(), b.getHeight());
    // Has to hold before any row is read: rowBytes is worked out from a alone and is then used to
    // read b as well.
    ASSERT_EQ(a.getChannelOrder(), b.getChannelOrder());
    // Counts just the bytes that hold pixels, 5 * 4 = 20 for a five-pixel RGBA row, so any padding
    // at the end of a row stays out of the comparison.
    const std::size_t rowBytes =
        static_cast<std::size_t>(a.getWidth()) * static_cast<std::size_t>(a.getPixelFormat().getBytesPerPixel());
    for (int y = 0; y < a.getHeight(); ++y) {
        const std::vector<unsigned char> ra(a.getRowAddress(y), a.getRowAddress(y) + rowBytes);
        const std::vector<unsigned char> rb(b.getRowAddress(y), b.getRowAddress(y) + rowBytes);
        EXPECT_EQ(ra, rb) << "row " << y;
    }
}

} // namespace

TEST(KWImageIO, RGBARoundTripInMemoryAndThroughAFile)
{
    const std::unique_ptr<KWBitmap_t<KWPixel4>> sourcePtr = makeRGBA(5, 3);
    const KWBitmap_t<KWPixel4>& source = *sourcePtr;
    const std::vector<unsigned char> png = KWImageIO::encodePNG(source);
    ASSERT_TRUE(KWImageIO::isPNG(png.data(), png.size()));

    const std::shared_ptr<KWBitmap> decoded = KWImageIO::decodePNG(png.data(), png.size());
    ASSERT_NE(decoded, nullptr);
    // PNG stores straight alpha, and the decoder hands it on without multiplying it into the
    // colour.
    EXPECT_FALSE(decoded->isPremultiplied());
    expectSamePixels(source, *decoded);

    // The process id keeps test processes that run at the same time from writing each other's
    // file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("plexa_imageio_" + std::to_string(::getpid()) + ".png");
    KWImageIO::writePNG(source, KWURL(KWString(path.string())));
    const std::shared_ptr<KWBitmap> fromFile = KWImageIO::readPNG(KWURL(KWString(path.string())));
    // The decoded bitmap is already in memory, so the file can go before the comparison and a
    // pixel mismatch leaves nothing behind.
    std::filesystem::remove(path);
    expectSamePixels(source, *fromFile);
}

TEST(KWImageIO, OtherEightBitOrdersArriveAsStraightRGBAOrGray)
{
    // BGRA, premultiplied: the file holds straight colour in RGBA order.
    KWBitmap_t<KWPixel4> bgra(1, 1, KWPixelFormat::kBGRA8,
        KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), true);
    unsigned char* p = bgra.getPixel<unsigned char>(0, 0);
    p[0] = 20; p[1] = 40; p[2] = 64; p[3] = 128; // b, g, r, a (premultiplied)
    const std::vector<unsigned char> png = KWImageIO::encodePNG(bgra);
    const std::shared_ptr<KWBitmap> rgba = KWImageIO::decodePNG(png.data(), png.size());
    // The byte checks below index the pixel as r, g, b, a, so a different order has to stop the
    // test here.
    ASSERT_EQ(rgba->getChannelOrder(), KWPixelFormat::kRGBA8);
    const unsigned char* q = rgba->getRowAddress(0);
    EXPECT_EQ(q[0], 128); // 64 * 255 / 128, rounded
    // 40 * 255 / 128 is 79.7 and, for blue, 20 * 255 / 128 is 39.8; dividing without rounding
    // would give 79 and 39.
    EXPECT_EQ(q[1], 80);
    EXPECT_EQ(q[2], 40);
    EXPECT_EQ(q[3], 128);

    // The rows are 0, 100, 200 and 1, 101, 201. Grey has no alpha to undo, so the bytes must
    // return unchanged and still as a one-channel bitmap.
    KWBitmap_t<KWGrayPixel> gray(3, 2, KWPixelFormat::kGray8, KWColorSpaceCache::linearGray());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            *gray.getPixel<unsigned char>(x, y) = static_cast<unsigned char>(x * 100 + y);
    const std::vector<unsigned char> grayPNG = KWImageIO::encodePNG(gray);
    const std::shared_ptr<KWBitmap> grayBack = KWImageIO::decodePNG(grayPNG.data(), grayPNG.size());
    expectSamePixels(gray, *grayBack);
}

TEST(KWImageIO, BadInputIsRefusedWithAnException)
{
    const std::vector<unsigned char> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '!'};
    EXPECT_FALSE(KWImageIO::isPNG(garbage.data(), garbage.size()));
    // Ten bytes are more than the 8-byte signature needs, so this input is refused for its content
    // and not for its length.
    EXPECT_THROW(KWImageIO::decodePNG(garbage.data(), garbage.size()), KWIOException);
    EXPECT_THROW(KWImageIO::decodePNG(nullptr, 0), KWIOException);

    // A valid file cut short, and one whose pixel data is overwritten.
    std::vector<unsigned char> png = KWImageIO::encodePNG(*makeRGBA(16, 16));
    // The cuts leave the signature alone, then a header that ends right after the width (8 + 4 + 4
    // + 4 = 20), then half the file. The last one drops the 12-byte IEND chunk and one byte of the
    // checksum before it.
    for (std::size_t cut : {std::size_t(8), std::size_t(20), png.size() / 2, png.size() - 13}) {
        const std::vector<unsigned char> truncated(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_THROW(KWImageIO::decodePNG(truncated.data(), truncated.size()), KWIOException) << cut;
    }
    // The signature, the IHDR chunk and the closing 12-byte IEND chunk stay intact, so the file
    // still looks like a PNG from both ends. XOR with a nonzero value changes every byte it
    // touches.
    for (std::size_t i = 40; i + 12 < png.size(); ++i)
        png[i] = static_cast<unsigned char>(png[i] ^ 0x5a);
    EXPECT_THROW(KWImageIO::decodePNG(png.data(), png.size()), KWIOException);

    // Channel orders that are not 8-bit, and files that do not exist.
    const KWBitmap_t<KWPixel4> floats(2, 2, KWPixelFormat::kRGBAFloat,
        KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB));
    // An unsupported channel order is the caller's mistake and has its own exception type, apart
    // from the I/O failures around it.
    EXPECT_THROW(KWImageIO::encodePNG(floats), KWIllegalArgumentException);
    EXPECT_THROW(KWImageIO::readPNG(KWURL("/nonexistent/plexa/none.png")), KWIOException);
    EXPECT_THROW(KWImageIO::writePNG(*makeRGBA(1, 1), KWURL("/nonexistent/plexa/out.png")), KWIOException);
}

TEST(KWImageIO, ProbeReadsTheHeaderOnly)
{
    const std::vector<unsigned char> png = KWImageIO::encodePNG(*makeRGBA(7, 3));
    const KWImageIO::PNGHeader header = KWImageIO::probePNG(png.data(), png.size());
    // Unequal sides, 7 and 3, show up a swap of width and height.
    EXPECT_EQ(header.width, 7u);
    EXPECT_EQ(header.height, 3u);
    EXPECT_TRUE(header.colour);
    EXPECT_TRUE(header.alpha);
    const std::vector<unsigned char> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '!'};
    EXPECT_THROW(KWImageIO::probePNG(garbage.data(), garbage.size()), KWIOException);
    // Twenty bytes hold the signature and the width but not the height, so the probe cannot answer
    // and has to throw.
    EXPECT_THROW(KWImageIO::probePNG(png.data(), 20), KWIOException);
}

TEST(KWImageIO, AnEmbeddedProfileGivesTheColourSpace)
{
    const std::unique_ptr<KWBitmap_t<KWPixel4>> colour = makeRGBA(4, 3);
    // The bitmap carries no colour space of its own, so whatever space the decoded copy has comes
    // from the profile or from the decoder's default.
    KWBitmap_t<KWGrayPixel> gray(4, 3, KWPixelFormat::kGray8, KWColorSpaceHandle());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            *gray.getPixel<unsigned char>(x, y) = static_cast<unsigned char>(60 * x + y);
    const std::vector<unsigned char> linearGray = iccfixture::grayProfile(1.0, "Linear test grey");
    const KWColorSpaceHandle adobe = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kAdobeRGB1998);
    const KWColorSpaceHandle fixtureGray = KWColorSpaceHandle::createFromICCProfile(linearGray.data(), linearGray.size());
    ASSERT_TRUE(fixtureGray);

    // The bitmap pointers are borrowed from the locals above, which outlive the table. The
    // expected column shows the fallback: linear grey for a grey picture and sRGB for a colour
    // one.
    const struct {
        const char* what;
        const KWBitmap* bitmap;
        std::vector<unsigned char> profile;
        KWColorSpaceHandle expected;
    } cases[] = {
        {"Adobe RGB on colour", colour.get(), adobe.getICCProfile(), adobe},
        {"linear grey on grey", &gray, linearGray, fixtureGray},
        // A profile of the wrong model, or one that is no profile, is left out.
        {"RGB on grey", &gray, adobe.getICCProfile(), KWColorSpaceCache::linearGray()},
        {"grey on colour", colour.get(), linearGray, KWColorSpaceCache::sRGB()},
        {"garbage on colour", colour.get(), std::vector<unsigned char>(200, 7), KWColorSpaceCache::sRGB()},
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> png = KWImageIO::encodePNGWithProfile(*c.bitmap, c.profile);
        const std::shared_ptr<KWBitmap> back = KWImageIO::decodePNG(png.data(), png.size());
        ASSERT_NE(back, nullptr) << c.what;
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(back->getColorSpace(), c.expected)) << c.what;
        if (c.bitmap == &gray)
            expectSamePixels(gray, *back); // the numbers as they are in the file
    }
    // A cache profile arrives as the cache's space itself.
    const std::vector<unsigned char> adobePNG = KWImageIO::encodePNGWithProfile(*colour, adobe.getICCProfile());
    // Stricter than the comparison in the loop: the handle must carry the cache's ID, not merely
    // describe an equal space.
    EXPECT_EQ(KWImageIO::decodePNG(adobePNG.data(), adobePNG.size())->getColorSpace().getColorSpaceID(),
        KWColorSpaceCache::kAdobeRGB1998);

    // A damaged profile chunk (its compressed bytes overwritten) counts as
    // none; the picture still reads.
    std::vector<unsigned char> damaged = KWImageIO::encodePNGWithProfile(gray, linearGray);
    // Covers bytes 55 to 70: past the signature (8), IHDR (25) and the next chunk's length and
    // type (8), then 14 bytes into its data. This holds as long as the encoder writes the profile
    // chunk directly after IHDR.
    for (std::size_t i = 8 + 25 + 8 + 14; i < 8 + 25 + 8 + 30; ++i)
        damaged[i] = static_cast<unsigned char>(damaged[i] ^ 0xa5);
    const std::shared_ptr<KWBitmap> back = KWImageIO::decodePNG(damaged.data(), damaged.size());
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(back->getColorSpace(), KWColorSpaceCache::linearGray()));
    expectSamePixels(gray, *back);

    // An empty profile is refused when encoding, unlike a garbage one, which still yields a
    // readable picture.
    EXPECT_THROW(KWImageIO::encodePNGWithProfile(gray, {}), KWIllegalArgumentException);
}
