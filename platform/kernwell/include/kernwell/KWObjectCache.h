#pragma once

#include <kernwell/KWHash128.h>
#include <kernwell/KernwellExport.h>

#include <cstdint>
#include <memory>

class KWCacheItem;

/// A byte-bounded cache of shared items under 128-bit keys, safe for use
/// from any number of threads at once.
///
/// The cache keeps items while the sum of their sizes (KWCacheItem::getSize)
/// stays within its limit; beyond it the least recently used items (added or
/// found) leave first. An item larger than the limit is not stored. The
/// first item stored under a key stays: adding another under the same key
/// only marks the stored one as used. A limit of 0 empties the cache.
///
/// Evicted items live on while a finder still holds them.
class KW_EXPORT KWObjectCache {
public:
    explicit KWObjectCache(std::uint64_t maxBytes);
    ~KWObjectCache();
    KWObjectCache(const KWObjectCache&) = delete;
    KWObjectCache& operator=(const KWObjectCache&) = delete;

    /// Stores item (null is ignored) and evicts down to the limit. True when
    /// the item was stored; false when it is too large or its key is taken.
    bool add(std::shared_ptr<KWCacheItem> item);
    /// The item under key, marked as the most recently used; null when absent.
    std::shared_ptr<KWCacheItem> find(const KWHash128& key) const;
    /// Whether an item is stored under key; does not mark it as used.
    bool contains(const KWHash128& key) const;

    /// Sets the limit in bytes and evicts down to it at once.
    void setMaxBytes(std::uint64_t maxBytes);
    std::uint64_t getMaxBytes() const;
    /// The bytes and number of the stored items.
    std::uint64_t getBytes() const;
    std::uint64_t getCount() const;
    /// Drops every item.
    void removeAll();

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};
