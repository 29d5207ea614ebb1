#pragma once

#include <Vantrix/VxTextureFactory.h>

#include <future>

class KWBitmap;

/// A bump texture read from one image file: the file's normals (from its
/// heights, or decoded from a normal map), or one of the two LEAN maps of
/// them, computed once per key in the background and kept in the host's
/// bitmap cache; uploaded with mipmaps, clamped.
class VX_EXPORT BumpTextureImpl : public VxTextureFactoryImpl {
public:
    BumpTextureImpl(const KWURL& file, const VxBumpTextureInfo& info);
    ~BumpTextureImpl() override;

    void start() override;
    Rasterine::TextureHandle makeTexture(Rasterine::GL& gl) override;

    /// The bump or LEAN map of the source picture as four half floats in
    /// linear Rec. 709; the picture itself (as it is) for a kind outside
    /// 1 … 3. Computed on the processor by the bump and LEAN nodes.
    static std::shared_ptr<KWBitmap> createBitmap(const std::shared_ptr<KWBitmap>& source,
                                                  const VxBumpTextureInfo& info);

    const KWURL file;
    const VxBumpTextureInfo info;

private:
    std::shared_future<std::shared_ptr<KWBitmap>> _source;
    std::shared_future<std::shared_ptr<KWBitmap>> _bump;
};
