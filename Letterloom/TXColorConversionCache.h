#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWCache.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWWorkingColorVector.h>

#include <cstdint>
#include <optional>
#include <tuple>

/// The colour conversions a text layer's glyphs made last: a plain colour
/// (red, green, blue in its own colour space, with the two colour-space
/// identifiers of the conversion) to its working colour. The kit's cache
/// with no cost limit, a count limit of ten and eviction on; every entry
/// costs 0, so the eleventh evicts the one least recently stored or found.
/// Alpha is not part of the key, so colours that differ only in alpha share
/// an entry.
///
/// Threads: render threads look up and store at once; the cache takes its
/// mutex for every call and answers are copies, so an eviction never leaves
/// a caller holding a freed colour.
class TX_EXPORT TXColorConversionCache {
public:
    static constexpr std::size_t kCapacity = 10;

    /// The working colour stored for the colour and the two identifiers;
    /// nothing on a miss. A hit counts as a use.
    std::optional<KWWorkingColorVector> workingColorFromColor(const KWColor& color, KWColorSpaceCache::ID first,
                                                              KWColorSpaceCache::ID second);
    /// Stores the conversion (a key already there keeps its colour and only
    /// counts as a use).
    void cacheColorConversion(const KWColor& color, const KWWorkingColorVector& converted,
                              KWColorSpaceCache::ID first, KWColorSpaceCache::ID second);
    std::size_t size() const;

    /// The cache's limits: no cost limit, kCapacity entries, eviction on.
    std::uint64_t getMaxCost() const { return _cache.getMaxCost(); }
    std::uint64_t getMaxCount() const { return _cache.getMaxCount(); }
    bool isEvictionEnabled() const { return _cache.isEvictionEnabled(); }

private:
    /// Compared field by field in this order.
    struct ColorConversionKey {
        float red = 0, green = 0, blue = 0;
        KWColorSpaceCache::ID second{};
        KWColorSpaceCache::ID first{};
        friend bool operator<(const ColorConversionKey& a, const ColorConversionKey& b)
        {
            return std::tie(a.red, a.green, a.blue, a.second, a.first) <
                   std::tie(b.red, b.green, b.blue, b.second, b.first);
        }
    };
    static ColorConversionKey keyOf(const KWColor& color, KWColorSpaceCache::ID first, KWColorSpaceCache::ID second);

    KWCache<ColorConversionKey, KWWorkingColorVector, KWMutex> _cache{
        KWCache<ColorConversionKey, KWWorkingColorVector, KWMutex>::kNoLimit, kCapacity, true};
};
