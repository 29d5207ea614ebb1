/*
 * Presents a graph bitmap's memory as KWBitmap storage without copying. The constructor fixes
 * order and size once, while the data pointer and row bytes are asked of the graph bitmap on each
 * call. createBitmap builds the representation, checks those fixed values, then hands it to the
 * new KWBitmap.
 */
#include <pictora/RSBitmapRepNBBitmap.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWException.h>

#include <algorithm>

RSBitmapRepNBBitmap::RSBitmapRepNBBitmap(NBRef<NBBitmap> bitmap) : _bitmap(std::move(bitmap))
{
    // Without pixels the order and both sizes stay 0, so getSize gives 0 and createBitmap returns
    // null.
    if (!_bitmap || !_bitmap->GetData())
        return;
    const NBRect r = NBRectCanonical(_bitmap->GetRect());
    _order = channelOrderOf(_bitmap->GetFormat());
    // Edges x0 = 10 and x1 = 74 give width 64; a negative span becomes 0, which keeps the size_t
    // cast in getSize from wrapping.
    _width = std::max(0, r.x1 - r.x0);
    _height = std::max(0, r.y1 - r.y0);
}

RSBitmapRepNBBitmap::~RSBitmapRepNBBitmap() = default;

void* RSBitmapRepNBBitmap::getData() { return _bitmap ? _bitmap->GetData() : nullptr; }

std::size_t RSBitmapRepNBBitmap::getBytesPerRow() const { return _bitmap ? _bitmap->GetRowBytes() : 0; }

std::size_t RSBitmapRepNBBitmap::getSize() const
{
    return getBytesPerRow() * static_cast<std::size_t>(_height);
}

int RSBitmapRepNBBitmap::channelOrderOf(NBFormat format)
{
    switch (format) {
    case kNBFormatGray8: return KWPixelFormat::kGray8;
    case kNBFormatARGB8: return KWPixelFormat::kARGB8;
    case kNBFormatRGBA8: return KWPixelFormat::kRGBA8;
    case kNBFormatRGBA16: return KWPixelFormat::kRGBA16;
    case kNBFormatGrayHalf: return KWPixelFormat::kGrayHalf;
    case kNBFormatRGBAHalf: return KWPixelFormat::kRGBAHalf;
    case kNBFormatRGBAFloat: return KWPixelFormat::kRGBAFloat;
    case kNBFormatARGBFloat: return KWPixelFormat::kARGBFloat;
    default: return 0;
    }
}

std::shared_ptr<KWBitmap> RSBitmapRepNBBitmap::createBitmap(NBRef<NBBitmap> bitmap, const KWColorSpaceHandle& space)
{
    auto rep = std::make_unique<RSBitmapRepNBBitmap>(std::move(bitmap));
    const int order = rep->getChannelOrder();
    // A format that channelOrderOf does not map arrives here as order 0.
    if (!KWPixelFormat::isValid(order) || rep->getWidth() < 1 || rep->getHeight() < 1)
        return nullptr;
    const int width = rep->getWidth();
    const int height = rep->getHeight();
    const std::size_t rowBytes = rep->getBytesPerRow();
    // The bitmap adopts the representation, and with it the graph bitmap.
    try {
        // Only an illegal-argument exception turns into null; others, such as a failed allocation,
        // reach the caller.
        return std::make_shared<KWBitmap>(width, height, static_cast<KWPixelFormat::ChannelOrder>(order), space,
                                          std::move(rep), rowBytes, true);
    } catch (const KWIllegalArgumentException&) {
        return nullptr; // rows shorter than the order's pixels
    }
}
