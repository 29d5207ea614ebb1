#pragma once

#include <Talvex/RenderEngine/QVSimpleImageCache.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

/// Slots of simple hash caches (capacity 1 each) under one recursive lock.
/// Looking up a slot beyond the end grows the array to it; storing there
/// does nothing.
template <class Cache, class Value>
class QVSimpleHashCacheArray {
public:
    Value findTexture(std::uint64_t slot, const KWHash128& key)
    {
        std::lock_guard lock(_mutex);
        if (slot >= _caches.max_size())
            return Value();
        if (_caches.size() < slot + 1)
            _caches.resize(slot + 1);
        return _caches[slot].findTexture(key);
    }
    void storeTexture(std::uint64_t slot, const KWHash128& key, const Value& value)
    {
        std::lock_guard lock(_mutex);
        if (slot < _caches.size())
            _caches[slot].storeTexture(key, value);
    }
    /// Drops every slot.
    void clear()
    {
        std::lock_guard lock(_mutex);
        _caches.clear();
    }
    /// Empties one slot (when it exists).
    void clear(std::uint64_t slot)
    {
        std::lock_guard lock(_mutex);
        if (slot < _caches.size())
            _caches[slot].clear();
    }

    std::size_t getSlotCount() const
    {
        std::lock_guard lock(_mutex);
        return _caches.size();
    }

private:
    mutable std::recursive_mutex _mutex;
    std::vector<Cache> _caches;
};

/// Frame textures of footage, one slot per use.
class QVSimpleCacheArray : public QVSimpleHashCacheArray<QVSimpleImageCache, std::shared_ptr<RSTexture>> {};

/// The host's images (held, not retained), one slot per use.
class QVSimpleRBCacheArray : public QVSimpleHashCacheArray<QVSimpleRBImageCache, RBImage*> {};
