#pragma once

#include <Vantrix/VantrixExport.h>

#include <rasterine/TextureHandle.h>

#include <memory>

/// A claim on a texture kept by the texture store. Copies share the claim.
/// Until the store lands, a token holds one shared texture handle.
class VX_EXPORT VxTextureStoreToken {
public:
    VxTextureStoreToken() = default;
    explicit VxTextureStoreToken(const Rasterine::TextureHandle& texture);

    /// The token's texture in the current GL context; an empty token gives
    /// an empty handle.
    Rasterine::TextureHandle redeem() const;
    bool isEmpty() const { return !_texture; }

private:
    std::shared_ptr<const Rasterine::TextureHandle> _texture;
};
