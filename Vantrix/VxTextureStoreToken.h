#pragma once

#include <Vantrix/VantrixExport.h>

#include <rasterine/TextureHandle.h>

#include <cstddef>
#include <memory>

class VxTextureFactoryImpl;

namespace Rasterine {
class GL;
}

/// A claim on a texture of the texture store. Copies share the claim; the
/// textures live while some copy does. Redeeming makes the texture once per
/// GL virtual screen, on the first redeem there, waiting for the loads;
/// later redeems answer it at once. Redeems may come from any thread.
class VX_EXPORT VxTextureStoreToken {
public:
    struct Impl;

    VxTextureStoreToken() = default;
    /// A token of one texture, the same on every screen.
    explicit VxTextureStoreToken(const Rasterine::TextureHandle& texture);
    /// A token building its textures with the factory (started here).
    explicit VxTextureStoreToken(const std::shared_ptr<VxTextureFactoryImpl>& factory);

    /// The token's texture for the current context's virtual screen; an
    /// empty token, or one whose factory has nothing to make, gives an empty
    /// handle.
    Rasterine::TextureHandle redeem() const;
    /// The same for the screen of the wrapper's context (a draw that has its
    /// GL wrapper at hand saves finding the current context again).
    Rasterine::TextureHandle redeem(Rasterine::GL& gl) const;
    bool isEmpty() const { return !_impl; }
    bool empty() const { return isEmpty(); }
    /// Whether both share one claim.
    bool sameAs(const VxTextureStoreToken& other) const { return _impl == other._impl; }
    /// How many screens have a texture made.
    std::size_t textureCount() const;

    const std::shared_ptr<Impl>& impl() const { return _impl; }
    explicit VxTextureStoreToken(std::shared_ptr<Impl> impl) : _impl(std::move(impl)) {}

private:
    std::shared_ptr<Impl> _impl;
};
