/*
 * Builds bitmaps over pixel storage they own and reports their shape. Both constructors end in the
 * same checks: sizes are computed against an overflow limit, then zero-filled storage made here,
 * or storage handed in by the caller, is verified before it is kept. Rows lie _bytesPerRow apart,
 * which may be more than their pixels fill. That constructor proves once that row bytes times
 * height fits, and getSize() relies on it.
 */
#include <kernwell/KWBitmap.h>

#include <kernwell/KWException.h>
#include <kernwell/KWImageAttributes.h>

#include <algorithm>
#include <memory>
#include <ostream>

namespace {

// Zero-filled memory of the bitmap's own.
class HeapStorage final : public KWBitmap::Storage {
public:
    // A request for 0 bytes still allocates one, so getData() gives a real pointer while getSize()
    // reports 0. The empty parentheses after the array are what zero the memory.
    explicit HeapStorage(std::size_t size) : _bytes(new unsigned char[size == 0 ? 1 : size]()), _size(size) {}
    void* getData() override { return _bytes.get(); }
    std::size_t getSize() const override { return _size; }

private:
    std::unique_ptr<unsigned char[]> _bytes;
    std::size_t _size;
};

void checkShape(int width, int height, KWPixelFormat::ChannelOrder order)
{
    if (width < 0 || height < 0)
        KW_THROW(KWIllegalArgumentException, KWString::ssprintf("bad bitmap size %d x %d", width, height));
    if (!KWPixelFormat::isValid(order))
        KW_THROW(KWIllegalArgumentException, KWString::ssprintf("bad channel order %d", static_cast<int>(order)));
}

std::size_t checkedSize(std::size_t bytesPerRow, int height)
{
    const std::size_t rows = static_cast<std::size_t>(height);
    // Dividing keeps the test itself from overflowing: bytesPerRow exceeds limit / rows just when
    // the product would exceed the limit. Zero rows skip the division and give size 0.
    if (rows != 0 && bytesPerRow > KWBitmap::kMaxVMAllocSize / rows)
        KW_THROW(KWOutOfMemoryException, "bitmap too large");
    return bytesPerRow * rows;
}

std::size_t tightRowBytes(int width, KWPixelFormat::ChannelOrder order)
{
    checkShape(width, 0, order);
    const std::size_t pixelBytes = static_cast<std::size_t>(KWPixelFormat(order).getBytesPerPixel());
    const std::size_t columns = static_cast<std::size_t>(width);
    if (columns != 0 && pixelBytes > KWBitmap::kMaxVMAllocSize / columns)
        KW_THROW(KWOutOfMemoryException, "bitmap too large");
    return pixelBytes * columns;
}

std::unique_ptr<KWBitmap::Storage> allocate(int width, int height, KWPixelFormat::ChannelOrder order)
{
    checkShape(width, height, order);
    return std::make_unique<HeapStorage>(checkedSize(tightRowBytes(width, order), height));
}

} // namespace

std::size_t KWGetBitmapSize(int width, int height, KWPixelFormat::ChannelOrder order, int rowAlignment)
{
    checkShape(width, height, order);
    if (rowAlignment < 1)
        KW_THROW(KWIllegalArgumentException, KWString::ssprintf("bad row alignment %d", rowAlignment));
    const std::size_t alignment = static_cast<std::size_t>(rowAlignment);
    const std::size_t tight = tightRowBytes(width, order);
    // Rounds up to a multiple: 12 tight bytes at alignment 16 give 27 / 16 * 16 = 16, while 32
    // give 47 / 16 * 16 = 32 and stay put.
    const std::size_t padded = (tight + alignment - 1) / alignment * alignment;
    return checkedSize(padded, height);
}

KWBitmap::Storage::~Storage() = default;

KWBitmap::KWBitmap(int width, int height, KWPixelFormat::ChannelOrder order, const KWColorSpaceHandle& space,
    bool premultiplied)
    : KWBitmap(width, height, order, space, allocate(width, height, order),
          tightRowBytes(width, order), premultiplied)
{
}

KWBitmap::KWBitmap(int width, int height, KWPixelFormat::ChannelOrder order, const KWColorSpaceHandle& space,
    std::unique_ptr<Storage> storage, std::size_t bytesPerRow, bool premultiplied)
    : KWImage(space)
    , _width(width)
    , _height(height)
    , _bytesPerRow(bytesPerRow)
    , _format(order)
    , _premultiplied(premultiplied)
{
    checkShape(width, height, order);
    if (!storage)
        KW_THROW(KWIllegalArgumentException, "bitmap without pixel storage");
    if (bytesPerRow < tightRowBytes(width, order))
        KW_THROW(KWIllegalArgumentException, "bitmap rows shorter than their pixels");
    const std::size_t size = checkedSize(bytesPerRow, height);
    // The last row must be there in full, padding included: two rows of 16 bytes need 32 bytes
    // even if pixels fill only 12 of each. Null data is accepted only for a size of 0.
    if (storage->getSize() < size || (size != 0 && !storage->getData()))
        KW_THROW(KWIllegalArgumentException, "bitmap storage smaller than its pixels");
    _data = static_cast<unsigned char*>(storage->getData());
    // Ownership moves only after the last check. Until then a throw lets the unique_ptr free the
    // storage, since the destructor does not run for a half-built object.
    _storage = storage.release();
}

KWBitmap::~KWBitmap()
{
    delete _storage;
    _storage = nullptr;
    _data = nullptr;
}

int KWBitmap::getWidth() const { return _width; }
int KWBitmap::getHeight() const { return _height; }

KWImageAttributes KWBitmap::getAttributes() const
{
    KWImageAttributes attributes;
    attributes.imageType = KWImageAttributes::kImageTypeBitmap;
    attributes.width = _width;
    attributes.height = _height;
    attributes.bitsPerChannel = _format.getBitsPerChannel();
    attributes.channels = _format.getNumChannels();
    attributes.channelOrder = _format.getChannelOrder();
    attributes.premultiplied = _premultiplied;
    attributes.colorSpace = getColorSpace();
    return attributes;
}

std::size_t KWBitmap::getSize() const
{
    return _bytesPerRow * static_cast<std::size_t>(_height);
}

bool KWBitmap::isPremultiplied() const { return _premultiplied; }

void KWBitmap::setColorSpace(const KWColorSpaceHandle& space)
{
    KWImage::setColorSpace(space);
}

void KWBitmap::dumpImage(std::ostream& out) const
{
    out << "KWBitmap " << _width << " x " << _height << ", channel order " << static_cast<int>(getChannelOrder())
        << ", " << _bytesPerRow << " bytes per row, " << (_premultiplied ? "premultiplied" : "straight")
        << ", colour space \"" << getColorSpace().getName().toUTF8() << "\"\n";
}

// Gives null when no shared_ptr owns the bitmap, for instance one on the stack, because
// weak_from_this() then has nothing to lock.
std::shared_ptr<KWBitmap> KWBitmap::toBitmap()
{
    return std::static_pointer_cast<KWBitmap>(weak_from_this().lock());
}

// Lowers each colour byte to its pixel's alpha, the upper bound for a premultiplied colour: with
// alpha 100, colours 120, 90, 100 become 100, 90, 100. Just the two orders in the switch are
// handled; others return untouched.
void clampToAlpha(KWBitmap& bitmap)
{
    int alpha = -1;
    switch (bitmap.getChannelOrder()) {
    case KWPixelFormat::kRGBA8:
        alpha = 3;
        break;
    case KWPixelFormat::kARGB8:
        alpha = 0;
        break;
    default:
        return;
    }
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        unsigned char* p = bitmap.getRowAddress(y);
        for (int x = 0; x < bitmap.getWidth(); ++x, p += 4) {
            const unsigned char a = p[alpha];
            for (int c = 0; c < 4; ++c) {
                if (c != alpha)
                    p[c] = std::min(p[c], a);
            }
        }
    }
}
