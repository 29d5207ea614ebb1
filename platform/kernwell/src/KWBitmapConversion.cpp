/*
 * Flips bitmaps, premultiplies them and converts them across channel orders and colour spaces. The
 * pixel loops share one scheme: kwChannels says where the channels sit, kwReadChannel turns one
 * into a float, and kwWriteChannel stores the result in the target's format. Premultiplying 8-bit
 * pixels uses a table built with those same two helpers, so both paths agree. The _premultiplied
 * flag decides whether colours still have to be multiplied or divided by alpha, so it must match
 * the bytes in memory. readRGBA decodes a single pixel by itself.
 */
#include <kernwell/KWBitmap.h>

#include <kernwell/KWColorCodes.h>
#include <kernwell/KWColorConform.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWException.h>
#include <kernwell/KWFramePhases.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Rebuilds the 32-bit pattern from the 16-bit one: the sign moves up 16 bits, the mantissa 13, and
// the exponent changes bias from 15 to 127. For 0x3c00 the exponent 15 becomes 127 and the result
// is 1.0.
float kwHalfToFloat(std::uint16_t h)
{
    const std::uint32_t sign = (h & 0x8000u) << 16;
    std::uint32_t exponent = (h >> 10) & 0x1f;
    std::uint32_t mantissa = h & 0x3ffu;
    std::uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // A half subnormal is a normal float, so the mantissa is shifted until its leading one
            // reaches bit 10, with the exponent lowered each time. Mantissa 1 takes ten shifts,
            // 113 falls to 103, and the value is 2^-24.
            exponent = 127 - 15 + 1;
            while (!(mantissa & 0x400u)) {
                mantissa <<= 1;
                --exponent;
            }
            mantissa &= 0x3ffu;
            bits = sign | (exponent << 23) | (mantissa << 13);
        }
    } else if (exponent == 31) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else {
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

std::uint16_t kwFloatToHalf(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    const int exponent = static_cast<int>((bits >> 23) & 0xff) - 127 + 15;
    std::uint32_t mantissa = bits & 0x7fffffu;
    // Infinity and NaN come first because their exponent would otherwise pass for a mere overflow
    // below, turning NaN into infinity.
    if (((bits >> 23) & 0xff) == 0xff)
        return static_cast<std::uint16_t>(sign | 0x7c00u | (mantissa ? 0x200u : 0u));
    if (exponent >= 31)
        return static_cast<std::uint16_t>(sign | 0x7c00u);
    // Results too small for a normal half: the implicit leading one is made explicit and shifted
    // into place. 2^-24 has exponent -9, so 0x800000 is shifted by 23 and gives 1. Below 2^-25
    // nothing is left but the sign.
    if (exponent <= 0) {
        if (exponent < -10)
            return sign;
        mantissa |= 0x800000u;
        const int shift = 14 - exponent;
        std::uint32_t half = mantissa >> shift;
        if ((mantissa >> (shift - 1)) & 1u)
            ++half;
        return static_cast<std::uint16_t>(sign | half);
    }
    // 65520 shows the carry: exponent 30 and a full mantissa form 0x7bff, the dropped bit adds
    // one, and 0x7c00 is infinity.
    std::uint32_t half = (static_cast<std::uint32_t>(exponent) << 10) | (mantissa >> 13);
    if (mantissa & 0x1000u)
        ++half; // round half up; a carry moves into the exponent correctly
    return static_cast<std::uint16_t>(sign | half);
}

// Where each of r, g, b, a sits in a pixel (-1: absent); grey orders put
// grey in the r slot.
struct KWChannelMap {
    int r, g, b, a;
};

// The default takes in the RGBA orders, so a new order with another layout needs its own case here
// and in readRGBA, or its channels are read from the wrong places.
KWChannelMap kwChannels(KWPixelFormat::ChannelOrder order)
{
    using F = KWPixelFormat;
    switch (order) {
    case F::kGray8: case F::kGray16: case F::kGrayHalf: case F::kGrayFloat:
        return {0, -1, -1, -1};
    case F::kGrayAlpha8: case F::kGrayAlpha16: case F::kGrayAlphaHalf: case F::kGrayAlphaFloat:
        return {0, -1, -1, 1};
    case F::kARGB8: case F::kARGBHalf: case F::kARGBFloat:
        return {1, 2, 3, 0};
    case F::kABGR8:
        return {3, 2, 1, 0};
    case F::kBGRA8:
        return {2, 1, 0, 3};
    case F::kRGB16:
        return {0, 1, 2, -1};
    default:
        return {0, 1, 2, 3};
    }
}

float kwReadChannel(const unsigned char* p, int index, KWPixelFormat::ChannelOrder order)
{
    // Half floats are tested first because they are 16 bits wide, like the integer orders, and the
    // switch on width alone would read them as integers.
    if (KWPixelFormat::isHalfFloat(order)) {
        std::uint16_t h;
        std::memcpy(&h, p + 2 * index, 2);
        return kwHalfToFloat(h);
    }
    switch (KWPixelFormat::bitsPerChannel(order)) {
    case 8:
        return p[index] / 255.0f;
    case 16: {
        std::uint16_t v;
        std::memcpy(&v, p + 2 * index, 2);
        return v / 65535.0f;
    }
    default: {
        float f;
        std::memcpy(&f, p + 4 * index, 4);
        return f;
    }
    }
}

void kwWriteChannel(unsigned char* p, int index, KWPixelFormat::ChannelOrder order, float v)
{
    if (KWPixelFormat::isHalfFloat(order)) {
        const std::uint16_t h = kwFloatToHalf(v);
        std::memcpy(p + 2 * index, &h, 2);
        return;
    }
    switch (KWPixelFormat::bitsPerChannel(order)) {
    case 8:
        // Clamping comes before the cast, which would otherwise wrap: 1.2 * 255 rounds to 306, and
        // a byte would hold 50. Half and float channels are not clamped, so values outside 0 to 1
        // can survive there.
        p[index] = static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        return;
    case 16: {
        const auto s = static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f));
        std::memcpy(p + 2 * index, &s, 2);
        return;
    }
    default:
        std::memcpy(p + 4 * index, &v, 4);
        return;
    }
}

} // namespace

void KWBitmap::flip()
{
    // Whole rows move, padding included, through one spare row. With height 5, rows 0 and 4, then
    // 1 and 3, change places and row 2 stays; a height of 0 or 1 moves nothing.
    std::vector<unsigned char> row(_bytesPerRow);
    for (int top = 0, bottom = _height - 1; top < bottom; ++top, --bottom) {
        std::memcpy(row.data(), getRowAddress(top), _bytesPerRow);
        std::memcpy(getRowAddress(top), getRowAddress(bottom), _bytesPerRow);
        std::memcpy(getRowAddress(bottom), row.data(), _bytesPerRow);
    }
}

void KWBitmap::premultiply()
{
    const KWPixelFormat::ChannelOrder order = getChannelOrder();
    // The flag makes a second call harmless; without it the colours would be multiplied by alpha
    // twice. A format without alpha has nothing to multiply and only gets the flag.
    if (_premultiplied || !KWPixelFormat::hasAlpha(order)) {
        _premultiplied = true;
        return;
    }
    // Media are premultiplied once they are decoded: part of decoding.
    const KWFramePhases::Scope decoding(KWFramePhases::kDecode);
    const KWChannelMap m = kwChannels(order);
    const int bytes = _format.getBytesPerPixel();
    if (KWPixelFormat::bitsPerChannel(order) == 8 && !KWPixelFormat::isHalfFloat(order)) {
        // Every product of two 8-bit values as the float steps below give it.
        static const std::vector<unsigned char> products = [] {
            // Runs once, on the first 8-bit call, because the table is a static local; other
            // threads arriving meanwhile wait for it.
            std::vector<unsigned char> t(256 * 256);
            for (int a = 0; a < 256; ++a)
                for (int v = 0; v < 256; ++v) {
                    const unsigned char alpha = static_cast<unsigned char>(a), value = static_cast<unsigned char>(v);
                    unsigned char out = 0;
                    kwWriteChannel(&out, 0, KWPixelFormat::kGray8,
                                   kwReadChannel(&value, 0, KWPixelFormat::kGray8) *
                                       kwReadChannel(&alpha, 0, KWPixelFormat::kGray8));
                    t[static_cast<std::size_t>(a) * 256 + static_cast<std::size_t>(v)] = out;
                }
            return t;
        }();
        for (int y = 0; y < _height; ++y) {
            unsigned char* p = getRowAddress(y);
            for (int x = 0; x < _width; ++x, p += bytes) {
                // Picks the table row for this alpha, which each colour byte then indexes. Alpha
                // 128 and value 200 read entry 128 * 256 + 200 = 32968, which holds 100. Alpha
                // itself stays unchanged.
                const unsigned char* times = products.data() + static_cast<std::size_t>(p[m.a]) * 256;
                for (int c : {m.r, m.g, m.b})
                    if (c >= 0)
                        p[c] = times[p[c]];
            }
        }
        _premultiplied = true;
        return;
    }
    for (int y = 0; y < _height; ++y) {
        unsigned char* p = getRowAddress(y);
        for (int x = 0; x < _width; ++x, p += bytes) {
            const float a = kwReadChannel(p, m.a, order);
            for (int c : {m.r, m.g, m.b})
                if (c >= 0)
                    kwWriteChannel(p, c, order, kwReadChannel(p, c, order) * a);
        }
    }
    _premultiplied = true;
}

std::shared_ptr<KWBitmap> KWCreateBitmap(int width, int height, KWPixelFormat::ChannelOrder order,
                                         const KWColorSpaceHandle& space, bool premultiplied)
{
    return std::make_shared<KWBitmap>(width, height, order, space, premultiplied);
}

void copyWithColorSpaceConversion(const KWBitmap& source, KWBitmap& destination)
{
    if (source.getWidth() != destination.getWidth() || source.getHeight() != destination.getHeight())
        KW_THROW(KWIllegalArgumentException, "copyWithColorSpaceConversion: sizes differ");
    const KWPixelFormat::ChannelOrder from = source.getChannelOrder();
    const KWPixelFormat::ChannelOrder to = destination.getChannelOrder();
    const KWChannelMap mf = kwChannels(from);
    const KWChannelMap mt = kwChannels(to);
    const bool grayFrom = KWPixelFormat::isGray(from);
    const bool grayTo = KWPixelFormat::isGray(to);
    // Between two different spaces the colours are converted (a grey space
    // on three equal channels); without a space on either side they are
    // copied.
    std::optional<KWColorConform> conform;
    if (source.getColorSpace() && destination.getColorSpace()
        && !KWColorSpaceHandle::isSameColorSpace(source.getColorSpace(), destination.getColorSpace()))
        conform = KWColorConform::between(source.getColorSpace(), destination.getColorSpace());
    const int bf = source.getPixelFormat().getBytesPerPixel();
    const int bt = destination.getPixelFormat().getBytesPerPixel();
    for (int y = 0; y < source.getHeight(); ++y) {
        const unsigned char* p = source.getRowAddress(y);
        unsigned char* q = destination.getRowAddress(y);
        for (int x = 0; x < source.getWidth(); ++x, p += bf, q += bt) {
            float r = kwReadChannel(p, mf.r, from);
            float g = grayFrom ? r : kwReadChannel(p, mf.g, from);
            float b = grayFrom ? r : kwReadChannel(p, mf.b, from);
            const float a = mf.a >= 0 ? kwReadChannel(p, mf.a, from) : 1.0f;
            // Conversion has to see straight colours, so alpha is divided out first. Alpha 0 uses
            // factor 0, which avoids dividing by zero and leaves the colour black.
            if (source.isPremultiplied() && mf.a >= 0) {
                const float k = a > 0.0f ? 1.0f / a : 0.0f;
                r *= k;
                g *= k;
                b *= k;
            }
            // Without a conversion, a grey target takes a weighted sum whose weights add up to 1,
            // so a grey source keeps its value. After a conversion, a grey target simply stores r.
            if (conform)
                conform->apply(r, g, b);
            else if (grayTo)
                r = g = b = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            if (destination.isPremultiplied() && mt.a >= 0) {
                r *= a;
                g *= a;
                b *= a;
            }
            kwWriteChannel(q, mt.r, to, r);
            if (mt.g >= 0)
                kwWriteChannel(q, mt.g, to, g);
            if (mt.b >= 0)
                kwWriteChannel(q, mt.b, to, b);
            if (mt.a >= 0)
                kwWriteChannel(q, mt.a, to, a);
        }
    }
}

float KWPixelFormat::halfToFloat(std::uint16_t bits) { return kwHalfToFloat(bits); }

// Gives channels as stored, without undoing premultiplication; grey fills all three colours and a
// missing alpha reads as 1.
void KWPixelFormat::readRGBA(const unsigned char* pixel, ChannelOrder order, float rgba[4])
{
    const int bits = bitsPerChannel(order);
    const bool floating = isFloat(order);
    auto at = [&](int i) -> float {
        if (bits == 8)
            return pixel[i] / 255.0f;
        // Both 16-bit kinds arrive here: the pattern 15360 is 1.0 as a half but 15360 / 65535,
        // about 0.23, as an integer.
        if (bits == 16) {
            std::uint16_t v;
            std::memcpy(&v, pixel + 2 * i, 2);
            return floating ? kwHalfToFloat(v) : v / 65535.0f;
        }
        float f;
        std::memcpy(&f, pixel + 4 * i, 4);
        return f;
    };
    switch (order) {
    case kGray8: case kGray16: case kGrayHalf: case kGrayFloat:
        rgba[0] = rgba[1] = rgba[2] = at(0);
        rgba[3] = 1.0f;
        return;
    case kGrayAlpha8: case kGrayAlpha16: case kGrayAlphaHalf: case kGrayAlphaFloat:
        rgba[0] = rgba[1] = rgba[2] = at(0);
        rgba[3] = at(1);
        return;
    case kRGB16:
        rgba[0] = at(0), rgba[1] = at(1), rgba[2] = at(2), rgba[3] = 1.0f;
        return;
    case kARGB8: case kARGBHalf: case kARGBFloat:
        rgba[3] = at(0), rgba[0] = at(1), rgba[1] = at(2), rgba[2] = at(3);
        return;
    case kABGR8:
        rgba[3] = at(0), rgba[2] = at(1), rgba[1] = at(2), rgba[0] = at(3);
        return;
    case kBGRA8:
        rgba[2] = at(0), rgba[1] = at(1), rgba[0] = at(2), rgba[3] = at(3);
        return;
    default: // the RGBA orders
        rgba[0] = at(0), rgba[1] = at(1), rgba[2] = at(2), rgba[3] = at(3);
        return;
    }
}
