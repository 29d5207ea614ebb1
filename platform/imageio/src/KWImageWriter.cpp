#include <imageio/KWImageWriter.h>

#include "KWWriters.h"

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorConform.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWFileWriteStream.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include <Imath/half.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

namespace {

/// A value of 0..1 as an integer sample of `maximum` (255 or 65535),
/// rounded to nearest, halves up; below 0 (and NaN) gives 0, above 1 the
/// maximum.
unsigned toInteger(float v, float maximum)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return static_cast<unsigned>(maximum);
    // What lround gives for a positive value, without its call: the
    // fraction of a float below 2^23 is exact.
    const float scaled = v * maximum;
    const auto whole = static_cast<unsigned>(scaled);
    return whole + (scaled - static_cast<float>(whole) >= 0.5f ? 1u : 0u);
}

/// 0..1; NaN gives 0.
float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

/// Stores one sample of the output type.
class SampleSink {
public:
    SampleSink(int bits, bool floatingPoint) : _bits(bits), _float(floatingPoint) {}
    unsigned char* put(unsigned char* out, float v) const
    {
        if (_bits == 8) {
            *out = static_cast<unsigned char>(toInteger(v, 255.0f));
            return out + 1;
        }
        if (_bits == 16) {
            const std::uint16_t s =
                _float ? Imath::half(v).bits() : static_cast<std::uint16_t>(toInteger(v, 65535.0f));
            std::memcpy(out, &s, 2);
            return out + 2;
        }
        std::memcpy(out, &v, 4);
        return out + 4;
    }

private:
    int _bits;
    bool _float;
};

/// How colour goes from the bitmap's space to the file's.
struct Conversion {
    bool encodeSRGB = false;               // linear light to the sRGB curve
    bool decodeSRGB = false;               // the sRGB curve to linear light
    std::optional<KWColorConform> conform; // any other built-in conversion
    bool rec2020 = false;                  // OpenEXR: the file's primaries
    bool none() const { return !encodeSRGB && !decodeSRGB && !conform; }
    void apply(float c[3]) const
    {
        constexpr int kSRGBTransfer = 13;
        if (encodeSRGB)
            for (int i = 0; i < 3; ++i)
                c[i] = static_cast<float>(KWColorConform::encode(kSRGBTransfer, c[i]));
        else if (decodeSRGB)
            for (int i = 0; i < 3; ++i)
                c[i] = static_cast<float>(KWColorConform::decode(kSRGBTransfer, c[i]));
        else if (conform)
            conform->apply(c[0], c[1], c[2]);
    }
};

Conversion conversionFor(const KWBitmap& bitmap, bool linearFile)
{
    Conversion conversion;
    const KWColorSpaceHandle space = bitmap.getAttributes().colorSpace;
    const int id = space.isNull() ? static_cast<int>(KWColorSpaceCache::kSRGB)
                                  : static_cast<int>(KWColorSpaceCache::identifyColorSpace(space));
    if (!linearFile) {
        // Linear Rec. 709 shares sRGB's primaries: only the curve changes.
        if (id == KWColorSpaceCache::kLinearRec709)
            conversion.encodeSRGB = true;
        else if (id != KWColorSpaceCache::kSRGB && !space.isNull())
            conversion.conform = KWColorConform::find(space, KWColorSpaceCache::sRGB());
        return conversion;
    }
    switch (id) {
    case KWColorSpaceCache::kLinearRec709:
        break;
    case KWColorSpaceCache::kLinearRec2020:
        conversion.rec2020 = true;
        break;
    case KWColorSpaceCache::kRec2020:
        conversion.rec2020 = true;
        conversion.conform = KWColorConform::find(space, KWColorSpaceCache::linearRec2020());
        break;
    case KWColorSpaceCache::kSRGB:
        conversion.decodeSRGB = true;
        break;
    default:
        conversion.conform = KWColorConform::find(space, KWColorSpaceCache::linearRec709());
        if (!conversion.conform)
            conversion.decodeSRGB = true;
        break;
    }
    return conversion;
}

/// The ICC profile of a space as a file embeds it: its creation date and
/// profile ID zeroed (an ID of zero means none was computed), so that equal
/// pictures give equal files whenever the profile was built.
std::vector<unsigned char> embeddedProfile(const KWColorSpaceHandle& space)
{
    std::vector<unsigned char> profile = space.getICCProfile();
    constexpr std::size_t kDate = 24, kDateBytes = 12, kID = 84, kIDBytes = 16;
    if (profile.size() >= 128) {
        std::fill_n(profile.begin() + kDate, kDateBytes, 0);
        std::fill_n(profile.begin() + kID, kIDBytes, 0);
    }
    return profile;
}

bool isLinearFile(KWImageFormat format) { return format == KWImageFormat::kOpenEXR; }

/// Half floats' bits as floats (every half is a float exactly).
const float* halfTable()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(65536);
        for (std::size_t i = 0; i < t.size(); ++i) {
            Imath::half h;
            h.setBits(static_cast<std::uint16_t>(i));
            t[i] = static_cast<float>(h);
        }
        return t;
    }();
    return table.data();
}

/// The samples of a bitmap in the file's encoding: their shape, and either
/// the bitmap's rows as they stand (samples.top) or `convert`, which writes
/// rows [first, end) tightly packed from out on (any band on any thread).
struct SampleRows {
    kwwriter::Samples samples;
    std::function<void(int first, int end, unsigned char* out)> convert;
};

SampleRows sampleRowsOf(const KWBitmap& bitmap, const KWImageWriter::Options& options)
{
    const int width = bitmap.getWidth(), height = bitmap.getHeight();
    const KWPixelFormat::ChannelOrder order = bitmap.getChannelOrder();
    const bool hasAlpha = KWPixelFormat::hasAlpha(order);
    const bool premultiplied = bitmap.isPremultiplied() && hasAlpha;
    const bool linearFile = isLinearFile(options.format);
    auto conversion = std::make_shared<const Conversion>(conversionFor(bitmap, linearFile));

    SampleRows rows;
    kwwriter::Samples& samples = rows.samples;
    samples.width = width;
    samples.height = height;
    samples.channels = options.channels == KWImageWriter::Channels::kRGB           ? 3
                       : options.channels == KWImageWriter::Channels::kAlphaAsGray ? 1
                                                                                   : 4;
    samples.bits = options.bits;
    samples.floatingPoint = options.format == KWImageFormat::kOpenEXR || options.bits == 32;
    const bool bottomRowFirst = options.bottomRowFirst;
    auto sourceRow = [&bitmap, bottomRowFirst, height](int y) {
        return bitmap.getRowAddress(bottomRowFirst ? height - 1 - y : y);
    };

    // OpenEXR of a bitmap already in its encoding: its rows as they stand
    // (turned over, a copy, so that no stride runs backwards).
    const KWPixelFormat::ChannelOrder exact = options.bits == 16 ? KWPixelFormat::kRGBAHalf : KWPixelFormat::kRGBAFloat;
    if (linearFile && samples.channels == 4 && order == exact && (premultiplied || !hasAlpha) && conversion->none()) {
        if (!bottomRowFirst) {
            samples.top = bitmap.getRowAddress(0);
            samples.rowStep = static_cast<std::ptrdiff_t>(bitmap.getBytesPerRow());
            return rows;
        }
        const std::size_t rowBytes = samples.rowBytes();
        rows.convert = [sourceRow, rowBytes](int first, int end, unsigned char* out) {
            for (int y = first; y < end; ++y, out += rowBytes)
                std::memcpy(out, sourceRow(y), rowBytes);
        };
        return rows;
    }

    const int pixelBytes = KWPixelFormat::numChannels(order) * KWPixelFormat::bitsPerChannel(order) / 8;
    const SampleSink sink(samples.bits, samples.floatingPoint);
    const bool keepRange = samples.floatingPoint;
    const KWImageWriter::Channels channels = options.channels;
    const int fileChannels = samples.channels;

    // Rendered frames to 8-bit RGBA in their own space: the steps of the
    // general loop below for that case alone, samples read without a call.
    const bool halfOrFloat = order == KWPixelFormat::kRGBAHalf || order == KWPixelFormat::kRGBAFloat;
    if (halfOrFloat && samples.bits == 8 && channels == KWImageWriter::Channels::kRGBA && !linearFile &&
        conversion->none()) {
        const bool half = order == KWPixelFormat::kRGBAHalf;
        const float* table = half ? halfTable() : nullptr;
        rows.convert = [sourceRow, width, half, table, premultiplied](int first, int end, unsigned char* out) {
            for (int y = first; y < end; ++y) {
                const unsigned char* row = sourceRow(y);
                for (int x = 0; x < width; ++x) {
                    float p[4];
                    if (half) {
                        std::uint16_t h[4];
                        std::memcpy(h, row + static_cast<std::size_t>(x) * 8, 8);
                        for (int c = 0; c < 4; ++c)
                            p[c] = table[h[c]];
                    } else {
                        std::memcpy(p, row + static_cast<std::size_t>(x) * 16, 16);
                    }
                    const float alpha = clamp01(p[3]);
                    for (int c = 0; c < 3; ++c) {
                        const float v = premultiplied ? (alpha > 0.0f ? p[c] / alpha : 0.0f) : p[c];
                        *out++ = static_cast<unsigned char>(toInteger(v, 255.0f));
                    }
                    *out++ = static_cast<unsigned char>(toInteger(alpha, 255.0f));
                }
            }
        };
        return rows;
    }

    rows.convert = [=](int first, int end, unsigned char* out) {
        for (int y = first; y < end; ++y) {
            const unsigned char* row = sourceRow(y);
            for (int x = 0; x < width; ++x) {
                float p[4];
                KWPixelFormat::readRGBA(row + static_cast<std::size_t>(x) * static_cast<std::size_t>(pixelBytes),
                                        order, p);
                const float alpha = clamp01(p[3]);
                if (channels == KWImageWriter::Channels::kAlphaAsGray) {
                    out = sink.put(out, alpha);
                    continue;
                }
                float c[3] = {p[0], p[1], p[2]};
                if (linearFile && conversion->none() && premultiplied) {
                    // Premultiplied linear colour is what the file holds.
                } else {
                    // Straight colour; conversions work on straight colour too.
                    if (premultiplied)
                        for (float& v : c)
                            v = alpha > 0.0f ? v / alpha : 0.0f;
                    conversion->apply(c);
                    if (linearFile)
                        for (float& v : c)
                            v *= alpha;
                    else if (channels == KWImageWriter::Channels::kRGB)
                        for (float& v : c)
                            v = (keepRange ? v : clamp01(v)) * alpha;
                }
                for (const float v : c)
                    out = sink.put(out, v);
                if (fileChannels == 4)
                    out = sink.put(out, alpha);
            }
        }
    };
    return rows;
}

/// The samples of the bitmap in the file's encoding, into storage (or
/// straight from the bitmap's rows when they already are), converted in
/// bands through options.parallel.
kwwriter::Samples samplesOf(const SampleRows& rows, const KWImageWriter::Options& options,
                            std::vector<unsigned char>& storage)
{
    kwwriter::Samples samples = rows.samples;
    if (!rows.convert)
        return samples;
    const std::size_t rowBytes = samples.rowBytes();
    storage.resize(rowBytes * static_cast<std::size_t>(samples.height));
    kwwriter::forEachBand(samples.height, kwwriter::bandRows(rowBytes), options.parallel, [&](int first, int end) {
        rows.convert(first, end, storage.data() + rowBytes * static_cast<std::size_t>(first));
    });
    samples.top = storage.data();
    samples.rowStep = static_cast<std::ptrdiff_t>(rowBytes);
    return samples;
}

} // namespace

KWImageFormat KWImageWriter::formatForName(const std::string& name)
{
    auto endsWith = [&](const char* tail) {
        const std::size_t n = std::strlen(tail);
        return name.size() > n && name.compare(name.size() - n, n, tail) == 0;
    };
    if (endsWith(".png"))
        return KWImageFormat::kPNG;
    if (endsWith(".tif") || endsWith(".tiff"))
        return KWImageFormat::kTIFF;
    if (endsWith(".exr"))
        return KWImageFormat::kOpenEXR;
    return KWImageFormat::kUnknown;
}

int KWImageWriter::defaultBits(KWImageFormat format) { return format == KWImageFormat::kOpenEXR ? 16 : 8; }

std::string KWImageWriter::checkDepth(KWImageFormat format, int bits)
{
    switch (format) {
    case KWImageFormat::kPNG:
        return bits == 8 || bits == 16 ? std::string() : "PNG is written at 8 or 16 bits, not " + std::to_string(bits);
    case KWImageFormat::kTIFF:
        return bits == 8 || bits == 16 || bits == 32 ? std::string()
                                                     : "TIFF is written at 8, 16 or 32 bits, not " + std::to_string(bits);
    case KWImageFormat::kOpenEXR:
        return bits == 16 || bits == 32
                   ? std::string()
                   : "OpenEXR is written at 16 (half) or 32 (float) bits, not " + std::to_string(bits);
    default:
        return "no still format is written with that name";
    }
}

std::vector<unsigned char> KWImageWriter::encode(const KWBitmap& bitmap, const Options& options)
{
    if (bitmap.getWidth() <= 0 || bitmap.getHeight() <= 0)
        KW_THROW(KWIllegalArgumentException, "a picture without pixels cannot be written");
    if (const std::string refused = checkDepth(options.format, options.bits); !refused.empty())
        KW_THROW(KWIllegalArgumentException, KWString::fromUTF8(refused));
    const SampleRows rows = sampleRowsOf(bitmap, options);
    // The quick PNG converts each band where it deflates it, with no whole
    // picture of samples between.
    if (options.format == KWImageFormat::kPNG && options.compression == Compression::kFast && rows.convert)
        return kwwriter::encodeQuickPNG(rows.samples, rows.convert, options.parallel);
    std::vector<unsigned char> storage;
    const kwwriter::Samples samples = samplesOf(rows, options, storage);
    switch (options.format) {
    case KWImageFormat::kPNG:
        return kwwriter::encodePNG(samples, options.compression, options.parallel);
    case KWImageFormat::kTIFF:
        return kwwriter::encodeTIFF(samples, embeddedProfile(samples.channels == 1 ? KWColorSpaceCache::linearGray()
                                                                                   : KWColorSpaceCache::sRGB()));
    default: {
        const bool rec2020 = conversionFor(bitmap, true).rec2020;
        return kwwriter::encodeEXR(samples, rec2020);
    }
    }
}

bool KWImageWriter::writeAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                                    const std::function<bool()>& keepGoing)
{
    KWFileWriteStream stream{KWURL(KWString(path))};
    stream.write(bytes.data(), bytes.size());
    if (keepGoing && !keepGoing())
        return false; // the stream removes its temporary file
    stream.close();
    return true;
}

void KWImageWriter::write(const KWBitmap& bitmap, const std::string& path, const Options& options)
{
    writeAtomically(path, encode(bitmap, options));
}

// PNG -----------------------------------------------------------------------

namespace {

/// Where libpng's output and its first error go.
struct PNGSink {
    std::vector<unsigned char>* bytes = nullptr;
    char error[192] = {};
};

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<PNGSink*>(png_get_io_ptr(png));
    try {
        sink->bytes->insert(sink->bytes->end(), data, data + length);
    } catch (const std::exception&) {
        png_error(png, "out of memory");
    }
}

void flushNothing(png_structp) {}

void keepError(png_structp png, png_const_charp message)
{
    auto* sink = static_cast<PNGSink*>(png_get_error_ptr(png));
    std::snprintf(sink->error, sizeof sink->error, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

/// Through libpng (the small PNG: the strongest level and adaptive
/// filtering). Fast: zlib's quickest level with the up filter, whose rows of
/// rendered pictures compress about as well as adaptive filtering at a
/// fraction of the time.
bool compressPNG(const kwwriter::Samples& samples, KWImageWriter::Compression compression,
                 std::vector<unsigned char>& bytes, std::string& error)
{
    PNGSink sink;
    sink.bytes = &bytes;
    bytes.clear();
    // About what the quick level makes of rendered frames, so that the
    // output grows rarely.
    bytes.reserve(samples.rowBytes() * static_cast<std::size_t>(samples.height) / 2 + 1024);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, keepError, ignoreWarning);
    if (!png) {
        error = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "libpng could not start";
        return false;
    }
    // Nothing with a destructor lives from here to the end: an error jumps back.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = sink.error[0] ? sink.error : "unknown error";
        return false;
    }
    png_set_write_fn(png, &sink, appendBytes, flushNothing);
    const bool small = compression == KWImageWriter::Compression::kSmall;
    png_set_compression_level(png, small ? 9 : 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, small ? PNG_ALL_FILTERS : PNG_FILTER_UP);
    const int channels = samples.channels;
    png_set_IHDR(png, info, static_cast<png_uint_32>(samples.width), static_cast<png_uint_32>(samples.height),
                 samples.bits,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    // PNG stores 16-bit samples most significant byte first.
    if (samples.bits == 16) {
        const std::uint16_t probe = 1;
        unsigned char first;
        std::memcpy(&first, &probe, 1);
        if (first == 1)
            png_set_swap(png);
    }
    for (int y = 0; y < samples.height; ++y)
        png_write_row(png, const_cast<png_bytep>(samples.row(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

namespace {

void putWord(std::vector<unsigned char>& bytes, std::uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    bytes.insert(bytes.end(), b, b + 4);
}

/// A PNG chunk: length, type, data, the CRC of type and data.
void putChunk(std::vector<unsigned char>& bytes, const char type[4], const unsigned char* data, std::size_t length)
{
    putWord(bytes, static_cast<std::uint32_t>(length));
    const std::size_t at = bytes.size();
    bytes.insert(bytes.end(), type, type + 4);
    if (length)
        bytes.insert(bytes.end(), data, data + length);
    putWord(bytes, static_cast<std::uint32_t>(crc32(0, bytes.data() + at, static_cast<uInt>(length + 4))));
}

/// One band's part of the picture's zlib stream: its rows, each behind its
/// filter byte (up), deflated by a compressor of its own and ended by a
/// full flush (the last band by the stream's end), so that the parts
/// concatenated are one stream; and the Adler-32 of the rows filtered.
struct DeflatedBand {
    std::vector<unsigned char> bytes;
    uLong adler = 0;
    std::size_t length = 0; ///< bytes before deflating
    std::string error;
};

void deflateBand(const kwwriter::Samples& shape, const kwwriter::RowMaker& makeRows, int first, int end, bool last,
                 DeflatedBand& band)
{
    const std::size_t rowBytes = shape.rowBytes();
    // The band's rows in the file's samples, behind the row above them (the
    // up filter's reference); kept by the thread for its next band.
    thread_local std::vector<unsigned char> held;
    const int from = std::max(0, first - 1);
    const std::size_t heldBytes = rowBytes * static_cast<std::size_t>(end - from);
    if (held.size() < heldBytes)
        held.resize(heldBytes);
    makeRows(from, end, held.data());
    // PNG stores 16-bit samples most significant byte first.
    const bool swap = shape.bits == 16 && [] {
        const std::uint16_t probe = 1;
        unsigned char low;
        std::memcpy(&low, &probe, 1);
        return low == 1;
    }();
    if (swap)
        for (std::size_t i = 0; i + 1 < heldBytes; i += 2)
            std::swap(held[i], held[i + 1]);
    std::vector<unsigned char> line(rowBytes + 1);

    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) {
        band.error = "zlib could not start";
        return;
    }
    band.length = (rowBytes + 1) * static_cast<std::size_t>(end - first);
    band.bytes.resize(deflateBound(&z, static_cast<uLong>(band.length)) + 64);
    z.next_out = band.bytes.data();
    z.avail_out = static_cast<uInt>(band.bytes.size());
    band.adler = adler32(0, nullptr, 0);
    line[0] = 2; // up
    for (int y = first; y < end; ++y) {
        const unsigned char* here = held.data() + rowBytes * static_cast<std::size_t>(y - from);
        if (y == 0)
            std::memcpy(line.data() + 1, here, rowBytes);
        else
            for (std::size_t i = 0; i < rowBytes; ++i)
                line[i + 1] = static_cast<unsigned char>(here[i] - here[i - rowBytes]);
        band.adler = adler32(band.adler, line.data(), static_cast<uInt>(line.size()));
        z.next_in = line.data();
        z.avail_in = static_cast<uInt>(line.size());
        const int flush = y + 1 < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_FULL_FLUSH;
        for (;;) {
            if (z.avail_out == 0) {
                const std::size_t used = band.bytes.size();
                band.bytes.resize(used * 2);
                z.next_out = band.bytes.data() + used;
                z.avail_out = static_cast<uInt>(band.bytes.size() - used);
            }
            const int status = deflate(&z, flush);
            if (status == Z_STREAM_ERROR) {
                deflateEnd(&z);
                band.error = "zlib failed";
                return;
            }
            if (flush == Z_FINISH ? status == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0)
                break;
        }
    }
    band.bytes.resize(band.bytes.size() - z.avail_out);
    deflateEnd(&z);
}

/// The quick PNG: the up filter and zlib's quickest level, in bands of rows
/// compressed at once (as parallel encoders do), written as one IDAT stream.
bool compressPNGInBands(const kwwriter::Samples& samples, const kwwriter::RowMaker& makeRows,
                        const std::function<void(int, const std::function<void(int)>&)>& parallel,
                        std::vector<unsigned char>& bytes, std::string& error)
{
    const int rows = kwwriter::bandRows(samples.rowBytes());
    const int count = (samples.height + rows - 1) / rows;
    std::vector<DeflatedBand> bands(static_cast<std::size_t>(count));
    kwwriter::forEachBand(samples.height, rows, parallel, [&](int first, int end) {
        DeflatedBand& band = bands[static_cast<std::size_t>(first / rows)];
        // Bands may run on pool threads: nothing is thrown there.
        try {
            deflateBand(samples, makeRows, first, end, end == samples.height, band);
        } catch (const std::exception&) {
            band.error = "out of memory";
        }
    });
    std::vector<unsigned char> stream;
    std::size_t size = 2 + 4;
    for (const DeflatedBand& band : bands) {
        if (!band.error.empty()) {
            error = band.error;
            return false;
        }
        size += band.bytes.size();
    }
    stream.reserve(size);
    stream.push_back(0x78); // deflate, a 32 KiB window
    stream.push_back(0x01); // the quickest level; (0x78 * 256 + 0x01) % 31 == 0
    uLong adler = adler32(0, nullptr, 0);
    for (const DeflatedBand& band : bands) {
        stream.insert(stream.end(), band.bytes.begin(), band.bytes.end());
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
    }
    putWord(stream, static_cast<std::uint32_t>(adler));

    bytes.clear();
    bytes.reserve(stream.size() + 128);
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    bytes.insert(bytes.end(), signature, signature + 8);
    std::vector<unsigned char> header;
    putWord(header, static_cast<std::uint32_t>(samples.width));
    putWord(header, static_cast<std::uint32_t>(samples.height));
    header.push_back(static_cast<unsigned char>(samples.bits));
    header.push_back(samples.channels == 4 ? 6 : samples.channels == 3 ? 2 : 0); // RGBA, RGB, grey
    header.push_back(0); // deflate
    header.push_back(0); // adaptive filtering's set of filters
    header.push_back(0); // not interlaced
    putChunk(bytes, "IHDR", header.data(), header.size());
    const unsigned char perceptual = 0;
    putChunk(bytes, "sRGB", &perceptual, 1);
    // The stream in image data chunks of 8 KiB, as libpng writes them: a
    // picture of one band gives libpng's bytes.
    constexpr std::size_t kChunk = 8192;
    for (std::size_t at = 0; at < stream.size(); at += kChunk)
        putChunk(bytes, "IDAT", stream.data() + at, std::min(kChunk, stream.size() - at));
    putChunk(bytes, "IEND", nullptr, 0);
    return true;
}

} // namespace

namespace kwwriter {

int bandRows(std::size_t rowBytes)
{
    constexpr std::size_t kBandBytes = 256 * 1024;
    return static_cast<int>(std::max<std::size_t>(1, (kBandBytes + rowBytes - 1) / std::max<std::size_t>(rowBytes, 1)));
}

void forEachBand(int height, int rows, const std::function<void(int, const std::function<void(int)>&)>& parallel,
                 const std::function<void(int, int)>& fn)
{
    const int count = (height + rows - 1) / rows;
    auto band = [&](int i) { fn(i * rows, std::min(height, (i + 1) * rows)); };
    if (parallel && count > 1) {
        parallel(count, band);
        return;
    }
    for (int i = 0; i < count; ++i)
        band(i);
}

std::vector<unsigned char> encodePNG(const Samples& samples, KWImageWriter::Compression compression,
                                     const std::function<void(int, const std::function<void(int)>&)>& parallel)
{
    std::vector<unsigned char> bytes;
    std::string error;
    bool encoded;
    if (compression == KWImageWriter::Compression::kFast) {
        const std::size_t rowBytes = samples.rowBytes();
        const RowMaker copy = [&samples, rowBytes](int first, int end, unsigned char* out) {
            for (int y = first; y < end; ++y, out += rowBytes)
                std::memcpy(out, samples.row(y), rowBytes);
        };
        encoded = compressPNGInBands(samples, copy, parallel, bytes, error);
    } else {
        encoded = compressPNG(samples, compression, bytes, error);
    }
    if (!encoded)
        KW_THROW(KWIOException, KWString::ssprintf("PNG encoding failed: %s", error.c_str()));
    return bytes;
}

std::vector<unsigned char> encodeQuickPNG(const Samples& shape, const RowMaker& makeRows,
                                          const std::function<void(int, const std::function<void(int)>&)>& parallel)
{
    std::vector<unsigned char> bytes;
    std::string error;
    if (!compressPNGInBands(shape, makeRows, parallel, bytes, error))
        KW_THROW(KWIOException, KWString::ssprintf("PNG encoding failed: %s", error.c_str()));
    return bytes;
}

} // namespace kwwriter
