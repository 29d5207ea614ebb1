#pragma once

// Limits of the graphics device, read once from the first context made
// (one device: virtual screen 0).

#include <rasterine/RasterineExport.h>

#include <cstdint>

namespace Rasterine {

/// The GL limits the engine reads.
struct Limits {
    bool valid = false; ///< false until a context has been made
    int maxTextureSize = 0;
    int maxRectangleTextureSize = 0;
    int maxCubeMapTextureSize = 0;
    int max3DTextureSize = 0;
    int maxRenderbufferSize = 0;
    int maxSamples = 0;
    int maxTextureImageUnits = 0;
    int maxCombinedTextureImageUnits = 0;
    int maxVertexTextureImageUnits = 0;
    int maxVaryingFloats = 0;
    int maxVertexAttribs = 0;
    int maxDrawBuffers = 0;
    int maxColorAttachments = 0;
    int maxViewportWidth = 0;
    int maxViewportHeight = 0;
    float maxTextureMaxAnisotropy = 0.0f; ///< 0 without anisotropic filtering
};

/// The limits; `valid` is false while no context has been made.
RS_EXPORT Limits getLimits();

/// The GPU memory one texture may take: 1 GiB.
inline constexpr std::uint64_t kTextureMemoryBudget = std::uint64_t(1) << 30;

/// The largest square texture side for bitsPerChannel (8, 16 or 32; four
/// channels): GL_MAX_TEXTURE_SIZE, lowered so that one texture stays within
/// kTextureMemoryBudget (16384 at 8 bits, 11585 at 16, 8192 at 32 on a
/// device that allows 16384). 0 while no context has been made.
RS_EXPORT int getMaxTextureSizeForBitDepth(int bitsPerChannel);

} // namespace Rasterine

/// Device facts by virtual screen.
class RS_EXPORT RSInfo {
public:
    /// Rasterine::getMaxTextureSizeForBitDepth; every virtual screen is the
    /// one device.
    static int getMaxTextureSize(int virtualScreen, int bitsPerChannel);
};
