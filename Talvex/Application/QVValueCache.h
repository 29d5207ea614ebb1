#pragma once

#include <kernwell/KWMutex.h>
#include <paramlink/QVChannel.h>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <list>
#include <memory>

/// What a value cache does when a curve or a chain of the channel library
/// changes (QVChannel::valueGeneration).
enum class QVValueCacheEdits {
    kKept,    ///< nothing: its owner flushes it when what it caches changes
    kFlushed, ///< the next operation flushes first
};

/// A small cache of items keyed by an exact double (a time, a behaviour's
/// progress), the oldest first; a full cache drops its oldest item for a new
/// key. An item is a copyable value with a public `double key`. An item type
/// whose `clone()` answers a `std::unique_ptr` of the type itself (a
/// polymorphic base) is held by its clone and read back through
/// `assignFrom`, which answers false for an item of another class.
///
/// A caller looks a key up, computes without holding the lock, and adds the
/// result; two threads that compute one key both add, and the second
/// replaces the first. Adds from a computation that began before a flush
/// would put a stale result back: a computation takes the flush count when
/// it begins and hands it to add, which drops the item when the cache has
/// been flushed since.
///
/// A cache made with QVValueCacheEdits::kFlushed caches results read from
/// channels that hold only while no curve or chain has changed: every
/// operation that finds the value generation moved since the cache last
/// looked flushes first, so edits empty it even where no notification pass
/// follows them, and a computation that read across an edit is not kept.
///
/// Every operation works under one recursive lock (any thread).
template <class T>
class QVValueCache {
public:
    explicit QVValueCache(int capacity = 5, QVValueCacheEdits edits = QVValueCacheEdits::kKept)
        : _capacity(std::max(1, capacity)), _edits(edits),
          _generation(edits == QVValueCacheEdits::kFlushed ? QVChannel::valueGeneration() : 0)
    {
    }
    QVValueCache(const QVValueCache&) = delete;
    QVValueCache& operator=(const QVValueCache&) = delete;
    /// Deletes the items.
    virtual ~QVValueCache()
    {
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        _items.clear();
    }

    /// Copies the oldest item whose key equals `key` (exact equality: a NaN
    /// key never matches) into `out`; false when there is none (or, for a
    /// polymorphic item type, it is of another class than `out`).
    bool find(double key, T& out) const
    {
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        followEditsLocked();
        for (const auto& item : _items)
            if (item->key == key)
                return assign(out, *item);
        return false;
    }
    /// Removes every item with the item's key, then drops the oldest item
    /// when the cache is full, and appends a copy of the item.
    void add(const T& item)
    {
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        followEditsLocked();
        addLocked(item);
    }
    /// add, unless the cache has been flushed since the count `flushes` was
    /// taken (see getFlushCount).
    void add(const T& item, std::uint64_t flushes)
    {
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        followEditsLocked();
        if (flushes == _flushes)
            addLocked(item);
    }
    /// Removes every item and counts a flush.
    void flush()
    {
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        flushLocked();
    }
    /// Flushes, then keeps at most `capacity` items (at least 1).
    void resize(int capacity)
    {
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        flushLocked();
        _capacity = std::max(1, capacity);
    }
    /// Removes every item whose key equals the item's key exactly.
    void remove(const T& item)
    {
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        removeLocked(item.key);
    }

    /// The number of flushes so far (edits seen count as flushes): taken
    /// when a computation begins.
    std::uint64_t getFlushCount() const
    {
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        followEditsLocked();
        return _flushes;
    }
    int size() const
    {
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        followEditsLocked();
        return int(_items.size());
    }
    int getCapacity() const
    {
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        return _capacity;
    }
    QVValueCacheEdits getEdits() const { return _edits; }

private:
    static constexpr bool kPolymorphic = requires(const T& item) {
        { item.clone() } -> std::same_as<std::unique_ptr<T>>;
    };

    static std::unique_ptr<T> copy(const T& item)
    {
        if constexpr (kPolymorphic)
            return item.clone();
        else
            return std::make_unique<T>(item);
    }
    static bool assign(T& out, const T& held)
    {
        if constexpr (kPolymorphic) {
            return out.assignFrom(held);
        } else {
            out = held;
            return true;
        }
    }

    void removeLocked(double key)
    {
        _items.remove_if([&](const std::unique_ptr<T>& held) { return held->key == key; });
    }
    void addLocked(const T& item)
    {
        removeLocked(item.key);
        if (int(_items.size()) >= _capacity)
            _items.pop_front();
        _items.push_back(copy(item));
    }
    void flushLocked() const
    {
        _items.clear();
        ++_flushes;
    }
    /// Flushes when the cache follows edits and the value generation has
    /// moved since the last look.
    void followEditsLocked() const
    {
        if (_edits != QVValueCacheEdits::kFlushed)
            return;
        const std::uint64_t generation = QVChannel::valueGeneration();
        if (generation == _generation)
            return;
        _generation = generation;
        flushLocked();
    }

    // Mutable: a lookup that finds the channels edited flushes.
    mutable std::list<std::unique_ptr<T>> _items;
    int _capacity;
    QVValueCacheEdits _edits;
    mutable std::uint64_t _flushes = 0;
    mutable std::uint64_t _generation = 0;
    mutable KWRecursiveMutex _lock;
};
