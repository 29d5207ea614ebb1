/*
 * Checks how bitmaps describe, own, address and convert their pixels. A channel order fixes the
 * channel count and depth, from which row length, total size and the matching pixel class follow.
 * Storage is either allocated by the bitmap or passed in with its own row length, and a counting
 * storage shows that it is freed once whether construction succeeds or throws. The conversion
 * tests write raw bytes through row addresses, run one operation and compare the result with
 * values worked out by hand or by formula.
 */
#include <kernwell/KWBitmap_t.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWImageAttributes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <type_traits>
#include <vector>

namespace {

// Storage that counts how often it is destroyed.
class CountingStorage : public KWBitmap::Storage {
public:
    // Keeps a reference to the caller's counter, so the counter has to outlive the storage; the
    // tests declare it ahead of any bitmap.
    CountingStorage(std::size_t size, int& destroyed) : _bytes(size), _destroyed(destroyed) {}
    ~CountingStorage() override { ++_destroyed; }
    void* getData() override { return _bytes.data(); }
    std::size_t getSize() const override { return _bytes.size(); }

private:
    std::vector<unsigned char> _bytes;
    int& _destroyed;
};

} // namespace

TEST(KWPixelFormat, channelOrdersMapToTheirPixelClasses)
{
    using namespace Kernwell::Private;
    struct Case {
        int order;
        int channels;
        int bits;
    };
    const Case cases[] = {{1, 1, 8}, {2, 2, 8}, {3, 4, 8}, {4, 4, 8}, {5, 4, 8}, {6, 4, 8}, {7, 1, 16}, {8, 2, 16},
        {9, 3, 16}, {10, 4, 16}, {11, 1, 16}, {12, 2, 16}, {13, 4, 16}, {14, 1, 32}, {15, 2, 32}, {16, 4, 32},
        {17, 4, 16}, {18, 4, 32}};
    for (const Case& c : cases) {
        EXPECT_EQ(KWPixelFormat::numChannels(c.order), c.channels) << c.order;
        EXPECT_EQ(KWPixelFormat::bitsPerChannel(c.order), c.bits) << c.order;
    }
    // 0 and 19 lie just outside the orders 1 to 18 and report no channels.
    EXPECT_EQ(KWPixelFormat::numChannels(0), 0);
    EXPECT_EQ(KWPixelFormat::numChannels(19), 0);
    EXPECT_EQ(KWPixelFormat::alphaIndex(KWPixelFormat::kARGB8), 0);
    EXPECT_EQ(KWPixelFormat::alphaIndex(KWPixelFormat::kRGBA8), 3);
    // An order without alpha answers -1, which must not be used as an index.
    EXPECT_EQ(KWPixelFormat::alphaIndex(KWPixelFormat::kRGB16), -1);

    // The pixel class follows the channel count and not the depth: orders 1, 15, 9 and 17 have 1,
    // 2, 3 and 4 channels. A wrong mapping stops the build.
    static_assert(std::is_same_v<PixelInfoTemplate<1>::Pixel, KWGrayPixel>);
    static_assert(std::is_same_v<PixelInfoTemplate<15>::Pixel, KWGrayAlphaPixel>);
    static_assert(std::is_same_v<PixelInfoTemplate<9>::Pixel, KWPixel3>);
    static_assert(std::is_same_v<PixelInfoTemplate<17>::Pixel, KWPixel4>);
}

TEST(KWBitmap, theSizeOfABitmapIsItsRowsTimesItsHeight)
{
    // The alignment rounds up the length of a row before it is multiplied by the height. Three
    // grey bytes aligned to 4 take 4 × 2 = 8 bytes, and three RGBA pixels of 12 bytes aligned to
    // 16 take 16 × 2 = 32.
    struct Case {
        int width, height;
        KWPixelFormat::ChannelOrder order;
        int alignment;
        std::size_t bytes;
    } cases[] = {
        {1920, 1080, KWPixelFormat::kRGBAHalf, 1, std::size_t(1920) * 1080 * 8},
        {3, 2, KWPixelFormat::kGray8, 1, 6},
        {3, 2, KWPixelFormat::kGray8, 4, 8},
        {3, 2, KWPixelFormat::kRGBA8, 16, 32},
        {0, 5, KWPixelFormat::kRGBAFloat, 1, 0},
        {7, 0, KWPixelFormat::kRGBAFloat, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWGetBitmapSize(c.width, c.height, c.order, c.alignment), c.bytes)
            << c.width << " x " << c.height << ", order " << int(c.order) << ", alignment " << c.alignment;
        // KWCreateBitmap is given no alignment here, so its size is comparable just for rows
        // without padding; empty shapes are left out.
        if (c.alignment == 1 && c.width > 0 && c.height > 0) {
            EXPECT_EQ(KWCreateBitmap(c.width, c.height, c.order, KWColorSpaceHandle())->getSize(), c.bytes);
        }
    }
    EXPECT_THROW(KWGetBitmapSize(-1, 2, KWPixelFormat::kGray8), KWIllegalArgumentException);
    EXPECT_THROW(KWGetBitmapSize(1, 2, KWPixelFormat::kGray8, 0), KWIllegalArgumentException);
}

TEST(KWBitmap, destroyingATypedBitmapFreesItsStorageOnce)
{
    int destroyed = 0;
    {
        // Four bytes for each of 3 × 2 pixels, which matches the row length of 12 passed below.
        auto storage = std::make_unique<CountingStorage>(4 * 3 * 2, destroyed);
        std::shared_ptr<KWBitmap> bitmap = std::make_shared<KWBitmap_t<KWPixel4>>(
            3, 2, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), std::move(storage), 12);
        // A second owner through the base class. The storage must survive until both pointers are
        // gone and must then be freed a single time.
        std::shared_ptr<KWImage> asImage = bitmap;
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);

    // Adopted by a shared pointer and released through the image base.
    {
        std::shared_ptr<KWImage> image(new KWBitmap_t<KWGrayPixel>(
            5, 5, KWPixelFormat::kGray8, KWColorSpaceCache::linearGray(),
            std::make_unique<CountingStorage>(25, destroyed), 5));
    }
    // The counter runs on from the first block, so 2 means one more destruction.
    EXPECT_EQ(destroyed, 2);
}

TEST(KWBitmap, rejectedStorageIsFreedOnce)
{
    int destroyed = 0;
    // Too small for 4 rows of 4 bytes.
    EXPECT_THROW(KWBitmap_t<KWPixel4>(1, 4, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(),
                     std::make_unique<CountingStorage>(15, destroyed), 4),
        KWIllegalArgumentException);
    // The constructor had already been handed the storage when it threw, so the storage must be
    // freed on that path too. 15 bytes fall one short of the 16 needed.
    EXPECT_EQ(destroyed, 1);
    // Channel order of the wrong pixel class.
    EXPECT_THROW(KWBitmap_t<KWPixel3>(1, 1, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(),
                     std::make_unique<CountingStorage>(64, destroyed), 8),
        KWIllegalArgumentException);
    EXPECT_EQ(destroyed, 2);
}

TEST(KWBitmap, badShapesThrow)
{
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    EXPECT_THROW(KWBitmap(-1, 4, KWPixelFormat::kRGBA8, srgb), KWIllegalArgumentException);
    // The cast forces in a number one past the last order, which no named constant would give.
    EXPECT_THROW(KWBitmap(4, 4, static_cast<KWPixelFormat::ChannelOrder>(19), srgb), KWIllegalArgumentException);
    // 65536 × 65536 × 16 bytes overflows the allocation limit, not the size type.
    EXPECT_THROW(KWBitmap(65536, 65536, KWPixelFormat::kRGBAFloat, srgb), KWOutOfMemoryException);
    EXPECT_THROW(KWBitmap_t<KWGrayPixel>(2, 2, KWPixelFormat::kRGBA8, srgb), KWIllegalArgumentException);
}

TEST(KWBitmap, answersItsShapeAndAttributes)
{
    // The final false marks the colours as not multiplied by alpha. A pixel takes 4 channels × 2
    // bytes = 8 bytes, hence rows of 56 bytes and 168 bytes in total.
    auto bitmap = std::make_shared<KWBitmap_t<KWPixel4>>(7, 3, KWPixelFormat::kRGBAHalf,
        KWColorSpaceCache::linearRec709(), false);
    EXPECT_EQ(bitmap->getWidth(), 7);
    EXPECT_EQ(bitmap->getHeight(), 3);
    EXPECT_EQ(bitmap->getBytesPerRow(), 7u * 8);
    EXPECT_EQ(bitmap->getSize(), 7u * 8 * 3);
    EXPECT_FALSE(bitmap->isPremultiplied());

    const KWImageAttributes attributes = bitmap->getAttributes();
    EXPECT_EQ(attributes.imageType, KWImageAttributes::kImageTypeBitmap);
    EXPECT_EQ(attributes.width, 7);
    EXPECT_EQ(attributes.height, 3);
    EXPECT_EQ(attributes.bitsPerChannel, 16);
    EXPECT_EQ(attributes.channels, 4);
    EXPECT_EQ(attributes.channelOrder, KWPixelFormat::kRGBAHalf);
    EXPECT_EQ(attributes.colorSpace.getColorSpaceID(), KWColorSpaceCache::kLinearRec709);

    bitmap->setColorSpace(KWColorSpaceCache::sRGB());
    EXPECT_EQ(bitmap->getColorSpace().getColorSpaceID(), KWColorSpaceCache::kSRGB);

    std::ostringstream dump;
    bitmap->dumpImage(dump);
    EXPECT_NE(dump.str().find("7 x 3"), std::string::npos);

    // A bitmap owned by a shared pointer returns that same object, not a copy.
    EXPECT_EQ(bitmap->toBitmap(), bitmap);
    // No shared pointer owns this one, so there is no ownership to share and the answer is null.
    KWBitmap_t<KWPixel4> unshared(1, 1, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    EXPECT_EQ(unshared.toBitmap(), nullptr);
}

TEST(KWBitmap, typedPixelAccessHonoursRowPadding)
{
    int destroyed = 0;
    // Rows of 3 pixels × 2 bytes padded to 8 bytes.
    KWBitmap_t<KWGrayAlphaPixel> bitmap(3, 2, KWPixelFormat::kGrayAlpha8, KWColorSpaceCache::linearGray(),
        std::make_unique<CountingStorage>(16, destroyed), 8);
    // Pixel (2, 1) starts at 1 × 8 + 2 × 2 = byte 12. Ignoring the padding would give 1 × 6 + 4 =
    // 10.
    unsigned char* p = bitmap.getPixel<unsigned char>(2, 1);
    p[0] = 0x11;
    p[1] = 0x22;
    const auto* bytes = static_cast<const unsigned char*>(bitmap.getData());
    EXPECT_EQ(bytes[8 + 4], 0x11);
    EXPECT_EQ(bytes[8 + 5], 0x22);

    // Column 3 would still fall inside the 8-byte row, in its padding, so the check has to use the
    // width and not the memory.
    EXPECT_THROW(bitmap.getPixel<unsigned char>(3, 0), KWBadIndexException);
    EXPECT_THROW(bitmap.getPixel<unsigned char>(0, -1), KWBadIndexException);
    // The requested component type must match the depth; float does not fit 8-bit channels.
    EXPECT_THROW(bitmap.getPixel<float>(0, 0), KWAssertionException);

    KWBitmap_t<KWPixel4> floats(2, 2, KWPixelFormat::kRGBAFloat, KWColorSpaceCache::linearRec709());
    floats.getPixel<float>(1, 1)[3] = 0.5f;
    // Pixel (1, 1) is the fourth of the 2 × 2 pixels, so its fourth channel is float number 3 × 4
    // + 3 = 15.
    EXPECT_EQ(static_cast<const float*>(floats.getData())[15], 0.5f);
    EXPECT_EQ(floats.getPixel<float>(0, 0)[0], 0.0f); // own memory starts zeroed
}

TEST(KWBitmapConversions, ChannelOrderFamilies)
{
    using F = KWPixelFormat;
    // The expected answers of four conversions of one order. Removing alpha leaves RGBA8 and
    // RGBAFloat as they are, because the one three-channel order has 16-bit channels.
    struct Case {
        F::ChannelOrder in, gray, noAlpha, depth8, half;
    } cases[] = {
        {F::kRGBA8, F::kGrayAlpha8, F::kRGBA8, F::kRGBA8, F::kRGBAHalf},
        {F::kRGBA16, F::kGrayAlpha16, F::kRGB16, F::kRGBA8, F::kRGBAHalf},
        {F::kGrayAlpha8, F::kGrayAlpha8, F::kGray8, F::kGrayAlpha8, F::kGrayAlphaHalf},
        {F::kRGBAFloat, F::kGrayAlphaFloat, F::kRGBAFloat, F::kRGBA8, F::kRGBAHalf},
        {F::kGray16, F::kGray16, F::kGray16, F::kGray8, F::kGrayHalf},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(F::setGray(c.in), c.gray) << c.in;
        EXPECT_EQ(F::removeAlpha(c.in), c.noAlpha) << c.in;
        EXPECT_EQ(F::setDepth(c.in, 8, false), c.depth8) << c.in;
        // The last argument asks for floating point, so 16 bits with true gives the half-float
        // orders.
        EXPECT_EQ(F::setDepth(c.in, 16, true), c.half) << c.in;
    }
}

TEST(KWBitmapConversions, CopyFlipAndPremultiply)
{
    KWBitmap gray(2, 2, KWPixelFormat::kGrayAlpha8, KWColorSpaceHandle(), false);
    // Pairs of grey and alpha: the top row holds (255, 128) and (0, 255), the bottom row (100,
    // 255) and (50, 0).
    const unsigned char pixels[2][4] = {{255, 128, 0, 255}, {100, 255, 50, 0}};
    // Copies row by row through getRowAddress, so the test does not depend on how the rows follow
    // one another in memory.
    for (int y = 0; y < 2; ++y)
        std::memcpy(gray.getRowAddress(y), pixels[y], 4);
    std::shared_ptr<KWBitmap> rgba = KWCreateBitmap(2, 2, KWPixelFormat::kRGBAFloat, KWColorSpaceHandle(), true);
    // One call changes the depth, spreads grey over three colour channels and multiplies by alpha,
    // since the target is premultiplied and the source is not.
    copyWithColorSpaceConversion(gray, *rgba);
    const float* p = reinterpret_cast<const float*>(rgba->getRowAddress(0));
    EXPECT_NEAR(p[0], 128 / 255.0f, 1e-6f); // grey 1 at alpha 128/255, premultiplied
    EXPECT_EQ(p[0], p[2]);
    rgba->flip();
    // After the flip the former bottom row is on top, and its first pixel is an opaque grey of
    // 100.
    EXPECT_NEAR(reinterpret_cast<const float*>(rgba->getRowAddress(0))[0], 100 / 255.0f, 1e-6f);
    gray.premultiply();
    EXPECT_TRUE(gray.isPremultiplied());
    // 255 × 128 / 255 = 128.
    EXPECT_EQ(gray.getRowAddress(0)[0], 128);
    EXPECT_EQ(gray.getRowAddress(1)[2], 0); // transparent: colour goes
}

TEST(KWBitmapConversions, PremultipliesEvery8BitValueAtEveryAlphaAsRounded)
{
    // Each channel order of 8 bits: colour times alpha, rounded to nearest
    // (halves away from zero), for all 256 x 256 pairs.
    for (const KWPixelFormat::ChannelOrder order : {KWPixelFormat::kRGBA8, KWPixelFormat::kARGB8, KWPixelFormat::kBGRA8,
                                                    KWPixelFormat::kGrayAlpha8}) {
        SCOPED_TRACE(static_cast<int>(order));
        const int channels = KWPixelFormat::numChannels(order);
        // Alpha comes first in ARGB and last in the other three orders.
        const int alphaAt = order == KWPixelFormat::kARGB8 ? 0 : channels - 1;
        // The row number serves as alpha and the column as colour value, so one bitmap covers the
        // 256 × 256 pairs.
        KWBitmap b(256, 256, order, KWColorSpaceHandle(), false);
        for (int a = 0; a < 256; ++a)
            for (int v = 0; v < 256; ++v) {
                unsigned char* p =
                    b.getRowAddress(a) + static_cast<std::size_t>(v) * static_cast<std::size_t>(channels);
                // The offset of 37 per channel gives the colours of a pixel different values, so
                // mixed-up channels show, while each channel still runs through 0 to 255 as v
                // does.
                for (int c = 0; c < channels; ++c)
                    p[c] = static_cast<unsigned char>(c == alphaAt ? a : (v + 37 * c) % 256);
            }
        b.premultiply();
        ASSERT_TRUE(b.isPremultiplied());
        for (int a = 0; a < 256; ++a)
            for (int v = 0; v < 256; ++v) {
                const unsigned char* p =
                    b.getRowAddress(a) + static_cast<std::size_t>(v) * static_cast<std::size_t>(channels);
                for (int c = 0; c < channels; ++c) {
                    // The multiplication happened in place, so the input is computed again from
                    // the same formula.
                    const int value = (v + 37 * c) % 256;
                    // For value 100 and alpha 128 this is about 50.2, rounded to 50. The alpha
                    // byte itself must stay unchanged.
                    const long expected = c == alphaAt ? a : std::lround(value / 255.0f * (a / 255.0f) * 255.0f);
                    // An assertion that stops the test, as one wrong rounding rule could otherwise
                    // report thousands of pairs.
                    ASSERT_EQ(p[c], expected) << "value " << value << " alpha " << a;
                }
            }
    }
}

TEST(KWBitmap, CopyConvertsBetweenAnyTwoSpaces)
{
    // Adobe RGB (1998) pure green into sRGB: outside sRGB's gamut, so red and
    // blue go below 0 on a float bitmap. Linear-light matrix from the
    // published chromaticities (Adobe green 0.21, 0.71; D65): Adobe RGB to
    // XYZ to Rec. 709 gives green (-0.39836, 1, -0.04293) in linear 709.
    KWBitmap adobe(1, 1, KWPixelFormat::kRGBAFloat, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kAdobeRGB1998),
                   false);
    // Alpha is 1 in this test's pixels, so the colours are not scaled by it and the results show
    // the colour conversion alone.
    const float green[4] = {0, 1, 0, 1};
    std::memcpy(adobe.getRowAddress(0), green, sizeof green);
    KWBitmap linear(1, 1, KWPixelFormat::kRGBAFloat, KWColorSpaceCache::linearRec709(), false);
    copyWithColorSpaceConversion(adobe, linear);
    const float* p = reinterpret_cast<const float*>(linear.getRowAddress(0));
    // The negative values must survive: a conversion that clipped to 0..1 would return 0 for red
    // and blue.
    EXPECT_NEAR(p[0], -0.398356, 1e-5);
    EXPECT_NEAR(p[1], 1.0, 1e-5);
    EXPECT_NEAR(p[2], -0.042929, 1e-5);
    EXPECT_EQ(p[3], 1.0f);

    // Into linear grey: the luminance of the linear values, not of the
    // encoded ones. sRGB (1, 0, 0) is linear red, luminance 0.212639.
    KWBitmap srgb(1, 1, KWPixelFormat::kRGBAFloat, KWColorSpaceCache::sRGB(), false);
    const float red[4] = {1, 0, 0, 1};
    std::memcpy(srgb.getRowAddress(0), red, sizeof red);
    KWBitmap grey(1, 1, KWPixelFormat::kRGBAFloat, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearGray),
                  false);
    copyWithColorSpaceConversion(srgb, grey);
    EXPECT_NEAR(reinterpret_cast<const float*>(grey.getRowAddress(0))[0], 0.212639, 1e-5);
    // sRGB (0.5, 0.5, 0.5): linear 0.21404, the same in grey.
    const float half[4] = {0.5f, 0.5f, 0.5f, 1};
    // Overwrites the source pixel and reuses both bitmaps. The luminance weights add up to 1, so a
    // neutral colour keeps its linear value.
    std::memcpy(srgb.getRowAddress(0), half, sizeof half);
    copyWithColorSpaceConversion(srgb, grey);
    EXPECT_NEAR(reinterpret_cast<const float*>(grey.getRowAddress(0))[0], 0.214041, 1e-5);
}

TEST(KWBitmap, ClampToAlphaLowersColoursToTheirAlphaInEightBitFourChannelOrders)
{
    // One pixel before and after clamping, in memory order. With an alpha of 80, {200, 40, 90}
    // becomes {80, 40, 80}: a colour is lowered to alpha when above it and is otherwise kept.
    struct Case {
        KWPixelFormat::ChannelOrder order;
        unsigned char in[4];
        unsigned char out[4];
    };
    const Case cases[] = {
        // Alpha last: colours above it come down, those below stay.
        {KWPixelFormat::kRGBA8, {200, 40, 90, 80}, {80, 40, 80, 80}},
        // Alpha first.
        {KWPixelFormat::kARGB8, {80, 200, 40, 90}, {80, 80, 40, 80}},
        // Transparent pixels lose every colour; opaque ones keep theirs.
        {KWPixelFormat::kRGBA8, {10, 20, 30, 0}, {0, 0, 0, 0}},
        {KWPixelFormat::kARGB8, {255, 10, 20, 30}, {255, 10, 20, 30}},
    };
    for (const Case& c : cases) {
        // Repeats the pixel over 3 × 2 positions so that the loops over columns and rows are
        // covered as well as the first pixel.
        KWBitmap bitmap(3, 2, c.order, KWColorSpaceCache::sRGB(), true);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                std::memcpy(bitmap.getRowAddress(y) + 4 * x, c.in, 4);
        clampToAlpha(bitmap);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(bitmap.getRowAddress(y)[4 * x + k], c.out[k])
                        << "order " << int(c.order) << " pixel " << x << "," << y << " channel " << k;
    }
    // Other layouts are left alone.
    KWBitmap half(1, 1, KWPixelFormat::kRGBAHalf, KWColorSpaceCache::sRGB(), true);
    std::memset(half.getRowAddress(0), 0x7B, half.getBytesPerRow());
    // A separate copy of the bytes, because the clamp works directly on the bitmap's memory.
    const std::vector<unsigned char> before(half.getRowAddress(0), half.getRowAddress(0) + half.getBytesPerRow());
    clampToAlpha(half);
    EXPECT_EQ(std::memcmp(half.getRowAddress(0), before.data(), before.size()), 0);
}
