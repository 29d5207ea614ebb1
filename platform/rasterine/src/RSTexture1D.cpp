/*
 * Creates 1D textures, moves float RGBA texels in and out of them, and builds pooled textures from
 * image attributes. The transfer methods bind the texture for the call and put the previous 1D
 * binding back, so the context that owns the texture, or one sharing with it, must be current.
 * RSCreatePooledImage() turns the attributes into a target and format, takes a texture from the
 * pool and wraps it in the matching class.
 */
#include <rasterine/RSTexture1D.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/TexturePool.h>

#include <kernwell/KWImageAttributes.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <memory>

std::shared_ptr<RSTexture1D> RSTexture1D::make(const Rasterine::TextureHandle& handle)
{
    std::shared_ptr<RSTexture1D> texture(new RSTexture1D(handle));
    registerTexture(texture);
    return texture;
}

void RSTexture1D::uploadRGBA(Rasterine::GL& gl, const float* rgba, int count) const
{
    // count is in texels of four floats. Extra ones are ignored: 300 texels for a width of 256
    // write the first 256. Fewer leave the rest of the texture as it was.
    const int n = std::min(count, getWidth());
    if (n <= 0 || !rgba)
        return;
    int previous = 0;
    gl.getIntegerv(GL_TEXTURE_BINDING_1D, &previous);
    gl.bindTexture(GL_TEXTURE_1D, getID());
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, n, GL_RGBA, GL_FLOAT, rgba);
    gl.bindTexture(GL_TEXTURE_1D, static_cast<unsigned>(previous));
}

std::vector<float> RSTexture1D::readRGBA(Rasterine::GL& gl) const
{
    // Four floats per texel, whatever the internal format is, because GL converts to GL_RGBA and
    // GL_FLOAT on reading.
    std::vector<float> texels(std::size_t(std::max(getWidth(), 0)) * 4);
    int previous = 0;
    gl.getIntegerv(GL_TEXTURE_BINDING_1D, &previous);
    gl.bindTexture(GL_TEXTURE_1D, getID());
    gl.getTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_FLOAT, texels.data());
    gl.bindTexture(GL_TEXTURE_1D, static_cast<unsigned>(previous));
    return texels;
}

std::shared_ptr<RSTexture> RSCreatePooledImage(const KWImageAttributes& attributes)
{
    if (attributes.imageType != KWImageAttributes::kImageTypeTexture || attributes.width < 1 || attributes.height < 1)
        return nullptr;
    // Target 0 means a plain 2D texture. A 1D target is accepted only with height 1.
    const unsigned target = attributes.textureTarget ? attributes.textureTarget : GL_TEXTURE_2D;
    const bool oneD = target == GL_TEXTURE_1D;
    if (oneD && attributes.height != 1)
        return nullptr;

    int format = GL_RGBA8;
    const bool gray = attributes.channels == 1;
    const bool grayAlpha = attributes.channels == 2;
    // 32 and 16 bits select float formats, any other depth an 8-bit one. One and two channels get
    // R and RG, any other count RGBA: 16 bits with 2 channels give GL_RG16F, 8 bits with 3
    // channels GL_RGBA8.
    if (attributes.bitsPerChannel == 32)
        format = gray ? GL_R32F : grayAlpha ? GL_RG32F : GL_RGBA32F;
    else if (attributes.bitsPerChannel == 16)
        format = gray ? GL_R16F : grayAlpha ? GL_RG16F : GL_RGBA16F;
    else
        format = gray ? GL_R8 : grayAlpha ? GL_RG8 : GL_RGBA8;

    // Held by pointer so that the switch is optional but lasts to the end of the function,
    // covering both the pool call and the wrapping.
    std::unique_ptr<Rasterine::CurrentContextSentry> sentry;
    if (attributes.imageContext && attributes.imageContext != Rasterine::currentContext())
        sentry = std::make_unique<Rasterine::CurrentContextSentry>(attributes.imageContext);
    if (!Rasterine::currentContext())
        return nullptr;
    Rasterine::GL gl;
    const Rasterine::TextureHandle handle = Rasterine::createTextureFromPool(
        gl, Rasterine::TextureDescription(target, attributes.width, attributes.height, format));
    if (oneD)
        return RSTexture1D::make(handle);
    if (target == GL_TEXTURE_RECTANGLE)
        return RSTextureRect::make(handle);
    return RSTexture::make(handle);
}
