/*
 * Uploads a glyph bitmap into a new rectangle texture of the current GL context and wraps the
 * handle in a shared texture object. The bitmap's bytes per pixel choose the format, and the
 * caller's unpack alignment is put back after the upload.
 */
#include <Letterloom/TXGlyphTexture.h>

#include <kernwell/KWBitmap.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/RSTexture.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/GLConstants.h>

namespace {

constexpr unsigned kGlyphTextureRectangle = Rasterine::GLenums::kTextureRectangle;
constexpr int kGlyphAlpha8 = Rasterine::GLenums::kAlpha8;
constexpr int kGlyphRGBA8 = Rasterine::GLenums::kRGBA8;
constexpr unsigned kGlyphAlpha = Rasterine::GLenums::kAlpha;
constexpr unsigned kGlyphRGBA = Rasterine::GLenums::kRGBA;
constexpr unsigned kGlyphUnsignedByte = Rasterine::GLenums::kUnsignedByte;
constexpr unsigned kGlyphUnpackAlignment = Rasterine::GLenums::kUnpackAlignment;

} // namespace

std::shared_ptr<RSTexture> TXMakeGlyphTexture(const std::shared_ptr<KWBitmap>& image)
{
    // Empty bitmaps and a missing context are turned away before the first GL call.
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0 || !Rasterine::currentContext())
        return nullptr;
    // One byte per pixel means alpha; any other depth is uploaded as four 8-bit channels, so such
    // a bitmap must hold 4 bytes per pixel.
    const bool alpha = image->getPixelFormat().getBytesPerPixel() == 1;
    Rasterine::GL gl;
    Rasterine::TextureDescription description(kGlyphTextureRectangle, image->getWidth(), image->getHeight(),
                                              alpha ? kGlyphAlpha8 : kGlyphRGBA8);
    Rasterine::TextureHandle handle = Rasterine::TextureHandle::create(gl, description);
    if (handle.isNull())
        return nullptr;
    // Rows are tightly packed: one byte a pixel needs an alignment of 1.
    // The caller's pixel-store state is given back as it was found.
    int alignment = 4;
    gl.getIntegerv(kGlyphUnpackAlignment, &alignment);
    // With an alignment of 4, a row of 5 alpha bytes would be read as 8, and each following row
    // would start 3 bytes too late.
    gl.pixelStorei(kGlyphUnpackAlignment, 1);
    handle.texImage2D(gl, 0, alpha ? kGlyphAlpha : kGlyphRGBA, kGlyphUnsignedByte, image->getData());
    gl.pixelStorei(kGlyphUnpackAlignment, alignment);
    std::shared_ptr<RSTextureRect> texture = RSTextureRect::make(handle);
    texture->setBitmapRef(image);
    return texture;
}
