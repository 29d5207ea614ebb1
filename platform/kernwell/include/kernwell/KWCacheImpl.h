#pragma once

#include <kernwell/KWEvictionHeap.h>
#include <kernwell/KWMutex.h>

#include <cstdint>
#include <limits>
#include <map>

/// The state and algorithms behind KWCache: an ordered map of entries plus a
/// min-heap on their last-use stamps. Every public operation holds the lock
/// for its whole duration (KWNoLock: nothing is held).
template <class Key, class Value, class Lock>
class KWCacheImpl {
public:
    static constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

    /// One cached entry.
    struct Data {
        Data(const Value& v, std::uint64_t c, std::uint64_t use) : value(v), cost(c), lastUse(use) {}

        Value value;
        std::uint64_t cost;
        std::uint64_t lastUse;
        std::uint64_t heapPosition = 0;
        /// The entry's key inside the map node, so that an evicted entry is
        /// erased by key in logarithmic time.
        const Key* key = nullptr;
    };

    KWCacheImpl(std::uint64_t maxCost, std::uint64_t maxCount, bool evictionEnabled)
        : _maxCost(maxCost), _maxCount(maxCount), _evictionEnabled(evictionEnabled)
    {
    }
    KWCacheImpl(const KWCacheImpl&) = delete;
    KWCacheImpl& operator=(const KWCacheImpl&) = delete;

    Value findValue(const Key& key, bool& found)
    {
        KWLockGuard<Lock> guard(_lock);
        const auto it = _entries.find(key);
        if (it == _entries.end()) {
            found = false;
            return Value();
        }
        found = true;
        Data& data = it->second;
        data.lastUse = ++_clock;
        _heap.update(&data);
        return data.value;
    }

    void addValue(const Key& key, const Value& value, std::uint64_t cost)
    {
        KWLockGuard<Lock> guard(_lock);
        if (_evictionEnabled && cost > _maxCost)
            return;

        const auto existing = _entries.find(key);
        if (existing != _entries.end()) {
            // A second add only refreshes recency and cost; the first value
            // stays.
            Data& data = existing->second;
            data.lastUse = ++_clock;
            _heap.update(&data);
            if (data.cost != cost) {
                _totalCost += cost - data.cost; // modulo 2^64, like the sum itself
                data.cost = cost;
                evictLocked();
            }
            return;
        }

        const std::uint64_t stamp = ++_clock;
        const auto inserted = _entries.try_emplace(key, value, cost, stamp).first;
        inserted->second.key = &inserted->first;
        try {
            _heap.push(&inserted->second);
        } catch (...) {
            _entries.erase(inserted);
            throw;
        }
        _totalCost += cost;
        evictLocked();
    }

    void evictIfNecessary()
    {
        KWLockGuard<Lock> guard(_lock);
        evictLocked();
    }

    void setMaxCost(std::uint64_t maxCost)
    {
        KWLockGuard<Lock> guard(_lock);
        _maxCost = maxCost;
        evictLocked();
    }

    void setMaxCount(std::uint64_t maxCount)
    {
        KWLockGuard<Lock> guard(_lock);
        _maxCount = maxCount;
        evictLocked();
    }

    /// Erases every entry (destroying the values), empties the heap and sets
    /// the total cost to 0.
    void removeAll()
    {
        KWLockGuard<Lock> guard(_lock);
        _heap.clear();
        _entries.clear();
        _totalCost = 0;
    }

    std::uint64_t getMaxCost()
    {
        KWLockGuard<Lock> guard(_lock);
        return _maxCost;
    }

    std::uint64_t getMaxCount()
    {
        KWLockGuard<Lock> guard(_lock);
        return _maxCount;
    }

    bool isEvictionEnabled() const { return _evictionEnabled; }

    std::uint64_t getTotalCost()
    {
        KWLockGuard<Lock> guard(_lock);
        return _totalCost;
    }

    std::uint64_t getCount()
    {
        KWLockGuard<Lock> guard(_lock);
        return _entries.size();
    }

    bool containsKey(const Key& key)
    {
        KWLockGuard<Lock> guard(_lock);
        return _entries.count(key) != 0;
    }

    /// True when the heap holds every entry once, in heap order.
    bool isConsistent()
    {
        KWLockGuard<Lock> guard(_lock);
        if (_heap.size() != _entries.size() || !_heap.isConsistent())
            return false;
        for (std::size_t i = 0; i < _heap.size(); ++i) {
            const auto it = _entries.find(*_heap.at(i)->key);
            if (it == _entries.end() || &it->second != _heap.at(i))
                return false;
        }
        return true;
    }

private:
    // Evicts least recently used entries until both limits hold. Both
    // comparisons are strict, so a total exactly at a limit stays.
    void evictLocked()
    {
        if (!_evictionEnabled)
            return;
        while ((_totalCost > _maxCost || _entries.size() > _maxCount) && !_heap.empty()) {
            Data* victim = _heap.top();
            _heap.remove(victim);
            _totalCost -= victim->cost;
            _entries.erase(_entries.find(*victim->key));
        }
    }

    Lock _lock;
    std::map<Key, Data> _entries;
    KWEvictionHeap<Data> _heap;
    std::uint64_t _clock = 0;
    std::uint64_t _totalCost = 0;
    std::uint64_t _maxCost;
    std::uint64_t _maxCount;
    bool _evictionEnabled;
};
