/*
 * Draws, clears and blits into off-screen framebuffers on a live GL context, then checks pixels
 * read back, completeness and texture bookkeeping. Drawing relies on resetMatrices running before
 * drawQuad, so that the quad's coordinates reach the viewport unchanged. The last test follows a
 * texture name through wrapping, the transfer of ownership and its deletion.
 */
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/TextureHandle.h>

#include "support/GLTestContext.h"

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

using namespace Rasterine::GLenums;
using FramebufferTest = plexa::test::GLContextTest;

namespace {

// Draws an axis-aligned quad in normalised device coordinates at depth z.
void drawQuad(Rasterine::GL& gl, float x0, float y0, float x1, float y1, float z)
{
    // The corners go round the perimeter; swapping the last two would make the quad cross itself.
    gl.begin(kQuads);
    gl.vertex3f(x0, y0, z);
    gl.vertex3f(x1, y0, z);
    gl.vertex3f(x1, y1, z);
    gl.vertex3f(x0, y1, z);
    gl.end();
}

// With both matrices set to identity, vertex coordinates are device coordinates directly.
// Modelview is left as the current matrix mode.
void resetMatrices(Rasterine::GL& gl)
{
    gl.matrixMode(kProjection);
    gl.loadIdentity();
    gl.matrixMode(kModelview);
    gl.loadIdentity();
}

} // namespace

TEST_F(FramebufferTest, RendersIntoATextureAndReadsBack)
{
    Rasterine::GL gl;
    // A float target keeps the colours within the 1e-6 tolerance used below; in 8 bits, 0.25 would
    // come back as 64/255, about 0.251.
    plexa::test::OffscreenTarget target(gl, 8, 8, kRGBA32F);
    ASSERT_TRUE(target.framebuffer().isComplete(gl));
    target.bind(gl);
    resetMatrices(gl);
    gl.clearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl.clear(kColorBufferBit | kDepthBufferBit);
    gl.color4f(0.25f, 0.5f, 0.75f, 1.0f);
    drawQuad(gl, -1.0f, -1.0f, 0.0f, 1.0f, 0.0f); // the left half

    const std::vector<float> pixels = target.readRGBA(gl);
    Rasterine::Framebuffer::unbind(gl);
    // Pixels lie row by row with four floats each: at(6, 1, 2) reads element (1 * 8 + 6) * 4 + 2 =
    // 58.
    const auto at = [&](int x, int y, int c) { return pixels[(std::size_t(y) * 8 + std::size_t(x)) * 4 + c]; };
    for (int y = 0; y < 8; ++y) {
        // The quad's x range of -1 to 0 covers columns 0 to 3 of 8, so column 1 lies inside it and
        // column 6 still shows the clear colour.
        EXPECT_NEAR(at(1, y, 0), 0.25f, 1e-6f);
        EXPECT_NEAR(at(1, y, 1), 0.5f, 1e-6f);
        EXPECT_NEAR(at(1, y, 2), 0.75f, 1e-6f);
        EXPECT_NEAR(at(6, y, 2), 1.0f, 1e-6f);
        EXPECT_NEAR(at(6, y, 0), 0.0f, 1e-6f);
    }
    EXPECT_EQ(gl.getError(), kNoError);
}

TEST_F(FramebufferTest, MultisampledRenderbufferResolvesByBlit)
{
    Rasterine::GL gl;
    const Rasterine::RenderbufferHandle samples = Rasterine::RenderbufferHandle::create(gl, kRGBA8, 16, 16, 4);
    EXPECT_GT(samples.samples(), 0);
    Rasterine::Framebuffer multisampled(gl);
    multisampled.attachRenderbuffer(gl, kColorAttachment0, samples);
    ASSERT_TRUE(multisampled.isComplete(gl));
    plexa::test::OffscreenTarget resolved(gl, 16, 16);

    multisampled.bind(gl);
    gl.viewport(0, 0, 16, 16);
    resetMatrices(gl);
    gl.clearColor(1.0f, 0.0f, 0.0f, 1.0f);
    gl.clear(kColorBufferBit);
    // The blit resolves the samples to one value per pixel, which is why the pixels are read from
    // the second target. A multisample resolve needs source and destination of equal size.
    Rasterine::Framebuffer::blit(gl, multisampled, resolved.framebuffer(), 16, 16);

    const std::vector<float> pixels = resolved.readRGBA(gl);
    Rasterine::Framebuffer::unbind(gl);
    EXPECT_NEAR(pixels[0], 1.0f, 1e-6f);
    EXPECT_NEAR(pixels[1], 0.0f, 1e-6f);
    // The last element is the alpha of the last pixel, index 16 * 16 * 4 - 1 = 1023.
    EXPECT_NEAR(pixels[pixels.size() - 1], 1.0f, 1e-6f);
}

TEST_F(FramebufferTest, RectangleAndCubeTexturesAreComplete)
{
    Rasterine::GL gl;
    const Rasterine::TextureHandle rectangle = Rasterine::TextureHandle::create(gl, {kTextureRectangle, 30, 20, kRGBA8});
    // Rectangle textures have no mipmaps, so the base level is the only one.
    EXPECT_EQ(rectangle.getLevels(), 1);
    EXPECT_EQ(rectangle.getSizeInBytes(), 30u * 20u * 4u);
    const Rasterine::TextureHandle cube = Rasterine::TextureHandle::create(gl, {kTextureCubeMap, 8, 8, kRGBA16F});
    // Six faces of 8 by 8 texels, each texel four 16-bit floats or 8 bytes: 3072 bytes.
    EXPECT_EQ(cube.getSizeInBytes(), 6u * 8u * 8u * 8u);

    Rasterine::Framebuffer onRectangle(gl);
    onRectangle.attachTexture(gl, kColorAttachment0, rectangle);
    EXPECT_TRUE(onRectangle.isComplete(gl));
    Rasterine::Framebuffer onFace(gl);
    // The six face constants are consecutive, so a face is chosen by offset; + 2 is the positive Y
    // face.
    onFace.attachTexture(gl, kColorAttachment0, cube, 0, kTextureCubeMapPositiveX + 2);
    EXPECT_TRUE(onFace.isComplete(gl));
    Rasterine::Framebuffer::unbind(gl);
    EXPECT_EQ(gl.getError(), kNoError);
    EXPECT_THROW(Rasterine::TextureHandle::create(gl, {kTexture2D, 0, 4, kRGBA8}), KWIllegalArgumentException);
}

TEST_F(FramebufferTest, TextureHandlesAreFoundByNameAndCanTakeOwnership)
{
    Rasterine::GL gl;
    Rasterine::TextureHandle made = Rasterine::TextureHandle::create(gl, {kTexture2D, 2, 2, kRGBA8});
    EXPECT_TRUE(made.ownsName());
    EXPECT_EQ(Rasterine::TextureHandle::find(made.getName()), made);
    // Zero stands for success, so a handle that already owns its name must return something else.
    EXPECT_NE(made.takeOwnershipOfTexture(), 0) << "it owns its name already";

    unsigned name = 0;
    gl.genTextures(1, &name);
    // A generated name becomes a texture object only when first bound; without this step isTexture
    // would be false even before the deletion.
    gl.bindTexture(kTexture2D, name);
    gl.bindTexture(kTexture2D, 0);
    {
        // Wrapping alone leaves the name with the caller. Once ownership is taken, the end of this
        // scope deletes the texture and find no longer knows the name.
        Rasterine::TextureHandle wrapped = Rasterine::TextureHandle::wrap(name, {kTexture2D, 2, 2, kRGBA8});
        EXPECT_FALSE(wrapped.ownsName());
        EXPECT_EQ(Rasterine::TextureHandle::find(name), wrapped);
        EXPECT_EQ(wrapped.takeOwnershipOfTexture(), 0);
        EXPECT_TRUE(wrapped.ownsName());
        EXPECT_TRUE(gl.isTexture(name));
    }
    EXPECT_FALSE(gl.isTexture(name));
    EXPECT_TRUE(Rasterine::TextureHandle::find(name).isNull());
}
