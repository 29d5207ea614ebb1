#include <Letterloom/TXGlyphTexture.h>

#include <kernwell/KWBitmap.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/RSTexture.h>
#include <rasterine/TextureHandle.h>

namespace {

constexpr unsigned kGlyphTextureRectangle = 0x84F5;
constexpr int kGlyphAlpha8 = 0x803C;
constexpr int kGlyphRGBA8 = 0x8058;
constexpr unsigned kGlyphAlpha = 0x1906;
constexpr unsigned kGlyphRGBA = 0x1908;
constexpr unsigned kGlyphUnsignedByte = 0x1401;
constexpr unsigned kGlyphUnpackAlignment = 0x0CF5;

} // namespace

std::shared_ptr<RSTexture> TXMakeGlyphTexture(const std::shared_ptr<KWBitmap>& image)
{
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0 || !Rasterine::currentContext())
        return nullptr;
    const bool alpha = image->getPixelFormat().getBytesPerPixel() == 1;
    Rasterine::GL gl;
    Rasterine::TextureDescription description(kGlyphTextureRectangle, image->getWidth(), image->getHeight(),
                                              alpha ? kGlyphAlpha8 : kGlyphRGBA8);
    Rasterine::TextureHandle handle = Rasterine::TextureHandle::create(gl, description);
    if (handle.isNull())
        return nullptr;
    // Rows are tightly packed: one byte a pixel needs an alignment of 1.
    gl.pixelStorei(kGlyphUnpackAlignment, 1);
    handle.texImage2D(gl, 0, alpha ? kGlyphAlpha : kGlyphRGBA, kGlyphUnsignedByte, image->getData());
    gl.pixelStorei(kGlyphUnpackAlignment, 4);
    std::shared_ptr<RSTextureRect> texture = RSTextureRect::make(handle);
    texture->setBitmapRef(image);
    return texture;
}
