#pragma once

#include <imageio/ImageIOExport.h>
#include <imageio/KWImageHeader.h>

#include <functional>
#include <string>
#include <vector>

class KWBitmap;

/// Writes still images: PNG at 8 or 16 bits, TIFF at 8, 16 or 32-bit float,
/// OpenEXR in half or full float, each chosen by a file name's extension and
/// a depth.
///
/// Any bitmap is taken (every channel order and depth, premultiplied or not)
/// and converted to what the format stores:
/// - PNG and TIFF: sRGB-encoded colour with straight alpha; PNG carries the
///   sRGB chunk, TIFF embeds the sRGB ICC profile (a grey TIFF the linear
///   grey profile) and is deflate-compressed. Integer samples are clamped to
///   0..1 and rounded to nearest; float TIFF keeps values outside 0..1.
/// - OpenEXR: linear light, premultiplied alpha, ZIP compression, and the
///   chromaticities of its primaries (Rec. 2020 for bitmaps in a Rec. 2020
///   space, Rec. 709 otherwise). Half samples are rounded to nearest.
/// Colour is converted from the bitmap's space (linear Rec. 709, sRGB and the
/// spaces with a built-in conversion; any other is taken as sRGB).
class IO_EXPORT KWImageWriter {
public:
    /// The channels written, by the export colour modes.
    enum class Channels {
        kRGB = 0,         ///< colour only, composited over black
        kAlphaAsGray = 1, ///< the alpha channel alone, as a grey picture
        kRGBA = 2,        ///< colour and alpha
    };
    /// How hard PNG is compressed: the same pixels either way (other formats
    /// ignore it).
    enum class Compression {
        kFast,  ///< zlib's quickest level, up filter
        kSmall, ///< the strongest level, adaptive filtering
    };

    struct Options {
        KWImageFormat format = KWImageFormat::kPNG;
        /// Bits per sample: 8 or 16 for PNG; 8, 16 or 32 (float) for TIFF;
        /// 16 (half) or 32 (float) for OpenEXR.
        int bits = 8;
        Channels channels = Channels::kRGBA;
        Compression compression = Compression::kFast;
        /// The bitmap's first row is the picture's bottom (as rendered frames
        /// are); else its top.
        bool bottomRowFirst = false;
        /// Runs fn(0) .. fn(count - 1), perhaps several at once, and
        /// returns when all have run: a picture is converted, and a PNG
        /// compressed, in bands of rows through it. Empty: one band after
        /// the other on the caller. The bytes do not depend on it.
        std::function<void(int count, const std::function<void(int)>& fn)> parallel;
    };

    /// The format a file name ends in: ".png", ".tif" or ".tiff", ".exr"
    /// (lower case); kUnknown for any other.
    static KWImageFormat formatForName(const std::string& name);
    /// The depth a format is written at unless asked: 16 (half) for OpenEXR,
    /// 8 for the others.
    static int defaultBits(KWImageFormat format);
    /// Empty when the format is written at that depth; otherwise why not
    /// ("PNG is written at 8 or 16 bits, not 32").
    static std::string checkDepth(KWImageFormat format, int bits);

    /// The file of the bitmap, in memory. Equal pixels always give equal bytes.
    /// @throws KWIllegalArgumentException for an empty bitmap, an unknown
    ///         format or a depth checkDepth refuses; KWIOException when the
    ///         encoder fails.
    static std::vector<unsigned char> encode(const KWBitmap& bitmap, const Options& options);

    /// Writes the bytes to path through a temporary file in the same folder
    /// (".NAME.XXXXXX" beside it) renamed over it, so the file appears only
    /// when complete. With keepGoing, asks it once the bytes are in the
    /// temporary file: false abandons the write (the temporary file is
    /// removed, path left as it was) and answers false.
    /// @throws KWIOException when any step fails (nothing is left behind).
    static bool writeAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                                const std::function<bool()>& keepGoing = {});

    /// encode, then writeAtomically.
    static void write(const KWBitmap& bitmap, const std::string& path, const Options& options);
};
