// One-dimensional float textures from the pool: the image attributes that
// ask for them, what they hold, and the kinds other targets give.

#include <rasterine/GL.h>
#include <rasterine/RSTexture1D.h>
#include <rasterine/TexturePool.h>
#include <rasterine/GLConstants.h>

#include <kernwell/KWImageAttributes.h>

#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace GLe = Rasterine::GLenums;

namespace {

using RSTexture1DTest = plexa::test::GLContextTest;

// Gives the tests a request the pool accepts, so a later refusal comes from the one field a test
// changes. The width is passed through unchecked, so 0 can be asked for too.
KWImageAttributes lookupRow(int width)
{
    KWImageAttributes a;
    a.imageType = KWImageAttributes::kImageTypeTexture;
    a.width = width;
    a.height = 1;
    a.bitsPerChannel = 32;
    a.channels = 4;
    a.channelOrder = KWPixelFormat::kRGBAFloat;
    a.textureTarget = GLe::kTexture1D;
    a.storageHint = GLe::kStoragePrivate;
    return a;
}

TEST_F(RSTexture1DTest, PooledLookupRowHoldsOneFloatTexelPerSample)
{
    // The cast gives null both for a refusal and for a texture of another kind, so the assert
    // below covers both before the pointer is used.
    const auto texture = std::dynamic_pointer_cast<RSTexture1D>(RSCreatePooledImage(lookupRow(5)));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getTarget(), 0x0DE0u);
    EXPECT_EQ(texture->getWidth(), 5);
    EXPECT_EQ(texture->getHeight(), 1);
    EXPECT_EQ(texture->getInternalFormat(), GLe::kRGBA32F);
    EXPECT_EQ(RSTexture::findRSTextureForID(texture->getID()), texture);

    Rasterine::GL gl;
    // 5 texels of 4 channels make 20 floats, running from -0.5 to 1.4.
    std::vector<float> values(20);
    for (int i = 0; i < 20; ++i)
        values[i] = 0.1f * i - 0.5f; // negative and above 1: kept as floats
    texture->uploadRGBA(gl, values.data(), 5);
    // Exact equality holds because 32-bit float storage neither clamps nor rounds the values.
    EXPECT_EQ(texture->readRGBA(gl), values);
    // A shorter upload replaces the first texels only.
    const float two[8] = {9, 9, 9, 9, 8, 8, 8, 8};
    // The count is in texels, not floats: 2 covers indices 0 to 7, so index 8 must still hold its
    // old 0.3.
    texture->uploadRGBA(gl, two, 2);
    const std::vector<float> after = texture->readRGBA(gl);
    EXPECT_EQ(after[4], 8);
    EXPECT_EQ(after[8], values[8]);
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(RSTexture1DTest, OtherTargetsAndRefusals)
{
    KWImageAttributes rect = lookupRow(4);
    rect.height = 3;
    rect.textureTarget = GLe::kTextureRectangle;
    rect.bitsPerChannel = 8;
    const auto r = RSCreatePooledImage(rect);
    ASSERT_NE(std::dynamic_pointer_cast<RSTextureRect>(r), nullptr);
    // The internal format follows the 8 bits per channel, although the request still carries the
    // float channel order.
    EXPECT_EQ(r->getInternalFormat(), GLe::kRGBA8);

    KWImageAttributes bitmap = lookupRow(4);
    bitmap.imageType = KWImageAttributes::kImageTypeBitmap;
    EXPECT_EQ(RSCreatePooledImage(bitmap), nullptr);
    EXPECT_EQ(RSCreatePooledImage(lookupRow(0)), nullptr);
    KWImageAttributes tall = lookupRow(4);
    // The rectangle above was granted a height of 3; a 1D target is refused anything but one row
    // here.
    tall.height = 2;
    EXPECT_EQ(RSCreatePooledImage(tall), nullptr);
}

TEST(RSTexture1D, NoContextNoTexture)
{
    // This is a plain TEST without the context fixture, and a context could still be current from
    // elsewhere, so it is cleared before asking.
    Rasterine::Context::clearCurrent();
    EXPECT_EQ(RSCreatePooledImage(lookupRow(4)), nullptr);
}

} // namespace
