#pragma once

#include <imageio/KWImageWriter.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The encoders behind KWImageWriter. Each takes samples already in the
// file's encoding and writes them as they stand.
namespace kwwriter {

/// Rows of samples ready for a file, top row first: `channels` samples a
/// pixel (1 grey, 3 RGB, 4 RGBA), each one byte (bits 8), a native-endian
/// 16-bit integer (bits 16, not floating point), a half float's bits (bits
/// 16, floating point) or a float (bits 32).
struct Samples {
    int width = 0;
    int height = 0;
    int channels = 0;
    int bits = 8;
    bool floatingPoint = false;
    /// The top row and the distance from one row to the next (negative when
    /// the rows are stored bottom first); rows are tightly packed pixels.
    const unsigned char* top = nullptr;
    std::ptrdiff_t rowStep = 0;

    const unsigned char* row(int y) const { return top + rowStep * static_cast<std::ptrdiff_t>(y); }
    std::size_t rowBytes() const
    {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(channels) * static_cast<std::size_t>(bits / 8);
    }
};

/// The rows of a band of a picture whose rows hold rowBytes each: about
/// 256 KiB of samples, at least one row. Bands depend on the picture only.
int bandRows(std::size_t rowBytes);
/// Runs fn(first, end) over the bands of rows [0, height), through parallel
/// when it is set, else one after the other.
void forEachBand(int height, int rows, const std::function<void(int count, const std::function<void(int)>&)>& parallel,
                 const std::function<void(int first, int end)>& fn);

/// Writes rows [first, end) of a picture's samples, tightly packed, from out
/// on; may run for several bands at once.
using RowMaker = std::function<void(int first, int end, unsigned char* out)>;

/// `parallel` (may be empty): compresses bands of rows at once.
std::vector<unsigned char> encodePNG(const Samples& samples, KWImageWriter::Compression compression,
                                     const std::function<void(int count, const std::function<void(int)>&)>& parallel);
/// `profile`: the ICC profile embedded.
/// The quick PNG (Compression::kFast) of a picture of samples.shape's size
/// whose rows makeRows makes band by band, on parallel's threads.
std::vector<unsigned char>
encodeQuickPNG(const Samples& shape, const RowMaker& makeRows,
               const std::function<void(int count, const std::function<void(int)>&)>& parallel);
std::vector<unsigned char> encodeTIFF(const Samples& samples, const std::vector<unsigned char>& profile);
/// `rec2020`: the chromaticities written are Rec. 2020's, else Rec. 709's
/// (both with the D65 white).
std::vector<unsigned char> encodeEXR(const Samples& samples, bool rec2020);

} // namespace kwwriter
