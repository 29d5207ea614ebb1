// The jitter texture: its texels (unit directions and numbers in [0, 1],
// alike on every run and spread over the sphere) and the one GL texture per
// virtual screen that holds them.

#include "support/GLTestContext.h"

#include <Vantrix/VxSolidUtils.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace solidutilstest {

TEST(VxSolidUtils, JitterTexelsAreUnitDirectionsWithANumberInZeroToOne)
{
    const std::vector<float>& t = VxSolidUtils::jitterTexels();
    ASSERT_EQ(t.size(), 256u * 256u * 4u);
    double mean[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < t.size(); i += 4) {
        const double len = std::sqrt(double(t[i]) * t[i] + double(t[i + 1]) * t[i + 1] + double(t[i + 2]) * t[i + 2]);
        ASSERT_NEAR(len, 1.0, 1e-6) << "texel " << i / 4;
        ASSERT_GE(t[i + 3], 0.0f);
        ASSERT_LE(t[i + 3], 1.0f);
        for (int k = 0; k < 4; ++k)
            mean[k] += t[i + static_cast<std::size_t>(k)];
    }
    // Directions spread evenly: means near 0; the numbers' mean near 1/2.
    const double n = 256.0 * 256.0;
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(mean[k] / n, 0.0, 0.01) << k;
    EXPECT_NEAR(mean[3] / n, 0.5, 0.01);
    EXPECT_NE(t[0], t[4]) << "neighbouring texels differ";
}

class VxSolidUtilsGL : public plexa::test::GLContextTest {};

TEST_F(VxSolidUtilsGL, OneJitterTexturePerVirtualScreenHoldsTheTexels)
{
    namespace gle = Rasterine::GLenums;
    Rasterine::GL gl;
    const unsigned name = VxSolidUtils::getJitterTexture(gl);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(VxSolidUtils::getJitterTexture(gl), name);
    std::vector<float> back(256u * 256u * 4u, -9.0f);
    gl.bindTexture(gle::kTexture2D, name);
    gl.getTexImage(gle::kTexture2D, 0, gle::kRGBA, gle::kFloat, back.data());
    gl.bindTexture(gle::kTexture2D, 0);
    EXPECT_EQ(gl.getError(), 0u);
    EXPECT_EQ(back, VxSolidUtils::jitterTexels());
}

} // namespace solidutilstest
