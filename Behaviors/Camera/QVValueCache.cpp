/*
 * Keeps a small list of computed results, each held as a clone and found by its double key. Public
 * calls take the recursive lock and then work through the Locked helpers. Lookups, additions and
 * the two counts first compare the channels' edit generation with the last one seen, and empty the
 * list if it moved.
 */
#include "QVValueCache.h"

#include <paramlink/QVChannel.h>

#include <algorithm>

QVValueCache::QVValueCache(int capacity)
    : _capacity(std::max(1, capacity)), _generation(QVChannel::valueGeneration())
{
}

QVValueCache::~QVValueCache()
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    _items.clear();
}

void QVValueCache::flushLocked() const
{
    _items.clear();
    ++_flushes;
}

void QVValueCache::followEditsLocked() const
{
    // Several edits between two calls cost one flush: from 7 to 9, _flushes rises by 1.
    const std::uint64_t generation = QVChannel::valueGeneration();
    if (generation == _generation)
        return;
    _generation = generation;
    flushLocked();
}

bool QVValueCache::find(double key, QVValueCacheItem& out) const
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    followEditsLocked();
    for (const auto& item : _items)
        if (item->key == key)
            return out.assignFrom(*item);
    return false;
}

void QVValueCache::addLocked(const QVValueCacheItem& item)
{
    // Dropping an equal key first keeps keys unique and moves the renewed item to the back, so the
    // front is the oldest addition.
    _items.remove_if([&](const std::unique_ptr<QVValueCacheItem>& held) { return held->key == item.key; });
    if (int(_items.size()) >= _capacity)
        _items.pop_front();
    _items.push_back(item.clone());
}

void QVValueCache::add(const QVValueCacheItem& item)
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    followEditsLocked();
    addLocked(item);
}

void QVValueCache::add(const QVValueCacheItem& item, std::uint64_t flushes)
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    followEditsLocked();
    // A result begun before a flush may rest on old values, so a changed count drops it.
    if (flushes == _flushes)
        addLocked(item);
}

void QVValueCache::flush()
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    flushLocked();
}

void QVValueCache::resize(int capacity)
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    // flush() locks again, which the recursive mutex allows.
    flush();
    _capacity = std::max(1, capacity);
}

void QVValueCache::remove(const QVValueCacheItem& item)
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    // The key is copied because the item may itself be destroyed by the removal.
    const double key = item.key;
    _items.remove_if([&](const std::unique_ptr<QVValueCacheItem>& held) { return held->key == key; });
}

std::uint64_t QVValueCache::getFlushCount() const
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    followEditsLocked();
    return _flushes;
}

int QVValueCache::size() const
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    followEditsLocked();
    return int(_items.size());
}

int QVValueCache::getCapacity() const
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    return _capacity;
}
