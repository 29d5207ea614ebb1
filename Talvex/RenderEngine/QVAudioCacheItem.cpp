/*
 * Keeps shared cache totals in step with the lifetime of an audio block.
 */
#include <Talvex/RenderEngine/QVAudioCacheItem.h>

#include <Talvex/RenderEngine/QVCacheTotals.h>

QVAudioCacheItem::QVAudioCacheItem(const KWHash128& key, std::uint32_t cost, std::shared_ptr<KWAudioBuffer> buffer,
                                   std::uint64_t bufferBytes, std::uint64_t firstSample, QVCacheTotals* totals)
    : KWCacheItem(key, cost),
      _size(bufferBytes + kOverhead),
      _buffer(std::move(buffer)),
      _bufferBytes(bufferBytes),
      _firstSample(firstSample),
      _totals(totals)
{
    // The totals count the buffer alone, while getSize adds the overhead: 1000 bytes count as 1000
    // here and 1056 there.
    if (_totals)
        _totals->add(_bufferBytes);
}

QVAudioCacheItem::~QVAudioCacheItem()
{
    // The totals are not owned, so they must outlive the item.
    if (_totals)
        _totals->subtract(_bufferBytes);
}
