#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWRect.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class TXCachedMipmap;

/// The process's glyph mipmap chains by key, with what each was built for,
/// most recently used first, bounded by a byte count (each chain charged by
/// its images and textures, TXCachedMipmap::getCacheCost) and an entry count.
/// An evicted chain takes its record with it; nodes still sampling it keep
/// it alive through their shared pointers.
///
/// Threads: any thread; one lock guards the lists.
class TX_EXPORT TXMipmapCache {
public:
    /// What a chain was built for: level 0's glyph scale (absolute values),
    /// its rectangle, and whether the glyph was drawn smaller than asked.
    struct Info {
        double scaleX = 0.0;
        double scaleY = 0.0;
        KWRect<double> rect{0, 0, -1, -1};
        bool clamped = false;
    };

    static constexpr std::size_t kDefaultEntries = 4096;
    static constexpr std::size_t kDefaultBytes = std::size_t(256) << 20;

    explicit TXMipmapCache(std::size_t maxEntries = kDefaultEntries, std::size_t maxBytes = kDefaultBytes);

    /// The process's cache.
    static TXMipmapCache& shared();

    /// The chain under key, now the most recently used, and its record;
    /// null when absent.
    std::shared_ptr<TXCachedMipmap> find(const KWHash128& key, Info* info = nullptr);
    /// Stores (or replaces) the chain and its record under key at the front
    /// and evicts from the back past either bound (the newest entry stays
    /// even when it alone passes the byte bound).
    void store(const KWHash128& key, std::shared_ptr<TXCachedMipmap> mipmap, const Info& info);
    void clear();
    void setLimits(std::size_t maxEntries, std::size_t maxBytes);

    std::size_t entries() const;
    std::size_t bytes() const;
    bool contains(const KWHash128& key) const;

private:
    struct Entry {
        KWHash128 key;
        std::shared_ptr<TXCachedMipmap> mipmap;
        Info info;
        std::size_t cost = 0;
    };
    void evictLocked(std::list<Entry>& dropped);

    mutable std::mutex _lock;
    std::list<Entry> _order; // front: most recently used
    std::map<KWHash128, std::list<Entry>::iterator> _index;
    std::size_t _bytes = 0;
    std::size_t _maxEntries;
    std::size_t _maxBytes;
};
