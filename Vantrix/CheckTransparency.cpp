/*
 * Decides whether a bitmap holds at least one pixel whose alpha is not full. The call operator
 * waits for the pending bitmap and hands it to check(), which reads the channel order and picks
 * the scan for the matching component type. The scan stops at the first such pixel, so a fully
 * opaque picture costs the most.
 */
#include <Vantrix/CheckTransparency.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWPixelFormat.h>

#include <cstdint>
#include <cstring>

namespace {

bool fullAlpha(std::uint8_t a) { return a == 255; }
bool fullAlpha(std::uint16_t a) { return a == 65535; }
bool fullAlpha(float a) { return a == 1.0f; } // false for a NaN

// Maps a component tag to its type in memory and its test for full alpha. Halves need a tag of
// their own because they are stored in 16 bits like the integers, where full is 65535, while a
// half of 1.0 has the bits 0x3C00.
template <class Component>
struct Stored {
    using Type = Component;
    static bool full(Type a) { return fullAlpha(a); }
};

template <>
struct Stored<VxHalfComponent> {
    using Type = std::uint16_t;
    static bool full(Type a) { return KWPixelFormat::halfToFloat(a) == 1.0f; }
};

} // namespace

template <class Component>
void checkTransparency(const KWBitmap& bitmap, int channels, int alphaIndex, bool& transparent)
{
    using Type = typename Stored<Component>::Type;
    transparent = false;
    const auto* rows = static_cast<const unsigned char*>(bitmap.getData());
    if (!rows || channels < 1 || alphaIndex < 0 || alphaIndex >= channels)
        return;
    const int width = bitmap.getWidth(), height = bitmap.getHeight();
    const std::size_t pixelBytes = sizeof(Type) * static_cast<std::size_t>(channels);
    for (int y = 0; y < height; ++y) {
        // Rows are found through getBytesPerRow(), since a padded row is longer than width times
        // pixelBytes.
        const unsigned char* pixel = rows + static_cast<std::size_t>(y) * bitmap.getBytesPerRow();
        for (int x = 0; x < width; ++x, pixel += pixelBytes) {
            Type a;
            // Copied out because the address need not be aligned for Type.
            std::memcpy(&a, pixel + sizeof(Type) * static_cast<std::size_t>(alphaIndex), sizeof(Type));
            if (!Stored<Component>::full(a)) {
                transparent = true;
                return;
            }
        }
    }
}

template void checkTransparency<std::uint8_t>(const KWBitmap&, int, int, bool&);
template void checkTransparency<std::uint16_t>(const KWBitmap&, int, int, bool&);
template void checkTransparency<VxHalfComponent>(const KWBitmap&, int, int, bool&);
template void checkTransparency<float>(const KWBitmap&, int, int, bool&);

CheckTransparency::CheckTransparency(std::shared_future<std::shared_ptr<KWBitmap>> bitmap)
    : _bitmap(std::move(bitmap))
{
}

bool CheckTransparency::operator()() const
{
    // get() blocks until the load ends and rethrows its exception; a future without a state must
    // not be asked.
    const std::shared_ptr<KWBitmap> bitmap = _bitmap.valid() ? _bitmap.get() : nullptr;
    return bitmap ? check(*bitmap) : false;
}

bool CheckTransparency::check(const KWBitmap& bitmap)
{
    const int order = bitmap.getChannelOrder();
    if (!KWPixelFormat::hasAlpha(order))
        return false;
    const int channels = KWPixelFormat::numChannels(order);
    const int alpha = KWPixelFormat::alphaIndex(order);
    bool transparent = false;
    if (KWPixelFormat::isHalfFloat(order))
        checkTransparency<VxHalfComponent>(bitmap, channels, alpha, transparent);
    else if (KWPixelFormat::isFloat(order))
        checkTransparency<float>(bitmap, channels, alpha, transparent);
    else if (KWPixelFormat::bitsPerChannel(order) == 16)
        checkTransparency<std::uint16_t>(bitmap, channels, alpha, transparent);
    else if (KWPixelFormat::bitsPerChannel(order) == 8)
        checkTransparency<std::uint8_t>(bitmap, channels, alpha, transparent);
    // A component depth that none of the scans covers counts as opaque.
    return transparent;
}
