/*
 * Encodes bitmaps as PNG and decodes PNG data into bitmaps, choosing a colour space from the
 * file's own tags. Encoding makes alpha straight and uses libpng's simplified interface; an ICC
 * profile is spliced into the finished bytes as a chunk of its own. Decoding runs through
 * pngDecode, which reads the header, calls pngAllocateBitmap to create the target, and then fills
 * its rows directly or through the block-averaging reducer. An interlaced file wanted at a reduced
 * size is decoded whole first, and decodePNG then runs the same reducer over the bitmap. Errors
 * inside libpng jump back into pngDecode and become exceptions only after it has returned.
 */
#include <imageio/KWImageIO.h>

#include "KWColorTags.h"

#include <kernwell/KWRegularFile.h>
#include <kernwell/KWColorProfile.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWPixelFormat.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

/// Files larger than this are refused before they are read.
constexpr std::size_t kMaxFileSize = std::size_t(1) << 30;

/// The simplified-interface format of an 8-bit channel order, or -1.
int pngFormatOf(KWPixelFormat::ChannelOrder order)
{
    switch (order) {
    case KWPixelFormat::kGray8: return PNG_FORMAT_GRAY;
    case KWPixelFormat::kGrayAlpha8: return PNG_FORMAT_GA;
    case KWPixelFormat::kARGB8: return PNG_FORMAT_ARGB;
    case KWPixelFormat::kABGR8: return PNG_FORMAT_ABGR;
    case KWPixelFormat::kRGBA8: return PNG_FORMAT_RGBA;
    case KWPixelFormat::kBGRA8: return PNG_FORMAT_BGRA;
    default: return -1;
    }
}

/// The bitmap's pixels in tightly packed rows with straight alpha.
std::vector<unsigned char> straightPixels(const KWBitmap& bitmap)
{
    const KWPixelFormat format = bitmap.getPixelFormat();
    const int channels = format.getNumChannels();
    // Counts one byte per channel, so this holds for 8-bit formats only; encodePNG checks that
    // before it calls. Rows are copied one by one because the bitmap's own rows may be padded.
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap.getWidth()) * static_cast<std::size_t>(channels);
    std::vector<unsigned char> pixels(rowBytes * static_cast<std::size_t>(bitmap.getHeight()));
    for (int y = 0; y < bitmap.getHeight(); ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * rowBytes, bitmap.getRowAddress(y), rowBytes);

    const int alpha = KWPixelFormat::alphaIndex(format.getChannelOrder());
    if (bitmap.isPremultiplied() && KWPixelFormat::hasAlpha(format.getChannelOrder()) && alpha >= 0) {
        for (std::size_t p = 0; p + static_cast<std::size_t>(channels) <= pixels.size();
             p += static_cast<std::size_t>(channels)) {
            const unsigned a = pixels[p + static_cast<std::size_t>(alpha)];
            // Alpha 255 leaves the colour as it is, and alpha 0 would divide by zero.
            if (a == 0 || a == 255)
                continue;
            for (int c = 0; c < channels; ++c) {
                if (c == alpha)
                    continue;
                unsigned char& v = pixels[p + static_cast<std::size_t>(c)];
                // Divides by alpha, rounding to nearest: 64 at alpha 128 gives (16320 + 64) / 128
                // = 128. A colour above its alpha, such as 200 at alpha 100, would give 510 and is
                // held to 255 below.
                const unsigned straight = (v * 255u + a / 2) / a;
                v = static_cast<unsigned char>(straight > 255 ? 255 : straight);
            }
        }
    }
    return pixels;
}

/// Largest embedded ICC profile read or written (far above any real one).
constexpr std::size_t kMaxProfileSize = std::size_t(16) << 20;

std::uint32_t readBE32(const unsigned char* p)
{
    // PNG numbers are stored high byte first. Widening each byte before the shift keeps a first
    // byte of 128 or more from overflowing a signed int.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

void appendBE32(std::vector<unsigned char>& out, std::uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

/// The zlib stream inflated, or empty when it is damaged or inflates beyond
/// kMaxProfileSize.
std::vector<unsigned char> inflateProfile(const unsigned char* data, std::size_t size)
{
    z_stream stream;
    // Zeroed allocator pointers make zlib use its default allocation functions.
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK)
        return {};
    std::vector<unsigned char> out;
    unsigned char buffer[16384];
    stream.next_in = const_cast<unsigned char*>(data);
    // The size comes from a chunk length, which is a 32-bit number, so it fits zlib's 32-bit
    // counter.
    stream.avail_in = static_cast<uInt>(size);
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        // The size check comes after each buffer, so the output exceeds the limit by at most 16
        // KiB before the loop gives up. Input used up with room left in the buffer means the
        // stream stops before its end; a full buffer may still have output pending, so then the
        // loop goes on.
        if (out.size() > kMaxProfileSize || (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)) {
            status = Z_DATA_ERROR;
            break;
        }
    }
    inflateEnd(&stream);
    // Only a stream that reached its end counts; whatever was inflated before an error is dropped.
    return status == Z_STREAM_END ? out : std::vector<unsigned char>();
}

/// The colour space of a PNG file's embedded ICC profile (its iCCP chunk)
/// when there is one and it fits the image (an RGB profile for a colour
/// image, a grey one for grey); null otherwise. A damaged chunk counts as
/// none: the picture is still readable.
KWColorSpaceHandle embeddedColorSpace(const unsigned char* data, std::size_t size, bool colour)
{
    // Chunks start after the 8-byte signature. Each has 12 bytes around its body: length, type
    // and, after the body, the CRC.
    std::size_t pos = 8;
    while (pos + 12 <= size) {
        const std::size_t length = readBE32(data + pos);
        const unsigned char* type = data + pos + 4;
        // The loop condition guarantees that this subtraction cannot wrap. Comparing with what
        // remains also keeps pos from ever passing size when it is advanced below.
        if (length > size - pos - 12)
            return {};
        // The PNG standard puts iCCP before the image data, so the search can end here.
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            return {};
        if (std::memcmp(type, "iCCP", 4) == 0) {
            const unsigned char* body = data + pos + 8;
            // A name of 1 to 79 bytes, its terminating zero, method 0 (zlib).
            const std::size_t limit = std::min<std::size_t>(length, 80);
            const auto* nul = static_cast<const unsigned char*>(std::memchr(body, 0, limit));
            // The zero must be found within the first 80 bytes, must not come first, and must
            // leave room in the chunk for the method byte after it.
            if (!nul || nul == body || static_cast<std::size_t>(nul - body) + 2 > length || nul[1] != 0)
                return {};
            // With the 11-letter name "ICC profile" the zero is at 11, the method byte at 12, and
            // the zlib stream starts at 13.
            const std::size_t offset = static_cast<std::size_t>(nul - body) + 2;
            const std::vector<unsigned char> profile = inflateProfile(body + offset, length - offset);
            if (profile.empty())
                return {};
            try {
                KWColorSpaceHandle space = KWMakeColorSpaceFromProfile(profile);
                // A profile of another model would not match the components of the bitmap, so it
                // is ignored and the caller goes on to the file's other colour tags.
                const auto wanted = colour ? KWColorSpaceHandle::kModelRGB : KWColorSpaceHandle::kModelGray;
                return space.getModel() == wanted ? space : KWColorSpaceHandle();
            } catch (const KWException&) {
                return {};
            }
        }
        pos += length + 12;
    }
    return {};
}

} // namespace

std::vector<unsigned char> KWImageIO::encodePNG(const KWBitmap& bitmap)
{
    const int format = pngFormatOf(bitmap.getChannelOrder());
    // The simplified interface is given only the 8-bit orders listed in pngFormatOf; 16-bit
    // bitmaps are refused here, although decodePNG can produce them.
    if (format < 0)
        KW_THROW(KWIllegalArgumentException,
            KWString::ssprintf("PNG encoding needs 8 bits per channel; channel order %d given",
                static_cast<int>(bitmap.getChannelOrder())));
    if (bitmap.getWidth() <= 0 || bitmap.getHeight() <= 0)
        KW_THROW(KWIllegalArgumentException, "PNG encoding of an empty bitmap");

    const std::vector<unsigned char> pixels = straightPixels(bitmap);

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.getWidth());
    image.height = static_cast<png_uint_32>(bitmap.getHeight());
    image.format = static_cast<png_uint_32>(format);

    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed. The row stride of 0 means tightly
    // packed rows, which is what straightPixels returns.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
        const KWString message = KWString::ssprintf("PNG encoding failed: %s", image.message);
        png_image_free(&image);
        KW_THROW(KWIOException, message);
    }
    std::vector<unsigned char> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) {
        const KWString message = KWString::ssprintf("PNG encoding failed: %s", image.message);
        png_image_free(&image);
        KW_THROW(KWIOException, message);
    }
    // The second call sets size to the bytes really written, and the vector is cut to match.
    out.resize(size);
    return out;
}

std::vector<unsigned char> KWImageIO::encodePNGWithProfile(const KWBitmap& bitmap,
    const std::vector<unsigned char>& iccProfile)
{
    std::vector<unsigned char> png = encodePNG(bitmap);
    // The upper limit is the one inflateProfile applies, so a profile accepted here also passes
    // the size check when the file is read back.
    if (iccProfile.empty() || iccProfile.size() > kMaxProfileSize)
        KW_THROW(KWIllegalArgumentException, "an embedded ICC profile must have 1 byte to 16 MiB");
    // compressBound gives the worst case. compress2 then replaces packedSize with the true length,
    // to which the buffer is shrunk.
    uLongf packedSize = compressBound(static_cast<uLong>(iccProfile.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, iccProfile.data(), static_cast<uLong>(iccProfile.size()),
            Z_BEST_COMPRESSION) != Z_OK)
        KW_THROW(KWIOException, "cannot compress the ICC profile");
    packed.resize(packedSize);

    static const char kName[] = "ICC profile";
    std::vector<unsigned char> chunk;
    // The length covers the body only, not the type or the CRC: 12 bytes of name with its zero, 1
    // method byte and the stream, so 1000 packed bytes give 1013.
    appendBE32(chunk, static_cast<std::uint32_t>(sizeof kName + 1 + packed.size()));
    const std::size_t typeAt = chunk.size();
    chunk.insert(chunk.end(), {'i', 'C', 'C', 'P'});
    chunk.insert(chunk.end(), kName, kName + sizeof kName); // with its zero
    chunk.push_back(0); // zlib
    chunk.insert(chunk.end(), packed.begin(), packed.end());
    // The CRC covers type and body but not the length field, hence the start at typeAt.
    const uLong crc = crc32(0L, chunk.data() + typeAt, static_cast<uInt>(chunk.size() - typeAt));
    appendBE32(chunk, static_cast<std::uint32_t>(crc));
    // Right after the signature and the 25-byte IHDR chunk, before any other.
    png.insert(png.begin() + 8 + 25, chunk.begin(), chunk.end());
    return png;
}

void KWImageIO::writePNG(const KWBitmap& bitmap, const KWURL& url)
{
    // Encoding comes before the file is opened, because opening truncates it: a bitmap that cannot
    // be encoded leaves an existing file untouched.
    const std::vector<unsigned char> bytes = encodePNG(bitmap);
    const std::string path = url.getPath().toUTF8();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        KW_THROW(KWIOException, KWString::ssprintf("cannot open %s for writing", path.c_str()));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a failure that shows only then, such as a full disk,
    // is still caught by the test below.
    file.close();
    if (!file)
        KW_THROW(KWIOException, KWString::ssprintf("cannot write %s", path.c_str()));
}

bool KWImageIO::isPNG(const void* data, std::size_t size)
{
    // The size is tested first because png_sig_cmp reads all 8 bytes.
    return data != nullptr && size >= 8 && png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) == 0;
}

KWImageIO::PNGHeader KWImageIO::probePNG(const void* data, std::size_t size)
{
    if (!isPNG(data, size))
        KW_THROW(KWIOException, "not a PNG file (no PNG signature)");
    // Only the header is read through the simplified interface; no pixels are decoded and no
    // bitmap is made.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        const KWString message = KWString::ssprintf("cannot read PNG header: %s", image.message);
        png_image_free(&image);
        KW_THROW(KWIOException, message);
    }
    PNGHeader header;
    header.width = image.width;
    header.height = image.height;
    header.colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    header.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Byte 24 is the bit depth: 8 bytes of signature, 8 of chunk length and type, then 4 each for
    // width and height. Depths below 8 are reported as 8, as pngDecode expands them.
    header.bitDepth = static_cast<const unsigned char*>(data)[24] == 16 ? 16 : 8;
    // The interlace method is the last byte of the header chunk, which the
    // simplified interface has just read.
    header.interlaced = size > 28 && static_cast<const unsigned char*>(data)[28] != 0;
    png_image_free(&image);
    return header;
}

namespace {

// The read position in a block of memory that the caller owns. pos never exceeds size, which the
// subtraction in pngReadFromMemory relies on.
struct PNGMemoryReader {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos;
};

void pngReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<PNGMemoryReader*>(png_get_io_ptr(png));
    // Comparing with the bytes left, not adding length to pos, rules out overflow. png_error does
    // not return, so the copy below runs only when all the bytes are there.
    if (length > reader->size - reader->pos)
        png_error(png, "the file is cut short");
    std::memcpy(out, reader->data + reader->pos, length);
    reader->pos += length;
}

void pngErrorToMessage(png_structp png, png_const_charp message)
{
    // The error pointer is the text buffer given to pngDecode, which must hold at least 200
    // characters. libpng does not allow an error handler to return, so this one ends in the jump
    // to the setjmp in pngDecode.
    auto* text = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(text, 200, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void pngIgnoreWarning(png_structp, png_const_charp) {}

/// What the decoder found beside the pixels.
struct PNGDecodeInfo {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 8;
    // Also true for palette images, which are expanded to RGB.
    bool colour = false;
    bool alpha = false;
    bool hasSRGB = false;
    bool hasGamma = false;
    // The exponent as the file stores it, for example 0.5 for samples to be decoded with a power
    // of 2.
    double gamma = 0.0;
    bool hasChromaticities = false;
    // x and y of white, red, green and blue, in that order.
    double chromaticities[8] = {};
    /// The bitmap holds 1/reduction of the picture each way (sides rounded
    /// up); 1 for the whole picture.
    std::uint32_t reduction = 1;
};

/// Averages blocks of `reduction` x `reduction` decoded pixels into one row
/// of a reduced bitmap at a time. Samples are one byte or two (host order);
/// the last component is alpha when there are two or four, and the colour
/// of a block is weighted by it (a transparent pixel's colour adds
/// nothing). Plain data only: it lives across libpng's error jumps.
struct PNGRowReducer {
    std::uint32_t width = 0;      // decoded pixels a row
    std::uint32_t reduction = 1;
    std::uint32_t components = 1;
    bool deep = false;
    std::uint32_t rowsAdded = 0;  // rows of the block being summed
    // Owned by whoever sets up the reducer, and must start as zeros. A 16-bit sample times its
    // alpha stays below 2^32, so 64 bits hold the sum of 2^32 such pixels.
    std::uint64_t* sums = nullptr; // reduced width x components
};

std::uint32_t pngReducedSide(std::uint32_t side, std::uint32_t reduction)
{
    // Rounds up so that a partial block at the edge gets a pixel: 10 by 4 gives 13 / 4 = 3. The
    // sum is made in 64 bits so that a large side cannot wrap.
    return static_cast<std::uint32_t>((std::uint64_t(side) + reduction - 1) / reduction);
}

void pngReducerAdd(PNGRowReducer& r, const unsigned char* row)
{
    const std::uint32_t n = r.components;
    const bool alpha = n == 2 || n == 4;
    for (std::uint32_t x = 0; x < r.width; ++x) {
        std::uint64_t* sum = r.sums + std::size_t(x / r.reduction) * n;
        std::uint32_t v[4];
        for (std::uint32_t c = 0; c < n; ++c) {
            if (r.deep) {
                std::uint16_t s;
                // Copied bytewise because the row is a plain byte pointer with no promised
                // alignment for 16-bit access.
                std::memcpy(&s, row + (std::size_t(x) * n + c) * 2, 2);
                v[c] = s;
            } else {
                v[c] = row[std::size_t(x) * n + c];
            }
        }
        // Weighting by alpha keeps hidden colours out of the average: 200 at alpha 255 beside 100
        // at alpha 0 sums to 51000 over 255, which pngReducerEmit turns back into 200.
        if (alpha) {
            const std::uint32_t a = v[n - 1];
            for (std::uint32_t c = 0; c + 1 < n; ++c)
                sum[c] += std::uint64_t(v[c]) * a;
            sum[n - 1] += a;
        } else {
            for (std::uint32_t c = 0; c < n; ++c)
                sum[c] += v[c];
        }
    }
    ++r.rowsAdded;
}

/// Writes the block row summed so far to `out` and starts the next.
void pngReducerEmit(PNGRowReducer& r, unsigned char* out)
{
    // At least one row must have been added since the last call, or count below would be zero and
    // divide.
    const std::uint32_t n = r.components;
    const bool alpha = n == 2 || n == 4;
    const std::uint32_t reducedWidth = pngReducedSide(r.width, r.reduction);
    for (std::uint32_t ox = 0; ox < reducedWidth; ++ox) {
        std::uint64_t* sum = r.sums + std::size_t(ox) * n;
        // The last block may be narrower: width 10 reduced by 4 leaves 2 columns for the third. A
        // short last block row is covered by rowsAdded, so edge pixels are averaged over the
        // pixels they really have.
        const std::uint64_t columns = std::min<std::uint64_t>(r.reduction, r.width - std::uint64_t(ox) * r.reduction);
        const std::uint64_t count = columns * r.rowsAdded;
        std::uint64_t value[4];
        if (alpha) {
            // Colour is divided by the summed alpha, but alpha itself by the pixel count. A fully
            // transparent block has no weight and gets colour 0.
            const std::uint64_t a = sum[n - 1];
            for (std::uint32_t c = 0; c + 1 < n; ++c)
                value[c] = a ? (sum[c] + a / 2) / a : 0;
            value[n - 1] = (a + count / 2) / count;
        } else {
            for (std::uint32_t c = 0; c < n; ++c)
                value[c] = (sum[c] + count / 2) / count;
        }
        for (std::uint32_t c = 0; c < n; ++c) {
            if (r.deep) {
                const auto s = static_cast<std::uint16_t>(value[c]);
                std::memcpy(out + (std::size_t(ox) * n + c) * 2, &s, 2);
            } else {
                out[std::size_t(ox) * n + c] = static_cast<unsigned char>(value[c]);
            }
            // The same sums serve the next block row, so they are cleared as soon as they are
            // used.
            sum[c] = 0;
        }
    }
    r.rowsAdded = 0;
}

/// Decodes with libpng's full interface (the simplified one cannot keep 16
/// bits as stored). Holds no C++ object across the jump libpng makes on
/// error, so it is safe with setjmp; the row table, set after the setjmp
/// and freed after the jump, is volatile so that the jump finds its value.
/// `allocate` is called once the header is known and answers where each row
/// goes (or null to stop). Answers false with `error` filled on failure.
bool pngDecode(const unsigned char* data, std::size_t size, std::uint32_t reduction, PNGDecodeInfo* info,
    unsigned char* (*allocate)(void* context, const PNGDecodeInfo& info, std::size_t* stride), void* context,
    char* error)
{
    // Starts after the signature, which the caller has already checked; png_set_sig_bytes below
    // tells libpng that those 8 bytes are gone.
    PNGMemoryReader reader{data, size, 8};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, pngErrorToMessage, pngIgnoreWarning);
    if (!png) {
        std::snprintf(error, 200, "out of memory");
        return false;
    }
    png_infop pngInfo = png_create_info_struct(png);
    if (!pngInfo) {
        // The jump target is not set yet, so this early exit cleans up by hand.
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(error, 200, "out of memory");
        return false;
    }
    // What the jump back finds: kept in memory, so that no register the
    // jump restores stands in for them (the message the error handler
    // wrote must be what the caller sees).
    png_structp volatile heldPng = png;
    png_infop volatile heldInfo = pngInfo;
    png_bytep* volatile rows = nullptr;
    unsigned char* volatile row = nullptr;
    std::uint64_t* volatile sums = nullptr;
    // Every png_error from here on returns to this branch. The pointers start as null and freeing
    // null does nothing, so it works at whatever stage the error came. The bitmap belongs to the
    // context and is not released here.
    if (setjmp(png_jmpbuf(png))) {
        std::free(rows);
        std::free(row);
        std::free(sums);
        png_structp failedPng = heldPng;
        png_infop failedInfo = heldInfo;
        png_destroy_read_struct(&failedPng, &failedInfo, nullptr);
        return false;
    }
    // Replaces libpng's lower default limits on the sides with the format's own maximum, 2^31 - 1;
    // pngAllocateBitmap decides whether a bitmap can be made.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_read_fn(png, &reader, pngReadFromMemory);
    png_set_sig_bytes(png, 8);
    png_read_info(png, pngInfo);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, pngInfo, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    info->width = width;
    info->height = height;
    info->colour = (colourType & PNG_COLOR_MASK_COLOR) != 0;
    // Transparency given by a tRNS chunk counts as alpha because it is expanded into a real
    // component below.
    info->alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, pngInfo, PNG_INFO_tRNS);
    info->bitDepth = bitDepth == 16 ? 16 : 8;
    int intent = 0;
    info->hasSRGB = png_get_sRGB(png, pngInfo, &intent) != 0;
    info->hasGamma = png_get_gAMA(png, pngInfo, &info->gamma) != 0;
    double* c = info->chromaticities;
    info->hasChromaticities = png_get_cHRM(png, pngInfo, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) != 0;

    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    // Scales to the full range as well as widening: a 2-bit grey of 1 becomes 85, and 3 becomes
    // 255.
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, pngInfo, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    // PNG stores 16-bit samples high byte first; the swap puts the low byte first, as
    // little-endian hosts hold them.
    if (bitDepth == 16)
        png_set_swap(png);
    // Opaque colour gets a fully opaque fourth component, so 10, 20, 30 becomes 10, 20, 30, 255.
    // Rows then fit the four-component orders that pngAllocateBitmap picks for all colour images.
    if (info->colour && !(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, pngInfo, PNG_INFO_tRNS))
        png_set_filler(png, bitDepth == 16 ? 0xffff : 0xff, PNG_FILLER_AFTER);
    if (info->colour)
        info->alpha = true;
    png_set_interlace_handling(png);
    // Must follow all the transformations above: it makes png_get_rowbytes report the size of the
    // transformed row, which the buffer for reduced decoding depends on.
    png_read_update_info(png, pngInfo);
    // Interlaced rows are complete only after the last pass: such a file
    // is decoded whole (its caller reduces it afterwards).
    info->reduction = reduction > 1 && interlace == PNG_INTERLACE_NONE ? reduction : 1;

    std::size_t stride = 0;
    // Called only now because the bitmap's size and order follow from reduction, colour, alpha and
    // bitDepth, which are settled at this point.
    unsigned char* pixels = allocate(context, *info, &stride);
    if (!pixels) {
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        std::snprintf(error, 200, "cannot allocate the bitmap");
        return false;
    }
    if (info->reduction > 1) {
        PNGRowReducer reducer;
        reducer.width = width;
        reducer.reduction = info->reduction;
        reducer.components = info->colour ? 4u : info->alpha ? 2u : 1u;
        reducer.deep = info->bitDepth == 16;
        // Plain malloc and calloc, since the error jump runs no destructors; the branch at setjmp
        // frees both. calloc also gives the reducer the zeroed sums it needs.
        row = static_cast<unsigned char*>(std::malloc(png_get_rowbytes(png, pngInfo)));
        const std::size_t sumCount = std::size_t(pngReducedSide(width, info->reduction)) * reducer.components;
        sums = static_cast<std::uint64_t*>(std::calloc(sumCount, sizeof(std::uint64_t)));
        if (!row || !sums)
            png_error(png, "out of memory");
        reducer.sums = sums;
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row, nullptr);
            pngReducerAdd(reducer, row);
            // A block row is written when it is full or the picture ends: height 10 reduced by 4
            // writes after rows 3, 7 and 9, into output rows 0, 1 and 2.
            if (reducer.rowsAdded == info->reduction || y + 1 == height)
                pngReducerEmit(reducer, pixels + std::size_t(y / info->reduction) * stride);
        }
        // Reads on to the end chunk, so a file cut off after its pixels still fails.
        png_read_end(png, nullptr);
        std::free(row);
        row = nullptr;
        std::free(sums);
        sums = nullptr;
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        return true;
    }
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!rows)
        png_error(png, "out of memory");
    // The rows point straight into the bitmap, with its own stride, so libpng decodes in place.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels + static_cast<std::size_t>(y) * stride;
    // Runs all the passes of an interlaced file, which is why the whole row table is needed.
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    std::free(rows);
    rows = nullptr;
    png_destroy_read_struct(&png, &pngInfo, nullptr);
    return true;
}

// Carries the file's bytes to pngAllocateBitmap and the bitmap back. The two flags tell decodePNG
// which exception fits when pngDecode stops because no bitmap was returned.
struct PNGBitmapTarget {
    const unsigned char* data;
    std::size_t size;
    std::shared_ptr<KWBitmap> bitmap;
    bool failed = false;
    bool tooLarge = false;
};

unsigned char* pngAllocateBitmap(void* context, const PNGDecodeInfo& info, std::size_t* stride)
{
    auto* target = static_cast<PNGBitmapTarget*>(context);
    // Bitmap sides are ints, so larger ones are turned away before the casts below.
    if (info.width == 0 || info.height == 0 ||
        info.width > static_cast<png_uint_32>(std::numeric_limits<int>::max()) ||
        info.height > static_cast<png_uint_32>(std::numeric_limits<int>::max())) {
        target->tooLarge = true;
        return nullptr;
    }
    const bool deep = info.bitDepth == 16;
    KWPixelFormat::ChannelOrder order;
    if (info.colour)
        order = deep ? KWPixelFormat::kRGBA16 : KWPixelFormat::kRGBA8;
    else if (info.alpha)
        order = deep ? KWPixelFormat::kGrayAlpha16 : KWPixelFormat::kGrayAlpha8;
    else
        order = deep ? KWPixelFormat::kGray16 : KWPixelFormat::kGray8;
    // Nothing may be thrown through pngDecode, which would then skip the release of its libpng
    // structures; hence the catch of everything, reported through failed.
    try {
        // The sources are tried in order of precedence: embedded profile, sRGB chunk, gamma with
        // or without chromaticities, then a default.
        KWColorSpaceHandle space = embeddedColorSpace(target->data, target->size, info.colour);
        if (!space && info.hasSRGB)
            space = info.colour ? KWColorSpaceCache::sRGB() : KWGetGray22ColorSpace();
        if (!space && info.hasGamma && info.gamma > 0.0) {
            static const double kSRGBPrimaries[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
            const double* c = info.hasChromaticities ? info.chromaticities : kSRGBPrimaries;
            // The file's exponent is inverted to get the decoding one: 0.5 gives 2. The positive
            // gamma required above keeps this from dividing by zero.
            space = kwcolortags::fromPrimaries(c, c + 2, c + 4, c + 6, 1.0 / info.gamma, info.colour);
        }
        if (!space)
            space = kwcolortags::fallback(info.colour, false);
        target->bitmap = std::make_shared<KWBitmap>(static_cast<int>(pngReducedSide(info.width, info.reduction)),
            static_cast<int>(pngReducedSide(info.height, info.reduction)), order, space, false);
    } catch (...) {
        target->failed = true;
        return nullptr;
    }
    *stride = target->bitmap->getBytesPerRow();
    return static_cast<unsigned char*>(target->bitmap->getData());
}

} // namespace

std::shared_ptr<KWBitmap> KWImageIO::decodePNG(const void* data, std::size_t size)
{
    return decodePNG(data, size, 1);
}

std::shared_ptr<KWBitmap> KWImageIO::decodePNG(const void* data, std::size_t size, std::uint32_t reduction)
{
    if (!isPNG(data, size))
        KW_THROW(KWIOException, "not a PNG file (no PNG signature)");
    // A reduction of 0 is treated as 1, which also keeps the divisions in the reducer defined.
    reduction = std::max<std::uint32_t>(reduction, 1);
    PNGBitmapTarget target{static_cast<const unsigned char*>(data), size, nullptr};
    PNGDecodeInfo info;
    char error[256] = {};
    if (!pngDecode(target.data, size, reduction, &info, pngAllocateBitmap, &target, error)) {
        // Both flags are tested before the general message, because in these cases pngDecode
        // reports only that it could not allocate.
        if (target.failed)
            KW_THROW(KWOutOfMemoryException, "PNG image too large for a bitmap");
        if (target.tooLarge)
            KW_THROW(KWIOException, "PNG image too large");
        KW_THROW(KWIOException,
            KWString::ssprintf("cannot decode PNG image: the file is damaged or cut short (%s)", error));
    }
    if (reduction == 1 || info.reduction == reduction)
        return target.bitmap;
    // Decoded whole (interlaced): reduced from the bitmap's rows.
    const KWBitmap& whole = *target.bitmap;
    // The bitmap's rows have the layout pngDecode gave them, so the reducer is set up by the same
    // rules as there. No libpng call follows, so a vector can hold the sums, and it starts them at
    // zero.
    PNGRowReducer reducer;
    reducer.width = info.width;
    reducer.reduction = reduction;
    reducer.components = info.colour ? 4u : info.alpha ? 2u : 1u;
    reducer.deep = info.bitDepth == 16;
    std::vector<std::uint64_t> sums(std::size_t(pngReducedSide(info.width, reduction)) * reducer.components);
    reducer.sums = sums.data();
    std::shared_ptr<KWBitmap> reduced;
    try {
        reduced = std::make_shared<KWBitmap>(static_cast<int>(pngReducedSide(info.width, reduction)),
            static_cast<int>(pngReducedSide(info.height, reduction)), whole.getChannelOrder(),
            whole.getAttributes().colorSpace, false);
    } catch (const KWException&) {
        KW_THROW(KWOutOfMemoryException, "PNG image too large for a bitmap");
    }
    for (int y = 0; y < whole.getHeight(); ++y) {
        pngReducerAdd(reducer, whole.getRowAddress(y));
        // Emits on a full block or on the last row, so a short final block is not lost.
        if (reducer.rowsAdded == reduction || y + 1 == whole.getHeight())
            pngReducerEmit(reducer, reduced->getRowAddress(y / static_cast<int>(reduction)));
    }
    return reduced;
}

std::shared_ptr<KWBitmap> KWImageIO::readPNG(const KWURL& url)
{
    const std::string path = url.getPath().toUTF8();
    KWRegularFile file(path);
    if (!file.isOpen())
        KW_THROW(KWIOException, KWString::ssprintf("cannot open %s for reading: %s", path.c_str(), file.reason().c_str()));
    std::vector<unsigned char> bytes;
    // The limit is passed on so that an oversized file is refused by the reader before its bytes
    // reach the decoder.
    if (!file.readAll(kMaxFileSize, bytes))
        KW_THROW(KWIOException, KWString::ssprintf("cannot read %s: %s", path.c_str(), file.reason().c_str()));
    return decodePNG(bytes.data(), bytes.size());
}
