/*
 * Generates image files in several formats, runs them through detection, header probing and
 * decoding, and compares the results with the sample functions that supply the expected pixel
 * values. Files go into a per-process temporary directory that the fixture makes and removes
 * around each test; they are read back either by path or as a byte vector that can be cut and
 * patched. The later tests turn to limits, damaged input and reduced decoding. There the order
 * matters: a limit has to refuse a picture from its header, and a reduced picture is judged
 * against a whole decode of the same bytes.
 */
#include <imageio/KWImageIO.h>
#include <imageio/KWImageReader.h>
#include <imageio/KWLoadBitmap.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWImageAttributes.h>

#include <support/ICCProfileFixture.h>
#include <support/ImageFixtures.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <lcms2.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace imagefixtures;

namespace {

// Gives each test a directory of its own for the files it writes. The name depends only on the
// process id, so tests in one process use the same path one after another and rely on TearDown to
// empty it.
class KWImageReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _dir = std::filesystem::temp_directory_path() / ("plexa-imagereader-" + std::to_string(::getpid()));
        // Accepts a directory that is already there, so a leftover from an earlier process with
        // the same id does not fail the test.
        std::filesystem::create_directories(_dir);
    }
    // GoogleTest also runs this after a failed ASSERT in the test body, so the files go away in
    // that case too.
    void TearDown() override { std::filesystem::remove_all(_dir); }
    std::string path(const std::string& name) const { return (_dir / name).string(); }

    std::filesystem::path _dir;
};

// Reads one channel of a pixel as a T. The index counts in units of T, so T must be exactly as
// wide as one channel: for 16-bit RGBA, x = 2 and c = 1 give element 9, which is byte 18 of the
// row. Neither the type nor the bounds are checked.
template <typename T>
T channel(const KWBitmap& b, int x, int y, int c)
{
    return reinterpret_cast<const T*>(b.getRowAddress(y))[x * b.getPixelFormat().getNumChannels() + c];
}

/// The red tone curve of a space's profile at v, read back through lcms.
double redCurveAt(const KWColorSpaceHandle& space, double v)
{
    const std::vector<unsigned char> icc = space.getICCProfile();
    cmsHPROFILE p = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    // The curve belongs to the open profile, so it is evaluated before the profile is closed and
    // is not freed here.
    auto* curve = static_cast<cmsToneCurve*>(cmsReadTag(p, cmsSigRedTRCTag));
    // A profile without a red curve yields -1, which is far outside the 0 to 1 values the callers
    // expect and so fails their comparison.
    const double out = curve ? cmsEvalToneCurveFloat(curve, static_cast<float>(v)) : -1.0;
    cmsCloseProfile(p);
    return out;
}

} // namespace

// Each file gets an extension that belongs to another format or to none, so an answer based on the
// name would be wrong in every case.
TEST_F(KWImageReaderTest, DetectsFormatsByContentNotName)
{
    writePNG16(path("a.jpg"), 4, 3, 3);
    writeAll(path("b.png"), makeJPEG(16, 16, true));
    writeTIFF(path("c.exr"), 5, 4, 3, 8, false, false);
    writeEXR(path("d.tif"), 3, 2, true);
    writeAll(path("e.bin"), PSDBuilder(2, 2, true, 8).build());
    const struct {
        const char* name;
        KWImageFormat format;
    } cases[] = {{"a.jpg", KWImageFormat::kPNG}, {"b.png", KWImageFormat::kJPEG}, {"c.exr", KWImageFormat::kTIFF},
        {"d.tif", KWImageFormat::kOpenEXR}, {"e.bin", KWImageFormat::kPSD}};
    for (const auto& c : cases) {
        const std::vector<unsigned char> bytes = readAll(path(c.name));
        EXPECT_EQ(KWImageReader::detect(bytes.data(), bytes.size()), c.format) << c.name;
        EXPECT_EQ(KWImageReader::probe(bytes.data(), bytes.size()).format, c.format) << c.name;
    }
    const unsigned char text[] = "hello, world";
    // The array's size includes the terminating zero, 13 bytes in all. Detection reports unknown
    // content as a value, while probing it throws.
    EXPECT_EQ(KWImageReader::detect(text, sizeof text), KWImageFormat::kUnknown);
    EXPECT_THROW(KWImageReader::probe(text, sizeof text), KWUnsupportedOperationException);
}

TEST_F(KWImageReaderTest, SixteenBitPNGKeepsEverySampleExactly)
{
    // RGB has no 16-bit bitmap order of its own here: three channels arrive as RGBA, like four.
    // Grey and grey with alpha keep their channel count.
    const struct {
        int channels;
        KWPixelFormat::ChannelOrder order;
    } cases[] = {{1, KWPixelFormat::kGray16}, {2, KWPixelFormat::kGrayAlpha16}, {3, KWPixelFormat::kRGBA16},
        {4, KWPixelFormat::kRGBA16}};
    for (const auto& c : cases) {
        writePNG16(path("deep.png"), 7, 5, c.channels);
        const std::shared_ptr<KWBitmap> b = KWLoadBitmap(KWURL(KWString::fromUTF8(path("deep.png"))));
        ASSERT_EQ(b->getChannelOrder(), c.order) << c.channels;
        const int out = b->getPixelFormat().getNumChannels();
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                // An even channel count means that the last channel is alpha, and alpha is looked
                // up in the bitmap's last channel. With four channels, k = 3 reads channel out -
                // 1; the others are read at their own index.
                for (int k = 0; k < c.channels; ++k)
                    ASSERT_EQ(channel<std::uint16_t>(*b, x, y, k == c.channels - 1 && c.channels % 2 == 0 ? out - 1 : k),
                        sample16(x, y, k))
                        << c.channels << " channels at " << x << "," << y << " channel " << k;
                // The alpha that the decoder adds to an RGB file must be fully opaque at 16 bits,
                // not 0x00ff.
                if (c.channels == 3) {
                    ASSERT_EQ(channel<std::uint16_t>(*b, x, y, 3), 0xffff);
                }
            }
        const std::vector<unsigned char> bytes = readAll(path("deep.png"));
        // Asks the file, not the bitmap: the header must report the stored depth.
        EXPECT_EQ(KWImageReader::probe(bytes.data(), bytes.size()).bitsPerComponent, 16u);
    }
}

TEST_F(KWImageReaderTest, PNGColourChunksTagTheBitmap)
{
    // sRGB chunk: the cache's sRGB. gAMA 1/2.2 with Rec. 709 chromaticities:
    // a space whose curve is a 2.2 power. gAMA 1.0: linear.
    const double rec709[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    writePNG8Tagged(path("srgb.png"), 4, 4, 0, nullptr, true);
    EXPECT_EQ(KWLoadBitmap(KWURL(KWString::fromUTF8(path("srgb.png"))))->getColorSpace().getColorSpaceID(),
        KWColorSpaceCache::kSRGB);
    // gAMA stores the encoding exponent, so the space's curve is its reciprocal: 1 / 2.2 in the
    // file gives 0.5 ^ 2.2 = 0.218 at one half, and 1 / 1.8 gives 0.287. The tolerance of 0.002 is
    // far smaller than the gap between the cases.
    const struct {
        double fileGamma;
        double curveAtHalf;
    } cases[] = {{1.0 / 2.2, std::pow(0.5, 2.2)}, {1.0, 0.5}, {1.0 / 1.8, std::pow(0.5, 1.8)}};
    for (const auto& c : cases) {
        writePNG8Tagged(path("g.png"), 4, 4, c.fileGamma, rec709, false);
        const KWColorSpaceHandle space = KWLoadBitmap(KWURL(KWString::fromUTF8(path("g.png"))))->getColorSpace();
        // The curve is read from the space's profile, so a picture without a space has to stop the
        // test first.
        ASSERT_TRUE(space);
        EXPECT_NEAR(redCurveAt(space, 0.5), c.curveAtHalf, 2e-3) << c.fileGamma;
    }

    // The probe names the chunk the decoder takes.
    auto probedTag = [&](const std::string& name) {
        std::ifstream in(path(name), std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        return KWImageReader::probe(bytes.data(), bytes.size()).colourTag;
    };
    EXPECT_EQ(probedTag("srgb.png"), "sRGB");
    writePNG8Tagged(path("g.png"), 4, 4, 1.0 / 2.2, rec709, false);
    // The tag shows the decoding exponent, the reciprocal of the stored 1 / 2.2, with two
    // decimals.
    EXPECT_EQ(probedTag("g.png"), "gamma 2.20");
    writePNG16(path("plain.png"), 3, 2, 3);
    EXPECT_EQ(probedTag("plain.png"), "");
    KWBitmap tagged(2, 2, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    // Fills both rows, padding included, so the encoder reads defined bytes. The value does not
    // matter, since only the tag is checked.
    std::memset(tagged.getData(), 128, tagged.getBytesPerRow() * 2);
    writeAll(path("icc.png"), KWImageIO::encodePNGWithProfile(tagged, KWColorSpaceCache::rec2020().getICCProfile()));
    EXPECT_EQ(probedTag("icc.png"), "ICC profile");
}

TEST_F(KWImageReaderTest, JPEGDecodesWithinCodingErrorAndTakesItsProfile)
{
    const KWColorSpaceHandle adobe = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kAdobeRGB1998);
    // The colour file carries an Adobe RGB profile and the grey one carries none, so one pass
    // checks that a profile is taken and the other checks the default for grey.
    for (bool colour : {true, false}) {
        const std::vector<unsigned char> jpeg =
            makeJPEG(32, 24, colour, colour ? adobe.getICCProfile() : std::vector<unsigned char>());
        const KWImageHeader header = KWImageReader::probe(jpeg.data(), jpeg.size());
        EXPECT_EQ(header.width, 32u);
        EXPECT_EQ(header.height, 24u);
        EXPECT_EQ(header.colour, colour);
        const std::shared_ptr<KWBitmap> b = KWImageReader::decode(jpeg.data(), jpeg.size());
        ASSERT_EQ(b->getChannelOrder(), colour ? KWPixelFormat::kRGBA8 : KWPixelFormat::kGray8);
        EXPECT_EQ(b->getColorSpace().getColorSpaceID(),
            colour ? KWColorSpaceCache::kAdobeRGB1998 : KWColorSpaceCache::kLinearGray);
        // Block centres of flat 8 x 8 blocks survive quality 95 within a few levels.
        for (int by = 0; by < 3; ++by)
            for (int bx = 0; bx < 4; ++bx)
                for (int k = 0; k < (colour ? 3 : 1); ++k)
                    EXPECT_NEAR(channel<std::uint8_t>(*b, bx * 8 + 4, by * 8 + 4, k), sample8(bx * 8, by * 8, k), 6)
                        << bx << "," << by;
    }
    std::vector<unsigned char> cut = makeJPEG(32, 24, true);
    // Half a file must end in an exception, not in a bitmap that is only partly filled.
    cut.resize(cut.size() / 2);
    EXPECT_THROW(KWImageReader::decode(cut.data(), cut.size()), KWIOException);
}

TEST_F(KWImageReaderTest, TIFFDepthsLayoutsAndTilesReadExactly)
{
    // One TIFF layout: samples per pixel, bits per sample, tiles or strips, separate or
    // interleaved planes, and the channel order the bitmap should have. In this table 32 bits
    // stands for floating point.
    struct Case {
        int samples, bits;
        bool tiled, planar;
        KWPixelFormat::ChannelOrder order;
    };
    const Case cases[] = {
        {3, 8, false, false, KWPixelFormat::kRGBA8},
        {4, 8, true, false, KWPixelFormat::kRGBA8},
        {1, 8, false, false, KWPixelFormat::kGray8},
        {2, 16, false, false, KWPixelFormat::kGrayAlpha16},
        {3, 16, true, true, KWPixelFormat::kRGBA16},
        {4, 16, false, true, KWPixelFormat::kRGBA16},
        {3, 32, false, false, KWPixelFormat::kRGBAFloat},
        {4, 32, true, false, KWPixelFormat::kRGBAFloat},
        {1, 32, true, false, KWPixelFormat::kGrayFloat},
    };
    const int w = 21, h = 18; // partial tiles and a short last strip
    for (const Case& c : cases) {
        // Spells the layout out, so a failure message names its case: three 16-bit samples in
        // tiles and separate planes become t3_16tp.tif.
        const std::string name = "t" + std::to_string(c.samples) + "_" + std::to_string(c.bits) +
                                 (c.tiled ? "t" : "s") + (c.planar ? "p" : "c") + ".tif";
        writeTIFF(path(name), w, h, c.samples, c.bits, c.tiled, c.planar);
        const std::shared_ptr<KWBitmap> b = KWLoadBitmap(KWURL(KWString::fromUTF8(path(name))));
        ASSERT_EQ(b->getChannelOrder(), c.order) << name;
        const int out = b->getPixelFormat().getNumChannels();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < c.samples; ++k) {
                    // With two or four samples the last one is alpha and sits in the bitmap's last
                    // channel. Three-sample files are compared in their colour channels only, as
                    // they hold no alpha to compare with.
                    const int at = (c.samples == 2 || c.samples == 4) && k == c.samples - 1 ? out - 1 : k;
                    // The depth picks the type to read with, because channel() needs one exactly
                    // as wide as the stored sample. Floats are compared for equality too: the
                    // samples are meant to be copied, not converted.
                    if (c.bits == 8)
                        ASSERT_EQ(channel<std::uint8_t>(*b, x, y, at), sample8(x, y, k)) << name << " " << x << "," << y;
                    else if (c.bits == 16)
                        ASSERT_EQ(channel<std::uint16_t>(*b, x, y, at), sample16(x, y, k)) << name;
                    else
                        ASSERT_EQ(channel<float>(*b, x, y, at), sampleF(x, y, k)) << name;
                }
        const std::vector<unsigned char> bytes = readAll(path(name));
        const KWImageHeader header = KWImageReader::probe(bytes.data(), bytes.size());
        EXPECT_EQ(header.bitsPerComponent, static_cast<std::uint32_t>(c.bits));
        EXPECT_EQ(header.floatingPoint, c.bits == 32);
    }
    const KWColorSpaceHandle adobe = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kAdobeRGB1998);
    writeTIFF(path("icc.tif"), 4, 4, 3, 8, false, false, adobe.getICCProfile());
    // An embedded profile that matches a cached space comes back under that space's ID, as it does
    // for the other formats.
    EXPECT_EQ(KWLoadBitmap(KWURL(KWString::fromUTF8(path("icc.tif"))))->getColorSpace().getColorSpaceID(),
        KWColorSpaceCache::kAdobeRGB1998);
}

TEST_F(KWImageReaderTest, OpenEXRHalfAndFloatPixelsExactWithChromaticities)
{
    for (bool half : {true, false}) {
        writeEXR(path("e.exr"), 9, 6, half);
        const std::shared_ptr<KWBitmap> b = KWLoadBitmap(KWURL(KWString::fromUTF8(path("e.exr"))));
        // The bitmap keeps the file's precision: half samples are not widened to float.
        ASSERT_EQ(b->getChannelOrder(), half ? KWPixelFormat::kRGBAHalf : KWPixelFormat::kRGBAFloat);
        EXPECT_EQ(b->getColorSpace().getColorSpaceID(), KWColorSpaceCache::kLinearRec709);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x)
                for (int c = 0; c < 4; ++c) {
                    // Half pixels are compared as bit patterns. The expected float is first
                    // rounded to half, the precision the file holds, since comparing with the
                    // unrounded value would fail wherever half cannot represent it.
                    if (half) {
                        Imath::half v;
                        v.setBits(channel<std::uint16_t>(*b, x, y, c));
                        ASSERT_EQ(v.bits(), Imath::half(sampleF(x, y, c)).bits());
                    } else {
                        ASSERT_EQ(channel<float>(*b, x, y, c), sampleF(x, y, c));
                    }
                }
    }
    // Rec. 2020 primaries, linear.
    const Imf::Chromaticities rec2020(Imath::V2f(0.708f, 0.292f), Imath::V2f(0.170f, 0.797f),
        Imath::V2f(0.131f, 0.046f), Imath::V2f(0.3127f, 0.3290f));
    // These primaries differ from the default ones, so the ID check below shows that the header's
    // chromaticities were used.
    writeEXR(path("wide.exr"), 2, 2, true, &rec2020);
    const KWColorSpaceHandle space = KWLoadBitmap(KWURL(KWString::fromUTF8(path("wide.exr"))))->getColorSpace();
    ASSERT_TRUE(space);
    EXPECT_NE(space.getColorSpaceID(), KWColorSpaceCache::kLinearRec709);
    // A curve that returns 0.25 at 0.25 is linear; a 2.2 power would give about 0.047.
    EXPECT_NEAR(redCurveAt(space, 0.25), 0.25, 1e-3);
    const std::vector<unsigned char> bytes = readAll(path("wide.exr"));
    EXPECT_EQ(KWImageReader::probe(bytes.data(), bytes.size()).colourTag, "chromaticities");
}

TEST_F(KWImageReaderTest, AnOpenEXRHeaderIsReadWithoutSizingThePicturesBuffers)
{
    // A small file whose data window says a billion pixels wide: the header
    // answers that size, and the limits refuse the picture before anything
    // is allocated for it.
    writeEXR(path("wide-window.exr"), 4, 4, true);
    std::vector<unsigned char> data = readAll(path("wide-window.exr"));
    // The zeros are appended as characters because a string literal would end at the first one.
    // The key is 10 + 1 + 5 + 1 = 17 bytes long and matches the attribute's name together with its
    // type.
    const std::string key = std::string("dataWindow") + '\0' + "box2i" + '\0';
    const auto at = std::search(data.begin(), data.end(), key.begin(), key.end());
    // Without a match the offset below would lie past the end of the data.
    ASSERT_NE(at, data.end());
    // After the name and type: the size (16), then min x, min y, max x, max y.
    const std::size_t maxX = std::size_t(at - data.begin()) + key.size() + 4 + 8;
    // The window's maximum is inclusive, so 2^30 - 1 with a minimum of 0 makes a width of 2^30.
    const std::uint32_t wide = (1u << 30) - 1;
    // OpenEXR stores integers with the low byte first, so this writes ff, ff, ff, 3f. The maximum
    // y after it is left alone, which is why the height stays 4.
    for (int i = 0; i < 4; ++i)
        data[maxX + std::size_t(i)] = static_cast<unsigned char>(wide >> (8 * i));
    const KWImageHeader header = KWImageReader::probe(data.data(), data.size());
    EXPECT_EQ(header.width, 1u << 30);
    EXPECT_EQ(header.height, 4u);
    EXPECT_THROW(KWImageReader::decode(data.data(), data.size()), KWOutOfMemoryException);
}

TEST_F(KWImageReaderTest, LimitsRefuseBeforeDecodingAndDamageIsAnError)
{
    writeTIFF(path("big.tif"), 40, 30, 3, 8, false, false);
    writeEXR(path("big.exr"), 40, 30, true);
    writeAll(path("big.jpg"), makeJPEG(40, 30, true));
    writePNG16(path("big.png"), 40, 30, 3);
    // Each limit misses the 40 x 30 picture as narrowly as it can: side 39 against 40, and 1199
    // pixels against 1200. A comparison that is off by one would let the picture through.
    KWImageLimits side;
    side.maxSide = 39;
    KWImageLimits pixels;
    pixels.maxPixels = 40 * 30 - 1;
    KWImageLimits bytes;
    // This limit concerns the size of the file and is tried through readFile, which is given a
    // path; the other three are tried on bytes already in memory.
    bytes.maxFileBytes = 10;
    // Less than a byte a pixel decoded: every one of them is refused.
    KWImageLimits decoded;
    decoded.maxDecodedBytes = 40 * 30 - 1;
    for (const char* name : {"big.tif", "big.exr", "big.jpg", "big.png"}) {
        const std::vector<unsigned char> data = readAll(path(name));
        EXPECT_THROW(KWImageReader::decode(data.data(), data.size(), side), KWOutOfMemoryException) << name;
        EXPECT_THROW(KWImageReader::decode(data.data(), data.size(), pixels), KWOutOfMemoryException) << name;
        EXPECT_THROW(KWImageReader::decode(data.data(), data.size(), decoded), KWOutOfMemoryException) << name;
        EXPECT_THROW(KWImageReader::readFile(path(name), bytes), KWOutOfMemoryException) << name;
        // The same bytes decode under the default limits, so the refusals above come from the
        // limits and not from the file.
        EXPECT_NO_THROW(KWImageReader::decode(data.data(), data.size())) << name;
        // Cut short at several points: an error, never a crash or a success.
        for (std::size_t keep : {std::size_t(12), data.size() / 3, data.size() - 9}) {
            std::vector<unsigned char> cut(data.begin(), data.begin() + static_cast<long>(keep));
            EXPECT_THROW(KWImageReader::decode(cut.data(), cut.size()), KWException) << name << " " << keep;
        }
    }
    EXPECT_THROW(KWImageReader::readFile(path("none.png"), KWImageLimits()), KWIOException);
    // A path that exists but names a directory has to fail just like one that does not exist.
    EXPECT_THROW(KWImageReader::readFile(_dir.string(), KWImageLimits()), KWIOException);
}

TEST_F(KWImageReaderTest, TheDecodedByteBudgetCountsWhatTheDecoderMakes)
{
    // A 16-bit RGB PNG decodes to RGBA at 16 bits: eight bytes a pixel.
    writePNG16(path("deep.png"), 40, 30, 3);
    const std::vector<unsigned char> data = readAll(path("deep.png"));
    const KWImageHeader header = KWImageReader::probe(data.data(), data.size());
    // 40 * 30 * 8 = 9600 bytes. The header describes three channels, but the budget has to count
    // the fourth that decoding adds; three would give 7200.
    EXPECT_EQ(KWImageReader::decodedBytes(header), 40u * 30u * 8u);
    KWImageLimits exact;
    // The budget is inclusive: a picture of exactly 9600 bytes passes, and the same picture
    // against 9599 is refused below.
    exact.maxDecodedBytes = 40 * 30 * 8;
    const std::shared_ptr<KWBitmap> bitmap = KWImageReader::decode(data.data(), data.size(), exact);
    ASSERT_TRUE(bitmap);
    // Ties the estimate made from the header to the bitmap that was really made, so a change to
    // the decoder's output format has to change the estimate as well.
    EXPECT_EQ(std::uint64_t(bitmap->getPixelFormat().getBytesPerPixel()) * 40 * 30,
              KWImageReader::decodedBytes(header));
    KWImageLimits under = exact;
    --under.maxDecodedBytes;
    // Caught by hand because the text matters too: it must give the picture's size, its depth, the
    // bytes needed and the bytes allowed. An exception of another type leaves the test body and is
    // reported as a failure.
    try {
        KWImageReader::decode(data.data(), data.size(), under);
        ADD_FAILURE() << "decoded beyond the budget";
    } catch (const KWOutOfMemoryException& e) {
        EXPECT_NE(e.message().toUTF8().find("(40 x 30, 16 bits a component) would take 9600 bytes decoded, more "
                                            "than the 9599 bytes a still may take"),
                  std::string::npos)
            << e.message().toUTF8();
    }
}

TEST_F(KWImageReaderTest, DamagedFilesFoundByFuzzingAreRefusedCleanly)
{
    // Kept in the footloom fuzz target's corpus, which names what each
    // caught; each is an error with the reader's reason, with nothing left
    // allocated and no undefined behaviour (the sanitizer builds check).
    struct Case {
        // The file is looked up in the corpus directory, and the reason is a piece of text that
        // the exception's message must contain.
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        // A 16-bit PNG whose pixel data is another file: the row table
        // made before the error was lost.
        {"png-damaged-pixels-after-the-row-table.png", "cannot decode PNG image"},
        // An RGB PSD of one bit a sample: no bytes a sample, empty planes.
        {"psd-one-bit-rgb-empty-planes.psd", "damaged PSD file: a one-bit picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<unsigned char> data = readAll(std::string(PLEXA_FOOTLOOM_CORPUS) + "/" + c.file);
        // An empty read ends the test here, before its refusal can be mistaken for that of the
        // damaged content.
        ASSERT_FALSE(data.empty());
        try {
            KWImageReader::decode(data.data(), data.size());
            ADD_FAILURE() << "read";
        } catch (const KWIOException& e) {
            // Matching the reason shows that the file was refused for its particular damage and
            // not by some earlier check.
            EXPECT_NE(e.message().toUTF8().find(c.reason), std::string::npos) << e.message().toUTF8();
        }
    }
}

namespace {

/// A PNG of `channels` (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA) at 8 or 16
/// bits, interlaced or not, whose alpha (when there is one) is zero in
/// places and varies elsewhere, so that weighting colour by it shows.
void writePatternPNG(const std::string& path, int w, int h, int channels, int bits, bool interlaced)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    const int type = channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
                   : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), bits, type,
        interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int bytes = bits / 8;
    // One block holds the whole picture, and the row pointers point into it. It must not be
    // resized once they are set.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w * h * channels * bytes));
    std::vector<png_bytep> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        rows[static_cast<std::size_t>(y)] = pixels.data() + static_cast<std::size_t>(y * w * channels * bytes);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                // The last channel of an even count is alpha; one and three channels have none.
                const bool alpha = c == channels - 1 && channels % 2 == 0;
                std::uint32_t v = bits == 16 ? sample16(x, y, c) : sample8(x, y, c);
                // Alpha is zero where 3x + 5y is a multiple of 7, as at (0, 0) and (3, 1).
                // Elsewhere its top bit is set, so it is at least half of full. That puts fully
                // transparent and clearly visible pixels side by side in one block.
                if (alpha)
                    v = (x * 3 + y * 5) % 7 == 0 ? 0 : v | (bits == 16 ? 0x8000u : 0x80u);
                unsigned char* p = rows[static_cast<std::size_t>(y)] + (x * channels + c) * bytes;
                if (bits == 16) {
                    // PNG stores 16-bit samples with the high byte first, whatever the machine's
                    // own order.
                    p[0] = static_cast<unsigned char>(v >> 8);
                    p[1] = static_cast<unsigned char>(v);
                } else {
                    p[0] = static_cast<unsigned char>(v);
                }
            }
    }
    // Takes all rows at once, which lets libpng run the interlace passes itself when the header
    // asks for them.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

/// Sample c of pixel (x, y) of a decoded 8- or 16-bit bitmap.
std::uint32_t sampleOf(const KWBitmap& b, int x, int y, int c)
{
    // Bytes per pixel divided by channels is the width of one sample: 8 / 4 = 2 selects the 16-bit
    // read. Every other width is read as 8 bits, so float bitmaps must not be passed in.
    return b.getPixelFormat().getBytesPerPixel() / b.getPixelFormat().getNumChannels() == 2
               ? channel<std::uint16_t>(b, x, y, c)
               : channel<std::uint8_t>(b, x, y, c);
}

} // namespace

// Decodes each pattern whole and reduced, then recomputes every reduced pixel from the whole
// picture. The whole decode is the reference, so this checks the reduction alone; the exactness of
// whole decodes is tested above.
TEST_F(KWImageReaderTest, APNGDecodedReducedIsTheAlphaWeightedBlockAverageOfItsWholePicture)
{
    struct Case {
        int channels, bits;
        bool interlaced;
        int width, height;
        std::uint32_t reduction;
    };
    // Sides that the reduction does not divide leave narrower last blocks.
    const Case cases[] = {
        {4, 8, false, 37, 23, 4}, {3, 8, false, 16, 16, 2}, {1, 8, false, 35, 9, 3}, {2, 8, false, 20, 21, 5},
        {4, 16, false, 19, 17, 8}, {2, 16, false, 12, 30, 4}, {4, 8, true, 37, 23, 4}, {1, 16, true, 10, 7, 2},
        {4, 8, false, 5, 3, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits" +
                     (c.interlaced ? ", interlaced" : "") + ", " + std::to_string(c.width) + " x " +
                     std::to_string(c.height) + " by " + std::to_string(c.reduction));
        writePatternPNG(path("pattern.png"), c.width, c.height, c.channels, c.bits, c.interlaced);
        const std::vector<unsigned char> data = readAll(path("pattern.png"));
        const KWImageHeader header = KWImageReader::probe(data.data(), data.size());
        // The header alone tells whether the reader will reduce while decoding, and for PNG that
        // depends on interlacing.
        EXPECT_EQ(KWImageReader::decodesReduced(header), !c.interlaced);
        const std::shared_ptr<KWBitmap> whole = KWImageReader::decode(data.data(), data.size());
        // The image reader decodes an interlaced file whole; the PNG decoder
        // reduces it after decoding it whole.
        const std::shared_ptr<KWBitmap> read =
            KWImageReader::decode(data.data(), data.size(), KWImageLimits(), c.reduction);
        // For an interlaced file the reader's result has the full size, so the reduced picture
        // comes from the PNG decoder instead. Otherwise the two names share one bitmap.
        const std::shared_ptr<KWBitmap> reduced =
            c.interlaced ? KWImageIO::decodePNG(data.data(), data.size(), c.reduction) : read;
        ASSERT_TRUE(whole && read && reduced);
        if (c.interlaced) {
            EXPECT_EQ(read->getWidth(), c.width);
            EXPECT_EQ(read->getHeight(), c.height);
        }
        const int f = static_cast<int>(c.reduction);
        // Rounds up, so leftover columns and rows get a block of their own: 37 x 23 by 4 gives 10
        // x 6, with a last block one pixel wide and three tall. A 5 x 3 picture by 8 becomes a
        // single pixel.
        ASSERT_EQ(reduced->getWidth(), (c.width + f - 1) / f);
        ASSERT_EQ(reduced->getHeight(), (c.height + f - 1) / f);
        EXPECT_EQ(reduced->getChannelOrder(), whole->getChannelOrder());
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(reduced->getAttributes().colorSpace,
                                                         whole->getAttributes().colorSpace));
        // Taken from the decoded bitmap and not from the file: an RGB file counts as having alpha
        // here, and since that alpha is constant its weight cancels out.
        const int n = whole->getPixelFormat().getNumChannels();
        const bool alpha = n == 2 || n == 4;
        for (int oy = 0; oy < reduced->getHeight(); ++oy)
            for (int ox = 0; ox < reduced->getWidth(); ++ox) {
                double sums[4] = {}, alphaSum = 0.0;
                int count = 0;
                // The upper bounds clip the block to the picture, and count then holds the pixels
                // really inside it, so a narrow last block is averaged over fewer pixels.
                for (int y = oy * f; y < std::min(c.height, oy * f + f); ++y)
                    for (int x = ox * f; x < std::min(c.width, ox * f + f); ++x) {
                        const double a = alpha ? sampleOf(*whole, x, y, n - 1) : 1.0;
                        // Colour is weighted by its alpha before it is summed, so a fully
                        // transparent pixel adds nothing to it.
                        for (int k = 0; k < n; ++k)
                            sums[k] += alpha && k == n - 1 ? a : sampleOf(*whole, x, y, k) * a;
                        alphaSum += a;
                        ++count;
                    }
                for (int k = 0; k < n; ++k) {
                    // Alpha is a plain average over all pixels, while colour is divided by the
                    // summed alpha. Two pixels of colour 200 at alpha 255 and colour 100 at alpha
                    // 0 give colour 200 and alpha 127.5. A block without any alpha has no weight
                    // to divide by, and its colour is expected to be zero.
                    const double want = alpha && k == n - 1 ? alphaSum / count
                                        : alphaSum > 0.0    ? sums[k] / alphaSum
                                                            : 0.0;
                    // Half a step allows for rounding to the nearest integer, in either direction
                    // on a tie; the tiny extra absorbs floating-point error in the reference.
                    ASSERT_NEAR(sampleOf(*reduced, ox, oy, k), want, 0.5 + 1e-9)
                        << "pixel " << ox << ", " << oy << " channel " << k;
                }
            }
    }
}

TEST_F(KWImageReaderTest, TheByteBudgetHoldsForTheReducedPictureAndTheSideBoundsForTheFile)
{
    writePatternPNG(path("big.png"), 64, 40, 4, 8, false);
    const std::vector<unsigned char> data = readAll(path("big.png"));
    // 16 x 10 at four bytes a pixel once reduced by 4.
    KWImageLimits budget;
    // 640 bytes, exactly the picture reduced by 4. Whole it takes 64 * 40 * 4 = 10240 and reduced
    // by 2 it takes 32 * 20 * 4 = 2560, so both are refused, and the last call passes with nothing
    // to spare.
    budget.maxDecodedBytes = 16 * 10 * 4;
    EXPECT_THROW(KWImageReader::decode(data.data(), data.size(), budget), KWOutOfMemoryException);
    EXPECT_THROW(KWImageReader::decode(data.data(), data.size(), budget, 2), KWOutOfMemoryException);
    const std::shared_ptr<KWBitmap> reduced = KWImageReader::decode(data.data(), data.size(), budget, 4);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->getWidth(), 16);
    EXPECT_EQ(KWImageReader::reducedHeader(KWImageReader::probe(data.data(), data.size()), 4).height, 10u);
    KWImageLimits narrow;
    // The file is 64 pixels wide, so it is refused although the reduced picture would be only 16
    // wide: reduction helps with the byte budget, not with the side limit.
    narrow.maxSide = 63;
    EXPECT_THROW(KWImageReader::decode(data.data(), data.size(), narrow, 4), KWOutOfMemoryException);
    // A file cut short is damaged however it is decoded.
    const std::vector<unsigned char> cut(data.begin(), data.begin() + static_cast<long>(data.size() / 2));
    EXPECT_THROW(KWImageReader::decode(cut.data(), cut.size(), KWImageLimits(), 4), KWIOException);
}
