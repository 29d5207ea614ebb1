/*
 * Checks that textures return to a shared pool when their handles go out of scope and are handed
 * out again for a matching request. Both tests empty the pool first, because its idle count
 * outlives a single test. They remember plain GL names, so a texture can still be recognised after
 * its handle is gone. Idle textures are freed by age through repeated idle calls, or at once by a
 * clear.
 */
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/TexturePool.h>

#include "support/GLTestContext.h"

#include <gtest/gtest.h>

using namespace Rasterine::GLenums;
using TexturePoolTest = plexa::test::GLContextTest;


TEST_F(TexturePoolTest, ReleasedTexturesReturnAndAreReusedBySize)
{
    Rasterine::clearTexturePool();
    Rasterine::GL gl;
    const Rasterine::TextureDescription color(kTexture2D, 32, 16, Rasterine::kPoolColorFormat);
    unsigned first = 0;
    {
        const Rasterine::TextureHandle texture = Rasterine::createTextureFromPool(gl, color);
        first = texture.getName();
        EXPECT_EQ(texture.getInternalFormat(), kRGBA16F);
        gl.bindTexture(kTexture2D, first);
        gl.texParameteri(kTexture2D, kTextureMinFilter, static_cast<int>(kLinear)); // a user changes it
        gl.bindTexture(kTexture2D, 0);
    }
    EXPECT_EQ(Rasterine::texturePoolIdleCount(), 1u);
    EXPECT_TRUE(gl.isTexture(first)) << "pooled, not deleted";

    // The idle 32 × 16 texture is not handed out for a different size, nor below for the same size
    // in the depth format.
    const Rasterine::TextureHandle otherSize =
        Rasterine::createTextureFromPool(gl, {kTexture2D, 16, 16, Rasterine::kPoolColorFormat});
    EXPECT_NE(otherSize.getName(), first);
    const Rasterine::TextureHandle depth =
        Rasterine::createTextureFromPool(gl, {kTexture2D, 32, 16, Rasterine::kPoolDepthFormat});
    EXPECT_NE(depth.getName(), first);

    const Rasterine::TextureHandle again = Rasterine::createTextureFromPool(gl, color);
    // Size and format match again, so the same GL name comes back. The other two handles are still
    // held, which is why the idle count drops to 0.
    EXPECT_EQ(again.getName(), first);
    EXPECT_EQ(Rasterine::texturePoolIdleCount(), 0u);
    // Nearest again, whatever the previous user set.
    gl.bindTexture(kTexture2D, first);
    int minFilter = 0;
    gl.getTexParameteriv(kTexture2D, kTextureMinFilter, &minFilter);
    EXPECT_EQ(static_cast<unsigned>(minFilter), kNearest);
    gl.bindTexture(kTexture2D, 0);
}

TEST_F(TexturePoolTest, IdleFreesWhatStayedIdleAndClearFreesAll)
{
    Rasterine::clearTexturePool();
    Rasterine::GL gl;
    unsigned a = 0;
    unsigned b = 0;
    {
        const Rasterine::TextureHandle first = Rasterine::createTextureFromPool(gl, {kTexture2D, 8, 8, kRGBA16F});
        a = first.getName();
    }
    Rasterine::idleTexturePool(); // a has been idle once: kept
    EXPECT_EQ(Rasterine::texturePoolIdleCount(), 1u);
    {
        // 4 × 4 does not match the idle 8 × 8 texture, so a stays in the pool and keeps ageing.
        const Rasterine::TextureHandle second = Rasterine::createTextureFromPool(gl, {kTexture2D, 4, 4, kRGBA16F});
        b = second.getName();
    }
    Rasterine::idleTexturePool(); // a was idle since the last call: freed; b kept
    EXPECT_EQ(Rasterine::texturePoolIdleCount(), 1u);
    EXPECT_FALSE(gl.isTexture(a));
    EXPECT_TRUE(gl.isTexture(b));
    // A clear does not look at age: b has been through one idle call and would have survived until
    // the next.
    Rasterine::clearTexturePool();
    EXPECT_EQ(Rasterine::texturePoolIdleCount(), 0u);
    EXPECT_FALSE(gl.isTexture(b));
}
