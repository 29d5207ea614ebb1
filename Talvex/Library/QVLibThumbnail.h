#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <memory>
#include <utility>

class KWBitmap;

/// Thumbnails of the library: pictures fitted to the thumbnail box.
namespace QVLibThumbnail {

inline constexpr std::uint32_t kBoxWidth = 288;
inline constexpr std::uint32_t kBoxHeight = 210;

/// The size of a width × height picture fitted to the box: the scale is the
/// larger of width / 288 and height / 210 (1 when that is 0), each side the
/// picture's divided by it, truncated, at least 1. Small pictures grow.
QV_EXPORT std::pair<std::uint32_t, std::uint32_t> boxSize(std::uint32_t width, std::uint32_t height);

/// The bitmap scaled to width × height (area-averaged when shrinking,
/// bilinear when growing); 8-bit four-channel bitmaps only, null otherwise.
QV_EXPORT std::shared_ptr<KWBitmap> scaled(const KWBitmap& source, std::uint32_t width, std::uint32_t height);

} // namespace QVLibThumbnail
