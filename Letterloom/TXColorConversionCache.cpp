#include <Letterloom/TXColorConversionCache.h>

#include <algorithm>

TXColorConversionCache::ColorConversionKey TXColorConversionCache::keyOf(const KWColor& color,
                                                                         KWColorSpaceCache::ID first,
                                                                         KWColorSpaceCache::ID second)
{
    return {color.getRed(), color.getGreen(), color.getBlue(), second, first};
}

std::optional<KWWorkingColorVector> TXColorConversionCache::workingColorFromColor(const KWColor& color,
                                                                                  KWColorSpaceCache::ID first,
                                                                                  KWColorSpaceCache::ID second)
{
    const ColorConversionKey key = keyOf(color, first, second);
    std::lock_guard<std::mutex> lock(_mutex);
    for (Entry& entry : _entries)
        if (entry.key == key) {
            entry.stamp = ++_uses;
            return entry.color;
        }
    return std::nullopt;
}

void TXColorConversionCache::cacheColorConversion(const KWColor& color, const KWWorkingColorVector& converted,
                                                  KWColorSpaceCache::ID first, KWColorSpaceCache::ID second)
{
    const ColorConversionKey key = keyOf(color, first, second);
    std::lock_guard<std::mutex> lock(_mutex);
    for (Entry& entry : _entries)
        if (entry.key == key) {
            entry.stamp = ++_uses;
            return;
        }
    _entries.push_back({key, converted, ++_uses});
    if (_entries.size() > kCapacity)
        _entries.erase(std::min_element(_entries.begin(), _entries.end(),
                                        [](const Entry& a, const Entry& b) { return a.stamp < b.stamp; }));
}

std::size_t TXColorConversionCache::size() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _entries.size();
}
