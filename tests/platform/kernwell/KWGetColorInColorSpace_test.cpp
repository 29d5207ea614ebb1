#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWGetColorInColorSpace.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using Bytes = std::array<unsigned char, 3>;

Bytes convert(const KWColorSpaceHandle& from, Bytes in, const KWColorSpaceHandle& to)
{
    Bytes out = {7, 7, 7};
    KWGetColorInColorSpace<unsigned char, unsigned char>(from, in[0], in[1], in[2], to, &out[0], &out[1], &out[2]);
    return out;
}

} // namespace

TEST(KWGetColorInColorSpace, sameSpaceCopiesEveryByte)
{
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    const std::vector<unsigned char> icc = srgb.getICCProfile();
    const KWColorSpaceHandle twin = KWColorSpaceHandle::createFromICCProfile(icc.data(), icc.size());
    ASSERT_FALSE(twin.isNull());
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<unsigned char>(v);
        const Bytes in = {b, static_cast<unsigned char>(255 - v), static_cast<unsigned char>(v / 2)};
        EXPECT_EQ(convert(srgb, in, srgb), in);
        EXPECT_EQ(convert(srgb, in, twin), in);
    }
}

TEST(KWGetColorInColorSpace, sRGBIntoLinearRec709)
{
    // Expected bytes from the sRGB curve, none near a rounding boundary.
    struct Case {
        unsigned char in, out;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {10, 1}, {64, 13}, {128, 55}, {200, 147}, {254, 253}, {255, 255}};
    for (const Case& c : cases) {
        const Bytes out = convert(KWColorSpaceCache::sRGB(), {c.in, c.in, c.in}, KWColorSpaceCache::linearRec709());
        EXPECT_EQ(out, (Bytes{c.out, c.out, c.out})) << int(c.in);
    }
}

TEST(KWGetColorInColorSpace, outOfGamutComponentsClampToTheByteRange)
{
    // Saturated Rec. 2020 green maps above 1 in green and below 0 in red and
    // blue of sRGB.
    const KWColorSpaceHandle rec2020 = KWColorSpaceCache::rec2020();
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    float r, g, b;
    KWColor(0.0f, 1.0f, 0.0f, rec2020).getRGB(srgb, r, g, b);
    ASSERT_LT(r, 0.0f);
    ASSERT_GT(g, 1.0f);
    EXPECT_EQ(convert(rec2020, {0, 255, 0}, srgb), (Bytes{0, 255, 0}));
}

TEST(KWColorComponentToUInt8, roundsHalfUpAndClamps)
{
    struct Case {
        float component;
        int expected;
    };
    const Case cases[] = {
        {0.0f, 0},
        {1.0f, 255},
        {0.5f, 128},                   // 127.5 exactly: k + 0.5 rounds up
        {1.5f / 255.0f, 2},            // 1.5 after float error still rounds up
        {0.5f / 255.0f, 1},
        {2.49f / 255.0f, 2},
        {1.0001f, 255},                // slightly above 1
        {1000.0f, 255},
        {-0.0001f, 0},                 // slightly below 0
        {-1.0f / 255.0f, 0},
        {-1000.0f, 0},
        {std::numeric_limits<float>::infinity(), 255},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWColorComponentToUInt8(c.component), c.expected) << c.component;
}

TEST(KWColorComponentToUInt8, everyByteSurvivesTheRoundTripThroughFloat)
{
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(KWColorComponentToUInt8(static_cast<float>(v) / 255.0f), v);
}

TEST(KWColorComponentToUInt8, biasRoundsUpScaledValuesWithinAMillionthBelowHalf)
{
    // One float step below 0.5 / 255 scales to 0.49999997, which stands for
    // 0.5 after conversion error and rounds up; a value 1.5e-7 below the
    // half is beyond the 1e-7 bias and rounds down.
    const float nearHalf = std::nextafter(0.5f / 255.0f, 0.0f);
    ASSERT_LT(nearHalf * 255.0f, 0.5f);
    EXPECT_EQ(KWColorComponentToUInt8(nearHalf), 1);
    const float belowHalf = std::nextafter(std::nextafter(nearHalf, 0.0f), 0.0f);
    ASSERT_GT(0.5 - static_cast<double>(belowHalf * 255.0f), 1e-7);
    EXPECT_EQ(KWColorComponentToUInt8(belowHalf), 0);
}
