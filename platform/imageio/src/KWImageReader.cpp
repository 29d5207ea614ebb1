/*
 * Recognises an image file by its leading bytes, describes it from its header, and decodes it
 * within limits the caller sets. detect picks the format, and probe and both decode overloads
 * branch on its answer. For formats other than PSD, decode first passes probe's header through
 * checkLimits, so an oversized picture is refused before its pixels are decoded; a PSD takes the
 * limits into its own reader. The methods keep no state between calls, and failures leave as
 * exceptions whose type tells an unsupported format, a limit exceeded and a bad file apart.
 */
#include <imageio/KWImageReader.h>

#include "KWCodecs.h"

#include <imageio/KWImageIO.h>
#include <imageio/KWPSDReader.h>

#include <kernwell/KWRegularFile.h>
#include <kernwell/KWException.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <sys/stat.h>

namespace {

/// The colour chunk a PNG file states before its pixels, named as the
/// decoder takes them: "ICC profile" over "sRGB" over "gamma G" (G the
/// display gamma, two decimals); empty when there is none.
std::string pngColourTag(const unsigned char* data, std::size_t size)
{
    bool icc = false, srgb = false;
    std::uint32_t gamma = 0;
    // The walk starts behind the 8-byte PNG signature, which probe has had detect recognise. A
    // chunk takes at least 12 bytes (length, type, CRC), so this bound makes the length and type
    // readable and keeps the subtraction below from wrapping.
    for (std::size_t pos = 8; pos + 12 <= size;) {
        const std::uint32_t length = std::uint32_t(data[pos]) << 24 | std::uint32_t(data[pos + 1]) << 16 |
                                     std::uint32_t(data[pos + 2]) << 8 | data[pos + 3];
        const unsigned char* type = data + pos + 4;
        // A length running past the end of the data stops the walk, and what was found up to there
        // still counts.
        if (length > size - pos - 12 || std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            break;
        // Flags are only gathered here and ranked after the loop, so the order of the chunks in
        // the file does not matter.
        icc = icc || std::memcmp(type, "iCCP", 4) == 0;
        srgb = srgb || std::memcmp(type, "sRGB", 4) == 0;
        if (std::memcmp(type, "gAMA", 4) == 0 && length == 4) {
            const unsigned char* v = type + 4;
            gamma = std::uint32_t(v[0]) << 24 | std::uint32_t(v[1]) << 16 | std::uint32_t(v[2]) << 8 | v[3];
        }
        // A 13-byte IHDR at 8 moves the walk to 8 + 13 + 12 = 33.
        pos += std::size_t(length) + 12;
    }
    if (icc)
        return "ICC profile";
    if (srgb)
        return "sRGB";
    // Zero stands for no gAMA chunk as well as for one that states 0, which also keeps the
    // division below off zero. The file holds the encoding exponent times 100000: 45455 gives
    // 100000 / 45455, "gamma 2.20".
    if (gamma) {
        char text[32];
        std::snprintf(text, sizeof text, "gamma %.2f", 100000.0 / gamma);
        return text;
    }
    return {};
}

} // namespace

// Null data is unknown whatever size says. A match speaks for the signature alone; the rest of the
// file may still be damaged.
KWImageFormat KWImageReader::detect(const void* data, std::size_t size)
{
    const auto* b = static_cast<const unsigned char*>(data);
    if (!b)
        return KWImageFormat::kUnknown;
    if (KWImageIO::isPNG(data, size))
        return KWImageFormat::kPNG;
    if (size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return KWImageFormat::kJPEG;
    // The first two bytes give the byte order, and the version number follows in that order: 42
    // for classic TIFF, 43 for BigTIFF.
    if (size >= 4 && ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
                         (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43))))
        return KWImageFormat::kTIFF;
    if (size >= 4 && b[0] == 0x76 && b[1] == 0x2F && b[2] == 0x31 && b[3] == 0x01)
        return KWImageFormat::kOpenEXR;
    if (KWPSDReader::isPSD(data, size))
        return KWImageFormat::kPSD;
    return KWImageFormat::kUnknown;
}

std::string KWImageReader::formatName(KWImageFormat format)
{
    switch (format) {
    case KWImageFormat::kPNG: return "PNG";
    case KWImageFormat::kJPEG: return "JPEG";
    case KWImageFormat::kTIFF: return "TIFF";
    case KWImageFormat::kOpenEXR: return "OpenEXR";
    case KWImageFormat::kPSD: return "PSD";
    case KWImageFormat::kUnknown: break;
    }
    return {};
}

KWImageHeader KWImageReader::probe(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    switch (detect(data, size)) {
    case KWImageFormat::kPNG: {
        const KWImageIO::PNGHeader png = KWImageIO::probePNG(data, size);
        KWImageHeader header;
        header.format = KWImageFormat::kPNG;
        header.width = png.width;
        header.height = png.height;
        header.colour = png.colour;
        header.alpha = png.alpha;
        // Grey gives 1, grey with alpha 2, colour 3, colour with alpha 4.
        header.channels = (png.colour ? 3u : 1u) + (png.alpha ? 1u : 0u);
        header.bitsPerComponent = static_cast<std::uint32_t>(png.bitDepth);
        header.colourTag = pngColourTag(bytes, size);
        header.interlaced = png.interlaced;
        return header;
    }
    case KWImageFormat::kJPEG: return kwcodec::probeJPEG(bytes, size);
    case KWImageFormat::kTIFF: return kwcodec::probeTIFF(bytes, size);
    case KWImageFormat::kOpenEXR: return kwcodec::probeEXR(bytes, size);
    case KWImageFormat::kPSD: {
        // Structure only: the header and the layer records, no pixels.
        KWImageLimits unbounded;
        // With the reader's own maxima in place of a caller's limits, a large PSD can still be
        // described; judging its size is left to whoever asked.
        unbounded.maxSide = KWPSDReader::kMaxSide;
        unbounded.maxPixels = std::uint64_t(KWPSDReader::kMaxSide) * KWPSDReader::kMaxSide;
        unbounded.maxLayers = KWPSDReader::kMaxLayers;
        unbounded.maxDecodedBytes = UINT64_MAX;
        const KWPSDReader reader(data, size, unbounded);
        return reader.getHeader();
    }
    case KWImageFormat::kUnknown: break;
    }
    KW_THROW(KWUnsupportedOperationException, "not an image file this reader knows");
}

// The budget counts colour as four components even without alpha, and rounds a component up to
// whole bytes: 1 bit counts as 1 byte, 12 bits as 2. A 4000 x 3000 colour picture at 16 bits comes
// to 4000 * 3000 * 4 * 2 = 96,000,000 bytes.
std::uint64_t KWImageReader::decodedBytes(const KWImageHeader& header)
{
    const std::uint64_t components = header.colour ? 4 : header.alpha ? 2 : 1;
    const std::uint64_t componentBytes = header.bitsPerComponent > 8 ? (header.bitsPerComponent + 7) / 8 : 1;
    return std::uint64_t(header.width) * header.height * components * componentBytes;
}

void KWImageReader::checkLimits(const KWImageHeader& header, const KWImageLimits& limits)
{
    if (header.width == 0 || header.height == 0)
        KW_THROW(KWIOException, "the picture is empty");
    // The product is taken in 64 bits, since two 32-bit sides can overflow 32.
    if (header.width > limits.maxSide || header.height > limits.maxSide ||
        std::uint64_t(header.width) * std::uint64_t(header.height) > limits.maxPixels)
        KW_THROW(KWOutOfMemoryException,
            KWString::ssprintf("the picture (%u x %u) exceeds the size limit", header.width, header.height));
    if (const std::uint64_t bytes = decodedBytes(header); bytes > limits.maxDecodedBytes) {
        // In MiB, rounded up, from a megabyte on.
        const auto size = [](std::uint64_t n) {
            // 96,000,000 bytes reads as "92 MiB".
            constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
            return n < kMiB ? std::to_string(n) + " bytes" : std::to_string((n + kMiB - 1) / kMiB) + " MiB";
        };
        KW_THROW(KWOutOfMemoryException,
            KWString::fromUTF8("the picture (" + std::to_string(header.width) + " x " + std::to_string(header.height) +
                               ", " + std::to_string(header.bitsPerComponent) + " bits a component) would take " +
                               size(bytes) + " decoded, more than the " + size(limits.maxDecodedBytes) +
                               " a still may take"));
    }
    if (header.layerCount > limits.maxLayers)
        KW_THROW(KWOutOfMemoryException, KWString::ssprintf("%u layers exceed the limit", header.layerCount));
}

std::shared_ptr<KWBitmap> KWImageReader::decode(const void* data, std::size_t size, const KWImageLimits& limits)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    const KWImageFormat format = detect(data, size);
    if (format == KWImageFormat::kPSD) {
        const KWPSDReader reader(data, size, limits);
        return reader.decodeComposite();
    }
    // Data of no known format ends here, because probe throws for it.
    checkLimits(probe(data, size), limits);
    switch (format) {
    case KWImageFormat::kPNG: return KWImageIO::decodePNG(data, size);
    case KWImageFormat::kJPEG: return kwcodec::decodeJPEG(bytes, size);
    case KWImageFormat::kTIFF: return kwcodec::decodeTIFF(bytes, size);
    case KWImageFormat::kOpenEXR: return kwcodec::decodeEXR(bytes, size);
    default: break;
    }
    KW_THROW(KWUnsupportedOperationException, "not an image file this reader knows");
}

bool KWImageReader::decodesReduced(const KWImageHeader& header)
{
    // An interlaced PNG, like every other format, is decoded whole.
    return header.format == KWImageFormat::kPNG && !header.interlaced;
}

// Predicts the size of a reduced decode without touching pixels. Where no reduction applies the
// header comes back unchanged, matching the fallback to a whole decode.
KWImageHeader KWImageReader::reducedHeader(const KWImageHeader& header, std::uint32_t reduction)
{
    if (reduction <= 1 || !decodesReduced(header))
        return header;
    KWImageHeader reduced = header;
    // Rounded up, so a partial block at the edge keeps its pixel and no side falls to 0: 1001 by 4
    // gives 251, 3 by 8 gives 1. The 64-bit sum cannot wrap for sides near the 32-bit maximum.
    reduced.width = static_cast<std::uint32_t>((std::uint64_t(header.width) + reduction - 1) / reduction);
    reduced.height = static_cast<std::uint32_t>((std::uint64_t(header.height) + reduction - 1) / reduction);
    return reduced;
}

// The reduction is a request: where it cannot be met, the full-size picture comes back under the
// full limits, so callers should take the size from the bitmap or from reducedHeader.
std::shared_ptr<KWBitmap> KWImageReader::decode(const void* data, std::size_t size, const KWImageLimits& limits,
                                                std::uint32_t reduction)
{
    if (reduction <= 1 || detect(data, size) != KWImageFormat::kPNG)
        return decode(data, size, limits);
    const KWImageHeader header = probe(data, size);
    if (!decodesReduced(header))
        return decode(data, size, limits);
    // The side and pixel bounds hold for the file; the byte budget for what
    // is decoded.
    checkLimits(header, [&] {
        KWImageLimits whole = limits;
        whole.maxDecodedBytes = UINT64_MAX;
        return whole;
    }());
    // An 8000 x 6000 picture at 8-bit colour needs 192,000,000 bytes whole, but 2000 x 1500 x 4 =
    // 12,000,000 at a reduction of 4, and only the latter is held against the budget.
    checkLimits(reducedHeader(header, reduction), limits);
    return KWImageIO::decodePNG(data, size, reduction);
}

std::vector<unsigned char> KWImageReader::readFile(const std::string& path, const KWImageLimits& limits)
{
    KWRegularFile file(path);
    if (!file.isOpen())
        KW_THROW(KWIOException, KWString::fromUTF8(path + ": " + file.reason()));
    std::vector<unsigned char> bytes;
    if (!file.readAll(limits.maxFileBytes, bytes)) {
        // A file over maxFileBytes throws the same type as a picture over its limits, so callers
        // can tell "too big" from a failed read.
        if (file.status() == KWRegularFile::Status::tooLarge)
            KW_THROW(KWOutOfMemoryException, KWString::fromUTF8(path + ": " + file.reason()));
        KW_THROW(KWIOException, KWString::fromUTF8(path + ": " + file.reason()));
    }
    return bytes;
}
