#pragma once

#include <Behaviors/BehaviorsExport.h>

#include "QVValueCacheItem.h"

#include <kernwell/KWMutex.h>

#include <cstdint>
#include <list>
#include <memory>

/// A small cache of results keyed by an exact double (a camera behaviour's
/// progress), the oldest first; a full cache drops its oldest item for a
/// new key. A behaviour looks a key up, computes without holding the lock,
/// and adds the result; two threads that compute one key both add, and the
/// second replaces the first.
///
/// Adds from a computation that began before a flush would put a stale
/// result back: a computation takes the flush count when it begins and
/// hands it to add, which drops the item when the cache has been flushed
/// since.
///
/// A result is read from channels, so it holds only while no curve or
/// chain has changed (QVChannel::valueGeneration): every operation that
/// finds the number moved since the cache last looked flushes first. Edits
/// thus empty the cache even where no notification pass follows them (a
/// document without notifications), and a computation that read across an
/// edit is not kept.
///
/// Every operation works under one recursive lock (any thread).
class BH_EXPORT QVValueCache {
public:
    explicit QVValueCache(int capacity = 5);
    QVValueCache(const QVValueCache&) = delete;
    QVValueCache& operator=(const QVValueCache&) = delete;
    virtual ~QVValueCache();

    /// Copies the oldest item whose key equals `key` (exact equality: a NaN
    /// key never matches) into `out`; false when there is none or it is of
    /// another class than `out`.
    virtual bool find(double key, QVValueCacheItem& out) const;
    /// Replaces every item with the item's key, dropping the oldest item
    /// first when the cache is full.
    virtual void add(const QVValueCacheItem& item);
    /// add, unless the cache has been flushed since the count `flushes`
    /// was taken (see getFlushCount).
    void add(const QVValueCacheItem& item, std::uint64_t flushes);
    /// Removes every item and counts a flush.
    virtual void flush();
    /// Flushes, then keeps at most `capacity` items (at least 1).
    virtual void resize(int capacity);
    /// Removes every item with the item's key.
    virtual void remove(const QVValueCacheItem& item);

    /// The number of flushes so far (edits seen count as flushes): taken
    /// when a computation begins.
    std::uint64_t getFlushCount() const;
    int size() const;
    int getCapacity() const;

private:
    void addLocked(const QVValueCacheItem& item);
    /// Flushes when the value generation has moved since the last look.
    void followEditsLocked() const;
    void flushLocked() const;

    // Mutable: a lookup that finds the channels edited flushes.
    mutable std::list<std::unique_ptr<QVValueCacheItem>> _items;
    int _capacity;
    mutable std::uint64_t _flushes = 0;
    mutable std::uint64_t _generation = 0;
    mutable KWRecursiveMutex _lock;
};
