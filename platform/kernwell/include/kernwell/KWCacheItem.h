#pragma once

#include <kernwell/KWHash128.h>
#include <kernwell/KernwellExport.h>

#include <cstdint>

/// What a KWObjectCache stores: an immutable item under a 128-bit key, with
/// the caller's cost (how dear it is to make again; kept for the caller) and
/// the number of bytes it counts against the cache's limit.
///
/// Items are held by std::shared_ptr: the cache holds one reference, a find
/// hands out others, and an item lives until the last one goes, evicted or
/// not. An item never changes after construction, so any thread may read it.
class KW_EXPORT KWCacheItem {
public:
    KWCacheItem(const KWHash128& key, std::uint32_t cost) : _key(key), _cost(cost) {}
    virtual ~KWCacheItem();
    KWCacheItem(const KWCacheItem&) = delete;
    KWCacheItem& operator=(const KWCacheItem&) = delete;

    const KWHash128& getKey() const { return _key; }
    std::uint32_t getCost() const { return _cost; }
    /// The bytes the item counts against the cache's limit.
    virtual std::uint64_t getSize() const = 0;

private:
    KWHash128 _key;
    std::uint32_t _cost;
};
