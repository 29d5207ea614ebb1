// The transparency check of loaded bitmaps: per channel order, the alpha
// position that is read and the value that counts as opaque; orders without
// alpha are never transparent.

#include <Vantrix/CheckTransparency.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWPixelFormat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Order = KWPixelFormat::ChannelOrder;

/// A 3 × 2 bitmap of the order with every component at its full value:
/// opaque white.
std::shared_ptr<KWBitmap> opaque(Order order)
{
    std::shared_ptr<KWBitmap> b = KWCreateBitmap(3, 2, order, KWColorSpaceHandle());
    const int channels = KWPixelFormat::numChannels(order);
    const int bits = KWPixelFormat::bitsPerChannel(order);
    for (int y = 0; y < b->getHeight(); ++y) {
        auto* row = static_cast<unsigned char*>(b->getData()) + static_cast<std::size_t>(y) * b->getBytesPerRow();
        for (int i = 0; i < b->getWidth() * channels; ++i) {
            if (KWPixelFormat::isHalfFloat(order)) {
                const std::uint16_t one = 0x3C00;
                std::memcpy(row + 2 * i, &one, 2);
            } else if (KWPixelFormat::isFloat(order)) {
                const float one = 1.0f;
                std::memcpy(row + 4 * i, &one, 4);
            } else if (bits == 16) {
                const std::uint16_t one = 65535;
                std::memcpy(row + 2 * i, &one, 2);
            } else {
                row[i] = 255;
            }
        }
    }
    return b;
}

/// Writes the raw component `bytes` (of the order's component size) into
/// component `index` of pixel (x, y).
void poke(KWBitmap& b, int x, int y, int index, const void* bytes)
{
    const Order order = b.getChannelOrder();
    const int size = KWPixelFormat::bitsPerChannel(order) / 8;
    auto* pixel = static_cast<unsigned char*>(b.getData()) + static_cast<std::size_t>(y) * b.getBytesPerRow()
                  + static_cast<std::size_t>(x * KWPixelFormat::numChannels(order) + index) * size;
    std::memcpy(pixel, bytes, static_cast<std::size_t>(size));
}

/// A value just below full alpha in the order's component type.
void nearlyFull(Order order, unsigned char out[4])
{
    if (KWPixelFormat::isHalfFloat(order)) {
        const std::uint16_t v = 0x3BFF; // 0.99951, the half below 1
        std::memcpy(out, &v, 2);
    } else if (KWPixelFormat::isFloat(order)) {
        const float v = 0.999f;
        std::memcpy(out, &v, 4);
    } else if (KWPixelFormat::bitsPerChannel(order) == 16) {
        const std::uint16_t v = 65534;
        std::memcpy(out, &v, 2);
    } else {
        out[0] = 254;
    }
}

/// Pixel memory handed to a bitmap.
struct Bytes : KWBitmap::Storage {
    explicit Bytes(std::vector<unsigned char> b) : bytes(std::move(b)) {}
    void* getData() override { return bytes.data(); }
    std::size_t getSize() const override { return bytes.size(); }
    std::vector<unsigned char> bytes;
};

bool checkNow(const std::shared_ptr<KWBitmap>& b)
{
    std::promise<std::shared_ptr<KWBitmap>> p;
    p.set_value(b);
    return CheckTransparency(p.get_future().share())();
}

TEST(CheckTransparency, TheAlphaOfEachOrderDecides)
{
    struct Case {
        Order order;
        int alphaIndex; // where the order keeps its alpha
    } cases[] = {
        {KWPixelFormat::kGrayAlpha8, 1},    {KWPixelFormat::kGrayAlpha16, 1}, {KWPixelFormat::kGrayAlphaHalf, 1},
        {KWPixelFormat::kGrayAlphaFloat, 1}, {KWPixelFormat::kARGB8, 0},      {KWPixelFormat::kABGR8, 0},
        {KWPixelFormat::kRGBA8, 3},          {KWPixelFormat::kBGRA8, 3},      {KWPixelFormat::kRGBA16, 3},
        {KWPixelFormat::kRGBAHalf, 3},       {KWPixelFormat::kRGBAFloat, 3},  {KWPixelFormat::kARGBHalf, 0},
        {KWPixelFormat::kARGBFloat, 0},
    };
    for (const Case& c : cases) {
        std::shared_ptr<KWBitmap> b = opaque(c.order);
        EXPECT_FALSE(checkNow(b)) << "opaque, order " << c.order;
        unsigned char value[4];
        nearlyFull(c.order, value);
        // A colour channel below full changes nothing.
        poke(*b, 2, 1, c.alphaIndex == 0 ? 1 : 0, value);
        EXPECT_FALSE(checkNow(b)) << "a colour below full, order " << c.order;
        // The last pixel's alpha just below full makes the bitmap transparent.
        poke(*b, 2, 1, c.alphaIndex, value);
        EXPECT_TRUE(checkNow(b)) << "alpha below full, order " << c.order;
    }
}

TEST(CheckTransparency, ANaNAlphaIsNotFull)
{
    for (Order order : {KWPixelFormat::kRGBAFloat, KWPixelFormat::kRGBAHalf}) {
        std::shared_ptr<KWBitmap> b = opaque(order);
        if (order == KWPixelFormat::kRGBAFloat) {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            poke(*b, 0, 0, 3, &nan);
        } else {
            const std::uint16_t nan = 0x7E00;
            poke(*b, 0, 0, 3, &nan);
        }
        EXPECT_TRUE(checkNow(b)) << order;
    }
}

TEST(CheckTransparency, OrdersWithoutAlphaAndMissingBitmapsAreNeverTransparent)
{
    for (Order order : {KWPixelFormat::kGray8, KWPixelFormat::kGray16, KWPixelFormat::kGrayHalf,
                        KWPixelFormat::kGrayFloat, KWPixelFormat::kRGB16}) {
        // Zero-filled: every component 0, which would be transparent alpha.
        std::shared_ptr<KWBitmap> b = KWCreateBitmap(4, 4, order, KWColorSpaceHandle());
        EXPECT_FALSE(checkNow(b)) << order;
    }
    EXPECT_FALSE(checkNow(nullptr));
    EXPECT_FALSE(CheckTransparency(std::shared_future<std::shared_ptr<KWBitmap>>())());
}

TEST(CheckTransparency, RowsAreSteppedByTheirStride)
{
    // Rows of three RGBA pixels padded to 16 bytes: the padding (zero) is
    // never read as alpha, and the second row's pixels are.
    auto storage = std::make_unique<Bytes>(std::vector<unsigned char>(2 * 16, 255));
    std::vector<unsigned char>& memory = storage->bytes;
    std::memset(memory.data() + 12, 0, 4);
    std::memset(memory.data() + 28, 0, 4);
    KWBitmap b(3, 2, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), std::move(storage), 16);
    EXPECT_FALSE(CheckTransparency::check(b));
    memory[16 + 4 + 3] = 0; // alpha of pixel (1, 1)
    EXPECT_TRUE(CheckTransparency::check(b));
}

} // namespace
