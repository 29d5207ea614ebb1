#include "RenderOutput.h"

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorConform.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWFileWriteStream.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace plexa {

namespace {

float halfToFloat(std::uint16_t h)
{
    const std::uint32_t sign = (h >> 15) & 1u;
    const std::uint32_t exponent = (h >> 10) & 0x1fu;
    const std::uint32_t mantissa = h & 0x3ffu;
    float value;
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
        value = std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
    return sign ? -value : value;
}

/// One channel of a pixel as a float (integers scaled to 0..1).
float channelValue(const unsigned char* pixel, int index, int bits, bool isFloat)
{
    if (bits == 8)
        return pixel[index] / 255.0f;
    if (bits == 16) {
        std::uint16_t v;
        std::memcpy(&v, pixel + 2 * index, 2);
        return isFloat ? halfToFloat(v) : v / 65535.0f;
    }
    float f;
    std::memcpy(&f, pixel + 4 * index, 4);
    return f;
}

/// Red, green, blue, alpha of a pixel whatever the channel order (grey
/// copied into the three colours, alpha 1 when there is none).
void readPixel(const unsigned char* pixel, KWPixelFormat::ChannelOrder order, float rgba[4])
{
    const int bits = KWPixelFormat::bitsPerChannel(order);
    const bool isFloat = KWPixelFormat::isFloat(order);
    auto at = [&](int i) { return channelValue(pixel, i, bits, isFloat); };
    switch (order) {
    case KWPixelFormat::kGray8: case KWPixelFormat::kGray16: case KWPixelFormat::kGrayHalf:
    case KWPixelFormat::kGrayFloat:
        rgba[0] = rgba[1] = rgba[2] = at(0);
        rgba[3] = 1.0f;
        return;
    case KWPixelFormat::kGrayAlpha8: case KWPixelFormat::kGrayAlpha16: case KWPixelFormat::kGrayAlphaHalf:
    case KWPixelFormat::kGrayAlphaFloat:
        rgba[0] = rgba[1] = rgba[2] = at(0);
        rgba[3] = at(1);
        return;
    case KWPixelFormat::kRGB16:
        rgba[0] = at(0), rgba[1] = at(1), rgba[2] = at(2), rgba[3] = 1.0f;
        return;
    case KWPixelFormat::kARGB8: case KWPixelFormat::kARGBHalf: case KWPixelFormat::kARGBFloat:
        rgba[3] = at(0), rgba[0] = at(1), rgba[1] = at(2), rgba[2] = at(3);
        return;
    case KWPixelFormat::kABGR8:
        rgba[3] = at(0), rgba[2] = at(1), rgba[1] = at(2), rgba[0] = at(3);
        return;
    case KWPixelFormat::kBGRA8:
        rgba[2] = at(0), rgba[1] = at(1), rgba[0] = at(2), rgba[3] = at(3);
        return;
    default: // the RGBA orders
        rgba[0] = at(0), rgba[1] = at(1), rgba[2] = at(2), rgba[3] = at(3);
        return;
    }
}

unsigned char toByte(float v)
{
    if (!(v > 0.0f)) // also NaN
        return 0;
    if (v >= 1.0f)
        return 255;
    return static_cast<unsigned char>(std::lround(v * 255.0f));
}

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

/// One rendered frame's rows, top first, as a PNG file with the sRGB chunk.
/// Fast: zlib's quickest level with the up filter, whose rows of rendered
/// pictures compress about as well as adaptive filtering at a fraction of
/// the time; small: the strongest level and adaptive filtering. Both decode
/// to the same pixels, and equal pixels always give equal bytes.
bool compressPNG(const unsigned char* pixels, int width, int height, int channels,
                 RenderOutput::Compression compression, std::vector<unsigned char>& bytes, std::string& error)
{
    PNGSink sink;
    sink.bytes = &bytes;
    bytes.clear();
    // About what the quick level makes of rendered frames, so that the
    // output grows rarely.
    bytes.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                  static_cast<std::size_t>(channels) / 2 + 1024);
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
    const bool small = compression == RenderOutput::Compression::small;
    png_set_compression_level(png, small ? 9 : 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, small ? PNG_ALL_FILTERS : PNG_FILTER_UP);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * rowBytes));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::vector<unsigned char> RenderOutput::encodeFrame(const KWBitmap& rendered, unsigned colorMode,
                                                     Compression compression)
{
    const int width = rendered.getWidth(), height = rendered.getHeight();
    if (width <= 0 || height <= 0)
        KW_THROW(KWIllegalArgumentException, "a frame without pixels cannot be written");
    const KWPixelFormat::ChannelOrder order = rendered.getChannelOrder();
    const int pixelBytes = KWPixelFormat::numChannels(order) * KWPixelFormat::bitsPerChannel(order) / 8;
    const bool premultiplied = rendered.isPremultiplied() && KWPixelFormat::hasAlpha(order);

    // Linear Rec. 709 shares sRGB's primaries: only the curve changes.
    std::optional<KWColorConform> toSRGB;
    bool encodeLinear = false;
    if (KWColorSpaceHandle space = rendered.getAttributes().colorSpace; !space.isNull()) {
        const int id = KWColorSpaceCache::identifyColorSpace(space);
        if (id == KWColorSpaceCache::kLinearRec709)
            encodeLinear = true;
        else if (id != KWColorSpaceCache::kSRGB)
            toSRGB = KWColorConform::find(space, KWColorSpaceCache::sRGB());
    }
    constexpr int kSRGBTransfer = 13;

    const int channels = colorMode == kOpaqueRGB ? 3 : colorMode == kAlphaAsGray ? 1 : 4;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                      static_cast<std::size_t>(channels));
    unsigned char* out = pixels.data();
    // A rendered bitmap's first row is the frame's bottom (y grows
    // upwards); a picture file starts at its top.
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = rendered.getRowAddress(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            float p[4];
            readPixel(row + static_cast<std::size_t>(x) * static_cast<std::size_t>(pixelBytes), order, p);
            const float alpha = std::fmin(std::fmax(p[3], 0.0f), 1.0f);
            if (colorMode == kAlphaAsGray) {
                *out++ = toByte(alpha);
                continue;
            }
            // Straight colour; conversions work on straight colour too.
            float straight[3] = {p[0], p[1], p[2]};
            if (premultiplied)
                for (float& c : straight)
                    c = alpha > 0.0f ? c / alpha : 0.0f;
            if (encodeLinear)
                for (float& c : straight)
                    c = static_cast<float>(KWColorConform::encode(kSRGBTransfer, c));
            else if (toSRGB)
                toSRGB->apply(straight[0], straight[1], straight[2]);
            if (colorMode == kOpaqueRGB) {
                for (const float c : straight)
                    *out++ = toByte(std::fmin(std::fmax(c, 0.0f), 1.0f) * alpha);
                continue;
            }
            for (const float c : straight)
                *out++ = toByte(c);
            *out++ = toByte(alpha);
        }
    }

    std::vector<unsigned char> bytes;
    std::string error;
    if (!compressPNG(pixels.data(), width, height, channels, compression, bytes, error))
        KW_THROW(KWIOException, KWString::ssprintf("PNG encoding failed: %s", error.c_str()));
    return bytes;
}

bool RenderOutput::writeAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                                   const std::function<bool()>& keepGoing)
{
    KWFileWriteStream stream{KWURL(KWString(path))};
    stream.write(bytes.data(), bytes.size());
    if (keepGoing && !keepGoing())
        return false; // the stream removes its temporary file
    stream.close();
    return true;
}

namespace {

/// Whether entry is the name KWFileWriteStream gives the temporary file of
/// one of names: "." NAME "." and the six letters or digits mkstemp puts in
/// place of "XXXXXX".
bool isTemporaryOf(const std::string& entry, const std::set<std::string>& names)
{
    constexpr std::size_t kRandom = 6;
    if (entry.size() < 2 + kRandom + 1 || entry[0] != '.' || entry[entry.size() - kRandom - 1] != '.')
        return false;
    for (std::size_t i = entry.size() - kRandom; i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return names.count(entry.substr(1, entry.size() - kRandom - 2)) != 0;
}

} // namespace

std::vector<std::string> RenderOutput::removeStaleTemporaries(const std::vector<std::string>& files)
{
    // Each folder is read once, however many frames it holds.
    std::map<std::string, std::set<std::string>> byFolder;
    for (const std::string& file : files) {
        const std::size_t slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
        const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
        if (!name.empty())
            byFolder[folder].insert(name);
    }
    std::vector<std::string> removed;
    for (const auto& [folder, names] : byFolder) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        std::vector<std::string> stale;
        while (const dirent* entry = ::readdir(dir))
            if (isTemporaryOf(entry->d_name, names))
                stale.emplace_back(entry->d_name);
        for (const std::string& name : stale) {
            // Regular files only; a link of that name is left, and so is
            // whatever it points to.
            struct stat info{};
            if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
                ::unlinkat(fd, name.c_str(), 0) == 0)
                removed.push_back(folder == "/" ? "/" + name : folder + "/" + name);
        }
        ::closedir(dir); // closes fd
    }
    return removed;
}

} // namespace plexa
