#include <imageio/KWImageIO.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWPixelFormat.h>

#include <png.h>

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
        const KWColorSpaceHandle space = colour ? KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB)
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
