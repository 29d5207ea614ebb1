#pragma once

#include <cstdint>

/// Bounds on image files read from outside. Every reader checks its header
/// against them before it allocates or decodes pixels; a file or picture
/// beyond a bound is refused with KWOutOfMemoryException.
struct KWImageLimits {
    /// Largest file read into memory.
    std::uint64_t maxFileBytes = std::uint64_t(512) << 20;
    /// Largest width or height.
    std::uint32_t maxSide = 32768;
    /// Largest width x height.
    std::uint64_t maxPixels = std::uint64_t(1) << 28;
    /// Largest picture decoded, in bytes of its decoded pixels
    /// (KWImageReader::decodedBytes).
    std::uint64_t maxDecodedBytes = std::uint64_t(512) << 20;
    /// Most layers of a layered still.
    std::uint32_t maxLayers = 4096;
};
