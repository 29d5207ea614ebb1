#pragma once

#include <cstdint>

/// Bounds on media files opened from outside (project files name them, so
/// they are untrusted input). A file or picture beyond any bound is refused
/// with kFLErrTooLarge before its pixels are decoded.
struct FLMediaLimits {
    /// Largest file read into memory.
    std::uint64_t maxFileBytes = std::uint64_t(512) << 20;
    /// Largest width or height.
    std::uint32_t maxSide = 32768;
    /// Largest width x height (2^28 pixels: 1 GiB at four bytes a pixel).
    std::uint64_t maxPixels = std::uint64_t(1) << 28;
    /// Largest still decoded, in bytes of its decoded pixels (512 MiB: an
    /// 8-bit picture of 2^27 pixels, a 16-bit one of 2^26). The pixel bound
    /// alone lets a file of a megabyte claim a picture that costs gigabytes
    /// once the render converts it; such a still is refused when opened.
    std::uint64_t maxDecodedBytes = std::uint64_t(512) << 20;
    /// Stills whose whole picture would take more than this many bytes
    /// decoded (64 MiB: 4096 x 4096 at 8 bits) are decoded at the reduction
    /// a frame request allows, when their format decodes reduced; smaller
    /// ones always whole. Such a still is refused only when the size a
    /// frame needs passes maxDecodedBytes.
    std::uint64_t reduceAboveBytes = std::uint64_t(64) << 20;
    /// Longest a movie or sound file may take to open: its header, its
    /// streams and the pass that counts its frames and samples. A file that
    /// takes longer (damaged, or padded with what the reader walks through
    /// slowly) is refused with kFLErrTooLarge, its reason naming the limit.
    double maxOpenSeconds = 30.0;
};
