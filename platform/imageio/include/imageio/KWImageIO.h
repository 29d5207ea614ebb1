#pragma once

#include <imageio/ImageIOExport.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

/// Reading and writing PNG images as bitmaps.
///
/// Encoding takes any 8-bit channel order (grey, grey + alpha and the four
/// four-channel orders); premultiplied pixels are divided by their alpha first,
/// as PNG stores straight alpha. Decoding gives a straight-alpha bitmap in
/// kGray8 (grey without alpha), kGrayAlpha8 (grey with alpha) or kRGBA8 (colour,
/// opaque alpha added when the file has none); 16-bit files keep 16 bits
/// (kGray16, kGrayAlpha16, kRGBA16) and palettes are expanded. A bitmap takes
/// the colour space of the file's embedded ICC profile (iCCP) when it is an
/// RGB profile for a colour image or a grey one for a grey image; else sRGB
/// for an sRGB chunk; else the space its gAMA chunk (with its cHRM
/// chromaticities, sRGB's when there are none) states; otherwise colour
/// bitmaps are tagged sRGB, grey ones with the colour-space cache's grey space.
class IO_EXPORT KWImageIO {
public:
    /// The PNG file of the bitmap, in memory.
    /// @throws KWIllegalArgumentException for a channel order that is not
    ///         8 bits per channel or an empty bitmap; KWIOException when the
    ///         encoder fails.
    static std::vector<unsigned char> encodePNG(const KWBitmap& bitmap);
    /// The PNG file of the bitmap with an ICC profile embedded (an iCCP chunk
    /// right after the header); the pixels are written as they are.
    /// @throws as encodePNG; KWIllegalArgumentException for an empty profile
    ///         or one above 16 MiB.
    static std::vector<unsigned char> encodePNGWithProfile(const KWBitmap& bitmap,
        const std::vector<unsigned char>& iccProfile);
    /// Writes the PNG file of the bitmap to the URL's path (replacing it).
    /// @throws as encodePNG; KWIOException when the file cannot be written.
    static void writePNG(const KWBitmap& bitmap, const KWURL& url);

    /// Whether the bytes start with the PNG signature.
    static bool isPNG(const void* data, std::size_t size);
    /// What a PNG file's header says, read without decoding the pixels.
    struct PNGHeader {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool colour = false;
        bool alpha = false;
        /// 16 for 16-bit files, else 8 (smaller depths and palettes expand).
        int bitDepth = 8;
        /// Rows stored in seven passes (Adam7) rather than top to bottom.
        bool interlaced = false;
    };
    /// The header of a PNG file held in memory (the first bytes suffice).
    /// @throws KWIOException when the bytes are not a PNG file or its header
    ///         cannot be read (the message says why).
    static PNGHeader probePNG(const void* data, std::size_t size);
    /// The bitmap of a PNG file held in memory.
    /// @throws KWIOException for data that is not a complete, valid PNG file
    ///         (the message says why); KWOutOfMemoryException for an image
    ///         larger than a bitmap may be.
    static std::shared_ptr<KWBitmap> decodePNG(const void* data, std::size_t size);
    /// The bitmap of a PNG file at 1/`reduction` of its size each way
    /// (sides rounded up): each pixel the average of a block of
    /// `reduction` x `reduction` pixels (fewer in the last row and column of
    /// blocks), its colour weighted by alpha. The file is read row by row,
    /// so only the reduced picture and one row are held. An interlaced file
    /// holds every row until its last pass, and is decoded whole and then
    /// reduced. A reduction of 1 or less is decodePNG.
    /// @throws as decodePNG.
    static std::shared_ptr<KWBitmap> decodePNG(const void* data, std::size_t size, std::uint32_t reduction);
    /// The bitmap of the PNG file at the URL's path.
    /// @throws KWIOException when the file cannot be read, and as decodePNG.
    static std::shared_ptr<KWBitmap> readPNG(const KWURL& url);
};
