#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWWorkingColorVector.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

/// The colour conversions a text layer's glyphs made last: a plain colour
/// (red, green, blue in its own colour space, with the two colour-space
/// identifiers of the conversion) to its working colour. Ten entries; the
/// eleventh evicts the one least recently stored or found. Alpha is not
/// part of the key, so colours that differ only in alpha share an entry.
///
/// Threads: render threads look up and store at once; a mutex guards the
/// entries and answers are copies, so an eviction never leaves a caller
/// holding a freed colour.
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

private:
    struct ColorConversionKey {
        float red = 0, green = 0, blue = 0;
        KWColorSpaceCache::ID second{};
        KWColorSpaceCache::ID first{};
        friend bool operator==(const ColorConversionKey&, const ColorConversionKey&) = default;
    };
    struct Entry {
        ColorConversionKey key;
        KWWorkingColorVector color;
        std::uint64_t stamp = 0;
    };
    static ColorConversionKey keyOf(const KWColor& color, KWColorSpaceCache::ID first, KWColorSpaceCache::ID second);

    mutable std::mutex _mutex;
    std::vector<Entry> _entries;
    std::uint64_t _uses = 0;
};
