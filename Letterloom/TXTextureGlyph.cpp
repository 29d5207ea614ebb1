/*
 * Keeps a small, mutex-guarded cache of glyph metrics whose age is tracked by an insertion
 * counter; readers get shared ownership of a rep.
 */
#include <Letterloom/TXTextureGlyph.h>

#include <mutex>

TXTextureGlyph::~TXTextureGlyph()
{
    std::lock_guard lock(metricsMutex);
    metricsCache.clear();
}

void TXTextureGlyph::cacheMetrics(const KWHash128& key, TXTextureGlyphRep* rep)
{
    std::shared_ptr<const TXTextureGlyphRep> owned(rep);
    std::lock_guard lock(metricsMutex);
    // The counter counts insertions, not entries, so filing one key again also advances it. At 64,
    // stamps 0 to 31 are erased, 32 to 63 become 0 to 31, and the new entry gets 32.
    if (insertCount >= kMetricsCacheLimit) {
        for (auto it = metricsCache.begin(); it != metricsCache.end();) {
            if (it->second.stamp >= kMetricsCacheTrim) {
                it->second.stamp -= kMetricsCacheTrim;
                ++it;
            } else {
                it = metricsCache.erase(it);
            }
        }
        insertCount -= kMetricsCacheTrim;
    }
    Entry& entry = metricsCache[key];
    entry.rep = std::move(owned);
    entry.stamp = insertCount++;
}

std::shared_ptr<const TXTextureGlyphRep> TXTextureGlyph::getCachedMetrics(const KWHash128& key)
{
    std::lock_guard lock(metricsMutex);
    const auto found = metricsCache.find(key);
    return found == metricsCache.end() ? nullptr : found->second.rep;
}

std::size_t TXTextureGlyph::getNumberOfCachedMetrics()
{
    std::lock_guard lock(metricsMutex);
    return metricsCache.size();
}
