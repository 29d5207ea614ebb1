#pragma once

#include <kernwell/KWPixelFormat.h>
#include <kernwell/KernwellExport.h>

// The pixel classes of typed bitmaps. A pixel class fixes the number of
// channels; the channel order of the bitmap fixes their meaning and depth.
// They are exported so that the bitmap types made from them are visible
// outside the library.

/// One channel: grey.
struct KW_EXPORT KWGrayPixel {
    static constexpr int kNumChannels = 1;
};

/// Two channels: grey and alpha.
struct KW_EXPORT KWGrayAlphaPixel {
    static constexpr int kNumChannels = 2;
};

/// Three channels.
struct KW_EXPORT KWPixel3 {
    static constexpr int kNumChannels = 3;
};

/// Four channels.
struct KW_EXPORT KWPixel4 {
    static constexpr int kNumChannels = 4;
};

namespace Kernwell::Private {

template <int Channels> struct PixelForChannels;
template <> struct PixelForChannels<1> { using type = KWGrayPixel; };
template <> struct PixelForChannels<2> { using type = KWGrayAlphaPixel; };
template <> struct PixelForChannels<3> { using type = KWPixel3; };
template <> struct PixelForChannels<4> { using type = KWPixel4; };

/// What a channel order means for typed access: the number of channels, the
/// bits per channel and the pixel class whose bitmaps hold that order.
template <int ChannelOrder>
struct PixelInfoTemplate {
    static_assert(KWPixelFormat::isValid(ChannelOrder), "no such channel order");
    static constexpr int kChannelOrder = ChannelOrder;
    static constexpr int kNumChannels = KWPixelFormat::numChannels(ChannelOrder);
    static constexpr int kBitsPerChannel = KWPixelFormat::bitsPerChannel(ChannelOrder);
    using Pixel = typename PixelForChannels<kNumChannels>::type;
};

} // namespace Kernwell::Private
