#pragma once

#include <kernwell/KernwellExport.h>

#include <cstdint>

/// The layout of a bitmap's pixels: which channels, in which order, at which
/// depth. Half-float channels are kept as their 16-bit patterns.
///
/// The numeric values of ChannelOrder are stored and passed between libraries;
/// they must never change.
class KW_EXPORT KWPixelFormat {
public:
    enum ChannelOrder : int {
        kGray8 = 1,           ///< grey, 8 bits
        kGrayAlpha8 = 2,      ///< grey, alpha; 8 bits
        kARGB8 = 3,           ///< alpha, red, green, blue; 8 bits (alpha in byte 0)
        kABGR8 = 4,           ///< alpha, blue, green, red; 8 bits
        kRGBA8 = 5,           ///< red, green, blue, alpha; 8 bits
        kBGRA8 = 6,           ///< blue, green, red, alpha; 8 bits
        kGray16 = 7,          ///< grey, 16 bits
        kGrayAlpha16 = 8,     ///< grey, alpha; 16 bits
        kRGB16 = 9,           ///< red, green, blue; 16 bits
        kRGBA16 = 10,         ///< red, green, blue, alpha; 16 bits
        kGrayHalf = 11,       ///< grey, half float
        kGrayAlphaHalf = 12,  ///< grey, alpha; half float
        kRGBAHalf = 13,       ///< red, green, blue, alpha; half float
        kGrayFloat = 14,      ///< grey, 32-bit float
        kGrayAlphaFloat = 15, ///< grey, alpha; 32-bit float
        kRGBAFloat = 16,      ///< red, green, blue, alpha; 32-bit float
        kARGBHalf = 17,       ///< alpha, red, green, blue; half float
        kARGBFloat = 18,      ///< alpha, red, green, blue; 32-bit float
    };

    static constexpr int kFirstChannelOrder = 1;
    static constexpr int kLastChannelOrder = 18;

    static constexpr bool isValid(int order) { return order >= kFirstChannelOrder && order <= kLastChannelOrder; }

    /// 1 to 4 for a valid order, 0 otherwise.
    static constexpr int numChannels(int order)
    {
        switch (order) {
        case kGray8: case kGray16: case kGrayHalf: case kGrayFloat:
            return 1;
        case kGrayAlpha8: case kGrayAlpha16: case kGrayAlphaHalf: case kGrayAlphaFloat:
            return 2;
        case kRGB16:
            return 3;
        case kARGB8: case kABGR8: case kRGBA8: case kBGRA8: case kRGBA16: case kRGBAHalf:
        case kRGBAFloat: case kARGBHalf: case kARGBFloat:
            return 4;
        default:
            return 0;
        }
    }

    /// 8, 16 or 32 for a valid order, 0 otherwise.
    static constexpr int bitsPerChannel(int order)
    {
        if (!isValid(order))
            return 0;
        if (order <= kBGRA8)
            return 8;
        if (order == kGrayFloat || order == kGrayAlphaFloat || order == kRGBAFloat || order == kARGBFloat)
            return 32;
        return 16;
    }

    static constexpr bool isFloat(int order)
    {
        return order == kGrayHalf || order == kGrayAlphaHalf || order == kRGBAHalf || order == kARGBHalf
            || order == kGrayFloat || order == kGrayAlphaFloat || order == kRGBAFloat || order == kARGBFloat;
    }

    static constexpr bool isHalfFloat(int order)
    {
        return order == kGrayHalf || order == kGrayAlphaHalf || order == kRGBAHalf || order == kARGBHalf;
    }

    static constexpr bool hasAlpha(int order)
    {
        return numChannels(order) == 2 || numChannels(order) == 4;
    }

    /// Index of the alpha channel within a pixel, or -1 when there is none.
    static constexpr int alphaIndex(int order)
    {
        switch (order) {
        case kARGB8: case kABGR8: case kARGBHalf: case kARGBFloat:
            return 0;
        default:
            return hasAlpha(order) ? numChannels(order) - 1 : -1;
        }
    }

    /// True for the orders without red, green and blue (grey, grey + alpha).
    static constexpr bool isGray(int order) { return isValid(order) && numChannels(order) <= 2; }
    /// The order of the same depth in the given family: 1 grey, 2 grey +
    /// alpha, 4 colour with alpha (RGBA, or RGB for 16 bits without alpha).
    /// `order` itself when the family has no order of that depth.
    static constexpr ChannelOrder withChannels(int order, int channels, bool alpha)
    {
        const int bits = bitsPerChannel(order);
        const bool half = isHalfFloat(order);
        const bool flt = isFloat(order) && !half;
        if (channels <= 2) {
            if (bits == 8)
                return alpha ? kGrayAlpha8 : kGray8;
            if (half)
                return alpha ? kGrayAlphaHalf : kGrayHalf;
            if (flt)
                return alpha ? kGrayAlphaFloat : kGrayFloat;
            return alpha ? kGrayAlpha16 : kGray16;
        }
        if (bits == 16 && !half)
            return alpha ? kRGBA16 : kRGB16;
        return static_cast<ChannelOrder>(order);
    }
    /// The grey order of the same depth, keeping whether there is alpha.
    static constexpr ChannelOrder setGray(int order) { return withChannels(order, 1, hasAlpha(order)); }
    /// The order without alpha of the same channels and depth; `order`
    /// itself when there is none (8-bit and float colour orders).
    static constexpr ChannelOrder removeAlpha(int order)
    {
        if (!hasAlpha(order))
            return static_cast<ChannelOrder>(order);
        if (isGray(order))
            return withChannels(order, 1, false);
        const ChannelOrder rgb = withChannels(order, 4, false);
        return rgb == kRGB16 ? rgb : static_cast<ChannelOrder>(order);
    }
    /// The order of the same channels at another depth: 8 or 16 bits, or
    /// 16 (half) or 32 bits float. Colour orders of 8 bits become RGBA.
    static constexpr ChannelOrder setDepth(int order, int bits, bool floating)
    {
        const bool gray = isGray(order);
        const bool alpha = hasAlpha(order);
        if (gray) {
            if (!floating)
                return bits <= 8 ? (alpha ? kGrayAlpha8 : kGray8) : (alpha ? kGrayAlpha16 : kGray16);
            return bits <= 16 ? (alpha ? kGrayAlphaHalf : kGrayHalf) : (alpha ? kGrayAlphaFloat : kGrayFloat);
        }
        if (!floating)
            return bits <= 8 ? kRGBA8 : (alpha ? kRGBA16 : kRGB16);
        return bits <= 16 ? kRGBAHalf : kRGBAFloat;
    }

    constexpr explicit KWPixelFormat(ChannelOrder order) : _order(order) {}

    constexpr ChannelOrder getChannelOrder() const { return _order; }
    constexpr int getNumChannels() const { return numChannels(_order); }
    constexpr int getBitsPerChannel() const { return bitsPerChannel(_order); }
    constexpr int getBitsPerPixel() const { return numChannels(_order) * bitsPerChannel(_order); }
    constexpr int getBytesPerPixel() const { return getBitsPerPixel() / 8; }
    constexpr bool isFloat() const { return isFloat(_order); }
    constexpr bool hasAlpha() const { return hasAlpha(_order); }

    friend constexpr bool operator==(KWPixelFormat a, KWPixelFormat b) { return a._order == b._order; }

    /// A 16-bit float's value.
    static float halfToFloat(std::uint16_t bits);
    /// Red, green, blue and alpha of one pixel of the order as floats
    /// (integers scaled to 0..1; grey copied into the three colours, alpha 1
    /// when the order has none). The pixel is read as stored: premultiplied
    /// or not, as the bitmap holds it.
    static void readRGBA(const unsigned char* pixel, ChannelOrder order, float rgba[4]);

private:
    ChannelOrder _order;
};
