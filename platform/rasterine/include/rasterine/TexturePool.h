#pragma once

// A pool of reusable textures for intermediate images: colour textures in
// RGBA16F and 32-bit depth textures, nearest filtering, clamp-to-edge.
// A pooled texture goes back to the pool (instead of being deleted) when its
// last handle is released, and the next request of the same target, size and
// format in the same share group takes it again.

#include <rasterine/RasterineExport.h>
#include <rasterine/TextureHandle.h>

#include <cstddef>
#include <rasterine/GLConstants.h>

namespace Rasterine {

class GL;

/// The colour and depth formats the pool serves by default.
inline constexpr int kPoolColorFormat = Rasterine::GLenums::kRGBA16F; // GL_RGBA16F
inline constexpr int kPoolDepthFormat = Rasterine::GLenums::kDepthComponent32; // GL_DEPTH_COMPONENT32

/// A texture of the description from the pool (made when none is idle).
/// Filtering is reset to nearest and wrapping to clamp-to-edge.
RS_EXPORT TextureHandle createTextureFromPool(GL& gl, const TextureDescription& description);
/// A new texture that is not pooled (TextureHandle::create).
RS_EXPORT TextureHandle createTexture(GL& gl, const TextureDescription& description);

/// Frees the idle textures that stayed idle since the previous call.
RS_EXPORT void idleTexturePool();
/// Frees every idle texture of the pool.
RS_EXPORT void clearTexturePool();
/// How many textures wait idle in the pool.
RS_EXPORT std::size_t texturePoolIdleCount();

} // namespace Rasterine
