#pragma once

#include <imageio/ImageIOExport.h>
#include <imageio/KWImageHeader.h>
#include <imageio/KWImageLimits.h>

#include <kernwell/KWBitmap.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

/// Reads still images of every format the image layer knows, choosing the
/// decoder by the file's content, never its name.
///
/// Depths are kept: 8-bit files give 8-bit bitmaps, 16-bit files 16-bit ones,
/// half and float files half or float ones (straight alpha throughout). Each
/// bitmap carries the colour space its file states (an embedded ICC profile,
/// PNG sRGB, gAMA and cHRM chunks, OpenEXR chromaticities), else sRGB for
/// integer colour, linear Rec. 709 for floating point and the cache's grey
/// space for grey. A layered still (PSD) decodes as its merged picture.
///
/// Errors: KWUnsupportedOperationException for a format or a variant of one
/// that is not read; KWOutOfMemoryException for a file or picture beyond the
/// limits (checked on the header, before any pixel is decoded); KWIOException
/// for damaged or truncated data (the message says why).
class IO_EXPORT KWImageReader {
public:
    /// The format the bytes start with; kUnknown when none.
    static KWImageFormat detect(const void* data, std::size_t size);
    /// Display name of a format ("PNG", "JPEG", "TIFF", "OpenEXR", "PSD").
    static std::string formatName(KWImageFormat format);

    /// The header, read without decoding pixels.
    static KWImageHeader probe(const void* data, std::size_t size);
    /// Bytes of the picture `header` describes once decoded: four
    /// components a pixel for a colour picture (alpha is always added), two
    /// for grey with alpha, one for grey; each of one byte for depths up to
    /// eight bits, else of bitsPerComponent / 8.
    static std::uint64_t decodedBytes(const KWImageHeader& header);
    /// Throws KWOutOfMemoryException when the header is beyond the limits
    /// (its decodedBytes beyond maxDecodedBytes among them), KWIOException
    /// when the picture is empty.
    static void checkLimits(const KWImageHeader& header, const KWImageLimits& limits);
    /// Probes, checks the limits, then decodes.
    static std::shared_ptr<KWBitmap> decode(const void* data, std::size_t size,
                                            const KWImageLimits& limits = KWImageLimits());

    /// Whether a file of this header decodes at a reduced size without its
    /// whole picture in memory: PNG files whose rows are not interlaced.
    static bool decodesReduced(const KWImageHeader& header);
    /// The header of the picture as decode(…, reduction) gives it: each side
    /// 1/reduction of the file's, rounded up; the file's own for a format
    /// that does not decode reduced (decodesReduced) or a reduction of 1.
    static KWImageHeader reducedHeader(const KWImageHeader& header, std::uint32_t reduction);
    /// Probes, checks the limits against the reduced picture
    /// (reducedHeader), then decodes it: for a file that decodes reduced,
    /// each pixel the average of a block of reduction x reduction pixels of
    /// the file (fewer in the last row and column of blocks, colour weighted
    /// by alpha); any other file whole, as decode.
    static std::shared_ptr<KWBitmap> decode(const void* data, std::size_t size, const KWImageLimits& limits,
                                            std::uint32_t reduction);

    /// The file's bytes. KWIOException when it cannot be read or is not a
    /// regular file; KWOutOfMemoryException when larger than maxFileBytes.
    static std::vector<unsigned char> readFile(const std::string& path, const KWImageLimits& limits);
};
