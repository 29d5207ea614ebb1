#pragma once

#include <Vantrix/VantrixExport.h>

#include <future>
#include <memory>

class KWBitmap;

/// Component types of the pixels `checkTransparency` scans: 8 and 16 bits
/// unsigned, half and full floats.
struct VxHalfComponent {};

/// Scans the rows of a bitmap whose components are of type Component, with
/// `channels` components per pixel and the alpha at `alphaIndex`, and sets
/// `transparent` at the first pixel whose alpha is not full (255, 65535 or
/// 1.0; a NaN alpha is not full). Leaves it false when every pixel is opaque.
/// Instantiated for std::uint8_t, std::uint16_t, VxHalfComponent and float.
template <class Component>
VX_EXPORT void checkTransparency(const KWBitmap& bitmap, int channels, int alphaIndex, bool& transparent);

/// Whether a loaded bitmap has any pixel that is not fully opaque. Waits for
/// the bitmap when called; a bitmap whose channel order has no alpha (or no
/// bitmap at all) is never transparent.
class VX_EXPORT CheckTransparency {
public:
    explicit CheckTransparency(std::shared_future<std::shared_ptr<KWBitmap>> bitmap);

    bool operator()() const;

    /// The answer for a bitmap at hand.
    static bool check(const KWBitmap& bitmap);

private:
    std::shared_future<std::shared_ptr<KWBitmap>> _bitmap;
};
