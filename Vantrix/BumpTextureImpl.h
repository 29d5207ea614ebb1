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
    /// 1 … 3. Drawn on the GPU (createBitmapOnGPU), on the processor only
    /// where the thread can have no GL context.
    static std::shared_ptr<KWBitmap> createBitmap(const std::shared_ptr<KWBitmap>& source,
                                                  const VxBumpTextureInfo& info);
    /// The map drawn by the bump and LEAN nodes on the GPU: the source
    /// uploaded into a rectangle texture of the calling thread's own GL
    /// context, rendered one job at a time by a pooled GPU renderer of the
    /// main virtual screen in half floats. Null when no context can be had
    /// (or for a kind outside 1 … 3).
    /// @throws KWException when the render fails.
    static std::shared_ptr<KWBitmap> createBitmapOnGPU(const std::shared_ptr<KWBitmap>& source,
                                                       const VxBumpTextureInfo& info);
    /// The same map drawn by the nodes on the processor.
    static std::shared_ptr<KWBitmap> createBitmapOnCPU(const std::shared_ptr<KWBitmap>& source,
                                                       const VxBumpTextureInfo& info);

    const KWURL file;
    const VxBumpTextureInfo info;

private:
    std::shared_future<std::shared_ptr<KWBitmap>> _source;
    std::shared_future<std::shared_ptr<KWBitmap>> _bump;
};
