/*
 * Converts images between host bitmaps, plug-in bitmaps and GL textures, changing component size
 * and channel order on the way. Every pixel conversion except the in-place swizzle runs through
 * copyPixels, which takes two buffers, an encoding for each and a channel map; the public methods
 * choose those arguments, size the output and set its bounds. Pixels always have four components,
 * and 16-bit plug-in data is half float while a host bitmap may also hold 16-bit integers.
 * Textures are read back or filled through a temporary packed buffer, so those paths need a
 * current GL context. Conversions that cannot be done mostly return null.
 */
#include <Talvex/Effects/FxFilter/QVExtendaImageConverter.h>

#include <Talvex/Effects/FxFilter/QVExtendaFxBitmap.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxTexture.h>
#include <Talvex/RenderEngine/QVTextureImage.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWRect.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSTexture.h>
#include <rasterine/TextureHandle.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace QVExtendaImageConverterDetail {

namespace gle = Rasterine::GLenums;
constexpr unsigned kGLHalfFloat = Rasterine::GLenums::kHalfFloat;
constexpr unsigned kGLPackAlignment = Rasterine::GLenums::kPackAlignment;

/// How the components of one side are stored.
enum class Encoding { uint8, uint16, half, float32 };

// The float flag matters only at 16 bits. 32 bits is always taken as float, and every size other
// than 16 and 32 falls back to bytes. Callers pass true for the plug-in or texture side, since
// 16-bit data there is half float.
Encoding encodingOf(int bitsPerChannel, bool halfFloat)
{
    if (bitsPerChannel == 32)
        return Encoding::float32;
    if (bitsPerChannel == 16)
        return halfFloat ? Encoding::half : Encoding::uint16;
    return Encoding::uint8;
}

int bytesOf(Encoding e)
{
    switch (e) {
    case Encoding::uint8: return 1;
    case Encoding::uint16:
    case Encoding::half: return 2;
    case Encoding::float32: return 4;
    }
    return 1;
}

// Integers are scaled so that full scale reads as 1.0: byte 51 gives 0.2. Half and float values
// come through unscaled, so they may lie outside 0 to 1. The wider types go through memcpy because
// p is only a byte pointer with no promised alignment.
float readComponent(const std::uint8_t* p, Encoding e)
{
    switch (e) {
    case Encoding::uint8: return float(*p) / 255.0f;
    case Encoding::uint16: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return float(v) / 65535.0f;
    }
    case Encoding::half: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return QVExtendaImageConverter::halfToFloat(v);
    }
    case Encoding::float32: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
    return 0.0f;
}

// Inverse of readComponent. The integer encodings lose everything outside 0 to 1, while half and
// float keep it.
void writeComponent(std::uint8_t* p, Encoding e, float value)
{
    switch (e) {
    case Encoding::uint8: {
        // Truncated, then clamped (NaN gives 0).
        const float scaled = value * 255.0f;
        *p = scaled >= 255.0f ? 255 : (scaled > 0.0f ? std::uint8_t(scaled) : 0);
        return;
    }
    case Encoding::uint16: {
        // Same truncation and clamping as for bytes: 0.5 becomes 32767.5 and is stored as 32767.
        // NaN fails both comparisons and so ends as 0.
        const float scaled = value * 65535.0f;
        const std::uint16_t v = scaled >= 65535.0f ? 65535 : (scaled > 0.0f ? std::uint16_t(scaled) : 0);
        std::memcpy(p, &v, 2);
        return;
    }
    case Encoding::half: {
        const std::uint16_t v = QVExtendaImageConverter::floatToHalf(value);
        std::memcpy(p, &v, 2);
        return;
    }
    case Encoding::float32: std::memcpy(p, &value, 4); return;
    }
}

/// Copies the pixels of a width × height block from `src` (rows
/// `srcRowBytes` apart, starting at source pixel (sx, sy), clipped to the
/// source's `srcWidth` × `srcHeight`) into `dst` (rows `dstRowBytes`
/// apart), component k of each output pixel from component map[k], four
/// components a pixel on both sides. Pixels outside the source stay as
/// they are.
void copyPixels(const std::uint8_t* src, std::int64_t srcRowBytes, int srcWidth, int srcHeight, Encoding from,
                int sx, int sy, std::uint8_t* dst, std::int64_t dstRowBytes, int width, int height, Encoding to,
                const QVExtendaImageConverter::ChannelMap& map)
{
    const int inBytes = bytesOf(from);
    const int outBytes = bytesOf(to);
    // Equal encodings copy the component bytes as they are, which keeps each value exact instead
    // of sending it through float and the truncation in writeComponent.
    const bool raw = from == to;
    // The block must lie wholly inside the source here, because this path does no per-pixel
    // clipping. Anything that sticks out takes the general loop below.
    if (raw && from == Encoding::float32 && sx >= 0 && sy >= 0 && sx + width <= srcWidth && sy + height <= srcHeight) {
        // Floats to floats, the block inside the source: one shuffle a pixel.
        const bool identity = map[0] == 0 && map[1] == 1 && map[2] == 2 && map[3] == 3;
        for (int y = 0; y < height; ++y) {
            const auto* in = reinterpret_cast<const float*>(src + std::int64_t(sy + y) * srcRowBytes) + 4 * sx;
            auto* out = reinterpret_cast<float*>(dst + std::int64_t(y) * dstRowBytes);
            if (identity) {
                // 16 bytes is four floats, one pixel.
                std::memcpy(out, in, std::size_t(width) * 16);
                continue;
            }
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 4; ++k)
                    out[4 * x + k] = in[4 * x + map[k]];
        }
        return;
    }
    for (int y = 0; y < height; ++y) {
        const int srcY = sy + y;
        // Skipping leaves the destination row as it was. Callers hand over zeroed buffers, so the
        // uncovered part of a region comes out as transparent black. For example, sy = -2 leaves
        // output rows 0 and 1 untouched and puts source row 0 in output row 2.
        if (srcY < 0 || srcY >= srcHeight)
            continue;
        const std::uint8_t* srcRow = src + std::int64_t(srcY) * srcRowBytes;
        std::uint8_t* dstRow = dst + std::int64_t(y) * dstRowBytes;
        for (int x = 0; x < width; ++x) {
            const int srcX = sx + x;
            if (srcX < 0 || srcX >= srcWidth)
                continue;
            const std::uint8_t* in = srcRow + std::int64_t(srcX) * 4 * inBytes;
            std::uint8_t* out = dstRow + std::int64_t(x) * 4 * outBytes;
            for (int k = 0; k < 4; ++k) {
                // The map is indexed by output component and yields the source component. With {1,
                // 2, 3, 0}, source components A, R, G, B are written as R, G, B, A.
                const std::uint8_t* component = in + map[k] * inBytes;
                if (raw)
                    std::memcpy(out + k * outBytes, component, outBytes);
                else
                    writeComponent(out + k * outBytes, to, readComponent(component, from));
            }
        }
    }
}

/// New zeroed pixels for `bitmap`'s info (four components a pixel, rows
/// packed); false when the size does not fit memory.
bool allocatePixels(QVExtendaFxBitmap& bitmap)
{
    const FxImageInfo& info = bitmap.info();
    // Zero sizes pass and get a one-byte buffer below, so the data pointer is non-null after
    // success even for an empty bitmap.
    if (info.width < 0 || info.height < 0)
        return false;
    const std::int64_t rowBytes = std::int64_t(info.width) * 4 * (info.depth / 8);
    const std::int64_t size = rowBytes * info.height;
    if (size > std::int64_t(KWBitmap::kMaxVMAllocSize))
        return false;
    // Room first: the caches give memory back before a large bitmap.
    FxBitmap::guaranteeMemory(std::uint64_t(size));
    // The trailing parentheses of the new expression zero the array, which copyPixels relies on
    // for pixels outside the source. The bitmap takes ownership of the buffer along with its row
    // stride.
    bitmap.setOwnedDataPtr(
        std::unique_ptr<std::uint8_t[]>(new std::uint8_t[std::size_t(std::max<std::int64_t>(size, 1))]()), rowBytes);
    return true;
}

// Reduces any depth to one that encodingOf and the GL helpers agree on; 10 or 12, for instance,
// becomes 8.
int validDepth(int bitsPerChannel) { return bitsPerChannel == 16 || bitsPerChannel == 32 ? bitsPerChannel : 8; }

FxImageInfo imageInfo(int width, int height, int depth, bool premultiplied, double pixelAspectRatio)
{
    FxImageInfo info;
    info.width = width;
    info.height = height;
    info.depth = depth;
    info.premultiplied = premultiplied;
    info.pixelAspect = pixelAspectRatio;
    return info;
}

// Turns origin and size into edges, with bottom as the smaller y: x 10, y 20, width 100, height 50
// gives left 10, bottom 20, right 110, top 70.
FxRect boundsOf(const KWRect<int>& region)
{
    FxRect bounds;
    bounds.left = region.x;
    bounds.bottom = region.y;
    bounds.right = region.x + region.width;
    bounds.top = region.y + region.height;
    return bounds;
}

// The type here and the internal format below must match encodingOf(depth, true), since texel
// buffers are sized from that encoding and then handed to GL with this type.
unsigned glTypeFor(int depth) { return depth == 32 ? gle::kFloat : depth == 16 ? kGLHalfFloat : gle::kUnsignedByte; }
int glInternalFormatFor(int depth) { return depth == 32 ? gle::kRGBA32F : depth == 16 ? gle::kRGBA16F : gle::kRGBA8; }

/// A new rectangle texture holding the packed RGBA `pixels` at `depth`.
Rasterine::TextureHandle uploadRGBA(int width, int height, int depth, const void* pixels)
{
    const std::shared_ptr<RSTextureRect> texture =
        RSMakeRectTexture(width, height, glInternalFormatFor(depth), gle::kRGBA, glTypeFor(depth), pixels);
    return texture ? texture->toTexture() : Rasterine::TextureHandle();
}

// Cuts the region out of a host bitmap. The result has the size of the region even where the
// source does not cover it, and an empty region still gives a bitmap. Only the reorder flag
// selects the channel map; the channel order of the source is not consulted.
std::unique_ptr<FxImage> bitmapFromBitmap(const KWBitmap& source, const KWRect<int>& imageRect,
                                          const KWRect<int>& region, int depth, bool reorder, double par)
{
    const KWPixelFormat format = source.getPixelFormat();
    auto result = std::make_unique<QVExtendaFxBitmap>(
        imageInfo(region.width, region.height, depth, source.isPremultiplied(), par));
    if (!allocatePixels(*result))
        return nullptr;
    const Encoding from = encodingOf(format.getBitsPerChannel(), format.isFloat());
    const Encoding to = encodingOf(depth, true);
    // Both rectangles share one coordinate space, so their difference is the region's start in
    // source pixels. With the image at x = 100 and the region at x = 90 the start is -10, and the
    // first ten output columns stay zero.
    copyPixels(static_cast<const std::uint8_t*>(source.getData()), std::int64_t(source.getBytesPerRow()),
               source.getWidth(), source.getHeight(), from, region.x - imageRect.x, region.y - imageRect.y,
               static_cast<std::uint8_t*>(result->data), result->rowBytes, region.width, region.height, to,
               reorder ? QVExtendaImageConverter::rgbaToArgbMap : QVExtendaImageConverter::inToOutMap);
    result->setBounds(boundsOf(region));
    return result;
}

// Reads the whole texture into memory and then cuts the region out of it, so the cost follows the
// texture's size, not the region's.
std::unique_ptr<FxImage> bitmapFromTexture(const RSTexture& texture, const KWRect<int>& imageRect,
                                           const KWRect<int>& region, int depth, bool premultiplied, double par)
{
    const int width = texture.getWidth();
    const int height = texture.getHeight();
    if (width <= 0 || height <= 0)
        return nullptr;
    const Encoding encoding = encodingOf(depth, true);
    const std::int64_t rowBytes = std::int64_t(width) * 4 * bytesOf(encoding);
    if (rowBytes * height > std::int64_t(KWBitmap::kMaxVMAllocSize))
        return nullptr;
    // Sized for the full level 0 of the texture, because getTexImage has no way to ask for a part.
    // GL converts the texels to the requested depth while reading.
    std::vector<std::uint8_t> texels(std::size_t(rowBytes * height));
    Rasterine::GL gl;
    gl.bindTexture(texture.getTarget(), texture.getID());
    gl.pixelStorei(kGLPackAlignment, 1);
    gl.getTexImage(texture.getTarget(), 0, gle::kRGBA, glTypeFor(depth), texels.data());
    // Sets the pack alignment back to 4, GL's default, and then unbinds. A texture the caller had
    // bound to this target is no longer bound afterwards.
    gl.pixelStorei(kGLPackAlignment, 4);
    gl.bindTexture(texture.getTarget(), 0);

    auto result = std::make_unique<QVExtendaFxBitmap>(imageInfo(region.width, region.height, depth, premultiplied, par));
    if (!allocatePixels(*result))
        return nullptr;
    // GL delivered red first, and plug-in bitmaps hold alpha first, hence the fixed map. The
    // encodings are equal, so components are only moved.
    copyPixels(texels.data(), rowBytes, width, height, encoding, region.x - imageRect.x, region.y - imageRect.y,
               static_cast<std::uint8_t*>(result->data), result->rowBytes, region.width, region.height, encoding,
               QVExtendaImageConverter::rgbaToArgbMap);
    result->setBounds(boundsOf(region));
    return result;
}

// Uploads the region as a new rectangle texture. The depth follows the source bitmap rather than a
// requested one, and 16-bit integers become half floats on the way.
std::unique_ptr<FxImage> textureFromBitmap(const KWBitmap& source, const KWRect<int>& imageRect,
                                           const KWRect<int>& region, double par)
{
    if (region.width <= 0 || region.height <= 0)
        return nullptr;
    const KWPixelFormat format = source.getPixelFormat();
    const int depth = validDepth(format.getBitsPerChannel());
    const Encoding from = encodingOf(format.getBitsPerChannel(), format.isFloat());
    const Encoding to = encodingOf(depth, true);
    const std::int64_t rowBytes = std::int64_t(region.width) * 4 * bytesOf(to);
    if (rowBytes * region.height > std::int64_t(KWBitmap::kMaxVMAllocSize))
        return nullptr;
    // Texels in red-green-blue-alpha order, whatever the bitmap's order.
    QVExtendaImageConverter::ChannelMap map = QVExtendaImageConverter::inToOutMap;
    // Each map lists, for R, G, B and A in turn, where that component sits in the source. In BGRA,
    // red is component 2, which gives {2, 1, 0, 3}.
    switch (format.getChannelOrder()) {
    case KWPixelFormat::kARGB8:
    case KWPixelFormat::kARGBHalf:
    case KWPixelFormat::kARGBFloat: map = {1, 2, 3, 0}; break;
    case KWPixelFormat::kABGR8: map = {3, 2, 1, 0}; break;
    case KWPixelFormat::kBGRA8: map = {2, 1, 0, 3}; break;
    default: break;
    }
    std::vector<std::uint8_t> texels(std::size_t(rowBytes * region.height));
    copyPixels(static_cast<const std::uint8_t*>(source.getData()), std::int64_t(source.getBytesPerRow()),
               source.getWidth(), source.getHeight(), from, region.x - imageRect.x, region.y - imageRect.y,
               texels.data(), rowBytes, region.width, region.height, to, map);
    auto texture = std::make_unique<QVExtendaFxTexture>(
        imageInfo(region.width, region.height, depth, source.isPremultiplied(), par),
        uploadRGBA(region.width, region.height, depth, texels.data()));
    FxRect bounds;
    // The width is stretched by the pixel aspect ratio while the height is not: 720 pixels at 0.9
    // give a right edge of 648. The region's origin does not enter these bounds, unlike those of
    // the bitmap results.
    bounds.right = std::int32_t(std::lround(region.width * par));
    bounds.top = region.height;
    texture->setBounds(bounds);
    return texture;
}

} // namespace QVExtendaImageConverterDetail

// Widens by rearranging bits; every half value has an exact float, so nothing is rounded.
float QVExtendaImageConverter::halfToFloat(std::uint16_t half)
{
    const std::uint32_t sign = std::uint32_t(half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1Fu;
    std::uint32_t mantissa = half & 0x3FFu;
    std::uint32_t bits;
    if (exponent == 0x1F) {
        // An all-ones exponent stays all ones, so infinity stays infinity and a non-zero mantissa
        // stays NaN.
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        // 112 is the difference of the exponent biases, 127 - 15. Half 0x3C00 has exponent 15,
        // which becomes 127, that is 1.0.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Subnormal: normalise.
        int shift = 0;
        // Shifts until the leading one reaches the implicit bit's place, lowering the exponent by
        // one each time. The smallest value, 0x0001, takes 10 shifts and gets exponent 103, which
        // is 2^-24. The zero mantissa was handled above, as it would loop forever here.
        while (!(mantissa & 0x400u)) {
            mantissa <<= 1;
            ++shift;
        }
        bits = sign | (std::uint32_t(113 - shift) << 23) | ((mantissa & 0x3FFu) << 13);
    }
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Narrows with rounding to nearest, ties to even. Values too large become infinity and values too
// small become zero, both keeping their sign.
std::uint16_t QVExtendaImageConverter::floatToHalf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const std::uint16_t sign = std::uint16_t((bits >> 16) & 0x8000u);
    const std::uint32_t exponent = (bits >> 23) & 0xFFu;
    std::uint32_t mantissa = bits & 0x7FFFFFu;
    // NaN sets one fixed mantissa bit instead of shifting its payload, as a payload in the low
    // bits alone would vanish and leave infinity.
    if (exponent == 0xFF)
        return std::uint16_t(sign | 0x7C00u | (mantissa ? 0x200u : 0u));
    // Moves the exponent to the half bias. 1.0 gives 15; 65536 gives 31, which is past the last
    // finite exponent and returns infinity.
    const int e = int(exponent) - 127 + 15;
    if (e >= 0x1F)
        return std::uint16_t(sign | 0x7C00u);
    if (e <= 0) {
        // Below 2^-25, half of the smallest subnormal, everything rounds to zero. At e = -10 the
        // value can still round up to 0x0001, so that case goes on.
        if (e < -10)
            return sign;
        // Subnormals have no implicit bit, so the leading one is made explicit before the shift.
        // At e = 0 the shift is 14, leaving 10 mantissa bits.
        mantissa |= 0x800000u;
        const int shift = 14 - e;
        std::uint32_t half = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((1u << shift) - 1);
        const std::uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1u)))
            ++half;
        return std::uint16_t(sign | half);
    }
    std::uint32_t half = (std::uint32_t(e) << 10) | (mantissa >> 13);
    // These are the 13 bits dropped by the shift, and 0x1000 is exactly half a step. 65520 is such
    // a tie: 0x7BFF is odd, so it rounds up to 0x7C00, infinity.
    const std::uint32_t rest = mantissa & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u)))
        ++half; // may carry into the exponent, up to infinity: still correct
    return std::uint16_t(sign | half);
}

// Dispatches on what the image really is and on the kind wanted. Bitmap results honour the region,
// while the depth and the reorder flag are ignored for textures. The result is null for a null
// image, a negative region, a bitmap without four channels or an image type that is neither
// handled class.
std::unique_ptr<FxImage> QVExtendaImageConverter::convertImageWithROI(KWImage* image, KWImageType kind,
                                                                      double pixelAspectRatio,
                                                                      const KWRect<int>& imageRect,
                                                                      const KWRect<int>& region,
                                                                      int bitsPerChannel, bool reorder)
{
    using namespace QVExtendaImageConverterDetail;
    if (!image || region.width < 0 || region.height < 0)
        return nullptr;
    const int depth = validDepth(bitsPerChannel);
    if (auto* bitmap = dynamic_cast<KWBitmap*>(image)) {
        if (bitmap->getPixelFormat().getNumChannels() != 4)
            return nullptr;
        if (kind == kTexture)
            return textureFromBitmap(*bitmap, imageRect, region, pixelAspectRatio);
        return bitmapFromBitmap(*bitmap, imageRect, region, depth, reorder, pixelAspectRatio);
    }
    auto* textureImage = dynamic_cast<QVTextureImage*>(image);
    if (!textureImage || !textureImage->getTexture())
        return nullptr;
    const RSTexture& texture = *textureImage->getTexture();
    // Texture to texture copies no pixels: the result is built on the existing handle and
    // describes the whole texture, so region and imageRect play no part. Its depth is taken from
    // the internal format, with anything but the two float formats counted as 8.
    if (kind == kTexture) {
        float coords[4];
        texture.getTexCoords(coords);
        const int internal = texture.getInternalFormat();
        const int textureDepth = internal == gle::kRGBA32F ? 32 : internal == gle::kRGBA16F ? 16 : 8;
        auto result = std::make_unique<QVExtendaFxTexture>(
            imageInfo(texture.getWidth(), texture.getHeight(), textureDepth, image->isPremultiplied(),
                      pixelAspectRatio),
            texture.getHandle());
        FxRect bounds;
        // The far corner of the texture coordinates supplies the size, with only the horizontal
        // one scaled by the pixel aspect ratio.
        bounds.right = std::int32_t(std::lround(coords[2] * pixelAspectRatio));
        bounds.top = std::int32_t(std::lround(coords[3]));
        result->setBounds(bounds);
        return result;
    }
    return bitmapFromTexture(texture, imageRect, region, depth, image->isPremultiplied(), pixelAspectRatio);
}

void QVExtendaImageConverter::convertBitmapDepth(const KWBitmap& source, QVExtendaFxBitmap& target)
{
    convertBitmapDepthWithChannelMap(source, target, inToOutMap);
}

// The target's info must be filled in beforehand, since it decides the size and depth. Copying
// starts at the source's first pixel, and target pixels beyond the source stay zero.
void QVExtendaImageConverter::convertBitmapDepthWithChannelMap(const KWBitmap& source, QVExtendaFxBitmap& target,
                                                               const ChannelMap& map)
{
    using namespace QVExtendaImageConverterDetail;
    // Allocation comes first, so a source without four channels still leaves the target with fresh
    // zeroed pixels. Any earlier pixels of the target are replaced.
    if (!allocatePixels(target) || source.getPixelFormat().getNumChannels() != 4)
        return;
    const KWPixelFormat format = source.getPixelFormat();
    const FxImageInfo& info = target.info();
    copyPixels(static_cast<const std::uint8_t*>(source.getData()), std::int64_t(source.getBytesPerRow()),
               source.getWidth(), source.getHeight(), encodingOf(format.getBitsPerChannel(), format.isFloat()), 0,
               0, static_cast<std::uint8_t*>(target.data), target.rowBytes, info.width, info.height,
               encodingOf(validDepth(info.depth), true), map);
}

std::unique_ptr<QVExtendaFxTexture> QVExtendaImageConverter::createFxTextureFromFxBitmap(const FxBitmap& bitmap)
{
    using namespace QVExtendaImageConverterDetail;
    const FxImageInfo& info = bitmap.info();
    if (!bitmap.data || info.width <= 0 || info.height <= 0)
        return nullptr;
    const int depth = validDepth(info.depth);
    const Encoding encoding = encodingOf(depth, true);
    const std::int64_t rowBytes = std::int64_t(info.width) * 4 * bytesOf(encoding);
    // Rows may be longer than packed but not shorter, since copyPixels reads a full row of pixels
    // from each.
    if (rowBytes * info.height > std::int64_t(KWBitmap::kMaxVMAllocSize) || bitmap.rowBytes < rowBytes)
        return nullptr;
    // Alpha-first pixels become red-green-blue-alpha texels.
    std::vector<std::uint8_t> texels(std::size_t(rowBytes * info.height));
    copyPixels(static_cast<const std::uint8_t*>(bitmap.data), bitmap.rowBytes, info.width, info.height, encoding, 0,
               0, texels.data(), rowBytes, info.width, info.height, encoding, {1, 2, 3, 0});
    // A copy, so the normalised depth is recorded for the texture without touching the bitmap's
    // own info.
    FxImageInfo textureInfo = info;
    textureInfo.depth = depth;
    auto texture =
        std::make_unique<QVExtendaFxTexture>(textureInfo, uploadRGBA(info.width, info.height, depth, texels.data()));
    texture->setBounds(bitmap.bounds());
    return texture;
}

// Reorders in place, with the same map meaning as copyPixels. Bytes past the last pixel of a row
// are left alone.
void QVExtendaImageConverter::swizzleData(FxBitmap& bitmap, const ChannelMap& map)
{
    const FxImageInfo& info = bitmap.info();
    if (!bitmap.data || info.width < 1 || info.height < 1)
        return;
    const std::size_t component = std::size_t(QVExtendaImageConverterDetail::validDepth(info.depth) / 8);
    const std::size_t pixelBytes = 4 * component;
    for (std::int32_t y = 0; y < info.height; ++y) {
        auto* p = static_cast<std::uint8_t*>(bitmap.data) + std::int64_t(y) * bitmap.rowBytes;
        for (std::int32_t x = 0; x < info.width; ++x, p += pixelBytes) {
            // Room for four 32-bit components. The pixel is saved first because writing one
            // component would otherwise overwrite another that is still to be read.
            std::uint8_t pixel[16];
            std::memcpy(pixel, p, pixelBytes);
            for (std::size_t k = 0; k < 4; ++k)
                std::memcpy(p + k * component, pixel + std::size_t(map[k] & 3) * component, component);
        }
    }
}

bool QVExtendaImageConverter::allocateBitmap(QVExtendaFxBitmap& bitmap)
{
    return QVExtendaImageConverterDetail::allocatePixels(bitmap);
}

// Makes an independent copy, so the source bitmap may be changed or freed afterwards. The rows use
// the new bitmap's own stride, which need not equal the source's.
std::shared_ptr<KWBitmap> QVExtendaImageConverter::createKWBitmapFromFxBitmap(const FxBitmap& bitmap)
{
    using namespace QVExtendaImageConverterDetail;
    const FxImageInfo& info = bitmap.info();
    if (!bitmap.data || info.width < 1 || info.height < 1)
        return nullptr;
    const int depth = validDepth(info.depth);
    const KWPixelFormat::ChannelOrder order = depth == 32   ? KWPixelFormat::kARGBFloat
                                              : depth == 16 ? KWPixelFormat::kRGBAHalf
                                                            : KWPixelFormat::kARGB8;
    auto result = std::make_shared<KWBitmap>(info.width, info.height, order, KWColorSpaceHandle(), info.premultiplied);
    const Encoding encoding = encodingOf(depth, true);
    copyPixels(static_cast<const std::uint8_t*>(bitmap.data), bitmap.rowBytes, info.width, info.height, encoding, 0,
               0, static_cast<std::uint8_t*>(result->getData()), std::int64_t(result->getBytesPerRow()), info.width,
               info.height, encoding, inToOutMap);
    return result;
}

namespace {

/// A host bitmap's memory that is a plug-in bitmap's.
class FxBitmapStorage : public KWBitmap::Storage {
public:
    // Takes ownership, so the pixels live exactly as long as this storage object.
    explicit FxBitmapStorage(std::unique_ptr<QVExtendaFxBitmap> bitmap) : _bitmap(std::move(bitmap)) {}
    void* getData() override { return _bitmap->data; }
    std::size_t getSize() const override { return std::size_t(_bitmap->rowBytes) * std::size_t(_bitmap->info().height); }

private:
    std::unique_ptr<QVExtendaFxBitmap> _bitmap;
};

} // namespace

// Hands the plug-in bitmap's memory to a host bitmap without copying where the layout allows it.
// The caller gives up the bitmap in every case, also when null is returned.
std::shared_ptr<KWBitmap> QVExtendaImageConverter::adoptFxBitmap(std::unique_ptr<QVExtendaFxBitmap> bitmap)
{
    if (!bitmap || !bitmap->data)
        return nullptr;
    // Copied by value, because the bitmap is moved away in the same call that still uses the info.
    // The row stride is read ahead for the same reason, as the order in which arguments are
    // evaluated is not fixed.
    const FxImageInfo info = bitmap->info();
    if (info.width < 1 || info.height < 1)
        return nullptr;
    // Other depths are copied instead of adopted, and the plug-in bitmap is freed on return.
    if (info.depth != 8 && info.depth != 32)
        return createKWBitmapFromFxBitmap(*bitmap);
    const std::size_t rowBytes = std::size_t(bitmap->rowBytes);
    return std::make_shared<KWBitmap>(info.width, info.height,
                                      info.depth == 32 ? KWPixelFormat::kARGBFloat : KWPixelFormat::kARGB8,
                                      KWColorSpaceHandle(), std::make_unique<FxBitmapStorage>(std::move(bitmap)),
                                      rowBytes, info.premultiplied);
}

// Always yields a float bitmap, whatever depth the texture has, leaving the conversion to GL.
std::shared_ptr<KWBitmap> QVExtendaImageConverter::createKWBitmapFromFxTexture(const FxTexture& texture)
{
    using namespace QVExtendaImageConverterDetail;
    const FxImageInfo& info = texture.info();
    if (!texture.textureID || info.width <= 0 || info.height <= 0)
        return nullptr;
    // 16 bytes a texel: four floats, matching the kFloat type requested below.
    const std::int64_t rowBytes = std::int64_t(info.width) * 16;
    if (rowBytes * info.height > std::int64_t(KWBitmap::kMaxVMAllocSize))
        return nullptr;
    std::vector<std::uint8_t> texels(std::size_t(rowBytes * info.height));
    Rasterine::GL gl;
    // A target of zero counts as a rectangle texture, the kind uploadRGBA makes.
    const unsigned target = texture.target ? texture.target : gle::kTextureRectangle;
    gl.bindTexture(target, texture.textureID);
    gl.pixelStorei(kGLPackAlignment, 1);
    gl.getTexImage(target, 0, gle::kRGBA, gle::kFloat, texels.data());
    gl.pixelStorei(kGLPackAlignment, 4);
    gl.bindTexture(target, 0);
    auto result = std::make_shared<KWBitmap>(info.width, info.height, KWPixelFormat::kARGBFloat, KWColorSpaceHandle(),
                                             info.premultiplied);
    copyPixels(texels.data(), rowBytes, info.width, info.height, Encoding::float32, 0, 0,
               static_cast<std::uint8_t*>(result->getData()), std::int64_t(result->getBytesPerRow()), info.width,
               info.height, Encoding::float32, rgbaToArgbMap);
    return result;
}
