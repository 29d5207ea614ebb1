/*
 * Reads limits and device information from a live context and compares them with direct GL queries
 * or with fixed minimums. The texture side limit is checked by relations between bit depths, since
 * the actual numbers depend on the device.
 */
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/GLInfo.h>
#include <rasterine/RSInfo.h>

#include "support/GLTestContext.h"

#include <gtest/gtest.h>

using namespace Rasterine::GLenums;
using RSInfoTest = plexa::test::GLContextTest;

TEST_F(RSInfoTest, LimitsComeFromTheDevice)
{
    Rasterine::GL gl;
    int maxTexture = 0;
    gl.getIntegerv(kMaxTextureSize, &maxTexture);
    const Rasterine::Limits limits = Rasterine::getLimits();
    ASSERT_TRUE(limits.valid);
    EXPECT_EQ(limits.maxTextureSize, maxTexture);
    EXPECT_GE(limits.maxTextureImageUnits, 16);
    EXPECT_GE(limits.maxVaryingFloats, 32);

    // The largest side shrinks with the bit depth to stay within the budget.
    const int at8 = RSInfo::getMaxTextureSize(0, 8);
    // More bits per channel cost more memory per texel, so the allowed side may only stay equal or
    // shrink as the depth grows.
    const int at16 = RSInfo::getMaxTextureSize(0, 16);
    const int at32 = RSInfo::getMaxTextureSize(0, 32);
    EXPECT_LE(at8, maxTexture);
    EXPECT_GE(at8, at16);
    EXPECT_GE(at16, at32);
    // 16 bytes is a texel of four 32-bit channels. Converting to double first keeps the product
    // from overflowing int, as a side of 65536 would.
    EXPECT_LE(double(at32) * at32 * 16.0, double(Rasterine::kTextureMemoryBudget));
    EXPECT_EQ(Rasterine::getMaxTextureSizeForBitDepth(16), at16);
}

TEST_F(RSInfoTest, InfoNamesTheDeviceAndItsExtensions)
{
    Rasterine::GL gl;
    const Rasterine::GLInfo info = Rasterine::readGLInfo(gl);
    EXPECT_FALSE(info.renderer.empty());
    // Immediate mode drawing and the matrix stack exist only in the compatibility profile of
    // modern GL.
    EXPECT_NE(info.glVersion.find("Compatibility Profile"), std::string::npos) << info.glVersion;
    EXPECT_FALSE(info.glslVersion.empty());
    ASSERT_EQ(info.extensions.size(), Rasterine::reliedOnExtensions().size());
    for (const auto& [name, present] : info.extensions) {
        if (name == "GL_ARB_framebuffer_object") {
            EXPECT_TRUE(present);
        }
    }
    EXPECT_TRUE(gl.hasExtension("GL_ARB_texture_rectangle"));
    EXPECT_FALSE(gl.hasExtension("GL_PLEXA_no_such_extension"));
}
