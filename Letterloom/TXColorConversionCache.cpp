/*
 * Looks up and stores colour conversions in one bounded cache; both directions build their key
 * through keyOf, so a stored conversion is found again only with the same three components and the
 * same two identifiers in the same roles.
 */
#include <Letterloom/TXColorConversionCache.h>

TXColorConversionCache::ColorConversionKey TXColorConversionCache::keyOf(const KWColor& color,
                                                                         KWColorSpaceCache::ID first,
                                                                         KWColorSpaceCache::ID second)
{
    // The key declares second before first, hence this order. Both have the same type, so a swap
    // would compile unnoticed.
    return {color.getRed(), color.getGreen(), color.getBlue(), second, first};
}

std::optional<KWWorkingColorVector> TXColorConversionCache::workingColorFromColor(const KWColor& color,
                                                                                  KWColorSpaceCache::ID first,
                                                                                  KWColorSpaceCache::ID second)
{
    // The flag, not the returned value, tells a miss from a stored colour.
    bool found = false;
    KWWorkingColorVector stored = _cache.findValue(keyOf(color, first, second), found);
    if (!found)
        return std::nullopt;
    return stored;
}

void TXColorConversionCache::cacheColorConversion(const KWColor& color, const KWWorkingColorVector& converted,
                                                  KWColorSpaceCache::ID first, KWColorSpaceCache::ID second)
{
    _cache.addValue(keyOf(color, first, second), converted, 0);
}

std::size_t TXColorConversionCache::size() const { return static_cast<std::size_t>(_cache.getCount()); }
