#pragma once

// What `plexa render` writes: still files by the name's extension (PNG,
// TIFF, OpenEXR) by the project's export colour mode, each appearing whole
// or not at all.

#include <imageio/KWImageHeader.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class KWBitmap;

namespace plexa {

/// The still files of rendered frames.
class RenderOutput {
public:
    /// The export colour modes.
    enum ColorMode : unsigned {
        kOpaqueRGB = 0,  ///< colour only, composited over black
        kAlphaAsGray = 1, ///< the alpha channel as a grey image
        kRGBA = 2,       ///< colour and straight alpha
    };

    /// How hard the PNG writer compresses: the same pixels either way.
    enum class Compression {
        fast,  ///< quick to write, somewhat larger files (the default)
        small, ///< the smallest files this writer makes, several times slower
    };

    /// The file format, depth and PNG compression of a run's frames.
    struct Encoding {
        KWImageFormat format = KWImageFormat::kPNG;
        int bits = 8;
        Compression compression = Compression::fast;
    };

    /// The encoding of files named like name: the format by its extension
    /// (".png", ".tif", ".tiff", ".exr"), at bits or the format's default
    /// (16-bit half for OpenEXR, else 8). Nothing, with the reason in why,
    /// for another extension or a depth the format is not written at.
    static std::optional<Encoding> encodingFor(const std::string& name, std::optional<int> bits, std::string* why);
    /// The bits per channel frames render at for files of the encoding,
    /// when no depth is asked for: 8 for 8-bit files, 16 (half float) for
    /// half OpenEXR files, else 32 (16-bit integer samples need float: half
    /// carries 11 bits). A run renders at least this deep.
    static int renderBitsFor(const Encoding& encoding);
    /// "png", "tiff" or "exr": the format's name in reports.
    static const char* formatName(KWImageFormat format);

    /// A rendered frame in the encoding (KWImageWriter): PNG and TIFF in sRGB
    /// with straight alpha, OpenEXR in linear light, premultiplied; by the
    /// colour mode colour over black (kOpaqueRGB), the alpha alone
    /// (kAlphaAsGray) or colour and alpha (other modes). 8-bit PNG is the
    /// file the overload below writes.
    /// @throws as the overload below; KWIllegalArgumentException for a depth
    ///         the format is not written at.
    static std::vector<unsigned char> encodeFrame(const KWBitmap& rendered, unsigned colorMode,
                                                  const Encoding& encoding);

    /// The PNG file of a rendered frame: 8 bits per channel with the sRGB
    /// chunk, colour unpremultiplied (kRGBA), over black (kOpaqueRGB) or the
    /// alpha alone (kAlphaAsGray); other modes are written as kRGBA. The
    /// bitmap may be of any channel order and depth, premultiplied or not;
    /// linear Rec. 709 and the spaces with a built-in conversion to sRGB are
    /// converted, any other is taken as sRGB.
    /// @throws KWIllegalArgumentException for an empty bitmap; KWIOException
    ///         when the encoder fails.
    static std::vector<unsigned char> encodeFrame(const KWBitmap& rendered, unsigned colorMode,
                                                  Compression compression = Compression::fast);

    /// Writes the bytes to path through a temporary file in the same folder
    /// (".NAME.XXXXXX" beside it) renamed over it, so the file appears only
    /// when complete. With keepGoing, asks it once the bytes are in the
    /// temporary file: false abandons the write (the temporary file is
    /// removed, path left as it was) and answers false.
    /// @throws KWIOException when any step fails (nothing is left behind).
    static bool writeAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                                const std::function<bool()>& keepGoing = {});

    /// Removes the temporary files that writes of these files left behind
    /// when the process was killed during them: regular files beside each
    /// file named exactly as writeAtomically names them (".NAME." and six
    /// letters or digits), owned by this user, unchanged since this run
    /// began and not held locked by a living writer (every writer holds its
    /// temporary file locked), nothing else. Answers the paths removed; with
    /// report, also names each on standard error. Every command that writes
    /// files this way calls it for its outputs before writing them.
    static std::vector<std::string> removeStaleTemporaries(const std::vector<std::string>& files,
                                                           bool report = false);
};

} // namespace plexa
