#include <imageio/KWImageIO.h>

#include <kernwell/KWColorProfile.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWPixelFormat.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap.getWidth()) * static_cast<std::size_t>(channels);
    std::vector<unsigned char> pixels(rowBytes * static_cast<std::size_t>(bitmap.getHeight()));
    for (int y = 0; y < bitmap.getHeight(); ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * rowBytes, bitmap.getRowAddress(y), rowBytes);

    const int alpha = KWPixelFormat::alphaIndex(format.getChannelOrder());
    if (bitmap.isPremultiplied() && KWPixelFormat::hasAlpha(format.getChannelOrder()) && alpha >= 0) {
        for (std::size_t p = 0; p + static_cast<std::size_t>(channels) <= pixels.size();
             p += static_cast<std::size_t>(channels)) {
            const unsigned a = pixels[p + static_cast<std::size_t>(alpha)];
            if (a == 0 || a == 255)
                continue;
            for (int c = 0; c < channels; ++c) {
                if (c == alpha)
                    continue;
                unsigned char& v = pixels[p + static_cast<std::size_t>(c)];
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
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK)
        return {};
    std::vector<unsigned char> out;
    unsigned char buffer[16384];
    stream.next_in = const_cast<unsigned char*>(data);
    stream.avail_in = static_cast<uInt>(size);
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        if (out.size() > kMaxProfileSize || (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)) {
            status = Z_DATA_ERROR;
            break;
        }
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : std::vector<unsigned char>();
}

/// The colour space of a PNG file's embedded ICC profile (its iCCP chunk)
/// when there is one and it fits the image (an RGB profile for a colour
/// image, a grey one for grey); null otherwise. A damaged chunk counts as
/// none: the picture is still readable.
KWColorSpaceHandle embeddedColorSpace(const unsigned char* data, std::size_t size, bool colour)
{
    std::size_t pos = 8;
    while (pos + 12 <= size) {
        const std::size_t length = readBE32(data + pos);
        const unsigned char* type = data + pos + 4;
        if (length > size - pos - 12)
            return {};
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            return {};
        if (std::memcmp(type, "iCCP", 4) == 0) {
            const unsigned char* body = data + pos + 8;
            // A name of 1 to 79 bytes, its terminating zero, method 0 (zlib).
            const std::size_t limit = std::min<std::size_t>(length, 80);
            const auto* nul = static_cast<const unsigned char*>(std::memchr(body, 0, limit));
            if (!nul || nul == body || static_cast<std::size_t>(nul - body) + 2 > length || nul[1] != 0)
                return {};
            const std::size_t offset = static_cast<std::size_t>(nul - body) + 2;
            const std::vector<unsigned char> profile = inflateProfile(body + offset, length - offset);
            if (profile.empty())
                return {};
            try {
                KWColorSpaceHandle space = KWMakeColorSpaceFromProfile(profile);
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
    out.resize(size);
    return out;
}

std::vector<unsigned char> KWImageIO::encodePNGWithProfile(const KWBitmap& bitmap,
    const std::vector<unsigned char>& iccProfile)
{
    std::vector<unsigned char> png = encodePNG(bitmap);
    if (iccProfile.empty() || iccProfile.size() > kMaxProfileSize)
        KW_THROW(KWIllegalArgumentException, "an embedded ICC profile must have 1 byte to 16 MiB");
    uLongf packedSize = compressBound(static_cast<uLong>(iccProfile.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, iccProfile.data(), static_cast<uLong>(iccProfile.size()),
            Z_BEST_COMPRESSION) != Z_OK)
        KW_THROW(KWIOException, "cannot compress the ICC profile");
    packed.resize(packedSize);

    static const char kName[] = "ICC profile";
    std::vector<unsigned char> chunk;
    appendBE32(chunk, static_cast<std::uint32_t>(sizeof kName + 1 + packed.size()));
    const std::size_t typeAt = chunk.size();
    chunk.insert(chunk.end(), {'i', 'C', 'C', 'P'});
    chunk.insert(chunk.end(), kName, kName + sizeof kName); // with its zero
    chunk.push_back(0); // zlib
    chunk.insert(chunk.end(), packed.begin(), packed.end());
    const uLong crc = crc32(0L, chunk.data() + typeAt, static_cast<uInt>(chunk.size() - typeAt));
    appendBE32(chunk, static_cast<std::uint32_t>(crc));
    // Right after the signature and the 25-byte IHDR chunk, before any other.
    png.insert(png.begin() + 8 + 25, chunk.begin(), chunk.end());
    return png;
}

void KWImageIO::writePNG(const KWBitmap& bitmap, const KWURL& url)
{
    const std::vector<unsigned char> bytes = encodePNG(bitmap);
    const std::string path = url.getPath().toUTF8();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        KW_THROW(KWIOException, KWString::ssprintf("cannot open %s for writing", path.c_str()));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file)
        KW_THROW(KWIOException, KWString::ssprintf("cannot write %s", path.c_str()));
}

bool KWImageIO::isPNG(const void* data, std::size_t size)
{
    return data != nullptr && size >= 8 && png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) == 0;
}

KWImageIO::PNGHeader KWImageIO::probePNG(const void* data, std::size_t size)
{
    if (!isPNG(data, size))
        KW_THROW(KWIOException, "not a PNG file (no PNG signature)");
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
    png_image_free(&image);
    return header;
}

std::shared_ptr<KWBitmap> KWImageIO::decodePNG(const void* data, std::size_t size)
{
    if (!isPNG(data, size))
        KW_THROW(KWIOException, "not a PNG file (no PNG signature)");

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        const KWString message = KWString::ssprintf("cannot read PNG header: %s", image.message);
        png_image_free(&image);
        KW_THROW(KWIOException, message);
    }

    const bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    KWPixelFormat::ChannelOrder order = KWPixelFormat::kRGBA8;
    if (colour)
        image.format = PNG_FORMAT_RGBA;
    else if (alpha) {
        image.format = PNG_FORMAT_GA;
        order = KWPixelFormat::kGrayAlpha8;
    } else {
        image.format = PNG_FORMAT_GRAY;
        order = KWPixelFormat::kGray8;
    }

    if (image.width > static_cast<png_uint_32>(std::numeric_limits<int>::max()) ||
        image.height > static_cast<png_uint_32>(std::numeric_limits<int>::max())) {
        png_image_free(&image);
        KW_THROW(KWIOException, "PNG image too large");
    }

    std::shared_ptr<KWBitmap> bitmap;
    try {
        KWColorSpaceHandle space = embeddedColorSpace(static_cast<const unsigned char*>(data), size, colour);
        if (!space)
            space = colour ? KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB)
                           : KWColorSpaceCache::linearGray();
        bitmap = std::make_shared<KWBitmap>(static_cast<int>(image.width), static_cast<int>(image.height), order,
            space, false);
    } catch (...) {
        png_image_free(&image);
        throw;
    }

    // The stride counts components, which are single bytes at 8 bits.
    if (bitmap->getBytesPerRow() > static_cast<std::size_t>(std::numeric_limits<png_int_32>::max())) {
        png_image_free(&image);
        KW_THROW(KWIOException, "PNG image too large");
    }
    const png_int_32 stride = static_cast<png_int_32>(bitmap->getBytesPerRow());
    if (!png_image_finish_read(&image, nullptr, bitmap->getData(), stride, nullptr)) {
        const KWString message = KWString::ssprintf("cannot decode PNG image: %s", image.message);
        png_image_free(&image);
        KW_THROW(KWIOException, message);
    }
    return bitmap;
}

std::shared_ptr<KWBitmap> KWImageIO::readPNG(const KWURL& url)
{
    const std::string path = url.getPath().toUTF8();
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        KW_THROW(KWIOException, KWString::ssprintf("cannot open %s for reading", path.c_str()));
    const std::streamoff length = file.tellg();
    if (length < 0 || static_cast<std::size_t>(length) > kMaxFileSize)
        KW_THROW(KWIOException, KWString::ssprintf("cannot read %s: bad or excessive size", path.c_str()));
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        KW_THROW(KWIOException, KWString::ssprintf("cannot read %s", path.c_str()));
    return decodePNG(bytes.data(), bytes.size());
}
