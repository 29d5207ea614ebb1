#pragma once

#include <kernwell/KWBitmap.h>
#include <kernwell/KWException.h>
#include <kernwell/KWPixel.h>
#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <memory>

/// A bitmap whose pixel class is part of its type: KWBitmap_t<KWPixel4> holds
/// any four-channel order, KWBitmap_t<KWGrayPixel> any one-channel order, and
/// so on. It adds no state to KWBitmap.
///
/// Instances exist for KWGrayPixel, KWGrayAlphaPixel, KWPixel3 and KWPixel4.
template <class Pixel>
class KW_EXPORT KWBitmap_t : public KWBitmap {
public:
    using PixelType = Pixel;

    /// @throws KWIllegalArgumentException when the channel order does not have
    ///         Pixel's number of channels, and whatever KWBitmap throws.
    KWBitmap_t(int width, int height, KWPixelFormat::ChannelOrder order, const KWColorSpaceHandle& space,
        bool premultiplied = true);
    KWBitmap_t(int width, int height, KWPixelFormat::ChannelOrder order, const KWColorSpaceHandle& space,
        std::unique_ptr<Storage> storage, std::size_t bytesPerRow, bool premultiplied = true);

    /// The channels of pixel (x, y), Pixel::kNumChannels values of type
    /// Channel (unsigned char, unsigned short for 16-bit and half-float
    /// orders, float).
    /// @throws KWBadIndexException outside the bitmap; KWAssertionException when
    ///         Channel does not match the depth of the channel order.
    template <class Channel>
    Channel* getPixel(int x, int y)
    {
        checkAccess(x, y, sizeof(Channel));
        return reinterpret_cast<Channel*>(getRowAddress(y)) + static_cast<std::size_t>(x) * Pixel::kNumChannels;
    }

    template <class Channel>
    const Channel* getPixel(int x, int y) const
    {
        checkAccess(x, y, sizeof(Channel));
        return reinterpret_cast<const Channel*>(getRowAddress(y)) + static_cast<std::size_t>(x) * Pixel::kNumChannels;
    }

private:
    void checkAccess(int x, int y, std::size_t channelBytes) const
    {
        KW_ASSERT(channelBytes * 8 == static_cast<std::size_t>(getPixelFormat().getBitsPerChannel()),
            "channel type does not match the bitmap's depth");
        if (x < 0 || y < 0 || x >= getWidth() || y >= getHeight())
            KW_THROW(KWBadIndexException, KWString::ssprintf("pixel (%d, %d) outside the bitmap", x, y));
    }
};

extern template class KWBitmap_t<KWGrayPixel>;
extern template class KWBitmap_t<KWGrayAlphaPixel>;
extern template class KWBitmap_t<KWPixel3>;
extern template class KWBitmap_t<KWPixel4>;
