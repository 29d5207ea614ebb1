// Edge-falloff kernels and their profile arrays.

#include <Vantrix/VxEdgeTexture.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

TEST(VxEdgeTexture, ProfilesRunFromOutsideToInside)
{
    for (int k = VxEdgeTexture::linear; k <= VxEdgeTexture::smoothStep; ++k) {
        const NBRef<NBArray<float>> a = VxEdgeTexture::createArray(0, k);
        ASSERT_EQ(a->GetCount(), 64u);
        EXPECT_EQ((*a)[0], 0.0f) << k;
        EXPECT_EQ((*a)[1], 0.0f) << k;
        EXPECT_EQ((*a)[62], 1.0f) << k;
        EXPECT_EQ((*a)[63], 1.0f) << k;
        for (std::size_t i = 1; i < 64; ++i)
            EXPECT_GE((*a)[i] + 1e-6f, (*a)[i - 1]) << k << " at " << i;
    }
    // erfc_filter is symmetric about the middle of its radius.
    EXPECT_NEAR(VxEdgeTexture::eval(1.0, 2.0, VxEdgeTexture::erfc_filter), 0.5, 1e-12);
    EXPECT_THROW(VxEdgeTexture::eval(1.0, 2.0, 9), KWIllegalArgumentException);
    EXPECT_EQ(VxEdgeTexture::eval(0.0, 2.0, 9), 1.0);
}
