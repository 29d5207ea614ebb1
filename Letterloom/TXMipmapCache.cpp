/*
 * Keeps mipmap chains in a recency list with a map from key to list position, both guarded by one
 * mutex. Lookups and stores move an entry to the front, and eviction takes entries from the back
 * while updating the map and the byte total with them.
 */
#include <Letterloom/TXMipmapCache.h>

#include <Letterloom/TXCachedMipmap.h>

#include <iterator>

TXMipmapCache::TXMipmapCache(std::size_t maxEntries, std::size_t maxBytes)
    : _maxEntries(maxEntries), _maxBytes(maxBytes)
{
}

TXMipmapCache& TXMipmapCache::shared()
{
    // Never destroyed: render threads may still reach it while the process
    // exits.
    static auto* cache = new TXMipmapCache();
    return *cache;
}

std::shared_ptr<TXCachedMipmap> TXMipmapCache::find(const KWHash128& key, Info* info)
{
    std::lock_guard lock(_lock);
    auto found = _index.find(key);
    if (found == _index.end())
        return nullptr;
    // Splicing relinks the node without copying it, so the iterator held in the index stays valid.
    _order.splice(_order.begin(), _order, found->second);
    if (info)
        *info = found->second->info;
    return found->second->mipmap;
}

void TXMipmapCache::store(const KWHash128& key, std::shared_ptr<TXCachedMipmap> mipmap, const Info& info)
{
    if (!mipmap)
        return;
    const std::size_t cost = mipmap->getCacheCost();
    // Replaced and evicted chains are released outside the lock.
    std::shared_ptr<TXCachedMipmap> replaced;
    // Declared before the lock's scope, so evicted chains are destroyed after the mutex is
    // released.
    std::list<Entry> dropped;
    {
        std::lock_guard lock(_lock);
        auto found = _index.find(key);
        if (found != _index.end()) {
            Entry& entry = *found->second;
            // The old cost comes off before the new one is added below; otherwise replacing a
            // chain would count it twice.
            _bytes -= entry.cost;
            replaced = std::move(entry.mipmap);
            entry.mipmap = std::move(mipmap);
            entry.info = info;
            entry.cost = cost;
            _order.splice(_order.begin(), _order, found->second);
        } else {
            _order.push_front(Entry{key, std::move(mipmap), info, cost});
            _index.emplace(key, _order.begin());
        }
        _bytes += cost;
        evictLocked(dropped);
    }
}

void TXMipmapCache::evictLocked(std::list<Entry>& dropped)
{
    // An entry limit of zero empties the list, so even the chain just stored goes. With a byte
    // limit of 100 and costs 60, 30, then 50, the total of 140 drops the 60 and stops at 80.
    const std::size_t keep = _maxEntries == 0 ? 0 : 1;
    while (_order.size() > keep && (_order.size() > _maxEntries || _bytes > _maxBytes)) {
        Entry& last = _order.back();
        _bytes -= last.cost;
        _index.erase(last.key);
        dropped.splice(dropped.begin(), _order, std::prev(_order.end()));
    }
}

void TXMipmapCache::clear()
{
    std::list<Entry> dropped;
    {
        std::lock_guard lock(_lock);
        dropped.swap(_order);
        _index.clear();
        _bytes = 0;
    }
}

void TXMipmapCache::setLimits(std::size_t maxEntries, std::size_t maxBytes)
{
    // Locals are destroyed in reverse order: the lock goes first, then the dropped chains.
    std::list<Entry> dropped;
    std::lock_guard lock(_lock);
    _maxEntries = maxEntries;
    _maxBytes = maxBytes;
    evictLocked(dropped);
}

std::size_t TXMipmapCache::entries() const
{
    std::lock_guard lock(_lock);
    return _order.size();
}

std::size_t TXMipmapCache::bytes() const
{
    std::lock_guard lock(_lock);
    return _bytes;
}

bool TXMipmapCache::contains(const KWHash128& key) const
{
    std::lock_guard lock(_lock);
    return _index.count(key) != 0;
}
