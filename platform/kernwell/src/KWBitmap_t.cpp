/*
 * Makes bitmaps typed by pixel class, leaving the work to KWBitmap once the channel order fits
 * that class.
 */
#include <kernwell/KWBitmap_t.h>

namespace {

// Called in the base initializer's arguments, so a mismatch throws before pixel memory is
// allocated: a 4-channel order for a pixel class with 3 channels never reaches KWBitmap.
KWPixelFormat::ChannelOrder checkedOrder(KWPixelFormat::ChannelOrder order, int channels)
{
    if (KWPixelFormat::numChannels(order) != channels)
        KW_THROW(KWIllegalArgumentException,
            KWString::ssprintf("channel order %d does not have %d channels", static_cast<int>(order), channels));
    return order;
}

} // namespace

template <class Pixel>
KWBitmap_t<Pixel>::KWBitmap_t(int width, int height, KWPixelFormat::ChannelOrder order,
    const KWColorSpaceHandle& space, bool premultiplied)
    : KWBitmap(width, height, checkedOrder(order, Pixel::kNumChannels), space, premultiplied)
{
}

template <class Pixel>
KWBitmap_t<Pixel>::KWBitmap_t(int width, int height, KWPixelFormat::ChannelOrder order,
    const KWColorSpaceHandle& space, std::unique_ptr<Storage> storage, std::size_t bytesPerRow,
    bool premultiplied)
    : KWBitmap(width, height, checkedOrder(order, Pixel::kNumChannels), space, std::move(storage), bytesPerRow,
          premultiplied)
{
}

// The constructors are defined here, so these four instantiations are what other code links
// against.
template class KWBitmap_t<KWGrayPixel>;
template class KWBitmap_t<KWGrayAlphaPixel>;
template class KWBitmap_t<KWPixel3>;
template class KWBitmap_t<KWPixel4>;
