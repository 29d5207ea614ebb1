#pragma once

#include <cstdint>
#include <string>

/// The still-image formats the image readers know, found from a file's first
/// bytes.
enum class KWImageFormat : int {
    kUnknown = 0,
    kPNG = 1,
    kJPEG = 2,
    kTIFF = 3,
    kOpenEXR = 4,
    kPSD = 5,
};

/// What an image file's header says, read without decoding its pixels.
struct KWImageHeader {
    KWImageFormat format = KWImageFormat::kUnknown;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    /// Channels stored, alpha included.
    std::uint32_t channels = 0;
    /// Bits of one stored component (8, 16, 32; 16 for half floats).
    std::uint32_t bitsPerComponent = 0;
    /// Components are floating point (OpenEXR, float TIFF).
    bool floatingPoint = false;
    bool colour = false;
    bool alpha = false;
    /// Layers of a layered still (0 for a flat picture).
    std::uint32_t layerCount = 0;
    /// Rows stored in passes (an interlaced PNG file) rather than top to
    /// bottom.
    bool interlaced = false;
    /// The name of the colour space the file states ("sRGB", "ICC profile",
    /// "gamma 2.20"), empty when it states none.
    std::string colourTag;
};
