#pragma once

#include <Vantrix/VxTextureFactory.h>

#include <future>

class KWBitmap;

/// A texture read from one image file: four half-float channels (or one),
/// converted into a colour space, flipped; uploaded with mipmaps, clamped.
class VX_EXPORT SimpleTextureImpl : public VxTextureFactoryImpl {
public:
    SimpleTextureImpl(const KWURL& file, KWPixelFormat::ChannelOrder order, const KWColorSpaceHandle& colorSpace);
    ~SimpleTextureImpl() override;

    void start() override;
    Rasterine::TextureHandle makeTexture(Rasterine::GL& gl) override;

    /// Uploads a bitmap of four channels (as RGBA16F) or one (as R16F) as level
    /// 0 of the bound target (a 2-D texture or a cube face), the unpack
    /// alignment the largest power of two up to 8 that divides its pixel
    /// size, and back to 4 after.
    static void upload(Rasterine::GL& gl, unsigned target, const KWBitmap& bitmap);
    /// The unpack alignment an upload uses for pixels of this many bytes:
    /// the largest power of two up to 8 that divides it.
    static int unpackAlignment(int bytesPerPixel);

    const KWURL file;
    const KWPixelFormat::ChannelOrder order;
    const KWColorSpaceHandle colorSpace;

protected:
    /// The filters the texture is sampled with: linear, trilinear between
    /// levels.
    virtual int magnificationFilter() const;
    virtual int minificationFilter() const;

private:
    std::shared_future<std::shared_ptr<KWBitmap>> _bitmap;
};
