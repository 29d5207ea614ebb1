/*
 * Checks how a picture size is fitted into the thumbnail box and how pixels are scaled. The first
 * test works on bare numbers; the second paints a bitmap by hand and reads the corner pixels of
 * the result.
 */
#include <Talvex/Library/QVLibThumbnail.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <gtest/gtest.h>

namespace {

TEST(QVLibThumbnail, BoxSizesForWideTallAndSmallPictures)
{
    // The smaller of 288/w and 210/h is the scale, and it may enlarge: 6x30 gives min(48, 7) = 7,
    // so 42x210. A side never drops below 1, as 10000x1 and the empty 0x0 show.
    const struct {
        std::uint32_t w, h, boxW, boxH;
    } cases[] = {{100, 50, 288, 144}, {1920, 1080, 288, 162}, {6, 30, 42, 210}, {4, 4, 210, 210},
                 {32, 8, 288, 72},    {0, 0, 1, 1},           {10000, 1, 288, 1}, {288, 210, 288, 210}};
    for (const auto& c : cases) {
        const auto [w, h] = QVLibThumbnail::boxSize(c.w, c.h);
        EXPECT_EQ(w, c.boxW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.boxH) << c.w << "x" << c.h;
    }
}

TEST(QVLibThumbnail, ScalingKeepsColoursAndRefusesOtherFormats)
{
    // Left half red, right half blue: shrinking and growing keep the halves.
    KWBitmap source(8, 2, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    auto* p = static_cast<unsigned char*>(source.getData());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) {
            // Rows are stepped by getBytesPerRow() because a row may be padded beyond 8 * 4 bytes.
            unsigned char* q = p + y * source.getBytesPerRow() + x * 4;
            q[0] = x < 4 ? 255 : 0;
            q[2] = x < 4 ? 0 : 255;
            q[3] = 255;
        }
    for (std::uint32_t width : {4u, 32u}) {
        auto out = QVLibThumbnail::scaled(source, width, 2);
        ASSERT_NE(out, nullptr);
        const auto* o = static_cast<const unsigned char*>(out->getData());
        EXPECT_EQ(o[0], 255) << width;
        EXPECT_EQ(o[2], 0) << width;
        const unsigned char* right = o + (width - 1) * 4;
        EXPECT_EQ(right[0], 0) << width;
        EXPECT_EQ(right[2], 255) << width;
        EXPECT_EQ(right[3], 255) << width;
    }
    KWBitmap floats(2, 2, KWPixelFormat::kRGBAFloat, KWColorSpaceCache::sRGB());
    EXPECT_EQ(QVLibThumbnail::scaled(floats, 1, 1), nullptr);
}

} // namespace
