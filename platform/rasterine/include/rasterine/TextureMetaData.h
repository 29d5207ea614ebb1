#pragma once

// The per-texture metadata map: values of any type stored under a
// four-character tag and the texture they describe.

#include <rasterine/AnyMap_Template.h>

#include <kernwell/KWSpinLock.h>

#include <cstdint>
#include <utility>

namespace Rasterine::Private {

class TextureImpl;

/// (tag, texture), ordered by the tag and then by the texture's address.
using TextureMetaDataKey = std::pair<std::uint32_t, TextureImpl*>;
using TextureMetaDataMap = AnyMap_Template<TextureMetaDataKey, KWSpinLock>;

/// A four-character tag as a number, first character in the high byte.
constexpr std::uint32_t makeTextureMetaDataTag(const char (&text)[5])
{
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16)
        | (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

/// bool: whether the texture has transparency.
inline constexpr std::uint32_t kTextureTagHasTransparency = 0x74726E73; // "trns"
/// bool: whether the transparency has been determined.
inline constexpr std::uint32_t kTextureTagTransparencyChecked = 0x7463686B; // "tchk"

/// KWColorSpaceHandle: the colour space the texture's pixels are in, when
/// whoever rendered them said so.
inline constexpr std::uint32_t kTextureTagColorSpace = 0x63737063; // "cspc"

static_assert(makeTextureMetaDataTag("trns") == kTextureTagHasTransparency);
static_assert(makeTextureMetaDataTag("tchk") == kTextureTagTransparencyChecked);
static_assert(makeTextureMetaDataTag("cspc") == kTextureTagColorSpace);

extern template class AnyMap_Template<TextureMetaDataKey, KWSpinLock>;

} // namespace Rasterine::Private
