/*
 * Keeps glyph positions and rotations per time, with a hash per time and a recency list that
 * bounds them. Writes go through entry, which creates what is missing, and reads go through
 * lookup, which creates nothing. A pre-selected map overrides the time argument in both. Only
 * setHash and promoteTime put a time on the recency list, so a time that was only written to is
 * outside the reach of trimming and flush.
 */
#include <Letterloom/TXTimeGlyphPropertiesMap.h>

TXTimeGlyphPropertiesMap::GlyphMap& TXTimeGlyphPropertiesMap::glyphPropertiesMap(const CMTime& time)
{
    return _preSelected ? *_preSelected : _glyphs[time];
}

TXTimeGlyphPropertiesMap::GlyphMap& TXTimeGlyphPropertiesMap::preSelectGlyphMap(const CMTime& time)
{
    // The pointer stays good while other times are added, because std::map never moves its nodes;
    // only erasing this time ends it.
    _preSelected = &_glyphs[time];
    return *_preSelected;
}

TXTimeGlyphPropertiesMap::GlyphProperties& TXTimeGlyphPropertiesMap::entry(const CMTime& time, std::uint32_t glyph)
{
    return glyphPropertiesMap(time)[glyph];
}

const TXTimeGlyphPropertiesMap::GlyphProperties* TXTimeGlyphPropertiesMap::lookup(const CMTime& time,
                                                                                   std::uint32_t glyph)
{
    const GlyphMap* map = _preSelected;
    if (!map) {
        auto found = _glyphs.find(time);
        if (found == _glyphs.end())
            return nullptr;
        map = &found->second;
    }
    if (map->empty())
        return nullptr;
    auto it = map->find(glyph);
    // The empty check above is what makes std::prev valid here. With entries 0, 1 and 2, glyph 7
    // reads entry 2.
    return it != map->end() ? &it->second : &std::prev(map->end())->second;
}

void TXTimeGlyphPropertiesMap::setPosition(const CMTime& time, std::uint32_t glyph, const KWVector3<double>& position)
{
    entry(time, glyph).position = position;
}

void TXTimeGlyphPropertiesMap::setPathRotation(const CMTime& time, std::uint32_t glyph,
                                               const KWVector3<double>& rotation)
{
    entry(time, glyph).pathRotation = rotation;
}

KWVector3<double> TXTimeGlyphPropertiesMap::getPosition(const CMTime& time, std::uint32_t glyph)
{
    const GlyphProperties* p = lookup(time, glyph);
    return p ? p->position : KWVector3<double>{};
}

KWVector3<double> TXTimeGlyphPropertiesMap::getPathRotation(const CMTime& time, std::uint32_t glyph)
{
    const GlyphProperties* p = lookup(time, glyph);
    return p ? p->pathRotation : KWVector3<double>{};
}

void TXTimeGlyphPropertiesMap::setHash(const CMTime& time, const KWHash128& hash)
{
    // Trimming comes before storing, so the new hash survives even when time itself is among the
    // evicted. At 25 times, eight go and 17 stay before time is promoted.
    if (_recency.size() >= kMaxTimes) {
        for (int i = 0; i < kEvictedPerTrim && !_recency.empty(); ++i) {
            // A copy, since pop_back destroys the element that evict would otherwise refer to.
            const CMTime oldest = _recency.back();
            _recency.pop_back();
            evict(oldest);
        }
    }
    _hashes[time] = hash;
    promoteTime(time);
}

KWHash128 TXTimeGlyphPropertiesMap::getHash(const CMTime& time) const
{
    auto found = _hashes.find(time);
    return found != _hashes.end() ? found->second : KWHash128{};
}

void TXTimeGlyphPropertiesMap::promoteTime(const CMTime& time)
{
    for (auto it = _recency.begin(); it != _recency.end(); ++it)
        if (CMTimeCompare(*it, time) == 0) {
            // The erase invalidates the iterator, so the loop must stop here; a time is listed at
            // most once.
            _recency.erase(it);
            break;
        }
    _recency.push_front(time);
}

// Leaves the recency list alone: callers in this class pop the time first.
void TXTimeGlyphPropertiesMap::evict(const CMTime& time)
{
    if (auto found = _glyphs.find(time); found != _glyphs.end()) {
        if (_preSelected == &found->second)
            _preSelected = nullptr;
        _glyphs.erase(found);
    }
    _hashes.erase(time);
}

void TXTimeGlyphPropertiesMap::flush()
{
    while (_recency.size() > 1) {
        const CMTime oldest = _recency.back();
        _recency.pop_back();
        evict(oldest);
    }
}
