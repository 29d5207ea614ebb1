// The tracker images' filters against 4 × 4 images worked by hand.

#include <kernwell/KWDSP.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using Image = std::array<std::uint8_t, 4 * 4 * 4>;

// The fields are data, height, width and bytes per row. Both the four-byte ARGB pixels and the
// single floats take 4 bytes, so a row is 16 bytes without padding. The buffer only points at the
// array, which must outlive it.
vImage_Buffer buffer(void* data, std::size_t pixelBytes) { return vImage_Buffer{data, 4, 4, 4 * pixelBytes}; }

TEST(KWDSP, ContrastStretchMapsEachChannelsRangeOntoTheFullRange)
{
    Image in{}, out{};
    for (int i = 0; i < 16; ++i) {
        in[std::size_t(i * 4 + 0)] = 77;                                // alpha
        // Integer division still hits both ends of the ramp: i = 0 gives 50 and i = 15 gives 50 +
        // 1500 / 15 = 150.
        in[std::size_t(i * 4 + 1)] = std::uint8_t(50 + i * 100 / 15);   // 50 … 150
        in[std::size_t(i * 4 + 2)] = 9;                                 // flat
        in[std::size_t(i * 4 + 3)] = std::uint8_t(i == 5 ? 255 : 0);    // 0 or 255
    }
    const vImage_Buffer src = buffer(in.data(), 4), dst = buffer(out.data(), 4);
    ASSERT_EQ(vImageContrastStretch_ARGB8888(&src, &dst, kvImageLeaveAlphaUnchanged), kvImageNoError);
    // Red: 50 → 0, 150 → 255, 103 (i = 8) → (53 · 255 / 100) rounded = 135.
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[15 * 4 + 1], 255);
    EXPECT_EQ(out[8 * 4 + 1], 135);
    // A flat channel has equal minimum and maximum, so there is no range to divide by; its value
    // is expected back as it was.
    EXPECT_EQ(out[3 * 4 + 2], 9);
    EXPECT_EQ(out[5 * 4 + 3], 255);
    EXPECT_EQ(out[6 * 4 + 3], 0);
    EXPECT_EQ(out[0], 77);
    EXPECT_EQ(vImageContrastStretch_ARGB8888(nullptr, &dst, 0), kvImageInvalidParameter);
}

TEST(KWDSP, LaplacianConvolutionExtendsTheEdges)
{
    Image in{}, out{};
    for (int i = 0; i < 16; ++i)
        in[std::size_t(i * 4)] = 200;
    in[(1 * 4 + 1) * 4 + 1] = 80;   // red at column 1, row 1
    in[(3 * 4 + 0) * 4 + 2] = 10;   // green at column 0, row 3 (a corner)
    // The weights sum to 0, so a flat area gives 0 and only differences from the neighbours
    // remain. The lone red 80 gives −8 · 80 at its own pixel and 1 · 80 at each pixel next to it.
    const std::int16_t kernel[9] = {1, 1, 1, 1, -8, 1, 1, 1, 1};
    const std::uint8_t background[4] = {0, 0, 0, 0};
    const vImage_Buffer src = buffer(in.data(), 4), dst = buffer(out.data(), 4);
    ASSERT_EQ(vImageConvolve_ARGB8888(&src, &dst, nullptr, 0, 0, kernel, 3, 3, 1, background,
                                      kvImageLeaveAlphaUnchanged | kvImageEdgeExtend),
              kvImageNoError);
    const auto at = [&](int x, int y, int c) { return out[std::size_t((y * 4 + x) * 4 + c)]; };
    EXPECT_EQ(at(1, 1, 1), 0);     // −640 clamps to 0
    EXPECT_EQ(at(0, 0, 1), 80);    // a neighbour once
    EXPECT_EQ(at(2, 2, 1), 80);
    // Column 3, row 3 is two steps from the red pixel, outside the reach of a 3 × 3 kernel.
    EXPECT_EQ(at(3, 3, 1), 0);
    // The corner pixel sees itself four times through the extended edges
    // (−8 + 3) · 10 → 0; its neighbour across the edge sees it twice: 20.
    EXPECT_EQ(at(0, 3, 2), 0);
    EXPECT_EQ(at(1, 3, 2), 20);
    EXPECT_EQ(at(0, 2, 2), 20);
    // Filtered, the flat alpha of 200 would become 0, so 200 here shows that the flag kept it out.
    EXPECT_EQ(at(2, 0, 0), 200);
}

TEST(KWDSP, PlanarConvolutionAndVectorProducts)
{
    std::array<float, 16> ramp{}, gx{}, gy{};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ramp[std::size_t(y * 4 + x)] = float(x);
    const float kx[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
    const float ky[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
    const vImage_Buffer src = buffer(ramp.data(), 4), bx = buffer(gx.data(), 4), by = buffer(gy.data(), 4);
    ASSERT_EQ(vImageConvolve_PlanarF(&src, &bx, nullptr, 0, 0, kx, 3, 3, 0, kvImageEdgeExtend), kvImageNoError);
    ASSERT_EQ(vImageConvolve_PlanarF(&src, &by, nullptr, 0, 0, ky, 3, 3, 0, kvImageEdgeExtend), kvImageNoError);
    // Inside, three rows of (x + 1) − (x − 1) give 6. At the left edge column 0 stands in for the
    // one outside, so each row gives 1 − 0 and the sum is 3. All rows are equal, so the vertical
    // kernel cancels to 0.
    const float expectedX[4] = {3, 6, 6, 3};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_FLOAT_EQ(gx[std::size_t(y * 4 + x)], expectedX[x]);
            EXPECT_FLOAT_EQ(gy[std::size_t(y * 4 + x)], 0.0f);
        }
    // Without edge extension the outside is the background.
    std::array<float, 16> zeroEdge{};
    const vImage_Buffer bz = buffer(zeroEdge.data(), 4);
    vImageConvolve_PlanarF(&src, &bz, nullptr, 0, 0, kx, 3, 3, 0, 0);
    EXPECT_FLOAT_EQ(zeroEdge[3], -4.0f);       // (0 − 2) on the two rows inside
    EXPECT_FLOAT_EQ(zeroEdge[4 + 3], -6.0f);   // and on three one row down

    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    float c[4] = {0, 0, 0, 0};
    vDSP_vmul(a, 1, b, 1, c, 1, 4);
    EXPECT_FLOAT_EQ(c[3], 32);
    // Stride 2 reads elements 0 and 2 of each input, so the second product is 3 · 7 = 21.
    vDSP_vmul(a, 2, b, 2, c, 1, 2);
    EXPECT_FLOAT_EQ(c[1], 21);
    float sq[4] = {-1, 2, -3, 4};
    // Source and destination are the same array, so squaring in place has to work.
    vDSP_vsq(sq, 1, sq, 1, 4);
    EXPECT_FLOAT_EQ(sq[0], 1);
    EXPECT_FLOAT_EQ(sq[2], 9);
}

} // namespace
