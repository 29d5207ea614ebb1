/*
 * Loads an image in the background and turns it into a mipmapped GL texture. start launches the
 * load and stores its future; makeTexture later waits for the bitmap, creates and configures the
 * texture and hands the pixels to upload. upload is static and works on whatever texture is bound
 * to its target, so cube faces can use it too.
 */
#include <Vantrix/SimpleTextureImpl.h>

#include <Vantrix/VxAsyncBitmapLoader.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWException.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

namespace GLe = Rasterine::GLenums;

namespace {

constexpr unsigned kSimpleTexture2D = Rasterine::GLenums::kTexture2D;

} // namespace

// The hash takes the parameters, not the members, because the base is constructed before file,
// order and colorSpace exist.
SimpleTextureImpl::SimpleTextureImpl(const KWURL& f, KWPixelFormat::ChannelOrder o, const KWColorSpaceHandle& space)
    : VxTextureFactoryImpl(getSimpleTextureHash(f, o, space)), file(f), order(o), colorSpace(space)
{
}

SimpleTextureImpl::~SimpleTextureImpl() = default;

void SimpleTextureImpl::start()
{
    // Shared so that makeTexture can call get more than once; a plain future gives its result only
    // once.
    _bitmap = VxLoadBitmapAsync(key, file, order, colorSpace, true).share();
}

void SimpleTextureImpl::upload(Rasterine::GL& gl, unsigned target, const KWBitmap& bitmap)
{
    unsigned format = 0, type = 0;
    bool gray = false;
    switch (bitmap.getChannelOrder()) {
    case KWPixelFormat::kRGBA8: format = GLe::kRGBA, type = GLe::kUnsignedByte; break;
    case KWPixelFormat::kRGB16: format = GLe::kRGB, type = GLe::kUnsignedShort; break;
    case KWPixelFormat::kRGBA16: format = GLe::kRGBA, type = GLe::kUnsignedShort; break;
    case KWPixelFormat::kRGBAHalf: format = GLe::kRGBA, type = GLe::kHalfFloat; break;
    case KWPixelFormat::kRGBAFloat: format = GLe::kRGBA, type = GLe::kFloat; break;
    case KWPixelFormat::kGray8: format = GLe::kRed, type = GLe::kUnsignedByte, gray = true; break;
    case KWPixelFormat::kGray16: format = GLe::kRed, type = GLe::kUnsignedShort, gray = true; break;
    case KWPixelFormat::kGrayHalf: format = GLe::kRed, type = GLe::kHalfFloat, gray = true; break;
    case KWPixelFormat::kGrayFloat: format = GLe::kRed, type = GLe::kFloat, gray = true; break;
    // Thrown before any GL state is changed.
    default: KW_THROW(KWException, "a texture of the store has a pixel order GL cannot take");
    }
    const int pixelBytes = bitmap.getPixelFormat().getBytesPerPixel();
    const int alignment = unpackAlignment(pixelBytes);
    gl.pixelStorei(GLe::kPackRowLength, 0);
    // Counted in pixels, not bytes: rows of 832 bytes at 8 bytes a pixel give 104, so padding at
    // the row ends is skipped.
    gl.pixelStorei(GLe::kUnpackRowLength, static_cast<int>(bitmap.getBytesPerRow()) / pixelBytes);
    gl.pixelStorei(GLe::kUnpackAlignment, alignment);
    gl.texImage2D(target, 0, gray ? GLe::kR16F : GLe::kRGBA16F, bitmap.getWidth(),
                  bitmap.getHeight(), 0, format, type, bitmap.getData());
    gl.flush();
    // Unpack settings belong to the context and would skew later uploads, so they go back to GL's
    // defaults, not to the values found on entry.
    gl.pixelStorei(GLe::kUnpackRowLength, 0);
    gl.pixelStorei(GLe::kUnpackAlignment, 4);
}

int SimpleTextureImpl::unpackAlignment(int bytesPerPixel)
{
    // 6 bytes fail at 8 and 4 and give 2; 16 bytes give 8. A size of 0 or less ends at 1.
    int alignment = 8;
    while (alignment > 1 && (bytesPerPixel <= 0 || bytesPerPixel % alignment != 0))
        alignment /= 2;
    return alignment;
}

int SimpleTextureImpl::magnificationFilter() const { return 0x2601; /* LINEAR */ }

int SimpleTextureImpl::minificationFilter() const { return 0x2703; /* LINEAR_MIPMAP_LINEAR */ }

Rasterine::TextureHandle SimpleTextureImpl::makeTexture(Rasterine::GL& gl)
{
    // Blocks until the load ends and rethrows its exception. Without a prior start, or with a null
    // bitmap, the result is an empty handle.
    const std::shared_ptr<KWBitmap> bitmap = _bitmap.valid() ? _bitmap.get() : nullptr;
    if (!bitmap)
        return Rasterine::TextureHandle();
    Rasterine::TextureHandle texture = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(kSimpleTexture2D, bitmap->getWidth(), bitmap->getHeight(),
                                          order == KWPixelFormat::kGrayHalf ? GLe::kR16F : GLe::kRGBA16F));
    gl.activeTexture(GLe::kTexture0);
    gl.bindTexture(kSimpleTexture2D, texture.getName());
    gl.texParameteri(kSimpleTexture2D, GLe::kTextureMagFilter, magnificationFilter());
    gl.texParameteri(kSimpleTexture2D, GLe::kTextureMinFilter, minificationFilter());
    gl.texParameteri(kSimpleTexture2D, GLe::kTextureWrapS, GLe::kClampToEdge);
    gl.texParameteri(kSimpleTexture2D, GLe::kTextureWrapT, GLe::kClampToEdge);
    gl.texParameteri(kSimpleTexture2D, GLe::kTextureBaseLevel, 0);
    // Levels stop at 7, a reduction by 128: a 1024-pixel side ends at 8 pixels.
    gl.texParameteri(kSimpleTexture2D, GLe::kTextureMaxLevel, 7);
    // Must be set before the upload, since writing level 0 is what makes GL build the other
    // levels.
    gl.texParameteri(kSimpleTexture2D, GLe::kGenerateMipmap, 1);
    if (gl.hasExtension("GL_EXT_texture_filter_anisotropic"))
        gl.texParameterf(kSimpleTexture2D, GLe::kTextureMaxAnisotropy, 8.0f);
    upload(gl, kSimpleTexture2D, *bitmap);
    gl.bindTexture(kSimpleTexture2D, 0);
    return texture;
}
