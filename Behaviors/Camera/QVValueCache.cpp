#include "QVValueCache.h"

#include <algorithm>

QVValueCache::QVValueCache(int capacity) : _capacity(std::max(1, capacity)) {}

QVValueCache::~QVValueCache()
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    _items.clear();
}

bool QVValueCache::find(double key, QVValueCacheItem& out) const
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    for (const auto& item : _items)
        if (item->key == key)
            return out.assignFrom(*item);
    return false;
}

void QVValueCache::addLocked(const QVValueCacheItem& item)
{
    _items.remove_if([&](const std::unique_ptr<QVValueCacheItem>& held) { return held->key == item.key; });
    if (int(_items.size()) >= _capacity)
        _items.pop_front();
    _items.push_back(item.clone());
}

void QVValueCache::add(const QVValueCacheItem& item)
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    addLocked(item);
}

void QVValueCache::add(const QVValueCacheItem& item, std::uint64_t flushes)
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    if (flushes == _flushes)
        addLocked(item);
}

void QVValueCache::flush()
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    _items.clear();
    ++_flushes;
}

void QVValueCache::resize(int capacity)
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    flush();
    _capacity = std::max(1, capacity);
}

void QVValueCache::remove(const QVValueCacheItem& item)
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    const double key = item.key;
    _items.remove_if([&](const std::unique_ptr<QVValueCacheItem>& held) { return held->key == key; });
}

std::uint64_t QVValueCache::getFlushCount() const
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    return _flushes;
}

int QVValueCache::size() const
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    return int(_items.size());
}

int QVValueCache::getCapacity() const
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    return _capacity;
}
