#pragma once

#include <kernwell/KWCacheImpl.h>
#include <kernwell/KWNoLock.h>

#include <cstdint>
#include <memory>

/// A key/value cache with least-recently-used eviction under two limits: the
/// total cost of the entries (each carries a cost given by the caller) and
/// their number. Both limits start at the largest unsigned 64-bit value (no
/// limit); eviction compares strictly, so a total exactly at a limit stays.
///
/// Key needs a strict weak order through `<`; Value must be default- and
/// copy-constructible. Lock is KWNoLock (the owner serialises every call,
/// reads included, since a find updates the recency order) or KWMutex (each
/// operation holds the cache's mutex).
///
/// Find, add and each eviction cost O(log n).
template <class Key, class Value, class Lock>
class KWCache {
public:
    using Impl = KWCacheImpl<Key, Value, Lock>;
    static constexpr std::uint64_t kNoLimit = Impl::kNoLimit;

    /// With evictionEnabled false the cache never evicts and accepts every
    /// cost; the limits are then only stored.
    explicit KWCache(std::uint64_t maxCost = kNoLimit, std::uint64_t maxCount = kNoLimit,
                     bool evictionEnabled = true)
        : _impl(std::make_unique<Impl>(maxCost, maxCount, evictionEnabled))
    {
    }

    /// Destroys every stored value.
    ~KWCache()
    {
        _impl->removeAll();
        _impl.reset();
    }

    KWCache(const KWCache&) = delete;
    KWCache& operator=(const KWCache&) = delete;

    /// On a hit sets found to true, makes the entry the most recently used
    /// and returns a copy of its value. On a miss sets found to false and
    /// returns a default-constructed Value, leaving the cache unchanged.
    /// Const for the caller, but a hit updates the recency order.
    Value findValue(const Key& key, bool& found) const { return _impl->findValue(key, found); }

    /// Stores a copy of value under key with the given cost, then evicts
    /// least recently used entries until both limits hold.
    ///
    /// A cost above the maximum cost stores (and evicts) nothing. Adding
    /// under a key already present keeps the stored value: it only makes the
    /// entry the most recently used and takes the new cost.
    void addValue(const Key& key, const Value& value, std::uint64_t cost)
    {
        _impl->addValue(key, value, cost);
    }

    /// Evicts least recently used entries until both limits hold.
    void evictIfNecessary() { _impl->evictIfNecessary(); }

    /// Sets the limit and evicts down to it at once.
    void setMaxCost(std::uint64_t maxCost) { _impl->setMaxCost(maxCost); }
    /// Sets the limit and evicts down to it at once.
    void setMaxCount(std::uint64_t maxCount) { _impl->setMaxCount(maxCount); }

    std::uint64_t getMaxCost() const { return _impl->getMaxCost(); }
    std::uint64_t getMaxCount() const { return _impl->getMaxCount(); }
    bool isEvictionEnabled() const { return _impl->isEvictionEnabled(); }
    std::uint64_t getTotalCost() const { return _impl->getTotalCost(); }
    /// The number of entries.
    std::uint64_t getCount() const { return _impl->getCount(); }
    /// Whether key has an entry; does not touch the recency order.
    bool containsKey(const Key& key) const { return _impl->containsKey(key); }

    /// Consistency check of the internal structures, for tests.
    bool isConsistent() const { return _impl->isConsistent(); }

private:
    std::unique_ptr<Impl> _impl;
};
