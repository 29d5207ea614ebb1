#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWColorSpaceHandle.h>

#include <cstdint>
#include <memory>
#include <string>

/// One image whose pixels are already in a block-compressed GPU layout
/// (`compression` says which), with its size and colour space; stored in a
/// small file of a fixed header and the pixels deflated with zlib.
///
/// File: "dxt1", version byte 0, width and height (uint32), the compression
/// byte, a colour-space byte (0 linear Rec. 709, 1 sRGB, 2 Rec. 709), the
/// pixel byte count and the length of the zlib stream that follows (uint64
/// each); integers little-endian, no padding.
class VX_EXPORT VxCompressedImage {
public:
    enum CompressionType : int32_t { kNone = 0, kFirstType = 1, kLastType = 6 };

    /// The empty image.
    VxCompressedImage();
    /// Calls reset with the arguments.
    VxCompressedImage(unsigned int width, unsigned int height, unsigned long bytes, const void* source,
                      const KWColorSpaceHandle& colorSpace, CompressionType compression);

    /// Stores the fields and a new data array of `bytes` bytes (the old one
    /// is released by its last user), filled from `source` when given.
    /// @throws KWIllegalArgumentException for a byte count of 0.
    void reset(unsigned int width, unsigned int height, unsigned long bytes, const void* source,
               const KWColorSpaceHandle& colorSpace, CompressionType compression);
    /// True exactly when there is no data.
    bool empty() const { return !data; }

    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t bytes = 0;
    KWColorSpaceHandle colorSpace;
    CompressionType compression = kNone;
    std::shared_ptr<unsigned char[]> data;
};

/// The file signature, "dxt1".
VX_EXPORT extern const char* const kMagicBytes;

/// Writes the image to `path` through a temporary file beside it that is
/// renamed over the path once everything was written: a failed write leaves
/// what was at the path untouched. 0 on success; non-zero when the image is
/// empty, a file cannot be made, a write, the deflate or the rename fails.
VX_EXPORT int writeCompressedImage(const std::string& path, const VxCompressedImage& image);
/// The image in the file at `path`, or the empty image when the file cannot
/// be read or fails any check (signature, version, compression and colour
/// codes, sizes, the stream's length and its decompressed size).
VX_EXPORT VxCompressedImage loadCompressedImage(const std::string& path);
