#pragma once

#include <footloom/FootloomExport.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWNSRef.h>

#include <cstdint>
#include <memory>

class KWBitmap;

/// Decoded and rendered bitmaps kept for reuse under 128-bit keys, bounded by
/// the bytes of their pixels. Safe for use from any number of threads.
///
/// Beyond the limit the least recently used bitmaps (stored or found) leave
/// first, except pinned ones: an entry is pinned while a lock handle on it
/// (from cacheBitmap or lock) lives, in any copy. Pinned entries stay
/// through eviction, removal and clearing; the cache may then hold more than
/// its limit until the pins go and the next store or limit change trims it.
///
/// The first bitmap stored under a key stays: storing another under the same
/// key only marks the stored one as used. A bitmap larger than the limit is
/// not stored.
class FL_EXPORT FLBitmapCache {
public:
    /// The limit a cache starts with: 512 MiB.
    static constexpr std::uint64_t kDefaultLimit = 512ull << 20;

    explicit FLBitmapCache(std::uint64_t limit = kDefaultLimit);
    ~FLBitmapCache();
    FLBitmapCache(const FLBitmapCache&) = delete;
    FLBitmapCache& operator=(const FLBitmapCache&) = delete;

    /// The process-wide cache behind the FL…BitmapCache functions.
    static FLBitmapCache& shared();

    /// Stores bitmap under key with the caller's cost (kept, not weighed) and
    /// evicts down to the limit. Returns a lock handle on the entry under key
    /// (the stored one when the key was taken); an empty handle when nothing
    /// is stored (null bitmap, larger than the limit).
    KWNSRef cacheBitmap(const KWHash128& key, const std::shared_ptr<KWBitmap>& bitmap, double cost);
    /// The bitmap under key, marked as the most recently used; null when absent.
    std::shared_ptr<KWBitmap> getBitmap(const KWHash128& key);
    /// Whether a bitmap is stored under key; does not mark it as used.
    bool contains(const KWHash128& key) const;
    /// A lock handle on the entry under key; an empty handle when absent.
    KWNSRef lock(const KWHash128& key);
    /// Drops the entry under key unless it is pinned.
    void remove(const KWHash128& key);
    /// Drops every entry that is not pinned.
    void clear();

    /// Sets the limit in bytes and evicts down to it at once.
    void setLimit(std::uint64_t bytes);
    std::uint64_t getLimit() const;
    /// The number of entries and the bytes of their pixels.
    std::uint64_t getCount() const;
    std::uint64_t getBytes() const;
    /// Whether the entry under key is pinned.
    bool isPinned(const KWHash128& key) const;

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};

// The media library's bitmap-cache calls: each works on FLBitmapCache::shared().
FL_EXPORT KWNSRef FLCacheBitmap(const KWHash128& key, const std::shared_ptr<KWBitmap>& bitmap, double cost);
FL_EXPORT std::shared_ptr<KWBitmap> FLGetCachedBitmap(const KWHash128& key);
FL_EXPORT bool FLIsBitmapInCache(const KWHash128& key);
FL_EXPORT KWNSRef FLLockImageInCache(const KWHash128& key);
FL_EXPORT void FLRemoveBitmapFromCache(const KWHash128& key);
FL_EXPORT void FLClearBitmapCache();
/// The byte limit of the shared cache.
FL_EXPORT void FLSetBitmapCacheSize(std::uint64_t bytes);
FL_EXPORT std::uint64_t FLGetBitmapCacheSize();
