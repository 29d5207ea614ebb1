#include <Vantrix/SimpleTextureImpl.h>

#include <Vantrix/VxAsyncBitmapLoader.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWException.h>
#include <rasterine/GL.h>

namespace {

constexpr unsigned kSimpleTexture2D = 0x0DE1;

} // namespace

SimpleTextureImpl::SimpleTextureImpl(const KWURL& f, KWPixelFormat::ChannelOrder o, const KWColorSpaceHandle& space)
    : VxTextureFactoryImpl(getSimpleTextureHash(f, o, space)), file(f), order(o), colorSpace(space)
{
}

SimpleTextureImpl::~SimpleTextureImpl() = default;

void SimpleTextureImpl::start()
{
    _bitmap = VxLoadBitmapAsync(key, file, order, colorSpace, true).share();
}

void SimpleTextureImpl::upload(Rasterine::GL& gl, unsigned target, const KWBitmap& bitmap)
{
    unsigned format = 0, type = 0;
    bool gray = false;
    switch (bitmap.getChannelOrder()) {
    case KWPixelFormat::kRGBA8: format = 0x1908, type = 0x1401; break;
    case KWPixelFormat::kRGBA16: format = 0x1908, type = 0x1403; break;
    case KWPixelFormat::kRGBAHalf: format = 0x1908, type = 0x140B; break;
    case KWPixelFormat::kRGBAFloat: format = 0x1908, type = 0x1406; break;
    case KWPixelFormat::kGray8: format = 0x1903, type = 0x1401, gray = true; break;
    case KWPixelFormat::kGray16: format = 0x1903, type = 0x1403, gray = true; break;
    case KWPixelFormat::kGrayHalf: format = 0x1903, type = 0x140B, gray = true; break;
    case KWPixelFormat::kGrayFloat: format = 0x1903, type = 0x1406, gray = true; break;
    default: KW_THROW(KWException, "a texture of the store has a pixel order GL cannot take");
    }
    const int pixelBytes = bitmap.getPixelFormat().getBytesPerPixel();
    int alignment = 8;
    while (alignment > 1 && pixelBytes % alignment != 0)
        alignment /= 2;
    gl.pixelStorei(0x0D02 /* GL_PACK_ROW_LENGTH */, 0);
    gl.pixelStorei(0x0CF2 /* GL_UNPACK_ROW_LENGTH */, static_cast<int>(bitmap.getBytesPerRow()) / pixelBytes);
    gl.pixelStorei(0x0CF5 /* GL_UNPACK_ALIGNMENT */, alignment);
    gl.texImage2D(target, 0, gray ? 0x822D /* GL_R16F */ : 0x881A /* GL_RGBA16F */, bitmap.getWidth(),
                  bitmap.getHeight(), 0, format, type, bitmap.getData());
    gl.flush();
    gl.pixelStorei(0x0CF2, 0);
    gl.pixelStorei(0x0CF5, 4);
}

int SimpleTextureImpl::magnificationFilter() const { return 0x2601; /* LINEAR */ }

int SimpleTextureImpl::minificationFilter() const { return 0x2703; /* LINEAR_MIPMAP_LINEAR */ }

Rasterine::TextureHandle SimpleTextureImpl::makeTexture(Rasterine::GL& gl)
{
    const std::shared_ptr<KWBitmap> bitmap = _bitmap.valid() ? _bitmap.get() : nullptr;
    if (!bitmap)
        return Rasterine::TextureHandle();
    Rasterine::TextureHandle texture = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(kSimpleTexture2D, bitmap->getWidth(), bitmap->getHeight(),
                                          order == KWPixelFormat::kGrayHalf ? 0x822D : 0x881A));
    gl.activeTexture(0x84C0);
    gl.bindTexture(kSimpleTexture2D, texture.getName());
    gl.texParameteri(kSimpleTexture2D, 0x2800 /* MAG */, magnificationFilter());
    gl.texParameteri(kSimpleTexture2D, 0x2801 /* MIN */, minificationFilter());
    gl.texParameteri(kSimpleTexture2D, 0x2802, 0x812F /* CLAMP_TO_EDGE */);
    gl.texParameteri(kSimpleTexture2D, 0x2803, 0x812F);
    gl.texParameteri(kSimpleTexture2D, 0x813C /* BASE_LEVEL */, 0);
    gl.texParameteri(kSimpleTexture2D, 0x813D /* MAX_LEVEL */, 7);
    gl.texParameteri(kSimpleTexture2D, 0x8191 /* GENERATE_MIPMAP */, 1);
    if (gl.hasExtension("GL_EXT_texture_filter_anisotropic"))
        gl.texParameterf(kSimpleTexture2D, 0x84FE /* MAX_ANISOTROPY */, 8.0f);
    upload(gl, kSimpleTexture2D, *bitmap);
    gl.bindTexture(kSimpleTexture2D, 0);
    return texture;
}
