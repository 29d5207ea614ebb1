#pragma once

#include <Vantrix/VantrixExport.h>

#include <rasterine/Framebuffer.h>
#include <rasterine/TextureHandle.h>

#include <cstdint>
#include <optional>

namespace Rasterine {
class GL;
}

class VxLight;
struct LightShadowInfo;

/// The framebuffer one light's shadow map is drawn into: a square 2-D map
/// (a one-channel colour texture holding the casters' depth, with a depth
/// texture to test against), or a depth cube map drawn face by face. Made per
/// light and per page, used once; the caller keeps the texture it needs.
class VX_EXPORT ShadowFBO {
public:
    ShadowFBO() = default;
    ShadowFBO(const ShadowFBO&) = delete;
    ShadowFBO& operator=(const ShadowFBO&) = delete;

    /// Makes the 2-D map of size × size texels.
    void createDepth(Rasterine::GL& gl, std::int32_t size);
    /// Binds the map with the viewport over it, depth test on (less, clear
    /// depth 1); the caller clears.
    void renderBegin(Rasterine::GL& gl);
    void renderEnd(Rasterine::GL& gl);

    /// Makes the depth cube map (24-bit faces, linear, clamped, compared
    /// less-or-equal against the reference). Always true.
    bool createCubeMap(Rasterine::GL& gl, std::int32_t size);
    /// Binds the face (0 +x … 5 −z) as the depth attachment, no colour, and
    /// writes the face's camera (the light's position, the face's look-at,
    /// the info's light projection) into the material uniforms.
    void renderBeginCubeMap(Rasterine::GL& gl, const VxLight& light, const LightShadowInfo& info, int face);
    void renderEndCubeMap(Rasterine::GL& gl);
    /// Writes the depth a drawn picture holds in its red channel (size ×
    /// size, 2-D) into the face bound by renderBeginCubeMap.
    void writeFaceDepth(Rasterine::GL& gl, const Rasterine::TextureHandle& red);

    std::int32_t size() const { return _size; }
    /// The 2-D map's colour texture (empty for a cube map).
    const Rasterine::TextureHandle& texture() const { return _texture; }
    /// The depth texture, or the depth cube map.
    const Rasterine::TextureHandle& depthTexture() const { return _depthTexture; }
    unsigned framebufferName() const { return _framebuffer ? _framebuffer->name() : 0; }

private:
    void _create(Rasterine::GL& gl, std::int32_t size);

    std::int32_t _size = 0;
    std::optional<Rasterine::Framebuffer> _framebuffer;
    Rasterine::TextureHandle _texture;
    Rasterine::TextureHandle _depthTexture;
};
