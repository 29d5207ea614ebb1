/*
 * Reads TIFF pictures held in memory through libtiff, either just the header facts or the whole
 * picture as a bitmap. A cursor over the caller's bytes stands in for a file, and the object
 * owning the libtiff handle also keeps the first error text for the exceptions it throws. Both
 * entry points parse the tags into one layout. Its direct flag picks the decoding path: plain grey
 * and RGB are copied sample by sample from strips or tiles, and the rest goes through libtiff's
 * RGBA conversion.
 */
#include "KWCodecs.h"
#include "KWColorTags.h"

#include <kernwell/KWException.h>
#include <kernwell/KWPixelFormat.h>

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The cursor passed to the callbacks as their handle. pos never exceeds size, because tiffSeek
// refuses targets past the end and tiffRead advances by no more than what is left. The subtraction
// in tiffRead relies on this. The bytes are borrowed and must outlive the TIFFFile.
struct TIFFMemory {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos;
    std::string error;
};

tmsize_t tiffRead(thandle_t handle, void* out, tmsize_t length)
{
    auto* m = static_cast<TIFFMemory*>(handle);
    if (length < 0)
        return -1;
    // A read near the end is shortened: with size 100 and pos 90, a request for 20 bytes yields
    // 10, and the next one yields 0.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), m->size - m->pos);
    std::memcpy(out, m->data + m->pos, n);
    m->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* m = static_cast<TIFFMemory*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = m->pos;
    else if (whence == SEEK_END)
        base = m->size;
    const std::uint64_t target = base + offset;
    // The sum is unsigned, so one that overflows 64 bits wraps to less than base and is refused. A
    // target equal to size is accepted and leaves nothing to read.
    if (target < base || target > m->size)
        return static_cast<toff_t>(-1);
    m->pos = static_cast<std::size_t>(target);
    return target;
}

// Nothing to release here: the bytes belong to the caller and the cursor to the TIFFFile.
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<TIFFMemory*>(handle)->size; }

int tiffError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto* m = static_cast<TIFFMemory*>(user);
    // The first message is kept and later ones do not replace it. vsnprintf cuts the text at 511
    // characters.
    if (m->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        m->error = (module ? std::string(module) + ": " : std::string()) + text;
    }
    // Nonzero marks the message as handled, so libtiff does not also call its global error
    // handler.
    return 1;
}

int tiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

/// An open TIFF file in memory, closed on scope exit.
class TIFFFile {
public:
    TIFFFile(const unsigned char* data, std::size_t size) : _memory{data, size, 0, {}}
    {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, tiffError, &_memory);
        TIFFOpenOptionsSetWarningHandlerExtR(options, tiffWarning, &_memory);
        // No single buffer beyond the largest picture the readers accept.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(1) << 32);
        // The "m" turns off memory mapping, which matches the two null mapping callbacks. libtiff
        // keeps the address of _memory for as long as the file is open.
        _tiff = TIFFClientOpenExt("memory", "rm", &_memory, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
            nullptr, nullptr, options);
        // libtiff has taken over the settings by now, so the options are freed before the result
        // is checked and the failing path does not leak them.
        TIFFOpenOptionsFree(options);
        if (!_tiff)
            fail("cannot read TIFF header");
    }
    ~TIFFFile()
    {
        if (_tiff)
            TIFFClose(_tiff);
    }
    // A copy would close the same handle twice, and libtiff would still point at the _memory of
    // the first object.
    TIFFFile(const TIFFFile&) = delete;
    TIFFFile& operator=(const TIFFFile&) = delete;

    TIFF* get() const { return _tiff; }
    // Throws with the given text followed by libtiff's first message, if there is one. It does not
    // close the handle; the destructor does that during unwinding.
    [[noreturn]] void fail(const std::string& what) const
    {
        KW_THROW(KWIOException, KWString::fromUTF8(what + (_memory.error.empty() ? "" : ": " + _memory.error)));
    }

private:
    TIFFMemory _memory;
    TIFF* _tiff = nullptr;
};

// What the tags say about the picture, with defaults that stand where readLayout finds no value.
struct TIFFLayout {
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 1, bits = 8, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    bool alpha = false;
    bool associatedAlpha = false;
    bool direct = false; // read sample by sample (grey and RGB at 8, 16, 32 float)
};

TIFFLayout readLayout(const TIFFFile& file)
{
    TIFF* tif = file.get();
    TIFFLayout l;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height))
        file.fail("TIFF file without picture size");
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    // This tag has no library default, so a missing one is judged by the sample count: three or
    // more samples count as RGB, fewer as grey with black at zero.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra) {
        // Only the first extra sample can be alpha. Associated means that the colours are already
        // multiplied by it.
        l.alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA;
        l.associatedAlpha = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    const std::uint16_t colourSamples = grey ? 1 : 3;
    // Integer samples qualify at 8 and 16 bits and floats at 32. A 16-bit half float therefore is
    // not read directly.
    const bool depthOK = (l.bits == 8 || l.bits == 16) ? l.format == SAMPLEFORMAT_UINT
                                                       : (l.bits == 32 && l.format == SAMPLEFORMAT_IEEEFP);
    // decodeTIFF relies on this flag: it guarantees a sample size of 1, 2 or 4 bytes and at least
    // as many stored samples as there are colour channels.
    l.direct = (grey || l.photometric == PHOTOMETRIC_RGB) && depthOK && l.samples >= colourSamples &&
               l.samples <= 16 && (l.planar == PLANARCONFIG_CONTIG || l.planar == PLANARCONFIG_SEPARATE);
    // Alpha needs a stored sample after the colours. An RGB file with three samples has none
    // whatever its tags say, and decodeTIFF indexes its channel map on that basis.
    if (l.samples <= colourSamples)
        l.alpha = false;
    return l;
}

KWColorSpaceHandle tiffColourSpace(TIFF* tif, bool colour, bool floatingPoint)
{
    std::uint32_t length = 0;
    void* profile = nullptr;
    KWColorSpaceHandle space;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &length, &profile) && profile && length > 0) {
        const auto* bytes = static_cast<const unsigned char*>(profile);
        // The profile memory belongs to libtiff, so the bytes are copied into a vector. An empty
        // handle from fromICC leads to the fallback below, just as a missing profile does.
        space = kwcolortags::fromICC(std::vector<unsigned char>(bytes, bytes + length), colour);
    }
    return space ? space : kwcolortags::fallback(colour, floatingPoint);
}

/// Copies `count` samples of one pixel row from the file's layout into the
/// bitmap's: stored sample `s` of each pixel goes to bitmap channel `map[s]`
/// (−1 drops it).
template <typename T>
void scatter(const T* in, std::size_t inStep, T* out, std::size_t outStep, std::uint32_t pixels, int channel)
{
    // Both steps count samples, not bytes. With inStep 3, outStep 4 and channel 1, pixel 2 goes
    // from in[6] to out[9].
    for (std::uint32_t x = 0; x < pixels; ++x)
        out[x * outStep + static_cast<std::size_t>(channel)] = in[x * inStep];
}

} // namespace

namespace kwcodec {

// Reads tags only and decodes no pixels. The numbers describe the file, not the bitmap decodeTIFF
// would make: an 8-bit palette picture reports one channel and colour true, yet decodes to RGBA.
KWImageHeader probeTIFF(const unsigned char* data, std::size_t size)
{
    TIFFFile file(data, size);
    const TIFFLayout l = readLayout(file);
    KWImageHeader header;
    header.format = KWImageFormat::kTIFF;
    header.width = l.width;
    header.height = l.height;
    header.channels = l.samples;
    header.bitsPerComponent = l.bits;
    header.floatingPoint = l.format == SAMPLEFORMAT_IEEEFP;
    header.colour = !(l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE);
    header.alpha = l.alpha;
    std::uint32_t length = 0;
    void* profile = nullptr;
    if (TIFFGetField(file.get(), TIFFTAG_ICCPROFILE, &length, &profile) && length > 0)
        header.colourTag = "ICC profile";
    return header;
}

std::shared_ptr<KWBitmap> decodeTIFF(const unsigned char* data, std::size_t size)
{
    TIFFFile file(data, size);
    TIFF* tif = file.get();
    const TIFFLayout l = readLayout(file);
    // The bitmap takes int sizes, so anything above 2147483647 is refused before the casts below.
    if (l.width == 0 || l.height == 0 || l.width > 0x7fffffffu || l.height > 0x7fffffffu)
        file.fail("TIFF picture of no or excessive size");
    const int w = static_cast<int>(l.width);
    const int h = static_cast<int>(l.height);

    if (!l.direct) {
        // Palette, YCbCr, CMYK, Lab, bilevel and odd depths: the library's
        // conversion to 8-bit RGBA (which premultiplies any alpha).
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tif, message))
            KW_THROW(KWUnsupportedOperationException,
                KWString::fromUTF8(std::string("TIFF variant not read: ") + message));
        // The alpha argument is l.alpha here but l.associatedAlpha on the direct path, because
        // this conversion multiplies the colours by alpha even where the file did not.
        auto bitmap = std::make_shared<KWBitmap>(w, h, KWPixelFormat::kRGBA8, tiffColourSpace(tif, true, false),
            l.alpha);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        // Asking for top-left puts the top row first, so row y of the buffer is row y of the
        // bitmap.
        if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, pixels.data(), ORIENTATION_TOPLEFT, 0))
            file.fail("cannot decode TIFF image");
        for (int y = 0; y < h; ++y) {
            unsigned char* row = bitmap->getRowAddress(y);
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                               static_cast<std::size_t>(x)];
                // Each pixel is one packed 32-bit word; the macros take it apart by shifts, so the
                // result does not depend on byte order.
                row[4 * x + 0] = static_cast<unsigned char>(TIFFGetR(p));
                row[4 * x + 1] = static_cast<unsigned char>(TIFFGetG(p));
                row[4 * x + 2] = static_cast<unsigned char>(TIFFGetB(p));
                row[4 * x + 3] = static_cast<unsigned char>(TIFFGetA(p));
            }
        }
        return bitmap;
    }

    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    const bool fp = l.format == SAMPLEFORMAT_IEEEFP;
    // Grey keeps one or two channels, but colour gets four even when the file has no alpha.
    KWPixelFormat::ChannelOrder order;
    if (grey && !l.alpha)
        order = l.bits == 8 ? KWPixelFormat::kGray8 : l.bits == 16 ? KWPixelFormat::kGray16 : KWPixelFormat::kGrayFloat;
    else if (grey)
        order = l.bits == 8    ? KWPixelFormat::kGrayAlpha8
                : l.bits == 16 ? KWPixelFormat::kGrayAlpha16
                               : KWPixelFormat::kGrayAlphaFloat;
    else
        order = l.bits == 8 ? KWPixelFormat::kRGBA8 : l.bits == 16 ? KWPixelFormat::kRGBA16 : KWPixelFormat::kRGBAFloat;
    auto bitmap = std::make_shared<KWBitmap>(w, h, order, tiffColourSpace(tif, !grey, fp), l.associatedAlpha);
    const int outChannels = KWPixelFormat::numChannels(order);
    const std::size_t bytes = l.bits / 8;
    const int colourSamples = grey ? 1 : 3;

    // Opaque alpha first where the file has none.
    if (outChannels == 4 && !l.alpha) {
        // No stored sample maps to channel 3 in such files, so the copying below leaves this value
        // in place.
        for (int y = 0; y < h; ++y) {
            unsigned char* row = bitmap->getRowAddress(y);
            for (int x = 0; x < w; ++x) {
                if (bytes == 1)
                    row[4 * x + 3] = 0xff;
                else if (bytes == 2)
                    reinterpret_cast<std::uint16_t*>(row)[4 * x + 3] = 0xffff;
                else
                    reinterpret_cast<float*>(row)[4 * x + 3] = 1.0f;
            }
        }
    }
    // Where stored sample s goes; −1 drops it.
    std::vector<int> map(l.samples, -1);
    // An RGB file with alpha and one more extra sample gives the map 0, 1, 2, 3, −1; grey with
    // alpha gives 0, 1.
    for (int s = 0; s < colourSamples; ++s)
        map[static_cast<std::size_t>(s)] = s;
    if (l.alpha)
        map[static_cast<std::size_t>(colourSamples)] = outChannels - 1;

    const bool separate = l.planar == PLANARCONFIG_SEPARATE;
    const int planes = separate ? l.samples : 1;
    const std::size_t step = separate ? 1 : l.samples;
    // Copies one decoded strip or tile to its place at (x0, y0). Interleaved chunks hold all
    // samples of a pixel side by side; separate ones hold a single sample, given by plane, so step
    // is 1 and the offset 0.
    auto place = [&](const unsigned char* chunk, std::size_t chunkRowBytes, std::uint32_t x0, std::uint32_t y0,
                     std::uint32_t cw, std::uint32_t ch, int plane) {
        for (std::uint32_t r = 0; r < ch && y0 + r < l.height; ++r) {
            // Edge tiles are stored at full size and clipped here: at width 100 with tiles 64
            // wide, the second starts at 64 and gives 36 pixels. Callers keep x0 below the width,
            // so the subtraction cannot wrap.
            const std::uint32_t n = std::min(cw, l.width - x0);
            unsigned char* out = bitmap->getRowAddress(static_cast<int>(y0 + r)) + x0 * outChannels * bytes;
            const unsigned char* in = chunk + r * chunkRowBytes;
            for (int s = separate ? plane : 0; s < (separate ? plane + 1 : l.samples); ++s) {
                const int target = map[static_cast<std::size_t>(s)];
                if (target < 0)
                    continue;
                const std::size_t offset = separate ? 0 : static_cast<std::size_t>(s);
                if (bytes == 1)
                    scatter(in + offset, step, out, static_cast<std::size_t>(outChannels), n, target);
                else if (bytes == 2)
                    scatter(reinterpret_cast<const std::uint16_t*>(in) + offset, step,
                        reinterpret_cast<std::uint16_t*>(out), static_cast<std::size_t>(outChannels), n, target);
                else
                    scatter(reinterpret_cast<const float*>(in) + offset, step, reinterpret_cast<float*>(out),
                        static_cast<std::size_t>(outChannels), n, target);
            }
        }
    };

    if (TIFFIsTiled(tif)) {
        std::uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        const tmsize_t tileSize = TIFFTileSize(tif);
        const std::size_t rowBytes = static_cast<std::size_t>(tw) * step * bytes;
        // This makes sure that the buffer holds th rows of rowBytes, which is what place steps
        // through.
        if (tw == 0 || th == 0 || tileSize <= 0 || static_cast<std::size_t>(tileSize) < rowBytes * th)
            file.fail("TIFF tiles of a bad size");
        std::vector<unsigned char> tile(static_cast<std::size_t>(tileSize));
        for (int p = 0; p < planes; ++p)
            for (std::uint32_t y = 0; y < l.height; y += th)
                for (std::uint32_t x = 0; x < l.width; x += tw) {
                    const std::uint32_t index = TIFFComputeTile(tif, x, y, 0, static_cast<std::uint16_t>(p));
                    if (TIFFReadEncodedTile(tif, index, tile.data(), tileSize) < 0)
                        file.fail("cannot decode TIFF tile");
                    place(tile.data(), rowBytes, x, y, tw, th, p);
                }
    } else {
        std::uint32_t rowsPerStrip = l.height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // A file without the tag gets libtiff's huge default, meaning one strip for the whole
        // picture. Clamping it also keeps the rounding sum below small.
        if (rowsPerStrip == 0 || rowsPerStrip > l.height)
            rowsPerStrip = l.height;
        const std::size_t rowBytes = static_cast<std::size_t>(l.width) * step * bytes;
        const tmsize_t stripSize = static_cast<tmsize_t>(rowBytes * rowsPerStrip);
        std::vector<unsigned char> strip(static_cast<std::size_t>(stripSize));
        // Rounded up: 100 rows at 16 per strip make 7 strips, the last with 4 rows.
        const std::uint32_t stripsPerPlane = (l.height + rowsPerStrip - 1) / rowsPerStrip;
        for (int p = 0; p < planes; ++p)
            for (std::uint32_t s = 0; s < stripsPerPlane; ++s) {
                const std::uint32_t rows = std::min(rowsPerStrip, l.height - s * rowsPerStrip);
                const tmsize_t want = static_cast<tmsize_t>(rowBytes * rows);
                // Strips are numbered plane after plane: with 7 per plane, strip 3 of plane 2 is
                // number 17.
                const tmsize_t got = TIFFReadEncodedStrip(tif, static_cast<std::uint32_t>(p) * stripsPerPlane + s,
                    strip.data(), want);
                // A short read counts as failure too, since the rest of the buffer would hold
                // bytes of an earlier strip or zeros.
                if (got < want)
                    file.fail("cannot decode TIFF strip");
                place(strip.data(), rowBytes, 0, s * rowsPerStrip, l.width, rows, p);
            }
    }

    // White is stored as zero here, so grey is flipped: 10 becomes 245 at 8 bits. Only the first
    // channel of each pixel changes, which leaves alpha alone. With floats excluded, the else
    // branch below is 16-bit.
    if (l.photometric == PHOTOMETRIC_MINISWHITE && !fp) {
        for (int y = 0; y < h; ++y) {
            unsigned char* row = bitmap->getRowAddress(y);
            for (int x = 0; x < w; ++x) {
                if (bytes == 1)
                    row[outChannels * x] = static_cast<unsigned char>(255 - row[outChannels * x]);
                else {
                    auto* r16 = reinterpret_cast<std::uint16_t*>(row);
                    r16[outChannels * x] = static_cast<std::uint16_t>(65535 - r16[outChannels * x]);
                }
            }
        }
    }
    return bitmap;
}

} // namespace kwcodec
