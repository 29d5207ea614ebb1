#pragma once

#include <Vantrix/VxImageSource.h>

#include <rasterine/TextureHandle.h>

/// A GL texture as a source: drawn at its own size (the identity only).
class VX_EXPORT VxTextureImageSource : public VxImageSource {
public:
    explicit VxTextureImageSource(const Rasterine::TextureHandle& texture);
    ~VxTextureImageSource() override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// A texture node for the agent's GL renderer, in half-float RGBA.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// The texture's size in bytes; the counted hashes are not consulted.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

    Rasterine::TextureHandle texture;
};
