/*
 * Checks the wrapping of an NBBitmap as a KWBitmap that shares its pixel memory. The tests cover
 * the mapping from format to channel order, the geometry taken from the rectangle, the reference
 * that keeps the pixels alive, and the inputs that yield no bitmap.
 */
#include <pictora/RSBitmapRepNBBitmap.h>

#include <kernwell/KWColorSpaceHandle.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(RSBitmapRepNBBitmap, ChannelOrderOfEveryGraphFormat)
{
    struct Row {
        NBFormat format;
        int order;
        int bytesPerPixel;
    };
    // The last column is the byte size of one pixel, used below to work out the expected row
    // length.
    const Row rows[] = {{kNBFormatGray8, KWPixelFormat::kGray8, 1},
                        {kNBFormatARGB8, KWPixelFormat::kARGB8, 4},
                        {kNBFormatRGBA8, KWPixelFormat::kRGBA8, 4},
                        {kNBFormatRGBA16, KWPixelFormat::kRGBA16, 8},
                        {kNBFormatGrayHalf, KWPixelFormat::kGrayHalf, 2},
                        {kNBFormatRGBAHalf, KWPixelFormat::kRGBAHalf, 8},
                        {kNBFormatRGBAFloat, KWPixelFormat::kRGBAFloat, 16},
                        {kNBFormatARGBFloat, KWPixelFormat::kARGBFloat, 16}};
    for (const Row& r : rows) {
        EXPECT_EQ(RSBitmapRepNBBitmap::channelOrderOf(r.format), r.order) << r.format;
        // An odd rectangle away from the origin: the bitmap takes its size.
        NBRef<NBBitmap> pixels = NBMakeRef<NBBitmap>(NBRect{10, 20, 13, 22}, r.format);
        std::shared_ptr<KWBitmap> bitmap = RSBitmapRepNBBitmap::createBitmap(pixels, KWColorSpaceHandle());
        ASSERT_TRUE(bitmap) << r.format;
        EXPECT_EQ(bitmap->getChannelOrder(), r.order) << r.format;
        // The rectangle holds edges, not a size: 13 - 10 gives width 3 and 22 - 20 gives height 2.
        EXPECT_EQ(bitmap->getWidth(), 3);
        EXPECT_EQ(bitmap->getHeight(), 2);
        // Rows carry no padding, so three Gray8 pixels take 3 bytes and three RGBAFloat pixels
        // take 48.
        EXPECT_EQ(bitmap->getBytesPerRow(), static_cast<std::size_t>(3 * r.bytesPerPixel));
        EXPECT_EQ(bitmap->getData(), pixels->GetData()) << "the rows are shared, not copied";
        EXPECT_TRUE(bitmap->isPremultiplied());
    }
    // An order of 0 means that the format has no matching channel order.
    for (NBFormat none : {kNBFormatNone, static_cast<NBFormat>(2), static_cast<NBFormat>(29)})
        EXPECT_EQ(RSBitmapRepNBBitmap::channelOrderOf(none), 0) << none;
}

TEST(RSBitmapRepNBBitmap, TheBitmapKeepsTheGraphBitmapAlive)
{
    NBRef<NBBitmap> pixels = NBMakeRef<NBBitmap>(NBRect{0, 0, 2, 1}, kNBFormatRGBAFloat);
    const float px[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // An RGBAFloat pixel takes 16 bytes, so this fills the second of the two.
    std::memcpy(static_cast<char*>(pixels->GetData()) + 16, px, sizeof px);
    std::shared_ptr<KWBitmap> bitmap = RSBitmapRepNBBitmap::createBitmap(pixels, KWColorSpaceHandle());
    ASSERT_TRUE(bitmap);
    // One reference is held here and one by the bitmap's storage. After the reset only the storage
    // keeps the memory valid for the read below.
    EXPECT_EQ(pixels->GetRetainCount(), 2);
    pixels.reset();
    float read[4];
    std::memcpy(read, bitmap->getRowAddress(0) + 16, sizeof read);
    EXPECT_EQ(std::memcmp(read, px, sizeof px), 0);
    auto* rep = dynamic_cast<RSBitmapRepNBBitmap*>(bitmap->getStorage());
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->getNBBitmap()->GetRetainCount(), 1);
    EXPECT_EQ(rep->getSize(), std::size_t{32});
}

TEST(RSBitmapRepNBBitmap, NoBitmapWithoutAChannelOrderOrPixels)
{
    EXPECT_FALSE(RSBitmapRepNBBitmap::createBitmap(nullptr, KWColorSpaceHandle()));
    float raw[4] = {};
    // Row length and size suit one float pixel, so only the format can cause the refusal.
    NBRef<NBBitmap> unknown = NBMakeRef<NBBitmap>(raw, sizeof raw, NBRect{0, 0, 1, 1}, static_cast<NBFormat>(2));
    EXPECT_FALSE(RSBitmapRepNBBitmap::createBitmap(unknown, KWColorSpaceHandle()));
    // Left and right edges are equal, so the width is 0 although the height is 5.
    NBRef<NBBitmap> empty = NBMakeRef<NBBitmap>(NBRect{4, 4, 4, 9}, kNBFormatRGBA8);
    EXPECT_FALSE(RSBitmapRepNBBitmap::createBitmap(empty, KWColorSpaceHandle()));
    // Rows shorter than the format's pixels give no bitmap either.
    NBRef<NBBitmap> narrow = NBMakeRef<NBBitmap>(raw, 4, NBRect{0, 0, 2, 1}, kNBFormatRGBAFloat);
    // Two pixels need 32 bytes per row, and only 4 are given.
    EXPECT_FALSE(RSBitmapRepNBBitmap::createBitmap(narrow, KWColorSpaceHandle()));
}
