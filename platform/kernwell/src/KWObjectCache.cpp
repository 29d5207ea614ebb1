#include <kernwell/KWObjectCache.h>

#include <kernwell/KWCache.h>
#include <kernwell/KWCacheItem.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWNoLock.h>

#include <utility>

// The entries live in a KWCache whose cost is the item's size in bytes; the
// mutex here (not the KWCache's own) makes "is the key taken, else add" one
// step. Items are destroyed under the mutex when evicted, so an item's
// destructor must not call back into its cache.
class KWObjectCache::Impl {
public:
    explicit Impl(std::uint64_t maxBytes) : cache(maxBytes) {}

    mutable KWMutex mutex;
    KWCache<KWHash128, std::shared_ptr<KWCacheItem>, KWNoLock> cache;
};

KWObjectCache::KWObjectCache(std::uint64_t maxBytes) : _impl(std::make_unique<Impl>(maxBytes)) {}

KWObjectCache::~KWObjectCache() = default;

bool KWObjectCache::add(std::shared_ptr<KWCacheItem> item)
{
    if (!item)
        return false;
    const KWHash128 key = item->getKey();
    const std::uint64_t size = item->getSize();
    KWLockGuard<KWMutex> guard(_impl->mutex);
    if (_impl->cache.containsKey(key)) {
        bool found = false;
        (void)_impl->cache.findValue(key, found);
        return false;
    }
    if (size > _impl->cache.getMaxCost())
        return false;
    _impl->cache.addValue(key, item, size);
    return true;
}

std::shared_ptr<KWCacheItem> KWObjectCache::find(const KWHash128& key) const
{
    KWLockGuard<KWMutex> guard(_impl->mutex);
    bool found = false;
    return _impl->cache.findValue(key, found);
}

bool KWObjectCache::contains(const KWHash128& key) const
{
    KWLockGuard<KWMutex> guard(_impl->mutex);
    return _impl->cache.containsKey(key);
}

void KWObjectCache::setMaxBytes(std::uint64_t maxBytes)
{
    KWLockGuard<KWMutex> guard(_impl->mutex);
    _impl->cache.setMaxCost(maxBytes);
}

std::uint64_t KWObjectCache::getMaxBytes() const
{
    KWLockGuard<KWMutex> guard(_impl->mutex);
    return _impl->cache.getMaxCost();
}

std::uint64_t KWObjectCache::getBytes() const
{
    KWLockGuard<KWMutex> guard(_impl->mutex);
    return _impl->cache.getTotalCost();
}

std::uint64_t KWObjectCache::getCount() const
{
    KWLockGuard<KWMutex> guard(_impl->mutex);
    return _impl->cache.getCount();
}

void KWObjectCache::removeAll()
{
    KWLockGuard<KWMutex> guard(_impl->mutex);
    const std::uint64_t count = _impl->cache.getMaxCount();
    _impl->cache.setMaxCount(0);
    _impl->cache.setMaxCount(count);
}
